// Painting offscreen: a camera drawing into a texture, read back and checked
// by region statistics, with the validation layer on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "gpu/activity.hpp"
#include "probe_scene.hpp"
#include "ui/border_gradient.hpp"
#include "ui/material.hpp"
#include "test_support/render_app.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace ui::test {
std::span<const std::uint32_t> material_fragment_spirv();
}  // namespace ui::test

namespace {

using namespace ui;

// Each test starts from a headless GPU with the UI plugin on it, draws through cameras that target
// textures, and compares the bytes read back. Since the targets store plain bytes, a colour given
// as srgb_u8(10, 20, 30) reads back as 10, 20, 30 with no conversion in between.
class Offscreen : public test_support::RenderAppTest {
 protected:
  void SetUp() override {
    add_headless_gpu();
    app.add_plugins(UiPlugin{});
    require_device();
  }
  // The UI draws encoded sRGB values, as into a window's frame.
  gpu::Texture target(std::uint32_t w, std::uint32_t h) {
    // Hides the base's target() to fix the format. An sRGB format would encode the already encoded
    // values a second time.
    return RenderAppTest::target(w, h, gpu::TextureFormat::Rgba8Unorm);
  }
  // A texture of w x h texels of one colour, its bytes as given.
  gpu::Texture solid(std::uint32_t w, std::uint32_t h, gpu::TextureFormat format, std::array<std::uint8_t, 4> rgba,
                     std::uint32_t usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst) {
    gpu::TextureDescriptor d;
    d.label = "solid";
    d.size = {w, h, 1};
    d.format = format;
    d.usage = usage;
    // A failure is recorded and an empty texture returned, because a fatal ASSERT can't be used in
    // a function with a result. Callers can test impl.
    auto t = device->device.create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    if (!t) return {};
    // Widened before the product, so large sizes don't overflow 32 bits. Four bytes a texel: 8 x 8
    // needs 256.
    std::vector<std::uint8_t> texels(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) std::copy(rgba.begin(), rgba.end(), texels.begin() + i);
    // The layout is offset, bytes per row and rows: 0, 32 and 8 for an 8 x 8 texture. The usage
    // passed in must hold CopyDst for this write.
    EXPECT_TRUE(device->queue.write_texture({*t}, texels, {0, w * 4, h}, {w, h, 1}));
    return *t;
  }
};

TEST_F(Offscreen, ProbeSceneDrawsIntoATextureTarget) {
  const gpu::Texture t = target(1000, 640);
  app.world().spawn(window::Camera{window::RenderTarget::texture(t)}, IsDefaultUiCamera{});
  probe::build(app.world());
  app.update();
  app.update();
  const window::Image image = pixels(t);
  ASSERT_EQ(image.rgba.size(), 1000u * 640 * 4);
  (void)window::save_png(image, ::testing::TempDir() + "ui_probe_offscreen.png");
  probe::check(image);
}

TEST_F(Offscreen, ScreenshotOfATextureTargetAndScaleTwo) {
  const gpu::Texture t = target(400, 200);
  // At scale 2 the 400 x 200 texture is 200 x 100 logical pixels. The box at (10, 10) of 50 x 20
  // therefore covers 20 to 120 across and 20 to 60 down.
  app.world().spawn(window::Camera{window::RenderTarget::texture(t, 2.0f)});
  const ecs::Entity box = app.world().spawn(probe::absolute(10, 10, Val::px(50), Val::px(20)),
                                            BackgroundColor{Color::srgb_u8(10, 20, 30)});
  std::optional<window::Image> shot;
  const ecs::Entity s = app.world().spawn(window::Screenshot::texture(t));
  // Watches this one entity and must be in place before the updates that capture. shot stays empty
  // if the event never comes.
  app.world().observe(s, [&](ecs::Trigger<window::ScreenshotCaptured>& tr) { shot = tr->image; });
  app.update();
  app.update();
  ASSERT_TRUE(shot) << "captured";
  EXPECT_FALSE(app.world().is_alive(s)) << "the screenshot entity goes once captured";
  EXPECT_EQ(app.world().get<ComputedNode>(box)->size, (Vec2{100, 40}));
  const test_support::Picture pic{shot->width, shot->height, shot->rgba};
  // The region lies just inside the box's edges, so neither the clear colour nor a blended edge
  // can get into it.
  EXPECT_TRUE(test_support::region(pic, 21, 21, 119, 59).all_near({10, 20, 30, 255}, 0))
      << test_support::region(pic, 21, 21, 119, 59).describe();
  EXPECT_TRUE(test_support::at(pic, 121, 30).all_near({43, 44, 47, 255}, 1)) << "the default clear colour";
  const auto path = ::testing::TempDir() + "ui_scale2.png";
  ASSERT_TRUE(window::save_png(*shot, path));
  auto back = window::load_png(path);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->rgba, shot->rgba);
}

TEST_F(Offscreen, ScreenshotsOfATextureShowWhatItHoldsEachTime) {
  const auto usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst | gpu::TextureUsage::CopySrc;
  const gpu::Texture first = solid(8, 8, gpu::TextureFormat::Rgba8Unorm, {200, 0, 0, 255}, usage);
  const gpu::Texture second = solid(8, 8, gpu::TextureFormat::Rgba8Unorm, {0, 0, 200, 255}, usage);
  // Spawns a new request on every call, since the entity goes once its shot is taken. Returns an
  // empty optional when nothing was captured.
  const auto shoot = [&](const gpu::Texture& t) {
    std::optional<window::Image> shot;
    const ecs::Entity s = app.world().spawn(window::Screenshot::texture(t));
    app.world().observe(s, [&](ecs::Trigger<window::ScreenshotCaptured>& tr) { shot = tr->image; });
    app.update();
    app.update();
    return shot;
  };
  // Replaces all 64 texels, in rows of 32 bytes. A failed ASSERT in here leaves only the lambda,
  // not the test.
  const auto fill = [&](const gpu::Texture& t, std::array<std::uint8_t, 4> rgba) {
    std::vector<std::uint8_t> texels(8 * 8 * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) std::copy(rgba.begin(), rgba.end(), texels.begin() + i);
    ASSERT_TRUE(device->queue.write_texture({t}, texels, {0, 8 * 4, 8}, {8, 8, 1}));
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    const gpu::Texture* shot;
    std::array<int, 4> rgba;
  };
  // The cases run in order on the same two textures and build on each other: the fifth expects the
  // green written in the third, and the shot of the second texture in between must not leave its
  // pixels behind.
  const Case cases[] = {
      {"the first texture", [] {}, &first, {200, 0, 0, 255}},
      {"the first again, unchanged", [] {}, &first, {200, 0, 0, 255}},
      {"the first written", [&] { fill(first, {0, 200, 0, 255}); }, &first, {0, 200, 0, 255}},
      {"another texture of the same size", [] {}, &second, {0, 0, 200, 255}},
      {"the first once more", [] {}, &first, {0, 200, 0, 255}},
      {"the second written", [&] { fill(second, {9, 9, 9, 255}); }, &second, {9, 9, 9, 255}},
  };
  for (const Case& c : cases) {
    c.change();
    const auto shot = shoot(*c.shot);
    ASSERT_TRUE(shot) << c.what << ": captured";
    const test_support::Picture pic{shot->width, shot->height, shot->rgba};
    EXPECT_TRUE(test_support::region(pic, 0, 0, 8, 8).all_near(c.rgba, 0))
        << c.what << ": " << test_support::region(pic, 0, 0, 8, 8).describe();
  }
}

}  // namespace

namespace {

using test_support::at;

TEST_F(Offscreen, ARadialGradientBlendsItsStopsOverTheBackground) {
  const gpu::Texture t = target(400, 200);
  app.world().spawn(window::Camera{window::RenderTarget::texture(t)});
  // Centred on (100, 80) of a 200 x 160 box, radius 80: red, blue at half
  // way, then blue fading out over the white background.
  RadialGradient gradient;
  // 50 % of the 160 px height is 80. The expected centre at x = 100 comes from the default.
  gradient.center_y = Val::percent(50);
  gradient.radius = Val::px(80);
  // Each stop sits at a fraction of the radius: 0.5 is 40 px out. The last keeps the blue and
  // drops only its alpha, so the fade doesn't drift to another hue.
  gradient.stops = {{Color::srgb(1, 0, 0), 0}, {Color::srgb(0, 0, 1), 0.5f}, {Color::srgba(0, 0, 1, 0), 1}};
  (void)app.world().spawn(probe::absolute(0, 0, Val::px(200), Val::px(160)), BackgroundColor{Color::srgb(1, 1, 1)},
                          gradient);
  // Beside it, one stop: that colour everywhere.
  RadialGradient flat;
  // With one stop there is nothing to blend, so its position of 0.3 must not matter.
  flat.stops = {{Color::srgb_u8(20, 200, 40), 0.3f}};
  (void)app.world().spawn(probe::absolute(220, 0, Val::px(100), Val::px(100)), flat);
  app.update();
  app.update();
  const window::Image image = pixels(t);
  const test_support::Picture pic{image.width, image.height, image.rgba};
  // Even the centre pixel isn't pure red: its middle is about 0.7 px from the centre, 0.9 % of the
  // radius and 1.8 % of the way to blue. The tolerance covers that.
  EXPECT_TRUE(at(pic, 100, 80).all_near({255, 0, 0, 255}, 8)) << at(pic, 100, 80).describe();
  // 20 px out is 0.25 of the radius, half way from red to blue.
  EXPECT_TRUE(at(pic, 120, 80).all_near({128, 0, 128, 255}, 10)) << at(pic, 120, 80).describe();
  EXPECT_TRUE(at(pic, 140, 80).all_near({0, 0, 255, 255}, 8)) << at(pic, 140, 80).describe();
  // 60 px out is 0.75, half way from opaque to clear: blue at alpha 0.5 over white gives (128,
  // 128, 255).
  EXPECT_TRUE(at(pic, 160, 80).all_near({128, 128, 255, 255}, 10)) << "half faded: " << at(pic, 160, 80).describe();
  // About 124 px from the centre, past the radius of 80: the last stop carries on, fully
  // transparent, and the white shows.
  EXPECT_TRUE(at(pic, 3, 3).all_near({255, 255, 255, 255}, 2)) << "beyond the last stop: " << at(pic, 3, 3).describe();
  EXPECT_TRUE(test_support::region(pic, 222, 2, 318, 98).all_near({20, 200, 40, 255}, 1))
      << test_support::region(pic, 222, 2, 318, 98).describe();
}

TEST_F(Offscreen, ABorderGradientColoursEachSideByItsDirection) {
  const gpu::Texture t = target(400, 200);
  app.world().spawn(window::Camera{window::RenderTarget::texture(t)});
  // Red straight up, blue straight down, purple to the sides.
  ConicGradient conic;
  // The ends share red, so the turn closes without a seam. Up is 0 and down is 0.5; the sides fall
  // at 0.25 and 0.75, half red and half blue, hence (128, 0, 128).
  conic.stops = {{Color::srgb(1, 0, 0), 0}, {Color::srgb(0, 0, 1), 0.5f}, {Color::srgb(1, 0, 0), 1}};
  ui::Node n = probe::absolute(10, 10, Val::px(200), Val::px(100));
  n.border = UiRect::all(Val::px(6));
  // The green border colour is the fallback: it must not show while the gradient list has an
  // entry.
  const ecs::Entity box = app.world().spawn(std::move(n), BackgroundColor{Color::srgb(1, 1, 1)},
                                            BorderColor::all(Color::srgb(0, 1, 0)), BorderGradient{{conic}});
  app.update();
  app.update();
  auto shot = [&] {
    const window::Image image = pixels(t);
    return test_support::Picture{image.width, image.height, image.rgba};
  };
  test_support::Picture pic = shot();
  // The strip has one colour along its length, sampled for the side's direction. Blending by each
  // pixel's own angle would put x = 60 about 47 degrees round and mix in a quarter of blue.
  EXPECT_TRUE(test_support::region(pic, 60, 11, 160, 15).all_near({255, 0, 0, 255}, 3))
      << test_support::region(pic, 60, 11, 160, 15).describe();
  EXPECT_TRUE(test_support::region(pic, 60, 105, 160, 109).all_near({0, 0, 255, 255}, 3));
  EXPECT_TRUE(test_support::region(pic, 205, 40, 209, 80).all_near({128, 0, 128, 255}, 3))
      << test_support::region(pic, 205, 40, 209, 80).describe();
  EXPECT_TRUE(test_support::region(pic, 40, 40, 180, 80).all_near({255, 255, 255, 255}, 1)) << "the inside is its own";
  // Turned half round: the top sees blue; emptied: the border colour again.
  app.world().get_mut<BorderGradient>(box)->get().gradients[0].start = 3.14159265f;
  // That is half a turn in radians, so the top now samples the stops at 0.5. One update is enough
  // to show the change.
  app.update();
  pic = shot();
  EXPECT_TRUE(test_support::region(pic, 60, 11, 160, 15).all_near({0, 0, 255, 255}, 3));
  // The component stays but holds no gradient, and the border falls back to its plain green.
  app.world().get_mut<BorderGradient>(box)->get().gradients.clear();
  app.update();
  pic = shot();
  EXPECT_TRUE(test_support::region(pic, 60, 11, 160, 15).all_near({0, 255, 0, 255}, 3));
}

TEST_F(Offscreen, AMaterialNodeDrawsItsShaderWithItsUniformAndTexture) {
  const gpu::Texture t = target(400, 200);
  app.world().spawn(window::Camera{window::RenderTarget::texture(t)});
  app.world().init_resource<UiMaterials>().add("test", test::material_fragment_spirv());
  // A one-texel picture whose green the shader reads.
  const auto* rd = app.world().get_resource<window::RenderDevice>();
  ASSERT_NE(rd, nullptr);
  // The size is left at its default, which the 1 x 1 write below relies on.
  gpu::TextureDescriptor d;
  d.label = "material test";
  d.format = gpu::TextureFormat::Rgba8Unorm;
  d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
  auto picture = rd->device.create_texture(d);
  ASSERT_TRUE(picture);
  const std::uint8_t texel[4] = {0, 200, 0, 255};
  ASSERT_TRUE(rd->queue.write_texture({*picture}, texel, {0, 4, 1}, {1, 1, 1}));
  (void)app.world().spawn(probe::absolute(0, 0, Val::px(200), Val::px(100)), BackgroundColor{Color::srgb(1, 1, 1)},
                          MaterialNode{"test", {1, 1, 0.5f, 0}, *picture});
  // An unknown material draws nothing over the background.
  (void)app.world().spawn(probe::absolute(220, 0, Val::px(100), Val::px(100)), BackgroundColor{Color::srgb(0, 0, 0)},
                          MaterialNode{"none", {1, 1, 1, 1}, *picture});
  app.update();
  app.update();
  const window::Image image = pixels(t);
  const test_support::Picture pic{image.width, image.height, image.rgba};
  // Red follows x over the 200 px width: 100.5 / 200 * 255 is 128 in the middle, near 0 and 255 at
  // the ends. Green is the picture's 200, and blue is the uniform's 0.5.
  EXPECT_TRUE(at(pic, 1, 50).all_near({1, 200, 128, 255}, 3)) << at(pic, 1, 50).describe();
  EXPECT_TRUE(at(pic, 100, 50).all_near({128, 200, 128, 255}, 3)) << at(pic, 100, 50).describe();
  EXPECT_TRUE(at(pic, 198, 50).all_near({254, 200, 128, 255}, 3)) << at(pic, 198, 50).describe();
  EXPECT_TRUE(test_support::region(pic, 222, 2, 318, 98).all_near({0, 0, 0, 255}, 0))
      << test_support::region(pic, 222, 2, 318, 98).describe();
}

TEST_F(Offscreen, OutlinesSidesTintsAndCameras) {
  const gpu::Texture main_target = target(200, 100);
  const gpu::Texture other_target = target(50, 50);
  const ecs::Entity first = app.world().spawn(window::Camera{window::RenderTarget::texture(main_target)}, IsDefaultUiCamera{});
  (void)first;
  window::Camera overlay{window::RenderTarget::texture(main_target)};
  overlay.order = 1;
  // This camera shares the first one's texture and comes after it with order 1. Clearing here
  // would wipe what the first camera drew.
  overlay.clear_color = window::ClearColorConfig::none();
  const ecs::Entity second = app.world().spawn(overlay);
  window::Camera side{window::RenderTarget::texture(other_target)};
  // Black, where the resource below says white, so the two sources of a clear colour can be told
  // apart.
  side.clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
  const ecs::Entity third = app.world().spawn(side);
  app.world().insert_resource(window::ClearColor{{1, 1, 1, 1}});

  // An outline 2 px wide, 3 px away from a 20 x 20 box at (20, 20).
  const ecs::Entity ring = app.world().spawn(probe::absolute(20, 20, Val::px(20), Val::px(20)),
                                             BackgroundColor{Color::srgb(0, 0, 0)});
  // The box starts at x = 20, the gap covers 17 to 20 and the ring 15 to 17. So x = 18 is white,
  // 15 red and 14 white again.
  app.world().insert(ring, Outline{Val::px(2), Val::px(3), Color::srgb(1, 0, 0)});
  // Four border colours.
  Node sides = probe::absolute(60, 20, Val::px(30), Val::px(30));
  sides.border = UiRect::all(Val::px(4));
  const ecs::Entity bordered = app.world().spawn(sides);
  // In the order top, right, bottom, left. With 4 px sides on a box from 60 to 90 across and 20 to
  // 50 down, the right side covers x 86 to 90, which the sample at 88 hits.
  app.world().insert(bordered, BorderColor{Color::srgb(1, 0, 0), Color::srgb(0, 1, 0), Color::srgb(0, 0, 1),
                                           Color::srgb(1, 1, 0)});
  // A tinted, mirrored image.
  const ecs::Entity pic = app.world().spawn(probe::absolute(100, 20, Val::px(64), Val::px(64)));
  ImageNode image{probe::checker(*device)};
  // White leaves the picture's colours alone and halves only the alpha: blue over white becomes
  // (128, 128, 255).
  image.color = Color::srgb(1, 1, 1).with_alpha(0.5f);
  image.flip_x = true;
  app.world().insert(pic, image);
  // A root drawn by the overlay camera, and one on the other target.
  const ecs::Entity late = app.world().spawn(probe::absolute(170, 70, Val::px(20), Val::px(20)),
                                             BackgroundColor{Color::srgb(0, 0, 1)}, UiTargetCamera{second});
  const ecs::Entity elsewhere = app.world().spawn(probe::absolute(10, 10, Val::px(10), Val::px(10)),
                                                  BackgroundColor{Color::srgb(0, 1, 0)}, UiTargetCamera{third});
  (void)late;
  (void)elsewhere;
  app.update();
  app.update();
  const window::Image img = pixels(main_target);
  (void)window::save_png(img, ::testing::TempDir() + "ui_paint_details.png");
  const test_support::Picture pic_main{img.width, img.height, img.rgba};
  auto near = [&](const test_support::Picture& p, int x, int y, std::array<int, 4> c, int tol, const char* what) {
    EXPECT_TRUE(at(p, x, y).all_near(c, tol)) << what << ": " << at(p, x, y).describe();
  };
  near(pic_main, 30, 30, {0, 0, 0, 255}, 0, "box");
  near(pic_main, 18, 30, {255, 255, 255, 255}, 0, "the outline's offset gap");
  near(pic_main, 15, 30, {255, 0, 0, 255}, 0, "the outline");
  near(pic_main, 14, 30, {255, 255, 255, 255}, 0, "outside the outline");
  near(pic_main, 75, 21, {255, 0, 0, 255}, 0, "top border");
  near(pic_main, 88, 35, {0, 255, 0, 255}, 0, "right border");
  near(pic_main, 75, 48, {0, 0, 255, 255}, 0, "bottom border");
  near(pic_main, 61, 35, {255, 255, 0, 255}, 0, "left border");
  near(pic_main, 75, 35, {255, 255, 255, 255}, 0, "no background inside");
  near(pic_main, 116, 36, {128, 128, 255, 255}, 12, "mirrored: blue at the top left, at half alpha over white");
  near(pic_main, 180, 80, {0, 0, 255, 255}, 0, "the overlay camera draws over the first without clearing");
  // The green root sits at (10, 10) of the other target; (12, 12) would be green here if its
  // target camera were ignored.
  near(pic_main, 12, 12, {255, 255, 255, 255}, 0, "the other target's root is not here");
  const window::Image other = pixels(other_target);
  const test_support::Picture pic_other{other.width, other.height, other.rgba};
  near(pic_other, 15, 15, {0, 255, 0, 255}, 0, "a root with its own target camera");
  near(pic_other, 40, 40, {0, 0, 0, 255}, 0, "that camera's custom clear colour");
}

// A picture some other renderer draws into a camera's texture, shown by a UI
// image: the UI gives that camera no pass of its own, so nothing clears it.
TEST_F(Offscreen, ACameraWithoutNodesKeepsThePictureInItsTarget) {
  // RenderAttachment lets a camera target the texture and TextureBinding lets the image node
  // sample it; one texture plays both parts.
  const gpu::Texture drawn = solid(40, 20, gpu::TextureFormat::Rgba8Unorm, {200, 40, 60, 255},
                                   gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
                                       gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding);
  ASSERT_TRUE(drawn.impl);
  window::Camera scene{window::RenderTarget::texture(drawn)};
  scene.order = -1;
  // Blue is a marker: if the UI did give this camera a pass, the clear would turn the picture blue
  // and both picture checks would fail.
  scene.clear_color = window::ClearColorConfig::custom({0, 0, 1, 1});
  app.world().spawn(scene);
  const gpu::Texture shown = target(100, 60);
  // As the default, this camera takes the image node, which names none, and so the scene camera is
  // left without nodes.
  app.world().spawn(window::Camera{window::RenderTarget::texture(shown)}, IsDefaultUiCamera{});
  app.world().insert_resource(window::ClearColor{{1, 1, 1, 1}});
  app.world().spawn(probe::absolute(10, 10, Val::px(40), Val::px(20)), ImageNode{drawn});
  app.update();
  app.update();
  const window::Image kept = pixels(drawn);
  const test_support::Picture pic_kept{kept.width, kept.height, kept.rgba};
  EXPECT_TRUE(test_support::region(pic_kept, 0, 0, 40, 20).all_near({200, 40, 60, 255}, 0))
      << test_support::region(pic_kept, 0, 0, 40, 20).describe();
  const window::Image img = pixels(shown);
  const test_support::Picture pic{img.width, img.height, img.rgba};
  EXPECT_TRUE(test_support::region(pic, 12, 12, 48, 28).all_near({200, 40, 60, 255}, 2))
      << "the image shows the picture: " << test_support::region(pic, 12, 12, 48, 28).describe();
  EXPECT_TRUE(at(pic, 80, 40).all_near({255, 255, 255, 255}, 0)) << at(pic, 80, 40).describe();
}

// Pictures of the same bytes in an sRGB and a linear texture show the same
// colour: the sRGB one is decoded by the sampler and encoded again. Shapes
// of other kinds between them are drawn in their own order.
TEST_F(Offscreen, SrgbAndLinearPicturesOfTheSameBytesShowTheSameColour) {
  // A byte of 200 decodes to about 0.58 linear and encodes back to 200. Without the second step
  // the sRGB picture would show about 147.
  const auto picture = [&](gpu::TextureFormat format) { return solid(4, 4, format, {200, 100, 50, 255}); };
  const gpu::Texture shown = target(200, 60);
  app.world().spawn(window::Camera{window::RenderTarget::texture(shown)}, IsDefaultUiCamera{});
  app.world().insert_resource(window::ClearColor{{1, 1, 1, 1}});
  app.world().spawn(probe::absolute(10, 10, Val::px(40), Val::px(40)),
                    ImageNode{picture(gpu::TextureFormat::Rgba8UnormSrgb)});
  // A bordered box over both pictures' gap, its border over its background.
  Node between = probe::absolute(45, 10, Val::px(30), Val::px(40));
  // The box covers 45 to 75, so its left border, 45 to 50, lies on the last 5 px of the first
  // picture. It shows there only if the box is drawn after that picture.
  between.border = UiRect::all(Val::px(5));
  app.world().spawn(between, BackgroundColor{Color::srgb(0, 0, 1)}, BorderColor::all(Color::srgb(0, 1, 0)));
  app.world().spawn(probe::absolute(80, 10, Val::px(40), Val::px(40)),
                    ImageNode{picture(gpu::TextureFormat::Rgba8Unorm)});
  app.world().spawn(probe::absolute(130, 10, Val::px(40), Val::px(40)), BackgroundColor{Color::srgb(1, 0, 0)});
  app.update();
  app.update();
  const window::Image img = pixels(shown);
  (void)window::save_png(img, ::testing::TempDir() + "ui_paint_srgb.png");
  const test_support::Picture pic{img.width, img.height, img.rgba};
  // Regions stay a pixel or more inside their shapes. The sRGB picture gets the wider tolerance
  // for the rounding of decoding and encoding; plain fills must match exactly.
  const struct {
    int x0, y0, x1, y1;
    std::array<int, 4> colour;
    int tolerance;
    const char* what;
  } regions[] = {
      {12, 12, 44, 48, {200, 100, 50, 255}, 2, "the sRGB picture"},
      {82, 12, 118, 48, {200, 100, 50, 255}, 1, "the linear picture"},
      {46, 11, 49, 49, {0, 255, 0, 255}, 0, "the box's border over the sRGB picture"},
      {56, 21, 64, 39, {0, 0, 255, 255}, 0, "the box's background"},
      {132, 12, 168, 48, {255, 0, 0, 255}, 0, "the filled box after the linear picture"},
  };
  for (const auto& r : regions) {
    EXPECT_TRUE(test_support::region(pic, r.x0, r.y0, r.x1, r.y1).all_near(r.colour, r.tolerance))
        << r.what << ": " << test_support::region(pic, r.x0, r.y0, r.x1, r.y1).describe();
  }
}

// A frame whose nodes, textures and targets are all as the last drawn frame
// left them is not drawn again; a node, a shown texture or the target
// written since brings the next frame back.
TEST_F(Offscreen, AnUnchangedFrameIsNotDrawnAgainUntilSomethingItShowsChanges) {
  gpu::TextureDescriptor d;
  d.label = "shown picture";
  d.size = {40, 20, 1};
  d.format = gpu::TextureFormat::Rgba8Unorm;
  d.usage = gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  auto picture = device->device.create_texture(d);
  ASSERT_TRUE(picture) << picture.error().message;
  // Writes straight to the queue and touches no node, so a later call shows whether the UI notices
  // a change in the texels alone.
  const auto fill = [&](const gpu::Texture& t, std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> c) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) std::copy(c.begin(), c.end(), px.begin() + static_cast<std::ptrdiff_t>(i));
    ASSERT_TRUE(device->queue.write_texture({t}, px, {0, w * 4, h}, {w, h, 1}));
  };
  fill(*picture, 40, 20, {200, 40, 60, 255});
  const gpu::Texture shown = target(100, 60);
  app.world().spawn(window::Camera{window::RenderTarget::texture(shown)}, IsDefaultUiCamera{});
  app.world().insert_resource(window::ClearColor{{1, 1, 1, 1}});
  app.world().spawn(probe::absolute(10, 10, Val::px(40), Val::px(20)), ImageNode{*picture});
  const ecs::Entity box = app.world().spawn(probe::absolute(60, 10, Val::px(30), Val::px(30)),
                                            BackgroundColor{Color::srgb_u8(10, 120, 30)});
  app.update();
  app.update();
  // Reads the target anew each time. The picture covers 10 to 50 by 10 to 30 and the square 60 to
  // 90 by 10 to 40; the regions lie 2 px inside.
  const auto check = [&](const char* when, std::array<int, 4> image, std::array<int, 4> square) {
    const window::Image img = pixels(shown);
    const test_support::Picture pic{img.width, img.height, img.rgba};
    EXPECT_TRUE(test_support::region(pic, 12, 12, 48, 28).all_near(image, 2))
        << when << ", the picture: " << test_support::region(pic, 12, 12, 48, 28).describe();
    EXPECT_TRUE(test_support::region(pic, 62, 12, 88, 38).all_near(square, 2))
        << when << ", the square: " << test_support::region(pic, 62, 12, 88, 38).describe();
  };
  check("first drawn", {200, 40, 60, 255}, {10, 120, 30, 255});

  // The count is taken after one read-back and compared before the next, so only the three updates
  // lie between. A redraw would write the target and raise it.
  const std::uint64_t before = gpu::texture_writes(device->queue);
  for (int i = 0; i < 3; ++i) app.update();
  EXPECT_EQ(gpu::texture_writes(device->queue), before) << "unchanged frames were drawn again";
  check("after unchanged frames", {200, 40, 60, 255}, {10, 120, 30, 255});

  fill(*picture, 40, 20, {30, 60, 220, 255});
  app.update();
  check("the picture written", {30, 60, 220, 255}, {10, 120, 30, 255});

  // Only the component changes; the texture keeps the blue from the step before, which the check
  // still expects.
  app.world().get_mut<BackgroundColor>(box)->get().color = Color::srgb_u8(240, 200, 20);
  app.update();
  check("the square recoloured", {30, 60, 220, 255}, {240, 200, 20, 255});

  // Another writer over the target: the next frame draws the nodes again.
  {
    gpu::CommandEncoder encoder = device->device.create_command_encoder({"another writer"});
    auto view = shown.create_view();
    ASSERT_TRUE(view);
    // The pass holds no draws: Clear on load and Store at the end are enough to leave the whole
    // target opaque black.
    encoder.begin_render_pass({"over", {{*view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 1}}}, {}}).end();
    auto commands = encoder.finish();
    ASSERT_TRUE(commands);
    device->queue.submit({*commands});
  }
  // No node or shown texture changed since the last frame, only the target. Were the frame
  // skipped, both regions would read black.
  app.update();
  check("the target overwritten", {30, 60, 220, 255}, {240, 200, 20, 255});
}

}  // namespace
