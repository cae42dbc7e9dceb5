// Deck pictures: the picture decoder and a standalone viewer's deck picture
// loader.
//
// `decode_image` turns a PNG, JPEG, WebP or Radiance HDR file into the
// compositor's `ImageData` under fixed limits. The loader finds the picture
// assets that the deck named in `DeckAssets` uses, fetches and decodes them
// on the I/O pool, at most two at a time, and keeps the results in
// `ResolvedSlideImages`, which the render world copies whenever it changes.
// `DeckAssets` is empty unless a viewer host stores a resolver there; then
// the loader is idle. Failures never stop the loader: they end up in the
// picture's status and the other pictures go on loading.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "deck_assets/resolver.hpp"
#include "deck_comp/compositor.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_runtime/asset_task.hpp"
#include "ecs/app.hpp"
#include "ecs/system.hpp"

namespace window {
struct RenderDevice;
}

namespace deck_runtime::fonts {
struct DeckFontLoader;
}

namespace deck_runtime::assets {

using deck_comp::ImageData;

// Limits of `decode_image`.
inline constexpr std::uint32_t kMaxImageSide = 8192;
inline constexpr std::uint64_t kMaxDecoderBytes = 268'435'456;  // 256 MiB
inline constexpr std::uint64_t kMaxImagePixels = 33'554'432;
// The texture limit assumed without a render device.
inline constexpr std::uint32_t kDefaultTextureLimit = 8192;
// Picture decodes in flight per loader.
inline constexpr std::size_t kMaxImageTasks = 2;

// PNG, JPEG and WebP become 8-bit sRGB RGBA (gray replicated, missing alpha
// opaque, 16-bit channels reduced to 8 bits); Radiance HDR becomes linear
// half-float RGBA with alpha 1 and each colour channel limited to
// 0 … 65504. Errors: the decoder's own texts (unrecognised format, a side
// above 8192, more decoder memory than 256 MiB, a damaged file), and
// "unsupported image dimensions {} × {}" above 33,554,432 pixels.
std::expected<ImageData, std::string> decode_image(deck_model::AssetId asset, std::span<const std::uint8_t> bytes);

// Deck's asset source of a viewer host; empty by default.
struct DeckAssets {
  static constexpr const char* ecs_type_name = "deck_runtime::assets::DeckAssets";
  std::optional<deck_assets::AssetResolver> resolver;
};

// The decoded pictures by asset id; the pixel buffers are shared, so copies
// are cheap.
struct ResolvedSlideImages {
  static constexpr const char* ecs_type_name = "deck_runtime::assets::ResolvedSlideImages";
  std::map<deck_model::AssetId, ImageData> images;
};

struct ImageUse {
  deck_model::SlideId slide;
  deck_model::LayerId layer;
  friend bool operator==(const ImageUse&, const ImageUse&) = default;
};

class ImageLoadError {
 public:
  struct Resolve {
    deck_assets::ResolveError error;
  };
  struct Decode {
    std::string text;
  };

  static ImageLoadError resolve(deck_assets::ResolveError error) { return ImageLoadError(Resolve{std::move(error)}); }
  static ImageLoadError decode(std::string text) { return ImageLoadError(Decode{std::move(text)}); }

  const Resolve* as_resolve() const { return std::get_if<Resolve>(&value_); }
  const Decode* as_decode() const { return std::get_if<Decode>(&value_); }
  // The resolver's text, or the decode text as it is.
  std::string display() const;

 private:
  explicit ImageLoadError(std::variant<Resolve, Decode> value) : value_(std::move(value)) {}
  std::variant<Resolve, Decode> value_;
};

struct ImageReadiness {
  struct Queued {};
  struct Ready {};
  struct TooLarge {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t limit = 0;
  };
  struct Failed {
    ImageLoadError error;
  };
  std::variant<Queued, Ready, TooLarge, Failed> value;

  bool queued() const { return std::holds_alternative<Queued>(value); }
  bool ready() const { return std::holds_alternative<Ready>(value); }
  const TooLarge* too_large() const { return std::get_if<TooLarge>(&value); }
  const Failed* failed() const { return std::get_if<Failed>(&value); }
};

struct ImageStatus {
  std::vector<ImageUse> uses;         // each (slide, layer) once in a row
  std::optional<std::string> source;  // the asset's path; none when the deck lacks the id
  ImageReadiness readiness;
};

using ImageStatuses = std::map<deck_model::AssetId, ImageStatus>;
using ImageResult = std::expected<ImageData, ImageLoadError>;

// Records the pictures of `layers` (recursive over groups) into `statuses`,
// queueing each id the first time it is seen; see the source for the order.
void collect_image_uses(const deck_assets::AssetResolver& resolver, deck_model::SlideId slide,
                        const std::vector<deck_model::Layer>& layers,
                        std::optional<deck_model::AssetId> inherited_panorama, ImageStatuses& statuses,
                        std::deque<deck_model::AssetId>& queue);

// The job of one picture: look the asset up, check it is a picture, read its
// bytes and decode them. Blocks; runs on the I/O pool.
ImageResult load_image(const deck_assets::AssetResolver& resolver, deck_model::AssetId id);

struct DeckImageLoader {
  static constexpr const char* ecs_type_name = "deck_runtime::assets::DeckImageLoader";

  std::deque<deck_model::AssetId> queue;  // still to load, in discovery order
  std::vector<std::pair<deck_model::AssetId, AssetTask<ImageResult>>> tasks;  // in flight, at most 2
  std::optional<deck_assets::AssetResolver> resolver;
  std::optional<std::uint64_t> generation;  // of `resolver`, for which `statuses` was built
  ImageStatuses statuses;
  bool reset = false;  // the deck changed identity: decoded pictures go at the next rebuild

  // Switches to `resolver`: in-flight loads are dropped (cancelled) and the
  // next frame rebuilds; statuses and pictures stay until then.
  void set_resolver(std::optional<deck_assets::AssetResolver> next);
};

// Systems, PreUpdate, chained in this order.
void sync_deck_assets(ecs::Res<DeckAssets> assets, ecs::ResMut<DeckImageLoader> loader,
                      ecs::ResMut<fonts::DeckFontLoader> font_loader);
void load_deck_images(ecs::ResMut<DeckImageLoader> loader, ecs::ResMut<ResolvedSlideImages> images,
                      ecs::OptRes<ecs::EventLoopProxy> proxy, ecs::OptRes<window::RenderDevice> device);

// Registers `DeckAssets`, `DeckImageLoader`, `ResolvedSlideImages`,
// `DeckFontLoader` and `DeckFonts`, the three systems in PreUpdate, and the
// render world's copies of `DeckAssets`, `ResolvedSlideImages` and
// `DeckFonts` (added after the render plugin, when there is one).
class DeckAssetsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "deck_runtime::assets::DeckAssetsPlugin"; }
};

}  // namespace deck_runtime::assets
