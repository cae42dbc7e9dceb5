// The 3D vocabulary of the render model: a group layer (or a whole slide
// surface) staged as a small studio scene with its key light, reflection
// environment and sweep; a layer's 3D entrance, extruded solid, surface
// finish and mirror-reflection style; the deck's free objects, lights and
// assets; the view of a live 3D-model source. Plain values, written as JSON
// with their layer, slide or deck; the keys, their order and the rules for
// leaving them out feed the content hash.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "deck_model/color.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/math.hpp"
#include "deck_model/text.hpp"
#include "deck_model/transform.hpp"

namespace deck_model {

class JsonWriter;

// A periodic back-and-forth turn of a scene and its reflections.
struct StudioSweep {
  float yaw_degrees = 0.0F;
  float reflection_degrees = 0.0F;
  float period = 0.0F;  // seconds; above 0 the slide is time-driven
  float time = 0.0F;    // set by the slide's procedural-time pass

  void write_json(JsonWriter& w) const;
  friend bool operator==(const StudioSweep&, const StudioSweep&) = default;
};

// A soft box seen in reflections. Angles in degrees.
struct ReflectionPanel {
  float azimuth = 0.0F;
  float elevation = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
  float roll = 0.0F;
  Color color;
  float intensity = 0.0F;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const ReflectionPanel&, const ReflectionPanel&) = default;
};

// What shiny surfaces of a scene reflect. The six panel slots are always
// written; an empty slot is null.
struct ReflectionEnvironment {
  Color sky = Color::hex(0x595959);
  Color ground = Color::hex(0x595959);
  std::optional<AssetId> panorama;  // written as null when absent
  std::array<std::optional<ReflectionPanel>, 6> panels = default_panels();

  static std::array<std::optional<ReflectionPanel>, 6> default_panels();
  static ReflectionEnvironment default_() { return {}; }

  void write_json(JsonWriter& w) const;
  friend bool operator==(const ReflectionEnvironment&, const ReflectionEnvironment&) = default;
};

struct GroupScene {
  float yaw = 0.0F;  // degrees
  float light_angle = -125.0F;
  float light_radius = 8.0F;
  ReflectionEnvironment reflections;
  float reflection_rotation = 0.0F;
  std::optional<StudioSweep> sweep;  // left out when absent
  Color key_color = Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
  Color fill_color = Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
  float shadows = 0.8F;
  float stagger = 0.0F;  // left out when zero

  static GroupScene default_() { return {}; }

  void write_json(JsonWriter& w) const;
  friend bool operator==(const GroupScene&, const GroupScene&) = default;
};

// How a layer enters its 3D scene: offsets at the start that fade out over
// the entrance.
struct SceneEntrance {
  float yaw_degrees = 0.0F;
  float reflection_degrees = 0.0F;
  Vec2 offset;
  float opacity_offset = 0.0F;
  float delay = 0.0F;         // seconds
  float duration = 0.0F;      // seconds
  float scale_offset = 0.0F;  // relative; left out when zero

  void write_json(JsonWriter& w) const;
  friend bool operator==(const SceneEntrance&, const SceneEntrance&) = default;
};

// Further surface settings of an extruded solid. Keys are camelCase; an
// absent base colour is written as null, an absent reverse colour left out.
struct SurfaceFinish {
  std::optional<Color> base_color;
  std::optional<Color> reverse_color;
  float anisotropy = 0.0F;
  float grain_angle = 0.0F;
  float clearcoat = 0.0F;
  float coat_roughness = 0.12F;
  std::optional<AssetId> normal_map;
  std::optional<AssetId> roughness_map;
  float tile_size = 96.0F;
  float normal_strength = 1.0F;

  static SurfaceFinish default_() { return {}; }
  // Every field at its default (floats by value, so a NaN is never default).
  bool is_default() const;
  // The finish changes the look; grain angle, coat roughness, tile size and
  // normal strength alone do not.
  bool active() const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const SurfaceFinish&, const SurfaceFinish&) = default;
};

struct ExtrusionMaterial {
  float roughness = 0.58F;
  float highlights = 0.23F;
  float metallic = 0.0F;
  float grain = 0.0F;
  SurfaceFinish finish;      // left out when default
  bool environment = false;  // left out when false

  static ExtrusionMaterial default_() { return {}; }

  void write_json(JsonWriter& w) const;
  friend bool operator==(const ExtrusionMaterial&, const ExtrusionMaterial&) = default;
};

// A layer drawn as an extruded solid.
struct Extrusion {
  float depth = 0.0F;
  float bevel = 0.0F;
  Vec2 tilt;          // radians about x and y
  float roll = 0.0F;  // left out when zero
  Color tint;
  ExtrusionMaterial material;
  float corners = 0.0F;   // left out when zero
  float offset_z = 0.0F;  // left out when zero

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Extrusion&, const Extrusion&) = default;
};

// The style of a layer's mirror reflection.
enum class ReflectionMode { X, Z, Frosted };
std::string_view json_name(ReflectionMode v);
inline bool is_x(ReflectionMode v) { return v == ReflectionMode::X; }

// The view of a live 3D-model source.
struct ModelView {
  float yaw = 0.0F;
  float pitch = 0.0F;
  float spin = 0.0F;  // continuous turning; 0 is still
  float zoom = 1.0F;
  std::optional<std::string> clip;  // animation clip to play; null when absent

  static ModelView default_() { return {}; }
  // The model's picture changes by itself.
  bool moves() const { return spin != 0.0F || clip.has_value(); }

  void write_json(JsonWriter& w) const;
  friend bool operator==(const ModelView&, const ModelView&) = default;
};

struct TextBevel {
  float depth = 0.0F;
  std::uint32_t segments = 0;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const TextBevel&, const TextBevel&) = default;
};

// What a deck object is; written as an object tagged by "type".
struct ObjectKind {
  struct Model {
    static constexpr std::string_view tag = "model";
    AssetId asset;  // a 3D model asset
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Model&, const Model&) = default;
  };
  struct Text3d {
    static constexpr std::string_view tag = "text3d";
    TextBlock text;
    float depth;                     // of the extruded letters
    std::optional<TextBevel> bevel;  // written as null when absent
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Text3d&, const Text3d&) = default;
  };
  struct Cube {
    static constexpr std::string_view tag = "cube";
    Color color;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Cube&, const Cube&) = default;
  };

  std::variant<Model, Text3d, Cube> value;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const ObjectKind&, const ObjectKind&) = default;
};

// A free 3D object of the deck's scene.
struct Object3d {
  ObjectId id;
  std::string name;
  ObjectKind kind;
  Transform3d transform;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Object3d&, const Object3d&) = default;
};

struct LightKind {
  struct Directional {
    static constexpr std::string_view tag = "directional";
    friend bool operator==(const Directional&, const Directional&) = default;
  };
  // Cone angles in radians.
  struct Spot {
    static constexpr std::string_view tag = "spot";
    float range;
    float outer_angle;
    float inner_angle;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Spot&, const Spot&) = default;
  };
  struct Point {
    static constexpr std::string_view tag = "point";
    float range;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Point&, const Point&) = default;
  };

  std::variant<Directional, Spot, Point> value;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const LightKind&, const LightKind&) = default;
};

struct Light {
  LightId id;
  LightKind kind;
  Color color;
  float intensity = 0.0F;
  Transform3d transform;  // position and direction
  bool shadows = false;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Light&, const Light&) = default;
};

enum class AssetKind { Image, Font, Gltf, Video };
std::string_view json_name(AssetKind v);

// An asset everything else refers to by id; `path` is logical, resolved by
// the asset resolver.
struct Asset {
  AssetId id;
  AssetKind kind = AssetKind::Image;
  std::string path;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Asset&, const Asset&) = default;
};

}  // namespace deck_model
