// Elided labels, overlay-scrollbar geometry and scroll reveals.
#include <gtest/gtest.h>

#include "tsr_design/elide.hpp"
#include "tsr_design/scrollbar.hpp"
#include "tsr_design/wake.hpp"
#include "ui/text.hpp"

namespace {

using namespace tsr_design::elide;
using tsr_design::scrollbar::OverlayScrollbar;
using tsr_design::scrollbar::ScrollGeometry;

// Every character (and the ellipsis) 10 px wide.
float measure(const Elide& e) {
  // Counts UTF-8 characters, not bytes: continuation bytes have the form 10xxxxxx and add nothing,
  // so the three-byte ellipsis counts once. Nineteen letters and the ellipsis come to 20
  // characters, or 200 px.
  const std::string shown = e.render();
  std::size_t n = 0;
  for (char c : shown) n += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
  return 10.0f * static_cast<float>(n);
}

// Plays the part of the layout pass: each call to `probe` gets the width of what `render` gives at
// that moment, and `Render` means the text changed or still has to be measured. Forty characters
// are 400 px wide in a 200 px container, so the text must be cut.
TEST(Elide, SearchesOneProbeAtATime) {
  Elide e = Elide::new_(std::string(40, 'x'));
  EXPECT_EQ(e.shown, 40u);
  EXPECT_EQ(probe(e, measure(e), 200, 200), Probe::Render) << "fresh: shown whole and measured first";
  EXPECT_EQ(e.shown, 40u);
  EXPECT_EQ(probe(e, measure(e), 200, 200), Probe::Render);
  // 40 × 200 / 400 = 20, but with the ellipsis that renders 21 characters, or 210 px. The
  // proportional guess leaves the ellipsis out, so the search still has to step down.
  EXPECT_EQ(e.shown, 20u) << "the first guess is proportional";
  // The counter bounds both searches and is not reset between them, so the limit of 30 further
  // down includes the probes spent here. Without a bound, a search that never settles would hang
  // the test.
  int probes = 0;
  while (probe(e, measure(e), 200, 200) == Probe::Render) ASSERT_LT(++probes, 10);
  EXPECT_EQ(e.shown, 19u) << "19 characters and the ellipsis fill 200 px";
  EXPECT_EQ(e.render(), std::string(19, 'x') + "\u2026");
  // A wider container restarts the search from the current count.
  EXPECT_EQ(probe(e, measure(e), 300, 300), Probe::Render);
  while (probe(e, measure(e), 300, 300) == Probe::Render) ASSERT_LT(++probes, 30);
  // 29 letters and the ellipsis are 30 characters, exactly 300 px: a text that just fills the
  // container counts as fitting.
  EXPECT_EQ(e.shown, 29u);
}

TEST(Elide, FittingTextIsNeverShortened) {
  Elide e = Elide::new_("Short");
  EXPECT_EQ(probe(e, 50, 200, 200), Probe::Render);
  EXPECT_EQ(probe(e, 50, 200, 200), Probe::Settled);
  EXPECT_EQ(e.render(), "Short");
  EXPECT_EQ(probe(e, 50, 200, 0), Probe::Skipped) << "no parent width";
}

// The text has 8 characters in 9 bytes, since é takes two. Counts and cuts must go by character,
// or a cut could split the é.
TEST(Elide, RenderAndSet) {
  Elide e = Elide::new_("ab   cdé");
  EXPECT_EQ(e.total(), 8u);
  e.shown = 4;
  EXPECT_EQ(e.render(), "ab\u2026") << "trailing spaces go before the ellipsis";
  e.shown = 0;
  EXPECT_EQ(e.render(), "\u2026");
  e.shown = 7;
  EXPECT_EQ(e.render(), "ab   cd\u2026");
  // Cleared by hand so that the later `EXPECT_TRUE(e.fresh)` can only pass if setting a different
  // text raises the flag again.
  e.fresh = false;
  e.set("ab   cdé");
  EXPECT_EQ(e.shown, 7u) << "the same text changes nothing";
  e.set("new");
  EXPECT_EQ(e.shown, 3u);
  // The upper bound of the search sits one past the three characters, so showing the whole text is
  // still a candidate.
  EXPECT_EQ(e.high, 4u);
  EXPECT_TRUE(e.fresh);
  EXPECT_EQ(e.full(), "new");
}

// Calls `fit` by hand with a fixed layout result. The first call only asks for a measurement and
// keeps two frames coming; the second uses the 400 px width to shorten the text.
TEST(Elide, FitSystemReplacesTheTextAndKeepsFramesComing) {
  ecs::World world;
  world.insert_resource(tsr_design::wake::Wake{});
  ui::ComputedNode box;
  box.size = {200, 20};
  const ecs::Entity parent = world.spawn(box);
  const ecs::Entity label = world.spawn(ui::Text{std::string(40, 'y')}, Elide::new_(std::string(40, 'y')), box);
  world.set_parent(label, parent);
  ui::TextLayoutInfo info;
  info.size = {400, 20};
  world.insert(label, info);
  fit(world);
  EXPECT_EQ(world.get<ui::Text>(label)->text, std::string(40, 'y'));
  EXPECT_EQ(world.get_resource<tsr_design::wake::Wake>()->frames_left, 2u);
  fit(world);
  // The layout info still says 400 px, as no text layout runs here, so the result is the first
  // guess of 20 and not the settled 19 that new measurements would lead to.
  EXPECT_EQ(world.get<ui::Text>(label)->text, std::string(20, 'y') + "\u2026");
}

// The view is 300 × 100. The thumb's length is 100 × 100 / content, at least 24, and its top runs
// over what is left of the track. Content of 150 gives 66.67 px of thumb and 33.33 px of travel
// for an offset range of 50.
TEST(Scrollbar, Thumbs) {
  struct Case { float content, offset, top, length; };
  const Case cases[] = {
      {1000, 0, 0, 24},       // 100 × 100 / 1000 = 10, below the minimum
      {150, 0, 0, 66.6667f},
      {150, 50, 33.3333f, 66.6667f},
      {150, 500, 33.3333f, 66.6667f},  // offsets past the range clamp
      {80, 0, 0, 100},        // no overflow
  };
  for (const auto& c : cases) {
    const ScrollGeometry g{0, 0, 300, 100, c.content, c.offset};
    const ui::Rect t = g.thumb();
    EXPECT_NEAR(t.min.y, c.top, 1e-3) << c.content << " at " << c.offset;
    EXPECT_NEAR(t.height(), c.length, 1e-3) << c.content << " at " << c.offset;
    // The thumb is 6 px wide and ends 3 px short of the view's right edge at 300, whatever the
    // content.
    EXPECT_FLOAT_EQ(t.min.x, 291);
    EXPECT_FLOAT_EQ(t.max.x, 297);
  }
}

TEST(Scrollbar, Dragging) {
  ScrollGeometry g{0, 0, 300, 100, 400, 0};  // a 25 px thumb over 75 px of travel
  OverlayScrollbar bar;
  EXPECT_FALSE(bar.press(g, {280, 50})) << "outside the hot zone";
  EXPECT_FALSE(bar.drag_to(g, 50));
  // The track below the thumb: the thumb's centre follows the pointer.
  ASSERT_TRUE(bar.press(g, {295, 80}));
  // Half of the 25 px thumb. A press on the bare track grabs the thumb by its middle, so the first
  // drag moves it under the pointer.
  EXPECT_FLOAT_EQ(bar.grab, 12.5f);
  EXPECT_TRUE(bar.held(g, std::nullopt));
  for (float y : {80.0f, 50.0f, 30.0f}) {
    // For the pointer at 50 the thumb's top is 50 − 12.5 = 37.5, and the offset is 37.5 / 75 × 300
    // = 150. The offset is written back because the bar only computes it and the geometry stays
    // the caller's.
    g.offset = *bar.drag_to(g, y);
    EXPECT_NEAR(g.thumb().center().y, y, 1e-3) << y;
  }
  EXPECT_FLOAT_EQ(*bar.drag_to(g, 500), 300) << "clamped at the end";
  EXPECT_TRUE(bar.release());
  EXPECT_FALSE(bar.release());
  // On the thumb the grab point is kept.
  g.offset = 0;
  ASSERT_TRUE(bar.press(g, {295, 5}));
  EXPECT_FLOAT_EQ(bar.grab, 5);
  // With the grab point at 5, the pointer at 42.5 puts the thumb's top at 37.5. Recentring on the
  // press would have made the thumb jump.
  g.offset = *bar.drag_to(g, 5 + 37.5f);
  EXPECT_NEAR(g.thumb().min.y, 37.5f, 1e-3);
  EXPECT_EQ(bar.color(tsr_design::tokens::Theme::light()), tsr_design::tokens::tok(16, false));
  bar.release();
  EXPECT_EQ(bar.color(tsr_design::tokens::Theme::light()), tsr_design::tokens::tok(59, false));
}

// The bar remembers the last offset and when it changed, so these calls depend on their order and
// on rising times. The change to 10 seen at 2.0 s still shows the bar at 2.7 s but no longer at
// 2.9 s.
TEST(Scrollbar, VisibilityAndNoOverflow) {
  ScrollGeometry g{0, 0, 300, 100, 150, 0};
  OverlayScrollbar bar;
  EXPECT_TRUE(bar.visible(g, 0.5f, std::nullopt)) << "shown for the first second";
  EXPECT_FALSE(bar.visible(g, 1.5f, std::nullopt));
  g.offset = 10;
  EXPECT_TRUE(bar.visible(g, 2.0f, std::nullopt));
  EXPECT_TRUE(bar.visible(g, 2.7f, std::nullopt));
  EXPECT_FALSE(bar.visible(g, 2.9f, std::nullopt));
  EXPECT_TRUE(bar.visible(g, 3.0f, ui::Vec2{299, 50})) << "hovering the hot zone";
  const ScrollGeometry fits{0, 0, 300, 100, 90, 0};
  OverlayScrollbar idle;
  EXPECT_FALSE(idle.visible(fits, 0.1f, ui::Vec2{299, 50}));
  EXPECT_FALSE(idle.press(fits, {299, 50}));
}

TEST(Scroll, RevealOffset) {
  struct Case { const char* name; float t, b, want; };
  const Case cases[] = {
      {"inside", 120, 150, 0},   {"above", 80, 110, -20},  {"below", 180, 230, 30},
      {"taller than the view, top inside", 120, 260, 20},
  };
  // The view spans 100 to 200. The tall case spans 120 to 260: aligning its bottom would scroll by
  // 60 and push its top out of view, so the top is aligned instead, by 20.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(tsr_design::scroll::reveal_offset(c.t, c.b, 100, 200), c.want) << c.name;
  ui::ComputedNode n;
  n.size = {40, 20};
  // The transform places the node's centre, so the top left corner is (100 − 20, 50 − 10).
  const ui::Rect r = tsr_design::scroll::bounds(n, ui::UiGlobalTransform{ui::Affine2::from_translation({100, 50})});
  EXPECT_EQ(r.min, (ui::Vec2{80, 40}));
}

}  // namespace
