// Window descriptions, camera targets and screenshots without a display.
#include <gtest/gtest.h>

#include "ecs/ecs.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace window;

TEST(WindowResolution, LogicalAndPhysicalSizes) {
  struct Case {
    const char* name;
    float width, height;
    std::optional<float> scale;
    std::uint32_t physical_width, physical_height;
  };
  const Case cases[] = {
      {"scale 1", 1000, 640, std::nullopt, 1000, 640},
      {"override 2 keeps the logical size", 1000, 640, 2.0f, 2000, 1280},
      {"override 1.5 rounds", 101, 33, 1.5f, 152, 50},
  };
  for (const Case& c : cases) {
    WindowResolution r = WindowResolution::logical(c.width, c.height);
    r.set_scale_factor_override(c.scale);
    EXPECT_EQ(r.physical_width, c.physical_width) << c.name;
    EXPECT_EQ(r.physical_height, c.physical_height) << c.name;
    EXPECT_NEAR(r.width(), c.width, 0.5f) << c.name;
    EXPECT_FLOAT_EQ(r.scale(), c.scale.value_or(1.0f)) << c.name;
  }
  WindowResolution r = WindowResolution::logical(100, 100);
  r.set_scale_factor_override(2.0f);
  r.set(300, 200);  // logical, at the override
  EXPECT_EQ(r.physical_width, 600u);
  r.set_scale_factor_override(std::nullopt);
  EXPECT_EQ(r.physical_width, 300u) << "back to the display's scale, same logical size";
}

TEST(CameraTargets, WindowsAndTexturesResolve) {
  ecs::App app;
  WindowPlugin wp;
  wp.primary_window->resolution = WindowResolution::logical(800, 600);
  wp.primary_window->resolution.set_scale_factor_override(2.0f);
  app.add_plugins(wp);
  auto& w = app.world();
  const ecs::Entity second = w.spawn(Window{"second", WindowResolution::logical(300, 200)});
  const ecs::Entity on_primary = w.spawn(Camera{});
  const ecs::Entity on_second = w.spawn(Camera{RenderTarget::window(WindowRef::of(second))});
  const ecs::Entity on_gone = w.spawn(Camera{RenderTarget::window(WindowRef::of(ecs::Entity{12345, 0}))});
  app.update();
  const auto* a = w.get<CameraTargetInfo>(on_primary);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->physical_width, 1600u);
  EXPECT_EQ(a->scale_factor, 2.0f);
  EXPECT_EQ(w.get<CameraTargetInfo>(on_second)->physical_width, 300u);
  EXPECT_EQ(w.get<CameraTargetInfo>(on_second)->window, second);
  EXPECT_FALSE(w.get<CameraTargetInfo>(on_gone)->valid()) << "a window that does not exist";

  // Two primary windows: "primary" means none of them.
  w.insert(second, PrimaryWindow{});
  app.update();
  EXPECT_FALSE(w.get<CameraTargetInfo>(on_primary)->valid());
}

TEST(Screenshots, OfAMissingWindowIsDroppedWithAnError) {
  ecs::App app;
  app.add_plugins(WindowPlugin::without_primary_window());
  const ecs::Entity s = app.world().spawn(Screenshot::primary_window());
  app.update();
  EXPECT_FALSE(app.world().is_alive(s));
}

TEST(Png, RoundTripAndErrors) {
  Image image{3, 2, {}};
  for (std::uint8_t i = 0; i < 24; ++i) image.rgba.push_back(static_cast<std::uint8_t>(i * 10));
  const std::string path = ::testing::TempDir() + "window_png_test.png";
  ASSERT_TRUE(save_png(image, path));
  auto back = load_png(path);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->rgba, image.rgba);
  EXPECT_EQ(back->pixel(2, 1)[3], 230);
  EXPECT_FALSE(save_png(Image{}, path));
  EXPECT_FALSE(save_png(image, "/nonexistent-folder/x.png"));
  EXPECT_FALSE(load_png("/nonexistent-folder/x.png"));
}

}  // namespace
