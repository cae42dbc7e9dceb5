// The curve library's records: how one key runs to the next
// (KeyframeInterpolation), keys, the property a channel animates, channels
// and frame rates. Everything here is a plain value; nothing keeps state or
// reads or writes files. The JSON forms of these records belong to the
// document model, which stores them.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_anim/handle_mode.hpp"

namespace deck_anim::types {

// A Bézier handle as an offset from the key that owns it: dt in the
// channel's time unit, dv in its value unit.
struct ControlOffset {
  double dt = 0;
  double dv = 0;

  ControlOffset() = default;
  ControlOffset(double dt, double dv) : dt(dt), dv(dv) {}
  bool is_finite() const;
  friend bool operator==(const ControlOffset&, const ControlOffset&) = default;
};

// In index order.
enum class EasingFunction : std::uint8_t { Sine, Quad, Cubic, Quart, Quint, Expo, Circ, Back, Bounce, Elastic };
enum class EasingMode : std::uint8_t { EaseIn, EaseOut, EaseInOut };

// "sine" ... "elastic"; "easeIn", "easeOut", "easeInOut".
std::string_view name(EasingFunction function);
std::string_view name(EasingMode mode);

// Diagnostic forms for logs and test output: the variant names ("Sine",
// "EaseInOut") and "ControlOffset { dt: 1.0, dv: -2.5 }".
std::string debug_text(EasingFunction function);
std::string debug_text(EasingMode mode);
std::string debug_text(const ControlOffset& offset);

// The segment that starts at a key: one of seven kinds, in code order.
class KeyframeInterpolation {
 public:
  struct Hold {
    friend bool operator==(const Hold&, const Hold&) = default;
  };
  struct Linear {
    friend bool operator==(const Linear&, const Linear&) = default;
  };
  struct Bezier {
    ControlOffset handle_out;      // this key's outgoing handle
    ControlOffset next_handle_in;  // the next key's incoming handle (dt normally negative)
    friend bool operator==(const Bezier&, const Bezier&) = default;
  };
  struct Ease {
    EasingFunction function = EasingFunction::Sine;
    EasingMode mode = EasingMode::EaseIn;
    friend bool operator==(const Ease&, const Ease&) = default;
  };
  struct Spring {
    double stiffness = 0;
    double damping = 0;
    friend bool operator==(const Spring&, const Spring&) = default;
  };
  struct Steps {
    std::uint32_t count = 0;
    friend bool operator==(const Steps&, const Steps&) = default;
  };
  struct CssBezier {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    friend bool operator==(const CssBezier&, const CssBezier&) = default;
  };
  using Variant = std::variant<Hold, Linear, Bezier, Ease, Spring, Steps, CssBezier>;

  enum Code : std::uint8_t { HoldCode, LinearCode, BezierCode, EaseCode, SpringCode, StepsCode, CssBezierCode };

  KeyframeInterpolation() : value_(Linear{}) {}  // linear, the default of a fresh key
  KeyframeInterpolation(Variant value) : value_(std::move(value)) {}

  static KeyframeInterpolation hold() { return Variant(Hold{}); }
  static KeyframeInterpolation linear() { return Variant(Linear{}); }
  static KeyframeInterpolation bezier(ControlOffset handle_out, ControlOffset next_handle_in) {
    return Variant(Bezier{handle_out, next_handle_in});
  }
  static KeyframeInterpolation ease(EasingFunction function, EasingMode mode) { return Variant(Ease{function, mode}); }
  static KeyframeInterpolation spring(double stiffness, double damping) { return Variant(Spring{stiffness, damping}); }
  static KeyframeInterpolation steps(std::uint32_t count) { return Variant(Steps{count}); }
  static KeyframeInterpolation css_bezier(double x1, double y1, double x2, double y2) {
    return Variant(CssBezier{x1, y1, x2, y2});
  }

  Code code() const { return static_cast<Code>(value_.index()); }
  const Variant& value() const { return value_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value_);
  }

  // Bezier: all four numbers finite. Spring: a finite stiffness above 0 and
  // a finite damping not below 0. Steps: at least one. CssBezier: x1 and x2
  // within [0, 1], y1 and y2 finite. Hold, linear and ease always.
  bool is_valid() const;

  // Same kind and equal numbers (IEEE equality).
  friend bool operator==(const KeyframeInterpolation&, const KeyframeInterpolation&) = default;

 private:
  Variant value_;
};

// "Linear", "Steps(4)", "Bezier { handle_out: ControlOffset { ... }, ... }".
std::string debug_text(const KeyframeInterpolation& interpolation);

// One key of a channel. The interpolation is that of the segment leading to
// the next key and is ignored on the last key.
struct Keyframe {
  KeyframeInterpolation interpolation;
  double time = 0;
  double value = 0;
  std::optional<handles::CurveHandleMode> handle_mode;

  Keyframe() = default;
  // A linear key without handle mode.
  Keyframe(double time, double value) : time(time), value(value) {}
  static Keyframe with(KeyframeInterpolation interpolation, double time, double value);
  friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

// A 128-bit render-model identifier, as two halves.
struct AnimId {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend auto operator<=>(const AnimId&, const AnimId&) = default;
};

// Which animated object a path names: a kind code 0 to 8, the identifier
// kept only for the kinds that carry one (1, 2, 3, 5, 7, 8). Kind 0 is the
// layer the animation belongs to.
class PathTarget {
 public:
  PathTarget() = default;
  static PathTarget layer() { return {}; }
  // Kinds above 8 do not exist and are clamped to 8; an identifier given to
  // a kind without one is dropped, so it never takes part in the order.
  static PathTarget of(std::uint8_t kind, AnimId id = {});
  static bool carries_id(std::uint8_t kind);

  std::uint8_t kind() const { return kind_; }
  AnimId id() const { return id_; }
  // Kind, then identifier as an unsigned 128-bit number.
  friend auto operator<=>(const PathTarget&, const PathTarget&) = default;

 private:
  std::uint8_t kind_ = 0;
  AnimId id_;
};

// What a channel animates: an object and one of its properties by name.
struct PropertyPath {
  PathTarget target;
  std::string property;

  PropertyPath() = default;
  PropertyPath(PathTarget target, std::string property) : target(target), property(std::move(property)) {}
  static PropertyPath layer(std::string property) { return {PathTarget::layer(), std::move(property)}; }
  // Target, then the property's bytes (a prefix first).
  friend auto operator<=>(const PropertyPath&, const PropertyPath&) = default;
};

enum class ValueSemantics : std::uint8_t { Continuous, Discrete };

// What a channel does outside its keys, in code order.
enum class Extrapolation : std::uint8_t { Hold, Linear, Loop, LoopWithOffset, PingPong };

// One animated property: keys with strictly increasing times, at least one.
class AnimationChannel {
 public:
  // Continuous, holding on both sides.
  static std::expected<AnimationChannel, std::string> create(PropertyPath path, std::vector<Keyframe> keys);
  // Sorts the keys by time (stable), refuses non-finite times and values and
  // invalid interpolations ("Keyframe values must be finite") and an empty
  // list ("An animation channel needs at least one keyframe"), lets the last
  // of several keys at one time win in the place of the first, then applies
  // the handle modes that derive handles (aligned and the automatic ones).
  static std::expected<AnimationChannel, std::string> with_options(PropertyPath path, std::vector<Keyframe> keys,
                                                                   ValueSemantics semantics,
                                                                   Extrapolation before, Extrapolation after);

  const PropertyPath& path() const { return path_; }
  const std::vector<Keyframe>& keys() const { return keys_; }
  ValueSemantics semantics() const { return semantics_; }
  Extrapolation before() const { return before_; }
  Extrapolation after() const { return after_; }

  // Sets the handle mode of the key at exactly `time` and rewrites the
  // handles it touches. outgoing picks the key's outgoing handle, else its
  // incoming one; handle is the handle asked for on that side. False, with
  // nothing changed, when no key stands at time, the handle is not finite,
  // or the edit would produce a handle that is not finite.
  bool set_handle_mode(double time, handles::CurveHandleMode mode, bool outgoing,
                       std::optional<ControlOffset> handle);

  friend bool operator==(const AnimationChannel&, const AnimationChannel&) = default;

 private:
  AnimationChannel() = default;
  PropertyPath path_;
  std::vector<Keyframe> keys_;
  ValueSemantics semantics_ = ValueSemantics::Continuous;
  Extrapolation before_ = Extrapolation::Hold;
  Extrapolation after_ = Extrapolation::Hold;
};

// numerator / denominator frames per second; documents use 30/1. The
// conversions are not rounded; a zero rate gives infinities as IEEE does.
struct FrameRate {
  std::uint32_t numerator = 30;
  std::uint32_t denominator = 1;

  double rate() const { return static_cast<double>(numerator) / static_cast<double>(denominator); }
  double frames(double seconds) const { return seconds * rate(); }
  double seconds(double frames) const { return frames / rate(); }
  friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

}  // namespace deck_anim::types
