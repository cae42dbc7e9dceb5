/*
 * Reads a Markdown deck from disk and reports on it as plain text. markdown_deck checks the path
 * and imports the file, and its result can go to describe, which lists the slides, or to convert,
 * which runs the full conversion and counts what came out. Failures to open come back as sentences
 * ready to show. Fallback fonts are loaded once per process and shared by all conversions.
 */
#include "tessarine/open_deck.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "common/read_file.hpp"
#include "common/utf8.hpp"
#include "deck_text/fonts.hpp"
#include "tessarine/font_cache.hpp"
#include "tessarine/pictures.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/resources.hpp"

namespace tessarine::open {

namespace {

// The case is ignored, so "Talk.MD" passes. A file named just ".md" does not, because the standard
// library treats that as a name without an extension. The unsigned char parameter matters: tolower
// is undefined for negative values.
bool is_markdown_name(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".md" || extension == ".markdown";
}

// The fallback font's file: under the asset root, else where the build
// converted it (a program run from its build folder finds only the source
// tree's assets).
std::optional<std::vector<std::uint8_t>> fallback_bytes(deck_text::FallbackFont font) {
  const std::filesystem::path relative{std::string(deck_text::path(font))};
  for (const auto& root : {tsr_model::resources::asset_root(), tsr_model::resources::build_assets()}) {
    if (auto bytes = common::read_file(root / relative)) return bytes;
  }
  return std::nullopt;
}

// Gives "1 slide", "0 slides" and "3 slides"; it suits only nouns that take a plain s.
std::string counted(std::size_t n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

}  // namespace

std::expected<tsr_model::import::Imported, std::string> markdown_deck(const std::filesystem::path& path) {
  const std::string shown = path.string();
  std::error_code error;
  // This form of status reports trouble through the error code instead of throwing.
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return std::unexpected("The file " + shown + " does not exist.");
  if (std::filesystem::is_directory(status)) {
    return std::unexpected(shown + " is a folder, not a Markdown deck.");
  }
  // Tested after the folder check, so a folder called "talk.md" is reported as a folder.
  if (!is_markdown_name(path)) {
    return std::unexpected(shown + " is not a Markdown deck (a .md or .markdown file).");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("The file " + shown + " cannot be read.");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("The file " + shown + " cannot be read.");
  return tsr_model::import::tessarine_markdown(common::to_valid_utf8(bytes));
}

// Writes one line per slide, numbered from 1 although the index starts at 0. A slide with two
// elements reads "1. Title: A, B"; one without elements ends after its title, with no colon. The
// warnings section appears only if there are any.
std::string describe(const tsr_model::import::Imported& imported) {
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  std::string out;
  for (const auto& slide : deck.slides) {
    out += std::to_string(slide.index + 1) + ". " + slide.title();
    if (!slide.elements.empty()) {
      out += ":";
      for (std::size_t i = 0; i < slide.elements.size(); ++i) {
        out += i ? ", " : " ";
        out += slide.elements[i].kind.title();
      }
    }
    out += "\n";
  }
  if (!imported.warnings.empty()) {
    out += "Warnings:\n";
    for (const auto& warning : imported.warnings) out += "- " + warning + "\n";
  }
  return out;
}

std::vector<deck_text::FallbackFont> load_fallback_fonts() {
  static std::once_flag once;
  static std::vector<deck_text::FallbackFont> loaded;
  // The first caller does the loading while others wait. Afterwards the list no longer changes, so
  // it can be copied without a lock. A font that cannot be read or prepared is skipped and not
  // tried again in this process.
  std::call_once(once, [] {
    const auto cache = font_cache::folder();
    for (const auto font : {deck_text::FallbackFont::Cjk, deck_text::FallbackFont::Emoji}) {
      auto bytes = fallback_bytes(font);
      if (!bytes) continue;
      auto prepared = font_cache::prepared(std::move(*bytes), cache);
      if (!prepared) continue;
      deck_text::add_loaded_font_data(std::move(*prepared), std::nullopt, font);
      // Recorded only after the data has been handed over, so the result names just the fonts that
      // were added.
      loaded.push_back(font);
    }
  });
  return loaded;
}

// The fallbacks are registered before the Fonts object is built, so keep this order.
deck_text::Fonts conversion_fonts() {
  (void)load_fallback_fonts();
  return deck_text::Fonts();
}

// Derives the deck afresh from the blocks, converts it and returns only a summary, such as
// "Converted: 1 slide, 3 cues"; the converted deck itself is dropped.
std::string convert(const tsr_model::import::Imported& imported,
                    const std::optional<std::filesystem::path>& deck_file) {
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  auto fonts = conversion_fonts();
  // Pictures are found and their headers read the first time the
  // converter asks for them, from the folders of the deck only; converting
  // needs their sizes, never their pixels.
  pictures::PictureTable table;
  const auto folders = pictures::PictureFolders::for_deck(deck_file);
  // Holds references to the table, the folders and the deck path, so it must not outlive this
  // call. Without a deck file there are no folders to search, and each picture counts as not
  // found.
  auto lookup = [&](std::string_view path) -> std::optional<tsr_deck::ImageInfo> {
    if (!deck_file) return std::nullopt;
    return table.load(folders, path);
  };
  tsr_deck::layout::ConvertContext context{fonts, lookup, false, false};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  std::string out = "Converted: " + counted(converted.deck.slides.size(), "slide") + ", " +
                    counted(converted.deck.cues.size(), "cue") + "\n";
  if (!converted.warnings.empty()) {
    out += "Conversion warnings:\n";
    for (const auto& warning : converted.warnings) out += "- " + warning.display() + "\n";
  }
  return out;
}

}  // namespace tessarine::open
