// Theme layout scripts: ".rhai" programs under the asset root that place
// slide planes in 3D ("place") and build decorations for the scene and each
// plane ("build_scene", "build_plane"). Every thread keeps its own store of
// compiled programs on one engine with the core library registered; each
// call evaluates the script afresh, so nothing of an earlier call reaches a
// later one. The calls return error texts that begin with the script name
// and never print.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/transform.hpp"
#include "rhai/rhai.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/scene_geometry.hpp"

namespace tsr_deck::layout_script {

// A box drawn at the size of the decoration's pose scale.
struct Bar {
  friend bool operator==(const Bar&, const Bar&) = default;
};
// Extruded 3D text.
struct Label {
  std::string text;
  float size = 0.0F;   // of the text style
  float depth = 0.0F;  // of the extrusion
  friend bool operator==(const Label&, const Label&) = default;
};
enum class LightKind { Directional, Spot, Point };
// Fields a kind does not use stay 0.
struct Light {
  LightKind kind = LightKind::Point;
  float range = 0.0F;
  float outer_angle = 0.0F, inner_angle = 0.0F;  // radians, spot only
  float intensity = 0.0F;
  friend bool operator==(const Light&, const Light&) = default;
};
// A solid or path geometry, built into a mesh by the scene.
struct Shape {
  scene::geometry::Geometry geometry;
  friend bool operator==(const Shape&, const Shape&) = default;
};
// Copies of one solid geometry, one per pose, drawn as one object.
struct Instances {
  std::vector<deck_model::Transform3d> poses;
  std::vector<deck_model::Color> colors;  // need not match the poses
  scene::geometry::Geometry geometry;
  friend bool operator==(const Instances&, const Instances&) = default;
};
// A glTF model file below the asset root.
struct Model {
  std::string path;
  std::optional<scene::Clip> clip;  // none: no animation plays
  std::uint64_t scene_index = 0;    // 0..255
  friend bool operator==(const Model&, const Model&) = default;
};
struct Particles {
  scene::particles::Emitter emitter;
  friend bool operator==(const Particles&, const Particles&) = default;
};
using Item = std::variant<Bar, Label, Light, Shape, Instances, Model, Particles>;

// One 3D object a script asks the scene to show. Makers set the name, the
// item and the pose; modifiers return changed copies. A decoration with an
// `error` stays a decoration, and the scene leaves it out.
struct Decoration {
  std::string name;
  Item item;
  deck_model::Transform3d pose;             // relative to its plane when it has one
  std::optional<std::int64_t> plane;        // the slide plane it belongs to
  std::optional<std::uint64_t> palette;     // index into the scene colours
  std::optional<deck_model::Color> color;   // wins over `palette`
  std::optional<scene::material::MaterialSpec> material;
  float emissive = 0.0F;
  bool shadows = false;                     // lights only
  std::optional<scene::Pulse> pulse;
  std::optional<scene::Float> bob;
  std::optional<scene::Revolve> orbit;
  scene::Motion motion;                     // one motion at a time
  std::optional<float> clearance;           // radius that must stay clear
  std::optional<std::string> error;
  friend bool operator==(const Decoration&, const Decoration&) = default;
};

// The full type names scripts and errors see.
inline constexpr std::string_view kTransformType = "deck_model::Transform3d";
inline constexpr std::string_view kDecorationType = "tsr_deck::layout_script::Decoration";

// Registers the thirteen core functions (maths, "noise", "pose", "bar",
// "label", the two lights, "on_plane", "clearance", "pulse") and the two
// native types.
void register_core(rhai::Engine& engine);

// Registers the scene API: "shape" (two forms), "tube", "line", "lathe",
// "groove" (two forms), "wander", "split_path" (two forms), "extrude",
// "instances" (two forms), "sized", "model", "animation", "scene_index",
// "spot_light", "particles" and the modifiers "color" (two forms),
// "emissive", "material", "spin", "sway", "bob", "orbit" (two forms),
// "shadows" and "offset". Makers and modifiers never raise a script error:
// a decoration they cannot make carries an `error` instead. "wander" and
// "split_path" raise their messages.
void register_scene_api(rhai::Engine& engine);

// Script values read as numbers (floats, or integers converted), vectors of
// finite numbers and colour texts.
std::optional<float> number_of(const rhai::Dynamic& value);
std::optional<deck_model::Vec2> vec2_of(const rhai::Dynamic& value);
std::optional<deck_model::Vec3> vec3_of(const rhai::Dynamic& value);
std::optional<deck_model::Color> color_of(const rhai::Dynamic& value);
rhai::Dynamic point_value(deck_model::Vec3 point);

// A script map seen as geometry options, for the length of one parse.
class MapOptions final : public scene::geometry::Options {
 public:
  explicit MapOptions(const rhai::Map& map) : map_(map) {}
  std::optional<float> num(std::string_view key) const override;
  std::optional<std::vector<deck_model::Vec3>> points3(std::string_view key) const override;
  std::optional<std::vector<deck_model::Vec2>> points2(std::string_view key) const override;
  std::optional<bool> flag(std::string_view key) const override;

 private:
  const rhai::Map& map_;
};

// The one maker of geometric decorations: the parsed geometry with the pose
// scaled by `size` (unit size for path kinds), or a decoration carrying
// "shape: {message}".
Decoration shape(std::string name, std::string_view kind, deck_model::Transform3d pose, deck_model::Vec3 size,
                 const rhai::Map& options);
// The body of both "instances" forms.
Decoration instances(std::string name, std::string_view kind, const rhai::Map& options, const rhai::Array& poses,
                     const rhai::Array& colors);
// The body of both "split_path" forms: the runs as script maps, or the
// message (without the function name).
std::expected<rhai::Array, std::string> split_path_value(const rhai::Array& path, const rhai::Array& rects,
                                                         float min_length);

// The compiled layout programs of one thread, keyed by script name (the path
// below the asset root, compared exactly).
class Programs {
 public:
  Programs();
  Programs(const Programs&) = delete;
  Programs& operator=(const Programs&) = delete;

  // Compiles and stores the program, replacing one of the same name. On a
  // compile error the earlier program stays and the text is
  // "{name}: {error}".
  std::expected<void, std::string> install(std::string_view name, std::string_view source);
  // Nothing to do when the name is present; otherwise the file at the asset
  // root joined with the name is read and installed. A read failure stores
  // nothing, so the next load tries again.
  std::expected<void, std::string> load(std::string_view name);

  const rhai::Ast* program(std::string_view name) const;
  rhai::Engine& engine() { return engine_; }

 private:
  rhai::Engine engine_;
  std::unordered_map<std::string, rhai::Ast> programs_;
};

// The calling thread's store, made on its first use there.
Programs& programs();
// `Programs::install` on the calling thread's store; the theme loader hands
// every ".rhai" asset here.
std::expected<void, std::string> install(std::string_view name, std::string_view source);

// Parameter name to value; a layout with none calls "place" with four
// arguments, one with parameters with five.
using Parameters = std::map<std::string, float, std::less<>>;

// The script's "place" for one plane: a transform whose translation and
// rotation are finite.
std::expected<deck_model::Transform3d, std::string> place(std::string_view script, std::int64_t index, float width,
                                                          float height, float spacing, const Parameters& parameters);
// "build_scene" with its options map.
std::expected<std::vector<Decoration>, std::string> decorations(std::string_view script, std::string_view function,
                                                                const rhai::Map& options);
// "build_plane" with the plane's index and size.
std::expected<std::vector<Decoration>, std::string> decorations(std::string_view script, std::string_view function,
                                                                std::int64_t index, float width, float height);

}  // namespace tsr_deck::layout_script
