/*
 * Works out, for each document window, what its agent and its export are doing, and notes when a
 * window in the background has news. On each run `update` gathers the observations, `step`
 * compares them with the statuses kept from the run before, and the results are written back as
 * resources only where they differ. The comparison is what makes a finished run ask for attention
 * once rather than every frame. The remaining functions turn statuses and the attention log into
 * text.
 */
#include "tessarine/windows/run_status.hpp"

#include "tessarine/agent/session.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "window/window.hpp"

namespace tessarine::windows::run_status {

namespace {

std::string_view agent_text(AgentState s) {
  switch (s) {
    case AgentState::Working: return "working";
    case AgentState::NeedsYou: return "needs you";
    case AgentState::Done: return "done";
    case AgentState::None: break;
  }
  return "";
}

std::string_view bounce_text(Bounce b) {
  return b == Bounce::Asked ? "Dock asked to bounce" : "scripted, no bounce";
}

}  // namespace

// The order of the tests is the priority, since a title has room for one mark: what needs the user
// first, then results, then work under way. An agent that is Working beside an export that has
// Failed gives "Export failed".
std::optional<std::string> RunStatus::title_mark() const {
  if (agent == AgentState::NeedsYou) return "Needs you";
  if (export_ == ExportState::Failed) return "Export failed";
  if (agent == AgentState::Done) return "Agent done";
  if (export_ == ExportState::Done) return "Export done";
  if (agent == AgentState::Working) return "Agent working";
  if (export_ == ExportState::Running) return "Exporting";
  return std::nullopt;
}

// Unlike title_mark this names both states, for example "agent needs you · export running", and
// gives nothing when both are None.
std::optional<std::string> RunStatus::describe() const {
  std::vector<std::string> parts;
  if (agent != AgentState::None) parts.push_back("agent " + std::string(agent_text(agent)));
  switch (export_) {
    case ExportState::Running: parts.emplace_back("export running"); break;
    case ExportState::Done: parts.emplace_back("export done"); break;
    case ExportState::Failed: parts.emplace_back("export failed"); break;
    case ExportState::None: break;
  }
  if (parts.empty()) return std::nullopt;
  std::string out = parts.front();
  // The escaped bytes are the UTF-8 form of the middle dot.
  for (std::size_t i = 1; i < parts.size(); ++i) out += " \xc2\xb7 " + parts[i];
  return out;
}

// Work still under way does not count; only an agent that waits or is done, or an export that has
// ended either way.
bool RunStatus::asks_attention() const {
  return agent == AgentState::NeedsYou || agent == AgentState::Done || export_ == ExportState::Done ||
         export_ == ExportState::Failed;
}

// A window that is not kept yields a default status, so a window first seen with a finished run
// counts as changed in `step`.
RunStatus RunStatuses::of(ecs::Entity window) const {
  for (const auto& [w, s] : statuses)
    if (w == window) return s;
  return {};
}

// Keeps the newest kKept entries by dropping from the front.
void Attention::add(AttentionEntry entry) {
  entries.push_back(std::move(entry));
  while (entries.size() > kKept) entries.pop_front();
}

// Entries run from oldest to newest, each like "#2 (Agent done · Dock asked to bounce)".
std::optional<std::string> Attention::describe() const {
  if (entries.empty()) return std::nullopt;
  std::string out = "attention asked for ";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (i > 0) out += " \xc2\xb7 ";
    out += "#" + std::to_string(e.window_number) + " (" + e.mark + " \xc2\xb7 " + std::string(bounce_text(e.bounce)) + ")";
  }
  return out;
}

// Touches no world, only its arguments. A background window going from Working to Done is added
// once; on the next call Done equals the kept status and nothing is added. The primary window's
// status is recorded too, so losing primary later does not by itself raise attention for old news.
// Windows not observed drop out of the result.
RunStatuses step(std::span<const Observed> observed, const RunStatuses& kept, Attention& attention, bool scripted) {
  RunStatuses now;
  for (const Observed& o : observed) {
    if (!o.primary && o.status.asks_attention() && o.status != kept.of(o.window)) {
      attention.add({o.number, o.status.title_mark().value_or(""), scripted ? Bounce::Scripted : Bounce::Asked});
      // Scripted runs still log the entry but leave the request flag alone.
      if (!scripted) attention.request = true;
    }
    now.statuses.emplace_back(o.window, o.status);
  }
  return now;
}

void update(ecs::World& world) {
  const auto* files = world.get_resource<document::Files>();
  const bool scripted = files && files->scripted;
  const auto* agent = world.get_resource<agent::session::State>();
  std::vector<Observed> observed;
  for (const auto& [w, shown] : world.query<ecs::Entity, const DocumentWindow>()) {
    const auto* slot = world.get<export_::DocumentExport>(shown.document);
    const auto* studio = world.get<state::Studio>(shown.document);
    // Without a studio there is no session id to look the agent up by, so the window is left out.
    if (studio == nullptr) continue;
    RunStatus status;
    if (slot == nullptr) {
    } else if (slot->running()) {
      // Running is tested before `last`, so an earlier result is hidden while a new export is
      // under way.
      status.export_ = ExportState::Running;
    } else if (slot->last) {
      status.export_ = slot->last_is_error ? ExportState::Failed : ExportState::Done;
    }
    if (agent != nullptr) {
      if (const auto run = agent::session::run_status(*agent, studio->session().id)) {
        switch (*run) {
          case agent::session::RunStatus::Working: status.agent = AgentState::Working; break;
          case agent::session::RunStatus::NeedsYou: status.agent = AgentState::NeedsYou; break;
          case agent::session::RunStatus::Done: status.agent = AgentState::Done; break;
        }
      }
    }
    // A window whose document has neither an export slot nor an agent
    // status has nothing to show.
    if (slot == nullptr && status.agent == AgentState::None) continue;
    observed.push_back({w, shown.number, world.has<window::PrimaryWindow>(w), status});
  }
  const Attention& attention = world.init_resource<Attention>();
  const RunStatuses& kept = world.init_resource<RunStatuses>();
  // `step` works on a copy, so the resource is opened for writing only when something really
  // differs and change detection stays quiet otherwise.
  Attention changed = attention;
  RunStatuses now = step(observed, kept, changed, scripted);
  if (changed.entries != attention.entries || changed.request != attention.request) {
    if (auto a = world.resource_mut<Attention>()) (*a).get() = std::move(changed);
  }
  if (auto k = world.resource_mut<RunStatuses>()) (*k).set_if_neq(std::move(now));
}

}  // namespace tessarine::windows::run_status
