// Working in the open light table: clicks and double clicks on cells, the
// grid keys, the commands that open and close it or act on the current
// slide; and the plugin that registers every light table system.
#include <algorithm>
#include <vector>

#include "deck_runtime/keyboard.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::lighttable {

namespace doc = tsr_document_session::document;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using window::KeyCode;

namespace {

// Turns clicks, keys and commands into a new current slide, an opened or closed table, or a
// message that other systems act on. Clicks arrive through the observer on each cell, keys through
// the keyboard queue and commands through their own cursor; the key and click paths both change
// the slide through the studio and the document's editor. The columns that sync stores in
// LightTable decide how far an up or down key moves, and last_click there pairs two clicks into a
// double click. The plugin at the end fixes the order in which the systems run.
constexpr double kDoubleClick = 0.5;

LightTable init_table() { return LightTable{}; }

// Closes the table and hands the keys to the editor as well. Escape closes it without setting
// editor_focus.
void close_to_editor(ecs::World& world, state::Studio& studio) {
  if (auto chrome = world.resource_mut<layout::Chrome>()) (*chrome)->set_light_table(false);
  studio->editor_focus = true;
}

}  // namespace

// A slide that is already current isn't selected again; the answer is then whether it exists,
// which is false for an empty deck.
bool select(state::Studio& studio, doc::EditorDocument& document, std::size_t index) {
  if (index == studio->current) return studio->current_slide() != nullptr;
  return studio.select_slide(document.editor, index);
}

// Works on positions alone and changes nothing. An empty deck gives 0, a current past the end
// counts as the last slide, and 0 columns, as before the first layout, count as 1.
std::size_t move_target(Move move, std::size_t current, std::size_t count, std::size_t columns) {
  if (count == 0) return 0;
  const std::size_t last = count - 1;
  const std::size_t i = std::min(current, last);
  const std::size_t c = std::max<std::size_t>(columns, 1);
  switch (move) {
    case Move::End: return last;
    case Move::Home: return 0;
    case Move::Down:
      // With 10 slides in 4 columns, Down goes from 5 to 9. From 6 there is nothing below, but a
      // further row exists (1 < 2), so it goes to the last slide, 9. From 8, already in the last
      // row, it stays.
      if (i + c <= last) return i + c;
      return i / c < last / c ? last : i;
    // Up stays where it is in the first row, whereas Left and Right run on across row ends.
    case Move::Up: return i >= c ? i - c : i;
    case Move::Left: return i > 0 ? i - 1 : 0;
    case Move::Right: return std::min(i + 1, last);
  }
  return i;
}

void on_cell_click(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  const auto* found = world.get<LightCell>(t.target());
  if (found == nullptr || t->event.button != ui::PointerButton::Primary) return;
  // Copied out, since the mutable borrows of the world below could leave the pointer stale.
  const LightCell cell = *found;
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return;
  auto document = world.get_mut<doc::EditorDocument>(*entity);
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!document || !studio) return;
  // Looks the slide up by its session and key, not by the cell's index, so a deck that changed
  // since the cell was filled can't lead to the wrong slide. The lookup bypasses change detection
  // because it may select nothing.
  const auto index = navigator::SlideTarget::resolve(cell.target.session, cell.target.key,
                                                     studio->bypass_change_detection(), document->read());
  if (!index || !select(studio->get(), document->get(), *index)) return;
  const auto* time = world.get_resource<ecs::Time>();
  const double now = time ? time->elapsed_secs() : 0.0;
  auto table = world.resource_mut<LightTable>();
  if (!table) return;
  // The earlier click is taken out before it is judged, so a double click leaves nothing behind
  // and a third click starts a new pair.
  const auto previous = table->read().last_click;
  (*table)->last_click.reset();
  // Both clicks must be on the same slide and less than half a second apart: 10.0 and 10.4 close
  // the table, 10.0 and 10.5 do not.
  if (previous && previous->first == *index && now - previous->second < kDoubleClick) {
    close_to_editor(world, studio->get());
    return;
  }
  (*table)->last_click = std::pair{*index, now};
}

void keys(ecs::World& world, ecs::Local<KeyState> state) {
  // Lives on between runs. It is set while something else owns the keys and makes the first run
  // after that drop its keys too, so the press that closes a popover isn't also taken by the grid.
  bool* swallow = &state->swallow;
  std::vector<KeyCode> pressed;
  std::optional<ecs::Entity> primary;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primary = e;
  // The queue is read before any early return. Keys pressed while the table is closed or blocked
  // are thereby used up and don't act later.
  if (auto* queue = world.messages<window::KeyboardInput>())
    state->cursor.read(*queue, [&](const window::KeyboardInput& k) {
      if (k.state == window::ButtonState::Pressed && primary && k.window == *primary) pressed.push_back(k.key_code);
    });
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (chrome == nullptr || !chrome->light_table) {
    *swallow = false;
    return;
  }
  const auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* reorder = world.get_resource<tsr_design::reorder::Reorder>();
  const auto* settings = world.get_resource<tessarine::settings::Settings>();
  // A press focuses the node it lands on, a thumbnail or a button too; only
  // a focused text field keeps the light table's keys.
  if ((popover && popover->has_popover()) || ui::text_field_focused(world) || (reorder && reorder->drag) ||
      (settings && settings->modal_open())) {
    *swallow = true;
    return;
  }
  // This hold, unlike the cases above, doesn't count as an open popover here, so it is asked for
  // by name.
  const bool held = popover && popover->held("unsaved-changes");
  // The old value is saved before it is overwritten, as both the last run and this one can block
  // the keys.
  const bool previous = *swallow;
  *swallow = held;
  if (previous || held || world.get_resource<engine::Presenting>() != nullptr || pressed.empty()) return;

  const auto* input = world.get_resource<window::KeyCodeInput>();
  const auto down = [&](KeyCode a, KeyCode b) { return input && (input->pressed(a) || input->pressed(b)); };
  const bool mac = platform::native::is_mac();
  const bool command = mac ? down(KeyCode::MetaLeft, KeyCode::MetaRight) : down(KeyCode::ControlLeft, KeyCode::ControlRight);
  // On a Mac, Control is a further modifier; elsewhere it is already the command key.
  const bool extra = down(KeyCode::AltLeft, KeyCode::AltRight) || (mac && down(KeyCode::ControlLeft, KeyCode::ControlRight));

  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return;
  for (const KeyCode raw : pressed) {
    // An arrow reached through a Control combination comes back as a mapped key. Such a key moves
    // the selection even though a modifier is down, which is why the test after the switch lets it
    // through.
    const auto mapped = input ? deck_runtime::keyboard::control_arrow(*input, raw) : std::nullopt;
    const KeyCode k = mapped.value_or(raw);
    // Borrowed anew for each key, since the key before may have written messages or changed
    // resources.
    auto studio = world.get_mut<state::Studio>(*entity);
    auto document = world.get_mut<doc::EditorDocument>(*entity);
    if (!studio || !document) return;
    std::optional<Move> move;
    switch (k) {
      case KeyCode::Backspace:
      case KeyCode::Delete:
        // Sent as a message and not carried out here, and just for the bare key.
        if (!command && !extra) world.write_message(Command::DeleteSlide(studio->read()->current));
        break;
      case KeyCode::Enter:
      case KeyCode::NumpadEnter:
        if (!command) close_to_editor(world, studio->get());
        break;
      case KeyCode::Escape:
        if (auto c = world.resource_mut<layout::Chrome>()) (*c)->set_light_table(false);
        break;
      case KeyCode::ArrowDown: move = Move::Down; break;
      case KeyCode::ArrowUp: move = Move::Up; break;
      case KeyCode::ArrowLeft: move = Move::Left; break;
      case KeyCode::ArrowRight: move = Move::Right; break;
      case KeyCode::Home: move = Move::Home; break;
      case KeyCode::End: move = Move::End; break;
      default: break;
    }
    if (!move || (!mapped && (command || extra))) continue;
    const auto* table = world.get_resource<LightTable>();
    const std::size_t columns = table ? table->columns : 1;
    const std::size_t n = studio->read()->deck.slides.size();
    const std::size_t target = move_target(*move, studio->read()->current, n, columns);
    // At the edge of the grid the target is the current slide, and select_slide isn't called for
    // it.
    const bool ok = target != studio->read()->current ? studio->get().select_slide(document->get().editor, target)
                                                       : studio->get()->current_slide() != nullptr;
    // Set even when the slide stayed the same, so that Left on the first slide scrolls it back
    // into view.
    if (ok)
      if (auto t = world.resource_mut<LightTable>()) (*t)->reveal = true;
  }
}

void commands(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor) {
  std::vector<Command> seen;
  // Gathered first, because the loop below writes to the same queue.
  if (auto* queue = world.messages<Command>()) cursor->read(*queue, [&](const Command& c) { seen.push_back(c); });
  for (const Command& c : seen) {
    auto chrome = world.resource_mut<layout::Chrome>();
    if (!chrome) return;
    // Read again for each command, so two toggles in one batch cancel out.
    const bool open = chrome->read().light_table;
    // Empty when no document is active; the command is then sent without an index.
    const auto current = [&]() -> std::optional<std::size_t> {
      const auto entity = doc::active_document_entity(world);
      const auto* studio = entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
      if (studio == nullptr) return std::nullopt;
      return (*studio)->current;
    };
    switch (c.kind()) {
      case Kind::LightTable:
        // The toggle does nothing during a presentation, in either direction.
        if (world.get_resource<engine::Presenting>() == nullptr) (*chrome)->set_light_table(!open);
        break;
      // While the table is open, commands meant for an element act on the current slide instead.
      case Kind::Duplicate:
        if (open) world.write_message(Command::DuplicateSlide(current()));
        break;
      case Kind::DeleteElement:
        if (open) world.write_message(Command::DeleteSlide(current()));
        break;
      // Both lead to something outside the table, so it makes way.
      case Kind::ShowPane:
      case Kind::GoTo:
        if (open) (*chrome)->set_light_table(false);
        break;
      default: break;
    }
  }
}

void LightTablePlugin::build(ecs::App& app) {
  windows::state::window_resource<LightTable>(app, &init_table);
  windows::state::on_enter(app, &snap_sheet);
  windows::state::on_rest(app, &snap_sheet);
  app.init_resource<LightTable>();
  using tsr_ui_schedule::UiPhase;
  // Placed before handle_actions so that the commands written for a key are already queued when
  // that system runs.
  app.add_systems(ecs::Update, ecs::system("tessarine::lighttable::keys", &keys)
                                   .after("tessarine::actions::shortcuts::shortcuts")
                                   .before("tessarine::actions::handle_actions")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  // Comes after both, so it sees commands written by keys or by handle_actions in the same update.
  app.add_systems(ecs::Update, ecs::system("tessarine::lighttable::commands", &commands)
                                   .after("tessarine::actions::handle_actions")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  // mount goes first, so a sheet added in this update is there for animate.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::lighttable::mount", &mount),
                                          ecs::system("tessarine::lighttable::animate", &animate))
                                   .in_set(tsr_ui_schedule::set(UiPhase::Shell)));
  // Chained because rings reads the cells and the reveal flag that sync has just written.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::lighttable::sync", &sync),
                                          ecs::system("tessarine::lighttable::rings", &rings))
                                   .after("tessarine::navigator::rebuild_navigator")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Navigator)));
}

}  // namespace tessarine::lighttable
