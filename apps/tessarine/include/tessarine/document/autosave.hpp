// Autosave timing: a document that lives in a store file is saved, without
// a message, 1.5 s after it stops changing and never later than 10 s after
// the first change of a burst. The schedule keeps no timer: it answers the
// instant at which the loop must wake for it.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

namespace tessarine::document {

using Instant = std::chrono::steady_clock::time_point;

// The four counters that identify a document's edit state, in order: the
// session id, the block editor's revision, the property change counter and
// the studio's edit counter.
struct EditRevision {
  std::uint64_t session = 0;
  std::uint64_t editor = 0;
  std::uint64_t props = 0;
  std::uint64_t studio = 0;
  friend bool operator==(const EditRevision&, const EditRevision&) = default;
};

inline constexpr std::chrono::nanoseconds kAutosaveQuiet =
    std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000);
inline constexpr std::chrono::nanoseconds kAutosaveLongest = std::chrono::seconds(10);

struct AutosaveState {
  EditRevision revision;         // seen at the last scheduling
  std::optional<Instant> due;    // absent once the autosave has fired
  std::uint64_t changes = 0;     // media change count seen at the last scheduling
  std::optional<Instant> first;  // start of the open burst of unsaved changes
};

struct AutosaveStep {
  enum class Kind { Idle, Wait, SaveNow };
  Kind kind = Kind::Idle;
  std::optional<Instant> at;  // set for Wait

  static AutosaveStep idle() { return {}; }
  static AutosaveStep wait(Instant at) { return {Kind::Wait, at}; }
  static AutosaveStep save_now() { return {Kind::SaveNow, std::nullopt}; }
  friend bool operator==(const AutosaveStep&, const AutosaveStep&) = default;
};

// Advances the schedule with the document's current edit state and media
// change count; called only while the document has unsaved changes.
AutosaveStep schedule_autosave(AutosaveState& state, const EditRevision& revision,
                               std::uint64_t changes, Instant now);

// Whether a document has anything for a save to write: editor, property or
// studio changes, or media changed since the last save (a refreshed video
// poster alone counts), or a collaboration checkpoint still owed.
struct UnsavedInputs {
  bool studio_dirty = false;
  std::uint64_t media_changes = 0;
  std::uint64_t media_saved_changes = 0;
  bool needs_checkpoint_save = false;
};
bool has_unsaved_changes(const UnsavedInputs& inputs);

}  // namespace tessarine::document
