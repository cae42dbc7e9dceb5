#pragma once
// On-stage text editing: a double click on a heading or paragraph element
// opens a floating panel over it whose editor view holds a private copy of
// the element's block. Nothing reaches the document while the panel is
// open; Apply (Enter, the button, a press outside the panel, or the editing
// context going away) writes the copy back as one replacement of the source
// block, Cancel (Escape, the button) drops it. The same panel, opened at a
// point picked while a comment is placed on the stage, collects the text of
// a new point comment (a comment draft); Save posts it, nothing else does.
// This header has the draft, the panel, its header bar, the placement and
// the finishing rules.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "ecs/ecs.hpp"
#include "tessarine/sync/comments.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/style.hpp"
#include "window/input.hpp"

namespace tsr_app_commands::command {
class Command;
}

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
// When the document's caret is in that block without a selection it moves
// to `caret`.
WriteBack write_back(tsr_blocks::Editor& document, const tsr_blocks::Block& copy,
                     const tsr_blocks::Block& edited,
                     std::optional<std::size_t> caret = std::nullopt);

// On the view entity of an open draft: its own editor over one copy of the
// source block, and where it came from.
struct Draft {
  static constexpr const char* ecs_type_name = "tessarine::editor::stage_text::Draft";
  // Undo, Redo, Bold and Italic act on the draft while it is open, so the
  // menu's commands reach what the author is typing; true when taken.
  bool handle_command(const tsr_app_commands::command::Command& command);

  tsr_blocks::Editor editor;
  tsr_blocks::Block source;
  std::uint64_t block = 0;  // the source block's id, also the element's
  ecs::Entity panel{};
  std::optional<ecs::Entity> previous_editor;
  std::uint64_t session = 0;
  std::uint64_t slide = 0;  // the key of the slide it began on
  // Set for a comment draft: where the comment goes.
  std::optional<sync::comments::Placement> comment;
};

// The panel's editor area, where the draft's view is placed.
struct DraftArea {
  static constexpr const char* ecs_type_name = "tessarine::editor::stage_text::DraftArea";
};

inline constexpr std::int32_t kPanelZIndex = 16;
inline constexpr std::int32_t kViewZIndex = 17;

// Opens a text draft over the element of `source` whose slide corners are
// given (see `panel_rect`); none, opening nothing, for a block that does
// not open a draft or when the panel finds no room. The draft's view
// becomes the active editor.
std::optional<ecs::Entity> begin(ecs::World& world, ecs::Entity document,
                                 const tsr_blocks::Block& source,
                                 std::span<const Point, 4> corners, Rect area, Rect slide);
// Where a comment draft's panel goes for a press at `point` in the preview
// area: at most 340 x 170 and 8 px inside the area, its corner 8 px below
// and right of the point where it fits; none when under 212 x 90 fits.
std::optional<Rect> comment_rect(Rect area, Point point);
// Opens a comment draft for the picked point over an empty paragraph; none
// when the panel finds no room. The draft's view becomes the active editor.
std::optional<ecs::Entity> begin_comment(ecs::World& world, ecs::Entity document, Rect area,
                                         const sync::comments::Placement& placement, Point point);
// Spawns the panel at `rect` and the draft's view inside it (a comment
// draft when `comment` is given); none without a current slide.
std::optional<ecs::Entity> mount(ecs::World& world, ecs::Entity document,
                                 const tsr_blocks::Block& source, Rect rect,
                                 std::optional<sync::comments::Placement> comment = std::nullopt);
// Ends the draft of `view`: writes a text draft back unless `cancel`, gives
// the keys back to the editor that had them and removes the panel. A
// comment draft writes nothing here.
void finish(ecs::World& world, ecs::Entity view, bool cancel);

// What `finish_input` keeps between frames.
struct FinishState {
  ecs::MessageCursor<Edit> edits;
  ecs::MessageCursor<window::MouseButtonInput> presses;
  bool scripted_was_pressed = false;
};
// Each frame: the panel's buttons, Enter and Escape, a press outside the
// panel and a lost editing context finish the draft or apply its styles.
void finish_input(ecs::World& world, ecs::Local<FinishState> state);
// The B, I and U buttons show whether their style covers the selection.
void format_buttons(ecs::World& world);
// The panel follows its element on the stage.
void update_panel(ecs::World& world);
// Open drafts apply at the next `finish_input`.
void finish_all(ecs::World& world);
// A window going to the background applies its open drafts at once, while
// their document is still the one in front.
void leave(ecs::World& world);

}  // namespace tessarine::editor::stage_text

namespace tessarine::editor {

// The block editor a view edits: an on-stage draft's own, else its
// document's. None when the document is gone.
tsr_blocks::Editor* editor_of(ecs::World& world, ecs::Entity view);
const tsr_blocks::Editor* editor_of(const ecs::World& world, ecs::Entity view);

}  // namespace tessarine::editor
