// Effects in the compositor: layer effects in padded offscreen renders,
// adjustment layers, slide effects with their edges extended, resolving an
// effect's parameters, and held renders of blurred layers.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_effects/fx.hpp"
#include "deck_model/effect.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_comp::compositor::Compositor;
using deck_comp::compositor::Target;
using deck_model::Color;
using deck_model::EffectInstance;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::ParamValue;
using deck_model::Slide;
using deck_model::Transform2d;
using Rgba = std::array<int, 4>;

// Tightly packed RGBA8 pixels, four bytes each with no row padding. The height isn't stored; it
// follows from the number of bytes and the width.
struct Pixels {
  std::uint32_t width = 0;
  std::vector<std::uint8_t> bytes;
  // Both coordinates must lie inside the picture, since the index isn't checked. For a width of
  // 200, pixel (60, 50) starts at byte (50 * 200 + 60) * 4 = 40240.
  Rgba at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
  }
};

// Writes the picture when TSR_RENDER_DIR names a folder, so a person can
// look at what a test saw.
void keep_render(const Pixels& pixels, const std::string& name) {
  const char* folder = std::getenv("TSR_RENDER_DIR");
  // Unset and empty both mean that no file is written, so an ordinary run leaves nothing on disk.
  if (folder == nullptr || *folder == '\0') return;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = pixels.width;
  // Recovers the height from the byte count: 80000 bytes at a width of 200 are 80000 / 4 / 200 =
  // 100 rows. The width must not be 0.
  png.height = static_cast<std::uint32_t>(pixels.bytes.size() / 4 / pixels.width);
  png.format = PNG_FORMAT_RGBA;
  const auto path = (std::filesystem::path(folder) / ("effects-" + name + ".png")).string();
  // libpng returns 0 on failure. The row stride of 0 tells it that the rows are packed without
  // gaps, which holds for Pixels. A failed write fails the test but lets its remaining checks run.
  EXPECT_NE(png_image_write_to_file(&png, path.c_str(), 0, pixels.bytes.data(), 0, nullptr), 0)
      << path;
}

// The layers are listed from the bottom up: a later one is drawn over an earlier one. The
// background is opaque black unless a test gives another, so pixels outside the layers read {0, 0,
// 0, 255}.
Slide slide_of(std::vector<Layer> layers, float w, float h,
               Color background = Color::rgba(0, 0, 0, 1)) {
  Slide slide = Slide::new_("effects");
  slide.size = {w, h};
  slide.background = background;
  slide.layers = std::move(layers);
  return slide;
}

Layer solid(float x, float y, float w, float h, Color color) {
  return Layer::new_("solid", LayerKind::solid(color), Transform2d::rect(x, y, w, h));
}

EffectInstance effect(std::string_view name,
                      std::initializer_list<std::pair<std::string_view, ParamValue>> pairs = {}) {
  return EffectInstance(name, pairs);
}

// Draws slides through the fixture's compositor and reads the pixels back. Each test returns at
// once when `comp` is null, before it touches the device or the queue.
class CompositorEffects : public deck_comp_test::CompositorGpuTest {
 protected:
  // Runs one whole frame: begin it, record the slide, finish the frame, finish the encoder, then
  // submit. The compositor's stats and warnings can be read afterwards. Returns what
  // composite_slide reports, so the callers decide whether drawing was expected.
  bool composite(const Slide& slide, const gpu::Texture& texture, bool with_queue = true) {
    if (with_queue) {
      comp->begin_frame_with_queue(queue());
    } else {
      comp->begin_frame();
    }
    auto encoder = device().create_command_encoder({"effects test"});
    auto view = texture.create_view();
    EXPECT_TRUE(view);
    // The scale comes from the widths alone: a 200 unit slide on a 64 pixel texture is drawn at 64
    // / 200 = 0.32. Tests keep the texture in the slide's proportions so that the height fits too.
    const bool drawn =
        comp->composite_slide(device(), encoder, slide,
                              Target{*view, texture.format(), texture.width(), texture.height()},
                              static_cast<float>(texture.width()) / slide.size.x);
    comp->finish_frame(queue());
    auto commands = encoder.finish();
    EXPECT_TRUE(commands) << commands.error().message;
    // The commands are submitted only if the frame's stats report work for the GPU, so this must
    // come after the slide has been recorded.
    if (comp->stats().gpu_work()) queue().submit({*commands});
    return drawn;
  }

  // Draws into a fresh target each time, so two pictures in one test can't overwrite each other.
  // The pixels are read back only after composite has submitted its commands.
  Pixels draw(const Slide& slide, std::uint32_t w, std::uint32_t h, bool with_queue = true) {
    auto texture = target_texture(w, h);
    EXPECT_TRUE(composite(slide, texture, with_queue));
    auto bytes = gpu::read_texture(device(), queue(), texture);
    EXPECT_TRUE(bytes) << bytes.error().message;
    // A failed read-back gives zeros of the full size. The failure is already recorded, and the
    // caller's pixel look-ups still stay in range.
    return {w, bytes ? *bytes : std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  }
};

// The slide and the texture are both 200 wide, so the scale is 1 and sigma 8 means 8 pixels. The
// middle row is 30 pixels from the square's top and bottom, so along it only the left edge
// matters.
TEST_F(CompositorEffects, SigmaEightBlurRampsAHardEdgeOverAboutThreeSigma) {
  if (!comp) return;
  Layer square = solid(60, 20, 80, 60, Color::rgba(1, 1, 1, 1));
  square.effects.push_back(effect("gaussian_blur", {{"sigma", ParamValue::number(8)}}));
  const auto pixels = draw(slide_of({square}, 200, 100), 200, 100);
  EXPECT_TRUE(comp->warnings().empty());
  keep_render(pixels, "blur");
  // Along the middle row across the left edge at x = 60: dark 3 sigma out,
  // about half (in linear light) on the edge, white 3 sigma in.
  const int y = 50;
  // Three sigma are 24 pixels; the samples sit 26 away to leave a little room. On the edge half
  // the light arrives, and 0.5 in linear light is about 188 once encoded as sRGB, hence the value
  // below.
  EXPECT_LE(pixels.at(60 - 26, y)[0], 12) << "3 sigma outside";
  EXPECT_GE(pixels.at(60 + 26, y)[0], 243) << "3 sigma inside";
  EXPECT_NEAR(pixels.at(60, y)[0], 188, 14) << "on the edge";
  // One sigma outside the box a Gaussian still passes about 16 % of the light, roughly 111 in
  // sRGB. A render cut off at the layer's box would give 0 here, so 40 separates the two clearly.
  EXPECT_GE(pixels.at(60 - 8, y)[0], 40) << "the blur reaches outside the layer box (padding)";
  // Compares each pixel with its right-hand neighbour from x = 40 to 80. The allowance of 1 is for
  // rounding to 8 bits, where a flat stretch may wobble by one step.
  for (int x = 60 - 20; x < 60 + 20; ++x)
    EXPECT_LE(pixels.at(x, y)[0], pixels.at(x + 1, y)[0] + 1) << "a ramp, rising at x = " << x;
  EXPECT_GE(comp->stats().counters[4], 1U) << "the runner dispatched";
}

TEST_F(CompositorEffects, TintedAndDistortedLayersDraw) {
  if (!comp) return;
  struct Case {
    std::string name;
    EffectInstance fx;
  };
  const std::vector<Case> cases{
      {"invert", effect("invert")},
      {"sepia", effect("sepia")},
      {"twirl", effect("twirl", {{"angle", ParamValue::number(180)}})},
      {"pixellate", effect("pixellate", {{"size", ParamValue::number(30)}})},
  };
  // Left half red, right half blue, as one group.
  const auto picture = [] {
    // The group covers x = 50 to 150, and its two colours meet at x = 100 on the slide. The
    // children's positions are relative to the group, so they start at 0 and 50.
    return Layer::new_("pair",
                       LayerKind::group({solid(0, 0, 50, 100, Color::rgba(1, 0, 0, 1)),
                                         solid(50, 0, 50, 100, Color::rgba(0, 0, 1, 1))}),
                       Transform2d::rect(50, 0, 100, 100));
  };
  // The same group without an effect is the reference for every case. Rebuilding it through the
  // lambda keeps one case's effect from leaking into the next.
  const auto plain = draw(slide_of({picture()}, 200, 100), 200, 100);
  for (const auto& c : cases) {
    Layer layer = picture();
    layer.effects.push_back(c.fx);
    const auto pixels = draw(slide_of({layer}, 200, 100), 200, 100);
    EXPECT_TRUE(comp->warnings().empty()) << c.name;
    // The mean difference per pixel and channel inside the layer.
    double change = 0;
    for (std::uint32_t y = 10; y < 90; ++y)
      for (std::uint32_t x = 60; x < 140; ++x)
        for (int ch = 0; ch < 3; ++ch) change += std::abs(pixels.at(x, y)[ch] - plain.at(x, y)[ch]);
    // The window is 80 x 80 pixels with three colour channels, so the sum is divided by 19200. The
    // result is in steps of 255, and 5 is far above what rounding alone could cause.
    change /= 80.0 * 80.0 * 3.0;
    EXPECT_GT(change, 5.0) << c.name << ": the effect changes the layer";
    keep_render(pixels, c.name);
    EXPECT_EQ(pixels.at(10, 50), (Rgba{0, 0, 0, 255})) << c.name << ": nothing outside the layer";
  }
  // Inversion has an exact answer, so it is checked by value as well. Channels of 0 and 255 swap,
  // and alpha stays at 255.
  Layer inverted = picture();
  inverted.effects.push_back(effect("invert"));
  const auto pixels = draw(slide_of({inverted}, 200, 100), 200, 100);
  EXPECT_EQ(pixels.at(70, 50), (Rgba{0, 255, 255, 255})) << "red inverted is cyan";
  EXPECT_EQ(pixels.at(130, 50), (Rgba{255, 255, 0, 255})) << "blue inverted is yellow";
}

TEST_F(CompositorEffects, AdjustmentLayerChangesEverythingBelowAndNothingAbove) {
  if (!comp) return;
  // The adjustment's box is only 10 x 10, yet the checks below sit far outside it. They hold only
  // if its effects act on the whole picture below and ignore the box.
  Layer adjustment =
      Layer::new_("adjust", LayerKind::adjustment(), Transform2d::rect(0, 0, 10, 10));
  adjustment.effects.push_back(effect("invert"));
  // From left to right the slide shows red, background, green, background, each 50 wide. The
  // adjustment stands between red and green in the list, so red is below it and green above.
  const Slide slide = slide_of({solid(0, 0, 50, 100, Color::rgba(1, 0, 0, 1)), adjustment,
                                solid(100, 0, 50, 100, Color::rgba(0, 1, 0, 1))},
                               200, 100);
  const auto pixels = draw(slide, 200, 100);
  EXPECT_TRUE(comp->warnings().empty());
  keep_render(pixels, "adjustment");
  EXPECT_EQ(pixels.at(25, 50), (Rgba{0, 255, 255, 255})) << "red below is inverted";
  EXPECT_EQ(pixels.at(75, 50), (Rgba{255, 255, 255, 255}))
      << "the black background below is inverted";
  EXPECT_EQ(pixels.at(125, 50), (Rgba{0, 255, 0, 255})) << "green above is untouched";
  // The background to the right of the green layer is inverted as well, which shows that the
  // effect covers the full width.
  EXPECT_EQ(pixels.at(175, 50), (Rgba{255, 255, 255, 255}));
  // A disabled one changes nothing and takes the direct path.
  Slide off = slide;
  // Index 1 is the adjustment. The slide was copied first, so the enabled one stays as it was.
  // With the effect off, red and black must come back unchanged.
  off.layers[1].effects.front().enabled = false;
  const auto untouched = draw(off, 200, 100);
  EXPECT_EQ(untouched.at(25, 50), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(untouched.at(75, 50), (Rgba{0, 0, 0, 255}));
}

TEST_F(CompositorEffects, SlideEffectPullsInNoTransparentBlackAtTheBorder) {
  if (!comp) return;
  // The upper left quarter is red and the rest white. Both have a full red channel, so a drop in
  // red near a border can only come from darkness mixed in from outside.
  Slide slide =
      slide_of({solid(0, 0, 100, 50, Color::rgba(1, 0, 0, 1))}, 200, 100, Color::rgba(1, 1, 1, 1));
  slide.effects.push_back(effect("gaussian_blur", {{"sigma", ParamValue::number(6)}}));
  const auto pixels = draw(slide, 200, 100);
  EXPECT_TRUE(comp->warnings().empty());
  keep_render(pixels, "slide-blur");
  // All four corners and a point on the bottom border. If the blur took in transparent texels
  // beyond the frame, a corner would lose about three quarters of its alpha, as half the kernel
  // falls outside in each direction.
  for (const auto& [x, y] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {199, 99}, {199, 0}, {0, 0}, {0, 99}, {150, 99}}) {
    const auto p = pixels.at(x, y);
    EXPECT_EQ(p[3], 255) << "opaque at (" << x << ", " << y << ")";
    EXPECT_GE(p[0], 250) << "no dark fringe at (" << x << ", " << y << ")";
  }
  EXPECT_EQ(pixels.at(199, 99), (Rgba{255, 255, 255, 255})) << "the white corner stays white";
  EXPECT_EQ(pixels.at(0, 0)[1], 0) << "the red corner stays red";
  // Across the red square's lower edge the blur makes a ramp.
  EXPECT_GT(pixels.at(50, 50)[1], 60);
  // Green is 0 in the red square and 255 in the white around it. A value between the two bounds,
  // right at the edge y = 50, shows that the blur ran and the other checks didn't pass on an
  // unblurred picture.
  EXPECT_LT(pixels.at(50, 50)[1], 230);
}

TEST(CompositorEffectMargin, SlideMarginsStayWithin8192Pixels) {
  struct Case {
    std::uint32_t w, h;
    double reach;
    std::uint32_t margin;
  };
  // The margin is added on both sides and must keep each side within 8192: 8000 leaves (8192 -
  // 8000) / 2 = 96, while 8200 and 8192 leave nothing. A 100 x 50 slide reaching 300 gets 50, no
  // more than its shorter side. With room to spare, 24 stays 24.
  for (const Case& c : {Case{8000, 4000, 300, 96}, Case{8200, 100, 300, 0}, Case{100, 50, 300, 50},
                        Case{1920, 1080, 24, 24}, Case{1920, 1080, 0, 0}, Case{8192, 8192, 10, 0}})
    EXPECT_EQ(deck_comp::compositor::edge_margin(c.w, c.h, c.reach), c.margin)
        << c.w << " x " << c.h << " reaching " << c.reach;
}

TEST(CompositorResolve, ParametersTimeAndValues) {
  using deck_comp::compositor::resolve;
  // Names that can't be resolved give an empty result rather than an effect with default values.
  EXPECT_FALSE(resolve(effect("no_such_effect")));
  EXPECT_FALSE(resolve(effect("theme:frost")));
  const auto blur = resolve(effect("gaussian_blur", {{"sigma", ParamValue::number(3)}}));
  ASSERT_TRUE(blur);
  EXPECT_FLOAT_EQ(blur->get("sigma"), 3.0F);
  EXPECT_FLOAT_EQ(blur->time, 0.0F);
  struct TimeCase {
    float given;
    float want;
  };
  // A finite time passes through; infinity and NaN become 0, so a bad number never reaches the
  // effect as its time.
  for (const TimeCase& c :
       {TimeCase{2.5F, 2.5F}, TimeCase{std::numeric_limits<float>::infinity(), 0.0F},
        TimeCase{std::numeric_limits<float>::quiet_NaN(), 0.0F}}) {
    const auto p = resolve(effect("wave", {{"effectTime", ParamValue::number(c.given)}}));
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->time, c.want) << "effectTime " << c.given;
  }
  // Texts are copied for the effects that read them.
  const auto texted = resolve(
      effect("ascii", {{"customAlphabet", ParamValue::text(deck_model::SharedText("#@"))}}));
  ASSERT_TRUE(texted);
  EXPECT_EQ(texted->text("customAlphabet"), "#@");
}

TEST(CompositorResolve, NtscPresetsComeFirstAndAuthoredValuesWin) {
  using deck_comp::compositor::resolve;
  const auto presets = [](std::uint32_t n) { return deck_effects::fx::ntsc::preset(n); };
  // front() needs at least one entry, so an empty preset must stop the test here.
  ASSERT_FALSE(presets(2).empty());
  // The first entry of preset 2 serves as the probe value. It is bound by value, so key and value
  // are copies of that entry.
  const auto [key, value] = presets(2).front();
  const auto half = resolve(effect("ntsc", {{"preset", ParamValue::number(1.5F)}}));
  ASSERT_TRUE(half);
  // The expected value goes through Params::resolve too, so whatever that does to a value applies
  // to both sides of the comparison.
  EXPECT_FLOAT_EQ(half->get(key),
                  deck_effects::Params::resolve(*half->info, {{key, value}}).get(key))
      << "1.5 rounds to preset 2";
  const auto none = resolve(effect("ntsc"));
  ASSERT_TRUE(none);
  EXPECT_FLOAT_EQ(none->get(key), deck_effects::Params::defaults(*none->info).get(key))
      << "preset 0: defaults";
  // The authored value must differ from the preset's, or the test couldn't tell which one won.
  // Halving changes any ordinary value except 0, which gets 0.5 instead: 0.8 becomes 0.4.
  const float mine = value == 0.0F ? 0.5F : value / 2;
  const auto authored =
      resolve(effect("ntsc", {{"preset", ParamValue::number(2)},
                              {std::string_view(key), ParamValue::number(mine)}}));
  ASSERT_TRUE(authored);
  EXPECT_FLOAT_EQ(authored->get(key),
                  deck_effects::Params::resolve(*authored->info, {{key, mine}}).get(key));
}

TEST_F(CompositorEffects, DashedStrokeGoesThroughTheReadBackPath) {
  if (!comp) return;
  // The square covers x = 80 to 120 and y = 30 to 70, so a 4 unit ring around it reaches from 76
  // to 124 and from 26 to 74.
  Layer square = solid(80, 30, 40, 40, Color::rgba(0, 0, 1, 1));
  square.effects.push_back(effect("stroke", {{"dashEnabled", ParamValue::number(1)},
                                             {"green", ParamValue::number(0)},
                                             {"blue", ParamValue::number(0)}}));
  const auto pixels = draw(slide_of({square}, 200, 100), 200, 100);
  EXPECT_TRUE(comp->warnings().empty());
  keep_render(pixels, "dashed-stroke");
  // The outside stroke is 4 units wide: count red pixels in the ring.
  int red = 0;
  // Rows 27 and 72 run through the ring above and below the square. They give 48 columns each, 96
  // samples in all, so an unbroken stroke would count 96 and the dashes must stay below that.
  for (std::uint32_t x = 76; x < 124; ++x)
    for (const std::uint32_t y : {27U, 72U}) red += pixels.at(x, y)[0] > 128 ? 1 : 0;
  EXPECT_GT(red, 20) << "dashes along the top and bottom";
  EXPECT_LT(red, 96) << "with gaps between them";
  EXPECT_EQ(pixels.at(100, 50), (Rgba{0, 0, 255, 255})) << "the layer inside";
}

// "ntsc" runs on the CPU: the compositor reads the layer back, hands it to
// the effect and draws what comes back, inside the layer's frame only.
TEST_F(CompositorEffects, ReadBackEffectDrawsWhatTheCpuReturns) {
  if (!comp) return;
  Layer square = solid(50, 25, 100, 50, Color::rgba(0, 1, 0, 1));
  square.effects.push_back(effect("ntsc"));
  // The last argument starts the frame with begin_frame instead of begin_frame_with_queue, so this
  // effect is drawn with no queue given at the start.
  const auto pixels = draw(slide_of({square}, 200, 100), 200, 100, false);
  const Rgba centre = pixels.at(100, 50);
  EXPECT_NE(centre, (Rgba{0, 255, 0, 255})) << "the layer went through the television look";
  EXPECT_GT(centre[1], centre[0]) << "the picture is still mostly green";
  EXPECT_EQ(pixels.at(10, 10), (Rgba{0, 0, 0, 255})) << "nothing outside the layer";
}

TEST_F(CompositorEffects, BlurredLayerIsHeldFromItsSecondCompositeAndHitOnItsThird) {
  if (!comp) return;
  Layer square = solid(20, 20, 60, 60, Color::rgba(1, 1, 1, 1));
  Layer group = Layer::new_("group",
                            LayerKind::group({solid(0, 0, 30, 60, Color::rgba(1, 1, 1, 1)),
                                              solid(30, 0, 30, 60, Color::rgba(1, 1, 1, 1))}),
                            Transform2d::rect(20, 20, 60, 60));
  // The same expectations are run for a single layer and for a group. The pair is bound by value,
  // so adding the blur changes only this round's copy.
  for (auto [name, blurred] : {std::pair{"layer", square}, std::pair{"group", group}}) {
    blurred.effects.push_back(effect("gaussian_blur", {{"sigma", ParamValue::number(4)}}));
    Slide slide = slide_of({blurred, solid(150, 0, 50, 100, Color::rgba(0, 0, 1, 1))}, 200, 100);
    auto texture = target_texture(200, 100);
    struct Frame {
      std::uint32_t renders, hits, misses;
    };
    // The expected counts for three frames running: the first renders with neither hit nor miss,
    // the second misses and renders again, and the third finds the held render and renders
    // nothing.
    for (const Frame& want : {Frame{1, 0, 0}, Frame{1, 0, 1}, Frame{0, 1, 0}}) {
      slide.layers[1].transform.position.y +=
          0.25F;  // the sibling moves: the slide composites again
      ASSERT_TRUE(composite(slide, texture)) << name;
      EXPECT_EQ(comp->stats().counters[3], want.renders) << name;
      EXPECT_EQ(comp->stats().counters[7], want.hits) << name;
      EXPECT_EQ(comp->stats().counters[8], want.misses) << name;
      auto bytes = gpu::read_texture(device(), queue(), texture);
      ASSERT_TRUE(bytes);
      const Pixels pixels{200, *bytes};
      EXPECT_EQ(pixels.at(50, 50), (Rgba{255, 255, 255, 255}))
          << name << ": the blurred square's middle";
      // x = 18 is two pixels left of the box, which starts at 20. With sigma 4 that is half a
      // sigma out, where plenty of light remains. A held render that had lost its padding would be
      // black here.
      EXPECT_GT(pixels.at(18, 50)[0], 60) << name << ": its blurred edge, outside its box";
    }
    // Dropping the slide gives the held render back and forgets the key.
    comp->retain_slides([](deck_model::SlideId) { return false; });
    for (int i = 0; i < 13; ++i) comp->begin_frame();
  }
}

}  // namespace

namespace {

// Tests the effects applied to a finished picture, going from one texture to another. It uses the
// inherited composite() to paint the source and the target first.
class CompositorFinalEffects : public CompositorEffects {
 protected:
  gpu::Texture sampled_texture(std::uint32_t w, std::uint32_t h) {
    gpu::TextureDescriptor d;
    d.label = "final source";
    d.size = {w, h, 1};
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    // Three uses are needed: composite() draws into the texture, the final pass samples it as a
    // source, and read() copies it back.
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
              gpu::TextureUsage::TextureBinding;
    auto t = device().create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    return *t;
  }

  // One frame: the final effects from `source` into `target`.
  bool final_pass(const std::vector<EffectInstance>& effects, const gpu::Texture& source,
                  const gpu::Texture& target) {
    comp->begin_frame_with_queue(queue());
    auto encoder = device().create_command_encoder({"final effects test"});
    auto source_view = source.create_view();
    auto target_view = target.create_view();
    EXPECT_TRUE(source_view && target_view);
    const bool drawn = comp->apply_final(
        device(), encoder, effects, *source_view,
        Target{*target_view, target.format(), target.width(), target.height()}, 1.0F);
    comp->finish_frame(queue());
    auto commands = encoder.finish();
    EXPECT_TRUE(commands);
    // Submitted even when nothing was drawn, unlike in composite(), so a target that should be
    // left alone is checked after a real submission.
    queue().submit({*commands});
    return drawn;
  }

  Pixels read(const gpu::Texture& texture) {
    auto bytes = gpu::read_texture(device(), queue(), texture);
    EXPECT_TRUE(bytes) << bytes.error().message;
    return {texture.width(), bytes ? *bytes : std::vector<std::uint8_t>{}};
  }
};

TEST_F(CompositorFinalEffects, FinalEffectsDrawOverBlackAndDisabledOnesLeaveTheTargetAlone) {
  if (!comp) return;
  // The 200 x 100 slide lands on 64 x 32 at a scale of 0.32, so the red half ends at x = 100 *
  // 0.32 = 32.
  auto source = sampled_texture(64, 32);
  ASSERT_TRUE(composite(
      slide_of({solid(0, 0, 100, 100, Color::rgba(1, 0, 0, 1))}, 200, 100, Color::rgba(0, 0, 1, 1)),
      source));
  auto target = sampled_texture(64, 32);
  // The target first holds a green picture.
  ASSERT_TRUE(composite(slide_of({}, 200, 100, Color::rgba(0, 1, 0, 1)), target));

  EffectInstance disabled = effect("invert");
  disabled.enabled = false;
  // With no enabled effect, whether the list is empty or all disabled, the pass reports false and
  // the target keeps its green.
  EXPECT_FALSE(final_pass({disabled}, source, target));
  EXPECT_FALSE(final_pass({}, source, target));
  EXPECT_EQ(read(target).at(10, 10), (Rgba{0, 255, 0, 255})) << "left alone";

  // If the disabled effect ran too, the two inversions would cancel out and red would stay red.
  // Cyan shows that exactly one was applied.
  EXPECT_TRUE(final_pass({disabled, effect("invert")}, source, target));
  const auto inverted = read(target);
  EXPECT_EQ(inverted.at(10, 16), (Rgba{0, 255, 255, 255})) << "red inverted";
  EXPECT_EQ(inverted.at(50, 16), (Rgba{255, 255, 0, 255})) << "blue inverted";

  // A blur at the frame's border pulls in no transparent black.
  EXPECT_TRUE(
      final_pass({effect("gaussian_blur", {{"sigma", ParamValue::number(4)}})}, source, target));
  const auto blurred = read(target);
  // The corners are about 32 pixels from the line between red and blue, eight sigma away, so the
  // other colour can't reach them. Exact values show that nothing came in from beyond the border
  // either.
  EXPECT_EQ(blurred.at(0, 0), (Rgba{255, 0, 0, 255})) << "corner";
  EXPECT_EQ(blurred.at(63, 31), (Rgba{0, 0, 255, 255})) << "corner";
}

}  // namespace
