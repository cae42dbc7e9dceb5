/*
 * Holds the helpers that the video, camera and other sources have in common: error and status
 * texts, checks on a source, import statistics, time conversion and the reusable upload texture.
 * Most are independent functions without shared state. UploadTexture is the exception, as it keeps
 * its GPU texture between calls. Input::revision gives media an identity string that changes with
 * its content or file details.
 */
#include "deck_sources/source.hpp"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <cerrno>
#include <cstring>

#include "blake3/blake3.hpp"
#include "util.hpp"

namespace deck_sources {

std::string SourceError::display() const {
  switch (kind) {
    case SourceErrorKind::Unsupported: return "unsupported: " + message;
    case SourceErrorKind::Denied: return "denied: " + message;
    case SourceErrorKind::NotFound: return "not found: " + message;
    case SourceErrorKind::Failed: break;
  }
  return "failed: " + message;
}

// `latency_total` and `imported` grow together, so their quotient is the mean latency.
void SourceStats::record_import(Duration import, Duration latency) {
  imported += 1;
  import_time += import;
  last_latency = latency;
  latency_total += latency;
  latency_max = std::max(latency_max, latency);
}

SourceKind source_kind(const deck_model::SourceRef& source) {
  // The cast relies on SourceKind listing its values in the order of the variant's alternatives.
  // Reordering just one of them would mislabel sources without a compile error.
  return static_cast<SourceKind>(source.value.index());
}

Availability availability(SourceKind kind) {
  switch (kind) {
    case SourceKind::Window:
    case SourceKind::Screen:
    case SourceKind::Camera: return {Availability::Kind::NeedsPermission, {}};
    case SourceKind::Website:
      return {Availability::Kind::Unavailable, "website capture requires the macOS website feature"};
    // A kind not named above counts as ready, so a new one that needs permission must get its own
    // case.
    default: return {Availability::Kind::Ready, {}};
  }
}

std::string_view badge(SourceKind kind) {
  switch (kind) {
    case SourceKind::Window:
    case SourceKind::Screen: return "Asks for permission when shown";
    case SourceKind::Camera: return "Uses the presentation webcam";
    case SourceKind::Website: return "Not available here";
    default: return "Plays here";
  }
}

std::string_view debug_name(MediaMode mode) {
  switch (mode) {
    case MediaMode::Live: return "Live";
    case MediaMode::Poster: return "Poster";
    case MediaMode::Snapshot: break;
  }
  return "Snapshot";
}

// True only when both sides blur with a non-zero amount. Going from 0 to 5 does not count as an
// adjustment, going from 3 to 5 does.
bool CameraBackground::adjusts_blur(const CameraBackground& a, const CameraBackground& b) {
  return a.kind_ == Kind::Blur && b.kind_ == Kind::Blur && a.data_[0] != 0 && b.data_[0] != 0;
}

// Compares only the data that the kind uses, so leftover values in the other elements do not make
// two backgrounds differ.
bool operator==(const CameraBackground& a, const CameraBackground& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case CameraBackground::Kind::Blur: return a.data_[0] == b.data_[0];
    case CameraBackground::Kind::Color:
      return a.data_[0] == b.data_[0] && a.data_[1] == b.data_[1] && a.data_[2] == b.data_[2];
    default: return true;
  }
}

std::string CameraDevice::debug() const {
  return "CameraDevice { id: " + detail::debug_quoted(id) + ", name: " + detail::debug_quoted(name) + " }";
}

// Creates a texture only when there is none or the size changed. Format and usage are not
// compared, so a caller has to keep them the same for one UploadTexture.
gpu::Result<void> UploadTexture::ensure(const gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                        gpu::TextureFormat format, std::uint32_t extra_usage) {
  if (texture_ && width_ == width && height_ == height) return {};
  gpu::TextureDescriptor descriptor;
  descriptor.label = "deck-sources upload";
  descriptor.size = {width, height, 1};
  descriptor.format = format;
  descriptor.usage = extra_usage | gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  auto texture = device.create_texture(descriptor);
  if (!texture) return std::unexpected(texture.error());
  auto view = texture->create_view();
  if (!view) return std::unexpected(view.error());
  // The members change only after both the texture and its view exist, so a failure leaves the
  // previous pair usable.
  texture_ = std::move(*texture);
  view_ = std::move(*view);
  width_ = width;
  height_ = height;
  return {};
}

std::expected<void, SourceError> validate(const deck_model::SourceRef& source) {
  if (const auto* p = std::get_if<deck_model::SourceRef::TestPattern>(&source.value)) {
    // Widened before multiplying, because 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit. The largest accepted area equals 8192 x 4096.
    const std::uint64_t area = std::uint64_t{p->width} * p->height;
    const bool ok = p->width >= 1 && p->height >= 1 && area <= 33'554'432 && std::isfinite(p->fps) && p->fps > 0;
    if (!ok)
      return std::unexpected(
          SourceError::failed("test pattern needs positive dimensions within 32 MP and a finite positive frame rate"));
  }
  if (std::holds_alternative<deck_model::SourceRef::Website>(source.value))
    return std::unexpected(SourceError::unsupported("website capture requires the macOS website feature"));
  return {};
}

Duration seconds_to_duration(double seconds) {
  // Written as a negated comparison so that NaN also becomes zero, along with negative values.
  // Infinity is caught by the upper clamp below, as converting it to an integer duration would be
  // undefined.
  if (!(seconds > 0)) return Duration{0};
  constexpr double kMax = 9.0e9;  // about 285 years, well inside 64-bit nanoseconds
  if (seconds >= kMax) return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(kMax));
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

double duration_seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

namespace software {

// In-memory media has no file, so its name takes the place of the path.
const std::string& Input::path() const {
  if (const auto* p = std::get_if<std::string>(&value)) return *p;
  if (const auto* m = std::get_if<Memory>(&value)) return m->name;
  return std::get<MediaLocation>(value).path;
}

namespace {
std::string hex(const blake3::Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : digest) {
    // High half first, so the byte 0xAF becomes "af".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}
}  // namespace

// Memory is identified by a hash of its bytes, a location with a poster identity by that identity,
// and other files by canonical path, size and modification time. Canonical paths let a symbolic
// link and its target share a revision, and the file's contents are not read.
SourceResult<std::string> Input::revision() const {
  if (const auto* m = as_memory()) {
    blake3::Hasher hasher;
    // Absent bytes are hashed like empty ones.
    if (m->bytes) hasher.update(std::span<const std::uint8_t>(*m->bytes));
    return hex(hasher.finalize());
  }
  if (const auto* l = std::get_if<MediaLocation>(&value); l && l->poster_identity) return l->poster_identity->second;
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(path(), ec);
  if (ec) return std::unexpected(SourceError::failed(ec.message() + " (os error " + std::to_string(ec.value()) + ")"));
  struct stat st {};
  if (::stat(canonical.c_str(), &st) != 0) {
    // Saved first, since the calls that build the message may overwrite errno.
    const int e = errno;
    return std::unexpected(SourceError::failed(std::strerror(e) + std::string(" (os error ") + std::to_string(e) + ")"));
  }
  return canonical.string() + ":" + std::to_string(st.st_size) + ":SystemTime { tv_sec: " +
         std::to_string(st.st_mtim.tv_sec) + ", tv_nsec: " + std::to_string(st.st_mtim.tv_nsec) + " }";
}

}  // namespace software

namespace audio {
// Keeps what follows the last slash, so "music/intro.mp3" becomes "intro.mp3".
std::string AudioClip::label() const {
  const std::string& p = input.path();
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}
}  // namespace audio

}  // namespace deck_sources
