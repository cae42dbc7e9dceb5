#include <gtest/gtest.h>

#include "tsr_deck/chart_file.hpp"

namespace tsr_deck::chart::file {
namespace {

constexpr const char* kShape =
    "JSON chart data must contain an array of rows, an array of records, or columns and rows";

TEST(ChartFile, NamesPickTheReader) {
  struct Case {
    const char* name;
    bool reads;
  };
  const Case cases[] = {{"Data.CSV", true}, {"data.Csv", true}, {"dir.v2/data.tsv", true},
                        {"data.txt", false}, {".csv", false}, {"csv", false}, {"data.csv.bak", false}};
  for (const auto& c : cases) {
    const auto got = parse_file(c.name, "a,b\n1,2\n");
    if (c.reads) {
      ASSERT_TRUE(got.has_value()) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), "Choose a CSV, TSV, or JSON file") << c.name;
    }
  }
}

TEST(ChartFile, DelimitedTables) {
  struct Case {
    const char* name;
    const char* bytes;
    Table want;
  };
  const Case cases[] = {
      {"a.csv", "\xEF\xBB\xBFYear,Sales\r\n2023,5\r\n", {{"Year", "Sales"}, {"2023", "5"}}},
      {"a.csv", "a;b;c\n1;2;3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"a.csv", "a,b;c\n1,2;3\n", {{"a", "b;c"}, {"1", "2;3"}}},
      {"a.csv", "one\ntwo\n", {{"one"}, {"two"}}},
      {"a.csv", "a,b,c\n1,2\n", {{"a", "b", "c"}, {"1", "2", ""}}},
      {"a.csv", "\"x, y\",\"say \"\"hi\"\"\"\n", {{"x, y", "say \"hi\""}}},
      {"a.csv", "a,b\n\n\r\n1,2\r3,4", {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      {"a.csv", "\"two\nlines\", b \n", {{"two\nlines", " b "}}},
      {"a.csv", "a\tb\n", {{"a\tb"}}},
      {"a.tsv", "a\tb\n1\t\"2\"\n", {{"a", "b"}, {"1", "2"}}},
      {"a.csv", "x\"y\",z\n", {{"x\"y\"", "z"}}},
  };
  for (const auto& c : cases) {
    const auto got = parse_file(c.name, c.bytes);
    ASSERT_TRUE(got.has_value()) << c.bytes << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.bytes;
  }
}

TEST(ChartFile, EmptyAndBrokenFiles) {
  EXPECT_EQ(parse_file("a.csv", ",,\n , \n").error(), "The file has no chart data");
  EXPECT_EQ(parse_file("a.csv", "").error(), "The file has no chart data");
  EXPECT_EQ(parse_file("a.json", "[]").error(), "The file has no chart data");
  const auto bad = parse_file("a.csv", "a,b\n1,\xFF\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().find("UTF-8"), std::string::npos) << bad.error();
  const auto json = parse_file("a.json", "[1,");
  ASSERT_FALSE(json.has_value());
  EXPECT_NE(json.error().find("line 1"), std::string::npos) << "the reader's message passes through: " << json.error();
  EXPECT_TRUE(parse_file("D.JSON", "[[1]]").has_value()) << "the extension is read in any case";
  EXPECT_EQ(csv_delimiter("", ','), 0U);
  EXPECT_EQ(csv_delimiter("\n\na;b\n", ';'), 2U);
}

TEST(ChartFile, JsonShapes) {
  struct Case {
    const char* bytes;
    std::optional<Table> want;  // none: the shape error
  };
  const Case cases[] = {
      {R"([["Year","Sales"],[2023,1.5],[2024,null]])", Table{{"Year", "Sales"}, {"2023", "1.5"}, {"2024", ""}}},
      {R"([{"v":3,"name":"a"},{"name":"b"}])", Table{{"name", "v"}, {"a", "3"}, {"b", ""}}},
      {R"([{"b":"x","a":"y"}])", Table{{"a", "b"}, {"y", "x"}}},
      {R"({"columns":["x"],"rows":[]})", Table{{"x"}}},
      {R"({"columns":["x","y"],"rows":[[true,{"k": [1, 2]}],[2.0]]})",
       Table{{"x", "y"}, {"true", R"({"k":[1,2]})"}, {"2.0", ""}}},
      {R"({"columns":["x",1],"rows":[[1,2]]})", std::nullopt},
      {R"({"columns":["x"],"rows":[1]})", std::nullopt},
      {R"({"rows":[[1]]})", std::nullopt},
      {R"(5)", std::nullopt},
      {R"([[1],{"a":1}])", std::nullopt},
      {R"(["a"])", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_file("d.json", c.bytes);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.bytes << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.bytes;
    } else {
      ASSERT_FALSE(got.has_value()) << c.bytes;
      EXPECT_EQ(got.error(), kShape) << c.bytes;
    }
  }
}

}  // namespace
}  // namespace tsr_deck::chart::file
