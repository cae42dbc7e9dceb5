/*
 * Carries out edits on a document's blocks and properties and returns what a caller needs to
 * report them. Inserting takes a position from the session, turns the requested kind into a block,
 * and places block and cursor in one undo group. Resizing a table or chart edits a copy of its
 * rows and swaps in a whole new embed at the end, so a refused edit leaves the document untouched.
 * Clearing overrides works on the session's properties instead of the editor. Resizing and
 * clearing return an empty optional when their target is missing.
 */
#include "tessarine/actions/edit.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "tessarine/editor/empty_slide.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_blocks/table.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"

namespace tessarine::actions {

namespace {

using tsr_app_commands::command::GridEdit;
using tsr_app_commands::command::InsertKind;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::EmbedKind;

Block text_block(BlockKind kind, std::string text) { return Block(0, kind, std::move(text)); }

// The embed sits at offset 0, on the placeholder that is the block's whole text, so the two must
// be built together. The block kind is chosen separately from the embed kind: tables and charts
// pass BlockKind::Table, while images, media and shapes stay in a paragraph.
Block embed_block(EmbedKind kind, BlockKind block_kind = BlockKind::Paragraph) {
  Block block(0, block_kind, std::string(tsr_blocks::kPlaceholder));
  tsr_blocks::Embed embed;
  embed.offset = 0;
  embed.kind = std::move(kind);
  block.embeds.push_back(std::move(embed));
  return block;
}

Block media_block(tsr_blocks::MediaKind kind, std::string target) {
  return embed_block(EmbedKind::Media{kind, std::move(target)});
}

// The block of a kind and its label; nothing for an unknown shape.
std::optional<std::pair<Block, std::string>> build(const InsertKind& kind, std::optional<std::string> path) {
  using M = tsr_blocks::MediaKind;
  const auto media = [&](M m, std::string target) {
    return std::pair{media_block(m, std::move(target)), std::string(tsr_blocks::label(m))};
  };
  switch (kind.kind) {
    case InsertKind::Heading: return std::pair{text_block(BlockKind::heading(2), "Heading"), std::string("Heading")};
    case InsertKind::Paragraph: return std::pair{text_block(BlockKind::Paragraph, "Text"), std::string("Paragraph")};
    case InsertKind::List: return std::pair{text_block(BlockKind::ListItem, "Item"), std::string("Bulleted list")};
    case InsertKind::Quote: return std::pair{text_block(BlockKind::Quote, "Quote"), std::string("Quote")};
    case InsertKind::Code: return std::pair{text_block(BlockKind::Code, "code"), std::string("Code")};
    case InsertKind::Table:
      // Starts as two rows of two cells, a header and a blank row. The empty second member is the
      // formatting.
      return std::pair{embed_block(EmbedKind::Table{{{"Column 1", "Column 2"}, {"", ""}}, {}}, BlockKind::Table),
                       std::string("Table")};
    case InsertKind::Image:
      return std::pair{embed_block(EmbedKind::Image{path.value_or("")}), std::string("Image")};
    case InsertKind::Video: return media(M::Video, path.value_or(std::string(kDefaultVideo)));
    case InsertKind::Window: return media(M::Window, "");
    case InsertKind::Screen: return media(M::Screen, "1");
    case InsertKind::Webcam: return media(M::Webcam, "");
    case InsertKind::Webpage: return media(M::WebPage, std::string(kWebpagePlaceholder));
    case InsertKind::Model: return media(M::Model, path.value_or(""));
    case InsertKind::Shape: {
      // A shape is matched by its catalog id, and the catalog's title becomes the label. An id the
      // catalog lacks ends in nullopt, which insert_block_at turns into no change at all.
      for (const auto& item : tsr_model::catalog::catalog().items("shapes")) {
        if (item.id == kind.name_text()) return std::pair{embed_block(EmbedKind::Shape{item.id}), item.title};
      }
      return std::nullopt;
    }
    case InsertKind::Chart:
      return std::pair{embed_block(EmbedKind::Chart{tsr_model::catalog::sample_chart(kind.name_text())},
                                   BlockKind::Table),
                       std::string("Chart")};
  }
  return std::nullopt;
}

}  // namespace

// Inserts after the current element, else at the end of the current slide, else at the end of the
// document. The position is capped at the editor's block count: a range end of 9 with 7 blocks
// inserts at 7.
std::optional<std::string> insert_block(const tsr_document_session::SessionState& session,
                                        tsr_blocks::Editor& editor, const InsertKind& kind,
                                        std::optional<std::string> path) {
  const std::size_t count = editor.blocks().size();
  std::size_t at = count;
  if (const auto* element = session.current_element()) {
    at = element->blocks.end;
  } else if (const auto* slide = session.current_slide()) {
    at = slide->blocks.end;
  }
  return insert_block_at(editor, std::min(at, count), kind, std::move(path));
}

std::optional<std::string> insert_block_at(tsr_blocks::Editor& editor, std::size_t index, const InsertKind& kind,
                                           std::optional<std::string> path) {
  auto built = build(kind, std::move(path));
  // Leaves before the undo group is opened, so an unknown shape touches neither the blocks nor the
  // undo history.
  if (!built) return std::nullopt;
  auto& [block, label] = *built;
  // Both values must be read before the block is moved into the editor, because its text and
  // embeds cannot be relied on afterwards.
  const bool embed = !block.embeds.empty();
  const std::size_t length = block.text.size();
  index = std::min(index, editor.blocks().size());
  // Insertion and cursor move share one group, so they are undone together. The cursor lands after
  // the sample text, at 7 for "Heading", or at 0, before the placeholder, for an embed.
  editor.begin_undo_group();
  editor.insert_block(index, std::move(block));
  (void)editor.move_cursor(index, embed ? 0 : length, false);
  editor.end_undo_group();
  return label;
}

void set_block_kind(tsr_blocks::Editor& editor, BlockKind kind) {
  editor::empty_slide::edit(editor, [&](tsr_blocks::Editor& e) {
    // Separators fail the predicate and so keep their kind, whatever range is being changed.
    e.set_kind_where(kind, [](const Block& block) { return !block.is_separator(); });
  });
}

// Adds or removes one row or column of a table or chart. Callers have three outcomes to tell
// apart: nullopt when the block, the embed or the position to remove does not exist, or the embed
// has no rows; a Status flagged true when the grid is already at its minimum; a Status flagged
// false after a change.
std::optional<Status> resize_grid(tsr_blocks::Editor& editor, std::size_t block, std::uint64_t embed_id,
                                  GridEdit edit, bool has_position, std::size_t position) {
  using tsr_blocks::table::Track;
  using tsr_blocks::table::TrackEdit;
  if (block >= editor.blocks().size()) return std::nullopt;
  const auto& embeds = editor.blocks()[block].embeds;
  const auto found = std::find_if(embeds.begin(), embeds.end(), [&](const auto& e) { return e.id == embed_id; });
  if (found == embeds.end() || !found->kind.rows()) return std::nullopt;
  const bool chart = found->kind.is<EmbedKind::Chart>();
  // Rows and formatting are copies. The editor sees nothing until update_embed, so the early
  // returns below have no side effects.
  tsr_blocks::table::Rows rows = *found->kind.rows();
  tsr_blocks::table::TableFormatting formatting;
  if (const auto* given = found->kind.table_formatting()) formatting = *given;

  // n is the width of the widest row and at least 1. Short rows are padded to it because the
  // column edits use the same index in each row: with rows of 3 and 2 cells both become 3 wide,
  // and column 2 can be erased from either.
  std::size_t n = 1;
  for (const auto& row : rows) n = std::max(n, row.size());
  for (auto& row : rows) row.resize(n);
  const std::string column = chart ? "series" : "column";
  const std::string row_word = chart ? "category" : "row";
  const std::string whole = chart ? "chart" : "table";

  std::string status;
  switch (edit) {
    case GridEdit::AddColumn: {
      // A position up to and including n is a valid insertion point; a missing or larger one
      // appends.
      const std::size_t at = has_position && position <= n ? position : n;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string cell;
        // Only the header row gets a name. A chart's first column holds the category names, so 3
        // columns mean 2 series and the new one is "Series 3", while a table with 3 columns gets
        // "Column 4". The number follows the count, not the position.
        if (r == 0) cell = chart ? "Series " + std::to_string(n) : "Column " + std::to_string(n + 1);
        rows[r].insert(rows[r].begin() + static_cast<std::ptrdiff_t>(at), std::move(cell));
      }
      // The formatting is told the same index as the cells, so what it holds for later columns
      // keeps matching them.
      formatting.edit_track(Track::Column, at, TrackEdit::Inserted);
      status = "Added a " + column;
      break;
    }
    case GridEdit::RemoveColumn: {
      // A chart has to keep its category column and one series, hence 2; a table may shrink to a
      // single column.
      if (n <= (chart ? 2u : 1u)) return Status{"A " + whole + " keeps one " + column, true};
      // Without a position the last column goes. Unlike adding, a position outside the grid is not
      // replaced by a default but gives nullopt.
      const std::size_t at = has_position ? position : n - 1;
      if (at >= n) return std::nullopt;
      for (auto& row : rows) row.erase(row.begin() + static_cast<std::ptrdiff_t>(at));
      formatting.edit_track(Track::Column, at, TrackEdit::Removed);
      status = "Removed a " + column;
      break;
    }
    case GridEdit::AddRow: {
      std::vector<std::string> fresh(n);
      // The header takes up one row, so the row count is already the next item number: a header
      // and 3 items make 4 rows, and the new row is "Item 4".
      if (chart) fresh[0] = "Item " + std::to_string(rows.size());
      const std::size_t at = has_position && position <= rows.size() ? position : rows.size();
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
      formatting.edit_track(Track::Row, at, TrackEdit::Inserted);
      status = "Added a " + row_word;
      break;
    }
    case GridEdit::RemoveRow: {
      // Besides keeping the minimum, this check catches a grid without rows, for which size() - 1
      // below would wrap around.
      if (rows.size() <= (chart ? 2u : 1u)) return Status{"A " + whole + " keeps one " + row_word, true};
      const std::size_t at = has_position ? position : rows.size() - 1;
      if (at >= rows.size()) return std::nullopt;
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
      formatting.edit_track(Track::Row, at, TrackEdit::Removed);
      status = "Removed a " + row_word;
      break;
    }
  }
  // A chart is rebuilt from its rows alone; only a table takes the edited formatting along.
  EmbedKind replaced = chart ? EmbedKind(EmbedKind::Chart{std::move(rows)})
                             : EmbedKind(EmbedKind::Table{std::move(rows), std::move(formatting)});
  editor.begin_undo_group();
  editor.update_embed(block, embed_id, std::move(replaced));
  editor.end_undo_group();
  return Status{std::move(status), false};
}

// Returns how many overrides were cleared, or nullopt when the pane has no owner at the moment,
// such as the Slide pane without a current slide.
std::optional<std::size_t> clear_overrides(tsr_document_session::SessionState& session, OverridePane pane) {
  using tsr_model::props::Owner;
  using tsr_model::props::Target;
  std::optional<Owner> owner;
  switch (pane) {
    case OverridePane::Element:
      // An active group takes precedence over the single element, so the overrides cleared are the
      // group's own.
      if (const auto group = session.active_group()) {
        owner = Owner::element(*group);
      } else if (session.element) {
        owner = Owner::element(*session.element);
      }
      break;
    case OverridePane::Deck: owner = Owner::deck(); break;
    case OverridePane::Slide:
      if (const auto* slide = session.current_slide()) owner = Owner::slide(slide->key);
      break;
  }
  if (!owner) return std::nullopt;
  const Target target = Target::from(*owner);
  auto& props = session.props;
  std::vector<std::string> keys;
  for (const std::string& key : props.keys(target)) {
    const std::string_view k = key;
    // These keys are kept and not counted. The tests compare prefixes, so longer keys that begin
    // with one of these words are kept as well.
    if (k.starts_with("@") || k.starts_with("animate-in") || k.starts_with("animate-out") ||
        k.starts_with("emphasis")) {
      continue;
    }
    if (k == "build-order" || k == "layer-name" || k == "group" || k == "notes") continue;
    if (pane == OverridePane::Deck && k == "theme.name") continue;
    keys.push_back(key);
  }
  const auto stack = tsr_model::effects::stack(props, *owner);
  // Built-in stack entries are not counted: 3 keys with a stack of 2 built-in entries and 1 other
  // give 4.
  const std::size_t count =
      keys.size() + static_cast<std::size_t>(std::count_if(stack.begin(), stack.end(),
                                                           [](const auto& entry) { return !entry.builtin(); }));
  // A count of 0 is not enough to stop here, because the stored effects list may still hold items
  // that were not counted and has to be emptied too.
  if (count == 0 && props.items(*owner, tsr_model::props::Collection::Effects).empty()) return 0;
  // Joins a property group that is already open and closes only one opened here, so a caller's
  // wider group is not ended early.
  const bool opened = !props.group_is_open();
  if (opened) (void)props.begin_group();
  for (const std::string& key : keys) (void)props.set(target, key, std::nullopt);
  // Built-in entries are removed along with the others, although the count leaves them out.
  for (const auto& entry : stack) tsr_model::effects::remove(props, *owner, entry.id);
  (void)props.set_items(*owner, tsr_model::props::Collection::Effects, {});
  if (opened) props.end_group();
  session.props_edited();
  return count;
}

std::string unique_preset_name(const tsr_model::props::Props& props, std::string_view wanted) {
  // Trimming only serves to detect a blank name, which becomes "Preset"; a name with text in it is
  // kept exactly as given.
  const std::string base =
      tsr_model::props::trim_unicode_space(wanted).empty() ? std::string("Preset") : std::string(wanted);
  const auto presets = tsr_model::effects::presets(props);
  const auto taken = [&](const std::string& name) {
    return std::any_of(presets.begin(), presets.end(), [&](const auto& p) { return p.name == name; });
  };
  if (!taken(base)) return base;
  // Numbering starts at 2 because the bare name counts as the first: with "Glow" and "Glow 2"
  // taken the result is "Glow 3". The comparison is exact, so "glow" would not clash with "Glow".
  for (std::size_t i = 2;; ++i) {
    std::string candidate = base + " " + std::to_string(i);
    if (!taken(candidate)) return candidate;
  }
}

std::int64_t step_slide(const tsr_document_session::SessionState& session, std::span<const Block> blocks,
                        const layout::Chrome& chrome, std::int64_t step) {
  const auto current = static_cast<std::int64_t>(session.current);
  // Without a filter the result is plain arithmetic and is not limited to the deck: slide 0 with
  // step -1 gives -1, which needs the signed type. The caller has to bound it.
  if (!navigator::filter::SlideFilter::of(chrome).active()) return current + step;
  const auto visible = navigator::filter::visible_slides(session, blocks, chrome);
  // With a filter on, the step moves among the visible slides, and the current slide is kept when
  // there is no neighbour to go to.
  const auto next = navigator::filter::neighbour(visible, session.current, step);
  return next ? static_cast<std::int64_t>(*next) : current;
}

}  // namespace tessarine::actions
