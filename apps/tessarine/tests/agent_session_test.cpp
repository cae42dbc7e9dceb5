// The agent session's state, queries, events, dispatch and output recovery,
// without a window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/asio.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/sync.hpp"

namespace session = tessarine::agent::session;
namespace recovery = tessarine::agent::session::recovery;
namespace cloud = tsr_cloud_client::cloud;
using tsr_agent::Mode;
using tsr_cloud_client::Effort;

namespace {

// Tests the agent session's logic on plain values, with no window and no server. The recovery part
// judges model replies, sorts tool errors into kinds and counts repeated failures. The state part
// covers readiness, the choice of effort and output, the transcript and the run status. Events are
// handed straight to handle_event with a Network and a Dispatch that has no clients, and they
// change only the State passed in. The last tests cover delivery from other threads and the
// credentials resource that other systems read from the world.
cloud::ToolCall call(std::string name, std::string arguments, std::string id = "c1") {
  return cloud::ToolCall::replay(std::move(id), std::move(name), std::move(arguments));
}

// The user id is fixed, so two calls describe the same account, and tests compare ids across
// calls. Passing fewer efforts would narrow what the account may choose.
cloud::Account signed_in(std::vector<Effort> efforts = {Effort::Light, Effort::Medium, Effort::High, Effort::Max}) {
  cloud::Account account;
  account.account = cloud::AccountIdentity{*common::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"), "Ann"};
  account.email = "ann@example.com";
  account.efforts = std::move(efforts);
  return account;
}

const tsr_document_session::SessionId kDoc{7};

// Fills in the message only. For the tests below it matters that a session has a shared run, not
// what is in it.
session::shared_chat::Run shared_run_for(const common::Uuid& message) {
  session::shared_chat::Run run;
  run.message = message;
  return run;
}

}  // namespace

TEST(AgentRecovery, OutputProblems) {
  struct Case {
    std::string finish;
    std::vector<cloud::ToolCall> calls;
    std::optional<std::string_view> problem;
  };
  // An output limit wins over anything else, even when calls are present. Otherwise the finish
  // reason and the calls must agree: tool_calls needs at least one call, and calls need
  // tool_calls. A call must have a name and an id that are not blank, arguments that parse to a
  // JSON object, and an id used once in the reply. No problem is reported as nullopt.
  const std::vector<Case> cases{
      {"stop", {}, std::nullopt},
      {"", {}, std::nullopt},
      {"length", {}, recovery::kOutputLimit},
      {"max_tokens", {call("read_slides", "{}")}, recovery::kOutputLimit},
      {"max_output_tokens", {}, recovery::kOutputLimit},
      {"tool_calls", {}, recovery::kIncompleteCall},
      {"stop", {call("read_slides", "{}")}, recovery::kIncompleteCall},
      {"", {call("read_slides", "{}")}, recovery::kIncompleteCall},
      {"tool_calls", {call("read_slides", "{}")}, std::nullopt},
      {"tool_calls", {call("read_slides", "[]")}, recovery::kIncompleteCall},
      {"tool_calls", {call("read_slides", "{")}, recovery::kIncompleteCall},
      {"tool_calls", {call("  ", "{}")}, recovery::kIncompleteCall},
      {"tool_calls", {call("read_slides", "{}", " ")}, recovery::kIncompleteCall},
      {"tool_calls", {call("a", "{}", "x"), call("b", "{}", "x")}, recovery::kIncompleteCall},
      {"tool_calls", {call("a", "{}", "x"), call("b", "{\"k\":1}", "y")}, std::nullopt},
  };
  for (const Case& c : cases) {
    cloud::Reply reply;
    reply.finish_reason = c.finish;
    reply.tool_calls = c.calls;
    EXPECT_EQ(recovery::output_problem(reply), c.problem) << "finish '" << c.finish << "' calls " << c.calls.size();
  }
}

TEST(AgentRecovery, Classification) {
  // The number is the failure's kind, and 6 is the fallback for text that matches no rule.
  // Matching is strict: replan_required needs the sentence that follows it, and Unknown slide
  // falls to 6 with a trailing space or a small first letter. Rewording an error in a tool can
  // therefore change the advice the model gets.
  const std::vector<std::pair<std::string, int>> cases{
      {"replan_required. The slide moved", 0},
      {"replan_required", 6},
      {"Design revision or target changed. Inspect again.", 1},
      {"The deck changed while the agent was working. Read the new state before editing.", 1},
      {"Select layers from one slide", 2},
      {"The match is ambiguous. Include more surrounding text.", 2},
      {"Invalid element ID", 3},
      {"Supply 1 to 32 edits", 3},
      {"Missing text", 3},
      {"fill: Invalid value.", 3},
      {"size: This control requires a value", 3},
      {"Unknown slide", 4},
      {"Unknown element. Use read_slides to inspect element IDs.", 4},
      {"Unknown slide ", 6},
      {"unknown slide", 6},
      {"The disk is full", 6},
  };
  for (const auto& [message, kind] : cases) EXPECT_EQ(recovery::Failure::classify(message).kind, kind) << message;
  // This text goes to the model, so it is compared whole: the code, the message, the outcome and
  // the advice for this kind.
  EXPECT_EQ(recovery::Failure::classify("Invalid element ID").json(),
            R"({"code":"invalid_arguments","message":"Invalid element ID","outcome":"failed",)"
            R"("recovery":"Check the tool schema or inspect the control and send corrected arguments."})");
  // No message in the table above leads to kind 5. It is built directly when a call is blocked for
  // repeating itself.
  const auto repeated = recovery::Failure::repeated();
  EXPECT_EQ(repeated.kind, 5);
  EXPECT_EQ(repeated.code(), "repeated_failure");
  EXPECT_EQ(repeated.message, recovery::kRepeated);
}

TEST(AgentRecovery, FingerprintsIgnoreLayout) {
  // Key order and spaces differ while the value is the same, so a model cannot get past the repeat
  // count by laying out its JSON differently.
  EXPECT_EQ(recovery::fingerprint(call("edit", R"({"b": 2, "a": [1, 2]})")),
            recovery::fingerprint(call("edit", R"({"a":[1,2],"b":2})")));
  // The tool's name is part of the fingerprint, so equal arguments for another tool are another
  // call.
  EXPECT_NE(recovery::fingerprint(call("edit", R"({"a":1})")), recovery::fingerprint(call("move", R"({"a":1})")));
  // Arguments that do not parse are kept as raw text, so broken calls can still be compared.
  EXPECT_EQ(recovery::fingerprint(call("edit", "not json")).second, "not json");
}

TEST(AgentRecovery, BlocksTheThirdEqualCallUntilTheRevisionMoves) {
  recovery::State state;
  const auto c = call("edit", R"({"slide":1})");
  const tessarine::agent::workspace::Rev rev{3, 4};
  EXPECT_FALSE(state.blocked(c, rev));
  // A failure of the fallback kind does not count. The separate state at the end records four of
  // them and still does not block.
  state.record(c, rev, recovery::Failure::classify("The disk is full"));
  EXPECT_FALSE(state.blocked(c, rev));
  // The first failure that counts. One is not enough to block.
  state.record(c, rev, recovery::Failure::classify("Invalid element ID"));
  EXPECT_FALSE(state.blocked(c, rev));
  // The second one that counts. It has another message and another layout, yet it is the same call
  // on the same revision, so the next attempt is refused.
  state.record(call("edit", R"( { "slide" : 1 } )"), rev, recovery::Failure::classify("Unknown slide"));
  EXPECT_TRUE(state.blocked(c, rev));
  // Other arguments make another call with its own count.
  EXPECT_FALSE(state.blocked(call("edit", R"({"slide":2})"), rev));
  // Any move of the deck forgets the counts.
  EXPECT_FALSE(state.blocked(c, {3, 5}));
  // Asking with revision {3, 5} just before cleared the counts, so going back to the old revision
  // does not bring the block back. The question itself changes the state.
  EXPECT_FALSE(state.blocked(c, rev));

  recovery::State plain;
  for (int i = 0; i < 4; ++i) plain.record(c, rev, recovery::Failure::classify("The disk is full"));
  EXPECT_FALSE(plain.blocked(c, rev));
}

TEST(AgentSessionState, Readiness) {
  session::State state;
  tsr_agent::Preferences prefs;
  prefs.provider = tsr_agent::Provider::OpenRouter;
  // A key alone is not enough for this provider. It becomes ready only once a model is named too.
  state.openrouter_key = std::make_shared<const std::string>("k");
  EXPECT_EQ(state.readiness(prefs, Mode::Design), std::string(session::kOpenRouterNotReady));
  prefs.openrouter_model = "m/x";
  EXPECT_EQ(state.readiness(prefs, Mode::Design), std::nullopt);
  // Generations always go through the cloud: before the client the account line, empty or not.
  EXPECT_EQ(state.readiness(prefs, Mode::GenerateImage), std::string());
  // While the cloud client is missing, the account line serves as the reason. An empty string is
  // still a reason, and only nullopt means ready.
  state.account_status = "Connecting";
  EXPECT_EQ(state.readiness(prefs, Mode::GenerateImage), std::string("Connecting"));
  // With the client there but no account, the reason changes from the connection to the sign-in.
  state.cloud_ready = true;
  EXPECT_EQ(state.readiness(prefs, Mode::GenerateImage), std::string(session::kSignedOut));
  state.account = signed_in();
  // Ready although the chosen provider is still OpenRouter, because an image is generated through
  // the cloud account.
  EXPECT_EQ(state.readiness(prefs, Mode::GenerateImage), std::nullopt);

  // This provider needs a command to start, and the signed-in account does not stand in for it.
  prefs.provider = tsr_agent::Provider::Acp;
  EXPECT_EQ(state.readiness(prefs, Mode::Design), std::string(session::kAcpNotReady));
  prefs.acp_command = "my-agent --acp";
  EXPECT_EQ(state.readiness(prefs, Mode::Design), std::nullopt);
}

TEST(AgentSessionState, ChooseVideoAndEfforts) {
  session::State state;
  state.account = signed_in();
  tsr_agent::Preferences prefs;
  session::Selection selection;
  // Only an exact match counts as a ratio for video. 4:3 is not on offer and " 9:16" has a leading
  // space, so both fall back to 16:9, as does no selection.
  for (const auto& [output, ratio] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {"1:1", "1:1"}, {"9:16", "9:16"}, {"16:9", "16:9"}, {"4:3", "16:9"}, {" 9:16", "16:9"}, {std::nullopt, "16:9"}}) {
    selection.output = output;
    const auto choice = state.choose(prefs, selection, Mode::GenerateVideo);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->aspect_ratio, ratio);
    // The selected text is used up as the ratio, so no image output is reported.
    EXPECT_FALSE(choice->output);
  }
  selection.output.reset();
  for (Effort wanted : {Effort::Light, Effort::Medium, Effort::High, Effort::Max}) {
    selection.effort = wanted;
    const auto choice = state.choose(prefs, selection, Mode::GenerateAnimatedVector);
    ASSERT_TRUE(choice);
    // Animated vectors are capped: High and Max come back as Medium at most, although the account
    // offers both. The comparison relies on Effort being declared from light to max.
    EXPECT_LE(choice->effort, Effort::Medium);
  }
  // Signed out: nothing to offer for the cloud.
  state.account.reset();
  EXPECT_FALSE(state.choose(prefs, selection, Mode::GenerateVector));
}

TEST(AgentSessionState, ChooseImageOutputsAndModels) {
  session::State state;
  state.account = signed_in();
  tsr_agent::Preferences prefs;
  session::Selection selection;
  // An account alone is not enough for images, since the outputs on offer come from the
  // capabilities.
  EXPECT_FALSE(state.choose(prefs, selection, Mode::GenerateImage)) << "no capabilities";

  cloud::Capabilities caps;
  // The default is named by id and stands second in the list, so a choice that simply took the
  // first output would give wide and fail below.
  caps.efforts = {{Effort::Medium, "square", {{"wide", "Wide", "16:9", 1920, 1080}, {"square", "Square", "1:1", 1024, 1024}}}};
  const auto custom = *common::Uuid::parse("1b4e28ba-2fa1-4d2a-883f-0016d3cca427");
  // The custom model has its own efforts and names no default output, so its only output has to be
  // found without one.
  caps.custom_models = {{custom, "m", "p", {{Effort::High, "", {{"tall", "Tall", "9:16", 1080, 1920}}}}}};
  state.capabilities = caps;

  auto choice = state.choose(prefs, selection, Mode::GenerateImage);
  ASSERT_TRUE(choice);
  // No effort was selected, so it comes from the capabilities, which list only Medium.
  EXPECT_EQ(choice->effort, Effort::Medium);
  EXPECT_EQ(choice->output->id, "square");
  EXPECT_FALSE(choice->model);
  selection.output = "wide";
  EXPECT_EQ(state.choose(prefs, selection, Mode::GenerateImage)->output->id, "wide");

  // The selection still says wide, which this model does not offer. The choice falls back to the
  // model's own output and to its High effort.
  prefs.image_model = custom;
  choice = state.choose(prefs, selection, Mode::GenerateImage);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->model, custom);
  EXPECT_EQ(choice->effort, Effort::High);
  EXPECT_EQ(choice->output->id, "tall");

  // Editing a picture drops both the custom model and the output, even though the preferences
  // still name the model.
  selection.edit_picture = true;
  choice = state.choose(prefs, selection, Mode::GenerateImage);
  ASSERT_TRUE(choice);
  EXPECT_FALSE(choice->model);
  EXPECT_FALSE(choice->output);
}

TEST(AgentSessionState, SelectionSetModeResetsOnlyOnChange) {
  session::Selection selection;
  selection.effort = Effort::High;
  selection.output = "wide";
  // A new selection already starts in Design, so this sets the same mode again and must leave the
  // user's choices alone.
  selection.set_mode(Mode::Design);
  EXPECT_EQ(selection.effort, Effort::High);
  selection.attach_selection = true;
  // A real change clears the effort, the output and the attached selection, which were chosen for
  // the old mode and may not exist in the new one.
  selection.set_mode(Mode::GenerateImage);
  EXPECT_EQ(selection.mode, Mode::GenerateImage);
  EXPECT_FALSE(selection.effort);
  EXPECT_FALSE(selection.output);
  EXPECT_FALSE(selection.attach_selection);
}

TEST(AgentSessionState, TranscriptKeepsAtMost140Rows) {
  session::Session s;
  // Fills the transcript to its limit with texts 0 to 139 and ids 1 to 140, so nothing is cut yet.
  for (int i = 0; i < 140; ++i) s.tool_row("Tool", std::to_string(i), {}, false);
  ASSERT_EQ(s.rows.size(), 140u);
  EXPECT_EQ(s.tool_row("Tool", "new", {}, true), 141u);
  // The 141st row triggers the cut, and the oldest 20 go at once: 141 - 20 = 121, leaving text 20
  // in front. Cutting a block means it does not happen again on the next row.
  ASSERT_EQ(s.rows.size(), 121u);
  EXPECT_EQ(s.rows.front().text, "20");
  // Ids go on counting after a cut and do not follow the row's position, so an id that a caller
  // kept still names the same row.
  EXPECT_EQ(s.rows.back().id, 141u);
  EXPECT_TRUE(s.rows.back().edit);
}

TEST(AgentSessionState, RunStatuses) {
  session::State state;
  EXPECT_FALSE(session::run_status(state, kDoc));
  // A finished document counts as done even without a session, and an idle session added below
  // does not hide that.
  state.finished.insert(kDoc);
  EXPECT_EQ(session::run_status(state, kDoc), session::RunStatus::Done);
  auto& s = state.sessions[kDoc];
  EXPECT_EQ(session::run_status(state, kDoc), session::RunStatus::Done);
  // A run outranks the finished mark, and it counts as working before its phase has been set.
  s.run.emplace();
  EXPECT_EQ(session::run_status(state, kDoc), session::RunStatus::Working);
  s.phase.value = session::Thinking{};
  EXPECT_EQ(session::run_status(state, kDoc), session::RunStatus::Working);
  auto [reply, answer] = net::oneshot<bool>();
  // A pending approval outranks the thinking phase, because the run cannot go on without an
  // answer.
  s.run->approval = tsr_agent::acp::Approval{"Run tests", std::move(reply), true};
  EXPECT_EQ(session::run_status(state, kDoc), session::RunStatus::NeedsYou);
  EXPECT_EQ(s.approval(), (std::pair<std::string, bool>{"Run tests", true}));
  s.run->approval.reset();
  // A review also waits for the user, so it gives the same status without an approval.
  s.phase.value = session::Reviewing{};
  EXPECT_EQ(session::run_status(state, kDoc), session::RunStatus::NeedsYou);
  EXPECT_EQ(s.phase.text(), "waiting for a review");
  EXPECT_EQ(session::describe(session::RunStatus::NeedsYou), "needs you");
}

TEST(AgentSessionState, Credentials) {
  session::State state;
  auto out = session::credentials(state);
  EXPECT_FALSE(out.account);
  EXPECT_FALSE(out.review_author);

  state.account = signed_in();
  state.sessions[kDoc].shared_run = shared_run_for(common::Uuid::new_v4());
  state.sessions[kDoc].phase.value = session::Thinking{};
  // This session has a shared run too, but its phase is idle. Only a shared run that is at work
  // counts as active, so the set below holds kDoc alone.
  state.sessions[tsr_document_session::SessionId{8}].shared_run = shared_run_for(common::Uuid::new_v4());
  out = session::credentials(state);
  EXPECT_EQ(out.account, state.account->account->user_id);
  ASSERT_TRUE(out.review_author);
  EXPECT_EQ(out.review_author->second, "Ann");
  EXPECT_EQ(out.agent_active, (std::set<tsr_document_session::SessionId>{kDoc}));
  EXPECT_FALSE(out.cloud) << "no client was built";

  state.account.reset();
  // The sessions still hold their shared runs here. Without an account none of them is reported as
  // active.
  out = session::credentials(state);
  EXPECT_FALSE(out.account);
  EXPECT_TRUE(out.agent_active.empty());
}

TEST(AgentSessionEvents, TurnEventsMatchTheirRequest) {
  session::State state;
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  auto& s = state.sessions[kDoc];
  s.run.emplace();
  const auto request = common::Uuid::new_v4();
  // The request id in the phase is what incoming events are matched against.
  s.phase.value = session::Thinking{"", request};

  // Text is added only when both the document and the request match. Hel and lo join into Hello,
  // while a strange request id and document 9 add nothing.
  session::handle_event({session::Event::Text{"Hel", kDoc, request}}, state, kDoc, dispatch);
  session::handle_event({session::Event::Text{"lo", kDoc, request}}, state, kDoc, dispatch);
  session::handle_event({session::Event::Text{"x", kDoc, common::Uuid::new_v4()}}, state, kDoc, dispatch);
  session::handle_event({session::Event::Text{"y", {9}, request}}, state, kDoc, dispatch);
  EXPECT_EQ(std::get<session::Thinking>(s.phase.value).text, "Hello");

  // An older request's reply leaves the streaming turn alone.
  session::handle_event({session::Event::Reply{std::string("late"), kDoc, common::Uuid::new_v4()}}, state, kDoc, dispatch);
  EXPECT_EQ(s.phase.text(), "thinking");
  EXPECT_TRUE(s.rows.empty());

  // A plain string in a reply is an error. It ends the run, returns the phase to idle and leaves
  // the message as a row for the user.
  session::handle_event({session::Event::Reply{std::string("The model is unavailable."), kDoc, request}}, state, kDoc,
                        dispatch);
  EXPECT_TRUE(s.phase.idle());
  EXPECT_FALSE(s.run);
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(s.rows[0].label, "Error");
  EXPECT_EQ(s.rows[0].text, "The model is unavailable.");

  // After the reply, text changes nothing.
  session::handle_event({session::Event::Text{"more", kDoc, request}}, state, kDoc, dispatch);
  EXPECT_TRUE(s.phase.idle());
}

TEST(AgentSessionEvents, SecondApprovalOfARunIsDropped) {
  session::State state;
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  auto& s = state.sessions[kDoc];
  s.run.emplace();
  auto [first, first_answer] = net::oneshot<bool>();
  auto [second, second_answer] = net::oneshot<bool>();
  // An approval is addressed to its run by id rather than to a document. The first one to arrive
  // is kept.
  session::handle_event({session::Event::Approval{{"first", std::move(first), false}, s.run->id}}, state, kDoc, dispatch);
  session::handle_event({session::Event::Approval{{"second", std::move(second), false}, s.run->id}}, state, kDoc, dispatch);
  ASSERT_TRUE(s.run->approval);
  EXPECT_EQ(s.run->approval->title, "first");
  // Dropping the second approval destroys its sender, so whoever waits for that answer sees a
  // closed channel instead of hanging. The first channel is still open and only has no answer yet.
  EXPECT_EQ(second_answer.try_recv().status, net::Received<bool>::Status::Closed);
  EXPECT_EQ(first_answer.try_recv().status, net::Received<bool>::Status::Empty);
}

TEST(AgentSessionEvents, AccountEvents) {
  session::State state;
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  state.account_busy = true;
  // An account can arrive together with a problem, so the sign-in succeeds while its status line
  // shows the message.
  session::AccountSummary summary{signed_in(), std::string("Capabilities are unavailable.")};
  session::handle_event({session::Event::Account{std::optional<session::AccountSummary>(summary)}}, state, kDoc, dispatch);
  EXPECT_FALSE(state.account_busy);
  ASSERT_TRUE(state.account);
  EXPECT_EQ(state.account_status, "Capabilities are unavailable.");

  // The new random id differs from the signed-in user's, so the name must not be taken over.
  session::handle_event({session::Event::AccountName{cloud::AccountIdentity{common::Uuid::new_v4(), "Bob"}}}, state, kDoc,
                        dispatch);
  EXPECT_EQ(state.account_status, "Vandrel Cloud returned a different account.");
  // The id matches this time, so the new name replaces the old one in the account itself.
  session::handle_event({session::Event::AccountName{cloud::AccountIdentity{state.account->account->user_id, "Bea"}}},
                        state, kDoc, dispatch);
  EXPECT_EQ(state.account_status, "Account name saved.");
  EXPECT_EQ(state.account->name(), "Bea");

  state.sessions[kDoc].tool_row("You", "hi", {}, false);
  state.sessions[tsr_document_session::SessionId{8}];
  // Signing out keeps a session only for the document passed in, and that one starts empty. The
  // other session is removed, so nothing said under the old account stays visible.
  session::handle_event({session::Event::SignedOut{}}, state, kDoc, dispatch);
  EXPECT_FALSE(state.account);
  ASSERT_EQ(state.sessions.size(), 1u);
  EXPECT_TRUE(state.sessions.at(kDoc).rows.empty());
}

TEST(AgentSessionDispatch, EventsArriveInOrderFromAnyThread) {
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  for (int i = 0; i < 50; ++i) dispatch.emit({session::Event::Text{std::to_string(i), kDoc, {}}});
  auto got = network.drain();
  ASSERT_EQ(got.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(std::get<session::Event::Text>(got[i].value).text, std::to_string(i));

  // Both ways to run work deliver the returned event through the same queue: one takes a blocking
  // function, the other a coroutine.
  session::Dispatch::run_blocking(dispatch, [] { return session::Event{session::Event::SignedOut{}}; });
  session::Dispatch::run(dispatch, []() -> net::Awaitable<session::Event> {
    co_return session::Event{session::Event::DeletionRequested{}};
  });
  std::vector<session::Event> arrived;
  // The work finishes at an unknown time, so the queue is polled for up to 3000 * 10 ms, about 30
  // seconds. The loop ends as soon as both events are in.
  for (int i = 0; i < 3000 && arrived.size() < 2; ++i) {
    for (auto& e : network.drain()) arrived.push_back(std::move(e));
    if (arrived.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only the number is checked, since the two jobs may finish in either order.
  EXPECT_EQ(arrived.size(), 2u);
}

TEST(AgentSessionWorld, CredentialsFollowTheSignedInAccount) {
  ecs::World world;
  world.insert_resource(session::State{});
  session::fill_credentials(world);
  // Signed out means that the resource is absent, not present with empty fields, so a reader has
  // to allow for null.
  EXPECT_EQ(world.get_resource<tessarine::sync::Credentials>(), nullptr);

  world.resource_mut<session::State>()->get().account = signed_in();
  world.resource_mut<session::State>()->get().sessions[kDoc].shared_run = shared_run_for(common::Uuid::new_v4());
  // Rendering counts as active work just as thinking does in the state test above.
  world.resource_mut<session::State>()->get().sessions[kDoc].phase.value = session::Rendering{};
  session::fill_credentials(world);
  const auto* credentials = world.get_resource<tessarine::sync::Credentials>();
  ASSERT_NE(credentials, nullptr);
  // Compares with a second call of signed_in(), which works because its user id is fixed.
  EXPECT_EQ(credentials->account, signed_in().account->user_id);
  EXPECT_EQ(credentials->review_author->second, "Ann");
  EXPECT_TRUE(credentials->collaboration_agent_active(kDoc));

  // The resource from the signed-in state must be taken away again, or other systems would go on
  // using the old account.
  world.resource_mut<session::State>()->get().account.reset();
  session::fill_credentials(world);
  EXPECT_EQ(world.get_resource<tessarine::sync::Credentials>(), nullptr);
}
