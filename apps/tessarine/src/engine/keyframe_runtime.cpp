// Keyframe playback while presenting.
#include "tessarine/engine/keyframe_runtime.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "deck_runtime/present.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/keyframes.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_deck/reduced.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/transition.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/scene.hpp"

namespace tessarine::engine::keyframes {

namespace {

using tsr_model::props::Owner;
using tsr_model::props::Props;
namespace kf = tsr_model::keyframes;
using ::tessarine::keyframes::sampling::slide_owners;

// A track without a last frame leaves the span as it was. The first one that has a last frame sets
// the span outright, because `last_frame` means nothing until `ends` is true; later ones can only
// raise it. Tracks ending at frames 12, 30 and 20 give 30.
void widen(Span& span, const kf::Track& track) {
  const auto last = track.last_frame();
  if (!last) return;
  span.last_frame = span.ends ? std::max(span.last_frame, *last) : *last;
  span.ends = true;
}

// A track counts as a look when it addresses a project effect or a project key starting with
// "look.". `update` uses this to decide whether a new sample must also go through `apply_camera`.
bool is_look(const kf::Address& address) {
  if (std::holds_alternative<kf::Address::ProjectEffect>(address.form())) return true;
  const auto* project = std::get_if<kf::Address::Project>(&address.form());
  return project != nullptr && project->key.starts_with("look.");
}

// The index points into the studio's current deck, so one past its end gives null, and `update`
// then leaves that slide or edge alone.
const tsr_model::deck::Slide* editor_slide(const state::Studio& studio, std::size_t index) {
  const auto& slides = studio->deck.slides;
  return index < slides.size() ? &slides[index] : nullptr;
}

double frame_of(double seconds) { return kf::seconds_to_frames(seconds); }

}  // namespace

// The properties' own tracks are tested first. Without them, the chosen theme still counts if its
// bundle carries animations; no theme or no bundle means nothing animates.
bool animates(const Props& props) {
  if (kf::has_any(props)) return true;
  const auto* theme = tsr_model::themes::chosen(props);
  if (theme == nullptr) return false;
  const auto* bundle = theme->bundle();
  return bundle != nullptr && !bundle->animations.empty();
}

// The tables are indexed by position in `presented`, not by deck index; a position whose slide is
// outside the deck keeps empty entries. The result is empty when there is nothing to play, so
// callers can skip keyframe work altogether.
std::optional<Runtime> Runtime::new_(const Props& props, const tsr_model::deck::Deck& deck,
                                     std::span<const PresentedSlide> presented) {
  if (!animates(props)) return std::nullopt;
  Runtime r;
  const std::size_t n = presented.size();
  r.spans.assign(n, {});
  r.repeats.assign(n, false);
  r.edge_spans.assign(n, {});
  r.edge_repeats.assign(n, false);
  r.looks.assign(n, false);
  bool arrival = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (presented[i].index >= deck.slides.size()) continue;
    for (const auto& owner : slide_owners(props, deck.slides[presented[i].index])) {
      for (const auto& track : kf::playback_tracks(props, owner)) {
        if (is_look(track.address)) r.looks[i] = true;
        if (const auto* t = std::get_if<kf::Address::Transition>(&track.address.form())) {
          // An arrival track widens neither span. It is noted apart because it alone is reason
          // enough to keep the runtime, even when no other track has a last frame.
          if (t->scope == kf::TransitionScope::Arrival) {
            arrival = true;
            continue;
          }
          // Other transition tracks count towards the edge alone: they change how the next cue is
          // entered, not what this slide shows, so they must not cause slide conversions.
          widen(r.edge_spans[i], track);
          if (track.repeats()) r.edge_repeats[i] = true;
          continue;
        }
        widen(r.spans[i], track);
        widen(r.edge_spans[i], track);
        // Any repeating track lets the slide's own frame run past its span. The edge runs on only
        // for a repeating transition or "auto-advance" track; otherwise a looping element would
        // make `update` recompute the next cue at each new frame.
        if (track.repeats()) {
          r.repeats[i] = true;
          if (track.address.name() == "auto-advance") r.edge_repeats[i] = true;
        }
      }
    }
  }
  // Testing the edge spans is enough, because a track that widens `spans` also widens
  // `edge_spans`.
  if (!arrival && std::ranges::none_of(r.edge_spans, &Span::ends)) return std::nullopt;
  r.props = props.scratch();
  r.flat = !tsr_deck::spatial::arrangement(props).is_spatial();
  return r;
}

// The comparison is strict, so motion has stopped once the last frame is reached: with a span
// ending at 30, frame 29.5 is still playing and frame 30 is not. A position other than the current
// visit is never playing.
bool Runtime::motion_playing(std::size_t position, bool flag) const {
  if (flag || visit != position || position >= spans.size() || !spans[position].ends) return false;
  return frame_of(seconds) < static_cast<double>(spans[position].last_frame);
}

std::string Runtime::describe() const {
  const std::string at = visit ? std::to_string(*visit) : std::string("-");
  char time[64];
  std::snprintf(time, sizeof time, "%.2f", seconds);
  return "keyframes visit " + at + " · " + time + " s · " + std::to_string(conversions) +
         " conversions · " + std::to_string(unchanged) + " frames unchanged";
}

// Slide, map, steps and durations all come from the same properties, so they must be replaced
// together. Mixing them with parts of an earlier conversion could pair steps with a slide they
// were not made for.
Sampled convert_sampled(Engine& engine, const Props& props,
                        std::span<const tsr_blocks::Block> blocks,
                        const tsr_model::deck::Slide& slide) {
  auto converted = engine.convert_slide(slide, blocks, props, false);
  auto [steps, durations] = presented_steps(props, slide, engine.reduce_motion());
  return {std::move(converted.slide), std::move(converted.map), std::move(steps),
          std::move(durations)};
}

// Slides with a track on a project address are converted again at frame 0, with the sample limited
// to their own owners. The rest keep the conversion they came with.
void apply_project_overrides(const Props& props, Engine& engine,
                             std::span<const tsr_blocks::Block> blocks,
                             const tsr_model::deck::Deck& deck,
                             std::vector<PresentedSlide>& presented) {
  for (auto& slide : presented) {
    if (slide.index >= deck.slides.size()) continue;
    const auto& editor = deck.slides[slide.index];
    const auto owners = slide_owners(props, editor);
    const bool project = std::ranges::any_of(owners, [&](const Owner& owner) {
      return std::ranges::any_of(kf::playback_tracks(props, owner),
                                 [](const kf::Track& t) { return t.address.is_project(); });
    });
    if (!project) continue;
    // Sampling replaces `props` for this slide alone, so one slide's project values cannot leak
    // into the next.
    const auto store = kf::sample::sampled(props, owners, 0.0).first;
    auto again = convert_sampled(engine, store, blocks, editor);
    slide.sampled(std::move(again.slide), std::move(again.map), std::move(again.steps),
                  std::move(again.durations));
  }
}

// Post-processing and camera effects are written straight into the presentation, while the look is
// returned for the caller to apply. `slide` must already hold the content being shown, since its
// map and slide decide the focus.
tsr_scene::Look apply_camera(deck_runtime::present::Presentation& presentation, Engine& engine,
                             const Props& props, std::size_t position,
                             const PresentedSlide& slide) {
  (void)position;
  const auto look = tsr_deck::post::post_look(props);
  presentation.post = tsr_scene::post_processing(props, look);
  presentation.camera_effects = tsr_scene::camera_effects(props, look.dof).effects;
  presentation.camera_effects.final_effects =
      deck_runtime::final_fx::FinalEffects::new_(engine.final_effects(props), 1920.0F, 1080.0F);
  // Depth of field focuses on the slide through the camera of its cue.
  if (tsr_deck::spatial::shows_depth(props, slide.map.slide) && presentation.is_screen(slide.id)) {
    // The first cue that shows the slide decides the camera. The old focus distance is cleared
    // before focusing, so a value from an earlier sample cannot carry over.
    for (const auto& cue : presentation.deck.cues) {
      if (cue.slide != slide.id) continue;
      for (auto& camera : presentation.deck.cameras) {
        if (camera.id != cue.camera) continue;
        camera.focus_distance.reset();
        tsr_deck::post::focus(camera, slide.slide, look.dof);
      }
      break;
    }
  }
  return tsr_scene::Look::new_(look);
}

// Advances the clock of the current visit, samples the shown slide, then prepares the cue that
// leads to the next one. A look is returned only on frames where `apply_camera` ran; an empty
// result means the present look stays.
std::optional<tsr_scene::Look> update(Presenting& s,
                                      deck_runtime::present::Presentation& presentation,
                                      Engine& engine, const state::Studio& studio,
                                      std::span<const tsr_blocks::Block> blocks, bool transition,
                                      float dt) {
  if (!s.keyframes) return std::nullopt;
  Runtime& r = *s.keyframes;
  const std::size_t p = s.position;
  bool new_visit = false;
  if (r.visit == p) {
    // Time stands still during a transition or in the overview. The frame that starts a visit does
    // not add `dt`, so a slide begins at exactly 0.
    if (!transition && !s.overview) r.seconds += static_cast<double>(dt);
  } else {
    r.visit = p;
    r.seconds = 0.0;
    // Without this reset, returning to a slide at the same frame would match the remembered edge
    // and leave the next cue as it was.
    r.edge.reset();
    new_visit = true;
  }
  if (p >= s.slides.size() || p >= r.spans.size()) return std::nullopt;
  const auto* editor = editor_slide(studio, s.slides[p].index);
  if (editor == nullptr) return std::nullopt;
  const bool reduce = engine.reduce_motion();
  // Reduced motion samples at 0 while `seconds` keeps counting, so switching it off continues from
  // the elapsed time instead of from the start.
  const double t = reduce ? 0.0 : r.seconds;
  std::optional<tsr_scene::Look> result;

  std::optional<double> f;
  // A repeating slide uses the running frame and a finite one holds its last: at frame 45 with a
  // span ending at 30, the first samples 45 and the second 30. A slide with neither has no frame
  // and is not sampled.
  if (r.repeats[p]) {
    f = frame_of(t);
  } else if (r.spans[p].ends) {
    f = std::min(frame_of(t), static_cast<double>(r.spans[p].last_frame));
  }
  if (f) {
    const auto owners = slide_owners(r.props, *editor);
    // One sampler serves the whole presentation. It is retargeted for another slide or a new
    // visit, because the owners it samples belong to a single slide.
    if (!r.sampler) {
      r.sampler.emplace(r.props, owners, std::nullopt, true);
    } else if (r.sampler_slide != p || new_visit) {
      r.sampler->retarget(r.props, owners, std::nullopt, true);
    }
    r.sampler_slide = p;
    if (reduce != r.reduced) {
      r.reduced = reduce;
      r.sampler->forget();
    }
    const auto values = r.sampler->values(*f);
    // Converting a slide is the costly step, so equal values skip it. A finite slide that holds
    // its last frame therefore stops converting.
    if (!r.sampler->changed(values)) {
      r.unchanged += 1;
    } else {
      r.sampler->apply(r.props, values);
      auto again = convert_sampled(engine, r.sampler->store(), blocks, *editor);
      auto& shown = s.slides[p];
      // The presentation keeps its build order: a sample changes what the
      // slide shows, never when its builds run.
      const std::size_t both = std::min(again.steps.size(), shown.steps.size());
      // Only steps present in both lists take over the old builds, cues and durations. With 3 new
      // steps and 2 old ones, the third keeps what the conversion gave it.
      for (std::size_t i = 0; i < both; ++i) {
        again.steps[i].builds = shown.steps[i].builds;
        again.steps[i].cues = shown.steps[i].cues;
        if (i < again.durations.size() && i < shown.durations.size())
          again.durations[i] = shown.durations[i];
      }
      shown.sampled(std::move(again.slide), std::move(again.map), std::move(again.steps),
                    std::move(again.durations));
      presentation.set_slide_content(shown.initial());
      presentation.set_preview(shown.completed);
      r.conversions += 1;
      // This has to follow `shown.sampled`, because the camera is focused using the new map and
      // slide.
      if (r.looks[p]) {
        result = apply_camera(presentation, engine, r.sampler->store(), p, shown);
        r.look_applied = true;
      }
    }
  }
  // Coming from a slide with animated looks to one without, the unsampled look is put back once.
  // Clearing `look_applied` keeps later visits from repeating it.
  if (new_visit && !r.looks[p] && r.look_applied) {
    result = apply_camera(presentation, engine, r.props, p, s.slides[p]);
    r.look_applied = false;
  }

  // The next cue's transition and automatic advance.
  if (!r.edge_spans[p].ends || p + 1 >= s.slides.size() || !presentation.player) return result;
  const auto* next = editor_slide(studio, s.slides[p + 1].index);
  if (next == nullptr) return result;
  // The edge has its own clamp, since its span can end later than the slide's through a transition
  // track.
  const double g = r.edge_repeats[p]
                       ? frame_of(t)
                       : std::min(frame_of(t), static_cast<double>(r.edge_spans[p].last_frame));
  // The pair of position and frame marks work already done; once the frame is held at its end, the
  // cue is not set again.
  if (r.edge == std::pair{p, g}) return result;
  r.edge.emplace(p, g);
  std::optional<std::size_t> cue;
  // There is no early exit, so if several cues show the next slide, the last one is chosen.
  for (std::size_t i = 0; i < presentation.deck.cues.size(); ++i)
    if (presentation.deck.cues[i].slide == s.slides[p + 1].id) cue = i;
  if (!cue) return result;
  const auto plan = kf::sample::edge(r.props, std::pair{editor->key, g}, next->key);
  // Sampled transitions are applied for flat arrangements only; the automatic advance below is
  // handled for spatial ones too.
  if (r.flat && !plan.is_empty()) {
    Props store = r.props.scratch();
    plan.apply(store, next->key);
    presentation.player->set_cue_transition(
        *cue, tsr_deck::reduced::when(reduce, tsr_deck::plane_transition(store, next->key)));
  }
  if (const auto advance =
          kf::track(r.props, Owner::slide(editor->key), kf::Address::property("auto-advance"))) {
    // A positive value becomes a timer, so 2.5 gives a timer of 2.5. Zero, a negative value or one
    // that is not a number falls back to a click.
    const auto v = kf::sample::Compiled(advance->track).sample(g).as_f64();
    presentation.player->set_cue_trigger(
        *cue, v && *v > 0.0 ? deck_model::CueTrigger::timer(static_cast<float>(*v))
                            : deck_model::CueTrigger::click());
  }
  return result;
}

}  // namespace tessarine::engine::keyframes
