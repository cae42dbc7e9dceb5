// An undo manager over one document: steps of this replica's local commits,
// formed by explicit groups, undone and redone as new local changes. Imports
// are never recorded, and a step holds only this replica's counters, so an
// undo never reverts another replica's work.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crdt/doc.hpp"

namespace crdt {

// What the caller keeps with a step: one value and stable text cursors,
// which follow their characters through later edits, remote ones included.
struct StepMeta {
  Value value;
  std::vector<Cursor> cursors;
  friend bool operator==(const StepMeta&, const StepMeta&) = default;
};

// Which list a step goes to (push) or comes from (pop).
enum class UndoSide : std::uint8_t { Undo, Redo };

class UndoManager {
 public:
  static constexpr std::size_t kDefaultMaxSteps = 1000;
  using PushCallback = std::function<StepMeta(UndoSide, const IdSpan&)>;
  using PopCallback = std::function<void(UndoSide, const IdSpan&, const StepMeta&)>;

  // The document must outlive the manager and stay where it is.
  explicit UndoManager(Doc& doc);
  ~UndoManager();
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;

  // The oldest steps drop beyond the limit.
  void set_max_undo_steps(std::size_t steps);
  // Commits whose origin begins with the prefix make no step.
  void add_exclude_origin_prefix(std::string prefix);
  void set_on_push(PushCallback callback) { on_push_ = std::move(callback); }
  void set_on_pop(PopCallback callback) { on_pop_ = std::move(callback); }

  // Commits between start and end form one step; outside a group each
  // commit is a step of its own.
  void group_start();
  void group_end();
  void pause() { paused_ = true; }
  void resume() { paused_ = false; }
  bool paused() const { return paused_; }

  // Each commits the inverse of the top step under the next-commit options
  // the caller set; true when it changed the state. A step whose effects are
  // all gone is consumed with false.
  Result<bool> undo();
  Result<bool> redo();

  void clear();
  void clear_redo();
  // Takes over another manager's steps, which must name operations this
  // document holds too (it was loaded from the other's snapshot, say), so
  // undo and redo go on where the other left off; the other is left empty
  // and any open group ends. Steps beyond this manager's limit drop.
  void take_steps(UndoManager& other);
  std::size_t undo_count() const { return undo_.size(); }
  std::size_t redo_count() const { return redo_.size(); }
  std::optional<IdSpan> top_undo_span() const;
  std::optional<IdSpan> top_redo_span() const;
  std::optional<StepMeta> top_undo_meta() const;
  std::optional<StepMeta> top_redo_meta() const;

 private:
  // A step's history: the commits it was made of, then each inverse an
  // undo or redo wrote for it; an even count is undone. Each pair of a
  // member and the inverse after it cancels out where the inverse wrote.
  struct Chain {
    std::vector<std::vector<IdSpan>> members;
    std::size_t steps = 0;  // undo and redo steps naming it
  };
  struct Step {
    std::size_t chain = 0;
    StepMeta meta;
  };
  IdSpan hull(const Step& step) const;
  void on_commit(const CommitEvent& event);
  Result<bool> apply(bool redo);
  void trim();
  // A step leaves both lists: its chain goes with its last step unless an
  // undo or redo revisited it (those keep cancelling later inverses).
  void release(const Step& step);
  void clear_steps(std::deque<Step>& steps);

  Doc* doc_;
  std::uint64_t subscription_ = 0;
  std::size_t max_steps_ = kDefaultMaxSteps;
  std::vector<std::string> excluded_;
  PushCallback on_push_;
  PopCallback on_pop_;
  std::map<std::size_t, Chain> chains_;  // by number; only those still needed
  std::size_t next_chain_ = 0;
  std::vector<std::size_t> revisited_;  // chains with more than one member
  std::deque<Step> undo_;
  std::deque<Step> redo_;
  UndoRemap remap_;
  bool grouping_ = false;
  bool group_has_step_ = false;  // the top undo step is the open group's
  bool paused_ = false;
  bool applying_ = false;  // the manager's own commit is under way
};

}  // namespace crdt
