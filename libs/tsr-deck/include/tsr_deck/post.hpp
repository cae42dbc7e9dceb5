// The 3D post look of a deck: atmosphere (environment, sky box, fog), lens
// and camera effects, bloom, depth of field, shadows and the camera's gentle
// drift, read from the deck's "look." properties into plain records that the
// 3D renderer, the spatial placement and the dressing use. A deck that is not
// spatial gets none of the spatial effects.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "deck_model/color.hpp"
#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"

namespace tsr_model::props {
class Props;
}

namespace tsr_deck::post {

// The renderer's numbers for these are the enumerators' values.
enum class Antialias : std::uint8_t { None = 0, Fxaa = 1, Smaa = 2, Taa = 3 };
enum class Fog : std::uint8_t { None = 0, Linear = 1, Exponential = 2, ExponentialSquared = 3, Atmospheric = 4 };
enum class Tonemapping : std::uint8_t {
  None = 0,
  Aces = 1,
  AgX = 2,
  TonyMcMapface = 3,
  Reinhard = 4,
  ReinhardLuminance = 5,
  BlenderFilmic = 6,
  SomewhatBoringDisplayTransform = 7,
};

struct Atmosphere {
  std::optional<std::string> environment;
  deck_model::Color fog_color = deck_model::Color::rgba(0, 0, 0, 1);
  float environment_intensity = 1.0F;
  float skybox_brightness = 1.0F;
  float fog_start = 8.0F;
  float fog_end = 60.0F;
  float fog_density = 0.1F;
  float volumetric_density = 0.1F;
  float chromatic_aberration = 0.0F;
  float vignette = 0.0F;
  float lens_distortion = 0.0F;
  float motion_blur = 0.0F;
  bool skybox = false;
  bool volumetric = false;
  bool ssao = false;
  bool ssr = false;
  bool auto_exposure = false;
  Antialias antialias = Antialias::None;
  Fog fog = Fog::None;
  Tonemapping tonemapping = Tonemapping::None;
  friend bool operator==(const Atmosphere&, const Atmosphere&) = default;
};

// Depth of field: the focus distance's factor and the aperture in f-stops.
struct Dof {
  float focus = 1.0F;
  float aperture = 0.0F;
  friend bool operator==(const Dof&, const Dof&) = default;
};

struct PostLook {
  std::optional<float> bloom;     // intensity
  std::optional<Dof> dof;         // spatial decks only
  std::optional<deck_model::Color> space;  // "look.space"
  float drift = 0.0F;
  friend bool operator==(const PostLook&, const PostLook&) = default;
};

// A deck that is not spatial gets the record's defaults without a property
// being read.
Atmosphere atmosphere(const tsr_model::props::Props& props);
PostLook post_look(const tsr_model::props::Props& props);
// The shadow distance when "look.shadows" is on.
std::optional<float> shadows(const tsr_model::props::Props& props);
// Focuses the camera on the slide: its distance to the slide's placement
// times the focus factor, at the aperture. No depth of field changes nothing.
void focus(deck_model::CameraSpec& camera, const deck_model::Slide& slide, const std::optional<Dof>& dof);

// The camera's drift at time t: an offset in the camera's frame and a roll
// (radians); all zero for an amount that is not above 0.
struct DriftPose {
  float x = 0.0F, y = 0.0F, z = 0.0F, roll = 0.0F;
  friend bool operator==(const DriftPose&, const DriftPose&) = default;
};
DriftPose drift(float amount, float t);

}  // namespace tsr_deck::post
