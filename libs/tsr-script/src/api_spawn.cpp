// Spawning meshes, lights and glTF models into the 3D scene.
#include <cmath>

#include "common/quote.hpp"
#include "tsr_script/api/scene_api.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/overlay.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api::scene {

namespace {

using tsr_deck::scene::geometry::Geometry;

// Turns a script's options map into one scene operation that spawns a mesh, a light or a glTF
// model. The three public functions take the same path: pass the map and the accepted keys to
// Options::create, convert and check the values, take a spawn id from the transaction, write the
// operation and return a handle on that id. The id is taken after the last check, so a refused
// call writes nothing and uses up no id. Meshes need one more decision, made in mesh_shape:
// whether the name means a basic shape or goes to the geometry parser.
constexpr std::array<std::string_view, 21> kMeshKeys = {
    "shape",     "size",  "transform", "material", "name",   "segments",    "subdivisions",
    "thickness", "p",     "q",         "radius",   "points", "profile",     "outline",
    "depth",     "sides", "closed",    "width",    "wall",   "round_start", "round_end"};
constexpr std::array<std::string_view, 9> kLightKeys = {"kind",    "intensity",   "color",
                                                        "range",   "transform",   "name",
                                                        "shadows", "inner_angle", "outer_angle"};
constexpr std::array<std::string_view, 8> kModelKeys = {"path",  "transform", "scale",  "animation",
                                                        "speed", "loop",      "repeat", "name"};
// Checked by mesh_shape before parsing, because MapOptions reports a value of the wrong kind as
// absent and the script would get no message about it.
constexpr std::array<std::string_view, 10> kNumericGeometryKeys = {
    "segments", "subdivisions", "thickness", "p", "q", "radius", "depth", "sides", "width", "wall"};

// Largest outer_angle of a spot light, a quarter turn in radians.
constexpr float kHalfPi = 1.5707964F;

// The geometry options read straight from the script's options map; a
// value of another kind counts as absent.
class MapOptions final : public tsr_deck::scene::geometry::Options {
 public:
  MapOptions(const rhai::Engine& engine, const rhai::Map& map) : engine_(engine), map_(map) {}
  // The conversion error is dropped on purpose of the interface, which knows only present or
  // absent.
  std::optional<float> num(std::string_view key) const override {
    const auto* v = find(key);
    if (v == nullptr) return std::nullopt;
    auto n = api::num(engine_, *v, key);
    if (!n) return std::nullopt;
    return *n;
  }
  // All or nothing: a single item that is not a vector discards the whole list. An empty array
  // still counts as present and gives an empty list.
  std::optional<std::vector<deck_model::Vec3>> points3(std::string_view key) const override {
    const auto* v = find(key);
    if (v == nullptr || !v->is_array()) return std::nullopt;
    std::vector<deck_model::Vec3> out;
    for (const auto& item : v->array()) {
      auto p = vec3_arg(engine_, item, key);
      if (!p) return std::nullopt;
      out.push_back(*p);
    }
    return out;
  }
  // Follows the same all-or-nothing rule as points3, for flat points.
  std::optional<std::vector<deck_model::Vec2>> points2(std::string_view key) const override {
    const auto* v = find(key);
    if (v == nullptr || !v->is_array()) return std::nullopt;
    std::vector<deck_model::Vec2> out;
    for (const auto& item : v->array()) {
      auto p = vec2_arg(engine_, item, key);
      if (!p) return std::nullopt;
      out.push_back(*p);
    }
    return out;
  }
  std::optional<bool> flag(std::string_view key) const override {
    const auto* v = find(key);
    if (v == nullptr || !v->is_bool()) return std::nullopt;
    return v->as_bool();
  }

 private:
  // Points into the script's map, so the result is good only while that map is unchanged.
  const rhai::Dynamic* find(std::string_view key) const {
    const auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  // Both members are references, so the object must not outlive the call that made it; mesh_shape
  // uses it as a temporary.
  const rhai::Engine& engine_;
  const rhai::Map& map_;
};

// The position in the list is cast to the enum, so the names must stay in the order of
// Shape::Basic: "plane" is at 2 and becomes the enumerator with value 2. Other names give nullopt,
// which sends mesh_shape on to the geometry parser.
std::optional<Shape::Basic> basic_shape(std::string_view name) {
  constexpr std::array<std::string_view, 5> names = {"cuboid", "sphere", "plane", "torus",
                                                     "cylinder"};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<Shape::Basic>(i);
  return std::nullopt;
}

// The search resumes after the inserted text, so a replacement that contains the searched words is
// not replaced again. The searched text must not be empty, or the loop would keep finding matches.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

rhai::Result<Shape> mesh_shape(const rhai::Engine& engine, const rhai::Map& options,
                               const std::string& name) {
  bool geometry_keys = false;
  // Index 5 skips shape, size, transform, material and name, which say nothing about geometry. So
  // "cylinder" alone is a basic shape, while "cylinder" with segments goes to the parser. A new
  // general key belongs among the first five with this start raised; a new geometry key goes after
  // them.
  for (std::size_t i = 5; i < kMeshKeys.size(); ++i)
    geometry_keys = geometry_keys || options.contains(kMeshKeys[i]);
  if (!geometry_keys)
    if (auto basic = basic_shape(name)) return Shape{*basic};
  for (const auto key : kNumericGeometryKeys) {
    const auto it = options.find(key);
    if (it == options.end()) continue;
    auto n = num(engine, it->second, "spawn_mesh." + std::string(key));
    if (!n) return std::unexpected(n.error());
  }
  // Like the numbers above, a wrong kind must be reported here, since the parser would see it as
  // absent.
  if (const auto it = options.find("closed"); it != options.end() && !it->second.is_bool())
    return err("spawn_mesh.closed must be true or false, not " +
               engine.value_type_name(it->second));
  auto geometry = Geometry::parse(name, MapOptions(engine, options));
  // The parser speaks of geometries, but the script's option is called shape, so its message is
  // reworded.
  if (!geometry)
    return err("spawn_mesh: " + replaced(geometry.error(), "is not a geometry", "is not a shape"));
  return Shape{std::move(*geometry)};
}

rhai::Result<std::array<float, 3>> mesh_size(const rhai::Engine& engine, const rhai::Map& options,
                                             const Shape& shape) {
  const auto* basic = std::get_if<Shape::Basic>(&shape.value);
  // True only for the basic torus; one built by the geometry parser gets no special proportions.
  const bool torus = basic != nullptr && *basic == Shape::Basic::Torus;
  // The default torus has a middle value of 0.05, a quarter of the other two.
  std::array<float, 3> size{0.2F, torus ? 0.05F : 0.2F, 0.2F};
  if (const auto it = options.find("size"); it != options.end()) {
    const auto& v = it->second;
    // A single number sets all three values, with the torus keeping its quarter: 0.4 gives 0.4,
    // 0.1, 0.4. A vector is taken as written, torus or not.
    if (v.is_int() || v.is_float()) {
      auto n = num(engine, v, "spawn_mesh.size");
      if (!n) return std::unexpected(n.error());
      size = {*n, torus ? *n * 0.25F : *n, *n};
    } else {
      auto v3 = vec3_arg(engine, v, "spawn_mesh.size");
      if (!v3) return std::unexpected(v3.error());
      size = {v3->x, v3->y, v3->z};
    }
  }
  // Written as a negated test so that NaN fails along with zero, negative and infinite values.
  for (const float s : size)
    if (!(std::isfinite(s) && s > 0)) return err("spawn_mesh.size must be larger than 0");
  return size;
}

// Absent gives the identity; a present value must be an object map.
rhai::Result<Transform> spawn_transform(const rhai::Engine& engine, const rhai::Map& options,
                                        const std::string& label) {
  const auto it = options.find("transform");
  if (it == options.end()) return Transform{};
  auto map = map_arg(engine, it->second, label);
  if (!map) return std::unexpected(map.error());
  return pose_arg(engine, Transform{}, *map, label);
}

// Accepts nothing but a bool; the caller passes the full option name for the message.
rhai::Result<bool> flag(const rhai::Engine& engine, const rhai::Dynamic& value,
                        std::string_view name) {
  if (!value.is_bool())
    return err(std::string(name) + " must be true or false, not " + engine.value_type_name(value));
  return value.as_bool();
}

}  // namespace

rhai::Result<SceneObject> spawn_mesh(const rhai::Engine& engine, const Scene& scene,
                                     const rhai::Map& options) {
  auto reader = Options::create(engine, options, "spawn_mesh", kMeshKeys);
  if (!reader) return std::unexpected(reader.error());
  auto shape_name = reader->text("shape");
  if (!shape_name) return std::unexpected(shape_name.error());
  // The shape comes before the size, because the default size and the meaning of a single number
  // depend on it.
  auto shape = mesh_shape(engine, options, shape_name->value_or("cuboid"));
  if (!shape) return std::unexpected(shape.error());
  auto size = mesh_size(engine, options, *shape);
  if (!size) return std::unexpected(size.error());
  auto transform = spawn_transform(engine, options, "spawn_mesh.transform");
  if (!transform) return std::unexpected(transform.error());
  // Starts from the defaults for spawned objects; the script's map is then applied to that
  // material.
  SceneMaterial material = spawned_material();
  if (const auto it = options.find("material"); it != options.end()) {
    auto map = map_arg(engine, it->second, "spawn_mesh.material");
    if (!map) return std::unexpected(map.error());
    auto m = material_arg(engine, std::move(material), *map, "spawn_mesh.material");
    if (!m) return std::unexpected(m.error());
    material = std::move(*m);
  }
  auto name = reader->text("name");
  if (!name) return std::unexpected(name.error());
  auto id = scene.tx->alloc_spawn_id();
  if (!id) return err(id.error());
  // The fallback label is read from the shape, so this has to happen before the shape is moved
  // into the operation.
  const std::string shown = name->value_or(std::string(shape->name()));
  scene.tx->scene_write(
      {SceneOp::SpawnMesh{*id, std::move(*shape), *size, shown, *transform, std::move(material)}});
  return object(scene, *id);
}

rhai::Result<SceneLight> spawn_light(const rhai::Engine& engine, const Scene& scene,
                                     const rhai::Map& options) {
  auto reader = Options::create(engine, options, "spawn_light", kLightKeys);
  if (!reader) return std::unexpected(reader.error());
  auto kind_name = reader->text("kind");
  if (!kind_name) return std::unexpected(kind_name.error());
  const std::string kind_text = kind_name->value_or("point");
  LightKind kind = LightKind::Point;
  if (kind_text == "spot")
    kind = LightKind::Spot;
  else if (kind_text == "directional")
    kind = LightKind::Directional;
  else if (kind_text != "point")
    return err("spawn_light: " + common::debug_quoted(kind_text) +
               " is not a kind of light (point, spot, directional)");
  // The fallback depends on the kind: 10000 for a directional light, 1000000 for point and spot.
  auto intensity = reader->num("intensity", kind == LightKind::Directional ? 10000.0F : 1000000.0F);
  if (!intensity) return std::unexpected(intensity.error());
  auto color = reader->color("color");
  if (!color) return std::unexpected(color.error());
  auto range = reader->num("range", 20.0F);
  if (!range) return std::unexpected(range.error());
  auto transform = spawn_transform(engine, options, "spawn_light.transform");
  if (!transform) return std::unexpected(transform.error());
  auto name = reader->text("name");
  if (!name) return std::unexpected(name.error());
  bool shadows = false;
  if (const auto it = options.find("shadows"); it != options.end()) {
    auto f = flag(engine, it->second, "spawn_light.shadows");
    if (!f) return std::unexpected(f.error());
    shadows = *f;
  }
  // Defaults to a quarter of pi, which is 45 degrees.
  auto outer = reader->num("outer_angle", 0.7853982F);
  if (!outer) return std::unexpected(outer.error());
  auto inner = reader->num("inner_angle", 0.0F);
  if (!inner) return std::unexpected(inner.error());
  // Tests whether the keys were given, not their values, because outer and inner hold defaults for
  // every kind of light. Those defaults pass the range checks below, so point and directional
  // lights get through.
  if (kind != LightKind::Spot &&
      (options.contains("inner_angle") || options.contains("outer_angle")))
    return err("spawn_light: inner_angle and outer_angle are for spot lights");
  if (!(*outer > 0 && *outer <= kHalfPi))
    return err("spawn_light.outer_angle must be between 0 and " + fixed(kHalfPi, 4) +
               " (radians), not " + overlay::plain_number(*outer));
  // Equal angles are allowed: with outer 0.5, an inner of 0.5 passes and 0.6 fails.
  if (!(*inner >= 0 && *inner <= *outer))
    return err("spawn_light.inner_angle must be between 0 and outer_angle (" +
               overlay::plain_number(*outer) + "), not " + overlay::plain_number(*inner));
  auto id = scene.tx->alloc_spawn_id();
  if (!id) return err(id.error());
  const std::string shown = name->value_or(std::string(scene::name(kind)) + " light");
  // Negative intensity and range are raised to 0 and not refused, unlike the angles.
  scene.tx->scene_write({SceneOp::SpawnLight{
      *id, kind, shown, *transform, color->value_or(deck_model::Color::rgba(1, 1, 1, 1)),
      std::max(*intensity, 0.0F), std::max(*range, 0.0F), *inner, *outer, shadows}});
  return light(scene, *id);
}

rhai::Result<SceneObject> spawn_model(const rhai::Engine& engine, const Scene& scene,
                                      const rhai::Map& options) {
  auto reader = Options::create(engine, options, "spawn_model", kModelKeys);
  if (!reader) return std::unexpected(reader.error());
  auto path = reader->text("path");
  if (!path) return std::unexpected(path.error());
  if (!*path)
    return err(
        "spawn_model needs a path to a glTF file in the assets directory "
        "(\"themes/x/robot.glb\")");
  const std::string& p = **path;
  // The test works on the text alone. Two dots are refused wherever they stand, so "robot..v2.glb"
  // fails as well, and a colon rules out drive letters and URL schemes.
  if (p.empty() || p.starts_with('/') || p.starts_with('\\') || p.find("..") != std::string::npos ||
      p.find(':') != std::string::npos)
    return err("spawn_model.path " + common::debug_quoted(p) +
               " must be a relative path inside the assets directory (no `..`, not absolute)");
  auto transform = spawn_transform(engine, options, "spawn_model.transform");
  if (!transform) return std::unexpected(transform.error());
  // Applied after the transform, so a top-level scale replaces one given inside the transform map.
  if (const auto it = options.find("scale"); it != options.end()) {
    auto s = vec3_arg(engine, it->second, "spawn_model.scale");
    if (!s) return std::unexpected(s.error());
    if (!(std::min({s->x, s->y, s->z}) > 0)) return err("spawn_model.scale must be larger than 0");
    transform->scale = *s;
  }
  auto speed = reader->num("speed", 1.0F);
  if (!speed) return std::unexpected(speed.error());
  // Zero is accepted; only negative speeds are refused.
  if (*speed < 0)
    return err("spawn_model.speed must be at least 0, not " + overlay::plain_number(*speed));
  bool repeat = true;
  const auto loop = options.find("loop");
  // Two spellings of one option: loop wins when both are given, and repeat is then not read at
  // all.
  const auto repeat_it = loop != options.end() ? loop : options.find("repeat");
  if (repeat_it != options.end()) {
    auto f = flag(engine, repeat_it->second, "spawn_model.loop");
    if (!f) return std::unexpected(f.error());
    repeat = *f;
  }
  auto animation = reader->text("animation");
  if (!animation) return std::unexpected(animation.error());
  std::optional<tsr_deck::scene::Clip> clip;
  // Any of the four animation keys creates a clip, even with its default value, so speed 1.0 alone
  // gives a clip without a name that loops. With none of them the model gets no clip.
  if (*animation || options.contains("speed") || loop != options.end() ||
      options.contains("repeat"))
    clip = tsr_deck::scene::Clip{*animation, *speed, repeat};
  auto name = reader->text("name");
  if (!name) return std::unexpected(name.error());
  const auto slash = p.rfind('/');
  // The fallback label is the last part of the path: "themes/x/robot.glb" gives "robot.glb".
  const std::string shown = name->value_or(slash == std::string::npos ? p : p.substr(slash + 1));
  auto id = scene.tx->alloc_spawn_id();
  if (!id) return err(id.error());
  scene.tx->scene_write({SceneOp::SpawnModel{*id, p, shown, *transform, clip}});
  return object(scene, *id);
}

}  // namespace tsr_script::api::scene
