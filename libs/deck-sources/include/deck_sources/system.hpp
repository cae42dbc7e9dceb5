// The system video file source: FFmpeg reading every container and codec
// it knows, one "deck-video" thread per source pacing frames against the
// wall clock, with ranges, looping, play-once and frame stepping. Frames
// wait in a one-slot mailbox (`system_frames::Shared`, the newest replaces
// an unconsumed one) and `poll` uploads them into a reusable texture.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "deck_model/source.hpp"
#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"
#include "deck_sources/stepped.hpp"

namespace deck_sources::system_frames {

using Instant = std::chrono::steady_clock::time_point;

struct Frame {
  Instant published_at;
  software::Picture picture;
  bool premultiplied = true;
};

// Shared by a source and its producer thread.
struct Shared {
  mutable std::mutex pending_mutex;
  std::optional<Frame> pending;
  mutable std::mutex error_mutex;
  std::optional<SourceError> error;
  std::atomic<std::uint64_t> produced{0};
  std::atomic<std::uint64_t> produce_nanos{0};
  mutable std::mutex clock_mutex;
  std::optional<std::pair<Instant, double>> clock;
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};

  // Replaces any frame still waiting.
  void publish(software::Picture picture, Instant captured, bool premultiplied);
  // Records Failed with the message and asks the producer to stop.
  void fail(std::string message);
  void discard_pending();
  bool drained() const;
  std::optional<SourceError> error_copy() const;
};

// Takes the waiting frame on the render thread and uploads it.
class Importer {
 public:
  explicit Importer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::optional<SourceTexture> poll(const gpu::Device& device, const gpu::Queue& queue);
  SourceStats stats() const;

 private:
  std::uint64_t generation_ = 0;
  std::shared_ptr<Shared> shared_;
  SourceStats stats_;
  UploadTexture current_;
};

}  // namespace deck_sources::system_frames

namespace deck_sources::system {

class VideoFile final : public FrameSource {
 public:
  static SourceResult<std::unique_ptr<VideoFile>> open_with_range(const std::string& path,
                                                                  std::shared_ptr<const void> keep_alive,
                                                                  deck_model::VideoPlayback playback,
                                                                  deck_model::VideoRange range);
  ~VideoFile() override;

  stepped::Length length() const { return stepper_->length(); }

  std::string label() const override;
  std::optional<SourceTexture> poll(const gpu::Device& device, const gpu::Queue& queue) override;
  SourceStats stats() const override { return importer_.stats(); }
  std::optional<double> video_duration() const override { return duration_; }
  bool finished() const override;
  bool step_to(double media_time) override;
  bool step_pending() const override { return step_pending_; }
  std::optional<double> position() const override;
  std::optional<SourceError> error() const override { return shared_->error_copy(); }

  using PictureStepper = stepped::Stepper<software::Picture>;
  VideoFile(std::string path, std::uint32_t width, std::uint32_t height, std::optional<double> duration,
            std::shared_ptr<system_frames::Shared> shared, std::shared_ptr<PictureStepper> stepper,
            std::thread thread);

 private:
  std::optional<double> duration_;
  std::string path_;
  std::shared_ptr<system_frames::Shared> shared_;
  system_frames::Importer importer_;
  std::shared_ptr<PictureStepper> stepper_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  bool step_pending_ = false;
  std::thread thread_;  // joined on destruction
};

}  // namespace deck_sources::system
