/*
 * Covers the text formats behind a slide's columns, grid areas and list numbers. Column widths are
 * parsed into shares or fractions, then turned into start and width pairs, and columns_of combines
 * both settings for a slide with a fallback to its master. The rest checks that grid templates
 * describe proper rectangles and that nested list items are counted per level.
 */
#include "tsr_deck/columns.hpp"

#include <gtest/gtest.h>

namespace tsr_deck::layout {
namespace {

using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;
using W = ColumnWidth;

TEST(ColumnWidths, Parse) {
  struct Case {
    const char* text;
    std::optional<std::vector<ColumnWidth>> want;
  };
  // Commas and spaces both separate, including the ideographic space U+3000. A blank text is a
  // valid empty list, but one bad piece, such as a zero, rejects the whole text. Fractions above
  // the full width are cut to 1.
  const Case cases[] = {
      {"2, 1", std::vector{W::share(2), W::share(1)}},
      {"2 1", std::vector{W::share(2), W::share(1)}},
      {"50%,\u300025%", std::vector{W::fraction(0.5F), W::fraction(0.25F)}},
      {"1/4 3/4", std::vector{W::fraction(0.25F), W::fraction(0.75F)}},
      {"150%", std::vector{W::fraction(1.0F)}},
      {"  ", std::vector<ColumnWidth>{}},
      {"1 0", std::nullopt},
      {"-1", std::nullopt},
      {"abc 1", std::nullopt},
      {"30 %", std::nullopt},  // a lone "%" is a piece of its own
      {"1/0", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(W::parse(c.text), c.want) << c.text;
}

TEST(ColumnWidths, Spans) {
  struct Case {
    std::vector<ColumnWidth> widths;
    std::size_t count;
    float total, gap;
    std::vector<std::array<float, 2>> want;
  };
  // Shares divide what the gap leaves: 1000 - 60 is 940, so 2 to 1 gives 626.67 and 313.33.
  // Fractions are of the total, so two halves plus the gap are too wide and shrink to 470 each.
  // Two quarters leave room, which goes between them, and the last column ends at 1000.
  const Case cases[] = {
      {{W::share(2), W::share(1)}, 2, 1000, 60, {{0, 626.6667F}, {686.6667F, 313.3333F}}},
      {{W::fraction(0.5F), W::fraction(0.5F)}, 2, 1000, 60, {{0, 470}, {530, 470}}},  // shrunk to fit
      {{W::fraction(0.25F), W::fraction(0.25F)}, 2, 1000, 60, {{0, 250}, {750, 250}}},  // pushed apart
      {{W::fraction(0.5F), W::fraction(0.25F)}, 2, 1000, 20, {{0, 500}, {750, 250}}},
      {{W::fraction(0.6F), W::fraction(0.6F)}, 2, 1000, 0, {{0, 500}, {500, 500}}},
      {{W::share(1), W::share(3)}, 2, 400, 0, {{0, 100}, {100, 300}}},
      {{W::share(5)}, 2, 100, 0, {{0, 50}, {50, 50}}},  // a list of another length means equal shares
  };
  for (const auto& c : cases) {
    const auto got = W::spans(c.widths, c.count, c.total, c.gap);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i][0], c.want[i][0], 1e-3) << i;
      EXPECT_NEAR(got[i][1], c.want[i][1], 1e-3) << i;
    }
  }
}

TEST(ColumnWidths, SlideGapAndWidths) {
  struct Case {
    std::optional<PropValue> gap, widths;
    std::size_t count;
    SlideColumns want;
  };
  // The gap is held between 0 and 800 and is 60 when unset. A width list is fitted to the column
  // count: missing entries become a share of 1 and extra ones are dropped. An unreadable list, or
  // no columns, gives no widths.
  const Case cases[] = {
      {PropValue::number(1000), std::nullopt, 2, {800, {}}},
      {PropValue::number(-5), std::nullopt, 2, {0, {}}},
      {std::nullopt, PropValue::text("2"), 3, {60, {W::share(2), W::share(1), W::share(1)}}},
      {std::nullopt, PropValue::text("1 1 1"), 2, {60, {W::share(1), W::share(1)}}},
      {std::nullopt, PropValue::text("1 x"), 2, {60, {}}},
      {std::nullopt, PropValue::text("1 2"), 0, {60, {}}},
  };
  for (const auto& c : cases) {
    Props props;
    if (c.gap) props.set(Target::slide(5), "column-gap", *c.gap);
    if (c.widths) props.set(Target::slide(5), "column-widths", *c.widths);
    EXPECT_EQ(columns_of(props, 5, "regular1", c.count), c.want);
  }
  Props deck;
  deck.set(Target::deck(), "theme.regular1.column-gap", PropValue::number(24));
  EXPECT_EQ(columns_of(deck, 5, "regular1", 2).gap, 24) << "the master's value when the slide has none";
}

TEST(GridAreas, Templates) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<GridAreas> want;
  };
  // Thirty-three rows of one name form a proper rectangle, and thirty-three dots a proper row, so
  // only their size can be the reason for refusing them.
  std::string tall;
  for (int i = 0; i < 33; ++i) tall += i ? " | a" : "a";
  std::string wide;
  for (int i = 0; i < 33; ++i) wide += " .";
  // Bounds are first column, first row, end column and end row, counted from 1 with the ends
  // excluded: a spans columns 1 and 2 of row 1, hence 1, 1, 3, 2. Rows of unequal length are
  // refused, and so is a name whose cells do not fill one rectangle. Dots are unnamed cells.
  const Case cases[] = {
      {"a a b | c c b", GridAreas{3, {{"a", {1, 1, 3, 2}}, {"b", {3, 1, 4, 3}}, {"c", {1, 2, 3, 3}}}}},
      {". . | . .", GridAreas{2, {}}},
      {".", GridAreas{1, {}}},
      {"a . a", std::nullopt},
      {"a b | a", std::nullopt},
      {"a b | b a", std::nullopt},
      {"a . | . a", std::nullopt},
      {tall, std::nullopt},
      {wide, std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(grid_areas(c.text), c.want) << c.text.value_or("(none)");
}

TEST(GridAreas, NamesOnlyOfGridGroups) {
  Props props;
  const std::uint64_t group = (1ull << 62) + 1;
  // The template alone has no effect until the layout is a grid. The names then come back once
  // each, and not in the order of the template, where b is first.
  props.set(Target::element(group), "grid-template-areas", PropValue::text("b a | b a"));
  EXPECT_TRUE(grid_area_names(props, group).empty()) << "not a grid";
  props.set(Target::element(group), "layout", PropValue::text("grid"));
  EXPECT_EQ(grid_area_names(props, group), (std::vector<std::string>{"a", "b"}));
}

TEST(ListNumbers, LevelsAndTemplates) {
  struct Case {
    std::vector<std::uint8_t> levels;
    std::optional<std::string_view> format;
    std::vector<std::string> want;
  };
  // Levels cycle through digits, letters and roman numerals, with digits again at level 3.
  // Returning to level 0 continues at 3, while the deeper level after it restarts at a. A template
  // replaces the whole form, so no full stop is added.
  const Case cases[] = {
      {{0, 0, 1, 1, 0, 1}, std::nullopt, {"1.", "2.", "a.", "b.", "3.", "a."}},
      {{2, 2, 2, 3}, std::nullopt, {"i.", "ii.", "iii.", "1."}},
      {{0, 0}, "({n})", {"(1)", "(2)"}},
      {{0, 0, 0, 0}, "{a}-{i}", {"a-i", "b-ii", "c-iii", "d-iv"}},
  };
  for (const auto& c : cases) EXPECT_EQ(list_numbers(c.levels, c.format), c.want);
}

}  // namespace
}  // namespace tsr_deck::layout
