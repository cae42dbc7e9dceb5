// Opening the start document from the command line. Until the program has a
// window, a Markdown deck is imported headless and described: its slides
// (number, title, element kinds) and the import's warnings.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "tsr_model/import.hpp"

namespace tessarine::open {

// The file's bytes imported as a deck (invalid UTF-8 becomes U+FFFD); the
// error is one sentence for the user: the file is missing, unreadable or not
// a Markdown deck.
std::expected<tsr_model::import::Imported, std::string> markdown_deck(const std::filesystem::path& path);

// One line per slide ("2. Title: Headline 1, Paragraph"), then the warnings.
std::string describe(const tsr_model::import::Imported& imported);

}  // namespace tessarine::open
