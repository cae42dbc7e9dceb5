// Depth planes: which layers are lifted, and one plane entity per lifted
// layer under the surface that asks for them.
#include "deck_runtime/depth_planes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "deck_model/coords.hpp"
#include "deck_model/hash.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_runtime/transitions.hpp"
#include "render3d/assets.hpp"
#include "render3d/scene.hpp"

namespace deck_runtime::depth_planes {

using deck_model::Layer;
using deck_model::Slide;

// Takes layers with a finite, nonzero world_depth off a slide and keeps one plane entity for each
// under the entity that has DepthPlanes. split returns the slide without those layers plus the
// layers themselves; sync_depth_planes makes each a slide of its own, matches it to an existing
// plane by layer id, and updates, spawns or despawns accordingly. remove_depth_planes runs first
// and clears planes under entities that lost the component, which it knows from a list kept
// between runs. Both run before the slide systems, so plane surfaces are up to date by then.
bool off_the_plane(const Layer& layer) {
  return std::isfinite(layer.world_depth) && layer.world_depth != 0.0F;
}

namespace {

// One layer list that takes part in the split, with the share its depths keep while two slides are
// blended. The layers pointer refers to the source slide; the function finds the matching list in
// a clone, which has its own storage.
struct Scope {
  const std::vector<Layer>* layers = nullptr;
  float weight = 1.0F;
  // Where that list lives in the clone.
  std::vector<Layer>* (*in)(Slide&, std::size_t) = nullptr;
  std::size_t child = 0;
};

std::vector<Layer>* top_level(Slide& s, std::size_t) { return &s.layers; }
// Valid only while the last layer is a group. scopes checks that on the source, and split visits
// this list before it filters the top level.
std::vector<Layer>* last_group(Slide& s, std::size_t) { return s.layers.back().kind.children(); }
std::vector<Layer>* transition_side(Slide& s, std::size_t child) {
  auto* sides = s.layers.front().kind.children();
  return (*sides)[child].kind.children();
}

// The first effect with a progress parameter decides, and later ones are ignored. A missing,
// non-numeric or non-finite value counts as halfway; other values are clamped to 0..1.
float progress_of(const Layer& group) {
  for (const auto& effect : group.effects) {
    const auto it = effect.params.find("progress");
    if (it == effect.params.end()) continue;
    const auto v = it->second.kind() == deck_model::ParamValue::Kind::Number ? it->second.as_f32()
                                                                              : std::nullopt;
    const float p = v && std::isfinite(*v) ? *v : 0.5F;
    return std::clamp(p, 0.0F, 1.0F);
  }
  return 0.5F;
}

// The result points into the slide, which must outlive it. Slides that are neither a dissolve nor
// a transition get one scope with weight 1, so their depths stay unchanged.
std::vector<Scope> scopes(const Slide& slide) {
  if (!slide.layers.empty()) {
    const Layer& last = slide.layers.back();
    if (last.id == player::dissolve_group(slide.id) && last.kind.children()) {
      // A dissolve group at opacity 0.25 leaves its own layers a quarter of their depth and the
      // top-level layers three quarters, so lifted content sinks and rises with the blend.
      const float o = std::clamp(last.opacity, 0.0F, 1.0F);
      return {{&slide.layers, 1.0F - o, top_level}, {last.kind.children(), o, last_group}};
    }
  }
  if (slide.layers.size() == 1) {
    const Layer& only = slide.layers.front();
    const auto* sides = only.kind.children();
    // Exactly two sides are required, since the weights below exist only for an outgoing and an
    // incoming one. A progress of 0.3 weights them 0.7 and 0.3.
    if (only.id == player::transition_group(slide.id) && sides && sides->size() == 2) {
      const float p = progress_of(only);
      std::vector<Scope> out;
      const float weights[2] = {1.0F - p, p};
      for (std::size_t i = 0; i < 2; ++i)
        if (const auto* inner = (*sides)[i].kind.children())
          out.push_back({inner, weights[i], transition_side, i});
      return out;
    }
  }
  return {{&slide.layers, 1.0F, top_level}};
}

}  // namespace

// An empty result means that no layer is lifted and the caller can use its slide as it is.
std::optional<Split> split(const Slide& slide) {
  const std::vector<Scope> found = scopes(slide);
  std::optional<Slide> clone;
  // One list per scope, because the scopes are visited backwards while the lifted layers are to
  // come out in forward order.
  std::vector<std::vector<Layer>> moved(found.size());
  // Last scope first: the dissolve group is a layer of the top-level list,
  // so its children move out before the list itself is filtered.
  for (std::size_t k = found.size(); k-- > 0;) {
    const Scope& scope = found[k];
    if (std::ranges::none_of(*scope.layers, off_the_plane)) continue;
    // The slide is copied only when the first lifted layer turns up, so a flat slide costs no
    // copy.
    if (!clone) clone = slide;
    std::vector<Layer>& list = *scope.in(*clone, scope.child);
    std::vector<Layer> kept;
    kept.reserve(list.size());
    for (Layer& layer : list) {
      if (off_the_plane(layer)) {
        // A depth of 100 in a scope weighted 0.3 becomes 30. The test used the unweighted depth,
        // so a weight of 0 still lifts the layer, at depth 0, and its plane lasts through the
        // whole blend.
        layer.world_depth *= scope.weight;
        moved[k].push_back(std::move(layer));
      } else {
        kept.push_back(std::move(layer));
      }
    }
    list = std::move(kept);
  }
  if (!clone) return std::nullopt;
  Split out{std::move(*clone), {}};
  for (auto& m : moved)
    for (auto& layer : m) out.lifted.push_back(std::move(layer));
  return out;
}

std::optional<Slide> without_planes(const Slide& slide) {
  auto s = split(slide);
  if (!s) return std::nullopt;
  return std::move(s->slide);
}

// The id is hashed from the source and layer ids, so the same layer on the same slide gets the
// same id on every call. The transparent background lets whatever lies behind the plane show
// through.
Slide plane_slide(const Slide& source, const Layer& layer) {
  Slide p = source;
  const std::string key = "depth-plane:" + source.id.display() + ":" + layer.id.display();
  p.id = deck_model::SlideId::from_u128(deck_model::hash::stable_id(key));
  p.name = source.name + " · " + layer.name;
  p.background = deck_model::Color::rgba(0, 0, 0, 0);
  p.placement = deck_model::Transform3d::default_();
  Layer flat = layer;
  // With a depth of zero the layer is not off the plane, so splitting this slide again lifts
  // nothing. The real depth goes into the plane's transform.
  flat.world_depth = 0.0F;
  p.layers = {std::move(flat)};
  p.effects.clear();
  p.notes.clear();
  return p;
}

// Moves the layer's corners from points with y down to world units centred on the slide with y up:
// on a 1920 by 1080 slide, the corner (960, 540) lands on the origin. The normals and indices
// count on four corners.
render3d::Mesh caster_mesh(const Layer& layer, float w, float h) {
  render3d::Mesh m;
  for (const deck_model::Vec2 c : layer.transform.corners())
    m.positions.push_back({(c.x - w / 2) / deck_model::coords::points_per_world_unit,
                           (h / 2 - c.y) / deck_model::coords::points_per_world_unit, 0.0F});
  m.normals.assign(4, render3d::Vec3{0, 0, 1});
  // Both windings, so the quad casts whichever way the light's pass culls.
  m.indices = {0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3};
  return m;
}

// Planes at one depth would flicker against each other, so each repeat moves 0.2 further: 50, 50,
// 80 become 50, 50.2, 80. Depths count as equal only when their bits match.
std::vector<float> stacked_depths(const std::vector<Layer>& lifted) {
  std::map<std::uint32_t, int> seen;
  std::vector<float> out;
  out.reserve(lifted.size());
  for (const Layer& layer : lifted) {
    const int n = seen[std::bit_cast<std::uint32_t>(layer.world_depth)]++;
    out.push_back(layer.world_depth + 0.2F * static_cast<float>(n));
  }
  return out;
}

namespace {

void respawn_caster(ecs::World& world, ecs::Entity plane, const Slide& source, const Layer& layer) {
  // Collected before despawning, because removing a child changes the list being walked.
  std::vector<ecs::Entity> old;
  for (const ecs::Entity c : world.children(plane))
    if (world.has<DepthPlaneCaster>(c)) old.push_back(c);
  for (const ecs::Entity c : old) world.despawn(c);
  // The old caster is already gone here, so a slide that stops casting shadows ends up without
  // one. The negated comparison also catches a NaN shadow strength.
  if (!(source.shadows > 0.0F) || source.fade || source.screen) return;
  auto& meshes = world.init_resource<render3d::Assets<render3d::Mesh>>();
  auto& materials = world.init_resource<render3d::Assets<render3d::StandardMaterial>>();
  render3d::StandardMaterial m;
  m.unlit = true;
  m.cull_mode = std::nullopt;
  const ecs::Entity caster = world.spawn(
      DepthPlaneCaster{}, render3d::Mesh3d{meshes.add(caster_mesh(layer, source.size.x, source.size.y))},
      render3d::MeshMaterial3d{materials.add(m)}, render3d::Transform{}, render3d::RenderLayers::none());
  world.set_parent(caster, plane);
}

// Entities that had `DepthPlanes` when the systems last ran.
struct DepthPlanesState {
  static constexpr const char* ecs_type_name = "deck_runtime::depth_planes::DepthPlanesState";
  std::vector<ecs::Entity> had;
};

std::vector<ecs::Entity> planes_under(ecs::World& world, ecs::Entity e) {
  std::vector<ecs::Entity> out;
  for (const ecs::Entity c : world.children(e))
    if (world.has<DepthPlane>(c)) out.push_back(c);
  return out;
}

bool changed_since(const ecs::ComponentTicks* ticks, ecs::Tick last) {
  return ticks && ticks->changed > last;
}

}  // namespace

void remove_depth_planes(ecs::World& world) {
  auto& st = world.init_resource<DepthPlanesState>();
  // Only entities that are still alive but lost the component are handled; a dead one has no
  // children to look up.
  std::vector<ecs::Entity> gone;
  for (const ecs::Entity e : st.had)
    if (world.is_alive(e) && !world.has<DepthPlanes>(e)) gone.push_back(e);
  for (const ecs::Entity e : gone)
    for (const ecs::Entity plane : planes_under(world, e)) world.despawn(plane);
  // Rebuilt from the current holders, so the next run can tell which of them dropped out.
  st.had.clear();
  for (auto [e, d] : world.query<ecs::Entity, const DepthPlanes>()) {
    (void)d;
    st.had.push_back(e);
  }
}

void sync_depth_planes(ecs::World& world) {
  using namespace slides;
  const ecs::Tick last = world.last_change_tick();
  // The loop below spawns and despawns, so it works from copies and not from the running query.
  std::vector<std::pair<ecs::Entity, DepthPlanes>> owners;
  for (auto [e, d] : world.query<ecs::Entity, const DepthPlanes>()) owners.emplace_back(e, d);
  for (const auto& [e, planes] : owners) {
    // Hashing only the low 64 bits is enough: ids that collide share a bucket, and the map still
    // compares the full id.
    std::unordered_map<deck_model::LayerId, ecs::Entity, decltype([](const deck_model::LayerId& id) {
                         return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.as_u128()));
                       })>
        existing;
    for (const ecs::Entity c : planes_under(world, e)) existing.emplace(world.get<DepthPlane>(c)->layer, c);
    const ecs::Entity source = planes.source;
    const SlideSurface* surface = world.is_alive(source) ? world.get<SlideSurface>(source) : nullptr;
    // A source that is gone, has no surface or is itself a plane gets no planes. The last case
    // keeps planes from being made out of planes. This stands before the change check, since a
    // vanished source reports no change.
    if (!surface || world.has<DepthPlane>(source)) {
      for (const auto& [id, plane] : existing) world.despawn(plane);
      continue;
    }
    if (!changed_since(world.component_ticks<DepthPlanes>(e), last) &&
        !changed_since(world.component_ticks<SlideSurface>(source), last))
      continue;
    // Copied so that the spawns and inserts below do not depend on a pointer into the world.
    const Slide source_slide = surface->slide;
    const auto* playback_of = world.get<SourcePlaybackOf>(source);
    const SourcePlaybackOf playback = playback_of ? *playback_of : SourcePlaybackOf{SourcePlayback::Posters};
    const auto* density_of = world.get<AutoDensity>(source);
    const AutoDensity density = density_of ? *density_of : AutoDensity{};
    const std::optional<render3d::RenderLayers> layers =
        world.get<render3d::RenderLayers>(e) ? std::optional(*world.get<render3d::RenderLayers>(e))
                                             : std::nullopt;
    const std::optional<DistanceFade> fade =
        world.get<DistanceFade>(e) ? std::optional(*world.get<DistanceFade>(e)) : std::nullopt;

    std::optional<Split> parts = split(source_slide);
    std::vector<Layer> lifted = parts ? std::move(parts->lifted) : std::vector<Layer>{};
    const std::vector<float> depths = stacked_depths(lifted);
    std::vector<deck_model::LayerId> kept;
    for (std::size_t i = 0; i < lifted.size(); ++i) {
      Slide p = plane_slide(source_slide, lifted[i]);
      // Depths are in thousandths of a world unit, so 250 puts the plane at z = 0.25.
      const float z = depths[i] / 1000.0F;
      const render3d::Transform at = render3d::Transform::from_xyz(0, 0, z);
      kept.push_back(lifted[i].id);
      if (const auto it = existing.find(lifted[i].id); it != existing.end()) {
        const ecs::Entity plane = it->second;
        // plane_slide zeroes the depth, so when only the depth moves, as during a blend, the
        // slides compare equal. The surface and caster are then kept and just the transform
        // changes.
        if (auto s = world.get_mut<SlideSurface>(plane); s && !(s->read().slide == p)) {
          (*s)->slide = std::move(p);
          respawn_caster(world, plane, source_slide, lifted[i]);
        }
        if (auto t = world.get_mut<render3d::Transform>(plane)) t->set_if_neq(at);
        if (auto pb = world.get_mut<SourcePlaybackOf>(plane); pb && pb->read().value != playback.value)
          (*pb)->value = playback.value;
        if (auto d = world.get_mut<AutoDensity>(plane)) {
          const AutoDensity& now = d->read();
          // Only the settings are compared and copied. The state member is left out, because it
          // belongs to the plane and must survive a change on the source.
          if (now.requested != density.requested || now.floor != density.floor || now.decay != density.decay) {
            (*d)->requested = density.requested;
            (*d)->floor = density.floor;
            (*d)->decay = density.decay;
          }
        }
        continue;
      }
      const deck_model::Vec2 size = deck_model::coords::plane_size(source_slide.size.x, source_slide.size.y);
      auto& images = world.init_resource<render3d::Assets<render3d::Image>>();
      // The image and material are made from p here, before the spawn moves it into the surface.
      const auto image = images.add(slide_image(p, 1.0F));
      auto& materials = world.init_resource<render3d::Assets<render3d::StandardMaterial>>();
      const auto material = materials.add(slide_material(image, p));
      auto& meshes = world.init_resource<render3d::Assets<render3d::Mesh>>();
      const auto mesh = meshes.add(render3d::Mesh::rectangle(size.x, size.y));
      AutoDensity plane_density = density;
      // A new plane starts with a blank density state and does not inherit the source's.
      plane_density.state = {};
      const ecs::Entity plane = world.spawn(
          DepthPlane{lifted[i].id}, SlideSurface{std::move(p), image, 1.0F}, playback, plane_density,
          SlideMaterial{material}, render3d::MeshMaterial3d{material}, render3d::Mesh3d{mesh}, at);
      world.set_parent(plane, e);
      if (fade) world.insert(plane, *fade);
      if (layers) world.insert(plane, *layers);
      respawn_caster(world, plane, source_slide, lifted[i]);
    }
    // Whatever was not matched in this pass belongs to a layer that is no longer lifted or no
    // longer exists.
    for (const auto& [id, plane] : existing)
      if (std::ranges::find(kept, id) == kept.end()) world.despawn(plane);
  }
}

void DepthPlanesPlugin::build(ecs::App& app) {
  app.add_systems(ecs::PostUpdate,
                  ecs::chain(ecs::system("deck_runtime::depth_planes::remove_depth_planes", remove_depth_planes),
                             ecs::system("deck_runtime::depth_planes::sync_depth_planes", sync_depth_planes))
                      .before(slides::SlideSystems::set()));
}

}  // namespace deck_runtime::depth_planes
