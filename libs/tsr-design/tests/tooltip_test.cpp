// Tooltips: parsing, the wanted element, the delay and its exceptions,
// clicks, and where the bubble goes.
#include <gtest/gtest.h>

#include "design_app.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

using namespace tsr_design::tooltip;
using namespace std::chrono_literals;

// Each row pins one parsing rule. The text is split at the first bar only, so "Pipe | a | b" keeps
// "a | b" as its shortcut. Both halves lose their outer spaces, text without a bar is all label,
// and a leading bar leaves the label empty.
TEST(Tooltip, Parse) {
  struct Case { const char* text; const char* label; const char* shortcut; };
  const Case cases[] = {
      {"Undo | ⌘Z", "Undo", "⌘Z"},
      {"Undo|⌘Z", "Undo", "⌘Z"},
      {"  Pipe | a | b ", "Pipe", "a | b"},
      {"  Just a label  ", "Just a label", ""},
      {"|Ctrl+K", "", "Ctrl+K"},
  };
  for (const auto& c : cases) {
    const Tooltip t = Tooltip::parse(c.text);
    EXPECT_EQ(t.label, c.label) << c.text;
    EXPECT_EQ(t.shortcut, c.shortcut) << c.text;
    EXPECT_EQ(t.font_size, 11) << c.text;
    EXPECT_FALSE(t.immediate) << c.text;
  }
  // Unlike parse, new_ takes its text whole, so a bar stays in the label and no shortcut is split
  // off.
  const Tooltip whole = Tooltip::new_("Undo|⌘Z");
  EXPECT_EQ(whole.label, "Undo|⌘Z");
  EXPECT_TRUE(whole.shortcut.empty());
  const Tooltip sized = Tooltip::new_("Info").with_font_size(13).as_immediate();
  EXPECT_EQ(sized.font_size, 13);
  EXPECT_TRUE(sized.immediate);
}

// Gives every test a fresh app with an 800 by 600 primary window and an idle mouse. Tests change
// components or resources first and then call d.step, since the tooltip state reacts only when a
// frame runs.
class Tooltips : public ::testing::Test {
 protected:
  void SetUp() override {
    window::Window win;
    win.resolution = window::WindowResolution::logical(800, 600);
    w().spawn(win, window::PrimaryWindow{});
    w().insert_resource(window::MouseButtons{});
  }
  ecs::World& w() { return d.world(); }
  TooltipState& state() { return *w().get_resource<TooltipState>(); }
  // An element laid out at a logical rectangle.
  ecs::Entity element(Tooltip tip, ui::Rect r, bool hovered = true) {
    // Size and centre are filled in by hand, as a finished layout would leave them: {{100, 100},
    // {130, 124}} becomes a 30 by 24 node centred at (115, 112). Hovered is likewise set directly,
    // so no pointer has to be moved.
    ui::ComputedNode cn;
    cn.size = r.size();
    return w().spawn(ui::Node{}, std::move(tip), ui::Hovered{hovered}, cn,
                     ui::UiGlobalTransform{ui::Affine2::from_translation(r.center())});
  }
  // The pair in shown holds the hovered element first and its bubble row second. This helper copes
  // with nothing being shown, while row_top dereferences shown and may only be called after a
  // tooltip is known to be up.
  std::optional<ecs::Entity> shown_for() { return state().shown ? std::optional(state().shown->first) : std::nullopt; }
  // The bubble node of the shown row and its top.
  float row_top() { return w().get<ui::Node>(state().shown->second)->top.value; }
  // The button has to be down while the frame runs, so it is cleared and released only after the
  // step. Later steps then start with the button up and don't count as a held press.
  void click() {
    w().get_resource<window::MouseButtons>()->press(window::MouseButton::Left);
    d.step(16ms);
    w().get_resource<window::MouseButtons>()->clear();
    w().get_resource<window::MouseButtons>()->release(window::MouseButton::Left);
  }
  design_test::DesignApp d;
};

// The first 16 ms step picks up the hovered element and starts the wait. Counted from there, 300
// ms is too early and 300 + 200 = 500 ms is enough.
TEST_F(Tooltips, ShownAfterTheDelayNotBefore) {
  const ecs::Entity button = element(Tooltip::parse("Undo|⌘Z"), {{100, 100}, {130, 124}});
  d.step(16ms);
  d.step(300ms);
  EXPECT_FALSE(state().shown) << "not at 300 ms";
  d.step(200ms);
  ASSERT_EQ(shown_for(), button) << "at 500 ms";
  // The element's bottom edge is at 124 and the gap is 6, so the row starts at 130.
  EXPECT_FLOAT_EQ(row_top(), 124 + 6);
  EXPECT_EQ(w().get<ui::GlobalZIndex>(state().shown->second)->value, 1100);
  // Row: spacer, bubble, spacer; the bubble holds label and shortcut.
  const auto row = w().children(state().shown->second);
  ASSERT_EQ(row.size(), 3u);
  const ecs::Entity bubble = row[1];
  EXPECT_EQ(w().get<tsr_design::tokens::Bg>(bubble)->tok, tsr_design::tokens::Tok(54));
  EXPECT_EQ(w().get<ui::Node>(bubble)->height, ui::Val::px(22));
  const auto texts = w().children(bubble);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(w().get<ui::Text>(texts[0])->text, "Undo");
  EXPECT_EQ(w().get<ui::Text>(texts[1])->text, "⌘Z");
  EXPECT_EQ(w().get<tsr_design::tokens::Fg>(texts[1])->tok, tsr_design::tokens::Tok(56));
  EXPECT_EQ(w().get<ui::TextLayout>(texts[0])->linebreak, ui::LineBreak::NoWrap);
  // Leaving removes it at once.
  w().get_mut<ui::Hovered>(button)->get().value = false;
  d.step(16ms);
  EXPECT_FALSE(state().shown);
  EXPECT_FALSE(state().hover);
  EXPECT_EQ(w().children(bubble).size(), 0u) << "the row was despawned";
}

// All five elements are hovered and none is parented to another, so hierarchy can't decide. The
// button (30 by 30) beats the bar (400 by 40). The other three are smaller still and would win on
// size, but are passed over for an empty label, being invisible, and having zero width.
TEST_F(Tooltips, TheInnermostHoveredElementWins) {
  const ecs::Entity bar = element(Tooltip::new_("Toolbar"), {{0, 0}, {400, 40}});
  const ecs::Entity button = element(Tooltip::new_("Bold"), {{10, 5}, {40, 35}});
  const ecs::Entity empty = element(Tooltip::new_(""), {{12, 6}, {20, 20}});
  const ecs::Entity hidden = element(Tooltip::new_("Hidden"), {{12, 6}, {20, 20}});
  w().insert(hidden, ui::InheritedVisibility{false});
  const ecs::Entity flat = element(Tooltip::new_("Flat"), {{12, 6}, {12, 20}});
  (void)bar, (void)empty, (void)flat;
  d.step(16ms);
  d.step(500ms);
  EXPECT_EQ(shown_for(), button);
  w().get_mut<ui::Hovered>(button)->get().value = false;
  d.step(16ms);
  EXPECT_EQ(state().hover->first, bar) << "the larger ancestor takes its place";
}

TEST_F(Tooltips, ImmediateAndWarmTooltipsShowAtOnce) {
  // Starts unhovered because it is immediate and, at 20 by 20, smaller than A at 30 by 24. Hovered
  // from the start, it would be shown instead of A.
  const ecs::Entity info = element(Tooltip::new_("About this").as_immediate(), {{300, 300}, {320, 320}}, false);
  const ecs::Entity a = element(Tooltip::new_("A"), {{100, 100}, {130, 124}});
  d.step(16ms);
  d.step(500ms);
  ASSERT_EQ(shown_for(), a);
  // Within 0.5 s of a hide, the next tooltip shows in the same frame.
  w().get_mut<ui::Hovered>(a)->get().value = false;
  // B is spawned before the next step, so one frame sees A's hover end and B's begin. That is the
  // handover in which a warm tooltip skips the delay.
  const ecs::Entity b = element(Tooltip::new_("B"), {{140, 100}, {170, 124}});
  d.step(16ms);
  EXPECT_EQ(shown_for(), b);
  w().get_mut<ui::Hovered>(b)->get().value = false;
  d.step(16ms);
  // 600 ms outlasts the 0.5 s warm period. Without this wait the last check would pass for any
  // tooltip and prove nothing about the immediate flag.
  d.step(600ms);  // cold again
  w().get_mut<ui::Hovered>(info)->get().value = true;
  d.step(16ms);
  EXPECT_EQ(shown_for(), info) << "an immediate tooltip shows in the frame its element is wanted";
}

TEST_F(Tooltips, AClickHidesUntilThePointerLeaves) {
  const ecs::Entity button = element(Tooltip::new_("Save"), {{100, 100}, {130, 124}});
  d.step(16ms);
  d.step(500ms);
  ASSERT_EQ(shown_for(), button);
  click();
  EXPECT_FALSE(state().shown);
  // Far longer than the normal delay, so a click that merely restarted the timer would show the
  // tooltip again here.
  d.step(2000ms);
  d.step(16ms);
  EXPECT_FALSE(state().shown) << "not while the pointer stays";
  w().get_mut<ui::Hovered>(button)->get().value = false;
  d.step(16ms);
  // The pointer stays away long enough that no warm period can be left, so re-entry has to go
  // through the full delay: still hidden after 16 ms, shown after a further 500 ms.
  d.step(600ms);
  w().get_mut<ui::Hovered>(button)->get().value = true;
  d.step(16ms);
  EXPECT_FALSE(state().shown);
  d.step(500ms);
  EXPECT_EQ(shown_for(), button) << "re-entering shows it after the delay";
}

TEST_F(Tooltips, ASheetThatOpensHidesItAsAClickDoes) {
  // Each sheet takes an input hold when it opens; the frame holds around
  // popovers do not count.
  struct Case {
    const char* hold;
    bool hides;
  };
  for (const Case c : {Case{"export", true}, Case{"light-table", true}, Case{"script", true},
                       Case{"unsaved", true}, Case{"popover-key", false}, Case{"popover-close", false}}) {
    SCOPED_TRACE(c.hold);
    auto& popover = w().init_resource<tsr_design::popover::PopoverState>();
    // Removes the hold pushed in the previous round, so each case begins with none and the tooltip
    // can appear before its own hold is added.
    popover.holds.clear();
    const ecs::Entity button = element(Tooltip::new_("Export"), {{100, 100}, {130, 124}});
    d.step(16ms);
    d.step(600ms);
    ASSERT_EQ(shown_for(), button);
    // Pushing the name straight into the list stands for a sheet or popover opening; only the name
    // differs between cases, so it alone decides whether the tooltip hides.
    w().get_resource<tsr_design::popover::PopoverState>()->holds.push_back(c.hold);
    d.step(16ms);
    EXPECT_EQ(!state().shown, c.hides);
    // The pointer still rests on the button: the bubble stays away.
    d.step(2000ms);
    EXPECT_EQ(!state().shown, c.hides) << "while the pointer stays";
    // The button goes away and the warm period runs out, so the next round meets neither a
    // leftover tooltip nor a suppressed element.
    w().despawn(button);
    d.step(16ms);
    d.step(600ms);
  }
}

TEST_F(Tooltips, BubblePlacementKeepsInsideTheWindow) {
  // At the bottom edge the bubble goes above.
  const ecs::Entity low = element(Tooltip::new_("Low"), {{300, 570}, {340, 594}});
  d.step(16ms);
  d.step(500ms);
  ASSERT_EQ(shown_for(), low);
  // Below the element the bubble would end at 594 + 6 + 22 = 622, past the window's 600. Above it,
  // the top is 570 - 6 - 22 = 542.
  EXPECT_FLOAT_EQ(row_top(), 570 - 6 - 22);
  w().get_mut<ui::Hovered>(low)->get().value = false;
  d.step(16ms);
  d.step(600ms);
  // In the top-left corner the anchor is clamped to the row's start, 8 px in.
  const ecs::Entity corner = element(Tooltip::new_("Corner"), {{0, 0}, {10, 10}});
  d.step(16ms);
  d.step(500ms);
  ASSERT_EQ(shown_for(), corner);
  const ecs::Entity row = state().shown->second;
  EXPECT_EQ(w().get<ui::Node>(row)->left, ui::Val::px(8));
  // The row spans the window less 8 px on each side: 800 - 16 = 784. The spacers position the
  // bubble within it. The element's centre, x = 5, lies left of the row's start at 8, so the
  // leading spacer gets 0 and the trailing one all 784.
  EXPECT_EQ(w().get<ui::Node>(row)->width, ui::Val::px(784));
  EXPECT_EQ(w().get<ui::Node>(w().children(row)[0])->flex_basis, ui::Val::px(0));
  EXPECT_EQ(w().get<ui::Node>(w().children(row)[2])->flex_basis, ui::Val::px(784));
}

// The bubble's height follows the root font size: 22 px at 20 becomes 22 * 25 / 20 = 27.5 px at
// 25. The row is replaced, not resized, so an entity kept from before the change is dead
// afterwards.
TEST_F(Tooltips, ARemChangeRebuildsTheBubbleAtTheNewSize) {
  w().insert_resource(ui::RootFontSize{20});
  const ecs::Entity button = element(Tooltip::new_("Save"), {{100, 100}, {130, 124}});
  d.step(16ms);
  d.step(500ms);
  ASSERT_EQ(shown_for(), button);
  const ecs::Entity before = state().shown->second;
  EXPECT_EQ(w().get<ui::Node>(w().children(before)[1])->height, ui::Val::px(22));
  w().insert_resource(ui::RootFontSize{25});
  d.step(16ms);
  ASSERT_EQ(shown_for(), button) << "shown again in the same frame, being warm";
  EXPECT_FALSE(w().is_alive(before));
  EXPECT_EQ(w().get<ui::Node>(w().children(state().shown->second)[1])->height, ui::Val::px(27.5f));
}

// No step follows bring_to_rest, so the state, the row and the cursor holds must all be cleared by
// the call itself.
TEST_F(Tooltips, BringToRestClearsEverything) {
  const ecs::Entity button = element(Tooltip::new_("Save"), {{100, 100}, {130, 124}});
  d.step(16ms);
  d.step(500ms);
  ASSERT_EQ(shown_for(), button);
  const ecs::Entity row = state().shown->second;
  w().get_resource<CursorOverride>()->hold("stage", "grab");
  bring_to_rest(w());
  EXPECT_FALSE(state().shown);
  EXPECT_FALSE(state().hover);
  EXPECT_FALSE(w().is_alive(row));
  EXPECT_TRUE(w().get_resource<CursorOverride>()->holds.empty());
}

// The structure is complete when spawn_info returns, without a frame: a 20 px node carrying the
// tooltip, a 14 px icon node inside it, and below that the node with the tint.
TEST_F(Tooltips, InfoIconCarriesAnImmediateTooltip) {
  const ecs::Entity panel = w().spawn(ui::Node{});
  const ecs::Entity info = spawn_info(w(), panel, "What this does", IconTint::ghost);
  EXPECT_TRUE(w().get<Tooltip>(info)->immediate);
  EXPECT_EQ(w().get<Tooltip>(info)->label, "What this does");
  EXPECT_EQ(w().get<ui::Node>(info)->width, ui::Val::px(20));
  const ecs::Entity icon = w().children(info)[0];
  EXPECT_EQ(w().get<ui::Node>(icon)->width, ui::Val::px(14));
  // The tint's source is the outer info node, two levels up, not the icon node that directly
  // contains it.
  EXPECT_EQ(w().get<IconTint>(w().children(icon)[0])->source, info);
  // The last argument chooses the tint, so the same structure gets a different normal colour token
  // here.
  const ecs::Entity plain = spawn_info(w(), panel, "On accent", on_accent_tint);
  EXPECT_EQ(w().get<IconTint>(w().children(w().children(plain)[0])[0])->normal, tsr_design::tokens::Tok(22));
}

}  // namespace
