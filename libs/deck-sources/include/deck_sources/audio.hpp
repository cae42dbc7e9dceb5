// Video sound: every opened video is wrapped in `AudioVideo`, which plays
// the file's AAC or Opus track in sync with the picture. The picture is the
// master: its position, sampled at every poll, is the only clock; a
// "deck-video-audio" thread keeps about a quarter second of decoded chunks
// ahead of it and the SDL2 output callback picks the samples of the current
// media time. A wrapper stays silent and starts no thread until unmuted.
// For movie export, `ClipReader` mixes a clip's sound at 48,000 stereo
// frames a second, honouring its range and its loop or once playback.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "deck_model/source.hpp"
#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"
#include "deck_sources/stepped.hpp"

namespace deck_sources::audio {

using Instant = std::chrono::steady_clock::time_point;

// One decoded block of interleaved samples in [-1, 1].
struct Chunk {
  std::vector<float> samples;
  double start = 0.0;
  std::uint32_t channels = 1;
  std::uint32_t rate = 48'000;

  double end() const;
  // Output channel `c` of `n` at media time `t`, interpolated; mono plays
  // on every channel, a mono output or 3+ channels give the average.
  std::optional<float> sample(std::uint32_t c, std::uint32_t n, double t) const;
};

struct Clock {
  std::optional<Instant> anchor;
  double time = 0.0;
  std::uint64_t generation = 0;  // grows whenever the sound must resynchronise
  std::optional<double> position() const;
};

struct State {
  deck_model::VideoRange range;
  mutable std::mutex clock_mutex;
  Clock clock;
  mutable std::mutex chunks_mutex;
  std::deque<Chunk> chunks;
  mutable std::mutex error_mutex;
  std::optional<SourceError> error;
  std::atomic<bool> muted{true};
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};

  void set_error(SourceError e);
};

// Output sample formats of the device, named as the output library's
// callers know them.
enum class OutputFormat : std::uint8_t { I16, I32, U16, F32, F64 };

// The output callback's work for one buffer of `frames` frames: silence,
// then the samples of the current media time plus `latency`.
void fill_buffer(State& state, OutputFormat format, void* buffer, std::size_t frames, std::uint32_t channels,
                 std::uint32_t rate, double latency);

// An open sound stream (the software demuxer with the AAC and Opus
// decoders).
class AudioSession {
 public:
  // None: the file has no sound track (silence, not an error).
  static SourceResult<std::optional<AudioSession>> open(const software::Input& input);
  AudioSession(AudioSession&&) noexcept;
  AudioSession& operator=(AudioSession&&) noexcept;
  ~AudioSession();

  SourceResult<std::optional<Chunk>> next(const std::atomic<bool>* stop);
  SourceResult<void> seek(double seconds);

  struct Impl;

 private:
  explicit AudioSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The sound thread's body; returns its error.
std::expected<void, SourceError> play(const software::Input& input, State& state);

class AudioVideo final : public FrameSource {
 public:
  AudioVideo(BoxedSource video, software::Input input, deck_model::VideoPlayback playback, stepped::Length length,
             deck_model::VideoRange range);
  ~AudioVideo() override;

  std::string label() const override { return video_->label(); }
  std::optional<SourceTexture> poll(const gpu::Device& device, const gpu::Queue& queue) override;
  SourceStats stats() const override { return video_->stats(); }
  std::optional<double> video_duration() const override { return video_->video_duration(); }
  bool finished() const override { return video_->finished(); }
  bool step_to(double media_time) override { return video_->step_to(media_time); }
  bool step_pending() const override { return video_->step_pending(); }
  std::optional<AudioClip> audio_clip() const override;
  void set_muted(bool muted) override;
  std::optional<double> position() const override { return video_->position(); }
  std::optional<SourceError> audio_error() const override;
  std::optional<SourceError> error() const override { return video_->error(); }

  const FrameSource& video() const { return *video_; }

 private:
  software::Input input_;
  BoxedSource video_;
  stepped::Length length_;
  std::shared_ptr<State> state_;
  deck_model::VideoPlayback playback_;
  std::thread thread_;  // joined on destruction
};

std::unique_ptr<AudioVideo> attach(BoxedSource video, const software::Input& input, deck_model::VideoPlayback playback,
                                   stepped::Length length, deck_model::VideoRange range);

class ClipReader {
 public:
  static constexpr std::uint32_t kRate = 48'000;
  explicit ClipReader(const AudioClip& clip);
  ClipReader(ClipReader&&) noexcept;
  ~ClipReader();

  std::expected<void, SourceError> open_pass();
  // Adds the clip's sound for the next buffer.size() / 2 stereo frames.
  std::expected<void, SourceError> mix(std::span<float> buffer);
  bool done() const { return done_; }

 private:
  AudioClip clip_;
  std::optional<AudioSession> session_;
  std::deque<Chunk> chunks_;
  std::uint64_t cursor_ = 0;
  std::uint64_t pass_start_ = 0;
  bool opened_ = false;
  bool exhausted_ = false;
  bool done_ = false;
};

}  // namespace deck_sources::audio
