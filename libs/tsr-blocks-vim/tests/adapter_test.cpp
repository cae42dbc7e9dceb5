/*
 * Drives VimAdapter with key names against a real Editor and compares the block texts, caret, mode
 * and styles that result. Most tests build a small document through Fixture, feed keys one by one
 * and then read the editor. Editor::create puts a separator in front as block 0, so the first
 * authored block is block 1 in positions and in at(), yet index 0 in texts(). The adapter keeps
 * mode, counts, registers and pending operators between calls, so key strings within one test
 * build on each other. The last test feeds pseudo-random keys and checks the document's rules
 * after each step.
 */
#include <gtest/gtest.h>

#include "tsr_blocks_vim/adapter.hpp"

namespace tsr_blocks_vim {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Position;
using tsr_blocks::Span;
using tsr_blocks::Style;

// Id 0 means not yet assigned, so a test can build blocks without choosing unique ids itself.
Block block(BlockKind kind, std::string text) { return Block(0, kind, std::move(text)); }

// The range start..end counts bytes of the text, end excluded: 0, 2 over "item" makes "it" bold.
Block bold(BlockKind kind, std::string text, std::size_t start, std::size_t end) {
  Block b(0, kind, std::move(text));
  Span s;
  s.range = {start, end};
  s.style = Style(Style::Bold);
  b.spans.push_back(s);
  return b;
}

// The text is the three UTF-8 bytes of U+FFFC, the placeholder that every embed must have at its
// offset.
Block image_block() {
  Block b(0, BlockKind::Image, "\xEF\xBF\xBC");
  tsr_blocks::Embed e;
  e.offset = 0;
  e.kind = tsr_blocks::embeds::Image{};
  b.embeds.push_back(e);
  return b;
}

// Feeds keys written as vim writes them: <Esc>, <CR>, <C-x>, plain characters.
void keys(VimAdapter& vim, Editor& editor, std::string_view keys, bool boundary = false) {
  std::size_t i = 0;
  while (i < keys.size()) {
    std::string name;
    // A '<' opens a key name only if a '>' comes later with something in between. "<<" alone
    // therefore gives two plain keys, but "<<<Esc>" in one string would be read as a single long
    // name, so an outdent needs a call of its own.
    const auto close = keys[i] == '<' ? keys.find('>', i) : std::string_view::npos;
    if (close != std::string_view::npos && close > i + 1) {
      std::string inner(keys.substr(i + 1, close - i - 1));
      i = close + 1;
      // Vim's short names become the adapter's key names, and "C-d" becomes "Ctrl-d". A name not
      // listed here is passed on as written.
      if (inner == "Esc") name = "Escape";
      else if (inner == "CR") name = "Enter";
      else if (inner == "BS") name = "Backspace";
      else if (inner.starts_with("C-")) name = "Ctrl-" + inner.substr(2);
      else name = inner;
    } else {
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so a character of several bytes is
      // sent as one key.
      std::size_t n = 1;
      while (i + n < keys.size() && (static_cast<unsigned char>(keys[i + n]) & 0xC0) == 0x80) ++n;
      name = std::string(keys.substr(i, n));
      i += n;
    }
    if (boundary) vim.handle_at_boundary(editor, name);
    else vim.handle(editor, name);
  }
}

// A document with an enabled adapter over it. The caret is placed before the adapter is switched
// on, because a caret move from outside during a test has effects of its own, such as dropping a
// pending operator.
struct Fixture {
  Editor editor;
  VimAdapter vim;
  explicit Fixture(std::vector<Block> blocks, Position caret = {1, 0})
      : editor(Editor::create(std::move(blocks))) {
    editor.move_cursor(caret.block, caret.offset, false);
    vim.set_enabled(editor, true);
  }
  // Leaves out the leading separator, so texts()[i] is the text of at(i + 1).
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (std::size_t i = editor.first_editable_block(); i < editor.blocks().size(); ++i) {
      out.push_back(editor.blocks()[i].text);
    }
    return out;
  }
  const Block& at(std::size_t i) const { return editor.blocks()[i]; }
};

using Texts = std::vector<std::string>;

TEST(VimAdapter, KeyNamesAndModes) {
  Fixture f({block(BlockKind::Paragraph, "ab")});
  EXPECT_STREQ(f.vim.mode(), "NORMAL");
  EXPECT_FALSE(f.vim.handle(f.editor, "F13"));
  EXPECT_TRUE(f.vim.handle(f.editor, "i"));
  EXPECT_STREQ(f.vim.mode(), "INSERT");
  // The CR LF pair counts as one line break. Typed before "ab", it ends the first block after "x"
  // and leaves "yab" in the second, with no stray carriage return or empty block.
  EXPECT_TRUE(f.vim.insert_text(f.editor, "x\r\ny"));
  EXPECT_EQ(f.texts(), (Texts{"x", "yab"}));
  EXPECT_TRUE(f.vim.handle(f.editor, "Esc"));
  // Text input is accepted in insert mode only; after Escape the adapter reports it as not handled
  // and the texts stay as they were.
  EXPECT_FALSE(f.vim.insert_text(f.editor, "z"));
  EXPECT_TRUE(f.vim.handle(f.editor, "V"));
  EXPECT_STREQ(f.vim.mode(), "VISUAL LINE");
  EXPECT_TRUE(f.vim.handle(f.editor, "Ctrl-V"));
  EXPECT_STREQ(f.vim.mode(), "VISUAL BLOCK");
  VimAdapter off;
  EXPECT_FALSE(off.handle(f.editor, "x"));
  EXPECT_STREQ(off.mode(), "NORMAL");
}

TEST(VimAdapter, WholeBlockDeleteAndPutKeepKindAndStyles) {
  Fixture f({block(BlockKind::Paragraph, "p"), bold(BlockKind::ListItem, "item", 0, 2),
             block(BlockKind::Paragraph, "q")},
            {2, 0});
  // The caret is on a whole list item, so the delete stores the block itself and not just its
  // text. That is how the later puts can restore the kind and the bold span. The caret is then on
  // "q", and p adds the item after it.
  keys(f.vim, f.editor, "dd");
  EXPECT_EQ(f.texts(), (Texts{"p", "q"}));
  ASSERT_EQ(f.vim.block_register().size(), 1u);
  keys(f.vim, f.editor, "p");
  EXPECT_EQ(f.texts(), (Texts{"p", "q", "item"}));
  EXPECT_EQ(f.at(3).kind, BlockKind(BlockKind::ListItem));
  ASSERT_EQ(f.at(3).spans.size(), 1u);
  EXPECT_EQ(f.at(3).spans[0].style, Style(Style::Bold));
  keys(f.vim, f.editor, "ggP");
  EXPECT_EQ(f.texts(), (Texts{"item", "p", "q", "item"}));
  EXPECT_EQ(f.at(1).kind, BlockKind(BlockKind::ListItem));
}

TEST(VimAdapter, YankedHeadingPutsACopyWithANewId) {
  Fixture f({block(BlockKind::heading(2), "Title"), block(BlockKind::Paragraph, "x")});
  keys(f.vim, f.editor, "yyp");
  EXPECT_EQ(f.texts(), (Texts{"Title", "Title", "x"}));
  EXPECT_EQ(f.at(2).kind, BlockKind::heading(2));
  // A put block must draw a fresh id, since ids are unique within a document.
  EXPECT_NE(f.at(2).id, f.at(1).id);
}

TEST(VimAdapter, CodeLinesPutAsParagraphsOrIntoTheCode) {
  Fixture f({block(BlockKind::Code, "l1\nl2\nl3"), block(BlockKind::Paragraph, "para")});
  // Two of the three code lines are only a part of their block, so the register holds lines and no
  // block to copy. Put after a paragraph, each line becomes a paragraph of its own.
  keys(f.vim, f.editor, "2yyGp");
  EXPECT_EQ(f.texts(), (Texts{"l1\nl2\nl3", "para", "l1", "l2"}));
  EXPECT_EQ(f.at(3).kind, BlockKind(BlockKind::Paragraph));
  EXPECT_EQ(f.at(4).kind, BlockKind(BlockKind::Paragraph));
  // With the caret on a code line the same register goes into the code as lines, and the number of
  // blocks does not change.
  keys(f.vim, f.editor, "ggp");
  EXPECT_EQ(f.at(1).text, "l1\nl1\nl2\nl2\nl3");
}

TEST(VimAdapter, OpeningLines) {
  {
    Fixture f({block(BlockKind::ListItem, "item"), block(BlockKind::Paragraph, "p")});
    keys(f.vim, f.editor, "o");
    EXPECT_EQ(f.texts(), (Texts{"item", "", "p"}));
    EXPECT_EQ(f.at(2).kind, BlockKind(BlockKind::ListItem));
    EXPECT_STREQ(f.vim.mode(), "INSERT");
    // k returns from the new "x" item to "item", and O opens a block above it with the same kind.
    keys(f.vim, f.editor, "x<Esc>kO");
    EXPECT_EQ(f.texts(), (Texts{"", "item", "x", "p"}));
    EXPECT_EQ(f.at(1).kind, BlockKind(BlockKind::ListItem));
  }
  {
    Fixture f({block(BlockKind::Code, "a\nb")});
    // Inside code a new line is a line feed in the text, not a new block.
    keys(f.vim, f.editor, "o");
    EXPECT_EQ(f.texts(), (Texts{"a\n\nb"}));
  }
}

TEST(VimAdapter, Joining) {
  {
    Fixture f({block(BlockKind::Paragraph, "one"), bold(BlockKind::Paragraph, "  two", 2, 5)});
    // J drops the two leading spaces of the second block and puts one space between the texts.
    // "two" then starts at 3 + 1 = 4, so its span moves from 2..5 to 4..7.
    keys(f.vim, f.editor, "J");
    EXPECT_EQ(f.texts(), (Texts{"one two"}));
    ASSERT_EQ(f.at(1).spans.size(), 1u);
    EXPECT_EQ(f.at(1).spans[0].range.start, 4u);
    EXPECT_EQ(f.at(1).spans[0].range.end, 7u);
  }
  {
    Fixture f({block(BlockKind::Paragraph, "one"), image_block()});
    const auto revision = f.editor.revision();
    // A picture block cannot be joined into text. The unchanged revision shows that no edit was
    // made at all, not merely that the texts look the same.
    keys(f.vim, f.editor, "J");
    EXPECT_EQ(f.editor.revision(), revision);
    EXPECT_EQ(f.editor.blocks().size(), 3u);
  }
}

TEST(VimAdapter, SeparatorBoundary) {
  // The caret starts on the leading separator, block 0, where nothing may be typed. Keys go
  // through handle_at_boundary: o still switches to insert mode but opens no block, and Escape
  // leaves that mode without moving the caret.
  Fixture f({block(BlockKind::Paragraph, "a")}, {0, 0});
  const auto count = f.editor.blocks().size();
  const Position caret = f.editor.cursor();
  keys(f.vim, f.editor, "o", true);
  EXPECT_STREQ(f.vim.mode(), "INSERT");
  EXPECT_EQ(f.editor.blocks().size(), count);
  EXPECT_EQ(f.editor.cursor(), caret);
  keys(f.vim, f.editor, "x", true);  // an edit at the boundary is refused
  EXPECT_EQ(f.texts(), (Texts{"a"}));
  keys(f.vim, f.editor, "<Esc>", true);
  EXPECT_STREQ(f.vim.mode(), "NORMAL");
  EXPECT_EQ(f.editor.cursor(), caret);
}

TEST(VimAdapter, CaseChangesFollowByteLengths) {
  // The literal is split because "e" is a hex digit and would otherwise be taken into the \x9F
  // escape.
  Block b(0, BlockKind::Paragraph, "\xC5\x89 stra\xC3\x9F" "e!");  // "ŉ straße!"
  Span s;
  s.range = {10, 11};  // the "!"
  s.style = Style(Style::Bold);
  b.spans.push_back(s);
  Fixture f({b});
  keys(f.vim, f.editor, "gU$");
  EXPECT_EQ(f.at(1).text, "\xCA\xBCN STRASSE!");  // "ʼN STRASSE!"
  ASSERT_EQ(f.at(1).spans.size(), 1u);
  // The first letter grows from two bytes to three, while the sharp s and its "SS" both take two.
  // The bold "!" therefore shifts by one byte, from 10..11 to 11..12.
  EXPECT_EQ(f.at(1).spans[0].range.start, 11u);
  EXPECT_EQ(f.at(1).spans[0].range.end, 12u);
  EXPECT_EQ(map_case("\xC3\x9F", CaseChange::Upper), "SS");
  EXPECT_EQ(map_case("aB", CaseChange::Toggle), "Ab");
  EXPECT_EQ(single_char("\xC3\x9F"), U'\u00DF');
  EXPECT_EQ(single_char("ab"), std::nullopt);
  EXPECT_EQ(single_char(""), std::nullopt);
}

TEST(VimAdapter, HalfPagesAndCtrlH) {
  std::vector<Block> blocks;
  for (int i = 0; i < 30; ++i) blocks.push_back(block(BlockKind::Paragraph, "line"));
  Fixture f(blocks);
  f.vim.set_half_page(12);
  keys(f.vim, f.editor, "<C-d>");
  EXPECT_EQ(f.editor.cursor(), (Position{13, 0}));
  // A count on Ctrl-u replaces the half page of 12 set above: the caret goes up two lines, from 13
  // to 11, not two half pages.
  keys(f.vim, f.editor, "2<C-u>");
  EXPECT_EQ(f.editor.cursor(), (Position{11, 0}));
  // $ rests on the last character, offset 3 of "line", and Ctrl-h steps left to 2.
  keys(f.vim, f.editor, "$<C-h>");
  EXPECT_EQ(f.editor.cursor(), (Position{11, 2}));
}

TEST(VimAdapter, RepeatedSearch) {
  Fixture f({block(BlockKind::Paragraph, "ab x ab"), block(BlockKind::Paragraph, "ab")}, {1, 1});
  keys(f.vim, f.editor, "n");  // no stored search: nothing moves
  EXPECT_EQ(f.editor.cursor(), (Position{1, 1}));
  keys(f.vim, f.editor, "/");
  // Taking the request also clears it, so the host opens its search field once per key press.
  EXPECT_EQ(f.vim.take_search_request(), SearchRequest::Forward);
  EXPECT_EQ(f.vim.take_search_request(), SearchRequest::None);
  f.vim.set_stored_search(StoredSearch{"ab", false, false});
  keys(f.vim, f.editor, "n");
  EXPECT_EQ(f.editor.cursor(), (Position{1, 5}));
  keys(f.vim, f.editor, "n");
  EXPECT_EQ(f.editor.cursor(), (Position{2, 0}));
  keys(f.vim, f.editor, "n");  // wraps
  EXPECT_EQ(f.editor.cursor(), (Position{1, 0}));
  // N reverses the direction and wraps too, from the first match back to the last.
  keys(f.vim, f.editor, "N");
  EXPECT_EQ(f.editor.cursor(), (Position{2, 0}));
}

TEST(VimAdapter, UndoRedoAndInsertGroups) {
  Fixture f({block(BlockKind::Paragraph, "")});
  keys(f.vim, f.editor, "iab");
  // A click elsewhere while inserting closes the undo group.
  f.editor.move_cursor(1, 0, false);
  keys(f.vim, f.editor, "cd<Esc>");
  EXPECT_EQ(f.texts(), (Texts{"cdab"}));
  keys(f.vim, f.editor, "u");
  EXPECT_EQ(f.texts(), (Texts{"ab"}));
  keys(f.vim, f.editor, "u");
  EXPECT_EQ(f.texts(), (Texts{""}));
  // The count redoes both steps: first "ab", then "cd" in front of it.
  keys(f.vim, f.editor, "2<C-r>");
  EXPECT_EQ(f.texts(), (Texts{"cdab"}));
  int calls = 0;
  // Takes the place of the editor's own history and passes its result on, so the test can count
  // the steps the adapter asks for. Two steps can be undone here, so the third call finds nothing
  // left.
  const HistoryHandler counting = [&](Editor& e, bool redo) {
    ++calls;
    return editor_history(e, redo);
  };
  f.vim.handle_with_history(f.editor, "3", false, counting);
  f.vim.handle_with_history(f.editor, "u", false, counting);
  EXPECT_EQ(calls, 3);  // stops at the first step not applied
}

TEST(VimAdapter, MacrosReplayWithAFreshViewEachStep) {
  Fixture f({block(BlockKind::Paragraph, "abcdef")});
  // Recording already deletes "a"; the two replays delete "b" and "c". The later @@ runs the same
  // macro once more, without the count.
  keys(f.vim, f.editor, "qaxq2@a");
  // Each replayed x changes the revision; a stale view would be refused.
  EXPECT_EQ(f.texts(), (Texts{"def"}));
  keys(f.vim, f.editor, "@@");
  EXPECT_EQ(f.texts(), (Texts{"ef"}));
}

TEST(VimAdapter, IndentsAndVisualSelection) {
  Fixture f({block(BlockKind::ListItem, "a"), block(BlockKind::ListItem, "b"),
             block(BlockKind::ListItem, "c")},
            {2, 0});
  keys(f.vim, f.editor, ">>");
  EXPECT_EQ(f.at(2).indent, 1);
  keys(f.vim, f.editor, "<<");
  EXPECT_EQ(f.at(2).indent, 0);
  keys(f.vim, f.editor, "ggvl");
  ASSERT_TRUE(f.vim.highlight());
  EXPECT_FALSE(f.editor.anchor().has_value() && f.editor.anchor() == f.editor.cursor());
  keys(f.vim, f.editor, "<Esc>");
  EXPECT_FALSE(f.vim.highlight());
  keys(f.vim, f.editor, "Vjd");
  EXPECT_EQ(f.texts(), (Texts{"c"}));
}

TEST(VimAdapter, ExternalChangesResetPendingKeys) {
  Fixture f({block(BlockKind::Paragraph, "ab cd")});
  keys(f.vim, f.editor, "d");
  f.editor.move_cursor(1, 3, false);
  // The caret moved from outside, so the waiting d is forgotten and x deletes the "c" under the
  // new caret. Were d still pending, x would be taken as its motion.
  keys(f.vim, f.editor, "x");
  EXPECT_EQ(f.texts(), (Texts{"ab d"}));
}


// Key sequences over paragraphs and the paragraphs' texts afterwards.
TEST(VimAdapter, KeySequencesOverBlocks) {
  struct Case {
    Texts blocks;
    Position caret;
    std::string_view keys;
    Texts want;
  };
  const Case cases[] = {
      {{"only"}, {1, 0}, "dd", {""}},
      {{"a", "b"}, {2, 0}, "dd", {"a"}},
      {{"a", "b", "c"}, {1, 0}, "dj", {"c"}},
      {{"a", "b"}, {1, 0}, "yyjp", {"a", "b", "a"}},
      {{"a", "b"}, {2, 0}, "yykP", {"b", "a", "b"}},
      {{"one two"}, {1, 0}, "dw", {"two"}},
      {{"one two"}, {1, 0}, "cwX<Esc>", {"X two"}},
      {{"ab", "cd"}, {1, 1}, "x", {"a", "cd"}},
      {{"ab", "cd"}, {1, 0}, "vjd", {"d"}},
      {{"ab", "cd"}, {1, 0}, "J", {"ab cd"}},
      {{"ab", "cd"}, {1, 0}, "gJ", {"abcd"}},
      {{"ab"}, {1, 0}, "A<CR>c<Esc>", {"ab", "c"}},
      {{"ab"}, {1, 0}, "ix<BS><Esc>", {"ab"}},
      {{"abc"}, {1, 0}, "g~l", {"Abc"}},
      {{"abc"}, {1, 0}, "vU", {"Abc"}},
      {{"a b"}, {1, 0}, "wr<CR>", {"a ", ""}},
      {{"ab"}, {1, 0}, "Rxyz<Esc>", {"xyz"}},
      {{"ab", "cd"}, {1, 0}, "yyjVp", {"ab", "ab"}},
      {{"ab"}, {1, 0}, "3ix<Esc>u", {"ab"}},  // one undo step with its repeats
      {{"ab", "cd"}, {1, 0}, "<C-v>jIX<Esc>", {"Xab", "Xcd"}},
      {{"ab", "cd"}, {1, 0}, "<C-v>jIX<Esc>u", {"ab", "cd"}},
  };
  for (const auto& c : cases) {
    std::vector<Block> blocks;
    for (const auto& t : c.blocks) blocks.push_back(block(BlockKind::Paragraph, t));
    Fixture f(blocks, c.caret);
    keys(f.vim, f.editor, c.keys);
    EXPECT_EQ(f.texts(), c.want) << c.keys;
    EXPECT_STREQ(f.vim.mode(), "NORMAL") << c.keys;
  }
}

TEST(VimAdapter, EmbedsAreOneCharacter) {
  Block b(0, BlockKind::Paragraph, "a\xEF\xBF\xBC" "b");
  tsr_blocks::Embed e;
  e.offset = 1;
  e.kind = tsr_blocks::embeds::InlineImage{};
  b.embeds.push_back(e);
  Fixture f({b});
  // l lands on the placeholder at offset 1, and x must remove its three bytes together with the
  // embed record.
  keys(f.vim, f.editor, "lx");
  EXPECT_EQ(f.at(1).text, "ab");
  EXPECT_TRUE(f.at(1).embeds.empty());
}

TEST(VimAdapter, ChangingAListItemLineKeepsItsKind) {
  Fixture f({block(BlockKind::ListItem, "item"), block(BlockKind::Paragraph, "p")});
  // cc empties the line but keeps its block, so the new text is still a list item.
  keys(f.vim, f.editor, "ccnew<Esc>");
  EXPECT_EQ(f.texts(), (Texts{"new", "p"}));
  EXPECT_EQ(f.at(1).kind, BlockKind(BlockKind::ListItem));
}


// Random keys over the demo document: nothing breaks the document's rules
// and the projection always matches the blocks.
TEST(VimAdapter, RandomKeysKeepTheDocumentWhole) {
  const char* names[] = {"h", "j", "k", "l", "w", "b", "e", "0", "$", "G", "g", "f", "t", ";", "%",
                         "}", "d", "c", "y", ">", "<", "~", "J", "p", "P", "x", "D", "r", "R",
                         "o", "O", "i", "a", "A", "u", "Ctrl-r", "v", "V", "Ctrl-v", "q", "@",
                         "n", "Escape", "Enter", "Backspace", "Delete", "2", "\"", "Ctrl-d"};
  for (std::uint32_t seed = 0; seed < 8; ++seed) {
    // The sequence depends on the seed alone, so a failure can be repeated. Unsigned arithmetic
    // wraps, and the low eight bits are dropped because they repeat with short periods in this
    // kind of generator.
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
      state = state * 1664525u + 1013904223u;
      return state >> 8;
    };
    Editor editor = Editor::demo(30);
    VimAdapter vim;
    vim.set_enabled(editor, true);
    // Gives the n key something to find.
    vim.set_stored_search(StoredSearch{"a", false, false});
    for (int i = 0; i < 150; ++i) {
      const char* name = names[next() % (sizeof names / sizeof *names)];
      if (next() % 11 == 0) vim.insert_text(editor, "xy\nz");
      else if (next() % 13 == 0) vim.handle_at_boundary(editor, name);
      else vim.handle(editor, name);
      ASSERT_TRUE(editor.has_leading_separator());
      ASSERT_GT(editor.blocks().size(), editor.first_editable_block());
      const Projection p(editor);
      // The expected text is built independently of Projection: line feeds stand between blocks
      // only, never after the last.
      std::string joined;
      for (std::size_t b = editor.first_editable_block(); b < editor.blocks().size(); ++b) {
        if (b > editor.first_editable_block()) joined += '\n';
        joined += editor.blocks()[b].text;
      }
      ASSERT_EQ(p.text(), joined) << "seed " << seed << " key " << i;
    }
  }
}

}  // namespace
}  // namespace tsr_blocks_vim
