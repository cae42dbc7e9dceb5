// The screenshot tour's machinery as world tests without a window: the
// starting stop, the stop table, block lookup, the frames at which pictures
// are requested, frame-time summaries, the advance and the end of the tour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "demo_stage.hpp"
#include "deck_runtime/present_systems.hpp"
#include "ecs/log.hpp"
#include "laid_out_node.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/shots.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/themes/theme.hpp"
#include "window/input.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

namespace shots = tessarine::shots;

// Turns a stop's name into its index so that the tests don't depend on positions in the table. An
// unknown name records a failure without ending the test, and index 0 lets the caller go on with a
// valid stop.
std::size_t position(std::string_view name) {
  const auto list = shots::stops();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return i;
  ADD_FAILURE() << "no stop " << name;
  return 0;
}

TEST(Shots, TheStartingStop) {
  struct Case {
    std::optional<std::string_view> from;
    std::string_view want;
  };
  // The text is matched as a prefix, and the first stop in tour order wins: "9" finds
  // 90-background-off and "99" finds 99a-velodrift-landing-build. Unset, empty and unmatched text
  // all lead to the first stop.
  const Case cases[] = {
      {"9", "90-background-off"},          {"99", "99a-velodrift-landing-build"},
      {"", "01-element-title"},            {std::nullopt, "01-element-title"},
      {"no-such-stop", "01-element-title"}, {"99zb", "99zb-fx-noise-mask"},
      {"22", "22-drag-dropped"},           {"99z", "99z-fx-zoom-title"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shots::stops()[shots::start_index(c.from)].name, c.want) << (c.from ? *c.from : "unset");
}

TEST(Shots, TheStopTable) {
  const auto list = shots::stops();
  // The count stops the test early because the checks below index into the list. Adding a stop
  // changes this number and the end index expected by the test of the tour's end.
  ASSERT_EQ(list.size(), 129U);
  EXPECT_EQ(list.front().name, "01-element-title");
  EXPECT_EQ(list.back().name, "99ze-nebula-float");
  EXPECT_EQ(list[position("12-presenting-transition")].capture, 14U);
  EXPECT_EQ(list[position("99o-velodrift-flight-start")].capture, 175U);
  // Strict order also rules out duplicate names, and it makes the first prefix match the earliest
  // stop of the tour. The comparison is by character, so "99z-" comes before "99zb-" because a
  // hyphen sorts below the letters.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].name, list[i].name) << "names sort in tour order";
}

// The result is the transition's own identifier, which need not be spelled as in the stop's name:
// 33-transition-film-burn gives "film_burn" with an underscore. The presenting stop has a
// transition as well, and a stop without one gives no value.
TEST(Shots, TransitionsOfTheTransitionStops) {
  EXPECT_EQ(shots::tour_transition("30-transition-cube"), "cube");
  EXPECT_EQ(shots::tour_transition("31-transition-page-curl"), "page-curl");
  EXPECT_EQ(shots::tour_transition("32-transition-shatter"), "shatter");
  EXPECT_EQ(shots::tour_transition("33-transition-film-burn"), "film_burn");
  EXPECT_EQ(shots::tour_transition("34-presenting-cube"), "cube");
  EXPECT_EQ(shots::tour_transition("35-after-presenting"), std::nullopt);
}

TEST(Shots, AMissingPrefixFindsTheFirstBlock) {
  const auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  const auto& blocks = editor.blocks();
  const std::size_t at = shots::find_block(blocks, "fn main");
  ASSERT_LT(at, blocks.size());
  EXPECT_TRUE(blocks[at].text.starts_with("fn main"));
  // The block must not be the first one, since index 0 is also the answer for a miss and would
  // prove nothing about the search.
  EXPECT_GT(at, 0U);
  EXPECT_EQ(shots::find_block(blocks, "No block starts like this"), 0U);
  // An empty list gives 0 too, so the result is a usable index only where the list has blocks.
  EXPECT_EQ(shots::find_block({}, "x"), 0U);
}

// A world with the tour at one stop and a clock of steady frames.
struct Tour {
  ecs::App app;
  // Kept between calls so that `exits` counts just the messages written since the previous call.
  // The end-of-tour test depends on this to show that the exit is sent once.
  ecs::MessageCursor<ecs::AppExit> exits_seen;
  std::vector<std::string> logged;
  // The log sink is global, so the previous one is kept here and put back by the destructor.
  ecs::log::Sink saved;

  // The message types and resources are registered before the first frame because the tour reads
  // and writes them directly in the world. The stop is set by index, and no document exists until
  // a test adds one.
  explicit Tour(std::size_t index) {
    app.world().add_message<ecs::AppExit>();
    tsr_app_commands::command::add_messages(app);
    app.world().add_message<tsr_design::form::spec::FormEdit>();
    app.world().add_message<tsr_design::form::spec::OpenPickerFor>();
    app.world().insert_resource(ecs::Time{});
    shots::Shots s;
    s.dir = ::testing::TempDir();
    s.index = index;
    app.world().insert_resource(std::move(s));
    // The sink captures `this`, so a Tour must stay where it was built for as long as it lives.
    saved = ecs::log::set_sink([this](const ecs::log::Record& r) { logged.emplace_back(r.message); });
  }
  // Runs before the members are destroyed, so a line logged while the app goes down no longer
  // reaches `logged`.
  ~Tour() { ecs::log::set_sink(saved); }
  ecs::World& world() { return app.world(); }
  shots::Shots& state() { return *world().get_resource<shots::Shots>(); }
  std::size_t requests() {
    std::size_t n = 0;
    // The storage is absent until a first screenshot entity has been spawned, and that counts as
    // zero. Nothing here carries the requests out, so the count grows from frame to frame.
    if (const auto* s = world().storage_if<window::Screenshot>()) n = s->entities.size();
    return n;
  }
  // One frame: the clock moves 16 ms, the tour runs; the frame numbers of
  // this stop at which a picture was requested are collected.
  void frame(std::vector<std::uint32_t>* requested = nullptr) {
    // The step is fixed, which makes the frame-time summary exact: each sample is 16.0 ms, however
    // long the test really takes.
    world().get_resource<ecs::Time>()->update_with_duration(std::chrono::milliseconds(16));
    const std::size_t before = requests();
    shots::drive(world());
    // A request is detected by the growing count, so a frame with two requests is listed once. The
    // number is read after the tour has run and is the tour's own frame counter, not the test's
    // loop variable.
    if (requested && requests() > before) requested->push_back(state().frame == 0 ? 0 : state().frame);
  }
  std::size_t exits() {
    std::size_t n = 0;
    exits_seen.read(*world().messages<ecs::AppExit>(), [&](const ecs::AppExit& e) {
      // Each exit must also report success; the check sits here so that every test that counts
      // exits makes it.
      EXPECT_TRUE(e.is_success());
      ++n;
    });
    return n;
  }
  // The kinds of the commands sent since the last call.
  std::vector<tsr_app_commands::command::Command::Kind> commands() {
    std::vector<tsr_app_commands::command::Command::Kind> out;
    // Reading moves the cursor on, so a test that calls this after each frame can tell which frame
    // sent which command.
    commands_seen.read(*world().messages<tsr_app_commands::command::Command>(),
                       [&](const tsr_app_commands::command::Command& c) { out.push_back(c.kind()); });
    return out;
  }
  ecs::MessageCursor<tsr_app_commands::command::Command> commands_seen;
  // The demo deck as the active document; the first slide's first element current.
  ecs::Entity demo() {
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks()));
    EXPECT_TRUE(studio);
    // The editor is still needed here and is moved into the document entity on the next line, so
    // deriving has to come first.
    studio->rederive(editor);
    const ecs::Entity doc = world().spawn(tsr_document_session::document::EditorDocument{std::move(editor)});
    world().insert(doc, std::move(*studio));
    // Activation comes last, when the entity holds both the editor and the studio. The tour then
    // finds the demo deck as the active document.
    EXPECT_TRUE(tsr_document_session::document::activate_document(world(), doc));
    return doc;
  }
  tessarine::state::Studio& studio(ecs::Entity doc) { return world().get_mut<tessarine::state::Studio>(doc)->get(); }
  tsr_blocks::Editor& editor(ecs::Entity doc) {
    return world().get_mut<tsr_document_session::document::EditorDocument>(doc)->get().editor;
  }
  bool logged_prefix(std::string_view prefix) {
    for (const auto& l : logged)
      if (l.starts_with(prefix)) return true;
    return false;
  }
};

TEST(Shots, AShortStopCapturesWithoutASummaryAndAdvancesOnItsTwentiethFrame) {
  Tour t(position("12-presenting-transition"));
  std::vector<std::uint32_t> requested;
  // The picture is requested on frame 14, the stop's capture frame, and frames 15 to 19 must
  // neither ask again nor advance.
  for (int f = 1; f <= 19; ++f) t.frame(&requested);
  EXPECT_EQ(requested, std::vector<std::uint32_t>{14});
  EXPECT_EQ(t.state().index, position("12-presenting-transition")) << "still on the stop after 19 frames";
  t.frame();
  EXPECT_EQ(t.state().index, position("13-back-in-the-editor")) << "advances on frame 20";
  // The counter starts over with the new stop, so frame numbers are always relative to the stop
  // they belong to.
  EXPECT_EQ(t.state().frame, 0U);
  EXPECT_FALSE(t.logged_prefix("tour: 12-presenting-transition frame time")) << "no samples before frame 20";
}

TEST(Shots, ALongerStopSummarisesItsFrameTimes) {
  Tour t(position("01-element-title"));
  // Samples run from frame 20 to frame 40 with both ends counted, which makes the 21 frames of the
  // expected line.
  for (int f = 1; f <= 40; ++f) t.frame();
  ASSERT_TRUE(t.logged_prefix("tour: 01-element-title frame time p50 ")) << ::testing::PrintToString(t.logged);
  bool found = false;
  for (const auto& l : t.logged)
    if (l.starts_with("tour: 01-element-title frame time"))
      found = l == "tour: 01-element-title frame time p50 16.0 ms, p99 16.0 ms, max 16.0 ms over 21 frames";
  EXPECT_TRUE(found) << ::testing::PrintToString(t.logged);
}

TEST(Shots, TheFlightStartStopTakesThreePictures) {
  Tour t(position("99o-velodrift-flight-start"));
  std::vector<std::uint32_t> requested;
  // 181 is the last capture frame, 175, plus six: the same distance as from 14 to 20 on the short
  // stop. The two earlier pictures at 160 and 163 must not end the stop.
  for (int f = 1; f <= 181; ++f) t.frame(&requested);
  EXPECT_EQ(requested, (std::vector<std::uint32_t>{160, 163, 175}));
  EXPECT_EQ(t.state().index, position("99p-velodrift-pane-transition-start"));
}

TEST(Shots, TheTourEndsTwentyFramesAfterTheLastStop) {
  Tour t(position("99ze-nebula-float"));
  for (int f = 1; f <= 166; ++f) t.frame();
  // The index is now one past the last stop, 128, and equals the length of the list. The tour must
  // treat this value as finished and not look a stop up with it.
  EXPECT_EQ(t.state().index, 129U);
  for (int f = 1; f <= 19; ++f) t.frame();
  // Each `exits` call reads only new messages, so this zero, the one after the next frame and the
  // final zero together show a single exit on the twentieth frame.
  EXPECT_EQ(t.exits(), 0U);
  t.frame();
  EXPECT_EQ(t.exits(), 1U) << "the twentieth frame after the advance";
  for (int f = 1; f <= 30; ++f) t.frame();
  EXPECT_EQ(t.exits(), 0U) << "once";
}

TEST(Shots, TheDroppedStopLogsThePositionThreeTimes) {
  Tour t(position("22-drag-dropped"));
  auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks()));
  ASSERT_TRUE(studio);
  studio->rederive(editor);
  const auto* slide = (*studio)->current_slide();
  ASSERT_TRUE(slide && !slide->elements.empty());
  (*studio)->element = slide->elements.front().id;
  const auto* element = (*studio)->current_element();
  ASSERT_TRUE(element);
  // The position is written in three steps, x 100, y 50, then x 965, so that the last history
  // entry changes x alone. One Undo must give 100,50 and a Redo 965,50.
  const auto target = tsr_model::props::Target::element(element->id);
  (void)(*studio)->props.set(target, "x", tsr_model::props::PropValue::number(100));
  (void)(*studio)->props.set(target, "y", tsr_model::props::PropValue::number(50));
  (void)(*studio)->props.set(target, "x", tsr_model::props::PropValue::number(965));
  const ecs::Entity doc = t.world().spawn(tsr_document_session::document::EditorDocument{std::move(editor)});
  t.world().insert(doc, std::move(*studio));
  ASSERT_TRUE(tsr_document_session::document::activate_document(t.world(), doc));
  // The tour does the Undo and the Redo itself while it logs, and has logged all three positions
  // by frame 6.
  for (int f = 1; f <= 6; ++f) t.frame();
  // The full text is compared: the position after Redo has to equal the dropped one, which shows
  // that reading the history leaves the document as it was.
  EXPECT_NE(std::find(t.logged.begin(), t.logged.end(), "tour: dropped at 965,50; after one Undo 100,50; after Redo 965,50"),
            t.logged.end())
      << ::testing::PrintToString(t.logged);
}

TEST(Shots, PresentingStopsSendTheirCommandsOnTheirFrames) {
  using K = tsr_app_commands::command::Command::Kind;
  Tour t(position("16-hud"));
  std::vector<std::pair<std::uint32_t, K>> sent;
  // The commands are read after every frame so that each gets its frame number. On frame 85 two
  // are sent, and their order counts: first PresentNext, then PresentHud.
  for (std::uint32_t f = 1; f <= 126; ++f) {
    t.frame();
    for (const K k : t.commands()) sent.emplace_back(f, k);
  }
  EXPECT_EQ(sent, (std::vector<std::pair<std::uint32_t, K>>{{4, K::Present}, {85, K::PresentNext}, {85, K::PresentHud}}));
  // Frame 127 of the loop's count is already frame 1 of the next stop, whose command goes out at
  // once.
  t.frame();
  EXPECT_EQ(t.commands(), std::vector<K>{K::PresentOverview}) << "the next stop's first frame";
}

TEST(Shots, TransitionStopsDressTheSlideOfTheBlockEditorBlock) {
  struct Case {
    std::string_view stop;
    std::string kind;
    double duration;
    std::string_view caret;
  };
  // The second case shows that the dressed slide and the caret are separate things: the caret goes
  // to the opening block while the transition is set on the slide that holds "A block editor".
  const Case cases[] = {{"31-transition-page-curl", "page-curl", 0.8, "A block editor"},
                        {"34-presenting-cube", "cube", 3.0, "Tessarine, drawn"}};
  for (const auto& c : cases) {
    Tour t(position(c.stop));
    const ecs::Entity doc = t.demo();
    t.frame();
    const auto& blocks = t.editor(doc).blocks();
    const std::size_t at = tessarine::shots::find_block(blocks, "A block editor");
    std::uint64_t slide = 0;
    // Walks back from the block to the separator that opens its slide, whose id is the slide's key
    // in the property store. The test `i-- > 0` visits index `at` down to 0 without an unsigned
    // wrap: with `at` 2 it visits 2, 1 and 0.
    for (std::size_t i = at + 1; i-- > 0;)
      if (blocks[i].is_separator()) {
        slide = blocks[i].id;
        break;
      }
    // 0 means that no separator was met, and the lookups below would then ask for a slide that
    // doesn't exist.
    ASSERT_NE(slide, 0U);
    const auto& props = t.studio(doc)->props;
    const auto kind = props.get(tsr_model::props::Target::slide(slide), "transition");
    const auto duration = props.get(tsr_model::props::Target::slide(slide), "transition.duration");
    ASSERT_TRUE(kind && kind->as_str()) << c.stop;
    EXPECT_EQ(*kind->as_str(), c.kind) << c.stop;
    ASSERT_TRUE(duration) << c.stop;
    // Compared as displayed text, so the expected number passes through the same formatting as the
    // stored one.
    EXPECT_EQ(duration->display(), tsr_model::props::PropValue::number(c.duration).display()) << c.stop;
    EXPECT_EQ(t.editor(doc).cursor().block, tessarine::shots::find_block(blocks, c.caret)) << c.stop;
  }
}

TEST(Shots, TheShadowsStopStylesTheTwoColumnSlide) {
  Tour t(position("28-shadows-background"));
  const ecs::Entity doc = t.demo();
  t.frame();
  const auto& blocks = t.editor(doc).blocks();
  const auto id = [&](std::string_view prefix) { return blocks[tessarine::shots::find_block(blocks, prefix)].id; };
  const auto& props = t.studio(doc)->props;
  // An unset property reads as "none", which lets the test check for absence in the same way as
  // for a value.
  const auto value = [&](std::uint64_t element, std::string_view key) {
    const auto v = props.get(tsr_model::props::Target::element(element), key);
    return v ? v->display() : std::string("none");
  };
  EXPECT_EQ(value(id("Right: the inspector"), "shadow.color"), "#1A2A6C");
  // The stop styles the right column but must leave its x unset; an x here would mean that the
  // element had been given a position of its own.
  EXPECT_EQ(value(id("Right: the inspector"), "x"), "none");
  EXPECT_EQ(value(id("Left: the editor"), "fill.color2"), "#FFC371");
  EXPECT_EQ(value(id("Two columns"), "shadow.color"), "#007AFF");
  EXPECT_EQ(t.editor(doc).cursor().block, tessarine::shots::find_block(blocks, "Right: the inspector"));
}

TEST(Shots, TheNotesStopWritesTwoLinesOfNotes) {
  Tour t(position("47-notes"));
  const ecs::Entity doc = t.demo();
  t.frame();
  const auto& studio = t.studio(doc);
  const auto* slide = studio->current_slide();
  ASSERT_TRUE(slide);
  const auto notes = studio->props.get(tsr_model::props::Target::slide(slide->key), "notes");
  ASSERT_TRUE(notes && notes->as_str());
  // Both lines are one property value on the current slide, joined by a newline.
  EXPECT_EQ(*notes->as_str(), "Two columns: the editor owns the text.\nPause here, then point at the inspector.");
}

// The tour on the stage world of the stage tests: the demo slide's three
// elements at known frames, the preview slide 960 px wide with its corner at
// (20, 130), and the stage's pointer reading what the tour injects.
struct StageTourWorld {
  ecs::World world;
  stage_test::DemoSlide slide;
  // The pointer system's own state between frames. It lives here because the system is called
  // directly, and a drag needs the press of one frame to be remembered in the next.
  tessarine::stage::PointerState memory;
  // Moved by hand in `frame`, so the time between frames doesn't depend on how fast the test runs.
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  ecs::MessageCursor<tsr_app_commands::command::Command> commands_seen;
  ecs::MessageCursor<tsr_design::reorder::Reordered> reorders_seen;
  ecs::MessageCursor<tsr_design::form::spec::FormEdit> edits_seen;
  std::vector<std::string> logged;
  ecs::log::Sink saved;

  // Everything the tour and the pointer look up is inserted before the demo slide is opened, and
  // the selection comes last because it needs the slide's ids and the engine. The stop's name is
  // resolved through `position`, so an unknown one fails the test.
  explicit StageTourWorld(std::string_view stop) {
    world.insert_resource(tessarine::engine::Engine());
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(tessarine::layout::Chrome{});
    world.insert_resource(tsr_design::popover::PopoverState{});
    world.insert_resource(window::KeyCodeInput{});
    world.add_message<window::KeyboardInput>();
    world.add_message<tsr_app_commands::command::Command>();
    world.add_message<tsr_design::form::spec::FormEdit>();
    world.add_message<tsr_design::form::spec::OpenPickerFor>();
    world.add_message<tsr_design::reorder::Reordered>();
    world.add_message<ecs::AppExit>();
    world.insert_resource(ecs::TimeUpdateStrategy::manual_instant(clock));
    world.insert_resource(ecs::Time{});
    slide = stage_test::open_demo_slide(world);
    shots::Shots s;
    s.dir = ::testing::TempDir();
    s.index = position(stop);
    world.insert_resource(std::move(s));
    // The sink keeps a pointer to this object, which must therefore not move until the destructor
    // has put the old sink back.
    saved = ecs::log::set_sink([this](const ecs::log::Record& r) { logged.emplace_back(r.message); });
    select(0);
  }
  ~StageTourWorld() { ecs::log::set_sink(saved); }
  // Change detection is bypassed here and in `editor`, so a test that only looks at the document
  // doesn't mark it as changed.
  tessarine::state::Studio& studio() { return world.get_mut<tessarine::state::Studio>(slide.document)->bypass_change_detection(); }
  tsr_blocks::Editor& editor() {
    return world.get_mut<tsr_document_session::document::EditorDocument>(slide.document)->bypass_change_detection().editor;
  }
  tessarine::stage::Stage& stage() { return *world.get_resource<tessarine::stage::Stage>(); }
  shots::Shots& state() { return *world.get_resource<shots::Shots>(); }
  // Marks the engine's conversion as matching the studio's present state. No conversion runs in
  // this world, so the key has to be set again after anything that may edit the document; `select`
  // and `frame` both end with it.
  void refresh() {
    auto* e = world.get_resource<tessarine::engine::Engine>();
    e->converted = tessarine::engine::candidate_key(*e, studio());
  }
  // Replaces the selection with one element. The index counts the demo slide's three elements, so
  // it must be 0 to 2.
  void select(std::size_t i) {
    const std::uint64_t only[] = {slide.ids[i]};
    (void)studio().select_elements_in_editor(editor(), only);
    refresh();
  }
  // An unset property reads as 0, so a test that must tell unset from zero asks the property store
  // instead.
  float offset(std::size_t i, const char* key) { return tessarine::stage::el_num(studio().session(), slide.ids[i], key, 0); }
  // One frame: the tour, then the stage's pointer.
  void frame() {
    // A step of 50 ms goes to the time strategy and to the time resource alike, so both ways of
    // reading the clock agree in this frame.
    clock += std::chrono::milliseconds(50);
    world.insert_resource(ecs::TimeUpdateStrategy::manual_instant(clock));
    world.get_resource<ecs::Time>()->update_with_instant(clock);
    // The tour runs before the pointer, so a press or release it injects takes effect in the same
    // frame. In the other order a drag would begin or end one frame later than the tests expect.
    shots::drive(world);
    tessarine::stage::pointer(world, ecs::Local<tessarine::stage::PointerState>(memory));
    refresh();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  std::vector<tsr_app_commands::command::Command::Kind> commands() {
    std::vector<tsr_app_commands::command::Command::Kind> out;
    commands_seen.read(*world.messages<tsr_app_commands::command::Command>(),
                       [&](const tsr_app_commands::command::Command& c) { out.push_back(c.kind()); });
    return out;
  }
  std::vector<tsr_design::reorder::Reordered> reorders() {
    std::vector<tsr_design::reorder::Reordered> out;
    reorders_seen.read(*world.messages<tsr_design::reorder::Reordered>(), [&](const auto& m) { out.push_back(m); });
    return out;
  }
  // The form edits sent since the last call, as "field=value".
  std::vector<std::string> edits() {
    std::vector<std::string> out;
    edits_seen.read(*world.messages<tsr_design::form::spec::FormEdit>(),
                    [&](const tsr_design::form::spec::FormEdit& e) {
                      // An edit without a value is written as "field=none", so it still takes its
                      // place in the expected list.
                      out.push_back(std::string(e.key.as_str()) + "=" + (e.value ? e.value->display() : std::string("none")));
                    });
    return out;
  }
  std::size_t caret() { return editor().cursor().block; }
  // Gives 0 when no block starts with the prefix, as `find_block` does, so 0 can mean either the
  // first block or a miss.
  std::size_t block(std::string_view prefix) { return shots::find_block(editor().blocks(), prefix); }
  bool logged_prefix(std::string_view prefix) const {
    return std::ranges::any_of(logged, [&](const auto& l) { return l.starts_with(prefix); });
  }
  std::string line(std::string_view prefix) const {
    // The first matching line is returned, and an empty string when there is none, so comparing
    // the result with the expected text also fails when nothing was logged.
    for (const auto& l : logged)
      if (l.starts_with(prefix)) return l;
    return {};
  }
};

// Converts slide coordinates to window pixels. With the corner at (20, 130) and a scale of one
// half, the drop point (965, 546) becomes (502.5, 403).
ui::Vec2 window_of(float x, float y) { return stage_test::kSlideCorner + ui::Vec2{x, y} * stage_test::kScale; }

TEST(Shots, TheDragStopsMoveTheCurrentElementToTheDropPoint) {
  StageTourWorld w("21-drag-guides");
  // The position is read before the drag because the test checks the distance moved, not an
  // absolute place.
  const float x0 = w.offset(0, "x"), y0 = w.offset(0, "y");
  w.frames(36);  // the whole of "21-drag-guides"
  EXPECT_TRUE(w.stage().drag) << "still held when the guides' picture is taken";
  ASSERT_TRUE(w.stage().scripted_pointer);
  EXPECT_EQ(*w.stage().scripted_pointer, (tessarine::stage::ScriptedPointer{window_of(965, 546), true, false, false}));
  w.frames(6);  // "22-drag-dropped" to its reading frame
  EXPECT_FALSE(w.stage().drag) << "released on the drop stop's first frame";
  EXPECT_EQ(*w.stage().scripted_pointer, (tessarine::stage::ScriptedPointer{window_of(965, 546), false, false, false}));
  // The element's centre (300, 200) went to (965, 546), snapping aside.
  EXPECT_NEAR(w.offset(0, "x") - x0, 665, 12);
  EXPECT_NEAR(w.offset(0, "y") - y0, 346, 12);
  const std::string dropped = w.line("tour: dropped at ");
  ASSERT_FALSE(dropped.empty()) << ::testing::PrintToString(w.logged);
  // The expected text is formatted from the value now in the store, so it holds whatever the snap
  // gave. It also shows that the tour's own Undo was followed by a Redo.
  const std::string moved = tsr_model::props::PropValue::number(w.offset(0, "x")).display();
  // The comma after the number closes it; without it a shorter number would also match the start
  // of a longer one.
  EXPECT_TRUE(dropped.starts_with("tour: dropped at " + moved + ",")) << dropped;
  EXPECT_NE(dropped.find("; after Redo " + moved + ","), std::string::npos) << dropped;
}

// A tour may start at any stop, so the release can come without the press of the stop before. It
// must then leave no drag behind, and the unset position is logged as "none" all three times.
TEST(Shots, TheDroppedStopStartedAloneReleasesWithNothingPressed) {
  StageTourWorld w("22-drag-dropped");
  w.frame();
  ASSERT_TRUE(w.stage().scripted_pointer);
  EXPECT_EQ(*w.stage().scripted_pointer, (tessarine::stage::ScriptedPointer{window_of(965, 546), false, false, false}));
  EXPECT_FALSE(w.stage().drag);
  w.frames(5);
  EXPECT_EQ(w.line("tour: dropped at "), "tour: dropped at none,none; after one Undo none,none; after Redo none,none")
      << ::testing::PrintToString(w.logged);
}

TEST(Shots, TheResizeStopResizesThenRotatesTheCurrentElement) {
  StageTourWorld w("23-resized-and-rotated");
  // Read from the store rather than through `offset`, because the test has to know that no
  // rotation was set, not just that it reads as 0.
  const auto before = w.studio()->props.get(tsr_model::props::Target::element(w.slide.ids[0]), "rotation");
  w.frames(9);
  EXPECT_FALSE(w.stage().drag) << "the resize is released on frame 8";
  const float width = w.offset(0, "width"), scale = w.offset(0, "scale");
  // Either property counts as a resize, since the check doesn't fix which of the two the handle
  // writes.
  EXPECT_TRUE(width > 0 || scale > 0) << "the bottom-right handle changed the size";
  // Brings the stop to frame 19, by which the knob has been dragged. A negative angle is an
  // anticlockwise turn.
  w.frames(10);
  EXPECT_FALSE(before);
  EXPECT_LT(w.offset(0, "rotation"), -1) << "the knob dragged left turns the element anticlockwise";
}

TEST(Shots, TheMarqueeStopSelectsFromTheLowerLeftAndTheGroupStopGroups) {
  using K = tsr_app_commands::command::Command::Kind;
  StageTourWorld w("55-marquee");
  // The marquee is still open on frame 30, and six more frames finish the stop with the pointer
  // held. The release belongs to the next stop.
  w.frames(30);
  ASSERT_TRUE(w.stage().marquee) << "the picture shows the marquee being drawn";
  w.frames(6);
  (void)w.commands();
  w.frame();  // "56-grouped" releases
  EXPECT_FALSE(w.stage().marquee);
  // The first element is left out of the checks. The second must be inside the marquee and the
  // third outside, so a marquee that took the whole slide would fail.
  const auto selected = w.studio()->selected();
  EXPECT_NE(std::ranges::find(selected, w.slide.ids[1]), selected.end()) << "the frame of \"This line rises\"";
  EXPECT_EQ(std::ranges::find(selected, w.slide.ids[2]), selected.end()) << "above the marquee's corner";
  w.frames(3);  // the group command
  EXPECT_EQ(w.line("tour: marquee selected "), "tour: marquee selected " + std::to_string(selected.size()) + " elements");
  // The commands were drained just before the release, so Group is the only one sent by the four
  // frames of this stop.
  EXPECT_EQ(w.commands(), std::vector<K>{K::Group});
}

TEST(Shots, TheDuplicateStopDuplicatesAndCountsTheSlide) {
  using K = tsr_app_commands::command::Command::Kind;
  StageTourWorld w("57-duplicated");
  // Only the tour and the stage's pointer run here, so the Duplicate command is sent but not
  // carried out. That is why the two log lines are checked by their opening words and not by their
  // counts.
  w.frames(10);
  EXPECT_EQ(w.commands(), std::vector<K>{K::Duplicate});
  EXPECT_TRUE(w.logged_prefix("tour: after Ctrl+D the slide has ")) << ::testing::PrintToString(w.logged);
  EXPECT_TRUE(w.logged_prefix("tour: issues now [")) << ::testing::PrintToString(w.logged);
}

TEST(Shots, TheReorderStopsDragAndDropInTheSlideAndBuildLists) {
  using tsr_app_commands::reorder::ReorderTarget;
  StageTourWorld w("24-reorder-line");
  // A navigator of five slide rows.
  const ecs::Entity list = w.world.spawn(ui::Node{});
  std::vector<ecs::Entity> rows;
  for (std::size_t i = 0; i < 5; ++i) {
    // Each row carries the id of the slide list and its own index, and all share one parent. The
    // tour has to find the rows through these components, as no real navigator is built.
    rows.push_back(w.world.spawn(ui::Node{}, tsr_design::reorder::Reorderable{ReorderTarget(ReorderTarget::Slides).id(), i}));
    w.world.set_parent(rows.back(), list);
  }
  w.frame();
  const auto* drag = w.world.get_resource<tsr_design::reorder::Reorder>();
  ASSERT_TRUE(drag && drag->drag);
  EXPECT_EQ(drag->drag->item, rows[1]);
  EXPECT_EQ(drag->drag->container, list);
  // The second row is held over gap 4. The target is a gap counted before the row is taken out, so
  // moving 1 to 4 makes the second slide the fourth.
  EXPECT_EQ(drag->drag->target, std::optional<std::size_t>(4));
  EXPECT_FALSE(w.stage().scripted_pointer) << "the stage has the real pointer back";
  // One frame has already run, so these 26 finish the stop and reach the next one's first frame,
  // where the drop is sent as a message.
  w.frames(26);  // to the end of the stop, then "25-reordered"'s first frame
  EXPECT_FALSE(w.world.get_resource<tsr_design::reorder::Reorder>()->drag);
  using R = tsr_design::reorder::Reordered;
  EXPECT_EQ(w.reorders(), std::vector<R>{(R{std::nullopt, ReorderTarget(ReorderTarget::Slides).id(), 1, 4})});
  EXPECT_TRUE(w.logged_prefix("tour: slides before the move: ")) << ::testing::PrintToString(w.logged);
  // 55 frames finish the reorder stop, whose first frame ran above, and 24 more reach the build
  // list's drop.
  w.frames(55 + 24);  // the rest of 25, then "26-build-order-moved" to its frame 24
  EXPECT_TRUE(w.logged_prefix("tour: slides after the move:  "));
  // The second slide move goes from 0 to 3, which the log calls first to third: gap 3 lies behind
  // the third row, and the moved row leaves its own place. The build list then gets the same move
  // under its own id.
  EXPECT_EQ(w.reorders(), (std::vector<R>{R{std::nullopt, ReorderTarget(ReorderTarget::Slides).id(), 0, 3},
                                          R{std::nullopt, ReorderTarget(ReorderTarget::Builds).id(), 0, 3}}));
  for (const char* prefix : {"tour: first slide moved to third: ", "tour: after one Undo: ",
                             "tour: after a second Undo (the earlier move): "})
    EXPECT_TRUE(w.logged_prefix(prefix)) << prefix;
  EXPECT_NE(w.line("tour: first slide moved to third: ").find(" (masters "), std::string::npos);
}

TEST(Shots, EveryStopBringsTheCaretIntoTheEditorsView) {
  StageTourWorld w("06-two-columns");
  auto view = tessarine::editor::View::create(w.world.spawn(ui::Node{}));
  view.reveal_pending = false;  // the user had scrolled away
  const ecs::Entity e = w.world.spawn(std::move(view));
  // The first frame of a stop must set the flag again even though the test has cleared it, so the
  // caret's block is scrolled into view for the picture.
  w.frame();
  EXPECT_TRUE(w.world.get<tessarine::editor::View>(e)->reveal_pending) << "the stop's first frame";
  const auto& blocks = w.editor().blocks();
  EXPECT_EQ(w.editor().cursor().block, shots::find_block(blocks, "Right: the inspector"));
  // Cleared by hand because no editor view runs here to use it up. If the tour set it on each
  // frame, scrolling during a stop would be undone at once.
  w.world.get_mut<tessarine::editor::View>(e)->get().reveal_pending = false;
  w.frame();
  EXPECT_FALSE(w.world.get<tessarine::editor::View>(e)->reveal_pending) << "later frames leave the scroll alone";
}

// What the theme and background stops leave on the document, the preview
// timeline and the session, stop by stop on its own.
TEST(Shots, TheThemeAndBackgroundStopsSetUpTheirThemesAndSample) {
  // A theme the catalog does not ship leaves its stop without a theme.
  const auto edit_if_shipped = [](const char* theme) {
    return tsr_model::themes::theme(theme) ? std::vector<std::string>{std::string("theme.name=") + theme}
                                           : std::vector<std::string>{};
  };
  const auto shipped = [](const char* theme) {
    return tsr_model::themes::theme(theme) ? std::string(theme) : std::string("none");
  };
  struct Case {
    std::string_view stop;
    std::string_view caret;
    bool sample;                     // the theme preview sample is the document
    std::string theme;               // the deck's "theme.name" after the first frame
    std::vector<std::string> edits;  // the first frame's form edits
    std::optional<float> pinned;
    bool animated;
  };
  // The plain theme stops choose their theme by a form edit and leave the stored name at "none",
  // because nothing here applies the edit. The sample's stops have the theme in the document from
  // the start.
  const Case cases[] = {
      {"65-theme-picker", "Tessarine, drawn", false, "none", {"ui.pane=deck"}, std::nullopt, false},
      {"66-theme-fieldwork", "Tessarine, drawn", false, "none", edit_if_shipped("fieldwork"), std::nullopt, false},
      {"67-theme-fieldwork-code", "fn main", false, "none", edit_if_shipped("fieldwork"), std::nullopt, false},
      {"71-presenting-farbton", "Right: the inspector", false, "none", edit_if_shipped("farbton"), std::nullopt, false},
      // The sample comes with its theme chosen: no edit.
      {"75-preview-fieldwork-title1", "Designing at the Speed", true, shipped("fieldwork"), {}, std::nullopt, false},
      {"79-preview-fieldwork-code", "struct Slide", true, shipped("fieldwork"), {}, std::nullopt, false},
      {"86-preview-wireframe-title2", "Chapter Two", true, shipped("wireframe"), {}, std::nullopt, false},
      {"90-background-off", "Designing at the Speed", true, "fieldwork", {"ui.pane=slide"}, 2.0F, false},
      {"92-background-on-later", "Designing at the Speed", true, "fieldwork", {"ui.pane=slide"}, 9.0F, true},
      {"93-background-halo", "Simplicity is", true, "fieldwork", {"ui.pane=slide"}, 2.0F, true},
      {"94-background-living-light", "What a theme", true, "fieldwork",
       {"ui.pane=slide", "background-animation=living-light"}, 2.0F, true},
  };
  for (const auto& c : cases) {
    StageTourWorld w(c.stop);
    w.frame();
    // The sample is recognised by a block the demo deck doesn't have. `block` gives 0 for a miss,
    // so any other index means that the sample is open.
    EXPECT_EQ(w.block("Designing at the Speed") != 0, c.sample) << c.stop;
    EXPECT_EQ(w.caret(), w.block(c.caret)) << c.stop;
    const auto theme = w.studio()->props.get(tsr_model::props::Target::deck(), "theme.name");
    EXPECT_EQ(theme ? theme->display() : std::string("none"), c.theme) << c.stop;
    EXPECT_EQ(w.edits(), c.edits) << c.stop;
    const auto* playback = w.world.get_resource<tessarine::preview::Playback>();
    // The pinned value must be absent, not zero, on stops that leave the background alone; the
    // optional comparison tells the two apart.
    EXPECT_EQ(playback->frozen_background, c.pinned) << c.stop;
    EXPECT_EQ(playback->animate_background, c.animated) << c.stop;
  }
}

TEST(Shots, ThemeStopsPresentAndEndThePresentationBeforeTheyAdvance) {
  using K = tsr_app_commands::command::Command::Kind;
  StageTourWorld w("68-presenting-fieldwork");
  std::vector<std::pair<int, K>> sent;
  for (int f = 1; f <= 116; ++f) {
    w.frame();
    for (const K k : w.commands()) sent.emplace_back(f, k);
  }
  // The same command both starts and ends the presentation, so it has to be sent twice. The second
  // one on frame 112 keeps the next stop from beginning inside a presentation.
  EXPECT_EQ(sent, (std::vector<std::pair<int, K>>{{6, K::Present}, {112, K::Present}}));
  EXPECT_TRUE(w.logged_prefix("tour: theme none; slide ")) << ::testing::PrintToString(w.logged);
}

TEST(Shots, TheBackgroundToggleStopSendsTheToggle) {
  using K = tsr_app_commands::command::Command::Kind;
  StageTourWorld w("91-background-on");
  // One frame is enough, and the stop must send nothing else with the toggle.
  w.frame();
  EXPECT_EQ(w.commands(), std::vector<K>{K::ToggleBackgroundAnimation});
}

TEST(Shots, StopsSetThePresenterModeAndThePaneSizes) {
  namespace session = tsr_document_session;
  struct Case {
    std::string_view stop;
    session::Presenter presenter;
    float navigator, share;
  };
  const Case cases[] = {{"01-element-title", session::Presenter::Off, 176, 0.52F},
                        {"19-panes-resized", session::Presenter::Auto, 250, 0.42F},
                        {"20-zoom-200-panned", session::Presenter::Auto, 176, 0.52F},
                        {"53-presenter-window", session::Presenter::On, 176, 0.52F},
                        {"60-presenting-spatial-move", session::Presenter::Off, 176, 0.52F}};
  for (const auto& c : cases) {
    StageTourWorld w(c.stop);
    // Starts from a split the tour didn't choose, so stop 20 has to bring back 0.52 rather than
    // find it there. Stop 19 is given 0.52 instead and must arrive at 0.42.
    w.world.get_resource<tessarine::layout::Chrome>()->preview_split = 0.6F;  // as a user left it
    if (c.stop.starts_with("19")) w.world.get_resource<tessarine::layout::Chrome>()->preview_split = 0.52F;
    w.frame();
    EXPECT_EQ(w.studio()->presenter, c.presenter) << c.stop;
    const auto* chrome = w.world.get_resource<tessarine::layout::Chrome>();
    EXPECT_EQ(chrome->navigator_preferred_width, c.navigator) << c.stop;
    // The split is compared for these two stops alone; for the others the `share` column isn't
    // read.
    if (c.stop.starts_with("19") || c.stop.starts_with("20")) {
      EXPECT_EQ(chrome->preview_split, c.share) << c.stop;
    }
  }
}

TEST(Shots, TheZoomStopZoomsToTwiceAndPans) {
  StageTourWorld w("20-zoom-200-panned");
  // Zoom and pan are both in place by frame 6, and the caret has moved to the right column's
  // block.
  w.frames(6);
  EXPECT_EQ(w.stage().zoom, std::optional(2.0F));
  EXPECT_EQ(w.stage().pan, (ui::Vec2{-900, 480}));
  EXPECT_EQ(w.caret(), w.block("Right: the inspector"));
}

TEST(Shots, TheMediaStopInsertsAVideoAfterTheLastSlidesTitle) {
  using K = tsr_app_commands::command::Command::Kind;
  StageTourWorld w("58-media");
  const std::size_t before = w.editor().blocks().size();
  // Three frames must insert exactly one block. The block list is fetched again afterwards,
  // because the insertion changes it.
  w.frames(3);
  const auto& blocks = w.editor().blocks();
  ASSERT_EQ(blocks.size(), before + 1);
  const std::size_t title = w.block("Thank you");
  // Guards the lookup one past the title: if the title were the last block, the video would not
  // have been put behind it.
  ASSERT_LT(title + 1, blocks.size());
  const auto& embeds = blocks[title + 1].embeds;
  ASSERT_EQ(embeds.size(), 1U);
  const auto* media = std::get_if<tsr_blocks::EmbedKind::Media>(&embeds.front().kind.value);
  ASSERT_TRUE(media) << "the video right after the current element";
  EXPECT_EQ(media->kind, tsr_blocks::MediaKind::Video);
  EXPECT_EQ(w.commands(), std::vector<K>{K::Insert});
}

TEST(Shots, TheThreeDimensionalDragStopsGrabAndDrop) {
  StageTourWorld w("99k-velodrift-3d-drag");
  // By frame 19 the element is held at its new place: from its centre (300, 200) to (480, 90), a
  // move of 180 across and 110 up.
  w.frames(19);
  ASSERT_TRUE(w.state().anchor);
  // The anchor keeps the point where the drag began. The drop stop needs it later to log where the
  // drag came from.
  EXPECT_EQ(*w.state().anchor, (std::array<float, 2>{300, 200})) << "the current element's centre";
  ASSERT_TRUE(w.stage().scripted_pointer);
  EXPECT_EQ(*w.stage().scripted_pointer, (tessarine::stage::ScriptedPointer{window_of(480, 90), true, false, false}));
  EXPECT_TRUE(w.line("tour: the presentation view is OFF at scale ").ends_with("; grabbing (300, 200)"))
      << ::testing::PrintToString(w.logged);
  // 37 frames in all: the drag stop's 36 and the first of the drop stop, which repeats the same
  // point with the button up.
  w.frames(18);  // to "99l-velodrift-3d-dropped"'s first frame
  EXPECT_EQ(*w.stage().scripted_pointer, (tessarine::stage::ScriptedPointer{window_of(480, 90), false, false, false}));
  EXPECT_NEAR(w.offset(0, "x"), 180, 12) << "the flat stage took the drag";
  w.frames(24);
  EXPECT_FALSE(w.stage().scripted_pointer) << "handed back after the drop is logged";
  EXPECT_TRUE(w.logged_prefix("tour: dragged in 3D from (300, 200) to ")) << ::testing::PrintToString(w.logged);
}

TEST(Shots, TheIssueStopGoesToTheSecondIssueOfTheSlide) {
  using K = tsr_app_commands::command::Command::Kind;
  // Both sides of the limit: with one issue the stop must stay silent, with two it goes to the
  // second. Each pass builds a new world, so no issue carries over.
  for (const std::size_t count : {1U, 2U}) {
    StageTourWorld w("43-issue-go-to");
    const auto* slide = w.studio()->current_slide();
    ASSERT_TRUE(slide);
    // The issues are put straight into the engine because no conversion runs here to find them.
    // Each names its element, the slide's index and the slide's key.
    auto& engine = *w.world.get_resource<tessarine::engine::Engine>();
    for (std::size_t i = 0; i < count; ++i)
      engine.slide_issues.push_back(
          tsr_deck::Warning{w.slide.ids[i], "issue " + std::to_string(i + 1), w.studio()->current, slide->key});
    w.frames(2);
    const auto sent = w.commands();
    if (count == 1) {
      EXPECT_TRUE(sent.empty()) << "one issue: nothing to go to";
      EXPECT_FALSE(w.logged_prefix("tour: going to "));
      continue;
    }
    // The log counts slides from 1 while `current` counts from 0, hence the + 1 in the expected
    // text.
    EXPECT_EQ(sent, std::vector<K>{K::GoTo});
    EXPECT_EQ(w.line("tour: going to "),
              "tour: going to slide " + std::to_string(w.studio()->current + 1) + ": issue 2");
  }
}

TEST(Shots, TheSavedAndReopenedStopAsksForNoFile) {
  StageTourWorld w("09-saved-and-reopened");
  // Taken as a copy. A reference would follow the editor, and the comparison after the frames
  // would hold whatever the stop had typed.
  const auto blocks = w.editor().blocks();
  w.frames(36);
  EXPECT_TRUE(w.commands().empty()) << "Save, Export and Load would each open a file dialog";
  EXPECT_EQ(w.editor().blocks(), blocks) << "nothing typed that no reopening would take back";
}

TEST(Shots, TheEffectPresetStopsRecordSaveApplyAndRename) {
  using K = tsr_app_commands::command::Command::Kind;
  namespace fx = tsr_model::effects;
  // The current element with a glow, and a preset of one entry.
  const auto dress = [](StageTourWorld& w) {
    auto& store = w.studio()->props;
    (void)fx::add(store, tsr_model::props::Owner::element(w.slide.ids[0]), "glow");
    const std::vector<fx::Values> one{{{"type", tsr_model::props::PropValue::text("glow")}}};
    return fx::save_preset(store, "Glow", one).value_or(0);
  };
  {
    StageTourWorld w("49-add-effect-preview");
    w.frames(8);
    // The snapshot must equal the store's present revision and history length: the hover preview
    // may show the effect but must not write to the document.
    ASSERT_TRUE(w.state().store_before);
    EXPECT_EQ(w.state().store_before->revision, w.studio()->props.revision());
    EXPECT_EQ(w.state().store_before->history, w.studio()->props.history_len());
  }
  {
    StageTourWorld w("50-presets-group");
    (void)dress(w);
    // Stands in for the snapshot that the stop before would have taken. Its values are unlike the
    // store's own, so the log line's ending proves that this snapshot is the one printed.
    w.state().store_before = shots::StoreState{7, {1, 0}, true};
    w.frames(4);
    EXPECT_EQ(w.commands(), (std::vector<K>{K::SaveEffectStack, K::Effect}));
    EXPECT_TRUE(w.line("tour: after the hover preview: preview false, store (revision, history, edited) (")
                    .ends_with(", before (7, (1, 0), true)"))
        << ::testing::PrintToString(w.logged);
    w.frames(6);
    // The number in brackets is the count of entries, one for the single glow that `dress` saved.
    EXPECT_TRUE(w.line("tour: presets [").find("Glow (1)") != std::string::npos) << ::testing::PrintToString(w.logged);
  }
  {
    StageTourWorld w("51-preset-applied");
    const std::uint64_t preset = dress(w);
    ASSERT_NE(preset, 0U);
    w.frames(4);
    const auto edits = w.edits();
    // Searched for rather than compared with the whole list, so further edits by the stop don't
    // matter. The value names the preset by its id.
    EXPECT_NE(std::ranges::find(edits, "el.fx-add=" + fx::preset_choice(preset)), edits.end())
        << ::testing::PrintToString(edits);
  }
  {
    StageTourWorld w("52-deck-presets");
    const std::uint64_t preset = dress(w);
    w.frames(4);
    const auto edits = w.edits();
    // Renaming goes through a form field whose key contains the preset's id, so the id from
    // `dress` is needed to build the expected text.
    EXPECT_NE(std::ranges::find(edits, "dkpre." + std::to_string(preset) + ".name=Soft Glow"), edits.end())
        << ::testing::PrintToString(edits);
  }
}

TEST(Shots, TheSlideEffectsStopAddsAndTunesTheSlidesLastEffect) {
  StageTourWorld w("40-slide-effects");
  const auto* slide = w.studio()->current_slide();
  ASSERT_TRUE(slide);
  const auto owner = tsr_model::props::Owner::slide(slide->key);
  w.frame();
  EXPECT_EQ(w.edits(), (std::vector<std::string>{"ui.pane=slide", "sl.fx-add=hue_saturation"}));
  // As the inspector would have added it.
  const auto added = tsr_model::effects::add(w.studio()->props, owner, "hue_saturation");
  ASSERT_TRUE(added);
  w.frames(3);
  // The field's key carries the new effect's id, so edits that went to another effect of the slide
  // would not match.
  const std::string field = "sl.effects/" + std::to_string(*added) + ".";
  EXPECT_EQ(w.edits(), (std::vector<std::string>{field + "saturation=-80", field + "hue=20"}));
}

TEST(Shots, TheGroupStopStartedAloneReleasesNothingAndStillGroups) {
  using K = tsr_app_commands::command::Command::Kind;
  StageTourWorld w("56-grouped");
  w.frame();
  EXPECT_FALSE(w.stage().scripted_pointer) << "no anchor: nothing to release";
  // Four frames in all. The Group command must be sent on time even though the release had nothing
  // to act on.
  w.frames(3);
  EXPECT_EQ(w.commands(), std::vector<K>{K::Group});
}

TEST(Shots, WithoutAPreviewSlideThePointerGoesToTheCorner) {
  StageTourWorld w("01-element-title");
  // With the preview slide gone there is no rectangle to convert the point with. The tour falls
  // back to (0, 0) in the window but keeps the button state, and `release` still hands the pointer
  // back.
  w.world.despawn(w.slide.preview);
  shots::StageTour{w.world}.point({965, 546}, true);
  ASSERT_TRUE(w.stage().scripted_pointer);
  EXPECT_EQ(*w.stage().scripted_pointer, (tessarine::stage::ScriptedPointer{{0, 0}, true, false, false}));
  shots::StageTour{w.world}.release();
  EXPECT_FALSE(w.stage().scripted_pointer);
}

// Stops whose owners answer with later frames: the messages they send, frame
// by frame, and the line they log.
TEST(Shots, StopsSendTheirMessagesOnTheirFrames) {
  using K = tsr_app_commands::command::Command::Kind;
  struct Case {
    std::string_view stop;
    int frames;
    std::vector<std::pair<int, K>> commands;
    std::vector<std::string> edits;  // all of them, in order
    std::string_view logged;         // a line that starts so
  };
  const Case cases[] = {
      {"53-presenter-window", 130, {{4, K::Present}}, {}, ""},
      {"54-presenter-closed", 30, {{1, K::Present}}, {}, ""},
      {"59-theme-arrangement", 20, {}, {"ui.pane=deck", "theme.arrangement=arc"}, "tour: arrangement "},
      {"95-velodrift-editor", 30, {}, {"ui.pane=deck", "theme.name=velodrift"}, "tour: Velodrift chosen "},
      {"65-theme-picker", 46, {{1, K::Present}}, {"ui.pane=deck"}, "tour: theme none; slide "},
  };
  // The commands are read after each frame and so carry frame numbers, while the edits are read
  // once at the end and only their order is checked.
  for (const auto& c : cases) {
    StageTourWorld w(c.stop);
    std::vector<std::pair<int, K>> sent;
    for (int f = 1; f <= c.frames; ++f) {
      w.frame();
      for (const K k : w.commands()) sent.emplace_back(f, k);
    }
    EXPECT_EQ(sent, c.commands) << c.stop;
    EXPECT_EQ(w.edits(), c.edits) << c.stop;
    // An empty prefix matches any line, so cases without an expected line skip the check instead
    // of passing it for no reason.
    if (!c.logged.empty()) {
      EXPECT_TRUE(w.logged_prefix(c.logged)) << c.stop << ::testing::PrintToString(w.logged);
    }
  }
  StageTourWorld velodrift("95-velodrift-editor");
  velodrift.frame();
  EXPECT_EQ(velodrift.studio()->presenter, tsr_document_session::Presenter::Off);
  EXPECT_FALSE(velodrift.logged_prefix("tour: the Velodrift stops need the sample deck")) << "the demo deck has the title";
}

TEST(Shots, TheTitleBarStopSavesTheWindowsLastFrame) {
  Tour t(position("27-traffic-lights"));
  std::vector<std::uint32_t> requested;
  for (int f = 1; f <= 30; ++f) t.frame(&requested);
  EXPECT_EQ(requested, std::vector<std::uint32_t>{30});
  // The two pictures are requested on the same frame, which is why the list above holds 30 once
  // while the count is 2.
  EXPECT_EQ(t.requests(), 2U) << "the window capture and the stop's own picture";
  EXPECT_TRUE(t.logged_prefix("tour: title bar none; window capture saved"));
}

TEST(Shots, ThePresenterStopsCountThePresenterWindows) {
  struct Case {
    std::size_t windows;
    bool picture;
  };
  // The picture is taken only when exactly one presenter window is open. With none there is
  // nothing to show, and with two the target would not be clear, but the count is logged each
  // time.
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
    Tour t(position("53-presenter-window"));
    std::vector<ecs::Entity> presenters;
    for (std::size_t i = 0; i < c.windows; ++i)
      presenters.push_back(t.world().spawn(window::Window{}, deck_runtime::present::PresenterUi{}));
    // The document's own window is no presenter window.
    t.world().spawn(window::Window{}, window::PrimaryWindow{});
    std::vector<std::uint32_t> requested;
    for (int f = 1; f <= 120; ++f) t.frame(&requested);
    // The count must leave out the primary window, which the test adds in every case as a window
    // without the presenter component.
    const std::string line = "tour: presenter windows open: " + std::to_string(c.windows);
    EXPECT_TRUE(std::ranges::find(t.logged, line) != t.logged.end()) << c.windows;
    EXPECT_EQ(requested, c.picture ? std::vector<std::uint32_t>{120} : std::vector<std::uint32_t>{}) << c.windows;
    if (c.picture) {
      const auto* shots = t.world().storage_if<window::Screenshot>();
      // Exactly one request is expected, so the first entry of the storage is the stop's picture
      // and its target can be read directly.
      ASSERT_TRUE(shots && shots->values.size() == 1);
      // The target may be of several kinds; a null pointer here means that the request wasn't
      // aimed at a window at all.
      const auto* target = std::get_if<window::WindowRef>(&shots->values.front().target.value);
      ASSERT_NE(target, nullptr);
      EXPECT_EQ(*target, window::WindowRef::of(presenters.front())) << "the presenter window, not the primary";
    }
  }

  // After the presentation ends the window is gone.
  Tour t(position("54-presenter-closed"));
  // No presenter window is ever spawned in this world, so the line logged within these 20 frames
  // has to report 0.
  for (int f = 1; f <= 20; ++f) t.frame();
  EXPECT_TRUE(std::ranges::find(t.logged, "tour: presenter windows after the presentation ended: 0") !=
              t.logged.end());
}

}  // namespace
