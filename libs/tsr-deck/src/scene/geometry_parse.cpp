// Reading a geometry description: the kind by name or alias, then its
// options in a fixed order, failing at the first error.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/quote.hpp"
#include "tsr_deck/scene_geometry.hpp"

namespace tsr_deck::scene::geometry {
namespace {

using Error = std::unexpected<std::string>;

// Rounded halves away from zero, a NaN as 0, then clamped (which also
// saturates).
std::uint32_t count(const Options& o, std::string_view key, std::uint32_t fallback, std::uint32_t lo,
                    std::uint32_t hi) {
  // A missing option returns the fallback unclamped, so callers must pass one within range. Given
  // values are clamped as doubles before the cast, so -5 segments become the minimum instead of
  // wrapping.
  const auto v = o.num(key);
  if (!v) return fallback;
  const double r = std::isnan(*v) ? 0.0 : std::round(static_cast<double>(*v));
  return static_cast<std::uint32_t>(std::clamp(r, static_cast<double>(lo), static_cast<double>(hi)));
}

// Below lo becomes lo, above hi becomes hi.
float limited(const Options& o, std::string_view key, float fallback, float lo, float hi) {
  const float v = o.num(key).value_or(fallback);
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// For sizes where a bad value is reported as an error, not adjusted; NaN, infinity and zero all
// fail.
bool positive(float v) { return std::isfinite(v) && v > 0.0F; }

// Exact names are tried before aliases. The returned position selects the case in read, so the
// order of kKindNames, the alias numbers and the case labels must change together: "ring" gives 7,
// which reads a torus.
std::optional<std::size_t> kind_index(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return i;
  }
  struct Alias {
    std::string_view name;
    std::size_t index;
  };
  static constexpr Alias aliases[] = {{"box", 0}, {"cube", 0}, {"ring", 7}, {"knot", 8}, {"quad", 12}, {"line", 13}};
  for (const auto& a : aliases) {
    if (a.name == name) return a.index;
  }
  return std::nullopt;
}

// Out-of-range counts and limited values are pulled into range, while missing lists, wrong list
// lengths and non-positive sizes end with an error. The default case takes every index left over,
// so a new kind without its own case would be read as a groove.
std::expected<Geometry, std::string> read(std::size_t index, const Options& o) {
  switch (index) {
    case 0: return Geometry{Cuboid{}};
    case 1: return Geometry{Sphere{count(o, "segments", 32, 3, 256)}};
    case 2: return Geometry{Icosphere{count(o, "subdivisions", 3, 0, 6)}};
    case 3: return Geometry{Icosahedron{}};
    case 4: return Geometry{Octahedron{}};
    case 5: return Geometry{Dodecahedron{}};
    case 6: return Geometry{Tetrahedron{}};
    case 7: return Geometry{Torus{limited(o, "thickness", 0.3F, 0.001F, 0.99F)}};
    case 8: {
      TorusKnot k;
      k.p = count(o, "p", 2, 1, 16);
      k.q = count(o, "q", 3, 1, 16);
      k.thickness = limited(o, "thickness", 0.15F, 0.001F, 0.5F);
      return Geometry{k};
    }
    case 9: {
      Capsule c;
      c.radius = limited(o, "radius", 0.25F, 0.001F, 0.5F);
      c.segments = count(o, "segments", 24, 3, 64);
      return Geometry{c};
    }
    case 10: return Geometry{Cone{count(o, "segments", 32, 3, 256)}};
    case 11: return Geometry{Cylinder{count(o, "segments", 32, 3, 256)}};
    case 12: return Geometry{Plane{}};
    case 13: {
      Tube t;
      auto points = o.points3("points");
      if (!points) return Error("tube: needs points, a list of [x, y, z]");
      if (points->size() < 2 || points->size() > 4096) return Error("tube: needs 2 to 4096 points");
      t.points = std::move(*points);
      // The default applies only when the option is missing; a given radius of 0 is an error and
      // does not fall back to 0.02.
      t.radius = o.num("radius").value_or(0.02F);
      if (!positive(t.radius)) return Error("tube: radius must be larger than 0");
      t.sides = count(o, "sides", 12, 3, 64);
      t.closed = o.flag("closed").value_or(false);
      return Geometry{std::move(t)};
    }
    case 14: {
      Lathe l;
      auto profile = o.points2("profile");
      if (!profile) return Error("lathe: needs a profile, a list of [radius, y]");
      if (profile->size() < 2 || profile->size() > 4096) return Error("lathe: needs 2 to 4096 profile points");
      l.profile = std::move(*profile);
      l.segments = count(o, "segments", 32, 3, 256);
      return Geometry{std::move(l)};
    }
    case 15: {
      Extrude e;
      auto outline = o.points2("outline");
      if (!outline) return Error("extrude: needs an outline, a list of [x, y]");
      // This counts points as given. The builder later drops repeated ones, so three points with
      // two alike pass here yet give an empty mesh.
      if (outline->size() < 3 || outline->size() > 4096) return Error("extrude: needs 3 to 4096 outline points");
      e.outline = std::move(*outline);
      e.depth = o.num("depth").value_or(0.1F);
      if (!positive(e.depth)) return Error("extrude: depth must be larger than 0");
      return Geometry{std::move(e)};
    }
    default: {
      Groove g;
      auto points = o.points3("points");
      if (!points) return Error("groove: needs points, a list of [x, y, z]");
      if (points->size() < 2 || points->size() > 4096) return Error("groove: needs 2 to 4096 points");
      g.points = std::move(*points);
      // Width must be read and checked first, since the defaults for depth and wall are shares of
      // it: a width of 0.03 gives a depth of 0.0045 and a wall of 0.0075.
      g.width = o.num("width").value_or(0.03F);
      if (!positive(g.width)) return Error("groove: width must be larger than 0");
      g.depth = o.num("depth").value_or(0.15F * g.width);
      if (!positive(g.depth)) return Error("groove: depth must be larger than 0");
      auto wall = o.num("wall");
      // Unlike width and depth, a wall that is NaN or infinite counts as missing.
      if (wall && !std::isfinite(*wall)) wall.reset();
      // The lower bound keeps the wall above zero, because the groove builder divides by it. For a
      // width of 0.03 the range is 0.0003 to 0.015.
      g.wall = std::clamp(wall.value_or(0.25F * g.width), 0.01F * g.width, 0.5F * g.width);
      // Both round ends matter only on an open groove; the builder skips them when closed is set.
      g.round_start = o.flag("round_start").value_or(true);
      g.round_end = o.flag("round_end").value_or(true);
      g.closed = o.flag("closed").value_or(false);
      return Geometry{std::move(g)};
    }
  }
}

}  // namespace

std::expected<Geometry, std::string> Geometry::parse(std::string_view kind, const Options& options) {
  std::string name(kind);
  // Underscores become hyphens before the lookup, so either spelling matches, and an error quotes
  // the changed name. Letter case still counts.
  std::ranges::replace(name, '_', '-');
  const auto index = kind_index(name);
  if (!index) {
    std::string message = common::debug_quoted(name) + " is not a geometry (";
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
      if (i > 0) message += ", ";
      // Only the main names are listed; the aliases are accepted but not shown.
      message += kKindNames[i];
    }
    return Error(message + ")");
  }
  return read(*index, options);
}

// True for the four kinds whose shape comes from a list of points in the options.
bool Geometry::is_path() const {
  return std::holds_alternative<Tube>(kind) || std::holds_alternative<Lathe>(kind) ||
         std::holds_alternative<Extrude>(kind) || std::holds_alternative<Groove>(kind);
}

}  // namespace tsr_deck::scene::geometry
