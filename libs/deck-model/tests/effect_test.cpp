/*
 * Builds effect instances from name and parameter pairs and checks what they derive from them:
 * whether a filter program applies, whether the effect follows the timeline and which time it then
 * stores. The answers depend on the effect's name and on reading parameters as numbers, where a
 * missing or unreadable value counts differently from zero. The remaining tests cover the sorted
 * parameter map, sharing and equality of copies, and the JSON text. Each instance gets its own id,
 * so tests that compare or write instances copy one or set the id.
 */
#include "deck_model/effect.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "deck_model/json.hpp"
#include "json_text/parse.hpp"

namespace {

using namespace deck_model;

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

// Names the pair type, so tests can pass nested braces; a constructor that accepts any sequence
// could not deduce its type from them.
EffectInstance with(std::string_view effect,
                    std::initializer_list<std::pair<std::string_view, ParamValue>> pairs) {
  return EffectInstance(effect, pairs);
}

ParamValue num(float v) { return ParamValue::number(v); }

// The program is handed out only when one is set and the name starts with "theme:", matched by
// case. Nothing need follow the prefix, and a program set on another effect is ignored.
TEST(EffectInstance, FilterProgramOnlyForThemeEffects) {
  auto theme = with("theme:glow", {});
  EXPECT_EQ(theme.filter_program(), nullptr);  // no program
  theme.program = SharedText("fn main() {}");
  // Fatal, since the next line reads through the pointer.
  ASSERT_NE(theme.filter_program(), nullptr);
  EXPECT_EQ(theme.filter_program()->str(), "fn main() {}");
  auto blur = with("gaussian_blur", {});
  blur.program = SharedText("fn main() {}");
  EXPECT_EQ(blur.filter_program(), nullptr);
  auto bare = with("theme:", {});
  bare.program = SharedText("x");
  EXPECT_NE(bare.filter_program(), nullptr);
  auto themed = with("Theme:glow", {});
  themed.program = SharedText("x");
  EXPECT_EQ(themed.filter_program(), nullptr);
}

// ntsc runs unless frameNumber reads as a number that is not negative. base_field stands still
// only if morph, driftX and driftY all read as zero, so leaving one out keeps it running.
TEST(EffectInstance, RunsOnTheTimelineByItsParameters) {
  // Looks like a number but is never parsed as one, so a parameter holding it counts as absent.
  const ParamValue text = ParamValue::text(SharedText("12"));
  struct Case {
    const char* name;
    EffectInstance effect;
    bool runs;
  };
  // NaN is not below zero, so it counts as a fixed frame and stops ntsc. A boolean true reads as
  // 1, which is also a fixed frame, while false for morph reads as 0.
  const Case cases[] = {
      {"ntsc without frame number", with("ntsc", {}), true},
      {"ntsc frame -1", with("ntsc", {{"frameNumber", num(-1)}}), true},
      {"ntsc frame 0", with("ntsc", {{"frameNumber", num(0)}}), false},
      {"ntsc frame 12", with("ntsc", {{"frameNumber", num(12)}}), false},
      {"ntsc frame NaN", with("ntsc", {{"frameNumber", num(nan_f)}}), false},
      {"ntsc frame boolean", with("ntsc", {{"frameNumber", ParamValue::boolean(true)}}), false},
      {"ntsc frame text", with("ntsc", {{"frameNumber", text}}), true},
      {"base_field without morph", with("base_field", {}), true},
      {"base_field still",
       with("base_field", {{"morph", num(0)}, {"driftX", num(0)}, {"driftY", num(0)}}), false},
      {"base_field morph false",
       with("base_field",
            {{"morph", ParamValue::boolean(false)}, {"driftX", num(0)}, {"driftY", num(0)}}),
       false},
      {"base_field drifting",
       with("base_field", {{"morph", num(0)}, {"driftX", num(0)}, {"driftY", num(0.25F)}}), true},
      {"base_field no driftY", with("base_field", {{"morph", num(0)}, {"driftX", num(0)}}), true},
      {"base_field drift as text",
       with("base_field", {{"morph", num(0)}, {"driftX", text}, {"driftY", num(0)}}), true},
      {"other effect", with("gaussian_blur", {}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.effect.runs_on_timeline(), c.runs) << c.name;

  auto disabled = with("ntsc", {});
  disabled.enabled = false;
  EXPECT_FALSE(disabled.runs_on_timeline());
  // An enabled ntsc without a frame number would gain an effectTime here; the copy shows that a
  // disabled one gets no new entry.
  const auto before = disabled.params;
  disabled.set_timeline(2.0F);
  EXPECT_EQ(disabled.params, before);
}

TEST(EffectInstance, SetsTheEffectTime) {
  auto ntsc = with("ntsc", {{"frameNumber", num(-1)}, {"effectTime", ParamValue::boolean(true)}});
  ntsc.set_timeline(0.05F);
  // ntsc time moves in steps of a thirtieth of a second, rounded down: 0.05 * 30 is 1.5, so frame
  // 1 and a time of 1/30. base_field below takes 0.05 as it is.
  EXPECT_EQ(ntsc.f("effectTime"), 1.0F / 30.0F);
  // The parameter started as a boolean, so the new time must replace the entry's kind as well as
  // its value.
  EXPECT_EQ(ntsc.params.at("effectTime").kind(), ParamValue::Kind::Number);
  ntsc.set_timeline(1.0F);
  EXPECT_EQ(ntsc.f("effectTime"), 1.0F);
  auto field = with("base_field", {});
  field.set_timeline(0.05F);
  EXPECT_EQ(field.f("effectTime"), 0.05F);
  // A frame number of 3 holds the effect still, so setting the timeline must leave effectTime
  // alone.
  auto still = with("ntsc", {{"frameNumber", num(3)}, {"effectTime", num(7)}});
  still.set_timeline(0.05F);
  EXPECT_EQ(still.f("effectTime"), 7.0F);  // keeps whatever it had
}

// Booleans read as 1 or 0. Every other kind gives no number, even text "3" or a JSON 4, and a
// caller cannot tell that from a missing name.
TEST(EffectInstance, ReadsNumbersOnlyFromBooleansAndNumbers) {
  const auto data = SharedEffectData(effect_data::EffectData{effect_data::LiquifyStrokes{}});
  const auto e = with("x", {{"on", ParamValue::boolean(true)},
                            {"off", ParamValue::boolean(false)},
                            {"n", num(2.5F)},
                            {"v", ParamValue::vector({1, 2})},
                            {"c", ParamValue::color(Color::hex(0xFF0000))},
                            {"t", ParamValue::text(SharedText("3"))},
                            {"d", ParamValue::data(data)},
                            {"j", ParamValue::json(json_text::Value::floating(4))}});
  EXPECT_EQ(e.f("on"), 1.0F);
  EXPECT_EQ(e.f("off"), 0.0F);
  EXPECT_EQ(e.f("n"), 2.5F);
  for (const char* name : {"v", "c", "t", "d", "j", "missing"})
    EXPECT_EQ(e.f(name), std::nullopt) << name;
}

TEST(EffectInstance, BuildsItsMapSortedWithTheLastOfEqualNames) {
  // The name radius appears twice, so three pairs leave two entries and the later 8 replaces the
  // 4.
  const auto e = with("gaussian_blur", {{"radius", num(4)}, {"alpha", num(1)}, {"radius", num(8)}});
  ASSERT_EQ(e.params.size(), 2U);
  EXPECT_EQ(e.params.begin()->first, "alpha");
  EXPECT_EQ(e.f("radius"), 8.0F);
  // Any sequence of pairs, plain numbers among them.
  const std::vector<std::pair<std::string, float>> shadow = {{"blur", 2}, {"Blur", 3}};
  const EffectInstance from_numbers("drop_shadow", shadow);
  EXPECT_EQ(from_numbers.params.begin()->first, "Blur");  // byte order: upper case first
  EXPECT_EQ(from_numbers.f("blur"), 2.0F);
  EXPECT_TRUE(from_numbers.enabled);
  EXPECT_FALSE(from_numbers.program);
}

TEST(EffectInstance, CopiesShareAndCompareEqual) {
  const auto a = with("gaussian_blur", {{"radius", num(4)}});
  const auto b = with("gaussian_blur", {{"radius", num(4)}});
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a, b);
  // Index 14 follows eight digits, a dash, four digits and another dash, which is where a UUID
  // keeps its version; 4 means randomly generated.
  EXPECT_EQ(a.id.display()[14], '4');
  const auto copy = a;
  EXPECT_EQ(copy, a);
  auto with_nan = with("x", {{"k", num(nan_f)}});
  const auto nan_copy = with_nan;
  // Equality compares the numbers themselves, so one NaN parameter makes an instance unequal to
  // its copy and even to itself. Code that looks for changes by comparing will always see one
  // here.
  EXPECT_NE(nan_copy, with_nan);
  EXPECT_NE(with_nan, with_nan);

  auto text = with("x", {{"t", ParamValue::text(SharedText("long text"))}});
  text.program = SharedText("program");
  const auto text_copy = text;
  // Copying an instance copies handles, not text, so both refer to the same storage.
  EXPECT_TRUE(std::get<SharedText>(text_copy.params.at("t").value)
                  .shares(std::get<SharedText>(text.params.at("t").value)));
  EXPECT_TRUE(text_copy.program->shares(*text.program));
  // A moved-from handle still holds its text.
  SharedText moved("kept");
  const SharedText taken = std::move(moved);
  EXPECT_EQ(moved.str(), "kept");  // NOLINT: reading after a move is the point
  EXPECT_TRUE(taken.shares(moved));
  // Shared parts compare by content.
  auto rebuilt = text;
  // A separately made text with the same characters shares nothing with the old one, yet the
  // instances must still be equal.
  rebuilt.params.insert_or_assign("t", ParamValue::text(SharedText("long text")));
  EXPECT_EQ(rebuilt, text);
}

TEST(EffectInstance, WritesItsKeysAndParameterValues) {
  auto e = with("theme:glow", {});
  // Replaces the random id so that the whole text can be compared.
  e.id = EffectId::from_u128(1);
  const std::string id = R"("id":"00000000-0000-0000-0000-000000000001")";
  // An unset program and empty inputs are left out, while empty params are still written.
  EXPECT_EQ(to_json_text(e), "{" + id + R"(,"effect":"theme:glow","params":{},"enabled":true})");

  auto parsed = json_text::parse(R"({"b":[1,-2,0.5,null,"s"],"a":true})");
  ASSERT_TRUE(parsed);
  e.program = SharedText("fn f() {}");
  e.enabled = false;
  e.inputs = {{"mask", AssetId::from_u128(2)}};
  // Listed out of order on purpose of the check: the text has them sorted by name, from bool to
  // vec. The JSON value under jsn keeps its own order, with b before a.
  e.params = {
      {"bool", ParamValue::boolean(true)},
      {"nan", num(nan_f)},
      {"num", num(0.1F)},
      {"vec", ParamValue::vector({1, std::numeric_limits<float>::infinity()})},
      {"col", ParamValue::color(Color::hex(0x00FF00))},
      {"txt", ParamValue::text(SharedText("a\"b"))},
      {"dat", ParamValue::data(effect_data::EffectData{effect_data::EffectCurves{}})},
      {"jsn", ParamValue::json(*parsed)},
  };
  // NaN and infinity both become null, and 0.1F is written as 0.1, without the extra digits it
  // would show as a double.
  EXPECT_EQ(
      to_json_text(e),
      "{" + id +
          R"(,"effect":"theme:glow","program":"fn f() {}","params":{"bool":true,"col":[0,1,0,1],)"
          R"("dat":{"type":"curves","value":{"master":[],"red":[],"green":[],"blue":[]}},)"
          R"("jsn":{"b":[1,-2,0.5,null,"s"],"a":true},"nan":null,"num":0.1,"txt":"a\"b",)"
          R"("vec":[1,null]},"enabled":false,"inputs":{"mask":"00000000-0000-0000-0000-000000000002"}})");
}

}  // namespace
