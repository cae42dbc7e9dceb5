// Deck fonts: the font files a deck carries as assets, fetched one at a time
// in the background, prepared (web fonts decoded) and registered in a font
// system of the deck's own. The deck font system exists only while the
// deck's asset resolver (`DeckAssets`) is set and at least one of its fonts
// loaded; it is never changed in place: every change builds a new one and
// replaces the shared handle, so a copy held elsewhere keeps its state.
#pragma once

#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "deck_assets/resolver.hpp"
#include "deck_model/ids.hpp"
#include "deck_runtime/asset_task.hpp"
#include "deck_text/fonts.hpp"
#include "ecs/system.hpp"

namespace deck_runtime::fonts {

struct DeckFonts {
  static constexpr const char* ecs_type_name = "deck_runtime::fonts::DeckFonts";
  struct Shared {
    std::mutex mutex;
    deck_text::Fonts fonts;
  };
  std::shared_ptr<Shared> fonts;  // none: the deck has no usable font of its own

  // A copy of the deck font system, or a fresh default one.
  deck_text::Fonts new_layout() const;
  // Offers a host font (a theme's) to the deck font system; dropped when the
  // deck has none.
  void add_host_font(deck_text::FontData data, std::optional<std::string> family,
                     std::optional<deck_text::FallbackFont> fallback);
  bool has_custom_fonts() const { return fonts != nullptr; }
};

struct FontReadiness {
  enum class Kind : std::uint8_t { Pending, Loaded, Failed };
  Kind kind = Kind::Pending;
  std::vector<std::string> families;  // Loaded
  std::string error;                  // Failed
  friend bool operator==(const FontReadiness&, const FontReadiness&) = default;
};

struct FontStatus {
  FontReadiness readiness;
  std::string source;  // the asset's source text
};

using FontFetch = std::expected<deck_assets::AssetBytes, deck_assets::ResolveError>;

struct DeckFontLoader {
  static constexpr const char* ecs_type_name = "deck_runtime::fonts::DeckFontLoader";
  std::deque<deck_model::AssetId> queue;
  std::optional<deck_assets::AssetResolver> resolver;
  std::optional<std::uint64_t> generation;  // of `resolver`, for which `statuses` was built
  std::map<deck_model::AssetId, FontStatus> statuses;
  std::map<deck_model::AssetId, deck_text::FontData> loaded;     // registered in the current DeckFonts
  std::map<deck_model::AssetId, deck_assets::AssetBytes> fetched;  // since the last registration pass
  std::optional<deck_model::AssetId> current;
  std::optional<assets::AssetTask<FontFetch>> task;

  // The hand-over from `sync_deck_assets`: prepared fonts go when the deck
  // changed identity; the fetch in flight is cancelled and everything is
  // fetched again at the next run.
  void set_resolver(std::optional<deck_assets::AssetResolver> next);
};

// PreUpdate, after `sync_deck_assets`.
void load_deck_fonts(ecs::ResMut<DeckFontLoader> loader, ecs::ResMut<DeckFonts> fonts,
                     ecs::OptRes<ecs::EventLoopProxy> proxy);

}  // namespace deck_runtime::fonts
