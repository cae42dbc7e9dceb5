// Slide transitions drawn by the compositor: the effects of the transition
// module at their ends, the settings as the shader reads them, and the group
// rules of a transition draw (which effect counts, input sizes, held sides).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_comp/gpu.hpp"
#include "deck_effects/transition.hpp"
#include "deck_model/effect.hpp"
#include "offscreen_fixture.hpp"

namespace {

using deck_comp::compositor::QuadUniform;
using deck_comp::compositor::Target;
using deck_comp::offscreen::RgbaImage;
using deck_comp_test::Rgba;
using deck_model::Color;
using deck_model::EffectInstance;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::ParamValue;
using deck_model::Slide;
using deck_model::Transform2d;

constexpr std::uint32_t kW = 160;
constexpr std::uint32_t kH = 90;
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

struct Region {
  std::uint32_t x0, y0, x1, y1;
};
// The picture away from its border, where feathered edges may reach.
constexpr Region kInterior{4, 4, kW - 4, kH - 4};

// The largest channel difference from a colour over a region.
int worst(const RgbaImage& image, Region r, const Rgba& want) {
  int out = 0;
  for (std::uint32_t y = r.y0; y < r.y1; ++y)
    for (std::uint32_t x = r.x0; x < r.x1; ++x) {
      const Rgba p = deck_comp_test::pixel(image, x, y);
      for (int c = 0; c < 4; ++c) out = std::max(out, std::abs(p[c] - want[c]));
    }
  return out;
}

Layer solid(Color color, float w = kW, float h = kH) {
  return Layer::new_("solid", LayerKind::solid(color), Transform2d::rect(0, 0, w, h));
}

std::vector<std::string_view> deck_effects_table() {
  std::vector<std::string_view> out;
  for (const auto& row : deck_effects::transition::table()) out.push_back(row.name);
  return out;
}

using Params = std::vector<std::pair<std::string, float>>;

EffectInstance transition(const std::string& name, const Params& params) {
  EffectInstance effect("transition:" + name, {});
  for (const auto& [key, value] : params)
    effect.params.insert_or_assign(key, ParamValue::number(value));
  return effect;
}

// A red outgoing and a blue incoming slide under one transition group.
Layer group(std::vector<EffectInstance> effects, Color out = Color::rgba(1, 0, 0, 1),
            Color in = Color::rgba(0, 0, 1, 1), float w = kW, float h = kH) {
  Layer g = Layer::new_("transition", LayerKind::group({solid(out, w, h), solid(in, w, h)}),
                        Transform2d::rect(0, 0, w, h));
  g.effects = std::move(effects);
  return g;
}

Slide slide_of(Layer layer, Color background = Color::rgba(0, 0, 0, 0)) {
  Slide slide = Slide::new_("transition test");
  slide.size = {kW, kH};
  slide.background = background;
  slide.layers = {std::move(layer)};
  return slide;
}

class TransitionTest : public deck_comp_test::OffscreenTest {
 protected:
  RgbaImage render(const Slide& slide, const std::string& name) {
    auto image = gpu->render(*comp, slide, kW, kH);
    EXPECT_TRUE(image) << image.error();
    if (!image) return RgbaImage{kW, kH, std::vector<std::uint8_t>(std::size_t{kW} * kH * 4)};
    deck_comp_test::keep(*image, "transition-" + name);
    return std::move(*image);
  }
  RgbaImage render(const EffectInstance& effect, const std::string& name) {
    return render(slide_of(group({effect})), name);
  }
};

TEST_F(TransitionTest, EffectsShowOneSideAtTheirEnds) {
  if (gpu == nullptr) return;
  struct Case {
    std::string name;
    Params params;
    Rgba want;
  };
  std::vector<Case> cases;
  for (const char* name :
       {"push", "cover", "reveal", "wipe", "cube", "flip", "swap", "blinds", "dissolve"}) {
    cases.push_back({name, {{"progress", 0}}, kRed});
    cases.push_back({name, {{"progress", 1}}, kBlue});
  }
  for (const char* name : {"zoom", "back", "fall"}) {
    cases.push_back({name, {{"progress", 0}, {"linear", 0}}, kRed});
    cases.push_back({name, {{"progress", 1}, {"linear", 1}}, kBlue});
  }
  cases.push_back({"fade", {{"progress", 1.4F}}, kBlue});
  cases.push_back({"clock", {{"progress", 1}}, kBlue});
  cases.push_back({"drip", {{"progress", 0.97F}}, kBlue});
  cases.push_back({"drip", {{"progress", 0.99F}}, kBlue});
  cases.push_back({"glitch", {{"progress", 0.86F}, {"time", 0.4F}}, kBlue});
  for (const auto& c : cases) {
    const std::string label = c.name + " at " + std::to_string(c.params.front().second);
    const auto image =
        render(transition(c.name, c.params), c.name + "-" + std::to_string(c.want == kRed));
    EXPECT_LE(worst(image, kInterior, c.want), 1) << label;
  }
}

TEST_F(TransitionTest, EveryEffectIsBetweenItsEndsHalfWay) {
  if (gpu == nullptr) return;
  // All 24 side by side in one picture, for a person to look at.
  constexpr std::uint32_t columns = 6;
  RgbaImage sheet{kW * columns, kH * 4,
                  std::vector<std::uint8_t>(std::size_t{kW} * columns * kH * 4 * 4)};
  const auto table = deck_effects_table();
  ASSERT_EQ(table.size(), 24U);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string name(table[i]);
    const auto image = render(
        transition(name,
                   {{"progress", 0.5F}, {"linear", 0.5F}, {"time", 0.3F}, {"directionX", -1}}),
        "half-" + name);
    int not_red = 0, not_blue = 0;
    for (std::uint32_t y = kInterior.y0; y < kInterior.y1; ++y)
      for (std::uint32_t x = kInterior.x0; x < kInterior.x1; ++x) {
        const Rgba p = deck_comp_test::pixel(image, x, y);
        not_red += deck_comp_test::near(p, kRed, 2) ? 0 : 1;
        not_blue += deck_comp_test::near(p, kBlue, 2) ? 0 : 1;
      }
    EXPECT_GT(not_red, 50) << name << " half way differs from the outgoing slide";
    EXPECT_GT(not_blue, 50) << name << " half way differs from the incoming slide";
    for (std::uint32_t y = 0; y < kH; ++y)
      std::copy_n(image.bytes.begin() + std::ptrdiff_t{y} * kW * 4, kW * 4,
                  sheet.bytes.begin() +
                      static_cast<std::ptrdiff_t>(
                          ((i / columns * kH + y) * kW * columns + i % columns * kW) * 4));
  }
  deck_comp_test::keep(sheet, "transition-sheet");
}

TEST_F(TransitionTest, PushAtHalfAbutsTheSlidesAndFollowsItsDirection) {
  if (gpu == nullptr) return;
  const Region left{4, 4, kW / 2 - 1, kH - 4};
  const Region right{kW / 2 + 1, 4, kW - 4, kH - 4};
  const Region top{4, 4, kW - 4, kH / 2 - 1};
  const Region bottom{4, kH / 2 + 1, kW - 4, kH - 4};
  struct Case {
    std::string what;
    Params params;
    Region outgoing, incoming;
  };
  const Case cases[] = {
      {"no direction: to the left", {{"progress", 0.5F}}, left, right},
      {"to the right", {{"progress", 0.5F}, {"directionX", 1}}, right, left},
      {"down", {{"progress", 0.5F}, {"directionY", 1}}, bottom, top},
      {"a direction too short to count: to the left",
       {{"progress", 0.5F}, {"directionY", 0.4F}},
       left,
       right},
  };
  for (const auto& c : cases) {
    const auto image = render(transition("push", c.params), "push-" + c.what.substr(0, 4));
    EXPECT_LE(worst(image, c.outgoing, kRed), 1) << c.what;
    EXPECT_LE(worst(image, c.incoming, kBlue), 1) << c.what;
  }
}

TEST_F(TransitionTest, OpenLeavesTheOutsideOf3DEffectsTransparent) {
  if (gpu == nullptr) return;
  // Flip and blinds stand edge-on at half way; a corner lies outside the
  // turned planes of the others.
  struct Case {
    std::string name;
    Region outside;
  };
  const Case cases[] = {
      {"cube", {0, 0, 6, 6}},       {"flip", kInterior},   {"swap", {0, 0, 6, 6}},
      {"back", {0, kH - 6, 6, kH}}, {"blinds", kInterior},
  };
  for (const auto& c : cases) {
    const auto open = render(
        transition(c.name, {{"progress", 0.5F}, {"linear", 0.5F}, {"open", 1}}), c.name + "-open");
    EXPECT_LE(worst(open, c.outside, Rgba{0, 0, 0, 0}), 0) << c.name << " open";
    const auto shut =
        render(transition(c.name, {{"progress", 0.5F}, {"linear", 0.5F}}), c.name + "-shut");
    EXPECT_LE(worst(shut, c.outside, Rgba{0, 0, 0, 255}), 0) << c.name << " not open";
  }
}

TEST_F(TransitionTest, SettingsReachTheShaderClampedAndDefaulted) {
  if (gpu == nullptr) return;
  // Zoom mixes by the linear progress: missing, it is the progress clamped
  // to 1, so the incoming grey shows exactly, not overshot.
  const auto out_grey = Color::rgba(0.2F, 0.2F, 0.2F, 1);
  const auto in_grey = Color::rgba(0.6F, 0.6F, 0.6F, 1);
  const auto zoomed =
      render(slide_of(group({transition("zoom", {{"progress", 1.3F}})}, out_grey, in_grey)),
             "zoom-overshoot");
  const int grey = static_cast<int>(std::lround(0.6 * 255));
  EXPECT_LE(worst(zoomed, {30, 20, 130, 70}, Rgba{grey, grey, grey, 255}), 1)
      << "linear from progress 1.3";
  // "open" 2 is open 1: the slide's half green shows through unchanged
  // instead of being doubled.
  const auto half_green = Color::rgba(0, 0.5F, 0, 1);
  const auto flipped =
      render(slide_of(group({transition("flip", {{"progress", 0.5F}, {"open", 2}})}), half_green),
             "flip-open-2");
  EXPECT_LE(worst(flipped, kInterior, Rgba{0, 128, 0, 255}), 1) << "open 2";
}

TEST_F(TransitionTest, IndicesWithoutAnEffectDrawAFade) {
  if (gpu == nullptr) return;
  const auto& device = gpu->device();
  auto picture = [&](Rgba colour) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < kW * kH; ++i)
      for (const int c : colour) bytes.push_back(static_cast<std::uint8_t>(c));
    auto made = deck_comp::compositor::upload_external(device, gpu->queue(), kW, kH, bytes, 1,
                                                       std::nullopt);
    EXPECT_TRUE(made) << made.error().message;
    return *made;
  };
  const auto red = picture(kRed);
  const auto blue = picture(kBlue);
  gpu::TextureDescriptor d;
  d.label = "transition target";
  d.size = {kW, kH, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
  for (const float index : {0.0F, 24.0F, 40.0F}) {
    auto texture = device.create_texture(d);
    ASSERT_TRUE(texture) << texture.error().message;
    auto view = texture->create_view();
    ASSERT_TRUE(view);
    QuadUniform u;
    u.m0 = {1, 0, 0, 1};
    u.rect = {0, 0, kW, kH};
    u.color = {kW, kH, 1, 0};
    u.params = {index, 1, 0.5F, 0.5F};
    auto encoder = device.create_command_encoder({"transition test"});
    comp->begin_frame_with_queue(gpu->queue());
    ASSERT_TRUE(
        comp->draw_transition(encoder, Target{*view, d.format, kW, kH}, red.view, blue.view, u));
    comp->finish_frame(gpu->queue());
    auto commands = encoder.finish();
    ASSERT_TRUE(commands);
    gpu->queue().submit({*commands});
    auto bytes = gpu->read_bytes(*texture);
    ASSERT_TRUE(bytes) << bytes.error();
    const RgbaImage image{kW, kH, std::move(*bytes)};
    // Half of each in linear light.
    EXPECT_LE(worst(image, kInterior, Rgba{188, 0, 188, 255}), 1) << "index " << index;
  }
}

TEST_F(TransitionTest, TheFirstEnabledKnownTransitionDrawsTheGroup) {
  if (gpu == nullptr) return;
  EffectInstance cube = transition("cube", {{"progress", 0.5F}});
  cube.enabled = false;
  const auto pushed =
      render(slide_of(group({cube, transition("push", {{"progress", 0.5F}})})), "disabled-cube");
  EXPECT_LE(worst(pushed, {4, 4, kW / 2 - 1, kH - 4}, kRed), 1) << "push, not cube";
  EXPECT_LE(worst(pushed, {kW / 2 + 1, 4, kW - 4, kH - 4}, kBlue), 1) << "push, not cube";
  EXPECT_EQ(comp->stats().counters[3], 2U) << "two inputs rendered";

  // An unknown name is no transition: the group draws as a plain one, the
  // incoming solid over the outgoing.
  const auto plain = render(slide_of(group({transition("nope", {{"progress", 0.5F}})})), "unknown");
  EXPECT_LE(worst(plain, kInterior, kBlue), 1);
  EXPECT_EQ(comp->stats().counters[3], 0U) << "no input rendered";
  EXPECT_TRUE(comp->warnings().empty()) << "an effect the catalogue does not know is left out";
}

TEST_F(TransitionTest, InputsOfAHugeGroupAreLimitedTo8192Pixels) {
  if (gpu == nullptr) return;
  const auto image =
      render(slide_of(group({transition("fade", {{"progress", 0}})}, Color::rgba(1, 0, 0, 1),
                            Color::rgba(0, 0, 1, 1), 10000, 5000)),
             "huge");
  EXPECT_LE(worst(image, kInterior, kRed), 1);
  // Both inputs went back to the pool after the draw: 8192 x 4096 each.
  const auto idle = comp->pool().idle();
  EXPECT_EQ(idle.textures, 2U);
  EXPECT_EQ(idle.bytes, 2ULL * 8192 * 4096 * 8);
}

TEST_F(TransitionTest, AnAnimatedTransitionHoldsBothSides) {
  if (gpu == nullptr) return;
  gpu::TextureDescriptor d;
  d.label = "transition target";
  d.size = {kW, kH, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
  auto texture = gpu->device().create_texture(d);
  ASSERT_TRUE(texture) << texture.error().message;
  auto view = texture->create_view();
  ASSERT_TRUE(view);
  Slide slide = slide_of(group({transition("cube", {{"progress", 0}})}));
  for (int frame = 1; frame <= 5; ++frame) {
    slide.layers[0].effects[0].params.insert_or_assign("progress",
                                                       ParamValue::number(0.2F * frame));
    ASSERT_TRUE(gpu->render_into(*comp, slide, *texture, *view)) << "frame " << frame;
    const auto& n = comp->stats().counters;
    if (frame == 1) {
      EXPECT_EQ(n[9] + n[10], 0U) << "the first composite after a pause holds nothing";
    } else if (frame == 2) {
      EXPECT_EQ(n[10], 2U) << "both sides rendered and kept";
    } else {
      EXPECT_EQ(n[9], 2U) << "frame " << frame << ": both sides held";
      EXPECT_EQ(n[10], 0U) << "frame " << frame;
      EXPECT_EQ(n[3], 0U) << "frame " << frame << ": nothing rendered offscreen";
      EXPECT_EQ(n[2], 1U) << "frame " << frame << ": one quad";
    }
  }
  auto bytes = gpu->read_bytes(*texture);
  ASSERT_TRUE(bytes);
  const RgbaImage last{kW, kH, std::move(*bytes)};
  EXPECT_LE(worst(last, kInterior, kBlue), 1) << "the cube has turned to the incoming side";
}

}  // namespace
