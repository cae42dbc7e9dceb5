/*
 * Tests agent turns and media generations, which send one signed request and read the answer as a
 * stream of server-sent events. Small helpers build the events, a script on the fake server sends
 * them in chosen chunks, and the fixture's turn and generate run the call and collect what it
 * hands on along the way. The tables pair a stream with the exact result or error sentence it must
 * give. A reply counts only when the stream confirms its end, so several cases differ just in how
 * they stop.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "cloud_fixture.hpp"
#include "common/base64.hpp"
#include "json_text/parse.hpp"

namespace tsr_cloud_client::cloud::testing {
namespace {

using tsr_cloud_client::testing::StreamScript;
using Replied = std::expected<Reply, std::string>;
using Made = std::expected<Generated, std::string>;

// Fixed IDs let the tests compare request paths, headers and bodies as whole strings.
const common::Uuid kRun = *common::Uuid::parse("11111111-2222-4333-8444-555555555555");
const common::Uuid kSession = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const common::Uuid kRequest = *common::Uuid::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
const common::Uuid kOperation = *common::Uuid::parse("0f0e0d0c-0b0a-4908-8706-050403020100");

// For literals known to be valid; the result of parse is dereferenced without a check.
json_text::Value json(std::string_view text) { return *json_text::parse(text); }

// The blank line at the end is what completes an event; the cases that leave it out depend on
// this.
std::string event(std::string_view name, std::string_view data) {
  return "event: " + std::string(name) + "\ndata: " + std::string(data) + "\n\n";
}

std::string delta(std::string_view text) {
  // The text goes into the JSON unescaped, so it must not contain quotes, backslashes or control
  // characters.
  return event("delta", R"({"text":")" + std::string(text) + R"("})");
}

const std::string kFinish = event("finish", R"({"reason":"stop"})");
const std::string kDone = event("done", "{}");

TurnSettings settings() {
  TurnSettings s;
  s.max_tokens = 4096;
  s.run_tool_call_limit = 40;
  s.effort = Effort::High;
  s.profile = "scripting";
  // The spaces round the hint are there to show that it is trimmed before it is sent.
  s.model_hint = "  fast ";
  return s;
}

class CloudTurns : public CloudTest {
 protected:
  void TearDown() override {
    // A test may leave this variable set, and it would change the request bodies of the tests that
    // follow in this process.
    unsetenv("TESSARINE_AGENT_PROFILE_FIELDS");
    CloudTest::TearDown();
  }
  Replied turn(Cloud& cloud, StopFlag stop = std::make_shared<std::atomic<bool>>(false),
               TextSink sink = nullptr) {
    std::vector<json_text::Value> messages = {json(R"({"role":"user","content":"hi"})")};
    std::vector<json_text::Value> tools = {json(R"({"type":"function","name":"t"})")};
    // Without a sink of the caller's own, pieces gather in pieces_, which is not cleared between
    // turns of one test.
    if (!sink)
      sink = [this](std::string piece) {
        // The sink may be called from another thread than the test's, so the shared list is
        // guarded.
        std::lock_guard lock(mutex_);
        pieces_.push_back(std::move(piece));
      };
    return run_job<Replied>([&] {
      return cloud.turn(kRun, kSession, kRequest, settings(), messages, tools, stop, sink);
    });
  }
  Made generate(Cloud& cloud, StopFlag stop = std::make_shared<std::atomic<bool>>(false)) {
    std::vector<json_text::Value> input = {json(R"({"prompt":"a cat","kind":"image"})")};
    return run_job<Made>([&] {
      // The sink receives each operation ID the call reports, and the list grows over all the
      // generations of a test.
      return cloud.generate(kRequest, input, stop, [this](common::Uuid id) {
        std::lock_guard lock(mutex_);
        operations_.push_back(id);
      });
    });
  }
  Replied turn_of(Cloud& cloud, std::vector<std::string> chunks) {
    StreamScript script;
    script.chunks = std::move(chunks);
    // The script is set before the call, so the request finds it waiting.
    fake_->script_turn(script);
    return turn(cloud);
  }

  std::mutex mutex_;
  std::vector<std::string> pieces_;
  std::vector<common::Uuid> operations_;
};

TEST_F(CloudTurns, TheRequestAndItsBody) {
  Cloud cloud = signed_in(fake_->issue());
  // Four events travel in a single chunk, so the reader has to split them by blank lines and not
  // by what arrives together.
  fake_->script_turn(StreamScript::of({delta("Hel") + delta("lo") + kFinish + kDone}));
  auto reply = turn(cloud);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->text, "Hello");
  EXPECT_EQ(reply->finish_reason, "stop");
  EXPECT_TRUE(reply->tool_calls.empty());
  EXPECT_FALSE(reply->reasoning.has_value());
  // Each delta is handed on by itself, not merged with its neighbour from the same chunk.
  EXPECT_EQ(pieces_, (std::vector<std::string>{"Hel", "lo"}));

  const auto seen = fake_->requests(Side::Cloud);
  ASSERT_EQ(seen.size(), 1u);
  const auto& r = seen[0].request;
  EXPECT_EQ(r.method + " " + r.target,
            "POST /v1/agent/runs/11111111-2222-4333-8444-555555555555/messages");
  EXPECT_EQ(r.header("idempotency-key"), "tessarine-agent-aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
  EXPECT_EQ(r.header("accept"), "text/event-stream");
  // Keys come out in sorted order at each level, so the message built with role first is sent with
  // content first. The profile and hint in settings are absent because their variable is not set.
  EXPECT_EQ(r.body,
            R"({"effort":"high","max_tokens":4096,"messages":[{"content":"hi","role":"user"}],)"
            R"("parallel_tool_calls":false,"run_tool_call_limit":40,)"
            R"("session_id":"67e55044-10b1-426f-9247-bb680e5fe0c8",)"
            R"("tools":[{"name":"t","type":"function"}]})");
  expect_all_signed();
}

TEST_F(CloudTurns, ProfileFieldsOnlyForExactlyOne) {
  const std::string with =
      R"({"effort":"high","max_tokens":4096,"messages":[],"model_hint":"fast",)"
      R"("parallel_tool_calls":false,"profile":"scripting","run_tool_call_limit":40,)"
      R"("session_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","tools":[]})";
  const std::string without = R"({"effort":"high","max_tokens":4096,"messages":[],)"
                              R"("parallel_tool_calls":false,"run_tool_call_limit":40,)"
                              R"("session_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","tools":[]})";
  struct Case {
    std::optional<const char*> value;
    bool on;
  };
  // Only the exact text 1 switches the fields on; true, 01 and a trailing space all leave them
  // off.
  const Case cases[] = {{"1", true},   {"true", false}, {"01", false},
                        {"1 ", false}, {"", false},     {std::nullopt, false}};
  for (const auto& c : cases) {
    if (c.value) {
      setenv("TESSARINE_AGENT_PROFILE_FIELDS", *c.value, 1);
    } else {
      // Unset and empty are separate rows, and the unset one needs the value left by the earlier
      // row removed.
      unsetenv("TESSARINE_AGENT_PROFILE_FIELDS");
    }
    EXPECT_EQ(profile_fields(), c.on) << c.value.value_or("(unset)");
    EXPECT_EQ(turn_body({}, {}, kSession, settings(), profile_fields()), c.on ? with : without)
        << c.value.value_or("(unset)");
  }
  // A hint of white space alone, and no profile, add nothing.
  TurnSettings blank = settings();
  // The hint trims to nothing and is then left out, so the body equals the plain one even with the
  // fields switched on.
  blank.model_hint = " \t";
  blank.profile.reset();
  EXPECT_EQ(turn_body({}, {}, kSession, blank, true), without);

  // The turn reads the variable itself.
  setenv("TESSARINE_AGENT_PROFILE_FIELDS", "1", 1);
  Cloud cloud = signed_in(fake_->issue());
  // A finish and a done are the shortest stream that succeeds; only the request matters here.
  ASSERT_TRUE(turn_of(cloud, {kFinish + kDone}).has_value());
  const auto seen = fake_->requests(Side::Cloud);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].request.body.find(R"("model_hint":"fast")"), std::string::npos);
  EXPECT_NE(seen[0].request.body.find(R"("profile":"scripting")"), std::string::npos);
}

TEST_F(CloudTurns, EachPieceArrivesBeforeTheServerSendsTheNext) {
  Cloud cloud = signed_in(fake_->issue());
  std::mutex m;
  std::condition_variable cv;
  std::size_t seen_pieces = 0;
  bool early = true;
  StreamScript script;
  script.chunks = {delta("a"), delta("b"), delta("c") + kFinish + kDone};
  script.pause = 20ms;
  // Chunk i goes out only once the client has handed on piece i - 1.
  script.before_chunk = [&](std::size_t i) {
    // Chunk 0 goes at once, since 0 pieces are enough for it, while chunk 2 waits for two. A
    // client that held pieces back until the end would stall here.
    std::unique_lock lock(m);
    // After 20 seconds the server carries on and the flag records the failure, so a client that
    // buffers fails the test instead of blocking it for good.
    if (!cv.wait_for(lock, 20s, [&] { return seen_pieces >= i; })) early = false;
  };
  fake_->script_turn(script);
  auto reply = turn(cloud, std::make_shared<std::atomic<bool>>(false), [&](std::string piece) {
    std::lock_guard lock(m);
    pieces_.push_back(std::move(piece));
    // Counted under the lock that the waiting server thread holds while it checks, so no wake-up
    // is lost.
    ++seen_pieces;
    cv.notify_all();
  });
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_TRUE(early);
  EXPECT_EQ(pieces_, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(CloudTurns, ToolCalls) {
  Cloud cloud = signed_in(fake_->issue());
  const std::string bad = "Invalid agent tool call index";
  struct Case {
    std::string index;
    bool ok;
  };
  // An index must be a JSON integer from 0 to 15. A fraction is refused even when its value is
  // whole, and so is a number in quotes.
  const Case cases[] = {{"15", true},  {"0", true},    {"16", false},
                        {"-1", false}, {"1.0", false}, {"\"0\"", false}};
  for (const auto& c : cases) {
    auto reply =
        turn_of(cloud, {event("tool_call", R"({"index":)" + c.index +
                                               R"(,"id":"c","name":"n","arguments":"{}"})") +
                        kFinish + kDone});
    if (c.ok) {
      ASSERT_TRUE(reply.has_value()) << c.index << ": " << reply.error();
      EXPECT_EQ(reply->tool_calls, std::vector<ToolCall>{ToolCall::replay("c", "n", "{}")})
          << c.index;
    } else {
      EXPECT_EQ(reply, std::unexpected(bad)) << c.index;
    }
  }
  // Halves of one index join; indices 0 and 3 give two calls in order.
  auto joined = turn_of(
      cloud, {event("tool_call", R"({"index":3,"id":"c3","name":"late","arguments":"[]"})"),
              event("tool_call", R"({"index":0,"id":"c","name":"f","arguments":"{\"a\":"})"),
              event("tool_call", R"({"index":0,"arguments":"1}","id":"0"})"),
              event("finish", R"({"reason":"tool_calls"})") + kDone});
  ASSERT_TRUE(joined.has_value()) << joined.error();
  EXPECT_EQ(joined->finish_reason, "tool_calls");
  EXPECT_EQ(joined->tool_calls, (std::vector<ToolCall>{ToolCall::replay("c0", "f", "{\"a\":1}"),
                                                       ToolCall::replay("c3", "late", "[]")}));
}

TEST_F(CloudTurns, EndingsAndFailures) {
  Cloud cloud = signed_in(fake_->issue());
  const std::string unconfirmed =
      "Vandrel Cloud ended the agent reply before confirming completion";
  // One byte below the limit, so that adding "y" reaches it exactly and adding "yz" passes it by
  // one.
  const std::string big(kMaxAgentReplyBytes - 1, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::expected<std::string, std::string> text;  // the reply's text, or the failure
  };
  // Success needs both a finish with a string reason and a complete done event. A later finish
  // whose reason is not a string undoes an earlier good one. Nothing after done is read, so the
  // invalid byte in the first row does no harm. The size limit applies to tool arguments as well
  // as to text, and it is counted over the joined parts.
  const Case cases[] = {
      {"done ends the stream", {delta("a") + kFinish + kDone + delta("b") + "data: \xff\n\n"}, "a"},
      {"no done", {delta("a") + kFinish}, std::unexpected(unconfirmed)},
      {"done without finish", {delta("a") + kDone}, std::unexpected(unconfirmed)},
      {"finish without a string reason",
       {kFinish + event("finish", R"({"reason":1})") + kDone},
       std::unexpected(unconfirmed)},
      {"an open done is lost", {kFinish + "event: done\ndata: {}\n"}, std::unexpected(unconfirmed)},
      {"nameless events are dropped", {"data: not json\n\n" + kFinish + kDone}, ""},
      {"other names are ignored", {event("ping", "{}") + kFinish + kDone}, ""},
      {"data that is not JSON",
       {event("delta", "{") + kFinish + kDone},
       std::unexpected(std::string("Vandrel Cloud sent an invalid event"))},
      {"an error event",
       {event("error", R"({"message":"Quota used up"})")},
       std::unexpected(std::string("Quota used up"))},
      {"an error event without a message",
       {event("error", "{}")},
       std::unexpected(std::string("Vandrel Cloud could not complete the request"))},
      {"the largest reply", {delta(big) + delta("y") + kFinish + kDone}, big + "y"},
      {"one byte more",
       {delta(big) + delta("yz") + kFinish + kDone},
       std::unexpected(std::string("Vandrel Cloud sent an oversized agent reply"))},
      {"oversized arguments",
       {event("tool_call", R"({"index":0,"arguments":")" + big + R"("})"),
        event("tool_call", R"({"index":0,"arguments":"yz"})") + kFinish + kDone},
       std::unexpected(std::string("Vandrel Cloud sent an oversized agent reply"))},
  };
  for (const auto& c : cases) {
    auto reply = turn_of(cloud, c.chunks);
    if (c.text) {
      ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
      EXPECT_EQ(reply->text, *c.text) << c.name;
    } else {
      EXPECT_EQ(reply, std::unexpected(c.text.error())) << c.name;
    }
  }

  StreamScript plain;
  // The events are good, so the content type alone makes this turn fail.
  plain.chunks = {kFinish + kDone};
  plain.content_type = "application/json";
  fake_->script_turn(plain);
  EXPECT_EQ(turn(cloud),
            std::unexpected(std::string("Vandrel Cloud returned an invalid event stream")));
  // The content type: an exact, case-sensitive prefix of visible ASCII and tabs.
  struct Type {
    const char* value;
    bool stream;
  };
  // A parameter after the type is allowed, with a tab before it, but a capital letter, a byte
  // outside ASCII or a shortened type is refused.
  const Type types[] = {{"text/event-stream", true},
                        {"text/event-stream;\tcharset=utf-8", true},
                        {"Text/event-stream", false},
                        {"text/event-stream; name=\xc3\xa9", false},
                        {"text/event", false}};
  for (const auto& t : types) {
    StreamScript typed = StreamScript::of({kFinish + kDone});
    typed.content_type = t.value;
    fake_->script_turn(typed);
    auto reply = turn(cloud);
    if (t.stream) {
      EXPECT_TRUE(reply.has_value()) << t.value;
    } else {
      EXPECT_EQ(reply,
                std::unexpected(std::string("Vandrel Cloud returned an invalid event stream")))
          << t.value;
    }
  }
  StreamScript broken;
  broken.chunks = {delta("a")};
  // The connection breaks off in the middle of the reply, which gives a different sentence from a
  // stream that ends in order without done.
  broken.cut = true;
  fake_->script_turn(broken);
  EXPECT_EQ(turn(cloud), std::unexpected(std::string("The Vandrel Cloud connection ended early")));
  expect_all_signed();
}

TEST_F(CloudTurns, TheStopFlag) {
  Cloud cloud = signed_in(fake_->issue());
  fake_->script_turn(StreamScript::of({delta("a") + delta("b") + kFinish + kDone}));
  // The flag is already set, so the turn stops before a request is made and the script stays
  // unused until the next call.
  auto stop = std::make_shared<std::atomic<bool>>(true);
  EXPECT_EQ(turn(cloud, stop), std::unexpected(std::string("Stopped")));
  EXPECT_TRUE(fake_->requests().empty());

  // Set while the first piece is handed on: the next line is not read.
  stop->store(false);
  // Both deltas lie in one chunk, so "b" has already been sent when the flag goes up. It must
  // still be held back, which shows that the flag is looked at between lines and not only between
  // reads.
  auto reply = turn(cloud, stop, [&](std::string piece) {
    pieces_.push_back(std::move(piece));
    stop->store(true);
  });
  EXPECT_EQ(reply, std::unexpected(std::string("Stopped")));
  EXPECT_EQ(pieces_, std::vector<std::string>{"a"});
}

// ---- Generations ----

std::string chunk(std::size_t index, std::size_t chunks, std::string_view bytes,
                  std::string_view type = "image/png") {
  // The operation ID is the same as kOperation, so chunks from this helper agree with each other
  // and with the check on the sink. The bytes are base64 in the event and must come back decoded.
  return event("result_chunk", R"({"operation_id":"0f0e0d0c-0b0a-4908-8706-050403020100",)"
                               R"("chunks":)" +
                                   std::to_string(chunks) + R"(,"index":)" + std::to_string(index) +
                                   R"(,"content_type":")" + std::string(type) +
                                   R"(","data_base64":")" + common::base64_encode(bytes) + R"("})");
}

std::string completion(std::size_t chunks) {
  // The count is stated again here, so a completion can disagree with the chunks before it.
  return event("completion", R"({"chunks":)" + std::to_string(chunks) + "}");
}

TEST_F(CloudTurns, GenerationRequestAndChunksInAnyOrder) {
  Cloud cloud = signed_in(fake_->issue());
  // The chunks arrive as 2, 0, 1 and are joined by index: "a", "bb" and "cc" make "abbcc". The
  // type image/png becomes the extension png.
  fake_->script_generation(StreamScript::of(
      {event("started", R"({"operation_id":"0f0e0d0c-0b0a-4908-8706-050403020100"})"),
       chunk(2, 3, "cc"), chunk(0, 3, "a"), chunk(1, 3, "bb") + completion(3)}));
  auto made = generate(cloud);
  EXPECT_EQ(made, (Generated{"abbcc", "png"}));
  // The started event and the three chunks all carry the ID, but the sink hears it once.
  EXPECT_EQ(operations_, std::vector<common::Uuid>{kOperation});
  const auto seen = fake_->requests(Side::Cloud);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request.method + " " + seen[0].request.target, "POST /v1/operations/execute");
  EXPECT_EQ(seen[0].request.header("idempotency-key"),
            "tessarine-execute-aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
  EXPECT_EQ(seen[0].request.body, R"({"input":[{"kind":"image","prompt":"a cat"}]})");
  expect_all_signed();
}

TEST_F(CloudTurns, GenerationFailures) {
  Cloud cloud = signed_in(fake_->issue());
  // A valid UUID that differs from the one in the chunks, so the mismatch is what fails and not
  // the parsing.
  const std::string other_op =
      event("progress", R"({"operation_id":"00000000-0000-4000-8000-000000000001"})");
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    Made result;
  };
  // 32 chunks of 2 MiB make exactly 64 MiB; a 33rd byte is too many.
  const std::string two_mib(2'097'152, 'x');
  std::vector<std::string> oversized;
  // 32 times 2,097,152 is 67,108,864 bytes, exactly 64 MiB, so the total first goes over at the
  // single byte of the last chunk. The count of 33 is true throughout, which keeps the size as the
  // only fault.
  for (std::size_t i = 0; i < 32; ++i) oversized.push_back(chunk(i, 33, two_mib));
  oversized.push_back(chunk(32, 33, "x"));
  const auto failed = [](const char* text) { return Made(std::unexpected(std::string(text))); };
  // The media type must match exactly, case included, and picks the file extension. Chunks of one
  // result must agree in count and type, and an index may come only once, even with the same
  // bytes. A completion does not help while a chunk is missing, and a full set of chunks is not
  // enough without one. A chunk that has no data field counts as empty and is refused for its
  // size.
  const Case cases[] = {
      {"jpeg", {chunk(0, 1, "j", "image/jpeg") + completion(1)}, Generated{"j", "jpg"}},
      {"webp", {chunk(0, 1, "w", "image/webp") + completion(1)}, Generated{"w", "webp"}},
      {"svg", {chunk(0, 1, "s", "image/svg+xml") + completion(1)}, Generated{"s", "svg"}},
      {"mp4", {chunk(0, 1, "m", "video/mp4") + completion(1)}, Generated{"m", "mp4"}},
      {"zero chunks", {chunk(0, 0, "a")}, failed("Invalid Cloud result chunk count")},
      {"4097 chunks", {chunk(0, 4097, "a")}, failed("Invalid Cloud result chunk count")},
      {"completion of 0",
       {chunk(0, 1, "a") + completion(0)},
       failed("Invalid Cloud result chunk count")},
      {"index past the count", {chunk(1, 1, "a")}, failed("Invalid Cloud result chunk index")},
      {"a repeated index",
       {chunk(0, 2, "a") + chunk(0, 2, "a")},
       failed("Inconsistent Cloud result chunks")},
      {"another count",
       {chunk(0, 2, "a") + chunk(1, 3, "a")},
       failed("Inconsistent Cloud result chunks")},
      {"another type",
       {chunk(0, 2, "a") + chunk(1, 2, "a", "image/jpeg")},
       failed("Inconsistent Cloud result chunks")},
      {"no type",
       {event("result_chunk", R"({"chunks":1,"index":0,"data_base64":"YQ=="})")},
       failed("Missing Cloud result content type")},
      {"bad padding",
       {event("result_chunk",
              R"({"chunks":1,"index":0,"content_type":"image/png","data_base64":"YQ="})")},
       failed("Invalid Cloud result encoding")},
      {"an empty chunk",
       {event("result_chunk", R"({"chunks":1,"index":0,"content_type":"image/png"})")},
       failed("Invalid Cloud result size")},
      {"more than 64 MiB", oversized, failed("Invalid Cloud result size")},
      {"completion too early",
       {chunk(0, 2, "a") + completion(2)},
       failed("The Cloud result was not delivered")},
      {"no completion", {chunk(0, 1, "a")}, failed("The Cloud result was not delivered")},
      {"case matters",
       {chunk(0, 1, "a", "IMAGE/PNG") + completion(1)},
       failed("Vandrel Cloud returned an unsupported media type")},
      {"another operation",
       {chunk(0, 2, "a") + other_op},
       failed("Cloud sent a result for a different operation")},
      {"not a UUID",
       {event("progress", R"({"operation_id":"op-1"})")},
       failed("Invalid Cloud operation ID")},
      {"an error event", {event("error", R"({"message":"No credits"})")}, failed("No credits")},
  };
  for (const auto& c : cases) {
    StreamScript script;
    script.chunks = c.chunks;
    // Each row gets a script of its own, while the signed-in client is shared, so a failed
    // generation must leave it usable for the next.
    fake_->script_generation(script);
    EXPECT_EQ(generate(cloud), c.result) << c.name;
  }
  // The operation sink heard the first id once per generation that named it.
  for (const auto& id : operations_) EXPECT_EQ(id, kOperation);

  auto stop = std::make_shared<std::atomic<bool>>(true);
  // The earlier rows have made many requests, so the check is that the number stays the same.
  const std::size_t before = fake_->requests().size();
  EXPECT_EQ(generate(cloud, stop), std::unexpected(std::string("Stopped")));
  EXPECT_EQ(fake_->requests().size(), before);
}

TEST_F(CloudTurns, TheSessionTokenAndSeedNeverReachStderr) {
  ::testing::internal::CaptureStderr();
  const Tokens tokens = fake_->issue();
  // The calls that follow cover a finished turn, a failed one and a generation, so both success
  // and error paths get a chance to write a secret.
  Cloud cloud = signed_in(tokens);
  (void)turn_of(cloud, {delta("a") + kFinish + kDone});
  (void)turn_of(cloud, {event("error", "{}")});
  fake_->script_generation(StreamScript::of({chunk(0, 1, "a") + completion(1)}));
  (void)generate(cloud);
  // Taken before the checks, because their own failure messages could contain the secrets.
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (const std::string& secret : {tsr_cloud_client::testing::seed_text(test_seed()),
                                    tokens.access_token, tokens.refresh_token})
    EXPECT_EQ(err.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace tsr_cloud_client::cloud::testing
