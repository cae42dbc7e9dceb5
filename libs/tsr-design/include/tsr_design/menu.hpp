// Menus: the menu entry record and its builders, the measures of rows and
// panels, the spawning of a panel's rows, and the nested menu tree that
// opens, places and closes submenus level by level. Opening the first level,
// hover and keys are the popover systems'; closing a whole menu is `close`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/icons.hpp"

namespace tsr_app_commands::command {
class Command;
}

namespace tsr_design::popover {

// A mark before the label: a vector icon, or initials on a coloured disc.
struct MenuLeading {
  struct Icon {
    icons::Icon icon;
    friend bool operator==(const Icon&, const Icon&) = default;
  };
  struct Initials {
    std::string text;
    std::array<std::uint8_t, 4> color{};  // sRGB with alpha
    friend bool operator==(const Initials&, const Initials&) = default;
  };
  std::variant<Icon, Initials> v;
  static MenuLeading icon(icons::Icon i) { return {Icon{i}}; }
  static MenuLeading initials(std::string text, std::array<std::uint8_t, 4> color) {
    return {Initials{std::move(text), color}};
  }
  bool is_initials() const { return std::holds_alternative<Initials>(v); }
  friend bool operator==(const MenuLeading&, const MenuLeading&) = default;
};

// One row of a menu; "-" without a leading mark is a separator.
struct MenuItem {
  std::string label{};
  std::string shortcut{};
  std::vector<MenuItem> children{};
  std::optional<MenuLeading> leading{};
  std::optional<action::Action> action{};
  bool checked = false;
  bool destructive = false;
  bool disabled = false;

  static MenuItem new_(action::Action a, std::string label, std::string shortcut);
  static MenuItem new_(const tsr_app_commands::command::Command& c, std::string label, std::string shortcut);
  static MenuItem submenu(std::string label, std::vector<MenuItem> items);
  static MenuItem separator();
  MenuItem checked_(bool flag) && {
    checked = flag;
    return std::move(*this);
  }
  MenuItem disabled_(bool flag) && {
    disabled = flag;
    return std::move(*this);
  }
  MenuItem leading_(MenuLeading mark) && {
    leading = std::move(mark);
    return std::move(*this);
  }

  bool is_separator() const { return label == "-" && !leading; }
  float height() const { return is_separator() ? 9.0f : 26.0f; }
  bool choosable() const { return label == "-" ? (leading.has_value() && !disabled) : !disabled; }
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

}  // namespace tsr_design::popover

namespace tsr_design::popover::menu {

// On each non-separator row: its level and its index in the level's items
// (separators counted).
struct MenuRow {
  static constexpr const char* ecs_type_name = "tsr_design::popover::menu::MenuRow";
  std::uint32_t level = 0;
  std::uint32_t index = 0;
  friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

struct Rect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float height() const { return max_y - min_y; }
  float width() const { return max_x - min_x; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// One open panel.
struct Level {
  std::optional<std::size_t> highlight{};
  std::optional<std::size_t> open_child{};
  std::vector<MenuItem> items{};
  std::vector<std::optional<ecs::Entity>> rows{};
  ecs::Entity panel{};
  Rect rect{};
};

// The widest row (26, or 32 with initials, + 7.4 × s per label character,
// + 28 + 7.4 × s per shortcut character, + 12, or 30 with a submenu), at
// least 220, at most 380 × s and the window width less 16; whole pixels.
float width(const std::vector<MenuItem>& items, float scale, float available);
// The rows plus 12 of padding and 2 of border.
float height(const std::vector<MenuItem>& items);

// The hovered row with the greatest level (the last found among equals).
std::optional<MenuRow> hovered(const std::vector<std::pair<MenuRow, bool>>& rows);
std::optional<MenuRow> hovered(ecs::World& world);

// Spawns the rows of one level into `panel`; the row at `highlight` starts
// selected. One entry per item, none for separators.
std::vector<std::optional<ecs::Entity>> fill(ecs::World& world, ecs::Entity panel, std::uint32_t level,
                                             const std::vector<MenuItem>& items, std::optional<std::size_t> highlight);

// Sets a panel's height limit; scrolls it when the content is taller.
void fit_panel(ecs::World& world, ecs::Entity panel, float limit, bool taller);

// The levels of an open menu and its submenus.
struct Tree {
  std::optional<MenuRow> hovered{};
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pending_open{};
  std::vector<Level> levels{};
  std::array<float, 2> bounds{};
  float scale = 1;
  std::int32_t base_z = 1001;

  Tree() = default;
  Tree(ecs::World& world, ecs::Entity panel, std::vector<MenuItem> items, Rect rect, std::int32_t base_z,
       std::array<float, 2> bounds, float scale);

  const std::vector<MenuItem>& items() const { return levels.front().items; }
  std::size_t depth() const { return levels.size(); }
  // Opens item `index`'s submenu of `level` as the next level, beside its row.
  void open(ecs::World& world, std::size_t level, std::size_t index, bool from_keyboard);
  // Closes every level from `n` on (never level 0).
  void truncate(ecs::World& world, std::size_t n);
  void close_level(ecs::World& world) { truncate(world, depth() - 1); }
};

}  // namespace tsr_design::popover::menu
