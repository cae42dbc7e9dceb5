// Admitting picture bytes into a document's picture table: the file name's
// extension must name a picture type, the bytes must fit the picture limit
// and read as a picture; large pictures are admitted with a size notice.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsr_model::file {
class Assets;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::document {

inline constexpr std::uint64_t kPictureLimitBytes = 134'217'728;  // 128 MiB
inline constexpr std::uint64_t kPictureNoticeBytes = 10'485'760;  // 10 MiB

// "png", "jpg", "jpeg", "svg", "hdr", in any case.
bool is_picture_name(std::string_view file_name);
// "mp4", "mov", "m4v", "webm", "mkv", in any case.
bool is_video_name(std::string_view file_name);

struct StoredImage {
  std::string id;
  std::optional<std::string> notice;
};

// Adds the bytes to `assets` under the file name's extension; the error is
// the sentence the status line shows.
std::expected<StoredImage, std::string> store_image_bytes(tsr_model::file::Assets& assets,
                                                          std::string_view file_name,
                                                          std::span<const std::uint8_t> bytes);

// `store_image_bytes` into the session's picture table, the file name
// remembered under the new id so a save writes the picture with its name.
std::expected<StoredImage, std::string> store_image(state::Studio& studio, std::string_view file_name,
                                                    std::span<const std::uint8_t> bytes);

// At most this many stored pictures of the active document are read at once.
inline constexpr std::size_t kPictureReadsAtOnce = 2;

// What one frame asks of the stored-picture reads.
struct PictureReadState {
  std::set<std::string> wanted;       // the deck's stored or pending pictures, in id order
  std::vector<std::string> on_slide;  // the current slide's pictures, in slide order
  std::set<std::string> held;         // already in the picture table
  std::set<std::string> failed;       // failed before, not retried
  std::set<std::string> reading;      // reads of this document in flight
};
// The pictures to start reading this frame: the current slide's first, one
// new read while one is in flight, two while none is, none at the limit.
std::vector<std::string> next_picture_reads(const PictureReadState& state);

}  // namespace tessarine::document
