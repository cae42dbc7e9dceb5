/*
 * Finds picture files near a deck, reads their sizes, and decides which decoded pictures stay in
 * memory. A path goes through `confined_file`, which refuses anything outside its folder, and
 * `load` then records only a header under an id. The pixels follow later by one of two routes:
 * `upload_slide` decodes and uploads in one call, while `admit` hands out jobs that `decode_job`
 * runs and `deliver` closes. Both routes share one table of held pictures, a byte budget and a use
 * counter, from which `make_room` picks what to drop. Large pictures get a smaller copy for
 * thumbnails.
 */
#include "tessarine/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>
#include <variant>

#include "deck_comp/decode.hpp"
#include "deck_model/hash.hpp"
#include "deck_model/pictures.hpp"
#include "tsr_model/resources.hpp"
#include "tsr_svg/svg.hpp"

namespace tessarine::pictures {

namespace fs = std::filesystem;

PictureFolders PictureFolders::for_deck(const std::optional<fs::path>& deck_file) {
  PictureFolders folders;
  folders.asset_root = tsr_model::resources::asset_root();
  // A bare file name has no parent path, so the deck folder stays unset and only the asset root is
  // searched.
  if (deck_file && deck_file->has_parent_path()) folders.deck_folder = deck_file->parent_path();
  return folders;
}

namespace {

// True when `inside` is `base` or below it; both canonical.
bool within(const fs::path& base, const fs::path& inside) {
  auto b = base.begin();
  auto i = inside.begin();
  // Comparing whole components keeps a sibling out: with base /a/b, the path /a/bc fails on its
  // last part although it starts with the same characters.
  for (; b != base.end(); ++b, ++i)
    if (i == inside.end() || *b != *i) return false;
  return true;
}

}  // namespace

namespace {

// The file at `path` below `folder`, resolved through its links, when it is
// a regular file within the size limit.
std::optional<fs::path> confined_path(const fs::path& folder, std::string_view path) {
  // A NUL would cut the name short in system calls, and "://" marks a URL rather than a file.
  if (path.empty() || path.find('\0') != std::string_view::npos ||
      path.find("://") != std::string_view::npos)
    return std::nullopt;
  const fs::path relative{std::string(path)};
  // Joining an absolute path to `base` would replace `base` altogether, so such a path is turned
  // away first.
  if (relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
  // Any ".." part is refused, even one that would stay inside, such as a/../b.
  if (std::any_of(relative.begin(), relative.end(),
                  [](const fs::path& part) { return part == ".."; }))
    return std::nullopt;
  std::error_code error;
  // The folder is made canonical as well, or a link in its own path would make `within` fail for
  // files that are inside.
  const fs::path base = fs::canonical(folder, error);
  if (error) return std::nullopt;
  // Links are resolved before the check, so one pointing out is refused.
  const fs::path full = fs::canonical(base / relative, error);
  if (error || !within(base, full)) return std::nullopt;
  if (!fs::is_regular_file(full, error) || error) return std::nullopt;
  const auto size = fs::file_size(full, error);
  if (error || size > kMaxPictureFileBytes) return std::nullopt;
  return full;
}

// Reads the file in one go or gives nothing. The size is checked again because the file may have
// grown since `confined_path` looked, and a read that comes up short is a failure. An empty file
// yields an empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> read_whole(const fs::path& full) {
  std::error_code error;
  const auto size = fs::file_size(full, error);
  if (error || size > kMaxPictureFileBytes) return std::nullopt;
  std::ifstream in(full, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

// The folders a picture path is tried in, in order.
std::vector<fs::path> candidate_folders(const PictureFolders& folders) {
  // The asset root wins over the deck's own folder, and that one over its "assets" subfolder.
  std::vector<fs::path> out;
  if (folders.asset_root) out.push_back(*folders.asset_root);
  if (folders.deck_folder) {
    out.push_back(*folders.deck_folder);
    out.push_back(*folders.deck_folder / "assets");
  }
  return out;
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The pixel size `tsr_svg::rasterize` gives an SVG of that size.
std::pair<std::uint32_t, std::uint32_t> svg_pixel_size(std::pair<float, float> size) {
  // The scale stays at 1 or below, so small drawings keep their size and the longer side of a
  // large one comes down to kMaxRasterSide. Sides round up and are at least 1: an unscaled 10.2 by
  // 0.3 gives 11 by 1. `pixels` and `decode_job` compare this size with the rasterised picture, so
  // a different rounding here would make them reject the SVG.
  const float scale = std::min(1.0F, tsr_svg::kMaxRasterSide / std::max(size.first, size.second));
  const auto side = [&](float v) {
    const float c = std::ceil(v * scale);
    return c >= 1.0F ? static_cast<std::uint32_t>(c) : std::uint32_t{1};
  };
  return {side(size.first), side(size.second)};
}

// What `load` keeps of a file: a raster picture's header, or for a file
// without a raster signature that reads as an SVG, the size it rasterises
// to.
std::optional<std::pair<deck_comp::PictureHeader, bool>> header_of(std::span<const std::uint8_t> bytes) {
  if (const auto header = deck_comp::picture_header(bytes, kMaxPictureSide, kMaxPicturePixels))
    return std::pair{*header, false};
  // A known raster signature whose header was not accepted ends here; such bytes are not tried as
  // SVG text.
  if (deck_comp::sniff_picture(bytes)) return std::nullopt;
  const auto size = tsr_svg::size(as_text(bytes));
  if (!size) return std::nullopt;
  const auto [w, h] = svg_pixel_size(*size);
  deck_comp::PictureHeader header;
  header.width = w;
  header.height = h;
  return std::pair{header, true};
}

// Raster files decode; SVG sources rasterise at their own size.
std::expected<deck_comp::ImageData, std::string> decode_source(deck_model::AssetId asset,
                                                               std::span<const std::uint8_t> bytes, bool svg) {
  if (!svg) return deck_comp::decode_picture(asset, bytes, kMaxPictureSide, kMaxPicturePixels);
  auto picture = tsr_svg::rasterize(as_text(bytes));
  if (!picture) return std::unexpected(picture.error());
  return deck_comp::ImageData::srgb(asset, picture->width, picture->height, std::move(picture->bytes));
}

}  // namespace

void drawn_pictures(const deck_model::Slide& slide, std::vector<deck_model::AssetId>& out) {
  deck_model::drawn_pictures(slide.layers, out);
}

std::expected<deck_comp::ImageData, std::string> decode_job(const DecodeJob& job) {
  // The job carries what it needs, so no table is touched. Without a fetch callback the file
  // passes the same path checks as on the first read.
  const auto bytes = job.fetch ? job.fetch() : confined_file(job.folder, job.path);
  if (!bytes) return std::unexpected(std::string("the file can no longer be read"));
  auto decoded = decode_source(job.asset, *bytes, job.svg);
  if (!decoded) return decoded;
  // The size already handed out came from the first header, so other pixels would contradict it.
  // The header is the full picture's, which is why the comparison comes before the reduction.
  if (decoded->width != job.header.width || decoded->height != job.header.height ||
      decoded->hdr != job.header.hdr)
    return std::unexpected(std::string("the file changed since it was first read"));
  if (job.reduced) return reduce_image(*decoded, job.reduced->first, job.reduced->second, job.asset);
  return decoded;
}

deck_model::AssetId reduced_id(deck_model::AssetId full) {
  // Derived from the full id alone, so `forget` can recompute it without a lookup.
  return deck_model::AssetId::from_u128(deck_model::hash::stable_id("tsr-image-reduced:" + full.display()));
}

std::pair<std::uint32_t, std::uint32_t> reduced_size(std::uint32_t width, std::uint32_t height) {
  // The longer side comes down to kThumbnailSide and the other by the same ratio, so a picture of
  // twice that limit is halved both ways. A side that would round to 0, as in a very thin strip,
  // becomes 1.
  const std::uint32_t side = std::max(width, height);
  if (side <= kThumbnailSide) return {width, height};
  const auto scaled = [&](std::uint32_t v) {
    const auto s = static_cast<std::uint32_t>(std::lround(static_cast<double>(v) * kThumbnailSide / side));
    return std::max<std::uint32_t>(s, 1);
  };
  return {scaled(width), scaled(height)};
}

deck_comp::ImageData reduce_image(const deck_comp::ImageData& image, std::uint32_t width, std::uint32_t height,
                                  deck_model::AssetId asset) {
  const std::uint32_t sw = image.width, sh = image.height;
  std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
  // Missing or short source data gives a transparent picture of the requested size instead of a
  // read past the buffer. A zero width must stop here too, since `width - 1` below would wrap.
  if (!image.bytes || image.bytes->size() < std::size_t{sw} * sh * 4 || width == 0 || height == 0)
    return deck_comp::ImageData::srgb(asset, width, height, std::move(out));
  const std::uint8_t* src = image.bytes->data();
  // Each output pixel averages the source pixels whose centres fall in its
  // footprint; a row of sums at a time keeps the work one pass.
  std::vector<std::uint64_t> sums(std::size_t{width} * 4);
  std::vector<std::uint32_t> counts(width);
  // Each source column is assigned to its output column once, ahead of the loops: 5 columns
  // reduced to 2 map to 0, 0, 0, 1, 1.
  std::vector<std::uint32_t> column(sw);
  for (std::uint32_t x = 0; x < sw; ++x)
    column[x] = std::min(static_cast<std::uint32_t>((std::uint64_t{x} * width) / sw), width - 1);
  std::uint32_t y = 0;
  for (std::uint32_t oy = 0; oy < height; ++oy) {
    // One past the last source row of this output row, rounded up. For 5 rows reduced to 2 the
    // ends are (5 + 1) / 2 = 3 and (10 + 1) / 2 = 5, the same split as for the columns. `y`
    // carries on between output rows, so no source row is read twice.
    const auto end = static_cast<std::uint32_t>((std::uint64_t{oy + 1} * sh + height - 1) / height);
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    for (; y < std::min(end, sh); ++y) {
      const std::uint8_t* row = src + std::size_t{y} * sw * 4;
      for (std::uint32_t x = 0; x < sw; ++x) {
        const std::uint8_t* p = row + std::size_t{x} * 4;
        std::uint64_t* s = &sums[std::size_t{column[x]} * 4];
        const std::uint64_t a = p[3];
        // Colour is weighted by alpha, so the hidden colour of transparent pixels does not bleed
        // into edges. A full channel adds 255 * 255 = 65025, which would overflow a 32-bit sum
        // after some 66,000 pixels.
        s[0] += p[0] * a;
        s[1] += p[1] * a;
        s[2] += p[2] * a;
        s[3] += a;
        ++counts[column[x]];
      }
    }
    for (std::uint32_t ox = 0; ox < width; ++ox) {
      const std::uint64_t* s = &sums[std::size_t{ox} * 4];
      std::uint8_t* d = &out[(std::size_t{oy} * width + ox) * 4];
      const std::uint64_t n = counts[ox];
      // With no source pixel or no opacity the divisions below would be by zero; the pixel keeps
      // the zeros `out` was filled with and is transparent.
      if (n == 0 || s[3] == 0) continue;
      // Adding half the divisor rounds to nearest. One opaque red pixel averaged with one clear
      // pixel has s[0] = 65025 and s[3] = 255, so red stays 255, while alpha becomes (255 + 1) / 2
      // = 128.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] + s[3] / 2) / s[3]);
      d[3] = static_cast<std::uint8_t>((s[3] + n / 2) / n);
    }
  }
  return deck_comp::ImageData::srgb(asset, width, height, std::move(out));
}

std::optional<std::vector<std::uint8_t>> confined_file(const fs::path& folder,
                                                       std::string_view path) {
  const auto full = confined_path(folder, path);
  if (!full) return std::nullopt;
  return read_whole(*full);
}

std::optional<std::vector<std::uint8_t>> image_file(const PictureFolders& folders,
                                                    std::string_view path) {
  // A file that is refused or unreadable in one folder does not stop the search in the next.
  for (const auto& folder : candidate_folders(folders))
    if (auto bytes = confined_file(folder, path)) return bytes;
  return std::nullopt;
}

std::expected<deck_comp::ImageData, std::string> decode_image(deck_model::AssetId asset,
                                                              std::span<const std::uint8_t> bytes) {
  // There is no SVG branch here, unlike in `decode_source`.
  return deck_comp::decode_picture(asset, bytes, kMaxPictureSide, kMaxPicturePixels);
}

std::string placeholder_warning(std::string_view path) {
  return "image '" + std::string(path) + "' is not in the asset table: placeholder";
}

deck_model::AssetId image_id(std::optional<std::uint64_t> session, std::string_view path) {
  // The session is part of the key, so the same path gets a different key in another session.
  const std::string marker = session ? std::to_string(*session) : std::string("none");
  const std::string key = "tsr-image:" + marker + ":" + std::string(path);
  return deck_model::AssetId::from_u128(deck_model::hash::stable_id(key));
}

// Leaves `images_` alone, so each caller writes the path's entry itself. The link in `reduced_of_`
// also stays and finds a source again if the same id is added later.
void PictureTable::forget(deck_model::AssetId asset) {
  sources_.erase(asset);
  held_.erase(asset);
  // A reduced copy was made from the pixels now gone.
  if (const auto reduced = reduced_id(asset); held_.erase(reduced) > 0) dropped_.push_back(reduced);
}

// A reduced id has no source of its own; it counts as having one as long as its full picture does.
bool PictureTable::has_source(deck_model::AssetId asset) const {
  if (sources_.contains(asset)) return true;
  const auto full = reduced_of_.find(asset);
  return full != reduced_of_.end() && sources_.contains(full->second);
}

// A reduced id gives a job that reads the full picture's file and checks its header, but delivers
// under the reduced id at the size from `reduced_size`. Pixels handed in through `store_image`
// have no source, so no job can be made for them.
std::optional<DecodeJob> PictureTable::job_of(deck_model::AssetId asset) const {
  if (const auto source = sources_.find(asset); source != sources_.end()) {
    const Source& found = source->second;
    return DecodeJob{asset, found.path, found.folder, found.fetch, found.header, found.svg, std::nullopt};
  }
  const auto full = reduced_of_.find(asset);
  if (full == reduced_of_.end()) return std::nullopt;
  const auto source = sources_.find(full->second);
  if (source == sources_.end()) return std::nullopt;
  const Source& found = source->second;
  return DecodeJob{asset,        found.path, found.folder, found.fetch, found.header, found.svg,
                   reduced_size(found.header.width, found.header.height)};
}

namespace {

std::uint64_t job_bytes(const DecodeJob& job) {
  // Counts the result that will be held, which for a reduced job is the small copy and not the
  // full picture decoded on the way.
  if (!job.reduced) return job.header.decoded_bytes();
  deck_comp::PictureHeader reduced = job.header;
  reduced.width = job.reduced->first;
  reduced.height = job.reduced->second;
  return reduced.decoded_bytes();
}

void thumbnail_layers(std::vector<deck_model::Layer>& layers,
                      const std::function<void(deck_model::AssetId&)>& swap) {
  // `swap` gets references into the layers, so the callback changes ids in place. Video posters
  // are pictures too, and nested layers are reached by recursion.
  for (auto& layer : layers) {
    if (auto* image = std::get_if<deck_model::LayerKind::Image>(&layer.kind.value)) swap(image->asset);
    if (auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value))
      if (auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value); video && video->poster)
        swap(*video->poster);
    if (auto* children = layer.kind.children()) thumbnail_layers(*children, swap);
  }
}

}  // namespace

deck_model::Slide PictureTable::for_thumbnail(const deck_model::Slide& slide) {
  deck_model::Slide out = slide;
  thumbnail_layers(out.layers, [&](deck_model::AssetId& asset) {
    const auto source = sources_.find(asset);
    // `reduce_image` reads four one-byte channels per pixel, so HDR pictures keep their full id,
    // as do pictures without a source to decode from.
    if (source == sources_.end() || source->second.header.hdr) return;
    const auto& header = source->second.header;
    if (std::max(header.width, header.height) <= kThumbnailSide) return;
    const auto reduced = reduced_id(asset);
    // `job_of` needs this link to get from a reduced id to its full picture, so it must exist
    // before `admit` is given the id.
    reduced_of_.insert_or_assign(reduced, asset);
    asset = reduced;
  });
  return out;
}

std::vector<deck_model::AssetId> PictureTable::take_dropped() {
  std::vector<deck_model::AssetId> out;
  // Swapping empties the list, so an id is handed out once per drop.
  out.swap(dropped_);
  return out;
}

void PictureTable::store_image(const std::string& path, std::optional<deck_comp::ImageData> image) {
  // The path may have stood for another picture, whose source and pixels go first.
  if (const auto it = images_.find(path); it != images_.end() && it->second) forget(it->second->asset);
  if (!image) {
    // The failure is remembered too, and `load` then returns it without looking at the disk.
    images_.insert_or_assign(path, std::nullopt);
    return;
  }
  images_.insert_or_assign(path, tsr_deck::ImageInfo{image->asset, image->width, image->height});
  // The id may still have a source or a reduced copy made from earlier pixels, which the new ones
  // replace.
  forget(image->asset);
  // Read before the image is moved into the table. The entry is marked as given: with no source to
  // decode from again, `make_room` does not evict it and `upload_slide` keeps its pixels.
  const std::uint64_t bytes = image->bytes ? image->bytes->size() : 0;
  held_[image->asset] = Held{std::move(*image), false, true, bytes, ++clock_, false};
}

std::optional<tsr_deck::ImageInfo> PictureTable::load(const PictureFolders& folders,
                                                      std::string_view path) {
  // Failures are cached like successes, so a missing file is not searched for again until its
  // entry is replaced.
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  std::optional<tsr_deck::ImageInfo> info;
  for (const auto& folder : candidate_folders(folders)) {
    const auto bytes = confined_file(folder, path);
    if (!bytes) continue;
    // Only the header is read: the pixels wait for a slide that shows them.
    if (const auto found = header_of(*bytes)) {
      const auto& [header, svg] = *found;
      const auto asset = image_id(path);
      forget(asset);
      sources_.emplace(asset, Source{std::string(path), folder, header, svg, Fetch()});
      info = tsr_deck::ImageInfo{asset, header.width, header.height};
    }
    // The first readable file settles the path, even when it is no picture; later folders are not
    // tried.
    break;
  }
  images_.insert_or_assign(std::string(path), info);
  return info;
}

std::string PictureTable::path_of(deck_model::AssetId asset) const {
  // Pictures stored with their pixels have no source, hence the scan below. An id in neither map,
  // such as a reduced one, gives an empty string.
  if (const auto it = sources_.find(asset); it != sources_.end()) return it->second.path;
  for (const auto& [path, info] : images_)
    if (info && info->asset == asset) return path;
  return std::string();
}

std::uint64_t PictureTable::held_bytes() const {
  std::uint64_t total = 0;
  // A picture held both as pixels and as an upload counts twice: 4 MB then takes 8 MB of the
  // budget.
  for (const auto& [asset, held] : held_)
    total += held.bytes * ((held.pixels ? 1U : 0U) + (held.uploaded ? 1U : 0U));
  return total;
}

std::uint64_t PictureTable::pending_bytes() const {
  std::uint64_t total = 0;
  for (const auto& [asset, held] : held_)
    if (held.pixels) total += held.bytes;
  return total;
}

// Evicts the least recently used pictures until `needed` more bytes fit. The budget is a goal, not
// a guarantee: when nothing more may go, this returns with the table still over it, so a caller
// that must stay within it checks `held_bytes` afterwards, as `admit` does.
void PictureTable::make_room(std::uint64_t needed, std::span<const deck_model::AssetId> keep,
                             const std::function<void(deck_model::AssetId)>* release) {
  while (held_bytes() + needed > budget_) {
    auto victim = held_.end();
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      const Held& held = it->second;
      // Given pixels cannot be decoded again, and a picture still decoding has a `deliver` to
      // come.
      if (held.given || held.decoding || std::find(keep.begin(), keep.end(), it->first) != keep.end()) continue;
      // Without a way to release it, an upload would live on with no entry counting its bytes.
      if (held.uploaded && release == nullptr) continue;
      if (victim == held_.end() || held.last_use < victim->second.last_use) victim = it;
    }
    if (victim == held_.end()) return;
    if (victim->second.uploaded && release != nullptr) (*release)(victim->first);
    held_.erase(victim);
  }
}

std::expected<deck_comp::ImageData, std::string> PictureTable::pixels(deck_model::AssetId asset) {
  if (const auto it = held_.find(asset); it != held_.end() && it->second.pixels) {
    // A hit counts as a use, which moves the picture to the back of the eviction order.
    it->second.last_use = ++clock_;
    return *it->second.pixels;
  }
  const auto source = sources_.find(asset);
  if (source == sources_.end()) return std::unexpected(std::string("the picture is not in the table"));
  // Copied, not referenced: `fail` erases the source from the map and still needs its path
  // afterwards.
  const Source found = source->second;
  const auto fail = [&](std::string why) -> std::expected<deck_comp::ImageData, std::string> {
    // The entry no longer stands for a picture the converter can place.
    forget(asset);
    images_.insert_or_assign(found.path, std::nullopt);
    return std::unexpected(std::move(why));
  };
  // With no release callback, uploaded pictures stay and only decoded pixels make way.
  make_room(found.header.decoded_bytes(), std::span(&asset, 1), nullptr);
  const auto bytes = found.fetch ? found.fetch() : confined_file(found.folder, found.path);
  if (!bytes) return fail("the file can no longer be read");
  auto decoded = decode_source(asset, *bytes, found.svg);
  if (!decoded) return fail(decoded.error());
  if (decoded->width != found.header.width || decoded->height != found.header.height ||
      decoded->hdr != found.header.hdr)
    return fail("the file changed since it was first read");
  Held& held = held_[asset];
  held = Held{*decoded, false, false, found.header.decoded_bytes(), ++clock_, false};
  return std::move(*decoded);
}

std::vector<std::string> PictureTable::upload_slide(const deck_model::Slide& slide,
                                                    deck_comp::compositor::Compositor& compositor,
                                                    const gpu::Device& device, const gpu::Queue& queue) {
  std::vector<deck_model::AssetId> wanted;
  deck_model::drawn_pictures(slide.layers, wanted);
  // Ids the table knows nothing about are passed over without a warning line.
  std::erase_if(wanted, [&](deck_model::AssetId asset) { return !sources_.contains(asset) && !held_.contains(asset); });
  std::vector<std::string> lines;
  const std::function<void(deck_model::AssetId)> release = [&](deck_model::AssetId asset) {
    compositor.remove_image(asset);
  };
  for (const auto asset : wanted) {
    // An upload counts only while the compositor still has the picture; otherwise it is uploaded
    // again.
    if (auto it = held_.find(asset); it != held_.end() && it->second.uploaded && compositor.image_frame(asset)) {
      it->second.last_use = ++clock_;
      continue;
    }
    // Room is made before decoding, so the pixels let go of are freed
    // before new ones are allocated.
    if (const auto it = held_.find(asset); it == held_.end() || !it->second.pixels) {
      if (const auto source = sources_.find(asset); source != sources_.end())
        make_room(source->second.header.decoded_bytes(), wanted, &release);
    }
    // Taken before decoding, because a failed `pixels` forgets the source and clears the path's
    // entry, after which the name could not be found.
    const std::string path = path_of(asset);
    std::optional<deck_comp::ImageData> image;
    if (auto got = pixels(asset)) {
      image = std::move(*got);
    } else {
      lines.push_back("image '" + path + "' is not drawn: " + got.error());
      continue;
    }
    if (auto uploaded = compositor.upload(device, queue, *image); !uploaded) {
      lines.push_back("image '" + path + "' is not drawn: " + uploaded.error().message);
      continue;
    }
    Held& held = held_[asset];
    held.uploaded = true;
    held.last_use = ++clock_;
    // The compositor has the picture now, so the decoded pixels go and it counts once. Given
    // pixels stay, as nothing could bring them back.
    if (!held.given) held.pixels.reset();
  }
  return lines;
}

void PictureTable::add_source(const std::string& path, deck_model::AssetId asset, deck_comp::PictureHeader header,
                              Fetch fetch) {
  if (const auto it = images_.find(path); it != images_.end() && it->second) forget(it->second->asset);
  forget(asset);
  // The bytes come from `fetch`, so there is no folder. The SVG flag is false, so they have to be
  // a raster picture.
  sources_.emplace(asset, Source{path, fs::path(), header, false, std::move(fetch)});
  images_.insert_or_assign(path, tsr_deck::ImageInfo{asset, header.width, header.height});
}

// Decides which wanted pictures to decode now. The first `must` ids belong to the shown slide and
// are admitted even over the budget, the rest only when they fit. Evicted uploads are listed in
// `let_go` for the caller to release. The result of each job has to reach `deliver`, since its
// entry stays marked as decoding, and cannot be evicted, until then.
std::vector<DecodeJob> PictureTable::admit(std::span<const deck_model::AssetId> wanted, std::size_t must,
                                           std::vector<deck_model::AssetId>& let_go) {
  const std::function<void(deck_model::AssetId)> release = [&](deck_model::AssetId asset) {
    let_go.push_back(asset);
  };
  // Back within the budget first, after pictures held beyond it (a whole
  // deck's render) are no longer shown.
  make_room(0, wanted, &release);
  std::vector<DecodeJob> jobs;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const auto asset = wanted[i];
    // Entries still decoding are found here too, so a call every frame starts no second job for
    // the same picture.
    if (const auto it = held_.find(asset); it != held_.end()) {
      it->second.last_use = ++clock_;
      continue;
    }
    auto job = job_of(asset);
    if (!job) continue;
    const std::uint64_t needed = job_bytes(*job);
    // The shown slide's pictures may push out a thumbnail's; a thumbnail's
    // only pictures no slide on screen draws.
    make_room(needed, i < must ? wanted.first(std::min(must, wanted.size())) : wanted, &release);
    // What does not fit waits rather than pushing out another wanted
    // picture, so the same pictures do not take turns every frame.
    if (i >= must && held_bytes() + needed > budget_) continue;
    // Entered as uploaded although the pixels are still to come, so its bytes already count when
    // the next ids are considered.
    held_[asset] = Held{std::nullopt, true, false, needed, ++clock_, true};
    jobs.push_back(std::move(*job));
  }
  return jobs;
}

bool PictureTable::deliver(deck_model::AssetId asset,
                           const std::expected<deck_comp::ImageData, std::string>& result) {
  const auto it = held_.find(asset);
  // The picture may have been forgotten or replaced while it was decoding; false tells the caller
  // not to use the result.
  if (it == held_.end() || !it->second.decoding) return false;
  if (!result) {
    // A reduced copy has no path of its own: its full picture's entry
    // stays for the stage to find out about.
    if (reduced_of_.contains(asset)) {
      held_.erase(it);
      return false;
    }
    // Looked up before `forget` removes the source that holds the path.
    const std::string path = path_of(asset);
    forget(asset);
    images_.insert_or_assign(path, std::nullopt);
    return false;
  }
  // No pixels are kept from `result`; true leaves their use to the caller.
  it->second.decoding = false;
  it->second.last_use = ++clock_;
  return true;
}

std::size_t PictureTable::decoding() const {
  return static_cast<std::size_t>(
      std::count_if(held_.begin(), held_.end(), [](const auto& entry) { return entry.second.decoding; }));
}

std::optional<DecodeJob> PictureTable::decode_again(deck_model::AssetId asset) const {
  const auto held = held_.find(asset);
  // Only a held picture that is not being decoded gets a job, and its entry is left unchanged.
  if (held == held_.end() || held->second.decoding) return std::nullopt;
  return job_of(asset);
}

std::optional<tsr_deck::ImageInfo> PictureTable::lookup(std::string_view path) const {
  // Does not read the disk: a path not loaded yet and one that failed to load both give nullopt.
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  return std::nullopt;
}

std::function<std::optional<tsr_deck::ImageInfo>(std::string_view)> PictureTable::lookup_function()
    const {
  // The function captures `this`, so the table must outlive it and stay at the same address.
  return [this](std::string_view path) { return lookup(path); };
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> PictureTable::image_size(
    deck_model::AssetId asset) const {
  for (const auto& [path, info] : images_)
    if (info && info->asset == asset) return std::pair{info->width, info->height};
  return std::nullopt;
}

}  // namespace tessarine::pictures
