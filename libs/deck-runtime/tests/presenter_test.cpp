#include <gtest/gtest.h>

#include "deck_runtime/presenter.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/app.hpp"
#include "ecs/log.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace {

using namespace deck_runtime::present;
using namespace deck_runtime::present::presenter;

deck_model::Deck three_cues() {
  deck_model::Deck deck;
  for (std::uint64_t i = 0; i < 3; ++i) {
    deck_model::Slide slide;
    slide.id = deck_model::SlideId::from_u128(200 + i);
    slide.notes = "notes " + std::to_string(i);
    deck.slides.push_back(slide);
    deck_model::CameraSpec cam;
    cam.id = deck_model::CameraId::from_u128(100 + i);
    cam.fov_degrees = 45;
    deck.cameras.push_back(cam);
    deck_model::Cue cue;
    cue.id = deck_model::CueId::from_u128(300 + i);
    cue.slide = slide.id;
    cue.camera = cam.id;
    cue.transition.kind = deck_model::TransitionKind::Cut;
    deck.cues.push_back(cue);
  }
  return deck;
}

class PresenterDisplay : public ::testing::Test {
 public:
  void SetUp() override {
    world().insert_resource(ecs::FrameCount{5});
    world().init_resource<render3d::Assets<render3d::Mesh>>();
    world().init_resource<render3d::Assets<render3d::StandardMaterial>>();
    world().init_resource<render3d::Assets<render3d::Image>>();
    world().insert_resource(ecs::Time{});
  }
  ecs::World& world() { return app.world(); }
  // The children of the root row.
  std::vector<ecs::Entity> columns() {
    for (auto [e, n, bg] : world().query<ecs::Entity, const ui::Node, const ui::BackgroundColor>()) {
      (void)n;
      (void)bg;
      auto kids = world().children(e);
      return {kids.begin(), kids.end()};
    }
    return {};
  }
  std::string text_of(auto variant_check) {
    for (auto [e, tag, text] : world().query<ecs::Entity, const PresenterText, const ui::Text>()) {
      (void)e;
      if (variant_check(tag)) return text.text;
    }
    return "<none>";
  }
  ecs::App app;
};

TEST_F(PresenterDisplay, OnlyNotesGivesOneColumnFillingTheRow) {
  world().insert_resource(Presentation::new_(three_cues()));
  PresenterLayout layout;
  layout.current = layout.next = layout.clock = false;
  world().insert_resource(layout);
  spawn(world());
  const auto cols = columns();
  ASSERT_EQ(cols.size(), 1U);
  EXPECT_EQ(world().get<ui::Node>(cols[0])->flex_grow, 38.0F);
  EXPECT_EQ(world().get<ui::Node>(cols[0])->flex_basis, ui::Val::zero());
  EXPECT_TRUE(world().get_resource<Presentation>()->presenter_spawned);
}

TEST_F(PresenterDisplay, LayoutDecidesTheColumns) {
  const struct {
    const char* name;
    PresenterLayout layout;
    std::size_t columns;
  } cases[] = {
      {"default", PresenterLayout{}, 2},
      {"only ready to advance", PresenterLayout{false, false, false, false, PresenterTimerMode::Elapsed, true}, 1},
      {"nothing", PresenterLayout{false, false, false, false}, 0},
  };
  for (const auto& c : cases) {
    ecs::App fresh;
    fresh.world().insert_resource(ecs::FrameCount{3});
    fresh.world().insert_resource(Presentation::new_(three_cues()));
    fresh.world().insert_resource(c.layout);
    spawn(fresh.world());
    std::size_t columns = 0;
    for (auto [e, n, bg] : fresh.world().query<ecs::Entity, const ui::Node, const ui::BackgroundColor>()) {
      (void)n;
      (void)bg;
      columns = fresh.world().children(e).size();
    }
    EXPECT_EQ(columns, c.columns) << c.name;
  }
}

TEST_F(PresenterDisplay, WaitsForTheThirdFrame) {
  world().insert_resource(ecs::FrameCount{2});
  world().insert_resource(Presentation::new_(three_cues()));
  spawn(world());
  EXPECT_TRUE(columns().empty());
  EXPECT_FALSE(world().get_resource<Presentation>()->presenter_spawned);
}

TEST_F(PresenterDisplay, UpdateWritesClockNotesAndStatus) {
  auto p = Presentation::new_(three_cues());
  p.extra_notes = "extra";
  world().insert_resource(std::move(p));
  PresenterLayout layout;
  layout.ready_to_advance = true;
  layout.timer_mode = PresenterTimerMode::Remaining;
  world().insert_resource(layout);
  spawn(world());
  const auto is_clock = [](const PresenterText& t) { return std::holds_alternative<Clock>(t.value); };
  const auto is_notes = [](const PresenterText& t) { return std::holds_alternative<Notes>(t.value); };
  const auto is_status = [](const PresenterText& t) { return std::holds_alternative<Status>(t.value); };
  EXPECT_EQ(text_of(is_clock), "20:00");
  update(world());
  EXPECT_EQ(text_of(is_notes), "") << "nothing before the show";
  auto& pr = *world().get_resource<Presentation>();
  pr.player = deck_runtime::player::Player::new_(pr.deck, 0);
  pr.started_at = 0;
  pr.last_frame = pr.player->update(0);
  update(world());
  EXPECT_EQ(text_of(is_clock), "20:00    cue 1 / 3");
  EXPECT_EQ(text_of(is_notes), "notes 0\n\nextra");
  EXPECT_EQ(text_of(is_status), "Ready to advance");
  // Without a next surface the next image is the default image.
  for (auto [e, next, image] : world().query<ecs::Entity, const PresenterNext, const PresenterImage>()) {
    (void)e;
    (void)next;
    EXPECT_TRUE(image.image.is_null());
  }
}

TEST_F(PresenterDisplay, ShownIsTheSurfaceTexture) {
  const deck_model::SlideId id = deck_model::SlideId::from_u128(7);
  EXPECT_TRUE(shown(world(), true, id).is_null()) << "no surface";
  deck_model::Slide slide;
  slide.id = id;
  const ecs::Entity e = spawn_surface(world(), slide);
  world().insert(e, PresentSurface{id});
  const auto image = world().get<deck_runtime::slides::SlideSurface>(e)->image;
  EXPECT_EQ(shown(world(), true, id), image);
  EXPECT_TRUE(shown(world(), false, id).is_null()) << "not found";
}

}  // namespace

namespace {

TEST(PresenterPreview, PreviewsWarnThatTheyAreNotShown) {
  std::vector<std::string> warnings;
  auto previous = ecs::log::set_sink([&](const ecs::log::Record& r) {
    if (r.level == ecs::log::Level::Warn) warnings.emplace_back(r.message);
  });
  ecs::App app;
  app.world().insert_resource(ecs::FrameCount{3});
  auto p = deck_runtime::present::Presentation::new_(deck_model::Deck{});
  deck_model::Slide slide;
  slide.id = deck_model::SlideId::from_u128(9);
  p.set_preview(slide);
  app.world().insert_resource(std::move(p));
  deck_runtime::present::presenter::spawn(app.world());
  deck_runtime::present::presenter::spawn(app.world());
  ecs::log::set_sink(previous);
  EXPECT_EQ(warnings, std::vector<std::string>{"presenter: next-step previews are not shown yet"});
}

}  // namespace
