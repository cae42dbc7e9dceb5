// Window tabs and the window commands: `FocusWindow` brings the document
// window with that number forward, `WindowTab` cycles through the tabs of
// the front window's group. X11 has no window tabs, so `NativeTabs` never
// holds a group: tab cycling and closing a tab group find none, and the
// moves and merges asked of the window system are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"

namespace tessarine::windows::tabs {

struct TabGroup {
  // In tab order.
  std::vector<ecs::Entity> windows;
  std::optional<ecs::Entity> shown;
  friend bool operator==(const TabGroup&, const TabGroup&) = default;
};

struct NativeTabs {
  static constexpr const char* ecs_type_name = "tessarine::windows::tabs::NativeTabs";
  std::vector<TabGroup> groups;
  // Only "move tab to new window" and "merge all windows" wait here.
  std::vector<tsr_app_commands::payloads::TabCommand> ops;

  const TabGroup* group_of(ecs::Entity window) const;
  // 1 for a window in no group.
  std::size_t tabs_with(ecs::Entity window) const;
  // "native tabs #1 #2 (#2 shown) · …"; none without a group.
  std::optional<std::string> describe(const std::function<std::optional<std::uint32_t>(ecs::Entity)>& number) const;
};

// The tab after (or before) `current` in its group; none outside a group or
// in a group of one.
std::optional<ecs::Entity> cycle(const NativeTabs& tabs, ecs::Entity current,
                                 tsr_app_commands::payloads::TabCommand direction);

// Update, Commands phase, after the dispatcher: `FocusWindow` and `WindowTab`.
void commands(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> cursor);

}  // namespace tessarine::windows::tabs
