/*
 * Runs the camera source against a fake device, so frames, unplugging and time are all under the
 * test's control. A shared Pattern links the two sides: the test flips its switches while the
 * camera reads from a PatternDevice that obeys them, and the camera's clock is taken from it too.
 * Results arrive asynchronously, so the tests poll with eventually and look at the pending frame
 * under its lock. Camera permission has to be granted before a camera is opened. The remaining
 * tests cover size fitting, YUYV conversion and device descriptions.
 */
#include "deck_sources/camera.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "deck_sources/capture.hpp"
#include "deck_sources/open.hpp"
#include "test_support/xvfb.hpp"

namespace deck_sources::camera {
namespace {

using namespace std::chrono_literals;

// A camera that delivers a generated pattern of a fixed format, or nothing.
struct Pattern {
  // Plain integers, unlike the atomics below, so they must not change once a camera is reading.
  std::uint32_t width = 1920, height = 1080;
  std::atomic<bool> deliver{true};
  std::atomic<bool> connected{true};
  std::atomic<std::int64_t> clock_nanos{0};
  // Counts reads that returned nothing. A value above zero tells the test that the reader has
  // noticed delivery stopping.
  std::atomic<int> idle_reads{0};
};

class PatternDevice final : public Device {
 public:
  explicit PatternDevice(std::shared_ptr<Pattern> p) : p_(std::move(p)) {}
  SourceResult<void> start() override { return {}; }
  SourceResult<std::optional<software::Picture>> read(std::chrono::milliseconds) override {
    // Paces the reader, which would otherwise spin at full speed when nothing is delivered.
    std::this_thread::sleep_for(2ms);
    if (!p_->deliver) {
      ++p_->idle_reads;
      // An empty optional inside a successful result means no frame this time; it isn't an error,
      // so the camera keeps reading.
      return std::optional<software::Picture>{};
    }
    software::Picture picture{p_->width, p_->height,
                              std::vector<std::uint8_t>(std::size_t{p_->width} * p_->height * 4)};
    for (std::uint32_t y = 0; y < p_->height; ++y)
      for (std::uint32_t x = 0; x < p_->width; ++x) {
        // The index is widened to size_t before multiplying, and each pixel takes four bytes in
        // RGBA order.
        std::uint8_t* d = picture.pixels.data() + (std::size_t{y} * p_->width + x) * 4;
        d[0] = x < p_->width / 2 ? 250 : 10;  // left half red, right half blue
        d[1] = 20;
        d[2] = x < p_->width / 2 ? 10 : 250;
        d[3] = 255;
      }
    return std::optional<software::Picture>(std::move(picture));
  }
  bool connected() const override { return p_->connected; }

 private:
  std::shared_ptr<Pattern> p_;
};

Options pattern_options(const std::shared_ptr<Pattern>& p) {
  Options o;
  // Both lambdas hold the shared pointer by value, so the pattern outlives the test's own
  // reference if the camera still uses it. The requested id is ignored.
  o.opener = [p](const std::optional<std::string>&) -> SourceResult<std::unique_ptr<Device>> {
    return std::unique_ptr<Device>(std::make_unique<PatternDevice>(p));
  };
  // Time stands still until a test sets clock_nanos, so timeouts can be tested without waiting for
  // them.
  o.now = [p] { return Clock::time_point(std::chrono::nanoseconds(p->clock_nanos.load())); };
  return o;
}

// Answers the permission prompt with Granted, so no user is needed. A failed ASSERT here leaves
// just this helper, and the calling test carries on.
void allow_cameras() {
  capture::set_permission_prompt([](capture::ConsentKind) { return capture::Permission::Granted; });
  ASSERT_EQ(capture::request_permission(capture::ConsentKind::Camera),
            capture::Permission::Granted);
}

template <class F>
bool eventually(F&& f) {
  // Waits for about 2 s in steps of 5 ms, plus the time f itself takes, then gives the condition
  // one last try.
  for (int i = 0; i < 400; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return f();
}

// Returns a copy made under the lock, so the test can inspect the picture while the camera
// replaces the pending one.
std::optional<software::Picture> pending(const Camera& camera) {
  std::lock_guard lock(camera.frames()->pending_mutex);
  if (!camera.frames()->pending) return std::nullopt;
  return camera.frames()->pending->picture;
}

TEST(CameraSizes, LongSideAtMost640) {
  struct Case {
    std::uint32_t w, h, ow, oh;
  };
  // 1920x1080 shrinks by three to 640x360, and portrait pictures are limited by their height.
  // Smaller pictures aren't enlarged. 4000x3 would scale to a height of 0.48, which is held at 1
  // so the picture never becomes empty.
  for (const auto& c :
       {Case{1920, 1080, 640, 360}, Case{640, 480, 640, 480}, Case{320, 240, 320, 240},
        Case{1080, 1920, 360, 640}, Case{4000, 3, 640, 1}})
    EXPECT_EQ(delivered_size(c.w, c.h), std::pair(c.ow, c.oh)) << c.w << "x" << c.h;
}

TEST(CameraSizes, YuyvConvertsToRgba) {
  // Two pixels: white-ish and black-ish luma with neutral chroma, then a red pair.
  const std::uint8_t yuyv[] = {235, 128, 16, 128, 81, 90, 81, 240};
  std::vector<std::uint8_t> rgba;
  yuyv_to_rgba(yuyv, 4, 2, 1, rgba);
  EXPECT_NEAR(rgba[0], 255, 1);
  EXPECT_NEAR(rgba[4], 0, 1);
  // The same vector is reused, and the new pixels are expected from index 0 again, not appended.
  yuyv_to_rgba(yuyv + 4, 4, 2, 1, rgba);
  EXPECT_NEAR(rgba[0], 255, 3);
  EXPECT_NEAR(rgba[1], 0, 3);
  EXPECT_NEAR(rgba[2], 0, 3);
}

TEST(CameraSource, DeliversFittedFramesAndTheWatchdogFires) {
  allow_cameras();
  auto p = std::make_shared<Pattern>();
  auto camera = Camera::open(std::nullopt, pattern_options(p));
  ASSERT_TRUE(camera);
  EXPECT_EQ((*camera)->label(), "Webcam (V4L2)");
  ASSERT_TRUE(eventually([&] { return pending(**camera).has_value(); }));
  const auto frame = pending(**camera);
  ASSERT_EQ(frame->width, 640U);
  ASSERT_EQ(frame->height, 360U);
  // Samples row 180 at x = 100 and x = 540, both far from the colour edge at 320, so scaling can't
  // blend the halves and the value stays exactly 250.
  EXPECT_EQ(frame->pixels[(180 * 640 + 100) * 4], 250);      // red half stays left
  EXPECT_EQ(frame->pixels[(180 * 640 + 540) * 4 + 2], 250);  // blue half right
  p->deliver = false;
  // A frame still being made when delivery stopped would be stamped with
  // the clock set next (a full-size frame under the sanitizers takes a
  // while), so the clock moves only once the camera has read nothing.
  ASSERT_TRUE(eventually([&] { return p->idle_reads > 0; }));
  p->clock_nanos = std::chrono::nanoseconds(9s).count();
  // Long enough for the reader to go round several times at the new clock value, so an early
  // timeout would have a chance to show.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE((*camera)->error());  // 9 s is not yet 10
  // Frames were stamped at time 0, so this puts the gap at 20 s, beyond the limit.
  p->clock_nanos = std::chrono::nanoseconds(20s).count();
  ASSERT_TRUE(eventually([&] { return (*camera)->error().has_value(); }));
  EXPECT_EQ((*camera)->error()->display(), "failed: Webcam stopped delivering frames");
}

TEST(CameraSource, UnpluggedAndMissingCameras) {
  allow_cameras();
  auto p = std::make_shared<Pattern>();
  auto camera = Camera::open(std::string("cam"), pattern_options(p));
  ASSERT_TRUE(camera);
  // Waits for a first frame, so that the error below comes from losing a working camera and not
  // from a failed start.
  ASSERT_TRUE(eventually([&] { return (*camera)->received() > 0; }));
  p->connected = false;
  ASSERT_TRUE(eventually([&] { return (*camera)->error().has_value(); }));
  EXPECT_EQ((*camera)->error()->display(), "not found: Webcam disconnected");
  // No V4L2 device with that id: the source opens at once and then reports it.
  auto missing = open_camera_device(std::string("usb-No_Such_Camera-video-index0"));
  ASSERT_TRUE(missing) << missing.error().display();
  ASSERT_TRUE(eventually([&] { return (*missing)->error().has_value(); }));
  EXPECT_EQ((*missing)->error()->display(), "not found: No available webcam");
}

TEST(CameraSource, BackgroundTreatmentsFreezeWithoutSegmentation) {
  allow_cameras();
  auto p = std::make_shared<Pattern>();
  auto camera = Camera::open(std::nullopt, pattern_options(p));
  ASSERT_TRUE(camera);
  auto& cam = **camera;
  cam.set_camera_background(CameraBackground::remove());
  // The failure surfaces asynchronously, and under its own accessor instead of the source's
  // general error.
  ASSERT_TRUE(eventually([&] { return cam.camera_background_error().has_value(); }));
  EXPECT_EQ(*cam.camera_background_error(),
            "Camera background failed: person segmentation is not available on this system");
  // Blur 0 shows the camera again and clears the error.
  cam.set_camera_background(CameraBackground::blur(0));
  // Checked without waiting: the setter itself must clear the error.
  EXPECT_FALSE(cam.camera_background_error());
  ASSERT_TRUE(eventually([&] { return pending(cam).has_value(); }));
  p->deliver = false;
  // Gives a frame already in progress time to arrive, since one published after the switch would
  // upset the pending checks.
  std::this_thread::sleep_for(20ms);
  const auto g0 = cam.generation();
  cam.set_camera_background(CameraBackground::blur(30));
  // A new generation drops the pending frame, which was made with the old treatment.
  EXPECT_EQ(cam.generation(), g0 + 1);  // 0 to 30 is not an adjustment
  EXPECT_FALSE(pending(cam));
  // Published by hand because the device is silent now: 2 x 2 pixels at 4 bytes make 16. It gives
  // the next change a frame to keep or drop.
  cam.frames()->publish(software::Picture{2, 2, std::vector<std::uint8_t>(16, 7)}, Clock::now(),
                        true);
  cam.set_camera_background(CameraBackground::blur(60));
  // Going from 30 to 60 just adjusts a blur that is already on, so the generation stays.
  EXPECT_EQ(cam.generation(), g0 + 1);
  EXPECT_TRUE(pending(cam));  // the pending frame stays
  cam.set_camera_background(CameraBackground::color(0, 0, 255));
  EXPECT_EQ(cam.generation(), g0 + 2);
  EXPECT_FALSE(pending(cam));
  // Setting the same colour again is no change and must not start another generation.
  cam.set_camera_background(CameraBackground::color(0, 0, 255));
  EXPECT_EQ(cam.generation(), g0 + 2);
}

TEST(CameraDevices, CompareByIdAndName) {
  EXPECT_EQ((CameraDevice{"usb-cam", "Cam"}), (CameraDevice{"usb-cam", "Cam"}));
  EXPECT_NE((CameraDevice{"usb-cam", "Cam"}), (CameraDevice{"usb-cam", "Other"}));
  // Equal names aren't enough, because two identical cameras can differ in id alone.
  EXPECT_NE((CameraDevice{"usb-cam", "Cam"}), (CameraDevice{"/dev/video0", "Cam"}));
}

TEST(CameraDevices, DebugFormQuotesTheTexts) {
  // Quotes inside a name are escaped with a backslash, so the text's end stays unambiguous.
  EXPECT_EQ((CameraDevice{"usb-Cam_1-video-index0", "HD \"Pro\" Cam"}).debug(),
            "CameraDevice { id: \"usb-Cam_1-video-index0\", name: \"HD \\\"Pro\\\" Cam\" }");
  EXPECT_EQ(CameraDevice{}.debug(), "CameraDevice { id: \"\", name: \"\" }");
}

TEST(CameraDevices, RealDevicesListWithTheirIds) {
  const auto cameras = list_cameras();
  // Depends on the machine's hardware, so it skips instead of failing where there is no camera.
  if (cameras.empty()) GTEST_SKIP() << "no V4L2 capture device here";
  for (const auto& c : cameras) {
    EXPECT_FALSE(c.id.empty());
    // An id is either a full device path or the name of an entry in the by-id folder.
    EXPECT_TRUE(c.id.starts_with("/dev/") || std::filesystem::exists("/dev/v4l/by-id/" + c.id))
        << c.id;
  }
}

}  // namespace
}  // namespace deck_sources::camera
