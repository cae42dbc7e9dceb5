// The media editor's sheet: a scrim over the window, the dialog with its
// title, the preview area (slide image, loose picture, status), the side
// panel of a video element with its play range, and the footer's zoom,
// playback and closing buttons. Built once per opening.
#include "deck_runtime/slides.hpp"
#include "tessarine/media_editor.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::media_editor {

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
namespace spec = tsr_design::form::spec;
using tokens::Tok;

using tsr_design::nodes::node;

ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg, tsr_design::nodes::Wrap::Yes);
}

// The kind is wrapped in an EditAction and handed over as the button's message. Outlined is the
// default style; Apply is the one button that asks for Filled.
ecs::Entity button(ecs::World& world, ecs::Entity parent, EditAction::Kind kind,
                   std::string_view label,
                   spec::ButtonStyle style = spec::ButtonStyle::Outlined()) {
  return buttons::spawn_message_button(world, parent, EditAction{kind}, label, style);
}

// The button gets an empty label and a separate text child tagged PlaybackLabel, so other code can
// find that text and fill it in. spawn calls this for a video element or for a plain video, never
// for both, so a sheet holds at most one.
void playback_button(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity b = button(world, parent, EditAction::TogglePlayback, "");
  const ecs::Entity label = text(world, b, std::string(), tokens::ty::small(), Tok(15));
  world.insert(label, PlaybackLabel{});
}

// Only the border colour is set here. The caller must give the node a border width on the side
// where the line belongs, as the header does with its bottom edge; without a width no line is
// drawn.
ecs::Entity rule_box(ecs::World& world, ecs::Entity parent, ui::Node n) {
  const ecs::Entity e = node(world, parent, std::move(n));
  world.insert(e, tokens::BorderTok{Tok(11)});
  return e;
}

}  // namespace

// Stacks the label over the control, which is why the RowSpec gets an empty label of its own. The
// returned entity is the outer column that holds both.
ecs::Entity slider(ecs::World& world, ecs::Entity parent, std::string_view label,
                   std::string_view field, std::string_view unit, double min, double max,
                   double step) {
  ui::Node column;
  column.flex_direction = ui::FlexDirection::Column;
  column.flex_shrink = 0;
  column.row_gap = ui::Val::px(2);
  const ecs::Entity e = node(world, parent, column);
  (void)text(world, e, std::string(label), tokens::ty::small(), Tok(15));
  ui::Node row;
  row.column_gap = ui::Val::px(8);
  row.align_items = ui::Align::Center;
  const ecs::Entity r = node(world, e, row);
  // Only kStartField selects Start. Any other name is taken as End, so pass one of the exact field
  // constants; the name and the enum value then go into the binding together.
  const Field which = field == std::string_view(kStartField) ? Field::Start : Field::End;
  spec::Control::Slider control{std::string(unit), min, max, step};
  tsr_design::form::controls::spawn_control(
      world, r, spec::RowSpec::new_("", spec::FieldId::bound(field, which), std::move(control)));
  return e;
}

// Both flags choose the layout. With video and element true the title is Edit Video, the side
// panel appears and the footer ends in Cancel and Apply. With video alone the title is Video,
// playback moves to the footer and Close ends it. With video false, element has no effect and no
// playback button is made. Returns the scrim, the root of everything spawned here.
ecs::Entity spawn(ecs::World& world, bool video, bool element) {
  ui::Node scrim;
  scrim.position_type = ui::PositionType::Absolute;
  scrim.left = ui::Val::zero();
  scrim.top = ui::Val::zero();
  scrim.width = ui::Val::vw(100);
  scrim.height = ui::Val::vh(100);
  scrim.align_items = ui::Align::Center;
  scrim.justify_content = ui::Align::Center;
  const ecs::Entity root = world.spawn(std::move(scrim));
  world.insert(root, tokens::Bg{Tok(58)});
  world.insert(root, ui::GlobalZIndex{940});
  // Clicks that bubble up from the dialog, or land on the scrim itself, stop at the root, so
  // nothing further up reacts to them.
  world.observe(root,
                [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World&) { t.propagate(false); });

  ui::Node dialog_node;
  dialog_node.width = ui::Val::vw(94);
  dialog_node.height = ui::Val::vh(90);
  dialog_node.flex_direction = ui::FlexDirection::Column;
  dialog_node.overflow = ui::Overflow::clip();
  dialog_node.border = ui::UiRect::all(ui::Val::px(1));
  const ecs::Entity dialog = node(world, root, dialog_node);
  world.insert(dialog, ui::BorderRadius::px(10));
  world.insert(dialog, tokens::Bg{Tok(2)});
  world.insert(dialog, tokens::BorderTok{Tok(53)});
  world.insert(dialog, tokens::ShadowTok{5});
  world.insert(dialog, Dialog{});
  world.insert(dialog, spec::InstanceValues{});

  ui::Node header_node;
  header_node.min_height = ui::Val::px(48);
  header_node.flex_shrink = 0;
  header_node.padding = ui::UiRect::axes(ui::Val::px(20), ui::Val::zero());
  header_node.border = ui::UiRect::bottom_(ui::Val::px(1));
  header_node.align_items = ui::Align::Center;
  const ecs::Entity header = rule_box(world, dialog, header_node);
  const char* title = !video ? "Image" : element ? "Edit Video" : "Video";
  (void)text(world, header, title, tokens::ty::title(), Tok(14));

  ui::Node body_node;
  // A flex item normally will not shrink below its content. The zero minimum lifts that limit, so
  // tall content cannot push the footer out of the clipped dialog.
  body_node.min_height = ui::Val::zero();
  body_node.flex_grow = 1;
  const ecs::Entity body = node(world, dialog, body_node);

  ui::Node area_node;
  area_node.min_width = ui::Val::zero();
  area_node.flex_basis = ui::Val::zero();
  area_node.flex_grow = 1;
  area_node.overflow = ui::Overflow::clip();
  area_node.align_items = ui::Align::Center;
  area_node.justify_content = ui::Align::Center;
  const ecs::Entity area = node(world, body, area_node);
  world.insert(area, tokens::Bg{Tok(5)});

  ui::Node full;
  full.position_type = ui::PositionType::Absolute;
  full.width = ui::Val::percent(100);
  full.height = ui::Val::percent(100);
  const ecs::Entity preview = node(world, area, full);
  world.insert(preview, ui::ImageNode{});
  // The pointer passes through the image to the area below, and the loose picture does the same.
  world.insert(preview, ui::Pickable::ignore());
  world.insert(preview, deck_runtime::slides::SourcePlaybackOf{
                            deck_runtime::slides::SourcePlayback::Posters});
  world.insert(preview, Preview{});

  ui::Node hidden;
  hidden.position_type = ui::PositionType::Absolute;
  hidden.display = ui::Display::None;
  const ecs::Entity picture = node(world, area, hidden);
  world.insert(picture, ui::ImageNode{});
  world.insert(picture, ui::Pickable::ignore());
  world.insert(picture, Picture{});

  const ecs::Entity status =
      text(world, area, "Loading preview\u2026", tokens::ty::body(), Tok(15));
  world.insert(status, PreviewStatus{});

  if (video && element) {
    ui::Node side_node;
    side_node.width = ui::Val::percent(42);
    // The panel takes 42 percent of the body up to 254 px: a 500 px body gives 210 px, while 1000
    // px would give 420 and is cut to 254.
    side_node.max_width = ui::Val::px(254);
    side_node.flex_shrink = 0;
    side_node.flex_direction = ui::FlexDirection::Column;
    side_node.row_gap = ui::Val::px(10);
    side_node.padding = ui::UiRect::all(ui::Val::px(16));
    side_node.border = ui::UiRect::left_(ui::Val::px(1));
    side_node.overflow = ui::Overflow::scroll_y();
    const ecs::Entity side = rule_box(world, body, side_node);
    world.insert(side, tsr_design::popover::Scrollable{});
    (void)text(world, side, "Play Range", tokens::ty::title(), Tok(14));
    ui::Node controls_node;
    controls_node.flex_direction = ui::FlexDirection::Column;
    controls_node.row_gap = ui::Val::px(8);
    controls_node.flex_shrink = 0;
    // slider() needs its minimum and maximum up front and spawn has neither, so this tagged box
    // begins with just a status line.
    const ecs::Entity controls = node(world, side, controls_node);
    world.insert(controls, RangeControls{});
    const ecs::Entity range_status =
        text(world, controls, "Loading duration\u2026", tokens::ty::small(), Tok(15));
    world.insert(range_status, RangeStatus{});
    // Placed in the panel rather than in the controls box, so replacing the contents of that box
    // leaves the button alone.
    playback_button(world, side);
  }

  ui::Node footer_node;
  footer_node.min_height = ui::Val::px(52);
  footer_node.flex_shrink = 0;
  footer_node.padding = ui::UiRect::axes(ui::Val::px(16), ui::Val::zero());
  footer_node.border = ui::UiRect::top_(ui::Val::px(1));
  footer_node.column_gap = ui::Val::px(8);
  footer_node.align_items = ui::Align::Center;
  footer_node.justify_content = ui::Align::End;
  const ecs::Entity footer = rule_box(world, dialog, footer_node);
  (void)button(world, footer, EditAction::ZoomOut, "\u2212");
  (void)button(world, footer, EditAction::Fit, "Reset Zoom");
  (void)button(world, footer, EditAction::ZoomIn, "+");
  if (video && !element) playback_button(world, footer);
  ui::Node hint_node;
  // Growing the hint's box uses up the free width and pushes the closing buttons to the right
  // edge.
  hint_node.flex_grow = 1;
  (void)text(world, node(world, footer, hint_node), "Scroll to zoom \u00b7 Space-drag to pan",
             tokens::ty::small(), Tok(15));
  // Only a video element has a range to apply. Otherwise the single button still sends Cancel,
  // under the label Close.
  if (video && element) {
    (void)button(world, footer, EditAction::Cancel, "Cancel");
    (void)button(world, footer, EditAction::Apply, "Apply", spec::ButtonStyle::Filled());
  } else {
    (void)button(world, footer, EditAction::Cancel, "Close");
  }
  return root;
}

}  // namespace tessarine::media_editor
