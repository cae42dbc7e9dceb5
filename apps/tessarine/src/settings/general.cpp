// The General page: six labelled rows (appearance, toolbar, text size,
// editor, preview, reduce motion) with their help texts.
#include <array>
#include <functional>

#include "tessarine/settings/systems.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::settings {

namespace {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
using tokens::Tok;
using tsr_inspector_ui::bindings::UiField;

using tsr_design::nodes::node;

ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg, tsr_design::nodes::Wrap::Yes);
}

// Each pair is an id and its label. The id is the part that has to match the lookup tables, as
// "large" does in text_size_from_id; the label can be reworded freely.
void segmented(ecs::World& world, ecs::Entity parent, const spec::FieldId& key,
               std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  const auto choices = spec::Choice::from_pairs(pairs);
  const float height = 24.0f;
  tsr_design::form::controls::spawn_segmented(world, parent, key, choices, height);
}

// A form switch bound to the field, then its caption; a click on the
// caption flips the stored preference.
void settings_switch(ecs::World& world, ecs::Entity parent, UiField field, std::string caption) {
  // The row label is empty because the caption is a separate node below, with its own click
  // handler.
  tsr_design::form::controls::spawn_control(
      world, parent, spec::RowSpec::new_("", tsr_inspector_ui::bindings::field(field), spec::Control::Switch{}));
  // The holder takes the width left beside the switch. The zero minimum lets it become narrower
  // than its text, so a long caption wraps instead of pushing the row wider.
  ui::Node holder;
  holder.flex_grow = 1;
  holder.flex_shrink = 1;
  holder.min_width = ui::Val::zero();
  const ecs::Entity h = node(world, parent, holder);
  (void)text_node(world, h, std::move(caption), tokens::ty::body(), Tok(14));
  // The field is captured by value because the observer runs long after this function has
  // returned.
  world.observe(h, [field](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    // Keeps the click from travelling on to the nodes around the caption.
    t.propagate(false);
    const auto* settings = w.get_resource<Settings>();
    if (!settings) return;
    bool now = false;
    // The current value is read at click time, so the flip starts from what is stored then. A
    // further field needs its own case here; otherwise its switch works but a click on its caption
    // does nothing.
    if (field == UiField::Vim) {
      now = settings->prefs.vim;
    } else if (field == UiField::AnimateBackground) {
      now = settings->prefs.animate_background;
    } else {
      return;
    }
    // The caption does not write the preference. It sends the kind of edit a form control sends,
    // with the opposite of the stored value, so both routes end in the same handler.
    spec::FormEdit edit;
    edit.key = tsr_inspector_ui::bindings::field(field);
    edit.value = tsr_model::props::PropValue::boolean(!now);
    w.write_message(std::move(edit));
  });
}

// Builds the checkbox from plain nodes instead of a form control. It is spawned in its unchecked
// look, and sync_gray_toolbar_checkbox changes it afterwards to follow the preference.
void spawn_gray_toolbar_checkbox(ecs::World& world, ecs::Entity parent, std::string caption) {
  ui::Node n;
  n.align_items = ui::Align::Center;
  n.column_gap = ui::Val::px(7);
  const ecs::Entity e = node(world, parent, n);
  ui::Node box;
  box.width = ui::Val::px(16);
  box.height = ui::Val::px(16);
  box.border = ui::UiRect::all(ui::Val::px(1));
  box.align_items = ui::Align::Center;
  box.justify_content = ui::Align::Center;
  const ecs::Entity b = node(world, e, box);
  world.insert(b, ui::BorderRadius::px(4));
  world.insert(b, tokens::Bg{Tok(5)});
  world.insert(b, tokens::BorderTok{Tok(12)});
  // The box ignores the pointer so that a click on it lands on the whole row, where the observer
  // sits.
  world.insert(b, ui::Pickable::ignore());
  // Stands in when the icon set has no "check", so that the component below still names an
  // existing entity.
  ecs::Entity check = b;
  if (const auto icon = tsr_design::icons::Icon::from_name("check")) {
    check = tsr_design::icons::spawn_icon(world, b, *icon, Tok(22), 12);
    world.insert(check, ui::Visibility::Hidden);
  }
  (void)text_node(world, e, caption, tokens::ty::body(), Tok(14));
  // Placed on the row, which is also the entity that gains or loses CheckboxChecked. It names the
  // two nodes the sync has to restyle.
  world.insert(e, GrayToolbarCheckbox{b, check});
  world.observe(e, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    const auto* settings = w.get_resource<Settings>();
    if (!settings) return;
    // Nothing is drawn here. The edit changes the preference, and the sync then updates the box,
    // so the box cannot show a state that was not stored.
    spec::FormEdit edit;
    edit.key = "settings.gray-toolbar-icons";
    edit.value = tsr_model::props::PropValue::boolean(!settings->prefs.gray_toolbar_icons);
    w.write_message(std::move(edit));
  });
}

}  // namespace

// Lays out a right-aligned label beside a column that holds the control line with the help text
// under it. The control callback is called once, before this function returns, so it may capture
// the caller's locals by reference.
void setting(ecs::World& world, ecs::Entity parent, std::string label, std::string help,
             const std::function<void(ecs::World&, ecs::Entity)>& control) {
  ui::Node row;
  row.align_items = ui::Align::FlexStart;
  row.column_gap = ui::Val::px(12);
  row.flex_shrink = 0;
  const ecs::Entity r = node(world, parent, row);
  ui::Node label_box;
  label_box.width = tokens::text_px(104);
  // The same minimum height as the control line below. The row aligns its children at the top, so
  // equal heights are what centre the label on the control and not on the whole column.
  label_box.min_height = tokens::text_px(24);
  label_box.flex_shrink = 0;
  label_box.align_items = ui::Align::Center;
  label_box.justify_content = ui::Align::FlexEnd;
  const ecs::Entity l = node(world, r, label_box);
  const ecs::Entity text = text_node(world, l, std::move(label), tokens::ty::body(), Tok(15));
  // FlexEnd only moves the text node to the right edge; this also aligns the lines inside it when
  // a label wraps.
  if (auto layout = world.get_mut<ui::TextLayout>(text)) (*layout)->justify = ui::Justify::Right;
  ui::Node column;
  column.flex_direction = ui::FlexDirection::Column;
  column.flex_grow = 1;
  // Starting from zero and growing makes the column width depend on the space left over, not on
  // the length of the help text.
  column.flex_basis = ui::Val::zero();
  column.min_width = ui::Val::zero();
  column.row_gap = ui::Val::px(4);
  const ecs::Entity c = node(world, r, column);
  ui::Node line;
  line.min_height = tokens::text_px(24);
  line.align_items = ui::Align::Center;
  line.column_gap = ui::Val::px(8);
  control(world, node(world, c, line));
  (void)text_node(world, c, std::move(help), tokens::ty::small(), Tok(16));
}

// The rows appear on the page in the order of these calls.
void spawn_rows(ecs::World& world, ecs::Entity parent) {
  using P = std::pair<std::string_view, std::string_view>;
  // Static storage lets the lambdas below use the arrays without capturing them. The order is
  // display order only, because choices are matched by id: "auto" comes first here but last in
  // kAppearances.
  static constexpr std::array<P, 3> kAppearance{P{"auto", "System Setting"}, P{"light", "Light"}, P{"dark", "Dark"}};
  static constexpr std::array<P, 3> kMotion{P{"system", "System Setting"}, P{"on", "On"}, P{"off", "Off"}};
  // Built from the table in prefs.cpp, so a size added there appears here too. It is an ordinary
  // local, which the Text size lambda captures by reference and uses before setting returns.
  std::vector<P> sizes;
  for (const auto& entry : text_sizes()) sizes.emplace_back(entry.id, entry.label);
  setting(world, parent, "Appearance", "System Setting follows this computer's appearance.",
          [](ecs::World& w, ecs::Entity p) {
            segmented(w, p, tsr_inspector_ui::bindings::field(UiField::Appearance), kAppearance);
          });
  divider(world, parent);
  setting(world, parent, "Toolbar", "Uses a subtle blue tint.",
          [](ecs::World& w, ecs::Entity p) { spawn_gray_toolbar_checkbox(w, p, "Gray toolbar icons"); });
  divider(world, parent);
  setting(world, parent, "Text size", "Changes text in the interface and writing pane.",
          [&sizes](ecs::World& w, ecs::Entity p) { segmented(w, p, "settings.interface-text-size", sizes); });
  divider(world, parent);
  setting(world, parent, "Editor", "Esc for normal mode. F2 switches them at any time.",
          [](ecs::World& w, ecs::Entity p) { settings_switch(w, p, UiField::Vim, "Vim key bindings"); });
  divider(world, parent);
  setting(world, parent, "Preview", "Slides with an animated background move on the stage. Thumbnails show a still.",
          [](ecs::World& w, ecs::Entity p) {
            settings_switch(w, p, UiField::AnimateBackground, "Animate slide backgrounds");
          });
  divider(world, parent);
  setting(world, parent, "Reduce motion",
          "Backgrounds hold still, sheets appear at once, and presenting dissolves between slides.",
          [](ecs::World& w, ecs::Entity p) {
            segmented(w, p, tsr_inspector_ui::bindings::field(UiField::ReduceMotion), kMotion);
          });
}

}  // namespace tessarine::settings
