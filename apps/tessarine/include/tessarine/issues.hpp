// The issues list: what will not look or play as authored, as warnings
// placed on a slide and, where known, on the element that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/ids.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/deck.hpp"

namespace deck_text {
class Fonts;
}
namespace deck_sources {
enum class SourceKind : std::uint8_t;
struct SourceError;
}  // namespace deck_sources
namespace tsr_blocks {
enum class MediaKind : std::uint8_t;
}
namespace deck_runtime::live_sources {
struct SlideDiagnosticSnapshot;
}
namespace tsr_document_session {
struct SessionState;
}

namespace tessarine::issues {

// Turns a render slide (and layer) into the editor slide and element.
struct Locator {
  std::span<const tsr_deck::SlideMap> maps;
  std::span<const tsr_model::deck::Slide> slides;

  std::optional<tsr_deck::Warning> warning(deck_model::SlideId slide, std::optional<deck_model::LayerId> layer,
                                           std::string message) const;
};

// Later duplicates (same slide id, element and message) removed.
std::vector<tsr_deck::Warning> dedup(std::vector<tsr_deck::Warning> warnings);
// The slide a document check's path names: the index after "slides[" when
// it is one of `slide_count`, else the first slide; none without slides.
std::optional<std::size_t> finding_slide(std::string_view path, std::size_t slide_count);
// The first line of a compiler's error, without a leading "error: ".
std::string first_line(std::string_view error);
// "Script “{description}”: {problem}"; none when the diagnosis is empty or
// exactly "No problems".
std::optional<std::string> script_message(std::string_view description, std::optional<std::string_view> diagnosis);

std::string_view source_name(deck_sources::SourceKind kind);
std::string source_error(std::string_view source, const deck_sources::SourceError& error);

// Short texts for the inspector's media section and the insert menus:
// whether the kind plays here, and where it plays.
std::string_view media_badge(tsr_blocks::MediaKind kind);
std::string_view media_platforms(tsr_blocks::MediaKind kind);

// The runtime's preflight of a converted deck and its theme shaders, as
// warnings; de-duplicated.
std::vector<tsr_deck::Warning> preflight(const deck_model::Deck& deck, std::span<const tsr_deck::SlideMap> maps,
                                         std::span<const tsr_model::deck::Slide> slides, deck_text::Fonts& fonts);
// Warnings of the slides' and elements' enabled scripts (and the theme's)
// that fail the script check, or whose library script is gone.
std::vector<tsr_deck::Warning> scripts(const tsr_document_session::SessionState& session,
                                       std::span<const tsr_model::deck::Slide> slides);

// Warnings of the live sources in a diagnostics snapshot: a source's audio
// error, else its error; de-duplicated.
std::vector<tsr_deck::Warning> runtime(const deck_runtime::live_sources::SlideDiagnosticSnapshot& snapshot,
                                       std::span<const tsr_deck::SlideMap> maps,
                                       std::span<const tsr_model::deck::Slide> slides);

}  // namespace tessarine::issues
