/*
 * Edits the key lists of animation tracks: adding, moving, copying, pasting and removing keys, and
 * shaping the curves between them. The free functions work on plain key vectors, while the Track
 * methods choose the vector by body type, check the input and turn failures into EditError values.
 * Keys are expected in ascending frame order with one key per frame, and a segment's Bézier
 * handles are both stored on the key at its left end. Edits that change which keys are neighbours,
 * or how far apart they are, therefore finish with respan, which compares the body before and
 * after and refits the handles. Moving and pasting work on a copy of the body and assign it only
 * once the whole edit has succeeded.
 */
#include "tsr_model/keyframes/edit.hpp"

#include <algorithm>
#include <cmath>

namespace tsr_model::keyframes::edit {
namespace {

using Bezier = KeyframeInterpolation::Bezier;

// Value differences at or below this count as flat in respan, which would otherwise divide by
// almost zero and throw the handles far off.
constexpr double kLevelEpsilon = 1e-9;

template <class Key>
bool holds_frame(const std::vector<Key>& keys, std::uint32_t frame) {
  return std::ranges::any_of(keys, [frame](const Key& k) { return k.frame == frame; });
}

// The result points into the vector, so it goes stale as soon as a key is inserted or erased. Null
// means that no key sits at the frame.
template <class Key>
const Key* key_at(const std::vector<Key>& keys, std::uint32_t frame) {
  const auto it = std::ranges::find_if(keys, [frame](const Key& k) { return k.frame == frame; });
  return it == keys.end() ? nullptr : &*it;
}

template <class Key>
Key* key_at(std::vector<Key>& keys, std::uint32_t frame) {
  const auto it = std::ranges::find_if(keys, [frame](const Key& k) { return k.frame == frame; });
  return it == keys.end() ? nullptr : &*it;
}

// The count of earlier keys equals the insertion index only because the keys are sorted: with keys
// at 0, 10 and 20, frame 15 gives 2.
template <class Key>
std::size_t insertion_point(const std::vector<Key>& keys, std::uint32_t frame) {
  return static_cast<std::size_t>(
      std::ranges::count_if(keys, [frame](const Key& k) { return k.frame < frame; }));
}

// A new key's curve follows its predecessor's, except the curves whose
// numbers belong to one particular segment.
KeyframeInterpolation inherited_curve(const KeyframeInterpolation* previous) {
  if (previous == nullptr) return linear();
  switch (previous->code()) {
    case KeyframeInterpolation::BezierCode:
    case KeyframeInterpolation::SpringCode:
    case KeyframeInterpolation::CssBezierCode:
      return linear();
    default:
      return *previous;
  }
}

// Sorting is what lets selected use a binary search, and dropping repeats lets a caller name the
// same frame twice without harm.
std::vector<std::uint32_t> sorted_unique(std::span<const std::uint32_t> frames) {
  std::vector<std::uint32_t> out(frames.begin(), frames.end());
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool selected(std::span<const std::uint32_t> sorted, std::uint32_t frame) {
  return std::ranges::binary_search(sorted, frame);
}

// Both ends of the range are accepted; NaN and infinities are not.
bool unit(float c) { return std::isfinite(c) && c >= 0.0f && c <= 1.0f; }

// Cubic Bézier point arithmetic in (time, value).
struct Point {
  double t, v;
};
Point lerp(Point a, Point b, double s) { return {a.t + s * (b.t - a.t), a.v + s * (b.v - a.v)}; }
// Handles are stored relative to the key they belong to, so an incoming handle normally has a
// negative time part.
ControlOffset offset(Point from, Point to) { return ControlOffset(to.t - from.t, to.v - from.v); }

// For edits that leave the surviving keys at their old frames, such as a removal.
FrameMap identity() {
  return [](std::uint32_t f) { return std::optional(f); };
}

// Runs respan on numeric and colour bodies; held keys have no handles.
void respan_body(const Body& before, Body& after, const FrameMap& map) {
  // Both bodies must hold the same alternative, since std::get throws otherwise. Callers ensure
  // this by deriving one body from a copy of the other.
  if (auto* numbers = std::get_if<NumberTrack>(&after.value)) {
    respan(std::get<NumberTrack>(before.value).keys, numbers->keys, map);
  } else if (auto* colors = std::get_if<ColorTrack>(&after.value)) {
    respan(std::get<ColorTrack>(before.value).keys, colors->keys, map);
  }
}

template <class Key>
std::vector<std::uint32_t> frames_of(const std::vector<Key>& keys) {
  std::vector<std::uint32_t> out;
  for (const auto& k : keys) out.push_back(k.frame);
  return out;
}

}  // namespace

std::optional<KeyValue> KeyValue::from_prop(const Kind& kind,
                                            const std::optional<props::PropValue>& value) {
  // An absent value is a valid request to inherit, whereas the nullopt returned further down means
  // that the value does not fit the track's kind.
  if (!value) return inherit();
  switch (kind.tag) {
    case Kind::Number: {
      const auto n = value->as_f64();
      if (!n || !std::isfinite(*n)) return std::nullopt;
      return number(*n);
    }
    case Kind::Color: {
      const auto text = value->as_str();
      if (!text) return std::nullopt;
      const auto c = Rgba::parse(*text);
      if (!c) return std::nullopt;
      return color(*c);
    }
    case Kind::Held:
      return held(Held::from_prop(*value));
  }
  return std::nullopt;
}

KeyValue KeyValue::from_sample(const sample::Sample& s) {
  // A sample that is neither a number, a colour, a boolean nor a string becomes an inheriting key.
  return std::visit(
      [](const auto& v) -> KeyValue {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, double>)
          return number(v);
        else if constexpr (std::is_same_v<V, Rgba>)
          return color(v);
        else if constexpr (std::is_same_v<V, bool>)
          return held(Held::boolean(v));
        else if constexpr (std::is_same_v<V, std::string>)
          return held(Held::text(v));
        else
          return inherit();
      },
      s.value);
}

std::string EditError::display() const {
  switch (kind_) {
    case Kind::NoKey:
      return "there is no key at frame " + std::to_string(frame_);
    case Kind::OutOfRange:
      return "a key cannot go before frame 0 or past the end of the timeline";
    case Kind::Occupied:
      return "frame " + std::to_string(frame_) + " already has a key";
    case Kind::WrongValue:
      return "this value does not fit the track";
    case Kind::Message:
      return text_;
    case Kind::LastKey:
      return "that removes the track's last key";
  }
  return text_;
}

// An inheriting key may still carry a number, but that number is not its level, so it must not be
// used to scale handles.
std::optional<double> level(const NumKey& key) {
  if (key.inherit) return std::nullopt;
  return key.value;
}
// A colour has no single height, so respan adjusts only the time part of colour handles when a
// segment changes.
std::optional<double> level(const ColorKey&) { return std::nullopt; }

void upsert_number(std::vector<NumKey>& keys, std::uint32_t frame, bool inherit, double value) {
  if (NumKey* existing = key_at(keys, frame)) {
    // Turning a key into an inheriting one leaves its stored number alone. Its curve and handle
    // mode also survive in both cases.
    if (!inherit) existing->value = value;
    existing->inherit = inherit;
    return;
  }
  const std::size_t at = insertion_point(keys, frame);
  NumKey added;
  added.frame = frame;
  added.value = value;
  added.inherit = inherit;
  // These pointers, and curve below, refer into the vector and its elements, so they must not be
  // used after the insert at the end, which may reallocate.
  NumKey* previous = at > 0 ? &keys[at - 1] : nullptr;
  const NumKey* next = at < keys.size() ? &keys[at] : nullptr;
  added.interpolation = inherited_curve(previous ? &previous->interpolation : nullptr);
  const Bezier* curve = previous ? previous->interpolation.get_if<Bezier>() : nullptr;
  // A split needs a Bézier segment with a real value at the new key and at both ends. Otherwise
  // the new key keeps the linear curve from inherited_curve, and the previous key's handles are
  // left for respan to refit.
  if (curve != nullptr && next != nullptr && !inherit && !previous->inherit && !next->inherit) {
    // Cut the new key into the segment so that the curve keeps its shape.
    const double t0 = previous->frame;
    const double t1 = next->frame;
    const double span = t1 - t0;
    // Same limits as clamp_handles. They put the four control times in order, so time never runs
    // backwards along the curve and the bisection below has one crossing to find.
    double a = std::clamp(curve->handle_out.dt, 0.0, span);
    double c = std::clamp(curve->next_handle_in.dt, -span, 0.0);
    if (a - c > span && a - c > 0) {
      const double k = span / (a - c);
      a *= k;
      c *= k;
    }
    const Point p0{t0, previous->value};
    const Point p1{t0 + a, previous->value + curve->handle_out.dv};
    const Point p2{t1 + c, next->value + curve->next_handle_in.dv};
    const Point p3{t1, next->value};
    const auto x_at = [&](double s) {
      const double u = 1 - s;
      return u * u * u * p0.t + 3 * u * u * s * p1.t + 3 * u * s * s * p2.t + s * s * s * p3.t;
    };
    // The curve parameter is not proportional to time, so the parameter at which the curve reaches
    // this frame is found by halving the interval; 64 rounds exhaust the precision of a double.
    double lo = 0, hi = 1;
    for (int i = 0; i < 64; ++i) {
      const double mid = (lo + hi) / 2;
      if (x_at(mid) < frame)
        lo = mid;
      else
        hi = mid;
    }
    const double s = (lo + hi) / 2;
    // De Casteljau's construction splits the curve at s. For control points (0,0), (10,0),
    // (20,30), (30,30) and frame 15, s is 0.5 and the split point is (15,15). The left half gets
    // handles (5,0) and (-5,-7.5), the right half (5,7.5) and (-5,0).
    const Point p01 = lerp(p0, p1, s), p12 = lerp(p1, p2, s), p23 = lerp(p2, p3, s);
    const Point p012 = lerp(p01, p12, s), p123 = lerp(p12, p23, s);
    const Point p0123 = lerp(p012, p123, s);
    // This overwrites the interpolation that curve points to, so the control points must be
    // computed before it. The offsets are relative, so they also apply when the new key's value
    // differs from the curve's value at the split.
    previous->interpolation = KeyframeInterpolation::bezier(offset(p0, p01), offset(p0123, p012));
    added.interpolation = KeyframeInterpolation::bezier(offset(p0123, p123), offset(p3, p23));
    // The split point lies on the line between p012 and p123, so the two handles around the new
    // key already point in opposite directions.
    added.handle_mode = CurveHandleMode::Aligned;
  }
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
}

// An empty colour means that the key inherits. Bézier colour segments are not split as number
// segments are: the new key starts linear and respan later shortens the previous key's handles.
void upsert_color(std::vector<ColorKey>& keys, std::uint32_t frame, std::optional<Rgba> color) {
  if (ColorKey* existing = key_at(keys, frame)) {
    existing->color = color;
    return;
  }
  const std::size_t at = insertion_point(keys, frame);
  ColorKey added{frame, color, inherited_curve(at > 0 ? &keys[at - 1].interpolation : nullptr)};
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
}

void upsert_held(std::vector<HeldKey>& keys, std::uint32_t frame, Held value) {
  if (HeldKey* existing = key_at(keys, frame)) {
    existing->value = std::move(value);
    return;
  }
  const std::size_t at = insertion_point(keys, frame);
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), HeldKey{frame, std::move(value)});
}

// Limits both handles to the segment and, if together they reach further than its length, shrinks
// them by the same factor until they meet. With a span of 40, handles of 30 and -30 reach 60 in
// total and become 20 and -20. The span must not be negative, because std::clamp needs ordered
// bounds.
std::pair<double, double> clamp_handles(double out_dt, double in_dt, double span) {
  out_dt = std::clamp(out_dt, 0.0, span);
  in_dt = std::clamp(in_dt, -span, 0.0);
  const double difference = out_dt - in_dt;
  if (difference > span && difference > 0) {
    out_dt *= span / difference;
    in_dt *= span / difference;
  }
  return {out_dt, in_dt};
}

std::expected<std::uint32_t, EditError> shift(std::uint32_t frame, std::int64_t delta) {
  // Deltas beyond the timeline cannot land on it; this also keeps the sum
  // from overflowing.
  if (delta > std::int64_t{kLastFrame} || delta < -std::int64_t{kLastFrame}) {
    return std::unexpected(EditError::out_of_range());
  }
  const std::int64_t moved = std::int64_t{frame} + delta;
  // A result outside the timeline is an error and is not pulled back to its edge, since clamping
  // could pile several keys onto one frame. The check also makes the cast below lossless.
  if (moved < 0 || moved > std::int64_t{kLastFrame})
    return std::unexpected(EditError::out_of_range());
  return static_cast<std::uint32_t>(moved);
}

// Merges two key lists into one sorted list. Without replace, the first incoming frame that is
// already taken ends the merge with an error. The incoming keys must have distinct frames, as they
// are not checked against each other.
template <class Key>
std::expected<std::vector<Key>, EditError> place(std::vector<Key> existing,
                                                 std::vector<Key> incoming, bool replace) {
  for (const auto& in : incoming) {
    if (!holds_frame(existing, in.frame)) continue;
    if (!replace) return std::unexpected(EditError::occupied(in.frame));
    // One pass removes the existing keys at any of the incoming frames, so the loop can stop at
    // the first clash. Placing 20 and 40 over 10, 20 and 30 drops the old 20 and gives 10, 20, 30,
    // 40.
    std::erase_if(existing, [&](const Key& k) { return holds_frame(incoming, k.frame); });
    break;
  }
  for (auto& in : incoming) existing.push_back(std::move(in));
  std::ranges::stable_sort(existing, {}, &Key::frame);
  return existing;
}

// Shifts the chosen keys by delta and returns their new frames in ascending order, which
// Track::move_keys relies on. The key list is assigned only after each check has passed, so an
// error leaves it as it was.
template <class Key>
std::expected<std::vector<std::uint32_t>, EditError> retime(std::vector<Key>& keys,
                                                            std::span<const std::uint32_t> frames,
                                                            std::int64_t delta, bool replace) {
  const auto chosen = sorted_unique(frames);
  for (const std::uint32_t f : chosen) {
    if (!holds_frame(keys, f)) return std::unexpected(EditError::no_key(f));
  }
  if (delta == 0 || chosen.empty()) return chosen;
  std::vector<Key> moving, staying;
  // Taking the moving keys out first keeps them from clashing with their own old positions: keys
  // at 10 and 20 can both move by 10, although 20 was taken.
  for (const auto& k : keys) (selected(chosen, k.frame) ? moving : staying).push_back(k);
  std::vector<std::uint32_t> moved;
  for (auto& k : moving) {
    auto to = shift(k.frame, delta);
    if (!to) return std::unexpected(to.error());
    k.frame = *to;
    moved.push_back(*to);
  }
  auto placed = place(std::move(staying), std::move(moving), replace);
  if (!placed) return std::unexpected(placed.error());
  keys = std::move(*placed);
  return moved;
}

// Copies the keys at the given frames and moves them so that the first one sits at frame 0: keys
// at 30 and 45 become 0 and 15. Frames without a key are skipped, and the frames may come in any
// order.
template <class Key>
std::vector<Key> pick(const std::vector<Key>& keys, std::span<const std::uint32_t> frames) {
  std::vector<Key> out;
  for (const auto& k : keys) {
    if (std::ranges::find(frames, k.frame) != frames.end()) out.push_back(k);
  }
  if (!out.empty()) {
    // Read before the loop, which sets the first key's own frame to 0.
    const std::uint32_t first = out.front().frame;
    for (auto& k : out) k.frame -= first;
  }
  return out;
}

// Refits the Bézier handles in after to the segments they now span. The map takes a frame in after
// to the frame the same key had in before, or to nullopt for a key that was not there. The keys in
// after must already be sorted, or the span turns negative.
template <class Key>
void respan(const std::vector<Key>& before, std::vector<Key>& after, const FrameMap& map) {
  for (std::size_t j = 0; j < after.size(); ++j) {
    Key& k = after[j];
    const Bezier* curve = k.interpolation.template get_if<Bezier>();
    if (curve == nullptr) continue;
    // The last key has no segment to its right, so Bézier handles there would refer to a key that
    // does not exist.
    if (j + 1 == after.size()) {
      k.interpolation = linear();
      continue;
    }
    const Key& n = after[j + 1];
    const double span = static_cast<double>(n.frame) - static_cast<double>(k.frame);
    // Scaling works on copies because curve points into the interpolation that is replaced at the
    // end of the loop.
    ControlOffset out = curve->handle_out;
    ControlOffset in = curve->next_handle_in;
    const auto old_frame = map(k.frame);
    const auto old = old_frame ? std::ranges::find_if(
                                     before, [&](const Key& p) { return p.frame == *old_frame; })
                               : before.end();
    // If the edit itself changed the curve, as the split in upsert_number does, its handles
    // already fit the new segment and must not be scaled a second time.
    if (old != before.end() && old->interpolation == k.interpolation) {
      // A key appended after a Bézier end key does not take over its handles.
      if (old + 1 == before.end()) {
        k.interpolation = linear();
        continue;
      }
      const Key& old_next = *(old + 1);
      const double old_span = static_cast<double>(old_next.frame) - static_cast<double>(old->frame);
      // Keeps each handle's share of the segment length: when a span grows from 20 to 30, an
      // outgoing time of 6 becomes 9 and an incoming -4 becomes -6.
      if (old_span != 0 && old_span != span) {
        out.dt *= span / old_span;
        in.dt *= span / old_span;
      }
      const auto next_was = map(n.frame);
      const auto lp = level(*old), lpn = level(old_next), lk = level(k), ln = level(n);
      // Heights are scaled only when the segment now ends at a different key; with the same two
      // keys, only their distance in time has changed. A right neighbour that maps to nullopt
      // counts as different.
      if (next_was != old_next.frame && lp && lpn && lk && ln &&
          std::abs(*lpn - *lp) > kLevelEpsilon && std::abs(*ln - *lk) > kLevelEpsilon) {
        // If the rise between the keys drops from 10 to 5, a handle height of 4 becomes 2. A
        // segment that now falls where it used to rise gets a negative ratio, which flips its
        // handles with it.
        const double ratio = (*ln - *lk) / (*lpn - *lp);
        out.dv *= ratio;
        in.dv *= ratio;
      }
    }
    // Runs for new and already split segments too, so the handles written here stay inside their
    // segment.
    const auto [out_dt, in_dt] = clamp_handles(out.dt, in.dt, span);
    k.interpolation =
        KeyframeInterpolation::bezier(ControlOffset(out_dt, out.dv), ControlOffset(in_dt, in.dv));
  }
}

// The template bodies are in this source file, so other sources can link only against the key
// types instantiated here. Held keys are absent from the respan lines because respan_body passes
// them by.
template std::expected<std::vector<NumKey>, EditError> place(std::vector<NumKey>,
                                                             std::vector<NumKey>, bool);
template std::expected<std::vector<ColorKey>, EditError> place(std::vector<ColorKey>,
                                                               std::vector<ColorKey>, bool);
template std::expected<std::vector<HeldKey>, EditError> place(std::vector<HeldKey>,
                                                              std::vector<HeldKey>, bool);
template std::expected<std::vector<std::uint32_t>, EditError> retime(std::vector<NumKey>&,
                                                                     std::span<const std::uint32_t>,
                                                                     std::int64_t, bool);
template std::expected<std::vector<std::uint32_t>, EditError> retime(std::vector<ColorKey>&,
                                                                     std::span<const std::uint32_t>,
                                                                     std::int64_t, bool);
template std::expected<std::vector<std::uint32_t>, EditError> retime(std::vector<HeldKey>&,
                                                                     std::span<const std::uint32_t>,
                                                                     std::int64_t, bool);
template std::vector<NumKey> pick(const std::vector<NumKey>&, std::span<const std::uint32_t>);
template std::vector<ColorKey> pick(const std::vector<ColorKey>&, std::span<const std::uint32_t>);
template std::vector<HeldKey> pick(const std::vector<HeldKey>&, std::span<const std::uint32_t>);
template void respan(const std::vector<NumKey>&, std::vector<NumKey>&, const FrameMap&);
template void respan(const std::vector<ColorKey>&, std::vector<ColorKey>&, const FrameMap&);

Diamond diamond(const Track* track, std::uint32_t frame) {
  if (track == nullptr) return Diamond::NoTrack;
  return track->has_key(frame) ? Diamond::Key : Diamond::NoKey;
}

// Merges the states of several properties into one. Entries that are not applicable are ignored;
// keys on only some of the rest give Mixed, so Key with NoTrack is Mixed.
Diamond combine_diamonds(std::span<const Diamond> diamonds) {
  std::vector<Diamond> kept;
  for (const Diamond d : diamonds) {
    if (d != Diamond::NotApplicable) kept.push_back(d);
  }
  if (kept.empty()) return Diamond::NotApplicable;
  const auto keys = std::ranges::count(kept, Diamond::Key);
  if (keys == static_cast<std::ptrdiff_t>(kept.size())) return Diamond::Key;
  if (keys > 0) return Diamond::Mixed;
  if (std::ranges::find(kept, Diamond::Mixed) != kept.end()) return Diamond::Mixed;
  // Neither Key nor Mixed can be left at this point. A uniform list keeps its state, while NoTrack
  // together with NoKey becomes NoKey.
  if (std::ranges::all_of(kept, [&](Diamond d) { return d == kept.front(); })) return kept.front();
  return Diamond::NoKey;
}

// Returns 0 when keyframing is off, or when there is no track and auto_key is off. A key at the
// frame gives 1 whatever auto_key says. Otherwise auto_key gives 2, and a track without a key here
// gives 3 when auto_key is off.
std::uint8_t destination(bool keyframing, bool auto_key, const Track* track, std::uint32_t frame) {
  if (!keyframing) return 0;
  if (track != nullptr) {
    if (track->has_key(frame)) return 1;
    return auto_key ? 2 : 3;
  }
  return auto_key ? 2 : 0;
}

}  // namespace tsr_model::keyframes::edit

namespace tsr_model::keyframes {

using edit::EditError;

// Adds a key or overwrites the one at this frame. The value is checked before the key list is
// touched, so an error leaves the track unchanged.
std::expected<void, EditError> Track::set_key(std::uint32_t frame, const edit::KeyValue& value) {
  if (frame > kLastFrame) return std::unexpected(EditError::out_of_range());
  // Both this flag and the copy below must be taken before the upsert, which changes what they
  // record.
  const bool is_new = !has_key(frame);
  const Body before = body;
  const auto& v = value.value;
  const bool inherits = std::holds_alternative<edit::KeyValue::Inherit>(v);
  if (auto* numbers = std::get_if<NumberTrack>(&body.value)) {
    if (inherits) {
      edit::upsert_number(numbers->keys, frame, true, 0.0);
    } else if (const auto* n = std::get_if<double>(&v)) {
      if (!std::isfinite(*n))
        return std::unexpected(EditError::message("a key value must be a finite number"));
      edit::upsert_number(numbers->keys, frame, false, *n);
    } else {
      return std::unexpected(EditError::wrong_value());
    }
  } else if (auto* colors = std::get_if<ColorTrack>(&body.value)) {
    if (inherits) {
      edit::upsert_color(colors->keys, frame, std::nullopt);
    } else if (const auto* c = std::get_if<Rgba>(&v)) {
      if (!edit::unit(c->r) || !edit::unit(c->g) || !edit::unit(c->b) || !edit::unit(c->a)) {
        return std::unexpected(EditError::message("colour components must lie in 0…1"));
      }
      edit::upsert_color(colors->keys, frame, *c);
    } else {
      return std::unexpected(EditError::wrong_value());
    }
  } else {
    auto& held = std::get<HeldTrack>(body.value);
    if (inherits) {
      edit::upsert_held(held.keys, frame, Held::inherit());
    } else if (const auto* h = std::get_if<Held>(&v)) {
      const auto* num = std::get_if<double>(&h->value());
      if (num != nullptr && !std::isfinite(*num)) {
        return std::unexpected(EditError::message("a held number must be finite"));
      }
      edit::upsert_held(held.keys, frame, *h);
    } else {
      return std::unexpected(EditError::wrong_value());
    }
  }
  // Overwriting a key in place leaves the segment lengths alone, so only an added key needs the
  // handles refitted.
  if (is_new) {
    edit::respan_body(before, body, [frame](std::uint32_t f) -> std::optional<std::uint32_t> {
      // The new key has no earlier self. This also tells respan that the previous key's segment
      // now ends at another key.
      if (f == frame) return std::nullopt;
      return f;
    });
  }
  return {};
}

// Moves keys by delta and returns their new frames. Unless overwrite is set, landing on a key that
// stays behind is an error.
std::expected<std::vector<std::uint32_t>, EditError> Track::move_keys(
    std::span<const std::uint32_t> frames, std::int64_t delta, bool overwrite) {
  Body moved_body = body;
  std::vector<std::uint32_t> moved;
  auto result = std::visit(
      [&](auto& b) -> std::expected<void, EditError> {
        auto got = edit::retime(b.keys, frames, delta, overwrite);
        if (!got) return std::unexpected(got.error());
        moved = std::move(*got);
        return {};
      },
      moved_body.value);
  if (!result) return std::unexpected(result.error());
  if (delta != 0 && !moved.empty()) {
    // At this point body still holds the old keys and serves as the state before the move.
    edit::respan_body(body, moved_body,
                      [&moved, delta](std::uint32_t f) -> std::optional<std::uint32_t> {
                        // Leads a moved key back to where it came from: with a delta of 10, frame
                        // 30 maps to 20. The search needs the ascending order that retime returns.
                        if (std::ranges::binary_search(moved, f))
                          return static_cast<std::uint32_t>(std::int64_t{f} - delta);
                        return f;
                      });
  }
  body = std::move(moved_body);
  return moved;
}

std::optional<edit::Clip> Track::copy_keys(std::span<const std::uint32_t> frames) const {
  return std::visit(
      [&](const auto& b) -> std::optional<edit::Clip> {
        using B = std::decay_t<decltype(b)>;
        auto keys = edit::pick(b.keys, frames);
        if (keys.empty()) return std::nullopt;
        B copy;
        // The limits and the elements setting belong to the track and not to its keys, so they
        // have to be carried into the clip separately.
        if constexpr (std::is_same_v<B, NumberTrack>) copy.limits = b.limits;
        if constexpr (std::is_same_v<B, HeldTrack>) copy.elements = b.elements;
        copy.keys = std::move(keys);
        return edit::Clip{Body{std::move(copy)}};
      },
      body.value);
}

// Inserts the clip with its frame 0 at the given frame and returns the frames that were filled.
// One key past the end of the timeline fails the whole paste.
std::expected<std::vector<std::uint32_t>, EditError> Track::paste(const edit::Clip& clip,
                                                                  std::uint32_t at,
                                                                  bool overwrite) {
  // Equal indexes mean the same body type, which the std::get on the clip below depends on.
  if (clip.body.value.index() != body.value.index())
    return std::unexpected(EditError::wrong_value());
  Body pasted = body;
  std::vector<std::uint32_t> placed_frames;
  auto result = std::visit(
      [&](auto& b) -> std::expected<void, EditError> {
        using B = std::decay_t<decltype(b)>;
        // A copy, so the clip keeps its own frames and can be pasted again elsewhere.
        auto incoming = std::get<B>(clip.body.value).keys;
        for (auto& k : incoming) {
          auto to = edit::shift(at, std::int64_t{k.frame});
          if (!to) return std::unexpected(to.error());
          k.frame = *to;
          placed_frames.push_back(*to);
        }
        auto placed = edit::place(b.keys, std::move(incoming), overwrite);
        if (!placed) return std::unexpected(placed.error());
        b.keys = std::move(*placed);
        return {};
      },
      pasted.value);
  if (!result) return std::unexpected(result.error());
  edit::respan_body(body, pasted,
                    [&placed_frames](std::uint32_t f) -> std::optional<std::uint32_t> {
                      // A pasted key counts as new even where it replaced an old one, so its
                      // handles are not scaled from the key that used to be there.
                      if (std::ranges::find(placed_frames, f) != placed_frames.end())
                        return std::nullopt;
                      return f;
                    });
  body = std::move(pasted);
  return placed_frames;
}

// Frames without a key are ignored, and the result tells whether the track is now empty. A Bézier
// segment that bridges a gap is stretched: with keys at 0, 10 and 30, removing 10 turns an
// outgoing time of 3 into 9.
bool Track::remove_keys(std::span<const std::uint32_t> frames) {
  const Body before = body;
  std::visit(
      [&](auto& b) {
        std::erase_if(b.keys, [&](const auto& k) {
          return std::ranges::find(frames, k.frame) != frames.end();
        });
      },
      body.value);
  edit::respan_body(before, body, edit::identity());
  return body.is_empty();
}

// Points the track at another address of the same kind. A held track must also agree with the
// address on whether it refers to elements. The checks come before the first write, so a refusal
// changes nothing.
std::expected<void, EditError> Track::retarget(Address to, const Kind& kind) {
  const Kind mine = this->kind();
  if (kind.tag != mine.tag) return std::unexpected(EditError::wrong_value());
  if (auto* held = std::get_if<HeldTrack>(&body.value)) {
    if (to.references_elements() != held->elements)
      return std::unexpected(EditError::wrong_value());
  }
  // Keys outside the new bounds stay as they are; sampling clamps.
  if (auto* numbers = std::get_if<NumberTrack>(&body.value)) numbers->limits = kind.limits;
  address = std::move(to);
  return {};
}

std::expected<void, EditError> Track::set_interpolation(
    std::uint32_t frame, const KeyframeInterpolation& interpolation) {
  if (!interpolation.is_valid())
    return std::unexpected(EditError::message("this interpolation has invalid numbers"));
  if (auto* numbers = std::get_if<NumberTrack>(&body.value)) {
    NumKey* k = edit::key_at(numbers->keys, frame);
    if (k == nullptr) return std::unexpected(EditError::no_key(frame));
    k->interpolation = interpolation;
    // The handle mode described the handles that have just been replaced, so it is cleared with
    // them.
    k->handle_mode = std::nullopt;
    return {};
  }
  if (auto* colors = std::get_if<ColorTrack>(&body.value)) {
    ColorKey* k = edit::key_at(colors->keys, frame);
    if (k == nullptr) return std::unexpected(EditError::no_key(frame));
    k->interpolation = interpolation;
    return {};
  }
  return std::unexpected(EditError::wrong_value());
}

// Gives nullopt both for a held track and for a frame without a key.
std::optional<KeyframeInterpolation> Track::interpolation(std::uint32_t frame) const {
  if (const auto* numbers = std::get_if<NumberTrack>(&body.value)) {
    if (const NumKey* k = edit::key_at(numbers->keys, frame)) return k->interpolation;
  } else if (const auto* colors = std::get_if<ColorTrack>(&body.value)) {
    if (const ColorKey* k = edit::key_at(colors->keys, frame)) return k->interpolation;
  }
  return std::nullopt;
}

// Leaves the handle work to the channel built from this track, then copies the resulting curves
// and modes back. Frames and values are not copied, so the keys themselves stay put.
std::expected<void, EditError> Track::set_handle_mode(
    std::uint32_t frame, CurveHandleMode mode, bool outgoing,
    std::optional<deck_anim::types::ControlOffset> handle) {
  auto built = channel();
  if (!built) return std::unexpected(EditError::wrong_value());
  if (!built->set_handle_mode(static_cast<double>(frame), mode, outgoing, handle)) {
    return std::unexpected(EditError::no_key(frame));
  }
  // The channel keeps the keys in order, one for each of ours.
  auto& keys = std::get<NumberTrack>(body.value).keys;
  const auto& derived = built->keys();
  // The whole list is copied back because an incoming handle is stored on the key before it, so a
  // change at one key can alter its neighbour.
  for (std::size_t i = 0; i < keys.size() && i < derived.size(); ++i) {
    keys[i].interpolation = derived[i].interpolation;
    keys[i].handle_mode = derived[i].handle_mode;
  }
  return {};
}

std::optional<CurveHandleMode> Track::handle_mode(std::uint32_t frame) const {
  const auto* numbers = std::get_if<NumberTrack>(&body.value);
  if (numbers == nullptr) return std::nullopt;
  const NumKey* k = edit::key_at(numbers->keys, frame);
  return k ? k->handle_mode : std::nullopt;
}

std::expected<void, EditError> Track::drag_handle(std::uint32_t frame, bool outgoing, double dt,
                                                  double dv) {
  const auto current = handle_mode(frame);
  // Dragging keeps an aligned pair aligned. Any other mode, or none, becomes Free.
  const CurveHandleMode mode =
      current == CurveHandleMode::Aligned ? CurveHandleMode::Aligned : CurveHandleMode::Free;
  return set_handle_mode(frame, mode, outgoing, deck_anim::types::ControlOffset(dt, dv));
}

// Returns the outgoing and incoming handles of the segment that starts at this key. The last key
// starts no segment and gives nullopt, as do curves that are neither Bézier nor linear.
std::optional<std::pair<deck_anim::types::ControlOffset, deck_anim::types::ControlOffset>>
Track::segment_handles(std::uint32_t frame) const {
  const auto* numbers = std::get_if<NumberTrack>(&body.value);
  if (numbers == nullptr) return std::nullopt;
  const auto& keys = numbers->keys;
  const auto it = std::ranges::find_if(keys, [frame](const NumKey& k) { return k.frame == frame; });
  if (it == keys.end() || it + 1 == keys.end()) return std::nullopt;
  const NumKey& k = *it;
  const NumKey& n = *(it + 1);
  if (const auto* curve = k.interpolation.get_if<KeyframeInterpolation::Bezier>()) {
    return std::pair{curve->handle_out, curve->next_handle_in};
  }
  if (k.interpolation.code() == KeyframeInterpolation::LinearCode && !k.inherit && !n.inherit) {
    // Handles at one third and two thirds of a straight line draw that same line as a Bézier. From
    // frame 10 to 40 with values 0 to 6 they are (10, 2) and (-10, -2).
    const deck_anim::types::ControlOffset third((static_cast<double>(n.frame) - k.frame) / 3.0,
                                                (n.value - k.value) / 3.0);
    return std::pair{third, deck_anim::types::ControlOffset(-third.dt, -third.dv)};
  }
  return std::nullopt;
}

// Samples the track first and then stores the result as a key, so the key starts from the value
// the track already has at this frame.
std::expected<void, EditError> Track::add_sampled_key(std::uint32_t frame) {
  const auto built = channel();
  const auto sampled = sample_with(built ? &*built : nullptr, false, static_cast<double>(frame));
  auto value = edit::KeyValue::from_sample(sampled);
  // A held track keys a sampled number as a held number.
  if (std::holds_alternative<HeldTrack>(body.value)) {
    // from_sample turns a number into a plain number value, which set_key refuses on a held track,
    // so it is wrapped here first.
    if (const auto* n = std::get_if<double>(&value.value))
      value = edit::KeyValue::held(Held::num(*n));
  }
  return set_key(frame, value);
}

}  // namespace tsr_model::keyframes
