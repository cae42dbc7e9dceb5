// Reading a shape element's specification, and its geometry.
#include "tsr_deck/shape_spec.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "text.hpp"
#include "tsr_deck/gradient.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::shape_paths {
namespace {

using deck_model::Color;
using tsr_model::props::Props;
using tsr_model::props::PropValue;

// Larger corner counts are capped by the geometry anyway.
constexpr double kMaxCorners = 1e6;

struct Readers {
  const Props& props;
  const tsr_model::deck::Element& element;
  const look::Look& look;

  // The element's own value, else the look's default for it, else the
  // effective value of a shape.
  std::optional<PropValue> value(std::string_view key) const {
    if (auto own = layout::ev(props, element.id, key)) return own;
    if (auto themed = look::element_value(props, look.master, element.kind, key)) return themed;
    return tsr_model::resolve::effective(props, tsr_model::props::Target::element(element.id), key,
                                         "shape")
        .value;
  }
  std::optional<double> number(std::string_view key) const {
    const auto v = value(key);
    return v ? v->as_f64() : std::nullopt;
  }
  // The display text; blank text counts as absent.
  std::optional<std::string> text(std::string_view key) const {
    const auto v = value(key);
    if (!v) return std::nullopt;
    auto shown = v->display();
    if (tsr_deck::text::trim(shown).empty()) return std::nullopt;
    return shown;
  }
  // On unless the value reads as false.
  bool flag(std::string_view key) const {
    const auto v = value(key);
    return !(v && v->as_bool() == false);
  }
  std::optional<Color> color(std::string_view key) const {
    const auto t = text(key);
    return t ? look::parse_color(*t) : std::nullopt;
  }
};

void fade(deck_model::Gradient& gradient, float opacity) {
  for (auto& [offset, color] : gradient.stops) color = look::with_alpha(color, opacity);
}

float clamped(std::optional<double> value, double fallback, double lo, double hi) {
  const double v = value && std::isfinite(*value) ? *value : fallback;
  return static_cast<float>(std::clamp(v, lo, hi));
}

}  // namespace

std::optional<std::string> Spec::image_path() const {
  if (!image) return std::nullopt;
  return image->path;
}

Spec spec(const Props& props, const tsr_model::deck::Element& element, const look::Look& look,
          const deck_model::TextStyle& base, std::optional<deck_model::Procedural> shader,
          float text_scale) {
  const Readers r{props, element, look};
  const decoration::ValueSource source = [&r](std::string_view key) { return r.value(key); };
  Spec out;

  const auto alpha = r.number("alpha");
  out.opacity = alpha && std::isfinite(*alpha)
                    ? static_cast<float>(std::clamp(*alpha / 100.0, 0.0, 1.0))
                    : 1.0F;
  out.kind = tsr_model::deck::shape_of(props, element);

  bool fill_on = true;
  Color fill_color = look.accent;
  if (const auto fill = r.text("fill")) {
    if (tsr_deck::text::trim(*fill) == "none") {
      fill_on = false;
    } else if (const auto c = look::parse_color(*fill)) {
      fill_color = *c;
    }
  }

  const auto fill_kind = r.text("fill.kind");
  const auto kind_text = fill_kind ? std::string(tsr_deck::text::trim(*fill_kind)) : std::string();
  const auto given_color = r.color("fill.color");
  bool gradient_step = true;
  if ((kind_text == "color" || kind_text == "image") && given_color) {
    fill_color = *given_color;
    fill_on = true;
  }
  if (kind_text == "image" || !fill_kind) {
    out.image = decoration::ImageFill::resolve(props, source);
    if (out.image || kind_text == "image") gradient_step = false;
  }
  if (kind_text == "color") gradient_step = false;
  out.tint = given_color;

  if (gradient_step) {
    auto gradient_text = r.text("fill.gradient");
    if (!gradient_text) gradient_text = r.text("fill");
    if (gradient_text) out.fill_gradient = gradient::parse(*gradient_text);
    if (!out.fill_gradient && kind_text == "gradient") {
      const auto angle = r.number("fill.angle");
      const Color c1 = given_color ? *given_color : fill_on ? fill_color : look.accent;
      const Color c2 = r.color("fill.color2").value_or(look::mix(c1, look.text, 0.45F));
      out.fill_gradient = layout::two_stop_gradient(
          c1, c2, angle && std::isfinite(*angle) ? static_cast<float>(*angle) : 0.0F, 0.0F);
    }
  }

  const auto given_width = r.number("border-width");
  const float width = given_width && std::isfinite(*given_width)
                          ? static_cast<float>(std::max(*given_width, 0.0))
                          : 0.0F;
  const bool border_enabled = r.flag("border.enabled");
  if (border_enabled && r.flag("border-gradient.enabled")) {
    if (const auto t = r.text("border-gradient")) out.border_gradient = gradient::parse(*t);
  }
  const auto border_color = r.color("border-color");
  const auto border_style = r.text("border-style");
  const bool styled_none = border_style && tsr_deck::text::trim(*border_style) == "none";
  if (border_enabled && !styled_none && (border_color || width > 0.0F || out.border_gradient)) {
    out.border =
        deck_model::Stroke{width > 0.0F ? width : 4.0F,
                           look::with_alpha(border_color.value_or(look.text), out.opacity)};
  }

  const TextReader read_text = [&r](std::string_view key) { return r.text(key); };
  const NumberReader read_number = [&r](std::string_view key) { return r.number(key); };
  out.path_style = path_style(read_text, read_number, out.border ? out.border->width : 0.0F,
                              out.border.has_value());

  const auto label = r.value("text");
  const std::string label_text = label ? label->display() : std::string();
  if (!tsr_deck::text::trim(label_text).empty()) {
    std::optional<Color> behind;
    if (out.fill_gradient && !out.fill_gradient->stops.empty()) {
      behind = look::mix(out.fill_gradient->stops.front().second,
                         out.fill_gradient->stops.back().second, 0.5F);
    } else if (fill_on) {
      behind = fill_color;
    }
    const Color backdrop = behind && behind->a > 0.5F ? *behind : look.background;
    const Color ink = r.color("text-color").value_or(ink_on(backdrop));
    const auto size = r.number("font-size");
    auto style = base;
    style.size = (size && *size > 0.0 ? static_cast<float>(*size) : 40.0F) * text_scale;
    style.color = look::with_alpha(ink, out.opacity);
    style.underline = false;
    style.strikethrough = false;
    style.background.reset();
    style.background_shape.reset();
    deck_model::TextBlock block;
    block.runs.push_back({label_text, style});
    block.flow = deck_model::TextFlow::default_();
    block.line_height = 1.2F;
    block.align = deck_model::TextAlign::Center;
    out.label = std::move(block);
  }

  if (fill_on) out.fill = look::with_alpha(fill_color, out.opacity);
  if (out.fill_gradient) fade(*out.fill_gradient, out.opacity);
  if (out.border_gradient) fade(*out.border_gradient, out.opacity);
  out.shader = std::move(shader);
  out.outline = decoration::outline(source, look::with_alpha(look.text, out.opacity));
  out.path = r.text("path");
  out.morph_path = r.text("morph-path");
  if (const auto t = r.number("morph-progress"); t && std::isfinite(*t))
    out.morph_progress = static_cast<float>(std::clamp(*t, 0.0, 100.0) / 100.0);
  if (r.flag("corner-radii.enabled")) {
    if (const auto t = r.text("corner-radii")) out.corner_radii = corner_radii(*t);
  }

  auto& o = out.options;
  const auto radius = r.number("corner-radius");
  o.corner_radius =
      radius && std::isfinite(*radius) ? static_cast<float>(std::max(*radius, 0.0)) : 32.0F;
  o.head_size = clamped(r.number("head-size"), 45.0, 5.0, 100.0);
  o.stem_length = clamped(r.number("stem-length"), 40.0, 2.0, 100.0);
  if (const auto n = r.number("corners"); n && std::isfinite(*n))
    o.corners = static_cast<std::uint64_t>(std::clamp(std::round(*n), 0.0, kMaxCorners));
  o.inner_radius = clamped(r.number("inner-radius"), 50.0, 2.0, 98.0);
  return out;
}

namespace {

using deck_model::PathEl;

bool same_ops(const std::vector<PathEl>& a, const std::vector<PathEl>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].value.index() != b[i].value.index()) return false;
  return true;
}

deck_model::Vec2 lerp(deck_model::Vec2 a, deck_model::Vec2 b, float t) {
  return {(1.0F - t) * a.x + t * b.x, (1.0F - t) * a.y + t * b.y};
}

PathEl blend(const PathEl& a, const PathEl& b, float t) {
  return std::visit(
      [&](const auto& from) -> PathEl {
        using E = std::decay_t<decltype(from)>;
        const auto& to = std::get<E>(b.value);
        if constexpr (std::is_same_v<E, PathEl::MoveTo>) {
          return PathEl::move_to(lerp(from.p, to.p, t));
        } else if constexpr (std::is_same_v<E, PathEl::LineTo>) {
          return PathEl::line_to(lerp(from.p, to.p, t));
        } else if constexpr (std::is_same_v<E, PathEl::QuadTo>) {
          return PathEl::quad_to(lerp(from.c, to.c, t), lerp(from.p, to.p, t));
        } else if constexpr (std::is_same_v<E, PathEl::CubicTo>) {
          return PathEl::cubic_to(lerp(from.c1, to.c1, t), lerp(from.c2, to.c2, t),
                                  lerp(from.p, to.p, t));
        } else {
          return PathEl::close();
        }
      },
      a.value);
}

}  // namespace

deck_model::ShapeGeometry Spec::geometry(float w, float h) const {
  std::optional<deck_model::ShapeGeometry> base;
  if (path) {
    if (auto fitted = mask::fitted_path(*path, true, w, h))
      base = deck_model::ShapeGeometry::path(std::move(*fitted));
  }
  if (!base && corner_radii && (kind == "rectangle" || kind == "rounded-rectangle"))
    base = deck_model::ShapeGeometry::rounded_rect(*corner_radii);
  if (!base) base = shape_paths::geometry(kind, w, h, options);
  if (!(morph_progress > 0.0F) || !morph_path) return std::move(*base);
  auto* from = std::get_if<deck_model::ShapeGeometry::Path>(&base->value);
  if (from == nullptr) return std::move(*base);
  const auto target = mask::fitted_path(*morph_path, true, w, h);
  if (!target || !same_ops(from->elements, *target)) return std::move(*base);
  std::vector<PathEl> out;
  out.reserve(target->size());
  for (std::size_t i = 0; i < target->size(); ++i)
    out.push_back(blend(from->elements[i], (*target)[i], morph_progress));
  return deck_model::ShapeGeometry::path(std::move(out));
}

}  // namespace tsr_deck::shape_paths
