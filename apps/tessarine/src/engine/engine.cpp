/*
 * Converts document slides into drawable ones and looks after the pictures, fonts and theme files
 * they need. Pictures have to be loaded before a conversion, because the converter asks for their
 * ids and sizes by path and takes a path without an entry as missing. Sizes live in images_, while
 * the pixels live in the SlideImages list that callers pass in, and the two are kept in step here.
 * With window pictures on, loading a raster picture may record just its header; show_pictures then
 * queues the decoding, a later call collects the result, and release_uploaded drops the pixels
 * once they are uploaded. Raising asset_revision is how a change of pictures or theme reaches the
 * slide conversion keys.
 */
#include "tessarine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>
#include <utility>
#include <variant>

#include "deck_comp/decode.hpp"
#include "deck_model/hash.hpp"
#include "ecs/log.hpp"
#include "tessarine/engine/media.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/engine/window_pictures.hpp"
#include "tessarine/open_deck.hpp"
#include "tessarine/pictures.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_svg/svg.hpp"

namespace tessarine::engine {

using tsr_document_session::SessionId;

// The mutex sits on the heap because std::mutex cannot be moved, while the engine can.
Engine::Engine()
    : fonts_mutex_(std::make_unique<std::mutex>()),
      fonts_(std::make_unique<deck_text::Fonts>(open::conversion_fonts())) {}

Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

// The returned guard holds the lock for as long as it lives. The mutex is not recursive, so code
// holding a guard must not call fonts() again on the same thread, nor keep the fonts reference
// after the guard is gone.
FontsGuard Engine::fonts() { return FontsGuard{std::unique_lock(*fonts_mutex_), *fonts_}; }

// A path with a loaded picture answers first. Otherwise the path is tried as a video, whose poster
// stands in for it. An entry recorded as failed falls through to the same poster lookup.
std::optional<tsr_deck::ImageInfo> Engine::picture(std::string_view path) const {
  if (const auto it = images_.find(std::string(path)); it != images_.end() && it->second) return it->second;
  if (const auto it = asset_images_.find(tsr_deck::media::video_asset(path)); it != asset_images_.end())
    return it->second;
  return std::nullopt;
}

// The result captures this engine and refers to the locked fonts, so it must not outlive either
// the engine or the caller's FontsGuard.
tsr_deck::layout::ConvertContext Engine::context(bool editing, bool reduce_motion, deck_text::Fonts& fonts) {
  return tsr_deck::layout::ConvertContext{fonts, [this](std::string_view path) { return picture(path); }, editing,
                                          reduce_motion};
}

tsr_deck::ConvertedSlide Engine::convert_slide(const tsr_model::deck::Slide& slide,
                                               std::span<const tsr_blocks::Block> blocks,
                                               const tsr_model::props::Props& props, bool preview) {
  auto guard = fonts();
  auto options = context(preview, reduce_motion_, guard.fonts);
  auto converted = tsr_deck::convert_slide(slide, blocks, props, options);
  bind_posters(converted.slide.layers, asset_images_);
  // Window captures stay still and grey in the editor unless asked live.
  if (preview) preview_windows(converted.slide.layers, converted.map, props);
  return converted;
}

tsr_deck::Converted Engine::convert_deck_as(const tsr_model::deck::Deck& deck,
                                            std::span<const tsr_blocks::Block> blocks,
                                            const tsr_model::props::Props& props, bool editing,
                                            bool reduce_motion, bool flat,
                                            std::optional<std::uint64_t> cache_key) {
  // The converter has no switch for leaving out Make 3D and extrusion yet;
  // a flat request converts the deck as it is.
  (void)flat;
  auto guard = fonts();
  auto options = context(editing, reduce_motion, guard.fonts);
  auto converted = [&] {
    if (!cache_key) return tsr_deck::convert(deck, blocks, props, options);
    // Editing and non-editing conversions keep separate caches, so switching between the two does
    // not make them overwrite each other's slides.
    auto& cache = deck_caches_[editing ? 1 : 0];
    if (!cache) cache = std::make_unique<tsr_deck::SlideCache>();
    // Pictures, posters and scene assets are what a conversion reads beside
    // the document and its properties.
    deck_model::hash::SipHasher13 key;
    // A picture that arrives changes no document revision. Mixing both asset revisions into the
    // key stops slides converted without it from being reused.
    for (const std::uint64_t part : {*cache_key, asset_revision, scene_asset_revision_})
      key.write(std::span(reinterpret_cast<const std::uint8_t*>(&part), sizeof part));
    return tsr_deck::convert(deck, blocks, props, options, *cache, key.finish());
  }();
  for (auto& slide : converted.deck.slides) bind_posters(slide.layers, asset_images_);
  converted.deck.assets = asset_table();
  return converted;
}

std::vector<deck_model::EffectInstance> Engine::final_effects(const tsr_model::props::Props& props) const {
  // Filled by the call and then dropped; callers of this method get the effects alone.
  std::vector<std::string> warnings;
  return tsr_deck::effects::final_effects(
      props,
      [this](std::string_view path) -> std::optional<deck_model::AssetId> {
        if (const auto info = picture(path)) return info->asset;
        return std::nullopt;
      },
      warnings);
}

void Engine::set_reduce_motion(bool value) {
  if (value == reduce_motion_) return;
  reduce_motion_ = value;
  // With no stored key, the next convert_current finds a mismatch and converts the slide again,
  // though the document itself has not changed.
  converted.reset();
}

std::optional<SessionId> Engine::converted_session() const {
  if (!converted) return std::nullopt;
  return SessionId{converted->session};
}

// Pictures.

deck_model::AssetId Engine::image_id(std::string_view path) const {
  // The current session is part of the request, so restore_images has to have run for the right
  // document first.
  return pictures::image_id(image_session_ ? std::optional(image_session_->value) : std::nullopt, path);
}

// A missing image is stored as an empty entry instead of being left out. That lets load_images
// tell a path that failed from one it has not tried yet.
void Engine::store_image(const std::string& path, std::optional<deck_comp::ImageData> image, SlideImages& list) {
  if (window_)
    if (const auto it = images_.find(path); it != images_.end() && it->second)
      window_->table.forget_picture(it->second->asset);
  if (!image) {
    images_.insert_or_assign(path, std::nullopt);
    return;
  }
  images_.insert_or_assign(path, tsr_deck::ImageInfo{image->asset, image->width, image->height});
  // Copied out first, since the key would otherwise refer into the object that is being moved
  // from.
  const auto asset = image->asset;
  list.images.insert_or_assign(asset, std::move(*image));
}

// Swaps the active document's pictures with those parked for another. Going from A to B parks A's
// tables under A and takes B's out of the map, or starts empty if B has none, so the active
// session has no parked entry. The theme name travels along, so that changing documents is not
// mistaken for changing theme.
void Engine::restore_images(std::optional<SessionId> session) {
  if (session == image_session_) return;
  ParkedImages next;
  if (session) {
    if (auto it = session_images_.find(*session); it != session_images_.end()) {
      next = std::move(it->second);
      session_images_.erase(it);
    }
  }
  ParkedImages old{std::move(images_), std::move(image_theme_), std::move(asset_images_)};
  images_ = std::move(next.images);
  image_theme_ = std::move(next.image_theme);
  asset_images_ = std::move(next.asset_images);
  const auto previous = image_session_;
  image_session_ = session;
  if (previous) session_images_.insert_or_assign(*previous, std::move(old));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> Engine::image_size(deck_model::AssetId asset) const {
  for (const auto& [path, info] : images_)
    if (info && info->asset == asset) return std::pair{info->width, info->height};
  return std::nullopt;
}

// Unlike picture(), this does not fall back to a video's poster.
std::optional<deck_model::AssetId> Engine::picker_image_asset(std::string_view path) const {
  if (const auto it = images_.find(std::string(path)); it != images_.end() && it->second) return it->second->asset;
  return std::nullopt;
}

std::vector<deck_model::Asset> Engine::asset_table() const {
  // The views point at the keys of images_, which must not change until the paths have been copied
  // into the result.
  std::vector<std::pair<std::string_view, deck_model::AssetId>> pictures;
  for (const auto& [path, info] : images_)
    if (info) pictures.emplace_back(path, info->asset);
  // Byte order: a path sorts before every longer path it begins.
  std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<deck_model::Asset> out;
  out.reserve(pictures.size() + videos.size());
  for (const auto& [path, id] : pictures) out.push_back({id, deck_model::AssetKind::Image, std::string(path)});
  for (const auto& video : videos) out.push_back({tsr_deck::media::video_asset(video), deck_model::AssetKind::Video, video});
  return out;
}

// Looks at parked sessions alone. A closed document that is still the active one is not reported
// until restore_images has parked it.
std::vector<SessionId> Engine::closed_sessions(std::span<const SessionId> open) const {
  std::vector<SessionId> out;
  for (const auto& [session, parked] : session_images_)
    if (std::find(open.begin(), open.end(), session) == open.end()) out.push_back(session);
  return out;
}

// Frees the pixels, the SVG source and the table entry of every loaded picture before the parked
// record goes, as that record is what lists their ids.
void Engine::forget_sessions(std::span<const SessionId> closed, SlideImages& list) {
  for (const auto session : closed) {
    const auto it = session_images_.find(session);
    if (it == session_images_.end()) continue;
    for (const auto& [path, info] : it->second.images) {
      if (!info) continue;
      list.images.erase(info->asset);
      svg_pictures_.erase(info->asset);
      if (window_) window_->table.forget_picture(info->asset);
    }
    session_images_.erase(it);
  }
}

namespace {

bool is_theme_picture(std::string_view path) {
  return path.starts_with("theme-artwork:") || tsr_deck::theme_assets::image_path(path).has_value();
}

// The suffix must be given in lower case, because just the name's ASCII capitals are lowered:
// "Logo.SVG" matches ".svg", but no name can match ".SVG".
bool ends_with_lowered(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const auto tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// This is a view, not a copy, so the text must outlive it.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Brings images_ up to date with the paths the document refers to, then rebuilds the video posters
// from it. Paths already loaded cost one lookup, so calling it again without changes reads no
// picture.
void Engine::load_images(state::Studio& studio, std::span<const tsr_blocks::Block> blocks, SlideImages& list,
                         Pixels pixels) {
  // Must come first: the lookups below use images_, and the ids depend on image_session_.
  restore_images(studio->id);
  std::unordered_set<std::string> referenced;
  for (auto& path : image_paths(studio, blocks)) referenced.insert(std::move(path));

  const auto* theme = tsr_model::themes::chosen(studio->props);
  std::optional<std::string> theme_name;
  if (theme) theme_name = theme->id();
  // On a theme change, the old theme's pictures go unless the document still refers to them.
  // Pictures that are not the theme's stay loaded.
  if (theme_name != image_theme_) {
    image_theme_ = theme_name;
    for (auto it = images_.begin(); it != images_.end();) {
      if (!referenced.contains(it->first) && is_theme_picture(it->first)) {
        if (it->second) {
          list.images.erase(it->second->asset);
          svg_pictures_.erase(it->second->asset);
          if (window_) window_->table.forget_picture(it->second->asset);
        }
        it = images_.erase(it);
      } else {
        ++it;
      }
    }
  }

  for (const auto& path : referenced) {
    if (const auto it = images_.find(path); it != images_.end()) {
      // A loaded entry is kept. A failed one is tried again if the studio's assets now contain the
      // path, and otherwise stays failed, so a missing file is not searched for on every call.
      if (it->second || !studio->assets.contains(path)) continue;
    }
    const auto asset = image_id(path);
    const std::string name = studio.media.name(path);
    std::optional<deck_comp::ImageData> image;
    std::optional<std::vector<std::uint8_t>> used;
    // The first source that decodes wins. The order is the theme's files, the theme's artwork,
    // then the document's own fetch. A path the document owns skips the theme's files, so its
    // picture is not hidden by one of the same name.
    const auto attempt = [&](std::vector<std::uint8_t> bytes) {
      if (image) return;
      if (auto decoded = surface_image(asset, name, bytes)) {
        image = std::move(decoded);
        used = std::move(bytes);
      }
    };
    if (!studio.media.owns(path))
      if (auto bytes = theme_assets_.image(path)) attempt(std::move(*bytes));
    if (!image && theme)
      if (auto text = theme->artwork_bytes_with(&studio->props, path)) {
        const auto bytes = as_bytes(*text);
        attempt(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      }
    if (!image) {
      auto fetch = image_fetch(studio, path);
      if (auto bytes = fetch()) {
        // A raster picture of the window is entered by its header; its
        // pixels are decoded when a shown slide draws it.
        if (window_ && !ends_with_lowered(name, ".svg") && !ends_with_lowered(name, ".cube") &&
            !ends_with_lowered(name, ".hdr"))
          if (const auto header =
                  deck_comp::picture_header(*bytes, pictures::kMaxPictureSide, pictures::kMaxPicturePixels);
              header && !header->hdr) {
            // The continue below skips the shared ending of the loop, so what an earlier picture
            // left under this id is cleared here. The table receives the fetch, not the bytes,
            // which are dropped once the header is read.
            svg_pictures_.erase(asset);
            list.images.erase(asset);
            window_->table.add_source(path, asset, *header, std::move(fetch));
            images_.insert_or_assign(path, tsr_deck::ImageInfo{asset, header->width, header->height});
            continue;
          }
        attempt(std::move(*bytes));
      }
    }
    if (image) ++decoded_;

    // Cleared whatever comes next, so a path that used to hold an SVG is not sharpened from its
    // old source.
    svg_pictures_.erase(asset);
    if (image && used && ends_with_lowered(name, ".svg")) {
      const std::string_view text{reinterpret_cast<const char*>(used->data()), used->size()};
      if (const auto size = tsr_svg::size(text)) {
        // Records the scale the first raster counts as having, for sharpen_svgs to compare
        // against. A drawing whose longer side is twice kMaxRasterSide gets 0.5, and one within
        // the limit gets 1.
        const float scale = std::min(tsr_svg::kMaxRasterSide / std::max(size->first, size->second), 1.0F);
        svg_pictures_.insert_or_assign(
            asset, SvgPicture{std::make_shared<const std::vector<std::uint8_t>>(std::move(*used)), size->first,
                              size->second, scale});
      }
    }
    store_image(path, std::move(image), list);
  }

  // Built after the loop because a poster needs its image's entry. Replacing the whole table also
  // drops the posters of videos that are gone.
  PosterTable posters;
  for (const auto& [video, poster] : studio->assets.video_posters()) {
    if (const auto it = images_.find(poster.image); it != images_.end() && it->second)
      posters.insert_or_assign(tsr_deck::media::video_asset(video), *it->second);
  }
  asset_images_ = std::move(posters);

  if (window_ && pixels == Pixels::Now) {
    // Every slide is drawn: the document's pictures are decoded here, in
    // this frame, and held like shown ones.
    std::vector<deck_model::AssetId> wanted;
    for (const auto& path : referenced)
      if (const auto it = images_.find(path);
          it != images_.end() && it->second && window_->table.has_source(it->second->asset))
        wanted.push_back(it->second->asset);
    decode_wanted(wanted, list);
  }
}

// Without window pictures there is nothing to do, as load_images has decoded everything already.
// Pictures with no source in the table are left out for the same reason: their pixels came with
// loading.
void Engine::decode_now(std::span<const deck_model::Slide> slides, SlideImages& list) {
  if (!window_) return;
  std::vector<deck_model::AssetId> wanted;
  for (const auto& slide : slides) pictures::drawn_pictures(slide, wanted);
  std::erase_if(wanted, [&](deck_model::AssetId asset) { return !window_->table.has_source(asset); });
  decode_wanted(wanted, list);
}

// Needs window_ to be set. Results from the background decoder are taken in before the table is
// asked for room, so finished pictures are not requested a second time.
void Engine::decode_wanted(const std::vector<deck_model::AssetId>& wanted, SlideImages& list) {
  window_->decoder.finish();
  deliver_pictures(list);
  // Every wanted picture is asked for, those held already too, so that
  // making room for the others never lets go of one of them.
  std::vector<deck_model::AssetId> let_go;
  auto jobs = window_->table.admit(wanted, wanted.size(), let_go);
  for (const auto asset : let_go) list.images.erase(asset);
  for (const auto& job : jobs) {
    auto result = pictures::decode_job(job);
    if (accept_picture(job.asset, result)) list.images.insert_or_assign(job.asset, std::move(*result));
  }
  // Held pictures without pixels in the list (let go once uploaded) are
  // decoded again.
  for (const auto asset : wanted) {
    const auto entry = list.images.find(asset);
    // release_uploaded leaves an entry with its size but no bytes, so finding the id in the list
    // does not prove that there are pixels.
    if (entry != list.images.end() && entry->second.bytes) continue;
    const auto job = window_->table.decode_again(asset);
    if (!job) continue;
    if (auto result = pictures::decode_job(*job)) {
      list.images.insert_or_assign(asset, std::move(*result));
    } else {
      list.images.erase(asset);
      lose_picture(asset);
    }
  }
}

// Affects pictures loaded from here on. Those already loaded stay fully decoded and have no source
// in the table.
void Engine::use_window_pictures(std::uint64_t budget) { window_ = std::make_unique<WindowPictures>(budget); }

const pictures::PictureTable* Engine::window_pictures() const { return window_ ? &window_->table : nullptr; }

std::size_t Engine::pictures_decoding() const { return window_ ? window_->table.decoding() : 0; }

// Splits the pictures in two: those with a source go out as decode jobs, the others as the pixels
// held now. Several paths may share an id, and the set keeps such a picture from getting two jobs.
Engine::DeckPictures Engine::deck_pictures(const SlideImages& list) const {
  DeckPictures out;
  std::set<deck_model::AssetId> jobbed;
  if (window_)
    for (const auto& [path, info] : images_) {
      if (!info || jobbed.contains(info->asset)) continue;
      if (auto job = window_->table.job_of(info->asset)) {
        jobbed.insert(info->asset);
        out.jobs.push_back(std::move(*job));
      }
    }
  // Thumbnails' reduced copies are not drawn by whole slides.
  for (const auto& [asset, image] : list.images)
    if (image.bytes && !jobbed.contains(asset) && !(window_ && window_->table.has_source(asset)))
      out.held.push_back(image);
  return out;
}

deck_model::Slide Engine::thumbnail_slide(const deck_model::Slide& slide) {
  if (!window_) return slide;
  return window_->table.for_thumbnail(slide);
}

bool Engine::accept_picture(deck_model::AssetId asset,
                            const std::expected<deck_comp::ImageData, std::string>& result) {
  // Callers move the image out after a true answer, so the table must accept nothing but
  // successful results. A good image that it declines is dropped without marking the picture as
  // lost.
  if (window_->table.deliver(asset, result)) return true;
  if (!result) lose_picture(asset);
  return false;
}

void Engine::lose_picture(deck_model::AssetId asset) {
  window_->table.forget_picture(asset);
  // Converted again, its slide says the picture is missing.
  for (auto& [path, info] : images_)
    if (info && info->asset == asset) {
      info.reset();
      // The revision is part of the key that convert_current compares, so this is what triggers
      // the new conversion.
      ++asset_revision;
    }
}

bool Engine::release_uploaded(
    std::span<const std::pair<deck_model::AssetId, std::weak_ptr<const std::vector<std::uint8_t>>>> uploaded,
    SlideImages& list) {
  if (!window_) return false;
  bool changed = false;
  for (const auto& [asset, pixels] : uploaded) {
    const auto entry = list.images.find(asset);
    // Pixels are dropped just for pictures with a source, which can be decoded again. For the
    // others, the list holds the copy that conversion and drawing rely on.
    if (entry == list.images.end() || !entry->second.bytes || !window_->table.has_source(asset)) continue;
    // Only the very pixels uploaded: newer ones for the id wait for theirs.
    if (pixels.owner_before(entry->second.bytes) || entry->second.bytes.owner_before(pixels)) continue;
    entry->second.bytes.reset();
    changed = true;
  }
  return changed;
}

bool Engine::deliver_pictures(SlideImages& list) {
  bool changed = false;
  for (auto& [asset, result] : window_->decoder.take()) {
    if (!accept_picture(asset, result)) continue;
    list.images.insert_or_assign(asset, std::move(*result));
    changed = true;
  }
  return changed;
}

// Takes in finished pictures, removes dropped ones, then asks the table which to hold and which to
// decode. The new jobs run in the background, and their pixels reach the list in a later call.
bool Engine::show_pictures(std::span<const deck_model::Slide* const> slides, std::size_t must, SlideImages& list) {
  if (!window_) return false;
  bool changed = deliver_pictures(list);
  // The erase stands on the left of the || on purpose. With changed first, the short circuit would
  // skip the erase as soon as something had changed.
  for (const auto asset : window_->table.take_dropped()) changed = list.images.erase(asset) > 0 || changed;
  std::vector<deck_model::AssetId> wanted;
  std::size_t held_together = 0;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    pictures::drawn_pictures(*slides[i], wanted);
    // Counts the ids gathered from the first must slides, which are to be held together. If slide
    // 0 leaves 3 ids and slide 1 brings the list to 5, with must at 1, then 3 are held together
    // out of 5 wanted.
    if (i < must) held_together = wanted.size();
  }
  std::vector<deck_model::AssetId> let_go;
  auto jobs = window_->table.admit(wanted, held_together, let_go);
  for (const auto asset : let_go) changed = list.images.erase(asset) > 0 || changed;
  for (auto& job : jobs) window_->decoder.push(std::move(job));
  return changed;
}

// SVG sharpening.

namespace {

// Finds the largest scale at which each SVG is shown, so one raster serves all its uses. Group
// scales multiply on the way down: a picture in a group scaled 1.5 inside one scaled 2 is measured
// at 3. Absolute values keep a mirrored group from giving a negative size.
void wanted(const std::vector<deck_model::Layer>& layers, const std::map<deck_model::AssetId, SvgPicture>& pictures,
            std::map<deck_model::AssetId, float>& needed, float sx, float sy) {
  for (const auto& layer : layers) {
    if (const auto* image = std::get_if<deck_model::LayerKind::Image>(&layer.kind.value)) {
      const auto it = pictures.find(image->asset);
      if (it == pictures.end()) continue;
      const deck_model::Vec2 own{it->second.width, it->second.height};
      const auto shown = tsr_svg::shown_size(layer, deck_model::Vec2{sx, sy}, own);
      const float scale = tsr_svg::raster_scale(own, shown, std::numeric_limits<float>::infinity());
      auto& slot = needed[image->asset];
      slot = std::max(slot, scale);
    } else if (const auto* group = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value)) {
      wanted(group->layers, pictures, needed, sx * std::abs(layer.transform.scale.x),
             sy * std::abs(layer.transform.scale.y));
    }
  }
}

}  // namespace

void Engine::sharpen_svgs(std::span<const deck_model::Slide> slides, SlideImages& list, bool& changed) {
  if (svg_pictures_.empty()) return;
  std::map<deck_model::AssetId, float> needed;
  for (const auto& slide : slides) wanted(slide.layers, svg_pictures_, needed, 1.0F, 1.0F);
  for (const auto& [asset, scale] : needed) {
    auto picture = svg_pictures_.find(asset);
    // Rasters are redrawn larger, not smaller, so shrinking a picture and growing it again costs
    // nothing. Written this way, the test also skips a scale that is not a number.
    if (picture == svg_pictures_.end() || !(scale > picture->second.scale)) continue;
    const auto record = list.images.find(asset);
    // With no pixels in the list there is nothing to replace. The recorded scale stays as it was,
    // so a later call can try again.
    if (record == list.images.end()) continue;
    const auto& bytes = *picture->second.bytes;
    const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    if (auto raster = tsr_svg::rasterize_scaled(text, scale)) {
      record->second = deck_comp::ImageData::srgb(asset, raster->width, raster->height, std::move(raster->bytes));
      changed = true;
    } else {
      ecs::log::warn("an SVG picture could not be drawn larger: " + raster.error());
    }
    // Stored after a failure too, so a size that cannot be drawn does not fail and warn again on
    // every conversion.
    picture->second.scale = scale;
  }
}

// Themes.

bool Engine::theme_ready() const { return !theme_assets_.waiting() && !theme_assets_.failed_resource(); }

// Returns false when the presentation can start at once. Otherwise it keeps the request and
// returns true, and sync_theme hands the command back when the theme is ready. A newer request
// replaces the one kept before.
bool Engine::defer_presentation(state::Studio& studio, std::span<const tsr_blocks::Block> blocks,
                                tsr_app_commands::command::Command request) {
  theme_assets_.prepare(studio, blocks, true);
  for (const auto& name : theme_assets_.wanted) {
    if (theme_loader::fallback_at(name) != 2) continue;
    // A resource that failed earlier is requested anew, so asking to present gives it another
    // chance.
    auto it = theme_assets_.assets.find(name);
    if (it != theme_assets_.assets.end() && std::holds_alternative<theme_loader::Failed>(it->second))
      it->second = theme_loader::request(name);
  }
  const auto version = theme_loader::document(studio);
  // Nothing waiting is not enough: sync_theme must also have run for this very version of the
  // document, or its newest theme files may not be installed.
  if (!theme_assets_.waiting() && theme_assets_.version == version) return false;
  theme_assets_.pending = theme_loader::Pending{version, std::move(request)};
  return true;
}

}  // namespace tessarine::engine

namespace tessarine::engine {

// Installs the theme files that have arrived and raises the revisions that make slides convert
// again. If a deferred presentation is pending and nothing is awaited any more, its command is
// returned in outcome.start.
theme_loader::SyncOutcome Engine::sync_theme(state::Studio& studio, std::span<const tsr_blocks::Block> blocks,
                                             bool with_scene, ui::UiFonts* ui_fonts,
                                             deck_runtime::fonts::DeckFonts* deck_fonts) {
  const auto version = theme_loader::document(studio);
  // An edit since the request cancels it, so a presentation does not start later on a document the
  // user has changed.
  if (theme_assets_.pending && theme_assets_.pending->version != version) theme_assets_.pending.reset();
  const bool scene = with_scene || theme_assets_.pending.has_value();
  theme_assets_.prepare(studio, blocks, scene);
  theme_loader::SyncOutcome outcome;
  {
    // The lock covers the installation alone and is released before the pictures and revisions are
    // updated.
    auto guard = fonts();
    theme_assets_.version = version;
    outcome = theme_loader::install_finished(theme_assets_, guard.fonts, ui_fonts, deck_fonts);
  }
  // Erased entries count as not yet tried, so the next load_images reads these pictures from the
  // new files.
  for (const auto& file : outcome.reload_pictures)
    std::erase_if(images_, [&](const auto& entry) { return tsr_deck::theme_assets::image_path(entry.first) == file; });
  for (const auto& error : outcome.errors) studio->set_status(error, true);
  if (outcome.fonts_changed || outcome.scene_installed) ++scene_asset_revision_;
  if (outcome.completed || outcome.fonts_changed) ++asset_revision;
  // Preparation is repeated if it no longer stands after installing, because the waiting test
  // below relies on it.
  if (!theme_assets_.prepared) theme_assets_.prepare(studio, blocks, scene);
  if (!theme_assets_.waiting() && theme_assets_.pending) {
    // Taken out and cleared before the failure check, so the request is used up either way. If a
    // resource failed, the command is discarded, not kept for the next sync.
    auto pending = std::move(*theme_assets_.pending);
    theme_assets_.pending.reset();
    if (!theme_assets_.failed_resource()) outcome.start = std::move(pending.command);
  }
  return outcome;
}

}  // namespace tessarine::engine
