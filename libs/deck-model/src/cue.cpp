/*
 * Writes cues with their triggers and transitions, cameras, slide edges and fades as JSON, and
 * computes what playback needs from some of them. An easing becomes a keyframe interpolation, a
 * slide becomes the camera that frames it, and a point becomes an opacity that falls with its
 * distance from an eye. NaN parameters are replaced only when a curve or fade is evaluated; the
 * JSON writers hand on the stored values as they are.
 */
#include "deck_model/cue.hpp"

#include <algorithm>
#include <cmath>

#include "deck_model/deck.hpp"
#include "deck_model/json.hpp"

namespace deck_model {

namespace {

using deck_anim::types::EasingFunction;
using deck_anim::types::EasingMode;
using deck_anim::types::KeyframeInterpolation;

// std::clamp and std::max return a NaN first argument unchanged, because comparisons with it are
// false, so this has to run before them.
float nan_as(float v, float fallback) { return std::isnan(v) ? fallback : v; }

// One minus smoothstep of the fade's progress at `point`.
float fade_remaining(const SlideFade& fade, Vec3 point) {
  const float distance = (point - fade.eye).length();
  // The smallest span of 0.0001 avoids a division by zero when near equals far, and turns a far
  // below near into an almost hard step just past near.
  float t = (distance - fade.near) / std::max(fade.far - fade.near, 0.0001F);
  // NaN fails every comparison, so it ends up opaque rather than poisoning
  // the picture.
  t = std::isnan(t) ? 0.0F : std::clamp(t, 0.0F, 1.0F);
  // With near 2, far 6 and distance 3, t is 0.25, smoothstep is 0.0625 * 2.5 = 0.156 and the
  // result is 0.844.
  return 1.0F - t * t * (3.0F - 2.0F * t);
}

}  // namespace

void CueTrigger::Timer::write_fields(JsonWriter& w) const { w.field("seconds", seconds); }

void CueTrigger::write_json(JsonWriter& w) const { write_tagged(w, "type", value); }

std::string_view json_name(TransitionKind kind) {
  switch (kind) {
    case TransitionKind::Cut:
      return "cut";
    case TransitionKind::CameraMove:
      return "cameraMove";
    case TransitionKind::MagicMove:
      return "magicMove";
    case TransitionKind::Dissolve:
      return "dissolve";
    case TransitionKind::Effect:
      return "effect";
  }
  return "cameraMove";
}

// True for three kinds; Cut and CameraMove give false, and so does a new kind until it is listed
// here.
bool is_content(TransitionKind kind) {
  return kind == TransitionKind::MagicMove || kind == TransitionKind::Dissolve ||
         kind == TransitionKind::Effect;
}

void EasingName::CubicBezier::write_fields(JsonWriter& w) const {
  w.field("x1", x1);
  w.field("y1", y1);
  w.field("x2", x2);
  w.field("y2", y2);
}

void EasingName::Spring::write_fields(JsonWriter& w) const {
  w.field("stiffness", stiffness);
  w.field("damping", damping);
}

void EasingName::Steps::write_fields(JsonWriter& w) const { w.field("count", count); }

void EasingName::write_json(JsonWriter& w) const {
  std::visit(
      [&](const auto& alt) {
        using A = std::remove_cvref_t<decltype(alt)>;
        // An alternative with parameters becomes an object whose single key is its name and whose
        // value holds the fields; one without becomes the bare name string. Giving an alternative
        // a write_fields method therefore changes its JSON form.
        if constexpr (requires { alt.write_fields(w); }) {
          w.begin_object();
          w.key(A::name);
          w.begin_object();
          alt.write_fields(w);
          w.end_object();
          w.end_object();
        } else {
          w.string(A::name);
        }
      },
      value);
}

// The visitor has one overload per alternative, so a new easing fails to compile until its curve
// is chosen here.
KeyframeInterpolation EasingName::interpolation() const {
  struct Curve {
    KeyframeInterpolation operator()(const Linear&) const {
      return KeyframeInterpolation::linear();
    }
    KeyframeInterpolation operator()(const CubicInOut&) const {
      return KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseInOut);
    }
    KeyframeInterpolation operator()(const QuintInOut&) const {
      return KeyframeInterpolation::ease(EasingFunction::Quint, EasingMode::EaseInOut);
    }
    KeyframeInterpolation operator()(const SineInOut&) const {
      return KeyframeInterpolation::ease(EasingFunction::Sine, EasingMode::EaseInOut);
    }
    KeyframeInterpolation operator()(const ExpoOut&) const {
      return KeyframeInterpolation::ease(EasingFunction::Expo, EasingMode::EaseOut);
    }
    KeyframeInterpolation operator()(const BackOut&) const {
      return KeyframeInterpolation::ease(EasingFunction::Back, EasingMode::EaseOut);
    }
    KeyframeInterpolation operator()(const CubicIn&) const {
      return KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseIn);
    }
    KeyframeInterpolation operator()(const CubicOut&) const {
      return KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseOut);
    }
    KeyframeInterpolation operator()(const ElasticOut&) const {
      return KeyframeInterpolation::ease(EasingFunction::Elastic, EasingMode::EaseOut);
    }
    KeyframeInterpolation operator()(const BounceOut&) const {
      return KeyframeInterpolation::ease(EasingFunction::Bounce, EasingMode::EaseOut);
    }
    KeyframeInterpolation operator()(const CubicBezier& c) const {
      // The x values of the control points are clamped to 0 to 1, as CSS demands, so that the
      // curve has one value at each moment. The y values only lose NaN and may lie outside that
      // range, which lets the curve overshoot.
      const auto x = [](float v) { return std::clamp(nan_as(v, 0.0F), 0.0F, 1.0F); };
      return KeyframeInterpolation::css_bezier(x(c.x1), nan_as(c.y1, 0.0F), x(c.x2),
                                               nan_as(c.y2, 0.0F));
    }
    KeyframeInterpolation operator()(const Spring& s) const {
      // Zero, negative and NaN stiffness or damping all become 1.
      const auto at_least_one = [](float v) { return std::max(nan_as(v, 1.0F), 1.0F); };
      return KeyframeInterpolation::spring(at_least_one(s.stiffness), at_least_one(s.damping));
    }
    KeyframeInterpolation operator()(const Steps& s) const {
      // A count of 0 becomes a single step.
      return KeyframeInterpolation::steps(std::max<std::uint32_t>(s.count, 1));
    }
  };
  return std::visit(Curve{}, value);
}

void Transition::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("kind", kind);
  w.field("duration", duration);
  w.field("easing", easing);
  // From here on keys appear only when they carry something, so a reader has to take a missing key
  // as empty, absent or zero. Kind, duration and easing are written each time.
  if (!effect.empty()) w.field("effect", effect);
  w.field_if_present("program", program);
  if (!is_zero_vec(direction)) w.field("direction", direction);
  if (!is_zero(arc)) w.field("arc", arc);
  if (!is_zero(lift)) w.field("lift", lift);
  w.end_object();
}

void Cue::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("id", id);
  w.field("trigger", trigger);
  w.field("slide", slide);
  w.field("camera", camera);
  w.field("transition", transition);
  w.end_object();
}

// Only the height is fitted; the slide's width plays no part, so a view narrower than the slide
// cuts off its sides. A height of 1080 at 60 degrees gives 1.08 * 0.5 / tan(30°) = 0.935 units.
// The angle must lie strictly between 0 and 180, since the tangent is 0 at 0 and the distance then
// has no finite value.
CameraSpec CameraSpec::framing(const Slide& slide, float fov_degrees) {
  // The slide plane is size.y / 1000 units high; at this distance it exactly
  // fills the vertical field of view.
  const float distance =
      (slide.size.y / 1000.0F) * 0.5F / std::tan(fov_degrees * 0.017453292F * 0.5F);
  const Quat q = slide.placement.rotation;
  CameraSpec camera;
  camera.id = CameraId::new_();
  camera.name = "Frame " + slide.name;
  // The camera takes the slide's rotation and is moved along the slide's own Z axis, so a turned
  // slide is still met head-on.
  camera.transform.rotation = q;
  camera.transform.translation =
      slide.placement.translation + q.rotate({0.0F, 0.0F, 1.0F}) * distance;
  camera.transform.scale = {1.0F, 1.0F, 1.0F};
  camera.fov_degrees = fov_degrees;
  camera.focus_distance = std::nullopt;
  camera.aperture_f_stops = 2.8F;
  return camera;
}

void CameraSpec::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("id", id);
  w.field("name", name);
  w.field("transform", transform);
  w.field("fovDegrees", fov_degrees);
  w.field("focusDistance", focus_distance);
  w.field("apertureFStops", aperture_f_stops);
  w.end_object();
}

void SlideEdge::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("depth", depth);
  w.field("radius", radius);
  w.field("color", color);
  w.end_object();
}

float SlideFade::opacity(Vec3 point) const { return fade_remaining(*this, point); }

float SlideFade::edge_opacity(Vec3 point) const {
  const float f = std::clamp(nan_as(floor, 0.0F), 0.0F, 1.0F);
  return f + (1.0F - f) * fade_remaining(*this, point);
}

void SlideFade::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("eye", eye);
  w.field("near", near);
  w.field("far", far);
  w.field("floor", floor);
  w.end_object();
}

}  // namespace deck_model
