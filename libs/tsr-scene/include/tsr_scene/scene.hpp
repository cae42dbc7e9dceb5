// The 3D scene around a spatial deck in the engine's world: the components
// and resources every scene entity carries, the plugin, the spawner that
// turns one scene dressing into entities for the presentation or the
// editor's 3D preview, and the remover. Each entity names its owner, so
// each view replaces only its own scene; both may exist at once.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/scene.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_deck/scene.hpp"

namespace tsr_scene {

namespace scene = tsr_deck::scene;

// On every spawned entity: which view owns it.
struct SceneOwner {
  static constexpr const char* ecs_type_name = "tsr_scene::SceneOwner";
  enum Kind : std::uint8_t { Presentation = 0, Preview = 1 };
  Kind kind = Presentation;
  friend bool operator==(const SceneOwner&, const SceneOwner&) = default;
};

// The name of a spawned object or light ("object 2", "light 1", or its own).
struct Name {
  static constexpr const char* ecs_type_name = "tsr_scene::Name";
  std::string value;
};

struct Sphere {
  render3d::Vec3 centre{};
  float radius = 0.0F;
  friend bool operator==(const Sphere&, const Sphere&) = default;
};

struct SceneObject {
  static constexpr const char* ecs_type_name = "tsr_scene::SceneObject";
  render3d::Transform base{};
  std::optional<scene::Float> float_;
  std::optional<scene::Revolve> revolve;
  std::optional<scene::Motion> motion;
  std::optional<Sphere> reach;  // none: always animated
};

struct SceneLight {
  static constexpr const char* ecs_type_name = "tsr_scene::SceneLight";
  std::optional<render3d::Vec3> position;  // its plane's, for the shadow focus
  float intensity = 0.0F;
  scene::Pulse pulse{};
  bool shadows = false;
};

// What a pulsing material's pulse drives.
struct Tint {
  enum class Kind : std::uint8_t { Emissive, Base, Grey };
  Kind kind = Kind::Emissive;
  render3d::Color color{};  // emissive (linear) or base colour
  bool fade = false;        // base: the pulse drives alpha, not brightness
  friend bool operator==(const Tint&, const Tint&) = default;
};

struct SceneGlow {
  static constexpr const char* ecs_type_name = "tsr_scene::SceneGlow";
  render3d::Handle<render3d::StandardMaterial> material{};
  scene::Pulse pulse{};
  Tint tint{};
  std::optional<float> rate;                // updates a second, for slow pulses
  std::optional<std::vector<Sphere>> spots;  // the objects wearing it
};

struct OrbitingMoon {
  static constexpr const char* ecs_type_name = "tsr_scene::OrbitingMoon";
  scene::Orbit orbit{};
  float started = 0.0F;  // real clock seconds at spawning
};

// The editor preview's scene clock.
struct PreviewClock {
  static constexpr const char* ecs_type_name = "tsr_scene::PreviewClock";
  float seconds = 0.0F;
};

// On the editor's 3D preview camera (spawned by the editor).
struct PreviewCamera {
  static constexpr const char* ecs_type_name = "tsr_scene::PreviewCamera";
};

// The presentation's look of empty space and its camera drift.
struct Look {
  static constexpr const char* ecs_type_name = "tsr_scene::Look";
  render3d::Color space{0, 0, 0, 1};
  float drift = 0.0F;
  // From the deck's post look: its space colour (black without one) and
  // drift amount.
  static Look new_(const tsr_deck::post::PostLook& post);
};

// Meshes of theme shapes by (file, shape name, part), kept for the life of
// the world so later scenes and both owners share them.
struct ShapeMeshes {
  static constexpr const char* ecs_type_name = "tsr_scene::ShapeMeshes";
  std::map<std::tuple<std::string, std::string, std::size_t>, render3d::Handle<render3d::Mesh>> meshes;
};

// Adds `PreviewClock` and the field, models, particles and textures
// plugins. The host adds `animate` and `drift` where it adds this.
class ScenePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_scene::ScenePlugin"; }
};

// One optional mesh per dressing object, in object order (`text_meshes`).
using TextMeshes = std::vector<std::optional<render3d::Mesh>>;

// Spawns the dressing's entities for `owner`, with `layers` on each when
// given. Needs the design system's motion setting in the world.
void spawn(ecs::World& world, const scene::Dressing& dressing, TextMeshes text_meshes, SceneOwner owner,
           std::optional<render3d::RenderLayers> layers);
// Despawns every entity of that owner (and its children).
void despawn(ecs::Commands& commands, ecs::World& world, SceneOwner owner);
void despawn(ecs::World& world, SceneOwner owner);

// ---- helpers

// The sphere an object can reach: none for an infinite extent.
std::optional<Sphere> reach(const render3d::Transform& transform, const std::optional<scene::Float>& float_,
                            const std::optional<scene::Revolve>& revolve, float extent);
// The largest length of the positions (0 for none; NaN never wins).
float farthest(std::span<const render3d::Vec3> positions);
// Updates a second that keep each step of the pulse below 2 %, at least 10;
// none from 30 on (every frame).
std::optional<float> glow_rate(const scene::Pulse& pulse);
// A unit UV sphere (64 x 32) lit by its vertex colours from `dark` to
// `light` (0xRRGGBB).
render3d::Mesh orbital_sphere(std::uint32_t dark, std::uint32_t light);
// The 192 x 192 white halo with alpha d^3 x 45 from the centre.
render3d::Image halo_image();

}  // namespace tsr_scene
