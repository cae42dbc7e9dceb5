#include "tsr_model/list_bullets.hpp"

#include "tsr_model/props/value.hpp"

namespace tsr_model::list_bullets {

namespace {

constexpr std::string_view kLevelKeys[] = {"bullet-marker", "bullet-marker.1", "bullet-marker.2",
                                           "bullet-marker.3"};

bool is_blank(std::string_view text) { return props::trim_unicode_space(text).empty(); }

std::string default_text(std::uint8_t level, const Lookup& lookup) {
  const bool even = level % 2 == 0;
  if (auto value = lookup(even ? "bullet_character" : "bullet-nested"); value && !is_blank(*value))
    return *value;
  return even ? "\u2022" : "\u2013";
}

}  // namespace

Marker marker(std::uint8_t level, const Lookup& lookup) {
  const std::string_view key = kLevelKeys[level < 3 ? level : 3];
  if (auto value = lookup(key); value && !is_blank(*value)) {
    if (auto path = image_path(*value)) return {default_text(level, lookup), std::move(path)};
    return {std::move(*value), std::nullopt};
  }
  std::optional<std::string> picture;
  if (auto image = lookup("bullet-image"); image && !image->empty() && *image != "none")
    picture = std::move(image);
  return {default_text(level, lookup), std::move(picture)};
}

std::optional<std::string> image_path(std::string_view value) {
  if (!value.starts_with(kImagePrefix)) return std::nullopt;
  const std::string_view rest = value.substr(kImagePrefix.size());
  if (rest.empty() || rest == "none") return std::nullopt;
  return std::string(rest);
}

std::string image_value(std::string_view path) {
  return std::string(kImagePrefix) + std::string(path);
}

std::optional<std::string> asset_reference(std::string_view key, std::string_view value) {
  if (key.starts_with("element.")) key.remove_prefix(8);
  for (const auto marker_key : kLevelKeys) {
    if (key == marker_key) return image_path(value);
  }
  return std::string(value);
}

}  // namespace tsr_model::list_bullets
