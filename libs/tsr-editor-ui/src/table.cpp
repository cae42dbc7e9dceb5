/*
 * Edits the text of one cell in a table or chart embedded in a block document, with a caret
 * measured in bytes. A cell is an address (block id, embed id, row, column) that is looked up
 * afresh in the document's blocks. Key, text and paste input first goes through validate, which
 * repairs or ends the selection, and then moves the caret or writes. A text change is made on a
 * one-block draft so that spans follow the text, and set_rows stores it as a whole new embed kind.
 * Merges are likewise built on a copy, which serves both to test a menu entry and to apply it.
 */
#include "tsr_editor_ui/table.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

#include "tsr_app_commands/command.hpp"
#include "tsr_editor_ui/bindings.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tsr_editor_ui::table {

namespace {

using tsr_blocks::Block;
using tsr_blocks::Editor;
using tsr_blocks::EmbedKind;
using tsr_blocks::table::Rows;

// Every grapheme boundary of the text, 0 and its length included.
std::vector<std::size_t> boundaries(std::string_view text) {
  // The leading 0 keeps the list from being empty, which the lookups below rely on when they
  // dereference a search result.
  std::vector<std::size_t> out{0};
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator, code point starts stand in for graphemes: bytes of the form 10xxxxxx
  // continue a character and are passed over, so "é" (C3 A9) yields 0 and 2.
  if (U_FAILURE(status) || !it) {
    utext_close(ut);
    for (std::size_t i = 1; i <= text.size(); ++i)
      if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
    return out;
  }
  // Read through a UTF-8 UText, the iterator reports byte offsets, the unit in which carets and
  // spans are kept, so nothing has to be converted from UTF-16.
  it->setText(ut, status);
  for (std::int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
    out.push_back(static_cast<std::size_t>(b));
  utext_close(ut);
  // The length must close the list, or a search for an offset inside the last grapheme could run
  // off the end.
  if (out.back() != text.size()) out.push_back(text.size());
  return out;
}

// One byte back lands inside the preceding grapheme, and rounding down finds its start: in "aé" a
// caret at 3 looks up offset 2 and gets 1.
std::size_t previous_boundary(std::string_view text, std::size_t caret) {
  return caret == 0 ? 0 : boundary_before_or_at(text, caret - 1);
}
// One byte forward rounds up to the end of the current grapheme; at the end of the text the result
// stays at the length.
std::size_t next_boundary(std::string_view text, std::size_t caret) {
  return boundary_after_or_at(text, caret + 1);
}

// Rows may differ in length, so the table's width is that of its longest row, or 0 without rows.
std::size_t widest(const Rows& rows) {
  std::size_t n = 0;
  for (const auto& r : rows) n = std::max(n, r.size());
  return n;
}

std::optional<std::size_t> block_index(const std::vector<Block>& blocks, std::uint64_t id) {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].id == id) return i;
  return std::nullopt;
}

// Cells hold one line: a Windows line break is one space, any other break or tab too.
std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The pair has to be tested before the lone return, or "a\r\nb" would end up with two spaces.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.push_back(' ');
      ++i;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::size_t boundary_before_or_at(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  const auto b = boundaries(text);
  // upper_bound finds the first boundary beyond the offset, so the one before it is the last at or
  // below. Since the list starts with 0, there is always an element to step back to.
  auto it = std::upper_bound(b.begin(), b.end(), offset);
  return *std::prev(it);
}

std::size_t boundary_after_or_at(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  const auto b = boundaries(text);
  // The offset is below the length here and the length is in the list, so the search can't reach
  // the end.
  return *std::lower_bound(b.begin(), b.end(), offset);
}

// --- TableCell

std::optional<std::pair<std::size_t, const tsr_blocks::Embed*>> TableCell::embed(
    const std::vector<Block>& blocks) const {
  // The returned pointer leads into the blocks passed in, so it must not be used after an edit
  // that changes them.
  const auto i = block_index(blocks, block_id);
  if (!i) return std::nullopt;
  for (const auto& e : blocks[*i].embeds)
    if (e.id == embed_id) return std::pair{*i, &e};
  return std::nullopt;
}

std::optional<std::pair<std::size_t, const Rows*>> TableCell::table(const std::vector<Block>& blocks) const {
  const auto e = embed(blocks);
  if (!e || !e->second->kind.rows()) return std::nullopt;
  return std::pair{e->first, e->second->kind.rows()};
}

std::optional<std::string> TableCell::text(const std::vector<Block>& blocks) const {
  const auto t = table(blocks);
  // The column is checked against its own row, because rows can be of unequal length.
  if (!t || row >= t->second->size() || col >= (*t->second)[row].size()) return std::nullopt;
  return (*t->second)[row][col];
}

std::optional<Block> TableCell::content(const std::vector<Block>& blocks) const {
  auto t = text(blocks);
  if (!t) return std::nullopt;
  // The embed is found again without a check, since text() has just succeeded through the same
  // lookup. A kind without table formatting gives a plain paragraph.
  if (const auto* f = embed(blocks)->second->kind.table_formatting()) return f->block(row, col, std::move(*t));
  return Block(0, tsr_blocks::BlockKind::Paragraph, std::move(*t));
}

// Maps a cell covered by a merge to the cell where that merge starts: with a 2 by 2 merge at (1,
// 1), cell (2, 2) becomes (1, 1). Cells outside merges, and kinds without formatting, come back
// unchanged.
TableCell TableCell::anchor(const EmbedKind& kind) const {
  const auto* f = kind.table_formatting();
  const auto* rows = kind.rows();
  if (!f || !rows) return *this;
  const auto coverage = f->coverage(*rows);
  const auto it = coverage.find({row, col});
  if (it == coverage.end()) return *this;
  return {block_id, embed_id, it->second.row, it->second.col};
}

// Takes over the block's text and spans and nothing else of it. If the cell no longer exists, the
// document is left as it is.
void TableCell::set_content(Editor& editor, const Block& block) const {
  const auto t = table(editor.blocks());
  if (!t || row >= t->second->size() || col >= (*t->second)[row].size()) return;
  // The grid is copied because the pointer leads into the document, whose embed is about to be
  // replaced.
  Rows rows = *t->second;
  rows[row][col] = block.text;
  FormattingAdjust adjust;
  adjust.kind = FormattingAdjust::Kind::SetSpans;
  adjust.row = row;
  adjust.col = col;
  adjust.spans = block.spans;
  set_rows(editor, std::move(rows), adjust);
}

// Rebuilds the whole embed kind around the new rows. A table keeps its formatting with the
// adjustment applied, a chart has no formatting and takes the rows alone, and other kinds are left
// untouched.
void TableCell::set_rows(Editor& editor, Rows rows, const FormattingAdjust& adjust) const {
  const auto e = embed(editor.blocks());
  if (!e) return;
  const EmbedKind& old = e->second->kind;
  std::optional<EmbedKind> kind;
  if (const auto* f = old.table_formatting()) {
    tsr_blocks::table::TableFormatting formatting = *f;
    if (adjust.kind == FormattingAdjust::Kind::SetSpans) formatting.set_spans(adjust.row, adjust.col, adjust.spans);
    // Formatting is addressed by row index, so it has to learn of an inserted row, or the entries
    // of later rows would stay at their old indexes.
    if (adjust.kind == FormattingAdjust::Kind::InsertRow)
      formatting.edit_track(tsr_blocks::table::Track::Row, adjust.row, tsr_blocks::table::TrackEdit::Inserted);
    kind = EmbedKind{EmbedKind::Table{std::move(rows), std::move(formatting)}};
  } else if (old.is<EmbedKind::Chart>()) {
    kind = EmbedKind{EmbedKind::Chart{std::move(rows)}};
  }
  // An equal kind is not written, so an edit without effect doesn't reach update_embed.
  if (kind && *kind != old) editor.update_embed(e->first, embed_id, std::move(*kind));
}

// --- CellSelection

std::pair<std::size_t, std::size_t> CellSelection::range() const {
  // Without an anchor the range is empty at the caret. The anchor may lie on either side: anchor 7
  // with caret 3 gives 3 to 7.
  const std::size_t a = anchor.value_or(caret);
  return {std::min(a, caret), std::max(a, caret)};
}

// Both ends round down and are clamped to the text, so a range can shrink to nothing while its
// anchor stays set.
CellSelection CellSelection::normalized(std::string_view text) const {
  CellSelection s = *this;
  s.caret = boundary_before_or_at(text, caret);
  if (anchor) s.anchor = boundary_before_or_at(text, *anchor);
  return s;
}

// --- TableEditor

std::optional<TableCell> TableEditor::cell() const {
  if (!selection) return std::nullopt;
  return selection->cell;
}

bool TableEditor::start(const Editor& doc, std::size_t block, std::uint64_t embed_id, std::size_t row,
                        std::size_t col, std::optional<std::size_t> caret) {
  if (block >= doc.blocks().size()) return false;
  return start_cell(doc.blocks(), TableCell{doc.blocks()[block].id, embed_id, row, col}, caret);
}

// The merge is resolved before the text is read, so starting in a hidden cell edits the one that
// shows. The caret defaults to the end of the text, and on failure the previous selection is kept.
bool TableEditor::start_cell(const std::vector<Block>& blocks, TableCell cell, std::optional<std::size_t> caret) {
  const auto e = cell.embed(blocks);
  if (!e) return false;
  cell = cell.anchor(e->second->kind);
  const auto text = cell.text(blocks);
  if (!text) return false;
  selection = CellSelection{cell, boundary_before_or_at(*text, caret.value_or(text->size())), std::nullopt};
  return true;
}

// Has to run before code that dereferences the selection or the cell's text. Editing ends when the
// document cursor has left the cell's block, when the document has a selection of its own, or when
// the cell is gone.
bool TableEditor::validate(const Editor& doc) {
  if (!selection) return false;
  const auto& blocks = doc.blocks();
  const auto cursor = doc.cursor();
  const TableCell cell = selection->cell;
  if (cursor.block >= blocks.size() || blocks[cursor.block].id != cell.block_id || doc.selection()) {
    finish();
    return false;
  }
  const auto e = cell.embed(blocks);
  if (!e) {
    finish();
    return false;
  }
  const TableCell anchor = cell.anchor(e->second->kind);
  // A merge made in the meantime may now cover the cell. The old offsets belong to another cell's
  // text, so the caret goes to the end of the anchor's text.
  if (anchor != cell) {
    const auto text = anchor.text(blocks);
    if (!text) {
      finish();
      return false;
    }
    selection = CellSelection{anchor, text->size(), std::nullopt};
  }
  const auto text = selection->cell.text(blocks);
  if (!text) {
    finish();
    return false;
  }
  // The text may have changed since the last call, so both offsets are fitted to it once more.
  selection = selection->normalized(*text);
  return true;
}

bool TableEditor::move_caret(const Editor& doc, std::size_t to, bool extend) {
  (void)doc;
  if (extend) {
    // The first extending move pins the anchor at the old caret, so this must come before the
    // caret changes: from 4 to 6 selects 4 to 6.
    if (!selection->anchor) selection->anchor = selection->caret;
  } else {
    selection->anchor.reset();
  }
  selection->caret = to;
  return true;
}

// Moves between cells and treats a command that is neither vertical nor a page move as Tab. It
// needs a validated selection, because the embed and its rows are dereferenced unchecked.
bool TableEditor::navigate(Editor& doc, std::string_view command, bool shift) {
  const auto& blocks = doc.blocks();
  const TableCell cur = selection->cell;
  const auto e = cur.embed(blocks);
  const Rows& rows = *e->second->kind.rows();
  const EmbedKind kind = e->second->kind;
  std::map<tsr_blocks::table::Cell, tsr_blocks::table::CellMerge> coverage;
  if (const auto* f = kind.table_formatting()) coverage = f->coverage(rows);
  auto candidate = [&](std::size_t r) -> std::optional<TableCell> {
    // A shorter row clamps the column: coming from column 4, a row of three cells is entered at
    // column 2. A row without cells offers no target.
    if (rows[r].empty()) return std::nullopt;
    return TableCell{cur.block_id, cur.embed_id, r, std::min(cur.col, rows[r].size() - 1)}.anchor(kind);
  };
  auto go = [&](const TableCell& to) {
    start_cell(doc.blocks(), to, std::nullopt);
    return true;
  };
  if (command == "Up" || command == "Down" || command == "Enter") {
    const bool up = command == "Up";
    // Rows that resolve to the current cell belong to the same merge and are stepped over. From a
    // merge over rows 1 and 2, Down tries row 2, gets the same cell back and goes on to row 3.
    for (std::size_t r = cur.row; up ? r > 0 : r + 1 < rows.size();) {
      r = up ? r - 1 : r + 1;
      if (auto c = candidate(r); c && *c != cur) return go(*c);
    }
    // Enter with no row left below ends editing, while the arrows are consumed and leave the caret
    // where it is.
    if (command == "Enter") finish();
    return true;
  }
  if (command == "PageUp" || command == "PageDown") {
    // Scans inward from the first or last row, so an empty row at the edge doesn't stop the move.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::size_t r = command == "PageUp" ? i : rows.size() - 1 - i;
      if (auto c = candidate(r)) return go(*c);
    }
    return true;
  }
  // Tab: reading order without the hidden cells of merges.
  std::vector<TableCell> order;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (auto it = coverage.find({r, c}); it != coverage.end() && (it->second.row != r || it->second.col != c))
        continue;
      order.push_back({cur.block_id, cur.embed_id, r, c});
    }
  // Pairs compare by row and then by column, which is reading order.
  auto before = [](const TableCell& a, const TableCell& b) { return std::pair{a.row, a.col} < std::pair{b.row, b.col}; };
  if (shift) {
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if (before(*it, cur)) return go(*it);
    return true;
  }
  for (const TableCell& c : order)
    if (before(cur, c)) return go(c);
  // The new row's index is taken before the edit replaces the rows.
  const std::size_t appended = rows.size();
  // Tab after the last cell grows the table. Once set_rows has run, the rows reference no longer
  // holds, hence the copy and the index taken above.
  Rows grown = rows;
  grown.emplace_back(widest(rows), std::string());
  // A row added at the end moves no existing row, so the formatting needs no InsertRow adjustment.
  cur.set_rows(doc, std::move(grown), {});
  return go(TableCell{cur.block_id, cur.embed_id, appended, 0});
}

// Returns whether the command was consumed, which includes commands that find nothing to do, such
// as Backspace at the start of the text. False means that no cell is being edited or that the
// command isn't handled here.
bool TableEditor::key(Editor& doc, std::string_view command, bool extend) {
  if (!validate(doc)) return false;
  // Text and selection are copied, because the edits below replace both.
  const std::string text = *selection->cell.text(doc.blocks());
  const CellSelection sel = *selection;
  const auto [start, end] = sel.range();
  const bool has_range = start != end;
  if (command == "Left") {
    // A plain arrow collapses a range to its edge on that side and doesn't step any further.
    if (!extend && has_range) return move_caret(doc, start, false);
    return move_caret(doc, previous_boundary(text, sel.caret), extend);
  }
  if (command == "Right") {
    if (!extend && has_range) return move_caret(doc, end, false);
    return move_caret(doc, next_boundary(text, sel.caret), extend);
  }
  if (command == "Home" || command == "DocumentStart" || command == "ParagraphStart")
    return move_caret(doc, 0, extend);
  if (command == "End" || command == "DocumentEnd" || command == "ParagraphEnd")
    return move_caret(doc, text.size(), extend);
  if (command == "WordLeft" || command == "WordRight")
    return move_caret(doc, bindings::word_edge(text, sel.caret, command == "WordRight"), extend);
  // Must stand before the row navigation below: with extend, Up and Down select to the ends of the
  // cell's single line and don't leave the cell.
  if (command == "Up" && extend) return move_caret(doc, 0, true);
  if (command == "Down" && extend) return move_caret(doc, text.size(), true);
  if (command == "Up" || command == "Down" || command == "Enter" || command == "PageUp" || command == "PageDown")
    return navigate(doc, command, extend);
  if (command == "Tab") return navigate(doc, command, extend);
  if (command == "Esc") {
    finish();
    return true;
  }
  if (command == "Backspace" || command == "Delete" || command == "DeleteWordLeft" || command == "DeleteWordRight") {
    if (has_range) return replace(doc, sel, start, end, ""), true;
    // Each command moves one end away from the caret. At an edge of the text both stay equal, and
    // the key is consumed without an edit.
    std::size_t a = sel.caret, b = sel.caret;
    if (command == "Backspace") a = previous_boundary(text, sel.caret);
    if (command == "Delete") b = next_boundary(text, sel.caret);
    if (command == "DeleteWordLeft") a = bindings::word_edge(text, sel.caret, false);
    if (command == "DeleteWordRight") b = bindings::word_edge(text, sel.caret, true);
    if (a != b) replace(doc, sel, std::min(a, b), std::max(a, b), "");
    return true;
  }
  if (command == "KillLine") {
    (void)kill_line(doc);
    return true;
  }
  if (command == "OpenLine") {
    const auto t = sel.cell.table(doc.blocks());
    Rows rows = *t->second;
    // The new row goes below the current one and is as wide as the widest row; the selection stays
    // in its cell.
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(sel.cell.row + 1),
                std::vector<std::string>(widest(rows)));
    FormattingAdjust adjust;
    adjust.kind = FormattingAdjust::Kind::InsertRow;
    adjust.row = sel.cell.row + 1;
    sel.cell.set_rows(doc, std::move(rows), adjust);
    return true;
  }
  if (command == "Transpose") {
    if (has_range) return false;
    // At the end of the text the last two graphemes are swapped: "abc" with the caret at 3 gives p
    // = 2, a = 1, b = 3 and so "acb". With the caret at 1 the pair around it is swapped, giving
    // "bac" and a caret at 2.
    const std::size_t p = sel.caret >= text.size() ? previous_boundary(text, sel.caret) : sel.caret;
    // There is no grapheme before the start to swap with, so the key is consumed.
    if (p == 0) return true;
    const std::size_t a = boundary_before_or_at(text, p - 1);
    const std::size_t b = boundary_after_or_at(text, p + 1);
    const std::string swapped = text.substr(p, b - p) + text.substr(a, p - a);
    replace(doc, sel, a, b, swapped);
    return true;
  }
  return false;
}

// Replaces the selected range, or inserts at the caret when the range is empty.
bool TableEditor::insert(Editor& doc, std::string_view text) {
  if (!validate(doc)) return false;
  const auto [start, end] = selection->range();
  replace(doc, *selection, start, end, one_line(text));
  return true;
}

// Works on the cell in the selection passed in and fails only when that cell no longer exists. On
// success the caret stands after the new text with no range.
bool TableEditor::replace(Editor& doc, const CellSelection& seen, std::size_t start, std::size_t end,
                          std::string_view text) {
  const TableCell cell = seen.cell;
  const auto current = cell.text(doc.blocks());
  if (!current) return false;
  // The end is clamped first, so the start can then be held at or below it even if the text has
  // become shorter.
  end = std::min(end, current->size());
  start = std::min(start, end);
  std::string after_text;
  // Replacing text with itself leaves the document alone but still moves the caret, as when "a" is
  // typed over a selected "a".
  if (std::string_view(*current).substr(start, end - start) == text) {
    after_text = *current;
  } else {
    // The draft editor carries the spans along as the text changes; splicing the string directly
    // would leave them at their old offsets.
    Editor draft = Editor::fragment({*cell.content(doc.blocks())});
    draft.replace_range({0, start}, {0, end}, text);
    cell.set_content(doc, draft.blocks()[0]);
    after_text = cell.text(doc.blocks()).value_or(std::string());
  }
  // Rounding goes up because the inserted text may join what follows into one grapheme: "e" put
  // before a combining accent leaves the caret after the accent.
  selection = CellSelection{cell, boundary_after_or_at(after_text, start + text.size()), std::nullopt};
  return true;
}

// Removes the selected range, or without one the rest of the text after the caret, and returns
// what was removed. Nothing is returned when the caret is already at the end.
std::optional<std::string> TableEditor::kill_line(Editor& doc) {
  if (!validate(doc)) return std::nullopt;
  const std::string text = *selection->cell.text(doc.blocks());
  auto [start, end] = selection->range();
  if (start == end) end = text.size();
  if (start == end) return std::nullopt;
  std::string removed = text.substr(start, end - start);
  replace(doc, *selection, start, end, "");
  return removed;
}

bool TableEditor::select_all(const Editor& doc) {
  if (!validate(doc)) return false;
  // The anchor goes to the start and the caret to the end, so a later extending move shifts the
  // end of the range.
  selection->anchor = 0;
  selection->caret = selection->cell.text(doc.blocks())->size();
  return true;
}

std::optional<Block> TableEditor::selected_block(const Editor& doc) {
  if (!validate(doc)) return std::nullopt;
  const auto [start, end] = selection->range();
  if (start == end) return std::nullopt;
  return selection->cell.content(doc.blocks())->fragment(start, end);
}

// Refuses, leaving the cell's content as it was, when the embed has no table formatting or a
// pasted block holds embeds. Block kinds are dropped and neighbouring blocks are joined by one
// space, so "a" and "b" arrive as "a b".
bool TableEditor::paste_rich(Editor& doc, const std::vector<Block>& blocks) {
  if (!validate(doc)) return false;
  const TableCell cell = selection->cell;
  const auto e = cell.embed(doc.blocks());
  if (!e->second->kind.table_formatting()) return false;
  for (const Block& b : blocks)
    if (!b.embeds.empty()) return false;
  const Block content = *cell.content(doc.blocks());
  const auto [start, end] = selection->range();
  Block out = content.fragment(0, start);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out.append(Block(0, tsr_blocks::BlockKind::Paragraph, " "));
    Block piece(0, tsr_blocks::BlockKind::Paragraph, blocks[i].text);
    // Each break is replaced byte for byte, unlike in one_line, so that span offsets still fit; a
    // Windows line break therefore becomes two spaces.
    for (char& c : piece.text)
      if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    // A span that is reversed, runs past the text or cuts through a character is left out, and its
    // text is pasted without it.
    for (const auto& s : blocks[i].spans)
      if (s.range.start <= s.range.end && s.range.end <= piece.text.size() && piece.is_char_boundary(s.range.start) &&
          piece.is_char_boundary(s.range.end))
        piece.spans.push_back(s);
    out.append(piece);
  }
  // Taken before the tail is appended, since this is where the caret belongs after the paste.
  const std::size_t pasted_end = out.text.size();
  out.append(content.fragment(end, content.text.size()));
  cell.set_content(doc, out);
  const std::string now = cell.text(doc.blocks()).value_or(std::string());
  selection = CellSelection{cell, boundary_after_or_at(now, pasted_end), std::nullopt};
  return true;
}

// Copies the cell into a draft of one block with the same range selected, and returns the
// selection it was made from. Only tables with formatting qualify, so charts give nothing.
std::optional<std::pair<CellSelection, Editor>> TableEditor::rich_draft(const Editor& doc) {
  if (!validate(doc)) return std::nullopt;
  const TableCell cell = selection->cell;
  if (!cell.embed(doc.blocks())->second->kind.table_formatting()) return std::nullopt;
  const std::string text = *cell.text(doc.blocks());
  const CellSelection sel = selection->normalized(text);
  Editor draft = Editor::fragment({*cell.content(doc.blocks())});
  const auto [start, end] = sel.range();
  // The cursor is placed at the start and extended to the end, so the draft's selection runs
  // forward even if the cell's ran backward.
  draft.move_cursor(0, start, false);
  if (end != start) draft.move_cursor(0, end, true);
  return std::pair{sel, std::move(draft)};
}

std::optional<Editor> TableEditor::rich_editor(const Editor& doc) {
  auto d = rich_draft(doc);
  if (!d) return std::nullopt;
  return std::move(d->second);
}

// The edit is refused unless the current selection equals the one the caller saw, so it can't land
// on another cell or range.
bool TableEditor::edit_rich(Editor& doc, const CellSelection& seen, const std::function<void(Editor&)>& edit) {
  auto d = rich_draft(doc);
  if (!d || d->first != seen) return false;
  edit(d->second);
  // Only the draft's first block is written back. The selection keeps its offsets, and the next
  // validate fits them to the new text.
  selection->cell.set_content(doc, d->second.blocks()[0]);
  return true;
}

bool TableEditor::toggle_style(Editor& doc, tsr_blocks::Style style) {
  auto d = rich_draft(doc);
  if (!d) return false;
  // This draft serves only to read the selection, as edit_rich builds its own. An empty range is
  // consumed without a change.
  const auto [start, end] = d->first.range();
  if (start == end) return true;
  edit_rich(doc, d->first, [&](Editor& e) { e.toggle_style(style); });
  return true;
}

// Describes the range that the preedit text covers and the cell it belongs to, without changing
// the document.
std::optional<composition::Composition> TableEditor::composition(
    const Editor& doc, std::string_view preedit, std::optional<std::pair<std::size_t, std::size_t>> cursor) {
  if (!validate(doc)) return std::nullopt;
  const auto [start, end] = selection->range();
  const TableCell& c = selection->cell;
  return composition::Composition(start, end, preedit, cursor,
                                  composition::CellAddress{c.block_id, c.embed_id, c.row, c.col});
}

std::uint32_t hit_offset(const ui::TextLayoutInfo& info, const ui::ComputedNode& node,
                         const ui::UiGlobalTransform& transform, ui::Vec2 point) {
  // The hit test counts from the text's origin, so the point is made relative to it first.
  const ui::Vec2 origin = render::text_origin(node.size, transform.translation());
  return info.hit(point - origin);
}

// --- Merges

std::expected<std::pair<std::size_t, EmbedKind>, std::string> proposed_merge(const Editor& doc, const TableCell& cell,
                                                                             MergeEdit edit) {
  // Builds the changed embed without touching the document, so a failed attempt costs nothing and
  // can serve as a test.
  const auto e = cell.embed(doc.blocks());
  if (!e) return std::unexpected(std::string("The table was removed"));
  const auto* formatting = e->second->kind.table_formatting();
  const auto* rows = e->second->kind.rows();
  if (!formatting || !rows || cell.row >= rows->size() || cell.col >= (*rows)[cell.row].size())
    return std::unexpected(std::string("Select a table cell"));
  const auto coverage = formatting->coverage(*rows);
  tsr_blocks::table::Cell anchor{cell.row, cell.col};
  // A hidden cell stands for its merge, so the edit applies to the whole merge from whichever of
  // its cells it was asked for.
  if (auto it = coverage.find(anchor); it != coverage.end()) anchor = {it->second.row, it->second.col};
  std::optional<tsr_blocks::table::CellMerge> existing;
  if (auto it = coverage.find(anchor); it != coverage.end()) existing = it->second;
  std::vector<tsr_blocks::table::CellMerge> merges = formatting->valid_merges(*rows);
  // The old merge has to go before its enlarged form is added, or the two would overlap. For
  // Unmerge this removal is the whole edit.
  if (existing)
    if (auto it = std::find(merges.begin(), merges.end(), *existing); it != merges.end()) merges.erase(it);
  switch (edit) {
    case MergeEdit::Right:
      if (existing) {
        auto m = *existing;
        // Grows by one column at a time: a merge of two columns becomes three, and an unmerged
        // cell starts at one row by two columns.
        ++m.cols;
        merges.push_back(m);
      } else {
        merges.push_back({anchor.first, anchor.second, 1, 2});
      }
      break;
    case MergeEdit::Down:
      if (existing) {
        auto m = *existing;
        ++m.rows;
        merges.push_back(m);
      } else {
        merges.push_back({anchor.first, anchor.second, 2, 1});
      }
      break;
    case MergeEdit::Unmerge:
      if (!existing) return std::unexpected(std::string("This cell is unmerged"));
      break;
  }
  tsr_blocks::table::TableFormatting copy = *formatting;
  // Whether the new merge fits the grid and the other merges is left to set_merges, whose error is
  // passed on.
  if (auto r = copy.set_merges(*rows, std::move(merges)); !r) return std::unexpected(r.error());
  return std::pair{e->first, EmbedKind{EmbedKind::Table{*rows, std::move(copy)}}};
}

// Works out the merge again from the current document, so the result doesn't depend on an earlier
// menu check.
std::expected<void, std::string> edit_merge(Editor& doc, const TableCell& cell, MergeEdit edit) {
  auto p = proposed_merge(doc, cell, edit);
  if (!p) return std::unexpected(p.error());
  doc.update_embed(p->first, cell.embed_id, std::move(p->second));
  return {};
}

std::vector<tsr_design::popover::MenuItem> merge_menu(const Editor& doc, tsr_document_session::SessionId session,
                                                      const TableCell& cell) {
  namespace cmd = tsr_app_commands::command;
  std::vector<tsr_design::popover::MenuItem> out;
  const std::pair<MergeEdit, const char*> entries[] = {
      {MergeEdit::Right, "Merge Right"}, {MergeEdit::Down, "Merge Down"}, {MergeEdit::Unmerge, "Unmerge Cells"}};
  for (const auto& [edit, label] : entries) {
    // Entries whose edit would fail now are left out, so the menu can come back empty.
    if (!proposed_merge(doc, cell, edit)) continue;
    // The command carries the session and the revision for which the entry was checked.
    out.push_back(tsr_design::popover::MenuItem::new_(
        cmd::Command::TableMergeAt(cmd::payload::TableMergeAt{session, doc.revision(), cell.target(), edit}), label,
        ""));
  }
  return out;
}

}  // namespace tsr_editor_ui::table
