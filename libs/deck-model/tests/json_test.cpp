/*
 * Checks the two ways values become JSON: canonical text through JsonWriter, and a JsonTree whose
 * keys come out ascending. Simple values are compared with exact text, which fixes number
 * formatting, escaping and the handling of non-finite floats. Larger records then go through both
 * paths, and the parsed text must equal the tree. A counting sink checks that long output arrives
 * in pieces of limited size.
 */
#include "deck_model/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "deck_model/json_tree.hpp"
#include "deck_model/json_tree_nlohmann.hpp"
#include "deck_model/math.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/text.hpp"

namespace {

using namespace deck_model;

TEST(JsonNumbers, AreTheShortestTextOfTheirOwnWidth) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    std::string_view want;
  };
  const Case floats[] = {
      {0.1F, "0.1"},  // never widened to double first
      {1.0F, "1"},
      {-2.0F, "-2"},
      {1.2F, "1.2"},
      {0.2F, "0.2"},
      {3.4028235e38F, "3.4028235e+38"},
      {1e-7F, "1e-07"},
      {-0.0F, "-0"},
      {std::nanf(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : floats) EXPECT_EQ(to_json_text(c.value), c.want) << c.want;

  EXPECT_EQ(to_json_text(0.1), "0.1");
  // The same float written as a double shows the digits that widening exposes, so the float
  // overload must format at its own width.
  EXPECT_EQ(to_json_text(static_cast<double>(0.1F)), "0.10000000149011612");
  EXPECT_EQ(to_json_text(2.0), "2");
  EXPECT_EQ(to_json_text(std::numeric_limits<double>::quiet_NaN()), "null");
  // A byte is written as a number, not as a character.
  EXPECT_EQ(to_json_text(std::uint8_t{200}), "200");
  // The largest 64-bit value has no exact double, so it must not pass through floating point.
  EXPECT_EQ(to_json_text(std::uint64_t{18446744073709551615ULL}), "18446744073709551615");
  EXPECT_EQ(to_json_text(std::int32_t{-7}), "-7");
}

TEST(JsonStrings, EscapeOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    std::string_view want;
  };
  // The nul case passes its length, 6, because a plain literal would end at the nul. The literal
  // with \xFF is split since the following b would otherwise be read as another hex digit. The
  // surrogate's three bytes each give their own U+FFFD.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
      {std::string("nul\0x\x1f", 6), R"("nul\u0000x\u001f")"},
      {"caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x99\x82 /",
       "\"caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x99\x82 /\""},
      {"\x7f", "\"\x7f\""},
      // Ill-formed UTF-8 becomes U+FFFD, so the text stays valid JSON.
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},                                  // cut short
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(to_json_text(c.text), c.want) << c.text;
}

TEST(JsonValues, WriteListsOptionalsAndTuples) {
  EXPECT_EQ(to_json_text(std::vector<float>{}), "[]");
  EXPECT_EQ(to_json_text(std::vector<Vec2>{{1, 2}, {0.5F, -1}}), "[[1,2],[0.5,-1]]");
  EXPECT_EQ(to_json_text(std::optional<float>{}), "null");
  EXPECT_EQ(to_json_text(std::optional<float>{2.5F}), "2.5");
  EXPECT_EQ(to_json_text(std::pair<float, bool>{0.0F, true}), "[0,true]");
  EXPECT_EQ(to_json_text(std::array<float, 4>{1, 2, 3, 4}), "[1,2,3,4]");
  // A default Quat is the identity, with w written last.
  EXPECT_EQ(to_json_text(Quat{}), "[0,0,0,1]");
}

TEST(JsonValues, TextComesInBoundedChunks) {
  struct CountingSink final : JsonTextSink {
    std::size_t largest = 0, total = 0;
    void emit(std::string_view bytes) override {
      largest = std::max(largest, bytes.size());
      total += bytes.size();
    }
  };
  TextBlock block;
  // 500 runs of 37 characters give at least 18500 bytes, well over one 4096-byte chunk.
  for (int i = 0; i < 500; ++i) block.runs.push_back({std::string(37, 'x'), TextStyle::default_()});
  CountingSink sink;
  JsonWriter writer(sink);
  writer.value(block);
  // Flush before reading the totals, so that text still held back is counted.
  sink.flush();
  EXPECT_EQ(sink.total, to_json_text(block).size());
  EXPECT_LE(sink.largest, 4096U);
}

TEST(JsonTree, HoldsTheSameValuesWithKeysAscending) {
  TextStyle style;
  style.letter_spacing = 0.1F;
  style.link = "https://example.com";
  const auto block = TextBlock::plain("Hi", style);
  const JsonTree tree = to_json_tree(block);
  EXPECT_EQ(
      tree.dump(),
      R"({"align":"start","lineHeight":1.2,"runs":[{"style":{"color":[1,1,1,1],"family":"sans-serif",)"
      R"("italic":false,"letterSpacing":0.1,"link":"https://example.com","size":48,"weight":400},)"
      R"("text":"Hi"}]})");
  // Same keys and values as the canonical text, whatever the order.
  EXPECT_EQ(as_nlohmann(tree), nlohmann::json::parse(to_json_text(block)));
}

TEST(JsonTree, KeepsNumbersAndNulls) {
  Gradient g;
  g.kind = GradientKind::RepeatingConic;
  g.start = {0.5F, 0.5F};
  g.stops = {{0.25F, Color::rgba(1, 0, 0, std::nanf(""))}};
  g.corner_radius = 1e30F;
  const JsonTree tree = to_json_tree(g);
  const auto& v = as_nlohmann(tree);
  // Fractions are kept as floating-point numbers, while the whole colour value 1 below is kept as
  // an integer.
  EXPECT_TRUE(v["start"][0].is_number_float());
  EXPECT_EQ(v["start"][0].get<double>(), 0.5);
  EXPECT_TRUE(v["stops"][0][1][0].is_number_integer());
  EXPECT_TRUE(v["stops"][0][1][3].is_null());
  // Widening 1e30F directly would give about 1.000000015e30, so equality shows that the tree holds
  // the short decimal value.
  EXPECT_EQ(v["corner_radius"].get<double>(), 1e30);
  EXPECT_EQ(tree.dump(),
            R"({"corner_radius":1e+30,"end":[0,0],"kind":"repeatingConic","start":[0.5,0.5],)"
            R"("stops":[[0.25,[1,0,0,null]]]})");
  JsonTree copy = tree;
  EXPECT_EQ(copy.dump(), tree.dump());
}

}  // namespace
