// Inside the PDF writer: subsetting and metrics of embedded faces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pdf_font.hpp"

namespace tsr_export_render::pdf {

// The face reduced to glyph 0 and `glyphs` (ids kept), every axis pinned.
std::optional<std::vector<std::uint8_t>> subset_font(const EmbeddedFont& font,
                                                     const std::vector<std::uint32_t>& glyphs);

// Metrics in thousandths of an em.
struct FontMetrics {
  std::vector<std::pair<std::uint32_t, double>> widths;
  double ascent = 0, descent = 0, cap_height = 0;
  std::array<double, 4> bbox{};
};
std::optional<FontMetrics> font_metrics(const std::vector<std::uint8_t>& file,
                                        const std::vector<std::uint32_t>& glyphs);

}  // namespace tsr_export_render::pdf
