// The inspector dock's tree and the systems that keep it in step: the
// header's switches and collapse button, the pages, the one-pane rule of
// narrow docks, the pane tabs' two forms and the picture preview.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/arrange.hpp"
#include "tessarine/document/document_images.hpp"
#include "tessarine/inspector/layers.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/inspector/search.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tsr_design/elide.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/scroll.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/render.hpp"

namespace tessarine::inspector::panel {

namespace {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
namespace buttons = tsr_design::form::controls::buttons;
using layout::nodes::child;
using layout::nodes::edit_node;
using layout::nodes::marked;
using tokens::Tok;
using Command = tsr_app_commands::command::Command;
using Kind = Command::Kind;

// Measured against the width of the whole dock, while the next one is measured against a single
// pane.
constexpr float kNarrow = 559.5f;
constexpr float kTabsWide = 320.0f;
// These two ids tie the switcher's tracks to the edits read in handle_header and to the values
// written by sync_dock and fit_dock.
const std::string_view kModeField = "dock.mode";
const std::string_view kPageField = "dock.page";

ui::Display shown(bool on) { return on ? ui::Display::Flex : ui::Display::None; }

// A row that takes the width left over and clips what does not fit, its
// items centred `gap` px apart.
ui::Node clipped_row(float gap) {
  ui::Node n;
  // A zero minimum lets the row become narrower than its contents, so that clipping can take
  // effect.
  n.min_width = ui::Val::zero();
  n.flex_grow = 1;
  n.flex_basis = ui::Val::zero();
  n.column_gap = ui::Val::px(gap);
  n.overflow = ui::Overflow::clip();
  n.align_items = ui::Align::Center;
  return n;
}

// Touches the node only when its visibility really differs, and any display other than None counts
// as visible. `changed` is set but never reset here, so a caller can gather several calls in one
// flag.
void set_display(ecs::World& world, ecs::Entity e, bool on, bool* changed = nullptr) {
  const auto* n = world.get<ui::Node>(e);
  if (!n || (n->display != ui::Display::None) == on) return;
  edit_node(world, e, [&](ui::Node& node) { node.display = shown(on); });
  if (changed) *changed = true;
}

// Leaves a tooltip that already has this text alone, so it can be called on each pass without
// replacing the component.
void set_tooltip(ecs::World& world, ecs::Entity e, std::string_view text) {
  const auto* t = world.get<tsr_design::tooltip::Tooltip>(e);
  if (t && t->label == text) return;
  world.insert(e, tsr_design::tooltip::Tooltip::new_(text));
}

ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string text, ui::TextFont font, Tok fg) {
  const ecs::Entity e = child(world, parent, ui::Node{});
  tokens::text(std::move(text), font, tokens::tok(fg, false)).insert_into(world, e);
  world.insert(e, tokens::Fg{fg});
  // The text ignores the pointer, which leaves hover and clicks to the node around it.
  world.insert(e, ui::Pickable::ignore());
  return e;
}

// The last child a builder spawned below `parent`.
ecs::Entity last_child(ecs::World& world, ecs::Entity parent) {
  const auto* kids = world.get<ecs::Children>(parent);
  return kids && !kids->entities.empty() ? kids->entities.back() : ecs::Entity::null();
}

std::vector<spec::Choice> choices(std::initializer_list<std::pair<std::string_view, std::string_view>> list) {
  std::vector<spec::Choice> out;
  for (const auto& [id, label] : list) out.push_back(spec::Choice::new_(std::string(id), std::string(label)));
  return out;
}

// The control is fetched as the parent's last child, so nothing else may be spawned below `parent`
// between the two steps.
ecs::Entity segmented(ecs::World& world, ecs::Entity parent, std::string_view field,
                      const std::vector<spec::Choice>& list, ui::TextFont font, float height) {
  tsr_design::form::controls::spawn_segmented_with_font(world, parent, tsr_design::form::field::FieldId::from(field),
                                                        list, font, height);
  return last_child(world, parent);
}

// Null when no document is active or its entity has no Studio; callers have to check.
const state::Studio* front_studio(const ecs::World& world) {
  const auto e = tsr_document_session::document::active_document_entity(world);
  return e ? world.get<state::Studio>(*e) : nullptr;
}

state::Studio* front_studio_mut(ecs::World& world) {
  const auto e = tsr_document_session::document::active_document_entity(world);
  if (!e) return nullptr;
  auto s = world.get_mut<state::Studio>(*e);
  return s ? &s->get() : nullptr;
}

layout::Lbl lbl(layout::LblKind kind, Pane pane) { return layout::Lbl{kind, pane == Pane::Slide}; }
layout::Vis vis(layout::VisKind kind, Pane pane = Pane::Element) { return layout::Vis{kind, pane == Pane::Slide}; }

// A one-line label that starts empty and may shrink to nothing: it does not wrap, has no minimum
// width and clips its overflow. The Lbl component records which label of which pane it is.
ecs::Entity spawn_title(ecs::World& world, ecs::Entity parent, layout::LblKind kind, Pane pane) {
  ui::Node n;
  n.min_width = ui::Val::zero();
  n.flex_shrink = 1;
  n.overflow = ui::Overflow::clip();
  const ecs::Entity e = child(world, parent, n);
  tokens::text(std::string(), tokens::ty::strong(), tokens::tok(Tok(14), false)).insert_into(world, e);
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{Tok(14)});
  world.insert(e, tsr_design::elide::Elide::new_(std::string()));
  world.insert(e, lbl(kind, pane));
  return e;
}

// A title that can be clicked to choose the target of the element pane. It starts from spawn_title
// and replaces the colour and shrink factor set there.
ecs::Entity spawn_crumb(ecs::World& world, ecs::Entity parent, layout::LblKind kind, Pane pane,
                        std::string_view id, std::string_view tooltip, float shrink) {
  const ecs::Entity e = spawn_title(world, parent, kind, pane);
  edit_node(world, e, [&](ui::Node& n) { n.flex_shrink = shrink; });
  world.insert(e, tokens::Fg{Tok(16)});
  world.insert(e, tokens::SelectedFg{Tok(14)});
  world.insert(e, tokens::Selected{false});
  world.insert(e, tsr_design::tooltip::Tooltip::new_(tooltip));
  world.insert(e, tsr_design::tooltip::HoverCursor{});
  world.insert(e, ui::Pickable{true, true});
  world.insert(e, tokens::HoverFg{Tok(15)});
  // The handler outlives this call, so it keeps its own copy of the id and not the view.
  const std::string target(id);
  world.observe(e, [target](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    // Stopped before the button is checked, so clicks with other buttons do not reach the
    // ancestors either.
    t.propagate(false);
    if (t->event.button != ui::PointerButton::Primary) return;
    w.write_message(spec::FormEdit{tsr_design::form::field::FieldId::from("ui.element-target"),
                                   tsr_model::props::PropValue::text(target), std::nullopt});
  });
  return e;
}

// Builds the items at the moment of the click, so what is disabled reflects the current selection
// and style clipboard. Without an active document no menu opens.
void open_pane_menu(ecs::World& world, ecs::Entity button, Pane pane) {
  const auto* studio = front_studio(world);
  if (!studio) return;
  const auto* clip = world.get_resource<arrange::StyleClipboard>();
  const bool has_style = clip && clip->style.has_value();
  tsr_design::popover::OpenMenu open;
  open.items = pane_menu(*studio, pane, has_style, tsr_design::keyboard::is_mac(world));
  open.anchor = button;
  world.write_message(std::move(open));
}

// Builds a pane's header from left to right: the context area, the tabs, the media and code
// buttons of the element pane, and the actions button. Parts that depend on the selection are all
// spawned here and marked with a Vis rule, so they need not be built again when it changes.
void spawn_header(ecs::World& world, ecs::Entity root, Pane pane) {
  ui::Node row;
  row.height = ui::Val::px(44);
  row.padding = ui::UiRect{ui::Val::px(16), ui::Val::px(12), ui::Val::zero(), ui::Val::zero()};
  row.column_gap = ui::Val::px(8);
  row.align_items = ui::Align::Center;
  row.flex_shrink = 0;
  row.border = ui::UiRect::bottom_(ui::Val::px(1));
  const ecs::Entity header = child(world, root, row);
  world.insert(header, tokens::BorderTok{Tok(11)});

  // The context area, whose tooltip the chrome writes.
  ui::Node ctx = clipped_row(8);
  ctx.height = ui::Val::percent(100);
  const ecs::Entity area = child(world, header, ctx);
  world.insert(area, tsr_design::tooltip::Tooltip::new_(""));
  world.insert(area, layout::CtxTip{pane == Pane::Slide});

  ui::Node box;
  box.width = ui::Val::px(24);
  box.height = ui::Val::px(24);
  box.justify_content = ui::Align::Center;
  box.align_items = ui::Align::Center;
  box.flex_shrink = 0;
  const ecs::Entity icon_box = child(world, area, box);
  world.insert(icon_box, tokens::Bg{Tok(5)});
  world.insert(icon_box, ui::BorderRadius::px(6));
  // The element pane's icon box is left empty and marked as ContextIcon, since its icon depends on
  // the element. The slide pane has one fixed icon.
  if (pane == Pane::Element) {
    world.insert(icon_box, layout::ContextIcon{});
    world.insert(icon_box, vis(layout::VisKind::NoGroup));
  } else if (const auto icon = tsr_design::icons::Icon::from_name("slide")) {
    tsr_design::icons::spawn_icon(world, icon_box, *icon, Tok(15), 16);
  }

  const ecs::Entity title_row = child(world, area, clipped_row(4));
  if (pane == Pane::Element) world.insert(title_row, vis(layout::VisKind::NoGroup));
  spawn_title(world, title_row, layout::LblKind::Crumb, pane);
  if (pane == Pane::Slide) {
    ui::Node badge;
    badge.height = ui::Val::px(16);
    badge.padding = ui::UiRect::horizontal(ui::Val::px(4));
    badge.border = ui::UiRect::all(ui::Val::px(1));
    badge.align_items = ui::Align::Center;
    badge.flex_shrink = 0;
    const ecs::Entity b = child(world, title_row, badge);
    world.insert(b, tokens::Bg{Tok(2)});
    world.insert(b, tokens::BorderTok{Tok(11)});
    world.insert(b, ui::BorderRadius::px(4));
    world.insert(b, vis(layout::VisKind::Skipped));
    text_node(world, b, "Skipped", tokens::ty::tag(), Tok(15));
  } else {
    ui::Node crumbs;
    // Starts hidden. Its InGroup rule is the counterpart of the NoGroup rule on the icon box and
    // the title row, which the crumbs replace inside a group.
    crumbs.display = ui::Display::None;
    crumbs.column_gap = ui::Val::px(3);
    crumbs.min_width = ui::Val::zero();
    crumbs.align_items = ui::Align::Center;
    const ecs::Entity c = child(world, area, crumbs);
    world.insert(c, vis(layout::VisKind::InGroup));
    // With a shrink factor of 1 here and 0 on the element crumb, the group's name gives way first
    // when space is short.
    spawn_crumb(world, c, layout::LblKind::GroupCrumb, pane, "group", "Edit the group", 1);
    text_node(world, c, "\u203A", tokens::ty::strong(), Tok(16));
    spawn_crumb(world, c, layout::LblKind::ElementCrumb, pane, "element", "Edit the element", 0);
  }

  // The tab control in its text and icon forms.
  ui::Node tabs_node;
  tabs_node.flex_shrink = 0;
  tabs_node.align_items = ui::Align::Center;
  const ecs::Entity tabs = child(world, header, tabs_node);
  world.insert(tabs, layout::Vis{layout::VisKind::SubjectBody, pane == Pane::Slide});
  const TabRow row_of = pane_tabs(pane);
  std::vector<spec::Choice> texts, icons;
  // Both forms use the same tab ids and the same field, so a choice in either one edits the same
  // value. The icon form keeps the label as its subtitle.
  for (const auto& tab : row_of.tabs) {
    texts.push_back(spec::Choice::new_(std::string(tab.id), std::string(tab.label)));
    icons.push_back(spec::Choice::new_(std::string(tab.id), "icon:" + std::string(tab.icon))
                        .with_subtitle(std::string(tab.label)));
  }
  // Labels at first; the icon form takes over where the header is narrow.
  const auto strip = [&](const std::vector<spec::Choice>& choices, bool icon_form, float width) {
    const ecs::Entity e = segmented(world, tabs, row_of.field, choices, tokens::ty::small(), 24);
    // The mark lets fit_pane_tabs find both forms of a pane and show one of them.
    world.insert(e, PaneTabs{pane, icon_form});
    edit_node(world, e, [&](ui::Node& n) {
      n.flex_grow = 0;
      n.flex_shrink = 0;
      n.width = ui::Val::px(width);
      n.display = shown(!icon_form);
    });
  };
  strip(texts, false, 174);
  strip(icons, true, 84);

  if (pane == Pane::Element) {
    struct Extra {
      const char* icon;
      const char* tip;
      Command command;
      layout::VisKind rule;
    };
    // The two "expand" buttons send the same command and differ in their tooltip and in the rule
    // that shows them, one for video and one for images.
    const Extra extras[] = {
        {"transition", "Code Animations", Command(Kind::CodeAnimations), layout::VisKind::CodeElement},
        {"expand", "Show & Edit", Command(Kind::EditMedia), layout::VisKind::VideoMedia},
        {"expand", "Show", Command(Kind::EditMedia), layout::VisKind::ImageMedia},
    };
    for (const auto& x : extras) {
      const ecs::Entity b = layout::icon_btn(world, header, x.command, x.icon, "", 24);
      world.insert(b, tsr_design::tooltip::Tooltip::new_(x.tip));
      world.insert(b, vis(x.rule));
    }
  }

  ui::Node actions_node;
  actions_node.flex_shrink = 0;
  const ecs::Entity actions = child(world, header, actions_node);
  world.insert(actions, layout::Vis{layout::VisKind::Subject, pane == Pane::Slide});
  // The button carries Kind::None because its click is handled by the observer below, which opens
  // the menu anchored to the button.
  const ecs::Entity more = layout::icon_btn(world, actions, Command(Kind::None), "more", "", 24);
  world.insert(more, tsr_design::tooltip::Tooltip::new_(pane == Pane::Element ? "Element Actions" : "Slide Actions"));
  world.observe(more, [pane](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    if (t->event.button != ui::PointerButton::Primary) return;
    open_pane_menu(w, t.target(), pane);
  });
}

// Builds the whole content of one dock: the header with its two side clusters and the switcher,
// then the inspector, agent and search pages. What starts hidden or shown here is a first guess
// that sync_dock and fit_dock correct.
void spawn_dock(ecs::World& world, ecs::Entity dock) {
  // The header.
  ui::Node head;
  head.height = ui::Val::px(40);
  head.padding = ui::UiRect::horizontal(ui::Val::px(16));
  head.border = ui::UiRect::bottom_(ui::Val::px(1));
  head.align_items = ui::Align::Center;
  head.justify_content = ui::Align::Center;
  head.flex_shrink = 0;
  const ecs::Entity header = child(world, dock, head);
  world.insert(header, tokens::BorderTok{Tok(11)});

  ui::Node left;
  // The side clusters are positioned absolutely and take no part in the row's layout, so the
  // switcher stays centred whatever they hold. The 52 px margins of its box keep room for them.
  left.position_type = ui::PositionType::Absolute;
  left.left = ui::Val::px(8);
  left.column_gap = ui::Val::px(2);
  left.align_items = ui::Align::Center;
  const ecs::Entity left_cluster = child(world, header, left);
  const ecs::Entity keyframes =
      layout::icon_btn(world, left_cluster, Command(Kind::Keyframes), "diamond", "", 28);
  world.insert(keyframes, tsr_design::tooltip::Tooltip::parse(tsr_design::keyboard::is_mac(world)
                                                                  ? "Keyframes|\u2325\u2318Y"
                                                                  : "Keyframes|Ctrl+Alt+Y"));
  world.insert(keyframes, layout::Btn::of(layout::BtnKind::Keyframes));
  search::spawn_button(world, left_cluster);

  ui::Node box;
  box.margin = ui::UiRect::horizontal(ui::Val::px(52));
  box.min_width = ui::Val::zero();
  box.flex_grow = 1;
  box.justify_content = ui::Align::Center;
  const ecs::Entity switcher = child(world, header, box);
  world.insert(switcher, ModeSwitcher{});
  // Holds the shown values for both tracks: sync_dock writes the mode and fit_dock writes the
  // page.
  world.insert(switcher, spec::InstanceValues{});
  // Track 0, for a dock wide enough for both panes, so it chooses only between inspector and
  // agent.
  const ecs::Entity mode = segmented(world, switcher, kModeField,
                                     choices({{"inspector", "icon:pointer Inspector"}, {"agent", "icon:sparkle Agent"}}),
                                     tokens::ty::title(), 28);
  world.insert(mode, SwitcherTrack{0});
  edit_node(world, mode, [](ui::Node& n) {
    n.flex_grow = 0;
    n.width = ui::Val::px(190);
    n.max_width = ui::Val::percent(100);
  });
  // Track 1, for a narrow dock, where the element and slide panes become separate choices. It
  // stays hidden until fit_dock has a width to go by.
  const ecs::Entity page = segmented(
      world, switcher, kPageField,
      choices({{"element", "Element"}, {"slide", "Slide"}, {"agent", "icon:sparkle Agent"}}), tokens::ty::title(), 28);
  world.insert(page, SwitcherTrack{1});
  edit_node(world, page, [](ui::Node& n) {
    n.max_width = ui::Val::px(280);
    n.display = ui::Display::None;
  });

  ui::Node right;
  right.position_type = ui::PositionType::Absolute;
  right.right = ui::Val::px(8);
  right.column_gap = ui::Val::px(2);
  right.align_items = ui::Align::Center;
  const ecs::Entity right_cluster = child(world, header, right);
  const ecs::Entity toggle =
      buttons::spawn_message_button(world, right_cluster, ToggleDock{}, "", buttons::ButtonStyle::Icon(28));
  world.insert(toggle, DockToggle{});
  world.insert(toggle, tsr_design::tooltip::Tooltip::new_("Collapse Inspectors"));
  if (const auto down = tsr_design::icons::Icon::from_name("down")) {
    const ecs::Entity glyph = tsr_design::icons::spawn_icon(world, toggle, *down, Tok(16), 16);
    world.insert(glyph, DockToggleGlyph{0});
    // Gives the glyph a transform from the start, which sync_dock turns when the dock is
    // collapsed.
    world.insert(glyph, ui::UiTransform{});
  }
  layers::toggle_button(world, right_cluster);
  search::spawn_field(world, header);

  // The pages.
  ui::Node page_node;
  // One node description serves the three pages. It is changed between the spawns, so the
  // inspector page is a visible row of two panes and the other two are hidden columns.
  page_node.min_height = ui::Val::zero();
  page_node.flex_grow = 1;
  page_node.flex_basis = ui::Val::zero();
  page_node.overflow = ui::Overflow::clip();
  page_node.flex_direction = ui::FlexDirection::Row;
  const ecs::Entity inspector = child(world, dock, page_node);
  world.insert(inspector, DockPage{0});
  spawn_pane(world, inspector, Pane::Element);
  spawn_pane(world, inspector, Pane::Slide);
  page_node.display = ui::Display::None;
  page_node.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity agent = child(world, dock, page_node);
  world.insert(agent, DockPage{1});
  world.insert(agent, AgentPanel{});
  // Gets the description as the agent page left it, hidden and laid out as a column.
  search::spawn_page(world, dock, page_node);
}

// Walks up from the entity through its parents, starting with the entity itself, so a root counts
// as being below itself. It ends at the first entity without a parent.
bool below_any(const ecs::World& world, ecs::Entity e, const std::vector<ecs::Entity>& roots) {
  for (std::optional<ecs::Entity> at = e; at;) {
    if (std::ranges::find(roots, *at) != roots.end()) return true;
    const auto* parent = world.get<ecs::ChildOf>(*at);
    at = parent ? std::optional(parent->parent) : std::nullopt;
  }
  return false;
}

}  // namespace

// A width of zero means the dock is not laid out and does not count as narrow. 400 is narrow;
// 559.5 is not.
bool one_pane_at_a_time(float width) { return width > 0.0f && width < kNarrow; }

// The logical width of the first dock that has one. There is no result until a dock has been laid
// out, and callers then leave things as they are.
std::optional<float> dock_width(ecs::World& world) {
  for (const auto& [e, node] : world.query<ecs::Entity, const ui::ComputedNode, ecs::With<layout::InspectorDock>>()) {
    (void)e;
    const float w = node.logical_size().x;
    if (w > 0) return w;
  }
  return std::nullopt;
}

// Tests a point in logical pixels against the agent panel, edges included. Sizes and centres are
// scaled from physical pixels: 600 by 400 around (700, 500) at an inverse scale of 0.5 covers x
// from 200 to 500 and y from 150 to 350.
bool over_agent_panel(ecs::World& world, float x, float y) {
  for (const auto& [node, transform] :
       world.query<const ui::ComputedNode, const ui::UiGlobalTransform, ecs::With<AgentPanel>>()) {
    const float w = node.size.x, h = node.size.y, s = node.inverse_scale_factor;
    // A panel that is not laid out has next to no size and cannot be hit.
    if (std::min(w, h) <= 1) continue;
    const auto c = transform.translation();
    const float cx = c.x * s, cy = c.y * s, hw = w * s / 2, hh = h * s / 2;
    if (x >= cx - hw && x <= cx + hw && y >= cy - hh && y <= cy + hh) return true;
  }
  return false;
}

// The field and the tabs of a pane's row. Ids such as "style" occur in both rows, so a tab is
// identified by the field together with its id.
TabRow pane_tabs(Pane pane) {
  if (pane == Pane::Slide)
    return {"ui.slide-tab", {{{"layout", "Layout", "grid"}, {"style", "Style", "appearance"}, {"animate", "Animate", "play"}}}};
  return {"ui.subtab", {{{"style", "Style", "appearance"}, {"arrange", "Arrange", "align-left"}, {"animate", "Animate", "play"}}}};
}

std::vector<tsr_design::popover::MenuItem> pane_menu(const state::Studio& studio, Pane pane, bool has_style, bool is_mac) {
  using tsr_design::popover::MenuItem;
  // An item without a shortcut gets an empty shortcut label.
  const auto item = [&](const Command& command, std::string label) {
    const auto shortcut = actions::shortcuts::shortcut_of(command, is_mac);
    return MenuItem::new_(command, std::move(label), shortcut ? shortcut->label(is_mac) : std::string());
  };
  std::vector<MenuItem> out;
  if (pane == Pane::Slide) {
    out.push_back(item(Command::ClearPaneOverrides(Pane::Slide), "Reset Slide Changes"));
    return out;
  }
  const bool group = studio->entered_group.has_value();
  // Copying needs a single source: an entered group, or a current element with no more than one
  // node selected. Pasting may go to several nodes, so it asks only for a style and some
  // selection.
  const bool copy = group || (studio->current_element() && studio->selected_nodes().size() <= 1);
  out.push_back(item(Command(Kind::CopyStyle), "Copy Style").disabled_(!copy));
  out.push_back(item(Command(Kind::PasteStyle), "Paste Style").disabled_(!has_style || studio->selected_nodes().empty()));
  out.push_back(MenuItem::separator());
  out.push_back(item(Command::ClearPaneOverrides(Pane::Element), "Reset Element Changes"));
  return out;
}

// Builds one pane: its header above a scrolling area that holds the picture preview and the form.
// A zero basis and equal growth give the two panes the same width.
ecs::Entity spawn_pane(ecs::World& world, ecs::Entity page, Pane pane) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.min_width = ui::Val::zero();
  n.min_height = ui::Val::zero();
  n.flex_grow = 1;
  n.flex_basis = ui::Val::zero();
  n.overflow = ui::Overflow::clip();
  // The line between the two panes. fit_dock takes it away when just one of them is shown.
  if (pane == Pane::Element) n.border = ui::UiRect{ui::Val::zero(), ui::Val::px(1), ui::Val::zero(), ui::Val::zero()};
  const ecs::Entity root = child(world, page, n);
  world.insert(root, InspectorPane{pane});
  world.insert(root, tokens::BorderTok{Tok(11)});
  // A primary press anywhere in the pane makes it the active one. The press is not stopped here,
  // and the flag is written only when it changes.
  world.observe(root, [pane](ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& w) {
    if (t->event.button != ui::PointerButton::Primary) return;
    auto* studio = front_studio_mut(w);
    if (studio && (*studio)->inspector_slide != (pane == Pane::Slide)) (*studio)->inspector_slide = pane == Pane::Slide;
  });
  spawn_header(world, root, pane);

  ui::Node scroll;
  scroll.flex_direction = ui::FlexDirection::Column;
  // Without a zero minimum the area would grow to the height of its form and have nothing to
  // scroll.
  scroll.min_height = ui::Val::zero();
  scroll.flex_grow = 1;
  scroll.overflow = ui::Overflow::scroll_y();
  scroll.padding.bottom = ui::Val::px(24);
  const ecs::Entity area = child(world, root, scroll);
  world.insert(area, tokens::Bg{Tok(3)});
  world.insert(area, tsr_design::popover::Scrollable{});
  world.insert(area, tsr_design::tab::TabScope{});

  ui::Node preview;
  preview.height = ui::Val::px(110);
  preview.max_width = ui::Val::percent(90);
  preview.margin = ui::UiRect::all(ui::Val::px(12));
  preview.flex_shrink = 0;
  preview.align_self = ui::Align::Center;
  // Hidden and without a picture until image_preview has one to show.
  preview.display = ui::Display::None;
  const ecs::Entity image = child(world, area, preview);
  world.insert(image, ImagePreview{});
  world.insert(image, ui::ImageNode{});

  ui::Node form_node;
  form_node.flex_direction = ui::FlexDirection::Column;
  form_node.flex_shrink = 0;
  const ecs::Entity form = child(world, area, form_node);
  world.insert(form, spec::Form{});
  world.insert(form, layout::InspectorForm{pane == Pane::Slide});
  world.insert(form, tsr_inspector_ui::scroll::InspectorView{});
  return root;
}

// Fills docks that have just been added. They are collected first, because spawn_dock adds
// entities and components while the query would still be running.
void mount(ecs::World& world) {
  std::vector<ecs::Entity> docks;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<layout::InspectorDock>>()) docks.push_back(e);
  for (const ecs::Entity dock : docks) spawn_dock(world, dock);
}

// Applies the header's messages: collapse toggles first, then edits from either switcher track. A
// choice can change the active pane and the dock's mode, and it opens a collapsed dock.
void handle_header(ecs::World& world, ecs::Local<HeaderMemory> memory) {
  auto chrome = world.resource_mut<layout::Chrome>();
  if (auto* toggles = world.messages<ToggleDock>())
    memory->toggles.read(*toggles, [&](const ToggleDock&) {
      // Ignored while the chrome has the inspector switched off. Each message flips the state, so
      // two in one pass cancel out.
      if (chrome && chrome->read().inspector) chrome->get().inspector_collapsed = !chrome->read().inspector_collapsed;
    });
  // The mode and, where the choice names one, the pane. When several edits arrive together, the
  // last one recognised wins.
  std::optional<std::pair<DockMode, std::optional<Pane>>> wanted;
  if (auto* edits = world.messages<spec::FormEdit>())
    memory->edits.read(*edits, [&](const spec::FormEdit& edit) {
      const auto key = edit.key.as_str();
      // Both tracks are read alike, since their ids do not clash: "agent" means the same in both,
      // and "inspector" from the wide track leaves the active pane as it is.
      if (key != kModeField && key != kPageField) return;
      if (!edit.value || !edit.value->is_text()) return;
      const std::string_view text = edit.value->as_str().value_or("");
      if (text == "agent") wanted = {{DockMode::Agent}, std::nullopt};
      else if (text == "slide") wanted = {{DockMode::Inspector}, Pane::Slide};
      else if (text == "element") wanted = {{DockMode::Inspector}, Pane::Element};
      else if (text == "inspector") wanted = {{DockMode::Inspector}, std::nullopt};
    });
  // Unknown texts leave this empty, so they neither move the focus nor open the dock.
  if (!wanted) return;
  auto& focus = world.init_resource<ui::InputFocus>();
  // The focus is cleared only when the pane really changes, and the same goes for the mode below.
  // Choosing what is already shown leaves the focus where it was.
  if (wanted->second)
    if (auto* studio = front_studio_mut(world); studio && (*studio)->inspector_slide != (*wanted->second == Pane::Slide)) {
      (*studio)->inspector_slide = *wanted->second == Pane::Slide;
      focus.clear();
    }
  auto mode = world.resource_mut<DockMode>();
  if (mode && !(mode->read() == wanted->first)) {
    mode->get() = wanted->first;
    world.init_resource<ui::InputFocus>().clear();
  }
  // Reached even when mode and pane are unchanged, so choosing the current page again still opens
  // a collapsed dock.
  if (auto c = world.resource_mut<layout::Chrome>(); c && c->read().inspector_collapsed) c->get().show_inspector();
}

// Brings the pages, the mode value and the collapse button in line with the chrome, the dock mode
// and the search. It runs over the current state each time and writes only what differs, apart
// from its own memory of the mode.
void sync_dock(ecs::World& world, ecs::Local<SyncMemory> memory) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool expanded = chrome && chrome->inspector_expanded();
  auto pages = marked<DockPage>(world);
  const auto search_pages = marked<search::SearchPage>(world);
  if (!expanded) {
    // The search pages join the list for the focus check. They have no DockPage, so the loop over
    // the pages skips them again and they are handled on their own below.
    pages.insert(pages.end(), search_pages.begin(), search_pages.end());
    // Focus inside a page that is about to be hidden would keep taking keys, so it is dropped when
    // the dock is not expanded.
    if (const auto* focus = world.get_resource<ui::InputFocus>(); focus && focus->get() && below_any(world, *focus->get(), pages))
      world.resource_mut<ui::InputFocus>()->get().clear();
  }
  const DockMode mode = world.get_resource<DockMode>() ? *world.get_resource<DockMode>() : DockMode{};
  const auto* search = world.get_resource<search::InspectorSearch>();
  // The query counts in the form that rank gives back, so text it reduces to nothing does not
  // start a search. In agent mode a query has no effect on the pages.
  const bool searching = search && !search::rank({}, search->query).query.empty() && mode.value == DockMode::Inspector;
  for (const ecs::Entity p : pages) {
    const auto* dock_page = world.get<DockPage>(p);
    if (!dock_page) continue;
    const std::uint8_t page = dock_page->page;
    // Page 1 belongs to the agent mode and page 0 to the inspector, which gives way to the search
    // page while searching. When the dock is not expanded, none of them shows.
    const bool on = expanded && page == (mode.value == DockMode::Agent ? 1 : 0) && !(page == 0 && searching);
    set_display(world, p, on);
  }
  for (const ecs::Entity p : search_pages) set_display(world, p, searching && expanded);
  // An empty memory counts as a change, so the first run writes the value.
  const bool mode_changed = !memory->mode || !(*memory->mode == mode);
  memory->mode = mode;
  std::vector<ecs::Entity> added;
  // Switchers spawned since the last run have no mode value yet and need one even if the mode is
  // the same.
  for (ecs::Entity a : world.query<ecs::Entity, ecs::Added<ModeSwitcher>>()) added.push_back(a);
  for (ecs::Entity e : marked<ModeSwitcher>(world)) {
    if (!mode_changed && std::ranges::find(added, e) == added.end()) continue;
    auto values = world.get_mut<spec::InstanceValues>(e);
    if (!values) continue;
    const spec::Shown want = spec::Shown::own(spec::Value::Text(std::string(mode.id())));
    if (!(values->read().values.get(kModeField) == want))
      values->get().values.set(tsr_design::form::field::FieldId::from(kModeField), want);
  }
  const bool collapsed = chrome && chrome->inspector_collapsed;
  for (ecs::Entity g : marked<DockToggleGlyph>(world)) {
    // Half a turn in radians, which makes the down arrow point up while the dock is collapsed.
    const float turn = collapsed ? 3.14159265358979f : 0.0f;
    const auto* t = world.get<ui::UiTransform>(g);
    if (t && t->rotation == turn) continue;
    // Starts from the existing transform so that only the rotation changes.
    ui::UiTransform next = t ? *t : ui::UiTransform{};
    next.rotation = turn;
    world.insert(g, next);
  }
  for (ecs::Entity b : marked<DockToggle>(world))
    set_tooltip(world, b, collapsed ? "Expand Inspectors" : "Collapse Inspectors");
}

// Applies the dock's width: a narrow dock shows the page track and the active pane alone, a wide
// one shows the mode track and both panes. Without a measured width nothing is touched.
void fit_dock(ecs::World& world) {
  const auto width = dock_width(world);
  if (!width) return;
  const bool narrow = one_pane_at_a_time(*width);
  const auto* studio = front_studio(world);
  const Pane active = studio && (*studio)->inspector_slide ? Pane::Slide : Pane::Element;
  bool changed = false;
  // Exactly one track is visible: track 1 when narrow, track 0 otherwise.
  for (ecs::Entity e : marked<SwitcherTrack>(world))
    set_display(world, e, (world.get<SwitcherTrack>(e)->track == 1) == narrow, &changed);
  const auto* mode = world.get_resource<DockMode>();
  // These names must match the choice ids of the page track in spawn_dock, or no segment would
  // show as selected.
  const std::string page = mode && mode->value == DockMode::Agent ? "agent"
                           : active == Pane::Slide               ? "slide"
                                                                 : "element";
  // The page value is kept current in a wide dock too, so it is already right when the narrow
  // track appears.
  for (ecs::Entity e : marked<ModeSwitcher>(world)) {
    const auto* values = world.get<spec::InstanceValues>(e);
    if (!values || values->values.get(kPageField).text() == page) continue;
    world.get_mut<spec::InstanceValues>(e)->get().values.set(tsr_design::form::field::FieldId::from(kPageField),
                                                            spec::Shown::own(spec::Value::Text(page)));
  }
  for (ecs::Entity e : marked<InspectorPane>(world)) {
    const Pane pane = world.get<InspectorPane>(e)->pane;
    set_display(world, e, !narrow || pane == active, &changed);
    // The dividing line is drawn only where both panes are visible.
    const ui::Val right = !narrow && pane == Pane::Element ? ui::Val::px(1) : ui::Val::px(0);
    const ui::UiRect border{ui::Val::px(0), right, ui::Val::px(0), ui::Val::px(0)};
    // Compared first, so that an unchanged border does not count as a change and ask for frames on
    // each run.
    if (!(world.get<ui::Node>(e)->border == border)) {
      edit_node(world, e, [&](ui::Node& n) { n.border = border; });
      changed = true;
    }
  }
  // Further frames are requested only after a real change, so a settled dock does not keep the
  // window drawing.
  if (changed)
    if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) wake->get().frames(2);
}

// Chooses between the text and icon forms of the tabs from each pane's own width, for panes whose
// computed layout has changed.
void fit_pane_tabs(ecs::World& world) {
  // Collected before the loop below, which edits nodes and should not do so inside the query.
  std::vector<std::pair<Pane, float>> sized;
  for (const auto& [pane, node] :
       world.query<const InspectorPane, const ui::ComputedNode, ecs::Changed<ui::ComputedNode>>())
    sized.emplace_back(pane.pane, node.logical_size().x);
  bool changed = false;
  for (const auto& [pane, width] : sized) {
    // A hidden pane has no width and keeps the form it had.
    if (!(width > 0)) continue;
    for (ecs::Entity e : marked<PaneTabs>(world)) {
      const PaneTabs tabs = *world.get<PaneTabs>(e);
      if (tabs.pane != pane) continue;
      // The two conditions are opposites, so one form is always shown: at 320 px the text, at 319
      // px the icons.
      set_display(world, e, tabs.icons ? width < kTabsWide : width >= kTabsWide, &changed);
    }
  }
  if (changed)
    if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) wake->get().frames(2);
}

// Uploads a picture as a texture of its own for the preview. There is no result without a render
// device, for an empty picture, for too little data, or when the device refuses.
std::optional<gpu::Texture> preview_texture(ecs::World& world, const render3d::Image& image) {
  const auto* rd = world.get_resource<window::RenderDevice>();
  // Four bytes per pixel are needed: 640 by 480 takes 1,228,800. The product is computed as
  // size_t, so large pictures do not wrap at 32 bits.
  if (!rd || image.width == 0 || image.height == 0 ||
      image.data.size() < std::size_t{image.width} * image.height * 4)
    return std::nullopt;
  gpu::TextureDescriptor d;
  d.label = "inspector picture preview";
  d.size = {image.width, image.height, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  auto texture = rd->device.create_texture(d);
  if (!texture) return std::nullopt;
  // Takes the bytes of the full-size picture alone; anything after them in the data is left out,
  // as the texture has a single level.
  const std::span<const std::uint8_t> level(image.data.data(), std::size_t{image.width} * image.height * 4);
  if (!rd->queue.write_texture({*texture}, level, {0, image.width * 4, image.height}, {image.width, image.height, 1}))
    return std::nullopt;
  return *texture;
}

// Shows the selected inline picture above the form while the element pane is on its style tab, and
// uploads it when the source changes.
void image_preview(ecs::World& world) {
  const auto* studio = front_studio(world);
  if (!studio) return;
  const auto& picture = (*studio)->media_selection;
  const bool on = picture && picture->inline_ && (*studio)->inspector_tab_id(false) == "style";
  const std::string source = on ? picture->source : std::string();
  // The document's decoded picture, uploaded once for the preview.
  std::optional<gpu::Texture> texture;
  std::uint32_t width = 0, height = 0;
  // The lookup and upload happen once per call, even with several previews and even if they fail.
  bool looked = false;
  for (ecs::Entity e : marked<ImagePreview>(world)) {
    set_display(world, e, on);
    const auto* preview = world.get<ImagePreview>(e);
    // A preview that already shows this source keeps its texture. One that was merely hidden keeps
    // it too and needs no new upload when it returns.
    if (!on || preview->shows == source) continue;
    if (!looked) {
      looked = true;
      const auto* images = world.get_resource<document::DocumentImages>();
      const auto* assets = world.get_resource<render3d::Assets<render3d::Image>>();
      const auto decoded = images ? images->picture(source) : std::nullopt;
      const auto* image = decoded && assets ? assets->get(decoded->handle) : nullptr;
      if (image) texture = preview_texture(world, *image);
      if (texture) {
        // The size sets the preview's width at its height of 110 px: a picture of 800 by 400
        // becomes 220 px wide.
        width = decoded->width;
        height = decoded->height;
      }
    }
    // `shows` stays as it was when there is no texture, so a picture that is not decoded yet is
    // tried again on the next call.
    if (!texture) continue;
    world.get_mut<ImagePreview>(e)->get() = ImagePreview{source, width, height};
    world.get_mut<ui::ImageNode>(e)->get().texture = *texture;
    // The preview keeps the picture's proportions at its fixed height.
    if (auto node = world.get_mut<ui::Node>(e); node && height > 0)
      node->get().width = ui::Val::px(110.0f * static_cast<float>(width) / static_cast<float>(height));
    // The new texture needs a frame to appear, and one might not come by itself.
    world.write_message(ecs::RequestRedraw{});
  }
}

}  // namespace tessarine::inspector::panel
