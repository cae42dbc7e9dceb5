/*
 * Turns deck properties into plain values for the camera and screen effects. Small readers fetch a
 * property by key and either bring it into range or fall back to a default, and the public
 * functions fill their result structs from them. Atmosphere and depth of field apply to spatial
 * arrangements alone, while bloom, drift and shadows do not check the arrangement. A Dof such as
 * post_look produces is later written into a camera by focus, and drift depends on nothing but its
 * amplitude and time.
 */
#include "tsr_deck/post.hpp"

#include <algorithm>
#include <cmath>

#include "text.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::post {
namespace {

using tsr_model::props::Props;

// The deck's finite number for the key.
std::optional<float> number(const Props& props, std::string_view key) {
  const auto value = tsr_model::resolve::deck_num(props, key);
  // NaN has to stop here, because std::clamp in the callers would hand it on unchanged.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return static_cast<float>(*value);
}

// The property is written in percent, while lo, hi and unset are in the divided unit. With a range
// of 0 to 4, 250 gives 2.5 and 900 gives 4. The unset value is returned without clamping.
float percent(const Props& props, std::string_view key, float lo, float hi, float unset) {
  const auto value = number(props, key);
  return value ? std::clamp(*value / 100.0F, lo, hi) : unset;
}

bool on(const Props& props, std::string_view key) { return tsr_model::resolve::deck_bool(props, key); }

std::string text_of(const Props& props, std::string_view key) { return tsr_model::resolve::theme(props, key); }

// Names match exactly, including case, and an unknown or empty one means None.
Antialias antialias_of(const std::string& t) {
  if (t == "fxaa") return Antialias::Fxaa;
  if (t == "smaa") return Antialias::Smaa;
  if (t == "taa") return Antialias::Taa;
  return Antialias::None;
}

Fog fog_of(const std::string& t) {
  if (t == "linear") return Fog::Linear;
  if (t == "exponential") return Fog::Exponential;
  if (t == "exponential-squared") return Fog::ExponentialSquared;
  if (t == "atmospheric") return Fog::Atmospheric;
  return Fog::None;
}

Tonemapping tonemapping_of(const std::string& t) {
  static constexpr std::pair<std::string_view, Tonemapping> kNames[] = {
      {"aces", Tonemapping::Aces},
      {"agx", Tonemapping::AgX},
      {"tony-mcmapface", Tonemapping::TonyMcMapface},
      {"reinhard", Tonemapping::Reinhard},
      {"reinhard-luminance", Tonemapping::ReinhardLuminance},
      {"blender-filmic", Tonemapping::BlenderFilmic},
      {"somewhat-boring-display-transform", Tonemapping::SomewhatBoringDisplayTransform},
  };
  for (const auto& [name, value] : kNames) {
    if (t == name) return value;
  }
  return Tonemapping::None;
}

std::optional<deck_model::Color> colour(const Props& props, std::string_view key) {
  return look::parse_color(text_of(props, key));
}

}  // namespace

Atmosphere atmosphere(const Props& props) {
  Atmosphere a;
  // Outside a spatial arrangement the struct keeps its defaults and none of the look properties
  // are read.
  if (!spatial::arrangement(props).is_spatial()) return a;
  const std::string environment = text_of(props, "look.environment");
  if (const auto trimmed = text::trim(environment); !trimmed.empty()) a.environment = std::string(trimmed);
  a.fog = fog_of(text_of(props, "look.fog"));
  a.antialias = antialias_of(text_of(props, "look.antialias"));
  a.tonemapping = tonemapping_of(text_of(props, "look.tonemapping"));
  if (const auto start = number(props, "look.fog.start")) a.fog_start = std::max(*start, 0.0F);
  a.environment_intensity = percent(props, "look.environment.intensity", 0, 4, 1);
  a.skybox = on(props, "look.skybox");
  a.skybox_brightness = percent(props, "look.skybox.brightness", 0, 4, 1);
  auto fog_colour = colour(props, "look.fog.color");
  // A missing or unreadable fog colour falls back to the space colour. If both fail, the struct's
  // default stays. The alpha of the source is dropped, so the fog is opaque.
  if (!fog_colour) fog_colour = colour(props, "look.space");
  if (fog_colour) a.fog_color = deck_model::Color::rgba(fog_colour->r, fog_colour->g, fog_colour->b, 1.0F);
  if (const auto end = number(props, "look.fog.end")) a.fog_end = *end;
  // Keeps the fog range from being empty or inverted: start 20 with end 5 becomes end 20.1. This
  // must follow both reads, as a start set alone can also pass the default end.
  if (a.fog_end < a.fog_start + 0.1F) a.fog_end = a.fog_start + 0.1F;
  a.fog_density = percent(props, "look.fog.density", 0, 1, 0.1F);
  a.volumetric = on(props, "look.fog.volumetric");
  a.volumetric_density = percent(props, "look.fog.volumetric.density", 0, 1, 0.1F);
  a.ssao = on(props, "look.ssao");
  a.ssr = on(props, "look.ssr");
  a.chromatic_aberration = percent(props, "look.chromatic-aberration", 0, 1, 0);
  a.vignette = percent(props, "look.vignette", 0, 1, 0);
  a.lens_distortion = percent(props, "look.lens-distortion", 0, 1, 0);
  a.motion_blur = percent(props, "look.motion-blur", 0, 1, 0);
  a.auto_exposure = text_of(props, "look.exposure") == "auto";
  return a;
}

PostLook post_look(const Props& props) {
  PostLook p;
  // Full intensity gives 0.3, and an unset one gives 0.3 * 0.4 = 0.12.
  if (on(props, "look.bloom")) p.bloom = 0.3F * percent(props, "look.bloom.intensity", 0, 1, 0.4F);
  if (on(props, "look.dof") && spatial::arrangement(props).is_spatial()) {
    Dof dof;
    if (text_of(props, "look.dof.focus") == "distance") {
      const auto distance = number(props, "look.dof.distance");
      // This is a multiple of the distance from camera to slide, not a length, so 1 focuses on the
      // slide itself. focus does the multiplication.
      dof.focus = distance ? std::clamp(*distance, 0.1F, 10.0F) : 1.0F;
    }
    const float b = percent(props, "look.dof.blur", 0, 1, 0.5F);
    // Blur moves the f-stop geometrically: 0 gives 8, 0.5 gives about 0.63 and 1 gives 0.05. A
    // smaller f-stop means a shallower range in focus.
    dof.aperture = 8.0F * std::pow(0.00625F, b);
    p.dof = dof;
  }
  p.drift = percent(props, "look.drift", 0, 3, 0);
  p.space = colour(props, "look.space");
  return p;
}

// No value means shadows are off. When they are on, the distance stays within 1 to 1000 and is 40
// if unset.
std::optional<float> shadows(const Props& props) {
  if (!on(props, "look.shadows")) return std::nullopt;
  const auto distance = number(props, "look.shadows.distance");
  return distance ? std::clamp(*distance, 1.0F, 1000.0F) : 40.0F;
}

// The distance is measured from the camera's present translation, so the camera must be placed
// before this call. Without a Dof the camera is left untouched.
void focus(deck_model::CameraSpec& camera, const deck_model::Slide& slide, const std::optional<Dof>& dof) {
  if (!dof) return;
  camera.focus_distance = dof->focus * (camera.transform.translation - slide.placement.translation).length();
  camera.aperture_f_stops = dof->aperture;
}

DriftPose drift(float a, float t) {
  // Written as a negation so that NaN is caught along with zero and negative amplitudes.
  if (!(a > 0.0F)) return {};
  // Sums of slow sines at unrelated rates keep the sway from visibly repeating. The offsets stay
  // bounded, the first within 0.031 * a, and the same t gives the same pose.
  return {a * (0.022F * std::sin(0.31F * t) + 0.009F * std::sin(0.73F * t + 1.3F)),
          a * (0.016F * std::sin(0.23F * t + 2.1F) + 0.007F * std::sin(0.61F * t + 0.4F)),
          a * 0.03F * std::sin(0.17F * t + 0.9F),
          a * (0.008F * std::sin(0.19F * t + 0.5F) + 0.003F * std::sin(0.47F * t + 2.6F))};
}

}  // namespace tsr_deck::post
