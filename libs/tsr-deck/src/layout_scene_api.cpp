// The scene API of layout scripts: geometric decorations, instances,
// models, spot lights, particles, the path functions and the decoration
// modifiers, with the conversions from script values they share.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "common/quote.hpp"
#include "tsr_deck/layout_script.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/scene_paths.hpp"

namespace tsr_deck::layout_script {
namespace {

using deck_model::Vec2;
using deck_model::Vec3;
using rhai::FLOAT;
using rhai::INT;

constexpr std::string_view kSizeError = "shape: size must be a number or [x, y, z] larger than 0";

// The error travels inside an ordinary decoration, so the script call itself succeeds and the
// script runs on. The Bar is only a filler to give the item a value; d.error is what marks the
// failure.
Decoration failed(std::string name, std::string error) {
  Decoration d;
  d.name = std::move(name);
  d.item = Bar{};
  d.error = std::move(error);
  return d;
}

// The size rule: one number for all three axes, or [x, y, z]; usable when
// every component is larger than 0.
std::optional<Vec3> size_of(const rhai::Dynamic& value) {
  std::optional<Vec3> size;
  if (value.is_float() || value.is_int()) {
    // Reading the optional without a test is fine here, because number_of() always has a value for
    // a float or an integer.
    const float v = *number_of(value);
    size = Vec3{v, v, v};
  } else {
    size = vec3_of(value);
  }
  // Written as "not larger than 0" so that a NaN is refused too. A size of 2 gives {2, 2, 2},
  // while [1, 0, 1] gives none.
  if (!size || !(size->x > 0.0F && size->y > 0.0F && size->z > 0.0F)) return std::nullopt;
  return size;
}

// Converts an array element by element, keeping the order. One unreadable element discards the
// whole list, so callers never see a shortened one; an empty array gives an empty list, not none.
template <class V, class Read>
std::optional<std::vector<V>> list_of(const rhai::Dynamic& value, Read read) {
  if (!value.is_array()) return std::nullopt;
  std::vector<V> out;
  out.reserve(value.array().size());
  for (const auto& item : std::as_const(value).array()) {
    auto v = read(item);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// For functions that return arrays and so cannot carry an error in a decoration: the message stops
// the call as a script error, such as "wander: needs a start, [x, y]".
rhai::Error raised(std::string_view function, std::string_view message) {
  return rhai::runtime_error(std::string(function) + ": " + std::string(message));
}

}  // namespace

// The readers of "wander"'s options.
namespace wander_options {

// Every key that read() handles has to be listed here: "start", "bounds" and those of its field
// table. A key left out would be refused as unknown before its reader is reached. The order is
// that of the error message.
constexpr std::array<std::string_view, 13> kKeys = {"start", "heading", "length",      "step",       "bounds",
                                                    "margin", "bend",   "wave",        "loops",      "loop_radius",
                                                    "min_radius", "z",  "rise"};

// Absent, a finite number, or the message "{key} must be a number".
std::expected<std::optional<float>, std::string> number(const rhai::Map& map, std::string_view key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  const auto v = number_of(it->second);
  // Infinity and NaN count as "not a number" here, although number_of() lets them through.
  if (!v || !std::isfinite(*v)) return std::unexpected(std::string(key) + " must be a number");
  return v;
}

// The number or the default, which must be larger than 0.
std::expected<float, std::string> positive(const rhai::Map& map, std::string_view key, float fallback) {
  auto v = number(map, key);
  if (!v) return std::unexpected(v.error());
  const float value = v->value_or(fallback);
  // The fallback passes through the same test, so a default of 0 would make the option fail even
  // when the script leaves it out.
  if (!(value > 0.0F)) return std::unexpected(std::string(key) + " must be larger than 0");
  return value;
}

// The numbers of the array in order, other elements skipped: exactly four
// with x1 > x0 and y1 > y0.
std::optional<std::array<float, 4>> bounds(const rhai::Dynamic& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<float> numbers;
  for (const auto& item : std::as_const(value).array()) {
    // [0, "a", 0, 10, 5] therefore reads as 0, 0, 10, 5 and is accepted, since the text in between
    // is passed over.
    if (const auto n = number_of(item)) numbers.push_back(*n);
  }
  // The negated comparisons also refuse a NaN, which number_of() does not filter out.
  if (numbers.size() != 4 || !(numbers[2] > numbers[0]) || !(numbers[3] > numbers[1])) return std::nullopt;
  return std::array<float, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Builds the settings on top of the defaults in Wander. The checks run in a fixed order, unknown
// keys, start, bounds, then the numbers, and the first failure ends the reading, so a script sees
// one message at a time.
std::expected<scene::paths::Wander, std::string> read(const rhai::Map& map) {
  for (const auto& [key, value] : map) {
    // A misspelt option is reported together with the accepted names instead of silently leaving
    // the default in place.
    if (std::ranges::find(kKeys, std::string_view(key)) == kKeys.end()) {
      std::string message = common::debug_quoted(key) + " is not an option (";
      for (std::size_t i = 0; i < kKeys.size(); ++i) message += (i > 0 ? ", " : "") + std::string(kKeys[i]);
      return std::unexpected(message + ")");
    }
  }
  scene::paths::Wander w;
  const auto start = map.find("start");
  const auto start_point = start == map.end() ? std::nullopt : vec2_of(start->second);
  // Start is the one option without a default; a missing one and a malformed one get the same
  // message.
  if (!start_point) return std::unexpected("needs a start, [x, y]");
  w.start = *start_point;
  if (const auto b = map.find("bounds"); b != map.end()) {
    w.bounds = bounds(b->second);
    if (!w.bounds) return std::unexpected("bounds must be [x0, y0, x1, y1] with x1 > x0 and y1 > y0");
  }
  struct Field {
    std::string_view key;
    float scene::paths::Wander::*field;
    bool positive;
  };
  using W = scene::paths::Wander;
  // The flag picks the reader: true goes through positive(), false through number(). A new option
  // needs a row here and its key in kKeys.
  static constexpr Field fields[] = {{"heading", &W::heading, false},    {"length", &W::length, false},
                                     {"step", &W::step, true},           {"margin", &W::margin, false},
                                     {"bend", &W::bend, false},          {"wave", &W::wave, true},
                                     {"loops", &W::loops, false},        {"loop_radius", &W::loop_radius, true},
                                     {"min_radius", &W::min_radius, true}, {"z", &W::z, false},
                                     {"rise", &W::rise, false}};
  for (const auto& f : fields) {
    if (f.positive) {
      // The field still holds its default at this point, which is why it can serve as the fallback
      // before it is overwritten.
      auto v = positive(map, f.key, w.*f.field);
      if (!v) return std::unexpected(v.error());
      w.*f.field = *v;
    } else {
      auto v = number(map, f.key);
      if (!v) return std::unexpected(v.error());
      // Two layers are unwrapped: the expected was checked above, and the optional inside is empty
      // when the key is absent, which keeps the default.
      if (*v) w.*f.field = **v;
    }
  }
  // Negative values of these four are raised to 0 rather than refused, so a length of -5 becomes
  // 0. Heading, z and rise keep their sign.
  for (float W::*f : {&W::length, &W::margin, &W::bend, &W::loops}) w.*f = std::max(w.*f, 0.0F);
  return w;
}

}  // namespace wander_options

namespace {

// A quarter turn in radians, the widest outer angle a spot light takes.
constexpr float kHalfPi = 1.5707964F;

// Models, their animation, spot lights, particles and the modifiers.
void register_dressing_api(rhai::Engine& e) {
  using deck_model::Transform3d;
  e.register_fn("model", [](const std::string& name, const std::string& path, const Transform3d& pose,
                            const rhai::Dynamic& size) {
    // A plain text test: two dots in a row anywhere refuse the path, even within a file name such
    // as "a..b".
    if (path.find("..") != std::string::npos || path.starts_with('/')) {
      return failed(name, "model: " + common::debug_quoted(path) + " must be a path inside the assets directory");
    }
    // A bad size is no error here: the model keeps its own size.
    Vec3 scale{1, 1, 1};
    std::optional<Vec3> given;
    if (size.is_float() || size.is_int()) {
      const float v = *number_of(size);
      given = Vec3{v, v, v};
    } else {
      given = vec3_of(size);
    }
    // fmin passes over a NaN operand, so {NaN, 2, 3} has a minimum of 2 and would pass the first
    // test; the isnan tests are what catch it.
    if (given && std::fmin(std::fmin(given->x, given->y), given->z) > 0.0F && !std::isnan(given->x) &&
        !std::isnan(given->y) && !std::isnan(given->z)) {
      scale = *given;
    }
    Decoration d;
    d.name = name;
    d.item = Model{path, std::nullopt, 0};
    d.pose = pose;
    // The scale replaces whatever the pose carried, so a pose from "sized" loses its size here,
    // and a refused size leaves 1 on each axis.
    d.pose.scale = scale;
    return d;
  });
  e.register_fn("animation", [](Decoration d, const std::string& clip, FLOAT speed, bool looped) {
    auto* model = std::get_if<Model>(&d.item);
    if (model == nullptr) {
      // The decoration keeps its item and its other settings; just the error is added.
      d.error = "animation: only a model has animation clips";
      return d;
    }
    // An empty clip name is stored as no name, and a speed that is not finite becomes 1.
    model->clip = scene::Clip{clip.empty() ? std::nullopt : std::optional<std::string>(clip),
                              std::isfinite(speed) ? speed : 1.0F, looped};
    return d;
  });
  e.register_fn("scene_index", [](Decoration d, INT index) {
    // Values are limited to 0 to 255, so 300 gives 255. On anything but a model the call changes
    // nothing and sets no error, unlike "animation".
    if (auto* model = std::get_if<Model>(&d.item)) model->scene_index = static_cast<std::uint64_t>(std::clamp<INT>(index, 0, 255));
    return d;
  });
  e.register_fn("spot_light", [](const std::string& name, const Transform3d& pose, FLOAT range, FLOAT intensity,
                                 INT palette, FLOAT inner, FLOAT outer) {
    // A NaN outer angle opens the cone fully.
    const float o = std::isnan(outer) ? kHalfPi : std::clamp(outer, 0.01F, kHalfPi);
    // Limited by the outer angle, which therefore has to be worked out first: an outer angle of
    // 0.5 and an inner one of 0.8 give 0.5 for both.
    const float i = std::isnan(inner) ? 0.0F : std::clamp(inner, 0.0F, o);
    Decoration d;
    d.name = name;
    // Light takes the outer angle before the inner one, the reverse of the script's argument
    // order.
    d.item = Light{LightKind::Spot, range, o, i, intensity};
    d.pose = pose;
    // Raised to 0 before the cast, because a negative index would wrap to a huge unsigned number.
    d.palette = static_cast<std::uint64_t>(std::max<INT>(palette, 0));
    return d;
  });
  e.register_fn("particles", [](const std::string& name, const rhai::Map& options) {
    // The emitter checks its own options, and its message is passed on unchanged. The pose is not
    // set here, so "offset" can be used to move the decoration.
    auto emitter = scene::particles::Emitter::from_rhai(name, options);
    if (!emitter) return failed(name, emitter.error());
    Decoration d;
    d.name = name;
    d.item = Particles{std::move(*emitter)};
    return d;
  });
  e.register_fn("color", [](Decoration d, const std::string& text) {
    if (const auto c = color_of(rhai::Dynamic(text))) {
      d.color = *c;
    } else {
      // The earlier colour stays in place; only the error is set.
      d.error = "color: " + common::debug_quoted(text) + " is not a colour";
    }
    return d;
  });
  // The integer form of "color" sets the palette index and leaves a colour set by the text form
  // untouched, as the two live in separate fields.
  e.register_fn("color", [](Decoration d, INT index) {
    d.palette = static_cast<std::uint64_t>(std::max<INT>(index, 0));
    return d;
  });
  e.register_fn("emissive", [](Decoration d, FLOAT glow) {
    d.emissive = std::fmax(glow, 0.0F);  // a NaN glow gives 0
    return d;
  });
  e.register_fn("material", [](Decoration d, const rhai::Map& options) {
    auto spec = scene::material::MaterialSpec::from_rhai(options);
    if (spec) {
      d.material = std::move(*spec);
    } else {
      // On a failure the material set before this call is kept.
      d.error = spec.error();
    }
    return d;
  });
  // Spin and sway are stored in the same motion value, so the later call replaces the earlier one.
  // Bob and orbit have fields of their own and can be combined with either.
  e.register_fn("spin", [](Decoration d, FLOAT x, FLOAT y, FLOAT z, FLOAT speed) {
    d.motion.value = scene::Spin{{x, y, z}, speed};
    return d;
  });
  e.register_fn("sway", [](Decoration d, FLOAT amplitude, FLOAT period, FLOAT phase) {
    d.motion.value = scene::Sway{amplitude, period, phase};
    return d;
  });
  e.register_fn("bob", [](Decoration d, FLOAT amplitude, FLOAT period, FLOAT phase) {
    d.bob = scene::Float{amplitude, period, phase};
    return d;
  });
  // Shared by both overloads of "orbit"; the one without a phase passes 0. Centre and axis must
  // each be three finite numbers, otherwise the decoration keeps its former orbit and gets an
  // error.
  const auto orbit = [](Decoration d, const rhai::Array& centre, const rhai::Array& axis, FLOAT period, FLOAT phase) {
    const auto c = vec3_of(rhai::Dynamic(centre)), a = vec3_of(rhai::Dynamic(axis));
    if (!c || !a) {
      d.error = "orbit: centre and axis must be [x, y, z]";
      return d;
    }
    d.orbit = scene::Revolve{*c, *a, period, phase};
    return d;
  };
  e.register_fn("orbit", [orbit](Decoration d, const rhai::Array& centre, const rhai::Array& axis, FLOAT period) {
    return orbit(std::move(d), centre, axis, period, 0.0F);
  });
  e.register_fn("orbit", [orbit](Decoration d, const rhai::Array& centre, const rhai::Array& axis, FLOAT period,
                                 FLOAT phase) { return orbit(std::move(d), centre, axis, period, phase); });
  e.register_fn("shadows", [](Decoration d, bool on) {
    d.shadows = on;
    return d;
  });
  e.register_fn("offset", [](Decoration d, FLOAT dx, FLOAT dy, FLOAT dz) {
    // Added to the translation as it stands, so repeated calls add up, and the pose's rotation
    // does not turn the shift.
    d.pose.translation = d.pose.translation + Vec3{dx, dy, dz};
    return d;
  });
}

}  // namespace

// The base of the other readers. Integers become floats, which may round large ones, and other
// kinds give none. NaN and infinity pass, so a caller that needs finite numbers has to test for
// that itself.
std::optional<float> number_of(const rhai::Dynamic& value) {
  if (value.is_float()) return value.as_float();
  if (value.is_int()) return static_cast<float>(value.as_int());
  return std::nullopt;
}

// Exactly two finite numbers, so [1, 2, 3] gives none instead of dropping the third.
std::optional<Vec2> vec2_of(const rhai::Dynamic& value) {
  if (!value.is_array() || std::as_const(value).array().size() != 2) return std::nullopt;
  const auto& a = std::as_const(value).array();
  const auto x = number_of(a[0]), y = number_of(a[1]);
  if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
  return Vec2{*x, *y};
}

// Exactly three finite numbers. Zero and negative components pass, since this also reads points;
// size_of() adds the rule for sizes.
std::optional<Vec3> vec3_of(const rhai::Dynamic& value) {
  if (!value.is_array() || std::as_const(value).array().size() != 3) return std::nullopt;
  const auto& a = std::as_const(value).array();
  const auto x = number_of(a[0]), y = number_of(a[1]), z = number_of(a[2]);
  if (!x || !y || !z || !std::isfinite(*x) || !std::isfinite(*y) || !std::isfinite(*z)) return std::nullopt;
  return Vec3{*x, *y, *z};
}

std::optional<deck_model::Color> color_of(const rhai::Dynamic& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.str();
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  // Text made only of blanks is handed on as empty text. Without this branch substr would be
  // called with npos and throw.
  if (first == std::string_view::npos) return look::parse_color("");
  // For "  #fff " the first character kept is at 2 and the last at 5, which gives a length of 4.
  text = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
  return look::parse_color(text);
}

// The reverse of vec3_of(): points that "wander" returns can be passed straight to "split_path" or
// "tube".
rhai::Dynamic point_value(Vec3 point) { return rhai::Array{rhai::Dynamic(point.x), point.y, point.z}; }

// A missing key and a value of the wrong kind both give none, so the geometry parser cannot tell
// them apart through this call.
std::optional<float> MapOptions::num(std::string_view key) const {
  const auto it = map_.find(key);
  return it == map_.end() ? std::nullopt : number_of(it->second);
}

// None when the key is missing or when even one element is not a point; no partial list is
// returned.
std::optional<std::vector<Vec3>> MapOptions::points3(std::string_view key) const {
  const auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  return list_of<Vec3>(it->second, [](const rhai::Dynamic& d) { return vec3_of(d); });
}

std::optional<std::vector<Vec2>> MapOptions::points2(std::string_view key) const {
  const auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  return list_of<Vec2>(it->second, [](const rhai::Dynamic& d) { return vec2_of(d); });
}

// Only a real boolean counts: the number 1 gives none, not true.
std::optional<bool> MapOptions::flag(std::string_view key) const {
  const auto it = map_.find(key);
  if (it == map_.end() || !it->second.is_bool()) return std::nullopt;
  return it->second.as_bool();
}

// Common end point of "shape", "tube", "line", "lathe", "groove" and "extrude", so errors from all
// of them start with "shape: ". The size is taken as given; the "shape" functions check theirs
// with size_of() beforehand.
Decoration shape(std::string name, std::string_view kind, deck_model::Transform3d pose, Vec3 size,
                 const rhai::Map& options) {
  auto geometry = scene::geometry::Geometry::parse(kind, MapOptions(options));
  if (!geometry) return failed(std::move(name), "shape: " + geometry.error());
  // A path takes its dimensions from its points and options, so a size given by the script is
  // ignored and no scale is applied on top.
  if (geometry->is_path()) size = {1.0F, 1.0F, 1.0F};
  // Overwrites the scale that came with the pose, since size is the only source of scale for a
  // shape.
  pose.scale = size;
  Decoration d;
  d.name = std::move(name);
  d.item = Shape{std::move(*geometry)};
  d.pose = pose;
  return d;
}

// Makes one decoration that holds many copies of a geometry. Poses are read first, then colours,
// then the limit and the geometry are checked, and the first failure decides the message. The
// number of colours is not compared with the number of poses.
Decoration instances(std::string name, std::string_view kind, const rhai::Map& options, const rhai::Array& poses,
                     const rhai::Array& colors) {
  Instances item;
  item.poses.reserve(poses.size());
  for (const auto& p : poses) {
    const auto* pose = p.host_ptr<deck_model::Transform3d>();
    // Only values made by "pose" or "sized" qualify; a bare [x, y, z] is no pose and fails the
    // whole call.
    if (pose == nullptr) {
      return failed(std::move(name), "instances: poses must be a list of pose(\u2026) (scale them with sized(pose, size))");
    }
    item.poses.push_back(*pose);
  }
  for (const auto& c : colors) {
    const auto colour = color_of(c);
    if (!colour) return failed(std::move(name), "instances: colors must be a list of \"#rrggbb\"");
    item.colors.push_back(*colour);
  }
  // Exactly 50,000 poses still pass; one more fails.
  if (item.poses.size() > 50000) return failed(std::move(name), "instances: at most 50,000 copies");
  auto geometry = scene::geometry::Geometry::parse(kind, MapOptions(options));
  if (!geometry) return failed(std::move(name), "instances: " + geometry.error());
  if (geometry->is_path()) return failed(std::move(name), "instances: a path geometry cannot be instanced");
  item.geometry = std::move(*geometry);
  Decoration d;
  d.name = std::move(name);
  // The decoration's own pose stays at its default, as each copy brings its position, rotation and
  // scale in item.poses.
  d.item = std::move(item);
  return d;
}

// Converts script values to points and boxes, lets split_path do the cutting, and turns each run
// back into a script map. Nothing is cut until all input has been read, so one bad element gives
// an error and no partial result.
std::expected<rhai::Array, std::string> split_path_value(const rhai::Array& path, const rhai::Array& rects,
                                                         float min_length) {
  std::vector<Vec3> points;
  points.reserve(path.size());
  for (const auto& p : path) {
    const auto v = vec3_of(p);
    if (!v) return std::unexpected("points must be a list of [x, y, z]");
    points.push_back(*v);
  }
  std::vector<scene::paths::Rect> boxes;
  for (const auto& r : rects) {
    const auto fail = std::unexpected("rects must be a list of #{ centre: [x, y], half: [w, h], angle }");
    if (!r.is_map()) return fail;
    const rhai::Map& m = r.map();
    const auto centre = m.find("centre"), half = m.find("half"), angle = m.find("angle");
    const auto c = centre == m.end() ? std::nullopt : vec2_of(centre->second);
    const auto h = half == m.end() ? std::nullopt : vec2_of(half->second);
    // Angle is the only key that may be left out, and then counts as 0. If it is present but not a
    // number, the rectangle is refused.
    const auto a = angle == m.end() ? std::optional<float>(0.0F) : number_of(angle->second);
    if (!c || !h || !a) return fail;
    boxes.push_back({*c, *h, *a});
  }
  rhai::Array out;
  for (const auto& run : scene::paths::split_path(points, boxes, min_length)) {
    rhai::Array pts;
    pts.reserve(run.points.size());
    for (const Vec3& p : run.points) pts.push_back(point_value(p));
    rhai::Map m;
    // A run without an inside value reports -1, so scripts always find an integer under this key.
    m.emplace("inside", run.inside ? static_cast<INT>(*run.inside) : INT{-1});
    m.emplace("points", std::move(pts));
    m.emplace("cut_start", run.cut_start);
    m.emplace("cut_end", run.cut_end);
    m.emplace("length", run.length);
    out.emplace_back(std::move(m));
  }
  return out;
}

// Registers the makers and path functions, then the dressing functions. Failures take two routes:
// makers return a decoration that carries the error, while "wander" and "split_path" raise a
// script error.
void register_scene_api(rhai::Engine& e) {
  using deck_model::Transform3d;
  e.register_fn("shape", [](const std::string& name, const std::string& kind, const Transform3d& pose,
                            const rhai::Dynamic& size) {
    // The size arrives as a dynamic value, so one registration serves an integer, a float and an
    // array alike.
    const auto s = size_of(size);
    return s ? shape(name, kind, pose, *s, {}) : failed(name, std::string(kSizeError));
  });
  e.register_fn("shape", [](const std::string& name, const std::string& kind, const Transform3d& pose,
                            const rhai::Dynamic& size, const rhai::Map& options) {
    const auto s = size_of(size);
    return s ? shape(name, kind, pose, *s, options) : failed(name, std::string(kSizeError));
  });
  e.register_fn("tube", [](const std::string& name, const rhai::Array& points, FLOAT radius) {
    // The radius is not checked here; it reaches the geometry parser as an option like any other.
    return shape(name, "tube", {}, {1, 1, 1}, rhai::Map{{"points", points}, {"radius", radius}});
  });
  e.register_fn("line", [](const std::string& name, const rhai::Array& points, FLOAT width) {
    // A line is a thin tube with six sides. The tube wants a radius, so a width of 0.2 becomes
    // 0.1.
    return shape(name, "tube", {}, {1, 1, 1}, rhai::Map{{"points", points}, {"radius", width * 0.5F}, {"sides", INT{6}}});
  });
  e.register_fn("lathe", [](const std::string& name, const rhai::Array& profile, const Transform3d& pose, INT segments) {
    return shape(name, "lathe", pose, {1, 1, 1}, rhai::Map{{"profile", profile}, {"segments", segments}});
  });
  e.register_fn("groove", [](const std::string& name, const rhai::Array& points, FLOAT width, FLOAT depth) {
    return shape(name, "groove", {}, {1, 1, 1}, rhai::Map{{"points", points}, {"width", width}, {"depth", depth}});
  });
  e.register_fn("groove", [](const std::string& name, const rhai::Array& points, FLOAT width, FLOAT depth,
                             const rhai::Map& options) {
    rhai::Map all = options;
    // The explicit arguments are written over the copied options, so a "width" in the map loses to
    // the one passed as an argument.
    all.insert_or_assign("points", points);
    all.insert_or_assign("width", width);
    all.insert_or_assign("depth", depth);
    return shape(name, "groove", {}, {1, 1, 1}, all);
  });
  e.register_fn("wander", [](INT seed, const rhai::Map& options) -> rhai::Result<rhai::Array> {
    auto w = wander_options::read(options);
    if (!w) return std::unexpected(raised("wander", w.error()));
    rhai::Array out;
    // A negative seed is allowed: the cast wraps it to a large unsigned value, and equal seeds
    // stay equal.
    for (const Vec3& p : scene::paths::wander(static_cast<std::uint64_t>(seed), *w)) out.push_back(point_value(p));
    return out;
  });
  e.register_fn("split_path", [](const rhai::Array& path, const rhai::Array& rects) -> rhai::Result<rhai::Array> {
    // The short form is the long one with a minimum length of 0.
    auto runs = split_path_value(path, rects, 0.0F);
    if (!runs) return std::unexpected(raised("split_path", runs.error()));
    return std::move(*runs);
  });
  e.register_fn("split_path",
                [](const rhai::Array& path, const rhai::Array& rects, FLOAT min_length) -> rhai::Result<rhai::Array> {
                  auto runs = split_path_value(path, rects, min_length);
                  if (!runs) return std::unexpected(raised("split_path", runs.error()));
                  return std::move(*runs);
                });
  e.register_fn("extrude", [](const std::string& name, const rhai::Array& outline, FLOAT depth, const Transform3d& pose) {
    return shape(name, "extrude", pose, {1, 1, 1}, rhai::Map{{"outline", outline}, {"depth", depth}});
  });
  // The helper takes the options before the poses, while scripts give them last, so mind the order
  // when changing either.
  e.register_fn("instances", [](const std::string& name, const std::string& kind, const rhai::Array& poses,
                                const rhai::Array& colors) { return instances(name, kind, {}, poses, colors); });
  e.register_fn("instances", [](const std::string& name, const std::string& kind, const rhai::Array& poses,
                                const rhai::Array& colors, const rhai::Map& options) {
    return instances(name, kind, options, poses, colors);
  });
  e.register_fn("sized", [](const Transform3d& pose, const rhai::Dynamic& size) {
    Transform3d out = pose;
    // A refused size gives a scale of 1 instead of an error. The new scale replaces the old one,
    // so calling "sized" twice does not multiply.
    out.scale = size_of(size).value_or(Vec3{1, 1, 1});
    return out;
  });
  register_dressing_api(e);
}

}  // namespace tsr_deck::layout_script
