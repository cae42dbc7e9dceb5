/*
 * Works out each frame where entities stand in the world and which meshes the active 3D cameras
 * can see. World matrices and inherited visibility are pushed down the hierarchy from its roots,
 * camera frusta are built from those matrices, and mesh entities are then tested against the
 * frusta. The steps share no state but the components they write, and later steps read what
 * earlier ones left, so their order matters. The plugin fixes that order in PostUpdate and
 * registers the resources and required components the steps rely on.
 */
#include <vector>

#include "render3d/plugin.hpp"
#include "visible.hpp"
#include "window/window.hpp"

namespace render3d {

using ecs::Entity;
using ecs::World;
using ecs::Opt;
using ecs::With;
using ecs::Without;

namespace {

// Existing components go through `set_if_neq`, so an unchanged result need not count as a change.
// Entities lacking the component get it inserted.
template <class C>
void write_if_changed(World& w, Entity e, C value) {
  if (auto m = w.get_mut<C>(e)) {
    (void)m->set_if_neq(std::move(value));
  } else {
    w.insert(e, std::move(value));
  }
}

// The roots are gathered before any visit, because visits may insert components, which must not
// happen while the query is being walked. A parentless entity without a Transform is not a root,
// so nothing below it is reached.
std::vector<Entity> roots_with(World& w) {
  std::vector<Entity> roots;
  for (auto e : w.query<Entity, With<Transform>, Without<ecs::ChildOf>>()) roots.push_back(e);
  return roots;
}

}  // namespace

// Walks depth first, so a parent's matrix is final before its children use it: an unrotated,
// unscaled parent at x = 5 with a child at local x = 2 puts the child at 7.
void propagate_transforms(World& w) {
  struct Walk {
    World& w;
    void visit(Entity e, const Mat4& parent) {
      const auto* t = w.get<Transform>(e);
      if (!t) return;  // a child without a transform cuts the chain
      const Mat4 world = parent * t->matrix();
      write_if_changed(w, e, GlobalTransform{world});
      // Iterates a copy of the child list, since the recursive visits may insert components into
      // the world.
      for (Entity c : std::vector<Entity>(w.children(e).begin(), w.children(e).end())) visit(c, world);
    }
  };
  Walk walk{w};
  for (Entity root : roots_with(w)) walk.visit(root, Mat4::identity());
}

// Unlike the transform walk, an entity without its own Visibility does not cut the chain but
// counts as Inherited.
void propagate_visibility(World& w) {
  struct Walk {
    World& w;
    void visit(Entity e, bool parent_visible) {
      const auto* v = w.get<Visibility>(e);
      const Visibility own = v ? *v : Visibility::Inherited;
      // An explicit Visible wins over a hidden parent, and its Inherited children then show too.
      const bool visible = own == Visibility::Visible || (own == Visibility::Inherited && parent_visible);
      write_if_changed(w, e, InheritedVisibility{visible});
      for (Entity c : std::vector<Entity>(w.children(e).begin(), w.children(e).end())) visit(c, visible);
    }
  };
  Walk walk{w};
  for (Entity root : roots_with(w)) walk.visit(root, true);
}

void update_frusta(World& w) {
  std::vector<std::pair<Entity, Frustum>> out;
  for (auto [e, camera, projection, gt, info] :
       w.query<Entity, const window::Camera, Projection, const GlobalTransform, Opt<const window::CameraTargetInfo>>()) {
    // Without a valid target the projection keeps the aspect ratio it has.
    if (info && info->valid()) {
      // The picture's shape is the viewport's when the camera has one.
      const auto fitted = detail::fit_viewport(camera.viewport, info->physical_width, info->physical_height);
      const float aspect = fitted ? static_cast<float>(fitted->width) / static_cast<float>(fitted->height)
                                  : static_cast<float>(info->physical_width) / static_cast<float>(info->physical_height);
      // Compares first, so the projection is only written when the shape differs. A 960x1080
      // viewport in a 1920x1080 target gives 0.889, not 1.778.
      if (std::visit([](const auto& p) { return p.aspect_ratio; }, projection.read().value) != aspect)
        projection->set_aspect_ratio(aspect);
    }
    out.emplace_back(e, Frustum::from_view_projection(projection.read().matrix() * view_matrix(gt)));
  }
  // Inserted after the loop, so the query is not disturbed while it runs.
  for (auto& [e, f] : out) w.insert(e, f);
}

void check_visibility(World& w) {
  const auto* meshes = w.get_resource<Assets<Mesh>>();
  // Bounds of meshes that have none yet.
  std::vector<std::pair<Entity, Aabb>> bounds;
  // Meshes that are not available or yield no bounds are tried again on the next run. An Aabb
  // already present is left as it is.
  if (meshes)
    for (auto [e, mesh] : w.query<Entity, const Mesh3d, Without<Aabb>>())
      if (const Mesh* m = meshes->get(mesh.mesh))
        if (auto b = m->compute_aabb()) bounds.emplace_back(e, *b);
  for (auto& [e, b] : bounds) w.insert(e, b);

  std::vector<detail::ViewCull> views;
  // Inactive cameras add no view; with no views at all, every tested mesh ends up unseen.
  for (auto [e, camera, frustum, layers] :
       w.query<Entity, const window::Camera, const Frustum, Opt<const RenderLayers>, With<Camera3d>>())
    if (camera.is_active) views.push_back({frustum, layers ? *layers : RenderLayers{}});
  std::vector<std::pair<Entity, bool>> out;
  for (auto [e, gt] : w.query<Entity, const GlobalTransform, With<Mesh3d>>()) {
    bool seen = false;
    for (const auto& v : views) seen = seen || detail::visible_in(w, e, gt, v);
    out.emplace_back(e, seen);
  }
  for (auto [e, seen] : out) write_if_changed(w, e, ViewVisibility{seen});
}

namespace detail {

// Hidden state and layers are checked first, so `NoFrustumCulling` skips only the frustum test. An
// entity without an Aabb passes that test, and a missing InheritedVisibility does not hide it.
bool visible_in(const World& w, Entity e, const GlobalTransform& gt, const ViewCull& view) {
  if (const auto* iv = w.get<InheritedVisibility>(e); iv && !iv->visible) return false;
  const auto* layers = w.get<RenderLayers>(e);
  if (!(layers ? *layers : RenderLayers{}).intersects(view.layers)) return false;
  if (w.has<NoFrustumCulling>(e)) return true;
  const auto* aabb = w.get<Aabb>(e);
  return !aabb || view.frustum.intersects_obb(*aabb, gt.matrix);
}

}  // namespace detail

void Render3dPlugin::build(ecs::App& app) {
  app.init_resource<Assets<Mesh>>();
  app.init_resource<Assets<Image>>();
  app.init_resource<Assets<StandardMaterial>>();
  app.init_resource<Assets<CustomMaterial>>();
  app.init_resource<AmbientLight>();
  app.init_resource<ShaderLibrary>();
  // Both worlds are given the same cache object's value, when a render app exists.
  const PipelineCache cache;
  app.insert_resource(cache);
  if (ecs::SubApp* render = ecs::render_app(app)) render->world().insert_resource(cache);
  app.register_required_components<Transform, GlobalTransform>();
  app.register_required_components<Transform, Visibility>();
  app.register_required_components<Transform, InheritedVisibility>();
  app.register_required_components<Mesh3d, Transform>();
  app.register_required_components<Mesh3d, ViewVisibility>();
  app.register_required_components<Camera3d, Projection>();
  app.register_required_components<Camera3d, Transform>();
  app.configure_sets(ecs::PostUpdate,
                     ecs::SetConfigs({Render3dSystems::transforms(), Render3dSystems::visibility()}).chain());
  // `update_frusta` reads the camera target's size, so the targets must be settled first.
  app.configure_sets(ecs::PostUpdate, ecs::SetConfigs(Render3dSystems::visibility()).after(window::CameraSystems::targets()));
  app.add_systems(ecs::PostUpdate, ecs::chain(ecs::system("render3d::propagate_transforms", propagate_transforms),
                                              ecs::system("render3d::propagate_visibility", propagate_visibility))
                                       .in_set(Render3dSystems::transforms()));
  // The frusta must be inserted before `check_visibility` queries them.
  app.add_systems(ecs::PostUpdate, ecs::chain(ecs::system("render3d::update_frusta", update_frusta),
                                              ecs::system("render3d::check_visibility", check_visibility))
                                       .in_set(Render3dSystems::visibility()));
  detail::add_render(app);
}

}  // namespace render3d
