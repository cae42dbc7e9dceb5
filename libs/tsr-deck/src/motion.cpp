/*
 * Places something along an SVG path and works out which way it faces. pose reads the path,
 * progress and orientation through a lookup, measures the path's segments, converts the progress
 * to a distance along them and evaluates the point and tangent there. motion_control_value uses
 * the same readers to reduce one property to a plain boolean or percentage. Both go through
 * path_data, which rejects oversized, empty and non-finite paths, so the arc length work starts
 * from finite points.
 */
#include "tsr_deck/motion.hpp"

#include <cmath>
#include <numbers>

#include "text.hpp"
#include "tsr_deck/css.hpp"

namespace tsr_deck::motion {
namespace {

bool finite(geometry::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// How many entries of el.p an element uses; the rest carry no coordinates and must not be tested.
int points_of(geometry::PathEl::Op op) {
  using Op = geometry::PathEl::Op;
  switch (op) {
    case Op::MoveTo:
    case Op::LineTo: return 1;
    case Op::QuadTo: return 2;
    case Op::CurveTo: return 3;
    case Op::ClosePath: return 0;
  }
  return 0;
}

}  // namespace

std::optional<geometry::BezPath> path_data(std::string_view t) {
  // The size is tested before parsing, so a huge text costs nothing to refuse.
  if (t.size() > max_path_bytes) return std::nullopt;
  auto path = geometry::parse_svg_path(t);
  if (!path || path->empty()) return std::nullopt;
  for (const auto& el : path->elements) {
    for (int i = 0; i < points_of(el.op); ++i) {
      if (!finite(el.p[static_cast<std::size_t>(i)])) return std::nullopt;
    }
  }
  return path;
}

bool valid_path(std::string_view t) { return path_data(t).has_value(); }

std::vector<std::pair<geometry::PathSeg, double>> segments(const geometry::BezPath& path) {
  std::vector<std::pair<geometry::PathSeg, double>> out;
  for (const auto& seg : geometry::segments(path)) {
    const double len = geometry::arclen(seg, accuracy);
    // Segments without length have no direction and are dropped: "M0 0 L0 0 L10 0" keeps one
    // segment, of length 10.
    if (std::isfinite(len) && len > 0.0) out.emplace_back(seg, len);
  }
  return out;
}

bool is_closed(const geometry::BezPath& path) {
  // Only a closing command counts. A path whose last line merely returns to its start is open, so
  // distances on it clamp instead of wrapping.
  return !path.empty() && path.elements.back().op == geometry::PathEl::Op::ClosePath;
}

std::optional<Distance> Distance::read(const tsr_model::props::PropValue& value) {
  // A bare number is a percentage stored as a fraction, 25 becoming 0.25, while the text "25%"
  // keeps 25 under another kind. The two differ on closed paths, where only the text form wraps.
  if (const auto n = value.as_f64()) return Distance{Kind::Fraction, *n / 100.0};
  const auto t = value.as_str();
  if (!t) return std::nullopt;
  const auto l = css::Length::parse(*t);
  if (!l) return std::nullopt;
  if (l->unit == css::Length::Unit::Percent) return Distance{Kind::Percent, l->value};
  return Distance{Kind::Length, l->value};
}

double Distance::along(bool closed, double total) const {
  // Wrapping needs a length to wrap by; a path of no usable length is
  // placed by its caller without a distance.
  if (!(total > 0.0) || !std::isfinite(total)) return 0.0;
  switch (kind) {
    // Clamps even on a closed path, so a full fraction ends at the total, whereas "100%" wraps
    // round to 0.
    case Kind::Fraction: return total * std::clamp(value, 0.0, 1.0);
    case Kind::Length:
      if (closed) {
        // fmod keeps the sign of its first argument, hence the correction. On a closed path of
        // 200, a length of 250 lands at 50 and -30 at 170.
        double r = std::fmod(value, total);
        if (r < 0.0) r += total;
        return r;
      }
      return std::clamp(value, 0.0, total);
    case Kind::Percent:
      if (closed) {
        const double f = value / 100.0;
        // Keeps the part after whole laps: on a closed path of 200, 125% gives 50 and -25% gives
        // 150.
        double frac = f - std::trunc(f);
        if (frac < 0.0) frac += 1.0;
        return frac * total;
      }
      return std::clamp(value / 100.0 * total, 0.0, total);
  }
  return 0.0;
}

std::optional<Rotation> Rotation::from_value(const tsr_model::props::PropValue& value) {
  if (value.is_text()) {
    const auto t = *value.as_str();
    // The words are caught here because parse would try to read them as angles.
    if (t == "true" || t == "false") return Rotation{t == "true", 0.0};
    return parse(t);
  }
  if (const auto b = value.as_bool()) return Rotation{*b, 0.0};
  return std::nullopt;
}

std::optional<Rotation> Rotation::parse(std::string_view t) {
  const auto tokens = text::split_whitespace(t);
  if (tokens.empty()) return std::nullopt;
  Rotation out;
  bool keyword = false;
  bool reverse = false;
  std::optional<double> angle;
  for (const auto token : tokens) {
    // One keyword and one angle are accepted, in either order: "reverse 30deg" follows the path at
    // 210 degrees. A second keyword is no longer taken as one and is read as an angle.
    if (!keyword && (token == "auto" || token == "reverse")) {
      keyword = true;
      out.follows = true;
      reverse = token == "reverse";
      continue;
    }
    if (angle) return std::nullopt;
    angle = css::angle_degrees(token);
    if (!angle) return std::nullopt;
  }
  out.degrees = angle.value_or(0.0) + (reverse ? 180.0 : 0.0);
  return out;
}

float Rotation::at(double tangent) const {
  // Degrees are stored but radians returned, to match the tangent. Whole turns go first, so 370
  // counts as 10.
  const double a = std::fmod(degrees, 360.0) * std::numbers::pi / 180.0;
  return static_cast<float>(follows ? a + tangent : a);
}

// Without a valid path there is no pose, but an unreadable progress or orientation just falls back
// to its default.
std::optional<Pose> pose(const Lookup& lookup) {
  const auto path_value = lookup("motion-path");
  if (!path_value) return std::nullopt;
  const auto path = path_data(path_value->display());
  if (!path) return std::nullopt;
  Distance distance;
  if (const auto v = lookup("motion-progress")) distance = Distance::read(*v).value_or(Distance{});
  Rotation orient;
  if (const auto v = lookup("motion-orient")) orient = Rotation::from_value(*v).value_or(Rotation{});

  const auto kept = motion::segments(*path);
  double total = 0.0;
  for (const auto& [seg, len] : kept) total += len;
  if (!std::isfinite(total)) return std::nullopt;
  const auto finish = [](double x, double y, float rotation) -> std::optional<Pose> {
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (!std::isfinite(fx) || !std::isfinite(fy)) return std::nullopt;
    return Pose{fx, fy, rotation};
  };
  // A path with no usable length, such as a lone move, still has a place: its first point, with a
  // tangent angle of 0.
  if (total == 0.0 || kept.empty()) {
    const auto& first = path->elements.front();
    if (first.op != geometry::PathEl::Op::MoveTo) return std::nullopt;
    return finish(first.p[0].x, first.p[0].y, orient.at(0.0));
  }

  double remaining = distance.along(is_closed(*path), total);
  std::size_t index = 0;
  // Stops one short of the end so that the last segment takes whatever remains, rounding error
  // included. With lengths 30, 50 and 20, a distance of 60 ends in the second segment, 30 along
  // it.
  for (; index + 1 < kept.size(); ++index) {
    if (kept[index].second >= remaining) break;
    remaining -= kept[index].second;
  }
  const auto& [seg, len] = kept[index];
  const double t = geometry::inv_arclen(seg, std::min(remaining, len), accuracy);
  const auto point = geometry::eval(seg, t);
  // The direction comes from two nearby points, not a derivative, which can vanish at the end of a
  // curve. Clamping makes the difference one-sided at either end.
  const auto tangent = geometry::eval(seg, std::min(t + 0.001, 1.0)) - geometry::eval(seg, std::max(t - 0.001, 0.0));
  return finish(point.x, point.y, orient.at(std::atan2(tangent.y, tangent.x)));
}

std::optional<tsr_model::props::PropValue> motion_control_value(const Lookup& lookup,
                                                                std::string_view key) {
  using tsr_model::props::PropValue;
  const auto value = lookup(key);
  if (key == "motion-orient") {
    if (!value) return std::nullopt;
    const auto rotation = Rotation::from_value(*value);
    if (!rotation) return std::nullopt;
    // Only whether it follows the path survives; the extra angle is dropped.
    return PropValue::boolean(rotation->follows);
  }
  if (key != "motion-progress") return value;
  if (!value) return std::nullopt;
  const auto distance = Distance::read(*value);
  if (!distance) return std::nullopt;
  // Returns before the path is needed, and unclamped: a number of 150 comes back as 150.
  if (distance->kind == Distance::Kind::Fraction) return PropValue::number(distance->value * 100.0);
  const auto text = lookup("motion-path");
  if (!text || !text->as_str()) return std::nullopt;
  const auto path = path_data(*text->as_str());
  if (!path) return std::nullopt;
  double total = 0.0;
  for (const auto& [seg, length] : tsr_deck::motion::segments(*path)) total += length;
  if (!(total > 0.0) || !std::isfinite(total)) return PropValue::number(0.0);
  // Lengths and percentages become a share of the whole path: 50 along a path of 200 gives 25.
  return PropValue::number(distance->along(is_closed(*path), total) / total * 100.0);
}

}  // namespace tsr_deck::motion
