// A scripted design run: every step of a prompt's run, with recorded
// replies in place of a provider.
#include "tessarine/agent/session/script_turn.hpp"

#include "tessarine/agent/session.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::agent::session {

// Starts the run and returns nullopt once its first turn has been sent; a string means it did not
// start. The checks come before begin_design, so a refused call has not begun a run.
std::optional<std::string> script_turn(ecs::World& world, std::string_view prompt, const json_text::Value& replies,
                                       std::uint64_t delay_ms) {
  if (!replies.is_array()) return std::string("agent replies: invalid type: expected a sequence");
  harness::Scripted scripted;
  // Every reply is decoded up front, so a malformed one is reported before the session is looked
  // at.
  for (std::size_t i = 0; i < replies.items().size(); ++i) {
    auto reply = harness::RecordedReply::from_value(replies.items()[i]);
    if (!reply) return "agent replies: " + reply.error();
    scripted.push(std::move(*reply));
  }
  const Backend backend{Backend::Scripted{scripted, std::chrono::milliseconds(delay_ms)}};
  const auto* network = world.get_resource<Network>();
  if (network == nullptr || !world.get_resource<State>()) return std::string("agent is not available in this build");
  Dispatch dispatch{network->events, std::nullopt, std::nullopt};
  // The proxy is optional: without an event loop, or with an empty proxy, the dispatch keeps only
  // the event channel.
  if (const auto* proxy = world.get_resource<ecs::EventLoopProxy>(); proxy && *proxy) dispatch.proxy = *proxy;
  tsr_agent::Preferences preferences;
  if (const auto* settings = world.get_resource<settings::Settings>()) preferences = settings->ai();

  const auto document = tsr_document_session::document::active_document_entity(world);
  if (!document || !world.get<state::Studio>(*document)) return std::string("no document");
  const SessionId id = world.get<state::Studio>(*document)->session().id;
  State& state = world.resource_mut<State>()->get();
  // The document's session must already be the current one; this runs before sessions[id] is used,
  // so no other document's session is picked up.
  if (state.current != id) return std::string(kNoSessionYet);
  Session& session = state.sessions[id];
  // Both tests are needed to call the session free: no run held and an idle phase.
  if (session.run || !session.phase.idle()) return std::string(kAlreadyWorking);
  auto studio = world.get_mut<state::Studio>(*document);
  auto editor = world.get_mut<tsr_document_session::document::EditorDocument>(*document);
  if (!studio || !editor) return std::string("no document");
  static constexpr Effort kAll[] = {Effort::Light, Effort::Medium, Effort::High, Effort::Max};
  if (auto failed = begin_design(session, studio->get(), editor->get().editor, preferences, kAll, Effort::Medium,
                                 prompt, backend))
    return failed;
  // Comes after begin_design, which sets up on the session the run that this turn belongs to.
  send_turn(session, dispatch, std::nullopt);
  return std::nullopt;
}

}  // namespace tessarine::agent::session
