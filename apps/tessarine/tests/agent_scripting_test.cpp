// The agent's scripting tools on a small deck: the entry's order of checks,
// check_script and write_script with their limits and the library
// attachment, the report's clipping, and test_script's sample times,
// shown slide, way back and synthetic click.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/agent/scripting.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/stream.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/scripts.hpp"

namespace {

namespace ws = tessarine::agent::workspace;
namespace sc = tessarine::agent::scripting;
namespace scripts = tsr_model::scripts;
using nlohmann::json;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Owner;

// Sends tool calls with JSON arguments through sc::run on a two-slide deck and checks the answers,
// the error texts and what ends up in the deck's properties. ScriptDeck holds the editor, studio,
// engine and tool state that a call needs. Its raw() makes the call, and ok() and error() wrap it
// for calls that should succeed or be refused. Saved scripts are read back from the studio's
// properties. Clipping, the report's JSON and the check of parameters are also called directly,
// without a tool call.
constexpr const char* kChanged = "The deck changed while the agent was working. Read the new state before editing.";
// A script that passes the check and does nothing, so a result built on it depends only on the
// tool's own handling.
constexpr const char* kQuiet = "fn run(ctx) { }";

struct ScriptDeck {
  tsr_blocks::Editor editor;
  tessarine::state::Studio studio;
  tessarine::engine::Engine engine;
  ws::Tools tools;
  ws::PickedFiles picked;

  // The --- paragraph splits the blocks into two slides: One with Body, and Two with Last.
  ScriptDeck()
      : editor(tsr_blocks::Editor::create({Block(0, BlockKind::heading(1), "One"), Block(0, BlockKind::Paragraph, "Body"),
                                           Block(0, BlockKind::Paragraph, "---"), Block(0, BlockKind::heading(1), "Two"),
                                           Block(0, BlockKind::Paragraph, "Last")})),
        studio(tessarine::state::Studio::create(tsr_model::props::Props()).value()) {
    // The studio starts from empty properties and knows nothing of the blocks. This step derives
    // the slides whose ids slide() and element() hand out, so it has to come before any call.
    studio.rederive(editor);
  }
  const std::vector<tsr_model::deck::Slide>& slides() const { return studio->deck.slides; }
  std::uint64_t slide(std::size_t n) const { return slides().at(n).key; }
  // The last element of the slide, so the slide must have at least one.
  std::uint64_t element(std::size_t n) const { return slides().at(n).elements.back().id; }

  // The call's own target is the first slide whatever slide the arguments name. Without an
  // explicit revision it sends the current one, so only a test that passes a stale one meets the
  // revision check.
  std::expected<sc::Answer, std::string> raw(std::string_view name, const std::string& arguments,
                                             std::optional<ws::Rev> expected = {}) {
    // The arguments stay plain text here, which lets a test send JSON that does not parse.
    const auto call = tsr_cloud_client::cloud::ToolCall::replay("call", std::string(name), arguments);
    ws::Context context{&picked, &engine, nullptr};
    return sc::run(call, ws::Target{studio->id.value, slide(0)}, expected.value_or(ws::rev(studio, editor)),
                   slide(0), studio, editor, &engine, tools, context);
  }
  json ok(std::string_view name, const json& arguments) {
    const auto out = raw(name, arguments.dump());
    if (!out) {
      // Records the failure and returns null instead of throwing, so the test's later expectations
      // still run.
      ADD_FAILURE() << name << " " << arguments.dump() << ": " << out.error();
      return nullptr;
    }
    return json::parse(out->text);
  }
  std::string error(std::string_view name, const json& arguments) {
    const auto out = raw(name, arguments.dump());
    EXPECT_FALSE(out) << name << " " << arguments.dump() << " succeeded";
    // An unexpected success gives an empty string, so the caller's comparison with a message fails
    // too.
    return out ? std::string() : out.error();
  }
};

// Builds a valid script of exactly size bytes by filling a line comment. The fixed part takes 15 +
// 3 = 18 bytes, so padded(65536) adds 65518 fillers. A size below 18 would make the subtraction
// wrap around.
std::string padded(std::size_t size) {
  std::string source = kQuiet;
  source += "\n//";
  source.append(size - source.size(), 'x');
  return source;
}

TEST(AgentScripting, ArgumentsThenDeckThenRevisionAreCheckedFirst) {
  ScriptDeck d;
  const ws::Rev now = ws::rev(d.studio, d.editor);
  // One ahead of the current revision in its first part, which is enough to count as changed.
  const ws::Rev stale{now.first + 1, now.second};
  // Both the JSON and the revision are wrong here, and the error shows that the JSON is looked at
  // first.
  const auto bad = d.raw("write_script", "{", stale);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Invalid tool arguments");
  // This JSON parses but its target is a number. The revision error wins, so the fields are not
  // judged until the revision fits.
  const auto changed = d.raw("write_script", json{{"target", 5}}.dump(), stale);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), kChanged) << "even with arguments that would fail";
  EXPECT_TRUE(scripts::all_attached(d.studio->props).empty());
  EXPECT_EQ(d.error("no_such_tool", json::object()), "That tool is unavailable");
}

TEST(AgentScripting, DescriptionsAndSourcesHaveTheirLimits) {
  ScriptDeck d;
  const std::string target = "slide:" + std::to_string(d.slide(0));
  json args{{"target", target}, {"trigger", "enter"}, {"source", kQuiet}};
  // One byte over the limit. Exactly 500 bytes are still accepted below.
  args["description"] = std::string(501, 'd');
  EXPECT_EQ(d.error("write_script", args), "Keep the description under 500 bytes");
  // Blanks alone count as no description.
  args["description"] = "   ";
  EXPECT_EQ(d.error("write_script", args), "Give the script a description the user understands");
  args["description"] = std::string(500, 'd');
  EXPECT_EQ(d.ok("write_script", args)["saved"], true);

  args["description"] = "big";
  // 64 KB is 65536 bytes here, so this is one byte too many and the next size just fits.
  args["source"] = padded(65537);
  EXPECT_EQ(d.error("write_script", args), "Keep a script under 64 KB");
  args["source"] = padded(65536);
  const json fits = d.ok("write_script", args);
  EXPECT_TRUE(fits.contains("check")) << "past the size limit: checked";
  // The call also lacks a trigger and a source, yet the missing slide is reported, so the target
  // is resolved before them.
  EXPECT_EQ(d.error("write_script", {{"target", "slide:424242"}, {"description", "x"}}), "There is no slide 424242");
}

TEST(AgentScripting, AFailingCheckSavesNothingAndAGoodOneIsOneUndoStep) {
  ScriptDeck d;
  const std::string target = "element:" + std::to_string(d.element(0));
  // A script that fails its check is an ordinary answer with saved set to false, not a tool error.
  // The agent gets the diagnostics this way, which is why ok() is used.
  const json failing = d.ok("write_script", {{"target", target},
                                             {"trigger", "click"},
                                             {"description", "Broken"},
                                             {"source", "fn run(ctx) { let = ; }"}});
  EXPECT_EQ(failing["saved"], false);
  EXPECT_EQ(failing["check"]["ok"], false);
  EXPECT_FALSE(failing["check"]["diagnostics"].empty());
  EXPECT_TRUE(scripts::all_attached(d.studio->props).empty());

  const json saved = d.ok("write_script",
                          {{"target", target}, {"trigger", "click"}, {"description", "Says hi"}, {"source", kQuiet}});
  EXPECT_EQ(saved["saved"], true);
  EXPECT_EQ(saved["check"]["ok"], true);
  ASSERT_EQ(scripts::all_attached(d.studio->props).size(), 1u);
  // A single undo has to take the whole script away. If its parts were saved as separate steps,
  // something would still be attached.
  ASSERT_TRUE(d.studio->props.undo());
  EXPECT_TRUE(scripts::all_attached(d.studio->props).empty()) << "one undo step";
}

TEST(AgentScripting, LibraryScriptsAttachWhereTheirTriggerFits) {
  ScriptDeck d;
  auto& props = d.studio->props;
  const Owner slide = Owner::slide(d.slide(0));
  // A library entry is made from an attached script: add it to the slide, copy it to the library,
  // then remove the original. Without the removal the slide would keep two extra scripts. The
  // returned id is the library's, not that of the removed script.
  const auto library = [&](scripts::Trigger trigger, std::string_view name) {
    const auto made = scripts::add(props, slide, scripts::NewScript{scripts::TriggerSpec(trigger), "x", kQuiet, {}});
    const auto stored = scripts::save_to_library(props, slide, *made, name);
    scripts::remove(props, slide, *made);
    return *stored;
  };
  const std::uint64_t click = library(scripts::Trigger::Click, "Clicker");
  const std::uint64_t enter = library(scripts::Trigger::Enter, "Greeter");
  // No trigger or source is passed, since both come from the library entry. A click script fits a
  // slide.
  const json attached = d.ok("write_script", {{"target", "slide:" + std::to_string(d.slide(0))},
                                              {"library_id", click},
                                              {"description", "Clicks"}});
  EXPECT_EQ(attached["saved"], true);
  EXPECT_EQ(attached["library"], "Clicker");
  const std::string element = "element:" + std::to_string(d.element(0));
  // Entering belongs to slides, so this entry is refused on an element, and the message names both
  // the trigger and the target.
  EXPECT_EQ(d.error("write_script", {{"target", element}, {"library_id", enter}, {"description", "Enters"}}),
            "This library script's trigger enter does not fit " + element);
  EXPECT_EQ(d.error("write_script", {{"target", "library"}, {"library_id", enter}, {"description", "x"}}),
            "library_id attaches a library script to slide:ID or element:ID");
}

TEST(AgentScripting, ReportsClipTheirLinesAndBlankParamsCheckAsAnEmptyObject) {
  std::vector<std::string> lines;
  for (int i = 0; i < 41; ++i) lines.push_back("line " + std::to_string(i));
  const auto clipped = sc::clip(lines);
  // 41 lines become 40 kept lines and one marker, so the count stays the same although the last
  // line is gone.
  ASSERT_EQ(clipped.size(), 41u);
  EXPECT_EQ(clipped[39], "line 39");
  EXPECT_EQ(clipped[40], "\xE2\x80\xA6 1 more lines");
  lines.pop_back();
  // Exactly 40 lines come back unchanged, without a marker.
  EXPECT_EQ(sc::clip(lines), lines);
  tsr_script::check::Report report;
  report.trace.assign(41, "t");
  // A warning does not make the report fail, and a diagnostic without a position gets a null line.
  report.diagnostics.push_back(tsr_script::check::Diagnostic::warning_("careful"));
  const json shown = sc::report_json(report);
  EXPECT_EQ(shown["ok"], true);
  EXPECT_EQ(shown["trace"].size(), 41u);
  EXPECT_EQ(shown["diagnostics"][0]["severity"], "warning");
  EXPECT_EQ(shown["diagnostics"][0]["line"], nullptr);

  ScriptDeck d;
  auto converted = sc::Converted::create(Owner::slide(d.slide(0)), d.slide(0), d.studio, d.editor, d.engine);
  ASSERT_TRUE(converted) << converted.error();
  const scripts::TriggerSpec enter(scripts::Trigger::Enter);
  // Logs its parameters, so blank text treated differently from {} would show up in the report's
  // trace.
  const std::string source = "fn run(ctx) { ctx.log(ctx.params); }";
  const auto blank = converted->check(source, Owner::slide(d.slide(0)), enter, "  ");
  const auto empty = converted->check(source, Owner::slide(d.slide(0)), enter, "{}");
  EXPECT_TRUE(blank.ok());
  EXPECT_EQ(sc::report_json(blank), sc::report_json(empty));
  const json checked = d.ok("check_script", {{"target", "slide:" + std::to_string(d.slide(0))},
                                             {"trigger", "enter"},
                                             {"source", source}});
  EXPECT_EQ(checked["ok"], true);
}

// Keeps the order of the steps, so comparing the result also checks the sorting.
std::vector<double> times_of(const json& result) {
  std::vector<double> out;
  for (const auto& step : result["steps"]) out.push_back(step["time"]);
  return out;
}

TEST(AgentScripting, TestTimesAreClampedSortedAndCounted) {
  ScriptDeck d;
  const json base{{"target", "slide:" + std::to_string(d.slide(0))}, {"trigger", "enter"}, {"source", kQuiet}};
  struct Case {
    json times;
    std::vector<double> steps;
  };
  // Times are sorted and repeated ones merged, so 5, 0, 5 gives 0 and 5. They are clamped to 0
  // through 30, so 40 becomes 30 and -3 becomes 0. Entries that are not numbers are dropped. An
  // empty list runs at 1, while null here stands for leaving the field out, which runs at 0, 1 and
  // 3.
  const std::vector<Case> cases{{json::array({5, 0, 5}), {0, 5}},
                                {json::array({40}), {30}},
                                {json::array({-3}), {0}},
                                {json::array({"a", 1}), {1}},
                                {json::array(), {1}},
                                {nullptr, {0, 1, 3}}};
  for (const auto& c : cases) {
    json args = base;
    if (!c.times.is_null()) args["times"] = c.times;
    // Calls raw() because the frames are part of the answer but not of its JSON text.
    const auto out = d.raw("test_script", args.dump());
    ASSERT_TRUE(out) << c.times << ": " << out.error();
    const json result = json::parse(out->text);
    EXPECT_EQ(times_of(result), c.steps) << c.times;
    EXPECT_EQ(out->frames.size(), c.steps.size()) << "a picture per step";
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["event"], "enter");
  }
  // The limit counts the entries as given. Five equal times would merge into one step and are
  // still refused.
  for (const json& five : {json::array({1, 2, 3, 4, 5}), json::array({1, 1, 1, 1, 1})}) {
    json args = base;
    args["times"] = five;
    EXPECT_EQ(d.error("test_script", args), "Give at most 4 times") << five;
  }
  EXPECT_EQ(d.error("test_script", {{"target", "library"}, {"trigger", "enter"}, {"source", kQuiet}}),
            "Test on slide:ID or element:ID");
  // Unlike write_script, a broken script is a tool error here, and the error text is itself a JSON
  // report.
  const json broken = json::parse(d.error("test_script", {{"target", "slide:" + std::to_string(d.slide(0))},
                                                          {"trigger", "enter"},
                                                          {"source", "fn run(ctx) {"}}));
  EXPECT_EQ(broken["ok"], false);
  EXPECT_TRUE(broken["error"].is_string());
}

TEST(AgentScripting, TestRunsShowTheirSlideGoBackAndClickAtTheCentre) {
  ScriptDeck d;
  // A leave script is shown on the slide that follows. The last slide has none, so it stays at
  // index 1, and leaving slide 0 also lands on index 1.
  const json leave = d.ok("test_script", {{"target", "slide:" + std::to_string(d.slide(1))},
                                          {"trigger", "leave"},
                                          {"source", kQuiet},
                                          {"times", {0}}});
  EXPECT_EQ(leave["slide"]["index"], 1) << "the last slide shows itself";
  EXPECT_EQ(leave["slide"]["title"], "Two");
  const json first = d.ok("test_script", {{"target", "slide:" + std::to_string(d.slide(0))},
                                          {"trigger", "leave"},
                                          {"source", kQuiet},
                                          {"times", {0}}});
  EXPECT_EQ(first["slide"]["index"], 1) << "leaving shows the next slide";

  const json back = d.ok("test_script", {{"target", "slide:" + std::to_string(d.slide(0))},
                                         {"trigger", "enter"},
                                         {"source", kQuiet},
                                         {"then_back", true}});
  // The script changes nothing, so going back has zero operations to undo and the slide counts as
  // restored.
  EXPECT_EQ(back["then_back"], json::parse(R"({"operations":0,"restored":true})"));

  // The test names no position, so the tool makes up the click. The script logs what it received:
  // 960 and 540, the middle of a 1920 by 1080 slide.
  const json click = d.ok("test_script", {{"target", "slide:" + std::to_string(d.slide(0))},
                                          {"trigger", "click"},
                                          {"source", "fn run(ctx) { ctx.log(ctx.event.x); ctx.log(ctx.event.y); }"},
                                          {"times", {0}}});
  EXPECT_EQ(click["event"], "click");
  const std::string log = click["steps"][0]["log"].dump();
  // Looks for the digits only, so the check does not depend on how the log formats a number.
  EXPECT_NE(log.find("960"), std::string::npos) << log;
  EXPECT_NE(log.find("540"), std::string::npos) << log;
}

}  // namespace
