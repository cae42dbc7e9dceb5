/*
 * Answers questions about the open popover and keeps the list of named holds that block other
 * input while a popover acts on a key or closes.
 */
#include "tsr_design/popover.hpp"

#include <algorithm>

namespace tsr_design::popover {

const std::vector<MenuItem>* PopoverState::menu() const {
  if (!open) return nullptr;
  const auto* m = std::get_if<Kind::Menu>(&open->kind.v);
  return m && !m->tree.levels.empty() ? &m->tree.items() : nullptr;
}

// Moves add up until popover_input takes them. The sum is made in unsigned arithmetic, which wraps
// on overflow, where signed overflow would be undefined.
void PopoverState::move_highlight(std::int32_t delta) {
  moves = static_cast<std::int32_t>(static_cast<std::uint32_t>(moves) + static_cast<std::uint32_t>(delta));
}

std::optional<std::string> PopoverState::highlighted_choice() const {
  if (!open) return std::nullopt;
  const auto* p = std::get_if<Kind::Picker>(&open->kind.v);
  return p ? p->highlighted_key : std::nullopt;
}

bool PopoverState::held(std::string_view name) const { return std::ranges::find(holds, name) != holds.end(); }

// Holding a name twice keeps one entry. Releasing a held name leaves "popover-close" in its place,
// so input stays blocked until the frame's holds are dropped in Last; releasing a name that is not
// held does nothing.
void PopoverState::hold(std::string_view name, bool on) {
  if (on) {
    if (!held(name)) holds.push_back(name);
    return;
  }
  if (!held(name)) return;
  std::erase(holds, name);
  if (!held("popover-close")) holds.push_back("popover-close");
}

void PopoverState::release_frame_holds(std::span<const std::string_view> names) {
  std::erase_if(holds, [&](std::string_view h) { return std::ranges::find(names, h) != names.end(); });
}

// An open popover blocks everyone, even the named holder; with none open, only holds under other
// names count.
bool PopoverState::blocks_input_except(std::string_view name) const {
  if (open) return true;
  return std::ranges::any_of(holds, [&](std::string_view h) { return h != name; });
}

// The key hold counts too, so the arrows still belong to the popover in the frame in which Return
// or Escape closed it.
bool PopoverState::navigates_vertically() const {
  if (held("popover-key")) return true;
  if (!open) return false;
  return std::holds_alternative<Kind::Picker>(open->kind.v) || std::holds_alternative<Kind::Menu>(open->kind.v);
}

}  // namespace tsr_design::popover
