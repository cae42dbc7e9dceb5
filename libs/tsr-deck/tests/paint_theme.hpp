// The catalog's first theme with a test manifest: a paint "plasma" and an
// artwork "leaf". Installed before anything loads the theme, so only the
// tests of this binary may use it.
#pragma once

#include <string_view>

#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::test_theme {

inline constexpr std::string_view kManifest =
    R"({"values": [], "artwork": {"leaf": "<svg xmlns='http://www.w3.org/2000/svg'/>"},
  "shaders": {"plasma": {"title": "Plasma",
  "source": "fn plasma() {}", "speed": 0.5, "params": [1, 2, 3, 4],
  "colors": ["#FF0000", "#00FF00", "#0000FF", "#111111", "#222222", "#333333", "#444444", "#555555"]}}})";

// None without a catalog.
inline const tsr_model::themes::Theme* paint_theme() {
  const auto& catalog = tsr_model::themes::catalog();
  if (catalog.empty()) return nullptr;
  const auto& theme = catalog.front();
  (void)theme.install(kManifest);  // a second install keeps the first
  return theme.shader("plasma") != nullptr ? &theme : nullptr;
}

}  // namespace tsr_deck::test_theme
