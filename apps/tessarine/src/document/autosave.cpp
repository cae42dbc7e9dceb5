/*
 * Times autosaves as a debounce with an upper bound: each change moves the due time to
 * kAutosaveQuiet from now, but not past kAutosaveLongest after the burst began. The caller keeps
 * one AutosaveState between calls.
 */
#include "tessarine/document/autosave.hpp"

#include <algorithm>

namespace tessarine::document {

AutosaveStep schedule_autosave(AutosaveState& state, const EditRevision& revision,
                               std::uint64_t changes, Instant now) {
  bool keep_first = false;
  if (state.first) {
    if (state.revision == revision && state.changes == changes) {
      // After firing, first stays set and due is empty, so unchanged content stays idle until
      // another change arrives.
      if (!state.due) return AutosaveStep::idle();
      if (now < *state.due) return AutosaveStep::wait(*state.due);
      state.due.reset();
      return AutosaveStep::save_now();
    }
    // A burst whose autosave already fired ends there; the change opens a new one.
    keep_first = state.due.has_value();
  }
  const Instant first = keep_first ? *state.first : now;
  const Instant due = std::min(now + kAutosaveQuiet, first + kAutosaveLongest);
  state.revision = revision;
  state.changes = changes;
  state.due = due;
  state.first = first;
  return AutosaveStep::wait(due);
}

bool has_unsaved_changes(const UnsavedInputs& inputs) {
  return inputs.studio_dirty || inputs.media_changes != inputs.media_saved_changes ||
         inputs.needs_checkpoint_save;
}

}  // namespace tessarine::document
