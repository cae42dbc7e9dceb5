// The command palette, the menus anchored at the window's buttons and the
// list of recent palette picks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/actions.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"

namespace tessarine::layout {
struct Chrome;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::actions::menus {

using tsr_design::form::spec::Choice;
using tsr_design::form::spec::ChoiceGroup;

// The field id the palette and the Add Effect picker are opened under.
inline constexpr std::string_view kPaletteField = "ui.command";
inline constexpr std::string_view kIssuesEmpty = "Every slide renders as authored.";

// The values of the latest palette picks, newest first, at most five.
struct RecentCommands {
  static constexpr const char* ecs_type_name = "tessarine::actions::menus::RecentCommands";
  static constexpr std::size_t kKept = 5;
  std::vector<std::string> values;

  void push(std::string value);
  // For each remembered value, the first choice of the groups with it;
  // values nothing offers now are skipped (and kept).
  std::vector<Choice> before(const std::vector<ChoiceGroup>& groups) const;
};

// What the palette offers now, group by group. Without a document only the
// groups that need none.
std::vector<ChoiceGroup> palette_groups(const state::Studio* studio, const layout::Chrome& chrome, bool is_mac);

// The issues list's rows for the engine's warnings.
std::vector<tsr_design::popover::ListRow> issue_rows(const std::vector<tsr_deck::Warning>& warnings,
                                                     const state::Studio& studio);

// Opens the palette's Effects group at the title button (Add Effect).
void open_effects(ecs::World& world);

// Systems of the command chain.
void remember_commands(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_design::popover::ChoicePicked>> cursor);
void open_anchored(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor);

}  // namespace tessarine::actions::menus
