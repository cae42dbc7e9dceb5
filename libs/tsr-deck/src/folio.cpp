// The folio ornament: a tabular page number bottom right and a divider
// between two columns.
#include "ornaments.hpp"

namespace tsr_deck::theme_art {

std::vector<deck_model::Layer> folio(const Art& art) {
  std::vector<deck_model::Layer> out;
  if (art.master() == "regular2") {
    if (auto divider = art.gutter_rule("folio", "Column divider", art.rule_color(0.19F), 960.0F)) {
      out.push_back(std::move(*divider));
    }
  }
  if (page_number_shown(art)) {
    auto number = run(padded(slide_number(art.slide), 2), "Inter", "\"tnum\"", art.secondary(), 20.0F,
                      art.weight(600.0F));
    out.push_back(art.text("folio", "Folio", {std::move(number)}, 2, 1800.0F, 1020.0F));
  }
  return out;
}

}  // namespace tsr_deck::theme_art
