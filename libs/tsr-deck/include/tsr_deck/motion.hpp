// Motion paths: the path an element travels along, how far along it sits
// and whether it turns with the path: parsing, validating, measuring, and
// the pose of an element placed on its path. All pure.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/path.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_deck::motion {

// Longer path texts are refused unread.
inline constexpr std::size_t max_path_bytes = 65'536;
// Arc lengths and their inverse are measured to this many slide units.
inline constexpr double accuracy = 0.05;

// SVG path data; none for an oversized text, a syntax error, an empty path
// or any coordinate that is not finite.
std::optional<geometry::BezPath> path_data(std::string_view text);
bool valid_path(std::string_view text);
// Drawn segments with their arc lengths; segments of no positive finite
// length are left out.
std::vector<std::pair<geometry::PathSeg, double>> segments(const geometry::BezPath& path);
bool is_closed(const geometry::BezPath& path);

struct Distance {
  enum class Kind { Fraction, Length, Percent };
  Kind kind = Kind::Fraction;
  double value = 0.0;  // fraction 0..1, slide units, or the percent number

  // A number (or a plain-number text) n is the fraction n / 100; otherwise a
  // length text: "25%" a percent, "30px"/"30pt"/"30" a length.
  static std::optional<Distance> read(const tsr_model::props::PropValue& value);
  // Distance from the start of a path of `total` length; closed paths wrap
  // lengths and percents, open ones clamp them.
  double along(bool closed, double total) const;
  friend bool operator==(const Distance&, const Distance&) = default;
};

struct Rotation {
  bool follows = false;  // turns with the path's tangent
  double degrees = 0.0;

  static std::optional<Rotation> from_value(const tsr_model::props::PropValue& value);
  // "auto", "reverse", an angle, or one of the two words with one angle.
  static std::optional<Rotation> parse(std::string_view text);
  // The element's rotation in radians for a tangent angle in radians.
  float at(double tangent) const;
  friend bool operator==(const Rotation&, const Rotation&) = default;
};

// Where an element sits on its motion path: the point in slide units and
// the rotation in radians to apply.
struct Pose {
  float x = 0.0F, y = 0.0F, rotation = 0.0F;
  friend bool operator==(const Pose&, const Pose&) = default;
};

// An element's value of a property key, or none.
using Lookup = std::function<std::optional<tsr_model::props::PropValue>(std::string_view key)>;

// Reads "motion-path", "motion-progress" (default the path's start) and
// "motion-orient" (default a fixed 0 degrees). None without a readable path,
// for a path of no finite length, or for a point that is not finite.
std::optional<Pose> pose(const Lookup& lookup);

// What the inspector shows for a style key of an element read through
// `lookup`: "motion-orient" as whether the element follows its path,
// "motion-progress" as a percentage of the path's length (a length or a
// percent needs a valid path), any other key unchanged.
std::optional<tsr_model::props::PropValue> motion_control_value(const Lookup& lookup,
                                                                std::string_view key);

}  // namespace tsr_deck::motion
