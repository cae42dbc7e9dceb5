// Link picking on a slide.
#include "tessarine/engine/links.hpp"

#include "deck_model/plane.hpp"
#include "deck_text/fonts.hpp"

namespace tessarine::engine::links {

// Hits are tried in the order `plane_hits` returns them, and the first link that parses wins.
// Extruded layers, layers without text, and text whose link is absent or not accepted do not end
// the search, so a link in a later hit can still be found.
std::optional<platform::PresentationLink> at(const deck_model::Slide& slide, deck_model::Vec2 point,
                                             deck_text::Fonts& fonts) {
  for (const auto& hit : deck_model::flat::plane_hits(slide.layers, point.x, point.y)) {
    const auto* layer = hit.layer;
    if (layer == nullptr || layer->extrusion) continue;
    const auto* text = std::get_if<deck_model::LayerKind::Text>(&layer->kind.value);
    if (text == nullptr) continue;
    const auto link = fonts.link_at_in_box(text->text, layer->transform.size.x,
                                           layer->transform.size.y, hit.point.x, hit.point.y);
    if (!link) continue;
    if (auto parsed = platform::presentation_link(*link)) return parsed;
  }
  return std::nullopt;
}

}  // namespace tessarine::engine::links
