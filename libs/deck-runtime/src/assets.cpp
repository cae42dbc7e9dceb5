#include "deck_runtime/assets.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "deck_comp/decode.hpp"
#include "deck_runtime/fonts.hpp"
#include "deck_model/deck.hpp"
#include "ecs/log.hpp"
#include "ecs/render.hpp"
#include "window/render.hpp"

namespace deck_runtime::assets {

using deck_model::AssetId;

namespace {

// What the landed decoders allocate per pixel while decoding: the RGBA
// output for the 8-bit formats; for Radiance HDR the RGBE texels and the
// half-float output together.
std::uint64_t decoder_bytes_per_pixel(deck_comp::PictureFormat format) {
  return format == deck_comp::PictureFormat::Radiance ? 12 : 4;
}

}  // namespace

std::expected<ImageData, std::string> decode_image(AssetId asset, std::span<const std::uint8_t> bytes) {
  const auto format = deck_comp::sniff_picture(bytes);
  // The decoder's memory budget becomes a pixel limit it checks from the
  // header, before any pixel is allocated; an unrecognised file gets the
  // decoder's own text.
  const std::uint64_t budget_pixels = format ? kMaxDecoderBytes / decoder_bytes_per_pixel(*format) : 0;
  const auto refused = [](std::uint32_t width, std::uint32_t height) {
    return std::unexpected("unsupported image dimensions " + std::to_string(width) + " × " + std::to_string(height));
  };
  // Too many pixels is known from the header, before anything is allocated.
  if (const auto header = deck_comp::picture_header(bytes, kMaxImageSide, budget_pixels);
      header && std::uint64_t{header->width} * header->height > kMaxImagePixels)
    return refused(header->width, header->height);
  auto decoded = deck_comp::decode_picture(asset, bytes, kMaxImageSide, budget_pixels);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  const std::uint64_t pixels = std::uint64_t{decoded->width} * decoded->height;
  if (decoded->width == 0 || decoded->height == 0 || pixels > kMaxImagePixels)
    return refused(decoded->width, decoded->height);
  return decoded;
}

std::string ImageLoadError::display() const {
  if (const auto* r = as_resolve()) return r->error.display();
  return std::get<Decode>(value_).text;
}

void collect_image_uses(const deck_assets::AssetResolver& resolver, deck_model::SlideId slide,
                        const std::vector<deck_model::Layer>& layers, std::optional<AssetId> inherited_panorama,
                        ImageStatuses& statuses, std::deque<AssetId>& queue) {
  for (const deck_model::Layer& layer : layers) {
    std::vector<AssetId> ids;
    if (const auto* image = std::get_if<deck_model::LayerKind::Image>(&layer.kind.value)) {
      ids.push_back(image->asset);
    } else if (const auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value)) {
      if (const auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value))
        if (video->poster) ids.push_back(*video->poster);
    }
    for (const AssetId id : layer.surface_images()) ids.push_back(id);
    if (inherited_panorama && layer.extrusion) ids.push_back(*inherited_panorama);

    for (const AssetId id : ids) {
      auto [entry, inserted] = statuses.try_emplace(id);
      if (inserted) {
        queue.push_back(id);
        if (auto asset = resolver.asset(id)) entry->second.source = (*asset)->path;
      }
      const ImageUse use{slide, layer.id};
      auto& uses = entry->second.uses;
      if (uses.empty() || uses.back() != use) uses.push_back(use);
    }

    if (const auto* children = layer.kind.children()) {
      // Children of a group scene reflect that scene's environment.
      const std::optional<AssetId> passed = layer.scene_3d ? layer.scene_3d->reflections.panorama : inherited_panorama;
      collect_image_uses(resolver, slide, *children, passed, statuses, queue);
    }
  }
}

ImageResult load_image(const deck_assets::AssetResolver& resolver, AssetId id) {
  auto asset = resolver.asset(id);
  if (!asset) return std::unexpected(ImageLoadError::resolve(std::move(asset.error())));
  if ((*asset)->kind != deck_model::AssetKind::Image)
    return std::unexpected(ImageLoadError::resolve(
        deck_assets::ResolveError::wrong_kind(id, (*asset)->kind, deck_model::AssetKind::Image)));
  auto bytes = resolver.resolve_asset(id).get();
  if (!bytes) return std::unexpected(ImageLoadError::resolve(std::move(bytes.error())));
  auto decoded = decode_image(id, **bytes);
  if (!decoded) return std::unexpected(ImageLoadError::decode(std::move(decoded.error())));
  return std::move(*decoded);
}

void DeckImageLoader::set_resolver(std::optional<deck_assets::AssetResolver> next) {
  const bool identity_changed = resolver.has_value() != next.has_value() ||
                                (resolver && next && resolver->deck().id != next->deck().id);
  if (identity_changed) reset = true;
  resolver = std::move(next);
  generation.reset();
  queue.clear();
  tasks.clear();
}

void sync_deck_assets(ecs::Res<DeckAssets> assets, ecs::ResMut<DeckImageLoader> loader,
                      ecs::ResMut<fonts::DeckFontLoader> font_loader) {
  if (!assets.is_changed()) return;
  if (assets.is_added() && !assets->resolver) return;
  loader->set_resolver(assets->resolver);
  font_loader->set_resolver(assets->resolver);
}

namespace {

bool same_source(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

// A decoded picture may have gone stale: the deck changed identity, the
// picture left the deck, was not in the old one, or its file changed name.
bool stale(const DeckImageLoader& loader, const ImageStatuses& fresh, AssetId id) {
  if (loader.reset) return true;
  const auto old_status = loader.statuses.find(id);
  const auto new_status = fresh.find(id);
  if (old_status == loader.statuses.end() || new_status == fresh.end()) return true;
  return !same_source(old_status->second.source, new_status->second.source);
}

void rebuild(DeckImageLoader& loader, ResolvedSlideImages& images, bool& images_changed, std::uint64_t generation) {
  loader.generation = generation;
  loader.tasks.clear();
  loader.queue.clear();

  ImageStatuses fresh;
  const deck_model::Deck& deck = loader.resolver->deck();
  for (const deck_model::Slide& slide : deck.slides) {
    std::optional<AssetId> panorama;
    if (slide.surface_studio) panorama = slide.surface_studio->reflections.panorama;
    collect_image_uses(*loader.resolver, slide.id, slide.layers, panorama, fresh, loader.queue);
  }

  const bool any_stale = std::ranges::any_of(images.images, [&](const auto& entry) {
    return stale(loader, fresh, entry.first);
  });
  if (any_stale) {
    images_changed = true;
    std::erase_if(images.images, [&](const auto& entry) { return stale(loader, fresh, entry.first); });
  }
  loader.reset = false;
  loader.statuses = std::move(fresh);
}

std::uint32_t texture_limit(const ecs::OptRes<window::RenderDevice>& device) {
  if (!device || !device->device.core) return kDefaultTextureLimit;
  return device->device.limits().max_texture_dimension_2d;
}

}  // namespace

void load_deck_images(ecs::ResMut<DeckImageLoader> loader_res, ecs::ResMut<ResolvedSlideImages> images_res,
                      ecs::OptRes<ecs::EventLoopProxy> proxy, ecs::OptRes<window::RenderDevice> device) {
  // Read without marking: only real changes reach the render world.
  DeckImageLoader& loader = loader_res.bypass_change_detection();
  ResolvedSlideImages& images = images_res.bypass_change_detection();
  bool images_changed = false;

  if (!loader.resolver) {
    if (loader.reset) {
      loader.statuses.clear();
      images.images.clear();
      loader.reset = false;
      images_res.set_changed();
    }
    return;
  }

  const std::uint64_t current = loader.resolver->generation();
  if (loader.generation != current) rebuild(loader, images, images_changed, current);

  const std::uint32_t limit = texture_limit(device);
  std::vector<std::pair<AssetId, AssetTask<ImageResult>>> still_running;
  for (auto& [id, task] : loader.tasks) {
    AssetPoll<ImageResult> polled = task.poll();
    if (polled.pending()) {
      still_running.emplace_back(id, std::move(task));
      continue;
    }
    ImageResult result = polled.ready() ? std::move(*polled.value)
                                        : std::unexpected(ImageLoadError::decode("image loader task stopped"));
    // A result for an older generation of the deck's assets is stale.
    if (loader.generation != loader.resolver->generation()) continue;
    // The rebuild that queued the id made its entry.
    const auto entry = loader.statuses.find(id);
    if (entry == loader.statuses.end()) continue;
    ImageStatus& status = entry->second;
    if (!result) {
      status.readiness.value = ImageReadiness::Failed{std::move(result.error())};
    } else if (result->width > limit || result->height > limit) {
      status.readiness.value = ImageReadiness::TooLarge{result->width, result->height, limit};
    } else {
      images.images.insert_or_assign(id, std::move(*result));
      images_changed = true;
      status.readiness.value = ImageReadiness::Ready{};
    }
  }
  loader.tasks = std::move(still_running);

  while (loader.tasks.size() < kMaxImageTasks && !loader.queue.empty()) {
    const AssetId id = loader.queue.front();
    loader.queue.pop_front();
    auto task = AssetTask<ImageResult>::spawn_waking(
        [resolver = *loader.resolver, id] { return load_image(resolver, id); },
        AssetWake::new_(proxy.get()));
    loader.tasks.emplace_back(id, std::move(task));
  }

  loader_res.set_changed();
  if (images_changed) images_res.set_changed();
}

void DeckAssetsPlugin::build(ecs::App& app) {
  app.init_resource<DeckAssets>();
  app.init_resource<DeckImageLoader>();
  app.init_resource<ResolvedSlideImages>();
  app.init_resource<fonts::DeckFontLoader>();
  app.init_resource<fonts::DeckFonts>();
  app.add_systems(ecs::PreUpdate,
                  ecs::chain(ecs::system("deck_runtime::assets::sync_deck_assets", sync_deck_assets),
                             ecs::system("deck_runtime::assets::load_deck_images", load_deck_images),
                             ecs::system("deck_runtime::fonts::load_deck_fonts", fonts::load_deck_fonts)));
  ecs::extract_resource<DeckAssets>(app);
  ecs::extract_resource<ResolvedSlideImages>(app);
  ecs::extract_resource<fonts::DeckFonts>(app);
}

}  // namespace deck_runtime::assets
