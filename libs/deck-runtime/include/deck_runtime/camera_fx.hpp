// Camera effects: one plain record on a 3D camera (`CameraEffects`) that
// the camera's owner fills from the deck's look settings, turned here into
// the camera's post-processing: HDR, multisampling, tone mapping, ambient
// occlusion, reflections, exposure, anti-aliasing, lens effects, motion
// blur, fog, volumetric fog and environment maps. What it adds it also takes
// away again; what the camera had of its own is remembered and kept.
//
// The engine draws HDR, multisampling (1 or 4 samples), every tone mapper,
// FXAA, the depth and normal prepasses and linear distance fog. The other
// settings are written as the records below, which the engine does not read
// yet (see docs/gaps.md).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "deck_runtime/final_fx.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/camera.hpp"
#include "render3d/scene.hpp"

namespace deck_runtime::camera_fx {

struct FogVolumePlacement {
  std::array<float, 3> center{};
  std::array<float, 3> size{};
  friend bool operator==(const FogVolumePlacement&, const FogVolumePlacement&) = default;
};

struct CameraEffects {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::CameraEffects";
  std::optional<std::string> environment;  // "gradient" or an image path
  final_fx::FinalEffects final_effects{};
  std::optional<FogVolumePlacement> fog_volume;
  float environment_intensity = 1.0F;
  float skybox_brightness = 1.0F;
  std::array<float, 3> fog_color{0, 0, 0};  // sRGB
  float fog_start = 8.0F;
  float fog_end = 60.0F;
  float fog_density = 0.1F;
  float volumetric_density = 0.1F;
  float chromatic_aberration = 0.0F;
  float vignette = 0.0F;
  float lens_distortion = 0.0F;
  float motion_blur = 0.0F;  // shutter angle
  bool msaa_off = false;
  bool skybox = false;
  bool volumetric_fog = false;
  bool ssao = false;
  bool ssr = false;
  bool auto_exposure = false;
  std::uint8_t antialias = 0;    // 0 none, 1 FXAA, 2 SMAA, 3+ TAA
  std::uint8_t fog = 0;          // 0 off, 1 linear, 2 exp, 3 exp², 4+ atmospheric
  std::uint8_t tonemapping = 0;  // low 3 bits

  static CameraEffects default_() { return {}; }
  // SSR and automatic exposure need a high-dynamic-range target.
  bool hdr() const { return ssr || auto_exposure; }
  friend bool operator==(const CameraEffects&, const CameraEffects&) = default;
};

struct RenderQuality {
  enum Level : std::uint8_t { Full, Reduced, Low };
  Level level = Full;
  // "Full", "Reduced", "Low".
  std::string_view name() const;
  // The record lowered to this level.
  CameraEffects camera(CameraEffects effects) const;
  friend bool operator==(RenderQuality, RenderQuality) = default;
};

// The operator of a `tonemapping` code (only its low 3 bits count).
render3d::Tonemapping tonemapping_of(std::uint8_t code);

// Kept on the camera, rewritten at every application.
struct EffectsState {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::EffectsState";
  std::optional<ecs::Entity> fog_volume;
  std::uint32_t samples = 1;
  bool had_depth_prepass = false;
  bool had_normal_prepass = false;
  bool had_deferred_prepass = false;
  bool had_motion_vector_prepass = false;
  bool had_temporal_jitter = false;
  bool owns_hdr = false;
};

struct FogVolumeOf {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::FogVolumeOf";
  ecs::Entity camera{};
};

struct CameraEffectsSystems {
  static ecs::SystemSet set() { return "CameraEffectsSystems"; }
};

// --- settings records the engine does not draw yet (camera components)

struct ScreenSpaceAmbientOcclusion {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::ScreenSpaceAmbientOcclusion";
  enum class Quality : std::uint8_t { Low, Medium, High, Ultra } quality = Quality::High;
  float effect_radius = 0.7285F;
  float constant_object_thickness = 0.25F;
  friend bool operator==(const ScreenSpaceAmbientOcclusion&, const ScreenSpaceAmbientOcclusion&) = default;
};
struct ScreenSpaceReflections {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::ScreenSpaceReflections";
  std::array<float, 2> min_perceptual_roughness{0.08F, 0.12F};
  std::array<float, 2> max_perceptual_roughness{0.55F, 0.6F};
  float thickness = 0.25F;
  std::uint32_t linear_steps = 10;
  float linear_march_exponent = 1.0F;
  std::array<float, 2> edge_fadeout{0.0F, 0.0F};
  std::uint32_t bisection_steps = 5;
  bool use_secant = true;
  friend bool operator==(const ScreenSpaceReflections&, const ScreenSpaceReflections&) = default;
};
struct AutoExposure {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::AutoExposure";
  std::array<float, 2> range{-8.0F, 8.0F};
  std::array<float, 2> filter{0.1F, 0.9F};
  float speed_brighten = 3.0F;
  float speed_darken = 1.0F;
  float exponential_transition_distance = 1.5F;
  friend bool operator==(const AutoExposure&, const AutoExposure&) = default;
};
// FXAA's edge thresholds (the engine's FXAA has fixed ones).
enum class Sensitivity : std::uint8_t { Low, Medium, High, Ultra, Extreme };
struct FxaaSettings {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::FxaaSettings";
  Sensitivity edge_threshold = Sensitivity::High;
  Sensitivity edge_threshold_min = Sensitivity::High;
};
struct Smaa {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::Smaa";
  enum class Preset : std::uint8_t { Low, Medium, High, Ultra } preset = Preset::High;
};
struct TemporalAntiAliasing {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::TemporalAntiAliasing";
  bool reset = true;
};
struct ChromaticAberration {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::ChromaticAberration";
  float intensity = 0.0F;
  std::uint32_t max_samples = 8;
  friend bool operator==(const ChromaticAberration&, const ChromaticAberration&) = default;
};
struct Vignette {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::Vignette";
  float intensity = 0.0F, radius = 0.75F, smoothness = 5.0F, roundness = 1.0F;
  std::array<float, 2> center{0.5F, 0.5F};
  float edge_compensation = 1.0F;
  std::array<float, 4> color{0, 0, 0, 1};
  friend bool operator==(const Vignette&, const Vignette&) = default;
};
struct LensDistortion {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::LensDistortion";
  float intensity = 0.0F, scale = 1.0F;
  std::array<float, 2> multiplier{1, 1};
  std::array<float, 2> center{0.5F, 0.5F};
  float edge_curvature = 0.0F;
  friend bool operator==(const LensDistortion&, const LensDistortion&) = default;
};
struct MotionBlur {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::MotionBlur";
  float shutter_angle = 0.5F;
  std::uint32_t samples = 3;
  friend bool operator==(const MotionBlur&, const MotionBlur&) = default;
};
struct DeferredPrepass {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::DeferredPrepass";
};
struct MotionVectorPrepass {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::MotionVectorPrepass";
};
// Temporal jitter with its mip bias.
struct TemporalJitter {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::TemporalJitter";
};

// Distance fog with every falloff; the engine draws the linear one
// (`render3d::DistanceFog`, which is kept in step).
struct FogLinear {
  float start = 0, end = 0;
  friend bool operator==(const FogLinear&, const FogLinear&) = default;
};
struct FogExponential {
  float density = 0;
  friend bool operator==(const FogExponential&, const FogExponential&) = default;
};
struct FogExponentialSquared {
  float density = 0;
  friend bool operator==(const FogExponentialSquared&, const FogExponentialSquared&) = default;
};
// Extinction and inscattering per channel for a visibility distance (where
// contrast falls to 2 %).
struct FogAtmospheric {
  float visibility = 0;
  std::array<float, 3> extinction{}, inscattering{};
  friend bool operator==(const FogAtmospheric&, const FogAtmospheric&) = default;
};
struct Fog {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::Fog";
  using Linear = FogLinear;
  using Exponential = FogExponential;
  using ExponentialSquared = FogExponentialSquared;
  using Atmospheric = FogAtmospheric;
  std::variant<Linear, Exponential, ExponentialSquared, Atmospheric> falloff;
  std::array<float, 4> color{0, 0, 0, 1};                 // sRGB
  std::array<float, 4> directional_light_color{0, 0, 0, 0};
  float directional_light_exponent = 8.0F;
  friend bool operator==(const Fog&, const Fog&) = default;
};
// None when the visibility is not a positive finite distance.
std::optional<Fog::Atmospheric> atmospheric(float visibility, std::array<float, 3> color);
// The fog of a record, none when `fog` is 0 or the conversion fails.
std::optional<Fog> fog_of(const CameraEffects& effects);

struct VolumetricFog {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::VolumetricFog";
  std::array<float, 3> ambient_color{1, 1, 1};
  float ambient_intensity = 0.0F;
  float jitter = 0.0F;
  std::uint32_t step_count = 64;
  friend bool operator==(const VolumetricFog&, const VolumetricFog&) = default;
};
struct FogVolume {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::FogVolume";
  std::array<float, 4> fog_color{0, 0, 0, 1};
  float density_factor = 0.1F, absorption = 0.3F, scattering = 0.3F, scattering_asymmetry = 0.5F;
  std::array<float, 3> light_tint{1, 1, 1};
  float light_intensity = 1.0F;
  friend bool operator==(const FogVolume&, const FogVolume&) = default;
};

// --- environment maps

// The hemispherical gradient made from the fog colour (sRGB, opaque).
struct Gradient {
  std::array<float, 3> top{}, horizon{}, bottom{};
  friend bool operator==(const Gradient&, const Gradient&) = default;
};
Gradient gradient_of(std::array<float, 3> fog_color);

// A cube environment: an image of six square faces stacked vertically,
// which is also the memory layout of its six layers.
struct EnvironmentCube {
  render3d::Handle<render3d::Image> image{};
  std::uint32_t face = 0;  // side of each face in pixels
  friend bool operator==(const EnvironmentCube&, const EnvironmentCube&) = default;
};
using EnvironmentSource = std::variant<Gradient, EnvironmentCube>;

struct EnvironmentMapLight {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::EnvironmentMapLight";
  EnvironmentSource source;
  float intensity = 0.0F;
  friend bool operator==(const EnvironmentMapLight&, const EnvironmentMapLight&) = default;
};
// The engine's filtering of a cube into a lighting environment.
struct GeneratedEnvironmentMapLight {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::GeneratedEnvironmentMapLight";
  EnvironmentCube cube;
  float intensity = 0.0F;
  friend bool operator==(const GeneratedEnvironmentMapLight&, const GeneratedEnvironmentMapLight&) = default;
};
struct Skybox {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::Skybox";
  EnvironmentSource source;
  float brightness = 0.0F;
  friend bool operator==(const Skybox&, const Skybox&) = default;
};

// Where environment images may come from: the asset root, the deck's folder
// and its "assets" folder. Unset roots are skipped.
struct EnvironmentRoots {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::EnvironmentRoots";
  std::optional<std::filesystem::path> asset_root;
  std::optional<std::filesystem::path> deck_folder;
};
// The file a document path names: relative, without "..", a regular file
// inside one of the roots (links may not lead out); none otherwise.
std::optional<std::filesystem::path> resolve_environment(const EnvironmentRoots& roots, std::string_view path);

struct LoadedEnvironment;  // a decode in flight (src/camera_env.cpp)

struct EnvironmentImage {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::EnvironmentImage";
  std::string path;
  bool skybox = false;
  float skybox_brightness = 0.0F;  // already scaled
  render3d::Handle<render3d::Image> image{};
  float intensity = 0.0F;  // already scaled
  bool ready = false;
  std::shared_ptr<LoadedEnvironment> load;
};

// The check of a loaded image: its face side, or the message to log.
// `layers` is 6 for an image that is already a cube.
std::expected<std::uint32_t, std::string> cube_face(std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t layers);

// --- multisampling

struct AutoMsaa {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::AutoMsaa";
  bool disabled = false;
};
struct MsaaFollower {
  static constexpr const char* ecs_type_name = "deck_runtime::camera_fx::MsaaFollower";
  std::uint8_t own_samples = 1;
};

// Whether 2x multisampling is usable (false until the probe says so).
bool two_sample_support();
void set_two_sample_support(bool supported);
std::uint32_t msaa_2x_or_4x();
// The automatic sample count of a camera.
std::uint32_t msaa_choice(bool disabled, std::optional<float> target_scale);

// --- systems (exclusive), chained in `CameraEffectsSystems` in Update

void apply_effects(ecs::World& world);
void auto_msaa(ecs::World& world);
void match_target_msaa(ecs::World& world);
void finish_environment(ecs::World& world);
void drop_orphan_volumes(ecs::World& world);
// The probe of 2x multisampling for the system's colour and depth formats.
void detect_msaa_support(ecs::App& app);

class CameraEffectsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  void finish(ecs::App& app) override;
  std::string name() const override { return "deck_runtime::camera_fx::CameraEffectsPlugin"; }
};

namespace detail {
// Step 18 of applying the effects: the environment of a camera.
void apply_environment(ecs::World& world, ecs::Entity camera, const CameraEffects& effects);
}  // namespace detail

}  // namespace deck_runtime::camera_fx
