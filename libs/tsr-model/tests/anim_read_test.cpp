/*
 * Checks how stored properties become an Anim, and which source wins when several name one. The
 * effect name is looked up on the element, then the slide, then the theme through a Scope, except
 * that a theme value of "none" also stops the slide. Settings such as duration are then read to
 * match the source of the name, with the element's own value first, and are parsed and limited to
 * their ranges. The last tests cover the number parser and the builds that a theme merely offers.
 */
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/read.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "props_support.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::anim {
namespace {

using props::Props;
using props::Target;
using props::testing::num;
using props::testing::text;

constexpr std::uint64_t kSlide = 1;
constexpr std::uint64_t kEl = 5;

// Fixes the master to "regular1", so theme keys such as "theme.regular1.h1.animate-in" apply to
// the scopes made here.
Scope scope_of(deck::ElementKind kind) { return Scope::new_("regular1", kind); }

// Leaving out the slide removes its "animate" property as a source, and leaving out the scope
// removes the theme keys. Tests use this to look at one source at a time.
std::optional<Anim> read(const Props& p, Phase phase, std::optional<Scope> scope = std::nullopt,
                         std::optional<std::uint64_t> slide = std::nullopt) {
  return Anim::read_on(p, kEl, phase, scope, slide);
}

TEST(AnimScope, KindsCategoriesAndMaster) {
  using K = deck::ElementKind;
  struct Case { K kind; int level; std::string_view want_kind, want_category; };
  // Heading kinds stop at h6, so level 9 gives "h6". The category is the broader theme key that a
  // kind falls back to, such as "body" for both lists and tables.
  const Case cases[] = {
      {K::headline(2), 2, "h2", "heading"}, {K::headline(9), 9, "h6", "heading"},
      {K(K::List), 0, "list", "body"},      {K(K::Table), 0, "table", "body"},
      {K(K::Chart), 0, "chart", "object"},  {K(K::Image), 0, "image", "object"},
  };
  for (const Case& c : cases) {
    const Scope s = Scope::new_("m", c.kind, c.level);
    EXPECT_EQ(s.kind, c.want_kind);
    EXPECT_EQ(s.category, c.want_category);
  }
  Props p;
  // With no master stored on the slide, the scope falls back to "regular1".
  EXPECT_EQ(Scope::of(p, kSlide, K(K::Quote), 0).master, "regular1");
  p.set(Target::slide(kSlide), "master", text("title2"));
  EXPECT_EQ(Scope::of(p, kSlide, K(K::Quote), 0).master, "title2");
}

TEST(AnimScope, ValueTakesTheMostSpecificKeyExpanded) {
  Props p;
  const Scope h1 = scope_of(deck::ElementKind::headline(1));
  EXPECT_FALSE(Scope::value(h1, p, "animate-in"));
  p.set(Target::deck(), "theme.heading.animate-in", text("rise"));
  EXPECT_EQ(Scope::value(h1, p, "animate-in"), text("rise"));
  // This key is more specific than "theme.heading", but its variable has no token yet, so the
  // lookup goes on to the broader key and still finds "rise". Once "theme.token.entry" exists, the
  // same key gives "move".
  p.set(Target::deck(), "theme.regular1.h1.animate-in", text("var(--entry)"));
  EXPECT_EQ(Scope::value(h1, p, "animate-in"), text("rise")) << "an unresolvable expansion is skipped";
  p.set(Target::deck(), "theme.token.entry", text("move"));
  EXPECT_EQ(Scope::value(h1, p, "animate-in"), text("move"));
}

TEST(AnimRead, DefaultsOfEachPhase) {
  Props p;
  const Target el = Target::element(kEl);
  p.set(el, "animate-in", text("fade"));
  p.set(el, "animate-out", text("fade"));
  const auto in = read(p, Phase::In);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->duration, 0.4F);
  // The default direction depends on the phase: a build-in uses "left" and a build-out "right".
  EXPECT_EQ(in->direction, "left");
  EXPECT_EQ(in->stagger, "none");
  EXPECT_EQ(in->stagger_delay, 0.06F);
  EXPECT_EQ(in->origin, "center");
  EXPECT_EQ(in->easing, Easing::of(Easing::Kind::EaseOut));
  EXPECT_EQ(in->trigger, Trigger::OnClick);
  EXPECT_EQ(in->repeat, 1U);
  EXPECT_EQ(in->intensity, 1.0F);
  EXPECT_EQ(in->distance, 120.0F);
  EXPECT_EQ(in->phase, Phase::In);
  const auto out = read(p, Phase::Out);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->direction, "right");
  // With no deck-wide "element.emphasis" set, "default" ends up as pulse.
  p.set(el, "emphasis", text("default"));
  const auto emphasis = read(p, Phase::Emphasis);
  ASSERT_TRUE(emphasis);
  EXPECT_EQ(emphasis->effect, "pulse");
  EXPECT_EQ(emphasis->duration, 0.8F);
  p.set(Target::deck(), "element.animate-in", text("move"));
  p.set(el, "animate-in", text("default"));
  EXPECT_EQ(read(p, Phase::In)->effect, "move") << "the element default names the effect";
}

TEST(AnimRead, WhereTheNameComesFrom) {
  const Scope para = scope_of(deck::ElementKind::Paragraph);
  Props p;
  EXPECT_FALSE(read(p, Phase::In, para, kSlide)) << "nothing anywhere";
  p.set(Target::slide(kSlide), "animate", text("fade"));
  p.set(Target::slide(kSlide), "animate.duration", num(1.5));
  auto a = read(p, Phase::In, para, kSlide);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->effect, "fade");
  EXPECT_EQ(a->duration, 1.5F) << "settings follow the slide";
  EXPECT_FALSE(read(p, Phase::In, para)) << "no slide, no scope value";
  EXPECT_FALSE(read(p, Phase::Out, para, kSlide)) << "the slide names only build-ins";

  // At this point the slide still names "fade", so an empty result shows that the theme's "none"
  // is checked before the slide's name is used.
  p.set(Target::deck(), "theme.body.animate-in", text("none"));
  EXPECT_FALSE(read(p, Phase::In, para, kSlide)) << "the theme's none wins over the slide";
  p.set(Target::deck(), "theme.body.animate-in", text("rise"));
  // The name comes from the body key and the duration from the paragraph key, so each setting is
  // looked up through the theme levels on its own. The value is text here and must still parse as
  // a number.
  p.set(Target::deck(), "theme.paragraph.animate-in.duration", text("2"));
  a = read(p, Phase::In, para, kSlide);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->effect, "fade") << "the slide comes before the theme";
  // Writing nullopt clears the property, which makes the theme the next source of both name and
  // settings.
  p.set(Target::slide(kSlide), "animate", std::nullopt);
  a = read(p, Phase::In, para, kSlide);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->effect, "rise");
  EXPECT_EQ(a->duration, 2.0F) << "settings follow the theme";
  p.set(Target::element(kEl), "animate-in.duration", num(3));
  EXPECT_EQ(read(p, Phase::In, para, kSlide)->duration, 3.0F) << "the element's own setting first";

  // The spaces are trimmed before the comparison. An "off" on the element ends the search, so
  // neither slide nor theme is asked.
  p.set(Target::element(kEl), "animate-in", text(" off "));
  EXPECT_FALSE(read(p, Phase::In, para, kSlide));
  p.set(Target::element(kEl), "animate-in", num(3));
  EXPECT_EQ(read(p, Phase::In, para, kSlide)->effect, "rise") << "a number is not a name";
}

TEST(AnimRead, GroupsTablesAndLists) {
  Props p;
  // The id has bit 62 set, which is what marks it as a group here. The slide's "fade" would reach
  // a plain element but does not reach this id.
  constexpr std::uint64_t group = (std::uint64_t{1} << 62) | 3;
  p.set(Target::slide(kSlide), "animate", text("fade"));
  EXPECT_FALSE(Anim::read_on(p, group, Phase::In, std::nullopt, kSlide)) << "a group only builds when authored";
  p.set(Target::element(group), "animate-in", text("move"));
  EXPECT_TRUE(Anim::read_on(p, group, Phase::In, std::nullopt, kSlide));

  Props t;
  // "build" set to rows is enough to create an animation: no effect name is stored, yet a fade by
  // item results, with a delay of 0.25 in place of the usual 0.06.
  t.set(Target::element(kEl), "build", text("rows"));
  auto a = read(t, Phase::In);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->effect, "fade");
  EXPECT_EQ(a->stagger, "item");
  EXPECT_EQ(a->stagger_delay, 0.25F);

  const Scope list = scope_of(deck::ElementKind::List);
  Props l;
  EXPECT_FALSE(read(l, Phase::In, list)) << "the catalog's one-by-one is not an authored type";
  l.set(Target::element(kEl), "type", text("one"));
  l.set(Target::element(kEl), "duration", num(2));
  // Both durations are stored so the test can tell which one is read. One by one uses the plain 2,
  // and after the switch to "all" the same data gives 9.
  l.set(Target::element(kEl), "animate-in.duration", num(9));
  a = read(l, Phase::In, list);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->effect, "fade");
  EXPECT_EQ(a->duration, 2.0F) << "one by one, the list's own duration";
  l.set(Target::element(kEl), "type", text("all"));
  l.set(Target::element(kEl), "animate-in", text("fade"));
  l.set(Target::element(kEl), "animate-in.stagger", text("line"));
  a = read(l, Phase::In, list);
  EXPECT_EQ(a->duration, 9.0F);
  EXPECT_EQ(a->stagger, "none") << "all at once spreads no lines";
  // An explicit "entry-stagger" brings back item staggering even for a list set to "all", and it
  // also supplies the delay.
  l.set(Target::element(kEl), "entry-stagger", num(0.2));
  a = read(l, Phase::In, list);
  EXPECT_EQ(a->stagger, "item");
  EXPECT_EQ(a->stagger_delay, 0.2F);
}

TEST(AnimRead, ChartBuilds) {
  struct Case { std::string_view type, effect, origin; float stagger_delay; bool radial; };
  // The origin follows the chart type: bars and lines grow from the bottom, horizontal bars from
  // the left, round charts from the center. The delay follows the effect, so pie and line share
  // 0.18 for "chart-sweep". The radial flag needs both: a line with the sweep is not radial, nor
  // is a donut with "chart-reveal".
  const Case cases[] = {
      {"bar", "chart-grow", "bottom", 0.09F, false},  {"hbar", "chart-build", "left", 0.45F, false},
      {"pie", "chart-sweep", "center", 0.18F, true},  {"donut", "chart-reveal", "center", 0.09F, false},
      {"line", "chart-sweep", "bottom", 0.18F, false},
  };
  for (const Case& c : cases) {
    Props p;
    p.set(Target::element(kEl), "type", text(std::string(c.type)));
    p.set(Target::element(kEl), "animate-in", text(std::string(c.effect)));
    const auto a = read(p, Phase::In);
    ASSERT_TRUE(a) << c.effect;
    EXPECT_EQ(a->duration, 0.7F) << c.effect;
    EXPECT_EQ(a->stagger, "item") << c.effect;
    EXPECT_EQ(a->origin, c.origin) << c.type;
    EXPECT_EQ(a->stagger_delay, c.stagger_delay) << c.effect;
    EXPECT_EQ(a->radial_sweep, c.radial) << c.type << " " << c.effect;
  }
}

TEST(AnimRead, SettingsParseAndClamp) {
  struct Case { std::string_view key, value; float Anim::*field; float want; };
  // Text that does not parse gives the default, while a number out of range is limited: "abc"
  // gives 0.4, but "-1" and "nan" both end at the floor of 0.01. Intensity is a percentage, so 50
  // becomes 0.5. A leading space makes the number unreadable, so " 30" falls back to 120.
  const Case cases[] = {
      {"duration", "-1", &Anim::duration, 0.01F},       {"duration", "nan", &Anim::duration, 0.01F},
      {"duration", "abc", &Anim::duration, 0.4F},       {"duration", "2.5", &Anim::duration, 2.5F},
      {"delay", "-2", &Anim::delay, 0.0F},              {"delay", "0.5", &Anim::delay, 0.5F},
      {"stagger-delay", "-1", &Anim::stagger_delay, 0}, {"stagger-delay", "", &Anim::stagger_delay, 0.06F},
      {"intensity", "50", &Anim::intensity, 0.5F},      {"intensity", "x", &Anim::intensity, 1.0F},
      {"distance", "+30", &Anim::distance, 30.0F},      {"distance", " 30", &Anim::distance, 120.0F},
  };
  for (const Case& c : cases) {
    Props p;
    p.set(Target::element(kEl), "animate-in", text("move"));
    p.set(Target::element(kEl), field(Phase::In, c.key), text(std::string(c.value)));
    const auto a = read(p, Phase::In);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a).*c.field, c.want) << c.key << " = '" << c.value << "'";
  }
}

TEST(AnimRead, TriggersEasingsAndRepeats) {
  struct Case { Phase phase; std::string_view key, value; };
  Props p;
  const Target el = Target::element(kEl);
  p.set(el, "animate-in", text("move"));
  p.set(el, "emphasis", text("shake"));
  // Writes one setting into the shared Props and reads the whole animation back. Earlier settings
  // stay in place, so each check looks just at the field it has set.
  const auto in = [&](std::string_view k, std::string_view v) {
    p.set(el, field(Phase::In, k), text(std::string(v)));
    return *read(p, Phase::In);
  };
  EXPECT_EQ(in("trigger", "after-previous").trigger, Trigger::AfterPrevious);
  EXPECT_EQ(in("trigger", "with-previous").trigger, Trigger::WithPrevious);
  EXPECT_EQ(in("trigger", "after-transition").trigger, Trigger::AfterTransition);
  // Trigger names are case-sensitive, and an unknown name falls back to a click.
  EXPECT_EQ(in("trigger", "After-Previous").trigger, Trigger::OnClick);
  // A step count of zero is raised to one. The next check shows that a curve with two of its four
  // numbers is dropped whole in favour of the default easing.
  EXPECT_EQ(in("easing", "steps(0)").easing, Easing::step_count(1));
  EXPECT_EQ(in("easing", "cubic-bezier(1, 2)").easing, Easing::of(Easing::Kind::EaseOut));
  EXPECT_EQ(in("easing", "linear").easing, Easing::of(Easing::Kind::Linear));
  EXPECT_EQ(in("repeat", "0").repeat, 1U) << "a build never repeats forever";
  // The count is cut down to a whole number, and a value too large for 32 bits stops at the
  // maximum instead of wrapping.
  EXPECT_EQ(in("repeat", "2.9").repeat, 2U);
  EXPECT_EQ(in("repeat", "1e30").repeat, std::numeric_limits<std::uint32_t>::max());
  // For emphasis a repeat of 0 is kept and means endless, unlike the build above, where it becomes
  // 1.
  p.set(el, "emphasis.repeat", num(0));
  const auto e = read(p, Phase::Emphasis);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->repeat, 0U);
  EXPECT_TRUE(Anim::repeats_forever(*e));
  EXPECT_EQ(e->repeat_delay, 0.0F) << "only letter effects pause between runs";
}

TEST(AnimRead, Directions) {
  struct Case { std::string_view direction, vector, want; };
  // A named side ignores the vector, while a numeric pair or "custom" gives way to a usable one. A
  // zero vector has no direction, so "custom" with "0,0" falls back to the phase default, as it
  // does with no vector.
  const Case cases[] = {
      {"top", "1,0", "top"},       {"3,4", "", "3,4"},    {"3,4", "0,1", "0,1"},
      {"custom", "1,1", "1,1"},    {"custom", "0,0", "left"}, {"custom", "", "left"},
  };
  for (const Case& c : cases) {
    Props p;
    p.set(Target::element(kEl), "animate-in", text("move"));
    p.set(Target::element(kEl), "animate-in.direction", text(std::string(c.direction)));
    // An empty string in the table means the property is never written, which tests an absent
    // vector.
    if (!c.vector.empty()) p.set(Target::element(kEl), "animate-in.direction-vector", text(std::string(c.vector)));
    EXPECT_EQ(read(p, Phase::In)->direction, c.want) << c.direction << " / " << c.vector;
  }
  EXPECT_EQ(resolve_direction("custom", std::nullopt, "right"), "right");
}

TEST(AnimRead, LetterEffects) {
  Props p;
  const Target el = Target::element(kEl);
  p.set(el, "animate-in", text("rotate-letters"));
  p.set(el, "emphasis", text("rotate-letters"));
  EXPECT_FALSE(read(p, Phase::In)) << "letters move only as emphasis";
  EXPECT_FALSE(read(p, Phase::Emphasis)) << "letters need 3D";
  // The 3D switch is the last missing condition: the same stored effect was refused just before
  // this line.
  p.set(el, "make-3d.enabled", props::PropValue::boolean(true));
  auto a = read(p, Phase::Emphasis);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->letters, Letters::Rotate);
  EXPECT_EQ(a->letter_style, 1);
  EXPECT_EQ(a->letter_amount, 1.0F);
  EXPECT_EQ(a->letter_offset, 0.3F);
  EXPECT_EQ(a->repeat_delay, 0.5F);
  EXPECT_EQ(a->stagger, "none");
  EXPECT_FALSE(read(p, Phase::Emphasis, scope_of(deck::ElementKind::Image), kSlide)) << "not a text scope";
  EXPECT_TRUE(read(p, Phase::Emphasis, scope_of(deck::ElementKind::headline(2)), kSlide));

  struct Case { std::string_view key, value; float want; };
  // Turns are rounded to whole numbers and kept within 3 either way: 2.5 becomes 3 and -7 becomes
  // -3, while infinity falls back to 1. The offset stops at 2.5. Durations have a floor of 0.05
  // here, and "nan" gives the default 0.8 rather than the floor that ordinary builds use.
  const Case turns[] = {{"letter-turns", "2.5", 3}, {"letter-turns", "-7", -3}, {"letter-turns", "inf", 1},
                        {"letter-offset", "9", 2.5F}, {"duration", "0", 0.05F}, {"duration", "nan", 0.8F}};
  for (const Case& c : turns) {
    p.set(el, field(Phase::Emphasis, c.key), text(std::string(c.value)));
    a = read(p, Phase::Emphasis);
    const float got = c.key == "letter-turns" ? a->letter_amount : c.key == "duration" ? a->duration : a->letter_offset;
    EXPECT_EQ(got, c.want) << c.key << " = " << c.value;
  }
  // Letter effects cap the repeat count at 20, so 50 is cut down.
  p.set(el, "emphasis.repeat", num(50));
  EXPECT_EQ(read(p, Phase::Emphasis)->repeat, 20U);

  p.set(el, "emphasis", text("jump-letters"));
  p.set(el, "emphasis.jump-curve", text("arc"));
  // The height is limited to 120, and the "arc" curve shows up as letter style 2.
  p.set(el, "emphasis.jump-height", num(500));
  a = read(p, Phase::Emphasis);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->letters, Letters::Jump);
  EXPECT_EQ(a->letter_style, 2);
  EXPECT_EQ(a->letter_amount, 120.0F);
}

TEST(AnimRead, ParseF32) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case { std::string_view text; std::optional<float> want; };
  // Overflow gives infinity with the right sign and underflow gives zero, so both count as parsed.
  // Empty text, spaces, trailing letters and a second plus sign count as failures.
  const Case cases[] = {{"1.5", 1.5F}, {"+2", 2.0F}, {"-0.25", -0.25F}, {".5", 0.5F}, {"inf", inf},
                        {"1e60", inf}, {"-1e60", -inf}, {"1e-60", 0.0F}, {"", std::nullopt},
                        {" 1", std::nullopt}, {"1x", std::nullopt}, {"++1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parse_f32(c.text), c.want) << c.text;
  // NaN is not equal to itself, so it cannot sit in the table above.
  EXPECT_TRUE(std::isnan(*parse_f32("NaN")));
}

TEST(AnimOffer, ThemeOffersABuild) {
  Props p;
  const Scope body = scope_of(deck::ElementKind::Paragraph);
  EXPECT_TRUE(offered_build(p, body).empty());
  p.set(Target::deck(), "theme.body.animate-in.offer", text(" off "));
  EXPECT_TRUE(offered_build(p, body).empty());
  p.set(Target::deck(), "theme.body.animate-in.offer", text(" rise "));
  p.set(Target::deck(), "theme.paragraph.animate-in.duration", num(0.6));
  p.set(Target::deck(), "theme.body.animate-in.direction", text("top"));
  using Pairs = std::vector<std::pair<std::string, props::PropValue>>;
  // The name comes first and then the settings found for it. Direction is taken from the body key
  // and duration from the paragraph key, and the spaces around "rise" are gone.
  EXPECT_EQ(offered_build(p, body), (Pairs{{"animate-in", text("rise")},
                                          {"animate-in.direction", text("top")},
                                          {"animate-in.duration", num(0.6)}}));
  // Without a scope the theme keys are not consulted. The deck-wide "element" key below still
  // works then, and offers the bare name since no settings go with it.
  EXPECT_TRUE(offered_build(p, std::nullopt).empty());
  p.set(Target::deck(), "element.animate-in.offer", text("fade"));
  EXPECT_EQ(offered_build(p, std::nullopt), (Pairs{{"animate-in", text("fade")}}));
}

}  // namespace
}  // namespace tsr_model::anim
