// The composer's text turned into the agent's next piece of work, and the
// one-line descriptions of a session the state dump prints.
#include <algorithm>
#include <chrono>

#include "tessarine/agent/session.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"

namespace tessarine::agent::session {

namespace {

// What backend_of settles for one turn: the backend that runs it, and the identity submit compares
// with the session's to decide whether the conversation goes on.
struct Chosen {
  Backend backend;
  Identity identity;
};

// Reached for Design only, as submit handles the other modes before it. A string in the result is
// the message for the user.
Result<Chosen> backend_of(const State& state, const Session& session, const tsr_agent::Preferences& preferences) {
  switch (preferences.provider.value()) {
    case tsr_agent::Provider::Cloud: return Chosen{Backend{Backend::Cloud{}}, {tsr_agent::Provider::Cloud, ""}};
    case tsr_agent::Provider::OpenRouter:
      // The key has two levels. readiness has tested only the outer one, so the value inside is
      // tested here before it is handed to the backend.
      if (!state.openrouter_key || !*state.openrouter_key) return std::string(kNoOpenRouterKey);
      return Chosen{Backend{Backend::OpenRouter{preferences.openrouter_model, *state.openrouter_key, std::nullopt}},
                    {tsr_agent::Provider::OpenRouter, preferences.openrouter_model}};
    case tsr_agent::Provider::Acp: {
      auto launch = preferences.acp_launch();
      if (!launch) return std::move(launch.error());
      // The composer's chips win over the options saved for the agent, but
      // only when they were picked for this agent.
      const tsr_agent::acp::Options options = session.selection.acp_options(preferences);
      // The identity comes from the preferences alone, so picking another model or effort in the
      // composer keeps the agent's context.
      return Chosen{Backend{Backend::Acp{std::move(*launch), options.model, options.effort}},
                    {tsr_agent::Provider::Acp, preferences.acp_identity()}};
    }
  }
  return std::string(kNoEffort);
}

}  // namespace

// Returns a message to show, or nothing once the work is under way. Design goes straight to a
// turn, while the other modes stop at a review first. The limit, readiness and effort checks come
// before any change to the session, so a prompt refused there leaves no row behind.
std::optional<std::string> submit(State& state, Session& session, Dispatch& dispatch,
                                  const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                                  const tsr_agent::Preferences& preferences, state::Studio& studio,
                                  tsr_blocks::Editor& editor, std::string_view prompt) {
  // The limit counts bytes, so text outside ASCII reaches it with fewer characters.
  if (prompt.size() > kPromptLimit) return std::string(kPromptTooLong);
  const tsr_agent::Mode mode = session.selection.mode;
  if (auto hint = state.readiness(preferences, mode)) return hint;
  const std::optional<Choice> choice = state.choose(preferences, session.selection, mode);
  if (!choice) return std::string(kNoEffort);
  // Captured at submit time and stored in the generation request, so the request keeps the session
  // and slide that were current when the user asked.
  const tsr_agent::tools::Target target = tsr_agent::tools::Target::capture(studio.session());
  if (mode != tsr_agent::Mode::Design) {
    std::optional<Reference> picture;
    if (mode == tsr_agent::Mode::GenerateImage && session.selection.edit_picture) {
      Result<Reference> selected = reference(studio);
      if (auto* error = std::get_if<std::string>(&selected)) return std::move(*error);
      picture = std::move(std::get<Reference>(selected));
    }
    Generation request = generation(state, target, prompt, mode, *choice, std::move(picture), std::nullopt);
    session.tool_row(tsr_agent::transcript::kYou, std::string(prompt), {}, false);
    session.started = std::chrono::steady_clock::now();
    // The row stays: the user sees what was asked and why nothing came.
    if (!cloud) return std::string(kCloudUnavailable);
    // Nothing has been sent to the cloud yet: the request waits in this phase, which run_status
    // reports as needing the user.
    session.phase.value = Reviewing{std::move(request)};
    session.selection.attach_selection = false;
    return std::nullopt;
  }

  auto chosen = backend_of(state, session, preferences);
  if (auto* failed = std::get_if<std::string>(&chosen)) return std::move(*failed);
  // The binding is a reference into chosen, so the moves below take the backend and identity out
  // of it without copying.
  auto& [backend, identity] = std::get<Chosen>(chosen);
  if (session.identity != identity) {
    // Another provider, model or agent: its context starts afresh, the
    // transcript stays as the user saw it.
    session.context_id = common::Uuid::new_v4();
    session.history.clear();
    session.preview.reset();
    session.scripting = false;
    session.identity = std::move(identity);
  }
  // These are all the levels of the provider, not narrowed by mode as in choose; the effort
  // already settled there is passed beside them.
  const std::vector<Effort> offered = preferences.provider == tsr_agent::Provider::Cloud
                                          ? state.efforts()
                                          : std::vector<Effort>{Effort::Light, Effort::Medium, Effort::High, Effort::Max};
  // A failure here returns before a turn is sent and before attach_selection is cleared, so that
  // setting is still on for the next try.
  if (auto failed = begin_design(session, studio, editor, preferences, offered, choice->effort, prompt, std::move(backend)))
    return failed;
  send_turn(session, dispatch, cloud);
  session.selection.attach_selection = false;
  return std::nullopt;
}

std::optional<std::string> describe_background(const State& state, SessionId id) {
  const auto found = state.sessions.find(id);
  if (found == state.sessions.end()) return std::nullopt;
  std::string out =
      "agent " + std::to_string(found->second.rows.size()) + " rows · " + std::string(found->second.phase.text());
  // Left out for an idle session that has no run and is not in the finished set. A busy one reads
  // like "agent 12 rows · thinking · run working".
  if (auto status = run_status(state, id)) out += " · run " + std::string(session::describe(*status));
  return out;
}

std::string describe(const State& state) {
  if (!state.current) return "agent no session";
  const auto found = state.sessions.find(*state.current);
  if (found == state.sessions.end()) return "agent no session";
  const Session& s = found->second;
  // A vector keeps the labels in order of first appearance. The keys are views into the rows,
  // which do not change while this runs.
  std::vector<std::pair<std::string_view, std::size_t>> groups;
  for (const auto& row : s.rows) {
    auto at = std::ranges::find_if(groups, [&](const auto& g) { return g.first == row.label; });
    if (at == groups.end())
      groups.emplace_back(row.label, 1);
    else
      ++at->second;
  }
  std::string counted;
  for (const auto& [label, count] : groups) {
    if (!counted.empty()) counted += " · ";
    counted += std::string(label) + " " + std::to_string(count);
  }
  std::string attached;
  if (!s.selection.attachments.empty()) {
    attached = "\nagent attachments " + std::to_string(s.selection.attachments.size()) + ": ";
    bool first = true;
    for (const auto& a : s.selection.attachments) {
      if (!first) attached += " · ";
      first = false;
      if (const auto* picture = std::get_if<attachments::Picture>(&a.content)) {
        // Rounds up to whole kilobytes: 1 byte and 1024 bytes both print 1 KB, and 1025 bytes
        // print 2 KB.
        attached += "\"" + a.name + "\" picture " + std::to_string((picture->png.size() + 1023) / 1024) + " KB";
      } else {
        // std::get throws if the attachment holds another type, so a new kind of content needs its
        // own branch before this one.
        const auto& text = std::get<attachments::TextFile>(a.content);
        attached += "\"" + a.name + "\" text " + std::to_string(text.text.size()) + " bytes" +
                    (text.longer ? " (cut)" : "");
      }
    }
  }
  return "agent session " + std::to_string(s.rows.size()) + " rows (" + counted + ") · " + std::string(s.phase.text()) +
         " · " + (s.scripting ? "scripting" : "design") + attached;
}

}  // namespace tessarine::agent::session
