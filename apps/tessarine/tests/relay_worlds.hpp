// Headless worlds on the test relay: the owner and the editor the relay
// accounts stand for, their collaboration credentials inserted into a world,
// frames of several worlds stepped until a condition holds, the owner going
// live, and a member's copy of the owner's stored row.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "session_fixture.hpp"
#include "sync_world.hpp"

namespace sync_test {

inline const tsr_sync_ui::testing::Member kOwner{
    tsr_sync_ui::testing::uuid("aaaaaaaa-0000-4000-8000-00000000000a"), "Ada", 2,
    tsr_sync_ui::testing::Role::Owner};
inline const tsr_sync_ui::testing::Member kEditor{
    tsr_sync_ui::testing::uuid("bbbbbbbb-0000-4000-8000-00000000000b"), "Bo", 5,
    tsr_sync_ui::testing::Role::Editor};

// A member's collaboration credentials in the world.
inline void sign_in(SyncWorld& w, const tsr_sync_ui::testing::Member& member, tsr_cloud_client::cloud::Cloud cloud) {
  sync::Credentials credentials;
  credentials.account = member.user;
  credentials.cloud = std::move(cloud);
  w.world().insert_resource(std::move(credentials));
}

class RelayWorlds : public tsr_sync_ui::testing::SessionTest {
 protected:
  void sign_in(SyncWorld& w, const tsr_sync_ui::testing::Member& member, std::string ticket) {
    sync_test::sign_in(w, member, signed_in(std::move(ticket)));
  }
  // One frame of a world; fixtures that watch the status line step here.
  virtual void frame(SyncWorld& w) { w.step(); }
  // Frames of every world until pred holds.
  bool until(std::initializer_list<SyncWorld*> worlds, const std::function<bool()>& pred) {
    return tsr_sync_ui::testing::eventually([&] {
      for (SyncWorld* w : worlds) frame(*w);
      return pred();
    });
  }
  static bool is_live(SyncWorld& w) { return w.state().online && w.state().online->status() == "live"; }
  // The owner's document, shared under `document` and live.
  void go_live(SyncWorld& a, const common::Uuid& document, std::string ticket) {
    a.state().binding.document = document.to_string();
    sign_in(a, kOwner, std::move(ticket));
    ASSERT_TRUE(until({&a}, [&] { return is_live(a); })) << a.studio()->status;
  }
  // The owner's stored row restored into b: under a replica of its own with
  // `role`, or with no role under the owner's replica itself.
  void restore_copy(SyncWorld& a, SyncWorld& b, std::optional<std::string> role) {
    auto row = sync::storage_snapshot(a.editor(), a.studio());
    ASSERT_TRUE(row) << row.error();
    if (role) {
      row->replica_id = common::Uuid::new_v4().to_string();
      row->role = std::move(*role);
      row->lane = 0;
      row->server_vv.reset();
    }
    auto restored = sync::restore_storage(*row, b.editor(), b.studio()->props);
    ASSERT_TRUE(restored) << restored.error();
    b.studio().sync = std::make_unique<sync::Sync>(std::move(restored->sync));
  }
  // A member's copy of the owner's document under a replica of its own with
  // `role`, signed in and live.
  void join_live(SyncWorld& a, SyncWorld& b, const tsr_sync_ui::testing::Member& member,
                 std::string ticket, std::string role) {
    restore_copy(a, b, std::move(role));
    if (HasFatalFailure()) return;
    sign_in(b, member, std::move(ticket));
    ASSERT_TRUE(until({&a, &b}, [&] { return is_live(b); })) << b.studio()->status;
  }
};

}  // namespace sync_test
