#include <gtest/gtest.h>

#include "editor_helpers.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;
using Spans = std::vector<Span>;

void select_range(Editor& e, Position anchor, Position caret) {
  e.move_cursor(anchor.block, anchor.offset, false);
  e.move_cursor(caret.block, caret.offset, true);
}

const InlineColor kRed{255, 0, 0, 255};
const InlineColor kBlue{0, 0, 255, 255};

TEST(InlineStyles, ToggleStyle) {
  struct Case {
    const char* name;
    Spans spans;  // on "abcd"
    std::size_t from, to;
    Style style;
    Spans want;
  };
  const Case cases[] = {
      {"partly bold becomes all bold",
       {{{0, 1}, Style::Bold}},
       0,
       2,
       Style::Bold,
       {{{0, 2}, Style::Bold}}},
      {"all bold becomes plain", {{{0, 2}, Style::Bold}}, 0, 2, Style::Bold, {}},
      {"the middle of a run",
       {{{0, 3}, Style::Bold}},
       1,
       2,
       Style::Bold,
       {{{0, 1}, Style::Bold}, {{2, 3}, Style::Bold}}},
      {"touching runs merge",
       {{{0, 1}, Style::Italic}},
       1,
       3,
       Style::Italic,
       {{{0, 3}, Style::Italic}}},
      {"other styles stay",
       {{{0, 4}, Style::Underline}},
       1,
       3,
       Style::Bold,
       {{{0, 4}, Style::Underline}, {{1, 3}, Style::Bold}}},
      {"links differ by target",
       {{{0, 4}, Style::link("y")}},
       0,
       4,
       Style::link("x"),
       {{{0, 4}, Style::link("x")}, {{0, 4}, Style::link("y")}}},
  };
  for (const Case& c : cases) {
    Editor e = Editor::create({with_spans(para(1, "abcd"), c.spans)});
    select_range(e, {1, c.from}, {1, c.to});
    const SelectionState selection = e.selection_state();
    EXPECT_TRUE(one_undo_step(e, [&](Editor& ed) { ed.toggle_style(c.style); })) << c.name;
    EXPECT_EQ(e.blocks()[1].spans, c.want) << c.name;
    EXPECT_EQ(e.selection_state(), selection) << c.name;
  }

  // Over several blocks: each block's part; a block the selection only
  // enters at offset 0 is left alone; code takes the style too.
  Editor multi = Editor::create({para(1, "ab"), block(2, BlockKind::Code, "cd"), para(3, "ef")});
  select_range(multi, {1, 1}, {3, 0});
  multi.toggle_style(Style::Bold);
  EXPECT_EQ(multi.blocks()[1].spans, (Spans{{{1, 2}, Style::Bold}}));
  EXPECT_EQ(multi.blocks()[2].spans, (Spans{{{0, 2}, Style::Bold}}));
  EXPECT_TRUE(multi.blocks()[3].spans.empty());
  // Now present everywhere it counts: toggling again removes it.
  multi.toggle_style(Style::Bold);
  EXPECT_TRUE(multi.blocks()[1].spans.empty());
  EXPECT_TRUE(multi.blocks()[2].spans.empty());

  // Without a selection nothing happens.
  Editor caret = Editor::create({para(1, "ab")});
  caret.move_cursor(1, 1, false);
  caret.toggle_style(Style::Bold);
  EXPECT_FALSE(caret.can_undo());
}

TEST(InlineStyles, SetInlineStyleAndLinks) {
  // A colour over half of a differently coloured run splits the old colour.
  Editor colour = Editor::create(
      {with_spans(para(1, "abcd"), {{{0, 4}, Style::foreground(kBlue)}, {{0, 4}, Style::Bold}})});
  select_range(colour, {1, 2}, {1, 4});
  EXPECT_TRUE(one_undo_step(colour, [](Editor& e) {
    e.set_inline_style(InlineProperty::Foreground, Style::foreground(kRed));
  }));
  EXPECT_EQ(colour.blocks()[1].spans, (Spans{{{0, 2}, Style::foreground(kBlue)},
                                             {{0, 4}, Style::Bold},
                                             {{2, 4}, Style::foreground(kRed)}}));

  // Clearing a font size takes away every size in the range and nothing else.
  Editor sizes = Editor::create({with_spans(para(1, "abcd"), {{{0, 2}, Style::font_size(12)},
                                                              {{1, 4}, Style::font_size(20)},
                                                              {{0, 4}, Style::background(kRed)}})});
  select_range(sizes, {1, 1}, {1, 4});
  sizes.set_inline_style(InlineProperty::FontSize, std::nullopt);
  EXPECT_EQ(sizes.blocks()[1].spans,
            (Spans{{{0, 1}, Style::font_size(12)}, {{0, 4}, Style::background(kRed)}}));

  // Code, picture and separator blocks take no inline properties.
  Editor skipped = Editor::create({block(1, BlockKind::Code, "ab"), para(2, "cd")});
  select_range(skipped, {1, 0}, {2, 2});
  skipped.set_inline_style(InlineProperty::Background, Style::background(kRed));
  EXPECT_TRUE(skipped.blocks()[1].spans.empty());
  EXPECT_EQ(skipped.blocks()[2].spans, (Spans{{{0, 2}, Style::background(kRed)}}));

  // Removing a link from part of it keeps it on the rest; any target goes.
  Editor link = Editor::create({with_spans(para(1, "abcd"), {{{0, 4}, Style::link("u")}})});
  link.move_cursor(1, 0, false);
  EXPECT_TRUE(one_undo_step(link, [](Editor& e) { e.set_link({1, 2}, {1, 4}, std::nullopt); }));
  EXPECT_EQ(link.blocks()[1].spans, (Spans{{{0, 2}, Style::link("u")}}));
  EXPECT_EQ(link.cursor(), (Position{1, 0}));  // the selection stays
  link.set_link({1, 0}, {1, 4}, "v");
  EXPECT_EQ(link.blocks()[1].spans, (Spans{{{0, 4}, Style::link("v")}}));

  // A link that changes nothing, or an empty range, makes no undo step.
  Editor same = Editor::create({with_spans(para(1, "ab"), {{{0, 2}, Style::link("u")}})});
  same.set_link({1, 0}, {1, 2}, "u");
  same.set_link({1, 1}, {1, 1}, "w");
  same.set_link({1, 2}, {1, 0}, "w");
  EXPECT_FALSE(same.can_undo());
}

TEST(InlineStyles, FormatDelimiters) {
  // "x **bold** y" with the caret right after the closing asterisks.
  Editor e = Editor::create({para(1, "x **bold** y")});
  e.move_cursor(1, 10, false);
  EXPECT_TRUE(one_undo_step(e, [](Editor& ed) { ed.format_delimiters(2, 4, 8, 10, Style::Bold); }));
  EXPECT_EQ(e.blocks()[1].text, "x bold y");
  EXPECT_EQ(e.blocks()[1].spans, (Spans{{{2, 6}, Style::Bold}}));
  EXPECT_EQ(e.cursor(), (Position{1, 6}));
  EXPECT_TRUE(e.selection_state().style_mark);

  // The next typed character is not styled, nor the one after it.
  e.as_typing([](Editor& ed) { ed.insert_text("!"); });
  e.as_typing([](Editor& ed) { ed.insert_text("?"); });
  EXPECT_EQ(e.blocks()[1].text, "x bold!? y");
  EXPECT_EQ(e.blocks()[1].spans, (Spans{{{2, 6}, Style::Bold}}));

  // Spans of the kept text move with it; offsets out of order do nothing.
  Editor kept = Editor::create({with_spans(para(1, "*a* bc"), {{{4, 6}, Style::Italic}})});
  kept.format_delimiters(0, 1, 2, 3, Style::Code);
  EXPECT_EQ(kept.blocks()[1].text, "a bc");
  EXPECT_EQ(kept.blocks()[1].spans, (Spans{{{0, 1}, Style::Code}, {{2, 4}, Style::Italic}}));
  const auto revision = kept.revision();
  kept.format_delimiters(3, 1, 2, 3, Style::Bold);
  kept.format_delimiters(0, 1, 2, 99, Style::Bold);
  EXPECT_EQ(kept.revision(), revision);
}

}  // namespace
