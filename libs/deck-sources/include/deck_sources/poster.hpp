// Video posters: one still frame per video version and size, extracted once
// (software decoding first, then FFmpeg reading any format), kept in a
// process-wide memory cache and in a disk cache under
// $XDG_CACHE_HOME/tessarine/video-posters/v2, served as a source that
// uploads once. Posters made for a video with an identity are queued as PNG
// bytes for the application to store with the document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"

namespace deck_sources {

struct CompletedPoster {
  std::string id;
  std::string version;
  std::vector<std::uint8_t> png;
};

// Replaces a queued poster of the same id; at most 64 stay queued.
void completed_poster(CompletedPoster poster);
std::vector<CompletedPoster> take_completed_posters();

namespace poster {

using SharedPicture = std::shared_ptr<const software::TimedPicture>;

inline constexpr std::uint32_t kMaxEdge = 4096;

// 64 hex digits: BLAKE3 of "poster-v2:{revision}:{edge}".
SourceResult<std::string> key(const software::Input& input, std::uint32_t edge);
std::optional<std::filesystem::path> directory();
SourceResult<SharedPicture> extract(const software::Input& input, std::uint32_t edge);
// The first frame at or after 10 % of the duration (at most 1 s).
SourceResult<software::TimedPicture> decode(const software::Input& input);
SourceResult<std::vector<std::uint8_t>> png(const software::Picture& picture);
// Fits a picture within edge x edge, keeping its aspect ratio.
software::Picture fit(const software::Picture& picture, std::uint32_t edge);
void invalidate(const software::Input& input, std::uint32_t edge);

class PosterSource final : public FrameSource {
 public:
  static SourceResult<std::unique_ptr<PosterSource>> open(const software::Input& input, std::uint32_t edge);
  explicit PosterSource(SharedPicture picture) : picture_(std::move(picture)) {}

  std::string label() const override;
  std::optional<SourceTexture> poll(const gpu::Device& device, const gpu::Queue& queue) override;
  SourceStats stats() const override;
  std::optional<SourceError> error() const override { return error_; }
  const SharedPicture& picture() const { return picture_; }

 private:
  std::optional<SourceError> error_;
  UploadTexture upload_;
  SharedPicture picture_;
  bool uploaded_ = false;
  bool imported_ = false;
};

}  // namespace poster
}  // namespace deck_sources
