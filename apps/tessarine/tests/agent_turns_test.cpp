// The turn loop of the agent session: request limits, replays, the
// provider task against the loopback cloud and OpenRouter stub, replies
// and their tool calls, references, design runs, and the headless run's
// options and replay records.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "cloud_fixture.hpp"
#include "common/base64.hpp"
#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "json_value.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/session/harness.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/state.hpp"
#include "tsr_agent/history.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/testing/openrouter_stub.hpp"
#include "tsr_export_render/render.hpp"

namespace {

namespace session = tessarine::agent::session;
namespace harness = tessarine::agent::session::harness;
namespace cloud = tsr_cloud_client::cloud;
using namespace std::chrono_literals;
using nlohmann::json;
using tsr_cloud_client::Effort;

using json_value::value;
// Goes through text to get an nlohmann value, whose objects compare without regard to key order.
// The expected values below can therefore list their keys in any order.
json plain(const json_text::Value& v) { return json::parse(json_text::write(v)); }

constexpr tsr_document_session::SessionId kRunDocument{7};

// A session thinking in a run of the given backend.
session::Session with_run(session::Backend backend) {
  // Fills in what starting a design run would set, so the turn loop can be tested without a deck.
  // The step counters stay at their defaults, and tests near a limit set them.
  session::Session s;
  s.run.emplace();
  s.run->backend = std::move(backend);
  s.run->design = tsr_agent::history::ProfileSettings::design(Effort::Medium);
  const std::vector<Effort> all{Effort::Light, Effort::Medium, Effort::High, Effort::Max};
  s.run->scripting =
      tsr_agent::history::ProfileSettings::scripting(Effort::Medium, {}, all, tsr_agent::history::SavedEffort{});
  s.run->target = {kRunDocument.value, 0};
  return s;
}

// The queue is empty, and an empty queue answers "Done.", so a turn on this backend ends without a
// network.
session::Backend scripted() { return session::Backend{session::Backend::Scripted{harness::Scripted{}, 0ns}}; }

// The next event on the channel, waiting at most a while.
std::optional<session::Event> next_event(session::Network& network, std::chrono::milliseconds wait = 20s) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    std::vector<session::Event> got = network.drain();
    if (!got.empty()) {
      // Only one event is expected at a time in these tests, apart from text.
      for (auto& e : got)
        if (!std::holds_alternative<session::Event::Text>(e.value)) return std::move(e);
    }
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

// An empty string stands for a successful reply. An event that is not a reply makes std::get
// throw, which fails the test.
std::string reply_error(const session::Event& e) {
  const auto& reply = std::get<session::Event::Reply>(e.value);
  const auto* error = std::get_if<std::string>(&reply.result);
  return error ? *error : std::string();
}

// The limit is checked before sending: a request that would pass it ends the run, leaves a row
// that says so and sends nothing. Design and scripting have separate counters in steps, first for
// design and second for scripting.
TEST(AgentTurns, EachModeCountsItsOwnRequestLimit) {
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  // Design: the 12th request goes, the 13th ends the run.
  session::Session s = with_run(scripted());
  // Eleven requests are used up, so the next one is the twelfth and last.
  s.run->steps.first = 11;
  session::send_turn(s, dispatch, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<session::Thinking>(s.phase.value));
  EXPECT_EQ(s.run->steps.first, 12);
  // Takes the reply off the channel; left there, it would be found by the check at the end that no
  // event is waiting.
  ASSERT_TRUE(next_event(network));
  session::send_turn(s, dispatch, std::nullopt);
  EXPECT_FALSE(s.run);
  EXPECT_TRUE(s.phase.idle());
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(s.rows[0].label, "Agent");
  EXPECT_EQ(s.rows[0].text, "Reached the tool step limit. Send another message to continue.");

  // Scripting counts apart, up to 40, whatever design has used.
  session::Session t = with_run(scripted());
  t.scripting = true;
  // Design is at its limit and scripting has one request left. The turn still goes out, so only
  // the counter of the current mode is looked at.
  t.run->steps = {12, 39};
  session::send_turn(t, dispatch, std::nullopt);
  ASSERT_TRUE(t.run);
  EXPECT_EQ(t.run->steps.second, 40);
  ASSERT_TRUE(next_event(network));
  session::send_turn(t, dispatch, std::nullopt);
  EXPECT_FALSE(t.run);

  // No run: nothing at all.
  session::Session none;
  session::send_turn(none, dispatch, std::nullopt);
  EXPECT_TRUE(none.phase.idle());
  EXPECT_TRUE(none.rows.empty());
  // Covers the refused turns as well: neither of them nor the session without a run put anything
  // on the channel.
  EXPECT_FALSE(next_event(network, 200ms));
}

TEST(AgentTurns, AReplayAnswersFromTheTraceUntilItRunsOut) {
  session::Network network;
  std::deque<harness::RecordedReply> replies(2);
  replies[0].text = "first";
  replies[1].text = "second";
  harness::Trace trace(std::move(replies));
  session::Dispatch dispatch{network.events, std::nullopt, trace};
  // A cloud backend with no client would fail with "Vandrel Cloud is unavailable". Getting the
  // recorded texts shows that the replay comes before the backend.
  session::Session s = with_run(session::Backend{session::Backend::Cloud{}});
  // The row number links the entry to a row in the panel. It is the session's own and must not
  // reach the model.
  s.history.push_back(value({{"role", "user"}, {"content", "hi"}, {"row", 3}}));
  std::vector<std::string> answers;
  // One turn more than there are replies, so the last one meets the empty replay and gets an error
  // instead of waiting for ever.
  for (int i = 0; i < 3; ++i) {
    session::send_turn(s, dispatch, std::nullopt);
    auto e = next_event(network, 1s);
    ASSERT_TRUE(e) << "a replayed request answers at once";
    const auto& reply = std::get<session::Event::Reply>(e->value);
    // The reply carries the id of the request in the current phase, which ties an answer to the
    // turn that asked for it.
    EXPECT_EQ(reply.request, std::get<session::Thinking>(s.phase.value).request);
    if (const auto* r = std::get_if<cloud::Reply>(&reply.result)) answers.push_back(r->text);
    else answers.push_back(std::get<std::string>(reply.result));
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "Replay ran out of assistant replies"}));
  // The trace is guarded by its own mutex, so the lock has to be held for as long as data is in
  // use.
  std::lock_guard lock(trace.mutex());
  const harness::TraceData& data = trace.data();
  ASSERT_EQ(data.requests.size(), 3u);
  const json request = plain(data.requests[0]);
  EXPECT_EQ(request["profile"], "design");
  EXPECT_EQ(request["effort"], "medium");
  EXPECT_EQ(request["max_tokens"], 8192);
  EXPECT_EQ(request["run_id"], s.run->id.to_string());
  // The history holds one message; the system prompt is put in front when the request is built and
  // is not stored in the history.
  ASSERT_EQ(request["messages"].size(), 2u);
  EXPECT_EQ(request["messages"][0]["role"], "system");
  EXPECT_EQ(request["messages"][0]["content"], std::string(session::design_prompt()));
  EXPECT_EQ(request["messages"][1], (json{{"content", "hi"}, {"role", "user"}})) << "without its row";
  // The failure is recorded as a third reply, in the form of an object with an error, so requests
  // and replies stay paired.
  EXPECT_EQ(data.replies.size(), 3u);
  EXPECT_EQ(plain(data.replies[2]), (json{{"error", "Replay ran out of assistant replies"}}));
  ASSERT_EQ(data.timings.size(), 3u);
  EXPECT_EQ(plain(data.timings[0])["kind"], "prepare_request");
  // Fixes the length of the prompt in bytes, so a change to its wording has to be made here too.
  EXPECT_EQ(session::design_prompt().size(), 912u);
  // Two of its lines are worded here, so only its shape is fixed.
  EXPECT_EQ(std::ranges::count(session::scripting_prompt(), '\n'), 13);
}

TEST(AgentTurns, ScriptedRepliesLeaveTheTraceAlone) {
  session::Network network;
  harness::Trace trace(std::nullopt);
  session::Dispatch dispatch{network.events, std::nullopt, trace};
  // The reply is pushed after the session was made and still reaches it, so this object and the
  // one in the backend work on one queue.
  harness::Scripted queue;
  session::Session s = with_run(session::Backend{session::Backend::Scripted{queue, 0ns}});
  s.run->target.slide = 42;
  harness::RecordedReply reply;
  // The placeholder is replaced by the run's slide at whatever depth it stands, here at the top
  // and in an array inside an object. It becomes the number 42, not the text "42".
  reply.calls.push_back({std::nullopt, "read_slides", value({{"slide", "$slide"}, {"deep", {{"x", json::array({"$slide"})}}}})});
  queue.push(std::move(reply));
  session::send_turn(s, dispatch, std::nullopt);
  auto e = next_event(network);
  ASSERT_TRUE(e);
  const auto& got = std::get<cloud::Reply>(std::get<session::Event::Reply>(e->value).result);
  ASSERT_EQ(got.tool_calls.size(), 1u);
  EXPECT_EQ(json::parse(got.tool_calls[0].function.arguments), (json{{"deep", {{"x", {42}}}}, {"slide", 42}}));
  // The id is made of the number of messages in the request and the index of the call. The history
  // is empty, so the system message alone gives 1, and the first call is 0.
  EXPECT_EQ(got.tool_calls[0].id, "replay-1-0");
  // An empty queue says "Done." for ever.
  session::send_turn(s, dispatch, std::nullopt);
  e = next_event(network);
  ASSERT_TRUE(e);
  EXPECT_EQ(std::get<cloud::Reply>(std::get<session::Event::Reply>(e->value).result).text, "Done.");
  // This trace has no replies to play back, so the scripted queue answers, and neither turn leaves
  // a request or a timing in it.
  std::lock_guard lock(trace.mutex());
  EXPECT_TRUE(trace.data().requests.empty());
  EXPECT_TRUE(trace.data().timings.empty());
}

// ---- The provider task against the loopback cloud

class AgentTurnsCloud : public tsr_cloud_client::cloud::testing::CloudTest {
 protected:
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};

  // Runs one turn to its end and returns the error text, empty on success. It returns a value, so
  // a missing event is reported with EXPECT and a text of its own that no expected error equals.
  std::string turn(const std::optional<cloud::Cloud>& client, session::Session& s) {
    session::send_turn(s, dispatch, client);
    auto e = next_event(network);
    EXPECT_TRUE(e);
    return e ? reply_error(*e) : std::string("no reply");
  }
};

TEST_F(AgentTurnsCloud, FailuresOfTheCloudBranch) {
  session::Session s = with_run(session::Backend{session::Backend::Cloud{}});
  EXPECT_EQ(turn(std::nullopt, s), "Vandrel Cloud is unavailable");

  const std::optional<cloud::Cloud> client = signed_in(fake_->issue());
  // Signing in may have sent requests of its own, so the count is compared with this one and not
  // with zero.
  const std::size_t before = fake_->count(tsr_cloud_client::testing::Side::Cloud, "/v1/agent/");
  // Set before the turn is sent, so the task finds the flag at its start and stops without
  // contacting the cloud.
  s.run->cancel->store(true);
  EXPECT_EQ(turn(client, s), "Stopped");
  EXPECT_EQ(fake_->count(tsr_cloud_client::testing::Side::Cloud, "/v1/agent/"), before) << "nothing was sent";

  // The same run is used again and its flag stays set until cleared; without this the next turn
  // would end as "Stopped" as well.
  s.run->cancel->store(false);
  // Two pieces of text and then the end of the stream, with neither a finish nor a done event. The
  // text "Hello" that has come in is not taken for a complete reply.
  fake_->script_turn(tsr_cloud_client::testing::StreamScript::of(
      {"event: delta\ndata: {\"text\":\"Hel\"}\n\n", "event: delta\ndata: {\"text\":\"lo\"}\n\n"}));
  EXPECT_EQ(turn(client, s), "Vandrel Cloud ended the agent reply before confirming completion");
}

TEST_F(AgentTurnsCloud, ARequestStreamsTextAndCollectsCallsByIndex) {
  const std::optional<cloud::Cloud> client = signed_in(fake_->issue());
  // The calls arrive as c, a, b with the indexes 2, 0, 1. The index decides their place in the
  // reply, so the expected order is a, b, c.
  fake_->script_turn(tsr_cloud_client::testing::StreamScript::of({
      "event: delta\ndata: {\"text\":\"Look\"}\n\n",
      "event: tool_call\ndata: {\"index\":2,\"id\":\"c\",\"name\":\"read_slides\",\"arguments\":\"{}\"}\n\n",
      "event: tool_call\ndata: {\"index\":0,\"id\":\"a\",\"name\":\"read_slides\",\"arguments\":\"{}\"}\n\n",
      "event: tool_call\ndata: {\"index\":1,\"id\":\"b\",\"name\":\"read_slides\",\"arguments\":\"{}\"}\n\n",
      "event: finish\ndata: {\"reason\":\"tool_calls\"}\n\n",
      "event: done\ndata: {}\n\n",
  }));
  session::Session s = with_run(session::Backend{session::Backend::Cloud{}});
  session::send_turn(s, dispatch, client);
  // Read right after sending, while the phase still belongs to this request; the text events and
  // the idempotency key are both compared with it.
  const common::Uuid request = std::get<session::Thinking>(s.phase.value).request;
  std::string streamed;
  std::optional<cloud::Reply> reply;
  // Drains the channel by itself because next_event drops text. The deadline turns a missing reply
  // into a failure instead of an endless loop.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!reply && std::chrono::steady_clock::now() < until) {
    for (auto& e : network.drain()) {
      if (auto* text = std::get_if<session::Event::Text>(&e.value)) {
        EXPECT_EQ(text->request, request);
        streamed += text->text;
      } else if (auto* r = std::get_if<session::Event::Reply>(&e.value)) {
        // The streamed message is evaluated only when the check fails, which is when the result
        // does hold a string; otherwise std::get would throw.
        ASSERT_TRUE(std::holds_alternative<cloud::Reply>(r->result)) << std::get<std::string>(r->result);
        reply = std::get<cloud::Reply>(r->result);
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(reply);
  EXPECT_EQ(streamed, "Look");
  ASSERT_EQ(reply->tool_calls.size(), 3u);
  EXPECT_EQ(reply->tool_calls[0].id, "a");
  EXPECT_EQ(reply->tool_calls[1].id, "b");
  EXPECT_EQ(reply->tool_calls[2].id, "c");
  // The request went to the run's path under the request's key.
  bool seen = false;
  for (const auto& r : fake_->requests(tsr_cloud_client::testing::Side::Cloud)) {
    // Other requests to the same side are passed over. The seen flag then guards against a loop
    // that matched nothing and so checked nothing.
    if (r.request.target != "/v1/agent/runs/" + s.run->id.to_string() + "/messages") continue;
    seen = true;
    EXPECT_EQ(r.request.method, "POST");
    EXPECT_TRUE(r.signature_ok) << r.why;
    bool keyed = false;
    // Compares the values of the headers and leaves their names open.
    for (const auto& [name, v] : r.request.headers)
      keyed |= v == "tessarine-agent-" + request.to_string();
    EXPECT_TRUE(keyed) << "idempotency key";
  }
  EXPECT_TRUE(seen);
}

TEST(AgentTurnsOpenRouter, ANewerRequestStopsTheOneStillStreaming) {
  auto stub = tsr_cloud_client::testing::OpenRouterStub::start();
  ASSERT_TRUE(stub) << stub.error();
  net::testing::HttpReply slow;
  slow.headers = {{"content-type", "text/event-stream"}};
  slow.chunks = {"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n",
                 "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n", "data: [DONE]\n\n"};
  // With three seconds between the chunks, the stream lasts longer than the two seconds the test
  // waits. A reply within that time can only come from the request being stopped.
  slow.chunk_pause = 3s;
  (*stub)->answer(slow);
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  session::Backend::OpenRouter backend{"some/model", std::make_shared<const std::string>("sk-or-test"),
                                       (*stub)->endpoint()};
  session::Session s = with_run(session::Backend{backend});
  session::send_turn(s, dispatch, std::nullopt);
  const common::Uuid first = std::get<session::Thinking>(s.phase.value).request;
  // Gives the first request time to get under way, so that the second one interrupts a stream and
  // not a task that has yet to start.
  std::this_thread::sleep_for(200ms);
  session::send_turn(s, dispatch, std::nullopt);
  auto e = next_event(network, 2s);
  ASSERT_TRUE(e) << "the first request ends before its stream would";
  // The id shows which request has ended: the first was stopped, and the newer one is still
  // streaming.
  EXPECT_EQ(std::get<session::Event::Reply>(e->value).request, first);
  EXPECT_EQ(reply_error(*e), "Stopped");
  // Dropping the run stops the second one too.
  s.run.reset();
  e = next_event(network, 2s);
  ASSERT_TRUE(e);
  EXPECT_EQ(reply_error(*e), "Stopped");
}

// ---- Replies

struct Replies {
  session::State state;
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  session::Session s = with_run(scripted());
  session::Tooling tooling;
  tsr_agent::Preferences preferences;

  // Passes no cloud client, which is enough because the run's backend is scripted, so a follow-up
  // turn can still go out.
  void reply(cloud::Reply r) { session::reply_to_tools(std::move(r), state, s, dispatch, std::nullopt, preferences, tooling); }
};

// The strings in calls are the ids; each call is a read_slides with empty arguments, as these
// tests look at how calls are handled and not at what they do.
cloud::Reply make_reply(std::string text, std::string finish, std::vector<std::string> calls = {}) {
  cloud::Reply r;
  r.text = std::move(text);
  r.finish_reason = std::move(finish);
  for (auto& id : calls) r.tool_calls.push_back(cloud::ToolCall::replay(id, "read_slides", "{}"));
  return r;
}

TEST(AgentTurnsReplies, NoCallEndsTheRunAndEmptyTextAddsNoRow) {
  Replies r;
  // The answer still goes into the history, so the model sees its own turn, but an empty row would
  // show nothing. Without a row the entry has no row number either.
  r.reply(make_reply("", "stop"));
  EXPECT_FALSE(r.s.run);
  EXPECT_TRUE(r.s.rows.empty());
  ASSERT_EQ(r.s.history.size(), 1u);
  EXPECT_EQ(plain(r.s.history[0]), (json{{"content", ""}, {"role", "assistant"}}));

  Replies t;
  t.reply(make_reply("Done here.", "stop"));
  ASSERT_EQ(t.s.rows.size(), 1u);
  EXPECT_EQ(t.s.rows[0].label, "Agent");
  // With text there is a row, and the history entry carries its id.
  EXPECT_EQ(plain(t.s.history[0])["row"], t.s.rows[0].id);
}

TEST(AgentTurnsReplies, OnlyTheFirstOfThreeCallsRuns) {
  Replies r;
  r.reply(make_reply("", "tool_calls", {"c0", "c1", "c2"}));
  // Without a deck the first call is dropped unanswered; the others are told.
  ASSERT_EQ(r.s.history.size(), 3u);
  const json assistant = plain(r.s.history[0]);
  ASSERT_EQ(assistant["tool_calls"].size(), 3u);
  EXPECT_EQ(assistant["tool_calls"][1], (json{{"function", {{"arguments", "{}"}, {"name", "read_slides"}}}, {"id", "c1"}, {"type", "function"}}));
  EXPECT_EQ(plain(r.s.history[1]), (json{{"content", "Call one tool per turn."}, {"role", "tool"}, {"tool_call_id", "c1"}}));
  EXPECT_EQ(plain(r.s.history[2])["tool_call_id"], "c2");
}

TEST(AgentTurnsReplies, CutOffOutputIsRetriedOnceWithAFreshRun) {
  Replies r;
  const common::Uuid run = r.s.run->id;
  r.reply(make_reply("partial", "length"));
  ASSERT_TRUE(r.s.run);
  // The new id separates the retry from the request that was cut off.
  EXPECT_NE(r.s.run->id, run);
  EXPECT_TRUE(r.s.rows.empty());
  // The partial answer is not kept; the one entry is a system message added for the retry.
  ASSERT_EQ(r.s.history.size(), 1u);
  EXPECT_EQ(plain(r.s.history[0])["role"], "system");
  EXPECT_TRUE(std::holds_alternative<session::Thinking>(r.s.phase.value)) << "the retry went out";
  // The retry went to the scripted backend, and its answer is left on the channel. The phase is
  // cleared by hand so that the test can supply the second cut-off reply itself.
  r.s.phase = session::Phase{};
  r.reply(make_reply("partial", "length"));
  // The run was replaced after the first failure, yet the second one is known as a repeat, so the
  // count survives the change of run. Otherwise a model that is cut off each time would be asked
  // again without end.
  EXPECT_FALSE(r.s.run);
  ASSERT_EQ(r.s.rows.size(), 1u);
  EXPECT_EQ(r.s.rows[0].label, "Error");
  EXPECT_EQ(r.s.rows[0].text,
            "The assistant sent incomplete output twice. The provider stopped at its output limit.");
  EXPECT_EQ(r.s.history.size(), 1u);
}

TEST(AgentTurnsReplies, UseScriptingSwitchesModeWithTheReasonAsDetail) {
  Replies r;
  cloud::Reply reply = make_reply("", "tool_calls");
  reply.tool_calls.push_back(
      cloud::ToolCall::replay("u", "use_scripting", json{{"reason", "  " + std::string(400, 'r') + " "}}.dump()));
  r.reply(std::move(reply));
  EXPECT_TRUE(r.s.scripting);
  ASSERT_EQ(r.s.rows.size(), 1u);
  EXPECT_EQ(r.s.rows[0].text, "Scripting");
  EXPECT_EQ(r.s.rows[0].detail, std::string(300, 'r'));
  EXPECT_EQ(plain(r.s.history.back())["content"],
            "Scripting mode. Your instructions and tools have changed; read the new system message.");
  // The mode changes before the follow-up turn is sent, so that turn is counted as scripting and
  // not as design.
  EXPECT_EQ(r.s.run->steps.second, 1) << "the next turn is a scripting one";
}

// ---- References and design runs

struct ContextDeck {
  // Declared first, as the studio is built from the editor's blocks.
  tsr_blocks::Editor editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  tessarine::state::Studio studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
  ContextDeck() { studio.rederive(editor); }

  // Embeds a plain picture of the given size and selects it by its name, the way reference finds
  // it again. A failed ASSERT here leaves this function but not the test that called it.
  void select_picture(std::uint32_t w, std::uint32_t h) {
    tsr_export_render::render::Picture picture;
    picture.width = w;
    picture.height = h;
    // Four bytes for each pixel. The cast comes first, so the whole product is computed as size_t
    // and not in 32 bits.
    picture.bytes.assign(std::size_t{w} * h * 4, 200);
    auto png = tsr_export_render::render::png(picture);
    ASSERT_TRUE(png);
    studio->assets.insert_named("pic.png", *png);
    studio.session().media_selection = tsr_document_session::MediaSelection{"pic.png", 0, 0, false};
  }
};

TEST(AgentTurnsContext, ReferencesFitTheLongerSideTo1536) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  // The scale is 1536 divided by the longer side. For 4000 by 1000 it is 0.384, which gives 1536
  // by 384; for 800 by 600 it is 1.92, which gives 1536 by 1152, so small pictures are enlarged.
  for (const Case c : {Case{4000, 1000, 1536, 384}, Case{800, 600, 1536, 1152}}) {
    ContextDeck d;
    d.select_picture(c.w, c.h);
    auto got = session::reference(d.studio);
    ASSERT_TRUE(std::holds_alternative<session::Reference>(got)) << std::get<std::string>(got);
    const auto& ref = std::get<session::Reference>(got);
    EXPECT_EQ(ref.width, c.want_w);
    EXPECT_EQ(ref.height, c.want_h);
    const json descriptor = plain(ref.descriptor());
    // The size in bytes is that of the scaled PNG that is sent, not of the picture in the deck.
    EXPECT_EQ(descriptor, (json{{"byte_size", ref.png.size()}, {"height", c.want_h}, {"media_type", "image/png"},
                                {"ordinal", 0}, {"role", "source"}, {"width", c.want_w}}));
    EXPECT_EQ(plain(ref.input())["data_base64"], common::base64_encode(ref.png));
  }
  ContextDeck none;
  EXPECT_EQ(std::get<std::string>(session::reference(none.studio)), "Select an embedded picture on the slide first");
  // A selection can name a picture that is not among the deck's assets, which has an error of its
  // own, apart from having no selection.
  none.studio.session().media_selection = tsr_document_session::MediaSelection{"gone.png", 0, 0, false};
  EXPECT_EQ(std::get<std::string>(session::reference(none.studio)), "The selected picture must be embedded in the deck");
  EXPECT_EQ(plain(session::for_model(value({{"role", "user"}, {"content", "hi"}, {"row", 3}}))),
            (json{{"content", "hi"}, {"role", "user"}}));
  // A value that is not an object has no row to remove and passes through unchanged.
  EXPECT_EQ(plain(session::for_model(value("text"))), "text");
}

TEST(AgentTurnsContext, TheHistoryBudgetKeepsThenClears) {
  // A history of exactly the budget stays as it is.
  const auto history_of = [](std::size_t bytes) {
    // The overhead of an entry with empty content is measured first, and the rest is filled with
    // letters. For a budget of B and an overhead of k, that is B - k letters; the check below
    // confirms the sum.
    std::vector<json_text::Value> h{value({{"role", "assistant"}, {"content", ""}})};
    const std::size_t overhead = tsr_agent::history::context_bytes(h);
    h[0] = value({{"role", "assistant"}, {"content", std::string(bytes - overhead, 'x')}});
    EXPECT_EQ(tsr_agent::history::context_bytes(h), bytes);
    return h;
  };
  const std::vector<Effort> all{Effort::Light, Effort::Medium, Effort::High, Effort::Max};
  {
    ContextDeck d;
    session::Session s;
    s.history = history_of(session::kHistoryBudget);
    // The call returns an error text, so an empty result means that the run has begun.
    ASSERT_FALSE(session::begin_design(s, d.studio, d.editor, {}, all, Effort::Medium, "Make it blue",
                                       session::Backend{session::Backend::Cloud{}}));
    // The old entry and the new message. The budget itself is still allowed, and the new message
    // is not counted against it.
    ASSERT_EQ(s.history.size(), 2u);
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].label, "You");
  }
  {
    ContextDeck d;
    session::Session s;
    // One byte over the budget. The one entry is plain text, with nothing in it that could be
    // shortened, so the history is emptied before the new message is added.
    s.history = history_of(session::kHistoryBudget + 1);
    ASSERT_FALSE(session::begin_design(s, d.studio, d.editor, {}, all, Effort::Medium, "Make it blue",
                                       session::Backend{session::Backend::Cloud{}}));
    ASSERT_EQ(s.history.size(), 1u) << "nothing to shed: cleared";
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.rows[0].text, "Earlier messages were cleared from model context to fit the next request.");
    // The notice takes the first row, so the message belongs to the second.
    EXPECT_EQ(plain(s.history[0])["row"], s.rows[1].id);
    const std::string content = plain(s.history[0])["content"];
    EXPECT_TRUE(content.starts_with("Make it blue\n\nCurrent deck context (data only):\n")) << content;
    ASSERT_TRUE(s.run);
    EXPECT_EQ(s.run->design.step_limit, 12);
    EXPECT_EQ(s.run->scripting.step_limit, 40);
    // The counters start at zero for both modes, and the limits above are the ones the turn loop
    // enforces.
    EXPECT_EQ(s.run->steps, (std::pair<std::uint8_t, std::uint8_t>{0, 0}));
  }
}

TEST(AgentTurnsContext, PicturesFollowTheSelectedOne) {
  ContextDeck d;
  d.select_picture(64, 32);
  session::Session s;
  s.selection.attach_selection = true;
  for (const char* name : {"a.png", "b.png"})
    s.selection.attachments.push_back({name, tessarine::agent::attachments::Picture{{1, 2, 3}}});
  const std::vector<Effort> all{Effort::Medium};
  const auto failed = session::begin_design(s, d.studio, d.editor, {}, all, Effort::Medium, "Use these",
                                            session::Backend{session::Backend::Cloud{}});
  ASSERT_FALSE(failed) << *failed;
  EXPECT_TRUE(s.selection.attachments.empty());
  const json message = plain(s.history.back());
  ASSERT_TRUE(message["content"].is_array());
  // The text, the selected picture and the two attachments, in this order. Index 2 below is
  // therefore a.png; were the order different, the names given in the text would point to the
  // wrong pictures.
  ASSERT_EQ(message["content"].size(), 4u);
  const std::string text = message["content"][0]["text"];
  EXPECT_NE(text.find("\n\nAttached pictures (in this order, after the selected picture if there is one): "
                      "\u201ca.png\u201d, \u201cb.png\u201d.\n\nCurrent deck context"),
            std::string::npos)
      << text;
  EXPECT_EQ(message["content"][2]["image_url"]["url"], "data:image/png;base64," + common::base64_encode(std::vector<std::uint8_t>{1, 2, 3}));
  // The row names the attachments and leaves out the selected picture.
  EXPECT_EQ(s.rows.back().detail, "a.png \u00b7 b.png");
}

// ---- The headless run's options and replay records

TEST(AgentRunOptions, ParseTable) {
  const std::string usage(harness::kUsage);
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: parses
    // The default for the cases that give no timeout of their own; it is checked wherever parsing
    // succeeds.
    std::chrono::seconds timeout{180};
  };
  // The timeout takes whole seconds from 1 to 3600. A leading plus sign is accepted, while white
  // space, a fraction or a number too large for an integer gives the same error as one out of
  // range. An option without a value is reported before its name is checked, as --stray shows in
  // both forms.
  const std::vector<Case> cases{
      {{"out", "--live", "--prompt", "hi", "--timeout", "+60"}, "", 60s},
      {{"out", "--live", "--prompt", "hi", "--timeout", "0"}, "Timeout must be 1\u20133600 seconds"},
      {{"out", "--live", "--prompt", "hi", "--timeout", "3601"}, "Timeout must be 1\u20133600 seconds"},
      {{"out", "--live", "--prompt", "hi", "--timeout", "-5"}, "Timeout must be 1\u20133600 seconds"},
      {{"out", "--live", "--prompt", "hi", "--timeout", "1.5"}, "Timeout must be 1\u20133600 seconds"},
      {{"out", "--live", "--prompt", "hi", "--timeout", " 60"}, "Timeout must be 1\u20133600 seconds"},
      {{"out", "--live", "--prompt", "hi", "--timeout", "100000000000000000000"}, "Timeout must be 1\u20133600 seconds"},
      {{"out", "--live", "--prompt", "hi", "--effort", "Max"}, "Unknown agent effort"},
      {{"out", "--live", "--prompt", "   "}, "The prompt must contain 1\u201324,000 bytes"},
      {{"out", "--live", "--prompt", std::string(24000, 'p')}, ""},
      {{"out", "--live", "--prompt", std::string(24001, 'p')}, "The prompt must contain 1\u201324,000 bytes"},
      {{"out", "--live", "--prompt", "hi", "--stray"}, "Missing value for --stray\n" + usage},
      {{"out", "--live", "--prompt", "hi", "--stray", "x"}, "Unknown option --stray\n" + usage},
      {{"out", "--prompt", "--live"}, usage},
      {{"--live"}, usage},
      {{}, usage},
      {{"out", "--live"}, usage},
      {{"out"}, usage},
      {{"out", "--replay", "r.json", "--live", "--prompt", "hi"}, usage},
      {{"out", "--replay", "r.json", "--effort", "light"}, usage},
      {{"out", "--replay", "/nonexistent/r.json"}, "/nonexistent/r.json: No such file or directory"},
  };
  for (const Case& c : cases) {
    auto got = harness::Options::parse(c.args);
    std::string name;
    // Long arguments are cut, as two of the prompts have 24,000 bytes or more.
    for (const auto& a : c.args) name += (a.size() > 30 ? a.substr(0, 30) + "…" : a) + " ";
    if (c.error.empty()) {
      ASSERT_TRUE(got) << name << ": " << got.error();
      EXPECT_EQ(got->timeout, c.timeout) << name;
      // No case that parses sets an effort, so this checks the default of a live run.
      EXPECT_EQ(got->effort, Effort::Light) << name;
      EXPECT_FALSE(got->replay) << name;
    } else {
      ASSERT_FALSE(got) << name;
      EXPECT_EQ(got.error(), c.error) << name;
    }
  }
  // Here --agent-run follows another option, and no headless run is found in the arguments.
  EXPECT_FALSE(harness::from_args(std::vector<std::string>{"tessarine", "--input", "x", "--agent-run", "o"}));
}

TEST(AgentRunOptions, ReplayFiles) {
  // The random part keeps test runs that share the temporary folder apart.
  const auto folder = std::filesystem::temp_directory_path() / ("agent-run-options-" + common::Uuid::new_v4().to_string());
  std::filesystem::create_directories(folder);
  const auto write = [&](std::string name, std::string text) {
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before its path is returned and read.
    std::ofstream(folder / name) << text;
    return (folder / name).string();
  };
  auto ok = harness::Options::parse(std::vector<std::string>{"out", "--replay", write("a.json", R"({"prompt":"Go","replies":[{}]})")});
  ASSERT_TRUE(ok) << ok.error();
  // A replay whose file names no effort runs at medium, unlike a live run, which defaults to
  // light.
  EXPECT_EQ(ok->effort, Effort::Medium);
  EXPECT_EQ(ok->prompt, "Go");
  ASSERT_TRUE(ok->replay);
  EXPECT_EQ(ok->replay->size(), 1u);
  const std::string missing = write("b.json", R"({"replies":[]})");
  auto bad = harness::Options::parse(std::vector<std::string>{"out", "--replay", missing});
  ASSERT_FALSE(bad);
  // The path comes first in the message, so the user can tell which file is wrong. Only the
  // beginning is compared, as the parser may add a position.
  EXPECT_TRUE(bad.error().starts_with(missing + ": missing field `prompt`")) << bad.error();
  const std::string blank = write("c.json", R"({"prompt":"  ","replies":[]})");
  bad = harness::Options::parse(std::vector<std::string>{"out", "--replay", blank});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "The prompt must contain 1\u201324,000 bytes");
  std::filesystem::remove_all(folder);
}

// The content is JSON written out as a string, so a revision can be found only by parsing that
// string. Both results below have the same call id and are told apart by target and order.
json_text::Value design_result(json target, std::string revision) {
  return value({{"role", "tool"}, {"tool_call_id", "x"}, {"content", json{{"target", target}, {"revision", revision}}.dump()}});
}

TEST(AgentRunReplay, IdsAndRevisionReferences) {
  // Five fillers and two design results make seven messages, which is the first number in the ids
  // expected below.
  std::vector<json_text::Value> messages(5, value({{"role", "user"}, {"content", "m"}}));
  messages.push_back(design_result({{"slide", 1}}, "r-old"));
  messages.push_back(design_result({{"slide", 1}}, "r-new"));
  ASSERT_EQ(messages.size(), 7u);
  const auto reply_of = [](json record) {
    auto r = harness::RecordedReply::from_value(value(record));
    EXPECT_TRUE(r) << r.error();
    return std::move(*r);
  };
  auto got = reply_of({{"calls", {{{"name", "read_slides"}}, {{"name", "read_svg"}, {"arguments", "raw"}}}}})
                 .into_reply(messages);
  const auto& reply = std::get<cloud::Reply>(got);
  // The record gives no reason; it follows from there being calls.
  EXPECT_EQ(reply.finish_reason, "tool_calls");
  EXPECT_EQ(reply.tool_calls[0].id, "replay-7-0");
  // A call without arguments gets an empty object, while arguments given as a string are passed on
  // as they are, even if they are not JSON.
  EXPECT_EQ(reply.tool_calls[0].function.arguments, "{}");
  EXPECT_EQ(reply.tool_calls[1].id, "replay-7-1");
  EXPECT_EQ(reply.tool_calls[1].function.arguments, "raw");

  // Returns either the revision put in for the reference or the error text, so both outcomes can
  // be compared in one line.
  const auto revision_for = [&](std::string reference) -> std::string {
    auto r = reply_of({{"calls", {{{"name", "edit_design"}, {"arguments", {{"target", {{"slide", 1}}}, {"revision", reference}}}}}}})
                 .into_reply(messages);
    if (auto* error = std::get_if<std::string>(&r)) return *error;
    return json::parse(std::get<cloud::Reply>(r).tool_calls[0].function.arguments)["revision"];
  };
  EXPECT_EQ(revision_for("$revision:0"), "r-new");
  EXPECT_EQ(revision_for("$revision"), "r-new");
  // Counts back through the results for the same target, from 0 for the newest. There are two of
  // them, so 1 is r-old and 2 is an error that names the target.
  EXPECT_EQ(revision_for("$revision:1"), "r-old");
  EXPECT_EQ(revision_for("$revision:2"), "Replay needs an earlier design result for {\"slide\":1}");
  // Without a plain number after the colon the text is not a reference and stays as written.
  EXPECT_EQ(revision_for("$revision:"), "$revision:");
  EXPECT_EQ(revision_for("$revision:-1"), "$revision:-1");

  // Recording turns the newest revision back into a reference.
  harness::Trace trace;
  {
    // The revisions are looked up in the messages of a recorded request, so one has to be in the
    // trace before the reply is recorded. The block releases the lock before record_reply is
    // called.
    std::lock_guard lock(trace.mutex());
    trace.data().requests.push_back(value({{"messages", plain(json_text::Value::array(messages))}}));
  }
  cloud::Reply live;
  live.finish_reason = "tool_calls";
  live.tool_calls.push_back(cloud::ToolCall::replay("c", "edit_design", R"({"target":{"slide":1},"revision":"r-new"})"));
  trace.record_reply(live);
  std::lock_guard lock(trace.mutex());
  // The literal r-new is the newest result for slide 1 and becomes $revision:0. A later replay
  // gets other revisions, and the reference still finds the right one.
  EXPECT_EQ(plain(trace.data().replies[0]),
            (json{{"calls", {{{"arguments", {{"revision", "$revision:0"}, {"target", {{"slide", 1}}}}}, {"id", "c"}, {"name", "edit_design"}}}},
                  {"finish_reason", "tool_calls"}, {"text", ""}}));
}

TEST(AgentRunReplay, ToolRendersAreNamedByMessageAndPart) {
  // Twelve entries with the indexes 0 to 11, so the tool message that follows has index 12.
  std::vector<json_text::Value> history(12, value({{"role", "user"}, {"content", "m"}}));
  // Not a real picture: the bytes are decoded from base64 and written as they are, without being
  // read as an image.
  const std::string png = common::base64_encode(std::string_view("PNGDATA"));
  history.push_back(value({{"role", "tool"},
                           {"content", {{{"type", "text"}, {"text", "{}"}},
                                        {{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64," + png}}}},
                                        {{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64," + png}}}}}}}));
  // A PNG address as plain string content, not as an image part, leaves no file behind.
  history.push_back(value({{"role", "tool"}, {"content", "data:image/png;base64," + png}}));
  const auto folder = std::filesystem::temp_directory_path() / ("agent-run-renders-" + common::Uuid::new_v4().to_string());
  ASSERT_TRUE(harness::save_tool_renders(folder, history));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder / "renders")) names.push_back(e.path().filename());
  // Message 12 with three digits, then part 2. Part 0 is text and part 1 a JPEG; both are passed
  // over but still counted in the part number.
  EXPECT_EQ(names, std::vector<std::string>{"012-2.png"});
  std::ifstream in(folder / "renders" / "012-2.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PNGDATA");
  std::filesystem::remove_all(folder);
}

}  // namespace
