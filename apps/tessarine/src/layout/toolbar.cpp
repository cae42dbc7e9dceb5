/*
 * Builds the toolbar, the menus it opens, the window dragging on its empty areas and the fitting
 * of the title between its two button groups. Most buttons carry a Command; the title and the play
 * options instead build a menu at the click and send it as an OpenMenu message. Presses on bare
 * toolbar bubble to one observer on the bar, which turns them into window requests. fit_title
 * later reads the sizes that layout computed and narrows the title's label, relying on the bar
 * having just the three children spawn_toolbar gives it.
 */
#include "tessarine/layout/toolbar.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "tessarine/layout/toolbar_icons.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/overlay.hpp"
#include "tsr_design/elide.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tessarine::layout::toolbar {

namespace tokens = tsr_design::tokens;
using tokens::Tok;
using Kind = Command::Kind;
using tsr_design::popover::MenuItem;

namespace {

// Two presses closer than this count as a double press.
constexpr double kDoublePress = 0.5;
// The title label's widest, and the toolbar background it keeps on either
// side between itself and the side groups' buttons.
constexpr float kTitleWidth = 310;
// fit_title subtracts this once for each side, 16 px in all.
constexpr float kTitleClearance = 8;

ecs::Entity spawn_node(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn(std::move(node));
  world.set_parent(e, parent);
  return e;
}

void chevron(ecs::World& world, ecs::Entity parent) {
  if (const auto icon = tsr_design::icons::Icon::from_name("chev-down"))
    tsr_design::icons::spawn_icon(world, parent, *icon, Tok(15), 12);
}

// An icon button with a tooltip; the caption is the tooltip's label.
ecs::Entity button(ecs::World& world, ecs::Entity parent, const Command& command,
                   std::string_view icon, const std::string& tip, float width) {
  // A tip may have the form "label|keys". With no bar, find returns npos and substr then yields
  // the whole text, so "Menu" is its own caption. The full tip goes on to Tooltip::parse.
  const auto bar = tip.find('|');
  const std::string caption = tip.substr(0, bar);
  const ecs::Entity b = icon_btn(world, parent, command, icon, caption, width);
  world.insert(b, tsr_design::tooltip::Tooltip::parse(tip));
  return b;
}

// A button showing icon `icon` of the toolbar's atlas.
ecs::Entity atlas_button(ecs::World& world, ecs::Entity parent, const Command& command, std::uint8_t icon,
                         const std::string& tip, float width) {
  namespace buttons = tsr_design::form::controls::buttons;
  // The caption is cut at the first bar, as in button().
  const ecs::Entity b = buttons::spawn_button(world, parent, tsr_design::action::Action::from(command),
                                              tip.substr(0, tip.find('|')), buttons::ButtonStyle::Icon(width));
  world.insert(b, tsr_design::tooltip::Tooltip::parse(tip));
  // 30 high, so the icon's 30-px box centres in the split play control too.
  if (auto n = world.get_mut<ui::Node>(b)) (*n)->height = ui::Val::px(30);
  world.insert(b, ui::BorderRadius::px(7));
  (void)icons::spawn(world, b, icon);
  return b;
}

// A vector-icon button's icon shrinks on a press as the atlas icons do.
void press_like_atlas(ecs::World& world, ecs::Entity button) {
  // Takes the button's first child to be its icon, so call this before anything is placed ahead of
  // it. A button without children is left as it is.
  const auto* children = world.get<ecs::Children>(button);
  if (children && !children->entities.empty()) icons::press_with(world, children->entities.front(), button);
}

// A square button widened for a trailing chevron, which never falls below
// its square width.
void with_chevron(ecs::World& world, ecs::Entity button) {
  // The automatic width makes room for the chevron, and the minimum keeps the 42 px of the plain
  // buttons.
  if (auto n = world.get_mut<ui::Node>(button)) {
    (*n)->width = ui::Val::auto_();
    (*n)->min_width = ui::Val::px(42);
    (*n)->column_gap = ui::Val::px(1);
    (*n)->padding = ui::UiRect{ui::Val::px(4), ui::Val::px(7), ui::Val::zero(), ui::Val::zero()};
  }
  // Spawned as the last child so that it lands after the icon. The button's other content must
  // therefore be in place before with_chevron is called.
  chevron(world, button);
}

void divider(ecs::World& world, ecs::Entity parent) { separator(world, parent, 20, 4); }

}  // namespace

// The collaborate button: its icon sits in a box the presence overlay
// fills with the collaborators' avatars.
ecs::Entity spawn_collaborate(ecs::World& world, ecs::Entity parent) {
  namespace buttons = tsr_design::form::controls::buttons;
  constexpr std::string_view tip = "Collaborate on this document";
  const ecs::Entity b = buttons::spawn_button(
      world, parent, tsr_design::action::Action::message(sync::overlay::OpenParticipants{}), tip,
      buttons::ButtonStyle::Icon(42));
  world.insert(b, tsr_design::tooltip::Tooltip::new_(tip));
  if (auto n = world.get_mut<ui::Node>(b)) (*n)->height = ui::Val::px(30);
  world.insert(b, ui::BorderRadius::px(7));
  ui::Node box;
  box.align_items = ui::Align::Center;
  const ecs::Entity slot = spawn_node(world, b, box);
  // The box lets the pointer through, so hovering or pressing it reaches the button around it.
  world.insert(slot, ui::Pickable::ignore());
  // The icon is spawned on the button and then moved into the box. AvatarSlot keeps both entities,
  // which gives the overlay the button and the icon without a search.
  const ecs::Entity icon = icons::spawn(world, b, 2);
  world.set_parent(icon, slot);
  world.insert(slot, sync::overlay::AvatarSlot{b, icon});
  // Has to follow the box, or the chevron would come before the avatars.
  with_chevron(world, b);
  return b;
}

namespace {

// Lives inside the bar's observer and lasts from press to press. `maximised` holds the windows for
// which a double press here last asked to maximise; `last_press` is empty before the first press
// and after each double one.
struct DragState {
  std::set<std::uint64_t> maximised;
  std::optional<double> last_press;
};

// A single press asks to move the window, a double press to maximise or restore it. Presses at
// 10.0, 10.3, 10.5 and 10.7 seconds give Move, Maximize, Move and Restore: the second of each pair
// lies within half a second of the first.
void on_press(ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& world, DragState& state) {
  if (t.event().event.button != ui::PointerButton::Primary) return;
  // Presses on the toolbar's buttons bubble up to the bar as well. Looking at the entity that was
  // first hit lets through only bare areas marked DragRegion, so a button press does not drag the
  // window.
  if (!world.get<DragRegion>(t.original_target())) return;
  std::vector<ecs::Entity> primaries;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>())
    primaries.push_back(e);
  // With no primary window, or more than one, there is no clear window to act on and the press is
  // ignored.
  if (primaries.size() != 1) return;
  const ecs::Entity w = primaries.front();
  const auto* time = world.get_resource<ecs::Time>();
  const double now = time ? time->elapsed_secs() : 0.0;
  const bool second = state.last_press && now - *state.last_press <= kDoublePress;
  // Cleared after a double press, so that a quick third press starts a new pair instead of forming
  // another double with the second.
  state.last_press = second ? std::nullopt : std::optional<double>(now);
  WindowRequest request{WindowRequest::Kind::Move, w};
  if (second) {
    const std::uint64_t key = w.bits();
    // erase reports whether the window was in the set, so one call both tests the state and flips
    // it; the other branch adds the window.
    if (state.maximised.erase(key)) {
      request.kind = WindowRequest::Kind::Restore;
    } else {
      state.maximised.insert(key);
      request.kind = WindowRequest::Kind::Maximize;
    }
    if (auto win = world.get_mut<window::Window>(w)) win->set_changed();
  }
  world.write_message(request);
}

}  // namespace

// Empty when the command has no shortcut on this platform, which leaves the play menu's key column
// and the tooltip's key part blank.
std::string play_shortcut(bool is_mac) {
  const auto s = actions::shortcuts::shortcut_of(Command(Kind::PlayCurrent), is_mac);
  return s ? s->label(is_mac) : std::string();
}

// Joins label and keys with the bar that atlas_button splits at. The bar is written even when
// there are no keys. The first bar is the split, so the label itself must not contain one.
std::string tooltip_for(std::string_view label, const Command& command, bool is_mac) {
  return std::string(label) + "|" +
         menu::label_of(actions::shortcuts::shortcut_of(command, is_mac), is_mac);
}

namespace {

// The shortcut table's label of the command on this platform; empty
// without one.
std::string keys_of(Kind kind, bool is_mac) {
  return menu::label_of(actions::shortcuts::shortcut_of(Command(kind), is_mac), is_mac);
}

// Passing false for `with_keys` leaves the key column empty without looking up the shortcut.
MenuItem row(Kind kind, std::string label, bool is_mac, bool with_keys = true) {
  return MenuItem::new_(Command(kind), std::move(label), with_keys ? keys_of(kind, is_mac) : "");
}

}  // namespace

// Fills in whether this edition manages its documents; the overload below does the work and can be
// called with either answer.
std::vector<MenuItem> file_menu(bool has_file, bool is_mac) {
  return file_menu(has_file, is_mac, edition::managed_documents());
}

// With managed documents the SaveAs command reads "Duplicate" and the folder entry is left out.
// Otherwise the folder entry is there but disabled until the document has a file.
std::vector<MenuItem> file_menu(bool has_file, bool is_mac, bool managed) {
  std::vector<MenuItem> out{row(Kind::NewDocument, "New", is_mac),
                            row(Kind::Load, "Open\u2026", is_mac),
                            row(Kind::ImportMarkdown, "Import Markdown\u2026", is_mac, false),
                            MenuItem::separator(),
                            row(Kind::Save, "Save", is_mac),
                            row(Kind::SaveAs, managed ? "Duplicate" : "Save As\u2026", is_mac)};
  // Linux shows the document's folder where macOS reveals it in Finder.
  if (!managed)
    out.push_back(row(Kind::RevealInFinder, "Show in Folder", is_mac, false).disabled_(!has_file));
  out.push_back(row(Kind::ExportCopy, "Export Tessarine Copy\u2026", is_mac, false));
  out.push_back(row(Kind::ExportSheet, "Export\u2026", is_mac));
  out.push_back(MenuItem::separator());
  out.push_back(row(Kind::ProjectSettings, "Project Settings\u2026", is_mac));
  out.push_back(row(Kind::Settings, "Settings\u2026", is_mac));
  return out;
}

// The check marks are taken from `state` as the menu is built, so a fresh menu has to be made for
// each opening. The frame rate choices are appended at the end as popup items.
std::vector<MenuItem> play_menu(const menu::MenuState& state) {
  const bool mac = state.is_mac;
  std::vector<MenuItem> out{
      MenuItem::new_(Command(Kind::PlayCurrent), "Play from Current Slide", play_shortcut(mac)),
      row(Kind::PlayStart, "Play from Beginning", mac),
      row(Kind::PresentFullscreen, "Present Fullscreen\u2026", mac, false),
      MenuItem::separator(),
      row(Kind::PlaySlide, "Preview Slide Builds", mac, false),
      row(Kind::PreviewTransition, "Preview Transition", mac, false),
      MenuItem::separator(),
      row(Kind::TogglePresentationCamera, "Show Webcam Overlay", mac, false)
          .checked_(state.webcam_overlay),
      row(Kind::TogglePresenter, "Presenter Window", mac, false).checked_(state.presenter)};
  for (auto& item : menu::popup_items({menu::framerate_menu(state)}, mac))
    out.push_back(std::move(item));
  return out;
}

std::vector<MenuItem> insert_menu(bool is_mac) {
  using IK = tsr_app_commands::command::InsertKind;
  // A new slide's shortcut stands for inserting one.
  std::vector<MenuItem> out{
      MenuItem::new_(Command(Kind::InsertSlide), "Slide", keys_of(Kind::NewSlide, is_mac)),
      MenuItem::separator()};
  // The order of this table is the order in the menu. These blocks have no shortcuts, hence the
  // empty key text.
  const std::pair<IK::Kind, const char*> blocks[] = {
      {IK::Heading, "Heading"}, {IK::Paragraph, "Paragraph"}, {IK::List, "Bulleted list"},
      {IK::Quote, "Quote"},     {IK::Code, "Code"},           {IK::Table, "Table"},
      {IK::Image, "Image"}};
  for (const auto& [kind, label] : blocks)
    out.push_back(MenuItem::new_(Command::Insert(kind), label, ""));
  // Turns a list of kind and name pairs into one nested menu whose entries insert that kind; the
  // shape and chart lists both go through it.
  const auto submenu = [](std::string label, const std::vector<InsertPair>& pairs) {
    std::vector<MenuItem> items;
    for (const auto& [kind, name] : pairs)
      items.push_back(MenuItem::new_(Command::Insert(kind), name, ""));
    return MenuItem::submenu(std::move(label), std::move(items));
  };
  out.push_back(submenu("Shape", shape_inserts()));
  out.push_back(submenu("Chart", chart_inserts()));
  out.push_back(MenuItem::separator());
  // The place that holds shortcut keys in other entries carries the media kind's note here.
  for (const auto& [kind, media] : media_inserts()) {
    out.push_back(MenuItem::new_(Command::Insert(kind), std::string(tsr_blocks::label(media)),
                                 media_note(media)));
  }
  return out;
}

// Lays out leading group, title and trailing group in a row. The two groups grow from a zero
// basis, so while both have room they are equally wide and the title sits in the middle: a 1200 px
// bar with a 200 px title leaves 500 px on each side.
ecs::Entity spawn_toolbar(ecs::World& world, ecs::Entity parent) {
  // Read once, so the shortcut labels in the tooltips are fixed at spawn. The title menu asks
  // again at each click.
  const bool is_mac = tsr_design::keyboard::is_mac(world);
  ui::Node row;
  row.height = ui::Val::px(52);
  row.flex_shrink = 0;
  row.align_items = ui::Align::Center;
  row.border = ui::UiRect::bottom_(ui::Val::px(1));
  const ecs::Entity bar = spawn_node(world, parent, row);
  world.insert(bar, tokens::Bg{Tok(2)});
  world.insert(bar, tokens::BorderTok{Tok(11)});
  world.insert(bar, Toolbar{});
  // The two side groups cover most of the bar and are the entities actually hit there, so they
  // carry the same marker.
  world.insert(bar, DragRegion{});
  // The lambda is mutable and owns its DragState, so the press history stays with this toolbar and
  // needs no resource.
  world.observe(bar, [state = DragState{}](ecs::Trigger<ui::Pointer<ui::Press>>& t,
                                           ecs::World& w) mutable { on_press(t, w, state); });

  // The two side groups share the room left of and right of the title.
  ui::Node leading;
  leading.flex_grow = 1;
  leading.flex_basis = ui::Val::zero();
  // Lets this group become narrower than its buttons, which are then clipped. The trailing group
  // sets no such minimum, so it is the leading side that gives way.
  leading.min_width = ui::Val::zero();
  leading.height = ui::Val::percent(100);
  leading.align_items = ui::Align::Center;
  leading.padding.left = ui::Val::px(12);
  leading.overflow = ui::Overflow::clip();
  const ecs::Entity lead = spawn_node(world, bar, leading);
  world.insert(lead, ToolbarLeading{});
  world.insert(lead, DragRegion{});
  // Where the platform shows a native menu, the toolbar has no menu button and the slides button
  // comes first.
  if (!menu::native(menu::current_flavor())) {
    const ecs::Entity m = button(world, lead, Command(Kind::MainMenu), "menu", "Menu", 36);
    world.insert(m, menu::MenuButton{});
    press_like_atlas(world, m);
    gap(world, lead, 8);
  }
  const ecs::Entity nav = atlas_button(world, lead, Command(Kind::ToggleNav), 0,
                                       tooltip_for("Toggle Slides", Kind::ToggleNav, is_mac), 42);
  world.insert(nav, Btn::of(BtnKind::Navigator));
  gap(world, lead, 8);
  const ecs::Entity insert =
      atlas_button(world, lead, Command(Kind::InsertMenu), 1, "Insert a slide or a block", 42);
  world.insert(insert, InsertButton{});
  world.insert(insert, Btn::of(BtnKind::InsertMenu));
  // Called once atlas_button has placed the icon, so the chevron ends up after it.
  with_chevron(world, insert);
  gap(world, lead, 8);
  spawn_generate(world, lead);
  divider(world, lead);
  spawn_preview_toggle(world, lead);

  // The title.
  ui::Node title_node;
  title_node.height = ui::Val::px(28);
  title_node.padding = ui::UiRect::horizontal(ui::Val::px(8));
  title_node.column_gap = ui::Val::px(6);
  title_node.align_items = ui::Align::Center;
  const ecs::Entity title = spawn_node(world, bar, title_node);
  world.insert(title, ui::BorderRadius::px(6));
  world.insert(title, TitleButton{});
  world.insert(title, tokens::Bg{Tok(63)});
  world.insert(title, tokens::HoverBg{Tok(6)});
  world.insert(title, tokens::PressedBg{Tok(7)});
  world.insert(title, tokens::SelectedBg{Tok(7)});
  world.insert(title, tokens::Selected{false});
  // The menu is built at the click, so its folder entry reflects whether the document has a path
  // at that moment. Without an active document the click is still consumed, but no menu opens.
  world.observe(title, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    const auto document = tsr_document_session::document::active_document_entity(w);
    const auto* studio = document ? w.get<state::Studio>(*document) : nullptr;
    if (!studio) return;
    tsr_design::popover::OpenMenu open;
    open.items = file_menu((**studio).path.has_value(), tsr_design::keyboard::is_mac(w));
    // target() is the title button even when the click landed on the label inside it, so the menu
    // hangs from the whole button.
    open.anchor = t.target();
    open.align_left = false;
    w.write_message(std::move(open));
  });
  const ecs::Entity name = label(world, title, Lbl{LblKind::Title}, tokens::ty::title(), Tok(14));
  // A starting range of zero to the full title width; fit_title replaces both limits once layout
  // has produced sizes.
  if (auto n = world.get_mut<ui::Node>(name)) {
    (*n)->min_width = ui::Val::zero();
    (*n)->max_width = ui::Val::px(kTitleWidth);
    (*n)->overflow = ui::Overflow::clip();
  }
  world.insert(name, tsr_design::elide::Elide::new_(std::string()));
  const ecs::Entity edited = spawn_node(world, title, ui::Node{});
  tokens::text("\u2014 Edited", tokens::ty::body(), tokens::tok(Tok(16), false))
      .insert_into(world, edited);
  // The mark stays on one line, so it keeps its full width when the title is tight and fit_title
  // can count it as fixed.
  if (auto layout = world.get_mut<ui::TextLayout>(edited))
    (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(edited, tokens::Fg{Tok(16)});
  world.insert(edited, ui::Pickable::ignore());
  world.insert(edited, Vis{VisKind::Dirty});
  const ecs::Entity chev_box = spawn_node(world, title, ui::Node{});
  world.insert(chev_box, ui::Pickable::ignore());
  chevron(world, chev_box);

  // The trailing group.
  // Never narrower than its buttons: when the title leaves too little room
  // for an even split, this side keeps its width and the leading side
  // takes what is left.
  ui::Node trailing;
  trailing.flex_grow = 1;
  trailing.flex_basis = ui::Val::zero();
  trailing.height = ui::Val::percent(100);
  trailing.justify_content = ui::Align::FlexEnd;
  trailing.align_items = ui::Align::Center;
  trailing.padding.right = ui::Val::px(12);
  trailing.column_gap = ui::Val::px(8);
  const ecs::Entity trail = spawn_node(world, bar, trailing);
  world.insert(trail, DragRegion{});
  spawn_collaborate(world, trail);
  divider(world, trail);
  const ecs::Entity project =
      atlas_button(world, trail, Command(Kind::ProjectSettings), 3,
                   tooltip_for("Project Settings", Kind::ProjectSettings, is_mac), 42);
  world.insert(project, Btn::of(BtnKind::ProjectSettings));
  const ecs::Entity table = atlas_button(world, trail, Command(Kind::LightTable), 4,
                                         tooltip_for("Light Table", Kind::LightTable, is_mac), 42);
  world.insert(table, Btn::of(BtnKind::LightTable));

  // The split play control.
  ui::Node split;
  // The play button and its options share this box, so the trailing group's 8 px gap falls around
  // the pair and not between them.
  split.height = ui::Val::px(30);
  split.flex_shrink = 0;
  const ecs::Entity play_box = spawn_node(world, trail, split);
  world.insert(play_box, ui::BorderRadius::px(7));
  world.insert(play_box, tokens::Bg{Tok(63)});
  world.insert(play_box, tokens::HoverBg{Tok(6)});
  world.insert(play_box, ui::Pickable::ignore());
  (void)atlas_button(world, play_box, Command(Kind::PlayCurrent), 5,
                     "Play from current slide|" + play_shortcut(is_mac), 42);
  ui::Node options;
  options.width = ui::Val::px(18);
  options.height = ui::Val::px(30);
  options.align_items = ui::Align::Center;
  options.justify_content = ui::Align::Center;
  const ecs::Entity opts = spawn_node(world, play_box, options);
  world.insert(opts, tokens::Bg{Tok(63)});
  world.insert(opts, tokens::PressedBg{Tok(7)});
  world.insert(opts, tokens::SelectedBg{Tok(7)});
  world.insert(opts, tokens::Selected{false});
  world.insert(opts, tsr_design::tooltip::Tooltip::new_("Play options"));
  chevron(world, opts);
  // The check marks and the frame rate choices come from MenuState; without that resource the
  // click is consumed and nothing opens.
  world.observe(opts, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    const auto* state = w.get_resource<menu::MenuState>();
    if (!state) return;
    tsr_design::popover::OpenMenu open;
    open.items = play_menu(*state);
    open.anchor = t.target();
    open.align_left = false;
    w.write_message(std::move(open));
  });
  divider(world, trail);
  const ecs::Entity inspector =
      atlas_button(world, trail, Command(Kind::ToggleInspector), 6,
                   tooltip_for("Toggle Inspectors", Kind::ToggleInspector, is_mac), 42);
  world.insert(inspector, Btn::of(BtnKind::Inspector));
  return bar;
}

namespace {

// The horizontal extent, in logical pixels, of a group's shown children
// and its padding: what the group needs whatever width it was given.
// `from_end` measures from the group's right edge (a group packed to the
// end), else from its left edge.
std::optional<float> needed_width(const ecs::World& world, ecs::Entity group, bool from_end) {
  // Works on computed sizes and positions, which are in physical pixels, and scales the result at
  // the end. For a group packed to its end with its right edge at 2400, its first child starting
  // at 1700, no left padding and an inverse scale of 0.5, the answer is 350.
  const auto* node = world.get<ui::ComputedNode>(group);
  const auto* at = world.get<ui::UiGlobalTransform>(group);
  if (!node || !at) return std::nullopt;
  const float inv = node->inverse_scale_factor;
  // The translation is the node's centre, so half the width to either side gives its edges.
  const float left = at->translation().x - node->size.x / 2;
  const float right = at->translation().x + node->size.x / 2;
  std::optional<float> lo, hi;
  for (const ecs::Entity c : world.children(group)) {
    const auto* cn = world.get<ui::ComputedNode>(c);
    const auto* ct = world.get<ui::UiGlobalTransform>(c);
    // Children that are not displayed have no width and would otherwise stretch the extent to
    // wherever they sit.
    if (!cn || !ct || !(cn->size.x > 0)) continue;
    const float a = ct->translation().x - cn->size.x / 2, b = ct->translation().x + cn->size.x / 2;
    lo = lo ? std::min(*lo, a) : a;
    hi = hi ? std::max(*hi, b) : b;
  }
  // A group that shows no children still needs its padding.
  if (!lo) return (node->padding.left + node->padding.right) * inv;
  // Measured from the group's own outer edge, the extent already contains the padding on that
  // side; only the padding on the other side is added.
  return (from_end ? right - *lo + node->padding.left : *hi - left + node->padding.right) * inv;
}

}  // namespace

// Limits the title's label to the room left between the groups. It reads the sizes of the last
// layout and its edit shows in the next one. Until the title, both groups, the label and their
// computed sizes are there it does nothing, so it can run before the first layout.
void fit_title(ecs::World& world) {
  const auto titles = nodes::marked<TitleButton>(world);
  if (titles.size() != 1) return;
  const ecs::Entity title = titles.front();
  const auto bar = world.parent(title);
  if (!bar) return;
  std::optional<ecs::Entity> lead, trail, name;
  for (const ecs::Entity c : world.children(*bar)) {
    // The trailing group has no marker: it is whichever child is neither the leading group nor the
    // title. A further child added to the bar could be mistaken for it.
    if (world.get<ToolbarLeading>(c)) lead = c;
    else if (c != title) trail = c;
  }
  for (const ecs::Entity c : world.children(title))
    if (const auto* l = world.get<Lbl>(c); l && l->kind == LblKind::Title) name = c;
  if (!lead || !trail || !name) return;
  const auto* bar_node = world.get<ui::ComputedNode>(*bar);
  const auto* title_node = world.get<ui::ComputedNode>(title);
  const auto* name_node = world.get<ui::ComputedNode>(*name);
  const auto lead_width = needed_width(world, *lead, false);
  const auto trail_width = needed_width(world, *trail, true);
  if (!bar_node || !title_node || !name_node || !lead_width || !trail_width || !(bar_node->size.x > 0)) return;
  // What the title button needs beside its label: padding, gaps, the
  // "— Edited" mark and the chevron.
  const float extras = (title_node->size.x - name_node->size.x) * title_node->inverse_scale_factor;
  // With a 1000 px bar, groups needing 400 and 350, and 60 of extras, the room is 1000 - 400 - 350
  // - 16 - 60 = 174. With a 1400 px bar it is 574, which the clamp cuts to 310; a negative room
  // becomes 0.
  const float room = bar_node->logical_size().x - *lead_width - *trail_width - 2 * kTitleClearance - extras;
  // Rounding down to whole pixels keeps the label inside the room and keeps tiny layout
  // differences from changing the limit.
  const float limit = std::clamp(std::floor(room), 0.0f, kTitleWidth);
  // While the label is shortened it holds the whole room, so that more
  // room reaches its elided search as a wider button.
  const auto* elide = world.get<tsr_design::elide::Elide>(*name);
  // With 25 of 40 characters shown, the minimum equals the maximum and the label fills its room.
  // Once all are shown the minimum drops to zero and the label can be as narrow as its text.
  const bool shortened = elide && elide->shown < elide->total();
  const ui::Val max = ui::Val::px(limit), min = shortened ? max : ui::Val::zero();
  const auto* style = world.get<ui::Node>(*name);
  // Equal limits end the run here. Without this check each frame would edit the node and ask for
  // more frames, and the window would never come to rest.
  if (!style || (style->max_width == max && style->min_width == min)) return;
  nodes::edit_node(world, *name, [&](ui::Node& n) {
    n.max_width = max;
    n.min_width = min;
  });
  // The new limits need another layout pass, and the elided text may change with it, so further
  // frames are requested instead of waiting for the next input.
  if (auto* wake = world.get_resource<tsr_design::wake::Wake>()) wake->frames(2);
}

}  // namespace tessarine::layout::toolbar
