// The Curves and Clips tabs built by the mounted dock in a world: the curve
// toolbar's toggles and Bézier button, lanes sharing a range or normalised,
// Alt-click and the plot's "Add Key Here" menu, the dashed base curve under
// a modifier; on Clips, a keys-only row, a group's row after the slide's
// elements and the bars' clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "keyframes_dock_world.hpp"
#include "tessarine/keyframes/dock/curves.hpp"
#include "tessarine/keyframes/dock/modifiers.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_model/groups.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace {

namespace dock = tessarine::keyframes::dock;
namespace curves = tessarine::keyframes::dock::curves;
namespace clips = tessarine::keyframes::dock::clips;
namespace kf = tsr_model::keyframes;
namespace tokens = tsr_design::tokens;
using keyframes_test::DockWorld;
using tessarine::keyframes::KeySel;
using tessarine::keyframes::Tab;
using tsr_model::props::Owner;
using C = tessarine::keyframes::commands::KeyframeCommand;

// The curves plot is the body less the lane list and the ruler: 1048 × 178,
// laid out here at left 232 and top 411.
constexpr float kPlotLeft = 232, kPlotTop = 411, kPlotWidth = 1048, kPlotHeight = 178;

// A dock world opened on its test deck, with helpers that write tracks, press and click, and count
// what is drawn. put() writes straight to the props without stepping the world, so a test must
// settle or run a command before it reads any nodes. Clicks and presses are triggered on the
// entity itself and settle on their own.
struct CurvesWorld : DockWorld {
  CurvesWorld() {
    // The document has to be open before the first element's id can be read from its deck.
    open();
    owner = element(0);
  }
  tessarine::state::Studio& studio() {
    return world().get_mut<tessarine::state::Studio>(document)->get();
  }
  // Position in the first slide's element list; an index past its end throws.
  Owner element(std::size_t i) {
    return Owner::element(studio()->deck.slides.at(0).elements.at(i).id);
  }
  // Stores a number track on the given owner, with the keys in the order given. A failed assertion
  // returns from this helper only, so the test goes on.
  void put(Owner o, const std::string& property,
           std::vector<std::pair<std::uint32_t, double>> keys) {
    kf::NumberTrack body;
    for (const auto& [f, v] : keys) {
      kf::NumKey k;
      k.frame = f;
      k.value = v;
      body.keys.push_back(k);
    }
    ASSERT_TRUE(kf::put(studio()->props, o,
                        kf::Track{kf::Body{std::move(body)}, kf::Address::property(property)}));
  }
  void put(const std::string& property, std::vector<std::pair<std::uint32_t, double>> keys) {
    put(owner, property, std::move(keys));
  }
  // A copy of the stored track, to be written back with kf::put after a change. The property must
  // already have a track, as the lookup is not checked.
  kf::Track stored(const std::string& property) {
    return kf::track(studio()->props, owner, kf::Address::property(property))->track;
  }
  KeySel key(const std::string& property, std::uint32_t frame) {
    return {owner, kf::Address::property(property), frame};
  }
  void curves_tab() { run(C::Tab{Tab::Curves}); }
  // The plot background, laid out where the plot sits.
  ecs::Entity background() {
    const ecs::Entity bg = single<curves::PlotBackground>();
    // Without a plot there is nothing to lay out, and the null entity goes back for the caller to
    // check. Otherwise the size and centre are set by hand, as the press and right-click positions
    // are read against them.
    if (!bg.is_null())
      ui_test::lay_out(world(), bg, {kPlotWidth, kPlotHeight},
                       {kPlotLeft + kPlotWidth / 2, kPlotTop + kPlotHeight / 2});
    return bg;
  }
  void press_plot(float x, float y, bool alt) {
    const ecs::Entity bg = background();
    // Alt is read from the key input resource, not from the event, so it has to be set before the
    // press is triggered. Clearing it in the other case keeps a plain press plain.
    auto& keys = world().resource_mut<window::KeyCodeInput>()->get();
    if (alt)
      keys.press(window::KeyCode::AltLeft);
    else
      keys.release(window::KeyCode::AltLeft);
    ui::Pointer<ui::Press> event;
    event.hit = bg;
    // The position is in window coordinates, so callers add the plot's left and top themselves.
    event.pointer_location.position = {x, y};
    event.event.button = ui::PointerButton::Primary;
    world().trigger_targets(event, bg);
    // Alt is let go before the world settles, so it cannot affect the frames after this press or
    // the next one.
    world().resource_mut<window::KeyCodeInput>()->get().release(window::KeyCode::AltLeft);
    settle();
  }
  // The menus a right-click at (x, y) on the plot background opens.
  std::vector<tsr_design::popover::OpenMenuAt> right_click(float x, float y) {
    const ecs::Entity bg = background();
    world().write_message(tsr_design::context::ContextClick{bg, {x, y}});
    // A fresh cursor would also return menus opened earlier, so these are read and dropped before
    // the first step.
    ecs::MessageCursor<tsr_design::popover::OpenMenuAt> menus;
    if (auto* q = world().messages<tsr_design::popover::OpenMenuAt>())
      menus.read(*q, [](const auto&) {});
    std::vector<tsr_design::popover::OpenMenuAt> out;
    // The queue is read after each of the three steps, so a menu counts whichever of these frames
    // it opens in.
    for (int i = 0; i < 3; ++i) {
      step();
      if (auto* q = world().messages<tsr_design::popover::OpenMenuAt>())
        menus.read(*q, [&](const tsr_design::popover::OpenMenuAt& m) { out.push_back(m); });
    }
    return out;
  }
  // The key points of a lane with their node's top.
  std::vector<std::pair<std::uint32_t, float>> point_tops(const std::string& property) {
    // Only chips with a transform count as points of the plot. The pairs are sorted by frame,
    // because the query's order says nothing about time.
    std::vector<std::pair<std::uint32_t, float>> out;
    for (auto [e, chip, n] : world().query<ecs::Entity, const dock::KeyChip, const ui::Node>())
      if (chip.key.address == kf::Address::property(property) && world().get<ui::UiTransform>(e))
        out.emplace_back(chip.key.frame, n.top.value);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The plot's line pieces drawn in a token, by thickness.
  std::size_t pieces(tokens::Tok token, float thickness) {
    // A line piece is a node whose height is the line's thickness. Asking for the token, the exact
    // height, the pickable and the transform together keeps other nodes in the same colour out of
    // the count.
    std::size_t n = 0;
    for (auto [e, bg, node] : world().query<ecs::Entity, const tokens::Bg, const ui::Node>())
      if (bg.tok == token && node.height == ui::Val::px(thickness) &&
          world().get<ui::Pickable>(e) && world().get<ui::UiTransform>(e))
        ++n;
    return n;
  }
  // Searches the entity and everything below it for a text that matches the label exactly.
  bool holds_text(ecs::Entity e, std::string_view label) {
    if (const auto* t = world().get<ui::Text>(e); t && t->text == label) return true;
    for (const ecs::Entity c : world().children(e))
      if (holds_text(c, label)) return true;
    return false;
  }
  ecs::Entity labelled_button(std::string_view label) {
    // The buttons are gathered first, so the query is finished before the search walks through
    // their children.
    std::vector<ecs::Entity> buttons;
    for (auto [e, b] :
         world().query<ecs::Entity, const tsr_design::form::controls::buttons::FormButton>())
      buttons.push_back(e);
    for (const ecs::Entity e : buttons)
      if (holds_text(e, label)) return e;
    // No match gives the null entity, which callers check before they click.
    return ecs::Entity::null();
  }
  void click(ecs::Entity e, ui::PointerButton button = ui::PointerButton::Primary) {
    ui::Pointer<ui::Click> event;
    event.hit = e;
    event.event.button = button;
    world().trigger_targets(event, e);
    settle();
  }

  Owner owner;
};

TEST(KeyframeCurvesWorld,
     TheToolbarTogglesFollowTheTabAndBezierGivesTheSelectedKeysAutomaticHandles) {
  CurvesWorld w;
  w.put("x", {{0, 0}, {30, 90}, {60, 0}});
  w.settle();
  ecs::Entity normalised = ecs::Entity::null();
  for (auto [e, b] : w.world().query<ecs::Entity, const curves::CurveToolbarButton>())
    if (b.flag == curves::CurveToolbarButton::Normalised) normalised = e;
  ASSERT_FALSE(normalised.is_null());
  // A missing component reads the same as one that is set to false.
  const auto state = [&] {
    const auto* selected = w.world().get<tokens::Selected>(normalised);
    const auto* disabled = w.world().get<tokens::Disabled>(normalised);
    return std::pair{selected && selected->value, disabled && disabled->value};
  };
  // Counts the controls laid out as flex; hidden ones stay in the world and differ only in their
  // display.
  const auto groups_shown = [&] {
    std::size_t shown = 0;
    for (const ecs::Entity e : w.marked<curves::CurveEditControls>())
      shown += w.node(e).display == ui::Display::Flex ? 1 : 0;
    return shown;
  };
  // On Keys, even with the flag on: disabled, not selected, the group hidden.
  w.view().normalized = true;
  w.settle();
  EXPECT_EQ(state(), std::pair(false, true));
  EXPECT_EQ(groups_shown(), 0U);
  w.curves_tab();
  EXPECT_EQ(state(), std::pair(true, false)) << "selected on Curves with the flag on";
  EXPECT_EQ(groups_shown(), 2U) << "the toolbar row and its edit group";
  w.click(normalised);
  EXPECT_FALSE(w.view().normalized) << "a click on the toggle turns the flag off";
  EXPECT_EQ(state(), std::pair(false, false));
  // Clips treats the toggle as Keys does: it is disabled and its controls are hidden.
  w.run(C::Tab{Tab::Clips});
  EXPECT_EQ(state(), std::pair(false, true));
  EXPECT_EQ(groups_shown(), 0U);

  // "Bézier" on the selected keys 0 and 30: automatic handles, 60 untouched.
  w.curves_tab();
  // The key at 60 is left out on purpose, to show that the button works on the selection and not
  // on the whole track.
  w.run(C::SelectKeys{{w.key("x", 0), w.key("x", 30)}});
  const ecs::Entity bezier = w.labelled_button("B\u00e9zier");
  ASSERT_FALSE(bezier.is_null());
  w.click(bezier);
  const auto track = w.stored("x");
  using M = deck_anim::handles::CurveHandleMode;
  EXPECT_EQ(track.handle_mode(0), M::Automatic);
  EXPECT_EQ(track.handle_mode(30), M::Automatic);
  EXPECT_NE(track.handle_mode(60), M::Automatic);
  // Automatic handles need a Bézier segment to act on, so the button has to change the
  // interpolation along with the mode.
  const auto interp = track.interpolation(0);
  ASSERT_TRUE(interp);
  EXPECT_EQ(interp->code(), deck_anim::types::KeyframeInterpolation::BezierCode);
}

TEST(KeyframeCurvesWorld, LanesShareTheWidestRangeAndEachFillsThePlotWhenNormalised) {
  CurvesWorld w;
  // The two lanes differ in range by a factor of 100, so a shared scale and separate ones give
  // clearly different heights.
  w.put("x", {{0, 0}, {30, 1}});
  w.put("y", {{0, 0}, {30, 100}});
  w.curves_tab();
  ASSERT_EQ(w.marked<curves::CurvePlot>().size(), 1U);
  // inset 12, band 154: value v of 0..100 at 12 + 154 × (1 − v / 100), less
  // the point's half size 5.
  const auto top = [](double v, double high) {
    // With a high of 100, value 0 gives 12 + 154 - 5 = 161 and value 100 gives 7. Value 1 gives
    // 159.46 on the shared scale but 7 on its own.
    return static_cast<float>(12 + 154 * (1 - v / high) - 5);
  };
  using Tops = std::vector<std::pair<std::uint32_t, float>>;
  EXPECT_EQ(w.point_tops("y"), (Tops{{0, top(0, 100)}, {30, top(100, 100)}}));
  const auto x = w.point_tops("x");
  ASSERT_EQ(x.size(), 2U);
  EXPECT_FLOAT_EQ(x[0].second, top(0, 100));
  EXPECT_FLOAT_EQ(x[1].second, top(1, 100)) << "0..1 drawn against the shared 0..100";
  w.run(C::ToggleNormalized{});
  EXPECT_EQ(w.point_tops("x"), (Tops{{0, top(0, 1)}, {30, top(1, 1)}}))
      << "its own 0..1 fills the height";
  // The range of y was already the widest, so normalising leaves its points where they were.
  EXPECT_EQ(w.point_tops("y"), (Tops{{0, top(0, 100)}, {30, top(100, 100)}}));
}

TEST(KeyframeCurvesWorld, AltClickInsertsAtTheRoundedFrameWithinTheLimitAndAPlainPressDoesNot) {
  CurvesWorld w;
  w.put("x", {{0, 0}, {30, 90}});
  w.curves_tab();
  ASSERT_FALSE(w.background().is_null());
  // Positions below are written as frames times this zoom, after the 10 px in front of frame 0.
  const float zoom = w.view().zoom;
  // At the top of the value band: the range's high value, 90.
  w.press_plot(kPlotLeft + 10 + 2.5F * zoom, kPlotTop + 12, true);
  auto track = w.stored("x");
  ASSERT_TRUE(track.has_key(3)) << "2.5 rounds away from zero";
  // The line from 0 to 90 passes frame 3 at 9, so a value of 90 proves that the key took its
  // height from the pointer and not from the curve.
  EXPECT_NEAR(track.sample_base(3).as_f64().value_or(-1), 90, 1e-6);
  EXPECT_FALSE(w.view().gesture) << "the insert starts no gesture";

  // Past frame 18000: the scroll takes the plot's left edge to 17990.
  w.view().scroll = 17990;
  w.settle();
  w.press_plot(kPlotLeft + 10 + 50 * zoom, kPlotTop + 80, true);
  EXPECT_TRUE(w.stored("x").has_key(18000));
  // The last key is the one at the limit, so nothing was stored beyond it.
  EXPECT_EQ(w.stored("x").frames().back(), 18000U);

  // Without Alt the press starts the lane press and adds nothing.
  w.view().scroll = 0;
  // Settling after the scroll brings the plot back to frame 0 before the next position is worked
  // out.
  w.settle();
  const auto before = w.stored("x").frames();
  // The Alt-clicks above sent insert commands of their own, which would spoil the search below.
  w.sent.clear();
  w.press_plot(kPlotLeft + 10 + 10 * zoom, kPlotTop + 40, false);
  EXPECT_EQ(w.stored("x").frames(), before);
  EXPECT_TRUE(std::none_of(w.sent.begin(), w.sent.end(), [](const C& c) {
    return std::holds_alternative<C::InsertPoint>(c.value);
  }));
}

TEST(KeyframeCurvesWorld, ARightClickOffersOnlyAddKeyHereWithAnActiveNumberLane) {
  CurvesWorld w;
  w.put("x", {{0, 0}, {30, 90}});
  w.curves_tab();
  const float zoom = w.view().zoom;
  // 12 frames from the start and at the upper edge of the value band, hence frame 12 and value 90
  // in the command. The only number lane is the active one without being focused.
  const auto menus = w.right_click(kPlotLeft + 10 + 12 * zoom, kPlotTop + 12);
  ASSERT_EQ(menus.size(), 1U);
  ASSERT_EQ(menus[0].items.size(), 1U);
  EXPECT_EQ(menus[0].items[0].label, "Add Key Here");
  EXPECT_EQ(menus[0].items[0].shortcut, "");
  ASSERT_TRUE(menus[0].items[0].action);
  // The item carries the finished command, so the frame and the value are fixed when the menu
  // opens and not when it is chosen.
  const auto* insert = menus[0].items[0].action->get<C>();
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(*insert, C(C::InsertPoint{w.key("x", 12), 90}));

  // Two number lanes, neither focused: no lane takes keys, no menu opens.
  w.put("y", {{0, 5}, {30, 6}});
  w.settle();
  EXPECT_TRUE(w.right_click(kPlotLeft + 10 + 12 * zoom, kPlotTop + 12).empty());
}

TEST(KeyframeCurvesWorld, AnEnabledModifierDrawsAThinDashedBaseCurveUnderTheSolidOne) {
  CurvesWorld w;
  w.put("x", {{0, 0}, {120, 90}});
  w.curves_tab();
  const tokens::Tok colour(curves::lane_token(0));
  // The plot is 1048 px wide with 10 px before frame 0, which leaves 1038 px and about 259 pieces
  // of 4 px.
  const std::size_t solid = w.pieces(colour, 2);
  EXPECT_GT(solid, 200U) << "one piece per 4 px over 1038 px";
  EXPECT_EQ(w.pieces(colour, 1), 0U) << "no base curve without a modifier";

  auto track = w.stored("x");
  namespace mod = tsr_model::keyframes::modifiers;
  // Enabled from the start, since only an enabled modifier makes the drawn curve differ from its
  // base.
  std::get<kf::NumberTrack>(track.body.value)
      .modifiers.push_back(
          mod::Modifier{1, true, mod::Blend::Add, mod::ModifierEffect::function()});
  ASSERT_TRUE(kf::put(w.studio()->props, w.owner, track));
  w.settle();
  // 1038 / 6 = 173 steps, a piece to every odd sample: 87 dashes.
  EXPECT_EQ(w.pieces(colour, 1), 87U);
  // The modified curve is sampled at the same steps as before, so the number of solid pieces does
  // not change.
  EXPECT_EQ(w.pieces(colour, 2), solid);

  // The local copy still holds the modifier, so it is switched off there and the whole track is
  // stored again.
  std::get<kf::NumberTrack>(track.body.value).modifiers[0].enabled = false;
  ASSERT_TRUE(kf::put(w.studio()->props, w.owner, track));
  w.settle();
  EXPECT_EQ(w.pieces(colour, 1), 0U) << "a disabled modifier leaves the solid curve alone";
}

TEST(KeyframeCurvesWorld, SelectVisibleOnCurvesTakesThePlottedLanesKeysOnly) {
  CurvesWorld w;
  w.put("x", {{0, 0}, {30, 90}});
  // A lane with a single key still counts as plotted, and its key is selected with the others.
  w.put("y", {{5, 0}});
  kf::Track colour{
      kf::Body{kf::ColorTrack{{kf::ColorKey{0, std::nullopt}, kf::ColorKey{10, std::nullopt}}}},
      kf::Address::property("fill")};
  ASSERT_TRUE(kf::put(w.studio()->props, w.owner, colour));
  w.curves_tab();
  w.run(C::SelectVisible{});
  const std::set<KeySel> plotted{w.key("x", 0), w.key("x", 30), w.key("y", 5)};
  EXPECT_EQ(w.view().selection, plotted) << "the colour lane is never plotted";
  w.run(C::Tab{Tab::Keyframes});
  w.run(C::SelectVisible{});
  // The three number keys and the two colour keys.
  EXPECT_EQ(w.view().selection.size(), 5U) << "on Keys every listed lane's keys";
}

TEST(KeyframeCurvesWorld, TheModifierButtonsWaitForANumberLane) {
  CurvesWorld w;
  w.curves_tab();
  w.run(C::ToggleModifiers{});
  namespace modifiers = tessarine::keyframes::dock::modifiers;
  EXPECT_EQ(w.node(w.single<modifiers::Sidebar>()).display, ui::Display::Flex);
  // One entry per add button; a button without the component counts as enabled.
  const auto disabled = [&] {
    std::vector<bool> out;
    for (const ecs::Entity e : w.marked<modifiers::AddButton>()) {
      const auto* d = w.world().get<tokens::Disabled>(e);
      out.push_back(d && d->value);
    }
    return out;
  };
  EXPECT_EQ(disabled(), (std::vector<bool>{true, true})) << "no numeric lane";
  w.put("x", {{0, 0}, {30, 90}});
  w.settle();
  EXPECT_EQ(disabled(), (std::vector<bool>{false, false}));
  // The sidebar's flag is still on here. It is the change of tab that hides it.
  w.run(C::Tab{Tab::Keyframes});
  EXPECT_EQ(w.node(w.single<modifiers::Sidebar>()).display, ui::Display::None) << "Curves only";
}

// Clips on "# Builds" and its three builds: the heading has no build.
TEST(KeyframeClipsWorld, AKeysOnlyRowAGroupRowAfterTheElementsAndBarClicks) {
  CurvesWorld w;
  const Owner heading = w.element(0);
  w.put(heading, "x", {{0, 0}, {30, 90}});
  auto& props = w.studio()->props;
  // The group's id stands in for an element id below: it serves as the owner of a track and later
  // as the id of its row.
  const std::uint64_t group = tsr_model::groups::fresh_id(props).value();
  ASSERT_TRUE(tsr_model::groups::set_parent(props, w.element(1).id, group));
  // One key on the group itself is what gives it a row of its own.
  w.put(Owner::element(group), "opacity", {{12, 0}});
  w.run(C::Tab{Tab::Clips});

  const auto rows = clips::element_lanes(w.studio());
  const auto& elements = w.studio()->deck.slides.at(0).elements;
  // One row for each element of the slide, built or not, and one for the group.
  ASSERT_EQ(rows.size(), elements.size() + 1);
  EXPECT_EQ(rows.front().element, heading.id);
  EXPECT_TRUE(rows.front().clips.empty());
  EXPECT_EQ(rows.back().element, group) << "the group comes after the slide's elements";
  EXPECT_EQ(rows.back().index, elements.size());
  EXPECT_EQ(rows.back().keys.size(), 1U);

  // The row nodes: children of the rows container, in row order.
  const ecs::Entity list = w.single<clips::ClipRows>();
  // A copy of the child list, so the loops and indexes below do not depend on the live one.
  const std::vector<ecs::Entity> row_nodes(w.world().children(list).begin(),
                                           w.world().children(list).end());
  ASSERT_EQ(row_nodes.size(), rows.size());
  EXPECT_EQ(w.node(row_nodes.front()).height, ui::Val::px(25)) << "keys only: 24 and its border";
  EXPECT_EQ(w.node(row_nodes.back()).height, ui::Val::px(25));
  // The key diamonds are two levels down: a row holds cells and a cell holds the diamonds.
  const auto diamond_tops = [&](ecs::Entity row) {
    std::vector<ui::Val> tops;
    for (const ecs::Entity cell : w.world().children(row))
      for (const ecs::Entity c : w.world().children(cell))
        if (w.world().get<clips::ClipKey>(c)) tops.push_back(w.node(c).top);
    return tops;
  };
  // A diamond reaches 4 px above its centre, so a centre at 12 puts its top at 8.
  EXPECT_EQ(diamond_tops(row_nodes.front()), (std::vector<ui::Val>{ui::Val::px(8), ui::Val::px(8)}))
      << "centred at 12";
  EXPECT_EQ(diamond_tops(row_nodes.back()), (std::vector<ui::Val>{ui::Val::px(8)}));
  // A built element with keys: one sub-row and the key strip, 38 px.
  w.put(w.element(2), "x", {{0, 0}, {30, 90}});
  w.settle();
  // The rows are looked up again after settling, since the new keys change what the third one
  // holds.
  const std::vector<ecs::Entity> again(w.world().children(w.single<clips::ClipRows>()).begin(),
                                       w.world().children(w.single<clips::ClipRows>()).end());
  ASSERT_EQ(again.size(), rows.size());
  // One sub-row of 24, the key strip of 14 and the border of 1.
  EXPECT_EQ(w.node(again[2]).height, ui::Val::px(39));
  // The strip runs from 24 to 38, so its middle is 31 and the top of a diamond is 31 - 4 = 27.
  EXPECT_EQ(diamond_tops(again[2]), (std::vector<ui::Val>{ui::Val::px(27), ui::Val::px(27)}))
      << "(24 + 38) / 2";

  // A secondary click on a bar sends nothing; a primary one rehearses, then
  // moves the playhead to the bar's start.
  const ecs::Entity bar = w.marked<clips::ClipBar>().at(0);
  // Read before any click, so the value does not depend on the bar still being there afterwards.
  const double start = w.world().get<clips::ClipBar>(bar)->start;
  w.sent.clear();
  w.click(bar, ui::PointerButton::Secondary);
  EXPECT_TRUE(w.sent.empty());
  EXPECT_FALSE(w.view().rehearse);
  w.click(bar);
  ASSERT_GE(w.sent.size(), 2U);
  // The order is part of the check: rehearsal is switched on first, then the playhead moves to the
  // bar's start.
  EXPECT_EQ(w.sent[0], C(C::Rehearse{true}));
  EXPECT_EQ(w.sent[1], C(C::GoTo{start}));
  EXPECT_TRUE(w.view().rehearse);
}

TEST(KeyframeClips, BarWidthsAndTheirTriggerNames) {
  // A bar is as wide as its frames times the zoom, 10 × 6 = 60, but at least 14 px, so that a clip
  // without length can still be seen and clicked.
  EXPECT_FLOAT_EQ(clips::bar_width(6, 0), 14) << "a video start";
  EXPECT_FLOAT_EQ(clips::bar_width(6, 10), 60);
  // "Arrival" needs 5 × 7 + 24 = 59 px; "Click" 49.
  EXPECT_FALSE(clips::shows_name(40, 3));
  EXPECT_TRUE(clips::shows_name(59, 3));
  EXPECT_TRUE(clips::shows_name(49, 0));
  // The needed width itself is enough, as 49 shows the name and 48.5 does not.
  EXPECT_FALSE(clips::shows_name(48.5F, 0));
}

}  // namespace
