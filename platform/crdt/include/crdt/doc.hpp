// A CRDT document: one replica's containers (maps, lists, movable lists, rich
// text), its operation log of changes, and the exchange of updates and
// snapshots with other replicas. Operations gather in an open transaction
// that `commit` closes; exports, imports and version reads commit it first.
// Single-threaded: one owner calls everything.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crdt/types.hpp"

namespace crdt {

class Doc;
struct DocState;

// How a mark's range grows when text is typed at its edges: "after" takes
// text typed at its end, "none" takes text at neither edge.
enum class Expand : std::uint8_t { After = 0, None = 1 };

enum class Side : std::int8_t { Left = -1, Middle = 0, Right = 1 };

// Positions in rich text count Unicode scalars or UTF-8 bytes.
enum class PosKind : std::uint8_t { Unicode, Utf8 };

struct TextRun {
  std::string text;
  std::map<std::string, Value> marks;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// A text position that follows its character through edits elsewhere.
struct Cursor {
  ContainerId container;
  std::optional<Id> id;  // none: the end of the text
  Side side = Side::Middle;
  Bytes encode() const;  // format version first
  static Result<Cursor> decode(std::span<const std::uint8_t> bytes);
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct ResolvedCursor {
  std::size_t unicode = 0;
  std::size_t utf8 = 0;
};

// One peer's consecutive operations with their dependencies and message.
struct ChangeInfo {
  Id id;  // peer and first counter
  Counter length = 0;
  Lamport lamport = 0;
  std::vector<Id> deps;
  std::optional<std::string> message;
};

// A local commit as its listeners see it: the counters it took on this
// replica, its origin and its message.
struct CommitEvent {
  IdSpan span;
  std::string origin;
  std::optional<std::string> message;
};

// A container re-created by an undo or revert gets a new id (a list
// element's child is named after its element); the table maps the old id to
// the new one so later undos that touch the old container reach the new.
// Likewise a deleted text or list element an undo brings back is a new
// element; `elements` maps it to the one it stands for, so undoing the
// insertion of the old element takes the new one away too.
struct UndoRemap {
  std::map<ContainerId, ContainerId> containers;
  std::map<Id, Id> elements;
};

// One step of a container's path from its root: a map key or a list position.
using PathStep = std::variant<std::string, std::size_t>;

struct ImportStatus {
  bool changed = false;     // the state moved
  std::size_t pending = 0;  // changes waiting for dependencies
};

class MapHandle {
 public:
  MapHandle(Doc* doc, ContainerId id) : doc_(doc), id_(std::move(id)) {}
  const ContainerId& id() const { return id_; }
  Result<void> set(std::string_view key, Value value);
  Result<void> remove(std::string_view key);
  // A child container at key; an existing child of that kind is kept.
  Result<ContainerId> child(std::string_view key, ContainerKind kind);
  std::optional<Value> get(std::string_view key) const;
  // The peer whose write the key's current value is; none when unset.
  std::optional<PeerId> writer(std::string_view key) const;
  std::vector<std::string> keys() const;
  std::size_t size() const;

 private:
  Doc* doc_;
  ContainerId id_;
};

// List and movable list share one handle; set and move need a movable list.
class ListHandle {
 public:
  ListHandle(Doc* doc, ContainerId id) : doc_(doc), id_(std::move(id)) {}
  const ContainerId& id() const { return id_; }
  Result<void> insert(std::size_t index, Value value);
  Result<ContainerId> insert_container(std::size_t index, ContainerKind kind);
  Result<void> remove(std::size_t index, std::size_t count = 1);
  Result<void> set(std::size_t index, Value value);
  Result<ContainerId> set_container(std::size_t index, ContainerKind kind);
  Result<void> move(std::size_t from, std::size_t to);
  std::optional<Value> get(std::size_t index) const;
  std::size_t size() const;
  std::optional<Id> element_id(std::size_t index) const;

 private:
  Doc* doc_;
  ContainerId id_;
};

class TextHandle {
 public:
  TextHandle(Doc* doc, ContainerId id) : doc_(doc), id_(std::move(id)) {}
  const ContainerId& id() const { return id_; }
  Result<void> insert(std::size_t pos, std::string_view utf8, PosKind kind = PosKind::Unicode);
  Result<void> remove(std::size_t pos, std::size_t len, PosKind kind = PosKind::Unicode);
  // Marks [start, end) with key; a null value removes the key there.
  Result<void> mark(std::size_t start, std::size_t end, std::string_view key, Value value,
                    PosKind kind = PosKind::Unicode);
  Result<void> unmark(std::size_t start, std::size_t end, std::string_view key,
                      PosKind kind = PosKind::Unicode);
  std::string to_string() const;
  std::size_t len(PosKind kind = PosKind::Unicode) const;
  std::vector<TextRun> runs() const;
  std::optional<Cursor> capture_cursor(std::size_t pos, Side side = Side::Middle,
                                       PosKind kind = PosKind::Unicode) const;

 private:
  Doc* doc_;
  ContainerId id_;
};

// Where an update or snapshot blob starts and ends, read without importing
// it: per peer, the first counter it holds and the end after its last one.
// A shallow snapshot starts at its base state's version. With `verify`, a
// checksummed update whose checksum fails is refused.
struct BlobVersions {
  VersionVector start;
  VersionVector end;
  friend bool operator==(const BlobVersions&, const BlobVersions&) = default;
};
Result<BlobVersions> read_blob_versions(std::span<const std::uint8_t> bytes, bool verify = false);

class Doc {
 public:
  Doc();
  ~Doc();
  Doc(Doc&&) noexcept;
  Doc& operator=(Doc&&) noexcept;

  Result<void> set_peer_id(PeerId peer);
  PeerId peer_id() const;

  // The expand rule of a mark key for marks this replica writes; "after" by
  // default. The rule travels with each mark.
  void configure_mark(std::string_view key, Expand expand);

  MapHandle map(std::string_view name) {
    return {this, ContainerId::root(name, ContainerKind::Map)};
  }
  ListHandle list(std::string_view name) {
    return {this, ContainerId::root(name, ContainerKind::List)};
  }
  ListHandle movable_list(std::string_view name) {
    return {this, ContainerId::root(name, ContainerKind::MovableList)};
  }
  TextHandle text(std::string_view name) {
    return {this, ContainerId::root(name, ContainerKind::Text)};
  }
  MapHandle map_at(ContainerId id) { return {this, std::move(id)}; }
  ListHandle list_at(ContainerId id) { return {this, std::move(id)}; }
  TextHandle text_at(ContainerId id) { return {this, std::move(id)}; }

  // Closes the open transaction as one change. The origin stays local; the
  // message travels with the change. Nothing open: nothing happens.
  void commit(std::string_view origin = {}, std::optional<std::string> message = std::nullopt);
  std::string last_commit_origin() const;
  // Origin and message for the next commit that is given neither (implicit
  // commits included); the next commit uses and clears them.
  void set_next_commit_options(std::string origin, std::optional<std::string> message);
  void clear_next_commit_options();

  // Called after every local commit, never for imports. The id is for
  // `unsubscribe_local_commits`.
  std::uint64_t subscribe_local_commits(std::function<void(const CommitEvent&)> listener);
  void unsubscribe_local_commits(std::uint64_t id);

  // History operations; each writes ordinary operations as one new local
  // change (under the next-commit options) and returns whether it wrote any.
  // Undoes the operations of a peer's counter span against the current state.
  Result<bool> undo_span(const IdSpan& span, UndoRemap& remap);
  Result<bool> undo_spans(std::span<const IdSpan> spans, UndoRemap& remap);
  // Brings the state back to that version; the history stays.
  Result<bool> revert_to(const Frontiers& frontiers);
  // The version vector of the state at a frontier.
  Result<VersionVector> frontiers_to_version(const Frontiers& frontiers);

  // The containers the operations of a span changed, in order of first change.
  std::vector<ContainerId> changed_containers(const IdSpan& span);
  // Root name, then map keys and list positions; none when the container is
  // not reachable from its root.
  std::optional<std::vector<PathStep>> path_to(const ContainerId& id) const;

  VersionVector version();
  Frontiers frontiers();
  VersionVector shallow_since_version() const;
  Frontiers shallow_since_frontiers() const;
  bool is_shallow() const;

  Result<Bytes> export_updates(const VersionVector& from);
  Result<Bytes> export_updates_in(std::span<const IdSpan> spans);
  Result<Bytes> export_snapshot();
  Result<Bytes> export_shallow_snapshot();
  static Result<Doc> from_snapshot(std::span<const std::uint8_t> bytes);

  // Updates and snapshots alike; a failed import changes nothing.
  Result<ImportStatus> import(std::span<const std::uint8_t> bytes);
  Result<ImportStatus> import_batch(std::span<const Bytes> blobs);

  std::optional<ChangeInfo> change_at(Id id);
  // [{"peer","counter","length","lamport","deps","message","ops":[{"counter","container","key"?,"kind"}]}]
  std::string changes_json(const IdSpan& span);

  std::string deep_value_json() const;
  bool is_alive(const ContainerId& id) const;
  std::optional<ResolvedCursor> resolve_cursor(const Cursor& cursor) const;

  DocState& state() { return *state_; }
  const DocState& state() const { return *state_; }

 private:
  std::unique_ptr<DocState> state_;
};

}  // namespace crdt
