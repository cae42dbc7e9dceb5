// Pictures from outside the compositor: text and shape rasters (slide
// externals) and live media frames (source frames).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_model/source.hpp"
#include "deck_text/vector_raster.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_comp::compositor::Compositor;
using deck_comp::compositor::ExternalTexture;
using deck_comp::compositor::Target;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Slide;
using deck_model::Transform2d;
using Rgba = std::array<int, 4>;

// Clamped before rounding, so a result slightly past 1 still ends at 255. On the standard sRGB
// curve, linear 128/255 (about 0.502) comes out near 188.
int srgb8(float linear) {
  return static_cast<int>(
      std::lround(std::clamp(Color::linear_to_srgb(linear), 0.0F, 1.0F) * 255.0F));
}
// Inverse of srgb8 up to rounding. Expected colours are blended in linear space, so a byte goes
// through here before it is scaled by an alpha.
float linear8(int srgb) { return Color::srgb_to_linear(static_cast<float>(srgb) / 255.0F); }

// The length of rgba is not compared with w * h * 4. RasterUploadChecksItsInput relies on that to
// build rasters whose bytes do not match their size.
deck_text::Raster raster_of(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba,
                            deck_text::RasterRect rect) {
  auto pixels = std::make_shared<deck_text::Pixels>();
  pixels->width = w;
  pixels->height = h;
  pixels->rgba = std::move(rgba);
  return {rect, 0, pixels, w, h};
}

// Holds a small render target beside the compositor and device of the base fixture. Tests hand
// pictures to comp, call composite, then read single pixels back with expect_at.
class ExternalTest : public deck_comp_test::CompositorGpuTest {
 protected:
  void SetUp() override {
    CompositorGpuTest::SetUp();
    // Without a compositor the target stays empty, and composite and at both dereference it.
    if (!comp) return;
    gpu::TextureDescriptor d;
    d.label = "test target";
    // 1920 / 64 and 1080 / 36 are both 30, so the slide fills the target without bars and the
    // scale is the same on both axes.
    d.size = {64, 36, 1};
    // An sRGB format makes the GPU encode linear shader output when it is written, so the bytes
    // read back are sRGB and compare with srgb8 results.
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    // CopySrc is what allows the texture to be copied out for reading in at.
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
    target = *device().create_texture(d);
  }
  void TearDown() override {
    // The texture was made by the base fixture's device, so it goes before the base is torn down.
    target.reset();
    CompositorGpuTest::TearDown();
  }

  // One frame with one composite of the 1920 x 1080 slide onto 64 x 36.
  bool composite(const Slide& slide) {
    // The order matters: the frame is opened before the slide is encoded and closed before the
    // encoder is submitted. The result is false when the compositor found nothing to redraw; the
    // target then keeps the pixels of the last submitted frame.
    comp->begin_frame_with_queue(queue());
    auto encoder = device().create_command_encoder({"test"});
    const bool drawn = comp->composite_slide(
        device(), encoder, slide, Target{*target->create_view(), target->format(), 64, 36}, 1);
    comp->finish_frame(queue());
    // A frame without GPU work leaves the encoder unfinished and submits nothing.
    if (comp->stats().gpu_work()) queue().submit({*encoder.finish()});
    return drawn;
  }
  // Reads the whole texture back for one pixel. Rows are indexed as tightly packed, 64 * 4 bytes
  // apart: pixel (56, 18) starts at byte (18 * 64 + 56) * 4 = 4832.
  Rgba at(std::uint32_t x, std::uint32_t y) {
    auto bytes = gpu::read_texture(device(), queue(), *target);
    EXPECT_TRUE(bytes);
    // EXPECT does not stop the test, so a failed read returns zeros. Their alpha of 0 also fails
    // the colour checks here, which expect 255.
    if (!bytes) return {};
    const std::size_t i = (std::size_t{y} * 64 + x) * 4;
    return {(*bytes)[i], (*bytes)[i + 1], (*bytes)[i + 2], (*bytes)[i + 3]};
  }
  // One step of tolerance per channel absorbs rounding differences between the GPU's sRGB encoding
  // and srgb8.
  void expect_at(std::uint32_t x, std::uint32_t y, Rgba want, const std::string& what) {
    const Rgba got = at(x, y);
    for (int c = 0; c < 4; ++c)
      EXPECT_LE(std::abs(got[c] - want[c]), 1)
          << what << " channel " << c << ": got " << got[c] << ", want " << want[c];
  }

  std::optional<gpu::Texture> target;
};

// The opaque black background gives uncovered places a known value, {0, 0, 0, 255}, and adds
// nothing to the colour of a half-transparent layer above it.
Slide slide_of(std::vector<Layer> layers) {
  Slide slide = Slide::new_("test");
  slide.background = Color::rgba(0, 0, 0, 1);
  slide.layers = std::move(layers);
  return slide;
}

// Follows rasters through their life: stored under a slide and layer, drawn, replaced by a new
// generation, and dropped with their slide.
TEST_F(ExternalTest, TextAndShapeLayersDrawTheirRastersInTheirRects) {
  // One slide pixel of the target is 30 slide units.
  Layer text = Layer::new_("text", LayerKind::text({}), Transform2d::rect(0, 0, 960, 1080));
  Layer shape = Layer::new_("shape", LayerKind::shape({}), Transform2d::rect(960, 0, 960, 1080));
  // Left off the first slide; it is used for the generation query of an unknown layer and later as
  // the single layer of another slide.
  Layer bare = Layer::new_("no raster", LayerKind::text({}), Transform2d::rect(0, 0, 1920, 1080));
  const Slide slide = slide_of({text, shape});
  // Red, then white at alpha 128 (straight), over the whole text box.
  comp->set_slide_external(slide.id, text.id,
                           raster_of(2, 1, {255, 0, 0, 255, 255, 255, 255, 128}, {0, 0, 960, 1080}),
                           7, {0, 0, 960, 1080});
  // Green over the right half of the shape box only.
  comp->set_slide_external(slide.id, shape.id,
                           raster_of(1, 1, {0, 255, 0, 255}, {480, 0, 960, 1080}), 3,
                           {480, 0, 960, 1080});
  EXPECT_EQ(comp->slide_external_generation(slide.id, text.id), 7U);
  EXPECT_EQ(comp->slide_external_generation(slide.id, bare.id), std::nullopt);

  ASSERT_TRUE(composite(slide));
  EXPECT_TRUE(comp->warnings().empty());
  // Pixel 4 is at slide x 135, or 0.14 of the box; pixel 28 is at 855, or 0.89. Both lie outside
  // the two texel centres at 0.25 and 0.75, so filtering between red and white does not reach
  // them.
  expect_at(4, 18, {255, 0, 0, 255}, "raster's first pixel");
  const int half = srgb8(128.0F / 255.0F);
  expect_at(28, 18, {half, half, half, 255}, "straight alpha premultiplied in the shader");
  // The raster rect gives left, top, right and bottom relative to the layer box. Its left edge is
  // at 960 + 480 = 1440, which is target column 48: column 40 is in the box but not in the raster,
  // column 56 is in both.
  expect_at(40, 18, {0, 0, 0, 255}, "shape box outside its raster rect");
  expect_at(56, 18, {0, 255, 0, 255}, "shape raster");

  EXPECT_FALSE(composite(slide)) << "nothing changed";
  comp->set_slide_external(slide.id, shape.id,
                           raster_of(1, 1, {0, 0, 255, 255}, {480, 0, 960, 1080}), 4,
                           {480, 0, 960, 1080});
  ASSERT_TRUE(composite(slide)) << "a new generation composites again";
  expect_at(56, 18, {0, 0, 255, 255}, "replaced shape raster");

  // A raster belongs to one slide: the same layer elsewhere has none, and
  // a text layer without a raster draws nothing, without a warning.
  Slide other = slide_of({bare});
  ASSERT_TRUE(composite(other));
  expect_at(4, 18, {0, 0, 0, 255}, "layer without a raster");
  EXPECT_TRUE(comp->warnings().empty());

  // The predicate names the slides to keep, so this drops the pictures of the first slide.
  comp->retain_slides([&](deck_model::SlideId id) { return id != slide.id; });
  EXPECT_EQ(comp->slide_external_generation(slide.id, text.id), std::nullopt);
}

// The same bytes are drawn twice and only the premultiplied flag tells the compositor whether to
// multiply colour by alpha.
TEST_F(ExternalTest, PremultipliedExternalsDrawAsTheyAre) {
  Layer layer = Layer::new_("model view", LayerKind::text({}), Transform2d::rect(0, 0, 1920, 1080));
  const Slide slide = slide_of({layer});
  for (const bool premultiplied : {false, true}) {
    // The two rounds use generations 1 and 2, so the second picture counts as new and composite
    // returns true again.
    auto ext = deck_comp::compositor::upload_external(device(), queue(), 1, 1,
                                                      std::vector<std::uint8_t>{200, 0, 0, 128},
                                                      premultiplied ? 2U : 1U, std::nullopt);
    ASSERT_TRUE(ext) << ext.error().message;
    ext->premultiplied = premultiplied;
    comp->set_slide_external(slide.id, layer.id, *ext);
    ASSERT_TRUE(composite(slide));
    // Byte 200 is about 0.578 linear. Straight, it is scaled by 128 / 255 to about 0.290 and reads
    // near 147; premultiplied, it stays 200.
    const float red = linear8(200) * (premultiplied ? 1.0F : 128.0F / 255.0F);
    expect_at(32, 18, {srgb8(red), 0, 0, 255}, premultiplied ? "premultiplied" : "straight");
  }
}

// A rejected raster must remove the picture it was meant to replace, draw nothing and leave one
// warning that names the reason.
TEST_F(ExternalTest, RasterUploadChecksItsInput) {
  Layer layer = Layer::new_("text", LayerKind::text({}), Transform2d::rect(0, 0, 1920, 1080));
  const Slide slide = slide_of({layer});
  // A valid white raster goes in first, so a leftover picture would show up as white in the first
  // case.
  comp->set_slide_external(slide.id, layer.id,
                           raster_of(1, 1, {255, 255, 255, 255}, {0, 0, 1920, 1080}), 1,
                           {0, 0, 1920, 1080});
  struct Case {
    std::string name;
    deck_text::Raster raster;
    deck_text::RasterRect rect;
    std::string says;
  };
  const float nan = std::nanf("");
  std::vector<Case> cases;
  // 2 x 1 pixels at 4 bytes each need 8 bytes; one pixel is supplied.
  cases.push_back({"a pixel short",
                   raster_of(2, 1, {1, 2, 3, 4}, {}),
                   {0, 0, 1920, 1080},
                   "needs 8 bytes, got 4"});
  cases.push_back(
      {"no pixels", {{}, 0, nullptr, 1, 1}, {0, 0, 1920, 1080}, "needs 4 bytes, got 0"});
  // Zero bytes are the right amount for 0 x 0 pixels, so the size range is what rejects this one.
  cases.push_back({"empty", raster_of(0, 0, {}, {}), {0, 0, 1920, 1080}, "is outside 1 to"});
  // Size and bytes agree here, leaving the rect as the reason for rejection.
  cases.push_back(
      {"rect not finite", raster_of(1, 1, {1, 2, 3, 4}, {}), {0, 0, nan, 1080}, "not finite"});
  // Generation 1 belongs to the valid raster above.
  std::uint64_t generation = 2;
  for (const auto& c : cases) {
    comp->set_slide_external(slide.id, layer.id, c.raster, generation++, c.rect);
    EXPECT_EQ(comp->slide_external_generation(slide.id, layer.id), std::nullopt)
        << c.name << ": old picture gone";
    ASSERT_TRUE(composite(slide)) << c.name;
    // An ASSERT, because the next check reads warnings()[0].
    ASSERT_EQ(comp->warnings().size(), 1U) << c.name;
    EXPECT_NE(comp->warnings()[0].find(c.says), std::string::npos)
        << c.name << ": " << comp->warnings()[0];
    expect_at(32, 18, {0, 0, 0, 255}, c.name + ": nothing drawn");
    // Nothing has changed since the last composite, so without this the next one would return
    // false and not show whether the warning repeats.
    comp->invalidate(slide.id);
    ASSERT_TRUE(composite(slide));
    EXPECT_TRUE(comp->warnings().empty()) << c.name << ": said once";
  }
}

// Checks the order of preference for a source layer: its live frame, then its poster, then
// nothing. A video marked poster_only skips the frame.
TEST_F(ExternalTest, SourceLayersDrawTheirFrameElseTheirPoster) {
  const auto poster = deck_model::AssetId::new_();
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), poster, 1, 1, false,
                                  std::vector<std::uint8_t>{0, 0, 255, 255}));
  auto video = deck_model::SourceRef::video(deck_model::AssetId::new_());
  std::get<deck_model::SourceRef::Video>(video.value).poster = poster;
  Layer with_poster =
      Layer::new_("video", LayerKind::source(video), Transform2d::rect(0, 0, 960, 1080));
  // A square frame fitted into the right half's 960 x 1080 box: rows 2 to 33.
  Layer camera = Layer::new_(
      "camera", LayerKind::source(deck_model::SourceRef{deck_model::SourceRef::Camera{0}}),
      Transform2d::rect(960, 0, 960, 1080));
  camera.framing = deck_model::Framing{};
  camera.framing->fit = deck_model::FitMode::Fit;
  const Slide slide = slide_of({with_poster, camera});

  ASSERT_TRUE(composite(slide));
  expect_at(16, 18, {0, 0, 255, 255}, "poster without a frame");
  expect_at(48, 18, {0, 0, 0, 255}, "no frame, no poster");

  auto frame = deck_comp::compositor::upload_external(
      device(), queue(), 4, 4, std::vector<std::uint8_t>(64, 255), 9, std::nullopt);
  ASSERT_TRUE(frame);
  // One uploaded frame serves both layers; frames are stored by slide and layer, not by source.
  comp->set_source_frame(slide.id, camera.id, *frame);
  comp->set_source_frame(slide.id, with_poster.id, *frame);
  EXPECT_EQ(comp->source_frame_size(slide.id, camera.id),
            (std::pair<std::uint32_t, std::uint32_t>{4, 4}));
  EXPECT_EQ(comp->source_frame_generation(slide.id, camera.id), 9U);
  EXPECT_EQ(comp->slide_external_generation(slide.id, camera.id), std::nullopt)
      << "a frame is not a slide external";
  ASSERT_TRUE(composite(slide)) << "a new frame composites again";
  expect_at(16, 18, {255, 255, 255, 255}, "frame over the poster");
  // Row 1 is at slide y 45. The fitted square is 960 high and starts at (1080 - 960) / 2 = 60, so
  // the background shows here.
  expect_at(48, 1, {0, 0, 0, 255}, "above the fitted frame");
  expect_at(48, 18, {255, 255, 255, 255}, "fitted frame");

  // Held on its poster, the video shows the poster over any frame, and a
  // newer frame does not make the slide composite again.
  Slide held = slide;
  std::get<deck_model::SourceRef::Video>(std::get<LayerKind::Source>(held.layers[0].kind.value).source.value)
      .poster_only = true;
  ASSERT_TRUE(composite(held));
  expect_at(16, 18, {0, 0, 255, 255}, "held video");
  expect_at(48, 18, {255, 255, 255, 255}, "the camera beside it still shows its frame");
  auto newer = deck_comp::compositor::upload_external(
      device(), queue(), 4, 4, std::vector<std::uint8_t>(64, 128), 10, std::nullopt);
  ASSERT_TRUE(newer);
  comp->set_source_frame(held.id, with_poster.id, *newer);
  EXPECT_FALSE(composite(held)) << "a held video's new frame changes nothing";
  // The texture width tells the pictures apart: the poster is 1 pixel wide, the frames are 4.
  const auto held_texel = comp->media_texel(held, with_poster.id, {100, 100});
  ASSERT_TRUE(held_texel);
  EXPECT_EQ(held_texel->texture.width(), 1U) << "the point query of a held video finds its poster";
  const auto live_texel = comp->media_texel(slide, with_poster.id, {100, 100});
  ASSERT_TRUE(live_texel);
  EXPECT_EQ(live_texel->texture.width(), 4U) << "and of a playing one its frame";

  // Keeps the camera's frame and drops the video's; the camera's is then removed by name.
  comp->retain_source_frames(
      [&](deck_model::SlideId, deck_model::LayerId id) { return id == camera.id; });
  comp->remove_source_frame(slide.id, camera.id);
  comp->remove_source_frame(slide.id, camera.id);  // not stored: nothing happens
  EXPECT_EQ(comp->source_frame_size(slide.id, with_poster.id), std::nullopt);
  ASSERT_TRUE(composite(slide));
  expect_at(16, 18, {0, 0, 255, 255}, "poster again");
  expect_at(48, 18, {0, 0, 0, 255}, "frame removed");
}

// Runs the path from shape to pixels with the real rasterizer in place of hand-made bytes.
TEST_F(ExternalTest, RasterizedShapeReachesTheTarget) {
  deck_model::Shape s;
  s.geometry = deck_model::ShapeGeometry::rect(0);
  s.fill = Color{0, 1, 0, 1};
  const Layer shape =
      Layer::new_("shape", LayerKind{LayerKind::Shape{s}}, Transform2d::rect(960, 0, 960, 1080));
  const Slide slide = slide_of({shape});
  // Without system fonts the result does not depend on what is installed on the machine.
  deck_text::VectorRasterizer rasterizer{deck_text::Fonts(deck_text::SystemFonts::Disabled)};
  rasterizer.begin_frame();
  // The scale is target pixels per slide unit, so the 960 x 1080 box covers 32 x 36 pixels of the
  // target.
  EXPECT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, 1.0F / 30.0F));
  ASSERT_TRUE(comp->slide_external_generation(slide.id, shape.id));
  ASSERT_TRUE(composite(slide));
  EXPECT_TRUE(comp->warnings().empty());
  expect_at(16, 18, {0, 0, 0, 255}, "left of the shape");
  expect_at(48, 18, {0, 255, 0, 255}, "inside the shape");
}

// A group whose layers stay the same may reuse its earlier render while a sibling animates. A new
// raster changes no field of the slide, so the generation has to end that reuse.
TEST_F(ExternalTest, NewRasterInsideAHeldGroupRendersItAgain) {
  Layer text = Layer::new_("text", LayerKind::text({}), Transform2d::rect(0, 0, 960, 1080));
  Layer group = Layer::new_("group", LayerKind::group({text}), Transform2d::rect(0, 0, 1920, 1080));
  group.opacity = 0.5F;
  Slide slide = slide_of({group, Layer::new_("moving", LayerKind::solid(Color::rgba(0, 0, 0, 1)),
                                             Transform2d::rect(1800, 0, 10, 10))});
  const auto raster = [&](std::uint8_t red, std::uint64_t generation) {
    comp->set_slide_external(slide.id, text.id, raster_of(1, 1, {red, 0, 0, 255}, {0, 0, 960, 1080}), generation,
                             {0, 0, 960, 1080});
  };
  raster(255, 1);
  // The sibling moves every frame, so the slide animates.
  const auto next = [&] {
    slide.layers[1].transform.position.y += 1;
    return composite(slide);
  };
  ASSERT_TRUE(next());
  ASSERT_TRUE(next());
  ASSERT_TRUE(next());
  // The counters describe the latest frame, not a running total: this one is 1 here and back to 0
  // after the next frame.
  EXPECT_EQ(comp->stats().counters[7], 1U) << "held";
  raster(0, 2);
  ASSERT_TRUE(next());
  EXPECT_EQ(comp->stats().counters[7], 0U) << "a new raster is a new render";
  EXPECT_EQ(comp->stats().counters[3], 1U);
  // Red 0 makes the new raster opaque black. The held render would show red at half opacity, near
  // 188.
  expect_at(10, 18, {0, 0, 0, 255}, "the new raster, not the held one");
}

// The query needs no composite. It maps a slide point through group and layer to a texel of the
// picture that the layer would show.
TEST_F(ExternalTest, MediaTexelFindsThePictureUnderAPoint) {
  const auto picture = deck_model::AssetId::new_();
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), picture, 4, 3, false, std::vector<std::uint8_t>(48, 255)));
  Layer image = Layer::new_("image", LayerKind::image(picture), Transform2d::rect(100, 50, 400, 300));
  Layer tiled = Layer::new_("tiles", LayerKind::image(picture), Transform2d::rect(600, 0, 400, 300));
  tiled.image_tiles = std::pair{2.0F, 3.0F};
  Layer group = Layer::new_("group", LayerKind::group({image, tiled}), Transform2d::rect(10, 20, 1000, 400));
  auto video = deck_model::SourceRef::video(deck_model::AssetId::new_());
  std::get<deck_model::SourceRef::Video>(video.value).poster = picture;
  Layer film = Layer::new_("video", LayerKind::source(video), Transform2d::rect(0, 500, 400, 300));
  Layer pattern = Layer::new_("pattern", LayerKind::source({deck_model::SourceRef::TestPattern{4, 4, 30}}),
                              Transform2d::rect(0, 500, 400, 300));
  // Covers the whole slide on top of the others, yet the cases below still hit their pictures: the
  // lookup goes by layer id, not by what is topmost.
  Layer colour = Layer::new_("solid", LayerKind::solid(Color::rgba(1, 1, 1, 1)), Transform2d::rect(0, 0, 1920, 1080));
  const Slide slide = slide_of({group, film, pattern, colour});

  struct Case {
    std::string name;
    deck_model::LayerId layer;
    deck_model::Vec2 point;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> texel;
  };
  // Child rects are relative to the group at (10, 20), so the image starts at (110, 70). At its
  // right edge u is 1, and 1 * 4 is held to the last column, 3; v is 100 / 300, which gives row 1.
  // For the tiles, uv (1, 1.5) wraps to (0, 0.5), and 0.5 * 3 lands in row 1.
  const std::vector<Case> cases{
      {"top-left inside the group", image.id, {110, 70}, std::pair{0U, 0U}},
      {"exactly on the right edge", image.id, {510, 170}, std::pair{3U, 1U}},
      {"just outside", image.id, {510.5F, 170}, std::nullopt},
      {"tiles: the centre is uv (1, 1.5)", tiled.id, {810, 170}, std::pair{0U, 1U}},
      {"poster of a video without a frame", film.id, {399, 799}, std::pair{3U, 2U}},
      {"a test pattern is no media", pattern.id, {10, 510}, std::nullopt},
      {"a solid has no picture", colour.id, {10, 10}, std::nullopt},
      {"not on the slide", deck_model::LayerId::new_(), {10, 10}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto hit = comp->media_texel(slide, c.layer, c.point);
    // Stopping on a mismatch here guarantees that c.texel has a value when it is dereferenced
    // below.
    ASSERT_EQ(hit.has_value(), c.texel.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ((std::pair{hit->x, hit->y}), *c.texel) << c.name;
    EXPECT_EQ(hit->texture.width(), 4U) << c.name;
  }

  // A frame replaces the poster; its own rect places it.
  auto frame = deck_comp::compositor::upload_external(device(), queue(), 8, 8, std::vector<std::uint8_t>(256, 255), 1,
                                                      std::array{200.0F, 0.0F, 400.0F, 300.0F});
  ASSERT_TRUE(frame);
  comp->set_source_frame(slide.id, film.id, *frame);
  EXPECT_FALSE(comp->media_texel(slide, film.id, {100, 600})) << "left of the frame's rect";
  const auto hit = comp->media_texel(slide, film.id, {300, 650});
  ASSERT_TRUE(hit);
  // The point is (300, 150) inside the layer. The frame spans x 200 to 400 and y 0 to 300, so uv
  // is (0.5, 0.5) and the texel of the 8 x 8 frame is (4, 4).
  EXPECT_EQ((std::pair{hit->x, hit->y}), (std::pair{4U, 4U}));
  EXPECT_EQ(hit->texture.width(), 8U);
}

}  // namespace
