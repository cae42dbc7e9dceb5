// The slash menu and the word completions of editor views: each frame the
// host says whether a popup may be open, lets the widget refresh from the
// document and anchors it at the caret; the slash menu also takes the
// pointer.
#include <vector>

#include "tessarine/editor/view.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "tsr_editor_ui/table.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::editor {

namespace {

namespace doc = tsr_document_session::document;

// A snapshot of the view entities, so the callers can change the world while they go through it.
std::vector<ecs::Entity> views(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) out.push_back(e);
  return out;
}

struct PrimaryWindow {
  ui::Vec2 size;  // logical px
  // Empty while the pointer is outside the window or its position is unknown.
  std::optional<ui::Vec2> pointer;
};
// Gives nothing unless there is exactly one primary window.
std::optional<PrimaryWindow> primary(ecs::World& world) {
  std::optional<PrimaryWindow> out;
  std::size_t n = 0;
  for (auto [e, w] :
       world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    ++n;
    PrimaryWindow p{{w.resolution.width(), w.resolution.height()}, std::nullopt};
    // The far edges count as outside, so a pointer at x equal to the width is dropped.
    if (auto c = w.logical_cursor_position();
        c && c->first >= 0 && c->second >= 0 && c->first < p.size.x && c->second < p.size.y)
      p.pointer = ui::Vec2{c->first, c->second};
    out = p;
  }
  if (n != 1) return std::nullopt;
  return out;
}

// True the first time a style is seen and whenever it differs from the last one. The call stores
// what it saw, so asking twice in a frame with the same record gives false the second time.
bool style_changed(ecs::World& world, render::StyleSeen& seen) {
  const auto* style = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  if (!style) return false;
  const bool changed = !seen.style || !(*seen.style == *style);
  seen.style = *style;
  return changed;
}

}  // namespace

namespace input {

// The shared rule for whether typed text goes into the document; both popups open by it. A view
// lacking one of the four components counts as not typing. With vim keys off the mode does not
// matter, with them on it must be INSERT, and an open table cell always rules typing out.
bool typing_state(const ecs::World& world, ecs::Entity v) {
  const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
  const auto* view = world.get<View>(v);
  const auto* vim = world.get<tsr_editor_ui::EditorVim>(v);
  const auto* table = world.get<tsr_editor_ui::table::TableEditor>(v);
  if (!host || !view || !vim || !table) return false;
  const bool vim_typing =
      !vim->adapter.enabled() || std::string_view(vim->adapter.mode()) == "INSERT";
  return host->accepts_input && !view->on_stage && vim_typing && !table->active();
}

}  // namespace input

namespace slash {

// Refreshes each view's menu from its document and then draws it. Does nothing until the style
// resource exists.
void layout(ecs::World& world, ecs::Local<render::StyleSeen> seen) {
  const bool changed = style_changed(world, *seen);
  const auto* style_resource = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  if (!style_resource) return;
  const tsr_editor_ui::style::EditorStyle style = *style_resource;
  const auto window = primary(world);
  for (ecs::Entity v : views(world)) {
    tsr_blocks::Editor* editor = editor_of(world, v);
    if (!editor) continue;
    const bool may_open = input::typing_state(world, v);
    const View& view = *world.get<View>(v);
    const bool composing = may_open && !view.ime_text.empty();
    auto menu_mut = world.get_mut<tsr_editor_ui::slash::SlashMenu>(v);
    if (!menu_mut) continue;
    // Compare before writing, so an idle menu stays unchanged.
    tsr_editor_ui::slash::SlashMenu menu = menu_mut->read();
    // During an IME composition the menu keeps its state, as the text being composed is not
    // settled yet.
    if (!composing) menu.refresh(*editor, may_open);
    std::optional<ui::Rect> caret;
    // An inactive menu, or one without a known window to fit into, is drawn with no caret to hang
    // from.
    if (menu.is_active() && window) caret = view.caret_rect;
    // Taken before draw, which may change the world that the view reference points into.
    const ecs::Entity root = view.root;
    menu.draw(world, style, caret, window ? window->size : ui::Vec2{}, composing, root);
    (void)changed;
    // Fetched again because draw had the world in between. Bypassing change detection keeps this
    // write, made every frame, from marking the menu as changed.
    if (auto again = world.get_mut<tsr_editor_ui::slash::SlashMenu>(v))
      again->bypass_change_detection() = std::move(menu);
  }
}

// Passes the pointer, click and wheel to each menu that is open or still has a hover.
void pointer(ecs::World& world, ecs::Local<ecs::MessageCursor<window::MouseWheel>> wheel_cursor) {
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* buttons = world.get_resource<window::MouseButtons>();
  // An open popover takes away the click alone; hover and wheel still reach the menu.
  const bool click = buttons && buttons->just_pressed(window::MouseButton::Left) &&
                     !(popovers && popovers->is_open());
  float lines = 0;
  // Read before the window check, so old wheel messages do not pile up for a later frame.
  if (auto* q = world.messages<window::MouseWheel>()) {
    wheel_cursor->read(*q, [&](const window::MouseWheel& m) {
      // Pixel scrolling counts 40 px as one line, so 120 px make 3 lines.
      lines += m.unit == window::MouseScrollUnit::Line ? m.y : m.y / 40.0f;
    });
  }
  const auto window = primary(world);
  if (!window) return;
  for (ecs::Entity v : views(world)) {
    tsr_blocks::Editor* editor = editor_of(world, v);
    if (!editor) continue;
    const bool permitted = input::typing_state(world, v);
    const bool composing = !world.get<View>(v)->ime_text.empty();
    const bool vim = world.get<tsr_editor_ui::EditorVim>(v)->adapter.enabled();
    auto menu = world.get_mut<tsr_editor_ui::slash::SlashMenu>(v);
    // A closed menu is still handled while its hover is set, so that leftover state reaches
    // handle_pointer too.
    if (!menu || (!menu->read().is_active() && !menu->read().hover)) continue;
    // A true result asks for the caret to be brought into view.
    if (menu->get().handle_pointer(*editor, window->pointer, click, permitted, composing, vim,
                                   lines))
      world.get_mut<View>(v)->get().reveal_pending = true;
  }
}

}  // namespace slash

namespace autocomplete {

// Refreshes the completions of each view and draws them at the caret. Views without an editor or a
// studio on their document are skipped.
void layout(ecs::World& world, ecs::Local<render::StyleSeen> seen) {
  const bool changed = style_changed(world, *seen);
  const auto* style_resource = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  if (!style_resource) return;
  const tsr_editor_ui::style::EditorStyle style = *style_resource;
  const auto* active = world.get_resource<host::ActiveEditor>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  // A missing chrome resource counts as switched on.
  const bool switched_on = !chrome || chrome->autocomplete;
  for (ecs::Entity v : views(world)) {
    tsr_blocks::Editor* editor = editor_of(world, v);
    const auto* of = world.get<ViewDocument>(v);
    const auto* studio = of ? world.get<state::Studio>(of->document) : nullptr;
    if (!editor || !studio) continue;
    const auto* menu = world.get<tsr_editor_ui::slash::SlashMenu>(v);
    const View& now = *world.get<View>(v);
    // Completions need the active view, and they give way to an IME composition and to an open
    // slash menu, so the two popups do not compete for the caret. One-block views never get them.
    // The result is handed to refresh even when false, so the state is updated in that case as
    // well.
    const bool permitted = active && active->view == v && switched_on &&
                           input::typing_state(world, v) && now.ime_text.empty() &&
                           !(menu && menu->is_active()) && !now.one_block;
    auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>();
    // Lets the completions ask for a wake-up at a given time, when no input would otherwise cause
    // a frame. Without the schedule resource the request is dropped.
    const tsr_editor_ui::autocomplete::Deadlines wake =
        [deadlines](tsr_editor_ui::autocomplete::Clock::time_point at) {
          if (deadlines) deadlines->request(at);
        };
    // The spell checker adds its completions to the deck's own words.
    std::optional<tsr_editor_ui::autocomplete::Backend> completions;
    if (const auto* checker = world.get_resource<proofreading::Checker>(); checker && checker->completion)
      completions = [completer = checker->completion](std::string_view text, std::size_t start,
                                                      std::size_t end) {
        return completer->complete_word(text, {start, end});
      };
    View& view = world.get_mut<View>(v)->get();
    // Without a spell checker a null backend is passed, leaving the deck's own words as the
    // source.
    view.autocomplete.refresh(*editor, (*studio)->deck.slides, permitted,
                              completions ? &*completions : nullptr, &wake,
                              tsr_editor_ui::autocomplete::Clock::now());
    std::optional<tsr_editor_ui::autocomplete::CaretGeometry> caret;
    // The geometry carries the caret's left edge, top and bottom and then the host's bounds. It
    // stays empty when the popup is inactive or the caret has no rectangle.
    if (view.autocomplete.is_active() && view.caret_rect) {
      const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
      caret = tsr_editor_ui::autocomplete::CaretGeometry{view.caret_rect->min.x,
                                                         view.caret_rect->min.y,
                                                         view.caret_rect->max.y,
                                                         host->min_x,
                                                         host->min_y,
                                                         host->max_x,
                                                         host->max_y};
    }
    // Moved out of the view because draw changes the world that holds it. The view is looked up
    // again afterwards to put the state back, and leaving that out would lose the popup's state.
    tsr_editor_ui::autocomplete::State state = std::move(view.autocomplete);
    state.draw(world, caret, style, view.root, changed);
    world.get_mut<View>(v)->get().autocomplete = std::move(state);
  }
}

}  // namespace autocomplete

}  // namespace tessarine::editor
