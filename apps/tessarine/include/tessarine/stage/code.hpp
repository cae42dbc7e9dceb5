// The code walkthrough on the stage: while the author edits the steps of a
// code block, the slide preview is a work surface for the code drawn on the
// step being edited. Presses and drags over tokens select that code in the
// block editor, marks are selected, arrows re-anchored and labels moved or
// edited in place; single keys add marks; the overlay draws the handles, the
// arrow being aimed, the drag under way and a bar of mark buttons beside the
// selected code. Document changes go through the property store or the
// walkthrough commands; nothing here edits the walkthrough model directly.
// Points and rects are in slide units; distances the author feels are
// logical pixels (slide distance × display scale).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "deck_model/math.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/stage.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_deck/code_motion.hpp"
#include "tsr_design/menu.hpp"
#include "window/input.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tsr_deck {
struct SlideMap;
}
namespace tsr_design::tooltip {
struct CursorOverride;
}
namespace tessarine::preview {
struct Playback;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::stage::code {

using tsr_app_commands::walkthrough::CodeCommand;
using Rect = CodeRect;
using Vec2 = deck_model::Vec2;

// Markers on the overlay's nodes: every node it spawns, the aim band, the
// bar; the label and replace fields.
struct CodeOverlay {
  static constexpr const char* ecs_type_name = "tessarine::stage::code::CodeOverlay";
};
struct CodeConnectBand {
  static constexpr const char* ecs_type_name = "tessarine::stage::code::CodeConnectBand";
};
struct CodeHud {
  static constexpr const char* ecs_type_name = "tessarine::stage::code::CodeHud";
};
struct LabelField {
  static constexpr const char* ecs_type_name = "tessarine::stage::code::LabelField";
  std::uint64_t element = 0;
  std::uint64_t mark = 0;
  std::string text;  // the label when the field opened
  bool focused = false;
};
struct ReplaceField {
  static constexpr const char* ecs_type_name = "tessarine::stage::code::ReplaceField";
  std::uint64_t element = 0;
  bool focused = false;
};
// What a HUD button sends when clicked.
struct HudCommand {
  static constexpr const char* ecs_type_name = "tessarine::stage::code::HudCommand";
  CodeCommand command;
};
// A HUD drop-down's entries.
struct HudMenu {
  static constexpr const char* ecs_type_name = "tessarine::stage::code::HudMenu";
  std::vector<tsr_design::popover::MenuItem> items;
};

// The code element whose steps are edited, its layers on the slide and the
// walkthrough state shown; none unless all three are there.
struct Shown {
  code_steps::CodeTarget target;
  const tsr_deck::code_motion::WalkthroughLayers* layers = nullptr;
  std::size_t state = 0;
};
std::optional<Shown> shown(const state::Studio& studio, const preview::Playback& playback,
                           const tsr_deck::SlideMap& map);

// The first token box of the state whose bounding box holds the point
// (edges inside).
std::optional<std::pair<std::size_t, std::size_t>> token(
    const tsr_deck::code_motion::WalkthroughLayers& layers, std::size_t state, float x, float y);
bool contains(const Rect& rect, float px, float py);

// Selects in the editor the code under the tokens at a and b; a sentence
// for the status line when that code is not in the final code.
std::optional<std::string> select_tokens(const state::Studio& studio, tsr_blocks::Editor& editor,
                                         const preview::Playback& playback,
                                         const tsr_deck::SlideMap& map, Vec2 a, Vec2 b);

// Where the editor's code selection lies for the state; on-step false
// (and the whole code's box) when it is not drawn there.
std::optional<std::pair<Rect, bool>> selection_bounds(
    const state::Studio& studio, const tsr_blocks::Editor& editor,
    const tsr_deck::code_motion::WalkthroughLayers& layers, std::size_t state);

// The stage keys of step-editing mode (no modifier): H, L, B, A, S, Escape.
std::optional<CodeCommand> key(const state::Studio& studio, window::KeyCode code);

struct PointerAt {
  Vec2 position{};
  float scale = 1;  // the display scale, at least 0.001
  double now = 0;   // seconds of the stage clock
};
struct PointerFlags {
  bool pressed = false;  // the primary button went down this frame
  bool held = false;     // the primary button is down
  bool idle = false;     // the preview is not animating
};
// The stage pointer's first say each frame; true when it took the pointer.
// Walkthrough commands to send are appended to `sent`.
bool pointer(Stage& stage, state::Studio& studio, tsr_blocks::Editor& editor,
             const preview::Playback& playback, const tsr_deck::SlideMap& map, const PointerAt& at,
             PointerFlags flags, tsr_design::tooltip::CursorOverride& cursor,
             std::vector<CodeCommand>& sent);

// Distances that decide what a press takes, in logical pixels.
inline constexpr float kHandlePixels = 9.0f;
inline constexpr double kLabelDoubleClick = 0.45;

// The HUD's builders: a button that sends a command, a drop-down that opens
// a menu 2 px below itself, and a menu entry sending a command.
ecs::Entity hud_button(ecs::World& world, ecs::Entity bar, std::string_view label,
                       std::string_view tooltip, const CodeCommand& command);
ecs::Entity hud_menu(ecs::World& world, ecs::Entity bar, std::string_view label,
                     std::string_view tooltip, std::vector<tsr_design::popover::MenuItem> items);
tsr_design::popover::MenuItem command_item(std::string label, const CodeCommand& command);
// The bar with its ten children.
ecs::Entity spawn_hud(ecs::World& world, ecs::Entity parent, const Rect& selection, bool on_step,
                      float scale);
// The more menu's seven entries.
std::vector<tsr_design::popover::MenuItem> more_items();

// What the overlay drew last.
struct Snapshot {
  std::optional<CodeDrag> drag;
  std::vector<tsr_deck::code_motion::MarkHandle> handles;
  float scale = 0;
  std::optional<std::pair<Rect, bool>> selection;
  bool animating = false;
  std::optional<code_steps::Aiming> aim;
  bool target = false;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
struct OverlayMemory {
  std::optional<Snapshot> last;
};
// RenderPreview systems: the overlay, the label field, the replace field.
void overlay(ecs::World& world, ecs::Local<OverlayMemory> memory);
struct LabelFieldMemory {
  std::uint32_t frames = 0;
  ecs::MessageCursor<window::KeyboardInput> keys;
};
void label_field(ecs::World& world, ecs::Local<LabelFieldMemory> memory);
struct ReplaceFieldMemory {
  ecs::MessageCursor<window::KeyboardInput> keys;
};
void replace_field(ecs::World& world, ecs::Local<ReplaceFieldMemory> memory);
// Closes every label field at once (a window switch): a changed text is
// written when `commit` is set.
void finish_label(ecs::World& world, bool commit);

}  // namespace tessarine::stage::code
