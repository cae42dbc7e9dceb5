// The specialised fragment entries against the general `fs`: the same quads
// drawn through both must give the same pixels (within one step of 255),
// and steady frames must reuse their bind groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_comp::compositor::BlendVariant;
using deck_comp::compositor::FragmentEntries;
using deck_comp::compositor::QuadFamily;
using deck_comp::compositor::QuadUniform;
using deck_comp::compositor::Target;
using deck_model::BlendMode;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Slide;
using deck_model::Transform2d;

std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed, bool premultiplied) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; i += 4) {
    const auto alpha = static_cast<std::uint8_t>(random() % 256);
    for (std::size_t c = 0; c < 3; ++c) {
      const auto value = static_cast<std::uint8_t>(random() % 256);
      out[i + c] = premultiplied ? static_cast<std::uint8_t>(value * alpha / 255) : value;
    }
    out[i + 3] = alpha;
  }
  return out;
}

// Pixels of two renders that differ by more than one step, by case.
struct Mismatch {
  std::string what;
  int worst = 0;
};

class QuadFamilyTest : public deck_comp_test::CompositorGpuTest {
 protected:
  gpu::Texture texture(std::uint32_t w, std::uint32_t h, gpu::TextureFormat format, std::uint32_t usage) {
    gpu::TextureDescriptor d;
    d.label = "test texture";
    d.size = {w, h, 1};
    d.format = format;
    d.usage = usage;
    auto t = device().create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    return *t;
  }
  gpu::TextureView view(const gpu::Texture& t) { return *t.create_view(); }
};

// One cell per (mode, blend index, opacity); every cell is drawn with the
// compositor's pipeline of the general entry into one target and with the
// pipeline of the mode's family into another, replacing what is there, so
// the targets hold the entries' raw output.
TEST_F(QuadFamilyTest, EveryModeBlendAndOpacityMatchesTheGeneralEntry) {
  constexpr std::uint32_t cell = 24, columns = 18;
  const std::uint32_t modes[] = {0, 1, 2, 3, 9, 13, 14};
  const float opacities[] = {1.0F, 0.55F, 0.2F};
  struct Case {
    std::uint32_t mode;
    std::uint32_t k;
    float opacity;
  };
  std::vector<Case> cases;
  for (const auto mode : modes)
    for (std::uint32_t k = 0; k <= 13; ++k)
      for (const float opacity : opacities) cases.push_back({mode, k, opacity});
  const std::uint32_t rows = (static_cast<std::uint32_t>(cases.size()) + columns - 1) / columns;
  const std::uint32_t width = columns * cell, height = rows * cell;
  const auto format = gpu::TextureFormat::Rgba8Unorm;

  std::vector<QuadUniform> uniforms;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    QuadUniform u;
    const float x = static_cast<float>(i % columns * cell), y = static_cast<float>(i / columns * cell);
    const float side = static_cast<float>(cell);
    u.m0 = {1, 0, 0, 1};
    u.m1 = {x, y, static_cast<float>(width), static_cast<float>(height)};
    u.rect = {0, 0, side, side};
    u.uv = {0, 0, 1, 1};
    u.color = {0.3F, 0.15F, 0.05F, 0.6F};
    u.params = {static_cast<float>(c.mode) + static_cast<float>(c.k) / 32.0F, c.opacity, 0, 0};
    if (c.mode == 1) {
      // Linear, radial and conic in turn, every other one repeating.
      u.params[2] = static_cast<float>(i % 3);
      u.params[3] = 4;
      u.grad = i % 3 == 2 ? QuadUniform::V{12, 12, 0.7F, 0} : QuadUniform::V{2, 3, 20, 18};
      u.uv = {side, side, 7, static_cast<float>(i / 3 % 2)};
      u.stop_pos[0] = {0.1F, 0.4F, 0.4F, 0.8F};
      u.stop_col[0] = {0.9F, 0.1F, 0.0F, 0.9F};
      u.stop_col[1] = {0.0F, 0.5F, 0.2F, 0.5F};
      u.stop_col[2] = {0.1F, 0.1F, 0.6F, 1.0F};
      u.stop_col[3] = {0.0F, 0.0F, 0.0F, 0.0F};
    } else if (c.mode == 13) {
      u.uv = {side, side, 6, 0};
      u.extra = i % 2 ? QuadUniform::V{2, 9, 4, 0} : QuadUniform::V{-1, -1, -1, -1};
    } else if (c.mode == 14) {
      u.uv = {0, 0, 2.5F, 1.5F};
    }
    uniforms.push_back(u);
  }

  auto uniform_buffer = device().create_buffer({"test quads", uniforms.size() * sizeof(QuadUniform),
                                                gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, false});
  ASSERT_TRUE(uniform_buffer);
  ASSERT_TRUE(queue().write_buffer(*uniform_buffer, 0,
                                   std::span(reinterpret_cast<const std::uint8_t*>(uniforms.data()),
                                             uniforms.size() * sizeof(QuadUniform))));
  // Layouts like the compositor's, so its pipelines take these groups.
  gpu::BindGroupLayoutDescriptor uniform_d{"test quad uniform", {}};
  uniform_d.entries.push_back({0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment,
                               gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, true, sizeof(QuadUniform)},
                               std::nullopt, std::nullopt, std::nullopt});
  gpu::BindGroupLayoutDescriptor texture_d{"test quad texture", {}};
  texture_d.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt,
                               gpu::TextureBindingLayout{}, std::nullopt});
  texture_d.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{},
                               std::nullopt, std::nullopt});
  texture_d.entries.push_back({2, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt,
                               gpu::TextureBindingLayout{}, std::nullopt});
  auto uniform_layout = device().create_bind_group_layout(uniform_d);
  auto texture_layout = device().create_bind_group_layout(texture_d);
  ASSERT_TRUE(uniform_layout && texture_layout);
  auto uniform_group = device().create_bind_group(
      {"test quads", *uniform_layout, {{0, gpu::BufferBinding{*uniform_buffer, 0, sizeof(QuadUniform)}}}});
  ASSERT_TRUE(uniform_group) << uniform_group.error().message;

  // A straight-alpha sRGB picture the target's size (the backdrop mix loads
  // it at the pixel position) and a premultiplied backdrop.
  const auto sampled = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
  auto picture = texture(width, height, gpu::TextureFormat::Rgba8UnormSrgb, sampled);
  auto backdrop = texture(width, height, gpu::TextureFormat::Rgba8Unorm, sampled);
  const std::size_t bytes = std::size_t{width} * height * 4;
  ASSERT_TRUE(queue().write_texture({picture}, noise(bytes, 1, false), {0, width * 4, height}, {width, height, 1}));
  ASSERT_TRUE(queue().write_texture({backdrop}, noise(bytes, 2, true), {0, width * 4, height}, {width, height, 1}));
  gpu::SamplerDescriptor linear_d{"test linear"};
  linear_d.mag_filter = linear_d.min_filter = gpu::FilterMode::Linear;
  linear_d.address_mode_u = linear_d.address_mode_v = gpu::AddressMode::Repeat;
  auto linear = device().create_sampler(linear_d);
  ASSERT_TRUE(linear);
  auto texture_group = device().create_bind_group(
      {"test textures", *texture_layout, {{0, {}, {}, view(picture)}, {1, {}, *linear}, {2, {}, {}, view(backdrop)}}});
  ASSERT_TRUE(texture_group) << texture_group.error().message;

  const auto target_usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
  auto render = [&](bool general) {
    auto target = texture(width, height, format, target_usage);
    auto encoder = device().create_command_encoder({"test"});
    gpu::RenderPassDescriptor pass_d;
    gpu::RenderPassColorAttachment attachment;
    attachment.view = view(target);
    pass_d.color_attachments.push_back(attachment);
    auto pass = encoder.begin_render_pass(pass_d);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const BlendVariant variant = c.mode == 13 ? BlendVariant::BackdropFilter
                                   : c.k != 0   ? BlendVariant::ShaderBlend
                                                : BlendVariant::Replace;
      auto pipeline = comp->pipeline(device(), format, variant,
                                     general ? QuadFamily::General : deck_comp::compositor::quad_family(c.mode));
      EXPECT_TRUE(pipeline) << pipeline.error().message;
      if (!pipeline) return target;
      const auto offset = static_cast<std::uint32_t>(i * sizeof(QuadUniform));
      pass.set_pipeline(*pipeline);
      pass.set_bind_group(0, *uniform_group, std::span(&offset, 1));
      pass.set_bind_group(1, *texture_group);
      pass.draw(4);
    }
    pass.end();
    auto commands = encoder.finish();
    EXPECT_TRUE(commands) << commands.error().message;
    queue().submit({*commands});
    return target;
  };
  const auto want = read(render(true));
  const auto got = read(render(false));
  ASSERT_EQ(want.size(), bytes);
  ASSERT_EQ(got.size(), bytes);

  std::size_t drawn_cells = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    int worst = 0;
    bool drawn = false;
    for (std::uint32_t y = 0; y < cell; ++y)
      for (std::uint32_t x = 0; x < cell; ++x) {
        const std::size_t at = ((i / columns * cell + y) * std::size_t{width} + i % columns * cell + x) * 4;
        for (std::size_t ch = 0; ch < 4; ++ch) {
          worst = std::max(worst, std::abs(int{got[at + ch]} - int{want[at + ch]}));
          drawn = drawn || want[at + ch] != 0;
        }
      }
    drawn_cells += drawn;
    EXPECT_LE(worst, 1) << "mode " << c.mode << ", blend index " << c.k << ", opacity " << c.opacity << " ("
                        << deck_comp::compositor::fragment_entry(deck_comp::compositor::quad_family(c.mode), c.k != 0)
                        << ")";
  }
  EXPECT_EQ(drawn_cells, cases.size()) << "every cell draws something";
  // Pipelines are made once per key.
  auto first = comp->pipeline(device(), format, BlendVariant::Normal, QuadFamily::Picture);
  auto again = comp->pipeline(device(), format, BlendVariant::Normal, QuadFamily::Picture);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->impl, again->impl);
}

TEST(TexelExact, OnlyWholePixelPlacesAtOneTexelAPixel) {
  struct Case {
    std::string_view name;
    QuadUniform::V m0, m1, rect, uv;
    bool want;
  };
  const QuadUniform::V identity{1, 0, 0, 1}, whole{0, 0, 1, 1};
  const Case cases[] = {
      {"unscaled at whole pixels", identity, {10, 20, 0, 0}, {0, 0, 64, 32}, whole, true},
      {"rect offset by whole pixels", identity, {0, 0, 0, 0}, {3, 7, 67, 39}, whole, true},
      {"half a pixel across", identity, {10.5F, 20, 0, 0}, {0, 0, 64, 32}, whole, false},
      {"scaled twice", {2, 0, 0, 2}, {0, 0, 0, 0}, {0, 0, 64, 32}, whole, false},
      {"a slide scaled onto its texture size", {0.5F, 0, 0, 0.5F}, {0, 0, 0, 0}, {0, 0, 128, 64}, whole, true},
      {"rotated", {0, 1, -1, 0}, {0, 0, 0, 0}, {0, 0, 64, 32}, whole, false},
      {"mirrored", {-1, 0, 0, 1}, {64, 0, 0, 0}, {0, 0, 64, 32}, whole, false},
      {"cropped to whole texels", identity, {0, 0, 0, 0}, {0, 0, 32, 32}, {0.25F, 0, 0.75F, 1}, true},
      {"cropped between texels", identity, {0, 0, 0, 0}, {0, 0, 32, 32}, {0.26F, 0, 0.76F, 1}, false},
      {"tiled twice across", identity, {0, 0, 0, 0}, {0, 0, 64, 32}, {0, 0, 2, 1}, false},
  };
  for (const auto& c : cases) {
    QuadUniform u;
    u.m0 = c.m0;
    u.m1 = c.m1;
    u.rect = c.rect;
    u.uv = c.uv;
    EXPECT_EQ(deck_comp::compositor::texel_exact(u, 64, 32), c.want) << c.name;
  }
  QuadUniform projected;
  projected.rect = {0, 0, 64, 32};
  projected.projection = {0.001F, 0, 1, 0.001F};
  EXPECT_FALSE(deck_comp::compositor::texel_exact(projected, 64, 32)) << "a projected plane";
}

Layer quad_solid(float x, float y, float w, float h, Color color) {
  return Layer::new_("solid", LayerKind::solid(color), Transform2d::rect(x, y, w, h));
}

Layer gradient(float x, float y, float w, float h, deck_model::GradientKind kind, float radius) {
  deck_model::Gradient g;
  g.kind = kind;
  g.start = {0.1F, 0.2F};
  g.end = kind == deck_model::GradientKind::Conic ? deck_model::Vec2{0.5F, 0} : deck_model::Vec2{0.9F, 0.7F};
  g.stops = {{0.0F, Color::rgba(1, 0.2F, 0, 1)}, {0.5F, Color::rgba(0, 0.8F, 0.4F, 0.5F)},
             {1.0F, Color::rgba(0.2F, 0.2F, 1, 0.9F)}};
  g.corner_radius = radius;
  return Layer::new_("gradient", LayerKind::gradient(g), Transform2d::rect(x, y, w, h));
}

class CompositorFamilyTest : public QuadFamilyTest {
 protected:
  static constexpr std::uint32_t kWidth = 640, kHeight = 360;

  // The slide drawn with the specialised entries and with `fs` alone.
  std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> both(const Slide& slide) {
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> out;
    for (const auto entries : {FragmentEntries::Specialised, FragmentEntries::General}) {
      comp->set_fragment_entries(entries);
      comp->invalidate(slide.id);
      auto target = texture(kWidth, kHeight, gpu::TextureFormat::Rgba8UnormSrgb,
                            gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc);
      EXPECT_TRUE(frame(slide, target));
      (entries == FragmentEntries::Specialised ? out.first : out.second) = read(target);
    }
    return out;
  }

  bool frame(const Slide& slide, const gpu::Texture& target) {
    comp->begin_frame_with_queue(queue());
    auto encoder = device().create_command_encoder({"test"});
    const bool drawn = comp->composite_slide(device(), encoder, slide,
                                             Target{view(target), target.format(), kWidth, kHeight}, 1.0F);
    comp->finish_frame(queue());
    auto commands = encoder.finish();
    EXPECT_TRUE(commands) << commands.error().message;
    if (comp->stats().gpu_work()) queue().submit({*commands});
    EXPECT_TRUE(comp->warnings().empty()) << comp->warnings().front();
    return drawn;
  }

  deck_model::AssetId picture(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    const auto asset = deck_model::AssetId::new_();
    EXPECT_TRUE(comp->upload_pixels(device(), queue(), asset, w, h, false,
                                    noise(std::size_t{w} * h * 4, seed, false)));
    return asset;
  }
};

// A slide of cells, one per layer kind, blend mode and opacity, each over a
// backdrop of its own; in the slide's own size (1 unit = 1 pixel at density 1)
// pictures placed at whole pixels take the nearest-sampling path.
TEST_F(CompositorFamilyTest, LayerKindsBlendModesAndOpacitiesDrawAsWithTheGeneralEntry) {
  const auto unscaled = picture(20, 20, 3);
  const auto stretched = picture(7, 5, 4);
  constexpr float side = 20;
  std::vector<Layer> layers;
  layers.push_back(gradient(0, 0, kWidth, kHeight, deck_model::GradientKind::Linear, 0));
  const auto kinds = std::vector<std::string>{"solid", "gradient", "picture", "stretched", "tiled", "matte", "group"};
  std::vector<std::string> names;
  float x = 0, y = 0;
  for (int blend = 0; blend <= static_cast<int>(BlendMode::Luminosity); ++blend) {
    for (const float opacity : {1.0F, 0.6F}) {
      for (const auto& kind : kinds) {
        Layer layer = quad_solid(x + 2, y + 2, side, side, Color::rgba(0.9F, 0.3F, 0.1F, 0.8F));
        if (kind == "gradient") {
          layer = gradient(x + 2, y + 2, side, side, deck_model::GradientKind::RepeatingRadial, 5);
        } else if (kind == "picture" || kind == "stretched" || kind == "tiled") {
          layer = Layer::new_(kind, LayerKind::image(kind == "picture" ? unscaled : stretched),
                              Transform2d::rect(x + 2, y + 2, side, side));
          if (kind == "tiled") layer.image_tiles = std::pair{2.0F, 3.0F};
        } else if (kind == "matte" || kind == "group") {
          // A matte masks its group's texture; the group is drawn like a picture.
          Layer matte = Layer::new_("matte", LayerKind::image(unscaled), Transform2d::rect(4, 0, 16, 20));
          matte.matte = deck_model::Matte{blend % 2 ? deck_model::MatteSource::Luma : deck_model::MatteSource::Alpha,
                                          blend % 3 == 0};
          std::vector<Layer> children{quad_solid(0, 0, side, side, Color::rgba(0.2F, 0.7F, 0.9F, 0.9F))};
          if (kind == "matte") children.push_back(matte);
          layer = Layer::new_(kind, LayerKind::group(std::move(children)), Transform2d::rect(x + 2, y + 2, side, side));
        }
        layer.blend = static_cast<BlendMode>(blend);
        layer.opacity = opacity;
        layers.push_back(std::move(layer));
        x += side + 4;
        if (x + side + 4 > kWidth) {
          x = 0;
          y += side + 4;
        }
      }
    }
  }
  ASSERT_LE(y + side + 4, static_cast<float>(kHeight)) << "the cells fit the target";
  Slide slide = Slide::new_("families");
  slide.size = {kWidth, kHeight};
  slide.background = Color::rgba(0.1F, 0.1F, 0.1F, 1);
  slide.layers = std::move(layers);

  const auto [got, want] = both(slide);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(got.size(), std::size_t{kWidth} * kHeight * 4);
  std::size_t off = 0;
  std::string first;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::abs(int{got[i]} - int{want[i]}) <= 1) continue;
    if (off++ == 0)
      first = "pixel (" + std::to_string(i / 4 % kWidth) + ", " + std::to_string(i / 4 / kWidth) + ") channel " +
              std::to_string(i % 4) + ": " + std::to_string(got[i]) + " against " + std::to_string(want[i]);
  }
  EXPECT_EQ(off, 0U) << first;
}

// Bind groups (and so descriptor pools) are made when a layer list first
// draws and reused by later frames that draw the same list.
TEST_F(CompositorFamilyTest, AnUnchangedLayerListMakesNoDescriptorPool) {
  const auto asset = picture(20, 20, 5);
  Layer overlay = quad_solid(30, 30, 40, 40, Color::rgba(0.2F, 0.9F, 0.3F, 1));
  overlay.blend = BlendMode::Overlay;
  Layer group = Layer::new_("group", LayerKind::group({quad_solid(0, 0, 30, 30, Color::rgba(1, 1, 0, 1))}),
                            Transform2d::rect(100, 10, 30, 30));
  group.opacity = 0.5F;
  Layer matte = quad_solid(0, 0, 200, 200, Color::rgba(1, 1, 1, 1));
  matte.matte = deck_model::Matte{deck_model::MatteSource::Luma, false};
  Slide slide = Slide::new_("steady");
  slide.size = {kWidth, kHeight};
  slide.layers = {gradient(0, 0, 300, 200, deck_model::GradientKind::Conic, 8),
                  Layer::new_("picture", LayerKind::image(asset), Transform2d::rect(10, 10, 20, 20)), overlay, group,
                  matte};
  auto target = texture(kWidth, kHeight, gpu::TextureFormat::Rgba8UnormSrgb,
                        gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc);
  ASSERT_TRUE(frame(slide, target));
  const auto pools = [&] { return device().stats().descriptor_pools_created; };
  for (int i = 0; i < 3; ++i) {
    comp->invalidate(slide.id);
    const auto before = pools();
    ASSERT_TRUE(frame(slide, target));
    EXPECT_GT(comp->stats().counters[2], 0U) << "frame " << i << " draws";
    EXPECT_EQ(pools(), before) << "frame " << i;
  }
  // A new picture is a new binding.
  slide.layers[1] = Layer::new_("picture", LayerKind::image(picture(20, 20, 6)), Transform2d::rect(10, 10, 20, 20));
  const auto before = pools();
  ASSERT_TRUE(frame(slide, target));
  EXPECT_GT(pools(), before);
}

}  // namespace
