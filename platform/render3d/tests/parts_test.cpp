// A frame drawn in parts: a 3D camera, then interface overlays above it in
// the same target. Such a frame is kept whole while nothing of it changes
// and drawn whole as soon as something does, with the overlay on top.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "absolute_node.hpp"
#include "draw_fixture.hpp"
#include "gpu/activity.hpp"
#include "ui/ui.hpp"

namespace {

using namespace render3d_test;

class FramePartsTest : public DrawFixture {
 public:
  void SetUp() override {
    add_headless_gpu();
    app.add_plugins(Render3dPlugin{});
    app.add_plugins(ui::UiPlugin{});
    require_device();
  }
  // Encoded sRGB values, as a window's frame holds them.
  gpu::Texture plain(std::uint32_t w, std::uint32_t h) { return target(w, h, gpu::TextureFormat::Rgba8Unorm); }
  gpu::Texture picture(std::array<std::uint8_t, 4> rgba) {
    gpu::TextureDescriptor d;
    d.label = "overlay picture";
    d.size = {4, 4, 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
    auto t = device->device.create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    if (t) fill(*t, rgba);
    return t ? *t : gpu::Texture{};
  }
  void fill(const gpu::Texture& t, std::array<std::uint8_t, 4> rgba) {
    std::vector<std::uint8_t> texels(4 * 4 * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) std::copy(rgba.begin(), rgba.end(), texels.begin() + i);
    EXPECT_TRUE(device->queue.write_texture({t}, texels, {0, 16, 4}, {4, 4, 1}));
  }
  // An interface camera above the 3D ones, drawing over their target.
  Entity overlay_camera(const gpu::Texture& t) {
    window::Camera c{window::RenderTarget::texture(t)};
    c.order = 1;
    c.clear_color = window::ClearColorConfig::none();
    return app.world().spawn(c, ui::IsDefaultUiCamera{});
  }
};

TEST_F(FramePartsTest, IsKeptWhileNothingChangesAndDrawnWholeOnceSomethingDoes) {
  const gpu::Texture t = plain(64, 64);
  ortho_camera(t, 4);  // 16 px a unit, black
  const Entity quad = object(mesh(Mesh::rectangle(2, 2)), material(unlit(Color{1, 0, 0, 1})), Transform{});
  overlay_camera(t);
  const Entity box = app.world().spawn(ui_test::absolute(2, 2, 12, 12), ui::BackgroundColor{ui::Color::srgb_u8(0, 200, 0)});
  const gpu::Texture shown = picture({250, 250, 0, 255});
  app.world().spawn(ui_test::absolute(48, 2, 12, 12), ui::ImageNode{shown});
  app.update();
  app.update();

  struct Case {
    const char* name;
    std::function<void()> change;
    bool kept;
    std::array<int, 4> quad_at;  // x0 y0 x1 y1 of the quad's inside
    std::array<int, 4> box, image;
  };
  const std::array<int, 4> centre{26, 26, 38, 38}, left{10, 26, 22, 38};
  const Case cases[] = {
      {"nothing changed", [] {}, true, centre, {0, 200, 0, 255}, {250, 250, 0, 255}},
      {"the overlay's square recoloured",
       [&] { app.world().get_mut<ui::BackgroundColor>(box)->get().color = ui::Color::srgb_u8(0, 0, 220); }, false, centre,
       {0, 0, 220, 255}, {250, 250, 0, 255}},
      {"nothing changed again", [] {}, true, centre, {0, 0, 220, 255}, {250, 250, 0, 255}},
      {"the quad moved under the overlay",
       [&] { app.world().get_mut<Transform>(quad)->get() = Transform::from_xyz(-1, 0, 0); }, false, left,
       {0, 0, 220, 255}, {250, 250, 0, 255}},
      {"the overlay's picture written", [&] { fill(shown, {0, 250, 250, 255}); }, false, left, {0, 0, 220, 255},
       {0, 250, 250, 255}},
      {"kept after the write", [] {}, true, left, {0, 0, 220, 255}, {0, 250, 250, 255}},
  };
  for (const Case& c : cases) {
    const std::uint64_t kept = stats().frames_kept;
    c.change();
    const std::uint64_t writes = gpu::texture_writes(device->queue);
    app.update();
    EXPECT_EQ(stats().frames_kept - kept, c.kept ? 1U : 0U) << c.name;
    if (c.kept) {
      EXPECT_EQ(gpu::texture_writes(device->queue), writes) << c.name << ": a kept frame draws nothing";
    }
    const auto p = pic(read(t, "parts"));
    const auto [x0, y0, x1, y1] = c.quad_at;
    EXPECT_TRUE(region(p, x0, y0, x1, y1).all_near({255, 0, 0, 255}, 2)) << c.name << ", the quad: " << region(p, x0, y0, x1, y1).describe();
    EXPECT_TRUE(region(p, 4, 4, 12, 12).all_near(c.box, 2)) << c.name << ", the square: " << region(p, 4, 4, 12, 12).describe();
    EXPECT_TRUE(region(p, 50, 4, 58, 12).all_near(c.image, 2)) << c.name << ", the picture: " << region(p, 50, 4, 58, 12).describe();
    EXPECT_TRUE(region(p, 4, 50, 12, 58).all_near({0, 0, 0, 255}, 0)) << c.name << ", the 3D clear colour";
  }
}

// The interface below the 3D cameras shows what a 3D camera drew into a
// texture last: a frame in which that camera drew again is followed by one
// drawn whole, so the picture shown catches up before frames are kept.
TEST_F(FramePartsTest, APictureDrawnByA3dCameraForTheInterfaceBelowIsShownBeforeFramesAreKept) {
  const gpu::Texture t = plain(64, 64);
  const gpu::Texture scene = plain(16, 16);
  // The scene camera: a quad filling its texture; the window's interface
  // shows that texture, and an overlay is drawn above the window's camera.
  ortho_camera(scene, 1, {0, 0, 0, 1});
  const auto colour = material(unlit(Color{1, 0, 0, 1}));
  object(mesh(Mesh::rectangle(4, 4)), colour, Transform{});
  window::Camera below{window::RenderTarget::texture(t)};
  below.order = -1;
  below.clear_color = window::ClearColorConfig::custom({1, 1, 1, 1});
  const Entity base = app.world().spawn(below);
  app.world().spawn(ui_test::absolute(8, 8, 32, 32), ui::ImageNode{scene}, ui::UiTargetCamera{base});
  overlay_camera(t);
  app.world().spawn(ui_test::absolute(48, 48, 12, 12), ui::BackgroundColor{ui::Color::srgb_u8(0, 200, 0)});
  for (int i = 0; i < 3; ++i) app.update();

  app.world().get_resource<Assets<StandardMaterial>>()->get_mut(colour)->base_color = Color{0, 0, 1, 1};
  std::uint64_t kept = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t before = stats().frames_kept;
    app.update();
    kept += stats().frames_kept - before;
  }
  EXPECT_GE(kept, 2U) << "frames are kept once the picture caught up";
  const auto p = pic(read(t, "parts_picture"));
  EXPECT_TRUE(region(p, 12, 12, 36, 36).all_near({0, 0, 255, 255}, 2)) << "the new picture: " << region(p, 12, 12, 36, 36).describe();
  EXPECT_TRUE(region(p, 50, 50, 58, 58).all_near({0, 200, 0, 255}, 2)) << "the overlay: " << region(p, 50, 50, 58, 58).describe();
}

}  // namespace
