// Lists, stacks, add pickers and the curve preview.
#include "tsr_design/form/controls/collections.hpp"

#include <algorithm>
#include <cmath>

#include "form/build.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/accessory.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/rows.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tsr_design::form::controls::collections {

using spec::FormTypography;
using tokens::Tok;
using Click = ui::Pointer<ui::Click>;

namespace {

ecs::Entity node(ecs::World& world, ecs::Entity parent, ui::Node n) { return build::node(world, parent, std::move(n)); }

// The name has to be one that Icon::from_name knows, because the result is dereferenced at once.
ecs::Entity icon(ecs::World& world, ecs::Entity parent, std::string_view name, Tok tok, float size) {
  return icons::spawn_icon(world, parent, *icons::Icon::from_name(name), tok, size);
}

// A 12 px slot with the grip icon, shown while `watched` is hovered.
void grip(ecs::World& world, ecs::Entity parent, ecs::Entity watched, std::string_view tip) {
  // The outer slot keeps its 12 px while the inner node is hidden with Display::None, so the rest
  // of the row does not shift when the grip appears.
  ui::Node slot;
  slot.width = ui::Val::px(12);
  slot.height = ui::Val::px(12);
  slot.flex_shrink = 0;
  const ecs::Entity s = node(world, parent, slot);
  if (!tip.empty()) world.insert(s, tooltip::Tooltip::new_(std::string(tip)));
  ui::Node shown;
  shown.display = ui::Display::None;
  const ecs::Entity g = node(world, s, shown);
  world.insert(g, tooltip::RevealOnHover{watched});
  world.insert(g, ui::Pickable::ignore());
  icon(world, g, "grip", Tok(16), 12);
}

// Two rows without a group also count as equal, so neighbouring ungrouped rows form one run.
bool same_group(const spec::RowSpec& a, const spec::RowSpec& b) { return a.group == b.group; }

// Walks the rows in runs of neighbours with the same group and gives each grouped run one heading.
// Rows of groups A, A, B, A make three runs, so A gets two headings: rows that belong together
// must be adjacent. A closed group shows its heading without rows.
void spawn_body(ecs::World& world, ecs::Entity card, const spec::StackItem& item, const std::string& key,
                const spec::FoldState& folds, FormTypography typography) {
  ui::Node b;
  b.flex_direction = ui::FlexDirection::Column;
  b.padding.bottom = ui::Val::px(6);
  const ecs::Entity body = node(world, card, b);
  // Dragging a control inside the body never reorders the card.
  world.observe(body, [](ecs::Trigger<ui::Pointer<ui::DragStart>>& t) { t.propagate(false); });
  bool after_heading = false;
  for (std::size_t i = 0; i < item.rows.size();) {
    // Starting at i + 1 means a run holds at least one row, so the outer loop advances on each
    // pass.
    std::size_t j = i + 1;
    while (j < item.rows.size() && same_group(item.rows[i], item.rows[j])) ++j;
    bool open = true;
    if (const auto& g = item.rows[i].group) {
      // The last argument is false when the heading directly follows another heading, which
      // happens when the previous group is closed. With A closed and B next, B gets false. With A
      // open, A's rows lie between them and B gets true, as does the first heading in the body.
      open = spawn_group_heading(world, body, key, *g, folds, !after_heading);
      after_heading = !open;
    } else {
      after_heading = false;
    }
    if (open)
      for (std::size_t r = i; r < j; ++r) spawn_row(world, body, item.rows[r], folds, typography, nullptr);
    i = j;
  }
}

}  // namespace

// With the prefix "build" and the item id "3" the key is "build/3"; without a prefix the field key
// takes its place. The same string looks up the fold state, marks the card's anchor and is flipped
// by the header click, so all three must go through this function. Stacks that share a prefix
// share the fold state of items with equal ids.
std::string fold_key(const field::FieldId& key, const spec::StackSpec& stack, const spec::StackItem& item) {
  return (stack.fold_prefix ? *stack.fold_prefix : std::string(key.as_str())) + "/" + item.id;
}

// Spawns one column with a row per item, or a single message block when there are no items. In the
// empty case the caller's action, if given, replaces the second line of text.
void spawn_list(ecs::World& world, ecs::Entity parent, std::uint64_t reorder, std::span<const spec::ListItem> items,
                FormTypography typography, const std::optional<spec::EmptyAction>& empty) {
  ui::Node c;
  c.flex_direction = ui::FlexDirection::Column;
  c.flex_grow = 1;
  // A flex item does not shrink below its content by default. The zero minimum lets long titles be
  // clipped instead of widening the panel.
  c.min_width = ui::Val::zero();
  c.row_gap = ui::Val::px(2);
  const ecs::Entity list = node(world, parent, c);
  if (items.empty()) {
    ui::Node e;
    e.flex_direction = ui::FlexDirection::Column;
    e.padding = ui::UiRect::vertical(ui::Val::px(6));
    e.align_items = ui::Align::FlexStart;
    e.row_gap = ui::Val::px(empty ? 6 : 2);
    const ecs::Entity col = node(world, list, e);
    build::text(world, col, "Nothing builds on this slide yet.", spec::body(typography), Tok(15), build::Wrap::Yes);
    if (empty) spawn_empty_action(world, col, *empty);
    else build::text(world, col, "Add a Build In in the Element pane.", tokens::ty::small(), Tok(16), build::Wrap::Yes);
    return;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const spec::ListItem& item = items[i];
    ui::Node r;
    r.height = ui::Val::px(36);
    r.align_items = ui::Align::Center;
    r.column_gap = ui::Val::px(8);
    r.padding = ui::UiRect{ui::Val::px(4), ui::Val::px(6), ui::Val::zero(), ui::Val::zero()};
    r.flex_shrink = 0;
    if (item.nested) r.margin.left = ui::Val::px(14);
    const ecs::Entity row = node(world, list, r);
    world.insert(row, ui::BorderRadius::all(ui::Val::px(6)));
    // Selection is fixed at spawn time through the choice of tokens for background, hover and
    // subtitle. These rows carry no Selected component that could be switched later.
    world.insert(row, tokens::Bg{Tok(item.selected ? 24 : 63)});
    world.insert(row, tokens::HoverBg{Tok(item.selected ? 25 : 6)});
    // The pair holds the list's reorder id and the item's position in this span, so the index is
    // valid for the order in which the rows were spawned.
    world.insert(row, reorder::Reorderable{reorder, i});
    grip(world, row, row, "");
    ui::Node bn;
    bn.width = ui::Val::px(18);
    bn.height = ui::Val::px(18);
    bn.flex_shrink = 0;
    bn.justify_content = ui::Align::Center;
    bn.align_items = ui::Align::Center;
    // A nested item has an outlined badge and a top-level item a filled one, so border, background
    // and text token have to change together.
    if (item.nested) bn.border = ui::UiRect::all(ui::Val::px(1));
    const ecs::Entity badge = node(world, row, bn);
    world.insert(badge, ui::BorderRadius::max());
    world.insert(badge, tokens::Bg{Tok(item.nested ? 63 : 19)});
    if (item.nested) world.insert(badge, tokens::BorderTok{Tok(26)});
    // The badge and the text column ignore the pointer, so that hovering or dragging on them acts
    // on the row beneath.
    world.insert(badge, ui::Pickable::ignore());
    build::text(world, badge, item.badge, tokens::ty::micro(), Tok(item.nested ? 23 : 22), build::Wrap::No);
    ui::Node tn;
    tn.flex_direction = ui::FlexDirection::Column;
    tn.flex_grow = 1;
    tn.min_width = ui::Val::zero();
    tn.overflow = ui::Overflow::clip();
    const ecs::Entity texts = node(world, row, tn);
    world.insert(texts, ui::Pickable::ignore());
    build::text(world, texts, item.title, spec::body(typography), Tok(14), build::Wrap::No);
    build::text(world, texts, item.subtitle, tokens::ty::small(), Tok(item.selected ? 23 : 15), build::Wrap::No);
    ui::Node an;
    // Unlike the grip slot, the hidden actions take up no width. The text column uses that space
    // until the row is hovered.
    an.display = ui::Display::None;
    an.column_gap = ui::Val::px(2);
    const ecs::Entity actions = node(world, row, an);
    world.insert(actions, tooltip::RevealOnHover{row});
    for (const auto& [action, label] : item.actions)
      buttons::spawn_button(world, actions, action, label, buttons::ButtonStyle::Icon(20));
  }
}

// Spawns one card per item, each with a header and, when it is open, a body. Spacious typography
// gives separate bordered cards; otherwise the cards touch and a bottom line divides them. The add
// picker follows the cards and also appears when the stack is empty.
void spawn_stack(ecs::World& world, ecs::Entity parent, const field::FieldId& key, const spec::StackSpec& stack,
                 const spec::FoldState& folds, FormTypography typography) {
  const bool spacious = typography == FormTypography::Spacious;
  ui::Node c;
  c.flex_direction = ui::FlexDirection::Column;
  c.flex_grow = 1;
  c.min_width = ui::Val::zero();
  c.row_gap = ui::Val::px(spacious ? 7 : 0);
  const ecs::Entity container = node(world, parent, c);
  if (stack.items.empty() && !stack.empty.empty()) {
    ui::Node e;
    e.padding = ui::UiRect::vertical(ui::Val::px(6));
    build::text(world, node(world, container, e), stack.empty, tokens::ty::small(), Tok(16), build::Wrap::Yes);
  }
  for (std::size_t i = 0; i < stack.items.size(); ++i) {
    const spec::StackItem& item = stack.items[i];
    const std::string fk = fold_key(key, stack, item);
    const auto it = folds.open.find(fk);
    // An item without an entry in the fold map counts as closed. The click observer below uses the
    // same default, so the first click on such a card stores true.
    const bool open = it != folds.open.end() && it->second;
    ui::Node cn;
    cn.flex_direction = ui::FlexDirection::Column;
    cn.flex_shrink = 0;
    if (spacious) cn.border = ui::UiRect::all(ui::Val::px(1));
    else cn.border.bottom = ui::Val::px(1);
    const ecs::Entity card = node(world, container, cn);
    if (spacious) world.insert(card, ui::BorderRadius::all(ui::Val::px(7)));
    world.insert(card, tokens::BorderTok{Tok(11)});
    world.insert(card, spec::FormAnchor{fk});
    // The whole card is the reorderable unit, not the header, which is why the grip in the header
    // watches the card.
    if (stack.reorder) world.insert(card, reorder::Reorderable{*stack.reorder, i});

    ui::Node hn;
    hn.height = spacious ? tokens::text_px(35) : ui::Val::px(32);
    hn.padding = ui::UiRect::horizontal(ui::Val::px(spacious ? 8 : 2));
    hn.column_gap = ui::Val::px(6);
    hn.align_items = ui::Align::Center;
    hn.flex_shrink = 0;
    const ecs::Entity header = node(world, card, hn);
    world.insert(header, ui::BorderRadius::all(ui::Val::px(6)));
    world.insert(header, tokens::Bg{Tok(spacious ? 5 : 63)});
    world.insert(header, tokens::HoverBg{Tok(6)});
    world.insert(header, tsr_design::context::ContextMenu{item.menu});
    // The action and the key are captured by value because item refers into the caller's spec,
    // which need not outlive this call, while the observer runs on later clicks.
    world.observe(header, [action = item.action, fk](ecs::Trigger<Click>& t, ecs::World& w) {
      t.propagate(false);
      // A header with an action never folds. The click sends the payload if there is one and ends
      // there.
      if (action) {
        if (const auto* p = action->payload()) p->send(w);
        return;
      }
      // Climbs from the header to the nearest ancestor that has both Form and FoldState, so that
      // with nested forms the inner one is changed. The observer flips the map entry and does not
      // touch the card's entities itself.
      for (std::optional<ecs::Entity> e = t.target(); e; e = w.parent(*e))
        if (w.has<spec::Form>(*e) && w.has<spec::FoldState>(*e)) {
          auto folds = w.get_mut<spec::FoldState>(*e);
          const auto found = folds->read().open.find(fk);
          const bool was = found != folds->read().open.end() && found->second;
          (*folds)->open.insert_or_assign(fk, !was);
          return;
        }
    });
    if (stack.reorder) grip(world, header, card, stack.grip_tip);
    // An empty key means that the item has no switch.
    if (!item.switch_.as_str().empty()) {
      // The switch goes through the ordinary row control code by way of a temporary row with an
      // empty label, so that it behaves like a switch in a form row.
      spawn_control_in(world, header, spec::RowSpec::new_("", item.switch_, spec::Control::Switch{}), folds, typography);
      accessory::spawn_accessory(world, header, item.switch_);
    }
    if (spacious) {
      ui::Node t;
      t.min_width = ui::Val::zero();
      t.overflow = ui::Overflow::clip();
      build::text(world, header, item.label, spec::resize_body(typography, tokens::ty::strong()), Tok(14),
                  build::Wrap::No, t);
    } else {
      build::text(world, header, item.label, spec::body(typography), Tok(14), build::Wrap::No);
    }
    if (!item.tag.empty()) {
      ui::Node tg;
      tg.padding = ui::UiRect::horizontal(ui::Val::px(4));
      tg.border = ui::UiRect::all(ui::Val::px(1));
      const ecs::Entity pill = node(world, header, tg);
      world.insert(pill, tokens::BorderTok{Tok(11)});
      world.insert(pill, ui::BorderRadius::all(ui::Val::px(3)));
      world.insert(pill, ui::Pickable::ignore());
      build::text(world, pill, item.tag, tokens::ty::tag(), Tok(16), build::Wrap::No);
    }
    ui::Node sn;
    // The summary box takes all the free width of the header. This right-aligns the summary and
    // pushes the buttons and the chevron after it to the right edge.
    sn.flex_grow = 1;
    sn.min_width = ui::Val::zero();
    sn.overflow = ui::Overflow::clip();
    sn.justify_content = ui::Align::FlexEnd;
    const ecs::Entity summary_box = node(world, header, sn);
    world.insert(summary_box, ui::Pickable::ignore());
    // Starts empty on purpose: the text entity carries the summary's key in LabelCtl and Bound
    // instead of a string fixed at spawn time.
    const ecs::Entity summary = build::text(world, summary_box, "", tokens::ty::small(), Tok(16), build::Wrap::No);
    world.insert(summary, LabelCtl{item.summary});
    world.insert(summary, Bound{item.summary});
    // The More button is left out when it would offer nothing beyond the remove button. In
    // spacious mode a menu holding just the remove action gives false, while one with a second,
    // different action gives true. In the other mode a non-empty menu is enough. The header's
    // context menu keeps all entries in both cases.
    bool more = !item.menu.empty();
    if (more && spacious && item.remove)
      more = std::ranges::any_of(item.menu, [&](const popover::MenuItem& m) { return !(m.action == item.remove); });
    if (more) {
      ui::Node mn;
      mn.width = ui::Val::px(20);
      mn.height = ui::Val::px(20);
      mn.justify_content = ui::Align::Center;
      mn.align_items = ui::Align::Center;
      mn.flex_shrink = 0;
      const ecs::Entity button = node(world, header, mn);
      world.insert(button, ui::BorderRadius::all(ui::Val::px(5)));
      world.insert(button, tokens::Bg{Tok(63)});
      world.insert(button, tokens::HoverBg{Tok(7)});
      world.insert(button, tokens::SelectedBg{Tok(24)});
      world.insert(button, tokens::Selected{false});
      world.insert(button, tooltip::Tooltip::new_("More"));
      tooltip::spawn_tinted_icon(world, button, *icons::Icon::from_name("more"),
                                 tooltip::IconTint{Tok(16), Tok(14), Tok(23), button}, 12);
      world.observe(button, [menu = item.menu](ecs::Trigger<Click>& t, ecs::World& w) {
        // Without this the click would go on to the header and fold or unfold the card as the menu
        // opens.
        t.propagate(false);
        w.write_message(popover::OpenMenu{menu, t.target(), false});
      });
    }
    if (item.remove) {
      const std::string text = item.remove_label.empty() ? std::string("Remove") : item.remove_label;
      // Composes the label form that split_icon takes apart, for example "icon:trash Remove".
      // Since the style is Icon, the text part ends up as the tooltip. A remove label with spaces
      // stays whole, because the first space comes right after the icon name.
      buttons::spawn_button(world, header, *item.remove,
                            std::string("icon:") + (spacious ? "trash" : "close") + " " + text,
                            buttons::ButtonStyle::Icon(20));
    }
    // Items with an action have neither chevron nor body, even if the fold map holds true for
    // their key.
    if (!item.action) {
      ui::Node ch;
      ch.flex_shrink = 0;
      const ecs::Entity chevron = node(world, header, ch);
      const float angle = open ? 0.0f : -90.0f;
      ui::UiTransform transform;
      // Converts degrees to radians: a closed card has -90 degrees, about -1.571. RotateTo on the
      // same entity is given the angle in degrees.
      transform.rotation = angle * 0.017453292f;
      world.insert(chevron, transform);
      world.insert(chevron, tooltip::RotateTo{angle, angle, 1});
      world.insert(chevron, ui::Pickable::ignore());
      icon(world, chevron, "chev-down", Tok(16), 12);
      // A closed card has no body entities at all, so code that looks for a control inside it
      // finds none until the card is spawned open.
      if (open) spawn_body(world, card, item, fk, folds, typography);
    }
  }
  if (stack.add) spawn_add_picker(world, container, *stack.add, typography);
}

// Spawns the button that opens the picker and returns it. The field key and the groups are stored
// on the button in PickerCtl, so the observer needs no captures.
ecs::Entity spawn_add_picker(ecs::World& world, ecs::Entity parent, const spec::AddPicker& add,
                             FormTypography typography) {
  ui::Node n;
  n.height = ui::Val::px(24);
  n.padding = ui::UiRect::horizontal(ui::Val::px(5));
  n.column_gap = ui::Val::px(4);
  n.align_items = ui::Align::Center;
  n.flex_shrink = 0;
  if (typography == FormTypography::Spacious) n.border = ui::UiRect::all(ui::Val::px(1));
  const ecs::Entity b = node(world, parent, n);
  world.insert(b, ui::BorderRadius::all(ui::Val::px(6)));
  world.insert(b, tokens::Bg{Tok(typography == FormTypography::Spacious ? 4 : 63)});
  world.insert(b, tokens::HoverBg{Tok(6)});
  world.insert(b, tokens::PressedBg{Tok(7)});
  world.insert(b, tokens::SelectedBg{Tok(24)});
  world.insert(b, tokens::Selected{false});
  if (typography == FormTypography::Spacious) world.insert(b, tokens::BorderTok{Tok(12)});
  world.insert(b, Bound{add.key});
  world.insert(b, PickerCtl{add.key, add.groups});
  tooltip::spawn_tinted_icon(world, b, *icons::Icon::from_name("plus"), tooltip::IconTint{Tok(15), Tok(14), Tok(23), b},
                             14);
  build::text(world, b, add.label, spec::body(typography), Tok(14), build::Wrap::No);
  // Any button opens the picker.
  world.observe(b, [](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    // Read at click time, so the picker opens with the groups that the button holds at that
    // moment.
    if (const auto* p = w.get<PickerCtl>(t.target()))
      w.write_message(popover::OpenPicker{p->groups, t.target(), p->field, false});
  });
  return b;
}

// ------------------------------------------------------------ curve

namespace {
// The visible value range goes past 0 and 1 on both sides, so a curve that overshoots its end or
// dips below its start still shows.
constexpr float kWidth = 168, kHeight = 56, kInset = 6, kLow = -0.25f, kHigh = 1.3f;

// Draws a line as a thin box centred on the midpoint of a and b and then rotated. The length grows
// by the thickness t, half at each end, so that joined segments overlap at the corners. For (0,0)
// to (30,40) with t = 2 the box is 52 long, its left is 15 - 26 = -11, its top is 20 - 1 = 19, and
// it is turned by about 53 degrees.
void segment(ecs::World& world, ecs::Entity parent, ui::Vec2 a, ui::Vec2 b, float t, Tok tok) {
  const ui::Vec2 d = b - a;
  const float length = std::sqrt(d.x * d.x + d.y * d.y) + t;
  const ui::Vec2 mid = (a + b) / 2;
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(mid.x - length / 2);
  n.top = ui::Val::px(mid.y - t / 2);
  n.width = ui::Val::px(length);
  n.height = ui::Val::px(t);
  const ecs::Entity e = node(world, parent, n);
  ui::UiTransform transform;
  transform.rotation = std::atan2(d.y, d.x);
  world.insert(e, transform);
  world.insert(e, tokens::Bg{tok});
  world.insert(e, ui::Pickable::ignore());
}
}  // namespace

// Maps a value to pixels from the top, so larger values lie higher: 1.3 gives 0, 1 gives about
// 10.8, 0 gives about 47 and -0.25 gives 56. Values outside the range are clamped and run along
// the edge.
float curve_y(float v) { return (kHigh - std::clamp(v, kLow, kHigh)) / (kHigh - kLow) * kHeight; }

// Spreads n points evenly between the insets. Five points lie 156 / 4 = 39 px apart, from 6 to
// 162. Raising n to at least 2 avoids a division by zero, so a single point sits at the left
// inset.
float curve_x(std::size_t i, std::size_t n) {
  return kInset + static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(n, 2) - 1) * (kWidth - 2 * kInset);
}

// Spawns a fixed-size graph: guide lines, a straight reference line, the curve's segments and the
// end dots, in that order. An empty span still gives the graph with its guides and reference line.
void spawn_curve(ecs::World& world, ecs::Entity parent, std::span<const float> points) {
  ui::Node g;
  g.width = ui::Val::px(kWidth);
  g.height = ui::Val::px(kHeight);
  g.margin.top = ui::Val::px(2);
  g.margin.bottom = ui::Val::px(4);
  g.overflow = ui::Overflow::clip();
  g.flex_shrink = 0;
  const ecs::Entity graph = node(world, parent, g);
  world.insert(graph, ui::BorderRadius::all(ui::Val::px(6)));
  world.insert(graph, tokens::Bg{Tok(5)});
  for (float v : {0.0f, 1.0f}) {
    ui::Node l;
    l.position_type = ui::PositionType::Absolute;
    l.left = ui::Val::px(0);
    l.right = ui::Val::px(0);
    l.top = ui::Val::px(curve_y(v));
    l.height = ui::Val::px(1);
    const ecs::Entity guide = node(world, graph, l);
    world.insert(guide, tokens::Bg{Tok(11)});
    world.insert(guide, ui::Pickable::ignore());
  }
  // The straight line from value 0 to value 1 shows what an even progression would look like
  // beside the actual curve.
  segment(world, graph, {kInset, curve_y(0)}, {kWidth - kInset, curve_y(1)}, 1, Tok(12));
  const std::size_t n = points.size();
  // Written as i + 1 < n because n - 1 would wrap around for an empty span. With no points or one
  // point there are no segments.
  for (std::size_t i = 0; i + 1 < n; ++i)
    segment(world, graph, {curve_x(i, n), curve_y(points[i])}, {curve_x(i + 1, n), curve_y(points[i + 1])}, 1.75f,
            Tok(19));
  // Has to come before the loop, whose n - 1 and points[i] need at least one point. With a single
  // point both dots land on the same spot.
  if (n == 0) return;
  for (std::size_t i : {std::size_t{0}, n - 1}) {
    ui::Node d;
    d.position_type = ui::PositionType::Absolute;
    // Half the dot's 5 px is subtracted, so its centre lies on the point.
    d.left = ui::Val::px(curve_x(i, n) - 2.5f);
    d.top = ui::Val::px(curve_y(points[i]) - 2.5f);
    d.width = ui::Val::px(5);
    d.height = ui::Val::px(5);
    const ecs::Entity dot = node(world, graph, d);
    world.insert(dot, ui::BorderRadius::max());
    world.insert(dot, tokens::Bg{Tok(19)});
    world.insert(dot, ui::Pickable::ignore());
  }
}

}  // namespace tsr_design::form::controls::collections
