/*
 * Loads the theme resource list from JSON and answers questions about its fonts and images.
 * Without a list argument, a lookup uses the one list the process loads on first need; several
 * have a second form that takes the list, so they can run on another one. A null list means that
 * none could be loaded, and lookups then give an empty result or do nothing.
 */
#include "tsr_deck/theme_assets.hpp"

#include <set>

#include "common/read_file.hpp"
#include "deck_text/fonts.hpp"
#include "json_text/parse.hpp"
#include "json_text/reader.hpp"
#include "tsr_model/resources.hpp"

namespace tsr_deck::theme_assets {

namespace {

using json_text::BorrowedString;

// A listed file below the asset root; a program run from its build folder
// (whose asset root is the source tree) finds the fonts the build copied.
std::optional<std::vector<std::uint8_t>> asset_bytes(std::string_view file) {
  // The build folder's copy is tried only when the read below the asset root fails.
  if (auto bytes = common::read_file(tsr_model::resources::asset_root() / std::string(file))) return bytes;
  return common::read_file(tsr_model::resources::build_assets() / std::string(file));
}

// Strips repeated leading "./" first and then repeated "assets/", so "././assets/img/a.png"
// becomes "img/a.png". The result is a view into the argument and lives no longer than it.
std::string_view normalised(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  while (path.starts_with("assets/")) path.remove_prefix(7);
  return path;
}

}  // namespace

// Both keys are required. Bad JSON and a record of the wrong shape both come back as error text,
// not as a partly filled list.
std::expected<Resources, std::string> parse(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().display());
  const json_text::Reader reader;
  std::vector<std::pair<BorrowedString, BorrowedString>> fonts;
  std::vector<BorrowedString> images;
  auto done = json_text::Record(reader, *value, "struct Resources")
                  .required("fonts", fonts)
                  .required("images", images)
                  .finish();
  if (!done) return std::unexpected(done.error().display());
  Resources out;
  for (auto& [family, file] : fonts) out.fonts.emplace_back(std::move(family.text), std::move(file.text));
  for (auto& image : images) out.images.push_back(std::move(image.text));
  return out;
}

const Resources* resources() {
  // Asked once: a missing file is reported once, and the process keeps
  // what it found.
  static const Resources* const loaded = [] {
    // Initialising a static local runs once even if several threads ask first at the same moment;
    // the others wait for it.
    static tsr_model::resources::Catalog<Resources> catalog("themes/resources.json", parse);
    return catalog.get();
  }();
  return loaded;
}

std::vector<std::pair<std::string, std::string>> fonts() {
  const auto* list = resources();
  return list != nullptr ? list->fonts : std::vector<std::pair<std::string, std::string>>{};
}

std::vector<std::string> families() { return families(resources()); }

std::vector<std::string> families(const Resources* list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  std::set<std::string_view> seen;
  for (const auto& [family, file] : list->fonts) {
    // Keeps the order of first appearance: entries for A, B, A give A, B. The set's views point
    // into the list, which does not change during the loop.
    if (seen.insert(family).second) out.push_back(family);
  }
  return out;
}

void register_fonts() { register_fonts(resources()); }

void register_fonts(const Resources* list) {
  if (list == nullptr) return;
  for (const auto& [family, file] : list->fonts) {
    // A file that cannot be read is skipped and the rest still register. Families are not merged
    // here, so each file of a family is loaded.
    if (auto bytes = asset_bytes(file)) deck_text::add_loaded_font(std::move(*bytes));
  }
}

std::optional<std::string> image_path(std::string_view path) { return image_path(resources(), path); }

std::optional<std::string> image_path(const Resources* list, std::string_view path) {
  if (list == nullptr) return std::nullopt;
  const auto wanted = normalised(path);
  for (const auto& entry : list->images) {
    // Only the asked path was normalised; entries are compared as written, and the list's own
    // spelling is what callers get back.
    if (entry == wanted) return entry;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> image(std::string_view path) { return image(resources(), path); }

std::optional<std::vector<std::uint8_t>> image(const Resources* list, std::string_view path) {
  const auto entry = image_path(list, path);
  // A path that the list does not name is never read from disk. Null therefore means either
  // unlisted or unreadable.
  if (!entry) return std::nullopt;
  return common::read_file(tsr_model::resources::asset_root() / *entry);
}

}  // namespace tsr_deck::theme_assets
