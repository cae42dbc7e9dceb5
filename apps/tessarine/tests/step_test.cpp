/*
 * Feeds small JSON snippets through the script step parser and checks either the typed step that
 * comes out or the exact error sentence. Text goes through json_text::parse, then canonical, then
 * parse_step, and comes back as one alternative of the Step variant or as a string. Tables of
 * rejected input look at that result directly, while checks of accepted input go through a helper
 * that also demands a particular alternative. The tests share no state, so they can run in any
 * order or alone.
 */
#include "tessarine/script/step.hpp"

#include <gtest/gtest.h>

#include "json_text/parse.hpp"
#include "tessarine/capture.hpp"
#include "tessarine/script/script.hpp"

namespace {

namespace script = tessarine::script;
namespace steps = tessarine::script::steps;
using tsr_model::props::PropValue;

// Both failure sources end up in one error string. Broken JSON gets its own prefix, so a typo in a
// table row shows as "bad test JSON" and can't pass for a parser message. The number stands for
// the step's place in a script; the default of 1 suits texts whose result doesn't depend on it.
std::expected<script::Step, std::string> parse(std::string_view text, std::uint64_t number = 1) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected("bad test JSON: " + value.error().display());
  // Expectations describe canonical input, not the raw text. Canonical form doesn't turn 2.0 into
  // 2, since the error table expects {"wait":2.0} to be refused.
  return script::parse_step(script::canonical(*value), number);
}

// Uses EXPECT because the ASSERT macros return void and can't be used in a function with a result.
// After a failure the caller gets T{}, so later mismatches on the same value may just follow from
// the first one reported. T has to be default constructible, copyable and present exactly once in
// Step.
template <typename T>
T parsed_as(std::string_view text, std::uint64_t number = 1) {
  auto got = parse(text, number);
  EXPECT_TRUE(got.has_value()) << text << ": " << (got ? "" : got.error());
  // EXPECT records a failure and carries on, so this return is what keeps the dereference below
  // from touching an empty result.
  if (!got) return T{};
  // The pointer leads into the local result, which is why the step is copied out on return and not
  // handed back by reference.
  const T* kind = std::get_if<T>(&*got);
  EXPECT_NE(kind, nullptr) << text << " parsed as kind " << got->index();
  return kind != nullptr ? *kind : T{};
}

// Pins the numeric index of alternatives at the start, the end and three places between, so a
// shift can be narrowed down. Adding one between Key and WindowShot, for example, would leave 0,
// 12 and 30 alone but move 54 to 55 and 59 to 60. The size check makes 59 the last index.
TEST(ParseStep, TheVariantsKeepTheirDeclaredOrder) {
  EXPECT_EQ(std::variant_size_v<script::Step>, 60u);
  EXPECT_EQ(script::Step(steps::Wait{}).index(), 0u);
  EXPECT_EQ(script::Step(steps::Keyframes{}).index(), 12u);
  EXPECT_EQ(script::Step(steps::Key{}).index(), 30u);
  EXPECT_EQ(script::Step(steps::WindowShot{}).index(), 54u);
  EXPECT_EQ(script::Step(steps::ExpectDump{}).index(), 59u);
}

// A bare shot or dump has no name of its own and takes one from the step number, padded to two
// digits: 3 gives "step-03" and 10 gives "step-10".
TEST(ParseStep, NamesBareShotsAndDumpsByNumber) {
  struct Case {
    std::string_view text;
    std::uint64_t number;
    std::string want;
  };
  // The three-digit rows show that the padding is a minimum width: 123 and 104 are kept whole, not
  // cut to two digits.
  const Case cases[] = {
      {R"("shot")", 3, "step-03"},  {R"("shot")", 123, "step-123"}, {R"("shot")", 104, "step-104"},
      {R"("dump")", 10, "step-10"}, {R"("dump")", 1, "step-01"},
  };
  for (const auto& c : cases) {
    auto got = parse(c.text, c.number);
    // ASSERT ends the test here because the lines below dereference the result.
    ASSERT_TRUE(got) << c.text << " " << c.number;
    // Shot and Dump are separate alternatives, each with its own name field, so each needs its own
    // lookup. Any other kind lands in the last branch and is reported as a failure.
    if (const auto* shot = std::get_if<steps::Shot>(&*got)) {
      EXPECT_EQ(shot->name, c.want) << c.number;
    } else if (const auto* dump = std::get_if<steps::Dump>(&*got)) {
      EXPECT_EQ(dump->name, c.want) << c.number;
    } else {
      ADD_FAILURE() << c.text << " is neither shot nor dump";
    }
  }
}

// Whole sentences are compared, so rewording a message in the parser means changing its row here.
// Rows with two faults also fix the order of the checks: the peer_prop row with "value":[] lacks a
// key as well, yet the bad value is what gets reported.
TEST(ParseStep, ReportsTheFirstFaultInOneSentence) {
  // Views are enough for both fields because the rows are string literals, which live as long as
  // the program.
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // Some rows mark limits: 4294967296 is 2^32, one more than an unsigned 32-bit count can hold,
  // and 2.0 is refused although its value is whole. Others show what counts as a choice:
  // "serve":false does not select serving, so the parser goes on to ask for a peer, and
  // "restore":false leaves version with no operation. With both keys given, a bad "open" in
  // new_window is an error even though the "import" beside it is valid.
  const Case cases[] = {
      {R"({"click":"Save","hover":"Open"})", "a step has exactly one key (the verb)"},
      {R"({})", "a step has exactly one key (the verb)"},
      {"42", R"(a step is an object with one key, e.g. {"action": "present"})"},
      {R"({"dismiss":1})", R"(unknown verb "dismiss")"},
      {R"({"reopen":true})", R"(unknown verb "reopen")"},
      {R"("Dismiss")",
       R"(unknown step "Dismiss" (bare steps: dismiss, file_cancel, shot, dump, wait_export, expect_quit, new_window, reopen, terminate))"},
      {R"({"wait":2.0})", "wait takes a whole number"},
      {R"({"wait":-1})", "wait takes a whole number"},
      {R"({"wait_ms":"5"})", "wait_ms takes a whole number"},
      {R"({"settle":1.5})", "settle takes a whole number"},
      {R"({"expect_quit":4294967296})", "expect_quit takes a whole number"},
      {R"({"prop":{"key":"x","value":[1]}})", "a value is a string, number, bool or null, not [1]"},
      {R"({"prop":{"target":"page","key":"x"}})",
       "prop target is element (default), slide or deck: the current ones"},
      {R"({"prop":{"value":1}})", R"(prop: {"target": ..., "key": ..., "value": ...})"},
      {R"({"edit":{"value":1}})", R"(edit: {"key": ..., "value": ...})"},
      {R"({"edit":{"key":"a","value":{"b":1}}})",
       R"(a value is a string, number, bool or null, not {"b":1})"},
      {R"({"step":{"key":"a","by":"1"}})", R"(step: {"key": ..., "by": n})"},
      {R"({"fold":{"open":false}})", R"(fold: {"id": section id, "open": bool})"},
      {R"({"cursor":{"offset":2}})",
       R"(cursor: "text the block starts with" or {"block": ..., "offset": n})"},
      {R"({"select":7})", R"(select: "text" or {"text": ..., "in": "text the block starts with"})"},
      {R"({"code_select":{"in":"x"}})", R"(code_select: "text" or {"text": ...})"},
      {R"({"code_step":-1})", "code_step: the step's number (0 is before step 1)"},
      {R"({"type":1})", "expected a string"},
      {R"({"pane":true})", "expected a string"},
      {R"({"appearance":"sepia"})", R"(appearance is light, dark or auto, not "sepia")"},
      {R"({"remote":{"press":"up"}})", R"(remote: "offline" or {"press": "next" | "previous"})"},
      {R"({"remote":"online"})", R"(remote: "offline" or {"press": "next" | "previous"})"},
      {R"({"click":7})",
       R"(a click names a node: "label", {"text": "label", "nth": 0} or [x, y] in window pixels)"},
      {R"({"wheel":{"by":[0,1]}})",
       R"(wheel: {"at": target, "by": [dx, dy]} (logical pixels; a negative dy scrolls down))"},
      {R"({"wheel":{"at":"List","by":3}})",
       R"(wheel: {"at": target, "by": [dx, dy]} (logical pixels; a negative dy scrolls down))"},
      {R"({"mouse_drag":{"to":"A"}})",
       R"(mouse_drag: {"from": target, "to": target, "by": [dx, dy], "frames": n, "hold": n})"},
      {R"({"file_hover":{"paths":["/a"],"at":"Drop"}})",
       R"(file_hover/file_drop: {"path": "/absolute/path", "at": target} (file_drop also {"paths": ["/a", "/b"], "at": target}))"},
      {R"({"file_drop":{"path":"rel.png","at":"Drop"}})",
       R"(file_hover/file_drop: {"path": "/absolute/path", "at": target} (file_drop also {"paths": ["/a", "/b"], "at": target}))"},
      {R"({"file_drop":{"path":"/a","paths":["/b"],"at":"Drop"}})",
       R"(file_hover/file_drop: {"path": "/absolute/path", "at": target} (file_drop also {"paths": ["/a", "/b"], "at": target}))"},
      {R"({"file_drop":{"paths":["/a",1],"at":"Drop"}})",
       R"(file_hover/file_drop: {"path": "/absolute/path", "at": target} (file_drop also {"paths": ["/a", "/b"], "at": target}))"},
      {R"({"file_drop":{"path":"/a"}})",
       R"(file_hover/file_drop: {"path": "/absolute/path", "at": target} (file_drop also {"paths": ["/a", "/b"], "at": target}))"},
      {R"({"dialog_answer":{}})",
       R"(dialog_answer: {"open" | "save" | "export" | "image" | "export-folder" | "export-pdf" | "export-movie": "/path" or null (Cancel)})"},
      {R"({"dialog_answer":{"print":null}})",
       R"(dialog_answer: {"open" | "save" | "export" | "image" | "export-folder" | "export-pdf" | "export-movie": "/path" or null (Cancel)}, not "print")"},
      {R"({"dialog_answer":{"save":1}})",
       R"(dialog_answer: {"open" | "save" | "export" | "image" | "export-folder" | "export-pdf" | "export-movie": "/path" or null (Cancel)})"},
      {R"({"open_urls":["notes.txt"]})", R"(open_urls: ["/absolute/path" or "scheme://link", …])"},
      {R"({"open_urls":[]})", R"(open_urls: ["/absolute/path" or "scheme://link", …])"},
      {R"({"new_window":{"import":"/a.md","open":3}})",
       R"(new_window: {} (a new deck), {"open": "/abs/deck.tessarine"} or {"import": "/abs/deck.md"})"},
      {R"({"new_window":false})",
       R"(new_window: {} (a new deck), {"open": "/abs/deck.tessarine"} or {"import": "/abs/deck.md"})"},
      {R"({"new_window":{"open":"deck.tessarine"}})",
       R"(new_window: {} (a new deck), {"open": "/abs/deck.tessarine"} or {"import": "/abs/deck.md"})"},
      {R"({"focus_window":{"click":[1,2]}})",
       R"(focus_window: {"window": "#2" (or a title, an index, "main"), "click": [x, y], "type": "…"})"},
      {R"({"focus_window":{"window":"#2","click":[1]}})",
       "focus_window: click is [x, y] in the window's logical pixels"},
      {R"({"focus_window":2.5})", "a window number is a whole number"},
      {R"({"focus_window":{"window":true}})", "expected a string"},
      {R"({"window":[800]})", "window: [width, height] in logical pixels"},
      {R"({"scale_factor":0})", "scale_factor: a number above 0, or null for the display's"},
      {R"({"scale_factor":"2"})", "scale_factor: a number above 0, or null for the display's"},
      {R"({"shot":{"window":"#2"}})",
       R"(shot: "name", or {"name": …, "window": "#2", "as_shown": true})"},
      {R"({"shot":{"name":"a","window":-1}})", "a window number is a whole number"},
      {R"({"shot":3})", "expected a string"},
      {R"({"expect_not":null})", "expected a string"},
      {R"({"key":"super+a"})", R"(unknown modifier "super" (cmd, ctrl, shift, alt))"},
      {R"({"stage_click":"handle:middle"})",
       R"(a stage point is "element", [x, y] in slide pixels, "handle:<top-left|top|top-right|left|right|bottom-left|bottom|bottom-right|rotate>" or "ruler:<top|left>")"},
      {R"({"capture":{"permission":"maybe"}})",
       R"(capture permission is granted or denied, not "maybe")"},
      {R"({"agent":{"pick":3}})",
       R"(agent: a scene name, {"prompt": "…", "replies": [{"text": …, "calls": [{"name": …, "arguments": {…}}]}], "delay_ms": 300} or {"pick": "/abs/file" | null})"},
      {R"({"agent":{"prompt":"hi","delay_ms":1.5}})",
       R"(agent: a scene name, {"prompt": "…", "replies": [{"text": …, "calls": [{"name": …, "arguments": {…}}]}], "delay_ms": 300} or {"pick": "/abs/file" | null})"},
      {R"({"agent":7})",
       R"(agent: a scene name, {"prompt": "…", "replies": [{"text": …, "calls": [{"name": …, "arguments": {…}}]}], "delay_ms": 300} or {"pick": "/abs/file" | null})"},
      {R"({"sync":{"serve":true,"peer":"ann"}})",
       "sync needs exactly one of serve, peer or offline"},
      {R"({"sync":{"serve":false}})", R"(sync needs a "peer" string)"},
      {R"({"sync":{"document":3.5,"serve":true}})", "a window number is a whole number"},
      {R"({"peer_edit":{"peer":"ann","block":"A","insert":{"text":"x"},"move":"B"}})",
       "peer_edit needs exactly one of insert or move"},
      {R"({"peer_edit":{"peer":"ann","block":"A"}})",
       "peer_edit needs exactly one of insert or move"},
      {R"({"peer_edit":{"block":"A","move":"B"}})", R"(peer_edit needs a "peer" string)"},
      {R"({"peer_edit":{"peer":"ann","block":"A","insert":{"offset":1}}})",
       "peer_edit needs insert.text"},
      {R"({"peer_edit":{"peer":"ann","block":"A","move":2}})",
       "peer_edit move needs a destination block prefix"},
      {R"({"peer_cursor":{"peer":"ann"}})", R"(peer_cursor needs a "block" string)"},
      {R"({"peer_prop":{"peer":"ann","target":"deck","value":[]}})",
       "a value is a string, number, bool or null, not []"},
      {R"({"peer_prop":{"peer":"ann","target":"deck"}})", R"(peer_prop needs a "key" string)"},
      {R"({"version":"save"})", "version needs save, browse, restore, or expect_converged"},
      {R"({"version":{"restore":false}})",
       "version needs save, browse, restore, or expect_converged"},
      {R"({"version":{"save":1}})", "version needs save, browse, restore, or expect_converged"},
      {R"({"comment":"hi"})", "comment takes an object"},
      {R"({"comment":{"at":[1,2],"on":"slide","text":"x"}})", "Choose one comment target"},
      {R"({"comment":{"at":[1],"text":"x"}})", "Comment point takes two coordinates"},
      {R"({"comment":{"at":["a",2],"text":"x"}})", "Invalid x"},
      {R"({"comment":{"at":[1,null],"text":"x"}})", "Invalid y"},
      {R"({"comment":{"on":"deck","text":"x"}})", "Comment on a slide, element or text"},
      {R"({"comment":{"reply":-3,"text":"x"}})", "Invalid comment ID"},
      {R"({"comment":{"on":"slide"}})", "Enter comment text"},
      {R"({"keyframes":[1]})", R"(keyframes: {"mode": true, "frame": 30, …})"},
  };
  for (const auto& c : cases) {
    auto got = parse(c.text);
    // Reading error() is allowed only when there is no value, so a row that parses stops the test.
    // The index in the message is evaluated just on failure, when a value does exist.
    ASSERT_FALSE(got.has_value()) << c.text << " parsed as kind " << got->index();
    // A wrong sentence doesn't stop the loop, so one run lists every row whose wording differs.
    EXPECT_EQ(got.error(), c.want) << c.text;
  }
}

// Covers accepted input: short forms, defaults for absent keys, and optional fields whose wrong
// type is quietly replaced by a default. That leniency is part of the expected behaviour and
// differs from field to field, so tightening one check in the parser can break a line here.
TEST(ParseStep, ReadsArgumentsAndDefaults) {
  EXPECT_EQ(parsed_as<steps::Wait>(R"({"wait":30})").frames, 30u);
  // The inner quotes matter: a bare step is a JSON string, not an object. Both bare forms default
  // to 120, but one counts seconds and the other frames.
  EXPECT_EQ(parsed_as<steps::WaitExport>(R"("wait_export")").seconds, 120u);
  EXPECT_EQ(parsed_as<steps::ExpectQuit>(R"("expect_quit")").frames, 120u);
  // code_step has no type of its own; it becomes an Action whose id is "code-edit:" plus the
  // number. Zero is valid, while the error table refuses -1.
  EXPECT_EQ(parsed_as<steps::Action>(R"({"code_step":0})").id, "code-edit:0");
  // A negative offset is raised to 0 instead of being refused.
  EXPECT_EQ(parsed_as<steps::Cursor>(R"({"cursor":{"block":"Two","offset":-1}})"),
            (steps::Cursor{"Two", 0}));
  // An "in" that is not a string is dropped, leaving the selection without a block to look in.
  EXPECT_EQ(parsed_as<steps::Select>(R"({"select":{"text":"a","in":3}})"),
            (steps::Select{"a", std::nullopt}));
  // subtab is shorthand for an Edit of the fixed key "ui.subtab", so the two share whatever
  // handles Edit.
  EXPECT_EQ(parsed_as<steps::Edit>(R"({"subtab":"Build"})"),
            (steps::Edit{"ui.subtab", PropValue::text("Build")}));
  EXPECT_EQ(parsed_as<steps::StepField>(R"({"step":{"key":"size","by":-2}})").by, -2.0);

  // No "value" key gives an empty optional and not an error. A target of the wrong type falls
  // back, but a string outside the known names, such as "page", is refused in the error table.
  const auto prop = parsed_as<steps::Prop>(R"({"prop":{"key":"x","target":7}})");
  EXPECT_EQ(prop,
            (steps::Prop{"element", "x", std::nullopt}));  // a non-string target is the default
  EXPECT_EQ(parsed_as<steps::Prop>(R"({"prop":{"target":"deck","key":"k","value":2.5}})").value,
            PropValue::number(2.5));

  // Open is the default, and the string "no" doesn't change it; the JSON value false does.
  EXPECT_TRUE(parsed_as<steps::Fold>(R"({"fold":{"id":"build","open":"no"}})").open);
  EXPECT_FALSE(parsed_as<steps::Fold>(R"({"fold":{"id":"build","open":false}})").open);
  // The direction is stored as a signed step, so "previous" becomes -1.
  EXPECT_EQ(parsed_as<steps::Remote>(R"({"remote":{"press":"previous"}})").direction, -1);
  EXPECT_TRUE(parsed_as<steps::Remote>(R"({"remote":"offline"})").offline);

  // A plain label stands for the first match, nth 0. Modifiers need a JSON true: "shift":true is
  // held, while "alt":1 is not.
  const auto click = parsed_as<steps::Click>(R"({"click":{"at":"Save","shift":true,"alt":1}})");
  EXPECT_EQ(click.target, (script::Find{script::Find::Node{"Save", 0}}));
  EXPECT_EQ(click.held, (script::Held{true, false}));

  // Without "to" the drag ends where it starts. A frame count of 0 is raised to 1, whereas hold
  // may stay 0, and the button is released unless the step says otherwise.
  const auto drag = parsed_as<steps::MouseDrag>(R"({"mouse_drag":{"from":"Slide 2","frames":0}})");
  EXPECT_EQ(drag.to, drag.from);
  EXPECT_EQ(drag.frames, 1u);
  EXPECT_EQ(drag.hold, 0u);
  EXPECT_TRUE(drag.release);
  EXPECT_FALSE(drag.by.has_value());

  // With no "from", the drag starts on the element itself, and "to" copies that start. The offset
  // in "by" then carries the movement, spread over a default of 8 frames.
  const auto stage_drag =
      parsed_as<steps::StageDrag>(R"({"stage_drag":{"by":[10,0],"shift":true}})");
  EXPECT_EQ(stage_drag.from, (script::StagePoint{script::StagePoint::Element{}}));
  EXPECT_EQ(stage_drag.to, stage_drag.from);
  EXPECT_EQ(stage_drag.frames, 8u);
  EXPECT_TRUE(stage_drag.held.shift);

  // A bare pair is read as slide pixels, and this short form leaves no modifier held.
  const auto stage_click = parsed_as<steps::StageClick>(R"({"stage_click":[960,540]})");
  EXPECT_EQ(stage_click.point, (script::StagePoint{script::StagePoint::Slide{960, 540}}));
  EXPECT_EQ(stage_click.held, script::Held{});

  // file_drop takes one path or a list, but not both together. file_hover takes a single "path";
  // the error table refuses "paths" for it.
  EXPECT_EQ(
      parsed_as<steps::FileDrop>(R"({"file_drop":{"paths":["/a","/b"],"at":[1,2]}})").paths.size(),
      2u);
  EXPECT_EQ(parsed_as<steps::FileHover>(R"({"file_hover":{"path":"/a.png","at":"Stage"}})").path,
            "/a.png");

  // The text names save before open, yet open is expected first, so the order of answers must not
  // be taken from the script text. A null answer means Cancel and is kept as an entry without a
  // path.
  const auto answer = parsed_as<steps::DialogAnswer>(
      R"({"dialog_answer":{"save":"/tmp/a.tessarine","open":null}})");
  // The size is asserted because indexing past the end of a vector is undefined.
  ASSERT_EQ(answer.answers.size(), 2u);
  EXPECT_EQ(answer.answers[0].first, script::Dialog::Open);
  EXPECT_FALSE(answer.answers[0].second.has_value());
  EXPECT_EQ(answer.answers[1].first, script::Dialog::Save);
  EXPECT_EQ(answer.answers[1].second, std::filesystem::path("/tmp/a.tessarine"));

  // An absolute path and a link with a scheme are both accepted; a relative name such as notes.txt
  // is refused in the error table.
  EXPECT_EQ(
      parsed_as<steps::OpenUrls>(R"({"open_urls":["/tmp/a.md","tessarine://open"]})").texts.size(),
      2u);
  // An empty object and true both ask for a new deck, shown by the missing path. The value false
  // is an error, not a step that does nothing.
  EXPECT_FALSE(parsed_as<steps::NewWindow>(R"({"new_window":{}})").path.has_value());
  EXPECT_FALSE(parsed_as<steps::NewWindow>(R"({"new_window":true})").path.has_value());
  // "open" wins over "import", and the losing value isn't checked: "x" is no absolute path, yet
  // the step parses.
  EXPECT_EQ(
      parsed_as<steps::NewWindow>(R"({"new_window":{"open":"/a.tessarine","import":"x"}})").path,
      std::filesystem::path("/a.tessarine"));
  EXPECT_EQ(parsed_as<steps::NewWindow>(R"({"new_window":{"import":"/a.md"}})").path,
            std::filesystem::path("/a.md"));

  // Window numbers are normalised to the text form, so 2 and "#2" mean the same window from here
  // on.
  EXPECT_EQ(parsed_as<steps::FocusWindow>(R"({"focus_window":2})").window, "#2");
  // A "type" that isn't a string is ignored, unlike a malformed "click", which the error table
  // rejects.
  const auto focus =
      parsed_as<steps::FocusWindow>(R"({"focus_window":{"window":"main","click":[4,5],"type":3}})");
  EXPECT_EQ(focus.click, (script::Pair{4, 5}));
  EXPECT_FALSE(focus.type.has_value());

  // null is a real value here, meaning the display's own factor, and is stored as an empty
  // optional. Zero is refused.
  EXPECT_FALSE(parsed_as<steps::ScaleFactor>(R"({"scale_factor":null})").factor.has_value());
  EXPECT_EQ(parsed_as<steps::ScaleFactor>(R"({"scale_factor":2})").factor, 2.0f);
  // The object form yields WindowShot, a different alternative from the Shot made by the bare
  // word. Its window number goes through the same conversion to "#2".
  EXPECT_EQ(parsed_as<steps::WindowShot>(R"({"shot":{"name":"w","window":2,"as_shown":true}})"),
            (steps::WindowShot{"w", "#2", true}));
  EXPECT_EQ(parsed_as<steps::WindowShot>(R"({"shot":{"name":"w"}})").window, "main");
  // expect_not shares the Expect type and differs by this flag alone in what is checked here.
  EXPECT_FALSE(parsed_as<steps::Expect>(R"({"expect_not":"Saved"})").present);

  // Capture keeps its JSON as a fixture instead of unpacking it, so the test goes on to run the
  // fixture through lists_from_json, the second stage that gives it meaning.
  const auto capture =
      parsed_as<steps::Capture>(R"({"capture":{"permission":"denied","windows":[{"title":"A"}]}})");
  EXPECT_EQ(script::compact(capture.fixture), R"({"permission":"denied","windows":[{"title":"A"}]})");
  const auto fixture = tessarine::capture::lists_from_json(capture.fixture);
  ASSERT_TRUE(fixture);
  EXPECT_TRUE(fixture->denied);
  ASSERT_EQ(fixture->windows.size(), 1u);
  EXPECT_EQ(fixture->windows[0].title, "A");
  EXPECT_TRUE(fixture->displays.empty());
  // The parser rejects an unknown permission string such as "maybe" but lets a number through,
  // which leaves the second stage to settle what it means.
  const auto numbered = tessarine::capture::lists_from_json(
      parsed_as<steps::Capture>(R"({"capture":{"permission":3}})").fixture);
  ASSERT_TRUE(numbered);
  EXPECT_FALSE(numbered->denied) << "a permission that is not a string reads as granted";

  // One verb leads to three alternatives by shape: a string is a scene, "pick" gives AgentPick and
  // "prompt" gives AgentReplay. A null pick is valid and has no path.
  EXPECT_EQ(parsed_as<steps::Agent>(R"({"agent":"welcome"})").scene, "welcome");
  EXPECT_FALSE(parsed_as<steps::AgentPick>(R"({"agent":{"pick":null}})").path.has_value());
  // Replies may be left out; they become an empty JSON array, and the delay falls back to 300 ms.
  const auto replay = parsed_as<steps::AgentReplay>(R"({"agent":{"prompt":"hi"}})");
  EXPECT_EQ(replay.delay_ms, 300u);
  EXPECT_EQ(script::compact(replay.replies), "[]");
}

// sync, peer_edit, peer_prop and peer_cursor all arrive as steps::Sync, and the inner local::Step
// tells them apart. version and comment have outer types of their own.
TEST(ParseStep, CollaborationSteps) {
  namespace local = tessarine::sync::local;
  namespace comments = tessarine::sync::comments;

  const auto serve = parsed_as<steps::Sync>(R"({"sync":{"serve":true,"document":"#2"}})");
  EXPECT_EQ(serve.document, "#2");
  EXPECT_TRUE(std::holds_alternative<local::steps::Serve>(serve.step));
  // "offline":false is a full choice that carries its value, unlike "serve":false, which selects
  // nothing.
  EXPECT_EQ(parsed_as<steps::Sync>(R"({"sync":{"offline":false}})").step,
            local::Step(local::steps::Offline{false}));
  EXPECT_EQ(parsed_as<steps::Sync>(R"({"sync":{"peer":"ann"}})").step,
            local::Step(local::steps::Peer{"ann"}));
  // The nested insert object is flattened: peer, block, text and offset sit side by side in
  // PeerInsert. The presence of "insert" or "move" picks the inner type.
  EXPECT_EQ(parsed_as<steps::Sync>(
                R"({"peer_edit":{"peer":"ann","block":"One","insert":{"text":"x","offset":2}}})")
                .step,
            local::Step(local::steps::PeerInsert{"ann", "One", "x", 2}));
  EXPECT_EQ(
      parsed_as<steps::Sync>(R"({"peer_edit":{"peer":"ann","block":"One","move":"Two"}})").step,
      local::Step(local::steps::PeerMove{"ann", "One", "Two"}));
  // A block that isn't a string is dropped, and a missing value stays empty; neither is an error,
  // while a missing key is.
  EXPECT_EQ(
      parsed_as<steps::Sync>(R"({"peer_prop":{"peer":"b","target":"slide","block":4,"key":"k"}})")
          .step,
      local::Step(local::steps::PeerProp{"b", "slide", std::nullopt, "k", std::nullopt}));
  // An offset that isn't a number reads as 0.
  EXPECT_EQ(parsed_as<steps::Sync>(R"({"peer_cursor":{"peer":"b","block":"","offset":"x"}})").step,
            local::Step(local::steps::PeerCursor{"b", "", 0}));

  struct Version {
    std::string_view text;
    std::string_view debug;
  };
  // The restore row shows precedence: "restore":true wins before "save" is looked at, since
  // "save":3 alone would be refused. The browse row shows that quotes inside a name are escaped in
  // the debug text.
  const Version versions[] = {
      {R"({"version":{"expect_displayed":true}})", "ExpectDisplayed"},
      {R"({"version":{"save":"v1"}})", R"(Save("v1"))"},
      {R"({"version":{"browse":"v\"2"}})", R"(Browse("v\"2"))"},
      {R"({"version":{"restore":true,"save":3}})", "Restore"},
      {R"({"version":{"expect_converged":true}})", "ExpectConverged"},
  };
  for (const auto& v : versions)
    EXPECT_EQ(parsed_as<steps::Version>(v.text).step.debug_text(), v.debug) << v.text;

  // Resolving needs no text, so the second member stays empty. A new comment without text is
  // refused with "Enter comment text".
  const auto resolve = parsed_as<steps::Comment>(R"({"comment":{"resolve":4,"document":"main"}})");
  EXPECT_EQ(resolve.document, "main");
  EXPECT_EQ(resolve.step, (comments::Step{comments::targets::Resolve{4}, std::nullopt}));
  EXPECT_EQ(parsed_as<steps::Comment>(R"({"comment":{"at":[10,20.5],"text":"Look"}})").step,
            (comments::Step{comments::targets::At{10, 20.5}, "Look"}));
  // Text without a target is placed at Here, so leaving out "at" and "on" is valid.
  EXPECT_EQ(parsed_as<steps::Comment>(R"({"comment":{"text":"Here"}})").step,
            (comments::Step{comments::targets::Here{}, "Here"}));
}

}  // namespace
