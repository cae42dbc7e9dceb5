#include "tsr_blocks/markdown.hpp"

#include <gtest/gtest.h>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {
namespace {

Block paragraph(std::string text, std::vector<Span> spans = {}) {
  Block b(0, BlockKind::Paragraph, std::move(text));
  b.spans = std::move(spans);
  return b;
}

Block with_indent(Block b, std::uint8_t indent) {
  b.indent = indent;
  return b;
}

std::string markdown_of(std::vector<Block> blocks) { return Editor::create(std::move(blocks)).to_markdown(); }

TEST(Markdown, WorkedExample) {
  std::vector<Block> blocks = {
      Block(0, BlockKind::heading(2), "Title"),
      paragraph("Try it", {Span{{0, 3}, Style::Bold}}),
      Block(0, BlockKind::numbered_list(1, structure::Numbering::Roman), "one"),
      with_indent(Block(0, BlockKind::ListItem, "sub"), 1),
      Block(0, BlockKind::numbered_list(1, structure::Numbering::Roman), "two"),
      Block(0, BlockKind::toggle(false), "More"),
      with_indent(paragraph("Hidden"), 1),
  };
  EXPECT_EQ(markdown_of(std::move(blocks)),
            "## Title\n\n**Try** it\n\n1. one<!-- tsr-numbering:roman -->\n\n   - sub\n\n"
            "2. two<!-- tsr-numbering:roman -->\n\n<details>\n<summary>More</summary>\n\nHidden\n\n</details>");
}

TEST(Markdown, ParagraphEscaping) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {"1. one", "1\\. one"},
      {"1234567890. ten digits", "1234567890. ten digits"},
      {"3) x", "3\\) x"},
      {"- x", "\\- x"},
      {"+", "\\+"},
      {"--", "\\--"},
      {"-- -\t ", "\\-- -&#9;&#32;"},
      {"-x", "-x"},
      {"::note", "\\::note"},
      {";;key: v", "\\;;key: v"},
      {"---", "\\---"},
      {"  x ", "&#32;&#32;x&#32;"},
      {"a\nb", "a<br>b"},
      {"a*b", "a\\*b"},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown_of({paragraph(std::string(c.text))}), c.want) << c.text;
}

TEST(Markdown, InlineStyles) {
  struct Case {
    std::string_view name;
    Block block;
    std::string_view want;
  };
  const Case cases[] = {
      {"bold starting after a letter", paragraph("a-bc", {Span{{1, 3}, Style::Bold}}), "a<strong>-b</strong>c"},
      {"overlapping bold and italic",
       paragraph("0123456789abcdefghij", {Span{{0, 17}, Style::Bold}, Span{{5, 9}, Style::Italic}}),
       "<strong>01234<em>5678</em>9abcdefg</strong>hij"},
      {"colour forces HTML",
       paragraph("x y", {Span{{0, 1}, Style::Bold}, Span{{2, 3}, Style::foreground(*InlineColor::from_hex("ff3b30"))}}),
       "<strong>x</strong> <span style=\"color: #ff3b30\">y</span>"},
      {"plain strike", paragraph("a bc d", {Span{{2, 4}, Style::Strikethrough}}), "a ~~bc~~ d"},
      {"strike inside a word", paragraph("abcd", {Span{{1, 3}, Style::Strikethrough}}), "a<del>bc</del>d"},
      {"link", paragraph("see it", {Span{{4, 6}, Style::link("a (b).md")}}), "see [it](a%20%28b%29.md)"},
      {"code span with backticks", paragraph("`a`", {Span{{0, 3}, Style::Code}}), "`` `a` ``"},
      {"font size", paragraph("big", {Span{{0, 3}, Style::font_size(150)}}), "<span style=\"font-size: 150%\">big</span>"},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_markdown(c.block), c.want) << c.name;
}

TEST(Markdown, Numbering) {
  using structure::Numbering;
  std::vector<Block> blocks = {
      Block(0, BlockKind::numbered_list(0), "a"),
      Block(0, BlockKind::numbered_list(1), "b"),
      Block(0, BlockKind::numbered_list(1, Numbering::Alphabetic), "c"),
      with_indent(Block(0, BlockKind::ListItem, "nested"), 1),
      Block(0, BlockKind::numbered_list(1, Numbering::Alphabetic), "d"),
      paragraph("break"),
      Block(0, BlockKind::numbered_list(7), "e"),
  };
  EXPECT_EQ(markdown_of(std::move(blocks)),
            "1. a\n\n2. b\n\n1. c<!-- tsr-numbering:alphabetic -->\n\n   - nested\n\n"
            "2. d<!-- tsr-numbering:alphabetic -->\n\nbreak\n\n7. e");
}

TEST(Markdown, BlocksOfEveryKind) {
  std::vector<Block> blocks = {
      Block(0, BlockKind::Code, "a ``` b"),
      Block(0, BlockKind::Quote, "one\ntwo\n"),
      Block(0, BlockKind::task(true), "done"),
      Block(0, BlockKind::toggle(true), "Empty"),
      paragraph(""),
      paragraph("after"),
  };
  EXPECT_EQ(markdown_of(std::move(blocks)),
            "````\na ``` b\n````\n\n> one\n> two\n> \n\n- [x] done\n\n<details open>\n<summary>Empty</summary>\n\n"
            "\n\n</details>\n\n\n\nafter");
}

TEST(Markdown, Tables) {
  table::TableFormatting formatting;
  const table::Rows rows = {{"A", "B"}, {"1", "2"}};
  ASSERT_TRUE(formatting.set_merges(rows, {table::CellMerge::parse_list("2,1:2,2")->front()}));
  EXPECT_EQ(table_markdown(rows, &formatting), "| A | B |\n| --- | --- |\n| 1 | 2 |\n\n<!-- tsr-table-merges: 2,1:2,2 -->");
  EXPECT_EQ(table_markdown({{"a|b", "x\ny"}, {"short"}}, nullptr),
            "| a\\|b | x<br>y |\n| --- | --- |\n| short |  |");
  EXPECT_EQ(table_markdown({{}}, nullptr), "|  |\n|  |");
}

TEST(Markdown, EmbedsAndClipboardText) {
  Block b = paragraph("see " + std::string(kPlaceholder));
  Embed picture;
  picture.id = 9;
  picture.offset = 4;
  embeds::Image image;
  image.path = "a b.png";
  picture.kind = image;
  b.embeds.push_back(picture);
  EXPECT_EQ(b.clipboard_text(), "see ![Image](a%20b.png)");
  Embed like;
  like.kind = embeds::Like{3};
  EXPECT_EQ(embed_markdown(like), "\xF0\x9F\x91\x8D 3");
  Embed media;
  embeds::Media video;
  video.kind = MediaKind::WebPage;
  video.target = "https://x.example/a b";
  media.kind = video;
  EXPECT_EQ(embed_markdown(media), "[Web page](https://x.example/a%20b)");
  Embed chart;
  embeds::Chart data;
  data.rows = {{"k", "v"}};
  chart.kind = data;
  EXPECT_EQ(embed_markdown(chart), "[Chart]\n| k | v |\n| --- | --- |");
}

}  // namespace
}  // namespace tsr_blocks
