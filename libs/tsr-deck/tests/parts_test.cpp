/*
 * Checks into how many parts an element splits when it is animated piece by piece, and how those
 * counts are gathered for a whole slide. The first tests give the splitting functions a unit such
 * as "word" directly, the later ones write animation properties and let the unit be read from
 * them. Elements are built by hand, so the expected numbers can be counted from the short texts in
 * the test. Two rules run through the cases: spaces are not parts, and an element with nothing to
 * split still counts as one.
 */
#include "tsr_deck/parts.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tsr_deck/steps.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_deck {
namespace {

using tsr_model::deck::Element;
using tsr_model::deck::ElementKind;

TEST(ListEntryParts, ByUnit) {
  const std::vector<std::string> lines = {"a b", "", "c"};
  // Ranges are half open and follow on from one another: "a b" has two words and takes 0 to 2, the
  // empty entry still takes one part, 2 to 3, and "c" takes 3 to 4.
  EXPECT_EQ(list_entry_parts(lines, "word"), (std::vector<PartRange>{{0, 2}, {2, 3}, {3, 4}}));
  const std::vector<std::string> two = {"four five", ""};
  // The space in "four five" is not counted, so the entry has 4 + 4 = 8 parts and the empty one
  // after it gets the ninth.
  EXPECT_EQ(list_entry_parts(two, "character"), (std::vector<PartRange>{{0, 8}, {8, 9}}));
  EXPECT_EQ(list_entry_parts(two, "item"), (std::vector<PartRange>{{0, 1}, {1, 2}}));
}

// The merges are set against `rows` before `rows` is moved into the element; the other way round
// they would be set against an emptied table.
Element table(tsr_blocks::table::Rows rows, std::vector<tsr_blocks::table::CellMerge> merges = {}) {
  Element e;
  e.id = 5;
  e.kind = ElementKind::Table;
  e.formatting.set_merges(rows, std::move(merges)).value();
  e.rows = std::move(rows);
  return e;
}

TEST(MergedTableParts, RowsAndColumnsWithVisibleCells) {
  const tsr_blocks::table::Rows three = {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}};
  // A merge is given as first row, first column, height and width, so this one joins the whole
  // middle row. Its cell stays visible, and so the table keeps three parts.
  const auto middle = table(three, {{1, 0, 1, 3}});
  EXPECT_EQ(merged_table_parts(middle, false), (std::map<std::size_t, std::size_t>{{0, 0}, {1, 1}, {2, 2}}));
  // One cell covers both rows, so a single visible cell is left and index 1 gets no entry in the
  // map.
  const auto tall = table({{"a"}, {"b"}}, {{0, 0, 2, 1}});
  EXPECT_EQ(merged_table_parts(tall, false), (std::map<std::size_t, std::size_t>{{0, 0}}));
  // Without merges the result is no map at all rather than one that maps each index to itself, so
  // a caller must handle both.
  EXPECT_EQ(merged_table_parts(table(three), false), std::nullopt) << "no merges";
  EXPECT_EQ(merged_table_parts(Element{}, false), std::nullopt) << "no table";
}

TEST(CountParts, ByUnit) {
  const deck_model::TextFlow flow;
  Element list;
  list.kind = ElementKind::List;
  list.lines = {"a b", "", "c"};
  // Adds up the entries as in the ranges above: 2 for "a b", 1 for the empty entry and 1 for "c".
  EXPECT_EQ(count_parts(list, flow, "word", TableBuild::Rows, ListBuild::ByEntry), 4u);
  EXPECT_EQ(count_parts(list, flow, "none", TableBuild::Rows, ListBuild::ByEntry), 1u);
  EXPECT_EQ(count_parts(list, flow, "item", TableBuild::Rows, ListBuild::Whole), 3u) << "by lines";
  Element empty_list = list;
  empty_list.lines.clear();
  // Without entries there is nothing to add up, but the count is still 1 and not 0.
  EXPECT_EQ(count_parts(empty_list, flow, "word", TableBuild::Rows, ListBuild::ByEntry), 1u);

  Element text;
  text.kind = ElementKind::Paragraph;
  text.lines = {"   "};
  EXPECT_EQ(count_parts(text, flow, "character", TableBuild::Rows, ListBuild::Whole), 1u) << "only spaces";
  text.lines = {"one two", "three"};
  EXPECT_EQ(count_parts(text, flow, "word", TableBuild::Rows, ListBuild::Whole), 3u);
  // Letters are counted over both lines without the space: 3 + 3 + 5 = 11.
  EXPECT_EQ(count_parts(text, flow, "character", TableBuild::Rows, ListBuild::Whole), 11u);
  // The same text that gave 11 parts gives one as soon as the flow has two columns.
  deck_model::TextFlow columns;
  columns.columns = 2;
  EXPECT_EQ(count_parts(text, columns, "character", TableBuild::Rows, ListBuild::Whole), 1u) << "a whole box";

  const auto ragged = table({{"a", "b"}, {"a", "b", "c", "d"}, {"a", "b", "c"}});
  // Columns are counted by the longest row, here the second with four cells, so shorter rows do
  // not lower the number.
  EXPECT_EQ(count_parts(ragged, flow, "item", TableBuild::Columns, ListBuild::Whole), 4u);
  EXPECT_EQ(count_parts(ragged, flow, "line", TableBuild::Rows, ListBuild::Whole), 3u);
  const auto merged = table({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}}, {{1, 0, 1, 3}});
  // The merged middle row still has a visible cell, so it counts as a row of its own.
  EXPECT_EQ(count_parts(merged, flow, "item", TableBuild::Rows, ListBuild::Whole), 3u);
}

// A chart's parts follow its build effect: series by series, category by
// category, or one sweep.
TEST(CountParts, ChartsCountTheirSeriesOrCategories) {
  using tsr_model::props::PropValue;
  using tsr_model::props::Props;
  using tsr_model::props::Target;
  Element chart;
  chart.id = 8;
  chart.kind = ElementKind::Chart;
  // The first row names the series and the first column the categories, so this chart has three
  // series, a to c, and two categories, x and y. The different numbers show which of them was
  // counted.
  chart.chart = tsr_blocks::table::Rows{{"", "a", "b", "c"}, {"x", "1", "2", "3"}, {"y", "4", "5", "6"}};
  // The build effect is stored in the properties, which count_parts does not receive, so it can
  // only answer 1 for a chart.
  EXPECT_EQ(count_parts(chart, {}, "item", TableBuild::Rows, ListBuild::Whole), 1u) << "needs the properties";
  Props props;
  EXPECT_EQ(part_count_on(props, chart, std::nullopt, std::nullopt), 1u) << "no build";
  props.set(Target::element(chart.id), "animate-in", PropValue::text("chart-build"));
  EXPECT_EQ(part_count_on(props, chart, std::nullopt, std::nullopt), 3u) << "three series";
  props.set(Target::element(chart.id), "animate-in", PropValue::text("chart-grow"));
  EXPECT_EQ(part_count_on(props, chart, std::nullopt, std::nullopt), 2u) << "one per category";
  props.set(Target::element(chart.id), "type", PropValue::text("pie"));
  props.set(Target::element(chart.id), "animate-in", PropValue::text("chart-sweep"));
  EXPECT_EQ(part_count_on(props, chart, std::nullopt, std::nullopt), 1u) << "a sweeping pie";
}

TEST(StaggerAndParts, ReadFromTheBuildAnimations) {
  using tsr_model::props::PropValue;
  using tsr_model::props::Props;
  using tsr_model::props::Target;
  const auto text = [](std::string_view v) { return PropValue::text(std::string(v)); };
  Element list;
  list.id = 12;
  list.kind = ElementKind::List;
  list.lines = {"a b", "", "c"};
  // The scope is made from the master's name and the element's kind.
  const auto scope = tsr_model::anim::Scope::new_("regular1", list.kind);

  Props props;
  // Without an animation the unit reads as "none", and the list then counts as one part.
  EXPECT_EQ(stagger_on(props, list.id, scope, std::nullopt), "none");
  EXPECT_EQ(part_count_on(props, list, scope, std::nullopt), 1u);

  props.set(Target::element(list.id), "type", text("one"));
  props.set(Target::element(list.id), "animate-in", text("fade"));
  props.set(Target::element(list.id), "animate-in.stagger", text("word"));
  EXPECT_EQ(stagger_on(props, list.id, scope, std::nullopt), "word");
  EXPECT_EQ(part_count_on(props, list, scope, std::nullopt), 4u) << "entries counted by their words";

  // Clears the unit of the build-in but leaves its "fade" in place, so the unit must now come from
  // the build-out although both animations exist.
  props.set(Target::element(list.id), "animate-in.stagger", std::nullopt);
  props.set(Target::element(list.id), "animate-out", text("fade"));
  props.set(Target::element(list.id), "animate-out.stagger", text("character"));
  EXPECT_EQ(stagger_on(props, list.id, scope, std::nullopt), "character") << "the build-out's unit";
  // The count by characters happens to equal the one by words: 2 for "a b" without its space, 1
  // for the empty entry and 1 for "c". The stagger check above is what tells the units apart.
  EXPECT_EQ(part_count_on(props, list, std::nullopt, std::nullopt), 4u) << "no scope: the default one";
}

// Sets the effect as well as the unit, since the unit belongs to an animation.
void builds_by_word(tsr_model::props::Props& props, std::uint64_t id) {
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  props.set(Target::element(id), "animate-in", PropValue::text("fade"));
  props.set(Target::element(id), "animate-in.stagger", PropValue::text("word"));
}

Element slide_element(std::uint64_t id, ElementKind kind, std::size_t block, std::vector<std::string> lines) {
  Element e;
  e.id = id;
  e.kind = kind;
  // A half-open range that holds just the one block, so elements on a slide need different block
  // numbers.
  e.blocks = {block, block + 1};
  e.lines = std::move(lines);
  return e;
}

// The group bit keeps these ids apart from the elements with ids 1 and 2 on the slide below.
constexpr std::uint64_t kInner = tsr_model::groups::kGroupBit | 1;
constexpr std::uint64_t kOuter = tsr_model::groups::kGroupBit | 2;

// A slide's part list: its groups first with one part each, in the order
// `slide_groups` gives them, then every element in slide order with its own
// count.
TEST(SlideParts, GroupsFirstThenEveryElementWithItsCount) {
  using tsr_model::props::Props;
  using Parts = std::vector<std::pair<std::uint64_t, std::size_t>>;
  tsr_model::deck::Slide slide;
  slide.key = 50;
  slide.elements = {slide_element(1, ElementKind::Paragraph, 0, {"one two three"}),
                    slide_element(2, ElementKind::List, 1, {"a b", "c"}),
                    slide_element(3, ElementKind::Headline, 2, {"Title"})};
  struct Case {
    const char* what;
    // A plain function pointer is enough because the setups capture nothing; what they change is
    // passed in.
    void (*setup)(Props&);
    Parts want;
  };
  const Case cases[] = {
      {"nothing builds", [](Props&) {}, {{1, 1}, {2, 1}, {3, 1}}},
      {"by words",
       [](Props& p) {
         builds_by_word(p, 1);
         builds_by_word(p, 2);
       },
       {{1, 3}, {2, 3}, {3, 1}}},
      {"groups lead",
       [](Props& p) {
         // Element 3 goes into the inner group and that into the outer one. The outer group is
         // expected first although it is linked last, and element 3 keeps its place behind 1 and
         // 2.
         builds_by_word(p, 1);
         tsr_model::groups::set_parent(p, 3, kInner);
         tsr_model::groups::set_parent(p, kInner, kOuter);
       },
       {{kOuter, 1}, {kInner, 1}, {1, 3}, {2, 1}, {3, 1}}},
  };
  for (const auto& c : cases) {
    // New properties for each case, so animations and groups from one row cannot leak into the
    // next.
    Props props;
    c.setup(props);
    EXPECT_EQ(parts(props, slide), c.want) << c.what;
  }
  EXPECT_EQ(parts(Props{}, tsr_model::deck::Slide{}), Parts{}) << "an empty slide";
}

}  // namespace
}  // namespace tsr_deck
