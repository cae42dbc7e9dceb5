// The editor's script preview: deciding when the current slide's scripts
// run, building their run over one static slide, and moving it on each
// frame onto the preview slide.
#include "tessarine/scripting/preview.hpp"

#include <algorithm>
#include <limits>

#include "deck_runtime/slides.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/scripting/bridge.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_script/props.hpp"

namespace tessarine::scripting::preview {

namespace {

namespace doc = tsr_document_session::document;
using tsr_script::runner::ScriptError;
using tsr_script::runner::ScriptSource;

// Either both pointers are set or both are null, because active_document returns an empty value as
// soon as one part is missing. Callers can therefore test studio alone and then use editor.
struct Active {
  state::Studio* studio = nullptr;
  const doc::EditorDocument* editor = nullptr;
};

// The studio is fetched mutably but with change detection bypassed, so that looking at the
// document on each frame does not mark it as changed.
Active active_document(ecs::World& world) {
  const auto document = doc::active_document_entity(world);
  if (!document) return {};
  auto studio_ref = world.get_mut<state::Studio>(*document);
  const auto* editor = world.get<doc::EditorDocument>(*document);
  if (!studio_ref || editor == nullptr) return {};
  return {&studio_ref->bypass_change_detection(), editor};
}

// Two stamps are equal only if the session, its property revision and its derived revision all
// agree. The session id is part of it because two documents may stand at the same revision
// numbers.
Stamp stamp_of(const tsr_document_session::SessionState& state) {
  return {state.id.value, state.props.revision(), state.derived_revision};
}

// The draft stands for this script: the same script, or a script linked to
// the library script being edited.
bool drafted(const DraftScript& draft, const tsr_script::overlay::ScriptKey& key,
             std::optional<std::uint64_t> library) {
  using Kind = tsr_model::props::Owner::Kind;
  // A Deck owner means that the draft edits a library script, so the link is compared instead of
  // the key. With draft item 7, a script linked to 7 matches; one without a link gives nullopt,
  // which equals no item.
  if (draft.owner.kind == Kind::Deck) return library == draft.item;
  return static_cast<std::uint8_t>(key.kind) == static_cast<std::uint8_t>(draft.owner.kind) &&
         key.owner == draft.owner.id && key.script == draft.item;
}

// Gives the link that drafted needs when only a script key is at hand, as with a runner error. The
// cast relies on both owner enums using the same numbers, as the comparison in drafted does.
std::optional<std::uint64_t> library_of(const tsr_document_session::SessionState& state,
                                        const tsr_script::overlay::ScriptKey& key) {
  using tsr_model::props::Owner;
  // A deck-owned key is not looked up for a link and counts as unlinked.
  if (key.kind == tsr_script::overlay::ScriptKey::Owner::Deck) return std::nullopt;
  const Owner owner{static_cast<Owner::Kind>(key.kind), key.owner};
  const auto script = tsr_model::scripts::get(state.props, owner, key.script);
  return script ? script->library : std::nullopt;
}

// Leaves out the elapsed time of the solo on purpose: the result is part of the run key, and a
// value that moved on each frame would make prepare rebuild the run each time.
std::optional<std::pair<std::uint64_t, tsr_model::anim::Phase>> soloed(const tessarine::preview::Playback& playback) {
  if (!playback.solo) return std::nullopt;
  return std::pair{playback.solo->element, playback.solo->phase};
}

// Both prepare and run build the script timeline through this, so a soloed build gives the same
// one-step timeline before and after a reconversion.
std::vector<tsr_model::anim::Step> timeline_steps(std::span<const tsr_model::anim::Step> steps,
                                                  const tessarine::preview::Playback& playback) {
  const auto build = soloed(playback);
  return preview_steps(steps, build ? std::optional(build->first) : std::nullopt,
                       build ? std::optional(build->second) : std::nullopt);
}

// The list is searched first, so a warning that is equal in every compared field appears once
// however often it is reported.
void add_warning(engine::Engine& engine, tsr_deck::Warning warning) {
  if (std::ranges::find(engine.script_issues, warning) == engine.script_issues.end())
    engine.script_issues.push_back(std::move(warning));
}

// Scripts run while the preview plays the current slide, shows no
// transition, no presentation runs and Project Settings is closed.
bool should_run(ecs::World& world, const tessarine::preview::Playback& playback, const engine::Engine& engine,
                const tsr_document_session::SessionState* state) {
  if (playback.transition || playback.next_slide) return false;
  if (world.contains_resource<engine::Presenting>()) return false;
  // Playing alone is not enough when the slide has no steps; then a solo, the scripts preview or
  // stepping has to ask for the run.
  const bool plays = playback.solo.has_value() || (playback.playing && !playback.steps.empty()) ||
                     playback.scripts_preview || playback.stepping;
  if (!plays) return false;
  if (const auto* chrome = world.get_resource<layout::Chrome>(); chrome != nullptr && chrome->project_settings)
    return false;
  if (state == nullptr) return false;
  const auto* slide = state->current_slide();
  if (slide == nullptr) return false;
  // The engine's conversion must belong to this very slide of this very session. Just after a
  // slide or document switch it can still be the former one, and prepare would pair the new
  // slide's scripts with the old render. prepare also dereferences current_slide on the strength
  // of this test.
  return engine.current_slide && engine.converted && engine.converted->slide == slide->key &&
         engine.converted->session == state->id.value;
}

}  // namespace

// The draft is bound to one playback generation. prepare drops it on the first frame where the
// playback's generation differs from the one given here.
void PreviewScripts::queue_draft(DraftScript draft, std::uint64_t generation) {
  pending = std::move(draft);
  requested = generation;
}

// There are two levels of absence: no active value means that the preview is off, while an active
// value without a run means that it is on but the slide has no enabled script. Both give null
// here.
Run* PreviewScripts::active_mut() {
  if (!active || !active->second) return nullptr;
  return &*active->second;
}

// Spells out just the first error and gives the count for the rest. The variant without scripts
// shows no error count, since prepare clears the errors in that case.
std::string PreviewScripts::describe() const {
  const std::string suffix = errors.empty() ? std::string() : " (" + errors.front().display() + ")";
  if (!active)
    return "script preview off" + std::string(pending ? " \u00b7 draft queued" : "") + " \u00b7 errors " +
           std::to_string(errors.size()) + suffix;
  const auto& key = active->first;
  std::string slide = std::to_string(key.slide);
  if (key.build)
    slide += " \u00b7 build " + std::to_string(key.build->first) + " " +
             std::string(tsr_model::anim::title(key.build->second));
  if (key.draft) slide += " \u00b7 draft";
  if (!active->second) return "script preview running \u00b7 slide " + slide + " \u00b7 no scripts";
  const auto& run = *active->second;
  const auto position = run.runner.position();
  return "script preview running \u00b7 slide " + slide + " \u00b7 scripts " +
         std::to_string(run.runner.scripts().size()) + " \u00b7 position " +
         (position ? position->display() : std::string("-")) + " \u00b7 operations " +
         std::to_string(run.runner.op_count()) + " \u00b7 errors " + std::to_string(errors.size()) + suffix;
}

std::vector<tsr_model::anim::Step> preview_steps(std::span<const tsr_model::anim::Step> steps,
                                                 std::optional<std::uint64_t> build,
                                                 std::optional<tsr_model::anim::Phase> phase) {
  // Without a phase there is no solo, and the slide's steps are copied as they are.
  if (!phase) return {steps.begin(), steps.end()};
  for (const auto& step : steps)
    for (const auto& b : step.builds)
      if (b.element == build && b.anim.phase == *phase) {
        // The first matching build is lifted out of its step and its start set to 0, so it plays
        // at once and without its neighbours. A build that starts at 1.5 within its step would
        // otherwise leave the solo waiting for that long.
        tsr_model::anim::Step alone;
        auto copy = b;
        copy.start = 0;
        copy.range.reset();
        alone.builds.push_back(std::move(copy));
        return {std::move(alone)};
      }
  // The soloed build is no longer among the steps, so the timeline stays empty instead of falling
  // back to the whole slide.
  return {};
}

tsr_deck::Warning preview_warning(const ScriptError& error, std::size_t slide_index,
                                  const std::optional<DraftScript>& draft,
                                  const tsr_document_session::SessionState& state) {
  std::string message = error.display();
  // The prefix tells the user that the error comes from the unsaved draft text and not from the
  // script stored in the document. The link is looked up because a library draft can stand in for
  // any script linked to it.
  if (draft && drafted(*draft, error.key, library_of(state, error.key))) message = "Preview draft \u00b7 " + message;
  return {error.element, std::move(message), slide_index, error.slide};
}

std::vector<ScriptSource> preview_sources(const tsr_document_session::SessionState& state,
                                          const tsr_model::deck::Slide& slide,
                                          const std::optional<DraftScript>& draft) {
  std::vector<ScriptSource> out;
  for (auto& [script, text] : host::slide_scripts(state.props, slide)) {
    auto source = ScriptSource::from_script(script, std::move(text), slide.key);
    // A library draft can match several scripts of one slide; each of them then runs the draft
    // text.
    if (draft && drafted(*draft, source.key, script.library)) {
      source.source = draft->source;
      // Forced on so that a draft can be tried even while the stored script is switched off.
      source.enabled = true;
      // A library draft's trigger is the library's offer, not the linking
      // script's own trigger.
      const bool same = draft->owner.kind != tsr_model::props::Owner::Deck;
      // A draft without a trigger leaves the stored script's trigger in place.
      if (same && draft->trigger) source.trigger = draft->trigger;
    }
    out.push_back(std::move(source));
  }
  return out;
}

// Recreates the playback's pose on the slide that was converted with the scripts' property
// overrides. Without such a conversion the surface already shows the right slide and is returned
// as it is.
deck_model::Slide Run::posed(const deck_model::Slide& surface, const tessarine::preview::Playback& playback) const {
  if (!reconverted || host.slides.empty()) return surface;
  const auto& steps = reconverted->second;
  std::optional<tsr_deck::pose::Preview> solo;
  if (playback.solo) solo = tsr_deck::pose::Preview{playback.solo->element, playback.solo->phase, playback.solo->elapsed};
  // At rest and without a solo the state is made from an empty step list, so the clock's position
  // plays no part. Otherwise the clock decides, with the solo taking its own element, phase and
  // elapsed time.
  const auto state = playback.at_rest && !playback.solo ? tsr_deck::pose::BuildState::at({}, 0, 0)
                                                        : playback.clock.state(steps, solo);
  deck_model::Slide out = tsr_deck::pose::pose_builds(reconverted->first, host.slides.front().map, state, !playback.video);
  // The reconverted slide takes over the surface's id, so it still counts as the same slide for
  // whoever compares ids.
  out.id = surface.id;
  const auto [animate, time] = playback.background();
  out.set_procedural_time(animate ? std::optional<float>(time) : std::nullopt);
  if (playback.content_transition) out.apply_scene_entrances(playback.content_transition->second);
  return out;
}

// Decides once per frame whether a run should exist and rebuilds it only when its key changes. It
// has to come before run, which works on whatever active run it finds here.
void prepare(ecs::World& world) {
  auto* scripts = world.get_resource<PreviewScripts>();
  auto* playback = world.get_resource<tessarine::preview::Playback>();
  auto* engine = world.get_resource<engine::Engine>();
  if (scripts == nullptr || playback == nullptr || engine == nullptr) return;
  const Active document = active_document(world);
  const tsr_document_session::SessionState* state = document.studio ? &document.studio->session() : nullptr;

  if (state != nullptr) {
    const Stamp stamp = stamp_of(*state);
    // Any edit or document switch makes old messages stale, so both lists are emptied. The same
    // stamp is in the run key, so the run is rebuilt further down as well.
    if (scripts->key != stamp) {
      scripts->key = stamp;
      engine->script_issues.clear();
      scripts->errors.clear();
    }
  }
  // The playback has moved on to another generation, so the draft queued for the earlier one must
  // not leak into it.
  if (scripts->requested && *scripts->requested != playback->generation) {
    scripts->pending.reset();
    scripts->requested.reset();
  }

  if (!should_run(world, *playback, *engine, state)) {
    // The draft goes only if a run was really active. A draft queued while the preview is still
    // off survives the frames until the preview starts. The scene is likewise reset just once, on
    // the way from on to off.
    const bool was = scripts->active.has_value();
    scripts->active.reset();
    if (was) scripts->pending.reset();
    playback->scripts_active = false;
    playback->scripts_busy = false;
    if (was) bridge::reset_preview(world);
    return;
  }

  const auto& slide = *state->current_slide();
  // Everything that should restart the scripts is in this key: draft, soloed build, generation,
  // slide, document stamp and conversion. Whatever a run starts to depend on must be added here,
  // or it will keep stale data.
  RunKey key{scripts->pending, soloed(*playback), playback->generation, slide.key, stamp_of(*state), engine->converted};
  // Same key, so the run and its script state go on. Just the flags are refreshed, and busy is
  // cleared when there is no run that could keep it up to date.
  if (scripts->active && scripts->active->first == key) {
    playback->scripts_active = scripts->active->second.has_value();
    if (!playback->scripts_active) playback->scripts_busy = false;
    return;
  }

  // Warnings from the previous run of this slide go before loading adds fresh ones; those of other
  // slides stay.
  std::erase_if(engine->script_issues, [&](const tsr_deck::Warning& w) { return w.slide == slide.key; });
  auto sources = preview_sources(*state, slide, scripts->pending);
  // The key is stored with an empty run first. A slide without enabled scripts thus still counts
  // as handled, and the next frame takes the early return above.
  scripts->active.emplace(std::move(key), std::nullopt);
  if (std::ranges::none_of(sources, &ScriptSource::enabled)) {
    scripts->errors.clear();
  } else {
    Run& run = scripts->active->second.emplace();
    scripts->errors = run.runner.load(std::move(sources));
    const auto blocks = document.editor->editor.blocks();
    run.host.deck_ = host::deck_info(engine->script_deck_info(*document.studio, blocks, state->deck));
    run.host.props_ = std::make_shared<const tsr_model::props::Props>(state->props.scratch());
    // The host holds one slide, the current one, which is why run uses the front entry and slide
    // number 0 throughout.
    const auto& [render, map] = *engine->current_slide;
    run.host.slides.emplace_back(slide.index, slide.title(), render, map, timeline_steps(playback->steps, *playback));
    for (const auto& element : slide.elements) run.host.slides.front().kinds.emplace(element.id, host::kind_name(element.kind));
    for (const auto& error : scripts->errors)
      add_warning(*engine, preview_warning(error, slide.index, scripts->pending, *state));
  }
  playback->scripts_active = scripts->active->second.has_value();
  if (!playback->scripts_active) playback->scripts_busy = false;
  // The new run must begin on a scene without the writes of the run before it.
  bridge::reset_preview(world);
}

// Moves the active run to the playback's present moment, then draws the result. The order matters:
// the host gets time and pose first, the runner steps, property overrides are converted, and the
// overlay is applied last on a copy.
void run(ecs::World& world) {
  auto* scripts = world.get_resource<PreviewScripts>();
  auto* playback = world.get_resource<tessarine::preview::Playback>();
  auto* engine = world.get_resource<engine::Engine>();
  if (scripts == nullptr || playback == nullptr || engine == nullptr) return;
  Run* r = scripts->active_mut();
  // snapshot_preview sets off_view when no camera or no surface of the current slide was found;
  // the scripts then pause.
  if (r == nullptr || r->off_view || r->host.slides.empty()) return;
  const Active document = active_document(world);
  if (document.studio == nullptr) return;
  const auto& state = document.studio->session();
  const auto* slide = state.current_slide();
  if (slide == nullptr) return;
  std::optional<ecs::Entity> surface;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<engine::PreviewSlide>>())
    if (world.has<deck_runtime::slides::SlideSurface>(e)) surface = e;
  if (!surface) return;

  tsr_script::events::Moment moment;
  if (playback->solo) {
    // A solo's timeline has a single step, so its position is always step 1 at the solo's elapsed
    // time.
    moment = {0, 1, playback->solo->elapsed};
  } else if (playback->scripts_preview) {
    // Step 0 is the state before any build; only the script clock's seconds advance.
    moment = {0, 0, playback->script_playback.seconds};
  } else {
    // When the clock runs backward the step counts as finished, which the infinite time expresses:
    // no build in it can end later.
    moment = {0, playback->clock.step,
              playback->clock.backward() ? std::numeric_limits<float>::infinity() : playback->clock.time};
  }
  moment.arrived = !playback->transition;

  const bool frozen = playback->script_playback.frozen();
  const auto* time = world.get_resource<ecs::Time>();
  // Frozen playback gives a zero delta, so now_ stands still and anything timed against it holds
  // its place.
  const float dt = frozen || time == nullptr ? 0.0F : static_cast<float>(time->delta_secs());
  r->host.dt_ = dt;
  r->host.now_ += dt;
  auto& shown = r->host.slides.front();
  const deck_model::Slide& surface_slide = world.get<deck_runtime::slides::SlideSurface>(*surface)->slide;
  // The host's picture is brought up to date before the runner is called with that host, or
  // scripts would work with last frame's pose.
  shown.render = r->posed(surface_slide, *playback);

  tsr_script::runner::Outcome outcome;
  // The first frame has no earlier moment to step from and jumps to its position, even when
  // frozen. Later frames step from the last moment to this one, and a frozen one leaves the
  // outcome empty.
  if (!r->last) {
    outcome = r->runner.jump(moment, r->host);
  } else if (!frozen) {
    outcome = r->runner.step(*r->last, moment, r->host);
  }
  r->last = moment;
  // The restore is queued ahead of this frame's operations, so that the new operations land on the
  // restored scene and are not undone by it.
  if (outcome.restored) r->commands.push_back({host::SceneCommand::Restore{*outcome.restored}});
  if (!outcome.scene_ops.empty()) r->commands.push_back({host::SceneCommand::Ops{std::move(outcome.scene_ops)}});
  playback->scripts_busy = r->runner.busy(r->host.now_);

  auto overrides = r->runner.world().overlay.props(slide->key);
  // Converting a slide is much more work than comparing overrides, so it happens only on the
  // frames where they change.
  if (overrides != r->overrides) {
    if (!overrides.empty()) {
      // The overrides go into a scratch copy of the properties, which feeds the conversion and the
      // steps.
      tsr_model::props::Props scratch = state.props.scratch();
      tsr_script::props::apply(scratch, slide->key, overrides);
      auto converted = engine->convert_slide(*slide, document.editor->editor.blocks(), scratch, true);
      auto steps = tsr_deck::steps(scratch, *slide);
      shown.map = std::move(converted.map);
      // The new steps and map may differ from those the run began with, so the timeline is rebuilt
      // from them together.
      shown.timeline = tsr_script::events::Timeline(timeline_steps(steps, *playback), shown.map);
      r->reconverted = std::pair{std::move(converted.slide), std::move(steps)};
    } else {
      // The last override is gone: map and timeline return to the engine's own conversion, and
      // posed hands back the plain surface again.
      r->reconverted.reset();
      if (engine->current_slide) shown.map = engine->current_slide->second;
      shown.timeline = tsr_script::events::Timeline(timeline_steps(playback->steps, *playback), shown.map);
    }
    r->overrides = std::move(overrides);
    // The earlier pose was made with the previous conversion, so it is repeated now that the
    // conversion has been replaced or dropped.
    shown.render = r->posed(surface_slide, *playback);
  }

  // The overlay is applied to a copy. shown.render keeps the pose without it, so script effects do
  // not pile up from one reading to the next.
  deck_model::Slide drawn = shown.render;
  r->runner.apply(slide->key, drawn, shown.map, r->host.now_);
  // The surface is opened for writing only when the picture differs.
  if (!(drawn == surface_slide))
    if (auto s = world.get_mut<deck_runtime::slides::SlideSurface>(*surface)) s->get().slide = std::move(drawn);

  for (const auto& error : outcome.errors) {
    // A script that fails on each frame would otherwise add the same error again and again.
    if (std::ranges::find(scripts->errors, error) != scripts->errors.end()) continue;
    scripts->errors.push_back(error);
    add_warning(*engine, preview_warning(error, slide->index, scripts->active->first.draft, state));
  }
}

}  // namespace tessarine::scripting::preview
