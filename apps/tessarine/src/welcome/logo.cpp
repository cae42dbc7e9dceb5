// The logo picture and the material's shader, both built into the program.
// The picture is drawn here rather than shipped: a rounded slab with a "T"
// cut through it, its alpha the silhouette, its colour the pearl face.
#include <algorithm>
#include <cmath>

#include "tessarine/welcome.hpp"
#include "tsr_export_render/render.hpp"

namespace tessarine::welcome::detail {
// The shader's text, from logo.wgsl at configure time.
extern const char* const kLogoWgsl;
}  // namespace tessarine::welcome::detail

namespace tessarine::welcome {

namespace {

constexpr std::uint32_t kSide = 256;

// Signed distance to a rounded box centred at (cx, cy).
float rounded_box(float x, float y, float cx, float cy, float hw, float hh, float r) {
  const float qx = std::abs(x - cx) - hw + r;
  const float qy = std::abs(y - cy) - hh + r;
  const float ox = std::max(qx, 0.0F), oy = std::max(qy, 0.0F);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0F) - r;
}

}  // namespace

Rgba logo_picture() {
  Rgba image;
  image.width = kSide;
  image.height = kSide;
  image.bytes.assign(static_cast<std::size_t>(kSide) * kSide * 4, 0);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const float px = static_cast<float>(x) + 0.5F, py = static_cast<float>(y) + 0.5F;
      // The slab, inset so the corners of the picture stay clear.
      const float slab = rounded_box(px, py, 128, 128, 92, 92, 30);
      // The "T": a bar and a stem, cut out of the slab.
      const float bar = rounded_box(px, py, 128, 86, 56, 13, 6);
      const float stem = rounded_box(px, py, 128, 140, 13, 56, 6);
      const float d = std::max(slab, -std::min(bar, stem));
      const float alpha = std::clamp(0.5F - d, 0.0F, 1.0F);
      std::uint8_t* p = &image.bytes[(static_cast<std::size_t>(y) * kSide + x) * 4];
      // The slab's pearl face, blue to rose from left to right, so the
      // picture reads as the logo wherever it is drawn flat.
      const float f = px / static_cast<float>(kSide);
      p[0] = static_cast<std::uint8_t>(std::lround((0.55F + (0.96F - 0.55F) * f) * 255.0F));
      p[1] = static_cast<std::uint8_t>(std::lround((0.65F + (0.87F - 0.65F) * f) * 255.0F));
      p[2] = static_cast<std::uint8_t>(std::lround((0.81F + (0.83F - 0.81F) * f) * 255.0F));
      p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0F));
    }
  }
  return image;
}

std::vector<std::uint8_t> logo_png() {
  Rgba picture = logo_picture();
  auto png = tsr_export_render::render::png({picture.width, picture.height, std::move(picture.bytes)});
  return png ? std::move(*png) : std::vector<std::uint8_t>{};
}

const char* logo_shader() { return detail::kLogoWgsl; }

std::array<float, 4> logo_angles(double t, std::array<float, 2> g) {
  return {static_cast<float>(0.16 * std::sin(0.65 * t)) + g[0], static_cast<float>(0.08 * std::cos(0.48 * t)) - g[1],
          0.0F, 0.0F};
}

std::array<float, 2> pointer_offset(std::optional<std::array<float, 2>> cursor, std::array<float, 2> size) {
  if (!cursor || size[0] <= 0 || size[1] <= 0) return {0, 0};
  const auto [x, y] = *cursor;
  if (x < 0 || y < 0 || x > size[0] || y > size[1]) return {0, 0};
  const float gx = std::clamp(x / size[0] - 0.5F, -0.5F, 0.5F) * 0.92F;
  const float gy = std::clamp(y / size[1] - 0.5F, -0.5F, 0.5F) * 0.65F;
  return {gx, gy};
}

bool shown_at_start(bool automated, bool welcome_flag, bool new_flag, bool start_document) {
  return (!automated || welcome_flag) && !new_flag && !start_document;
}

}  // namespace tessarine::welcome
