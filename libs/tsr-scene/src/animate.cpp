// The per-frame movement of spawned scenes and the presentation camera's
// drift.
#include "tsr_scene/animate.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "deck_runtime/present_systems.hpp"
#include "ecs/time.hpp"
#include "render3d/light.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/materials.hpp"

namespace tsr_scene {

using render3d::Quat;
using render3d::Transform;
using render3d::Vec3;

namespace {

Quat quat(const deck_model::Quat& q) { return {q.x, q.y, q.z, q.w}; }
deck_model::Vec3 dvec(Vec3 v) { return {v.x, v.y, v.z}; }

// A missing motion and an explicit Still count the same. For both, `animate` leaves the rotation
// the entity already has instead of resetting it to the base.
bool still(const std::optional<scene::Motion>& motion) {
  return !motion || std::holds_alternative<scene::Still>(motion->value);
}

// Tests a sphere against planes 0 to 4 only. The signed distance of the centre plus the radius
// must be above 0 for each, so a centre 1 unit outside with r = 1.5 still passes (0.5). The
// negated comparison makes a NaN distance count as outside.
bool inside(const render3d::Frustum& f, Vec3 c, float r) {
  for (int i = 0; i < 5; ++i) {
    const auto& p = f.planes[static_cast<std::size_t>(i)];
    if (!(p.xyz().dot(c) + p.w + r > 0.0F)) return false;
  }
  return true;
}

float elapsed(const ecs::World& world) {
  const auto* time = world.get_resource<ecs::Time>();
  return time ? static_cast<float>(time->elapsed_secs()) : 0.0F;
}

bool reduced(const ecs::World& world) {
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  return motion && motion->reduced();
}

// Gives a view only when exactly one presentation camera exists. With none or several it returns
// nothing, which `animate` treats as everything being in view. The first frustum is built from the
// camera's present transform, the second is the one stored on the entity, which may still describe
// an earlier pose.
std::optional<CameraView> camera_view(ecs::World& world) {
  std::optional<CameraView> view;
  int count = 0;
  for (auto [t, projection, frustum] :
       world.query<const Transform, const render3d::Projection, const render3d::Frustum,
                   ecs::With<deck_runtime::present::PresentCamera>, ecs::Without<SceneObject>,
                   ecs::Without<OrbitingMoon>>()) {
    ++count;
    const render3d::GlobalTransform global{t.matrix()};
    const auto vp = projection.matrix() * render3d::view_matrix(global);
    view = CameraView{t.translation, render3d::Frustum::from_view_projection(vp), frustum};
  }
  if (count != 1) return std::nullopt;
  return view;
}

}  // namespace

// Seen in either frustum is enough, so objects at the edge of a moving view keep updating. The
// margin grows with distance: a sphere of radius 1 that is 20 units away is tested with 1 + 0.5 +
// 1 = 2.5.
bool CameraView::sees(const Sphere& s) const {
  const float r = s.radius + 0.5F + 0.05F * (s.centre - position).length();
  return inside(now, s.centre, r) || inside(last, s.centre, r);
}

// Collects the current cue, its neighbours and the one being left, sorted and without duplicates.
// Current 0, previous 3 and count 4 give 0, 1, 3. The check on `current + 1` guards against
// wrap-around, and indices at or past `count` are dropped, so an empty deck gives an empty list.
std::vector<std::size_t> focus_cues(std::size_t current, std::optional<std::size_t> previous, std::size_t count) {
  std::vector<std::size_t> out;
  if (current > 0) out.push_back(current - 1);
  out.push_back(current);
  if (current + 1 > current) out.push_back(current + 1);
  if (previous) out.push_back(*previous);
  std::erase_if(out, [count](std::size_t i) { return i >= count; });
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Goes from cue to slide by id and takes the first match. Nothing comes back for an index past the
// end or a cue whose slide is not in the deck.
std::optional<Vec3> cue_place(const deck_model::Deck& deck, std::size_t index) {
  if (index >= deck.cues.size()) return std::nullopt;
  for (const auto& slide : deck.slides)
    if (slide.id == deck.cues[index].slide) return vec3(slide.placement.translation);
  return std::nullopt;
}

// Picks the nearest light for each plane by squared distance and lists each chosen position once.
// Ties keep the earlier light. The results are exact copies of the input positions, which lets
// `animate` find its lights again by plain equality.
std::vector<Vec3> focus_planes(std::span<const Vec3> lights, std::span<const Vec3> planes) {
  std::vector<Vec3> out;
  if (lights.empty()) return out;
  for (const Vec3& p : planes) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < lights.size(); ++i) {
      const float a = (lights[i] - p).dot(lights[i] - p), b = (lights[best] - p).dot(lights[best] - p);
      // `strong_order` ranks NaN distances too, where a plain `<` would be false for them
      // whichever side they stood on.
      if (std::strong_order(a, b) < 0) best = i;
    }
    if (std::ranges::find(out, lights[best]) == out.end()) out.push_back(lights[best]);
  }
  return out;
}

void animate(ecs::World& world) {
  using deck_runtime::present::Presentation;
  if (!world.contains_resource<AnimateMemory>()) world.init_resource<AnimateMemory>();
  const auto* presentation = world.get_resource<Presentation>();

  // 1. The show has ended: its scene goes after this frame's work.
  bool ended = false;
  if (!presentation)
    for (auto [e, o] : world.query<ecs::Entity, const SceneOwner>())
      if (o.kind == SceneOwner::Presentation) {
        ended = true;
        break;
      }

  // 2, 3. Camera view and clocks.
  const auto view = camera_view(world);
  const bool slow = reduced(world);
  const float now = elapsed(world);
  // Reduced motion holds the presentation at time 0. The preview runs on its own clock and is not
  // affected.
  const float tp = slow ? 0.0F : now;
  const auto* clock = world.get_resource<PreviewClock>();
  const float tv = clock ? clock->seconds : 0.0F;
  auto& memory = *world.get_resource<AnimateMemory>();
  // Preview entities are recomputed only when their clock has moved since the last run. The first
  // run has no stored value and counts as a change.
  const bool preview_changed = !memory.last_preview || *memory.last_preview != tv;
  memory.last_preview = tv;
  const auto in_view = [&](const Sphere& s) { return !view || view->sees(s); };

  // 4. Objects.
  for (auto [owner, object, t] : world.query<const SceneOwner, const SceneObject, Transform>()) {
    const bool preview = owner.kind == SceneOwner::Preview;
    if (preview && !preview_changed) continue;
    const float time = preview ? tv : tp;
    if (still(object.motion) && !object.float_ && !object.revolve) continue;
    // Skipping is harmless to the path: poses are computed from absolute time, so an object
    // returning to view lands where it should be without replaying the frames it missed.
    if (!preview && object.reach && !in_view(*object.reach)) continue;
    const Transform& current = t.read();
    const Quat rotation =
        still(object.motion) ? current.rotation : object.base.rotation * quat(object.motion->rotation(time));
    Vec3 translation = current.translation;
    // Revolving replaces the base position and floating is added on top. Both start from `base`,
    // not from the current translation, so offsets do not build up from frame to frame.
    if (object.float_ || object.revolve) {
      Vec3 p = object.revolve ? vec3(object.revolve->position(dvec(object.base.translation), time))
                              : object.base.translation;
      if (object.float_) p = p + vec3(object.float_->offset(time));
      translation = p;
    }
    if (rotation != current.rotation || translation != current.translation) {
      t->rotation = rotation;
      t->translation = translation;
    }
  }

  // 5. Moons.
  for (auto [owner, moon, t] :
       world.query<const SceneOwner, const OrbitingMoon, Transform, ecs::Without<SceneObject>>()) {
    float time = 0.0F;
    if (owner.kind == SceneOwner::Preview) {
      if (!preview_changed) continue;
      time = tv;
    } else {
      // A presentation moon counts from its own spawning: started at 12 s, at 15 s it is 3 s along
      // its orbit. The clamp keeps a start later than `now` at the beginning.
      time = slow ? 0.0F : std::max(now - moon.started, 0.0F);
    }
    const Vec3 p = vec3(moon.orbit.moon_at(time));
    if (p != t.read().translation) t->translation = p;
  }

  // 6. Glows.
  if (auto* materials = world.get_resource<render3d::Assets<render3d::StandardMaterial>>()) {
    for (auto [owner, glow] : world.query<const SceneOwner, const SceneGlow>()) {
      const bool preview = owner.kind == SceneOwner::Preview;
      if (preview && !preview_changed) continue;
      float time = preview ? tv : tp;
      if (!preview && glow.spots) {
        // An empty list means no object wears the material, so there is nothing to update. A glow
        // without a list is updated wherever the camera looks.
        if (glow.spots->empty()) continue;
        if (view && std::ranges::none_of(*glow.spots, [&](const Sphere& s) { return view->sees(s); })) continue;
      }
      // Holds the time between steps: at rate 10, 1.27 s becomes floor(12.7) / 10 = 1.2 s. The
      // colour then stays equal within a step and the comparisons below skip the write.
      if (glow.rate) time = std::floor(time * *glow.rate) / *glow.rate;
      const auto* m = materials->get(glow.material);
      if (!m) continue;
      const float f = glow.pulse.factor(time);
      // Only the base tint uses this factor, with negative and NaN values turned into 0. The
      // emissive and grey tints use `f` as it comes.
      const float fp = std::isnan(f) ? 0.0F : std::max(f, 0.0F);
      const auto& c = glow.tint.color;
      switch (glow.tint.kind) {
        case Tint::Kind::Emissive: {
          const render3d::Color e{c.r * f, c.g * f, c.b * f, c.a * f};
          if (!(e == m->emissive)) materials->get_mut(glow.material)->emissive = e;
          break;
        }
        case Tint::Kind::Base: {
          render3d::Color b = c;
          // Alpha is capped at 1: 0.8 with a factor of 1.5 would be 1.2 and is stored as 1.
          // Without fade the colour channels are scaled, uncapped, and alpha is kept.
          if (glow.tint.fade) b.a = std::min(fp * c.a, 1.0F);
          else b = {c.r * fp, c.g * fp, c.b * fp, c.a};
          if (!(b == m->base_color)) materials->get_mut(glow.material)->base_color = b;
          break;
        }
        case Tint::Kind::Grey: {
          const float g = 0.42F * f;
          const render3d::Color b{g, g, g, 1};
          if (!(b == m->base_color)) materials->get_mut(glow.material)->base_color = b;
          break;
        }
      }
    }
  }

  // 7. Shadow focus.
  std::optional<std::vector<Vec3>> focus;
  if (!presentation) {
    memory.focus = {};
  } else if (presentation->last_frame) {
    const std::size_t c = presentation->last_frame->current;
    if (memory.focus.current != c) {
      memory.focus.previous = memory.focus.current;
      memory.focus.current = c;
    }
    // The cue being left counts only during its transition. A jump from 1 to 7 keeps cue 1 beside
    // 6, 7 and 8 until the transition ends, so its light does not lose its shadow midway.
    if (!presentation->last_frame->transitioning) memory.focus.previous.reset();
    std::vector<Vec3> planes;
    for (const std::size_t i : focus_cues(c, memory.focus.previous, presentation->deck.cues.size()))
      if (const auto p = cue_place(presentation->deck, i)) planes.push_back(*p);
    std::vector<Vec3> candidates;
    for (auto [owner, light] : world.query<const SceneOwner, const SceneLight>())
      if (owner.kind == SceneOwner::Presentation && light.shadows && light.position)
        candidates.push_back(*light.position);
    focus = focus_planes(candidates, planes);
  }

  // 8. Lights.
  for (auto [owner, light, point, spot, directional] :
       world.query<const SceneOwner, const SceneLight, ecs::Opt<render3d::PointLight>, ecs::Opt<render3d::SpotLight>,
                   ecs::Opt<render3d::DirectionalLight>>()) {
    const bool preview = owner.kind == SceneOwner::Preview;
    // The focus restricts only positioned presentation lights. Preview lights, lights without a
    // position, and all lights while no frame has been shown keep their own shadow setting.
    const bool shadow = light.shadows && (!focus || preview || !light.position ||
                                          std::ranges::find(*focus, *light.position) != focus->end());
    const bool update = !preview || preview_changed;
    const float value = light.intensity * light.pulse.factor(preview ? tv : tp);
    // The member pointer lets one body serve intensity and illuminance. The shadow flag is checked
    // even when the preview clock stands still, while the brightness waits for `update`.
    const auto apply = [&](auto& l, auto member) {
      if (update && l.read().*member != value) l.get().*member = value;
      if (l.read().shadows_enabled != shadow) l->shadows_enabled = shadow;
    };
    if (point) apply(*point, &render3d::PointLight::intensity);
    else if (spot) apply(*spot, &render3d::SpotLight::intensity);
    else if (directional) apply(*directional, &render3d::DirectionalLight::illuminance);
  }

  // Despawning comes after every query above has finished, so no loop loses entities under it.
  // Without `Look`, `drift` returns early.
  if (ended) {
    despawn(world, SceneOwner{SceneOwner::Presentation});
    (void)world.remove_resource<Look>();
  }
}

// Adds the sway to whatever pose the camera holds. The pose has to be written afresh before each
// run, or the offsets would pile up.
void drift(ecs::World& world) {
  using deck_runtime::present::Presentation;
  const auto* presentation = world.get_resource<Presentation>();
  const auto* look = world.get_resource<Look>();
  if (!presentation || !look || !presentation->is_running() || !(look->drift > 0.0F) || reduced(world)) return;
  const float amount = look->drift;
  const float now = elapsed(world);
  std::optional<ecs::Mut<Transform>> camera;
  int count = 0;
  for (auto t : world.query<Transform, ecs::With<deck_runtime::present::PresentCamera>>()) {
    ++count;
    camera.emplace(t);
  }
  if (count != 1 || !camera) return;
  const auto pose = tsr_deck::post::drift(amount, now);
  Transform& t = camera->get();
  // The offset is along the camera's own axes, using the rotation before the roll. Swapping these
  // two steps would tilt the sway by the roll.
  t.translation = t.translation + t.rotation.rotate({pose.x, pose.y, pose.z});
  t.rotation = t.rotation * Quat::from_rotation_z(pose.roll);
}

}  // namespace tsr_scene
