#pragma once
// The on-stage text panel's header: its style buttons with their tooltips,
// the message its buttons send, and the rules its finishing applies to a
// press outside the panel, to a comment's text and to writing a text draft
// back.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "ecs/ecs.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/style.hpp"
#include "window/input.hpp"

namespace tessarine::editor::stage_text {

enum class Finish : std::uint8_t { Apply, Cancel };
std::ostream& operator<<(std::ostream& os, Finish finish);

struct Edit {
  std::variant<tsr_blocks::Style, Finish> value;
  static Edit style(tsr_blocks::Style style) { return Edit{std::move(style)}; }
  static Edit finish(Finish finish) { return Edit{finish}; }
  friend bool operator==(const Edit&, const Edit&) = default;
};
// "Style(Bold)", "Finish(Cancel)".
std::ostream& operator<<(std::ostream& os, const Edit& edit);

// The style a header button toggles.
struct FormatButton {
  static constexpr const char* ecs_type_name = "tessarine::editor::stage_text::FormatButton";
  tsr_blocks::Style style;
};

struct StyleButton {
  const char* label;
  tsr_blocks::Style::Tag style;
  const char* name;
};
inline constexpr std::array<StyleButton, 3> kStyleButtons = {{
    {"B", tsr_blocks::Style::Bold, "Bold"},
    {"I", tsr_blocks::Style::Italic, "Italic"},
    {"U", tsr_blocks::Style::Underline, "Underline"},
}};

// "Bold selection|Ctrl+B", or "…|⌘B" on macOS.
std::string tooltip(const StyleButton& button, bool macos);

// Whether one span of the style covers the whole selection (the button
// shows selected); false for a collapsed selection.
bool covers_selection(const tsr_blocks::Editor& draft, const tsr_blocks::Style& style);

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// A press outside the panel applies a text draft; its edges count as
// inside; without a press or a laid-out panel nothing is outside.
bool pressed_outside(std::optional<std::pair<float, float>> press, std::optional<Rect> panel);

// Whether a double click on the element of this block opens a draft: a
// heading or a paragraph without embeds; lists, quotes, code, pictures and
// tables do not.
bool opens_draft(const tsr_blocks::Block& block);

struct Point {
  float x = 0, y = 0;
};
// Where a text draft's panel goes over the element whose four slide-space
// corners (1920-wide slide units) are given, with the slide drawn at
// `slide` inside the preview area `area`, all in logical window pixels: the
// element's box plus 48 px of height, kept within 290 x 145 .. 560 x 310 and
// 8 px inside the area; none when under 212 x 90 fits. The stage is flat.
std::optional<Rect> panel_rect(std::span<const Point, 4> corners, Rect area, Rect slide);

// The surface of the on-stage panel.
struct StageTextPanel {
  static constexpr const char* ecs_type_name = "tessarine::editor::stage_text::StageTextPanel";
};

// The draft kind of an element's text; every other kind is a comment.
inline constexpr std::uint8_t kTextDraft = 2;

// The panel's header bar as a child of `panel` (spawned first, it is the
// panel's first child): for a text draft
// the B, I and U buttons and the on-stage format controls, for a comment
// the title "Add comment"; then "Cancel" and "Apply" (a comment: "Save").
ecs::Entity spawn_header(ecs::World& world, ecs::Entity panel, std::uint8_t kind, bool macos);

// The panel's laid-out rectangle in logical pixels; none before layout.
std::optional<Rect> panel_rect(const ecs::World& world, ecs::Entity panel);

// Where a left or right mouse press of this frame happened, in logical
// pixels of its window; none without a press or a known cursor position.
std::optional<std::pair<float, float>> frame_press(
    ecs::World& world, ecs::MessageCursor<window::MouseButtonInput>& cursor);

// The text a comment draft saves: its blocks' texts joined by "\n".
std::string comment_text(std::span<const tsr_blocks::Block> blocks);

inline constexpr const char* kSourceChanged = "The source text changed while it was being edited";

enum class WriteBack : std::uint8_t { Written, Unchanged, SourceChanged };
// Writes the edited block over the block the draft copied, when a block
// equal to that copy is still in the document, as one undo step.
WriteBack write_back(tsr_blocks::Editor& document, const tsr_blocks::Block& copy,
                     const tsr_blocks::Block& edited);

}  // namespace tessarine::editor::stage_text
