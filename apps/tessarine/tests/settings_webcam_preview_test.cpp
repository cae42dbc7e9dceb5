// The Webcam page's live preview over a generated camera: the V4L2 camera
// source's own thread and consent check with a device that draws a
// pattern, the shared feed on a headless GPU, and the page's systems run
// by hand with the preview frame laid out where the window would put it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "deck_runtime/slides.hpp"
#include "deck_runtime/webcam.hpp"
#include "deck_sources/camera.hpp"
#include "deck_sources/capture.hpp"
#include "render3d/plugin.hpp"
#include "tessarine/hud/webcam.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/settings/webcam.hpp"
#include "test_support/render_app.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace {

namespace settings = tessarine::settings;
namespace webcam = tessarine::settings::webcam;
using namespace std::chrono_literals;

// 1280 × 720 frames: the left half red, the right half blue.
class GeneratedCamera final : public deck_sources::camera::Device {
 public:
  deck_sources::SourceResult<void> start() override { return {}; }
  deck_sources::SourceResult<std::optional<deck_sources::software::Picture>> read(std::chrono::milliseconds) override {
    // The pause paces the camera's reading thread, since the timeout passed in is ignored and a
    // picture is ready on every call.
    std::this_thread::sleep_for(5ms);
    constexpr std::uint32_t w = 1280, h = 720;
    deck_sources::software::Picture picture{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        // Four bytes a pixel, rows packed without gaps: pixel (640, 1) starts at byte (1280 + 640)
        // * 4 = 7680. It is the first of its row to fail x < 640, so it is blue.
        std::uint8_t* d = picture.pixels.data() + (std::size_t{y} * w + x) * 4;
        d[0] = x < w / 2 ? 240 : 10;
        d[1] = 20;
        d[2] = x < w / 2 ? 10 : 240;
        d[3] = 255;
      }
    return std::optional<deck_sources::software::Picture>(std::move(picture));
  }
  bool connected() const override { return true; }
};

// An opener that runs the real camera source over a GeneratedCamera. The caller keeps the other
// share of `opens` and can read the count while the feed owns the opener.
deck_runtime::webcam::CameraOpener generated(std::shared_ptr<std::atomic<int>> opens) {
  return [opens](const std::optional<std::string>& id)
             -> deck_sources::SourceResult<deck_sources::BoxedSource> {
    // Counted before the open is tried, so a failed attempt counts as well.
    ++*opens;
    deck_sources::camera::Options options;
    options.opener = [](const std::optional<std::string>&)
        -> deck_sources::SourceResult<std::unique_ptr<deck_sources::camera::Device>> {
      return std::unique_ptr<deck_sources::camera::Device>(std::make_unique<GeneratedCamera>());
    };
    auto camera = deck_sources::camera::Camera::open(id, std::move(options));
    if (!camera) return std::unexpected(camera.error());
    return deck_sources::BoxedSource(std::move(*camera));
  };
}

// Runs the page's systems by hand around the engine's update. Without a device SetUp returns
// before the page is mounted, so a test has to check `device` before it calls one(), status() or
// frame().
class WebcamPreview : public test_support::RenderAppTest {
 public:
  void SetUp() override {
    add_headless_gpu();
    app.add_plugins(render3d::Render3dPlugin{});
    app.add_plugins(deck_runtime::slides::SlidePlugin{});
    app.add_plugins(deck_runtime::webcam::WebcamPlugin(generated(opens)));
    if (!require_device()) return;
    auto& world = app.world();
    // The page's systems are called directly here, so the messages they use are registered by hand
    // before the first call.
    world.add_message<tsr_design::form::spec::FormEdit>();
    world.add_message<webcam::DeviceAction>();
    world.add_message<ecs::RequestRedraw>();
    settings::Settings s;
    s.surface = settings::DialogSurface{};
    s.requested = true;
    s.tab = settings::Tab::Webcam;
    world.insert_resource(std::move(s));
    // This lister answers inside the call, so the device list needs no thread and no waiting.
    world.insert_resource(webcam::Lister{[](std::function<void(webcam::Listing)> done) {
      done(std::vector<deck_sources::CameraDevice>{{"generated", "Generated Camera"}});
    }});
    (void)webcam::mount(world, world.spawn(ui::Node{}));
    // The frame as the settings window lays it out: 338 × 234, padding 15.6.
    ui::ComputedNode laid;
    // Less the padding, the content box is 338 - 2 * 15.6 = 306.8 wide and 234 - 2 * 15.6 = 202.8
    // high; the sizes the test expects come from these two numbers.
    laid.size = {338, 234};
    laid.padding = {15.6F, 15.6F, 15.6F, 15.6F};
    world.insert(one<webcam::PreviewFrame>(), laid);
  }
  template <class C>
  ecs::Entity one() {
    // Takes the first entity holding C, so at least one has to exist: front() on an empty list is
    // undefined.
    return app.world().storage_if<C>()->entities.front();
  }
  std::string status() { return app.world().get<ui::Text>(one<webcam::PreviewStatus>())->text; }
  // One frame: the page, the feed's configuration, then the engine.
  void frame() {
    auto& world = app.world();
    // `devices` stands in for the system's local state and belongs to the fixture, so that it
    // outlasts a single call.
    webcam::sync(world, ecs::Local<webcam::Devices>(devices));
    tessarine::hud::webcam::configure(world);
    app.update();
    // Runs after the update, so the page shows what the feed has reached in this frame.
    webcam::preview(world);
  }
  template <class F>
  bool frames_until(F&& done) {
    // At least one frame runs before `done` is asked. The pauses alone add up to 2000 * 5 ms = 10
    // s before it gives up, which leaves the camera's thread time to answer.
    for (int i = 0; i < 2000; ++i) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // The button's message, and the page's systems before the engine has
  // run the camera: what the page shows in that frame.
  std::string press_preview() {
    auto& world = app.world();
    // The same message starts and stops the preview, so the result depends on the state before the
    // press.
    world.write_message(webcam::DeviceAction::Preview);
    webcam::sync(world, ecs::Local<webcam::Devices>(devices));
    tessarine::hud::webcam::configure(world);
    webcam::preview(world);
    return status();
  }

  // Initialised with the fixture, before SetUp hands it to the opener.
  std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>>(0);
  webcam::Devices devices;
};

TEST_F(WebcamPreview, TheFeedStaysOffUntilStartPreviewAndTheCircleShowsTheCentre) {
  if (!device) GTEST_SKIP() << "no Vulkan device";
  auto& world = app.world();
  // Showing the page for a few frames must not open the camera; only the button may.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(*opens, 0);
  EXPECT_FALSE(world.get_resource<deck_runtime::webcam::WebcamFeed>()->image());
  EXPECT_EQ(status(), "Camera preview is off");

  // Without consent the camera's thread refuses.
  deck_sources::capture::set_permission_prompt({});
  EXPECT_EQ(press_preview(), "Starting camera…");
  EXPECT_TRUE(frames_until([&] { return status() != "Starting camera…"; }));
  // The exact text is checked only if the session's permission reads Denied; otherwise the wait
  // above has still shown that the status moved on.
  if (deck_sources::capture::permission(deck_sources::capture::ConsentKind::Camera) ==
      deck_sources::capture::Permission::Denied) {
    EXPECT_EQ(status(), "denied: Camera access has not been allowed for this session");
  }
  // A feed that failed still counts as started, so this press turns it off and the next one starts
  // afresh.
  EXPECT_EQ(press_preview(), "Camera preview is off");
  EXPECT_FALSE(world.get_resource<deck_runtime::webcam::WebcamFeed>()->image());

  // Start Preview asks, and the user allows it.
  deck_sources::capture::set_permission_prompt(
      [](deck_sources::capture::ConsentKind) { return deck_sources::capture::Permission::Granted; });
  world.resource_mut<settings::Settings>()->get().prefs.webcam.shape = webcam::WebcamShape::Circle;
  EXPECT_EQ(press_preview(), "Starting camera…");
  // An empty status means that a picture has taken the place of the text.
  EXPECT_TRUE(frames_until([&] { return status().empty(); })) << status();
  const ecs::Entity picture = one<webcam::PreviewImage>();
  const auto* node = world.get<ui::Node>(picture);
  EXPECT_EQ(node->display, ui::Display::Flex);
  // The circle's side is the shorter side of the content box, min(306.8, 202.8).
  EXPECT_FLOAT_EQ(node->width.value, 202.8F);
  EXPECT_FLOAT_EQ(node->height.value, 202.8F);
  const auto* image = world.get<ui::ImageNode>(picture);
  ASSERT_TRUE(image->rect);
  // The centre square of a 1280 × 720 picture spans 720 of its 1280 columns. In a texture 640 wide
  // that is 360, starting at (640 - 360) / 2 = 140, over the full height of 480.
  EXPECT_FLOAT_EQ(image->rect->width(), 360.0F);
  EXPECT_FLOAT_EQ(image->rect->height(), 480.0F);
  EXPECT_FLOAT_EQ(image->rect->min.x, 140.0F);
  EXPECT_TRUE(image->texture.impl);
  EXPECT_EQ(world.get<ui::BorderRadius>(picture)->top_left, ui::Val::px(std::numeric_limits<float>::max()));

  // The rectangle: the whole picture fitted into 306.8 × 202.8.
  world.resource_mut<settings::Settings>()->get().prefs.webcam.shape = webcam::WebcamShape::Rectangle;
  // One frame is enough: the feed is already running and only the fit changes.
  frame();
  EXPECT_FLOAT_EQ(world.get<ui::Node>(picture)->width.value, 306.8F);
  // The width is the limit: 306.8 * 720 / 1280 = 172.575, which is below 202.8.
  EXPECT_NEAR(world.get<ui::Node>(picture)->height.value, 172.575F, 1e-3);
  EXPECT_FALSE(world.get<ui::ImageNode>(picture)->rect);

  // Leaving the page stops the camera.
  world.resource_mut<settings::Settings>()->get().tab = settings::Tab::General;
  frame();
  frame();
  EXPECT_FALSE(world.get_resource<deck_runtime::webcam::WebcamFeed>()->image());
  EXPECT_EQ(world.get<ui::Node>(picture)->display, ui::Display::None);
}

}  // namespace
