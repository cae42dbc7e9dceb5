// The step language of scripted runs: each step of a script names one action
// against the running application. Parsing is pure: it reads only the step's
// JSON and its number, checks shapes and reports the first fault as one
// sentence naming the verb and showing the accepted form. Whether a named
// target exists is found out only when the step runs.
//
// Objects handed to the parsers must be canonical (members in ascending key
// order, one member per key; see `canonical` in script.hpp): the readers take
// members in that order.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json_text/value.hpp"
#include "tessarine/sync/steps.hpp"
#include "tsr_model/props/value.hpp"

namespace tessarine::script {

using PropValue = tsr_model::props::PropValue;

// Two floats: (x, y) or (width, height).
struct Pair {
  float x = 0, y = 0;
  friend bool operator==(const Pair&, const Pair&) = default;
};

// The alternatives of Find and StagePoint, declared outside them so that each
// is complete (and default-constructible) where the variant is declared.
namespace points {
struct Node {
  std::string selector;
  std::uint64_t nth = 0;
  friend bool operator==(const Node&, const Node&) = default;
};
struct Slide {  // slide pixels
  float x = 0, y = 0;
  friend bool operator==(const Slide&, const Slide&) = default;
};
struct Element {  // the selected element
  friend bool operator==(const Element&, const Element&) = default;
};
struct Handle {  // a resize handle: -1 left/top, 0 centre, 1 right/bottom
  int dx = 0, dy = 0;
  friend bool operator==(const Handle&, const Handle&) = default;
};
struct Rotate {
  friend bool operator==(const Rotate&, const Rotate&) = default;
};
enum class Side : std::uint8_t { Top, Left };
struct Ruler {
  Side side = Side::Top;
  friend bool operator==(const Ruler&, const Ruler&) = default;
};
}  // namespace points

// A step's target: a UI node by selector (matches counted from 0) or a point
// in the window's logical pixels.
struct Find {
  using Node = points::Node;
  std::variant<Node, Pair> value;
  friend bool operator==(const Find&, const Find&) = default;
};

// A point on the slide stage.
struct StagePoint {
  using Slide = points::Slide;
  using Element = points::Element;
  using Handle = points::Handle;
  using Rotate = points::Rotate;
  using Side = points::Side;
  using Ruler = points::Ruler;
  std::variant<Slide, Element, Handle, Rotate, Ruler> value;
  friend bool operator==(const StagePoint&, const StagePoint&) = default;
};

// One key as the windowing system names it: the W3C UI Events code
// ("KeyA", "ShiftLeft") and the logical key (a character, or a key value such
// as "Shift" or "Enter").
struct KeyName {
  std::string code;
  std::string logical;
  friend bool operator==(const KeyName&, const KeyName&) = default;
};

// A key chord: the modifiers in the order written, the main key and what it
// types (nothing when a command-like modifier is held).
struct Chord {
  std::vector<KeyName> modifiers;
  std::optional<std::string> text;
  KeyName key;
  friend bool operator==(const Chord&, const Chord&) = default;
};

// Modifiers held during a pointer step.
struct Held {
  bool shift = false;
  bool alt = false;
  // "shift" and "alt" of an object argument; a missing or non-boolean member
  // is false.
  static Held of(const json_text::Value& argument);
  friend bool operator==(const Held&, const Held&) = default;
};

// The dialogs a script can answer ahead of time.
enum class Dialog : std::uint8_t {
  Open,
  ImportMarkdown,
  Save,
  Export,
  Image,
  Video,
  Model,
  Media,
  ChartData,
  Attachment,
  ExportFolder,
  ExportPdf,
  ExportMovie,
  ExportCopy,
};
std::optional<Dialog> dialog_from_id(std::string_view id);
std::string_view dialog_id(Dialog dialog);

// The keyframe dock's commands as a script gives them, in the names of the
// members and command texts ("auto_key", "frame", "ease-in-out", ...).
enum class KeyframeTab : std::uint8_t { Keyframes, Curves, Clips };
std::optional<KeyframeTab> keyframe_tab_from_id(std::string_view id);

enum class KeyframeAsk : std::uint8_t { Add, Base, Cancel };

struct KeyframeCommand {
  enum class Kind : std::uint8_t {
    // From members.
    AutoKey,     // on
    Collapsed,   // on
    Frame,       // frame
    Mode,        // on
    Normalized,  // on
    Rehearse,    // on
    Search,      // text
    Tab,         // tab
    // From command texts.
    Start,
    End,
    Play,
    Pause,
    Step,  // by
    NextKey,
    PrevKey,
    Fit,
    SelectAll,
    SelectNone,
    Delete,
    Copy,
    Paste,
    PasteReplace,
    Move,         // by
    MoveReplace,  // by
    Hold,
    Linear,
    EaseIn,
    EaseOut,
    EaseInOut,
    Drag,        // by
    DragCommit,  // by
    DragCancel,
    Ask,  // ask
  };
  Kind kind = Kind::Start;
  bool on = false;
  double frame = 0;
  std::int64_t by = 0;
  std::string text;
  KeyframeTab tab = KeyframeTab::Keyframes;
  KeyframeAsk ask = KeyframeAsk::Add;

  // The member or command name it came from: "auto_key", "next-key", ...
  std::string_view name() const;
  friend bool operator==(const KeyframeCommand&, const KeyframeCommand&) = default;
};

struct KeyframeSelection {
  std::string owner = "element";
  std::string lane;
  std::vector<std::uint32_t> frames;
  friend bool operator==(const KeyframeSelection&, const KeyframeSelection&) = default;
};

enum class Appearance : std::uint8_t { Light, Dark, Auto };

// The sixty kinds of step, in their declaration order.
namespace steps {
#define TSR_STEP_EQ(T) friend bool operator==(const T&, const T&) = default
struct Wait {
  std::uint64_t frames = 0;
  TSR_STEP_EQ(Wait);
};
struct WaitMs {
  std::uint64_t ms = 0;
  TSR_STEP_EQ(WaitMs);
};
struct WaitExport {
  std::uint64_t seconds = 120;
  TSR_STEP_EQ(WaitExport);
};
struct Settle {
  std::uint64_t frames = 0;
  TSR_STEP_EQ(Settle);
};
struct Cursor {
  std::string block;
  std::uint64_t offset = 0;
  TSR_STEP_EQ(Cursor);
};
struct Select {
  std::string text;
  std::optional<std::string> in;
  TSR_STEP_EQ(Select);
};
struct CodeSelect {
  std::string text;
  TSR_STEP_EQ(CodeSelect);
};
struct Edit {
  std::string key;
  std::optional<PropValue> value;
  TSR_STEP_EQ(Edit);
};
struct StepField {
  std::string key;
  double by = 0;
  TSR_STEP_EQ(StepField);
};
struct Action {
  std::string id;
  TSR_STEP_EQ(Action);
};
struct Picker {
  std::string field;
  TSR_STEP_EQ(Picker);
};
struct Appearance {
  script::Appearance appearance = script::Appearance::Auto;
  TSR_STEP_EQ(Appearance);
};
struct Keyframes {
  std::vector<KeyframeCommand> commands;
  std::optional<KeyframeSelection> selection;
  TSR_STEP_EQ(Keyframes);
};
struct Prop {
  std::string target;
  std::string key;
  std::optional<PropValue> value;
  TSR_STEP_EQ(Prop);
};
struct Sync {
  std::optional<std::string> document;
  sync::local::Step step;
  TSR_STEP_EQ(Sync);
};
struct Version {
  sync::history::script::Step step;
  TSR_STEP_EQ(Version);
};
struct Comment {
  std::optional<std::string> document;
  sync::comments::Step step;
  TSR_STEP_EQ(Comment);
};
// The capture lists' fixture as written; it reads without error
// (`capture::lists_from_json`), which loading checked.
struct Capture {
  json_text::Value fixture;
  TSR_STEP_EQ(Capture);
};
struct Remote {
  bool offline = false;
  int direction = 0;  // +1 next, -1 previous; 0 with offline
  TSR_STEP_EQ(Remote);
};
struct Agent {
  std::string scene;
  TSR_STEP_EQ(Agent);
};
struct AgentReplay {
  std::string prompt;
  json_text::Value replies = json_text::Value::array();
  std::uint64_t delay_ms = 300;
  TSR_STEP_EQ(AgentReplay);
};
struct AgentPick {
  std::optional<std::filesystem::path> path;
  TSR_STEP_EQ(AgentPick);
};
struct DialogAnswer {
  // Ascending by the dialog's id; none answers Cancel.
  std::vector<std::pair<Dialog, std::optional<std::filesystem::path>>> answers;
  TSR_STEP_EQ(DialogAnswer);
};
struct Fold {
  std::string id;
  bool open = true;
  TSR_STEP_EQ(Fold);
};
struct Menu {
  std::string label;
  TSR_STEP_EQ(Menu);
};
struct NativeMenu {
  std::string label;
  TSR_STEP_EQ(NativeMenu);
};
struct NativeKey {
  Chord chord;
  TSR_STEP_EQ(NativeKey);
};
struct Dismiss {
  TSR_STEP_EQ(Dismiss);
};
struct Type {
  std::string text;
  TSR_STEP_EQ(Type);
};
struct Paste {
  std::string text;
  TSR_STEP_EQ(Paste);
};
struct Key {
  Chord chord;
  TSR_STEP_EQ(Key);
};
struct Click {
  Find target;
  Held held;
  TSR_STEP_EQ(Click);
};
struct RightClick {
  Find target;
  TSR_STEP_EQ(RightClick);
};
struct StageRightClick {
  StagePoint point;
  TSR_STEP_EQ(StageRightClick);
};
struct MouseClick {
  Find target;
  Held held;
  TSR_STEP_EQ(MouseClick);
};
struct FileHover {
  std::filesystem::path path;
  Find at;
  TSR_STEP_EQ(FileHover);
};
struct FileDrop {
  std::vector<std::filesystem::path> paths;
  Find at;
  TSR_STEP_EQ(FileDrop);
};
struct FileCancel {
  TSR_STEP_EQ(FileCancel);
};
struct Reopen {
  TSR_STEP_EQ(Reopen);
};
struct Terminate {
  TSR_STEP_EQ(Terminate);
};
struct OpenUrls {
  std::vector<std::string> texts;
  TSR_STEP_EQ(OpenUrls);
};
struct CloseWindow {
  std::string window;
  TSR_STEP_EQ(CloseWindow);
};
struct ExpectQuit {
  std::uint32_t frames = 120;
  TSR_STEP_EQ(ExpectQuit);
};
struct MouseDrag {
  Find from;
  Find to;
  std::optional<Pair> by;
  std::uint64_t frames = 8;
  std::uint32_t hold = 0;
  bool release = true;
  TSR_STEP_EQ(MouseDrag);
};
struct Hover {
  Find target;
  TSR_STEP_EQ(Hover);
};
struct Wheel {
  Find at;
  Pair by;
  TSR_STEP_EQ(Wheel);
};
struct StageDrag {
  StagePoint from;
  StagePoint to;
  std::optional<Pair> by;
  std::uint64_t frames = 8;
  Held held;
  TSR_STEP_EQ(StageDrag);
};
struct StageClick {
  StagePoint point;
  Held held;
  TSR_STEP_EQ(StageClick);
};
struct StageHover {
  StagePoint point;
  Held held;
  TSR_STEP_EQ(StageHover);
};
struct StageDoubleClick {
  StagePoint point;
  TSR_STEP_EQ(StageDoubleClick);
};
struct Window {
  Pair size;
  TSR_STEP_EQ(Window);
};
struct ScaleFactor {
  std::optional<float> factor;
  TSR_STEP_EQ(ScaleFactor);
};  // none: the display's
struct InWindow {
  std::string window;
  TSR_STEP_EQ(InWindow);
};
struct Shot {
  std::string name;
  TSR_STEP_EQ(Shot);
};
struct WindowShot {
  std::string name;
  std::string window = "main";
  bool as_shown = false;
  TSR_STEP_EQ(WindowShot);
};
struct NewWindow {
  std::optional<std::filesystem::path> path;
  TSR_STEP_EQ(NewWindow);
};  // none: a new deck
struct FocusWindow {
  std::string window;
  std::optional<Pair> click;
  std::optional<std::string> type;
  TSR_STEP_EQ(FocusWindow);
};
struct Dump {
  std::string name;
  TSR_STEP_EQ(Dump);
};
struct Expect {
  std::string text;
  bool present = true;
  TSR_STEP_EQ(Expect);
};
struct ExpectDump {
  std::string text;
  TSR_STEP_EQ(ExpectDump);
};
#undef TSR_STEP_EQ
}  // namespace steps

using Step = std::variant<
    steps::Wait, steps::WaitMs, steps::WaitExport, steps::Settle, steps::Cursor, steps::Select,
    steps::CodeSelect, steps::Edit, steps::StepField, steps::Action, steps::Picker,
    steps::Appearance, steps::Keyframes, steps::Prop, steps::Sync, steps::Version, steps::Comment,
    steps::Capture, steps::Remote, steps::Agent, steps::AgentReplay, steps::AgentPick,
    steps::DialogAnswer, steps::Fold, steps::Menu, steps::NativeMenu, steps::NativeKey,
    steps::Dismiss, steps::Type, steps::Paste, steps::Key, steps::Click, steps::RightClick,
    steps::StageRightClick, steps::MouseClick, steps::FileHover, steps::FileDrop, steps::FileCancel,
    steps::Reopen, steps::Terminate, steps::OpenUrls, steps::CloseWindow, steps::ExpectQuit,
    steps::MouseDrag, steps::Hover, steps::Wheel, steps::StageDrag, steps::StageClick,
    steps::StageHover, steps::StageDoubleClick, steps::Window, steps::ScaleFactor, steps::InWindow,
    steps::Shot, steps::WindowShot, steps::NewWindow, steps::FocusWindow, steps::Dump,
    steps::Expect, steps::ExpectDump>;

// One element of the step list and its position counted from 1 (used only to
// name bare "shot" and "dump" steps).
std::expected<Step, std::string> parse_step(const json_text::Value& step, std::uint64_t number);

// The "keyframes" verb's argument.
std::expected<steps::Keyframes, std::string> parse_keyframes(const json_text::Value& argument);
// "sync", "peer_edit", "peer_prop" or "peer_cursor" with its argument, the
// "document" member already taken out.
std::expected<sync::local::Step, std::string> parse_sync(std::string_view verb,
                                                         const json_text::Value& argument);

// Argument readers shared by the verbs.
std::expected<std::string, std::string> str_arg(const json_text::Value& argument);
// Missing (nullptr) or null: none; a boolean, any number or a string.
std::expected<std::optional<PropValue>, std::string> value(const json_text::Value* argument);
// An array whose first two elements are numbers.
std::optional<Pair> vec2(const json_text::Value& argument);
// A string unchanged, or a whole number as "#" and the number.
std::expected<std::string, std::string> window_arg(const json_text::Value& argument);
// The argument without its "document" member, and that member as a window
// selector when present.
std::expected<std::pair<json_text::Value, std::optional<std::string>>, std::string> document_arg(
    const json_text::Value& argument);

// Targets and points.
std::expected<Find, std::string> find(const json_text::Value& argument);
// The member "at" when the argument has one, else the argument itself.
std::expected<Find, std::string> click_target(const json_text::Value& argument);
// nullptr: the selected element.
std::expected<StagePoint, std::string> stage_point(const json_text::Value* argument);

// "shift+a", "cmd + S", "enter": pieces split at "+", trimmed and lower-cased;
// all but the last are modifiers.
std::expected<Chord, std::string> chord(std::string_view text);

}  // namespace tessarine::script
