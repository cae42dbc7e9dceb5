// Camera effects: the record turned into the camera's post-processing.
#include "deck_runtime/camera_fx.hpp"

#include <algorithm>
#include <cmath>

#include "camera_components.hpp"
#include "deck_runtime/preflight.hpp"
#include "ecs/render.hpp"
#include "render3d/light.hpp"
#include "render3d/plugin.hpp"
#include "window/window.hpp"

namespace deck_runtime::camera_fx {

// Turns a camera's effects record into the components and Camera3d fields that rendering works
// from. apply_effects collects the cameras whose record changed and hands each to apply_one, which
// keeps what the camera had of its own in EffectsState and then inserts or drops one component per
// effect. The plugin chains this ahead of the multisampling, environment and orphan-volume
// systems, because they build on what it wrote. Quality reduction stands apart from that path: it
// edits a copy of the record and touches no world.
std::string_view RenderQuality::name() const {
  switch (level) {
    case Full: return "Full";
    case Reduced: return "Reduced";
    case Low: return "Low";
  }
  return "Full";
}

// Reduction only takes things away, so an effect the record leaves off stays off. The min turns
// antialias modes 2 and 3 into 1 but keeps 0 at 0.
CameraEffects RenderQuality::camera(CameraEffects fx) const {
  if (level == Full) return fx;
  fx.msaa_off = true;
  fx.ssao = false;
  fx.ssr = false;
  fx.motion_blur = 0.0F;
  fx.antialias = std::min<std::uint8_t>(fx.antialias, 1);
  if (level == Low) {
    fx.volumetric_fog = false;
    fx.auto_exposure = false;
  }
  return fx;
}

// Just the low three bits count: a code of 9 picks the same curve as 1, since 9 & 7 = 1. The
// default branch therefore stands for 7 alone.
render3d::Tonemapping tonemapping_of(std::uint8_t code) {
  using render3d::Tonemapping;
  // The engine draws every one of these; its TonyMcMapface, Blender Filmic
  // and somewhat-boring display transform are its own analytic stand-ins for
  // the original look-up tables.
  switch (code & 7) {
    case 0: return Tonemapping::None;
    case 1: return Tonemapping::AcesFitted;
    case 2: return Tonemapping::AgX;
    case 3: return Tonemapping::TonyMcMapface;
    case 4: return Tonemapping::Reinhard;
    case 5: return Tonemapping::ReinhardLuminance;
    case 6: return Tonemapping::BlenderFilmic;
    default: return Tonemapping::SomewhatBoringDisplayTransform;
  }
}

// Zero, negative, NaN and infinite distances give no value, which also guards the division. A
// visibility of 100 gives k = ln 50 / 100, about 0.039, in all three extinction channels, while
// inscattering is k scaled by the clamped colour.
std::optional<Fog::Atmospheric> atmospheric(float visibility, std::array<float, 3> color) {
  if (!std::isfinite(visibility) || !(visibility > 0.0F)) return std::nullopt;
  // Contrast falls to 2 % at the visibility distance: e^(-k d) = 0.02.
  const float k = std::log(50.0F) / visibility;
  Fog::Atmospheric a;
  a.visibility = visibility;
  for (std::size_t i = 0; i < 3; ++i) {
    const float c = std::clamp(color[i], 0.0F, 1.0F);
    a.extinction[i] = k;
    a.inscattering[i] = k * c;
  }
  return a;
}

std::optional<Fog> fog_of(const CameraEffects& fx) {
  if (fx.fog == 0) return std::nullopt;
  Fog fog;
  fog.color = {fx.fog_color[0], fx.fog_color[1], fx.fog_color[2], 1.0F};
  // The halving reaches every falloff except the linear one, which works from start and end
  // distances.
  const float density = fx.fog_density * 0.5F;
  switch (fx.fog) {
    case 1: fog.falloff = Fog::Linear{fx.fog_start, fx.fog_end}; break;
    case 2: fog.falloff = Fog::Exponential{density}; break;
    case 3: fog.falloff = Fog::ExponentialSquared{density}; break;
    default: {
      // Codes above 3 all land here. A fog_density of 0.04 is halved to 0.02 and gives a
      // visibility of 100; the floor of 0.005 prevents a division by zero and caps the visibility
      // at 400.
      const auto a = atmospheric(2.0F / std::max(density, 0.005F), fx.fog_color);
      if (!a) return std::nullopt;
      fog.falloff = *a;
    }
  }
  return fog;
}

namespace {

using components::drop;
using components::put;

// A component that is already there keeps its settings when the record is applied again. Where the
// record itself supplies the values, apply_one calls put instead.
template <class C>
void add_if_absent(ecs::World& world, ecs::Entity e, C value) {
  if (!world.has<C>(e)) world.insert(e, std::move(value));
}
// This can only remove. A prepass that is wanted but absent is not added here.
template <class C>
void keep_if(ecs::World& world, ecs::Entity e, bool keep) {
  if (!keep) drop<C>(world, e);
}

render3d::Color srgb(std::array<float, 3> c) { return render3d::Color::srgb(c[0], c[1], c[2], 1.0F); }

// The entity must have a Camera3d, as the lookup is dereferenced at once; the query in
// apply_effects selects only such entities. Steps 2 to 5 compare against this copy of the old
// camera and collect their result in next.
void apply_one(ecs::World& world, ecs::Entity e, const CameraEffects& fx) {
  const render3d::Camera3d camera = *world.get<render3d::Camera3d>(e);
  const bool bloom = world.has<render3d::Bloom>(e);
  // 1. What the camera had of its own.
  EffectsState state;
  // The camera's own values are recorded on the first application only. On later ones the camera
  // already holds values written here, so reading them again would lose the originals.
  const EffectsState* before = world.get<EffectsState>(e);
  if (before) {
    state = *before;
  } else {
    state.samples = camera.msaa_samples;
    state.had_depth_prepass = world.has<render3d::DepthPrepass>(e);
    state.had_normal_prepass = world.has<render3d::NormalPrepass>(e);
    state.had_deferred_prepass = world.has<DeferredPrepass>(e);
    state.had_motion_vector_prepass = world.has<MotionVectorPrepass>(e);
    state.had_temporal_jitter = world.has<TemporalJitter>(e);
    state.owns_hdr = false;
  }
  // Read before step 2 changes it, so that step 4 still knows HDR was owned here when the new
  // record no longer asks for it.
  const bool owned_before = state.owns_hdr;
  // 2. HDR ownership.
  if (fx.hdr()) {
    // A camera that came with HDR and has no bloom leaves the flag as it was, so its own HDR is
    // not switched off later. Once set, the flag survives further applications until the record
    // stops needing HDR.
    if (bloom || !camera.hdr) state.owns_hdr = true;
  } else {
    state.owns_hdr = false;
  }
  // For the sample count, a stored state brings the remembered value back once nothing forces 1.
  // On the first application there is nothing to restore, so the count stays as it is.
  render3d::Camera3d next = camera;
  // 3. Multisampling.
  if (fx.msaa_off || fx.ssr || fx.ssao || fx.antialias != 0)
    next.msaa_samples = 1;
  else if (before)
    next.msaa_samples = before->samples;
  // 4. HDR.
  if (fx.hdr())
    next.hdr = true;
  else if (owned_before && !bloom)
    next.hdr = false;
  // 5. Tone mapping.
  next.tonemapping = tonemapping_of(fx.tonemapping);
  // The camera is written only when one of the three fields differs, so reapplying an equal record
  // leaves it untouched.
  if (!(next.msaa_samples == camera.msaa_samples && next.hdr == camera.hdr &&
        next.tonemapping == camera.tonemapping))
    if (auto c = world.get_mut<render3d::Camera3d>(e)) **c = next;
  // 6. Whole-frame effects.
  if (!fx.final_effects.is_empty())
    put(world, e, fx.final_effects);
  else
    drop<final_fx::FinalEffects>(world, e);
  // 7.-9.
  if (fx.ssao)
    add_if_absent(world, e, ScreenSpaceAmbientOcclusion{});
  else
    drop<ScreenSpaceAmbientOcclusion>(world, e);
  if (fx.ssr)
    add_if_absent(world, e, ScreenSpaceReflections{});
  else
    drop<ScreenSpaceReflections>(world, e);
  if (fx.auto_exposure)
    add_if_absent(world, e, AutoExposure{});
  else
    drop<AutoExposure>(world, e);
  // 10. Post-process anti-aliasing.
  const std::uint8_t aa = std::min<std::uint8_t>(fx.antialias, 3);
  // With the mode capped at 3, at most one of the three branches adds its components and the
  // others drop theirs, so changing mode leaves nothing of the old one behind.
  if (aa == 1) {
    add_if_absent(world, e, render3d::Fxaa{});
    add_if_absent(world, e, FxaaSettings{});
  } else {
    drop<render3d::Fxaa>(world, e);
    drop<FxaaSettings>(world, e);
  }
  if (aa == 2)
    add_if_absent(world, e, Smaa{});
  else
    drop<Smaa>(world, e);
  if (aa == 3)
    add_if_absent(world, e, TemporalAntiAliasing{});
  else
    drop<TemporalAntiAliasing>(world, e);
  // 11.-13. Lens effects.
  if (fx.chromatic_aberration > 0.0F)
    put(world, e, ChromaticAberration{fx.chromatic_aberration * 0.06F, 8});
  else
    drop<ChromaticAberration>(world, e);
  if (fx.vignette > 0.0F) {
    Vignette v;
    v.intensity = fx.vignette;
    put(world, e, v);
  } else {
    drop<Vignette>(world, e);
  }
  // A strength of 0.5 gives intensity 0.25 and scale 1.2.
  if (fx.lens_distortion > 0.0F) {
    LensDistortion d;
    d.intensity = 0.5F * fx.lens_distortion;
    d.scale = 1.0F + 0.4F * fx.lens_distortion;
    put(world, e, d);
  } else {
    drop<LensDistortion>(world, e);
  }
  // 14. Motion blur, where the platform draws it.
  const bool blur_allowed =
      !preflight::Capabilities::output(preflight::Capabilities::current(), preflight::OutputFeature::MotionBlur);
  // When the capability lookup reports a value for motion blur, the effect is dropped whatever its
  // strength. Step 15 uses the same flag, so a blur that is not drawn does not hold on to the
  // motion vectors.
  const bool blur = blur_allowed && fx.motion_blur > 0.0F;
  if (blur)
    put(world, e, MotionBlur{fx.motion_blur, 3});
  else
    drop<MotionBlur>(world, e);
  // 15. Prepasses go when nothing needs them and the camera did not have them.
  const bool taa = aa == 3;
  keep_if<render3d::DepthPrepass>(world, e, fx.ssao || fx.ssr || taa || state.had_depth_prepass);
  keep_if<render3d::NormalPrepass>(world, e, fx.ssao || state.had_normal_prepass);
  keep_if<DeferredPrepass>(world, e, fx.ssr || state.had_deferred_prepass);
  keep_if<MotionVectorPrepass>(world, e, blur || taa || state.had_motion_vector_prepass);
  keep_if<TemporalJitter>(world, e, taa || state.had_temporal_jitter);
  // 16. Distance fog; the engine draws the linear falloff.
  if (const auto fog = fog_of(fx)) {
    put(world, e, *fog);
    // Moving from linear to another falloff must remove DistanceFog, or the old linear fog would
    // stay on the camera beside the new one.
    if (const auto* linear = std::get_if<Fog::Linear>(&fog->falloff)) {
      const render3d::DistanceFog engine{srgb(fx.fog_color), linear->start, linear->end};
      const auto* now = world.get<render3d::DistanceFog>(e);
      if (!now || !(now->color == engine.color && now->start == engine.start && now->end == engine.end))
        world.insert(e, engine);
    } else
      drop<render3d::DistanceFog>(world, e);
  } else {
    drop<Fog>(world, e);
    drop<render3d::DistanceFog>(world, e);
  }
  // 17. Volumetric fog and its volume.
  if (fx.volumetric_fog) {
    put(world, e, VolumetricFog{{1, 1, 1}, 0.0F, 0.0F, 64});
    // Without a placement the volume is centred on the origin and measures 80 along each axis. The
    // size travels as the transform's scale.
    const FogVolumePlacement place = fx.fog_volume.value_or(FogVolumePlacement{{0, 0, 0}, {80, 80, 80}});
    render3d::Transform t;
    t.translation = {place.center[0], place.center[1], place.center[2]};
    t.scale = {place.size[0], place.size[1], place.size[2]};
    FogVolume volume;
    volume.fog_color = {fx.fog_color[0], fx.fog_color[1], fx.fog_color[2], 1.0F};
    volume.density_factor = fx.volumetric_density;
    // The volume is an entity of its own and is reused while it lives. If it was despawned
    // elsewhere, a new one is spawned, with FogVolumeOf naming the camera so that
    // drop_orphan_volumes can find it.
    if (state.fog_volume && world.is_alive(*state.fog_volume)) {
      put(world, *state.fog_volume, volume);
      put(world, *state.fog_volume, t);
    } else {
      state.fog_volume = world.spawn(volume, t, FogVolumeOf{e});
    }
  } else {
    if (state.fog_volume && world.is_alive(*state.fog_volume)) world.despawn(*state.fog_volume);
    // Forgetting the entity makes the next switch-on spawn a fresh volume.
    state.fog_volume.reset();
    drop<VolumetricFog>(world, e);
  }
  // 18. Environment.
  detail::apply_environment(world, e, fx);
  // 19.
  world.insert(e, state);
}

}  // namespace

void apply_effects(ecs::World& world) {
  const ecs::Tick last = world.last_change_tick();
  // Matches are copied out first because apply_one spawns, inserts and removes, which must not
  // happen while the query is being walked.
  std::vector<std::pair<ecs::Entity, CameraEffects>> changed;
  for (auto [e, fx] : world.query<ecs::Entity, const CameraEffects, ecs::With<render3d::Camera3d>>()) {
    const ecs::ComponentTicks* ticks = world.component_ticks<CameraEffects>(e);
    if (ticks && ticks->changed > last) changed.emplace_back(e, fx);
  }
  for (const auto& [e, fx] : changed) apply_one(world, e, fx);
}

// Covers what apply_one cannot: a camera that died or lost its record is not visited there, so its
// volume would stay behind.
void drop_orphan_volumes(ecs::World& world) {
  std::vector<ecs::Entity> orphans;
  for (auto [e, of] : world.query<ecs::Entity, const FogVolumeOf>())
    if (!world.is_alive(of.camera) || !world.has<CameraEffects>(of.camera)) orphans.push_back(e);
  for (const ecs::Entity e : orphans) world.despawn(e);
}

void CameraEffectsPlugin::build(ecs::App& app) {
  // auto_msaa needs the EffectsState that apply_effects inserts, and match_target_msaa needs the
  // counts both have settled. Another order would let followers copy a stale count.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("deck_runtime::camera_fx::apply_effects", apply_effects),
                             ecs::system("deck_runtime::camera_fx::auto_msaa", auto_msaa),
                             ecs::system("deck_runtime::camera_fx::match_target_msaa", match_target_msaa),
                             ecs::system("deck_runtime::camera_fx::finish_environment", finish_environment),
                             ecs::system("deck_runtime::camera_fx::drop_orphan_volumes", drop_orphan_volumes))
                      .in_set(CameraEffectsSystems::set()));
}

// The probe needs a render device; if none is found at this point, the support flag keeps its
// value.
void CameraEffectsPlugin::finish(ecs::App& app) { detect_msaa_support(app); }

}  // namespace deck_runtime::camera_fx
