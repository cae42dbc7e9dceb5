// The headless picture table: turns the picture paths a deck names into
// decoded pixels under stable asset ids, for the converter (which only sees
// `tsr_deck::ImageInfo`: id, width, height) and the compositor (which
// uploads the `deck_comp::ImageData` kept here under the same ids).
//
// Bytes are looked for under the asset root, then the deck's folder, then
// its "assets" folder; a path never reaches outside the folder it is tried
// in (no absolute paths, no "..", no symbolic link out). A picture that
// cannot be found or decoded is an entry without a picture: the converter
// draws its placeholder and says so with `placeholder_warning`.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_model/ids.hpp"
#include "tsr_deck/image_info.hpp"

namespace tessarine::pictures {

// Larger pictures are refused from their header, before any pixel is
// allocated.
inline constexpr std::uint32_t kMaxPictureSide = 8192;
inline constexpr std::uint64_t kMaxPicturePixels = 64'000'000;
// A file above this size is not read at all.
inline constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t{256} << 20;

// Where picture bytes may come from; an absent folder is skipped.
struct PictureFolders {
  std::optional<std::filesystem::path> asset_root;
  std::optional<std::filesystem::path> deck_folder;

  // The process's asset root and the folder of the deck file, when the deck
  // has one.
  static PictureFolders for_deck(const std::optional<std::filesystem::path>& deck_file);
};

// The bytes of the file at `path` below `folder`; none when the path is
// absolute, climbs out of the folder (by ".." or a link), is not a regular
// file or is larger than `kMaxPictureFileBytes`.
std::optional<std::vector<std::uint8_t>> confined_file(const std::filesystem::path& folder,
                                                       std::string_view path);

// The first of: the asset root, the deck's folder, its "assets" folder.
std::optional<std::vector<std::uint8_t>> image_file(const PictureFolders& folders,
                                                    std::string_view path);

// PNG, JPEG, WebP or Radiance HDR into compositor pixels, within the size
// limits above; the error says why (it is never shown as is).
std::expected<deck_comp::ImageData, std::string> decode_image(deck_model::AssetId asset,
                                                              std::span<const std::uint8_t> bytes);

// "image '{path}' is not in the asset table: placeholder".
std::string placeholder_warning(std::string_view path);

// The id of "tsr-image:{session}:{path}", the session written in decimal or
// as "none"; the same path in two sessions has two ids.
deck_model::AssetId image_id(std::optional<std::uint64_t> session, std::string_view path);

class PictureTable {
 public:
  explicit PictureTable(std::optional<std::uint64_t> session = std::nullopt) : session_(session) {}

  std::optional<std::uint64_t> session() const { return session_; }
  deck_model::AssetId image_id(std::string_view path) const {
    return pictures::image_id(session_, path);
  }

  // With a picture: keeps its pixels for upload and records its id and
  // size for the path; without: records the path as failed. Replaces an
  // earlier entry of the path.
  void store_image(const std::string& path, std::optional<deck_comp::ImageData> image);
  // Finds, decodes and stores the picture of a path met for the first time;
  // a path already tried answers from its entry, found or not, without
  // reading the disk again.
  std::optional<tsr_deck::ImageInfo> load(const PictureFolders& folders, std::string_view path);

  // The converter's picture lookup.
  std::optional<tsr_deck::ImageInfo> lookup(std::string_view path) const;
  // The same as a function, for the converter's context; it refers to the
  // table, which must outlive it.
  std::function<std::optional<tsr_deck::ImageInfo>(std::string_view)> lookup_function() const;
  // Width and height of the picture with that id.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(
      deck_model::AssetId asset) const;
  // Every path tried, by path.
  const std::map<std::string, std::optional<tsr_deck::ImageInfo>, std::less<>>& images() const {
    return images_;
  }
  // The pixels of every stored picture, one per asset id.
  const std::vector<deck_comp::ImageData>& slide_images() const { return slide_images_; }

 private:
  std::optional<std::uint64_t> session_;
  std::map<std::string, std::optional<tsr_deck::ImageInfo>, std::less<>> images_;
  std::vector<deck_comp::ImageData> slide_images_;
};

}  // namespace tessarine::pictures
