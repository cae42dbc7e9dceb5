// Lint, suggestions, synthetic events and the check run.
#include "tsr_script/check.hpp"

#include <gtest/gtest.h>

#include "tsr_deck/maps.hpp"
#include "tsr_script/runner.hpp"

namespace {

using namespace tsr_script;
using namespace tsr_script::check;
using tsr_model::props::Owner;
using tsr_model::scripts::Trigger;
using tsr_model::scripts::TriggerSpec;

// Turns diagnostics into their display strings, so one comparison covers number, order, wording
// and the "warning: " and "line N: " prefixes.
std::vector<std::string> texts(const std::vector<Diagnostic>& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d.display());
  return out;
}

// Each source is linted and the whole list compared, so an extra diagnostic fails a case just as a
// missing one does. One runner serves all the cases, which works because linting leaves nothing
// behind in it.
TEST(Lint, Rules) {
  runner::Runner r;
  struct Case {
    const char* source;
    std::vector<std::string> want;
  };
  // The text names the parameter as the script spells it: both warned cases declare frame(c),
  // hence c.time and c.stop() here.
  const std::string frame_warning =
      "warning: fn frame never reads c.time or c.state and never calls c.stop(): it writes the "
      "same every frame and "
      "runs until the slide is left";
  // What counts is use of frame's own parameter: with frame(c), reading c.time is accepted while
  // ctx.time still warns. An empty frame body gives no warning, and text inside a // comment is
  // not taken for a function. Wrong parameter counts are errors, without the "warning: " prefix.
  const Case cases[] = {
      {"fn run(ctx) { }", {}},
      {"fn run() { }", {"fn run takes one parameter (ctx)"}},
      {"fn start(ctx) { }", {"the script needs fn run(ctx)"}},
      {"fn run(ctx) {} fn frame(c) { let t = c.time; }", {}},
      {"fn run(ctx) {} fn frame(c) { let t = ctx.time; }", {frame_warning}},
      {"// fn frame { c.time }\nfn run(ctx) {} fn frame(c) { }", {}},
      {"fn run(ctx) {} fn frame(a, b) { }", {"fn frame takes one parameter (ctx)"}},
      {"let x = 1;\nfn run(ctx) { }",
       {"warning: statements outside a function do nothing here: put them in fn run(ctx)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(lint(r, c.source)), c.want) << c.source;
  const auto syntax = lint(r, "fn run(ctx) {\n  let = 2;\n  fn frame(q) {}\n");
  ASSERT_EQ(syntax.size(), 1U);
  EXPECT_EQ(syntax[0].line, 2U);
  EXPECT_FALSE(syntax[0].warning);
  EXPECT_EQ(r.scripts().size(), 0U) << "linting changes nothing in the runner";
}

TEST(Lint, Hints) {
  const std::vector<std::string> names = {"width", "height", "state"};
  // The misspelt name is taken from the quotes in the engine's message and compared with the given
  // names.
  EXPECT_EQ(hint("Unknown property 'widht' - a getter is not registered for type 'Element'", names),
            "Did you mean 'width'?");
  // The second message form carries the name behind a get$ prefix, which has to be stripped before
  // comparing.
  EXPECT_EQ(hint("Function not found: get$widht (Element)", names), "Did you mean 'width'?");
  EXPECT_EQ(hint("Unknown property 'width' - a getter is not registered", names), std::nullopt)
      << "exact match";
  EXPECT_EQ(hint("Unknown property 'qqqqq'", names), std::nullopt);
  EXPECT_EQ(hint("something else", names), std::nullopt);
  EXPECT_EQ(unknown_name("Variable not found: spede (line 2)"), "spede");
  // Two edits: drop the f, then append the n.
  EXPECT_EQ(distance("flaw", "lawn"), 2U);
  EXPECT_EQ(distance("same", "same"), 0U);

  runner::Runner r;
  // Unlike hint, this takes no list of names and finds 'state' by itself; 'stat' is one letter
  // short of it.
  EXPECT_EQ(api_hint("Unknown property 'stat' - a getter is not registered for type 'Ctx'"),
            "Did you mean 'state'?");
  Report warnings_only;
  warnings_only.diagnostics.push_back(Diagnostic::warning_("w"));
  EXPECT_TRUE(warnings_only.ok());
  EXPECT_EQ(Diagnostic::error("m", 3).display(), "line 3: m");
}

TEST(Lint, SyntheticEvents) {
  tsr_deck::SlideMap map;
  tsr_deck::ElementMap e;
  e.id = 7;
  // The frame covers x 100 to 300 and y 100 to 200, so it stays clear of the slide's centre at
  // (960, 540) and a slide click there hits nothing.
  e.frame = deck_model::Transform2d::rect(100, 100, 200, 100);
  map.elements.push_back(e);
  const auto [click, target] = synthetic_event(Owner::slide(1), TriggerSpec(Trigger::Click), map);
  EXPECT_FALSE(click.element) << "nothing at the slide's centre";
  EXPECT_FALSE(target);
  EXPECT_EQ(click.point, (std::pair{960.0F, 540.0F}));
  // An element's own trigger aims at that element, at the centre of its frame: 100 + 200 / 2 = 200
  // and 100 + 100 / 2 = 150. The spec names no direction, so the swipe goes right.
  const auto [own, own_target] =
      synthetic_event(Owner::element(7), TriggerSpec(Trigger::Swipe), map);
  EXPECT_EQ(own.element, 7U);
  EXPECT_EQ(own_target, 7U);
  EXPECT_EQ(own.point, (std::pair{200.0F, 150.0F}));
  EXPECT_EQ(own.direction, tsr_model::scripts::SwipeDirection::Right);
  // An appear event needs an element and a slide owner has none of its own, so one is borrowed
  // from the map. Enter, below, concerns the slide itself and gets no target.
  const auto [appear, appear_target] =
      synthetic_event(Owner::slide(1), TriggerSpec(Trigger::Appear), map);
  EXPECT_EQ(appear.element, 7U) << "the map's first element";
  EXPECT_EQ(synthetic_event(Owner::slide(1), TriggerSpec(Trigger::Enter), map).second,
            std::nullopt);
}

runner::StaticHost one_slide() {
  runner::StaticHost host;
  deck_model::Slide slide = deck_model::Slide::new_("s");
  tsr_deck::SlideMap map;
  // The cases below own their scripts by slide 100, so this id and theirs have to change together.
  map.slide = 100;
  host.slides.emplace_back(0, "Only", slide, map, std::span<const tsr_model::anim::Step>{});
  return host;
}

TEST(CheckRun, Cases) {
  int refreshed = 0;
  // Only counts the calls and leaves the host as it was. The counter is shared by all the runs
  // below, so the check for zero has to come straight after the first one.
  const Refresh refresh = [&](const overlay::Overlay&, runner::StaticHost&) { ++refreshed; };
  const auto enter = TriggerSpec(Trigger::Enter);

  auto syntax = check_with_host("fn run(ctx) { let = ; }", Owner::slide(100), enter, "S",
                                one_slide(), refresh);
  EXPECT_FALSE(syntax.ok());
  EXPECT_EQ(refreshed, 0) << "never loaded or run";

  auto away = one_slide();
  // The host's only slide was added with 0, so at cue 3 the owner is not the slide being shown.
  // The check then reports one error in place of a run.
  away.cue_ = 3;
  const auto unavailable =
      check_with_host("fn run(ctx) {}", Owner::slide(100), enter, "S", away, refresh);
  EXPECT_EQ(texts(unavailable.diagnostics),
            std::vector<std::string>{"The script's slide is unavailable"});

  // Logging writes no operation, hence the count of 0. The log line starts with the script's key,
  // slide 100 and number 0.
  const auto done = check_with_host("fn run(ctx) { ctx.log(\"hi\"); }", Owner::slide(100), enter,
                                    "S", one_slide(), refresh);
  EXPECT_TRUE(done.ok());
  EXPECT_EQ(done.trace, std::vector<std::string>{"run: 0 operations"})
      << "no frame for a script done at once";
  EXPECT_EQ(done.log.back(), "slide:100:0: hi");

  // The script throws once ctx.time reaches 1.0, so the frames at 0 s and 0.1 s pass and the one
  // at 1 s fails without a trace entry. The throw is on the third line of the source, which the
  // diagnostic reports.
  const auto late = check_with_host(
      "fn run(ctx) { ctx.state.n = 0; }\nfn frame(ctx) {\n  if ctx.time >= 1.0 { throw \"late\"; "
      "}\n}",
      Owner::slide(100), enter, "", one_slide(), refresh);
  ASSERT_EQ(late.diagnostics.size(), 1U);
  EXPECT_EQ(late.diagnostics[0].display(), "line 3: late");
  EXPECT_EQ(late.trace, (std::vector<std::string>{"run: 0 operations", "frame at 0s: 0 operations",
                                                  "frame at 0.1s: 0 operations"}))
      << "no frame at 10 s after the error at 1 s";
  EXPECT_EQ(late.log.back(), "Script “{}”: line 3: late") << "an empty name checks as {}";

  // Reading the misspelt property gives a single diagnostic, with the suggestion in its own hint
  // field and not in the message.
  const auto typo = check_with_host("fn run(ctx) { let s = ctx.stat; }", Owner::slide(100), enter,
                                    "T", one_slide(), refresh);
  ASSERT_EQ(typo.diagnostics.size(), 1U);
  EXPECT_EQ(typo.diagnostics[0].hint, "Did you mean 'state'?");
}

}  // namespace
