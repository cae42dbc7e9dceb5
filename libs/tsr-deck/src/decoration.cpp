/*
 * Reads CSS-like size and repeat words and builds layer groups that cut a picture or paint to a
 * shape. An ImageFill keeps its settings as text when resolved, and clipped interprets them later,
 * once the picture's own size is known. Each group lists its content first and an alpha matte
 * last, in coordinates that start at the group's own corner. Child ids are derived from the
 * parent's id, so the same input gives the same ids again.
 */
#include "tsr_deck/decoration.hpp"

#include <algorithm>
#include <cmath>

#include "deck_model/hash.hpp"
#include "numbers.hpp"
#include "text.hpp"
#include "tsr_deck/slide_look.hpp"

namespace tsr_deck::decoration {
namespace {

// When is_auto is set the value means nothing yet; image_size works it out from the other side.
struct Token {
  bool is_auto = true;
  double value = 0.0;
};

// A percentage is taken of the basis, so "50%" of 400 gives 200. The suffixes "px" and "pt" are
// dropped without conversion, so "12px" and "12pt" both give 12. Nothing is returned for zero,
// negative or unreadable values, and that rejects the whole size.
std::optional<Token> size_token(std::string_view t, double basis) {
  if (t == "auto") return Token{};
  double v = 0.0;
  if (t.ends_with('%')) {
    const auto n = numbers::parse_decimal(t.substr(0, t.size() - 1));
    if (!n) return std::nullopt;
    v = *n / 100.0 * basis;
  } else {
    const auto n = numbers::parse_decimal(numbers::strip_all(numbers::strip_all(t, "px"), "pt"));
    if (!n) return std::nullopt;
    v = *n;
  }
  if (!std::isfinite(v) || !(v > 0.0)) return std::nullopt;
  return Token{false, v};
}

}  // namespace

// For a 400 by 300 box and a 200 by 100 picture the ratios are 2 and 3. "cover" takes the larger
// and gives 600 by 300, which overflows the box; "contain" takes the smaller and gives 400 by 200,
// which fits inside. The picture's sides must be above zero, since both branches divide by them.
std::optional<Size> image_size(std::string_view t, double w, double h, double iw, double ih) {
  if (t == "cover") {
    const double s = std::max(w / iw, h / ih);
    return Size{iw * s, ih * s};
  }
  if (t == "contain") {
    const double s = std::min(w / iw, h / ih);
    return Size{iw * s, ih * s};
  }
  const auto words = text::split_whitespace(t);
  if (words.empty() || words.size() > 2) return std::nullopt;
  const auto a = size_token(words[0], w);
  // A single word sets the width and leaves the height on auto. Widths are measured against the
  // box width and heights against its height.
  const auto b = words.size() == 2 ? size_token(words[1], h) : std::optional<Token>(Token{});
  if (!a || !b) return std::nullopt;
  Size out;
  // One auto side follows the picture's proportions: "100px" for a 200 by 100 picture gives 100 by
  // 50. With both sides auto the picture keeps its own size.
  if (a->is_auto && b->is_auto) out = {iw, ih};
  else if (b->is_auto) out = {a->value, ih * a->value / iw};
  else if (a->is_auto) out = {iw * b->value / ih, b->value};
  else out = {a->value, b->value};
  // Both inputs can be valid and the derived side still overflow or vanish, so the result is
  // tested again. Writing the test as "not greater than" also turns away NaN.
  if (!std::isfinite(out.width) || !std::isfinite(out.height) || !(std::min(out.width, out.height) > 0.0))
    return std::nullopt;
  return out;
}

// The first pair is the area to cover and the second the number of tiles across and down, which
// may be a fraction: a 400 wide box with 150 wide tiles gives about 2.67. Tiles count as at least
// 1 unit, so the division stays bounded. A word that asks for no repeat gives nothing.
std::optional<Repeat> image_repeat(std::string_view t, double w, double h, double tw, double th) {
  // A tile size that is no number counts as 1.
  const double tx = std::isnan(tw) ? 1.0 : std::max(tw, 1.0);
  const double ty = std::isnan(th) ? 1.0 : std::max(th, 1.0);
  if (t == "repeat") return Repeat{{w, h}, {w / tx, h / ty}};
  if (t == "repeat-x") return Repeat{{w, ty}, {w / tx, 1.0}};
  if (t == "repeat-y") return Repeat{{tx, h}, {1.0, h / ty}};
  return std::nullopt;
}

// A missing, empty or "none" image means there is no picture fill. The size and repeat texts are
// stored unchecked; an unusable size is dealt with in clipped.
std::optional<ImageFill> ImageFill::resolve(const tsr_model::props::Props& props, const ValueSource& source) {
  const auto shown = [&](std::string_view key) {
    const auto v = source(key);
    return v ? v->display() : std::string();
  };
  const std::string image = shown("fill.image");
  if (image.empty() || image == "none") return std::nullopt;
  return ImageFill{look::artwork_path(props, image), shown("fill.image-size"), shown("fill.image-repeat")};
}

// The id is a hash of the parent's id and the part name, so it stays the same from run to run.
// Part names must differ within one parent, or two layers would share an id.
deck_model::LayerId child_id(deck_model::LayerId parent, std::string_view part) {
  const std::string key = parent.display() + ":" + std::string(part);
  return deck_model::LayerId::from_u128(deck_model::hash::stable_id(key));
}

// The paint covers the full w by h box, while the matte has its own transform and may cover less
// of it.
deck_model::LayerKind stencil(deck_model::LayerKind paint, deck_model::Shape matte,
                              deck_model::Transform2d matte_transform, deck_model::LayerId id, float w, float h) {
  using deck_model::Layer;
  auto paint_layer =
      Layer::new_("paint", std::move(paint), deck_model::Transform2d::rect(0, 0, w, h)).with_id(child_id(id, "paint"));
  // The shape goes in place: building the kind first and moving it makes
  // g++ 12 warn about the variant's storage.
  auto matte_layer = Layer::new_("paint-matte", deck_model::LayerKind::adjustment(), matte_transform)
                         .with_id(child_id(id, "matte"));
  matte_layer.kind.value.emplace<deck_model::LayerKind::Shape>().shape = std::move(matte);
  // The matte uses the alpha of the shape, so the fill's opacity decides how much paint shows;
  // callers that want a full cut pass an opaque fill.
  matte_layer.matte = deck_model::Matte{deck_model::MatteSource::Alpha, false};
  std::vector<Layer> layers;
  layers.push_back(std::move(paint_layer));
  layers.push_back(std::move(matte_layer));
  return deck_model::LayerKind::group(std::move(layers));
}

deck_model::LayerKind ImageFill::clipped(const ImageInfo& image, deck_model::ShapeGeometry geometry,
                                        std::optional<deck_model::Color> base, deck_model::LayerId id, float w,
                                        float h) const {
  using deck_model::Layer;
  using deck_model::Transform2d;
  const double iw = image.width, ih = image.height;
  Size drawn;
  if (const auto sized = image_size(size, w, h, iw, ih)) {
    // Without a usable size, any of the three repeat words tiles the picture at its natural size,
    // and everything else falls back to the "cover" scaling.
    drawn = *sized;
  } else if (repeat.starts_with("repeat")) {
    drawn = {iw, ih};
  } else {
    const double s = std::max(w / iw, h / ih);
    drawn = {iw * s, ih * s};
  }
  const auto dw = static_cast<float>(drawn.width), dh = static_cast<float>(drawn.height);
  // The floor of 1 keeps the tile counts below finite for very small pictures. The untiled branch
  // uses the unfloored sizes, as it divides by nothing that could be zero.
  const float tile_w = std::max(dw, 1.0F), tile_h = std::max(dh, 1.0F);
  Transform2d placed;
  std::optional<std::pair<float, float>> tiles;
  if (repeat == "repeat") {
    placed = Transform2d::rect(0, 0, w, h);
    tiles = std::pair{w / tile_w, h / tile_h};
  } else if (repeat == "repeat-x") {
    placed = Transform2d::rect(0, 0, w, tile_h);
    tiles = std::pair{w / tile_w, 1.0F};
  } else if (repeat == "repeat-y") {
    placed = Transform2d::rect(0, 0, tile_w, h);
    tiles = std::pair{1.0F, h / tile_h};
  } else {
    // Centred, and possibly larger than the box: the matte cuts it.
    placed = Transform2d::rect((w - dw) / 2.0F, (h - dh) / 2.0F, dw, dh);
  }
  std::vector<Layer> layers;
  if (base) {
    // The base goes in before the picture so that it lies beneath it, and shows through
    // transparent parts or where the picture does not reach.
    layers.push_back(Layer::new_("image-fill-base", deck_model::LayerKind::solid(*base), Transform2d::rect(0, 0, w, h))
                         .with_id(child_id(id, "base")));
  }
  auto picture = Layer::new_("image-fill", deck_model::LayerKind::image(image.asset), placed).with_id(child_id(id, "image"));
  picture.image_tiles = tiles;
  layers.push_back(std::move(picture));
  auto matte = Layer::new_("image-fill-matte", deck_model::LayerKind::adjustment(), Transform2d::rect(0, 0, w, h))
                   .with_id(child_id(id, "mask"));
  auto& shape = matte.kind.value.emplace<deck_model::LayerKind::Shape>().shape;
  shape.geometry = std::move(geometry);
  // Opaque white gives the matte full alpha inside the geometry, so the picture and the base keep
  // their strength there.
  shape.fill = deck_model::Color::rgba(1, 1, 1, 1);
  matte.matte = deck_model::Matte{deck_model::MatteSource::Alpha, false};
  layers.push_back(std::move(matte));
  return deck_model::LayerKind::group(std::move(layers));
}

deck_model::LayerKind rect_paint(deck_model::Gradient gradient, const deck_model::Transform2d& box,
                                 std::optional<std::array<float, 4>> radii, deck_model::LayerId id) {
  // Without separate radii no group is needed: the gradient rounds its own corners with the radius
  // the caller has set on it.
  if (!radii) return deck_model::LayerKind::gradient(std::move(gradient));
  // The matte does the rounding; the gradient itself stays square.
  gradient.corner_radius = 0.0F;
  // Only the size of the box is used. The group's children start at 0, 0, and the caller places
  // the group itself.
  const float w = box.size.x, h = box.size.y;
  deck_model::Shape matte{deck_model::ShapeGeometry::rounded_rect(*radii), deck_model::Color::rgba(1, 1, 1, 1),
                          std::nullopt};
  return stencil(deck_model::LayerKind::gradient(std::move(gradient)), std::move(matte),
                 deck_model::Transform2d::rect(0, 0, w, h), id, w, h);
}

}  // namespace tsr_deck::decoration
