// The records every media source shares before any GPU is involved: the
// error of a source, where a video file is (`MediaLocation`), what the
// software decoders read (`software::Input`), a decoded RGBA picture and the
// description of a video's sound for movie export (`audio::AudioClip`).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/source.hpp"
#include "deck_sources/stepped.hpp"

namespace deck_sources {

enum class SourceErrorKind : std::uint8_t { Unsupported, Denied, NotFound, Failed };

struct SourceError {
  SourceErrorKind kind = SourceErrorKind::Failed;
  std::string message;

  static SourceError unsupported(std::string m) { return {SourceErrorKind::Unsupported, std::move(m)}; }
  static SourceError denied(std::string m) { return {SourceErrorKind::Denied, std::move(m)}; }
  static SourceError not_found(std::string m) { return {SourceErrorKind::NotFound, std::move(m)}; }
  static SourceError failed(std::string m) { return {SourceErrorKind::Failed, std::move(m)}; }

  // "unsupported: …", "denied: …", "not found: …", "failed: …".
  std::string display() const;
  friend bool operator==(const SourceError&, const SourceError&) = default;
};

template <class T>
using SourceResult = std::expected<T, SourceError>;

// Where a video file is, with what must outlive every reader of it.
struct MediaLocation {
  std::string path;
  // Names the video apart from a temporary path; the second text is its
  // revision key.
  std::optional<std::pair<std::string, std::string>> poster_identity;
  // A temporary file or document media that must live while sources read
  // the file; copies share it.
  std::shared_ptr<const void> keep_alive;

  static MediaLocation plain(std::string path) { return MediaLocation{std::move(path), std::nullopt, nullptr}; }
  template <class T>
  static MediaLocation new_(std::string path, T value) {
    return MediaLocation{std::move(path), std::nullopt, std::make_shared<const T>(std::move(value))};
  }
  MediaLocation with_poster_identity(std::string first, std::string second) const {
    MediaLocation copy = *this;
    copy.poster_identity.emplace(std::move(first), std::move(second));
    return copy;
  }
  const std::string& locator() const { return path; }
};

namespace software {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// What the software decoders read: a bare path, bytes held in memory under a
// name, or a whole location (when it carries a keep-alive or an identity).
struct Input {
  struct Memory {
    std::string name;
    SharedBytes bytes;
  };
  std::variant<std::string, Memory, MediaLocation> value;

  static Input path_of(std::string path) { return Input{std::move(path)}; }
  static Input memory(std::string name, SharedBytes bytes) { return Input{Memory{std::move(name), std::move(bytes)}}; }
  static Input location(MediaLocation l) { return Input{std::move(l)}; }

  // The path text; for bytes, their name.
  const std::string& path() const;
  // Changes when the video's content changes: the bytes' BLAKE3 hash, an
  // identity's second text, or the canonical path with size and
  // modification time.
  SourceResult<std::string> revision() const;
  const Memory* as_memory() const { return std::get_if<Memory>(&value); }
};

// 8-bit RGBA, straight alpha, rows packed (4 x width bytes each).
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// A picture with its media time in seconds.
struct TimedPicture {
  Picture picture;
  double time = 0.0;
};

}  // namespace software

namespace audio {

class ClipReader;

// A video's sound for movie export; opened any number of times.
struct AudioClip {
  deck_model::VideoRange range;  // resolved
  software::Input input;
  stepped::Length length;
  deck_model::VideoPlayback playback = deck_model::VideoPlayback::Loop;

  // The input's path after its last "/".
  std::string label() const;
  ClipReader reader() const;
};

}  // namespace audio

}  // namespace deck_sources
