#include "tsr_deck/shape_paths.hpp"

#include <algorithm>
#include <cmath>

#include "numbers.hpp"
#include "tsr_deck/look.hpp"
#include "text.hpp"

namespace tsr_deck::shape_paths {
namespace {

constexpr std::size_t max_dash_pieces = 32;
// Dash patterns shorter than this in total draw as a solid stroke.
constexpr float min_dash_sum = 0.25F;

}  // namespace

std::optional<std::array<float, 4>> corner_radii(std::string_view input) {
  const auto words = text::split_whitespace(input);
  if (words.empty() || words.size() > 4) return std::nullopt;
  std::vector<float> v;
  for (const auto w : words) {
    const auto n = numbers::parse_finite(numbers::strip_all(numbers::strip_all(w, "px"), "pt"));
    if (!n || *n < 0.0) return std::nullopt;
    v.push_back(static_cast<float>(*n));
  }
  switch (v.size()) {
    case 1: return std::array{v[0], v[0], v[0], v[0]};
    case 2: return std::array{v[0], v[1], v[0], v[1]};
    case 3: return std::array{v[0], v[1], v[2], v[1]};
    default: return std::array{v[0], v[1], v[2], v[3]};
  }
}

std::optional<std::vector<css::Length>> parse_dash_pattern(std::string_view input) {
  if (input == "none") return std::vector<css::Length>{};
  std::vector<css::Length> out;
  std::size_t start = 0;
  while (start <= input.size()) {
    const auto comma = input.find(',', start);
    const auto part = input.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    for (const auto piece : text::split_whitespace(part)) {
      if (out.size() == max_dash_pieces) return std::nullopt;
      const auto l = css::Length::parse(piece);
      if (!l || l->resolve(100.0) < 0.0) return std::nullopt;
      out.push_back(*l);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

deck_model::PathStyle AuthoredPathStyle::resolve(float w, float h) const {
  const double reference = std::sqrt(double(w) * w + double(h) * h) * 0.70710678;
  auto out = style;
  if (dash_pattern) {
    auto dashes = css::resolve_lengths(*dash_pattern, reference);
    float sum = 0.0F;
    bool finite = true;
    for (const float d : dashes) {
      finite = finite && std::isfinite(d);
      sum += d;
    }
    if (!finite || !(sum >= min_dash_sum)) {
      out.dash.clear();
    } else {
      // An odd list repeats once so dashes and gaps keep alternating.
      if (dashes.size() % 2 == 1) {
        const auto n = dashes.size();
        for (std::size_t i = 0; i < n; ++i) dashes.push_back(dashes[i]);
      }
      out.dash = std::move(dashes);
    }
  }
  out.dash_offset = 0.0F;
  if (dash_offset) {
    const auto o = static_cast<float>(dash_offset->resolve(reference));
    if (std::isfinite(o)) out.dash_offset = o;
  }
  return out;
}

AuthoredPathStyle path_style(const TextReader& read_text, const NumberReader& read_number, float stroke_width,
                             bool stroke_enabled) {
  using deck_model::StrokeCap;
  using deck_model::StrokeJoin;
  AuthoredPathStyle out;
  auto& s = out.style;
  s.even_odd = read_text("fill-rule") == "evenodd";
  if (const auto cap = read_text("stroke-linecap")) {
    if (*cap == "butt") s.cap = StrokeCap::Butt;
    else if (*cap == "round") s.cap = StrokeCap::Round;
    else if (*cap == "square") s.cap = StrokeCap::Square;
  }
  if (const auto join = read_text("stroke-linejoin")) {
    if (*join == "miter") s.join = StrokeJoin::Miter;
    else if (*join == "round") s.join = StrokeJoin::Round;
    else if (*join == "bevel") s.join = StrokeJoin::Bevel;
  }
  if (const auto p = read_number("stroke-progress"); p && std::isfinite(*p))
    s.stroke_progress = static_cast<float>(std::clamp(*p, 0.0, 100.0) / 100.0);
  if (const auto dashes = read_text("stroke-dasharray")) {
    // Any value switches the border style's dashes off; an unreadable one draws solid.
    out.dash_pattern = parse_dash_pattern(*dashes).value_or(std::vector<css::Length>{});
  } else if (stroke_enabled && stroke_width > 0.0F) {
    const float w = std::max(stroke_width, 1.0F);
    const auto border = read_text("border-style");
    if (border == "dotted") {
      // Near-zero dashes with round caps draw dots of the stroke's width.
      s.dash = {0.25F, 2.0F * w};
      s.cap = StrokeCap::Round;
    } else if (border == "dashed") {
      s.dash = {3.0F * w, 2.0F * w};
    }
  }
  if (const auto offset = read_text("stroke-dashoffset")) out.dash_offset = css::Length::parse(*offset);
  return out;
}

deck_model::ShapeGeometry styled_geometry(deck_model::ShapeGeometry geometry, const deck_model::PathStyle& style) {
  if (style == deck_model::PathStyle{}) return geometry;
  return deck_model::ShapeGeometry::styled(std::move(geometry), style);
}

deck_model::Color ink_on(deck_model::Color background) {
  return look::luminance(background) > 0.55F ? deck_model::Color{0.08F, 0.08F, 0.10F, 1.0F}
                                             : deck_model::Color{1.0F, 1.0F, 1.0F, 1.0F};
}

}  // namespace tsr_deck::shape_paths
