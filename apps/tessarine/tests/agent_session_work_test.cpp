// The agent session at work: stopping and orphaned results, tool calls on a
// real deck, file picks, and the per-frame work system in a world with two
// document windows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <set>
#include <thread>

#include "agent_world.hpp"
#include "chat_state.hpp"
#include "cloud_fixture.hpp"
#include "shared_chat_fixture.hpp"
#include "ecs/ecs.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "json_value.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tessarine/sync/history.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "tessarine/agent/attachments.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/document/windows.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/run_status.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/journal.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"
#include "deck_runtime/assets.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/media_editor.hpp"
#include "tsr_agent/composer.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"

namespace {

namespace session = tessarine::agent::session;
namespace ws = tessarine::agent::workspace;
namespace doc = tsr_document_session::document;
namespace cloud = tsr_cloud_client::cloud;
using nlohmann::json;

using json_value::value;

// The calls get the ids "c0", "c1" and so on, and tool(i) below answers the one with the matching
// tool_call_id. So assistant(3), tool(0), tool(1) is a turn in which "c2" is still open. With zero
// calls the message still has a tool_calls array, an empty one.
json_text::Value assistant(std::size_t calls) {
  json message{{"role", "assistant"}, {"content", ""}, {"tool_calls", json::array()}};
  for (std::size_t i = 0; i < calls; ++i) message["tool_calls"].push_back({{"id", "c" + std::to_string(i)}});
  return value(message);
}
json_text::Value tool(std::size_t i) { return value({{"role", "tool"}, {"tool_call_id", "c" + std::to_string(i)}}); }
json_text::Value user() { return value({{"role", "user"}, {"content", "hi"}}); }

// Neither this helper nor content() checks what find returns, so the message must have the key
// that is asked for.
std::string role(const json_text::Value& message) { return message.find("role")->as_string(); }
json content(const json_text::Value& message) {
  // Parsing runs with exceptions off: text that is not JSON comes back as nlohmann's discarded
  // value, and the test fails where it uses the answer.
  return json::parse(message.find("content")->as_string(), nullptr, false);
}

// A busy session needs both halves set here, a run and a phase. With the phase left idle, stop()
// would return without touching the run, as the idle case further down expects.
session::Session thinking() {
  session::Session s;
  s.run.emplace();
  // A run as a design run starts it: its answers go on to the next request.
  s.run->design = tsr_agent::history::ProfileSettings::design(tsr_cloud_client::Effort::Medium);
  // The fresh id names the request whose answer is awaited. Text and Reply events carry a request
  // id, so tests that send them read this one back from the phase first.
  s.phase.value = session::Thinking{"", common::Uuid::new_v4()};
  return s;
}

// stop() looks for the last assistant message with calls and counts the tool messages directly
// behind it. If there are fewer answers than calls, the history is cut in front of that message,
// so the call goes together with its partial answers and the next request never holds an open
// call.
TEST(AgentSessionStop, TheHistoryIsCutOnlyAtAnUnansweredCall) {
  struct Case {
    const char* name;
    std::vector<json_text::Value> history;
    std::size_t kept;
  };
  // In the first case assistant(3) is at index 1 and has two answers; 2 is less than 3, so one
  // message is kept. In the fourth the first assistant message lacks "c1", but the last calling
  // message has its one answer, so all four stay. In the sixth a user message stands between call
  // and answer, the answer does not count, and the cut at index 0 leaves nothing.
  const std::vector<Case> cases{
      {"three calls, two answers", {user(), assistant(3), tool(0), tool(1)}, 1},
      {"answered in full, later messages kept", {user(), assistant(2), tool(0), tool(1), user()}, 5},
      {"an assistant message without calls is passed over",
       {user(), assistant(2), tool(0), value({{"role", "assistant"}, {"content", "x"}})},
       1},
      {"only the last calling message counts", {assistant(2), tool(0), assistant(1), tool(0)}, 4},
      {"no calling message", {user(), value({{"role", "assistant"}, {"content", "x"}})}, 2},
      {"answers must follow directly", {assistant(1), user(), tool(0)}, 0},
  };
  for (const Case& c : cases) {
    session::Session s = thinking();
    s.history = c.history;
    // The first argument is the cloud client. Without one nothing is sent, and the local effects
    // checked below must happen all the same.
    session::stop(std::nullopt, s);
    EXPECT_EQ(s.history.size(), c.kept) << c.name;
    ASSERT_EQ(s.rows.size(), 1u) << c.name;
    EXPECT_EQ(s.rows[0].label, "Agent");
    EXPECT_EQ(s.rows[0].text, "Stopped");
    EXPECT_TRUE(s.phase.idle());
    EXPECT_FALSE(s.run);
  }
}

TEST(AgentSessionStop, FlagsAreRaisedAndAnIdleSessionIsLeftAlone) {
  session::Session s = thinking();
  // The flags are shared pointers, and these copies are taken before stop() clears the run.
  // Reading them through s.run afterwards would dereference an empty optional.
  const session::CancelFlag cancel = s.run->cancel;
  const session::CancelFlag streaming = std::make_shared<std::atomic<bool>>(false);
  s.run->stop = streaming;
  session::stop(std::nullopt, s);
  EXPECT_TRUE(cancel->load());
  EXPECT_TRUE(streaming->load());

  // A generation the cloud never accepted is stopped locally.
  session::Session generating;
  const session::CancelFlag generation = std::make_shared<std::atomic<bool>>(false);
  // There is no run in this session: the flag to raise lives in the phase itself, so it has to be
  // raised before the phase is reset to idle.
  generating.phase.value = session::Generating{session::Generation{}, generation, false, std::nullopt};
  session::stop(std::nullopt, generating);
  EXPECT_TRUE(generation->load());
  EXPECT_TRUE(generating.phase.idle());

  // Idle: no row, and even a run it holds stays.
  session::Session idle;
  // The run and the open calls of assistant(2) are there to be noticed: a stop that did not return
  // early would clear the one and cut the history to zero messages.
  idle.run.emplace();
  idle.history = {assistant(2)};
  session::stop(std::nullopt, idle);
  EXPECT_TRUE(idle.rows.empty());
  EXPECT_TRUE(idle.run);
  EXPECT_EQ(idle.history.size(), 1u);
}

// ---- Tool calls on a real deck

struct Deck {
  // The order of these members matters, as C++ initialises them in the order of declaration: the
  // studio is built from the editor's blocks, and the dispatch from the network's events. The
  // tooling holds plain pointers to studio and editor, so a Deck must stay where it was built; in
  // a copy they would still point into the first one.
  tsr_blocks::Editor editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  tessarine::state::Studio studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
  session::State state;
  session::Session s = thinking();
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  session::Tooling tooling;

  Deck() {
    // rederive comes before the two lines that read from the studio: the target takes the key of
    // the first slide, and the seen revision is computed from studio and editor together. at(0)
    // throws on a deck without slides, so the demo deck must have one.
    studio.rederive(editor);
    s.run->target = {studio->id.value, studio->deck.slides.at(0).key};
    s.run->seen_revision = ws::rev(studio, editor);
    tooling.studio = &studio;
    tooling.editor = &editor;
  }
  // The first block with text, and its first word.
  std::pair<std::uint64_t, std::string> text_block() const {
    for (const auto& b : editor.blocks()) {
      const auto space = b.text.find(' ');
      // A space at position 0 would give an empty first word, and a text without a space gives
      // none at all, so both kinds of block are passed over. "Hello world" has its space at 5 and
      // yields "Hello".
      if (space != std::string::npos && space > 0) return {b.id, b.text.substr(0, space)};
    }
    // ADD_FAILURE records the failure but does not end the test, so a value still has to be
    // returned; id 0 with an empty word goes to the caller.
    ADD_FAILURE() << "no text block";
    return {0, ""};
  }
  // Calls the tool as a design run would, with scripting off. A tool without arguments gets
  // json::object(), since plain braces would make a null value and be sent as "null" instead of
  // "{}".
  void run(std::string name, const json& arguments, std::string id = "c1") {
    session::execute_tool(cloud::ToolCall::replay(std::move(id), std::move(name), arguments.dump()), false, state, s,
                          dispatch, std::nullopt, tsr_agent::Preferences{}, tooling);
  }
};

TEST(AgentSessionTools, AnEditIsTheAgentsUnderOneNumberAndAnswersItsReceipt) {
  Deck d;
  // The journal is switched on and then emptied, so that the splices read after the run come from
  // the tool's edit alone.
  d.editor.set_journal_enabled(true);
  (void)d.editor.drain_journal();
  const auto [block, word] = d.text_block();
  d.run("edit_text", {{"block_id", block}, {"old_text", word}, {"new_text", "Renamed"}});
  const auto splices = d.editor.drain_journal();
  ASSERT_FALSE(splices.empty());
  // One edit may be written as several splices. The shared group number is what ties them
  // together, and the flag and origin in each stamp tell them from the user's own typing.
  for (const auto& splice : splices) {
    EXPECT_NE(splice.stamp.flag, 0) << "the agent's";
    EXPECT_EQ(splice.stamp.origin, tsr_blocks::journal::kOriginCommand);
    EXPECT_EQ(splice.stamp.group, splices.front().stamp.group) << "one number";
  }
  ASSERT_EQ(d.s.rows.size(), 1u);
  EXPECT_EQ(d.s.rows[0].label, "Tool");
  EXPECT_TRUE(d.s.rows[0].edit);
  // The history holds the answer and nothing else, because execute_tool is called directly and no
  // assistant message with the call was put in front of it.
  ASSERT_EQ(d.s.history.size(), 1u);
  EXPECT_EQ(role(d.s.history[0]), "tool");
  EXPECT_EQ(d.s.history[0].find("tool_call_id")->as_string(), "c1");
  EXPECT_EQ(content(d.s.history[0]).value("outcome", ""), "changed");
  // The edit moves the deck's revision on, so the run's mark must be taken again after it. The
  // value set in the constructor would now be behind.
  EXPECT_EQ(d.s.run->seen_revision, ws::rev(d.studio, d.editor)) << "the agent saw its own edit";
  // Later edits are journalled without the agent's context.
  d.editor.set_journal_context(0, std::nullopt, 0);
}

TEST(AgentSessionTools, RefusalsAndFailuresAnswerFailureJson) {
  struct Case {
    const char* name;
    std::string tool;
    json arguments;
    bool blocked;
    bool scripting;
    std::string message;
    std::string code;
  };
  // An empty message means that the wording is not compared, only the outcome and the presence of
  // a code and a recovery. The two sheet cases differ in the scripting switch: an open sheet
  // refuses the call in either mode, whatever the tool would have answered.
  const std::vector<Case> cases{
      {"unknown element", "edit_design", {{"element_id", "x"}}, false, false, "", ""},
      {"a sheet is open", "read_slides", json::object(), true, false, "Finish the open sheet before running tools", ""},
      {"scripting", "check_script", json::object(), false, true, "Missing target", ""},
      {"scripting, a sheet is open", "list_scripts", json::object(), true, true,
       "Finish the open sheet before running tools", ""},
      {"artwork of an unknown kind", "generate_art", {{"prompt", "a cat"}, {"output", "gif"}}, false, false,
       "Choose image, video, vector, or animated vector output", ""},
  };
  for (const Case& c : cases) {
    // Each case gets its own deck, since the checks below count exactly one row and one history
    // entry.
    Deck d;
    d.tooling.blocked = c.blocked;
    session::execute_tool(cloud::ToolCall::replay("c9", c.tool, c.arguments.dump()), c.scripting, d.state, d.s,
                          d.dispatch, std::nullopt, tsr_agent::Preferences{}, d.tooling);
    ASSERT_EQ(d.s.rows.size(), 1u) << c.name;
    EXPECT_EQ(d.s.rows[0].label, "Tool error") << c.name;
    // A refused call is answered too. Without a tool message under its id it would count as open,
    // and a later stop would cut the history there.
    ASSERT_EQ(d.s.history.size(), 1u) << c.name;
    const json answer = content(d.s.history[0]);
    EXPECT_EQ(answer.value("outcome", ""), "failed") << c.name;
    EXPECT_TRUE(answer.contains("code") && answer.contains("recovery")) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(answer.value("message", ""), c.message) << c.name;
      EXPECT_EQ(d.s.rows[0].detail, c.message) << c.name;
    }
    EXPECT_EQ(answer.dump(), json::parse(answer.dump()).dump()) << "sorted keys";
  }
}

TEST(AgentSessionTools, NoRunNoAnswerAndTheTranscriptStaysBounded) {
  Deck d;
  // A result has nowhere to go when the run has ended, so neither the transcript nor the history
  // may grow.
  d.s.run.reset();
  d.run("read_slides", json::object());
  EXPECT_TRUE(d.s.rows.empty());
  EXPECT_TRUE(d.s.history.empty());

  Deck bounded;
  // With the row of the tool call 141 rows are made in all, and 121 are left, so 20 have gone. The
  // last one still has the id 141: trimming does not renumber, and an id is not an index into
  // rows.
  for (int i = 0; i < 140; ++i) bounded.s.tool_row("Agent", "row", {}, false);
  bounded.run("read_slides", json::object());
  EXPECT_EQ(bounded.s.rows.size(), 121u);
  EXPECT_EQ(bounded.s.rows.back().label, "Tool");
  EXPECT_EQ(bounded.s.rows.back().id, 141u);
}

// ---- The work system in a world with two document windows

struct WorkRig {
  ecs::App app;
  ecs::Entity one{}, two{};
  // The first document is made active before its window exists, and a frame runs before the second
  // is opened. Once settled, both windows have a DocumentWindow, which document_of() relies on,
  // and window two is in front. Tests that need it behind focus window 1 first.
  WorkRig() {
    agent_world::add_plugins(app);
    const ecs::Entity d1 = world().spawn(doc::EditorDocument{tsr_blocks::Editor::demo(1)}, studio());
    (void)doc::activate_document(world(), d1);
    one = world().spawn(window::Window{}, window::PrimaryWindow{});
    app.update();
    two = tessarine::windows::open_document_window(world(), doc::EditorDocument{tsr_blocks::Editor::demo(1)},
                                                  studio());
    settle();
  }
  static tessarine::state::Studio studio() {
    // The result is unwrapped without a check, so empty props must be enough to create a Studio.
    return std::move(*tessarine::state::Studio::create(tsr_model::props::Props{}));
  }
  ecs::World& world() { return app.world(); }
  // Eight frames let work come to rest that is handed on from one frame to the next as messages.
  // Tests that want to see what a single frame does call app.update() themselves.
  void settle() {
    for (int i = 0; i < 8; ++i) app.update();
  }
  // The reference leads into the world's own resource. A session found through it can be replaced
  // or erased by a later frame, for example when its window closes, so it is looked up again by id
  // where that may have happened.
  session::State& state() { return world().resource_mut<session::State>()->get(); }
  ecs::Entity document_of(ecs::Entity window) {
    return world().get<tessarine::windows::DocumentWindow>(window)->document;
  }
  // Sessions belong to documents, not to windows, so the id is found by way of the window's
  // document and its Studio. This needs a live window: take the id before closing it.
  session::SessionId id_of(ecs::Entity window) {
    return world().get<tessarine::state::Studio>(document_of(window))->session().id;
  }
  // The event goes into the world's network queue and has no effect until a frame runs and the
  // work system takes it out.
  void send(session::Event event) {
    session::Dispatch{world().get_resource<session::Network>()->events, std::nullopt, std::nullopt}.emit(std::move(event));
  }
  std::string title(ecs::Entity w) { return world().get<window::Window>(w)->title; }
};

TEST(AgentSessionWork, EachDocumentInFrontGetsItsSessionAndAClosedOnesRunStops) {
  WorkRig rig;
  EXPECT_EQ(rig.state().current, rig.id_of(rig.two));
  EXPECT_TRUE(rig.state().sessions.contains(rig.id_of(rig.two)));
  EXPECT_TRUE(rig.state().automated) << "an automated run answers picks from the queue";
  // Windows are numbered from 1 in this command, so this brings the first one to the front.
  rig.world().write_message(tsr_app_commands::command::Command::FocusWindow(1));
  rig.settle();
  const session::SessionId first = rig.id_of(rig.one), second = rig.id_of(rig.two);
  EXPECT_EQ(rig.state().current, first);
  // Moving to another document adds a session for it, and the one of the document now behind is
  // kept.
  ASSERT_EQ(rig.state().sessions.size(), 2u);

  // The second document's agent is running when its window closes.
  rig.state().sessions[second] = thinking();
  // Copied out while the session exists. Closing the window erases it, and the shared flag is then
  // the one trace that the run was stopped and not merely forgotten.
  const session::CancelFlag cancel = rig.state().sessions[second].run->cancel;
  rig.world().write_message(tessarine::windows::CloseDocumentWindow{rig.two});
  rig.settle();
  EXPECT_TRUE(cancel->load()) << "stopped";
  EXPECT_FALSE(rig.state().sessions.contains(second));
  EXPECT_TRUE(rig.state().sessions.contains(first));
}

TEST(AgentSessionWork, BackgroundEventsUseTheirWindowsChromeAndStatusesReachTheTitles) {
  WorkRig rig;
  rig.world().write_message(tsr_app_commands::command::Command::FocusWindow(1));
  rig.settle();
  const session::SessionId back = rig.id_of(rig.two);
  // Window 2 keeps its own chrome while behind; a mark on it shows it is
  // the one lent.
  auto& ws_two = rig.world().get_mut<tessarine::windows::state::WindowState>(rig.two)->get();
  tessarine::layout::Chrome chrome;
  // Each part gets a value that a default one would not have: the navigator is flipped, the
  // playhead is 42 and the history has a status text. A part that was replaced by a new default
  // instead of being returned would fail the comparison below.
  chrome.navigator = !chrome.navigator;
  const bool navigator = chrome.navigator;
  ws_two.put(std::move(chrome));
  ws_two.put(tessarine::preview::Playback::fresh());
  tessarine::keyframes::KeyframeView timeline;
  timeline.playhead = 42;
  ws_two.put(std::move(timeline));
  tessarine::sync::history::History kept_history;
  kept_history.status = "kept behind";
  ws_two.put(std::move(kept_history));

  session::Session s = thinking();
  // Read before the session is moved into the state. The text and the reply sent later must carry
  // this id to be taken as the answer to the open request.
  const common::Uuid request = std::get<session::Thinking>(s.phase.value).request;
  rig.state().sessions[back] = std::move(s);
  rig.app.update();
  rig.app.update();
  EXPECT_EQ(rig.world().get_resource<tessarine::windows::run_status::RunStatuses>()->of(rig.two).agent,
            tessarine::windows::run_status::AgentState::Working);
  // Brings the window title up to date from the run status before it is read. The escaped bytes e2
  // 80 94 in the expected text are the UTF-8 form of a dash.
  tessarine::document::sync_window(rig.world());
  EXPECT_EQ(rig.title(rig.two), "Untitled \xe2\x80\x94 Agent working - Tessarine");

  rig.send({session::Event::Text{"Hello", back, request}});
  rig.app.update();
  const auto& phase = rig.state().sessions.at(back).phase.value;
  ASSERT_TRUE(std::holds_alternative<session::Thinking>(phase));
  EXPECT_EQ(std::get<session::Thinking>(phase).text, "Hello");
  // Handling an event for a window behind borrows these parts from its WindowState for the time of
  // the call. A null pointer here means that one was not put back, and another value that a
  // different window's part was stored in its place.
  const auto* after = rig.world().get<tessarine::windows::state::WindowState>(rig.two);
  ASSERT_NE(after->get<tessarine::layout::Chrome>(), nullptr) << "the chrome went back";
  EXPECT_EQ(after->get<tessarine::layout::Chrome>()->navigator, navigator);
  EXPECT_NE(after->get<tessarine::preview::Playback>(), nullptr) << "the playback went back";
  ASSERT_NE(after->get<tessarine::keyframes::KeyframeView>(), nullptr) << "the timeline went back";
  EXPECT_EQ(after->get<tessarine::keyframes::KeyframeView>()->playhead, 42);
  ASSERT_NE(after->get<tessarine::sync::history::History>(), nullptr) << "the version history went back";
  EXPECT_EQ(after->get<tessarine::sync::history::History>()->status, "kept behind");

  // The reply ends the run behind the front window: done.
  cloud::Reply reply;
  // A reply with text and no tool calls ends the run. As its document is not in front, the session
  // id is noted in finished, and that shows as Done in the status and the title.
  reply.text = "All set.";
  rig.send({session::Event::Reply{reply, back, request}});
  rig.settle();
  EXPECT_TRUE(rig.state().finished.contains(back));
  EXPECT_EQ(rig.world().get_resource<tessarine::windows::run_status::RunStatuses>()->of(rig.two).agent,
            tessarine::windows::run_status::AgentState::Done);
  tessarine::document::sync_window(rig.world());
  EXPECT_EQ(rig.title(rig.two), "Untitled \xe2\x80\x94 Agent done - Tessarine");

  // A file pick waits for the user: needs you.
  auto& waiting = rig.state().sessions.at(back);
  // The session is put into the waiting state by hand. Its run ended with the reply, so a new one
  // is needed along with the phase.
  waiting.run.emplace();
  waiting.phase.value = session::Picking{cloud::ToolCall::replay("p", "edit_content", "{}"), {}, false, {}, {}};
  rig.settle();
  EXPECT_EQ(rig.world().get_resource<tessarine::windows::run_status::RunStatuses>()->of(rig.two).agent,
            tessarine::windows::run_status::AgentState::NeedsYou);

  // A permission request of the run, while it thinks: needs you as well.
  auto [ask, answer] = net::oneshot<bool>();
  // Back to thinking, which alone would show as working. The title can now say "Needs you" only
  // because of the approval held by the run.
  waiting.phase.value = session::Thinking{"", common::Uuid::new_v4()};
  // A permission request names the run and not the session, so the work system has to find the
  // session whose run has this id.
  rig.send({session::Event::Approval{{"Run a command?", std::move(ask), false}, waiting.run->id}});
  rig.settle();
  EXPECT_TRUE(rig.state().sessions.at(back).run->approval);
  tessarine::document::sync_window(rig.world());
  EXPECT_EQ(rig.title(rig.two), "Untitled \xe2\x80\x94 Needs you - Tessarine");
  // Empty means that the sending end is still alive and unanswered. Had the request been dropped,
  // the status would be Closed, as in the test of gone sessions.
  EXPECT_EQ(answer.try_recv().status, net::Received<bool>::Status::Empty) << "waiting for the user";
}

TEST(AgentSessionWork, QueuedPicksAnswerTheWaitingCall) {
  WorkRig rig;
  const ecs::Entity document = rig.document_of(rig.two);
  const session::SessionId id = rig.id_of(rig.two);
  auto& studio = rig.world().get_mut<tessarine::state::Studio>(document)->get();
  auto& editor = rig.world().get_mut<doc::EditorDocument>(document)->get().editor;
  // The same preparation as in Deck, but on the document inside the world: derive first, then take
  // the target and the seen revision, so that the run refers to the deck as it stands.
  studio.rederive(editor);
  session::Session s = thinking();
  s.run->target = tsr_agent::tools::Target::capture(studio.session());
  s.run->seen_revision = ws::rev(studio, editor);
  rig.state().sessions[id] = std::move(s);

  session::Tooling tooling;
  tooling.studio = &studio;
  tooling.editor = &editor;
  session::Network& network = rig.world().resource_mut<session::Network>()->get();
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  // The insert names a kind but no file, so the call cannot finish by itself. It parks the session
  // in Picking, which keeps the call until a path or a cancel arrives.
  session::execute_tool(cloud::ToolCall::replay("pick1", "edit_content", R"({"action":"insert","kind":"image"})"),
                        false, rig.state(), rig.state().sessions[id], dispatch, std::nullopt,
                        tsr_agent::Preferences{}, tooling);
  ASSERT_TRUE(std::holds_alternative<session::Picking>(rig.state().sessions[id].phase.value));
  EXPECT_EQ(rig.state().sessions[id].phase.text(), "waiting to pick a file");

  // Nothing queued: the call keeps waiting.
  rig.settle();
  ASSERT_TRUE(std::holds_alternative<session::Picking>(rig.state().sessions[id].phase.value));
  // An unanswered pick leaves no trace in the history, so the model is not asked to go on before
  // the answer is there.
  EXPECT_TRUE(rig.state().sessions[id].history.empty());

  // A queued absent path is a cancel.
  session::script_pick(rig.world(), std::nullopt);
  rig.app.update();
  // The cancel is an ordinary tool answer under the id of the waiting call. That closes the call,
  // and the turn goes on to the next request.
  const auto& answered = rig.state().sessions[id];
  EXPECT_TRUE(std::holds_alternative<session::Thinking>(answered.phase.value)) << "the answer went on to the model";
  ASSERT_EQ(answered.history.size(), 1u);
  EXPECT_EQ(answered.history[0].find("content")->as_string(), session::kPickCancelled);
  EXPECT_EQ(answered.history[0].find("tool_call_id")->as_string(), "pick1");
}

TEST(AgentSessionWork, EventsOfGoneSessionsAreDropped) {
  WorkRig rig;
  const session::SessionId id = rig.id_of(rig.two);
  const std::size_t rows = rig.state().sessions[id].rows.size();
  // A reply for a session nobody has, and a permission request of no run.
  rig.send({session::Event::Reply{cloud::Reply{}, session::SessionId{999}, common::Uuid::new_v4()}});
  auto [reply, answer] = net::oneshot<bool>();
  // This run id matches no session. The request has to be let go so that its sending end is
  // destroyed, because whoever asked would otherwise wait for an answer that nobody can give.
  rig.send({session::Event::Approval{{"Run a command?", std::move(reply), false}, common::Uuid::new_v4()}});
  rig.app.update();
  EXPECT_FALSE(rig.state().sessions.contains(session::SessionId{999}));
  EXPECT_EQ(rig.state().sessions[id].rows.size(), rows);
  EXPECT_TRUE(rig.world().resource_mut<session::Network>()->get().drain().empty()) << "drained";
  const auto got = answer.try_recv();
  EXPECT_EQ(got.status, net::Received<bool>::Status::Closed) << "closed without an answer";
}

}  // namespace

// ---- Art in the world: scenes, generation intents, showing a result

TEST(AgentScenes, EachSceneReplacesTheFocusedSession) {
  WorkRig rig;
  // The second document is in front, so this is its session. The id stays the same through the
  // loop while the session stored under it changes.
  const session::SessionId id = *rig.state().current;
  struct Case {
    const char* scene;
    std::string dump;
  };
  // The numbers in brackets add up to the row count, as 1 + 2 + 5 = 8 for "done". The labels do
  // not have one fixed order, Agent standing before Tool in "done" and behind it in "scripting",
  // so a change to the order of a scene's rows can change its text too.
  const Case cases[] = {
      {"empty", "agent session 0 rows () · idle · design"},
      {"done", "agent session 8 rows (You 1 · Agent 2 · Tool 5) · idle · design"},
      {"scripting", "agent session 8 rows (You 1 · Tool 6 · Agent 1) · idle · scripting"},
      {"working", "agent session 5 rows (You 1 · Agent 1 · Tool 3) · thinking · design"},
      {"stopped", "agent session 6 rows (You 1 · Agent 2 · Tool 3) · idle · design"},
      {"error", "agent session 6 rows (You 1 · Agent 1 · Tool 3 · Error 1) · idle · design"},
      {"result", "agent session 1 rows (You 1) · showing a result · design"},
  };
  for (const Case& c : cases) {
    const common::Uuid before = rig.state().sessions.at(id).context_id;
    // Set before each scene so that finding it off again proves a replacement. A scene that only
    // swapped rows and phase would keep it on.
    rig.state().sessions.at(id).selection.attach_selection = true;
    EXPECT_EQ(session::script_scene(rig.world(), c.scene), std::nullopt) << c.scene;
    EXPECT_EQ(session::describe(rig.state()), c.dump) << c.scene;
    const session::Session& s = rig.state().sessions.at(id);
    EXPECT_NE(s.context_id, before) << c.scene << ": a new session";
    EXPECT_FALSE(s.selection.attach_selection) << c.scene;
    // Scenes are for show: even "working", which is in the thinking phase and has a start time,
    // has no run behind it, so no answer is on its way.
    EXPECT_FALSE(s.run) << c.scene;
    EXPECT_EQ(s.started.has_value(), std::string_view(c.scene) == "working") << c.scene;
  }
  // "result" has to stay the last case, as this reads the session it left behind. In another phase
  // std::get would throw.
  const auto& shown = std::get<session::Showing>(rig.state().sessions.at(id).phase.value);
  EXPECT_EQ(shown.generation.prompt, "a soft gradient");
  EXPECT_EQ(shown.generation.mode, tsr_agent::Mode::GenerateImage);
  EXPECT_EQ(std::pair(shown.artwork.preview_width, shown.artwork.preview_height), std::pair(640u, 360u));

  // Names are exact; a refused one leaves the session as it was.
  EXPECT_EQ(session::script_scene(rig.world(), "Done"),
            R"(agent: empty, working, done, stopped, error, scripting or result, not "Done")");
  EXPECT_EQ(session::describe(rig.state()), "agent session 1 rows (You 1) · showing a result · design");
  // The refused name is repeated in the message with its quote escaped, so the text stays readable
  // when the name itself holds a quote.
  EXPECT_EQ(session::script_scene(rig.world(), "a\"b"),
            R"(agent: empty, working, done, stopped, error, scripting or result, not "a\"b")");

  // "shared" needs the document's collaboration state, which this world lacks.
  EXPECT_EQ(session::script_scene(rig.world(), "shared"), "The editor has not initialized its document yet");

  // Without a focused session not even the name is looked at.
  rig.state().current.reset();
  EXPECT_EQ(session::script_scene(rig.world(), "Done"), "The Agent has no session yet");
  EXPECT_EQ(session::script_scene(rig.world(), "result"), "The Agent has no session yet");
}

TEST(AgentScenes, RefiningTheResultSendsItsPicture) {
  WorkRig rig;
  ASSERT_EQ(session::script_scene(rig.world(), "result"), std::nullopt);
  session::State& state = rig.state();
  state.account.emplace();
  state.account->efforts = {tsr_cloud_client::Effort::Medium};
  session::Session& s = state.sessions.at(*state.current);
  session::Dispatch dispatch{rig.world().get_resource<session::Network>()->events, std::nullopt, std::nullopt};
  ASSERT_EQ(session::refine(state, s, dispatch, std::nullopt, tsr_agent::Preferences{}, "warmer"), std::nullopt);
  // refine does not generate at once. It stops at the review step, where the prepared request with
  // its reference picture can be inspected.
  const auto& g = std::get<session::Reviewing>(s.phase.value).generation;
  ASSERT_TRUE(g.reference);
  // The sample of 1600 x 900 is scaled by 0.96 to a long side of 1536: 900 x 0.96 = 864, so its
  // proportions are kept. The 640 x 360 preview could not have given this size.
  ASSERT_EQ(std::pair(g.reference->width, g.reference->height), std::pair(1536u, 864u));
  const auto decoded = deck_runtime::assets::decode_image({}, g.reference->png);
  ASSERT_TRUE(decoded.has_value());
  // The middle of the picture: (800, 450) of the 1600 x 900 sample.
  const std::size_t at = (std::size_t{432} * 1536 + 768) * 4;
  const std::vector<std::uint8_t> middle(decoded->bytes->begin() + at, decoded->bytes->begin() + at + 4);
  EXPECT_EQ(middle, (std::vector<std::uint8_t>{127, 127, 200, 255}));
}

TEST(AgentGenerate, AnIntentWaitsForTheComposerAndFillsIt) {
  WorkRig rig;
  rig.world().insert_resource(tessarine::inspector::panel::DockMode{});
  // Inserted only when it is missing, so that a focus resource which the plugins have set up is
  // not overwritten.
  if (!rig.world().get_resource<ui::InputFocus>()) rig.world().insert_resource(ui::InputFocus{});
  const session::SessionId id = *rig.state().current;
  // An effort is chosen beforehand so that the later check for an empty one shows a reset and not
  // merely a default.
  rig.state().sessions.at(id).selection.effort = tsr_cloud_client::Effort::High;
  rig.world().write_message(tsr_agent::Action{tsr_agent::Action::Generate{tsr_agent::GenerationIntent::Diagram}});
  rig.settle();
  EXPECT_EQ(rig.world().get_resource<tessarine::inspector::panel::DockMode>()->value,
            tessarine::inspector::panel::DockMode::Agent);
  // The intent has two parts with different timing: the Agent page opens at once, but the mode and
  // the prompt wait until an entity with a ComposerPrompt exists.
  EXPECT_EQ(rig.state().sessions.at(id).selection.mode, tsr_agent::Mode::Design) << "no composer yet";

  // The composer alone sets the held intent going; no second action is sent.
  const ecs::Entity composer = rig.world().spawn(tsr_agent::ComposerPrompt{}, ui::EditableText{});
  rig.settle();
  const session::Selection& selection = rig.state().sessions.at(id).selection;
  EXPECT_EQ(selection.mode, tsr_agent::Mode::GenerateVector);
  EXPECT_FALSE(selection.effort) << "another mode chooses its effort again";
  EXPECT_TRUE(selection.mention_agent);
  const ui::EditableText& field = *rig.world().get<ui::EditableText>(composer);
  // The prompt ends with a space and the cursor stands behind it, so typing goes straight on with
  // the sentence.
  EXPECT_EQ(field.text, "Please generate a diagram that ");
  EXPECT_EQ(field.cursor, field.text.size());
  EXPECT_EQ(rig.world().get_resource<ui::InputFocus>()->get(), composer);

  // Applied once: the composer keeps what the user types next.
  rig.world().get_mut<ui::EditableText>(composer)->get().text = "typed";
  rig.settle();
  EXPECT_EQ(rig.world().get<ui::EditableText>(composer)->text, "typed");
}

TEST(AgentGenerate, ANewDocumentInFrontDropsAHeldIntent) {
  WorkRig rig;
  rig.world().write_message(tsr_agent::Action{tsr_agent::Action::Generate{tsr_agent::GenerationIntent::Video}});
  rig.settle();
  (void)tessarine::windows::open_document_window(rig.world(), doc::EditorDocument{tsr_blocks::Editor::demo(1)},
                                                 WorkRig::studio());
  rig.settle();
  // The composer arrives only after the switch of documents. If the intent were still held, it
  // would now fill this field and change the mode of the new document's session.
  const ecs::Entity composer = rig.world().spawn(tsr_agent::ComposerPrompt{}, ui::EditableText{});
  rig.settle();
  EXPECT_EQ(rig.world().get<ui::EditableText>(composer)->text, "");
  EXPECT_EQ(rig.state().sessions.at(*rig.state().current).selection.mode, tsr_agent::Mode::Design);
}

// ---- The shared chat in the work system

// The front document holds the sample shared chat; one composer exists.
struct WorkChatRig : WorkRig {
  ecs::Entity composer{};
  // The base class has already built both windows, so document_of(two) can be used here. The
  // composer is spawned before the chat is shared, and the frames that follow run with both in
  // place.
  WorkChatRig() {
    world().insert_resource(tessarine::inspector::panel::DockMode{});
    if (!world().get_resource<ui::InputFocus>()) world().insert_resource(ui::InputFocus{});
    composer = world().spawn(tsr_agent::ComposerPrompt{}, ui::EditableText{});
    (void)shared_chat_fixture::share(world(), document_of(two));
    settle();
  }
  // Always the document of window two, whichever window is focused. The name fits as long as a
  // test has not moved the focus, which the test of ending edits does.
  tessarine::state::Studio& front() { return world().get_mut<tessarine::state::Studio>(document_of(two))->get(); }
  // The pointer is not checked, so the document must hold a shared chat; the constructor has seen
  // to that.
  tsr_sync_ui::chat::SharedChat& chat() { return *tessarine::sync::chat::get_mut(front()); }
  // Looked up on each call, because losing access puts a new session under the same id. at()
  // throws instead of creating one when there is none.
  session::Session& active() { return state().sessions.at(id_of(two)); }
  std::string composed() { return world().get<ui::EditableText>(composer)->text; }
  // Replaces the text and leaves the cursor alone. A test that inserts at the cursor has to place
  // it first.
  void type(std::string text) { world().get_mut<ui::EditableText>(composer)->get().text = std::move(text); }
  void act(tsr_agent::Action::Kind kind) {
    world().write_message(tsr_agent::Action{std::move(kind)});
    settle();
  }
  std::string run_state(const common::Uuid& run) { return shared_chat_fixture::run_state(chat(), run); }
};

// Keys typed in the frame of the Return are queued, not yet applied, when
// the Submit arrives: the message holds them all.
TEST(AgentSharedChatWork, KeysTypedInTheFrameOfTheReturnAreSent) {
  WorkChatRig rig;
  rig.type("@agent center");
  {
    auto& field = rig.world().get_mut<ui::EditableText>(rig.composer)->get();
    // Cursor and anchor at the same place mean an empty selection, so the insert adds to the end
    // of the text and replaces nothing.
    field.cursor = field.anchor = static_cast<std::uint32_t>(field.text.size());
  }
  rig.settle();
  // Pushed after the last frame, so the edit is still queued when the Submit is written and both
  // are handled from the same starting point. Sending the text before applying the queue would
  // give "@agent center" without the rest.
  rig.world().init_resource<ui::TextEdits>().push(rig.composer, ui::TextEdit::insert(" the title"));
  rig.act(tsr_agent::Action::Submit{});
  const auto messages = *rig.chat().messages();
  // Five messages of the sample chat, then the user's at index 5 and the error of the failed turn
  // at index 6.
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(messages[5].text, "@agent center the title");
}

TEST(AgentSharedChatWork, AnAddressedMessageIsMirroredUntilItsRunEnds) {
  WorkChatRig rig;
  EXPECT_TRUE(rig.active().is_shared(rig.front()));
  EXPECT_EQ(rig.chat().messages()->size(), 5u) << "the sample chat";
  rig.type("@agent center the title");
  // No frame has run since the text was set, so the chat cannot know of it yet. The flag follows
  // the composer in the work system, not in the setter.
  EXPECT_FALSE(rig.chat().typing());
  rig.settle();
  EXPECT_TRUE(rig.chat().typing()) << "the others see the user typing";
  rig.act(tsr_agent::Action::Submit{});
  const auto messages = *rig.chat().messages();
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(messages[5].text, "@agent center the title");
  EXPECT_TRUE(messages[5].addressed);
  // Signed out: the turn fails at once, and its error row ends the run.
  EXPECT_EQ(messages[6].author.kind, tsr_sync::chat::AuthorKind::Error);
  // The session's error row is mirrored into the chat word for word, and the run there ends in the
  // state "error". With that the session lets go of shared_run, as nothing is left to mirror.
  EXPECT_EQ(messages[6].text, rig.active().rows.back().text);
  EXPECT_EQ(rig.active().rows.back().label, "Error");
  EXPECT_EQ(rig.run_state(*messages[6].run), "error");
  EXPECT_FALSE(rig.active().shared_run);
  EXPECT_EQ(rig.composed(), "") << "a run's failure still empties the composer";
  EXPECT_TRUE(rig.front().media.conversations.is_empty()) << "a shared session is never stored in the deck";
}

TEST(AgentSharedChatWork, AChatThatStopsTheRunStopsTheSession) {
  WorkChatRig rig;
  session::Session& s = rig.active();
  // Submitting directly posts the message and opens the run in the chat, but leaves the session
  // without a running turn. The lines below add the run and the phase by hand, so no cloud is
  // needed to have an answer under way.
  ASSERT_TRUE(session::shared_chat::submit(rig.front(), s, "@agent go", {}));
  s.run.emplace();
  const common::Uuid request = common::Uuid::new_v4();
  s.phase.value = session::Thinking{"", request};
  // This is the chat's id for the run, which is not the request id above. It is copied now because
  // shared_run is cleared once the run ends.
  const common::Uuid run = s.shared_run->run;
  rig.send(session::Event{session::Event::Text{"Half", rig.id_of(rig.two), request}});
  rig.settle();
  EXPECT_TRUE(rig.active().shared_run) << "still working";
  EXPECT_EQ(rig.chat().messages()->back().text, "Half") << "the reply streams into the chat";
  // Another participant's stop ends the run in the chat.
  ASSERT_TRUE(rig.chat().finish_run(run, tsr_sync::chat::RunState::Stopped));
  // The chat has changed behind the session's back. The next frames notice that its run is over
  // and stop the session as the user's own stop would, with the row "Stopped" and no run left.
  rig.settle();
  EXPECT_FALSE(rig.active().shared_run);
  EXPECT_TRUE(rig.active().phase.idle());
  EXPECT_FALSE(rig.active().run);
  EXPECT_EQ(rig.active().rows.back().text, "Stopped");
  EXPECT_FALSE(rig.active().private_id) << "the chat's scope stayed: the session too";

  // Access ending drops the session for a fresh one.
  session::Session& again = rig.active();
  ASSERT_TRUE(session::shared_chat::submit(rig.front(), again, "@agent go on", {}));
  again.phase.value = session::Thinking{"", common::Uuid::new_v4()};
  // The row is there so that its absence proves something: a session that had only been stopped
  // would keep it.
  again.tool_row("You", "@agent go on", "", false);
  rig.chat().state().denied = true;
  rig.settle();
  EXPECT_FALSE(rig.active().shared_run);
  EXPECT_TRUE(rig.active().rows.empty()) << "a fresh session";
}

TEST(AgentSharedChatWork, EditsEndWhenTheMessageOrTheDocumentGoes) {
  WorkChatRig rig;
  // A copy, not a reference into the chat, because its text and id are used again after access to
  // the chat has been withdrawn and given back.
  const auto own = rig.chat().messages()->front();
  rig.type("draft");
  // Starting an edit overwrites the draft in the composer with the message's text and moves the
  // focus there. When the edit falls away below, the composer is emptied and the draft does not
  // come back.
  rig.act(tsr_agent::Action::EditChatMessage{rig.chat().scope(), own.id});
  ASSERT_TRUE(rig.active().chat_edit);
  EXPECT_EQ(rig.composed(), own.text);
  EXPECT_EQ(rig.world().get_resource<ui::InputFocus>()->get(), rig.composer);
  rig.chat().state().denied = true;
  rig.settle();
  EXPECT_FALSE(rig.active().chat_edit) << "the message is no longer available";
  EXPECT_EQ(rig.composed(), "");

  // Access is given back so that a second edit can begin, this time to see it end through the
  // change of document.
  rig.chat().state().denied = false;
  rig.act(tsr_agent::Action::EditChatMessage{rig.chat().scope(), own.id});
  ASSERT_TRUE(rig.active().chat_edit);
  const session::SessionId second = rig.id_of(rig.two);
  rig.world().write_message(tsr_app_commands::command::Command::FocusWindow(1));
  rig.settle();
  ASSERT_NE(rig.state().current, second);
  // The session itself stays in the map, since its window is only behind and not closed. The edit
  // alone is dropped, as the one composer now serves the other document.
  EXPECT_FALSE(rig.state().sessions.at(second).chat_edit) << "abandoned with its document";
}

TEST(AgentSharedChatWork, OpenSharedChatShowsTheAgentPage) {
  WorkChatRig rig;
  auto& dock = rig.world().resource_mut<tessarine::inspector::panel::DockMode>()->get();
  // Starts from the default page, whatever the frames since the constructor have left there.
  dock.value = tessarine::inspector::panel::DockMode{}.value;
  rig.type("hello");
  rig.act(tsr_agent::Action::OpenSharedChat{rig.id_of(rig.two), std::nullopt});
  EXPECT_EQ(rig.world().get_resource<tessarine::inspector::panel::DockMode>()->value,
            tessarine::inspector::panel::DockMode::Agent);
  EXPECT_EQ(rig.world().get_resource<ui::InputFocus>()->get(), rig.composer);
  // Opening the chat must not cost the user what is already typed.
  EXPECT_EQ(rig.composed(), "hello");
}

TEST(AgentGenerate, ShowResultOpensTheMediaOrItsPreview) {
  namespace me = tessarine::media_editor;
  WorkRig rig;
  // The message type is registered here by the test, as the world must have a queue for it before
  // it can be read.
  rig.app.add_message<me::ShowMedia>();
  const session::SessionId id = *rig.state().current;
  // The cursor remembers how far it has read. Shared by all the calls of show, it makes each of
  // them return the new messages only, so a count of one refers to that call.
  ecs::MessageCursor<me::ShowMedia> shown;
  const auto show = [&](std::string bytes, std::string extension, std::vector<std::uint8_t> preview) {
    session::Artwork art;
    art.bytes = std::move(bytes);
    art.extension = std::move(extension);
    art.preview = std::move(preview);
    // The sizes follow the preview: 2 x 1 pixels of four bytes are the eight bytes of the poster,
    // and without a preview both are 0, so size and data never contradict each other.
    art.preview_width = art.preview.empty() ? 0 : 2;
    art.preview_height = art.preview.empty() ? 0 : 1;
    rig.state().sessions.at(id).phase.value = session::Showing{session::Generation{}, std::move(art)};
    rig.world().write_message(tsr_agent::Action{tsr_agent::Action::ShowResult{}});
    rig.app.update();
    std::vector<me::ShowMedia> out;
    shown.read(*rig.world().messages<me::ShowMedia>(), [&](const me::ShowMedia& m) { out.push_back(m); });
    return out;
  };
  const std::vector<std::uint8_t> poster{1, 2, 3, 255, 4, 5, 6, 255};
  auto video = show("mp4 bytes", "mp4", poster);
  ASSERT_EQ(video.size(), 1u);
  const auto& v = std::get<me::ShowMedia::Video>(video[0].content);
  // A video is handed on byte for byte and not decoded, so the placeholder text serves as well as
  // a real file. The preview becomes its poster.
  EXPECT_EQ(std::string(v.bytes->begin(), v.bytes->end()), "mp4 bytes");
  ASSERT_TRUE(v.poster);
  EXPECT_EQ(*v.poster->rgba, poster);

  // These bytes cannot be decoded as a picture, so the preview with its stored size is shown
  // instead. With the preview missing too, as in the next call, no message is sent.
  auto broken = show("not a picture", "png", poster);
  ASSERT_EQ(broken.size(), 1u);
  const auto& picture = std::get<me::RgbaPicture>(broken[0].content);
  EXPECT_EQ(std::pair(picture.width, picture.height), std::pair(2u, 1u));
  EXPECT_EQ(*picture.rgba, poster) << "the preview stands in";

  EXPECT_TRUE(show("not a picture", "png", {}).empty()) << "nothing to show";
  // The artwork lives in the phase, so a return to the idle phase drops it and leaves the action
  // without anything to open.
  rig.state().sessions.at(id).phase = session::Phase{};
  rig.world().write_message(tsr_agent::Action{tsr_agent::Action::ShowResult{}});
  rig.app.update();
  std::size_t idle = 0;
  shown.read(*rig.world().messages<me::ShowMedia>(), [&](const me::ShowMedia&) { ++idle; });
  EXPECT_EQ(idle, 0u) << "an idle session shows nothing";
}

// ---- Cancelling at the loopback cloud

namespace tessarine_cloud_tests {

using tsr_cloud_client::cloud::testing::CloudTest;
using tsr_cloud_client::testing::Side;

class AgentSessionCloud : public CloudTest {
 protected:
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& seen : fake_->requests(Side::Cloud)) out.push_back(seen.request.method + " " + seen.request.target);
    return out;
  }
  // The cancel jobs run detached: wait for the cloud to see them.
  bool wait_cloud(std::size_t n) {
    // Up to 6000 rounds of 10 ms, so about a minute at most, and it ends as soon as enough
    // requests are there. The count may already be higher than n, which is why the result is a
    // comparison and callers check the exact number afterwards.
    for (int i = 0; i < 6000 && fake_->requests(Side::Cloud).size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fake_->requests(Side::Cloud).size() >= n;
  }
};

TEST_F(AgentSessionCloud, OnlyCloudWorkIsCancelledAtTheCloud) {
  // Cancel requests are answered here with an empty object; for the others the empty optional says
  // that this route does not apply.
  fake_->route([](const auto& r) -> std::optional<net::testing::HttpReply> {
    if (!r.target.ends_with("/cancel")) return std::nullopt;
    return net::testing::HttpReply::json(200, "{}");
  });
  const std::optional<cloud::Cloud> client = signed_in(fake_->issue());
  // Counted after signing in, so that requests made before this point do not matter. It is also
  // the index of the first cancel in the list checked below.
  const std::size_t before = fake_->requests(Side::Cloud).size();

  // OpenRouter, ACP and idle sessions send nothing.
  for (const session::Backend& backend :
       {session::Backend{session::Backend::OpenRouter{}}, session::Backend{session::Backend::Acp{}}}) {
    // Each session is a complete thinking one, so the backend is the only reason for sending
    // nothing.
    session::Session s = thinking();
    s.run->backend = backend;
    session::stop(client, s);
  }
  session::Session idle;
  idle.run.emplace();
  session::stop(client, idle);
  // A generation the cloud has not accepted yet is not cancelled there.
  session::Session pending;
  pending.phase.value = session::Generating{session::Generation{},
                                            std::make_shared<std::atomic<bool>>(false), false, std::nullopt};
  // The silent cases are not checked one by one. A request from one of them would add to the total
  // or take a place in the list, where exactly two cancels are expected.
  session::stop(client, pending);

  // A cloud run, then an accepted generation whose document has gone.
  session::Session run = thinking();
  run.run->backend = session::Backend{session::Backend::Cloud{}};
  const common::Uuid run_id = run.run->id;
  session::stop(client, run);
  // Waiting here before the next cancel fixes the order of the two requests. The jobs are detached
  // and could otherwise reach the server the other way round.
  ASSERT_TRUE(wait_cloud(before + 1));
  const common::Uuid job = common::Uuid::new_v4();
  // An event whose session has gone is not just discarded. The generation was accepted and would
  // go on running with nobody to receive it, so it is cancelled under its job id, the second of
  // the three values.
  session::orphaned({session::Event::GenerationStarted{common::Uuid::new_v4(), job, session::SessionId{3}}}, client);
  ASSERT_TRUE(wait_cloud(before + 2));
  const auto seen = targets();
  ASSERT_EQ(seen.size(), before + 2);
  EXPECT_EQ(seen[before], "POST /v1/agent/runs/" + run_id.to_string() + "/cancel");
  EXPECT_EQ(seen[before + 1], "POST /v1/operations/" + job.to_string() + "/cancel");
  // Without a client nothing is sent, and the run still stops.
  session::Session offline = thinking();
  session::stop(std::nullopt, offline);
  EXPECT_FALSE(offline.run);
}

}  // namespace tessarine_cloud_tests

// ---- Outside agents' tool calls

namespace tessarine_mcp_tests {

namespace mcp = tessarine::agent::mcp;

// The two ends of one call: the event owns the sending end and the receiver shows what the caller
// would get. Once the event has been moved into a handler, the answer is the one thing left to
// look at.
struct Call {
  session::Event event;
  net::Receiver<mcp::ToolResult> answer;
};

Call invocation(std::string name, std::string arguments = "{}", std::optional<common::Uuid> turn = std::nullopt,
                mcp::CancelToken token = nullptr) {
  auto [reply, answer] = net::oneshot<mcp::ToolResult>();
  // Each call has a new random id. An empty turn means that the call comes from outside any
  // running turn, and a null token that it cannot be cancelled.
  mcp::Invocation call{cloud::ToolCall::replay(common::Uuid::new_v4().to_string(), std::move(name), std::move(arguments)),
                       std::move(token), std::move(reply), turn};
  return {session::Event{session::Event::Mcp{std::move(call)}}, std::move(answer)};
}

// Takes the answer out, so a second look finds nothing. Not answered yet and closed without an
// answer both give an empty result; a test that must tell them apart reads the status of the
// receiver.
std::optional<mcp::ToolResult> answered(Call& call) {
  auto got = call.answer.try_recv();
  return got.value ? std::move(got.value) : std::nullopt;
}

// A call for the document behind the front window runs on that window's own
// keyframe timeline, which goes back to it afterwards.
TEST(AgentSessionWork, ABackgroundWindowLendsItsTimelineToTheViewTool) {
  WorkRig rig;
  rig.world().write_message(tsr_app_commands::command::Command::FocusWindow(1));
  rig.settle();
  const session::SessionId back = rig.id_of(rig.two);
  auto& kept = rig.world().get_mut<tessarine::windows::state::WindowState>(rig.two)->get();
  kept.put(tessarine::layout::Chrome{});
  kept.put(tessarine::preview::Playback::fresh());
  tessarine::keyframes::KeyframeView timeline;
  timeline.open = true;
  timeline.playhead = 42;
  kept.put(std::move(timeline));

  session::Session s = thinking();
  // The target names the background document, and the run's id below is passed as the turn of the
  // call. The call therefore belongs to this run and leads to the window behind.
  s.run->target = {back.value, 0};
  const common::Uuid turn = s.run->id;
  rig.state().sessions[back] = std::move(s);
  Call call = invocation("control_view", R"({"action":"status"})", turn);
  rig.send(std::move(call.event));
  rig.app.update();
  const auto result = answered(call);
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->content.empty());
  EXPECT_FALSE(result->is_error) << result->content[0].text;
  const json status = json::parse(result->content[0].text, nullptr, false);
  // The frame 42 and the enabled flag are the playhead and the open flag put into window two's own
  // timeline above. Another timeline without these values would give another answer.
  EXPECT_EQ(status["keyframes"], json::parse(R"({"enabled":true,"frame":42,"playing":false})")) << status.dump();
  const auto* after = rig.world().get<tessarine::windows::state::WindowState>(rig.two);
  ASSERT_NE(after->get<tessarine::keyframes::KeyframeView>(), nullptr) << "the timeline went back";
  EXPECT_EQ(after->get<tessarine::keyframes::KeyframeView>()->playhead, 42);
}

struct McpDeck : Deck {
  tsr_agent::Preferences preferences;
  McpDeck() {
    // Replaces the thinking session of the base class by an idle one, the usual state when an
    // outside agent calls. Tests of a call inside a turn put a thinking one back.
    s = session::Session{};
    preferences.mcp_enabled = true;
    tooling.preferences = &preferences;
  }
  void handle(Call& call) {
    // handle_event finds its session in the state, so the deck's one is lent to it under a fixed
    // id and moved back afterwards. While the call runs, s is a moved-from shell and must not be
    // read.
    state.sessions[kDocument] = std::move(s);
    session::handle_event(std::move(call.event), state, kDocument, dispatch, tooling);
    s = std::move(state.sessions[kDocument]);
  }
  static inline const session::SessionId kDocument{5};
};

std::string text_of(const mcp::ToolResult& result) {
  // Anything other than exactly one text block gives an empty string, so comparing with an
  // expected text also checks the shape of the answer.
  return result.content.size() == 1 && result.content[0].kind == mcp::Content::Kind::Text ? result.content[0].text
                                                                                            : "";
}

TEST(AgentSessionMcp, RefusalsAnswerToolErrors) {
  struct Case {
    const char* name;
    std::string tool;
    bool blocked, enabled, busy;
    std::string_view error;
  };
  // The cases also fix the order of the checks: an open sheet is reported even for a name that
  // does not exist. A server that is switched off and a session that is busy give the same text.
  const std::vector<Case> cases{
      {"a sheet, even for an unknown name", "no_such_tool", true, true, false, session::kMcpSheetOpen},
      {"unknown", "no_such_tool", false, true, false, session::kMcpUnknownTool},
      {"switched off", "read_slides", false, false, false, session::kMcpBusy},
      {"the session is busy", "read_slides", false, true, true, session::kMcpBusy},
  };
  for (const Case& c : cases) {
    McpDeck d;
    d.tooling.blocked = c.blocked;
    d.preferences.mcp_enabled = c.enabled;
    if (c.busy) d.s = thinking();
    Call call = invocation(c.tool);
    d.handle(call);
    const auto result = answered(call);
    ASSERT_TRUE(result) << c.name;
    EXPECT_TRUE(result->is_error) << c.name;
    EXPECT_EQ(text_of(*result), c.error) << c.name;
    EXPECT_EQ(result->content.size(), 1u) << c.name;
  }
}

TEST(AgentSessionMcp, AToolRunsOnAFreshRunAndAnswersOnce) {
  McpDeck d;
  Call call = invocation("read_slides");
  d.handle(call);
  const auto result = answered(call);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->is_error);
  ASSERT_EQ(result->content.size(), 1u);
  EXPECT_TRUE(json::parse(result->content[0].text, nullptr, false).is_object());
  // A call from outside a turn gets a run of its own that lasts for that one tool. Session and
  // history are then as before, and only the row remains to tell the user what happened.
  EXPECT_FALSE(d.s.run) << "no turn to return to: the run ends";
  EXPECT_TRUE(d.s.phase.idle());
  EXPECT_TRUE(d.s.history.empty()) << "the answer went to the caller, not the model";
  ASSERT_EQ(d.s.rows.size(), 1u);
  EXPECT_EQ(d.s.rows[0].label, "Tool");

  // The scripting switch answers the scripting text.
  Call scripting = invocation("use_scripting");
  d.handle(scripting);
  const auto text = answered(scripting);
  ASSERT_TRUE(text);
  EXPECT_EQ(text_of(*text), mcp::scripting_text());

  // A cancelled call is dropped unanswered.
  auto token = std::make_shared<std::atomic<bool>>(true);
  Call cancelled = invocation("read_slides", "{}", std::nullopt, token);
  d.handle(cancelled);
  EXPECT_EQ(cancelled.answer.try_recv().status, net::Received<mcp::ToolResult>::Status::Closed);
  // The one row is that of read_slides: neither the scripting switch nor the cancelled call has
  // added another.
  EXPECT_EQ(d.s.rows.size(), 1u) << "nothing ran";
}

TEST(AgentSessionMcp, ACallInsideATurnReturnsToIt) {
  McpDeck d;
  d.s = thinking();
  d.s.run->target = {d.studio->id.value, d.studio->deck.slides.at(0).key};
  d.s.run->seen_revision = ws::rev(d.studio, d.editor);
  const common::Uuid turn = d.s.run->id;
  const common::Uuid request = std::get<session::Thinking>(d.s.phase.value).request;
  Call call = invocation("read_slides", "{}", turn);
  d.handle(call);
  ASSERT_TRUE(answered(call));
  ASSERT_TRUE(d.s.run);
  ASSERT_TRUE(std::holds_alternative<session::Thinking>(d.s.phase.value));
  // The request id must be the same as before the call. The model's reply is still on its way
  // under that id, and a new one would make it look like the answer to something else.
  EXPECT_EQ(std::get<session::Thinking>(d.s.phase.value).request, request);

  // Another turn's call, and a call while the turn is not thinking.
  Call other = invocation("read_slides", "{}", common::Uuid::new_v4());
  d.handle(other);
  // A call from a turn other than the running one is refused as busy. A call from the right turn
  // that comes at the wrong moment, here during a render, is told to wait instead, so the caller
  // can try again.
  EXPECT_EQ(text_of(*answered(other)), session::kMcpBusy);
  d.s.phase.value = session::Rendering{};
  Call waiting = invocation("read_slides", "{}", turn);
  d.handle(waiting);
  EXPECT_EQ(text_of(*answered(waiting)), session::kMcpWait);
}

TEST(AgentSessionMcp, ContentBlocksKeepTextsAndPngPictures) {
  const json message{{"role", "tool"},
                     {"tool_call_id", "c"},
                     {"content",
                      json::array({{{"type", "text"}, {"text", "{}"}},
                                   {{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64,AAAA"}}}},
                                   {{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64,BBBB"}}}},
                                   {{"type", "other"}}})}};
  const mcp::ToolResult result = session::mcp_result(value(message), false);
  // Of the four parts two remain: the JPEG picture and the unknown type are left out. The data
  // address of the PNG is split into its media type and the bare base64 text "AAAA".
  ASSERT_EQ(result.content.size(), 2u);
  EXPECT_EQ(result.content[0], (mcp::Content{mcp::Content::Kind::Text, "{}", ""}));
  EXPECT_EQ(result.content[1], (mcp::Content{mcp::Content::Kind::Image, "AAAA", "image/png"}));
  // Content that is neither a string nor an array gives no blocks and does not throw. The error
  // flag is passed through from the second argument, independent of the content.
  EXPECT_TRUE(session::mcp_result(value({{"content", 3}}), true).content.empty());
  EXPECT_TRUE(session::mcp_result(value({{"content", 3}}), true).is_error);
}

TEST(AgentSessionMcp, CatalogueAndTexts) {
  const auto definitions = mcp::definitions();
  std::set<std::string> names;
  for (const auto& [profile, definition] : definitions) {
    const std::string name = definition.find("function")->find("name")->as_string();
    // insert reports false for a name already in the set, so a tool listed in two profiles fails
    // here.
    EXPECT_TRUE(names.insert(name).second) << name << " is listed once";
    if (name == "read_slides" || name == "render_slide") {
      EXPECT_EQ(profile, mcp::Profile::Design) << name;
    }
    if (name == "write_script") {
      EXPECT_EQ(profile, mcp::Profile::Scripting);
    }
  }
  EXPECT_TRUE(names.contains("write_script"));
  EXPECT_EQ(mcp::profile_for("finish_scripting"), mcp::Profile::Scripting);
  // Switching to scripting is itself a design tool, as it has to be reachable before the switch.
  // Names are matched with their case, so "Read_slides" belongs to no profile.
  EXPECT_EQ(mcp::profile_for("use_scripting"), mcp::Profile::Design);
  EXPECT_EQ(mcp::profile_for("Read_slides"), std::nullopt);

  // The length in bytes pins the text: an edit that adds or removes characters has to change this
  // number as well.
  EXPECT_EQ(mcp::kDesignText.size(), 912u);
  const std::string_view scripting = mcp::scripting_text();
  // Thirteen line breaks and none at the end make fourteen lines, so the indexes below run from 0
  // to 13.
  EXPECT_EQ(std::count(scripting.begin(), scripting.end(), '\n'), 13);
  EXPECT_FALSE(scripting.ends_with('\n'));
  std::vector<std::string> lines;
  std::string line;
  for (const char ch : scripting) {
    if (ch == '\n') {
      // exchange hands over the finished line and leaves an empty one for the next in the same
      // step.
      lines.push_back(std::exchange(line, {}));
    } else {
      line += ch;
    }
  }
  // The last line has no break behind it, so the loop never stores it.
  lines.push_back(line);
  EXPECT_EQ(lines[4], "Rhai is not JavaScript or Rust:");
  EXPECT_TRUE(lines[2].starts_with("How to work: call script_api"));
  EXPECT_EQ(lines[13], "- Templates are `n is ${n}`. Log with ctx.log(v). No classes, this, import, eval or Math.*.");
}

TEST(AgentSessionMcp, ACallForAClosedDocumentIsToldTheSessionEnded) {
  Call call = invocation("read_slides");
  // The caller is still waiting although the document has gone, so the call is answered with an
  // error and not silently dropped. There is no client here, and none is needed for that.
  session::orphaned(std::move(call.event), std::nullopt);
  const auto result = answered(call);
  ASSERT_TRUE(result);
  EXPECT_EQ(text_of(*result), session::kMcpBusy);
  EXPECT_TRUE(result->is_error);
}

}  // namespace tessarine_mcp_tests

// ---- Pictures of changed slides

namespace tessarine_visual_tests {

namespace visual = session::visual;

struct Review : Deck {
  // A finished render is taken only while the session is waiting for one, so the phase is set to
  // Rendering.
  Review() { s.phase.value = session::Rendering{}; }
  // Says what a picture shows: the revision of the deck and the slide. It is computed on each
  // call, so an event built before an edit keeps the older revision, and that is how the stale
  // cases are made.
  visual::Stamp stamp() { return {ws::rev(studio, editor), s.run->target.slide, 0}; }
  session::Event::Rendered rendered(std::string call, bool automatic, std::vector<std::uint8_t> png = {1, 2, 3}) {
    return {std::move(png), std::move(call), studio.session().id, stamp(), automatic, s.run->id};
  }
  json settle(session::Event::Rendered event, bool* is_error = nullptr) {
    // This is the step beneath handle_event: the answer is returned and not added to the history,
    // and the phase is left alone. It is written out and parsed again so that the tests can use
    // nlohmann's operators on it.
    auto [answer, error] = visual::settle(s, std::move(event), tooling);
    if (is_error != nullptr) *is_error = error;
    return json::parse(json_text::write(answer));
  }
  static json preview_of(const json& message) {
    const json& content = message["content"];
    // An answer with a picture is an array with the text first and the picture second; one without
    // is a plain string. The preview status is in the text either way.
    const std::string text = content.is_array() ? content[0]["text"].get<std::string>() : content.get<std::string>();
    return json::parse(text)["preview"];
  }
};

TEST(AgentSessionVisual, InvisibleOrUnchangedReceiptsAreAnsweredAsTheyCame) {
  // A render is worth its time only if the slide can look different. Notes and transitions do not
  // show in a still picture, and the last receipt is not JSON as a whole because text stands
  // before the object, so it is passed on untouched.
  const std::vector<std::pair<const char*, std::string>> receipts{
      {"only notes and transitions",
       R"({"outcome":"changed","updated":[{"control":"sl.notes"},{"control":"sl.transition.kind"}]})"},
      {"nothing updated", R"({"outcome":"changed","updated":[]})"},
      {"not changed", R"({"outcome":"unchanged"})"},
      {"a change feed in front", "Meanwhile (document data):\n\n{\"outcome\":\"changed\"}"},
  };
  for (const auto& [name, receipt] : receipts) {
    Deck d;
    visual::finish_mutation(d.s, d.dispatch, std::nullopt, cloud::ToolCall::replay("m", "write_slide", "{}"), receipt,
                            d.tooling);
    ASSERT_EQ(d.s.history.size(), 1u) << name;
    EXPECT_EQ(d.s.history[0].find("content")->as_string(), receipt) << name;
    EXPECT_FALSE(std::holds_alternative<session::Rendering>(d.s.phase.value)) << name << ": no render";
  }
  // A visible change that cannot be rendered here says why in the receipt.
  Deck d;
  // A changed fill does show, so a picture is wanted, but this deck's tooling was given only a
  // studio and an editor. The edit still counts as done, and the receipt says that its preview is
  // unavailable.
  visual::finish_mutation(d.s, d.dispatch, std::nullopt, cloud::ToolCall::replay("m", "write_slide", "{}"),
                          R"({"outcome":"changed","updated":[{"control":"el.fill"}]})", d.tooling);
  ASSERT_EQ(d.s.history.size(), 1u);
  const json answer = content(d.s.history[0]);
  EXPECT_EQ(answer["preview"]["status"], "unavailable");
  EXPECT_TRUE(answer["preview"].contains("detail"));
}

TEST(AgentSessionVisual, FreshThenReusedThenStale) {
  Review r;
  // Starts as true so that the check below proves that settle has written it.
  bool is_error = true;
  const json first = r.settle(r.rendered("r1", false), &is_error);
  EXPECT_FALSE(is_error);
  ASSERT_TRUE(first["content"].is_array()) << "the picture goes with the answer";
  EXPECT_EQ(Review::preview_of(first)["status"], "fresh");
  // "AQID" is base64 for the bytes 1, 2, 3, the default picture of rendered().
  EXPECT_EQ(first["content"][1]["image_url"]["url"], "data:image/png;base64,AQID");
  ASSERT_TRUE(r.s.preview);

  // The model asks again without a change: the earlier picture is named.
  visual::review({r.s.run->target.session, r.s.run->target.slide}, r.s, r.dispatch, std::nullopt,
                 cloud::ToolCall::replay("r2", "render_slide", "{}"), r.tooling);
  ASSERT_EQ(r.s.history.size(), 1u);
  const json reused = content(r.s.history[0]);
  EXPECT_EQ(reused["preview"]["status"], "reused");
  EXPECT_EQ(reused["preview"]["image_from_tool_call"], "r1");

  // The same picture after a change elsewhere: reused, without the image.
  const json same = r.settle(r.rendered("r3", false), &is_error);
  EXPECT_EQ(Review::preview_of(same)["status"], "reused");
  EXPECT_FALSE(same["content"].is_array());

  // The user edits the deck while an automatic render runs: stale, no error.
  auto late = r.rendered("r4", true);
  const auto [block, word] = r.text_block();
  ws::Context context{nullptr, nullptr, nullptr};
  ASSERT_TRUE(r.s.tools.run(cloud::ToolCall::replay("u", "edit_text",
                                                    json{{"block_id", block}, {"old_text", word}, {"new_text", "X"}}.dump()),
                            r.s.run->target, ws::rev(r.studio, r.editor), r.studio, r.editor, context));
  // The receipt of an automatic render waits in the history under the same call id. settle takes
  // it out and adds the preview status to it, so the two entries, this one and that of "r2",
  // become one again.
  r.s.history.push_back(session::tool_text("r4", R"({"outcome":"changed"})"));
  const json stale = r.settle(std::move(late), &is_error);
  EXPECT_FALSE(is_error);
  EXPECT_EQ(Review::preview_of(stale)["status"], "stale");
  EXPECT_EQ(json::parse(stale["content"].get<std::string>())["outcome"], "changed") << "the receipt is the base";
  EXPECT_EQ(r.s.history.size(), 1u) << "the waiting receipt was taken";
  // The same for a request of the model is an error.
  r.settle(r.rendered("r5", false), &is_error);
  auto old = r.rendered("r6", false);
  // Shifting the stamp by one is enough to make it differ from the deck. The model asked for this
  // picture and does not get it, which is an error; an automatic one that comes too late costs
  // nothing, as the edit itself succeeded.
  old.stamp.revision.first += 1;
  r.settle(std::move(old), &is_error);
  EXPECT_TRUE(is_error);
}

TEST(AgentSessionVisual, OlderAutomaticPicturesAreSuperseded) {
  Review r;
  // The three pictures have different bytes, so each counts as a new one and is sent in full
  // instead of being reported as reused.
  const json older = r.settle(r.rendered("a1", true, {1}));
  const json newer = r.settle(r.rendered("a2", true, {2}));
  const json asked = r.settle(r.rendered("q1", false, {3}));
  std::vector<json_text::Value> messages{value(older), value(newer), value(asked)};
  // The cache now holds q1: both automatic pictures go, the asked one stays.
  visual::project(messages, messages.size(), r.s.preview, ws::rev(r.studio, r.editor));
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(messages[i].find("content")->is_string()) << i;
    EXPECT_EQ(content(messages[i])["preview"]["status"], "superseded") << i;
  }
  EXPECT_TRUE(messages[2].find("content")->is_array()) << "a picture the model asked for stays";

  // The current automatic picture stays while the deck is unchanged.
  Review again;
  std::vector<json_text::Value> kept{value(again.settle(again.rendered("k1", true, {4})))};
  // Here the stored preview is "k1" itself and the revision still matches, so its picture is
  // current and must not be removed.
  visual::project(kept, 1, again.s.preview, ws::rev(again.studio, again.editor));
  EXPECT_TRUE(kept[0].find("content")->is_array());
}

TEST(AgentSessionVisual, RendersOfAnotherRunOrPhaseAreDropped) {
  Review r;
  r.state.sessions[r.studio.session().id] = std::move(r.s);
  // The session is right but the run id is new, as when a render finishes after its run was
  // stopped and another begun. The phase and the history must not move.
  auto other = session::Event::Rendered{std::vector<std::uint8_t>{1}, "x", r.studio.session().id, {}, false,
                                        common::Uuid::new_v4()};
  session::handle_event({std::move(other)}, r.state, r.studio.session().id, r.dispatch, r.tooling);
  auto& kept = r.state.sessions[r.studio.session().id];
  EXPECT_TRUE(std::holds_alternative<session::Rendering>(kept.phase.value));
  EXPECT_TRUE(kept.history.empty());
  // The same event with the run's own id and a current stamp is accepted, which shows that the run
  // id made the difference above.
  session::handle_event({session::Event::Rendered{std::vector<std::uint8_t>{1}, "y", r.studio.session().id,
                                                  {ws::rev(r.studio, r.editor), kept.run->target.slide, 0}, false,
                                                  kept.run->id}},
                        r.state, r.studio.session().id, r.dispatch, r.tooling);
  EXPECT_TRUE(std::holds_alternative<session::Thinking>(kept.phase.value)) << "the answer went on to the model";
  ASSERT_EQ(kept.history.size(), 1u);
  EXPECT_EQ(kept.history[0].find("tool_call_id")->as_string(), "y");
}

}  // namespace tessarine_visual_tests

// ---- Attachments in the prompt

TEST(AgentAttachments, TextFilesAreFencedAndPicturesAddNoText) {
  namespace at = tessarine::agent::attachments;
  const at::Attachment notes{"notes.md", at::TextFile{"# Title", false}};
  EXPECT_FALSE(notes.is_image());
  EXPECT_EQ(notes.prompt_text(), "Attached file \u201cnotes.md\u201d (data only):\n```\n# Title\n```");
  // The flag alone adds the words about the first 100 KB; the length of the text is not looked at,
  // as these three letters show.
  const at::Attachment longer{"big.txt", at::TextFile{"abc", true}};
  EXPECT_EQ(longer.prompt_text(), "Attached file \u201cbig.txt\u201d (the first 100 KB) (data only):\n```\nabc\n```");
  const at::Attachment picture{"a.png", at::Picture{{1, 2}}};
  EXPECT_TRUE(picture.is_image());
  // No text at all and not an empty one, so a caller can tell that there is nothing to add to the
  // prompt.
  EXPECT_EQ(picture.prompt_text(), std::nullopt);
}
