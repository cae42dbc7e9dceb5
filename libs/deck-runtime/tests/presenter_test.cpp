/*
 * Exercises the presenter display: spawn builds its window, columns and texts from the
 * Presentation and PresenterLayout resources, and update refreshes them from the player. The tests
 * call both directly on the world and never run the app, so whatever layout or rendering would
 * supply is inserted by hand. The order counts: the resources and a frame count of at least 3 must
 * be there before spawn, and a player before update has a cue to show. The second half covers the
 * node that shows the next step of a slide in place of the next slide.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "deck_runtime/presenter.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/app.hpp"
#include "ecs/log.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::present;
using namespace deck_runtime::present::presenter;

// Builds three cues, each with its own slide and camera. The offsets keep the kinds of id apart,
// and preview_of in PresenterPreview counts on 200 + i being the id of slide i.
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
    // Past the gate that WaitsForTheThirdFrame checks, so spawn works at once in the tests that
    // keep this count.
    world().insert_resource(ecs::FrameCount{5});
    world().init_resource<render3d::Assets<render3d::Mesh>>();
    world().init_resource<render3d::Assets<render3d::StandardMaterial>>();
    world().init_resource<render3d::Assets<render3d::Image>>();
    world().insert_resource(ecs::Time{});
  }
  ecs::World& world() { return app.world(); }
  // The children of the root row.
  std::vector<ecs::Entity> columns() {
    // Relies on the root row being the first entity with both a node and a background colour.
    // Before a successful spawn there is none, and the list is empty.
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
  // With a zero basis the grow factor alone shares out the row, so a column without siblings fills
  // it whatever its factor is.
  EXPECT_EQ(world().get<ui::Node>(cols[0])->flex_grow, 38.0F);
  EXPECT_EQ(world().get<ui::Node>(cols[0])->flex_basis, ui::Val::zero());
  EXPECT_TRUE(world().get_resource<Presentation>()->presenter_spawned);
}

TEST_F(PresenterDisplay, LayoutDecidesTheColumns) {
  const struct {
    const char* name;
    // The rows fill this by position: current, next, notes, clock, timer_mode, ready_to_advance.
    // Fields left out at the end keep their defaults.
    PresenterLayout layout;
    std::size_t columns;
  } cases[] = {
      {"default", PresenterLayout{}, 2},
      {"only ready to advance", PresenterLayout{false, false, false, false, PresenterTimerMode::Elapsed, true}, 1},
      {"nothing", PresenterLayout{false, false, false, false}, 0},
  };
  for (const auto& c : cases) {
    // Each case needs its own app, because spawn records in the Presentation that it has run and
    // leaves its entities in the world.
    ecs::App fresh;
    // The lowest frame count at which spawn is expected to work; a count of 2 is refused in
    // WaitsForTheThirdFrame.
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

TEST_F(PresenterDisplay, TheWindowOpensOnTheChosenOrTheSecondMonitor) {
  const window::Monitor one{"one", 0, 0, 1920, 1080}, two{"two", 1920, 0, 2560, 1440};
  const struct {
    const char* name;
    // A zero-based monitor index. It wins whenever it is set, even with one monitor; without it
    // the second monitor, index 1, is taken if there is one, and otherwise the position is left
    // automatic.
    std::optional<std::size_t> chosen;
    std::vector<window::Monitor> monitors;
    window::WindowPosition want;
  } cases[] = {
      {"one monitor", std::nullopt, {one}, window::WindowPosition::automatic()},
      {"no monitor list", std::nullopt, {}, window::WindowPosition::automatic()},
      {"two monitors", std::nullopt, {one, two}, window::WindowPosition::centered(1)},
      {"chosen on two", 0, {one, two}, window::WindowPosition::centered(0)},
      {"chosen on one", 0, {one}, window::WindowPosition::centered(0)},
  };
  for (const auto& c : cases) {
    ecs::App fresh;
    fresh.world().insert_resource(ecs::FrameCount{3});
    // An empty list means that the Monitors resource is absent altogether, so spawn has to cope
    // with a missing resource and not just an empty one.
    if (!c.monitors.empty()) fresh.world().insert_resource(window::Monitors{c.monitors});
    auto p = Presentation::new_(three_cues());
    p.presenter_monitor = c.chosen;
    fresh.world().insert_resource(std::move(p));
    spawn(fresh.world());
    std::size_t windows = 0;
    for (auto [e, w, marker] : fresh.world().query<ecs::Entity, const window::Window, const PresenterUi>()) {
      (void)e;
      (void)marker;
      ++windows;
      EXPECT_EQ(w.title, "deck — presenter") << c.name;
      EXPECT_EQ(w.resolution.physical_width, 1280U) << c.name;
      EXPECT_EQ(w.resolution.physical_height, 720U) << c.name;
      EXPECT_EQ(w.position, c.want) << c.name;
    }
    EXPECT_EQ(windows, 1U) << c.name;
  }
}

TEST_F(PresenterDisplay, WaitsForTheThirdFrame) {
  // Takes the place of the fixture's count of 5 and is one short of what spawn accepts.
  world().insert_resource(ecs::FrameCount{2});
  world().insert_resource(Presentation::new_(three_cues()));
  spawn(world());
  EXPECT_TRUE(columns().empty());
  // A call that comes too early must not be recorded as a spawn.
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
  // The value of a PresenterText is a variant whose alternative tells which text the entity shows,
  // so these checks pick an entity by the type it holds.
  const auto is_clock = [](const PresenterText& t) { return std::holds_alternative<Clock>(t.value); };
  const auto is_notes = [](const PresenterText& t) { return std::holds_alternative<Notes>(t.value); };
  const auto is_status = [](const PresenterText& t) { return std::holds_alternative<Status>(t.value); };
  // spawn itself writes the clock, here the full time of the Remaining mode. The cue count joins
  // it once update runs with a player.
  EXPECT_EQ(text_of(is_clock), "20:00");
  update(world());
  EXPECT_EQ(text_of(is_notes), "") << "nothing before the show";
  auto& pr = *world().get_resource<Presentation>();
  // Starts the show by hand: a player at time 0, the same start time so that nothing has elapsed,
  // and the player's first frame.
  pr.player = deck_runtime::player::Player::new_(pr.deck, 0);
  pr.started_at = 0;
  pr.last_frame = pr.player->update(0);
  update(world());
  EXPECT_EQ(text_of(is_clock), "20:00    cue 1 / 3");
  // The slide's own notes come first, then the extra notes after a blank line.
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
  // Ties the surface entity to the slide id under which shown looks it up.
  world().insert(e, PresentSurface{id});
  const auto image = world().get<deck_runtime::slides::SlideSurface>(e)->image;
  EXPECT_EQ(shown(world(), true, id), image);
  // The surface still exists here, so the false flag alone has to give the null image.
  EXPECT_TRUE(shown(world(), false, id).is_null()) << "not found";
}

}  // namespace

namespace {

// Adds what the next-step preview tests share: start puts a presentation with a player into the
// world, and node and next_node find the preview and the "Next" image. Both finders give the null
// entity when nothing matches, so a test that goes on to read a component must know that the node
// exists.
class PresenterPreview : public PresenterDisplay {
 public:
  // A presentation on cue 1 of three whose second slide has a next-step preview.
  Presentation& start(bool with_previews = true) {
    auto p = Presentation::new_(three_cues());
    // Has to happen before spawn, which makes the preview node only if the presentation holds a
    // preview or an override by then.
    if (with_previews) p.set_preview(preview_of(1, 0x3050c0));
    world().insert_resource(std::move(p));
    spawn(world());
    auto& pr = *world().get_resource<Presentation>();
    pr.player = deck_runtime::player::Player::new_(pr.deck, 0);
    return pr;
  }
  // The id matches slide number `slide` of three_cues, counted from 0, so preview_of(1, ...)
  // belongs to cue 2. The colour is what the tests tell previews apart by.
  static deck_model::Slide preview_of(std::uint64_t slide, std::uint32_t colour) {
    deck_model::Slide s;
    s.id = deck_model::SlideId::from_u128(200 + slide);
    s.background = deck_model::Color::hex(colour);
    return s;
  }
  ecs::Entity node() {
    for (auto [e, m] : world().query<ecs::Entity, const PresenterNextPreview>()) {
      (void)m;
      return e;
    }
    return ecs::Entity::null();
  }
  ecs::Entity next_node() {
    for (auto [e, m] : world().query<ecs::Entity, const PresenterNext>()) {
      (void)m;
      return e;
    }
    return ecs::Entity::null();
  }
  bool displayed(ecs::Entity e) { return world().get<ui::Node>(e)->display != ui::Display::None; }
  // Dereferences without a check, so it may be called only once the preview node has been spawned.
  const deck_runtime::slides::SlideSurface& surface() {
    return *world().get<deck_runtime::slides::SlideSurface>(node());
  }
  // Stands in for the layout pass, which does not run here, by giving the preview node a computed
  // size of 16:9.
  void set_width(float width) {
    ui::ComputedNode computed;
    computed.size = {width, width * 9 / 16};
    world().insert(node(), computed);
  }
};

TEST_F(PresenterPreview, SpawnsItsOwnHiddenSurfaceAfterTheNextImage) {
  start();
  const ecs::Entity e = node();
  ASSERT_FALSE(e.is_null());
  const auto& s = surface();
  EXPECT_EQ(s.slide.name, "presenter next");
  // Two zero bytes and the 14 characters of "presenter-next" fill the 16 bytes. This fixed id
  // differs from the deck's slide ids 200 to 202.
  const std::array<std::uint8_t, 16> id{0, 0, 'p', 'r', 'e', 's', 'e', 'n', 't', 'e', 'r', '-', 'n', 'e', 'x', 't'};
  EXPECT_EQ(s.slide.id.bytes(), id);
  EXPECT_EQ(preview_slide_id(), s.slide.id);
  // Half density turns the 1920 x 1080 slide into the 960 x 540 image checked below.
  EXPECT_EQ(s.scale, 0.5F);
  const auto* image = world().get_resource<render3d::Assets<render3d::Image>>()->get(s.image);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 960U);
  EXPECT_EQ(image->height, 540U);
  EXPECT_FALSE(displayed(e)) << "hidden until there is a next step";
  EXPECT_EQ(world().get<PresenterImage>(e)->image, s.image);
  // In the right column, right after the "Next" image.
  const auto siblings = world().children(world().get<ecs::ChildOf>(e)->parent);
  const auto at = std::find(siblings.begin(), siblings.end(), e);
  // The first child has no predecessor, so this guards the at - 1 that follows.
  ASSERT_NE(at, siblings.begin());
  EXPECT_EQ(*(at - 1), next_node());
}

TEST_F(PresenterPreview, OnlyWithPreviewsAndTheNextPanel) {
  // Either a preview or an override is reason enough to make the node, but neither counts while
  // the next panel is off.
  const struct {
    const char* name;
    bool previews;
    bool override_;
    bool next_panel;
    bool made;
  } cases[] = {
      {"previews", true, false, true, true},
      {"an override", false, true, true, true},
      {"neither", false, false, true, false},
      {"no next panel", true, true, false, false},
  };
  for (const auto& c : cases) {
    ecs::App fresh;
    fresh.world().insert_resource(ecs::FrameCount{3});
    // The preview's surface draws into an image of its own, which spawn puts into this store.
    fresh.world().init_resource<render3d::Assets<render3d::Image>>();
    auto p = Presentation::new_(three_cues());
    if (c.previews) p.set_preview(preview_of(1, 0x3050c0));
    if (c.override_) p.next_override = std::pair{std::uint64_t{1}, preview_of(2, 0x808080)};
    fresh.world().insert_resource(std::move(p));
    PresenterLayout layout;
    layout.next = c.next_panel;
    fresh.world().insert_resource(layout);
    spawn(fresh.world());
    std::size_t made = 0;
    for (auto [e, m] : fresh.world().query<ecs::Entity, const PresenterNextPreview>()) {
      (void)e;
      (void)m;
      ++made;
    }
    EXPECT_EQ(made, c.made ? 1U : 0U) << c.name;
  }
}

TEST_F(PresenterPreview, TheNextStepReplacesTheNextSlide) {
  auto& p = start();
  update(world());
  EXPECT_TRUE(displayed(node())) << "cue 2's slide has a preview";
  EXPECT_FALSE(displayed(next_node()));
  EXPECT_EQ(surface().slide.background, deck_model::Color::hex(0x3050c0));
  EXPECT_EQ(surface().slide.id, preview_slide_id()) << "the copy keeps the preview's id";

  // The same generation copies nothing again.
  world().get_mut<deck_runtime::slides::SlideSurface>(node())->get().slide.notes = "kept";
  // The edited notes are a marker: a fresh copy would overwrite them with the preview's empty
  // notes, so finding "kept" proves that this update copied nothing.
  update(world());
  EXPECT_EQ(surface().slide.notes, "kept");
  // Same slide, other colour. Setting a preview again has to count as a new generation even though
  // its id is unchanged.
  p.set_preview(preview_of(1, 0x20a020));
  update(world());
  EXPECT_EQ(surface().slide.background, deck_model::Color::hex(0x20a020)) << "a new generation is copied";
  EXPECT_EQ(surface().slide.notes, "");

  // An override wins over the previews.
  p.next_override = std::pair{std::uint64_t{7}, preview_of(2, 0x808080)};
  update(world());
  EXPECT_EQ(surface().slide.background, deck_model::Color::hex(0x808080));

  // Without content the next slide shows again.
  p.next_override.reset();
  // Cue indexes start at 0, so this goes to cue 2 and makes cue 3, with slide 202, the next one.
  p.player->jump_to(1, 0);
  update(world());
  EXPECT_FALSE(displayed(node())) << "cue 3's slide has no preview";
  EXPECT_TRUE(displayed(next_node()));
}

TEST_F(PresenterPreview, NextStaysWithoutAPreviewNode) {
  auto& p = start(false);
  ASSERT_TRUE(node().is_null());
  // The override arrives after spawn, when there is no preview node to show it in.
  p.next_override = std::pair{std::uint64_t{1}, preview_of(2, 0x808080)};
  update(world());
  EXPECT_TRUE(displayed(next_node())) << "nothing else would show the next step";
}

// The wanted density is width / slide_width, held between 0.1 and 2, and it replaces the current
// one only when the two differ by more than about a quarter. 1100 / 1920 is 0.573, 1.15 times 0.5,
// and keeps 0.5; 1230 / 1920 is 0.641, 1.28 times 0.5, and is taken. A width of 1 or less keeps
// the current density. A slide width of 0 counts as 1, so 1.5 gives 1.5 and not a division by
// zero.
TEST(PresenterPreviewDensity, FollowsTheWidthInQuarterSteps) {
  const struct {
    const char* name;
    float width, slide_width, current, want;
  } cases[] = {
      {"half the slide", 960, 1920, 0.25F, 0.5F},
      {"within a quarter", 1100, 1920, 0.5F, 0.5F},
      {"just past a quarter", 1230, 1920, 0.5F, 1230.0F / 1920.0F},
      {"narrower by a third", 640, 1920, 0.5F, 1.0F / 3.0F},
      {"very narrow", 20, 1920, 0.5F, 0.1F},
      {"wider than twice", 5000, 1920, 0.5F, 2.0F},
      {"no width", 1, 1920, 0.5F, 0.5F},
      {"not laid out", 0, 1920, 0.5F, 0.5F},
      {"a degenerate slide", 1.5F, 0, 1.0F, 1.5F},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(preview_density(c.width, c.slide_width, c.current), c.want) << c.name;
}

TEST_F(PresenterPreview, DensityFollowsTheNodeWidth) {
  start();
  update(world());
  const auto first = surface().image;
  // 480 / 1920 is 0.25, half of the density 0.5 that spawn chose, so a new image is due.
  set_width(480);
  update(world());
  EXPECT_FLOAT_EQ(surface().scale, 0.25F);
  ASSERT_NE(surface().image, first) << "a new image at the new density";
  const auto& images = *world().get_resource<render3d::Assets<render3d::Image>>();
  EXPECT_EQ(images.get(surface().image)->width, 480U);
  // The node's PresenterImage has to move to the new handle as well, or it would go on naming the
  // replaced image.
  EXPECT_EQ(world().get<PresenterImage>(node())->image, surface().image);
  const auto second = surface().image;
  // 560 / 1920 is 0.292, about 1.17 times the current 0.25 and so within the quarter.
  set_width(560);
  update(world());
  EXPECT_EQ(surface().image, second) << "a change under a quarter keeps the density";
  EXPECT_FLOAT_EQ(surface().scale, 0.25F);
  // Nothing renders here, so the node never showed the replaced image,
  // which is dropped.
  EXPECT_EQ(images.get(first), nullptr);
  EXPECT_NE(images.get(second), nullptr);
}

}  // namespace
