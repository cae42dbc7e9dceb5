/*
 * Applies one event at a time to the agent's state: account events change the shared account
 * fields, while the others move a session's phase and run forward. handle_event picks the branch
 * by the event's type, and results of background work are first matched against the request or run
 * that is current, so that late ones cannot disturb a newer turn. Branches that end a wait reset
 * the phase before they pass on a reply or a tool answer. Tool calls from outside agents go
 * through mcp_call, which parks the caller's reply channel in the run before the tool is carried
 * out.
 */
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_agent/tool_frames.hpp"

namespace tessarine::agent::session {

namespace {

// Gathers the call operators of several lambdas into one object so that std::visit can choose by
// the event's type. An event type that no lambda accepts is a compile error.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

void error_row(Session& s, std::string text) { s.tool_row(tsr_agent::transcript::kError, std::move(text), {}, false); }

// Clears the old status first, so a message from an earlier attempt cannot outlive a good result.
// An error leaves the known account in place, while an empty summary means signed out and drops
// account and capabilities.
void account_event(Event::Account& e, State& state) {
  state.account_status.clear();
  if (auto* error = std::get_if<std::string>(&e.result)) {
    state.account_status = std::move(*error);
    return;
  }
  auto& summary = std::get<std::optional<AccountSummary>>(e.result);
  if (!summary) {
    state.account.reset();
    state.capabilities.reset();
    return;
  }
  // Signed in, by code or by browser: a waiting browser attempt is over.
  state.pending.reset();
  state.callback_code.reset();
  state.account = std::move(summary->account);
  // The capabilities can fail on their own. The account is then still taken over, and only the
  // status tells of the error.
  if (auto* error = std::get_if<std::string>(&summary->capabilities))
    state.account_status = std::move(*error);
  else
    state.capabilities = std::move(std::get<0>(summary->capabilities));
}

void account_name(Event::AccountName& e, State& state) {
  if (auto* error = std::get_if<std::string>(&e.result)) {
    state.account_status = std::move(*error);
    return;
  }
  auto& identity = std::get<tsr_cloud_client::cloud::AccountIdentity>(e.result);
  // The new identity is stored only if it belongs to the user who is signed in now; the account
  // may have changed or gone while the request was under way.
  if (state.account && state.account->account && state.account->account->user_id == identity.user_id) {
    state.account->account = std::move(identity);
    state.account_status = "Account name saved.";
  } else {
    state.account_status = "Vandrel Cloud returned a different account.";
  }
}

// Uses up the reply channel, so the caller must return straight after and not answer again.
void refuse(mcp::Invocation& invocation, std::string_view text) {
  // A caller that stopped waiting is not told.
  (void)std::move(invocation.reply).send(mcp::tool_error(std::string(text)));
}

// An outside agent's tool call: on a fresh MCP run of the idle document in
// front, or inside the agent turn whose listener took it.
void mcp_call(mcp::Invocation invocation, State& state, Session& s, Dispatch& dispatch, Tooling& tooling) {
  if (invocation.cancelled()) return;
  if (tooling.blocked) return refuse(invocation, kMcpSheetOpen);
  // The tool's name is checked before any state changes, so an unknown tool neither starts a run
  // nor interrupts a turn.
  const std::optional<mcp::Profile> profile = mcp::profile_for(invocation.call.function.name);
  if (!profile) return refuse(invocation, kMcpUnknownTool);
  if (tooling.studio == nullptr || tooling.editor == nullptr) return refuse(invocation, kMcpBusy);
  std::optional<Thinking> resume;
  // A call without a turn comes from outside and needs the preference switched on, no run and an
  // idle phase. Missing preferences count as switched off.
  if (!invocation.turn) {
    const bool enabled = tooling.preferences != nullptr && tooling.preferences->mcp_enabled;
    if (!enabled || s.run || !s.phase.idle()) return refuse(invocation, kMcpBusy);
    Run run;
    run.backend.value = Backend::Mcp{};
    run.target = tsr_agent::tools::Target::capture(tooling.studio->session());
    run.design = tsr_agent::history::ProfileSettings::design(Effort::Medium);
    run.scripting = run.design;
    run.seen_revision = workspace::rev(*tooling.studio, *tooling.editor);
    run.seen_version = sync::version(*tooling.studio);
    s.run = std::move(run);
  } else {
    // A call from inside a turn must name the current run, and a run holds only one such call at a
    // time, since there is a single slot for the reply channel.
    if (!s.run || s.run->id != *invocation.turn || s.run->pending_mcp) return refuse(invocation, kMcpBusy);
    auto* thinking = std::get_if<Thinking>(&s.phase.value);
    if (thinking == nullptr) return refuse(invocation, kMcpWait);
    // The interrupted thinking is moved out of the phase and kept with the pending call, which
    // leaves the phase free for the tool. A call from outside has nothing to resume, so the field
    // stays empty there.
    resume = std::move(*thinking);
    s.phase = Phase{};
  }
  // Stored before any tool runs, because a tool may be answered at once, as the two scripting
  // calls below are.
  s.run->pending_mcp = PendingMcp{std::move(invocation.reply), invocation.token, std::move(resume)};
  // A copy, so that the reference handed on does not point into the state, which execute_tool may
  // change.
  const std::optional<tsr_cloud_client::cloud::Cloud> cloud = state.cloud;
  tsr_cloud_client::cloud::ToolCall call = std::move(invocation.call);
  // Switching the scripting profile on or off needs no tool run; the answer is just the
  // instructions for the profile that now applies.
  if (call.function.name == "use_scripting") return finish_tool(s, dispatch, cloud, call, mcp::scripting_text());
  if (call.function.name == "finish_scripting") return finish_tool(s, dispatch, cloud, call, mcp::kDesignText);
  const tsr_agent::Preferences defaults;
  execute_tool(std::move(call), *profile == mcp::Profile::Scripting, state, s, dispatch, cloud,
               tooling.preferences != nullptr ? *tooling.preferences : defaults, tooling);
}

}  // namespace

void handle_event(Event event, State& state, SessionId id, Dispatch& dispatch) {
  Tooling none;
  handle_event(std::move(event), state, id, dispatch, none);
}

void handle_event(Event event, State& state, SessionId id, Dispatch& dispatch, Tooling& tooling) {
  // Creates the session if the id is new, so even an event for an unknown document has something
  // to act on.
  Session& s = state.sessions[id];
  std::visit(
      Overload{
          [&](Event::Account& e) {
            // The busy flag is cleared before the result is looked at, so an error return cannot
            // leave it set.
            state.account_busy = false;
            account_event(e, state);
          },
          [&](Event::AccountName& e) {
            state.account_busy = false;
            account_name(e, state);
          },
          [&](Event::SignedOut& e) {
            state.account_busy = false;
            if (e.error) {
              state.account_status = std::move(*e.error);
              return;
            }
            state.account.reset();
            state.capabilities.reset();
            state.account_status.clear();
            // Every other document forgets its agent; this one starts afresh.
            state.sessions.clear();
            // Clearing the map destroyed the session that was looked up at the top of the
            // function, so nothing after this may use that reference.
            state.sessions.emplace(id, Session{});
          },
          [&](Event::DeletionRequested& e) {
            state.account_busy = false;
            if (e.error) {
              state.account_status = std::move(*e.error);
              return;
            }
            state.account_status = std::string(kDeletionRequested);
            if (state.cloud) refresh(state, dispatch, *state.cloud, false);
          },
          [&](Event::AuthStarted& e) {
            state.account_busy = false;
            if (auto* error = std::get_if<std::string>(&e.result)) {
              state.account_status = std::move(*error);
              return;
            }
            state.pending = std::move(std::get<tsr_cloud_client::cloud::PendingAuth>(e.result));
            // A callback code left from an earlier attempt does not belong to the new one.
            state.callback_code.reset();
            state.account_status = std::string(kAuthStarted);
          },
          [&](Event::PendingRestored& e) {
            // The start job that follows clears the busy flag.
            if (auto* error = std::get_if<std::string>(&e.result)) {
              state.account_status = std::move(*error);
              return;
            }
            // The restored value may be empty, which means that no sign-in was waiting.
            state.pending = std::move(std::get<std::optional<tsr_cloud_client::cloud::PendingAuth>>(e.result));
          },
          [&](Event::Text& e) {
            if (e.session != id) return;
            // Streamed text is added only while its own request is still the one being waited for;
            // pieces of a stopped or replaced request are dropped.
            if (auto* thinking = std::get_if<Thinking>(&s.phase.value); thinking && thinking->request == e.request)
              thinking->text += e.text;
          },
          [&](Event::Reply& e) {
            if (e.session != id) return;
            auto* thinking = std::get_if<Thinking>(&s.phase.value);
            if (!thinking || thinking->request != e.request) return;
            if (auto* error = std::get_if<std::string>(&e.result)) {
              // Has to run before the phase is reset, since the text received so far lives in the
              // phase and would be lost with it.
              shared_chat::preserve_partial(s);
              s.phase = Phase{};
              error_row(s, std::move(*error));
              s.run.reset();
              return;
            }
            // Reset before the reply is handled, so that a tool started by it can set a phase of
            // its own.
            s.phase = Phase{};
            const tsr_agent::Preferences defaults;
            reply_to_tools(std::move(std::get<tsr_cloud_client::cloud::Reply>(e.result)), state, s, dispatch,
                           state.cloud, tooling.preferences != nullptr ? *tooling.preferences : defaults, tooling);
          },
          [&](Event::GenerationStarted& e) {
            if (e.session != id) return;
            if (auto* generating = std::get_if<Generating>(&s.phase.value);
                generating && generating->generation.id == e.request) {
              // The job's id is known only from now on and is kept with the generation.
              generating->accepted = true;
              generating->job = e.job;
              return;
            }
            // The user no longer wants it: ask the cloud to stop the job.
            if (state.cloud) cancel(*state.cloud, e.job, true);
          },
          [&](Event::Generated& e) {
            if (e.session != id) return;
            auto* generating = std::get_if<Generating>(&s.phase.value);
            if (!generating || generating->generation.id != e.request) return;
            // Moved out first because the generation lives inside the phase that the next line
            // replaces; the pointer to it is dead after that.
            Generation generation = std::move(generating->generation);
            s.phase = Phase{};
            if (auto* error = std::get_if<std::string>(&e.result)) {
              // The text is copied, not moved, because it is classified again below for the
              // model's answer.
              error_row(s, *error);
              // The model's call is answered, so its run goes on.
              if (generation.call)
                finish_tool(s, dispatch, state.cloud, *generation.call, recovery::Failure::classify(*error).json());
              return;
            }
            // On success no tool answer is sent here. The generation, with the model's call if
            // there is one, is kept next to the artwork while it is shown.
            s.phase.value = Showing{std::move(generation), std::move(std::get<Artwork>(e.result))};
          },
          [&](Event::Mcp& e) { mcp_call(std::move(e.invocation), state, s, dispatch, tooling); },
          [&](Event::Rendered& e) {
            // A render of an older run, or one the user stopped, is dropped.
            if (e.session != id || !std::holds_alternative<Rendering>(s.phase.value) || !s.run || s.run->id != e.run)
              return;
            s.phase = Phase{};
            auto [answer, is_error] = visual::settle(s, std::move(e), tooling);
            finish_tool_content(s, dispatch, state.cloud, std::move(answer), is_error);
          },
          [&](Event::Frames& e) {
            if (e.session != id || !std::holds_alternative<Rendering>(s.phase.value) || !s.run || s.run->id != e.run)
              return;
            s.phase = Phase{};
            json_text::Value answer;
            if (auto* frames = std::get_if<std::vector<std::vector<std::uint8_t>>>(&e.frames)) {
              answer = tsr_agent::scripting::tool_frames(e.call, e.text, *frames);
            } else {
              // If the pictures failed, the model still gets the tool's text with the reason
              // added, and the answer is not marked as an error.
              answer = tool_text(e.call, e.text + "\nThe pictures could not be rendered: " + std::get<std::string>(e.frames));
            }
            finish_tool_content(s, dispatch, state.cloud, std::move(answer), false);
          },
          [&](Event::Approval& e) {
            // Dropping a request closes its reply channel unanswered.
            if (s.run && s.run->id == e.run && !s.run->approval) s.run->approval = std::move(e.approval);
          },
      },
      event.value);
}

}  // namespace tessarine::agent::session
