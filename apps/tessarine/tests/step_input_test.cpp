/*
 * Checks the parsers that turn the fields of a script step into typed values: key chords, click
 * targets, stage points and keyframe commands. Each parser returns either a value or an error
 * message, and the messages are compared word for word because script writers read them. JSON
 * inputs go through one helper that parses and canonicalises them first, and the order of keyframe
 * commands depends on that.
 */
#include <gtest/gtest.h>

#include "json_text/parse.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/script/step.hpp"

namespace {

namespace script = tessarine::script;
using Kind = script::KeyframeCommand::Kind;

// Canonical form sorts an object's members. Bad JSON is recorded with EXPECT, since ASSERT cannot
// be used in a function that returns a value, and an empty value is handed back so the caller can
// go on.
json_text::Value json(std::string_view text) {
  auto value = json_text::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? script::canonical(*value) : json_text::Value();
}

// Modifier aliases map to left-hand keys, with cmd, meta and command all becoming ControlLeft, and
// a repeated modifier is kept twice. Shift changes the case of letters only: shift+1 still types
// "1". A shifted symbol given by itself, such as "@", names its physical key Digit2 without adding
// a Shift press.
TEST(Chord, ParsesModifiersKeysAndText) {
  struct Case {
    std::string_view text;
    std::vector<std::string> modifiers;  // codes, in order
    std::string code;
    std::string logical;
    // The text the chord types. It is empty when Control is held and for named keys, except for
    // space, which types " ".
    std::optional<std::string> typed;
  };
  const Case cases[] = {
      {" Shift + A", {"ShiftLeft"}, "KeyA", "A", "A"},
      {"cmd+s", {"ControlLeft"}, "KeyS", "s", std::nullopt},
      {"meta+s", {"ControlLeft"}, "KeyS", "s", std::nullopt},
      {"command+shift+z", {"ControlLeft", "ShiftLeft"}, "KeyZ", "Z", std::nullopt},
      {"shift+1", {"ShiftLeft"}, "Digit1", "1", "1"},
      {"ctrl+alt+shift+x", {"ControlLeft", "AltLeft", "ShiftLeft"}, "KeyX", "X", std::nullopt},
      {"opt+option+left", {"AltLeft", "AltLeft"}, "ArrowLeft", "ArrowLeft", std::nullopt},
      {"space", {}, "Space", "Space", " "},
      {"ctrl+space", {"ControlLeft"}, "Space", "Space", std::nullopt},
      {"Return", {}, "Enter", "Enter", std::nullopt},
      {"esc", {}, "Escape", "Escape", std::nullopt},
      {"f6", {}, "F6", "F6", std::nullopt},
      {"F10", {}, "F10", "F10", std::nullopt},
      {"shift+f12", {"ShiftLeft"}, "F12", "F12", std::nullopt},
      {"pagedown", {}, "PageDown", "PageDown", std::nullopt},
      {"@", {}, "Digit2", "@", "@"},
      {")", {}, "Digit0", ")", ")"},
      {"?", {}, "Slash", "?", "?"},
      {"|", {}, "Backslash", "|", "|"},
      {"~", {}, "Backquote", "~", "~"},
      {"shift+[", {"ShiftLeft"}, "BracketLeft", "[", "["},
  };
  for (const auto& c : cases) {
    auto got = script::chord(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    std::vector<std::string> codes;
    for (const auto& m : got->modifiers) codes.push_back(m.code);
    EXPECT_EQ(codes, c.modifiers) << c.text;
    EXPECT_EQ(got->key.code, c.code) << c.text;
    EXPECT_EQ(got->key.logical, c.logical) << c.text;
    EXPECT_EQ(got->text, c.typed) << c.text;
  }
  // A modifier's code names the side, ControlLeft, while its logical name is plain Control.
  auto cmd = script::chord("cmd+s");
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->modifiers[0].logical, "Control");
}

// A modifier is refused by name. A trailing plus leaves an empty key, so "ctrl+" fails just as ""
// does. Function keys stop at F12 and start at F1, so f0 is refused too.
TEST(Chord, RefusesUnknownPieces) {
  // The list of accepted keys follows only when the name is not a single character; é and § get
  // the short message.
  const std::string long_message =
      " (a character, enter, escape, tab, backspace, delete, space, up/down/left/right, home, end, "
      "pageup, pagedown, "
      "f1–f12)";
  struct Case {
    std::string_view text;
    std::string want;
  };
  const Case cases[] = {
      {"super+a", R"(unknown modifier "super" (cmd, ctrl, shift, alt))"},
      {"", R"(unknown key "")" + long_message},
      {"ctrl+", R"(unknown key "")" + long_message},
      {"f13", R"(unknown key "f13")" + long_message},
      {"f0", R"(unknown key "f0")" + long_message},
      {"é", R"(unknown key "é")"},
      {"shift+§", R"(unknown key "§")"},
  };
  for (const auto& c : cases) {
    auto got = script::chord(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.want) << c.text;
  }
}

// A click target is a label, an object with text, or a pair of numbers. nth defaults to 0 and a
// negative one is raised to 0; array items after the second are ignored, but a single number is
// refused.
TEST(Targets, FindClickTargetAndStagePoints) {
  using script::Find;
  struct FindCase {
    std::string_view text;
    std::optional<Find> want;
  };
  const FindCase finds[] = {
      {R"("Save")", Find{Find::Node{"Save", 0}}},
      {R"([120, 40])", Find{script::Pair{120, 40}}},
      {R"([1.5, 2, "x"])", Find{script::Pair{1.5f, 2}}},
      {R"({"text":"Row","nth":2})", Find{Find::Node{"Row", 2}}},
      {R"({"text":"Row","nth":-2})", Find{Find::Node{"Row", 0}}},
      {R"([1])", std::nullopt},
      {R"({"nth":1})", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : finds) {
    auto got = script::find(json(c.text));
    if (c.want) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(
          got.error(),
          R"(a click names a node: "label", {"text": "label", "nth": 0} or [x, y] in window pixels)");
    }
  }
  // The object form keeps its target under "at". Other members such as shift do not change which
  // point is found.
  EXPECT_EQ(script::click_target(json(R"({"at":[3,4],"shift":true})")), (Find{script::Pair{3, 4}}));

  using script::StagePoint;
  // Handles are given as x and y directions: -1 for left or top, 1 for right or bottom, and 0 for
  // the middle of a side. So top-left is {-1, -1} and bottom is {0, 1}.
  struct StageCase {
    std::string_view text;  // empty: no value
    std::optional<StagePoint> want;
  };
  const StageCase points[] = {
      {"", StagePoint{StagePoint::Element{}}},
      {R"("element")", StagePoint{StagePoint::Element{}}},
      {R"([960, 540])", StagePoint{StagePoint::Slide{960, 540}}},
      {R"("handle:top-left")", StagePoint{StagePoint::Handle{-1, -1}}},
      {R"("handle:bottom")", StagePoint{StagePoint::Handle{0, 1}}},
      {R"("handle:right")", StagePoint{StagePoint::Handle{1, 0}}},
      {R"("handle:rotate")", StagePoint{StagePoint::Rotate{}}},
      {R"("ruler:left")", StagePoint{StagePoint::Ruler{StagePoint::Side::Left}}},
      {R"("handle:middle")", std::nullopt},
      {R"("ruler:right")", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : points) {
    const json_text::Value value = c.text.empty() ? json_text::Value() : json(c.text);
    // A missing value is passed as a null pointer and means the element, whereas a JSON null is a
    // value that was given and is refused.
    auto got = script::stage_point(c.text.empty() ? nullptr : &value);
    if (c.want) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(
          got.error(),
          R"(a stage point is "element", [x, y] in slide pixels, "handle:<top-left|top|top-right|left|right|bottom-left|bottom|bottom-right|rotate>" or "ruler:<top|left>")");
    }
  }
}

// Commands come out in the alphabetical order of the members, not as written, so frame runs before
// mode. The entries of a command array stay in their own order at the place of "command"; the 3
// among them is skipped, and so is the argument in "play:now".
TEST(Keyframes, CommandsFollowTheSortedMembers) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {R"({"mode":true,"frame":30})", {"frame", "mode"}},
      {R"({"tab":"curves","auto_key":false,"command":["play:now",3,"ask:base"],"search":"x"})",
       {"auto_key", "play", "ask", "search", "tab"}},
      {R"({"command":"ease-in-out","collapsed":true})", {"collapsed", "ease-in-out"}},
      {R"({"command":[]})", {}},
      {R"({})", {}},
  };
  for (const auto& c : cases) {
    auto got = script::parse_keyframes(json(c.text));
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    std::vector<std::string_view> names;
    for (const auto& command : got->commands) names.push_back(command.name());
    EXPECT_EQ(names, c.names) << c.text;
  }
  auto frame = script::parse_keyframes(json(R"({"mode":true,"frame":30})"));
  ASSERT_TRUE(frame);
  // Index 0 is frame although mode was written first, because the members were sorted.
  EXPECT_EQ(frame->commands[0].frame, 30.0);
  EXPECT_TRUE(frame->commands[1].on);
  EXPECT_FALSE(frame->selection.has_value());
}

// by is signed and may be written with a plus, so "+4" gives 4. Commands that take no number leave
// it at 0, even with an argument, as in "prev-key:x".
TEST(Keyframes, CommandArguments) {
  struct Case {
    std::string_view command;
    Kind kind;
    std::int64_t by;
  };
  const Case cases[] = {
      {"step:+4", Kind::Step, 4},
      {"move:-2", Kind::Move, -2},
      {"move-replace:7", Kind::MoveReplace, 7},
      {"drag:10", Kind::Drag, 10},
      {"drag-commit:0", Kind::DragCommit, 0},
      {"paste-replace", Kind::PasteReplace, 0},
      {"prev-key:x", Kind::PrevKey, 0},
  };
  for (const auto& c : cases) {
    // The name is spliced into the JSON unescaped, which works because none of the cases holds a
    // quote or a backslash.
    auto got = script::parse_keyframes(json(R"({"command":")" + std::string(c.command) + R"("})"));
    ASSERT_TRUE(got) << c.command << ": " << got.error();
    ASSERT_EQ(got->commands.size(), 1u) << c.command;
    EXPECT_EQ(got->commands[0].kind, c.kind) << c.command;
    EXPECT_EQ(got->commands[0].by, c.by) << c.command;
  }
  auto ask = script::parse_keyframes(json(R"({"command":"ask:cancel"})"));
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->commands[0].ask, script::KeyframeAsk::Cancel);
}

// The owner defaults to "element". Frames that are not whole numbers from 0 up are dropped without
// an error, so -1, 2.5 and "9" go and {0, 30} stays. A selection is stored beside the commands and
// adds none of its own.
TEST(Keyframes, Selection) {
  auto got = script::parse_keyframes(json(R"({"select":{"lane":"x","frames":[0,30,-1,2.5,"9"]}})"));
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->selection);
  EXPECT_EQ(got->selection->owner, "element");
  EXPECT_EQ(got->selection->lane, "x");
  EXPECT_EQ(got->selection->frames, (std::vector<std::uint32_t>{0, 30}));
  EXPECT_TRUE(got->commands.empty());
}

// Names are matched by exact case. A number needs digits with at most one sign in front, so "+",
// "+-2", "1.5" and " 1" all fail. A bad ask argument is reported under "ask" alone. A lone 3 as
// the command is an error, though inside an array it is skipped. One bad member fails the whole
// step: in the last case the valid frame does not survive the bad mode.
TEST(Keyframes, Faults) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {R"("mode")", R"(keyframes: {"mode": true, "frame": 30, …})"},
      {R"({"Mode":true})", R"(unknown keyframes field "Mode")"},
      {R"({"command":"step"})", "keyframes command step takes :N"},
      {R"({"command":"step:"})", "keyframes command step takes :N"},
      {R"({"command":"move:+"})", "keyframes command move takes :N"},
      {R"({"command":"move:+-2"})", "keyframes command move takes :N"},
      {R"({"command":"drag:1.5"})", "keyframes command drag takes :N"},
      {R"({"command":"drag: 1"})", "keyframes command drag takes :N"},
      {R"({"command":"Play"})", R"(unknown keyframes command "Play")"},
      {R"({"command":"ask:yes"})", R"(unknown keyframes command "ask")"},
      {R"({"command":"ask"})", R"(unknown keyframes command "ask")"},
      {R"({"command":3})", "expected a string"},
      {R"({"mode":1})", "keyframes.mode is true or false"},
      {R"({"auto_key":"on"})", "keyframes.auto_key is true or false"},
      {R"({"rehearse":null})", "keyframes.rehearse is true or false"},
      {R"({"frame":"30"})", "keyframes.frame is a number"},
      {R"({"search":1})", "expected a string"},
      {R"({"tab":"timeline"})", "keyframes.tab is keyframes, curves or clips"},
      {R"({"tab":1})", "keyframes.tab is keyframes, curves or clips"},
      {R"({"select":{"frames":[1]}})",
       R"(keyframes.select: {"owner": "element", "lane": "x", "frames": [0, 30]})"},
      {R"({"select":{"lane":"x"}})", "keyframes.select needs frames"},
      {R"({"frame":1,"mode":"x"})", "keyframes.mode is true or false"},
  };
  for (const auto& c : cases) {
    auto got = script::parse_keyframes(json(c.text));
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.want) << c.text;
  }
}

}  // namespace
