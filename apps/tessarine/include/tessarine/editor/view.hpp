#pragma once
// Editor views: one scrolling column of block rows placed in an editor area
// and bound to one open document. A view keeps what belongs to it and not
// to the document: its rows and their heights, its scroll, the memory of
// visual caret moves and vertical goals, its input rules, its clicks and
// the uncommitted input-method text. The host systems place views in their
// areas, pick the one that gets the keys, mount the rows near the visible
// part, route keys and pointer input to the document and draw the caret
// and selection over the rows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/editor/clipboard.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/editor/find.hpp"
#include "tessarine/editor/proofreading.hpp"
#include "tessarine/editor/render.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/selection.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/scrollbar.hpp"
#include "tsr_editor_ui/autocomplete.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/find.hpp"
#include "tsr_editor_ui/heights.hpp"
#include "tsr_editor_ui/input_rules.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "tsr_editor_ui/style.hpp"
#include "tsr_editor_ui/table.hpp"
#include "ui/math.hpp"
#include "window/input.hpp"

namespace tessarine::editor {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr const char* kDefaultHint =
    "Select text to format \u2022 Drag the grip to reorder \u2022 F2 toggles Vim";
// The double-click interval when the desktop gives none.
inline constexpr std::chrono::milliseconds kDefaultClickInterval{500};
// How far apart two presses of one multi-click may lie, in logical px.
inline constexpr float kClickSlop = 5.0f;

// Multi-click counting: the previous press and the running count.
struct Clicks {
  std::optional<Instant> previous;
  ui::Vec2 position{};
  std::uint8_t count = 0;

  // Records a press; 1 for a single click, 2 for a double click and so on,
  // saturating at 255.
  std::uint8_t press(Instant now, std::chrono::nanoseconds interval, ui::Vec2 at);
};

// The caret or anchor position a visual move left, with the revision it is
// good for and the side of a line wrap it stands on.
struct VisualMemory {
  std::size_t block = 0;
  std::size_t offset = 0;
  std::uint64_t revision = 0;
  bool upstream = false;
  friend bool operator==(const VisualMemory&, const VisualMemory&) = default;
};

// Where the last vertical move put the caret and the x it aims for (view
// pixels).
struct VerticalGoal {
  std::size_t block = 0;
  std::size_t offset = 0;
  std::uint64_t revision = 0;
  float x = 0;
  friend bool operator==(const VerticalGoal&, const VerticalGoal&) = default;
};

// The last double or triple click: the selection it left and the unit it
// selected, so a drag or a Shift-press extends by whole words or lines.
// Stale once the document's anchor or caret moved by other means.
struct MultiClick {
  std::optional<tsr_blocks::Position> anchor;
  tsr_blocks::Position caret;
  std::pair<tsr_blocks::Position, tsr_blocks::Position> unit;
  bool lines = false;
  friend bool operator==(const MultiClick&, const MultiClick&) = default;
};

// An inline picture pressed and maybe being dragged to another place in
// the text: pending until it has a drop position.
struct PictureDrag {
  std::size_t block = 0;
  std::uint64_t embed = 0;
  ui::Vec2 press{};  // logical px
  std::optional<tsr_blocks::Position> target;
};

// One editor view, on the surface node that carries it.
struct View {
  static constexpr const char* ecs_type_name = "tessarine::editor::View";

  ecs::Entity root{};
  std::optional<std::size_t> one_block;  // the only block shown and edited
  float saved_scroll = 0;                 // the scroll before `one_block` was set
  std::optional<VerticalGoal> vertical_goal;
  std::optional<VisualMemory> caret_memory;
  std::optional<VisualMemory> anchor_memory;
  tsr_editor_ui::heights::Heights heights;
  std::vector<std::uint64_t> block_ids;  // the blocks `heights` was built for
  std::optional<std::uint64_t> heights_revision;
  std::uint64_t structure_revision = UINT64_MAX;
  std::vector<std::size_t> separators;
  std::vector<std::uint8_t> list_levels;
  std::vector<std::string> markers;
  std::vector<bool> hidden;
  std::optional<std::size_t> hidden_for;  // the restriction `hidden` was made with
  std::string ime_text;
  std::optional<std::pair<std::size_t, std::size_t>> ime_selection;
  std::string hint = kDefaultHint;
  std::optional<clipboard::Pending> pending_clipboard;
  tsr_editor_ui::find::FindState find;
  tsr_editor_ui::input_rules::InputRules input_rules;
  tsr_editor_ui::autocomplete::State autocomplete;
  proofreading::State proofreading;
  // Where the caret was drawn last (logical window px), for the popups.
  std::optional<ui::Rect> caret_rect;
  Clicks clicks;
  std::optional<MultiClick> multi_click;
  std::optional<PictureDrag> picture_drag;
  // The table cell a press or the context menu opened: block, embed, row,
  // column.
  struct Cell {
    std::size_t block = 0;
    std::uint64_t embed = 0;
    std::size_t row = 0, col = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  std::optional<Cell> edited_cell;
  std::unordered_map<std::uint64_t, ecs::Entity> rows;  // by block id
  render::QuadMap quads;
  std::optional<std::pair<ecs::Entity, std::uint64_t>> document_key;
  std::size_t caret_block = 0;
  float width = 0;
  float viewport_height = 0;
  float scroll = 0;
  bool on_stage = false;
  // The view shows a browsed saved version's text, read-only; the live
  // document's scroll offset when the version came in, for the way back.
  bool version = false;
  float live_scroll = 0;
  // An on-stage view's Apply (Enter) or Cancel (Escape), not yet taken up.
  std::optional<stage_text::Finish> finish;
  bool pointer_selecting = false;
  std::optional<std::size_t> gutter_block;  // whose gutter buttons show
  std::optional<std::size_t> grip_block;    // dragged by its grip
  std::optional<std::size_t> drop_target;   // the gap a dragged block would go to
  bool scrollbar_took_pointer = false;
  tsr_design::scrollbar::OverlayScrollbar scrollbar;
  bool reveal_pending = true;
  // Collaborators' carets and their name labels as drawn last frame.
  std::vector<render::Peer> remote_peers;
  std::vector<render::RemoteLabel> remote_labels;

  static View create(ecs::Entity root);

  // Moves the caret to (block, offset) as a visual move that ends on the
  // upstream side when `upstream`, extending the selection when asked.
  void move_visual(tsr_blocks::Editor& editor, std::size_t block, std::size_t offset, bool upstream,
                   bool extend);
  // Whether the last visual move left the caret at exactly this position in
  // this revision, on the upstream side.
  bool affinity(std::size_t block, std::size_t offset, std::uint64_t revision) const;
};

// On the view: the editor area it is placed in.
struct ViewportOf {
  static constexpr const char* ecs_type_name = "tessarine::editor::ViewportOf";
  ecs::Entity area{};
  friend bool operator==(const ViewportOf&, const ViewportOf&) = default;
};

// What a window keeps of its main editor view while another window is
// active: its scroll offset.
struct ViewMemory {
  static constexpr const char* ecs_type_name = "tessarine::editor::ViewMemory";
  float scroll = 0;
  friend bool operator==(const ViewMemory&, const ViewMemory&) = default;
};
// "editor scrolled 12.5" while scrolled, else no description.
std::optional<std::string> describe_memory(const ViewMemory& memory);

// The window switch: every view of the incoming document starts afresh;
// the first main view takes the incoming memory; the outgoing memory is
// the first main view's before the reset. Nothing without a document or
// its studio.
std::optional<ViewMemory> swap_window_view(ecs::World& world, const windows::state::Switch& s,
                                           std::optional<ViewMemory> incoming);

// The argument, unchanged.
constexpr tsr_blocks::Position position(tsr_blocks::Position p) { return p; }

namespace host {

// The view that receives keys.
struct ActiveEditor {
  static constexpr const char* ecs_type_name = "tessarine::editor::host::ActiveEditor";
  std::optional<ecs::Entity> view;
};

// A view's own caret and selection while another view of its document is
// active, and the session it was taken in.
struct EditorSelection {
  static constexpr const char* ecs_type_name = "tessarine::editor::host::EditorSelection";
  std::optional<tsr_blocks::selection::SelectionBookmark> bookmark;
  std::optional<std::uint64_t> session;
  friend bool operator==(const EditorSelection&, const EditorSelection&) = default;
};

// A view showing one code block draws above the sheet around it.
inline constexpr std::int32_t kCodeSourceZIndex = 942;

// On an editor area: the one block a view placed in it shows and edits
// (a code block edited beside its animation steps).
struct CodeSource {
  static constexpr const char* ecs_type_name = "tessarine::editor::host::CodeSource";
  std::size_t block = 0;
  friend bool operator==(const CodeSource&, const CodeSource&) = default;
};

// The inputs a view's decorations were last computed from.
struct DecorStamp {
  static constexpr const char* ecs_type_name = "tessarine::editor::host::DecorStamp";
  struct Inputs {
    std::uint64_t derived = 0, props = 0;
    std::optional<std::size_t> slide;
    std::uint64_t session = 0;
    std::vector<std::uint64_t> selected;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  std::optional<Inputs> seen;
  friend bool operator==(const DecorStamp&, const DecorStamp&) = default;
};

// What `place_editor` makes of an area's logical rectangle: the host
// rectangle and whether it is parked off screen.
struct Placement {
  std::optional<ui::Rect> host;  // none: keep the one the host has
  bool parked = false;
};
Placement placement(ui::Rect area, ui::Rect current, bool presenting);

// The view that was active when `activate_selection` last ran.
struct Remembered {
  std::optional<ecs::Entity> view;
};

void release_window_focus(ecs::World& world);
void place_editor(ecs::World& world);
void activate_document(ecs::World& world);
void activate_selection(ecs::World& world, ecs::Local<Remembered> remembered);
// A view that starts afresh: its rows and overlays go, its state returns
// to a new view's with `key`, vim keeps only its on/off switch.
void reset_view(ecs::World& world, ecs::Entity view,
                std::optional<std::pair<ecs::Entity, std::uint64_t>> key);
// Views whose document entity got another file or session are reset.
void reset_replaced_documents(ecs::World& world);
// The editor style of the design theme (light or dark).
void sync_editor_style(ecs::World& world);
// Separator labels (transition, "Flat", builds), the caret's slide and the
// blocks of the selected elements, recomputed when their inputs change.
void sync_editor_decor(ecs::World& world);
// The label of a slide's separator: its transition's title, "Flat" and
// its build count, joined by " · ".
std::string slide_label(const state::Studio& studio, const tsr_model::deck::Slide& slide);
// A view in an area with a `CodeSource` shows that block alone and starts
// at its top; leaving the area's restriction returns to the old scroll.
void sync_code_source(ecs::World& world);

}  // namespace host

namespace render {

// The row look of block `i` in a view.
struct LookInputs {
  std::optional<tsr_blocks::Position> caret;
  std::optional<tsr_blocks::Position> anchor;
  const tsr_editor_ui::EditorDecor* decor = nullptr;
  std::span<const std::size_t> separators;
  std::span<const std::uint8_t> list_levels;
  std::span<const std::string> markers;
  std::size_t first_editable = 0;
  bool focused = false;
  bool version = false;
  std::string_view ime_text;
  std::optional<std::pair<std::size_t, std::size_t>> ime_selection;
};
tsr_editor_ui::render::RowLook row_look(const tsr_blocks::Editor& editor, std::size_t i,
                                        const LookInputs& in);

// The caption of a video or 3D model embed given the source's short name.
std::optional<std::string> media_caption(const tsr_blocks::Block& block);

// Where a caret block of [top, bottom) leaves the scroll offset y of a
// viewport h high; `table` blocks never count as tall.
float reveal(float top, float bottom, float y, float h, bool table);

// The style the rows were last built with.
struct StyleSeen {
  std::optional<tsr_editor_ui::style::EditorStyle> style;
};

// The top-left corners of a block's add and grip buttons (18 × 20 each),
// in view coordinates: centred on the block's first line, left of the
// text column.
struct GutterButtons {
  ui::Vec2 add, grip;
  friend bool operator==(const GutterButtons&, const GutterButtons&) = default;
};
inline constexpr ui::Vec2 kGutterButtonSize{18, 20};
GutterButtons gutter_buttons(const View& view, const tsr_editor_ui::style::EditorStyle& style,
                             const tsr_blocks::Block& block, std::size_t index,
                             std::size_t block_count);

// Marks a gutter node and says which part it is.
enum class GutterPart : std::uint8_t { SlideMark, AddButton, GripButton, AddStroke, GripDot };
struct GutterNode {
  static constexpr const char* ecs_type_name = "tessarine::editor::render::GutterPart";
  GutterPart part = GutterPart::SlideMark;
  friend bool operator==(const GutterNode&, const GutterNode&) = default;
};
// The current slide's bar and the add and grip buttons of the block under
// the pointer.
void gutter(ecs::World& world);

void setup(ecs::World& world);
void sync_rows(ecs::World& world, ecs::Local<StyleSeen> seen);
void surface(ecs::World& world);
// After the layout: measured row heights into the height tree and the caret
// and selection quads, asking for another frame when either moved.
void geometry(ecs::World& world);

}  // namespace render

namespace input {

// The key name of a press (the editor's short names), or none for keys the
// editor ignores.
std::optional<std::string> key_name(const tsr_design::keyboard::KeyedEvent& press);

// Types the text into the view's document: Markdown input rules, and a new
// paragraph first at a separator boundary, in one undo step. With the
// document's studio, vim's undo and redo go through its collaboration
// history when it has one.
void insert(tsr_blocks::Editor& editor, tsr_blocks_vim::VimAdapter& vim, View& view,
            std::string_view text, tsr_editor_ui::table::TableEditor* table = nullptr,
            state::Studio* studio = nullptr);

// Plain text from the clipboard at the caret: on one line in on-stage
// text, into an edited table cell, a new paragraph first on an empty
// slide, through vim while it inserts.
void paste(tsr_blocks::Editor& editor, tsr_blocks_vim::VimAdapter& vim,
           tsr_editor_ui::table::TableEditor& table, View& view, std::string_view text);

// Completes the view's clipboard operation once its transfer has a result,
// and only while the editor is still where the operation was asked for.
void settle_clipboard(ecs::World& world, ecs::Entity view_entity);

struct Mods {
  bool control = false, alt = false, command = false, shift = false;
};
// One editing command of a key name; `clipboard` starts copies, cuts and
// pastes.
void command(ecs::World& world, ecs::Entity view_entity, std::string_view name, Mods mods,
             clipboard::Clipboard& clipboard);

struct KeyboardState {
  ecs::MessageCursor<window::KeyboardInput> cursor;
  clipboard::Clipboard clipboard;
};
void keyboard(ecs::World& world, ecs::Local<KeyboardState> state);

// The input method into the active view: compositions are shown, commits
// typed; a view without the keyboard drops its composition.
void ime(ecs::World& world, ecs::Local<ecs::MessageCursor<window::Ime>> cursor);
void pointer(ecs::World& world, ecs::Local<ecs::MessageCursor<window::MouseWheel>> wheel);

// Secondary clicks into views: the view and the caret or table cell go to
// the place clicked and the menu system gets the editor menu's variant.
void context(ecs::World& world,
             ecs::Local<ecs::MessageCursor<tsr_design::context::ContextClick>> cursor);

// A press on the view's embeds: likes count up, attachments, pictures,
// media and shapes are selected, an inline picture also starts a drag,
// tables and charts open the cell under the pointer. Whether one took it.
bool embed_press(ecs::World& world, ecs::Entity view, ecs::Entity document, ui::Vec2 logical,
                 float scale);
// The (row, column) of a table or chart embed under a point of its
// control (logical px from its top-left corner, control `width` wide).
std::pair<std::size_t, std::size_t> table_cell_at(const tsr_editor_ui::render::TableGrid& grid,
                                                  const tsr_blocks::EmbedKind& kind, ui::Vec2 at,
                                                  float width);
// One frame of an inline picture drag: the drop position while moving,
// the move on release.
void picture_drag_step(ecs::World& world, ecs::Entity view, ecs::Entity document,
                       ui::Vec2 logical, float scale, bool inside, bool held, bool released);
// A block an inline picture can be dropped into: not code, a picture, a
// table or a separator, and holding no picture, table or media embed.
bool accepts_picture(const tsr_blocks::Block& block);

// A view takes typed text into its popups while its host has the keyboard,
// it is not on the stage, vim is off or inserting, and no table cell is
// edited.
bool typing_state(const ecs::World& world, ecs::Entity view);

}  // namespace input

namespace find {

// Menu and shortcut requests (and vim's "/") as queued find actions.
void requests(ecs::World& world);
struct CommandState {
  ecs::MessageCursor<tsr_editor_ui::find::FindCommand> bar;
  ecs::MessageCursor<window::KeyboardInput> keys;
};
// Queued actions, bar buttons and the keys of the find fields run against
// each view's document; a pending focus lands on its field.
void commands(ecs::World& world, ecs::Local<CommandState> state);
// The fields into the query, matches kept current, the vim search and the
// bar's widgets in step with the find state.
void sync(ecs::World& world);
}  // namespace find

namespace navigation {

// The gap a document y falls into: before the block whose upper half holds
// it, else after it; 0 above the first block or without blocks.
std::size_t boundary(const tsr_editor_ui::heights::Heights& heights, float y);

// Marks an overlay node of a view: the scrollbar thumb and the drop
// marker's line and dot.
enum class NavigationPart : std::uint8_t { Thumb, DropLine, DropDot };
struct NavigationNode {
  static constexpr const char* ecs_type_name = "tessarine::editor::navigation::NavigationPart";
  NavigationPart part = NavigationPart::Thumb;
  friend bool operator==(const NavigationNode&, const NavigationNode&) = default;
};
inline constexpr std::int32_t kNavigationZIndex = 20;

// The thumb and the drop marker placed over every view.
void draw(ecs::World& world);
// Presses and drags on the overlay scrollbar, before the text sees them.
void pointer(ecs::World& world);

}  // namespace navigation

namespace slash {
// The slash menu of every view refreshed from its document and drawn at
// the caret (after the layout).
void layout(ecs::World& world, ecs::Local<render::StyleSeen> seen);
// Pointer position, clicks and the wheel into the slash menus.
void pointer(ecs::World& world, ecs::Local<ecs::MessageCursor<window::MouseWheel>> wheel);
}  // namespace slash

namespace autocomplete {
// The word completions of the active view, refreshed and drawn at the caret.
void layout(ecs::World& world, ecs::Local<render::StyleSeen> seen);
}  // namespace autocomplete

}  // namespace tessarine::editor
