// Effect diagnostics: which effects of slides, layers and cues the
// compositor cannot draw as authored, found by its own drawing rules.
#include "deck_comp/diagnostics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deck_comp/theme_shader.hpp"

namespace {

using deck_comp::diagnostics::EffectIssue;
using deck_comp::diagnostics::Issues;
using deck_comp::diagnostics::ProgramCheck;
using deck_comp::diagnostics::ProgramKind;
namespace reason = deck_comp::diagnostics::reason;
using deck_model::EffectInstance;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::ParamValue;
using deck_model::Slide;
using deck_model::Transform2d;

Layer solid(std::vector<EffectInstance> effects = {}) {
  return Layer::new_("solid", LayerKind::solid(deck_model::Color::rgba(1, 0, 0, 1)),
                     Transform2d::rect(0, 0, 10, 10))
      .with_effects(std::move(effects));
}
Layer group(std::vector<Layer> children, std::vector<EffectInstance> effects = {}) {
  return Layer::new_("group", LayerKind::group(std::move(children)),
                     Transform2d::rect(0, 0, 100, 100))
      .with_effects(std::move(effects));
}
Layer adjustment(std::vector<EffectInstance> effects) {
  return Layer::new_("adjustment", LayerKind::adjustment(), Transform2d::rect(0, 0, 100, 100))
      .with_effects(std::move(effects));
}
EffectInstance fade() { return EffectInstance("transition:fade"); }
EffectInstance blur() {
  return EffectInstance("gaussian_blur", {{"sigma", ParamValue::number(8)}});
}
EffectInstance off(EffectInstance e) {
  e.enabled = false;
  return e;
}

Issues of(const Slide& slide, bool web = false) {
  Issues issues;
  deck_comp::diagnostics::slide_effect_issues(slide, web, issues);
  return issues;
}
Slide slide_with(std::vector<Layer> layers, std::vector<EffectInstance> effects = {}) {
  Slide s = Slide::new_("diagnostics");
  s.layers = std::move(layers);
  s.effects = std::move(effects);
  return s;
}

TEST(EffectDiagnostics, ATransitionGroupChecksOnlyItsFirstTwoChildren) {
  const Layer third = solid({EffectInstance("no_such_effect")});
  const Layer second = solid({EffectInstance("also_unknown")});
  const Slide s = slide_with({group({solid(), second, third}, {fade()})});
  const Issues issues = of(s);
  ASSERT_EQ(issues.size(), 1U) << "the third child is not drawn, so it is not checked";
  EXPECT_EQ(issues[0].effect, "also_unknown");
  EXPECT_EQ(issues[0].layer, second.id);
  EXPECT_EQ(issues[0].reason, (deck_comp::diagnostics::EffectIssueReason{reason::Unknown{}}));
  EXPECT_EQ(issues[0].slide, s.id);
  EXPECT_EQ(issues[0].effect_id, second.effects[0].id);
  EXPECT_FALSE(issues[0].cue);
}

TEST(EffectDiagnostics, WhereEffectsCannotBeUsed) {
  const struct {
    const char* name;
    Slide slide;
    std::size_t not_here;  // issues expected, all "not here"
  } cases[] = {
      {"a blur on a transition group", slide_with({group({solid(), solid()}, {blur(), fade()})}),
       1},
      {"a transition on one layer", slide_with({solid({fade()})}), 1},
      {"a transition on a group of one child", slide_with({group({solid()}, {fade()})}), 1},
      {"a transition on a slide", slide_with({}, {fade()}), 1},
      {"a second transition on a transition group",
       slide_with({group({solid(), solid()}, {fade(), fade()})}), 1},
      {"a disabled transition does not make a transition group",
       slide_with({group({solid(), solid()}, {off(fade()), blur()})}), 0},
      {"an adjustment layer inside a group", slide_with({group({solid(), adjustment({blur()})})}),
       1},
      {"an adjustment layer at the top", slide_with({solid(), adjustment({blur()})}), 0},
      {"the transition of a transition group", slide_with({group({solid(), solid()}, {fade()})}),
       0},
      {"a blur on a slide", slide_with({}, {blur()}), 0},
  };
  for (const auto& c : cases) {
    const Issues issues = of(c.slide);
    EXPECT_EQ(issues.size(), c.not_here) << c.name;
    for (const auto& i : issues) {
      EXPECT_TRUE(std::holds_alternative<reason::NotHere>(i.reason))
          << c.name << ": " << i.message();
      EXPECT_EQ(i.message(), "effect '" + i.effect + "' cannot be used here: it is skipped")
          << c.name;
    }
  }
}

TEST(EffectDiagnostics, ParametersThatAreNotFiniteNumbers) {
  const struct {
    const char* name;
    EffectInstance effect;
    std::optional<reason::Parameter> expected;
  } cases[] = {
      {"progress holding a text",
       EffectInstance("transition:fade", {{"progress", ParamValue::text("half")}}),
       reason::Parameter{"progress", true}},
      {"progress holding infinity",
       EffectInstance("transition:fade",
                      {{"progress", ParamValue::number(std::numeric_limits<float>::infinity())}}),
       reason::Parameter{"progress", false}},
      {"open as a toggle", EffectInstance("transition:fade", {{"open", ParamValue::boolean(true)}}),
       std::nullopt},
      {"sigma NaN", EffectInstance("gaussian_blur", {{"sigma", ParamValue::number(std::nanf(""))}}),
       reason::Parameter{"sigma", false}},
      {"sigma as a vector",
       EffectInstance("gaussian_blur", {{"sigma", ParamValue::vector({1, 2})}}),
       reason::Parameter{"sigma", true}},
      {"a parameter the catalogue does not list",
       EffectInstance("gaussian_blur", {{"other", ParamValue::text("x")}}), std::nullopt},
  };
  for (const auto& c : cases) {
    // The transitions sit on a transition group, where they are drawn.
    const bool transition = c.effect.effect.starts_with("transition:");
    const Slide s = transition ? slide_with({group({solid(), solid()}, {c.effect})})
                               : slide_with({solid({c.effect})});
    const Issues issues = of(s);
    if (!c.expected) {
      EXPECT_TRUE(issues.empty()) << c.name << ": " << (issues.empty() ? "" : issues[0].message());
      continue;
    }
    ASSERT_EQ(issues.size(), 1U) << c.name;
    EXPECT_EQ(issues[0].reason, (deck_comp::diagnostics::EffectIssueReason{*c.expected})) << c.name;
  }
  Issues text;
  deck_comp::diagnostics::scalars(
      deck_model::SlideId::new_(), std::nullopt,
      EffectInstance("transition:fade", {{"progress", ParamValue::text("half")}}),
      deck_comp::diagnostics::transition_params, text);
  ASSERT_EQ(text.size(), 1U);
  EXPECT_EQ(text[0].message(),
            "effect 'transition:fade': 'progress' is not a number: its default is used");
}

TEST(EffectDiagnostics, DisabledAndUnknownEffects) {
  EXPECT_TRUE(of(slide_with({solid({off(EffectInstance("no_such_effect"))})})).empty())
      << "a disabled unknown effect";
  const Issues unknown = of(slide_with({}, {EffectInstance("no_such_effect")}));
  ASSERT_EQ(unknown.size(), 1U);
  EXPECT_FALSE(unknown[0].layer) << "a slide effect has no layer";
  EXPECT_EQ(
      unknown[0].message(),
      "effect 'no_such_effect' is unknown to this build: it is skipped (its settings are kept)");
  EXPECT_EQ(of(slide_with({solid({EffectInstance("transition:no-such-table-row")})})).size(), 1U);
  EXPECT_TRUE(std::holds_alternative<reason::Unknown>(
      of(slide_with({solid({EffectInstance("transition:no-such-table-row")})}))[0].reason));
}

TEST(EffectDiagnostics, DesktopOnlyEffectsOnTheWeb) {
  const EffectInstance ntsc("ntsc");
  const EffectInstance diffusion("dither", {{"method", ParamValue::number(6)}});  // Floyd–Steinberg
  const EffectInstance ordered("dither", {{"method", ParamValue::number(1)}});    // bayer4
  const Slide s = slide_with({solid({ntsc, diffusion, ordered})});
  EXPECT_TRUE(of(s, false).empty()) << "the desktop draws them all";
  const Issues web = of(s, true);
  ASSERT_EQ(web.size(), 2U);
  EXPECT_EQ(web[0].effect_id, ntsc.id) << "marked desktop-only in the catalogue";
  EXPECT_EQ(web[1].effect_id, diffusion.id) << "its parameters need the read-back path";
  EXPECT_EQ(web[0].message(), "effect 'ntsc' only renders on the desktop: it is skipped here");
}

TEST(EffectDiagnostics, ThemeProgramsGoThroughTheProgramCheck) {
  std::vector<std::pair<ProgramKind, std::string>> asked;
  const ProgramCheck failing = [&](ProgramKind kind, const deck_model::SharedText& program) {
    asked.emplace_back(kind, program.str());
    return std::optional<deck_model::SharedText>("no paint function");
  };
  EffectInstance filter("theme:glass");
  filter.program = deck_model::SharedText("fn apply_effect() {}");
  Issues issues;
  deck_comp::diagnostics::slide_effect_issues(slide_with({solid({filter})}), false, issues,
                                              failing);
  ASSERT_EQ(issues.size(), 1U);
  EXPECT_EQ(
      issues[0].reason,
      (deck_comp::diagnostics::EffectIssueReason{reason::FilterProgram{"no paint function"}}));
  EXPECT_EQ(issues[0].message(),
            "Theme effect 'theme:glass' could not be rendered (no paint function)");
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].first, ProgramKind::Filter);

  // Where it is not drawn, a filter is "not here" and its program is not linked.
  issues.clear();
  asked.clear();
  deck_comp::diagnostics::slide_effect_issues(
      slide_with({group({solid(), solid()}, {filter, fade()})}), false, issues, failing);
  ASSERT_EQ(issues.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<reason::NotHere>(issues[0].reason));
  EXPECT_TRUE(asked.empty());

  // The compositor's own check links the program against the filter template.
  const auto own = of(slide_with({solid({filter})}));
  ASSERT_EQ(own.size(), 1U);
  const auto* failed = std::get_if<reason::FilterProgram>(&own[0].reason);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->message.str(), deck_comp::theme_shader::linked_filter(filter.program->str()).error());
  EffectInstance working("theme:glass");
  working.program =
      deck_model::SharedText("fn apply_effect(i: EffectInput) -> vec4<f32> { return sample_layer(i.uv); }");
  EXPECT_TRUE(of(slide_with({solid({working})})).empty()) << "a filter that links gives nothing";
}

TEST(EffectDiagnostics, CueTransitions) {
  deck_model::Deck deck = deck_model::Deck::new_("cues");
  const Slide s = Slide::new_("one");
  deck.slides.push_back(s);
  auto cue = [&](deck_model::TransitionKind kind, std::string effect,
                 std::optional<std::string> program = {}) {
    deck_model::Cue c;
    c.id = deck_model::CueId::new_();
    c.slide = s.id;
    c.transition.kind = kind;
    c.transition.effect = std::move(effect);
    if (program) c.transition.program = deck_model::SharedText(*program);
    deck.cues.push_back(c);
    return c.id;
  };
  using deck_model::TransitionKind;
  cue(TransitionKind::Dissolve, "no-such-row");
  cue(TransitionKind::Effect, "wipe");
  const auto unknown = cue(TransitionKind::Effect, "no-such-row");
  cue(TransitionKind::Effect, "no-such-row-but-linking", "fn transition() {}");
  const auto failing = cue(TransitionKind::Effect, "broken", "fn nothing() {}");
  const ProgramCheck check = [](ProgramKind kind, const deck_model::SharedText& program) {
    EXPECT_EQ(kind, ProgramKind::Transition);
    return program.str().starts_with("fn transition")
               ? std::nullopt
               : std::optional<deck_model::SharedText>("no transition");
  };
  Issues issues;
  deck_comp::diagnostics::cue_effect_issues(deck, issues, check);
  ASSERT_EQ(issues.size(), 2U)
      << "a dissolve cue, a table transition and a linking program give nothing";
  EXPECT_EQ(issues[0].cue, unknown);
  EXPECT_EQ(issues[0].slide, s.id);
  EXPECT_FALSE(issues[0].layer);
  EXPECT_FALSE(issues[0].effect_id);
  EXPECT_EQ(issues[0].message(), "unknown transition 'no-such-row' dissolves");
  EXPECT_EQ(issues[1].cue, failing);
  EXPECT_EQ(issues[1].message(), "Theme transition 'broken' dissolves (no transition)");
}

}  // namespace
