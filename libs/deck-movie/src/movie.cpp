#include "deck_movie/movie.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "ffmpeg.hpp"
#include "files/files.hpp"

namespace deck_movie {

namespace {

std::string size_text(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

std::filesystem::path part_path(const std::filesystem::path& path) {
  std::filesystem::path part = path;
  part += ".part";
  return part;
}

std::uint64_t bit_rate(std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
  const std::uint32_t shorter = std::min(width, height);
  const std::uint64_t base = shorter <= 720 ? 5'000'000 : shorter <= 1080 ? 10'000'000 : 40'000'000;
  return fps > 30 ? base + base / 2 : base;
}

std::pair<std::uint64_t, std::uint64_t> audio_range(std::uint64_t frame, std::uint32_t fps) {
  const std::uint64_t f = std::max<std::uint32_t>(fps, 1);
  return {frame * kSampleRate / f, (frame * kSampleRate + kSampleRate) / f};
}

std::int16_t pcm16(float sample) {
  if (std::isnan(sample)) return 0;
  const float clamped = std::clamp(sample, -1.0F, 1.0F);
  return static_cast<std::int16_t>(std::trunc(clamped * 32767.0F));
}

bool available() { return ffmpeg::encoders_present(); }

MovieWriter::MovieWriter(std::filesystem::path path, std::unique_ptr<ffmpeg::Writer> writer, std::uint32_t width,
                         std::uint32_t height)
    : path_(std::move(path)), part_(part_path(path_)), writer_(std::move(writer)), width_(width), height_(height) {}

MovieWriter::MovieWriter(MovieWriter&& other) noexcept
    : path_(std::move(other.path_)),
      part_(std::move(other.part_)),
      writer_(std::move(other.writer_)),
      width_(other.width_),
      height_(other.height_),
      frames_(other.frames_) {}

MovieWriter& MovieWriter::operator=(MovieWriter&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    part_ = std::move(other.part_);
    writer_ = std::move(other.writer_);
    width_ = other.width_;
    height_ = other.height_;
    frames_ = other.frames_;
  }
  return *this;
}

MovieWriter::~MovieWriter() { discard(); }

void MovieWriter::discard() {
  if (!writer_) return;
  writer_->cancel();
  writer_.reset();
  remove_quietly(part_);
}

bool MovieWriter::has_sound() const { return writer_ && writer_->has_sound(); }

std::expected<MovieWriter, std::string> MovieWriter::create_with_sound(const std::filesystem::path& path,
                                                                       std::uint32_t width, std::uint32_t height,
                                                                       std::uint32_t fps, bool sound) {
  // 4:2:0 needs whole chroma pairs, so both sides are even.
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0)
    return std::unexpected("a movie cannot be " + size_text(width, height) + " pixels");
  if (fps == 0) return std::unexpected(std::string("a movie needs a frame rate"));
  const std::filesystem::path part = part_path(path);
  std::error_code error;
  if (std::filesystem::exists(part, error)) {
    std::filesystem::remove(part, error);
    if (error) return std::unexpected(part.string() + ": " + error.message());
  }
  auto back = ffmpeg::Writer::create(part, width, height, fps, sound);
  if (!back) {
    remove_quietly(part);
    return std::unexpected(back.error());
  }
  return MovieWriter(path, std::move(*back), width, height);
}

std::expected<void, std::string> MovieWriter::append(std::span<const std::uint8_t> frame, std::size_t stride) {
  const std::size_t row = 4 * static_cast<std::size_t>(width_);
  if (stride < row || frame.size() < row + stride * (height_ - 1))
    return std::unexpected("a frame of " + std::to_string(frame.size()) + " bytes (" + std::to_string(stride) +
                           " a row) is not " + size_text(width_, height_) + " pixels");
  if (writer_) {
    if (auto done = writer_->append(frame, stride, frames_); !done) return done;
  }
  ++frames_;
  return {};
}

std::expected<void, std::string> MovieWriter::append_audio(std::span<const float> samples) {
  if (!writer_ || !writer_->has_sound() || samples.size() < 2) return {};
  // A trailing odd sample has no partner in the other channel.
  const std::size_t n = samples.size() - samples.size() % 2;
  std::vector<std::int16_t> pcm(n);
  for (std::size_t i = 0; i < n; ++i) pcm[i] = pcm16(samples[i]);
  return writer_->append_audio(pcm);
}

std::expected<void, std::string> MovieWriter::finish() && {
  if (writer_) {
    std::unique_ptr<ffmpeg::Writer> back = std::move(writer_);
    auto done = back->finish(frames_);
    back.reset();
    if (!done) {
      remove_quietly(part_);
      return done;
    }
  }
  // Private like every other exported file; on disk before the rename, so
  // that a crash never leaves a movie whose name is in place but whose
  // frames are not.
  std::error_code ignored;
  std::filesystem::permissions(part_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ignored);
  if (auto synced = files::sync_file(part_); !synced) {
    remove_quietly(part_);
    return std::unexpected(part_.string() + ": " + synced.error().message());
  }
  if (auto moved = files::move_into_place(part_, path_, files::Replace::Yes); !moved) {
    remove_quietly(part_);
    return std::unexpected(path_.string() + ": " + moved.error().message());
  }
  (void)files::sync_folder(files::parent_folder(path_));
  return {};
}

}  // namespace deck_movie
