// The search field: the header's button, the box over the mode switcher,
// the keys that move the highlight and reveal, and the header's rules.
#include <algorithm>
#include <string>
#include <vector>

#include "tessarine/inspector/panel.hpp"
#include "tessarine/inspector/search.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::inspector::search {

namespace {

namespace tokens = tsr_design::tokens;
using layout::nodes::child;
using layout::nodes::edit_node;
using layout::nodes::marked;
using tokens::Tok;
using Command = tsr_app_commands::command::Command;

// Search input travels from key presses, form edits and the search command into the
// InspectorSearch resource, and the header is drawn from that resource and the input focus.
// spawn_button and spawn_field build the nodes with marker components, by which field_input and
// sync_header find them later. field_input keeps the field's text and the query equal: the text
// leads while the field has focus, and the query leads otherwise. sync_header then decides which
// parts of the header are seen.
void wake(ecs::World& world, std::uint32_t frames) {
  if (auto w = world.resource_mut<tsr_design::wake::Wake>()) w->get().frames(frames);
}

std::optional<ecs::Entity> focused_entity(const ecs::World& world) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  return focus ? focus->get() : std::nullopt;
}

std::string text_of(const ecs::World& world, ecs::Entity input) {
  const auto* field = world.get<ui::EditableText>(input);
  return field ? field->text : std::string();
}

// Nodes already in the wanted state are left untouched. A node that was hidden comes back as Flex,
// whatever display it had before.
void set_display(ecs::World& world, ecs::Entity e, bool on) {
  const auto* n = world.get<ui::Node>(e);
  if (!n || (n->display != ui::Display::None) == on) return;
  edit_node(world, e, [&](ui::Node& node) { node.display = on ? ui::Display::Flex : ui::Display::None; });
}

// An entity without a Visibility component gets one; otherwise it is inserted only on a change.
void set_visible(ecs::World& world, ecs::Entity e, bool on) {
  const ui::Visibility want = on ? ui::Visibility::Inherited : ui::Visibility::Hidden;
  const auto* now = world.get<ui::Visibility>(e);
  if (!now || *now != want) world.insert(e, want);
}

// An unknown icon name spawns nothing. The icon is left out of picking so that it is not itself a
// target over the box.
void icon(ecs::World& world, ecs::Entity parent, std::string_view name, Tok colour, float size) {
  if (const auto i = tsr_design::icons::Icon::from_name(name)) {
    const ecs::Entity e = tsr_design::icons::spawn_icon(world, parent, *i, colour, size);
    world.insert(e, ui::Pickable::ignore());
  }
}

ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string text, Tok fg, ui::Node node = {}) {
  const ecs::Entity e = child(world, parent, std::move(node));
  tokens::text(std::move(text), tokens::ty::body(), tokens::tok(fg, false)).insert_into(world, e);
  // The layout component is looked up after the text has been inserted, and wrapping is turned off
  // if it is there, which keeps the text on one line.
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{fg});
  return e;
}

// Clearing is sent as a form edit without a value. field_input reads that as empty text, so the
// button takes the same route as any other edit of the field.
void on_clear(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  world.write_message(spec::FormEdit{tsr_design::form::field::FieldId::from(kSearchField), std::nullopt, std::nullopt});
}

}  // namespace

// Replaces the text and leaves the cursor at its end with nothing selected. Text that is already
// equal returns early, so the user's cursor and selection survive repeated calls.
void set_text(ecs::World& world, ecs::Entity input, std::string_view text) {
  const auto* field = world.get<ui::EditableText>(input);
  if (!field || field->text == text) return;
  // Queued edits were meant for the old text, so they are dropped before the new text goes in.
  tsr_design::keyboard::drop_queued_edits(world, input);
  auto edit = world.get_mut<ui::EditableText>(input);
  auto& f = edit->get();
  f.text = std::string(text);
  // The cursor is a byte offset into the UTF-8 text, and an anchor equal to it means an empty
  // selection.
  f.cursor = f.anchor = static_cast<std::uint32_t>(f.text.size());
  f.preedit.clear();
}

// The button carries the same command kind that field_input treats as a summons.
ecs::Entity spawn_button(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity button = layout::icon_btn(world, parent, Command(Command::Kind::InspectorSearch), "search", "", 28);
  world.insert(button, tsr_design::tooltip::Tooltip::parse(tsr_design::keyboard::is_mac(world)
                                                               ? "Search Settings|\u21E7\u2318F"
                                                               : "Search Settings|Ctrl+Shift+F"));
  world.insert(button, SearchButton{});
  return button;
}

// Returns the box, which starts undisplayed; sync_header shows it once the field has focus or a
// query exists.
ecs::Entity spawn_field(ecs::World& world, ecs::Entity parent) {
  ui::Node box_node;
  box_node.position_type = ui::PositionType::Absolute;
  box_node.left = ui::Val::px(72);
  box_node.right = ui::Val::px(72);
  box_node.height = ui::Val::px(28);
  box_node.display = ui::Display::None;
  box_node.align_items = ui::Align::Center;
  box_node.column_gap = ui::Val::px(6);
  box_node.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(4), ui::Val::zero(), ui::Val::zero()};
  box_node.overflow = ui::Overflow::clip();
  box_node.border = ui::UiRect::all(ui::Val::px(1));
  const ecs::Entity box = child(world, parent, box_node);
  world.insert(box, ui::BorderRadius::px(6));
  world.insert(box, ui::Outline{ui::Val::px(2), ui::Val::px(1), ui::Color::none()});
  world.insert(box, tokens::Bg{Tok(5)});
  world.insert(box, tokens::HoverBg{Tok(6)});
  world.insert(box, tokens::SelectedBg{Tok(3)});
  world.insert(box, tokens::BorderTok{Tok(5)});
  world.insert(box, tokens::SelectedBorder{Tok(19)});
  world.insert(box, tokens::OutlineTok{Tok(63)});
  // sync_header sets this to whether the field has focus, so the selected colours and the ring
  // follow the focus.
  world.insert(box, tokens::Selected{false});
  world.insert(box, tsr_design::form::RingWhenSelected{});
  world.insert(box, SearchBox{});

  icon(world, box, "search", Tok(16), 14);
  ui::Node input_node;
  input_node.flex_grow = 1;
  // Without a zero minimum a flex item does not shrink below its content, and a long query would
  // push the clear button out of the box.
  input_node.min_width = ui::Val::zero();
  const ecs::Entity input = text_node(world, box, "", Tok(14), input_node);
  world.insert(input, ui::EditableText{});
  // field_input compares this key with incoming form edits, so both have to use kSearchField.
  world.insert(input, tsr_design::form::Bound{tsr_design::form::field::FieldId::from(kSearchField)});
  world.insert(input, SearchField{});
  // A press anywhere on the box types into the field.
  world.observe(box, [input](ecs::Trigger<ui::AcquireFocus>& t, ecs::World& w) {
    t.propagate(false);
    w.init_resource<ui::InputFocus>().set(input);
  });

  ui::Node hint_node;
  hint_node.position_type = ui::PositionType::Absolute;
  // 29 is the sum of the border 1, padding 8, icon 14 and gap 6 that come before the input, so the
  // hint lies about where typed text begins. Change it along with them.
  hint_node.left = ui::Val::px(29);
  const ecs::Entity hint = text_node(world, box, "Search Settings", Tok(16), hint_node);
  world.insert(hint, ui::Pickable::ignore());
  world.insert(hint, SearchHint{});

  ui::Node clear_node;
  clear_node.width = ui::Val::px(16);
  clear_node.height = ui::Val::px(16);
  clear_node.justify_content = ui::Align::Center;
  clear_node.align_items = ui::Align::Center;
  const ecs::Entity clear = child(world, box, clear_node);
  world.insert(clear, ui::BorderRadius::max());
  world.insert(clear, tokens::Bg{Tok(63)});
  world.insert(clear, tokens::HoverBg{Tok(7)});
  world.insert(clear, ui::Visibility::Hidden);
  world.insert(clear, tsr_design::tooltip::Tooltip::new_("Clear Search"));
  world.insert(clear, SearchClear{});
  world.observe(clear, &on_clear);
  if (const auto close = tsr_design::icons::Icon::from_name("close"))
    (void)tsr_design::tooltip::spawn_tinted_icon(world, clear, *close,
                                                 tsr_design::tooltip::IconTint{Tok(16), Tok(14), std::nullopt, clear},
                                                 10);
  return box;
}

// Runs in a fixed order: summons, pending refocus, form edits, keys, then matching the text with
// the query. Later steps rely on the focus and text the earlier ones leave behind.
void field_input(ecs::World& world, ecs::Local<FieldMemory> memory) {
  bool summoned = false;
  // The queues and key presses are read before the early return below, so input that arrives while
  // there is no field is used up and not acted on later.
  if (const auto* queue = world.messages<Command>())
    memory->commands.read(*queue, [&](const Command& c) { summoned = summoned || c.kind() == Command::Kind::InspectorSearch; });
  std::optional<std::string> edited;
  if (const auto* queue = world.messages<spec::FormEdit>())
    memory->edits.read(*queue, [&](const spec::FormEdit& e) {
      if (e.key.as_str() != kSearchField) return;
      // The last edit read wins, and an edit with no value or a value that is not text counts as
      // empty.
      edited = e.value && e.value->is_text() ? std::string(e.value->as_str().value_or("")) : std::string();
    });
  const auto presses = tsr_design::keyboard::read_presses(world, memory->keys);
  const auto fields = marked<SearchField>(world);
  if (fields.size() != 1 || !world.get_resource<InspectorSearch>()) return;
  const ecs::Entity field = fields.front();
  const auto search = [&]() -> InspectorSearch& { return world.resource_mut<InspectorSearch>()->get(); };

  if (summoned) {
    // The inspector is brought into view first, with project settings closed and the dock in
    // inspector mode, so that focus does not land in a field nobody can see.
    if (auto chrome = world.resource_mut<layout::Chrome>()) {
      chrome->get().show_inspector();
      if (chrome->read().project_settings) chrome->get().set_project_settings(false, 0);
    }
    if (auto mode = world.resource_mut<panel::DockMode>(); mode && mode->read().value != panel::DockMode::Inspector)
      mode->get().value = panel::DockMode::Inspector;
    world.init_resource<ui::InputFocus>().set(field);
    // Typing replaces a query already there.
    if (auto text = world.get_mut<ui::EditableText>(field)) {
      text->get().anchor = 0;
      text->get().cursor = static_cast<std::uint32_t>(text->read().text.size());
    }
    wake(world, 6);
  }
  // Escape sets this flag after clearing a query. Focus returns to the field on the next run, and
  // the flag is dropped so that this happens once.
  if (world.get_resource<InspectorSearch>()->refocus) {
    search().refocus = false;
    world.init_resource<ui::InputFocus>().set(field);
  }
  if (edited) {
    set_text(world, field, *edited);
    if (*edited != world.get_resource<InspectorSearch>()->query) {
      search().query = *edited;
      // A new query brings new results, so the highlight goes back to the first row.
      search().highlighted = 0;
    }
    wake(world, 6);
  }

  bool focused = focused_entity(world) == field;
  // Keys also count on the run in which focus has just left, so an Enter or Escape is still
  // handled if something else took the focus first.
  if (focused || memory->was_focused) {
    for (const auto& press : presses) {
      const auto& key = press.event.logical_key;
      const auto* results = world.get_resource<SearchResults>();
      const std::size_t shown = results ? results->shown.size() : 0;
      // Read afresh for each press, so two ArrowDown presses in one run move the highlight two
      // rows.
      const InspectorSearch& now = *world.get_resource<InspectorSearch>();
      if (key.is_named("Enter")) {
        if (shown == 0) continue;
        // The highlight may lie past the end of a shorter result list; Enter then reveals the
        // first row.
        const std::size_t row = now.highlighted < shown ? now.highlighted : 0;
        world.write_message(RevealSetting{results->shown[row].place});
      } else if (key.is_named("ArrowDown")) {
        // Stops at the last row: with 3 rows and highlight 2, the smaller of 3 and 2 stays 2. The
        // check for rows matters because shown - 1 would wrap around at zero.
        if (shown > 0) search().highlighted = std::min(now.highlighted + 1, shown - 1);
      } else if (key.is_named("ArrowUp")) {
        if (now.highlighted > 0) search().highlighted = now.highlighted - 1;
      } else if (key.is_named("Escape")) {
        // Escape works in two steps: with a query it clears the text and asks to keep focus, and
        // with an empty query it gives the focus up, provided the field still holds it.
        if (now.query.empty()) {
          if (focused_entity(world) == field) world.resource_mut<ui::InputFocus>()->get().clear();
        } else {
          search().query.clear();
          search().highlighted = 0;
          set_text(world, field, "");
          search().refocus = true;
        }
        wake(world, 6);
      }
    }
    // Escape may have cleared the focus, so it is looked up again before the text is compared and
    // remembered.
    focused = focused_entity(world) == field;
  }

  const std::string text = text_of(world, field);
  // A field at rest takes its text from the query, so changes made elsewhere show up in it. On the
  // run in which focus leaves, the other branch still applies, and the last typed characters reach
  // the query.
  if (!focused && !memory->was_focused) {
    if (text != world.get_resource<InspectorSearch>()->query)
      set_text(world, field, world.get_resource<InspectorSearch>()->query);
  } else if (!world.get_resource<InspectorSearch>()->refocus && text != world.get_resource<InspectorSearch>()->query) {
    search().query = text;
    search().highlighted = 0;
    wake(world, 6);
  }
  memory->was_focused = focused;
}

// The box is open while the field has focus or holds a query, and the mode switcher and search
// button give way to it. With focus and no text the hint shows; with the query "font" and no focus
// the box stays open, unselected, with the clear button in view.
void sync_header(ecs::World& world) {
  const auto focus = focused_entity(world);
  const bool focused = focus && world.has<SearchField>(*focus);
  const auto* search = world.get_resource<InspectorSearch>();
  const bool typed = search && !search->query.empty();
  const bool open = focused || typed;
  for (const ecs::Entity e : marked<SearchBox>(world)) {
    set_display(world, e, open);
    const auto* selected = world.get<tokens::Selected>(e);
    if (!selected || selected->value != focused) world.insert(e, tokens::Selected{focused});
  }
  for (const ecs::Entity e : marked<panel::ModeSwitcher>(world)) set_display(world, e, !open);
  for (const ecs::Entity e : marked<SearchButton>(world)) set_visible(world, e, !open);
  for (const ecs::Entity e : marked<SearchHint>(world)) set_visible(world, e, !typed);
  for (const ecs::Entity e : marked<SearchClear>(world)) set_visible(world, e, typed);
}

}  // namespace tessarine::inspector::search
