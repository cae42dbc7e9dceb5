// The prompt field's keys and the composer's attach menu. The text widget
// queues its own edit for a key after the observers have seen it, so a key
// taken here drops that edit through `EngineEditFixups`.
#include "internal.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/state.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/picking.hpp"

namespace tessarine::agent::panel::native {

namespace {

namespace c = tsr_agent::composer;
namespace keyboard = tsr_design::keyboard;
using tsr_agent::Action;
using tsr_agent::Mode;
using Key = ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>;

// Handles the prompt field's keys and builds the menu behind the attach button. prompt_keys works
// through Return, the arrows and Escape in that order, looking at the mention and command lists
// that completions gives for the current text. The highlighted row and the dismissed text live in
// the Slash resource, read through slash_of and written through set_slash. A click on the button
// runs open_attach_menu, which asks attach_menu for entries that fit the session's mode.
constexpr std::size_t kKeptAttachments = 7;

// Drops the widget's own edit for this key once it is queued.
void drop_widget_edit(ecs::World& world, ecs::Entity field, const window::KeyboardInput& key,
                      keyboard::Modifiers held, bool multiline) {
  // key_edit works out which edit the widget would make of this key under the same modifiers. If
  // it would make none, there is nothing to drop.
  if (auto edit = ui::key_edit(key, held.command(), held.shift(), multiline))
    world.init_resource<keyboard::EngineEditFixups>().fixups.push_back({field, std::move(*edit), std::nullopt, 0});
}

// Creates the resource on first use and returns it without marking it as changed, so this is for
// reading. Changes go through set_slash.
Slash& slash_of(ecs::World& world) {
  if (world.get_resource<Slash>() == nullptr) world.init_resource<Slash>();
  return world.resource_mut<Slash>()->bypass_change_detection();
}

// Marks the resource as changed. It expects the resource to exist, which prompt_keys ensures by
// calling slash_of first.
void set_slash(ecs::World& world, auto change) { change(world.resource_mut<Slash>()->get()); }

// True while the current session's phase is Showing, in which case Return refines the result
// instead of submitting anew.
bool showing_result(ecs::World& world) {
  auto* state = world.get_resource<session::State>();
  if (state == nullptr || !state->current) return false;
  const auto found = state->sessions.find(*state->current);
  return found != state->sessions.end() && std::holds_alternative<session::Showing>(found->second.phase.value);
}

tsr_design::popover::MenuItem item(Action action, std::string label, bool checked, bool disabled) {
  return tsr_design::popover::MenuItem::new_(tsr_design::action::Action::message(std::move(action)), std::move(label), "")
      .checked_(checked)
      .disabled_(disabled);
}

void open_attach_menu(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  // Stopped before the disabled check, so a click on a disabled button does not reach its parents
  // either.
  t.propagate(false);
  if (const auto* off = world.get<tsr_design::tokens::Disabled>(t.target()); off && off->value) return;
  auto items = attach_menu(world);
  // A mode without entries opens no menu.
  if (!items.empty()) world.write_message(tsr_design::popover::OpenMenu{std::move(items), t.target(), true});
}
}  // namespace

// Takes a key by stopping its propagation and, where the widget would act on it too, dropping the
// widget's edit. Keys it does not want return early and go on as usual.
void prompt_keys(Key& t, ecs::World& world) {
  const window::KeyboardInput& key = t->input;
  if (key.state != window::ButtonState::Pressed) return;
  const ecs::Entity field = t.target();
  if (world.get<c::Prompt>(field) == nullptr) return;
  const auto* editable = world.get<ui::EditableText>(field);
  // A non-empty preedit means an input method is composing; Return, Escape and the arrows then
  // belong to it.
  if (editable == nullptr || !editable->preedit.empty()) return;
  const std::string text = editable->text;
  const bool multiline = editable->multiline;
  // While a shared-chat message is edited there are no lists: Return
  // saves the edit and Escape cancels it.
  const bool editing = editing_shared(world);
  // slash_of runs here ahead of every set_slash below, so the resource is in place by then.
  const Completions lists = completions(world, text, slash_of(world));
  const std::size_t rows = lists.rows();
  const keyboard::Modifiers held = keyboard::held(world);
  const bool escape = key.key_code == window::KeyCode::Escape;
  const bool enter = key.key_code == window::KeyCode::Enter || key.key_code == window::KeyCode::NumpadEnter;

  // On Linux Control fills the Command bits: Ctrl+Return is `edits`', and
  // Ctrl+Escape is Escape. Alt lets every other key pass.
  if (held.alt() && !escape) return;
  if (enter) {
    if (held.command()) {
      // `edits` submits; the line feed the widget queues for it goes.
      drop_widget_edit(world, field, key, held, multiline);
      return;
    }
    t.propagate(false);
    if (held.shift()) {
      drop_widget_edit(world, field, key, held, multiline);
      // Shift+Return puts in the line break itself after dropping the widget's edit, so the result
      // does not hang on what the widget makes of the key.
      world.init_resource<ui::TextEdits>().push(field, ui::TextEdit::insert("\n"));
      return;
    }
    drop_widget_edit(world, field, key, held, multiline);
    const std::size_t selected = slash_of(world).selected;
    // The order of these checks decides what Return means: saving an edit comes first, then a
    // mention, then a command, and only then submitting.
    if (editing) {
      world.write_message(Action{Action::SaveChatEdit{}});
      return;
    }
    if (!lists.mentions.empty()) {
      // The list may have shrunk since the row was chosen. With selected at 5 and three mentions
      // left, the last one, index 2, is taken.
      insert_mention(world, field, lists.mentions[std::min(lists.mentions.size() - 1, selected)]);
      return;
    }
    if (lists.commands && !lists.commands->empty()) {
      run_command(world, (*lists.commands)[std::min(lists.commands->size() - 1, selected)], field);
      return;
    }
    world.write_message(showing_result(world) ? Action{Action::Refine{}} : Action{Action::Submit{}});
    return;
  }
  const bool up = key.key_code == window::KeyCode::ArrowUp, down = key.key_code == window::KeyCode::ArrowDown;
  // With no rows the arrows move the caret as usual. Shift and Command combinations are also left
  // to the widget.
  if ((up || down) && rows != 0 && !held.shift() && !held.command()) {
    drop_widget_edit(world, field, key, held, multiline);
    // n is the last index, and both directions wrap. With 4 rows, down from 3 gives 0 and up from
    // 0 gives 3. A stale selection of 9 goes to 0 on down; on up it is first cut to 3 and gives 2.
    const std::size_t n = rows - 1, s = slash_of(world).selected;
    std::size_t next = 0;
    if (down) {
      next = s >= n ? 0 : s + 1;
    } else {
      const std::size_t h = std::min(n, s);
      next = h == 0 ? n : h - 1;
    }
    set_slash(world, [&](Slash& slash) { slash.selected = next; });
    t.propagate(false);
    return;
  }
  // Cancelling an edit comes before dismissing lists, so one Escape does only one of the two.
  if (escape && editing) {
    world.write_message(Action{Action::CancelChatEdit{}});
    t.propagate(false);
    return;
  }
  if (escape && rows != 0) {
    // Remembers the very text the lists were dismissed over, not just that they were. An Escape
    // with no rows and no edit travels on to other observers.
    set_slash(world, [&](Slash& slash) { slash.dismissed = text; });
    t.propagate(false);
  }
}

// Builds the entries afresh from the active session, so ticks and disabled states are those at the
// moment of the click. No session, or a mode other than the two below, gives an empty list.
std::vector<tsr_design::popover::MenuItem> attach_menu(ecs::World& world) {
  auto state = world.resource_mut<session::State>();
  const session::Session* s = state ? state->bypass_change_detection().active() : nullptr;
  if (s == nullptr) return {};
  const session::Selection& sel = s->selection;
  if (sel.mode == Mode::Design) {
    // Disabled from the eighth attachment on: with 7 held another can still be added, with 8 it
    // cannot.
    const bool full = sel.attachments.size() > kKeptAttachments;
    return {item(Action{Action::AttachImage{}}, "Add Image\u2026", false, full),
            item(Action{Action::AttachFile{}}, "Add File\u2026", false, full),
            item(Action{Action::AttachSelection{}}, "Attach Selection", sel.attach_selection, false)};
  }
  if (sel.mode == Mode::GenerateImage) {
    auto studio = editor::document::DocumentWorld(world).studio();
    const bool picture = studio && (**studio)->media_selection.has_value();
    // Disabled only when nothing is selected and the option is off. Once it is on, it can be
    // switched off even after the selection has gone.
    return {item(Action{Action::EditSelectedImage{}}, "Edit Selected Image", sel.edit_picture,
                 !picture && !sel.edit_picture)};
  }
  return {};
}

void attach_button(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity button =
      tsr_design::form::controls::buttons::spawn_button(world, parent, tsr_design::action::Action{},
                                                        "icon:plus Add files and more",
                                                        tsr_design::form::spec::ButtonStyle::Icon(26));
  world.insert(button, c::ComposerButton{Action{Action::AttachFile{}}});
  // The click goes to this observer, which opens the menu; the entries there send their own
  // actions.
  world.observe(button, &open_attach_menu);
}

}  // namespace tessarine::agent::panel::native
