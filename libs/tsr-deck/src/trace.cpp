// The trace ornament: the page number as a drawing designator (U07, J07)
// and a gutter line with a pad at its foot.
#include "ornaments.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::theme_art {

std::vector<deck_model::Layer> trace(const Art& art) {
  std::vector<deck_model::Layer> out;
  const bool two_columns = art.master() == "regular2";
  if (two_columns && !art.plain) {
    if (const auto gutter = art.comparison()) {
      const float x = rounded((*gutter)[0]);
      const float top = rounded((*gutter)[1]);
      if (top < 952.0F) {
        out.push_back(art.solid("trace", "Gutter line", look::mix(art.look.background, art.look.text, 0.42F), x,
                                top, 1.0F, 952.0F - top));
        out.push_back(art.solid("trace", "Gutter pad", art.look.accent, x + 0.5F - 3.0F, 952.0F, 6.0F, 6.0F));
      }
    }
  }
  if (page_number_shown(art)) {
    const std::string text = (two_columns ? "J" : "U") + padded(slide_number(art.slide), 2);
    auto designator = run(text, "Martian Mono", "\"tnum\"", art.secondary(), 18.0F, art.weight(500.0F));
    designator.style.letter_spacing = 1.5F;
    out.push_back(art.text("trace", "Designator", {std::move(designator)}, 2, 1800.0F, 1018.0F));
  }
  return out;
}

}  // namespace tsr_deck::theme_art
