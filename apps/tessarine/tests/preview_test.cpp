// The engine in the window as world tests: the current-slide conversion
// and its key, the two element-map answers, the preview's run condition and
// the redraws at the end of a presentation.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "deck_runtime/slides.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/timeline.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

#include "preview_world.hpp"

namespace {

namespace doc = tsr_document_session::document;
using tessarine::engine::Engine;
using preview_test::World;
using tessarine::state::Studio;

// The steps share one world and build on each other, so their order is part of the test: "frame
// after the edit" can stay idle because the frame before it already converted the typed character.
// Reordering or removing a step changes what the later ones prove.
TEST(ConvertCurrent, ConvertsExactlyWhenAWordOfTheKeyChanges) {
  World w;
  const ecs::Entity e = w.open();
  struct Step {
    const char* name;
    std::function<void()> act;
    bool converts;
  };
  const std::vector<Step> steps = {
      {"first frame", [] {}, true},
      {"second frame without an edit", [] {}, false},
      {"typed character",
       [&] {
         // Typing reaches the editor alone. The key's blocks word is the studio's
         // derived_revision, so the deck has to be derived again before the next frame can notice
         // the edit.
         w.editor(e).insert_text("x");
         w.derive(e);
       },
       true},
      {"frame after the edit", [] {}, false},
      {"next slide", [&] { w.studio(e)->current = 1; }, true},
      {"property write",
       [&] {
         (void)w.studio(e)->set_prop(tsr_model::props::Target::deck(), "theme",
                                     tsr_model::props::PropValue::text("slate"));
       },
       true},
      {"asset revision", [&] { ++w.engine().asset_revision; }, true},
      {"reduce motion turned on", [&] { w.engine().set_reduce_motion(true); }, true},
      {"reduce motion set again", [&] { w.engine().set_reduce_motion(true); }, false},
      {"index past the last slide", [&] { w.studio(e)->current = 10'000; }, false},
  };
  for (const auto& step : steps) {
    step.act();
    // World::frame leaves the name "marked" on the slide it finds, so true means a new slide
    // replaced the marked one. It also returns false when there is no slide at all, which is why
    // the index past the end needs the has_value check after the loop to show that the old
    // conversion was kept.
    EXPECT_EQ(w.frame(), step.converts) << step.name;
  }
  // Past the last slide the old conversion stays.
  EXPECT_TRUE(w.engine().current_slide.has_value());
}

// Slide index and asset revision are moved to 1 and 7 before the single frame, so those two words
// are checked against values set here. The preview version is expected to be 0 because no live
// preview was set in this world.
TEST(ConvertCurrent, TheKeyHoldsTheSessionsSevenWords) {
  World w;
  const ecs::Entity e = w.open();
  w.studio(e)->current = 1;
  w.engine().asset_revision = 7;
  ASSERT_TRUE(w.frame());
  const auto& s = w.studio(e);
  // The key is recorded by the conversion, so it can be read only after a frame that converted;
  // the ASSERT above guards the dereference.
  const auto key = *w.engine().converted;
  EXPECT_EQ(key.slide, s->current_slide()->key);
  EXPECT_EQ(key.slide_index, 1U);
  EXPECT_EQ(key.props_revision, s->props.revision());
  EXPECT_EQ(key.blocks_revision, s->derived_revision);
  EXPECT_EQ(key.preview_version, 0U);
  EXPECT_EQ(key.session, s->id.value);
  EXPECT_EQ(key.asset_revision, 7U);
}

TEST(ConvertCurrent, ANewLivePreviewVersionConvertsWithThePreviewsProperties) {
  World w;
  const ecs::Entity e = w.open();
  ASSERT_TRUE(w.frame());
  // Counts in the converted slide, not in the deck, so it shows what a conversion really used. It
  // dereferences current_slide and therefore needs a successful frame before its first call.
  const auto vignettes = [&] {
    return std::ranges::count_if(w.engine().current_slide->first.effects,
                                 [](const auto& fx) { return fx.effect == "vignette"; });
  };
  ASSERT_EQ(vignettes(), 0);
  const std::uint64_t slide = w.studio(e)->current_slide()->key;
  // Kept from before the preview is set, to show later that the key changed through
  // preview_version while props_revision stood still.
  const auto revision = w.studio(e)->props.revision();
  w.studio(e)->set_preview("effect", tsr_model::props::Target::slide(slide), "vignette");
  ASSERT_TRUE(w.frame()) << "the live-preview version is a word of the key";
  EXPECT_EQ(w.engine().converted->preview_version, w.studio(e)->preview_version);
  EXPECT_EQ(w.engine().converted->props_revision, revision) << "the document did not move";
  EXPECT_EQ(vignettes(), 1) << "converted with the preview's properties";
  // Setting an identical preview must leave the version alone; otherwise repeating the same choice
  // would convert the slide again in the next frame.
  w.studio(e)->set_preview("effect", tsr_model::props::Target::slide(slide), "vignette");
  EXPECT_FALSE(w.frame()) << "the same preview again";
  // Dropping the preview has to change the key as well. Without a conversion here the vignette
  // would stay in the converted slide although the document has none.
  w.studio(e)->clear_preview();
  ASSERT_TRUE(w.frame());
  EXPECT_EQ(vignettes(), 0) << "dropped: the document's own look";
}

// displayed_map answers for the slide that was last converted, even if its assets have moved on;
// fresh_map also requires the asset revision to match. The test walks one session through both
// kinds of staleness and then brings in a second one.
TEST(ElementMaps, DisplayedAndFreshAcrossSwitchesAndAssetChanges) {
  World w;
  const ecs::Entity a = w.open();
  ASSERT_TRUE(w.frame());
  EXPECT_NE(w.engine().displayed_map(w.studio(a)), nullptr);
  EXPECT_NE(w.engine().fresh_map(w.studio(a)), nullptr);

  // A rising asset revision makes the map stale, yet it is still the one shown.
  ++w.engine().asset_revision;
  EXPECT_EQ(w.engine().fresh_map(w.studio(a)), nullptr);
  EXPECT_NE(w.engine().displayed_map(w.studio(a)), nullptr);
  ASSERT_TRUE(w.frame());
  EXPECT_NE(w.engine().fresh_map(w.studio(a)), nullptr);

  // Another slide of the same session: nothing shown until converted.
  w.studio(a)->current = 2;
  EXPECT_EQ(w.engine().displayed_map(w.studio(a)), nullptr);
  ASSERT_TRUE(w.frame());
  EXPECT_NE(w.engine().displayed_map(w.studio(a)), nullptr);

  // Another document: none for it until its slide is converted.
  const ecs::Entity b = w.open();
  EXPECT_EQ(w.engine().displayed_map(w.studio(b)), nullptr);
  EXPECT_EQ(w.engine().fresh_map(w.studio(b)), nullptr);
  ASSERT_TRUE(w.frame());
  EXPECT_NE(w.engine().displayed_map(w.studio(b)), nullptr);
  // There is one current conversion for all documents, so converting b's slide takes the displayed
  // map away from a, although a is still open.
  EXPECT_EQ(w.engine().displayed_map(w.studio(a)), nullptr);
  EXPECT_EQ(*w.engine().converted_session(), w.studio(b)->id);
}

TEST(ConvertCurrent, IssuesOfTheSlideAreDeduplicated) {
  World w;
  (void)w.open();
  ASSERT_TRUE(w.frame());
  const auto& issues = w.engine().slide_issues;
  // With j starting past i, each pair is compared once and no issue is held against itself.
  for (std::size_t i = 0; i < issues.size(); ++i)
    for (std::size_t j = i + 1; j < issues.size(); ++j)
      EXPECT_FALSE(issues[i] == issues[j]) << "issues " << i << " and " << j;
}

// Pictures outlive the close by one call of forget_closed_images: the first call after the despawn
// still keeps them, the second drops them. Code that calls it more than once in a frame would
// shorten that grace.
TEST(ForgetClosedImages, AClosedSessionsPicturesGoAFrameLater) {
  World w;
  const ecs::Entity a = w.open();
  ASSERT_TRUE(w.frame());
  const ecs::Entity b = w.open();
  ASSERT_TRUE(w.frame());  // a's pictures are parked now
  const auto session_b = w.studio(b)->id;
  // This list names b alone, so closed_sessions reports a's parked pictures even while a is still
  // open. It serves as a probe for what is parked; forget_closed_images takes the open documents
  // from the world instead.
  const std::vector<tsr_document_session::SessionId> open{session_b};
  ASSERT_EQ(w.engine().closed_sessions(open).size(), 1U);
  tessarine::engine::forget_closed_images(w.world);
  EXPECT_EQ(w.engine().closed_sessions(open).size(), 1U) << "open documents keep their pictures";
  w.world.despawn(a);
  tessarine::engine::forget_closed_images(w.world);
  EXPECT_EQ(w.engine().closed_sessions(open).size(), 1U) << "the frame of the close";
  tessarine::engine::forget_closed_images(w.world);
  EXPECT_TRUE(w.engine().closed_sessions(open).empty()) << "the frame after";
}

// Steps of one fade-in each, `seconds` long.
std::vector<tsr_model::anim::Step> steps_of(std::initializer_list<float> seconds) {
  std::vector<tsr_model::anim::Step> out;
  // Elements are numbered from 1 in step order, so steps_of({0.4F, 0.4F}) builds element 1 in step
  // 1 and element 2 in step 2. The solo tests name elements by these numbers.
  std::uint64_t element = 1;
  for (const float s : seconds) {
    tsr_model::anim::Build build;
    build.anim.effect = "fade";
    build.anim.duration = s;
    build.element = element++;
    tsr_model::anim::Step step;
    step.builds.push_back(build);
    out.push_back(step);
  }
  return out;
}

TEST(Playback, StartsAtRestAndPlaysNothingWithoutSteps) {
  auto p = tessarine::preview::Playback::fresh();
  EXPECT_TRUE(p.at_rest);
  EXPECT_TRUE(p.is_editing());
  EXPECT_FALSE(p.background().first);
  // With builds enabled, the empty step list is the one thing left that can keep play() from
  // starting.
  p.builds_enabled = true;
  p.play();
  EXPECT_FALSE(p.playing);
  EXPECT_TRUE(p.at_rest);
  EXPECT_FALSE(p.animating());
  EXPECT_FALSE(p.has_build_controls());
  EXPECT_FALSE(tessarine::preview::Playback{}.at_rest) << "the default value is not at rest";
}

TEST(Playback, AShortStepHoldsJustOverHalfASecond) {
  auto p = tessarine::preview::Playback::fresh();
  p.builds_enabled = true;
  // Both fades last 0.2 s, well under the hold, so the time a step stays is set by the minimum
  // hold and not by its builds.
  p.steps = steps_of({0.2F, 0.2F});
  p.play();
  ASSERT_TRUE(p.playing);
  // play() goes straight to step 1 and does not spend time on the state with nothing built.
  ASSERT_EQ(p.clock.step, 1U);
  struct Tick {
    float dt;
    std::uint32_t step;
    bool playing;
  };
  const std::vector<Tick> ticks = {
      {0.3F, 1, true}, {0.19F, 1, true}, {0.02F, 2, true}, {0.5F, 2, true}, {0.02F, 2, false}};
  // The running total goes 0.3, 0.49, 0.51, 1.01, 1.03. Step 1 gives way between 0.49 and 0.51;
  // step 2, begun at 0.51, is still playing 0.5 s later and has ended after 0.52 s.
  float at = 0;
  for (const auto& t : ticks) {
    (void)p.tick(t.dt);
    at += t.dt;
    EXPECT_EQ(p.clock.step, t.step) << "at " << at << " s";
    EXPECT_EQ(p.playing, t.playing) << "at " << at << " s";
  }
  // The run's end restarts into the built end state.
  EXPECT_EQ(p.clock.step, 2U);
  // The end of a run looks fully built but is not the resting state that fresh() gives, so code
  // must not take a finished run for at_rest.
  EXPECT_FALSE(p.at_rest);
}

TEST(Playback, HoldFractionKeepsATransitionPartWay) {
  auto p = tessarine::preview::Playback::fresh();
  deck_model::Transition t;
  t.duration = 1.2F;
  // The pair is the transition and the seconds it has already run.
  p.transition = std::pair{t, 0.0F};
  // Half of 1.2 s is 0.6 s. The first tick reaches 0.5, the second is capped at 0.6, and the
  // others leave it there, though the five add up to 2.5 s. Since the end is not reached, tick
  // keeps returning false.
  p.hold_fraction = 0.5F;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(p.tick(0.5F)) << "tick " << i;
  EXPECT_FLOAT_EQ(p.transition->second, 0.6F);
  EXPECT_TRUE(p.animating());
  p.hold_fraction.reset();
  // Released from the hold, the transition goes on from 0.6 rather than from the start, so 0.6 s
  // more reaches 1.2 and tick reports the end.
  EXPECT_TRUE(p.tick(0.6F));
  p.stop_transition();
  EXPECT_FALSE(p.transition.has_value());
}

TEST(Playback, TheBackgroundClockRunsOnlyWhenAnimatedAndNotReduced) {
  struct Case {
    const char* name;
    bool animate, reduce;
    std::optional<float> frozen;
    float want;
  };
  const std::vector<Case> cases = {{"off", false, false, std::nullopt, 0.0F},
                                   {"on", true, false, std::nullopt, 0.25F},
                                   {"reduced motion", true, true, std::nullopt, 0.0F},
                                   {"frozen", true, false, 2.0F, 2.0F}};
  for (const auto& c : cases) {
    auto p = tessarine::preview::Playback::fresh();
    p.animate_background = c.animate;
    p.reduce_motion = c.reduce;
    p.frozen_background = c.frozen;
    (void)p.tick(0.25F);
    EXPECT_FLOAT_EQ(p.background_time, c.want) << c.name;
    // Freezing fixes the time at 2.0 but does not switch the background off: the flag depends on
    // animate and reduce alone. Code that wants to know whether the picture moves has to look at
    // the frozen value too.
    EXPECT_EQ(p.background().first, c.animate && !c.reduce) << c.name;
  }
}

TEST(Playback, SoloLengthCountsPartsDelaysAndTwoMoreCyclesOfAForeverEmphasis) {
  using tsr_model::anim::Anim;
  using tsr_model::anim::Phase;
  struct Case {
    const char* name;
    Phase phase;
    float duration, delay;
    const char* stagger;
    // Zero stands for an emphasis that repeats forever; other values multiply the duration, as in
    // 2 x 0.5 s = 1.0 s.
    std::uint32_t repeat;
    // The stagger adds one gap between neighbouring parts. Three parts staggered by word have two
    // gaps of 0.06 s, so 0.4 s becomes 0.52 s; a single part adds nothing.
    std::size_t parts;
    float want;
  };
  const std::vector<Case> cases = {
      {"plain fade", Phase::In, 0.4F, 0, "none", 1, 1, 0.4F},
      {"with a delay", Phase::In, 0.4F, 0.2F, "none", 1, 1, 0.6F},
      {"staggered over three parts", Phase::In, 0.4F, 0, "word", 1, 3, 0.52F},
      {"emphasis repeated twice", Phase::Emphasis, 0.5F, 0, "none", 2, 1, 1.0F},
      // 0.7 s, then twice the 0.5 s past the delay.
      {"forever emphasis with a delay", Phase::Emphasis, 0.5F, 0.2F, "none", 0, 1, 1.7F},
      // 0.62 s, then twice the whole 0.62 s, longer than one cycle.
      {"forever emphasis staggered", Phase::Emphasis, 0.5F, 0, "word", 0, 3, 1.86F},
  };
  for (const auto& c : cases) {
    Anim anim;
    anim.effect = c.phase == Phase::Emphasis ? "pulse" : "fade";
    anim.phase = c.phase;
    anim.duration = c.duration;
    anim.delay = c.delay;
    anim.stagger = c.stagger;
    anim.repeat = c.repeat;
    EXPECT_NEAR(tessarine::preview::solo_length(anim, c.parts), c.want, 1e-5F) << c.name;
  }
}

// A solo's end depends on its length, on whether it waits for scripts and on whether they are
// busy. The forever pulse, for instance, lasts 0.5 s plus two more cycles, 1.5 s in all: it is
// still there at 1.4 s and gone at 1.6 s.
TEST(Playback, ASoloBuildPlaysAloneAndEndsOrLingersForBusyScripts) {
  using tsr_model::anim::Phase;
  struct Tick {
    float dt;
    bool solo;  // still previewed after this frame
  };
  struct Case {
    const char* name;
    std::uint64_t element;
    Phase phase;
    // wait goes into wait_for_scripts and busy into scripts_busy. Without wait the solo ends as
    // soon as its length has passed, whatever the scripts do.
    bool wait, busy;
    std::vector<Tick> ticks;
  };
  // Element 1 fades in over 0.4 s; element 3 pulses forever, 0.5 s a cycle.
  const std::vector<Case> cases = {
      {"ends at once without waiting", 1, Phase::In, false, false, {{0.3F, true}, {0.2F, false}}},
      {"idle scripts: held for the frame it ended", 1, Phase::In, true, false,
       {{0.3F, true}, {0.2F, true}, {0.1F, false}}},
      {"busy scripts: held up to 30 s", 1, Phase::In, true, true,
       {{0.3F, true}, {0.2F, true}, {29.5F, true}, {0.5F, false}}},
      {"a phase the element does not build", 1, Phase::Out, false, false, {{0.01F, false}}},
      {"forever emphasis: two more cycles", 3, Phase::Emphasis, false, false, {{1.4F, true}, {0.2F, false}}},
  };
  for (const auto& c : cases) {
    auto p = tessarine::preview::Playback::fresh();
    p.builds_enabled = true;
    p.steps = steps_of({0.4F, 0.4F});
    tsr_model::anim::Build pulse;
    pulse.anim.effect = "pulse";
    pulse.anim.phase = Phase::Emphasis;
    pulse.anim.duration = 0.5F;
    pulse.anim.repeat = 0;
    pulse.element = 3;
    // The pulse joins the last step as a third element, so the cases for element 1 are not
    // affected by it.
    p.steps.back().builds.push_back(pulse);
    p.reset();
    // Read after reset(), so the expected rise by one counts preview_build alone.
    const auto generation = p.generation;
    p.preview_build(c.element, c.phase);
    EXPECT_EQ(p.generation, generation + 1) << c.name;
    EXPECT_TRUE(p.wait_for_scripts) << c.name;
    // preview_build turns waiting on by itself, so the case's own value has to be written after
    // that call or it would be lost.
    p.wait_for_scripts = c.wait;
    float at = 0;
    for (const auto& t : c.ticks) {
      // The flag is input to the tick that follows, which decides from it whether a finished solo
      // is held.
      p.scripts_busy = c.busy;
      (void)p.tick(t.dt);
      at += t.dt;
      ASSERT_EQ(p.solo.has_value(), t.solo) << c.name << " at " << at << " s";
      if (!p.solo) continue;
      // The solo's clock keeps counting while it is held for scripts: in the busy case it stands
      // at 30 s for a fade of 0.4 s.
      EXPECT_NEAR(p.solo->elapsed, at, 1e-4F) << c.name;
      EXPECT_FALSE(p.is_editing()) << c.name;
      EXPECT_TRUE(p.animating()) << c.name;
      const auto state = p.state();
      ASSERT_TRUE(state.preview) << c.name;
      EXPECT_EQ(state.preview->element, c.element) << c.name;
      EXPECT_EQ(state.preview->phase, c.phase) << c.name;
    }
    EXPECT_FALSE(p.state().preview) << c.name << ": the slide is posed by its clock again";
  }
}

// A solo takes the preview over, so everything that could move the slide underneath has to go
// first: the transition, the slide it led to and the playing run. All three are set up here before
// preview_build is called.
TEST(Playback, ASoloStopsTheTransitionAndThePlayingRunAndARestartEndsIt) {
  auto p = tessarine::preview::Playback::fresh();
  p.builds_enabled = true;
  p.steps = steps_of({0.4F, 0.4F, 0.4F});
  p.play();
  deck_model::Transition t;
  t.duration = 1.0F;
  p.transition = std::pair{t, 0.0F};
  p.next_slide = 1;
  p.preview_build(2, tsr_model::anim::Phase::In);
  EXPECT_FALSE(p.transition);
  EXPECT_FALSE(p.next_slide);
  EXPECT_FALSE(p.playing) << "the playing run is rewound";
  // There are three steps, and three is the state after the last of them, although play() had
  // brought the clock just to step 1.
  EXPECT_EQ(p.clock.step, 3U) << "behind the solo the slide stands fully built";
  ASSERT_TRUE(p.solo);
  EXPECT_FLOAT_EQ(p.solo->elapsed, 0.0F);

  p.stop_solo();
  EXPECT_FALSE(p.solo);
  // Starts a new solo, since stop_solo has already ended the first and reset() would have nothing
  // left to end.
  p.preview_build(2, tsr_model::anim::Phase::In);
  p.reset();
  EXPECT_FALSE(p.solo) << "a restart ends the solo";
  EXPECT_FALSE(p.wait_for_scripts);
  EXPECT_FALSE(p.script_playback.running);

  // Scripts freeze once they are running and have reached 30 s: 29.99 is still below, 30.0 counts
  // as reached, and a stopped playback is not frozen whatever its seconds say.
  tessarine::preview::ScriptPlayback lingering{true, 29.99F};
  EXPECT_FALSE(lingering.frozen());
  lingering.seconds = 30.0F;
  EXPECT_TRUE(lingering.frozen());
  lingering.running = false;
  EXPECT_FALSE(lingering.frozen());
}

TEST(ConvertCurrent, AChangedSlideStopsATransitionIntoTheNextAndRefreshesTheBuilds) {
  World w;
  const ecs::Entity e = w.open();
  // This playback is handed to convert_current directly and is not a resource of the world, so
  // nothing but these calls can change it.
  auto playback = tessarine::preview::Playback::fresh();
  auto& engine = w.engine();
  auto& list = w.world.init_resource<tessarine::engine::SlideImages>();
  const auto blocks = w.world.get<doc::EditorDocument>(e)->editor.blocks();
  ASSERT_TRUE(tessarine::engine::convert_current(engine, w.studio(e), blocks, list, &playback));
  ASSERT_TRUE(playback.builds_key.has_value());
  EXPECT_EQ(playback.builds_key->session, w.studio(e)->id.value);
  // The same slide converting again keeps a running transition.
  playback.next_slide = 1;
  playback.transition = std::pair{deck_model::Transition{}, 0.1F};
  // Raising the asset revision forces a conversion without touching the slide or its theme, which
  // separates "converted again" from "changed slide".
  ++engine.asset_revision;
  ASSERT_TRUE(tessarine::engine::convert_current(engine, w.studio(e), blocks, list, &playback));
  EXPECT_TRUE(playback.transition.has_value()) << "same slide, same theme";
  // Another slide stops it.
  w.studio(e)->current = 1;
  ASSERT_TRUE(tessarine::engine::convert_current(engine, w.studio(e), blocks, list, &playback));
  EXPECT_FALSE(playback.transition.has_value());
  EXPECT_FALSE(playback.next_slide.has_value());
  // The builds key has moved on to the new index, so the steps held by the playback belong to the
  // slide now shown and not to the one before.
  EXPECT_EQ(playback.builds_key->position, 1U);
}

TEST(KeepDrawing, APlayingPreviewAsksForFramesAnIdleOneDoesNot) {
  ecs::App app;
  app.insert_resource(Engine());
  app.insert_resource(tessarine::preview::Playback::fresh());
  app.add_message<ecs::RequestRedraw>();
  app.add_systems(ecs::Last, ecs::system("keep_drawing", &tessarine::engine::keep_drawing));
  // The cursor lives outside the lambda and remembers its place, so a call of redraws counts just
  // the requests sent since the previous call. The expected numbers are therefore per frame, not
  // totals.
  ecs::MessageCursor<ecs::RequestRedraw> cursor;
  const auto redraws = [&] {
    std::size_t n = 0;
    if (auto* q = app.world().messages<ecs::RequestRedraw>())
      cursor.read(*q, [&](const auto&) { ++n; });
    return n;
  };
  app.update();
  EXPECT_EQ(redraws(), 0U) << "idle";
  auto* p = app.world().get_resource<tessarine::preview::Playback>();
  p->transition = std::pair{deck_model::Transition{}, 0.0F};
  app.update();
  EXPECT_EQ(redraws(), 1U) << "a transition runs";
  p->stop_transition();
  p->animate_background = true;
  app.update();
  EXPECT_EQ(redraws(), 0U) << "an animated background without procedural layers";

  // A procedural current slide draws on only while the background animates.
  auto slide = deck_model::Slide::new_("moving");
  slide.layers.push_back(deck_model::Layer::new_("pattern", deck_model::LayerKind::procedural({}),
                                                 deck_model::Transform2d::rect(0, 0, 1920, 1080)));
  // The slide is put into the engine by hand with an empty map; this app runs no conversion that
  // could supply or replace it.
  app.world().get_resource<Engine>()->current_slide.emplace(slide, tsr_deck::SlideMap{});
  struct Case {
    const char* name;
    bool animate, reduced;
    std::optional<float> frozen;
    std::size_t redraws;
  };
  // The second case shows that the request is renewed frame by frame. After it, switching off the
  // animation, reducing motion or freezing the background is each enough to stop the requests,
  // even with a procedural layer present.
  const std::vector<Case> cases{
      {"animating", true, false, std::nullopt, 1},
      {"still animating next frame", true, false, std::nullopt, 1},
      {"background animation off", false, false, std::nullopt, 0},
      {"reduced motion", true, true, std::nullopt, 0},
      {"frozen", true, false, 2.0F, 0},
  };
  for (const auto& c : cases) {
    p->animate_background = c.animate;
    p->reduce_motion = c.reduced;
    p->frozen_background = c.frozen;
    app.update();
    EXPECT_EQ(redraws(), c.redraws) << c.name;
  }
}

// The step is the number of steps already built, so four steps give five positions, 0 to 4. A jump
// is clamped to that range, while advance and step_back wrap round its ends: 4 goes to 0 and 0
// goes to 4.
TEST(PreviewNavigation, StepsJumpAndWrap) {
  using namespace tessarine::preview;
  struct Case {
    const char* name;
    std::function<void(Playback&)> act;
    std::uint32_t step;
  };
  const std::vector<Case> cases = {
      {"jump past the end", [](Playback& p) { jump_to_step(p, 99); }, 4},
      {"jump to 2", [](Playback& p) { jump_to_step(p, 2); }, 2},
      {"advance from everything built wraps to nothing", [](Playback& p) { advance(p); }, 0},
      {"advance from 2",
       [](Playback& p) {
         jump_to_step(p, 2);
         advance(p);
       },
       3},
      {"step back from nothing built wraps to everything",
       [](Playback& p) {
         jump_to_step(p, 0);
         step_back(p);
       },
       4},
      {"step back from 3",
       [](Playback& p) {
         jump_to_step(p, 3);
         step_back(p);
       },
       2},
  };
  for (const auto& c : cases) {
    auto p = Playback::fresh();
    p.builds_enabled = true;
    p.steps = steps_of({0.2F, 0.2F, 0.2F, 0.2F});
    // Starts with everything built and not at rest, which is what the wrapping advance case relies
    // on, as it does not jump first.
    p.clock.hold(4);
    p.at_rest = false;
    c.act(p);
    EXPECT_EQ(p.clock.step, c.step) << c.name;
    // Moving by hand leaves the playback in stepping mode and not playing, so its clock does not
    // run on from the chosen step.
    EXPECT_TRUE(p.stepping) << c.name;
    EXPECT_FALSE(p.playing) << c.name;
  }
  // fresh() leaves builds disabled, and nothing here enables them, so the jump is ignored although
  // a step exists.
  auto off = Playback::fresh();
  off.steps = steps_of({0.2F});
  jump_to_step(off, 1);
  EXPECT_FALSE(off.stepping) << "builds disabled: nothing moves";
}

TEST(PreviewNavigation, SelectSlideClampsToTheDeck) {
  World w;
  const ecs::Entity e = w.open();
  const auto last = w.studio(e)->deck.slides.size() - 1;
  // At least three slides are needed for index 1 to lie strictly between the ends and so show that
  // a valid index is passed through unclamped.
  ASSERT_GT(last, 1U);
  struct Case {
    std::int64_t index;
    std::size_t want;
  };
  // The index is signed so that stepping before the first slide can be expressed: -3 becomes 0,
  // and 99 becomes the last slide.
  for (const auto& c : std::vector<Case>{{99, last}, {-3, 0}, {1, 1}}) {
    auto p = tessarine::preview::Playback::fresh();
    p.transition = std::pair{deck_model::Transition{}, 0.1F};
    p.next_slide = 1;
    tessarine::preview::select_slide(w.studio(e), p, w.editor(e), c.index, false);
    EXPECT_EQ(w.studio(e)->current, c.want) << "index " << c.index;
    EXPECT_FALSE(p.transition.has_value()) << "index " << c.index;
  }
}

TEST(PreviewNavigation, SlideWidth) {
  struct Case {
    float w, h, top, timeline, want;
  };
  // Width decides the first two cases: 1000 leaves 958, while 60 gives 80, a lower bound wider
  // than the space itself. Height decides the other two: with 300 the same 1000 yields 409, and a
  // timeline of 28 brings it down to 334.
  const std::vector<Case> cases = {{1000, 700, 0, 0, 958},
                                   {60, 700, 0, 0, 80},
                                   {1000, 300, 20, 0, 409},
                                   {1000, 300, 20, 28, 334}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(tessarine::preview::slide_width(c.w, c.h, c.top, c.timeline), c.want)
        << c.w << "x" << c.h << " top " << c.top << " timeline " << c.timeline;
}

// A counter kept as a resource, so that the gated system can write it and the test can read it
// back after an update.
struct Runs {
  static constexpr const char* ecs_type_name = "Runs";
  int count = 0;
};

TEST(EditorStageShown, OnlyWithoutAPresentationOrInTheFrameOneStarts) {
  ecs::App app;
  app.insert_resource(Runs{});
  app.add_systems(ecs::Update, ecs::system("count", [](ecs::ResMut<Runs> runs) {
                                 ++runs->count;
                               }).run_if(ecs::Condition(&tessarine::engine::editor_stage_shown)));
  struct Frame {
    const char* name;
    std::function<void()> act;
    int runs;
  };
  // The counts are running totals. The frame in which Presenting appears still raises the count to
  // 2, the next two leave it there, and the first frame without it resumes at 3.
  const std::vector<Frame> frames = {
      {"editing", [] {}, 1},
      {"presentation starts", [&] { app.world().insert_resource(tessarine::engine::Presenting{}); },
       2},
      {"presenting", [] {}, 2},
      {"presenting still", [] {}, 2},
      {"presentation ended", [&] { app.world().remove_resource<tessarine::engine::Presenting>(); },
       3},
  };
  for (const auto& f : frames) {
    f.act();
    app.update();
    EXPECT_EQ(app.world().get_resource<Runs>()->count, f.runs) << f.name;
  }
}

TEST(KeepDrawing, TheEndOfAPresentationRedrawsOnceAndWakesSixFrames) {
  ecs::App app;
  app.insert_resource(Engine());
  // No Playback is inserted, so the one redraw expected below cannot come from a moving preview.
  // keep_drawing has to cope with that, and with a missing Wake in the other test.
  app.insert_resource(tsr_design::wake::Wake{});
  app.add_message<ecs::RequestRedraw>();
  app.add_systems(ecs::Last, ecs::system("keep_drawing", &tessarine::engine::keep_drawing));
  ecs::MessageCursor<ecs::RequestRedraw> cursor;
  const auto redraws = [&] {
    std::size_t n = 0;
    if (auto* q = app.world().messages<ecs::RequestRedraw>())
      cursor.read(*q, [&](const auto&) { ++n; });
    return n;
  };
  struct Frame {
    const char* name;
    std::function<void()> act;
    std::size_t redraws;
    std::uint32_t wake;
  };
  // The redraw belongs to the change from presenting to not presenting, so the "presenting" frame
  // must come right before the end. The last frame clears frames_left by hand; it staying at 0
  // shows that the wake is not repeated.
  const std::vector<Frame> frames = {
      {"editing, nothing moves", [] {}, 0, 0},
      {"presenting", [&] { app.world().insert_resource(tessarine::engine::Presenting{}); }, 0, 0},
      {"presentation ended", [&] { app.world().remove_resource<tessarine::engine::Presenting>(); },
       1, 6},
      {"after", [&] { app.world().get_resource<tsr_design::wake::Wake>()->frames_left = 0; }, 0, 0},
  };
  for (const auto& f : frames) {
    f.act();
    app.update();
    EXPECT_EQ(redraws(), f.redraws) << f.name;
    EXPECT_EQ(app.world().get_resource<tsr_design::wake::Wake>()->frames_left, f.wake) << f.name;
  }
}

TEST(EngineUiPlugin, AFrameConvertsTheActiveDocumentsCurrentSlide) {
  ecs::App app;
  app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
  app.add_plugins(tessarine::engine::EngineUiPlugin{});
  app.add_message<ecs::RequestRedraw>();
  app.add_message<tsr_app_commands::command::Command>();
  // The props are made from the blocks before these are moved into the editor, and the deck can be
  // derived only once the editor exists. Keep this order, which World::open follows too.
  auto blocks = tessarine::demo::blocks();
  auto studio = Studio::create(tessarine::demo::props(blocks)).value();
  const ecs::Entity e =
      app.world().spawn(doc::EditorDocument{tsr_blocks::Editor::create(std::move(blocks))});
  studio.rederive(app.world().get<doc::EditorDocument>(e)->editor);
  app.world().insert(e, std::move(studio));
  ASSERT_TRUE(doc::activate_document(app.world(), e));
  app.update();
  const auto* engine = app.world().get_resource<Engine>();
  ASSERT_TRUE(engine->current_slide.has_value());
  EXPECT_NE(engine->fresh_map(*app.world().get<Studio>(e)), nullptr);
}

TEST(EngineUiPlugin, MakesTheEngineOnlyWhenAbsent) {
  ecs::App app;
  Engine engine;
  // The number marks the engine inserted beforehand; a plugin that replaced it would lose the 42.
  // No update runs in this test, so the resource has to be in place as soon as the plugin is
  // added.
  engine.asset_revision = 42;
  app.insert_resource(std::move(engine));
  app.add_plugins(tessarine::engine::EngineUiPlugin{});
  EXPECT_EQ(app.world().get_resource<Engine>()->asset_revision, 42U);
  ecs::App bare;
  bare.add_plugins(tessarine::engine::EngineUiPlugin{});
  EXPECT_NE(bare.world().get_resource<Engine>(), nullptr);
}

TEST(EngineUiPlugin, TheViewMappingStartsEmptyAndAnExistingOneIsKept) {
  using tessarine::preview3d::View3d;
  ecs::App bare;
  bare.add_plugins(tessarine::engine::EngineUiPlugin{});
  const auto* view = bare.world().get_resource<View3d>();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->shown);
  EXPECT_FALSE(view->to_slide(10, 10)) << "nothing maps through an empty view";
  // An element without an entry has depth 0, so callers need not check first. The second half
  // gives the same element 7 a depth of 120 to show that the plugin keeps the existing entries.
  EXPECT_EQ(view->depth_of(7), 0.0F);

  ecs::App app;
  View3d shown;
  shown.shown = true;
  shown.depths = {{7, 120.0F}};
  app.insert_resource(std::move(shown));
  app.add_plugins(tessarine::engine::EngineUiPlugin{});
  EXPECT_TRUE(app.world().get_resource<View3d>()->shown);
  EXPECT_EQ(app.world().get_resource<View3d>()->depth_of(7), 120.0F);
}

}  // namespace
