// Which theme keys style an element, which slide master a slide takes, and
// whether a title-like slide is a section heading with a short subtitle.
// Pure reads of the store, the chosen theme and the derived deck.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::themes {

// (scope, family) of an element kind: ("h1", "heading"), ("list", "body"),
// ("image", "object"), ...
std::pair<std::string_view, std::string_view> element_kind(const deck::ElementKind& kind);
// The theme keys to try, most specific first.
std::array<std::string, 4> element_keys(std::string_view master, std::string_view scope,
                                        std::string_view family, std::string_view key);
// "regular1", "regular2", "title1", "title2", "code" or an authored master.
std::string slide_master(const props::Props& store, const deck::Slide& slide);
bool section_subtitle(const props::Props& store, std::span<const deck::Element> elements);

}  // namespace tsr_model::themes
