// Magic move: layers matched by key between two slides glide, scale, turn
// and fade from the outgoing slide to the incoming one.
#include <algorithm>
#include <map>

#include "deck_runtime/player.hpp"
#include "deck_runtime/transitions.hpp"

namespace deck_runtime::player {

using deck_model::Layer;
using deck_model::LayerId;
using deck_model::Slide;

namespace {

// At t = 1 rounding can leave the result slightly off b, one reason why morph_on returns the
// target slide itself at the end.
float lerp(float a, float b, float t) { return a + (b - a) * t; }
deck_model::Vec2 lerp(deck_model::Vec2 a, deck_model::Vec2 b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }

// The smoothstep curve, flat at both ends; smooth(0.5) is 0.5. The argument must lie in 0 to 1,
// which the two callers below ensure by clamping.
float smooth(float s) { return s * s * (3 - 2 * s); }
// Stays at 1 until t = 0.1, is 0.5 at t = 0.3 and reaches 0 at t = 0.5.
float smooth_out(float t) { return smooth(std::clamp((0.5F - t) / 0.4F, 0.0F, 1.0F)); }
// The mirror image: 0 until t = 0.5 and 1 from t = 0.9, so with this pair the old text is gone
// before the new one appears.
float smooth_in(float t) { return smooth(std::clamp((t - 0.5F) / 0.4F, 0.0F, 1.0F)); }

bool is_text(const Layer& l) { return std::holds_alternative<deck_model::LayerKind::Text>(l.kind.value); }

// The empty key stands for every matted layer of a masked group.
std::optional<LayerId> key_of(const Layer& l, MorphContext context) {
  // In a masked group, mattes pair up with each other whatever their ids are.
  if (context == MorphContext::Masked && l.matte) return std::nullopt;
  return l.id;
}

// Two layers without a 3D scene are not a match here; both must have one, with equal settings,
// size and effects.
bool same_scene(const Layer& f, const Layer& g) {
  return f.scene_3d && g.scene_3d && *f.scene_3d == *g.scene_3d && f.transform.size == g.transform.size &&
         f.effects == g.effects;
}

// Mixes the reciprocals of the distances, so that no perspective counts as infinitely far, with a
// reciprocal of 0. From none to 800 at t = 0.5 this gives 1 / 0.000625 = 1600. Distances below 1
// are raised to 1, and a reciprocal of 0 turns back into none.
std::optional<float> reciprocal_lerp(std::optional<float> a, std::optional<float> b, float t) {
  const float ra = a ? 1 / std::max(*a, 1.0F) : 0.0F;
  const float rb = b ? 1 / std::max(*b, 1.0F) : 0.0F;
  const float r = lerp(ra, rb, t);
  return r > 0 ? std::optional(1 / r) : std::nullopt;
}

// A missing side counts as the default transform, so a layer can turn into or out of a flat pose.
// If both sides are missing or equal, the result is the input, without rounding.
std::optional<deck_model::flat::FlatTransform> flat_lerp(const std::optional<deck_model::flat::FlatTransform>& f,
                                                         const std::optional<deck_model::flat::FlatTransform>& g,
                                                         float p) {
  if (!f && !g) return std::nullopt;
  if (f && g && *f == *g) return f;
  const deck_model::flat::FlatTransform a = f.value_or(deck_model::flat::FlatTransform{});
  const deck_model::flat::FlatTransform b = g.value_or(deck_model::flat::FlatTransform{});
  deck_model::flat::FlatTransform out = a;
  out.rotation = lerp(a.rotation, b.rotation, p);
  out.depth = lerp(a.depth, b.depth, p);
  out.perspective = reciprocal_lerp(a.perspective, b.perspective, p);
  out.child_perspective = reciprocal_lerp(a.child_perspective, b.child_perspective, p);
  // Flags cannot be mixed, so they switch over halfway.
  const deck_model::flat::FlatTransform& flags = p < 0.5F ? a : b;
  out.preserve_3d = flags.preserve_3d;
  out.hide_backface = flags.hide_backface;
  return out;
}

deck_model::Color lerp(deck_model::Color a, deck_model::Color b, float t) {
  return deck_model::Color::rgba(lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t));
}

// Two solids of one scene blend when only their pose and finish numbers
// differ; anything that changes the mesh or the textures cross-fades.
bool compatible(const deck_model::Extrusion& f, const deck_model::Extrusion& g) {
  const auto& a = f.material;
  const auto& b = g.material;
  // For the two optional colors only their presence must agree, as blended can mix the values but
  // cannot fade a color in from nothing.
  return f.depth == g.depth && f.bevel == g.bevel && f.corners == g.corners && f.tint == g.tint &&
         a.environment == b.environment && a.finish.normal_map == b.finish.normal_map &&
         a.finish.roughness_map == b.finish.roughness_map &&
         a.finish.base_color.has_value() == b.finish.base_color.has_value() &&
         a.finish.reverse_color.has_value() == b.finish.reverse_color.has_value();
}

// Starts from f and mixes the numbers. Call it only for pairs that pass compatible; the mesh and
// texture settings compared there are carried over from f unchanged.
deck_model::Extrusion blended(const deck_model::Extrusion& f, const deck_model::Extrusion& g, float p) {
  deck_model::Extrusion out = f;
  out.tilt = lerp(f.tilt, g.tilt, p);
  out.roll = lerp(f.roll, g.roll, p);
  out.offset_z = lerp(f.offset_z, g.offset_z, p);
  auto& m = out.material;
  const auto& a = f.material;
  const auto& b = g.material;
  if (a.finish.base_color && b.finish.base_color)
    m.finish.base_color = lerp(*a.finish.base_color, *b.finish.base_color, p);
  if (a.finish.reverse_color && b.finish.reverse_color)
    m.finish.reverse_color = lerp(*a.finish.reverse_color, *b.finish.reverse_color, p);
  m.finish.anisotropy = lerp(a.finish.anisotropy, b.finish.anisotropy, p);
  m.finish.grain_angle = lerp(a.finish.grain_angle, b.finish.grain_angle, p);
  m.finish.clearcoat = lerp(a.finish.clearcoat, b.finish.clearcoat, p);
  m.finish.coat_roughness = lerp(a.finish.coat_roughness, b.finish.coat_roughness, p);
  m.finish.tile_size = lerp(a.finish.tile_size, b.finish.tile_size, p);
  m.finish.normal_strength = lerp(a.finish.normal_strength, b.finish.normal_strength, p);
  m.roughness = lerp(a.roughness, b.roughness, p);
  m.highlights = lerp(a.highlights, b.highlights, p);
  m.metallic = lerp(a.metallic, b.metallic, p);
  m.grain = lerp(a.grain, b.grain, p);
  return out;
}

}  // namespace

Slide morph_on(const Slide& from, const Slide& to, const MorphTiming& timing, float progress) {
  // Returns the target untouched, which also ends the morph without leftovers of faded layers.
  if (progress >= 1) return to;
  const float t = std::max(progress, 0.0F);
  // Starts from the target, so everything but the background and the layers takes its new value
  // from the first frame.
  Slide out = to;
  out.background = deck_model::Color::rgba(lerp(from.background.r, to.background.r, t),
                                           lerp(from.background.g, to.background.g, t),
                                           lerp(from.background.b, to.background.b, t),
                                           lerp(from.background.a, to.background.a, t));
  out.layers = morph_layers(from.layers, to.layers, t, 0, MorphContext::Plain, timing);
  return out;
}

// Walks the outgoing layers for those without a partner, then the incoming ones in their order,
// pairing by key. The result follows the order of the target, with leaving layers placed before it
// or right after the scene they followed. Groups that match recurse with their own progress.
std::vector<Layer> morph_layers(const std::vector<Layer>& from, const std::vector<Layer>& to, float t, float stagger,
                                MorphContext context, const MorphTiming& timing) {
  // Later layers of one key win.
  std::map<std::optional<LayerId>, const Layer*> from_keys, to_keys;
  for (const Layer& f : from) from_keys[key_of(f, context)] = &f;
  for (const Layer& g : to) to_keys[key_of(g, context)] = &g;

  std::vector<Layer> out;
  std::map<LayerId, std::vector<Layer>> buckets;
  bool anchored = false;
  LayerId anchor;
  for (const Layer& f : from) {
    const auto partner = to_keys.find(key_of(f, context));
    if (partner == to_keys.end()) {
      Layer copy = f;
      // Leaving layers that follow a continuing scene, and text inside a scene, use the curve that
      // ends halfway; others fade linearly.
      const bool soft = anchored || (context == MorphContext::Scene && is_text(f));
      copy.opacity *= soft ? smooth_out(t) : 1 - t;
      if (anchored) {
        buckets[anchor].push_back(std::move(copy));
      } else {
        out.push_back(std::move(copy));
      }
    } else if (same_scene(f, *partner->second)) {
      // From here on, leaving layers are held back under this scene's id and put out after it in
      // the second loop, so they keep their place in the stack.
      anchor = f.id;
      anchored = true;
    }
  }

  const std::size_t n = to.size();
  const float d = std::max(timing.duration, 0.001F);
  // The start of each layer is delayed by the stagger, but all delays together take at most three
  // quarters of the duration. With 4 layers, a stagger of 0.5 and a duration of 1, the sum 1.5 is
  // cut to 0.75, so the delay is 0.25 and each layer has a window of 0.25. The last one runs from
  // 0.75 to 1. A single layer has no delay, which also avoids dividing by zero.
  const float delay = n > 1 ? std::min(stagger * static_cast<float>(n - 1), 0.75F * d) / static_cast<float>(n - 1) : 0;
  const float elapsed = timing.linear * d;
  const float window = d - delay * static_cast<float>(n > 0 ? n - 1 : 0);
  bool scene_seen = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Layer& g = to[i];
    const auto found = from_keys.find(key_of(g, context));
    if (found == from_keys.end()) {
      Layer copy = g;
      const bool soft = scene_seen || (context == MorphContext::Scene && is_text(g));
      copy.opacity *= soft ? smooth_in(t) : t;
      out.push_back(std::move(copy));
    } else {
      const Layer& f = *found->second;
      float p = t;
      if (stagger > 0) {
        // Starts from linear time and eases within each layer's own window; t is not used here.
        p = ease(timing.easing,
                 std::clamp((elapsed - delay * static_cast<float>(i)) / std::max(window, 1e-6F), 0.0F, 1.0F));
      }
      Layer m = f;
      m.transform.rotation = lerp(f.transform.rotation, g.transform.rotation, p);
      // The position belongs to the anchor point, and the result keeps f's anchor. So the target
      // is where that point of g's box lands under g's transform: anchor 0.5, 0.5 in a 200 x 100
      // box is the point 100, 50.
      const deck_model::Vec2 at{f.transform.anchor.x * g.transform.size.x, f.transform.anchor.y * g.transform.size.y};
      m.transform.position = lerp(f.transform.position, g.transform.affine().transform_point(at), p);
      deck_model::Vec2 target = g.transform.scale;
      // The result also keeps f's size, so the scale has to make up the difference: from 100 wide
      // to 200 wide at scale 1, the target is 2. With an empty size the scale of g is used, to
      // avoid a division by zero.
      if (f.transform.size.x > 0 && f.transform.size.y > 0) {
        target = {g.transform.size.x * g.transform.scale.x / f.transform.size.x,
                  g.transform.size.y * g.transform.scale.y / f.transform.size.y};
      }
      m.transform.scale = lerp(f.transform.scale, target, p);
      m.opacity = lerp(f.opacity, g.opacity, p);
      m.blend = g.blend;
      m.visible = f.visible || g.visible;
      m.flat = flat_lerp(f.flat, g.flat, p);
      m.world_depth = lerp(f.world_depth, g.world_depth, p);

      const bool both_groups = f.kind.is_group() && g.kind.is_group() && f.transform.size == g.transform.size;
      const bool recurse = both_groups && (f.name == "masked" || (f.name == "flat-plane" && g.name == "flat-plane") ||
                                           (context == MorphContext::Masked && f.matte) || same_scene(f, g));
      // Children receive p rather than t, so they follow the delay of their parent. The stagger
      // among them comes from the incoming scene.
      if (recurse) {
        m.id = g.id;
        MorphContext child = MorphContext::Plain;
        float child_stagger = 0;
        if (f.scene_3d) {
          child = MorphContext::Scene;
          child_stagger = g.scene_3d ? std::max(g.scene_3d->stagger, 0.0F) : 0.0F;
        } else if (f.name == "masked") {
          child = MorphContext::Masked;
        }
        *m.kind.children() = morph_layers(*f.kind.children(), *g.kind.children(), p, child_stagger, child, timing);
        out.push_back(std::move(m));
      } else if (context == MorphContext::Masked && f.matte) {
        // A matte that cannot recurse keeps the outgoing content under the new id and moves
        // without a cross-fade.
        m.id = g.id;
        out.push_back(std::move(m));
      } else if (context == MorphContext::Scene && f.kind == g.kind && f.effects == g.effects && f.extrusion &&
                 g.extrusion && compatible(*f.extrusion, *g.extrusion)) {
        m.extrusion = blended(*f.extrusion, *g.extrusion, p);
        out.push_back(std::move(m));
      } else if (f.kind == g.kind && f.effects == g.effects && f.extrusion == g.extrusion && f.scene_3d == g.scene_3d) {
        m.z_reflection = lerp(f.z_reflection, g.z_reflection, p);
        // The reflection mode switches halfway, or at once if nothing was reflected before. If the
        // target has no reflection, the old mode stays while its strength fades.
        if (g.z_reflection > 0 && (p >= 0.5F || f.z_reflection == 0)) m.reflection_mode = g.reflection_mode;
        out.push_back(std::move(m));
      } else {
        // Different content cross-fades as two layers in the same pose. Text in or after a shared
        // scene takes the curves that do not overlap.
        const bool soft = is_text(f) && is_text(g) && (scene_seen || context == MorphContext::Scene);
        Layer o = m;
        std::vector<Layer> one{std::move(o)};
        // Both copies start with one id; the incoming copy keeps it, and only the outgoing one
        // goes through derive_ids.
        derive_ids(one);
        one.front().opacity *= soft ? smooth_out(p) : 1 - p;
        out.push_back(std::move(one.front()));
        Layer in = g;
        // Taken over whole, because the mixed scale was worked out for the size and anchor of f.
        in.transform = m.transform;
        in.flat = m.flat;
        in.world_depth = m.world_depth;
        in.opacity = m.opacity * (soft ? smooth_in(p) : p);
        out.push_back(std::move(in));
      }
    }
    // Puts out the layers held back for this scene and removes the bucket, so that a second layer
    // with this id cannot add them again.
    if (auto bucket = buckets.find(g.id); bucket != buckets.end()) {
      for (Layer& l : bucket->second) out.push_back(std::move(l));
      buckets.erase(bucket);
    }
    if (g.scene_3d && found != from_keys.end() && same_scene(*found->second, g)) scene_seen = true;
  }
  return out;
}

}  // namespace deck_runtime::player
