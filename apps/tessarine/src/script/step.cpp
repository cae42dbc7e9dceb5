// The step vocabulary: the shape of a step, the bare steps and every object
// verb with its arguments, defaults and messages.
#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "common/quote.hpp"
#include "tessarine/capture.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/script/step.hpp"

namespace tessarine::script {

namespace {

using V = json_text::Value;
using Parsed = std::expected<Step, std::string>;

// The result converts to any expected whose error is a string, so readers with different value
// types share this one helper.
std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

const V* member(const V& value, std::string_view key) { return value.find(key); }

// Accepts only numbers the parser holds as unsigned. Negative or fractional ones give nothing;
// they are never rounded or clamped.
std::optional<std::uint64_t> whole_number(const V& value) {
  if (value.is_number() && value.number_kind() == json_text::NumberKind::Unsigned)
    return value.as_unsigned();
  return std::nullopt;
}

// A missing member and one of the wrong kind look the same to the caller, so a default given with
// value_or covers both: "offset": "3" reads as if no offset were written.
std::optional<std::uint64_t> whole_member(const V& value, std::string_view key) {
  const V* found = member(value, key);
  return found != nullptr ? whole_number(*found) : std::nullopt;
}

// The pointer leads into the given value and must not outlive it; null means missing or not a
// string.
const std::string* string_member(const V& value, std::string_view key) {
  const V* found = member(value, key);
  return found != nullptr && found->is_string() ? &found->as_string() : nullptr;
}

// The verb is passed in only to open the message, as in "settle takes a whole number".
std::expected<std::uint64_t, std::string> whole(std::string_view verb, const V& argument) {
  if (auto n = whole_number(argument)) return *n;
  return fail(std::string(verb) + " takes a whole number");
}

// Frames of a drag: 8 unless a whole number, and at least 1.
std::uint64_t drag_frames(const V& argument) {
  return std::max<std::uint64_t>(1, whole_member(argument, "frames").value_or(8));
}

bool is_absolute(const std::string& path) { return std::filesystem::path(path).is_absolute(); }

// Pads to two digits so that names sort in step order: 7 gives step-07 and 12 gives step-12. From
// 100 on the number is used as it is.
std::string step_name(std::uint64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return "step-" + digits;
}

// Reads a step written as a plain string, for the verbs that can do without an argument. The
// step's number serves only to name shots and dumps, which keeps two bare shots of one script
// apart.
Parsed bare(const std::string& text, std::uint64_t number) {
  if (text == "dismiss") return steps::Dismiss{};
  if (text == "file_cancel") return steps::FileCancel{};
  if (text == "reopen") return steps::Reopen{};
  if (text == "terminate") return steps::Terminate{};
  // The bare form stands for 120; the object form of the same verb carries its own number.
  if (text == "wait_export") return steps::WaitExport{120};
  if (text == "expect_quit") return steps::ExpectQuit{120};
  if (text == "new_window") return steps::NewWindow{};
  if (text == "shot") return steps::Shot{step_name(number)};
  if (text == "dump") return steps::Dump{step_name(number)};
  return fail("unknown step " + common::debug_quoted(text) +
              " (bare steps: dismiss, file_cancel, shot, dump, wait_export, expect_quit, "
              "new_window, reopen, "
              "terminate)");
}

// --- Waiting, text, selection and keys

Parsed cursor(const V& arg) {
  if (arg.is_string()) return steps::Cursor{arg.as_string(), 0};
  const std::string* block = string_member(arg, "block");
  if (block == nullptr)
    return fail(R"(cursor: "text the block starts with" or {"block": ..., "offset": n})");
  // An offset that is missing or not a whole number becomes 0, the same as in the string form.
  return steps::Cursor{*block, whole_member(arg, "offset").value_or(0)};
}

Parsed select(const V& arg) {
  if (arg.is_string()) return steps::Select{arg.as_string(), std::nullopt};
  const std::string* text = string_member(arg, "text");
  if (text == nullptr)
    return fail(R"(select: "text" or {"text": ..., "in": "text the block starts with"})");
  std::optional<std::string> in;
  // An "in" that is not a string is left out rather than refused, and the step then names no
  // block.
  if (const std::string* prefix = string_member(arg, "in")) in = *prefix;
  return steps::Select{*text, std::move(in)};
}

Parsed code_select(const V& arg) {
  if (arg.is_string()) return steps::CodeSelect{arg.as_string()};
  if (const std::string* text = string_member(arg, "text")) return steps::CodeSelect{*text};
  return fail(R"(code_select: "text" or {"text": ...})");
}

// --- Form fields, properties and settings

Parsed edit(const V& arg) {
  const std::string* key = string_member(arg, "key");
  if (key == nullptr) return fail(R"(edit: {"key": ..., "value": ...})");
  // Without a "value" member this passes null, which value() treats like a JSON null: an empty
  // optional and no error. Only arrays and objects fail here.
  auto read = value(member(arg, "value"));
  if (!read) return fail(read.error());
  return steps::Edit{*key, std::move(*read)};
}

Parsed step_field(const V& arg) {
  const std::string* key = string_member(arg, "key");
  const V* by = member(arg, "by");
  // Any number will do for "by", including negative and fractional ones, but unlike the optional
  // members elsewhere it has no default.
  if (key == nullptr || by == nullptr || !by->is_number())
    return fail(R"(step: {"key": ..., "by": n})");
  return steps::StepField{*key, by->as_double()};
}

Parsed prop(const V& arg) {
  // The default also stands when "target" is given but is not a string; a string outside the three
  // names is refused below.
  std::string target = "element";
  if (const std::string* given = string_member(arg, "target")) target = *given;
  if (target != "element" && target != "slide" && target != "deck") {
    return fail("prop target is element (default), slide or deck: the current ones");
  }
  const std::string* key = string_member(arg, "key");
  if (key == nullptr) return fail(R"(prop: {"target": ..., "key": ..., "value": ...})");
  auto read = value(member(arg, "value"));
  if (!read) return fail(read.error());
  return steps::Prop{std::move(target), *key, std::move(*read)};
}

Parsed fold(const V& arg) {
  const std::string* id = string_member(arg, "id");
  if (id == nullptr) return fail(R"(fold: {"id": section id, "open": bool})");
  const V* open = member(arg, "open");
  // Open unless "open" is exactly false. Leaving it out, or writing 0 or null, opens the section.
  return steps::Fold{*id, !(open != nullptr && open->is_bool() && !open->as_bool())};
}

// The names are matched exactly, so "Dark" is refused with the message that lists the accepted
// ones.
Parsed appearance(const V& arg) {
  auto text = str_arg(arg);
  if (!text) return fail(text.error());
  if (*text == "light") return steps::Appearance{Appearance::Light};
  if (*text == "dark") return steps::Appearance{Appearance::Dark};
  if (*text == "auto") return steps::Appearance{Appearance::Auto};
  return fail("appearance is light, dark or auto, not " + common::debug_quoted(*text));
}

// --- Commands, menus and the remote

Parsed remote(const V& arg) {
  // The offline form carries no direction. A press carries 1 for next or -1 for previous.
  if (arg.is_string() && arg.as_string() == "offline") return steps::Remote{true, 0};
  if (const std::string* press = string_member(arg, "press")) {
    if (*press == "next") return steps::Remote{false, 1};
    if (*press == "previous") return steps::Remote{false, -1};
  }
  return fail(R"(remote: "offline" or {"press": "next" | "previous"})");
}

// --- Pointer

Parsed wheel(const V& arg) {
  constexpr std::string_view kUsage =
      R"(wheel: {"at": target, "by": [dx, dy]} (logical pixels; a negative dy scrolls down))";
  const V* at = member(arg, "at");
  if (at == nullptr) return fail(std::string(kUsage));
  auto target = find(*at);
  if (!target) return fail(target.error());
  const V* by = member(arg, "by");
  // A missing "by" and a malformed one end alike in the usage message; there is no default amount
  // to scroll.
  std::optional<Pair> amounts = by != nullptr ? vec2(*by) : std::nullopt;
  if (!amounts) return fail(std::string(kUsage));
  return steps::Wheel{std::move(*target), *amounts};
}

// Since a malformed pair reads as a missing one, drags with a bad "by" simply have no offset
// instead of failing.
std::optional<Pair> pair_member(const V& arg, std::string_view key) {
  const V* found = member(arg, key);
  return found != nullptr ? vec2(*found) : std::nullopt;
}

Parsed mouse_drag(const V& arg) {
  const V* from = member(arg, "from");
  if (from == nullptr) {
    return fail(
        R"(mouse_drag: {"from": target, "to": target, "by": [dx, dy], "frames": n, "hold": n})");
  }
  auto start = find(*from);
  if (!start) return fail(start.error());
  // The end starts out as a copy of the start, so a drag without "to" names the same target twice
  // and leaves any movement to "by", which is passed on beside it. Both may be given together.
  Find end = *start;
  if (const V* to = member(arg, "to")) {
    auto read = find(*to);
    if (!read) return fail(read.error());
    end = std::move(*read);
  }
  std::uint32_t hold = 0;
  // A hold too large for 32 bits keeps the default of 0, since the cast would otherwise wrap it to
  // an unrelated count.
  if (auto n = whole_member(arg, "hold"); n && *n <= std::numeric_limits<std::uint32_t>::max()) {
    hold = static_cast<std::uint32_t>(*n);
  }
  // The button is released unless "release" is exactly false; a value of any other kind counts as
  // true.
  const V* release = member(arg, "release");
  return steps::MouseDrag{std::move(*start),
                          std::move(end),
                          pair_member(arg, "by"),
                          drag_frames(arg),
                          hold,
                          !(release != nullptr && release->is_bool() && !release->as_bool())};
}

// Reads the two spellings of a stage step. With "at", the point is that member and the held keys
// are read from the object around it. Without it, the whole argument is the point and no keys are
// held, so a step that needs shift or alt has to use the "at" form.
template <typename T>
Parsed stage_with_held(const V& arg) {
  if (const V* at = member(arg, "at")) {
    auto point = stage_point(at);
    if (!point) return fail(point.error());
    return T{std::move(*point), Held::of(arg)};
  }
  auto point = stage_point(&arg);
  if (!point) return fail(point.error());
  return T{std::move(*point), Held{}};
}

Parsed stage_drag(const V& arg) {
  auto from = stage_point(member(arg, "from"));
  if (!from) return fail(from.error());
  // Copied before from is moved into the step below; it stays the end point when "to" is missing.
  // A "to" that is present but unreadable fails the step instead of falling back.
  StagePoint to = *from;
  if (const V* given = member(arg, "to")) {
    auto read = stage_point(given);
    if (!read) return fail(read.error());
    to = std::move(*read);
  }
  return steps::StageDrag{std::move(*from), std::move(to), pair_member(arg, "by"), drag_frames(arg),
                          Held::of(arg)};
}

// --- Files, dialogs and links

Parsed file_step(const V& arg, bool drop) {
  // One reader serves both verbs, with drop telling them apart, so the usage text names both. The
  // checks run before the target is read: the argument's shape, then the paths, then "at".
  constexpr std::string_view kUsage =
      R"(file_hover/file_drop: {"path": "/absolute/path", "at": target} (file_drop also {"paths": ["/a", "/b"], "at": target}))";
  const auto usage = [&] { return fail(std::string(kUsage)); };
  if (!arg.is_object()) return usage();
  const V* path = member(arg, "path");
  const V* paths = member(arg, "paths");
  std::vector<std::filesystem::path> list;
  if (path != nullptr) {
    // "path" and a "paths" array exclude each other.
    if (!path->is_string() || (paths != nullptr && paths->is_array())) return usage();
    list.emplace_back(path->as_string());
  } else if (paths != nullptr) {
    // An empty array is refused, so from here on the list holds at least one path.
    if (!paths->is_array() || paths->items().empty()) return usage();
    for (const auto& item : paths->items()) {
      if (!item.is_string()) return usage();
      list.emplace_back(item.as_string());
    }
  } else {
    return usage();
  }
  if (!drop && paths != nullptr) return usage();  // "paths" only for file_drop
  for (const auto& p : list) {
    // One relative path refuses the whole step, so what a script opens does not depend on the
    // folder it was started from.
    if (!p.is_absolute()) return usage();
  }
  const V* at = member(arg, "at");
  if (at == nullptr) return usage();
  auto target = find(*at);
  if (!target) return fail(target.error());
  if (drop) return steps::FileDrop{std::move(list), std::move(*target)};
  // A hover gets here only with "path", so the front is the list's single entry.
  return steps::FileHover{std::move(list.front()), std::move(*target)};
}

Parsed dialog_answer(const V& arg) {
  constexpr std::string_view kUsage =
      R"(dialog_answer: {"open" | "save" | "export" | "image" | "export-folder" | "export-pdf" | "export-movie": "/path" or null (Cancel)})";
  // An empty object would answer no dialog at all, so it is refused like a wrong type.
  if (!arg.is_object() || arg.members().empty()) return fail(std::string(kUsage));
  steps::DialogAnswer answer;
  for (const auto& m : arg.members()) {  // already in ascending key order
    const auto kind = dialog_from_id(m.key);
    // Each key has to be one of the ids in kDialogIds; the message repeats the offending key after
    // the usage.
    if (!kind) return fail(std::string(kUsage) + ", not " + common::debug_quoted(m.key));
    if (m.value.is_string()) {
      answer.answers.emplace_back(*kind, std::filesystem::path(m.value.as_string()));
    } else if (m.value.is_null()) {
      // A null is kept as an answer without a path, which differs from having no entry for that
      // dialog.
      answer.answers.emplace_back(*kind, std::nullopt);
    } else {
      return fail(std::string(kUsage));
    }
  }
  return answer;
}

Parsed open_urls(const V& arg) {
  const auto usage = [] { return fail(R"(open_urls: ["/absolute/path" or "scheme://link", …])"); };
  if (!arg.is_array() || arg.items().empty()) return usage();
  steps::OpenUrls urls;
  for (const auto& item : arg.items()) {
    if (!item.is_string()) return usage();
    const std::string& text = item.as_string();
    // Taken are absolute paths and texts with "://" anywhere in them; the link itself is not
    // examined further. "deck.md" is refused, "/tmp/deck.md" is taken. One bad entry refuses the
    // whole list.
    if (!is_absolute(text) && text.find("://") == std::string::npos) return usage();
    urls.texts.push_back(text);
  }
  return urls;
}

// --- Windows and the application

Parsed new_window(const V& arg) {
  const auto usage = [] {
    return fail(
        R"(new_window: {} (a new deck), {"open": "/abs/deck.tessarine"} or {"import": "/abs/deck.md"})");
  };
  // Null and true mean the same as the bare step. False is not an object either, so it falls
  // through to the usage message.
  if (arg.is_null() || (arg.is_bool() && arg.as_bool())) return steps::NewWindow{};
  if (!arg.is_object()) return usage();
  const V* path = member(arg, "open");
  // "open" goes first when both are given. The step keeps only the path, not which of the two keys
  // it came under.
  if (path == nullptr) path = member(arg, "import");
  // An object with neither key asks for a new deck, so {} works as the usage text says.
  if (path == nullptr) return steps::NewWindow{};
  if (!path->is_string() || !is_absolute(path->as_string())) return usage();
  return steps::NewWindow{std::filesystem::path(path->as_string())};
}

Parsed focus_window(const V& arg) {
  // Anything but an object is read as the window selector itself, with nothing to click or type.
  if (!arg.is_object()) {
    auto window = window_arg(arg);
    if (!window) return fail(window.error());
    return steps::FocusWindow{std::move(*window), std::nullopt, std::nullopt};
  }
  const V* window = member(arg, "window");
  if (window == nullptr) {
    return fail(
        R"(focus_window: {"window": "#2" (or a title, an index, "main"), "click": [x, y], "type": "…"})");
  }
  auto selector = window_arg(*window);
  if (!selector) return fail(selector.error());
  std::optional<Pair> click;
  if (const V* given = member(arg, "click")) {
    // A click that is present has to be readable. A "type" that is not a string is passed over
    // instead, leaving the step without text.
    click = vec2(*given);
    if (!click) return fail("focus_window: click is [x, y] in the window's logical pixels");
  }
  std::optional<std::string> type;
  if (const std::string* text = string_member(arg, "type")) type = *text;
  return steps::FocusWindow{std::move(*selector), click, std::move(type)};
}

Parsed scale_factor(const V& arg) {
  if (arg.is_null()) return steps::ScaleFactor{};
  if (arg.is_number()) {
    const double factor = arg.as_double();
    // The upper bound keeps the narrowing to float in range. Zero, negative numbers and NaN fail
    // the first comparison and get the message below.
    if (factor > 0 && factor <= std::numeric_limits<float>::max()) {
      return steps::ScaleFactor{static_cast<float>(factor)};
    }
  }
  return fail("scale_factor: a number above 0, or null for the display's");
}

// --- Shots, dumps and expectations

Parsed shot(const V& arg) {
  // A plain name gives a Shot and an object gives a WindowShot, even when the object holds nothing
  // but the name. The two are different steps, so {"name": "a"} and "a" are not interchangeable
  // for the code that runs them.
  if (!arg.is_object()) {
    auto name = str_arg(arg);
    if (!name) return fail(name.error());
    return steps::Shot{std::move(*name)};
  }
  const std::string* name = string_member(arg, "name");
  if (name == nullptr)
    return fail(R"(shot: "name", or {"name": …, "window": "#2", "as_shown": true})");
  // Without further members the window is "main" and as_shown is off.
  steps::WindowShot window_shot{*name, "main", false};
  if (const V* window = member(arg, "window")) {
    auto selector = window_arg(*window);
    if (!selector) return fail(selector.error());
    window_shot.window = std::move(*selector);
  }
  const V* as_shown = member(arg, "as_shown");
  // On only for an exact true, the opposite default of "release" in mouse_drag and "open" in fold.
  window_shot.as_shown = as_shown != nullptr && as_shown->is_bool() && as_shown->as_bool();
  return window_shot;
}

// --- Documents, collaboration and tracks

Parsed capture(const V& arg) {
  // The lists are read here only to report a mistake while the script loads. The result is dropped
  // and the step keeps the JSON, so whoever runs the step reads it again.
  if (auto lists = tessarine::capture::lists_from_json(arg); !lists) return fail(lists.error());
  return steps::Capture{arg};
}

Parsed agent(const V& arg) {
  const auto usage = [] {
    return fail(
        R"(agent: a scene name, {"prompt": "…", "replies": [{"text": …, "calls": [{"name": …, "arguments": {…}}]}], "delay_ms": 300} or {"pick": "/abs/file" | null})");
  };
  // A string is a scene's name and is not checked here.
  if (arg.is_string()) return steps::Agent{arg.as_string()};
  if (!arg.is_object()) return usage();
  // "pick" decides the step by itself: a prompt beside it is not looked at, and a pick that is
  // neither string nor null is an error rather than a reason to go on to the prompt.
  if (const V* pick = member(arg, "pick")) {
    if (pick->is_string()) return steps::AgentPick{std::filesystem::path(pick->as_string())};
    if (pick->is_null()) return steps::AgentPick{};
    return usage();
  }
  const std::string* prompt = string_member(arg, "prompt");
  if (prompt == nullptr) return usage();
  steps::AgentReplay replay;
  replay.prompt = *prompt;
  // The replies are stored as JSON without a check of their shape, so a mistake inside them does
  // not show at this point.
  if (const V* replies = member(arg, "replies")) replay.replies = *replies;
  if (const V* delay = member(arg, "delay_ms")) {
    // A delay that is present must be a whole number; only leaving it out keeps the default of
    // AgentReplay.
    auto n = whole_number(*delay);
    if (!n) return usage();
    replay.delay_ms = *n;
  }
  return replay;
}

// Serves sync, peer_edit, peer_prop and peer_cursor, which is why it has the signature of
// VerbParser and stands in the table without a lambda. The verb is what tells parse_sync the four
// apart.
Parsed sync_step(std::string_view verb, const V& arg) {
  // The document selector is taken off first, so parse_sync sees only the members that belong to
  // its own verb.
  auto split = document_arg(arg);
  if (!split) return fail(split.error());
  auto step = parse_sync(verb, split->first);
  if (!step) return fail(step.error());
  return steps::Sync{std::move(split->second), std::move(*step)};
}

Parsed comment(const V& arg) {
  // Split as in sync_step: the first half is the comment's own argument, the second the document
  // it is meant for, empty when none is named.
  auto split = document_arg(arg);
  if (!split) return fail(split.error());
  auto step = sync::comments::Step::parse(split->first);
  if (!step) return fail(step.error());
  return steps::Comment{std::move(split->second), std::move(*step)};
}

// For steps made of a single string; T must be constructible from one. The text is not checked
// beyond being a string, so an unknown action or menu name passes the load.
template <typename T>
Parsed text_step(const V& arg) {
  auto text = str_arg(arg);
  if (!text) return fail(text.error());
  return T{std::move(*text)};
}

// T receives the full 64-bit number. Steps with a narrower field, such as ExpectQuit, need a range
// check of their own and do not use this.
template <typename T>
Parsed wait_step(std::string_view verb, const V& arg) {
  auto n = whole(verb, arg);
  if (!n) return fail(n.error());
  return T{*n};
}

// The chord is parsed while the script loads, so a key that chord() does not know stops the script
// before its first step.
template <typename T>
Parsed key_step(const V& arg) {
  auto text = str_arg(arg);
  if (!text) return fail(text.error());
  auto parsed = chord(*text);
  if (!parsed) return fail(parsed.error());
  return T{std::move(*parsed)};
}

// These verbs are short forms of edit with a fixed key: {"pane": "x"} gives the same step as
// {"edit": {"key": "ui.pane", "value": "x"}}. Unlike edit they accept only a string.
Parsed ui_edit(std::string key, const V& arg) {
  auto text = str_arg(arg);
  if (!text) return fail(text.error());
  return steps::Edit{std::move(key), PropValue::text(std::move(*text))};
}

using VerbParser = Parsed (*)(std::string_view verb, const V& arg);

// Built on the first call and then shared. The keys are views of string literals, so they stay
// valid, and the lambdas must capture nothing because VerbParser is a plain function pointer. A
// repeated verb would be dropped silently, the first entry staying.
const std::map<std::string_view, VerbParser>& verbs() {
  static const std::map<std::string_view, VerbParser> table = {
      {"wait", [](std::string_view v, const V& a) { return wait_step<steps::Wait>(v, a); }},
      {"wait_ms", [](std::string_view v, const V& a) { return wait_step<steps::WaitMs>(v, a); }},
      {"wait_export", [](std::string_view v, const V& a) { return wait_step<steps::WaitExport>(v, a); }},
      {"settle", [](std::string_view v, const V& a) { return wait_step<steps::Settle>(v, a); }},
      {"expect_quit",
       [](std::string_view v, const V& a) -> Parsed {
         auto n = whole(v, a);
         if (!n) return fail(n.error());
         // ExpectQuit holds 32 bits, so a larger number is refused instead of being cut down by
         // the cast.
         if (*n > std::numeric_limits<std::uint32_t>::max()) return fail(std::string(v) + " takes a whole number");
         return steps::ExpectQuit{static_cast<std::uint32_t>(*n)};
       }},
      {"cursor", [](std::string_view, const V& a) { return cursor(a); }},
      {"select", [](std::string_view, const V& a) { return select(a); }},
      {"code_select", [](std::string_view, const V& a) { return code_select(a); }},
      {"code_step",
       [](std::string_view, const V& a) -> Parsed {
         // There is no step type for this verb: 3 becomes the action "code-edit:3", so it runs as
         // any other action does.
         auto n = whole_number(a);
         if (!n) return fail("code_step: the step's number (0 is before step 1)");
         return steps::Action{"code-edit:" + std::to_string(*n)};
       }},
      {"type", [](std::string_view, const V& a) { return text_step<steps::Type>(a); }},
      {"paste", [](std::string_view, const V& a) { return text_step<steps::Paste>(a); }},
      {"key", [](std::string_view, const V& a) { return key_step<steps::Key>(a); }},
      {"native_key", [](std::string_view, const V& a) { return key_step<steps::NativeKey>(a); }},
      {"edit", [](std::string_view, const V& a) { return edit(a); }},
      {"pane", [](std::string_view, const V& a) { return ui_edit("ui.pane", a); }},
      {"subtab", [](std::string_view, const V& a) { return ui_edit("ui.subtab", a); }},
      {"slide-tab", [](std::string_view, const V& a) { return ui_edit("ui.slide-tab", a); }},
      {"step", [](std::string_view, const V& a) { return step_field(a); }},
      {"prop", [](std::string_view, const V& a) { return prop(a); }},
      {"fold", [](std::string_view, const V& a) { return fold(a); }},
      {"picker", [](std::string_view, const V& a) { return text_step<steps::Picker>(a); }},
      {"appearance", [](std::string_view, const V& a) { return appearance(a); }},
      {"action", [](std::string_view, const V& a) { return text_step<steps::Action>(a); }},
      {"menu", [](std::string_view, const V& a) { return text_step<steps::Menu>(a); }},
      {"native_menu", [](std::string_view, const V& a) { return text_step<steps::NativeMenu>(a); }},
      {"remote", [](std::string_view, const V& a) { return remote(a); }},
      {"click",
       [](std::string_view, const V& a) -> Parsed {
         // click and mouse_click read the same argument and differ only in the step they make. The
         // held keys come from the same object as the target.
         auto target = click_target(a);
         if (!target) return fail(target.error());
         return steps::Click{std::move(*target), Held::of(a)};
       }},
      {"mouse_click",
       [](std::string_view, const V& a) -> Parsed {
         auto target = click_target(a);
         if (!target) return fail(target.error());
         return steps::MouseClick{std::move(*target), Held::of(a)};
       }},
      {"right_click",
       [](std::string_view, const V& a) -> Parsed {
         // Uses find() where the left-button verbs use click_target(), and reads no held keys.
         auto target = find(a);
         if (!target) return fail(target.error());
         return steps::RightClick{std::move(*target)};
       }},
      {"hover",
       [](std::string_view, const V& a) -> Parsed {
         auto target = find(a);
         if (!target) return fail(target.error());
         return steps::Hover{std::move(*target)};
       }},
      {"wheel", [](std::string_view, const V& a) { return wheel(a); }},
      {"mouse_drag", [](std::string_view, const V& a) { return mouse_drag(a); }},
      {"stage_click", [](std::string_view, const V& a) { return stage_with_held<steps::StageClick>(a); }},
      {"stage_hover", [](std::string_view, const V& a) { return stage_with_held<steps::StageHover>(a); }},
      {"stage_double_click",
       [](std::string_view, const V& a) -> Parsed {
         // The whole argument is the point here; held keys are not read, unlike in stage_click and
         // stage_hover.
         auto point = stage_point(&a);
         if (!point) return fail(point.error());
         return steps::StageDoubleClick{std::move(*point)};
       }},
      {"stage_right_click",
       [](std::string_view, const V& a) -> Parsed {
         auto point = stage_point(&a);
         if (!point) return fail(point.error());
         return steps::StageRightClick{std::move(*point)};
       }},
      {"stage_drag", [](std::string_view, const V& a) { return stage_drag(a); }},
      {"file_hover", [](std::string_view, const V& a) { return file_step(a, false); }},
      {"file_drop", [](std::string_view, const V& a) { return file_step(a, true); }},
      {"file_cancel", [](std::string_view, const V&) -> Parsed { return steps::FileCancel{}; }},
      {"dialog_answer", [](std::string_view, const V& a) { return dialog_answer(a); }},
      {"open_urls", [](std::string_view, const V& a) { return open_urls(a); }},
      {"new_window", [](std::string_view, const V& a) { return new_window(a); }},
      {"focus_window", [](std::string_view, const V& a) { return focus_window(a); }},
      {"in_window", [](std::string_view, const V& a) { return text_step<steps::InWindow>(a); }},
      {"close_window", [](std::string_view, const V& a) { return text_step<steps::CloseWindow>(a); }},
      {"window",
       [](std::string_view, const V& a) -> Parsed {
         auto size = vec2(a);
         if (!size) return fail("window: [width, height] in logical pixels");
         return steps::Window{*size};
       }},
      {"scale_factor", [](std::string_view, const V& a) { return scale_factor(a); }},
      {"shot", [](std::string_view, const V& a) { return shot(a); }},
      {"dump", [](std::string_view, const V& a) { return text_step<steps::Dump>(a); }},
      {"expect",
       [](std::string_view, const V& a) -> Parsed {
         // expect and expect_not make the same step; the flag says whether the text should be
         // there. A change to one reader belongs in the other as well.
         auto text = str_arg(a);
         if (!text) return fail(text.error());
         return steps::Expect{std::move(*text), true};
       }},
      {"expect_not",
       [](std::string_view, const V& a) -> Parsed {
         auto text = str_arg(a);
         if (!text) return fail(text.error());
         return steps::Expect{std::move(*text), false};
       }},
      {"expect_dump", [](std::string_view, const V& a) { return text_step<steps::ExpectDump>(a); }},
      {"keyframes",
       [](std::string_view, const V& a) -> Parsed {
         auto step = parse_keyframes(a);
         if (!step) return fail(step.error());
         return std::move(*step);
       }},
      {"sync", sync_step},
      {"peer_edit", sync_step},
      {"peer_prop", sync_step},
      {"peer_cursor", sync_step},
      {"version",
       [](std::string_view, const V& a) -> Parsed {
         // The argument goes to the parser whole; this verb has no split for a "document" member
         // as sync and comment do.
         auto step = sync::history::script::Step::parse(a);
         if (!step) return fail(step.error());
         return steps::Version{std::move(*step)};
       }},
      {"comment", [](std::string_view, const V& a) { return comment(a); }},
      {"capture", [](std::string_view, const V& a) { return capture(a); }},
      {"agent", [](std::string_view, const V& a) { return agent(a); }},
  };
  return table;
}

// The position of an id is the numeric value of its Dialog, as both functions below cast between
// the two. The order must therefore match the enum: an id put in the middle of one but not the
// other shifts every dialog after it.
constexpr std::array<std::string_view, 14> kDialogIds = {
    "open",          "import-markdown", "save",         "export",     "image",
    "video",         "model",           "media",        "chart-data", "attachment",
    "export-folder", "export-pdf",      "export-movie", "export-copy"};

}  // namespace

// Matches exactly and returns the index as a Dialog: "save" is at index 2 and gives the Dialog
// with value 2. An unknown id gives nothing, which lets the caller word the error.
std::optional<Dialog> dialog_from_id(std::string_view id) {
  for (std::size_t i = 0; i < kDialogIds.size(); ++i) {
    if (kDialogIds[i] == id) return static_cast<Dialog>(i);
  }
  return std::nullopt;
}

// The dialog's value must be below the size of the table, as the index is not checked.
std::string_view dialog_id(Dialog dialog) { return kDialogIds[static_cast<std::size_t>(dialog)]; }

std::expected<std::string, std::string> str_arg(const V& argument) {
  if (argument.is_string()) return argument.as_string();
  return fail("expected a string");
}

// Success with an empty optional means that no value was given, by null or by omission, and is
// distinct from the error for arrays and objects. Numbers are carried as doubles, whole ones too.
std::expected<std::optional<PropValue>, std::string> value(const V* argument) {
  if (argument == nullptr || argument->is_null()) return std::optional<PropValue>();
  if (argument->is_bool()) return PropValue::boolean(argument->as_bool());
  if (argument->is_number()) return PropValue::number(argument->as_double());
  if (argument->is_string()) return PropValue::text(argument->as_string());
  return fail("a value is a string, number, bool or null, not " + compact(*argument));
}

std::optional<Pair> vec2(const V& argument) {
  // Entries after the second are ignored, so [10, 20, 30] reads as (10, 20); fewer than two give
  // nothing.
  if (!argument.is_array() || argument.items().size() < 2) return std::nullopt;
  const V& x = argument.items()[0];
  const V& y = argument.items()[1];
  if (!x.is_number() || !y.is_number()) return std::nullopt;
  return Pair{static_cast<float>(x.as_double()), static_cast<float>(y.as_double())};
}

std::expected<std::string, std::string> window_arg(const V& argument) {
  if (argument.is_string()) return argument.as_string();
  if (argument.is_number()) {
    // A number is turned into the "#" form, so 2 and "#2" select alike. The string "2" stays as it
    // is and is not the same selector.
    if (auto n = whole_number(argument)) return "#" + std::to_string(*n);
    return fail("a window number is a whole number");
  }
  return fail("expected a string");
}

std::expected<std::pair<V, std::optional<std::string>>, std::string> document_arg(
    const V& argument) {
  // Without a "document" member, or when the argument is no object, the argument is returned whole
  // with an empty selector.
  const V* document = argument.is_object() ? argument.find("document") : nullptr;
  if (document == nullptr) return std::pair<V, std::optional<std::string>>(argument, std::nullopt);
  auto selector = window_arg(*document);
  if (!selector) return fail(selector.error());
  // Rebuilt without the selector, the other members keeping their order: {"document": 2, "text":
  // "a"} splits into {"text": "a"} and "#2".
  V::Object rest;
  for (const auto& m : argument.members()) {
    if (m.key != "document") rest.push_back(m);
  }
  return std::pair<V, std::optional<std::string>>(V::object(std::move(rest)), std::move(*selector));
}

// Tells the two spellings of a step apart and hands the rest to bare() or to the verb's reader
// from the table. Errors do not name the step's position; the loader puts the number and text in
// front.
std::expected<Step, std::string> parse_step(const V& given, std::uint64_t number) {
  // The readers rely on the canonical member order; a loaded script already
  // has it, a value built elsewhere gets it here.
  const V step = canonical(given);
  if (step.is_string()) return bare(step.as_string(), number);
  if (!step.is_object())
    return fail(R"(a step is an object with one key, e.g. {"action": "present"})");
  // Repeated keys were merged by canonical() beforehand, so {"wait": 1, "wait": 2} counts as one
  // key and waits for 2, while two different verbs are refused.
  if (step.members().size() != 1) return fail("a step has exactly one key (the verb)");
  // Both names are references into step, which lives until the reader has returned. Readers
  // therefore copy what they keep.
  const auto& [verb, argument] =
      std::pair<const std::string&, const V&>(step.members()[0].key, step.members()[0].value);
  const auto& table = verbs();
  const auto found = table.find(verb);
  if (found == table.end()) return fail("unknown verb " + common::debug_quoted(verb));
  return found->second(verb, argument);
}

}  // namespace tessarine::script
