// The script editor's sheet: a centred panel over a full-window backdrop
// with the script's settings, its source with the check result under it,
// and the Preview, Cancel and Save buttons. Built once per opening.
#include <algorithm>
#include <cmath>

#include "tessarine/layout/nodes.hpp"
#include "tessarine/scripting/modal.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_model/titlecase.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::scripting::modal {

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
namespace spec = tsr_design::form::spec;
namespace scripts = tsr_model::scripts;
using tokens::Tok;
using tsr_model::props::Owner;

// Colour roles of the sheet, as design tokens.
constexpr Tok kPrimary{14}, kSecondary{15}, kTertiary{16}, kSheet{2}, kWell{5}, kRule{11}, kBorder{10}, kScrim{59};

using tsr_design::nodes::node;

// Text made through here starts with wrapping off, so labels stay on one line; the read-only
// source in spawn has to switch its line breaking on afterwards.
ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg, tsr_design::nodes::Wrap::No);
}

// Clicks end here: nothing behind the sheet sees them.
void stop_clicks(ecs::World& world, ecs::Entity e) {
  // Stopping propagation ends the bubbling at this entity. Spawn puts this on the backdrop as well
  // as the panel, so a click beside the panel is swallowed and does not close the sheet.
  world.observe(e, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World&) { t.propagate(false); });
}

// Makes a row holding only its label cell and returns the row; the caller adds the second cell, so
// the control lands to the right of the label.
ecs::Entity field_row(ecs::World& world, ecs::Entity parent, std::string_view label) {
  ui::Node row;
  row.min_height = tokens::text_px(28);
  row.column_gap = ui::Val::px(12);
  row.align_items = ui::Align::Center;
  const ecs::Entity e = node(world, parent, row);
  ui::Node cell;
  cell.width = tokens::text_px(92);
  // Without this a wide control could squeeze the label cell, and the labels would no longer line
  // up from row to row.
  cell.flex_shrink = 0;
  cell.justify_content = ui::Align::End;
  const ecs::Entity label_cell = node(world, e, cell);
  (void)text(world, label_cell, std::string(label), tokens::ty::body(), kSecondary);
  return e;
}

// The zero basis with grow 1 gives the control whatever width the label leaves. The zero minimum
// lets the cell become narrower than its content instead of pushing the row wider than the sheet.
ecs::Entity control_cell(ecs::World& world, ecs::Entity row) {
  ui::Node cell;
  cell.flex_grow = 1;
  cell.flex_basis = ui::Val::zero();
  cell.min_width = ui::Val::zero();
  cell.column_gap = ui::Val::px(8);
  cell.align_items = ui::Align::Center;
  return node(world, row, cell);
}

// Returns the whole row and not the control, so that spawn can tag it with TriggerRow and fill can
// hide label and control together.
ecs::Entity control_row(ecs::World& world, ecs::Entity parent, std::string_view label, spec::RowSpec row) {
  const ecs::Entity e = field_row(world, parent, label);
  tsr_design::form::controls::spawn_control(world, control_cell(world, e), row);
  return e;
}

// In each pair the first string is the value the form stores and the second is the label the user
// reads. All pairs go into one group, in the order given.
std::vector<spec::ChoiceGroup> group_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
  spec::ChoiceGroup group;
  for (const auto& [value, label] : pairs) group.choices.push_back(spec::Choice::new_(value, label));
  return {std::move(group)};
}

// A press is sent as a ModalAction message and is handled later by actions, so nothing in the
// sheet calls save or preview directly.
ecs::Entity button(ecs::World& world, ecs::Entity parent, ModalAction::Kind kind, std::string_view label,
                   spec::ButtonStyle style) {
  return buttons::spawn_message_button(world, parent, ModalAction{kind}, label, style);
}

}  // namespace

// Gathers what the sheet needs from the document into plain values, so that spawn can change the
// world without holding on to the studio. The result is a snapshot: a later rename of an element
// or slide does not reach a sheet already built.
SheetInputs sheet_inputs(const state::Studio& studio, const Open& open) {
  const auto& state = studio.session();
  SheetInputs in;
  // A script owned by the deck is a library item. It gets the shorter form, without target,
  // direction or delay.
  in.library_form = open.owner.kind == Owner::Deck;
  in.title = in.library_form ? "Library Script" : "Script";
  if (open.library) in.library_name = open.library->second;
  // Called on the spot, this gives the slide that holds the owning element, or null if the owner
  // is not an element or the element is gone. Null leaves the target list with its first entry
  // only.
  const auto* slide_of_element = [&]() -> const tsr_model::deck::Slide* {
    if (open.owner.kind != Owner::Element) return nullptr;
    const auto found = state.deck.element(open.owner.id);
    return found ? found->first : nullptr;
  }();
  switch (open.owner.kind) {
    case Owner::Element: {
      const auto found = state.deck.element(open.owner.id);
      // The index counts from zero and the user's slide numbers from one, so index 0 reads "slide
      // 1". An element that cannot be found is named by its id.
      in.subtitle = found ? "On \u201c" + found->second->name(state.props) + "\u201d \u00b7 slide " +
                                std::to_string(found->first->index + 1)
                          : "On element " + std::to_string(open.owner.id);
      break;
    }
    case Owner::Slide: {
      // A slide owner is looked up by key, not by position, so the number shown follows the
      // slide's current index. If no slide matches, the subtitle stays empty.
      const auto it = std::ranges::find(state.deck.slides, open.owner.id, &tsr_model::deck::Slide::key);
      if (it != state.deck.slides.end())
        in.subtitle = "On slide " + std::to_string(it->index + 1) + " \u201c" + it->title() + "\u201d";
      break;
    }
    case Owner::Deck: {
      const auto entry = scripts::library_item(state.props, open.item);
      in.subtitle = "Library: " + (entry ? entry->name : std::string()) + " \u00b7 used by " +
                    std::to_string(scripts::uses(state.props, open.item).size());
      break;
    }
  }
  using T = scripts::Trigger;
  const std::pair<T, const char*> triggers[] = {{T::Enter, "Enter"},         {T::Leave, "Leave"},
                                                {T::BuildIn, "Build In"},     {T::BuildOut, "Build Out"},
                                                {T::Appear, "Appear"},       {T::Disappear, "Disappear"},
                                                {T::Click, "Click"},         {T::Swipe, "Swipe"}};
  // The library form offers all eight triggers, since its item has no owner to test against. Other
  // scripts get only those that fit their kind of owner.
  for (const auto& [trigger, label] : triggers)
    if (in.library_form || scripts::fits(trigger, open.owner.kind))
      in.triggers.emplace_back(std::string(scripts::name(trigger)), label);
  if (!in.library_form) {
    // The empty value stands for no target; fill writes the same empty string when the draft has
    // none, which selects this entry.
    in.targets.emplace_back("", open.owner.kind == Owner::Slide ? "Any element" : "Itself");
    const tsr_model::deck::Slide* slide = slide_of_element;
    if (open.owner.kind == Owner::Slide) {
      const auto it = std::ranges::find(state.deck.slides, open.owner.id, &tsr_model::deck::Slide::key);
      if (it != state.deck.slides.end()) slide = &*it;
    }
    // An element's script skips its own element, because "Itself" already covers it. A slide's
    // script lists every element on the slide.
    if (slide != nullptr)
      for (const auto& element : slide->elements)
        if (open.owner.kind != Owner::Element || element.id != open.owner.id)
          in.targets.emplace_back(std::to_string(element.id), element.name(state.props));
  }
  // Counts the rows above the source that can show at once. Four are Description, Trigger, Delay
  // and one of Target or Direction, which fill never shows together; a linked script adds its
  // Source row. A new field row has to be counted here too.
  const int rows = (in.library_form ? 2 : 4) + (open.library ? 1 : 0);
  in.lines = static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::floor((356.0 - 34.0 * rows) / 18.0)), 6, 24));
  return in;
}

// Builds the tree and returns the backdrop, its root, which show keeps so that despawning it takes
// the sheet away. No draft values are set here: fill writes them once it sees the new
// ScriptDialog.
ecs::Entity spawn(ecs::World& world, const SheetInputs& in) {
  ui::Node backdrop_node;
  backdrop_node.position_type = ui::PositionType::Absolute;
  backdrop_node.left = ui::Val::zero();
  backdrop_node.top = ui::Val::zero();
  backdrop_node.width = ui::Val::vw(100);
  backdrop_node.height = ui::Val::vh(100);
  backdrop_node.align_items = ui::Align::Center;
  backdrop_node.justify_content = ui::Align::Center;
  const ecs::Entity backdrop = world.spawn(std::move(backdrop_node));
  world.insert(backdrop, ui::GlobalZIndex{940});
  world.insert(backdrop, tokens::Bg{kScrim});
  stop_clicks(world, backdrop);

  ui::Node panel_node;
  panel_node.flex_direction = ui::FlexDirection::Column;
  panel_node.width = ui::Val::px(760);
  panel_node.height = ui::Val::px(560);
  // The limits shrink the fixed size in a small window, leaving some backdrop visible around the
  // panel.
  panel_node.max_width = ui::Val::vw(95);
  panel_node.max_height = ui::Val::vh(95);
  panel_node.border = ui::UiRect::all(ui::Val::px(1));
  panel_node.overflow = ui::Overflow::clip();
  const ecs::Entity panel = node(world, backdrop, panel_node);
  world.insert(panel, ui::BorderRadius::px(10));
  world.insert(panel, tokens::Bg{kSheet});
  world.insert(panel, tokens::BorderTok{kBorder});
  world.insert(panel, tokens::ShadowTok{3});
  // The marker by which fill notices a newly built sheet and finds the panel to put the form
  // values on.
  world.insert(panel, ScriptDialog{});
  // Empty until fill replaces it with the draft's values.
  world.insert(panel, spec::InstanceValues{});
  world.insert(panel, tsr_design::tab::TabScope{});
  stop_clicks(world, panel);

  // Header: title, subtitle, close.
  ui::Node header_node;
  header_node.height = ui::Val::px(40);
  header_node.flex_shrink = 0;
  header_node.padding = ui::UiRect{ui::Val::px(20), ui::Val::px(8), ui::Val::zero(), ui::Val::zero()};
  header_node.column_gap = ui::Val::px(10);
  header_node.align_items = ui::Align::Center;
  header_node.border = ui::UiRect::bottom_(ui::Val::px(1));
  const ecs::Entity header = node(world, panel, header_node);
  world.insert(header, tokens::BorderTok{kRule});
  (void)text(world, header, in.title, tokens::ty::title(), kPrimary);
  ui::Node subtitle_box;
  // Growing pushes the close button to the right edge, while the zero minimum and the clipping cut
  // off a long subtitle instead of moving the button out of the panel.
  subtitle_box.flex_grow = 1;
  subtitle_box.min_width = ui::Val::zero();
  subtitle_box.overflow = ui::Overflow::clip();
  const ecs::Entity subtitle = text(world, node(world, header, subtitle_box), in.subtitle, tokens::ty::small(), kTertiary);
  world.insert(subtitle, Subtitle{});
  // Sends the same Cancel as the footer button, so both close the sheet by one path.
  const ecs::Entity close = button(world, header, ModalAction::Cancel, "icon:close Cancel|esc", spec::ButtonStyle::Icon(24));
  world.insert(close, tsr_design::tooltip::Tooltip::parse("Cancel|esc"));

  // Fields.
  ui::Node fields_node;
  fields_node.flex_direction = ui::FlexDirection::Column;
  fields_node.flex_grow = 1;
  fields_node.padding = ui::UiRect::all(ui::Val::px(20));
  fields_node.row_gap = ui::Val::px(6);
  // Lets this column shrink below its content, so the fixed header and footer keep their height
  // when the window is low.
  fields_node.min_height = ui::Val::zero();
  const ecs::Entity fields = node(world, panel, fields_node);
  // The keys must match those fill sets and Draft::edit accepts; a control under another key would
  // show no value from the draft.
  const auto row = [](std::string_view k, spec::Control control) { return spec::RowSpec::new_("", key(k), std::move(control)); };
  (void)control_row(world, fields, "Description", row("description", spec::Control::Text{}));
  (void)control_row(world, fields, in.library_form ? "Offered as" : "Trigger",
                    row("trigger", spec::Control::Picker{group_of(in.triggers), "Trigger"}));
  if (!in.library_form) {
    const ecs::Entity target =
        control_row(world, fields, "Target", row("trigger.target", spec::Control::Picker{group_of(in.targets), "Itself"}));
    // False marks the row for Appear and Disappear, true the one for Swipe. Both rows exist from
    // the start, and fill switches their display as the trigger changes.
    world.insert(target, TriggerRow{false});
    std::vector<spec::Choice> directions;
    // The stored value is the plain name, the same string fill writes for the draft's direction;
    // only the label is title-cased.
    for (const auto d : {scripts::SwipeDirection::Any, scripts::SwipeDirection::Left, scripts::SwipeDirection::Right,
                         scripts::SwipeDirection::Up, scripts::SwipeDirection::Down})
      directions.push_back(spec::Choice::new_(std::string(scripts::name(d)), tsr_model::titlecase(scripts::name(d))));
    const ecs::Entity direction =
        control_row(world, fields, "Direction", row("trigger.direction", spec::Control::Segmented{std::move(directions)}));
    world.insert(direction, TriggerRow{true});
    (void)control_row(world, fields, "Delay", row("trigger.delay", spec::Control::Number{" s", 0, 600, 0.1, 2}));
  }
  // Set only for a script linked to the library. Its source belongs to the library item, so the
  // row offers to edit that item or to detach from it.
  if (in.library_name) {
    const ecs::Entity linked = field_row(world, fields, "Source");
    const ecs::Entity cell = control_cell(world, linked);
    ui::Node name_box;
    name_box.flex_grow = 1;
    name_box.min_width = ui::Val::zero();
    name_box.overflow = ui::Overflow::clip();
    (void)text(world, node(world, cell, name_box), "Library: " + *in.library_name, tokens::ty::body(), kPrimary);
    (void)button(world, cell, ModalAction::EditLibrary, "Edit Library Script", spec::ButtonStyle::Outlined());
    (void)button(world, cell, ModalAction::Detach, "Detach", spec::ButtonStyle::Outlined());
  }

  // The source with its check result.
  ui::Node source_node;
  source_node.flex_grow = 1;
  source_node.min_height = ui::Val::zero();
  source_node.column_gap = ui::Val::px(12);
  const ecs::Entity source_row = node(world, fields, source_node);
  ui::Node label_cell;
  // Has to equal the label width in field_row, or this label falls out of the column.
  label_cell.width = tokens::text_px(92);
  label_cell.flex_shrink = 0;
  // Equal to the top padding of the read-only well, which brings the label level with the first
  // line of source.
  label_cell.margin = ui::UiRect::top_(ui::Val::px(5));
  label_cell.justify_content = ui::Align::End;
  (void)text(world, node(world, source_row, label_cell), "Source", tokens::ty::body(), kSecondary);
  ui::Node editor_node;
  editor_node.flex_direction = ui::FlexDirection::Column;
  editor_node.flex_grow = 1;
  editor_node.flex_basis = ui::Val::zero();
  editor_node.min_width = ui::Val::zero();
  editor_node.row_gap = ui::Val::px(6);
  const ecs::Entity editor = node(world, source_row, editor_node);
  // The extra 10 px are the 5 px above and below the text, so 12 lines make 226 px. The editable
  // and the read-only source share this height.
  const float height = static_cast<float>(in.lines) * 18.0F + 10.0F;
  if (in.library_name) {
    ui::Node box;
    box.height = ui::Val::px(height);
    box.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(5), ui::Val::px(5)};
    box.overflow = ui::Overflow::clip();
    const ecs::Entity well = node(world, editor, box);
    world.insert(well, ui::BorderRadius::px(6));
    world.insert(well, tokens::Bg{kWell});
    const ecs::Entity shown = text(world, well, std::string(), tokens::ty::mono(), kSecondary);
    // Undoes the no-wrap setting of the text helper, so that long source lines break within the
    // clipped well.
    if (auto layout = world.get_mut<ui::TextLayout>(shown)) (*layout)->linebreak = ui::LineBreak::WordOrCharacter;
    world.insert(shown, ReadOnlySource{});
  } else {
    ui::Node holder;
    holder.height = ui::Val::px(height);
    holder.flex_direction = ui::FlexDirection::Column;
    const ecs::Entity area = node(world, editor, holder);
    world.insert(area, tsr_design::tab::TabIndent{});
    spec::Control::TextArea source{"fn run(ctx) { }", true, in.lines};
    // The check recognises typing in this field by its key, so the key must stay the same in both
    // places.
    tsr_design::form::controls::spawn_control(world, area, spec::RowSpec::new_("", key("source"), source));
  }
  ui::Node result;
  // Reserves one line, so that the first result does not shift the layout when it replaces the
  // empty text.
  result.min_height = ui::Val::px(18);
  const ecs::Entity check = text(world, node(world, editor, result), std::string(), tokens::ty::small(), kTertiary);
  world.insert(check, Diagnostics{});

  // Footer.
  ui::Node footer_node;
  footer_node.height = ui::Val::px(52);
  footer_node.flex_shrink = 0;
  footer_node.padding = ui::UiRect::axes(ui::Val::px(20), ui::Val::zero());
  footer_node.border = ui::UiRect::top_(ui::Val::px(1));
  footer_node.column_gap = ui::Val::px(8);
  footer_node.align_items = ui::Align::Center;
  const ecs::Entity footer = node(world, panel, footer_node);
  world.insert(footer, tokens::BorderTok{kRule});
  (void)button(world, footer, ModalAction::Preview, "Preview", spec::ButtonStyle::Outlined());
  ui::Node spacer;
  // Takes up the free width, which leaves Preview at the left and moves Cancel and Save to the
  // right.
  spacer.flex_grow = 1;
  (void)node(world, footer, spacer);
  (void)button(world, footer, ModalAction::Cancel, "Cancel", spec::ButtonStyle::Outlined());
  (void)button(world, footer, ModalAction::Save, "Save", spec::ButtonStyle::Filled());
  return backdrop;
}

}  // namespace tessarine::scripting::modal
