// Prompt submission, session descriptions, stored conversations and
// attachments of the agent session.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <nlohmann/json.hpp>

#include "agent_world.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "json_value.hpp"
#include "tessarine/agent/attachments/attach.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/windows.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"
#include "tessarine/agent/session/script_turn.hpp"
#include "tsr_document_session/document.hpp"
#include "tessarine/engine.hpp"
#include "tsr_export_render/render.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "ui/editable.hpp"

namespace agent_conversations_test {

namespace session = tessarine::agent::session;
namespace harness = tessarine::agent::session::harness;
using nlohmann::json;
using tsr_cloud_client::Effort;
namespace conv = tessarine::agent::session::conversations;

// Goes through text: the project's own JSON value is written out and parsed again by nlohmann, so
// tests can index it and compare it with literals. `value` makes the opposite trip when a test
// feeds data in.
json plain(const json_text::Value& v) { return json::parse(json_text::write(v)); }
using json_value::value;

// Member order matters here: the studio's initializer reads `editor.blocks()`, so the editor has
// to be declared, and therefore constructed, first. The constructor body then rederives the studio
// from the finished editor.
struct DemoDeck {
  tsr_blocks::Editor editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  tessarine::state::Studio studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
  DemoDeck() { studio.rederive(editor); }
};

// A signed-in cloud account offering every effort, without a client: the
// turn itself is answered by an empty replay, so nothing leaves the test.
struct Submitting {
  DemoDeck deck;
  session::State state;
  session::Session s;
  // Has to stay above `dispatch`, whose initializer reads `network.events`; members are built in
  // declaration order.
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, harness::Trace(std::deque<harness::RecordedReply>{})};
  tsr_agent::Preferences preferences;

  // Sets up an account for which a submit is accepted as it stands. The refusal tests start from
  // this and take away or change one thing, so the error they see belongs to that one change.
  Submitting() {
    state.cloud_ready = true;
    state.account.emplace();
    state.account->account = tsr_cloud_client::cloud::AccountIdentity{common::Uuid::new_v4(), "Ada"};
    state.account->efforts = {Effort::Light, Effort::Medium, Effort::High, Effort::Max};
  }
  // Returns nothing when the prompt was accepted and the error text when it was refused, so
  // `ASSERT_FALSE(t.submit(...))` reads as "accepted". Repeated calls on one fixture go to the
  // same session, which lets tests follow a context over several turns.
  std::optional<std::string> submit(std::string_view prompt) {
    return session::submit(state, s, dispatch, std::nullopt, preferences, deck.studio, deck.editor, prompt);
  }
};

TEST(AgentSubmit, PromptLimitCountsBytesAndRefusesFirst) {
  {
    Submitting t;
    // Exactly at the limit: 24,000 bytes still pass, and 24,001 in the next block do not.
    const auto failed = t.submit(std::string(24'000, 'a'));
    // Dereferencing the optional in the message is fine because gtest evaluates the streamed part
    // only when the assertion fails, and then the optional holds an error.
    ASSERT_FALSE(failed) << *failed;
    ASSERT_EQ(t.s.rows.size(), 1u);
    EXPECT_EQ(t.s.rows[0].label, "You");
    EXPECT_TRUE(t.s.run);
  }
  {
    Submitting t;
    t.state.account.reset();  // the limit is checked before readiness
    // Two reasons to refuse apply at once, an overlong prompt and no account. Getting the length
    // message shows which check comes first.
    EXPECT_EQ(t.submit(std::string(24'001, 'a')), "Shorten the prompt to 24,000 bytes or less");
    EXPECT_TRUE(t.s.rows.empty());
    EXPECT_FALSE(t.s.run);
    // Three-byte characters: 8,000 of them are 24,000 bytes.
    std::string wide;
    // 8,001 characters of three bytes make 24,003 bytes. A limit counted in characters would let
    // this through, since 8,001 is far below 24,000.
    for (int i = 0; i < 8'001; ++i) wide += "\u20ac";
    EXPECT_EQ(t.submit(wide), "Shorten the prompt to 24,000 bytes or less");
  }
}

TEST(AgentSubmit, ReadinessAndBackEndFailures) {
  // `set` alters a fresh, ready fixture and `error` is the exact text expected back. `what` only
  // labels a failing case.
  struct Case {
    const char* what;
    std::function<void(Submitting&)> set;
    std::string error;
  };
  const std::vector<Case> cases{
      {"signed out", [](Submitting& t) { t.state.account.reset(); }, "Sign in to Vandrel Cloud in Settings → Account."},
      {"OpenRouter without key",
       [](Submitting& t) {
         // Choosing the provider and a model without a key gives the same message as the next
         // case, which has a key and no model: both are needed.
         t.preferences.provider = tsr_agent::Provider::OpenRouter;
         t.preferences.openrouter_model = "some/model";
       },
       "Set your OpenRouter model ID and API key in Settings → AI Models."},
      {"OpenRouter without model",
       [](Submitting& t) {
         t.preferences.provider = tsr_agent::Provider::OpenRouter;
         t.state.openrouter_key = std::make_shared<const std::string>("sk-or-1");
       },
       "Set your OpenRouter model ID and API key in Settings → AI Models."},
      {"no ACP agent", [](Submitting& t) { t.preferences.provider = tsr_agent::Provider::Acp; },
       "Add an ACP agent in Settings → AI Models → Agent."},
      {"no cloud effort", [](Submitting& t) { t.state.account->efforts.clear(); },
       "There is no available model effort for this workflow"},
      {"no video effort",
       [](Submitting& t) {
         t.s.selection.set_mode(tsr_agent::Mode::GenerateAnimatedVector);
         // The account still offers efforts, but neither High nor Max is accepted for this mode,
         // so the refusal depends on the chosen workflow and not just on an empty list.
         t.state.account->efforts = {Effort::High, Effort::Max};
       },
       "There is no available model effort for this workflow"},
  };
  for (const Case& c : cases) {
    Submitting t;
    c.set(t);
    EXPECT_EQ(t.submit("Make it blue"), c.error) << c.what;
    // A refused prompt must leave no trace in the session: no row in the transcript and no run, so
    // the user can correct the cause and send again.
    EXPECT_TRUE(t.s.rows.empty()) << c.what;
    EXPECT_FALSE(t.s.run) << c.what;
  }
}

TEST(AgentSubmit, AnotherProviderStartsANewContextAndKeepsTheRows) {
  Submitting t;
  // Switched on beforehand so that the submit has something to turn off.
  t.s.selection.attach_selection = true;
  ASSERT_FALSE(t.submit("First"));
  EXPECT_FALSE(t.s.selection.attach_selection) << "a design prompt turns the switch off";
  ASSERT_TRUE(t.s.identity);
  // For the cloud the second part of the identity is empty. For OpenRouter, further down, it is
  // the model ID, which is why a change of model alone counts as another identity.
  EXPECT_EQ(*t.s.identity, (session::Identity{tsr_agent::Provider::Cloud, ""}));
  const common::Uuid first = t.s.context_id;
  ASSERT_EQ(t.s.history.size(), 1u);

  // Same provider and identity: the context continues.
  t.s.run.reset();
  // Clearing the run and the phase puts the session back to idle by hand, without handling any
  // reply. The history therefore holds only the user's prompts, and its size equals the number of
  // prompts sent in this context.
  t.s.phase = {};
  ASSERT_FALSE(t.submit("Second"));
  EXPECT_EQ(t.s.context_id, first);
  EXPECT_EQ(t.s.history.size(), 2u);

  // Cloud, then OpenRouter: history and scripting go, rows stay.
  t.s.run.reset();
  t.s.phase = {};
  // Set only to see it cleared: a new context must not carry on with the scripting of the old one.
  t.s.scripting = true;
  t.preferences.provider = tsr_agent::Provider::OpenRouter;
  t.preferences.openrouter_model = "vendor/model";
  t.state.openrouter_key = std::make_shared<const std::string>("sk-or-1");
  // Taken before the submit so the check below can show that just one row was added and none were
  // lost, although the history starts over.
  const std::size_t rows = t.s.rows.size();
  ASSERT_FALSE(t.submit("Third"));
  EXPECT_NE(t.s.context_id, first);
  EXPECT_FALSE(t.s.scripting);
  ASSERT_EQ(t.s.history.size(), 1u) << "only the new prompt";
  EXPECT_EQ(t.s.rows.size(), rows + 1);
  EXPECT_EQ(t.s.rows.front().text, "First");
  EXPECT_EQ(*t.s.identity, (session::Identity{tsr_agent::Provider::OpenRouter, "vendor/model"}));
  ASSERT_TRUE(t.s.run);
  EXPECT_TRUE(t.s.run->backend.is<session::Backend::OpenRouter>());

  // Another OpenRouter model is another context too.
  t.s.run.reset();
  t.s.phase = {};
  // The provider stays OpenRouter from here on and only the model ID differs, which isolates the
  // second half of the identity comparison.
  const common::Uuid third = t.s.context_id;
  t.preferences.openrouter_model = "vendor/other";
  ASSERT_FALSE(t.submit("Fourth"));
  EXPECT_NE(t.s.context_id, third);
}

// The composer's scripting effort wins over the saved one; without it the
// saved one holds.
TEST(AgentSubmit, TheComposersScriptingEffort) {
  struct Case {
    // `composer` is the choice made in the session's selection and `saved` the one in the
    // preferences. The cases cover both set, only saved and only composer.
    std::optional<Effort> composer, saved;
    Effort want;
  };
  const Case cases[] = {
      {Effort::Light, Effort::Max, Effort::Light},
      {std::nullopt, Effort::Max, Effort::Max},
      {Effort::High, std::nullopt, Effort::High},
  };
  for (const Case& k : cases) {
    Submitting t;
    t.preferences.script_effort = k.saved;
    t.s.selection.script_effort = k.composer;
    ASSERT_FALSE(t.submit("Tidy up"));
    ASSERT_TRUE(t.s.run);
    EXPECT_EQ(t.s.run->scripting.effort, k.want) << int(k.want.value());
  }
}

TEST(AgentSubmit, AnotherAcpAgentIsAnotherContext) {
  Submitting t;
  t.preferences.provider = tsr_agent::Provider::Acp;
  t.preferences.acp_command = "agent-a --stdio";
  // The tuple holds the agent the chips belong to, then the model and the effort. Its first
  // element equals the identity built from the command, "custom:" plus "agent-a --stdio", so the
  // model and effort apply to this turn.
  t.s.selection.acp =
      std::make_tuple(std::string("custom:agent-a --stdio"), std::string("model-x"), std::string("high"));
  ASSERT_FALSE(t.submit("First"));
  ASSERT_TRUE(t.s.identity);
  EXPECT_EQ(*t.s.identity, (session::Identity{tsr_agent::Provider::Acp, "custom:agent-a --stdio"}));
  ASSERT_TRUE(t.s.run);
  // `std::get` throws if the run was started on another kind of back end, so this line also checks
  // that the ACP one was chosen.
  const auto& acp = std::get<session::Backend::Acp>(t.s.run->backend.value);
  EXPECT_EQ(acp.model, "model-x") << "the composer's chips";
  EXPECT_EQ(acp.effort, "high");
  const common::Uuid first = t.s.context_id;
  t.s.run.reset();
  t.s.phase = {};
  // The selection still names agent-a while the command now starts agent-b. That mismatch is what
  // should make the model and effort below come out empty.
  t.preferences.acp_command = "agent-b --stdio";
  ASSERT_FALSE(t.submit("Second"));
  EXPECT_NE(t.s.context_id, first);
  // The history begins again with the second prompt alone, while the visible transcript keeps both
  // rows.
  EXPECT_EQ(t.s.history.size(), 1u);
  EXPECT_EQ(t.s.rows.size(), 2u);
  // The chips were picked for the first agent: the second gets its own.
  ASSERT_TRUE(t.s.run);
  const auto& other = std::get<session::Backend::Acp>(t.s.run->backend.value);
  EXPECT_EQ(other.model, "");
  EXPECT_EQ(other.effort, "");
}

// ---- Panel actions

struct Acting : Submitting {
  ui::EditableText composer;
  // Built anew for each action from the fixture's own members. The studio, editor and composer are
  // passed by address, so what an action changes can be read back from the fixture afterwards.
  session::Front front() {
    session::Front f{state, s, dispatch, std::nullopt, preferences};
    f.studio = &deck.studio;
    f.editor = &deck.editor;
    f.composer = &composer;
    return f;
  }
  // Runs one panel action directly, without a world or a frame. `blocked` is off unless a test
  // asks for it, and is set on the temporary front only, so it does not carry over to the next
  // action.
  void act(tsr_agent::Action::Kind kind, bool blocked = false) {
    session::Front f = front();
    f.blocked = blocked;
    session::apply_action(tsr_agent::Action{std::move(kind)}, f);
  }
};

TEST(AgentActions, SubmitSendsTheTrimmedComposerOrShowsTheError) {
  Acting t;
  // Three spaces trim to an empty text, which is dropped silently: neither a prompt nor an error
  // row appears.
  t.composer.text = "   ";
  t.act(tsr_agent::Action::Submit{});
  EXPECT_TRUE(t.s.rows.empty()) << "an empty text does nothing";
  t.composer.text = std::string(24'001, 'a');
  t.act(tsr_agent::Action::Submit{});
  // The one row is the error and not the prompt. `session::submit` itself adds no row when it
  // refuses, as the AgentSubmit tests show, so the Error row belongs to handling the action.
  ASSERT_EQ(t.s.rows.size(), 1u);
  EXPECT_EQ(t.s.rows[0].label, "Error");
  EXPECT_EQ(t.s.rows[0].text, "Shorten the prompt to 24,000 bytes or less");
  EXPECT_EQ(t.composer.text.size(), 24'001u) << "a failed prompt stays in the composer";
  t.composer.text = "  Add a closing slide\n";
  // The text is valid this time, so `blocked` alone keeps it from being sent. The same text goes
  // through two lines below.
  t.act(tsr_agent::Action::Submit{}, true);
  EXPECT_EQ(t.s.rows.size(), 1u) << "blocked";
  t.act(tsr_agent::Action::Submit{});
  ASSERT_EQ(t.s.rows.size(), 2u);
  EXPECT_EQ(t.s.rows[1].label, "You");
  // Both the leading spaces and the trailing newline are gone from the stored row.
  EXPECT_EQ(t.s.rows[1].text, "Add a closing slide");
  EXPECT_TRUE(t.composer.text.empty());
}

TEST(AgentActions, DeletedMessagesLeavePlaceholdersInTheHistory) {
  struct Case {
    std::string label;
    std::optional<std::string> content;  // none: the history is untouched
  };
  const std::vector<Case> cases{
      {"Agent", "(This reply was deleted from the conversation.)"},
      {"You", "(The user deleted this message from the conversation. Ignore it.)"},
      {"Tool", std::nullopt},
  };
  for (const Case& c : cases) {
    Acting t;
    // A row that must survive, so the test can tell deletion by id from deletion of the first or
    // of all rows.
    t.s.tool_row("Agent", "before", "", false);
    const std::uint64_t id = t.s.tool_row(c.label, "the message", "", false);
    // The "row" field ties a history message to its transcript row. The content starts as a list
    // of parts, and the placeholder is expected to replace the whole list with a plain string.
    t.s.history.push_back(value({{"role", "user"}, {"content", json::array({{{"type", "text"}, {"text", "x"}}})}, {"row", id}}));
    // Belongs to the next row id, one that has no row in the transcript. It must come through
    // unchanged, so only the message tied to the deleted row may be rewritten.
    t.s.history.push_back(value({{"role", "assistant"}, {"content", "other"}, {"row", id + 1}}));
    t.act(tsr_agent::Action::DeleteMessage{id + 5});
    EXPECT_EQ(t.s.rows.size(), 2u) << "no such row";
    // An empty run is enough to make the session count as busy; the same delete works once it is
    // reset.
    t.s.run.emplace();
    t.act(tsr_agent::Action::DeleteMessage{id});
    EXPECT_EQ(t.s.rows.size(), 2u) << "not while a run works";
    t.s.run.reset();
    t.act(tsr_agent::Action::DeleteMessage{id});
    ASSERT_EQ(t.s.rows.size(), 1u) << c.label;
    EXPECT_EQ(t.s.rows[0].text, "before");
    // The Tool case loses its row like the others, but the message tied to it keeps its original
    // parts.
    if (c.content)
      EXPECT_EQ(plain(t.s.history[0])["content"], *c.content) << c.label;
    else
      EXPECT_EQ(plain(t.s.history[0])["content"][0]["text"], "x") << c.label;
    EXPECT_EQ(plain(t.s.history[1])["content"], "other");
  }
}

TEST(AgentActions, PermissionAnswersFollowTheRequest) {
  struct Case {
    tsr_agent::Action::Kind action;
    // Goes into the approval's last field and has to match the button: AcpAllow answers true only
    // when it is false, AcpAlwaysAllow only when it is true. A mismatched pair is answered with a
    // refusal, and AcpDeny refuses either way.
    bool always;
    bool answer;
  };
  const std::vector<Case> cases{
      {tsr_agent::Action::AcpAllow{}, false, true},       {tsr_agent::Action::AcpAllow{}, true, false},
      {tsr_agent::Action::AcpAlwaysAllow{}, true, true},  {tsr_agent::Action::AcpAlwaysAllow{}, false, false},
      {tsr_agent::Action::AcpDeny{}, false, false},       {tsr_agent::Action::AcpDeny{}, true, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Acting t;
    // The sending end moves into the approval and the receiving end stays here, so the test sees
    // exactly what the asking side would be told.
    auto [reply, answers] = net::oneshot<bool>();
    t.s.run.emplace();
    t.s.run->approval = tsr_agent::acp::Approval{"Run a command", std::move(reply), cases[i].always};
    // While blocked, the request has to stay pending. The same action is then repeated unblocked
    // to show that it still can be answered.
    t.act(cases[i].action, true);
    ASSERT_TRUE(t.s.run->approval) << "blocked";
    t.act(cases[i].action);
    EXPECT_FALSE(t.s.run->approval);
    // Does not wait, so the answer must already have been sent by the time `act` returns.
    auto got = answers.try_recv();
    ASSERT_EQ(got.status, net::Received<bool>::Status::Value) << i;
    EXPECT_EQ(*got.value, cases[i].answer) << i;
  }
}

TEST(AgentActions, ConversationsSwitchAndDeletingTheOnlyOneLeavesAFreshSession) {
  Acting t;
  // A reference into the studio's own data, so the checks below see what the actions do to the
  // list. It lives with the deck, which is why changing it marks the studio as dirty at the end.
  auto& list = t.deck.studio.media.conversations;
  t.act(tsr_agent::Action::Reset{});
  EXPECT_FALSE(t.s.private_id) << "an empty transcript is not reset";

  t.s.tool_row("You", "First talk", "", false);
  // Capturing is what gives the session its `private_id`; the next line dereferences it and
  // depends on this step.
  list.capture(t.s);
  const common::Uuid first = *t.s.private_id;
  // A leftover draft, to show that starting a new conversation empties the composer as well as the
  // transcript.
  t.composer.text = "draft";
  t.act(tsr_agent::Action::Reset{});
  ASSERT_TRUE(t.s.private_id);
  EXPECT_NE(*t.s.private_id, first);
  EXPECT_TRUE(t.s.rows.empty());
  EXPECT_TRUE(t.composer.text.empty());
  t.s.tool_row("You", "Second talk", "", false);
  list.capture(t.s);
  ASSERT_EQ(list.threads.size(), 2u);

  // The second talk was captured just above, so switching away from it loses nothing and it can
  // come back after the delete below.
  t.act(tsr_agent::Action::OpenConversation{first});
  EXPECT_EQ(t.s.private_id, first);
  ASSERT_EQ(t.s.rows.size(), 1u);
  EXPECT_EQ(t.s.rows[0].text, "First talk");
  EXPECT_EQ(list.selected, first);

  // Deleting selects the newest other one; deleting that leaves a fresh session.
  t.act(tsr_agent::Action::DeleteConversation{});
  ASSERT_EQ(list.threads.size(), 1u);
  ASSERT_EQ(t.s.rows.size(), 1u);
  EXPECT_EQ(t.s.rows[0].text, "Second talk");
  t.act(tsr_agent::Action::DeleteConversation{});
  EXPECT_TRUE(list.is_empty());
  EXPECT_FALSE(list.selected);
  EXPECT_TRUE(t.s.rows.empty());
  EXPECT_FALSE(t.s.private_id);
  EXPECT_TRUE(t.deck.studio.dirty(t.deck.editor.revision())) << "the list changed";
}

TEST(AgentActions, ComposerSwitchesAndAttachments) {
  Acting t;
  namespace att = tessarine::agent::attachments;
  t.s.selection.attachments = {{"a.txt", att::TextFile{"a", false}}, {"b.txt", att::TextFile{"b", false}}};
  // Index 2 is one past the end of the two attachments and must be ignored. Index 0 then removes
  // "a.txt", leaving "b.txt" in front.
  t.act(tsr_agent::Action::RemoveAttachment{2});
  EXPECT_EQ(t.s.selection.attachments.size(), 2u);
  t.act(tsr_agent::Action::RemoveAttachment{0});
  ASSERT_EQ(t.s.selection.attachments.size(), 1u);
  EXPECT_EQ(t.s.selection.attachments[0].name, "b.txt");
  t.act(tsr_agent::Action::AttachSelection{});
  EXPECT_TRUE(t.s.selection.attach_selection);
  // Chosen beforehand because switching to picture editing is expected to drop the effort picked
  // in the composer.
  t.s.selection.effort = Effort::High;
  t.act(tsr_agent::Action::EditSelectedImage{});
  EXPECT_TRUE(t.s.selection.edit_picture);
  EXPECT_FALSE(t.s.selection.effort);
  t.s.scripting = true;
  // Any phase other than idle would block the action according to the message below; Rendering is
  // the one tried here.
  t.s.phase.value = session::Rendering{};
  t.act(tsr_agent::Action::EndScripting{});
  EXPECT_TRUE(t.s.scripting) << "only when idle";
  t.s.phase = {};
  t.act(tsr_agent::Action::EndScripting{});
  EXPECT_FALSE(t.s.scripting);
}

// ---- Scripted turns

TEST(AgentScriptTurn, WaitsForTheSessionAndRunsOneAtATime) {
  namespace doc = tsr_document_session::document;
  ecs::World world;
  world.insert_resource(session::State{});
  world.insert_resource(session::Network{});
  const json_text::Value none = value(json::array());
  EXPECT_EQ(session::script_turn(world, "Hi", none, 0), "no document");
  DemoDeck deck;
  // Read before the studio is moved into the world on the next line; `deck` must not be used after
  // that.
  const auto id = deck.studio.session().id;
  const ecs::Entity e = world.spawn(doc::EditorDocument{std::move(deck.editor)}, std::move(deck.studio));
  ASSERT_TRUE(doc::activate_document(world, e));
  EXPECT_EQ(session::script_turn(world, "Hi", none, 0),
            "The Agent has no session for this document yet: give it a frame first");
  // Sets the current session by hand, which lifts the "give it a frame first" refusal without
  // running any frames. The session itself does not exist yet, as the `contains` check below
  // shows.
  world.resource_mut<session::State>()->get().current = id;
  // A search from position 0 that must match at 0 is a prefix test, leaving the rest of the
  // message open. If the turn were wrongly accepted, the fallback empty string would not match and
  // the check fails.
  EXPECT_EQ(session::script_turn(world, "Hi", value(json::object()), 0).value_or("").rfind("agent replies: ", 0), 0u);
  EXPECT_FALSE(world.get_resource<session::State>()->sessions.contains(id)) << "a bad list changes nothing";
  // An empty array is a valid list, unlike the object tried just before, and this time the session
  // is created along with its run.
  const auto started = session::script_turn(world, "Hi", none, 0);
  ASSERT_FALSE(started) << *started;
  const session::Session& s = world.get_resource<session::State>()->sessions.at(id);
  ASSERT_TRUE(s.run);
  EXPECT_TRUE(s.run->backend.is<session::Backend::Scripted>());
  EXPECT_EQ(s.rows.size(), 1u);
  EXPECT_FALSE(s.identity) << "a scripted turn leaves the identity alone";
  // The first run has not been collected, so the session still counts as busy. The refused prompt
  // adds no row either.
  EXPECT_EQ(session::script_turn(world, "Again", none, 0), "The Agent of this document is already working");
  EXPECT_EQ(s.rows.size(), 1u);
  // The empty list's final reply ends the run with "Done.".
  auto& network = world.resource_mut<session::Network>()->get();
  std::vector<session::Event> events;
  // The reply may arrive a little later, so the queue is polled up to 200 times with 10 ms pauses,
  // about two seconds, and the loop stops at the first batch. On a timeout `events` stays empty
  // and the size check below fails.
  for (int i = 0; i < 200 && events.empty(); ++i) {
    events = network.drain();
    if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(events.size(), 1u);
  // Throws if the event is of another kind, so it also checks that a reply came back.
  const auto& reply = std::get<session::Event::Reply>(events[0].value);
  ASSERT_TRUE(std::holds_alternative<tsr_cloud_client::cloud::Reply>(reply.result));
  EXPECT_EQ(std::get<tsr_cloud_client::cloud::Reply>(reply.result).text, "Done.");
}

// ---- Descriptions

TEST(AgentDescribe, CountsRowsByLabelInFirstSeenOrder) {
  session::State state;
  EXPECT_EQ(session::describe(state), "agent no session");
  const tsr_document_session::SessionId id{3};
  // Indexing creates the session, but no document is current yet, so the description must not
  // change.
  state.sessions[id];
  EXPECT_EQ(session::describe(state), "agent no session") << "no focused document";
  state.current = id;
  session::Session& s = state.sessions[id];
  // Six rows of three labels, mixed on purpose. "You" is seen first, then "Agent", then "Tool",
  // and the counts 2, 1 and 3 follow that order, not the alphabet or the size.
  for (const char* label : {"You", "Agent", "Tool", "Tool", "You", "Tool"}) s.tool_row(label, "x", "", false);
  EXPECT_EQ(session::describe(state), "agent session 6 rows (You 2 · Agent 1 · Tool 3) · idle · design");
  EXPECT_EQ(session::describe_background(state, id), "agent 6 rows · idle");
  // An id without a session gives no description at all instead of an empty one.
  EXPECT_FALSE(session::describe_background(state, tsr_document_session::SessionId{4}));

  s.scripting = true;
  // The phase text appears in both descriptions, but only the background one adds that the run
  // needs the user. Scripting takes the place of "design" in the first.
  s.phase.value = session::Showing{};
  EXPECT_EQ(session::describe(state),
            "agent session 6 rows (You 2 · Agent 1 · Tool 3) · showing a result · scripting");
  EXPECT_EQ(session::describe_background(state, id), "agent 6 rows · showing a result · run needs you");

  s.phase = {};
  s.scripting = false;
  namespace att = tessarine::agent::attachments;
  // Picture sizes round up to whole KB: 1,025 bytes read as 2 KB and 1,024 as 1 KB. Texts are
  // given in bytes, and the flag on "notes.md" produces "(cut)".
  s.selection.attachments = {
      {"a.png", att::Picture{std::vector<std::uint8_t>(1025)}},
      {"b.png", att::Picture{std::vector<std::uint8_t>(1024)}},
      {"notes.md", att::TextFile{"hello", true}},
      {"c.txt", att::TextFile{"hi", false}},
  };
  EXPECT_EQ(session::describe(state),
            "agent session 6 rows (You 2 · Agent 1 · Tool 3) · idle · design\n"
            "agent attachments 4: \"a.png\" picture 2 KB · \"b.png\" picture 1 KB · "
            "\"notes.md\" text 5 bytes (cut) · \"c.txt\" text 2 bytes");
  // With the session idle again, membership in `finished` alone adds "run done".
  state.finished.insert(id);
  EXPECT_EQ(session::describe_background(state, id), "agent 6 rows · idle · run done");
}


// ---- Stored conversations



tsr_agent::transcript::Row row(std::uint64_t id, std::string label, std::string text) {
  // Fills in id, label and text and leaves the other fields blank, since the tests using it do not
  // depend on them.
  return {id, std::move(label), std::move(text), "", false, 0};
}

TEST(AgentConversations, TitlesTakeTheFirstMessage) {
  struct Case {
    std::vector<tsr_agent::transcript::Row> rows;
    std::string title;
  };
  const std::string e65(65, 'e');
  // The limit is 65 characters, not bytes: 65 letters stay whole, 66 become 65 plus an ellipsis,
  // and 64 letters with two "é" are cut after the first "é". Agent rows are passed over, outer
  // spaces trimmed, and each line break or tab becomes one space, so two breaks give two.
  const std::vector<Case> cases{
      {{}, "New conversation"},
      {{row(1, "Agent", "Hello")}, "New conversation"},
      {{row(1, "Agent", "x"), row(2, "You", "  Make it blue  "), row(3, "You", "later")}, "Make it blue"},
      {{row(1, "You", e65)}, e65},
      {{row(1, "You", e65 + "f")}, e65 + "\u2026"},
      {{row(1, "You", std::string(64, 'a') + "\u00e9\u00e9")}, std::string(64, 'a') + "\u00e9\u2026"},
      {{row(1, "You", "one\n\ntwo\tthree")}, "one  two three"},
  };
  for (const Case& c : cases) {
    conv::Conversation conversation;
    conversation.rows = c.rows;
    EXPECT_EQ(conversation.title(), c.title);
  }
}

TEST(AgentConversations, DurableHistoryDropsPicturesAndKeepsTheBudget) {
  // A picture-only message keeps a text part.
  const json picture = {{"role", "user"},
                        {"content", json::array({{{"type", "image_url"}, {"image_url", {{"url", "data:x"}}}}})},
                        {"row", 1}};
  const json mixed = {{"role", "user"},
                      {"content", json::array({{{"type", "text"}, {"text", "look"}},
                                               {{"type", "image_url"}, {"image_url", {{"url", "data:x"}}}}})}};
  // The transcript is empty here, so the three results can only come from the history itself. The
  // last message has no content at all and must pass through unchanged.
  auto stored = conv::durable_history({value(picture), value(mixed), value({{"role", "tool"}})}, {});
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(plain(stored[0])["content"], json::array({{{"type", "text"}, {"text", "[Image attachment]"}}}));
  EXPECT_EQ(plain(stored[0])["row"], 1);
  // The picture part is dropped and no "[Image attachment]" text is added, because a text part is
  // already there.
  EXPECT_EQ(plain(stored[1])["content"], json::array({{{"type", "text"}, {"text", "look"}}}));
  EXPECT_EQ(plain(stored[2]), json({{"role", "tool"}}));

  // One message of exactly the budget stays whole; one byte more is rebuilt
  // from the transcript, never starting with the agent.
  const auto sized = [](std::size_t bytes) {
    // The length of the message with empty content. Filling in `bytes - frame` letters, each one
    // byte in JSON, makes the written message exactly `bytes` long; the 350,000 check below
    // confirms it.
    const std::size_t frame = json({{"role", "user"}, {"content", ""}}).dump().size();
    return value({{"role", "user"}, {"content", std::string(bytes - frame, 'x')}});
  };
  const std::vector<tsr_agent::transcript::Row> rows{row(1, "Agent", "hi"), row(2, "You", "Add a slide"),
                                                     row(3, "Tool", "write_slide"), row(4, "Agent", "Done.")};
  auto whole = conv::durable_history({sized(350'000)}, rows);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(json_text::write(whole[0]).size(), 350'000u);
  auto rebuilt = conv::durable_history({sized(350'001)}, rows);
  // Four rows become two messages: the opening "hi" from the agent is dropped, and so is the Tool
  // row. The "row" values 2 and 4 keep the link to the transcript.
  ASSERT_EQ(rebuilt.size(), 2u);
  EXPECT_EQ(plain(rebuilt[0]), json({{"role", "user"}, {"content", "Add a slide"}, {"row", 2}}));
  EXPECT_EQ(plain(rebuilt[1]), json({{"role", "assistant"}, {"content", "Done."}, {"row", 4}}));
  // With only an agent row, skipping the leading agent messages leaves nothing to rebuild from.
  EXPECT_TRUE(conv::durable_history({sized(350'001)}, {row(1, "Agent", "only")}).empty());
}

TEST(AgentConversations, CaptureStoresOnChangeAndRestoreBringsItBack) {
  conv::Conversations list;
  session::Session s;
  list.capture(s);
  EXPECT_TRUE(list.is_empty()) << "an empty session is not stored";
  EXPECT_EQ(list.revision, 0u);
  EXPECT_FALSE(s.private_id);

  // A turn under way: the rows are stored, the history waits.
  s.tool_row("You", "Add a closing slide", "", false);
  s.history.push_back(value({{"role", "user"}, {"content", "Add a closing slide"}, {"row", 1}}));
  s.identity = session::Identity{tsr_agent::Provider::OpenRouter, "vendor/model"};
  // Marks the turn as under way, which makes the capture below store the rows but hold back the
  // history.
  s.run.emplace();
  list.capture(s);
  ASSERT_TRUE(s.private_id);
  ASSERT_EQ(list.threads.size(), 1u);
  EXPECT_EQ(list.selected, s.private_id);
  EXPECT_TRUE(list.threads[0].history.empty());
  // The revision counts changes. Capturing again without a change must leave it alone, so
  // capturing repeatedly does not make the list look modified.
  const std::uint64_t after_first = list.revision;
  list.capture(s);
  EXPECT_EQ(list.revision, after_first) << "nothing changed";

  // At rest: the history follows.
  s.run.reset();
  s.tool_row("Agent", "Done.", "", false);
  list.capture(s);
  EXPECT_GT(list.revision, after_first);
  ASSERT_EQ(list.threads[0].history.size(), 1u);
  const std::uint64_t settled = list.revision;
  list.capture(s);
  EXPECT_EQ(list.revision, settled);

  // Stored, read back, restored.
  const json stored = plain(list.to_json());
  EXPECT_EQ(stored["selected"], s.private_id->to_string());
  // The provider is stored as a pair, its name and the second part of the identity.
  EXPECT_EQ(stored["threads"][0]["provider"], json::array({"open_router", "vendor/model"}));
  EXPECT_EQ(stored["threads"][0]["conversation"], s.context_id.to_string());
  auto read = conv::Conversations::read(value(stored));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->threads, list.threads);
  // Reading counts as a starting point and not as a change, so the revision begins at zero
  // whatever it was when stored.
  EXPECT_EQ(read->revision, 0u);
  const session::Session back = read->restore();
  EXPECT_EQ(back.rows, s.rows);
  // The row counter comes back along with the two rows, not just the rows themselves.
  EXPECT_EQ(back.row_count, 2u);
  EXPECT_EQ(back.context_id, s.context_id);
  EXPECT_EQ(back.private_id, s.private_id);
  EXPECT_EQ(back.identity, s.identity);
  EXPECT_EQ(back.history.size(), 1u);

  // Removing an unknown id changes nothing; removing the one leaves a default.
  list.remove(common::Uuid::new_v4());
  EXPECT_EQ(list.revision, settled);
  list.remove(*s.private_id);
  EXPECT_TRUE(list.is_empty());
  // Restoring from an empty list is allowed and gives a session with neither an id nor rows.
  EXPECT_FALSE(list.restore().private_id);
  EXPECT_TRUE(list.restore().rows.empty());
}

TEST(AgentConversations, MalformedStoredValuesFailToRead) {
  const std::string id = common::Uuid::new_v4().to_string();
  const json good_row = {{"id", 1}, {"label", "You"}, {"text", "hi"}, {"detail", ""}, {"edit", false}};
  // Each entry breaks one thing, in order: the root is not an object, threads is not a list, the
  // selected id is malformed, a thread lacks its id, its conversation or its rows, a row lacks its
  // fields, and the provider name is unknown.
  const std::vector<json> bad{
      json::array(),
      {{"threads", 3}},
      {{"selected", "not-a-uuid"}},
      {{"threads", json::array({{{"conversation", id}, {"rows", json::array()}}})}},
      {{"threads", json::array({{{"id", id}, {"rows", json::array()}}})}},
      {{"threads", json::array({{{"id", id}, {"conversation", id}}})}},
      {{"threads", json::array({{{"id", id}, {"conversation", id}, {"rows", json::array({{{"id", 1}}})}}})}},
      {{"threads", json::array({{{"id", id}, {"conversation", id}, {"rows", json::array()}, {"provider", {"x", "y"}}}})}},
  };
  for (const json& j : bad) EXPECT_FALSE(conv::Conversations::read(value(j))) << j.dump();
  // An empty object is valid: both the threads and the selection may be absent.
  auto empty = conv::Conversations::read(value(json::object()));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->is_empty());
  EXPECT_FALSE(empty->selected);
  // Shows what is tolerated: an unknown key beside the threads is ignored, and a thread without a
  // provider reads with none set.
  auto good = conv::Conversations::read(
      value({{"threads", json::array({{{"id", id}, {"conversation", id}, {"rows", json::array({good_row})}}})},
             {"extra", 1}}));
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_FALSE(good->threads[0].provider);
}

// ---- Attachments

namespace att = tessarine::agent::attachments;

// Copies by length, so zero bytes inside the text survive; the tests below rely on that.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

tessarine::platform::Picked delivered(std::string name, std::vector<std::uint8_t> bytes) {
  tessarine::platform::Picked out;
  out.name = std::move(name);
  out.bytes = std::move(bytes);
  return out;
}

TEST(AgentAttachFiles, TextFilesAreCheckedAndCut) {
  const std::string refused =
      "\u201ca.bin\u201d can\u2019t be attached: only pictures and text files can be sent to the agent";
  struct Case {
    std::string text;
    std::string error;  // empty: attached
    std::size_t kept = 0;
    bool longer = false;
  };
  std::string zero_8191(9000, 'a');
  // Index 8191 is the last of the first 8,192 bytes and a zero there refuses the file. One
  // position further, at 8192, it goes unnoticed and all 9,000 bytes are kept.
  zero_8191[8191] = '\0';
  std::string zero_8192(9000, 'a');
  zero_8192[8192] = '\0';
  // Texts are cut at 100,000 bytes. In the third case "é" takes bytes 100,000 and 100,001, so
  // cutting at the limit would split it and 99,999 bytes are kept. The last case is refused
  // because 0xff is not valid UTF-8.
  const std::vector<Case> cases{
      {std::string(100'000, 'a'), "", 100'000, false},
      {std::string(100'001, 'a'), "", 100'000, true},
      {std::string(99'999, 'a') + "\u00e9", "", 99'999, true},  // never half a character
      {zero_8191, refused},
      {zero_8192, "", 9000, false},
      {"ab\xff", refused},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto made = att::prepare("a.bin", bytes_of(cases[i].text));
    if (!cases[i].error.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(made)) << i;
      EXPECT_EQ(std::get<std::string>(made), cases[i].error) << i;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<att::Attachment>(made)) << i << ": " << std::get<std::string>(made);
    const auto& file = std::get<att::TextFile>(std::get<att::Attachment>(made).content);
    EXPECT_EQ(file.text.size(), cases[i].kept) << i;
    EXPECT_EQ(file.longer, cases[i].longer) << i;
  }
  auto cut = std::get<att::Attachment>(att::prepare("notes.txt", bytes_of(std::string(100'001, 'a'))));
  // The prompt tells the agent that the file was shortened and marks its text as data, ahead of
  // the fenced content.
  EXPECT_TRUE(cut.prompt_text()->starts_with("Attached file \u201cnotes.txt\u201d (the first 100 KB) (data only):\n```\n"));
}

TEST(AgentAttachFiles, PicturesFitTheLongerSideAndUpperCaseExtensionsCount) {
  EXPECT_TRUE(att::is_picture_name("A.PNG"));
  EXPECT_TRUE(att::is_picture_name("b.Tiff"));
  EXPECT_FALSE(att::is_picture_name("notes.md"));
  // The name must have an extension; being equal to one is not enough.
  EXPECT_FALSE(att::is_picture_name("png"));
  tsr_export_render::render::Picture wide;
  wide.width = 3000;
  wide.height = 1000;
  // Four bytes for each pixel, all with the same value; only the size of the picture matters here.
  wide.bytes.assign(std::size_t{3000} * 1000 * 4, 90);
  auto png = tsr_export_render::render::png(wide);
  ASSERT_TRUE(png);
  auto made = att::prepare("WIDE.PNG", *png);
  ASSERT_TRUE(std::holds_alternative<att::Attachment>(made)) << std::get<std::string>(made);
  const auto& picture = std::get<att::Picture>(std::get<att::Attachment>(made).content);
  auto decoded = tessarine::engine::decode_image("x.png", picture.png);
  ASSERT_TRUE(decoded);
  // The longer side goes from 3,000 to 1,536, a factor of 0.512, and the same factor turns 1,000
  // into 512, so the proportions hold.
  EXPECT_EQ(decoded->width, 1536u);
  EXPECT_EQ(decoded->height, 512u);
  // The extension decides how a file is treated. These bytes would pass as text, yet under a
  // picture name they give the picture error.
  auto broken = att::prepare("x.jpg", bytes_of("not a picture"));
  ASSERT_TRUE(std::holds_alternative<std::string>(broken));
  EXPECT_EQ(std::get<std::string>(broken), "\u201cx.jpg\u201d could not be opened as a picture");
}

TEST(AgentAttachFiles, NinePicksAttachEight) {
  std::vector<tessarine::platform::Picked> picks;
  for (int i = 0; i < 9; ++i)
    picks.push_back(delivered("f" + std::to_string(i) + ".txt", bytes_of("text " + std::to_string(i))));
  std::vector<att::Attachment> pending;
  // The files f0 to f7 are kept and f8 is turned away. Reaching the limit reports an error but
  // does not undo what was already attached.
  EXPECT_EQ(att::take(pending, picks), "A request takes at most 8 files");
  ASSERT_EQ(pending.size(), 8u);
  EXPECT_EQ(pending.back().name, "f7.txt");
  // An error does not stop the later picks.
  std::vector<att::Attachment> some;
  // The first pick is a single zero byte and is refused as binary. Its error is returned although
  // the second pick is attached.
  EXPECT_EQ(att::take(some, {delivered("a.bin", {0}), picks[0]}),
            "\u201ca.bin\u201d can\u2019t be attached: only pictures and text files can be sent to the agent");
  EXPECT_EQ(some.size(), 1u);
}

TEST(AgentAttachFiles, AScriptedCopyCountsCharacters) {
  // "héllo" is six bytes in UTF-8 but five characters, and the message gives the latter.
  EXPECT_EQ(att::copied_scripted(3, "h\u00e9llo"),
            "Copied message 3 (5 characters; a scripted run leaves the clipboard alone)");
}

// The attach and copy systems in a world with one document window: a
// scripted run answers from the file requests and leaves the clipboard.
TEST(AgentAttachFiles, ScriptedRunsAnswerFromTheFileRequests) {
  namespace doc = tsr_document_session::document;
  ecs::App app;
  agent_world::add_plugins(app);
  app.world().insert_resource(tessarine::document::Files::make(true, std::nullopt));
  DemoDeck deck;
  const ecs::Entity d = app.world().spawn(doc::EditorDocument{std::move(deck.editor)}, std::move(deck.studio));
  ASSERT_TRUE(doc::activate_document(app.world(), d));
  app.world().spawn(window::Window{}, window::PrimaryWindow{});
  // Gives the systems a few frames before the first action. `session_of` below dereferences
  // `current` and uses `at`, so it must only be called once the document has its session.
  for (int i = 0; i < 3; ++i) app.update();
  // Looks the component up again on each call, so it shows the status after the latest update.
  const auto status = [&] { return app.world().get<tessarine::state::Studio>(d)->session().status; };
  const auto session_of = [&]() -> session::Session& {
    auto& state = app.world().resource_mut<session::State>()->get();
    return state.sessions.at(*state.current);
  };
  // Writes the action as a message and runs one frame, so whatever a check expects has to happen
  // within that single update.
  const auto act = [&](tsr_agent::Action::Kind kind) {
    app.world().write_message(tsr_agent::Action{std::move(kind)});
    app.update();
  };

  act(tsr_agent::Action::AttachFile{});
  EXPECT_EQ(status(),
            "No file was chosen: a scripted run opens no dialog (give a dialog_answer for \"attachment\" first)");
  const auto file = std::filesystem::path(::testing::TempDir()) / "agent-attach-notes.md";
  {
    // The inner block closes the stream, which flushes the text to disk before the file is
    // attached.
    std::ofstream out(file, std::ios::binary);
    out << "# Notes\n";
  }
  // Supplies the answer that the first attempt lacked; the same action now attaches the file
  // without a dialog.
  app.world().resource_mut<tessarine::document::Files>()->get().answer(tessarine::platform::Ask::Attachment, file);
  act(tsr_agent::Action::AttachFile{});
  ASSERT_EQ(session_of().selection.attachments.size(), 1u);
  EXPECT_EQ(session_of().selection.attachments[0].name, "agent-attach-notes.md");
  std::filesystem::remove(file);

  // The returned id is used both to ask for the copy and in the expected status, so the test does
  // not depend on how rows are numbered.
  const std::uint64_t row = session_of().tool_row("Agent", "h\u00e9llo", "", false);
  act(tsr_agent::Action::CopyMessage{row});
  EXPECT_EQ(status(), "Copied message " + std::to_string(row) +
                          " (5 characters; a scripted run leaves the clipboard alone)");
}

TEST(AgentAttachFiles, DropsOverThePanelAttachAndDecksStayOut) {
  using Drag = window::FileDragAndDrop;
  const auto message = [](Drag::Kind kind, std::string path) {
    Drag m;
    m.kind = kind;
    m.path = std::move(path);
    return m;
  };
  bool hovering = false;
  // `hovering` is passed in and updated by the call. A hovering file sets it but attaches nothing
  // yet.
  EXPECT_TRUE(att::drops(std::vector<Drag>{message(Drag::Kind::HoveredFile, "/a/notes.md")}, true, hovering).empty());
  EXPECT_TRUE(hovering);
  const std::vector<Drag> dropped{message(Drag::Kind::DroppedFile, "/a/notes.md"),
                                  message(Drag::Kind::DroppedFile, "/a/Deck.TESSARINE"),
                                  message(Drag::Kind::DroppedFile, "/a/README")};
  // Three files are dropped and two attached: the deck is left out although its extension is in
  // capitals. The drop also ends the hover.
  const auto over = att::drops(dropped, true, hovering);
  EXPECT_FALSE(hovering);
  ASSERT_EQ(over.size(), 2u);
  EXPECT_EQ(over[0].name, "notes.md");
  EXPECT_EQ(over[1].name, "README") << "a file without an extension stays";
  // Set again because the drop above cleared it; a drop elsewhere has to clear it too, even though
  // it attaches nothing.
  hovering = true;
  EXPECT_TRUE(att::drops(dropped, false, hovering).empty()) << "elsewhere: no attachment";
  EXPECT_FALSE(hovering);
  // Set once more for the last way a hover can end, when the drag is cancelled without a drop.
  hovering = true;
  (void)att::drops(std::vector<Drag>{message(Drag::Kind::HoveredFileCanceled, "")}, true, hovering);
  EXPECT_FALSE(hovering);
}

}  // namespace agent_conversations_test
