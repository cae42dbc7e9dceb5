// The camera thread, its watchdog and the background rules.
#include "deck_sources/camera.hpp"

#include <algorithm>
#include <cmath>

#include "deck_sources/capture.hpp"
#include "util.hpp"

namespace deck_sources::camera {

namespace {

constexpr auto kWatchdog = std::chrono::seconds(10);
constexpr auto kWait = std::chrono::milliseconds(250);
const char* const kNoSegmentation =
    "Camera background failed: person segmentation is not available on this system";

// Nearest sample into the delivered size, when the device gave more.
software::Picture fit(software::Picture picture) {
  const auto [w, h] = delivered_size(picture.width, picture.height);
  if (w == picture.width && h == picture.height) return picture;
  software::Picture out{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::size_t sy =
        std::min<std::size_t>(std::size_t{y} * picture.height / h, picture.height - 1);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t sx =
          std::min<std::size_t>(std::size_t{x} * picture.width / w, picture.width - 1);
      std::copy_n(picture.pixels.data() + (sy * picture.width + sx) * 4, 4,
                  out.pixels.data() + (std::size_t{y} * w + x) * 4);
    }
  }
  return out;
}

bool shows_camera(const CameraBackground& b) {
  return b.kind() == CameraBackground::Kind::Off ||
         (b.kind() == CameraBackground::Kind::Blur && b.strength() == 0);
}

void receive(Camera::State& state, software::Picture picture, Clock::time_point received) {
  state.frames.fetch_add(1, std::memory_order_relaxed);
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(state.mode_mutex);
    if (state.shared->stop.load(std::memory_order_acquire) || state.mode.error) return;  // frozen
    generation = state.mode.generation;
    if (!shows_camera(state.mode.background)) {
      state.mode.error = kNoSegmentation;
      return;
    }
  }
  auto fitted = fit(std::move(picture));
  std::lock_guard lock(state.mode_mutex);
  if (state.mode.generation != generation || state.shared->stop.load(std::memory_order_acquire))
    return;
  state.shared->publish(std::move(fitted), received, true);
}

std::optional<SourceError> run(Camera::State& state, const std::optional<std::string>& id,
                               const Options& options) {
  const auto now = [&] { return options.now ? options.now() : Clock::now(); };
  const auto stopped = [&] { return state.shared->stop.load(std::memory_order_acquire); };
  if (capture::permission(capture::ConsentKind::Camera) != capture::Permission::Granted)
    return capture::consent_error(capture::ConsentKind::Camera);
  auto device = options.opener ? options.opener(id) : open_v4l2(id);
  if (!device) return device.error();
  if (stopped()) return std::nullopt;
  if (auto ok = (*device)->start(); !ok) return ok.error();
  auto reference = now();
  std::uint64_t last = 0;
  while (!stopped()) {
    if (!(*device)->connected()) return SourceError::not_found("Webcam disconnected");
    auto frame = (*device)->read(kWait);
    if (!frame) return frame.error();
    if (*frame) receive(state, std::move(**frame), Clock::now());
    const std::uint64_t count = state.frames.load(std::memory_order_relaxed);
    if (count != last) reference = now();
    last = count;
    if (now() - reference >= kWatchdog)
      return SourceError::failed("Webcam stopped delivering frames");
  }
  return std::nullopt;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> delivered_size(std::uint32_t width, std::uint32_t height) {
  const double longest = std::max(width, height);
  if (longest <= 0) return {std::max(width, 1U), std::max(height, 1U)};
  const double scale = std::min(640.0 / longest, 1.0);
  const auto side = [&](std::uint32_t v) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(v * scale)));
  };
  return {side(width), side(height)};
}

SourceResult<std::unique_ptr<Camera>> Camera::open(std::optional<std::string> id, Options options) {
  std::unique_ptr<Camera> camera(new Camera());
  auto failed = deck_sources::detail::start_thread(
      camera->thread_, "deck-camera",
      [state = camera->state_, id = std::move(id), options = std::move(options)] {
        auto error = run(*state, id, options);
        if (!error) return;
        std::lock_guard lock(state->shared->error_mutex);
        state->shared->error = std::move(*error);  // the source stays; `error` tells
      });
  if (!failed.empty()) return std::unexpected(SourceError::failed(failed));
  return camera;
}

Camera::~Camera() {
  state_->shared->stop.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
}

void Camera::set_camera_background(const CameraBackground& background) {
  std::lock_guard lock(state_->mode_mutex);
  auto& mode = state_->mode;
  if (mode.background == background) return;
  if (!CameraBackground::adjusts_blur(mode.background, background)) {
    mode.generation += 1;
    state_->shared->discard_pending();
  }
  mode.background = background;
  mode.error.reset();
}

std::optional<std::string> Camera::camera_background_error() const {
  std::lock_guard lock(state_->mode_mutex);
  return state_->mode.error;
}

std::uint64_t Camera::generation() const {
  std::lock_guard lock(state_->mode_mutex);
  return state_->mode.generation;
}

}  // namespace deck_sources::camera
