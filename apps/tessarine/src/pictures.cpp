#include "tessarine/pictures.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "deck_comp/decode.hpp"
#include "deck_model/hash.hpp"
#include "tsr_model/resources.hpp"

namespace tessarine::pictures {

namespace fs = std::filesystem;

PictureFolders PictureFolders::for_deck(const std::optional<fs::path>& deck_file) {
  PictureFolders folders;
  folders.asset_root = tsr_model::resources::asset_root();
  if (deck_file && deck_file->has_parent_path()) folders.deck_folder = deck_file->parent_path();
  return folders;
}

namespace {

// True when `inside` is `base` or below it; both canonical.
bool within(const fs::path& base, const fs::path& inside) {
  auto b = base.begin();
  auto i = inside.begin();
  for (; b != base.end(); ++b, ++i)
    if (i == inside.end() || *b != *i) return false;
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> confined_file(const fs::path& folder,
                                                       std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos ||
      path.find("://") != std::string_view::npos)
    return std::nullopt;
  const fs::path relative{std::string(path)};
  if (relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
  if (std::any_of(relative.begin(), relative.end(),
                  [](const fs::path& part) { return part == ".."; }))
    return std::nullopt;
  std::error_code error;
  const fs::path base = fs::canonical(folder, error);
  if (error) return std::nullopt;
  // Links are resolved before the check, so one pointing out is refused.
  const fs::path full = fs::canonical(base / relative, error);
  if (error || !within(base, full)) return std::nullopt;
  if (!fs::is_regular_file(full, error) || error) return std::nullopt;
  const auto size = fs::file_size(full, error);
  if (error || size > kMaxPictureFileBytes) return std::nullopt;
  std::ifstream in(full, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::uint8_t>> image_file(const PictureFolders& folders,
                                                    std::string_view path) {
  if (folders.asset_root)
    if (auto bytes = confined_file(*folders.asset_root, path)) return bytes;
  if (folders.deck_folder) {
    if (auto bytes = confined_file(*folders.deck_folder, path)) return bytes;
    if (auto bytes = confined_file(*folders.deck_folder / "assets", path)) return bytes;
  }
  return std::nullopt;
}

std::expected<deck_comp::ImageData, std::string> decode_image(deck_model::AssetId asset,
                                                              std::span<const std::uint8_t> bytes) {
  return deck_comp::decode_picture(asset, bytes, kMaxPictureSide, kMaxPicturePixels);
}

std::string placeholder_warning(std::string_view path) {
  return "image '" + std::string(path) + "' is not in the asset table: placeholder";
}

deck_model::AssetId image_id(std::optional<std::uint64_t> session, std::string_view path) {
  const std::string marker = session ? std::to_string(*session) : std::string("none");
  const std::string key = "tsr-image:" + marker + ":" + std::string(path);
  return deck_model::AssetId::from_u128(deck_model::hash::stable_id(key));
}

void PictureTable::store_image(const std::string& path, std::optional<deck_comp::ImageData> image) {
  if (!image) {
    images_.insert_or_assign(path, std::nullopt);
    return;
  }
  images_.insert_or_assign(path, tsr_deck::ImageInfo{image->asset, image->width, image->height});
  const auto same = [&](const deck_comp::ImageData& held) { return held.asset == image->asset; };
  if (auto it = std::find_if(slide_images_.begin(), slide_images_.end(), same);
      it != slide_images_.end())
    *it = std::move(*image);
  else
    slide_images_.push_back(std::move(*image));
}

std::optional<tsr_deck::ImageInfo> PictureTable::load(const PictureFolders& folders,
                                                      std::string_view path) {
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  std::optional<deck_comp::ImageData> image;
  if (auto bytes = image_file(folders, path))
    if (auto decoded = decode_image(image_id(path), *bytes)) image = std::move(*decoded);
  store_image(std::string(path), std::move(image));
  return lookup(path);
}

std::optional<tsr_deck::ImageInfo> PictureTable::lookup(std::string_view path) const {
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  return std::nullopt;
}

std::function<std::optional<tsr_deck::ImageInfo>(std::string_view)> PictureTable::lookup_function()
    const {
  return [this](std::string_view path) { return lookup(path); };
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> PictureTable::image_size(
    deck_model::AssetId asset) const {
  for (const auto& [path, info] : images_)
    if (info && info->asset == asset) return std::pair{info->width, info->height};
  return std::nullopt;
}

}  // namespace tessarine::pictures
