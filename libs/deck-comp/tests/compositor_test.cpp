/*
 * Draws small slides with the compositor on the fixture's GPU device, reads the target texture
 * back and compares its bytes with values worked out on the CPU. A test builds layers, slide_of
 * wraps them in a slide, draw passes it to composite for one frame, and the bytes come back as
 * Pixels for expect_near to check. Tests that reuse a texture call composite themselves, because
 * they ask whether a slide was drawn, skipped or served from a held picture. The inherited comp
 * carries uploaded images, composite keys and held textures from one frame to the next, so the
 * order of composites within a test is part of what it checks. The numbers in stats() belong to
 * the latest frame and have to be read before the next one begins. The blend tests compare against
 * formulas written here in plain C++.
 */
#include "deck_comp/compositor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "deck_model/effect.hpp"
#include "gpu_fixture.hpp"

namespace {

using deck_comp::compositor::BlendPass;
using deck_comp::compositor::BlendVariant;
using deck_comp::compositor::Compositor;
using deck_comp::compositor::Target;
using deck_model::BlendMode;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Slide;
using deck_model::Transform2d;

// A picture read back from the GPU: rows from the top, four bytes per pixel, with no padding
// between rows. The height is not kept, so the caller has to pass a y that lies inside the
// picture.
struct Pixels {
  std::uint32_t width = 0;
  std::vector<std::uint8_t> bytes;
  std::array<int, 4> at(std::uint32_t x, std::uint32_t y) const {
    // y is widened before the multiplication so that the index is worked out in size_t. In a
    // picture 8 wide, pixel (1, 2) starts at byte (2 * 8 + 1) * 4 = 68.
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
  }
};

// Turns a linear light value into the byte an sRGB target stores for it. Linear 0.5 encodes to
// about 0.735 and gives 188, not 128. The clamp keeps sums above 1 at 255, as a byte target does.
int srgb8(float linear) {
  return static_cast<int>(std::lround(std::clamp(Color::linear_to_srgb(linear), 0.0F, 1.0F) * 255.0F));
}

// Compares channel by channel and goes on after a failure, so one wrong pixel reports each channel
// that is off. Callers pass 0 where the expected bytes are just 0 and 255, which come through the
// sRGB conversion exactly, and 1 or 2 where rounding plays a part.
void expect_near(const std::array<int, 4>& got, const std::array<int, 4>& want, int tolerance,
                 const std::string& what) {
  for (int c = 0; c < 4; ++c)
    EXPECT_LE(std::abs(got[c] - want[c]), tolerance)
        << what << " channel " << c << ": got " << got[c] << ", want " << want[c];
}

// The slide keeps its default size, which the coordinates in these tests take to be 1920 x 1080.
// The opaque black default background makes a translucent layer read back as its colour times its
// alpha, with alpha 255.
Slide slide_of(std::vector<Layer> layers, Color background = Color::rgba(0, 0, 0, 1)) {
  Slide slide = Slide::new_("test");
  slide.background = background;
  slide.layers = std::move(layers);
  return slide;
}

// The rectangle is in slide units, not target pixels: on a target 8 pixels wide one column stands
// for 240 units.
Layer solid(float x, float y, float w, float h, Color color) {
  return Layer::new_("solid", LayerKind::solid(color), Transform2d::rect(x, y, w, h));
}

// Adds one-frame helpers to the GPU fixture, which supplies comp, the device, the queue and
// target_texture.
class CompositorTest : public deck_comp_test::CompositorGpuTest {
 protected:
  // One frame with one composite; the texture is read back when drawn.
  bool composite(const Slide& slide, const gpu::Texture& texture, float density = 1.0F) {
    // Starting a frame here is what lets a test read stats() after this call as the numbers of
    // this one composite.
    comp->begin_frame_with_queue(queue());
    auto encoder = device().create_command_encoder({"test"});
    auto view = texture.create_view();
    EXPECT_TRUE(view);
    // The result is false when the compositor finds nothing to draw, as with an unchanged slide.
    // Size and format come from the texture itself, so the target description cannot disagree with
    // it.
    const bool drawn = comp->composite_slide(device(), encoder, slide,
                                             Target{*view, texture.format(), texture.width(), texture.height()},
                                             density);
    comp->finish_frame(queue());
    auto commands = encoder.finish();
    EXPECT_TRUE(commands) << commands.error().message;
    // A skipped composite has recorded no GPU work, so its command buffer is dropped. The texture
    // then still holds the picture of an earlier composite.
    if (comp->stats().gpu_work()) queue().submit({*commands});
    return drawn;
  }

  // Uses a new texture for each call and demands that the composite really draws. A slide that the
  // compositor skips as unchanged would fail here, so tests about skipping call composite
  // directly.
  Pixels draw(const Slide& slide, std::uint32_t w, std::uint32_t h) {
    auto texture = target_texture(w, h);
    EXPECT_TRUE(composite(slide, texture));
    auto bytes = gpu::read_texture(device(), queue(), texture);
    EXPECT_TRUE(bytes) << bytes.error().message;
    // If the read fails, a zeroed picture of full size stands in. Pixels::at then stays within its
    // bytes, and the test goes on to report wrong colours instead of reading past an empty vector.
    return {w, bytes ? *bytes : std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  }

};

// Colour components are sRGB values: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153. They have to
// survive the way to linear light and back to within one step.
TEST_F(CompositorTest, FullSlideSolidReadsBackItsSrgbBytes) {
  const auto pixels = draw(slide_of({solid(0, 0, 1920, 1080, Color::rgba(0.2F, 0.4F, 0.6F, 1))}), 1920, 1080);
  // Bad pixels are counted and checked once. An expectation for each of the 2,073,600 pixels would
  // flood the output if the whole picture were off.
  std::size_t off = 0;
  for (std::uint32_t y = 0; y < 1080; ++y)
    for (std::uint32_t x = 0; x < 1920; ++x) {
      const auto p = pixels.at(x, y);
      if (std::abs(p[0] - 51) > 1 || std::abs(p[1] - 102) > 1 || std::abs(p[2] - 153) > 1 || p[3] != 255) ++off;
    }
  EXPECT_EQ(off, 0U);
  expect_near(pixels.at(960, 540), {51, 102, 153, 255}, 1, "centre");
  EXPECT_TRUE(comp->warnings().empty());
}

TEST_F(CompositorTest, QuadAtSlideOriginLandsTopLeft) {
  // Slide and target have the same size, so one unit is one pixel. A pixel is covered when its
  // centre is: 9.5 lies inside the quad and 10.5 outside. The two far corners catch a picture that
  // is flipped in y or x.
  const auto pixels = draw(slide_of({solid(0, 0, 10, 10, Color::rgba(1, 0, 0, 1))}), 1920, 1080);
  expect_near(pixels.at(0, 0), {255, 0, 0, 255}, 0, "top-left corner");
  expect_near(pixels.at(9, 9), {255, 0, 0, 255}, 0, "last covered pixel");
  expect_near(pixels.at(10, 5), {0, 0, 0, 255}, 0, "right of the quad");
  expect_near(pixels.at(5, 10), {0, 0, 0, 255}, 0, "below the quad");
  expect_near(pixels.at(5, 1075), {0, 0, 0, 255}, 0, "bottom-left");
  expect_near(pixels.at(1915, 5), {0, 0, 0, 255}, 0, "top-right");
}

TEST_F(CompositorTest, SlideScalesToTheTargetAndGroupsNest) {
  Layer group = Layer::new_("group", LayerKind::group({solid(10, 20, 50, 40, Color::rgba(0, 1, 0, 1))}),
                            Transform2d::rect(100, 100, 200, 200));
  // Slide 1920 x 1080 onto 192 x 108: the child covers slide x 110..160, y 120..160.
  const auto pixels = draw(slide_of({group}), 192, 108);
  // At a scale of 0.1 the child spans x 11 to 16 and y 12 to 16 on the target. The first pixel is
  // therefore (11, 12), and column 16 and row 16, with centres at 16.5, are already outside.
  expect_near(pixels.at(11, 12), {0, 255, 0, 255}, 0, "child's first pixel");
  expect_near(pixels.at(15, 15), {0, 255, 0, 255}, 0, "inside the child");
  expect_near(pixels.at(10, 12), {0, 0, 0, 255}, 0, "left of the child");
  expect_near(pixels.at(16, 15), {0, 0, 0, 255}, 0, "right of the child");
  expect_near(pixels.at(15, 16), {0, 0, 0, 255}, 0, "below the child");
  EXPECT_TRUE(comp->warnings().empty());
}

TEST_F(CompositorTest, GroupAtPartialOpacityIsCompositedAsOnePicture) {
  // Two overlapping opaque children: the group's picture shows only the
  // upper one where they overlap, then fades as a whole.
  Layer group = Layer::new_("group",
                            LayerKind::group({solid(0, 0, 960, 1080, Color::rgba(1, 0, 0, 1)),
                                              solid(480, 0, 960, 1080, Color::rgba(0, 0, 1, 1))}),
                            Transform2d::rect(0, 0, 1920, 1080));
  group.opacity = 0.5F;
  // Each column is 240 units wide, so red covers columns 0 to 3 and blue columns 2 to 5. At column
  // 3, children faded one by one would leave a quarter of the red in linear light; the expected
  // red of 0 rules that out.
  const auto pixels = draw(slide_of({group}), 8, 4);
  const int half = srgb8(0.5F);
  expect_near(pixels.at(1, 2), {half, 0, 0, 255}, 1, "red alone");
  expect_near(pixels.at(3, 2), {0, 0, half, 255}, 1, "overlap shows only blue");
  expect_near(pixels.at(7, 2), {0, 0, 0, 255}, 0, "outside the children");
  // counters[3] is what the tests below call renders: here the one picture made for the group.
  EXPECT_EQ(comp->stats().counters[3], 1U);
  EXPECT_TRUE(comp->warnings().empty());

  // A group with a shader blend mode blends its picture as a whole.
  group.opacity = 1.0F;
  // With the opacity back at 1, the blend mode alone sets this group apart from one whose children
  // can go straight into the target.
  group.blend = BlendMode::Difference;
  const auto blended = draw(slide_of({group}, Color::rgba(1, 1, 1, 1)), 8, 4);
  expect_near(blended.at(1, 2), {0, 255, 255, 255}, 1, "white minus red");
  expect_near(blended.at(3, 2), {255, 255, 0, 255}, 1, "white minus blue");
  expect_near(blended.at(7, 2), {255, 255, 255, 255}, 1, "outside: transparent group leaves white");

  // A scaled group nested in a group: its texture is drawn at its place.
  Layer inner = Layer::new_("inner", LayerKind::group({solid(0, 0, 100, 100, Color::rgba(0, 1, 0, 1))}),
                            Transform2d::rect(0, 0, 100, 100));
  inner.opacity = 0.5F;
  inner.transform.anchor = {0, 0};
  inner.transform.position = {0, 0};
  // With anchor and position at the origin the group grows from its top left corner, so its 100
  // units become 400. Inside the outer group that is x 960 to 1360 and y 540 to 940, or pixels 96
  // to 135 and 54 to 93.
  inner.transform.scale = {4, 4};
  Layer outer = Layer::new_("outer", LayerKind::group({inner}), Transform2d::rect(960, 540, 960, 540));
  const auto nested = draw(slide_of({outer}), 192, 108);
  expect_near(nested.at(97, 55), {0, half, 0, 255}, 1, "inside the scaled group");
  expect_near(nested.at(95, 55), {0, 0, 0, 255}, 0, "left of it");
  expect_near(nested.at(137, 95), {0, 0, 0, 255}, 0, "past its scaled size");
  expect_near(nested.at(135, 93), {0, half, 0, 255}, 1, "its last pixels");
}

TEST_F(CompositorTest, GroupIsHeldOnItsSecondConsecutiveCompositeAndHitOnItsThird) {
  Layer group = Layer::new_("group", LayerKind::group({solid(0, 0, 960, 1080, Color::rgba(1, 1, 1, 1))}),
                            Transform2d::rect(0, 0, 1920, 1080));
  group.opacity = 0.5F;
  // The second layer covers columns 6 and 7, away from the pixel checked below. Changing it makes
  // the slide differ while the group's own content stays the same.
  Slide slide = slide_of({group, solid(1440, 0, 480, 1080, Color::rgba(0, 0, 0, 1))});
  auto texture = target_texture(8, 4);
  const int half = srgb8(0.5F);
  // Expected counters 3, 7 and 8 of one frame. On the first composite the slide does not yet count
  // as animating, so there is neither hit nor miss; the second misses, renders and keeps the
  // picture; from the third on it is found and nothing is rendered.
  struct Frame {
    std::uint32_t renders, hits, misses;
  };
  // Each frame changes the sibling only, so the slide composites again.
  for (const Frame& want : {Frame{1, 0, 0}, Frame{1, 0, 1}, Frame{0, 1, 0}, Frame{0, 1, 0}}) {
    slide.layers[1].kind = LayerKind::solid(Color::rgba(0, 0, std::fmod(slide.layers[1].transform.position.y + 0.25F, 1.0F), 1));
    // Moving the layer guarantees a change even when the colour comes round to an earlier value. A
    // quarter of a unit is tiny beside the 270 units that a row of this target covers.
    slide.layers[1].transform.position.y += 0.25F;
    ASSERT_TRUE(composite(slide, texture));
    EXPECT_EQ(comp->stats().counters[3], want.renders);
    EXPECT_EQ(comp->stats().counters[7], want.hits);
    EXPECT_EQ(comp->stats().counters[8], want.misses);
    auto bytes = gpu::read_texture(device(), queue(), texture);
    ASSERT_TRUE(bytes);
    const Pixels pixels{8, *bytes};
    expect_near(pixels.at(1, 2), {half, half, half, 255}, 1, "the group's picture");
  }
  // A change inside the group: rendered again, not kept; then kept; then hit.
  slide.layers[0].kind.children()->front().kind = LayerKind::solid(Color::rgba(1, 0, 0, 1));
  ASSERT_TRUE(composite(slide, texture));
  EXPECT_EQ(comp->stats().counters[3], 1U);
  // The held white picture no longer fits the group's new content, so the lookup misses and the
  // group is rendered in red.
  EXPECT_EQ(comp->stats().counters[8], 1U);
  slide.layers[1].transform.position.y += 0.25F;
  ASSERT_TRUE(composite(slide, texture));
  EXPECT_EQ(comp->stats().counters[3], 1U) << "stored now that it stopped changing";
  slide.layers[1].transform.position.y += 0.25F;
  ASSERT_TRUE(composite(slide, texture));
  EXPECT_EQ(comp->stats().counters[7], 1U);
  auto bytes = gpu::read_texture(device(), queue(), texture);
  ASSERT_TRUE(bytes);
  expect_near(Pixels{8, *bytes}.at(1, 2), {half, 0, 0, 255}, 1, "the held new picture");
  // Dropping the slide gives its held texture back and forgets its key.
  {
    Compositor& c = *comp;
    const auto idle = c.pool().idle().textures;
    // The callback answers true for slides to keep; here that is any slide except this one.
    c.retain_slides([&](deck_model::SlideId id) { return id != slide.id; });
    EXPECT_EQ(c.pool().idle().textures, idle + 1);
    // The slide has not changed since the last composite. If its key were still known, this call
    // would be skipped and return false.
    EXPECT_TRUE(composite(slide, texture)) << "its key is gone";
    EXPECT_EQ(c.stats().counters[7] + c.stats().counters[8], 0U) << "not animating after being dropped";
  }
  // The composite after the drop counts as the first of a new run. The next one stores the group's
  // picture and the one after it finds it, as in the table above.
  slide.layers[1].transform.position.y += 0.25F;
  ASSERT_TRUE(composite(slide, texture));
  slide.layers[1].transform.position.y += 0.25F;
  ASSERT_TRUE(composite(slide, texture));
  EXPECT_EQ(comp->stats().counters[7], 1U) << "held again";
  // A pause of 13 frames: the slide no longer animates, nothing is held.
  const auto idle_before = comp->pool().idle().textures;
  // Starting frames without compositing the slide is enough to let its held texture lapse.
  for (int i = 0; i < 13; ++i) comp->begin_frame();
  EXPECT_EQ(comp->pool().idle().textures, idle_before + 1) << "the held texture went back to the pool";
  slide.layers[1].transform.position.y += 0.25F;
  ASSERT_TRUE(composite(slide, texture));
  // No hit and no miss means that the slide starts over, like the first row of the table.
  EXPECT_EQ(comp->stats().counters[7] + comp->stats().counters[8], 0U);
}

TEST_F(CompositorTest, HiddenLayersAndOpacity) {
  Layer hidden = solid(0, 0, 1920, 1080, Color::rgba(1, 1, 1, 1));
  hidden.visible = false;
  Layer half = solid(0, 0, 960, 1080, Color::rgba(1, 1, 1, 1));
  half.opacity = 0.5F;
  // The half-opaque layer covers columns 0 to 31 of 64. Column 50 would be white if the hidden
  // layer were drawn.
  const auto pixels = draw(slide_of({hidden, half}), 64, 36);
  expect_near(pixels.at(10, 10), {srgb8(0.5F), srgb8(0.5F), srgb8(0.5F), 255}, 1, "half opacity");
  expect_near(pixels.at(50, 10), {0, 0, 0, 255}, 0, "hidden layer");

  // Hidden and transparent layers give no draw, at the top and inside a
  // group drawn straight into the target alike; a visible one does.
  Layer clear = solid(0, 0, 10, 10, Color::rgba(1, 0, 0, 1));
  clear.opacity = 0.0F;
  Layer group = Layer::new_("group", LayerKind::group({hidden, clear, solid(0, 0, 10, 10, Color::rgba(0, 1, 0, 1))}),
                            Transform2d::rect(0, 0, 1920, 1080));
  draw(slide_of({hidden, clear, group}), 8, 8);
  // counters[2] counts draws. The one draw is the group's green child; the background adds none.
  EXPECT_EQ(comp->stats().counters[2], 1U);
}

TEST_F(CompositorTest, MissingImageDrawsMagentaAndUploadedImageDrawsItsPixels) {
  const auto missing = deck_model::AssetId::new_();
  const auto present = deck_model::AssetId::new_();
  // The false marks an ordinary 8-bit picture, four bytes per pixel. The image is stored in comp
  // under its asset id, which the layer then refers to.
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), present, 1, 1, false, std::vector<std::uint8_t>{255, 128, 0, 255}));
  Layer a = Layer::new_("missing", LayerKind::image(missing), Transform2d::rect(0, 0, 960, 1080));
  Layer b = Layer::new_("present", LayerKind::image(present), Transform2d::rect(960, 0, 960, 1080));
  const auto pixels = draw(slide_of({a, b}), 64, 36);
  expect_near(pixels.at(10, 10), {255, 0, 255, 255}, 0, "missing image");
  expect_near(pixels.at(50, 10), {255, 128, 0, 255}, 1, "uploaded image");
}

TEST_F(CompositorTest, TranslucentImageIsPremultipliedInTheShader) {
  const auto asset = deck_model::AssetId::new_();
  // The picture has straight alpha: full white at alpha 128. If the colour were not multiplied by
  // alpha before the blend, the pixel would read 255 over black and not 188.
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), asset, 1, 1, false, std::vector<std::uint8_t>{255, 255, 255, 128}));
  const auto pixels =
      draw(slide_of({Layer::new_("img", LayerKind::image(asset), Transform2d::rect(0, 0, 1920, 1080))}), 8, 8);
  const float alpha = 128.0F / 255.0F;
  expect_near(pixels.at(4, 4), {srgb8(alpha), srgb8(alpha), srgb8(alpha), 255}, 1, "white at half alpha over black");
}

TEST_F(CompositorTest, ImageTilesRepeatAndFramingPlacesThePicture) {
  const auto asset = deck_model::AssetId::new_();
  const std::vector<std::uint8_t> red_red_blue_blue{255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), asset, 4, 1, false, red_red_blue_blue));
  Layer tiled = Layer::new_("tiles", LayerKind::image(asset), Transform2d::rect(0, 0, 1920, 1080));
  tiled.image_tiles = std::pair{2.0F, 1.0F};
  // Two tiles across 8 pixels give each tile 4 columns for its 4 texels. Every pixel centre then
  // falls on a texel centre, so the colours are exact even if texels are mixed.
  const auto tiles = draw(slide_of({tiled}), 8, 4);
  for (std::uint32_t x = 0; x < 8; ++x) {
    const bool red = (x % 4) < 2;
    expect_near(tiles.at(x, 2), red ? std::array{255, 0, 0, 255} : std::array{0, 0, 255, 255}, 0,
                "tile column " + std::to_string(x));
  }
  // One count of 0: a single framed picture instead.
  tiled.image_tiles = std::pair{2.0F, 0.0F};
  const auto single = draw(slide_of({tiled}), 8, 4);
  expect_near(single.at(5, 2), {0, 0, 255, 255}, 0, "single picture, right half");
  expect_near(single.at(2, 2), {255, 0, 0, 255}, 0, "single picture, left half");

  const auto white = deck_model::AssetId::new_();
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), white, 1, 1, false, std::vector<std::uint8_t>{255, 255, 255, 255}));
  Layer fitted = Layer::new_("fit", LayerKind::image(white), Transform2d::rect(0, 0, 1920, 1080));
  fitted.framing = deck_model::Framing{};
  fitted.framing->fit = deck_model::FitMode::Fit;
  // A square picture fitted into the 16:9 box: slide x 420 to 1500.
  const auto framed = draw(slide_of({fitted}), 192, 108);
  // On the target the picture takes columns 42 to 149, so 149 is its last column, while 40 and 151
  // lie just outside.
  expect_near(framed.at(40, 54), {0, 0, 0, 255}, 0, "left of the fitted picture");
  expect_near(framed.at(43, 54), {255, 255, 255, 255}, 0, "fitted picture's left edge");
  expect_near(framed.at(149, 54), {255, 255, 255, 255}, 0, "fitted picture's right edge");
  expect_near(framed.at(151, 54), {0, 0, 0, 255}, 0, "right of the fitted picture");
}

TEST_F(CompositorTest, UploadChecksItsInput) {
  const auto asset = deck_model::AssetId::new_();
  struct Case {
    std::uint32_t w, h;
    bool hdr;
    std::size_t bytes;
  };
  // A 2 x 2 picture needs exactly 16 bytes, so one too few and one too many are both refused, as
  // is a side of 0. An HDR pixel takes 8 bytes, so 4 fall short. The 9000-pixel row has the right
  // 36000 bytes, which leaves its length as the reason.
  for (const Case c : {Case{2, 2, false, 15}, Case{2, 2, false, 17}, Case{0, 1, false, 0}, Case{1, 1, true, 4},
                       Case{9000, 1, false, 36000}}) {
    const std::vector<std::uint8_t> bytes(c.bytes);
    EXPECT_FALSE(comp->upload_pixels(device(), queue(), asset, c.w, c.h, c.hdr, bytes))
        << c.w << " x " << c.h << " with " << c.bytes << " bytes";
  }
  // None of the refused uploads may leave an image behind under this asset id.
  EXPECT_FALSE(comp->image_frame(asset));
  EXPECT_TRUE(comp->upload_pixels(device(), queue(), asset, 1, 1, true, std::vector<std::uint8_t>(8)));
  EXPECT_TRUE(comp->image_frame(asset));
  comp->remove_image(asset);
  EXPECT_FALSE(comp->image_frame(asset));
}

// Checks the size rules without a GPU. The argument of valid is the longest side allowed.
TEST(ImageData, ValidNeedsExactBytesAndSidesInRange) {
  const auto asset = deck_model::AssetId::new_();
  EXPECT_TRUE(deck_comp::ImageData::srgb(asset, 2, 3, std::vector<std::uint8_t>(24)).valid(8192));
  EXPECT_FALSE(deck_comp::ImageData::srgb(asset, 2, 3, std::vector<std::uint8_t>(23)).valid(8192));
  EXPECT_FALSE(deck_comp::ImageData::srgb(asset, 0, 3, std::vector<std::uint8_t>()).valid(8192));
  // Twelve bytes are right for 3 x 1, so it is the side of 3 against a limit of 2 that fails.
  EXPECT_FALSE(deck_comp::ImageData::srgb(asset, 3, 1, std::vector<std::uint8_t>(12)).valid(2));
  auto hdr = deck_comp::ImageData::srgb(asset, 1, 1, std::vector<std::uint8_t>(8));
  // The HDR flag doubles the bytes per pixel, so 8 bytes fit one pixel. A side equal to the limit
  // still passes.
  hdr.hdr = true;
  EXPECT_TRUE(hdr.valid(1));
}

// Places the gradient at the slide's origin, over the whole slide by default. Gradient start and
// end are fractions of this box, not slide units.
Layer gradient_layer(deck_model::Gradient g, float w = 1920, float h = 1080) {
  return Layer::new_("gradient", LayerKind::gradient(std::move(g)), Transform2d::rect(0, 0, w, h));
}

TEST_F(CompositorTest, GradientSingleStopIsFlat) {
  deck_model::Gradient g;
  g.kind = deck_model::GradientKind::Radial;
  g.start = {0.5F, 0.5F};
  g.end = {1, 0.5F};
  // A lone stop at 0.3 has to colour both what lies before it and what lies beyond it, so the
  // centre and three corners must match.
  g.stops = {{0.3F, Color::rgba(0.2F, 0.4F, 0.6F, 1)}};
  const auto pixels = draw(slide_of({gradient_layer(g)}), 32, 18);
  for (auto [x, y] : {std::pair{0U, 0U}, {16U, 9U}, {31U, 17U}, {31U, 0U}})
    expect_near(pixels.at(x, y), {51, 102, 153, 255}, 1, "pixel " + std::to_string(x) + "," + std::to_string(y));
}

TEST_F(CompositorTest, LinearGradientRunsFromStartToEnd) {
  deck_model::Gradient g;
  g.start = {0, 0};
  g.end = {1, 0};
  g.stops = {{0.0F, Color::rgba(0, 0, 0, 1)}, {1.0F, Color::rgba(1, 1, 1, 1)}};
  const auto pixels = draw(slide_of({gradient_layer(g)}), 64, 4);
  // Pixel centre x + 0.5 of 64: t = (x + 0.5) / 64, interpolated in linear light.
  for (std::uint32_t x : {0U, 16U, 32U, 63U}) {
    // Column 32 has t = 32.5 / 64, about 0.508, which encodes to 189. Mixing the coded sRGB values
    // instead would give about 130, so the middle columns tell the two ways apart.
    const int v = srgb8((static_cast<float>(x) + 0.5F) / 64.0F);
    expect_near(pixels.at(x, 1), {v, v, v, 255}, 1, "column " + std::to_string(x));
  }
}

TEST_F(CompositorTest, RepeatingGradientWithCoincidentEndsDoesNotRepeat) {
  deck_model::Gradient g;
  g.kind = deck_model::GradientKind::RepeatingLinear;
  g.start = {0, 0};
  g.end = {1, 0};
  // Both stops lie at 0.25, so the span to repeat has length 0 and cannot serve as a period. What
  // is left is a hard edge at a quarter of the width, between columns 15 and 16.
  g.stops = {{0.25F, Color::rgba(1, 0, 0, 1)}, {0.25F, Color::rgba(0, 0, 1, 1)}};
  const auto pixels = draw(slide_of({gradient_layer(g)}), 64, 4);
  expect_near(pixels.at(4, 1), {255, 0, 0, 255}, 0, "before the stops");
  expect_near(pixels.at(40, 1), {0, 0, 255, 255}, 0, "after the stops");
  expect_near(pixels.at(63, 1), {0, 0, 255, 255}, 0, "far end");

  // A span that is not empty does repeat: two periods over the box.
  g.stops = {{0.0F, Color::rgba(1, 0, 0, 1)}, {0.25F, Color::rgba(1, 0, 0, 1)}, {0.25F, Color::rgba(0, 0, 1, 1)},
             {0.5F, Color::rgba(0, 0, 1, 1)}};
  // The stops span 0 to 0.5, so one period is 32 columns. Column 36 has t = 0.570, which wraps to
  // 0.070 and is red; column 52 has t = 0.820, which wraps to 0.320, past the edge at 0.25, and is
  // blue.
  const auto repeated = draw(slide_of({gradient_layer(g)}), 64, 4);
  expect_near(repeated.at(36, 1), {255, 0, 0, 255}, 0, "second period, first half");
  expect_near(repeated.at(52, 1), {0, 0, 255, 255}, 0, "second period, second half");
}

TEST_F(CompositorTest, GradientCornerRadiusZeroCoversTheCornersAndLargeRadiusRounds) {
  deck_model::Gradient g;
  g.stops = {{0.0F, Color::rgba(1, 1, 1, 1)}};
  const auto square = draw(slide_of({gradient_layer(g)}), 32, 18);
  expect_near(square.at(0, 0), {255, 255, 255, 255}, 0, "corner at radius 0");
  g.corner_radius = 5000;  // limited to half the shorter side: a pill
  const auto pill = draw(slide_of({gradient_layer(g)}), 32, 18);
  // The radius is cut to 540 units, or 9 pixels. The corner pixel's centre is about 12 pixels from
  // the centre of the rounding circle, so it lies outside the shape.
  expect_near(pill.at(0, 0), {0, 0, 0, 255}, 0, "corner cut away");
  expect_near(pill.at(16, 9), {255, 255, 255, 255}, 0, "centre covered");
}

// Premultiplied linear colours of the fixed-function blends.
std::array<float, 4> reference(BlendMode mode, std::array<float, 4> d, std::array<float, 4> s) {
  // d is the backdrop and s the source, both already multiplied by their alpha. Sums may pass 1,
  // so the callers cap the result before turning it into bytes.
  std::array<float, 4> out{};
  for (int c = 0; c < 3; ++c) {
    switch (mode) {
      case BlendMode::Multiply:
        // The first two terms are the parts where just one of the two is present, the last is the
        // product where both are. Over an opaque backdrop the first term is 0.
        out[c] = s[c] * (1 - d[3]) + d[c] * (1 - s[3]) + s[c] * d[c];
        break;
      case BlendMode::Screen:
        out[c] = s[c] * (1 - d[c]) + d[c];
        break;
      case BlendMode::Add:
        out[c] = s[c] + d[c];
        break;
      default:
        out[c] = s[c] + d[c] * (1 - s[3]);
    }
  }
  // Alpha follows the normal over rule in all of these modes, so over an opaque backdrop it stays
  // 1 even for Add.
  out[3] = s[3] + d[3] * (1 - s[3]);
  return out;
}

TEST_F(CompositorTest, FixedFunctionBlendModesMatchTheirFormulas) {
  const Color backdrop = Color::rgba(0.8F, 0.3F, 0.5F, 1);
  const Color source = Color::rgba(0.4F, 0.7F, 0.2F, 0.75F);
  for (BlendMode mode : {BlendMode::Normal, BlendMode::Multiply, BlendMode::Screen, BlendMode::Add}) {
    Layer top = solid(0, 0, 1920, 1080, source);
    top.blend = mode;
    const auto pixels = draw(slide_of({solid(0, 0, 1920, 1080, backdrop), top}), 8, 8);
    const auto want = reference(mode, backdrop.to_linear_premul(), source.to_linear_premul());
    // For Add the red is 0.604 + 0.133 * 0.75, about 0.70 in linear light, which is byte 218. The
    // tolerance is 2 because the backdrop may be rounded to bytes before the blend and the result
    // is rounded again.
    expect_near(pixels.at(4, 4),
                {srgb8(std::min(want[0], 1.0F)), srgb8(std::min(want[1], 1.0F)), srgb8(std::min(want[2], 1.0F)),
                 static_cast<int>(std::lround(std::min(want[3], 1.0F) * 255))},
                2, std::string(deck_model::name(mode)));
    EXPECT_TRUE(comp->warnings().empty()) << deck_model::name(mode);
  }
}

TEST_F(CompositorTest, MultiplyTakesTwoDrawsInTwoSlots) {
  Layer top = solid(0, 0, 1920, 1080, Color::rgba(1, 1, 1, 1));
  top.blend = BlendMode::Multiply;
  auto texture = target_texture(4, 4);
  ASSERT_TRUE(composite(slide_of({top}), texture));
  // The single Multiply layer is drawn twice, once for each of the two passes listed below.
  // Luminosity takes one pass instead, and its number 13 is the one that mixed uses for the same
  // formula.
  EXPECT_EQ(comp->stats().counters[2], 2U);
  EXPECT_EQ(deck_comp::compositor::blend_passes(BlendMode::Multiply),
            (std::vector<BlendPass>{{BlendVariant::MultiplyFirst, 0}, {BlendVariant::MultiplySecond, 0}}));
  EXPECT_EQ(deck_comp::compositor::blend_passes(BlendMode::Luminosity),
            (std::vector<BlendPass>{{BlendVariant::ShaderBlend, 13}}));
  EXPECT_EQ(deck_comp::compositor::uniform_index(1, 1024), 258U);
}

TEST_F(CompositorTest, CompositeKeySkipsUnchangedSlides) {
  const auto asset = deck_model::AssetId::new_();
  const std::vector<std::uint8_t> red{255, 0, 0, 255};
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), asset, 1, 1, false, red));
  const Slide slide = slide_of({Layer::new_("img", LayerKind::image(asset), Transform2d::rect(0, 0, 1920, 1080))});
  auto texture = target_texture(8, 8);
  EXPECT_TRUE(composite(slide, texture));
  EXPECT_FALSE(composite(slide, texture));
  // counters[1] counts composites skipped because the key was unchanged; such a frame leaves
  // nothing to submit.
  EXPECT_EQ(comp->stats().counters[1], 1U);
  EXPECT_FALSE(comp->stats().gpu_work());
  EXPECT_TRUE(composite(slide, texture, 2.0F)) << "a new density";
  EXPECT_FALSE(composite(slide, texture, 2.0F));
  // The bytes are the same as before. The upload itself changes the key, whatever the pixels hold.
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), asset, 1, 1, false, red));
  EXPECT_TRUE(composite(slide, texture, 2.0F)) << "a re-uploaded image";
  EXPECT_TRUE(composite(slide, target_texture(8, 9), 2.0F)) << "a new target size";
  comp->invalidate(slide.id);
  // Slide, size and density repeat those of the composite before, so the invalidate call is what
  // is being tested.
  EXPECT_TRUE(composite(slide, target_texture(8, 9), 2.0F)) << "after invalidate";
}

TEST_F(CompositorTest, SharedSlidesReuseTheirHashAndTheEyeChangesTheKey) {
  auto texture = target_texture(8, 8);
  auto view = texture.create_view();
  const Target target{*view, texture.format(), 8, 8};
  using Eye = deck_comp::compositor::Eye;
  // Runs one frame and returns whether it drew, together with counters[6], the number of slide
  // hashes that were reused. The same texture serves each call, so between calls just the slide
  // object and the eye can differ.
  const auto frame = [&](const std::shared_ptr<const Slide>& slide, std::optional<Eye> eye) {
    comp->begin_frame_with_queue(queue());
    auto encoder = device().create_command_encoder({"test"});
    const bool drawn = comp->composite_shared_from_view(device(), encoder, slide, target, eye, 1.0F);
    comp->finish_frame(queue());
    if (comp->stats().gpu_work()) queue().submit({*encoder.finish()});
    return std::pair{drawn, comp->stats().counters[6]};
  };
  const auto slide = std::make_shared<const Slide>(slide_of({solid(0, 0, 10, 10, Color::rgba(1, 0, 0, 1))}));
  EXPECT_EQ(frame(slide, std::nullopt), (std::pair{true, 0U}));
  EXPECT_EQ(frame(slide, std::nullopt), (std::pair{false, 1U})) << "the same object: hash reused";
  // The copy has equal content but is another object. Hashes are remembered by object, while the
  // key depends on content, so the copy costs a new hash and is still skipped.
  const auto copy = std::make_shared<const Slide>(*slide);
  EXPECT_EQ(frame(copy, std::nullopt), (std::pair{false, 0U})) << "an equal copy is hashed again, same key";
  // The copy was hashed in the call before, so its hash is now reused. An eye that is not usable
  // gives the same key as no eye, hence no draw here or in the next call.
  EXPECT_EQ(frame(copy, Eye{960, 540, 1.0F}), (std::pair{false, 1U})) << "a distance of 1 is no eye";
  EXPECT_EQ(frame(copy, Eye{960, std::nanf(""), 2000}), (std::pair{false, 1U})) << "a non-finite eye is no eye";
  EXPECT_EQ(frame(copy, Eye{960, 540, 2000}), (std::pair{true, 1U})) << "an eye takes part";
  EXPECT_EQ(frame(copy, Eye{960, 540, 2000}), (std::pair{false, 1U}));
  EXPECT_EQ(frame(copy, Eye{961, 540, 2000}), (std::pair{true, 1U})) << "the eye moved";
}

TEST_F(CompositorTest, EmptyTargetDrawsNothing) {
  auto texture = target_texture(4, 4);
  auto view = texture.create_view();
  ASSERT_TRUE(view);
  comp->begin_frame_with_queue(queue());
  auto encoder = device().create_command_encoder({"test"});
  // The texture is a real 4 x 4 one; the target description alone claims a width of 0.
  EXPECT_FALSE(comp->composite_slide(device(), encoder, slide_of({solid(0, 0, 10, 10, Color::rgba(1, 0, 0, 1))}),
                                     Target{*view, texture.format(), 0, 4}, 1.0F));
  comp->finish_frame(queue());
  EXPECT_FALSE(comp->stats().gpu_work());
}

TEST_F(CompositorTest, ManyQuadsSpanSeveralUniformBuffers) {
  std::vector<Layer> layers;
  // Layers are 64 units wide, one column of the 30-pixel target, and layer i lands in column i %
  // 30. Ten layers pile up in each column and the last one wins. A wrong place or colour for a
  // late layer would show in the columns checked.
  for (int i = 0; i < 300; ++i) layers.push_back(solid(static_cast<float>(i % 30) * 64, 0, 64, 1080,
                                                       Color::rgba(0, 0, static_cast<float>(i) / 299.0F, 1)));
  const auto pixels = draw(slide_of(layers), 30, 4);
  // Column 0 was last drawn by layer 270, column 29 by layer 299.
  expect_near(pixels.at(0, 1), {0, 0, srgb8(Color::srgb_to_linear(270.0F / 299.0F)), 255}, 1, "layer 270");
  expect_near(pixels.at(29, 1), {0, 0, 255, 255}, 1, "layer 299");
}

// A full-height solid that acts as a mask for what was drawn before it instead of being painted.
// Its opacity scales the mask, so at 0 a plain matte removes everything and an inverted one keeps
// everything.
Layer matte_layer(float x, float w, Color color, deck_model::MatteSource source, bool invert, float opacity) {
  Layer l = solid(x, 0, w, 1080, color);
  l.matte = deck_model::Matte{source, invert};
  l.opacity = opacity;
  return l;
}

TEST_F(CompositorTest, AlphaMatteAtOpacityZeroErasesTheTarget) {
  const Layer red = solid(0, 0, 1920, 1080, Color::rgba(1, 0, 0, 1));
  // An ordinary layer at opacity 0 is skipped, but a matte at opacity 0 still has to run because
  // its empty mask erases. The white background goes too, leaving alpha 0.
  const auto erased =
      draw(slide_of({red, matte_layer(0, 1920, Color::rgba(1, 1, 1, 1), deck_model::MatteSource::Alpha, false, 0)},
                    Color::rgba(1, 1, 1, 1)),
           8, 4);
  expect_near(erased.at(4, 2), {0, 0, 0, 0}, 0, "alpha matte at opacity 0");
  const auto kept =
      draw(slide_of({red, matte_layer(0, 1920, Color::rgba(1, 1, 1, 1), deck_model::MatteSource::Alpha, true, 0)}),
           8, 4);
  expect_near(kept.at(4, 2), {255, 0, 0, 255}, 0, "inverted matte at opacity 0");
  // Belongs to the second draw: one render, made for the matte.
  EXPECT_EQ(comp->stats().counters[3], 1U);
  EXPECT_TRUE(comp->warnings().empty());
}

TEST_F(CompositorTest, MattesKeepOrEraseWhereTheyCover) {
  const Layer green = solid(0, 0, 1920, 1080, Color::rgba(0, 1, 0, 1));
  struct Case {
    deck_model::MatteSource source;
    bool invert;
    Color color;
    std::array<int, 4> left, right;  // the matte covers the left half
  };
  // Gone is fully transparent, not black, because the mask also removes the slide's opaque
  // background.
  const std::array<int, 4> shown{0, 255, 0, 255}, gone{0, 0, 0, 0};
  // An alpha matte ignores its colour, so opaque black keeps what it covers. A luma matte goes by
  // brightness: black masks with 0, the same as the area it does not cover, so both halves vanish.
  // Inverting swaps covered and uncovered.
  for (const Case& c : {Case{deck_model::MatteSource::Alpha, false, Color::rgba(0, 0, 0, 1), shown, gone},
                        Case{deck_model::MatteSource::Alpha, true, Color::rgba(0, 0, 0, 1), gone, shown},
                        Case{deck_model::MatteSource::Luma, false, Color::rgba(1, 1, 1, 1), shown, gone},
                        Case{deck_model::MatteSource::Luma, false, Color::rgba(0, 0, 0, 1), gone, gone},
                        Case{deck_model::MatteSource::Luma, true, Color::rgba(1, 1, 1, 1), gone, shown}}) {
    const auto pixels = draw(slide_of({green, matte_layer(0, 960, c.color, c.source, c.invert, 1)}), 8, 4);
    const std::string what = std::string(json_name(c.source)) + (c.invert ? " inverted" : "");
    expect_near(pixels.at(1, 2), c.left, 0, what + ", under the matte");
    expect_near(pixels.at(6, 2), c.right, 0, what + ", beside the matte");
  }
}

TEST_F(CompositorTest, MatteMasksOnlyWhatCameBefore) {
  const auto pixels = draw(slide_of({solid(0, 0, 1920, 1080, Color::rgba(1, 0, 0, 1)),
                                     matte_layer(0, 960, Color::rgba(1, 1, 1, 1), deck_model::MatteSource::Alpha,
                                                 false, 1),
                                     solid(1440, 0, 480, 1080, Color::rgba(0, 0, 1, 1))}),
                           8, 4);
  // The matte covers columns 0 to 3 and the blue layer columns 6 and 7. Blue lies outside the
  // matte, yet it stays because it is drawn after the masking.
  expect_near(pixels.at(1, 2), {255, 0, 0, 255}, 0, "kept by the matte");
  expect_near(pixels.at(4, 2), {0, 0, 0, 0}, 0, "erased beside the matte");
  expect_near(pixels.at(7, 2), {0, 0, 255, 255}, 0, "drawn after the matte");
}

// Groups over a blue background. Inside a group a matte masks only the
// group's own picture, and a child's blend sees only what the group drew
// before it.
TEST_F(CompositorTest, MatteInsideAGroupMasksOnlyTheGroup) {
  using deck_model::MatteSource;
  const Color white = Color::rgba(1, 1, 1, 1);
  const Layer all_red = solid(0, 0, 1920, 1080, Color::rgba(1, 0, 0, 1));
  Layer multiply = solid(0, 0, 960, 1080, Color::rgba(0, 1, 0, 1));
  // Over transparent pixels the multiply formula leaves the source as it is, so green stays green.
  // Over the blue below the group, green times blue would give black.
  multiply.blend = BlendMode::Multiply;
  const std::array<int, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  struct Case {
    std::string name;
    std::vector<Layer> children;     // the last one covers the left half
    std::array<int, 4> left, right;
    // Expected counters[3]: a group with a matte needs two, its own picture and the matte's; the
    // multiply child needs just the group's.
    std::uint32_t renders;
  };
  const std::vector<Case> cases{
      {"alpha matte", {all_red, matte_layer(0, 960, white, MatteSource::Alpha, false, 1)}, red, blue, 2},
      {"inverted matte", {all_red, matte_layer(0, 960, white, MatteSource::Alpha, true, 1)}, blue, red, 2},
      {"luma matte of black",
       {all_red, matte_layer(0, 960, Color::rgba(0, 0, 0, 1), MatteSource::Luma, false, 1)}, blue, blue, 2},
      {"matte at opacity 0", {all_red, matte_layer(0, 960, white, MatteSource::Alpha, false, 0)}, blue, blue, 2},
      // Over the group's transparent pixels, not over the blue below them.
      {"multiply child", {multiply}, {0, 255, 0, 255}, blue, 1},
  };
  const auto group_of = [](std::vector<Layer> children) {
    return Layer::new_("group", LayerKind::group(std::move(children)), Transform2d::rect(0, 0, 1920, 1080));
  };
  for (const Case& c : cases) {
    // What a matte erases inside the group lets the blue background through. Erasing the target
    // itself would give transparent pixels instead.
    const auto pixels = draw(slide_of({group_of(c.children)}, Color::rgba(0, 0, 1, 1)), 8, 4);
    expect_near(pixels.at(1, 2), c.left, 1, c.name + ", left");
    expect_near(pixels.at(6, 2), c.right, 1, c.name + ", right");
    EXPECT_EQ(comp->stats().counters[3], c.renders) << c.name;
    EXPECT_TRUE(comp->warnings().empty()) << c.name;
  }

  // Held while the slide animates; turning the matte round renders again.
  Slide slide = slide_of({group_of(cases[0].children), solid(0, 0, 10, 10, Color::rgba(0, 0, 0, 1))},
                         Color::rgba(0, 0, 1, 1));
  auto texture = target_texture(8, 4);
  // Moves the second layer and checks one more frame on the same texture. The small black layer
  // covers no pixel centre of this 8 x 4 target, so it changes the slide but not the colours. A
  // failed ASSERT ends this lambda, not the whole test.
  const auto frame = [&](std::uint32_t renders, std::uint32_t hits, std::array<int, 4> left,
                         std::array<int, 4> right, const std::string& what) {
    slide.layers[1].transform.position.y += 1;  // the slide composites again
    ASSERT_TRUE(composite(slide, texture));
    EXPECT_EQ(comp->stats().counters[3], renders) << what;
    EXPECT_EQ(comp->stats().counters[7], hits) << what;
    auto bytes = gpu::read_texture(device(), queue(), texture);
    ASSERT_TRUE(bytes);
    expect_near(Pixels{8, *bytes}.at(1, 2), left, 1, what + ", left");
    expect_near(Pixels{8, *bytes}.at(6, 2), right, 1, what + ", right");
  };
  frame(2, 0, red, blue, "first composite");
  frame(2, 0, red, blue, "kept");
  // With the group's picture held, the matte inside it is not rendered either, so the count drops
  // from 2 to 0.
  frame(0, 1, red, blue, "held");
  // The matte's invert flag is part of what identifies the held picture; otherwise this frame
  // would show the old halves.
  slide.layers[0].kind.children()->back().matte->invert = true;
  frame(2, 0, blue, red, "inverted matte");
}

// The blend formulas on straight colours in 0..1, written out independently
// of the shader.
float hard_light(float b, float s) { return s <= 0.5F ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s); }
// b is the backdrop and s the source, one channel at a time, both straight and in 0 to 1. k is the
// mode's enum value minus 3. The default takes the larger value for any k not listed, so mixed has
// to pick out 10 to 13 first.
float separable(int k, float b, float s) {
  switch (k) {
    // Hard light with the roles swapped: the backdrop decides which branch is used. For b = 0.25
    // and s = 0.8 this gives 2 * 0.8 * 0.25 = 0.4.
    case 1: return hard_light(s, b);
    case 2: {
      // At s = 0.5 both branches return b, so they meet without a jump. The two forms of d meet as
      // well: at b = 0.25 the polynomial gives 0.5, the square root of 0.25.
      if (s <= 0.5F) return b - (1 - 2 * s) * b * (1 - b);
      const float d = b > 0.25F ? std::sqrt(b) : ((16 * b - 12) * b + 4) * b;
      return b + (2 * s - 1) * (d - b);
    }
    case 3: return hard_light(b, s);
    case 4: return std::abs(b - s);
    case 5: return b + s - 2 * b * s;
    // The order of the tests matters: a black backdrop stays 0 even under a source of 1. Otherwise
    // b is divided by 1 - s, so 0.3 under 0.5 gives 0.6. The floor keeps the divisor above 0.
    case 6: return b <= 0 ? 0 : s >= 1 ? 1 : std::min(1.0F, b / std::max(1e-6F, 1 - s));
    // The mirror of the case above: a full backdrop stays 1 even at s = 0. For b = 0.8 and s = 0.5
    // the result is 1 - 0.2 / 0.5 = 0.6.
    case 7: return b >= 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0F, (1 - b) / std::max(1e-6F, s));
    case 8: return std::min(b, s);
    default: return std::max(b, s);
  }
}
using Rgb = std::array<float, 3>;
// The weights add up to 1, so a grey has its own value as lum, and adding d to all three channels
// raises lum by exactly d. set_lum depends on that.
float lum(Rgb x) { return 0.3F * x[0] + 0.59F * x[1] + 0.11F * x[2]; }
float sat(Rgb x) { return std::max({x[0], x[1], x[2]}) - std::min({x[0], x[1], x[2]}); }
// Stretches the channels so that the smallest becomes 0 and the largest v, with the middle one in
// proportion: {0.2, 0.5, 0.8} with v = 0.3 gives {0, 0.15, 0.3}. A grey has no spread and becomes
// black, as the floor avoids a division by 0.
Rgb set_sat(Rgb x, float v) {
  const float lo = std::min({x[0], x[1], x[2]});
  const float sx = std::max(sat(x), 1e-6F);
  return {(x[0] - lo) * v / sx, (x[1] - lo) * v / sx, (x[2] - lo) * v / sx};
}
// Shifts the colour to the wanted lum, then pulls it towards grey if a channel left 0 to 1, which
// keeps the lum. Red {1, 0, 0} with l = 0.5 shifts to {1.2, 0.2, 0.2} and ends at about {1, 0.286,
// 0.286}.
Rgb set_lum(Rgb x, float l) {
  const float d = l - lum(x);
  Rgb c{x[0] + d, x[1] + d, x[2] + d};
  const float cl = lum(c);
  const float lo = std::min({c[0], c[1], c[2]});
  const float hi = std::max({c[0], c[1], c[2]});
  Rgb out = c;
  // For inputs in 0 to 1 the channels lie at most 1 apart and the shift keeps that distance, so no
  // more than one of the two pulls applies. This is why lo and hi need not be measured again in
  // between.
  if (lo < 0)
    for (int i = 0; i < 3; ++i) out[i] = cl + (out[i] - cl) * cl / std::max(cl - lo, 1e-6F);
  if (hi > 1)
    for (int i = 0; i < 3; ++i) out[i] = cl + (out[i] - cl) * (1 - cl) / std::max(hi - cl, 1e-6F);
  return out;
}
// Modes 10 to 13 need all three channels at once; the others work on each channel alone. In mode
// 10 set_lum comes last because set_sat changes the lum.
Rgb mixed(int k, Rgb b, Rgb s) {
  switch (k) {
    case 10: return set_lum(set_sat(s, sat(b)), lum(b));
    case 11: return set_lum(set_sat(b, sat(s)), lum(b));
    case 12: return set_lum(s, lum(b));
    case 13: return set_lum(b, lum(s));
    default: return {separable(k, b[0], s[0]), separable(k, b[1], s[1]), separable(k, b[2], s[2])};
  }
}
// Premultiplied linear backdrop and source to the premultiplied result.
std::array<float, 4> blend_reference(BlendMode mode, std::array<float, 4> d, std::array<float, 4> s) {
  // Relies on the order of the BlendMode enum: the first four are the fixed-function modes and the
  // rest are numbered from 1 after subtracting 3. Reordering the enum would pair modes with the
  // wrong formulas here.
  const int m = static_cast<int>(mode);
  if (m < 4) return reference(mode, d, s);
  auto straight = [](const std::array<float, 4>& c) {
    // The formulas expect straight colours, so alpha is divided out first. The floor turns a fully
    // transparent colour into black instead of dividing by 0.
    const float a = std::max(c[3], 1e-6F);
    return Rgb{std::clamp(c[0] / a, 0.0F, 1.0F), std::clamp(c[1] / a, 0.0F, 1.0F), std::clamp(c[2] / a, 0.0F, 1.0F)};
  };
  const Rgb f = mixed(m - 3, straight(d), straight(s));
  std::array<float, 4> out{};
  // Backdrop where the source is absent, source where the backdrop is absent, and the mode's
  // colour where both are present. f is straight, so it is weighted by both alphas, while d and s
  // already carry their own.
  for (int c = 0; c < 3; ++c) out[c] = d[c] * (1 - s[3]) + s[c] * (1 - d[3]) + f[c] * d[3] * s[3];
  out[3] = s[3] + d[3] * (1 - s[3]);
  return out;
}

// Colour channels are sRGB-encoded while still multiplied by alpha, as they lie in the target.
// Alpha is stored without encoding, so 0.5 becomes 128 there and 188 in a colour channel.
std::array<int, 4> to_bytes(std::array<float, 4> premul) {
  return {srgb8(std::min(premul[0], 1.0F)), srgb8(std::min(premul[1], 1.0F)), srgb8(std::min(premul[2], 1.0F)),
          static_cast<int>(std::lround(std::clamp(premul[3], 0.0F, 1.0F) * 255))};
}

TEST_F(CompositorTest, AllBlendModesMatchTheCpuReference) {
  const Color backdrop = Color::rgba(0.8F, 0.3F, 0.5F, 1);
  // Three sources so that both halves of the piecewise modes are met.
  const std::array<Color, 3> sources{Color::rgba(0.4F, 0.7F, 0.2F, 0.75F), Color::rgba(0.9F, 0.1F, 0.6F, 1),
                                     Color::rgba(0.1F, 0.95F, 0.45F, 0.5F)};
  // A mode added at the end of the enum is drawn by this loop at once. Until mixed or separable
  // has a case for it, the reference falls back to the larger value of each channel.
  for (std::size_t m = 0; m < deck_model::blend_mode_count; ++m) {
    const auto mode = static_cast<BlendMode>(m);
    std::vector<Layer> layers{solid(0, 0, 1920, 1080, backdrop)};
    for (std::size_t i = 0; i < sources.size(); ++i) {
      // The sources stand side by side, 640 units or 8 columns each, so each blends with the
      // backdrop alone. The columns sampled are 4, 12 and 20, near the middle of the strips.
      Layer top = solid(static_cast<float>(i) * 640, 0, 640, 1080, sources[i]);
      top.blend = mode;
      layers.push_back(top);
    }
    const auto pixels = draw(slide_of(layers), 24, 4);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const auto want = blend_reference(mode, backdrop.to_linear_premul(), sources[i].to_linear_premul());
      expect_near(pixels.at(static_cast<std::uint32_t>(i * 8 + 4), 2), to_bytes(want), 2,
                  std::string(deck_model::name(mode)) + " source " + std::to_string(i));
    }
    EXPECT_TRUE(comp->warnings().empty()) << deck_model::name(mode);
  }
}

TEST_F(CompositorTest, SecondBackdropReaderSeesTheFirst) {
  const Color backdrop = Color::rgba(0.9F, 0.5F, 0.2F, 1);
  const Color first = Color::rgba(0.3F, 0.3F, 0.3F, 1);
  const Color second = Color::rgba(0.1F, 0.6F, 0.9F, 1);
  Layer a = solid(0, 0, 1920, 1080, first);
  a.blend = BlendMode::Difference;
  Layer b = solid(0, 0, 1920, 1080, second);
  b.blend = BlendMode::Difference;
  // A normal layer between them lies inside the second reader's backdrop too.
  Layer strip = solid(0, 0, 960, 1080, Color::rgba(0, 0, 0, 1));
  const auto pixels = draw(slide_of({solid(0, 0, 1920, 1080, backdrop), a, strip, b}), 8, 4);
  // The first result is the backdrop of the second blend. In red, 0.787 - 0.073 = 0.714, then less
  // 0.010 is 0.704, byte 218. A second layer that saw the backdrop from before the first would
  // give 0.777, byte 228.
  const auto after_first = blend_reference(BlendMode::Difference, backdrop.to_linear_premul(), first.to_linear_premul());
  const auto right = blend_reference(BlendMode::Difference, after_first, second.to_linear_premul());
  // On the left the opaque black strip hides the first result, so the difference is the second
  // colour itself.
  const auto left = blend_reference(BlendMode::Difference, {0, 0, 0, 1}, second.to_linear_premul());
  expect_near(pixels.at(6, 2), to_bytes(right), 2, "two readers in a row");
  expect_near(pixels.at(1, 2), to_bytes(left), 2, "reader over the strip");
  EXPECT_EQ(comp->stats().counters[5], 5U) << "two passes around each reader's own pass, then the copy";
}

// What the 3D roads cannot take is drawn flat, without a word: a 3D scene
// on a layer that is not a group or on a group whose child needs 2D
// compositing, an extruded layer whose mesh was never fed; and only solids
// cast floor reflections.
TEST_F(CompositorTest, ThreeDFallbacksDrawFlatAndSayNothing) {
  const auto white = Color::rgba(1, 1, 1, 1);
  auto base = [&] { return solid(200, 200, 400, 300, white); };
  struct Case {
    std::string name;
    Layer layer;
  };
  std::vector<Case> cases;
  {
    Layer l = base();
    l.scene_3d = deck_model::GroupScene{};
    cases.push_back({"3D scene on a solid", l});
  }
  {
    Layer l = base();
    l.extrusion = deck_model::Extrusion{};
    cases.push_back({"extrusion without a mesh", l});
    // push_back has copied l, so the reflection is added for the next case and leaves the stored
    // one as it was.
    l.z_reflection = 0.8F;
    cases.push_back({"reflecting extrusion without a mesh", l});
  }
  {
    Layer l = base();
    l.z_reflection = 0.8F;
    cases.push_back({"reflection of a flat layer", l});
  }
  {
    Layer child = solid(0, 0, 400, 300, white);
    // Screen with white gives white over any backdrop, so the flat fallback has the same expected
    // colour as the other cases.
    child.blend = BlendMode::Screen;
    Layer g = Layer::new_("studio", LayerKind::group({child}), Transform2d::rect(200, 200, 400, 300));
    g.scene_3d = deck_model::GroupScene{};
    g.z_reflection = 0.8F;
    cases.push_back({"3D scene whose child blends", g});
  }
  for (const auto& c : cases) {
    const auto pixels = draw(slide_of({c.layer}), 192, 108);
    EXPECT_TRUE(comp->warnings().empty()) << c.name << ": " << testing::PrintToString(comp->warnings());
    // The box from (200, 200) to (600, 500) covers pixels 20 to 59 across and 20 to 49 down.
    // Column 61 lies just to its right, and row 56 lies below it, where a floor reflection would
    // show.
    expect_near(pixels.at(40, 35), {255, 255, 255, 255}, 1, c.name + ": the layer flat in its box");
    expect_near(pixels.at(61, 35), {0, 0, 0, 255}, 0, c.name + ": nothing beside it");
    expect_near(pixels.at(40, 56), {0, 0, 0, 255}, 0, c.name + ": no reflection under it");
  }
}

}  // namespace
