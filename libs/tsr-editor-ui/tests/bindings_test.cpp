/*
 * Checks how key presses become named commands and what the text functions behind such commands
 * compute. The resolver tests are tables of calls without an editor: key, modifiers and mode go
 * in, a command name or nothing comes out. The edge and range tests work on plain strings with
 * byte offsets. The remaining tests build a small Editor, place its cursor, and compare targets,
 * block text and the revision. The blocks handed to Editor::create are numbered from 1, in
 * positions as well as in blocks().
 */
#include "tsr_editor_ui/bindings.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tsr_editor_ui::bindings;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Position;

// The tables fill this by position, in the order resolve_macos takes its flags, so reordering the
// fields would silently change what the cases mean. An empty {} means no modifier is held.
struct Mods {
  bool control = false, option = false, command = false, shift = false;
};
// Turns an empty result into "(none)", so that cases expecting nothing compare as strings and a
// failure prints both sides.
std::string name(Command c) { return c ? std::string(*c) : std::string("(none)"); }

TEST(Bindings, MacosResolver) {
  struct Case {
    const char* key;
    Mods m;
    bool inserting;
    const char* want;  // nullptr: nothing
  };
  // Neighbouring cases mostly differ in one input, which shows what decides the result. Plain Left
  // gives nothing while Shift+Left gives "Left", and plain Delete resolves only with `inserting`
  // set, whereas End resolves even without it.
  const Case cases[] = {
      {"Left", {false, true, false, true}, true, "WordLeft"},
      {"Left", {false, false, false, true}, true, "Left"},
      {"Left", {}, true, nullptr},
      {"a", {true, false, false, true}, true, nullptr},  // Shift blocks the Emacs table
      {"a", {true, false, false, false}, false, nullptr},  // vim NORMAL mode
      {"a", {true, false, false, false}, true, "Home"},
      {"K", {true, false, false, false}, true, "KillLine"},
      {"z", {true, false, false, false}, true, nullptr},
      {"Up", {false, true, true, false}, true, nullptr},  // Command+Option+Up
      {"Up", {false, false, true, true}, true, "DocumentStart"},
      {"Down", {false, true, false, false}, true, "ParagraphEnd"},
      {"f", {false, true, false, false}, true, "WordRight"},
      {"Right", {false, false, true, false}, true, "End"},
      {"Delete", {false, true, false, false}, false, nullptr},
      {"Delete", {false, true, false, false}, true, "DeleteWordRight"},
      {"Backspace", {false, true, false, false}, true, "DeleteWordLeft"},
      {"Delete", {}, true, "Delete"},
      {"Delete", {}, false, nullptr},
      {"Home", {}, true, "ScrollStart"},
      {"End", {}, false, "ScrollEnd"},
      {"PageDown", {}, true, "PageDown"},
      {"u", {false, false, true, false}, true, "Underline"},
      {"U", {false, false, true, true}, true, nullptr},
      {"Left", {true, false, false, false}, true, nullptr},  // Control blocks the tables
  };
  for (const auto& c : cases) {
    // The literal true is the enabled flag. The check after the loop passes false there, with
    // Option+Left, and expects nothing.
    const Command got = resolve_macos(c.key, c.m.control, c.m.option, c.m.command, c.m.shift, true, c.inserting);
    EXPECT_EQ(name(got), c.want ? c.want : "(none)") << c.key << " ctl " << c.m.control << " opt " << c.m.option
                                                       << " cmd " << c.m.command << " shift " << c.m.shift;
  }
  EXPECT_FALSE(resolve_macos("Left", false, true, false, false, false, true)) << "disabled";
}

TEST(Bindings, LinuxResolver) {
  struct Case {
    const char* key;
    bool control, alt, shift, inserting;
    const char* want;
  };
  // Shift does not change the command when Control is held: Control+Right with Shift is still
  // "WordRight". Alone it matters for the arrows, since Shift+Left gives "Left" and a bare Left
  // gives nothing. The deleting keys need `inserting`, as on macOS.
  const Case cases[] = {
      {"Left", true, false, false, true, "WordLeft"},
      {"Right", true, false, true, true, "WordRight"},
      {"Up", true, false, false, true, "ParagraphStart"},
      {"Down", true, false, true, true, "ParagraphEnd"},
      {"Home", false, false, false, true, "Home"},
      {"End", false, false, true, true, "End"},
      {"Home", true, false, true, true, "DocumentStart"},
      {"End", true, false, false, true, "DocumentEnd"},
      {"Backspace", true, false, false, true, "DeleteWordLeft"},
      {"Backspace", true, false, false, false, nullptr},
      {"Delete", true, false, false, true, "DeleteWordRight"},
      {"Delete", false, false, false, true, "Delete"},
      {"Delete", false, false, false, false, nullptr},
      {"u", true, false, false, true, "Underline"},
      {"PageUp", false, false, false, true, "PageUp"},
      {"PageDown", false, false, true, true, "PageDown"},
      {"Left", false, false, true, true, "Left"},
      {"Left", false, false, false, true, nullptr},
      {"a", true, false, false, true, nullptr},  // no Control-letter table
      {"k", true, false, false, true, nullptr},
      {"Left", false, true, false, true, nullptr},  // Alt gives nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(name(resolve_linux(c.key, c.control, c.alt, c.shift, true, c.inserting)), c.want ? c.want : "(none)")
        << c.key << " ctl " << c.control << " alt " << c.alt << " shift " << c.shift;
  // The first argument of resolve picks the table, false for Linux and true for macOS. After the
  // key come control, option, command, shift, enabled and inserting, so this call is
  // Control+Shift+Home.
  EXPECT_EQ(name(resolve(false, "Home", true, false, false, true, true, true)), "DocumentStart");
  EXPECT_EQ(name(resolve(false, "Backspace", false, false, true, false, true, true)), "DeleteWordLeft")
      << "Command reads as Control";
  // Option+Shift+Left gives a word move here, while the Linux table has nothing for Alt+Left.
  EXPECT_EQ(name(resolve(true, "Left", false, true, false, true, true, true)), "WordLeft");
}

TEST(Bindings, WordAndParagraphEdges) {
  const std::string_view text = "alpha, beta";
  // Byte layout: "alpha" is 0..5, the comma is at 5, the space at 6 and "beta" is 7..11. Going
  // forward skips separators first and then runs to the word's end, so 5 leads to 11.
  EXPECT_EQ(word_edge(text, 5, true), 11u) << "from the comma to the end of the second word";
  EXPECT_EQ(word_edge(text, 11, false), 7u) << "and back to its start";
  EXPECT_EQ(word_edge(text, 0, true), 5u);
  EXPECT_EQ(word_edge(text, 3, false), 0u);
  EXPECT_EQ(word_edge(" ,, ", 1, true), 4u) << "no word: the text length";
  // Without a word on the way, the search ends at the text's limit: the length going forward, 0
  // going back.
  EXPECT_EQ(word_edge(" ,, ", 3, false), 0u);
  // Offsets count bytes: each é takes two, so the word starting at 2 spans 2+1+2 bytes and ends at
  // 7. Treating only ASCII as letters would stop elsewhere.
  EXPECT_EQ(word_edge("x \xC3\xA9t\xC3\xA9", 2, true), 7u) << "letters beyond ASCII";
  const std::string_view para = "one\ntwo\nthree";
  struct Case {
    std::size_t offset;
    bool forward;
    std::size_t want;
  };
  // The lines span 0..3, 4..7 and 8..13. An offset already on an edge moves on to the next one: 3
  // forward gives 7, and 8 back gives 4. At the start of the text, going back stays at 0.
  const Case cases[] = {{0, true, 3}, {3, true, 7}, {5, true, 7}, {9, true, 13}, {13, false, 8},
                        {8, false, 4}, {4, false, 0}, {1, false, 0}, {0, false, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(paragraph_edge(para, c.offset, c.forward), c.want) << c.offset << (c.forward ? " forward" : " back");
}

TEST(Bindings, DocumentTargets) {
  Editor editor = Editor::create({Block(0, BlockKind::Paragraph, "first words"), Block(0, BlockKind::Paragraph, "second")});
  editor.move_cursor(1, 11, false);
  // document_target only computes a position. The WordLeft check after this one still starts from
  // {1, 11}; had the cursor moved to {2, 6}, it could not give {1, 6}.
  EXPECT_EQ(document_target(editor, "WordRight"), (Position{2, 6})) << "continues into the next block";
  EXPECT_EQ(document_target(editor, "WordLeft"), (Position{1, 6}));
  editor.move_cursor(2, 0, false);
  EXPECT_EQ(document_target(editor, "WordLeft"), (Position{1, 6})) << "continues into the previous block";
  EXPECT_EQ(document_target(editor, "ParagraphStart"), (Position{1, 0}));
  EXPECT_EQ(document_target(editor, "DocumentStart"), (Position{1, 0})) << "the first editable block";
  EXPECT_EQ(document_target(editor, "DocumentEnd"), (Position{2, 6}));
  // A vertical move yields no target here, so a caller has to handle the empty result.
  EXPECT_FALSE(document_target(editor, "Up"));
}

TEST(Bindings, DeleteWordAndKill) {
  Editor editor = Editor::create({Block(0, BlockKind::Paragraph, "one two"), Block(0, BlockKind::Paragraph, "three")});
  editor.move_cursor(1, 7, false);
  // From offset 7 the word "two" goes and the space before it stays, leaving the cursor at 4, the
  // end of "one ". The forward delete that follows depends on that position.
  delete_word(editor, false);
  EXPECT_EQ(editor.blocks()[1].text, "one ");
  delete_word(editor, true);
  EXPECT_EQ(editor.blocks()[1].text, "one three") << "forward at the end joins the next block";
  editor.move_cursor(1, 0, false);
  delete_word(editor, true);
  EXPECT_EQ(editor.blocks()[1].text, " three");

  Editor k = Editor::create({Block(0, BlockKind::Paragraph, "ab\ncd"), Block(0, BlockKind::Paragraph, "ef")});
  k.move_cursor(1, 0, false);
  // Each kill returns the text it removed and leaves the cursor where it was, so the second call
  // starts right before the line feed. That is why "ab" and the line feed come out separately.
  EXPECT_EQ(kill(k), std::optional<std::string>("ab"));
  EXPECT_EQ(k.blocks()[1].text, "\ncd");
  EXPECT_EQ(kill(k), std::optional<std::string>("\n")) << "right before a line feed: just the line feed";
  EXPECT_EQ(k.blocks()[1].text, "cd");
  k.move_cursor(1, 2, false);
  EXPECT_TRUE(kill(k)) << "at a block's end the join is killed";
  EXPECT_EQ(k.blocks()[1].text, "cdef");
  k.move_cursor(1, 4, false);
  // Comparing the revision as well as the blocks shows that a kill with nothing to remove does not
  // count as an edit.
  const auto before = k.blocks();
  const auto revision = k.revision();
  EXPECT_FALSE(kill(k)) << "nothing to kill at the end of the document";
  EXPECT_EQ(k.blocks(), before);
  EXPECT_EQ(k.revision(), revision);
}

TEST(Bindings, UnitRanges) {
  using R = std::pair<std::size_t, std::size_t>;
  const std::string_view text = "hello world";
  // The text splits into segments 0..5, 5..6 and 6..11, the space being one of its own. Offset 5
  // lies between two of them, and the first flag after it decides which one is taken. Offsets at
  // or past the end fall back to the last segment.
  EXPECT_EQ(unit_range(text, 5, false, false, false), (R{5, 6})) << "a double click on the space selects it";
  EXPECT_EQ(unit_range(text, 5, true, false, false), (R{0, 5})) << "leading: the word before";
  EXPECT_EQ(unit_range(text, 2, false, false, false), (R{0, 5}));
  EXPECT_EQ(unit_range(text, 11, false, false, false), (R{6, 11})) << "at the end: the last segment";
  EXPECT_EQ(unit_range(text, 99, false, false, false), (R{6, 11}));
  EXPECT_EQ(unit_range("", 0, false, false, false), (R{0, 0}));
  // With the fourth argument set, the last one chooses between the line around the offset and the
  // whole text. Offset 3 is in "bc", so the line is 2..4 without its line feeds, and the whole
  // text is 0..6.
  EXPECT_EQ(unit_range("a\nbc\nd", 3, false, true, true), (R{2, 4}));
  EXPECT_EQ(unit_range("a\nbc\nd", 3, false, true, false), (R{0, 6}));
  // The first position of the result is the fixed end, the second the moving one. A unit before
  // the anchor 4..8 turns the selection round: it is fixed at 8 and reaches back to 0, so the
  // anchor unit stays covered. A unit inside the anchor leaves 4..8 as it is.
  const std::pair<Position, Position> anchor{{1, 4}, {1, 8}};
  EXPECT_EQ(extend_by_unit(anchor, {{1, 0}, {1, 3}}), (std::pair<Position, Position>{{1, 8}, {1, 0}}));
  EXPECT_EQ(extend_by_unit(anchor, {{2, 0}, {2, 3}}), (std::pair<Position, Position>{{1, 4}, {2, 3}}));
  EXPECT_EQ(extend_by_unit(anchor, {{1, 5}, {1, 6}}), (std::pair<Position, Position>{{1, 4}, {1, 8}}));
}

}  // namespace
