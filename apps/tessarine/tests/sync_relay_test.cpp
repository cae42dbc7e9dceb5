// Two worlds on the test relay, each with its document shared and the
// collaboration credentials inserted: the owner goes live once, the editor
// joins on the owner's content, edits travel both ways through
// `synchronize`, and a binding change marks only the saved document
// modified.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session_fixture.hpp"
#include "sync_world.hpp"

namespace {

namespace sync = tessarine::sync;
using sync_test::SyncWorld;
using tsr_sync_ui::testing::eventually;
using tsr_sync_ui::testing::Member;
using tsr_sync_ui::testing::RelayAccount;
using tsr_sync_ui::testing::Role;
using tsr_sync_ui::testing::uuid;

const common::Uuid kDocument = uuid("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");
const Member kOwner{uuid("aaaaaaaa-0000-4000-8000-00000000000a"), "Ada", 2, Role::Owner};
const Member kEditor{uuid("bbbbbbbb-0000-4000-8000-00000000000b"), "Bo", 5, Role::Editor};

class SyncRelay : public tsr_sync_ui::testing::SessionTest {
 protected:
  std::vector<RelayAccount> accounts() override { return {{"t-owner-secret", kOwner}, {"b", kEditor}}; }

  void sign_in(SyncWorld& w, const Member& member, std::string ticket) {
    sync::Credentials credentials;
    credentials.account = member.user;
    credentials.cloud = signed_in(std::move(ticket));
    w.world().insert_resource(std::move(credentials));
  }
  // Frames of both worlds until pred holds; counts "Collaboration is live".
  bool until(std::initializer_list<SyncWorld*> worlds, const std::function<bool()>& pred) {
    return eventually([&] {
      for (SyncWorld* w : worlds) {
        w->step();
        if (w->studio()->status == "Collaboration is live") {
          ++live[w];
          w->studio()->set_status("", false);
        }
      }
      return pred();
    });
  }
  std::map<SyncWorld*, int> live;
};

TEST_F(SyncRelay, TheOwnerGoesLiveOnceAndAnEditorJoinsOnItsContent) {
  SyncWorld a;
  a.state().binding.document = kDocument.to_string();
  sign_in(a, kOwner, "t-owner-secret");
  ASSERT_TRUE(until({&a}, [&] { return a.state().online && a.state().online->status() == "live"; }))
      << a.studio()->status;
  EXPECT_NE(a.state().binding.lane, 0u) << "the relay's lane";
  EXPECT_EQ(a.state().link_label(), "Live");
  constexpr auto kNever = std::numeric_limits<std::uint64_t>::max();
  EXPECT_FALSE(a.studio()->saved && a.studio()->saved->editor_revision == kNever)
      << "an unsaved document is not marked by the new binding";

  // The editor's copy: the owner's stored row under a replica of its own.
  SyncWorld b;
  b.studio().media.path = "/nowhere/Shared.tessarine";
  auto row = sync::storage_snapshot(a.editor(), a.studio());
  ASSERT_TRUE(row) << row.error();
  row->replica_id = common::Uuid::new_v4().to_string();
  row->role = "editor";
  row->lane = 0;
  row->server_vv.reset();
  auto restored = sync::restore_storage(*row, b.editor(), b.studio()->props);
  ASSERT_TRUE(restored) << restored.error();
  b.studio().sync = std::make_unique<sync::Sync>(std::move(restored->sync));
  sign_in(b, kEditor, "b");
  ASSERT_TRUE(until({&a, &b}, [&] { return b.state().online && b.state().online->status() == "live"; }))
      << b.studio()->status;
  EXPECT_NE(b.state().binding.lane, a.state().binding.lane);
  ASSERT_TRUE(b.studio()->saved) << "the saved document's new binding marks it modified";
  EXPECT_EQ(b.studio()->saved->editor_revision, kNever);

  a.type_at("Two columns", 11, "!");
  ASSERT_TRUE(until({&a, &b}, [&] { return b.text(b.block("Two columns")) == "Two columns!"; }));
  b.type_at("Two columns!", 0, "Re: ");
  ASSERT_TRUE(until({&a, &b}, [&] {
    return tessarine::sync::local::position(a.editor(), "Re: Two columns!", 0).has_value();
  }));
  // Each went live exactly once.
  EXPECT_EQ(live[&a], 1);
  EXPECT_EQ(live[&b], 1);
  EXPECT_NE(a.state().dump().find("\nsync shared · doc " + kDocument.to_string()), std::string::npos)
      << a.state().dump();
  // The owner's undo takes back only its own edit.
  auto undone = sync::undo(a.studio(), a.editor(), false);
  ASSERT_TRUE(undone && *undone && **undone);
  ASSERT_TRUE(until({&a, &b}, [&] { return b.text(b.block("Re: Two columns")) == "Re: Two columns"; }));
}

}  // namespace
