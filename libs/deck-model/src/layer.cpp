#include "deck_model/layer.hpp"

#include <algorithm>

#include "deck_model/json.hpp"

namespace deck_model {

void LayerKind::Solid::write_fields(JsonWriter& w) const { w.field("color", color); }
void LayerKind::Gradient::write_fields(JsonWriter& w) const { gradient.write_fields(w); }
void LayerKind::Image::write_fields(JsonWriter& w) const { w.field("asset", asset); }
void LayerKind::Text::write_fields(JsonWriter& w) const { text.write_fields(w); }
void LayerKind::Shape::write_fields(JsonWriter& w) const { shape.write_fields(w); }
void LayerKind::Group::write_fields(JsonWriter& w) const { w.field("layers", layers); }
void LayerKind::Source::write_fields(JsonWriter& w) const { w.field("source", source); }
void LayerKind::Procedural::write_fields(JsonWriter& w) const { procedural.write_fields(w); }

bool LayerKind::Group::operator==(const Group& other) const { return layers == other.layers; }

LayerKind LayerKind::group(std::vector<Layer> layers) { return {Group{std::move(layers)}}; }

const std::vector<Layer>* LayerKind::children() const {
  const auto* g = std::get_if<Group>(&value);
  return g ? &g->layers : nullptr;
}

std::vector<Layer>* LayerKind::children() {
  auto* g = std::get_if<Group>(&value);
  return g ? &g->layers : nullptr;
}

void LayerKind::write_json(JsonWriter& w) const { write_tagged(w, "type", value); }

Layer Layer::new_(std::string name, LayerKind kind, Transform2d transform) {
  Layer layer;
  layer.id = LayerId::new_();
  layer.name = std::move(name);
  layer.kind = std::move(kind);
  layer.transform = transform;
  return layer;
}

Layer Layer::with_effects(std::vector<EffectInstance> list) && {
  effects = std::move(list);
  return std::move(*this);
}

Layer Layer::with_id(LayerId layer_id) && {
  id = layer_id;
  return std::move(*this);
}

std::vector<AssetId> Layer::surface_images() const {
  std::vector<AssetId> images;
  if (scene_3d && scene_3d->reflections.panorama) images.push_back(*scene_3d->reflections.panorama);
  if (extrusion) {
    const SurfaceFinish& finish = extrusion->material.finish;
    if (finish.normal_map) images.push_back(*finish.normal_map);
    if (finish.roughness_map) images.push_back(*finish.roughness_map);
  }
  return images;
}

bool Layer::preserves_flat_3d() const {
  if (!flat || !flat->preserve_3d) return false;
  if (scene_3d || extrusion || matte || backdrop_blur) return false;
  if (opacity != 1.0F || blend != BlendMode::Normal) return false;
  if (std::ranges::any_of(effects, [](const EffectInstance& e) { return e.enabled; })) return false;
  const auto* children = kind.children();
  if (!children) return false;
  // Only direct children: a matte further down is composited inside its own
  // group's picture.
  return std::ranges::none_of(*children,
                              [](const Layer& child) { return child.matte.has_value(); });
}

void Layer::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("id", id);
  w.field("name", name);
  w.field("kind", kind);
  w.field("transform", transform);
  w.field_if_present("flat", flat);
  w.field("opacity", opacity);
  w.field("blend", blend);
  w.field_if_present("backdrop_blur", backdrop_blur);
  w.field("effects", effects);
  w.field("visible", visible);
  w.field("interactive", interactive);
  w.field_if_present("drift", drift);
  w.field_if_present("framing", framing);
  w.field_if_present("image_tiles", image_tiles);
  w.field_if_present("matte", matte);
  w.field_if_present("extrusion", extrusion);
  w.field_if_present("scene_3d", scene_3d);
  w.field_if_present("entrance_3d", entrance_3d);
  if (!is_zero(z_reflection)) w.field("z_reflection", z_reflection);
  if (!is_x(reflection_mode)) w.field("reflection_mode", reflection_mode);
  w.field_if_present("letter_motion", letter_motion);
  if (!is_zero(world_depth)) w.field("world_depth", world_depth);
  w.end_object();
}

}  // namespace deck_model
