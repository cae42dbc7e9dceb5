// Presenting in a world without a window or GPU: starting from the active
// document, stepping builds and slides with keys, the overview, ending, and
// the presentation camera's letterbox and viewport.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/ecs.hpp"
#include "deck_model/placement.hpp"
#include "deck_runtime/keyboard.hpp"
#include "render3d/camera.hpp"
#include "render3d/scene.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/autoplay.hpp"
#include "tessarine/engine/links.hpp"
#include "tessarine/engine/framerate.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/presentation.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/walkthrough/model.hpp"
#include "tsr_scene/scene.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/input.hpp"
#include "window/window.hpp"
#include "presenting_world.hpp"

namespace {

namespace doc = tsr_document_session::document;
namespace engine = tessarine::engine;
using window::KeyCode;

// Three slides: two list builds, none, three list builds.
constexpr const char* kDeck = R"md(# One

:: animate-in: "(0.50;fade)", type: one
- First
- Second

--- :: background: "#203040"

## Two

Plain

--- :: background: "#40a040"

## Three

:: animate-in: "(0.50;fade)", type: one
- A
- B
- C
)md";

// Splits a frame into its two halves. frame() runs the engine's drive, which for a change of slide
// only leaves a request in PresentInput; runtime_steps() then moves the player. A test that
// crosses to another slide therefore calls frame(), runtime_steps(), then frame() again, and only
// after that second drive does the engine's position follow the player.
struct World : present_test::DeckWorld {
  explicit World(const char* markdown = kDeck) : DeckWorld(markdown) {}
  deck_runtime::present::PresentInput& input() {
    // Gives back the resource already there, so tests read here what the engine wrote, such as
    // `next`, `previous` and `suspended`.
    return world.init_resource<deck_runtime::present::PresentInput>();
  }
  // One drive frame with these keys just pressed.
  void frame(std::initializer_list<KeyCode> keys = {}) {
    // Keys are released as well as cleared before the new presses, so the same key in two
    // successive calls counts as two presses. The same clean-up after the drive leaves no key
    // behind for code that a test calls directly. The mouse is not touched here; a test that
    // clicks has to reset it itself.
    auto& input = *world.get_resource<window::KeyCodeInput>();
    input.clear();
    input.release_all();
    for (KeyCode k : keys) input.press(k);
    engine::present_drive(world);
    input.clear();
    input.release_all();
  }
  // The runtime consuming the asked steps, without transitions.
  void runtime_steps() {
    // The presentation and its player must both exist, as neither pointer is checked. Callers run
    // the player first and do not call this after the show has ended.
    auto* p = runtime();
    auto& in = input();
    // Each request is one jump, held at the last cue: with three cues and two requests from cue 1,
    // the player goes to 2 and then stays at 2. Counting down to zero marks the requests as
    // consumed, so the next frame does not see them again.
    for (; in.next > 0; --in.next) p->player->jump_to(std::min(p->player->current() + 1, p->deck.cues.size() - 1), 0.0);
    // The index is unsigned, so cue 0 is handled on its own; subtracting one from it would wrap to
    // a huge number.
    for (; in.previous > 0; --in.previous) p->player->jump_to(p->player->current() == 0 ? 0 : p->player->current() - 1, 0.0);
  }
};

// Nothing is driven here: no player is run and no frame is made, so each check sees what
// start_presentation itself has set up.
TEST(Presenting, StartingBuildsTheSlidesTheRuntimeAndTheBackdrop) {
  World w;
  w.studio()->current = 1;
  ASSERT_TRUE(engine::start_presentation(w.world, 1, nullptr));
  auto* s = w.presenting();
  ASSERT_NE(s, nullptr);
  auto* p = w.runtime();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(s->count(), 3U);
  EXPECT_EQ(s->position, 1U) << "from the editor's slide";
  EXPECT_EQ(p->start_cue, 1U);
  EXPECT_EQ(s->frame_rate, 255) << "no options: the preference";
  EXPECT_FALSE(s->muted.has_value());
  EXPECT_TRUE(w.input().suspended) << "keys are left to the engine";
  EXPECT_TRUE(w.world.contains_resource<tsr_scene::Look>());
  // One step for each list item under an `animate-in` line in kDeck. The plain second slide has
  // none, so its steps and durations must both be empty.
  const std::size_t steps[] = {2, 0, 3};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& slide = s->slides[i];
    EXPECT_EQ(slide.index, i);
    EXPECT_EQ(slide.steps.size(), steps[i]) << "slide " << i;
    EXPECT_EQ(slide.durations.size(), steps[i]) << "slide " << i;
    EXPECT_EQ(slide.id, slide.slide.id);
    // The editor's id under the "tsr-present" tag, both ways.
    EXPECT_EQ(engine::presentation_id(slide.id), slide.map.render_slide) << "slide " << i;
    // In this deck cue i shows slide i, which is why other tests can compare the engine's position
    // with the player's cue directly.
    EXPECT_EQ(p->deck.cues[i].slide, slide.id) << "the runtime's cue " << i;
    EXPECT_TRUE(p->previews.contains(slide.id));
  }
  // Comes from the "(0.50;fade)" in the deck's markdown.
  EXPECT_EQ(s->slides[0].durations[0], 0.5F);
  const auto* window = w.world.get<window::Window>(w.window);
  EXPECT_EQ(window->mode, window::WindowMode::Windowed) << "no options: window untouched";
  std::size_t backdrops = 0;
  // The query is walked only to count its matches.
  for (auto e : w.world.query<ecs::Entity, ecs::With<engine::PresentBackdrop>>()) {
    (void)e;
    ++backdrops;
  }
  EXPECT_EQ(backdrops, 1U);
}

// The first world is the control: without it, a runtime that carried some effect for every deck
// would pass the second half too.
TEST(Presenting, TheRuntimeFramesCarryTheDecksWholeFrameEffects) {
  World plain;
  ASSERT_TRUE(engine::start_presentation(plain.world, 0, nullptr));
  EXPECT_TRUE(plain.runtime()->camera_effects.final_effects.is_empty()) << "a deck without final effects";

  World w;
  // The effect goes into the deck's properties before the start, because the start is what fills
  // the runtime's camera effects and no later frame is run here.
  ASSERT_TRUE(tsr_model::effects::add(w.studio()->props, tsr_model::props::Owner::deck(), "vignette"));
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  const auto& fx = w.runtime()->camera_effects.final_effects;
  ASSERT_FALSE(fx.is_empty()) << "the deck's vignette from the first frame, before any look track samples";
  EXPECT_EQ(fx.width, 1920.0F);
  EXPECT_EQ(fx.height, 1080.0F);
}

// Index 9 is past the three slides, so both the engine's position and the runtime's first cue fall
// back to index 2.
TEST(Presenting, TheStartIsTheFirstSlideAtOrAfterTheRequestElseTheLast) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 9, nullptr));
  EXPECT_EQ(w.presenting()->position, 2U);
  EXPECT_EQ(w.runtime()->start_cue, 2U);
}

// A refused start must leave neither the engine's nor the runtime's resource behind, since other
// code takes their presence to mean that a show is running.
TEST(Presenting, NothingPresentableStartsNothing) {
  World w;
  w.studio()->deck.slides.clear();
  EXPECT_FALSE(engine::start_presentation(w.world, 0, nullptr));
  EXPECT_FALSE(w.world.contains_resource<engine::Presenting>());
  EXPECT_FALSE(w.world.contains_resource<deck_runtime::present::Presentation>());
}

TEST(Presenting, OptionsSetTheRateTheSoundAndTheWindow) {
  World w;
  tsr_app_commands::presentation::PresentationOptions options;
  options.fullscreen = true;
  // The option is stored turned round: play_sound false becomes muted true. Without options
  // `muted` stays empty, which is a third state and not the same as false.
  options.play_sound = false;
  options.frame_rate = tsr_app_commands::presentation::FrameRateLimit::Fps30;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, &options));
  EXPECT_EQ(w.presenting()->frame_rate, 30);
  EXPECT_EQ(w.presenting()->muted, std::optional<bool>(true));
  // The window as it was before the show is kept here, and the end of the show restores from it.
  ASSERT_TRUE(w.presenting()->saved_window);
  EXPECT_EQ(w.presenting()->saved_window->mode, window::WindowMode::Windowed);
  EXPECT_EQ(w.world.get<window::Window>(w.window)->mode, window::WindowMode::BorderlessFullscreen);
  w.run_player();
  w.frame({KeyCode::Escape});
  EXPECT_FALSE(w.world.contains_resource<engine::Presenting>());
  EXPECT_EQ(w.world.get<window::Window>(w.window)->mode, window::WindowMode::Windowed) << "restored";
}

// Each case runs a whole show, from placing the window to putting it back, in a fresh world.
// Displays are written as indices in the table and turned into monitor entities for the options,
// while the runtime reports the presenter display as an index again.
TEST(Presenting, OptionsPlaceTheWindowOnTheAudienceDisplayAndGiveThePresenterItsOwn) {
  const window::Monitor left{"left", 0, 0, 1920, 1080}, right{"right", 1920, 0, 2560, 1440};
  struct Case {
    const char* name;
    bool fullscreen;
    std::optional<std::size_t> audience, presenter;  // monitor indices; 5 is unplugged
    window::WindowPosition at;                       // the window before presenting
    window::WindowMode want_mode;
    window::WindowPosition want_at;
    std::optional<std::size_t> want_presenter;
  };
  using P = window::WindowPosition;
  // The left display covers x 0 to 1919 and the right one starts at 1920, so a window at (2000,
  // 10) is on the right display and one at (10, 10) on the left. A windowed show moves only when
  // the audience display is not the one it is already on: the third case is centred on display 1,
  // while the fourth keeps its exact position.
  const Case cases[] = {
      {"full screen on the other display", true, 1, 0, P::centered(0), window::WindowMode::BorderlessFullscreen,
       P::centered(1), 0},
      {"full screen where the window is", true, std::nullopt, std::nullopt, P::at(2000, 10),
       window::WindowMode::BorderlessFullscreen, P::at(2000, 10), std::nullopt},
      {"windowed, centred on the other display", false, 1, std::nullopt, P::at(10, 10),
       window::WindowMode::Windowed, P::centered(1), std::nullopt},
      {"windowed on its own display stays", false, 1, std::nullopt, P::at(2000, 10), window::WindowMode::Windowed,
       P::at(2000, 10), std::nullopt},
      {"an unplugged presenter display: another than the audience's", true, 0, 5, P::centered(0),
       window::WindowMode::BorderlessFullscreen, P::centered(0), 1},
  };
  for (const auto& c : cases) {
    World w;
    // Only two displays are listed here. The third entity spawned below has a Monitor of its own
    // but is not in this list, which is how the test stands for a display that was unplugged.
    w.world.insert_resource(window::Monitors{{left, right}});
    const ecs::Entity displays[] = {w.world.spawn(left), w.world.spawn(right),
                                    w.world.spawn(window::Monitor{"gone", 0, 0, 800, 600})};
    const auto display = [&](std::optional<std::size_t> i) -> std::optional<ecs::Entity> {
      if (!i) return std::nullopt;
      // Any index from 2 up gives the unlisted display: 5 becomes min(5, 2) = 2. The presenter
      // display asked for is then not found, and with the audience on 0 the runtime must choose 1.
      return displays[std::min<std::size_t>(*i, 2)];
    };
    // Has to be set before the start, because the start saves this position and the end returns to
    // it.
    w.world.get_mut<window::Window>(w.window)->get().position = c.at;
    tsr_app_commands::presentation::PresentationOptions options;
    options.fullscreen = c.fullscreen;
    options.audience_display = display(c.audience);
    options.presenter_display = display(c.presenter);
    ASSERT_TRUE(engine::start_presentation(w.world, 0, &options)) << c.name;
    const auto* win = w.world.get<window::Window>(w.window);
    EXPECT_EQ(win->mode, c.want_mode) << c.name;
    EXPECT_EQ(win->position, c.want_at) << c.name;
    EXPECT_EQ(w.runtime()->presenter_monitor, c.want_presenter) << c.name;
    ASSERT_TRUE(w.presenting()->saved_window) << c.name;
    EXPECT_EQ(w.presenting()->saved_window->position, c.at) << c.name;
    // The end puts a windowed window back where it was.
    w.run_player();
    w.frame({KeyCode::Escape});
    win = w.world.get<window::Window>(w.window);
    EXPECT_EQ(win->mode, window::WindowMode::Windowed) << c.name;
    EXPECT_EQ(win->position, c.at) << c.name;
  }
}

// The cursor is changed after the start, as if hidden during the show. Only the shape "none" is
// replaced at the end; resetting every shape would lose one that another part of the program had
// set.
TEST(Presenting, TheEndShowsAHiddenCursorAndLeavesOtherShapes) {
  for (const std::string shape : {"none", "text"}) {
    World w;
    ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
    w.world.insert(w.window, window::CursorIcon{shape});
    w.run_player();
    w.frame({KeyCode::Escape});
    ASSERT_FALSE(w.world.contains_resource<engine::Presenting>());
    EXPECT_EQ(w.world.get<window::CursorIcon>(w.window)->name, shape == "none" ? "default" : shape) << shape;
  }
}

// The first slide has two builds. A forward step adds one to clock.step while builds remain, and
// after that it becomes a request to the runtime for the next slide.
TEST(Presenting, ForwardClicksCompleteTheLastBuildThenAskForTheNextSlide) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.frame();
  auto* s = w.presenting();
  EXPECT_EQ(s->clock.step, 0U);
  w.frame({KeyCode::Space});
  EXPECT_EQ(s->clock.step, 1U);
  // The pair is the builds done and the builds in all.
  EXPECT_EQ(s->builds(), (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
  // Two forward steps in one frame on the last build.
  s->forward_pending = 1;
  // The pending step and the key add up to two steps from step 1. The first takes step to 2, the
  // last build; the second finds no build left and raises `next`. Handling only one of them in a
  // frame would lose a click.
  w.frame({KeyCode::ArrowRight});
  EXPECT_EQ(s->clock.step, 2U) << "the first completes the build";
  EXPECT_EQ(w.input().next, 1U) << "the second asks for the next slide";
  // Until the player has moved and another frame has run, the engine still stands on the old
  // slide. Arriving by a forward step starts the new slide at step 0.
  w.runtime_steps();
  w.frame();
  EXPECT_EQ(s->position, 1U);
  EXPECT_EQ(s->clock.step, 0U);
}

TEST(Presenting, BackAtStepZeroGivesThePreviousSlideFullyBuilt) {
  World w;
  // The second slide has no builds, so its step is 0 and a single back key already asks for the
  // slide before.
  ASSERT_TRUE(engine::start_presentation(w.world, 1, nullptr));
  w.run_player();
  w.frame();
  auto* s = w.presenting();
  ASSERT_EQ(s->position, 1U);
  w.frame({KeyCode::ArrowLeft});
  EXPECT_EQ(w.input().previous, 1U);
  w.runtime_steps();
  w.frame();
  EXPECT_EQ(s->position, 0U);
  // Going back lands on the number of steps of that slide, here 2, so the audience sees it as they
  // left it and the next back key undoes one build.
  EXPECT_EQ(s->clock.step, 2U) << "arrives with every build done";
  // Going back one build stays on the slide.
  w.frame({KeyCode::PageUp});
  EXPECT_EQ(s->clock.step, 1U);
  EXPECT_EQ(w.input().previous, 0U);
}

TEST(Presenting, TheCurrentSurfaceShowsTheBuildsDone) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  const auto id = w.presenting()->slides[0].id;
  // The surface is spawned by hand. The drive finds it by the slide id in PresentSurface and
  // writes the slide to show into its SlideSurface, which is the value compared below.
  const auto surface = w.world.spawn(deck_runtime::present::PresentSurface{id},
                                     deck_runtime::slides::SlideSurface{w.runtime()->deck.slides[0], {}, 1.0F});
  w.run_player();
  w.frame();
  const auto before = w.world.get<deck_runtime::slides::SlideSurface>(surface)->slide;
  w.frame({KeyCode::Space});
  // The build's half second has passed.
  w.presenting()->clock.time = 1.0F;
  // The clock was set to 1.0, past the build's 0.5 s, so this frame writes the finished build and
  // not a moment within its fade.
  w.frame();
  const auto after = w.world.get<deck_runtime::slides::SlideSurface>(surface)->slide;
  EXPECT_NE(before, after) << "the first build shows";
  // Other lookups go by the slide's id, so the rewritten slide has to keep it while its contents
  // change.
  EXPECT_EQ(after.id, id);
}

// A fake xdg-open first on PATH that writes the link it was given.
class FakeOpener {
 public:
  // Puts a directory with its own xdg-open in front of PATH for the whole process, so a program
  // started by that name finds the script first. Every instance uses the same directory, so only
  // one may exist at a time; clearing it first drops a link recorded by an earlier one.
  FakeOpener() : dir_(std::filesystem::path(::testing::TempDir()) / "tsr-presenting-opener") {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    {
      // The inner scope closes the file before anything runs it, as Linux refuses to execute a
      // file that is still open for writing. The script writes to seen.tmp and then renames it to
      // seen, so a reader polling for seen finds the whole link and not a half-written line.
      std::ofstream script(dir_ / "xdg-open");
      script << "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" << (dir_ / "seen.tmp").string() << "\"\nmv \""
             << (dir_ / "seen.tmp").string() << "\" \"" << (dir_ / "seen").string() << "\"\n";
    }
    std::filesystem::permissions(dir_ / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + saved_).c_str(), 1);
  }
  ~FakeOpener() {
    // PATH belongs to the process, so it has to go back before other tests run.
    setenv("PATH", saved_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  // The link it opened; empty when none came within two seconds.
  std::string seen() const {
    // Polls 200 times at 10 ms, since the opener runs as a separate process and may finish after
    // the frame that started it. If the file never comes, the stream fails to open and getline
    // leaves the line empty.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir_ / "seen"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir_ / "seen");
    std::string line;
    std::getline(in, line);
    return line;
  }
  // Does not wait, so a caller that wants to show that nothing was opened has to allow some time
  // first.
  bool opened_now() const { return std::filesystem::exists(dir_ / "seen"); }

 private:
  std::filesystem::path dir_;
  std::string saved_;
};

// Checks the whole path of a click: from window pixels through the letterbox and the camera to a
// point on the slide, then either to the link's opener or to a forward step.
TEST(Presenting, ALinkClickOpensItWithoutAdvancingAndAnotherClickSteps) {
  // The first slide's link, then one build.
  World w(R"md(# Links

See [the site](https://example.org/a) here

:: animate-in: "(0.50;fade)", type: one
- Built

---

## Two
)md");
  // The program's 1280 x 800 window at scale 1 shows the slide at 1280 x
  // 720 from y 40, seen by a camera at the origin with the slide's surface
  // filling its view.
  w.world.get_mut<window::Window>(w.window)->get().resolution.set_physical(1280, 800);
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  auto* s = w.presenting();
  // At least one build must remain, or an unchanged step after the link click would prove nothing.
  ASSERT_GE(s->slides[0].steps.size(), 1U);
  // A quarter of pi, that is 45 degrees. The projection takes radians, while the placement below
  // takes degrees, hence the factor 57.29578 (180 / pi).
  const float fov = 0.7853982F;
  w.world.spawn(window::Camera{}, deck_runtime::present::PresentCamera{},
                render3d::Projection{render3d::PerspectiveProjection{fov, 16.0F / 9.0F, 0.1F, 1000.0F}},
                render3d::GlobalTransform{});
  const auto& first = w.runtime()->deck.slides[0];
  // The placement is worked out from the same field of view as the camera's. If the two differed,
  // the slide would not fill the view and the pixel positions used for the clicks would miss.
  const auto placed = deck_runtime::editor::placement_transform(
      deck_model::screen_placement({}, first.size, fov * 57.29578F));
  w.world.spawn(deck_runtime::present::PresentSurface{s->slides[0].id},
                deck_runtime::slides::SlideSurface{first, {}, 1.0F}, render3d::GlobalTransform{placed.matrix()});
  // Sets the letterbox viewport from the window's size: 1280 wide gives 720 high, and the 80
  // pixels left over give a bar of 40 above, the same 40 that click_at adds.
  engine::present_camera(w.world);
  w.run_player();
  w.frame();

  // A slide point on the link, found on the slide as shown.
  std::optional<deck_model::Vec2> on_link;
  {
    auto fonts = w.world.get_resource<engine::Engine>()->fonts();
    // Tries the slide in steps of 10 units, row by row, and stops at the first point that hits.
    // Searching keeps the test independent of fonts and layout, which decide where the link's text
    // falls.
    for (float y = 0; y < 1080 && !on_link; y += 10)
      for (float x = 0; x < 1920 && !on_link; x += 10)
        if (engine::links::at(s->slides[0].slide, {x, y}, fonts.fonts)) on_link = deck_model::Vec2{x, y};
  }
  ASSERT_TRUE(on_link.has_value()) << "the slide shows its link";
  const auto click_at = [&](float x, float y) {
    // The arguments are pixels within the shown slide; the 40 added is the bar above it.
    w.world.get_mut<window::Window>(w.window)->get().cursor_position = std::pair{x, 40.0F + y};
    auto& mouse = *w.world.get_resource<window::MouseButtons>();
    // The button is down for one drive frame, then released and cleared, so one call is one click
    // and the next call is a new press.
    mouse.press(window::MouseButton::Left);
    w.frame();
    mouse.release(window::MouseButton::Left);
    mouse.clear();
  };
  // Two thirds of a window pixel for each slide unit, so a slide point at x 300 is clicked at
  // pixel 200.
  const float scale = 1280.0F / 1920.0F;
  {
    FakeOpener opener;
    // The first hit can lie right on the link's edge, so the click goes 5 units further in both
    // ways to stay on it after scaling.
    click_at((on_link->x + 5) * scale, (on_link->y + 5) * scale);
    EXPECT_EQ(opener.seen(), "https://example.org/a");
    EXPECT_EQ(s->clock.step, 0U) << "a link click does not advance";
    EXPECT_EQ(w.input().next, 0U);
  }
  {
    // A second opener starts with an empty directory; with the first one still in place, its
    // recorded link would look like a new one.
    FakeOpener opener;
    // The bottom right of the slide holds no link.
    click_at(1270.0F, 710.0F);
    EXPECT_EQ(s->clock.step, 1U) << "a click off the link steps";
    // Gives a link opened by mistake time to reach the file before the check that there is none.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(opener.opened_now());
  }
}

// Covers when the drive writes to surfaces other than the current slide's. The surfaces are
// spawned by hand and each slide gets its own stack, which makes the engine care for the
// neighbours as well.
TEST(Presenting, SlidesInOtherStacksShowTheirBuildsAndStillOnesAreNotRewritten) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 1, nullptr));
  auto* s = w.presenting();
  auto* p = w.runtime();
  std::vector<ecs::Entity> surfaces;
  for (std::size_t i = 0; i < 3; ++i) {
    p->stack_of[s->slides[i].id] = i;  // three stacks in view at once
    surfaces.push_back(w.world.spawn(deck_runtime::present::PresentSurface{s->slides[i].id},
                                     deck_runtime::slides::SlideSurface{p->deck.slides[i], {}, 1.0F}));
  }
  const auto shown = [&](std::size_t i) { return w.world.get<deck_runtime::slides::SlideSurface>(surfaces[i])->slide; };
  // Writes to the surface without the engine knowing. A "marker" slide that is still there after a
  // frame shows that the drive did not write to that surface.
  const auto set = [&](std::size_t i, deck_model::Slide slide) {
    w.world.get_mut<deck_runtime::slides::SlideSurface>(surfaces[i])->get().slide = std::move(slide);
  };
  w.run_player();
  w.frame();
  ASSERT_EQ(s->position, 1U);
  EXPECT_EQ(shown(0), s->slides[0].completed) << "the slide before shows every build";
  EXPECT_EQ(shown(2), p->deck.slides[2]) << "the slide after shows its first build";
  // Guards the check before it: if the third slide looked the same before and after its builds,
  // showing the wrong one would go unnoticed.
  EXPECT_NE(s->slides[2].completed, p->deck.slides[2]) << "the case tells the two apart";
  // Nothing moves: a still slide elsewhere is left alone.
  const auto marker = deck_model::Slide::new_("marker");
  set(0, marker);
  w.frame();
  EXPECT_EQ(shown(0).name, "marker");
  // A procedural slide off camera and away from the current one is left
  // alone; once the camera sees it, it is written every frame.
  s->procedural = {false, false, true};
  // Only the third slide was marked procedural, in the flags just above; this says that the deck
  // has animated content at all.
  s->animated = true;
  // Moves from the second slide to the first, which puts the third slide two places away. While it
  // was a neighbour it could have been written for that reason alone.
  w.frame({KeyCode::ArrowLeft});
  w.runtime_steps();
  w.frame();
  ASSERT_EQ(s->position, 0U);
  set(2, marker);
  w.frame();
  EXPECT_EQ(shown(2).name, "marker") << "not seen, not a neighbour";
  // Visibility is the only thing changed before the next frame, so the marker's disappearance
  // comes from it.
  w.world.insert(surfaces[2], render3d::ViewVisibility{true});
  w.frame();
  EXPECT_EQ(shown(2), p->deck.slides[2]) << "seen by the camera";
}

// The counterpart of the test above. There the slide before the current one was rewritten with
// every build done; here no stacks are assigned, and the same surface keeps the slide it was
// spawned with.
TEST(Presenting, OneStackLeavesTheOtherSurfacesToTheRuntime) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 1, nullptr));
  auto* s = w.presenting();
  const auto before = w.world.spawn(deck_runtime::present::PresentSurface{s->slides[0].id},
                                    deck_runtime::slides::SlideSurface{w.runtime()->deck.slides[0], {}, 1.0F});
  w.run_player();
  w.frame();
  EXPECT_EQ(w.world.get<deck_runtime::slides::SlideSurface>(before)->slide, w.runtime()->deck.slides[0]);
}

TEST(Presenting, EscapeClosesTheOverviewThenEndsAndTheEditorShowsThePresentedSlide) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.frame();
  w.frame({KeyCode::KeyG});
  auto* s = w.presenting();
  EXPECT_TRUE(s->overview);
  // In the overview the arrows move the cursor and not the show: two presses go from tile 0 to
  // tile 2.
  w.frame({KeyCode::ArrowRight});
  w.frame({KeyCode::ArrowRight});
  EXPECT_EQ(s->overview_cursor, 2U);
  // The jump moves the player within the same frame, unlike a step, which waits for the runtime;
  // that is why no runtime_steps() is needed before checking the position.
  w.frame({KeyCode::Enter});
  EXPECT_FALSE(s->overview) << "the jump hides the overview";
  EXPECT_EQ(s->position, 2U);
  EXPECT_EQ(w.runtime()->player->current(), 2U);
  w.frame({KeyCode::KeyG});
  EXPECT_TRUE(s->overview);
  // Escape has two meanings, and the open overview takes it first. The show must therefore survive
  // this press and end only on the next.
  w.frame({KeyCode::Escape});
  ASSERT_NE(w.presenting(), nullptr) << "the first Escape only closes the overview";
  EXPECT_FALSE(w.presenting()->overview);
  w.frame({KeyCode::Escape});
  // The end has to undo all that the start set up: both presentation resources, the look, the
  // suspended keys and the backdrop entity. Anything left would leak into the editor or into the
  // next show.
  EXPECT_FALSE(w.world.contains_resource<engine::Presenting>());
  EXPECT_FALSE(w.world.contains_resource<deck_runtime::present::Presentation>());
  EXPECT_FALSE(w.world.contains_resource<tsr_scene::Look>());
  EXPECT_FALSE(w.input().suspended) << "the runtime reads keys again";
  EXPECT_EQ(w.studio()->current, 2U) << "the editor shows the presented slide";
  for (auto e : w.world.query<ecs::Entity, ecs::With<engine::PresentBackdrop>>()) {
    (void)e;
    ADD_FAILURE() << "a backdrop is left";
  }
}

TEST(Presenting, TheOverviewCursorStaysWhereNoTileIs) {
  // Five slides: tile 2 with Down would be tile 6.
  World w("# 1\n\n---\n\n# 2\n\n---\n\n# 3\n\n---\n\n# 4\n\n---\n\n# 5\n");
  ASSERT_TRUE(engine::start_presentation(w.world, 2, nullptr));
  w.run_player();
  w.frame();
  w.frame({KeyCode::KeyG});
  auto* s = w.presenting();
  // The cursor opens on the slide being presented.
  ASSERT_EQ(s->overview_cursor, 2U);
  // Rows hold four tiles, so Down adds 4 and Up takes 4 away. From tile 2 that gives 6 or a tile
  // before the first, and from tile 1 it gives 5; with tiles 0 to 4 the cursor must not move in
  // any of these cases.
  w.frame({KeyCode::ArrowDown});
  EXPECT_EQ(s->overview_cursor, 2U);
  w.frame({KeyCode::ArrowUp});
  EXPECT_EQ(s->overview_cursor, 2U);
  w.frame({KeyCode::ArrowLeft});
  EXPECT_EQ(s->overview_cursor, 1U);
  w.frame({KeyCode::ArrowDown});
  EXPECT_EQ(s->overview_cursor, 1U) << "tile 5 does not exist either";
}

TEST(Presenting, KeysWhileRecordingDoNothing) {
  World w;
  // The return value tells whether the recording has sound, 0 for none and 1 for some; it is not
  // an error code.
  ASSERT_EQ(engine::start_recording(w.world, 0), 0) << "silent";
  w.run_player();
  w.frame();
  auto* s = w.presenting();
  ASSERT_NE(s, nullptr);
  // Escape comes last, so the other keys are tried while the recording is certain to be running.
  // The presentation is fetched again after each key, because ending the show would make the
  // earlier pointer invalid.
  for (KeyCode k : {KeyCode::Space, KeyCode::ArrowRight, KeyCode::KeyG, KeyCode::Escape}) {
    w.frame({k});
    ASSERT_NE(w.presenting(), nullptr) << "still recording";
    EXPECT_EQ(s->clock.step, 0U);
    EXPECT_FALSE(s->overview);
    EXPECT_EQ(w.input().next, 0U);
  }
}

TEST(Presenting, ARecordingReportsSoundOnlyForAnUnmutedVideo) {
  using tsr_blocks::Block;
  struct Case {
    const char* name;
    // Empty means that the property is not set at all, which tests the default; this is different
    // from setting it to true, though both must give a silent recording.
    std::optional<bool> muted;  // the video's "muted" property
    int want;
  };
  const Case cases[] = {{"muted by default", std::nullopt, 0}, {"muted", true, 0}, {"with sound", false, 1}};
  for (const auto& c : cases) {
    World w("# Sound\n");
    // One slide whose only element is a video.
    Block video(1, tsr_blocks::BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
    video.embeds.push_back(
        {10, 0, tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{tsr_blocks::MediaKind::Video, "talk.mp4"}}});
    w.world.get_mut<doc::EditorDocument>(w.document)->get().editor = tsr_blocks::Editor::create({video});
    // Replacing the editor does not change the derived deck by itself. The deck has to be derived
    // again before its slides and elements can be looked up.
    w.studio().rederive(w.world.get<doc::EditorDocument>(w.document)->editor);
    ASSERT_FALSE(w.studio()->deck.slides.empty()) << c.name;
    // Element ids come from deriving the deck, so the video is found by its media and its id is
    // then used as the target of the property.
    std::optional<std::uint64_t> element;
    for (const auto& e : w.studio()->deck.slides[0].elements)
      if (e.media) element = e.id;
    ASSERT_TRUE(element) << c.name;
    if (c.muted)
      w.studio()->set_prop(tsr_model::props::Target::element(*element), "muted",
                           tsr_model::props::PropValue::boolean(*c.muted));
    EXPECT_EQ(engine::start_recording(w.world, 0), c.want) << c.name;
  }
}

// The frame pacer over a still slide, the clock moved by hand.
struct Paced : World {
  explicit Paced(const char* markdown = "# Still\n\n---\n\n# Next\n") : World(markdown) {
    // The clock and the deadlines go in before any show starts, and nothing but advance() moves
    // the time. The results therefore do not depend on how fast the machine is.
    world.insert_resource(ecs::Time{});
    world.insert_resource(tsr_ui_schedule::Deadlines{});
  }
  // Moves the clock only; no frame is made until the test calls one.
  void advance(double seconds) {
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(seconds)));
  }
  // Frames of 1/60 s until the pacer stops drawing; how many it drew.
  int frames_until_still(int limit = 400) {
    // The frame that finds nothing to draw is not counted. A result equal to the limit means that
    // the pacer was still drawing when the loop gave up, which some tests use on purpose.
    int drawn = 0;
    for (int i = 0; i < limit; ++i) {
      advance(1.0 / 60);
      engine::present_frames(world);
      if (!presenting()->drawing) return drawn;
      ++drawn;
    }
    return drawn;
  }
};

TEST(PresentingFrames, AStillSlideDrawsEightFramesAfterTheLastInputThenNone) {
  Paced w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.advance(4.0);  // past the first three seconds
  // A waiting step makes the next frame a busy one and so starts the settling count afresh. It is
  // taken away again before counting; otherwise each frame would be busy and the count would run
  // to the limit.
  w.presenting()->forward_pending = 1;
  engine::present_frames(w.world);  // busy: a queued step
  w.presenting()->forward_pending = 0;
  EXPECT_EQ(w.frames_until_still(), 8);
  EXPECT_EQ(w.frames_until_still(), 0) << "then none";
}

TEST(PresentingFrames, TemporalAntiAliasingSettlesLongerAndAutomaticExposureKeepsDrawing) {
  Paced w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.advance(4.0);
  // With this setting the picture needs more frames to settle, 60 in place of 8, or one second at
  // 60 frames per second.
  w.runtime()->camera_effects.antialias = 3;
  w.presenting()->forward_pending = 1;
  engine::present_frames(w.world);
  w.presenting()->forward_pending = 0;
  EXPECT_EQ(w.frames_until_still(), 60);
  w.runtime()->camera_effects.auto_exposure = true;
  // The result equals the limit of 100, well above the 60 settling frames, so the pacer is not
  // merely finishing its count.
  EXPECT_EQ(w.frames_until_still(100), 100) << "the exposure keeps adapting";
}

TEST(PresentingFrames, ACueStartingByItselfWakesTheLoopAtItsTime) {
  Paced w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  // Cue 1 follows the slide on show, so its timer is what the pacer has to wake for. It counts
  // from the arrival on the current slide.
  w.runtime()->deck.cues[1].trigger = deck_model::CueTrigger::timer(5.0F);
  w.run_player();
  w.advance(4.0);
  engine::present_frames(w.world);  // arrival: the cue is first seen now
  const auto* time = w.world.get_resource<ecs::Time>();
  // Deadlines are points on the real clock, so the hand-moved elapsed time is added to the
  // start-up time to compare with them.
  const auto arrival = time->startup() + time->elapsed();
  w.advance(1.0);
  // Clears any earlier request, so the value read next comes from this frame. One second has
  // passed since the arrival, so a deadline wrongly counted from now would come out at 6.002.
  w.world.get_resource<tsr_ui_schedule::Deadlines>()->requested.reset();
  engine::present_frames(w.world);
  const auto requested = w.world.get_resource<tsr_ui_schedule::Deadlines>()->requested;
  ASSERT_TRUE(requested);
  const double after = std::chrono::duration<double>(*requested - arrival).count();
  // The 2 ms put the wake-up just after the cue's time, so the cue is already due when the loop
  // wakes.
  EXPECT_NEAR(after, 5.002, 1e-6) << "arrival + 5 s + 2 ms";
}

// Both clocks on the presenter display change their digits at their own moments, and the pacer
// must wake at the nearer one.
TEST(PresentingFrames, ThePresenterClockWakesOnWholeSecondsOfElapsedAndRemainingTime) {
  struct Case {
    const char* name;
    double countdown, now, want;  // seconds of real time
  };
  // The show starts at 1 s; the elapsed time's seconds end on whole seconds
  // from then, the countdown's where the time left is whole.
  const Case cases[] = {
      {"ten minutes, whole", 600.0, 3.3, 4.0},
      {"ten minutes and a half", 600.5, 3.3, 3.5},
      {"ten minutes and a half, later", 600.5, 3.7, 4.0},
      {"no time left: elapsed only", 2.0, 3.3, 4.0},
  };
  // With 600.5 s planned, a start at 1.0 and the time at 3.3, the elapsed time is 2.3 s and next
  // whole at 4.0. The time left is 598.2 s, whole again 0.2 s later at 3.5, which wins. At 3.7 the
  // time left is 597.8 s and not whole until 4.5, so 4.0 comes first. With 2 s planned the
  // countdown has already run out and gives no moment.
  for (const auto& c : cases) {
    Paced w;
    ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
    w.run_player();
    auto* p = w.runtime();
    // These fields are set by hand because no presenter window exists in this world.
    p->presenter = true;
    p->presenter_spawned = true;
    p->planned_duration = std::chrono::duration<double>(c.countdown);
    p->started_at = 1.0;
    w.advance(c.now);
    const auto start = w.world.get_resource<ecs::Time>()->startup();
    auto* deadlines = w.world.get_resource<tsr_ui_schedule::Deadlines>();
    deadlines->requested.reset();
    engine::present_frames(w.world);
    ASSERT_TRUE(deadlines->requested) << c.name;
    const double after = std::chrono::duration<double>(*deadlines->requested - start).count();
    // The same 2 ms margin as for a timed cue, so that the new second has begun when the display
    // is drawn.
    EXPECT_NEAR(after, c.want + 0.002, 1e-5) << c.name;
  }
  // Without the presenter display the clock asks for nothing.
  Paced w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.runtime()->presenter_spawned = false;
  w.advance(4.0);
  engine::present_frames(w.world);
  EXPECT_FALSE(w.world.get_resource<tsr_ui_schedule::Deadlines>()->requested);
}

TEST(PresentingFrames, TheLiveRoomsStatusWakesFourTimesASecondAndItsInputKeepsDrawing) {
  Paced w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.advance(4.0);
  // Lets the pacer come to rest first, so what follows is caused by the remote fields alone.
  EXPECT_EQ(w.frames_until_still(), 8);
  auto* s = w.presenting();
  s->remote.status = "Live · 2 watching";
  auto* deadlines = w.world.get_resource<tsr_ui_schedule::Deadlines>();
  const auto* time = w.world.get_resource<ecs::Time>();
  deadlines->requested.reset();
  engine::present_frames(w.world);
  ASSERT_TRUE(deadlines->requested);
  // A quarter of a second plus the 2 ms margin. A status text needs only this slow refresh, not
  // continuous drawing.
  EXPECT_NEAR(std::chrono::duration<double>(*deadlines->requested - (time->startup() + time->elapsed())).count(),
              0.252, 1e-5);
  s->remote.status.clear();
  s->remote.request = true;
  // Twenty is more than the eight settling frames, so reaching the limit shows that the request
  // itself keeps the pacer drawing.
  EXPECT_EQ(w.frames_until_still(20), 20) << "an invitation asked for keeps frames coming";
  s->remote.request = false;
  // Only present_frames runs here. The key is read and cleared by the drive, so it stays set for
  // the whole count.
  s->remote.key = KeyCode::ArrowRight;
  EXPECT_EQ(w.frames_until_still(20), 20);
}

TEST(PresentingFrameRate, ALimitMakesBothModesReactiveAndTheEndRestoresThem) {
  World w;
  const auto before = ecs::EventLoopSettings::desktop_app();
  w.world.insert_resource(before);
  tsr_app_commands::presentation::PresentationOptions options;
  options.frame_rate = tsr_app_commands::presentation::FrameRateLimit::Fps30;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, &options));
  // The caller keeps this between calls. apply_limit stores the loop's first settings in it, and
  // needs the same object later to put them back.
  engine::framerate::SavedLoop memory;
  engine::framerate::apply_limit(w.world, memory);
  const auto wait = std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(1.0 / 30));
  // The loop waits up to 1/30 s, about 33.3 ms, and the three event flags are off, so events do
  // not bring a frame earlier and break the limit.
  const ecs::UpdateMode limited{ecs::UpdateMode::Kind::Reactive, wait, false, false, false};
  const auto* loop = w.world.get_resource<ecs::EventLoopSettings>();
  EXPECT_EQ(loop->focused_mode, limited);
  EXPECT_EQ(loop->unfocused_mode, limited);
  // The second call finds the limited settings already in place. Saving those over the first ones
  // would make the limit permanent after the show.
  engine::framerate::apply_limit(w.world, memory);
  EXPECT_EQ(memory.saved, std::optional(before)) << "the first settings stay saved";
  w.run_player();
  w.frame({KeyCode::Escape});
  // The call after the end puts the settings back and empties the memory, ready to save anew for
  // the next limited show.
  engine::framerate::apply_limit(w.world, memory);
  EXPECT_EQ(*w.world.get_resource<ecs::EventLoopSettings>(), before) << "restored exactly";
  EXPECT_FALSE(memory.saved);
}

TEST(PresentingFrameRate, RecordingsAndUnlimitedShowsLeaveTheLoopAlone) {
  for (const bool recording : {true, false}) {
    World w;
    const auto before = ecs::EventLoopSettings::desktop_app();
    w.world.insert_resource(before);
    if (recording) {
      ASSERT_EQ(engine::start_recording(w.world, 0), 0);
      // A limit is set on the recording on purpose. Without it the loop would stay unchanged for
      // lack of a limit, and the rule about recordings would not be tested.
      w.presenting()->frame_rate = 30;
    } else {
      ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
    }
    engine::framerate::SavedLoop memory;
    engine::framerate::apply_limit(w.world, memory);
    EXPECT_EQ(*w.world.get_resource<ecs::EventLoopSettings>(), before) << (recording ? "recording" : "no limit");
    EXPECT_FALSE(memory.saved);
  }
}

TEST(PresentingFrameRate, SlowFramesLowerTheQualityOnTheFrameTheWindowFills) {
  using Q = deck_runtime::camera_fx::RenderQuality;
  engine::framerate::FrameQuality sampler;
  for (int frame = 1; frame <= 50; ++frame) {
    // At 60 frames per second a frame may take about 16.7 ms, so 30 ms is too slow. Even so, the
    // quality must not drop before the sample of 1.5 s is full.
    sampler.observe(true, 0.030F, 60.0F);
    ASSERT_EQ(sampler.quality.level, Q::Full) << "frame " << frame;
  }
  EXPECT_EQ(sampler.frames, 50U) << "fifty 30 ms frames sum to just under 1.5 s";
  sampler.observe(true, 0.030F, 60.0F);
  EXPECT_EQ(sampler.quality.level, Q::Reduced) << "the 51st";
  EXPECT_EQ(sampler.frames, 0U) << "the sums start again";

  engine::framerate::FrameQuality stalled;
  for (int frame = 0; frame < 40; ++frame) stalled.observe(true, 0.030F, 60.0F);
  // Forty slow frames make 1.2 s, and the 0.8 s stall would take the sum past 1.5 s. One long
  // hitch must not count as steady slowness, so the sample is thrown away.
  stalled.observe(true, 0.8F, 60.0F);
  EXPECT_EQ(stalled.frames, 0U) << "a stall resets the sample";
  EXPECT_EQ(stalled.seconds, 0.0F);
  // Another 1.2 s of slow frames. Without the reset the sum would be over 2.4 s and the quality
  // would already have dropped.
  for (int frame = 0; frame < 40; ++frame) stalled.observe(true, 0.030F, 60.0F);
  EXPECT_EQ(stalled.quality.level, Q::Full) << "not yet 1.5 s since the stall";

  engine::framerate::FrameQuality fast;
  // Two seconds in all, so the 1.5 s sample has been filled once and judged, not merely left
  // unfinished.
  for (int frame = 0; frame < 200; ++frame) fast.observe(true, 0.010F, 60.0F);
  EXPECT_EQ(fast.quality.level, Q::Full) << "frames within the budget";
}

TEST(PresentingPreviews, TheNextClickLabelNamesTheBuildItsCodeStepsAndItsAnimations) {
  tsr_model::props::Props props;
  // The spaces around the note are trimmed in the label. The second note is only spaces, so its
  // cue is shown without a dash and text.
  props.set(tsr_model::walkthrough::target(7, 1), "notes", tsr_model::props::PropValue::text("  Say hi "));
  props.set(tsr_model::walkthrough::target(7, 2), "notes", tsr_model::props::PropValue::text("   "));
  const auto cue = [](std::string label, std::uint64_t item) {
    tsr_model::anim::CodeCue c;
    c.label = std::move(label);
    c.element = 7;
    c.step = item;
    return c;
  };
  const auto build = [](std::uint64_t element) {
    tsr_model::anim::Build b;
    b.element = element;
    return b;
  };
  tsr_model::anim::Step step;
  step.cues = {cue("intro", 1), cue("loop", 2)};
  // Element 7 is also the element of the code cues, so its build is part of the code step and is
  // not counted again: four builds give "3 animations".
  for (std::uint64_t element : {20U, 21U, 22U, 7U}) step.builds.push_back(build(element));
  tsr_model::anim::Step code_only;
  code_only.cues = {cue("end", 3)};
  tsr_model::anim::Step one;
  one.builds.push_back(build(30));
  // The label counts these steps from 1. Index 3 is past the last one and gives an empty text.
  const std::vector steps{step, code_only, one};
  EXPECT_EQ(engine::next_click_label(props, steps, 0),
            "Next click: build 1 of 3 · code intro — Say hi · code loop · 3 animations");
  EXPECT_EQ(engine::next_click_label(props, steps, 1), "Next click: build 2 of 3 · code end") << "no animation part";
  EXPECT_EQ(engine::next_click_label(props, steps, 2), "Next click: build 3 of 3 · 1 animation");
  EXPECT_EQ(engine::next_click_label(props, steps, 3), "");
}

TEST(PresentingPreviews, TheNextClickPreviewFollowsTheStepsAndClearsAfterTheLastBuild) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.frame();
  auto* p = w.runtime();
  ASSERT_TRUE(p->next_override);
  EXPECT_EQ(p->extra_notes, std::optional<std::string>("Next click: build 1 of 2 · 1 animation"));
  const auto version = w.presenting()->next_click_version;
  w.frame();
  // The version tells readers of the preview when to update, so it must rise when the click
  // position changes and stay the same over idle frames.
  EXPECT_EQ(w.presenting()->next_click_version, version) << "the same position raises no version";
  w.frame({KeyCode::Space});
  EXPECT_EQ(p->extra_notes, std::optional<std::string>("Next click: build 2 of 2 · 1 animation"));
  EXPECT_GT(w.presenting()->next_click_version, version);
  w.frame({KeyCode::Space});
  // After the last build both the slide override and the note have to go, or the presenter would
  // still see a build that has already been shown.
  EXPECT_FALSE(p->next_override) << "no build follows";
  EXPECT_FALSE(p->extra_notes);
}

TEST(PresentingPreviews, TheRemoteViewNamesWhatFollowsAndKeepsItsVersionWhileNothingMoves) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.frame();
  auto* s = w.presenting();
  auto* p = w.runtime();
  // Read through the presentation each time, so every check sees the view as it is after the
  // latest frame.
  const auto view = [&] { return *s->remote.view; };
  ASSERT_TRUE(s->remote.view);
  EXPECT_EQ(view().version, 1U) << "the first view";
  // The kinds seen here are 0 for a build, 1 for a slide and 2 for nothing. What next_number
  // counts depends on the kind: the build in the first case, the slide in the second.
  EXPECT_EQ(view().next_kind, 0U) << "a build follows";
  EXPECT_EQ(view().next_number, 1U);
  EXPECT_EQ(view().build_count, 2U);
  EXPECT_EQ(view().next_label, p->extra_notes);
  ASSERT_TRUE(view().next && p->next_override);
  // The remote view and the presenter's own preview must show the same slide, and likewise the
  // same label.
  EXPECT_EQ(*view().next, p->next_override->second) << "the next click's slide";
  w.frame();
  EXPECT_EQ(view().version, 1U) << "the same position twice raises no version";
  w.frame({KeyCode::Space});
  EXPECT_EQ(view().version, 2U);
  EXPECT_EQ(view().next_number, 2U);
  w.frame({KeyCode::Space});
  EXPECT_EQ(view().next_kind, 1U) << "the next slide follows";
  EXPECT_EQ(view().next_number, 2U) << "its number from 1";
  ASSERT_TRUE(view().next);
  // The following slide is shown as the audience will first see it, not with its builds done.
  EXPECT_EQ(*view().next, s->slides[1].initial()) << "before its first build";
  // The overview shows the cursor's slide complete, with nothing next.
  w.frame({KeyCode::KeyG});
  w.frame({KeyCode::ArrowRight});
  // The cursor has moved to the second slide while the show is still on the first, so the view
  // follows the cursor here and not the position.
  EXPECT_EQ(view().next_kind, 2U);
  EXPECT_EQ(view().current, s->slides[1].completed);
  EXPECT_FALSE(view().next);
}

TEST(PresentingPreviews, TheLastBuildOfTheLastSlideHasNothingFollowing) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 2, nullptr));
  w.run_player();
  w.frame();
  auto* s = w.presenting();
  ASSERT_EQ(s->position, 2U);
  for (int i = 0; i < 3; ++i) w.frame({KeyCode::Space});
  ASSERT_EQ(s->clock.step, 3U);
  ASSERT_TRUE(s->remote.view);
  // The third slide has three builds and no slide after it, so the kind goes straight to
  // "nothing", without passing through "next slide".
  EXPECT_EQ(s->remote.view->next_kind, 2U);
  EXPECT_FALSE(s->remote.view->next);
  EXPECT_EQ(s->remote.view->build_count, 3U);
  EXPECT_FALSE(w.runtime()->next_override) << "the next-click slide is cleared";
  const auto version = s->remote.view->version;
  w.frame();
  w.frame();
  EXPECT_EQ(s->remote.view->version, version);
}

TEST(Presenting, AKeyFromTheLiveRoomCountsOnceLikeItsKey) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.frame();
  auto* s = w.presenting();
  // A remote key takes the same path as a pressed key, but it is a single value and not a held
  // button. The drive must clear it, or each later frame would step again.
  s->remote.key = KeyCode::ArrowRight;
  w.frame();
  EXPECT_EQ(s->clock.step, 1U) << "Right steps forward";
  EXPECT_FALSE(s->remote.key) << "read once";
  w.frame();
  EXPECT_EQ(s->clock.step, 1U);
  s->remote.key = KeyCode::ArrowLeft;
  w.frame();
  EXPECT_EQ(s->clock.step, 0U) << "Left steps back";
  // In the overview every arrow moves the cursor.
  w.frame({KeyCode::KeyG});
  // The same key as at the start of the test, now with the overview open: it moves the cursor from
  // 0 to 1.
  s->remote.key = KeyCode::ArrowRight;
  w.frame();
  EXPECT_EQ(s->overview_cursor, 1U);
}

TEST(Presenting, ThePresentationIdIsTheEditorIdUnderATag) {
  // An id of zero makes the tag itself visible in the result: 74 73 72 2d are the characters
  // "tsr-".
  const auto editor = deck_model::SlideId::from_u128(0);
  const auto id = engine::presentation_id(editor);
  EXPECT_EQ(id.display().substr(0, 8), "7473722d") << "\"tsr-\" in the first bytes";
  // Applying the function twice gives back the first id, so one function serves for both
  // directions and no table of ids is needed.
  EXPECT_EQ(engine::presentation_id(id), editor) << "the same tag undoes it";
  // The overview needs ids of its own, so that its tiles are not taken for the slides of the show.
  EXPECT_NE(engine::overview_id(id), id);
}

TEST(Presenting, ALetterboxKeepsSixteenByNine) {
  struct Case {
    std::uint32_t w, h;
    engine::Letterbox want;
  };
  const Case cases[] = {
      {1000, 1000, {0, 219, 1000, 562}},
      {3000, 1000, {611, 0, 1777, 999}},
      {1920, 1080, {0, 0, 1920, 1080}},
      {1, 1, {0, 0, 1, 1}},
  };
  // Sizes are rounded down. 1000 x 1000 gives a height of 562.5, so 562, and a top of (1000 - 562)
  // / 2 = 219. 3000 x 1000 gives a width of 1777, from it a height of 999, and a left edge of 1223
  // / 2 = 611. For 1 x 1 the height would round to 0, but a side is kept at 1 at least.
  for (const auto& c : cases) EXPECT_EQ(engine::letterbox(c.w, c.h), c.want) << c.w << " x " << c.h;
}

TEST(Presenting, ThePresentationCameraIsLetterboxedInTheWindowAndFillsARecording) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  const ecs::Entity camera = w.world.spawn(window::Camera{}, deck_runtime::present::PresentCamera{});
  // Looks up the camera on every call, so it gives the value after the latest present_camera.
  const auto viewport = [&] { return w.world.get<window::Camera>(camera)->viewport; };
  struct Case {
    std::uint32_t w, h;
    window::Viewport want;
  };
  const Case cases[] = {
      {1000, 1000, {0, 219, 1000, 562, 0.0F, 1.0F}},
      {3000, 1000, {611, 0, 1777, 999, 0.0F, 1.0F}},
      {1920, 1080, {0, 0, 1920, 1080, 0.0F, 1.0F}},
  };
  for (const auto& c : cases) {
    w.world.get_mut<window::Window>(w.window)->get().resolution.set_physical(c.w, c.h);
    engine::present_camera(w.world);
    ASSERT_TRUE(viewport().has_value()) << c.w << " x " << c.h;
    EXPECT_EQ(*viewport(), c.want) << c.w << " x " << c.h;
    // The order is 1 in the window and -1 for a recording, so it has to be set again whenever the
    // target changes, along with the viewport.
    EXPECT_EQ(w.world.get<window::Camera>(camera)->order, 1) << c.w << " x " << c.h;
  }
  // A recording fills its target whatever the window's shape.
  w.presenting()->recording = 0;
  // The window still has the 16:9 size of the last case. An empty viewport, unlike one that covers
  // everything, fills a target of any size.
  engine::present_camera(w.world);
  EXPECT_FALSE(viewport().has_value());
  EXPECT_EQ(w.world.get<window::Camera>(camera)->order, -1);
  // Back to the window: the bars come back.
  w.presenting()->recording.reset();
  engine::present_camera(w.world);
  // Leaving the recording must set the viewport again, even though the window itself has not
  // changed size.
  ASSERT_TRUE(viewport().has_value());
  EXPECT_EQ(*viewport(), (window::Viewport{0, 0, 1920, 1080, 0.0F, 1.0F}));
}

}  // namespace

namespace {

// Automatic advance on a clock moved by hand in frames of 0.1 s, the
// runtime's player following the asked steps.
struct Autoplayed : World {
  explicit Autoplayed(const char* markdown, double slide, double build, bool looping = false) : World(markdown) {
    world.insert_resource(ecs::Time{});
    world.insert_resource(tsr_ui_schedule::Deadlines{});
    tsr_app_commands::presentation::PresentationOptions options;
    options.autoplay.enabled = true;
    options.autoplay.slide = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(slide));
    options.autoplay.build = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(build));
    options.autoplay.looping = looping;
    options.play_sound = true;
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(engine::start_presentation(world, 0, &options));
    run_player();
  }
  double seconds = 0;
  void tick(std::initializer_list<KeyCode> keys = {}) {
    // The clock moves before the drive, so the automatic advance sees the new time in this frame.
    // The steps it asks for are carried out afterwards and show in the engine's position one tick
    // later.
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(0.1)));
    seconds += 0.1;
    frame(keys);
    // The drive may have ended the show, either by a key or after the last slide, and
    // runtime_steps() needs a player.
    if (world.contains_resource<deck_runtime::present::Presentation>()) runtime_steps();
  }
  // Ticks until `done` holds; the seconds it took, or none within `limit`.
  std::optional<double> until(const std::function<bool()>& done, double limit = 30) {
    const double from = seconds;
    // At least one tick is made before the condition is tried, and time moves in steps of 0.1 s.
    // The result is therefore a little coarse, which is why the tests allow some tolerance.
    while (seconds - from < limit) {
      tick();
      if (done()) return seconds - from;
    }
    return std::nullopt;
  }
};

constexpr const char* kPlain = "# A\n\n---\n\n# B\n\n---\n\n# C\n";

TEST(PresentingAutoplay, OneSlidePerSlideDelayAndOneBuildPerBuildDelay) {
  {
    Autoplayed w(kPlain, 2.0, 1.0);
    ASSERT_NE(w.world.get_resource<engine::Autoplay>(), nullptr);
    EXPECT_EQ(w.world.get_resource<engine::Autoplay>()->slide_delay, std::chrono::seconds(2));
    for (std::size_t slide = 1; slide < 3; ++slide) {
      const auto took = w.until([&] { return w.presenting()->position == slide; });
      ASSERT_TRUE(took) << slide;
      EXPECT_NEAR(*took, 2.0, 0.25) << "slide " << slide;
    }
  }
  {
    // The two delays are far apart, so using the slide delay for a build, or the other way round,
    // could not pass.
    Autoplayed w(kDeck, 10.0, 1.0);
    auto* s = w.presenting();
    const auto first = w.until([&] { return s->clock.step == 1; });
    ASSERT_TRUE(first);
    EXPECT_NEAR(*first, 1.0, 0.25) << "the first build after the build delay";
    // The second waits for the first to play (0.5 s), then the delay.
    const auto second = w.until([&] { return s->clock.step == 2; });
    ASSERT_TRUE(second);
    // The 0.5 s that the first build takes to play, plus the build delay of 1 s.
    EXPECT_NEAR(*second, 1.5, 0.25);
    const auto next = w.until([&] { return s->position == 1; });
    ASSERT_TRUE(next);
    // The last build's 0.5 s, plus the slide delay of 10 s.
    EXPECT_NEAR(*next, 10.5, 0.3) << "the built slide waits the slide delay";
  }
}

TEST(PresentingAutoplay, AStepByKeyRestartsTheTimer) {
  Autoplayed w(kDeck, 10.0, 1.0);
  auto* s = w.presenting();
  // Eight ticks are 0.8 s, just short of the 1 s build delay. If the key did not restart the
  // timer, the build would come about 0.2 s after it.
  for (int i = 0; i < 8; ++i) w.tick();
  ASSERT_EQ(s->clock.step, 0U);
  w.tick({KeyCode::ArrowLeft});  // back on the first slide's step 0: nothing to go back to
  EXPECT_EQ(s->clock.step, 0U);
  EXPECT_EQ(s->position, 0U);
  const auto took = w.until([&] { return s->clock.step == 1; });
  ASSERT_TRUE(took);
  // The key changed neither the slide nor the step, so it is the press itself that restarts the
  // wait.
  EXPECT_NEAR(*took, 1.0, 0.25) << "a whole build delay after the key";
}

TEST(PresentingAutoplay, TheLastSlideEndsTheShowOrLoopsToTheFirst) {
  {
    Autoplayed w("# A\n\n---\n\n# B\n", 0.5, 0.5);
    ASSERT_TRUE(w.until([&] { return w.presenting()->position == 1; }));
    EXPECT_TRUE(w.until([&] { return !w.world.contains_resource<engine::Presenting>(); }, 3))
        << "without Loop the show ends";
  }
  {
    Autoplayed w("# A\n\n---\n\n# B\n", 0.5, 0.5, true);
    ASSERT_TRUE(w.until([&] { return w.presenting()->position == 1; }));
    // Set well away from zero, so that a clock which simply ran on could not be mistaken for one
    // that started again.
    w.presenting()->procedural_clock = 7.0F;
    // The missing presentation is tested first: a show that ended by mistake would otherwise be
    // read through a null pointer, and the loop stops at once in that case too.
    const auto back = w.until([&] { return w.presenting() == nullptr || w.presenting()->position == 0; }, 3);
    ASSERT_TRUE(back);
    ASSERT_NE(w.presenting(), nullptr) << "a looping show goes on";
    EXPECT_EQ(w.presenting()->position, 0U);
    EXPECT_LT(w.presenting()->procedural_clock, 0.15F) << "procedural time starts again (one frame in)";
  }
}

TEST(PresentingAutoplay, ThePacerWakesEveryTenthOfASecondWhileItIsOn) {
  for (const bool on : {true, false}) {
    Paced w;
    tsr_app_commands::presentation::PresentationOptions options;
    options.autoplay.enabled = on;
    options.autoplay.slide = std::chrono::seconds(5);
    ASSERT_TRUE(engine::start_presentation(w.world, 0, &options));
    w.run_player();
    w.advance(4.0);
    (void)w.frames_until_still();
    // The pacer has already come to rest, so a deadline asked for after this reset comes from the
    // automatic advance and not from settling.
    auto* deadlines = w.world.get_resource<tsr_ui_schedule::Deadlines>();
    deadlines->requested.reset();
    w.advance(1.0 / 60);
    engine::present_frames(w.world);
    const auto* time = w.world.get_resource<ecs::Time>();
    if (on) {
      ASSERT_TRUE(deadlines->requested);
      // A tenth of a second plus the 2 ms margin. The slide delay is 5 s, so the pacer wakes at
      // this steady rate and not at the time of the next step.
      EXPECT_NEAR(std::chrono::duration<double>(*deadlines->requested - (time->startup() + time->elapsed())).count(),
                  0.102, 1e-6);
    } else {
      EXPECT_FALSE(deadlines->requested) << "no wake-up without automatic advance";
    }
  }
}

}  // namespace
