#include "tessarine/agent/session.hpp"

namespace tessarine::agent::session {

namespace {

bool role_is(const json_text::Value& message, std::string_view role) {
  if (!message.is_object()) return false;
  const json_text::Value* r = message.find("role");
  return r != nullptr && r->is_string() && r->as_string() == role;
}

// A provider refuses a history whose last tool-calling assistant message
// lacks an answer to one of its calls: such a message goes, with what
// follows it.
void repair_history(std::vector<json_text::Value>& history) {
  for (std::size_t i = history.size(); i-- > 0;) {
    const json_text::Value& message = history[i];
    if (!role_is(message, "assistant")) continue;
    const json_text::Value* calls = message.find("tool_calls");
    if (calls == nullptr || !calls->is_array()) continue;
    std::size_t answers = 0;
    for (std::size_t j = i + 1; j < history.size() && role_is(history[j], "tool"); ++j) ++answers;
    if (answers < calls->items().size()) history.erase(history.begin() + static_cast<std::ptrdiff_t>(i), history.end());
    return;
  }
}

}  // namespace

void stop(const std::optional<tsr_cloud_client::cloud::Cloud>& cloud, Session& s) {
  if (s.phase.idle()) return;
  // The shared chat keeps what was streamed before the stop.
  shared_chat::preserve_partial(s);
  if (std::optional<Run> run = std::exchange(s.run, std::nullopt)) {
    run->cancel->store(true);
    if (run->stop) (*run->stop)->store(true);
    if (cloud && run->backend.is<Backend::Cloud>()) cancel(*cloud, run->id, false);
    // Dropping the run closes a waiting permission request unanswered.
  }
  Phase phase = std::exchange(s.phase, Phase{});
  if (auto* generating = std::get_if<Generating>(&phase.value)) {
    if (generating->cancel) generating->cancel->store(true);
    if (cloud && generating->accepted && generating->job) cancel(*cloud, *generating->job, true);
  }
  repair_history(s.history);
  s.tool_row(tsr_agent::transcript::kAgent, "Stopped", {}, false);
  shared_chat::mark_stop_row(s);
}

void orphaned(Event event, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud) {
  if (auto* started = std::get_if<Event::GenerationStarted>(&event.value)) {
    if (cloud) cancel(*cloud, started->job, true);
  } else if (auto* call = std::get_if<Event::Mcp>(&event.value)) {
    // The caller would wait forever: it is told, if it still listens.
    (void)std::move(call->invocation.reply).send(mcp::tool_error(std::string(kMcpBusy)));
  }
  // Everything else is dropped with the event: a late reply, an artwork,
  // a permission request whose reply channel closes unanswered.
}

}  // namespace tessarine::agent::session
