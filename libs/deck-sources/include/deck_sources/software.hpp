// Software video decoding with FFmpeg's demuxers and decoders, kept to
// MP4/QuickTime and Matroska/WebM containers with H.264 or VP9 video: the
// frame source `SoftwareVideo` (one "deck-video-software" thread per video),
// the session it decodes with, the upload of pictures to the GPU and the
// duration probe of the movie export.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "deck_model/source.hpp"
#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"
#include "deck_sources/stepped.hpp"

namespace deck_sources::software {

// Which containers and codecs a session takes: the software path's list or
// everything FFmpeg reads (the system path).
enum class Accept : std::uint8_t { Listed, Any };

// One open video stream: pictures in 8-bit RGBA, turned upright.
class Session {
 public:
  static SourceResult<Session> open(const Input& input, int decoder_threads, Accept accept = Accept::Listed);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();

  // The next picture with its media time; none at the end or when `stop`
  // is set.
  SourceResult<std::optional<TimedPicture>> next(const std::atomic<bool>& stop);
  SourceResult<void> seek(double seconds);
  std::optional<double> duration() const;
  // Frames per second stated by the stream, when it states one.
  std::optional<double> frame_rate() const;
  int rotation() const;
  // The upright frame size the stream states.
  std::uint32_t width() const;
  std::uint32_t height() const;
  std::string codec_name() const;

  struct Impl;

 private:
  explicit Session(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The decoder worker threads for a machine with `parallelism` processors
// (0: unknown): 1 below 3, else n - 2 capped at 4.
int decoder_threads(unsigned parallelism);

// The first video stream's duration from the container alone; none on any
// failure.
std::optional<double> duration(const Input& input);

// Uploads a picture into the reusable texture and describes it.
SourceResult<SourceTexture> upload(const Picture& picture, UploadTexture& texture, const gpu::Device& device,
                                   const gpu::Queue& queue, std::uint64_t generation);

struct Shared;

class SoftwareVideo final : public FrameSource {
 public:
  static SourceResult<std::unique_ptr<SoftwareVideo>> open_with_range(const Input& input,
                                                                      deck_model::VideoPlayback playback,
                                                                      deck_model::VideoRange range);
  ~SoftwareVideo() override;

  stepped::Length length() const;

  std::string label() const override;
  std::optional<SourceTexture> poll(const gpu::Device& device, const gpu::Queue& queue) override;
  SourceStats stats() const override;
  std::optional<double> video_duration() const override { return duration_; }
  bool finished() const override;
  bool step_to(double media_time) override;
  bool step_pending() const override { return step_pending_; }
  std::optional<double> position() const override;
  std::optional<SourceError> error() const override;

  SoftwareVideo(std::shared_ptr<Shared> shared, std::optional<double> duration, std::string path);

 private:
  std::optional<double> duration_;
  std::string path_;
  UploadTexture upload_;
  SourceStats import_stats_;
  std::shared_ptr<Shared> shared_;
  bool step_pending_ = false;
  std::thread thread_;  // joined on destruction
};

}  // namespace deck_sources::software
