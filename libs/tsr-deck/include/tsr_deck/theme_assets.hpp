// The fonts and pictures the themes ship, listed in "themes/resources.json"
// under the asset root: which font files to register with the text engine,
// which families the themes provide, and whether a picture path names a
// shipped theme picture. The list is read once per process; a file that
// cannot be read or parsed leaves the process without theme resources
// after one line on standard error.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsr_deck::theme_assets {

struct Resources {
  std::vector<std::pair<std::string, std::string>> fonts;  // (family, file below the asset root)
  std::vector<std::string> images;                         // below the asset root
  friend bool operator==(const Resources&, const Resources&) = default;
};

// Both fields required, other fields ignored; a string with an escape
// sequence is refused.
std::expected<Resources, std::string> parse(std::string_view text);

// The process's resources, loaded on first use; null without any.
const Resources* resources();

std::vector<std::pair<std::string, std::string>> fonts();
// Each family once, at the place of its first entry.
std::vector<std::string> families();
std::vector<std::string> families(const Resources* resources);
// Hands every listed font file that can be read to the text engine.
void register_fonts();
void register_fonts(const Resources* resources);
// The listed entry a picture path names ("./" and "assets/" prefixes
// removed), and the entry's bytes.
std::optional<std::string> image_path(std::string_view path);
std::optional<std::string> image_path(const Resources* resources, std::string_view path);
std::optional<std::vector<std::uint8_t>> image(std::string_view path);
std::optional<std::vector<std::uint8_t>> image(const Resources* resources, std::string_view path);

}  // namespace tsr_deck::theme_assets
