// The CommonMark event stream the Markdown reader consumes: a flat sequence
// of start and end events for containers and single events for leaves, each
// with the byte range of its source. It hides the parser behind plain values
// so that no parser header reaches the rest of the model. Tables, strike-
// through and task lists are the only extensions switched on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr_model::import::markdown::events {

enum class Alignment : std::uint8_t { None, Left, Center, Right };

enum class Kind : std::uint8_t {
  // Containers, as Start and End pairs.
  Paragraph,
  Heading,        // level
  BlockQuote,
  CodeBlock,      // info, fenced; its text comes as one Text event
  HtmlBlock,      // its lines come as Html events
  List,           // start: none for a bulleted list
  Item,
  Table,          // alignments
  TableHead,
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strikethrough,
  Link,           // destination
  Image,          // destination
  // Leaves, as single events.
  Text,           // entities and escapes decoded
  Code,           // inline code
  Html,           // one line of an HTML block, line end included
  InlineHtml,
  SoftBreak,
  HardBreak,
  Rule,
  TaskMarker,     // checked; directly after its item's Start
};

enum class Phase : std::uint8_t { Start, End, Leaf };

struct Event {
  Phase phase = Phase::Leaf;
  Kind kind = Kind::Text;
  std::string_view text;         // Text, Code, Html, InlineHtml; CodeBlock text
  std::string_view destination;  // Link, Image: as written, escapes resolved, never percent-decoded
  std::string_view info;         // CodeBlock
  bool fenced = false;           // CodeBlock
  std::uint8_t level = 0;        // Heading
  std::optional<std::uint64_t> start;  // List
  bool checked = false;          // TaskMarker
  const std::vector<Alignment>* alignments = nullptr;  // Table
  std::size_t source_start = 0;  // byte range of the construct in the parsed text
  std::size_t source_end = 0;
};

using Sink = std::function<void(const Event&)>;

// Parses the text and hands every event to the sink in document order. The
// string views in an event live only for the call of the sink.
void parse(std::string_view text, const Sink& sink);

// Tables the parser cannot lay out in bounded time and memory: more than
// 256 columns, more than 256 pipes on one line, or more than 100,000 cells.
inline constexpr std::size_t kMaxTableColumns = 256;
inline constexpr std::size_t kMaxTablePipes = 256;
inline constexpr std::size_t kMaxTableCells = 100000;

// Rewrites the lines of every oversized table so that the parser reads them
// as a plain paragraph with the same text (each unescaped pipe escaped).
// Fenced code is skipped; table lines are seen behind list and block-quote
// prefixes. Answers how many tables were rewritten.
std::size_t guard_tables(std::vector<std::string>& lines);

}  // namespace tsr_model::import::markdown::events
