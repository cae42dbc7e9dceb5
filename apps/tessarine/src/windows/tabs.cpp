/*
 * Answers which windows share a tab group and carries out the commands that focus a window by
 * number or step through tabs. `commands` reads the queue, resolves each command to a target
 * window, using `cycle` for tab steps, and focuses the targets at the end.
 */
#include "tessarine/windows/tabs.hpp"

#include <algorithm>

#include "tessarine/windows.hpp"

namespace tessarine::windows::tabs {

using tsr_app_commands::command::Command;
using tsr_app_commands::payloads::TabCommand;

const TabGroup* NativeTabs::group_of(ecs::Entity window) const {
  for (const auto& g : groups)
    if (std::ranges::find(g.windows, window) != g.windows.end()) return &g;
  return nullptr;
}

// A window in no group counts as a single tab of its own.
std::size_t NativeTabs::tabs_with(ecs::Entity window) const {
  const TabGroup* g = group_of(window);
  return g ? g->windows.size() : 1;
}

// `number` maps a window to its document window number; one without a number is written as "?".
// Two tabs with the second in front read "native tabs #1 #2 (#2 shown)".
std::optional<std::string> NativeTabs::describe(
    const std::function<std::optional<std::uint32_t>(ecs::Entity)>& number) const {
  if (groups.empty()) return std::nullopt;
  const auto name = [&](ecs::Entity w) {
    const auto n = number(w);
    return n ? "#" + std::to_string(*n) : std::string("?");
  };
  std::string out = "native tabs ";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) out += " \xc2\xb7 ";
    const TabGroup& g = groups[i];
    for (std::size_t j = 0; j < g.windows.size(); ++j) out += (j > 0 ? " " : "") + name(g.windows[j]);
    // A shown window that is no document window counts as none.
    const auto shown = g.shown ? number(*g.shown) : std::nullopt;
    out += " (" + (shown ? "#" + std::to_string(*shown) : std::string("none")) + " shown)";
  }
  return out;
}

std::optional<ecs::Entity> cycle(const NativeTabs& tabs, ecs::Entity current, TabCommand direction) {
  const TabGroup* g = tabs.group_of(current);
  if (!g) return std::nullopt;
  const std::size_t n = g->windows.size();
  const auto i = static_cast<std::size_t>(std::ranges::find(g->windows, current) - g->windows.begin());
  // Wraps at both ends. With three tabs and the first current, Next gives 1 and the other
  // direction gives (0 + 3 - 1) % 3 = 2; adding n first keeps the unsigned index from going below
  // zero.
  const std::size_t target = direction == TabCommand::Next ? (i + 1) % n : (i + n - 1) % n;
  // Happens with a single tab, where there is nowhere to go.
  if (target == i) return std::nullopt;
  return g->windows[target];
}

void commands(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  std::vector<Command> taken;
  // Only the two kinds handled here are kept; the cursor still moves past the others.
  if (auto* queue = world.messages<Command>()) {
    cursor->read(*queue, [&](const Command& c) {
      if (c.kind() == Command::Kind::FocusWindow || c.kind() == Command::Kind::WindowTab) taken.push_back(c);
    });
  }
  if (taken.empty()) return;
  auto& tabs = world.init_resource<NativeTabs>();
  std::vector<ecs::Entity> focus_on;
  for (const Command& c : taken) {
    if (c.kind() == Command::Kind::FocusWindow) {
      const auto* number = c.get<tsr_app_commands::command::payload::WindowNumber>();
      if (!number) continue;
      for (const auto& [w, shown] : world.query<ecs::Entity, const DocumentWindow>())
        if (shown.number == number->number) focus_on.push_back(w);
      continue;
    }
    const auto* tab = c.get<TabCommand>();
    if (!tab) continue;
    if (*tab == TabCommand::MoveToNewWindow || *tab == TabCommand::MergeAll) {
      tabs.ops.push_back(*tab);
      continue;
    }
    std::optional<ecs::Entity> current;
    // A switch on its way counts as the current window, so pressing Next again before it finishes
    // steps on from the target rather than from the old window.
    if (const auto* activation = world.get_resource<Activation>(); activation && activation->pending()) {
      current = activation->pending();
    } else {
      current = primary_window(world);
    }
    if (!current) continue;
    if (const auto target = cycle(tabs, *current, *tab)) focus_on.push_back(*target);
  }
  // The window system has no tabs to move or merge.
  tabs.ops.clear();
  // Focused once the commands are read: the system has the world to itself.
  for (ecs::Entity w : focus_on) focus(world, w);
}

}  // namespace tessarine::windows::tabs
