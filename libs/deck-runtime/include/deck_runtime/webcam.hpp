// The webcam feed: the presentation's one camera, kept open in the render
// world and handed to two consumers, a fixed 640 x 480 image that the user
// interface shows (`WebcamFeed::image`) and the `WebcamFrame` resource from
// which camera layers take the camera's own texture. The main world only
// says what it wants (device, background treatment) and reads back a
// status; the render world opens, polls, restarts and closes the camera.
// Background changes never reopen the camera: the source gets the new
// treatment every frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"
#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"
#include "render3d/assets.hpp"

namespace deck_runtime::webcam {

inline constexpr std::uint32_t kImageWidth = 640;
inline constexpr std::uint32_t kImageHeight = 480;

struct WebcamStatus {
  enum class Kind : std::uint8_t { Errored, Off, Starting, Running, BackgroundError };
  Kind kind = Kind::Off;
  std::optional<deck_sources::SourceError> error;  // Errored
  std::uint32_t width = 0, height = 0;             // Running: the last frame
  std::string text;                                // BackgroundError

  static WebcamStatus errored(deck_sources::SourceError error);
  static WebcamStatus off() { return {}; }
  static WebcamStatus starting() { return {Kind::Starting, std::nullopt, 0, 0, {}}; }
  static WebcamStatus running(std::uint32_t width, std::uint32_t height);
  static WebcamStatus background_error(std::string text);
  // "Running(640x360)", "Errored(not found: …)", ...
  std::string debug() const;
  friend bool operator==(const WebcamStatus&, const WebcamStatus&) = default;
};

struct Feedback {
  WebcamStatus status = WebcamStatus::starting();
  deck_sources::CameraBackground background = deck_sources::CameraBackground::off();
};

// Shared by the main world, its render-world copy and the capture system;
// each holds the lock only to copy fields.
struct SharedFeedback {
  mutable std::mutex mutex;
  Feedback value;
};

struct Request {
  std::optional<std::string> camera_id;  // none: the system's default camera
  render3d::Handle<render3d::Image> image{};
  std::shared_ptr<SharedFeedback> feedback;
};

// Main-world resource, copied into the render world every frame.
struct WebcamFeed {
  static constexpr const char* ecs_type_name = "deck_runtime::webcam::WebcamFeed";
  std::optional<Request> request;
  // Images of dropped requests, removed from the image assets by the
  // plugin's main-world system (image handles carry no reference count).
  std::vector<render3d::Handle<render3d::Image>> released;

  // A new or different device makes a new image and a new feedback (status
  // `Starting`) and drops the old request with its image; the same device
  // only updates the background (see the status rules in the .cpp).
  void configure(render3d::Assets<render3d::Image>& images,
                 const std::optional<std::string>& camera_id,
                 const deck_sources::CameraBackground& background);
  WebcamStatus status() const;
  void stop();
  std::optional<render3d::Handle<render3d::Image>> image() const;
};

// The target image of a request: 640 x 480, 8-bit sRGB RGBA, no CPU pixels;
// its texture is made by the render world.
render3d::Image target_image();

// Render-world resource: the camera's newest frame for camera layers.
struct WebcamFrame {
  static constexpr const char* ecs_type_name = "deck_runtime::webcam::WebcamFrame";
  std::uint64_t generation = 0;  // the capture's frame count of `frame`
  std::optional<deck_sources::SourceTexture> frame;
};

// Opens the camera of an identifier; `deck_sources::open_camera_device`
// unless a test supplies its own.
using CameraOpener = std::function<deck_sources::SourceResult<deck_sources::BoxedSource>(
    const std::optional<std::string>& camera_id)>;

struct WebcamOpener {
  static constexpr const char* ecs_type_name = "deck_runtime::webcam::WebcamOpener";
  CameraOpener open;
};

// Render-world state of the capture system.
class Capture {
 public:
  static constexpr const char* ecs_type_name = "deck_runtime::webcam::Capture";
  deck_sources::BoxedSource source;    // the open camera, or none
  std::uint64_t frames = 0;            // frames delivered
  std::optional<std::uint64_t> image;  // the target image the camera was opened for
  // The GPU texture of `target_image_id`, shared with the main world's image.
  std::optional<gpu::Texture> target;
  std::uint64_t target_image_id = 0;

  // Draws the whole source into the target (8-bit sRGB RGBA), building the
  // blitter on first use.
  gpu::Result<void> blit(const gpu::Device& device, gpu::CommandEncoder& encoder,
                         const gpu::TextureView& source_view, const gpu::TextureView& target_view);

  struct Blitter;

 private:
  std::shared_ptr<Blitter> blitter_;
};

struct CaptureWebcam {
  static ecs::SystemSet set() { return "deck_runtime::webcam::CaptureWebcam"; }
};

// Render world, once per frame, before the camera driver and the slide
// compositing.
void draw(ecs::World& render);

class WebcamPlugin final : public ecs::Plugin {
 public:
  WebcamPlugin() = default;
  explicit WebcamPlugin(CameraOpener opener) : opener_(std::move(opener)) {}
  void build(ecs::App& app) override;
  std::string name() const override { return "deck_runtime::webcam::WebcamPlugin"; }

 private:
  CameraOpener opener_;
};

}  // namespace deck_runtime::webcam
