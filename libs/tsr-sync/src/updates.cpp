/*
 * Moves CRDT updates out of and into the document. Export tries one blob first and, if that
 * exceeds the limit, cuts each peer's range of operations until the pieces fit. Import goes
 * through pull, which rebuilds the shadow and projects it; pull_into then hands the projection to
 * the editor and the property store. The caret and anchor survive because they are held as
 * document cursors while the import runs.
 */
#include "tsr_sync/updates.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "json_text/parse.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync/mirror.hpp"

namespace tsr_sync {

namespace {

// The candidate strictly inside (from, to) nearest the middle; the earlier
// one on ties.
std::optional<crdt::Counter> nearest_inside(std::span<const crdt::Counter> candidates, crdt::Counter from,
                                            crdt::Counter to, crdt::Counter mid) {
  std::optional<crdt::Counter> best;
  for (auto c : candidates) {
    // A cut at either end would leave one half empty and the other as large as before, so the
    // splitting in export_update_ranges would not finish.
    if (c <= from || c >= to) continue;
    if (!best || std::llabs(std::int64_t{c} - mid) < std::llabs(std::int64_t{*best} - mid)) best = c;
  }
  return best;
}

}  // namespace

// Collects the counters of operations that act directly on root containers. Input that does not
// parse gives an empty result, and the caller then cuts at the midpoint.
std::vector<crdt::Counter> root_operation_starts(std::string_view changes_json) {
  std::vector<crdt::Counter> out;
  auto parsed = json_text::parse(changes_json);
  if (!parsed || !parsed->is_array()) return out;
  for (const auto& change : parsed->items()) {
    if (!change.is_object()) continue;
    for (const auto& m : change.members()) {
      if (m.key != "ops" || !m.value.is_array()) continue;
      for (const auto& op : m.value.items()) {
        if (!op.is_object()) continue;
        // Counter and container are collected over all members before the decision, because they
        // may come in either order.
        std::optional<double> counter;
        bool root = false;
        for (const auto& f : op.members()) {
          if (f.key == "counter" && f.value.is_number()) counter = f.value.as_double();
          if (f.key == "container" && f.value.is_string()) {
            auto id = crdt::ContainerId::parse(f.value.as_string());
            root = id && id->is_root();
          }
        }
        if (root && counter) out.push_back(static_cast<crdt::Counter>(*counter));
      }
    }
  }
  return out;
}

// Exports each span as blobs no larger than limit, in peer order and with rising counters within a
// span. Cuts fall preferably between changes, then before an operation on a root container, and
// otherwise at the midpoint.
Result<std::vector<crdt::Bytes>> export_update_ranges(crdt::Doc& doc, std::vector<crdt::IdSpan> spans,
                                                      std::size_t limit) {
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.peer < b.peer; });
  std::vector<crdt::Bytes> out;
  for (const auto& span : spans) {
    // The first counters of the changes the span holds.
    std::vector<crdt::Counter> boundaries;
    for (crdt::Counter at = span.start; at < span.end;) {
      auto change = doc.change_at({span.peer, at});
      if (!change) break;
      const crdt::Counter end = change->id.counter + change->length;
      // Without progress past at, the walk would repeat forever.
      if (end <= at) break;
      boundaries.push_back(change->id.counter);
      at = end;
    }
    std::vector<std::pair<crdt::Counter, crdt::Counter>> work{{span.start, span.end}};
    while (!work.empty()) {
      auto [from, to] = work.back();
      work.pop_back();
      const crdt::IdSpan piece{span.peer, from, to};
      auto blob = doc.export_updates_in(std::span<const crdt::IdSpan>(&piece, 1));
      if (!blob) return std::unexpected(Error::encode(blob.error()));
      if (blob->size() <= limit) {
        out.push_back(std::move(*blob));
        continue;
      }
      // A single operation cannot be cut further, so the whole export fails, including the pieces
      // that already fit.
      if (to - from < 2) return std::unexpected(Error::update_limit());
      const crdt::Counter mid = from + (to - from) / 2;
      // For the range 0 to 10 with changes starting at 0, 4 and 7, the middle is 5 and the cut
      // falls at 4. If 4 to 10 is still too large, its middle is 7, which is itself a boundary.
      auto split = nearest_inside(boundaries, from, to, mid);
      if (!split) split = nearest_inside(root_operation_starts(doc.changes_json(piece)), from, to, mid);
      const crdt::Counter at = split.value_or(mid);
      // The later half is pushed first, so the earlier one is popped next and the blobs come out
      // in counter order.
      work.emplace_back(at, to);
      work.emplace_back(from, at);
    }
  }
  return out;
}

Result<std::vector<crdt::Bytes>> export_updates_batched(crdt::Doc& doc, const crdt::VersionVector& since,
                                                        std::size_t limit) {
  std::vector<crdt::IdSpan> spans;
  const auto have = doc.version();
  for (const auto& [peer, end] : have.entries()) {
    const crdt::Counter start = since.get(peer);
    if (start < end) spans.push_back({peer, start, end});
  }
  // Being up to date gives no blobs at all, rather than one with nothing new in it.
  if (spans.empty()) return std::vector<crdt::Bytes>{};
  auto whole = doc.export_updates(since);
  if (!whole) return std::unexpected(Error::encode(whole.error()));
  if (whole->size() <= limit) return std::vector<crdt::Bytes>{std::move(*whole)};
  return export_update_ranges(doc, std::move(spans), limit);
}

Result<crdt::Bytes> Mirror::updates_since(const crdt::VersionVector& since) {
  auto blob = doc_->export_updates(since);
  if (!blob) return std::unexpected(Error::encode(blob.error()));
  return std::move(*blob);
}

Result<std::vector<crdt::Bytes>> Mirror::updates_batched(const crdt::VersionVector& since, std::size_t limit) {
  return export_updates_batched(*doc_, since, limit);
}

// Imports the blobs and returns the new projection, or an empty optional if the document did not
// advance, in which case shadow and flags stay as they were.
Result<std::optional<Projection>> Mirror::pull(std::span<const crdt::Bytes> blobs) {
  const auto before = doc_->frontiers();
  if (auto imported = doc_->import_batch(blobs); !imported) return crdt_error(imported.error());
  if (doc_->frontiers() == before) return std::optional<Projection>{};
  // A remote change ends local undo grouping.
  end_groups();
  // Must come before the projection, which reads its blocks from the shadow.
  refresh_shadow();
  Projection projection = project_with_repairs();
  // refresh_shadow knows nothing of embed ids, so a repair made to them has to be noted here.
  if (projection.repaired) needs_repair_ = true;
  poisoned_ = false;
  return std::optional<Projection>(std::move(projection));
}

Result<bool> Mirror::pull_into(std::span<const crdt::Bytes> blobs, tsr_blocks::Editor& editor,
                               tsr_model::props::Props& store) {
  const auto caret = editor.cursor();
  const auto anchor = editor.anchor();
  // Captured before the import, since block and offset may point elsewhere once remote edits are
  // in.
  auto caret_cursor = capture_cursor(caret.block, caret.offset, crdt::Side::Middle);
  std::optional<crdt::Cursor> anchor_cursor;
  if (anchor) anchor_cursor = capture_cursor(anchor->block, anchor->offset, crdt::Side::Middle);
  auto pulled = pull(blobs);
  if (!pulled) return std::unexpected(pulled.error());
  if (!*pulled) return false;
  const Projection& projection = **pulled;
  const auto& current = editor.blocks();
  std::size_t changed = 0;
  // Compares by position, so it measures difference rather than edits: A, B becoming X, A, B
  // counts 3, two for changed places and one for the extra length. It has to run before
  // apply_remote replaces the editor's blocks.
  for (std::size_t i = 0; i < std::min(current.size(), projection.blocks.size()); ++i)
    if (!(current[i] == projection.blocks[i])) ++changed;
  changed += current.size() > projection.blocks.size() ? current.size() - projection.blocks.size()
                                                       : projection.blocks.size() - current.size();
  if (!editor.apply_remote(projection.blocks)) {
    // The document already holds the import but the editor refused it, so the two differ. The flag
    // stays until a later pull brings in a change.
    poisoned_ = true;
    return std::unexpected(Error::invalid("invalid block sequence"));
  }
  store.apply_remote(projection.props);
  last_pull_ = PullStats{blobs.size(), changed};
  std::optional<Position> new_caret = caret_cursor ? resolve_cursor(*caret_cursor) : std::nullopt;
  std::optional<Position> new_anchor = anchor_cursor ? resolve_cursor(*anchor_cursor) : std::nullopt;
  if (new_caret || new_anchor) {
    auto selection = editor.selection_state();
    // Each end is replaced only if its cursor resolved; the other keeps what the editor has after
    // the remote update. Clamping is done against the new blocks.
    if (new_caret) selection.cursor = editor.clamp_position(new_caret->block, new_caret->offset);
    if (new_anchor) selection.anchor = editor.clamp_position(new_anchor->block, new_anchor->offset);
    editor.restore_selection(selection);
  }
  return true;
}

}  // namespace tsr_sync
