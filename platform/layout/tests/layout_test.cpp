#include "flexgrid/layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace flexgrid;

constexpr Size<AvailableSpace> kMaxContent{AvailableSpace::max_content(), AvailableSpace::max_content()};

Style sized(float w, float h) {
  Style s;
  s.size = {Length::px(w), Length::px(h)};
  return s;
}

TEST(Tree, DefaultStyleIsAFlexRow) {
  const Style s;
  EXPECT_EQ(s.display, Display::Flex);
  EXPECT_EQ(s.flex_direction, FlexDirection::Row);
  EXPECT_EQ(s.flex_wrap, FlexWrap::NoWrap);
  EXPECT_EQ(s.position, Position::Relative);
  EXPECT_TRUE(s.size.width.is_auto() && s.inset.left.is_auto() && s.flex_basis.is_auto());
  EXPECT_EQ(s.margin.left, Length::zero());
  EXPECT_EQ(s.flex_grow, 0);
  EXPECT_EQ(s.flex_shrink, 1);
  EXPECT_FALSE(s.align_items || s.justify_content || s.align_content || s.align_self);
}

// A leaf that wraps words of 10px squares, recording what it was asked.
struct Recorder {
  struct Call {
    Size<std::optional<float>> known;
    Size<AvailableSpace> available;
  };
  std::vector<Call> calls;

  MeasureFunction function() {
    return [this](const MeasureInput& in) {
      calls.push_back({in.known_dimensions, in.available_space});
      const auto words = std::any_cast<int>(in.payload);  // words of two glyphs
      const float min_w = 20, max_w = 20.0f * static_cast<float>(words);
      float w = max_w;
      if (in.known_dimensions.width) {
        w = *in.known_dimensions.width;
      } else if (in.available_space.width.kind == AvailableSpace::Kind::MinContent) {
        w = min_w;
      } else if (in.available_space.width.is_definite()) {
        w = std::clamp(in.available_space.width.value, min_w, max_w);
      }
      const int per_line = std::max(1, static_cast<int>(w / 20));
      const float h = 10.0f * static_cast<float>((words + per_line - 1) / per_line);
      return Size<float>{w, in.known_dimensions.height.value_or(h)};
    };
  }
  bool saw(std::optional<float> known_w, AvailableSpace avail_w) const {
    for (const auto& c : calls) {
      if (c.known.width == known_w && c.available.width == avail_w) return true;
    }
    return false;
  }
};

TEST(Measure, ReceivesTheFlexAlgorithmsConstraints) {
  Recorder rec;
  Tree tree;
  tree.set_measure(rec.function());
  Style text;
  text.padding = {Length::px(5), Length::px(5), Length::zero(), Length::zero()};
  const NodeId leaf = tree.new_leaf(text, 10);  // 200px of words
  Style row;
  row.size.width = Length::px(100);
  const NodeId root = tree.new_node(row, {leaf});
  tree.compute_layout(root, kMaxContent);

  // Flex base size: the content size under a max-content constraint; the
  // automatic minimum size: under a min-content constraint.
  EXPECT_TRUE(rec.saw(std::nullopt, AvailableSpace::max_content()));
  EXPECT_TRUE(rec.saw(std::nullopt, AvailableSpace::min_content()));
  // Final layout: the item shrank to the line, 100px minus its padding.
  EXPECT_TRUE(rec.saw(90.0f, AvailableSpace::definite(90)));
  for (const auto& c : rec.calls) {
    EXPECT_TRUE(c.available.width.kind != AvailableSpace::Kind::Definite || c.available.width.value <= 90)
        << "the content box never gets more than the line: " << c.available.width.value;
  }
  EXPECT_EQ(tree.layout(leaf).size.width, 100);
  EXPECT_EQ(tree.layout(leaf).size.height, 30);  // four words a line in 90px: three lines

  // A column stretches its item: the width is known to the leaf.
  rec.calls.clear();
  Style column;
  column.flex_direction = FlexDirection::Column;
  column.size.width = Length::px(60);
  Tree tree2;
  tree2.set_measure(rec.function());
  const NodeId leaf2 = tree2.new_leaf(Style{}, 4);
  const NodeId root2 = tree2.new_node(column, {leaf2});
  tree2.compute_layout(root2, kMaxContent);
  EXPECT_TRUE(rec.saw(60.0f, AvailableSpace::definite(60)));
  EXPECT_EQ(tree2.layout(leaf2).size.height, 20);  // 80px of words in 60px
}

TEST(Measure, CachedUntilMarkedDirty) {
  Recorder rec;
  Tree tree;
  tree.set_measure(rec.function());
  const NodeId leaf = tree.new_leaf(Style{}, 3);
  const NodeId root = tree.new_node(sized(100, 100), {leaf});
  tree.compute_layout(root, kMaxContent);
  const auto first = rec.calls.size();
  ASSERT_GT(first, 0u);
  tree.compute_layout(root, kMaxContent);
  EXPECT_EQ(rec.calls.size(), first) << "an unchanged tree is not measured again";
  EXPECT_FALSE(tree.dirty(root));

  tree.set_payload(leaf, 8);  // 160px: now two lines at 100px
  EXPECT_TRUE(tree.dirty(root));
  tree.compute_layout(root, kMaxContent);
  EXPECT_GT(rec.calls.size(), first);
  EXPECT_EQ(tree.layout(leaf).size.height, 100) << "stretched to the container";
  Style start = tree.style(root);
  start.align_items = Alignment{Align::Start, false};
  tree.set_style(root, start);
  tree.compute_layout(root, kMaxContent);
  EXPECT_EQ(tree.layout(leaf).size.height, 20);
}

TEST(Alignment, SafeOverflowingItemStartsAtTheStartEdge) {
  struct Case {
    const char* name;
    bool safe;
    bool justify;  // justify-content on the main axis, else align-self
    float want;
  };
  const Case cases[] = {
      {"align-self: center", false, false, -25},
      {"align-self: safe center", true, false, 0},
      {"justify-content: center", false, true, -25},
      {"justify-content: safe center", true, true, 0},
  };
  for (const auto& c : cases) {
    Tree tree;
    Style column;
    column.flex_direction = FlexDirection::Column;
    column.size = {Length::px(100), Length::px(100)};
    Style item = sized(150, 150);
    item.flex_shrink = 0;
    if (c.justify) {
      column.justify_content = Alignment{Align::Center, c.safe};
    } else {
      item.align_self = Alignment{Align::Center, c.safe};
    }
    const NodeId child = tree.new_leaf(item);
    const NodeId root = tree.new_node(column, {child});
    tree.compute_layout(root, kMaxContent);
    const auto& l = tree.layout(child);
    EXPECT_EQ(c.justify ? l.location.y : l.location.x, c.want) << c.name;
  }
}

TEST(Alignment, SafeGridItemStartsAtItsAreasStart) {
  Tree tree;
  Style grid;
  grid.display = Display::Grid;
  grid.grid_template_columns = {TrackSize::of(TrackBreadth::px(50))};
  grid.grid_template_rows = {TrackSize::of(TrackBreadth::px(50))};
  Style item = sized(80, 80);
  item.justify_self = Alignment{Align::End, true};
  item.align_self = Alignment{Align::End, false};
  const NodeId child = tree.new_leaf(item);
  const NodeId root = tree.new_node(grid, {child});
  tree.compute_layout(root, kMaxContent);
  EXPECT_EQ(tree.layout(child).location.x, 0);
  EXPECT_EQ(tree.layout(child).location.y, -30);
}

TEST(AspectRatio, IgnoredWhenBothSizesAreFixed) {
  // A picture 200x100 clamped to 100px wide keeps its 100px height: CSS
  // does not carry the clamp through the ratio once both sizes are set.
  Tree tree;
  Style picture = sized(200, 100);
  picture.max_size.width = Length::px(100);
  picture.aspect_ratio = 2.0f;
  picture.flex_shrink = 0;
  const NodeId leaf = tree.new_leaf(picture);
  Style root_style;
  root_style.align_items = Alignment{Align::Start, false};
  const NodeId root = tree.new_node(root_style, {leaf});
  tree.compute_layout(root, kMaxContent);
  EXPECT_EQ(tree.layout(leaf).size, (Size<float>{100, 100}));

  // With one size auto the ratio gives the other.
  Style half;
  half.size.width = Length::px(80);
  half.aspect_ratio = 2.0f;
  tree.set_style(leaf, half);
  tree.compute_layout(root, kMaxContent);
  EXPECT_EQ(tree.layout(leaf).size, (Size<float>{80, 40}));
}

TEST(AspectRatio, AStretchedCrossSizeGivesTheMainSize) {
  // A square without sizes in a 100px tall row is stretched to 100 and so
  // is 100 wide; in a 100px wide column it is 100 tall.
  for (const bool row : {true, false}) {
    Tree tree;
    Style square;
    square.aspect_ratio = 1.0f;
    const NodeId leaf = tree.new_leaf(square);
    Style container = sized(300, 100);
    if (!row) {
      container = sized(100, 300);
      container.flex_direction = FlexDirection::Column;
    }
    const NodeId root = tree.new_node(container, {leaf});
    tree.compute_layout(root, kMaxContent);
    EXPECT_EQ(tree.layout(leaf).size, (Size<float>{100, 100})) << (row ? "row" : "column");
  }
}

TEST(Rounding, EdgesRoundedAndUnroundedLayoutKept) {
  Tree tree;
  Style third;
  third.flex_grow = 1;
  third.size.height = Length::px(10);
  const NodeId a = tree.new_leaf(third), b = tree.new_leaf(third), c = tree.new_leaf(third);
  const NodeId root = tree.new_node(sized(100, 10), {a, b, c});
  tree.compute_layout(root, kMaxContent);
  EXPECT_NEAR(tree.unrounded_layout(b).location.x, 33.333f, 0.001f);
  EXPECT_NEAR(tree.unrounded_layout(b).size.width, 33.333f, 0.001f);
  // Offsets 0, 33, 67; widths from rounded edges 33, 34, 33.
  EXPECT_EQ(tree.layout(a).size.width, 33);
  EXPECT_EQ(tree.layout(b).location.x, 33);
  EXPECT_EQ(tree.layout(b).size.width, 34);
  EXPECT_EQ(tree.layout(c).location.x, 67);
  EXPECT_EQ(tree.layout(c).size.width, 33);

  tree.set_rounding(false);
  tree.compute_layout(root, kMaxContent);
  EXPECT_NEAR(tree.layout(b).size.width, 33.333f, 0.001f);
}

TEST(Layout, ContentSizeAndDisplayNone) {
  Tree tree;
  Style scroller = sized(50, 50);
  scroller.overflow = {Overflow::Scroll, Overflow::Scroll};
  scroller.scrollbar_width = 15;
  scroller.padding = {Length::px(5), Length::px(5), Length::px(5), Length::px(5)};
  Style wide = sized(100, 20);
  wide.flex_shrink = 0;
  const NodeId child = tree.new_leaf(wide);
  Style hidden = sized(30, 30);
  hidden.display = Display::None;
  const NodeId gone = tree.new_leaf(hidden);
  const NodeId inner = tree.new_leaf(sized(10, 10));
  const NodeId gone_parent = tree.new_node(hidden, {inner});
  const NodeId root = tree.new_node(scroller, {child, gone, gone_parent});
  tree.compute_layout(root, kMaxContent);
  const auto& l = tree.layout(root);
  EXPECT_EQ(l.content_size.width, 110);  // 5 + 100 + end padding 5
  EXPECT_EQ(l.content_size.height, 30);
  EXPECT_EQ(l.scrollbar_size, (Size<float>{15, 15}));
  EXPECT_EQ(tree.layout(gone).size, (Size<float>{0, 0}));
  EXPECT_EQ(tree.layout(inner).size, (Size<float>{0, 0}));
}

TEST(Grid, PlacesAndSizesTracks) {
  Tree tree;
  Style grid;
  grid.display = Display::Grid;
  grid.size.width = Length::px(200);
  grid.gap = {Length::px(10), Length::px(10)};
  const TrackSize pair[] = {TrackSize::of(TrackBreadth::fr(1)), TrackSize::of(TrackBreadth::px(50))};
  grid.grid_template_columns = repeat(2, pair);  // 1fr 50px 1fr 50px
  grid.grid_template_rows = {TrackSize::of(TrackBreadth::px(20))};
  Style spanning;
  spanning.grid_column = {GridLine::line(2), GridLine::span(2)};
  const NodeId s = tree.new_leaf(spanning);
  const NodeId a = tree.new_leaf(Style{});  // auto-placed after it
  Style last;
  last.grid_column = {GridLine::line(-2), GridLine::auto_()};
  last.grid_row = {GridLine::line(2), GridLine::auto_()};
  const NodeId l = tree.new_leaf(last);
  const NodeId root = tree.new_node(grid, {s, a, l});
  tree.compute_layout(root, kMaxContent);
  // 200 - 100 fixed - 30 gaps = 70 for two fr: 35 each.
  EXPECT_EQ(tree.layout(s).location.x, 45);
  EXPECT_EQ(tree.layout(s).size.width, 95);  // 50 + 10 + 35
  EXPECT_EQ(tree.layout(a).location.x, 150);
  EXPECT_EQ(tree.layout(l).location.x, 150);
  EXPECT_EQ(tree.layout(l).location.y, 30);  // an implicit auto row after a gap
  EXPECT_EQ(tree.layout(root).size.height, 30);
}

// --- Hand-derived cases ------------------------------------------------------
// Each case builds a small tree, lays it out in max-content space and checks
// the rounded boxes written beside it; the comments derive them from the
// CSS rules.

namespace cases {

// Leaves measure as words of two 10px glyphs (20px each) that wrap onto
// 10px lines: min-content 20, max-content 20 per word.
Size<float> measure_words(const MeasureInput& in) {
  const auto* words = std::any_cast<int>(&in.payload);
  if (!words) return {0, 0};
  const float min_w = 20, max_w = 20.0f * static_cast<float>(*words);
  float w = max_w;
  if (in.known_dimensions.width) {
    w = *in.known_dimensions.width;
  } else if (in.available_space.width.kind == AvailableSpace::Kind::MinContent) {
    w = min_w;
  } else if (in.available_space.width.is_definite()) {
    w = std::clamp(in.available_space.width.value, min_w, max_w);
  }
  const int per_line = std::max(1, static_cast<int>(w / 20));
  const float h = 10.0f * static_cast<float>((*words + per_line - 1) / per_line);
  return {w, in.known_dimensions.height.value_or(h)};
}

struct Box {
  NodeId node;
  float x, y, width, height;
};

struct Case {
  std::string name;
  // Builds the tree and returns its root and the boxes expected.
  std::function<std::pair<NodeId, std::vector<Box>>(Tree&)> build;
};

void run(const std::vector<Case>& table) {
  for (const auto& c : table) {
    Tree tree;
    tree.set_measure(measure_words);
    const auto [root, want] = c.build(tree);
    tree.compute_layout(root, kMaxContent);
    for (std::size_t i = 0; i < want.size(); ++i) {
      const auto& l = tree.layout(want[i].node);
      EXPECT_EQ(l.location.x, want[i].x) << c.name << ", box " << i << ": x";
      EXPECT_EQ(l.location.y, want[i].y) << c.name << ", box " << i << ": y";
      EXPECT_EQ(l.size.width, want[i].width) << c.name << ", box " << i << ": width";
      EXPECT_EQ(l.size.height, want[i].height) << c.name << ", box " << i << ": height";
    }
  }
}

Length px(float v) { return Length::px(v); }
Length pct(float v) { return Length::percent(v / 100); }
Rect<Length> all(Length l) { return {l, l, l, l}; }
Style absolute() {
  Style s;
  s.position = Position::Absolute;
  return s;
}
Style column(float w, float h) {
  Style s = sized(w, h);
  s.flex_direction = FlexDirection::Column;
  return s;
}
Style grid(std::vector<TrackSize> columns, std::vector<TrackSize> rows) {
  Style s;
  s.display = Display::Grid;
  s.grid_template_columns = std::move(columns);
  s.grid_template_rows = std::move(rows);
  return s;
}
TrackSize track(TrackBreadth b) { return TrackSize::of(b); }

}  // namespace cases

// Absolutely positioned children of a flex container. Their containing
// block is the container's padding box; with an auto width they take the
// fit-content width of the space between their start edge (an inset, or
// the static position at the content edge) and the containing block's far
// edge, and that width is definite for their own children.
TEST(AbsoluteInFlex, PercentagesAndInsetsFollowTheContainingBlock) {
  using namespace cases;
  run({
      {"children of a shrink-to-fit column resolve percentages against its width",
       [](Tree& t) {
         // Column, auto width: the max-content width is 120 (the 50% child
         // counts as auto, 0, while the width is found); then 50% is 60.
         Style abs = absolute();
         abs.flex_direction = FlexDirection::Column;
         abs.inset.left = abs.inset.top = px(0);
         const NodeId wide = t.new_leaf(sized(120, 10));
         Style half;
         half.size = {pct(50), px(10)};
         const NodeId h = t.new_leaf(half);
         const NodeId a = t.new_node(abs, {wide, h});
         const NodeId root = t.new_node(sized(300, 100), {a});
         return std::pair{root, std::vector<Box>{{a, 0, 0, 120, 20}, {wide, 0, 0, 120, 10}, {h, 0, 10, 60, 10}}};
       }},
      {"the root is sized as an absolutely positioned box",
       [](Tree& t) {
         // The same at the root: 120 wide, and 50% of that is 60. A
         // percentage height stays unresolved under an auto height.
         Style root_style;
         root_style.flex_direction = FlexDirection::Column;
         root_style.align_items = Alignment{Align::Start, false};
         const NodeId wide = t.new_leaf(sized(120, 10));
         Style half;
         half.size = {pct(50), pct(50)};
         const NodeId h = t.new_node(half, {t.new_leaf(sized(10, 10))});
         const NodeId root = t.new_node(root_style, {wide, h});
         return std::pair{root, std::vector<Box>{{root, 0, 0, 120, 20}, {h, 0, 10, 60, 10}}};
       }},
      {"a percentage cross size and max width resolve against the padding box",
       [](Tree& t) {
         // 200x100 border box with 10px padding: the padding box is 200x100.
         // height 50% = 50; max-width 25% = 50 clamps the 100px content;
         // the static position is the content box's corner (10, 10).
         Style abs = absolute();
         abs.size.height = pct(50);
         abs.max_size.width = pct(25);
         Style wide = sized(100, 10);
         wide.flex_shrink = 0;
         const NodeId a = t.new_node(abs, {t.new_leaf(wide)});
         Style container = sized(200, 100);
         container.padding = all(px(10));
         const NodeId root = t.new_node(container, {a});
         return std::pair{root, std::vector<Box>{{a, 10, 10, 50, 50}}};
       }},
      {"percentage padding resolves against the padding box",
       [](Tree& t) {
         // padding 5% of 200 = 10 on each side around a 20x10 child: 40x30.
         Style abs = absolute();
         abs.padding = all(pct(5));
         const NodeId a = t.new_node(abs, {t.new_leaf(sized(20, 10))});
         Style container = sized(200, 100);
         container.padding = all(px(10));
         const NodeId root = t.new_node(container, {a});
         return std::pair{root, std::vector<Box>{{a, 10, 10, 40, 30}}};
       }},
      {"an auto width fits between the left inset and the far edge",
       [](Tree& t) {
         // left 150, right auto: the space is 200 - 150 = 50. Three words
         // (60px) take fit-content min(60, max(20, 50)) = 50 on two lines.
         Style abs = absolute();
         abs.inset.left = px(150);
         const NodeId a = t.new_leaf(abs, 3);
         const NodeId root = t.new_node(sized(200, 100), {a});
         return std::pair{root, std::vector<Box>{{a, 150, 0, 50, 20}}};
       }},
      {"with auto insets the space starts at the static position",
       [](Tree& t) {
         // The static position is the content edge, 100px in; the space
         // runs to the padding box's far edge: 200 - 100 = 100. Six words
         // (120px) fit five a line: 100x20.
         Style container = sized(200, 100);
         container.padding.left = px(100);
         container.padding.right = px(50);
         const NodeId a = t.new_leaf(absolute(), 6);
         const NodeId root = t.new_node(container, {a});
         return std::pair{root, std::vector<Box>{{a, 100, 0, 100, 20}}};
       }},
      {"stretched between top and bottom with percentage margins",
       [](Tree& t) {
         // margin 10% of the padding box's width (200) = 20 on every side.
         // Height: 100 - 0 - 0 - 40 = 60. Width: from the static position
         // (20) to the far edge, less the margins: 200 - 20 - 40 = 140;
         // nine words (180px) fill it. x = 20 + 20, y = 0 + 20.
         Style abs = absolute();
         abs.inset.top = abs.inset.bottom = px(0);
         abs.margin = all(pct(10));
         const NodeId a = t.new_leaf(abs, 9);
         Style container = sized(200, 100);
         container.padding = all(px(20));
         const NodeId root = t.new_node(container, {a});
         return std::pair{root, std::vector<Box>{{a, 40, 20, 140, 60}}};
       }},
      {"stretched between all insets with margins, children in percentages",
       [](Tree& t) {
         // inset 10 all round, margin 5 / 10% (20): width 200 - 20 - 40 =
         // 140, height 100 - 20 - 10 = 70 at (10 + 20, 10 + 5). Its child
         // at 50% x 50% of that: 70x35.
         Style abs = absolute();
         abs.inset = all(px(10));
         abs.margin = {pct(10), pct(10), px(5), px(5)};
         Style half;
         half.size = {pct(50), pct(50)};
         const NodeId h = t.new_leaf(half);
         const NodeId a = t.new_node(abs, {h});
         const NodeId root = t.new_node(sized(200, 100), {a});
         return std::pair{root, std::vector<Box>{{a, 30, 15, 140, 70}, {h, 0, 0, 70, 35}}};
       }},
      {"a single auto margin between insets takes the free space, negative too",
       [](Tree& t) {
         // 72px wide between left 10 and right 20 in 52: the auto margin is
         // 52 - 10 - 20 - 72 = -50, so x = 10 - 50. The same vertically.
         Style abs = absolute();
         abs.size = {px(72), px(72)};
         abs.inset = {px(10), px(20), px(10), px(20)};
         abs.margin.left = abs.margin.top = Length::auto_();
         const NodeId a = t.new_leaf(abs);
         const NodeId root = t.new_node(sized(52, 52), {a});
         return std::pair{root, std::vector<Box>{{a, -40, -40, 72, 72}}};
       }},
      {"two auto margins between insets centre the child",
       [](Tree& t) {
         // (200 - 10 - 20 - 50) / 2 = 60 each side: x = 10 + 60.
         Style abs = absolute();
         abs.size = {px(50), px(50)};
         abs.inset.left = px(10);
         abs.inset.right = px(20);
         abs.margin.left = abs.margin.right = Length::auto_();
         const NodeId a = t.new_leaf(abs);
         const NodeId root = t.new_node(sized(200, 200), {a});
         return std::pair{root, std::vector<Box>{{a, 70, 0, 50, 50}}};
       }},
  });
}

// Safe alignment of an absolutely positioned child: when it overflows the
// content box it sits at the start edge instead; unsafe alignment lets it
// move out past the start.
TEST(AbsoluteInFlex, SafeAlignmentKeepsAnOverflowingChildAtTheStart) {
  using namespace cases;
  auto one = [](Style container, Style child, float x, float y, float w, float h) {
    return [=](Tree& t) {
      const NodeId a = t.new_leaf(child);
      const NodeId root = t.new_node(container, {a});
      return std::pair{root, std::vector<Box>{{a, x, y, w, h}}};
    };
  };
  Style tall = absolute();
  tall.size = {px(50), px(150)};
  Style wide = absolute();
  wide.size = {px(150), px(50)};
  Style small = absolute();
  small.size = {px(50), px(50)};
  auto with_self = [](Style s, Align a, bool safe) {
    s.align_self = Alignment{a, safe};
    return s;
  };
  auto justified = [](Style s, Align a, bool safe) {
    s.justify_content = Alignment{a, safe};
    return s;
  };
  Style padded = sized(100, 100);
  padded.padding = all(px(10));
  Style tall_in_padding = absolute();
  tall_in_padding.size = {px(50), px(100)};
  run({
      // Free space 100 - 150 = -50: end would put it at -50, centre at -25.
      {"align-self: safe end", one(sized(100, 100), with_self(tall, Align::End, true), 0, 0, 50, 150)},
      {"align-self: end", one(sized(100, 100), with_self(tall, Align::End, false), 0, -50, 50, 150)},
      {"justify-content: safe end", one(justified(sized(100, 100), Align::End, true), wide, 0, 0, 150, 50)},
      {"justify-content: end", one(justified(sized(100, 100), Align::End, false), wide, -50, 0, 150, 50)},
      {"justify-content: safe center", one(justified(sized(100, 100), Align::Center, true), wide, 0, 0, 150, 50)},
      {"justify-content: center", one(justified(sized(100, 100), Align::Center, false), wide, -25, 0, 150, 50)},
      {"column, justify-content: safe end",
       one(justified(column(100, 100), Align::End, true), tall, 0, 0, 50, 150)},
      // A content box of 80 (padding 10) and a 100px child: safe centre
      // falls back to the content edge (10); unsafe centre gives 10 - 10.
      {"align-self: safe center in padding",
       one(padded, with_self(tall_in_padding, Align::Center, true), 10, 10, 50, 100)},
      {"align-self: center in padding",
       one(padded, with_self(tall_in_padding, Align::Center, false), 10, 0, 50, 100)},
      // A child that fits is aligned as asked: 100 - 50 = 50.
      {"align-self: safe end, no overflow", one(sized(100, 100), with_self(small, Align::End, true), 0, 50, 50, 50)},
  });
}

// Items that grow in a container with padding and an auto main size: the
// container's padding is added once, to the container, so it is no free
// space the items could grow into.
TEST(FlexGrow, PaddingOfAnAutoSizedContainerIsNoFreeSpace) {
  using namespace cases;
  run({
      {"column",
       [](Tree& t) {
         // Content height 10 + 10; the container is 100 + 20 + 100 tall and
         // 100 + 50 + 100 wide. Nothing is left over to grow into.
         Style grow = sized(50, 10);
         grow.flex_grow = 1;
         const NodeId g = t.new_leaf(grow), f = t.new_leaf(sized(50, 10));
         Style container;
         container.flex_direction = FlexDirection::Column;
         container.padding = all(px(100));
         const NodeId root = t.new_node(container, {g, f});
         return std::pair{root, std::vector<Box>{{root, 0, 0, 250, 220}, {g, 100, 100, 50, 10}, {f, 100, 110, 50, 10}}};
       }},
      {"row",
       [](Tree& t) {
         // Content width 50 + 50: 300 wide, 10 + 200 tall.
         Style grow = sized(50, 10);
         grow.flex_grow = 1;
         const NodeId g = t.new_leaf(grow), f = t.new_leaf(sized(50, 10));
         Style container;
         container.padding = all(px(100));
         const NodeId root = t.new_node(container, {g, f});
         return std::pair{root, std::vector<Box>{{root, 0, 0, 300, 210}, {g, 100, 100, 50, 10}, {f, 150, 100, 50, 10}}};
       }},
      {"items with padding and auto size, in a row and a column",
       [](Tree& t) {
         // Each item: a word (20x10) inside 5px padding, 30x20; the
         // containers add their 50px padding once: 130x120.
         Style item;
         item.flex_grow = 1;
         item.padding = all(px(5));
         const NodeId in_row = t.new_node(item, {t.new_leaf(Style{}, 1)});
         const NodeId in_column = t.new_node(item, {t.new_leaf(Style{}, 1)});
         Style row_style;
         row_style.padding = all(px(50));
         Style column_style = row_style;
         column_style.flex_direction = FlexDirection::Column;
         const NodeId row = t.new_node(row_style, {in_row});
         const NodeId col = t.new_node(column_style, {in_column});
         Style outer;
         outer.align_items = Alignment{Align::Start, false};
         const NodeId root = t.new_node(outer, {row, col});
         return std::pair{root, std::vector<Box>{{row, 0, 0, 130, 120},
                                                 {in_row, 50, 50, 30, 20},
                                                 {col, 130, 0, 130, 120},
                                                 {in_column, 50, 50, 30, 20}}};
       }},
  });
}

// Percentages of grid items resolve against their grid area. While an
// intrinsic or flexible track is sized the area is not known yet, so a
// percentage size counts as auto in the item's contribution and a
// percentage margin as zero; both resolve against the area once it is.
TEST(GridPercentages, ResolveAgainstTheGridArea) {
  using namespace cases;
  run({
      {"percentage widths in auto and fr columns",
       [](Tree& t) {
         // auto 1fr in 200px. Item 1 (two words) contributes its 40px
         // content, not 50% of the grid: the auto column is 40, the fr
         // column 160. Then 50% of 40 = 20 and 50% of 160 = 80 at x 40.
         Style g = grid({track(TrackBreadth::auto_()), track(TrackBreadth::fr(1))},
                        {track(TrackBreadth::px(20))});
         g.size.width = px(200);
         Style half;
         half.size.width = pct(50);
         const NodeId a = t.new_leaf(half, 2), b = t.new_leaf(half);
         const NodeId root = t.new_node(g, {a, b});
         return std::pair{root, std::vector<Box>{{a, 0, 0, 20, 20}, {b, 40, 0, 80, 20}}};
       }},
      {"percentage widths wider than their share of fr columns",
       [](Tree& t) {
         // 1fr 1fr in 200: each column 100 (60% is no minimum while the
         // columns are sized), each item 60% of 100.
         Style g = grid({track(TrackBreadth::fr(1)), track(TrackBreadth::fr(1))}, {track(TrackBreadth::px(20))});
         g.size.width = px(200);
         Style most;
         most.size.width = pct(60);
         const NodeId a = t.new_leaf(most), b = t.new_leaf(most);
         const NodeId root = t.new_node(g, {a, b});
         return std::pair{root, std::vector<Box>{{a, 0, 0, 60, 20}, {b, 100, 0, 60, 20}}};
       }},
      {"a percentage height in an auto row",
       [](Tree& t) {
         // Rows auto 1fr in 200. The first item contributes its one line
         // (10), not 50% of 200; the fr row takes 190. Then 50% of 10 = 5.
         Style g = grid({track(TrackBreadth::px(100))}, {track(TrackBreadth::auto_()), track(TrackBreadth::fr(1))});
         g.size = {px(100), px(200)};
         Style half;
         half.size.height = pct(50);
         const NodeId a = t.new_leaf(half, 1), b = t.new_leaf(Style{});
         const NodeId root = t.new_node(g, {a, b});
         return std::pair{root, std::vector<Box>{{a, 0, 0, 100, 5}, {b, 0, 10, 100, 190}}};
       }},
      {"percentage margins narrow the width the row is sized with",
       [](Tree& t) {
         // margin 0 10% of the 100px area: the item is 80 wide, where five
         // words (100px) take two lines, so the row is 20.
         Style g = grid({track(TrackBreadth::px(100))}, {});
         Style item;
         item.margin.left = item.margin.right = pct(10);
         const NodeId a = t.new_leaf(item, 5);
         const NodeId root = t.new_node(g, {a});
         return std::pair{root, std::vector<Box>{{root, 0, 0, 100, 20}, {a, 10, 0, 80, 20}}};
       }},
      {"percentage margins of items in fr columns",
       [](Tree& t) {
         // 1fr 1fr in 200, rows auto. Margins 10% and 5% of the 100px
         // areas: 10 and 5. Heights 10 plus margins: rows of 30.
         Style g = grid({track(TrackBreadth::fr(1)), track(TrackBreadth::fr(1))}, {});
         g.size.width = px(200);
         Style ten;
         ten.size.height = px(10);
         ten.margin = all(pct(10));
         Style five = ten;
         five.margin = all(pct(5));
         const NodeId a = t.new_leaf(ten), b = t.new_leaf(five);
         const NodeId root = t.new_node(g, {a, b});
         return std::pair{root, std::vector<Box>{{root, 0, 0, 200, 30}, {a, 10, 10, 80, 10}, {b, 105, 5, 90, 10}}};
       }},
      {"a start-aligned item loses its margin once",
       [](Tree& t) {
         // The area is 100; less the 20px margin the item may be 80 wide,
         // so four words (80px) stay on one line.
         Style g = grid({track(TrackBreadth::px(100))}, {track(TrackBreadth::px(100))});
         Style item;
         item.justify_self = item.align_self = Alignment{Align::Start, false};
         item.margin.left = px(20);
         const NodeId a = t.new_leaf(item, 4);
         const NodeId root = t.new_node(g, {a});
         return std::pair{root, std::vector<Box>{{a, 20, 0, 80, 10}}};
       }},
  });
}

// Absolutely positioned grid children resolve auto margins between their
// insets as in a flex container: the padding box is their area here.
TEST(GridAbsolute, AutoMarginsBetweenInsets) {
  using namespace cases;
  struct Margins {
    const char* name;
    bool left, right, top;
    float x, y;
  };
  // 50x50 between left 10 / right 20 and top 10 / bottom 20 in 200x200:
  // the free space is 120 in each axis.
  const Margins table[] = {
      {"margin-left: auto", true, false, false, 130, 10},
      {"margin-left and margin-right: auto", true, true, false, 70, 10},
      {"margin-top: auto", false, false, true, 10, 130},
  };
  std::vector<Case> built;
  for (const auto& m : table) {
    built.push_back({m.name, [m](Tree& t) {
                       Style abs = absolute();
                       abs.size = {px(50), px(50)};
                       abs.inset = {px(10), px(20), px(10), px(20)};
                       if (m.left) abs.margin.left = Length::auto_();
                       if (m.right) abs.margin.right = Length::auto_();
                       if (m.top) abs.margin.top = Length::auto_();
                       const NodeId a = t.new_leaf(abs);
                       Style g = grid({}, {});
                       g.size = {px(200), px(200)};
                       const NodeId root = t.new_node(g, {a});
                       return std::pair{root, std::vector<Box>{{a, m.x, m.y, 50, 50}}};
                     }});
  }
  run(built);
}

// Height keywords on grid items in fixed rows: a keyword height is no auto
// height, so the item is not stretched; in the block axis min-content,
// max-content and fit-content all are the content's height at the item's
// width.
TEST(GridHeightKeywords, ItemsTakeTheirContentHeightInFixedRows) {
  using namespace cases;
  struct Keyword {
    const char* name;
    Length value;
  };
  const Keyword keywords[] = {{"min-content", Length::min_content()},
                              {"max-content", Length::max_content()},
                              {"fit-content", Length::fit_content()}};
  std::vector<Case> table;
  for (const auto& k : keywords) {
    const Length height = k.value;
    // Six words (120px) in the stretched 100px width: two lines, 20 tall.
    table.push_back({k.name, [height](Tree& t) {
                       Style item;
                       item.size.height = height;
                       const NodeId a = t.new_leaf(item, 6);
                       const NodeId root = t.new_node(
                           grid({track(TrackBreadth::px(100))}, {track(TrackBreadth::px(100))}), {a});
                       return std::pair{root, std::vector<Box>{{a, 0, 0, 100, 20}}};
                     }});
    // Aligned to the end of the 100px row: 100 - 20 = 80.
    table.push_back({std::string(k.name) + ", aligned to the end", [height](Tree& t) {
                       Style item;
                       item.size.height = height;
                       item.align_self = Alignment{Align::End, false};
                       const NodeId a = t.new_leaf(item, 6);
                       const NodeId root = t.new_node(
                           grid({track(TrackBreadth::px(100))}, {track(TrackBreadth::px(100))}), {a});
                       return std::pair{root, std::vector<Box>{{a, 0, 80, 100, 20}}};
                     }});
    // A container item: its content is a 10x30 box.
    table.push_back({std::string(k.name) + ", a container", [height](Tree& t) {
                       Style item;
                       item.size.height = height;
                       item.flex_direction = FlexDirection::Column;
                       const NodeId inner = t.new_leaf(sized(10, 30));
                       const NodeId a = t.new_node(item, {inner});
                       const NodeId root = t.new_node(
                           grid({track(TrackBreadth::px(100))}, {track(TrackBreadth::px(100))}), {a});
                       return std::pair{root, std::vector<Box>{{a, 0, 0, 100, 30}, {inner, 0, 0, 10, 30}}};
                     }});
  }
  // With width: min-content too the item is one word wide: six lines.
  table.push_back({"min-content width and height", [](Tree& t) {
                     Style item;
                     item.size = {Length::min_content(), Length::min_content()};
                     const NodeId a = t.new_leaf(item, 6);
                     const NodeId root =
                         t.new_node(grid({track(TrackBreadth::px(100))}, {track(TrackBreadth::px(100))}), {a});
                     return std::pair{root, std::vector<Box>{{a, 0, 0, 20, 60}}};
                   }});
  run(table);
}

}  // namespace
