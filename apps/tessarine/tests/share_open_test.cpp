// A shared document's working copy: the invite access checked against a
// loaded snapshot, the file names of new copies, writing a copy from the
// relay's first state, and which copy already on this device is reused.
#include <gtest/gtest.h>

#include <regex>

#include "crdt/types.hpp"
#include "document_test_support.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/sync/open.hpp"
#include "tessarine/sync/open/cache.hpp"
#include "tessarine/sync/open/invite.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync/mirror.hpp"

namespace tessarine::testing::open_copies {
namespace {

namespace open = tessarine::sync::open;
namespace native = document::storage::native;
using open::InviteAccess;
using tsr_sync_protocol::Role;

// The account and the document that the accesses below are made for; the "else" and "other" ids
// exist to mismatch them.
const common::Uuid kMe = *common::Uuid::parse("3b7e8a52-7a1f-4c6e-9d2b-5f0e1c2d3a4b");
const common::Uuid kSomeoneElse = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const common::Uuid kDoc = *common::Uuid::parse("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");
const common::Uuid kOtherDoc = *common::Uuid::parse("0d9f8e7c-6b5a-4493-8271-605f4e3d2c1b");
// The id a copy carries as a file of its own. It differs from kDoc, the shared document the copy
// is bound to, and the checks compare the two separately.
const common::Uuid kCopyId = *common::Uuid::parse("11111111-2222-4333-8444-555555555555");

// A loaded working copy: its own id, its editor JSON (bound to `account`
// when given) and its collaboration row.
tsr_storage::Snapshot loaded(std::optional<common::Uuid> account, std::string cloud_document,
                             std::string role) {
  tsr_storage::Snapshot snapshot;
  snapshot.document_id = kCopyId.to_string();
  snapshot.revision = 3;
  // Without an account the key is absent altogether, which reads back as unbound. That is
  // different from a key whose value cannot be read, which is an error.
  snapshot.json =
      account ? R"({"replicaAccount":")" + account->to_string() + R"("})" : std::string("{}");
  tsr_storage::SyncState sync;
  sync.cloud_document_id = std::move(cloud_document);
  sync.replica_id = common::Uuid::new_v4().to_string();
  sync.lane = 4;
  sync.role = std::move(role);
  snapshot.sync = sync;
  return snapshot;
}

TEST(OpenInvite, ApplyChecksTheCopyAndWritesTheRoleAndAccount) {
  // for_working_copy ties the access to one file: apply then also requires the snapshot's own id
  // to be kCopyId.
  const InviteAccess editor = InviteAccess(kDoc, kMe, Role::Editor).for_working_copy(kCopyId);
  // No role stands for collaboration that has ended. Such an access still opens a copy but has no
  // role to write into it.
  const InviteAccess ended = InviteAccess(kDoc, kMe, std::nullopt).for_working_copy(kCopyId);
  const std::string doc = kDoc.to_string();
  tsr_storage::Snapshot no_sync = loaded(kMe, doc, "editor");
  no_sync.sync.reset();
  // Right document, account and role, but a different file id, so the file check alone can refuse
  // it.
  tsr_storage::Snapshot replaced = loaded(kMe, doc, "editor");
  replaced.document_id = common::Uuid::new_v4().to_string();
  tsr_storage::Snapshot bad_account = loaded(std::nullopt, doc, "editor");
  bad_account.json = R"({"replicaAccount":"nobody"})";
  using Account = std::expected<std::optional<common::Uuid>, std::string>;
  // want holds the refusal text, or true when apply changed the snapshot and false when it was
  // already right. The two "after" fields say what the snapshot holds afterwards, refused or not.
  struct Case {
    const char* name;
    InviteAccess access;
    tsr_storage::Snapshot snapshot;
    std::expected<bool, std::string> want;
    std::string role_after;
    Account account_after;
  };
  // Spells out the error side of the expected type, so that a text in the table is not mistaken
  // for a success value.
  const auto refused = [](std::string_view text) {
    return std::expected<bool, std::string>(std::unexpected(std::string(text)));
  };
  const std::string unreadable = "invalid UUID `nobody` for `replicaAccount`";
  // With a role, the copy must belong to this document and to this account or none; then role and
  // account are filled in. With no role, a copy that was never shared passes even under someone
  // else's account, while one bound to another document or account is still refused. An unbound
  // copy stays unbound when collaboration has ended.
  const Case cases[] = {
      {"a replaced file", editor, replaced, refused(open::kReplaced), "editor", kMe},
      {"no sync state", editor, no_sync, refused(open::kMissingBinding), "", kMe},
      {"another document", editor, loaded(kMe, kOtherDoc.to_string(), "editor"),
       refused(open::kOtherBinding), "editor", kMe},
      {"a copy never shared", editor, loaded(kMe, "", "editor"), refused(open::kOtherBinding),
       "editor", kMe},
      {"another account", editor, loaded(kSomeoneElse, doc, "editor"), refused(open::kOtherAccount),
       "editor", kSomeoneElse},
      {"an account that does not read", editor, bad_account, refused(unreadable), "editor",
       std::unexpected(unreadable)},
      {"a promoted viewer", editor, loaded(kMe, doc, "viewer"), true, "editor", kMe},
      {"an unbound copy", editor, loaded(std::nullopt, doc, "editor"), true, "editor", kMe},
      {"an unbound promoted copy", editor, loaded(std::nullopt, doc, "viewer"), true, "editor",
       kMe},
      {"a bound copy with its role", editor, loaded(kMe, doc, "editor"), false, "editor", kMe},
      {"ended, bound elsewhere", ended, loaded(kSomeoneElse, doc, "viewer"),
       refused(open::kOtherAccount), "viewer", kSomeoneElse},
      {"ended, unbound", ended, loaded(std::nullopt, doc, "viewer"), false, "viewer", std::nullopt},
      {"ended, never shared", ended, loaded(kSomeoneElse, "", "viewer"), false, "viewer",
       kSomeoneElse},
      {"ended, another document", ended, loaded(kMe, kOtherDoc.to_string(), "viewer"),
       refused(open::kOtherBinding), "viewer", kMe},
  };
  for (const Case& c : cases) {
    // apply edits what it is given, so each case works on its own copy. For refusals the checks
    // below show that role and account were left as they were.
    tsr_storage::Snapshot snapshot = c.snapshot;
    EXPECT_EQ(c.access.apply(snapshot), c.want) << c.name;
    // The case without sync state has no role to compare; its role_after is just a filler.
    if (snapshot.sync) {
      EXPECT_EQ(snapshot.sync->role, c.role_after) << c.name;
    }
    // Compares errors too: the unreadable account must give the same text after the refusal as
    // before it.
    EXPECT_EQ(document::storage::replica_account(snapshot.json), c.account_after) << c.name;
  }
  // A copy bound once answers unchanged the next time.
  tsr_storage::Snapshot unbound = loaded(std::nullopt, doc, "editor");
  // The first call writes the account and reports a change. The second finds it there and reports
  // none, so opening a copy repeatedly does not keep marking it as modified.
  ASSERT_EQ(editor.apply(unbound), true);
  EXPECT_EQ(editor.apply(unbound), false);
  // An access not tied to a file skips the file check.
  tsr_storage::Snapshot other_file = replaced;
  // The same snapshot that was refused as a replaced file passes here, since this access never got
  // a file id to compare.
  EXPECT_EQ(InviteAccess(kDoc, kMe, Role::Editor).apply(other_file), false);
}

TEST(OpenInvite, CopyNamesKeepLettersDigitsSpacesDashesAndUnderscores) {
  // One letter over the limit of 70.
  const std::string seventy_one(71, 'a');
  const struct {
    std::string title;
    std::string want;
  } cases[] = {
      {"Roadmap 2027", "Roadmap 2027"},
      {"  Q3: plan/review?  ", "Q3 planreview"},
      {"!!! ... ???", "Document"},
      {"", "Document"},
      {"\u00c9t\u00e9 \u65e5\u672c \u0663", "\u00c9t\u00e9 \u65e5\u672c \u0663"},
      {"a_b-c", "a_b-c"},
      {seventy_one, std::string(70, 'a')},
      {std::string(69, 'b') + "!!" + "cd", std::string(69, 'b') + "c"},
      {std::string(69, ' ') + "xyz", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(open::copy_name(c.title), c.want) << c.title;
}

// Runs the copy cache on real files: initial() plays the relay's first state, preparation() the
// request, and the tests pass them through prepare, write_copy and reuse.
class OpenPrepare : public DocumentFilesTest {
 protected:
  // The relay's first state of a deck with one heading.
  tsr_sync_ui::open::Initial initial(std::string_view heading_text) {
    // A real editor and mirror produce the snapshot, so the copy written from it can be loaded
    // again and its heading compared.
    auto editor = tsr_blocks::Editor::create({heading(1, std::string(heading_text))});
    tsr_model::props::Props props;
    auto mirror = tsr_sync::Mirror::from_stores(editor, props,
                                                tsr_sync::replica_peer_id(common::Uuid::new_v4()));
    EXPECT_TRUE(mirror) << mirror.error().display();
    auto bytes = mirror->snapshot();
    EXPECT_TRUE(bytes) << bytes.error().display();
    tsr_sync_ui::open::Initial out;
    out.document = kDoc.to_string();
    // New on every call, so two copies in one test never share a replica and an expired one can be
    // told apart.
    out.replica = common::Uuid::new_v4().to_string();
    out.role = "editor";
    out.lane = 9;
    out.version = crdt::VersionVector().encode();
    out.snapshot = bytes.value_or(crdt::Bytes{});
    return out;
  }
  // The title here differs from the membership titles in the tests, so a file name shows which of
  // the two was used. expired is the replica the relay no longer accepts, if there is one.
  open::Preparation preparation(std::optional<common::Uuid> expired = std::nullopt) {
    return open::Preparation{"Shared Document", kMe, kDoc, expired};
  }
  // Computes the path without creating it; a test below relies on that to show that a refusal left
  // no folder.
  fs::path folder() { return *open::cache::folder(kMe, kDoc); }
};

TEST_F(OpenPrepare, ANewCopyIsWrittenBoundAndRecordedAndOpensAsItself) {
  const open::cache::Membership membership{Role::Editor, "Road: map!"};
  auto dir = open::cache::prepare(membership, preparation());
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, shared_documents() / kMe.to_string() / kDoc.to_string());
  EXPECT_TRUE(fs::is_directory(*dir));
  // Kept in a variable because its replica id is looked for in the record later.
  const auto first = initial("Launch plan");
  auto picked = open::cache::write_copy(*dir, membership, preparation(), first);
  ASSERT_TRUE(picked) << picked.error();
  ASSERT_TRUE(picked->path);
  // "Road: map!" loses its colon and exclamation mark. The name comes from the membership's title,
  // not from the preparation's "Shared Document".
  EXPECT_EQ(*picked->path, *dir / "Tessarine - Road map.tessarine");
  ASSERT_TRUE(picked->invitation);
  // The invitation carries the file's own id, so opening it later can tell this copy from any
  // other.
  EXPECT_TRUE(picked->invitation->working_copy);
  EXPECT_EQ(picked->invitation->role, Role::Editor);
  EXPECT_EQ(picked->invitation->document, kDoc);
  EXPECT_EQ(picked->invitation->account, kMe);
  // The record names the new file and its replica.
  EXPECT_EQ(open::cache::find_original(*dir, kDoc),
            (open::cache::Found{*picked->path, picked->invitation->copy_document}));
  // reuse() needs the replica on record to recognise a copy whose replica has expired.
  EXPECT_NE(read_text(*dir / "original.json").find(first.replica), std::string::npos);

  auto opened = native::open_invite(*picked->path, picked->invitation);
  ASSERT_TRUE(opened) << opened.error();
  // Role and account were stored when the copy was written, so applying the invitation on opening
  // finds nothing to change.
  EXPECT_FALSE(opened->modified) << "written with its role and account";
  EXPECT_EQ(opened->editor.blocks().back().text, "Launch plan");
  EXPECT_EQ(document::storage::replica_account(stored_json(*picked->path)), kMe);

  // The same name again gets a fresh UUID.
  auto second = open::cache::write_copy(*dir, membership, preparation(), initial("Again"));
  ASSERT_TRUE(second) << second.error();
  const std::string name = second->path->filename().string();
  // The pattern asks for a version 4 UUID: a 4 opens the third group, and one of 8, 9, a or b
  // opens the fourth. The first copy keeps the plain name and is not overwritten.
  EXPECT_TRUE(std::regex_match(
      name, std::regex("Tessarine - Road map - [0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                       "[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.tessarine")))
      << name;
  // Nothing of "?!" survives the clean-up, so the fallback name is used. It is not taken yet in
  // this folder, hence no UUID.
  const open::cache::Membership punctuation{Role::Viewer, "?!"};
  auto plain = open::cache::write_copy(*dir, punctuation, preparation(), initial("x"));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->path->filename(), "Tessarine - Document.tessarine");
}

TEST_F(OpenPrepare, ACopyIsReusedUnlessItsReplicaExpiredAndEndedCollaborationNeedsOne) {
  const open::cache::Membership editor{Role::Editor, "Deck"};
  const open::cache::Membership ended{std::nullopt, "Deck"};
  // Ended with nothing on this device.
  auto none = open::cache::prepare(ended, preparation());
  ASSERT_FALSE(none);
  // With collaboration ended there is no first state to fetch, so a device without a copy gets an
  // error at once.
  EXPECT_EQ(none.error(), open::kNoSavedCopy);
  EXPECT_FALSE(fs::exists(folder()));

  auto dir = open::cache::prepare(editor, preparation());
  ASSERT_TRUE(dir) << dir.error();
  // Two layers: the outer one reports a failure, the inner one whether a copy was found. An empty
  // folder is a success holding nothing, which tells the caller to make a new copy.
  auto empty = open::cache::reuse(*dir, editor, preparation());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, std::nullopt) << "an empty folder has nothing to reuse";
  const auto first = initial("Deck");
  auto written = open::cache::write_copy(*dir, editor, preparation(), first);
  ASSERT_TRUE(written) << written.error();

  auto again = open::cache::reuse(*dir, editor, preparation());
  ASSERT_TRUE(again) << again.error();
  ASSERT_TRUE(*again);
  EXPECT_EQ((*again)->path, written->path);
  // The invitation rebuilt from the record equals the one from writing, so a reused copy passes
  // the same checks as a new one.
  EXPECT_EQ((*again)->invitation, written->invitation);

  // The copy bound to the replica the relay expired is not reused.
  const auto expired = *common::Uuid::parse(first.replica);
  // Finding nothing here is not an error either: the caller goes on to fetch a new copy under a
  // new replica.
  auto skipped = open::cache::reuse(*dir, editor, preparation(expired));
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_EQ(*skipped, std::nullopt);
  // Some other replica has expired, which must not cost this copy its reuse.
  auto other_expired = open::cache::reuse(*dir, editor, preparation(common::Uuid::new_v4()));
  ASSERT_TRUE(other_expired && *other_expired);

  // Ended: the saved copy opens with no role, even under the expired replica.
  ASSERT_TRUE(open::cache::prepare(ended, preparation()));
  // The expired replica would rule the copy out for an editor, but with collaboration ended
  // nothing is sent under it any more, and the copy is all that is left to open.
  auto kept = open::cache::reuse(*dir, ended, preparation(expired));
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_TRUE(*kept);
  EXPECT_EQ((*kept)->invitation->role, std::nullopt);
  auto opened = native::open_invite(*(*kept)->path, (*kept)->invitation);
  ASSERT_TRUE(opened) << opened.error();
  // With no role to write, opening leaves the file's contents unchanged.
  EXPECT_FALSE(opened->modified);
}

TEST_F(OpenPrepare, AnotherFileInThePreparedCopysPlaceOrACopiedCopyIsRefused) {
  const open::cache::Membership editor{Role::Editor, "Deck"};
  auto dir = open::cache::prepare(editor, preparation());
  ASSERT_TRUE(dir);
  auto written = open::cache::write_copy(*dir, editor, preparation(), initial("Deck"));
  ASSERT_TRUE(written) << written.error();
  // Another file copied over the prepared one.
  auto other = open::cache::write_copy(*dir, editor, preparation(), initial("Other"));
  ASSERT_TRUE(other) << other.error();
  // The path still matches the invitation, but the contents are now those of the second copy, so a
  // check of the path alone would let it through.
  fs::copy_file(*other->path, *written->path, fs::copy_options::overwrite_existing);
  auto opened = native::open_invite(*written->path, written->invitation);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), native::kNotOriginal) << "the copy's marks name the other file";
  // A copy of the file elsewhere is not the prepared copy either.
  auto moved = open::cache::write_copy(*dir, editor, preparation(), initial("Moved"));
  ASSERT_TRUE(moved);
  const fs::path elsewhere = path("elsewhere.tessarine");
  // The reverse case: the contents are the prepared copy's, byte for byte, and just the place
  // differs. Both must fit for the invitation to hold.
  fs::copy_file(*moved->path, elsewhere);
  auto refused = native::open_invite(elsewhere, moved->invitation);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), native::kNotOriginal);
}

}  // namespace
}  // namespace tessarine::testing::open_copies
