#include "flexgrid/layout.hpp"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
