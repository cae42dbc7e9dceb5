// Model assets: a placeholder cube, the file's load through the engine's
// asset server, and the first scene in the cube's place once it is ready.
#include "deck_runtime/model_assets.hpp"

#include <filesystem>
#include <map>
#include <memory>

#include "deck_runtime/asset_task.hpp"
#include "deck_runtime/camera_fx.hpp"
#include "deck_runtime/model_views.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/scene.hpp"

namespace deck_runtime::model_assets {

namespace fs = std::filesystem;
using render3d::Handle;

namespace {

using Reading = assets::AssetTask<model_views::ReadResult>;

// The system's own state: the shared placeholder, and the reads of model
// files that live in the deck's folders rather than under the asset root.
struct ModelAssetState {
  static constexpr const char* ecs_type_name = "deck_runtime::model_assets::ModelAssetState";
  // Unset until the first cube is needed, then shared by every later cube, as is the material.
  std::optional<Handle<render3d::Mesh>> mesh;
  std::optional<Handle<render3d::StandardMaterial>> material;
  // An entry lives from the start of a read until its result is taken or its entity dies; while it
  // exists no second read is started for that entity.
  std::map<ecs::Entity, std::shared_ptr<Reading>> reading;
  // Numbers the embedded names, so two files with the same file name do not collide.
  std::uint64_t embedded = 0;
};

// Throws if the source holds no path, which is why update_models handles the error case before
// calling it.
const std::string& path_of(const ModelAsset& m) {
  return std::get<ModelSource::Path>(m.source.value).text;
}

// A file of the deck's folders (not the asset root) that `text` names.
std::optional<fs::path> in_deck_folders(const ecs::World& world, std::string_view text) {
  const auto* roots = world.get_resource<camera_fx::EnvironmentRoots>();
  if (!roots || !roots->deck_folder) return std::nullopt;
  // Only the deck folder is copied over, which keeps the other roots out of the lookup.
  camera_fx::EnvironmentRoots deck_only;
  deck_only.deck_folder = roots->deck_folder;
  return camera_fx::resolve_environment(deck_only, text);
}

}  // namespace

// Moves each pending model one step per run. With neither handle nor read, it picks where the file
// comes from; with a read, it polls for the bytes; with a handle, it waits for the engine. The
// model ends as Ready or Failed and is then no longer visited. On failure the cube stays, since
// only success removes it.
void update_models(ecs::World& world) {
  if (!world.contains_resource<render3d::AssetServer>() ||
      !world.contains_resource<render3d::Assets<render3d::Mesh>>() ||
      !world.contains_resource<render3d::Assets<render3d::StandardMaterial>>())
    return;
  auto& state = world.init_resource<ModelAssetState>();
  // Entities are collected first because the loop below spawns, inserts and despawns, which must
  // not happen while a query is being walked.
  std::vector<ecs::Entity> pending;
  for (auto [e, model] : world.query<ecs::Entity, const ModelAsset>())
    if (model.status.kind == ModelStatus::Kind::Pending) pending.push_back(e);
  std::erase_if(state.reading, [&](const auto& r) { return !world.is_alive(r.first); });

  for (const ecs::Entity e : pending) {
    const auto* now = world.get<ModelAsset>(e);
    // A model that already shows a scene keeps it while pending and gets no cube.
    if (!world.has<render3d::SceneRoot>(e) && !now->placeholder) {
      if (!state.mesh)
        state.mesh = world.get_resource<render3d::Assets<render3d::Mesh>>()->add(
            render3d::Mesh::cuboid(2, 2, 2));
      if (!state.material) {
        render3d::StandardMaterial white;
        white.base_color = render3d::Color::linear(1, 1, 1);
        state.material =
            world.get_resource<render3d::Assets<render3d::StandardMaterial>>()->add(white);
      }
      const ecs::Entity cube =
          world.spawn(render3d::Mesh3d{*state.mesh}, render3d::MeshMaterial3d{*state.material},
                      render3d::Transform{}, render3d::Visibility::Inherited);
      world.set_parent(cube, e);
      // Remembering the cube stops the next run from spawning another.
      world.get_mut<ModelAsset>(e)->get().placeholder = cube;
    }
    // Spawning above may have moved the component: take it afterwards.
    auto model = world.get_mut<ModelAsset>(e);
    if (!model) continue;
    ModelAsset& m = model->get();
    if (const auto* error = std::get_if<ModelSource::Error>(&m.source.value)) {
      m.status = ModelStatus::failed(error->text);
      continue;
    }
    const std::string& p = path_of(m);
    auto& server = *world.get_resource<render3d::AssetServer>();
    const auto ids = render3d::GltfIds::of(world);
    if (!m.handle) {
      if (const auto r = state.reading.find(e); r != state.reading.end()) {
        auto polled = r->second->poll();
        if (polled.pending()) continue;
        state.reading.erase(r);
        // Two things can fail: no value means the task ended without a result, while an error
        // inside the value means the read itself failed.
        if (!polled.value) {
          m.status = ModelStatus::failed(p + ": reading the file stopped");
          continue;
        }
        if (!*polled.value) {
          m.status = ModelStatus::failed(polled.value->error());
          continue;
        }
        if (!ids) continue;
        const std::string name = "embedded://tsr_scene_models/" + std::to_string(++state.embedded) +
                                 "/" + fs::path(p).filename().string();
        server.add_embedded(name, std::move(**polled.value));
        m.handle = server.load_gltf(*ids, name);
        continue;
      }
      const auto parsed = render3d::resolve_asset_path(server.root(), p);
      if (!parsed) {
        m.status = ModelStatus::failed(p + ": " + parsed.error());
        continue;
      }
      std::error_code ec;
      // The asset root takes precedence, and the deck folder is tried only if no regular file is
      // there. When neither has it, the load below still goes ahead, so the server supplies the
      // error text.
      if (!fs::is_regular_file(*parsed, ec))
        if (const auto deck_file = in_deck_folders(world, p)) {
          state.reading.emplace(
              e, std::make_shared<Reading>(Reading::spawn_waking(
                     model_views::read_file({deck_file->string(), nullptr}),
                     assets::AssetWake::new_(world.get_resource<ecs::EventLoopProxy>()))));
          continue;
        }
      // Without the ids the model simply stays pending and is tried again on the next run.
      if (!ids) continue;
      // The engine's loader never loads a file's cameras.
      m.handle = server.load_gltf(*ids, p);
      continue;
    }
    const render3d::LoadState load = server.load_state(*m.handle);
    if (load == render3d::LoadState::Failed) {
      m.status = ModelStatus::failed(
          p + ": " + server.load_error(*m.handle).value_or("the file could not be loaded"));
      // Cleared only after load_error() has used the handle to look up its text.
      m.handle.reset();
      continue;
    }
    const auto* gltfs = world.get_resource<render3d::Assets<render3d::Gltf>>();
    // The state alone is not enough: the scene root refers to the asset, so it must also be in the
    // store.
    if (load != render3d::LoadState::Loaded || !gltfs || !gltfs->contains(*m.handle)) continue;
    // The insert below may move the component, so all reads and writes through m are finished
    // before it and the needed values are kept in locals.
    const Handle<render3d::Gltf> handle = *m.handle;
    m.handle.reset();
    m.status = ModelStatus{ModelStatus::Kind::Ready, {}};
    const std::optional<ecs::Entity> cube = m.placeholder;
    m.placeholder.reset();
    // Shows the file's first scene. The cube goes in the same run, so the two are swapped without
    // a gap.
    world.insert(e, render3d::SceneRoot{handle, 0});
    if (cube) world.despawn(*cube);
  }
}

void ModelAssetPlugin::build(ecs::App& app) {
  // Children inherit their place and visibility from the model's entity, so it needs both
  // components even when the spawner gives only a ModelAsset.
  app.register_required_components<ModelAsset, render3d::Transform>();
  app.register_required_components<ModelAsset, render3d::Visibility>(
      [] { return render3d::Visibility::Inherited; });
  app.add_systems(ecs::Update,
                  ecs::system("deck_runtime::model_assets::update_models", update_models));
}

}  // namespace deck_runtime::model_assets
