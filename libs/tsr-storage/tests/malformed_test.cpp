// Every kind of damaged or foreign file, and the operation that must refuse it.
#include <sqlite3.h>

#include <functional>

#include "test_support.hpp"

namespace tsr_storage::testing {
namespace {

// Raw access that bypasses the store's own checks, to build damaged files.
void raw(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

enum class Refuses { Open, Load, ReadAsset };

struct Case {
  std::string_view name;
  bool with_sync;
  std::function<void(const fs::path&)> damage;
  Refuses operation;
  std::string_view want;
};

std::function<void(const fs::path&)> sql(std::string text) {
  return [text](const fs::path& file) { raw(file, text); };
}

const std::string kChunk = "(SELECT hash FROM assets WHERE id = 'pic')";

TEST_F(StoreTest, MalformedFilesAreRefusedByTheRightOperation) {
  const Case cases[] = {
      {"plain database", false, sql("PRAGMA application_id = 0"), Refuses::Open,
       "this SQLite file is not a Tessarine document"},
      {"version 3", false, sql("PRAGMA user_version = 3"), Refuses::Open,
       "unsupported Tessarine document version 3"},
      {"wal mode", false, sql("PRAGMA journal_mode = WAL"), Refuses::Open,
       "invalid Tessarine document: expected a standalone database in DELETE journal mode"},
      {"extra index", false, sql("CREATE INDEX extra ON assets(filename)"), Refuses::Open,
       "invalid Tessarine document: unexpected database schema"},
      {"extra trigger", false,
       sql("CREATE TRIGGER t AFTER INSERT ON assets BEGIN SELECT 1; END"), Refuses::Open,
       "invalid Tessarine document: unexpected database schema"},
      {"version 1 with sync_state", true, sql("PRAGMA user_version = 1"), Refuses::Open,
       "invalid Tessarine document: unexpected database schema"},
      {"version 2 without sync_state", false, sql("PRAGMA user_version = 2"), Refuses::Open,
       "invalid Tessarine document: missing database table"},
      {"upper-case id", false, sql("UPDATE document SET document_id = upper(document_id)"), Refuses::Load,
       "invalid Tessarine document: invalid document identity"},
      {"revision 0", false,
       sql("PRAGMA ignore_check_constraints = ON; UPDATE document SET revision = 0"), Refuses::Load,
       "invalid Tessarine document: invalid revision"},
      {"json array", false, sql("UPDATE document SET json = '[1,2]'"), Refuses::Load,
       "invalid Tessarine document: editor data must be a JSON object"},
      {"oversized json", false,
       sql("UPDATE document SET json = '{\"a\":\"' || replace(hex(zeroblob(8388604)), '00', 'xx') || "
           "'x' || '\"}'"),
       Refuses::Load, "invalid Tessarine document: editor data exceeds the size limit"},
      {"empty snapshot", true,
       sql("PRAGMA ignore_check_constraints = ON; UPDATE sync_state SET snapshot = x''"), Refuses::Load,
       "invalid Tessarine document: invalid sync state"},
      {"lane 0 editor", true,
       sql("PRAGMA ignore_check_constraints = ON; UPDATE sync_state SET role = 'editor'"), Refuses::Load,
       "invalid Tessarine document: invalid sync state"},
      {"no sync row", true, sql("DELETE FROM sync_state"), Refuses::Load,
       "invalid Tessarine document: missing sync state"},
      {"missing chunk", false, sql("DELETE FROM asset_chunks WHERE chunk_index = 1"), Refuses::ReadAsset,
       "asset \"pic\" has invalid metadata or bytes"},
      {"oversized chunk", false,
       sql("UPDATE asset_chunks SET bytes = zeroblob(length(bytes) + 1) WHERE chunk_index = 1"), Refuses::ReadAsset,
       "asset \"pic\" has invalid metadata or bytes"},
      {"changed bytes", false,
       sql("UPDATE asset_chunks SET bytes = zeroblob(length(bytes)) WHERE chunk_index = 1"),
       Refuses::ReadAsset, "asset \"pic\" has invalid metadata or bytes"},
      {"text chunk", false,
       [](const fs::path& file) {
         // The strict table would refuse text, so declare it without STRICT first.
         raw(file,
             "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'STRICT, ', '') "
             "WHERE name = 'asset_chunks'");
         raw(file, "UPDATE asset_chunks SET bytes = CAST(bytes AS TEXT) WHERE chunk_index = 0");
       },
       Refuses::ReadAsset, "asset \"pic\" has invalid metadata or bytes"},
      {"long asset id", false,
       sql("PRAGMA foreign_keys = OFF; UPDATE assets SET id = hex(zeroblob(513)) || 'x'"), Refuses::Load,
       ""},
  };
  const SyncState sync = local_sync();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = path(std::string(c.name) + ".tessarine");
    create(file, "{}", {memory_asset("pic", bytes(1048576 + 10))}, c.with_sync ? &sync : nullptr);
    c.damage(file);
    auto store = Store::open(file);
    if (c.operation == Refuses::Open) {
      ASSERT_FALSE(store);
      EXPECT_EQ(store.error().display(), c.want);
      continue;
    }
    ASSERT_TRUE(store) << store.error().display();
    auto loaded = store->load();
    if (c.operation == Refuses::Load) {
      ASSERT_FALSE(loaded);
      if (c.want.empty()) {
        EXPECT_EQ(loaded.error().kind(), native::ErrorKind::InvalidAsset);
      } else {
        EXPECT_EQ(loaded.error().display(), c.want);
      }
      continue;
    }
    ASSERT_TRUE(loaded) << "a damaged asset does not stop the load: " << loaded.error().display();
    auto read = store->read_asset("pic", 1 << 30);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), c.want);
    auto verified = store->verify();
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().display(), c.want);
  }
}

TEST_F(StoreTest, TheAssetDirectoryHoldsAtMost65536Assets) {
  const auto file = path("many.tessarine");
  create(file, "{}", {memory_asset("a", bytes(4))});
  // 65,535 more rows sharing the one blob make 65,536.
  raw(file,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65535) "
      "INSERT INTO assets SELECT 'x' || i, 'f', 'image/png', (SELECT hash FROM assets) FROM n");
  {
    auto store = Store::open(file);
    ASSERT_TRUE(store);
    auto loaded = store->load();
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(loaded->assets.size(), 65536u);
  }
  raw(file, "INSERT INTO assets SELECT 'y', 'f', 'image/png', hash FROM assets LIMIT 1");
  auto store = Store::open(file);
  ASSERT_TRUE(store);
  auto loaded = store->load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().display(), "invalid Tessarine document: too many assets");
}

}  // namespace
}  // namespace tsr_storage::testing
