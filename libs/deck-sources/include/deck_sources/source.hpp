// The frame source interface: the one way every moving or captured medium
// on a slide reaches the compositor (video files, capture, cameras, test
// patterns, poster stills), with the records that cross it. Plain code with
// no engine types: callers pass the GPU device and queue into `poll`, and
// sources start and stop their own threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "deck_model/source.hpp"
#include "deck_sources/media.hpp"
#include "gpu/gpu.hpp"

namespace deck_sources {

using Duration = std::chrono::nanoseconds;

// One frame on the GPU.
struct SourceTexture {
  std::uint64_t generation = 0;  // grows with every frame; the first is 1
  gpu::Texture texture;
  gpu::TextureView view;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool premultiplied = false;
};

struct SourceStats {
  Duration produce_time{};
  Duration import_time{};
  Duration last_latency{};
  Duration latency_total{};
  Duration latency_max{};
  std::uint64_t produced = 0;
  std::uint64_t imported = 0;
  bool zero_copy = false;

  void record_import(Duration import, Duration latency);
  friend bool operator==(const SourceStats&, const SourceStats&) = default;
};

enum class SourceKind : std::uint8_t { Video, Window, Screen, Website, Camera, Model, TestPattern };
SourceKind source_kind(const deck_model::SourceRef& source);

struct Availability {
  enum class Kind : std::uint8_t { Ready, NeedsPermission, NeedsClick, Unavailable };
  Kind kind = Kind::Ready;
  std::string reason;  // for Unavailable
  friend bool operator==(const Availability&, const Availability&) = default;
};
Availability availability(SourceKind kind);
// The badge the issues list shows for a kind.
std::string_view badge(SourceKind kind);

enum class MediaMode : std::uint8_t { Live, Poster, Snapshot };
std::string_view debug_name(MediaMode mode);

class CameraBackground {
 public:
  enum class Kind : std::uint8_t { Off = 0, Remove = 1, Blur = 2, Color = 3 };
  static CameraBackground off() { return {Kind::Off, 0, 0, 0}; }
  static CameraBackground remove() { return {Kind::Remove, 0, 0, 0}; }
  static CameraBackground blur(std::uint8_t strength) { return {Kind::Blur, strength, 0, 0}; }
  static CameraBackground color(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Color, r, g, b}; }

  Kind kind() const { return kind_; }
  std::uint8_t strength() const { return kind_ == Kind::Blur ? data_[0] : 0; }
  // Both blurs with a non-zero strength: only the radius changes.
  static bool adjusts_blur(const CameraBackground& old_value, const CameraBackground& new_value);
  friend bool operator==(const CameraBackground& a, const CameraBackground& b);

 private:
  CameraBackground(Kind kind, std::uint8_t a, std::uint8_t b, std::uint8_t c) : kind_(kind), data_{a, b, c} {}
  Kind kind_;
  std::uint8_t data_[3];
};

// A camera as the settings list it. It is also the target object of the
// settings form's scope: equal devices have the same `id` and `name`.
struct CameraDevice {
  std::string id;
  std::string name;
  // CameraDevice { id: "…", name: "…" }
  std::string debug() const;
  friend bool operator==(const CameraDevice&, const CameraDevice&) = default;
};

// A reusable GPU texture for pictures made on the CPU.
class UploadTexture {
 public:
  // The existing texture when its size matches (the format is not
  // compared), else a new one: "deck-sources upload", copy destination and
  // texture binding usage plus `extra_usage`.
  gpu::Result<void> ensure(const gpu::Device& device, std::uint32_t width, std::uint32_t height,
                           gpu::TextureFormat format, std::uint32_t extra_usage);
  bool has_texture() const { return texture_.has_value(); }
  const gpu::Texture& texture() const { return *texture_; }
  const gpu::TextureView& view() const { return *view_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  std::optional<gpu::Texture> texture_;
  std::optional<gpu::TextureView> view_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// Every medium on a slide, read one way. Owned by one thread at a time,
// movable between threads; destroying it stops its threads.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual std::string label() const = 0;
  // Once per rendered frame: the newest frame since the last call, or none
  // (no new frame, or it failed and `error` tells).
  virtual std::optional<SourceTexture> poll(const gpu::Device& device, const gpu::Queue& queue) = 0;
  virtual SourceStats stats() const = 0;
  virtual void set_camera_background(const CameraBackground& background) { (void)background; }
  virtual std::optional<std::string> camera_background_error() const { return std::nullopt; }
  virtual std::optional<double> video_duration() const { return std::nullopt; }
  virtual bool finished() const { return false; }
  // False: the source does not step and ignored the call.
  virtual bool step_to(double media_time) {
    (void)media_time;
    return false;
  }
  virtual bool step_pending() const { return false; }
  virtual std::optional<audio::AudioClip> audio_clip() const { return std::nullopt; }
  virtual void set_muted(bool muted) { (void)muted; }
  virtual std::optional<double> position() const { return std::nullopt; }
  virtual std::optional<SourceError> audio_error() const { return std::nullopt; }
  virtual std::optional<SourceError> error() const = 0;
};

using BoxedSource = std::unique_ptr<FrameSource>;

// Checks a source reference before it is opened.
std::expected<void, SourceError> validate(const deck_model::SourceRef& source);

// Seconds as a duration, saturating; NaN and negatives give zero.
Duration seconds_to_duration(double seconds);
double duration_seconds(Duration d);

}  // namespace deck_sources
