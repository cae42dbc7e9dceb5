// Chunks of a slide's Markdown: directive lines and `<details>` toggles, the
// two structures plain CommonMark does not know, around the plain reader.
#include <algorithm>

#include "tsr_blocks/embed.hpp"
#include "tsr_model/import/markdown.hpp"
#include "tsr_model/import/options.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::import::markdown {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::EmbedKind;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Markdown's surrounding white space is Unicode's.
std::string_view trim(std::string_view text) { return props::trim_unicode_space(text); }

bool is_blank(std::string_view text) { return trim(text).empty(); }

bool opens_details(std::string_view trimmed) { return trimmed == "<details>" || trimmed == "<details open>"; }
bool closes_details(std::string_view trimmed) { return trimmed == "</details>"; }

// One line of a text: its bytes without the line end, and where the next
// line starts.
struct Line {
  std::string_view text;
  std::size_t start = 0;
  std::size_t next = 0;
};

// Lines split at "\n", a "\r" before it dropped; no empty line after a
// final line end.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  std::optional<Line> next() {
    if (at_ >= text_.size()) return std::nullopt;
    const std::size_t end = text_.find('\n', at_);
    Line line;
    line.start = at_;
    line.next = end == std::string_view::npos ? text_.size() : end + 1;
    line.text = text_.substr(at_, (end == std::string_view::npos ? text_.size() : end) - at_);
    if (line.text.ends_with('\r')) line.text.remove_suffix(1);
    at_ = line.next;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Fenced code seen line by line: true while the line belongs to a fence
// (its opening and closing lines included).
class Fences {
 public:
  bool in_fence(std::string_view line) {
    if (open_) {
      open_ = !fence_end(line, fence_.first, fence_.second);
      return true;
    }
    if (auto opened = fence_start(line)) {
      open_ = true;
      fence_ = *opened;
      return true;
    }
    return false;
  }

 private:
  bool open_ = false;
  std::pair<char, std::size_t> fence_{0, 0};
};

// The first complete toggle of a piece, as offsets into it.
struct Toggle {
  std::size_t details = 0;     // start of the `<details>` line
  std::size_t indent = 0;      // its leading whitespace in bytes
  bool open = false;
  std::string_view summary;
  std::size_t body = 0;        // after the summary line
  std::size_t body_end = 0;    // start of the closing `</details>` line
  std::size_t after = 0;       // after the closing line
};

// None when the piece has no complete toggle or its first one has no
// summary line first: then it is plain Markdown.
std::optional<Toggle> first_toggle(std::string_view piece) {
  Lines lines(piece);
  Fences fences;
  Toggle toggle;
  std::size_t depth = 0;
  bool summary = false;
  while (auto line = lines.next()) {
    const std::string_view trimmed = trim(line->text);
    if (depth == 1 && !summary) {
      if (trimmed.empty()) continue;
      if (trimmed.starts_with("<summary>") && trimmed.ends_with("</summary>") && trimmed.size() >= 19) {
        toggle.summary = trimmed.substr(9, trimmed.size() - 19);
        toggle.body = line->next;
        summary = true;
        continue;
      }
      return std::nullopt;
    }
    if (fences.in_fence(line->text)) continue;
    if (opens_details(trimmed)) {
      if (depth++ == 0) {
        toggle.details = line->start;
        toggle.indent = static_cast<std::size_t>(std::ranges::find_if_not(line->text, is_space) - line->text.begin());
        toggle.open = trimmed.find(" open") != std::string_view::npos;
      }
      continue;
    }
    if (closes_details(trimmed) && depth > 0 && --depth == 0) {
      toggle.body_end = line->start;
      toggle.after = line->next;
      return toggle;
    }
  }
  return std::nullopt;
}

// Whether the dialect's splitting would find a directive line in the text:
// one beginning with "::" outside fenced code and outside toggles.
bool has_directive_line(std::string_view text) {
  Lines lines(text);
  Fences fences;
  std::size_t depth = 0;
  while (auto line = lines.next()) {
    if (fences.in_fence(line->text)) continue;
    if (depth == 0 && line->text.starts_with("::")) return true;
    const std::string_view trimmed = trim(line->text);
    if (opens_details(trimmed)) ++depth;
    if (closes_details(trimmed) && depth > 0) --depth;
  }
  return false;
}

}  // namespace

void Blocks::parse(std::string_view text, props::Props& store) {
  std::string buffer;
  std::vector<std::string> directives;
  Fences fences;
  std::size_t depth = 0;
  Lines lines(text);
  std::optional<Line> line = lines.next();
  while (line) {
    // Inside fenced code a line is only tested for the fence's end; a fence
    // opening line is appended like any other.
    const bool fenced = fences.in_fence(line->text);
    if (!fenced && depth == 0 && line->text.starts_with("::")) {
      if (!is_blank(buffer)) {
        parse_options_chunk(buffer, store, directives);
        buffer.clear();
      }
      while (line && line->text.starts_with("::")) {
        directives.emplace_back(line->text.substr(2));
        line = lines.next();
      }
      continue;
    }
    if (!fenced) {
      const std::string_view trimmed = trim(line->text);
      if (opens_details(trimmed)) ++depth;
      if (closes_details(trimmed) && depth > 0) --depth;
    }
    buffer += line->text;
    buffer += '\n';
    line = lines.next();
  }
  parse_options_chunk(buffer, store, directives);
}

void Blocks::parse_options_chunk(std::string_view text, props::Props& store, std::vector<std::string>& directives) {
  const std::size_t first = blocks.size();
  // A piece handed over by `parse` never holds a directive line at its top
  // level, so what follows a toggle reads the same as a piece of its own;
  // reading it in this loop keeps a long run of toggles off the stack.
  const bool split_rest = has_directive_line(text);
  std::string_view piece = text;
  for (;;) {
    const auto toggle = toggle_depth_ < kMaxToggleDepth ? first_toggle(piece) : std::nullopt;
    if (!toggle) {
      parse_plain(piece, store);
      break;
    }
    parse_plain(piece.substr(0, toggle->details), store);
    std::uint8_t toggle_indent = 0;
    if (toggle->indent > 0 && !blocks.empty()) {
      toggle_indent = static_cast<std::uint8_t>(std::min(blocks.back().indent + 1, 4));
    }
    const std::size_t summary = blocks.size();
    parse_plain(toggle->summary, store);
    if (blocks.size() == summary) push(BlockKind::Paragraph, "");
    blocks[summary].kind = BlockKind::toggle(toggle->open);
    blocks[summary].indent = toggle_indent;
    parse_content(piece.substr(toggle->body, toggle->body_end - toggle->body), toggle->indent, toggle_indent, store);
    piece = piece.substr(toggle->after);
    if (split_rest) {
      parse(piece, store);
      break;
    }
  }
  if (blocks.size() <= first) return;
  const props::Target element = props::Target::element(blocks[first].id);
  const deck::ElementKind kind = element_kind(blocks[first]);
  for (const std::string& directive : directives) {
    std::vector<std::string> dropped;
    (void)options::apply(store, element, kind, directive, dropped);
  }
  directives.clear();
}

void Blocks::parse_content(std::string_view body, std::size_t details_indent, std::uint8_t toggle_indent,
                           props::Props& store) {
  const std::string run(details_indent, ' ');
  std::string text;
  text.reserve(body.size());
  Lines lines(body);
  bool first_line = true;
  while (auto line = lines.next()) {
    if (!first_line) text += '\n';
    first_line = false;
    std::string_view content = line->text;
    if (content.starts_with(run)) content.remove_prefix(run.size());
    text += content;
  }
  const std::size_t start = blocks.size();
  ++toggle_depth_;
  parse(text, store);
  --toggle_depth_;
  for (std::size_t i = start; i < blocks.size(); ++i) {
    blocks[i].indent = static_cast<std::uint8_t>(std::min(blocks[i].indent + toggle_indent + 1, 4));
  }
}

deck::ElementKind element_kind(const Block& block) {
  using deck::ElementKind;
  if (!block.embeds.empty()) {
    const auto& kind = block.embeds.front().kind;
    if (const auto* media = std::get_if<EmbedKind::Media>(&kind.value)) return ElementKind::media_of(media->kind);
    if (kind.is<EmbedKind::Shape>()) return ElementKind::Shape;
    if (kind.is<EmbedKind::Chart>()) return ElementKind::Chart;
  }
  switch (block.kind.tag) {
    case BlockKind::Heading: return ElementKind::headline(block.kind.level);
    case BlockKind::Paragraph: return ElementKind::Paragraph;
    case BlockKind::Quote: return ElementKind::Quote;
    case BlockKind::Code: return ElementKind::Code;
    case BlockKind::ListItem:
    case BlockKind::NumberedList:
    case BlockKind::Task:
    case BlockKind::Toggle: return ElementKind::List;
    case BlockKind::Image: return ElementKind::Image;
    case BlockKind::Table: return ElementKind::Table;
  }
  return ElementKind::Paragraph;
}

}  // namespace tsr_model::import::markdown
