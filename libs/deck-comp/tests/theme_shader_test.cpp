// Theme shaders: linking paint, filter and transition programs against the
// compositor's templates, and drawing them: procedural layers whose
// generator is a shader, "theme:" filters and theme transitions.
#include "deck_comp/theme_shader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_model/effect.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_comp::compositor::Target;
using deck_comp::theme_shader::Kind;
using deck_model::Color;
using deck_model::EffectInstance;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::ParamValue;
using deck_model::Slide;
using deck_model::Transform2d;
using Rgba = std::array<int, 4>;

// The whole message is compared for equality, so any change to its wording has to be made here and
// in the linker together.
constexpr std::string_view resources =
    "theme shaders can define functions and constants; compositor entry points and resources are "
    "built in";

// The smallest program that links as a paint. Tests put further declarations before or after it,
// which is why it ends in a line break.
const std::string red_paint =
    "fn paint(i: ThemeInput) -> vec4<f32> { return vec4<f32>(1.0, 0.0, 0.0, 1.0); }\n";

// A paint program of exactly `size` bytes: the function, then a comment.
std::string padded_paint(std::size_t size) {
  // The line comment swallows the filler, so the padding changes the length of the program and
  // nothing else.
  std::string out = red_paint + "//";
  // The count leaves one byte for the closing line break, so the total comes to exactly `size`. A
  // `size` less than three bytes longer than `red_paint` would wrap this unsigned subtraction and
  // make append throw.
  out.append(size - out.size() - 1, 'x');
  out += "\n";
  return out;
}

TEST(ThemeShaderLink, ProgramsUpTo64KiBLink) {
  // 65536 is 64 x 1024, the largest size accepted; the last check of this test adds a single byte
  // and expects the refusal.
  const auto exact = padded_paint(65536);
  ASSERT_EQ(exact.size(), 65536U);
  const auto linked = deck_comp::theme_shader::linked_source(exact);
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_TRUE(linked->starts_with(exact + "\n")) << "the program comes first, then a line break";
  EXPECT_NE(linked->find("fn fs_theme("), std::string::npos) << "then the template";
  EXPECT_EQ(deck_comp::theme_shader::validate_theme_shader(padded_paint(65537)),
            std::optional<std::string>("the theme shader exceeds 64 KiB"));
}

TEST(ThemeShaderLink, ThemesAddFunctionsAndConstantsButNoEntriesOrResources) {
  struct Case {
    std::string name;
    std::string program;
    bool links;
  };
  // Each rejected program also contains the working `red_paint`, so its refusal can only come from
  // the extra declaration and not from a missing `paint`.
  const std::vector<Case> cases{
      {"extra function and constant",
       "const GAIN: f32 = 0.5;\nfn shade(c: vec4<f32>) -> vec4<f32> { return c * GAIN; }\n"
       "fn paint(i: ThemeInput) -> vec4<f32> { return shade(i.colors[0]) + vec4<f32>(i.uv, i.time, "
       "i.seed); }\n",
       true},
      {"texture binding", "@group(1) @binding(3) var own_tex: texture_2d<f32>;\n" + red_paint,
       false},
      {"fragment entry of its own",
       red_paint + "@fragment fn mine() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }\n",
       false},
      {"override", "override gain: f32 = 1.0;\n" + red_paint, false},
      {"module variable", "var<private> counter: f32;\n" + red_paint, false},
  };
  for (const auto& c : cases) {
    const auto error = deck_comp::theme_shader::validate_theme_shader(c.program);
    if (c.links) {
      EXPECT_FALSE(error) << c.name << ": " << error.value_or("");
    } else {
      // Comparing with a filled optional fails both on another message and on no error at all, so
      // a program that wrongly links is caught here too.
      EXPECT_EQ(error, std::optional<std::string>(resources)) << c.name;
    }
  }
}

TEST(ThemeShaderLink, ParseAndValidationErrorsAreRenderedAgainstTheLinkedSource) {
  const auto parse =
      deck_comp::theme_shader::validate_theme_shader("fn paint(i: ThemeInput) -> vec4<f32> {");
  ASSERT_TRUE(parse);
  // The opening brace of the function is never closed. Only a piece of a source position is looked
  // for, which leaves the parser free to word the rest of its message.
  EXPECT_NE(parse->find("1:"), std::string::npos) << *parse;
  // Well formed, but `paint` is missing: the template's call does not resolve.
  const auto missing =
      deck_comp::theme_shader::validate_theme_shader("fn other() -> f32 { return 1.0; }\n");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("paint"), std::string::npos) << *missing;
}

TEST(ThemeShaderLink, EachKindLinksAgainstItsOwnTemplate) {
  // The program touches `uv`, `texel` and `size`, so linking proves that the filter template
  // declares them all. The factor 0.0 keeps the read of `texel` from moving the sample.
  const std::string filter =
      "fn apply_effect(i: EffectInput) -> vec4<f32> { return sample_layer(i.uv + i.texel * 0.0) * "
      "i.size.x; }\n";
  // As with the filter, every input field and both slide samplers are named so that a missing one
  // fails to link; `time` is multiplied by 0.0 because only its presence matters.
  const std::string transition =
      "fn transition(i: TransitionInput) -> vec4<f32> {\n"
      "  if (i.open) { return incoming(i.uv); }\n"
      "  return mix(outgoing(i.uv), incoming(i.uv), i.progress * i.linear + i.time * 0.0);\n}\n";
  const auto f = deck_comp::theme_shader::linked_filter(filter);
  EXPECT_TRUE(f) << f.error();
  const auto t = deck_comp::theme_shader::linked_transition(transition);
  EXPECT_TRUE(t) << t.error();
  // Each program defines just the entry function of its own kind, so under another kind's template
  // the function that template calls is missing.
  EXPECT_FALSE(deck_comp::theme_shader::linked_source(filter)) << "a filter is no paint";
  EXPECT_FALSE(deck_comp::theme_shader::linked_filter(transition)) << "a transition is no filter";
  // A transition declaring the quad module's texture: not one of its resources.
  const auto extra = deck_comp::theme_shader::linked_transition(
      "@group(1) @binding(3) var tex: texture_2d<f32>;\n" + transition);
  // This has to be an ASSERT: the next line reads the error, which exists only if linking failed.
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error(), resources);
  // The same text twice: the same answer from the cache.
  EXPECT_EQ(deck_comp::theme_shader::linked_filter(filter), f);
}

// The slide has the same 64 x 36 size as the texture the fixture draws into, so slide units are
// pixels. Layers are listed from the bottom up, and the opaque black behind them shows wherever a
// layer is missing.
Slide slide_of(std::vector<Layer> layers) {
  Slide slide = Slide::new_("theme");
  slide.size = {64, 36};
  slide.background = Color::rgba(0, 0, 0, 1);
  slide.layers = std::move(layers);
  return slide;
}

Layer theme_solid(float x, float y, float w, float h, Color color) {
  return Layer::new_("solid", LayerKind::solid(color), Transform2d::rect(x, y, w, h));
}

// Gives the program inputs it can tell apart: 0.25 as the first parameter, green as the first
// palette colour and, unless the caller says otherwise, blue as the base. The layer covers the
// whole slide, so any pixel can be probed.
Layer painted(std::string program, Color base = Color::rgba(0, 0, 1, 1)) {
  deck_model::Procedural record;
  record.generator.value =
      deck_model::Generator::Shader{deck_model::SharedText(std::move(program)), {0.25F, 0, 0, 0}};
  record.base = base;
  record.colors = {Color::rgba(0, 1, 0, 1)};
  return Layer::new_("paint", LayerKind::procedural(record), Transform2d::rect(0, 0, 64, 36));
}

// Compares channel by channel in 8-bit steps. A tolerance of 0 asks for the exact colour, while 2
// or 3 leaves room for rounding where a value passes through the sRGB curve.
void expect_near(const Rgba& got, const Rgba& want, int tolerance, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

// Draws one slide per call into a fresh texture and hands back its pixels, while the compositor
// and its shader cache live on between the draws of a test. The tests of remembered failures
// depend on that.
class ThemeShaderDraw : public deck_comp_test::CompositorGpuTest {
 protected:
  struct Pixels {
    std::uint32_t width = 0;
    std::vector<std::uint8_t> bytes;
    // Rows are tightly packed with four bytes to a pixel: (10, 18) starts at (18 * 64 + 10) * 4 =
    // 4648. The coordinates are not checked against the size.
    Rgba at(std::uint32_t x, std::uint32_t y) const {
      const std::size_t i = (std::size_t{y} * width + x) * 4;
      return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }
  };

  // Frame start, compositing, frame end, submit and readback must stay in this order, since the
  // readback sees only work already submitted. The checks are EXPECT because a gtest ASSERT cannot
  // be used in a function that returns a value.
  Pixels draw(const Slide& slide) {
    auto texture = target_texture(64, 36);
    comp->begin_frame_with_queue(queue());
    auto encoder = device().create_command_encoder({"theme test"});
    auto view = texture.create_view();
    EXPECT_TRUE(view);
    EXPECT_TRUE(comp->composite_slide(device(), encoder, slide,
                                      Target{*view, texture.format(), 64, 36}, 1.0F));
    comp->finish_frame(queue());
    auto commands = encoder.finish();
    EXPECT_TRUE(commands) << commands.error().message;
    queue().submit({*commands});
    auto bytes = gpu::read_texture(device(), queue(), texture);
    EXPECT_TRUE(bytes) << bytes.error().message;
    // If the readback fails, zeroed pixels of the full size stand in, so `at` stays within bounds
    // and the test reports wrong colours instead of reading past the end.
    return {64, bytes ? *bytes : std::vector<std::uint8_t>(64 * 36 * 4)};
  }
};

TEST_F(ThemeShaderDraw, PaintProgramsColourProceduralLayers) {
  // Without a compositor the test ends here and counts as passed.
  if (!comp) return;
  struct Case {
    std::string name;
    std::string program;
    Rgba want;
  };
  const std::vector<Case> cases{
      {"alpha 2 draws as 1",
       "fn paint(i: ThemeInput) -> vec4<f32> { return vec4<f32>(1.0, 0.0, 0.0, 2.0); }\n",
       {255, 0, 0, 255}},
      {"palette and parameters arrive straight",
       "fn paint(i: ThemeInput) -> vec4<f32> { return vec4<f32>(i.params.x, i.colors[0].g, "
       "i.base.b, 1.0); }\n",
       {137, 255, 255, 255}},
      {"negative colour is clamped",
       "fn paint(i: ThemeInput) -> vec4<f32> { return vec4<f32>(-1.0, 0.0, 1.0, 1.0); }\n",
       {0, 0, 255, 255}},
      {"the uv runs over the box",
       "fn paint(i: ThemeInput) -> vec4<f32> { return vec4<f32>(step(0.5, i.uv.x), 0.0, 0.0, 1.0); "
       "}\n",
       {0, 0, 0, 255}},
  };
  // The probe at x = 10 has a uv of about 10.5 / 64 = 0.16, below the step at 0.5, which is why
  // the uv case expects black here.
  for (const auto& c : cases) {
    const auto pixels = draw(slide_of({painted(c.program)}));
    EXPECT_TRUE(comp->warnings().empty()) << c.name;
    // Linear 0.25 stored in sRGB is 137.
    expect_near(pixels.at(10, 18), c.want, 2, c.name);
  }
  // The uv program again, probed on the other side of its step: x = 54 gives about 0.85. The index
  // 3 ties this to the order of the cases above.
  const auto halves = draw(slide_of({painted(cases[3].program)}));
  expect_near(halves.at(54, 18), {255, 0, 0, 255}, 2, "right half of the uv test");
  // The clock is time x pace; the seed arrives as its low 12 bits.
  Layer clocked = painted(
      "fn paint(i: ThemeInput) -> vec4<f32> { return vec4<f32>(i.time / 4.0, i.seed / 4094.0, "
      "i.size.x / 256.0, 1.0); }\n");
  auto& record = std::get<LayerKind::Procedural>(clocked.kind.value).procedural;
  // Time 2 at pace 0.5 gives a clock of 1, which the program divides by 4 to get 0.25.
  record.time = 2;
  record.pace = 0.5F;
  // The sum 6143 keeps 2047 in its low 12 bits, and 2047 / 4094 is 0.5. Unmasked it would be 1.5
  // and saturate the channel at 255.
  record.seed = 4096 + 2047;
  // 0.25 and 0.5 linear are 137 and 188 in sRGB; the box is 64 wide.
  expect_near(draw(slide_of({clocked})).at(30, 18), {137, 188, 137, 255}, 2, "time, seed and size");
}

TEST_F(ThemeShaderDraw, AFailingPaintSaysSoOnceAndDrawsItsBase) {
  if (!comp) return;
  const std::string broken = "fn paint(i: ThemeInput) -> vec4<f32> { return nonsense; }\n";
  testing::internal::CaptureStderr();
  const auto first = draw(slide_of({painted(broken, Color::rgba(0, 0, 1, 1))}));
  // The same program text over another base: the failure is remembered by program, yet the colour
  // drawn must come from the layer at hand.
  Slide moved = slide_of({painted(broken, Color::rgba(0, 1, 0, 1))});
  const auto second = draw(moved);
  const std::string log = testing::internal::GetCapturedStderr();
  expect_near(first.at(30, 18), {0, 0, 255, 255}, 0, "the base colour");
  expect_near(second.at(30, 18), {0, 255, 0, 255}, 0, "the new base colour");
  const std::string prefix = "Could not load deck-comp theme paint shader: ";
  ASSERT_TRUE(log.starts_with(prefix)) << log;
  // The search starts at 1 to step over the prefix already found at 0, so any hit is a second
  // report.
  EXPECT_EQ(log.find(prefix, 1), std::string::npos) << "said once: " << log;
  EXPECT_FALSE(comp->prepare_theme_pipeline(device(), broken, gpu::TextureFormat::Rgba8UnormSrgb,
                                            deck_comp::compositor::BlendVariant::Normal, 0,
                                            Kind::Paint));
  // One failed program must not keep a good one with the same format and blend from being
  // prepared.
  EXPECT_TRUE(comp->prepare_theme_pipeline(device(), red_paint, gpu::TextureFormat::Rgba8UnormSrgb,
                                           deck_comp::compositor::BlendVariant::Normal, 0,
                                           Kind::Paint));
}

TEST_F(ThemeShaderDraw, AFailedProgramIsTriedAgainOnceTheCacheIsEmptied) {
  if (!comp) return;
  using deck_comp::compositor::BlendVariant;
  const auto prepare = [&](const std::string& program) {
    return comp->prepare_theme_pipeline(device(), program, gpu::TextureFormat::Rgba8UnormSrgb,
                                        BlendVariant::Normal, 0, Kind::Paint);
  };
  // Returns a number where a vec4 is declared, so every program fails, and the number makes each
  // text a different cache entry.
  const auto broken = [](int i) {
    return "fn paint(i: ThemeInput) -> vec4<f32> { return " + std::to_string(i) + "; }";
  };
  // Each report names the shader once (the message itself spans lines).
  const auto lines = [](const std::string& log) {
    int n = 0;
    for (auto at = log.find("Could not load"); at != std::string::npos;
         at = log.find("Could not load", at + 1))
      ++n;
    return n;
  };
  testing::internal::CaptureStderr();
  for (int i = 0; i < 32; ++i) EXPECT_FALSE(prepare(broken(i)));
  // Asked again in the same frame and once more after a frame start, the first program adds no
  // report. The count stays at 32 because a cache of exactly 32 survives the frame start.
  EXPECT_FALSE(prepare(broken(0)));
  comp->begin_frame();
  EXPECT_FALSE(prepare(broken(0)));
  EXPECT_EQ(lines(testing::internal::GetCapturedStderr()), 32)
      << "32 programs are kept, failures too";
  testing::internal::CaptureStderr();
  // The 33rd program reports once and takes the cache over its limit. The next frame start empties
  // it, so program 0 is compiled afresh and reports again, making two; had it been kept there
  // would be one.
  EXPECT_FALSE(prepare(broken(32)));
  comp->begin_frame();
  EXPECT_FALSE(prepare(broken(0)));
  EXPECT_EQ(lines(testing::internal::GetCapturedStderr()), 2)
      << "above 32 the frame start empties the cache";
}

TEST_F(ThemeShaderDraw, APaintWithABlendModeBlendsInTheShader) {
  if (!comp) return;
  // Difference of white over a half-grey backdrop.
  Layer layer =
      painted("fn paint(i: ThemeInput) -> vec4<f32> { return vec4<f32>(1.0, 1.0, 1.0, 1.0); }\n");
  // A normal blend would leave 255 here and a dropped layer 128, both far outside the tolerance
  // around 228.
  layer.blend = deck_model::BlendMode::Difference;
  const auto pixels =
      draw(slide_of({theme_solid(0, 0, 64, 36, Color::rgba(0.5F, 0.5F, 0.5F, 1)), layer}));
  // 1 - linear(0.5) = 0.786 linear, 228 in sRGB.
  expect_near(pixels.at(30, 18), {228, 228, 228, 255}, 3, "difference");
}

EffectInstance theme_filter(std::string program) {
  EffectInstance filter("theme:swap");
  filter.program = deck_model::SharedText(std::move(program));
  return filter;
}

// Exchanges red and blue and leaves green and alpha alone, so a red layer turns exactly blue.
const std::string swap_filter =
    "fn apply_effect(i: EffectInput) -> vec4<f32> { return sample_layer(i.uv).bgra; }\n";

TEST_F(ThemeShaderDraw, FiltersRunOverLayersAndBelowAdjustmentLayers) {
  if (!comp) return;
  Layer red = theme_solid(0, 0, 32, 36, Color::rgba(1, 0, 0, 1));
  red.effects.push_back(theme_filter(swap_filter));
  const auto layer = draw(slide_of({red, theme_solid(32, 0, 32, 36, Color::rgba(0, 1, 0, 1))}));
  EXPECT_TRUE(comp->warnings().empty());
  expect_near(layer.at(10, 18), {0, 0, 255, 255}, 0, "the filtered layer");
  expect_near(layer.at(50, 18), {0, 255, 0, 255}, 0, "its neighbour");

  Layer adjust = Layer::new_("adjust", LayerKind::adjustment(), Transform2d::rect(0, 0, 64, 36));
  adjust.effects.push_back(theme_filter(swap_filter));
  // Both halves start out red and the adjustment layer spans the whole slide, so only the place in
  // the list decides: the left solid comes before it and is filtered, the right one comes after it
  // and is not.
  const auto below = draw(slide_of({theme_solid(0, 0, 32, 36, Color::rgba(1, 0, 0, 1)), adjust,
                                    theme_solid(32, 0, 32, 36, Color::rgba(1, 0, 0, 1))}));
  expect_near(below.at(10, 18), {0, 0, 255, 255}, 0, "below the adjustment layer");
  expect_near(below.at(50, 18), {255, 0, 0, 255}, 0, "above it");
}

TEST_F(ThemeShaderDraw, FiltersSeeTheSubjectFrameAndSize) {
  if (!comp) return;
  // A blur pads the render; the frame says where the layer lies in it.
  Layer layer = theme_solid(16, 8, 32, 20, Color::rgba(1, 1, 1, 1));
  // The blur has to come first in the list, since the filter after it must receive the padded
  // render.
  layer.effects.push_back(EffectInstance("gaussian_blur", {{"sigma", ParamValue::number(2)}}));
  // Red reports whether the pixel lies in the frame and green whether the size is the layer's own
  // 32 x 20. Alpha is 1 everywhere so that the padding shows as well.
  layer.effects.push_back(theme_filter(
      "fn apply_effect(i: EffectInput) -> vec4<f32> {\n"
      "  let inside = i.uv.x >= i.frame.x && i.uv.x <= i.frame.z && i.uv.y >= i.frame.y && i.uv.y "
      "<= i.frame.w;\n"
      "  let sized = abs(i.size.x - 32.0) < 0.01 && abs(i.size.y - 20.0) < 0.01;\n"
      "  return vec4<f32>(select(0.0, 1.0, inside), select(0.0, 1.0, sized), 0.0, 1.0);\n}\n"));
  const auto pixels = draw(slide_of({layer}));
  expect_near(pixels.at(32, 18), {255, 255, 0, 255}, 0, "inside the frame, the subject's size");
  // x = 12 is left of the layer's edge at 16. Green without red there means the filter ran on the
  // padding and still saw the unpadded size.
  expect_near(pixels.at(12, 18), {0, 255, 0, 255}, 0, "in the padding");
}

TEST_F(ThemeShaderDraw, AFilterThatFailsLeavesTheLayerAsItWas) {
  if (!comp) return;
  Layer red = theme_solid(0, 0, 64, 36, Color::rgba(1, 0, 0, 1));
  red.effects.push_back(
      theme_filter("fn apply_effect(i: EffectInput) -> vec4<f32> { return 1; }\n"));
  testing::internal::CaptureStderr();
  const auto pixels = draw(slide_of({red}));
  const std::string log = testing::internal::GetCapturedStderr();
  // Red proves that only the effect is skipped; if the layer were dropped with it, the black
  // background would show.
  expect_near(pixels.at(30, 18), {255, 0, 0, 255}, 0, "unfiltered");
  EXPECT_TRUE(log.starts_with("Could not load deck-comp theme filter shader: ")) << log;
}

// The first child is the outgoing slide, red, and the second the incoming one, blue. Progress and
// linear get the same value, and the dissolve named in the effect is what remains when the program
// fails.
Layer transition_group(float linear, std::string program) {
  Layer group = Layer::new_("transition",
                            LayerKind::group({theme_solid(0, 0, 64, 36, Color::rgba(1, 0, 0, 1)),
                                              theme_solid(0, 0, 64, 36, Color::rgba(0, 0, 1, 1))}),
                            Transform2d::rect(0, 0, 64, 36));
  EffectInstance effect("transition:dissolve", {{"progress", ParamValue::number(linear)},
                                                {"linear", ParamValue::number(linear)}});
  effect.program = deck_model::SharedText(std::move(program));
  group.effects.push_back(effect);
  return group;
}

TEST_F(ThemeShaderDraw, TransitionProgramsRunOnlyBetweenTheEnds) {
  if (!comp) return;
  // Green whenever the theme's function is called.
  const std::string green =
      "fn transition(i: TransitionInput) -> vec4<f32> { return vec4<f32>(0.0, 1.0, 0.0, 1.0); }\n";
  struct Case {
    float linear;
    Rgba want;
  };
  // At 0 and 1 the untouched red and blue must come out exactly; any green there would mean the
  // program ran at an end.
  for (const auto& c :
       {Case{0.0F, {255, 0, 0, 255}}, Case{0.5F, {0, 255, 0, 255}}, Case{1.0F, {0, 0, 255, 255}}}) {
    const auto pixels = draw(slide_of({transition_group(c.linear, green)}));
    EXPECT_TRUE(comp->warnings().empty());
    expect_near(pixels.at(30, 18), c.want, 0, "linear " + std::to_string(c.linear));
  }
  // The theme sees the slides and the settings: half of each side.
  const auto mixed =
      draw(slide_of({transition_group(0.5F,
                                      "fn transition(i: TransitionInput) -> vec4<f32> {\n"
                                      "  return mix(outgoing(i.uv), incoming(i.uv), i.progress) * "
                                      "select(0.0, 1.0, i.size.x == 64.0);\n}\n")}));
  // Halfway between red and blue is 0.5 linear in each, 188 in sRGB. The program multiplies by 0
  // unless the width is 64, so a wrong size would turn the pixel black.
  expect_near(mixed.at(30, 18), {188, 0, 188, 255}, 3, "mixed by the progress");
}

TEST_F(ThemeShaderDraw, ATransitionProgramThatFailsDrawsTheBuiltInEffect) {
  if (!comp) return;
  testing::internal::CaptureStderr();
  // This function takes no input and returns nothing, so it cannot serve the template's call. At
  // linear 1 the dissolve shows the incoming slide alone, which gives an exact colour to check.
  const auto pixels = draw(slide_of({transition_group(1.0F, "fn transition() {}\n")}));
  const std::string log = testing::internal::GetCapturedStderr();
  expect_near(pixels.at(30, 18), {0, 0, 255, 255}, 0, "the dissolve's end");
  EXPECT_TRUE(log.starts_with("Could not load deck-comp theme transition shader: ")) << log;
}

}  // namespace
