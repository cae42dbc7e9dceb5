// Sampling keyframe tracks: the value a track gives its property at a time
// counted in frames (fractions allowed). Numbers go through the track's
// animation channel, then its modifiers and bounds; colours blend in linear
// light; held values step from key to key. A repeat mode extends the keyed
// span past the last key. Nothing here fails or keeps state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "deck_anim/types.hpp"
#include "tsr_model/keyframes/track.hpp"

namespace tsr_model::keyframes::sample {

using deck_anim::types::AnimationChannel;

// A sampled value; none: the property keeps the value it has without the
// track.
struct Sample {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  using Variant = std::variant<double, Rgba, bool, std::string, None>;
  Variant value = None{};

  static Sample none() { return {}; }
  static Sample number(double v) { return {Variant(v)}; }
  static Sample color(Rgba c) { return {Variant(c)}; }
  static Sample boolean(bool b) { return {Variant(b)}; }
  static Sample text(std::string t) { return {Variant(std::move(t))}; }

  bool is_none() const { return std::holds_alternative<None>(value); }
  // The number, 0 or 1 for a boolean, nothing otherwise.
  std::optional<double> as_f64() const;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// The time a repeat mode plays for t: past the last key, cycle wraps into
// the keyed span and pingPong runs it back and forth.
double repeat_time(Repeat repeat, std::uint32_t first, std::uint32_t last, double t);

// The curve of a numeric track's keys without modifiers or bounds; nothing
// for an inheriting key or no keys. Without a channel a segment holds its
// first key's value.
std::optional<double> sample_number(const NumberTrack& track, const AnimationChannel* channel,
                                    double t);
Sample sample_color(std::span<const ColorKey> keys, double t);
Sample sample_held(std::span<const HeldKey> keys, double t);
// Eased progress from 0 at `from` to 1 at `to`; not clamped.
double progress(const KeyframeInterpolation& interpolation, std::uint32_t from, std::uint32_t to,
                double t);
// Blends red, green and blue in linear light and alpha directly.
Rgba mix(Rgba a, Rgba b, double p);

// The enabled modifiers laid over v in list order at time t (frames),
// which is clamped to the keyed range first.
double apply_modifiers(const NumberTrack& track, double v, double t);
// Clamps into the bounds and rounds when the limits ask for whole numbers
// (halves away from zero).
double apply_limits(const Limits& limits, double v);

// A track with its channel built once, for sampling it many times.
class Compiled {
 public:
  explicit Compiled(Track track);
  const Track& track() const { return track_; }
  const std::optional<AnimationChannel>& channel() const { return channel_; }
  Sample sample(double t) const;
  Sample sample_base(double t) const;

 private:
  Track track_;
  std::optional<AnimationChannel> channel_;
};

}  // namespace tsr_model::keyframes::sample
