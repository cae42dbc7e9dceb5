// The camera source: a V4L2 capture device read on a "deck-camera" thread
// with a watchdog, frames at most 640 pixels on their long side in the
// one-slot mailbox of `system_frames`, and the background treatment.
// Person segmentation has no model on this system, so every treatment but
// `Off` and `Blur` 0 reports a background error and freezes the picture.
//
// The device sits behind `camera::Device` so that the thread, the
// watchdog and the background rules run the same over a generated pattern.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"
#include "deck_sources/system.hpp"

namespace deck_sources::camera {

using Clock = std::chrono::steady_clock;

// The delivered size of a camera format: scaled to at most 640 pixels on
// the long side (never up), rounded half away from zero, at least 1.
std::pair<std::uint32_t, std::uint32_t> delivered_size(std::uint32_t width, std::uint32_t height);

// One opened camera.
class Device {
 public:
  virtual ~Device() = default;
  // Starts streaming; an error stops the camera.
  virtual SourceResult<void> start() = 0;
  // The next frame (RGBA), waiting at most `timeout`; nothing when none came.
  virtual SourceResult<std::optional<software::Picture>> read(
      std::chrono::milliseconds timeout) = 0;
  virtual bool connected() const = 0;
};

// Opens the camera with the identifier, or the first one without.
using DeviceOpener =
    std::function<SourceResult<std::unique_ptr<Device>>(const std::optional<std::string>& id)>;

struct Options {
  DeviceOpener opener;                     // empty: V4L2
  std::function<Clock::time_point()> now;  // empty: the steady clock
};

// Capture devices under /dev, with their /dev/v4l/by-id names as `id`
// where those exist.
std::vector<CameraDevice> list_cameras();
// Starts an unnamed thread that lists the cameras and calls `done` with them.
void list_cameras(std::function<void(SourceResult<std::vector<CameraDevice>>)> done);
// Opens a V4L2 capture device (the identifier or the first one).
SourceResult<std::unique_ptr<Device>> open_v4l2(const std::optional<std::string>& id);

// YUYV 4:2:2 rows to RGBA (BT.601, limited range).
void yuyv_to_rgba(const std::uint8_t* yuyv, std::size_t stride, std::uint32_t width,
                  std::uint32_t height, std::vector<std::uint8_t>& rgba);

struct BackgroundMode {
  std::optional<std::string> error;
  std::uint64_t generation = 0;
  CameraBackground background = CameraBackground::off();
};

class Camera final : public FrameSource {
 public:
  // Returns at once; the thread checks consent, opens and runs the device.
  static SourceResult<std::unique_ptr<Camera>> open(std::optional<std::string> id,
                                                    Options options = {});
  ~Camera() override;

  std::string label() const override { return "Webcam (V4L2)"; }
  std::optional<SourceTexture> poll(const gpu::Device& device, const gpu::Queue& queue) override {
    return importer_.poll(device, queue);
  }
  SourceStats stats() const override { return importer_.stats(); }
  std::optional<SourceError> error() const override { return state_->shared->error_copy(); }
  void set_camera_background(const CameraBackground& background) override;
  std::optional<std::string> camera_background_error() const override;

  // The mailbox, for readers of the pixels on the CPU.
  const std::shared_ptr<system_frames::Shared>& frames() const { return state_->shared; }
  std::uint64_t generation() const;
  std::uint64_t received() const { return state_->frames.load(std::memory_order_relaxed); }

  struct State {
    std::shared_ptr<system_frames::Shared> shared = std::make_shared<system_frames::Shared>();
    std::atomic<std::uint64_t> frames{0};
    mutable std::mutex mode_mutex;
    BackgroundMode mode;
  };

 private:
  Camera() = default;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  system_frames::Importer importer_{state_->shared};
  std::thread thread_;
};

}  // namespace deck_sources::camera
