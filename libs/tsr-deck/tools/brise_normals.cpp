// Writes the brise theme's two tileable normal maps: "limewash-normal.png"
// (a soft, brushed lime coat) and "formwork-normal.png" (board-formed
// concrete: four planks with grooved seams and a horizontal wood grain).
// Run by hand with the output folder (its output is committed under
// assets/themes/brise/):
//   tsr_deck_brise_normals assets/themes/brise
#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr float kTau = 2.0F * std::numbers::pi_v<float>;

// A fixed hash, so the maps are the same on every run.
float lattice(int x, int y, int period, std::uint32_t seed) {
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393U +
                    static_cast<std::uint32_t>(y) * 668265263U + seed;
  h = (h ^ (h >> 13)) * 1274126177U;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFU) / 65535.0F;
}

// Value noise that repeats every `period` cells across the tile.
float noise(float u, float v, int period, std::uint32_t seed) {
  const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const auto at = [&](int dx, int dy) { return lattice(x0 + dx, y0 + dy, period, seed); };
  const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
  const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

using Height = std::function<float(float u, float v)>;

// Normals of the height field by wrapped central differences, encoded
// (x, y, z) * 0.5 + 0.5 as RGB.
bool write(const std::filesystem::path& path, const Height& height, float strength) {
  std::vector<float> h(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      h[y * kSize + x] = height(static_cast<float>(x) / kSize, static_cast<float>(y) / kSize);
  std::vector<std::uint8_t> rgb(kSize * kSize * 3);
  const auto at = [&](int x, int y) {
    return h[((y + kSize) % kSize) * kSize + (x + kSize) % kSize];
  };
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float dx = (at(x + 1, y) - at(x - 1, y)) * strength,
                  dy = (at(x, y + 1) - at(x, y - 1)) * strength;
      const float len = std::sqrt(dx * dx + dy * dy + 1.0F);
      const std::array<float, 3> n{-dx / len, -dy / len, 1.0F / len};
      for (int c = 0; c < 3; ++c)
        rgb[(y * kSize + x) * 3 + c] =
            static_cast<std::uint8_t>(std::lround((n[c] * 0.5F + 0.5F) * 255.0F));
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSize;
  image.height = kSize;
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path.string().c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "could not write %s: %s\n", path.string().c_str(), image.message);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out(argv[1]);
  std::filesystem::create_directories(out);
  // Limewash: soft blotches and fine brushed streaks, both repeating.
  const Height limewash = [](float u, float v) {
    return 0.55F * noise(u, v, 6, 11U) + 0.3F * noise(u, v, 17, 23U) +
           0.15F * noise(u, v, 64, 37U) + 0.08F * std::sin(kTau * (3.0F * u + 2.0F * v));
  };
  // Formwork: four planks a quarter of the tile high, a groove at each
  // seam, long grain across each plank and a slight step between planks.
  const Height formwork = [](float u, float v) {
    const float board = v * 4.0F;
    const float within = board - std::floor(board);
    const float seam = std::exp(-std::pow((within < 0.5F ? within : 1.0F - within) * 40.0F, 2.0F));
    const float grain = noise(u, v, 8, 53U) * 0.25F + noise(u, v, 32, 67U) * 0.12F +
                        0.012F * std::sin(kTau * (32.0F * v + 2.0F * std::sin(kTau * u)));
    const float step = 0.15F * lattice(static_cast<int>(std::floor(board)), 0, 4, 79U);
    return grain + step - 1.2F * seam;
  };
  const bool ok = write(out / "limewash-normal.png", limewash, 6.0F) &&
                  write(out / "formwork-normal.png", formwork, 9.0F);
  return ok ? 0 : 1;
}
