// A converted Markdown deck presented into an offscreen target on lavapipe,
// driven by injected key messages, read back and checked by region
// statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_text/fonts.hpp"
#include "gpu/readback.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "window/input.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::present;

int encode(float linear) {
  const double l = std::clamp(static_cast<double>(linear), 0.0, 1.0);
  return static_cast<int>(
      std::lround(255.0 * (l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055)));
}

std::array<int, 4> srgb(const deck_model::Color& c) {
  const auto bg = c.to_linear_premul();
  return {encode(bg[0]), encode(bg[1]), encode(bg[2]), 255};
}

class PresentHeadless : public ::testing::Test {
 public:
  void SetUp() override {
    test_support::use_lavapipe();
    setenv("GPU_VALIDATION", "1", 1);
    app.add_plugins(ecs::TimePlugin{});
    app.world().insert_resource(ecs::TimeUpdateStrategy::steady_frames());
    app.add_plugins(ecs::RenderPlugin{});
    app.add_plugins(window::WindowPlugin::without_primary_window());
    app.add_plugins(window::HeadlessGpuPlugin{});
    app.add_plugins(ecs::FrameCountPlugin{});
    app.add_plugins(render3d::Render3dPlugin{});
    app.add_plugins(deck_runtime::slides::SlidePlugin{});
    app.add_plugins(PresentPlugin(false));
    device = app.world().get_resource<window::RenderDevice>();
    if (!device) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device";
      GTEST_SKIP() << "no Vulkan device";
    }
  }
  void TearDown() override {
    if (!device) return;
    auto instance = device->instance;
    (void)device->device.poll(gpu::Maintain::Wait);
    for (const auto& m : instance.take_validation_messages()) ADD_FAILURE() << "validation: " << m;
  }
  gpu::Texture target(std::uint32_t w, std::uint32_t h) {
    gpu::TextureDescriptor d;
    d.label = "present test target";
    d.size = {w, h, 1};
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
              gpu::TextureUsage::TextureBinding;
    auto t = device->device.create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    return *t;
  }
  const window::Image& read(const gpu::Texture& t, const std::string& name) {
    auto bytes = gpu::read_texture(device->device, device->queue, t);
    EXPECT_TRUE(bytes) << bytes.error().message;
    window::Image& image = shots.emplace_back(
        window::Image{t.width(), t.height(), bytes ? *bytes : std::vector<std::uint8_t>{}});
    (void)window::save_png(image, ::testing::TempDir() + name + ".png");
    return image;
  }
  static test_support::Picture pic(const window::Image& i) { return {i.width, i.height, i.rgba}; }
  void key(window::KeyCode code, window::ButtonState state) {
    window::KeyboardInput input;
    input.key_code = code;
    input.state = state;
    app.world().write_message(input);
  }
  Presentation& presentation() { return *app.world().get_resource<Presentation>(); }

  ecs::App app;
  const window::RenderDevice* device = nullptr;
  std::deque<window::Image> shots;
};

TEST_F(PresentHeadless, ThreeSlideMarkdownDeckStepsOnSpace) {
  const auto imported = tsr_model::import::tessarine_markdown(
      "# First\n\n--- :: background: #c03030\n\n# Second\n\n--- :: background: #30a040\n\n# Third\n");
  const auto model = tsr_model::deck::derive(imported.editor.blocks());
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{
      fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>(); }, false, false};
  const auto converted = tsr_deck::convert(model, imported.editor.blocks(), imported.props, context);
  ASSERT_EQ(converted.deck.slides.size(), 3U);
  ASSERT_EQ(converted.deck.cues.size(), 3U);
  const auto first = srgb(converted.deck.slides[0].background);
  const auto second = srgb(converted.deck.slides[1].background);
  ASSERT_NE(first, second);

  const gpu::Texture t = target(320, 180);
  auto p = Presentation::starting_at(converted.deck, 0);
  p.presenter = false;
  app.world().insert_resource(std::move(p));
  app.update();
  ecs::Entity camera = ecs::Entity::null();
  for (auto [e, m] : app.world().query<ecs::Entity, const PresentCamera>()) {
    (void)m;
    camera = e;
  }
  ASSERT_FALSE(camera.is_null());
  {
    auto c = app.world().get_mut<window::Camera>(camera);
    c->get().target = window::RenderTarget::texture(t);
    c->get().clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
  }
  int frames = 1;
  while (!presentation().is_running() && frames < 300) {
    app.update();
    ++frames;
  }
  ASSERT_TRUE(presentation().is_running()) << "after " << frames << " frames";
  for (int i = 0; i < 3; ++i) app.update();
  const auto ready = read(t, "present_ready");
  const auto centre = test_support::region(pic(ready), 150, 80, 170, 100);
  EXPECT_TRUE(centre.all_near(first, 2)) << "slide 1 shows: " << centre.describe();

  key(window::KeyCode::Space, window::ButtonState::Pressed);
  app.update();
  key(window::KeyCode::Space, window::ButtonState::Released);
  app.update();
  EXPECT_TRUE(presentation().player->is_transitioning(app.world().get_resource<ecs::Time>()->elapsed_secs()))
      << "the transition plays";
  for (int i = 0; i < 10; ++i) app.update();
  (void)read(t, "present_transition");
  for (int i = 0; i < 150; ++i) app.update();
  EXPECT_EQ(presentation().player->current(), 1U);
  const auto settled = read(t, "present_settled");
  const auto after = test_support::region(pic(settled), 150, 80, 170, 100);
  EXPECT_TRUE(after.all_near(second, 2)) << "slide 2 shows: " << after.describe();
}

}  // namespace
