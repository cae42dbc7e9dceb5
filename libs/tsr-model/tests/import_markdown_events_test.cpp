/*
 * Checks the event layer that reports Markdown constructs through a callback, and the guard that
 * keeps oversized tables from being read as tables. Event tests flatten the callbacks to strings,
 * or use source offsets to find images in the input. Guard tests first call it directly on split
 * lines, then go through parse_plain to see the resulting paragraph and warning.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/import/markdown_events.hpp"
#include "tsr_model/import/markdown.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::import::markdown {
namespace {

using events::Event;
using events::Kind;
using events::Phase;

// The enum value is the array index, so the names must stay in the order of Kind, with one for
// each enumerator; a value past the end would read outside the array.
std::string_view kind_name(Kind kind) {
  static constexpr std::string_view names[] = {
      "Paragraph", "Heading", "Quote", "CodeBlock", "HtmlBlock", "List", "Item", "Table", "Head", "Row",
      "Cell", "Em", "Strong", "Strike", "Link", "Image", "Text", "Code", "Html", "InlineHtml",
      "Soft", "Hard", "Rule", "Task"};
  return names[static_cast<std::size_t>(kind)];
}

// The event stream in a compact form: "+Item", "Text(a)", "-Item", ...
std::vector<std::string> stream(std::string_view markdown) {
  std::vector<std::string> out;
  events::parse(markdown, [&out](const Event& e) {
    std::string s = e.phase == Phase::Start ? "+" : e.phase == Phase::End ? "-" : "";
    s += kind_name(e.kind);
    std::string arg(e.text);
    if (e.kind == Kind::Heading) arg = std::to_string(e.level);
    // A bullet list has no start number and prints as a bare "+List", while "7." gives "+List(7)".
    if (e.kind == Kind::List && e.start) arg = std::to_string(*e.start);
    if (e.kind == Kind::Link || e.kind == Kind::Image) arg = std::string(e.destination);
    if (e.kind == Kind::CodeBlock && e.phase == Phase::Start) arg = (e.fenced ? "fenced " : "") + std::string(e.info);
    if (e.kind == Kind::TaskMarker) arg = e.checked ? "x" : " ";
    if (e.kind == Kind::Table && e.phase == Phase::Start && e.alignments) {
      // The letters are indexed by the alignment's enum value, so their order must match it.
      // Columns written :-, -: and :-: come out as "lrc".
      for (auto a : *e.alignments) arg += "nlcr"[static_cast<int>(a)];
    }
    // The parser may cut one run of text into several events.
    if (e.kind == Kind::Text && !out.empty() && out.back().starts_with("Text(")) {
      // Inserts before the closing parenthesis, so "Text(a)" followed by b becomes "Text(ab)".
      out.back().insert(out.back().size() - 1, arg);
      return;
    }
    if (!arg.empty()) s += "(" + arg + ")";
    out.push_back(s);
  });
  return out;
}

// Even tight list items wrap their text in a paragraph, and a task marker comes before it. Link
// targets have entities decoded but keep percent escapes. A table row shorter than its head is
// filled up with empty cells.
TEST(MarkdownEvents, ReportConstructsInDocumentOrder) {
  using V = std::vector<std::string>;
  struct Case { std::string_view markdown; V want; };
  const Case cases[] = {
      {"## a *b*", {"+Heading(2)", "Text(a )", "+Em", "Text(b)", "-Em", "-Heading(2)"}},
      {"- [x] t", {"+List", "+Item", "Task(x)", "+Paragraph", "Text(t)", "-Paragraph", "-Item", "-List"}},
      {"7. n", {"+List(7)", "+Item", "+Paragraph", "Text(n)", "-Paragraph", "-Item", "-List(7)"}},
      {"```py x\nc\n```", {"+CodeBlock(fenced py x)", "Text(c\n)", "-CodeBlock"}},
      {"<div>\nx\n</div>", {"+HtmlBlock", "Html(<div>\n)", "Html(x\n)", "Html(</div>\n)", "-HtmlBlock"}},
      {"a ~~b~~ `c` <u>", {"+Paragraph", "Text(a )", "+Strike", "Text(b)", "-Strike", "Text( )", "Code(c)",
                           "Text( )", "InlineHtml(<u>)", "-Paragraph"}},
      {"[t](a%20b) ![i](c&amp;d)", {"+Paragraph", "+Link(a%20b)", "Text(t)", "-Link(a%20b)", "Text( )",
                                    "+Image(c&d)", "Text(i)", "-Image(c&d)", "-Paragraph"}},
      {"a\nb  \nc\n\n---", {"+Paragraph", "Text(a)", "Soft", "Text(b)", "Hard", "Text(c)", "-Paragraph", "Rule"}},
      {"|a|b|c|\n|:-|-:|:-:|\n|1|",
       {"+Table(lrc)", "+Head", "+Cell", "Text(a)", "-Cell", "+Cell", "Text(b)", "-Cell", "+Cell", "Text(c)",
        "-Cell", "-Head", "+Row", "+Cell", "Text(1)", "-Cell", "+Cell", "-Cell", "+Cell", "-Cell", "-Row",
        "-Table"}},
      // Footnotes are off: the definition is a link reference.
      {"[^1]\n\n[^1]: note", {"+Paragraph", "+Link(note)", "Text(^1)", "-Link(note)", "-Paragraph"}},
  };
  for (const Case& c : cases) EXPECT_EQ(stream(c.markdown), c.want) << c.markdown;
}

// The offset must point into the original input even when quote marks, list indents or tabs
// precede the text. For nested images the outer one is reported first.
TEST(MarkdownEvents, ImageSourcesStartAtTheirOpeners) {
  // Each case's images are written "![n]" with n their order in the text.
  const std::string_view cases[] = {
      "![0](a) ![1](b)",
      "   ![0](a)",
      "> > x ![0](a)\n> > y ![1](b) ![2](c)",
      "1. x\n\n   `![no]` \\![no] ![0](a) ![1](b)",
      "- a\n\t- b\n\n\t  ![0](a) and ![1](b)",
      "> - a\n>   more ![0](a)\nlazy ![1](b)",
      "a\n\t\t![0](a)",
      "![0 ![1](b)](a)",
  };
  for (std::string_view markdown : cases) {
    std::vector<std::string> openers;
    events::parse(markdown, [&](const Event& e) {
      if (e.kind == Kind::Image && e.phase == Phase::Start) openers.emplace_back(markdown.substr(e.source_start, 3));
    });
    std::vector<std::string> want;
    for (std::size_t i = 0; i < openers.size(); ++i) want.push_back("![" + std::to_string(i));
    // The expected list is sized from what was found, so without this check a case that reported
    // no images would pass.
    EXPECT_FALSE(openers.empty()) << markdown;
    EXPECT_EQ(openers, want) << markdown;
  }
}

// Gives one more pipe than cells: three cells of h make "|h|h|h|".
std::string row(std::size_t cells, std::string_view cell) {
  std::string out = "|";
  for (std::size_t i = 0; i < cells; ++i) {
    out += cell;
    out += '|';
  }
  return out;
}

std::string table(std::size_t columns, std::size_t body_rows) {
  std::string out = row(columns, "h") + "\n" + row(columns, "-") + "\n";
  for (std::size_t i = 0; i < body_rows; ++i) out += row(columns, "c") + "\n";
  return out;
}

// Up to 256 columns and 100,000 cells pass. The head row counts, so 100 columns with 1,000 body
// rows make 100,100 cells and are kept as text. A single long body row is enough to trip the limit
// under a one-column head. Fenced code is ignored, and three tildes do not close a fence of four.
TEST(MarkdownTableGuard, KeepsOversizedTablesAsText) {
  std::string pipes_row = "|a|\n|-|\n" + std::string(300, '|') + "\n";
  struct Case { std::string markdown; bool kept; };
  const Case cases[] = {
      {table(256, 1), false},
      {table(257, 1), true},
      {table(100, 999), false},   // 100,000 cells with the head row
      {table(100, 1000), true},
      {pipes_row, true},
      {"|a|\n|-|\n" + std::string(258, '|') + "\n", false},  // 256 between the outer two
      {"|a|\n|-|\n" + std::string(259, '|') + "\n", true},
      {"- " + table(257, 1), true},
      {"> x\n>\n> " + row(300, "h") + "\n> " + row(300, "-"), true},
      {"```\n" + table(300, 1) + "```\n", false},
      {"   ~~~~\n~~~\n" + table(300, 1) + "~~~~\n", false},
      {row(300, "not a table") + "\n\n" + row(2, "-"), false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < c.markdown.size()) {
      const std::size_t end = c.markdown.find('\n', start);
      // Without a final newline, end is npos and the oversized count is cut to the rest of the
      // string.
      lines.push_back(c.markdown.substr(start, end - start));
      start = end == std::string::npos ? c.markdown.size() : end + 1;
    }
    // The guard edits the lines in place, so a copy is needed to show that accepted input is left
    // unchanged.
    const auto before = lines;
    EXPECT_EQ(events::guard_tables(lines), c.kept ? 1u : 0u) << c.markdown.substr(0, 80);
    if (!c.kept) {
      EXPECT_EQ(lines, before);
    }
  }
}

// Escaped pipes in the kept table must read as plain pipes, with no trace of the guard in the
// text. The small table after it still becomes a Table block.
TEST(MarkdownTableGuard, OversizedTableReadsAsItsTextWithOneWarning) {
  Blocks blocks;
  props::Props store;
  const std::string markdown = "before\n\n" + row(300, "x\\|y") + "\n" + row(300, "-") + "\n\n" + table(2, 1);
  blocks.parse_plain(markdown, store);
  ASSERT_EQ(blocks.blocks.size(), 3u);
  EXPECT_EQ(blocks.blocks[1].kind.tag, tsr_blocks::BlockKind::Paragraph);
  EXPECT_EQ(blocks.blocks[1].text, row(300, "x|y") + "\n" + row(300, "-"));
  EXPECT_EQ(blocks.blocks[2].kind.tag, tsr_blocks::BlockKind::Table);
  EXPECT_EQ(blocks.warnings, (std::vector<std::string>{std::string(kTableKeptAsText)}));
}

// How fast the guard makes this is bench/markdown's hostile_bench.
TEST(MarkdownTableGuard, CraftedWideTableIsKeptAsText) {
  // 1,000 columns over 20,000 short rows: padded out, 20 million cells.
  std::string markdown = row(1000, "") + "\n" + row(1000, "-") + "\n";
  // Each row is only two bytes, so a small input would expand to 1,000 cells per row if padded to
  // the head's width.
  for (int i = 0; i < 20000; ++i) markdown += "|\n";
  std::string pipes = "|a|\n|-|\n" + std::string(50000, '|') + "\n";
  for (const std::string* text : {&markdown, &pipes}) {
    Blocks blocks;
    props::Props store;
    blocks.parse_plain(*text, store);
    EXPECT_EQ(blocks.warnings.size(), 1u);
    ASSERT_EQ(blocks.blocks.size(), 1u);
    EXPECT_EQ(blocks.blocks[0].kind.tag, tsr_blocks::BlockKind::Paragraph);
  }
}

}  // namespace
}  // namespace tsr_model::import::markdown
