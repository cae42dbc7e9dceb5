// Versions of the document's history: who changed what after a version.

#include <algorithm>
#include <limits>
#include <string>
#include <variant>

#include "json_text/parse.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_sync/blocks.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/props.hpp"
#include "tsr_sync/updates.hpp"

namespace tsr_sync {

namespace {

// Keys under these two roots are reported bare, while a key under another map root gets the root's
// name in front. A target's properties and its order therefore share one entry in the summary.
bool is_property_root(std::string_view name) { return name == "props" || name == "orders"; }

// The largest value the type holds, so no stage number can lie above it. Both restores pass it
// when they remember the selection.
constexpr std::uint64_t kLatestStage = std::numeric_limits<std::uint64_t>::max();

// Comments are neither compared nor restored from a snapshot.
void drop_comments(props::Projection& projection) {
  // A target left without entries is erased as well; otherwise one that held nothing but comments
  // would differ from a target that is absent. Both erase and std::next yield the following
  // iterator, so the loop never steps from an erased one.
  for (auto it = projection.begin(); it != projection.end();) {
    std::erase_if(it->second, [&](const auto& entry) { return props::is_comment(it->first, entry.first); });
    it = it->second.empty() ? projection.erase(it) : std::next(it);
  }
}

}  // namespace

// Returns at most limit bytes as a view into text, so the caller must keep text alive. With "aéb"
// and limit 2, text[2] is the second byte of é, end drops to 1 and the result is "a". The early
// return guarantees that text[end] exists.
std::string_view cut_utf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Back off continuation bytes so the cut falls before a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Walks each peer's operations from since up to the current version and assigns every touched
// container to a property key, a block or the general structure flag. Keys and blocks collect the
// authors that touched them. Block positions are looked up in shadow_, so the shadow must match
// the document's list when this is called.
ChangeSummary Mirror::changes_since(const crdt::VersionVector& since) {
  ChangeSummary summary;
  const auto current = doc_->version();
  const auto shallow = doc_->shallow_since_version();

  auto add_key = [&](const std::string& key, const ChangeAuthor& author) {
    summary.keys.insert(key);
    summary.key_authors[key].insert(author);
  };
  // Used where a peer's operations can't be read. The author is then known by peer alone, and the
  // structure flag tells the caller that keys and blocks don't cover everything.
  auto lost = [&](crdt::PeerId peer) {
    summary.structure_changed = true;
    summary.authors.insert(ChangeAuthor{peer, std::nullopt, false});
  };
  // Listed blocks by list position, for paths into "blocks".
  std::vector<const BlockRef*> listed;
  // Unlisted refs are left out so that an index here equals the position in the document's list.
  // The pointers stay valid because shadow_ isn't changed during the walk.
  for (const auto& r : shadow_)
    if (r.listed()) listed.push_back(&r);

  // Tries the cheap cases first: a root, then a direct child of a map root, then the full path.
  // What fits none of them sets the structure flag, so no change is dropped silently except in a
  // block that isn't shown.
  auto place = [&](const crdt::ContainerId& container, const ChangeAuthor& author) {
    if (container.is_root()) {
      const std::string name = container.key();
      // An operation on the list itself adds, removes or moves blocks, so there is no single block
      // to name.
      if (name == "blocks")
        summary.structure_changed = true;
      else
        add_key(name, author);
      return;
    }
    auto parent = container.parent();
    // A map's child keyed by its map key (the same container on every replica).
    if (parent && parent->is_root() && parent->kind() == crdt::ContainerKind::Map) {
      // For a child keyed "7", the root "props" gives the key "7", and a map root named "x" gives
      // "x/7".
      const std::string root = parent->key();
      if (is_property_root(root))
        add_key(container.key(), author);
      else
        add_key(root + "/" + container.key(), author);
      return;
    }
    // Reached by containers nested deeper or inside a list, such as a block's map or text. The
    // path must hold at least the root's name and one step below it.
    auto path = doc_->path_to(container);
    if (!path || path->size() < 2 || !std::holds_alternative<std::string>((*path)[0])) {
      summary.structure_changed = true;
      return;
    }
    const std::string& root = std::get<std::string>((*path)[0]);
    const auto& second = (*path)[1];
    // A container nested under a property target counts as a change to that target: a path of
    // "props", "7" and further steps gives "7".
    if (is_property_root(root) && std::holds_alternative<std::string>(second)) {
      add_key(std::get<std::string>(second), author);
    } else if (root == "blocks" && std::holds_alternative<std::size_t>(second)) {
      const std::size_t position = std::get<std::size_t>(second);
      // The document's list is longer than the shadow here, so the block can't be identified and
      // indexing would run out of range.
      if (position >= listed.size()) {
        summary.structure_changed = true;
        return;
      }
      const BlockRef& ref = *listed[position];
      // The author was already added to summary.authors before this call, so a hidden block leaves
      // out its id and text but not who worked on it.
      if (!ref.shown()) return;
      const Block block = ref.project(*doc_);
      // This is the block's present text, not its text at the time of the change. Repeated changes
      // write the same entry again, while the authors add up.
      summary.blocks[ref.id] = std::string(cut_utf8(block.text, ChangeSummary::kMaxBlockText));
      summary.block_authors[ref.id].insert(author);
    } else {
      summary.structure_changed = true;
    }
  };

  for (const auto& [peer, end] : current.entries()) {
    const crdt::Counter start = since.get(peer);
    if (start >= end) continue;
    const crdt::Counter kept = shallow.get(peer);
    // With start 5, kept 8 and end 20, operations 5 to 7 are no longer held: the peer is marked as
    // lost and reading begins at 8.
    if (start < kept) lost(peer);
    for (crdt::Counter at = std::max(start, kept); at < end;) {
      auto change = doc_->change_at({peer, at});
      // A change that ends at or before `at` would not move the loop forward, so it is treated
      // like a missing one and the rest of this peer is given up.
      if (!change || change->id.counter + change->length <= at) {
        lost(peer);
        break;
      }
      // A change may begin before `at` or run past end. With at 12 and a change of length 6
      // starting at 10, the part read is 12 to 16, and the next round starts at 16.
      const crdt::Counter part_end = std::min<crdt::Counter>(change->id.counter + change->length, end);
      const ChangeAuthor author = ChangeAuthor::from_message(peer, change->message.value_or(""));
      summary.authors.insert(author);
      for (const auto& container : doc_->changed_containers({peer, at, part_end})) place(container, author);
      at = part_end;
    }
  }
  return summary;
}

// Brings the document back to an earlier point of its own history by writing new operations, as
// one step of the project history, while today's comments stay. Returns false if the document
// already is at that point or the revert changes nothing. Flushing first puts pending local edits
// into the document, so they are part of what is compared and reverted.
Result<bool> Mirror::restore_version(const crdt::Frontiers& frontiers, tsr_blocks::Editor& editor,
                                     tsr_model::props::Props& store) {
  if (auto r = flush(editor, store); !r) return std::unexpected(r.error());
  const auto before = doc_->frontiers();
  if (before == frontiers) return false;
  // Closed first so that the restore gets a group of its own instead of extending one still open.
  end_groups();
  project_history_.manager->group_start();
  remember_selection_with_scope(editor.cursor(), editor.anchor(), false, 0, kLatestStage);
  // From here to the resume and group_end below there must be no early return, or the agent
  // history would stay paused and the group open. Errors are therefore kept in `written` and
  // returned afterwards.
  agent_history_.manager->pause();
  // Read before the revert, which takes the comments back along with everything else.
  const props::Comments saved = props::comments(*doc_);
  Result<void> written;
  // The revert commits its own change; the comments follow in a second
  // commit of the same step.
  doc_->set_next_commit_options("user:restore", author_message(false));
  auto reverted = doc_->revert_to(frontiers);
  // Cleared on failure too, so that a later unrelated commit doesn't carry the restore's origin
  // and message.
  doc_->clear_next_commit_options();
  if (!reverted)
    written = crdt_error(reverted.error());
  else
    written = props::restore_comments(*doc_, saved);
  if (written) doc_->commit("user:restore", author_message(false));
  agent_history_.manager->resume();
  project_history_.manager->group_end();
  project_history_.record();
  if (!written) return std::unexpected(written.error());
  // Nothing was written, so the agent's redo steps, the shadow and the editor can stay as they
  // are.
  if (doc_->frontiers() == before) return false;
  agent_history_.clear_redo();
  refresh_shadow();
  if (auto r = rebuild_into(editor, store); !r) return std::unexpected(r.error());
  return true;
}

// Restores from a stored snapshot instead of from the document's history: both states are
// projected, and their differences are pushed as ordinary changes in one undo step. Returns false
// when nothing differs.
Result<bool> Mirror::restore_snapshot_version(std::span<const std::uint8_t> snapshot, tsr_blocks::Editor& editor,
                                              tsr_model::props::Props& store) {
  if (auto r = flush(editor, store); !r) return std::unexpected(r.error());
  Projection historical;
  assets::Manifest old_assets;
  {
    // Never committed to and dropped here.
    auto version = Mirror::from_snapshot(snapshot, doc_->peer_id());
    if (!version) return std::unexpected(version.error());
    historical = version->project_with_repairs();
    old_assets = version->asset_manifest_checked().entries;
  }
  Projection current = project_with_repairs();
  // Both sides must lose their comments. If just one did, the comparison below would see a
  // difference and the property passes would write or delete comments.
  drop_comments(historical.props);
  drop_comments(current.props);

  std::vector<Change> asset_changes;
  const assets::Manifest now_assets = asset_manifest_checked().entries;
  // Assets are added back but not removed: one that exists only now stays in the manifest. An id
  // that names two different entries ends the restore before any of its changes are pushed.
  for (const auto& [id, entry] : old_assets) {
    auto found = now_assets.find(id);
    if (found == now_assets.end())
      asset_changes.push_back(Change{AssetChange{id, entry}});
    else if (!(found->second == entry))
      return std::unexpected(Error::invalid("conflicting asset identity in historical version"));
  }
  const bool blocks_differ = historical.blocks != current.blocks;
  // Leaves before the repair below, so restoring an identical version doesn't write repaired ids.
  if (!blocks_differ && historical.props == current.props && asset_changes.empty()) return false;

  if (auto r = repair_block_ids(); !r) return std::unexpected(r.error());
  std::vector<Change> changes = std::move(asset_changes);
  if (blocks_differ) {
    // The repair may have renumbered the current blocks.
    current.blocks = project_with_repairs().blocks;
    // Replaces the whole list in one splice. `removed` has to be the repaired blocks, because push
    // compares it with the mirror's own blocks and refuses a mismatch.
    BlockChange change;
    change.selection = {editor.cursor(), editor.anchor()};
    change.start = 0;
    change.end = current.blocks.size();
    change.removed = current.blocks;
    change.inserted = historical.blocks;
    std::set<std::uint64_t> ids;
    // With current ids 2 and 3 and historical ids 2 and 5, identities becomes 2 and nullopt, one
    // entry for each inserted block.
    for (const auto& b : current.blocks) ids.insert(b.id);
    // A historical block whose id is still shown continues that block.
    for (const auto& b : historical.blocks)
      change.identities.push_back(ids.contains(b.id) ? std::optional(b.id) : std::nullopt);
    changes.push_back(Change{std::move(change)});
  }
  // The first pass clears keys that the old version lacks, and the second writes those that are
  // new or differ. From {a:1, b:2} back to {a:1, c:3} this gives a removal of b and a write of c;
  // a is left alone.
  for (const auto& [target, entries] : current.props) {
    auto old = historical.props.find(target);
    for (const auto& [key, value] : entries)
      if (old == historical.props.end() || !old->second.contains(key))
        changes.push_back(Change{PropChange{target, key, std::nullopt}});
  }
  for (const auto& [target, entries] : historical.props) {
    auto now = current.props.find(target);
    for (const auto& [key, value] : entries) {
      if (now != current.props.end()) {
        auto same = now->second.find(key);
        if (same != now->second.end() && same->second == value) continue;
      }
      changes.push_back(Change{PropChange{target, key, value}});
    }
  }
  end_groups();
  project_history_.manager->group_start();
  remember_selection_with_scope(editor.cursor(), editor.anchor(), false, 0, kLatestStage);
  auto pushed = push("user:restore", false, std::move(changes));
  project_history_.manager->group_end();
  project_history_.record();
  // Checked only after the group is closed, so a failed push doesn't leave it open.
  if (!pushed) return std::unexpected(pushed.error());
  agent_history_.clear_redo();
  if (auto r = rebuild_into(editor, store); !r) return std::unexpected(r.error());
  return true;
}

namespace {

// Both fields stay empty when the JSON can't be read, which the caller takes as nothing to export.
struct PendingChanges {
  std::optional<crdt::Counter> first;      // the first change's start
  std::optional<crdt::Counter> non_comment;  // the first operation not on comment data
};

// Scans the changes in the order given and stops at the first operation outside comment data, so
// that counter is the earliest one only if the JSON lists operations in ascending order.
PendingChanges read_pending(std::string_view json) {
  PendingChanges out;
  auto parsed = json_text::parse(json);
  if (!parsed || !parsed->is_array()) return out;
  for (const auto& change : parsed->items()) {
    if (!change.is_object()) return out;
    const json_text::Value* ops = nullptr;
    for (const auto& m : change.members()) {
      if (m.key == "counter" && m.value.is_number() && !out.first)
        out.first = static_cast<crdt::Counter>(m.value.as_double());
      if (m.key == "ops" && m.value.is_array()) ops = &m.value;
    }
    if (!ops) continue;
    for (const auto& op : ops->items()) {
      if (!op.is_object()) continue;
      props::ChangeOp read;
      std::optional<crdt::Counter> counter;
      // JSON members may come in any order, so the operation is judged only after all of them have
      // been read.
      for (const auto& m : op.members()) {
        if (m.key == "counter" && m.value.is_number()) counter = static_cast<crdt::Counter>(m.value.as_double());
        if (m.key == "container" && m.value.is_string()) read.container = m.value.as_string();
        if (m.key == "kind" && m.value.is_string()) read.kind = m.value.as_string();
        if (m.key == "key" && m.value.is_string()) read.key = m.value.as_string();
      }
      if (counter && !props::targets_comments(read)) {
        out.non_comment = counter;
        return out;
      }
    }
  }
  return out;
}

}  // namespace

// Exports this replica's own operations after since, up to the first that isn't on comment data,
// and returns the blobs with the version they reach. An empty list with since unchanged means
// there is nothing to send now. With from 10, to 20 and a block edit at 14, it exports 10 to 13
// and returns 14 for this peer; a call from 14 then gets nothing.
Result<std::pair<std::vector<crdt::Bytes>, crdt::VersionVector>> Mirror::comment_updates_batched(
    const crdt::VersionVector& since, std::size_t limit) {
  using Out = std::pair<std::vector<crdt::Bytes>, crdt::VersionVector>;
  const crdt::PeerId peer = doc_->peer_id();
  const crdt::Counter from = since.get(peer);
  crdt::Counter to = doc_->version().get(peer);
  if (from >= to) return Out{{}, since};
  const crdt::Counter kept = doc_->shallow_since_version().get(peer);
  // Guards comment_stop_, which is both read and written below.
  std::lock_guard guard(*comment_stop_lock_);
  // comment_stop_ remembers where an earlier call met another kind of operation, so asking again
  // from there avoids serializing the pending changes once more. Operations before kept are no
  // longer held and can't be exported.
  if (from < kept || comment_stop_ == crdt::Id{peer, from}) return Out{{}, since};
  const auto pending = read_pending(doc_->changes_json({peer, from, to}));
  if (!pending.first || *pending.first != from) return Out{{}, since};
  if (pending.non_comment) {
    if (*pending.non_comment < to) comment_stop_ = crdt::Id{peer, *pending.non_comment};
    to = std::min(to, *pending.non_comment);
  }
  // True when the very first pending operation isn't on comment data, since `to` has then dropped
  // to from.
  if (from >= to) return Out{{}, since};
  auto blobs = export_update_ranges(*doc_, {crdt::IdSpan{peer, from, to}}, limit);
  if (!blobs) return std::unexpected(blobs.error());
  crdt::VersionVector after = since;
  after.set(peer, to);
  return Out{std::move(*blobs), std::move(after)};
}

}  // namespace tsr_sync
