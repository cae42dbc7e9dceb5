// Document tests that bind a studio to a shared document: its collaboration
// state made from the document and bound as a stored row says.
#pragma once

#include <gtest/gtest.h>

#include "common/uuid.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_storage/store.hpp"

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

}  // namespace tessarine::testing
