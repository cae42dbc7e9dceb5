/*
 * Supplies the layout code with small builders for flexgrid and deck values and with readers for
 * style properties. element_lookup and container_lookup each wrap the properties in a value
 * source, and apply_box_limits and element_text then read keys through such a source without
 * knowing where a value comes from. The number readers share parse_f32 and differ in how they
 * treat a bad token: skip it or refuse the whole text. rects runs on a tree whose layout is
 * already computed.
 */
#include "tsr_deck/node_style.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/resolve.hpp"
#include "numbers.hpp"

namespace tsr_deck::layout {
namespace {

using flexgrid::Length;
using tsr_model::props::PropValue;

using numbers::kDegrees;

// The whole token as a 32-bit decimal number, sign and "inf"/"nan" included.
std::optional<float> parse_f32(std::string_view token) {
  // from_chars does not accept a leading plus, so it is removed here. A second sign is refused, or
  // "+-5" would read as -5.
  if (token.starts_with('+')) {
    token.remove_prefix(1);
    if (token.starts_with('+') || token.starts_with('-')) return std::nullopt;
  }
  if (token.empty()) return std::nullopt;
  float out = 0.0F;
  const auto r = std::from_chars(token.data(), token.data() + token.size(), out);
  // The whole token has to be used up, so "12px" is refused. This can come before the range test
  // because from_chars moves ptr past the number even when it is out of range.
  if (r.ptr != token.data() + token.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; a decimal reader rounds to
    // infinity or zero.
    const std::string copy(token);
    // strtof needs a terminating zero, which a string_view does not promise, hence the copy.
    // "1e50" becomes infinity.
    return std::strtof(copy.c_str(), nullptr);
  }
  if (r.ec != std::errc{}) return std::nullopt;
  return out;
}

std::optional<float> ratio_of(const PropValue& value) {
  if (const auto t = value.as_str(); t && t->find('/') != std::string_view::npos) {
    const auto slash = t->find('/');
    const auto left = parse_f32(text::trim(t->substr(0, slash)));
    const auto right = parse_f32(text::trim(t->substr(slash + 1)));
    if (!left || !right) return std::nullopt;
    // "16/9" gives about 1.78. A zero on the right gives infinity or NaN, which the caller has to
    // filter out.
    return *left / *right;
  }
  const auto n = value.as_f64();
  if (!n) return std::nullopt;
  return static_cast<float>(*n);
}

}  // namespace

flexgrid::Size<Length> gap(float a, float b) { return {Length::px(a), Length::px(b)}; }

flexgrid::Rect<Length> pad(float a, float b, float c, float d) {
  return {Length::px(a), Length::px(b), Length::px(c), Length::px(d)};
}

flexgrid::Size<Length> full_w() { return {Length::percent(1.0F), Length::auto_()}; }

// A flex item by default does not shrink below its content; a minimum width of zero lets it.
flexgrid::Size<Length> min_w0() { return {Length::px(0.0F), Length::auto_()}; }

// Any number other than 1 or 2 means the start edge, the same coding that media_element applies to
// align_self.
flexgrid::Alignment justify_of(std::uint8_t block_align) {
  using flexgrid::Align;
  switch (block_align) {
    case 1: return {Align::Center, false};
    case 2: return {Align::FlexEnd, false};
    default: return {Align::FlexStart, false};
  }
}

void rects(const flexgrid::Tree& tree, flexgrid::NodeId node, std::map<flexgrid::NodeId, NodeRect>& out, float x,
           float y) {
  const auto& layout = tree.layout(node);
  // Locations are relative to the parent, so each level adds its own offset: a child at 10 inside
  // a node at 100 is recorded at 110. The caller passes the origin for the root.
  const float ax = x + layout.location.x, ay = y + layout.location.y;
  out[node] = {ax, ay, layout.size.width, layout.size.height};
  for (const auto child : tree.children(node)) rects(tree, child, out, ax, ay);
}

deck_model::Transform2d rect_layer(const NodeRect& rect) {
  // A collapsed box still gets a layer of at least 1 by 1.
  return deck_model::Transform2d::rect(rect[0], rect[1], std::max(rect[2], 1.0F), std::max(rect[3], 1.0F));
}

deck_model::Gradient two_stop_gradient(deck_model::Color start, deck_model::Color end, float degrees,
                                       float corner_radius) {
  const float a = degrees * kDegrees;
  const float s = std::sin(a), c = std::cos(a);
  deck_model::Gradient g;
  g.kind = deck_model::GradientKind::Linear;
  // The ends lie opposite each other around the centre of a unit square. 0 degrees runs from (0.5,
  // 0) to (0.5, 1), and 90 degrees from (0, 0.5) to (1, 0.5).
  g.start = {0.5F - 0.5F * s, 0.5F - 0.5F * c};
  g.end = {0.5F + 0.5F * s, 0.5F + 0.5F * c};
  g.stops = {{0.0F, start}, {1.0F, end}};
  g.corner_radius = corner_radius;
  return g;
}

std::optional<float> artwork_build(const tsr_model::props::Props& props, std::string_view master,
                                   std::string_view suffix) {
  std::string key = "background-image.build";
  // The suffix is joined on as it is, so any separator has to be part of it.
  key += suffix;
  return numbers::finite_f32(look::master_or_deck(props, master, key));
}

// Changes a field only when the lookup yields a usable value, so limits already set in the style
// survive an absent or rejected one.
void apply_box_limits(flexgrid::Style& style, const decoration::ValueSource& lookup) {
  const auto limit = [&](std::string_view key, Length& field) {
    if (const auto v = positive(lookup(key))) field = Length::px(*v);
  };
  limit("min-width", style.min_size.width);
  limit("max-width", style.max_size.width);
  limit("min-height", style.min_size.height);
  limit("max-height", style.max_size.height);
  const auto value = lookup("aspect-ratio");
  if (!value) return;
  const auto ratio = ratio_of(*value);
  // Rejects what ratio_of lets through, such as "4/0" or a negative ratio.
  if (ratio && std::isfinite(*ratio) && *ratio > 0.0F) style.aspect_ratio = *ratio;
}

decoration::ValueSource element_lookup(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                                       const look::Look& look) {
  // Captures by reference, so the properties, the element and the look must all outlive the
  // returned source. The element's own value comes before the one for its kind on the master.
  return [&props, &element, &look](std::string_view key) -> std::optional<PropValue> {
    if (auto own = ev(props, element.id, key)) return own;
    return look::element_value(props, look.master, element.kind, key);
  };
}

decoration::ValueSource container_lookup(const tsr_model::props::Props& props, std::uint64_t id) {
  // The id is copied but the properties are held by reference and must outlive the source. Unlike
  // element_lookup, there is no fallback to the master.
  return [&props, id](std::string_view key) -> std::optional<PropValue> {
    const auto own = props.get(tsr_model::props::Target::element(id), key);
    if (!own) return std::nullopt;
    return tsr_model::resolve::authored_value(props, *own);
  };
}

std::optional<std::string> element_text(const decoration::ValueSource& lookup, std::string_view key) {
  const auto value = lookup(key);
  if (!value) return std::nullopt;
  return value->display();
}

// Skips unreadable tokens, so later numbers move up: "4 x 8" gives 4 and 8. Infinity and NaN are
// kept.
std::vector<float> lenient_numbers(std::string_view input) {
  std::vector<float> out;
  for (const auto token : text::split_whitespace(input)) {
    if (const auto n = parse_f32(token)) out.push_back(*n);
  }
  return out;
}

std::vector<float> finite_numbers(std::string_view input) {
  auto out = lenient_numbers(input);
  std::erase_if(out, [](float v) { return !std::isfinite(v); });
  return out;
}

// All or nothing: one bad or non-finite token discards the whole text, because dropping it would
// shift the other paddings to different sides.
std::optional<std::vector<float>> container_padding(std::string_view input) {
  std::vector<float> out;
  for (const auto token : text::split_whitespace(input)) {
    const auto n = parse_f32(token);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    out.push_back(*n);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace tsr_deck::layout
