// A saver killed at random moments never leaves a damaged document: the file
// always holds one whole saved version.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <thread>

#include "blake3/blake3.hpp"
#include "test_support.hpp"

namespace tsr_storage::testing {
namespace {

std::string json_of(int k) { return "{\"v\":" + std::to_string(k) + "}"; }
std::string asset_id(int k) { return "a" + std::to_string(k); }
std::size_t asset_size(int k) { return 3000 + static_cast<std::size_t>(k % 7) * 400000; }

class KillTest : public StoreTest {
 protected:
  // The child: saves versions first, first + 1, ... until it is killed,
  // cycling through the three ways a file is written.
  [[noreturn]] void saver(const fs::path& file, int first) {
    for (int k = first;; ++k) {
      auto asset = std::vector{memory_asset(asset_id(k), bytes(asset_size(k), static_cast<std::uint8_t>(k)))};
      const EditorData data{json_of(k), nullptr};
      switch (k % 3) {
        case 0: {
          auto store = Store::open(file);
          if (!store) _exit(2);
          auto snapshot = store->load();
          if (!snapshot) _exit(3);
          if (!store->commit(snapshot->document_id, snapshot->revision, data, asset)) _exit(4);
          break;
        }
        case 1:
          if (!Store::save_new_replacing(file, data, asset)) _exit(5);
          break;
        default: {
          auto store = Store::open_read_only(file);
          if (!store) _exit(6);
          auto snapshot = store->load();
          if (!snapshot) _exit(7);
          const auto copy = files::parent_folder(file) / "copy.tessarine";
          if (!store->save_copy(copy, snapshot->document_id, snapshot->revision, data, asset,
                                native::Replace::Yes)) {
            _exit(8);
          }
          if (!native::publish_file(copy, file, native::Replace::Yes)) _exit(9);
        }
      }
    }
  }

  // The version the file holds, read with SQLite alone so that nothing of
  // the store tidies the folder; -1 when the file is not whole.
  static int raw_version(const fs::path& file) {
    sqlite3* db = nullptr;
    int k = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
      const bool whole = sqlite3_step(stmt) == SQLITE_ROW &&
                         std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
      sqlite3_finalize(stmt);
      sqlite3_prepare_v2(db, "SELECT json FROM document", -1, &stmt, nullptr);
      if (whole && sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string json(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        if (json.starts_with("{\"v\":")) k = std::stoi(json.substr(5));
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return k;
  }

  // The version the file holds, after checking it is whole.
  int check_whole(const fs::path& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    auto store = Store::open(file);
    EXPECT_TRUE(store) << store.error().display();
    if (!store) return -1;
    auto snapshot = store->verify();
    EXPECT_TRUE(snapshot) << snapshot.error().display();
    if (!snapshot) return -1;
    const int k = std::stoi(snapshot->json.substr(5));
    EXPECT_EQ(snapshot->json, json_of(k));
    bool found = false;
    for (const auto& a : snapshot->assets) {
      if (a.id != asset_id(k)) continue;
      found = true;
      EXPECT_EQ(a.hash, blake3::to_hex(blake3::hash(*bytes(asset_size(k), static_cast<std::uint8_t>(k)))));
    }
    EXPECT_TRUE(found) << "version " << k << " without its asset";
    return k;
  }
};

// The sanitizers slow the saver several times over; the kills come as
// much later so that saves still finish between them.
#ifdef TSR_SANITIZERS
constexpr int kSlowdown = 6;
#else
constexpr int kSlowdown = 1;
#endif

TEST_F(KillTest, AKilledSaverLeavesOneWholeVersion) {
  const auto file = path("deck.tessarine");
  create(file, json_of(0), {memory_asset(asset_id(0), bytes(asset_size(0), 0))});
  std::mt19937 random(20261219);
  int version = 0;
  // Twelve kills at least; on a loaded machine a save may not finish before
  // any of them, so rounds go on with longer lives until one has.
  for (int round = 0; round < 12 || (version == 0 && round < 48); ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) saver(file, version + 1);
    const int stretch = 1 + round / 12;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSlowdown * stretch * (5 + random() % 60)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself with " << WEXITSTATUS(status);
    const int now = check_whole(file);
    ASSERT_GE(now, version) << "round " << round;
    version = now;
    std::size_t temporaries = 0;
    for (const auto& name : leftovers()) {
      if (name.ends_with(".tmp")) ++temporaries;
      fs::remove(dir_ / name);  // the next round starts clean
    }
    EXPECT_LE(temporaries, 1u) << "round " << round;
  }
  EXPECT_GT(version, 0) << "the saver never finished a save";
  std::printf("%d versions saved across the kills\n", version);
}

// A commit killed after it began writing leaves a hot journal. Opening
// read-only still reads the last whole version, and changes neither the
// file nor its journal: the next writable open rolls back as before.
TEST_F(KillTest, AReadOnlyOpenReadsPastAKilledCommitWithoutWriting) {
  const auto file = path("deck.tessarine");
  create(file, json_of(0), {memory_asset(asset_id(0), bytes(3'000'000, 0))});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A tiny page cache spills the changes into the file before the commit.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(2);
    if (sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; DELETE FROM asset_chunks; UPDATE document SET json = '{\"v\":1}'",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      _exit(3);
    _exit(0);  // killed before COMMIT: nothing of SQLite's cleanup runs
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const fs::path journal = file.string() + "-journal";
  ASSERT_TRUE(fs::exists(journal)) << "the killed commit left no journal";
  const auto read_all = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string file_before = read_all(file);
  const std::string journal_before = read_all(journal);
  const auto recovery_folders = [] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
      n += entry.path().filename().string().starts_with("tessarine-recover-") ? 1 : 0;
    return n;
  };
  const std::size_t folders_before = recovery_folders();
  {  // SQLite alone cannot read the file read-only now.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(db, "SELECT count(*) FROM document", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_extended_errcode(db), SQLITE_READONLY_ROLLBACK);
    sqlite3_close(db);
  }

  {
    auto store = Store::open_read_only(file);
    ASSERT_TRUE(store) << store.error().display();
    auto snapshot = store->verify();
    ASSERT_TRUE(snapshot) << snapshot.error().display();
    EXPECT_EQ(snapshot->json, json_of(0));
    ASSERT_EQ(snapshot->assets.size(), 1u);
    EXPECT_EQ(snapshot->assets[0].hash, blake3::to_hex(blake3::hash(*bytes(3'000'000, 0))));
  }
  EXPECT_TRUE(read_all(file) == file_before) << "the read-only open wrote the document";
  EXPECT_TRUE(read_all(journal) == journal_before) << "the read-only open touched the journal";
  EXPECT_EQ(recovery_folders(), folders_before) << "the private copy was left behind";
  auto writable = Store::open(file);
  ASSERT_TRUE(writable) << writable.error().display();
  auto snapshot = writable->verify();
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  EXPECT_EQ(snapshot->json, json_of(0));
  EXPECT_FALSE(fs::exists(journal)) << "the writable open rolled the journal back";
}

// A stand-in for another program saving beside the document: a child that
// holds a temporary of its own until it is killed.
struct Holder {
  pid_t pid = -1;
  fs::path temporary;

  explicit Holder(const fs::path& folder) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      auto temp = files::TempFile::create_in(folder, ".tessarine-", ".tmp");
      const std::string name = temp ? temp->path().filename().string() : std::string();
      if (::write(pipe_fds[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) _exit(1);
      ::close(pipe_fds[1]);
      ::pause();
      _exit(0);
    }
    ::close(pipe_fds[1]);
    char name[64] = {};
    const ssize_t got = pid > 0 ? ::read(pipe_fds[0], name, sizeof name - 1) : 0;
    ::close(pipe_fds[0]);
    if (got > 0) temporary = folder / std::string(name, static_cast<std::size_t>(got));
  }
  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~Holder() { stop(); }
};

// Temporaries and journals of killed savers pile up until the next save,
// which removes them all except the one a live process holds.
TEST_F(KillTest, TheNextSaveRemovesWhatKilledSaversLeft) {
  const auto file = path("deck.tessarine");
  create(file, json_of(0), {memory_asset(asset_id(0), bytes(asset_size(0), 0))});
  Holder holder(dir_);
  ASSERT_FALSE(holder.temporary.empty()) << "the holder made no temporary";
  const std::string held = holder.temporary.filename().string();
  const auto ours = [&] {
    std::vector<std::string> names;
    for (const auto& name : leftovers())
      if (name != held) names.push_back(name);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const auto name = entry.path().filename().string();
      if (name.ends_with("-journal") && !name.starts_with(".tessarine-")) names.push_back(name);
    }
    return names;
  };

  std::mt19937 random(20261220);
  int version = 0;
  std::size_t most_left = 0;
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) saver(file, version + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 90));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself with " << WEXITSTATUS(status);
    const int now = raw_version(file);
    ASSERT_GE(now, version) << "round " << round << ": the document is not whole or went back";
    version = now;
    most_left = std::max(most_left, ours().size());
    ASSERT_TRUE(fs::exists(holder.temporary)) << "round " << round;
  }
  std::printf("%zu leftovers at most across the kills, at version %d\n", most_left, version);

  {  // One ordinary save.
    auto store = Store::open(file);
    ASSERT_TRUE(store) << store.error().display();
    auto snapshot = store->load();
    ASSERT_TRUE(snapshot) << snapshot.error().display();
    const int next = version + 1;
    const std::vector asset{memory_asset(asset_id(next), bytes(asset_size(next), static_cast<std::uint8_t>(next)))};
    ASSERT_TRUE(store->commit(snapshot->document_id, snapshot->revision, EditorData{json_of(next), nullptr}, asset));
  }
  EXPECT_EQ(check_whole(file), version + 1);
  EXPECT_EQ(ours(), std::vector<std::string>{}) << "a dead saver's temporary or journal is left";
  EXPECT_TRUE(fs::exists(holder.temporary)) << "the live process's temporary was removed";

  // Once its holder is gone, that one goes at the next open too.
  holder.stop();
  ASSERT_TRUE(Store::open(file));
  EXPECT_FALSE(fs::exists(holder.temporary));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tsr_storage::testing
