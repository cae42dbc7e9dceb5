/*
 * Checks picture files before they enter a document's assets, and chooses which wanted pictures to
 * read next. store_image wraps store_image_bytes and also records the file name under the stored
 * id. The extension lists serve both the name tests and the storing step, so a picture name
 * refused by one is refused by the other. next_picture_reads only selects ids; the caller starts
 * the reads and keeps the state up to date.
 */
#include "tessarine/document/images.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "deck_comp/decode.hpp"
#include "tessarine/state.hpp"
#include "tsr_model/file.hpp"
#include "tsr_svg/svg.hpp"

namespace tessarine::document {
namespace {

// The extension after the last dot of the last path component, lower case;
// empty when there is none.
std::string lower_extension(std::string_view file_name) {
  if (const auto slash = file_name.find_last_of('/'); slash != std::string_view::npos)
    file_name.remove_prefix(slash + 1);
  const auto dot = file_name.rfind('.');
  // A dot at the start marks a hidden file, not an extension: .png gives nothing, while a.b/c.PNG
  // gives png.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(file_name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::string& ext) {
  for (auto entry : list)
    if (entry == ext) return true;
  return false;
}

// Entries must be lower case, because they are compared with an extension that has already been
// lowered.
constexpr std::array<std::string_view, 5> kPictureExtensions{"png", "jpg", "jpeg", "svg", "hdr"};
constexpr std::array<std::string_view, 5> kVideoExtensions{"mp4", "mov", "m4v", "webm", "mkv"};

}  // namespace

bool is_picture_name(std::string_view file_name) {
  return listed(kPictureExtensions, lower_extension(file_name));
}
bool is_video_name(std::string_view file_name) {
  return listed(kVideoExtensions, lower_extension(file_name));
}

// Checks run from cheap to costly: extension, size, then content. The bytes are added only after
// all of them pass, so a refused file leaves the assets unchanged.
std::expected<StoredImage, std::string> store_image_bytes(tsr_model::file::Assets& assets,
                                                          std::string_view file_name,
                                                          std::span<const std::uint8_t> bytes) {
  const std::string ext = lower_extension(file_name);
  if (!listed(kPictureExtensions, ext))
    return std::unexpected(std::string(file_name) +
                           " is not a PNG, JPEG, SVG, or Radiance HDR picture");
  if (bytes.size() > kPictureLimitBytes)
    return std::unexpected(std::string(file_name) + " exceeds the 128 MiB picture limit");
  if (ext == "svg") {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Parsed only to prove that it can be read; the tree is discarded and the original bytes are
    // stored.
    if (auto tree = tsr_svg::parse(text); !tree) return std::unexpected(tree.error());
  } else if (auto header = deck_comp::picture_header(bytes, std::numeric_limits<std::uint32_t>::max());
             !header || !deck_comp::sniff_picture(bytes)) {
    // The decoder's reason (not a known format, cut short, too large) is
    // what the user can act on.
    return std::unexpected(std::string(file_name) + " could not be read as a picture: " +
                           (header ? std::string("not a PNG, JPEG, WebP or Radiance HDR picture") : header.error()));
  }
  StoredImage stored;
  if (bytes.size() > kPictureNoticeBytes) {
    char size[32];
    // The unit is 1,048,576 bytes, so 26,214,400 bytes would read as 25.0 MB. The size limit above
    // keeps the number short enough for the buffer.
    std::snprintf(size, sizeof size, "%.1f", static_cast<double>(bytes.size()) / 1'048'576.0);
    stored.notice = std::string(file_name) + " is " + size + " MB";
  }
  stored.id = assets.add(bytes, ext);
  return stored;
}

std::expected<StoredImage, std::string> store_image(state::Studio& studio, std::string_view file_name,
                                                    std::span<const std::uint8_t> bytes) {
  auto stored = store_image_bytes(studio->assets, file_name, bytes);
  // Recorded only after a successful store, so a refused file leaves no name behind.
  if (stored) studio.media.remember_picture(stored->id, std::string(file_name));
  return stored;
}

// Picks the ids to read next, pictures on the slide first. With a, b and c wanted, c on the slide
// and nothing in flight, the order becomes c, a, b and the call returns c and a.
std::vector<std::string> next_picture_reads(const PictureReadState& state) {
  const std::size_t in_flight = state.reading.size();
  if (in_flight >= kPictureReadsAtOnce) return {};
  std::vector<std::string> order(state.wanted.begin(), state.wanted.end());
  const auto rank = [&](const std::string& id) {
    return std::find(state.on_slide.begin(), state.on_slide.end(), id) != state.on_slide.end() ? 0
                                                                                               : 1;
  };
  // A stable sort keeps the wanted order within each of the two ranks.
  std::stable_sort(order.begin(), order.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  // An idle reader is given up to two ids at once; while reads are running, each call adds at most
  // one, until kPictureReadsAtOnce stops it.
  const std::size_t room = in_flight == 0 ? 2 : 1;
  std::vector<std::string> out;
  for (const auto& id : order) {
    if (out.size() == room) break;
    // Skipped ids don't use up room, so later ones move forward. Failed ids aren't offered again
    // while they stay in the failed set.
    if (state.held.contains(id) || state.failed.contains(id) || state.reading.contains(id))
      continue;
    out.push_back(id);
  }
  return out;
}

}  // namespace tessarine::document
