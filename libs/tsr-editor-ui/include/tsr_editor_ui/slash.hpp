// The slash menu: typing "/" at a block's start or after white space opens
// a popup of block kinds, media, widgets and shapes next to the caret; the
// text after the slash filters it, and choosing a row replaces the slash
// and its query by the choice. `SlashMenu` is a component of every editor
// view; the host calls `refresh` after edits, `consume_key` before its own
// key handling, `handle_pointer` for pointer input and `draw` when it lays
// out its overlays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_editor_ui/style.hpp"
#include "ui/math.hpp"

namespace tsr_editor_ui::slash {

enum class Section : std::uint8_t { BasicBlocks, Media, Widgets, Shapes };
std::string_view label(Section section);

struct Action {
  enum class Kind : std::uint8_t { SetKind, InsertEmbed, RequestPicture };
  Kind kind = Kind::SetKind;
  tsr_blocks::BlockKind block_kind;            // SetKind
  tsr_blocks::EmbedKind (*embed)() = nullptr;  // InsertEmbed
};

struct Choice {
  Action action;
  std::string_view title, subtitle, icon;
  std::vector<std::string_view> aliases;
  Section section = Section::BasicBlocks;
};

// The 34 choices in list order.
const std::vector<Choice>& choices();

// The Markdown shortcut shown at the right of a row, "" for none.
std::string_view shortcut(const Action& action);
// Whether the query spells the beginning of the title word by word.
bool spells_title(std::string_view title, std::string_view query);

struct Candidate {
  std::uint64_t block = 0;
  std::size_t slash = 0;
  std::string query;
  friend bool operator==(const Candidate&, const Candidate&) = default;
};
// The slash before the caret that could open the menu, with its query.
std::optional<Candidate> candidate(const tsr_blocks::Editor& doc);

struct Seen {
  std::optional<std::uint64_t> redo_stamp;
  std::string text;
  std::uint64_t revision = 0;
  std::uint64_t block = 0;
  std::size_t caret = 0;
  friend bool operator==(const Seen&, const Seen&) = default;
};

struct Session {
  std::string query;
  std::vector<std::size_t> results;  // indexes into choices()
  std::uint64_t block = 0;
  std::size_t slash = 0;
  std::size_t selected = 0;  // index into results
  friend bool operator==(const Session&, const Session&) = default;
};

struct Popup {
  ecs::Entity node{};
  ui::Rect rect{};
  std::vector<std::pair<ui::Rect, std::size_t>> rows;  // drawn rows and their index into results
  std::string query;
  std::uint64_t block = 0;
  std::size_t slash = 0;
  std::size_t selected = 0;  // the highlighted result when drawn
};

// Popup sizes (logical px at a text scale of 1).
inline constexpr float kRowHeight = 40, kHeadingHeight = 26, kFooterHeight = 30, kPopupWidth = 300;

struct SlashMenu {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::slash::SlashMenu";
  std::optional<Seen> seen;
  std::optional<Session> session;
  std::optional<Popup> popup;
  std::optional<ui::Vec2> hover;
  bool picture_requested = false;

  void refresh(const tsr_blocks::Editor& doc, bool may_open);
  bool consume_key(tsr_blocks::Editor& doc, std::string_view key, bool already_grouped);
  bool accept(tsr_blocks::Editor& doc, std::size_t row, bool already_grouped);
  void dismiss() { session.reset(); }
  bool is_active() const { return session.has_value(); }
  bool contains(float x, float y) const;
  bool handle_pointer(tsr_blocks::Editor& doc, std::optional<ui::Vec2> position, bool pressed, bool active,
                      bool blocked, bool already_grouped, float wheel);
  // Creates, replaces or removes the popup node (`window` in logical px).
  void draw(ecs::World& w, const style::EditorStyle& style, std::optional<ui::Rect> caret, ui::Vec2 window,
            bool hide, ecs::Entity view);

 private:
  void recompute(const Candidate& c);
};

// For every menu that chose "Image": clears the request and sends the
// application's `ChooseImage` command for the caret.
void picture_requests(ecs::World& w);

}  // namespace tsr_editor_ui::slash
