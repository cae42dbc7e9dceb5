// What scripts see of the 3D scene, built from the entities before the
// scripts of a frame run, and the presentation's two bridge systems: the
// snapshot (which also starts the script session of a new show) and the
// apply that turns queued scene commands into scene changes.
#include <algorithm>
#include <map>

#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "render3d/light.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/scripting/bridge.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_scene/models.hpp"
#include "tsr_scene/scene.hpp"

namespace tessarine::scripting::bridge {

namespace {

// Just the three colour channels are converted; alpha is passed through unchanged.
deck_model::Color srgb(const render3d::Color& linear) {
  return deck_model::Color::rgba(deck_model::Color::linear_to_srgb(linear.r), deck_model::Color::linear_to_srgb(linear.g),
                                 deck_model::Color::linear_to_srgb(linear.b), linear.a);
}

// Preview and presentation entities are told apart by their owner kind, so a snapshot of one does
// not pick up those of the other. An entity without an owner belongs to neither.
bool ours(const ecs::World& world, ecs::Entity e, bool preview) {
  const auto* owner = world.get<tsr_scene::SceneOwner>(e);
  return owner != nullptr && owner->kind == (preview ? tsr_scene::SceneOwner::Preview : tsr_scene::SceneOwner::Presentation);
}

// Spawned entities are known to scripts by the id stored with them, others by their entity bits.
// Object, part and light ids in the snapshot all come from here.
std::uint64_t script_id(const ecs::World& world, ecs::Entity e) {
  const auto* spawned = world.get<ScriptSpawned>(e);
  return spawned != nullptr ? spawned->id : e.bits();
}

// A missing component counts as visible. Only the entity's own value is read, so a hidden parent
// does not show up here.
bool visible(const ecs::World& world, ecs::Entity e) {
  const auto* v = world.get<render3d::Visibility>(e);
  return v == nullptr || *v != render3d::Visibility::Hidden;
}

std::optional<scene::SceneMaterial> material_of(const ecs::World& world, const ScriptScene& state, ecs::Entity e) {
  const auto* handle = world.get<render3d::MeshMaterial3d>(e);
  const auto* assets = world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  const auto* material = handle != nullptr && assets != nullptr ? assets->get(handle->material) : nullptr;
  if (material == nullptr) return std::nullopt;
  scene::SceneMaterial out;
  out.base_color = srgb(material->base_color);
  const auto& emissive = material->emissive;
  // Emissive light can be brighter than 1, which a colour cannot hold, so it is split into a
  // colour and a strength of at least 1. Linear (4, 2, 0) becomes strength 4 and (1, 0.5, 0),
  // while (0.5, 0.2, 0) keeps strength 1 and its values.
  const float strength = std::max({emissive.r, emissive.g, emissive.b, 1.0F});
  out.emissive = srgb(render3d::Color::linear(emissive.r / strength, emissive.g / strength, emissive.b / strength, 1.0F));
  out.emissive_strength = strength;
  out.metallic = material->metallic;
  out.perceptual_roughness = material->perceptual_roughness;
  // If a script's material write is held for this entity, its spec is handed back from the held
  // value, since the asset is not asked for it.
  if (const auto it = state.held.find(Key::of(Key::Tag::Material, e)); it != state.held.end())
    if (const auto* held = std::get_if<Value::Material>(&it->second.value.value)) out.spec = held->material.spec;
  return out;
}

// Query order is not something to build on. Sorting by entity index keeps the lists and the choice
// of an object's first part the same from frame to frame.
std::vector<ecs::Entity> sorted(std::vector<ecs::Entity> list) {
  std::ranges::sort(list, {}, &ecs::Entity::index);
  return list;
}

}  // namespace

// Gathers the owned entities first, then turns them into objects and lights in index order.
// Entities of the same name are joined into one object with several parts, unless a script spawned
// them.
scene::SceneSnapshot SceneEntities::snapshot(ecs::World& world, const ScriptScene& state,
                                             const std::optional<Camera>& camera,
                                             std::vector<scene::SurfaceInfo> surfaces) {
  scene::SceneSnapshot out;
  std::vector<ecs::Entity> objects, lights;
  for (auto [e, _] : world.query<ecs::Entity, const tsr_scene::SceneOwner>()) {
    if (!ours(world, e, state.preview)) continue;
    const bool spawned = world.has<ScriptSpawned>(e);
    // Counted before the checks below, so spawned entities without a transform or with a held
    // despawn are included in the number.
    if (spawned) out.spawned += 1;
    if (world.get<render3d::Transform>(e) == nullptr) continue;
    // The entity still exists but a script has despawned it, so scripts must no longer see it.
    if (state.held.contains(Key::of(Key::Tag::Despawned, e))) continue;
    const bool shaped = world.has<render3d::Mesh3d>(e) || world.has<tsr_scene::models::SceneModel>(e) ||
                        world.has<tsr_scene::models::SceneGltfMesh>(e);
    // A shape alone does not suffice: it must be a scene object or come from a script, which
    // leaves out helper entities of the same owner. Lights follow the same rule, and an entity may
    // be in both lists.
    if (shaped && (spawned || world.has<tsr_scene::SceneObject>(e))) objects.push_back(e);
    const bool lit = world.has<render3d::PointLight>(e) || world.has<render3d::SpotLight>(e) ||
                     world.has<render3d::DirectionalLight>(e);
    if (lit && (spawned || world.has<tsr_scene::SceneLight>(e))) lights.push_back(e);
  }
  // Without a usable camera the scripts still get a complete value, the default one.
  out.camera = camera ? state.camera_info(camera->transform, camera->fov, camera->perspective)
                      : scene::CameraInfo::default_();
  std::map<std::string, std::size_t> named;
  for (const ecs::Entity e : sorted(std::move(objects))) {
    const std::uint64_t id = script_id(world, e);
    const auto* name = world.get<tsr_scene::Name>(e);
    std::string text = name != nullptr ? name->value : "object " + std::to_string(e.index);
    const bool spawned = world.has<ScriptSpawned>(e);
    if (!spawned) {
      // If entities 4 and 9 are both named Lamp, entity 4 becomes the object and 9 just adds its
      // id, giving two parts. Transform, material and visibility are those of entity 4.
      if (const auto it = named.find(text); it != named.end()) {
        out.objects[it->second].parts.push_back(id);
        continue;
      }
      // Stores the place that the object is about to take in the list, so this has to come before
      // the push. Spawned objects are not entered, so equal names among them stay separate.
      named.emplace(text, out.objects.size());
    }
    scene::ObjectInfo info;
    info.transform = to_script(*world.get<render3d::Transform>(e));
    info.material = material_of(world, state, e);
    info.id = id;
    // The first part is the object itself, so the list is not empty even for a single entity.
    info.parts = {id};
    info.name = std::move(text);
    info.visible = visible(world, e);
    info.spawned = spawned;
    out.objects.push_back(std::move(info));
  }
  for (const ecs::Entity e : sorted(std::move(lights))) {
    scene::LightInfo info;
    info.transform = to_script(*world.get<render3d::Transform>(e));
    render3d::Color color;
    // The first matching component decides, in the order point, spot, directional.
    if (const auto* point = world.get<render3d::PointLight>(e)) {
      color = point->color;
      info.intensity = point->intensity;
      info.range = point->range;
      info.kind = scene::LightKind::Point;
    } else if (const auto* spot = world.get<render3d::SpotLight>(e)) {
      color = spot->color;
      info.intensity = spot->intensity;
      info.range = spot->range;
      info.kind = scene::LightKind::Spot;
    } else if (const auto* sun = world.get<render3d::DirectionalLight>(e)) {
      color = sun->color;
      // A directional light has illuminance instead of intensity and no reach, so its range is
      // reported as 0.
      info.intensity = sun->illuminance;
      info.range = 0;
      info.kind = scene::LightKind::Directional;
    }
    info.color = srgb(color);
    info.id = script_id(world, e);
    const auto* name = world.get<tsr_scene::Name>(e);
    info.name = name != nullptr ? name->value : "light " + std::to_string(e.index);
    info.visible = visible(world, e);
    info.spawned = world.has<ScriptSpawned>(e);
    out.lights.push_back(std::move(info));
  }
  // Surfaces are put in slide order; those with equal index keep the order in which the caller
  // listed them.
  std::ranges::stable_sort(surfaces, {}, &scene::SurfaceInfo::index);
  out.surfaces = std::move(surfaces);
  return out;
}

// A plain text search that errs on the side of taking the snapshot: the word in a comment or
// inside a longer name counts too, at the cost of some needless work.
bool reads_scene(const tsr_script::runner::ScriptSource& source) {
  return source.enabled && source.source.find("scene") != std::string::npos;
}

// Starts the session of a new show if there is none yet, then refreshes what its scripts see of
// the scene. Until a presentation is running it does nothing.
void snapshot(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  const auto* presenting = world.get_resource<engine::Presenting>();
  const auto* presentation = world.get_resource<deck_runtime::present::Presentation>();
  auto* host = world.get_resource<host::ScriptHost>();
  if (presenting == nullptr || presentation == nullptr || host == nullptr || !presentation->is_running()) return;
  // The session is made once per show. If the document or the engine is not available, nothing is
  // stored and the next call tries again.
  if (!host->session) {
    const auto document = doc::active_document_entity(world);
    const auto* studio = document ? world.get<state::Studio>(*document) : nullptr;
    const auto* editor = document ? world.get<doc::EditorDocument>(*document) : nullptr;
    const auto* engine = world.get_resource<engine::Engine>();
    if (studio == nullptr || editor == nullptr || engine == nullptr) return;
    const auto facts = engine->script_deck_info(*studio, editor->editor.blocks(), (*studio)->deck);
    const auto presented = presenting->presented();
    host->session.emplace(*studio, presented, host::deck_info(facts));
  }
  auto& session = *host->session;
  const auto& scripts = session.runner.scripts();
  // Building the snapshot walks the whole scene, so it is skipped when no enabled script mentions
  // it.
  if (std::ranges::none_of(scripts, [](const auto& entry) { return reads_scene(entry.second.source); })) return;
  std::optional<SceneEntities::Camera> camera;
  std::size_t cameras = 0;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<deck_runtime::present::PresentCamera>>()) {
    // Each presentation camera is counted before its components are checked, so one without a
    // transform still adds to the number.
    cameras += 1;
    const auto* transform = world.get<render3d::Transform>(e);
    const auto* projection = world.get<render3d::Projection>(e);
    if (transform == nullptr || projection == nullptr) continue;
    const auto* perspective = std::get_if<render3d::PerspectiveProjection>(&projection->value);
    camera = SceneEntities::Camera{*transform, perspective != nullptr ? perspective->fov : 0.0F, perspective != nullptr};
  }
  // The camera is reported only if it is the single one. With two there would be no telling which
  // one the scripts mean, so they get the default data instead.
  if (cameras != 1) camera.reset();
  std::vector<scene::SurfaceInfo> surfaces;
  for (auto [e, surface] : world.query<ecs::Entity, const deck_runtime::present::PresentSurface>()) {
    const auto* transform = world.get<render3d::Transform>(e);
    if (transform == nullptr) continue;
    // The cue ties the rendered slide back to its deck slide. A surface whose slide has no cue is
    // left out.
    const auto cue = std::ranges::find(session.cues, surface.slide, &host::Cue::render_id);
    if (cue == session.cues.end()) continue;
    surfaces.push_back({to_script(*transform), e.bits(), cue->slide, cue->index});
  }
  const auto* state = world.get_resource<ScriptScene>();
  if (state == nullptr) return;
  auto built = SceneEntities::snapshot(world, *state, camera, std::move(surfaces));
  // An equal snapshot is not stored again.
  if (built != session.scene) session.scene = std::move(built);
}

// While a session exists, its queued commands are applied to the scene, and the value this returns
// goes back to the session's runner. With an empty queue the scene is still called.
void apply(ecs::World& world) {
  auto* host = world.get_resource<host::ScriptHost>();
  const bool running = host != nullptr && host->session.has_value();
  std::vector<host::SceneCommand> commands;
  std::uint64_t mark = 0;
  if (running) {
    auto& session = *host->session;
    // Taking the queue leaves it empty, so each command is applied once.
    commands = std::exchange(session.commands, {});
    const auto& list = session.runner.checkpoints().list();
    // Without a checkpoint the mark stays 0.
    if (!list.empty()) mark = list.back().mark;
  }
  if (!running) {
    // The show ended: forget its writes without touching the scene, which
    // went with it.
    if (auto* state = world.get_resource<ScriptScene>(); state != nullptr && !state->is_empty()) state->clear();
    // No session means no commands either, so there is nothing left to apply.
    return;
  }
  // Out of the world while it works, so that it can spawn and write freely.
  auto taken = world.remove_resource<ScriptScene>();
  if (!taken) return;
  // The host pointer from above is not used after this call, because applying may spawn entities
  // and alter the world's storage. The session is looked up again for the result.
  const std::uint64_t applied = taken->apply_commands(world, std::move(commands), mark);
  world.insert_resource(std::move(*taken));
  if (auto* again = world.get_resource<host::ScriptHost>(); again != nullptr && again->session)
    again->session->runner.scene_applied = applied;
}

}  // namespace tessarine::scripting::bridge
