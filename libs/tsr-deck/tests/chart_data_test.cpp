#include <gtest/gtest.h>

#include "tsr_deck/chart.hpp"

namespace tsr_deck::chart {
namespace {

using Values = std::vector<std::optional<double>>;

TEST(ChartNumber, CellsReadAsNumbers) {
  struct Case {
    const char* cell;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"1,234.5", 1234.5}, {"12 %", 12.0}, {"$ 3", 3.0}, {"\u22124", -4.0}, {"1\u2019000", 1000.0},
      {"1.234,5", 1.2345}, {"1e3", 1000.0}, {"n/a", std::nullopt}, {"inf", std::nullopt},
      {"", std::nullopt}, {"   ", std::nullopt}, {"nan", std::nullopt}, {".5", 0.5}, {"5.", 5.0},
      {"+7", 7.0}, {"\u00A012\u202F000", 12000.0}, {"12\u20AC", 12.0}, {"\u00A34", 4.0}, {"1_000", 1000.0},
      {"--1", std::nullopt}, {"1e400", std::nullopt}, {"0x10", std::nullopt}, {"1 2", 12.0},
  };
  for (const auto& c : cases) EXPECT_EQ(number(c.cell), c.want) << "cell '" << c.cell << "'";
}

Table year_sales() { return {{"Year", "Sales"}, {"2023", "5"}, {"2024", "7"}}; }

TEST(ChartData, WideFormWithHeader) {
  const Data d = data(year_sales(), Columns{});
  EXPECT_EQ(d.categories, (std::vector<std::string>{"2023", "2024"}));
  ASSERT_EQ(d.series.size(), 1U);
  EXPECT_EQ(d.series[0], (Series{"Sales", Values{5.0, 7.0}}));
}

TEST(ChartData, HeaderOffNamesColumnsByPosition) {
  Columns c;
  c.header = false;
  EXPECT_EQ(column_names(year_sales(), false), (std::vector<std::string>{"Column 1", "Column 2"}));
  const Data d = data(year_sales(), c);
  EXPECT_EQ(d.categories, (std::vector<std::string>{"Year", "2023", "2024"}));
  ASSERT_EQ(d.series.size(), 1U);
  EXPECT_EQ(d.series[0], (Series{"Column 2", Values{std::nullopt, 5.0, 7.0}}));
}

TEST(ChartData, EmptyAndHeaderOnlyTables) {
  EXPECT_EQ(data({}, Columns{}), Data{});
  EXPECT_EQ(data({{}, {}}, Columns{}), Data{});
  EXPECT_EQ(data({{"Year", "Sales"}}, Columns{}), Data{});
}

TEST(ChartData, OneColumnTableCountsItsRows) {
  const Data d = data({{"Sales"}, {"4"}, {""}, {"6"}, {"8"}}, Columns{});
  EXPECT_EQ(d.categories, (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_EQ(d.series.size(), 1U);
  EXPECT_EQ(d.series[0].values, (Values{4.0, 6.0, 8.0}));
}

TEST(ChartData, ColumnReferences) {
  const Table t = {{"Name", "Year", "Sales", "Cost"}, {"a", "2023", "5", "1"}, {"b", "2024", "7", "2"}};
  struct Case {
    const char* labels;
    const char* values;
    std::vector<std::string> categories;
    std::vector<std::string> series;
  };
  const Case cases[] = {
      {"2", "", {"2023", "2024"}, {"Sales", "Cost"}},
      {"yEaR", "", {"2023", "2024"}, {"Sales", "Cost"}},
      {"bogus", "", {"a", "b"}, {"Year", "Sales", "Cost"}},
      {"+2", "", {"2023", "2024"}, {"Sales", "Cost"}},
      {"0", "", {"a", "b"}, {"Year", "Sales", "Cost"}},
      {"5", "", {"a", "b"}, {"Year", "Sales", "Cost"}},
      {"", "Sales, 4 ,bogus,sales", {"a", "b"}, {"Sales", "Cost", "Sales"}},
      {"", "+", {"a", "b"}, {"Year", "Sales", "Cost"}},
  };
  for (const auto& c : cases) {
    Columns cols;
    cols.labels = c.labels;
    cols.values = c.values;
    const Data d = data(t, cols);
    EXPECT_EQ(d.categories, c.categories) << "labels '" << c.labels << "' values '" << c.values << "'";
    std::vector<std::string> names;
    for (const auto& s : d.series) names.push_back(s.name);
    EXPECT_EQ(names, c.series) << "labels '" << c.labels << "' values '" << c.values << "'";
  }
}

TEST(ChartData, LongFormNamesSeriesFromAColumn) {
  Columns c;
  c.series = "Region";
  const Table t = {{"Year", "Region", "Sales"}, {"2023", "North", "5"}, {"2023", "South", "7"},
                   {"2024", "North", "6"}};
  const Data d = data(t, c);
  EXPECT_EQ(d.categories, (std::vector<std::string>{"2023", "2024"}));
  ASSERT_EQ(d.series.size(), 2U);
  EXPECT_EQ(d.series[0], (Series{"North", Values{5.0, 6.0}}));
  EXPECT_EQ(d.series[1], (Series{"South", Values{7.0, std::nullopt}}));

  Table again = t;
  again.push_back({"2023", "North", "9"});
  EXPECT_EQ(data(again, c).series[0].values, (Values{9.0, 6.0})) << "a later row replaces the value";
}

TEST(ChartData, SortAndLimit) {
  const Table t = {{"Name", "Sales"}, {"b", "3"}, {"C", ""}, {"a", "9"}, {"d", "5"}};
  struct Case {
    const char* sort;
    std::optional<std::size_t> limit;
    std::vector<std::string> categories;
  };
  const Case cases[] = {
      {"sales desc", std::nullopt, {"a", "d", "b", "C"}},
      {"Sales asc", std::nullopt, {"b", "d", "a", "C"}},
      {"SALES", std::nullopt, {"b", "d", "a", "C"}},
      {"labels", std::nullopt, {"a", "b", "C", "d"}},
      {"name descending", std::nullopt, {"d", "C", "b", "a"}},
      {"desc", std::nullopt, {"b", "C", "a", "d"}},
      {"bogus", std::nullopt, {"b", "C", "a", "d"}},
      {"sales desc", 3, {"a", "d", "b"}},
      {"", 2, {"b", "C"}},
      {"", 10, {"b", "C", "a", "d"}},
  };
  for (const auto& c : cases) {
    Columns cols;
    cols.sort = c.sort;
    cols.limit = c.limit;
    const Data d = data(t, cols);
    EXPECT_EQ(d.categories, c.categories) << "sort '" << c.sort << "'";
    ASSERT_EQ(d.series.size(), 1U);
    EXPECT_EQ(d.series[0].values.size(), d.categories.size()) << "sort '" << c.sort << "'";
  }
  Columns cols;
  cols.sort = "sales desc";
  EXPECT_EQ(data(t, cols).series[0].values, (Values{9.0, 5.0, 3.0, std::nullopt}));
}

TEST(ChartData, BlankRowsMakeNoCategories) {
  const Data d = data({{"Year", "Sales"}, {"2023", "5"}, {" ", ""}, {}, {"2024", "7"}}, Columns{});
  EXPECT_EQ(d.categories, (std::vector<std::string>{"2023", "2024"}));
}

}  // namespace
}  // namespace tsr_deck::chart
