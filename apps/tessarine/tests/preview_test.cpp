// The engine in the window as world tests: the current-slide conversion
// and its key, the two element-map answers, the preview's run condition and
// the redraws at the end of a presentation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace doc = tsr_document_session::document;
using tessarine::engine::Engine;
using tessarine::state::Studio;

// A world with the engine and one document per call of `open`, the last
// one active, its deck derived.
struct World {
  ecs::World world;
  World() { world.insert_resource(Engine()); }

  ecs::Entity open() {
    auto blocks = tessarine::demo::blocks();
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

}  // namespace
