// Context menus: a right click records what lies under the pointer, and one
// frame later (so the click's own selection is in the menu state) the menu
// for it opens at the click, built from the same entries as the menu bar.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/menu.hpp"
#include "tsr_design/context.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::menu::context {

enum class Kind : std::uint8_t {
  Slide = 0,          // a navigator thumbnail or a light table cell; value: the slide index
  NavigatorList = 1,  // the navigator's list outside a thumbnail
  Element = 2,        // an element on the stage
  Stage = 3,          // the stage outside any element
  EditorText = 4,     // sub-kind: 0 selection, 1 caret, 2 table cell, 3 embedded object
  TextField = 5,
  Toolbar = 6,
  None = 255,
};

struct Context {
  Kind kind = Kind::None;
  std::uint8_t sub = 0;
  std::uint64_t value = 0;
  friend bool operator==(const Context&, const Context&) = default;
};

// At most one request; a newer click replaces one not yet opened.
struct Pending {
  static constexpr const char* ecs_type_name = "tessarine::menu::context::Pending";
  std::vector<tsr_design::popover::MenuItem> preset;
  Context context;
  std::array<float, 2> position{};
  std::uint8_t delay = 0;

  void set(Context c, std::array<float, 2> at);
  void set_with_items(Context c, std::array<float, 2> at,
                      std::vector<tsr_design::popover::MenuItem> items);
  bool pending() const { return context.kind != Kind::None; }
};

// --- The requests of the surfaces that record their own.

// A navigator thumbnail's or a light table cell's, for a slide index:
// nothing while Project Settings is open or for a slide that is gone; the
// slide becomes the current one first. Whether a request was recorded.
bool request_slide(Pending& pending, state::Studio& studio, tsr_blocks::Editor& editor,
                   bool project_settings, std::uint64_t slide, std::array<float, 2> at);
// The stage's: on an element (which the stage has selected) or on its
// background.
void request_stage(Pending& pending, bool on_element, std::array<float, 2> at);
// What a context click in the block editor's text lies on besides text.
struct EditorSpot {
  // A table cell, with its merge items.
  std::optional<std::vector<tsr_design::popover::MenuItem>> table_cell;
  bool embedded_object = false;
};
// The block editor's: a table cell (its merge items first), an embedded
// object, a text selection or a caret.
void request_editor(Pending& pending, const tsr_blocks::Editor& editor, const EditorSpot& spot,
                    std::array<float, 2> at);

// The clipboard items named, in the order named.
std::vector<Entry> clipboard(const MenuState& s, const std::vector<std::string>& titles);
// For a window or screen capture, the items followed by a separator and
// "Choose Window…" or "Choose Display…", which opens the source picker;
// the other sources' items unchanged.
std::vector<Entry> with_capture(const MenuState& s, std::vector<Entry> items, CaptureSource source);
// The entries of the menu for a context.
std::vector<Entry> entries_for(const MenuState& s, const Context& c);

// Systems: `resolve` before the dispatcher, `open` after the menu update.
void resolve(ecs::World& world,
             ecs::Local<ecs::MessageCursor<tsr_design::context::ContextClick>> cursor);
void open(ecs::World& world);

}  // namespace tessarine::menu::context
