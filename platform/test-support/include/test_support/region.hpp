// Statistics over a rectangle of an 8-bit RGBA picture.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace test_support {

struct Picture {
  std::uint32_t width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // rows top to bottom
};

struct RegionStats {
  std::array<double, 4> mean{}, min{}, max{};
  std::size_t pixels = 0;
  // "mean (r, g, b, a) min (...) max (...)" for failure messages.
  std::string describe() const;
  // Every pixel within `tolerance` of the colour on every channel.
  bool all_near(std::array<int, 4> rgba, int tolerance) const;
  double luminance() const { return 0.2126 * mean[0] + 0.7152 * mean[1] + 0.0722 * mean[2]; }
};

// Pixels [x0, x1) x [y0, y1), clamped to the picture.
RegionStats region(const Picture& picture, int x0, int y0, int x1, int y1);
// One pixel as a region.
inline RegionStats at(const Picture& picture, int x, int y) { return region(picture, x, y, x + 1, y + 1); }

}  // namespace test_support
