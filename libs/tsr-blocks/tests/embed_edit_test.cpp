/*
 * Checks the editor operations that insert an embed, change its kind, switch a picture between its
 * own block and inline form, and move an inline picture. An embed lives in two places, as
 * placeholder bytes in the block's text and as an entry with a byte offset in the block's embeds,
 * so the tests look at both after an edit. Edits that must not happen are mostly judged by
 * can_undo, which stays false when nothing was recorded. Editor::create puts a "---" separator at
 * index 0, so the given blocks start at index 1.
 */
#include <gtest/gtest.h>

#include "editor_helpers.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;
using Texts = std::vector<std::string>;
using Tags = std::vector<BlockKind::Tag>;

// The placeholder is three bytes long, so text behind an embed is shifted by 3: after "a" and a
// placeholder the offset is 4.
const std::string kPh(kPlaceholder);

// The embed's offset is the byte length of the text before it, which is where its placeholder
// starts. The default embed id 40 stays clear of the small block ids, as blocks and embeds must
// not share an id.
Block with_inline(std::uint64_t id, std::string before, std::string after,
                  std::uint64_t embed_id = 40) {
  Block b = para(id, before + kPh + after);
  b.embeds.push_back(inline_image(embed_id, before.size()));
  return b;
}

TEST(EmbedEdit, InsertEmbedReplacesTheSelection) {
  Editor e = Editor::create({para(1, "abcd")});
  e.move_cursor(1, 1, false);
  e.move_cursor(1, 3, true);
  // The selection 1 to 3 covers "bc". It goes away, the placeholder takes its place at 1, and the
  // caret lands behind it at 1 + 3 = 4.
  EXPECT_TRUE(one_undo_step(e, [](Editor& ed) { ed.insert_embed(EmbedKind::Shape{"star"}); }));
  const Block& b = e.blocks()[1];
  EXPECT_EQ(b.text, "a" + kPh + "d");
  ASSERT_EQ(b.embeds.size(), 1u);
  EXPECT_EQ(b.embeds[0].offset, 1u);
  EXPECT_EQ(b.embeds[0].kind, EmbedKind(EmbedKind::Shape{"star"}));
  EXPECT_NE(b.embeds[0].id, 0u);
  EXPECT_NE(b.embeds[0].id, b.id);
  EXPECT_EQ(e.cursor(), (Position{1, 4}));

  // The id is drawn even when a read-only editor refuses the edit.
  Editor locked = Editor::create({para(1, "")});
  locked.set_read_only(true);
  // next_id only reads the counter, so a higher value afterwards can only come from the refused
  // insert.
  const auto next = locked.ids().next_id();
  locked.insert_embed(EmbedKind::Like{});
  EXPECT_EQ(locked.blocks()[1].text, "");
  EXPECT_GT(locked.ids().next_id(), next);
}

TEST(EmbedEdit, UpdateEmbedChangesOnlyTheKind) {
  Editor e = Editor::create({with_inline(1, "a", "b")});
  e.move_cursor(1, 1, false);
  EXPECT_TRUE(one_undo_step(
      e, [](Editor& ed) { ed.update_embed(1, 40, EmbedKind::InlineImage{"other.png"}); }));
  const Block& b = e.blocks()[1];
  EXPECT_EQ(b.embeds[0].kind, EmbedKind(EmbedKind::InlineImage{"other.png"}));
  EXPECT_EQ(b.embeds[0].offset, 1u);
  EXPECT_EQ(b.embeds[0].id, 40u);
  EXPECT_EQ(b.text, "a" + kPh + "b");
  EXPECT_EQ(e.cursor(), (Position{1, 1}));

  // The same kind, a missing embed or block: nothing recorded.
  Editor same = Editor::create({with_inline(1, "a", "b")});
  // inline_image already uses "i.png", so this call sets the kind the embed has.
  same.update_embed(1, 40, EmbedKind::InlineImage{"i.png"});
  same.update_embed(1, 99, EmbedKind::Like{});
  same.update_embed(9, 40, EmbedKind::Like{});
  EXPECT_FALSE(same.can_undo());
}

TEST(EmbedEdit, ImageInlineSwitchesForms) {
  // A picture of its own becomes a paragraph with an inline picture.
  Editor to_inline = Editor::create({picture(1, 2, "p.png")});
  // The first argument is the block's index, the second the embed's id. Both ids survive the
  // switch, and the selection ends up around the placeholder, from 0 to 3.
  EXPECT_TRUE(one_undo_step(to_inline, [](Editor& e) { e.image_inline(1, 2, true); }));
  const Block& p = to_inline.blocks()[1];
  EXPECT_EQ(p.kind.tag, BlockKind::Paragraph);
  EXPECT_EQ(p.id, 1u);
  ASSERT_EQ(p.embeds.size(), 1u);
  EXPECT_EQ(p.embeds[0].id, 2u);
  EXPECT_EQ(p.embeds[0].offset, 0u);
  EXPECT_EQ(p.embeds[0].kind, EmbedKind(EmbedKind::InlineImage{"p.png"}));
  EXPECT_EQ(to_inline.anchor(), (Position{1, 0}));
  EXPECT_EQ(to_inline.cursor(), (Position{1, 3}));

  struct Case {
    const char* name;
    std::string before, after;
    Texts want;
    Tags want_kinds;
    // Counts the separator: 2 when a text block comes before the picture, otherwise 1.
    std::size_t picture_index;
  };
  // Taking the picture out splits the block around it. A side without text yields no block, so
  // "alone" leaves just the picture.
  const Case cases[] = {
      {"text on both sides",
       "ab",
       "cd",
       {"---", "ab", kPh, "cd"},
       {BlockKind::Paragraph, BlockKind::Quote, BlockKind::Image, BlockKind::Quote},
       2},
      {"at the start",
       "",
       "cd",
       {"---", kPh, "cd"},
       {BlockKind::Paragraph, BlockKind::Image, BlockKind::Quote},
       1},
      {"alone", "", "", {"---", kPh}, {BlockKind::Paragraph, BlockKind::Image}, 1},
  };
  for (const Case& c : cases) {
    Block b = with_inline(1, c.before, c.after);
    // A kind and an indent other than the defaults show that the text pieces inherit both, while
    // the picture block gets indent 0.
    b.kind = BlockKind::Quote;
    b.indent = 2;
    Editor e = Editor::create({b});
    EXPECT_TRUE(one_undo_step(e, [](Editor& ed) { ed.image_inline(1, 40, false); })) << c.name;
    EXPECT_EQ(texts(e), c.want) << c.name;
    EXPECT_EQ(kinds(e), c.want_kinds) << c.name;
    // The first block keeps the split block's id; the others are fresh.
    EXPECT_EQ(e.blocks()[1].id, 1u) << c.name;
    const Block& pic = e.blocks()[c.picture_index];
    EXPECT_EQ(pic.indent, 0) << c.name;
    ASSERT_EQ(pic.embeds.size(), 1u) << c.name;
    EXPECT_EQ(pic.embeds[0].id, 40u) << c.name;
    EXPECT_EQ(pic.embeds[0].kind, EmbedKind(EmbedKind::Image{"i.png"})) << c.name;
    EXPECT_TRUE(pic.is_object()) << c.name;
    EXPECT_EQ(e.anchor(), (Position{c.picture_index, 0})) << c.name;
    EXPECT_EQ(e.cursor(), (Position{c.picture_index, 3})) << c.name;
    // Starts at 2 because block 1 keeps id 1, even when that block is the picture, as in "at the
    // start".
    for (std::size_t i = 2; i < e.blocks().size(); ++i) {
      EXPECT_NE(e.blocks()[i].id, 1u) << c.name;
      if (e.blocks()[i].kind.tag == BlockKind::Quote) {
        EXPECT_EQ(e.blocks()[i].indent, 2) << c.name;
      }
    }
  }

  // Combinations that do not fit change nothing.
  Editor other = Editor::create({picture(1, 2), with_inline(3, "a", "")});
  // In order: the picture already has its own block, the picture is already inline, embed 99 does
  // not exist, and there is no block 7.
  other.image_inline(1, 2, false);
  other.image_inline(2, 40, true);
  other.image_inline(2, 99, false);
  other.image_inline(7, 40, false);
  EXPECT_FALSE(other.can_undo());
}

TEST(EmbedEdit, MoveInlineImage) {
  struct Case {
    const char* name;
    // Offsets count in the text before the move, placeholder included. In "ab" + picture + "cd"
    // the placeholder fills 2 to 5, so target 6 lies between "c" and "d" and becomes 6 - 3 = 3
    // once the old placeholder is gone.
    Position target;
    Texts want;
    Position picture;  // where the placeholder ends up
  };
  // Blocks: "ab" + picture + "cd", then "efg".
  const Case cases[] = {
      {"later in its block", {1, 6}, {"---", "abc" + kPh + "d", "efg"}, {1, 3}},
      {"to its block's end", {1, 7}, {"---", "abcd" + kPh, "efg"}, {1, 4}},
      {"earlier in its block", {1, 0}, {"---", kPh + "abcd", "efg"}, {1, 0}},
      {"into another block", {2, 1}, {"---", "abcd", "e" + kPh + "fg"}, {2, 1}},
      {"past the end of a block", {2, 99}, {"---", "abcd", "efg" + kPh}, {2, 3}},
  };
  for (const Case& c : cases) {
    Editor e = Editor::create({with_inline(1, "ab", "cd"), para(2, "efg")});
    EXPECT_TRUE(one_undo_step(e, [&](Editor& ed) {
      ed.move_inline_image(1, 40, c.target.block, c.target.offset);
    })) << c.name;
    EXPECT_EQ(texts(e), c.want) << c.name;
    const Block& b = e.blocks()[c.picture.block];
    ASSERT_EQ(b.embeds.size(), 1u) << c.name;
    EXPECT_EQ(b.embeds[0].offset, c.picture.offset) << c.name;
    EXPECT_EQ(b.embeds[0].id, 40u) << c.name;
    // The moved picture ends up selected, from the start of its placeholder to its end.
    EXPECT_EQ(e.anchor(), c.picture) << c.name;
    EXPECT_EQ(e.cursor(), (Position{c.picture.block, c.picture.offset + 3})) << c.name;
    EXPECT_FALSE(e.undo_group_is_open()) << c.name;
  }

  // A style run across the target is cut around the placeholder.
  Editor styled = Editor::create(
      {with_inline(1, "", "x"), with_spans(para(2, "abcd"), {{{0, 4}, Style::Bold}})});
  // The placeholder goes in at 2, so bold 0 to 4 keeps 0 to 2, and its second half 2 to 4 moves by
  // 3 to 5 to 7.
  styled.move_inline_image(1, 40, 2, 2);
  EXPECT_EQ(styled.blocks()[2].spans,
            (std::vector<Span>{{{0, 2}, Style::Bold}, {{5, 7}, Style::Bold}}));

  // Onto itself: nothing, and no group is opened.
  for (std::size_t offset : {2u, 3u, 4u, 5u}) {
    Editor e = Editor::create({with_inline(1, "ab", "cd")});
    e.move_inline_image(1, 40, 1, offset);
    EXPECT_FALSE(e.can_undo()) << offset;
  }

  // The group is closed even when the caller opened it.
  Editor grouped = Editor::create({with_inline(1, "ab", "cd")});
  grouped.begin_undo_group();
  grouped.move_inline_image(1, 40, 1, 0);
  EXPECT_FALSE(grouped.undo_group_is_open());
  EXPECT_TRUE(grouped.undo());
  EXPECT_EQ(grouped.blocks()[1].text, "ab" + kPh + "cd");

  // Only inline pictures move.
  Editor block_picture = Editor::create({picture(1, 2), para(3, "ab")});
  block_picture.move_inline_image(1, 2, 2, 1);
  EXPECT_FALSE(block_picture.can_undo());
}

}  // namespace
