/*
 * Feeds JSON texts to the effect data reader and compares what comes back with the writer's
 * canonical text, so reading and writing are checked against each other. Tables of accepted and
 * refused texts run through one loop each, and refused texts must also yield a message. Later
 * tests build values in memory to cover what text cannot carry both ways, such as NaN and
 * infinity, then stroke order, and the size rule of a glyph atlas, which is kept apart from
 * reading.
 */
#include "deck_model/effect_data.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "deck_model/json.hpp"
#include "deck_model/json_tree.hpp"

namespace {

using namespace deck_model;
using namespace deck_model::effect_data;

// Folds both outcomes into one string, so a table row needs a single comparison. Canonical texts
// start with a brace, so a refusal can never match one, and the reader's own message then shows up
// in the failed comparison.
std::string reread(std::string_view text) {
  auto got = EffectData::from_json_text(text);
  if (!got) return "refused: " + got.error();
  return got->to_json_text();
}

// The innermost array is empty, so depth is exactly the number of opening brackets: nested(2)
// gives [[]]. The depth limits tested below depend on that count.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Both keys are written even when the input had neither: a missing size becomes null and missing
// strokes an empty array.
constexpr std::string_view empty_liquify =
    R"({"type":"liquify","value":{"referenceSize":null,"strokes":[]}})";
// Sets the canonical key order within a stroke: mode, start, end, radius, strength. Inputs with
// shuffled keys must come out in this order.
constexpr std::string_view one_stroke =
    R"({"type":"liquify","value":{"referenceSize":[800,600],"strokes":[)"
    R"({"mode":"twirl","start":[0.1,0.2],"end":[0.3,0.4],"radius":5,"strength":-3}]}})";

TEST(EffectData, ReadsTheAcceptedFormsAndWritesThemCanonically) {
  const std::string deep_junk = "{\"junk\":" + nested(5000) + "}";
  struct Case {
    // Owned, because some rows are joined at run time; the expected texts are all literals, so a
    // view is enough for them.
    std::string text;
    std::string_view want;
  };
  // Rows with the same expected text are different spellings of one value. In the array form,
  // position replaces the key: in ["twirl",[0.1,0.2],[0.3,0.4],5,-3] the 5 is the radius and the
  // -3 the strength. The last row's 1e39 fits a double but exceeds the largest float, about
  // 3.4e38, so it is read as infinity instead of being refused.
  const Case cases[] = {
      {R"({"type":"liquify","value":{}})", empty_liquify},
      {R"({"value":{},"type":"liquify"})", empty_liquify},
      {" \n\t{\"type\":\"liquify\",\"value\":[]}\r\n ", empty_liquify},
      {R"(["liquify",{"referenceSize":null}])", empty_liquify},
      {R"({"type":{"liquify":null},"value":{}})", empty_liquify},
      // Unknown keys are passed over whatever they hold, at every level.
      {R"({"x":{"y":[1,"s",null]},"type":"liquify","value":{"z":[[]],"strokes":[]},"w":1e5})",
       empty_liquify},
      {R"({"type":"liquify","value":{"strokes":[{"strength":-3,"radius":5,"end":[0.3,0.4],)"
       R"("start":[0.1,0.2],"mode":"twirl","extra":{"a":[1]}}],"referenceSize":[800,600]}})",
       one_stroke},
      {R"({"type":"liquify","value":[[800,600],[["twirl",[0.1,0.2],[0.3,0.4],5,-3]]]})",
       one_stroke},
      {R"({"type":"liquify","value":{"referenceSize":[800,600],"strokes":[)"
       R"({"mode":{"twirl":null},"start":[0.1,0.2],"end":[0.3,0.4],"radius":5,"strength":-3}]}})",
       one_stroke},
      // Held before its tag, a mode may also carry an empty object.
      {R"({"value":{"referenceSize":[800,600],"strokes":[)"
       R"({"mode":{"twirl":{}},"start":[0.1,0.2],"end":[0.3,0.4],"radius":5,"strength":-3}]},)"
       R"("type":"liquify"})",
       one_stroke},
      // Skipped values may nest however deep; read ones may not.
      {"{\"deep\":" + nested(5000) + ",\"type\":\"liquify\",\"value\":{}}", empty_liquify},
      {"{\"type\":\"liquify\",\"value\":{\"strokes\":[],\"d\":" + nested(5000) + "}}",
       empty_liquify},
      {"{\"type\":\"curves\",\"value\":" + deep_junk + "}",
       R"({"type":"curves","value":{"master":[],"red":[],"green":[],"blue":[]}})"},
      {R"({"type":"curves","value":[]})",
       R"({"type":"curves","value":{"master":[],"red":[],"green":[],"blue":[]}})"},
      {R"({"type":"curves","value":{"red":[[0,0],[1,1]]}})",
       R"({"type":"curves","value":{"master":[],"red":[[0,0],[1,1]],"green":[],"blue":[]}})"},
      {R"({"type":"gradient","value":[{"color":[1,0,0,1],"position":0.5,"k":[]},[1,[0,0,1,0.5]]]})",
       R"({"type":"gradient","value":[{"position":0.5,"color":[1,0,0,1]},{"position":1,"color":[0,0,1,0.5]}]})"},
      {R"({"type":"glyphAtlas","value":[1,2,"é",[0,255]]})",
       R"({"type":"glyphAtlas","value":{"width":1,"height":2,"characters":"é","coverage":[0,255]}})"},
      // Numbers: integers where floats are wanted, and f32 overflow to infinity (written null).
      {R"({"type":"gradient","value":[{"position":1e39,"color":[0,0,0,1]}]})",
       R"({"type":"gradient","value":[{"position":null,"color":[0,0,0,1]}]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(reread(c.text), c.want) << c.text;
}

TEST(EffectData, RefusesMalformedTexts) {
  // A complete stroke with all five keys. It is used with ",1" after it, so the stray number is
  // what the reader has to refuse.
  const std::string_view stroke =
      R"({"mode":"push","start":[0,0],"end":[0,0],"radius":1,"strength":1})";
  // Puts the tag before the value, so these strokes are read directly and not held first. That
  // matters for the mode given as {"push":{}}: it is refused here, while the same shape passes in
  // a held payload in the test above.
  const auto liquify = [](std::string_view strokes) {
    return R"({"type":"liquify","value":{"strokes":[)" + std::string(strokes) + "]}}";
  };
  // Takes the inside of the value object, so a row can drop a field or give it a bad value while
  // the envelope stays well formed.
  const auto atlas = [](std::string_view fields) {
    return R"({"type":"glyphAtlas","value":{)" + std::string(fields) + "}}";
  };
  // Many rows sit just past an accepted form. A coverage entry of 256 is one more than a byte
  // holds, where 255 is read above; curves get five arrays for four channels; and 1e400 overflows
  // even a double, unlike the 1e39 that is accepted as infinity.
  const std::string cases[] = {
      "",
      "null",
      "\"liquify\"",
      R"({"type":"liquify"})",  // no value, though both fields have defaults
      R"({"value":{}})",        // no type
      R"({"type":"liquify","value":{},"type":"liquify"})",
      R"({"type":"liquify","value":{},"value":{}})",
      R"({"value":{},"type":"liquify","value":{}})",
      R"({"type":"Liquify","value":{}})",  // tags are case-sensitive
      R"({"type":"blur","value":{}})",
      R"({"type":{"liquify":{}},"value":{}})",
      R"({"type":{"liquify":null,"x":null},"value":{}})",
      R"([{"liquify":null},{}])",  // no object tag in the array form
      R"(["liquify"])",
      R"(["liquify",{},1])",
      R"({"type":"liquify","value":{}} {})",
      R"({"type":"liquify","value":{}}x)",
      R"({"type":"liquify","value":{"strokes":[],"strokes":[]}})",
      R"({"type":"liquify","value":{"referenceSize":[1]}})",
      R"({"type":"liquify","value":{"referenceSize":[1,2,3]}})",
      R"({"type":"liquify","value":{"referenceSize":"1,2"}})",
      R"({"type":"liquify","value":[null,[],1]})",
      liquify(R"({"start":[0,0],"end":[0,0],"radius":1,"strength":1})"),  // each key is required
      liquify(R"({"mode":"push","end":[0,0],"radius":1,"strength":1})"),
      liquify(R"({"mode":"push","start":[0,0],"radius":1,"strength":1})"),
      liquify(R"({"mode":"push","start":[0,0],"end":[0,0],"strength":1})"),
      liquify(R"({"mode":"push","start":[0,0],"end":[0,0],"radius":1})"),
      liquify(R"({"mode":"push","mode":"push","start":[0,0],"end":[0,0],"radius":1,"strength":1})"),
      liquify(R"({"mode":"Push","start":[0,0],"end":[0,0],"radius":1,"strength":1})"),
      liquify(R"({"mode":{"push":{}},"start":[0,0],"end":[0,0],"radius":1,"strength":1})"),
      liquify(R"({"mode":4,"start":[0,0],"end":[0,0],"radius":1,"strength":1})"),
      liquify(R"({"mode":"push","start":[0,0],"end":[0,0],"radius":null,"strength":1})"),
      liquify(R"({"mode":"push","start":[0,0],"end":[0,0],"radius":"1","strength":1})"),
      liquify(R"({"mode":"push","start":[0,0],"end":[0,0],"radius":1e400,"strength":1})"),
      liquify(R"(["push",[0,0],[0,0],1])"),
      liquify(R"(["push",[0,0],[0,0],1,1,1])"),
      liquify(std::string(stroke) + ",1"),
      // Held before the tag, a payload is checked whole as generic JSON.
      // The 128th bracket: envelope, payload and 126 arrays.
      "{\"value\":{\"d\":" + nested(126) + "},\"type\":\"liquify\"}",
      R"({"value":{"d":1e400},"type":"liquify"})",
      R"({"value":{"strokes":[1]},"type":"liquify"})",
      R"({"type":"gradient","value":[{"color":[1,0,0,1]}]})",
      R"({"type":"gradient","value":[{"position":0.5,"position":0.5,"color":[1,0,0,1]}]})",
      R"({"type":"gradient","value":[[0.5]]})",
      R"({"type":"gradient","value":[{"position":null,"color":[1,0,0,1]}]})",
      R"({"type":"gradient","value":[{"position":0,"color":[1,0,0]}]})",
      R"({"type":"gradient","value":{}})",
      R"({"type":"curves","value":{"red":[[0.5]]}})",
      R"({"type":"curves","value":[[],[],[],[],[]]})",
      atlas(R"("width":70000,"height":1,"characters":"a","coverage":[0])"),
      atlas(R"("width":12.5,"height":1,"characters":"a","coverage":[0])"),
      atlas(R"("width":-1,"height":1,"characters":"a","coverage":[0])"),
      atlas(R"("width":1,"height":1,"characters":"a","coverage":[256])"),
      atlas(R"("width":1,"height":1,"characters":1,"coverage":[0])"),
      atlas(R"("width":1,"height":1,"characters":"a")"),
      R"({"type":"glyphAtlas","value":[1,1,"a"]})",
  };
  for (const auto& c : cases) {
    const auto got = EffectData::from_json_text(c);
    // A non-fatal check, so one wrongly accepted text does not hide the rows after it.
    EXPECT_FALSE(got) << c;
    // The error may be read only when there is no value, and the check above does not stop the
    // loop when a text was accepted.
    if (!got) {
      EXPECT_FALSE(got.error().empty()) << c;
    }
  }
  // 127 levels in a held payload are still accepted.
  const std::string held_ok = "{\"value\":{\"d\":" + nested(125) + "},\"type\":\"liquify\"}";
  // The 125 arrays plus the envelope and the payload object make 127, one fewer than the refused
  // row with 126 arrays.
  EXPECT_TRUE(EffectData::from_json_text(held_ok));
}

// Writing never fails on such a number but puts null in its place, and a required number does not
// accept null. A value holding one can therefore be written but not read back.
TEST(EffectData, RefusesTheWholeTextThatHoldsANonFiniteNumber) {
  LiquifyStroke s;
  s.radius = std::numeric_limits<float>::infinity();
  const EffectData data{LiquifyStrokes{std::nullopt, {s}}};
  const std::string text = data.to_json_text();
  EXPECT_NE(text.find(R"("radius":null)"), std::string::npos) << text;
  // One bad radius costs the whole text: the stroke is neither dropped nor given a default.
  EXPECT_FALSE(EffectData::from_json_text(text));

  // The empty braces leave the colour at its default of four zeros, so position is the only null
  // expected in the text.
  const EffectData stop{
      std::vector{EffectGradientStop{std::numeric_limits<float>::quiet_NaN(), {}}}};
  EXPECT_EQ(stop.to_json_text(),
            R"({"type":"gradient","value":[{"position":null,"color":[0,0,0,0]}]})");
  EXPECT_FALSE(EffectData::from_json_text(stop.to_json_text()));
  EXPECT_NE(stop, stop);  // a NaN never equals
}

TEST(EffectData, KeepsStrokeOrderAndSortsKeysOnlyInTheTree) {
  // The two strokes differ in mode alone, so swapping them is the only difference between the two
  // lists below.
  LiquifyStroke a, b;
  a.mode = LiquifyMode::Pinch;
  b.mode = LiquifyMode::Bloat;
  const EffectData ab{LiquifyStrokes{std::nullopt, {a, b}}};
  const EffectData ba{LiquifyStrokes{std::nullopt, {b, a}}};
  EXPECT_NE(ab, ba);
  EXPECT_EQ(*EffectData::from_json_text(ab.to_json_text()), ab);
  // The tree sorts the stroke's keys by name, which puts end first and mode second, whereas the
  // text writer starts with mode. The two outputs hold the same data but are not the same bytes.
  EXPECT_EQ(
      to_json_tree(EffectData{LiquifyStrokes{std::nullopt, {a}}}).dump(),
      R"({"type":"liquify","value":{"referenceSize":null,"strokes":[{"end":[0,0],"mode":"pinch",)"
      R"("radius":0,"start":[0,0],"strength":0}]}})");
}

// A valid atlas has width times height coverage bytes for each character, sides of 1 to 128 and 1
// to 256 characters. Characters are counted as Unicode scalar values, not as UTF-8 bytes.
TEST(GlyphAtlas, ValidityCountsScalarValues) {
  struct Case {
    const char* name;
    GlyphAtlas atlas;
    bool valid;
  };
  const std::string two_byte = "\xC3\xA9";  // é
  // The two-byte é at 2 by 3 needs 2*3*1 = 6 bytes; counting its bytes would ask for 12. For "ab"
  // at 2 by 2 the right size is 8, so 7 and 9 both fail. Rows past a limit, such as width 129,
  // still carry matching coverage, so only the limit can make them invalid.
  const Case cases[] = {
      {"one two-byte character", {2, 3, two_byte, std::vector<std::uint8_t>(6)}, true},
      {"counted as bytes", {2, 3, two_byte, std::vector<std::uint8_t>(12)}, false},
      {"width 0", {0, 3, "a", {}}, false},
      {"width 128", {128, 1, "a", std::vector<std::uint8_t>(128)}, true},
      {"width 129", {129, 1, "a", std::vector<std::uint8_t>(129)}, false},
      {"height 129", {1, 129, "a", std::vector<std::uint8_t>(129)}, false},
      {"no characters", {1, 1, "", {}}, false},
      {"256 characters", {1, 1, std::string(256, 'a'), std::vector<std::uint8_t>(256)}, true},
      {"257 characters", {1, 1, std::string(257, 'a'), std::vector<std::uint8_t>(257)}, false},
      {"one byte short", {2, 2, "ab", std::vector<std::uint8_t>(7)}, false},
      {"one byte over", {2, 2, "ab", std::vector<std::uint8_t>(9)}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.atlas.valid(), c.valid) << c.name;
    // Reading keeps an atlas as it was, valid or not.
    const EffectData data{c.atlas};
    // The reader does not apply the size rule, so a caller that needs a usable atlas has to ask
    // valid() itself.
    const auto back = EffectData::from_json_text(data.to_json_text());
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(back) << c.name << ": " << back.error();
    EXPECT_EQ(*back, data) << c.name;
  }
}

}  // namespace
