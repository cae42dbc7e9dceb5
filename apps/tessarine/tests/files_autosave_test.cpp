/*
 * Steps the autosave schedule through made-up times, so no test waits on a clock. Every call
 * passes the same state along with the edit revision, a media revision and the current time; a
 * changed revision opens or extends a burst. The save falls due 1.5 s after the last change but no
 * later than 10 s after the first, is reported once, and then the schedule is idle. The state
 * remembers the burst, so calls must go forward in time.
 */
#include "tessarine/document/autosave.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using tessarine::document::AutosaveState;
using tessarine::document::AutosaveStep;
using tessarine::document::EditRevision;
using tessarine::document::has_unsaved_changes;
using tessarine::document::Instant;
using tessarine::document::schedule_autosave;
using tessarine::document::UnsavedInputs;

const Instant t0 = Instant{} + 1000s;

TEST(FilesAutosave, OneEditSavesOneAndAHalfSecondsLater) {
  AutosaveState state;
  EditRevision rev{1, 2, 0, 0};
  EXPECT_EQ(schedule_autosave(state, rev, 0, t0), AutosaveStep::wait(t0 + 1500ms));
  EXPECT_EQ(schedule_autosave(state, rev, 0, t0 + 1499ms), AutosaveStep::wait(t0 + 1500ms));
  EXPECT_EQ(schedule_autosave(state, rev, 0, t0 + 1500ms), AutosaveStep::save_now());
  // Fired: nothing more until something changes.
  EXPECT_EQ(schedule_autosave(state, rev, 0, t0 + 5s), AutosaveStep::idle());
}

TEST(FilesAutosave, EditsUnderTheQuietTimeSaveTenSecondsAfterTheFirst) {
  AutosaveState fresh;
  EditRevision r{1, 0, 0, 0};
  // Edits come one second apart, so the quiet time never runs out. The edit at 8 s is due at 9.5
  // s; the one at 9 s would be due at 10.5 s and is held to 10 s.
  for (int i = 0; i < 9; ++i) {
    r.editor += 1;
    EXPECT_EQ(schedule_autosave(fresh, r, 0, t0 + std::chrono::seconds(i)),
              AutosaveStep::wait(std::min(t0 + std::chrono::seconds(i) + 1500ms, t0 + 10s)))
        << "edit " << i;
  }
  r.editor += 1;
  EXPECT_EQ(schedule_autosave(fresh, r, 0, t0 + 9s), AutosaveStep::wait(t0 + 10s));
  EXPECT_EQ(schedule_autosave(fresh, r, 0, t0 + 10s), AutosaveStep::save_now());
}

TEST(FilesAutosave, AChangeAfterTheSaveFiredOpensANewBurst) {
  AutosaveState state;
  EditRevision rev{1, 1, 0, 0};
  schedule_autosave(state, rev, 0, t0);
  ASSERT_EQ(schedule_autosave(state, rev, 0, t0 + 2s), AutosaveStep::save_now());
  // The ten-second limit must count from this change, not from the burst already saved.
  rev.props = 1;
  EXPECT_EQ(schedule_autosave(state, rev, 0, t0 + 20s), AutosaveStep::wait(t0 + 21500ms));
  EXPECT_EQ(state.first, t0 + 20s);
}

TEST(FilesAutosave, AMediaChangeAloneIsScheduledAndCountsAsUnsaved) {
  AutosaveState state;
  EditRevision rev{1, 1, 0, 0};
  schedule_autosave(state, rev, 4, t0);
  ASSERT_EQ(schedule_autosave(state, rev, 4, t0 + 2s), AutosaveStep::save_now());
  EXPECT_EQ(schedule_autosave(state, rev, 5, t0 + 3s), AutosaveStep::wait(t0 + 4500ms));

  struct Case {
    const char* name;
    UnsavedInputs inputs;
    bool unsaved;
  };
  const Case cases[] = {
      {"clean", {false, 3, 3, false}, false},
      {"edited", {true, 3, 3, false}, true},
      {"media only", {false, 4, 3, false}, true},
      {"checkpoint owed", {false, 3, 3, true}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_unsaved_changes(c.inputs), c.unsaved) << c.name;
}

}  // namespace
