// Whole-deck renders: the export, the cover of a recent document, the
// slides of an old version, theme samples and the facts scripts read.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "tessarine/engine.hpp"
#include "tessarine/engine/keyframes.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/decoration_images.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tessarine::engine {

namespace {

// Stills never move: procedural content stands at its first moment.
void still(deck_model::Slide& slide) { slide.set_procedural_time(0.0F); }

std::string file_name(std::string name) {
  // Cuts at the last separator of either kind, so "a\b/c.png" gives "c.png". A name without one is
  // unchanged, and one ending in a separator becomes empty.
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  return name;
}

}  // namespace

tsr_deck::Converted Engine::export_deck(state::Studio& studio,
                                        std::span<const tsr_blocks::Block> blocks,
                                        SlideImages& list, bool flat) {
  // The window's pictures are decoded by the render itself, page by page
  // (`deck_pictures`), not here.
  load_images(studio, blocks, list);
  auto converted = keyframes::poster(*this, studio, blocks, false, flat);
  bool sharpened = false;
  // Runs on the converted slides, so it has to follow the conversion.
  sharpen_svgs(converted.deck.slides, list, sharpened);
  const auto& props = studio->props;
  // Computed once for the slides without keyed effects of their own.
  const auto deck_effects = final_effects(props);
  for (auto& slide : converted.deck.slides) {
    // Skipped slides keep a map but make no render slide: the map is found
    // by the render slide it made, not by position.
    const auto map = std::find_if(converted.maps.begin(), converted.maps.end(),
                                  [&](const auto& m) { return m.render_slide == slide.id; });
    if (map == converted.maps.end()) continue;
    auto& effects = slide.effects;
    // A slide whose effects are keyframed takes its values at time zero in place of the deck's,
    // never both. Either set goes after the effects the slide already has.
    if (const auto own = keyframes::final_effects_at_zero(props, map->slide)) {
      const auto keyed = final_effects(*own);
      effects.insert(effects.end(), keyed.begin(), keyed.end());
    } else {
      effects.insert(effects.end(), deck_effects.begin(), deck_effects.end());
    }
  }
  return converted;
}

std::optional<deck_model::Slide> Engine::cover_slide(state::Studio& studio,
                                                     std::span<const tsr_blocks::Block> blocks,
                                                     SlideImages& list) {
  load_images(studio, blocks, list);
  auto converted = keyframes::poster(*this, studio, blocks, false, false);
  // Checked before the first slide is taken below; an empty deck has no cover.
  if (converted.deck.slides.empty()) return std::nullopt;
  // Only the cover's own pictures are decoded.
  decode_now(std::span(converted.deck.slides.data(), 1), list);
  const auto& props = studio->props;
  // The first slide is moved out, so the converted deck is not used again after this.
  auto slide =
      tsr_deck::spatial::with_flat_backdrop(props, std::move(converted.deck.slides.front()));
  still(slide);
  const auto effects = final_effects(props);
  slide.effects.insert(slide.effects.end(), effects.begin(), effects.end());
  return slide;
}

std::vector<deck_model::Slide> Engine::history_slides(state::Studio& studio,
                                                      std::span<const tsr_blocks::Block> blocks,
                                                      SlideImages& list) {
  load_images(studio, blocks, list, Pixels::Now);
  auto converted = keyframes::poster(*this, studio, blocks, false, false);
  for (auto& slide : converted.deck.slides) still(slide);
  // The explicit move matters: the slides are a member of a local object, which a plain return
  // would copy.
  return std::move(converted.deck.slides);
}

deck_model::Slide Engine::theme_sample(const tsr_model::deck::Slide& slide,
                                       std::span<const tsr_blocks::Block> blocks,
                                       const tsr_model::props::Props& props, SlideImages& list) {
  // Look, theme and pictures all come from the properties passed in, so a sample can be drawn for
  // properties that are not those of an open document.
  const auto look = tsr_deck::look::for_slide(props, slide);
  const auto* theme = tsr_model::themes::chosen(props);

  // Gathers candidate names from the background, the theme's surfaces, the decorations and the
  // elements. Duplicates and names that turn out not to be pictures are sorted out in the loop
  // below.
  std::vector<std::string> names;
  if (look.background_image) names.push_back(look.background_image->path);
  if (theme) {
    auto surfaces = theme->surface_images_with(&props);
    names.insert(names.end(), std::make_move_iterator(surfaces.begin()),
                 std::make_move_iterator(surfaces.end()));
  }
  for (const auto& path : tsr_deck::decoration_images(props, slide)) names.push_back(path);
  static constexpr std::string_view kPictureKeys[] = {
      "fill.kind",       "fill.image",      "bullet-image",   "bullet-marker",
      "bullet-marker.1", "bullet-marker.2", "bullet-marker.3"};
  for (const auto& element : slide.elements) {
    for (const auto key : kPictureKeys) {
      auto value = tsr_deck::layout::ev(props, element.id, key);
      // The element's own value comes first; the value from the look's master is asked for only
      // when it has none.
      if (!value) value = tsr_deck::look::element_value(props, look.master, element.kind, key);
      if (value && value->is_text()) names.push_back(value->display());
    }
  }

  std::set<std::string> seen;
  for (const auto& name : names) {
    if (name.empty() || name == "none" || !seen.insert(name).second) continue;
    // A name that is known but has no picture is tried again rather than skipped.
    if (const auto it = images_.find(name); it != images_.end() && it->second) continue;
    std::optional<std::vector<std::uint8_t>> bytes;
    if (theme)
      if (auto text = theme->artwork_bytes_with(&props, name))
        bytes.emplace(text->begin(), text->end());
    // The theme's own artwork takes precedence over the shared theme assets. A name found in
    // neither is dropped.
    if (!bytes) bytes = tsr_deck::theme_assets::image(name);
    if (!bytes) continue;
    if (auto image = surface_image(image_id(name), name, *bytes)) {
      // Counts just the pictures that could be decoded; a failed one is not stored.
      ++decoded_;
      store_image(name, std::move(image), list);
    }
  }

  // Converted after the pictures have been stored, so that they are there for the slide.
  auto converted = convert_slide(slide, blocks, props, true);
  return tsr_deck::spatial::with_flat_backdrop(props, std::move(converted.slide));
}

DeckFacts Engine::script_deck_info(const state::Studio& studio,
                                   std::span<const tsr_blocks::Block> blocks,
                                   const tsr_model::deck::Deck& deck) const {
  DeckFacts facts;
  std::map<std::string, tsr_deck::ImageInfo> pictures;
  // The engine's pictures belong to one session at a time. For another document the picture list
  // stays empty, while theme, titles and slide count are still filled in.
  if (image_session_ == studio->id) {
    // A file name stands for its picture only while one path has it.
    std::map<std::string, std::optional<tsr_deck::ImageInfo>> by_name;
    std::map<std::string, std::string> name_path;
    for (const auto& path : image_paths(studio, blocks)) {
      const auto it = images_.find(path);
      // Reports what has already been loaded and loads nothing itself; a path without a picture is
      // passed over.
      if (it == images_.end() || !it->second) continue;
      // A path listed twice is handled once, so it cannot clash with itself over its file name.
      if (!pictures.insert({path, *it->second}).second) continue;
      const auto name = file_name(studio.media.name(path));
      if (const auto known = name_path.find(name); known == name_path.end()) {
        name_path.emplace(name, path);
        by_name.emplace(name, *it->second);
      } else if (known->second != path) {
        // Emptied rather than erased, so the name stays taken: if two paths are both called
        // "logo.png", neither gets it, and a third does not either. The full paths remain usable.
        by_name[name].reset();
      }
    }
    // Added after the paths, and emplace does not overwrite, so a path that equals a file name
    // keeps its own picture.
    for (auto& [name, info] : by_name)
      if (info) pictures.emplace(name, *info);
  }
  facts.pictures =
      std::make_shared<const std::map<std::string, tsr_deck::ImageInfo>>(std::move(pictures));
  if (const auto* theme = tsr_model::themes::chosen(studio->props)) facts.theme = theme->id();
  // Titles and count come from the deck passed in, whereas the theme comes from the studio's
  // properties.
  for (const auto& slide : deck.slides) facts.titles.push_back(slide.title());
  facts.slides = deck.slides.size();
  return facts;
}

}  // namespace tessarine::engine
