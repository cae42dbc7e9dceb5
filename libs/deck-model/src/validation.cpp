/*
 * Walks a deck and gathers its problems in one list instead of stopping at the first, each with a
 * path such as "slides[0].layers[2].opacity". Asset kinds, slide IDs and camera IDs are collected
 * before the walk, so a reference can be checked wherever its target stands in the deck. Layers
 * are checked recursively through groups, with the ID records and the findings list passed down by
 * reference. Findings come out in walk order: slides with their layers and effects, then objects,
 * lights, cameras, cues and assets.
 */
#include "deck_model/validation.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

namespace deck_model::validation {

namespace {

// Appends an index to a path, so ("slides", 2) gives "slides[2]".
std::string indexed(std::string_view path, std::size_t i) {
  std::string out;
  out.reserve(path.size() + 8);
  out.append(path);
  out += '[';
  out += std::to_string(i);
  out += ']';
  return out;
}

// The name may itself hold dots, which lets callers add several levels at once, as in
// "transform.size".
std::string field(std::string_view path, std::string_view name) {
  std::string out;
  out.reserve(path.size() + 1 + name.size());
  out.append(path);
  out += '.';
  out.append(name);
  return out;
}

bool finite(float v) { return std::isfinite(v); }

// A perspective distance that is present must be usable as one.
void check_perspective(const std::optional<float>& distance, const std::string& layer_path,
                       std::string_view name, Findings& findings) {
  if (distance && !(finite(*distance) && *distance > 0.0F)) {
    invalid(field(layer_path + ".flat", name), "perspective distance must be finite and positive",
            findings);
  }
}

// The records belong to the whole slide, not to this layer, so an ID repeated at another depth of
// the group tree is still met in the same record. One layer can add several findings, as a failed
// check doesn't end the others.
void layer(const Layer& l, const std::string& p, LayerRecords& records, const AssetKinds& assets,
           Findings& findings) {
  duplicate(records.layers, l.id, field(p, "id"), findings);
  // Stating the valid range and negating it makes NaN fail along with infinities and out-of-range
  // values.
  if (!(finite(l.opacity) && l.opacity >= 0.0F && l.opacity <= 1.0F)) {
    invalid(field(p, "opacity"), "opacity must be finite and between 0 and 1", findings);
  }
  const Vec2 size = l.transform.size;
  // Zero is allowed here, unlike for a slide's size. The finite tests come first because std::min
  // can return a NaN or hide it, depending on argument order.
  if (!(finite(size.x) && finite(size.y) && std::min(size.x, size.y) >= 0.0F)) {
    invalid(field(p, "transform.size"), "size must be finite and non-negative", findings);
  }
  if (l.flat) {
    const flat::FlatTransform& f = *l.flat;
    if (!(finite(f.rotation.x) && finite(f.rotation.y) && finite(f.depth))) {
      invalid(field(p, "flat"), "rotation and depth must be finite", findings);
    }
    check_perspective(f.perspective, p, "perspective", findings);
    check_perspective(f.child_perspective, p, "childPerspective", findings);
  }
  const std::vector<AssetId> surfaces = l.surface_images();
  if (!surfaces.empty()) {
    const std::string surface_path = field(p, "surface");
    // The images of one layer share a single path, so two bad ones are told apart by the asset ID
    // in the message.
    for (const AssetId id : surfaces) {
      asset_reference(assets, id, AssetKind::Image, surface_path, findings);
    }
  }
  effects(l.effects, field(p, "effects"), records.effects, assets, findings);

  if (const auto* image = std::get_if<LayerKind::Image>(&l.kind.value)) {
    asset_reference(assets, image->asset, AssetKind::Image, field(p, "kind.asset"), findings);
  } else if (const auto* g = std::get_if<LayerKind::Group>(&l.kind.value)) {
    // Recursion goes through layers(), and the path grows with it, for example
    // "slides[0].layers[1].kind.layers[0]".
    layers(g->layers, field(p, "kind.layers"), records, assets, findings);
  } else if (const auto* source = std::get_if<LayerKind::Source>(&l.kind.value)) {
    if (const auto* video = std::get_if<SourceRef::Video>(&source->source.value)) {
      asset_reference(assets, video->asset, AssetKind::Video, field(p, "kind.source.asset"),
                      findings);
      if (video->poster) {
        asset_reference(assets, *video->poster, AssetKind::Image, field(p, "kind.source.poster"),
                        findings);
      }
    }
  }
}

}  // namespace

AssetKinds collect_assets(const std::vector<Asset>& assets) {
  AssetKinds kinds;
  kinds.reserve(assets.size());
  // try_emplace keeps the first kind when an ID is repeated, so references are judged against the
  // first asset. The repeat itself is looked for at the end of validate().
  for (const Asset& a : assets) kinds.try_emplace(a.id, a.kind);
  return kinds;
}

std::string_view debug_name(AssetKind kind) {
  switch (kind) {
    case AssetKind::Image:
      return "Image";
    case AssetKind::Font:
      return "Font";
    case AssetKind::Gltf:
      return "Gltf";
    case AssetKind::Video:
      return "Video";
  }
  return "Image";
}

void invalid(std::string_view path, std::string_view message, Findings& findings) {
  findings.push_back(
      {std::string(path), std::string(message), std::nullopt, DiagnosticKind::InvalidValue});
}

void asset_reference(const AssetKinds& assets, AssetId id, AssetKind expected,
                     std::string_view path, Findings& findings) {
  const auto it = assets.find(id);
  if (it == assets.end()) {
    findings.push_back({std::string(path), "unknown asset ID " + id.display(), std::nullopt,
                        DiagnosticKind::UnknownReference});
    // An unknown ID has no kind to compare, so one reference gives at most one finding.
    return;
  }
  if (it->second != expected) {
    std::string message = "asset " + id.display() + " has kind ";
    message += debug_name(it->second);
    message += ", expected ";
    message += debug_name(expected);
    findings.push_back(
        {std::string(path), std::move(message), std::nullopt, DiagnosticKind::WrongAssetKind});
  }
}

void effects(const std::vector<EffectInstance>& list, std::string_view path,
             IdRecord<EffectIdTag>& record, const AssetKinds& assets, Findings& findings) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const EffectInstance& e = list[i];
    const std::string p = indexed(path, i);
    duplicate(record, e.id, field(p, "id"), findings);
    // The map keeps its names in ascending byte order.
    for (const auto& [name, asset] : e.inputs) {
      // An input named "mask" on the first effect is reported under "effects[0].inputs.mask",
      // after the owner's path.
      asset_reference(assets, asset, AssetKind::Image, field(p + ".inputs", name), findings);
    }
  }
}

void layers(const std::vector<Layer>& list, std::string_view path, LayerRecords& records,
            const AssetKinds& assets, Findings& findings) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    layer(list[i], indexed(path, i), records, assets, findings);
  }
}

Findings validate(const Deck& deck) {
  Findings findings;
  const AssetKinds assets = collect_assets(deck.assets);
  // These sets hold all IDs up front, for the cue checks. The records further down fill up during
  // the walk, since they look for repeats and not for existence.
  IdSet<SlideIdTag> slide_ids;
  for (const Slide& s : deck.slides) slide_ids.insert(s.id);
  IdSet<CameraIdTag> camera_ids;
  for (const CameraSpec& c : deck.cameras) camera_ids.insert(c.id);

  IdRecord<SlideIdTag> slides_met;
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    const Slide& s = deck.slides[i];
    const std::string p = indexed("slides", i);
    duplicate(slides_met, s.id, field(p, "id"), findings);
    if (!(finite(s.size.x) && finite(s.size.y) && std::min(s.size.x, s.size.y) > 0.0F)) {
      invalid(field(p, "size"), "slide size must be finite and positive", findings);
    }
    if (s.surface_studio && s.surface_studio->reflections.panorama) {
      asset_reference(assets, *s.surface_studio->reflections.panorama, AssetKind::Image,
                      field(p, "surfaceStudio.reflections.panorama"), findings);
    }
    // A fresh record for each slide lets two slides use the same layer or effect IDs. The slide's
    // own effects go into the record its layers have already filled, so they share one ID space.
    LayerRecords records;
    layers(s.layers, field(p, "layers"), records, assets, findings);
    effects(s.effects, field(p, "effects"), records.effects, assets, findings);
  }

  IdRecord<ObjectIdTag> objects_met;
  for (std::size_t i = 0; i < deck.objects.size(); ++i) {
    const Object3d& o = deck.objects[i];
    const std::string p = indexed("objects", i);
    duplicate(objects_met, o.id, field(p, "id"), findings);
    // Other kinds of object carry no asset that is checked here.
    if (const auto* model = std::get_if<ObjectKind::Model>(&o.kind.value)) {
      asset_reference(assets, model->asset, AssetKind::Gltf, field(p, "kind.asset"), findings);
    }
  }

  IdRecord<LightIdTag> lights_met;
  for (std::size_t i = 0; i < deck.lights.size(); ++i) {
    duplicate(lights_met, deck.lights[i].id, field(indexed("lights", i), "id"), findings);
  }

  IdRecord<CameraIdTag> cameras_met;
  for (std::size_t i = 0; i < deck.cameras.size(); ++i) {
    const CameraSpec& c = deck.cameras[i];
    const std::string p = indexed("cameras", i);
    duplicate(cameras_met, c.id, field(p, "id"), findings);
    // Written so that a NaN fails.
    if (!(c.fov_degrees > 0.0F && c.fov_degrees < 180.0F)) {
      invalid(field(p, "fovDegrees"),
              "field of view must be finite and between 0 and 180 degrees (exclusive)", findings);
    }
  }

  IdRecord<CueIdTag> cues_met;
  for (std::size_t i = 0; i < deck.cues.size(); ++i) {
    const Cue& c = deck.cues[i];
    const std::string p = indexed("cues", i);
    duplicate(cues_met, c.id, field(p, "id"), findings);
    missing(slide_ids, c.slide, field(p, "slide"), findings);
    missing(camera_ids, c.camera, field(p, "camera"), findings);
    // -0.0 >= 0 holds, so a negative zero counts as zero.
    if (!(finite(c.transition.duration) && c.transition.duration >= 0.0F)) {
      invalid(field(p, "transition.duration"), "duration must be finite and non-negative",
              findings);
    }
  }

  IdRecord<AssetIdTag> assets_met;
  for (std::size_t i = 0; i < deck.assets.size(); ++i) {
    // Checked last, though collect_assets() has already settled which duplicate counts.
    duplicate(assets_met, deck.assets[i].id, field(indexed("assets", i), "id"), findings);
  }
  return findings;
}

}  // namespace deck_model::validation
