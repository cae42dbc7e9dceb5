// The webcam feed: the request and status rules in the main world, and the
// capture system across both worlds on lavapipe with a scripted camera (the
// image read back and checked by region statistics).
#include "deck_runtime/webcam.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "deck_runtime/slides.hpp"
#include "deck_sources/capture.hpp"
#include "gpu/readback.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "test_support/render_app.hpp"
#include "test_support/xvfb.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using deck_runtime::webcam::WebcamFeed;
using deck_runtime::webcam::WebcamFrame;
using deck_runtime::webcam::WebcamPlugin;
using deck_runtime::webcam::WebcamStatus;
using deck_sources::CameraBackground;
using deck_sources::SourceError;
using Kind = WebcamStatus::Kind;

// Writes a status straight into the feedback object of the current request, under its mutex. This
// lets the configure rules be tested from any status without a camera; it needs a request, so
// configure must have run first.
void force_status(WebcamFeed& feed, WebcamStatus status) {
  std::lock_guard lock(feed.request->feedback->mutex);
  feed.request->feedback->value.status = std::move(status);
}

TEST(WebcamFeed, ConfiguringTwiceChangesNothing) {
  render3d::Assets<render3d::Image> images;
  WebcamFeed feed;
  EXPECT_EQ(feed.status(), WebcamStatus::off());
  EXPECT_FALSE(feed.image());
  feed.configure(images, std::string("cam"), CameraBackground::blur(40));
  ASSERT_TRUE(feed.image());
  const auto image = *feed.image();
  // The image handle and the feedback object are kept to compare identity later. A repeated
  // request that replaced either one would drop the running status or leave the interface holding
  // a dead image.
  const auto feedback = feed.request->feedback;
  EXPECT_EQ(feed.status(), WebcamStatus::starting());
  const render3d::Image* made = images.get(image);
  ASSERT_TRUE(made);
  // The image has a fixed size and no pixels of its own. It does not follow the camera, as the 640
  // by 360 status set below shows.
  EXPECT_EQ(made->width, 640U);
  EXPECT_EQ(made->height, 480U);
  EXPECT_EQ(made->format, render3d::ImageFormat::Rgba8UnormSrgb);
  EXPECT_TRUE(made->data.empty());
  force_status(feed, WebcamStatus::running(640, 360));
  feed.configure(images, std::string("cam"), CameraBackground::blur(40));
  EXPECT_EQ(*feed.image(), image);
  EXPECT_EQ(feed.request->feedback, feedback);
  EXPECT_EQ(images.size(), 1U);
  EXPECT_EQ(feed.status(), WebcamStatus::running(640, 360));
}

TEST(WebcamFeed, BackgroundChangesFollowTheStatusTable) {
  const WebcamStatus running = WebcamStatus::running(640, 360);
  const WebcamStatus errored = WebcamStatus::errored(SourceError::not_found("No available webcam"));
  const WebcamStatus bg_error = WebcamStatus::background_error("Camera background failed: x");
  struct Case {
    const char* name;
    // The status is forced to this value between configuring with the first background and
    // configuring with the second.
    WebcamStatus before;
    CameraBackground from, to;
    WebcamStatus want;
  };
  // Moving between two blur strengths above 0 keeps the running status, while a strength of 0
  // counts as a different mode: 40 to 60 keeps running, but 0 to 40 and 40 to 0 go back to
  // starting. A camera error survives a background change, whereas a background error is cleared
  // by one.
  const Case cases[] = {
      {"blur 40 to 60 while running", running, CameraBackground::blur(40),
       CameraBackground::blur(60), running},
      {"blur 0 to 40 while running", running, CameraBackground::blur(0), CameraBackground::blur(40),
       WebcamStatus::starting()},
      {"blur 40 to 0 while running", running, CameraBackground::blur(40), CameraBackground::blur(0),
       WebcamStatus::starting()},
      {"blur to remove while running", running, CameraBackground::blur(40),
       CameraBackground::remove(), WebcamStatus::starting()},
      {"colour to another colour", running, CameraBackground::color(1, 2, 3),
       CameraBackground::color(1, 2, 4), WebcamStatus::starting()},
      {"same colour", running, CameraBackground::color(1, 2, 3), CameraBackground::color(1, 2, 3),
       running},
      {"errored stays", errored, CameraBackground::off(), CameraBackground::remove(), errored},
      {"background error restarts", bg_error, CameraBackground::remove(), CameraBackground::off(),
       WebcamStatus::starting()},
      {"starting blur adjustment", WebcamStatus::starting(), CameraBackground::blur(40),
       CameraBackground::blur(60), WebcamStatus::starting()},
  };
  for (const Case& c : cases) {
    render3d::Assets<render3d::Image> images;
    WebcamFeed feed;
    feed.configure(images, std::nullopt, c.from);
    // This has to follow the first configure, which creates the request and sets its status to
    // starting.
    force_status(feed, c.before);
    feed.configure(images, std::nullopt, c.to);
    EXPECT_EQ(feed.status(), c.want) << c.name << ": " << feed.status().debug();
    // The new background is recorded even in the cases where the status does not move. The lock is
    // declared after the feed, so it is released before the feed and its request are destroyed.
    std::lock_guard lock(feed.request->feedback->mutex);
    EXPECT_TRUE(feed.request->feedback->value.background == c.to) << c.name;
  }
}

TEST(WebcamFeed, ANewDeviceMakesANewImageAndStopReportsOff) {
  render3d::Assets<render3d::Image> images;
  WebcamFeed feed;
  feed.configure(images, std::nullopt, CameraBackground::off());
  const auto first = *feed.image();
  force_status(feed, WebcamStatus::running(640, 360));
  // Going from no identifier to a named device counts as a new request, unlike a background
  // change, which keeps the image.
  feed.configure(images, std::string("usb-cam"), CameraBackground::off());
  const auto second = *feed.image();
  EXPECT_NE(first, second);
  EXPECT_FALSE(images.get(first)) << "the old image goes with its request";
  EXPECT_TRUE(images.get(second));
  EXPECT_EQ(feed.status(), WebcamStatus::starting());
  feed.configure(images, std::string("usb-other"), CameraBackground::off());
  EXPECT_NE(*feed.image(), second);
  // Two device changes still leave a single image, so switching back and forth does not pile up
  // images.
  EXPECT_EQ(images.size(), 1U);

  feed.stop();
  EXPECT_EQ(feed.status(), WebcamStatus::off());
  EXPECT_FALSE(feed.image());
  // stop() is not given the image collection, so it cannot remove the image itself. It leaves an
  // entry in released, and the stop test further down sees the image gone after the next update.
  EXPECT_EQ(feed.released.size(), 1U);
}

// --- the capture system

struct Script {
  // Guards the fields below, which are shared by the test, the opener and the camera.
  std::mutex mutex;
  // One entry per attempt to open, failed ones included; nullopt means that no device was named.
  std::vector<std::optional<std::string>> opened;
  // While set, each attempt to open fails with this error.
  std::optional<SourceError> open_error;
  // When false, poll returns no frame but the camera reports no error, like a device that is still
  // warming up.
  bool deliver = true;
  std::uint32_t width = 320, height = 180;
  // Once set, poll stops giving frames and error() reports this value.
  std::optional<SourceError> error;
  std::optional<std::string> background_error;
  std::vector<CameraBackground> backgrounds;
  // Counts the camera objects that exist now, which lets tests check that a camera was really
  // closed.
  int alive = 0;
};

// A camera that uploads a generated picture every poll while `deliver` is
// set: a green band over the top quarter, below it the left half red and
// the right half blue.
class ScriptedCamera final : public deck_sources::FrameSource {
 public:
  explicit ScriptedCamera(std::shared_ptr<Script> s) : s_(std::move(s)) {
    // The parameter has been moved from and is empty by now, so the lock goes through the member.
    std::lock_guard lock(s_->mutex);
    ++s_->alive;
  }
  ~ScriptedCamera() override {
    // The lock ends with the destructor body, before the shared pointer member is released, so the
    // mutex outlives it even when this is the last owner.
    std::lock_guard lock(s_->mutex);
    --s_->alive;
  }
  std::string label() const override { return "scripted camera"; }
  std::optional<deck_sources::SourceTexture> poll(const gpu::Device& device,
                                                  const gpu::Queue& queue) override {
    std::lock_guard lock(s_->mutex);
    // A missing frame alone does not say whether the camera failed; the reason comes from error().
    if (!s_->deliver || s_->error) return std::nullopt;
    const std::uint32_t w = s_->width, h = s_->height;
    if (!upload_.ensure(device, w, h, gpu::TextureFormat::Rgba8UnormSrgb, 0)) return std::nullopt;
    // Four bytes per pixel, so 320 by 180 takes 230400 bytes. The size is widened before
    // multiplying to keep the product out of 32 bits.
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
        // For a height of 180 the band covers rows 0 to 44.
        const bool band = y < h / 4;
        // The nested condition applies below the band only: the band is (20, 200, 40), the left
        // half (230, 40, 20) and the right half (20, 40, 230). Three distinct areas make a flipped
        // or mirrored picture show up.
        p[0] = band ? 20 : x < w / 2 ? 230 : 20;
        p[1] = band ? 200 : 40;
        p[2] = band ? 40 : x < w / 2 ? 20 : 230;
        p[3] = 255;
      }
    // Rows are tightly packed, so the stride is the width times 4, which is 1280 bytes for 320
    // pixels.
    if (!queue.write_texture({upload_.texture()}, rgba, {0, w * 4, h}, {w, h, 1}))
      return std::nullopt;
    // The generation rises only after a successful upload, starting at 1, so it counts the frames
    // delivered by this camera object.
    return deck_sources::SourceTexture{++generation_, upload_.texture(), upload_.view(), w, h,
                                       true};
  }
  deck_sources::SourceStats stats() const override { return {}; }
  void set_camera_background(const CameraBackground& background) override {
    std::lock_guard lock(s_->mutex);
    // Keeps each background in the order received, so tests can check what was passed on to the
    // open camera.
    s_->backgrounds.push_back(background);
  }
  std::optional<std::string> camera_background_error() const override {
    std::lock_guard lock(s_->mutex);
    return s_->background_error;
  }
  std::optional<SourceError> error() const override {
    std::lock_guard lock(s_->mutex);
    return s_->error;
  }

 private:
  std::shared_ptr<Script> s_;
  deck_sources::UploadTexture upload_;
  std::uint64_t generation_ = 0;
};

// The opener and the cameras it makes share ownership of the script, so it stays valid for as long
// as any of them exists.
deck_runtime::webcam::CameraOpener scripted(std::shared_ptr<Script> s) {
  return [s](const std::optional<std::string>& id)
             -> deck_sources::SourceResult<deck_sources::BoxedSource> {
    {
      // The lock is limited to this inner block because the camera's constructor takes the same
      // mutex; holding it until then would deadlock.
      std::lock_guard lock(s->mutex);
      // Recorded before the failure check, so that a failed attempt counts and repeated retries
      // would be noticed.
      s->opened.push_back(id);
      if (s->open_error) return std::unexpected(*s->open_error);
    }
    return deck_sources::BoxedSource(std::make_unique<ScriptedCamera>(s));
  };
}

class WebcamCapture : public test_support::RenderAppTest {
 public:
  void start(deck_runtime::webcam::CameraOpener opener) {
    add_headless_gpu();
    app.add_plugins(ecs::FrameCountPlugin{});
    app.add_plugins(render3d::Render3dPlugin{});
    // With the slides, so the capture is ordered before their compositing.
    app.add_plugins(deck_runtime::slides::SlidePlugin{});
    // An empty opener selects the plugin's default one, which the last test uses to look for a
    // real device.
    if (opener)
      app.add_plugins(WebcamPlugin(std::move(opener)));
    else
      app.add_plugins(WebcamPlugin{});
    // Stays null when no GPU device could be made, which skip_without_device() relies on, so
    // start() has to run first.
    device = app.world().get_resource<window::RenderDevice>();
  }
  // Overridden to do nothing, because each test builds the app itself through start() with the
  // opener it needs.
  void SetUp() override {}
  // Without a device the test is skipped, but under CI it also records a failure so that lost GPU
  // coverage is noticed. The caller issues the skip itself, since GTEST_SKIP returns only from the
  // function it is written in.
  bool skip_without_device() {
    if (device) return false;
    if (test_support::under_ci()) ADD_FAILURE() << "no Vulkan device";
    return true;
  }
  WebcamFeed& feed() { return *app.world().get_resource<WebcamFeed>(); }
  render3d::Assets<render3d::Image>& images() {
    return *app.world().get_resource<render3d::Assets<render3d::Image>>();
  }
  void configure(std::optional<std::string> id, CameraBackground background) {
    feed().configure(images(), id, background);
  }
  // The capture results live in the render world, which has its own resources apart from the main
  // world that holds the feed.
  ecs::World& render() { return ecs::render_app(app)->world(); }
  const WebcamFrame& frame() { return *render().get_resource<WebcamFrame>(); }
  std::size_t opens() {
    std::lock_guard lock(script->mutex);
    return script->opened.size();
  }
  // The callback runs with the script's mutex held, so it must not call opens() or update the app,
  // as both would wait for that mutex. A failing ASSERT inside it leaves only the callback, not
  // the test.
  template <class F>
  void with_script(F&& f) {
    std::lock_guard lock(script->mutex);
    f(*script);
  }

  std::shared_ptr<Script> script = std::make_shared<Script>();
};

TEST_F(WebcamCapture, FramesReachTheImageAndCameraLayers) {
  start(scripted(script));
  if (skip_without_device()) GTEST_SKIP() << "no Vulkan device";
  configure(std::nullopt, CameraBackground::off());
  const auto image = *feed().image();
  app.update();
  // A single update opens the camera, takes its first frame and reports the status back to the
  // main world.
  EXPECT_EQ(opens(), 1U);
  EXPECT_EQ(feed().status(), WebcamStatus::running(320, 180));
  ASSERT_TRUE(frame().frame);
  EXPECT_EQ(frame().generation, 1U);
  EXPECT_EQ(frame().frame->width, 320U);

  // The same request again reopens nothing; the next extraction hands the
  // image its texture.
  configure(std::nullopt, CameraBackground::off());
  app.update();
  app.update();
  EXPECT_EQ(opens(), 1U);
  // Three updates gave three frames from one camera object; a reopened camera would have started
  // again at 1.
  EXPECT_EQ(frame().generation, 3U);
  with_script([](Script& s) {
    ASSERT_FALSE(s.backgrounds.empty());
    EXPECT_TRUE(s.backgrounds.back() == CameraBackground::off());
  });
  const auto texture = render3d::render_target_texture(images(), image);
  ASSERT_TRUE(texture) << "the interface's image shows the capture's texture";
  // The texture has the image's fixed size, not the camera's 320 by 180.
  EXPECT_EQ(texture->width(), 640U);
  EXPECT_EQ(texture->height(), 480U);
  auto bytes = gpu::read_texture(device->device, device->queue, *texture);
  ASSERT_TRUE(bytes) << bytes.error().message;
  const window::Image shot{640, 480, *bytes};
  (void)window::save_png(shot, ::testing::TempDir() + "webcam_image.png");
  const test_support::Picture pic{640, 480, shot.rgba};
  // The 16:9 frame is stretched over the whole 4:3 image, upright.
  const auto band = test_support::region(pic, 10, 10, 630, 110);
  // The band fills a quarter of the height, 45 of 180 camera rows and so 120 of 480 image rows,
  // and the colours meet at column 320. The regions keep 10 pixels away from these borders, where
  // scaling may mix neighbouring colours.
  const auto left = test_support::region(pic, 10, 130, 310, 470);
  const auto right = test_support::region(pic, 330, 130, 630, 470);
  // The tolerance of 2 allows for rounding in the sRGB conversion and the scaling.
  EXPECT_TRUE(band.all_near({20, 200, 40, 255}, 2)) << band.describe();
  EXPECT_TRUE(left.all_near({230, 40, 20, 255}, 2)) << left.describe();
  EXPECT_TRUE(right.all_near({20, 40, 230, 255}, 2)) << right.describe();
}

TEST_F(WebcamCapture, BlurAdjustmentsKeepRunningAndRestartsShowNoStaleFrame) {
  start(scripted(script));
  if (skip_without_device()) GTEST_SKIP() << "no Vulkan device";
  configure(std::nullopt, CameraBackground::blur(40));
  app.update();
  ASSERT_EQ(feed().status(), WebcamStatus::running(320, 180));
  configure(std::nullopt, CameraBackground::blur(60));
  EXPECT_EQ(feed().status(), WebcamStatus::running(320, 180));
  app.update();
  EXPECT_EQ(feed().status(), WebcamStatus::running(320, 180));
  // The new strength reaches the open camera although the status never left running.
  with_script([](Script& s) { EXPECT_TRUE(s.backgrounds.back() == CameraBackground::blur(60)); });

  // 60 to 0 and then 0 to 40 restart; with no frame coming the slides see none.
  configure(std::nullopt, CameraBackground::blur(0));
  // The restart and the first new frame fit into one update, so the status is already running
  // again afterwards.
  app.update();
  EXPECT_EQ(feed().status(), WebcamStatus::running(320, 180));
  // Delivery is switched off before the change. Otherwise the next update would bring a new frame
  // at once, as it just did, and the cleared state could not be observed.
  with_script([](Script& s) { s.deliver = false; });
  configure(std::nullopt, CameraBackground::blur(40));
  EXPECT_EQ(feed().status(), WebcamStatus::starting());
  EXPECT_TRUE(frame().frame) << "cleared by the render world, not by configure";
  // This update clears the frame made with the old background and has no new one to replace it, so
  // the status stays at starting.
  app.update();
  EXPECT_EQ(feed().status(), WebcamStatus::starting());
  EXPECT_FALSE(frame().frame);
  with_script([](Script& s) { s.deliver = true; });
  app.update();
  EXPECT_EQ(feed().status(), WebcamStatus::running(320, 180));
  EXPECT_TRUE(frame().frame);
  EXPECT_EQ(opens(), 1U) << "background changes never reopen the camera";
}

TEST_F(WebcamCapture, ANewDeviceReopensIntoANewImage) {
  start(scripted(script));
  if (skip_without_device()) GTEST_SKIP() << "no Vulkan device";
  configure(std::string("usb-first"), CameraBackground::off());
  const auto first = *feed().image();
  app.update();
  // The first update captures into the texture and the second hands that texture to the image.
  app.update();
  // Fetched while the first image still exists, because the device change below removes it.
  const auto first_texture = render3d::render_target_texture(images(), first);
  ASSERT_TRUE(first_texture);
  configure(std::string("usb-second"), CameraBackground::off());
  const auto second = *feed().image();
  EXPECT_NE(first, second);
  app.update();
  app.update();
  with_script([](Script& s) {
    ASSERT_EQ(s.opened.size(), 2U);
    EXPECT_EQ(s.opened[0], std::optional<std::string>("usb-first"));
    EXPECT_EQ(s.opened[1], std::optional<std::string>("usb-second"));
    EXPECT_EQ(s.alive, 1) << "the first camera was closed";
  });
  const auto second_texture = render3d::render_target_texture(images(), second);
  ASSERT_TRUE(second_texture);
  // Different textures mean that the new image cannot show the last picture of the old camera.
  EXPECT_NE(second_texture->impl, first_texture->impl);
  EXPECT_FALSE(images().get(first));
  EXPECT_EQ(feed().status(), WebcamStatus::running(320, 180));
}

TEST_F(WebcamCapture, AFailedOpenIsNotRetriedEachFrame) {
  start(scripted(script));
  if (skip_without_device()) GTEST_SKIP() << "no Vulkan device";
  with_script([](Script& s) { s.open_error = SourceError::denied("no"); });
  configure(std::string("usb-cam"), CameraBackground::off());
  // Several updates, because a retry in each frame would show up as up to five opens.
  for (int i = 0; i < 5; ++i) app.update();
  EXPECT_EQ(opens(), 1U);
  EXPECT_EQ(feed().status(), WebcamStatus::errored(SourceError::denied("no")));
  EXPECT_FALSE(frame().frame);
  // Neither the same request nor a background change opens it again.
  configure(std::string("usb-cam"), CameraBackground::remove());
  // The background change does not lift the error, in line with the status table above.
  app.update();
  EXPECT_EQ(opens(), 1U);
  EXPECT_EQ(feed().status().kind, Kind::Errored);
  // A new request does.
  with_script([](Script& s) { s.open_error.reset(); });
  // The different identifier is what makes this a new request; the scripted error was cleared
  // first so that this attempt can succeed.
  configure(std::string("usb-other"), CameraBackground::off());
  app.update();
  EXPECT_EQ(opens(), 2U);
  EXPECT_EQ(feed().status(), WebcamStatus::running(320, 180));
}

TEST_F(WebcamCapture, CameraAndBackgroundFailuresClearTheFrame) {
  start(scripted(script));
  if (skip_without_device()) GTEST_SKIP() << "no Vulkan device";
  configure(std::nullopt, CameraBackground::off());
  app.update();
  ASSERT_TRUE(frame().frame);
  // The camera itself goes on delivering frames here; the failed background alone must hide them,
  // so that no picture appears without the chosen background.
  with_script([](Script& s) { s.background_error = "Camera background failed: nope"; });
  configure(std::nullopt, CameraBackground::remove());
  app.update();
  EXPECT_EQ(feed().status(), WebcamStatus::background_error("Camera background failed: nope"));
  EXPECT_FALSE(frame().frame);
  with_script([](Script& s) { s.background_error.reset(); });
  // Changing the background is what leaves the background error, after the scripted failure has
  // been removed.
  configure(std::nullopt, CameraBackground::off());
  app.update();
  EXPECT_EQ(feed().status(), WebcamStatus::running(320, 180));
  ASSERT_TRUE(frame().frame);

  with_script([](Script& s) { s.error = SourceError::not_found("Webcam disconnected"); });
  app.update();
  EXPECT_EQ(feed().status(), WebcamStatus::errored(SourceError::not_found("Webcam disconnected")));
  EXPECT_FALSE(frame().frame);
  with_script([](Script& s) { EXPECT_EQ(s.alive, 0) << "a failed camera is closed"; });
  // The count is still 1 for the whole test: the background failure kept the camera open, and the
  // disconnected one is not reopened by later updates.
  app.update();
  EXPECT_EQ(opens(), 1U);
}

TEST_F(WebcamCapture, StopReportsOffAndTheNextFrameClearsTheCamera) {
  start(scripted(script));
  if (skip_without_device()) GTEST_SKIP() << "no Vulkan device";
  configure(std::nullopt, CameraBackground::off());
  const auto image = *feed().image();
  app.update();
  ASSERT_TRUE(frame().frame);
  // The change tick is read before stopping, to prove later that clearing the frame marks the
  // resource as changed. Systems that run on change detection would otherwise keep the last
  // picture.
  const ecs::Tick before = render().resource_ticks(ecs::type_id<WebcamFrame>())->changed;
  feed().stop();
  EXPECT_EQ(feed().status(), WebcamStatus::off());
  // stop() changes the main world at once, while the render world keeps its frame until the next
  // update.
  EXPECT_TRUE(frame().frame);
  app.update();
  EXPECT_FALSE(frame().frame);
  EXPECT_GT(render().resource_ticks(ecs::type_id<WebcamFrame>())->changed, before);
  EXPECT_FALSE(images().get(image)) << "the stopped feed's image is released";
  with_script([](Script& s) { EXPECT_EQ(s.alive, 0); });
  // A further update must not bring the stopped camera back.
  app.update();
  EXPECT_EQ(opens(), 1U);
}

TEST_F(WebcamCapture, NoCameraTurnsTheFeedErrored) {
  // Consent is granted up front, so that the error seen below comes from the missing device and
  // not from a refused permission.
  deck_sources::capture::set_permission_prompt([](deck_sources::capture::ConsentKind) {
    return deck_sources::capture::Permission::Granted;
  });
  ASSERT_EQ(deck_sources::capture::request_permission(deck_sources::capture::ConsentKind::Camera),
            deck_sources::capture::Permission::Granted);
  start({});
  if (skip_without_device()) GTEST_SKIP() << "no Vulkan device";
  configure(std::string("usb-No_Such_Camera-video-index0"), CameraBackground::off());
  // The default opener may need more than one update to report its result, so this polls up to 400
  // times with 5 ms pauses, about 2 seconds, and stops as soon as the error appears.
  for (int i = 0; i < 400 && feed().status().kind != Kind::Errored; ++i) {
    app.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(feed().status(), WebcamStatus::errored(SourceError::not_found("No available webcam")))
      << feed().status().debug();
  EXPECT_FALSE(frame().frame);
  // An empty identifier fails at once.
  configure(std::string(""), CameraBackground::off());
  // One update is enough here, in contrast to the loop above, and the message differs from that of
  // a device that was not found.
  app.update();
  EXPECT_EQ(feed().status(), WebcamStatus::errored(SourceError::not_found(
                                 "The selected webcam has no device identifier")));
}

}  // namespace
