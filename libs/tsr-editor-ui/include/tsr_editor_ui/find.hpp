// Find and replace in a block editor view: the state every view carries
// (query, options, matches and the current match, stepping with wrap-around,
// replacing, the count text and a one-line description), the message the
// find bar's buttons send (`FindCommand`), and the bar itself with the
// marker components by which the host finds its parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/find.hpp"

namespace tsr_editor_ui::find {

enum class FindAction : std::uint8_t { Open, OpenReplace, Next, Previous, Case, Word, Disclose, Replace, ReplaceAll, Close };
std::string_view name(FindAction action);
std::ostream& operator<<(std::ostream& os, FindAction action);

enum class FieldKind : std::uint8_t { Find, Replace };

struct MatchKey {
  std::string query;
  std::uint64_t revision = 0;
  bool match_case = false;
  bool whole_words = false;
  friend bool operator==(const MatchKey&, const MatchKey&) = default;
};

using Selection = std::optional<std::pair<tsr_blocks::Position, tsr_blocks::Position>>;

struct FindState {
  bool on_match = false;
  std::size_t current = 0;
  std::string query;
  std::string replacement;
  std::vector<tsr_blocks::find::Match> matches;
  std::vector<FindAction> pending;
  std::string seen_query;
  std::optional<MatchKey> computed_for;
  std::uint64_t generation = 0;
  bool match_case = false;
  bool whole_words = false;
  std::optional<FieldKind> focus_request;
  bool select_on_focus = false;
  bool open = false;
  bool replace_open = false;
  bool field_focused = false;
  std::optional<FieldKind> last_field;

  bool refresh(const tsr_blocks::Editor& editor, tsr_blocks::Position caret, Selection selection);
  bool typed(tsr_blocks::Editor& editor, bool select);
  bool step(tsr_blocks::Editor& editor, bool backwards, bool select);
  bool go(tsr_blocks::Editor& editor, tsr_blocks::Position position, bool backwards, bool select);
  bool replace(tsr_blocks::Editor& editor, bool select);
  std::size_t replace_all(tsr_blocks::Editor& editor);
  std::string count() const;
  std::string describe() const;
  // The matches of one block with their indexes in `matches`.
  std::vector<std::pair<std::size_t, tsr_blocks::find::Match>> in_block(std::size_t block) const;
  // What to keep when the view moves to another window.
  FindState restored() &&;

 private:
  bool refresh_from(const tsr_blocks::Editor& editor);
};

// The bar's message: the view it belongs to and the action.
struct FindCommand {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::find::FindCommand";
  ecs::Entity area{};
  FindAction action = FindAction::Open;
  friend bool operator==(const FindCommand&, const FindCommand&) = default;
};
std::ostream& operator<<(std::ostream& os, const FindCommand& command);

// Markers of the bar's parts; `area` is the view.
struct FindBar {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::find::FindBar";
  ecs::Entity area{};
};
struct ReplaceRow {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::find::ReplaceRow";
  ecs::Entity area{};
};
struct FindField {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::find::FindField";
  ecs::Entity area{};
  bool replace = false;
};
struct FindFrame {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::find::FindFrame";
  ecs::Entity field{};
};
struct FindHint {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::find::FindHint";
  ecs::Entity field{};
};
struct FindCount {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::find::FindCount";
  ecs::Entity area{};
};
struct FindButton {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::find::FindButton";
  ecs::Entity area{};
  FindAction action = FindAction::Open;
  std::optional<bool> replace_state;
};

// The bar under `parent` for the view `area`; hidden until the host shows it.
ecs::Entity spawn_bar(ecs::World& w, ecs::Entity parent, ecs::Entity area);
// One field: its text input's entity.
ecs::Entity field(ecs::World& w, ecs::Entity parent, ecs::Entity area, bool replace, std::string_view placeholder);
ecs::Entity button(ecs::World& w, ecs::Entity parent, ecs::Entity area, FindAction action, std::string_view label,
                   bool outlined, float icon_size);
ecs::Entity toggle(ecs::World& w, ecs::Entity parent, ecs::Entity area, FindAction action, std::string_view label,
                   std::string_view tooltip);
// "find", "find: replace", or none when the entity is no field input.
std::optional<std::string> is_field(const ecs::World& w, ecs::Entity e);

}  // namespace tsr_editor_ui::find
