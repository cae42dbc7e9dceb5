// The property store of one document: every typed setting that is not text
// (layout, looks, effects, builds, keyframe tracks, scripts, comments, theme
// choice) under a target and a key. One write path serves every change; the
// store keeps its own undo groups with 700 ms coalescing, a journal for the
// collaboration mirror, a write-access mode from the user's role, and item
// collections with ids drawn from the replica's lane.
//
// Main thread only; nothing here fails with an error except exhausting an
// id lane.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tsr_blocks/journal.hpp"
#include "tsr_model/props/target.hpp"
#include "tsr_model/props/value.hpp"

namespace json_text {
class Value;
struct Error;
}  // namespace json_text

namespace tsr_model::props {

using Instant = std::chrono::steady_clock::time_point;
// A monotonic clock; tests inject one they can step.
using Clock = std::function<Instant()>;
Clock steady_clock();

// How long single writes of one key keep folding into one undo step.
inline constexpr std::chrono::milliseconds kCoalesceWindow{700};

struct Change {
  Target target;
  std::string key;
  std::optional<PropValue> before;
  std::optional<PropValue> after;
  Instant at;
  std::uint64_t group = 0;  // 0: made outside any group
};

// The latest journal-only write (or the group a closed group left behind),
// so quick repeated writes share one journal group.
struct PropertyRun {
  std::optional<Target> target;  // none for a group run
  std::string key;
  Instant at;
  std::uint64_t group = 0;
  std::uint64_t revision = 0;
};

struct PropEntry {
  tsr_blocks::journal::Stamp stamp;
  Target target;
  std::string key;
  std::optional<PropValue> before;
  std::optional<PropValue> after;  // none: the key was removed
};

enum class WriteAccess : std::uint8_t { All, CommentsOnly, None };

struct JournalContext {
  std::uint8_t flag = 0;
  std::optional<std::uint64_t> origin;
  std::uint64_t group = 0;
  friend bool operator==(const JournalContext&, const JournalContext&) = default;
};

using KeyMap = std::map<std::string, PropValue, std::less<>>;
// A whole property state, as the collaboration mirror hands it over.
using State = std::map<Target, KeyMap>;

inline constexpr std::string_view kLaneExhausted = "item ID lane exhausted";

class Props {
 public:
  explicit Props(Clock clock = steady_clock());

  // Single values.
  std::optional<PropValue> get(const Target& target, std::string_view key) const;
  bool set(const Target& target, std::string_view key, std::optional<PropValue> value);
  bool set_untracked(const Target& target, std::string_view key, std::optional<PropValue> value);
  std::vector<std::string> keys(const Target& target) const;
  std::vector<Target> targets() const;
  bool has_any(const Target& target, std::string_view prefix) const;
  std::vector<std::string> content_keys(const Target& target) const;
  // Every stored key of a target, in key order; null for an unknown target.
  const KeyMap* entries(const Target& target) const;

  WriteAccess write_access() const { return write_access_; }
  void set_write_access(WriteAccess mode) { write_access_ = mode; }
  bool accepts_write(const Target& target, std::string_view key) const;
  std::uint64_t revision() const { return revision_; }
  // Moves the revision up (never down), as an installed document does.
  void raise_revision(std::uint64_t revision) {
    if (revision > revision_) revision_ = revision;
  }

  // Undo groups and history.
  std::uint64_t begin_group();
  bool group_is_open() const { return open_group_.has_value(); }
  void end_group();
  void cancel_group();
  // Runs `operation(*this)` inside a group; an outer open group is joined and
  // left open. Answers the group id, with the operation's result if any.
  template <typename Operation>
  auto grouped(Operation&& operation);
  std::uint64_t begin_coalesced_group(std::string_view key);
  void break_coalescing();
  std::optional<Target> undo();
  std::optional<Target> redo();
  bool can_undo() const { return history_enabled_ && !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  std::optional<std::uint64_t> last_undo_group() const;
  std::optional<std::uint64_t> last_redo_group() const;
  std::pair<std::size_t, std::size_t> history_len() const;
  bool history_enabled() const { return history_enabled_; }
  void set_history_enabled(bool on);
  Props scratch() const;
  std::optional<std::uint64_t> commit_scratch(const Props& scratch);
  void restore_snapshot(Props snapshot);

  // Journal and remote state.
  void set_journal_enabled(bool on);
  bool journal_enabled() const { return journal_.has_value(); }
  std::vector<PropEntry> drain_journal();
  JournalContext journal_context() const;
  void set_journal_context(std::uint8_t flag, std::optional<std::uint64_t> origin, std::uint64_t group);
  void link_journal_group(std::uint64_t group_id, std::uint64_t origin, std::uint64_t group);
  void apply_remote(const State& state);

  // Collections.
  std::vector<std::uint64_t> items(const Owner& owner, Collection collection) const;
  bool set_items(const Owner& owner, Collection collection, const std::vector<std::uint64_t>& ids);
  std::expected<std::uint64_t, std::string> next_item_id(const Owner& owner, Collection collection) const;
  std::expected<std::uint64_t, std::string> insert_item(
      const Owner& owner, Collection collection, std::size_t index,
      const std::vector<std::pair<std::string, PropValue>>& values);
  void insert_item_with_id(const Owner& owner, Collection collection, std::uint64_t id, std::size_t index,
                           const std::vector<std::pair<std::string, PropValue>>& values);
  void remove_item(const Owner& owner, Collection collection, std::uint64_t id);
  bool move_item(const Owner& owner, Collection collection, std::size_t from, std::size_t to);
  void set_id_lane(std::uint32_t lane);
  std::uint32_t lane() const { return lane_; }
  std::pair<std::uint64_t, std::uint64_t> allocation_watermarks() const {
    return {group_watermark_, item_watermark_};
  }
  void restore_allocation_watermarks(std::uint64_t group, std::uint64_t item);
  // The element-group allocator of the document operations advances this.
  void set_group_watermark(std::uint64_t value) { group_watermark_ = value; }

  // Bulk operations.
  // Removes every key of the target starting with `prefix`; each removal is
  // aged so a following write starts a change of its own.
  void clear_prefix(const Target& target, std::string_view prefix);
  // Copies the content keys of `from` onto `to`, and for owner targets their
  // items (comments stay behind).
  void copy_target(const Target& from, const Target& to);
  // Every property of the owner and of all its items, as one undo step.
  void remove_owner(const Owner& owner);
  // Renumbers slides and elements in the values and the history, references
  // included; true when at least one pair applied.
  bool rekey(const std::vector<std::pair<Target, Target>>& pairs);
  // Rewrites every stored order list in its canonical text form.
  void sanitize_orders();

  // The stored values as a sorted array of {"key", "target", "value"}
  // entries; non-finite numbers are left out.
  json_text::Value to_json() const;
  // A fresh store holding exactly the entries' values (no history, journal
  // off). Errors are the reader's, without positions.
  static std::expected<Props, json_text::Error> from_json(const json_text::Value& value);

 private:
  void write(const Target& target, std::string_view key, const std::optional<PropValue>& value);
  bool lane_mode(Collection collection) const;
  Target move_step(std::vector<Change>& from, std::vector<Change>& to, bool write_after);
  Instant now() const { return clock_(); }

  Clock clock_;
  std::unordered_map<Target, KeyMap> values_;
  std::vector<Change> undo_;
  std::vector<Change> redo_;
  std::optional<std::uint64_t> open_group_;
  std::uint64_t last_group_ = 0;
  std::optional<PropertyRun> run_;
  std::optional<std::vector<PropEntry>> journal_;
  std::uint8_t context_flag_ = 0;
  std::optional<std::uint64_t> context_origin_;
  std::uint64_t context_group_ = 0;
  std::uint64_t revision_ = 0;
  std::uint64_t group_watermark_ = 0;
  std::uint64_t item_watermark_ = 0;
  std::uint32_t lane_ = 0;
  bool history_enabled_ = true;
  WriteAccess write_access_ = WriteAccess::All;
};

template <typename Operation>
auto Props::grouped(Operation&& operation) {
  const bool was_open = group_is_open();
  const std::uint64_t id = begin_group();
  if constexpr (std::is_void_v<std::invoke_result_t<Operation, Props&>>) {
    operation(*this);
    if (!was_open) end_group();
    return id;
  } else {
    auto result = operation(*this);
    if (!was_open) end_group();
    return std::pair{std::move(result), id};
  }
}

}  // namespace tsr_model::props
