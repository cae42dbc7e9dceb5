// Layers: the drawable items of a slide. A layer says what it draws (its
// kind), where its box sits in its parent's space, how its picture is
// composited and which optional 3D, motion and reflection settings apply. A
// group kind owns an ordered list of child layers, so a slide's layers form a
// tree; a layer has no link to its parent. Layers are plain values: copies
// are deep (effect instances share their immutable parts), equality is field
// by field over the whole subtree, floats by value. They are written as JSON
// (content hash, live-picture key, published deck), never read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/flat.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/scene.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/source.hpp"
#include "deck_model/text.hpp"
#include "deck_model/transform.hpp"

namespace deck_model {

class JsonWriter;
struct Layer;

// What a layer draws; written as one object tagged by "type" with the kind's
// payload in the same object (a record payload's own keys, not nested).
struct LayerKind {
  struct Solid {
    static constexpr std::string_view tag = "solid";
    Color color;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Solid&, const Solid&) = default;
  };
  struct Gradient {
    static constexpr std::string_view tag = "gradient";
    deck_model::Gradient gradient;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Gradient&, const Gradient&) = default;
  };
  // Fitted into the box by the layer's framing, or tiled by its image tiles.
  struct Image {
    static constexpr std::string_view tag = "image";
    AssetId asset;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct Text {
    static constexpr std::string_view tag = "text";
    TextBlock text;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Shape {
    static constexpr std::string_view tag = "shape";
    deck_model::Shape shape;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  // Children in drawing order, each in the group's own coordinate space.
  struct Group {
    static constexpr std::string_view tag = "group";
    std::vector<Layer> layers;
    void write_fields(JsonWriter& w) const;
    // Same length, pairwise equal in order. Out of line: Layer is not
    // complete here.
    bool operator==(const Group& other) const;
  };
  struct Source {
    static constexpr std::string_view tag = "source";
    SourceRef source;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Source&, const Source&) = default;
  };
  // Draws nothing: the compositor applies its effects to what lies beneath.
  struct Adjustment {
    static constexpr std::string_view tag = "adjustment";
    friend bool operator==(const Adjustment&, const Adjustment&) = default;
  };
  struct Procedural {
    static constexpr std::string_view tag = "procedural";
    deck_model::Procedural procedural;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Procedural&, const Procedural&) = default;
  };

  std::variant<Solid, Gradient, Image, Text, Shape, Group, Source, Adjustment, Procedural> value;

  // Defined after Layer: making a LayerKind destroys the variant, which
  // needs Layer complete.
  static LayerKind solid(Color color);
  static LayerKind gradient(deck_model::Gradient g);
  static LayerKind image(AssetId asset);
  static LayerKind text(TextBlock block);
  static LayerKind shape(deck_model::Shape s);
  static LayerKind group(std::vector<Layer> layers);
  static LayerKind source(SourceRef s);
  static LayerKind adjustment();
  static LayerKind procedural(deck_model::Procedural p);

  bool is_group() const { return std::holds_alternative<Group>(value); }
  // A group's children; none for every other kind.
  const std::vector<Layer>* children() const;
  std::vector<Layer>* children();

  void write_json(JsonWriter& w) const;
  friend bool operator==(const LayerKind&, const LayerKind&) = default;
};

struct Layer {
  LayerId id;
  std::string name;  // a label chosen by the builder; carries no identity
  LayerKind kind;
  Transform2d transform;  // the box in the parent's space
  std::optional<flat::FlatTransform> flat;
  float opacity = 1.0F;
  BlendMode blend = BlendMode::Normal;
  std::optional<BackdropBlur> backdrop_blur;
  std::vector<EffectInstance> effects;  // applied in order; always written
  bool visible = true;                  // false hides the whole subtree
  // Carried, compared and written (it is part of the content hash); nothing
  // acts on it yet and every builder leaves it false.
  bool interactive = false;
  std::optional<Drift> drift;  // the procedural-time pass moves the layer along it
  std::optional<Framing> framing;
  // Repeats across and down the box; only when both are finite and the
  // smaller is above 0, and then framing does not apply.
  std::optional<std::pair<float, float>> image_tiles;
  std::optional<Matte> matte;
  std::optional<Extrusion> extrusion;
  std::optional<GroupScene> scene_3d;
  std::optional<SceneEntrance> entrance_3d;
  float z_reflection = 0.0F;  // drawn at opacity x min(z_reflection, 1)
  ReflectionMode reflection_mode = ReflectionMode::X;
  std::optional<LetterMotion> letter_motion;
  // Lifts the layer off its slide plane onto a depth plane of its own.
  float world_depth = 0.0F;

  // A fresh random id, that name, kind and transform, everything else at
  // its default.
  static Layer new_(std::string name, LayerKind kind, Transform2d transform);
  Layer with_effects(std::vector<EffectInstance> list) &&;
  Layer with_id(LayerId layer_id) &&;

  // The images the layer's 3D surfaces need, in order and each only when
  // set: the group scene's reflection panorama, then the extrusion finish's
  // normal map and roughness map. Not deduplicated.
  std::vector<AssetId> surface_images() const;
  // A group whose children stay in the shared flat-3D space instead of being
  // flattened into one picture first: it opens a preserve-3D context and
  // nothing on it (scene, extrusion, matte, backdrop blur, partial opacity,
  // blending, enabled effects, a matte child) needs its picture as a whole.
  bool preserves_flat_3d() const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Layer&, const Layer&) = default;
};

inline LayerKind LayerKind::solid(Color color) { return {Solid{color}}; }
inline LayerKind LayerKind::gradient(deck_model::Gradient g) { return {Gradient{std::move(g)}}; }
inline LayerKind LayerKind::image(AssetId asset) { return {Image{asset}}; }
inline LayerKind LayerKind::text(TextBlock block) { return {Text{std::move(block)}}; }
inline LayerKind LayerKind::shape(deck_model::Shape s) { return {Shape{std::move(s)}}; }
inline LayerKind LayerKind::source(SourceRef s) { return {Source{std::move(s)}}; }
inline LayerKind LayerKind::adjustment() { return {Adjustment{}}; }
inline LayerKind LayerKind::procedural(deck_model::Procedural p) { return {Procedural{std::move(p)}}; }

}  // namespace deck_model
