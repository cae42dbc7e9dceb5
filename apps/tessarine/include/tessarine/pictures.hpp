// The headless picture table: turns the picture paths a deck names into
// stable asset ids and sizes for the converter (which only sees
// `tsr_deck::ImageInfo`: id, width, height), and decodes the pixels of a
// picture only when a slide that shows it is uploaded to the compositor.
//
// SVG files are pictures too: checked and sized when loaded, rasterised at
// their own size when shown (`tsr_svg`).
//
// Bytes are looked for under the asset root, then the deck's folder, then
// its "assets" folder; a path never reaches outside the folder it is tried
// in (no absolute paths, no "..", no symbolic link out). A picture that
// cannot be found or whose header is refused is an entry without a picture:
// the converter draws its placeholder and says so with
// `placeholder_warning`.
//
// Decoded pixels held at once, in the table and uploaded through
// `upload_slide`, stay within a fixed budget: the least recently shown
// pictures are let go first and decoded again from their files when a slide
// needs them. Pixels are not kept in the table once uploaded.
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
#include "deck_comp/decode.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/ids.hpp"
#include "tsr_deck/image_info.hpp"

namespace tessarine::pictures {

// Larger pictures are refused from their header, before any pixel is
// allocated.
inline constexpr std::uint32_t kMaxPictureSide = 8192;
inline constexpr std::uint64_t kMaxPicturePixels = 64'000'000;
// A file above this size is not read at all.
inline constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t{256} << 20;
// Decoded pixels held at once. One picture of the largest size fits; a
// slide's own pictures are held together even when they need more.
inline constexpr std::uint64_t kPictureBudgetBytes = std::uint64_t{256} << 20;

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

// Thumbnails draw a reduced copy of a larger picture, at most this many
// pixels on its longer side, under an id of its own (`reduced_id`).
inline constexpr std::uint32_t kThumbnailSide = 640;
deck_model::AssetId reduced_id(deck_model::AssetId full);
// The size of the reduced copy of a picture of that size: the longer side
// `kThumbnailSide`, the aspect kept; the size itself when it is no larger.
std::pair<std::uint32_t, std::uint32_t> reduced_size(std::uint32_t width, std::uint32_t height);
// Straight-alpha sRGB pixels averaged down to `width` x `height` (each
// colour weighted by its alpha, so transparent pixels lend no colour),
// under `asset`.
deck_comp::ImageData reduce_image(const deck_comp::ImageData& image, std::uint32_t width, std::uint32_t height,
                                  deck_model::AssetId asset);

// "image '{path}' is not in the asset table: placeholder".
std::string placeholder_warning(std::string_view path);

// The id of "tsr-image:{session}:{path}", the session written in decimal or
// as "none"; the same path in two sessions has two ids.
deck_model::AssetId image_id(std::optional<std::uint64_t> session, std::string_view path);

// The slide's pictures: image layers, video posters, effect inputs and 3D
// surface maps, groups included, each once, in the order met.
void drawn_pictures(const deck_model::Slide& slide, std::vector<deck_model::AssetId>& out);

// Fetches a picture's bytes again: for pictures whose bytes come from
// somewhere other than a folder (the editor's document media, theme
// resources). Called on the decoding thread, so it captures what it reads.
using Fetch = std::function<std::optional<std::vector<std::uint8_t>>()>;

// One picture to decode, self-contained so that any thread can do it.
struct DecodeJob {
  deck_model::AssetId asset;
  std::string path;
  std::filesystem::path folder;
  Fetch fetch;  // used instead of `folder` when set
  deck_comp::PictureHeader header;
  bool svg = false;
  // A thumbnail's reduced copy: the size it is averaged down to once
  // decoded (`asset` is then its own id).
  std::optional<std::pair<std::uint32_t, std::uint32_t>> reduced;
};

// Reads and decodes the job's picture; an error when the bytes are gone or
// no longer decode to the size first read.
std::expected<deck_comp::ImageData, std::string> decode_job(const DecodeJob& job);

class PictureTable {
 public:
  explicit PictureTable(std::optional<std::uint64_t> session = std::nullopt,
                        std::uint64_t budget = kPictureBudgetBytes)
      : session_(session), budget_(budget) {}

  std::optional<std::uint64_t> session() const { return session_; }
  deck_model::AssetId image_id(std::string_view path) const {
    return pictures::image_id(session_, path);
  }

  // With a picture: keeps its pixels for upload and records its id and
  // size for the path; without: records the path as failed. Replaces an
  // earlier entry of the path. Given pixels have no file to be decoded
  // from again, so they stay until the entry is replaced.
  void store_image(const std::string& path, std::optional<deck_comp::ImageData> image);
  // Finds the picture of a path met for the first time and reads its size
  // from the file's header, decoding nothing; a path already tried answers
  // from its entry, found or not, without reading the disk again.
  std::optional<tsr_deck::ImageInfo> load(const PictureFolders& folders, std::string_view path);

  // Records a picture whose size was read from its header and whose pixels
  // `fetch` gives again when needed (for a window: see `admit`).
  void add_source(const std::string& path, deck_model::AssetId asset, deck_comp::PictureHeader header,
                  Fetch fetch);
  // Drops the picture with that id, held or not; its path keeps its entry.
  void forget_picture(deck_model::AssetId asset) { forget(asset); }
  bool has_source(deck_model::AssetId asset) const;
  // The job that decodes the picture with that id (a reduced copy from its
  // full picture's source), held or not; none without a source.
  std::optional<DecodeJob> job_of(deck_model::AssetId asset) const;

  // The slide as a thumbnail draws it: each image layer and video poster
  // of a window picture larger than `kThumbnailSide` shows its reduced copy
  // instead, which `admit` decodes like any picture and holds in the same
  // budget.
  deck_model::Slide for_thumbnail(const deck_model::Slide& slide);
  // Reduced copies whose held pixels were dropped with their full picture
  // since the last call, for the caller to drop from its list too.
  std::vector<deck_model::AssetId> take_dropped();

  // A window's pictures, decoded elsewhere: of `wanted` (most wanted first),
  // those not held yet become jobs, after letting go of the least recently
  // shown held pictures outside `wanted` as far as the budget needs; their
  // ids go to `let_go`, for the caller to drop their pixels. A picture that
  // still does not fit waits, unless it is one of the first `must` (the
  // shown slide's own, held together even beyond the budget). A job's
  // pixels count as held from now on.
  std::vector<DecodeJob> admit(std::span<const deck_model::AssetId> wanted, std::size_t must,
                               std::vector<deck_model::AssetId>& let_go);
  // A job's outcome: true when its pixels are still wanted (not let go or
  // forgotten meanwhile) and have the size first read. A picture that failed
  // loses its entry's picture, as in `pixels`.
  bool deliver(deck_model::AssetId asset, const std::expected<deck_comp::ImageData, std::string>& result);
  // Jobs admitted and not delivered yet.
  std::size_t decoding() const;
  // The job that decodes a window's held picture again (its pixels let go
  // once uploaded, wanted on the CPU); none for a picture not held, still
  // decoding or without a source.
  std::optional<DecodeJob> decode_again(deck_model::AssetId asset) const;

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

  // The pixels of the picture with that id: the held ones, else decoded
  // from its file (letting go of the least recently used pictures held in
  // the table to make room). A picture whose file no longer decodes, or
  // decodes to another size, loses its entry's picture; the error says why.
  std::expected<deck_comp::ImageData, std::string> pixels(deck_model::AssetId asset);
  // Uploads the table's pictures that the slide draws (image layers, in
  // groups too, video posters and surface maps) and the compositor does not
  // hold yet, after letting go of the least recently shown others, in the
  // table and in the compositor, as far as the budget needs. Uploaded pixels
  // are not kept here. Each picture that could not be uploaded is a line
  // ("image 'p.png' is not drawn: ...").
  std::vector<std::string> upload_slide(const deck_model::Slide& slide,
                                        deck_comp::compositor::Compositor& compositor,
                                        const gpu::Device& device, const gpu::Queue& queue);

  // Bytes of decoded pixels held now, in the table and in the compositor.
  std::uint64_t held_bytes() const;
  // Bytes of decoded pixels held in the table itself (not yet uploaded).
  std::uint64_t pending_bytes() const;
  std::uint64_t budget() const { return budget_; }

 private:
  // Where a found picture's bytes are, for decoding it again.
  struct Source {
    std::string path;
    std::filesystem::path folder;  // the folder it was found in
    deck_comp::PictureHeader header;  // for an SVG, the size it rasterises to
    bool svg = false;
    Fetch fetch;  // read instead of `folder` when set
  };
  // A picture whose pixels are held, in the table or uploaded.
  struct Held {
    std::optional<deck_comp::ImageData> pixels;  // none once uploaded
    bool uploaded = false;  // or, for a window, admitted
    bool given = false;  // by `store_image`: never let go
    std::uint64_t bytes = 0;
    std::uint64_t last_use = 0;
    bool decoding = false;  // admitted to a window, not delivered yet
  };

  void forget(deck_model::AssetId asset);
  // Lets go of the least recently used held pictures, other than the kept
  // ones, until `needed` more bytes fit; uploaded ones only when `release`
  // is given, which is told each one let go.
  void make_room(std::uint64_t needed, std::span<const deck_model::AssetId> keep,
                 const std::function<void(deck_model::AssetId)>* release);
  std::string path_of(deck_model::AssetId asset) const;

  std::optional<std::uint64_t> session_;
  std::uint64_t budget_ = kPictureBudgetBytes;
  std::uint64_t clock_ = 0;
  std::map<std::string, std::optional<tsr_deck::ImageInfo>, std::less<>> images_;
  std::map<deck_model::AssetId, Source> sources_;
  std::map<deck_model::AssetId, Held> held_;
  // Reduced copies a thumbnail asked for, by their id: the full picture.
  std::map<deck_model::AssetId, deck_model::AssetId> reduced_of_;
  std::vector<deck_model::AssetId> dropped_;
};

}  // namespace tessarine::pictures
