// The presentation's systems: the scene of the show spawned once, input
// counted, the player driven and its frame applied to camera and surfaces,
// neighbour densities raised, and the look's post-processing kept in step.
#include "deck_runtime/present_systems.hpp"

#include "deck_runtime/presenter.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "deck_model/coords.hpp"
#include "deck_model/placement.hpp"
#include "deck_runtime/depth_planes.hpp"
#include "deck_runtime/keyboard.hpp"
#include "deck_runtime/plane_shadows.hpp"
#include "deck_runtime/platform.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_runtime/transitions.hpp"
#include "ecs/render.hpp"
#include "render3d/camera.hpp"
#include "render3d/custom.hpp"
#include "render3d/scene.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace deck_runtime::present {

namespace {

using slides::SlideSurface;
using window::KeyCode;

double now_of(const ecs::World& world) {
  const auto* time = world.get_resource<ecs::Time>();
  return time ? time->elapsed_secs() : 0.0;
}

// The screen slide's transform relative to the camera.
render3d::Transform screen_transform(const deck_model::Slide& slide, float fov_degrees) {
  return editor::placement_transform(deck_model::screen_placement({}, slide.size, fov_degrees));
}

bool msaa_flag(const Presentation& p) { return p.single_stack() && p.deck.objects.empty() && !p.has_scene; }

std::optional<ecs::Entity> only_camera(ecs::World& world) {
  std::optional<ecs::Entity> found;
  for (auto [e, marker] : world.query<ecs::Entity, const PresentCamera>()) {
    (void)marker;
    if (found) return std::nullopt;
    found = e;
  }
  return found;
}

render3d::Transform pose_transform(const player::CameraPose& pose) {
  return {{pose.position.x, pose.position.y, pose.position.z},
          {pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w},
          {1, 1, 1}};
}

void set_visibility(ecs::World& world, ecs::Entity e, render3d::Visibility v) {
  const auto* current = world.get<render3d::Visibility>(e);
  if (!current || *current != v) world.insert(e, v);
}

}  // namespace

ecs::Entity spawn_surface(ecs::World& world, const deck_model::Slide& slide) {
  auto& meshes = *world.get_resource<render3d::Assets<render3d::Mesh>>();
  auto& materials = *world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  auto& images = *world.get_resource<render3d::Assets<render3d::Image>>();
  const auto plane = deck_model::coords::plane_size(slide.size.x, slide.size.y);
  const auto image = images.add(slides::slide_image(slide, 1.0F));
  const auto material = materials.add(slides::slide_material(image, slide));
  const auto mesh = meshes.add(render3d::Mesh::rectangle(plane.x, plane.y));
  const ecs::Entity e = world.spawn(SlideSurface{slide, image, 1.0F},
                                    slides::SourcePlaybackOf{slides::SourcePlayback::Posters},
                                    slides::SlideMaterial{material}, render3d::Mesh3d{mesh},
                                    render3d::MeshMaterial3d{material}, editor::placement_transform(slide.placement));
  if (slide.edge) {
    if (auto rim = slides::slide_edge_fading(*slide.edge, slide.fade.has_value(), meshes, materials, plane.x,
                                             plane.y)) {
      const ecs::Entity child =
          world.spawn(render3d::Mesh3d{rim->mesh}, render3d::MeshMaterial3d{rim->material}, rim->transform, rim->edge);
      world.set_parent(child, e);
    }
  }
  return e;
}

void spawn_presentation(ecs::World& world) {
  auto* p = world.get_resource<Presentation>();
  if (!p || p->spawned) return;
  p->spawned = true;
  const bool single = p->single_stack();
  const auto visible = p->visible_slides(p->start_cue);
  player::CameraPose pose = overview_pose(p->deck);
  if (single && p->start_cue < p->deck.cues.size()) {
    if (const auto* cam = p->deck.camera(p->deck.cues[p->start_cue].camera)) pose = player::CameraPose::from_spec(*cam);
  }
  render3d::Camera3d camera3d;
  camera3d.tonemapping = render3d::Tonemapping::None;
  const ecs::Entity camera =
      world.spawn(PresentCamera{}, window::Camera{}, camera3d,
                  render3d::Projection{render3d::PerspectiveProjection{pose.fov, 1.0F, 0.1F, 1000.0F}},
                  pose_transform(pose), camera_fx::AutoMsaa{!msaa_flag(*p)});
  const float fov_degrees = pose.fov * 57.29578F;
  // Copies: spawning below may move the resource's storage.
  const deck_model::Deck deck = p->deck;
  const auto screens = p->screens;
  for (const auto& slide : deck.slides) {
    const ecs::Entity e = spawn_surface(world, slide);
    slides::AutoDensity density;
    density.decay = true;
    world.insert(e, PresentSurface{slide.id});
    world.insert(e, density);
    const bool screen = screens.contains(slide.id);
    if (screen) {
      world.insert(e, ScreenSurface{});
      world.set_parent(e, camera);
      world.insert(e, screen_transform(slide, fov_degrees));
    } else {
      world.insert(e, depth_planes::DepthPlanes::own(e));
      world.insert(e, depth_planes::WithoutDepthLayers{});
      if (slide.fade) world.insert(e, slides::DistanceFade{camera, *slide.fade});
      auto* shadow_materials = world.get_resource<render3d::Assets<render3d::CustomMaterial>>();
      const auto strength = plane_shadows::strength(slide);
      if (shadow_materials && strength) {
        auto& meshes = *world.get_resource<render3d::Assets<render3d::Mesh>>();
        const auto plane = deck_model::coords::plane_size(slide.size.x, slide.size.y);
        if (auto c = plane_shadows::catcher(std::nullopt, meshes, *shadow_materials, plane.x, plane.y, *strength)) {
          plane_shadows::spawn_catcher(world, e, std::move(*c));
        }
      }
    }
    const bool hidden = (single || screen) && !visible.contains(slide.id);
    world.insert(e, hidden ? render3d::Visibility::Hidden : render3d::Visibility::Inherited);
  }
  // One mid-transition frame of every content transition compiles its
  // pipelines before the show starts.
  for (std::size_t i = 1; i < deck.cues.size(); ++i) {
    const auto& cue = deck.cues[i];
    const auto* from = deck.slide(deck.cues[i - 1].slide);
    const auto* to = deck.slide(cue.slide);
    if (!from || !to || !deck_model::is_content(cue.transition.kind)) continue;
    const bool from_screen = screens.contains(from->id);
    const bool to_screen = screens.contains(to->id);
    deck_model::Slide content =
        from_screen != to_screen
            ? player::screen_frame(cue.transition, from_screen ? *from : *to, from_screen, 0.5F, 0.5F, 0.5F)
            : player::transition_frame(cue.transition, *from, *to, 0.5F, 0.5F, 0.5F);
    content.id = deck_model::SlideId::new_();
    content.screen = false;
    const ecs::Entity warm = spawn_surface(world, content);
    world.insert(warm, WarmSurface{});
    world.insert(warm, render3d::Visibility::Hidden);
  }
}

void read_input(ecs::World& world) {
  auto* input = world.get_resource<PresentInput>();
  if (!input || input->suspended) return;
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  const auto* mouse = world.get_resource<window::MouseButtons>();
  const bool click = mouse && mouse->just_pressed(window::MouseButton::Left);
  bool next = click;
  bool previous = false;
  if (keys) {
    next = next || keys->just_pressed(KeyCode::Space) || keys->just_pressed(KeyCode::ArrowRight) ||
           keys->just_pressed(KeyCode::PageDown) || keys->just_pressed(KeyCode::Enter) ||
           keyboard::arrow_just_pressed(*keys, KeyCode::ArrowDown);
    previous = keys->just_pressed(KeyCode::ArrowLeft) || keys->just_pressed(KeyCode::PageUp) ||
               keys->just_pressed(KeyCode::Backspace) || keyboard::arrow_just_pressed(*keys, KeyCode::ArrowUp);
  }
  if (next) ++input->next;
  if (previous) ++input->previous;
}

namespace {

// Waiting: whether the show may start this frame.
bool ready_to_start(ecs::World& world, Presentation& p, PresentInput& input) {
  ++p.frames_waited;
  const auto hold = [&] {
    p.ready_frames = 0;
    input.next = 0;
    input.previous = 0;
    return false;
  };
  const auto* waiting = world.get_resource<PipelinesWaiting>();
  if (!waiting || waiting->load() != 0) return hold();
  const auto* materials = world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  if (!materials) return hold();
  for (auto [e, surface, sm] : world.query<ecs::Entity, const SlideSurface, const slides::SlideMaterial>()) {
    (void)e;
    const auto* m = materials->get(sm.material);
    if (!m || m->base_color_texture.is_null() || m->base_color_texture != surface.image) return hold();
  }
  ++p.ready_frames;
  if (p.frames_waited < 20 || p.ready_frames < 5) {
    input.next = 0;
    input.previous = 0;
    return false;
  }
  return true;
}

}  // namespace

void drive(ecs::World& world) {
  auto* p = world.get_resource<Presentation>();
  auto* input = world.get_resource<PresentInput>();
  if (!p || !input) return;
  const double now = now_of(world);
  if (!p->player) {
    if (!ready_to_start(world, *p, *input)) return;
    std::vector<ecs::Entity> warm;
    for (auto [e, marker] : world.query<ecs::Entity, const WarmSurface>()) {
      (void)marker;
      warm.push_back(e);
    }
    for (const ecs::Entity e : warm) world.despawn(e);
    p = world.get_resource<Presentation>();
    auto player = player::Player::new_(p->deck, now);
    if (p->start_cue != 0) player.jump_to(p->start_cue, now);
    p->player = std::move(player);
    p->started_at = now;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", now);
    platform::log_line("DECK_PRESENT ready after " + std::to_string(p->frames_waited) + " frames (" + seconds + " s)");
  }
  // Running.
  const std::uint32_t next = std::exchange(input->next, 0);
  for (std::uint32_t i = 0; i < next; ++i) {
    std::unordered_map<deck_model::SlideId, deck_model::Slide> on_screen;
    for (auto [e, present, surface] : world.query<ecs::Entity, const PresentSurface, const SlideSurface>()) {
      (void)e;
      on_screen.insert_or_assign(present.slide, surface.slide);
    }
    const player::SlideLookup lookup = [&](deck_model::SlideId id) -> std::optional<deck_model::Slide> {
      const auto it = on_screen.find(id);
      if (it == on_screen.end()) return std::nullopt;
      return it->second;
    };
    p->player->next(lookup, now);
  }
  const std::uint32_t previous = std::exchange(input->previous, 0);
  for (std::uint32_t i = 0; i < previous; ++i) p->player->previous(now);
  const player::Frame frame = p->player->update(now);

  if (const auto camera = only_camera(world)) {
    if (auto t = world.get_mut<render3d::Transform>(*camera)) {
      const auto pose = pose_transform(frame.pose);
      if (t->read().translation != pose.translation || t->read().rotation != pose.rotation) {
        t->get().translation = pose.translation;
        t->get().rotation = pose.rotation;
      }
    }
    if (auto proj = world.get_mut<render3d::Projection>(*camera)) {
      const auto* persp = std::get_if<render3d::PerspectiveProjection>(&proj->read().value);
      if (persp && persp->fov != frame.pose.fov) {
        std::get<render3d::PerspectiveProjection>(proj->get().value).fov = frame.pose.fov;
      }
    }
  }

  const std::size_t cue = frame.current;
  const bool valid = cue < p->deck.cues.size();
  const deck_model::SlideId cue_slide = valid ? p->deck.cues[cue].slide : deck_model::SlideId{};
  const bool entrance = valid && p->entrance_time(cue_slide, now).has_value();
  const auto key = std::make_tuple(cue, p->deck.cues.size(), p->deck.slides.size());
  if (!p->visible_cache.slides || p->visible_cache.key != key) {
    p->visible_cache = {key, p->visible_slides(cue)};
  }
  const auto& visible = *p->visible_cache.slides;

  std::vector<ecs::Entity> surfaces;
  for (auto [e, present] : world.query<ecs::Entity, const PresentSurface>()) {
    if (!world.has<WarmSurface>(e)) surfaces.push_back(e);
  }
  for (const ecs::Entity e : surfaces) {
    const deck_model::SlideId id = world.get<PresentSurface>(e)->slide;
    // a. media playback
    const auto playback = valid && id == cue_slide
                              ? (p->full_playback ? slides::SourcePlayback::LiveVideos
                                                  : slides::SourcePlayback::LiveWithCamera)
                              : slides::SourcePlayback::Posters;
    const auto* current_playback = world.get<slides::SourcePlaybackOf>(e);
    if (!current_playback || current_playback->value != playback) world.insert(e, slides::SourcePlaybackOf{playback});
    // b. visibility
    bool shown = visible.contains(id);
    bool on_effect = false;
    for (const auto& effect : frame.effects) {
      if (effect.screen == player::ScreenChange::Leave && effect.from_id == id) shown = true;
      if (effect.surface() == id) on_effect = true;
    }
    set_visibility(world, e, shown ? render3d::Visibility::Inherited : render3d::Visibility::Hidden);
    // c. content
    bool fresh = false;
    bool mark = false;
    if ((entrance && id == cue_slide) || on_effect) {
      fresh = true;
      mark = true;
    } else if (p->altered.contains(id)) {
      if (p->entrance_time(id, now)) {
        fresh = true;
      } else {
        if (const auto* deck_slide = p->deck.slide(id)) {
          auto surface = world.get_mut<SlideSurface>(e);
          if (surface && surface->read().slide != *deck_slide) surface->get().slide = *deck_slide;
        }
        p->altered.erase(id);
      }
    }
    if (!fresh) continue;
    // d. fresh content
    if (auto content = p->content(id, frame.effects.slice(), now)) {
      auto surface = world.get_mut<SlideSurface>(e);
      if (surface && surface->read().slide != *content) surface->get().slide = std::move(*content);
    }
    if (mark) {
      p->altered.insert(id);
    } else {
      p->altered.erase(id);
    }
  }
  p->last_frame = frame;
}

void place_screens(ecs::World& world) {
  const auto camera = only_camera(world);
  if (!camera) return;
  const auto* proj = world.get<render3d::Projection>(*camera);
  const auto* persp = proj ? std::get_if<render3d::PerspectiveProjection>(&proj->value) : nullptr;
  if (!persp) return;
  const float fov_degrees = persp->fov * 57.29578F;
  std::vector<ecs::Entity> screens;
  for (auto [e, marker] : world.query<ecs::Entity, const ScreenSurface>()) {
    (void)marker;
    screens.push_back(e);
  }
  for (const ecs::Entity e : screens) {
    const auto* surface = world.get<SlideSurface>(e);
    if (!surface) continue;
    const auto want = screen_transform(surface->slide, fov_degrees);
    auto t = world.get_mut<render3d::Transform>(e);
    if (t && t->read() != want) t->get() = want;
  }
}

void prepare_next(ecs::World& world) {
  auto* p = world.get_resource<Presentation>();
  if (!p || !p->player) return;
  const double now = now_of(world);
  if (p->player->is_transitioning(now) || p->prepared_cue == p->player->current()) return;
  const std::size_t c = p->player->current();
  std::unordered_map<deck_model::SlideId, float> floors;
  if (const auto camera = only_camera(world)) {
    const auto* proj = world.get<render3d::Projection>(*camera);
    const auto* info = world.get<window::CameraTargetInfo>(*camera);
    const std::uint32_t width = info ? info->physical_width : 0;
    const std::uint32_t height = info ? info->physical_height : 0;
    for (std::size_t i = c == 0 ? 0 : c - 1; i <= c + 1; ++i) {
      if (!proj || i >= p->deck.cues.size()) continue;
      const auto& cue = p->deck.cues[i];
      const auto* slide = p->deck.slide(cue.slide);
      const auto* spec = p->deck.camera(cue.camera);
      if (!slide || !spec) continue;
      const auto pose = player::CameraPose::from_spec(*spec);
      const render3d::Mat4 cam = pose_transform(pose).matrix();
      const render3d::Mat4 surface =
          p->is_screen(slide->id) ? cam * screen_transform(*slide, pose.fov * 57.29578F).matrix()
                                  : editor::placement_transform(slide->placement).matrix();
      const auto want = slides::required_density(*slide, render3d::GlobalTransform{surface}, *proj, width, height,
                                                 render3d::GlobalTransform{cam});
      if (want && !std::isnan(*want)) {
        float& floor = floors[slide->id];
        floor = std::max(floor, *want);
      }
    }
  }
  p->prepared_cue = c;
  for (auto [e, present, density] : world.query<ecs::Entity, const PresentSurface, slides::AutoDensity>()) {
    (void)e;
    const auto it = floors.find(present.slide);
    const float floor = it == floors.end() ? 0.0F : it->second;
    if (density.read().floor != floor) density->floor = floor;
  }
}

void apply_post(ecs::World& world) {
  const auto* p = world.get_resource<Presentation>();
  const auto camera = only_camera(world);
  if (!p || !camera) return;
  const ecs::Entity e = *camera;
  // 1. multisampling
  const bool flag = msaa_flag(*p);
  const auto* msaa = world.get<camera_fx::AutoMsaa>(e);
  if (!msaa || msaa->disabled != !flag) world.insert(e, camera_fx::AutoMsaa{!flag});
  // 2. camera effects
  camera_fx::CameraEffects effects = p->quality.camera(p->camera_effects);
  if (effects.volumetric_fog && !effects.fog_volume) {
    std::optional<std::array<float, 3>> lo, hi;
    for (const auto& slide : p->deck.slides) {
      if (slide.screen) continue;
      const std::array<float, 3> t{slide.placement.translation.x, slide.placement.translation.y,
                                   slide.placement.translation.z};
      if (!lo) {
        lo = t;
        hi = t;
      }
      for (int i = 0; i < 3; ++i) {
        (*lo)[i] = std::min((*lo)[i], t[i]);
        (*hi)[i] = std::max((*hi)[i], t[i]);
      }
    }
    if (lo) {
      camera_fx::FogVolumePlacement volume;
      for (int i = 0; i < 3; ++i) {
        volume.center[i] = ((*lo)[i] + (*hi)[i]) / 2;
        volume.size[i] = (*hi)[i] - (*lo)[i] + 20.0F;
      }
      effects.fog_volume = volume;
    }
  }
  const auto* current_effects = world.get<camera_fx::CameraEffects>(e);
  if (!current_effects || !(*current_effects == effects)) world.insert(e, effects);
  // 3. bloom
  const auto bloom = quality_bloom(p->quality, p->post);
  if (!bloom) {
    if (world.has<render3d::Bloom>(e)) {
      (void)world.remove<render3d::Bloom>(e);
      if (!effects.hdr()) {
        if (auto cam3d = world.get_mut<render3d::Camera3d>(e); cam3d && cam3d->read().hdr) cam3d->get().hdr = false;
      }
    }
  } else {
    const auto* have = world.get<render3d::Bloom>(e);
    if (!have || have->intensity != bloom->intensity || have->max_mip_dimension != bloom->max_mip_dimension) {
      world.insert(e, *bloom);
    }
  }
  // 4. depth of field
  const std::size_t cue = p->last_frame ? p->last_frame->current : p->start_cue;
  std::optional<render3d::DepthOfField> dof;
  if (cue < p->deck.cues.size()) {
    if (const auto* spec = p->deck.camera(p->deck.cues[cue].camera)) dof = depth_of_field_for(*spec, p->quality, p->post);
  }
  if (dof) {
    const auto* have = world.get<render3d::DepthOfField>(e);
    if (!have || have->mode != dof->mode || have->focal_distance != dof->focal_distance ||
        have->aperture_f_stops != dof->aperture_f_stops) {
      world.insert(e, *dof);
    }
  } else if (world.has<render3d::DepthOfField>(e)) {
    (void)world.remove<render3d::DepthOfField>(e);
  }
}

void despawn_presentation(ecs::World& world) {
  std::vector<ecs::Entity> gone;
  const auto collect = [&](auto marker) {
    using M = decltype(marker);
    for (auto [e, m] : world.query<ecs::Entity, const M>()) {
      (void)m;
      if (!world.has<ScreenSurface>(e)) gone.push_back(e);
    }
  };
  collect(PresentSurface{});
  collect(WarmSurface{});
  collect(PresentCamera{});
  collect(PresenterUi{});
  for (const ecs::Entity e : gone) {
    if (world.is_alive(e)) world.despawn(e);
  }
}

void count_waiting(ecs::World& render) {
  const auto* cache = render.get_resource<render3d::PipelineCache>();
  const auto* waiting = render.get_resource<PipelinesWaiting>();
  if (cache && waiting) waiting->store(static_cast<std::size_t>(cache->waiting()));
}

void PresentPlugin::build(ecs::App& app) {
  if (!app.is_plugin_added<camera_fx::CameraEffectsPlugin>()) app.add_plugins(camera_fx::CameraEffectsPlugin{});
  const PipelinesWaiting waiting;
  app.insert_resource(waiting);
  app.init_resource<PresentInput>();
  app.add_systems(ecs::Startup, ecs::system("deck_runtime::present::spawn_presentation", spawn_presentation)
                                    .run_if(ecs::resource_exists<Presentation>()));
  app.add_systems(ecs::Update, ecs::chain(ecs::system("deck_runtime::present::spawn_presentation", spawn_presentation),
                                          ecs::system("deck_runtime::present::read_input", read_input),
                                          ecs::system("deck_runtime::present::drive", drive),
                                          ecs::system("deck_runtime::present::place_screens", place_screens),
                                          ecs::system("deck_runtime::present::prepare_next", prepare_next))
                                   .in_set(PresentSystems::set())
                                   .run_if(ecs::resource_exists<Presentation>()));
  app.add_systems(ecs::Update, ecs::system("deck_runtime::present::apply_post", apply_post)
                                   .in_set(PresentPostProcessing::set())
                                   .after(PresentSystems::set())
                                   .before(camera_fx::CameraEffectsSystems::set())
                                   .run_if(ecs::resource_exists<Presentation>()));
  app.add_systems(ecs::Update, ecs::system("deck_runtime::present::despawn_presentation", despawn_presentation)
                                   .run_if(ecs::not_(ecs::resource_exists<Presentation>())));
  if (with_presenter) {
    app.add_systems(ecs::Update, ecs::chain(ecs::system("deck_runtime::present::presenter::spawn", presenter::spawn),
                                            ecs::system("deck_runtime::present::presenter::update", presenter::update))
                                     .in_set(PresenterSystems::set())
                                     .after(PresentSystems::set())
                                     .run_if(ecs::resource_exists<Presentation>()));
  }
  if (ecs::SubApp* render = ecs::render_app(app)) {
    render->world().insert_resource(waiting);
    render->add_systems(ecs::Render, ecs::system("deck_runtime::present::count_waiting", count_waiting)
                                         .in_set(ecs::RenderSet::cleanup()));
  }
}

}  // namespace deck_runtime::present
