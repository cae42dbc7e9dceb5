// The dump's formatters: literal form, quoted user texts, short type names,
// colours and numbers.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "tessarine/dump.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_editor_ui/find.hpp"
#include "ui/paint.hpp"

namespace tessarine::dump {

namespace {

// Characters a reader could not see or tell apart: controls, format
// characters, surrogates, private use, unassigned code points and every
// separator but the plain space.
bool printable(char32_t c) {
  // The plain space has the category U_SPACE_SEPARATOR itself, so it must be let through before
  // the switch rejects that category.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// Calls f(code point, its bytes) for each character; an ill-formed byte
// counts as U+FFFD.
template <class F>
void each_char(std::string_view text, F&& f) {
  // U8_NEXT moves i past the character it reads, also when that is ill-formed, so the loop ends
  // and the slice from start to i holds exactly the bytes consumed.
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(text.size());
  while (i < n) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, n, c);
    if (c < 0) c = 0xFFFD;
    f(static_cast<char32_t>(c),
      text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
}

}  // namespace

std::string literal(std::string_view text) {
  std::string out = "\"";
  each_char(text, [&](char32_t c, std::string_view bytes) {
    switch (c) {
      case U'"':
        out += "\\\"";
        return;
      case U'\\':
        out += "\\\\";
        return;
      case U'\t':
        out += "\\t";
        return;
      case U'\r':
        out += "\\r";
        return;
      case U'\n':
        out += "\\n";
        return;
      case U'\0':
        out += "\\0";
        return;
      default:
        break;
    }
    if (printable(c)) {
      // An ill-formed sequence arrives as U+FFFD with its raw bytes. Writing the encoded
      // replacement character instead of those bytes keeps the output valid UTF-8.
      if (c == 0xFFFD && bytes != "\xEF\xBF\xBD")
        out += "\xEF\xBF\xBD";
      else
        out += bytes;
      return;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
    out += buffer;
  });
  out += "\"";
  return out;
}

std::string quoted(std::string_view text, std::size_t max) {
  std::string flat;
  std::size_t count = 0;
  bool cut = false;
  each_char(text, [&](char32_t c, std::string_view bytes) {
    if (cut) return;
    // The cut is made when a character beyond max turns up, so a text of exactly max characters
    // gets no ellipsis. With max 3, "abc" stays whole and "abcd" becomes "abc…".
    if (count == max) {
      cut = true;
      return;
    }
    ++count;
    if (c == U'\n')
      flat += "\u23CE";
    else
      flat += bytes;
  });
  if (cut) flat += "\u2026";
  // Escaping comes after the cut, so max counts characters of the text and not of its escapes; the
  // result can be longer than max.
  return literal(flat);
}

std::string short_(std::string_view path) {
  // Template arguments go first, because the last "::" could lie inside them: "a::B<c::D>" must
  // give "B", not "D>".
  path = path.substr(0, std::min(path.find('<'), path.size()));
  const auto colons = path.rfind("::");
  return std::string(colons == std::string_view::npos ? path : path.substr(colons + 2));
}

std::string hex(const ui::Color& colour) {
  const auto channel = [](float v) {
    // clamp would pass a NaN on to lround, so it is turned into 0 first. A channel of 0.5 gives
    // 127.5, rounded to 128 and written as 80.
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return static_cast<unsigned>(std::lround(c * 255.0f));
  };
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", channel(colour.r), channel(colour.g),
                channel(colour.b));
  std::string out = buffer;
  if (colour.a < 0.999f) out += "@" + fixed(colour.a, 2);
  return out;
}

std::optional<std::string> field_name(const ecs::World& world, ecs::Entity entity) {
  // The key of a form binding takes precedence over the name the editor's own lookup finds.
  if (const auto* bound = world.get<tsr_design::form::Bound>(entity))
    return std::string(bound->key.as_str());
  return tsr_editor_ui::find::is_field(world, entity);
}

std::string shortest(float value) {
  // Without a precision, to_chars writes the fewest digits that read back as the same float, and
  // the fixed format rules out an exponent: 0.1f gives "0.1".
  std::array<char, 64> buffer{};
  const auto r =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (r.ec != std::errc()) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  return std::string(buffer.data(), r.ptr);
}

std::string shortest(double value) {
  // Fixed notation writes out all the zeros, so a double can need over 300 characters, far more
  // than the float version.
  std::array<char, 400> buffer{};
  const auto r =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (r.ec != std::errc()) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  return std::string(buffer.data(), r.ptr);
}

std::string fixed(double value, int decimals) {
  // NaN and the infinities are handled before to_chars, which would spell NaN its own way.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The largest double has 309 digits before the point, which leaves 89 characters for decimals
  // beside the sign and the point.
  std::array<char, 400> buffer{};
  const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                               std::chars_format::fixed, decimals);
  return std::string(buffer.data(), r.ptr);
}

}  // namespace tessarine::dump
