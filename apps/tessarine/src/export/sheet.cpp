// The export sheet's nodes and its motion: built once under each work
// area, slid down from above while the chrome's flag is set and back up
// when it clears, snapped to its end state when a window comes back.
#include "tessarine/export/sheet.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "tessarine/layout.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/layout/sheet_motion.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::export_ {

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
namespace spec = tsr_design::form::spec;
using tokens::Tok;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;

using tsr_design::nodes::node;

// Puts a plain bool in front of the Wrap choice. Much of the sheet passes empty content and adds a
// Part, by which `fill` finds the node later and writes its text.
ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg,
                      bool wrap) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg,
                                 wrap ? tsr_design::nodes::Wrap::Yes : tsr_design::nodes::Wrap::No);
}

ui::Node column() {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  return n;
}

// Lays out the title, the deck's name and the two buttons. The buttons send commands and do not
// move the sheet themselves; that follows from the chrome's flag in `animate`.
void spawn_header(ecs::World& world, ecs::Entity root) {
  const ecs::Entity header = world.spawn();
  world.set_parent(header, root);
  layout::pane_header(tokens::Bg{Tok(2)}, 16, 12).insert_into(world, header);
  (void)text_node(world, header, "Export", tokens::ty::strong(), Tok(14), false);
  layout::gap(world, header, 8);
  ui::Node name_node;
  name_node.flex_grow = 1;
  name_node.flex_shrink = 1;
  // Lets the name shrink below the width of its text. Together with the clipping, a long deck name
  // is cut off instead of pushing the buttons out of the header.
  name_node.min_width = ui::Val::zero();
  name_node.overflow = ui::Overflow::clip();
  const ecs::Entity name_box = node(world, header, name_node);
  const ecs::Entity name = text_node(world, name_box, std::string(), tokens::ty::body(), Tok(16), false);
  // Empty until `fill` writes the active document's name here.
  world.insert(name, Part{PartKind::Title});
  layout::gap(world, header, 8);
  const ecs::Entity cancel = buttons::spawn_message_button(world, header, Command(Kind::ExportSheet), "Cancel",
                                                           buttons::ButtonStyle::Outlined());
  layout::nodes::edit_node(world, cancel, [](ui::Node& n) {
    n.width = ui::Val::px(92);
    n.height = ui::Val::px(28);
  });
  world.insert(cancel, tsr_design::tooltip::Tooltip::parse("Cancel Export|esc"));
  layout::gap(world, header, 6);
  const ecs::Entity run = buttons::spawn_message_button(world, header, Command(Kind::ExportRun), "Export\u2026",
                                                        buttons::ButtonStyle::Filled());
  layout::nodes::edit_node(world, run, [](ui::Node& n) { n.width = ui::Val::px(92); });
  // Starts enabled; `fill` sets it to disabled while the plan has a problem, and finds the button
  // by the Part below.
  world.insert(run, tokens::Disabled{false});
  world.insert(run, Part{PartKind::ExportButton});
}

// The format tabs stay at the top of this column while the form beneath them scrolls.
void spawn_left(ecs::World& world, ecs::Entity body) {
  ui::Node left = column();
  left.width = ui::Val::px(400);
  // Holds the column at its 400 px in a narrow window, so that the preview gives way instead.
  left.flex_shrink = 0;
  left.min_height = ui::Val::zero();
  left.border = ui::UiRect::right_(ui::Val::px(1));
  const ecs::Entity column_node = node(world, body, left);
  world.insert(column_node, tokens::BorderTok{Tok(11)});

  ui::Node holder;
  holder.padding = ui::UiRect::all(ui::Val::px(12));
  holder.flex_shrink = 0;
  const ecs::Entity holder_node = node(world, column_node, holder);
  ui::Node bar;
  bar.flex_grow = 1;
  bar.padding = ui::UiRect::all(ui::Val::px(2));
  bar.column_gap = ui::Val::px(2);
  const ecs::Entity bar_node = node(world, holder_node, bar);
  world.insert(bar_node, tokens::Bg{Tok(5)});
  world.insert(bar_node, ui::BorderRadius::px(7));
  for (const plan::Format format : plan::kFormatTabs) spawn_tab(world, bar_node, format);

  ui::Node scroll = column();
  scroll.flex_grow = 1;
  // Without a zero minimum the area would grow to fit the form, and there would be nothing to
  // scroll.
  scroll.min_height = ui::Val::zero();
  scroll.padding = ui::UiRect::bottom_(ui::Val::px(24));
  scroll.overflow = ui::Overflow::scroll_y();
  const ecs::Entity scroll_node = node(world, column_node, scroll);
  world.insert(scroll_node, tsr_design::popover::Scrollable{});
  const ecs::Entity form = node(world, scroll_node, column());
  // The form starts empty. Its sections and values come from `fill`, which notices a freshly added
  // ExportForm and fills it even when the plan has not changed.
  world.insert(form, spec::Form{});
  world.insert(form, spec::InstanceValues{});
  world.insert(form, ExportForm{});
}

// Builds both previews in one area: the description lines for the rendered formats, and the
// Markdown text with its copy button. `fill` switches their display so that one of them takes part
// in the layout at a time.
void spawn_preview(ecs::World& world, ecs::Entity body) {
  ui::Node area = column();
  area.flex_grow = 1;
  area.min_width = ui::Val::zero();
  area.min_height = ui::Val::zero();
  area.padding = ui::UiRect::all(ui::Val::px(24));
  area.overflow = ui::Overflow::clip();
  const ecs::Entity preview = node(world, body, area);

  ui::Node rendered = column();
  rendered.row_gap = ui::Val::px(10);
  rendered.max_width = ui::Val::px(640);
  const ecs::Entity rendered_node = node(world, preview, rendered);
  world.insert(rendered_node, Part{PartKind::Rendered});
  // Every line starts empty and wraps; its Part kind tells `fill` which text belongs in it.
  const auto line = [&](PartKind kind, ui::TextFont font, Tok fg) {
    const ecs::Entity e = text_node(world, rendered_node, std::string(), std::move(font), fg, true);
    world.insert(e, Part{kind});
  };
  line(PartKind::Summary, tokens::ty::title(), Tok(14));
  line(PartKind::Description, tokens::ty::body(), Tok(15));
  line(PartKind::TextLine, tokens::ty::body(), Tok(14));
  line(PartKind::Problem, tokens::ty::body(), Tok(34));

  ui::Node markdown = column();
  markdown.width = ui::Val::percent(100);
  markdown.flex_grow = 1;
  markdown.min_height = ui::Val::zero();
  markdown.row_gap = ui::Val::px(10);
  // Hidden at first, until the first pass of `fill` sets the display from the chosen format.
  markdown.display = ui::Display::None;
  const ecs::Entity markdown_node = node(world, preview, markdown);
  world.insert(markdown_node, Part{PartKind::MarkdownArea});
  ui::Node row;
  row.flex_shrink = 0;
  const ecs::Entity row_node = node(world, markdown_node, row);
  (void)buttons::spawn_message_button(world, row_node, Command(Kind::CopyMarkdown), "Copy to Clipboard",
                                      buttons::ButtonStyle::Outlined());
  ui::Node well = column();
  well.flex_grow = 1;
  // As with the form, the well must be able to be smaller than its text for the text to scroll
  // inside it.
  well.min_height = ui::Val::zero();
  well.padding = ui::UiRect::all(ui::Val::px(12));
  well.overflow = ui::Overflow::scroll_y();
  const ecs::Entity well_node = node(world, markdown_node, well);
  world.insert(well_node, tokens::Bg{Tok(5)});
  world.insert(well_node, ui::BorderRadius::px(6));
  world.insert(well_node, tsr_design::popover::Scrollable{});
  const ecs::Entity text = text_node(world, well_node, std::string(), tokens::ty::mono(), Tok(14), true);
  // Ties the text to the width of the well, so that long Markdown lines wrap there.
  layout::nodes::edit_node(world, text, [](ui::Node& n) { n.width = ui::Val::percent(100); });
  world.insert(text, Part{PartKind::MarkdownText});
}

// A world without a Chrome counts as closed.
bool flag_of(const ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return chrome && chrome->export_sheet;
}

}  // namespace

// One format's tab. An unavailable format still gets a tab, but with a second line and a tooltip
// that say why, and without a hover colour.
void spawn_tab(ecs::World& world, ecs::Entity parent, plan::Format format) {
  const bool available = plan::available(format);
  ui::Node n = column();
  n.flex_grow = 1;
  // Growing from a basis of zero shares the bar equally, whatever the length of each label.
  n.flex_basis = ui::Val::zero();
  n.min_width = ui::Val::zero();
  n.min_height = ui::Val::px(24);
  n.padding = ui::UiRect::axes(ui::Val::px(2), ui::Val::px(available ? 0 : 3));
  n.overflow = ui::Overflow::clip();
  n.align_items = ui::Align::Center;
  n.justify_content = ui::Align::Center;
  const ecs::Entity tab = node(world, parent, n);
  world.insert(tab, ui::BorderRadius::px(5));
  world.insert(tab, tokens::Bg{Tok(63)});
  world.insert(tab, tokens::SelectedBg{Tok(4)});
  // `fill` selects the tab of the current format; nothing here decides which one that is.
  world.insert(tab, tokens::Selected{false});
  world.insert(tab, tokens::Disabled{!available});
  world.insert(tab, tokens::ShadowTok{1});
  world.insert(tab, tsr_design::form::controls::SelectedShadow{});
  world.insert(tab, FormatTab{format});
  if (available) {
    world.insert(tab, tokens::HoverBg{Tok(6)});
  } else {
    world.insert(tab, tsr_design::tooltip::Tooltip::new_(std::string(plan::only_on(format)) + ": not available here"));
  }
  // A click does not change the options directly. It sends the same kind of edit a form row would,
  // with the Format field's key and the format's id as text, the form in which Options::set reads
  // a format.
  world.observe(tab, [format](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    // Keeps the click from also reaching the nodes that contain the tab.
    t.propagate(false);
    // Unavailable tabs carry this observer too, and the Disabled component is data, so the click
    // has to be turned down here.
    if (!plan::available(format)) return;
    spec::FormEdit edit;
    edit.key = plan::field_id(plan::Field::Format);
    edit.value = tsr_model::props::PropValue::text(std::string(plan::id(format)));
    w.write_message(std::move(edit));
  });
  // The 15 and 17 are the tokens `fill` uses for the same two cases, so the first frame already
  // has the colours of an unselected tab.
  const ecs::Entity label =
      text_node(world, tab, std::string(plan::title(format)), tokens::ty::body(), Tok(available ? 15 : 17), false);
  // The label is an entity of its own, so it carries the format as well; `fill` recolours it
  // without going through the tab.
  world.insert(label, TabLabel{format});
  if (!available) (void)text_node(world, tab, std::string(plan::only_on(format)), tokens::ty::tag(), Tok(16), false);
}

// Expects an empty root. The header keeps its height and the body takes the rest, with the options
// on the left and the preview beside them.
void spawn_sheet(ecs::World& world, ecs::Entity root) {
  spawn_header(world, root);
  ui::Node body;
  body.flex_grow = 1;
  body.min_height = ui::Val::zero();
  const ecs::Entity body_node = node(world, root, body);
  spawn_left(world, body_node);
  spawn_preview(world, body_node);
}

// Gives every newly added work area its own sheet. Work areas that were there before are not
// matched again, so they do not get a second one.
void mount(ecs::World& world) {
  std::vector<ecs::Entity> added;
  // Collects the entities first, because building a sheet spawns entities and inserts components,
  // which must not happen while the query is being walked.
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<layout::WorkArea>>()) added.push_back(e);
  for (const ecs::Entity area : added) {
    const ecs::Entity root = layout::sheets::root_over(world, area);
    world.insert(root, tokens::Bg{Tok(2)});
    world.insert(root, tokens::ShadowTok{3});
    ui::UiTransform transform;
    // Moves the sheet up by its own full height, so a new one starts out of sight whatever the
    // size of the window.
    transform.translation = ui::Val2{ui::Val::zero(), ui::Val::percent(-100)};
    world.insert(root, transform);
    world.insert(root, Sheet{});
    world.insert(root, tsr_design::tab::TabScope{});
    spawn_sheet(world, root);
  }
}

// Brings the sheets in line with the chrome's flag and moves them on. It has to keep running after
// the flag has changed, since the change itself is seen in one call and the slide takes many.
void animate(ecs::World& world) {
  const bool open = flag_of(world);
  std::vector<ecs::Entity> sheets;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Sheet>>()) sheets.push_back(e);
  bool turned = false;
  for (const ecs::Entity e : sheets) {
    const Sheet* sheet = world.get<Sheet>(e);
    // Looks before asking for mutable access, so sheets that already agree are not marked as
    // changed.
    if (sheet->open == open) continue;
    world.get_mut<Sheet>(e)->get().open = open;
    turned = true;
  }
  // On opening and on closing alike, keyboard focus is dropped, so keys do not go on to a control
  // that is now covered or sliding away. It is left alone when nothing has focus.
  if (turned)
    if (auto focus = world.resource_mut<ui::InputFocus>(); focus && focus->read().entity) (*focus)->clear();
  // Keeps the "export" hold in step with the flag. Comparing first avoids a write in each call,
  // and because it does not depend on `turned`, a hold that got out of step is put right as well.
  if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>();
      popover && popover->read().held("export") != open)
    (*popover)->hold("export", open);

  // Called even when nothing turned, because a slide started earlier still has to go on.
  layout::sheets::slide<Sheet>(world, sheets, open, turned, kSheetSeconds);
}

// Sets every sheet to the end of its motion at once: progress 1 when open and 0 when closed.
// `open` is set too, so the next `animate` sees no turn and leaves the focus alone.
void snap_sheet(ecs::World& world) {
  const bool open = flag_of(world);
  std::vector<ecs::Entity> sheets;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Sheet>>()) sheets.push_back(e);
  for (const ecs::Entity e : sheets) {
    const Sheet* sheet = world.get<Sheet>(e);
    const Sheet wanted{open ? 1.0F : 0.0F, open};
    // Sheets already at rest are not touched, so they are not marked as changed.
    if (sheet->progress != wanted.progress || sheet->open != wanted.open) world.get_mut<Sheet>(e)->get() = wanted;
  }
}

// True while a sheet still has some way to go to the state the flag asks for. Without a Chrome
// there is no such state, and nothing is moving.
bool animating(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (!chrome) return false;
  return layout::sheets::moving<Sheet>(world, chrome->export_sheet);
}

}  // namespace tessarine::export_
