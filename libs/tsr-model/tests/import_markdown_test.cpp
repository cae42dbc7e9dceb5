/*
 * Tests for turning Markdown text into blocks, with their spans and embeds, and into properties
 * kept in a separate store. Most cases are rows of a table: the text goes through read(), which
 * parses it into fresh blocks and a fresh store, and the outcome is compared as short strings,
 * spans or embed kinds. Block ids link the two halves, since a property is looked up under the id
 * of its block. The small helpers for fences, paths, videos, span styles and line breaks are also
 * called directly. The last test goes the other way round: it writes blocks as Markdown, parses
 * that text and compares the shapes.
 */
#include "tsr_model/import/markdown.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tsr_blocks/editor.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::import::markdown {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::EmbedKind;
using tsr_blocks::MediaKind;
using tsr_blocks::Span;
using tsr_blocks::Style;

// The UTF-8 bytes of U+2015, the horizontal bar. A thematic break such as *** comes back as a
// paragraph holding just this character.
constexpr std::string_view kBar = "\xE2\x80\x95";
// A std::string copy of the placeholder, so that expected texts can be joined with +. One
// placeholder stands in the text for each embed of the block.
const std::string kObject(tsr_blocks::kPlaceholder);

// A block in one line: kind, indent when not 0, and text.
std::string describe(const Block& b) {
  std::string out;
  switch (b.kind.tag) {
    case BlockKind::Paragraph: out = "P"; break;
    case BlockKind::Heading: out = "H" + std::to_string(b.kind.level); break;
    case BlockKind::Quote: out = "Quote"; break;
    case BlockKind::Code: out = "Code"; break;
    case BlockKind::ListItem: out = "Item"; break;
    case BlockKind::NumberedList:
      // Each item carries the start of its list, not its own number: "3. three\n4. four" gives
      // Num3 twice. The suffix i or a marks Roman or alphabetic numbering; other numbering adds
      // nothing.
      out = "Num" + std::to_string(b.kind.start);
      if (b.kind.numbering == tsr_blocks::structure::Numbering::Roman) out += "i";
      if (b.kind.numbering == tsr_blocks::structure::Numbering::Alphabetic) out += "a";
      break;
    case BlockKind::Task: out = b.kind.checked ? "Done" : "Todo"; break;
    case BlockKind::Toggle: out = b.kind.open ? "Open" : "Closed"; break;
    case BlockKind::Image: out = "Image"; break;
    case BlockKind::Table: out = "Table"; break;
  }
  // The indent is left out at 0, so "Item a" is a top-level item and "Item/1 b" is one level in.
  if (b.indent > 0) out += "/" + std::to_string(b.indent);
  return out + " " + b.text;
}

// Keeps the blocks together with the store that was filled during the same parse, because the
// store is keyed by the ids of these blocks.
struct Reading {
  Blocks blocks;
  props::Props store;
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const Block& b : blocks.blocks) out.push_back(describe(b));
    return out;
  }
  // Finds the block by position and asks the store under its id. A missing property and one that
  // is not text both give nullopt, while an index past the end throws from at().
  std::optional<std::string> prop(std::size_t index, std::string_view key) const {
    auto v = store.get(props::Target::element(blocks.blocks.at(index).id), key);
    if (!v || !v->as_str()) return std::nullopt;
    return std::string(*v->as_str());
  }
};

// Parses into an empty pair each time, so ids and properties of one case cannot reach the next.
// The caller may use the result within a single expression, since lines() and prop() return
// copies.
std::unique_ptr<Reading> read(std::string_view markdown) {
  auto r = std::make_unique<Reading>();
  r->blocks.parse_plain(markdown, r->store);
  return r;
}

// Compares the whole list of blocks, so a surplus or missing block fails as well as a wrong kind
// or text.
TEST(MarkdownReader, MapsBlockConstructsToKinds) {
  struct Case { std::string_view markdown; std::vector<std::string> want; };
  // Some results are not obvious. A heading inside a quote or list item leaves it and becomes its
  // own block, and a quote inside an item becomes another item. Indents stop at 4, so e and f in
  // the nested list both get Item/4. A numbering comment is taken out of the text but its leading
  // space stays, hence "one ", and it affects just the item it stands in. A merge comment without
  // a table vanishes, while an upper-case <BR> stays as text.
  const Case cases[] = {
      {" \n\t\n", {}},
      {"\xC2\xA0\r\n\xE2\x80\x83", {}},  // no-break and em spaces
      {"# Title\n\nSome *text*\nmore", {"H1 Title", "P Some text\nmore"}},
      {"a\n\n***\n\nb", {"P a", "P " + std::string(kBar), "P b"}},
      {"> quoted\n>\n> # head", {"Quote quoted", "H1 head"}},
      {"- item\n\n  > inside", {"Item item", "Item inside"}},
      {"- [x] done\n- [ ] open", {"Done done", "Todo open"}},
      {"3. three\n4. four", {"Num3 three", "Num3 four"}},
      {"1. one <!-- tsr-numbering:roman -->\n2. two", {"Num1i one ", "Num1 two"}},
      {"- a\n  - b\n    - c\n      - d\n        - e\n          - f", {"Item a", "Item/1 b", "Item/2 c", "Item/3 d", "Item/4 e", "Item/4 f"}},
      {"-\n- # Head", {"Item ", "Item ", "H1 Head"}},
      {"```sql ignore\nselect 1\n```", {"Code select 1"}},
      {"```\n```", {"Code "}},
      {"    indented\n    code", {"Code indented\ncode"}},
      {"<div>\nhi\n</div>", {"P <div>\nhi\n</div>\n"}},
      {"<br>\n<br/>\n\nx", {"P \n\n", "P x"}},
      {"<!-- tsr-table-merges: 1,1:1,2 -->\n\ntext", {"P text"}},
      {"a<br>b <BR> c", {"P a\nb <BR> c"}},
      {"a </em> b <span style=\"font-size: 9%\">c</span>", {"P a </em> b <span style=\"font-size: 9%\">c</span>"}},
      {"line\\\nbreak", {"P line\nbreak"}},
      {"&amp; &copy;", {"P & \xC2\xA9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.markdown)->lines(), c.want) << c.markdown;
}

// Span ranges are half-open offsets into the text left after the markup is removed. In "**b** *i*"
// the text is "b i", so bold is 0 to 1 and italic is 2 to 3.
TEST(MarkdownReader, TurnsInlineMarkupIntoSpans) {
  struct Case { std::string_view markdown; std::string text; std::vector<Span> want; };
  // The long form is used on purpose beside a case that writes #f00: both must give the same
  // colour, so the three-digit form has to expand to ff0000.
  const auto red = *tsr_blocks::InlineColor::from_hex("#ff0000");
  // Only the first declaration of a style attribute counts, so "font-size: 150%; color: red" gives
  // a size and no colour. Link targets keep their escapes ("a%20b") and lose their title. An
  // unclosed <em> disappears without a span, but an unclosed * stays in the text. Spans may
  // overlap without nesting: in "**a<u>b**c</u>" bold covers 0 to 2 and underline 1 to 3.
  const Case cases[] = {
      {"**b** *i* ~~s~~ `c`", "b i s c",
       {{{0, 1}, Style::Bold}, {{2, 3}, Style::Italic}, {{4, 5}, Style::Strikethrough}, {{6, 7}, Style::Code}}},
      {"***both***", "both", {{{0, 4}, Style::Bold}, {{0, 4}, Style::Italic}}},
      {"<u>u</u> <EM>e</em> <del>d</del>", "u e d",
       {{{0, 1}, Style::Underline}, {{2, 3}, Style::Italic}, {{4, 5}, Style::Strikethrough}}},
      {"a <span style=\"color: #ff0000\">red</span>", "a red", {{{2, 5}, Style::foreground(red)}}},
      {"<span style=\"background-color:#f00\">x</span>", "x", {{{0, 1}, Style::background(red)}}},
      {"<span style=\"font-size: 150%; color: red\">x</span>", "x", {{{0, 1}, Style::font_size(150)}}},
      {"[t](a%20b \"title\") [u](<c d>)", "t u", {{{0, 1}, Style::link("a%20b")}, {{2, 3}, Style::link("c d")}}},
      {"*open", "*open", {}},
      {"<em>never closed", "never closed", {}},
      {"**a<u>b**c</u>", "abc", {{{0, 2}, Style::Bold}, {{1, 3}, Style::Underline}}},
  };
  for (const Case& c : cases) {
    auto r = read(c.markdown);
    // Guards the [0] below. A failure here leaves the whole test, so later cases are not run.
    ASSERT_EQ(r->blocks.blocks.size(), 1u) << c.markdown;
    EXPECT_EQ(r->blocks.blocks[0].text, c.text) << c.markdown;
    EXPECT_EQ(r->blocks.blocks[0].spans, c.want) << c.markdown;
  }
}

// Covers the two ways to an embed: image syntax, and a paragraph made of one link whose label
// names a media kind or a shape.
TEST(MarkdownReader, MakesEmbedsFromImagesAndLinkParagraphs) {
  using Media = EmbedKind::Media;
  // link is true where the text must stay an ordinary link because the label or target did not
  // qualify as an embed.
  struct Case { std::string_view markdown; std::string line; std::vector<EmbedKind> want; bool link = false; };
  // The label "Image" standing alone makes an Image block; other labels, or an image inside a
  // quote, give an inline image. A video extension wins over the label, even with a query behind
  // it. Link labels are case-sensitive, Webcam needs an empty target, and Shape needs a name it
  // knows. Local paths are unescaped but web addresses are kept, and so is "a%FF.mp4", since FF
  // can never be part of valid UTF-8.
  const Case cases[] = {
      {"![Image](pics/a%20b.png \"title\")", "Image " + kObject, {EmbedKind::Image{"pics/a b.png"}}},
      {"![Image](clip.MP4?t=3)", "P " + kObject, {Media{MediaKind::Video, "clip.MP4?t=3"}}},
      {"![Inline image](a.png)", "P " + kObject, {EmbedKind::InlineImage{"a.png"}}},
      {"![a](x.png) ![b *c*](y.png)", "P " + kObject + " " + kObject,
       {EmbedKind::InlineImage{"x.png"}, EmbedKind::InlineImage{"y.png"}}},
      {"[Webcam]()", "P " + kObject, {Media{MediaKind::Webcam, ""}}},
      {"[Webcam](cam0)", "P Webcam", {}, true},
      {"[Video](my%20clip.mp4)", "P " + kObject, {Media{MediaKind::Video, "my clip.mp4"}}},
      {"[Video](https://x.org/a%20b.mp4)", "P " + kObject, {Media{MediaKind::Video, "https://x.org/a%20b.mp4"}}},
      {"[Video](a%FF.mp4)", "P " + kObject, {Media{MediaKind::Video, "a%FF.mp4"}}},
      {"[Window](Safari%20Window)", "P " + kObject, {Media{MediaKind::Window, "Safari Window"}}},
      {"[Web page](https://a.org/x%20y)", "P " + kObject, {Media{MediaKind::WebPage, "https://a.org/x%20y"}}},
      {"[3D Object](m.glb)", "P " + kObject, {Media{MediaKind::Model, "m.glb"}}},
      {"[Shape](rounded-rectangle)", "P " + kObject, {EmbedKind::Shape{"rounded-rectangle"}}},
      {"[Shape](blob)", "P Shape", {}, true},
      {"[video](a.mp4)", "P video", {}, true},
      {"> ![Image](q.png)", "Quote " + kObject, {EmbedKind::InlineImage{"q.png"}}},
  };
  for (const Case& c : cases) {
    auto r = read(c.markdown);
    ASSERT_EQ(r->blocks.blocks.size(), 1u) << c.markdown;
    const Block& b = r->blocks.blocks[0];
    EXPECT_EQ(describe(b), c.line) << c.markdown;
    std::vector<EmbedKind> kinds;
    std::size_t at = 0;
    for (const auto& e : b.embeds) {
      kinds.push_back(e.kind);
      // The search starts behind the previous placeholder, so the first embed must sit at the
      // first placeholder, the second at the second, and so on. For "![a](x.png) ![b *c*](y.png)"
      // the second offset is one placeholder plus one space.
      at = b.text.find(kObject, at);
      EXPECT_EQ(e.offset, at) << c.markdown;
      at += kObject.size();
    }
    EXPECT_EQ(kinds, c.want) << c.markdown;
    // The emptiness test comes first because spans[0] on an empty vector is undefined.
    EXPECT_EQ(!b.spans.empty() && b.spans[0].style.tag == Style::Link, c.link) << c.markdown;
  }
}

// These values go to the store and not into the block, so they are read through prop() by block
// position.
TEST(MarkdownReader, SetsElementProperties) {
  struct Case {
    std::string_view markdown;
    std::size_t block;
    std::string_view key;
    std::optional<std::string> want;
  };
  // The language is the first word of the fence's info string. Alignments are joined by commas
  // with an empty slot for an unaligned column, so :--, ---, --: gives "left,,right"; a table with
  // no alignment gets no property. The layout "numbered" is set on the first item of a numbered
  // list and not on the following item or on a nested bullet.
  const Case cases[] = {
      {"```sql ignore\nselect\n```", 0, "language", "sql"},
      {"~~~  rust\n~~~", 0, "language", "rust"},
      {"```\nx\n```", 0, "language", std::nullopt},
      {"    indented", 0, "language", std::nullopt},
      {"| a | b | c |\n|:--|---|--:|\n| 1 | 2 | 3 |", 0, "column-alignments", "left,,right"},
      {"| a | b |\n|:-:|---|", 0, "column-alignments", "center,"},
      {"| a | b |\n|---|---|", 0, "column-alignments", std::nullopt},
      {"3. a\n4. b", 0, "layout", "numbered"},
      {"3. a\n4. b", 1, "layout", std::nullopt},
      {"- a\n- b", 0, "layout", std::nullopt},
      {"1. a\n   - b", 1, "layout", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.markdown)->prop(c.block, c.key), c.want) << c.markdown;
}

TEST(MarkdownReader, ReadsTablesAndCharts) {
  // The header becomes row 0, so this text yields two rows. The image in the cell is reduced to
  // its label "pic", and the bold marks move from the text into the cell formatting.
  const std::string table = "| a | **b** |\n|---|---|\n| ![pic](p.png) | 2 |\n";
  struct Case { std::string markdown; std::vector<std::string> lines; bool chart; };
  // A [Chart] line directly before the table, with or without a blank line between, is consumed
  // and turns the table into a chart. Without a table it stays a paragraph, and inside a fence it
  // stays code. The code text ends without the final newline, hence the substr.
  const Case cases[] = {
      {"[Chart]\n" + table, {"Table " + kObject}, true},
      {"[Chart]\n\n" + table, {"Table " + kObject}, true},
      {"intro\n\n" + table, {"P intro", "Table " + kObject}, false},
      {"[Chart]", {"P [Chart]"}, false},
      {"```\n[Chart]\n" + table + "```", {"Code [Chart]\n" + table.substr(0, table.size() - 1)}, false},
  };
  for (const Case& c : cases) {
    auto r = read(c.markdown);
    ASSERT_EQ(r->lines(), c.lines) << c.markdown;
    const Block& b = r->blocks.blocks.back();
    // Cases that end in a paragraph or code have been checked in full by their lines and carry no
    // rows to compare.
    if (b.kind.tag != BlockKind::Table) continue;
    ASSERT_EQ(b.embeds.size(), 1u);
    const tsr_blocks::table::Rows want = {{"a", "b"}, {"pic", "2"}};
    if (c.chart) {
      ASSERT_TRUE(b.embeds[0].kind.is<EmbedKind::Chart>()) << c.markdown;
      EXPECT_EQ(std::get<EmbedKind::Chart>(b.embeds[0].kind.value).rows, want);
    } else {
      ASSERT_TRUE(b.embeds[0].kind.is<EmbedKind::Table>()) << c.markdown;
      const auto& t = std::get<EmbedKind::Table>(b.embeds[0].kind.value);
      EXPECT_EQ(t.rows, want);
      // Cells without spans are not listed. The one entry is the header cell "b" at row 0, column
      // 1, with bold over 0 to 1.
      ASSERT_EQ(t.formatting.cells.size(), 1u);
      EXPECT_EQ(t.formatting.cells[0].row, 0u);
      EXPECT_EQ(t.formatting.cells[0].col, 1u);
      EXPECT_EQ(t.formatting.cells[0].spans, (std::vector<Span>{{{0, 1}, Style::Bold}}));
    }
  }
}

// The comment after a table names a merged range by its two corners. The count of merges shows
// whether it was accepted.
TEST(MarkdownReader, ReadsTableMergeComments) {
  const std::string table = "| a | b |\n|---|---|\n| 1 | 2 |\n";
  struct Case { std::string markdown; std::size_t merges; };
  // Positions count from 1 and include both corners: in this table of two rows and two columns,
  // 1,1:2,2 fits, while 1,1:1,3 is dropped. A blank line before the comment does no harm, but a
  // paragraph in between cuts it off from the table.
  const Case cases[] = {
      {table + "<!-- tsr-table-merges: 1,1:1,2 -->", 1},
      {table + "\n<!-- tsr-table-merges: 1,1:2,2 -->\n", 1},
      {table + "<!-- tsr-table-merges: 1,1:1,3 -->", 0},  // beyond the table
      {table + "<!-- tsr-table-merges: one -->", 0},
      {table + "<!-- tsr-table-merges: 1,1:1,2", 0},
      {table + "\ntext\n\n<!-- tsr-table-merges: 1,1:1,2 -->", 0},
  };
  for (const Case& c : cases) {
    auto r = read(c.markdown);
    const auto& t = std::get<EmbedKind::Table>(r->blocks.blocks.front().embeds.at(0).kind.value);
    EXPECT_EQ(t.formatting.merges.size(), c.merges) << c.markdown;
    // Rejected, misplaced or unterminated comments must still not show up as text.
    EXPECT_EQ(r->lines().back().find("tsr-table-merges"), std::string::npos) << c.markdown;
  }
}

// Blocks and embeds draw their ids from one counter, which carries on over further calls on the
// same Blocks. A block takes its id before its embeds do.
TEST(MarkdownReader, IdsRiseAcrossCallsBlocksAndEmbedsInterleaved) {
  Blocks blocks;
  props::Props store;
  blocks.parse_plain("a\n\n![Image](x.png)\n\n- ", store);
  blocks.parse_plain("| h |\n|---|\n| c |", store);
  // Blank input adds no block and must not use up an id; otherwise the webcam paragraph would not
  // be block 7 with embed 8.
  blocks.parse_plain("\n", store);
  blocks.parse_plain("[Webcam]()", store);
  std::vector<std::uint64_t> ids;
  for (const auto& b : blocks.blocks) {
    ids.push_back(b.id);
    for (const auto& e : b.embeds) ids.push_back(e.id);
  }
  // The empty list item keeps its id 4; the table is block 5 with embed 6.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(blocks.last_id, 8u);
  // A block pushed by hand continues the same count, so it cannot clash with a parsed one.
  EXPECT_EQ(blocks.push(BlockKind::Paragraph, "x"), 9u);
}

// An opening line gives its fence character and run length, and both are needed to recognise the
// line that closes it.
TEST(MarkdownFences, OpenAndClose) {
  using Fence = std::optional<std::pair<char, std::size_t>>;
  struct Open { std::string_view line; Fence want; };
  // Up to three leading spaces are allowed; four spaces or a tab make it something else. A
  // backtick in the info string rules out a backtick fence but not a tilde fence.
  const Open opens[] = {
      {"```", Fence{{'`', 3}}},  {"   ~~~~ rust", Fence{{'~', 4}}}, {"    ```", std::nullopt},
      {"``", std::nullopt},      {"```a`b", std::nullopt},         {"~~~ a`b", Fence{{'~', 3}}},
      {"\t```", std::nullopt},   {"", std::nullopt},
  };
  for (const Open& c : opens) EXPECT_EQ(fence_start(c.line), c.want) << c.line;
  struct Close { std::string_view line; char ch; std::size_t length; bool want; };
  // The closing run must use the same character, be at least as long as the opening one and have
  // nothing but blanks after it. The cases with length 0 make sure that a blank line is not taken
  // for a fence.
  const Close closes[] = {
      {"```", '`', 3, true},  {"  ````  ", '`', 3, true}, {"``", '`', 3, false},   {"``` x", '`', 3, false},
      {"    ```", '`', 3, false}, {"~~~", '`', 3, false}, {"   ", '`', 0, false}, {"", '~', 0, false},
  };
  for (const Close& c : closes) EXPECT_EQ(fence_end(c.line, c.ch, c.length), c.want) << c.line;
}

TEST(MarkdownHelpers, DecodePathsAndRecogniseVideos) {
  struct Path { std::string_view in, want; };
  // Text with a scheme such as https:, data: or blob: is returned as it is. So are broken escapes
  // ("%2", "%zz", "100%") and bytes that would not form valid UTF-8.
  const Path paths[] = {
      {"a%20b%2Fc", "a b/c"},       {"https://x/a%20b", "https://x/a%20b"}, {"data:x%20", "data:x%20"},
      {"blob:a%20", "blob:a%20"},   {"%e2%82%ac", "\xE2\x82\xAC"},           {"%FF", "%FF"},
      {"100%", "100%"},             {"%2", "%2"},                           {"%zz", "%zz"},
  };
  for (const Path& c : paths) EXPECT_EQ(decode_local_path(c.in), c.want) << c.in;
  struct Video { std::string_view in; bool want; };
  // The extension is looked for in front of ? or #, without regard to case. "x?a.mp4" is therefore
  // judged as "x", and "mp4" has no dot to make it an extension.
  const Video videos[] = {
      {"a.mp4", true},   {"A.MOV", true},  {"x.webm?t=1", true}, {"x.mkv#s", true},      {"m.m4v", true},
      {"a.png", false},  {"mp4", false},   {"a.mp4.txt", false}, {"x?a.mp4", false},     {"dir.mp4/", false},
  };
  for (const Video& c : videos) EXPECT_EQ(is_video(c.in), c.want) << c.in;
}

TEST(MarkdownHelpers, ReadSpanStylesAndLineBreaks) {
  const auto red = *tsr_blocks::InlineColor::from_hex("f00");
  struct Case { std::string_view html; std::optional<Style> want; };
  // Sizes from 10 to 400 percent count, both ends included, and need plain digits with a percent
  // sign. The known property has to come first, right after the opening quote, and the tag has to
  // end straight after the closing one. Blanks around the value are dropped.
  const Case cases[] = {
      {"<span style=\"color: #f00\">", Style::foreground(red)},
      {"<span style=\"background-color:  f00 \">", Style::background(red)},
      {"<span style=\"font-size: 10%\">", Style::font_size(10)},
      {"<span style=\"font-size: 400%\">", Style::font_size(400)},
      {"<span style=\"font-size: 9%\">", std::nullopt},
      {"<span style=\"font-size: 401%\">", std::nullopt},
      {"<span style=\"font-size: 70000%\">", std::nullopt},
      {"<span style=\"font-size: 12px\">", std::nullopt},
      {"<span style=\"font-size: +20%\">", std::nullopt},
      {"<span style=\" color: #f00\">", std::nullopt},
      {"<span style=\"color: nope\">", std::nullopt},
      {"<span style=\"margin: 0; color: #f00\">", std::nullopt},
      {"<span style=\"color: #f00\" >", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(inline_span_style(c.html), c.want) << c.html;
  for (std::string_view yes : {"<br>", "<br/>", "<br />"}) EXPECT_TRUE(is_line_break(yes)) << yes;
  // The match is on the exact text: other case, a second space or trailing characters fail.
  for (std::string_view no : {"<BR>", "<br  />", "<br>x", ""}) EXPECT_FALSE(is_line_break(no)) << no;
}

}  // namespace
}  // namespace tsr_model::import::markdown

namespace tsr_model::import::markdown {
namespace {

// What the reader must give back of blocks the block writer wrote: kinds,
// indents, texts, spans and embed kinds at their offsets (ids aside).
struct Shape {
  BlockKind kind;
  std::uint8_t indent;
  std::string text;
  std::vector<Span> spans;
  std::vector<std::pair<std::size_t, EmbedKind>> embeds;
  // Member-wise comparison, so a different level, start or checked state inside the kind counts as
  // a difference too.
  friend bool operator==(const Shape&, const Shape&) = default;
};

std::vector<Shape> shapes(const std::vector<Block>& blocks) {
  std::vector<Shape> out;
  for (const Block& b : blocks) {
    Shape s{b.kind, b.indent, b.text, b.spans, {}};
    // The reader may list spans in another order than they were written. Sorting the copies on
    // both sides by range, then style, keeps order from causing a failure.
    std::ranges::sort(s.spans, [](const Span& x, const Span& y) {
      return std::tie(x.range, x.style) < std::tie(y.range, y.style);
    });
    for (const auto& e : b.embeds) s.embeds.emplace_back(e.offset, e.kind);
    out.push_back(std::move(s));
  }
  return out;
}

// Guards the agreement between writer and reader: what one escapes or marks up, the other must
// undo without loss.
TEST(MarkdownReader, ReadsBackWhatTheBlockWriterWrites) {
  using tsr_blocks::structure::Numbering;
  const std::string obj(tsr_blocks::kPlaceholder);
  // Builds a block with id 0, which is fine because shapes() drops ids. Embeds are placed at
  // successive placeholders, so for "see " + obj + " here" the offset is 4. The text must hold as
  // many placeholders as there are embeds.
  auto block = [](BlockKind kind, std::string text, std::vector<Span> spans = {},
                  std::vector<EmbedKind> embeds = {}, std::uint8_t indent = 0) {
    Block b(0, kind, std::move(text));
    b.spans = std::move(spans);
    std::size_t at = 0;
    for (auto& e : embeds) {
      at = b.text.find(tsr_blocks::kPlaceholder, at);
      b.embeds.push_back({0, at, std::move(e)});
      at += tsr_blocks::kPlaceholder.size();
    }
    b.indent = indent;
    return b;
  };
  const auto red = *tsr_blocks::InlineColor::from_hex("#ff3b30");
  tsr_blocks::table::Rows rows = {{"a", "b"}, {"1", "2"}, {"3", "4"}};
  EmbedKind::Table table{rows, {}};
  // Puts italic on row 1, column 0, which is the cell "1", so that cell formatting has to survive
  // the trip as well as the rows.
  table.formatting.set_spans(1, 0, {{{0, 1}, Style::Italic}});
  (void)table.formatting.set_merges(rows, {{1, 0, 2, 1}});
  // The texts are chosen to be mistaken for markup: literal stars, "1. not a list", a fence line
  // inside code, and paths with spaces and parentheses. Neighbouring blocks matter too, as the
  // nested items and the paragraph inside the toggle must keep their indent.
  const std::vector<Block> written = {
      block(BlockKind::heading(2), "Title *with* stars"),
      block(BlockKind::Paragraph, "bold under strike code link red big",
            {{{0, 4}, Style::Bold}, {{5, 10}, Style::Underline}, {{11, 17}, Style::Strikethrough},
             {{18, 22}, Style::Code}, {{23, 27}, Style::link("https://a.org/x")},
             {{28, 31}, Style::foreground(red)}, {{32, 35}, Style::font_size(150)}}),
      block(BlockKind::Quote, "quoted\nlines"),
      block(BlockKind::Code, "fn main() {\n    ```\n}"),
      block(BlockKind::ListItem, "item"),
      block(BlockKind::ListItem, "nested", {}, {}, 1),
      block(BlockKind::task(true), "done", {}, {}, 1),
      block(BlockKind::numbered_list(3, Numbering::Roman), "third"),
      block(BlockKind::numbered_list(3, Numbering::Roman), "fourth"),
      block(BlockKind::toggle(true), "More"),
      block(BlockKind::Paragraph, "inside", {}, {}, 1),
      block(BlockKind::Image, obj, {}, {EmbedKind::Image{"pictures/a b.png"}}),
      block(BlockKind::Paragraph, "see " + obj + " here", {}, {EmbedKind::InlineImage{"icon.png"}}),
      block(BlockKind::Paragraph, obj, {}, {EmbedKind::Media{MediaKind::Video, "clips/demo (1).mov"}}),
      block(BlockKind::Paragraph, obj, {}, {EmbedKind::Media{MediaKind::Webcam, ""}}),
      block(BlockKind::Paragraph, obj, {}, {EmbedKind::Shape{"arrow-up"}}),
      block(BlockKind::Table, obj, {}, {table}),
      block(BlockKind::Table, obj, {}, {EmbedKind::Chart{rows}}),
      block(BlockKind::Paragraph, "*not emphasis* and 1. not a list"),
  };
  const std::string markdown = tsr_blocks::Editor::fragment(written).to_markdown();
  Blocks blocks;
  props::Props store;
  // This goes through parse(), while the tests above use parse_plain().
  blocks.parse(markdown, store);
  const auto got = shapes(blocks.blocks);
  const auto want = shapes(written);
  // Stops before the loop indexes both lists with one counter, and prints the Markdown to show
  // where a block was split or lost.
  ASSERT_EQ(got.size(), want.size()) << markdown;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], want[i]) << "block " << i << ": " << describe(blocks.blocks[i]) << " wanted "
                               << describe(written[i]);
  }
}

}  // namespace
}  // namespace tsr_model::import::markdown
