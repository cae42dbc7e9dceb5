// The keyframe dock mounted in a world with the keyframe plugin, without a
// window system: a slot like the chrome's, a primary window of a chosen
// height, and the timeline's nodes given the sizes layout would give them.
// The frame's height and collapse, the resize edge, the ruler's click marks,
// the search field's Escape and the dock's keys.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "keyframes_dock_world.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"

namespace {

namespace dock = tessarine::keyframes::dock;
using keyframes_test::DockWorld;
using tessarine::keyframes::KeyframeView;
using C = tessarine::keyframes::commands::KeyframeCommand;

TEST(KeyframeDockWorld, TheSlotFollowsTheWindowAndCollapsesToItsHeader) {
  struct Case {
    float window, height, slot;
  };
  // A third of 900 caps 400; 120 is the least even where a third is 100.
  const Case cases[] = {{900, 400, 300}, {300, 400, 120}, {800, 260, 260}};
  for (const Case& c : cases) {
    DockWorld w(c.window);
    EXPECT_EQ(w.node(w.slot).display, ui::Display::None) << "closed";
    w.view().height = c.height;
    w.open();
    EXPECT_EQ(w.node(w.slot).display, ui::Display::Flex);
    EXPECT_EQ(w.node(w.slot).height, ui::Val::px(c.slot)) << c.window;
  }
  DockWorld w;
  w.open();
  const ecs::Entity collapse = w.single<dock::CollapseButton>();
  EXPECT_EQ(w.tip(collapse), "Collapse the timeline");
  w.run(C::ToggleCollapse{});
  EXPECT_EQ(w.node(w.slot).height, ui::Val::px(41));
  EXPECT_EQ(w.tip(collapse), "Expand the timeline");
  EXPECT_EQ(w.node(w.single<dock::DockBody>()).display, ui::Display::None);
  EXPECT_EQ(w.node(w.single<dock::ResizeEdge>()).display, ui::Display::None);
  EXPECT_FLOAT_EQ(w.world().get<ui::UiTransform>(w.single<dock::CollapseGlyph>())->rotation,
                  std::numbers::pi_v<float>)
      << "the chevron points up";
  for (const ecs::Entity e : w.marked<dock::PlayheadLine>())
    EXPECT_EQ(w.node(e).display, ui::Display::None) << "no playhead while collapsed";
  w.run(C::ToggleCollapse{});
  EXPECT_EQ(w.node(w.slot).height, ui::Val::px(260));
  EXPECT_EQ(w.tip(collapse), "Collapse the timeline");
}

TEST(KeyframeDockWorld, TheEdgeDragsWithinItsLimitsAndADoubleClickResets) {
  DockWorld w;
  w.open();
  const ecs::Entity edge = w.single<dock::ResizeEdge>();
  const auto drag = [&](float dy) {
    ui::Pointer<ui::Drag> event;
    event.hit = edge;
    event.event.delta = {0, dy};
    w.world().trigger_targets(event, edge);
  };
  const auto click = [&](std::uint32_t count) {
    ui::Pointer<ui::Click> event;
    event.hit = edge;
    event.event.count = count;
    w.world().trigger_targets(event, edge);
  };
  drag(-50);
  EXPECT_EQ(w.view().height, 310);
  click(1);
  EXPECT_EQ(w.view().height, 310) << "a single click changes nothing";
  drag(5000);
  EXPECT_EQ(w.view().height, 120);
  drag(-5000);
  EXPECT_EQ(w.view().height, 640);
  w.settle();
  EXPECT_EQ(w.node(w.slot).height, ui::Val::px(800.0F / 3.0F)) << "a third of the 800 px window caps it";
  click(2);
  EXPECT_EQ(w.view().height, 260);
}

TEST(KeyframeDockWorld, RehearsalMarksEachClickOnTheRuler) {
  DockWorld w;
  w.open();
  EXPECT_TRUE(w.marked<dock::ClickMark>().empty()) << "no marks without Build Preview";
  w.run(C::ToggleRehearse{});
  const auto clicks = dock::clips::schedule(*w.world().get<tessarine::state::Studio>(w.document));
  ASSERT_EQ(clicks.size(), 3U);
  const auto marks = w.marked<dock::ClickMark>();
  ASSERT_EQ(marks.size(), 3U);
  std::vector<std::string> tips;
  std::vector<ui::Val> lefts;
  for (const ecs::Entity m : marks) {
    tips.push_back(w.tip(m));
    lefts.push_back(w.node(m).left);
  }
  for (const auto& click : clicks) {
    const std::string wanted = click.label + " \u00b7 rehearsal click at frame " + std::to_string(click.start);
    EXPECT_NE(std::find(tips.begin(), tips.end(), wanted), tips.end()) << wanted;
    // Centred on the click's frame at 6 px per frame.
    const ui::Val left = ui::Val::px(6.0F * static_cast<float>(click.start) + 10 - 4);
    EXPECT_NE(std::find(lefts.begin(), lefts.end(), left), lefts.end()) << click.start;
  }
  w.run(C::ToggleRehearse{});
  EXPECT_TRUE(w.marked<dock::ClickMark>().empty());
}

TEST(KeyframeDockWorld, EscapeInTheSearchEmptiesItAndDropsTheFocus) {
  DockWorld w;
  w.open();
  const ecs::Entity search = w.single<dock::SearchField>();
  w.world().get_mut<ui::EditableText>(search)->get().text = "zz";
  w.focus(search);
  w.settle();
  EXPECT_EQ(w.view().search, "zz");
  const ecs::Entity box = w.world().get<ecs::ChildOf>(search)->parent;
  EXPECT_TRUE(w.world().get<tsr_design::tokens::Selected>(box)->value) << "the ring while focused";
  w.key(window::KeyCode::Escape, window::Key::named("Escape"));
  w.settle();
  EXPECT_EQ(w.world().get<ui::EditableText>(search)->text, "");
  EXPECT_EQ(w.view().search, "");
  EXPECT_FALSE(w.world().get_resource<ui::InputFocus>()->get());
  EXPECT_FALSE(w.world().get<tsr_design::tokens::Selected>(box)->value);
}

TEST(KeyframeDockWorld, HeldSpaceTogglesOnceAndAFocusedFieldLetsOnlyEscapeThrough) {
  DockWorld w;
  w.open();
  w.key(window::KeyCode::Space, window::Key::named("Space"));
  w.key(window::KeyCode::Space, window::Key::named("Space"), true);
  w.step();
  w.key(window::KeyCode::Space, window::Key::named("Space"), true);
  w.settle();
  EXPECT_EQ(std::count(w.sent.begin(), w.sent.end(), C(C::TogglePlay{})), 1) << "repeats do not toggle again";
  w.run(C::Pause{});

  // The frame field holds the keyboard: the dock's keys stay out of it.
  const ecs::Entity field = w.single<dock::FrameField>();
  w.focus(field);
  w.sent.clear();
  w.key(window::KeyCode::Space, window::Key::named("Space"));
  w.key(window::KeyCode::End, window::Key::named("End"));
  w.key(window::KeyCode::BracketRight, window::Key::character("]"));
  w.settle();
  EXPECT_TRUE(w.sent.empty()) << w.sent.size() << " commands";
  EXPECT_FALSE(w.view().playing);
  // Escape still ends a drag under way, and the field lets go.
  w.view().drag_delta = 4;
  w.key(window::KeyCode::Escape, window::Key::named("Escape"));
  w.settle();
  EXPECT_EQ(std::count(w.sent.begin(), w.sent.end(), C(C::DragCancel{})), 1);
  EXPECT_FALSE(w.view().drag_delta);
  EXPECT_FALSE(w.world().get_resource<ui::InputFocus>()->get());

  // A pressed button holds the focus but takes no keys: Space plays.
  w.focus(w.single<dock::PlayButton>());
  w.sent.clear();
  w.key(window::KeyCode::Space, window::Key::named("Space"));
  w.settle();
  EXPECT_EQ(std::count(w.sent.begin(), w.sent.end(), C(C::TogglePlay{})), 1);
}

TEST(KeyframeDockWorld, TheFrameFieldReadsKeysTypedInTheFrameOfTheReturn) {
  DockWorld w;
  w.open();
  const ecs::Entity field = w.single<dock::FrameField>();
  w.focus(field);
  w.settle();
  // The field shows the playhead, "0"; a select-all and "150" typed in the
  // same frame as Return reach the field only after the dock reads it.
  auto& edits = w.world().init_resource<ui::TextEdits>();
  edits.push(field, ui::TextEdit{ui::TextEdit::Kind::SelectAll});
  edits.push(field, ui::TextEdit::insert("150"));
  w.key(window::KeyCode::Enter, window::Key::named("Enter"));
  w.settle();
  EXPECT_EQ(w.view().frame(), 150U);
  EXPECT_EQ(w.world().get<ui::EditableText>(field)->text, "150");
  EXPECT_FALSE(w.world().get_resource<ui::InputFocus>()->get());
}

// The lane value follows the playhead and a new write of the track.
TEST(KeyframeDockWorld, LaneValuesFollowThePlayheadAndTheStoredTrack) {
  namespace kf = tsr_model::keyframes;
  DockWorld w;
  const auto put = [&](double last) {
    kf::NumberTrack body;
    kf::NumKey a, b;
    a.frame = 0;
    a.value = 0;
    b.frame = 10;
    b.value = last;
    body.keys = {a, b};
    auto& studio = w.world().get_mut<tessarine::state::Studio>(w.document)->get();
    const auto owner = tsr_model::props::Owner::element(studio->deck.slides.at(0).elements.at(0).id);
    ASSERT_TRUE(kf::put(studio->props, owner,
                        kf::Track{kf::Body{std::move(body)}, kf::Address::property("x"), kf::Repeat::Hold}));
  };
  put(100);
  w.open();
  const auto value = [&] {
    const ecs::Entity e = w.single<dock::LaneValue>();
    return e.is_null() ? std::string("(none)") : w.world().get<ui::Text>(e)->text;
  };
  EXPECT_EQ(value(), "0");
  w.run(C::GoTo{5});
  EXPECT_EQ(value(), "50");
  put(300);
  w.settle();
  EXPECT_EQ(value(), "150") << "a new write of the track is read again";
}

}  // namespace
