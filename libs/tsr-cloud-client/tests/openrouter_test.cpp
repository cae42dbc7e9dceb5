/*
 * Runs OpenRouter turns against a local stub server and checks the request that goes out, the
 * reply that comes back and the text of each failure. A test scripts the stub first, with stream
 * or answer, and then calls the fixture's turn, which runs the client inside run_job and returns a
 * Reply or an error text. Streamed text collects in pieces_ and failures in texts_; both grow over
 * the turns of one test, so a check on a single turn has to clear them first. The message
 * splitting test calls its function directly and needs no server.
 */
#include <gtest/gtest.h>

#include "cloud_fixture.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tsr_cloud_client/openrouter.hpp"
#include "tsr_cloud_client/testing/openrouter_stub.hpp"

namespace tsr_cloud_client::openrouter {
namespace {

using namespace std::chrono_literals;
using cloud::testing::run_job;
using net::testing::HttpReply;
using tsr_cloud_client::testing::OpenRouterStub;
using Replied = std::expected<Reply, std::string>;

constexpr const char* kKey = "sk-or-v1-0123456789abcdef-secret";

// Pass only text that parses: EXPECT records a failure but does not return, and the last line
// needs a value.
json_text::Value json(std::string_view text) {
  auto v = json_text::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return *v;
}

// The blank line ends the event, so "[DONE]" becomes "data: [DONE]\n\n". A raw line break inside
// the payload would cut the data line short.
std::string sse(std::string_view payload) { return "data: " + std::string(payload) + "\n\n"; }

// The text is pasted in unescaped, so quotes and backslashes must arrive already escaped. The null
// finish reason means that the reply goes on.
std::string content(std::string_view text) {
  return sse(R"({"choices":[{"delta":{"content":")" + std::string(text) +
             R"("},"finish_reason":null}]})");
}

// A stream needs both this finish reason and the [DONE] below to count as complete; the Streams
// table leaves out one at a time.
const std::string kStop = sse(R"({"choices":[{"delta":{},"finish_reason":"stop"}]})");
const std::string kDone = sse("[DONE]");

class OpenRouter : public ::testing::Test {
 protected:
  void SetUp() override {
    auto stub = OpenRouterStub::start();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use stub_
    // without checking it.
    ASSERT_TRUE(stub.has_value()) << stub.error();
    stub_ = std::move(*stub);
  }
  Replied turn(std::vector<json_text::Value> messages = {},
               std::chrono::milliseconds timeout = 20s) {
    TurnSettings settings;
    settings.max_tokens = 2000;
    // Effort, hint and profile are filled in although none of them may reach the request. The
    // exact body check in the first test would show them.
    settings.effort = Effort::Max;
    settings.model_hint = "ignored";
    settings.profile = "scripting";
    std::vector<json_text::Value> tools;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const Endpoint endpoint = stub_->endpoint(timeout);
    auto got = run_job<Replied>([&] {
      // The namespace is needed here, since plain turn would find the member function.
      return openrouter::turn(
          kKey, "anthropic/claude", settings, messages, tools, stop,
          [this](std::string piece) { pieces_.push_back(std::move(piece)); }, endpoint);
    });
    if (!got) texts_ += got.error();
    return got;
  }
  Replied streamed(std::vector<std::string> chunks) {
    stub_->stream(std::move(chunks));
    return turn();
  }

  std::unique_ptr<OpenRouterStub> stub_;
  // Filled by the sink in order of arrival. Neither turn nor streamed empties it.
  std::vector<std::string> pieces_;
  std::string texts_;  // every failure text, to look for the key in
};

TEST_F(OpenRouter, TheRequestHoldsExactlySixMembers) {
  ASSERT_TRUE(streamed({content("Hi") + kStop + kDone}).has_value());
  const auto seen = stub_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  // Comparing the whole text catches an extra, missing or moved member. Empty messages and tools
  // still go out as [], and max_tokens becomes max_completion_tokens.
  EXPECT_EQ(seen[0].body,
            R"({"max_completion_tokens":2000,"messages":[],"model":"anthropic/claude",)"
            R"("provider":{"require_parameters":true},"stream":true,"tools":[]})");
  EXPECT_EQ(pieces_, std::vector<std::string>{"Hi"});
  // The host is built in.
  EXPECT_EQ(Endpoint().origin, "https://openrouter.ai/");
  EXPECT_EQ(Endpoint().timeout, 180s);
}

TEST_F(OpenRouter, Streams) {
  const std::string unconfirmed = "OpenRouter ended the reply before confirming completion";
  const std::string bad_index = "OpenRouter sent an invalid tool call index";
  // The index is pasted in raw so that a row can send -1 or a quoted "0". The rest starts with a
  // comma when it adds members: index 20 with an id gives {"index":20,"id":"c20"}.
  auto call = [](std::string_view index, std::string_view rest) {
    return sse(R"({"choices":[{"delta":{"tool_calls":[{"index":)" + std::string(index) +
               std::string(rest) + "}]}}]}");
  };
  const std::string first_piece = call("0", R"j(,"id":"c1","function":{"name":"f"})j");
  const std::string second_piece = call("0", R"j(,"function":{"arguments":"{\"a\""})j");
  // The arguments of call 0 arrive as {"a" and :1} and join to {"a":1}. Index 20 follows 0
  // directly, and the result holds two calls: a gap adds no empty entries, and a call without name
  // or arguments gets empty strings.
  const std::string last_pieces = call("0", R"j(,"function":{"arguments":":1}"})j") +
                                  call("20", R"j(,"id":"c20")j") + kStop + kDone;
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    // Holds either the expected reply text or the exact error. The two fields below count only for
    // rows that succeed.
    std::expected<std::string, std::string> text;
    std::string finish = "stop";
    std::vector<ToolCall> calls = {};
  };
  // Text after [DONE] is ignored, even text that is no event. In the "length" row a later piece
  // with a null finish reason does not overwrite the one already seen. The last three rows send no
  // [DONE] and still get their own error, so a reported failure wins over the complaint about an
  // unconfirmed end. Their texts say 200 OK because the failure came inside a stream that had
  // started well.
  const Case cases[] = {
      {"[DONE] under an event name",
       {content("a") + kStop + "event: end\n" + kDone + "garbage"},
       "a"},
      {"no [DONE]", {content("a") + kStop}, std::unexpected(unconfirmed)},
      {"no finish reason", {content("a") + kDone}, std::unexpected(unconfirmed)},
      {"the last finish reason stays",
       {sse(R"({"choices":[{"delta":{},"finish_reason":"length"}]})") + content("b") + kDone},
       "b",
       "length"},
      {"tool call pieces join",
       {first_piece, second_piece, last_pieces},
       "",
       "stop",
       {ToolCall::replay("c1", "f", "{\"a\":1}"), ToolCall::replay("c20", "", "")}},
      {"index -1", {call("-1", "") + kStop + kDone}, std::unexpected(bad_index)},
      {"index as a string", {call("\"0\"", "") + kStop + kDone}, std::unexpected(bad_index)},
      {"not JSON",
       {sse("{") + kDone},
       std::unexpected(std::string("OpenRouter sent an invalid event"))},
      {"finish reason error",
       {sse(R"({"choices":[{"finish_reason":"error"}]})")},
       std::unexpected(std::string("OpenRouter could not complete the request"))},
      {"an error member",
       {sse(R"({"error":{"message":"Rate limited"}})")},
       std::unexpected(std::string("OpenRouter (200 OK): Rate limited"))},
      {"an error event",
       {"event: error\n" + sse(R"({"message":"Overloaded"})")},
       std::unexpected(std::string("OpenRouter (200 OK): Overloaded"))},
  };
  for (const auto& c : cases) {
    auto reply = streamed(c.chunks);
    if (c.text) {
      ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
      EXPECT_EQ(reply->text, *c.text) << c.name;
      EXPECT_EQ(reply->finish_reason, c.finish) << c.name;
      EXPECT_EQ(reply->tool_calls, c.calls) << c.name;
    } else {
      EXPECT_EQ(reply, std::unexpected(c.text.error())) << c.name;
    }
  }
}

TEST_F(OpenRouter, ReasoningDetailsKeepTheirOrder) {
  auto reply = streamed(
      {sse(R"({"choices":[{"delta":{"reasoning_details":[{"n":1}]}}]})"),
       sse(R"({"choices":[{"delta":{"reasoning_details":[{"n":2},{"n":3}]}}]})") + kStop + kDone});
  ASSERT_TRUE(reply.has_value()) << reply.error();
  ASSERT_TRUE(reply->reasoning.has_value());
  // Entries from separate events are appended to one list in order of arrival.
  EXPECT_EQ(json_text::write(*reply->reasoning), R"([{"n":1},{"n":2},{"n":3}])");
  auto plain = streamed({content("x") + kStop + kDone});
  ASSERT_TRUE(plain.has_value());
  // Without any reasoning details the field stays unset; it is not an empty list.
  EXPECT_FALSE(plain->reasoning.has_value());
}

TEST_F(OpenRouter, AStreamOverItsBudget) {
  // Comment lines only: 5 MiB in 1 MiB chunks.
  const std::string mib = ":" + std::string(1'048'574, 'x') + "\n";
  // Each chunk is 1 + 1,048,574 + 1 = 1,048,576 bytes and carries no reply text, so the budget
  // counts raw bytes. The closing [DONE] has no finish reason before it and would by itself give
  // the error about confirming completion, so the expected text proves that the limit acted.
  auto reply = streamed({mib, mib, mib, mib, mib, kDone});
  EXPECT_EQ(reply, std::unexpected(std::string("OpenRouter sent an oversized reply")));
}

TEST_F(OpenRouter, WholeAnswers) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    std::expected<std::string, std::string> finish;
    std::vector<ToolCall> calls = {};
  };
  const std::string key = kKey;
  // These answers are one JSON body, although the request asked for a stream. The first row
  // repeats the key and expects both places masked. Where a good answer names no finish reason, it
  // is filled in: "tool_calls" when there are calls, "stop" for text alone.
  const Case cases[] = {
      {"401 with the key", 401, R"({"error":{"message":"Bad key )" + key + " (" + key + ")\"}}",
       std::unexpected(std::string("OpenRouter (401 Unauthorized): Bad key •••• (••••)"))},
      {"429 without a message", 429, R"({"error":{}})",
       std::unexpected(std::string("OpenRouter (429 Too Many Requests): The request failed"))},
      {"not JSON", 502, "<html>",
       std::unexpected(std::string("OpenRouter returned an invalid response (502 Bad Gateway)"))},
      {"one tool call, no finish reason",
       200,
       R"({"choices":[{"message":{"tool_calls":[{"id":"t","function":{"name":"n","arguments":"{}"}}]}}]})",
       "tool_calls",
       {ToolCall::replay("t", "n", "{}")}},
      {"text only", 200, R"({"choices":[{"message":{"content":"Hello"}}]})", "stop"},
      {"an empty tool call id", 200,
       R"({"choices":[{"message":{"tool_calls":[{"id":"","function":{"name":"n","arguments":"{}"}}]}}]})",
       std::unexpected(std::string("OpenRouter returned an invalid tool call"))},
      {"no message", 200, R"({"choices":[]})",
       std::unexpected(std::string("OpenRouter did not return an agent response"))},
      {"an error member with 200", 200, R"({"error":{"message":"Nope"}})",
       std::unexpected(std::string("OpenRouter (200 OK): Nope"))},
  };
  for (const auto& c : cases) {
    stub_->answer(HttpReply::json(c.status, c.body));
    // Turn only appends, so text from an earlier row would otherwise count against this one.
    pieces_.clear();
    auto reply = turn();
    if (c.finish) {
      ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
      EXPECT_EQ(reply->finish_reason, *c.finish) << c.name;
      EXPECT_EQ(reply->tool_calls, c.calls) << c.name;
      // A whole text reaches the sink once.
      EXPECT_EQ(pieces_, reply->text.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{reply->text})
          << c.name;
    } else {
      EXPECT_EQ(reply, std::unexpected(c.finish.error())) << c.name;
    }
  }
  HttpReply cut = HttpReply::json(200, R"({"choices":[]})");
  // The same body sent whole gives "did not return an agent response" in the table above, so the
  // error below comes from the cut alone.
  cut.cut_after = 5;
  stub_->answer(cut);
  EXPECT_EQ(turn(),
            std::unexpected(std::string("OpenRouter sent an incomplete or oversized response")));
}

TEST_F(OpenRouter, ToolMessagesAreSplit) {
  struct Case {
    const char* name;
    std::string message;
    std::vector<std::string> sent;
  };
  // A tool message keeps its texts, joined by line breaks, and its pictures move to a user message
  // right after it. A picture alone leaves a fixed sentence as the tool content. A text that is
  // not a string is dropped: "a", 1, "b" becomes "a\nb". String contents and other roles pass
  // unchanged.
  const Case cases[] = {
      {"text and a picture",
       R"({"role":"tool","tool_call_id":"c","content":[{"type":"text","text":"Done"},{"type":"image_url","image_url":{"url":"data:x"}}]})",
       {R"({"role":"tool","tool_call_id":"c","content":"Done"})",
        R"({"role":"user","content":[{"type":"image_url","image_url":{"url":"data:x"}}]})"}},
      {"a picture alone",
       R"({"role":"tool","content":[{"type":"image_url","image_url":{"url":"u"}}]})",
       {R"({"role":"tool","content":"See the attached rendering."})",
        R"({"role":"user","content":[{"type":"image_url","image_url":{"url":"u"}}]})"}},
      {"two texts",
       R"({"role":"tool","content":[{"text":"a"},{"text":1},{"text":"b"}]})",
       {R"({"role":"tool","content":"a\nb"})"}},
      {"a string content",
       R"({"role":"tool","content":"as is"})",
       {R"({"role":"tool","content":"as is"})"}},
      {"another role",
       R"({"role":"user","content":[{"text":"a"}]})",
       {R"({"role":"user","content":[{"text":"a"}]})"}},
  };
  for (const auto& c : cases) {
    const auto out = supported_messages({json(c.message)});
    std::vector<std::string> sent;
    for (const auto& m : out) sent.push_back(json_text::write(m));
    EXPECT_EQ(sent, c.sent) << c.name;
  }
}

TEST_F(OpenRouter, ASilentServerTimesOut) {
  HttpReply silent = HttpReply::json(200, "{}");
  // The delay must stay well above the 300 ms limit below, or the answer would arrive in time.
  silent.delay = 5s;
  stub_->answer(silent);
  EXPECT_EQ(turn({}, 300ms), std::unexpected(std::string("Could not reach OpenRouter")));
}

TEST_F(OpenRouter, TheStopFlagSendsNothing) {
  // The flag is set before the turn begins. The fixture's own turn makes a fresh, unset flag, so
  // this test calls the client directly.
  auto stop = std::make_shared<std::atomic<bool>>(true);
  auto got = run_job<Replied>([&] {
    return openrouter::turn(kKey, "m", TurnSettings(), {}, {}, stop, nullptr, stub_->endpoint());
  });
  EXPECT_EQ(got, std::unexpected(std::string("Stopped")));
  EXPECT_TRUE(stub_->requests().empty());
}

TEST_F(OpenRouter, TheKeyNeverShows) {
  ::testing::internal::CaptureStderr();
  const std::string key = kKey;
  // The key comes back by three routes: an error body, an error member in a stream and an error
  // event. The last one has letters touching the key on both sides, so masking cannot depend on
  // word boundaries.
  stub_->answer(HttpReply::json(401, R"({"error":{"message":"Key )" + key + R"( refused"}})"));
  (void)turn();
  (void)streamed({sse(R"({"error":{"message":")" + key + R"("}})")});
  (void)streamed({"event: error\n" + sse(R"({"message":"x)" + key + R"(x"})")});
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Without this check the search below would also pass if no turn had failed.
  EXPECT_NE(texts_, "");
  EXPECT_EQ(texts_.find(key), std::string::npos) << texts_;
  EXPECT_EQ(err.find(key), std::string::npos);
}

}  // namespace
}  // namespace tsr_cloud_client::openrouter
