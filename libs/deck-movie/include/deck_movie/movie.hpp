// The movie writer: an MP4 file with one H.264 video track and, optionally,
// one AAC sound track, written from frames of RGBA pixels and interleaved
// stereo samples at 48 000 Hz. The file is written as the destination with
// ".part" appended and moved into place only when finished; a writer that
// fails or is dropped leaves no partial file. Errors are sentences for the
// user. A writer is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace deck_movie {

namespace ffmpeg {
class Writer;
}

inline constexpr std::uint32_t kSampleRate = 48000;

// movie.mp4 is written as movie.mp4.part, in the same folder.
std::filesystem::path part_path(const std::filesystem::path& path);

// Video bits per second by the frame's shorter side: up to 720 pixels
// 5 000 000, up to 1 080 10 000 000, above that 40 000 000; half as much
// again above 30 frames a second.
std::uint64_t bit_rate(std::uint32_t width, std::uint32_t height, std::uint32_t fps);

// The sample frames (start, end) that movie frame `frame` covers. Adjoining
// frames give adjoining ranges, so the sound never drifts from the pictures.
std::pair<std::uint64_t, std::uint64_t> audio_range(std::uint64_t frame, std::uint32_t fps);

// A sample as the sound track stores it: clamped to -1...1, scaled by
// 32 767 and cut toward zero.
std::int16_t pcm16(float sample);

// Whether movies can be written: both the H.264 and the AAC encoder exist.
bool available();

class MovieWriter {
 public:
  // Checks the size and rate, removes a leftover part file and starts the
  // file, with a sound track when `sound` is set.
  static std::expected<MovieWriter, std::string> create_with_sound(const std::filesystem::path& path,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   std::uint32_t fps, bool sound);

  MovieWriter(MovieWriter&& other) noexcept;
  MovieWriter& operator=(MovieWriter&& other) noexcept;
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;
  // An unfinished writer cancels its encoder and removes the part file.
  ~MovieWriter();

  // One frame of RGBA pixels, rows `stride` bytes apart; its time is the
  // frame count divided by the frame rate.
  std::expected<void, std::string> append(std::span<const std::uint8_t> frame, std::size_t stride);
  // Interleaved stereo samples; nothing without a sound track.
  std::expected<void, std::string> append_audio(std::span<const float> samples);
  std::uint64_t frames() const { return frames_; }
  bool has_sound() const;
  // Completes the file and moves it to the destination name.
  std::expected<void, std::string> finish() &&;

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& part() const { return part_; }

 private:
  MovieWriter(std::filesystem::path path, std::unique_ptr<ffmpeg::Writer> writer, std::uint32_t width,
              std::uint32_t height);
  void discard();

  std::filesystem::path path_;
  std::filesystem::path part_;
  std::unique_ptr<ffmpeg::Writer> writer_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint64_t frames_ = 0;
};

}  // namespace deck_movie
