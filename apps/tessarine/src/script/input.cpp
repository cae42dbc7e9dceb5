// Chords, targets and stage points as steps name them.
#include <array>
#include <cctype>

#include "common/quote.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/script/step.hpp"

namespace tessarine::script {

namespace {

using V = json_text::Value;

std::unexpected<std::string> input_fail(std::string message) {
  return std::unexpected(std::move(message));
}

// The result points into the caller's text and must not outlive it. Text of nothing but whitespace
// comes back empty.
std::string_view trim(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast matters: `std::tolower` is undefined for negative values, which bytes above 127 can
  // be where `char` is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// `piece` is the word a step writes; `code` names the physical key and `logical` its meaning.
struct Named {
  std::string_view piece;
  std::string_view code;
  std::string_view logical;
};

// Pieces must be in lower case, because `chord` lowers its text before comparing. The size must
// match the rows: a spare entry would have an empty piece and match an empty key.
constexpr std::array<Named, 28> kNamedKeys = {{
    {"enter", "Enter", "Enter"},
    {"return", "Enter", "Enter"},
    {"escape", "Escape", "Escape"},
    {"esc", "Escape", "Escape"},
    {"tab", "Tab", "Tab"},
    {"backspace", "Backspace", "Backspace"},
    {"delete", "Delete", "Delete"},
    {"space", "Space", "Space"},
    {"up", "ArrowUp", "ArrowUp"},
    {"down", "ArrowDown", "ArrowDown"},
    {"left", "ArrowLeft", "ArrowLeft"},
    {"right", "ArrowRight", "ArrowRight"},
    {"home", "Home", "Home"},
    {"end", "End", "End"},
    {"pageup", "PageUp", "PageUp"},
    {"pagedown", "PageDown", "PageDown"},
    {"f1", "F1", "F1"},
    {"f2", "F2", "F2"},
    {"f3", "F3", "F3"},
    {"f4", "F4", "F4"},
    {"f5", "F5", "F5"},
    {"f6", "F6", "F6"},
    {"f7", "F7", "F7"},
    {"f8", "F8", "F8"},
    {"f9", "F9", "F9"},
    {"f10", "F10", "F10"},
    {"f11", "F11", "F11"},
    {"f12", "F12", "F12"},
}};

// The physical key of one typed character, or nothing.
std::optional<std::string> character_code(char c) {
  // Only lower-case letters are handled, which is what `chord` passes: 'a' gives "KeyA".
  if (c >= 'a' && c <= 'z') return std::string("Key") + static_cast<char>(c - 'a' + 'A');
  if (c >= '0' && c <= '9') return std::string("Digit") + c;
  constexpr std::string_view kShiftedDigits = "!@#$%^&*()";  // Digit1 ... Digit9, Digit0
  if (const auto at = kShiftedDigits.find(c); at != std::string_view::npos) {
    // The position gives the digit: '!' at 0 gives Digit1, and ')' at 9 gives (9 + 1) % 10, so
    // Digit0.
    return std::string("Digit") + static_cast<char>('0' + (at + 1) % 10);
  }
  struct Punct {
    std::string_view chars;
    std::string_view code;
  };
  // Each row holds the plain and the shifted character of one key on a US keyboard; both lead to
  // the same code.
  static constexpr std::array<Punct, 11> kPunct = {{
      {"'\"", "Quote"},
      {"=+", "Equal"},
      {",<", "Comma"},
      {"-_", "Minus"},
      {".>", "Period"},
      {"/?", "Slash"},
      {";:", "Semicolon"},
      {"[{", "BracketLeft"},
      {"]}", "BracketRight"},
      {"\\|", "Backslash"},
      {"`~", "Backquote"},
  }};
  for (const auto& p : kPunct) {
    if (p.chars.find(c) != std::string_view::npos) return std::string(p.code);
  }
  return std::nullopt;
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes.
std::size_t utf8_chars(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

// The last piece between plus signs is the key and all before it are modifiers, kept in the order
// written and not checked for repeats. "Ctrl + Shift + K" gives two modifiers, the code "KeyK",
// the logical key "K" and no text.
std::expected<Chord, std::string> chord(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto plus = text.find('+', start);
    pieces.push_back(
        lower(trim(text.substr(start, plus == std::string_view::npos ? plus : plus - start))));
    // The piece is stored before the loop ends, so there is always at least one, even for empty
    // text, and `back()` below is valid. A trailing plus leaves an empty key, which is refused
    // further down.
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Chord out;
  bool command_like = false;
  bool shift = false;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    if (piece == "cmd" || piece == "meta" || piece == "command") {
      // The Command key where there is one; Control acts for it elsewhere.
      out.modifiers.push_back(platform::native::is_mac() ? KeyName{"MetaLeft", "Meta"}
                                                         : KeyName{"ControlLeft", "Control"});
      // Marks a shortcut: with Control or Command held, the key carries no text to type.
      command_like = true;
    } else if (piece == "ctrl" || piece == "control") {
      out.modifiers.push_back({"ControlLeft", "Control"});
      command_like = true;
    } else if (piece == "alt" || piece == "opt" || piece == "option") {
      // Alt does not mark a shortcut, so "alt+a" still carries the text "a".
      out.modifiers.push_back({"AltLeft", "Alt"});
    } else if (piece == "shift") {
      out.modifiers.push_back({"ShiftLeft", "Shift"});
      shift = true;
    } else {
      return input_fail("unknown modifier " + common::debug_quoted(piece) + " (cmd, ctrl, shift, alt)");
    }
  }
  const std::string& key = pieces.back();
  for (const auto& named : kNamedKeys) {
    if (named.piece != key) continue;
    out.key = {std::string(named.code), std::string(named.logical)};
    // Space is the one named key with text, and Shift does not take it away.
    if (key == "space" && !command_like) out.text = " ";
    return out;
  }
  // Empty keys and unknown words stop here. A single character of several bytes, such as "é",
  // passes and is refused below for having no key code.
  if (utf8_chars(key) != 1) {
    return input_fail("unknown key " + common::debug_quoted(key) +
                " (a character, enter, escape, tab, backspace, delete, space, up/down/left/right, "
                "home, end, "
                "pageup, pagedown, f1–f12)");
  }
  const auto code = key.size() == 1 ? character_code(key[0]) : std::nullopt;
  if (!code) return input_fail("unknown key " + common::debug_quoted(key));
  std::string logical = key;
  // Shift changes letters only: "shift+a" gives "A", but "shift+1" stays "1". For the shifted sign
  // a step writes the sign itself, which maps to the same Digit1 key.
  if (shift && key[0] >= 'a' && key[0] <= 'z') logical[0] = static_cast<char>(key[0] - 'a' + 'A');
  out.key = {*code, logical};
  if (!command_like) out.text = logical;
  return out;
}

// A missing member or one that is not a boolean counts as not held; it is no error.
Held Held::of(const V& argument) {
  const V* shift = argument.find("shift");
  const V* alt = argument.find("alt");
  return Held{shift != nullptr && shift->is_bool() && shift->as_bool(),
              alt != nullptr && alt->is_bool() && alt->as_bool()};
}

// Tries a plain label, then a pair of numbers, then an object with "text". A plain label means the
// match with index 0.
std::expected<Find, std::string> find(const V& argument) {
  if (argument.is_string()) return Find{Find::Node{argument.as_string(), 0}};
  // Two leading numbers are enough and further items are ignored: [10, 20, 5] is the point (10,
  // 20).
  if (argument.is_array() && argument.items().size() >= 2 && argument.items()[0].is_number() &&
      argument.items()[1].is_number()) {
    return Find{Pair{static_cast<float>(argument.items()[0].as_double()),
                     static_cast<float>(argument.items()[1].as_double())}};
  }
  if (const V* text = argument.find("text"); text != nullptr && text->is_string()) {
    // An "nth" of another type or number kind, such as -1, is ignored and leaves 0.
    std::uint64_t nth = 0;
    if (const V* n = argument.find("nth");
        n != nullptr && n->is_number() && n->number_kind() == json_text::NumberKind::Unsigned) {
      nth = n->as_unsigned();
    }
    return Find{Find::Node{text->as_string(), nth}};
  }
  return input_fail(
      R"(a click names a node: "label", {"text": "label", "nth": 0} or [x, y] in window pixels)");
}

std::expected<Find, std::string> click_target(const V& argument) {
  // If "at" is present it alone decides: when it cannot be read, the argument's other members are
  // not tried.
  if (const V* at = argument.find("at")) return find(*at);
  return find(argument);
}

// No argument means the element itself, while one that is present but not understood is an error.
std::expected<StagePoint, std::string> stage_point(const V* argument) {
  if (argument == nullptr) return StagePoint{StagePoint::Element{}};
  if (auto point = vec2(*argument)) return StagePoint{StagePoint::Slide{point->x, point->y}};
  if (argument->is_string()) {
    const std::string& text = argument->as_string();
    if (text == "element") return StagePoint{StagePoint::Element{}};
    if (text == "handle:rotate") return StagePoint{StagePoint::Rotate{}};
    if (text == "ruler:top") return StagePoint{StagePoint::Ruler{StagePoint::Side::Top}};
    if (text == "ruler:left") return StagePoint{StagePoint::Ruler{StagePoint::Side::Left}};
    struct Handle {
      std::string_view name;
      // The direction from the centre, with y growing downwards: -1 is left or top, 1 is right or
      // bottom, and 0 is the middle of a side.
      int dx, dy;
    };
    static constexpr std::array<Handle, 8> kHandles = {{
        {"top-left", -1, -1},
        {"top", 0, -1},
        {"top-right", 1, -1},
        {"left", -1, 0},
        {"right", 1, 0},
        {"bottom-left", -1, 1},
        {"bottom", 0, 1},
        {"bottom-right", 1, 1},
    }};
    if (text.starts_with("handle:")) {
      // Drops the seven characters of "handle:", so "handle:top-left" looks up "top-left" and
      // gives (-1, -1). The rotate handle has no direction and was matched above; an unknown name
      // falls through to the error.
      const std::string_view name = std::string_view(text).substr(7);
      for (const auto& h : kHandles) {
        if (h.name == name) return StagePoint{StagePoint::Handle{h.dx, h.dy}};
      }
    }
  }
  return input_fail(
      R"(a stage point is "element", [x, y] in slide pixels, "handle:<top-left|top|top-right|left|right|bottom-left|bottom|bottom-right|rotate>" or "ruler:<top|left>")");
}

}  // namespace tessarine::script
