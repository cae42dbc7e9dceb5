// Run statuses: what the agent and the export of each document window's
// document are doing, as a short mark for background window titles, and a
// record of the moments a background window's job finished or needs the
// user, which asks the window system for the user's attention (a brief
// flash of the window while the application has no focus; scripted runs
// never flash).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"

namespace tessarine::windows::run_status {

enum class AgentState : std::uint8_t { None, Working, NeedsYou, Done };
enum class ExportState : std::uint8_t { None, Running, Done, Failed };

struct RunStatus {
  AgentState agent = AgentState::None;
  ExportState export_ = ExportState::None;

  // "Needs you", "Export failed", "Agent done", "Export done", "Agent
  // working", "Exporting", first match; none when both are idle.
  std::optional<std::string> title_mark() const;
  // "agent needs you · export running"; none when both are none.
  std::optional<std::string> describe() const;
  // A finished job or an agent waiting for the user.
  bool asks_attention() const;
  friend bool operator==(const RunStatus&, const RunStatus&) = default;
};

// One status per document window that has one, in window order.
struct RunStatuses {
  static constexpr const char* ecs_type_name = "tessarine::windows::run_status::RunStatuses";
  std::vector<std::pair<ecs::Entity, RunStatus>> statuses;
  // Both states none for a window without a status.
  RunStatus of(ecs::Entity window) const;
  friend bool operator==(const RunStatuses&, const RunStatuses&) = default;
};

enum class Bounce : std::uint8_t { Asked, Scripted };

struct AttentionEntry {
  std::uint32_t window_number = 0;
  std::string mark;
  Bounce bounce = Bounce::Asked;
  friend bool operator==(const AttentionEntry&, const AttentionEntry&) = default;
};

struct Attention {
  static constexpr const char* ecs_type_name = "tessarine::windows::run_status::Attention";
  static constexpr std::size_t kKept = 8;
  // Oldest first, at most eight.
  std::deque<AttentionEntry> entries;
  // Taken by the window sync, which asks the window system for attention.
  bool request = false;

  void add(AttentionEntry entry);
  // "attention asked for #2 (Export done · Dock asked to bounce) · …";
  // none when nothing was asked.
  std::optional<std::string> describe() const;
};

// One document window as seen this frame.
struct Observed {
  ecs::Entity window{};
  std::uint32_t number = 0;
  bool primary = false;
  RunStatus status;
};

// The statuses of this frame: a background window whose new status asks for
// attention and differs from the one kept raises an entry (and, unless
// scripted, the request flag).
RunStatuses step(std::span<const Observed> observed, const RunStatuses& kept, Attention& attention, bool scripted);

// Update, Shell phase, before the window titles: rebuilds the statuses from
// the documents and replaces `RunStatuses` only on a real change.
void update(ecs::World& world);

}  // namespace tessarine::windows::run_status
