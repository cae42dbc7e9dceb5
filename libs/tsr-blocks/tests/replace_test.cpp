#include <gtest/gtest.h>

#include "editor_helpers.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;
using Texts = std::vector<std::string>;
using Tags = std::vector<BlockKind::Tag>;

struct ReplaceCase {
  const char* name;
  std::vector<Block> blocks;
  Position from, to;
  std::string text;
  Split split;
  Texts want;
  Position caret;
};

// Cases run on an editor without a leading separator, so block indexes are
// those of the list given.
TEST(ReplaceText, ReplacesRangesAcrossBlocks) {
  const Block img = picture(50, 51);
  const std::string ph(kPlaceholder);
  const ReplaceCase cases[] = {
      {"typing", {para(1, "ac")}, {0, 1}, {0, 1}, "b", Split::On, {"abc"}, {0, 2}},
      {"range in one block", {para(1, "abcd")}, {0, 1}, {0, 3}, "X", Split::On, {"aXd"}, {0, 2}},
      {"joins blocks",
       {para(1, "ab"), para(2, "cd")},
       {0, 1},
       {1, 1},
       "",
       Split::On,
       {"ad"},
       {0, 1}},
      {"two lines in the middle",
       {para(1, "abcd")},
       {0, 2},
       {0, 2},
       "x\ny",
       Split::On,
       {"abx", "ycd"},
       {1, 1}},
      {"soft break stays", {para(1, "ab")}, {0, 1}, {0, 1}, "\n", Split::Off, {"a\nb"}, {0, 2}},
      {"code keeps line feeds",
       {block(1, BlockKind::Code, "ab")},
       {0, 1},
       {0, 1},
       "x\ny",
       Split::On,
       {"ax\nyb"},
       {0, 4}},
      {"crlf is one boundary",
       {para(1, "")},
       {0, 0},
       {0, 0},
       "a\r\nb",
       Split::On,
       {"a", "b"},
       {1, 1}},
      {"a loose placeholder",
       {para(1, "")},
       {0, 0},
       {0, 0},
       ph,
       Split::On,
       {std::string(kReplacement)},
       {0, 3}},
      {"whole lines go",
       {para(1, "a"), para(2, "b"), para(3, "c"), para(4, "d")},
       {1, 0},
       {3, 0},
       "",
       Split::On,
       {"a", "d"},
       {1, 0}},
      {"after a line feed",
       {para(1, "a\nb"), para(2, "c")},
       {0, 2},
       {1, 0},
       "",
       Split::On,
       {"a", "c"},
       {1, 0}},
      {"image end to paragraph middle",
       {para(1, "x"), img, para(2, "abcd")},
       {1, 3},
       {2, 2},
       "",
       Split::On,
       {"x", ph, "cd"},
       {2, 0}},
      {"paragraph middle to image start",
       {para(1, "abcd"), img},
       {0, 2},
       {1, 0},
       "",
       Split::On,
       {"ab", ph},
       {0, 2}},
      {"type before an object", {img}, {0, 0}, {0, 0}, "x", Split::On, {"x", ph}, {0, 1}},
      {"type after an object", {img}, {0, 3}, {0, 3}, "x", Split::On, {ph, "x"}, {1, 1}},
      {"enter after an object", {img}, {0, 3}, {0, 3}, "\n", Split::On, {ph, ""}, {1, 0}},
      {"line before an object", {img}, {0, 0}, {0, 0}, "x\n", Split::On, {"x", ph}, {1, 0}},
      {"over a whole block",
       {para(1, "ab"), img, para(2, "cd")},
       {0, 0},
       {2, 1},
       "X",
       Split::On,
       {"Xd"},
       {0, 1}},
      {"from a whole block into text",
       {img, para(2, "cd")},
       {0, 0},
       {1, 1},
       "X",
       Split::On,
       {"Xd"},
       {0, 1}},
      {"everything", {para(1, "ab"), para(2, "cd")}, {0, 0}, {1, 2}, "", Split::On, {""}, {0, 0}},
      {"everything of an object", {img}, {0, 0}, {0, 3}, "", Split::On, {""}, {0, 0}},
      {"backwards positions", {para(1, "abcd")}, {0, 3}, {0, 1}, "", Split::On, {"ad"}, {0, 1}},
  };
  for (const ReplaceCase& c : cases) {
    Editor e = Editor::fragment(c.blocks);
    EXPECT_TRUE(one_undo_step(e, [&](Editor& ed) {
      ed.replace_text(c.from, c.to, c.text, std::nullopt, c.split);
    })) << c.name;
    EXPECT_EQ(texts(e), c.want) << c.name;
    EXPECT_EQ(e.cursor(), c.caret) << c.name;
    EXPECT_FALSE(e.anchor()) << c.name;
  }
}

TEST(ReplaceText, KeepsTheEditedBlocksIdentity) {
  // Two lines inside a heading: the heading keeps its id and the first line,
  // the second line goes on in a paragraph.
  Editor middle = Editor::fragment({block(7, BlockKind::heading(2), "Title")});
  middle.replace_range({0, 2}, {0, 2}, "a\nb");
  EXPECT_EQ(texts(middle), (Texts{"Tia", "btle"}));
  EXPECT_EQ(kinds(middle), (Tags{BlockKind::Heading, BlockKind::Paragraph}));
  EXPECT_EQ(middle.blocks()[0].id, 7u);

  // A line feed at the very start: an empty paragraph above, the heading
  // itself below.
  Editor start = Editor::create({block(7, BlockKind::heading(1), "Title")});
  start.move_cursor(1, 0, false);
  start.insert_text("\n");
  EXPECT_EQ(texts(start), (Texts{"---", "", "Title"}));
  EXPECT_EQ(kinds(start), (Tags{BlockKind::Paragraph, BlockKind::Paragraph, BlockKind::Heading}));
  EXPECT_EQ(start.blocks()[2].id, 7u);
  EXPECT_NE(start.blocks()[1].id, 7u);
  EXPECT_EQ(start.cursor(), (Position{2, 0}));

  // Over an object block into a list item: the item's identity survives.
  Editor over = Editor::fragment({picture(1, 2), block(9, BlockKind::ListItem, "abc")});
  over.replace_range({0, 0}, {1, 1}, "x\ny");
  EXPECT_EQ(texts(over), (Texts{"x", "ybc"}));
  EXPECT_EQ(over.blocks()[1].id, 9u);
  EXPECT_EQ(kinds(over), (Tags{BlockKind::ListItem, BlockKind::ListItem}));

  // Breaking a list item in the middle continues the list.
  Editor list = Editor::fragment({block(3, BlockKind::task(true), "ab")});
  list.replace_range({0, 1}, {0, 1}, "\n");
  EXPECT_EQ(list.blocks()[1].kind, BlockKind::task(false));
  EXPECT_EQ(list.blocks()[0].id, 3u);
}

TEST(ReplaceText, InsertedTextInheritsStyles) {
  const Span bold{{2, 4}, Style::Bold};
  struct Case {
    const char* name;
    std::size_t from, to;
    bool marked;
    std::vector<Span> want;
  };
  // "abBBcd" with bold over "BB" (2..4); one "x" is inserted or replaces.
  const Case cases[] = {
      {"at the end of the run", 4, 4, false, {{{2, 5}, Style::Bold}}},
      {"at its start", 2, 2, false, {{{3, 5}, Style::Bold}}},
      {"inside it", 3, 3, false, {{{2, 5}, Style::Bold}}},
      {"on the style mark at its end", 4, 4, true, {{{2, 4}, Style::Bold}}},
      {"replacing from its start", 2, 3, false, {{{2, 4}, Style::Bold}}},
      {"replacing from its end", 4, 5, false, {{{2, 4}, Style::Bold}}},
  };
  for (const Case& c : cases) {
    Editor e = Editor::fragment({with_spans(para(1, "abBBcd"), {bold})});
    if (c.marked) {
      // A splice that changes nothing only sets the selection, mark included.
      e.restore_selection(SelectionState{std::nullopt, {0, c.from}, true});
      ASSERT_TRUE(e.selection_state().style_mark) << c.name;
    } else {
      e.move_cursor(0, c.from, false);
    }
    if (c.to != c.from) e.move_cursor(0, c.to, true);
    e.insert_text("x");
    EXPECT_EQ(e.blocks()[0].spans, c.want) << c.name;
  }

  // A made-up head carries nothing: typing over a whole object.
  Editor over =
      Editor::fragment({picture(1, 2), with_spans(para(3, "ab"), {{{0, 2}, Style::Bold}})});
  over.replace_range({0, 0}, {1, 1}, "x");
  EXPECT_EQ(over.blocks()[0].spans, (std::vector<Span>{{{1, 2}, Style::Bold}}));
}

TEST(ReplaceText, EmbedsMoveWithTheirText) {
  Block b = para(1, "ab" + std::string(kPlaceholder) + "cd");
  b.embeds.push_back(inline_image(5, 2));
  Editor e = Editor::fragment({b});
  e.replace_range({0, 0}, {0, 1}, "XYZ");
  ASSERT_EQ(e.blocks()[0].embeds.size(), 1u);
  EXPECT_EQ(e.blocks()[0].embeds[0].offset, 4u);

  // Cutting the block leaves the embed with the part that holds it.
  e.replace_range({0, 1}, {0, 1}, "\n");
  ASSERT_EQ(e.blocks().size(), 2u);
  EXPECT_TRUE(e.blocks()[0].embeds.empty());
  ASSERT_EQ(e.blocks()[1].embeds.size(), 1u);
  EXPECT_EQ(e.blocks()[1].embeds[0].offset, 3u);

  // Deleting the placeholder deletes the embed.
  e.replace_range({1, 3}, {1, 6}, "");
  EXPECT_TRUE(e.blocks()[1].embeds.empty());
  EXPECT_EQ(e.blocks()[1].text, "YZbcd");
}

TEST(ReplaceText, InsertWithinBlockKeepsLineFeeds) {
  Editor e = Editor::create({block(1, BlockKind::ListItem, "ab")});
  e.move_cursor(1, 1, false);
  e.insert_within_block("x\ny");
  EXPECT_EQ(texts(e), (Texts{"---", "ax\nyb"}));
  EXPECT_EQ(e.cursor(), (Position{1, 4}));
}

TEST(ReplaceText, AnEmptyReplacementOfNothingRecordsNothing) {
  Editor e = Editor::fragment({para(1, "ab"), picture(2, 3)});
  const auto revision = e.revision();
  e.replace_range({0, 1}, {0, 1}, "");
  // Only touching the object at its edge: the range shrinks to nothing.
  e.replace_range({0, 2}, {1, 0}, "");
  EXPECT_EQ(e.revision(), revision);
  EXPECT_FALSE(e.can_undo());
}

TEST(ReplaceText, PositionsOutsideTheTextAreClamped) {
  Editor e = Editor::fragment({para(1, "ab"), para(2, "\xc3\xa9")});
  // Inside a character, past a text's end, in the wrong order.
  e.replace_text_at({1, 1}, {0, 99}, "x", std::nullopt, Split::On);
  EXPECT_EQ(texts(e), (std::vector<std::string>{"abx\xc3\xa9"}));
  e.replace_text_at({7, 99}, {7, 99}, "y", std::nullopt, Split::On);
  EXPECT_EQ(texts(e), (std::vector<std::string>{"abx\xc3\xa9y"}));
}

TEST(ReplaceText, ReadOnlyIgnoresEdits) {
  Editor e = Editor::create({para(1, "ab")});
  e.set_read_only(true);
  e.replace_range({1, 0}, {1, 2}, "x\ny");
  EXPECT_EQ(texts(e), (Texts{"---", "ab"}));
}

}  // namespace
