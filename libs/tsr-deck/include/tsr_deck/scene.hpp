// The 3D scene around a spatial deck's slides: its one deterministic random
// source, the motion records decorations move by, the dressing record the
// converter hands on, the placement helpers that keep decorations out of the
// audience's view, and the builder that makes a dressing from the theme's
// scene parts. Everything here is a pure function of its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/scene.hpp"
#include "tsr_deck/scene_field.hpp"
#include "tsr_deck/scene_material.hpp"
#include "tsr_deck/scene_particles.hpp"
#include "tsr_deck/shapes.hpp"

namespace tsr_model::props {
class Props;
}

namespace tsr_deck::scene {

using deck_model::Quat;
using deck_model::Vec3;

// A number in [0, 1) with 24 bits of resolution from a seed text and two
// integers; equal arguments give equal numbers on every machine.
float rand(std::string_view seed, std::uint64_t index, std::uint32_t salt);
// A unit vector, uniform on the sphere, from the draws `salt` and `salt + 1`.
Vec3 direction(std::string_view seed, std::uint64_t index, std::uint32_t salt);

// ---- Motions. Periods below 0.1 (and NaN ones) count as 0.1.

// Glow and light intensity times 1 + amount x sin(2 pi t / period + phase).
struct Pulse {
  float amount = 0.0F, period = 0.0F, phase = 0.0F;
  float factor(float t) const;
  friend bool operator==(const Pulse&, const Pulse&) = default;
};
// "Pulse { amount: 0.5, period: 2.0, phase: 0.0 }".
std::string debug(const Pulse& pulse);

// Bobbing, mostly up and down with a slight sideways drift.
struct Float {
  float amplitude = 0.0F, period = 0.0F, phase = 0.0F;
  Vec3 offset(float t) const;
  friend bool operator==(const Float&, const Float&) = default;
};

struct Still {
  friend bool operator==(const Still&, const Still&) = default;
};
struct Spin {
  Vec3 axis;           // normalised when used; +Y when it cannot be
  float speed = 0.0F;  // radians per second
  friend bool operator==(const Spin&, const Spin&) = default;
};
struct Sway {
  float amplitude = 0.0F;  // radians about +Y
  float period = 0.0F, phase = 0.0F;
  friend bool operator==(const Sway&, const Sway&) = default;
};
struct Motion {
  std::variant<Still, Spin, Sway> value;
  Quat rotation(float t) const;
  friend bool operator==(const Motion&, const Motion&) = default;
};

// A point turning about the line through `center` along `axis`. A period of
// magnitude below 0.1 becomes 0.1 with its sign; a negative one turns the
// other way.
struct Revolve {
  Vec3 center, axis;
  float period = 0.0F, phase = 0.0F;
  Vec3 position(Vec3 point, float t) const;
  friend bool operator==(const Revolve&, const Revolve&) = default;
};

// A planet with one moon on a tilted orbit of 96 seconds.
struct Orbit {
  Vec3 center;
  float planet_radius = 0.0F, moon_radius = 0.0F, radius = 0.0F;
  Vec3 moon_at(float t) const;
  friend bool operator==(const Orbit&, const Orbit&) = default;
};

// ---- The dressing

// What draws an object.
struct ObjectShape {
  struct Own {  // its text mesh for "text3d", else a unit cube
    friend bool operator==(const Own&, const Own&) = default;
  };
  struct Shape {  // a mesh of a theme shape file
    std::string path, name;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  struct Gltf {  // the same mesh as a glTF node with its own materials
    std::string path, name;
    friend bool operator==(const Gltf&, const Gltf&) = default;
  };
  struct Mesh {  // an entry of `Dressing::meshes`
    std::uint32_t index = 0;
    friend bool operator==(const Mesh&, const Mesh&) = default;
  };
  struct Model {  // an entry of `Dressing::models`
    std::uint32_t index = 0;
    friend bool operator==(const Model&, const Model&) = default;
  };
  std::variant<Own, Shape, Gltf, Mesh, Model> value;
  friend bool operator==(const ObjectShape&, const ObjectShape&) = default;
};

// How one object is drawn and moved.
struct ObjectLook {
  std::optional<std::uint32_t> material;  // none: made from the numbers below
  ObjectShape shape;
  std::optional<Float> float_;
  std::optional<Pulse> pulse;
  deck_model::Color color;  // glow and body
  std::optional<Revolve> revolve;
  Motion motion;
  float emissive = 0.0F;  // 1 or more casts no shadow
  float metallic = 0.0F;
  float roughness = 0.0F;
  friend bool operator==(const ObjectLook&, const ObjectLook&) = default;
};

struct StarGroup {
  shapes::MeshData mesh;
  std::optional<Pulse> twinkle;
  friend bool operator==(const StarGroup&, const StarGroup&) = default;
};

// A layout script's choice of a model's animation: the clip of that name
// (none: the file's first), at a speed, repeating when looped.
struct Clip {
  std::optional<std::string> name;
  float speed = 1.0F;
  bool looped = false;
  friend bool operator==(const Clip&, const Clip&) = default;
};

// Which animation of a model plays: a clip by name (none: the first), at a
// speed, once or for ever.
struct ModelAnimation {
  std::optional<std::string> clip;
  float speed = 1.0F;
  bool looping = false;
  friend bool operator==(const ModelAnimation&, const ModelAnimation&) = default;
};
struct ModelSpec {
  std::string path;  // as the script gave it
  std::optional<ModelAnimation> animation;
  std::uint32_t scene = 0;
  friend bool operator==(const ModelSpec&, const ModelSpec&) = default;
};

// What the converter adds around a spatial deck's slides.
struct Dressing {
  std::vector<deck_model::Object3d> objects;
  std::vector<ObjectLook> looks;  // one per object
  std::vector<deck_model::Light> lights;
  std::vector<Pulse> pulses;                         // one per light
  std::vector<std::optional<Vec3>> light_positions;  // one per light: its plane's position
  std::vector<StarGroup> stars;
  std::optional<Orbit> orbit;
  std::optional<field::Planet> planet;  // the backdrop field's pieces
  std::optional<field::Sky> sky;
  std::vector<field::Wisp> wisps;
  std::optional<field::Route> route;
  std::optional<field::Dust> dust;
  std::vector<shapes::MeshData> meshes;
  std::vector<material::MaterialSpec> materials;  // no two equal
  std::vector<ModelSpec> models;
  std::vector<particles::Emitter> particles;
  std::optional<float> shadows;  // shadow distance; none: lights cast none
  bool reflections = false;      // screen-space reflections

  // Nothing to show: looks, meshes, materials, models and the post settings
  // do not count.
  bool is_empty() const;
  // The index of an equal entry of `materials`, else of this material appended.
  std::uint32_t material(material::MaterialSpec spec);
  // A one-line summary: "scene parts [stars, sky] · 3 objects · 1 lights ·
  // 5 star groups", then the pieces present.
  std::string describe(std::span<const std::string> parts) const;
  friend bool operator==(const Dressing&, const Dressing&) = default;
};

// ---- Placement helpers

// The identifier of "tsr-scene:{key}", so equal keys keep their ids.
deck_model::Object3d object(std::string_view key, std::string name, deck_model::ObjectKind kind,
                            const deck_model::Transform3d& transform);

// What the placement helpers read of a slide.
struct Pane {
  deck_model::Transform3d placement;
  deck_model::Vec2 size;  // slide pixels
  float alpha = 1.0F;     // of the background; below 1 the slide hides nothing
  bool edge = false;      // a slab
  static Pane of(const deck_model::Slide& slide);
  friend bool operator==(const Pane&, const Pane&) = default;
};
// A slide as seen from its camera.
struct Sight {
  deck_model::CameraSpec camera;
  Pane pane;
  friend bool operator==(const Sight&, const Sight&) = default;
};

// What must stay visible and what is taken.
struct Clearance {
  std::vector<Sight> sights;
  std::vector<Pane> panes;
  std::vector<Vec3> eyes;
  std::vector<Vec3> path;                    // the camera's flight through the eyes
  std::vector<std::pair<Vec3, float>> kept;  // spheres later placements avoid

  static Clearance new_(std::vector<Sight> sights);
  // The path along the curved flights the player flies between the eyes.
  static Clearance arced(Clearance clearance, float arc, float lift);
  // A sphere there touches no view, pane, eye or the path (with `margin`);
  // `kept` is the caller's to test.
  bool clear(Vec3 point, float radius, float margin) const;
  // No kept sphere lies closer than radius + its own radius.
  bool apart(Vec3 point, float radius) const;
  friend bool operator==(const Clearance&, const Clearance&) = default;
};

// 32 inner and outer point pairs of a ring in the plane the rotation turns
// XZ to, and the ring's thickness.
std::pair<std::vector<Vec3>, float> rim_points(Vec3 centre, Quat rotation, float radius,
                                               float inner);
float pane_distance(Vec3 point, const Pane& pane);
float path_distance(Vec3 start, Vec3 end, Vec3 point);
// The sphere shows in the camera's view of the slide, widened by a fifth.
bool in_view(Vec3 point, const deck_model::CameraSpec& camera, const Pane& pane, float radius);

// Star indices `first`, `first + step`, ... below `end`.
struct StarRange {
  std::uint64_t first = 0, end = 0, step = 1;
};
shapes::MeshData star_field(StarRange indices, Vec3 centre,
                            std::span<const deck_model::Color> palette, float radius);

// ---- The builder

// The catalogue's part identifiers in file order.
std::vector<std::string> part_ids();
// The identifiers named in the text, split at "+", in the order written.
std::vector<std::string> parts_of(std::string_view text);
// Those of the deck's "theme.scene".
std::vector<std::string> parts(const tsr_model::props::Props& props);

// The dressing of a spatial deck's non-flat slides, one stop key, camera and
// master per slide. Problems are lines on standard error; the part or
// decoration that has one is left out.
Dressing dressing_with_masters(const tsr_model::props::Props& props,
                               std::span<const deck_model::Slide> slides,
                               std::span<const std::size_t> stops,
                               std::span<const deck_model::CameraSpec> cameras,
                               std::span<const std::string> masters);

}  // namespace tsr_deck::scene
