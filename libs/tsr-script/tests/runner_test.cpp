// The script runner over a static host: loading, firing, frames, delays,
// input, going back, the log, the context and the limits.
#include "tsr_script/runner.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <limits>

#include "tsr_script/api/ctx.hpp"

// g++ marks an AddressSanitizer build with __SANITIZE_ADDRESS__; clang
// answers through __has_feature instead.
#if defined(__SANITIZE_ADDRESS__)
#define TSR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a compiler without __has_feature could not
// parse it on the same line as the defined check.
#define TSR_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TSR_ADDRESS_SANITIZER
// Always defined, as 0 or 1, so the code below can test its value with a plain #if.
#define TSR_ADDRESS_SANITIZER 0
#endif

namespace {

using namespace tsr_script;
using namespace tsr_script::runner;
using overlay::Field;
using overlay::Op;
using overlay::OpValue;
using overlay::PoseField;
using overlay::Target;
using tsr_model::scripts::Trigger;
using tsr_model::scripts::TriggerSpec;

// Slide ids count from 100 and element ids from 1, so element n lives on slide 100 + n - 1. source
// and test_move both rely on this.
constexpr std::uint64_t kRunnerSlide = 100;
// As the last part of a Moment it stands for a step that has played to its end, however long its
// builds take.
constexpr float kPlayed = std::numeric_limits<float>::infinity();

// The box is 200 wide from 860, so its centre is at x 960; a script that writes x 1160 moves it by
// 200.
deck_model::Layer text_layer() {
  return deck_model::Layer::new_(
      "title",
      deck_model::LayerKind::text(deck_model::TextBlock::plain("Title", deck_model::TextStyle{})),
      deck_model::Transform2d::rect(860, 490, 200, 100));
}

// Three slides of one element each (element 1, 2, 3), slide ids 100, 101,
// 102; element 1 builds in on the first slide's first step.
struct Host {
  StaticHost host;
  Host() {
    for (std::uint64_t i = 0; i < 3; ++i) {
      deck_model::Slide slide = deck_model::Slide::new_("s");
      slide.layers = {text_layer()};
      tsr_deck::SlideMap map;
      map.slide = kRunnerSlide + i;
      tsr_deck::ElementMap e;
      e.id = 1 + i;
      e.frame = slide.layers[0].transform;
      // Ties the element to its layer by id; this is how a write to the element reaches what is
      // drawn.
      e.parts.push_back({{slide.layers[0].id}, 0, e.frame, false});
      map.elements.push_back(e);
      std::vector<tsr_model::anim::Step> steps;
      if (i == 0) {
        // Four steps let the first slide stand at positions 0 to 4. The other two slides have
        // none.
        for (int s = 0; s < 4; ++s) steps.emplace_back();
        tsr_model::anim::Build b;
        b.element = 1;
        b.anim.phase = tsr_model::anim::Phase::In;
        steps[0].builds.push_back(b);
      }
      host.slides.emplace_back(i, "Slide " + std::to_string(i), slide, map, steps);
    }
  }
};

// Fills in the slide from the key: element 1 gives 100 + 1 - 1 = 100, and a slide script's owner
// is the slide id itself. A deck script with owner 0 gets slide 0, which is none of the host's
// slides.
ScriptSource source(ScriptKey key, Trigger trigger, std::string text, std::string name = "Script") {
  ScriptSource s;
  s.key = key;
  s.trigger = TriggerSpec(trigger);
  s.name = std::move(name);
  s.source = std::move(text);
  s.slide = key.kind == ScriptKey::Owner::Element ? kRunnerSlide + key.owner - 1 : key.owner;
  return s;
}

// Both scripts belong to slide 100, one directly and one through its element 1, so they can
// compete for the same event.
const ScriptKey kSlideScript(ScriptKey::Owner::Slide, kRunnerSlide, 1);
const ScriptKey kElementScript(ScriptKey::Owner::Element, 1, 2);

// Test-only natives standing for the slide bindings: they push writes of
// element 1 through the call's transaction.
void add_test_natives(Runner& runner) {
  runner.engine().register_fn(
      "test_move", [](api::ctx::Ctx& c, rhai::FLOAT x) -> rhai::Result<void> {
        // The element follows from the slide of the call: 100 gives element 1, 101 gives element
        // 2. A refused push becomes a runtime error, so the script fails instead of going on
        // without its write.
        auto r =
            c.tx->push(c.tx->slide, Op{Op::Set{Target::element(c.tx->slide - kRunnerSlide + 1),
                                               Field::pose(PoseField::X), OpValue::number(x)}});
        if (!r) return std::unexpected(rhai::runtime_error(r.error()));
        return {};
      });
  runner.engine().register_fn(
      "test_keep_y", [](api::ctx::Ctx& c, rhai::FLOAT y) -> rhai::Result<void> {
        // Unlike test_move this push is persistent: a write made in run stays when a later frame
        // fails and the frame drawings are removed.
        auto r = c.tx->push_persistent(
            c.tx->slide,
            Op{Op::Set{Target::element(1), Field::pose(PoseField::Y), OpValue::number(y)}});
        if (!r) return std::unexpected(rhai::runtime_error(r.error()));
        return {};
      });
}

// Walks the slide's op lists in order and keeps the last x written, the one that counts when
// drawing. -1 stands for no overlay on the slide as well as for no x write, so a test must not
// write -1 itself.
float written_x(const Runner& r, std::uint64_t slide = kRunnerSlide) {
  const auto* s = r.world().overlay.get(slide);
  if (!s) return -1;
  float x = -1;
  overlay::all(s->lists(), [&](const Op& op) {
    if (const auto w = overlay::written(op, 0); w && w->field == Field::pose(PoseField::X))
      x = std::get<float>(w->value.value);
  });
  return x;
}

// A script that fails to load gives one error, is not kept, and leaves that error as the last log
// line. The wanted text is compared as a prefix: the JSON case goes on with the parser's detail,
// and the syntax case leaves the wording open and checks the line number.
TEST(Runner, LoadErrors) {
  struct Case {
    const char* name;
    const char* text;
    const char* params;
    std::string want;
    bool has_line;
  };
  const Case cases[] = {
      {"no parameter", "fn run() {}", "", "the script needs fn run(ctx), with one parameter",
       false},
      {"no run", "fn start(ctx) {}", "", "the script needs fn run(ctx), with one parameter", false},
      {"frame of two", "fn run(ctx) {} fn frame(a, b) {}", "", "fn frame takes one parameter (ctx)",
       false},
      {"array parameters", "fn run(ctx) {}", "[1, 2]",
       "the parameters are not a JSON object: ", false},
      {"syntax", "fn run(ctx) {\n  let = 3;\n}", "", "", true},
  };
  for (const auto& c : cases) {
    // A new runner for each case keeps the log and the scripts of the previous one out of the
    // checks.
    Runner runner;
    auto s = source(kSlideScript, Trigger::Enter, c.text, c.name);
    s.params = c.params;
    const auto errors = runner.load({s});
    ASSERT_EQ(errors.size(), 1U) << c.name;
    EXPECT_TRUE(errors[0].message.starts_with(c.want)) << c.name << ": " << errors[0].message;
    EXPECT_EQ(errors[0].line.has_value(), c.has_line) << c.name;
    if (c.has_line) {
      EXPECT_EQ(errors[0].line, 2U) << c.name;
    }
    EXPECT_TRUE(runner.scripts().empty()) << c.name;
    EXPECT_EQ(runner.log().back(), errors[0].display()) << c.name;
  }
  Runner runner;
  // Parameters of nothing but spaces count as none, where a JSON parser would refuse them. The
  // check in the script body does not run here, as load does not fire it; the stored map is looked
  // at directly.
  auto blank = source(kSlideScript, Trigger::Enter,
                      "fn run(ctx) { if ctx.params.len() != 0 { throw \"params\"; } }");
  blank.params = "   ";
  EXPECT_TRUE(runner.load({blank}).empty());
  EXPECT_TRUE(runner.scripts().at(kSlideScript).params.empty());
}

// The call to an undefined function at the top level would raise an error if it were ever run, and
// the deck script throws if the enter event reaches it. An outcome without errors rules out both.
TEST(Runner, EnterFiresRunAndTopLevelStatementsNeverRun) {
  Host h;
  Runner runner;
  add_test_natives(runner);
  ASSERT_TRUE(runner
                  .load({source(kSlideScript, Trigger::Enter,
                                "undefined_call();\nfn run(ctx) { test_move(ctx, 1160.0); }"),
                         source(ScriptKey(ScriptKey::Owner::Deck, 0, 9), Trigger::Enter,
                                "fn run(ctx) { throw \"a deck script never enters\"; }")})
                  .empty());
  const auto out = runner.jump(events::Moment(0, 0, 0), h.host);
  EXPECT_EQ(out.restored, 0U);
  EXPECT_TRUE(out.errors.empty()) << out.errors[0].display();
  EXPECT_EQ(out.ran, std::vector<ScriptKey>{kSlideScript});
  EXPECT_EQ(written_x(runner), 1160.0F);
  // The write lives in the runner's overlay; the host's slide is copied and changes only when
  // apply draws onto it.
  deck_model::Slide drawn = h.host.slides[0].render;
  runner.apply(kRunnerSlide, drawn, h.host.slides[0].map, 0);
  EXPECT_FLOAT_EQ(drawn.layers[0].transform.position.x, 1160.0F)
      << "the frame's centre moved by 200";
  EXPECT_EQ(runner.position(), (events::Position{0, 0}));
}

// The script moves the element and logs before it puts a slide into its state, so there is
// something of each kind to drop. A failed call must leave no write, no state and no log line of
// its own.
TEST(Runner, ANonPlainStateFailsTheCall) {
  Host h;
  Runner runner;
  add_test_natives(runner);
  runner.load({source(
      kSlideScript, Trigger::Enter,
      "fn run(ctx) { test_move(ctx, 5.0); ctx.log(\"hello\"); ctx.state.keep = ctx.slide; }",
      "Keeper")});
  auto out = runner.jump(events::Moment(0, 0, 0), h.host);
  ASSERT_EQ(out.errors.size(), 1U);
  EXPECT_EQ(out.errors[0].message,
            "ctx.state can only hold numbers, text, booleans, arrays and maps");
  EXPECT_FALSE(out.errors[0].line);
  EXPECT_EQ(runner.op_count(), 0U) << "the call's writes are dropped";
  EXPECT_TRUE(runner.world().state.empty());
  for (const auto& line : runner.log()) EXPECT_EQ(line.find("hello"), std::string::npos) << line;
  EXPECT_FALSE(runner.active(kSlideScript));
  // The same event is sent again to show that the failure has switched the script off, not just
  // ended one call.
  out = runner.jump(events::Moment(0, 0, 0), h.host);
  EXPECT_TRUE(out.ran.empty()) << "a failed script never fires again";
}

// n counts the frames: the first writes x 100, the second 200, and the third makes n 3 and throws
// before its write. The y write comes from run and is persistent, so it alone outlives the error.
TEST(Runner, AnErrorInTheThirdFrame) {
  Host h;
  Runner runner;
  add_test_natives(runner);
  runner.load({source(kSlideScript, Trigger::Enter,
                      "fn run(ctx) { test_keep_y(ctx, 300.0); ctx.state.n = 0; }\n"
                      "fn frame(ctx) {\n"
                      "  ctx.state.n += 1;\n"
                      "  if ctx.state.n == 3 { throw \"stopped\"; }\n"
                      "  test_move(ctx, 100.0 * ctx.state.n);\n"
                      "}",
                      "Fade")});
  events::Moment at(0, 0, 0);
  runner.jump(at, h.host);
  // run has returned, but a script with fn frame stays in the running list and is called again on
  // later steps.
  EXPECT_EQ(runner.running(), std::vector<ScriptKey>{kSlideScript});
  std::vector<Outcome> outs;
  for (int i = 0; i < 3; ++i) {
    h.host.now_ += 0.1;
    // Both moments are the same, so nothing is entered or left and the step only gives the running
    // script a frame at the new time.
    outs.push_back(runner.step(at, at, h.host));
    if (i == 1) {
      EXPECT_EQ(written_x(runner), 200.0F) << "the second frame's drawing";
    }
  }
  ASSERT_EQ(outs[2].errors.size(), 1U);
  EXPECT_EQ(outs[2].errors[0].display(), "Script “Fade”: line 4: stopped");
  // -1 is written_x's answer when no x write is left; the 200 of the second frame goes too, not
  // just the third frame's work.
  EXPECT_EQ(written_x(runner), -1) << "its frame drawings are gone";
  EXPECT_EQ(runner.op_count(), 1U) << "the persistent write of run stays";
  EXPECT_TRUE(runner.running().empty());
  EXPECT_EQ(runner.errors().size(), 1U);
}

TEST(Runner, ClicksGoToTheElementsOwnScriptFirst) {
  Host h;
  Runner runner;
  runner.load(
      {source(kSlideScript, Trigger::Click, "fn run(ctx) { ctx.log(`slide ${ctx.event.kind}`); }"),
       source(kElementScript, Trigger::Click,
              "fn run(ctx) { ctx.log(`element ${ctx.event.x}`); }")});
  // Starts after step 1 has played, which is past the build that brings element 1 in.
  runner.jump(events::Moment(0, 1, kPlayed), h.host);
  auto out = runner.click(1, h.host, 10, 20);
  EXPECT_TRUE(out.handled);
  // Only the element's script runs; the click is not passed on to the slide's script as well. With
  // no element hit, further down, the slide's script gets it.
  EXPECT_EQ(out.ran, std::vector<ScriptKey>{kElementScript});
  EXPECT_EQ(runner.log().back(), kElementScript.display() + ": element 10.0");
  out = runner.click(std::nullopt, h.host, 10, 20);
  EXPECT_EQ(out.ran, std::vector<ScriptKey>{kSlideScript});
  EXPECT_EQ(runner.log().back(), kSlideScript.display() + ": slide click");

  Runner empty;
  // handled stays false when no script takes the click, so the caller can tell the two cases
  // apart.
  EXPECT_FALSE(empty.click(1, h.host, 0, 0).handled);

  Runner swipes;
  auto left = source(kSlideScript, Trigger::Swipe, "fn run(ctx) {}");
  // A direction on the trigger narrows it: a swipe to the right is then reported as not handled.
  left.trigger->direction = tsr_model::scripts::SwipeDirection::Left;
  swipes.load({left});
  EXPECT_FALSE(
      swipes.swipe(tsr_model::scripts::SwipeDirection::Right, std::nullopt, h.host, 0, 0).handled);
  EXPECT_TRUE(
      swipes.swipe(tsr_model::scripts::SwipeDirection::Left, std::nullopt, h.host, 0, 0).handled);
}

// First a delayed call against the clock, then a step back over several steps. A delay of 0.5 s
// from an event at 0 is not due at 0.4 but is due at exactly 0.5.
TEST(Runner, DelaysAndGoingBack) {
  Host h;
  Runner runner;
  auto delayed = source(kSlideScript, Trigger::Enter, "fn run(ctx) { ctx.log(\"late\"); }");
  delayed.trigger->delay = 0.5F;
  // Leaves a mark in its state, which shows after going back whether the step that fired it is
  // still counted as played.
  auto builds = source(kElementScript, Trigger::BuildIn, "fn run(ctx) { ctx.state.seen = true; }");
  runner.load({delayed, builds});
  events::Moment m0(0, 0, 0);
  EXPECT_TRUE(runner.jump(m0, h.host).ran.empty());
  h.host.now_ = 0.4;
  EXPECT_TRUE(runner.step(m0, m0, h.host).ran.empty());
  h.host.now_ = 0.5;
  EXPECT_EQ(runner.step(m0, m0, h.host).ran, std::vector<ScriptKey>{kSlideScript})
      << "due 0.5 s after the event";

  // Walk to step 3; checkpoints at steps 0, 1 and 2.
  const events::Moment m3(0, 3, kPlayed);
  // Going from step 0 to step 3 in one call still fires the build of the step in between.
  const auto forward = runner.step(m0, m3, h.host);
  EXPECT_EQ(forward.ran, std::vector<ScriptKey>{kElementScript})
      << "element 1 builds in on the first step";
  EXPECT_EQ(runner.checkpoint_count(), 3U);
  // A delayed call waiting when going back does not run in that step.
  runner.load({delayed, builds});
  const auto back = runner.step(m3, events::Moment(0, 1, kPlayed), h.host);
  EXPECT_EQ(back.restored, 0U) << "the scene mark of the step-1 checkpoint";
  EXPECT_TRUE(back.ran.empty());
  EXPECT_EQ(runner.log().back(), "back to 0/1");
  EXPECT_EQ(runner.checkpoint_count(), 1U);
  // The position asked for is step 1 at its end, so the state written by the build-in script
  // during that step must be there, not the state from before it.
  EXPECT_TRUE(runner.world().state.at(kElementScript).at("seen").as_bool())
      << "step 1 fully played";
}

TEST(Runner, LeavingAndTheLog) {
  Host h;
  Runner runner;
  // The script has both run and frame, to show that a leave script is not kept for frames even
  // when it defines them.
  auto leave = source(kSlideScript, Trigger::Leave,
                      "fn run(ctx) { ctx.log(type_of(ctx.slide)); } fn frame(ctx) {}");
  runner.load({leave});
  runner.jump(events::Moment(0, 4, kPlayed), h.host);
  // The host already stands on slide 1 when the leave script runs, and ctx.slide must still give
  // it a slide.
  h.host.cue_ = 1;
  const auto out = runner.step(events::Moment(0, 4, kPlayed), events::Moment(1, 0, 0), h.host);
  EXPECT_EQ(out.ran, std::vector<ScriptKey>{kSlideScript});
  EXPECT_TRUE(runner.running().empty()) << "a leave script never gets frames";
  EXPECT_EQ(runner.log().back(), kSlideScript.display() + ": Slide");

  Runner chatty;
  chatty.load({source(kSlideScript, Trigger::Enter,
                      "fn run(ctx) { for i in 0..60 { ctx.log(`line ${i}`); } }")});
  chatty.jump(events::Moment(0, 0, 0), h.host);
  // The log keeps the newest 50 lines: of the 60 written, 0 to 9 fall out and 10 to 59 remain.
  ASSERT_EQ(chatty.log().size(), 50U);
  EXPECT_EQ(chatty.log().back(), kSlideScript.display() + ": line 59");
  EXPECT_EQ(chatty.log().front(), kSlideScript.display() + ": line 10");
}

TEST(Runner, Context) {
  Host h;
  Runner runner;
  struct Case {
    const char* body;
    std::string want;  // the log line, or the error message
  };
  // go_to takes a fraction and drops it, so 2.9 is slide 2, but -0.5 is refused and not cut to 0.
  // A missing element, target or neighbour is the unit value (), which scripts can compare
  // against.
  const Case cases[] = {
      {"ctx.go_to(2.9); ctx.log(\"ok\");", "ok"},
      {"ctx.go_to(3);", "go_to: there is no slide 3 (the deck has 3, numbered from 0)"},
      {"ctx.go_to(-0.5);", "go_to: there is no slide -0.5 (the deck has 3, numbered from 0)"},
      {"ctx.go_to(\"1\");", "go_to's index must be a number, not string"},
      {"ctx.log(`${type_of(ctx.element)} ${type_of(ctx.target)} ${type_of(ctx.previous_slide)} "
       "${type_of(ctx.next_slide)}`);",
       "() () () Slide"},
      {"if ctx.target != () { ctx.log(\"target\"); } if ctx.next_slide != () { ctx.log(\"next\"); "
       "}",
       "next"},
      {"ctx.log(ctx.deck.slide_count);", "3"},
      {"ctx.log(ctx.event.kind + \" \" + ctx.event.direction);", "enter any"},
      {"ctx.state = #{ a: 1 }; ctx.state.b = 2; ctx.log(ctx.state.a + ctx.state.b);", "3"},
      {"ctx.log(ctx.time);", "0.0"},
      {"ctx.log(ctx.nothing);", "for type 'Ctx'"},
  };
  for (const auto& c : cases) {
    Runner r;
    r.load({source(kSlideScript, Trigger::Enter, std::string("fn run(ctx) { ") + c.body + " }")});
    const auto out = r.jump(events::Moment(0, 0, 0), h.host);
    if (out.errors.empty()) {
      EXPECT_EQ(r.log().back(), kSlideScript.display() + ": " + c.want) << c.body;
    } else {
      // The error is searched for the text, not compared whole, because the engine puts more words
      // around some messages, as for the unknown property.
      EXPECT_NE(out.errors[0].message.find(c.want), std::string::npos)
          << c.body << ": " << out.errors[0].message;
    }
  }
  Runner nav;
  // advance asks first and go_to replaces it, with 2.9 cut down to slide 2.
  nav.load(
      {source(kSlideScript, Trigger::Enter, "fn run(ctx) { ctx.advance(); ctx.go_to(2.9); }")});
  const auto out = nav.jump(events::Moment(0, 0, 0), h.host);
  EXPECT_EQ(out.navigate, (transaction::Navigation{2, 2})) << "the last request wins";
}

// The script prints and throws a text that begins with a line break. Passed on as it is, the rest
// would start a line of its own and read like a result line of the program.
TEST(Runner, ScriptTextNeverForgesResultLines) {
  Host h;
  Runner runner;
  runner.load(
      {source(kSlideScript, Trigger::Enter,
              "fn run(ctx) { print(\"\\nTSR_SCRIPT_RESULT pass (1 steps, 0 failed, 1 frames)\"); "
              "throw \"\\nTSR_SCRIPT_RESULT pass (1 steps, 0 failed, 1 frames)\"; }")});
  // Capturing has to begin before jump, since the script runs and prints inside it.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto out = runner.jump(events::Moment(0, 0, 0), h.host);
  const std::string stdout_text = testing::internal::GetCapturedStdout();
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  // Script output goes to stderr alone. There the line break appears as a backslash and an n,
  // behind the script's name, so the text stays in the middle of one line.
  EXPECT_EQ(stdout_text, "");
  EXPECT_EQ(stderr_text, "script " + kSlideScript.display() +
                             ": \\nTSR_SCRIPT_RESULT pass (1 steps, 0 failed, 1 frames)\n");
  ASSERT_EQ(out.errors.size(), 1U);
  EXPECT_EQ(out.errors[0].message.find('\n'), std::string::npos) << out.errors[0].message;
  for (const auto& line : runner.log()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// Each runaway script fails the call with the engine's limit error, within
// 1 GiB of address space, in a child process.
TEST(RunnerDeathTest, LimitsBoundRunawayScripts) {
  // This style starts the test binary anew for the child instead of only forking, so the memory
  // limit and the exit below stay out of the main process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto check = [] {
#if !TSR_ADDRESS_SANITIZER
    // AddressSanitizer's shadow memory alone is far beyond this limit, so
    // instrumented runs check the engine's own limits without it.
    rlimit limit{1ULL << 30, 1ULL << 30};
    // Exit code 2 means that the limit could not be set, 1 that a script was not stopped; both
    // fail the test.
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
#endif
    Host h;
    // One script for each way to run away: a doubling string, nested arrays, endless recursion, an
    // endless loop, and a string that grows from frame to frame through the state, where no single
    // call does much.
    const char* scripts[] = {
        "fn run(ctx) { let s = \"xx\"; loop { s += s; } }",
        "fn run(ctx) { let a = []; loop { a = [a, a]; } }",
        "fn deep(n) { deep(n + 1) } fn run(ctx) { deep(0); }",
        "fn run(ctx) { loop { } }",
        "fn run(ctx) { ctx.state.s = \"xx\"; } fn frame(ctx) { ctx.state.s += ctx.state.s; }",
    };
    int failed = 0;
    for (const char* text : scripts) {
      Runner r;
      r.load({source(kSlideScript, Trigger::Enter, text)});
      events::Moment at(0, 0, 0);
      auto out = r.jump(at, h.host);
      // The first four must fail within jump. The last doubles its text each frame, 2 characters
      // becoming 2^(n+1) after n frames, so 64 frames are far more than needed to meet a limit;
      // the loop ends at the first error.
      for (int i = 0; i < 64 && out.errors.empty(); ++i) out = r.step(at, at, h.host);
      if (out.errors.size() == 1) ++failed;
    }
    // The child can report only through its exit code, so the count of stopped scripts is turned
    // into 0 or 1.
    std::exit(failed == 5 ? 0 : 1);
  };
  EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

TEST(Runner, SourcesFromAttachedScripts) {
  tsr_model::scripts::Script script;
  script.owner = tsr_model::props::Owner::element(4);
  script.id = 9;
  script.trigger = TriggerSpec(Trigger::Click);
  script.description = "Pulse";
  script.params = "{\"speed\": 2}";
  script.enabled = false;
  // The slide is passed separately because an element owner does not say which slide it is on. The
  // description becomes the script's name, and the parameters stay text until load parses them.
  const auto s = ScriptSource::from_script(script, "fn run(ctx) {}", 101);
  EXPECT_EQ(s.key, ScriptKey(ScriptKey::Owner::Element, 4, 9));
  EXPECT_EQ(s.element(), 4U);
  EXPECT_EQ(s.name, "Pulse");
  EXPECT_EQ(s.slide, 101U);
  EXPECT_FALSE(s.enabled);
  Runner runner;
  EXPECT_TRUE(runner.load({s}).empty());
  EXPECT_EQ(runner.scripts().at(s.key).params.at("speed").as_int(), 2);
  EXPECT_FALSE(runner.active(s.key)) << "a disabled script loads and never fires";
}

}  // namespace

namespace {

// Two enter scripts of one slide: each spawns into the scene the other's
// writes already changed, with ids of their own, and the outcome lists both
// calls' scene operations.
TEST(Runner, SceneWritesReachTheOutcomeAndLaterCalls) {
  Host h;
  // Places one object with id 5 and the name ring in the scene, so the first script already has
  // something to find.
  h.host.scene_.objects.push_back({{}, api::scene::SceneMaterial{}, 5, {5}, "ring", true, false});
  const std::string body =
      "fn run(ctx) { ctx.scene.spawn_mesh(#{}); let r = ctx.scene.object(\"ring\"); "
      "r.visible = false; ctx.log(`${ctx.scene.objects.len()} ${r.visible}`); }";
  Runner runner;
  ASSERT_TRUE(
      runner
          .load({source(kSlideScript, Trigger::Enter, body),
                 source(ScriptKey(ScriptKey::Owner::Slide, kRunnerSlide, 2), Trigger::Enter, body)})
          .empty());
  const auto out = runner.jump(events::Moment(0, 0, 0), h.host);
  ASSERT_TRUE(out.errors.empty()) << out.errors[0].display();
  // Two operations per script in call order, spawn and then hide, so the spawns are at 0 and 2.
  ASSERT_EQ(out.scene_ops.size(), 4U);
  const auto* first = std::get_if<api::scene::SceneOp::SpawnMesh>(&out.scene_ops[0].value);
  const auto* second = std::get_if<api::scene::SceneOp::SpawnMesh>(&out.scene_ops[2].value);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, api::scene::kSpawnedBase);
  EXPECT_EQ(second->id, api::scene::kSpawnedBase + 1) << "spawn ids run on across calls";
  std::vector<std::string> counts;
  for (const auto& line : runner.log())
    if (line.ends_with(" false")) counts.push_back(line.substr(line.rfind(": ") + 2));
  EXPECT_EQ(counts, (std::vector<std::string>{"2 false", "3 false"}))
      << "the second call sees the first one's spawn";
  EXPECT_EQ(out.scene_ops[1].display(), "scene 5 visible false");
}

}  // namespace
