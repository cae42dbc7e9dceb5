// Opening the start document from the command line. Until the program has a
// window, a Markdown deck is imported headless and described: its slides
// (number, title, element kinds) and the import's warnings, then converted
// to a render deck with the conversion's warnings.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck_text/fonts.hpp"
#include "tsr_model/import.hpp"

namespace tessarine::open {

// The file's bytes imported as a deck (invalid UTF-8 becomes U+FFFD); the
// error is one sentence for the user: the file is missing, unreadable or not
// a Markdown deck.
std::expected<tsr_model::import::Imported, std::string> markdown_deck(const std::filesystem::path& path);

// One line per slide ("2. Title: Headline 1, Paragraph"), then the warnings.
std::string describe(const tsr_model::import::Imported& imported);

// Loads the shipped fallback fonts (Chinese, Japanese and Korean text;
// colour emoji) into the host font list once per process, so that every
// font set made afterwards falls back to them. Each is read from the asset
// root, else from the build tree's assets; a file that is missing or does
// not decode is left out. Returns the fallback fonts the list now holds.
std::vector<deck_text::FallbackFont> load_fallback_fonts();

// The font set the program converts with: the built-in fonts, the fallback
// fonts and the installed system fonts, which draw the scripts no loaded
// font covers (Arabic, Hebrew, Devanagari, Thai, ...).
deck_text::Fonts conversion_fonts();

// The deck converted with the font set above: "Converted: 3 slides, 2 cues",
// then each slide's conversion warnings ("- slide 2: ...") in slide order.
// Pictures are looked up beside the deck file (and in the asset root) when
// it is given, else none is found.
std::string convert(const tsr_model::import::Imported& imported,
                    const std::optional<std::filesystem::path>& deck_file = std::nullopt);

}  // namespace tessarine::open
