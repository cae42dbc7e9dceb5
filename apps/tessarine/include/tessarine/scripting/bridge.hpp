// The script scene bridge: the only place where script writes reach the
// presentation's 3D scene. A write is held, not applied once: the bridge
// keeps per target the value scripts want and the state the target had
// before the first write, re-asserts every held value after the theme's own
// animation each frame, and journals every write so that going back undoes
// them down to a checkpoint's mark. Scripts read the scene through the
// snapshot built here from the entities, before the scripts run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/camera.hpp"
#include "render3d/scene.hpp"
#include "tessarine/scripting/host.hpp"
#include "tsr_script/api/scene.hpp"

namespace tsr_scene::textures {
class Textures;
}

namespace tessarine::scripting::bridge {

namespace scene = tsr_script::api::scene;

// On an entity the bridge spawned: the script object id that names it.
struct ScriptSpawned {
  static constexpr const char* ecs_type_name = "tessarine::scripting::bridge::ScriptSpawned";
  std::uint64_t id = 0;
};

// What a held write targets: the camera, or one aspect of an entity.
struct Key {
  enum class Tag : std::uint8_t { Camera = 0, Transform = 1, Visibility = 2, Material = 3, Light = 4, Despawned = 5 };
  Tag tag = Tag::Camera;
  std::uint64_t entity = 0;  // entity bits; 0 for the camera

  static Key camera() { return {}; }
  static Key of(Tag tag, ecs::Entity e) { return {tag, e.bits()}; }
  friend bool operator==(const Key&, const Key&) = default;
};
struct KeyHash {
  std::size_t operator()(const Key& key) const noexcept;
};

struct Value {
  struct Camera {
    render3d::Transform offset;
    std::optional<float> fov;  // degrees
  };
  struct Transform {
    render3d::Transform pose;
  };
  struct Visible {
    bool visible = true;
  };
  struct Material {
    scene::SceneMaterial material;
  };
  struct Light {
    render3d::Color color;
    float intensity = 0;
  };
  struct Despawned {};
  std::variant<Camera, Transform, Visible, Material, Light, Despawned> value;
};

struct Base {
  struct None {};
  struct Transform {
    render3d::Transform pose;
  };
  struct Visibility {
    render3d::Visibility visibility = render3d::Visibility::Inherited;
  };
  struct Material {
    render3d::Handle<render3d::StandardMaterial> shared;
    render3d::Handle<render3d::StandardMaterial> own;
  };
  struct Light {
    render3d::Color color;
    float intensity = 0;
  };
  std::variant<None, Transform, Visibility, Material, Light> value;
};

struct Held {
  Base base;
  Value value;
};

// One journal entry: what undoing one applied scene operation does.
struct Inverse {
  struct Restore {
    Key key;
    std::optional<Held> previous;  // none for the key's first write
  };
  struct Spawned {
    ecs::Entity entity;
    std::uint64_t id = 0;
  };
  struct Nothing {};
  std::variant<Restore, Spawned, Nothing> value;
};

class ScriptScene {
 public:
  static constexpr const char* ecs_type_name = "tessarine::scripting::bridge::ScriptScene";

  std::optional<render3d::Transform> camera_written;
  render3d::Transform camera_base{};
  std::optional<float> fov_written;  // radians
  float fov_base = 0;                // radians
  std::unordered_map<Key, Held, KeyHash> held;
  std::unordered_map<std::uint64_t, ecs::Entity> spawned;
  // The material settings last baked into each private copy, by asset id.
  std::unordered_map<std::uint64_t, tsr_deck::scene::material::MaterialSpec> materials;
  std::vector<Inverse> journal;
  bool preview = false;

  std::uint64_t apply_commands(ecs::World& world, std::vector<host::SceneCommand> commands, std::uint64_t mark);
  void hold(ecs::World& world, const Key& key, Value value);
  void reassert(ecs::World& world);
  void reassert_camera(ecs::World& world);
  void undo_to(ecs::World& world, std::uint64_t mark);
  void clear();
  bool is_empty() const { return journal.empty() && held.empty() && spawned.empty(); }
  std::string describe() const;
  scene::CameraInfo camera_info(const render3d::Transform& camera, float fov, bool perspective) const;

  // The live entity an id names: below 2^62 the entity itself, from there
  // on a spawned object.
  std::optional<ecs::Entity> resolve(const ecs::World& world, std::uint64_t id) const;

 private:
  void apply_op(ecs::World& world, const scene::SceneOp& op);
  void compact(std::uint64_t mark);
};

// Compare-then-write helpers: nothing is written, and no change signalled,
// when the value is already there.
void set_component(ecs::World& world, ecs::Entity e, const render3d::Transform& value);
void set_component(ecs::World& world, ecs::Entity e, render3d::Visibility value);
void set_component(ecs::World& world, ecs::Entity e, const render3d::MeshMaterial3d& value);
void write_light(ecs::World& world, ecs::Entity e, const render3d::Color& color, float intensity);
bool write_material(render3d::StandardMaterial& material, const scene::SceneMaterial& m);
void write_physical(render3d::StandardMaterial& material, const tsr_deck::scene::material::MaterialSpec& spec,
                    const tsr_scene::textures::Textures* textures);

// Script values as the engine holds them, and back.
render3d::Transform to_engine(const deck_model::Transform3d& t);
deck_model::Transform3d to_script(const render3d::Transform& t);

// What scripts see of a scene: the objects, lights and spawned entities of
// one owner (presentation or preview), with the writes the bridge holds.
struct SceneEntities {
  struct Camera {
    render3d::Transform transform;
    float fov = 0;  // radians
    bool perspective = true;
  };
  static scene::SceneSnapshot snapshot(ecs::World& world, const ScriptScene& state,
                                       const std::optional<Camera>& camera, std::vector<scene::SurfaceInfo> surfaces);
};

// The script is enabled and its text mentions the scene.
bool reads_scene(const tsr_script::runner::ScriptSource& source);

// Systems of the presentation: `snapshot` before the presenting driver
// (creates the session when a show has started, refreshes what scripts see
// of the scene), `apply` after it and after the scene's own animation.
void snapshot(ecs::World& world);
void apply(ecs::World& world);

// The editor preview's scene bridge: the same bridge over the 3D preview's
// scene, with spawned entities on the preview's render layer and the 3D
// preview's camera driven.
struct PreviewScene {
  static constexpr const char* ecs_type_name = "tessarine::scripting::bridge::PreviewScene";
  ScriptScene scene = fresh();

  static ScriptScene fresh() {
    ScriptScene out;
    out.preview = true;
    return out;
  }
};

// Systems of the editor's script preview, in this order after the 3D
// preview's update: `hold_preview` re-asserts held writes over the preview's
// own pose, `snapshot_preview` refreshes what the preview's scripts see,
// then the preview's script run, then `apply_preview` turns the run's scene
// commands into scene changes, switches the preview camera and maps the 3D
// view through a camera scripts moved.
void hold_preview(ecs::World& world);
void snapshot_preview(ecs::World& world);
void apply_preview(ecs::World& world);
// Undoes every preview write (spawned objects gone, materials, lights and
// the camera back) and empties the preview's bridge.
void reset_preview(ecs::World& world);

}  // namespace tessarine::scripting::bridge
