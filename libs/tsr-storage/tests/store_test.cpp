#include <sqlite3.h>
#include <sys/stat.h>

#include "blake3/blake3.hpp"
#include "test_support.hpp"

namespace tsr_storage::testing {
namespace {

using native::ErrorKind;

TEST(DocumentId, OnlyTheCanonicalFormIsValid) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"6f1c2b44-5d6e-4f70-8a91-b2c3d4e5f607", true},
      {"6F1C2B44-5D6E-4F70-8A91-B2C3D4E5F607", false},  // upper case
      {"{6f1c2b44-5d6e-4f70-8a91-b2c3d4e5f607}", false},
      {"6f1c2b445d6e4f708a91b2c3d4e5f607", false},
      {"6f1c2b44-5d6e-3f70-8a91-b2c3d4e5f607", false},  // version 3
      {"6f1c2b44-5d6e-4f70-ca91-b2c3d4e5f607", false},  // not the RFC variant
      {"6f1c2b44-5d6e-4f70-8a91-b2c3d4e5f60g", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_document_id(c.text), c.valid) << c.text;
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(valid_document_id(new_document_id()));
}

TEST_F(StoreTest, NewFileRoundTripsThroughLoad) {
  const auto file = path("deck.tessarine");
  auto picture = bytes(3000);
  auto version = create(file, R"({"b":1,"a":2})", {memory_asset("pic", picture)});
  EXPECT_EQ(version.revision, 1u);
  EXPECT_TRUE(valid_document_id(version.document_id));
  EXPECT_TRUE(leftovers().empty());

  auto store = Store::open(file);
  ASSERT_TRUE(store) << store.error().display();
  auto snapshot = store->verify();
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  EXPECT_EQ(snapshot->document_id, version.document_id);
  EXPECT_EQ(snapshot->revision, 1u);
  EXPECT_EQ(snapshot->json, R"({"b":1,"a":2})") << "stored byte for byte";
  ASSERT_EQ(snapshot->assets.size(), 1u);
  EXPECT_EQ(snapshot->assets[0].hash, blake3::to_hex(blake3::hash(*picture)));
  EXPECT_FALSE(snapshot->sync);
  auto read = store->read_asset("pic", 3000);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *picture);

  auto again = Store::save_new(file, EditorData{"{}", nullptr}, {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().io_code(), std::errc::file_exists);
}

TEST_F(StoreTest, ChunksAreOneMebibyteAndBlobsAreShared) {
  const auto file = path("deck.tessarine");
  auto exact = bytes(1048576, 1), over = bytes(1048577, 2);
  create(file, "{}",
         {memory_asset("exact", exact), memory_asset("over", over), memory_asset("twin", exact),
          memory_asset("empty", bytes(0))});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  auto count = [&](const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    sqlite3_step(stmt);
    auto n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
  };
  const auto hash = [](const auto& data) { return blake3::to_hex(blake3::hash(*data)); };
  EXPECT_EQ(count("SELECT count(*) FROM asset_chunks WHERE hash = '" + hash(exact) + "'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM asset_chunks WHERE hash = '" + hash(over) + "'"), 2);
  EXPECT_EQ(count("SELECT length(bytes) FROM asset_chunks WHERE chunk_index = 1"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM asset_blobs"), 3) << "twins share a blob";
  EXPECT_EQ(count("SELECT count(*) FROM assets"), 4);
  sqlite3_close(db);

  auto store = Store::open_read_only(file);
  ASSERT_TRUE(store);
  auto empty = store->read_asset("empty", 0);
  ASSERT_TRUE(empty) << empty.error().display();
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(store->verify());
}

TEST_F(StoreTest, ReadAssetHonoursTheLimit) {
  const auto file = path("deck.tessarine");
  create(file, "{}", {memory_asset("a\"b", bytes(100))});
  auto store = Store::open_read_only(file);
  ASSERT_TRUE(store);
  auto refused = store->read_asset("a\"b", 99);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "asset \"a\\\"b\" is too large to read into memory");
  EXPECT_TRUE(store->read_asset("a\"b", 100));
  auto missing = store->read_asset("none", 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "asset \"none\" does not exist");
}

TEST_F(StoreTest, OpeningAMissingPathCreatesNothing) {
  const auto file = path("missing.tessarine");
  auto store = Store::open(file);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind(), ErrorKind::Sqlite);
  EXPECT_TRUE(store.error().display().starts_with("SQLite: ")) << store.error().display();
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(StoreTest, CommitChecksTheRevision) {
  const auto file = path("deck.tessarine");
  auto v1 = create(file);
  auto store = Store::open(file);
  ASSERT_TRUE(store);
  auto v2 = store->commit(v1.document_id, 1, EditorData{R"({"x":1})", nullptr}, {});
  ASSERT_TRUE(v2) << v2.error().display();
  EXPECT_EQ(*v2, (DocumentVersion{v1.document_id, 2}));
  auto stale = store->commit(v1.document_id, 1, EditorData{R"({"x":2})", nullptr}, {});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().display(), "the document changed on disk (expected revision 1, found 2)");
  auto other = store->commit(new_document_id(), 2, EditorData{"{}", nullptr}, {});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind(), ErrorKind::Replaced);
  auto not_object = store->commit(v1.document_id, 2, EditorData{"[1]", nullptr}, {});
  ASSERT_FALSE(not_object);
  EXPECT_EQ(not_object.error().display(), "invalid Tessarine document: editor data must be a JSON object");
  EXPECT_EQ(store->editor_json().value_or(""), R"({"x":1})");
}

TEST_F(StoreTest, AStoredAssetIdIsNeverRewritten) {
  const auto file = path("deck.tessarine");
  auto v1 = create(file, "{}", {memory_asset("pic", bytes(10, 1))});
  auto store = Store::open(file);
  ASSERT_TRUE(store);
  std::vector<AssetInput> inputs = {memory_asset("pic", bytes(10, 2)), memory_asset("new", bytes(5, 3))};
  ASSERT_TRUE(store->commit(v1.document_id, 1, EditorData{"{}", nullptr}, inputs));
  EXPECT_EQ(store->read_asset("pic", 100).value(), *bytes(10, 1));
  EXPECT_EQ(store->read_asset("new", 100).value(), *bytes(5, 3));
}

TEST_F(StoreTest, SyncStateUpgradesTheFileInsideTheSave) {
  const auto file = path("deck.tessarine");
  auto v1 = create(file);
  auto store = Store::open(file);
  ASSERT_TRUE(store);
  auto receipt = store->save_receipt();
  ASSERT_TRUE(receipt);
  EXPECT_FALSE(receipt->replica_id);
  EXPECT_FALSE(store->collaboration_replica("x").value());

  const SyncState sync = local_sync();
  ASSERT_TRUE(store->commit(v1.document_id, 1, EditorData{"{}", &sync}, {}));
  auto snapshot = store->load();
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(snapshot->sync);
  EXPECT_EQ(*snapshot->sync, sync);
  EXPECT_EQ(store->save_receipt()->replica_id, sync.replica_id);

  auto without = store->commit(v1.document_id, 2, EditorData{"{}", nullptr}, {});
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().display(),
            "invalid Tessarine document: saving a mirrored document requires its current sync state");
}

TEST_F(StoreTest, AWorkingCopyIsBoundToItsFile) {
  const auto file = path("shared.tessarine");
  const SyncState sync = shared_sync();
  auto v1 = create(file, R"({"replicaOrigin":"install-1","z":1})", {}, &sync);
  {
    auto store = Store::open(file);
    ASSERT_TRUE(store);
    auto marks = store->marked_replica(sync.cloud_document_id, sync.replica_id);
    ASSERT_TRUE(marks && *marks);
    EXPECT_EQ((*marks)->first, "install-1");
    EXPECT_EQ((*marks)->second, native::replica_file_stamp(file, "install-1").value())
        << "the rename into place keeps the stamp";
    EXPECT_EQ(store->collaboration_replica(sync.cloud_document_id).value(), sync.replica_id);
    EXPECT_TRUE(store->commit(v1.document_id, 1, EditorData{R"({"replicaOrigin":"install-1"})", &sync}, {}));
  }
  // A byte copy has another inode, so its stamp no longer matches.
  const auto duplicate = path("duplicate.tessarine");
  fs::copy_file(file, duplicate);
  auto store = Store::open(duplicate);
  ASSERT_TRUE(store);
  auto refused = store->commit(v1.document_id, 2, EditorData{R"({"replicaOrigin":"install-1"})", &sync}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "the file at this path was replaced with another Tessarine document");
}

TEST_F(StoreTest, CopiesGetANewIdentityAndADetachedReplica) {
  const auto file = path("shared.tessarine");
  const SyncState sync = shared_sync();
  auto v1 = create(file, R"({"replicaOrigin":"o","replicaAccount":{"a":1},"k":[1]})",
                   {memory_asset("pic", bytes(50))}, &sync);
  auto store = Store::open_read_only(file);
  ASSERT_TRUE(store);
  const auto copy = path("copy.tessarine");
  const EditorData data{R"({"replicaOrigin":"o","replicaAccount":{"a":1},"k":[1]})", &sync};
  auto kept = store->save_copy_keeping_replica(copy, v1.document_id, 1, data, {}, native::Replace::No);
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().display(), "invalid Tessarine document: a shared working copy is copied as a new replica");

  auto copied = store->save_copy(copy, v1.document_id, 1, data, {}, native::Replace::No);
  ASSERT_TRUE(copied) << copied.error().display();
  EXPECT_NE(copied->document_id, v1.document_id);
  EXPECT_EQ(copied->revision, 2u);
  auto copy_store = Store::open(copy);
  ASSERT_TRUE(copy_store);
  auto snapshot = copy_store->verify();
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  EXPECT_EQ(snapshot->json, R"({"k":[1]})") << "working-copy keys removed, keys sorted";
  ASSERT_TRUE(snapshot->sync);
  EXPECT_EQ(snapshot->sync->lane, 0u);
  EXPECT_TRUE(snapshot->sync->cloud_document_id.empty());
  EXPECT_NE(snapshot->sync->replica_id, sync.replica_id);
  EXPECT_EQ(snapshot->assets.size(), 1u);

  auto onto_itself = store->save_copy(file, v1.document_id, 1, data, {}, native::Replace::Yes);
  ASSERT_FALSE(onto_itself);
  EXPECT_EQ(onto_itself.error().display(), "invalid Tessarine document: Save As destination is the open file");
  auto stale = store->save_copy(path("c2.tessarine"), v1.document_id, 7, data, {}, native::Replace::No);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind(), ErrorKind::Conflict);
  EXPECT_FALSE(fs::exists(path("c2.tessarine")));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(StoreTest, PathAssetsAreReadTwiceAndChecked) {
  const auto source = path("picture.bin");
  {
    std::ofstream out(source, std::ios::binary);
    auto data = bytes(2 * 1048576 + 3);
    out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
  }
  const auto file = path("deck.tessarine");
  create(file, "{}", {AssetInput{"p", "p.bin", "application/octet-stream", AssetSource{AssetSource::Path{source}}}});
  auto store = Store::open_read_only(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->read_asset("p", 1 << 30).value(), *bytes(2 * 1048576 + 3));

  auto folder = Store::save_new(path("d2.tessarine"), EditorData{"{}", nullptr},
                                std::vector{AssetInput{"f", "f", "x/y", AssetSource{AssetSource::Path{dir_}}}});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), ErrorKind::InvalidAsset);
  EXPECT_FALSE(fs::exists(path("d2.tessarine")));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(StoreTest, PublishMovesWithoutReplacing) {
  const auto temp = path("staged.tmp"), destination = path("out.pdf");
  std::ofstream(temp) << "new";
  std::ofstream(destination) << "old";
  auto refused = native::publish_file(temp, destination, native::Replace::No);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().io_code(), std::errc::file_exists);
  ASSERT_TRUE(native::publish_file(temp, destination, native::Replace::Yes));
  std::ifstream in(destination);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
}  // namespace tsr_storage::testing
