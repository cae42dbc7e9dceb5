/*
 * Turns border and outline properties into stroke descriptions, and those into layers that fit a
 * given box. border() and outline() read the values through a ValueSource and return nothing when
 * no stroke should be drawn. The rect() methods then build the geometry: a border lies inside the
 * box, while an outline follows a path moved out from it by outset(). Both share rect_geometry(),
 * which adjusts the corner radii to the moved path. stroke_enabled() runs the same readers, so its
 * answer agrees with what they would return.
 */
#include "tsr_deck/borders.hpp"

#include <algorithm>
#include <cmath>

#include "text.hpp"
#include "tsr_deck/decoration.hpp"
#include "tsr_deck/gradient.hpp"
#include "tsr_deck/look.hpp"
#include "numbers.hpp"

namespace tsr_deck::decoration {
namespace {

using deck_model::Color;
using deck_model::Layer;
using deck_model::Transform2d;
using deck_model::Vec2;

std::optional<float> number_of(const ValueSource& source, std::string_view key) {
  return numbers::finite_f32(source(key));
}

// Has three outcomes. Callers compare with false, and an unset flag is not equal to false, so a
// stroke stays possible until it is switched off explicitly.
std::optional<bool> flag_of(const ValueSource& source, std::string_view key) {
  const auto value = source(key);
  return value ? value->as_bool() : std::nullopt;
}

// The border takes blank text as unset; the outline only empty text.
enum class Blank : std::uint8_t { Absent, Kept };

// Empty text counts as unset in both modes. Text made only of blanks is unset for Absent but is
// returned untrimmed for Kept.
std::optional<std::string> text_of(const ValueSource& source, std::string_view key, Blank blank) {
  const auto value = source(key);
  if (!value) return std::nullopt;
  std::string shown = value->display();
  if (shown.empty()) return std::nullopt;
  if (blank == Blank::Absent && text::trim(shown).empty()) return std::nullopt;
  return shown;
}

// Applies rotation and scale without the translation, as needed for an offset between two points.
Vec2 linear(const deck_model::Affine2& m, Vec2 v) {
  return {m.x_axis.x * v.x + m.y_axis.x * v.y, m.x_axis.y * v.x + m.y_axis.y * v.y};
}

void set_shape(Layer& layer, deck_model::Shape shape) {
  // Built in place: moving a finished shape kind makes g++ 12 warn about
  // the variant's storage.
  layer.kind.value.emplace<deck_model::LayerKind::Shape>().shape = std::move(shape);
}

}  // namespace

// Radii change by the same amount as the edge, which keeps the corners concentric: radius 10 with
// grow -2 gives 8. Zero is the floor, since a large inset would otherwise make a radius negative.
deck_model::ShapeGeometry rect_geometry(std::optional<Radii> radii, float corner_radius, float grow) {
  if (radii) {
    Radii out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::max((*radii)[i] + grow, 0.0F);
    return deck_model::ShapeGeometry::rounded_rect(out);
  }
  return deck_model::ShapeGeometry::rect(std::max(corner_radius + grow, 0.0F));
}

// At least one of width, colour, gradient or style must be given; default_width alone does not
// create a border. Text that does not parse as a colour counts as not given.
std::optional<Border> border(const ValueSource& source, Color default_color, float default_width) {
  if (flag_of(source, "border.enabled") == false) return std::nullopt;
  const auto explicit_width = number_of(source, "border-width");
  std::optional<Color> color;
  if (const auto t = text_of(source, "border-color", Blank::Absent)) color = look::parse_color(*t);
  std::optional<deck_model::Gradient> paint;
  if (flag_of(source, "border-gradient.enabled") != false) {
    if (const auto t = text_of(source, "border-gradient", Blank::Absent)) paint = gradient::parse(*t);
  }
  const auto style_text = text_of(source, "border-style", Blank::Absent);
  // Tested before the width, so "none" removes the border even when a width is written.
  if (style_text == "none") return std::nullopt;
  float width = explicit_width.value_or(default_width);
  if (!explicit_width && !color && !paint && !style_text) return std::nullopt;
  width = std::min(width, max_stroke_width);
  // Written as a negated comparison so that NaN is refused along with zero and negative widths.
  if (!(width > 0.0F)) return std::nullopt;

  const shape_paths::TextReader read_text = [&](std::string_view key) {
    return text_of(source, key, Blank::Absent);
  };
  const shape_paths::NumberReader read_number = [&](std::string_view key) -> std::optional<double> {
    return number_of(source, key);
  };
  Border out;
  out.style = shape_paths::path_style(read_text, read_number, width, true);
  out.gradient = std::move(paint);
  out.color = color.value_or(default_color);
  out.width = width;
  return out;
}

// Follows the same pattern as border() but has no gradient, and it uses a fixed width of 2 when
// only a colour or a style is given.
std::optional<Outline> outline(const ValueSource& source, Color default_color) {
  if (flag_of(source, "outline.enabled") == false) return std::nullopt;
  const auto given_width = number_of(source, "outline-width");
  std::optional<Color> color;
  if (const auto t = text_of(source, "outline-color", Blank::Kept)) color = look::parse_color(*t);
  const auto style_text = text_of(source, "outline-style", Blank::Kept);
  if (style_text == "none") return std::nullopt;
  float width = 2.0F;
  if (!given_width && !color) {
    if (!style_text) return std::nullopt;
  } else if (given_width) {
    width = std::min(*given_width, max_stroke_width);
  }
  if (!(width > 0.0F)) return std::nullopt;

  Outline out;
  out.style.style.even_odd = false;
  // The pattern scales with the width but not below 1, so thin dashes stay visible. Width 4 gives
  // dashes of 12 with gaps of 8; width 0.5 gives 3 and 2.
  const float w = std::max(width, 1.0F);
  if (style_text == "dashed") {
    out.style.style.dash = {3.0F * w, 2.0F * w};
  } else if (style_text == "dotted") {
    // A nearly zero dash with round caps draws as a dot about as wide as the stroke.
    out.style.style.dash = {0.25F, 2.0F * w};
    out.style.style.cap = deck_model::StrokeCap::Round;
  }
  out.color = color.value_or(default_color);
  out.width = width;
  out.offset = std::clamp(number_of(source, "outline-offset").value_or(0.0F), -max_outline_offset,
                          max_outline_offset);
  return out;
}

// A stroke is centred on its path, so the path is inset by half the thickness to keep the border
// inside the box. Width 4 on a 200 by 100 box gives a path of 196 by 96 starting at (2, 2).
Layer Border::rect(const Transform2d& box, std::optional<Radii> radii, std::string name, deck_model::LayerId id,
                   float corner_radius) const {
  const float w = box.size.x, h = box.size.y;
  // Limited to half the shorter side, where opposite strokes meet.
  const float t = std::max(std::min(width, std::min(w, h) / 2.0F), 0.0F);
  const auto geometry =
      shape_paths::styled_geometry(rect_geometry(radii, corner_radius, -t / 2.0F), style.resolve(w, h));
  const float iw = std::max(w - t, 1.0F), ih = std::max(h - t, 1.0F);
  if (!gradient) {
    Transform2d inner = box;
    inner.size = {iw, ih};
    // The position is that of the anchor point, so the anchor of the smaller box is found in local
    // coordinates and then mapped through the box transform. This keeps a rotated border in place.
    inner.position = box.affine().transform_point({t / 2.0F + box.anchor.x * iw, t / 2.0F + box.anchor.y * ih});
    Layer layer = Layer::new_(std::move(name), deck_model::LayerKind::adjustment(), inner).with_id(id);
    set_shape(layer, deck_model::Shape{geometry, std::nullopt, deck_model::Stroke{t, color}});
    return layer;
  }
  deck_model::Shape matte{geometry, std::nullopt, deck_model::Stroke{t, Color::rgba(1, 1, 1, 1)}};
  // For a gradient, the gradient takes the full box and the stroke becomes a white matte in the
  // box's own coordinates, so the layer keeps the original transform.
  auto kind = stencil(deck_model::LayerKind::gradient(*gradient), std::move(matte),
                      Transform2d::rect(t / 2.0F, t / 2.0F, iw, ih), id, w, h);
  return Layer::new_(std::move(name), std::move(kind), box).with_id(id);
}

std::optional<Layer> Outline::rect(const Transform2d& box, std::optional<Radii> radii, deck_model::LayerId id,
                                   float corner_radius) const {
  const float w = box.size.x, h = box.size.y;
  const float o = outset();
  const float gw = w + 2.0F * o, gh = h + 2.0F * o;
  // A negative outset can use up the box: 20 by 20 with -10 leaves nothing to draw.
  if (!(std::min(gw, gh) > 0.0F)) return std::nullopt;
  const auto geometry =
      shape_paths::styled_geometry(rect_geometry(radii, corner_radius, o), style.resolve(gw, gh));
  const auto m = box.affine();
  const Vec2 centre = m.transform_point({w / 2.0F, h / 2.0F});
  // The box grows around its centre, so the anchor moves unless it is in the middle. With anchor
  // 0.5 on both axes the shift is zero.
  const Vec2 shift = linear(m, {(box.anchor.x - 0.5F) * gw, (box.anchor.y - 0.5F) * gh});
  Transform2d grown = box;
  grown.size = {gw, gh};
  grown.position = {centre.x + shift.x, centre.y + shift.y};
  Layer layer = Layer::new_("outline", deck_model::LayerKind::adjustment(), grown).with_id(id);
  set_shape(layer, deck_model::Shape{geometry, std::nullopt, deck_model::Stroke{width, color}});
  return layer;
}

}  // namespace tsr_deck::decoration

namespace tsr_deck {

// Only the presence of a result matters, so black is just a filler. Unknown kinds count as
// disabled.
bool stroke_enabled(std::string_view kind, const decoration::ValueSource& source) {
  const auto black = deck_model::Color::rgba(0, 0, 0, 1);
  if (kind == "border") return decoration::border(source, black, 2.0F).has_value();
  if (kind == "outline") return decoration::outline(source, black).has_value();
  return false;
}

}  // namespace tsr_deck
