// The theme preview pictures: every theme's slides 0 and 2 of the theme
// preview sample, a 160 × 90 PNG and a 1920 × 1080 lossless WebP each, named
// "{theme}-{slide}.png" and "{theme}-{slide}-large.webp" ("default" for the
// built-in look). The project gallery loads them from the asset folder
// "themes/previews/"; `--theme-previews <folder>` renders them offline. The
// spatial themes are drawn again by the theme stills mode afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "deck_comp/gpu.hpp"

namespace tessarine::theme_previews {

using Picture = deck_comp::offscreen::RgbaImage;

inline constexpr std::uint32_t kThumbWidth = 160, kThumbHeight = 90;
inline constexpr std::uint32_t kLargeWidth = 1920, kLargeHeight = 1080;

// The folder after the first "--theme-previews", whatever it reads like;
// none when the option is absent or last.
std::optional<std::filesystem::path> from_args(std::span<const std::string> args);

// "{name or default}-{slide}" without size suffix or extension.
std::string file_stem(std::string_view theme, std::size_t slide);
// (thumbnail, large) paths of a key in the folder.
std::pair<std::filesystem::path, std::filesystem::path> paths(const std::filesystem::path& folder,
                                                              std::string_view theme, std::size_t slide);
// The asset path the gallery loads: "themes/previews/{stem}.png", or with
// `large` "themes/previews/{stem}-large.webp".
std::string image_path(std::string_view theme, std::size_t slide, bool large);

// Renders every theme's pictures into the folder (created with its
// parents) and answers the number of files written; the first error ends
// the run, files already written stay.
std::expected<std::size_t, std::string> generate(const std::filesystem::path& folder);

// Encoders shared with the theme stills. The error is the encoder's or the
// system's text alone.
std::expected<void, std::string> write_png(const std::filesystem::path& path, const Picture& picture);
std::expected<void, std::string> write_webp(const std::filesystem::path& path, const Picture& picture);
// A Lanczos resize with three lobes, separable, alpha treated as a channel.
Picture lanczos3(const Picture& picture, std::uint32_t width, std::uint32_t height);

}  // namespace tessarine::theme_previews
