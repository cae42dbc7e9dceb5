// Start-up decisions, the primary window's description and the motion
// setting's reads.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ecs/ecs.hpp"
#include "ecs/log.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/gltf.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/motion.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/run.hpp"
#include "tessarine/script/script.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_scene/models.hpp"
#include "tsr_scene/scene.hpp"
#include "tsr_scene/textures.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;

// Spaces around either number and a single leading plus are accepted, while a second plus, a minus
// or a third part is refused. The limit is 32 bits: 4294967295 is taken as it stands, and
// 4294967296, one more, falls back instead of wrapping to 0.
TEST(WindowSize, ParsesWidthByHeightOrFallsBack) {
  struct Case {
    std::optional<std::string_view> value;
    tessarine::WindowSize want;
  };
  // The fallback replaces the pair as a whole: "1280x" gives 1600 by 960, not 1280 by 960.
  const tessarine::WindowSize fallback{1600, 960};
  const Case cases[] = {
      {"1280x800", {1280, 800}},
      {" 1280 x 800 ", {1280, 800}},
      {"+1280x800", {1280, 800}},
      {"1280x+800", {1280, 800}},
      {"x800", fallback},
      {"1280x", fallback},
      {"-1280x800", fallback},
      {"1280×800", fallback},
      {"1280x800x2", fallback},
      {"1280", fallback},
      {"", fallback},
      {"++1280x800", fallback},
      {"4294967296x800", fallback},
      {"4294967295x1", {4294967295u, 1}},
      {std::nullopt, fallback},
  };
  for (const auto& c : cases) {
    // An absent value prints as "(absent)", so a failure tells it apart from the empty string,
    // which is a case of its own.
    EXPECT_EQ(tessarine::window_size(c.value), c.want) << "'" << c.value.value_or("(absent)") << "'";
  }
}

TEST(PrimaryWindow, DescribesTheTessarineWindow) {
  const std::vector<std::string> args = {"tessarine", "--window-size", "1280x800"};
  const window::Window w = tessarine::window(false, args);
  EXPECT_EQ(w.title, "Tessarine");
  EXPECT_EQ(w.resolution.physical_width, 1280u);
  EXPECT_EQ(w.resolution.physical_height, 800u);
  EXPECT_FLOAT_EQ(w.resolution.scale(), 1.0f);
  EXPECT_FALSE(w.resolution.scale_factor_override);
  EXPECT_FLOAT_EQ(w.resize_constraints.min_width, 960);
  EXPECT_FLOAT_EQ(w.resize_constraints.min_height, 600);
  EXPECT_TRUE(std::isinf(w.resize_constraints.max_width));
  EXPECT_TRUE(w.ime_enabled);
  EXPECT_EQ(w.present_mode, gpu::PresentMode::Fifo);
  const std::vector<std::string> none = {"tessarine"};
  // Without the option the size comes from the same 1600 by 960 fallback, and the flag alone moves
  // the present mode from Fifo to AutoNoVsync.
  const window::Window steady = tessarine::window(true, none);
  EXPECT_EQ(steady.resolution.physical_width, 1600u);
  EXPECT_EQ(steady.present_mode, gpu::PresentMode::AutoNoVsync) << "steady frames do not wait for the refresh";
}

// Automation and the fixed step are separate results. "--fast" fixes the step of a run that is not
// automated, "--smoke" automates without fixing it, and "--script" does both unless "--realtime"
// gives the step back. "--new" counts only in a run that is not automated.
TEST(StartUp, ModesFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool automated, fixed_step, smoke, new_deck;
  };
  const Case cases[] = {
      {{"t"}, false, false, false, false},
      {{"t", "--new"}, false, false, false, true},
      {{"t", "--fast"}, false, true, false, false},
      {{"t", "--smoke", "--new"}, true, false, true, false},
      {{"t", "--make-3d"}, true, false, false, false},
      {{"t", "--halfspace", "--new"}, true, false, false, false},  // a sample: "--new" is ignored
      {{"t", "--shots", "/tmp/shots"}, true, false, false, false},
      {{"t", "--script", "[]"}, true, true, false, false},
      {{"t", "--script", "[]", "--realtime"}, true, false, false, false},
  };
  for (const auto& c : cases) {
    const auto s = tessarine::start_up(c.args);
    // The joined arguments label each failure, since the four flags alone would not tell which row
    // broke.
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    EXPECT_EQ(s.automated, c.automated) << name;
    EXPECT_EQ(s.fixed_step, c.fixed_step) << name;
    EXPECT_EQ(s.smoke, c.smoke) << name;
    EXPECT_EQ(s.new_deck_flag, c.new_deck) << name;
  }
  // The size follows its option as a separate argument, so it has to be consumed with it;
  // otherwise "1280x800" could be taken for the document in place of the deck.
  const std::vector<std::string> named = {"t", "--window-size", "1280x800", "deck.tessarine"};
  const auto s = tessarine::start_up(named);
  ASSERT_TRUE(s.start_document);
  EXPECT_EQ(s.start_document->filename(), "deck.tessarine");
}

// An app whose time and desktop setting are both under the test's control. MotionPlugin is left
// for each test to add, because its flag and the resources around it are what the tests vary.
class MotionSync : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    // The closure reads the fixture's members when it is called, so a new system_value reaches the
    // app only at its next read, and reads counts exactly those calls.
    app.insert_resource(tessarine::motion::SystemSetting{[this] {
      ++reads;
      return system_value;
    }});
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
  }
  // The resource is dereferenced unchecked, so call this only after the plugins have been added.
  const tsr_design::motion::Motion& motion() { return *app.world().get_resource<tsr_design::motion::Motion>(); }

  ecs::App app;
  // Shared with the app: advancing it here moves the time the app sees at its next update.
  std::shared_ptr<ecs::ManualClock> clock;
  int reads = 0;
  bool system_value = false;
};

TEST_F(MotionSync, ReadsTheSystemAtMostOnceASecond) {
  app.add_plugins(tessarine::motion::MotionPlugin(true));
  app.update();
  EXPECT_EQ(reads, 1);
  system_value = true;
  // Two steps of 500 ms put the second read exactly at one second: at 0.5 s the old value stands,
  // at 1.0 s the interval has passed and the setting is read again.
  clock->advance(500ms);
  app.update();
  EXPECT_EQ(reads, 1) << "half a second later: not read again";
  EXPECT_FALSE(motion().system_reduced);
  clock->advance(500ms);
  // Taken just before the frame, so a different tick afterwards can only come from that frame's
  // write.
  const ecs::Tick before = app.world().resource_ticks(ecs::type_id<tsr_design::motion::Motion>())->changed;
  app.update();
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(motion().system_reduced);
  EXPECT_TRUE(motion().reduced());
  EXPECT_NE(app.world().resource_ticks(ecs::type_id<tsr_design::motion::Motion>())->changed, before);
  // An unchanged reading leaves the resource unchanged.
  clock->advance(2s);
  // The setting still answers true here. The frame does read it, as the count of 3 shows, yet the
  // tick must stay, or whatever watches the resource for changes would react to every read.
  const ecs::Tick after = app.world().resource_ticks(ecs::type_id<tsr_design::motion::Motion>())->changed;
  app.update();
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(app.world().resource_ticks(ecs::type_id<tsr_design::motion::Motion>())->changed, after);
}

TEST_F(MotionSync, NotReadWhenThePreferenceDecidesOrTheRunIsAutomated) {
  app.add_plugins(tessarine::motion::MotionPlugin(true));
  // Set before the first update, because that frame would otherwise read the setting at once.
  app.world().get_resource<tsr_design::motion::Motion>()->preference = tsr_design::motion::ReduceMotion::On;
  system_value = false;
  app.update();
  EXPECT_EQ(reads, 0) << "always reduce: the system is not asked";
  EXPECT_TRUE(motion().reduced());

  ecs::App automated;
  int automated_reads = 0;
  // The comma counts the call and then answers true, so a read that slipped through would show
  // both in the count and as reduced motion below.
  automated.insert_resource(tessarine::motion::SystemSetting{[&] { return ++automated_reads, true; }});
  automated.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
  automated.add_plugins(tessarine::motion::MotionPlugin(false));
  automated.update();
  EXPECT_EQ(automated_reads, 0);
  EXPECT_FALSE(automated.world().get_resource<tsr_design::motion::Motion>()->reduced());
}

// The preview's playback and the engine follow the effective value; only the
// playback's change asks for a redraw, once.
TEST_F(MotionSync, ThePreviewAndTheEngineFollowTheEffectiveValue) {
  app.insert_resource(tessarine::engine::Engine());
  app.insert_resource(tessarine::preview::Playback::fresh());
  app.add_message<ecs::RequestRedraw>();
  app.add_plugins(tessarine::motion::MotionPlugin(true));
  // The cursor keeps its place between calls, so each count covers only the requests since the
  // previous one. Call redraws once per step, or a step's requests are lost or land in the next.
  ecs::MessageCursor<ecs::RequestRedraw> cursor;
  const auto redraws = [&] {
    std::size_t n = 0;
    if (auto* q = app.world().messages<ecs::RequestRedraw>()) cursor.read(*q, [&](const auto&) { ++n; });
    return n;
  };
  const auto playback = [&] { return app.world().get_resource<tessarine::preview::Playback>()->reduce_motion; };
  const auto engine = [&] { return app.world().get_resource<tessarine::engine::Engine>()->reduce_motion(); };
  struct Step {
    const char* what;
    tsr_design::motion::ReduceMotion preference;
    bool system;
    bool want;
    std::size_t redraws;
  };
  using tsr_design::motion::ReduceMotion;
  // The rows build on each other: a redraw is expected only where the wanted value differs from
  // the row before. "Always off" goes from true to false and asks once, "unchanged" asks for none.
  // The first row expects none because a fresh playback already starts unreduced. Reordering rows
  // changes the counts.
  const Step steps[] = {
      {"the system does not reduce", ReduceMotion::System, false, false, 0},
      {"the system reduces", ReduceMotion::System, true, true, 1},
      {"unchanged", ReduceMotion::System, true, true, 0},
      {"always off", ReduceMotion::Off, true, false, 1},
      {"always on", ReduceMotion::On, false, true, 1},
  };
  for (const auto& step : steps) {
    app.world().get_resource<tsr_design::motion::Motion>()->preference = step.preference;
    system_value = step.system;
    // Two seconds is past the one-second read interval, so a row that follows the system sees its
    // new value in this very frame.
    clock->advance(2s);
    app.update();
    EXPECT_EQ(playback(), step.want) << step.what;
    EXPECT_EQ(engine(), step.want) << step.what;
    EXPECT_EQ(redraws(), step.redraws) << step.what;
  }
  // Without a playback or an engine the motion is still kept.
  ecs::App bare;
  // This app has no redraw message registered either, so the plugin must cope with the absence of
  // all three.
  bare.insert_resource(tessarine::motion::SystemSetting{[] { return true; }});
  bare.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
  bare.add_plugins(tessarine::motion::MotionPlugin(true));
  bare.update();
  EXPECT_TRUE(bare.world().get_resource<tsr_design::motion::Motion>()->reduced());
}

// The assembled world, without a window device (SDL's offscreen driver has
// no Vulkan surfaces): everything but the windows is there.
class Assembly : public ::testing::Test {
 protected:
  // Set before any test builds its app; the value replaces an existing one and stays for the rest
  // of the process.
  void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  // Callers pass only the options; the program name is put in front because the parsers expect it
  // as the first argument. The failed assertion below leaves only this function, not the test that
  // called it.
  void build(std::vector<std::string> args) {
    args.insert(args.begin(), "tessarine");
    start = tessarine::start_up(args);
    auto deck = tessarine::first_document(start);
    // Counted now, since the document is moved into the app at the end and the deck no longer
    // holds it afterwards.
    blocks = deck.document.blocks().size();
    auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
    studio->set_status("New deck", false);
    auto script = tessarine::script::Script::from_args(args);
    ASSERT_TRUE(script) << script.error();
    tessarine::assemble(app, start, args, std::move(deck.document), std::move(studio), std::move(*script));
  }
  ecs::App app;
  tessarine::StartUp start;
  std::size_t blocks = 0;
};

TEST_F(Assembly, InteractiveRunHoldsTheFirstDocumentAndDerivesIt) {
  build({"--new"});
  ecs::World& w = app.world();
  const auto* clear = w.get_resource<window::ClearColor>();
  ASSERT_TRUE(clear);
  // Channels run from 0 to 1, so 247 stands for about 0.9686; a tolerance of half a step accepts
  // just the values that round to that byte.
  EXPECT_NEAR(clear->color.r * 255, 247, 0.5);
  EXPECT_NEAR(clear->color.g * 255, 247, 0.5);
  EXPECT_NEAR(clear->color.b * 255, 248, 0.5);
  EXPECT_EQ(*w.get_resource<ecs::EventLoopSettings>(), ecs::EventLoopSettings::desktop_app());
  EXPECT_TRUE(w.get_resource<tsr_ui_schedule::Deadlines>());
  EXPECT_TRUE(w.get_resource<tessarine::motion::ReadSystem>()->value);

  const auto first = tsr_document_session::document::active_document_entity(w);
  ASSERT_TRUE(first);
  EXPECT_TRUE(w.has<tsr_document_session::document::ActiveDocumentSession>(*first));
  const auto* studio = w.get<tessarine::state::Studio>(*first);
  ASSERT_TRUE(studio);
  EXPECT_EQ(studio->session().status, "New deck");

  app.update();
  studio = w.get<tessarine::state::Studio>(*first);
  const auto* doc = tsr_document_session::document::editor_document(w);
  ASSERT_TRUE(doc);
  EXPECT_EQ(studio->session().derived_revision, doc->editor.revision());
  EXPECT_EQ(studio->session().title(), "Hello, world!");
  // Deriving the title is not an edit: the document stays clean through the first frame, and only
  // the typed character below makes it dirty.
  EXPECT_FALSE(studio->dirty(doc->editor.revision()));

  // A typed character re-derives in the next frame.
  tsr_document_session::document::editor_document_mut(w)->editor.insert_text("!");
  app.update();
  studio = w.get<tessarine::state::Studio>(*first);
  EXPECT_EQ(studio->session().derived_revision, doc->editor.revision());
  EXPECT_TRUE(studio->dirty(doc->editor.revision()));
}

TEST_F(Assembly, SmokeRunIsContinuousAutomatedAndOnTheDemoDocument) {
  build({"--smoke", "--fast"});
  ecs::World& w = app.world();
  EXPECT_EQ(*w.get_resource<ecs::EventLoopSettings>(), ecs::EventLoopSettings::game());
  EXPECT_FALSE(w.get_resource<tessarine::motion::ReadSystem>()->value) << "automated runs never read the desktop";
  EXPECT_EQ(*w.get_resource<ecs::TimeUpdateStrategy>(), ecs::TimeUpdateStrategy::steady_frames());
  EXPECT_TRUE(tsr_document_session::displays_ignored());
  // The expected size is computed from the same demo call rather than written out. The argument
  // 1000 is not the total, as the next check shows.
  EXPECT_EQ(blocks, tsr_blocks::Editor::demo(1000).blocks().size());
  EXPECT_GT(blocks, 1000u);
}

TEST_F(Assembly, TheSceneIsAnimatedAndAnEndedShowsSceneRemoved) {
  build({"--new"});
  ecs::World& w = app.world();
  EXPECT_TRUE(w.contains_resource<tsr_scene::PreviewClock>());
  // The two objects differ only in their owner, so the surviving preview proves that the frame
  // removes by owner and does not clear every scene.
  const auto shown = w.spawn(tsr_scene::SceneOwner{tsr_scene::SceneOwner::Presentation}, tsr_scene::SceneObject{},
                             render3d::Transform{});
  const auto preview = w.spawn(tsr_scene::SceneOwner{tsr_scene::SceneOwner::Preview}, tsr_scene::SceneObject{},
                               render3d::Transform{});
  app.update();
  EXPECT_FALSE(w.is_alive(shown)) << "no show runs: its scene goes";
  EXPECT_TRUE(w.is_alive(preview));
}

// A layout script's model names a file under the asset root: the assembled
// program loads the shipped probe and instances it.
TEST_F(Assembly, TheScenesModelsAndTexturesLoadFromTheAssetRoot) {
  build({"--new"});
  ecs::World& w = app.world();
  const auto* server = w.get_resource<render3d::AssetServer>();
  ASSERT_TRUE(server);
  EXPECT_EQ(server->root(), std::filesystem::path(start.asset_root));
  app.update();
  EXPECT_TRUE(w.contains_resource<tsr_scene::textures::Textures>()) << "materials can have textures";
  // No owner: no scene's despawn takes it while it loads.
  const auto model = w.spawn(render3d::Transform{},
                             tsr_scene::models::SceneModel{"themes/spatial/models/probe.glb", std::nullopt,
                                                           std::nullopt, 0, false});
  // Loads run on other threads: frames for at most 20 s of wall time.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Declared outside the loop so the checks after it see the last state; it stays null if the
  // model never received one.
  const tsr_scene::models::ModelState* state = nullptr;
  while (std::chrono::steady_clock::now() < deadline) {
    app.update();
    state = w.get<tsr_scene::models::ModelState>(model);
    // A failed load also ends the wait, so it is reported at once instead of after the full 20 s.
    if (state && (state->ready || state->failed)) break;
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->ready && !state->failed) << "the shipped probe is instanced";
  std::size_t hulls = 0;
  // The names are counted over the whole world, so exactly one hull also shows that the model was
  // not instanced twice.
  for (const auto& name : w.query<const render3d::GltfName>()) hulls += name.value == "hull" ? 1 : 0;
  EXPECT_EQ(hulls, 1U);
}

TEST(PresentationLinkOpen, RunsXdgOpenWithTheUrlAsItsOneArgument) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "tsr-xdg-open";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // The inner scope closes the stream before the script is run; a file still open for writing
    // may be incomplete and Linux refuses to execute it.
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << (dir / "seen.tmp").string() << "\"\nmv \""
           << (dir / "seen.tmp").string() << "\" \"" << (dir / "seen").string() << "\"\n";
  }
  // A newly created file has no execute permission, and without it the search through PATH would
  // pass over the script.
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  // Copied, because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  const std::string saved = old_path ? old_path : "";
  setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);
  // The address carries a command substitution and a semicolon. Passed through a shell it would be
  // split or expanded, so arriving unchanged as one argument shows that no shell interprets it.
  const std::string url = "https://example.com/$(touch pwned);x";
  tessarine::platform::native::open_presentation_link({url});
  setenv("PATH", saved.c_str(), 1);
  // The handler runs as its own process, so its file is awaited for at most 200 times 10 ms, two
  // seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(dir / "seen"); ++i) std::this_thread::sleep_for(10ms);
  std::ifstream seen(dir / "seen");
  std::string count, arg;
  std::getline(seen, count);
  std::getline(seen, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, url);
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  std::filesystem::remove_all(dir);
}

TEST(PresentationLinkOpen, AMissingHandlerIsAWarning) {
  std::vector<std::string> logged;
  auto old = ecs::log::set_sink([&](const ecs::log::Record& r) { logged.emplace_back(r.message); });
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  setenv("PATH", "/nonexistent-tsr-path", 1);
  tessarine::platform::native::open_presentation_link({"https://example.com"});
  setenv("PATH", saved.c_str(), 1);
  // The old sink goes back before the assertions, which may leave the test early; the temporary
  // one refers to a local vector that must not be used after that.
  ecs::log::set_sink(old);
  // Checked without waiting, so the warning has to be logged before the open call returns.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("Could not open the presentation link: ")) << logged[0];
}

TEST_F(Assembly, ScriptedRunIsContinuousOnTheDemoDeckWithItsRunner) {
  const std::string out = (std::filesystem::path(::testing::TempDir()) / "tsr-assembly-script").string();
  // An empty list is still a script: it selects the demo deck and the steady frames, with no steps
  // to run.
  build({"--script", "[]", "--out", out});
  ecs::World& w = app.world();
  EXPECT_EQ(*w.get_resource<ecs::EventLoopSettings>(),
            (ecs::EventLoopSettings{ecs::UpdateMode::continuous(), ecs::UpdateMode::continuous()}));
  EXPECT_EQ(*w.get_resource<ecs::TimeUpdateStrategy>(), ecs::TimeUpdateStrategy::steady_frames());
  ASSERT_TRUE(w.get_resource<tessarine::script::Script>());
  EXPECT_EQ(w.get_resource<tessarine::script::Script>()->out, out);
  // The feature demo deck behind its leading separator.
  EXPECT_EQ(blocks, 26u);
}

}  // namespace
