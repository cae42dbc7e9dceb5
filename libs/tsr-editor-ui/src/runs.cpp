/*
 * Cuts a block's text into pieces that can each be drawn with one look, and spawns a text entity
 * for such a piece. cut_runs gathers the offsets where spans, embeds and, in code blocks, tokens
 * from code_tokens begin or end, and makes a run between neighbours. run_look works out font,
 * colours and decorations for a range from the spans that cover it, and spawn_styled_text_span
 * applies that look to the text. Offsets are bytes into the block's UTF-8 text.
 */
#include "tsr_editor_ui/render/runs.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "tsr_design/fonts.hpp"

namespace tsr_editor_ui::render {

namespace {

constexpr std::string_view kUiFamily = "Public Sans";
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// One list serves code in several languages, because code_tokens is not told which one it reads.
// Matching is case-sensitive, so "self" and "Self" are both listed.
constexpr std::array<std::string_view, 43> kKeywords = {
    "as",     "async", "await", "break", "const",  "continue", "crate",  "dyn",   "else",  "enum",   "false",
    "fn",     "for",   "if",    "impl",  "in",     "let",      "loop",   "match", "mod",   "move",   "mut",
    "pub",    "ref",   "return", "self", "Self",   "static",   "struct", "super", "trait", "true",   "type",
    "use",    "where", "while", "def",   "class",  "import",   "from",   "function", "var", "export"};

bool word_start(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool word_char(unsigned char c) { return word_start(c) || (c >= '0' && c <= '9'); }

// UTF-8 continuation bytes have the form 10xxxxxx, so an offset on one lies inside a character. In
// a two-byte "é", offset 1 is refused while 0 and 2 pass as the ends of the text.
bool char_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Replaces the weight, and the "wght" axis the UI fonts carry with it.
void set_weight(ui::TextFont& font, float weight) {
  font.weight = weight;
  const std::size_t at = font.axes.find("\"wght\" ");
  if (at == std::string::npos) return;
  // The setting runs to the next comma or to the end of the string, so other axes survive: "wght"
  // 400,"opsz" 14 at weight 700 becomes "wght" 700,"opsz" 14.
  std::size_t end = font.axes.find(',', at);
  if (end == std::string::npos) end = font.axes.size();
  font.axes.replace(at, end - at, "\"wght\" " + std::to_string(static_cast<int>(weight)));
}

}  // namespace

std::pair<ui::TextFont, ui::LineHeight> font(std::string_view family, float size, float line_height) {
  ui::TextFont f;
  if (family == kUiFamily) {
    f = tsr_design::tokens::pixel_font(size);
  } else {
    f.family = "\"" + std::string(family) + "\"";
    f.size = ui::Val::px(size);
  }
  return {f, ui::LineHeight::px(line_height)};
}

// A single pass whose tokens come out in order and never overlap. Numbers, punctuation and plain
// names give no token.
std::vector<CodeToken> code_tokens(std::string_view text) {
  std::vector<CodeToken> out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A single quote opens a string only if another stands two bytes on, so 'a' is a string but
    // the lifetime in &'a str is not.
    const bool quote = c == '"' || (c == '\'' && i + 2 < n && text[i + 2] == '\'');
    if (quote) {
      // A backslash skips the byte after it too, so an escaped quote does not end the string.
      std::size_t j = i + 1;
      while (j < n && text[j] != static_cast<char>(c)) j += text[j] == '\\' ? 2 : 1;
      // After a trailing backslash j can be n + 1. Any j at or past n means the string was not
      // closed, and the token then runs to the end of the text.
      const std::size_t end = j < n ? j + 1 : n;
      out.push_back({i, end, TokenClass::String});
      i = end;
      continue;
    }
    if (word_start(c)) {
      std::size_t j = i + 1;
      while (j < n && word_char(static_cast<unsigned char>(text[j]))) ++j;
      const std::string_view word = text.substr(i, j - i);
      // Keywords are tested first, so if( is a keyword and not a call. A call needs "(" or "!("
      // directly after the name, as in println!(.
      if (std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end()) {
        out.push_back({i, j, TokenClass::Keyword});
      } else if (j < n && (text[j] == '(' || (text[j] == '!' && j + 1 < n && text[j + 1] == '('))) {
        out.push_back({i, j, TokenClass::Call});
      }
      // Skips the whole word even when it gave no token, or the tail of "elif" would be read again
      // as the keyword "if".
      i = j;
      continue;
    }
    ++i;
  }
  return out;
}

std::vector<TextRun> cut_runs(const tsr_blocks::Block& block) {
  const std::string_view text = block.text;
  // With both ends as cuts the runs reach over the whole text: 10 bytes with a span at 2..5 give
  // 0-2, 2-5 and 5-10. Empty text leaves a single cut and so no runs.
  std::vector<std::size_t> cuts{0, text.size()};
  for (const auto& s : block.spans) {
    cuts.push_back(s.range.start);
    cuts.push_back(s.range.end);
  }
  for (const auto& e : block.embeds) {
    cuts.push_back(e.offset);
    cuts.push_back(e.offset + tsr_blocks::kPlaceholder.size());
  }
  std::vector<CodeToken> tokens;
  const bool code = block.kind.tag == tsr_blocks::BlockKind::Code;
  if (code) tokens = code_tokens(text);
  for (const auto& t : tokens) {
    cuts.push_back(t.start);
    cuts.push_back(t.end);
  }
  std::sort(cuts.begin(), cuts.end());
  // unique drops only neighbouring duplicates, hence the sort before it. A duplicate left in would
  // make an empty run.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<TextRun> runs;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const std::size_t a = cuts[k], b = cuts[k + 1];
    if (b > text.size() || !char_boundary(text, a) || !char_boundary(text, b)) continue;
    TextRun r{a, b, std::nullopt, std::nullopt};
    // The run stores the embed's index in block.embeds, found by its start offset.
    for (std::size_t e = 0; e < block.embeds.size(); ++e)
      if (block.embeds[e].offset == a) {
        r.embed = e;
        break;
      }
    // Token edges are cuts as well, so a run lies wholly inside a token or wholly outside it, and
    // the first match is the only one.
    if (code)
      for (const auto& t : tokens)
        if (t.start <= a && t.end >= b) {
          r.token = t.cls;
          break;
        }
    runs.push_back(r);
  }
  return runs;
}

RunLook run_look(const tsr_blocks::Block& block, std::size_t start, std::size_t end, ui::TextFont font,
                 ui::LineHeight line_height, ui::Color color, float block_font_size, float block_line_height,
                 const style::EditorStyle& style) {
  RunLook look{std::move(font), line_height, color, std::nullopt, false, false};
  // A checked task is struck through whatever spans it has.
  look.strikethrough = block.kind.tag == tsr_blocks::BlockKind::Task && block.kind.checked;
  std::optional<float> scale;
  for (const auto& span : block.spans) {
    // A span that covers only part of the range is ignored, so callers should pass ranges cut at
    // span edges, as cut_runs makes them. Covering spans apply in stored order, and the later one
    // wins where two set the same property.
    if (span.range.start > start || span.range.end < end) continue;
    using S = tsr_blocks::Style;
    switch (span.style.tag) {
      case S::Underline: look.underline = true; break;
      case S::Bold: set_weight(look.font, 700); break;
      case S::Italic: look.font.italic = true; break;
      case S::Code: {
        const float size = look.font.size.unit == ui::Val::Unit::Px ? look.font.size.value : block_font_size;
        look.font.family = "\"Fira Mono\"";
        look.font.axes.clear();
        look.font.features.clear();
        // Code text is 2 px smaller but not below 9: 16 becomes 14, and 10 becomes 9.
        look.font.size = ui::Val::px(std::max(size - 2, 9.0f));
        break;
      }
      case S::Link:
        look.color = style.link;
        look.underline = true;
        break;
      case S::Strikethrough: look.strikethrough = true; break;
      case S::Foreground: {
        const auto c = span.style.color.components();
        look.color = ui::Color::srgba(c[0], c[1], c[2], c[3]);
        break;
      }
      case S::Background: {
        const auto c = span.style.color.components();
        look.background = ui::Color::srgba(c[0], c[1], c[2], c[3]);
        break;
      }
      case S::FontSize:
        // The size is a percentage held to 10..400, so 150 gives 1.5.
        scale = static_cast<float>(std::clamp<int>(span.style.size, 10, 400)) / 100.0f;
        break;
    }
  }
  // Applied after the loop so that it wins over the code size whatever the span order. At 150% a
  // 16 px block gives 24 px, also where a code span had set 14.
  if (scale) {
    look.font.size = ui::Val::px(block_font_size * *scale);
    look.line_height = ui::LineHeight::px(block_line_height * *scale);
  }
  return look;
}

void spawn_styled_text_span(ecs::World& world, ecs::Entity text, const tsr_blocks::Block& block, std::size_t start,
                            std::size_t end, const ui::TextFont& font, ui::LineHeight line_height, ui::Color color,
                            float block_font_size, float block_line_height, const style::EditorStyle& style) {
  const std::string_view all = block.text;
  if (start > end || end > all.size() || !char_boundary(all, start) || !char_boundary(all, end)) return;
  RunLook look = run_look(block, start, end, font, line_height, color, block_font_size, block_line_height, style);
  std::string piece(all.substr(start, end - start));
  // Done after run_look, whose offsets refer to the block's own text. Each search starts behind
  // the character just put in.
  for (std::size_t at = piece.find(tsr_blocks::kPlaceholder); at != std::string::npos;
       at = piece.find(tsr_blocks::kPlaceholder, at + kZeroWidthSpace.size()))
    piece.replace(at, tsr_blocks::kPlaceholder.size(), kZeroWidthSpace);
  // Has to be read before the spawn below moves look.font away.
  const ui::LetterSpacing spacing = tsr_design::tokens::ui_letter_spacing(look.font);
  const ecs::Entity span = world.spawn(ui::TextSpan{std::move(piece)}, std::move(look.font), look.line_height,
                                       spacing, ui::TextColor{look.color}, ecs::ChildOf{text});
  if (look.background) world.insert(span, ui::TextBackgroundColor{*look.background});
  if (look.underline) world.insert(span, ui::Underline{});
  if (look.strikethrough) world.insert(span, ui::Strikethrough{});
}

}  // namespace tsr_editor_ui::render
