// The editor's script preview in a world without a window system or GPU:
// the live preview's playback, the converted current slide on the preview
// surface, the 3D preview's camera and plane, and one frame run in the
// order the scripting plugin gives its systems.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "deck_runtime/slides.hpp"
#include "presenting_world.hpp"
#include "render3d/camera.hpp"
#include "render3d/light.hpp"
#include "render3d/scene.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/scripting/bridge.hpp"
#include "tessarine/scripting/preview.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_scene/scene.hpp"
#include "ui/node.hpp"
#include "window/window.hpp"

namespace {

namespace engine = tessarine::engine;
namespace bridge = tessarine::scripting::bridge;
namespace sp = tessarine::scripting::preview;
namespace scripts = tsr_model::scripts;
namespace scene = tsr_script::api::scene;
using tsr_model::anim::Phase;
using tsr_model::props::Owner;
using scripts::Trigger;

// kPaint looks up the heading by its text, so renaming it would leave that script without an
// element to colour. The first slide has no builds, which gives its preview a position of 0/0.
constexpr const char* kDeck = R"md(# Title

Some text here

---

## Second
)md";

// Holds the entities and resources the preview systems work on, and steps those systems by hand.
// The entity handles are kept so that a test can compare the surface, camera and plane before and
// after a frame.
struct PreviewWorld : present_test::DeckWorld {
  ecs::Entity surface, camera, plane, image;

  // The surface starts with an empty slide of its own, which the first posed frame replaces. The
  // camera's distance of 5 and field of view of 0.5 are the values the reset test expects to get
  // back. The state resource goes in last, because it refers to the entities spawned before it.
  explicit PreviewWorld(const char* markdown = kDeck) : DeckWorld(markdown) {
    world.insert_main_thread_resource(sp::PreviewScripts{});
    world.insert_resource(bridge::PreviewScene{});
    world.insert_resource(render3d::Assets<render3d::StandardMaterial>{});
    world.insert_resource(render3d::Assets<render3d::Mesh>{});
    world.insert_resource(ecs::Time());
    surface = world.spawn(engine::PreviewSlide{},
                          deck_runtime::slides::SlideSurface{deck_model::Slide::new_("preview"), {}, 1.0F});
    camera = world.spawn(window::Camera{}, tsr_scene::PreviewCamera{}, render3d::Transform::from_xyz(0, 0, 5),
                         render3d::Projection{render3d::PerspectiveProjection{0.5F, 16.0F / 9.0F, 0.1F, 1000.0F}});
    plane = world.spawn(render3d::Transform{});
    image = world.spawn(ui::Node{});
    tessarine::preview3d::State state;
    state.camera = camera;
    state.current_plane = std::pair{plane, render3d::Handle<render3d::StandardMaterial>{}};
    state.image_node = image;
    world.insert_resource(std::move(state));
  }

  std::uint64_t slide_key(std::size_t i) { return studio()->deck.slides.at(i).key; }
  std::uint64_t element_id(std::size_t slide, std::size_t i) { return studio()->deck.slides.at(slide).elements.at(i).id; }
  // Unlike a plain add, this records a failure when no id comes back, then goes on with 0 so that
  // the test can finish.
  std::uint64_t attach(Owner owner, Trigger trigger, std::string name, std::string source) {
    const scripts::NewScript script{scripts::TriggerSpec(trigger), std::move(name), std::move(source), std::nullopt};
    const auto id = scripts::add(studio()->props, owner, script);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }
  tessarine::preview::Playback& playback() { return *world.get_resource<tessarine::preview::Playback>(); }
  engine::Engine& engine() { return *world.get_resource<engine::Engine>(); }
  sp::PreviewScripts& scripts() { return *world.get_resource<sp::PreviewScripts>(); }
  // Null in two cases: no preview is active, or one is active but has no script to run. Tests that
  // need to tell them apart look at active as well.
  sp::Run* run() { return scripts().active_mut(); }
  // A reference into the surface's component, so after another frame it reads the new slide. Copy
  // it to compare two frames.
  const deck_model::Slide& shown() { return world.get<deck_runtime::slides::SlideSurface>(surface)->slide; }
  // Copies the lines, so the result outlives a run that a later frame replaces. Without a run the
  // log is empty.
  std::vector<std::string> log() {
    if (run() == nullptr) return {};
    return {run()->runner.log().begin(), run()->runner.log().end()};
  }

  // One frame: the conversion and the live preview's pose as the engine
  // makes them, then the script preview's systems in their order.
  void frame(double dt = 0.1) {
    // The clock moves by the same step that the playback gets below, so the scripts' time and the
    // builds' time stay together.
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(dt)));
    engine::convert_current(world);
    playback().tick(static_cast<float>(dt));
    // Puts the posed slide back on the surface before the scripts' systems run, so their changes
    // are drawn on a fresh slide and do not pile up. Placed after them, it would wipe what they
    // drew. When there is no slide to show, the surface keeps the one it has.
    if (auto posed = engine::shown_slide(engine(), playback()))
      world.get_mut<deck_runtime::slides::SlideSurface>(surface)->get().slide = std::move(*posed);
    sp::prepare(world);
    bridge::hold_preview(world);
    bridge::snapshot_preview(world);
    sp::run(world);
    bridge::apply_preview(world);
  }
  // Converted once, then the scripts' own clock started.
  void play_scripts() {
    // The first frame gives the engine a converted slide before the playback starts. The second is
    // the first frame in which scripts can run, so a test gets back a preview that has already
    // begun.
    frame();
    playback().preview_scripts();
    frame();
  }
};

// The count starts at 0 whenever run is called and grows by one with each call of frame, so a line
// “n 3” means three frame calls since the script began. A restart shows as a drop in the count.
constexpr const char* kCounter =
    "fn run(ctx) { ctx.state.n = 0; } fn frame(ctx) { ctx.state.n += 1; ctx.log(`n ${ctx.state.n}`); }";
// Makes a change that can be seen on the slide, and does so once in run, with no frame function.
constexpr const char* kPaint = "fn run(ctx) { let e = ctx.slide.find(\"Title\"); e.color = \"#ff0000\"; }";

// The highest count a counter script logged.
int counted(const std::vector<std::string>& log) {
  // Takes the last “n ” in a line, so a prefix before the script's own text does no harm. Lines
  // without it are skipped, and a log without any count gives 0. What follows must be a number, or
  // stoi throws, so use this on counter logs.
  int most = 0;
  for (const auto& line : log)
    if (const auto at = line.rfind("n "); at != std::string::npos) most = std::max(most, std::stoi(line.substr(at + 2)));
  return most;
}

// A preview can be active without a runner. When the slide's one script is disabled, the preview
// still records which slide it is on and says that it has no scripts, but there is nothing to call
// and the playback is not marked as running any.
TEST(ScriptPreview, ADisabledOnlyScriptShowsNoScriptsAndHasNoRunner) {
  PreviewWorld w;
  const auto id = w.attach(Owner::slide(w.slide_key(0)), Trigger::Enter, "Off", kCounter);
  ASSERT_TRUE(scripts::set_enabled(w.studio()->props, Owner::slide(w.slide_key(0)), id, false));
  w.play_scripts();
  EXPECT_EQ(w.run(), nullptr);
  ASSERT_TRUE(w.scripts().active.has_value());
  EXPECT_EQ(w.scripts().describe(), "script preview running \u00b7 slide " + std::to_string(w.slide_key(0)) +
                                        " \u00b7 no scripts");
  EXPECT_FALSE(w.playback().scripts_active);
}

// Checks both edges: frames at rest do not start the scripts, starting the playback does, and
// resetting it ends them.
TEST(ScriptPreview, ThePreviewRunsOnlyWhileThePlaybackPlays) {
  PreviewWorld w;
  w.attach(Owner::slide(w.slide_key(0)), Trigger::Enter, "Paint", kPaint);
  w.frame();
  w.frame();
  EXPECT_FALSE(w.scripts().active.has_value()) << "a slide at rest runs no scripts";
  EXPECT_TRUE(w.scripts().describe().starts_with("script preview off")) << w.scripts().describe();
  w.playback().preview_scripts();
  w.frame();
  ASSERT_NE(w.run(), nullptr);
  EXPECT_TRUE(w.playback().scripts_active);
  // A copy of the slide as converted, without the script's colour, to compare with what the
  // surface shows.
  const auto plain = w.engine().last_frame->second;
  EXPECT_NE(w.shown(), plain) << "the recoloured title reaches the preview surface";
  EXPECT_TRUE(w.scripts().describe().find(" \u00b7 scripts 1 \u00b7 position 0/0") != std::string::npos)
      << w.scripts().describe();
  // Stopping the playback turns the preview off.
  w.playback().reset();
  // The reset touches the playback alone. It takes a frame for the preview's systems to notice and
  // drop their run.
  w.frame();
  EXPECT_FALSE(w.scripts().active.has_value());
  EXPECT_FALSE(w.playback().scripts_active);
}

// With no steps on the slide, only a script can give the playback something to play. The same call
// is made before and after one is attached, so the script is the one difference between the two
// results.
TEST(ScriptPreview, PlayingASlideWithoutBuildsPlaysItsScripts) {
  PreviewWorld w;
  w.frame();
  // The test rests on this: with a build on the slide, playing could start for another reason.
  ASSERT_TRUE(w.playback().steps.empty());
  tessarine::preview::play_slide(w.studio(), w.playback(), false);
  EXPECT_FALSE(w.playback().scripts_preview) << "no scripts: nothing to play";
  w.attach(Owner::slide(w.slide_key(0)), Trigger::Enter, "Paint", kPaint);
  tessarine::preview::play_slide(w.studio(), w.playback(), false);
  EXPECT_TRUE(w.playback().scripts_preview);
  w.frame();
  EXPECT_NE(w.run(), nullptr);
}

// Changes only the description, which the script's code does not depend on, to show that any such
// edit to the document is enough for a restart.
TEST(ScriptPreview, EditingTheDocumentRestartsTheScriptsFromTheirFirstCall) {
  PreviewWorld w;
  const Owner owner = Owner::slide(w.slide_key(0));
  const auto id = w.attach(owner, Trigger::Enter, "Counter", kCounter);
  w.play_scripts();
  for (int i = 0; i < 4; ++i) w.frame();
  const int before = counted(w.log());
  // A count of at least 4 has to be reached first, or a low count after the edit would prove
  // nothing.
  ASSERT_GE(before, 4);
  const auto* first = w.run();
  ASSERT_TRUE(scripts::set_description(w.studio()->props, owner, id, "Counter again"));
  w.frame();
  ASSERT_NE(w.run(), nullptr);
  // Both 0 and 1 are right for a new run, since its first frame call may or may not fall in the
  // frame that starts it.
  EXPECT_LE(counted(w.log()), 1) << "a new run counts from the start";
  EXPECT_LT(counted(w.log()), before);
  (void)first;
}

// The slide has no builds of its own, so the 1 in the position 0/1 comes from the soloed build. A
// preview of the whole slide reads 0/0 on the same deck.
TEST(ScriptPreview, SoloingOneEmphasisRunsAgainstThatBuildAloneAtStepOne) {
  PreviewWorld w;
  w.attach(Owner::slide(w.slide_key(0)), Trigger::Enter, "Paint", kPaint);
  w.frame();
  const auto element = w.element_id(0, 0);
  w.playback().preview_build(element, Phase::Emphasis);
  w.frame();
  ASSERT_NE(w.run(), nullptr);
  ASSERT_TRUE(w.scripts().active->first.build.has_value());
  EXPECT_EQ(w.scripts().active->first.build->first, element);
  EXPECT_EQ(w.scripts().active->first.build->second, Phase::Emphasis);
  ASSERT_TRUE(w.run()->runner.position().has_value());
  EXPECT_EQ(w.run()->runner.position()->display(), "0/1");
  EXPECT_NE(w.scripts().describe().find(" \u00b7 build " + std::to_string(element) + " Emphasis"), std::string::npos)
      << w.scripts().describe();
}

// Asks for one build out of two steps that hold builds for the same element, so the phase has to
// match as well as the element. The result is a single step with that build alone, starting at
// once.
TEST(ScriptPreview, PreviewStepsHoldOnlyTheSoloedBuildFromItsStart) {
  using tsr_model::anim::Build;
  using tsr_model::anim::Step;
  Build in;
  in.element = 7;
  in.anim.phase = Phase::In;
  Build emphasis;
  emphasis.element = 7;
  emphasis.anim.phase = Phase::Emphasis;
  // The start, the range and the cue below are set so that the test can see them go: 0.4 has to
  // become 0, and the range and the cue have to be gone from the result.
  emphasis.start = 0.4F;
  emphasis.range = std::pair<std::size_t, std::size_t>{1, 2};
  Step first;
  first.builds = {in};
  Step second;
  second.builds = {emphasis};
  second.cues.emplace_back();
  const std::vector<Step> steps{first, second};

  EXPECT_EQ(sp::preview_steps(steps, std::nullopt, std::nullopt), steps) << "no build previewed: every step";
  const auto alone = sp::preview_steps(steps, 7, Phase::Emphasis);
  ASSERT_EQ(alone.size(), 1U);
  ASSERT_EQ(alone[0].builds.size(), 1U);
  EXPECT_TRUE(alone[0].cues.empty());
  EXPECT_EQ(alone[0].builds[0].start, 0.0F);
  EXPECT_FALSE(alone[0].builds[0].range.has_value()) << "all of the element's parts";
  EXPECT_EQ(alone[0].builds[0].anim.phase, Phase::Emphasis);
  // A build that is not there gives no steps at all, rather than falling back to the whole slide.
  EXPECT_TRUE(sp::preview_steps(steps, 8, Phase::Emphasis).empty()) << "no such build";
  EXPECT_TRUE(sp::preview_steps(steps, 7, Phase::Out).empty());
}

// One library item is linked from two elements, and the slide has a script of its own. A draft of
// the item replaces the source behind both links and leaves the third script alone.
TEST(ScriptPreview, ALibraryDraftReachesEveryLinkedElementButNotItsTrigger) {
  PreviewWorld w(R"md(# Title

First paragraph

Second paragraph
)md");
  auto& props = w.studio()->props;
  const Owner first = Owner::element(w.element_id(0, 1));
  const Owner second = Owner::element(w.element_id(0, 2));
  const auto attached = w.attach(first, Trigger::Click, "Shared", "fn run(ctx) { ctx.log(\"stored\"); }");
  const auto library = scripts::save_to_library(props, first, attached, "Shared");
  ASSERT_TRUE(library.has_value());
  // The two links get different triggers, Click and Appear, and the draft carries a third, Swipe.
  // If the draft's trigger leaked into a link, it would show.
  scripts::TriggerSpec appear(Trigger::Appear);
  ASSERT_TRUE(scripts::attach_library(props, second, *library, appear).has_value());
  w.attach(Owner::slide(w.slide_key(0)), Trigger::Enter, "Own", "fn run(ctx) { ctx.log(\"own\"); }");

  scripts::TriggerSpec swipe(Trigger::Swipe);
  // The deck as owner together with the item's id marks this as a draft of a library item rather
  // than of a script on one slide or element.
  const sp::DraftScript draft{Owner::deck(), swipe, "fn run(ctx) { ctx.log(\"draft\"); }", *library};
  const auto sources = sp::preview_sources(w.studio().session(), w.studio()->deck.slides[0], draft);
  ASSERT_EQ(sources.size(), 3U);
  std::size_t drafted = 0;
  // A source without the word “draft” must be exactly the slide's own script, so a link that still
  // had the stored source would fail here and not just be missed in the count.
  for (const auto& s : sources) {
    if (s.source.find("draft") == std::string::npos) {
      EXPECT_EQ(s.source, "fn run(ctx) { ctx.log(\"own\"); }");
      continue;
    }
    drafted += 1;
    ASSERT_TRUE(s.trigger.has_value());
    EXPECT_NE(s.trigger->trigger, Trigger::Swipe) << "each link keeps its own trigger";
  }
  EXPECT_EQ(drafted, 2U);

  // Queued, the draft runs in the preview.
  w.frame();
  w.playback().preview_scripts();
  // The generation is read after the playback has been started, so the draft and the playback
  // agree on it even if starting changes the number.
  w.scripts().queue_draft(draft, w.playback().generation);
  w.frame();
  ASSERT_NE(w.run(), nullptr);
  EXPECT_TRUE(w.scripts().active->first.draft.has_value());
  EXPECT_NE(w.scripts().describe().find(" \u00b7 draft \u00b7 scripts 3"), std::string::npos) << w.scripts().describe();
}

// A draft is previewed even when the script it belongs to is disabled. The run must come from the
// draft's source, and the stored script must stay disabled, so previewing does not switch it on.
TEST(ScriptPreview, ADraftOfADisabledScriptRunsWhileTheStoredOneStaysOff) {
  PreviewWorld w;
  const Owner owner = Owner::slide(w.slide_key(0));
  const auto id = w.attach(owner, Trigger::Enter, "Off", "fn run(ctx) { ctx.log(\"stored\"); }");
  ASSERT_TRUE(scripts::set_enabled(w.studio()->props, owner, id, false));
  w.frame();
  w.playback().preview_scripts();
  w.scripts().queue_draft({owner, std::nullopt, "fn run(ctx) { ctx.log(\"draft ran\"); }", id},
                          w.playback().generation);
  w.frame();
  ASSERT_NE(w.run(), nullptr);
  // Compares the end of each line, so whatever the log puts before the script's text does not
  // matter.
  const auto log = w.log();
  EXPECT_TRUE(std::ranges::any_of(log, [](const std::string& l) { return l.ends_with("draft ran"); }))
      << "the draft ran";
  EXPECT_FALSE(scripts::get(w.studio()->props, owner, id)->enabled);

  // A reset playback drops the draft queued before it.
  w.playback().reset();
  w.frame();
  EXPECT_FALSE(w.scripts().pending.has_value());
}

// When the playback freezes, the scripts get no more calls and their clock stands still, but what
// they have already changed must stay on the slide.
TEST(ScriptPreview, AFrozenPlaybackCallsNothingButStillDrawsTheOverlay) {
  PreviewWorld w;
  const Owner owner = Owner::slide(w.slide_key(0));
  w.attach(owner, Trigger::Enter, "Paint", kPaint);
  w.attach(owner, Trigger::Enter, "Counter", kCounter);
  w.play_scripts();
  w.frame();
  ASSERT_NE(w.run(), nullptr);
  const auto calls = w.log().size();
  // Has to be above 0, or an unchanged clock after freezing could just as well be one that never
  // started.
  const double now = w.run()->host.now_;
  EXPECT_GT(now, 0.0);
  // Sets the time directly instead of running 310 frames of 0.1 s. The assertion below makes sure
  // that 31 is past the limit.
  w.playback().script_playback.seconds = 31.0F;
  ASSERT_TRUE(w.playback().script_playback.frozen());
  for (int i = 0; i < 3; ++i) w.frame();
  EXPECT_EQ(w.log().size(), calls) << "no call while frozen";
  EXPECT_EQ(w.run()->host.dt_, 0.0F);
  EXPECT_EQ(w.run()->host.now_, now);
  // Each frame first puts the plain slide back, so a difference after three frozen frames means
  // that the script's colour was drawn again without calling the script.
  EXPECT_NE(w.shown(), w.engine().last_frame->second) << "the overlay still draws";
}

// The script throws in each frame call, over several frames, yet one issue must be kept, with the
// script's name and the slide it belongs to.
TEST(ScriptPreview, ARuntimeErrorOnEveryFrameIsOneWarning) {
  PreviewWorld w;
  w.attach(Owner::slide(w.slide_key(0)), Trigger::Enter, "Breaker", "fn run(ctx) {} fn frame(ctx) { throw \"again\"; }");
  w.play_scripts();
  for (int i = 0; i < 4; ++i) w.frame();
  // Counts by the thrown text, so issues of other kinds do not disturb the result.
  std::size_t warnings = 0;
  for (const auto& issue : w.engine().script_issues)
    if (issue.message.find("again") != std::string::npos) {
      warnings += 1;
      EXPECT_TRUE(issue.message.starts_with("Script \u201cBreaker\u201d: ")) << issue.message;
      EXPECT_EQ(issue.slide, w.slide_key(0));
    }
  EXPECT_EQ(warnings, 1U);
  EXPECT_EQ(w.scripts().errors.size(), 1U);
}

// A warning counts as the draft's when the error's script matches the draft's owner and item. The
// same error without a draft, or with a draft of another item, gets no mark.
TEST(ScriptPreview, DraftErrorsAreMarkedAsTheDrafts) {
  PreviewWorld w;
  const Owner owner = Owner::slide(w.slide_key(0));
  const auto id = w.attach(owner, Trigger::Enter, "Mine", "fn run(ctx) {}");
  const tsr_script::runner::ScriptError error{std::nullopt, 2, 1, {tsr_script::overlay::ScriptKey::Owner::Slide, owner.id, id},
                                              "Mine", "oops", owner.id};
  const sp::DraftScript draft{owner, std::nullopt, "", id};
  const auto& state = w.studio().session();
  EXPECT_EQ(sp::preview_warning(error, 0, draft, state).message, "Preview draft \u00b7 Script \u201cMine\u201d: line 2: oops");
  EXPECT_EQ(sp::preview_warning(error, 0, std::nullopt, state).message, "Script \u201cMine\u201d: line 2: oops");
  // The same owner with another item id: a draft on the same slide is not enough to claim the
  // error.
  const sp::DraftScript other{owner, std::nullopt, "", id + 1};
  EXPECT_EQ(sp::preview_warning(error, 3, other, state).slide_position, 3U);
  EXPECT_FALSE(sp::preview_warning(error, 3, other, state).message.starts_with("Preview draft"));
}

// Changes one of each kind of thing a script can reach here, an object's place and material, a
// light, the camera and a spawned light, then checks that the reset brings back each starting
// value and removes what was spawned.
TEST(ScriptPreview, ResetPreviewPutsTheSceneBack) {
  PreviewWorld w;
  using Op = scene::SceneOp;
  auto& materials = *w.world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  // The object's material is an asset that others could use too, so a script's colour has to go on
  // a private copy. The reset then has to put back this very handle, not just an equal colour.
  const auto shared = materials.add(render3d::StandardMaterial{});
  const tsr_scene::SceneOwner preview_owner{tsr_scene::SceneOwner::Preview};
  const auto object = w.world.spawn(preview_owner, tsr_scene::SceneObject{}, render3d::Transform::from_xyz(4, 0, 0),
                                    render3d::Mesh3d{}, render3d::MeshMaterial3d{shared});
  const auto light = w.world.spawn(preview_owner, tsr_scene::SceneLight{}, render3d::Transform{},
                                   render3d::PointLight{render3d::Color{}, 800, 20});
  Op::SpawnLight spawn;
  // The script's own number for the light, not an entity's bits. The spawned map leads from such a
  // number to the entity made for it.
  spawn.id = scene::kSpawnedBase + 1;
  Op::Material paint;
  paint.id = object.bits();
  paint.material.base_color = deck_model::Color::rgba(1, 0, 0, 1);
  // All five changes go in as one command, so the scene applies them in a single call.
  std::vector<tessarine::scripting::host::SceneCommand> commands;
  commands.push_back({tessarine::scripting::host::SceneCommand::Ops{
      {Op{Op::Transform{object.bits(), deck_model::Transform3d::from_translation({0, 0, 0})}},
       Op{Op::Light{light.bits(), deck_model::Color::rgba(1, 0, 0, 1), 5}}, Op{paint},
       Op{Op::Camera{deck_model::Transform3d::from_translation({0, 0, -2}), 20.0F}}, Op{spawn}}}});
  auto& state = w.world.get_resource<bridge::PreviewScene>()->scene;
  state.apply_commands(w.world, std::move(commands), 99);
  ASSERT_EQ(state.spawned.size(), 1U);
  // Kept before the reset, which empties the map and with it the way to find this entity.
  const auto spawned = state.spawned.begin()->second;
  EXPECT_NE(w.world.get<render3d::Transform>(w.camera)->translation.z, 5.0F) << "the camera moved";
  EXPECT_NE(w.world.get<render3d::MeshMaterial3d>(object)->material, shared) << "a private copy";

  bridge::reset_preview(w.world);
  EXPECT_FALSE(w.world.is_alive(spawned));
  EXPECT_EQ(w.world.get<render3d::Transform>(object)->translation.x, 4.0F);
  EXPECT_EQ(w.world.get<render3d::PointLight>(light)->intensity, 800.0F);
  EXPECT_EQ(w.world.get<render3d::MeshMaterial3d>(object)->material, shared);
  EXPECT_EQ(w.world.get<render3d::Transform>(w.camera)->translation.z, 5.0F);
  const auto* projection = std::get_if<render3d::PerspectiveProjection>(&w.world.get<render3d::Projection>(w.camera)->value);
  ASSERT_NE(projection, nullptr);
  EXPECT_FLOAT_EQ(projection->fov, 0.5F);
  EXPECT_TRUE(w.world.get_resource<bridge::PreviewScene>()->scene.is_empty());
  // The reset clears what the scene holds but must keep its mark as the preview's scene.
  EXPECT_TRUE(w.world.get_resource<bridge::PreviewScene>()->scene.preview);
}

// Moves the scripted camera through three distances and follows the scale of the view, which has
// to fit what the camera shows. The starting scale of 0.25 should be replaced as soon as a usable
// camera position comes in.
TEST(ScriptPreview, AScriptedCameraCarriesTheStagesMappingAndKeepsTheScaleBehindIt) {
  PreviewWorld w;
  tessarine::preview3d::View3d view;
  view.shown = true;
  view.scale = 0.25F;
  view.camera = deck_interact::view::CameraView::perspective(deck_model::Mat4::identity(), 0.5F, 960, 540);
  w.world.insert_resource(std::move(view));
  // With the slide's plane at the origin, the z given to move_to alone decides how far away the
  // camera is.
  w.world.get_mut<render3d::Transform>(w.plane)->get() = render3d::Transform::from_xyz(0, 0, 0);
  using Op = scene::SceneOp;
  // Each call sends a new camera position without a field of view, applies it and returns a copy
  // of the view, so the earlier results stay as they were when the camera moves on.
  const auto move_to = [&](float z) {
    std::vector<tessarine::scripting::host::SceneCommand> commands;
    commands.push_back({tessarine::scripting::host::SceneCommand::Ops{
        {Op{Op::Camera{deck_model::Transform3d::from_translation({0, 0, z}), std::nullopt}}}}});
    auto& state = w.world.get_resource<bridge::PreviewScene>()->scene;
    state.apply_commands(w.world, std::move(commands), 0);
    bridge::apply_preview(w.world);
    return *w.world.get_resource<tessarine::preview3d::View3d>();
  };
  const auto near = move_to(-2.0F);
  ASSERT_TRUE(near.scripted);
  EXPECT_GT(near.scale, 0.0F);
  const auto far = move_to(2.0F);
  EXPECT_LT(far.scale, near.scale) << "further from the slide, each slide pixel is smaller";
  EXPECT_TRUE(w.world.get<window::Camera>(w.camera)->is_active);
  // Behind the slide the projection fails and the scale stays.
  const auto behind = move_to(-20.0F);
  // The scale kept is the last one that worked, the one from z = 2, and not the 0.25 the view
  // began with.
  EXPECT_EQ(behind.scale, far.scale);
}

}  // namespace
