/*
 * Turns Markdown text into events for a sink, and apart from that defuses tables that would grow
 * too large. `parse` has cmark-gfm build a tree, then `Walker` goes through it in document order
 * and calls the sink synchronously, with line and column positions turned into byte offsets by
 * `LineStarts`. The extension handles are looked up once and shared by parser setup and walker.
 * `guard_tables` needs no tree: it edits raw lines in place, so it affects only text that is
 * parsed afterwards.
 */
#include "markdown_events.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "tsr_model/import/markdown.hpp"

namespace tsr_model::import::markdown::events {
namespace {

// cmark objects must go back to their own free functions; with these deleters a `unique_ptr` does
// that on every return path.
struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// Byte offsets of the start of every line of the parsed text, so that the
// parser's line and column pairs become byte offsets.
class LineStarts {
 public:
  // "ab\ncd" gives the starts 0 and 3. The first entry exists even for empty text, and a final
  // "\n" adds an entry equal to the text's size.
  explicit LineStarts(std::string_view text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  // Line and column count from 1; the column is a byte column.
  std::size_t offset(int line, int column, std::size_t size) const {
    if (line < 1 || column < 1) return 0;
    const auto l = static_cast<std::size_t>(line - 1);
    if (l >= starts_.size()) return size;
    const std::size_t at = starts_[l] + static_cast<std::size_t>(column - 1);
    return at > size ? size : at;
  }
  // The line comes without its "\n" but keeps a "\r"; a line number out of range gives an empty
  // view.
  std::string_view line(int line, std::string_view text) const {
    if (line < 1 || static_cast<std::size_t>(line) > starts_.size()) return {};
    const std::size_t start = starts_[static_cast<std::size_t>(line - 1)];
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  }
  // Unchecked, unlike `line`: the number must be a valid line. `image_start` calls it only after
  // finding an opener in that line, which an out-of-range line cannot yield.
  std::size_t line_start(int line) const { return starts_[static_cast<std::size_t>(line - 1)]; }

 private:
  std::vector<std::size_t> starts_;
};

// The offset of the n-th image opener "![" of a line, not counting openers
// inside code spans or behind a backslash.
std::optional<std::size_t> nth_image_opener(std::string_view line, std::size_t n) {
  // `n` counts from 0, and the result is relative to the line, not to the whole text.
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      // Skips the escaped byte as well. A backslash at the line's end moves `i` past the size,
      // which the loop condition absorbs.
      i += 2;
      continue;
    }
    if (c == '`') {
      std::size_t run = 1;
      while (i + run < line.size() && line[i + run] == '`') ++run;
      // A code span runs to the next backtick run of the same length.
      std::size_t j = i + run;
      // Shorter or longer runs inside the span do not close it: in "`` a ` ![b](c) ``" the single
      // backtick is passed over and the opener goes uncounted.
      std::optional<std::size_t> close;
      while (j < line.size()) {
        if (line[j] != '`') {
          ++j;
          continue;
        }
        std::size_t other = 1;
        while (j + other < line.size() && line[j + other] == '`') ++other;
        if (other == run) {
          close = j + other;
          break;
        }
        j += other;
      }
      // A run that is never closed is literal text, so scanning resumes right behind it and
      // openers further on still count.
      i = close ? *close : i + run;
      continue;
    }
    if (c == '!' && i + 1 < line.size() && line[i + 1] == '[') {
      if (n == 0) return i;
      --n;
      i += 2;
      continue;
    }
    ++i;
  }
  return std::nullopt;
}

// A handle stays null when the lookup finds no such extension; users of these pointers have to
// allow for that.
struct Extensions {
  cmark_syntax_extension* table = nullptr;
  cmark_syntax_extension* strikethrough = nullptr;
  cmark_syntax_extension* tasklist = nullptr;
};

// `call_once` makes the first use from several threads register and look up just once.
// Registration has to come before the lookups, which search the registered extensions.
const Extensions& extensions() {
  static std::once_flag once;
  static Extensions found;
  std::call_once(once, [] {
    cmark_gfm_core_extensions_ensure_registered();
    found.table = cmark_find_syntax_extension("table");
    found.strikethrough = cmark_find_syntax_extension("strikethrough");
    found.tasklist = cmark_find_syntax_extension("tasklist");
  });
  return found;
}

// The null test comes first because `strcmp` must not be given a null pointer.
bool type_is(cmark_node* node, const char* name) {
  const char* type = cmark_node_get_type_string(node);
  return type != nullptr && std::strcmp(type, name) == 0;
}

// A `string_view` must not be built from a null `char*`. The view borrows the node's bytes, so it
// is good only while the tree lives.
std::string_view view(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// Holds the sink by reference and the text as a view, so both must outlive the walker. The image
// counters and table alignments carry over between nodes, so one walker serves one text.
class Walker {
 public:
  Walker(std::string_view text, const Sink& sink) : text_(text), lines_(text), sink_(sink) {}

  // The iterator reports containers on entry and on exit, but leaf nodes, code and HTML blocks
  // among them, on entry alone.
  void walk(cmark_node* root) {
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
    cmark_event_type type;
    while ((type = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      visit(node, type == CMARK_EVENT_ENTER ? Phase::Start : Phase::End);
    }
  }

 private:
  Event base(cmark_node* node, Phase phase, Kind kind) const {
    Event event;
    event.phase = phase;
    event.kind = kind;
    event.source_start = lines_.offset(cmark_node_get_start_line(node), cmark_node_get_start_column(node),
                                       text_.size());
    // The parser's end column is inclusive; adding 1 makes the range half open. "ab" spans columns
    // 1 to 2 and becomes offsets 0 to 2.
    event.source_end = lines_.offset(cmark_node_get_end_line(node), cmark_node_get_end_column(node) + 1,
                                     text_.size());
    // An end before the start collapses to an empty range, so the length `source_end -
    // source_start` cannot wrap.
    if (event.source_end < event.source_start) event.source_end = event.source_start;
    return event;
  }

  void container(cmark_node* node, Phase phase, Kind kind) { sink_(base(node, phase, kind)); }

  // The range is the whole node's, even when `text` is one part of it, such as a line of an HTML
  // block.
  void leaf(cmark_node* node, Kind kind, std::string_view text = {}) {
    Event event = base(node, Phase::Leaf, kind);
    event.text = text;
    sink_(event);
  }

  // The parser's columns can be off on indented continuation lines; when the
  // text at the reported place is no image opener, the image is matched to
  // the opener of its line by its order among the line's images.
  std::size_t image_start(cmark_node* node, std::size_t reported) {
    const int line = cmark_node_get_start_line(node);
    if (line != image_line_) {
      image_line_ = line;
      images_on_line_ = 0;
    }
    // Counted before the early returns, because images whose reported place is right also use up
    // an opener. An outer image is entered before one in its description, matching the
    // left-to-right order of openers.
    const std::size_t n = images_on_line_++;
    // `reported` was clamped to the text's size by `offset`, so `substr` cannot throw here.
    if (text_.substr(reported).starts_with("![")) return reported;
    if (line < 1) return reported;
    const auto at = nth_image_opener(lines_.line(line, text_), n);
    return at ? lines_.line_start(line) + *at : reported;
  }

  void visit(cmark_node* node, Phase phase) {
    const auto& ext = extensions();
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_DOCUMENT: return;
      case CMARK_NODE_PARAGRAPH: return container(node, phase, Kind::Paragraph);
      case CMARK_NODE_BLOCK_QUOTE: return container(node, phase, Kind::BlockQuote);
      case CMARK_NODE_HEADING: {
        Event event = base(node, phase, Kind::Heading);
        event.level = static_cast<std::uint8_t>(cmark_node_get_heading_level(node));
        return sink_(event);
      }
      case CMARK_NODE_LIST: {
        Event event = base(node, phase, Kind::List);
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
          const int start = cmark_node_get_list_start(node);
          // A negative start becomes 0 first; cast directly it would turn into a huge unsigned
          // number.
          event.start = static_cast<std::uint64_t>(start < 0 ? 0 : start);
        }
        return sink_(event);
      }
      case CMARK_NODE_ITEM: {
        container(node, phase, Kind::Item);
        // The marker follows the item's Start and precedes its children; without the phase test it
        // would be sent again on exit.
        if (phase == Phase::Start && ext.tasklist != nullptr &&
            cmark_node_get_syntax_extension(node) == ext.tasklist) {
          Event marker = base(node, Phase::Leaf, Kind::TaskMarker);
          marker.checked = cmark_gfm_extensions_get_tasklist_item_checked(node);
          sink_(marker);
        }
        return;
      }
      case CMARK_NODE_CODE_BLOCK: {
        // A code block is visited once, so Start, the text and End are all sent here. Reusing the
        // event gives End the same `fenced` and `info` as Start.
        Event event = base(node, Phase::Start, Kind::CodeBlock);
        int length = 0, offset = 0;
        char character = 0;
        event.fenced = cmark_node_get_fenced(node, &length, &offset, &character) != 0;
        event.info = view(cmark_node_get_fence_info(node));
        sink_(event);
        leaf(node, Kind::Text, view(cmark_node_get_literal(node)));
        event.phase = Phase::End;
        return sink_(event);
      }
      case CMARK_NODE_HTML_BLOCK: {
        container(node, Phase::Start, Kind::HtmlBlock);
        std::string_view html = view(cmark_node_get_literal(node));
        // One event per line, each with its line end: "<b>\n</b>\n" yields "<b>\n" and "</b>\n".
        // `cut` is at least 1, so the loop ends.
        while (!html.empty()) {
          const std::size_t end = html.find('\n');
          const std::size_t cut = end == std::string_view::npos ? html.size() : end + 1;
          leaf(node, Kind::Html, html.substr(0, cut));
          html.remove_prefix(cut);
        }
        return container(node, Phase::End, Kind::HtmlBlock);
      }
      case CMARK_NODE_THEMATIC_BREAK: return leaf(node, Kind::Rule);
      case CMARK_NODE_TEXT: return leaf(node, Kind::Text, view(cmark_node_get_literal(node)));
      case CMARK_NODE_CODE: return leaf(node, Kind::Code, view(cmark_node_get_literal(node)));
      case CMARK_NODE_HTML_INLINE: return leaf(node, Kind::InlineHtml, view(cmark_node_get_literal(node)));
      case CMARK_NODE_SOFTBREAK: return leaf(node, Kind::SoftBreak);
      case CMARK_NODE_LINEBREAK: return leaf(node, Kind::HardBreak);
      case CMARK_NODE_EMPH: return container(node, phase, Kind::Emphasis);
      case CMARK_NODE_STRONG: return container(node, phase, Kind::Strong);
      case CMARK_NODE_LINK: {
        Event event = base(node, phase, Kind::Link);
        event.destination = view(cmark_node_get_url(node));
        return sink_(event);
      }
      case CMARK_NODE_IMAGE: {
        Event event = base(node, phase, Kind::Image);
        event.destination = view(cmark_node_get_url(node));
        // Done on entry only, since a second call on exit would count the image twice and shift
        // later matches on the line.
        if (phase == Phase::Start) event.source_start = image_start(node, event.source_start);
        return sink_(event);
      }
      default: break;
    }
    // The extensions' node types are registered at run time.
    const cmark_syntax_extension* owner = cmark_node_get_syntax_extension(node);
    // Such a node sends no event, yet the iterator still descends, so its children are visited as
    // usual.
    if (owner == nullptr) return;
    if (owner == ext.strikethrough) return container(node, phase, Kind::Strikethrough);
    if (owner != ext.table) return;
    if (type_is(node, "table")) {
      Event event = base(node, phase, Kind::Table);
      if (phase == Phase::Start) {
        const std::uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
        const std::uint8_t* marks = cmark_gfm_extensions_get_table_alignments(node);
        // Filled on entry and kept for the End event. Columns without a known mark, or a null mark
        // array, stay at None.
        alignments_.assign(columns, Alignment::None);
        for (std::uint16_t i = 0; marks != nullptr && i < columns; ++i) {
          switch (marks[i]) {
            case 'l': alignments_[i] = Alignment::Left; break;
            case 'c': alignments_[i] = Alignment::Center; break;
            case 'r': alignments_[i] = Alignment::Right; break;
            default: break;
          }
        }
      }
      // The event points at the walker's own vector, which the next table overwrites; a sink that
      // needs the alignments later must copy them.
      event.alignments = &alignments_;
      return sink_(event);
    }
    if (type_is(node, "table_cell")) return container(node, phase, Kind::TableCell);
    // What is left of the table extension's nodes is a row, either the header or a body row.
    const bool head = cmark_gfm_extensions_get_table_row_is_header(node) != 0;
    return container(node, phase, head ? Kind::TableHead : Kind::TableRow);
  }

  std::string_view text_;
  LineStarts lines_;
  const Sink& sink_;
  std::vector<Alignment> alignments_;
  // No node reports line -1, so the first image always starts a fresh count.
  int image_line_ = -1;
  std::size_t images_on_line_ = 0;
};

// --- The table guard -------------------------------------------------------

bool is_space(char c) { return c == ' ' || c == '\t'; }

// The line behind its block-quote markers and list markers.
std::string_view content_of(std::string_view line) {
  // Markers may be nested in any order: "> - 1. a" loses ">", "-" and "1." in turn and leaves "a".
  // Each pass removes at least one byte or returns.
  for (;;) {
    std::size_t i = 0;
    while (i < line.size() && is_space(line[i])) ++i;
    line.remove_prefix(i);
    if (line.empty()) return line;
    if (line[0] == '>') {
      line.remove_prefix(1);
      if (!line.empty() && is_space(line[0])) line.remove_prefix(1);
      continue;
    }
    std::size_t marker = 0;
    if (line[0] == '-' || line[0] == '+' || line[0] == '*') {
      marker = 1;
    } else {
      // At most nine digits make a list marker, as in CommonMark; with a tenth digit the byte at
      // `digits` is no "." or ")" and the line stays whole.
      std::size_t digits = 0;
      while (digits < line.size() && digits < 9 && line[digits] >= '0' && line[digits] <= '9') ++digits;
      if (digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) marker = digits + 1;
    }
    // A marker counts only before white space or at the line's end, so "**bold**" and "--|--" are
    // returned untouched.
    if (marker == 0 || (marker < line.size() && !is_space(line[marker]))) return line;
    line.remove_prefix(marker);
  }
}

bool is_blank(std::string_view text) {
  for (char c : text) {
    if (!is_space(c) && c != '\r') return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (is_space(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (is_space(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The number of columns of a delimiter row ("| :-- | --: |"), or 0.
std::size_t delimiter_columns(std::string_view line) {
  line = trim(line);
  if (line.find('-') == std::string_view::npos) return 0;
  // Outer pipes go first, or they would produce empty cells and reject the row. "| :-- | --: |"
  // leaves two cells and returns 2.
  if (line.starts_with('|')) line.remove_prefix(1);
  if (line.ends_with('|')) line.remove_suffix(1);
  std::size_t columns = 0;
  for (;;) {
    const std::size_t bar = line.find('|');
    std::string_view cell = trim(line.substr(0, bar));
    if (cell.starts_with(':')) cell.remove_prefix(1);
    if (cell.ends_with(':')) cell.remove_suffix(1);
    // At least one dash is required: a cell of only ":" or "::" is empty by now.
    if (cell.empty()) return 0;
    for (char c : cell) {
      if (c != '-') return 0;
    }
    ++columns;
    if (bar == std::string_view::npos) return columns;
    line.remove_prefix(bar + 1);
  }
}

// Pipes behind a backslash are counted too, so the figure may be higher than the number of real
// separators.
std::size_t pipes(std::string_view line) {
  std::size_t count = 0;
  for (char c : line) count += c == '|';
  return count;
}

// The pipes between cells: a 256-column row written with outer pipes has 255.
std::size_t inner_pipes(std::string_view line) {
  line = trim(content_of(line));
  std::size_t count = pipes(line);
  if (line.starts_with('|')) --count;
  // The size test keeps a lone "|" from being subtracted twice, which would wrap the unsigned
  // count.
  if (line.size() > 1 && line.ends_with('|')) --count;
  return count;
}

// Every pipe not already behind a backslash gets one.
void escape_pipes(std::string& line) {
  std::string out;
  out.reserve(line.size() + pipes(line));
  std::size_t backslashes = 0;
  for (char c : line) {
    // An even number of backslashes escape each other and leave the pipe bare. "a|b" becomes
    // "a\|b", "a\|b" stays as it is, and "a\\|b" gains a third backslash.
    if (c == '|' && backslashes % 2 == 0) out += '\\';
    backslashes = c == '\\' ? backslashes + 1 : 0;
    out += c;
  }
  line = std::move(out);
}

}  // namespace

// Without a parser or a tree it returns with no event sent.
void parse(std::string_view text, const Sink& sink) {
  const auto& ext = extensions();
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
  if (!parser) return;
  // Attached before feeding, because the parser applies extensions while it reads the blocks.
  for (cmark_syntax_extension* extension : {ext.table, ext.strikethrough, ext.tasklist}) {
    if (extension != nullptr) cmark_parser_attach_syntax_extension(parser.get(), extension);
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  // The finished tree belongs to the caller, separately from the parser, and must stay alive
  // through the whole walk.
  std::unique_ptr<cmark_node, NodeDeleter> root(cmark_parser_finish(parser.get()));
  if (!root) return;
  Walker(text, sink).walk(root.get());
}

// Returns the number of tables rewritten, not of lines. Lines inside fenced code are passed over,
// since pipes there form no table.
std::size_t guard_tables(std::vector<std::string>& lines) {
  std::size_t rewritten = 0;
  bool in_fence = false;
  std::pair<char, std::size_t> fence{0, 0};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view content = content_of(lines[i]);
    if (in_fence) {
      in_fence = !fence_end(content, fence.first, fence.second);
      continue;
    }
    if (auto opened = fence_start(content)) {
      in_fence = true;
      fence = *opened;
      continue;
    }
    const std::size_t columns = delimiter_columns(content);
    if (columns == 0 || i == 0) continue;
    const std::string_view head = content_of(lines[i - 1]);
    // Text over a bare "---" is a heading, not a table; a pipe in either of the two lines is
    // enough to go on.
    if (is_blank(head) || (pipes(head) == 0 && pipes(content) == 0)) continue;
    // The table runs to the next blank line; counting a few lines too many
    // only errs on the safe side.
    std::size_t end = i + 1;
    while (end < lines.size() && !is_blank(content_of(lines[end]))) ++end;
    std::size_t widest = 0;
    for (std::size_t j = i - 1; j < end; ++j) widest = std::max(widest, inner_pipes(lines[j]));
    const std::size_t rows = end - i;  // the head row and every body row
    // Dividing the limit avoids an overflowing product, and `columns` is not 0 here. The pipe
    // count also catches body rows wider than the delimiter row.
    const bool too_large = columns > kMaxTableColumns || widest > kMaxTablePipes ||
                           rows > kMaxTableCells / columns;
    if (too_large) {
      // Replaces the strings that `content` and `head` look into, so neither view may be used
      // after this loop.
      for (std::size_t j = i - 1; j < end; ++j) escape_pipes(lines[j]);
      ++rewritten;
    }
    // The loop's increment then lands on `end`, so a body row that looks like a delimiter row does
    // not start a second table.
    i = end - 1;
  }
  return rewritten;
}

}  // namespace tsr_model::import::markdown::events
