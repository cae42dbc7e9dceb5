/*
 * Converts document blocks, source code and table cells into what layout needs: styled text runs,
 * list items, marker texts and column alignment hints. For a block, block_runs cuts the text at
 * span and embed edges, styled works out the look of a piece, apply_case changes its letters and
 * add_run joins neighbours that look alike. block_text_block wraps the runs with flow, alignment
 * and line height, and list_items does this over a range of blocks. Positions in the text are byte
 * offsets into UTF-8.
 */
#include "tsr_deck/runs.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "text.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/syntax/token.hpp"

namespace tsr_deck::layout {
namespace {

constexpr std::string_view kPlaceholder = "\xEF\xBF\xBC";  // U+FFFC
constexpr std::size_t kPlaceholderBytes = kPlaceholder.size();

std::string without_placeholders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (true) {
    const auto at = text.find(kPlaceholder, from);
    // With no placeholder left, this appends the rest of the text and the loop ends.
    out.append(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + kPlaceholderBytes;
  }
  return out;
}

deck_model::Color color_of(const tsr_blocks::InlineColor& c) {
  const auto v = c.components();
  return deck_model::Color::rgba(v[0], v[1], v[2], v[3]);
}

// Joins the text to the last run when the styles are equal, so cuts that change nothing visible
// don't split the text.
void add_run(std::vector<TextRun>& runs, std::string text, const TextStyle& style) {
  if (!runs.empty() && runs.back().style == style) {
    runs.back().text += text;
    return;
  }
  runs.push_back(TextRun{std::move(text), style});
}

// Gives the style for one piece of a block. The piece must not straddle a span edge, because a
// span counts only when it covers the piece completely; block_runs makes its cuts with that in
// mind. Code blocks take the base style unchanged.
TextStyle styled(const tsr_blocks::Block& block, std::size_t start, std::size_t end, const TextStyle& base,
                 const look::Look& look) {
  using tsr_blocks::Style;
  TextStyle style = base;
  if (block.kind.tag == tsr_blocks::BlockKind::Code) return style;
  std::optional<deck_model::Color> foreground, background;
  std::optional<std::uint16_t> percent;
  for (const auto& span : block.spans) {
    if (span.range.start > start || span.range.end < end) continue;
    switch (span.style.tag) {
      case Style::Underline: style.underline = true; break;
      case Style::Bold:
        // Bold raises the weight to at least 700 but does not lighten a base that is already
        // heavier, such as 900.
        style.weight = std::max(style.weight, 700.0F);
        if (look.strong) style.color = *look.strong;
        break;
      case Style::Italic:
        if (look.emphasis_italic) style.italic = true;
        if (look.emphasis) style.color = *look.emphasis;
        break;
      case Style::Code:
        style.family = look.code_font.value_or("monospace");
        if (look.inline_code) style.color = *look.inline_code;
        // A background already in the style is kept; the tint is for inline code that has none.
        if (!style.background) {
          style.background = look.inline_code_background.value_or(look::with_alpha(look.accent, 0.14F));
        }
        break;
      case Style::Link:
        style.color = look.accent;
        style.underline = true;
        style.link = span.style.url;
        break;
      case Style::Strikethrough: style.strikethrough = true; break;
      case Style::Foreground: foreground = color_of(span.style.color); break;
      case Style::Background: background = color_of(span.style.color); break;
      case Style::FontSize: percent = span.style.size; break;
    }
  }
  // Explicit colours and sizes are applied after the loop so that they win over link, bold or code
  // colours whatever the order of the spans. Among spans of the same kind, the last one counts.
  if (foreground) style.color = *foreground;
  if (background) style.background = *background;
  // The percentage applies to the base size and is held to 10 to 400, so 150 on a size of 40 gives
  // 60.
  if (percent) style.size *= std::clamp(static_cast<float>(*percent), 10.0F, 400.0F) / 100.0F;
  return style;
}

// Works on a string because the uppercase form of one code point can be several.
void append_upper(std::string& out, char32_t c) {
  std::string one;
  text::append_utf8(one, c);
  out += text::unicode_upper(one);
}

}  // namespace

// word_start carries over from one run to the next. When styling splits "hello" into "he" and
// "llo", the results are "He" and "llo", not "He" and "Llo". Start it as true for new text. Only
// the capitalize case reads or changes it, and unknown case names return the input as it is.
std::string apply_case(std::string_view input, std::string_view case_name, bool& word_start) {
  if (case_name == "upper") return text::unicode_upper(input);
  if (case_name == "lower") return text::unicode_lower(input);
  if (case_name != "capitalize") return std::string(input);
  std::string out;
  out.reserve(input.size());
  for (std::size_t at = 0; at < input.size();) {
    const auto d = text::decode(input, at);
    if (word_start && text::is_alphabetic(d.cp)) {
      append_upper(out, d.cp);
    } else {
      out.append(input.substr(at, d.len));
    }
    // Only white space begins a new word, so "well-known" becomes "Well-known", and the bracket in
    // "(note" uses up the word start.
    word_start = text::is_whitespace(d.cp);
    at += d.len;
  }
  return out;
}

// Cuts the text so that the style is constant between two neighbouring cuts. For "abcdef" with a
// bold span from 2 to 4, the cuts are 0, 2, 4 and 6, which makes three runs.
std::vector<TextRun> block_runs(const tsr_blocks::Block& block, const TextStyle& base, std::string_view case_name,
                                const look::Look& look) {
  const std::string_view whole = block.text;
  const std::size_t length = whole.size();
  // Offsets past the end or inside a multi-byte character are ignored, since a cut there would
  // fail or break the character.
  const auto usable = [&](std::size_t at) { return at <= length && block.is_char_boundary(at); };
  std::vector<std::size_t> cuts{0, length};
  if (block.kind.tag != tsr_blocks::BlockKind::Code) {
    for (const auto& span : block.spans) {
      if (usable(span.range.start)) cuts.push_back(span.range.start);
      if (usable(span.range.end)) cuts.push_back(span.range.end);
    }
  }
  for (const auto& embed : block.embeds) {
    if (usable(embed.offset)) cuts.push_back(embed.offset);
    if (usable(embed.offset + kPlaceholderBytes)) cuts.push_back(embed.offset + kPlaceholderBytes);
  }
  std::ranges::sort(cuts);
  // Duplicates have to go after sorting, as unique compares neighbours. Empty text leaves the
  // single cut 0, so the loop below makes no runs.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  std::vector<TextRun> runs;
  bool word_start = true;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::size_t start = cuts[i], end = cuts[i + 1];
    const auto segment = whole.substr(start, end - start);
    // A placeholder stays in the text when an inline image starts exactly at this piece; elsewhere
    // it is removed. The cuts on both sides of an embed give the placeholder a piece of its own.
    const bool inline_image = std::ranges::any_of(block.embeds, [&](const tsr_blocks::Embed& e) {
      return e.offset == start && e.kind.is<tsr_blocks::EmbedKind::InlineImage>();
    });
    std::string piece = inline_image ? std::string(segment) : without_placeholders(segment);
    if (piece.empty()) continue;
    const TextStyle style = styled(block, start, end, base, look);
    add_run(runs, apply_case(piece, case_name, word_start), style);
  }
  return runs;
}

std::vector<TextRun> code_runs(std::string_view code, syntax::Language language, const TextStyle& element,
                               const syntax::CodeTheme& theme) {
  // Placeholders are removed before tokenizing because the token offsets are used to cut this same
  // cleaned string.
  const std::string clean = without_placeholders(code);
  std::vector<TextRun> runs;
  for (const auto& token : syntax::tokenize(clean, language)) {
    TextStyle style = element;
    // Plain tokens keep the colour of the element instead of one from the theme.
    if (token.kind != syntax::Token::Plain) style.color = theme.color(token.kind);
    if (theme.is_bold(token.kind)) style.weight = std::max(element.weight, 700.0F);
    style.italic = element.italic || theme.is_italic(token.kind);
    add_run(runs, clean.substr(token.start, token.end - token.start), style);
  }
  return runs;
}

// Copies the bytes from start up to but not including end, keeping the style of the runs they come
// from. With runs "Hello" and "World", 3 to 7 gives "lo" and "Wo". A range beyond the text is
// clipped, but both offsets must lie on character boundaries. Line height is carried over, while
// flow and alignment are left at their defaults.
TextBlock slice_block(const TextBlock& block, std::size_t start, std::size_t end) {
  TextBlock out;
  out.line_height = block.line_height;
  std::size_t at = 0;
  for (const auto& run : block.runs) {
    const std::size_t run_start = at, run_end = at + run.text.size();
    at = run_end;
    const std::size_t from = std::max(run_start, start), to = std::min(run_end, end);
    if (from >= to) continue;
    out.runs.push_back(TextRun{run.text.substr(from - run_start, to - from), run.style});
  }
  return out;
}

TextBlock plain(std::string text, const TextStyle& style, deck_model::TextAlign align) {
  TextBlock out = TextBlock::plain(std::move(text), style);
  out.align = align;
  return out;
}

TextBlock block_text_block(const tsr_blocks::Block& block, const TextStyle& base, std::string_view case_name,
                           const look::Look& look, const BlockSettings& settings) {
  TextBlock out;
  out.runs = block_runs(block, base, case_name, look);
  // An empty block still gets one empty run, so that its base style is not lost.
  if (out.runs.empty()) out.runs.push_back(TextRun{std::string(), base});
  out.flow = settings.flow;
  out.align = settings.align;
  out.line_height = settings.line_height;
  return out;
}

std::vector<lists::Item> list_items(std::span<const tsr_blocks::Block> blocks, std::size_t first_block,
                                    std::size_t end_block, std::size_t first_index, const TextStyle& base,
                                    std::string_view case_name, const look::Look& look,
                                    const BlockSettings& settings) {
  std::vector<lists::Item> items;
  BlockSettings start_aligned = settings;
  // List items are aligned to the start whatever the settings say; the rest of the settings apply.
  start_aligned.align = deck_model::TextAlign::Start;
  end_block = std::min(end_block, blocks.size());
  for (std::size_t i = first_block; i < end_block; ++i) {
    items.push_back(lists::Item{block_text_block(blocks[i], base, case_name, look, start_aligned),
                                first_index + (i - first_block)});
  }
  return items;
}

// The named layouts answer false, and any other name, even an unknown one, answers true.
bool draws_block_markers(std::string_view layout) {
  static constexpr std::array<std::string_view, 9> kNamed{"flow",    "cards",    "agenda", "spotlight", "process",
                                                          "timeline", "cloud", "bento",  "stairs"};
  return std::ranges::find(kNamed, layout) == kNamed.end();
}

std::vector<std::string> number_texts(std::uint64_t first, std::uint64_t last) {
  std::vector<std::string> out;
  for (std::uint64_t n = first; n <= last; ++n) {
    out.push_back(std::to_string(n));
    // Both ends are included, so without this break n would wrap to zero at the largest value and
    // the loop would not end.
    if (n == UINT64_MAX) break;
  }
  return out;
}

// A column is numeric when at least one cell in the row range has text and all such cells pass
// is_number. Blank cells and rows too short for the column are skipped. Entry 0 of the result
// stands for first_column, not for column 0 of the table.
std::vector<bool> numeric_columns(const tsr_blocks::table::Rows& rows, std::size_t first_column,
                                  std::size_t end_column, std::size_t first_row, std::size_t end_row,
                                  bool numeric_alignment) {
  std::vector<bool> out;
  end_row = std::min(end_row, rows.size());
  for (std::size_t column = first_column; column < end_column; ++column) {
    bool numeric = numeric_alignment;
    bool any = false;
    for (std::size_t row = first_row; numeric && row < end_row; ++row) {
      if (column >= rows[row].size()) continue;
      const auto cell = text::trim(rows[row][column]);
      if (cell.empty()) continue;
      any = true;
      if (!is_number(cell)) numeric = false;
    }
    out.push_back(numeric && any);
  }
  return out;
}

// Takes the largest value that still fits until nothing is left; the table must stay in descending
// order with the subtractive pairs included. 1994 gives m, cm, xc, iv, so "mcmxciv". Zero and
// numbers from 4000 up are returned as decimal digits.
std::string roman(std::uint64_t count) {
  if (count == 0 || count >= 4000) return std::to_string(count);
  static constexpr std::array<std::pair<std::uint64_t, std::string_view>, 13> kPairs{{{1000, "m"},
                                                                                       {900, "cm"},
                                                                                       {500, "d"},
                                                                                       {400, "cd"},
                                                                                       {100, "c"},
                                                                                       {90, "xc"},
                                                                                       {50, "l"},
                                                                                       {40, "xl"},
                                                                                       {10, "x"},
                                                                                       {9, "ix"},
                                                                                       {5, "v"},
                                                                                       {4, "iv"},
                                                                                       {1, "i"}}};
  std::string out;
  for (const auto& [value, digits] : kPairs) {
    while (count >= value) {
      out += digits;
      count -= value;
    }
  }
  return out;
}

std::string letters(std::uint64_t count) {
  std::string out;
  while (count > 0) {
    // There is no letter for zero, so one is taken off before each digit: 26 gives "z" and 27
    // gives "aa". For 28, 27 yields 'b' and leaves 1, which yields 'a', making "ab". A count of 0
    // gives an empty string.
    --count;
    out.insert(out.begin(), static_cast<char>('a' + count % 26));
    count /= 26;
  }
  return out;
}

// Strips signs, currency marks and opening brackets from the front and units from the back, then
// accepts digits with separators. "($1,200)" is reduced to "1,200" and passes, while "12-14" fails
// on the dash. The grouping is not checked, so "1.2.3" passes too.
bool is_number(std::string_view input) {
  static constexpr std::array<char32_t, 9> kLeading{U'+', U'-', U'\u2212', U'\u00B1', U'$',
                                                    U'\u20AC', U'\u00A3', U'\u00A5', U'('};
  static constexpr std::array<char32_t, 9> kTrailing{U'%', U')', U'k', U'K', U'M', U'B', U'\u00D7', U'x', U'*'};
  auto t = text::trim(input);
  while (!t.empty()) {
    const auto d = text::decode(t, 0);
    if (std::ranges::find(kLeading, d.cp) == kLeading.end()) break;
    t.remove_prefix(d.len);
  }
  text::Decoded last{};
  while (text::decode_before(t, t.size(), last) && std::ranges::find(kTrailing, last.cp) != kTrailing.end()) {
    t.remove_suffix(last.len);
  }
  // Trims again because removing a unit can expose a space, as in "12 k".
  t = text::trim(t);
  // At least one digit is required, or a cell holding nothing but a dash or a full stop would
  // count as a number.
  if (t.empty() || std::ranges::none_of(t, [](char c) { return c >= '0' && c <= '9'; })) return false;
  for (std::size_t at = 0; at < t.size();) {
    const auto d = text::decode(t, at);
    const char32_t c = d.cp;
    const bool allowed = (c >= U'0' && c <= U'9') || c == U' ' || c == U'\'' || c == U',' || c == U'.' ||
                         c == U'\u202F' || c == U'\u2009';
    if (!allowed) return false;
    at += d.len;
  }
  return true;
}

}  // namespace tsr_deck::layout
