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

namespace {

namespace doc = tsr_document_session::document;
using tessarine::engine::Engine;
using tessarine::state::Studio;

// A world with the engine and one document per call of `open`, the last
// one active, its deck derived.
struct World {
  ecs::World world;
  World() { world.insert_resource(Engine()); }

  ecs::Entity open() { return open(tessarine::demo::blocks()); }
  ecs::Entity open(std::vector<tsr_blocks::Block> blocks) {
    auto studio = Studio::create(tessarine::demo::props(blocks)).value();
    const ecs::Entity e =
        world.spawn(doc::EditorDocument{tsr_blocks::Editor::create(std::move(blocks))});
    world.insert(e, std::move(studio));
    derive(e);
    EXPECT_TRUE(doc::activate_document(world, e));
    return e;
  }
  void derive(ecs::Entity e) {
    world.get_mut<Studio>(e)->bypass_change_detection().rederive(
        world.get<doc::EditorDocument>(e)->editor);
  }
  Engine& engine() { return *world.get_resource<Engine>(); }
  Studio& studio(ecs::Entity e) { return world.get_mut<Studio>(e)->bypass_change_detection(); }
  tsr_blocks::Editor& editor(ecs::Entity e) {
    return world.get_mut<doc::EditorDocument>(e)->bypass_change_detection().editor;
  }

  // One frame of the conversion; true when it converted. A converted slide
  // is marked so that a later conversion shows as a slide without the mark.
  bool frame() {
    tessarine::engine::convert_current(world);
    auto& slide = engine().current_slide;
    if (!slide) return false;
    const bool fresh = slide->first.name != "marked";
    slide->first.name = "marked";
    return fresh;
  }
};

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
    EXPECT_EQ(w.frame(), step.converts) << step.name;
  }
  // Past the last slide the old conversion stays.
  EXPECT_TRUE(w.engine().current_slide.has_value());
}

TEST(ConvertCurrent, TheKeyHoldsTheSessionsSevenWords) {
  World w;
  const ecs::Entity e = w.open();
  w.studio(e)->current = 1;
  w.engine().asset_revision = 7;
  ASSERT_TRUE(w.frame());
  const auto& s = w.studio(e);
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
  const auto vignettes = [&] {
    return std::ranges::count_if(w.engine().current_slide->first.effects,
                                 [](const auto& fx) { return fx.effect == "vignette"; });
  };
  ASSERT_EQ(vignettes(), 0);
  const std::uint64_t slide = w.studio(e)->current_slide()->key;
  const auto revision = w.studio(e)->props.revision();
  w.studio(e)->set_preview("effect", tsr_model::props::Target::slide(slide), "vignette");
  ASSERT_TRUE(w.frame()) << "the live-preview version is a word of the key";
  EXPECT_EQ(w.engine().converted->preview_version, w.studio(e)->preview_version);
  EXPECT_EQ(w.engine().converted->props_revision, revision) << "the document did not move";
  EXPECT_EQ(vignettes(), 1) << "converted with the preview's properties";
  w.studio(e)->set_preview("effect", tsr_model::props::Target::slide(slide), "vignette");
  EXPECT_FALSE(w.frame()) << "the same preview again";
  w.studio(e)->clear_preview();
  ASSERT_TRUE(w.frame());
  EXPECT_EQ(vignettes(), 0) << "dropped: the document's own look";
}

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
  EXPECT_EQ(w.engine().displayed_map(w.studio(a)), nullptr);
  EXPECT_EQ(*w.engine().converted_session(), w.studio(b)->id);
}

TEST(ConvertCurrent, IssuesOfTheSlideAreDeduplicated) {
  World w;
  (void)w.open();
  ASSERT_TRUE(w.frame());
  const auto& issues = w.engine().slide_issues;
  for (std::size_t i = 0; i < issues.size(); ++i)
    for (std::size_t j = i + 1; j < issues.size(); ++j)
      EXPECT_FALSE(issues[i] == issues[j]) << "issues " << i << " and " << j;
}

TEST(ForgetClosedImages, AClosedSessionsPicturesGoAFrameLater) {
  World w;
  const ecs::Entity a = w.open();
  ASSERT_TRUE(w.frame());
  const ecs::Entity b = w.open();
  ASSERT_TRUE(w.frame());  // a's pictures are parked now
  const auto session_b = w.studio(b)->id;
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
  p.steps = steps_of({0.2F, 0.2F});
  p.play();
  ASSERT_TRUE(p.playing);
  ASSERT_EQ(p.clock.step, 1U);
  struct Tick {
    float dt;
    std::uint32_t step;
    bool playing;
  };
  const std::vector<Tick> ticks = {
      {0.3F, 1, true}, {0.19F, 1, true}, {0.02F, 2, true}, {0.5F, 2, true}, {0.02F, 2, false}};
  float at = 0;
  for (const auto& t : ticks) {
    (void)p.tick(t.dt);
    at += t.dt;
    EXPECT_EQ(p.clock.step, t.step) << "at " << at << " s";
    EXPECT_EQ(p.playing, t.playing) << "at " << at << " s";
  }
  // The run's end restarts into the built end state.
  EXPECT_EQ(p.clock.step, 2U);
  EXPECT_FALSE(p.at_rest);
}

TEST(Playback, HoldFractionKeepsATransitionPartWay) {
  auto p = tessarine::preview::Playback::fresh();
  deck_model::Transition t;
  t.duration = 1.2F;
  p.transition = std::pair{t, 0.0F};
  p.hold_fraction = 0.5F;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(p.tick(0.5F)) << "tick " << i;
  EXPECT_FLOAT_EQ(p.transition->second, 0.6F);
  EXPECT_TRUE(p.animating());
  p.hold_fraction.reset();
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
    std::uint32_t repeat;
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
    p.steps.back().builds.push_back(pulse);
    p.reset();
    const auto generation = p.generation;
    p.preview_build(c.element, c.phase);
    EXPECT_EQ(p.generation, generation + 1) << c.name;
    EXPECT_TRUE(p.wait_for_scripts) << c.name;
    p.wait_for_scripts = c.wait;
    float at = 0;
    for (const auto& t : c.ticks) {
      p.scripts_busy = c.busy;
      (void)p.tick(t.dt);
      at += t.dt;
      ASSERT_EQ(p.solo.has_value(), t.solo) << c.name << " at " << at << " s";
      if (!p.solo) continue;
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
  EXPECT_EQ(p.clock.step, 3U) << "behind the solo the slide stands fully built";
  ASSERT_TRUE(p.solo);
  EXPECT_FLOAT_EQ(p.solo->elapsed, 0.0F);

  p.stop_solo();
  EXPECT_FALSE(p.solo);
  p.preview_build(2, tsr_model::anim::Phase::In);
  p.reset();
  EXPECT_FALSE(p.solo) << "a restart ends the solo";
  EXPECT_FALSE(p.wait_for_scripts);
  EXPECT_FALSE(p.script_playback.running);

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
  ++engine.asset_revision;
  ASSERT_TRUE(tessarine::engine::convert_current(engine, w.studio(e), blocks, list, &playback));
  EXPECT_TRUE(playback.transition.has_value()) << "same slide, same theme";
  // Another slide stops it.
  w.studio(e)->current = 1;
  ASSERT_TRUE(tessarine::engine::convert_current(engine, w.studio(e), blocks, list, &playback));
  EXPECT_FALSE(playback.transition.has_value());
  EXPECT_FALSE(playback.next_slide.has_value());
  EXPECT_EQ(playback.builds_key->position, 1U);
}

TEST(KeepDrawing, APlayingPreviewAsksForFramesAnIdleOneDoesNot) {
  ecs::App app;
  app.insert_resource(Engine());
  app.insert_resource(tessarine::preview::Playback::fresh());
  app.add_message<ecs::RequestRedraw>();
  app.add_systems(ecs::Last, ecs::system("keep_drawing", &tessarine::engine::keep_drawing));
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
  app.world().get_resource<Engine>()->current_slide.emplace(slide, tsr_deck::SlideMap{});
  struct Case {
    const char* name;
    bool animate, reduced;
    std::optional<float> frozen;
    std::size_t redraws;
  };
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
    p.clock.hold(4);
    p.at_rest = false;
    c.act(p);
    EXPECT_EQ(p.clock.step, c.step) << c.name;
    EXPECT_TRUE(p.stepping) << c.name;
    EXPECT_FALSE(p.playing) << c.name;
  }
  auto off = Playback::fresh();
  off.steps = steps_of({0.2F});
  jump_to_step(off, 1);
  EXPECT_FALSE(off.stepping) << "builds disabled: nothing moves";
}

TEST(PreviewNavigation, SelectSlideClampsToTheDeck) {
  World w;
  const ecs::Entity e = w.open();
  const auto last = w.studio(e)->deck.slides.size() - 1;
  ASSERT_GT(last, 1U);
  struct Case {
    std::int64_t index;
    std::size_t want;
  };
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
  const std::vector<Case> cases = {{1000, 700, 0, 0, 958},
                                   {60, 700, 0, 0, 80},
                                   {1000, 300, 20, 0, 409},
                                   {1000, 300, 20, 28, 334}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(tessarine::preview::slide_width(c.w, c.h, c.top, c.timeline), c.want)
        << c.w << "x" << c.h << " top " << c.top << " timeline " << c.timeline;
}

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

TEST(LivePreview, TheFixedIdsSpellTheirTextsAfterZeroBytes) {
  struct Case {
    const char* name;
    deck_model::SlideId id;
    std::size_t zeros;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"preview", tessarine::engine::preview_slide_id(), 5, "tsr-preview"},
      {"overflow", tessarine::engine::overflow_slide_id(), 4, "tsr-overflow"}};
  for (const auto& c : cases) {
    const auto& bytes = c.id.bytes();
    for (std::size_t i = 0; i < c.zeros; ++i) EXPECT_EQ(bytes[i], 0U) << c.name << " byte " << i;
    EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(c.zeros), bytes.end()),
              c.text)
        << c.name;
  }
}

TEST(LivePreview, DensitiesStayWithinTheirLimits) {
  struct Case {
    const char* name;
    float got, want;
  };
  using tessarine::engine::overflow_density;
  using tessarine::engine::preview_density;
  const std::vector<Case> cases = {
      {"zoom 1.0 at scale 1", preview_density(1920, 1), 1.0F},
      {"half width on a double-scale window", preview_density(960, 2), 1.0F},
      {"a huge zoom is held at 4", preview_density(1920 * 6, 2), 4.0F},
      {"a small overflow keeps the preview's", overflow_density(1.5F, 3000, 2000), 1.5F},
      {"a long overflow keeps 8192 a side", overflow_density(1.0F, 9000, 100), 8192.0F / 9000.0F},
      {"10,000 x 5,000 keeps 16 million pixels", overflow_density(1.0F, 10'000, 5'000),
       std::sqrt(0.32F)},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-4F) << c.name;
  EXPECT_LE(overflow_density(1.0F, 10'000, 5'000), 0.566F);
}

// A world with the stage's preview area and slide frame laid out.
struct PreviewWorld : World {
  ecs::Entity area, slide_frame;
  PreviewWorld() {
    world.insert_resource(tessarine::preview::Playback::fresh());
    ui::ComputedNode computed;
    computed.size = {1000, 700};
    area = world.spawn(computed, tessarine::layout::PreviewArea{});
    ui::Node node;
    node.width = ui::Val::px(958);
    node.height = ui::Val::px(958 * 1080.0F / 1920.0F);
    slide_frame = world.spawn(node, tessarine::layout::SlideFrame{});
  }
  std::vector<ecs::Entity> surfaces() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<tessarine::engine::PreviewSlide>>())
      out.push_back(e);
    return out;
  }
  const deck_runtime::slides::SlideSurface& surface() {
    return *world.get<deck_runtime::slides::SlideSurface>(surfaces().at(0));
  }
  tessarine::preview::Playback& playback() {
    return *world.get_resource<tessarine::preview::Playback>();
  }
  void preview(double seconds = 0.1) {
    if (!world.contains_resource<ecs::Time>()) world.insert_resource(ecs::Time());
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(seconds)));
    tessarine::engine::update_preview(world);
  }
};

TEST(LivePreview, TheShownSlideReachesOneSurfaceUnderTheFrame) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  const ecs::Entity slide = w.surfaces().front();
  EXPECT_EQ(w.world.parent(slide), w.slide_frame);
  EXPECT_EQ(w.surface().slide.id, tessarine::engine::preview_slide_id());
  EXPECT_NEAR(w.surface().scale, 958.0F / 1920.0F, 1e-4F);
  EXPECT_EQ(w.world.get<ui::Node>(slide)->width, ui::Val::px(958));
  ASSERT_TRUE(w.engine().last_frame.has_value());
  EXPECT_EQ(w.engine().last_frame->first, w.studio(e)->current_slide()->key);

  // Another slide: the same entity shows it, still under the preview id.
  w.studio(e)->current = 1;
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  EXPECT_EQ(w.surfaces().front(), slide);
  EXPECT_EQ(w.surface().slide.id, tessarine::engine::preview_slide_id());
  EXPECT_EQ(w.engine().last_frame->first, w.studio(e)->current_slide()->key);
}

TEST(LivePreview, ACollapsedAreaDrawsNothingNewWhileTheClockRuns) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  const deck_model::Slide before = w.surface().slide;
  w.world.get_mut<ui::ComputedNode>(w.area)->get().size = {19, 700};
  w.studio(e)->current = 2;
  ASSERT_TRUE(w.frame());
  const float clock = w.playback().clock.time;
  w.preview(0.25);
  EXPECT_TRUE(w.surface().slide == before) << "nothing new under 20 px";
  EXPECT_GT(w.playback().clock.time, clock) << "the preview clock advances";
  w.world.get_mut<ui::ComputedNode>(w.area)->get().size = {20, 700};
  w.preview();
  EXPECT_FALSE(w.surface().slide == before) << "20 px draws again";
}

TEST(LivePreview, NoNewImageWhileAZoomAnimates) {
  PreviewWorld w;
  (void)w.open();
  w.world.insert_resource(tessarine::stage::Stage{});
  w.world.insert_resource(tsr_ui_schedule::Deadlines{});
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  const float before = w.surface().scale;
  // Zoom 1.0: the frame is 1920 px wide, with an animation still running.
  const auto settle = tessarine::stage::ZoomClock::now(w.world) + std::chrono::hours(1);
  w.world.get_resource<tessarine::stage::Stage>()->zoom_settle = settle;
  w.world.get_resource<tessarine::stage::Stage>()->zoom = 1.0F;
  w.preview();
  EXPECT_EQ(w.surface().scale, before) << "mid-zoom the image is scaled";
  EXPECT_EQ(w.world.get<ui::Node>(w.surfaces().front())->width, ui::Val::px(1920))
      << "the node follows at once";
  EXPECT_EQ(w.world.get_resource<tsr_ui_schedule::Deadlines>()->requested, settle)
      << "woken at the deadline";
  w.world.get_resource<tessarine::stage::Stage>()->zoom_settle.reset();
  w.preview();
  EXPECT_FLOAT_EQ(w.surface().scale, 1.0F) << "zoom 1.0 renders at density 1 once settled";
}

TEST(LivePreview, TheSurfaceIsAnImageNodeAndAReplacedImageIsRetired) {
  PreviewWorld w;
  (void)w.open();
  w.world.insert_resource(render3d::Assets<render3d::Image>{});
  w.world.insert_resource(deck_runtime::slides::SharedCompStats{});
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  const ecs::Entity slide = w.surfaces().front();
  ASSERT_TRUE(w.world.has<ui::ImageNode>(slide)) << "the slide runtime shows it in an image node";
  const auto first = w.surface().image;
  auto& images = *w.world.get_resource<render3d::Assets<render3d::Image>>();
  ASSERT_TRUE(images.get(first));
  EXPECT_EQ(images.get(first)->width, 958U);

  w.world.insert_resource(tessarine::stage::Stage{});
  w.world.get_resource<tessarine::stage::Stage>()->zoom = 1.0F;
  w.preview();
  ASSERT_NE(w.surface().image, first) << "a new density, a new image";
  EXPECT_EQ(images.get(w.surface().image)->width, 1920U);
  deck_runtime::slides::swap_composited_images(w.world);
  EXPECT_FALSE(images.get(first)) << "nothing shows the old image any more";
  EXPECT_TRUE(images.get(w.surface().image));
}

TEST(LivePreview, ZoomedOutContentBeyondTheSlideShowsOnAnOverflowViewBehindIt) {
  PreviewWorld w;
  (void)w.open();
  w.world.insert_resource(tessarine::stage::Stage{});
  ASSERT_TRUE(w.frame());
  w.playback().at_rest = true;
  const auto overflow = [&] {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e :
         w.world.query<ecs::Entity, ecs::With<tessarine::engine::PreviewOverflow>>())
      out.push_back(e);
    return out;
  };
  auto& stage = *w.world.get_resource<tessarine::stage::Stage>();
  stage.zoom = 0.25F;  // 480 px wide in a 1000 x 700 area
  w.preview();
  EXPECT_TRUE(overflow().empty()) << "nothing reaches beyond the slide";

  // An element half outside the slide's right edge.
  auto& current = *w.engine().current_slide;
  const auto frame = deck_model::Transform2d::rect(1800, 400, 400, 200);
  current.first.layers.push_back(
      deck_model::Layer::new_("out", deck_model::LayerKind::solid({1, 0, 0, 1}), frame));
  auto& entry = current.second.elements.emplace_back();
  entry.id = 999;
  entry.frame = frame;
  entry.parts.emplace_back().layers = {current.first.layers.back().id};
  w.preview();
  ASSERT_EQ(overflow().size(), 1U);
  const ecs::Entity view = overflow().front();
  EXPECT_EQ(w.world.parent(view), w.slide_frame);
  ASSERT_NE(w.world.get<ui::ZIndex>(view), nullptr);
  EXPECT_EQ(w.world.get<ui::ZIndex>(view)->value, -1);
  const auto* node = w.world.get<ui::Node>(view);
  EXPECT_EQ(node->width, ui::Val::px(1000));
  EXPECT_EQ(node->height, ui::Val::px(700));
  const auto& surface = *w.world.get<deck_runtime::slides::SlideSurface>(view);
  EXPECT_EQ(surface.slide.id, tessarine::engine::overflow_slide_id());
  EXPECT_NEAR(surface.slide.size.x, 1000 / 0.25F, 1.0F) << "the whole area in slide units";
  ASSERT_EQ(surface.slide.layers.size(), 2U);
  EXPECT_EQ(surface.slide.layers.back().name, "Slide cutout");
  EXPECT_FLOAT_EQ(surface.scale, tessarine::engine::overflow_density(
                                     0.25F, surface.slide.size.x, surface.slide.size.y))
      << "the preview's density, within the overflow's budget";
  EXPECT_EQ(w.world.get<ui::Node>(w.surfaces().front())->width, ui::Val::px(480));

  // A second frame keeps the entity; a video preview removes it.
  w.preview();
  ASSERT_EQ(overflow().size(), 1U);
  EXPECT_EQ(overflow().front(), view);
  w.playback().video = true;
  w.preview();
  EXPECT_TRUE(overflow().empty()) << "no overflow view while a video previews";
  w.playback().video = false;
  w.preview();
  ASSERT_EQ(overflow().size(), 1U);
  stage.zoom.reset();
  w.preview();
  EXPECT_TRUE(overflow().empty()) << "fitted again: no overflow view";
}

// The first window-capture layer of the list, groups searched.
const deck_model::Layer* window_capture(const std::vector<deck_model::Layer>& layers) {
  for (const auto& layer : layers) {
    if (const auto* g = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value))
      if (const auto* found = window_capture(g->layers)) return found;
    if (const auto* s = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value))
      if (std::holds_alternative<deck_model::SourceRef::Window>(s->source.value)) return &layer;
  }
  return nullptr;
}

TEST(CurrentSlide, AWindowCaptureIsGreyUntilLiveInTheEditor) {
  World w;
  tsr_blocks::Block block(1, tsr_blocks::BlockKind::Paragraph,
                          std::string(tsr_blocks::kPlaceholder));
  block.embeds.push_back({10, 0,
                          tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{
                              tsr_blocks::MediaKind::Window, "Terminal"}}});
  std::vector<tsr_blocks::Block> blocks;
  blocks.push_back(std::move(block));
  const ecs::Entity e = w.open(std::move(blocks));
  ASSERT_TRUE(w.frame());
  const auto greys = [&]() -> std::optional<bool> {
    const auto* layer = window_capture(w.engine().current_slide->first.layers);
    if (layer == nullptr) return std::nullopt;
    for (const auto& effect : layer->effects)
      if (effect.effect == "hue_saturation" &&
          effect.params.at("saturation") == deck_model::ParamValue::number(-45.0F))
        return true;
    return false;
  };
  ASSERT_TRUE(greys().has_value()) << "the slide has a window capture";
  EXPECT_TRUE(*greys()) << "grey without live-in-editor";
  const auto* layer = window_capture(w.engine().current_slide->first.layers);
  const auto* element = w.engine().current_slide->second.element_of(layer->id);
  ASSERT_NE(element, nullptr);
  w.studio(e)->props.set(tsr_model::props::Target::element(element->id), "live-in-editor",
                         tsr_model::props::PropValue::boolean(true));
  ASSERT_TRUE(w.frame()) << "a property change converts again";
  ASSERT_TRUE(greys().has_value());
  EXPECT_FALSE(*greys()) << "live in the editor";
}

TEST(CurrentSlide, EveryPreviewConversionGreysWindowCapturesAndOtherConversionsKeepThemLive) {
  World w;
  tsr_blocks::Block first(1, tsr_blocks::BlockKind::Paragraph,
                          std::string(tsr_blocks::kPlaceholder));
  first.embeds.push_back({10, 0,
                          tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{
                              tsr_blocks::MediaKind::Window, "Terminal"}}});
  std::vector<tsr_blocks::Block> blocks;
  blocks.push_back(std::move(first));
  blocks.emplace_back(2, tsr_blocks::BlockKind::Paragraph, "---");
  blocks.emplace_back(3, tsr_blocks::BlockKind::heading(1), "Second");
  const ecs::Entity e = w.open(std::move(blocks));
  const auto& studio = w.studio(e);
  ASSERT_GE(studio->deck.slides.size(), 2U);
  const auto grey = [](const deck_model::Slide& slide) -> std::optional<bool> {
    const auto* layer = window_capture(slide.layers);
    if (layer == nullptr) return std::nullopt;
    return std::ranges::any_of(layer->effects,
                               [](const auto& fx) { return fx.effect == "hue_saturation"; });
  };
  const auto& blocks_now = w.world.get<doc::EditorDocument>(e)->editor.blocks();
  struct Case {
    const char* name;
    bool preview, greyed;
  };
  for (const auto& c :
       std::vector<Case>{{"for the preview", true, true}, {"not for the preview", false, false}}) {
    const auto converted =
        w.engine().convert_slide(studio->deck.slides[0], blocks_now, studio->props, c.preview);
    ASSERT_TRUE(grey(converted.slide).has_value()) << c.name;
    EXPECT_EQ(*grey(converted.slide), c.greyed) << c.name;
  }

  // A transition from the first slide into the second shows the first grey.
  tessarine::preview::Playback playback = tessarine::preview::Playback::fresh();
  w.studio(e)->current = 1;
  ASSERT_TRUE(w.frame());
  playback.transition = std::pair{deck_model::Transition{}, 0.0F};
  tessarine::engine::prepare_transition_slides(w.world, w.engine(), playback);
  ASSERT_TRUE(w.engine().outgoing_slide.has_value());
  ASSERT_TRUE(grey(*w.engine().outgoing_slide).has_value());
  EXPECT_TRUE(*grey(*w.engine().outgoing_slide)) << "the slide a transition leaves";
}

TEST(LivePreview, TheFrameLayoutFitsTheSlideAndKeepsRoomForTheTimeline) {
  using tessarine::engine::frame_layout;
  struct Case {
    const char* name;
    float w, h, inset;
    bool sheet, builds;
    float timeline;
    std::optional<float> zoom;
    float available, reserve, width;
  };
  const std::vector<Case> cases = {
      {"the width binds", 1000, 700, 0, false, false, 0, std::nullopt, 700, 0, 958},
      {"the height binds", 1400, 600, 48, false, false, 0, std::nullopt, 600, 0, 892},
      {"an open sheet lends 28 px", 1400, 600, 48, true, false, 0, std::nullopt, 628, 0, 942},
      {"build controls keep the timeline free", 1400, 600, 48, false, true, 30, std::nullopt,
       600, 30, 814},
      {"no build controls: the timeline's height is not kept", 1400, 600, 48, false, false, 30,
       std::nullopt, 600, 0, 892},
      {"a sheet drops the reserve", 1400, 600, 48, true, true, 30, std::nullopt, 628, 0, 942},
      {"a stage narrower than the margins", 60, 600, 48, false, false, 0, std::nullopt, 600, 0,
       80},
      {"zoom 1.0 draws 1920 px wide", 1000, 700, 48, false, false, 0, 1.0F, 700, 0, 1920},
      {"zoom 0.3333 rounds", 1000, 700, 48, false, false, 0, 0.3333F, 700, 0, 640},
  };
  for (const auto& c : cases) {
    const auto got = frame_layout(c.w, c.h, c.inset, c.sheet, c.builds, c.timeline, c.zoom);
    EXPECT_FLOAT_EQ(got.available, c.available) << c.name;
    EXPECT_FLOAT_EQ(got.reserve, c.reserve) << c.name;
    EXPECT_FLOAT_EQ(got.width, c.width) << c.name;
    EXPECT_FLOAT_EQ(got.height, c.width * 1080.0F / 1920.0F) << c.name;
  }
}

TEST(LivePreview, TheFrameSitsInTheFlowUntilZoomedAndThenAtThePanOnePixelOut) {
  PreviewWorld w;
  (void)w.open();
  w.world.insert_resource(tessarine::stage::Stage{});
  const ecs::Entity timeline = w.world.spawn(ui::Node{}, tessarine::layout::Timeline{});
  ASSERT_TRUE(w.frame());
  w.preview();
  auto& stage = *w.world.get_resource<tessarine::stage::Stage>();
  const auto frame = [&] { return *w.world.get<ui::Node>(w.slide_frame); };
  const auto strip = [&] { return *w.world.get<ui::Node>(timeline); };
  EXPECT_EQ(frame().position_type, ui::PositionType::Relative);
  EXPECT_TRUE(frame().left.is_auto() && frame().top.is_auto());
  EXPECT_TRUE(frame().width.is_auto()) << "the frame wraps the preview slide";
  EXPECT_FLOAT_EQ(stage.scale, 958.0F / 1920.0F);
  EXPECT_FLOAT_EQ(stage.fit_offset.y, 1 + 958.0F * 1080.0F / 1920.0F / 2 - 350);
  EXPECT_EQ(strip().margin, ui::UiRect::top_(ui::Val::px(14)));

  struct Case {
    const char* name;
    ui::Vec2 pan;
    float left, top;
  };
  // A 1000 x 700 area at zoom 1.0: the pan reaches 480 px either way
  // (half of 1920 + 40 - 1000) and 210 px up or down.
  const std::vector<Case> cases = {
      {"centred", {0, 0}, -461, -191},
      {"panned within reach", {100, -50}, -361, -241},
      {"panned past the slide's edge", {10'000, 10'000}, 19, 19},
  };
  for (const auto& c : cases) {
    stage.zoom = 1.0F;
    stage.pan = c.pan;
    w.preview();
    EXPECT_EQ(frame().position_type, ui::PositionType::Absolute) << c.name;
    EXPECT_EQ(frame().left, ui::Val::px(c.left)) << c.name;
    EXPECT_EQ(frame().top, ui::Val::px(c.top)) << c.name;
    EXPECT_EQ(w.world.get<ui::Node>(w.surfaces().front())->width, ui::Val::px(1920)) << c.name;
    EXPECT_FLOAT_EQ(stage.scale, 1.0F) << c.name;
  }
  EXPECT_EQ(strip().position_type, ui::PositionType::Absolute) << "pinned while zoomed";
  EXPECT_EQ(strip().bottom, ui::Val::px(48));
  EXPECT_EQ(strip().left, ui::Val::px(12));

  // An open sheet: the timeline moves into the sheet's margins.
  stage.zoom.reset();
  stage.pan = {};
  tessarine::layout::Chrome chrome;
  chrome.set_export_sheet(true);
  w.world.insert_resource(chrome);
  w.preview();
  EXPECT_EQ(frame().position_type, ui::PositionType::Relative);
  EXPECT_EQ(strip().position_type, ui::PositionType::Relative);
  EXPECT_EQ(strip().margin,
            (ui::UiRect{ui::Val::px(20), ui::Val::px(20), ui::Val::zero(), ui::Val::px(20)}));
}

namespace {
tsr_model::anim::Step busy_step();
}

// A dissolve of one second, as slides fade by default.
std::pair<deck_model::Transition, float> dissolve() {
  deck_model::Transition t;
  t.kind = deck_model::TransitionKind::Dissolve;
  t.duration = 1.0F;
  return {t, 0.0F};
}

TEST(LivePreview, ATransitionIntoTheFirstSlideStartsFromItsBareBackground) {
  PreviewWorld w;
  (void)w.open();
  ASSERT_TRUE(w.frame());
  w.playback().transition = dissolve();
  w.preview(0.25);
  ASSERT_TRUE(w.engine().outgoing_slide.has_value()) << "no slide before the first";
  EXPECT_TRUE(w.engine().outgoing_slide->layers.empty()) << "the slide's background alone";
  EXPECT_TRUE(w.engine().outgoing_slide->background ==
              w.engine().current_slide->first.background);
  ASSERT_FALSE(w.engine().current_slide->first.layers.empty());
  EXPECT_FALSE(w.surface().slide == w.engine().current_slide->first)
      << "mid-dissolve the frame is neither slide";
  EXPECT_EQ(w.surface().slide.id, tessarine::engine::preview_slide_id());
  // Past its end the transition stops and both slides are forgotten.
  w.preview(1.0);
  EXPECT_FALSE(w.playback().transition.has_value());
  w.preview();
  EXPECT_FALSE(w.engine().outgoing_slide.has_value());
}

TEST(LivePreview, AMoveWithATransitionStartsFromTheFrameThatWasShown) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  w.studio(e)->current = 4;
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_TRUE(w.engine().last_frame.has_value());
  const deck_model::Slide fifth = w.engine().last_frame->second;
  const deck_model::Slide fifth_shown = w.surface().slide;

  tessarine::preview::select_slide(w.studio(e), w.playback(), w.editor(e), 1, true);
  EXPECT_EQ(w.studio(e)->current, 1U);
  ASSERT_TRUE(w.playback().transition.has_value()) << "the second slide zooms in";
  EXPECT_FLOAT_EQ(*w.playback().build_delay, w.playback().transition->first.duration)
      << "the builds wait for the transition";
  ASSERT_TRUE(w.frame());
  w.preview(0.0);
  ASSERT_TRUE(w.engine().outgoing_slide.has_value());
  EXPECT_TRUE(*w.engine().outgoing_slide == fifth) << "from slide 5, not slide 1";
  EXPECT_FALSE(w.engine().last_frame.has_value()) << "the last frame moved into the transition";
  EXPECT_FALSE(w.surface().slide == fifth_shown);
}

// Stepping 1 -> 2 -> 3 -> 4 a frame at a time: each transition leaves the
// slide the one before was bringing in, never the first slide.
TEST(LivePreview, AMoveWhileATransitionRunsStartsFromTheSlideComingIn) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  ASSERT_GE(w.studio(e)->deck.slides.size(), 4U);
  ASSERT_TRUE(w.frame());
  w.preview();
  const auto layer_ids = [](const deck_model::Slide& slide) {
    std::vector<deck_model::LayerId> ids;
    for (const auto& layer : slide.layers) ids.push_back(layer.id);
    return ids;
  };
  std::vector<std::vector<deck_model::LayerId>> shown_layers{layer_ids(w.engine().current_slide->first)};
  for (std::int64_t to = 1; to <= 3; ++to) {
    tessarine::preview::select_slide(w.studio(e), w.playback(), w.editor(e), to, true);
    ASSERT_TRUE(w.playback().transition.has_value()) << "into slide " << to + 1;
    ASSERT_TRUE(w.frame());
    w.preview(0.02);
    ASSERT_TRUE(w.playback().transition.has_value()) << "still running into slide " << to + 1;
    ASSERT_TRUE(w.engine().outgoing_slide.has_value());
    const auto from = layer_ids(*w.engine().outgoing_slide);
    EXPECT_EQ(from, shown_layers.back()) << "into slide " << to + 1 << " from slide " << to;
    if (to > 1) {
      EXPECT_NE(from, shown_layers.front()) << "into slide " << to + 1 << " not from slide 1";
    }
    shown_layers.push_back(layer_ids(w.engine().current_slide->first));
  }
  // Once over, the preview rests on slide 4 and keeps no transition slides.
  w.preview(5.0);
  w.preview();
  EXPECT_FALSE(w.engine().outgoing_slide.has_value());
  EXPECT_FALSE(w.engine().arriving_slide.has_value());
  EXPECT_EQ(layer_ids(w.engine().last_frame->second), shown_layers.back());
}

TEST(LivePreview, ThePreviewOfTheNextTransitionShowsTheNextSlide) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  const auto& slides = w.studio(e)->deck.slides;
  ASSERT_GE(slides.size(), 3U);
  // The third slide cuts: its preview shows it for 0.35 s.
  (void)w.studio(e)->set_prop(tsr_model::props::Target::slide(slides[2].key), "transition",
                              tsr_model::props::PropValue::text("none"));
  w.studio(e)->current = 1;
  ASSERT_TRUE(w.frame());
  w.preview();
  const deck_model::Slide second = w.surface().slide;
  tessarine::preview::preview_next_transition(w.studio(e), w.playback());
  ASSERT_TRUE(w.playback().transition.has_value());
  EXPECT_EQ(w.playback().transition->first.kind, deck_model::TransitionKind::Cut);
  EXPECT_FLOAT_EQ(w.playback().transition->first.duration, 0.35F);
  ASSERT_EQ(w.playback().next_slide, std::optional<std::uint64_t>(2));
  (void)w.frame();
  w.preview(0.2);
  ASSERT_TRUE(w.engine().incoming_slide.has_value());
  EXPECT_EQ(w.engine().incoming_slide->first, 2U);
  EXPECT_FALSE(w.surface().slide == second) << "the next slide is shown";
  EXPECT_EQ(w.studio(e)->current, 1U) << "the current slide stays";
  w.preview(0.2);
  EXPECT_FALSE(w.playback().transition.has_value()) << "over after 0.35 s";
  EXPECT_FALSE(w.playback().next_slide.has_value());
  w.preview();
  EXPECT_TRUE(w.surface().slide == second) << "back on the current slide";
  EXPECT_FALSE(w.engine().incoming_slide.has_value());

  // On the last slide there is nothing to preview.
  w.studio(e)->current = slides.size() - 1;
  tessarine::preview::preview_next_transition(w.studio(e), w.playback());
  EXPECT_FALSE(w.playback().transition.has_value());
  EXPECT_FALSE(w.playback().next_slide.has_value());
}

TEST(PreviewNavigation, SteppingLikeAPresentationPlaysTheSlidesOwnTransition) {
  struct Case {
    const char* name;
    std::size_t from;
    std::int64_t step;
    bool reduce_motion;
    std::size_t current;
    bool transition, entrances;
  };
  const std::vector<Case> cases = {
      {"forward", 0, 1, false, 1, true, true},
      {"back", 2, -1, false, 1, true, true},
      {"before the first", 0, -1, false, 0, false, false},
      {"reduced motion", 0, 1, true, 1, false, false},
  };
  for (const auto& c : cases) {
    World w;
    const ecs::Entity e = w.open();
    auto playback = tessarine::preview::Playback::fresh();
    playback.reduce_motion = c.reduce_motion;
    w.studio(e)->current = c.from;
    tessarine::preview::step_project_slide(w.studio(e), playback, w.editor(e), c.step);
    EXPECT_EQ(w.studio(e)->current, c.current) << c.name;
    EXPECT_EQ(playback.transition.has_value(), c.transition) << c.name;
    EXPECT_EQ(playback.content_transition.has_value(), c.entrances) << c.name;
    if (c.entrances) {
      EXPECT_EQ(playback.content_transition->first,
                tsr_deck::slide_id(w.studio(e)->deck.slides[c.current].key))
          << c.name;
    }
  }
}

TEST(PreviewNavigation, PlayingASlideRestartsItsBuildsWithItsTransition) {
  World w;
  const ecs::Entity e = w.open();
  auto playback = tessarine::preview::Playback::fresh();
  w.studio(e)->current = 1;
  playback.steps = {busy_step()};
  playback.transition = std::pair{deck_model::Transition{}, 0.4F};
  tessarine::preview::play_slide(w.studio(e), playback, false);
  EXPECT_FALSE(playback.transition.has_value()) << "a running transition stops";
  EXPECT_TRUE(playback.playing);
  tessarine::preview::play_slide(w.studio(e), playback, true);
  ASSERT_TRUE(playback.transition.has_value()) << "the second slide's own transition";
  EXPECT_EQ(playback.transition->second, 0.0F);
  EXPECT_TRUE(playback.playing);
}

TEST(PreviewNavigation, TransitionFramesBlendOnlyWhileTheyAnimate) {
  deck_model::Slide from = deck_model::Slide::new_("from");
  from.background = deck_model::Color::rgba(1, 0, 0, 1);
  deck_model::Slide to = deck_model::Slide::new_("to");
  to.background = deck_model::Color::rgba(0, 0, 1, 1);
  struct Case {
    const char* name;
    deck_model::TransitionKind kind;
    float duration, elapsed;
    bool incoming;
  };
  const std::vector<Case> cases = {
      {"a dissolve half way", deck_model::TransitionKind::Dissolve, 1.0F, 0.5F, false},
      {"a dissolve at its end", deck_model::TransitionKind::Dissolve, 1.0F, 1.0F, true},
      {"a dissolve past its end", deck_model::TransitionKind::Dissolve, 1.0F, 3.0F, true},
      {"a cut", deck_model::TransitionKind::Cut, 0.35F, 0.1F, true},
      {"a dissolve of no length", deck_model::TransitionKind::Dissolve, 0.0F, 0.0F, true},
  };
  for (const auto& c : cases) {
    auto playback = tessarine::preview::Playback::fresh();
    deck_model::Transition t;
    t.kind = c.kind;
    t.duration = c.duration;
    playback.transition = std::pair{t, c.elapsed};
    const auto frame = tessarine::preview::transition_frame(playback, from, to);
    EXPECT_EQ(frame == to, c.incoming) << c.name;
  }
  auto idle = tessarine::preview::Playback::fresh();
  EXPECT_TRUE(tessarine::preview::transition_frame(idle, from, to) == to) << "no transition";
}

TEST(LivePreview, MediaPlayLiveUnlessThePreviewRestsWithoutVideo) {
  using deck_runtime::slides::SourcePlayback;
  struct Case {
    const char* name;
    bool at_rest, video;
    SourcePlayback want;
  };
  const std::vector<Case> cases = {
      {"at rest", true, false, SourcePlayback::StillVideos},
      {"at rest with the video preview", true, true, SourcePlayback::Live},
      {"playing builds", false, false, SourcePlayback::Live},
  };
  for (const auto& c : cases) {
    PreviewWorld w;
    (void)w.open();
    ASSERT_TRUE(w.frame());
    w.playback().at_rest = c.at_rest;
    w.playback().video = c.video;
    w.preview();
    w.preview();  // the second frame updates the entity in place
    ASSERT_EQ(w.surfaces().size(), 1U) << c.name;
    EXPECT_EQ(w.world.get<deck_runtime::slides::SourcePlaybackOf>(w.surfaces().front())->value,
              c.want)
        << c.name;
  }
}

namespace {

using tessarine::preview::TimelineChip;

// A step with a video, one code cue and two builds.
tsr_model::anim::Step busy_step() {
  tsr_model::anim::Step step;
  step.media = 7;
  tsr_model::anim::CodeCue cue;
  cue.label = "Highlight the loop";
  step.cues.push_back(cue);
  tsr_model::anim::Build fade;
  fade.anim.effect = "fade";
  tsr_model::anim::Build rise;
  rise.anim.effect = "rise";
  step.builds = {fade, rise};
  return step;
}

TEST(LivePreview, TheDecksWholeFrameEffectsRideOnTheShownSlideUnlessInSpace) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  auto& props = w.studio(e)->props;
  ASSERT_TRUE(tsr_model::effects::add(props, tsr_model::props::Owner::deck(), "vignette"));
  ASSERT_TRUE(tsr_model::effects::add(props, tsr_model::props::Owner::deck(), "ntsc"));
  ASSERT_TRUE(w.frame());
  const auto finals = w.engine().final_effects(props);
  ASSERT_EQ(finals.size(), 2U);
  const std::size_t own = w.engine().current_slide->first.effects.size();
  const auto time_of = [](const deck_model::EffectInstance& fx) -> std::optional<float> {
    const auto it = fx.params.find("effectTime");
    if (it == fx.params.end() || it->second.kind() != deck_model::ParamValue::Kind::Number)
      return std::nullopt;
    return std::get<float>(it->second.value);
  };
  struct Case {
    const char* name;
    bool animate, shown3d;
    std::size_t appended;
  };
  const std::vector<Case> cases{
      {"still background", false, false, 2},
      {"animated background", true, false, 2},
      {"the 3D view is open", false, true, 0},
  };
  for (const auto& c : cases) {
    w.playback().animate_background = c.animate;
    tessarine::preview3d::View3d view;
    view.shown = c.shown3d;
    w.world.insert_resource(std::move(view));
    w.preview(0.5);
    const auto& effects = w.surface().slide.effects;
    ASSERT_EQ(effects.size(), own + c.appended) << c.name;
    if (c.appended == 0) continue;
    EXPECT_EQ(effects[own].effect, "vignette") << c.name;
    EXPECT_EQ(effects[own + 1].effect, "ntsc") << c.name;
    ASSERT_TRUE(effects[own + 1].runs_on_timeline()) << c.name;
    const float want = c.animate ? w.playback().background_time : 0.0F;
    ASSERT_TRUE(time_of(effects[own + 1])) << c.name;
    EXPECT_FLOAT_EQ(*time_of(effects[own + 1]), std::floor(want * 30.0F) / 30.0F) << c.name;
  }
  EXPECT_GT(w.playback().background_time, 0.0F) << "the background clock ran";
  EXPECT_EQ(w.engine().last_frame->second.effects.size(), own)
      << "the remembered frame is the slide without the deck's effects";
}

TEST(FlatBackdrops, ThePreviewSlideShowsTheSpatialDecksBackdropBehindIt) {
  World w;
  const ecs::Entity e = w.open();
  auto& props = w.studio(e)->props;
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  const auto surface_of = [&](deck_model::Color background, bool preview) {
    auto slide = deck_model::Slide::new_("slide");
    slide.background = background;
    const ecs::Entity s =
        w.world.spawn(ui::Node{}, deck_runtime::slides::SlideSurface{slide, {}, 1.0F});
    if (preview) w.world.insert(s, tessarine::engine::PreviewSlide{});
    return s;
  };
  const ecs::Entity clear = surface_of(deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 0.0F), true);
  const ecs::Entity opaque = surface_of(deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 1.0F), true);
  const ecs::Entity other = surface_of(deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 0.0F), false);
  const auto colour = [&](ecs::Entity s) -> std::optional<ui::Color> {
    const auto* bg = w.world.get<ui::BackgroundColor>(s);
    return bg ? std::optional(bg->color) : std::nullopt;
  };

  tessarine::engine::flat_backdrops(w.world);
  EXPECT_FALSE(colour(clear)) << "a flat deck gives no backdrop";
  props.set(Target::deck(), "theme.arrangement", PropValue::text("ribbon"));
  props.set(Target::deck(), "look.space.flat-slide-color", PropValue::boolean(true));
  tessarine::engine::flat_backdrops(w.world);
  ASSERT_TRUE(colour(clear));
  EXPECT_EQ(*colour(clear), ui::Color::srgba(0.2F, 0.4F, 0.6F, 1.0F))
      << "the slide's own colour, opaque";
  EXPECT_FALSE(colour(opaque)) << "an opaque slide needs none";
  EXPECT_FALSE(colour(other)) << "only the window's slide views";

  // An unchanged backdrop leaves the node unchanged.
  const auto stamped = w.world.component_ticks<ui::BackgroundColor>(clear)->changed;
  (void)w.world.increment_change_tick();
  tessarine::engine::flat_backdrops(w.world);
  EXPECT_EQ(w.world.component_ticks<ui::BackgroundColor>(clear)->changed, stamped);

  props.set(Target::deck(), "theme.arrangement", PropValue::text("flat"));
  tessarine::engine::flat_backdrops(w.world);
  ASSERT_TRUE(colour(clear));
  EXPECT_EQ(colour(clear)->a, 0.0F) << "removed in the same frame: transparent";
  EXPECT_FALSE(colour(opaque)) << "a node that never had a colour gets none";
}

struct TimelineWorld : World {
  ecs::Entity row;
  tessarine::preview::TimelineMemo memo;
  TimelineWorld() {
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.add_message<tsr_app_commands::command::Command>();
    row = world.spawn(ui::Node{}, tessarine::layout::Timeline{});
    (void)open();
  }
  tessarine::preview::Playback& playback() {
    return *world.get_resource<tessarine::preview::Playback>();
  }
  void update() {
    tessarine::preview::update_timeline(world, ecs::Local<tessarine::preview::TimelineMemo>(memo));
  }
  // The chips in row order.
  std::vector<ecs::Entity> chips() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world.children(row))
      if (world.has<TimelineChip>(e)) out.push_back(e);
    return out;
  }
  // A chip's texts: its badge (empty without one) and its label.
  std::pair<std::string, std::string> texts(ecs::Entity chip) {
    std::vector<std::string> found;
    const std::function<void(ecs::Entity)> walk = [&](ecs::Entity e) {
      if (const auto* t = world.get<ui::Text>(e)) found.push_back(t->text);
      for (ecs::Entity c : world.children(e)) walk(c);
    };
    for (ecs::Entity c : world.children(chip)) walk(c);
    if (found.size() == 1) return {"", found[0]};
    return {found.at(0), found.at(1)};
  }
};

TEST(Timeline, AStepWithAVideoACueAndTwoBuildsShowsABadgeAndThreePlusChips) {
  TimelineWorld w;
  w.playback().builds_enabled = true;
  w.playback().steps = {busy_step()};
  const auto labels = tessarine::preview::step_labels(w.playback());
  ASSERT_EQ(labels.size(), 1U);
  EXPECT_EQ(labels[0], (std::vector<std::string>{"Play Video", "Highlight the loop",
                                                 tsr_model::catalog::effect_title("fade"),
                                                 tsr_model::catalog::effect_title("rise")}));
  w.update();
  const auto chips = w.chips();
  ASSERT_EQ(chips.size(), 5U) << "Start and four chips of step 1";
  struct Want {
    std::string badge, label, tooltip;
    std::uint32_t step;
  };
  const std::vector<Want> want = {
      {"", "Start", "Nothing built yet", 0},
      {"1", "Play Video", "Show build 1", 1},
      {"+", "Highlight the loop", "Show build 1", 1},
      {"+", labels[0][2], "Show build 1", 1},
      {"+", labels[0][3], "Show build 1", 1},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto [badge, label] = w.texts(chips[i]);
    EXPECT_EQ(badge, want[i].badge) << "chip " << i;
    EXPECT_EQ(label, want[i].label) << "chip " << i;
    EXPECT_EQ(w.world.get<tsr_design::tooltip::Tooltip>(chips[i])->label, want[i].tooltip)
        << "chip " << i;
    EXPECT_EQ(w.world.get<TimelineChip>(chips[i])->step, want[i].step) << "chip " << i;
  }
  // At step 0 the Start chip is the accented one.
  EXPECT_NE(w.world.get<tsr_design::tokens::Bg>(chips[0])->tok,
            w.world.get<tsr_design::tokens::Bg>(chips[1])->tok);
  EXPECT_EQ(w.world.get<tsr_design::tokens::Bg>(chips[1])->tok,
            w.world.get<tsr_design::tokens::Bg>(chips[4])->tok);
}

TEST(Timeline, TheRowIsRebuiltOnlyWhenItsKeyChangesAndAClickWritesTheStep) {
  TimelineWorld w;
  w.playback().builds_enabled = true;
  w.playback().steps = {busy_step(), busy_step()};
  w.update();
  const auto first = w.chips();
  ASSERT_EQ(first.size(), 9U);
  ASSERT_EQ(w.world.get<TimelineChip>(first[5])->step, 2U);
  w.update();
  EXPECT_EQ(w.chips(), first) << "an unchanged key keeps the chips";

  // A click on step 2's badge chip writes the step and reaches no parent.
  int row_clicks = 0;
  w.world.observe(w.row, [&](ecs::Trigger<ui::Pointer<ui::Click>>&) { ++row_clicks; });
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
  cursor.clear(*w.world.messages<tsr_app_commands::command::Command>());
  (void)w.world.trigger_targets(ui::Pointer<ui::Click>{}, first[5]);
  std::vector<tsr_app_commands::command::Command> sent;
  cursor.read(*w.world.messages<tsr_app_commands::command::Command>(),
              [&](const auto& c) { sent.push_back(c); });
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_TRUE(sent[0] == tsr_app_commands::command::Command::BuildStep(2));
  EXPECT_EQ(row_clicks, 0);

  // Stepping moves the accent: the row is built again.
  const auto accent = w.world.get<tsr_design::tokens::Bg>(first[0])->tok;
  tessarine::preview::jump_to_step(w.playback(), 2);
  w.update();
  const auto moved = w.chips();
  ASSERT_EQ(moved.size(), 9U);
  EXPECT_FALSE(w.world.is_alive(first[0])) << "the old chips are gone";
  const auto bg = [&](ecs::Entity e) { return w.world.get<tsr_design::tokens::Bg>(e)->tok; };
  EXPECT_EQ(bg(moved[5]), accent) << "step 2 is current now, as Start was";
  EXPECT_NE(bg(moved[0]), bg(moved[5]));

  // Builds off: the row empties, and stays empty.
  w.playback().toggle_builds();
  ASSERT_FALSE(w.playback().has_build_controls());
  w.update();
  EXPECT_TRUE(w.world.children(w.row).empty());
  w.update();
  EXPECT_TRUE(w.world.children(w.row).empty());
}

}  // namespace
