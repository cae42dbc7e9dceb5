#include <gtest/gtest.h>

#include "tessarine/editor/stage_text.hpp"
#include "tsr_design/action.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Style;
namespace stage_text = tessarine::editor::stage_text;

Style style(Style::Tag tag) {
  Style s;
  s.tag = tag;
  return s;
}

TEST(StageText, TooltipsNameTheShortcutOfTheirSystem) {
  const std::vector<std::string> off = {"Bold selection|Ctrl+B", "Italic selection|Ctrl+I",
                                        "Underline selection|Ctrl+U"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(stage_text::tooltip(stage_text::kStyleButtons[i], false), off[i]);
  }
  EXPECT_EQ(stage_text::tooltip(stage_text::kStyleButtons[0], true), "Bold selection|\u2318B");
}

TEST(StageText, TheMessageIsAPayloadWithItsVariantInItsDebugText) {
  const auto cancel =
      tsr_design::action::Action::message(stage_text::Edit::finish(stage_text::Finish::Cancel));
  EXPECT_EQ(cancel.payload()->debug(), "Finish(Cancel)");
  const auto bold =
      tsr_design::action::Action::message(stage_text::Edit::style(style(Style::Bold)));
  EXPECT_EQ(bold.payload()->debug(), "Style(Bold)");
  EXPECT_TRUE(bold ==
              tsr_design::action::Action::message(stage_text::Edit::style(style(Style::Bold))));
  EXPECT_FALSE(bold ==
               tsr_design::action::Action::message(stage_text::Edit::style(style(Style::Italic))));
  EXPECT_FALSE(stage_text::Edit::style(Style::link("a")) ==
               stage_text::Edit::style(Style::link("b")));
}

TEST(StageText, AClickOnTheBorderKeepsTheDraftOnePixelOutsideAppliesIt) {
  const stage_text::Rect panel{100, 50, 300, 200};
  struct Case {
    float x, y;
    bool outside;
  };
  const Case cases[] = {{100, 50, false}, {300, 200, false}, {200, 120, false}, {99, 120, true},
                        {301, 120, true}, {200, 49, true},   {200, 201, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(stage_text::pressed_outside(std::pair{c.x, c.y}, panel), c.outside)
        << c.x << "," << c.y;
  }
  EXPECT_FALSE(stage_text::pressed_outside(std::nullopt, panel));
  EXPECT_FALSE(stage_text::pressed_outside(std::pair{0.0f, 0.0f}, std::nullopt));
}

TEST(StageText, AStyleButtonIsSelectedOnlyInsideOneSpanOfItsStyle) {
  Block block(0, BlockKind::Paragraph, "some bold text");
  block.spans.push_back({{5, 9}, style(Style::Bold)});
  Editor draft = Editor::create({block});
  const std::size_t b = draft.first_editable_block();
  draft.move_cursor(b, 6, false);
  EXPECT_FALSE(stage_text::covers_selection(draft, style(Style::Bold))) << "collapsed";
  draft.move_cursor(b, 9, true);
  EXPECT_TRUE(stage_text::covers_selection(draft, style(Style::Bold)));
  EXPECT_FALSE(stage_text::covers_selection(draft, style(Style::Italic)));
  draft.move_cursor(b, 11, true);
  EXPECT_FALSE(stage_text::covers_selection(draft, style(Style::Bold))) << "past the span";
  // Pressing B twice leaves the selection as it was.
  draft.move_cursor(b, 0, false);
  draft.move_cursor(b, 4, true);
  const auto before = draft.blocks()[b].spans;
  draft.toggle_style(style(Style::Bold));
  EXPECT_TRUE(stage_text::covers_selection(draft, style(Style::Bold)));
  draft.toggle_style(style(Style::Bold));
  EXPECT_EQ(draft.blocks()[b].spans, before);
}

TEST(StageText, CommentTextJoinsItsBlocks) {
  const std::vector<Block> blocks = {Block(0, BlockKind::Paragraph, "one"),
                                     Block(0, BlockKind::Paragraph, "two")};
  EXPECT_EQ(stage_text::comment_text(blocks), "one\ntwo");
}

TEST(StageText, WritingBackNeedsTheUnchangedSourceBlock) {
  Editor document = Editor::create(
      {Block(0, BlockKind::Paragraph, "title"), Block(0, BlockKind::Paragraph, "body")});
  const std::size_t i = document.first_editable_block() + 1;
  const Block copy = document.blocks()[i];
  Block edited = copy;
  edited.text = "new body";
  EXPECT_EQ(stage_text::write_back(document, copy, copy), stage_text::WriteBack::Unchanged);
  EXPECT_EQ(stage_text::write_back(document, copy, edited), stage_text::WriteBack::Written);
  EXPECT_EQ(document.blocks()[i].text, "new body");
  ASSERT_TRUE(document.undo());
  EXPECT_EQ(document.blocks()[i].text, "body");
  // Someone else changed the block meanwhile.
  document.move_cursor(i, 4, false);
  document.insert_text("!");
  EXPECT_EQ(stage_text::write_back(document, copy, edited), stage_text::WriteBack::SourceChanged);
  EXPECT_EQ(document.blocks()[i].text, "body!");
}

}  // namespace
