/*
 * Builds easing curves from numbers or from text. Easing::parse first compares the text with a
 * table of named curves, then splits a function form into a name and numeric arguments and hands
 * these to the matching factory. The spring and step factories raise values that are too low, so
 * the limits hold for direct callers as well as for parsed text.
 */
#include "tsr_model/anim/easing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "tsr_model/props/value.hpp"

namespace tsr_model::anim {

Easing Easing::cubic_bezier(float x1, float y1, float x2, float y2) {
  Easing e{Kind::CubicBezier};
  e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
  return e;
}

Easing Easing::spring(float stiffness, float damping) {
  Easing e{Kind::Spring};
  // A call with stiffness 0 and damping -5 yields 1 and 0.
  e.stiffness = std::max(stiffness, 1.0f);
  e.damping = std::max(damping, 0.0f);
  return e;
}

Easing Easing::step_count(std::uint32_t steps) {
  Easing e{Kind::Steps};
  e.steps = std::max<std::uint32_t>(steps, 1);
  return e;
}

// Compares just the parameters that belong to the kind, so leftover values in the other fields
// cannot make two equal curves differ.
bool operator==(const Easing& a, const Easing& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Easing::Kind::CubicBezier: return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
    case Easing::Kind::Spring: return a.stiffness == b.stiffness && a.damping == b.damping;
    case Easing::Kind::Steps: return a.steps == b.steps;
    default: return true;
  }
}

namespace {

// Comma-separated 32-bit floats, each trimmed; a non-finite number fails
// like a malformed one, so no curve ever carries NaN or infinity.
std::optional<std::vector<float>> arguments(std::string_view text) {
  std::vector<float> out;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view part = props::trim_unicode_space(text.substr(0, comma));
    float value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be consumed, so "1px" fails, and so does an empty part, as in "1,,2" or
    // an empty argument list.
    if (part.empty() || error != std::errc{} || end != part.data() + part.size() || !std::isfinite(value)) {
      return std::nullopt;
    }
    out.push_back(value);
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

// Empty text means ease-out, whereas unknown text gives nullopt and leaves the fallback to the
// caller.
std::optional<Easing> Easing::parse(std::string_view text) {
  text = props::trim_unicode_space(text);
  struct Named { std::string_view name; Kind kind; };
  static constexpr Named kNamed[] = {
      {"", Kind::EaseOut},          {"default", Kind::EaseOut},    {"ease-out", Kind::EaseOut},
      {"linear", Kind::Linear},     {"ease-in", Kind::EaseIn},     {"ease-in-out", Kind::EaseInOut},
      {"back", Kind::Back},         {"elastic", Kind::Elastic},    {"bounce", Kind::Bounce},
  };
  for (const Named& n : kNamed) {
    if (text == n.name) return Easing::of(n.kind);
  }
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  const std::string_view name = text.substr(0, open);
  // Drops the opening and the closing bracket: "steps(4)" has open 5 and size 8, which leaves one
  // character, "4".
  const auto args = arguments(text.substr(open + 1, text.size() - open - 2));
  if (!args) return std::nullopt;
  const std::vector<float>& a = *args;
  if (name == "cubic-bezier" && a.size() == 4) return cubic_bezier(a[0], a[1], a[2], a[3]);
  if (name == "spring" && a.size() == 2) return spring(a[0], a[1]);
  if (name == "steps" && a.size() == 1) {
    // The upper limit is the largest float below 2^32, so the cast cannot overflow. A count of 3.9
    // becomes 3, and -2 becomes 1.
    const float n = std::clamp(std::trunc(a[0]), 1.0f, 4294967040.0f);
    return step_count(static_cast<std::uint32_t>(n));
  }
  return std::nullopt;
}

}  // namespace tsr_model::anim
