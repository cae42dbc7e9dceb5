// Keyframe tracks: keys at whole frames (30 a second, frames 0 to 18000)
// carrying numbers, colours or held values, with bounds, a repeat mode and,
// for numbers, modifiers. A track is stored as a versioned JSON payload;
// reading one never repairs it: the track is either read whole and valid or
// refused with its first error.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_anim/handle_mode.hpp"
#include "deck_anim/types.hpp"
#include "tsr_model/keyframes/address.hpp"
#include "tsr_model/keyframes/modifiers.hpp"
#include "tsr_model/keyframes/track_error.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_model::keyframes {

namespace sample {
struct Sample;
}
namespace edit {
struct KeyValue;
class EditError;
struct Clip;
}  // namespace edit

using deck_anim::handles::CurveHandleMode;
using deck_anim::types::KeyframeInterpolation;

// The timeline's last frame (ten minutes at 30 frames a second).
inline constexpr std::uint32_t kLastFrame = 18000;

// The curve of a key stored without one.
inline KeyframeInterpolation linear() { return KeyframeInterpolation::linear(); }

// sRGB components and alpha, each meant to lie in 0 to 1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;

  Rgba() = default;
  Rgba(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
  // "#rgb", "#rrggbb", "#rrggbbaa" or a named colour (any letter case),
  // white space around allowed; nothing for anything else.
  static std::optional<Rgba> parse(std::string_view text);
  // "#RRGGBB", or "#RRGGBBAA" when alpha is below 0.999.
  std::string to_hex() const;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The colour names colour texts may use, with their hex texts.
struct NamedColor {
  std::string_view name;
  std::string_view hex;
};
std::span<const NamedColor> named_colors();

struct Limits {
  std::optional<double> min;
  std::optional<double> max;
  bool integer = false;  // sampled values are rounded to whole numbers

  static Limits bounded(double min, double max) { return {min, max, false}; }
  friend bool operator==(const Limits&, const Limits&) = default;
};

// After the last key: keep its value, play the keyed span again, or play it
// forwards and backwards in turn.
enum class Repeat : std::uint8_t { Hold, Cycle, PingPong };
std::string_view name(Repeat repeat);  // "hold", "cycle", "pingPong"

struct NumKey {
  std::uint32_t frame = 0;
  double value = 0;
  bool inherit = false;  // the property keeps its own value at this key
  KeyframeInterpolation interpolation = linear();
  std::optional<CurveHandleMode> handle_mode;
  friend bool operator==(const NumKey&, const NumKey&) = default;
};

struct ColorKey {
  std::uint32_t frame = 0;
  std::optional<Rgba> color;  // none: the property's own colour
  KeyframeInterpolation interpolation = linear();
  friend bool operator==(const ColorKey&, const ColorKey&) = default;
};

// A value that holds until the next key.
class Held {
 public:
  struct Inherit {
    friend bool operator==(const Inherit&, const Inherit&) = default;
  };
  using Variant = std::variant<bool, double, std::string, Inherit>;
  enum Code : std::uint8_t { BoolCode, NumCode, TextCode, InheritCode };

  Held(Variant value) : value_(std::move(value)) {}
  static Held boolean(bool b) { return Variant(b); }
  static Held num(double n) { return Variant(n); }
  static Held text(std::string t) { return Variant(std::move(t)); }
  static Held inherit() { return Variant(Inherit{}); }
  static Held from_prop(const props::PropValue& value);

  Code code() const { return static_cast<Code>(value_.index()); }
  const Variant& value() const { return value_; }
  friend bool operator==(const Held&, const Held&) = default;

 private:
  Variant value_;
};

struct HeldKey {
  std::uint32_t frame = 0;
  Held value = Held::inherit();
  friend bool operator==(const HeldKey&, const HeldKey&) = default;
};

struct NumberTrack {
  Limits limits;
  std::vector<NumKey> keys;
  std::vector<modifiers::Modifier> modifiers;
  friend bool operator==(const NumberTrack&, const NumberTrack&) = default;
};

struct ColorTrack {
  std::vector<ColorKey> keys;
  friend bool operator==(const ColorTrack&, const ColorTrack&) = default;
};

struct HeldTrack {
  std::vector<HeldKey> keys;
  bool elements = false;  // the values are element ids
  friend bool operator==(const HeldTrack&, const HeldTrack&) = default;
};

// Keys sorted by frame, strictly ascending, in every kind.
struct Body {
  std::variant<NumberTrack, ColorTrack, HeldTrack> value;
  bool is_empty() const;
  friend bool operator==(const Body&, const Body&) = default;
};

// The value kind of a track or of a property that may be animated.
struct Kind {
  enum Tag : std::uint8_t { Number, Color, Held };
  Tag tag = Number;
  Limits limits;  // numbers only
  friend bool operator==(const Kind&, const Kind&) = default;
};

struct Track {
  Body body;
  Address address;
  Repeat repeat = Repeat::Hold;

  Kind kind() const;
  std::vector<std::uint32_t> frames() const;
  bool has_key(std::uint32_t frame) const;
  std::optional<std::uint32_t> last_frame() const;
  // A repeat mode other than hold and more than one key to repeat.
  bool repeats() const;

  // Compact JSON, keys in byte order, with the lowest version describing it.
  std::string to_payload() const;
  static std::expected<Track, TrackError> from_payload(Address address, std::string_view payload);
  std::expected<void, TrackError> validate() const;

  // Sampling at t frames (sample.hpp): with modifiers and bounds, the curve
  // alone (bounds only when the track has no modifiers), or with a channel
  // the caller keeps. Building the channel re-derives automatic handles.
  sample::Sample sample(double t) const;
  sample::Sample sample_base(double t) const;
  sample::Sample sample_with(const deck_anim::types::AnimationChannel* channel, bool modifiers,
                             double t) const;
  // Numeric tracks with keys that are all finite; nothing otherwise.
  std::optional<deck_anim::types::AnimationChannel> channel() const;

  // Key edits (edit.hpp). Each checks before it changes anything.
  std::expected<void, edit::EditError> set_key(std::uint32_t frame, const edit::KeyValue& value);
  // The moved keys' new frames, ascending.
  std::expected<std::vector<std::uint32_t>, edit::EditError> move_keys(
      std::span<const std::uint32_t> frames, std::int64_t delta, bool overwrite);
  std::optional<edit::Clip> copy_keys(std::span<const std::uint32_t> frames) const;
  // The pasted keys' frames in clip order.
  std::expected<std::vector<std::uint32_t>, edit::EditError> paste(const edit::Clip& clip,
                                                                   std::uint32_t at,
                                                                   bool overwrite);
  // True when no key is left; the caller then removes the track.
  bool remove_keys(std::span<const std::uint32_t> frames);
  std::expected<void, edit::EditError> retarget(Address to, const Kind& kind);
  std::expected<void, edit::EditError> set_interpolation(
      std::uint32_t frame, const KeyframeInterpolation& interpolation);
  std::optional<KeyframeInterpolation> interpolation(std::uint32_t frame) const;
  std::expected<void, edit::EditError> set_handle_mode(
      std::uint32_t frame, CurveHandleMode mode, bool outgoing,
      std::optional<deck_anim::types::ControlOffset> handle);
  std::optional<CurveHandleMode> handle_mode(std::uint32_t frame) const;
  std::expected<void, edit::EditError> drag_handle(std::uint32_t frame, bool outgoing, double dt,
                                                   double dv);
  // The key's outgoing handle and the next key's incoming one, in frames.
  std::optional<std::pair<deck_anim::types::ControlOffset, deck_anim::types::ControlOffset>>
  segment_handles(std::uint32_t frame) const;
  // Keys the curve's own value at the frame (no modifiers, no bounds).
  std::expected<void, edit::EditError> add_sampled_key(std::uint32_t frame);

  friend bool operator==(const Track&, const Track&) = default;
};

}  // namespace tsr_model::keyframes
