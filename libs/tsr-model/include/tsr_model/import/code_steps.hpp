// Code walkthroughs written in Markdown: a "::" directive holding the field
// "code-steps", one fenced code block per state of the code, and optional
// "::" lines of "mark:" fields. Before the Markdown is read, `expand`
// rewrites each such block into ordinary Markdown: "::" option lines with the
// walkthrough's versions, steps and marks, then one fenced block holding the
// final code. It works on text only and writes nothing into a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tsr_model::import::code_steps {

// One fenced code block of a code-steps block.
struct Fence {
  std::string marker;               // the opening run of '`' or '~'
  std::string lang;                 // first info word unless it holds '='
  std::optional<std::string> step;  // step=...: the name of this state
  std::vector<std::pair<std::string, std::string>> attrs;  // other key=value words
  std::string code;                 // the body lines joined with "\n"
  friend bool operator==(const Fence&, const Fence&) = default;
};

// The tokens of a mark specification.
namespace tok {
struct Word {
  std::string text;
  friend bool operator==(const Word&, const Word&) = default;
};
struct Quoted {
  std::string text;  // backslash escapes removed
  friend bool operator==(const Quoted&, const Quoted&) = default;
};
struct Pattern {
  std::string text;  // between the slashes, backslashes kept
  unsigned occurrence = 1;
  friend bool operator==(const Pattern&, const Pattern&) = default;
};
struct Lines {
  std::string text;  // "L3-5"
  friend bool operator==(const Lines&, const Lines&) = default;
};
struct At {
  std::string text;
  friend bool operator==(const At&, const At&) = default;
};
struct Until {
  std::string text;  // a fence name or index, or "end"
  friend bool operator==(const Until&, const Until&) = default;
};
struct Arrow {
  friend bool operator==(const Arrow&, const Arrow&) = default;
};
}  // namespace tok
using Tok = std::variant<tok::Word, tok::Quoted, tok::Pattern, tok::Lines, tok::At, tok::Until, tok::Arrow>;

// The whole text with every code-steps block rewritten; rejected blocks stay
// as written and add one warning each.
std::string expand(std::string_view text, std::vector<std::string>& warnings);

struct Replacement {
  std::vector<std::string> lines;
  std::size_t next = 0;  // the first line not consumed
  friend bool operator==(const Replacement&, const Replacement&) = default;
};
// One block whose directive precedes `index`; none when it is rejected.
std::optional<Replacement> walkthrough(std::span<const std::string> lines, std::size_t index,
                                       std::span<const std::string> fields, std::vector<std::string>& warnings);

// The fields of a "::" directive (the text after "::"), untrimmed: commas
// inside double quotes, inside a mark's /pattern/ or after a backslash do
// not separate.
std::vector<std::string> split_fields(std::string_view text);
// The marker of a line that opens a fenced code block.
std::optional<std::string> fence_open(std::string_view line);
bool fence_close(std::string_view line, std::string_view marker);
// A JSON string literal, compact.
std::string quote(std::string_view text);

// A mark specification read into tokens; the error is the reason shown.
std::expected<std::vector<Tok>, std::string> tokens(std::string_view spec);
// The mark's options as (key, value) pairs, the kind under the empty key;
// the error is the reason shown.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> mark(std::string_view spec,
                                                                                   std::span<const Fence> fences);

}  // namespace tsr_model::import::code_steps
