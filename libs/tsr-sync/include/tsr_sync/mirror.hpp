// The CRDT mirror of one open document: a CRDT document whose containers
// describe the same blocks and properties as the document's block editor
// and property store, plus the shared assets manifest and the document's
// collaborative undo (project and agent scopes) with the stage selection of
// each step. Local edits reach it as the two edit journals, which `flush`
// drains in edit-counter order and commits grouped for undo; the whole CRDT
// state projects back onto the stores (`rebuild_into`). Remote import and
// versions build on it elsewhere. Single-threaded: the thread that runs the
// application's systems owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/doc.hpp"
#include "crdt/undo.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/journal.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync/assets.hpp"
#include "tsr_sync/error.hpp"
#include "tsr_sync/stage_history.hpp"

namespace tsr_blocks {
class Editor;
}  // namespace tsr_blocks

namespace tsr_sync {

using tsr_blocks::Block;
using tsr_blocks::Position;
using tsr_blocks::journal::Stamp;

// The CRDT peer id of a replica UUID (never the reserved all-ones id).
crdt::PeerId replica_peer_id(const common::Uuid& replica);

// Ids invented by the mirror start here, above every peer's id lane.
inline constexpr std::uint64_t kInventedIds = 0x8000000000000000ull;

// A journal stamp read as a group: present unless the origin is all ones.
struct JournalGroup {
  bool agent = false;
  std::uint64_t kind = 0;
  std::uint64_t value = 0;
  friend bool operator==(const JournalGroup&, const JournalGroup&) = default;
};
std::optional<JournalGroup> journal_group(const Stamp& stamp);
inline bool is_agent(const Stamp& stamp) { return stamp.flag != 0; }

// One editor splice as the mirror commits it.
struct BlockChange {
  tsr_blocks::journal::Ends selection;  // before the edit
  std::size_t start = 0;                // shown block indices, end exclusive
  std::size_t end = 0;
  std::vector<Block> removed;
  std::vector<Block> inserted;
  // Per inserted block, the id of the block it continues.
  std::vector<std::optional<std::uint64_t>> identities;
  bool reveal = false;

  static BlockChange from(const tsr_blocks::journal::Splice& splice);
};

struct PropChange {
  tsr_model::props::Target target;
  std::string key;
  std::optional<tsr_model::props::PropValue> value;  // none: removed
};

struct AssetChange {
  std::string key;
  assets::AssetEntry entry;
};

struct Change {
  std::variant<BlockChange, PropChange, AssetChange> value;
  const BlockChange* block() const { return std::get_if<BlockChange>(&value); }
  const PropChange* prop() const { return std::get_if<PropChange>(&value); }
};

// Both journals, text splices first, sorted by sequence; both are empty after.
std::vector<std::pair<Stamp, Change>> drain_journals(tsr_blocks::Editor& editor, tsr_model::props::Props& store);

// The complete blocks and properties read back from a mirror.
struct Projection {
  std::vector<Block> blocks;
  tsr_model::props::State props;
  bool repaired = false;  // embed ids were renumbered

  // Offers the blocks to the editor and, when it takes them, the properties
  // to the store; "invalid block sequence" when the editor refuses.
  Result<void> apply(tsr_blocks::Editor& editor, tsr_model::props::Props& store) const;
};

struct PushStats {
  std::size_t splices = 0;
  std::size_t props = 0;
  bool agent = false;
  friend bool operator==(const PushStats&, const PushStats&) = default;
};

struct PullStats {
  std::size_t updates = 0;
  std::size_t blocks = 0;
  friend bool operator==(const PullStats&, const PullStats&) = default;
};

// One shadow entry: which element of "blocks" (or which synthetic block)
// stands for which shown block.
struct BlockRef {
  enum class Kind : std::uint8_t { Map, Stray, LeadingSeparator, TrailingParagraph };
  enum class Visibility : std::uint8_t { Shown, Incomplete, Duplicate };

  Kind kind = Kind::Map;
  std::optional<crdt::ContainerId> map_id;  // Map entries
  std::uint64_t id = 0;                     // 0: the map had no usable id
  Visibility visibility = Visibility::Shown;

  const crdt::ContainerId* map() const { return map_id ? &*map_id : nullptr; }
  bool shown() const { return visibility == Visibility::Shown; }
  bool listed() const { return kind == Kind::Map || kind == Kind::Stray; }
  // The block it shows, with this entry's id.
  Block project(crdt::Doc& doc) const;
};

// Ascending shadow positions of fillers that other blocks make redundant.
std::vector<std::size_t> duplicate_fillers(crdt::Doc& doc, std::span<const BlockRef> shadow);

// One undo step as the mirror keeps it beside its undo manager: the span of
// the peer that made it (an earlier replica's after a detach).
struct Step {
  crdt::StepMeta meta;
  crdt::PeerId peer = 0;
  crdt::Counter start = 0;
  crdt::Counter end = 0;
  bool same_span(const crdt::IdSpan& span) const {
    return span.peer == peer && span.start == start && span.end == end;
  }
};

// The metadata handed to the undo managers' callbacks.
struct UndoSelection {
  crdt::StepMeta current{crdt::Value(crdt::Null{}), {}};
  std::optional<crdt::StepMeta> popped;
  // Set while a manager undoes or redoes, whose pushes are inverse steps.
  bool applying = false;

  crdt::StepMeta push_meta(bool local) const;
};

class History {
 public:
  static constexpr std::size_t kMaxSteps = 1000;

  // Double-ended: the oldest step drops off the front once a scope is full.
  std::deque<Step> undo;
  std::deque<Step> redo;
  std::unique_ptr<crdt::UndoManager> manager;
  crdt::UndoRemap remap;

  // Copies a new top step of the manager.
  void record();
  void clear();
  void clear_redo();
};

// A step's value: the step number, an optional deck-level mark and an
// optional encoded stage selection.
crdt::Value history_value(std::uint64_t step, bool deck_level, std::uint64_t mark,
                          std::optional<crdt::Value> stage);
// The step number: the first integer found along first elements.
std::optional<std::uint64_t> history_step(const crdt::Value& value);
std::optional<std::uint64_t> history_mark(const crdt::Value& value);

// Who made a commit, read back from its message.
struct ChangeAuthor {
  crdt::PeerId peer = 0;
  std::optional<common::Uuid> account;
  bool agent = false;

  static ChangeAuthor from_message(crdt::PeerId peer, std::string_view message);
  friend bool operator==(const ChangeAuthor&, const ChangeAuthor&) = default;
  friend auto operator<=>(const ChangeAuthor&, const ChangeAuthor&) = default;
};

// Who changed which blocks and keys after a version.
struct ChangeSummary {
  static constexpr std::size_t kMaxBlockText = 2048;

  std::set<ChangeAuthor> authors;
  std::map<std::uint64_t, std::string> blocks;  // current text, cut to kMaxBlockText
  std::map<std::uint64_t, std::set<ChangeAuthor>> block_authors;
  std::set<std::string> keys;  // property targets, item orders, other roots
  std::map<std::string, std::set<ChangeAuthor>> key_authors;
  // The block list itself, containers outside the layout, or history no
  // longer held.
  bool structure_changed = false;

  bool is_empty() const { return authors.empty(); }
};

// At most `limit` bytes of UTF-8 text, never ending inside a character.
std::string_view cut_utf8(std::string_view text, std::size_t limit);

enum class Scope : std::uint8_t { Project, Agent, Automatic };

class Mirror {
 public:
  // A document without a collaboration snapshot; commit origin "initialize".
  static Result<Mirror> from_stores(const tsr_blocks::Editor& editor, const tsr_model::props::Props& store,
                                    crdt::PeerId peer);
  // A stored or received snapshot; without a peer id the copy takes a random
  // one and is meant never to commit. The editor is not touched.
  static Result<Mirror> from_snapshot(std::span<const std::uint8_t> bytes, std::optional<crdt::PeerId> peer);

  // The mirror record around a document and its shadow, with fresh undo
  // scopes and no stage history; the text marks are the caller's.
  static Mirror with_doc(crdt::Doc doc, std::vector<BlockRef> shadow);

  Mirror(Mirror&&) noexcept;
  Mirror& operator=(Mirror&&) noexcept;
  ~Mirror();

  Result<crdt::Bytes> snapshot();
  Result<crdt::Bytes> shallow_snapshot();
  crdt::Doc& document() { return *doc_; }

  // --- Journal commits
  // The number of commits made.
  Result<std::size_t> flush(tsr_blocks::Editor& editor, tsr_model::props::Props& store);
  Result<void> push(std::string_view origin, bool agent, std::vector<Change> changes);

  // --- Consistency and rebuilds
  Result<void> check(const tsr_blocks::Editor& editor, const tsr_model::props::Props& store);
  Projection rebuild();
  Result<void> rebuild_into(tsr_blocks::Editor& editor, tsr_model::props::Props& store);
  Result<void> recover(tsr_blocks::Editor& editor, tsr_model::props::Props& store) {
    return rebuild_into(editor, store);
  }
  bool poisoned() const { return poisoned_; }
  // For an owner that installed a projection itself (`Projection::apply`)
  // and saw the editor refuse it: flushing stops until a rebuild succeeds.
  void mark_poisoned() { poisoned_ = true; }
  std::optional<PullStats> last_pull() const { return last_pull_; }

  // --- Remote updates (updates.cpp)
  // Imports update or snapshot blobs as one batch: none when the state did
  // not move, else the projection (open undo groups end).
  Result<std::optional<Projection>> pull(std::span<const crdt::Bytes> blobs);
  // `pull`, installed into the stores with the caret and anchor kept on
  // their text: true when the document changed.
  Result<bool> pull_into(std::span<const crdt::Bytes> blobs, tsr_blocks::Editor& editor,
                         tsr_model::props::Props& store);
  Result<crdt::Bytes> updates_since(const crdt::VersionVector& since);
  // Blobs of at most `limit` bytes (see tsr_sync/updates.hpp).
  Result<std::vector<crdt::Bytes>> updates_batched(const crdt::VersionVector& since, std::size_t limit);
  std::optional<PushStats> last_push() const { return last_push_; }

  // --- Versions (versions.cpp)
  // Who changed what after `since`; call after a flush.
  ChangeSummary changes_since(const crdt::VersionVector& since);
  // Brings the document back to a version by reverting inside its own
  // history, comments kept, as one "user:restore" project step: true when
  // the document changed.
  Result<bool> restore_version(const crdt::Frontiers& frontiers, tsr_blocks::Editor& editor,
                               tsr_model::props::Props& store);
  // The same from a snapshot of the version, for a version whose history
  // this replica lacks: the differences are written as new changes.
  Result<bool> restore_snapshot_version(std::span<const std::uint8_t> snapshot, tsr_blocks::Editor& editor,
                                        tsr_model::props::Props& store);
  // What a commenter may send: the leading run of this replica's pending
  // comment operations beyond `since`, as blobs of at most `limit` bytes,
  // with the relay's vector after them.
  Result<std::pair<std::vector<crdt::Bytes>, crdt::VersionVector>> comment_updates_batched(
      const crdt::VersionVector& since, std::size_t limit);

  // --- The block list (shadow.cpp)
  void refresh_shadow();
  std::vector<const BlockRef*> shown_blocks() const;
  std::size_t shadow_index(std::size_t shown) const;
  static std::size_t list_index(std::span<const BlockRef> shadow, std::size_t position);
  Result<void> settle_fillers();
  Result<void> repair_block_ids();
  Result<void> apply_splice(const BlockChange& change);
  Projection project_with_repairs();
  std::span<const BlockRef> shadow() const { return shadow_; }
  bool needs_repair() const { return needs_repair_; }
  bool has_fillers() const { return has_fillers_; }

  // --- Undo scopes (history.cpp)
  void remember_selection_with_scope(Position caret, std::optional<Position> anchor, bool deck_level,
                                     std::uint64_t mark, std::uint64_t stage_sequence);
  Result<bool> undo_or_redo(bool redo, tsr_blocks::Editor& editor, tsr_model::props::Props& store);
  Result<bool> undo_or_redo_agent(bool redo, bool agent_author, tsr_blocks::Editor& editor,
                                  tsr_model::props::Props& store);
  Result<bool> undo_or_redo_comment(bool redo, tsr_blocks::Editor& editor, tsr_model::props::Props& store);
  Result<bool> apply_project_history(bool redo, std::uint64_t boundary, tsr_blocks::Editor& editor,
                                     tsr_model::props::Props& store);
  bool can_undo_agent() const { return !agent_history_.undo.empty(); }
  bool can_apply_project_history(bool redo, std::uint64_t boundary) const;
  bool can_apply_comment_history(bool redo);
  std::pair<std::size_t, std::size_t> undo_counts() const;
  void clear_undo();
  void discard_project_redo(std::uint64_t boundary);
  bool history_author(bool redo) const;
  std::string author_message(bool agent) const;
  void set_author_account(std::optional<common::Uuid> account) { author_account_ = account; }
  std::optional<crdt::Cursor> capture_cursor(std::size_t block, std::size_t offset, crdt::Side side);
  std::optional<Position> resolve_cursor(const crdt::Cursor& cursor);
  // Takes over another mirror's undo scopes (steps, their numbering and
  // the observed stage selections), when this mirror was loaded from the
  // other's snapshot and so holds every operation its steps name; undo
  // and redo then go on here, later edits stacking on top. The other is
  // left with empty scopes.
  void take_history(Mirror& from);
  const History& project_history() const { return project_history_; }
  const History& agent_history() const { return agent_history_; }

  // --- Stage selections
  void observe_stage_selection(stage_history::StageSelection selection) {
    stage_history_.observe(std::move(selection));
  }
  std::optional<stage_history::StageSelection> take_restored_stage() {
    return std::exchange(stage_history_.restored, std::nullopt);
  }
  const stage_history::StageHistory& stage_history() const { return stage_history_; }

  // --- Assets manifest (assets.cpp)
  Result<void> write_asset(std::string_view id, const assets::AssetEntry& entry);
  Result<void> record_asset(std::string_view id, const assets::AssetEntry& entry);
  Result<void> forget_assets();
  assets::CheckedManifest asset_manifest_checked();
  assets::Manifest asset_manifest() { return asset_manifest_checked().entries; }

 private:
  struct Shared {
    std::mutex lock;
    UndoSelection selection;
  };
  struct CommentCheck {
    crdt::PeerId peer = 0;
    crdt::Counter start = 0;
    crdt::Counter end = 0;
    bool result = false;
  };

  Mirror(std::unique_ptr<crdt::Doc> doc, std::vector<BlockRef> shadow);
  void end_groups();
  Result<bool> apply_history(bool redo, Scope scope, bool agent_author, bool comment, tsr_blocks::Editor& editor,
                             tsr_model::props::Props& store);
  Result<bool> perform_history(History& history, bool redo, const std::string& message);
  std::uint64_t lowest_free(std::set<std::uint64_t>& taken, std::uint64_t& next) const;
  // The list index of a shadow position, without a walk while every entry
  // is a shown map.
  std::size_t list_position(std::size_t position) const;
  void recount_shadow();

  std::unique_ptr<crdt::Doc> doc_;
  std::vector<BlockRef> shadow_;
  stage_history::StageHistory stage_history_;
  std::optional<JournalGroup> last_group_;
  History project_history_;
  History agent_history_;
  std::optional<PushStats> last_push_;
  std::optional<PullStats> last_pull_;
  std::shared_ptr<Shared> undo_selection_;
  std::uint64_t selection_counter_ = 0;
  std::unique_ptr<std::mutex> comment_lock_;
  std::optional<CommentCheck> comment_check_cache_[2];
  // The first operation of this replica that is not comment data, once the
  // comment export met it (under comment_stop_lock_).
  std::unique_ptr<std::mutex> comment_stop_lock_ = std::make_unique<std::mutex>();
  std::optional<crdt::Id> comment_stop_;
  bool plain_shadow_ = true;  // every entry a shown map: indices coincide
  bool needs_repair_ = false;
  bool has_fillers_ = false;
  bool poisoned_ = false;
  std::optional<common::Uuid> author_account_;
};

}  // namespace tsr_sync
