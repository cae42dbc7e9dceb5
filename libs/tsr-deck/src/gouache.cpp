// The gouache ornament: one flat quarter disc of pigment in a corner of
// each content slide, moving from corner to corner with rotated colours.
#include "ornaments.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::theme_art {

namespace {

// Never returns an empty list: missing colours, or a value that parses to none, fall back to four
// built-in ones. The caller relies on this when it takes the remainder by the list's size.
std::vector<deck_model::Color> pigments(const Art& art) {
  std::vector<deck_model::Color> out;
  if (const auto value = tsr_model::resolve::deck_value(art.props, "theme.ornament-colors")) {
    out = look::parse_colors(value->display(), ",");
  }
  if (out.empty()) {
    for (const auto hex : {0x2B4C9Bu, 0xC8502Fu, 0x2F6E62u, 0xE3A72Fu}) out.push_back(deck_model::Color::hex(hex));
  }
  return out;
}

}  // namespace

std::vector<deck_model::Layer> gouache(const Art& art) {
  if (art.master() != "regular1" || art.plain) return {};
  const auto colours = pigments(art);
  // k picks both colour and corner. With rotation on, index 5 and four colours give colour 1 and
  // the lower corner; with it off, all slides use colour 0 and the upper corner.
  const std::size_t k = tsr_model::resolve::deck_bool(art.props, "theme.rotate-colors") ? art.slide.index : 0;
  const auto pigment = colours[k % colours.size()];
  // kFar is about 0.5523 of kSide, the usual handle length for drawing a quarter circle as one
  // cubic curve, and kNear is the rest of the side. All three must change together.
  constexpr float kFar = 156.848877F, kNear = 127.151123F, kSide = 284.0F;
  using E = deck_model::PathEl;
  std::vector<E> path;
  float y = 0.0F;
  if (k % 2 == 0) {
    path = {E{E::MoveTo{{kSide, 0}}}, E{E::LineTo{{0, 0}}},
            E{E::CubicTo{{0, kFar}, {kNear, kSide}, {kSide, kSide}}}, E{E::Close{}}};
  } else {
    path = {E{E::MoveTo{{kSide, kSide}}}, E{E::LineTo{{kSide, 0}}},
            E{E::CubicTo{{kNear, 0}, {0, kNear}, {0, kSide}}}, E{E::Close{}}};
    // 796 + 284 = 1080, so the box ends at the bottom edge.
    y = 796.0F;
  }
  deck_model::Shape shape{deck_model::ShapeGeometry::path(std::move(path)), pigment, std::nullopt};
  auto layer = deck_model::Layer::new_("Quarter-disc", deck_model::LayerKind::shape(std::move(shape)),
                                       deck_model::Transform2d::rect(1636.0F, y, kSide, kSide))
                   .with_id(art.id("gouache", "Quarter-disc"));
  // Still output gets no entrance, so the disc does not fade in.
  if (!art.still) {
    deck_model::SceneEntrance entrance;
    entrance.opacity_offset = -1.0F;
    entrance.duration = 0.5F;
    layer.entrance_3d = entrance;
  }
  return {std::move(layer)};
}

}  // namespace tsr_deck::theme_art
