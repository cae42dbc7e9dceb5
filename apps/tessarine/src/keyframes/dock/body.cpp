// The dock body: its fingerprint and rebuild, the time ruler, the Keys tab's
// lanes and chips with their menus and presses, the playhead over the ruler
// and the lanes' live values.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "parts.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/keyframes/dock/curves.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/keyframes/route.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::keyframes::dock {

namespace {

namespace tokens = tsr_design::tokens;
namespace kf = tsr_model::keyframes;
using tokens::Tok;
using C = commands::KeyframeCommand;
using layout::nodes::child;
using tsr_design::popover::MenuItem;
using tsr_design::tooltip::Tooltip;

constexpr std::string_view kDot = " \u00b7 ";

using tessarine::keyframes::dock::parts::text_node;

tsr_design::action::Action act(C command) { return tsr_design::action::Action::message(std::move(command)); }

// The negated test sends NaN to 0 along with zero and negative sizes. The cap of 4e9 lies under
// the 32-bit maximum of 4294967295. Rounding to whole pixels, such as 100.4 to 100, keeps tiny
// layout changes from altering the fingerprint.
std::uint32_t rounded(float v) {
  if (!(v > 0)) return 0;
  return static_cast<std::uint32_t>(std::lround(std::min(v, 4e9F)));
}

using tessarine::keyframes::dock::parts::front;

using tessarine::keyframes::dock::parts::write;

// The single timeline cell's local x of a window x.
std::optional<float> cell_x(ecs::World& world, float x) {
  std::optional<float> out;
  std::size_t n = 0;
  // Counts the matching cells while converting, because the result is used only when exactly one
  // exists. With none or several there is no single time axis to measure against, and the caller
  // gets nullopt.
  for (auto [node, transform] : world.query<const ui::ComputedNode, const ui::UiGlobalTransform, ecs::With<TimelineCell>>()) {
    ++n;
    out = local_x(node, transform, x);
  }
  return n == 1 ? out : std::nullopt;
}

// Goes from window x to cell x to frame, then sends the frame as a GoTo command. Nothing is sent
// when the ruler cell or the view is absent.
void scrub(ecs::World& world, float x) {
  const auto local = cell_x(world, x);
  const auto* view = world.get_resource<KeyframeView>();
  if (!local || !view) return;
  write(world, C::GoTo{frame_at(*view, *local)});
}

// Records the start of a press on a lane's empty area without moving the playhead or changing the
// selection. The start point, the frame and the shift state are stored in the view's gesture for
// later handling.
void on_track_press(ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& world) {
  t.propagate(false);
  if (t->event.button != ui::PointerButton::Primary) return;
  const auto* view = world.get_resource<KeyframeView>();
  const auto* row = world.get<LaneRow>(t.target());
  // A gesture already under way is kept, so a second press cannot replace its starting point.
  if (!view || view->gesture || !row) return;
  const float x = t->pointer_location.position.x, y = t->pointer_location.position.y;
  // The x is measured against the ruler's cell, not the lane's own area. This works because the
  // ruler and the lanes both reserve 232 px on the left.
  const auto local = cell_x(world, x);
  if (!local) return;
  gesture::Gesture::LanePress press;
  press.lane = Lane{row->owner, row->address};
  press.start = gesture::Point{x, y};
  press.frame = frame_at(*view, *local);
  press.extend = shift(world);
  world.resource_mut<KeyframeView>()->get().gesture = gesture::Gesture{std::move(press)};
}

// Finds the track a drag is currently showing in place of the stored one, or null. The pointer
// refers into the view's preview and is good only while that preview stays unchanged.
const kf::Track* preview_of(const KeyframeView& view, const tsr_model::props::Owner& owner, const kf::Address& address) {
  if (!view.preview) return nullptr;
  for (const auto& [o, t] : view.preview->tracks)
    if (o == owner && t.address == address) return &t;
  return nullptr;
}

bool is_held(const kf::Track& track) { return std::holds_alternative<kf::HeldTrack>(track.body.value); }

// Builds one row from a fixed-width header and a flexible key area. The header's value text is
// left for update_values to fill, and presses in the area go to on_track_press or, on a chip, to
// parts::on_key_press.
void spawn_lane(ecs::World& world, ecs::Entity container, const lanes::Lane& lane, std::size_t depth,
                const KeyframeView& view, const state::Studio& studio) {
  const kf::Track& own = lane.stored.track;
  const Lane id{lane.owner, lane.address()};
  ui::Node r;
  r.height = ui::Val::px(24);
  r.border = ui::UiRect::bottom_(ui::Val::px(1));
  r.flex_shrink = 0;
  const ecs::Entity row = child(world, container, r);
  world.insert(row, tokens::BorderTok{Tok(11)});
  world.insert(row, tokens::Bg{Tok(view.selected_lane == id ? 24 : 63)});
  world.insert(row, LaneRow{lane.owner, lane.address()});

  ui::Node h;
  h.width = ui::Val::px(232);
  h.flex_shrink = 0;
  // A lane's indent starts at 12 px where its group heading starts at 8, so at depth 1 the lane
  // begins at 22 px and the heading at 18.
  h.padding = ui::UiRect{ui::Val::px(10.0F * static_cast<float>(depth) + 12), ui::Val::px(8), ui::Val::zero(),
                         ui::Val::zero()};
  h.column_gap = ui::Val::px(6);
  h.border = ui::UiRect::right_(ui::Val::px(1));
  h.overflow = ui::Overflow::clip();
  h.align_items = ui::Align::Center;
  const ecs::Entity header = child(world, row, h);
  world.insert(header, tokens::BorderTok{Tok(11)});
  world.insert(header, tokens::Bg{Tok(63)});
  world.insert(header, tokens::HoverBg{Tok(6)});
  // An inactive lane shows its reason here. Others show their encoded address.
  world.insert(header, Tooltip::new_(lane.title + std::string(kDot) + lane.inactive.value_or(lane.address().encode())));
  world.insert(header, tsr_design::context::ContextMenu{lane_menu(lane, view, studio)});
  // The lane id is captured by value because the handler outlives this call and its references.
  world.observe(header, [id](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    write(w, C::SelectLane{id});
  });
  ui::Node title_node;
  title_node.min_width = ui::Val::zero();
  const ecs::Entity title =
      text_node(world, header, lane.title, tokens::ty::small(), Tok(lane.inactive ? 17 : 14), title_node);
  // The title takes no pointer events, so hovering or clicking on the text acts on the header
  // beneath it.
  world.insert(title, ui::Pickable::ignore());
  ui::Node grow;
  grow.flex_grow = 1;
  (void)child(world, header, grow);
  // Starts empty. LaneValue tells update_values which track to sample, so playhead moves change
  // the text without rebuilding the row.
  const ecs::Entity value = text_node(world, header, "", tokens::tabular(tokens::ty::small()), Tok(16));
  world.insert(value, LaneValue{lane.owner, lane.address()});
  world.insert(value, ui::Pickable::ignore());

  ui::Node a;
  a.flex_grow = 1;
  a.min_width = ui::Val::zero();
  a.overflow = ui::Overflow::clip();
  const ecs::Entity area = child(world, row, a);
  world.insert(area, tokens::Bg{Tok(63)});
  world.insert(area, Tooltip::new_("Click to go to a frame \u00b7 drag to select keys"));
  // on_track_press reads LaneRow from the trigger's target, so the area carries its own copy
  // besides the row's.
  world.insert(area, LaneRow{lane.owner, lane.address()});
  world.observe(area, &on_track_press);

  const kf::Track* previewed = preview_of(view, lane.owner, lane.address());
  // During a drag the key positions come from the preview, while the held state, interpolation and
  // tooltip values below still come from the stored track.
  const kf::Track& drawn = previewed ? *previewed : own;
  const auto frames = drawn.frames();
  const bool held = is_held(own);
  // Comparing i + 1 with the size avoids the unsigned wrap that size() - 1 would give for an empty
  // track. A track with fewer than two keys draws no segments.
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    const std::uint32_t fa = frames[i], fb = frames[i + 1];
    bool hold = held;
    // A previewed frame may have no key in the stored track, so its presence is checked before
    // asking for interpolation. Without a stored key there, a track that is not held gets the thin
    // line.
    if (!hold && own.has_key(fa))
      if (const auto interp = own.interpolation(fa)) hold = *interp == deck_anim::types::KeyframeInterpolation::hold();
    ui::Node s;
    s.position_type = ui::PositionType::Absolute;
    const float xa = frame_x(view, fa), xb = frame_x(view, fb);
    s.left = ui::Val::px(xa);
    s.width = ui::Val::px(std::max(xb - xa, 0.0F));
    // Both thicknesses are centred 12 px down: 11 plus half of 2, and 11.5 plus half of 1. The
    // chips share that centre, with a top of 7 and a height of 10.
    s.top = ui::Val::px(hold ? 11.0F : 11.5F);
    s.height = ui::Val::px(hold ? 2.0F : 1.0F);
    const ecs::Entity seg = child(world, area, s);
    world.insert(seg, tokens::Bg{Tok(hold ? 13 : 12)});
    world.insert(seg, ui::Pickable::ignore());
  }
  std::set<std::uint32_t> selected;
  // The selection holds frames from before the drag, so with a preview they are shifted by the
  // drag delta before being matched to the drawn keys.
  for (const auto& k : view.selection) {
    if (!(k.owner == lane.owner && k.address == lane.address())) continue;
    if (!previewed) {
      selected.insert(k.frame);
      continue;
    }
    // The sum is done in 64 bits so a leftward drag cannot wrap. A key at frame 4 with a delta of
    // -10 gives -6, which is clamped to 0.
    const std::int64_t moved = std::max<std::int64_t>(static_cast<std::int64_t>(k.frame) + view.drag_delta.value_or(0), 0);
    const auto f = static_cast<std::uint32_t>(std::min<std::int64_t>(moved, 0xFFFFFFFF));
    // A shifted frame is marked only if the previewed track really has a key there.
    if (previewed->has_key(f)) selected.insert(f);
  }
  for (const std::uint32_t f : frames) {
    const bool on = selected.contains(f);
    ui::Node c;
    c.position_type = ui::PositionType::Absolute;
    // Half the chip's 10 px width is taken off so that its centre sits on the frame.
    c.left = ui::Val::px(frame_x(view, f) - 5);
    c.top = ui::Val::px(7);
    c.width = ui::Val::px(10);
    c.height = ui::Val::px(10);
    c.border = ui::UiRect::all(ui::Val::px(on ? 2 : 1));
    const ecs::Entity chip = child(world, area, c);
    world.insert(chip, ui::BorderRadius::px(held ? 2 : 1));
    // An eighth of a full turn makes the square chip a diamond. Held keys stay upright, so the two
    // kinds differ in shape.
    if (!held) {
      ui::UiTransform turn;
      turn.rotation = std::numbers::pi_v<float> / 4;
      world.insert(chip, turn);
    }
    world.insert(chip, tokens::Bg{Tok(on ? 19 : 4)});
    world.insert(chip, tokens::HoverBg{Tok(on ? 20 : 8)});
    world.insert(chip, tokens::BorderTok{Tok(on ? 23 : 15)});
    world.insert(chip, Tooltip::new_(lane.title + std::string(kDot) + "frame " + std::to_string(f) + std::string(kDot) +
                                     sample_text(own.sample(f)) + std::string(kDot) + (held ? "held key" : "key") +
                                     (on ? std::string(kDot) + "selected" : std::string())));
    const KeySel key{lane.owner, lane.address(), f};
    // on_key_press finds the pressed key through this component. Lane chips get no KeyValue, so a
    // press on them carries no value and scale.
    world.insert(chip, KeyChip{key, on, held});
    world.insert(chip, tsr_design::context::ContextMenu{
                           {MenuItem::new_(act(C::DeletePoint{key}), "Delete Key", "")}});
    world.observe(chip, &parts::on_key_press);
  }
}

}  // namespace

// Ruler.

std::pair<std::uint32_t, std::uint32_t> tick_steps(float zoom) {
  // Picks the closest tick spacing of at least 12 px, then a label spacing of at least 48 px that
  // is a multiple of it. At zoom 10 the minor step is 2 (20 px). A label step of 5 is wide enough
  // at 50 px but is not a multiple of 2, so the result is 2 and 10.
  const float p = zoom;
  std::uint32_t minor = 900;
  for (const std::uint32_t s : {1u, 2u, 5u, 10u, 15u, 30u, 60u, 150u, 300u})
    if (static_cast<float>(s) * p >= 12) {
      minor = s;
      break;
    }
  for (const std::uint32_t s : {5u, 10u, 15u, 30u, 60u, 150u, 300u})
    if (static_cast<float>(s) * p >= 48 && s % minor == 0) return {minor, s};
  // Reached when zoomed far out. 900, 1800 and 3600 are multiples of every possible minor step, so
  // no remainder test is needed. At zoom 0.05 the minor step is 300 and 900 spans only 45 px, so
  // labels come at 1800.
  if (900 * p >= 48) return {minor, 900};
  if (1800 * p >= 48) return {minor, 1800};
  return {minor, 3600};
}

std::vector<Tick> ticks(float zoom, float scroll) {
  std::vector<Tick> out;
  // Also rejects NaN, and keeps the division by zoom below away from zero.
  if (!(zoom > 0)) return out;
  const auto [minor, label] = tick_steps(zoom);
  // A non-finite or negative scroll counts as 0 when choosing the first frame, and the 1e12 cap on
  // the next line keeps the integer conversion in range.
  const double whole = std::isfinite(scroll) ? std::max(std::trunc(static_cast<double>(scroll)), 0.0) : 0.0;
  const auto first_scroll = static_cast<std::uint64_t>(std::min(whole, 1e12));
  // Rounding down to a multiple of the minor step keeps ticks on the same frames as the view
  // scrolls. At zoom 10 and scroll 7.5 the first tick is frame 6 at x = -5, partly so that labels
  // still fall on multiples of 10.
  const std::uint64_t first = first_scroll / minor * minor;
  if (first > 18000) return out;
  // Covers 4096 px of timeline from the scroll position without needing the cell's real width,
  // which the clipping cell cuts to size. At zoom 10 that is 409 frames. Ticks stop at frame 18000
  // at the latest.
  const std::uint64_t last =
      std::min<std::uint64_t>(first_scroll + static_cast<std::uint64_t>(std::trunc(4096.0 / zoom)), 18000);
  for (std::uint64_t f = first; f <= last; f += minor) {
    Tick t;
    t.frame = static_cast<std::uint32_t>(f);
    // The frame equal to the scroll lands 10 px in from the left edge. update_playhead uses the
    // same formula, and the two must stay in step.
    t.x = zoom * (static_cast<float>(f) - scroll) + 10;
    t.labelled = f % label == 0;
    out.push_back(t);
  }
  return out;
}

// Builds the label cell and the timeline cell, with ticks and rehearsal clicks placed inside the
// latter. An absent label falls back to the frame rate text.
void spawn_ruler(ecs::World& world, ecs::Entity parent, const KeyframeView& view, std::optional<std::string_view> label,
                 const std::vector<clips::Click>& schedule) {
  ui::Node r;
  r.height = ui::Val::px(22);
  r.border = ui::UiRect::bottom_(ui::Val::px(1));
  r.flex_shrink = 0;
  const ecs::Entity row = child(world, parent, r);
  world.insert(row, tokens::BorderTok{Tok(11)});
  world.insert(row, tokens::Bg{Tok(2)});
  ui::Node l;
  // Must equal the lane headers' width, or frames under the ruler would no longer line up with the
  // keys below them.
  l.width = ui::Val::px(232);
  l.padding = ui::UiRect::horizontal(ui::Val::px(12));
  l.border = ui::UiRect::right_(ui::Val::px(1));
  l.flex_shrink = 0;
  l.align_items = ui::Align::Center;
  const ecs::Entity cell = child(world, row, l);
  world.insert(cell, tokens::BorderTok{Tok(11)});
  (void)text_node(world, cell, std::string(label.value_or("Frames \u00b7 30 per second")), tokens::ty::small(), Tok(16));
  ui::Node t;
  t.flex_grow = 1;
  t.min_width = ui::Val::zero();
  t.overflow = ui::Overflow::clip();
  const ecs::Entity timeline = child(world, row, t);
  world.insert(timeline, tokens::Bg{Tok(2)});
  world.insert(timeline, Tooltip::new_("Click or drag to scrub"));
  // cell_x and update_playhead find the timeline by this marker and do nothing useful unless
  // exactly one exists, so a body should hold a single ruler.
  world.insert(timeline, TimelineCell{});
  world.observe(timeline, [](ecs::Trigger<ui::Pointer<ui::Press>>& e, ecs::World& w) {
    e.propagate(false);
    scrub(w, e->pointer_location.position.x);
  });
  // A drag uses the pointer's current position, not its movement, so the playhead follows the
  // pointer without accumulating rounding errors.
  world.observe(timeline, [](ecs::Trigger<ui::Pointer<ui::Drag>>& e, ecs::World& w) {
    e.propagate(false);
    scrub(w, e->pointer_location.position.x);
  });
  for (const Tick& tick : ticks(view.zoom, view.scroll)) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::px(tick.x);
    n.bottom = ui::Val::zero();
    n.width = ui::Val::px(1);
    n.height = ui::Val::px(tick.labelled ? 10 : 5);
    const ecs::Entity mark = child(world, timeline, n);
    world.insert(mark, tokens::Bg{Tok(tick.labelled ? 16 : 12)});
    // Ticks and numbers ignore the pointer so that a press on them reaches the timeline and
    // scrubs.
    world.insert(mark, ui::Pickable::ignore());
    if (!tick.labelled) continue;
    ui::Node tn;
    tn.position_type = ui::PositionType::Absolute;
    tn.left = ui::Val::px(tick.x + 3);
    tn.top = ui::Val::px(1);
    const ecs::Entity number =
        text_node(world, timeline, std::to_string(tick.frame), tokens::tabular(tokens::ty::small()), Tok(16), tn);
    world.insert(number, ui::Pickable::ignore());
  }
  for (const auto& click : schedule) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    // Centres the 8 px dot on the click's start frame.
    n.left = ui::Val::px(frame_x(view, click.start) - 4);
    n.bottom = ui::Val::zero();
    n.width = ui::Val::px(8);
    n.height = ui::Val::px(8);
    const ecs::Entity dot = child(world, timeline, n);
    world.insert(dot, ui::BorderRadius::px(4));
    world.insert(dot, tokens::Bg{Tok(19)});
    world.insert(dot, ClickMark{});
    world.insert(dot, Tooltip::new_(click.label + std::string(kDot) + "rehearsal click at frame " +
                                    std::to_string(click.start)));
  }
}

// Keys tab.

std::vector<MenuItem> curve_menu(const KeyframeView& view, const tsr_model::props::Owner& owner, const kf::Address& address,
                                 const kf::Kind& kind, const kf::Track* track) {
  // A null track means there is no curve yet: reset, copy and the repeat modes are disabled, while
  // paste depends only on what was copied.
  const bool none = track == nullptr;
  const auto repeat = [&](kf::Repeat mode, const char* name) {
    return MenuItem::new_(act(C::RepeatTrack{owner, address, mode}), name, "")
        .disabled_(none)
        .checked_(track && track->repeat == mode);
  };
  bool pastes = false;
  if (view.copied_track) {
    const auto copied = view.copied_track->kind().tag;
    // Pasting needs a copied track of the same kind. Held tracks must also agree on whether their
    // address refers to elements, so a held curve that does is not offered to an address that does
    // not.
    if (copied == kind.tag)
      pastes = copied != kf::Kind::Held ||
               view.copied_track->address.references_elements() == address.references_elements();
  }
  std::vector<MenuItem> out;
  out.push_back(MenuItem::new_(act(C::DeleteTrack{owner, address}), "Reset Curve", "").disabled_(none));
  out.push_back(MenuItem::submenu("After Last Key", {repeat(kf::Repeat::Hold, "Hold"), repeat(kf::Repeat::Cycle, "Loop"),
                                                     repeat(kf::Repeat::PingPong, "Alternate")}));
  out.push_back(MenuItem::new_(act(C::CopyTrack{owner, address}), "Copy Curve", "").disabled_(none));
  out.push_back(MenuItem::new_(act(C::PasteTrack{owner, address, kind}), "Paste Curve", "").disabled_(!pastes));
  return out;
}

std::vector<MenuItem> lane_menu(const lanes::Lane& lane, const KeyframeView& view, const state::Studio& studio) {
  std::vector<MenuItem> out;
  out.push_back(MenuItem::new_(act(C::AddKey{lane.owner, lane.address()}), "Add Key at Playhead", ""));
  out.push_back(MenuItem::new_(act(C::RemoveKey{lane.owner, lane.address()}), "Remove Key at Playhead", ""));
  out.push_back(MenuItem::separator());
  // Starts from the stored track's kind and takes the document's resolved kind only if the base
  // resolves back to this very owner and address. A route leading to another lane therefore cannot
  // change which pastes are offered.
  kf::Kind kind = lane.stored.track.kind();
  if (const auto base = lane.address().base(lane.owner))
    if (const auto resolved = tsr_document_session::keyframes::route::resolve(*studio, base->first, base->second))
      if (resolved->owner == lane.owner && resolved->address == lane.address())
        if (const auto k = resolved->kind()) kind = *k;
  for (auto& item : curve_menu(view, lane.owner, lane.address(), kind, &lane.stored.track)) out.push_back(std::move(item));
  return out;
}

// Updates the selection for a press on a key and opens a KeyPress gesture. A press that extends,
// or that hits an unselected key, changes the selection at once.
void press_key(KeyframeView& view, const KeySel& key, bool extend, std::optional<std::pair<double, float>> value,
               float x, float y) {
  bool collapse = false;
  if (extend || !view.selection.contains(key)) {
    view.select(key, extend);
  } else {
    // A plain press on a selected key keeps the whole selection, so the group can still be
    // dragged. With three keys selected, collapse is set for the gesture to use later; with one
    // there is nothing to reduce.
    view.selected_lane = Lane{key.owner, key.address};
    collapse = view.selection.size() > 1;
  }
  gesture::Gesture::KeyPress press;
  press.value = value;
  press.key = key;
  press.start = gesture::Point{x, y};
  press.collapse = collapse;
  view.gesture = gesture::Gesture{std::move(press)};
}

// Lists the groups in order, with a heading row followed by its lanes. The rows are siblings in
// one container, so nesting shows through the indent alone.
void spawn_keyframes(ecs::World& world, ecs::Entity container, const std::vector<lanes::LaneGroup>& groups,
                     const KeyframeView& view, const state::Studio& studio) {
  for (const auto& group : groups) {
    ui::Node g;
    g.height = ui::Val::px(24);
    g.border = ui::UiRect::bottom_(ui::Val::px(1));
    g.flex_shrink = 0;
    const ecs::Entity row = child(world, container, g);
    world.insert(row, tokens::BorderTok{Tok(11)});
    world.insert(row, tokens::Bg{Tok(5)});
    ui::Node h;
    h.width = ui::Val::px(232);
    h.flex_shrink = 0;
    h.padding = ui::UiRect{ui::Val::px(10.0F * static_cast<float>(group.depth) + 8), ui::Val::px(8), ui::Val::zero(),
                           ui::Val::zero()};
    h.column_gap = ui::Val::px(6);
    h.border = ui::UiRect::right_(ui::Val::px(1));
    h.overflow = ui::Overflow::clip();
    h.align_items = ui::Align::Center;
    const ecs::Entity header = child(world, row, h);
    world.insert(header, tokens::BorderTok{Tok(11)});
    // A name without a matching icon leaves the heading with its title only.
    if (const auto i = tsr_design::icons::Icon::from_name(group.owner.kind == tsr_model::props::Owner::Slide ? "slide" : "layers")) {
      const ecs::Entity e = tsr_design::icons::spawn_icon(world, header, *i, Tok(16), 12);
      world.insert(e, ui::Pickable::ignore());
    }
    (void)text_node(world, header, group.title, tokens::ty::strong(), Tok(14));
    ui::Node fill;
    fill.flex_grow = 1;
    (void)child(world, row, fill);
    for (const auto& lane : group.lanes) spawn_lane(world, container, lane, group.depth, view, studio);
  }
}

// Rebuild.

Fingerprint fingerprint(const KeyframeView& view, const state::Studio& studio, float width, float height) {
  // Gathers the state that decides whether the body must be rebuilt. New state that affects the
  // drawn rows belongs here too, or they would go stale. The playhead is left out because
  // update_playhead and update_values follow it without a rebuild.
  Fingerprint f;
  f.open = view.open;
  f.collapsed = view.collapsed;
  f.selected_only = view.selected_only;
  f.normalized = view.normalized;
  f.rehearse = view.rehearse;
  f.tab = view.tab;
  // Comparing bits makes the test exact, and a NaN equals itself, which a float comparison would
  // deny and so force a rebuild on every run.
  f.zoom_bits = std::bit_cast<std::uint32_t>(view.zoom);
  f.scroll_bits = std::bit_cast<std::uint32_t>(view.scroll);
  f.body_width = rounded(width);
  f.body_height = rounded(height);
  f.props_revision = studio->props.revision();
  f.session = studio->id.value;
  f.derived_revision = studio->derived_revision;
  f.slide = studio->current;
  f.search = view.search;
  f.selection.assign(view.selection.begin(), view.selection.end());
  f.selected_lane = view.selected_lane;
  // Stored tracks are covered by the revision number, but a preview is not stored, so its contents
  // are recorded in full.
  if (view.preview)
    for (const auto& [owner, track] : view.preview->tracks) f.preview.emplace_back(owner, track.to_payload());
  f.selected_nodes = studio->selected_nodes();
  // These two facts about the copied track are the ones curve_menu reads to enable Paste Curve, so
  // copying a different curve with the same pair needs no rebuild.
  if (view.copied_track)
    f.copied = std::pair{view.copied_track->kind().tag, view.copied_track->address.references_elements()};
  return f;
}

// Compares the fingerprint with the last one and, on a difference, replaces the body's children
// with those of the current tab. Nothing happens without a studio, a view and exactly one body
// node.
void rebuild_body(ecs::World& world, ecs::Local<std::optional<Fingerprint>> remembered) {
  const auto* studio = front(world);
  const auto* view_ptr = world.get_resource<KeyframeView>();
  if (!studio || !view_ptr) return;
  std::vector<std::pair<ecs::Entity, ui::Vec2>> bodies;
  for (auto [e, node] : world.query<ecs::Entity, const ui::ComputedNode, ecs::With<TimelineBody>>())
    bodies.emplace_back(e, node.logical_size());
  if (bodies.size() != 1) return;
  const auto [body, size] = bodies.front();
  Fingerprint now = fingerprint(*view_ptr, *studio, size.x, size.y);
  if (*remembered && **remembered == now) return;
  *remembered = std::move(now);

  const auto groups = lanes::groups(*studio, *view_ptr);
  std::vector<std::uint32_t> shown;
  for (const auto& g : groups)
    for (const auto& lane : g.lanes)
      for (const auto f : lane.stored.track.frames()) shown.push_back(f);
  // Written only on a change, and before the open test below, so the list of frames is also
  // refreshed for a closed dock that still has a body.
  if (shown != view_ptr->shown_frames) world.resource_mut<KeyframeView>()->get().shown_frames = std::move(shown);
  // A copy taken after the write above includes the new frames and stays steady while the world is
  // changed below.
  const KeyframeView view = *world.get_resource<KeyframeView>();
  if (!view.open) return;

  // The children are copied first because despawning them changes the list being walked.
  std::vector<ecs::Entity> children(world.children(body).begin(), world.children(body).end());
  for (const ecs::Entity c : children) world.despawn(c);
  const auto schedule = view.rehearse ? clips::schedule(*studio) : std::vector<clips::Click>{};
  switch (view.tab) {
    case Tab::Clips:
      clips::spawn(world, body, view, *studio);
      break;
    case Tab::Curves: {
      spawn_ruler(world, body, view, "Value over frames", schedule);
      // An empty result leaves the ruler in place and puts a hint beneath it instead of a graph.
      const auto shown = curves::shown_lanes(*studio, view);
      ui::Node n;
      n.flex_grow = 1;
      if (shown.empty()) {
        n.justify_content = ui::Align::Center;
        n.align_items = ui::Align::Center;
        const ecs::Entity box = child(world, body, n);
        (void)text_node(world, box, "Select a lane or keys with numbers to see their curves.", tokens::ty::body(),
                        Tok(16));
        break;
      }
      n.min_height = ui::Val::zero();
      n.overflow = ui::Overflow::clip();
      const ecs::Entity box = child(world, body, n);
      // The graph gets what remains after the 232 px header and the 22 px ruler: a body of 1000 by
      // 300 leaves 768 by 278. The lower limits keep a very small body from giving a negative
      // width or a height under 1.
      curves::spawn(world, box, shown, view, *studio, std::max(size.x - 232, 0.0F), std::max(size.y - 22, 1.0F));
      break;
    }
    case Tab::Keyframes: {
      spawn_ruler(world, body, view, std::nullopt, schedule);
      if (!groups.empty()) {
        ui::Node n;
        n.flex_grow = 1;
        // A zero basis and zero minimum height let the list shrink to the space left, so that long
        // content scrolls instead of stretching the body.
        n.flex_basis = ui::Val::zero();
        n.min_height = ui::Val::zero();
        n.flex_direction = ui::FlexDirection::Column;
        n.overflow = ui::Overflow{ui::OverflowAxis::Clip, ui::OverflowAxis::Scroll};
        const ecs::Entity list = child(world, body, n);
        world.insert(list, ui::ScrollPosition{});
        spawn_keyframes(world, list, groups, view, *studio);
      } else {
        ui::Node n;
        n.padding = ui::UiRect::all(ui::Val::px(16));
        n.flex_grow = 1;
        n.justify_content = ui::Align::Center;
        n.align_items = ui::Align::Center;
        const ecs::Entity box = child(world, body, n);
        (void)text_node(world, box,
                        studio->has_keyframes()
                            ? "No lane matches the search."
                            : "No keys yet. Turn a diamond on in the inspector, or edit a value with Auto-key on.",
                        tokens::ty::body(), Tok(16));
      }
      break;
    }
  }
}

// Creates the playhead nodes inside the single timeline cell if they are missing, and otherwise
// moves them. A run that creates them returns at once, and a later run places them.
void update_playhead(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, float>> cells;
  // Node sizes are multiplied by the inverse scale factor to get logical pixels, the unit that x
  // is computed in below.
  for (auto [e, node] : world.query<ecs::Entity, const ui::ComputedNode, ecs::With<TimelineCell>>())
    cells.emplace_back(e, node.size.x * node.inverse_scale_factor);
  if (cells.size() != 1) return;
  const auto* view = world.get_resource<KeyframeView>();
  if (!view) return;
  std::vector<ecs::Entity> nodes;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<PlayheadLine>>()) nodes.push_back(e);
  if (nodes.empty()) {
    const auto spawn = [&](float width, float height, float margin) {
      ui::Node n;
      n.position_type = ui::PositionType::Absolute;
      n.top = ui::Val::zero();
      n.width = ui::Val::px(width);
      n.height = ui::Val::px(height);
      n.margin = ui::UiRect::left_(ui::Val::px(margin));
      const ecs::Entity e = child(world, cells.front().first, n);
      world.insert(e, tokens::Bg{Tok(34)});
      world.insert(e, ui::Pickable::ignore());
      world.insert(e, ui::GlobalZIndex{2});
      return e;
    };
    // The tall 1 px node carries PlayheadFlag and the 9 px marker carries PlayheadLine. The
    // marker's margin of -4 centres it on the line: it spans x - 4 to x + 5, around the line's own
    // middle at x + 0.5.
    world.insert(spawn(1, 2000, 0), PlayheadFlag{});
    const ecs::Entity line = spawn(9, 9, -4);
    world.insert(line, PlayheadLine{});
    world.insert(line, ui::BorderRadius::px(2));
    return;
  }
  // With zoom 4, scroll 10 and the playhead at 25, x is 4 * 15 + 10 = 70, where the ruler would
  // draw frame 25.
  const float x = view->zoom * (static_cast<float>(view->playhead) - view->scroll) + 10;
  const bool shown = x >= 0 && x <= cells.front().second && view->open && !view->collapsed;
  // The list so far holds the PlayheadLine nodes. Adding the PlayheadFlag ones makes both parts
  // move and hide together.
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<PlayheadFlag>>()) nodes.push_back(e);
  for (const ecs::Entity e : nodes)
    layout::nodes::edit_node(world, e, [&](ui::Node& n) {
      n.left = ui::Val::px(x);
      n.display = shown ? ui::Display::Flex : ui::Display::None;
    });
}

// Refreshes the lane values from stored tracks, keeping them cached while the playhead moves. The
// cache is dropped when the session or the property revision changes, since either can make the
// tracks outdated.
void update_values(ecs::World& world, ecs::Local<ValueTracks> cache) {
  const auto* studio = front(world);
  const auto* view = world.get_resource<KeyframeView>();
  if (!studio || !view) return;
  ValueTracks& tracks = *cache;
  const std::uint64_t revision = (*studio)->props.revision(), session = (*studio)->id.value;
  if (!tracks.filled || tracks.revision != revision || tracks.session != session) {
    tracks = ValueTracks{revision, session, true, {}};
  }
  // Looks in the cache first and reads the store on a miss. A lane without a track is cached as
  // empty, so it is not looked up again. The pointer leads into a vector that a later call may
  // grow, so it must be used before the next call.
  const auto stored_track = [&](const LaneValue& lane) -> const kf::Track* {
    for (const auto& [id, track] : tracks.tracks)
      if (id.first == lane.owner && id.second == lane.address) return track ? &*track : nullptr;
    auto stored = kf::track((*studio)->props, lane.owner, lane.address);
    std::optional<kf::Track> read;
    if (stored) read = std::move(stored->track);
    tracks.tracks.emplace_back(Lane{lane.owner, lane.address}, std::move(read));
    return tracks.tracks.back().second ? &*tracks.tracks.back().second : nullptr;
  };
  // New texts are gathered first and applied after the query ends, so components are not changed
  // while being iterated. Texts that already match are left alone.
  std::vector<std::pair<ecs::Entity, std::string>> writes;
  for (auto [e, lane, text] : world.query<ecs::Entity, const LaneValue, const ui::Text>()) {
    const kf::Track* track = stored_track(lane);
    std::string wanted = track ? sample_text(track->sample(view->playhead)) : std::string();
    if (text.text != wanted) writes.emplace_back(e, std::move(wanted));
  }
  for (auto& [e, t] : writes)
    if (auto text = world.get_mut<ui::Text>(e)) text->get().text = std::move(t);
}

namespace parts {

// Reads the pressed chip and passes it to press_key, which decides the selection. Propagation
// stops first, so the lane area under the chip does not also start its own press.
void on_key_press(ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& world) {
  t.propagate(false);
  if (t->event.button != ui::PointerButton::Primary) return;
  const auto* view = world.get_resource<KeyframeView>();
  const auto* chip = world.get<KeyChip>(t.target());
  if (!view || view->gesture || !chip) return;
  // The key is copied out of the component before the view is changed.
  const KeySel key = chip->key;
  std::optional<std::pair<double, float>> value;
  // Chips with a KeyValue pass on their value and per-pixel scale, and the others leave this
  // empty.
  if (const auto* v = world.get<KeyValue>(t.target())) value = std::pair{v->value, v->per_px};
  const bool extend = shift(world);
  press_key(world.resource_mut<KeyframeView>()->get(), key, extend, value, t->pointer_location.position.x,
            t->pointer_location.position.y);
}

}  // namespace parts

}  // namespace tessarine::keyframes::dock
