#include "json_text/write.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"

namespace json_text {
namespace {

TEST(Write, CompactTextRoundTripsByteForByte) {
  const std::string_view texts[] = {
      R"({"blocks":[{"id":1,"kind":"Paragraph","text":"---","spans":[],"embeds":[]},{"id":2,"kind":{"Heading":1},"text":"Block editor","spans":[],"embeds":[]}],"leading_separator":true,"next_id":5})",
      R"([null,true,false,0,18446744073709551615,-9223372036854775808,120.0,-0.0,1e16,1.5e-7,0.00001,"\"\\\b\f\n\r\t\u0001\u001f/東京"])",
      R"({"a":1,"a":2,"":{}})",  // repeated keys stay
  };
  for (auto text : texts) {
    auto v = parse(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(write(*v), text);
    EXPECT_EQ(write(*parse(write(*v, Layout::Indented))), text);
  }
}

TEST(Write, IndentedLayout) {
  auto v = parse(R"({"id":2,"kind":{"Heading":1},"spans":[],"embeds":{},"color":[220,38]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(write(*v, Layout::Indented),
            "{\n"
            "  \"id\": 2,\n"
            "  \"kind\": {\n"
            "    \"Heading\": 1\n"
            "  },\n"
            "  \"spans\": [],\n"
            "  \"embeds\": {},\n"
            "  \"color\": [\n"
            "    220,\n"
            "    38\n"
            "  ]\n"
            "}");
}

TEST(Write, StringsEscapeOnlyWhatJsonRequires) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"a\tb", R"("a\tb")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "\"\xE6\x9D\xB1\xE4\xBA\xAC\""},
      {"/", "\"/\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},  // never invalid UTF-8 out
  };
  for (const auto& c : cases) {
    std::string out;
    append_string(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(Write, NlohmannValuesUseTheSharedNumbers) {
  nlohmann::ordered_json doc;
  doc["key"] = "x";
  doc["value"] = 120.0;
  doc["small"] = 0.000001;
  doc["big"] = 1e16;
  doc["id"] = 42u;
  doc["neg"] = -3;
  doc["nan"] = std::numeric_limits<double>::quiet_NaN();
  doc["bad"] = std::string("a\xFF");
  doc["list"] = nlohmann::ordered_json::array();
  EXPECT_EQ(
      dump(doc),
      R"({"key":"x","value":120.0,"small":1e-6,"big":1e16,"id":42,"neg":-3,"nan":null,"bad":"a�","list":[]})");

  nlohmann::json odd = nlohmann::json::binary({1, 2, 255});
  EXPECT_EQ(dump(odd), "[1,2,255]");
  EXPECT_EQ(dump(nlohmann::json(nlohmann::json::value_t::discarded)), "null");
  EXPECT_EQ(dump(nlohmann::json::object(), Layout::Indented), "{}");

  nlohmann::json sorted = {{"value", 1.5}, {"key", "k"}, {"target", {{"Slide", 7}}}};
  EXPECT_EQ(dump(sorted), R"({"key":"k","target":{"Slide":7},"value":1.5})");
  EXPECT_EQ(dump(sorted, Layout::Indented),
            "{\n  \"key\": \"k\",\n  \"target\": {\n    \"Slide\": 7\n  },\n  \"value\": 1.5\n}");
}

TEST(Write, ValuesCrossToNlohmannAndBack) {
  auto v = parse(R"({"b":[1,-2,3.5,"s",null,true],"a":{"x":{}}})");
  ASSERT_TRUE(v);
  const nlohmann::ordered_json j = to_nlohmann(*v);
  EXPECT_EQ(dump(j), write(*v));
  const Value back = from_nlohmann(j);
  EXPECT_EQ(back, *v);
  EXPECT_EQ(back.from(), Position{});  // no text, no position
  EXPECT_EQ(from_nlohmann(nlohmann::json::parse(R"({"z":1,"a":2})")), *parse(R"({"a":2,"z":1})"));
}

}  // namespace
}  // namespace json_text
