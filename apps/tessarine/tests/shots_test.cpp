// The screenshot tour's machinery as world tests without a window: the
// starting stop, the stop table, block lookup, the frames at which pictures
// are requested, frame-time summaries, the advance and the end of the tour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ecs/log.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/shots.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/document.hpp"
#include "window/screenshot.hpp"

namespace {

namespace shots = tessarine::shots;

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
  ASSERT_EQ(list.size(), 129U);
  EXPECT_EQ(list.front().name, "01-element-title");
  EXPECT_EQ(list.back().name, "99ze-nebula-float");
  EXPECT_EQ(list[position("12-presenting-transition")].capture, 14U);
  EXPECT_EQ(list[position("99o-velodrift-flight-start")].capture, 175U);
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].name, list[i].name) << "names sort in tour order";
}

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
  EXPECT_GT(at, 0U);
  EXPECT_EQ(shots::find_block(blocks, "No block starts like this"), 0U);
  EXPECT_EQ(shots::find_block({}, "x"), 0U);
}

// A world with the tour at one stop and a clock of steady frames.
struct Tour {
  ecs::App app;
  ecs::MessageCursor<ecs::AppExit> exits_seen;
  std::vector<std::string> logged;
  ecs::log::Sink saved;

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
    saved = ecs::log::set_sink([this](const ecs::log::Record& r) { logged.emplace_back(r.message); });
  }
  ~Tour() { ecs::log::set_sink(saved); }
  ecs::World& world() { return app.world(); }
  shots::Shots& state() { return *world().get_resource<shots::Shots>(); }
  std::size_t requests() {
    std::size_t n = 0;
    if (const auto* s = world().storage_if<window::Screenshot>()) n = s->entities.size();
    return n;
  }
  // One frame: the clock moves 16 ms, the tour runs; the frame numbers of
  // this stop at which a picture was requested are collected.
  void frame(std::vector<std::uint32_t>* requested = nullptr) {
    world().get_resource<ecs::Time>()->update_with_duration(std::chrono::milliseconds(16));
    const std::size_t before = requests();
    shots::drive(world());
    if (requested && requests() > before) requested->push_back(state().frame == 0 ? 0 : state().frame);
  }
  std::size_t exits() {
    std::size_t n = 0;
    exits_seen.read(*world().messages<ecs::AppExit>(), [&](const ecs::AppExit& e) {
      EXPECT_TRUE(e.is_success());
      ++n;
    });
    return n;
  }
  // The kinds of the commands sent since the last call.
  std::vector<tsr_app_commands::command::Command::Kind> commands() {
    std::vector<tsr_app_commands::command::Command::Kind> out;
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
    studio->rederive(editor);
    const ecs::Entity doc = world().spawn(tsr_document_session::document::EditorDocument{std::move(editor)});
    world().insert(doc, std::move(*studio));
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
  for (int f = 1; f <= 19; ++f) t.frame(&requested);
  EXPECT_EQ(requested, std::vector<std::uint32_t>{14});
  EXPECT_EQ(t.state().index, position("12-presenting-transition")) << "still on the stop after 19 frames";
  t.frame();
  EXPECT_EQ(t.state().index, position("13-back-in-the-editor")) << "advances on frame 20";
  EXPECT_EQ(t.state().frame, 0U);
  EXPECT_FALSE(t.logged_prefix("tour: 12-presenting-transition frame time")) << "no samples before frame 20";
}

TEST(Shots, ALongerStopSummarisesItsFrameTimes) {
  Tour t(position("01-element-title"));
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
  for (int f = 1; f <= 181; ++f) t.frame(&requested);
  EXPECT_EQ(requested, (std::vector<std::uint32_t>{160, 163, 175}));
  EXPECT_EQ(t.state().index, position("99p-velodrift-pane-transition-start"));
}

TEST(Shots, TheTourEndsTwentyFramesAfterTheLastStop) {
  Tour t(position("99ze-nebula-float"));
  for (int f = 1; f <= 166; ++f) t.frame();
  EXPECT_EQ(t.state().index, 129U);
  for (int f = 1; f <= 19; ++f) t.frame();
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
  const auto target = tsr_model::props::Target::element(element->id);
  (void)(*studio)->props.set(target, "x", tsr_model::props::PropValue::number(100));
  (void)(*studio)->props.set(target, "y", tsr_model::props::PropValue::number(50));
  (void)(*studio)->props.set(target, "x", tsr_model::props::PropValue::number(965));
  const ecs::Entity doc = t.world().spawn(tsr_document_session::document::EditorDocument{std::move(editor)});
  t.world().insert(doc, std::move(*studio));
  ASSERT_TRUE(tsr_document_session::document::activate_document(t.world(), doc));
  for (int f = 1; f <= 6; ++f) t.frame();
  EXPECT_NE(std::find(t.logged.begin(), t.logged.end(), "tour: dropped at 965,50; after one Undo 100,50; after Redo 965,50"),
            t.logged.end())
      << ::testing::PrintToString(t.logged);
}

TEST(Shots, PresentingStopsSendTheirCommandsOnTheirFrames) {
  using K = tsr_app_commands::command::Command::Kind;
  Tour t(position("16-hud"));
  std::vector<std::pair<std::uint32_t, K>> sent;
  for (std::uint32_t f = 1; f <= 126; ++f) {
    t.frame();
    for (const K k : t.commands()) sent.emplace_back(f, k);
  }
  EXPECT_EQ(sent, (std::vector<std::pair<std::uint32_t, K>>{{4, K::Present}, {85, K::PresentNext}, {85, K::PresentHud}}));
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
  const Case cases[] = {{"31-transition-page-curl", "page-curl", 0.8, "A block editor"},
                        {"34-presenting-cube", "cube", 3.0, "Tessarine, drawn"}};
  for (const auto& c : cases) {
    Tour t(position(c.stop));
    const ecs::Entity doc = t.demo();
    t.frame();
    const auto& blocks = t.editor(doc).blocks();
    const std::size_t at = tessarine::shots::find_block(blocks, "A block editor");
    std::uint64_t slide = 0;
    for (std::size_t i = at + 1; i-- > 0;)
      if (blocks[i].is_separator()) {
        slide = blocks[i].id;
        break;
      }
    ASSERT_NE(slide, 0U);
    const auto& props = t.studio(doc)->props;
    const auto kind = props.get(tsr_model::props::Target::slide(slide), "transition");
    const auto duration = props.get(tsr_model::props::Target::slide(slide), "transition.duration");
    ASSERT_TRUE(kind && kind->as_str()) << c.stop;
    EXPECT_EQ(*kind->as_str(), c.kind) << c.stop;
    ASSERT_TRUE(duration) << c.stop;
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
  const auto value = [&](std::uint64_t element, std::string_view key) {
    const auto v = props.get(tsr_model::props::Target::element(element), key);
    return v ? v->display() : std::string("none");
  };
  EXPECT_EQ(value(id("Right: the inspector"), "shadow.color"), "#1A2A6C");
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
  EXPECT_EQ(*notes->as_str(), "Two columns: the editor owns the text.\nPause here, then point at the inspector.");
}

}  // namespace
