// The scene bridge of the editor's script preview: held writes re-asserted
// over the 3D preview's own pose, the snapshot the preview's scripts read,
// their scene commands applied, the preview camera switched and the stage's
// 3D mapping kept on a camera that scripts moved.
#include <algorithm>
#include <cmath>

#include "deck_interact/pick.hpp"
#include "deck_interact/view.hpp"
#include "deck_model/coords.hpp"
#include "render3d/camera.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/scripting/bridge.hpp"
#include "tessarine/scripting/preview.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "window/window.hpp"

namespace tessarine::scripting::bridge {

namespace {

// Copies element by element with column and row in the same order, so nothing is transposed.
deck_model::Mat4 to_model(const render3d::Mat4& m) {
  deck_model::Mat4 out;
  for (std::size_t c = 0; c < 4; ++c)
    for (std::size_t r = 0; r < 4; ++r) out.cols[c][r] = m.m[c][r];
  return out;
}

// For callers that cannot go on without the scene: a missing resource is logged and ends the
// program. reset_preview does not use this, as it accepts a missing scene.
PreviewScene& required(ecs::World& world) {
  auto* scene = world.get_resource<PreviewScene>();
  if (scene == nullptr) {
    ecs::log::error("resource tessarine::scripting::bridge::PreviewScene does not exist");
    std::abort();
  }
  return *scene;
}

// The stage's mapping through the scripted camera onto the current plane.
void map_view(ecs::World& world, ecs::Entity camera, ecs::Entity plane) {
  const auto* view = world.get_resource<preview3d::View3d>();
  const auto* transform = world.get<render3d::Transform>(camera);
  const auto* projection = world.get<render3d::Projection>(camera);
  const auto* placed = world.get<render3d::Transform>(plane);
  if (view == nullptr || transform == nullptr || projection == nullptr || placed == nullptr) return;
  const auto* perspective = std::get_if<render3d::PerspectiveProjection>(&projection->value);
  // The mapping can only be redone on top of one that is already shown, since the viewport and the
  // fallback scale are taken from it.
  if (perspective == nullptr || !view->shown || !view->camera) return;
  const auto viewport = view->camera->viewport;
  preview3d::View3d next;
  next.camera = deck_interact::view::CameraView::perspective(to_model(transform->matrix()), perspective->fov,
                                                             viewport.x, viewport.y);
  // The plane is measured in slide units of 1920 by 1080, and its matrix first takes slide
  // coordinates to the plane and then to the plane's place in the world.
  next.plane = deck_interact::pick::SlidePlane{to_model(placed->matrix()) * deck_model::coords::slide_to_plane(1920, 1080),
                                               {1920, 1080}};
  next.scale = view->scale;
  // The scale is the projected length of the slide's middle line over its width. If the ends at x
  // 0 and 1920 land 960 apart on screen, the scale is 0.5. If either end cannot be projected, the
  // former scale stays.
  const auto a = next.camera->project(next.plane->to_world({0, 540}));
  const auto b = next.camera->project(next.plane->to_world({1920, 540}));
  if (a && b) next.scale = std::hypot(b->x - a->x, b->y - a->y) / 1920.0F;
  next.shown = true;
  // Marks the mapping as made from a scripted camera; apply_preview takes the mark off when the
  // preview goes off.
  next.scripted = true;
  if (auto v = world.resource_mut<preview3d::View3d>()) v->get() = std::move(next);
}

}  // namespace

// The scene is taken out of the world while it writes into that same world, and put back
// afterwards. With no held writes this is skipped altogether.
void hold_preview(ecs::World& world) {
  if (required(world).scene.is_empty()) return;
  auto taken = world.remove_resource<PreviewScene>();
  taken->scene.reassert(world);
  world.insert_resource(std::move(*taken));
}

// Gives the active run its view of the 3D scene and decides whether the run may go on. It has to
// come before the run's step in a frame for scripts to read current values.
void snapshot_preview(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  auto* scripts = world.get_resource<preview::PreviewScripts>();
  preview::Run* run = scripts != nullptr ? scripts->active_mut() : nullptr;
  if (run == nullptr) return;
  const auto* state = world.get_resource<preview3d::State>();
  const auto document = doc::active_document_entity(world);
  const auto* studio = document ? world.get<state::Studio>(*document) : nullptr;
  const auto* scene = world.get_resource<PreviewScene>();
  if (studio == nullptr || scene == nullptr) return;
  const auto& session = studio->session();

  // Stays empty when the camera is missing, dead or lacks a transform or projection. The snapshot
  // then reports default camera data, and the run is marked off view.
  std::optional<SceneEntities::Camera> camera;
  if (state != nullptr && state->camera && world.is_alive(*state->camera)) {
    const auto* transform = world.get<render3d::Transform>(*state->camera);
    const auto* projection = world.get<render3d::Projection>(*state->camera);
    if (transform != nullptr && projection != nullptr) {
      const auto* perspective = std::get_if<render3d::PerspectiveProjection>(&projection->value);
      // A camera that is not perspective has no field of view; it is passed as 0 together with a
      // false flag, so the 0 is not taken for an angle.
      camera = SceneEntities::Camera{*transform, perspective != nullptr ? perspective->fov : 0.0F,
                                     perspective != nullptr};
    }
  }
  std::vector<scene::SurfaceInfo> surfaces;
  if (state != nullptr)
    for (const auto& [index, e] : state->script_surfaces(session.current)) {
      // A surface can outlast its slide or its entity, so both are checked before the deck is
      // indexed.
      if (index >= session.deck.slides.size() || !world.is_alive(e)) continue;
      const auto* transform = world.get<render3d::Transform>(e);
      if (transform == nullptr) continue;
      surfaces.push_back({to_script(*transform), e.bits(), session.deck.slides[index].key, index});
    }
  // This asks whether a camera exists and the current slide has a surface in the list. It does not
  // test whether the surface lies within the camera's view.
  const bool sees_current =
      camera && std::ranges::any_of(surfaces, [&](const scene::SurfaceInfo& s) { return s.index == session.current; });
  run->host.scene_ = SceneEntities::snapshot(world, scene->scene, camera, std::move(surfaces));
  // Looked up again: the snapshot may have touched the world's storage.
  if (auto* again = world.get_resource<preview::PreviewScripts>())
    if (auto* r = again->active_mut()) r->off_view = !sees_current;
}

// Turns the run's queued commands into scene changes, then settles whether the preview camera and
// its image are on. The second part also runs without any script run.
void apply_preview(ecs::World& world) {
  (void)required(world);
  if (auto* scripts = world.get_resource<preview::PreviewScripts>())
    if (auto* run = scripts->active_mut()) {
      // The queue is emptied as it is read, so no command is applied a second time on the next
      // frame.
      auto commands = std::exchange(run->commands, {});
      const auto& list = run->runner.checkpoints().list();
      // The mark of the newest checkpoint goes along with the commands, or 0 when there is none.
      const std::uint64_t mark = list.empty() ? 0 : list.back().mark;
      // Held writes are reason enough to go on even without new commands.
      if (!commands.empty() || !required(world).scene.is_empty()) {
        auto taken = world.remove_resource<PreviewScene>();
        const std::uint64_t applied = taken->scene.apply_commands(world, std::move(commands), mark);
        world.insert_resource(std::move(*taken));
        // Applying commands changes the world, so the run is looked up afresh before the result is
        // handed to its runner.
        if (auto* again = world.get_resource<preview::PreviewScripts>())
          if (auto* r = again->active_mut()) r->runner.scene_applied = applied;
      }
    }

  const auto* state = world.get_resource<preview3d::State>();
  // The camera, the current plane and the image node belong together; with one missing or dead
  // there is nothing to switch.
  if (state == nullptr || !state->camera || !state->current_plane || !state->image_node) return;
  const ecs::Entity camera = *state->camera, plane = state->current_plane->first, image = *state->image_node;
  if (!world.is_alive(camera) || !world.is_alive(plane) || !world.is_alive(image)) return;
  // Read after the commands were applied, so a write made in this frame already keeps the preview
  // on.
  const bool held = !required(world).scene.is_empty();
  // The 3D preview is on by itself while it covers a node: the stage's,
  // whose view mapping it fills, or the project sheet's, where it fills none.
  const auto* view = world.get_resource<preview3d::View3d>();
  const bool on = held || (view != nullptr && view->shown) || state->target_node.has_value();
  // Camera and image are written only when their state really has to change, not on each frame.
  if (auto c = world.get_mut<window::Camera>(camera); c && c->read().is_active != on) c->get().is_active = on;
  const auto* visibility = world.get<ui::Visibility>(image);
  if (on) {
    // Only a Hidden image is changed; any other visibility is left as it was.
    if (visibility != nullptr && *visibility == ui::Visibility::Hidden) world.insert(image, ui::Visibility::Inherited);
    if (held) map_view(world, camera, plane);
  } else {
    // An image without the component counts as not hidden yet and gets it here.
    if (visibility == nullptr || *visibility != ui::Visibility::Hidden) world.insert(image, ui::Visibility::Hidden);
    if (auto* v = world.get_resource<preview3d::View3d>(); v != nullptr && v->scripted)
      world.resource_mut<preview3d::View3d>()->get().scripted = false;
  }
}

// Takes the scripts' writes back to mark 0, the value used when no checkpoint exists, then lets
// the scene reassert its camera. A new, empty scene replaces the old one, so later frames hold
// nothing from the former run.
void reset_preview(ecs::World& world) {
  auto taken = world.remove_resource<PreviewScene>();
  if (!taken) return;
  taken->scene.undo_to(world, 0);
  taken->scene.reassert_camera(world);
  world.insert_resource(PreviewScene{});
}

}  // namespace tessarine::scripting::bridge
