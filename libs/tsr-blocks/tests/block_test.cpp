/*
 * Checks the block model: when a block counts as a separator, how spans and embeds are repaired,
 * where a caret may rest, and how blocks are cut, joined and compared. Tests build a Block by
 * hand, call a method and compare the fields it leaves. Offsets and ranges are byte positions in
 * UTF-8 text, with the end of a range left out. An embed belongs to a placeholder in the text that
 * takes three bytes, so many expected numbers depend on that width. The last tests cover colours
 * and embed kinds.
 */
#include "tsr_blocks/block.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tsr_blocks;

const std::string P(kPlaceholder);

Embed embed(std::uint64_t id, std::size_t offset, EmbedKind kind) {
  Embed e;
  e.id = id;
  e.offset = offset;
  e.kind = std::move(kind);
  return e;
}

// Ids count up from 10 in the order the offsets are given, not by position, so a test can tell
// which embed survived or moved. Nothing is sorted or checked here: bad offsets reach the method
// under test as they are.
Block with_embeds(std::string text, std::vector<std::size_t> offsets) {
  Block b(1, BlockKind::Paragraph, std::move(text));
  std::uint64_t id = 10;
  for (auto o : offsets) b.embeds.push_back(embed(id++, o, EmbedKind::Like{1}));
  return b;
}

// A separator is a paragraph at indent 0 whose text, with the white space around it trimmed, is
// exactly three hyphens.
TEST(Block, SeparatorRule) {
  struct Case {
    BlockKind kind;
    std::uint8_t indent;
    std::string text;
    bool want;
  };
  const Case cases[] = {
      {BlockKind::Paragraph, 0, "---", true},
      {BlockKind::Paragraph, 0, "  --- \t", true},
      {BlockKind::Paragraph, 0, "\u00a0---\u2003", true},  // Unicode white space
      {BlockKind::Paragraph, 1, "---", false},
      {BlockKind::Paragraph, 0, "----", false},
      {BlockKind::Paragraph, 0, "- - -", false},
      {BlockKind::heading(1), 0, "---", false},
  };
  for (const auto& c : cases) {
    Block b(1, c.kind, c.text);
    b.indent = c.indent;
    EXPECT_EQ(b.is_separator(), c.want) << "'" << c.text << "' indent " << int{c.indent};
  }
  Block styled(1, BlockKind::Paragraph, "---");
  styled.spans.push_back({{0, 3}, Style::Bold});
  EXPECT_TRUE(styled.is_separator()) << "spans are not looked at";
}

TEST(Block, SpansNormalise) {
  struct Case {
    std::vector<Span> in, want;
  };
  // Spans of equal style merge when they touch or overlap: Bold 0..3 and 3..5 give 0..5, link "b"
  // 2..6 and 3..8 give 2..8. A gap keeps them apart, and so does a different payload, even where
  // the ranges overlap. The result is ordered by start.
  const Case cases[] = {
      {{{{0, 3}, Style::Bold}, {{3, 5}, Style::Bold}, {{1, 2}, Style::Italic}},
       {{{0, 5}, Style::Bold}, {{1, 2}, Style::Italic}}},
      {{{{0, 2}, Style::Bold}, {{4, 6}, Style::Bold}},
       {{{0, 2}, Style::Bold}, {{4, 6}, Style::Bold}}},
      {{{{2, 6}, Style::link("b")}, {{0, 4}, Style::link("a")}, {{3, 8}, Style::link("b")}},
       {{{0, 4}, Style::link("a")}, {{2, 8}, Style::link("b")}}},
      {{{{0, 4}, Style::font_size(12)}, {{2, 6}, Style::font_size(14)}},
       {{{0, 4}, Style::font_size(12)}, {{2, 6}, Style::font_size(14)}}},
  };
  for (const auto& c : cases) {
    Block b(1, BlockKind::Paragraph, "abcdefgh");
    b.spans = c.in;
    b.normalize_spans();
    EXPECT_EQ(b.spans, c.want);
  }
}

// The variant decides first and the payload breaks ties, so a white foreground still sorts before
// an all-zero background. In the byte case 'z' is 0x7a; read as a signed char, 0xc3 would be
// negative and come first.
TEST(Block, StylesOrderByVariantThenPayload) {
  EXPECT_LT(Style(Style::Underline), Style(Style::Bold));
  EXPECT_LT(Style::link("ab"), Style::link("abc"));      // a prefix first
  EXPECT_LT(Style::link("z"), Style::link("\xc3\xa9"));  // bytes compare unsigned
  EXPECT_LT(Style::foreground({1, 2, 3, 4}), Style::foreground({1, 2, 4, 0}));
  EXPECT_LT(Style::foreground({255, 255, 255, 255}), Style::background({0, 0, 0, 0}));
  EXPECT_EQ(Style::foreground({1, 2, 3, 4}).inline_property(), InlineProperty::Foreground);
  EXPECT_EQ(Style(Style::Link).inline_property(), std::nullopt);
}

TEST(Block, ValidateMetadataRepairs) {
  // A stray placeholder becomes U+FFFD.
  Block stray = with_embeds("a" + P + "b", {});
  stray.validate_metadata();
  EXPECT_EQ(stray.text, "a" + std::string(kReplacement) + "b");

  // Two embeds at one offset: the first stays.
  Block twice = with_embeds("a" + P + "b", {1, 1});
  twice.validate_metadata();
  ASSERT_EQ(twice.embeds.size(), 1u);
  EXPECT_EQ(twice.embeds[0].id, 10u);
  EXPECT_EQ(twice.text, "a" + P + "b");

  // An embed inside the placeholder, or where there is none, is dropped; the
  // placeholder it left then has no embed either.
  Block inside = with_embeds("a" + P + "b", {2, 0});
  inside.validate_metadata();
  EXPECT_TRUE(inside.embeds.empty());
  EXPECT_EQ(inside.text, "a" + std::string(kReplacement) + "b");

  // Unsorted embeds are sorted.
  Block unsorted = with_embeds(P + "x" + P, {4, 0});
  unsorted.validate_metadata();
  ASSERT_EQ(unsorted.embeds.size(), 2u);
  EXPECT_EQ(unsorted.embeds[0].offset, 0u);
  EXPECT_EQ(unsorted.embeds[0].id, 11u);

  // Empty, reversed, off-boundary and out-of-range spans go.
  Block spans(1, BlockKind::Paragraph, "h\xc3\xa9llo");  // "héllo", é is two bytes
  // The text has 6 bytes and é covers 1..3, so 0..2 ends inside é and 3..9 runs past the end. The
  // surviving Bold spans 0..1 and 1..6 touch and become 0..6, so the repair also normalises.
  spans.spans = {{{0, 0}, Style::Bold},   {{5, 3}, Style::Bold}, {{0, 2}, Style::Italic},
                 {{3, 9}, Style::Italic}, {{1, 3}, Style::Code}, {{0, 1}, Style::Bold},
                 {{1, 6}, Style::Bold}};
  spans.validate_metadata();
  EXPECT_EQ(spans.spans, (std::vector<Span>{{{0, 6}, Style::Bold}, {{1, 3}, Style::Code}}));
}

TEST(Block, SnapOffset) {
  const std::string family =
      "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
  const Block emoji(1, BlockKind::Paragraph, "a" + family + "b");  // family is 18 bytes
  const Block object = with_embeds("a" + P + "b", {1});
  struct Case {
    const Block* block;
    std::size_t offset;
    Direction direction;
    std::size_t want;
  };
  // The family covers 1..19. Offset 5 lies between two of its code points, so the direction picks
  // 1 or 19. Offset 4 lies inside the first code point and falls back to 1; that is already a
  // cluster boundary, so Forward does not go on to 19.
  const Case cases[] = {
      {&object, 2, Direction::Forward, 1},  // inside a placeholder: its start
      {&object, 3, Direction::Backward, 1},
      {&object, 4, Direction::Backward, 4},  // its end is a caret place
      {&object, 99, Direction::Forward, 5},  // past the text: its length
      {&emoji, 5, Direction::Backward, 1},   // inside a ZWJ sequence
      {&emoji, 5, Direction::Forward, 19},
      {&emoji, 4, Direction::Forward, 1},  // inside a code point: back to its start first
      {&emoji, 8, Direction::Forward, 19},
      {&emoji, 19, Direction::Backward, 19},
      {&emoji, 0, Direction::Forward, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.block->snap_offset(c.offset, c.direction), c.want)
        << c.offset << (c.direction == Direction::Forward ? " forward" : " backward");
  }
  // A combining mark belongs to the letter before it.
  const Block combining(1, BlockKind::Paragraph, "e\xcc\x81x");
  EXPECT_EQ(combining.snap_offset(1, Direction::Backward), 0u);
  EXPECT_EQ(combining.snap_offset(1, Direction::Forward), 3u);
  // A text segment stops at a placeholder. Offset 1, where the letter ends and the placeholder
  // begins, yields the text before it.
  EXPECT_EQ(object.text_segment_at(4), (ByteRange{4, 5}));
  EXPECT_EQ(object.text_segment_at(1), (ByteRange{0, 1}));
}

TEST(Block, FragmentAndAppend) {
  Block b(7, BlockKind::heading(2), "abcdef");
  b.indent = 2;
  b.spans = {{{0, 3}, Style::Bold}};
  Block cut = b.fragment(2, 5);
  EXPECT_EQ(cut.text, "cde");
  EXPECT_EQ(cut.id, 7u);
  EXPECT_EQ(cut.kind, BlockKind::heading(2));
  EXPECT_EQ(cut.indent, 2);
  // Bold 0..3 is clipped to the cut 2..5, which leaves 2..3, and then shifted back by 2.
  EXPECT_EQ(cut.spans, (std::vector<Span>{{{0, 1}, Style::Bold}}));

  Block obj = with_embeds("ab" + P + "c", {2});  // the placeholder is 2..5
  EXPECT_EQ(obj.fragment(2, 5).embeds.size(), 1u);
  EXPECT_EQ(obj.fragment(2, 5).embeds[0].offset, 0u);
  // An embed comes along only with its whole placeholder; 2..4 and 3..6 both cut through it.
  EXPECT_TRUE(obj.fragment(2, 4).embeds.empty());
  EXPECT_TRUE(obj.fragment(3, 6).embeds.empty());

  Block head(1, BlockKind::Quote, "xy");
  head.spans = {{{1, 2}, Style::Bold}};
  Block tail(2, BlockKind::Code, "z" + P);
  tail.spans = {{{0, 1}, Style::Bold}};
  tail.embeds.push_back(embed(5, 1, EmbedKind::Like{}));
  tail.indent = 3;
  // The head is two bytes long, so the tail's span 0..1 becomes 2..3 and its embed moves from 1 to
  // 3.
  head.append(tail);
  EXPECT_EQ(head.text, "xyz" + P);
  EXPECT_EQ(head.id, 1u);
  EXPECT_EQ(head.kind, BlockKind::Quote);
  EXPECT_EQ(head.indent, 0);
  EXPECT_EQ(head.spans, (std::vector<Span>{{{1, 3}, Style::Bold}}));  // touching spans merge
  ASSERT_EQ(head.embeds.size(), 1u);
  EXPECT_EQ(head.embeds[0].offset, 3u);
}

TEST(Block, WithPreedit) {
  Block b(3, BlockKind::Paragraph, "hello");
  b.spans = {{{0, 5}, Style::Bold}};
  // The preedit replaces "el" in a copy and is underlined in place of the bold around it. An empty
  // preedit must neither split the bold nor leave an empty underline.
  Block shown = b.with_preedit(1, 3, "XY");
  EXPECT_EQ(shown.text, "hXYlo");
  EXPECT_EQ(shown.spans,
            (std::vector<Span>{
                {{0, 1}, Style::Bold}, {{1, 3}, Style::Underline}, {{3, 5}, Style::Bold}}));
  EXPECT_EQ(b.text, "hello");
  EXPECT_EQ(b.with_preedit(2, 2, "").spans, (std::vector<Span>{{{0, 5}, Style::Bold}}));
}

TEST(Block, KindsAndObjects) {
  EXPECT_EQ(BlockKind(BlockKind::task(true)).continuation(), BlockKind::task(false));
  EXPECT_EQ(BlockKind::heading(2).continuation(), BlockKind(BlockKind::Paragraph));
  // The number is carried over as it is, not counted up.
  EXPECT_EQ(BlockKind::numbered_list(5, structure::Numbering::Roman).continuation(),
            BlockKind::numbered_list(5, structure::Numbering::Roman));
  EXPECT_EQ(BlockKind(BlockKind::Code).continuation(), BlockKind(BlockKind::Paragraph));
  EXPECT_TRUE(BlockKind(BlockKind::Task).is_list());
  EXPECT_FALSE(BlockKind(BlockKind::Toggle).is_list());
  EXPECT_NE(BlockKind::heading(1), BlockKind::heading(2));

  Block picture(1, BlockKind::Paragraph, P);
  picture.embeds.push_back(embed(2, 0, EmbedKind::Image{"a.png"}));
  EXPECT_TRUE(picture.is_object());
  EXPECT_TRUE(picture.is_whole());
  picture.embeds.clear();
  // The text is the same as before, so it is the embed's kind that decides whether the paragraph
  // is an object.
  picture.embeds.push_back(embed(2, 0, EmbedKind::InlineImage{"a.png"}));
  EXPECT_FALSE(picture.is_object());
  EXPECT_TRUE(Block(1, BlockKind::Table, "").is_object());
  EXPECT_FALSE(Block(1, BlockKind::Code, "x").supports_inline_properties());
  EXPECT_FALSE(Block(1, BlockKind::Paragraph, "---").supports_inline_properties());
  EXPECT_TRUE(Block(1, BlockKind::Quote, "x").supports_inline_properties());
}

TEST(InlineColor, ParsesTheForms) {
  struct Case {
    std::string_view text;
    std::optional<InlineColor> want;
  };
  // With three or four digits each one is doubled, so 1 becomes 0x11. Alpha is 255 when its digits
  // are left out. The "+" case guards against number parsers such as strtol, which accept a sign.
  const Case cases[] = {
      {"#FFF", InlineColor{255, 255, 255, 255}},
      {"  ff3b30  ", InlineColor{255, 59, 48, 255}},
      {"ff3b3080", InlineColor{255, 59, 48, 128}},
      {"#1234", InlineColor{0x11, 0x22, 0x33, 0x44}},
      {"#fffff", std::nullopt},   // five digits
      {"#ff+b30", std::nullopt},  // not a hex digit
      {"#ffgg00", std::nullopt},  // beyond f
      {"#", std::nullopt},
      {"##fff", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InlineColor::from_hex(c.text), c.want) << c.text;
}

TEST(InlineColor, TextForm) {
  // Alpha is written only when it is not 255, and from_hex() fills the same 255 back in.
  EXPECT_EQ((InlineColor{255, 59, 48, 255}).hex(), "#ff3b30");
  EXPECT_EQ((InlineColor{255, 59, 48, 128}).hex(), "#ff3b3080");
  EXPECT_EQ(InlineColor::from_hex((InlineColor{1, 2, 3, 4}).hex()), (InlineColor{1, 2, 3, 4}));
  auto c = (InlineColor{255, 0, 51, 255}).components();
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[2], 0.2f);
}

TEST(Embed, KindAccessors) {
  EXPECT_EQ(label(MediaKind::WebPage), "Web page");
  EXPECT_EQ(label(MediaKind::Model), "3D Object");
  const table::Rows rows = {{"a", "b"}};
  EmbedKind chart = EmbedKind::Chart{rows};
  ASSERT_NE(chart.rows(), nullptr);
  EXPECT_EQ(*chart.rows(), rows);
  EXPECT_EQ(chart.table_formatting(), nullptr);
  EmbedKind media = EmbedKind::Media{MediaKind::Video, "a.mp4"};
  EXPECT_EQ(media.rows(), nullptr);
  EXPECT_EQ(media.table_formatting(), nullptr);

  table::TableFormatting merged;
  merged.merges = {{0, 0, 1, 2}};
  EXPECT_FALSE(merged.is_empty());
  EXPECT_TRUE(table::TableFormatting{}.is_empty());
  EmbedKind t = EmbedKind::Table{rows, merged};
  // New rows come with empty formatting, although the table they replace had a merge. A kind
  // without rows gives nullopt instead of a changed copy.
  auto replaced = t.with_rows({{"x"}});
  ASSERT_TRUE(replaced);
  ASSERT_NE(replaced->table_formatting(), nullptr);
  EXPECT_TRUE(replaced->table_formatting()->is_empty());
  EXPECT_EQ(*replaced->rows(), (table::Rows{{"x"}}));
  EXPECT_EQ(EmbedKind(EmbedKind::Like{3}).with_rows({}), std::nullopt);
  EXPECT_EQ(EmbedKind(EmbedKind::Attachment{"a", std::nullopt}),
            EmbedKind(EmbedKind::Attachment{"a", std::nullopt}));
  EXPECT_NE(EmbedKind(EmbedKind::Attachment{"a", "x"}),
            EmbedKind(EmbedKind::Attachment{"a", std::nullopt}));
}

}  // namespace
