// The Curves tab: lane choice, value ranges, the plot's nodes (curves,
// handles, key points, hover line and readout), the plot's presses and
// menu, and the curve toolbar's state.
#include "tessarine/keyframes/dock/curves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "parts.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/keyframes/sample.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::keyframes::dock::curves {

namespace {

namespace tokens = tsr_design::tokens;
namespace kf = tsr_model::keyframes;
using kf::sample::Compiled;
using tokens::Tok;
using C = commands::KeyframeCommand;
using layout::nodes::child;
using tsr_design::popover::MenuItem;
using tsr_design::tooltip::Tooltip;

constexpr std::string_view kDot = " \u00b7 ";

using tessarine::keyframes::dock::parts::text_node;

using tessarine::keyframes::dock::parts::write;

// Identity is owner plus address and ignores the track's contents, so a lane still matches the
// selected one after its keys change.
bool same(const lanes::Lane& lane, const Lane& id) { return lane.owner == id.first && lane.address() == id.second; }
bool is_color(const kf::Track& t) { return std::holds_alternative<kf::ColorTrack>(t.body.value); }
bool is_number(const kf::Track& t) { return std::holds_alternative<kf::NumberTrack>(t.body.value); }
bool is_held(const kf::Track& t) { return std::holds_alternative<kf::HeldTrack>(t.body.value); }

// Turns a sample without a numeric form, a NaN or an infinity into nullopt, so that ranges and
// pixel positions are computed from finite numbers.
std::optional<double> finite(const kf::sample::Sample& s) {
  const auto v = s.as_f64();
  return v && std::isfinite(*v) ? v : std::nullopt;
}

// A number key point's plotted value and the lane's value per pixel.
std::int64_t round_away(double v) { return static_cast<std::int64_t>(std::llround(std::clamp(v, -1e15, 1e15))); }

// The frame and value to pixel conversion for one lane, relative to the plot's corner.
// PlotBackground::value_at and insert_frame hold the inverse formulas and have to be changed along
// with it.
struct Mapping {
  float zoom = 6, scroll = 0, inset = 0, plot_height = 1;
  Range range;
  float x(double f) const { return zoom * static_cast<float>(f - static_cast<double>(scroll)) + 10; }
  // The top of the range falls at inset and the bottom at inset plus plot_height. With range 0 to
  // 10, inset 12 and plot height 76, the value 7.5 falls at 12 + 76 * 0.25 = 31. The range must
  // have high above low, which range() provides by widening flat curves.
  float y(double v) const {
    return inset + plot_height * static_cast<float>(1.0 - (v - range.low) / (range.high - range.low));
  }
  // Value change per vertical pixel, with a floor so that it can be used as a divisor.
  double vpp() const { return std::max((range.high - range.low) / static_cast<double>(plot_height), 1e-9); }
};

// Takes the inset off both top and bottom: height 100 leaves 76 px of plot. The tiny minimum keeps
// the plot height above zero when the dock has collapsed, since it is a divisor elsewhere.
Mapping mapping(const KeyframeView& view, Range r, float height) {
  Mapping m;
  m.zoom = view.zoom;
  m.scroll = view.scroll;
  m.inset = inset(height);
  m.plot_height = std::max(height - 2 * m.inset, 1e-3F);
  m.range = r;
  return m;
}

// Draws a straight line as a thin box centred on the midpoint and turned about its centre. The
// extra pixel of length overlaps neighbouring segments so bends show no gaps. From (0, 0) to (30,
// 40) the length is 50, the box 51 wide, and its left edge before turning is 15 - 25.5 = -10.5.
// Picking ignores it, so presses reach the nodes beneath.
void segment(ecs::World& world, ecs::Entity plot, float x0, float y0, float x1, float y1, float t, Tok token) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float width = std::max(std::hypot(dx, dy), 0.5F) + 1;
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.width = ui::Val::px(width);
  n.height = ui::Val::px(t);
  n.left = ui::Val::px((x0 + x1) / 2 - width / 2);
  n.top = ui::Val::px((y0 + y1) / 2 - t / 2);
  const ecs::Entity e = child(world, plot, n);
  ui::UiTransform turn;
  turn.rotation = std::atan2(dy, dx);
  world.insert(e, turn);
  world.insert(e, tokens::Bg{token});
  world.insert(e, ui::Pickable::ignore());
}

// Returns the pending version of a lane's track while an edit is being previewed, or null when the
// lane isn't part of it. The pointer refers into the view's preview and must not outlive it.
const kf::Track* preview_of(const KeyframeView& view, const Lane& id) {
  if (!view.preview) return nullptr;
  for (const auto& [o, t] : view.preview->tracks)
    if (o == id.first && t.address == id.second) return &t;
  return nullptr;
}

// The frames of this lane to draw as selected. The selection keeps the frames from before a drag,
// while the preview holds the moved keys, so during a drag each frame is shifted by the delta
// before it is matched.
std::set<std::uint32_t> selected_frames(const KeyframeView& view, const Lane& id) {
  std::set<std::uint32_t> out;
  const kf::Track* previewed = view.drag_delta ? preview_of(view, id) : nullptr;
  for (const auto& k : view.selection) {
    if (!(k.owner == id.first && k.address == id.second)) continue;
    if (!previewed) {
      out.insert(k.frame);
      continue;
    }
    // Worked in 64 bits so that a negative delta can't wrap the unsigned frame: key 30 with delta
    // -40 becomes 0. The next line caps the upper end before narrowing.
    const std::int64_t moved = std::max<std::int64_t>(static_cast<std::int64_t>(k.frame) + *view.drag_delta, 0);
    const auto f = static_cast<std::uint32_t>(std::min<std::int64_t>(moved, 0xFFFFFFFF));
    // A shifted frame with no key in the preview is dropped, so the result names existing keys.
    if (previewed->has_key(f)) out.insert(f);
  }
  return out;
}

bool has_enabled_modifier(const kf::Track& t) {
  const auto* n = std::get_if<kf::NumberTrack>(&t.body.value);
  return n && std::ranges::any_of(n->modifiers, [](const auto& m) { return m.enabled; });
}

// Handles a press on the plot's empty area: Alt with the primary button inserts a key at the
// pointer, and otherwise the press is stored as the start of a gesture. Propagation stops for
// every button, even those then ignored.
void plot_press(ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& world) {
  t.propagate(false);
  if (t->event.button != ui::PointerButton::Primary) return;
  const auto* view = world.get_resource<KeyframeView>();
  const auto* bg = world.get<PlotBackground>(t.target());
  const auto* node = world.get<ui::ComputedNode>(t.target());
  const auto* transform = world.get<ui::UiGlobalTransform>(t.target());
  // A gesture already under way is left alone, so a second press can't replace its starting state.
  if (!view || view->gesture || !bg || !node || !transform) return;
  const float px = t->pointer_location.position.x, py = t->pointer_location.position.y;
  const ui::Rect rect = stage::logical_rect(*node, *transform);
  bool alt = false;
  if (const auto* keys = world.get_resource<window::KeyCodeInput>())
    alt = keys->any_pressed({window::KeyCode::AltLeft, window::KeyCode::AltRight});
  if (alt) {
    // key_at yields nothing when no numeric lane is active; the press then falls through and
    // starts an ordinary gesture.
    if (const auto key = bg->key_at(px, rect.min.x)) {
      write(world, C::InsertPoint{*key, bg->value_at(py, rect.min.y)});
      return;
    }
  }
  gesture::Gesture::LanePress press;
  press.start = gesture::Point{px, py};
  // Inverse of the horizontal mapping, rounded to a whole frame and held at 0 or above. At scroll
  // 10 and zoom 6, a press 70 px from the plot's left gives 10 + 60 / 6 = 20.
  press.frame = static_cast<double>(
      round_away(std::max(static_cast<double>(view->scroll) + (px - rect.min.x - 10) / view->zoom, 0.0)));
  press.extend = shift(world);
  world.resource_mut<KeyframeView>()->get().gesture = gesture::Gesture{std::move(press)};
}

// Starts a handle drag, recording the pointer position together with the handle's offset and the
// value per pixel as they were when the knob was spawned, which gives the drag a fixed reference
// even if the plot is rebuilt meanwhile.
void handle_press(ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& world, const KeySel& key,
                  std::pair<double, double> offset, float vpp, bool outgoing) {
  t.propagate(false);
  if (t->event.button != ui::PointerButton::Primary) return;
  const auto* view = world.get_resource<KeyframeView>();
  if (!view || view->gesture) return;
  gesture::Gesture::HandleDrag drag;
  drag.key = key;
  drag.start = gesture::Point{t->pointer_location.position.x, t->pointer_location.position.y};
  drag.offset = offset;
  drag.value_per_px = vpp;
  drag.outgoing = outgoing;
  world.resource_mut<KeyframeView>()->get().gesture = gesture::Gesture{std::move(drag)};
}

// Where a pointer other than the window's cursor (a scripted pointer, a
// touch) hovers the plot or a node inside it on the primary window, in
// logical pixels.
std::optional<ui::Vec2> hovering_pointer(ecs::World& world, ecs::Entity plot, ecs::Entity window) {
  const auto* map = world.get_resource<ui::HoverMap>();
  if (!map) return std::nullopt;
  // Climbs from the hovered node through its parents, so hovering a key point or knob counts as
  // hovering the plot. It stops at an entity that is no longer alive, as the hover map may still
  // name despawned nodes.
  const auto inside = [&](ecs::Entity e) {
    for (std::optional<ecs::Entity> up = e; up && world.is_alive(*up); up = world.parent(*up))
      if (*up == plot) return true;
    return false;
  };
  for (auto [id, at] : world.query<const ui::PointerId, const ui::PointerLocation>()) {
    // A pointer without a location or on another window is passed over; the first remaining one
    // that hovers the plot wins.
    if (!at.location || at.location->target != window) continue;
    const auto it = map->hovered.find(id);
    if (it != map->hovered.end() && std::ranges::any_of(it->second, inside)) return at.location->position;
  }
  return std::nullopt;
}

}  // namespace

// Colours repeat after six lanes, the same limit shown_lanes applies, so the lanes it returns have
// distinct colours. Raising that limit needs a longer palette here.
std::uint32_t lane_token(std::size_t index) {
  static constexpr std::uint32_t kPalette[] = {19, 42, 39, 34, 44, 47};
  return kPalette[index % 6];
}

// Converts with the zoom and scroll stored when the plot was spawned, through a temporary view, so
// the result matches what is drawn and shares insert_frame's rounding and limits. Without an
// active lane there is nothing to insert into, and it returns nullopt.
std::optional<KeySel> PlotBackground::key_at(float px, float left) const {
  if (!owner) return std::nullopt;
  KeySel key{owner->first, owner->second, 0};
  KeyframeView at;
  at.zoom = zoom;
  at.scroll = scroll;
  key.frame = insert_frame(at, px - left);
  return key;
}

// Inverse of Mapping::y. With range 0 to 10, inset 12 and plot height 76, 31 px below the top
// gives 10 - 10 * 19 / 76 = 7.5. Positions inside the inset extrapolate slightly beyond the range.
double PlotBackground::value_at(float py, float top) const {
  return range.high - (range.high - range.low) * static_cast<double>((py - top - inset) / plot_height);
}

// Chooses at most six lanes: the focused lane and lanes with selected keys, or the number lanes
// when neither gives a candidate. Lane order follows the groups, apart from the swap below.
std::vector<lanes::Lane> shown_lanes(const state::Studio& studio, const KeyframeView& view) {
  std::vector<lanes::Lane> all;
  for (auto& g : lanes::groups(studio, view))
    for (auto& lane : g.lanes) all.push_back(std::move(lane));
  std::vector<lanes::Lane> candidates;
  std::optional<std::size_t> focused;
  for (const auto& lane : all) {
    const bool is_focus = view.selected_lane && same(lane, *view.selected_lane);
    const bool has_keys = std::ranges::any_of(
        view.selection, [&](const KeySel& k) { return k.owner == lane.owner && k.address == lane.address(); });
    // Colour tracks have no single value to plot, so they are left out even when focused. If a
    // colour lane is the whole selection, the list stays empty and the number lanes below stand
    // in.
    if (!(is_focus || has_keys) || is_color(lane.stored.track)) continue;
    if (is_focus) focused = candidates.size();
    candidates.push_back(lane);
  }
  // Moves the focused lane into the last slot kept, so the cut to six can't drop it: a focus at
  // position 8 trades places with position 5.
  if (focused && *focused >= 6) std::swap(candidates[*focused], candidates[5]);
  if (candidates.empty())
    for (const auto& lane : all)
      if (is_number(lane.stored.track)) candidates.push_back(lane);
  if (candidates.size() > 6) candidates.erase(candidates.begin() + 6, candidates.end());
  return candidates;
}

// Finds the lowest and highest value between two frames, for both the modified curve and its base,
// so that the dashed base line also fits the plot.
Range range(const Compiled& track, double first, double last) {
  // Starts inverted, so the first finite sample sets both ends and an untouched pair is recognised
  // below by low being above high.
  double low = std::numeric_limits<double>::max(), high = -low;
  const auto take = [&](double f) {
    for (const auto& s : {track.sample(f), track.sample_base(f)})
      if (const auto v = finite(s)) {
        low = std::min(low, *v);
        high = std::max(high, *v);
      }
  };
  // 161 evenly spaced samples including both ends; frames 0 to 320 are sampled every 2 frames.
  for (int i = 0; i <= 160; ++i) take(first + (last - first) * i / 160.0);
  // Key frames are sampled as well, because a sharp peak at a key can fall between two even steps.
  for (const auto f : track.track().frames())
    if (f >= first && f <= last) take(f);
  if (low > high) return Range{0, 1};
  // A flat curve is widened by 1 on both sides, so a constant 5 gives 4 to 6 and draws in the
  // middle. Without this the vertical mapping would divide by zero.
  if (high - low < 1e-9) return Range{low - 1, high + 1};
  return Range{low, high};
}

// The frame at the plot's right edge, after the 10 px left margin: width 610, zoom 6 and scroll 0
// give 100. A narrower plot counts as at least 1 px, so the result stays beyond the scroll
// position.
double last_frame(const KeyframeView& view, float width) {
  return static_cast<double>(view.scroll) + static_cast<double>(std::max(width - 10, 1.0F)) / view.zoom;
}

// Margin above and below the curves, 12 px at most and a third of the height in a low plot: height
// 30 gives 10, leaving 10 px of plot.
float inset(float height) { return std::min(height / 3, 12.0F); }

// Pixel to nearest whole frame, limited to 0 and kLastFrame. At zoom 6 and scroll 0, x = 50 is 40
// / 6, about 6.67, and becomes frame 7; a position inside the left margin becomes 0.
std::uint32_t insert_frame(const KeyframeView& view, float local_x) {
  const double f = std::max(static_cast<double>(view.scroll) + (local_x - 10) / static_cast<double>(view.zoom), 0.0);
  return static_cast<std::uint32_t>(std::min<std::int64_t>(round_away(f), static_cast<std::int64_t>(kLastFrame)));
}

// Prefers the handle mode reported by the track for this key. When it reports none, the label
// falls back to the shape of the segment the handle belongs to.
std::string mode_label(const kf::Track& track, std::uint32_t frame, bool bezier) {
  using M = deck_anim::handles::CurveHandleMode;
  if (const auto m = track.handle_mode(frame)) switch (*m) {
      case M::Free: return "free";
      case M::Aligned: return "aligned";
      case M::Automatic: return "automatic";
      case M::ClampedAutomatic: return "clamped";
    }
  return bezier ? "B\u00e9zier" : "straight";
}

// Computes the handles to show for a lane, already in plot pixels. The result is empty unless the
// track is numeric, has at least two keys, and is focused or has selected keys.
std::vector<HandleSpec> handles(const KeyframeView& view, const Lane& lane, const kf::Track& track, Range r,
                                float height) {
  std::vector<HandleSpec> out;
  const auto selected = selected_frames(view, lane);
  const bool focused = view.selected_lane == lane;
  const auto frames = track.frames();
  if (!(focused || !selected.empty()) || frames.size() < 2 || !is_number(track)) return out;
  const Mapping m = mapping(view, r, height);
  // Handles hang from the unmodified value, which is also where spawn draws the key points. A
  // value that isn't finite is anchored at the bottom of the range.
  const auto anchor = [&](std::uint32_t f) {
    const auto v = finite(track.sample_base(f));
    return std::pair{m.x(f), m.y(v.value_or(r.low))};
  };
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    const std::uint32_t a = frames[i], b = frames[i + 1];
    // The earlier key of a pair carries the interpolation for the stretch up to the next one, so
    // the segment is looked up by a.
    const auto interp = track.interpolation(a);
    const bool bezier = interp && interp->code() == deck_anim::types::KeyframeInterpolation::BezierCode;
    // Bézier segments show their handles as soon as the lane qualifies; other segments show them
    // when one of their two keys is selected.
    if (!bezier && !selected.contains(a) && !selected.contains(b)) continue;
    const auto pair = track.segment_handles(a);
    if (!pair) continue;
    const auto [out_off, in_off] = *pair;
    const auto place = [&](std::uint32_t f, bool outgoing, const deck_anim::types::ControlOffset& o) {
      HandleSpec h;
      h.frame = f;
      h.outgoing = outgoing;
      h.bezier = bezier;
      h.offset = {o.dt, o.dv};
      h.anchor = anchor(f);
      // Offsets are in frames and values, so they are scaled separately, and the value is
      // subtracted because pixels grow downwards. At zoom 6 and 0.1 per pixel, an offset of 5
      // frames and +2 puts the knob 30 px right and 20 px above its key.
      h.point = {h.anchor.first + m.zoom * static_cast<float>(o.dt),
                 h.anchor.second - static_cast<float>(o.dv / m.vpp())};
      out.push_back(h);
    };
    // A segment contributes the outgoing handle of its first key and the incoming handle of its
    // second, so an inner key can receive one from each side.
    place(a, true, out_off);
    place(b, false, in_off);
  }
  return out;
}

// Builds the lane list and the plot beside it. Width and height are taken as the plot's pixel size
// for all the mappings below; if they differ from the laid-out size, the drawing and the pointer
// positions read from it drift apart.
void spawn(ecs::World& world, ecs::Entity container, const std::vector<lanes::Lane>& shown, const KeyframeView& view,
           const state::Studio& studio, float width, float height) {
  ui::Node row_node;
  row_node.flex_grow = 1;
  row_node.min_height = ui::Val::zero();
  const ecs::Entity row = child(world, container, row_node);

  // Lane list.
  ui::Node list_node;
  list_node.width = ui::Val::px(232);
  list_node.flex_shrink = 0;
  list_node.flex_direction = ui::FlexDirection::Column;
  list_node.padding = ui::UiRect{ui::Val::px(12), ui::Val::px(12), ui::Val::px(8), ui::Val::px(8)};
  list_node.row_gap = ui::Val::px(4);
  list_node.border = ui::UiRect::right_(ui::Val::px(1));
  list_node.overflow = ui::Overflow::clip();
  const ecs::Entity list = child(world, row, list_node);
  world.insert(list, tokens::BorderTok{Tok(11)});
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto& lane = shown[i];
    const Lane id{lane.owner, lane.address()};
    ui::Node r;
    r.padding = ui::UiRect{ui::Val::px(4), ui::Val::px(4), ui::Val::px(2), ui::Val::px(2)};
    r.column_gap = ui::Val::px(6);
    r.align_items = ui::Align::Center;
    r.overflow = ui::Overflow::clip();
    r.flex_shrink = 0;
    const ecs::Entity lr = child(world, list, r);
    world.insert(lr, tokens::Bg{Tok(view.selected_lane == id ? 24 : 63)});
    world.insert(lr, tokens::HoverBg{Tok(6)});
    world.insert(lr, Tooltip::new_(lanes::owner_title(studio, lane.owner) + std::string(kDot) + lane.title));
    world.insert(lr, tsr_design::context::ContextMenu{lane_menu(lane, view, studio)});
    // The id is captured by value because the handler outlives this call. Propagation stops before
    // the button test, so other buttons don't bubble either.
    world.observe(lr, [id](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
      t.propagate(false);
      if (t->event.button != ui::PointerButton::Primary) return;
      write(w, C::SelectLane{id});
    });
    ui::Node sw;
    sw.width = ui::Val::px(8);
    sw.height = ui::Val::px(8);
    sw.flex_shrink = 0;
    const ecs::Entity swatch = child(world, lr, sw);
    world.insert(swatch, tokens::Bg{Tok(lane_token(i))});
    world.insert(swatch, ui::Pickable::ignore());
    const ecs::Entity title = text_node(world, lr, lane.title, tokens::ty::small(), Tok(15));
    world.insert(title, ui::Pickable::ignore());
  }

  // Plot.
  ui::Node pn;
  pn.flex_grow = 1;
  pn.min_width = ui::Val::zero();
  pn.overflow = ui::Overflow::clip();
  const ecs::Entity plot = child(world, row, pn);
  world.insert(plot, tokens::Bg{Tok(3)});

  const double s = view.scroll, e = last_frame(view, width);
  // compiled and ranges run parallel to shown, and the loops below index all three with the same
  // i.
  std::vector<std::optional<Compiled>> compiled;
  std::vector<Range> ranges;
  Range common{std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
  for (const auto& lane : shown) {
    // While an edit is previewed, its track replaces the stored one, so curve, range, handles and
    // points follow the drag before it is committed.
    const kf::Track* p = preview_of(view, Lane{lane.owner, lane.address()});
    compiled.emplace_back(Compiled(p ? *p : lane.stored.track));
    ranges.push_back(range(*compiled.back(), s, e));
    common.low = std::min(common.low, ranges.back().low);
    common.high = std::max(common.high, ranges.back().high);
  }
  // Normalised, each lane fills the plot's height with its own range; otherwise lanes share the
  // union of their ranges. Sharing with a lane of 0 to 100, a lane of 0 to 1 uses the lowest
  // hundredth.
  const auto lane_range = [&](std::size_t i) { return view.normalized ? ranges[i] : common; };
  const auto active = lanes::active_numeric(shown, view);
  // The target is the lane the hover readout samples: the focused one, or the lone lane when just
  // one is shown. It is worked out separately from active, which receives inserted keys.
  std::optional<std::size_t> target;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (view.selected_lane && same(shown[i], *view.selected_lane)) target = i;
  if (!target && shown.size() == 1) target = 0;

  // Spawned before the curves, handles and points so that they stack above it and it receives the
  // presses that miss them.
  ui::Node bn;
  bn.position_type = ui::PositionType::Absolute;
  bn.left = bn.top = bn.right = bn.bottom = ui::Val::zero();
  const ecs::Entity background = child(world, plot, bn);
  world.insert(background, tokens::Bg{Tok(63)});
  PlotBackground bg;
  bg.zoom = view.zoom;
  bg.scroll = view.scroll;
  bg.inset = inset(height);
  // Must equal the plot height computed in mapping(), because value_at on this component inverts
  // what Mapping::y draws.
  bg.plot_height = std::max(height - 2 * bg.inset, 1e-3F);
  if (active) {
    bg.owner = Lane{shown[*active].owner, shown[*active].address()};
    bg.range = lane_range(*active);
  }
  // With a target, update_hover shows a readout at the pointer, so the static hint is added only
  // when there is none.
  if (!target)
    world.insert(background,
                 Tooltip::new_(active ? (platform::native::is_mac()
                                             ? "Option-click or right-click to add a key \u00b7 drag to select keys"
                                             : "Alt-click or right-click to add a key \u00b7 drag to select keys")
                                      : "Click to go to a frame \u00b7 drag to select keys"));
  world.insert(background, std::move(bg));
  world.observe(background, &plot_press);

  const float w = width;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto& lane = shown[i];
    const Lane id{lane.owner, lane.address()};
    const Tok colour = Tok(lane_token(i));
    const Compiled& track = *compiled[i];
    const Range r = lane_range(i);
    const Mapping m = mapping(view, r, height);
    // Curves: a dashed base under the modified curve when a modifier applies.
    const auto pass = [&](bool base, float step, float thickness) {
      const auto n = static_cast<std::size_t>(std::max(std::ceil((w - 10) / step), 1.0F));
      std::optional<std::pair<float, float>> last;
      for (std::size_t k = 0; k <= n; ++k) {
        const double f = s + (e - s) * static_cast<double>(k) / static_cast<double>(n);
        const auto v = finite(base ? track.sample_base(f) : track.sample(f));
        if (!v) {
          // A sample without a finite value breaks the line; keeping the previous point would draw
          // a bridge across the gap.
          last.reset();
          continue;
        }
        const std::pair<float, float> pt{m.x(f), m.y(*v)};
        if (last && (!base || k % 2 == 1))
          segment(world, plot, last->first, last->second, pt.first, pt.second, thickness, colour);
        last = pt;
      }
    };
    // The base goes first so that the modified curve covers it where they meet. Without an enabled
    // modifier this pass is skipped.
    if (has_enabled_modifier(track.track())) pass(true, 6, 1);
    pass(false, 4, 2);

    // Handles.
    for (const auto& h : handles(view, id, track.track(), r, height)) {
      segment(world, plot, h.anchor.first, h.anchor.second, h.point.first, h.point.second, 1, Tok(16));
      ui::Node kn;
      kn.position_type = ui::PositionType::Absolute;
      // The knob is a 12 px grab area centred on the handle, with the visible 6 px dot inside it.
      // The dot ignores picking so the press arrives at the knob, which holds the observer.
      kn.left = ui::Val::px(h.point.first - 6);
      kn.top = ui::Val::px(h.point.second - 6);
      kn.width = ui::Val::px(12);
      kn.height = ui::Val::px(12);
      kn.justify_content = ui::Align::Center;
      kn.align_items = ui::Align::Center;
      const ecs::Entity knob = child(world, plot, kn);
      world.insert(knob, tokens::Bg{Tok(63)});
      world.insert(knob, tsr_design::tooltip::HoverCursor{"grab"});
      world.insert(knob, CurveHandle{h.outgoing});
      world.insert(knob, Tooltip::new_(std::string(h.outgoing ? "Outgoing" : "Incoming") + " handle" +
                                       std::string(kDot) + lane.title + std::string(kDot) + "frame " +
                                       std::to_string(h.frame) + std::string(kDot) +
                                       mode_label(track.track(), h.frame, h.bezier)));
      ui::Node dn;
      dn.width = ui::Val::px(6);
      dn.height = ui::Val::px(6);
      const ecs::Entity dot = child(world, knob, dn);
      world.insert(dot, ui::BorderRadius::px(3));
      world.insert(dot, tokens::Bg{colour});
      world.insert(dot, ui::Pickable::ignore());
      // The handler gets copies of the key, offset and scale from this build of the plot, since h
      // and m end with the loop.
      const KeySel key{lane.owner, lane.address(), h.frame};
      const auto offset = h.offset;
      const auto vpp = static_cast<float>(m.vpp());
      const bool outgoing = h.outgoing;
      world.observe(knob, [key, offset, vpp, outgoing](ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& wd) {
        handle_press(t, wd, key, offset, vpp, outgoing);
      });
    }

    // Key points.
    const auto selected = selected_frames(view, id);
    const bool held = is_held(track.track());
    for (const std::uint32_t f : track.track().frames()) {
      // Key points sit on the base value, not the modified curve, so with an enabled modifier they
      // may lie off the solid line. The range's low end stands in for a value that isn't finite.
      const double v = finite(track.sample_base(f)).value_or(r.low);
      const bool on = selected.contains(f);
      ui::Node kn;
      kn.position_type = ui::PositionType::Absolute;
      kn.left = ui::Val::px(m.x(f) - 5);
      kn.top = ui::Val::px(m.y(v) - 5);
      kn.width = ui::Val::px(10);
      kn.height = ui::Val::px(10);
      kn.border = ui::UiRect::all(ui::Val::px(on ? 2 : 1));
      const ecs::Entity point = child(world, plot, kn);
      // Held tracks keep upright squares; the others are turned by an eighth of a turn into
      // diamonds.
      if (!held) {
        ui::UiTransform turn;
        turn.rotation = std::numbers::pi_v<float> / 4;
        world.insert(point, turn);
      }
      world.insert(point, tokens::Bg{on ? colour : Tok(4)});
      world.insert(point, tokens::BorderTok{colour});
      world.insert(point, Tooltip::new_(lane.title + std::string(kDot) + "frame " + std::to_string(f) +
                                        std::string(kDot) + sample_text(track.sample_base(f)) +
                                        (on ? std::string(kDot) + "selected" : std::string())));
      const KeySel key{lane.owner, lane.address(), f};
      world.insert(point, KeyChip{key, on, held});
      world.insert(point, tsr_design::context::ContextMenu{
                              {MenuItem::new_(tsr_design::action::Action::message(C{C::DeletePoint{key}}), "Delete Key",
                                              "")}});
      // The value and the value per pixel are attached for number tracks only; held tracks that
      // plot a number get their point without them.
      if (is_number(track.track())) world.insert(point, parts::KeyValue{v, static_cast<float>(m.vpp())});
      world.observe(point, &parts::on_key_press);
    }
  }

  CurvePlot cp;
  // Passes on the track that was drawn, preview included, so the hover readout agrees with the
  // visible curve.
  if (target) cp.target = std::pair{Lane{shown[*target].owner, shown[*target].address()}, compiled[*target]->track()};
  world.insert(plot, std::move(cp));
  world.insert(plot, ui::Hovered{});

  // The hover line and readout are spawned hidden; update_hover positions and reveals them, so
  // moving the pointer needs no rebuild of the plot.
  ui::Node ln;
  ln.position_type = ui::PositionType::Absolute;
  ln.display = ui::Display::None;
  ln.top = ui::Val::zero();
  ln.bottom = ui::Val::zero();
  ln.width = ui::Val::px(1);
  const ecs::Entity line = child(world, plot, ln);
  world.insert(line, tokens::Bg{Tok(16)});
  world.insert(line, ui::Pickable::ignore());
  world.insert(line, CurveHoverLine{});

  ui::Node rn;
  rn.position_type = ui::PositionType::Absolute;
  rn.display = ui::Display::None;
  rn.padding = ui::UiRect{ui::Val::px(6), ui::Val::px(6), ui::Val::px(3), ui::Val::px(3)};
  const ecs::Entity box = child(world, plot, rn);
  world.insert(box, ui::BorderRadius::px(4));
  world.insert(box, tokens::Bg{Tok(54)});
  world.insert(box, ui::Pickable::ignore());
  world.insert(box, CurveHoverTooltip{});
  // Tabular figures have equal widths, which keeps the readout from jittering as its digits
  // change.
  const ecs::Entity text = text_node(world, box, "", tokens::tabular(tokens::ty::small()), Tok(55));
  world.insert(text, ui::Pickable::ignore());
  world.insert(text, CurveHoverValue{});
}

// Answers right-clicks on the plot background with a menu that adds a key at the clicked spot.
// Messages are copied out before any is handled, because the handling itself writes messages to
// the world.
void plot_menu(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_design::context::ContextClick>> cursor) {
  std::vector<tsr_design::context::ContextClick> clicks;
  if (auto* q = world.messages<tsr_design::context::ContextClick>())
    (*cursor).read(*q, [&](const tsr_design::context::ContextClick& c) { clicks.push_back(c); });
  for (const auto& click : clicks) {
    const auto* bg = world.get<PlotBackground>(click.target);
    const auto* node = world.get<ui::ComputedNode>(click.target);
    const auto* transform = world.get<ui::UiGlobalTransform>(click.target);
    // Clicks on nodes without a PlotBackground, such as key points and lane rows with their own
    // menus, are skipped here.
    if (!bg || !node || !transform) continue;
    const ui::Rect rect = stage::logical_rect(*node, *transform);
    const auto key = bg->key_at(click.position[0], rect.min.x);
    // Without an active numeric lane there is no key to offer, so no menu opens.
    if (!key) continue;
    const double value = bg->value_at(click.position[1], rect.min.y);
    tsr_design::popover::OpenMenuAt open;
    open.items = {MenuItem::new_(tsr_design::action::Action::message(C{C::InsertPoint{*key, value}}), "Add Key Here", "")};
    open.position = click.position;
    world.write_message(std::move(open));
  }
}

// Places the hover line and readout from the pointer, the view and the first CurvePlot found. It
// edits the nodes spawn() left hidden, and returns early if the plot hasn't got a computed size
// yet.
void update_hover(ecs::World& world) {
  std::optional<ecs::Entity> plot;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<CurvePlot>>()) {
    plot = e;
    break;
  }
  if (!plot) return;
  const auto* view = world.get_resource<KeyframeView>();
  const auto* node = world.get<ui::ComputedNode>(*plot);
  const auto* transform = world.get<ui::UiGlobalTransform>(*plot);
  if (!view || !node || !transform) return;
  const ui::Rect rect = stage::logical_rect(*node, *transform);
  std::optional<ui::Vec2> pointer;
  std::size_t windows = 0;
  std::optional<ecs::Entity> primary;
  for (auto [e, w] : world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    ++windows;
    primary = e;
    if (w.cursor_position) {
      const auto [px, py] = *w.cursor_position;
      // The cursor is compared with the window's physical size and then divided by the scale to
      // reach the logical pixels of rect: at scale 2, (400, 200) becomes (200, 100).
      if (px >= 0 && py >= 0 && px < static_cast<float>(w.resolution.physical_width) &&
          py < static_cast<float>(w.resolution.physical_height))
        pointer = ui::Vec2{px / w.resolution.scale(), py / w.resolution.scale()};
    }
  }
  // The window cursor counts only with exactly one primary window. The fallback below also covers
  // a cursor outside the plot, so a touch or scripted pointer can drive the readout.
  if (windows != 1) pointer.reset();
  if (!(pointer && rect.contains(*pointer)) && primary)
    if (const auto other = hovering_pointer(world, *plot, *primary)) pointer = other;
  const auto* hovered = world.get<ui::Hovered>(*plot);
  // The pointer is tested against the rect again because the fallback may report a position on a
  // child that reaches beyond the plot. An active gesture hides the readout.
  const bool shown = pointer && view->shows_keys() && view->tab == Tab::Curves && !view->gesture && hovered &&
                     hovered->value && std::min(rect.width(), rect.height()) > 0 && rect.contains(*pointer);
  for (ecs::Entity e : layout::nodes::marked<CurveHoverLine>(world))
    layout::nodes::edit_node(world, e, [&](ui::Node& n) {
      n.display = shown ? ui::Display::Flex : ui::Display::None;
      // Stops one pixel short of the right edge so that the 1 px line stays inside the clipped
      // plot.
      if (shown) n.left = ui::Val::px(std::min(pointer->x - rect.min.x, std::max(rect.width() - 1, 0.0F)));
    });
  const auto boxes = layout::nodes::marked<CurveHoverTooltip>(world);
  if (!shown) {
    for (const ecs::Entity e : boxes)
      layout::nodes::edit_node(world, e, [](ui::Node& n) { n.display = ui::Display::None; });
    return;
  }
  const auto* cp = world.get<CurvePlot>(*plot);
  // Without a target lane the line above still follows the pointer, but there is no curve to read
  // a value from.
  if (!cp || !cp->target) return;
  // The frame stays fractional here, unlike in insert_frame, so the value is read between whole
  // frames as well.
  const double frame = std::clamp(
      static_cast<double>(view->scroll) + static_cast<double>(pointer->x - rect.min.x - 10) / view->zoom, 0.0, kLastFrame);
  const Compiled compiled(cp->target->second);
  const std::string text = "Frame " + tsr_design::form::spec::format_num(2, frame) + std::string(kDot) +
                           sample_text(compiled.sample(frame));
  // Takes write access to the text only when it differs, so a resting pointer doesn't mark it as
  // changed.
  for (ecs::Entity e : layout::nodes::marked<CurveHoverValue>(world))
    if (auto t = world.get_mut<ui::Text>(e); t && t->read().text != text) t->get().text = text;
  for (const ecs::Entity e : boxes) {
    ui::Vec2 size{0, 0};
    if (const auto* bn = world.get<ui::ComputedNode>(e)) size = bn->logical_size();
    // The size comes from the last layout and can be zero while the box was hidden, so a minimum
    // of 128 by 20 is used for placing it.
    const float bw = std::max(size.x, 128.0F), bh = std::max(size.y, 20.0F);
    float x = pointer->x - rect.min.x + 8;
    // Flips the box to the other side of the pointer when it would overflow, but not past the left
    // edge. In a plot 400 wide with the pointer at 350, 358 + 128 exceeds 400, so x becomes 350 -
    // 8 - 128 = 214.
    if (x + bw > rect.width()) x = std::max(pointer->x - rect.min.x - 8 - bw, 0.0F);
    float y = pointer->y - rect.min.y + 8;
    if (y + bh > rect.height()) y = std::max(pointer->y - rect.min.y - 8 - bh, 0.0F);
    layout::nodes::edit_node(world, e, [&](ui::Node& n) {
      n.left = ui::Val::px(x);
      n.top = ui::Val::px(y);
      n.display = ui::Display::Flex;
    });
  }
}

// Mirrors the view's tab and flags onto the toolbar, and does nothing without a KeyframeView.
void sync_toolbar(ecs::World& world) {
  const auto* view = world.get_resource<KeyframeView>();
  if (!view) return;
  const bool curves = view->tab == Tab::Curves;
  const bool normalised = view->normalized, modifiers = view->modifiers;
  for (const ecs::Entity e : layout::nodes::marked<CurveEditControls>(world))
    layout::nodes::edit_node(world, e, [&](ui::Node& n) { n.display = curves ? ui::Display::Flex : ui::Display::None; });
  // Gathered into a list first because the inserts below would otherwise change components while
  // the query is still running.
  std::vector<std::pair<ecs::Entity, CurveToolbarButton::Flag>> toggles;
  for (auto [e, b] : world.query<ecs::Entity, const CurveToolbarButton>()) toggles.emplace_back(e, b.flag);
  for (const auto& [e, flag] : toggles) {
    // Off the Curves tab a toggle shows as unselected and disabled, whatever its stored setting;
    // the setting itself isn't touched and shows again on return.
    const bool selected = curves && (flag == CurveToolbarButton::Normalised ? normalised : modifiers);
    if (const auto* now = world.get<tokens::Selected>(e); !now || now->value != selected)
      world.insert(e, tokens::Selected{selected});
    if (const auto* now = world.get<tokens::Disabled>(e); !now || now->value != !curves)
      world.insert(e, tokens::Disabled{!curves});
  }
}

void toolbar_button(ecs::World& world, ecs::Entity button) {
  // Edits the existing node in place and leaves its vertical padding and other layout as they
  // were.
  layout::nodes::edit_node(world, button, [](ui::Node& n) {
    n.height = ui::Val::px(24);
    n.padding.left = ui::Val::px(6);
    n.padding.right = ui::Val::px(6);
  });
}

}  // namespace tessarine::keyframes::dock::curves
