/*
 * Checks media sources, playback ranges and generated content. A range is cleaned up against an
 * optional media duration before use, and sources write their JSON with default settings mostly
 * left out. Blending has two layers: Procedural::lerp mixes its own colours, base and pace around
 * the mix that Generator::lerp makes of the generators. Both return an optional, which is empty
 * when the generators are not alike enough to mix.
 */
#include "deck_model/source.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deck_model/json.hpp"

namespace {

using namespace deck_model;

constexpr double inf_seconds = std::numeric_limits<double>::infinity();
constexpr double nan_seconds = std::numeric_limits<double>::quiet_NaN();

TEST(SourceRef, WritesEachVariant) {
  const std::string id = R"("00000000-0000-0000-0000-000000000005")";
  const AssetId asset = AssetId::from_u128(5);
  // The factory sets muted and leaves the other options at their defaults, so each case below
  // changes just what it names.
  SourceRef once = SourceRef::video(asset);
  // A reference into the variant, so the edits land in once itself and not in a copy.
  auto& video = std::get<SourceRef::Video>(once.value);
  video.playback = VideoPlayback::Once;
  video.range.start = 2;
  SourceRef posted = SourceRef::video(asset);
  std::get<SourceRef::Video>(posted.value).poster = asset;
  // Once a range has an end it is written in full, so the start appears even though it is 0.
  std::get<SourceRef::Video>(posted.value).range = {0, 8.5};
  SourceRef held = SourceRef::video(asset);
  std::get<SourceRef::Video>(held.value).poster_only = true;
  struct Case {
    SourceRef source;
    std::string want;
  };
  // Muted is written for every video here, while playback, poster, range and posterOnly show up
  // when they differ from the default. The 29.97 frame rate must print in its short float form;
  // widened to double first, it would show more digits.
  const Case cases[] = {
      {SourceRef::video(asset), R"({"type":"video","asset":)" + id + R"(,"muted":true})"},
      {once, R"({"type":"video","asset":)" + id +
                 R"(,"muted":true,"playback":"once","range":{"start":2}})"},
      {posted, R"({"type":"video","asset":)" + id + R"(,"muted":true,"poster":)" + id +
                   R"(,"range":{"start":0,"end":8.5}})"},
      {held, R"({"type":"video","asset":)" + id + R"(,"muted":true,"posterOnly":true})"},
      {{SourceRef::Window{"Notes"}}, R"({"type":"window","title":"Notes"})"},
      {{SourceRef::Window{"Notes", true}}, R"({"type":"window","title":"Notes","snapshot":true})"},
      {{SourceRef::Screen{1}}, R"({"type":"screen","index":1})"},
      {{SourceRef::Website{"https://example.org"}},
       R"({"type":"website","url":"https://example.org"})"},
      {{SourceRef::Camera{0}}, R"({"type":"camera","index":0})"},
      {{SourceRef::Model{asset, ModelView::default_()}},
       R"({"type":"model","asset":)" + id +
           R"(,"view":{"yaw":0,"pitch":0,"spin":0,"zoom":1,"clip":null}})"},
      {{SourceRef::TestPattern{1920, 1080, 29.97F}},
       R"({"type":"testPattern","width":1920,"height":1080,"fps":29.97})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json_text(c.source), c.want);
}

TEST(VideoRange, ResolvesAgainstTheMediaDuration) {
  struct Case {
    VideoRange range;
    std::optional<double> duration;
    VideoRange want;
  };
  // An unusable start becomes 0 and an unusable end is dropped; a valid duration then caps the end
  // or supplies a missing one. So 3 without an end becomes 3 to 10 in a medium of 10 seconds.
  const Case cases[] = {
      {{5, 20}, 12, {5, 12}},
      {{15, 20}, 12, {0, 12}},  // a start past the end falls back to 0
      {{3, std::nullopt}, 10, {3, 10}},
      {{3, 3}, std::nullopt, {3, std::nullopt}},  // an end not after the start is dropped
      {{-1, std::nullopt}, std::nullopt, {0, std::nullopt}},
      {{nan_seconds, 4}, std::nullopt, {0, 4}},
      {{2, inf_seconds}, std::nullopt, {2, std::nullopt}},
      {{3, 20}, 0, {3, 20}},  // unusable durations count as none
      {{3, 20}, -5, {3, 20}},
      {{3, 20}, inf_seconds, {3, 20}},
      {{3, std::nullopt}, nan_seconds, {3, std::nullopt}},
      {{0, 4}, 10, {0, 4}},
  };
  for (const auto& c : cases) {
    const VideoRange got = c.range.resolved(c.duration);
    // No resolved range may contain NaN, as it would never equal the expected one. The -99 appears
    // in the failure message alone and stands for an absent value.
    EXPECT_EQ(got, c.want) << c.range.start << " " << c.range.end.value_or(-99) << " "
                           << c.duration.value_or(-99);
  }
  EXPECT_EQ((VideoRange{2, 8}.length(std::nullopt)), 6.0);
  EXPECT_EQ((VideoRange{2, std::nullopt}.length(std::nullopt)), std::nullopt);
  // An open range takes its end from the media duration: 10 - 2 = 8. Without a duration the line
  // above has no length to report.
  EXPECT_EQ((VideoRange{2, std::nullopt}.length(10)), 8.0);
  EXPECT_TRUE(VideoRange{}.is_full());
  // Starting at 0 is not enough to be full; an explicit end already makes it a limited range.
  EXPECT_FALSE((VideoRange{0, 10}.is_full()));
}

// Holds opacity at 0.5 and flow at 1 with no second figure, so that tests vary the shape, cell
// size and inversion alone.
Generator stipple(StippleShape shape, float cell, bool invert) {
  return {Generator::Stipple{shape, cell, 0.5F, invert, 1, std::nullopt}};
}

TEST(Generator, BlendsOnlyLikeWithLike) {
  const Generator glow{Generator::Glow{1, 0.2F}};
  const Generator cubes{Generator::Cubes{4, 1, 1, 0}};
  EXPECT_EQ(glow.lerp(cubes, 0.5F), std::nullopt);
  const Generator a{Generator::Shader{SharedText("fn a"), {0, 0, 0, 0}}};
  const Generator b{Generator::Shader{SharedText("fn b"), {1, 1, 1, 1}}};
  // The ends are tested too: different shader sources refuse to blend even at 0 and 1, where one
  // side alone would be enough for an answer.
  for (float t : {0.0F, 0.5F, 1.0F}) EXPECT_EQ(a.lerp(b, t), std::nullopt) << t;

  // Equal texts in different handles blend, sharing the first one's text.
  const Generator a2{Generator::Shader{SharedText("fn a"), {2, 4, 6, 8}}};
  const auto mixed = a.lerp(a2, 0.5F);
  ASSERT_TRUE(mixed);
  const auto& shader = std::get<Generator::Shader>(mixed->value);
  EXPECT_EQ(shader.params, (std::array<float, 4>{1, 2, 3, 4}));
  // The result refers to the first side's text and makes no new one, so repeated blending doesn't
  // multiply the source string.
  EXPECT_TRUE(shader.source.shares(std::get<Generator::Shader>(a.value).source));
}

TEST(Generator, BlendsStippleTowardTheSecondFigure) {
  const Generator a = stipple(StippleShape::Eclipse, 10, false);
  Generator b = stipple(StippleShape::Halo, 20, true);
  std::get<Generator::Stipple>(b.value).opacity = 1;
  // This earlier blend toward Silk is discarded below: the result names the second side's main
  // figure, Halo, with the new weight.
  std::get<Generator::Stipple>(b.value).toward = std::pair(StippleShape::Silk, 0.9F);
  // Opacity mixes to 0.5 + 0.3 * 0.5 = 0.65, but cell size and inversion keep the first side's
  // values. A mixed cell size would be 13.
  EXPECT_EQ(to_json_text(*a.lerp(b, 0.3F)),
            R"({"type":"stipple","shape":"eclipse","cell":10,"opacity":0.65,"invert":false,)"
            R"("flow":1,"toward":["halo",0.3]})");
  // A weight of 1.5 is held at 1, as otherwise opacity would reach 1.25.
  EXPECT_EQ(to_json_text(*a.lerp(b, 1.5F)),
            R"({"type":"stipple","shape":"eclipse","cell":20,"opacity":1,"invert":true,)"
            R"("flow":1,"toward":["halo",1]})");
  // The same figure on both sides: no "toward", whatever the inputs held.
  EXPECT_EQ(std::get<Generator::Stipple>(b.lerp(b, 0.5F)->value).toward, std::nullopt);
}

TEST(Generator, BlendsCountsByTheirOwnRules) {
  const Generator s1{Generator::Shapes{2, 1, 0, 0, 1, std::pair(3U, 0.5F)}};
  const Generator s2{Generator::Shapes{5, 3, 2, 1, 0, std::nullopt}};
  // The count is already 5 at a quarter, where a mix would give 2.75, while line goes evenly from
  // 1 to 1.5. The first side's own blend target is dropped.
  EXPECT_EQ(to_json_text(*s1.lerp(s2, 0.25F)),
            R"({"type":"shapes","count":5,"line":1.5,"dash":0.5,"fill":0.25,"opacity":0.75})");
  const Generator c1{Generator::Cubes{4, 1, 1, 0}};
  const Generator c2{Generator::Cubes{12, 3, 0, 2}};
  // The cube count switches at the halfway point, 0.5 itself already taking the second side's 12.
  EXPECT_EQ(std::get<Generator::Cubes>(c1.lerp(c2, 0.49F)->value).count, 4U);
  EXPECT_EQ(std::get<Generator::Cubes>(c1.lerp(c2, 0.5F)->value).count, 12U);
  const Generator g1{Generator::SineGrid{10, 1, 2, 1, 1, 0}};
  const Generator g2{Generator::SineGrid{20, 3, 4, 3, 0, 2}};
  EXPECT_EQ(*g1.lerp(g2, 0.5F), (Generator{Generator::SineGrid{15, 2, 3, 2, 0.5F, 1}}));
  const Generator l1{Generator::LightCurtain{0, 0.5F, 1}};
  const Generator l2{Generator::LightCurtain{1, 0.5F, 3}};
  EXPECT_EQ(*l1.lerp(l2, 0.5F), (Generator{Generator::LightCurtain{0.5F, 0.5F, 2}}));
}

TEST(Procedural, BlendsPalettesTimeAndSeed) {
  const Color red = Color::hex(0xFF0000), blue = Color::hex(0x0000FF), green = Color::hex(0x00FF00),
              black = Color::hex(0x000000);
  const Generator glow{Generator::Glow{1, 0.2F}};
  // In order the values are generator, time, pace, base colour, palette and seed.
  const Procedural a{glow, 2, 1, black, {red}, 7};
  const Procedural b{glow, 9, 3, Color::hex(0xFFFFFF), {blue, green}, 8};
  const auto half = a.lerp(b, 0.5F);
  ASSERT_TRUE(half);
  // The result has the longer palette's length, with the single red paired with both blue and
  // green. Channels mix as stored, without the linear-light step used for gradient stops.
  EXPECT_EQ(half->colors,
            (std::vector<Color>{Color::rgba(0.5F, 0, 0.5F, 1), Color::rgba(0.5F, 0.5F, 0, 1)}));
  EXPECT_EQ(half->base, Color::rgba(0.5F, 0.5F, 0.5F, 1));
  EXPECT_EQ(half->pace, 2.0F);
  EXPECT_EQ(half->time, 9.0F);
  // The glow keeps the first side's seed, while its time comes from the second side.
  EXPECT_EQ(half->seed, 7U);
  EXPECT_EQ(a.lerp(b, 0.0F)->time, 9.0F);  // the second content's clock even at 0

  const Procedural empty{glow, 0, 1, black, {}, 0};
  const Procedural dark{glow, 0, 1, black, {black}, 0};
  // Mixing an empty palette with black gives mid grey, so the missing colour counts as opaque
  // white. Two empty palettes stay empty.
  EXPECT_EQ(empty.lerp(dark, 0.5F)->colors, (std::vector<Color>{Color::rgba(0.5F, 0.5F, 0.5F, 1)}));
  EXPECT_TRUE(empty.lerp(empty, 0.5F)->colors.empty());

  const Procedural cubes{{Generator::Cubes{4, 1, 1, 0}}, 0, 1, black, {}, 0};
  // The palettes could mix, but a glow and cubes can't, and that empties the whole result.
  EXPECT_EQ(a.lerp(cubes, 0.5F), std::nullopt);
}

TEST(Procedural, ShapesEaseTowardTheOtherSeed) {
  const Generator shapes{Generator::Shapes{3, 1, 0, 0, 1, std::nullopt}};
  const Procedural a{shapes, 0, 1, {}, {}, 4};
  Procedural b = a;
  b.seed = 9;
  // Reads the optional without a test, so both blends must succeed for the checks below to mean
  // anything.
  const auto toward = [](const std::optional<Procedural>& p) {
    return std::get<Generator::Shapes>(p->generator.value).toward;
  };
  // Seeds can't be averaged, so the seed of a stays and the seed of b travels in the generator
  // together with the weight. Equal seeds leave nothing to ease toward.
  EXPECT_EQ(toward(a.lerp(b, 0.4F)), std::pair(9U, 0.4F));
  EXPECT_EQ(toward(a.lerp(a, 0.4F)), std::nullopt);
  EXPECT_EQ(to_json_text(a),
            R"({"generator":{"type":"shapes","count":3,"line":1,"dash":0,"fill":0,"opacity":1},)"
            R"("time":0,"pace":1,"base":[0,0,0,0],"colors":[],"seed":4})");
}

}  // namespace
