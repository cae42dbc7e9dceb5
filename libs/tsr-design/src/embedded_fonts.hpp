// The font files the build includes byte for byte (see CMakeLists.txt).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tsr_design::tokens::detail {

struct EmbeddedFont {
  std::string_view family;
  std::string_view face;
  std::span<const std::uint8_t> bytes;
  bool woff2 = false;
};

// In load order.
const std::vector<EmbeddedFont>& embedded_fonts();

}  // namespace tsr_design::tokens::detail
