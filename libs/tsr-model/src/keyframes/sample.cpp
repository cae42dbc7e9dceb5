/*
 * Computes what a track is worth at a given time. Track::sample_with is the centre: it folds the
 * time into the keyed range for repeating tracks, then hands it to the held, color or number
 * sampler. Numbers go on through the modifiers and then the limits. Number curves need an
 * animation channel built from the keys; Compiled builds it once and keeps it, while Track::sample
 * builds it on each call. The samplers rely on keys sorted by frame and, for numbers and colors,
 * on a time that is not NaN, which sample_with takes care of.
 */
#include "tsr_model/keyframes/sample.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "deck_anim/evaluator.hpp"

namespace tsr_model::keyframes::sample {
namespace {

using deck_anim::types::Keyframe;
using deck_anim::types::PropertyPath;
using modifiers::Blend;
using modifiers::ModifierEffect;
using modifiers::NoiseAlgorithm;
using modifiers::Waveform;

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;
const deck_anim::types::FrameRate kDocumentRate{};

// The key at t exactly, or the index of the first key after t.
template <class Key>
std::size_t upper_index(std::span<const Key> keys, double t) {
  // Binary search, so the keys must be in ascending frame order. With frames 0, 10 and 20, t = 5
  // gives 1, t = 10 gives 2 and t = 25 gives 3, one past the end.
  const auto it = std::upper_bound(keys.begin(), keys.end(), t,
                                   [](double v, const Key& k) { return v < k.frame; });
  return static_cast<std::size_t>(it - keys.begin());
}

template <class Key>
const Key* exact_key(std::span<const Key> keys, double t) {
  const std::size_t i = upper_index(keys, t);
  // The key before the upper index is the last one with frame <= t, so it is the single candidate
  // for an exact hit. i is 0 when t lies before the first key.
  if (i > 0 && static_cast<double>(keys[i - 1].frame) == t) return &keys[i - 1];
  return nullptr;
}

// A number from the wrapped seed and lattice point, in -1..1.
double lattice(std::uint32_t seed, std::int64_t k) {
  // Unsigned arithmetic wraps by definition, so a negative k is fine here. The result depends on
  // nothing but seed and k, which makes noise repeatable from one sampling to the next.
  std::uint64_t z = static_cast<std::uint64_t>(seed) * kGolden + static_cast<std::uint64_t>(k);
  z += kGolden;
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The shift keeps 53 bits, as many as a double holds exactly. Scaling by 2^-52 gives 0 up to
  // just under 2, and the subtraction moves that to -1 up to just under 1.
  return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
}

double wave(const ModifierEffect::Function& f, double s) {
  // Phase is in degrees and x counts cycles. With phase 90, frequency 2 and s = 0.5, x is 0.25 + 1
  // = 1.25, p is 0.25 and a sine is at its peak. floor, unlike truncation, also maps x = -0.25 to
  // p = 0.75.
  const double x = f.phase / 360.0 + s * f.frequency;
  const double p = x - std::floor(x);
  const double angle = 2.0 * std::numbers::pi * p;
  double w = 0;
  switch (f.waveform) {
    case Waveform::Sine:
      w = std::sin(angle);
      break;
    case Waveform::Cosine:
      w = std::cos(angle);
      break;
    case Waveform::Square:
      w = p < 0.5 ? 1.0 : -1.0;
      break;
    case Waveform::Tangent:
      // The tangent has poles at p = 0.25 and 0.75; the clamp keeps the wave within four
      // amplitudes of the offset.
      w = std::clamp(std::tan(angle), -4.0, 4.0);
      break;
    case Waveform::Triangle:
      // Starts at the trough: -1 at p = 0, 1 at p = 0.5, and back towards -1. The sine, by
      // contrast, starts at 0.
      w = 1.0 - 4.0 * std::abs(p - 0.5);
      break;
    case Waveform::Sawtooth:
      w = 2.0 * p - 1.0;
      break;
  }
  return f.offset + f.amplitude * w;
}

double noise(const ModifierEffect::Noise& n, double s) {
  const double x = n.offset + s * n.frequency;
  const double fl = std::floor(x);
  // Far outside any timeline; keeps the integer conversion defined.
  constexpr double kEdge = 9.0e18;
  // The edge also leaves room for k + 1 below, since 9.0e18 is under the 64-bit maximum of about
  // 9.22e18.
  const auto k = static_cast<std::int64_t>(std::clamp(fl, -kEdge, kEdge));
  const double f = x - fl;
  const double u0 = lattice(n.seed, k);
  const double u1 = lattice(n.seed, k + 1);
  // The quintic fade 6f^5 - 15f^4 + 10f^3 runs from 0 to 1 with zero slope at both ends, so
  // neighbouring segments join without a kink.
  const double q = f * f * f * (f * (6.0 * f - 15.0) + 10.0);
  double value = u0;
  switch (n.algorithm) {
    case NoiseAlgorithm::White:
      value = u0;
      break;
    case NoiseAlgorithm::SmoothValue:
      value = u0 + q * (u1 - u0);
      break;
    case NoiseAlgorithm::Gradient:
      // Here the lattice numbers act as slopes, so the result is 0 at each lattice point. The
      // factor 2 restores the range: at f = 0.5 with slopes 1 and -1 the sum is 0.5.
      value = 2.0 * ((1.0 - q) * f * u0 + q * (f - 1.0) * u1);
      break;
  }
  return n.strength * value;
}

// The sRGB transfer function, with its straight segment near black; to_srgb is the inverse.
float to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float to_srgb(float l) {
  return l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

Sample held_sample(const Held& held) {
  return std::visit(
      [](const auto& v) -> Sample {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, bool>)
          return Sample::boolean(v);
        else if constexpr (std::is_same_v<V, double>)
          return Sample::number(v);
        else if constexpr (std::is_same_v<V, std::string>)
          return Sample::text(v);
        else
          return Sample::none();
      },
      held.value());
}

Sample color_sample(const std::optional<Rgba>& c) { return c ? Sample::color(*c) : Sample::none(); }

template <class Key>
std::pair<std::uint32_t, std::uint32_t> keyed_range(const std::vector<Key>& keys) {
  // front() and back() need at least one key, which apply_modifiers checks before calling.
  return {keys.front().frame, keys.back().frame};
}

}  // namespace

std::optional<double> Sample::as_f64() const {
  if (const auto* n = std::get_if<double>(&value)) return *n;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  return std::nullopt;
}

double repeat_time(Repeat repeat, std::uint32_t first, std::uint32_t last, double t) {
  // Times up to and including the last key pass unchanged, so nothing repeats before the first
  // key. The negated comparison also lets NaN through, and last <= first avoids a span of zero.
  if (repeat == Repeat::Hold || last <= first || !(t > static_cast<double>(last))) return t;
  const double span = static_cast<double>(last - first);
  const double d = t - static_cast<double>(first);
  if (!std::isfinite(d)) return t;  // an endless time holds the last key
  if (repeat == Repeat::Cycle) {
    // With keys from 10 to 30 and t = 45, d is 35 and r is 15, giving 25. At t = 50 the remainder
    // is 0, so the cycle restarts at 10.
    double r = std::fmod(d, span);
    if (r < 0) r += span;
    return static_cast<double>(first) + r;
  }
  // One round trip is two spans. With keys from 10 to 30 and t = 45, r is 35 and the result is 10
  // + 20 - |35 - 20| = 15, on the way back.
  double r = std::fmod(d, 2.0 * span);
  if (r < 0) r += 2.0 * span;
  return static_cast<double>(first) + span - std::abs(r - span);
}

std::optional<double> sample_number(const NumberTrack& track, const AnimationChannel* channel,
                                    double t) {
  const std::span<const NumKey> keys(track.keys);
  if (keys.empty()) return std::nullopt;
  const auto value_of = [](const NumKey& k) -> std::optional<double> {
    if (k.inherit) return std::nullopt;
    return k.value;
  };
  // A time on a key returns that key's own value, without the evaluator. An inheriting key yields
  // nothing, whatever its neighbours hold.
  if (const NumKey* k = exact_key(keys, t)) return value_of(*k);
  if (t < keys.front().frame) return value_of(keys.front());
  if (t > keys.back().frame) return value_of(keys.back());
  // t now lies strictly between the first and last key, so next is at least 1 and below the size,
  // and both lookups are in range. A NaN would slip past the checks above and break this.
  const std::size_t next = upper_index(keys, t);
  const NumKey& p = keys[next - 1];
  const NumKey& n = keys[next];
  // A segment that starts at an inheriting key inherits throughout. One that ends at such a key
  // holds p.value, as there is no number to move towards.
  if (p.inherit) return std::nullopt;
  if (n.inherit || channel == nullptr) return p.value;
  return deck_anim::evaluator::value(*channel, t);
}

double progress(const KeyframeInterpolation& interpolation, std::uint32_t from, std::uint32_t to,
                double t) {
  if (to <= from) return 0.0;
  if (interpolation.code() == KeyframeInterpolation::HoldCode) return t < to ? 0.0 : 1.0;
  // A temporary curve from 0 to 1 lets colors use the same evaluator, and so the same easing, as
  // number keys.
  auto channel = AnimationChannel::create(
      PropertyPath::layer("progress"),
      {Keyframe::with(interpolation, from, 0.0), Keyframe(static_cast<double>(to), 1.0)});
  // An interpolation the channel refuses blends evenly.
  if (!channel) return (t - from) / static_cast<double>(to - from);
  return deck_anim::evaluator::value(*channel, t);
}

// Color components are blended in linear light and alpha directly. Halfway from black to white
// gives linear 0.5, which is about 0.735 in sRGB and not 0.5.
Rgba mix(Rgba a, Rgba b, double p) {
  const auto fp = static_cast<float>(p);
  const auto channel = [fp](float x, float y) {
    const float la = to_linear(x);
    const float lb = to_linear(y);
    return to_srgb(std::clamp(la + fp * (lb - la), 0.0f, 1.0f));
  };
  return Rgba(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b),
              std::clamp(a.a + fp * (b.a - a.a), 0.0f, 1.0f));
}

Sample sample_color(std::span<const ColorKey> keys, double t) {
  if (keys.empty()) return Sample::none();
  if (const ColorKey* k = exact_key(keys, t)) return color_sample(k->color);
  if (t < keys.front().frame) return color_sample(keys.front().color);
  if (t > keys.back().frame) return color_sample(keys.back().color);
  const std::size_t next = upper_index(keys, t);
  const ColorKey& p = keys[next - 1];
  const ColorKey& n = keys[next];
  // As with numbers, a key without color makes the segment after it empty, and a color before such
  // a key is held until it.
  if (!p.color) return Sample::none();
  if (!n.color) return Sample::color(*p.color);
  return Sample::color(mix(*p.color, *n.color, progress(p.interpolation, p.frame, n.frame, t)));
}

Sample sample_held(std::span<const HeldKey> keys, double t) {
  if (keys.empty()) return Sample::none();
  const std::size_t next = upper_index(keys, t);
  // Held values step: the last key at or before t counts. A time before the first key takes the
  // first key's value.
  return held_sample(keys[next == 0 ? 0 : next - 1].value);
}

double apply_modifiers(const NumberTrack& track, double v, double t) {
  if (track.keys.empty()) return v;
  const auto [first, last] = keyed_range(track.keys);
  // Clamping freezes the effects outside the keyed range, so a waveform stops moving once the last
  // key has passed. wave and noise take seconds, not frames.
  const double s =
      kDocumentRate.seconds(std::clamp(t, static_cast<double>(first), static_cast<double>(last)));
  // Modifiers run in list order, each on the previous result. Starting at 2, multiplying by 3 and
  // then adding 1 gives 7; the other order gives 9. An enabled Replace discards what came before.
  for (const auto& m : track.modifiers) {
    if (!m.enabled) continue;
    const auto& effect = m.effect.value();
    const double out = std::holds_alternative<ModifierEffect::Function>(effect)
                           ? wave(std::get<ModifierEffect::Function>(effect), s)
                           : noise(std::get<ModifierEffect::Noise>(effect), s);
    double next = out;
    switch (m.blend) {
      case Blend::Replace:
        next = out;
        break;
      case Blend::Add:
        next = v + out;
        break;
      case Blend::Subtract:
        next = v - out;
        break;
      case Blend::Multiply:
        next = v * out;
        break;
    }
    // An overflow or NaN drops this one step and keeps the value so far, so a single bad effect
    // does not spoil the chain.
    if (std::isfinite(next)) v = next;
  }
  return v;
}

double apply_limits(const Limits& limits, double v) {
  if (limits.min && limits.max) {
    // Tracks in memory may hold crossed bounds; the lower one wins then.
    v = std::max(std::min(v, *limits.max), *limits.min);
  } else if (limits.min) {
    v = std::max(v, *limits.min);
  } else if (limits.max) {
    v = std::min(v, *limits.max);
  }
  if (limits.integer) v = std::round(v);
  return v;
}

// channel_ is computed from track_ and not from the moved-from parameter. Members are initialized
// in declaration order, so track_ must stay declared before channel_.
Compiled::Compiled(Track track) : track_(std::move(track)), channel_(track_.channel()) {}

Sample Compiled::sample(double t) const {
  return track_.sample_with(channel_ ? &*channel_ : nullptr, true, t);
}
Sample Compiled::sample_base(double t) const {
  return track_.sample_with(channel_ ? &*channel_ : nullptr, false, t);
}

}  // namespace tsr_model::keyframes::sample

namespace tsr_model::keyframes {

// Empty for tracks that are not numbers, have no keys, contain a non-finite value or are refused
// by the channel. sample_number then holds each key's value until the next key.
std::optional<deck_anim::types::AnimationChannel> Track::channel() const {
  const auto* numbers = std::get_if<NumberTrack>(&body.value);
  if (numbers == nullptr || numbers->keys.empty()) return std::nullopt;
  std::vector<deck_anim::types::Keyframe> keys;
  keys.reserve(numbers->keys.size());
  for (const auto& k : numbers->keys) {
    if (!std::isfinite(k.value)) return std::nullopt;
    auto key =
        deck_anim::types::Keyframe::with(k.interpolation, static_cast<double>(k.frame), k.value);
    key.handle_mode = k.handle_mode;
    keys.push_back(std::move(key));
  }
  auto built = deck_anim::types::AnimationChannel::create(
      deck_anim::types::PropertyPath::layer(address.name()), std::move(keys));
  if (!built) return std::nullopt;
  return std::move(*built);
}

sample::Sample Track::sample(double t) const {
  const auto c = channel();
  return sample_with(c ? &*c : nullptr, true, t);
}

sample::Sample Track::sample_base(double t) const {
  const auto c = channel();
  return sample_with(c ? &*c : nullptr, false, t);
}

sample::Sample Track::sample_with(const deck_anim::types::AnimationChannel* channel, bool modifiers,
                                  double t) const {
  // Without allocating: sampling runs for every track on every frame.
  const auto range = std::visit(
      [](const auto& b) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        // A track without keys has no range; the time is left alone and the samplers answer with
        // none.
        if (b.keys.empty()) return std::nullopt;
        return std::pair{b.keys.front().frame, b.keys.back().frame};
      },
      body.value);
  if (range) {
    // A NaN time reads as the first key's frame.
    if (std::isnan(t)) t = range->first;
    t = sample::repeat_time(repeat, range->first, range->second, t);
  }
  if (const auto* held = std::get_if<HeldTrack>(&body.value))
    return sample::sample_held(held->keys, t);
  if (const auto* colors = std::get_if<ColorTrack>(&body.value))
    return sample::sample_color(colors->keys, t);
  const auto& numbers = std::get<NumberTrack>(body.value);
  auto v = sample::sample_number(numbers, channel, t);
  if (!v) return sample::Sample::none();
  double value = *v;
  if (modifiers && !numbers.modifiers.empty()) value = sample::apply_modifiers(numbers, value, t);
  // Limits come after the modifiers so that they bound the final number. A base sample of a track
  // with modifiers skips both and shows the raw curve; without modifiers, base and full samples
  // agree.
  if (modifiers || numbers.modifiers.empty()) value = sample::apply_limits(numbers.limits, value);
  return sample::Sample::number(value);
}

}  // namespace tsr_model::keyframes
