// The families on the GPU against their CPU operations,
// the stroke's GPU dashes against their formula, and a dashed stroke drawn
// through the read-back path.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "deck_effects/desktop.hpp"
#include "deck_effects/fx/grade.hpp"
#include "deck_effects/fx/shadow.hpp"
#include "deck_effects/gpu/families.hpp"
#include "deck_effects/gpu/readback.hpp"
#include "deck_effects/gpu/renderer.hpp"
#include "deck_effects/padding.hpp"
#include "effect_checks.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
using deck_effects::gpu::EffectRenderer;
using deck_effects::gpu::PoolTex;
using deck_effects::gpu::TexturePool;
using Stop = deck_model::effect_data::EffectGradientStop;
using deck_model::effect_data::LiquifyMode;
using deck_effects_test::row;
using deck_effects_test::max_difference;
using deck_effects_test::with_strokes;
using deck_effects_test::with_stops;
using deck_effects_test::with_curves;

// Two shapes with soft edges on a layer of 60 x 44 points, padded by 6 on
// every side: a disc with a colour ramp and a rounded bar of half-covered
// colour, its edge two texels wide.
Image two_shapes(float density) {
  // The 6 points here have to stay equal to the padding in two_shapes_ctx, because the context is
  // what tells both operations where the layer starts inside this picture.
  const float pad = 6;
  // The padding is added in points before scaling, so density 1 gives a picture of 72 x 56 texels
  // and density 2 one of 144 x 112.
  const auto w = static_cast<std::uint32_t>((60 + 2 * pad) * density);
  const auto h = static_cast<std::uint32_t>((44 + 2 * pad) * density);
  Image image(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Takes the texel's centre back to layer points. At density 1 texel 0 lands at -5.5, inside
      // the padding, and texel 6 at 0.5, the first one on the layer.
      const float lx = (static_cast<float>(x) + 0.5F) / density - pad;
      const float ly = (static_cast<float>(y) + 0.5F) / density - pad;
      // Coverage is 0.5 exactly on the radius of 12 points. Scaling the distance by density and
      // halving it keeps the ramp two texels wide at every density: one texel inside the edge
      // gives 1 / 2 + 0.5 = 1, one texel outside gives 0.
      const float disc =
          std::clamp((12 - std::hypot(lx - 18, ly - 20)) * density / 2 + 0.5F, 0.0F, 1.0F);
      // Distance to a core box of half extents 8 x 14 around (44, 24), zero inside it on each
      // axis. Rounding that box by 3 points makes the bar span 33 to 55 across and 7 to 41 down,
      // clear of the disc, which ends at 30.
      const float qx = std::max(std::abs(lx - 44) - 8, 0.0F);
      const float qy = std::max(std::abs(ly - 24) - 14, 0.0F);
      // The factor of 0.85 caps the coverage, so the whole inside of the bar is translucent and
      // not just its rim. An effect that mishandles partial alpha then differs over a large area.
      const float bar =
          std::clamp((3 - std::hypot(qx, qy)) * density / 2 + 0.5F, 0.0F, 1.0F) * 0.85F;
      // Colours are premultiplied: each channel carries the coverage. Over the disc red climbs
      // from 0.1 at x = 6 to 0.5 at x = 30, while blue falls from about 0.82 at the top to 0.27 at
      // the bottom.
      const Texel a{lx / 60 * disc, 0.3F * disc, (1 - ly / 44) * disc, disc};
      const Texel b{0.9F * bar, 0.7F * bar, 0.1F * bar, bar};
      // Premultiplied source-over with the disc on top of the bar. Where the disc is absent its
      // alpha of 0 lets the bar through unchanged.
      image.set(x, y,
                {a[0] + b[0] * (1 - a[3]), a[1] + b[1] * (1 - a[3]), a[2] + b[2] * (1 - a[3]),
                 a[3] + b[3] * (1 - a[3])});
    }
  return image;
}

// Must describe the same layer as two_shapes at the same density: 60 x 44 points with 6 of
// padding. A caller passes one density to both.
EffectCtx two_shapes_ctx(float density) { return EffectCtx::padded({60, 44}, density, 6); }

// The picture is wider than it is high and no two of its texels are equal, so a lookup that swaps
// or mirrors the axes gives a different result. One texel is half-covered premultiplied green and
// one is fully clear, which brings alpha into the sampling.
Image pattern() {
  Image image(3, 2);
  image.set(0, 0, {1, 0, 0, 1});
  image.set(1, 0, {0, 0.5F, 0, 0.5F});
  image.set(2, 0, {0, 0, 1, 1});
  image.set(0, 1, {0.2F, 0.2F, 0.2F, 1});
  image.set(1, 1, {1, 1, 0, 1});
  image.set(2, 1, {0, 0, 0, 0});
  return image;
}

// Sets the time field of the parameters, which is separate from a parameter pair named "time" such
// as the outline fire cases use. Working on a copy leaves the caller's value alone.
Params timed(Params p, float time) {
  p.time = time;
  return p;
}

// The share of texels with a channel differing by more than `tolerance`.
float share_beyond(const Image& a, const Image& b, float tolerance) {
  // The bounds come from `a` alone, so both images must have the same size, and they must hold at
  // least one texel for the division at the end to mean anything.
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    for (int c = 0; c < 4; ++c)
      if (std::abs(a.pixels[i][c] - b.pixels[i][c]) > tolerance) {
        ++n;
        // Leaving at the first channel past the tolerance counts a texel once, however many of its
        // channels differ. The result is therefore a share of texels and stays between 0 and 1.
        break;
      }
  return static_cast<float>(n) / static_cast<float>(a.pixels.size());
}

// Holds one renderer and one texture pool for each test. run_gpu covers the usual round trip;
// tests that look at the returned texture or the queued blocks drive the renderer themselves and
// have to keep the same order of begin_frame, apply_inputs, finish_frame and submit.
class FamilyKernels : public deck_effects_test::GpuTest {
 protected:
  void SetUp() override {
    // The base has to run first, since `gpu` and device() belong to it. A return or a skip inside
    // the base SetUp does not leave this function, so the check below is needed before the device
    // is used.
    GpuTest::SetUp();
    if (!gpu) return;
    auto made = EffectRenderer::create(device());
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
    // dereference `renderer` without checking it.
    ASSERT_TRUE(made) << made.error().message;
    renderer.emplace(std::move(*made));
  }
  void TearDown() override {
    // The renderer and the pooled textures go before the base fixture is torn down, so they never
    // outlive the GPU it set up.
    renderer.reset();
    pool.reset();
    GpuTest::TearDown();
  }

  // An 8-bit picture as the compositor holds it: sampled through its sRGB view.
  gpu::TextureView srgb_view(const deck_effects::fx::grade::LutImage& lut) {
    // The bytes are stored as plain Rgba8Unorm and read through an sRGB view, so sampling turns
    // them into linear values while the stored bytes stay as they are.
    gpu::TextureDescriptor td;
    td.label = "test LUT";
    td.size = {lut.width, lut.height, 1};
    td.format = gpu::TextureFormat::Rgba8Unorm;
    td.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
    // A view may use a format other than the texture's own only if that format is announced when
    // the texture is created. Without this entry create_view could not give the sRGB view.
    td.view_formats = {gpu::TextureFormat::Rgba8UnormSrgb};
    auto texture = device().create_texture(td);
    EXPECT_TRUE(texture);
    // The row length is in bytes: four channels of one byte each, so a picture 25 texels wide has
    // rows of 100 bytes.
    EXPECT_TRUE(queue().write_texture({*texture}, lut.rgba, {0, lut.width * 4, lut.height}, {lut.width, lut.height, 1}));
    gpu::TextureViewDescriptor vd;
    vd.format = gpu::TextureFormat::Rgba8UnormSrgb;
    auto view = texture->create_view(vd);
    EXPECT_TRUE(view);
    return *view;
  }

  // Runs one effect from a picture in memory to a picture in memory. The upload rounds to half
  // floats, which is why an effect that passes its input through is expected to return
  // halved(image) and not `image`.
  Image run_gpu(const Params& p, const Image& image, const EffectCtx& ctx, const Image* fill = nullptr,
                std::optional<gpu::TextureView> fill_view = std::nullopt) {
    auto encoder = device().create_command_encoder();
    // Opens the renderer's frame before anything is recorded. Its partner finish_frame has to come
    // after the last apply_inputs and before the submit.
    renderer->begin_frame();
    PoolTex input = upload(*pool, image);
    std::vector<std::optional<gpu::TextureView>> images;
    // Declared outside the branch so that the pool texture behind the view lives until the
    // commands have run and it can be handed back below.
    std::optional<PoolTex> fill_tex;
    if (fill) {
      fill_tex = upload(*pool, *fill);
      images.emplace_back(fill_tex->view);
    }
    // An effect finds its images by position. With both arguments given, `fill` would be image 0
    // and this view image 1; the callers here pass at most one of them, so it is always image 0.
    if (fill_view) images.emplace_back(*fill_view);
    // The input texture is moved in, and the renderer may hand that same texture back as the
    // result, as the pattern stroke without an image shows. Only `out` is released afterwards:
    // releasing the input as well could return one texture twice.
    PoolTex out =
        renderer->apply_inputs(device(), encoder, *pool, p, ctx, std::move(input), images);
    EXPECT_TRUE(renderer->finish_frame(queue()));
    auto commands = encoder.finish();
    EXPECT_TRUE(commands);
    queue().submit({*commands});
    // Waits for the submitted work, so the download reads finished texels.
    EXPECT_TRUE(device().poll(gpu::Maintain::Wait));
    Image result = download(out.texture);
    // Comes after the download because a released texture is open to reuse by the next request to
    // the pool.
    pool->release(std::move(out));
    if (fill_tex) pool->release(std::move(*fill_tex));
    return result;
  }

  // Empty until SetUp has created it from the device.
  std::optional<EffectRenderer> renderer;
  // Built in place, because a plain optional would start empty and `*pool` is used without a
  // check. It is optional at all so that TearDown can destroy it ahead of the base fixture.
  std::optional<TexturePool> pool{std::in_place};
};

// Each case runs one effect twice on the same picture, once by the CPU operation and once by the
// GPU kernel, and compares the texels. Two guards keep that honest: the CPU result must differ
// from the input, and every effect of the listed families must appear in some case.
TEST_F(FamilyKernels, EveryEffectAgreesWithItsCpuOperation) {
  // The cases fill these fields by position, so one that sets only a late field has to spell out
  // the earlier ones. That is why `false, 2.0F / 255.0F` is written out in many rows that only
  // want their own min_change or outliers.
  struct Case {
    std::string name;
    Params params;
    float density = 1;
    bool with_pattern = false;
    float tolerance = 2.0F / 255.0F;
    // What a strong case changes at least; smoothing blurs change a smooth
    // fixture little.
    float min_change = 0.05F;
    // The share of texels allowed past the tolerance: a quantizing effect
    // flips a level where its blurred input sits on a level's edge, and the
    // GPU blurs through half floats.
    float outliers = 0;
  };
  // `id` must be in the catalogue, since row dereferences the result of find without looking at
  // it. Parameters not named in `pairs` are left to resolve.
  const auto p = [](std::string_view id, std::vector<Params::Pair> pairs) {
    return Params::resolve(row(id), pairs);
  };
  // The stops are out of order on purpose of coverage: 0.8, 0.1, 0.45. Both sides must arrive at
  // the same order before they interpolate, and the stop at 0.45 has an alpha of 0.6, so alpha is
  // interpolated too.
  const std::vector<Stop> stops = {
      {0.8F, {0.1F, 0.2F, 0.9F, 1}}, {0.1F, {1, 0.8F, 0, 1}}, {0.45F, {0.9F, 0.1F, 0.3F, 0.6F}}};
  // Density 2 shows whether a kernel scales lengths given in points to texels: a stroke of size
  // 2.5 has to be 5 texels wide there. At density 1 a forgotten factor would go unnoticed.
  const Case cases[] = {
      {"inner shadow", p("inner_shadow", {}), 1},
      {"inner shadow spread and offset",
       p("inner_shadow", {{"offsetX", -3.4F},
                          {"offsetY", 2.5F},
                          {"blur", 4},
                          {"spread", 2.5F},
                          {"red", 0.8F},
                          {"opacity", 0.9F}}),
       2},
      {"inner shadow without blur", p("inner_shadow", {{"blur", 0}, {"spread", 1}, {"opacity", 1}}),
       1},
      {"stroke outside", p("stroke", {{"red", 0.2F}, {"green", 0.9F}}), 1},
      {"stroke outside at density 2", p("stroke", {{"size", 2.5F}, {"blue", 0.3F}}), 2},
      {"stroke centre",
       p("stroke", {{"size", 3}, {"position", 1}, {"green", 0.1F}, {"opacity", 0.8F}}), 1},
      {"stroke inside",
       p("stroke", {{"size", 5}, {"position", 2}, {"red", 0.1F}, {"colorAlpha", 0.7F}}), 1},
      {"stroke of size 0", p("stroke", {{"size", 0}, {"blue", 0}}), 1},
      {"stroke, linear gradient of two colours",
       p("stroke", {{"fillStyle", 1}, {"endRed", 0.1F}, {"endBlue", 0.8F}, {"endAlpha", 0.5F}}), 1},
      {"stroke, radial gradient with stops",
       with_stops(
           p("stroke", {{"fillStyle", 2}, {"size", 3}, {"position", 1}, {"gradientRadius", 0.7F}}),
           stops),
       1},
      {"stroke, linear gradient with stops",
       with_stops(p("stroke", {{"fillStyle", 1},
                               {"startX", 0.2F},
                               {"startY", 0.9F},
                               {"endX", 0.8F},
                               {"endY", 0.1F}}),
                  stops),
       2},
      {"stroke, pattern", p("stroke", {{"fillStyle", 3}, {"patternScale", 1.5F}, {"size", 4}}), 1,
       true},
      {"stroke, pattern inside", p("stroke", {{"fillStyle", 3}, {"position", 2}, {"size", 3}}), 2,
       true},
      {"outline fire", p("outline_fire", {}), 1},
      {"outline fire, flames only",
       p("outline_fire", {{"amount", 1.6F}, {"time", 3.25F}, {"flameOnly", 1}}), 1},
      {"outline fire at density 2", p("outline_fire", {{"amount", 0.7F}, {"time", 11}}), 2},
      {"linear wipe", p("linear_wipe", {{"completion", 0.4F}, {"angle", 30}, {"feather", 0.2F}}),
       1},
      {"linear wipe without feather",
       p("linear_wipe", {{"completion", 0.6F}, {"angle", -100}, {"feather", 0}}), 2},
      {"iris wipe", p("iris_wipe", {{"completion", 0.3F}, {"centerX", 0.3F}, {"centerY", 0.6F}}),
       1},
      {"scatter", p("scatter", {{"amount", 0.4F}, {"size", 7}, {"distance", 40}, {"seed", 3}}), 1},
      {"scatter at density 2", p("scatter", {{"amount", 0.7F}, {"angle", 60}, {"spread", 0.4F}}),
       2},
      {"transporter", p("transporter", {{"amount", 0.5F}, {"phase", 2.3F}, {"size", 4}}), 1},
      {"liquid metal", p("liquid_metal", {}), 1},
      {"liquid metal halfway",
       p("liquid_metal", {{"amount", 0.6F}, {"ripple", 3}, {"scale", 20}, {"flow", 5.5F}}), 2},
      {"round corners", p("round_corners", {{"radius", 20}}), 1},
      {"round corners, ellipse", p("round_corners", {{"shape", 1}}), 2},
      {"radial wipe", p("radial_wipe", {{"completion", 0.35F}}), 1},
      {"box blur", p("box_blur", {{"radius", 3}}), 1},
      {"box blur at density 2", p("box_blur", {{"radius", 2.3F}}), 2},
      {"motion blur", p("motion_blur", {{"angle", 35}, {"distance", 9}}), 1},
      {"zoom blur", p("zoom_blur", {{"amount", 0.3F}, {"centerX", 0.3F}}), 1},
      {"spin blur", p("spin_blur", {{"angle", 20}, {"centerY", 0.7F}}), 1},
      {"spin blur, fixed count", p("spin_blur", {{"angle", 40}, {"sampleCount", 7}}), 2},
      {"tilt shift", p("tilt_shift", {{"blur", 8}, {"angle", 20}, {"focusWidth", 0.1F}}), 1},
      {"focus", p("focus", {{"blur", 6}, {"radiusX", 0.2F}}), 1},
      {"lens blur", p("lens_blur", {{"radius", 4}, {"highlights", 1.5F}}), 1},
      {"disc blur", p("disc_blur", {{"radius", 3}}), 2},
      {"unsharp mask", p("unsharp_mask", {{"radius", 3}, {"amount", 2}}), 1},
      {"high pass", p("high_pass", {{"radius", 3}, {"amount", 1.5F}}), 1},
      {"bloom", p("bloom", {{"radius", 3}, {"intensity", 1}}), 1},
      {"gloom", p("gloom", {{"radius", 4}, {"intensity", 1}}), 2},
      {"invert", p("invert", {}), 1},
      {"sepia", p("sepia", {}), 1},
      {"exposure", p("exposure", {{"stops", 1.5F}}), 1},
      {"gamma", p("gamma", {{"power", 1.8F}}), 1},
      {"brightness and contrast", p("color_controls", {{"brightness", 0.2F}, {"contrast", 1.6F}}), 1},
      {"vibrance", p("vibrance", {{"amount", -0.8F}}), 1},
      {"white balance", p("white_balance", {{"temperature", 3000}, {"tint", 30}}), 1},
      {"levels", p("levels", {{"inputBlack", 0.2F}, {"gamma", 1.7F}, {"redOutputWhite", 0.5F}, {"blueGamma", 0.5F}}), 1},
      {"threshold", p("threshold", {{"cutoff", 0.4F}, {"softness", 0.1F}}), 1},
      {"threshold per channel, linear cutoff", p("threshold", {{"perChannel", 1}, {"perceptualCutoff", 1}}), 1},
      {"threshold respecting transparency", p("threshold", {{"respectsTransparency", 1}, {"softness", 0.2F}}), 1},
      {"black and white", p("black_white", {}), 1},
      {"black and white, tinted", p("black_white", {{"tintStrength", 0.7F}}), 1},
      {"duotone", p("duotone", {}), 1},
      {"colour balance", p("color_balance", {{"midtonesGreen", 0.6F}}), 1},
      {"posterize", p("posterize", {{"levels", 4}}), 1},
      {"solarize", p("solarize", {}), 1},
      {"vignette", p("vignette", {{"intensity", 1}, {"radius", 0.6F}}), 2},
      {"chroma key", p("chroma_key", {{"keyRed", 0.955F}, {"keyGreen", 0.854F}, {"keyBlue", 0.349F}}), 1},
      {"basic", p("basic", {{"exposure", 0.5F}, {"shadows", -0.5F}, {"highlights", 0.4F}, {"contrast", 0.3F},
                            {"brightness", 0.05F}, {"blackPoint", 0.3F}}), 1},
      {"basic with texture and clarity", p("basic", {{"texture", 1.5F}, {"clarity", 1}}), 1},
      {"basic with texture at density 2", p("basic", {{"texture", 2}, {"exposure", -0.3F}}), 2},
      {"selective colour", p("selective_color", {{"redHue", 0.6F}, {"blueSaturation", -0.8F}, {"purpleLuminance", 0.9F},
                                                 {"magentaHue", -0.5F}, {"greenLuminance", -0.7F}}), 1},
      {"shadow recovery", p("shadow_recovery", {{"amount", 1}}), 1},
      {"highlight recovery", p("highlight_recovery", {{"amount", 1}}), 1},
      {"mask to alpha", p("mask_to_alpha", {}), 1},
      {"replace colour", p("replace_color", {{"sourceRed", 0.8F}, {"sourceGreen", 0.55F}, {"sourceBlue", 0.6F},
                                             {"targetGreen", 1}, {"tolerance", 0.5F}}), 1},
      {"curves", p("curves", {{"shadows", 0.1F}, {"highlights", 0.95F}, {"redMidtones", 0.8F}, {"blueShadows", 0.5F}}), 1},
      {"curves with control points", with_curves(p("curves", {}), {{{0, 0.1F}, {0.3F, 0.8F}, {1, 0.9F}}, {{0.5F, 0.2F}}, {}, {}}), 1},
      {"gradient map", p("gradient_map", {}), 1},
      {"gradient map of four stops", p("gradient_map", {{"stops", 2}, {"location2", 0.9F}, {"location3", 0.3F}, {"intensity", 0.7F}}), 1},
      {"gradient map with stops", with_stops(p("gradient_map", {{"intensity", 0.8F}}), stops), 1},
      {"average", p("average", {}), 1, false, 1.0F / 255.0F},
      {"average at density 2", p("average", {}), 2, false, 1.0F / 255.0F},
      {"smart blur", p("smart_blur", {{"radius", 5}, {"threshold", 1}, {"sharpness", 0}}), 1, false, 2.0F / 255.0F, 0.002F},
      {"surface blur", p("surface_blur", {{"radius", 5}, {"threshold", 0.3F}}), 1},
      {"sharpen", p("sharpen", {{"sharpness", 2}, {"radius", 4}}), 2, false, 2.0F / 255.0F, 0.02F},
      {"frequency separation, low", p("frequency_separation", {{"outputMode", 0}, {"radius", 4}}), 1},
      {"frequency separation, detail", p("frequency_separation", {{"outputMode", 1}, {"radius", 4}, {"detailAmount", 2}}), 1},
      {"frequency separation, recombined", p("frequency_separation", {{"radius", 4}, {"detailAmount", 3}}), 1},
      {"noise reduction", p("noise_reduction", {{"noiseLevel", 1}, {"sharpness", 0}}), 1, false, 2.0F / 255.0F, 0.001F},
      {"deband", p("deband", {{"intensity", 1}}), 2},
      {"comic", p("comic", {}), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"edge work", p("edge_work", {{"radius", 2}}), 1},
      {"dot screen", p("dot_screen", {{"size", 5}}), 1},
      {"dot screen in colour on clear paper", p("dot_screen", {{"size", 6}, {"inColor", 1}, {"clearPaper", 1}, {"angle", 10}}), 2},
      {"line screen", p("line_screen", {{"size", 4}, {"angle", -30}, {"centerX", 0.4F}}), 1},
      {"circular screen", p("circular_screen", {{"size", 5}, {"centerX", 0.3F}, {"centerY", 0.6F}}), 1},
      {"hatched screen", p("hatched_screen", {{"size", 6}, {"inColor", 1}}), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"CMYK halftone", p("cmyk_halftone", {{"size", 5}, {"angle", 20}}), 1},
      {"CMYK halftone with its own removals", p("cmyk_halftone", {{"size", 6}, {"gcr", 0.3F}, {"ucr", 0.6F}, {"greyRemoval", 0}}), 2},
      {"delta keyer", p("delta_keyer", {{"keyRed", 0.1F}, {"keyGreen", 0.6F}, {"keyBlue", 0.4F}}), 1},
      {"bulge", p("bulge", {{"scale", 0.7F}, {"centerX", 0.4F}}), 1},
      {"bulge inwards at density 2", p("bulge", {{"scale", -0.6F}, {"radius", 0.7F}}), 2},
      {"pinch", p("pinch", {{"amount", 1.3F}, {"centerY", 0.45F}}), 1},
      {"twirl", p("twirl", {{"angle", 250}, {"radius", 0.6F}}), 1},
      {"hole", p("hole", {{"radius", 0.22F}, {"centerX", 0.35F}}), 2},
      {"spherize", p("spherize", {{"amount", 0.8F}}), 1},
      {"spherize inwards", p("spherize", {{"amount", -0.7F}, {"radius", 0.4F}}), 1},
      {"ripple", p("ripple", {{"amplitude", 0.06F}, {"frequency", 4.3F}, {"phase", 20}}), 1},
      {"ripple, directional", p("ripple", {{"directional", 1}, {"amplitude", 0.05F}, {"angle", 35}}), 2},
      {"wave", p("wave", {{"amplitudeX", 0.06F}, {"frequencyY", 3.2F}, {"phase", 40}}), 1},
      {"circle splash", p("circle_splash", {{"radius", 0.25F}, {"amount", 0.8F}}), 1},
      {"light tunnel", p("light_tunnel", {{"radius", 0.2F}, {"rotation", 120}}), 1},
      {"polar coordinates", p("polar_coordinates", {}), 1},
      {"polar coordinates, inverse", p("polar_coordinates", {{"inverse", 1}, {"rotation", 30}}), 2},
      {"kaleidoscope", p("kaleidoscope", {{"segments", 5.2F}, {"rotation", 15}, {"zoom", 1.3F}}), 1},
      {"displace", p("displace", {{"amount", 0.06F}, {"frequency", 5}, {"detail", 2.2F}, {"seed", 3.2F}}), 1},
      {"vortex", p("vortex", {{"angle", 400}, {"centerX", 0.4F}}), 1},
      {"zig zag", p("zig_zag", {{"amplitude", 0.05F}, {"frequency", 5.3F}, {"phase", 30}}), 2},
      {"glass", p("glass", {{"amount", 0.05F}, {"frequency", 9}, {"seed", 4.2F}}), 1},
      {"triangle kaleidoscope", p("triangle_kaleidoscope", {{"size", 0.35F}, {"rotation", 20}}), 1},
      {"snowflake", p("snowflake", {{"rotation", 12}, {"scale", 0.3F}}), 1},
      {"tessera", p("tessera", {{"tileSize", 0.3F}, {"rotation", 25}}), 1},
      {"tessera unmirrored", p("tessera", {{"tileSize", 0.27F}, {"mirrored", 0}}), 2},
      {"pinwheel", p("pinwheel", {{"blades", 5.2F}, {"twist", 1.3F}}), 1},
      {"shutters", p("shutters", {{"slatWidth", 0.13F}, {"angle", 30}, {"offset", 0.15F}}), 1},
      {"brickwork", p("brickwork", {{"brickWidth", 0.37F}, {"stagger", 0.3F}}), 1},
      {"brickwork unmirrored", p("brickwork", {{"mirrored", 0}}), 2},
      {"liquify", p("liquify", {}), 1},
      {"liquify of four brushes",
       p("liquify", {{"mode1", 0}, {"fromX1", 0.2F}, {"x1", 0.4F}, {"strength1", 0.7F},
                     {"mode2", 1}, {"x2", 0.7F}, {"strength2", -0.6F}, {"radius2", 0.3F},
                     {"mode3", 2}, {"y3", 0.3F}, {"strength3", 0.9F},
                     {"mode4", 3}, {"x4", 0.2F}, {"y4", 0.8F}, {"strength4", 0.8F}}),
       2},
      {"liquify strokes",
       with_strokes(p("liquify", {}),
                    {std::array<float, 2>{40, 30},
                     {{LiquifyMode::Push, {0.3F, 0.5F}, {0.45F, 0.5F}, 0.3F, 0.8F},
                      {LiquifyMode::Twirl, {0.6F, 0.4F}, {0.6F, 0.4F}, 0.25F, -0.7F},
                      {LiquifyMode::Reconstruct, {0.5F, 0.5F}, {0.5F, 0.5F}, 0.5F, 1},
                      {LiquifyMode::Pinch, {0.3F, 0.6F}, {0.3F, 0.6F}, 0.2F, 0.9F}}}),
       1},
      {"displacement map", p("displacement_map", {{"scale", 6}, {"horizontal", 0}, {"vertical", 4}}), 1, true},
      {"pixellate", p("pixellate", {{"size", 5}, {"centerX", 0.3F}, {"phaseY", 0.2F}}), 1},
      {"hexagonal pixellate", p("hex_pixellate", {{"size", 4.5F}}), 2},
      {"crystallize", p("crystallize", {{"size", 7}, {"seed", 5.2F}}), 1},
      {"pointillize", p("pointillize", {{"size", 6}, {"dotSize", 0.8F}, {"centerY", 0.4F}}), 2},
      {"edges", p("edges", {{"intensity", 1.5F}}), 1},
      {"edges at density 2", p("edges", {}), 2},
      {"chromatic aberration", p("chromatic_aberration", {{"amount", 3}}), 1},
      {"chromatic aberration, straight", p("chromatic_aberration", {{"amount", -2.5F}, {"angle", 40}, {"radial", 0}}), 2},
      {"diffuse", p("diffuse", {{"amount", 2.5F}, {"grain", 1.5F}, {"seed", 2.2F}}), 1},
      {"oil paint", p("oil_paint", {{"radius", 3}, {"detail", 0.4F}, {"intensity", 0.8F}}), 1},
      {"oil paint, posterized", p("oil_paint", {{"radius", 2.5F}, {"levels", 5.2F}}), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"oil paint, median", p("oil_paint", {{"algorithm", 1}, {"levels", 4.2F}, {"brushSize", 3}}), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"oil paint, median with detail", p("oil_paint", {{"algorithm", 1}, {"detail", 0.6F}, {"intensity", 0.7F}}), 2, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"bevel", p("bevel", {{"size", 4}, {"depth", 2}}), 1},
      {"bevel, emboss down", p("bevel", {{"size", 3}, {"style", 1}, {"direction", 1}, {"soften", 1.5F}, {"highlightColorBlue", 0.3F}}), 2},
      {"colour fill", p("fill", {{"opacity", 0.8F}}), 1},
      {"colour fill over, multiplied", p("fill", {{"mode", 0}, {"blendMode", 1}, {"green", 0.7F}}), 2},
      {"colour fill, linear gradient", p("fill", {{"fillStyle", 1}, {"mode", 2}, {"endBlue", 0.9F}}), 1},
      {"colour fill, radial gradient with stops", with_stops(p("fill", {{"fillStyle", 2}, {"blendMode", 3}}), stops), 1},
      {"colour fill, pattern", p("fill", {{"fillStyle", 3}, {"patternScale", 2.5F}, {"mode", 0}}), 1, true},
      {"linear gradient", p("linear_gradient", {{"angle", 30}, {"opacity", 0.7F}}), 1},
      {"linear gradient over", p("linear_gradient", {{"mode", 0}}), 2},
      {"radial gradient", p("radial_gradient", {{"centerX", 0.3F}, {"radius", 0.7F}, {"mode", 2}}), 1},
      {"checkerboard", p("checkerboard", {{"size", 7}}), 1},
      {"checkerboard replaced", p("checkerboard", {{"size", 5.5F}, {"mode", 2}, {"secondAlpha", 0.3F}, {"centerX", 0.4F}}), 2},
      {"stripes", p("stripes", {{"width", 5}, {"angle", 20}}), 1},
      {"stripes over", p("stripes", {{"mode", 0}, {"sharpness", 0.4F}, {"firstAlpha", 0.6F}}), 2},
      {"noise", p("noise", {{"scale", 9}, {"opacity", 0.8F}}), 1},
      {"noise, ridged over", p("noise", {{"style", 1}, {"mode", 0}, {"scale", 6}}), 1},
      {"noise, turbulent mask", p("noise", {{"style", 2}, {"mask", 1}, {"scale", 5}}), 1},
      {"noise, cells", p("noise", {{"style", 3}, {"mode", 2}, {"scale", 7}, {"contrast", 1.5F}}), 2},
      {"noise, Perlin", p("noise", {{"kind", 1}, {"opacity", 1}}), 1},
      {"noise, Open Simplex in chromatic colours", p("noise", {{"kind", 2}, {"colorMode", 2}, {"mode", 2}}), 1},
      {"noise, Simplex, cool and warm", p("noise", {{"kind", 3}, {"colorMode", 3}, {"mode", 2}}), 1},
      {"noise, Super Simplex on fire", p("noise", {{"kind", 4}, {"colorMode", 4}, {"mode", 2}, {"warp", 0.7F}}), 1},
      {"noise, Value, terrain", p("noise", {{"kind", 5}, {"colorMode", 5}, {"mode", 2}, {"inputMode", 2}}), 1},
      {"noise, Worley Distance", p("noise", {{"kind", 6}, {"mode", 2}, {"noiseScale", 7}}), 2},
      {"noise, Worley Cells in source colour", p("noise", {{"kind", 7}, {"colorMode", 1}, {"mode", 0}}), 1},
      {"noise, Fractal Brownian, custom colours", p("noise", {{"kind", 8}, {"colorMode", 6}, {"mode", 2}, {"darkRed", 0.6F}}), 1},
      {"noise, Billow", p("noise", {{"kind", 9}, {"mode", 2}, {"contrast", 1.7F}, {"brightness", 0.1F}}), 1},
      {"noise, Ridged masked", p("noise", {{"kind", 10}, {"mask", 2}, {"inputMode", 3}}), 1},
      {"noise, Turbulence", p("noise", {{"kind", 11}, {"mode", 2}, {"octaves", 3}, {"invert", 1}}), 1},
      {"noise, Checkerboard", p("noise", {{"kind", 12}, {"mode", 2}, {"noiseScale", 7.3F}, {"inputMode", 0}}), 1},
      {"noise, Rings", p("noise", {{"kind", 13}, {"mode", 2}, {"noiseScale", 5.3F}}), 1},
      {"film grain", p("grain", {{"intensity", 0.5F}, {"size", 1.5F}}), 1},
      {"film grain in colour", p("grain", {{"intensity", 0.4F}, {"monochrome", 0}, {"seed", 7.2F}}), 2},
      {"base field", timed(p("base_field", {{"scale", 4}, {"whiteGreen", 0.4F}}), 3.7F), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"base field at density 2", timed(p("base_field", {{"horizon", 0.6F}, {"relief", 2}}), 11), 2, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"dither, bayer8 mono", p("dither", {{"method", 2}, {"size", 2}}), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"dither, bayer2 color16 at density 2", p("dither", {{"method", 0}, {"palette", 2}, {"size", 1.5F}}), 2, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"dither, noise color8 with alpha", p("dither", {{"method", 3}, {"palette", 1}, {"seed", 12}, {"ditherAlpha", 1}}), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"dither, none masked black", p("dither", {{"method", 4}, {"mask", 1}, {"size", 3}}), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"dither, bayer4 transparent white", p("dither", {{"method", 1}, {"transparentColor", 2}}), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"legacy ascii", p("ascii", {{"size", 8}}), 1, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"legacy ascii, ink on paper, inverted", p("ascii", {{"size", 6}, {"inColor", 0}, {"opaque", 1}, {"paperBlue", 0.5F}, {"invert", 1}, {"contrast", 1.6F}}), 2, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"signal", p("signal", {}), 1},
      {"signal, torn and damaged at density 2", p("signal", {{"variation", 3}, {"tear", -40}, {"damageHeight", 30}, {"damage", 1}, {"colorDrift", 0.3F}}), 2, false, 2.0F / 255.0F, 0.05F, 0.01F},
      {"displacement map, tiled", p("displacement_map", {{"scale", -4}, {"horizontal", 2}, {"vertical", 3}, {"fit", 1}}), 2, true},
  };
  for (const auto& c : cases) {
    const Image image = two_shapes(c.density);
    // The CPU operation starts from the values the GPU holds after its upload. Given the full
    // floats instead, the rounding of the input would count as a difference between the kernels.
    const Image held = halved(image);
    const EffectCtx ctx = two_shapes_ctx(c.density);
    std::vector<std::optional<Image>> inputs;
    // The pattern takes the same two routes as the picture: rounded to half floats for the CPU,
    // uploaded by run_gpu for the GPU.
    const Image fill = pattern();
    if (c.with_pattern) inputs.emplace_back(halved(fill));
    const Image want = deck_effects::cpu::apply_inputs(held, c.params, ctx, inputs);
    const Image got = run_gpu(c.params, image, ctx, c.with_pattern ? &fill : nullptr);
    // A flipped level is a jump far beyond the tolerance, so the largest difference says nothing
    // for these effects and only the number of such texels is limited. A share of 0.01 allows 40
    // of the 4032 texels at density 1 and 161 of the 16128 at density 2.
    if (c.outliers > 0) {
      EXPECT_LE(share_beyond(got, want, c.tolerance), c.outliers) << c.name;
    } else {
      EXPECT_LE(max_difference(got, want), c.tolerance) << c.name;
    }
    // Agreement alone would also hold for an effect that does nothing on either side. The CPU
    // result is measured against the rounded input, so that the rounding does not pass for a
    // change.
    EXPECT_GT(max_difference(want, held), c.min_change) << c.name << " changes little: a weak case";
  }
  // Every effect of the drawn families has a case (the LUT has its own test).
  std::set<std::string_view> covered = {"lut"};
  // Coverage goes by effect id, so several cases of one effect count once and the wording of a
  // case name plays no part.
  for (const auto& c : cases) covered.insert(c.params.id());
  for (std::string_view name : {"shadow", "reveal", "blur", "color", "adjustments", "grade", "restore", "halftone", "distort", "warp", "stylize", "generate", "retro"})
    for (const deck_effects::Family* f : deck_effects::families()) {
      // Families are matched by name, so a new family comes under this check only once its name is
      // in the list above.
      if (f->name != name) continue;
      // A non-fatal check, so one run names all the effects that lack a case.
      for (const auto& info : f->effects) EXPECT_TRUE(covered.contains(info.id)) << info.id << " has no case";
    }
}

// Compares for equality without a tolerance. At intensity 0 the unpainted colour has to come
// through to the last bit, also with a detail of 0.5 and for both algorithms; a blend that only
// comes close to the input would fail.
TEST_F(FamilyKernels, OilPaintOfIntensityZeroReturnsTheInputExactly) {
  const Image image = two_shapes(1);
  for (float algorithm : {0.0F, 1.0F}) {
    const Params p = Params::resolve(row("oil_paint"), {{"intensity", 0}, {"algorithm", algorithm}, {"detail", 0.5F}});
    EXPECT_EQ(run_gpu(p, image, two_shapes_ctx(1)), halved(image)) << algorithm;
  }
}

// A table that swaps red and blue and darkens green, of 5 points.
std::string swapping_cube() {
  // The header gives the points along each axis, so 5 * 5 * 5 = 125 rows have to follow.
  std::string text = "LUT_3D_SIZE 5\n";
  // Red runs fastest and blue slowest, the row order of the .cube format. Each row writes blue
  // first, half of green, then red: the entry at r = 4, g = 2, b = 0 reads 0, 0.25, 1, so full red
  // comes out as blue. Another loop order would describe a different table.
  for (int b = 0; b < 5; ++b)
    for (int g = 0; g < 5; ++g)
      for (int r = 0; r < 5; ++r)
        text += std::to_string(b / 4.0) + " " + std::to_string(g / 8.0) + " " + std::to_string(r / 4.0) + "\n";
  return text;
}

// One picture made from the table feeds both sides: the CPU gets it as texels from lut_texels, the
// GPU as bytes behind an sRGB view. The two agree only if both decode the bytes alike.
TEST_F(FamilyKernels, LutAgreesThroughTheSrgbView) {
  namespace grade = deck_effects::fx::grade;
  struct Case {
    std::string name;
    std::string cube;
    float intensity;
  };
  // Nine points give steps of 1/8, so the last point on each axis is exactly 1 and each entry maps
  // to itself.
  std::string identity = "LUT_3D_SIZE 9\n";
  for (int b = 0; b < 9; ++b)
    for (int g = 0; g < 9; ++g)
      for (int r = 0; r < 9; ++r)
        identity += std::to_string(r / 8.0) + " " + std::to_string(g / 8.0) + " " + std::to_string(b / 8.0) + "\n";
  // The case at intensity 0.5 tests the blend between the source and the looked-up colour, which a
  // full intensity cannot show.
  const Case cases[] = {{"identity", identity, 1}, {"swap", swapping_cube(), 1}, {"swap, half", swapping_cube(), 0.5F}};
  for (const auto& c : cases) {
    const auto lut = grade::cube_to_image(c.cube);
    // Fatal, because the picture is dereferenced right below. On failure the message carries the
    // parser's error.
    ASSERT_TRUE(lut) << lut.error();
    const Image image = two_shapes(1);
    const Image held = halved(image);
    const EffectCtx ctx = two_shapes_ctx(1);
    const Params p = Params::resolve(row("lut"), {{"intensity", c.intensity}});
    const std::vector<std::optional<Image>> inputs = {grade::lut_texels(*lut)};
    const Image want = deck_effects::cpu::apply_inputs(held, p, ctx, inputs);
    // No pattern is passed, so the LUT view becomes the first image, the same place the table has
    // in `inputs` for the CPU.
    const Image got = run_gpu(p, image, ctx, nullptr, srgb_view(*lut));
    EXPECT_LE(max_difference(got, want), 2.0F / 255.0F) << c.name;
    // The identity table turns the usual guard round: the result has to match the input, which
    // also catches an error that both sides share. The other tables have to change the picture
    // visibly.
    if (c.name == "identity") {
      EXPECT_LE(max_difference(got, held), 2.0F / 255.0F);
    } else {
      EXPECT_GT(max_difference(want, held), 0.05F) << c.name;
    }
  }
}

// The GPU rounds halves to even where the CPU rounds them away from zero:
// posterize at 2.5 levels keeps two levels there, three on the CPU.
TEST_F(FamilyKernels, GpuRoundsPosterizeHalvesToEven) {
  const Image image = two_shapes(1);
  const Params p = Params::resolve(row("posterize"), {{"levels", 2.5F}});
  const Image got = run_gpu(p, image, two_shapes_ctx(1));
  // The reference is drawn by the same kernel at exactly 2 levels, so the two runs may differ by
  // no more than 1e-6. A count rounded to 3 would be far outside that.
  const Image two = run_gpu(Params::resolve(row("posterize"), {{"levels", 2}}), image, two_shapes_ctx(1));
  EXPECT_LE(max_difference(got, two), 1e-6F);
  // The CPU at 2.5 levels is held against the two-level picture and has to differ clearly, which
  // records that the sides part at a half. A posterize case in the table of agreeing cases
  // therefore needs a count off the halves, such as its 4.
  const Image cpu_three = deck_effects::cpu::apply_inputs(halved(image), p, two_shapes_ctx(1), {});
  EXPECT_GT(max_difference(cpu_three, two), 0.05F);
}

// A pattern stroke whose image is absent has to hand back the very texture it was given, with no
// pass run and no copy made.
TEST_F(FamilyKernels, PatternStrokeWithoutAnImageReturnsTheSource) {
  const Image image = two_shapes(1);
  auto encoder = device().create_command_encoder();
  renderer->begin_frame();
  PoolTex input = upload(*pool, image);
  // Taken before the input is moved away, to compare the identity of the texture and not its
  // content.
  const auto impl = input.texture.impl;
  const Params p = Params::resolve(row("stroke"), {{"fillStyle", 3}});
  // One entry that is an empty optional: the image slot exists but holds no view. This differs
  // from the empty list the other strokes pass.
  const std::vector<std::optional<gpu::TextureView>> none(1);
  PoolTex out = renderer->apply_inputs(device(), encoder, *pool, p, two_shapes_ctx(1),
                                       std::move(input), none);
  EXPECT_EQ(out.texture.impl, impl);
  // Equal handles alone would not rule out work on some other texture, so the count of dispatches
  // has to be zero as well.
  EXPECT_EQ(renderer->dispatches(), 0U);
  // `out` is the input texture here, so this single release gives back everything the test took
  // from the pool.
  pool->release(std::move(out));
  // Closes the frame opened above. With no dispatch recorded there is nothing to submit.
  EXPECT_TRUE(renderer->finish_frame(queue()));
}

// Looks at the parameter blocks the renderer queues for one stroke, in pass order, instead of at
// its texels. A wrong step or pass count shows up here directly, where a picture might hide it
// within the tolerance.
TEST_F(FamilyKernels, StrokePassesAndTheirBlocks) {
  const Image image = two_shapes(1);
  auto encoder = device().create_command_encoder();
  renderer->begin_frame();
  PoolTex input = upload(*pool, image);
  const Params p = Params::resolve(row("stroke"), {{"size", 6}, {"fillStyle", 1}, {"endX", 0.75F}});
  PoolTex out =
      renderer->apply_inputs(device(), encoder, *pool, p, two_shapes_ctx(1), std::move(input), {});
  // The release can come before the submit because nothing else in this test asks the pool for a
  // texture in between.
  pool->release(std::move(out));
  // Seed, the jump-flooding steps of a reach of 6 texels (8, 4, 2, 1, 1),
  // coverage, paint, merge.
  const auto blocks = renderer->queued();
  // One seed, five flooding steps and three closing passes make 9. The check is fatal since the
  // lines below index up to block 7.
  ASSERT_EQ(blocks.size(), 9U);
  // The first step is the power of two that covers the reach of 6, then it halves down to 1. The
  // second step of 1 is the usual extra round of jump flooding, which repairs texels that were
  // given a seed slightly too far away.
  const std::uint32_t steps[] = {8, 4, 2, 1, 1};
  // Block 0 is the seed pass, hence the offset of 1.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(blocks[1 + i].u[1], steps[i]) << i;
  EXPECT_EQ(blocks[6].u[0], 1U);  // coverage only
  EXPECT_EQ(blocks[7].u[2], 0U);  // no paint texture: the two-colour gradient
  // The float part is the same in every block of the stroke, so it is checked on all nine and not
  // just on the pass that reads it. The expected values are exactly representable, which makes
  // plain equality fitting.
  for (const auto& b : blocks) {
    EXPECT_EQ(b.f[39], 0.5F);   // the field's threshold
    EXPECT_EQ(b.f[24], 1.0F);
    EXPECT_EQ(b.f[32], 0.75F);
    EXPECT_EQ(b.f[35], 1.0F);  // patternScale
    EXPECT_EQ(b.f[44], 1.0F);  // density
    EXPECT_EQ(b.f[40], 6.0F);  // the layer's frame
    // The frame's lower edge in padded coordinates: 6 of padding plus the layer's height of 44.
    EXPECT_EQ(b.f[43], 50.0F);
  }
  EXPECT_TRUE(renderer->finish_frame(queue()));
  auto commands = encoder.finish();
  ASSERT_TRUE(commands);
  // The recorded passes are also run, so that the device works through them once, although their
  // picture is not read.
  queue().submit({*commands});
  ASSERT_TRUE(device().poll(gpu::Maintain::Wait));
}

// The GPU measures dashes by the angle around the layer centre; dashed
// strokes are drawn through the read-back path, so this form only has to
// match its own formula.
TEST_F(FamilyKernels, GpuDashesFollowTheAngleAroundTheCentre) {
  // Expects the dashed stroke to equal the solid CPU stroke times a factor worked out here for
  // each texel. The kernel's dash formula is thus repeated by hand, and a change to one needs the
  // same change to the other.
  const float density = 1;
  const Image image = two_shapes(density);
  const Image held = halved(image);
  const EffectCtx ctx = two_shapes_ctx(density);
  const std::vector<Params::Pair> plain = {{"size", 4}, {"green", 0.4F}};
  std::vector<Params::Pair> dashed = plain;
  // The dashed parameters are the plain ones plus the dash entries, so the two strokes can differ
  // only by their dashes.
  dashed.insert(dashed.end(),
                {{"dashEnabled", 1}, {"dashLength", 5}, {"dashGap", 3}, {"dashPhase", 1.5F}});
  const Image solid =
      deck_effects::cpu::apply_inputs(held, Params::resolve(row("stroke"), plain), ctx, {});
  const Image got = run_gpu(Params::resolve(row("stroke"), dashed), image, ctx);
  // Uses the threshold of 0.5 that the stroke blocks carry and a reach equal to the stroke's size
  // in texels, so that the offsets match those the kernel works from.
  const Image field = deck_effects::fx::shadow::distance_field(held, 0.5F, 4 * density);
  const auto size = ctx.layer_size();
  float worst = 0;
  int gaps = 0;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // Over the shapes the result mixes stroke and source, so there the factor could not be read
      // off the result.
      if (held.get(x, y)[3] > 0) continue;  // outside the shapes the stroke alone shows
      const Texel& f = field.get(x, y);
      const auto l = deck_effects::cpu::k::layer_pos(ctx, x, y);
      // Moves from the texel by half the field's offset, which is in texels and is divided by
      // density to become points. The angle is measured at that moved position.
      const float ex = l[0] + 0.5F * f[0] / density;
      const float ey = l[1] + 0.5F * f[1] / density;
      // Puts the position in units of the layer with its centre at 0. The lower bound of 1 keeps
      // an empty layer from dividing by zero.
      const float qx = ex / std::max(size[0], 1.0F) - 0.5F;
      const float qy = ey / std::max(size[1], 1.0F) - 0.5F;
      // Turns the angle into a length along a circle whose diameter is the mean of the sides: for
      // 60 x 44 that is 52, so a full turn measures about 163.4 points. Counting starts left of
      // the centre, and a point straight to the right lies at about 81.7.
      const float arc = (std::atan2(qy, qx) + 3.14159265F) * 0.25F * (size[0] + size[1]);
      // The position within one period of 5 + 3 = 8 points, after the phase of 1.5. For an arc of
      // 81.7 this is the fraction of 83.2 / 8, times 8, so about 3.2, which is inside the dash.
      const float m = deck_effects::cpu::k::fract((arc + 1.5F) / 8) * 8;
      // Full up to 4.5, half at 5 and gone at 5.5 for density 1: the end of the dash fades over
      // one texel.
      const float factor = std::clamp((5 - m) * density + 0.5F, 0.0F, 1.0F);
      // Where the dash edge is steep a rounding step swings the factor.
      if (factor > 0.02F && factor < 0.98F) continue;
      // Counts only texels where the solid stroke is really present, so that empty padding does
      // not pass for a gap.
      if (factor == 0 && solid.get(x, y)[3] > 0.5F) ++gaps;
      // One factor scales colour and alpha alike, which is right because the texels are
      // premultiplied.
      for (int c = 0; c < 4; ++c)
        worst = std::max(worst, std::abs(got.get(x, y)[c] - solid.get(x, y)[c] * factor));
    }
  EXPECT_LE(worst, 2.0F / 255.0F);
  // Without this the comparison could pass although hardly any texel fell into a gap.
  EXPECT_GT(gaps, 20) << "the dashes leave gaps";
}

// Needs no renderer, since apply_readback is a free function, so it takes the plain GPU fixture
// and each test brings its own pool.
class DashedStroke : public deck_effects_test::GpuTest {};

// Checks the drawn dashes by measuring them in the result: their number and length along the top,
// their colour, and their share of the left side.
TEST_F(DashedStroke, ReadBackDrawsDashesAlongTheOutline) {
  // An opaque 200 x 200 square with an outside stroke of size 4: padding 5.
  const Params p = Params::resolve(row("stroke"), {{"size", 4},
                                                   {"dashEnabled", 1},
                                                   {"dashLength", 12},
                                                   {"dashGap", 8},
                                                   {"red", 1},
                                                   {"green", 0.2F},
                                                   {"blue", 0.1F}});
  // Dashes are what sends this stroke down the read-back path. Fatal, because the rest of the test
  // is about that path.
  ASSERT_TRUE(deck_effects::gpu::needs_readback(p));
  // The picture's size of 210 = 200 + 2 * 5 and all the coordinates below rest on this padding, so
  // a different value ends the test here.
  const float pad = deck_effects::padding_for_layer(p, {200, 200});
  ASSERT_EQ(pad, 5);
  Image image(210, 210);
  // The square covers texels 5 to 204 on both axes, which leaves the padding clear for the stroke
  // to show in.
  for (std::uint32_t y = 5; y < 205; ++y)
    for (std::uint32_t x = 5; x < 205; ++x) image.set(x, y, {0.1F, 0.3F, 0.8F, 1});
  TexturePool pool;
  PoolTex input = upload(pool, image);
  auto encoder = device().create_command_encoder();
  const EffectCtx ctx = EffectCtx::padded({200, 200}, 1, pad);
  // Takes the device and the queue besides the encoder, unlike the renderer's call. The encoder
  // still has to be finished and submitted afterwards, before the result is downloaded.
  PoolTex out = deck_effects::gpu::apply_readback(device(), queue(), encoder, pool, p, ctx,
                                                  std::move(input), {});
  auto commands = encoder.finish();
  ASSERT_TRUE(commands);
  queue().submit({*commands});
  const Image got = download(out.texture);
  pool.release(std::move(out));

  // Runs of stroke along the middle of the band above the top edge.
  std::vector<int> dashes;
  int run = 0;
  // Row 2 lies in the stroke's band, which fills rows 1 to 4 above the square. Keeping to the
  // square's own columns leaves the corners out of the count.
  for (std::uint32_t x = 5; x < 205; ++x) {
    if (got.get(x, 2)[3] > 0.5F) {
      ++run;
    } else if (run > 0) {
      // A run is stored when the first gap texel after it is met, and the test for a positive run
      // keeps the rest of the gap from adding empty entries.
      dashes.push_back(run);
      run = 0;
    }
  }
  // A dash that reaches the last column has no gap after it to close it, so it is stored here.
  if (run > 0) dashes.push_back(run);
  // A dash and a gap take 20 texels, so 200 texels hold 10 dashes. The slack of one allows for
  // where the pattern starts along the outline.
  EXPECT_NEAR(static_cast<double>(dashes.size()), 10.0, 1.0);
  // Applies to the first and the last run as well, so a dash cut short at either end of the row
  // would fail.
  for (std::size_t i = 0; i < dashes.size(); ++i) EXPECT_NEAR(dashes[i], 12, 1) << "dash " << i;
  // The stroke is the authored colour, behind the untouched square.
  const auto red = deck_effects::cpu::k::srgb_to_linear({1, 0.2F, 0.1F});
  // Texel 10 sits 5 texels past the corner, within the first dash. The authored colour is sRGB and
  // the picture linear, hence the conversion, and at full coverage premultiplying changes nothing.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.get(10, 2)[c], red[c], 2.0F / 255.0F) << c;
  EXPECT_NEAR(got.get(100, 100)[2], 0.8F, 1e-3F);
  // The dashes go round all four sides.
  int left = 0;
  // The column at x = 2 is the left side's counterpart of row 2. Of 200 texels 12 in 20 are
  // covered, so 120, with one dash length of slack.
  for (std::uint32_t y = 5; y < 205; ++y) left += got.get(2, y)[3] > 0.5F ? 1 : 0;
  EXPECT_NEAR(left, 120, 12);
}

}  // namespace

namespace {

// Covers the dither methods that need the read-back path. Each case is first given to the GPU
// operation, which must leave the picture alone, and then to apply_readback, which must match the
// CPU.
TEST_F(FamilyKernels, DiffusionDrawsThroughTheReadBack) {
  if (!gpu) GTEST_SKIP();
  const auto p = [](std::vector<Params::Pair> pairs) { return Params::resolve(row("dither"), pairs); };
  const Params cases[] = {p({{"method", 6}, {"size", 1}}), p({{"method", 7}, {"palette", 2}, {"size", 2}}),
                          p({{"method", 9}, {"ditherAlpha", 1}, {"mask", 2}})};
  for (const Params& params : cases) {
    // Fatal, because a method the kernels could draw would make the comparison with the untouched
    // input below meaningless.
    ASSERT_TRUE(deck_effects::gpu::needs_readback(params));
    const Image image = two_shapes(2);
    const EffectCtx ctx = two_shapes_ctx(2);
    // The GPU operation leaves a diffusion to the read-back path.
    const Image passed = run_gpu(params, image, ctx);
    // Exact equality: a caller that does not ask needs_readback gets the undithered picture and no
    // error.
    EXPECT_EQ(passed, halved(image));
    // A fresh upload, since run_gpu has already given its own input away and released the result.
    PoolTex input = upload(*pool, image);
    auto encoder = device().create_command_encoder();
    PoolTex out =
        deck_effects::gpu::apply_readback(device(), queue(), encoder, *pool, params, ctx, std::move(input), {});
    auto commands = encoder.finish();
    ASSERT_TRUE(commands);
    queue().submit({*commands});
    const Image got = download(out.texture);
    pool->release(std::move(out));
    const Image want = deck_effects::cpu::apply_inputs(halved(image), params, ctx, {});
    // Half of the 2 / 255 most kernels are allowed, so on this path a texel may not land on
    // another palette level.
    EXPECT_LE(max_difference(got, want), 1.0F / 255.0F) << params.get("method");
    // The picture must change by more than 0.1, or the untouched input would satisfy the line
    // above.
    EXPECT_GT(max_difference(want, halved(image)), 0.1F);
  }
}

}  // namespace

namespace {

// Follows the same steps as the diffusion test for the ascii effect with a font. The ascii cases
// in the large table leave `font` unset and are drawn by the kernel.
TEST_F(FamilyKernels, FontAsciiDrawsThroughTheReadBack) {
  if (!gpu) GTEST_SKIP();
  const auto p = [](std::vector<Params::Pair> pairs) { return Params::resolve(row("ascii"), pairs); };
  // The two cases reach the cell size by different routes: one through a number of columns, the
  // other through sizing 0 and a font size. The second also draws on an opaque ground without the
  // source's colours.
  const Params cases[] = {p({{"font", 1}, {"columns", 30}}),
                          p({{"font", 1}, {"sizing", 0}, {"fontSize", 6}, {"opaque", 1}, {"inColor", 0}, {"metric", 5}})};
  for (const Params& params : cases) {
    ASSERT_TRUE(deck_effects::gpu::needs_readback(params));
    const Image image = two_shapes(2);
    const EffectCtx ctx = two_shapes_ctx(2);
    // As with diffusion, the GPU operation has to pass the input through to the bit.
    EXPECT_EQ(run_gpu(params, image, ctx), halved(image));
    PoolTex input = upload(*pool, image);
    auto encoder = device().create_command_encoder();
    PoolTex out =
        deck_effects::gpu::apply_readback(device(), queue(), encoder, *pool, params, ctx, std::move(input), {});
    auto commands = encoder.finish();
    ASSERT_TRUE(commands);
    queue().submit({*commands});
    const Image got = download(out.texture);
    // Handing the texture back in every round lets the next case draw on the pool again, with
    // `got` already holding a copy of the texels.
    pool->release(std::move(out));
    const Image want = deck_effects::cpu::apply_inputs(halved(image), params, ctx, {});
    // The characters drawn for the read-back and those of the CPU operation have to coincide,
    // since one shifted glyph edge would exceed 1 / 255 by far.
    EXPECT_LE(max_difference(got, want), 1.0F / 255.0F);
    EXPECT_GT(max_difference(want, halved(image)), 0.1F);
  }
}

}  // namespace
