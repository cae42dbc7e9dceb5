#include "tsr_blocks/markdown.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <set>

#include "text.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/structure.hpp"

namespace tsr_blocks {

namespace {

UChar32 char_at(std::string_view s, std::size_t at) {
  UChar32 c = 0;
  std::int32_t i = static_cast<std::int32_t>(at);
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, static_cast<std::int32_t>(s.size()), c);
  return c;
}

UChar32 char_before(std::string_view s, std::size_t at) {
  UChar32 c = 0;
  std::int32_t i = static_cast<std::int32_t>(at);
  U8_PREV(reinterpret_cast<const std::uint8_t*>(s.data()), 0, i, c);
  return c;
}

bool alphanumeric(UChar32 c) {
  if (c < 0) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_styled_value(const Style& s) {
  return s.tag == Style::Foreground || s.tag == Style::Background || s.tag == Style::FontSize;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t found = text.find(from, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    out.append(to);
    at = found + from.size();
  }
  out.append(text.substr(at));
  return out;
}

std::string breaks_to_br(std::string_view text) { return replace_all(text, "\n", "<br>"); }

// Bold and italic as HTML when Markdown's flanking rules could misread them.
bool html_emphasis(const Block& block) {
  const auto& text = block.text;
  std::optional<std::size_t> previous_end;
  for (const auto& span : block.spans) {
    if (is_styled_value(span.style)) return true;
  }
  for (const auto& span : block.spans) {
    if (span.style.tag != Style::Bold && span.style.tag != Style::Italic) continue;
    if (previous_end && *previous_end >= span.range.start) return true;
    previous_end = span.range.end;
    if (span.range.start >= span.range.end) continue;
    std::string_view covered = std::string_view(text).substr(span.range.start, span.range.end - span.range.start);
    if (text::starts_with_white_space(covered) || text::ends_with_white_space(covered)) return true;
    if (!alphanumeric(char_at(text, span.range.start)) && span.range.start > 0 &&
        alphanumeric(char_before(text, span.range.start))) {
      return true;
    }
    if (!alphanumeric(char_before(text, span.range.end)) && span.range.end < text.size() &&
        alphanumeric(char_at(text, span.range.end))) {
      return true;
    }
  }
  return false;
}

struct OpenStyle {
  Style style;
  bool html_strike = false;
  friend bool operator==(const OpenStyle&, const OpenStyle&) = default;
};

void open_style(std::string& out, const OpenStyle& open, bool html) {
  const Style& s = open.style;
  switch (s.tag) {
    case Style::Underline: out += "<u>"; break;
    case Style::Bold: out += html ? "<strong>" : "**"; break;
    case Style::Italic: out += html ? "<em>" : "*"; break;
    case Style::Code: break;  // code spans are written whole
    case Style::Link: out += "["; break;
    case Style::Strikethrough: out += open.html_strike ? "<del>" : "~~"; break;
    case Style::Foreground: out += "<span style=\"color: " + s.color.hex() + "\">"; break;
    case Style::Background: out += "<span style=\"background-color: " + s.color.hex() + "\">"; break;
    case Style::FontSize: out += "<span style=\"font-size: " + std::to_string(s.size) + "%\">"; break;
  }
}

void close_style(std::string& out, const Style& s, bool html, bool html_strike, TableCell cell) {
  switch (s.tag) {
    case Style::Underline: out += "</u>"; break;
    case Style::Bold: out += html ? "</strong>" : "**"; break;
    case Style::Italic: out += html ? "</em>" : "*"; break;
    case Style::Code: break;  // never opened
    case Style::Link: {
      std::string target = escape_destination(s.url);
      if (cell == TableCell::Yes) target = replace_all(target, "|", "\\|");
      out += "](" + target + ")";
      break;
    }
    case Style::Strikethrough: out += html_strike ? "</del>" : "~~"; break;
    case Style::Foreground:
    case Style::Background:
    case Style::FontSize: out += "</span>"; break;
  }
}

std::string code_span(std::string_view t) {
  const std::string fence = code_fence(t, 1);
  const bool all_spaces = std::all_of(t.begin(), t.end(), [](char c) { return c == ' '; });
  const bool pad = !all_spaces && (t.front() == '`' || t.back() == '`' || t.front() == ' ' || t.back() == ' ');
  const std::string p = pad ? " " : "";
  return fence + p + std::string(t) + p + fence;
}

// A backslash or an entity where the paragraph would otherwise read as a
// list, a rule, a directive or an option line, or lose its outer spaces.
std::string escape_paragraph(std::string line) {
  auto follows_blank = [&](std::size_t at) { return at >= line.size() || line[at] == ' ' || line[at] == '\t'; };
  const std::string_view trimmed = text::trim_end(line);
  const bool rule_like = !line.empty() && line[0] == '-' &&
                         std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c == '-' || c == ' ' || c == '\t'; });
  const bool bullet_like = !line.empty() && (line[0] == '-' || line[0] == '+') && follows_blank(1);
  const bool directive_like = line.starts_with("::") || line.starts_with(";;");
  if (rule_like || bullet_like || directive_like) {
    line.insert(0, "\\");
  } else {
    std::size_t digits = 0;
    while (digits < line.size() && digits < 10 && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits >= 1 && digits <= 9 && digits < line.size() && (line[digits] == '.' || line[digits] == ')') &&
        follows_blank(digits + 1)) {
      line.insert(digits, "\\");
    }
  }
  std::size_t lead = 0;
  while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
  if (lead == line.size()) {
    std::string out;
    for (char c : line) out += c == ' ' ? "&#32;" : "&#9;";
    return out;
  }
  std::size_t trail = line.size();
  while (trail > lead && (line[trail - 1] == ' ' || line[trail - 1] == '\t')) --trail;
  std::string out;
  for (std::size_t i = 0; i < lead; ++i) out += line[i] == ' ' ? "&#32;" : "&#9;";
  out.append(line, lead, trail - lead);
  for (std::size_t i = trail; i < line.size(); ++i) out += line[i] == ' ' ? "&#32;" : "&#9;";
  return out;
}

std::string numbering_comment(structure::Numbering numbering) {
  switch (numbering) {
    case structure::Numbering::Decimal: return "";
    case structure::Numbering::Alphabetic: return "<!-- tsr-numbering:alphabetic -->";
    case structure::Numbering::Roman: return "<!-- tsr-numbering:roman -->";
  }
  return "";
}

std::string indent_lines(std::string_view text, std::string_view indent) {
  std::string out;
  std::size_t at = 0;
  bool first = true;
  while (at <= text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(at, nl - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!first) out += '\n';
    first = false;
    if (!line.empty()) {
      out += indent;
      out += line;
    }
    at = nl + 1;
  }
  return out;
}

}  // namespace

std::string escape_markdown(std::string_view text) {
  static constexpr std::string_view kSpecial = "\\`*_{}[]<>#~|!&";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string escape_destination(std::string_view text) {
  return replace_all(replace_all(replace_all(text, " ", "%20"), "(", "%28"), ")", "%29");
}

std::string code_fence(std::string_view text, std::size_t minimum) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max(minimum, longest + 1), '`');
}

std::string inline_markdown(const Block& block) { return inline_markdown_in(block, TableCell::No); }

std::string inline_markdown_in(const Block& block, TableCell cell) {
  const std::string& text = block.text;
  std::set<std::size_t> cuts = {0, text.size()};
  for (const auto& span : block.spans) {
    cuts.insert(span.range.start);
    cuts.insert(span.range.end);
  }
  for (const auto& embed : block.embeds) {
    cuts.insert(embed.offset);
    cuts.insert(embed.offset + kPlaceholder.size());
  }
  if (cuts.size() < 2) return {};
  const std::vector<std::size_t> bounds(cuts.begin(), cuts.end());
  const bool html = html_emphasis(block);
  const bool has_values = std::any_of(block.spans.begin(), block.spans.end(),
                                      [](const Span& s) { return is_styled_value(s.style); });

  auto html_strike = [&](const Span& span) {
    if (span.style.tag != Style::Strikethrough) return false;
    const auto [start, end] = span.range;
    if (has_values || start >= end) return true;
    if (!alphanumeric(char_at(text, start)) || !alphanumeric(char_before(text, end))) return true;
    if (start > 0 && alphanumeric(char_before(text, start))) return true;
    if (end < text.size() && alphanumeric(char_at(text, end))) return true;
    for (auto b : bounds) {
      if (b > start && b < end) return true;
    }
    return false;
  };

  std::string out;
  std::vector<OpenStyle> open;
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    const std::size_t a = bounds[k], b = bounds[k + 1];
    std::vector<OpenStyle> active;
    bool in_code = false;
    for (const auto& span : block.spans) {
      if (!(span.range.start <= a && a < span.range.end)) continue;
      if (span.style.tag == Style::Code) {
        in_code = true;
        continue;
      }
      active.push_back({span.style, html_strike(span)});
    }
    std::sort(active.begin(), active.end(), [](const OpenStyle& x, const OpenStyle& y) {
      if (auto c = x.style <=> y.style; c != 0) return c < 0;
      return x.html_strike < y.html_strike;
    });
    std::size_t common = 0;
    while (common < open.size() && common < active.size() && open[common] == active[common]) ++common;
    for (std::size_t i = open.size(); i-- > common;) close_style(out, open[i].style, html, open[i].html_strike, cell);
    for (std::size_t i = common; i < active.size(); ++i) open_style(out, active[i], html);
    open = std::move(active);

    const auto embed = std::find_if(block.embeds.begin(), block.embeds.end(),
                                    [a](const Embed& e) { return e.offset == a; });
    const std::string_view piece = std::string_view(text).substr(a, b - a);
    if (embed != block.embeds.end()) {
      out += embed_markdown(*embed);
    } else if (in_code) {
      if (cell == TableCell::No) {
        out += code_span(piece);
      } else {
        std::size_t at = 0;
        bool first = true;
        while (at <= piece.size()) {
          std::size_t nl = piece.find('\n', at);
          if (nl == std::string_view::npos) nl = piece.size();
          if (!first) out += "<br>";
          first = false;
          std::string_view line = piece.substr(at, nl - at);
          if (!line.empty()) out += code_span(replace_all(line, "|", "\\|"));
          at = nl + 1;
        }
      }
    } else if (block.kind.tag == BlockKind::Paragraph || cell == TableCell::Yes) {
      out += breaks_to_br(escape_markdown(piece));
    } else {
      out += escape_markdown(piece);
    }
  }
  for (std::size_t i = open.size(); i-- > 0;) close_style(out, open[i].style, html, open[i].html_strike, cell);
  return out;
}

std::string embed_markdown(const Embed& embed) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, embeds::Like>) {
          return "\xF0\x9F\x91\x8D " + std::to_string(e.count);
        } else if constexpr (std::is_same_v<T, embeds::Attachment>) {
          return "[" + escape_markdown(e.name) + "](" + escape_destination(e.name) + ")";
        } else if constexpr (std::is_same_v<T, embeds::Image>) {
          return "![Image](" + escape_destination(e.path) + ")";
        } else if constexpr (std::is_same_v<T, embeds::InlineImage>) {
          return "![Inline image](" + escape_destination(e.path) + ")";
        } else if constexpr (std::is_same_v<T, embeds::Table>) {
          return table_markdown(e.rows, &e.formatting);
        } else if constexpr (std::is_same_v<T, embeds::Media>) {
          return "[" + std::string(label(e.kind)) + "](" + escape_destination(e.target) + ")";
        } else if constexpr (std::is_same_v<T, embeds::Shape>) {
          return "[Shape](" + escape_destination(e.shape) + ")";
        } else {
          return "[Chart]\n" + table_markdown(e.rows, nullptr);
        }
      },
      embed.kind.value);
}

std::string table_markdown(const table::Rows& rows, const table::TableFormatting* formatting) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  std::vector<std::string> lines;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line = "| ";
    for (std::size_t c = 0; c < width; ++c) {
      if (c) line += " | ";
      const std::string cell = c < rows[r].size() ? rows[r][c] : std::string();
      if (formatting) {
        line += inline_markdown_in(formatting->block(r, c, cell), TableCell::Yes);
      } else {
        line += breaks_to_br(escape_markdown(cell));
      }
    }
    line += " |";
    lines.push_back(std::move(line));
    if (r == 0) {
      std::string separator = "| ";
      for (std::size_t c = 0; c < width; ++c) separator += c ? " | ---" : "---";
      separator += " |";
      lines.push_back(std::move(separator));
    }
  }
  if (formatting && !formatting->merges.empty()) {
    lines.emplace_back();
    std::string comment = "<!-- tsr-table-merges: ";
    for (std::size_t i = 0; i < formatting->merges.size(); ++i) {
      if (i) comment += " | ";
      comment += formatting->merges[i].display();
    }
    comment += " -->";
    lines.push_back(std::move(comment));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string Block::clipboard_text() const {
  std::string out = text;
  std::vector<const Embed*> ordered;
  for (const auto& e : embeds) ordered.push_back(&e);
  std::sort(ordered.begin(), ordered.end(), [](const Embed* a, const Embed* b) { return a->offset > b->offset; });
  for (const Embed* e : ordered) {
    if (e->offset + kPlaceholder.size() <= out.size()) out.replace(e->offset, kPlaceholder.size(), embed_markdown(*e));
  }
  return out;
}

namespace {

std::string block_line(const Block& block, std::uint64_t counter) {
  const std::string inline_text = inline_markdown(block);
  switch (block.kind.tag) {
    case BlockKind::Paragraph: return escape_paragraph(inline_text);
    case BlockKind::Heading: {
      const std::size_t hashes = block.kind.level == 0 ? 1 : std::min<std::size_t>(block.kind.level, 6);
      return std::string(hashes, '#') + " " + breaks_to_br(inline_text);
    }
    case BlockKind::Quote: {
      std::string out;
      std::size_t at = 0;
      bool first = true;
      while (at <= inline_text.size()) {
        std::size_t nl = inline_text.find('\n', at);
        if (nl == std::string::npos) nl = inline_text.size();
        if (!first) out += '\n';
        first = false;
        out += "> ";
        out.append(inline_text, at, nl - at);
        at = nl + 1;
      }
      return out;
    }
    case BlockKind::Code: {
      const std::string fence = code_fence(block.text, 3);
      return fence + "\n" + block.text + "\n" + fence;
    }
    case BlockKind::ListItem: return "- " + breaks_to_br(inline_text);
    case BlockKind::NumberedList:
      return std::to_string(counter) + ". " + breaks_to_br(inline_text) + numbering_comment(block.kind.numbering);
    case BlockKind::Task: return std::string("- [") + (block.kind.checked ? "x" : " ") + "] " + breaks_to_br(inline_text);
    case BlockKind::Toggle:
    case BlockKind::Image:
    case BlockKind::Table: return inline_text;
  }
  return inline_text;
}

struct Writer {
  const std::vector<Block>& blocks;
  std::vector<std::uint8_t> levels;
  std::vector<std::string> lines;

  // Blocks start..end at one level, each with its children nested under it.
  std::string section(std::size_t start, std::size_t end) const {
    std::vector<std::string> pieces;
    std::size_t p = start;
    while (p < end) {
      std::size_t child_end = p + 1;
      while (child_end < end && levels[child_end] > levels[p]) ++child_end;
      const std::string children = section(p + 1, child_end);
      const Block& block = blocks[p];
      if (block.kind.tag == BlockKind::Toggle) {
        pieces.push_back(std::string("<details") + (block.kind.open ? " open" : "") + ">\n<summary>" +
                         breaks_to_br(inline_markdown(block)) + "</summary>\n\n" + children + "\n\n</details>");
      } else if (children.empty()) {
        pieces.push_back(lines[p]);
      } else {
        std::size_t width = 2;
        if (block.kind.tag == BlockKind::NumberedList) {
          const std::size_t dot = lines[p].find(". ");
          width = dot == std::string::npos ? 3 : dot + 2;
        }
        pieces.push_back(lines[p] + "\n\n" + indent_lines(children, std::string(width, ' ')));
      }
      p = child_end;
    }
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i) out += "\n\n";
      out += pieces[i];
    }
    return out;
  }
};

}  // namespace

std::string Editor::to_markdown() const {
  Writer writer{blocks_, list_levels(blocks_), {}};
  std::array<std::optional<std::pair<structure::Numbering, std::uint64_t>>, 5> counters;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const Block& block = blocks_[i];
    const std::size_t level = std::min<std::size_t>(writer.levels[i], 4);
    for (std::size_t deeper = level + 1; deeper < counters.size(); ++deeper) counters[deeper].reset();
    std::uint64_t counter = 0;
    if (block.kind.tag == BlockKind::NumberedList) {
      auto& slot = counters[level];
      if (slot && slot->first == block.kind.numbering) {
        if (slot->second != ~std::uint64_t{0}) ++slot->second;
      } else {
        slot = std::pair{block.kind.numbering, std::max<std::uint64_t>(block.kind.start, 1)};
      }
      counter = slot->second;
    } else {
      counters[level].reset();
    }
    writer.lines.push_back(block_line(block, counter));
  }
  const std::size_t first = leading_separator_ && !blocks_.empty() ? 1 : 0;
  return writer.section(first, blocks_.size());
}

}  // namespace tsr_blocks
