/*
 * Carries out the commands that concern the application more than the deck: clipboard chords,
 * window closing, full screen, help, the effects menu, and two that become form edits.
 * handle_app_commands copies the waiting commands out of the queue with a cursor of its own, drops
 * those the chrome covers, and hands the rest to a helper or deals with them in place. Several
 * outcomes leave as messages or key presses for other systems instead of direct changes.
 */
#include "tessarine/actions/app.hpp"

#include <vector>

#include "tessarine/actions/menus.hpp"
#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/menu/keys.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::actions::app {

namespace {

using Kind = Command::Kind;
namespace doc = tsr_document_session::document;

// Null when no document is active or the active one has no studio, so callers test the pointer
// before use.
state::Studio* front_studio(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity) return nullptr;
  auto studio = world.get_mut<state::Studio>(*entity);
  return studio ? &studio->get() : nullptr;
}

// Cut, Copy, Paste and Select All from a menu: the chord goes to whatever
// holds the keyboard, the text editor when nothing else does.
void edit_chord(ecs::World& world, const Command& command) {
  if (world.get_resource<engine::Presenting>()) return;
  const auto* focus = world.get_resource<ui::InputFocus>();
  const bool field_focus = focus && focus->get().has_value();
  const auto* stage = world.get_resource<stage::Stage>();
  const bool stage_focus = stage && stage->focused;
  const auto entity = doc::active_document_entity(world);
  const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  const bool editor_focus = studio && (*studio)->editor_focus;
  // With the stage focused, Select All is not turned into a chord; going on would reach the
  // fallback below and pull the focus to the text editor.
  if (command.kind() == Kind::SelectAll && !field_focus && !editor_focus && stage_focus) return;
  // The keyframe timeline's keys take the chord while it shows them.
  bool timeline = false;
  if (const auto* view = world.get_resource<keyframes::KeyframeView>(); view && !stage_focus && view->shows_keys()) {
    // Cut and Copy belong to the timeline only while keys are selected, Paste only while a clip is
    // held; otherwise the chord falls through to the text editor.
    switch (command.kind()) {
      case Kind::Cut:
      case Kind::Copy: timeline = !view->selection.empty(); break;
      case Kind::Paste: timeline = view->clip.has_value(); break;
      default: timeline = true; break;
    }
  }
  if (!field_focus && !editor_focus && !timeline && studio) {
    // The focus has to be set before the press, so that the chord finds the editor holding the
    // keyboard.
    if (auto* s = front_studio(world)) s->session().editor_focus = true;
  }
  const auto shortcut = shortcuts::shortcut_of(command, tsr_design::keyboard::is_mac(world));
  if (!shortcut) return;
  if (auto* presses = world.get_resource<menu::keys::KeyPresses>()) presses->press(*shortcut);
}

// Prefers a focused window that is not a document window and falls back to the first primary
// window. Only a request is written; closing is up to whoever handles it.
void close_focused_window(ecs::World& world) {
  std::optional<ecs::Entity> target;
  for (auto [e, w] : world.query<ecs::Entity, const window::Window>()) {
    if (w.focused && !world.get<windows::DocumentWindow>(e)) {
      target = e;
      break;
    }
  }
  if (!target) {
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
      target = e;
      break;
    }
  }
  if (target) world.write_message(window::WindowCloseRequested{*target});
}

void toggle_full_screen(ecs::World& world) {
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
    auto w = world.get_mut<window::Window>(e);
    if (!w) return;
    // The state is asked of the platform each time, not kept in a flag, so the toggle also follows
    // a full screen entered by other means.
    const bool full = platform::native::is_fullscreen(w->read());
    platform::native::set_fullscreen(*w, !full);
    return;
  }
}

// The menus' shortcut labels as a list at the title button.
void shortcuts_help(ecs::World& world) {
  std::vector<ecs::Entity> titles;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::TitleButton>>()) titles.push_back(e);
  const auto* bar = world.get_resource<menu::MenuBar>();
  // The list needs one unambiguous anchor: with no title button, or with two, nothing opens.
  if (titles.size() != 1 || !bar) return;
  tsr_design::popover::OpenList open;
  open.title = "Keyboard Shortcuts";
  for (const auto& row : bar->shortcut_labels(tsr_design::keyboard::is_mac(world))) {
    std::string title = row.title;
    // Trailing ellipses are cut off by whole characters: "Export…" takes 9 bytes in UTF-8, the
    // ellipsis 3 of them, and 6 remain.
    constexpr std::string_view ellipsis = "\u2026";
    while (title.ends_with(ellipsis)) title.resize(title.size() - ellipsis.size());
    tsr_design::popover::ListRow r;
    r.title = row.label + "  " + title;
    r.detail = row.path;
    open.rows.push_back(std::move(r));
  }
  open.anchor = titles.front();
  world.write_message(std::move(open));
}

}  // namespace

void handle_app_commands(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  // Copied out before a handler runs, because handlers write messages and change the world
  // themselves.
  std::vector<Command> commands;
  if (auto* queue = world.messages<Command>()) cursor->read(*queue, [&](const Command& c) { commands.push_back(c); });
  for (const Command& c : commands) {
    if (const auto* chrome = world.get_resource<layout::Chrome>(); chrome && chrome->covers(c)) continue;
    switch (c.kind()) {
      case Kind::Cut:
      case Kind::Copy:
      case Kind::Paste:
      case Kind::SelectAll: edit_chord(world, c); break;
      case Kind::CloseFocusedWindow: close_focused_window(world); break;
      case Kind::ToggleFullScreen: toggle_full_screen(world); break;
      case Kind::UserGuide:
        if (const auto link = platform::presentation_link(kUserGuide)) platform::native::open_presentation_link(*link);
        break;
      case Kind::AddEffect: menus::open_effects(world); break;
      case Kind::ShortcutsHelp: shortcuts_help(world); break;
      case Kind::ShowPane:
        if (const auto* pane = c.get<tsr_document_session::Pane>()) {
          tsr_design::form::spec::FormEdit edit;
          edit.key = tsr_inspector_ui::bindings::field(tsr_inspector_ui::bindings::UiField::Pane);
          edit.value = tsr_model::props::PropValue::text(std::string(tsr_document_session::id(*pane)));
          world.write_message(std::move(edit));
        }
        break;
      case Kind::Align: {
        const auto* studio = front_studio(world);
        const auto* align = c.get<tsr_app_commands::command::payload::OptionalAlign>();
        if (!studio || !align || !(*studio)->current_element()) break;
        tsr_design::form::spec::FormEdit edit;
        edit.key =
            tsr_inspector_ui::bindings::property(tsr_inspector_ui::bindings::Scope::Element, "block_alignment");
        // A payload without an alignment still sends the edit, its value left as constructed; a
        // missing payload sends nothing. Keep the two cases apart.
        if (align->align) {
          edit.value = tsr_model::props::PropValue::text(std::string(tsr_app_commands::command::id(*align->align)));
        }
        world.write_message(std::move(edit));
        break;
      }
      default: break;
    }
  }
}

}  // namespace tessarine::actions::app
