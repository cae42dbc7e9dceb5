/*
 * Looks up layers in a slide's tree, sets the tree to a point in time, tests whether a camera
 * picture shows, and writes slides and decks as JSON. The recursive helpers in the unnamed
 * namespace do the walking, and the Slide methods supply the action or the starting state.
 * set_procedural_time replaces the position of a drifting layer while apply_scene_entrances adds
 * to whatever position is there, so the entrances have to come second. Pointers returned by the
 * lookups point into the slide's or deck's own containers and last no longer than the elements
 * they point at.
 */
#include "deck_model/deck.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "deck_model/coords.hpp"
#include "deck_model/json.hpp"
#include "deck_model/placement.hpp"

namespace deck_model {

namespace {

// Depth first, with a layer tested before its children, so if an id occurs twice the first in that
// order wins.
const Layer* find_const(const std::vector<Layer>& layers, LayerId id) {
  for (const auto& layer : layers) {
    if (layer.id == id) return &layer;
    if (const auto* children = layer.kind.children()) {
      if (const auto* found = find_const(*children, id)) return found;
    }
  }
  return nullptr;
}

// Pre-order over the visible layers; a hidden group hides its subtree.
template <class Layers, class F>
void each_visible(Layers& layers, F&& visit) {
  for (auto& layer : layers) {
    if (!layer.visible) continue;
    visit(layer);
    if (auto* children = layer.kind.children()) each_visible(*children, visit);
  }
}

// Pre-order as well, but hidden layers and their subtrees are included.
template <class Layers, class F>
void each_layer(Layers& layers, F&& visit) {
  for (auto& layer : layers) {
    visit(layer);
    if (auto* children = layer.kind.children()) each_layer(*children, visit);
  }
}

// The "effectTime" of an effect on the timeline: absent and non-numeric
// values count as 0.
std::optional<float> timeline_effect_time(const std::vector<EffectInstance>& effects) {
  // The first running effect decides, even when its time is 0; nullopt is kept for a list with no
  // running effect.
  for (const auto& effect : effects) {
    if (effect.runs_on_timeline()) return effect.f("effectTime").value_or(0.0F);
  }
  return std::nullopt;
}

// The first visible layer that moves by itself; a drift decides alone for
// its layer, whatever the kind and children.
std::optional<float> first_moving(const std::vector<Layer>& layers) {
  for (const auto& layer : layers) {
    if (!layer.visible) continue;
    if (layer.drift) {
      // Written as a negated equality so that a NaN velocity counts as moving. A drift of exactly
      // zero ends the search of this layer, children included.
      if (!(layer.drift->velocity.x == 0.0F && layer.drift->velocity.y == 0.0F))
        return layer.drift->time;
      continue;
    }
    if (const auto* p = std::get_if<LayerKind::Procedural>(&layer.kind.value)) {
      if (p->procedural.pace != 0.0F) return p->procedural.time;
      continue;
    }
    if (const auto* children = layer.kind.children()) {
      // A zero, negative or NaN period fails this test, and the search goes on into the children.
      if (layer.scene_3d && layer.scene_3d->sweep && layer.scene_3d->sweep->period > 0.0F)
        return layer.scene_3d->sweep->time;
      if (auto found = first_moving(*children)) return found;
    }
  }
  return std::nullopt;
}

// Pre-order: a layer's own effects are asked before those of its children, and a hidden group is
// passed over whole.
std::optional<float> first_timeline_effect(const std::vector<Layer>& layers) {
  for (const auto& layer : layers) {
    if (!layer.visible) continue;
    if (auto found = timeline_effect_time(layer.effects)) return found;
    if (const auto* children = layer.kind.children()) {
      if (auto found = first_timeline_effect(*children)) return found;
    }
  }
  return std::nullopt;
}

// Negative and NaN parts count as 0, so delay -1 with duration 2 ends at 2. NaN needs its own test
// because std::max returns its first argument when the comparison is false.
float entrance_end(const SceneEntrance& e) {
  const float delay = std::isnan(e.delay) ? 0.0F : std::max(e.delay, 0.0F);
  const float duration = std::isnan(e.duration) ? 0.0F : std::max(e.duration, 0.0F);
  return delay + duration;
}

// Adds what is left of the entrance to the layer's resting pose. The rest r falls from 1 to 0
// along a smoothstep: with delay 1, duration 2 and t 1.5, p is 0.25, the curve gives 0.15625 and r
// is 0.84375. At r = 0 the offsets vanish.
void pose_entrance(Layer& layer, const SceneEntrance& e, float t) {
  const float d = std::isnan(e.delay) ? 0.0F : std::max(e.delay, 0.0F);
  // The lower bound keeps the division below finite, so a zero duration becomes a near-instant
  // jump at the end of the delay.
  const float u = std::isnan(e.duration) ? 0.0001F : std::max(e.duration, 0.0001F);
  float p = (t - d) / u;
  // A NaN time poses nothing rather than spreading NaN through the layer.
  p = std::isnan(p) ? 1.0F : std::clamp(p, 0.0F, 1.0F);
  const float r = 1.0F - p * p * (3.0F - 2.0F * p);
  layer.transform.position = layer.transform.position + e.offset * r;
  layer.opacity = std::clamp(layer.opacity + e.opacity_offset * r, 0.0F, 1.0F);
  const float k = 1.0F + e.scale_offset * r;
  layer.transform.scale = {layer.transform.scale.x * k, layer.transform.scale.y * k};
  // A 3D scene takes the turn in degrees and has precedence; the extrusion's tilt is in radians,
  // hence the conversion.
  if (layer.scene_3d) {
    layer.scene_3d->yaw += e.yaw_degrees * r;
    layer.scene_3d->reflection_rotation += e.reflection_degrees * r;
  } else if (layer.extrusion) {
    layer.extrusion->tilt.y += e.yaw_degrees * r * std::numbers::pi_v<float> / 180.0F;
  }
}

// Worth walking for a camera picture: shown, not transparent, not empty.
bool may_show(const Layer& layer) {
  // NaN opacity or size fails the comparisons and counts as not shown. A negative scale passes,
  // since a mirrored layer still covers an area.
  const Transform2d& t = layer.transform;
  return layer.visible && layer.opacity > 0.0F && t.size.x > 0.0F && t.size.y > 0.0F &&
         std::abs(t.scale.x) != 0.0F && std::abs(t.scale.y) != 0.0F;
}

// groups is a stack of the enclosing groups' transforms, outermost first. It is popped before the
// early return, so the caller gets it back as it was.
bool webcam_in(const std::vector<Layer>& layers, std::vector<const Transform2d*>& groups,
               Vec2 canvas) {
  for (const auto& layer : layers) {
    if (!may_show(layer)) continue;
    if (const auto* children = layer.kind.children()) {
      groups.push_back(&layer.transform);
      const bool found = webcam_in(*children, groups, canvas);
      groups.pop_back();
      if (found) return true;
      continue;
    }
    const auto* source = std::get_if<LayerKind::Source>(&layer.kind.value);
    if (!source || !std::holds_alternative<SourceRef::Camera>(source->source.value)) continue;
    const auto corners = layer.transform.corners();
    std::vector<Vec2> polygon(corners.begin(), corners.end());
    bool shows = true;
    // Innermost group first: each clips to its own box, then maps the rest
    // into its parent's space.
    for (auto it = groups.rbegin(); it != groups.rend() && shows; ++it) {
      const Transform2d& group = **it;
      shows = clip_to_box(polygon, group.size.x, group.size.y);
      if (!shows) break;
      const Affine2 m = group.affine();
      for (Vec2& p : polygon) p = m.transform_point(p);
    }
    // By now the polygon is in slide space; what is left of it must also overlap the canvas.
    if (shows && clip_to_box(polygon, canvas.x, canvas.y)) return true;
  }
  return false;
}

// Matrices are stored by column, so cols[c][r] is row r of column c. The product applies b first,
// then a.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0F;
      for (int k = 0; k < 4; ++k) sum += a.cols[k][r] * b.cols[c][k];
      out.cols[c][r] = sum;
    }
  }
  return out;
}

}  // namespace

Slide Slide::new_(std::string name) {
  Slide slide;
  slide.id = SlideId::new_();
  slide.name = std::move(name);
  return slide;
}

const Layer* Slide::find_layer(LayerId layer_id) const { return find_const(layers, layer_id); }

Layer* Slide::find_layer_mut(LayerId layer_id) {
  // Casting const away is legal because this method is not const, so the layers it reaches are not
  // const objects.
  return const_cast<Layer*>(find_const(layers, layer_id));
}

// A missing time sets everything to 0 rather than leaving the old times in place. Layer effects
// are updated on visible layers only, unlike the motion below.
void Slide::set_procedural_time(std::optional<float> time) {
  const float t = time.value_or(0.0F);
  for (auto& effect : effects) effect.set_timeline(t);
  each_visible(layers, [t](Layer& layer) {
    for (auto& effect : layer.effects) effect.set_timeline(t);
  });
  // Hidden layers keep moving, so they are in place when they are shown.
  each_layer(layers, [t](Layer& layer) {
    if (layer.scene_3d && layer.scene_3d->sweep) layer.scene_3d->sweep->time = t;
    if (layer.drift) {
      layer.drift->time = t;
      // The position is replaced, not advanced, so an offset added earlier by an entrance is lost
      // here.
      layer.transform.position = layer.drift->position(t);
    }
    if (auto* p = std::get_if<LayerKind::Procedural>(&layer.kind.value)) p->procedural.time = t;
  });
}

// Moving layers are asked first, then the slide's effects, then the layers' effects. An "ntsc"
// effect stores its time rounded down to a frame, so the answer can be slightly less than the time
// that was set.
std::optional<float> Slide::procedural_time() const {
  if (auto found = first_moving(layers)) return found;
  if (auto found = timeline_effect_time(effects)) return found;
  return first_timeline_effect(layers);
}

// The offsets are added to the current values, so a second call on the same slide adds them again.
void Slide::apply_scene_entrances(float time) {
  each_visible(layers, [time](Layer& layer) {
    if (layer.entrance_3d) pose_entrance(layer, *layer.entrance_3d, time);
  });
}

// The latest end among visible layers, the same ones that apply_scene_entrances poses; 0 when none
// has an entrance.
float Slide::scene_entrance_duration() const {
  float end = 0.0F;
  each_visible(layers, [&end](const Layer& layer) {
    if (layer.entrance_3d) end = std::max(end, entrance_end(*layer.entrance_3d));
  });
  return end;
}

// Hidden layers count too.
bool Slide::has_group_scene() const {
  bool found = false;
  each_layer(layers, [&found](const Layer& layer) { found = found || layer.scene_3d.has_value(); });
  return found;
}

bool Slide::has_visible_webcam() const {
  std::vector<const Transform2d*> groups;
  return webcam_in(layers, groups, size);
}

// The columns are the rotated, scaled axes and the translation, so the plane is scaled, then
// rotated, then moved. Without rotation, scale x 2 and translation x 5 take x = 1 to 7.
// slide_to_plane is the right-hand factor because it must act first.
Mat4 Slide::slide_to_world() const {
  const Quat q = placement.rotation;
  const Vec3 x = q.rotate({1.0F, 0.0F, 0.0F}) * placement.scale.x;
  const Vec3 y = q.rotate({0.0F, 1.0F, 0.0F}) * placement.scale.y;
  const Vec3 z = q.rotate({0.0F, 0.0F, 1.0F}) * placement.scale.z;
  const Vec3 t = placement.translation;
  Mat4 pose;
  pose.cols = {
      {{x.x, x.y, x.z, 0.0F}, {y.x, y.y, y.z, 0.0F}, {z.x, z.y, z.z, 0.0F}, {t.x, t.y, t.z, 1.0F}}};
  return multiply(pose, coords::slide_to_plane(size.x, size.y));
}

void Slide::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("id", id);
  w.field("name", name);
  // Left out when false; shadows and screen below are likewise written only when they differ from
  // zero or are set.
  if (hide_webcam_overlay) w.field("hide_webcam_overlay", hide_webcam_overlay);
  w.field("size", size);
  w.field("background", background);
  w.field("placement", placement);
  w.field_if_present("edge", edge);
  w.field_if_present("surface_studio", surface_studio);
  w.field_if_present("fade", fade);
  if (!is_zero(shadows)) w.field("shadows", shadows);
  if (screen) w.field("screen", screen);
  w.field("layers", layers);
  w.field("effects", effects);
  w.field("notes", notes);
  w.end_object();
}

Deck Deck::new_(std::string name) {
  Deck deck;
  deck.id = DeckId::new_();
  deck.name = std::move(name);
  return deck;
}

// A linear search that gives null for an unknown id; slide_mut and camera follow the same rule.
const Slide* Deck::slide(SlideId slide_id) const {
  const auto it = std::ranges::find(slides, slide_id, &Slide::id);
  return it == slides.end() ? nullptr : &*it;
}

Slide* Deck::slide_mut(SlideId slide_id) {
  return const_cast<Slide*>(std::as_const(*this).slide(slide_id));
}

const CameraSpec* Deck::camera(CameraId camera_id) const {
  const auto it = std::ranges::find(cameras, camera_id, &CameraSpec::id);
  return it == cameras.end() ? nullptr : &*it;
}

void Deck::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("version", version);
  w.field("id", id);
  w.field("name", name);
  w.field("slides", slides);
  w.field("objects", objects);
  w.field("lights", lights);
  w.field("cameras", cameras);
  w.field("cues", cues);
  w.field("assets", assets);
  w.end_object();
}

}  // namespace deck_model
