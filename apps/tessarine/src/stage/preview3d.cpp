// The editor's 3D preview: whether it shows, its scene, camera, slide planes
// and neighbours, and the view mapping it fills.
#include "tessarine/stage/preview3d.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "deck_model/coords.hpp"
#include "deck_model/placement.hpp"
#include "deck_runtime/depth_planes.hpp"
#include "deck_runtime/final_fx.hpp"
#include "deck_runtime/keyboard.hpp"
#include "deck_runtime/plane_shadows.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/time.hpp"
#include "render3d/light.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/project.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/themes/lookups.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/scene.hpp"
#include "tessarine/sync/history/browsing.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace tessarine::preview3d {

namespace {

using deck_runtime::player::CameraPose;
using deck_runtime::camera_fx::RenderQuality;
namespace slides = deck_runtime::slides;
namespace depth_planes = deck_runtime::depth_planes;

// Marks every copied slide's id so that a neighbour never carries the id of
// the slide it was made from.
constexpr deck_model::u128 kCopyTag =
    (static_cast<deck_model::u128>(0x7e55a21e3d0b1a5eULL) << 64) | 0x9c4f6e2d8a1b3c57ULL;
// The count runs down by one per update, and each step asks for another redraw. Frame quality is
// not measured until it reaches zero, so the slow frames after a build do not lower it.
constexpr std::uint32_t kSettleFrames = 30;
// Floor for a move's duration in camera_pose, which also keeps a zero duration from dividing by
// zero: 0.02 elapsed of a 0 long move gives 0.02 / 0.05 = 0.4.
constexpr float kMinFlight = 0.05F;

// The preview's planes, rims, catchers, scene dressing and its camera all take this one layer set.
// An entity spawned here without it would not share the camera's layers.
render3d::RenderLayers layers() { return render3d::RenderLayers::layer(kLayer); }

// Null when there is no active document, when its entity has died or when it carries no Studio.
// The pointer goes into the world's storage, so it is for use within one update.
const state::Studio* active_studio(ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return nullptr;
  return world.get<state::Studio>(*entity);
}

// The preview node: the first node with a live preview's slide, the
// project sheet's while it is open, else the stage's.
template <class Marker>
std::optional<ecs::Entity> first_preview_node(ecs::World& world) {
  // The image that target_and_image lays over the node is skipped, so the preview can never choose
  // its own output as the node to work from.
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Marker>, ecs::With<ui::ComputedNode>,
                                   ecs::With<slides::SlideSurface>>())
    if (!world.has<Preview3dImage>(e)) return e;
  return std::nullopt;
}
std::optional<ecs::Entity> preview_node(ecs::World& world, bool sheet_open) {
  return sheet_open ? first_preview_node<project::PreviewSlide>(world)
                    : first_preview_node<engine::PreviewSlide>(world);
}

void redraw(ecs::World& world) { world.write_message(ecs::RequestRedraw{}); }

// Compares before writing, so a value that stayed the same is not inserted again on every update.
// C needs an equality operator; components compared field by field are handled by hand in
// place_camera.
template <class C>
void insert_if_changed(ecs::World& world, ecs::Entity e, const C& value) {
  const C* have = world.get<C>(e);
  if (have == nullptr || !(*have == value)) world.insert(e, value);
}

// The entities are gathered first because despawning inside the query would change the storage
// being walked. Rims are children of planes and both are parts, so each entity is checked again
// for life just before its turn.
void despawn_parts(ecs::World& world) {
  std::vector<ecs::Entity> parts;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Preview3dPart>>()) parts.push_back(e);
  for (ecs::Entity e : parts)
    if (world.is_alive(e)) world.despawn(e);
}

// Takes the preview back to nothing. The node belongs to the stage or the sheet and is not a
// Preview3dPart, so its WithoutDepthLayers marker has to come off here, while state.split still
// names it.
void teardown(ecs::World& world, State& state) {
  if (state.split) {
    if (world.is_alive(state.split->second)) (void)world.remove<depth_planes::WithoutDepthLayers>(state.split->second);
  }
  despawn_parts(world);
  tsr_scene::despawn(world, tsr_scene::SceneOwner{tsr_scene::SceneOwner::Preview});
  // Clearing the whole state also forgets the space key, the neighbour key and the target, so the
  // next shown update builds everything anew.
  state = State{};
  // fill_view writes the mapping only while the stage shows the preview, so the last one has to be
  // cleared here or it would outlive the camera it describes.
  if (auto view = world.resource_mut<View3d>()) view->get() = View3d{};
}

// Both matrices are indexed by column first and row second, so the elements are copied without a
// transpose.
deck_model::Mat4 to_model(const render3d::Mat4& m) {
  deck_model::Mat4 out;
  for (std::size_t c = 0; c < 4; ++c)
    for (std::size_t r = 0; r < 4; ++r) out.cols[c][r] = m.m[c][r];
  return out;
}

render3d::Transform pose_transform(const CameraPose& pose) {
  return {{pose.position.x, pose.position.y, pose.position.z},
          {pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w},
          {1, 1, 1}};
}

// The xor gives the same copy id for the same source every time, and different ids for different
// sources. The comparison of slides in neighbours relies on that: a fresh id per call would make
// every copy look changed.
deck_model::Slide copy_of(deck_model::Slide slide) {
  slide.id = deck_model::SlideId::from_u128(slide.id.as_u128() ^ kCopyTag);
  return slide;
}

// Compares the settings that are built into planes, rims and catchers when they are spawned. When
// they differ, update despawns the planes and neighbours; when only other parts of the space
// differ, such as placements, the entities are kept and adjusted.
bool same_space_settings(const tsr_deck::Space& a, const tsr_deck::Space& b) {
  return a.edges == b.edges && a.fades == b.fades && a.plane_shadows == b.plane_shadows;
}

// One fading slide is enough to switch the whole space: the current plane turns to premultiplied
// alpha, rims are made in their fading form and no shadow catcher is spawned.
bool any_fade(const tsr_deck::Space& space) {
  return std::ranges::any_of(space.fades, [](const auto& f) { return f.has_value(); });
}

// Null past the end, since a space's lists can be shorter than the slide index asked for. The
// result points into the list and is good only until the list changes.
template <class T>
const T* at(const std::vector<T>& list, std::size_t i) {
  return i < list.size() ? &list[i] : nullptr;
}

bool flat_at(const tsr_deck::Space& space, std::size_t i) { return i < space.flats.size() && space.flats[i]; }

// The rim becomes a child of the plane, so it follows the plane's placement and its own transform
// stays relative to it. Returns nothing when the edge yields no rim to draw.
std::optional<ecs::Entity> spawn_edge(ecs::World& world, ecs::Entity parent, const deck_model::SlideEdge& edge,
                                      bool fades, float width, float height) {
  auto& meshes = world.init_resource<render3d::Assets<render3d::Mesh>>();
  auto& materials = world.init_resource<render3d::Assets<render3d::StandardMaterial>>();
  const auto plane = deck_model::coords::plane_size(width, height);
  auto rim = slides::slide_edge_fading(edge, fades, meshes, materials, plane.x, plane.y);
  if (!rim) return std::nullopt;
  const ecs::Entity e = world.spawn(render3d::Mesh3d{rim->mesh}, render3d::MeshMaterial3d{rim->material},
                                    rim->transform, rim->edge, layers(), Preview3dPart{});
  world.set_parent(e, parent);
  return e;
}

void spawn_catcher(ecs::World& world, ecs::Entity parent, const tsr_deck::Space& space, bool flat, float width,
                   float height) {
  // The negated comparison also turns away a NaN strength. A fade on any slide in the space rules
  // out the catcher, not only a fade on this slide.
  if (!(space.plane_shadows > 0) || any_fade(space) || flat) return;
  auto& meshes = world.init_resource<render3d::Assets<render3d::Mesh>>();
  auto& materials = world.init_resource<render3d::Assets<render3d::CustomMaterial>>();
  const auto plane = deck_model::coords::plane_size(width, height);
  auto made = deck_runtime::plane_shadows::catcher(layers(), meshes, materials, plane.x, plane.y, space.plane_shadows);
  // Marked as a part after the fact, because the runtime's own function does the spawning and
  // despawn_parts finds entities by this marker.
  if (made) world.insert(deck_runtime::plane_shadows::spawn_catcher(world, parent, std::move(*made)), Preview3dPart{});
}

// A fade is measured from a viewer, so it needs the camera's entity as well as the slide's
// setting. If either is missing, an earlier fade is taken off again.
void set_fade(ecs::World& world, ecs::Entity e, const tsr_deck::Space& space, std::size_t i,
              std::optional<ecs::Entity> camera) {
  const auto* fade = at(space.fades, i);
  if (fade != nullptr && *fade && camera) {
    const slides::DistanceFade want{*camera, **fade};
    const auto* have = world.get<slides::DistanceFade>(e);
    if (have == nullptr || have->viewer != want.viewer || !(have->fade == want.fade)) world.insert(e, want);
  } else if (world.has<slides::DistanceFade>(e)) {
    (void)world.remove<slides::DistanceFade>(e);
  }
}

// The image the stage shows of the current slide: the completed composite
// once there is one, else the surface's own target.
render3d::Handle<render3d::Image> node_image(ecs::World& world, ecs::Entity node) {
  if (const auto* shown = world.get<slides::ShownImage>(node); shown != nullptr && !shown->image.is_null())
    return shown->image;
  if (const auto* surface = world.get<slides::SlideSurface>(node)) return surface->image;
  return {};
}

// Keeps one plane for the current slide: the first call spawns it, later calls only alter what
// differs. It needs state.space to be set, and does nothing while the node has no slide surface.
void current_plane(ecs::World& world, State& state, ecs::Entity node, std::size_t index,
                   const deck_model::Transform3d& placement) {
  const auto* surface = world.get<slides::SlideSurface>(node);
  if (surface == nullptr) return;
  const deck_model::Slide& preview = surface->slide;
  const float width = preview.size.x, height = preview.size.y;
  const tsr_deck::Space& space = *state.space;
  const bool fades = any_fade(space);
  // Any fade in the space makes the plane premultiplied, even if this slide does not fade itself;
  // otherwise the slide decides its own alpha mode.
  const render3d::AlphaMode alpha =
      fades ? render3d::AlphaMode{render3d::AlphaModeKind::Premultiplied} : slides::slide_alpha_mode(preview);
  const auto image = node_image(world, node);
  const auto* edge = at(space.edges, index);
  // An index past the list and a slide without an edge both come out as no edge, so the comparison
  // below treats them alike.
  const std::optional<deck_model::SlideEdge> wanted_edge = edge != nullptr ? *edge : std::nullopt;

  if (!state.current_plane) {
    auto& meshes = world.init_resource<render3d::Assets<render3d::Mesh>>();
    auto& materials = world.init_resource<render3d::Assets<render3d::StandardMaterial>>();
    const auto size = deck_model::coords::plane_size(width, height);
    const auto mesh = meshes.add(render3d::Mesh::rectangle(size.x, size.y));
    auto material = slides::slide_material(image, preview);
    material.alpha_mode = alpha;
    const auto handle = materials.add(material);
    const ecs::Entity plane = world.spawn(render3d::Mesh3d{mesh}, render3d::MeshMaterial3d{handle},
                                          deck_runtime::editor::placement_transform(placement), layers(),
                                          slides::SlideViewPlane{node}, Preview3dPart{});
    set_fade(world, plane, space, index, state.camera);
    if (wanted_edge) state.edge.entity = spawn_edge(world, plane, *wanted_edge, fades, width, height);
    // Records what was asked for rather than what was made. If spawn_edge returned nothing, the
    // settings still match next time and the rim is not tried again on every update.
    state.edge.settings = wanted_edge;
    spawn_catcher(world, plane, space, flat_at(space, index), width, height);
    // The material handle is kept beside the entity so that a later image or alpha mode can be put
    // into the same material without touching the plane.
    state.current_plane = {plane, handle};
  } else {
    const auto [plane, handle] = *state.current_plane;
    insert_if_changed(world, plane, deck_runtime::editor::placement_transform(placement));
    set_fade(world, plane, space, index, state.camera);
    // The plane stays the same while the user moves between slides, but the rim belongs to the
    // slide, so it is replaced when the new slide's edge differs.
    if (state.edge.settings != wanted_edge) {
      if (state.edge.entity && world.is_alive(*state.edge.entity)) world.despawn(*state.edge.entity);
      state.edge.entity.reset();
      if (wanted_edge) state.edge.entity = spawn_edge(world, plane, *wanted_edge, fades, width, height);
      state.edge.settings = wanted_edge;
    }
    auto& materials = world.init_resource<render3d::Assets<render3d::StandardMaterial>>();
    // Read first and opened for writing only on a difference. The image changes, for example, when
    // the completed composite takes over from the surface's own target.
    if (const auto* have = materials.get(handle);
        have != nullptr && (have->base_color_texture != std::optional(image) || !(have->alpha_mode == alpha))) {
      if (auto* m = materials.get_mut(handle)) {
        m->base_color_texture = image;
        m->alpha_mode = alpha;
      }
    }
  }

  // The stage's surface draws without its lifted layers; they float as
  // depth planes around the 3D plane.
  const ecs::Entity plane = state.current_plane->first;
  const bool wanted = state.split_depth;
  // The pair is already in place. A respawned plane or another node fails this test and goes
  // through the removal below before the new pair is set.
  if (wanted && state.split && state.split->first == plane && state.split->second == node) return;
  // The two components work as a pair: the node leaves the lifted layers out and the plane floats
  // them. Both come off together, as one alone would show those layers twice or not at all.
  if (state.split) {
    if (world.is_alive(state.split->first)) (void)world.remove<depth_planes::DepthPlanes>(state.split->first);
    if (world.is_alive(state.split->second))
      (void)world.remove<depth_planes::WithoutDepthLayers>(state.split->second);
    state.split.reset();
  }
  if (wanted) {
    world.insert(plane, depth_planes::DepthPlanes{node});
    world.insert(node, depth_planes::WithoutDepthLayers{});
    state.split = {plane, node};
  }
}

// The set of neighbours is rebuilt only when its key changes, while the clock at the end is passed
// on with every call. Like current_plane it needs state.space, and it expects the camera to exist
// already so that fades can name it.
void neighbours(ecs::World& world, State& state, const engine::Engine& engine,
                const tsr_document_session::SessionState& session, const preview::Playback& playback,
                std::size_t index, bool sheet_open) {
  const tsr_deck::Space& space = *state.space;
  const auto [animating, background_time] = playback.background();
  const float time = animating ? background_time : 0.0F;
  const NeighbourKey key{engine.deck_revision, index, false, 0};
  // While the converted deck is empty the key is left alone, so the work is still due once slides
  // arrive. A new space clears the key in update, because placements are not part of it.
  if (!engine.deck_slides.empty() && state.neighbour_key != key) {
    state.neighbour_key = key;
    std::vector<std::uint64_t> indices = shown_neighbours(space.planes, space.flats, index);
    // The current slide gets a surface as well, kept hidden. If it is later shown as a neighbour,
    // the surface is already there and only its visibility changes.
    indices.push_back(index);
    std::vector<std::pair<std::uint64_t, deck_model::Slide>> wanted;
    for (const std::uint64_t i : indices) {
      if (i >= session.deck.slides.size()) continue;
      const auto& doc_slide = session.deck.slides[i];
      const auto id = tsr_deck::slide_id(doc_slide.key);
      // Converted slides are found by id, not by document index. The position found here, and not
      // i, is the one that matches deck_maps.
      const auto found = std::ranges::find_if(engine.deck_slides, [&](const auto& s) { return s.id == id; });
      if (found == engine.deck_slides.end()) continue;
      deck_model::Slide slide = *found;
      const auto position = static_cast<std::size_t>(found - engine.deck_slides.begin());
      // The sheet shows the neighbours as converted.
      if (!sheet_open && i != index && position < engine.deck_maps.size()) {
        const auto& map = engine.deck_maps[position];
        const auto steps = tsr_deck::steps(session.props, doc_slide);
        // Slides the talk has passed are posed with their walkthroughs applied; slides still to
        // come are posed at step 0, before any build has run. The current slide's hidden copy is
        // left as converted.
        if (i < index) {
          tsr_deck::pose::apply_walkthroughs(slide, map, steps);
        } else {
          slide = tsr_deck::pose::pose_builds(slide, map, tsr_deck::pose::BuildState::at(steps, 0, 0.0F), true);
        }
      }
      slide = copy_of(std::move(slide));
      // The time goes in before the comparison with the existing surface, so a slide that differs
      // in nothing else compares equal and is not written.
      if (slide.has_procedural()) slide.set_procedural_time(time);
      if (const auto* placement = at(space.transforms, i)) slide.placement = *placement;
      wanted.emplace_back(i, std::move(slide));
    }
    // Splits the old neighbours in three: those alive and still wanted are reused, those alive but
    // unwanted are despawned, and dead ones are simply dropped.
    std::vector<std::pair<std::uint64_t, ecs::Entity>> kept;
    for (const auto& [i, e] : state.neighbours) {
      const bool keep = std::ranges::any_of(wanted, [&](const auto& w) { return w.first == i; });
      if (keep && world.is_alive(e))
        kept.emplace_back(i, e);
      else if (world.is_alive(e))
        world.despawn(e);
    }
    std::vector<std::pair<std::uint64_t, ecs::Entity>> next;
    std::optional<render3d::Handle<render3d::Mesh>> mesh;
    const bool fades = any_fade(space);
    for (auto& [i, slide] : wanted) {
      // The current slide is already drawn by current_plane, so its copy stays hidden to keep two
      // planes from lying in the same place.
      const auto visibility = i == index ? render3d::Visibility::Hidden : render3d::Visibility::Inherited;
      const auto* placement = at(space.transforms, i);
      const auto transform = deck_runtime::editor::placement_transform(placement ? *placement : slide.placement);
      const auto old = std::ranges::find_if(kept, [&](const auto& k) { return k.first == i; });
      if (old != kept.end()) {
        const ecs::Entity e = old->second;
        insert_if_changed(world, e, transform);
        // Compared through read() before get() opens the surface for writing, so an equal slide
        // leaves it untouched.
        if (auto surface = world.get_mut<slides::SlideSurface>(e); surface && !(surface->read().slide == slide))
          surface->get().slide = slide;
        insert_if_changed(world, e, visibility);
        next.emplace_back(i, e);
        continue;
      }
      auto& meshes = world.init_resource<render3d::Assets<render3d::Mesh>>();
      auto& materials = world.init_resource<render3d::Assets<render3d::StandardMaterial>>();
      auto& images = world.init_resource<render3d::Assets<render3d::Image>>();
      // Made by the first new neighbour and shared by the others of the same pass. When every
      // neighbour is reused, no mesh is added at all.
      if (!mesh) {
        const auto size = deck_model::coords::plane_size(1920.0F, 1080.0F);
        mesh = meshes.add(render3d::Mesh::rectangle(size.x, size.y));
      }
      // The image and the surface below are given the same 0.25; change both together.
      const auto image = images.add(slides::slide_image(slide, 0.25F));
      const auto material = materials.add(slides::slide_material(image, slide));
      const float width = slide.size.x, height = slide.size.y;
      const ecs::Entity e =
          world.spawn(slides::SlideSurface{slide, image, 0.25F}, slides::SlideMaterial{material},
                      slides::AutoDensity{}, render3d::Mesh3d{*mesh}, render3d::MeshMaterial3d{material}, transform,
                      visibility, layers(), Preview3dPart{});
      if (const auto* edge = at(space.edges, i); edge != nullptr && *edge)
        (void)spawn_edge(world, e, **edge, fades, width, height);
      spawn_catcher(world, e, space, flat_at(space, i), width, height);
      set_fade(world, e, space, i, state.camera);
      // A neighbour supplies its own lifted layers, unlike the current plane, which takes them
      // from the preview node. The marker on the next line keeps them out of its flat image.
      world.insert(e, depth_planes::DepthPlanes::own(e));
      world.insert(e, depth_planes::WithoutDepthLayers{});
      next.emplace_back(i, e);
    }
    state.neighbours = std::move(next);
    // The larger value wins, so a count that has run down to 12 goes back to 30 but a longer one
    // is never cut short.
    state.settle_frames = std::max(state.settle_frames, kSettleFrames);
  }
  // Animated neighbours follow the preview's background clock.
  for (const auto& [i, e] : state.neighbours) {
    // The current slide's copy is hidden, so it is not worth redrawing for every tick of the
    // clock.
    if (i == index) continue;
    auto surface = world.get_mut<slides::SlideSurface>(e);
    if (!surface) continue;
    const auto have = surface->read().slide.procedural_time();
    // Slides without procedural content report no time and are passed over. The others are written
    // only when the clock has moved, and while nothing animates the time stays at 0.
    if (have && *have != time) surface->get().slide.set_procedural_time(time);
  }
}

// The render target and the UI image over the node.
void target_and_image(ecs::World& world, State& state, ecs::Entity node, const ui::ComputedNode& computed,
                      bool sheet_open) {
  const auto wanted = target_size(computed.size.x, computed.size.y);
  bool replaced = false;
  // The stage keeps its target through a zoom; the sheet follows at once.
  bool pending_zoom = false;
  if (const auto* stage = world.get_resource<stage::Stage>(); stage && !sheet_open)
    pending_zoom = stage->pending_zoom(stage::ZoomClock::now(world)).has_value();
  // A missing target is made at once, even during a zoom. One of the wrong size waits until no
  // zoom is pending, so that a running zoom does not make a new texture at each step.
  if (!state.target || (state.target_size != wanted && !pending_zoom)) {
    const auto* device = world.get_resource<window::RenderDevice>();
    if (device != nullptr && device->device.core) {
      auto made = render3d::Image::render_target(device->device, wanted.first, wanted.second);
      // A failed creation leaves replaced false and falls through to the plain image below, just
      // as a missing device does.
      if (made) {
        auto& images = world.init_resource<render3d::Assets<render3d::Image>>();
        state.target = images.add(std::move(*made));
        state.target_size = wanted;
        replaced = true;
      }
    }
    if (!replaced) {
      // No device (a world without a GPU): an image of the size that nothing
      // draws into, so the rest of the preview still builds.
      render3d::Image image;
      image.width = wanted.first;
      image.height = wanted.second;
      state.target = world.init_resource<render3d::Assets<render3d::Image>>().add(std::move(image));
      state.target_size = wanted;
      replaced = true;
    }
    // The camera holds the texture itself, not the image handle, so it would go on drawing into
    // the old target. On the very first call there is no camera yet, and place_camera picks the
    // target up when it spawns one.
    if (replaced && state.camera && world.is_alive(*state.camera))
      if (auto camera = world.get_mut<window::Camera>(*state.camera)) {
        const auto& images = *world.get_resource<render3d::Assets<render3d::Image>>();
        camera->get().target = window::RenderTarget::texture(
            render3d::render_target_texture(images, *state.target).value_or(gpu::Texture{}), 1.0F);
      }
  }
  const auto texture = [&] {
    const auto& images = *world.get_resource<render3d::Assets<render3d::Image>>();
    return render3d::render_target_texture(images, *state.target).value_or(gpu::Texture{});
  };
  // The image is a child of the node and can be gone although the state still names it, hence the
  // check for life.
  if (!state.image_node || !world.is_alive(*state.image_node)) {
    ui::Node image_node;
    image_node.position_type = ui::PositionType::Absolute;
    image_node.left = ui::Val::px(0);
    image_node.top = ui::Val::px(0);
    image_node.width = ui::Val::percent(100);
    image_node.height = ui::Val::percent(100);
    ui::ImageNode shown;
    shown.texture = texture();
    // It fills the node without taking part in picking, so pointer input is left to the node
    // beneath.
    const ecs::Entity e = world.spawn(image_node, shown, ui::ZIndex{-1}, ui::Pickable::ignore(), Preview3dImage{},
                                      Preview3dPart{});
    world.set_parent(e, node);
    state.image_node = e;
  } else if (replaced) {
    if (auto shown = world.get_mut<ui::ImageNode>(*state.image_node)) shown->get().texture = texture();
  }
}

// Everything place_camera applies, worked out afresh by update each time. An empty optional means
// that the effect is to be taken off the camera, not that it stays as it was.
struct CameraSetup {
  CameraPose pose;
  std::optional<render3d::Bloom> bloom;
  deck_runtime::camera_fx::CameraEffects effects;
  deck_runtime::final_fx::FinalEffects final_effects;
  std::optional<render3d::DepthOfField> dof;
  gpu::Color clear;
};

// Spawns the camera once and afterwards changes only the parts that differ, so settled settings
// cause no writes. The render target is not handled on later calls; target_and_image does that.
void place_camera(ecs::World& world, State& state, const CameraSetup& setup) {
  const auto transform = pose_transform(setup.pose);
  const window::ClearColorConfig clear = window::ClearColorConfig::custom(setup.clear);
  if (!state.camera || !world.is_alive(*state.camera)) {
    const auto& images = world.init_resource<render3d::Assets<render3d::Image>>();
    window::Camera camera;
    camera.target = window::RenderTarget::texture(
        state.target ? render3d::render_target_texture(images, *state.target).value_or(gpu::Texture{})
                     : gpu::Texture{},
        1.0F);
    camera.clear_color = clear;
    render3d::Camera3d camera3d;
    camera3d.tonemapping = render3d::Tonemapping::None;
    // The same rule stands again as hdr_wanted for an existing camera. The two must agree, or the
    // setting would flip on the second update.
    camera3d.hdr = setup.bloom.has_value() || setup.effects.hdr();
    const ecs::Entity e =
        world.spawn(camera, camera3d,
                    render3d::Projection{render3d::PerspectiveProjection{setup.pose.fov, 1.0F, 0.1F, 1000.0F}},
                    transform, layers(), Preview3dPart{}, tsr_scene::PreviewCamera{});
    if (setup.bloom) world.insert(e, *setup.bloom);
    if (setup.dof) world.insert(e, *setup.dof);
    if (!(setup.effects == deck_runtime::camera_fx::CameraEffects::default_())) world.insert(e, setup.effects);
    if (!setup.final_effects.is_empty()) world.insert(e, setup.final_effects);
    state.camera = e;
    // A new camera starts the settling again, which also holds back frame measurement until the
    // count is used up.
    state.settle_frames = std::max(state.settle_frames, kSettleFrames);
    return;
  }
  const ecs::Entity e = *state.camera;
  if (auto camera = world.get_mut<window::Camera>(e)) {
    const auto& have = camera->read().clear_color;
    if (have.kind != clear.kind || have.color.r != clear.color.r || have.color.g != clear.color.g ||
        have.color.b != clear.color.b || have.color.a != clear.color.a)
      camera->get().clear_color = clear;
  }
  insert_if_changed(world, e, transform);
  if (auto projection = world.get_mut<render3d::Projection>(e)) {
    const auto* p = std::get_if<render3d::PerspectiveProjection>(&projection->read().value);
    // Only the field of view is compared, so values written to the rest of the projection by other
    // code stay until it changes; then the whole projection is replaced.
    if (p == nullptr || p->fov != setup.pose.fov)
      projection->get().value = render3d::PerspectiveProjection{setup.pose.fov, 1.0F, 0.1F, 1000.0F};
  }
  const bool hdr_wanted = setup.bloom.has_value() || setup.effects.hdr();
  // Intensity and largest mip size are the fields that decide here. Another bloom field that
  // starts to vary must join this comparison, or its change alone would not reach the camera.
  if (setup.bloom) {
    const auto* have = world.get<render3d::Bloom>(e);
    if (have == nullptr || have->intensity != setup.bloom->intensity ||
        have->max_mip_dimension != setup.bloom->max_mip_dimension)
      world.insert(e, *setup.bloom);
  } else if (world.has<render3d::Bloom>(e) && !world.remove<render3d::Bloom>(e)) {
    ecs::log::warn("the 3D preview camera's bloom could not be removed");
  }
  if (auto camera3d = world.get_mut<render3d::Camera3d>(e); camera3d && camera3d->read().hdr != hdr_wanted)
    camera3d->get().hdr = hdr_wanted;
  // Default effects are skipped at spawn but written here like any other value, so going back to
  // the default replaces the effects that were there.
  insert_if_changed(world, e, setup.effects);
  if (!setup.final_effects.is_empty()) {
    insert_if_changed(world, e, setup.final_effects);
  } else if (world.has<deck_runtime::final_fx::FinalEffects>(e)) {
    (void)world.remove<deck_runtime::final_fx::FinalEffects>(e);
  }
  // Focal distance, aperture and mode are the fields preview_depth_of_field varies; the rest are
  // constants there, so comparing these three is enough.
  if (setup.dof) {
    const auto* have = world.get<render3d::DepthOfField>(e);
    if (have == nullptr || have->focal_distance != setup.dof->focal_distance ||
        have->aperture_f_stops != setup.dof->aperture_f_stops || have->mode != setup.dof->mode)
      world.insert(e, *setup.dof);
  } else if (world.has<render3d::DepthOfField>(e) && !world.remove<render3d::DepthOfField>(e)) {
    ecs::log::warn("the 3D preview camera's depth of field could not be removed");
  }
}

// Publishes how slide positions map to the screen for the pose just given to the camera. It is
// called after current_plane, because the element depths depend on whether the split is in place.
void fill_view(ecs::World& world, const State& state, const engine::Engine& engine, ecs::Entity node,
               const ui::ComputedNode& computed, const CameraPose& pose, const deck_model::Transform3d& placement) {
  // The view works in scaled units while the render target uses the computed size as it is: 1600
  // wide with a factor of 0.5 gives a view 800 wide.
  const float k = computed.inverse_scale_factor;
  const float width = computed.size.x * k, height = computed.size.y * k;
  View3d next;
  next.camera = deck_interact::view::CameraView::perspective(to_model(pose_transform(pose).matrix()), pose.fov,
                                                             width, height);
  // A throwaway slide, needed only because the plane is derived from a slide; the placement is all
  // it brings.
  deck_model::Slide slide = deck_model::Slide::new_("preview");
  slide.placement = placement;
  next.plane = deck_interact::pick::SlidePlane::of(slide);
  next.shown = true;
  {
    View3d probe;
    probe.camera = next.camera;
    probe.plane = next.plane;
    // Measures the slide's middle line on screen from its left to its right end. If the two points
    // are 960 apart, the scale is 960 / 1920 = 0.5.
    const auto a = probe.to_screen(0.0F, 540.0F), b = probe.to_screen(1920.0F, 540.0F);
    if (a && b) {
      next.scale = std::hypot(b->x - a->x, b->y - a->y) / 1920.0F;
    } else if (const auto* stage = world.get_resource<stage::Stage>()) {
      // Reached when either end has no screen position; the stage's flat scale stands in so that
      // the scale still has a usable value.
      next.scale = stage->scale;
    }
  }
  // Without the split nothing floats off the plane, so the depths stay at their default.
  if (state.split && engine.current_slide) {
    if (const auto* surface = world.get<slides::SlideSurface>(node))
      next.depths = element_depths(surface->slide.layers, engine.current_slide->second);
  }
  const auto* view = world.get_resource<View3d>();
  const auto same_camera = [](const auto& a, const auto& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->camera == b->camera && a->projection == b->projection && a->viewport == b->viewport));
  };
  const auto same_plane = [](const auto& a, const auto& b) {
    return a.has_value() == b.has_value() && (!a || (a->slide_to_world == b->slide_to_world && a->size == b->size));
  };
  // A view that is not shown yet, or that is marked scripted, counts as different and is
  // overwritten even if its numbers match.
  const bool same = view != nullptr && view->shown && !view->scripted && same_camera(view->camera, next.camera) &&
                    same_plane(view->plane, next.plane) && view->depths == next.depths && view->scale == next.scale;
  if (same) return;
  if (auto v = world.resource_mut<View3d>()) v->get() = std::move(next);
}

}  // namespace

// The current plane is listed under the given index, and the hidden copy with that same index is
// left out, so an index is not given two entities.
std::vector<std::pair<std::uint64_t, ecs::Entity>> State::script_surfaces(std::uint64_t index) const {
  std::vector<std::pair<std::uint64_t, ecs::Entity>> out;
  if (current_plane) out.emplace_back(index, current_plane->first);
  for (const auto& [i, e] : neighbours)
    if (i != index) out.emplace_back(i, e);
  return out;
}

// Works on plain inputs, without the world. Wanted says that the preview is asked for and has a
// node to go to; shown adds that everything it needs is ready. On the stage, waiting for scripts
// is enough even for a deck that is not spatial.
Shown shows(const ShowInputs& in) {
  // Open, the sheet's own switch decides, and only for a spatial deck.
  bool wanted = in.sheet_open ? in.spatial && in.project_scene
                              : ((in.spatial && in.spatial_view) || in.wait_for_scripts);
  wanted = wanted && in.node && !in.browsing;
  const bool shown = wanted && in.theme_ready && !in.presenting && in.converted && in.node_width > 4.0F;
  return {wanted, shown};
}

// Picks one slide for each plane other than the current one: the last before the current slide, or
// else the first after it. With planes 0, 1, 1, 2, 1 and current 3, plane 0 gives 0 and plane 1
// gives 2, because slide 4 comes too late to replace it.
std::vector<std::uint64_t> shown_neighbours(std::span<const std::size_t> planes, const std::vector<bool>& flats,
                                            std::uint64_t current) {
  const std::size_t count = planes.size();
  std::vector<std::pair<std::size_t, std::uint64_t>> list;
  for (std::size_t j = 0; j < count; ++j) {
    if (j < flats.size() && flats[j]) continue;
    // A current index past the list has no plane of its own, so no plane is left out on its
    // account.
    if (current < count && planes[j] == planes[current]) continue;
    auto entry = std::ranges::find_if(list, [&](const auto& e) { return e.first == planes[j]; });
    if (entry == list.end())
      list.emplace_back(planes[j], j);
    else if (j < current)
      entry->second = j;
  }
  std::vector<std::uint64_t> out;
  out.reserve(list.size());
  for (const auto& [plane, index] : list) out.push_back(index);
  return out;
}

// Turns a target's properties into one comparable text, such as [("a", "1"), ("b", "2")]. Sorting
// makes it independent of the order in which the keys are listed.
std::string space_key(const tsr_model::props::Props& props, const tsr_model::props::Target& target) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& key : props.keys(target)) {
    // Element properties do not shape the space, so editing them must not change the key and
    // rebuild the scene.
    if (key.starts_with("element.")) continue;
    const auto value = props.get(target, key);
    pairs.emplace_back(key, value ? value->display() : std::string());
  }
  std::ranges::sort(pairs);
  std::string out = "[";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(\"" + pairs[i].first + "\", \"" + pairs[i].second + "\")";
  }
  return out + "]";
}

// Slides are added in deck order, so reordering them changes the key as well. A slide with key 7
// and master "title" adds "|7:title".
std::string scene_key(const tsr_document_session::SessionState& session) {
  using tsr_model::props::Target;
  std::string key = space_key(session.props, Target::deck());
  for (const auto& slide : session.deck.slides) key += space_key(session.props, Target::slide(slide.key));
  for (const auto& slide : session.deck.slides)
    key += "|" + std::to_string(slide.key) + ":" + tsr_model::themes::slide_master(session.props, slide);
  return key;
}

// Stands in when the deck yields no space. Every slide shares the shown slide's placement, one
// camera and plane 0, so shown_neighbours finds no other plane and nothing appears beside the
// current slide.
tsr_deck::Space fallback_space(std::size_t count, const deck_model::Slide& shown) {
  tsr_deck::Space space;
  const auto camera = deck_model::CameraSpec::framing(shown, 30.0F);
  for (std::size_t i = 0; i < count; ++i) {
    space.transforms.push_back(shown.placement);
    space.cameras.push_back(camera);
    space.planes.push_back(0);
    space.edges.emplace_back();
    space.fades.emplace_back();
    space.flats.push_back(false);
  }
  return space;
}

// Clamps to the last camera: with 3 cameras, 5 becomes 2. An empty space gives 0, which is not a
// valid index, so callers still have to check the bounds.
std::size_t current_index(const tsr_deck::Space& space, std::size_t current) {
  if (space.cameras.empty()) return 0;
  return std::min(current, space.cameras.size() - 1);
}

// Without a move this is simply the slide's own camera, and next_slide and the cache play no part.
// With one, it is a point on the flight from the start slide's camera to the next slide's, or to
// the current slide's when there is no valid next.
CameraPose camera_pose(const tsr_deck::Space& space, std::size_t current, const std::optional<CameraMove>& move,
                       std::optional<std::uint64_t> next_slide, std::optional<Flight>& cache) {
  const std::size_t index = current_index(space, current);
  if (index >= space.cameras.size()) return {};
  const CameraPose here = CameraPose::from_spec(space.cameras[index]);
  if (!move || move->start >= space.cameras.size()) return here;
  FlightInputs in;
  in.start = CameraPose::from_spec(space.cameras[move->start]);
  in.end = next_slide && *next_slide < space.cameras.size() ? CameraPose::from_spec(space.cameras[*next_slide]) : here;
  in.first = move->first;
  in.second = move->second;
  // Clamped at both ends, so a late frame rests on the end pose: 0.1 of a 0.4 long move gives
  // 0.25, and 0.5 of it gives 1.
  const float t = std::clamp(move->elapsed / std::max(move->duration, kMinFlight), 0.0F, 1.0F);
  in.eased = deck_runtime::player::ease(move->easing, t);
  // The inputs hold the eased progress, not the raw time, so frames with the same progress reuse
  // the pose and skip the bend and the slerp.
  if (cache && cache->inputs == in) return cache->pose;
  const auto bend = deck_model::flight_bend(in.start.rotation, in.end.rotation, in.first, in.second);
  CameraPose pose;
  pose.position = deck_model::flight_point(in.start.position, in.end.position, bend.direction, bend.length, in.eased);
  pose.rotation = deck_runtime::player::slerp(in.start.rotation, in.end.rotation, in.eased);
  // The angle is blended in a straight line while the position follows the bend: from 30 to 50 at
  // 0.25 it is 35.
  pose.fov = in.start.fov + (in.end.fov - in.start.fov) * in.eased;
  cache = Flight{in, pose};
  return pose;
}

std::optional<render3d::Bloom> preview_bloom(RenderQuality quality, const deck_runtime::present::PostProcessing& post) {
  return deck_runtime::present::quality_bloom(quality, post);
}

std::optional<render3d::DepthOfField> preview_depth_of_field(std::optional<tsr_deck::post::Dof> focus,
                                                             RenderQuality quality,
                                                             const deck_runtime::present::PostProcessing& post) {
  if (!focus || quality.level == RenderQuality::Low) return std::nullopt;
  // Rejects infinite, NaN, zero and negative distances before they can reach the camera.
  if (!std::isfinite(focus->focus) || !(focus->focus > 0)) return std::nullopt;
  render3d::DepthOfField dof;
  dof.focal_distance = focus->focus;
  dof.sensor_height = 0.01866F;
  // Keeps the f-stop above zero, however small the aperture setting is.
  dof.aperture_f_stops = std::max(focus->aperture, 0.01F);
  dof.max_circle_of_confusion_diameter = 64.0F;
  dof.max_depth = std::numeric_limits<float>::infinity();
  dof.mode = post.depth_of_field_mode();
  return dof;
}

std::pair<std::uint32_t, std::uint32_t> target_size(float width, float height) {
  const auto side = [](float v) {
    // Written so that NaN ends up at 1 along with everything below 1, since a target needs at
    // least one pixel. Above that, 800.6 becomes 801 and 20000 is held at 16384 before the
    // conversion to an integer.
    if (!(v >= 1.0F)) return std::uint32_t{1};
    return static_cast<std::uint32_t>(std::min(std::round(v), 16384.0F));
  };
  return {side(width), side(height)};
}

// One pass: gather the inputs, decide, then tear down or build. Building goes from the space and
// its dressing to the target, camera, planes, neighbours and view, each step using what the
// earlier ones left in the state.
void update(ecs::World& world) {
  auto* state = world.get_resource<State>();
  if (state == nullptr) return;
  const auto* engine = world.get_resource<engine::Engine>();
  const auto* studio = active_studio(world);
  const auto* playback = world.get_resource<preview::Playback>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  ShowInputs in;
  if (studio != nullptr) in.spatial = tsr_deck::spatial::arrangement(studio->session().props).is_spatial();
  in.sheet_open = chrome != nullptr && chrome->project_settings;
  in.project_scene = chrome != nullptr && chrome->project_scene();
  const auto node = preview_node(world, in.sheet_open);
  if (playback != nullptr) {
    in.spatial_view = playback->spatial_view;
    in.wait_for_scripts = playback->wait_for_scripts;
  }
  // Being shown depends on this flag, so past the early return below the node, studio, engine and
  // playback pointers are known to be set and are used without further checks.
  in.node = node.has_value() && studio != nullptr && engine != nullptr && playback != nullptr;
  in.browsing = studio != nullptr && sync::history::browsing(world, studio->session().id);
  in.theme_ready = engine != nullptr && engine->theme_ready();
  in.presenting = world.contains_resource<engine::Presenting>();
  in.converted = engine != nullptr && engine->current_slide.has_value();
  const ui::ComputedNode* computed = node ? world.get<ui::ComputedNode>(*node) : nullptr;
  in.node_width = computed != nullptr ? computed->size.x : 0.0F;
  const Shown decision = shows(in);

  // A change of node, as when the sheet opens over the stage, is a teardown too. Nothing is built
  // in the same pass; the redraw brings the next update, which starts on the new node.
  if (state->target_node && (!decision.shown || state->target_node != node)) {
    teardown(world, *state);
    if (decision.shown) redraw(world);
    return;
  }
  if (!decision.shown) return;

  const auto& session = studio->session();
  state->target_node = *node;
  // On the stage the layers float only in the spatial view. A preview that shows merely because
  // scripts are awaited keeps them flat in the slide.
  state->split_depth = in.sheet_open ? in.spatial : (in.spatial ? playback->spatial_view : false);

  // The scene: rebuilt only when a deck or slide property outside the
  // element properties, a master or the scene assets changed.
  std::pair<std::string, std::uint64_t> key{scene_key(session), engine->scene_asset_revision()};
  if (state->space_key != key) {
    // On the first build there is no earlier key to compare with; the space is still unset then,
    // so it differs anyway and the scene is built without this flag.
    const bool asset_changed = state->space_key && state->space_key->second != key.second;
    state->space_key = std::move(key);
    std::optional<tsr_deck::Space> space = tsr_deck::space(session.deck, session.props);
    if (!space) {
      const auto* surface = world.get<slides::SlideSurface>(*node);
      space = fallback_space(session.deck.slides.size(), surface ? surface->slide : deck_model::Slide::new_("preview"));
    }
    // A changed key does not have to mean a changed space. If the result is equal and the assets
    // are the same, the scene and its planes stay as they are.
    if (!(state->space == space) || asset_changed) {
      // Settings built into the spawned planes cannot be adjusted later, so plane, rim and
      // neighbours go, and the node's marker comes off with the forgotten split. Otherwise they
      // stay and are moved to their new placements further down.
      if (!state->space || !same_space_settings(*state->space, *space)) {
        if (state->current_plane && world.is_alive(state->current_plane->first))
          world.despawn(state->current_plane->first);
        state->current_plane.reset();
        state->edge = {};
        state->split.reset();
        if (world.is_alive(*node)) (void)world.remove<depth_planes::WithoutDepthLayers>(*node);
        for (const auto& [i, e] : state->neighbours)
          if (world.is_alive(e)) world.despawn(e);
        state->neighbours.clear();
      }
      tsr_scene::despawn(world, tsr_scene::SceneOwner{tsr_scene::SceneOwner::Preview});
      if (!space->dressing.is_empty()) {
        auto engine_mut = world.resource_mut<engine::Engine>();
        tsr_scene::TextMeshes meshes;
        {
          // The font access ends with this inner block, before the spawn below starts to change
          // the world.
          auto fonts = engine_mut->get().fonts();
          meshes = tsr_scene::text_meshes(fonts.fonts, space->dressing);
        }
        tsr_scene::spawn(world, space->dressing, std::move(meshes),
                         tsr_scene::SceneOwner{tsr_scene::SceneOwner::Preview}, layers());
      }
      state->space = std::move(space);
      // The neighbour key knows nothing of the space, so without this reset the neighbours would
      // keep the placements of the old one.
      state->neighbour_key.reset();
      state->settle_frames = kSettleFrames;
    }
  }
  state = world.get_resource<State>();
  engine = world.get_resource<engine::Engine>();
  // A copy: spawning UI nodes below may move the computed nodes' storage.
  std::optional<ui::ComputedNode> laid_out;
  if (const auto* c = world.get<ui::ComputedNode>(*node)) laid_out = *c;

  const std::size_t index = current_index(*state->space, session.current);
  const auto* camera_spec = at(state->space->cameras, index);
  const auto* placement = at(state->space->transforms, index);
  // A deck without slides has no camera or placement at this index, so none of the drawing parts
  // are built for it.
  if (camera_spec != nullptr && placement != nullptr && laid_out) {
    const auto& props = session.render_props();
    const auto look = tsr_deck::post::post_look(props);
    std::optional<tsr_deck::post::Dof> focus;
    const std::uint64_t slide_key = index < session.deck.slides.size() ? session.deck.slides[index].key : 0;
    if (!tsr_deck::spatial::is_flat(props, slide_key) && look.dof) {
      const auto& p = camera_spec->transform.translation;
      const auto& q = placement->translation;
      const float distance = std::hypot(p.x - q.x, p.y - q.y, p.z - q.z);
      // The setting is a share of the distance from camera to slide: 1 focuses on the slide
      // itself, and 0.5 at a distance of 12 focuses at 6. Flat slides get no focus at all.
      focus = tsr_deck::post::Dof{look.dof->focus * distance, look.dof->aperture};
    }
    // The order of these calls matters: a new camera takes its texture from the target, and the
    // planes' fades name the camera as their viewer.
    target_and_image(world, *state, *node, *laid_out, in.sheet_open);

    CameraSetup setup;
    setup.pose = camera_pose(*state->space, session.current, std::nullopt, playback->next_slide, state->flight);
    const auto* strategy = world.get_resource<ecs::TimeUpdateStrategy>();
    // With any other time strategy the frame deltas do not come from the real clock and say
    // nothing about drawing speed.
    const bool automatic = strategy == nullptr || strategy->kind == ecs::TimeUpdateStrategy::Kind::Automatic;
    const auto [background, background_time] = playback->background();
    const bool moving = playback->animating() || playback->content_transition.has_value() ||
                        (background && !playback->frozen_background);
    // Frames follow each other closely only while something moves; otherwise a delta would include
    // idle time and make the drawing look slow.
    const bool measuring = state->camera.has_value() && state->settle_frames == 0 && automatic && moving;
    const auto* time = world.get_resource<ecs::Time>();
    state->frame_quality.observe(measuring, time ? static_cast<float>(time->delta_secs()) : 0.0F, 60.0F);
    const RenderQuality quality = state->frame_quality.quality;
    const auto post = tsr_scene::post_processing(props, look);
    setup.bloom = preview_bloom(quality, post);
    const auto camera_look = tsr_scene::camera_effects(props, focus);
    setup.effects = quality.camera(camera_look.effects);
    setup.final_effects = engine::final_camera_effects(*engine, props);
    setup.final_effects.set_timeline(background ? background_time : 0.0F);
    if (look.space) {
      const auto c = tsr_scene::colour(*look.space);
      const auto srgb = [](float v) {
        // The standard sRGB transfer curve, applied to a linear channel: 0.5 becomes about 0.735,
        // and 0.002 on the straight part about 0.026. Alpha is passed on unchanged.
        return v <= 0.0031308F ? v * 12.92F : 1.055F * std::pow(v, 1.0F / 2.4F) - 0.055F;
      };
      setup.clear = gpu::Color{srgb(c.r), srgb(c.g), srgb(c.b), c.a};
    } else {
      setup.clear = gpu::Color{0, 0, 0, 1};
    }
    setup.dof = preview_depth_of_field(focus, quality, post);
    place_camera(world, *state, setup);

    current_plane(world, *state, *node, index, *placement);
    neighbours(world, *state, *engine, session, *playback, index, in.sheet_open);
    // The mapping serves the stage; the project sheet's preview does not publish one.
    if (!in.sheet_open) fill_view(world, *state, *engine, *node, *laid_out, setup.pose, *placement);
  }

  // The scene's clock follows the background only while it runs and otherwise keeps its last
  // value, so animated dressing does not jump back to the start.
  if (const auto [background, background_time] = playback->background(); background) {
    auto& clock = world.init_resource<tsr_scene::PreviewClock>();
    if (clock.seconds != background_time) clock.seconds = background_time;
  }
  // Each redraw leads to the next update, so the preview keeps drawing for the whole count even if
  // nothing else asks for a frame, and then goes quiet.
  if (state->settle_frames > 0) {
    --state->settle_frames;
    redraw(world);
  }
}

}  // namespace tessarine::preview3d
