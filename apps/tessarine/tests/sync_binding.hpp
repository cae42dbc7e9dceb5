// Document tests that bind a studio to a shared document: its collaboration
// state made from the document and bound as a stored row says.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "common/uuid.hpp"
#include "crdt/doc.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/local.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/props.hpp"
#include "tsr_storage/store.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync_ui/binding.hpp"

namespace tessarine::testing {

// Gives the studio a collaboration state bound as the row says (document,
// replica, lane, role), its mirror made from the document itself.
inline void bind_sync(tsr_blocks::Editor& editor, state::Studio& studio, const tsr_storage::SyncState& row) {
  ASSERT_TRUE(sync::initialize_studio(editor, studio));
  auto& binding = studio.sync->binding;
  binding.document = row.cloud_document_id;
  binding.replica = *common::Uuid::parse(row.replica_id);
  binding.lane = row.lane;
  binding.role = row.role;
  binding.server_version = row.server_vv;
}

// A collaborator's edit reaching the studio's mirror: a replica of its own
// (another peer, from the mirror's snapshot) types `typed` at the start of
// the first block, and the change comes down through a room into the
// studio's editor. The studio must have a Sync.
inline void collaborator_types(tsr_blocks::Editor& editor, state::Studio& studio, std::string_view typed) {
  ASSERT_TRUE(studio.sync);
  auto& mine = studio.sync->mirror;
  ASSERT_TRUE(mine.flush(editor, studio->props));
  crdt::Doc room;
  ASSERT_TRUE(sync::local::upload(room, mine));
  auto snapshot = mine.snapshot();
  ASSERT_TRUE(snapshot);
  auto theirs = tsr_sync::Mirror::from_snapshot(*snapshot, tsr_sync::replica_peer_id(common::Uuid::new_v4()));
  ASSERT_TRUE(theirs);
  tsr_blocks::Editor their_editor = tsr_blocks::Editor::create({});
  tsr_model::props::Props their_props;
  ASSERT_TRUE(theirs->recover(their_editor, their_props));
  tsr_sync_ui::online::Binding::local(common::Uuid::new_v4()).enable_journals(their_editor, their_props);
  (void)their_editor.move_cursor(0, 0, false);
  their_editor.insert_text(typed);
  ASSERT_TRUE(theirs->flush(their_editor, their_props));
  ASSERT_TRUE(sync::local::upload(room, *theirs));
  auto changed = sync::local::download(room, mine, editor, studio->props);
  ASSERT_TRUE(changed && *changed);
}

}  // namespace tessarine::testing
