// glTF models and glTF theme shapes in the scene: loading through the
// shared file cache, finishing instances, clips, child meshes, players,
// reflective materials and pruning.
#include "tsr_scene/models.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "deck_runtime/camera_fx.hpp"
#include "render3d/animation.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/scene.hpp"
#include "tsr_scene/textures.hpp"
#include "window/window.hpp"

namespace tsr_scene::models {

using render3d::Handle;
using render3d::StandardMaterial;

namespace {

// Brings glTF content into the world, as whole scenes for `SceneModel` and as single meshes for
// `SceneGltfMesh`, both loading through the handles kept in `Files`. `load_models` gives a model
// its state and, once the file is in, its scene root; `scene_ready` then finishes the spawned
// instance, and only after that can `start_clips` play an animation. `mesh_children` spawns the
// primitives of a named mesh itself. Failures are printed to stderr and flagged on the entity, so
// they are reported once. The systems run as one chain with `prune_files` last.
void say(const std::string& path, const std::string& error) {
  const std::string line = "model " + path + ": " + error + "\n";
  std::fputs(line.c_str(), stderr);
}

void redraw(ecs::World& world) {
  // Does nothing in a world that has not registered the redraw message.
  if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Removed `SceneModel` and `SceneGltfMesh` components since `prune_files`
// last ran.
struct Removals {
  static constexpr const char* ecs_type_name = "tsr_scene::models::Removals";
  // Raised by the two removal observers and set back to zero by each run of `prune_files`.
  std::size_t count = 0;
};

// `mesh_children`'s standard materials by glTF material, and its default.
struct MeshMaterials {
  static constexpr const char* ecs_type_name = "tsr_scene::models::MeshMaterials";
  // Keyed by the glTF material's asset id, so primitives and entities using the same source share
  // one copy.
  std::map<std::uint64_t, Handle<StandardMaterial>> by_gltf_material;
  std::optional<Handle<StandardMaterial>> fallback;
};

// `pause_players`' last preview time.
struct PauseMemory {
  static constexpr const char* ecs_type_name = "tsr_scene::models::PauseMemory";
  // Empty until the first run, which therefore counts as a clock that has not moved.
  std::optional<float> last_preview;
};

template <class R>
R& memory(ecs::World& world) {
  if (!world.contains_resource<R>()) world.init_resource<R>();
  return *world.get_resource<R>();
}

// Depth first, each parent ahead of its children, and without `e` itself. `start_clips` relies on
// this order when it takes the first player found.
void descendants(const ecs::World& world, ecs::Entity e, std::vector<ecs::Entity>& out) {
  for (const ecs::Entity c : world.children(e)) {
    out.push_back(c);
    descendants(world, c, out);
  }
}

}  // namespace

Handle<render3d::Gltf> Files::get(render3d::AssetServer& server, const render3d::GltfIds& ids,
                                  const std::string& path) {
  // One load per path, however many entities name it. A failed handle is returned as well until
  // `prune_files` drops it, after which the next request loads afresh.
  if (const auto it = files.find(path); it != files.end()) return it->second;
  // The loader never loads a file's cameras.
  const auto handle = server.load_gltf(ids, path);
  files.emplace(path, handle);
  return handle;
}

// Moves each model through its states over several runs: state added, file awaited, scene root
// inserted, instance ready. Queries only collect what to do, and components are inserted or
// removed after the loops, so the world's storage does not change under an iteration.
void load_models(ecs::World& world) {
  auto* server = world.get_resource<render3d::AssetServer>();
  const auto ids = render3d::GltfIds::of(world);
  if (!server || !ids) return;
  auto& files = memory<Files>(world);
  std::vector<std::pair<ecs::Entity, std::string>> fresh;
  for (auto [e, model] : world.query<ecs::Entity, const SceneModel, ecs::Without<ModelState>>())
    fresh.emplace_back(e, model.path);
  for (const auto& [e, path] : fresh) world.insert(e, ModelState{files.get(*server, *ids, path), {}, false, false, false});

  const auto* gltfs = world.get_resource<render3d::Assets<render3d::Gltf>>();
  std::vector<std::pair<ecs::Entity, render3d::SceneRoot>> roots;
  std::vector<ecs::Entity> unrooted;
  bool waiting = false;
  for (auto [e, model, state] : world.query<ecs::Entity, const SceneModel, ModelState>()) {
    // Failure is final for the entity: it is neither retried nor reported again.
    if (state.read().failed) continue;
    const auto handle = state.read().gltf;
    const render3d::Gltf* gltf = gltfs->get(handle);
    std::optional<std::string> error;
    // Scene numbers count from 0, so a file with one scene accepts only scene 0.
    if (gltf && model.scene >= gltf->scenes.size())
      error = "it has " + std::to_string(gltf->scenes.size()) + " scenes, not scene " + std::to_string(model.scene);
    else if (server->load_state(handle) == render3d::LoadState::Failed)
      error = server->load_error(handle).value_or("the file could not be loaded");
    if (error) {
      say(model.path, *error);
      state->failed = true;
      // The scene root comes off too, so no instance stays behind for a failed file.
      unrooted.push_back(e);
      continue;
    }
    if (state.read().ready) continue;
    // `requested` makes sure the root is inserted once, while the model goes on counting as
    // waiting until `scene_ready` marks it ready.
    if (!state.read().requested && gltf) {
      state->requested = true;
      roots.emplace_back(e, render3d::SceneRoot{handle, model.scene});
    }
    waiting = true;
  }
  for (const ecs::Entity e : unrooted) (void)world.remove<render3d::SceneRoot>(e);
  for (const auto& [e, root] : roots) world.insert(e, root);
  // Loading ends outside the frame loop, so another frame is asked for to notice it.
  if (waiting) redraw(world);
}

// Runs when a scene instance has been spawned and ignores those whose parent is not one of our
// models. It hands the model's layers, material overlay and reflective variants down to the whole
// subtree.
void scene_ready(ecs::Trigger<render3d::SceneInstanceReady>& trigger, ecs::World& world) {
  const ecs::Entity e = trigger.event().parent;
  const auto* model_ptr = world.get<SceneModel>(e);
  if (!model_ptr || !world.has<ModelState>(e)) return;
  // The model and its layers are copied because the inserts below may move component storage and
  // leave pointers dangling.
  const SceneModel model = *model_ptr;
  if (auto state = world.get_mut<ModelState>(e)) (*state)->ready = true;
  const auto* layers_ptr = world.get<render3d::RenderLayers>(e);
  const std::optional<render3d::RenderLayers> layers = layers_ptr ? std::optional(*layers_ptr) : std::nullopt;
  const auto* store = world.get_resource<textures::Textures>();
  auto* materials = world.get_resource<render3d::Assets<StandardMaterial>>();
  auto* meshes = world.get_resource<render3d::Assets<render3d::Mesh>>();
  // Maps original material ids to their overlaid versions. It lives for one call, so parts of an
  // instance share a material but separate instances do not.
  std::map<std::uint64_t, Handle<StandardMaterial>> replaced;

  std::vector<ecs::Entity> all;
  descendants(world, e, all);
  for (const ecs::Entity d : all) {
    if (layers) world.insert(d, *layers);
    const auto* material = world.get<render3d::MeshMaterial3d>(d);
    if (!material || !materials) continue;
    Handle<StandardMaterial> current = material->material;
    if (model.material) {
      // A normal map needs tangents. The read-only look comes first, so the shared mesh asset is
      // opened for writing only when it has UVs and lacks tangents.
      if (model.material->normal_map && meshes)
        if (const auto* mesh3d = world.get<render3d::Mesh3d>(d))
          if (const auto* m = meshes->get(mesh3d->mesh); m && !m->uv0.empty() && m->tangents.empty())
            tangents(*meshes->get_mut(mesh3d->mesh));
      if (const auto it = replaced.find(current.id); it != replaced.end()) {
        current = it->second;
      } else {
        // A handle whose material cannot be found gets the overlay on top of the defaults.
        const StandardMaterial* base = materials->get(current);
        const auto made = materials->add(standard_material(*model.material, base ? *base : StandardMaterial{}, store));
        replaced.emplace(current.id, made);
        current = made;
      }
      world.insert(d, render3d::MeshMaterial3d{current});
    }
    if (model.reflections) {
      const StandardMaterial* now = materials->get(current);
      // Only opaque surfaces without transmission get a deferred copy; the others keep their usual
      // material in every view. `current` is already the overlaid material here, so both variants
      // carry the overlay.
      if (now && now->alpha_mode.kind == render3d::AlphaModeKind::Opaque && now->specular_transmission == 0 &&
          now->diffuse_transmission == 0) {
        StandardMaterial copy = *now;
        copy.opaque_render_method = render3d::OpaqueRendererMethod::Deferred;
        world.insert(d, ReflectionMaterials{current, materials->add(std::move(copy))});
      }
    }
  }
}

// Chooses between the plain and the reflective material for each mesh: reflective while an active
// camera with screen-space reflections shares a layer with it, plain otherwise. An entity without
// layers counts as having the default ones.
void reflection_materials(ecs::World& world) {
  namespace fx = deck_runtime::camera_fx;
  std::vector<render3d::RenderLayers> seeing;
  for (auto [camera, ssr, layers] :
       world.query<const window::Camera, const fx::ScreenSpaceReflections, ecs::Opt<const render3d::RenderLayers>>())
    if (camera.is_active) seeing.push_back(layers ? *layers : render3d::RenderLayers{});
  std::vector<std::pair<ecs::Entity, Handle<StandardMaterial>>> swaps;
  for (auto [e, pair, layers, material] :
       world.query<ecs::Entity, const ReflectionMaterials, ecs::Opt<const render3d::RenderLayers>,
                   const render3d::MeshMaterial3d>()) {
    const render3d::RenderLayers mine = layers ? *layers : render3d::RenderLayers{};
    const bool seen = std::ranges::any_of(seeing, [&](render3d::RenderLayers l) { return l.intersects(mine); });
    const auto wanted = seen ? pair.reflective : pair.plain;
    // Meshes that already have the right material are skipped, so a steady scene causes no writes.
    if (!(material.material == wanted)) swaps.emplace_back(e, wanted);
  }
  for (const auto& [e, wanted] : swaps)
    if (auto m = world.get_mut<render3d::MeshMaterial3d>(e)) (*m)->material = wanted;
}

// Starts each model's animation once its instance is ready. A model with a player or a failure is
// not picked again, so a clip is not restarted on later runs.
void start_clips(ecs::World& world) {
  const auto* gltfs = world.get_resource<render3d::Assets<render3d::Gltf>>();
  auto* graphs = world.get_resource<render3d::Assets<render3d::AnimationGraph>>();
  if (!gltfs || !graphs) return;
  std::vector<ecs::Entity> todo;
  for (auto [e, model, state] : world.query<ecs::Entity, const SceneModel, const ModelState>())
    if (model.animation && state.ready && !state.failed && !state.player && gltfs->contains(state.gltf))
      todo.push_back(e);
  for (const ecs::Entity e : todo) {
    const SceneModel& model = *world.get<SceneModel>(e);
    const render3d::Gltf& gltf = *gltfs->get(world.get<ModelState>(e)->gltf);
    std::optional<std::string> error;
    Handle<render3d::AnimationClip> clip{};
    // Without a clip name the file's first animation plays.
    if (!model.animation->clip) {
      if (gltf.animations.empty()) error = "it has no animations";
      else clip = gltf.animations.front();
    } else if (const auto it = gltf.named_animations.find(*model.animation->clip); it != gltf.named_animations.end()) {
      clip = it->second;
    } else {
      std::string names = "[";
      // The length exceeds 1 once something follows the bracket, so the comma is left off before
      // the first name.
      for (const auto& [name, h] : gltf.named_animations) names += (names.size() > 1 ? ", " : "") + quoted(name);
      error = "no animation named " + quoted(*model.animation->clip) + " (it has " + names + "])";
    }
    // The clip needs the player that was spawned with the scene, so the subtree is searched and
    // the first one in depth-first order is taken.
    std::optional<ecs::Entity> player;
    if (!error) {
      std::vector<ecs::Entity> all;
      descendants(world, e, all);
      for (const ecs::Entity d : all)
        if (world.has<render3d::AnimationPlayer>(d)) {
          player = d;
          break;
        }
      if (!player) error = "its scene has no animation player";
    }
    auto state = world.get_mut<ModelState>(e);
    // Marking failure here stops the retries, but the scene root stays, so the model is still
    // shown without movement.
    if (error) {
      say(model.path, *error);
      (*state)->failed = true;
      continue;
    }
    (*state)->player = *player;
    auto [graph, node] = render3d::AnimationGraph::from_clip(clip);
    const auto graph_handle = graphs->add(std::move(graph));
    const auto animation = *model.animation;
    {
      // The scope ends the use of the player component before the insert below, which may move it.
      auto p = world.get_mut<render3d::AnimationPlayer>(*player);
      auto& active = (*p)->play(node).set_speed(animation.speed);
      if (animation.looping) active.repeat();
    }
    world.insert(*player, render3d::AnimationGraphHandle{graph_handle});
  }
}

// Spawns one child per primitive of the named mesh. `MeshDone` marks an entity as settled, whether
// it worked or not, and without it the entity is tried again on the next run.
void mesh_children(ecs::World& world) {
  auto* server = world.get_resource<render3d::AssetServer>();
  const auto ids = render3d::GltfIds::of(world);
  if (!server || !ids) return;
  auto& files = memory<Files>(world);
  auto& made = memory<MeshMaterials>(world);
  std::vector<ecs::Entity> todo;
  for (auto [e, mesh] : world.query<ecs::Entity, const SceneGltfMesh, ecs::Without<MeshDone>>()) todo.push_back(e);
  bool waiting = false;
  for (const ecs::Entity e : todo) {
    const SceneGltfMesh spec = *world.get<SceneGltfMesh>(e);
    const auto handle = files.get(*server, *ids, spec.file);
    if (server->load_state(handle) == render3d::LoadState::Failed) {
      say(spec.file, server->load_error(handle).value_or("the file could not be loaded"));
      world.insert(e, MeshDone{});
      continue;
    }
    const auto* gltf = world.get_resource<render3d::Assets<render3d::Gltf>>()->get(handle);
    if (!gltf) {
      // Left without `MeshDone` on purpose, so the mesh is picked up once its file has loaded.
      waiting = true;
      continue;
    }
    // Set before the name is checked, so a wrong name is reported once and not on every run.
    world.insert(e, MeshDone{});
    const auto found = gltf->named_meshes.find(spec.name);
    if (found == gltf->named_meshes.end() || found->second >= gltf->meshes.size()) {
      say(spec.file, "no mesh named " + quoted(spec.name));
      continue;
    }
    const render3d::GltfMesh mesh = gltf->meshes[found->second];
    const std::vector<Handle<StandardMaterial>> gltf_materials = gltf->materials;
    auto* materials = world.get_resource<render3d::Assets<StandardMaterial>>();
    const auto* layers_ptr = world.get<render3d::RenderLayers>(e);
    const std::optional<render3d::RenderLayers> layers = layers_ptr ? std::optional(*layers_ptr) : std::nullopt;
    for (const auto& primitive : mesh.primitives) {
      Handle<StandardMaterial> material{};
      // A primitive without a material, an index out of range and a material missing from the
      // store all end up with the shared default.
      const StandardMaterial* source = primitive.material && *primitive.material < gltf_materials.size()
                                           ? materials->get(gltf_materials[*primitive.material])
                                           : nullptr;
      if (source) {
        const auto key = gltf_materials[*primitive.material].id;
        auto it = made.by_gltf_material.find(key);
        if (it == made.by_gltf_material.end()) it = made.by_gltf_material.emplace(key, materials->add(*source)).first;
        material = it->second;
      } else {
        if (!made.fallback) made.fallback = materials->add(StandardMaterial{});
        material = *made.fallback;
      }
      render3d::Transform t{};
      t.scale = {spec.scale, spec.scale, spec.scale};
      const ecs::Entity child =
          world.spawn(t, render3d::Mesh3d{primitive.mesh}, render3d::MeshMaterial3d{material});
      // The child hangs under the entity, so it follows the entity's transform; its own adds only
      // the spec's uniform scale.
      world.set_parent(child, e);
      if (layers) world.insert(child, *layers);
    }
  }
  if (waiting) redraw(world);
}

// Pauses or resumes the players of started models. Preview models move only while the preview
// clock does: going from 1.20 to 1.25 plays, and a second run at 1.25 pauses. Other models play
// unless reduced motion is on.
void pause_players(ecs::World& world) {
  const auto* clock = world.get_resource<PreviewClock>();
  // Without a clock the time stays at 0, so preview players stay paused.
  const float tv = clock ? clock->seconds : 0.0F;
  auto& mem = memory<PauseMemory>(world);
  // The old time has to be read before it is overwritten on the next line.
  const std::optional<float> old = mem.last_preview;
  mem.last_preview = tv;
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  const bool reduced = motion && motion->reduced();
  std::vector<std::pair<ecs::Entity, bool>> players;
  for (auto [owner, state] : world.query<const SceneOwner, const ModelState>()) {
    if (!state.player) continue;
    const bool play = owner.kind == SceneOwner::Preview ? (old && *old != tv) : !reduced;
    players.emplace_back(*state.player, play);
  }
  for (const auto& [entity, play] : players) {
    const auto* player = world.get<render3d::AnimationPlayer>(entity);
    if (!player) continue;
    // Players are touched only when their state has to change.
    const bool paused = player->all_paused();
    if (play && paused) (*world.get_mut<render3d::AnimationPlayer>(entity))->resume_all();
    else if (!play && !paused) (*world.get_mut<render3d::AnimationPlayer>(entity))->pause_all();
  }
}

// Drops cached files that have failed or that no entity names any more. The search through the
// entities runs only after a removal or while a failed file is cached, so most runs end early.
void prune_files(ecs::World& world) {
  auto& removals = memory<Removals>(world);
  const std::size_t removed = std::exchange(removals.count, 0);
  auto* files = world.get_resource<Files>();
  const auto* server = world.get_resource<render3d::AssetServer>();
  if (!files || files->files.empty() || !server) return;
  const auto failed = [&](Handle<render3d::Gltf> h) { return server->load_state(h) == render3d::LoadState::Failed; };
  if (removed == 0 && std::ranges::none_of(files->files, [&](const auto& entry) { return failed(entry.second); }))
    return;
  std::set<std::string> named;
  for (auto [e, model] : world.query<ecs::Entity, const SceneModel>()) named.insert(model.path);
  for (auto [e, mesh] : world.query<ecs::Entity, const SceneGltfMesh>()) named.insert(mesh.file);
  // A failed file goes even if it is still named. Models keep their own handle in `ModelState`, so
  // only later requests for the path are affected.
  std::erase_if(files->files, [&](const auto& entry) { return failed(entry.second) || !named.contains(entry.first); });
}

void ModelsPlugin::build(ecs::App& app) {
  auto& world = app.world();
  world.insert_resource(Files{});
  // The glTF plugin is added only if neither it nor its asset store is there, so an app that set
  // up either one keeps its own.
  if (!app.is_plugin_added<render3d::GltfPlugin>() && !world.contains_resource<render3d::Assets<render3d::Gltf>>())
    app.add_plugins(render3d::GltfPlugin{});
  world.add_observer(&scene_ready);
  world.init_resource<Removals>();
  world.add_observer([](ecs::Trigger<ecs::OnRemove<SceneModel>>&, ecs::World& w) { ++memory<Removals>(w).count; });
  world.add_observer([](ecs::Trigger<ecs::OnRemove<SceneGltfMesh>>&, ecs::World& w) { ++memory<Removals>(w).count; });
  // The chain fixes the order: states exist before clips look for them, and pruning sees this
  // frame's names. The reflection step also waits for the camera effects, since it reads the
  // reflections component on cameras.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tsr_scene::models::load_models", load_models),
                             ecs::system("tsr_scene::models::reflection_materials", reflection_materials)
                                 .after(deck_runtime::camera_fx::CameraEffectsSystems::set()),
                             ecs::system("tsr_scene::models::start_clips", start_clips),
                             ecs::system("tsr_scene::models::mesh_children", mesh_children),
                             ecs::system("tsr_scene::models::pause_players", pause_players),
                             ecs::system("tsr_scene::models::prune_files", prune_files)));
}

}  // namespace tsr_scene::models
