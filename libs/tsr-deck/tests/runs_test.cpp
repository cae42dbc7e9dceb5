/*
 * Checks how blocks become styled text runs, and the helpers around that: letter case, code
 * colours, slicing, list counters, numeric table cells and list items. Block text is cut at span
 * edges, each piece gets its style from the base style and the look, and neighbours with equal
 * styles join again. Most tests build a block with paragraph, pass it through block_runs and
 * compare texts or styles.
 */
#include "tsr_deck/runs.hpp"

#include <gtest/gtest.h>

namespace tsr_deck::layout {
namespace {

using deck_model::Color;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Span;
using tsr_blocks::Style;

// Span ranges are half open: {0, 2} over "hello" covers "he".
Block paragraph(std::string text, std::vector<Span> spans = {}) {
  Block b(1, BlockKind::Paragraph, std::move(text));
  b.spans = std::move(spans);
  return b;
}

// Drops the styles, so a comparison shows only where the text was cut.
std::vector<std::string> texts(const std::vector<TextRun>& runs) {
  std::vector<std::string> out;
  for (const auto& r : runs) out.push_back(r.text);
  return out;
}

look::Look plain_look() {
  look::Look l;
  l.accent = Color::hex(0x007AFF);
  return l;
}

TEST(BlockRuns, SpansCutAndMerge) {
  const TextStyle base;
  const auto look = plain_look();
  // A bold span over half a word makes two runs.
  EXPECT_EQ(texts(block_runs(paragraph("hello", {{{0, 2}, Style::Bold}}), base, "", look)),
            (std::vector<std::string>{"he", "llo"}));
  // Two adjacent spans with the same effect give one run.
  EXPECT_EQ(texts(block_runs(paragraph("hello", {{{0, 2}, Style::Bold}, {{2, 5}, Style::Bold}}), base, "", look)),
            (std::vector<std::string>{"hello"}));
  // In code blocks no span applies.
  Block code(1, BlockKind::Code, "let x");
  // The span would make "let" bold in a paragraph; here the text must stay one run in the base
  // style.
  code.spans = {{{0, 3}, Style::Bold}};
  const auto code_runs_ = block_runs(code, base, "", look);
  ASSERT_EQ(code_runs_.size(), 1u);
  EXPECT_EQ(code_runs_[0].style, base);
}

TEST(BlockRuns, InlineStyles) {
  TextStyle base;
  base.size = 40;
  auto look = plain_look();
  look.strong = Color::hex(0x112233);
  // Both spans cover the same range, so their effects add up in one run. The colour for strong
  // text is set as well, to show that the link's accent replaces it.
  const auto bold_link =
      block_runs(paragraph("go", {{{0, 2}, Style::Bold}, {{0, 2}, Style::link("https://x")}}), base, "", look);
  ASSERT_EQ(bold_link.size(), 1u);
  EXPECT_EQ(bold_link[0].style.weight, 700.0F);
  EXPECT_TRUE(bold_link[0].style.underline);
  EXPECT_EQ(bold_link[0].style.color, look.accent) << "the link's accent follows bold";
  EXPECT_EQ(bold_link[0].style.link, "https://x");

  // The link comes after the foreground in the list and still does not override it, so the order
  // of spans does not decide the colour.
  const auto coloured = block_runs(
      paragraph("go", {{{0, 2}, Style::foreground({255, 0, 0, 255})}, {{0, 2}, Style::link("u")}}), base, "", look);
  EXPECT_EQ(coloured[0].style.color, Color::rgba(1, 0, 0, 1)) << "a foreground wins over the accent";

  struct Case {
    std::uint16_t percent;
    float size;
  };
  // The percentage is held between 10 and 400 before it scales the base size of 40: 5 gives 4,
  // 1000 gives 160 and 150 gives 60.
  for (const Case c : {Case{5, 4.0F}, Case{1000, 160.0F}, Case{150, 60.0F}}) {
    const auto runs = block_runs(paragraph("a", {{{0, 1}, Style::font_size(c.percent)}}), base, "", look);
    EXPECT_EQ(runs[0].style.size, c.size) << c.percent;
  }

  const auto code = block_runs(paragraph("x", {{{0, 1}, Style::Code}}), base, "", look);
  EXPECT_EQ(code[0].style.family, "monospace");
  EXPECT_EQ(code[0].style.background, look::with_alpha(look.accent, 0.14F));

  // With this switch off an italic span leaves the text upright.
  look.emphasis_italic = false;
  EXPECT_FALSE(block_runs(paragraph("x", {{{0, 1}, Style::Italic}}), base, "", look)[0].style.italic);
}

TEST(BlockRuns, Placeholders) {
  const TextStyle base;
  const auto look = plain_look();
  // The literal is split before "b" because a hex escape takes every hex digit that follows, and b
  // is one. The three bytes are U+FFFC, the placeholder for an embed: a chart's is removed from
  // the text, an inline image's stays to hold its position.
  Block chart = paragraph("a\xEF\xBF\xBC" "b");
  chart.embeds = {{1, 1, tsr_blocks::EmbedKind::Chart{}}};
  EXPECT_EQ(texts(block_runs(chart, base, "", look)), (std::vector<std::string>{"ab"}));
  Block image = paragraph("a\xEF\xBF\xBC" "b");
  image.embeds = {{1, 1, tsr_blocks::EmbedKind::InlineImage{"p.png"}}};
  EXPECT_EQ(texts(block_runs(image, base, "", look)), (std::vector<std::string>{"a\xEF\xBF\xBC" "b"}));
  EXPECT_TRUE(block_runs(paragraph(""), base, "", look).empty());
  const auto empty = block_text_block(paragraph(""), base, "", look, {});
  ASSERT_EQ(empty.runs.size(), 1u) << "an empty block still takes a line";
  EXPECT_EQ(empty.runs[0].text, "");
}

TEST(ApplyCase, Modes) {
  struct Case {
    std::string_view text, mode, want;
  };
  // "capitalize" raises the first letter of a word and leaves the rest, so "HELLO" stays. A word
  // starts after white space, and its first character settles it: the apostrophe in "'tis" and the
  // digit in "1st" use up the start. Upper case can lengthen the text, as in ß to SS.
  const Case cases[] = {
      {"straße", "upper", "STRASSE"},
      {"ÀB", "lower", "àb"},
      {"hello world", "capitalize", "Hello World"},
      {"HELLO", "capitalize", "HELLO"},
      {"  two spaces", "capitalize", "  Two Spaces"},
      {"1st place", "capitalize", "1st Place"},
      {"'tis 3d", "capitalize", "'tis 3d"},
      {"ß", "capitalize", "SS"},
      {"as written", "none", "as written"},
  };
  for (const auto& c : cases) {
    // Read and written by apply_case: true means the next character begins a word. It is set again
    // for every case so that none inherits the last one's end.
    bool start = true;
    EXPECT_EQ(apply_case(c.text, c.mode, start), c.want) << c.text << " " << c.mode;
  }
  // The word start carries across runs of one block.
  const auto runs = block_runs(paragraph("hello world", {{{0, 2}, Style::Bold}}), TextStyle{}, "capitalize",
                               plain_look());
  // The cut falls inside a word, so the second run must begin with a small "l", while "world"
  // still gets its capital.
  EXPECT_EQ(texts(runs), (std::vector<std::string>{"He", "llo World"}));
}

TEST(CodeRuns, TokensTakeTheTheme) {
  syntax::CodeTheme theme = syntax::code_theme("monokai");
  // One bit per token kind, so only keywords turn bold.
  theme.bold = 1U << static_cast<unsigned>(syntax::Token::Keyword);
  TextStyle element;
  element.color = Color::hex(0xABCDEF);
  const auto runs = code_runs("let\xEF\xBF\xBC x", syntax::Language::Rust, element, theme);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "let");
  EXPECT_EQ(runs[0].style.weight, 700.0F);
  EXPECT_EQ(runs[0].style.color, theme.color(syntax::Token::Keyword));
  EXPECT_EQ(runs[1].style.color, element.color) << "plain tokens keep the element's colour";
  std::string all;
  for (const auto& r : runs) all += r.text;
  // The pieces join to the source without its embed placeholder.
  EXPECT_EQ(all, "let x");
}

TEST(SliceBlock, CutsAcrossRuns) {
  TextStyle bold;
  bold.weight = 700;
  TextBlock block;
  block.runs = {{"hello ", {}}, {"world", bold}};
  block.line_height = 1.5F;
  block.align = deck_model::TextAlign::Center;
  block.flow.columns = 2;
  // Offsets count over the joined text "hello world": 3 to 8 takes "lo " from the first run and
  // "wo" from the second, each with its own style. Line height is carried over, alignment and
  // columns are not.
  const auto cut = slice_block(block, 3, 8);
  EXPECT_EQ(cut.runs, (std::vector<TextRun>{{"lo ", {}}, {"wo", bold}}));
  EXPECT_EQ(cut.line_height, 1.5F);
  EXPECT_EQ(cut.align, deck_model::TextAlign::Start);
  EXPECT_TRUE(cut.flow.is_default());
}

TEST(Counters, RomanAndLetters) {
  // Roman numerals cover 1 to 3999; numbers outside fall back to plain digits.
  const std::pair<std::uint64_t, std::string_view> romans[] = {
      {1994, "mcmxciv"}, {4, "iv"}, {3999, "mmmcmxcix"}, {4000, "4000"}, {0, "0"}};
  for (const auto& [n, want] : romans) EXPECT_EQ(roman(n), want) << n;
  // There is no letter for zero, so 26 is "z" and 27 = 26 + 1 is "aa". 702 = 26 * 26 + 26 is the
  // last pair, "zz".
  const std::pair<std::uint64_t, std::string_view> alpha[] = {
      {0, ""}, {1, "a"}, {26, "z"}, {27, "aa"}, {52, "az"}, {53, "ba"}, {702, "zz"}, {703, "aaa"}};
  for (const auto& [n, want] : alpha) EXPECT_EQ(letters(n), want) << n;
  // Both ends are included, and a range that ends before it starts gives nothing.
  EXPECT_EQ(number_texts(9, 11), (std::vector<std::string>{"9", "10", "11"}));
  EXPECT_EQ(number_texts(5, 5), (std::vector<std::string>{"5"}));
  EXPECT_TRUE(number_texts(6, 5).empty());
}

TEST(IsNumber, Cells) {
  // Currency, grouping, signs, brackets and percent may surround the digits, but at least one
  // digit is needed, so "$" alone fails. A trailing "x" passes; a unit such as "kg" or an exponent
  // does not.
  const std::pair<std::string_view, bool> cases[] = {
      {"$1,234.50", true},  {"\u221212 %", true}, {"(3)", true},   {"12kg", false},
      {"N/A", false},       {"", false},          {"$", false},    {"1\u202F000", true},
      {"3.5 %", true},      {"12x", true},        {"1e5", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(is_number(text), want) << text;
}

TEST(TableColumns, NumericOnlyWithAValue) {
  // Columns 0 to 3 are judged over rows 1 to 4, past the header. Blank or absent cells are
  // skipped: the first column holds only numbers, the second fails on "n/a", and the third has no
  // value and so is not numeric. With the last argument false no column counts.
  const tsr_blocks::table::Rows rows = {{"head", "head", "head"}, {"12", "12", ""}, {"", "n/a", " "}, {"3.5 %"}};
  EXPECT_EQ(numeric_columns(rows, 0, 3, 1, 4, true), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(numeric_columns(rows, 0, 3, 1, 4, false), (std::vector<bool>{false, false, false}));
}

TEST(ListLayouts, ItemsAndMarkers) {
  EXPECT_FALSE(draws_block_markers("cards"));
  EXPECT_TRUE(draws_block_markers("numbered"));
  const std::vector<Block> blocks = {paragraph("a"), paragraph("b"), paragraph("c")};
  BlockSettings centred;
  centred.align = deck_model::TextAlign::Center;
  // Blocks 1 and 2 become items numbered from 4. The centred setting is not passed on to the item
  // text.
  const auto items = list_items(blocks, 1, 3, 4, TextStyle{}, "", plain_look(), centred);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].index, 4u);
  EXPECT_EQ(items[1].index, 5u);
  EXPECT_EQ(items[1].block.runs[0].text, "c");
  EXPECT_EQ(items[0].block.align, deck_model::TextAlign::Start);
}

}  // namespace
}  // namespace tsr_deck::layout
