/*
 * Runs effects through EffectRenderer on the fixture's device and compares the texels with the CPU
 * reference or with hand-placed probes, then checks the bookkeeping around them: dispatch counts,
 * queued parameter blocks, uniform slots and texture identity. The tests share one renderer, one
 * texture pool and one command encoder per fixture. A test opens a frame with begin_frame, uploads
 * into a pooled texture, lets the renderer record into the encoder, and submits before it reads
 * texels back. Textures are moved from call to call, and the test gives the last one back to the
 * pool. Fatal faults are checked in death tests.
 */
#include "deck_effects/gpu/renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deck_effects/fx.hpp"
#include "effect_checks.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::gpu::Builtin;
using deck_effects::gpu::EffectCtx;
using deck_effects::gpu::EffectRenderer;
using deck_effects::gpu::GpuParams;
using deck_effects::gpu::PoolTex;
using deck_effects::gpu::TexturePool;
using deck_effects_test::row;
using deck_effects_test::max_difference;

// A disc with a soft alpha edge and a colour ramp: edges, gradients and
// transparent texels in one small picture.
Image fixture(std::uint32_t w, std::uint32_t h) {
  // Colours are stored multiplied by alpha. The bar below needs w to be at least 4, because w - 4
  // is unsigned and would wrap; at 4 x 4 the bar is simply empty.
  Image image(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const float dx = (static_cast<float>(x) + 0.5F - static_cast<float>(w) / 2) / (static_cast<float>(w) * 0.35F);
      const float dy = (static_cast<float>(y) + 0.5F - static_cast<float>(h) / 2) / (static_cast<float>(h) * 0.35F);
      // Full alpha out to three quarters of the radius, then a fade: at distance 0.9 it is 0.1 x 4
      // = 0.4, and from 1 outwards it is 0.
      const float a = std::clamp((1.0F - std::sqrt(dx * dx + dy * dy)) * 4.0F, 0.0F, 1.0F);
      const float r = static_cast<float>(x) / static_cast<float>(w);
      const float g = static_cast<float>(y) / static_cast<float>(h);
      image.set(x, y, {r * a, g * a, 0.95F * a, a});
    }
  // An opaque bright bar across the top, so the glow has something to find.
  for (std::uint32_t x = 4; x < w - 4; ++x) image.set(x, 2, {1, 0.98F, 0.9F, 1});
  return image;
}

// Owns what one test draws with. Renderer and pool are optionals so that TearDown can destroy them
// at a chosen moment instead of leaving it to the member destructors.
class EffectRunner : public deck_effects_test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // Without a gpu there is no device to build on, so the renderer stays empty and the encoder
    // stays default-constructed.
    if (!gpu) return;
    auto made = EffectRenderer::create(device());
    ASSERT_TRUE(made) << made.error().message;
    renderer.emplace(std::move(*made));
    encoder = device().create_command_encoder();
  }
  void TearDown() override {
    // The renderer and the pool go before the base class tears down, so neither outlives what
    // GpuTest provides.
    renderer.reset();
    pool.reset();
    GpuTest::TearDown();
  }

  // Finishes the frame, submits and waits.
  void submit() {
    // The renderer finishes its frame on the queue before the commands are submitted to that same
    // queue. A failed ASSERT here leaves submit alone; the calling test carries on.
    ASSERT_TRUE(renderer->finish_frame(queue()));
    auto commands = encoder.finish();
    ASSERT_TRUE(commands) << commands.error().message;
    queue().submit({*commands});
    ASSERT_TRUE(device().poll(gpu::Maintain::Wait));
    // A finished encoder cannot record again, so a fresh one is put in place for whatever the test
    // draws next.
    encoder = device().create_command_encoder();
  }

  // One effect, one whole frame: the input is handed over by move, and the result comes back as a
  // CPU image, so a test can call this repeatedly.
  Image run_gpu(const Params& p, const Image& image, float density) {
    renderer->begin_frame();
    PoolTex input = upload(*pool, image);
    PoolTex out = renderer->apply_inputs(device(), encoder, *pool, p, EffectCtx::full(image.width, image.height, density),
                                         std::move(input), {});
    submit();
    Image result = download(out.texture);
    // Released after the download, since a texture back in the pool may be handed out again and
    // overwritten.
    pool->release(std::move(out));
    return result;
  }

  std::optional<EffectRenderer> renderer;
  // Built together with the fixture, so it exists even when SetUp returns early.
  std::optional<TexturePool> pool{std::in_place};
  gpu::CommandEncoder encoder;
};

TEST_F(EffectRunner, BuiltInsAgreeWithTheCpuReference) {
  const Image image = fixture(48, 40);
  // The CPU reference gets the picture after halved, while run_gpu uploads the plain one. Both
  // sides then start from comparable values, and input rounding does not eat into the tolerance.
  const Image held = halved(image);
  struct Case {
    std::string_view id;
    std::vector<Params::Pair> pairs;
    float density;
  };
  const Case cases[] = {
      {"gaussian_blur", {{"sigma", 3}}, 1},
      {"gaussian_blur", {{"sigma", 1.5F}}, 2},
      {"hue_saturation", {{"hue", 120}, {"saturation", 40}, {"lightness", -20}}, 1},
      {"hue_saturation", {{"hue", -75}, {"saturation", -60}, {"lightness", 30}}, 1},
      {"hue_saturation", {{"colorize", 1}, {"colorizeHue", 200}, {"colorizeLightness", 25}}, 1},
      // Work textures hold half floats (11 significant bits), so the glow is
      // kept near the displayable range where 2/255 is a fair bound.
      {"glow", {{"threshold", 70}, {"radius", 3}, {"intensity", 0.7F}}, 1},
      {"glow", {{"threshold", 40}, {"radius", 2}, {"basedOnAlpha", 1}, {"intensity", 0.8F}}, 2},
  };
  for (const auto& c : cases) {
    const Params p = Params::resolve(row(c.id), c.pairs);
    const Image want = deck_effects::cpu::apply_inputs(held, p, EffectCtx::full(48, 40, c.density), {});
    const Image got = run_gpu(p, image, c.density);
    EXPECT_LE(max_difference(got, want), 2.0F / 255.0F) << c.id << " density " << c.density;
    // The closeness check alone would also pass if both sides handed the input back, so the
    // reference has to move by more than the same tolerance.
    EXPECT_GT(max_difference(want, held), 2.0F / 255.0F) << c.id << " changes nothing: a weak case";
  }
}

TEST_F(EffectRunner, DropShadowMovesByOffsetTimesDensity) {
  Image image(64, 64);
  for (std::uint32_t y = 8; y < 16; ++y)
    for (std::uint32_t x = 8; x < 16; ++x) image.set(x, y, {1, 1, 1, 1});
  // An offset of 10 at density 2 is 20 texels, so the square at 8..15 throws its shadow on 28..35.
  // The probes at 27 and 36 sit one texel outside that range on either side.
  const Params p = Params::resolve(row("drop_shadow"),
                                   {{"offsetX", 10}, {"offsetY", 10}, {"blur", 0}, {"opacity", 1}, {"red", 1}});
  const Image out = run_gpu(p, image, 2);
  struct Probe {
    std::uint32_t x, y;
    deck_effects::cpu::Texel want;
  };
  const Probe probes[] = {
      {10, 10, {1, 1, 1, 1}},   // the layer itself, over its shadow
      {30, 30, {1, 0, 0, 1}},   // the shadow, 20 texels on: red at full opacity
      {35, 35, {1, 0, 0, 1}},
      {27, 27, {0, 0, 0, 0}},   // between the two
      {36, 36, {0, 0, 0, 0}},   // past the shadow: a hard edge without blur
  };
  for (const auto& pr : probes)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out.get(pr.x, pr.y)[c], pr.want[c], 1e-3F) << pr.x << "," << pr.y << " channel " << c;
}

TEST_F(EffectRunner, DropShadowSpreadAndBlurWidenTheShadow) {
  Image image(64, 64);
  for (std::uint32_t y = 24; y < 40; ++y)
    for (std::uint32_t x = 24; x < 40; ++x) image.set(x, y, {0.5F, 0.5F, 0.5F, 1});
  // Draws a full frame per call and returns the alpha in row 32, which crosses the middle of the
  // square. The pairs come in by value, so appending to them does not touch the caller's list.
  const auto shadow_alpha = [&](std::vector<Params::Pair> pairs, std::uint32_t x) {
    pairs.push_back({"opacity", 1});
    pairs.push_back({"offsetY", 0});
    return run_gpu(Params::resolve(row("drop_shadow"), pairs), image, 1).get(x, 32)[3];
  };
  EXPECT_NEAR(shadow_alpha({{"blur", 0}}, 21), 0.0F, 1e-3F);
  EXPECT_NEAR(shadow_alpha({{"blur", 0}, {"spread", 4}}, 21), 1.0F, 1e-3F);   // grown by 4 texels
  // The square starts at column 24. A spread of 2.5 covers columns 23 and 22 fully and half of 21,
  // which gives 0.5 there.
  EXPECT_NEAR(shadow_alpha({{"blur", 0}, {"spread", 2.5F}}, 21), 0.5F, 1e-2F);  // the half texel blends
  // Column 22 lies two texels outside the square, so a blurred edge must leave it partly covered,
  // neither empty nor nearly full.
  const float soft = shadow_alpha({{"blur", 8}}, 22);
  EXPECT_GT(soft, 0.05F);
  EXPECT_LT(soft, 0.6F);
}

TEST_F(EffectRunner, TinyBlurReturnsTheInputItself) {
  renderer->begin_frame();
  PoolTex input = upload(*pool, fixture(8, 8));
  // Noted before input is moved away. Comparing this handle later shows that the very same texture
  // came back, not a copy with equal texels.
  const auto impl = input.texture.impl;
  const Params p = Params::resolve(row("gaussian_blur"), {{"sigma", 0.01F}});
  PoolTex out = renderer->apply_inputs(device(), encoder, *pool, p, EffectCtx::full(8, 8, 2), std::move(input), {});
  EXPECT_EQ(out.texture.impl, impl);
  EXPECT_EQ(renderer->dispatches(), 0U);
  // An effect that draws nothing still counts as an effect; the dispatch counter is the one that
  // stays at zero.
  EXPECT_EQ(renderer->effects(), 1U);
  // Zero radii on both axes are skipped as well, so the texture goes through boxes and then a tiny
  // gaussian without a dispatch.
  PoolTex same = renderer->boxes(device(), encoder, *pool, std::move(out), std::vector<std::uint32_t>{0, 0, 0},
                                 std::vector<std::uint32_t>{0, 0, 0});
  EXPECT_EQ(same.texture.impl, impl);
  PoolTex still = renderer->gaussian(device(), encoder, *pool, std::move(same), 0.05);
  EXPECT_EQ(still.texture.impl, impl);
  EXPECT_EQ(renderer->dispatches(), 0U);
  PoolTex blurred = renderer->gaussian(device(), encoder, *pool, std::move(still), 2);
  EXPECT_EQ(renderer->dispatches(), 6U);  // three box passes per axis, ping-ponging two pooled textures
  pool->release(std::move(blurred));
  submit();
}

TEST_F(EffectRunner, BoxBlockLengthGrowsWithTheRadius) {
  renderer->begin_frame();
  PoolTex input = upload(*pool, fixture(16, 16));
  // Three radii for one axis and an empty list for the other queue exactly three passes.
  PoolTex out = renderer->boxes(device(), encoder, *pool, std::move(input), std::vector<std::uint32_t>{3, 100, 5},
                                std::vector<std::uint32_t>{});
  const auto blocks = renderer->queued();
  ASSERT_EQ(blocks.size(), 3U);
  // In these blocks u[0] carries the radius and u[2] the block length. Radii 3 and 5 share a
  // length of 32, while radius 100, which spans 201 texels, gets 256.
  EXPECT_EQ(blocks[0].u[0], 3U);
  EXPECT_EQ(blocks[0].u[2], 32U);
  EXPECT_EQ(blocks[1].u[2], 256U);
  EXPECT_EQ(blocks[2].u[2], 32U);
  pool->release(std::move(out));
  submit();
}

TEST_F(EffectRunner, SpreadRunsTripledStepsAndAFractionalPass) {
  renderer->begin_frame();
  PoolTex src = upload(*pool, fixture(16, 16));
  // Returns whether a texture came back, and the first four floats of each block this call queued.
  // The queue keeps growing within a frame, so the old size marks where the new blocks begin. The
  // source is not consumed and serves all the calls.
  const auto passes = [&](float length) {
    const std::size_t before = renderer->queued().size();
    auto result = renderer->spread_shadow(device(), encoder, *pool, src, length);
    std::vector<std::array<float, 4>> out;
    for (std::size_t i = before; i < renderer->queued().size(); ++i) {
      const auto& f = renderer->queued()[i].f;
      out.push_back({f[0], f[1], f[2], f[3]});
    }
    if (result) pool->release(std::move(*result));
    return std::pair{result.has_value(), out};
  };
  using P = std::vector<std::array<float, 4>>;
  // Length zero yields no texture and queues nothing, so there is nothing to release.
  EXPECT_EQ(passes(0), (std::pair{false, P{}}));
  // The first two floats are the step along x or y and the third is its weight. 2.5 splits into 1
  // + 1 + 0.5: after the first step a tripled 3 would overshoot the remaining 1, and the half
  // becomes a step of one texel at weight 0.5. Then the other axis repeats it.
  EXPECT_EQ(passes(2.5F), (std::pair{true, P{{1, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 0.5F, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 0.5F, 0}}}));
  // A negative length runs the same steps as its magnitude, 4 = 1 + 3, and sets the fourth float
  // to 1.
  EXPECT_EQ(passes(-4), (std::pair{true, P{{1, 0, 1, 1}, {3, 0, 1, 1}, {0, 1, 1, 1}, {0, 3, 1, 1}}}));
  // Longer than the texture: limited to its larger side, 16 = 1 + 3 + 9 + 3.
  EXPECT_EQ(passes(100).second.size(), 8U);
  pool->release(std::move(src));
  submit();
}

TEST_F(EffectRunner, TheTwoHundredFiftySeventhDispatchOpensASecondBuffer) {
  renderer->begin_frame();
  PoolTex src = upload(*pool, fixture(4, 4));
  auto out = pool->acquire(device(), 4, 4);
  ASSERT_TRUE(out);
  std::vector<deck_effects::gpu::BlockSlot> slots;
  for (int i = 0; i < 257; ++i) {
    // The parameter value changes with i, so the blocks differ from one another. All dispatches
    // write the same target, which is fine here because only the slots are examined.
    auto slot = renderer->dispatch_view(device(), encoder, Builtin::HueSaturation,
                                        GpuParams::zero().with(0, static_cast<float>(i) / 1000), src, src.view, *out,
                                        {1, 1, 1});
    ASSERT_TRUE(slot) << slot.error().message;
    slots.push_back(*slot);
    // After 256 dispatches the first buffer is exactly full, and a second one must not have been
    // opened early.
    if (i == 255) {
      EXPECT_EQ(renderer->uniform_buffers(), 1U);
    }
  }
  EXPECT_EQ(slots[255].buffer, 0U);
  // Slots are 256 bytes apart, so the last one starts at 65280 and ends at 65536. The next
  // dispatch starts over at offset 0 of buffer 1.
  EXPECT_EQ(slots[255].offset, 255U * 256U);
  EXPECT_EQ(slots[256].buffer, 1U);
  EXPECT_EQ(slots[256].offset, 0U);
  EXPECT_EQ(renderer->uniform_buffers(), 2U);
  EXPECT_EQ(renderer->dispatches(), 257U);
  pool->release(std::move(src));
  pool->release(std::move(*out));
  submit();
  // Buffers are kept for later frames.
  renderer->begin_frame();
  EXPECT_EQ(renderer->uniform_buffers(), 2U);
  EXPECT_EQ(renderer->dispatches(), 0U);
}

TEST_F(EffectRunner, RunOperations) {
  renderer->begin_frame();
  const std::optional<gpu::TextureView> none;
  const std::vector<std::optional<gpu::TextureView>> images{none};
  deck_effects::gpu::Run run{*renderer, device(), encoder, *pool, images, EffectCtx::full(4, 4, 1)};
  // Slot 0 exists but holds no view, and slot 5 lies past the end of the list. Both read as no
  // input.
  EXPECT_FALSE(run.input(0).has_value());
  EXPECT_FALSE(run.input(5).has_value());

  const std::vector<std::array<float, 4>> texels(7, {0.5F, 0.25F, 1, 1});
  auto view = run.data_texture(3, texels);
  ASSERT_TRUE(view) << view.error().message;
  // Seven texels at width 3 make two full rows; the seventh does not open a third one.
  EXPECT_EQ(view->texture().width(), 3U);
  EXPECT_EQ(view->texture().height(), 2U);
  EXPECT_EQ(view->texture().format(), gpu::TextureFormat::Rgba32Float);
  EXPECT_EQ(view->texture().label(), "effect data");
  // A texel of four floats takes 16 bytes. Three need 48 bytes and are padded to 256, while 17
  // need 272 and go up to 512, because texture copies want rows aligned to 256 bytes.
  EXPECT_EQ(deck_effects::gpu::data_layout(3, 7).pitch, 256U);
  EXPECT_EQ(deck_effects::gpu::data_layout(17, 17).pitch, 512U);

  PoolTex src = upload(*pool, fixture(4, 4));
  auto copied = run.copy(src);
  ASSERT_TRUE(copied);
  // The copy is merely recorded until now. Both textures stay out of the pool until their contents
  // have been compared.
  submit();
  EXPECT_EQ(download(copied->texture), download(src.texture));
  pool->release(std::move(src));
  pool->release(std::move(*copied));

  const auto stroke = GpuParams::from_params(Params::defaults(row("stroke")));
  EXPECT_EQ(stroke.f[0], 1.0F);
  EXPECT_EQ(stroke.f[3], 4.0F);
  // The places from 24 to 47 hold no stroke value and must be zero rather than left over.
  for (std::size_t i = 24; i < 48; ++i) EXPECT_EQ(stroke.f[i], 0.0F) << i;
  EXPECT_EQ(GpuParams::zero().with_u(3, 7).u[3], 7U);
}

TEST_F(EffectRunner, FamilyEffectPassesThrough) {
  renderer->begin_frame();
  PoolTex input = upload(*pool, fixture(8, 8));
  const auto impl = input.texture.impl;
  testing::internal::CaptureStderr();
  PoolTex out = renderer->apply_inputs(device(), encoder, *pool, Params::defaults(row("ntsc")),
                                       EffectCtx::full(8, 8, 1), std::move(input), {});
  // The second run takes the first one's result, so a single texture travels through both calls
  // and is released once at the end.
  PoolTex again = renderer->apply_inputs(device(), encoder, *pool, Params::defaults(row("ntsc")),
                                         EffectCtx::full(8, 8, 1), std::move(out), {});
  // The look is drawn after a read-back; the GPU operation hands it on.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(again.texture.impl, impl);
  EXPECT_EQ(renderer->effects(), 2U);
  EXPECT_EQ(renderer->dispatches(), 0U);
  pool->release(std::move(again));
  submit();
}

// Static catalogue faults stop the program with one line.
TEST(EffectRunnerDeathTest, TooManyParameters) {
  // Packing these defaults is fatal, yet the pass-through test hands the same ones to apply_inputs
  // and lives. That path therefore must not pack parameters for such an effect.
  EXPECT_DEATH(GpuParams::from_params(Params::defaults(row("ntsc"))), "ntsc: too many parameters");
}

TEST(EffectRunnerDeathTest, DuplicateKernel) {
  static constexpr std::string_view a_entries[] = {"first", "shared"};
  static constexpr std::string_view b_entries[] = {"shared"};
  static const deck_effects::ShaderModuleSpec a_modules[] = {{"a", "", a_entries}};
  static const deck_effects::ShaderModuleSpec b_modules[] = {{"b", "", b_entries}};
  static const deck_effects::Family a{"a", {}, a_modules, nullptr, nullptr};
  static const deck_effects::Family b{"b", {}, b_modules, nullptr, nullptr};
  const deck_effects::Family* one[] = {&a};
  // One family alone gives its two entries. Adding the second repeats "shared", and entry names
  // must be unique across all the families passed in.
  EXPECT_EQ(deck_effects::gpu::kernel_entries(one).size(), 2U);
  const deck_effects::Family* both[] = {&a, &b};
  EXPECT_DEATH(deck_effects::gpu::kernel_entries(both), "duplicate effect kernel shared");
}

class EffectRunnerDeath : public EffectRunner {};

TEST_F(EffectRunnerDeath, UnknownEffectAndKernel) {
  // The threadsafe style starts the test program anew for each death check instead of just
  // forking, which matters when a graphics driver may have threads running. The child repeats
  // SetUp and the test up to the fatal statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static constexpr deck_effects::EffectInfo bogus{"bogus", "Bogus", {}, deck_effects::Category::Blur, false};
  const auto unknown_effect = [&] {
    PoolTex input = upload(*pool, fixture(4, 4));
    renderer->apply_inputs(device(), encoder, *pool, Params::defaults(bogus), EffectCtx::full(4, 4, 1),
                           std::move(input), {});
  };
  EXPECT_DEATH(unknown_effect(), "unknown effect bogus");
  // The input serves as both source and target, which does not matter because the name lookup ends
  // the program.
  const auto unknown_kernel = [&] {
    PoolTex input = upload(*pool, fixture(4, 4));
    deck_effects::gpu::Run run{*renderer, device(), encoder, *pool, {}, EffectCtx::full(4, 4, 1)};
    (void)run.kernel("no_such_entry", GpuParams::zero(), input, input);
  };
  EXPECT_DEATH(unknown_kernel(), "unknown effect kernel no_such_entry");
}

}  // namespace
