/*
 * Drives cell editing and cell merging against a real Editor document. A TableEditor is started on
 * a block index, embed id, row and column, then takes keys, typed text and pastes, and writes its
 * changes to the document passed to each call. Its own state is the active cell and the selection
 * inside it, which must be checked against the document when the caret may have moved. Merges work
 * without a TableEditor: they take a cell address, and the menu tests check which of them are
 * offered. The document's revision serves throughout to prove that an action changed nothing.
 */
#include "tsr_editor_ui/table.hpp"

#include <gtest/gtest.h>

#include "tsr_app_commands/command.hpp"

namespace {

using namespace tsr_editor_ui::table;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::EmbedKind;
using tsr_blocks::table::CellMerge;
using tsr_blocks::table::Rows;

// Both ids are fixed so that tests can write cell addresses by hand.
constexpr std::uint64_t kBlock = 7, kEmbed = 4;

// A document whose second block holds the table, with the caret in it.
Editor doc_with(EmbedKind kind) {
  // The placeholder character at offset 0 stands where the embed is anchored.
  Block b(kBlock, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
  b.embeds.push_back({kEmbed, 0, std::move(kind)});
  Editor e = Editor::create({Block(3, BlockKind::Paragraph, "before"), b});
  // The block is found by id because its index differs from its place in the list given to create.
  // The caret has to be in this block, or validate ends the editing.
  for (std::size_t i = 0; i < e.blocks().size(); ++i)
    if (e.blocks()[i].id == kBlock) e.move_cursor(i, 0, false);
  return e;
}
// Merges are set while rows still holds its texts, as they are checked against the table's shape;
// the rows are moved into the embed afterwards.
Editor table_doc(Rows rows, std::vector<CellMerge> merges = {}) {
  tsr_blocks::table::TableFormatting f;
  EXPECT_TRUE(f.set_merges(rows, std::move(merges)).has_value());
  return doc_with(EmbedKind::Table{std::move(rows), std::move(f)});
}
// Looks the table up through the address of its first cell. Nothing is checked before
// dereferencing, so the document must hold a table under the fixed ids. Tests call it again after
// an edit instead of keeping the reference.
const Rows& rows_of(const Editor& e) { return *TableCell{kBlock, kEmbed, 0, 0}.table(e.blocks())->second; }
// The table block's index (behind the leading separator and "before").
constexpr std::size_t kIndex = 2;
// Needs an active editor, since the cell is dereferenced unchecked.
std::pair<std::size_t, std::size_t> at(const TableEditor& t) { return {t.cell()->row, t.cell()->col}; }

TEST(TableCells, ConvertToAndFromCommandTargets) {
  const TableCell c{1, 2, 3, 4};
  const auto t = c.target();
  EXPECT_EQ(t, (tsr_app_commands::payloads::TableCellTarget{1, 2, 3, 4}));
  EXPECT_EQ(TableCell::from_target(t), c);
}

// Each case starts in one cell, sends keys with their Shift state and names the cell where editing
// should end up. An empty key list tests start alone.
TEST(TableEditing, KeysMoveBetweenCells) {
  struct Case {
    const char* name;
    Rows rows;
    std::vector<CellMerge> merges;
    std::pair<std::size_t, std::size_t> from;
    std::vector<std::pair<const char*, bool>> keys;
    std::pair<std::size_t, std::size_t> to;
  };
  // A merge of {0, 0, 2, 1} hides cell (1, 0) under its anchor (0, 0). Starting there lands on the
  // anchor, Down from the anchor skips to row 2, and Up from row 2 returns to it. In the uneven
  // table, Down from column 4 stops at column 1, the last one of the shorter row.
  const Rows three{{"a", "b"}, {"c", "d"}, {"e", "f"}};
  const Case cases[] = {
      {"Down leaves a tall merge", three, {{0, 0, 2, 1}}, {0, 0}, {{"Down", false}}, {2, 0}},
      {"Up comes back to the anchor", three, {{0, 0, 2, 1}}, {2, 0}, {{"Up", false}}, {0, 0}},
      {"a hidden cell starts at its anchor", three, {{0, 0, 2, 1}}, {1, 0}, {}, {0, 0}},
      {"Down into a shorter row", {{"1", "2", "3", "4", "5"}, {"x", "y"}}, {}, {0, 4}, {{"Down", false}}, {1, 1}},
      {"Shift-Tab at the first cell stays", three, {}, {0, 0}, {{"Tab", true}}, {0, 0}},
      {"Tab skips hidden cells", {{"a", "b", "c"}, {"d", "e", "f"}}, {{0, 0, 1, 2}}, {0, 0}, {{"Tab", false}},
       {0, 2}},
      {"Shift-Tab goes back", three, {}, {1, 0}, {{"Tab", true}}, {0, 1}},
      {"PageDown goes to the last row", three, {}, {0, 1}, {{"PageDown", false}}, {2, 1}},
      {"Up at the top stays", three, {}, {0, 1}, {{"Up", false}}, {0, 1}},
  };
  for (const auto& c : cases) {
    Editor doc = table_doc(c.rows, c.merges);
    TableEditor t;
    ASSERT_TRUE(t.start(doc, kIndex, kEmbed, c.from.first, c.from.second, std::nullopt)) << c.name;
    // Taken after start, so the comparison below covers the key presses alone.
    const auto revision = doc.revision();
    for (const auto& [key, shift] : c.keys) EXPECT_TRUE(t.key(doc, key, shift)) << c.name << ": " << key;
    ASSERT_TRUE(t.active()) << c.name;
    EXPECT_EQ(at(t), c.to) << c.name;
    EXPECT_EQ(doc.revision(), revision) << c.name << ": moving changes nothing";
    // The caret is a byte offset, so the size of the cell's text is its end.
    EXPECT_EQ(t.selection->caret, t.cell()->text(doc.blocks())->size()) << c.name << ": caret at the end";
  }
}

TEST(TableEditing, TabAfterTheLastCellAppendsARow) {
  Editor doc = table_doc({{"a", "b", "c"}, {"d", "e", "f"}});
  TableEditor t;
  ASSERT_TRUE(t.start(doc, kIndex, kEmbed, 1, 2, std::nullopt));
  // Cell (1, 2) is the last one, so there is no next cell to go to: Tab adds a row as wide as the
  // others and moves to its first cell.
  EXPECT_TRUE(t.key(doc, "Tab", false));
  ASSERT_EQ(rows_of(doc).size(), 3u);
  EXPECT_EQ(rows_of(doc)[2], (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(at(t), (std::pair<std::size_t, std::size_t>(2, 0)));
  // A single undo has to take the whole row away again.
  EXPECT_TRUE(doc.undo());
  EXPECT_EQ(rows_of(doc).size(), 2u) << "one undoable edit";
}

TEST(TableEditing, EnterBelowTheLastRowAndEscapeFinish) {
  for (const char* key : {"Enter", "Esc"}) {
    Editor doc = table_doc({{"a"}, {"b"}});
    TableEditor t;
    ASSERT_TRUE(t.start(doc, kIndex, kEmbed, 1, 0, std::nullopt));
    // Enter moves down, and with no row below it closes the editing; Esc closes it from any cell.
    // Both keys count as handled, so key returns true although no cell is active afterwards.
    EXPECT_TRUE(t.key(doc, key, false)) << key;
    EXPECT_FALSE(t.active()) << key;
  }
}

// Each case puts its text in row 1, starts at the given caret, or at the end when there is none,
// and runs one action. Both the cell's text and the caret are compared, in bytes.
TEST(TableEditing, TextEditsStayInTheCell) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> caret;
    std::function<bool(TableEditor&, Editor&)> act;
    std::string expected;
    std::size_t caret_after;
  };
  // Some carets traced: "x\ny" typed at 1 adds three bytes, so the caret ends at 4, and "\r\n"
  // counts as one break with the same result. Transpose swaps the graphemes on either side of the
  // caret and moves past them, or the last two at the end. In the accent case Backspace removes
  // the letter and its combining mark together, three bytes in all.
  const Case cases[] = {
      {"a line break types a space", "ab", 1, [](TableEditor& t, Editor& d) { return t.insert(d, "x\ny"); },
       "ax yb", 4},
      {"a Windows line break is one space", "ab", 1, [](TableEditor& t, Editor& d) { return t.insert(d, "x\r\ny"); },
       "ax yb", 4},
      {"tabs are spaces", "", {}, [](TableEditor& t, Editor& d) { return t.insert(d, "\t"); }, " ", 1},
      {"Transpose at the end", "abc", {}, [](TableEditor& t, Editor& d) { return t.key(d, "Transpose", false); },
       "acb", 3},
      {"Transpose in the middle", "abc", 1, [](TableEditor& t, Editor& d) { return t.key(d, "Transpose", false); },
       "bac", 2},
      {"Transpose at the start", "abc", 0, [](TableEditor& t, Editor& d) { return t.key(d, "Transpose", false); },
       "abc", 0},
      {"Transpose in one grapheme", "a", {}, [](TableEditor& t, Editor& d) { return t.key(d, "Transpose", false); },
       "a", 1},
      {"Backspace removes a whole grapheme", "ae\xCC\x81", {},
       [](TableEditor& t, Editor& d) { return t.key(d, "Backspace", false); }, "a", 1},
      {"Delete at the end does nothing", "ab", {}, [](TableEditor& t, Editor& d) { return t.key(d, "Delete", false); },
       "ab", 2},
      {"DeleteWordLeft", "one two", {},
       [](TableEditor& t, Editor& d) { return t.key(d, "DeleteWordLeft", false); }, "one ", 4},
      {"KillLine to the end", "one two", 3, [](TableEditor& t, Editor& d) { return t.key(d, "KillLine", false); },
       "one", 3},
      {"select all and type", "old", {},
       [](TableEditor& t, Editor& d) { return t.select_all(d) && t.insert(d, "new"); }, "new", 3},
      {"Shift-Left then type replaces", "abc", {},
       [](TableEditor& t, Editor& d) { return t.key(d, "Left", true) && t.insert(d, "Z"); }, "abZ", 3},
      {"three pasted paragraphs join with spaces", "[]", 1,
       [](TableEditor& t, Editor& d) {
         // Paragraphs and the break inside the last one each become one space, and the heading
         // loses its kind. The result is 14 bytes typed at offset 1, which puts the caret at 15.
         return t.paste_rich(d, {Block(0, BlockKind::Paragraph, "one"), Block(0, BlockKind::heading(2), "two"),
                                 Block(0, BlockKind::Paragraph, "th\nree")});
       },
       "[one two th ree]", 15},
  };
  for (const auto& c : cases) {
    Editor doc = table_doc({{"h"}, {c.text}});
    TableEditor t;
    ASSERT_TRUE(t.start(doc, kIndex, kEmbed, 1, 0, c.caret)) << c.name;
    // True means the key was handled, not that text changed: Delete at the end and Transpose at
    // the start also return it.
    EXPECT_TRUE(c.act(t, doc)) << c.name;
    EXPECT_EQ(rows_of(doc)[1][0], c.expected) << c.name;
    ASSERT_TRUE(t.active()) << c.name;
    EXPECT_EQ(t.selection->caret, c.caret_after) << c.name;
    // An edit that replaced a selection must drop the anchor, or the next key would still act on a
    // range.
    EXPECT_FALSE(t.selection->anchor) << c.name;
  }
}

TEST(TableEditing, TypingTheSelectedTextLeavesTheDocument) {
  Editor doc = table_doc({{"abc"}});
  TableEditor t;
  ASSERT_TRUE(t.start(doc, kIndex, kEmbed, 0, 0, 1));
  // Shift-Right from offset 1 selects the "b", which the insert below replaces with itself. The
  // text stays equal, so no revision is made, but the selection still collapses to offset 2.
  ASSERT_TRUE(t.key(doc, "Right", true));
  const auto revision = doc.revision();
  EXPECT_TRUE(t.insert(doc, "b"));
  EXPECT_EQ(doc.revision(), revision);
  EXPECT_EQ(t.selection->caret, 2u);
  EXPECT_FALSE(t.key(doc, "Bold", false)) << "not a cell command";
}

TEST(TableEditing, APastedPictureFallsBackToPlainText) {
  Editor doc = table_doc({{"cell"}});
  TableEditor t;
  ASSERT_TRUE(t.start(doc, kIndex, kEmbed, 0, 0, std::nullopt));
  Block picture(0, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
  picture.embeds.push_back({9, 0, EmbedKind::Image{}});
  // The refusal covers the whole paste: the plain paragraph before the picture is not inserted
  // either. The false result leaves it to the caller to paste plain text.
  EXPECT_FALSE(t.paste_rich(doc, {Block(0, BlockKind::Paragraph, "x"), picture}));
  EXPECT_EQ(rows_of(doc)[0][0], "cell");
}

TEST(TableEditing, CellEditsKeepTheCellStyles) {
  tsr_blocks::table::TableFormatting f;
  // Bold covers bytes 0 to 4. Two bytes inserted at 2 fall inside that range, so its end moves to
  // 6 and no second span appears.
  f.set_spans(0, 0, {{{0, 4}, tsr_blocks::Style::Bold}});
  Editor doc = doc_with(EmbedKind::Table{{{"bold"}}, f});
  TableEditor t;
  ASSERT_TRUE(t.start(doc, kIndex, kEmbed, 0, 0, 2));
  ASSERT_TRUE(t.insert(doc, "XY"));
  const Block content = *t.cell()->content(doc.blocks());
  EXPECT_EQ(content.text, "boXYld");
  ASSERT_EQ(content.spans.size(), 1u);
  EXPECT_EQ(content.spans[0].range.end, 6u) << "typing inside a bold run stays bold";
  // Toggling with an empty selection is handled and changes nothing.
  const auto revision = doc.revision();
  EXPECT_TRUE(t.toggle_style(doc, tsr_blocks::Style::Italic));
  EXPECT_EQ(doc.revision(), revision);
}

TEST(TableEditing, EditingEndsWhenTheDocumentMovesAway) {
  Editor doc = table_doc({{"a"}});
  TableEditor t;
  ASSERT_TRUE(t.start(doc, kIndex, kEmbed, 0, 0, std::nullopt));
  EXPECT_TRUE(t.validate(doc));
  // Block 0 is not the table's block. validate notices this, returns false and also clears the
  // active cell, so callers need no separate step to end the editing.
  doc.move_cursor(0, 0, false);
  EXPECT_FALSE(t.validate(doc));
  EXPECT_FALSE(t.active());
  EXPECT_FALSE(t.start(doc, 9, kEmbed, 0, 0, std::nullopt)) << "no such block";
  EXPECT_FALSE(t.start(doc, kIndex, 99, 0, 0, std::nullopt)) << "no such embed";
}

TEST(TableEditing, CompositionsNameTheirCell) {
  Editor doc = table_doc({{"ab"}});
  TableEditor t;
  ASSERT_TRUE(t.start(doc, kIndex, kEmbed, 0, 0, 1));
  // The composition starts at the caret and carries the cell's address, which tells the drawing
  // code which cell of which table shows the preedit text.
  const auto c = t.composition(doc, "k", std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->start, 1u);
  EXPECT_EQ(c->extra, (tsr_editor_ui::composition::CellAddress{kBlock, kEmbed, 0, 0}));
}

// A case with an error expects that message, an unchanged revision and the merges it started with.
// A case without one expects the merges listed last.
TEST(TableMerges, EditsAndTheirRefusals) {
  struct Case {
    const char* name;
    std::vector<CellMerge> merges;
    TableCell cell;
    MergeEdit edit;
    std::optional<std::string> error;
    std::vector<CellMerge> after;
  };
  // An edit on a hidden cell acts on the merge that covers it: Down from (1, 0) grows {0, 0, 2, 1}
  // to three rows, and Unmerge from (2, 1) removes {1, 0, 2, 2}. Right from (0, 0) would take in
  // (0, 1), which belongs to another merge, so it is refused.
  const Case cases[] = {
      {"Merge Right on a row's last cell", {}, {kBlock, kEmbed, 0, 1}, MergeEdit::Right,
       "A merge extends beyond the table", {}},
      {"Merge Right", {}, {kBlock, kEmbed, 0, 0}, MergeEdit::Right, {}, {{0, 0, 1, 2}}},
      {"Unmerge an unmerged cell", {}, {kBlock, kEmbed, 0, 0}, MergeEdit::Unmerge, "This cell is unmerged", {}},
      {"Merge Down on a hidden cell grows the merge", {{0, 0, 2, 1}}, {kBlock, kEmbed, 1, 0}, MergeEdit::Down, {},
       {{0, 0, 3, 1}}},
      {"Merge Right into a merge", {{0, 1, 2, 1}}, {kBlock, kEmbed, 0, 0}, MergeEdit::Right,
       "Table merges cannot overlap", {{0, 1, 2, 1}}},
      {"Unmerge from a hidden cell", {{1, 0, 2, 2}}, {kBlock, kEmbed, 2, 1}, MergeEdit::Unmerge, {}, {}},
      {"a removed table", {}, {kBlock, 99, 0, 0}, MergeEdit::Right, "The table was removed", {}},
      {"outside the rows", {}, {kBlock, kEmbed, 5, 0}, MergeEdit::Down, "Select a table cell", {}},
  };
  const Rows rows{{"a", "b"}, {"c", "d"}, {"e", "f"}};
  for (const auto& c : cases) {
    Editor doc = table_doc(rows, c.merges);
    const auto revision = doc.revision();
    const auto r = edit_merge(doc, c.cell, c.edit);
    // Read after the edit and through the known address, because one case's own cell names an
    // embed that does not exist.
    const auto* f = TableCell{kBlock, kEmbed, 0, 0}.embed(doc.blocks())->second->kind.table_formatting();
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
      EXPECT_EQ(doc.revision(), revision) << c.name << ": nothing changed";
    } else {
      EXPECT_TRUE(r.has_value()) << c.name;
    }
    EXPECT_EQ(f->merges, c.after) << c.name;
    // Merging hides cells but keeps their texts, so unmerging can bring them back.
    EXPECT_EQ(rows_of(doc), rows) << c.name << ": texts never change";
  }
}

TEST(TableMerges, TheMenuOffersWhatWouldSucceed) {
  struct Case {
    const char* name;
    std::vector<CellMerge> merges;
    std::size_t row, col;
    std::vector<std::string> labels;
  };
  // The labels follow from the table's edges and merges. Column 1 is the last, so Right is left
  // out there; the merge in the last row already spans both columns and can grow neither way; and
  // beside a merge Right would overlap while Down is still free.
  const Case cases[] = {
      {"a row's last cell", {}, 0, 1, {"Merge Down"}},
      {"an unmerged inner cell", {}, 0, 0, {"Merge Right", "Merge Down"}},
      {"a merged cell in the last row", {{2, 0, 1, 2}}, 2, 0, {"Unmerge Cells"}},
      {"next to a merge", {{0, 1, 2, 1}}, 0, 0, {"Merge Down"}},
  };
  const auto session = tsr_document_session::SessionId::fresh();
  // Creating a session id can fail, and the menu calls below dereference it.
  ASSERT_TRUE(session.has_value());
  for (const auto& c : cases) {
    Editor doc = table_doc({{"a", "b"}, {"c", "d"}, {"e", "f"}}, c.merges);
    const TableCell cell{kBlock, kEmbed, c.row, c.col};
    std::vector<std::string> labels;
    for (const auto& item : merge_menu(doc, *session, cell)) {
      labels.push_back(item.label);
      EXPECT_TRUE(item.shortcut.empty()) << c.name;
      EXPECT_TRUE(item.action.has_value()) << c.name;
    }
    EXPECT_EQ(labels, c.labels) << c.name;
  }
  // Chart data has rows too, but it takes no merges: the menu is empty and a direct edit is
  // refused with the same message as a cell outside the table.
  Editor chart = doc_with(EmbedKind::Chart{{{"Q1", "3"}, {"Q2", "4"}}});
  EXPECT_TRUE(merge_menu(chart, *session, {kBlock, kEmbed, 0, 0}).empty()) << "chart data offers none";
  EXPECT_EQ(edit_merge(chart, {kBlock, kEmbed, 0, 0}, MergeEdit::Right).error(), "Select a table cell");
}

}  // namespace
