// Which pictures a document names, where their bytes are and how they are
// decoded.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <variant>

#include "common/utf8.hpp"
#include "deck_effects/fx/grade.hpp"
#include "deck_runtime/assets.hpp"
#include "ecs/log.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/pictures.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/slide_memo.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/assets.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/decoration_images.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_svg/svg.hpp"

namespace tessarine::engine {

namespace {

bool names_picture(std::string_view text) { return !text.empty() && text != "none"; }

std::string lowered(std::string_view name) {
  std::string out(name);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

namespace {

struct SlidePictures {
  std::optional<std::string> background;
  std::vector<std::string> decorations;
};

// A slide's background and decoration pictures: the picture list is asked
// for on every change of the document and these read the slide's whole
// look from the store.
const SlidePictures& slide_pictures(const state::Studio& studio, const tsr_model::deck::Slide& slide) {
  static SlideMemo<SlidePictures> kept;
  return kept.get(studio, slide, [&] {
    const auto& props = studio->props;
    SlidePictures pictures;
    const auto effective = tsr_model::resolve::effective(props, tsr_model::props::Target::slide(slide.key),
                                                         "background_image", "slide");
    if (effective.value) pictures.background = effective.value->display();
    for (const auto& path : tsr_deck::decoration_images(props, slide)) pictures.decorations.push_back(path);
    return pictures;
  });
}

}  // namespace

std::vector<std::string> image_paths(const state::Studio& studio, std::span<const tsr_blocks::Block> blocks) {
  std::vector<std::string> out;
  const auto add = [&](std::string text) {
    if (names_picture(text)) out.push_back(std::move(text));
  };
  const auto& props = studio->props;
  // Embedded pictures.
  for (const auto& block : blocks) {
    for (const auto& embed : block.embeds) {
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value)) add(image->path);
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value)) add(image->path);
    }
  }
  // The theme's surface maps.
  if (const auto* theme = tsr_model::themes::chosen(props))
    for (auto& value : theme->surface_images_with(&props)) add(std::move(value));
  // Surface-map properties: texts only.
  for (const auto& target : props.targets()) {
    for (const auto& key : props.keys(target)) {
      if (!tsr_deck::surface_image_key(key)) continue;
      const auto value = props.get(target, key);
      if (!value) continue;
      if (const auto text = value->as_str()) add(std::string(*text));
    }
  }
  // Slide backgrounds, then decoration pictures. The resolved look carries
  // no background picture of its own: its background is a colour, so that
  // source adds nothing.
  std::vector<const SlidePictures*> per_slide;
  per_slide.reserve(studio->deck.slides.size());
  for (const auto& slide : studio->deck.slides) per_slide.push_back(&slide_pictures(studio, slide));
  for (const auto* pictures : per_slide)
    if (pictures->background) add(*pictures->background);
  for (const auto* pictures : per_slide)
    for (const auto& path : pictures->decorations) add(path);
  // Effect pictures, sorted and once each.
  for (auto& path : tsr_deck::effects::image_paths(props)) add(std::move(path));
  // Video posters, by video name.
  for (const auto& [video, poster] : studio->assets.video_posters()) add(poster.image);
  return out;
}

pictures::Fetch image_fetch(const state::Studio& studio, std::string_view path) {
  // A name the document manages (its media, its asset table, or a shared
  // manifest's name not downloaded yet) is answered by the table only,
  // even when a file of that name lies beside the document.
  if (sync::assets::manages_media(studio, path)) {
    auto bytes = studio->assets.get(path);
    return [bytes = std::move(bytes)]() -> std::optional<std::vector<std::uint8_t>> {
      if (!bytes) return std::nullopt;
      return *bytes;
    };
  }
  std::optional<std::filesystem::path> folder;
  if (studio->path && studio->path->has_parent_path()) folder = studio->path->parent_path();
  return [path = std::string(path), folder = std::move(folder)]() -> std::optional<std::vector<std::uint8_t>> {
    if (auto bytes = tsr_deck::theme_assets::image(path)) return bytes;
    if (auto bytes = platform::native::image_bytes(path)) return bytes;
    if (folder) {
      if (auto bytes = pictures::confined_file(*folder, path)) return bytes;
      if (auto bytes = pictures::confined_file(*folder / "assets", path)) return bytes;
    }
    return std::nullopt;
  };
}

std::optional<std::vector<std::uint8_t>> image_file(const state::Studio& studio, std::string_view path) {
  return image_fetch(studio, path)();
}

std::optional<deck_comp::ImageData> surface_image(deck_model::AssetId asset, std::string_view name,
                                                  std::span<const std::uint8_t> bytes) {
  const std::string_view head{reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 10)};
  if (lowered(name).ends_with(".hdr") || head.starts_with("#?RADIANCE") || head.starts_with("#?RGBE")) {
    auto decoded = deck_runtime::assets::decode_image(asset, bytes);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
  }
  auto decoded = decode_image(name, bytes);
  if (!decoded) return std::nullopt;
  return deck_comp::ImageData::srgb(asset, decoded->width, decoded->height, std::move(decoded->rgba));
}

std::optional<Decoded> decode_image(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::string lower = lowered(name);
  const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  if (lower.ends_with(".svg")) {
    auto picture = tsr_svg::rasterize(text);
    if (!picture) return std::nullopt;
    return Decoded{picture->width, picture->height, std::move(picture->bytes)};
  }
  if (lower.ends_with(".cube")) {
    if (!common::is_valid_utf8(text)) return std::nullopt;
    auto lut = deck_effects::fx::grade::cube_to_image(text);
    if (!lut) {
      ecs::log::warn(std::string(name) + ": " + lut.error());
      return std::nullopt;
    }
    return Decoded{lut->width, lut->height, std::move(lut->rgba)};
  }
  auto decoded = pictures::decode_image(deck_model::AssetId{}, bytes);
  if (!decoded || decoded->hdr || !decoded->bytes) return std::nullopt;
  return Decoded{decoded->width, decoded->height, *decoded->bytes};
}

}  // namespace tessarine::engine
