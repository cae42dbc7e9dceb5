// How a render deck is played: a list of cues, each showing one slide through
// one of the deck's named cameras, reached from the previous cue by a
// transition and fired by a click, a timer or by itself. Also the two 3D
// decorations the presentation runtime draws around a slide: its edge and
// its fading with distance from an eye point. Plain values owned by the deck;
// copies are deep except the shared program text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "deck_anim/types.hpp"
#include "deck_model/color.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/math.hpp"
#include "deck_model/shared_text.hpp"
#include "deck_model/transform.hpp"

namespace deck_model {

class JsonWriter;
struct Slide;

// What advances the presentation to a cue; written as an object tagged by
// "type".
struct CueTrigger {
  struct Click {
    static constexpr std::string_view tag = "click";
    friend bool operator==(const Click&, const Click&) = default;
  };
  struct Timer {
    static constexpr std::string_view tag = "timer";
    float seconds = 0.0F;  // the delay before the cue fires by itself
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Timer&, const Timer&) = default;
  };
  struct Auto {
    static constexpr std::string_view tag = "auto";
    friend bool operator==(const Auto&, const Auto&) = default;
  };

  std::variant<Click, Timer, Auto> value;

  static CueTrigger click() { return {Click{}}; }
  static CueTrigger timer(float seconds) { return {Timer{seconds}}; }
  static CueTrigger auto_() { return {Auto{}}; }

  void write_json(JsonWriter& w) const;
  friend bool operator==(const CueTrigger&, const CueTrigger&) = default;
};

enum class TransitionKind { Cut, CameraMove, MagicMove, Dissolve, Effect };
std::string_view json_name(TransitionKind kind);
// MagicMove, Dissolve and Effect blend the pictures of the two slides; Cut
// and CameraMove only change what the camera shows.
bool is_content(TransitionKind kind);

// The timing curve of a transition. A variant without settings is written as
// its name, one with settings as {name: {settings}}.
struct EasingName {
  struct Linear {
    static constexpr std::string_view name = "linear";
    friend bool operator==(const Linear&, const Linear&) = default;
  };
  struct CubicInOut {
    static constexpr std::string_view name = "cubicInOut";
    friend bool operator==(const CubicInOut&, const CubicInOut&) = default;
  };
  struct QuintInOut {
    static constexpr std::string_view name = "quintInOut";
    friend bool operator==(const QuintInOut&, const QuintInOut&) = default;
  };
  struct SineInOut {
    static constexpr std::string_view name = "sineInOut";
    friend bool operator==(const SineInOut&, const SineInOut&) = default;
  };
  struct ExpoOut {
    static constexpr std::string_view name = "expoOut";
    friend bool operator==(const ExpoOut&, const ExpoOut&) = default;
  };
  struct BackOut {
    static constexpr std::string_view name = "backOut";
    friend bool operator==(const BackOut&, const BackOut&) = default;
  };
  struct CubicIn {
    static constexpr std::string_view name = "cubicIn";
    friend bool operator==(const CubicIn&, const CubicIn&) = default;
  };
  struct CubicOut {
    static constexpr std::string_view name = "cubicOut";
    friend bool operator==(const CubicOut&, const CubicOut&) = default;
  };
  struct ElasticOut {
    static constexpr std::string_view name = "elasticOut";
    friend bool operator==(const ElasticOut&, const ElasticOut&) = default;
  };
  struct BounceOut {
    static constexpr std::string_view name = "bounceOut";
    friend bool operator==(const BounceOut&, const BounceOut&) = default;
  };
  // The two control points of a CSS cubic Bézier curve.
  struct CubicBezier {
    static constexpr std::string_view name = "cubicBezier";
    float x1 = 0.0F, y1 = 0.0F, x2 = 1.0F, y2 = 1.0F;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const CubicBezier&, const CubicBezier&) = default;
  };
  struct Spring {
    static constexpr std::string_view name = "spring";
    float stiffness = 1.0F, damping = 1.0F;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Spring&, const Spring&) = default;
  };
  struct Steps {
    static constexpr std::string_view name = "steps";
    std::uint32_t count = 1;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Steps&, const Steps&) = default;
  };

  std::variant<Linear, CubicInOut, QuintInOut, SineInOut, ExpoOut, BackOut, CubicIn, CubicOut,
               ElasticOut, BounceOut, CubicBezier, Spring, Steps>
      value = CubicInOut{};

  // The curve the player evaluates, made valid for the evaluator: the CSS
  // curve's x1 and x2 clamped to 0 to 1 (a NaN control number as 0), a
  // spring's stiffness and damping raised to at least 1 (NaN as 1), at least
  // one step.
  deck_anim::types::KeyframeInterpolation interpolation() const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const EasingName&, const EasingName&) = default;
};

struct Transition {
  TransitionKind kind = TransitionKind::CameraMove;
  float duration = 1.2F;  // seconds
  EasingName easing;
  std::string effect;                 // of an effect transition; left out when empty
  std::optional<SharedText> program;  // of a custom effect transition; left out when absent
  Vec2 direction;                     // (0, 0): no direction; left out then
  float arc = 0.0F;                   // sideways bend of the camera's flight; left out when 0
  float lift = 0.0F;                  // rise of the camera's flight; left out when 0

  // A camera move of 1.2 seconds, eased in and out.
  static Transition default_() { return {}; }

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Transition&, const Transition&) = default;
};

struct Cue {
  CueId id;
  CueTrigger trigger;
  SlideId slide;
  CameraId camera;  // one of the deck's cameras
  Transition transition;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Cue&, const Cue&) = default;
};

// A named camera of the deck. It looks along its local -z axis.
struct CameraSpec {
  CameraId id;
  std::string name;
  Transform3d transform;
  float fov_degrees = 0.0F;             // vertical
  std::optional<float> focus_distance;  // of depth of field; written as null when absent
  float aperture_f_stops = 0.0F;

  // A fresh camera that sees the slide's whole height head-on from in front
  // of its placement, with a vertical field of view of `fov_degrees`.
  static CameraSpec framing(const Slide& slide, float fov_degrees);

  void write_json(JsonWriter& w) const;
  friend bool operator==(const CameraSpec&, const CameraSpec&) = default;
};

// The visible edge of a slide slab in 3D.
struct SlideEdge {
  float depth = 0.0F;   // thickness of the slab
  float radius = 0.0F;  // of the corners
  Color color;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const SlideEdge&, const SlideEdge&) = default;
};

// A slide fading out with its distance from an eye point: opaque up to
// `near`, gone from `far`, eased in between.
struct SlideFade {
  Vec3 eye;
  float near = 0.0F;
  float far = 0.0F;
  float floor = 0.0F;  // the opacity the slide's edge keeps at full fade

  // From 1 down to 0. A NaN distance counts as opaque.
  float opacity(Vec3 point) const;
  // From 1 down to `floor` (clamped to 0 to 1).
  float edge_opacity(Vec3 point) const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const SlideFade&, const SlideFade&) = default;
};

}  // namespace deck_model
