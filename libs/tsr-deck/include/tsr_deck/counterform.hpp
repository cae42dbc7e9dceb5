// The counterform theme: letterpress on cotton paper. A large initial (or an
// opening quotation mark) is blind-embossed into the page from real glyph
// outlines, shaded by grazing light; a vermilion printer's mark and
// blind-pressed rules finish the page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/layer.hpp"
#include "deck_model/math.hpp"

namespace tsr_deck::theme_art {
struct Art;
}

namespace tsr_deck::counterform {

using Contour = std::vector<deck_model::Vec2>;

// The produced layers of one slide.
struct Press {
  std::vector<deck_model::Layer> layers;
  std::uint64_t slide = 0;

  deck_model::Layer& add(std::string_view name, std::string_view suffix, deck_model::LayerKind kind,
                         float x, float y, float w, float h);
  // A filled shape of the path's points; nothing for a path without points.
  void path(std::string_view name, std::string_view suffix, std::vector<deck_model::PathEl> path,
            deck_model::Color color);
  // Only the rule's shadow and highlight are drawn.
  void rule(std::string_view suffix, float x, float y, float w, float h);
};

// Where and how strongly the emboss sits.
struct LightBox {
  float x = 0, y = 0, w = 0, h = 0, depth = 0, strength = 0;
};

// The glyph outlines of one character in the built-in serif, from a
// per-thread cache; empty when the font has none.
const std::vector<Contour>& glyph(char32_t c);
// The first alphanumeric character of the headings of levels 1 to 3,
// upper-cased.
std::optional<char32_t> initial(const theme_art::Art& art);
// The contours fitted into the box, centred; empty without points.
std::vector<Contour> fitted(const std::vector<Contour>& contours, const LightBox& box);
float signed_area(const Contour& contour);

std::vector<deck_model::Layer> layers(const theme_art::Art& art);

}  // namespace tsr_deck::counterform
