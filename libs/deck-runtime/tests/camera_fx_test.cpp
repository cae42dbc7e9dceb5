#include "deck_runtime/camera_fx.hpp"

#include <gtest/gtest.h>

#include "render3d/light.hpp"
#include "render3d/plugin.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::camera_fx;
using render3d::Camera3d;
using render3d::Tonemapping;

class CameraFx : public ::testing::Test {
 public:
  void SetUp() override {
    set_two_sample_support(false);
    app.add_plugins(CameraEffectsPlugin{});
  }
  void TearDown() override { set_two_sample_support(false); }
  ecs::Entity camera(std::uint32_t samples = 4, bool hdr = false, float scale = 1.0F) {
    Camera3d c3;
    c3.msaa_samples = samples;
    c3.hdr = hdr;
    c3.tonemapping = Tonemapping::AcesFitted;
    return app.world().spawn(window::Camera{window::RenderTarget::texture(gpu::Texture{}, scale)}, c3);
  }
  void set(ecs::Entity e, CameraEffects fx) { app.world().insert(e, std::move(fx)); }
  void edit(ecs::Entity e, auto&& change) {
    change(**app.world().get_mut<CameraEffects>(e));
    app.update();
  }
  const Camera3d& cam(ecs::Entity e) { return *app.world().get<Camera3d>(e); }
  template <class C>
  bool has(ecs::Entity e) {
    return app.world().has<C>(e);
  }
  ecs::App app;
};

TEST_F(CameraFx, DefaultsAddNothingAndTurnToneMappingOff) {
  const ecs::Entity e = camera(4);
  set(e, CameraEffects::default_());
  app.update();
  EXPECT_FALSE(cam(e).hdr);
  EXPECT_EQ(cam(e).msaa_samples, 4U) << "the sample count is left as it was";
  EXPECT_EQ(cam(e).tonemapping, Tonemapping::None);
  EXPECT_FALSE(has<render3d::DistanceFog>(e) || has<Fog>(e) || has<render3d::Fxaa>(e) ||
               has<ScreenSpaceReflections>(e) || has<ScreenSpaceAmbientOcclusion>(e) || has<MotionBlur>(e) ||
               has<Vignette>(e) || has<VolumetricFog>(e) || has<deck_runtime::final_fx::FinalEffects>(e));
  ASSERT_TRUE(has<EffectsState>(e));
  EXPECT_EQ(app.world().get<EffectsState>(e)->samples, 4U);
}

TEST_F(CameraFx, ReflectionsTakeHdrAndOneSampleAndGiveThemBack) {
  struct Case {
    const char* name;
    bool had_hdr, bloom;
    bool hdr_after_off;
  } cases[] = {
      {"a plain camera", false, false, false},
      {"a camera with HDR of its own", true, false, true},
      {"a camera with bloom", true, true, true},
  };
  for (const auto& c : cases) {
    const ecs::Entity e = camera(4, c.had_hdr);
    if (c.bloom) app.world().insert(e, render3d::Bloom{});
    set(e, CameraEffects::default_());
    app.update();
    edit(e, [](CameraEffects& fx) { fx.ssr = true; });
    EXPECT_TRUE(cam(e).hdr) << c.name;
    EXPECT_EQ(cam(e).msaa_samples, 1U) << c.name;
    EXPECT_TRUE(has<ScreenSpaceReflections>(e)) << c.name;
    EXPECT_TRUE(has<DeferredPrepass>(e) == false) << c.name << ": prepasses are never added here";
    edit(e, [](CameraEffects& fx) { fx.ssr = false; });
    EXPECT_EQ(cam(e).hdr, c.hdr_after_off) << c.name;
    EXPECT_EQ(cam(e).msaa_samples, 4U) << c.name << ": the remembered count comes back";
    EXPECT_FALSE(has<ScreenSpaceReflections>(e)) << c.name;
  }
}

TEST_F(CameraFx, TemporalAntiAliasingKeepsPrepassesOnlyWhileOnOrOwned) {
  const ecs::Entity fresh = camera();
  const ecs::Entity owning = camera();
  app.world().insert(owning, render3d::DepthPrepass{});
  app.world().insert(owning, MotionVectorPrepass{});
  app.world().insert(owning, TemporalJitter{});
  set(fresh, CameraEffects::default_());
  set(owning, CameraEffects::default_());
  app.update();
  // What TAA needs is put on by the engine side; this Part only keeps it.
  app.world().insert(fresh, render3d::DepthPrepass{});
  app.world().insert(fresh, MotionVectorPrepass{});
  app.world().insert(fresh, TemporalJitter{});
  for (const ecs::Entity e : {fresh, owning}) edit(e, [](CameraEffects& fx) { fx.antialias = 3; });
  for (const ecs::Entity e : {fresh, owning}) {
    EXPECT_TRUE(has<render3d::DepthPrepass>(e) && has<MotionVectorPrepass>(e) && has<TemporalJitter>(e));
    EXPECT_TRUE(has<TemporalAntiAliasing>(e));
    EXPECT_EQ(cam(e).msaa_samples, 1U);
  }
  for (const ecs::Entity e : {fresh, owning}) edit(e, [](CameraEffects& fx) { fx.antialias = 0; });
  EXPECT_FALSE(has<render3d::DepthPrepass>(fresh) || has<MotionVectorPrepass>(fresh) || has<TemporalJitter>(fresh));
  EXPECT_TRUE(has<render3d::DepthPrepass>(owning) && has<MotionVectorPrepass>(owning) && has<TemporalJitter>(owning))
      << "what the camera had before stays";
  EXPECT_FALSE(has<TemporalAntiAliasing>(fresh));
  EXPECT_EQ(cam(fresh).msaa_samples, 4U);
}

TEST_F(CameraFx, AntiAliasingCodesPickOneFilter) {
  const ecs::Entity e = camera();
  set(e, CameraEffects::default_());
  app.update();
  struct Case {
    std::uint8_t code;
    bool fxaa, smaa, taa;
  } cases[] = {{1, true, false, false}, {2, false, true, false}, {3, false, false, true},
               {200, false, false, true}, {0, false, false, false}};
  for (const auto& c : cases) {
    edit(e, [&](CameraEffects& fx) { fx.antialias = c.code; });
    EXPECT_EQ(has<render3d::Fxaa>(e), c.fxaa) << int(c.code);
    EXPECT_EQ(has<Smaa>(e), c.smaa) << int(c.code);
    EXPECT_EQ(has<TemporalAntiAliasing>(e), c.taa) << int(c.code);
  }
}

TEST_F(CameraFx, FogFalloffs) {
  struct Case {
    const char* name;
    std::uint8_t code;
    float density;
    int kind;  // -1 none, else the variant index
    float value;
    bool engine_fog;
  } cases[] = {
      {"off", 0, 0.1F, -1, 0, false},
      {"linear", 1, 0.1F, 0, 8.0F, true},
      {"exponential", 2, 0.1F, 1, 0.05F, false},
      {"exponential squared", 3, 0.3F, 2, 0.15F, false},
      {"atmospheric", 4, 0.1F, 3, 40.0F, false},
      {"atmospheric at density 0", 4, 0.0F, 3, 400.0F, false},
      {"codes above 4 are atmospheric", 9, 0.0F, 3, 400.0F, false},
  };
  const ecs::Entity e = camera();
  for (const auto& c : cases) {
    CameraEffects fx;
    fx.fog = c.code;
    fx.fog_density = c.density;
    fx.fog_color = {0.5F, 0.25F, 0.0F};
    set(e, fx);
    app.update();
    EXPECT_EQ(has<render3d::DistanceFog>(e), c.engine_fog) << c.name;
    const Fog* fog = app.world().get<Fog>(e);
    if (c.kind < 0) {
      EXPECT_FALSE(fog) << c.name;
      continue;
    }
    ASSERT_TRUE(fog) << c.name;
    ASSERT_EQ(static_cast<int>(fog->falloff.index()), c.kind) << c.name;
    float value = 0;
    if (const auto* l = std::get_if<Fog::Linear>(&fog->falloff)) value = l->start;
    if (const auto* x = std::get_if<Fog::Exponential>(&fog->falloff)) value = x->density;
    if (const auto* x = std::get_if<Fog::ExponentialSquared>(&fog->falloff)) value = x->density;
    if (const auto* a = std::get_if<Fog::Atmospheric>(&fog->falloff)) value = a->visibility;
    EXPECT_FLOAT_EQ(value, c.value) << c.name;
    EXPECT_EQ(fog->color, (std::array<float, 4>{0.5F, 0.25F, 0.0F, 1.0F})) << c.name;
    EXPECT_EQ(fog->directional_light_color, (std::array<float, 4>{0, 0, 0, 0})) << c.name;
    EXPECT_EQ(fog->directional_light_exponent, 8.0F) << c.name;
  }
}

TEST(CameraFxRules, ToneMappingUsesTheLowThreeBits) {
  const Tonemapping expected[8] = {Tonemapping::None,
                                   Tonemapping::AcesFitted,
                                   Tonemapping::AgX,
                                   Tonemapping::TonyMcMapface,
                                   Tonemapping::Reinhard,
                                   Tonemapping::ReinhardLuminance,
                                   Tonemapping::BlenderFilmic,
                                   Tonemapping::SomewhatBoringDisplayTransform};
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(tonemapping_of(static_cast<std::uint8_t>(code)), expected[code & 7]) << code;
  EXPECT_EQ(tonemapping_of(9), tonemapping_of(1));
}

TEST(CameraFxRules, QualityLevelsLowerTheRecord) {
  CameraEffects rich;
  rich.ssr = rich.ssao = rich.volumetric_fog = rich.auto_exposure = true;
  rich.antialias = 3;
  rich.motion_blur = 180;
  struct Case {
    RenderQuality quality;
    std::string_view name;
    bool msaa_off, ssr, ssao, fog_volume, exposure;
    std::uint8_t antialias;
    float blur;
  } cases[] = {
      {{RenderQuality::Full}, "Full", false, true, true, true, true, 3, 180},
      {{RenderQuality::Reduced}, "Reduced", true, false, false, true, true, 1, 0},
      {{RenderQuality::Low}, "Low", true, false, false, false, false, 1, 0},
  };
  for (const auto& c : cases) {
    const CameraEffects out = c.quality.camera(rich);
    EXPECT_EQ(c.quality.name(), c.name);
    EXPECT_EQ(out.msaa_off, c.msaa_off) << c.name;
    EXPECT_EQ(out.ssr, c.ssr) << c.name;
    EXPECT_EQ(out.ssao, c.ssao) << c.name;
    EXPECT_EQ(out.volumetric_fog, c.fog_volume) << c.name;
    EXPECT_EQ(out.auto_exposure, c.exposure) << c.name;
    EXPECT_EQ(out.antialias, c.antialias) << c.name;
    EXPECT_EQ(out.motion_blur, c.blur) << c.name;
  }
  CameraEffects none;
  EXPECT_EQ(RenderQuality{RenderQuality::Low}.camera(none).antialias, 0) << "lowering never raises";
}

TEST_F(CameraFx, LensEffectsAndMotionBlurSettings) {
  const ecs::Entity e = camera();
  CameraEffects fx;
  fx.chromatic_aberration = 0.5F;
  fx.vignette = 0.7F;
  fx.lens_distortion = 0.5F;
  fx.motion_blur = 180.0F;
  set(e, fx);
  app.update();
  ASSERT_TRUE(has<ChromaticAberration>(e) && has<Vignette>(e) && has<LensDistortion>(e));
  EXPECT_FLOAT_EQ(app.world().get<ChromaticAberration>(e)->intensity, 0.03F);
  EXPECT_EQ(app.world().get<ChromaticAberration>(e)->max_samples, 8U);
  EXPECT_FLOAT_EQ(app.world().get<Vignette>(e)->intensity, 0.7F);
  EXPECT_FLOAT_EQ(app.world().get<LensDistortion>(e)->intensity, 0.25F);
  EXPECT_FLOAT_EQ(app.world().get<LensDistortion>(e)->scale, 1.2F);
  ASSERT_TRUE(has<MotionBlur>(e)) << "the native platform draws motion blur";
  EXPECT_EQ(app.world().get<MotionBlur>(e)->shutter_angle, 180.0F);
  EXPECT_EQ(app.world().get<MotionBlur>(e)->samples, 3U);
  edit(e, [](CameraEffects& f) { f.chromatic_aberration = f.vignette = f.lens_distortion = f.motion_blur = 0; });
  EXPECT_FALSE(has<ChromaticAberration>(e) || has<Vignette>(e) || has<LensDistortion>(e) || has<MotionBlur>(e));
}

TEST_F(CameraFx, FogVolumesAreNeverReusedOnceDropped) {
  const ecs::Entity e = camera();
  CameraEffects fx;
  fx.volumetric_fog = true;
  fx.volumetric_density = 0.4F;
  set(e, fx);
  app.update();
  const auto volume = app.world().get<EffectsState>(e)->fog_volume;
  ASSERT_TRUE(volume && app.world().is_alive(*volume));
  EXPECT_EQ(app.world().get<FogVolumeOf>(*volume)->camera, e);
  EXPECT_FLOAT_EQ(app.world().get<FogVolume>(*volume)->density_factor, 0.4F);
  EXPECT_EQ(app.world().get<render3d::Transform>(*volume)->scale, (render3d::Vec3{80, 80, 80}));
  EXPECT_EQ(app.world().get<VolumetricFog>(e)->step_count, 64U);

  edit(e, [](CameraEffects& f) { f.fog_volume = FogVolumePlacement{{1, 2, 3}, {4, 5, 6}}; });
  EXPECT_EQ(app.world().get<EffectsState>(e)->fog_volume, volume) << "a change updates the same volume";
  EXPECT_EQ(app.world().get<render3d::Transform>(*volume)->translation, (render3d::Vec3{1, 2, 3}));

  edit(e, [](CameraEffects& f) { f.volumetric_fog = false; });
  EXPECT_FALSE(app.world().is_alive(*volume));
  EXPECT_FALSE(has<VolumetricFog>(e));
  EXPECT_FALSE(app.world().get<EffectsState>(e)->fog_volume);
  edit(e, [](CameraEffects& f) { f.volumetric_fog = true; });
  const auto again = app.world().get<EffectsState>(e)->fog_volume;
  ASSERT_TRUE(again && app.world().is_alive(*again));
  EXPECT_NE(*again, *volume);

  (void)app.world().remove<CameraEffects>(e);
  app.update();
  EXPECT_FALSE(app.world().is_alive(*again)) << "a volume without its effects goes";
}

TEST(CameraFxMsaa, TheAutomaticChoice) {
  struct Case {
    const char* name;
    bool two_samples, disabled;
    std::optional<float> scale;
    std::uint32_t expected;
  } cases[] = {
      {"2x on a scale 2 target", true, false, 2.0F, 2},
      {"scale 1 gets 4", true, false, 1.0F, 4},
      {"scale 2 without 2x support", false, false, 2.0F, 4},
      {"unknown target", true, false, std::nullopt, 4},
      {"disabled", true, true, 2.0F, 1},
  };
  for (const auto& c : cases) {
    set_two_sample_support(c.two_samples);
    EXPECT_EQ(msaa_choice(c.disabled, c.scale), c.expected) << c.name;
    EXPECT_EQ(msaa_2x_or_4x(), c.two_samples ? 2U : 4U) << c.name;
  }
  set_two_sample_support(false);
}

TEST_F(CameraFx, AutoMsaaWaitsWhileEffectsForbidIt) {
  set_two_sample_support(true);
  const ecs::Entity e = camera(1, false, 2.0F);
  app.world().insert(e, AutoMsaa{});
  CameraEffects fx;
  fx.ssr = true;
  set(e, fx);
  app.update();
  EXPECT_EQ(app.world().get<EffectsState>(e)->samples, 2U) << "the choice is remembered";
  EXPECT_EQ(cam(e).msaa_samples, 1U) << "reflections keep one sample";
  edit(e, [](CameraEffects& f) { f.ssr = false; });
  EXPECT_EQ(cam(e).msaa_samples, 2U);
  app.world().insert(e, AutoMsaa{true});
  app.update();
  EXPECT_EQ(cam(e).msaa_samples, 1U);
}

TEST_F(CameraFx, CamerasSharingATargetFollowTheEffectsCamera) {
  const ecs::Entity window_a = app.world().spawn(window::Window{});
  const ecs::Entity window_b = app.world().spawn(window::Window{});
  const auto on = [](ecs::Entity w) { return window::Camera{window::RenderTarget::window(window::WindowRef::of(w))}; };
  Camera3d c3;
  c3.msaa_samples = 4;
  const ecs::Entity effects = app.world().spawn(on(window_a), c3, CameraEffects{});
  Camera3d own;
  own.msaa_samples = 1;
  const ecs::Entity ui = app.world().spawn(on(window_a), own);
  const ecs::Entity elsewhere = app.world().spawn(on(window_b), own);
  app.update();
  EXPECT_EQ(cam(ui).msaa_samples, 4U);
  ASSERT_TRUE(has<MsaaFollower>(ui));
  EXPECT_EQ(app.world().get<MsaaFollower>(ui)->own_samples, 1U);
  EXPECT_EQ(cam(elsewhere).msaa_samples, 1U);
  EXPECT_FALSE(has<MsaaFollower>(elsewhere));

  (void)app.world().remove<CameraEffects>(effects);
  app.update();
  EXPECT_EQ(cam(ui).msaa_samples, 1U) << "back to its own count";
  EXPECT_FALSE(has<MsaaFollower>(ui));
}

}  // namespace

namespace {

TEST_F(CameraFx, WholeFrameEffectsComeAndGoWithAnEnabledEffect) {
  using deck_model::EffectInstance;
  using deck_runtime::final_fx::FinalEffects;
  const ecs::Entity e = camera();
  CameraEffects fx;
  EffectInstance off("invert");
  off.enabled = false;
  fx.final_effects = FinalEffects::new_({off}, 1920, 1080);
  set(e, fx);
  app.update();
  EXPECT_FALSE(has<FinalEffects>(e)) << "only disabled effects: nothing attached";
  edit(e, [](CameraEffects& f) { f.final_effects = FinalEffects::new_({EffectInstance("invert")}, 1280, 720); });
  ASSERT_TRUE(has<FinalEffects>(e));
  EXPECT_EQ(app.world().get<FinalEffects>(e)->width, 1280.0F);
  edit(e, [](CameraEffects& f) { f.final_effects = FinalEffects{}; });
  EXPECT_FALSE(has<FinalEffects>(e));
}

}  // namespace
