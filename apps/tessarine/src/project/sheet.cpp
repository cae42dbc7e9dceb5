// The Project Settings sheet's nodes: the veil over the navigator, the root
// under the work area, the header with the document summary, Cancel and
// Apply, the tab track, the settings column with the inspector's project
// form, and the preview area with its controls. Built once per window.
#include <string>
#include <vector>

#include "tessarine/layout.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/layout/sheet_motion.hpp"
#include "tessarine/layout/toolbar.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/project.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_model/themes/theme.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::project {

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
namespace spec = tsr_design::form::spec;
using layout::Btn;
using layout::BtnKind;
using layout::Lbl;
using layout::LblKind;
using tokens::Tok;
using tsr_app_commands::command::Command;
using tsr_design::nodes::node;
using Kind = Command::Kind;

// Track order from left to right. spawn_tabs makes one button per entry, so a Tab left out of this
// list can't be reached by a click.
constexpr Tab kTabs[] = {Tab::Theme, Tab::Overrides, Tab::Presets, Tab::Scripts, Tab::Stats};

ui::Node column() {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  return n;
}

// Wrap::No keeps the text on a single line however narrow its parent gets, so the header and the
// tab track keep their height.
ecs::Entity line(ecs::World& world, ecs::Entity parent, std::string text, ui::TextFont font, Tok fg) {
  return tsr_design::nodes::text(world, parent, std::move(text), std::move(font), fg, tsr_design::nodes::Wrap::No);
}

// Children are laid out in spawn order, so the calls below read as the header does from left to
// right: title, spacer, summary, keyframes button, Cancel, Apply. Moving a call moves its control.
void spawn_header(ecs::World& world, ecs::Entity root) {
  const ecs::Entity header = world.spawn();
  world.set_parent(header, root);
  layout::pane_header(tokens::Bg{Tok(2)}, 16, 12).insert_into(world, header);
  const ecs::Entity title = line(world, header, "Project Settings", tokens::ty::strong(), Tok(14));
  // Without this the title would give up width in a narrow window; the spacer is meant to shrink
  // instead.
  layout::nodes::edit_node(world, title, [](ui::Node& n) { n.flex_shrink = 0; });
  layout::gap(world, header, 8);
  // Takes up whatever width is left and so pushes the summary and the buttons to the right edge.
  // The zero minimum lets it vanish entirely when room runs short.
  ui::Node spacer;
  spacer.min_width = ui::Val::zero();
  spacer.flex_grow = 1;
  spacer.overflow = ui::Overflow::clip();
  const ecs::Entity space = node(world, header, spacer);
  // The spacer is blank, so the pointer goes through it to the header behind.
  world.insert(space, ui::Pickable::ignore());
  (void)layout::label(world, header, Lbl{LblKind::Summary, false}, tokens::ty::body(), Tok(16));
  layout::gap(world, header, 8);
  const bool is_mac = platform::native::is_mac();
  (void)layout::icon_btn(world, header, Command(Kind::Keyframes), "diamond",
                         layout::toolbar::tooltip_for("Keyframes", Command(Kind::Keyframes), is_mac), 28);
  // A press sends a command rather than acting here. escape() in systems.cpp reads it and, if the
  // sheet is open, rolls the changes back.
  const ecs::Entity cancel = buttons::spawn_message_button(world, header, Command(Kind::CancelProjectSettings),
                                                           "Cancel", buttons::ButtonStyle::Outlined());
  // The text names esc because escape() answers that key like this button, as long as no popover,
  // text field or dialog claims the key first.
  world.insert(cancel, tsr_design::tooltip::Tooltip::parse("Cancel Project Settings|esc"));
  layout::nodes::edit_node(world, cancel, [](ui::Node& n) {
    n.width = ui::Val::px(80);
    n.height = ui::Val::px(28);
  });
  layout::gap(world, header, 6);
  // escape() looks for CancelProjectSettings and lets this command pass, so pressing Apply starts
  // no rollback there.
  const ecs::Entity apply = buttons::spawn_message_button(world, header, Command(Kind::ProjectSettings), "Apply",
                                                          buttons::ButtonStyle::Filled());
  layout::nodes::edit_node(world, apply, [](ui::Node& n) { n.width = ui::Val::px(80); });
}

// Two nested nodes: an outer row that spans the sheet and draws the line under the tabs, and a
// track of fixed width inside it that holds the buttons.
void spawn_tabs(ecs::World& world, ecs::Entity root) {
  ui::Node row;
  row.padding = ui::UiRect{ui::Val::px(16), ui::Val::px(16), ui::Val::px(8), ui::Val::px(8)};
  row.border = ui::UiRect::bottom_(ui::Val::px(1));
  row.flex_shrink = 0;
  const ecs::Entity tab_row = node(world, root, row);
  world.insert(tab_row, tokens::BorderTok{Tok(11)});
  ui::Node track;
  // The five tabs share this width equally. With the padding counted inside it, 2 px at each end
  // and four gaps of 2 px leave 356 px, about 71 px a tab. A longer title or a sixth tab needs a
  // wider track.
  track.width = ui::Val::px(368);
  track.padding = ui::UiRect::all(ui::Val::px(2));
  track.column_gap = ui::Val::px(2);
  const ecs::Entity track_node = node(world, tab_row, track);
  world.insert(track_node, ui::BorderRadius::px(7));
  world.insert(track_node, tokens::Bg{Tok(5)});
  for (const Tab tab : kTabs) (void)spawn_tab(world, track_node, tab);
}

// Everything that belongs to one tab or another is spawned here at once, and sync_tabs later shows
// or hides the parts. The clear row, the gallery and the form share one scrolling node; the theme
// search hangs on the column itself, so it stays put while they scroll.
void spawn_settings(ecs::World& world, ecs::Entity body) {
  // Theme is the tab spawn_tab marks as selected at first, so the column starts with the matching
  // size. sync_tabs replaces these numbers, and the border, when the tab changes.
  const ColumnSize size = column_size(Tab::Theme);
  ui::Node settings = column();
  settings.width = ui::Val::percent(size.percent);
  settings.min_width = ui::Val::px(size.min);
  settings.max_width = ui::Val::px(size.max);
  // A flex item normally refuses to get shorter than its content. Zero here and on the scroll node
  // lets both stay within the sheet, so a long gallery scrolls instead of stretching the body.
  settings.min_height = ui::Val::zero();
  settings.border = ui::UiRect::right_(ui::Val::px(1));
  const ecs::Entity settings_node = node(world, body, settings);
  world.insert(settings_node, tokens::BorderTok{Tok(11)});
  world.insert(settings_node, SettingsColumn{});

  ui::Node scroll = column();
  scroll.min_height = ui::Val::zero();
  scroll.flex_grow = 1;
  scroll.overflow = ui::Overflow::scroll_y();
  const ecs::Entity scroll_node = node(world, settings_node, scroll);
  world.insert(scroll_node, tsr_design::popover::Scrollable{});
  // Marks the node whose offset sync_tabs puts back to the top on a change of tab.
  world.insert(scroll_node, ColumnScroll{});
  world.insert(scroll_node, tsr_design::tab::TabScope{});
  world.insert(scroll_node, ui::ScrollPosition{});

  ui::Node clear;
  clear.padding = ui::UiRect::all(ui::Val::px(12));
  clear.flex_shrink = 0;
  // Hidden at first because the sheet starts on Theme; sync_tabs shows the row while Overrides is
  // the current tab.
  clear.display = ui::Display::None;
  const ecs::Entity clear_row = node(world, scroll_node, clear);
  world.insert(clear_row, ClearOverrides{});
  (void)buttons::spawn_message_button(world, clear_row, Command(Kind::ClearOverrides), "Clear All Overrides",
                                      buttons::ButtonStyle::Outlined());

  ui::Node gallery = column();
  gallery.padding = ui::UiRect::all(ui::Val::px(12));
  gallery.row_gap = ui::Val::px(8);
  gallery.flex_shrink = 0;
  const ecs::Entity gallery_node = node(world, scroll_node, gallery);
  // Marker for sync_tabs, which shows the gallery on Theme alone. The Default card is spawned
  // ahead of the catalog loop and so stands first, whatever order the catalog has.
  world.insert(gallery_node, Gallery{});
  (void)spawn_theme(world, gallery_node, "", "Default", "Standard Tessarine styles");
  for (const auto& theme : tsr_model::themes::catalog())
    (void)spawn_theme(world, gallery_node, theme.id(), theme.title(), theme.description());

  // Spawned without children or sections. ProjectForm is the marker cancel() searches for when it
  // despawns the form's children and clears its sections.
  ui::Node form = column();
  form.padding = ui::UiRect::bottom_(ui::Val::px(24));
  form.flex_shrink = 0;
  const ecs::Entity form_node = node(world, scroll_node, form);
  world.insert(form_node, spec::Form{});
  world.insert(form_node, spec::InstanceValues{});
  world.insert(form_node, layout::ProjectForm{});

  (void)spawn_theme_search(world, settings_node);
}

void preview_button(ecs::World& world, ecs::Entity parent, Kind kind, std::string_view icon,
                    std::string_view tip) {
  (void)layout::icon_btn(world, parent, Command(kind), icon, tip, 20);
}

// The picture frame and the control bar are both children of the slot, so hiding the slot on tabs
// without a preview takes the two away together.
void spawn_preview(ecs::World& world, ecs::Entity body) {
  ui::Node slot = column();
  // A zero basis and zero minimums make the slot's size depend on the room left over, not on the
  // picture in it. In a body 1000 px wide the Theme column wants 43 percent, 430 px, is capped at
  // 400, and the slot gets the other 600.
  slot.min_width = ui::Val::zero();
  slot.min_height = ui::Val::zero();
  slot.flex_basis = ui::Val::zero();
  slot.flex_grow = 1;
  slot.padding = ui::UiRect::all(ui::Val::px(24));
  slot.row_gap = ui::Val::px(16);
  // Keeps a frame that is larger than the slot from painting over the settings column or the
  // header.
  slot.overflow = ui::Overflow::clip();
  slot.align_items = ui::Align::Center;
  slot.justify_content = ui::Align::Center;
  const ecs::Entity slot_node = node(world, body, slot);
  world.insert(slot_node, tokens::Bg{Tok(0)});
  world.insert(slot_node, PreviewSlot{});

  ui::Node frame;
  // A grid lets children share one cell, which the sample needs to cover the live picture; in a
  // flex container they would stand side by side.
  frame.display = ui::Display::Grid;
  frame.border = ui::UiRect::all(ui::Val::px(1));
  frame.flex_shrink = 0;
  const ecs::Entity frame_node = node(world, slot_node, frame);
  world.insert(frame_node, ui::BorderRadius::px(2));
  world.insert(frame_node, tokens::BorderTok{Tok(52)});
  world.insert(frame_node, tokens::ShadowTok{4});
  world.insert(frame_node, PreviewFrame{});
  // The hovered theme sample, over the live slide picture in the same cell.
  ui::Node sample = preview_image_node(0, 0);
  // Hidden and without a picture at first, so the live slide stays visible until a sample is put
  // in.
  sample.display = ui::Display::None;
  const ecs::Entity sample_node = node(world, frame_node, sample);
  world.insert(sample_node, ui::ImageNode{});
  world.insert(sample_node, tokens::Bg{Tok(0)});
  // Keeps the sample on top whatever order the frame's children are spawned in. Because it lies
  // over the live picture, it also has to ignore the pointer, or it would take the hover and
  // clicks meant for what is below.
  world.insert(sample_node, ui::ZIndex{1});
  world.insert(sample_node, ui::Pickable::ignore());
  world.insert(sample_node, PreviewSample{});

  ui::Node controls;
  controls.height = ui::Val::px(28);
  controls.padding = ui::UiRect::horizontal(ui::Val::px(4));
  controls.border = ui::UiRect::all(ui::Val::px(1));
  controls.column_gap = ui::Val::px(2);
  controls.flex_shrink = 0;
  controls.align_items = ui::Align::Center;
  const ecs::Entity bar = node(world, slot_node, controls);
  world.insert(bar, ui::BorderRadius::px(7));
  world.insert(bar, tokens::Bg{Tok(2)});
  world.insert(bar, tokens::BorderTok{Tok(11)});
  world.insert(bar, tokens::ShadowTok{0});
  // Tabular digits share one width, so going from slide 11 to 18 doesn't shift the buttons beside
  // the counter. A step from 9 to 10 still does, since a digit is added.
  const ui::TextFont figures = tokens::tabular(tokens::ty::small());
  preview_button(world, bar, Kind::PrevSlide, "chev-left", "Previous preview slide");
  layout::gap(world, bar, 4);
  (void)layout::label(world, bar, Lbl{LblKind::SlideOf, false}, figures, Tok(14));
  (void)layout::label(world, bar, Lbl{LblKind::OfCount, false}, figures, Tok(16));
  layout::gap(world, bar, 4);
  preview_button(world, bar, Kind::NextSlide, "chev-right", "Next preview slide");
  layout::gap(world, bar, 4);
  preview_button(world, bar, Kind::PlaySlide, "play", "Play builds");
  layout::separator(world, bar, 14, 3);
  (void)layout::pill_button(world, bar, Btn::of(BtnKind::ProjectScene), Command(Kind::ToggleProject3d), "3D",
                            "Show the slide as presented: on its plane, in the theme's scene (spatial themes)");
  (void)layout::pill_button(world, bar, Btn::of(BtnKind::ProjectBackground), Command(Kind::ToggleProjectBackground),
                            "Animated background", "Show the slide's animated background moving");
}

// Changes nothing but project_tab in Chrome. sync_tabs notices the new value and does the visible
// work: selection, shown parts, column size and scroll position.
void on_tab_click(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  // Comes before the checks, so a click on a tab stops here even when it leaves the tab as it was.
  t.propagate(false);
  const auto* button = world.get<TabButton>(t.target());
  auto chrome = world.resource_mut<layout::Chrome>();
  if (!button || !chrome) return;
  // The comparison goes through read() and the mutable access is kept for a real change, because
  // sync_tabs treats a changed Chrome as a reason to run again.
  const auto& c = chrome->read();
  if (!c.project_settings || c.project_tab == button->tab) return;
  (*chrome)->project_tab = button->tab;
}

}  // namespace

// Gives width in percent, minimum and maximum in px, and whether the right border is drawn. For
// Theme, a body of 1000 px gives 430, cut to 400; one of 800 gives 344; one of 500 gives 215,
// raised to 270.
ColumnSize column_size(Tab tab) {
  switch (tab) {
    case Tab::Theme: return {43, 270, 400, true};
    case Tab::Overrides: return {55.9F, 270, 520, true};
    case Tab::Presets:
    // Naming the remaining tabs, rather than writing a default, lets the compiler warn when a new
    // Tab has no case.
    case Tab::Scripts:
    case Tab::Stats: break;
  }
  // These tabs show no preview beside the column, so it may use the full width up to 560 px and
  // needs no dividing border.
  return {100, 0, 560, false};
}

// The button carries its Tab in TabButton, which on_tab_click reads to know where to go and
// sync_tabs reads to decide which button is selected.
ecs::Entity spawn_tab(ecs::World& world, ecs::Entity parent, Tab tab) {
  ui::Node n;
  n.min_height = ui::Val::px(28);
  // A zero basis with equal growth gives each tab the same width, however long its title is.
  n.flex_basis = ui::Val::zero();
  n.flex_grow = 1;
  n.align_items = ui::Align::Center;
  n.justify_content = ui::Align::Center;
  const ecs::Entity e = node(world, parent, n);
  world.insert(e, ui::BorderRadius::px(2));
  world.insert(e, tokens::Bg{Tok(63)});
  world.insert(e, tokens::HoverBg{Tok(6)});
  world.insert(e, tokens::SelectedBg{Tok(9)});
  // Only the state at spawn; from then on sync_tabs replaces this component when the current tab
  // changes.
  world.insert(e, tokens::Selected{tab == Tab::Theme});
  world.insert(e, tokens::ShadowTok{1});
  world.insert(e, tsr_design::form::controls::SelectedShadow{});
  world.insert(e, TabButton{tab});
  world.observe(e, &on_tab_click);
  (void)line(world, e, std::string(tsr_inspector_ui::project_tab::title(tab)), tokens::ty::body(), Tok(14));
  return e;
}

void spawn_sheet(ecs::World& world, ecs::Entity root) {
  spawn_header(world, root);
  spawn_tabs(world, root);
  ui::Node body;
  // Lets the body shrink below its content's height, which the scrolling inside the settings
  // column depends on.
  body.min_height = ui::Val::zero();
  body.flex_grow = 1;
  // Matters on tabs without a preview: a column capped at 560 px in a body of 1000 px gets 220 px
  // free on each side. With the preview shown, the growing slot uses up the free room.
  body.justify_content = ui::Align::Center;
  const ecs::Entity body_node = node(world, root, body);
  spawn_settings(world, body_node);
  spawn_preview(world, body_node);
}

// Runs every frame, but ecs::Added limits it to navigators and work areas that have just appeared,
// so each gets its veil or sheet once. The matches are copied into a vector first, because
// spawning while the query is being walked would change the world under it.
void mount(ecs::World& world) {
  std::vector<ecs::Entity> columns;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<layout::NavColumn>>()) columns.push_back(e);
  for (const ecs::Entity nav : columns) {
    ui::Node veil = column();
    // Absolute with all four sides at zero stretches the veil over the whole navigator without
    // moving the navigator's own children. SpaceBetween then puts the first band at the top and
    // the second at the bottom.
    veil.position_type = ui::PositionType::Absolute;
    veil.left = ui::Val::zero();
    veil.right = ui::Val::zero();
    veil.top = ui::Val::zero();
    veil.bottom = ui::Val::zero();
    veil.justify_content = ui::Align::SpaceBetween;
    // animate() switches the display on while the sheet is open, and replaces the Pickable below
    // to suit the current tab.
    veil.display = ui::Display::None;
    const ecs::Entity shade = node(world, nav, veil);
    world.insert(shade, ui::ZIndex{10});
    // scroll_navigator reads this to learn whether the pointer is over the veil.
    world.insert(shade, ui::Hovered{});
    world.insert(shade, ui::Pickable{});
    world.insert(shade, NavShade{});
    // The bands lie over the navigator's header and foot; the slide list
    // between them stays in sight.
    for (const float height : {40.0F, 41.0F}) {
      ui::Node band;
      band.height = ui::Val::px(height);
      // Keeps the bands at their full heights of 40 and 41 px when the navigator is short.
      band.flex_shrink = 0;
      const ecs::Entity b = node(world, shade, band);
      world.insert(b, tokens::Bg{Tok(58)});
      // The veil alone decides whether the pointer passes.
      world.insert(b, ui::Pickable::ignore());
    }
  }
  std::vector<ecs::Entity> areas;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<layout::WorkArea>>()) areas.push_back(e);
  for (const ecs::Entity area : areas) {
    const ecs::Entity root = layout::sheets::root_over(world, area);
    world.insert(root, tokens::Bg{Tok(2)});
    world.insert(root, tokens::ShadowTok{5});
    world.insert(root, ui::UiTransform{});
    // The sheet's own open flag and progress live here, apart from the flag in Chrome; animate()
    // and snap_sheet bring them in line with it.
    world.insert(root, Sheet{});
    spawn_sheet(world, root);
  }
}

}  // namespace tessarine::project
