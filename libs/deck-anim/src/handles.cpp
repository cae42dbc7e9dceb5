/*
 * Works out how segments must change when a key's curve handles are given a mode, and returns the
 * changes without touching the keys. A key's two handles live in different places: the outgoing
 * one in its own interpolation, the incoming one in that of the key before. edits() therefore
 * gathers both, adjusts them by slope or by request, and returns at most two edits, each naming a
 * key by time with its new Bézier interpolation. The keys must be sorted with distinct times,
 * since slopes divide by time gaps.
 */
#include "deck_anim/handles.hpp"

#include <algorithm>
#include <cmath>

namespace deck_anim::handles {
namespace {

using types::ControlOffset;
using types::Keyframe;
using types::KeyframeInterpolation;

// The handles a segment A→B has: its own when it is a Bézier segment, else
// a third of the way along the straight line at either end.
ControlOffset outgoing_of(const Keyframe& a, const Keyframe& b) {
  if (const auto* bz = a.interpolation.get_if<KeyframeInterpolation::Bezier>()) return bz->handle_out;
  return {(b.time - a.time) / 3, (b.value - a.value) / 3};
}

ControlOffset incoming_of(const Keyframe& a, const Keyframe& b) {
  if (const auto* bz = a.interpolation.get_if<KeyframeInterpolation::Bezier>()) return bz->next_handle_in;
  return {-(b.time - a.time) / 3, -(b.value - a.value) / 3};
}

double automatic_slope(const Keyframe* p, const Keyframe& k, const Keyframe* n, CurveHandleMode mode) {
  if (p && n) {
    const double s_in = (k.value - p->value) / (k.time - p->time);
    const double s_out = (n->value - k.value) / (n->time - k.time);
    const double chord = (n->value - p->value) / (n->time - p->time);
    if (mode == CurveHandleMode::Automatic) return chord;
    // At a peak or a trough the handles lie flat, and elsewhere they never
    // reach past what the shallower side allows, so the curve cannot
    // overshoot its keys.
    if (s_in * s_out <= 0) return 0;
    // With slopes 1 and 10 over equal gaps the chord is 5.5, but three times the shallower slope
    // cuts it to 3.
    const double magnitude = std::min(std::abs(chord), 3 * std::min(std::abs(s_in), std::abs(s_out)));
    return std::copysign(magnitude, chord);
  }
  if (p) return (k.value - p->value) / (k.time - p->time);
  if (n) return (n->value - k.value) / (n->time - k.time);
  return 0;
}

}  // namespace

std::vector<Edit> edits(std::span<const Keyframe> keys, std::size_t index, CurveHandleMode mode, bool outgoing,
                        std::optional<ControlOffset> requested) {
  if (index >= keys.size()) return {};
  if (mode == CurveHandleMode::Free && !requested) return {};
  const Keyframe& k = keys[index];
  const Keyframe* p = index > 0 ? &keys[index - 1] : nullptr;
  const Keyframe* n = index + 1 < keys.size() ? &keys[index + 1] : nullptr;

  std::optional<ControlOffset> in, out;
  if (p) in = incoming_of(*p, k);
  if (n) out = outgoing_of(k, *n);

  if (mode == CurveHandleMode::Automatic || mode == CurveHandleMode::ClampedAutomatic) {
    const double sigma = automatic_slope(p, k, n, mode);
    if (p) in = ControlOffset{(p->time - k.time) / 3, sigma * (p->time - k.time) / 3};
    if (n) out = ControlOffset{(n->time - k.time) / 3, sigma * (n->time - k.time) / 3};
  } else {
    const std::optional<ControlOffset> r = requested ? requested : (outgoing ? out : in);
    if (r && r->is_finite()) {
      const bool aligned = mode == CurveHandleMode::Aligned;
      if (outgoing && n) {
        const ControlOffset k_in = incoming_of(k, *n);
        // The handle may use only the time the facing handle leaves: over a gap of 10 with a next
        // incoming dt of -4, it stops at 6.
        out->dt = std::min(std::max(r->dt, 0.0), std::max((n->time - k.time) + k_in.dt, 0.0));
        out->dv = r->dv;
        // The opposite handle keeps its length in time and takes the new slope: 1 over 2 with an
        // incoming dt of -4 gives dv -2.
        if (aligned && in) in->dv = out->dt == 0 ? 0 : r->dv * in->dt / out->dt;
      } else if (!outgoing && p) {
        const ControlOffset p_out = outgoing_of(*p, k);
        in->dt = std::max(std::min(r->dt, 0.0), std::min((p->time - k.time) + p_out.dt, 0.0));
        in->dv = r->dv;
        if (aligned && out) out->dv = in->dt == 0 ? 0 : r->dv * out->dt / in->dt;
      }
    }
  }

  std::vector<Edit> result;
  const bool free = mode == CurveHandleMode::Free;
  // Free mode rewrites only the chosen side; the other modes rewrite both, which turns a
  // non-Bézier neighbour into a Bézier one.
  if (p && !(free && outgoing)) {
    result.emplace_back(p->time, KeyframeInterpolation::bezier(outgoing_of(*p, k), *in));
  }
  if (n && !(free && !outgoing)) {
    result.emplace_back(k.time, KeyframeInterpolation::bezier(*out, incoming_of(k, *n)));
  }
  return result;
}

}  // namespace deck_anim::handles
