// Keyframes and animated SVG pictures in a running presentation.
#include "tessarine/engine/present_motion.hpp"

#include <algorithm>

#include "deck_runtime/present.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/keyframes.hpp"
#include "tessarine/engine/media.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_scene/scene.hpp"

namespace tessarine::engine {

namespace {

namespace doc = tsr_document_session::document;

// Borrowed view of the open document, made afresh for each use: none of the members own anything,
// so it must not be kept past the call that asked for it or across a change to the world or the
// document's blocks.
struct ActiveDeck {
  Engine* engine;
  const state::Studio* studio;
  std::span<const tsr_blocks::Block> blocks;
};

// Gives nullopt when no document is active, its entity has died, or the engine, studio or editor
// document is absent. Callers then skip that piece of motion for the frame and carry on.
std::optional<ActiveDeck> active_deck(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return std::nullopt;
  auto* engine = world.get_resource<Engine>();
  const auto* studio = world.get<state::Studio>(*entity);
  const auto* document = world.get<doc::EditorDocument>(*entity);
  if (engine == nullptr || studio == nullptr || document == nullptr) return std::nullopt;
  return ActiveDeck{engine, studio, document->editor.blocks()};
}

}  // namespace

// Replaces a slide's content with a newly converted one while the slide keeps its place in the
// show. The id matters most, because SVG playback and the script cues look slides up by it. The
// index is left alone too.
void PresentedSlide::sampled(deck_model::Slide content, tsr_deck::SlideMap content_map,
                             std::vector<tsr_model::anim::Step> content_steps,
                             std::vector<float> content_durations) {
  // These four are read from the old slide, so they must be copied before the move below
  // overwrites it.
  content.id = slide.id;
  content.placement = slide.placement;
  content.edge = slide.edge;
  content.screen = slide.screen;
  slide = std::move(content);
  map = std::move(content_map);
  steps = std::move(content_steps);
  durations = std::move(content_durations);
  // The finished view is derived from the new content, map and steps, so it is rebuilt last, once
  // all three are in place. Skipping it would leave previews showing the old content.
  completed = slide;
  tsr_deck::pose::apply_walkthroughs(completed, map, steps);
  completed.set_procedural_time(0.0F);
}

bool Presenting::motion_playing() const {
  return keyframes && keyframes->motion_playing(position, false);
}

std::optional<std::string> Presenting::describe_keyframes() const {
  if (!keyframes) return std::nullopt;
  return keyframes->describe();
}

// Works out, for each presented slide, how long its keyframes run. The result runs parallel to
// presenting.slides, so motion_busy can index it by position.
std::vector<KeyframeSpan> keyframe_spans(const Presenting& presenting,
                                         const state::Studio& studio) {
  std::vector<KeyframeSpan> spans(presenting.slides.size());
  const auto& slides = studio->deck.slides;
  for (std::size_t i = 0; i < presenting.slides.size(); ++i) {
    const std::size_t index = presenting.slides[i].index;
    // The slot keeps its empty span, which motion_busy reads as nothing to wait for.
    if (index >= slides.size()) continue;
    auto& span = spans[i];
    for (const auto& owner : ::tessarine::keyframes::sampling::slide_owners(studio->props, slides[index])) {
      for (const auto& track : tsr_model::keyframes::playback_tracks(studio->props, owner)) {
        const auto last = track.last_frame();
        // A track without a last frame adds nothing, not even its repeat flag.
        if (!last) continue;
        span.repeats = span.repeats || track.repeats();
        // The longest track decides: tracks ending at frames 24 and 60 give 60.
        span.last_frame = std::max(span.last_frame.value_or(0), *last);
      }
    }
  }
  return spans;
}

// Builds the runtime first, since overrides and spans are needed only when there is one. Without
// it the spans are still resized to one empty entry per slide, so none survive from an earlier
// deck.
void start_keyframes(Presenting& presenting, Engine& engine, const state::Studio& studio,
                     std::span<const tsr_blocks::Block> blocks) {
  const auto& props = studio->props;
  presenting.keyframes = keyframes::Runtime::new_(props, studio->deck, presenting.slides);
  if (presenting.keyframes) {
    keyframes::apply_project_overrides(props, engine, blocks, studio->deck, presenting.slides);
    presenting.keyframe_spans = keyframe_spans(presenting, studio);
  } else {
    presenting.keyframe_spans.assign(presenting.slides.size(), KeyframeSpan{});
  }
}

// The id set is cleared and refilled from the loaded animations before the flags are refreshed, so
// that shows_animated_svg does not answer from the previous load.
void start_svg_playback(Presenting& presenting, Engine& engine, const state::Studio& studio,
                        std::span<const tsr_blocks::Block> blocks) {
  presenting.svg_playback = svg_playback::SvgPlayback::load(engine, studio, blocks);
  presenting.animated_svgs.clear();
  for (const auto& [id, animation] : presenting.svg_playback.animations)
    presenting.animated_svgs.insert(id);
  presenting.refresh_flags();
}

// Starts motion over for the slide at the current position, so position must already be updated.
// Clearing slide_time makes the next motion_frame count from zero even when the same slide is
// entered again.
void motion_arrived(Presenting& presenting) {
  if (presenting.position < presenting.slides.size())
    presenting.svg_playback.restart(presenting.slides[presenting.position].id);
  if (presenting.keyframes) presenting.keyframes->new_visit();
  presenting.slide_time.reset();
}

void motion_frame(ecs::World& world, Presenting& s,
                  deck_runtime::present::Presentation& presentation, bool transition, float dt) {
  if (s.keyframes) {
    if (const auto a = active_deck(world)) {
      const auto look =
          keyframes::update(s, presentation, *a->engine, *a->studio, a->blocks, transition, dt);
      if (look && world.contains_resource<tsr_scene::Look>()) {
        const auto* current = world.get_resource<tsr_scene::Look>();
        const bool same = current->drift == look->drift && current->space.r == look->space.r &&
                          current->space.g == look->space.g && current->space.b == look->space.b &&
                          current->space.a == look->space.a;
        // Written only when drift or a colour channel differs, because mutable access would
        // otherwise mark the look as changed on every frame.
        if (!same) world.resource_mut<tsr_scene::Look>()->get() = *look;
      }
    }
    const bool same_slide = s.slide_time && s.slide_time->first == s.position;
    const double before = same_slide ? s.slide_time->second : 0.0;
    // Time on the slide starts at 0 on its first frame, without adding dt, and stands still during
    // a transition. With dt at 0.02, three frames give 0, 0.02 and 0.04; a transition frame after
    // them leaves 0.04.
    s.slide_time.emplace(s.position,
                         same_slide ? before + (transition ? 0.0 : static_cast<double>(dt)) : 0.0);
    // The counter tells whether slides were converted since the last look, so the flags are
    // refreshed once per change and not on every frame.
    if (s.keyframes->conversions != s.keyframes_version) {
      s.keyframes_version = s.keyframes->conversions;
      s.refresh_flags();
    }
  }
  if (!transition && !s.svg_playback.frames.empty() && world.contains_resource<SlideImages>()) {
    bool changed = false;
    auto images = world.resource_mut<SlideImages>();
    // Works on the images with change detection bypassed and reports through changed, so a frame
    // that alters nothing does not mark the resource as changed. motion_surface and motion_end
    // follow the same pattern.
    s.svg_playback.retain_slide(s.slide_id(), images->bypass_change_detection(), changed);
    if (changed) images->set_changed();
  }
}

bool shows_animated_svg(const Presenting& s) {
  return s.position < s.shows_animated_svg.size() && s.shows_animated_svg[s.position];
}

// Puts the animated pictures into the frame about to be shown. Does nothing during a transition,
// without animations, past the last slide or without the image resource.
void motion_surface(ecs::World& world, Presenting& s, deck_model::Slide& frame, bool transition,
                    double dt) {
  if (transition || s.svg_playback.animations.empty() || s.position >= s.slides.size() ||
      !world.contains_resource<SlideImages>())
    return;
  const auto a = active_deck(world);
  if (!a) return;
  const auto* files = world.get_resource<document::Files>();
  // Set before apply so that this frame already follows it; without a Files resource it is false.
  s.svg_playback.synchronous = files != nullptr && files->scripted;
  bool changed = false;
  auto images = world.resource_mut<SlideImages>();
  s.svg_playback.apply(frame, s.slides[s.position], *a->studio, images->bypass_change_detection(),
                       changed, dt);
  if (changed) images->set_changed();
}

// Tells whether the current slide still has motion to show. Animated SVGs are asked about first,
// so they count even when reduced motion rules out keyframes.
bool motion_busy(const ecs::World& world, const Presenting& s) {
  if (shows_animated_svg(s)) return true;
  if (!s.keyframes || s.position >= s.keyframe_spans.size()) return false;
  const auto* engine = world.get_resource<Engine>();
  if (engine != nullptr && engine->reduce_motion()) return false;
  const auto& span = s.keyframe_spans[s.position];
  if (span.repeats) return true;
  if (!span.last_frame) return false;
  // No time has been recorded for this slide yet, so its keyframes have not had their first frame.
  if (!s.slide_time || s.slide_time->first != s.position) return true;
  // With a last frame of 60 the slide is busy while the elapsed time converts to less than 60
  // frames, and idle from 60 on.
  return tsr_model::keyframes::seconds_to_frames(s.slide_time->second) <
         static_cast<double>(*span.last_frame);
}

// Passes no slide id, where motion_frame passes the one on screen, so no slide's images are asked
// to be kept.
void motion_end(ecs::World& world, Presenting& s) {
  if (!world.contains_resource<SlideImages>()) return;
  bool changed = false;
  auto images = world.resource_mut<SlideImages>();
  s.svg_playback.retain_slide(std::nullopt, images->bypass_change_detection(), changed);
  if (changed) images->set_changed();
}

}  // namespace tessarine::engine
