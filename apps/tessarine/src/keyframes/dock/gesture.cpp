// The dock's pointer gestures: one step per frame over the view, and the
// system that gathers the frame's pointer, keys and chips for it.
#include "tessarine/keyframes/dock/gesture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "tessarine/keyframes/dock.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::keyframes::dock::gesture {

namespace {

namespace kf = tsr_model::keyframes;
using C = commands::KeyframeCommand;
// Distance in pixels from the press that the pointer must exceed before a press counts as a drag;
// exactly 3 is still a click.
constexpr float kThreshold = 3.0F;

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN and infinity give 0, and the
// clamp keeps the result well inside the 64-bit range before the cast.
std::int64_t round_away(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1e15, 1e15);
  return static_cast<std::int64_t>(std::llround(v));
}

// The key's track with its frame set to `value`; none when the model refuses.
std::optional<DragPreview> value_preview(const state::Studio& studio, const KeySel& key, double value) {
  auto stored = kf::track(studio->props, key.owner, key.address);
  if (!stored) return std::nullopt;
  // The edit goes to a copy, so the studio's stored track stays as it was while the drag is shown.
  kf::Track t = stored->track;
  if (!t.set_key(key.frame, kf::edit::KeyValue::number(value))) return std::nullopt;
  DragPreview p;
  p.tracks.emplace_back(key.owner, std::move(t));
  return p;
}

// Like value_preview, but moves one handle of the key: dt is the offset in frames and dv in value.
// A missing track or a refused edit gives no preview.
std::optional<DragPreview> handle_preview(const state::Studio& studio, const KeySel& key, bool outgoing,
                                          double dt, double dv) {
  auto stored = kf::track(studio->props, key.owner, key.address);
  if (!stored) return std::nullopt;
  kf::Track t = stored->track;
  if (!t.drag_handle(key.frame, outgoing, dt, dv)) return std::nullopt;
  DragPreview p;
  p.tracks.emplace_back(key.owner, std::move(t));
  return p;
}

}  // namespace

// Turns a horizontal pixel distance into whole frames, snaps it if asked, then limits it so that
// the whole selection stays on the timeline. With zoom 2 and dx 13, 6.5 rounds to 7 frames.
std::int64_t drag_delta(const KeyframeView& view, const KeySel& key, float dx) {
  std::int64_t raw = round_away(static_cast<double>(dx) / static_cast<double>(view.zoom));
  if (view.snap) {
    // Six pixels expressed in frames and rounded up, so the snap reach looks about the same at any
    // zoom: 3 frames at zoom 2, 1 frame at zoom 10.
    const auto tolerance = static_cast<std::int64_t>(std::ceil(6.0 / static_cast<double>(view.zoom)));
    std::vector<std::uint32_t> same_lane;
    // Selected keys on the dragged key's own track move with it, so their frames are no use as
    // snap targets.
    for (const auto& k : view.selection)
      if (k.owner == key.owner && k.address == key.address) same_lane.push_back(k.frame);
    std::optional<std::int64_t> best;
    for (const auto t : view.shown_frames) {
      if (std::find(same_lane.begin(), same_lane.end(), t) != same_lane.end()) continue;
      // How far the target lies from where the key would land. A key at 10 with raw 7 lands on 17;
      // a shown frame at 19 gives offset 2, and raw becomes 9. The cast comes first so that the
      // subtraction is signed.
      const std::int64_t offset = static_cast<std::int64_t>(t) - key.frame - raw;
      if (std::llabs(offset) > tolerance) continue;
      if (!best || std::llabs(offset) < std::llabs(*best)) best = offset;
    }
    if (best) raw += *best;
  }
  // The limits come from the earliest and latest selected keys, not just the dragged one. With
  // keys at 10 and 40, a raw delta of -25 is cut to -10, which keeps their spacing.
  std::uint32_t lo = key.frame, hi = key.frame;
  for (const auto& k : view.selection) {
    lo = std::min(lo, k.frame);
    hi = std::max(hi, k.frame);
  }
  const std::int64_t low = -static_cast<std::int64_t>(lo);
  const std::int64_t high = static_cast<std::int64_t>(kLastFrame) - static_cast<std::int64_t>(hi);
  // Keys outside the timeline would put the bounds across each other;
  // nothing moves then.
  if (hi > static_cast<std::uint32_t>(kLastFrame) || low > high) return 0;
  return std::clamp(raw, low, high);
}

// Advances the current gesture by one frame. While the button is held it only updates the view,
// its preview or selection; edits leave as commands on release. Escape is handled before either,
// so it wins over a release in the same frame.
Output step(KeyframeView& view, const state::Studio& studio, const Input& input, Memory& memory) {
  Output out;
  if (!view.gesture) {
    memory.reset();
    return out;
  }
  const Point start = std::visit([](const auto& g) { return g.start; }, view.gesture->value);
  const bool active = input.held || input.released;
  Point current = start;
  // When the pointer is missing, the last remembered position stands in for it. The stored start
  // must match this gesture's start, so a position left from another press is not used. With the
  // button neither held nor just released, current stays at start and the gesture ends as unmoved.
  if (input.pointer && active) {
    current = *input.pointer;
    memory = std::pair{start, current};
  } else if (memory && memory->first == start && active) {
    current = memory->second;
  }
  const float dx = current[0] - start[0];
  const float dy = current[1] - start[1];
  const float distance = std::hypot(dx, dy);
  const bool moved = distance > kThreshold;

  // A box select changes the selection live, so cancelling must put the earlier one back. The
  // other gestures only need their preview dropped.
  if (input.escape) {
    if (const auto* box = std::get_if<Gesture::BoxSelect>(&view.gesture->value))
      view.selection = box->before;
    view.preview.reset();
    view.drag_delta.reset();
    view.gesture.reset();
    out.escaped = true;
    return out;
  }
  const bool releasing = !input.held;

  if (auto* press = std::get_if<Gesture::KeyPress>(&view.gesture->value)) {
    // The larger axis decides between changing the value and moving in time, and a tie goes to
    // time. It is judged afresh each frame, so a drag can switch between them.
    const bool value_drag = press->value && std::fabs(dy) > std::fabs(dx);
    if (!releasing) {
      if (!moved) {
        view.preview.reset();
        view.drag_delta.reset();
      } else if (value_drag) {
        // Clearing the delta makes a later return to horizontal dragging rebuild the move preview,
        // even if it arrives at the same number of frames.
        view.drag_delta.reset();
        // Screen y grows downwards, so dragging up raises the value: from 10 at 0.5 per pixel, a
        // dy of -20 gives 20.
        view.preview = value_preview(studio, press->key,
                                     press->value->first - static_cast<double>(press->value->second) * dy);
      } else {
        const std::int64_t d = drag_delta(view, press->key, dx);
        // The move preview is rebuilt only when the whole-frame delta changes, not for every pixel
        // of travel.
        if (!view.drag_delta || *view.drag_delta != d) {
          view.drag_delta = d;
          view.preview = commands::preview_move(view, studio, d, false);
        }
      }
      out.redraw = true;
      return out;
    }
    // A copy is needed because press points into the gesture that the next line destroys.
    const Gesture::KeyPress ended = *press;
    view.gesture.reset();
    // The commit uses the delta from the last held frame rather than working it out again. If that
    // frame was a value drag there is none, and a horizontal release then sends no command.
    const auto taken = view.drag_delta;
    view.drag_delta.reset();
    if (moved && value_drag) {
      out.commands.emplace_back(C::SetKeyValue{
          ended.key, ended.value->first - static_cast<double>(ended.value->second) * dy});
    } else if (moved) {
      if (taken && *taken != 0)
        out.commands.emplace_back(C::DragCommit{*taken, input.alt});
      else
        view.preview.reset();
    } else {
      view.preview.reset();
      if (ended.collapse) view.select(ended.key, false);
    }
    return out;
  }

  if (auto* handle = std::get_if<Gesture::HandleDrag>(&view.gesture->value)) {
    // The handle's offset at the press plus the travel in frames: 4 with dx 10 at zoom 5 becomes
    // 6.
    const double ot = handle->offset.first + static_cast<double>(dx) / static_cast<double>(view.zoom);
    const double ov = handle->offset.second - static_cast<double>(handle->value_per_px) * dy;
    if (!releasing) {
      view.preview = moved ? handle_preview(studio, handle->key, handle->outgoing, ot, ov) : std::nullopt;
      out.redraw = true;
      return out;
    }
    const Gesture::HandleDrag ended = *handle;
    view.gesture.reset();
    if (moved)
      out.commands.emplace_back(C::SetHandle{ended.key, ended.outgoing, deck_anim::types::ControlOffset{ot, ov}});
    else
      view.preview.reset();
    return out;
  }

  if (auto* lane = std::get_if<Gesture::LanePress>(&view.gesture->value)) {
    if (!releasing) {
      if (moved) {
        // The box is filled completely before it replaces the gesture, since lane points into the
        // old one. Base holds what the box adds to and is empty unless extending; before holds
        // what Escape restores.
        Gesture::BoxSelect box;
        box.start = lane->start;
        box.current = current;
        if (lane->extend) box.base = view.selection;
        box.before = view.selection;
        view.gesture = Gesture{std::move(box)};
        // The box takes its first hits on the next frame.
      }
      out.redraw = true;
      return out;
    }
    const Gesture::LanePress ended = *lane;
    view.gesture.reset();
    // A click without a drag selects the lane if there is one, then goes to the frame, in that
    // command order.
    if (ended.lane) out.commands.emplace_back(C::SelectLane{ended.lane});
    if (!ended.extend) view.selection.clear();
    out.commands.emplace_back(C::GoTo{ended.frame});
    return out;
  }

  // The three other kinds have returned by now, so the gesture must be a box select.
  auto& box = std::get<Gesture::BoxSelect>(view.gesture->value);
  box.current = current;
  const float x0 = std::min(box.start[0], current[0]), x1 = std::max(box.start[0], current[0]);
  const float y0 = std::min(box.start[1], current[1]), y1 = std::max(box.start[1], current[1]);
  bool laid_out = true;
  std::set<KeySel> hits;
  for (const auto& chip : input.chips) {
    // One chip without a positive width stops the whole hit test, and the selection is left alone
    // for this frame instead of being built from partial positions.
    if (!(chip.width > 0)) {
      laid_out = false;
      break;
    }
    if (!chip.visible) continue;
    if (chip.centre[0] >= x0 && chip.centre[0] <= x1 && chip.centre[1] >= y0 && chip.centre[1] <= y1)
      hits.insert(chip.key);
  }
  if (laid_out) {
    // Starting from base rather than the current selection lets keys drop out again when the box
    // shrinks away from them.
    std::set<KeySel> next = box.base;
    next.insert(hits.begin(), hits.end());
    if (next != view.selection) view.selection = std::move(next);
  }
  if (releasing)
    view.gesture.reset();
  else
    out.redraw = true;
  return out;
}

// Gathers input, runs step, forwards its commands and keeps the marquee node in line with the box.
void track(ecs::World& world, ecs::Local<Memory> memory) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity) return;
  const auto* studio = world.get<state::Studio>(*entity);
  const auto* view_now = world.get_resource<KeyframeView>();
  if (!studio || !view_now) return;
  // Entities are collected first so that none is despawned while the query is being walked.
  std::vector<ecs::Entity> marquees;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Marquee>>()) marquees.push_back(e);
  if (!view_now->gesture) {
    memory->reset();
    for (const ecs::Entity e : marquees) world.despawn(e);
    return;
  }

  Input input;
  std::optional<ecs::Entity> window_entity;
  std::size_t windows = 0;
  for (auto [e, w] : world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    ++windows;
    window_entity = e;
    if (w.cursor_position) {
      const auto [px, py] = *w.cursor_position;
      // The bounds are tested in physical pixels, then the position is divided by the scale: 300
      // at scale 2 becomes 150. Outside the window the pointer stays empty and step falls back on
      // its memory.
      if (px >= 0 && py >= 0 && px < static_cast<float>(w.resolution.physical_width) &&
          py < static_cast<float>(w.resolution.physical_height))
        input.pointer = Point{px / w.resolution.scale(), py / w.resolution.scale()};
    }
  }
  if (windows != 1) input.pointer.reset();
  if (const auto* mouse = world.get_resource<window::MouseButtons>()) {
    input.held = mouse->pressed(window::MouseButton::Left);
    input.released = mouse->just_released(window::MouseButton::Left);
  }
  if (const auto* keys = world.get_resource<window::KeyCodeInput>()) {
    input.escape = keys->just_pressed(window::KeyCode::Escape);
    input.alt = keys->any_pressed({window::KeyCode::AltLeft, window::KeyCode::AltRight});
  }
  // Chips matter only to a box select, so other gestures skip this query.
  if (std::holds_alternative<Gesture::BoxSelect>(view_now->gesture->value)) {
    for (auto [chip, node, transform, clip, visibility] :
         world.query<const KeyChip, const ui::ComputedNode, const ui::UiGlobalTransform,
                     ecs::Opt<const ui::CalculatedClip>, ecs::Opt<const ui::InheritedVisibility>>()) {
      ChipHit hit;
      hit.key = chip.key;
      hit.width = node.size.x;
      const ui::Vec2 centre = transform.translation();
      // Centres are scaled to the pointer's units for the box test, while the clip test below uses
      // the unscaled centre. A chip lacking a clip or visibility component is not hidden by it.
      hit.centre = Point{centre.x * node.inverse_scale_factor, centre.y * node.inverse_scale_factor};
      hit.visible = !(visibility && !visibility->visible) && !(clip && !clip->contains(centre));
      input.chips.push_back(std::move(hit));
    }
  }

  auto view = world.resource_mut<KeyframeView>();
  const Output out = step(view->get(), *studio, input, *memory);
  if (auto* queue = world.messages<commands::KeyframeCommand>())
    for (const auto& c : out.commands) queue->write(c);
  if (out.redraw) world.write_message(ecs::RequestRedraw{});
  if (out.escaped) return;

  // The gesture is read again because step may have turned a lane press into a box or ended it.
  const auto& v = world.get_resource<KeyframeView>();
  const auto* box = v->gesture ? std::get_if<Gesture::BoxSelect>(&v->gesture->value) : nullptr;
  if (!box) {
    for (const ecs::Entity e : marquees) world.despawn(e);
    return;
  }
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(std::min(box->start[0], box->current[0]));
  n.top = ui::Val::px(std::min(box->start[1], box->current[1]));
  n.width = ui::Val::px(std::fabs(box->current[0] - box->start[0]));
  n.height = ui::Val::px(std::fabs(box->current[1] - box->start[1]));
  n.border = ui::UiRect::all(ui::Val::px(1));
  if (marquees.empty()) {
    const ecs::Entity m = world.spawn(std::move(n));
    world.insert(m, Marquee{});
    world.insert(m, tsr_design::tokens::Bg{tsr_design::tokens::Tok(27)});
    world.insert(m, tsr_design::tokens::BorderTok{tsr_design::tokens::Tok(19)});
    world.insert(m, ui::GlobalZIndex{900});
    // The marquee lies under the pointer, so it must not be picked in place of what is beneath it.
    world.insert(m, ui::Pickable::ignore());
    return;
  }
  for (const ecs::Entity e : marquees) {
    if (auto node = world.get_mut<ui::Node>(e)) {
      const ui::Node& now = node->read();
      // The node is compared through read first and written only when its rectangle has changed.
      if (now.left != n.left || now.top != n.top || now.width != n.width || now.height != n.height) {
        ui::Node next = now;
        next.left = n.left;
        next.top = n.top;
        next.width = n.width;
        next.height = n.height;
        node->get() = std::move(next);
      }
    }
  }
  (void)window_entity;
}

}  // namespace tessarine::keyframes::dock::gesture
