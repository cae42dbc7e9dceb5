// A running presentation frame by frame: keys and clicks step the builds of
// the current slide or ask the runtime's player for another slide, the
// overview's cursor and jumps, ending with the window restored, then the
// current slide's frame written to its surface when it changed.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "deck_interact/pick.hpp"
#include "deck_interact/view.hpp"
#include "deck_model/coords.hpp"
#include "deck_runtime/keyboard.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_runtime/webcam.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/autoplay.hpp"
#include "tessarine/engine/links.hpp"
#include "tessarine/engine/media.hpp"
#include "tessarine/engine/present_motion.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/hud.hpp"
#include "tessarine/hud/webcam.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/scripting/host.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/scene.hpp"
#include "render3d/camera.hpp"
#include "render3d/scene.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/input.hpp"

namespace tessarine::engine {

namespace {

using window::KeyCode;
namespace doc = tsr_document_session::document;

// Takes the first entity the query yields and stops there. None when no primary window exists, so
// callers test the result before they use it.
std::optional<ecs::Entity> primary_window(ecs::World& world) {
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) return e;
  return std::nullopt;
}

// Empty without a primary window or when that window reports no cursor position. The value is in
// the window's physical pixels, the same unit slide_point expects for its `at`.
std::optional<std::pair<float, float>> cursor(ecs::World& world) {
  const auto primary = primary_window(world);
  const auto* win = primary ? world.get<window::Window>(*primary) : nullptr;
  return win == nullptr ? std::nullopt : win->cursor_position;
}

// The point of the current slide under a window position (the cursor when
// none is given): a ray through the presentation camera's viewport onto the
// slide's surface. None off the slide, without a perspective presentation
// camera or without the current surface.
std::optional<std::pair<deck_model::Vec2, const deck_model::Slide*>> slide_point(
    ecs::World& world, const Presenting& s, std::optional<std::pair<float, float>> at = std::nullopt) {
  // The window is needed even when a position is passed in, because its physical size stands in
  // for a camera without a viewport. The slide pointer in the result points into the surface's
  // component, not at a copy, so use it before that surface is written or despawned.
  const auto primary = primary_window(world);
  const auto* win = primary ? world.get<window::Window>(*primary) : nullptr;
  if (!at && win != nullptr) at = win->cursor_position;
  if (win == nullptr || !at) return std::nullopt;
  std::optional<ecs::Entity> camera;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<deck_runtime::present::PresentCamera>>()) {
    camera = e;
    break;
  }
  if (!camera) return std::nullopt;
  const auto* c = world.get<window::Camera>(*camera);
  const auto* projection = world.get<render3d::Projection>(*camera);
  const auto* placed = world.get<render3d::GlobalTransform>(*camera);
  const auto* perspective =
      projection ? std::get_if<render3d::PerspectiveProjection>(&projection->value) : nullptr;
  if (c == nullptr || perspective == nullptr || placed == nullptr) return std::nullopt;
  // Cursor positions and viewports are both in physical pixels.
  const window::Viewport area = c->viewport.value_or(
      window::Viewport{0, 0, win->resolution.physical_width, win->resolution.physical_height, 0.0F, 1.0F});
  if (area.width == 0 || area.height == 0) return std::nullopt;
  // Makes the position relative to the viewport, which matters once the slide sits between bars.
  // In a 1920x1200 window the viewport starts at y 60, so a cursor at y 660 becomes 600, and one
  // at y 30 becomes -30 and is rejected by the next test.
  const float x = at->first - static_cast<float>(area.x);
  const float y = at->second - static_cast<float>(area.y);
  if (x < 0.0F || y < 0.0F || x > static_cast<float>(area.width) || y > static_cast<float>(area.height))
    return std::nullopt;
  const deck_model::SlideId id = s.slide_id();
  // Searches for the surface of the slide at the presented position. A surface lacking its slide
  // or transform is passed over, but once a usable one is found its answer is final: a ray that
  // misses it ends the search with none.
  for (auto [e, surface] : world.query<ecs::Entity, const deck_runtime::present::PresentSurface>()) {
    if (surface.slide != id) continue;
    const auto* shown = world.get<deck_runtime::slides::SlideSurface>(e);
    const auto* surface_at = world.get<render3d::GlobalTransform>(e);
    if (shown == nullptr || surface_at == nullptr) continue;
    const auto hit = scripting::host::slide_point(perspective->fov, placed->matrix, surface_at->matrix,
                                                  shown->slide.size, x, y, static_cast<float>(area.width),
                                                  static_cast<float>(area.height));
    if (!hit) return std::nullopt;
    return std::pair{deck_model::Vec2{hit->first, hit->second}, &shown->slide};
  }
  return std::nullopt;
}

// The presentation link under the cursor (or that window position) on the
// current slide.
std::optional<platform::PresentationLink> link_under_cursor(
    ecs::World& world, const Presenting& s, std::optional<std::pair<float, float>> at = std::nullopt) {
  // Uses slide_point for the hit, then tests links against the slide held by the surface, which is
  // the slide as last drawn. The engine is needed only for its fonts, and without it no link is
  // found.
  const auto point = slide_point(world, s, at);
  auto* engine = world.get_resource<Engine>();
  if (!point || engine == nullptr) return std::nullopt;
  auto fonts = engine->fonts();
  return links::at(*point->second, point->first, fonts.fonts);
}

// Moves the state out of its resource first, because the saved window, the slide list and the
// position are still read after the resource is removed. Presenting must exist when this is
// called. Pointers a caller holds to Presenting or Presentation are dead afterwards, so
// present_drive returns straight away.
void end_presentation(ecs::World& world) {
  Presenting presenting = std::move(*world.get_resource<Presenting>());
  // Drops only the session. The host itself stays in the world for a later presentation.
  if (auto* host = world.get_resource<scripting::host::ScriptHost>()) host->session.reset();
  // Runs before the removals below, while the world still has the Presentation and the Look, and
  // works on the moved-out state.
  motion_end(world, presenting);
  (void)world.remove_resource<deck_runtime::present::Presentation>();
  (void)world.remove_resource<Presenting>();
  (void)world.remove_resource<Autoplay>();
  (void)world.remove_resource<tsr_scene::Look>();
  tsr_scene::despawn(world, {tsr_scene::SceneOwner::Presentation});
  (void)world.remove_resource<hud::Hud>();
  // Entities are collected before the first despawn, so the queries are not walked while their
  // contents change. One carrying both markers lands in the list twice, which is why each is
  // checked for being alive before it is despawned.
  std::vector<ecs::Entity> backdrops;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<PresentBackdrop>>()) backdrops.push_back(e);
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<hud::PresentUi>>()) backdrops.push_back(e);
  for (ecs::Entity e : backdrops)
    if (world.is_alive(e)) world.despawn(e);
  // This resource outlives the presentation, so step requests still counted in it are cleared
  // here. Otherwise they would be waiting when the next presentation starts.
  if (auto* input = world.get_resource<deck_runtime::present::PresentInput>()) {
    input->suspended = false;
    input->next = 0;
    input->previous = 0;
  }
  // The feed goes idle unless the settings preview still shows it.
  const auto* settings = world.get_resource<settings::Settings>();
  if (const auto* feed = world.get_resource<deck_runtime::webcam::WebcamFeed>();
      feed != nullptr && feed->request && !(settings != nullptr && settings->webcam_preview()))
    world.resource_mut<deck_runtime::webcam::WebcamFeed>()->get().stop();
  if (auto placement = world.resource_mut<hud::webcam::Placement>(); placement && placement->read().value != 0)
    placement->get().value = 0;
  // The cursor shows again over the editor.
  if (const auto e = primary_window(world))
    if (const auto* icon = world.get<window::CursorIcon>(*e); icon != nullptr && icon->name == "none")
      world.insert(*e, window::CursorIcon{"default"});
  // A recording leaves the window as it is. Otherwise a saved window gives back its mode, and its
  // position only if that mode was windowed; without one just the fullscreen flag is restored.
  // Each field is compared first, so an unchanged window is not written.
  if (!presenting.recording) {
    if (const auto e = primary_window(world)) {
      if (auto w = world.get_mut<window::Window>(*e)) {
        if (!presenting.saved_window) {
          platform::native::set_fullscreen(*w, presenting.was_fullscreen);
        } else {
          if (w->read().mode != presenting.saved_window->mode) w->get().mode = presenting.saved_window->mode;
          if (presenting.saved_window->mode == window::WindowMode::Windowed &&
              w->read().position != presenting.saved_window->position)
            w->get().position = presenting.saved_window->position;
        }
      }
    }
  }
  // Back in the editor at the slide presented last.
  const auto entity = doc::active_document_entity(world);
  // The presentation is already torn down at this point. Returning here, or at the test below,
  // only means that the editor stays on the slide it had.
  if (!entity || !world.is_alive(*entity)) return;
  auto studio = world.get_mut<state::Studio>(*entity);
  auto document = world.get_mut<doc::EditorDocument>(*entity);
  auto playback = world.resource_mut<preview::Playback>();
  if (!studio || !document || !playback) return;
  // The editor wants an index into the document, while `position` counts presented slides, and the
  // two can differ. If the presented slides have document indexes 0, 2 and 3, position 1 leads to
  // slide 2. A recording gives its document index directly, and a position past the end keeps the
  // editor's current slide.
  std::size_t slide = (*studio)->session().current;
  if (presenting.recording) {
    slide = *presenting.recording;
  } else if (presenting.position < presenting.slides.size()) {
    slide = presenting.slides[presenting.position].index;
  }
  preview::goto_slide(studio->get(), playback->get(), document->get().editor, static_cast<std::int64_t>(slide),
                      false);
}

// False without a player, so callers need no test of their own for it.
bool transition_runs(const deck_runtime::present::Presentation& p, double now) {
  return p.player && p.player->is_transitioning(now);
}

// Step 3 of the frame key: a build of a done step still runs, or one
// repeats forever.
bool animating(const Presenting& s) {
  // Tells frame_state whether the pose depends on the clock, and present_frames whether more
  // frames are needed. A position past the end counts as still.
  if (s.position >= s.slides.size()) return false;
  const auto& slide = s.slides[s.position];
  const std::size_t done = std::min<std::size_t>(slide.steps.size(), s.clock.step);
  for (std::size_t i = 0; i < done; ++i)
    for (const auto& build : slide.steps[i].builds)
      if (tsr_model::anim::Anim::repeats_forever(build.anim)) return true;
  // A clock whose time is not finite has no build left to wait for. Builds that repeat forever
  // were answered above, so they count as running even then.
  if (!std::isfinite(s.clock.time)) return false;
  // After a step back `clock.step` is the index of the step being undone, so its duration alone
  // decides. Going forward, any done step may still run: with durations 0.5 and 1.2, both steps
  // done and the clock at 0.8, the second one keeps this true until the time reaches 1.2.
  if (s.clock.backward()) {
    return s.clock.step < slide.durations.size() && slide.durations[s.clock.step] > s.clock.time;
  }
  const std::size_t n = std::min<std::size_t>(slide.durations.size(), s.clock.step);
  for (std::size_t i = 0; i < n; ++i)
    if (slide.durations[i] > s.clock.time) return true;
  return false;
}

// The posed current slide, reused while its key is unchanged.
deck_model::Slide frame_state(Presenting& s, float dt) {
  // The time is read before dt is added. write_frame takes its own copy before calling here, so
  // the current slide and the others are drawn at the same procedural time. The caller has to make
  // sure that `position` is a valid slide.
  const float procedural_time = s.procedural_clock;
  s.procedural_clock += dt;
  const bool anim = animating(s);
  // A slide without an entry in `procedural` counts as procedural, which costs extra poses but
  // cannot leave a moving background frozen. present_frames uses the same rule.
  const bool procedural = s.position >= s.procedural.size() || s.procedural[s.position];
  s.frame_key = FrameKey{anim,           s.clock.time, procedural,      procedural_time,
                         s.position,     s.clock.step, s.generation,    s.clock.backward()};
  // The cached frame is taken out, so it can be moved to the caller instead of copied. write_frame
  // stores the frame again at its end; leaving early between the two would only lose the cache.
  auto last = std::exchange(s.last_frame, std::nullopt);
  if (last) {
    const auto& k = last->first;
    // The clock time counts only while a build animates, and the procedural time only for a
    // procedural slide. A still slide at clock 4.0 therefore keeps its pose at 4.016, although its
    // clock goes on. A change of step, slide, generation or direction always poses again.
    const bool same = k.step == s.frame_key.step && k.position == s.frame_key.position &&
                      k.generation == s.frame_key.generation && k.backward == s.frame_key.backward &&
                      ((k.animating == true && anim && k.clock_time == s.frame_key.clock_time) ||
                       (k.animating != true && !anim)) &&
                      ((k.procedural && procedural && k.procedural_time == procedural_time) ||
                       (!k.procedural && !procedural));
    if (same) return std::move(last->second);
  }
  const auto& slide = s.slides[s.position];
  auto posed = tsr_deck::pose::pose_builds(slide.slide, slide.map, s.clock.state(slide.steps, std::nullopt), true);
  if (procedural) posed.set_procedural_time(procedural_time);
  return posed;
}

// Writes the current slide's frame to its surface when it differs, and the
// other slides whose look changed: those before the current one complete,
// the others before their first build. The runtime draws surfaces under a
// slide effect or an entrance itself. `scripted` draws the scripts' writes
// onto a copy of slide k before it is written.
using Scripted = ScriptedSlide;
void write_frame(ecs::World& world, Presenting& s, const deck_runtime::present::Presentation& p, double now,
                 float dt, const Scripted& scripted) {
  if (s.position >= s.slides.size()) return;
  const std::size_t effects = p.last_frame ? p.last_frame->effects.size() : 0;
  const bool single = p.single_stack();
  // A move or another effect count changes what every screen shows, unless
  // one stack shows one slide at a time.
  const bool moved = !single && !(s.shown_position == s.position && s.effect_count == effects);
  // Recorded at once, so `moved` is true for one frame per change. Resetting `shown_position`
  // elsewhere makes the next call treat the slide as newly reached, which present_drive uses after
  // script changes.
  s.shown_position = s.position;
  s.effect_count = effects;
  const float procedural_time = s.procedural_clock;
  deck_model::Slide frame = frame_state(s, dt);
  const bool transition = transition_runs(p, now);
  // An empty `visible` means no filter, not that nothing is visible. The set is built only outside
  // a transition, for an animated deck that is not a single stack. It also takes in the neighbours
  // of the current slide, so at position 4 of 10 slides 3, 4 and 5 are in it even when no camera
  // sees them.
  s.visible.reset();
  if (!transition && s.animated && !single) {
    std::unordered_set<deck_model::SlideId> seen;
    for (auto [e, surface, view] :
         world.query<ecs::Entity, const deck_runtime::present::PresentSurface, const render3d::ViewVisibility>())
      if (view.visible) seen.insert(surface.slide);
    for (std::size_t i = s.position == 0 ? 0 : s.position - 1; i <= s.position + 1 && i < s.slides.size(); ++i)
      seen.insert(s.slides[i].id);
    s.visible = std::move(seen);
  }
  const deck_model::SlideId id = s.slides[s.position].id;
  const auto under_effect = [&](deck_model::SlideId slide) {
    if (p.last_frame)
      for (const auto& effect : p.last_frame->effects)
        if (effect.surface() == slide) return true;
    return false;
  };
  const bool on_effect = p.entrance_time(id, now).has_value() || under_effect(id);
  // A slide showing an animated SVG is never treated as already drawn, because its picture can
  // change while the key stays the same.
  const bool same_key = s.drawn_key && *s.drawn_key == s.frame_key && !shows_animated_svg(s);
  // Takes the slide by value, since scripts and the muting both edit it. Muting comes after the
  // scripts, so it has the last word on the videos. The result is compared through `read()` before
  // `get()` is called, which keeps an equal slide from being marked as changed.
  const auto write = [&](ecs::Entity e, std::size_t k, deck_model::Slide shown) {
    auto slide = world.get_mut<deck_runtime::slides::SlideSurface>(e);
    if (!slide) return;
    if (scripted) scripted(k, shown);
    if (s.muted) set_video_muted(shown.layers, *s.muted);
    if (slide->read().slide != shown) slide->get().slide = std::move(shown);
  };
  // Gathered up front because `write` fetches surfaces mutably, which should not happen while the
  // query is being walked. Warm surfaces are left out and so are not written by this function.
  std::vector<std::pair<ecs::Entity, deck_model::SlideId>> surfaces;
  for (auto [e, surface] : world.query<ecs::Entity, const deck_runtime::present::PresentSurface>())
    if (!world.has<deck_runtime::present::WarmSurface>(e)) surfaces.emplace_back(e, surface.slide);
  // The current slide waits while the runtime draws it under an effect or an entrance.
  // `motion_surface` edits a copy for each surface, so `frame` keeps the plain pose that goes back
  // into the cache at the end.
  if (!on_effect && (!same_key || moved)) {
    for (const auto& [e, slide] : surfaces) {
      if (slide != id) continue;
      deck_model::Slide shown = frame;
      motion_surface(world, s, shown, transition, dt);
      write(e, s.position, std::move(shown));
    }
    s.drawn_key = s.frame_key;
  } else if (on_effect) {
    // Written again once the effect ends.
    s.drawn_key.reset();
  }
  // The remaining slides are written in full when something moved, and otherwise only for their
  // procedural backgrounds. Screens and slides under an effect or entrance are left alone.
  if (!single && (moved || s.animated)) {
    for (const auto& [e, slide] : surfaces) {
      if (slide == id || p.is_screen(slide) || under_effect(slide) || p.entrance_time(slide, now)) continue;
      const auto it = std::ranges::find(s.slides, slide, &PresentedSlide::id);
      if (it == s.slides.end()) continue;
      const auto k = static_cast<std::size_t>(it - s.slides.begin());
      // Here a missing `procedural` entry means the slide is skipped, the reverse of the rule for
      // the current slide, since a slide in the background is redrawn only when it is known to be
      // moving.
      if (!moved && (k >= s.procedural.size() || !s.procedural[k] || (s.visible && !s.visible->contains(slide))))
        continue;
      // For a slide already passed, the stored completed pose is used. A later one is read from
      // the runtime's deck instead, and skipped if the deck does not have it.
      const deck_model::Slide* source = &it->completed;
      if (k > s.position) {
        source = p.deck.slide(slide);
        if (source == nullptr) continue;
      }
      deck_model::Slide shown = *source;
      shown.set_procedural_time(procedural_time);
      write(e, k, std::move(shown));
    }
  }
  // Stored even when no surface was written, because frame_state emptied the cache and looks for
  // this entry on the next frame.
  s.last_frame.emplace(s.frame_key, std::move(frame));
}

}  // namespace

// Coming from a later slide, or from the same one, the new slide is held with its steps done, so
// stepping back continues from its end: going from slide 5 to slide 4 with 3 steps holds step 3.
// Coming from an earlier slide it starts at step 0, and `auto_builds` lets its first step start by
// itself.
void arrive_at(Presenting& s, std::size_t index) {
  const std::size_t previous = s.position;
  s.position = index;
  s.clock = tsr_deck::pose::BuildClock{};
  if (previous >= index && index < s.slides.size())
    s.clock.hold(static_cast<std::uint32_t>(s.slides[index].steps.size()));
  s.auto_builds = previous < index;
  motion_arrived(s);
}

// True means that the caller should count one forward step, so automatic advance goes through the
// same builds as a key press. Without a slide delay it is off and the timer is not consulted.
bool autoplay_click(Presenting& presenting, Autoplay& autoplay, const export_::timing::PlayMoment& moment, float dt) {
  if (!autoplay.slide_delay) return false;
  // Splits off whole seconds before dividing the rest, so 1.5 s becomes 1 plus 500000000 / 1e9.
  const auto seconds = [](std::chrono::nanoseconds d) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    return static_cast<float>(static_cast<double>(whole.count()) + static_cast<double>((d - whole).count()) / 1e9);
  };
  switch (autoplay.advance_timer.decide(moment, dt, seconds(*autoplay.slide_delay), seconds(autoplay.build_delay))) {
    case export_::timing::Decision::Advance: return true;
    case export_::timing::Decision::Wait: return false;
    case export_::timing::Decision::Finish:
      // Neither outcome acts at once. present_drive handles jumps and the end before it reaches
      // the autoplay step, so both take effect on its next run. present_frames counts them as
      // busy, which makes sure that run comes.
      if (autoplay.loops) {
        presenting.pending_jump = autoplay.loop_to;
        presenting.procedural_clock = 0.0F;
      } else {
        presenting.ended = true;
      }
      return false;
  }
  return false;
}

void present_drive(ecs::World& world) {
  // Both resources are dereferenced without further tests below, so the function does nothing
  // unless both are there.
  if (!world.contains_resource<deck_runtime::present::Presentation>() || !world.contains_resource<Presenting>())
    return;
  const auto* time = world.get_resource<ecs::Time>();
  const double now = time ? time->elapsed_secs() : 0.0;
  const float dt = time ? static_cast<float>(time->delta_secs()) : 0.0F;
  const window::KeyCodeInput empty_keys;
  const window::MouseButtons empty_mouse;
  auto* s = world.get_resource<Presenting>();
  const auto* real_keys = world.get_resource<window::KeyCodeInput>();
  const auto* real_mouse = world.get_resource<window::MouseButtons>();
  // A recording ignores the user.
  const window::KeyCodeInput& keys = s->recording || !real_keys ? empty_keys : *real_keys;
  const window::MouseButtons& mouse = s->recording || !real_mouse ? empty_mouse : *real_mouse;

  // Escape closes the overview first, and a second press ends the presentation. A recording sees
  // the empty key set, so it ends only through `ended`.
  if (keys.just_pressed(KeyCode::Escape) && s->overview) {
    s->overview = false;
  } else if (keys.just_pressed(KeyCode::Escape) || s->ended) {
    // The pointer `s` refers to the removed resource after this call, so nothing may follow but
    // the return.
    end_presentation(world);
    return;
  }
  if (keys.just_pressed(KeyCode::KeyF)) {
    if (const auto e = primary_window(world))
      if (auto w = world.get_mut<window::Window>(*e))
        platform::native::set_fullscreen(*w, !platform::native::is_fullscreen(w->read()));
  }
  if (keys.just_pressed(KeyCode::KeyG)) s->toggle_overview();

  auto* p = world.get_resource<deck_runtime::present::Presentation>();
  auto* input = world.get_resource<deck_runtime::present::PresentInput>();
  // Escape, F and G above work even before the player runs. From here on the player is
  // dereferenced freely, which relies on this test.
  if (!p->is_running() || p->deck.cues.empty() || input == nullptr) return;
  auto* autoplay = world.get_resource<Autoplay>();
  // Set on the first running frame and then kept. The bar's timer in present_frames counts its
  // seconds from it.
  if (!s->started_at) s->started_at = now;
  const std::size_t count = s->slides.size();
  auto* host = world.get_resource<scripting::host::ScriptHost>();
  scripting::host::Session* session = host != nullptr && host->session ? &*host->session : nullptr;
  const auto document = doc::active_document_entity(world);
  const auto* studio = document ? world.get<state::Studio>(*document) : nullptr;
  // From here a session implies a studio and an active document. The later uses of `*studio` and
  // `*document` under `session` depend on this.
  if (studio == nullptr) session = nullptr;
  // Every slide shown, on the audience's screen, the presenter's or a
  // remote one, carries the scripts' writes.
  Scripted scripted;
  // Turns a presented position into the document slide whose key the scripts use, and checks both
  // indexes. Without a session the function stays empty, which is why `write` tests it before
  // calling. It refers to locals of this call, so it must not be kept beyond the frame.
  if (session)
    scripted = [&, slides = &(*studio)->deck.slides](std::size_t k, deck_model::Slide& shown) {
      if (k < s->slides.size() && s->slides[k].index < slides->size())
        session->apply((*slides)[s->slides[k].index].key, shown, s->slides[k].map, now);
    };
  // A co-presenter's key through the live room counts like its key, once.
  const std::optional<KeyCode> queued = std::exchange(s->remote.key, std::nullopt);
  // Used for the overview's arrows. Choosing a slide with Enter or Space is left to the local
  // keyboard, and the stepping code further down tests `queued` itself.
  const auto pressed = [&](KeyCode k) { return keys.just_pressed(k) || queued == k; };

  if (s->overview) {
    // Rows are four slides wide, and a move that would leave the list is ignored rather than
    // clamped. With 10 slides, Down takes cursor 5 to 9, but cursor 7 stays because 11 is past the
    // end.
    std::size_t& cursor = s->overview_cursor;
    if (pressed(KeyCode::ArrowLeft) && cursor >= 1) cursor -= 1;
    if (pressed(KeyCode::ArrowRight) && cursor + 1 < count) cursor += 1;
    if (pressed(KeyCode::ArrowUp) && cursor >= 4) cursor -= 4;
    if (pressed(KeyCode::ArrowDown) && cursor + 4 < count) cursor += 4;
    // The jump is picked up by the block right below, in this same frame.
    if (keys.just_pressed(KeyCode::Enter) || keys.just_pressed(KeyCode::NumpadEnter) ||
        keys.just_pressed(KeyCode::Space))
      s->pending_jump = cursor;
  }
  if (s->pending_jump) {
    // The request is consumed even when its index is out of range, and then the frame goes on as
    // usual.
    const std::size_t j = *std::exchange(s->pending_jump, std::nullopt);
    if (j < count) {
      // The loop does not stop at the first match, so a slide with several cues is entered at its
      // last one: for cues on slides A, B, B, C a jump to B picks cue 2. Without a match the jump
      // goes to cue 0.
      std::size_t cue = 0;
      for (std::size_t i = 0; i < p->deck.cues.size(); ++i)
        if (p->deck.cues[i].slide == s->slides[j].id) cue = i;
      p->player->jump_to(cue, now);
      // Set here instead of leaving it to the block that follows the player. That block calls
      // arrive_at, which would hold an earlier slide with its builds done, while a jump starts the
      // slide at its first step in either direction.
      s->position = j;
      s->clock = tsr_deck::pose::BuildClock{};
      s->drawn_key.reset();
      s->settle_frames = std::max<std::uint32_t>(s->settle_frames, 8);
      s->auto_builds = true;
      if (autoplay) autoplay->restart();
      motion_arrived(*s);
      s->overview = false;
      s->forward_pending = 0;
      s->back_pending = 0;
      // Disarmed so that the press which picked the slide does not also step it. The mouse is
      // armed again at the end of the click handling on a later frame.
      s->mouse_armed = false;
      if (session) session->jumped();
      return;
    }
  }
  // While the overview is open, steps asked for elsewhere are dropped and the automatic advance
  // keeps restarting, so closing it neither jumps ahead nor cuts the slide's delay short.
  if (s->overview) {
    s->forward_pending = 0;
    s->back_pending = 0;
    if (autoplay) autoplay->restart();
    remote_view(*s, *p, false, scripted);
    return;
  }

  // Follow the player to the slide the audience sees.
  const bool transition = transition_runs(*p, now);
  // The player works in cues, the rest of this function in presented slides. Moving between two
  // cues of one slide changes no position and so keeps its builds.
  std::size_t seen = p->player->current();
  if (seen < p->deck.cues.size()) {
    const auto id = p->deck.cues[seen].slide;
    const auto it = std::ranges::find(s->slides, id, &PresentedSlide::id);
    if (it != s->slides.end()) {
      const auto index = static_cast<std::size_t>(it - s->slides.begin());
      if (index != s->position) {
        // Has to be read before arrive_at overwrites the position.
        const bool back = index < s->position;
        arrive_at(*s, index);
        if (autoplay) autoplay->restart();
        // Going back finds the slide as its scripts' checkpoint left it.
        if (const auto cue = session && back ? script_cue(*session, *s, index) : std::nullopt)
          if (const auto builds = session->checkpoint_builds(*cue)) {
            // Replaces the hold that arrive_at made with the steps the scripts recorded. It is
            // capped by the slide's own steps, so a checkpoint of 5 on a slide with 3 holds 3.
            s->clock = tsr_deck::pose::BuildClock{};
            s->clock.hold(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(*builds, s->slides[index].steps.size())));
          }
      }
    }
  }
  auto& current = s->slides[s->position];
  // Waits for the transition to end and then clears the flag whether or not a step starts, so this
  // is tried once per arrival.
  if (s->auto_builds && !transition) {
    s->auto_builds = false;
    if (s->clock.step == 0 && !current.steps.empty() &&
        tsr_model::anim::starts_by_itself(current.steps.front(), 0))
      s->clock.advance();
  }
  // Added before the input below is applied, so a step taken by a key or click this frame does not
  // have this frame's dt added after it.
  s->clock.time += dt;

  // A counted click opens the link under it, else it steps; a press on the
  // presenting bar is the bar's. A cue with swipe scripts waits for the
  // release to tell a click from a swipe; one with only click scripts takes
  // the click on the press.
  std::uint32_t forward = 0;
  // Returns whether the click should still count as a step: false once it has opened a link.
  const auto engine_click = [&](std::optional<std::pair<float, float>> at) {
    if (const auto link = link_under_cursor(world, *s, at)) {
      platform::native::open_presentation_link(*link);
      return false;
    }
    return true;
  };
  const bool left_pressed = mouse.just_pressed(window::MouseButton::Left) && !hud::pointer_on_hud(world);
  // Plain values rather than an optional: g++ 12 warns about an optional
  // index read under its own test.
  std::size_t cue_index = 0;
  bool on_cue = false;
  if (session)
    if (const auto found = script_cue(*session, *s, s->position)) {
      cue_index = *found;
      on_cue = true;
    }
  scripting::host::Gesture gesture;
  bool counted_click = false;
  // The swipe case comes first because it needs the press and the release, and it leaves the
  // gesture empty until the session has decided. In the other case a press is settled at once. If
  // the cursor position is unknown, a click script cannot be asked and the press falls through to
  // the link test.
  if (on_cue && session->wants_swipes(cue_index)) {
    gesture = session->track_press(left_pressed, mouse.just_released(window::MouseButton::Left), cursor(world),
                                   s->mouse_armed, now);
  } else if (s->mouse_armed && left_pressed) {
    // Kept apart from `forward` because a click that opens a link adds no step but still restarts
    // the automatic advance.
    counted_click = true;
    const auto at = cursor(world);
    if (on_cue && at && session->wants_clicks(cue_index)) {
      gesture = {scripting::host::Gesture::Kind::Click, tsr_model::scripts::SwipeDirection::Any, at->first,
                 at->second};
    } else if (engine_click(std::nullopt)) {
      forward += 1;
    }
  }
  // A press is not counted on the first frame that gets here after a jump, since this is set only
  // after the test above.
  s->mouse_armed = true;
  // Keys pressed together give one step, as they share one condition. A click and steps left over
  // from the previous frame are added on top.
  if (queued == KeyCode::ArrowRight || keys.just_pressed(KeyCode::Space) || keys.just_pressed(KeyCode::ArrowRight) ||
      keys.just_pressed(KeyCode::PageDown) || keys.just_pressed(KeyCode::Enter) ||
      deck_runtime::keyboard::arrow_just_pressed(keys, KeyCode::ArrowDown))
    forward += 1;
  forward += std::exchange(s->forward_pending, 0);
  std::uint32_t back = std::exchange(s->back_pending, 0);
  if (queued == KeyCode::ArrowLeft || keys.just_pressed(KeyCode::ArrowLeft) || keys.just_pressed(KeyCode::PageUp) ||
      keys.just_pressed(KeyCode::Backspace) || deck_runtime::keyboard::arrow_just_pressed(keys, KeyCode::ArrowUp))
    back += 1;
  // Automatic advance waits again after any step, click or swipe.
  if (autoplay && autoplay->on()) {
    if (forward > 0 || back > 0 || gesture.kind != scripting::host::Gesture::Kind::None || counted_click) {
      autoplay->restart();
    } else {
      bool video = false;
      const auto id = current.id;
      const auto* diagnostics = world.get_resource<deck_runtime::live_sources::SlideDiagnostics>();
      if (diagnostics != nullptr)
        for (const auto& [e, surface, marker] :
             world.query<ecs::Entity, const deck_runtime::slides::SlideSurface, const deck_runtime::present::PresentSurface>()) {
          (void)e;
          if (marker.slide == id) video = export_::timing::video_playing(surface, diagnostics->snapshot());
        }
      // The advance is added to `forward`, so it finishes the builds of the slide before it asks
      // for the next one.
      if (autoplay_click(*s, *autoplay, export_::timing::moment(*p, *s, video, now), dt)) forward += 1;
    }
  }
  // Spends builds first and asks for another slide only when none are left. With 3 steps, the
  // clock at step 2 and two forward steps, the first reaches step 3 and the second raises `next`.
  // The position does not change here; it follows the player on a later frame.
  for (std::uint32_t i = 0; i < forward; ++i) {
    if (s->clock.step < current.steps.size()) {
      s->clock.advance();
    } else {
      input->next += 1;
    }
  }
  for (std::uint32_t i = 0; i < back; ++i) {
    if (s->clock.step > 0) {
      s->clock.retreat();
    } else {
      input->previous += 1;
    }
  }

  bool redraw = false;
  if (session && on_cue) {
    const std::size_t cue = cue_index;
    // Built after the steps above, so the scripts see the step that this frame draws.
    tsr_script::events::Moment moment(cue, s->clock.step, s->clock.time);
    moment.arrived = !transition;
    const auto [departed, left] = session->departed_cue(cue);
    const auto frame = script_frame(*s, *session, departed ? std::optional<std::size_t>(left) : std::nullopt, now, dt);
    const auto ticked = session->tick(moment, frame, *studio);
    // A later request replaces an earlier one, so a click or swipe that navigates wins over the
    // tick.
    auto request = ticked.navigate;
    const auto& record = s->slides[s->position].map;
    if (gesture.kind != scripting::host::Gesture::Kind::None) {
      const std::pair<float, float> press{gesture.x, gesture.y};
      // Uses the position stored in the gesture rather than the cursor, which may have moved by
      // now.
      const auto point = slide_point(world, *s, press);
      if (gesture.kind == scripting::host::Gesture::Kind::Click) {
        bool handled = false;
        if (point) {
          const auto clicked = session->click(record, frame, *studio, point->first.x, point->first.y);
          handled = clicked.handled;
          if (clicked.navigate) request = clicked.navigate;
        }
        // The step loop has already run, so the step is kept for the next frame. present_frames
        // counts it as busy and asks for that frame. A click handled by a script opens no link and
        // takes no step.
        if (!handled && engine_click(press)) s->forward_pending += 1;
      } else if (point) {
        const auto swiped = session->swipe(gesture.direction, record, frame, *studio, point->first.x, point->first.y);
        if (swiped.navigate) request = swiped.navigate;
      }
    }
    if (request) {
      const auto go = scripting::host::navigation(request->kind, request->index, session->cues);
      s->forward_pending += go.advance;
      s->back_pending += go.retreat;
      if (go.jump) s->pending_jump = script_position(*session, *s, *go.jump);
    }
    if (auto* engine = world.get_resource<Engine>()) {
      if (engine->presentation_script_issues != session->warnings)
        engine->presentation_script_issues = session->warnings;
      const auto* editor = world.get<doc::EditorDocument>(*document);
      // Evaluated into its own variable so that the update runs every time. Inside the `||` below
      // it would be skipped whenever a neighbour had changed.
      const bool converted =
          editor != nullptr && update_script_properties(*s, *session, *engine, *studio, editor->editor.blocks());
      // Script writes change what the slides show: every surface is written
      // again this frame.
      if (session->neighbours_changed(now) || converted) {
        // The generation is part of the frame key, so raising it discards the cached pose and has
        // the current slide drawn again. Clearing `shown_position` does the same for the other
        // slides, except in a single stack.
        s->generation += 1;
        s->shown_position.reset();
        s->next_click_key.reset();
        redraw = true;
      }
    }
  }

  // Comes before write_frame, which calls `motion_surface` on the slides it writes.
  motion_frame(world, *s, *p, transition, dt);
  write_frame(world, *s, *p, now, dt, scripted);
  const auto [done, total] = s->builds();
  p->set_presenter_builds(s->position, total - done, s->step_playing());
  if (const auto entity = doc::active_document_entity(world))
    if (const auto* shown = world.get<state::Studio>(*entity)) next_click(*s, *p, (*shown)->props, scripted);
  remote_view(*s, *p, redraw, scripted);
}

// Fits the largest 16:9 box into the window and centres it. 1920x1200 gives 1920x1080 at (0, 60),
// and 2560x1080 gives 1920x1080 at (320, 0). Fractions are cut off, and each side is kept at 1
// pixel or more: a 1x1 window would otherwise get height 0. A zero dimension returns the default
// box.
Letterbox letterbox(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  const float wide = static_cast<float>(height) * 1920.0F / 1080.0F;
  const auto w = std::max<std::uint32_t>(1, std::min(width, static_cast<std::uint32_t>(wide)));
  auto h = std::min(height, static_cast<std::uint32_t>(static_cast<float>(w) * 1080.0F / 1920.0F));
  if (h == 0) h = 1;
  return {(width - w) / 2, (height - h) / 2, w, h};
}

void present_camera(ecs::World& world) {
  if (!world.contains_resource<Presenting>()) return;
  const auto* look = world.get_resource<tsr_scene::Look>();
  const gpu::Color clear = look ? gpu::Color{look->space.r, look->space.g, look->space.b, look->space.a}
                                : gpu::Color{0, 0, 0, 1};
  const bool recording = world.get_resource<Presenting>()->recording.has_value();
  // The presentation draws after the UI, over the black backdrop.
  const std::int32_t order = recording ? -1 : 1;
  // A recording fills its whole target; a window of another shape shows
  // the slide at 16:9 between bars. Without a window size nothing changes.
  std::optional<window::Viewport> viewport;
  // Separates an empty viewport that must be written from one that is merely unknown. A recording
  // starts with false and so clears the viewport, while a window keeps its old one until its size
  // is known.
  bool keep_viewport = !recording;
  if (!recording)
    if (const auto primary = primary_window(world))
      if (const auto* w = world.get<window::Window>(*primary)) {
        const auto width = w->resolution.physical_width, height = w->resolution.physical_height;
        if (width > 0 && height > 0) {
          const Letterbox box = letterbox(width, height);
          viewport = window::Viewport{box.x, box.y, box.width, box.height, 0.0F, 1.0F};
          keep_viewport = false;
        }
      }
  std::vector<ecs::Entity> cameras;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<deck_runtime::present::PresentCamera>>())
    cameras.push_back(e);
  for (ecs::Entity e : cameras) {
    auto camera = world.get_mut<window::Camera>(e);
    if (!camera) continue;
    const auto& c = camera->read();
    const bool same_clear = c.clear_color.kind == window::ClearColorConfig::Kind::Custom &&
                            c.clear_color.color.r == clear.r && c.clear_color.color.g == clear.g &&
                            c.clear_color.color.b == clear.b && c.clear_color.color.a == clear.a;
    // Fields are written only when they differ, so the camera is not marked
    // changed every frame.
    if (c.order != order) camera->get().order = order;
    if (!same_clear) camera->get().clear_color = window::ClearColorConfig::custom(clear);
    if (!keep_viewport && c.viewport != viewport) camera->get().viewport = viewport;
  }
}

}  // namespace tessarine::engine

namespace tessarine::engine {

// Decides after the update whether to ask for another frame at once or to sleep until the earliest
// moment something changes. `deadline` gathers those moments, and `busy` covers what needs
// continuous frames.
void present_frames(ecs::World& world) {
  auto* s = world.get_resource<Presenting>();
  const auto* p = world.get_resource<deck_runtime::present::Presentation>();
  if (s == nullptr || p == nullptr) return;
  const auto* time = world.get_resource<ecs::Time>();
  const double now = time ? time->elapsed_secs() : 0.0;
  const bool transition = transition_runs(*p, now);

  // A cue that starts by itself: the time the current cue was first seen.
  std::optional<double> deadline;
  if (p->player && !transition) {
    const std::size_t cue = p->player->current();
    // Restarted when the cue changes and cleared during a transition, so a timed cue counts from
    // the end of the transition. If the current cue was first seen at 10.0 and the next one has a
    // 3 second timer, the deadline is 13.0.
    if (!s->cue_seen || s->cue_seen->first != cue) s->cue_seen.emplace(cue, now);
    if (cue + 1 < p->deck.cues.size()) {
      const auto& trigger = p->deck.cues[cue + 1].trigger.value;
      if (const auto* timer = std::get_if<deck_model::CueTrigger::Timer>(&trigger)) {
        deadline = s->cue_seen->second + static_cast<double>(timer->seconds);
      } else if (std::holds_alternative<deck_model::CueTrigger::Auto>(trigger)) {
        // An automatic cue is due immediately, which keeps frames coming until the player has
        // moved on.
        deadline = now;
      }
    }
  } else {
    s->cue_seen.reset();
  }
  // Only ever moves the deadline closer, so the sources below can be tried in any order.
  const auto earliest = [&](double at) { deadline = deadline ? std::min(*deadline, at) : at; };
  // The presenter's clock ticks on whole seconds of the time elapsed and of
  // the countdown's time left.
  if (p->player && p->started_at && p->presenter && p->presenter_spawned) {
    const double start = *p->started_at;
    const double elapsed = now - start;
    // With a start at 10 and now at 12.4, the elapsed clock next changes at 13.0. For a countdown
    // of 60.5 seconds 58.1 remain, and 58.0 is reached at 12.5, so that earlier moment wins.
    earliest(start + std::floor(elapsed) + 1.0);
    const double countdown = p->planned_duration.count();
    const double remaining = countdown - elapsed;
    if (countdown > 0.0 && remaining > 0.0) earliest(start + countdown - (std::ceil(remaining) - 1.0));
  }
  // The live room's status line is read again four times a second.
  if (!s->remote.status.empty()) earliest(now + 0.25);
  if (const auto* autoplay = world.get_resource<Autoplay>(); autoplay && autoplay->on()) earliest(now + 0.1);
  // The presenting bar: frames while it fades; the moments the cursor and
  // the bar hide after the last movement; the timer's whole seconds while
  // it shows.
  bool hud_fading = false;
  if (const auto* hud = world.get_resource<hud::Hud>()) {
    hud_fading = hud->visibility > 0.0F && hud->visibility < 1.0F;
    // The lowest double stands for no activity yet, and a pinned bar does not hide. After a
    // movement at 20.0 the wakes are at 22.0 and then 22.5; moments already past are left out, as
    // they would count as due on every frame.
    if (hud->last_activity > std::numeric_limits<double>::lowest() && !s->hud_pinned)
      for (const double after : {2.0, 2.5})
        if (now < hud->last_activity + after) earliest(hud->last_activity + after);
    if (hud->visibility > 0.0F && s->started_at)
      earliest(*s->started_at + std::floor(std::max(0.0, now - *s->started_at)) + 1.0);
  }
  // A deadline that has been reached makes the frame busy instead of being scheduled again.
  const bool due = deadline && *deadline <= now;
  // A running camera brings new pictures every frame.
  const auto* feed = world.get_resource<deck_runtime::webcam::WebcamFeed>();
  const bool webcam_runs = feed != nullptr && feed->image().has_value();

  const auto* look = world.get_resource<tsr_scene::Look>();
  const auto* input = world.get_resource<deck_runtime::present::PresentInput>();
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  const bool reduced = motion != nullptr && motion->reduced();
  const bool current_procedural = s->position >= s->procedural.size() || s->procedural[s->position];
  const bool entrance = p->player && p->player->current() < p->deck.cues.size() &&
                        p->entrance_time(p->deck.cues[p->player->current()].slide, now).has_value();
  // Running frame scripts, pending delayed scripts and moving script writes
  // need every frame.
  const auto* host = world.get_resource<scripting::host::ScriptHost>();
  const bool scripts = host != nullptr && host->session &&
                       (!host->session->runner.running().empty() || host->session->runner.busy(now) ||
                        host->session->moving);
  // A missing player or start time counts as busy, as do the first 3 seconds of the presentation.
  // The pending counters and flags belong here because present_drive handles them on its next run,
  // which would not come by itself in an idle window.
  const bool busy = scripts || !p->player || transition || !p->started_at || now - *p->started_at < 3.0 ||
                    current_procedural || entrance || animating(*s) || s->recording.has_value() ||
                    s->forward_pending > 0 || s->back_pending > 0 || s->pending_jump.has_value() || s->ended ||
                    s->remote.key.has_value() || s->remote.request ||
                    (input != nullptr && (input->next > 0 || input->previous > 0)) ||
                    (!reduced && ((look != nullptr && look->drift > 0.0F) || s->has_scene)) ||
                    p->camera_effects.auto_exposure || due || hud_fading || motion_busy(world, *s) ||
                    webcam_runs;
  if (busy) {
    // Temporal anti-aliasing needs more frames to settle.
    s->settle_frames = p->camera_effects.antialias >= 3 ? 60 : 8;
    s->drawing = true;
    world.write_message(ecs::RequestRedraw{});
  } else if (s->settle_frames > 0) {
    // Each busy frame refills the counter, so the countdown starts with the first quiet one. A
    // refill of 8 gives 8 more frames before drawing stops.
    s->settle_frames -= 1;
    s->drawing = true;
    world.write_message(ecs::RequestRedraw{});
  } else {
    s->drawing = false;
  }
  // Applies whether or not settling frames were requested. The extra 2 ms put the wake just past
  // the deadline, so that the `<= now` test holds then instead of missing it by a rounding error.
  if (deadline && !due && time != nullptr) {
    if (auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>()) {
      // Counted from the instant of the last update, because `now` was measured there. Using the
      // present instant would add the time this frame has already spent.
      const ecs::Instant at = time->last_update().value_or(time->startup() + time->elapsed());
      deadlines->request(at + std::chrono::duration_cast<ecs::Duration>(
                                  std::chrono::duration<double>(*deadline - now + 0.002)));
    }
  }
}

}  // namespace tessarine::engine
