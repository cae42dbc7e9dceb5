/*
 * Feeds keystrokes, pastes, Backspace and Enter through the input rules that turn typed markers
 * into block kinds and paired delimiters into styled spans. Typist plays the host: it owns the
 * editor, the vim adapter, the rules and a clock, and passes text to the rules with a time stamp.
 * A conversion made by typing leaves a reversal in the rules, which the next Backspace may use.
 * After each action the tests read the block under the caret for its kind, text and spans.
 */
#include "tsr_editor_ui/input_rules.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Style;
using tsr_blocks::structure::Numbering;
using tsr_editor_ui::input_rules::InputRules;
using tsr_editor_ui::input_rules::Instant;

// A fresh document (separator and one empty paragraph) typed into key by
// key, each key 100 ms after the last, as the host does.
struct Typist {
  Editor editor;
  tsr_blocks_vim::VimAdapter vim;
  InputRules rules;
  Instant now = Instant{} + 100s;

  // Sends one byte per insert, so the keys have to be ASCII; a multi-byte character would be
  // split. The gap is added before every key, the first one included.
  void type(std::string_view keys, std::chrono::milliseconds gap = 100ms) {
    for (char c : keys) {
      now += gap;
      rules.insert(editor, vim, std::string_view(&c, 1), now);
    }
  }
  // The whole text arrives in a single insert, which is how the rules tell a paste from typing.
  void paste(std::string_view text) {
    now += 100ms;
    rules.insert(editor, vim, text, now);
  }
  // Backspace as the host applies it: the rules first, else the plain deletion.
  void backspace() {
    // The rules return false when they have nothing to do, and only then does the plain deletion
    // run. Calling both would remove a character after a reversal.
    if (!rules.backspace(editor)) editor.backspace();
  }
  const Block& block() const { return editor.blocks()[editor.cursor().block]; }
  std::size_t caret() const { return editor.cursor().offset; }
};

TEST(InputRulesTest, HeadingMarkerConvertsAndBackspaceRevertsIt) {
  Typist t;
  t.type("# ");
  EXPECT_EQ(t.block().kind, BlockKind::heading(1));
  EXPECT_EQ(t.block().text, "");
  t.backspace();
  EXPECT_EQ(t.block().kind, BlockKind(BlockKind::Paragraph));
  EXPECT_EQ(t.block().text, "# ");
  EXPECT_EQ(t.caret(), 2u) << "after the space";
  t.backspace();
  EXPECT_EQ(t.block().text, "#") << "the second Backspace deletes the space";
  EXPECT_EQ(t.block().kind, BlockKind(BlockKind::Paragraph));
}

TEST(InputRulesTest, MarkersByCandidate) {
  struct Case {
    const char* typed;
    BlockKind want;
    const char* text;
  };
  // The trailing x shows that typing goes on in the converted block. Headings stop at three hashes
  // and numbers at nine digits, so "####" and the ten-digit number stay text. Letters convert only
  // as "a." or "i.", both starting at 1, and a marker that is not at the start of the block is
  // ignored.
  const Case cases[] = {
      {"## x", BlockKind::heading(2), "x"},
      {"### x", BlockKind::heading(3), "x"},
      {"#### x", BlockKind::Paragraph, "#### x"},
      {"- x", BlockKind::ListItem, "x"},
      {"* x", BlockKind::ListItem, "x"},
      {"+ x", BlockKind::ListItem, "x"},
      {"12345678. x", BlockKind::numbered_list(12345678), "x"},
      {"123456789. x", BlockKind::numbered_list(123456789), "x"},
      {"1234567890. x", BlockKind::Paragraph, "1234567890. x"},
      {"0. x", BlockKind::numbered_list(0), "x"},
      {"a. x", BlockKind::numbered_list(1, Numbering::Alphabetic), "x"},
      {"i. x", BlockKind::numbered_list(1, Numbering::Roman), "x"},
      {"b. x", BlockKind::Paragraph, "b. x"},
      {"[] x", BlockKind::task(false), "x"},
      {"[ ] x", BlockKind::task(false), "x"},
      {"[x] x", BlockKind::task(true), "x"},
      {"[X] x", BlockKind::task(true), "x"},
      {"\" x", BlockKind::Quote, "x"},
      {"> x", BlockKind::toggle(true), "x"},
      {"``` x", BlockKind::Code, "x"},
      {"hello # x", BlockKind::Paragraph, "hello # x"},
  };
  for (const auto& c : cases) {
    Typist t;
    t.type(c.typed);
    EXPECT_EQ(t.block().kind, c.want) << c.typed;
    EXPECT_EQ(t.block().text, c.text) << c.typed;
  }
}

TEST(InputRulesTest, AMarkerInABlockOfThatKindStaysText) {
  Typist t;
  t.type("# ");
  // The block is already a heading 1 and empty, so converting again would swallow the second
  // marker with no visible effect. It is kept as text instead.
  t.type("# ");
  EXPECT_EQ(t.block().kind, BlockKind::heading(1));
  EXPECT_EQ(t.block().text, "# ");
  Typist n;
  n.type("3. ");
  n.type("3. ");
  EXPECT_EQ(n.block().kind, BlockKind::numbered_list(3));
  EXPECT_EQ(n.block().text, "3. ");
}

TEST(InputRulesTest, PastedMarkerConvertsWithoutReversal) {
  Typist t;
  t.paste("- word");
  EXPECT_EQ(t.block().kind, BlockKind(BlockKind::ListItem));
  EXPECT_EQ(t.block().text, "word");
  // Only typed markers can be taken back by Backspace, so a paste must leave no reversal behind.
  EXPECT_FALSE(t.rules.reversal);
  // Two spaces: the second candidate is tried when the first fails.
  Typist u;
  // The first space is inside the brackets, and "[" alone is no marker. The text up to the second
  // space, "[ ]", is what makes the task.
  u.paste("[ ] done");
  EXPECT_EQ(u.block().kind, BlockKind::task(false));
  EXPECT_EQ(u.block().text, "done");
}

TEST(InputRulesTest, DelimitersStyleTheTextBetweenThem) {
  struct Case {
    const char* typed;
    const char* text;
    std::optional<Style> style;
    std::size_t start, end;
  };
  // Ranges are bytes in the text after the delimiters are removed, with an exclusive end: "say
  // __it__" becomes "say it" with bold from 4 to 6. While "**word**" is typed, the first closing
  // star must not make an italic word, or the bold could not form. A delimiter followed by a
  // space, one inside a word and one after a backslash all stay text, as does an empty pair.
  const Case cases[] = {
      {"*word*", "word", Style(Style::Italic), 0, 4},
      {"**word**", "word", Style(Style::Bold), 0, 4},
      {"_word_", "word", Style(Style::Italic), 0, 4},
      {"say __it__", "say it", Style(Style::Bold), 4, 6},
      {"`code`", "code", Style(Style::Code), 0, 4},
      {"a * b", "a * b", std::nullopt, 0, 0},
      {"a * b *", "a * b *", std::nullopt, 0, 0},
      {"snake_case_name", "snake_case_name", std::nullopt, 0, 0},
      {"\\*word*", "\\*word*", std::nullopt, 0, 0},
      {"``", "``", std::nullopt, 0, 0},
      {"`a*b*`", "a*b*", Style(Style::Code), 0, 4},
  };
  for (const auto& c : cases) {
    Typist t;
    t.type(c.typed);
    EXPECT_EQ(t.block().text, c.text) << c.typed;
    if (c.style) {
      // Asserts the count first, because the next lines index the first span.
      ASSERT_EQ(t.block().spans.size(), 1u) << c.typed;
      EXPECT_EQ(t.block().spans[0].style, *c.style) << c.typed;
      EXPECT_EQ(t.block().spans[0].range, (tsr_blocks::ByteRange{c.start, c.end})) << c.typed;
    } else {
      EXPECT_TRUE(t.block().spans.empty()) << c.typed;
    }
  }
  // Text typed after the closing run is not styled.
  Typist t;
  // The span ends at 1, so the space and the "b" typed afterwards are outside it.
  t.type("*a* b");
  EXPECT_EQ(t.block().text, "a b");
  ASSERT_EQ(t.block().spans.size(), 1u);
  EXPECT_EQ(t.block().spans[0].range, (tsr_blocks::ByteRange{0, 1}));
}

TEST(InputRulesTest, BackspaceAtTheStartGivesTheMarker) {
  struct Case {
    BlockKind kind;
    const char* text;
    bool handled;
    std::size_t caret;
  };
  // Backspace at the start of a block turns it into a paragraph with its marker written out and
  // the caret right after it, so "[x] " puts the caret at 4. Kinds that no typed marker produces,
  // such as heading 5 or an alphabetic list at 2, still become paragraphs but gain no text and
  // leave the caret at 0. Paragraphs and code blocks are not handled here, and the caller deletes
  // as usual.
  const Case cases[] = {
      {BlockKind::task(true), "[x] done", true, 4},
      {BlockKind::task(false), "[] done", true, 3},
      {BlockKind::heading(2), "## done", true, 3},
      {BlockKind::heading(5), "done", true, 0},
      {BlockKind::Quote, "\" done", true, 2},
      {BlockKind::ListItem, "- done", true, 2},
      {BlockKind::numbered_list(7), "7. done", true, 3},
      {BlockKind::numbered_list(1, Numbering::Roman), "i. done", true, 3},
      {BlockKind::numbered_list(2, Numbering::Alphabetic), "done", true, 0},
      {BlockKind::toggle(false), "> done", true, 2},
      {BlockKind::Paragraph, "done", false, 0},
      {BlockKind::Code, "done", false, 0},
  };
  for (const auto& c : cases) {
    Editor editor = Editor::create({Block(0, c.kind, "done")});
    editor.move_cursor(1, 0, false);
    InputRules rules;
    EXPECT_EQ(rules.backspace(editor), c.handled) << c.text;
    EXPECT_EQ(editor.blocks()[1].text, c.text) << c.text;
    if (c.handled) {
      EXPECT_EQ(editor.blocks()[1].kind, BlockKind(BlockKind::Paragraph)) << c.text;
      EXPECT_EQ(editor.cursor().offset, c.caret) << c.text;
    }
  }
  // Spans follow their text.
  Block styled(0, BlockKind::task(true), "done");
  // Putting "[x] " in front adds four bytes, so a span over 0 to 4 has to move to 4 to 8 to stay
  // on "done".
  styled.spans.push_back({{0, 4}, Style::Bold});
  Editor editor = Editor::create({styled});
  editor.move_cursor(1, 0, false);
  InputRules rules;
  ASSERT_TRUE(rules.backspace(editor));
  ASSERT_EQ(editor.blocks()[1].spans.size(), 1u);
  EXPECT_EQ(editor.blocks()[1].spans[0].range, (tsr_blocks::ByteRange{4, 8}));
  // One undo brings the task back.
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(editor.blocks()[1].kind, BlockKind::task(true));
  // An indented block outdents instead.
  Block nested(0, BlockKind::ListItem, "x");
  // Outdenting takes priority over the marker rule: the block keeps its kind and loses one level.
  nested.indent = 1;
  Editor indented = Editor::create({Block(0, BlockKind::ListItem, "top"), nested});
  indented.move_cursor(2, 0, false);
  ASSERT_TRUE(rules.backspace(indented));
  EXPECT_EQ(indented.blocks()[2].indent, 0);
  EXPECT_EQ(indented.blocks()[2].kind, BlockKind(BlockKind::ListItem));
}

TEST(InputRulesTest, ReversalNeedsTheVeryNextBackspace) {
  Typist t;
  // The conversion has just stored its reversal, and each half of this test makes it unusable in a
  // different way, by clearing it or by editing the document.
  t.type("- ");
  ASSERT_TRUE(t.rules.reversal);
  t.rules.clear();  // the host handled another key meanwhile
  t.backspace();
  EXPECT_EQ(t.block().kind, BlockKind(BlockKind::Paragraph)) << "the start-of-block rule still applies";
  EXPECT_EQ(t.block().text, "- ");
  Typist moved;
  moved.type("- ");
  moved.editor.insert_text("x");  // an edit outside the rules changes the revision
  // Back at offset 0 the start-of-block rule applies, which writes the marker out and keeps the
  // inserted x.
  moved.editor.move_cursor(1, 0, false);
  moved.backspace();
  EXPECT_EQ(moved.block().text, "- x") << "a stale reversal is dropped";
}

TEST(InputRulesTest, EnterIsListAware) {
  Typist t;
  t.type("- ");
  // The second argument stands for Shift. Without it, an empty item leaves the list; with it, the
  // line breaks inside the block.
  t.rules.enter(t.editor, false);
  EXPECT_EQ(t.block().kind, BlockKind(BlockKind::Paragraph)) << "Enter in an empty item makes a paragraph";
  EXPECT_EQ(t.editor.blocks().size(), 2u) << "and adds no block";
  Typist u;
  u.type("- one");
  // The caret is at the end of "one", so Enter opens a new, empty item. Shift+Enter then works in
  // that item, and its text is just the line feed.
  u.rules.enter(u.editor, false);
  EXPECT_EQ(u.editor.blocks().size(), 3u);
  EXPECT_EQ(u.block().kind, BlockKind(BlockKind::ListItem));
  u.rules.enter(u.editor, true);
  EXPECT_EQ(u.block().text, "\n") << "Shift+Enter breaks the line inside the block";
  Block nested(0, BlockKind::Paragraph, "");
  nested.indent = 1;
  Editor indented = Editor::create({Block(0, BlockKind::ListItem, "top"), nested});
  // Confirms that Editor::create kept the indent under the list item, or the outdent below would
  // prove nothing.
  ASSERT_EQ(indented.blocks()[2].indent, 1);
  indented.move_cursor(2, 0, false);
  InputRules rules;
  rules.enter(indented, false);
  EXPECT_EQ(indented.blocks().size(), 3u);
  EXPECT_EQ(indented.blocks()[2].indent, 0) << "an empty indented block outdents";
}

TEST(InputRulesTest, PausesBreakUndoSteps) {
  // A gap of exactly 1000 ms still joins the two letters into one undo step; only a longer one
  // splits them.
  for (const auto& [gap, steps] : {std::pair{500ms, 1}, std::pair{1500ms, 2}, std::pair{1000ms, 1}}) {
    Typist t;
    t.type("a");
    t.type("b", gap);
    // Counts the undos needed to get back to an empty block, and stops if the editor has nothing
    // left to undo.
    int undone = 0;
    while (t.block().text != "" && t.editor.undo()) ++undone;
    EXPECT_EQ(undone, steps) << gap.count() << " ms apart";
  }
}

TEST(InputRulesTest, CodeBlocksAndSelectionsTakeTextAsIs) {
  Editor editor = Editor::create({Block(0, BlockKind::Code, "")});
  editor.move_cursor(1, 0, false);
  tsr_blocks_vim::VimAdapter vim;
  InputRules rules;
  // These keys would make a heading and an italic span in a paragraph. Inside a code block they
  // have to come out unchanged.
  for (char c : std::string("# *a*")) rules.insert(editor, vim, std::string_view(&c, 1));
  EXPECT_EQ(editor.blocks()[1].text, "# *a*");
  EXPECT_EQ(editor.blocks()[1].kind, BlockKind(BlockKind::Code));
  EXPECT_TRUE(editor.blocks()[1].spans.empty());
}

}  // namespace

namespace {

TEST(InputRulesTest, VimInsertModeConvertsAndNormalModeTypesNothing) {
  Typist t;
  t.vim.set_enabled(t.editor, true);
  ASSERT_STREQ(t.vim.mode(), "NORMAL");
  // The rules pass text through the vim adapter, which is in normal mode, so neither key may reach
  // the document or trigger a conversion.
  t.type("# ");
  EXPECT_EQ(t.block().text, "") << "outside insert mode the rules type nothing";
  EXPECT_EQ(t.block().kind, BlockKind(BlockKind::Paragraph));
  ASSERT_TRUE(t.vim.handle(t.editor, "i"));
  ASSERT_STREQ(t.vim.mode(), "INSERT");
  t.type("# ");
  EXPECT_EQ(t.block().kind, BlockKind::heading(1)) << "typed through the vim engine, then converted";
  // Delimiters work inside the converted heading as well, so styling does not depend on the block
  // being a paragraph.
  t.type("**bold**");
  EXPECT_EQ(t.block().text, "bold");
  ASSERT_EQ(t.block().spans.size(), 1u);
  EXPECT_EQ(t.block().spans[0].style, Style(Style::Bold));
}

}  // namespace
