// The original working copy cache: the record's two forms, writing it by
// rename, and finding a copy through the record (by its path, by its marks
// after a rename, refused after a replacement) or, without a record, the
// first acceptable copy of the folder.
#include <gtest/gtest.h>

#include "document_test_support.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/sync/open/cache.hpp"

namespace tessarine::testing {
namespace {

namespace cache = tessarine::sync::open::cache;
namespace native = document::storage::native;

const common::Uuid kAccount = *common::Uuid::parse("3b7e8a52-7a1f-4c6e-9d2b-5f0e1c2d3a4b");
const common::Uuid kOtherAccount = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
// The cloud's id for the shared document. It is distinct from the document_id that each copy's
// file receives when it is saved.
const common::Uuid kShared = *common::Uuid::parse("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");

class ShareCache : public DocumentFilesTest {
 protected:
  // What a test needs to recognise a copy again: where it lies, the replica id written into its
  // sync state, and the file's own document id.
  struct Copy {
    fs::path path;
    common::Uuid replica;
    common::Uuid document_id;
  };
  // A working copy of the shared document made by this installation (or the
  // one given), bound to the account given, marked with its file's stamp.
  Copy copy(const fs::path& file, std::optional<common::Uuid> account = std::nullopt,
            std::optional<common::Uuid> installation = std::nullopt) {
    // Fresh for every copy, so two copies made at the same path still differ in their marks.
    const common::Uuid replica = common::Uuid::new_v4();
    tsr_storage::SyncState sync;
    sync.cloud_document_id = kShared.to_string();
    sync.replica_id = replica.to_string();
    sync.lane = 3;
    sync.role = "editor";
    sync.snapshot = {1, 2, 3};
    // By default the copy belongs to this installation. Passing another id makes a copy that looks
    // as if it had been brought over from elsewhere.
    const auto here = installation ? *installation : *native::installation_id();
    const std::string origin = native::replica_origin(here, replica.to_string());
    // The object is left without its closing brace. The first save closes it as it is, and the
    // second appends the file stamp before closing it.
    std::string json = R"({"replicaOrigin":")" + origin + "\"";
    if (account) json += R"(,"replicaAccount":")" + account->to_string() + "\"";
    fs::create_directories(file.parent_path());
    auto made = tsr_storage::native::Store::save_new(file, {json + "}", &sync}, {});
    EXPECT_TRUE(made) << made.error().display();
    // The stamp is taken from the file on disk, so it can't be part of the first save. Hence the
    // sequence of saving, stamping, reopening and committing the same properties with the stamp
    // added.
    auto stamp = tsr_storage::native::replica_file_stamp(file, origin);
    auto store = tsr_storage::native::Store::open(file);
    EXPECT_TRUE(store && stamp);
    // Commits on top of the revision that save_new returned, as nothing else has written to the
    // file in between.
    auto marked = store->commit(made->document_id, made->revision,
                                {json + R"(,"replicaFile":")" + *stamp + "\"}", &sync}, {});
    EXPECT_TRUE(marked) << marked.error().display();
    return Copy{file, replica, *common::Uuid::parse(made->document_id)};
  }
  fs::path folder() { return *cache::folder(kAccount, kShared); }
};

TEST_F(ShareCache, TheRecordIsCompactAndReplacedByRename) {
  EXPECT_EQ(folder(), shared_documents() / kAccount.to_string() / kShared.to_string());
  const common::Uuid replica = common::Uuid::new_v4();
  const common::Uuid own = common::Uuid::new_v4();
  ASSERT_TRUE(cache::write_original(folder(), path("Deck.tessarine"), replica, own));
  // Compared as exact text, so the order of the fields and the absence of spaces are part of what
  // is checked.
  EXPECT_EQ(read_text(folder() / "original.json"),
            R"({"path":")" + path("Deck.tessarine").string() + R"(","replica":")" +
                replica.to_string() + R"(","document_id":")" + own.to_string() + R"("})");
  // The second write replaces the first record completely, and an absent document id is written as
  // null, not left out.
  ASSERT_TRUE(cache::write_original(folder(), path("Other.tessarine"), replica, std::nullopt));
  EXPECT_EQ(read_text(folder() / "original.json"),
            R"({"path":")" + path("Other.tessarine").string() + R"(","replica":")" +
                replica.to_string() + R"(","document_id":null})");
  // Nothing but the record may remain, so a temporary file used for the rename would fail here.
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"original.json"});
}

TEST_F(ShareCache, RecordForms) {
  const std::string replica = common::Uuid::new_v4().to_string();
  // The short form is a JSON string holding only the path. It is read into the string alternative
  // of the result, while the object form gives Marked.
  auto bare = cache::read_record(R"("/a/b.tessarine")");
  ASSERT_TRUE(bare);
  EXPECT_EQ(std::get<std::string>(*bare), "/a/b.tessarine");
  auto no_id = cache::read_record(R"({"path":"/a","replica":")" + replica + R"("})");
  ASSERT_TRUE(no_id);
  EXPECT_EQ(std::get<cache::Marked>(*no_id).document_id, std::nullopt);
  // A path without a replica, a replica without a path, and an array. All three fit neither form
  // and must give the same message.
  for (const std::string& bad :
       std::vector<std::string>{R"({"path":"/a"})", R"({"replica":")" + replica + R"("})", "[1]"}) {
    auto read = cache::read_record(bad);
    ASSERT_FALSE(read) << bad;
    EXPECT_EQ(read.error(), "data did not match any variant of untagged enum OriginalWorkingCopy");
  }
}

TEST_F(ShareCache, TheRecordedCopyIsFoundByItsPathOrItsMarks) {
  const Copy c = copy(path("mine/Deck.tessarine"));
  ASSERT_TRUE(cache::write_original(folder(), c.path, c.replica, c.document_id));
  // The file is still at the recorded path, so this is the direct case.
  EXPECT_EQ(cache::find_original(folder(), kShared), (cache::Found{c.path, c.document_id}));
  // Renamed within its folder: found by its marks.
  fs::rename(c.path, path("mine/Deck (renamed).TESSARINE"));
  // The new name also has its extension in capitals, so the search through the folder must not
  // depend on the case of the extension.
  EXPECT_EQ(cache::find_original(folder(), kShared),
            (cache::Found{path("mine/Deck (renamed).TESSARINE"), c.document_id}));
}

TEST_F(ShareCache, AReplacedFileYieldsNothing) {
  const Copy c = copy(path("mine/Deck.tessarine"));
  ASSERT_TRUE(cache::write_original(folder(), c.path, c.replica, c.document_id));
  fs::remove(c.path);
  // Same path and same shared document, but a new replica and a new document id. The path alone
  // must not be enough when the record holds marks.
  const Copy replaced = copy(path("mine/Deck.tessarine"));
  // If the two ids were equal, the check below would prove nothing.
  ASSERT_NE(replaced.document_id, c.document_id);
  EXPECT_EQ(cache::find_original(folder(), kShared), std::nullopt);
}

TEST_F(ShareCache, ABarePathRecordIsHonoured) {
  const Copy c = copy(path("mine/Deck.tessarine"));
  fs::create_directories(folder());
  write_text(folder() / "original.json", "\"" + c.path.string() + "\"");
  // The bare record has no document id, so the one returned has to come from the file itself.
  EXPECT_EQ(cache::find_original(folder(), kShared), (cache::Found{c.path, c.document_id}));
  // A record of another shared document's copy is not this one's.
  const common::Uuid elsewhere = common::Uuid::new_v4();
  EXPECT_EQ(cache::find_original(folder(), elsewhere), std::nullopt);
}

TEST_F(ShareCache, WithoutARecordTheFirstAcceptableCopyInListingOrderWins) {
  // Stands for a second installation. Its copy below has the right account and is still not
  // acceptable.
  const common::Uuid stranger = common::Uuid::new_v4();
  (void)copy(folder() / "Tessarine - Deck - other account.tessarine", kOtherAccount);
  (void)copy(folder() / "Tessarine - Deck - other install.tessarine", kAccount, stranger);
  // Two acceptable copies: one bound to the account with its extension in capitals, and one bound
  // to no account at all.
  const Copy upper = copy(folder() / "Tessarine - Deck.TESSARINE", kAccount);
  const Copy unbound = copy(folder() / "Tessarine - Deck - 2.tessarine");
  write_text(folder() / "notes.txt", "x");
  // The order of a directory listing is unspecified, so the test lists the folder itself and
  // expects whichever acceptable copy comes first there.
  std::vector<cache::Found> acceptable;
  for (const auto& entry : fs::directory_iterator(folder())) {
    if (entry.path() == upper.path) acceptable.push_back({upper.path, upper.document_id});
    if (entry.path() == unbound.path) acceptable.push_back({unbound.path, unbound.document_id});
  }
  ASSERT_EQ(acceptable.size(), 2u);
  auto found = cache::find_uncatalogued_original(folder(), kShared, kAccount);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, acceptable.front());
  // Only the account's and the installation's copies count.
  fs::remove(upper.path);
  fs::remove(unbound.path);
  found = cache::find_uncatalogued_original(folder(), kShared, kAccount);
  ASSERT_TRUE(found);
  // Finding no copy is a success with an empty result. A folder that can't be listed is an error,
  // as the last line shows.
  EXPECT_EQ(*found, std::nullopt);
  EXPECT_FALSE(cache::find_uncatalogued_original(path("missing"), kShared, kAccount));
}

}  // namespace
}  // namespace tessarine::testing
