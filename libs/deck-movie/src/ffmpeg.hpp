// The encoding back end of the movie writer: libx264 and FFmpeg's AAC
// encoder into the MP4 muxer. The front (movie.cpp) does the checks and the
// file handling; this owns the FFmpeg objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace deck_movie::ffmpeg {

bool encoders_present();

class Writer {
 public:
  static std::expected<std::unique_ptr<Writer>, std::string> create(const std::filesystem::path& path,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    std::uint32_t fps, bool sound);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  std::expected<void, std::string> append(std::span<const std::uint8_t> frame, std::size_t stride,
                                          std::uint64_t index);
  // Samples already in the sound track's 16-bit form, interleaved stereo.
  std::expected<void, std::string> append_audio(std::span<const std::int16_t> samples);
  std::expected<void, std::string> finish(std::uint64_t frames);
  void cancel();
  bool has_sound() const;

  struct State;

 private:
  explicit Writer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace deck_movie::ffmpeg
