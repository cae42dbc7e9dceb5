// Screenshots: spawn a `Screenshot` entity naming a window or a texture;
// once the frame has been drawn, `ScreenshotCaptured` is triggered on that
// entity with the picture, and the entity is despawned.
//
//   world.spawn(Screenshot::primary_window());
//   commands.spawn(Screenshot::window(e)).observe(save_to_disk("shot.png"));
//
// The picture is the frame the UI drew offscreen for that window (the one
// copied to the swapchain), read back in the frame the request was seen.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "window/window.hpp"

namespace window {

// 8-bit RGBA, rows top to bottom, sRGB values as drawn.
struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

// PNG through libpng.
std::expected<void, std::string> save_png(const Image& image, const std::filesystem::path& path);
std::expected<Image, std::string> load_png(const std::filesystem::path& path);

struct Screenshot {
  static constexpr const char* ecs_type_name = "window::Screenshot";
  RenderTarget target{};
  static Screenshot primary_window() { return {RenderTarget::window()}; }
  static Screenshot window(ecs::Entity e) { return {RenderTarget::window(WindowRef::of(e))}; }
  static Screenshot texture(gpu::Texture t) { return {RenderTarget::texture(std::move(t))}; }
};

// Triggered on the screenshot's entity.
struct ScreenshotCaptured {
  static constexpr const char* ecs_type_name = "window::ScreenshotCaptured";
  ecs::Entity entity{};
  Image image{};
};

// An observer that writes the picture to `path` (errors are logged).
inline auto save_to_disk(std::filesystem::path path) {
  return [path = std::move(path)](ecs::Trigger<ScreenshotCaptured>& t) {
    if (auto saved = save_png(t->image, path); !saved) ecs::log::error(saved.error());
  };
}

}  // namespace window
