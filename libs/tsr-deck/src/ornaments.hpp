// The flat ornament designs behind `theme_art::Art::layers`, and what
// several of them share.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/layer.hpp"
#include "slide_values.hpp"
#include "tsr_deck/theme_art.hpp"

namespace tsr_deck::theme_art {

std::vector<deck_model::Layer> datum(const Art& art);
std::vector<deck_model::Layer> folio(const Art& art);
std::vector<deck_model::Layer> trace(const Art& art);
std::vector<deck_model::Layer> offset(const Art& art);
std::vector<deck_model::Layer> nocturne(const Art& art);
std::vector<deck_model::Layer> selvedge(const Art& art);
std::vector<deck_model::Layer> gouache(const Art& art);

// The slide's own text of a footer slot, "" when unset.
inline std::string footer(const Art& art, std::string_view key) {
  namespace sv = layout::slide_values;
  return sv::text(sv::value(art.props, art.slide.key, key)).value_or("");
}

inline bool title_master(std::string_view master) { return master == "title1" || master == "title2"; }

// Page numbers switched on, not a title master, and no "footer-right" text.
inline bool page_number_shown(const Art& art) {
  return art.running("theme.page-numbers") && !title_master(art.master()) && footer(art, "footer-right").empty();
}

// Halves away from zero.
inline float rounded(float v) { return std::round(v); }

// The left edge of an unrotated layer's box.
inline float left_of(const deck_model::Layer& layer) {
  return layer.transform.position.x - layer.transform.size.x / 2.0F;
}

}  // namespace tsr_deck::theme_art
