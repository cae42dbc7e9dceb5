// Saves under failure: every write, sync, truncate and delete that SQLite or
// the store makes is failed in turn, and the file must always hold the state
// before the save or the state after it, never a mix.
#include <sqlite3.h>

#include <atomic>
#include <cstdio>

#include "test_support.hpp"

namespace tsr_storage::testing {
namespace {

// Exercises saves with one injected failure at a time, counting SQLite's file calls and the
// store's own file operations on the same countdown. A wrapper VFS, registered as SQLite's
// default, forwards to the real one but may first refuse a write, truncate, sync or delete; a hook
// does the same for the store's operations. The retry loop arms the countdown at 1, 2, 3 and so
// on, runs a save, disarms it and then inspects the files. Disarming has to come before the
// inspection, which opens the store through the same wrapper.
std::atomic<int> countdown{0};
std::atomic<bool> failed_remove{false};

// True for the one call that is to fail.
bool fail_now() {
  // Zero means disarmed. With countdown at 3, two calls return false, the third takes it from 1 to
  // 0 and returns true, and later calls pass until it is armed again.
  int left = countdown.load();
  while (left > 0) {
    // A failed exchange reloads left, so the loop retries with the current count and no two
    // threads can claim the same step.
    if (countdown.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}

sqlite3_vfs* real_vfs = nullptr;

// SQLite allocates szOsFile bytes per open file and sees only the base at the front, so base must
// stay the first member for the cast in shim() to hold.
struct ShimFile {
  sqlite3_file base;
  // The real VFS's file object sits directly behind this struct in the same allocation.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }

// Close, reads, locks and queries are forwarded without touching the countdown, so they neither
// fail nor use up a step.
int shim_close(sqlite3_file* f) { return shim(f)->real()->pMethods->xClose(shim(f)->real()); }
int shim_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  return shim(f)->real()->pMethods->xRead(shim(f)->real(), buf, n, at);
}
int shim_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  // The refusal comes before forwarding, so a failed write leaves the file's bytes as they were.
  if (fail_now()) return SQLITE_IOERR_WRITE;
  return shim(f)->real()->pMethods->xWrite(shim(f)->real(), buf, n, at);
}
int shim_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (fail_now()) return SQLITE_IOERR_TRUNCATE;
  return shim(f)->real()->pMethods->xTruncate(shim(f)->real(), size);
}
int shim_sync(sqlite3_file* f, int flags) {
  if (fail_now()) return SQLITE_IOERR_FSYNC;
  return shim(f)->real()->pMethods->xSync(shim(f)->real(), flags);
}
int shim_file_size(sqlite3_file* f, sqlite3_int64* size) {
  return shim(f)->real()->pMethods->xFileSize(shim(f)->real(), size);
}
int shim_lock(sqlite3_file* f, int level) { return shim(f)->real()->pMethods->xLock(shim(f)->real(), level); }
int shim_unlock(sqlite3_file* f, int level) {
  return shim(f)->real()->pMethods->xUnlock(shim(f)->real(), level);
}
int shim_check_reserved(sqlite3_file* f, int* out) {
  return shim(f)->real()->pMethods->xCheckReservedLock(shim(f)->real(), out);
}
int shim_file_control(sqlite3_file* f, int op, void* arg) {
  return shim(f)->real()->pMethods->xFileControl(shim(f)->real(), op, arg);
}
int shim_sector_size(sqlite3_file* f) { return shim(f)->real()->pMethods->xSectorSize(shim(f)->real()); }
int shim_device(sqlite3_file* f) {
  return shim(f)->real()->pMethods->xDeviceCharacteristics(shim(f)->real());
}

// Version 1 methods only: no shared memory, which the DELETE journal mode
// never needs.
const sqlite3_io_methods shim_methods = {
    1,          shim_close,           shim_read,         shim_write,        shim_truncate,
    shim_sync,  shim_file_size,       shim_lock,         shim_unlock,       shim_check_reserved,
    shim_file_control, shim_sector_size, shim_device, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = shim(f);
  int rc = real_vfs->xOpen(real_vfs, name, file->real(), flags, out_flags);
  // SQLite calls xClose whenever pMethods is set, even after a failed open. Copying the real
  // file's null keeps it from closing a file that was never set up.
  file->base.pMethods = file->real()->pMethods ? &shim_methods : nullptr;
  return rc;
}
int shim_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  // In DELETE journal mode removing the journal is what commits, so a failure here strikes the
  // commit point itself.
  if (fail_now()) return SQLITE_IOERR_DELETE;
  return real_vfs->xDelete(real_vfs, name, sync_dir);
}
int shim_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return real_vfs->xAccess(real_vfs, name, flags, out);
}
int shim_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, n, out);
}
void* shim_dl_open(sqlite3_vfs*, const char* name) { return real_vfs->xDlOpen(real_vfs, name); }
void shim_dl_error(sqlite3_vfs*, int n, char* out) { real_vfs->xDlError(real_vfs, n, out); }
void (*shim_dl_sym(sqlite3_vfs*, void* handle, const char* name))(void) {
  return real_vfs->xDlSym(real_vfs, handle, name);
}
void shim_dl_close(sqlite3_vfs*, void* handle) { real_vfs->xDlClose(real_vfs, handle); }
int shim_randomness(sqlite3_vfs*, int n, char* out) { return real_vfs->xRandomness(real_vfs, n, out); }
int shim_sleep(sqlite3_vfs*, int micros) { return real_vfs->xSleep(real_vfs, micros); }
int shim_current_time(sqlite3_vfs*, double* out) { return real_vfs->xCurrentTime(real_vfs, out); }
int shim_last_error(sqlite3_vfs*, int n, char* out) { return real_vfs->xGetLastError(real_vfs, n, out); }
int shim_current_time64(sqlite3_vfs*, sqlite3_int64* out) {
  return real_vfs->xCurrentTimeInt64(real_vfs, out);
}

// SQLite keeps a pointer to this object and links it into its list of VFSes, so it must outlive
// its registration.
sqlite3_vfs shim_vfs = {};

class FaultTest : public StoreTest {
 protected:
  static void SetUpTestSuite() {
    // Must run before the wrapper is registered: afterwards the default would be the wrapper, and
    // each forwarded call would recurse into itself.
    real_vfs = sqlite3_vfs_find(nullptr);
    // Version 2 is the first with xCurrentTimeInt64, set below.
    shim_vfs.iVersion = 2;
    // Room for the wrapper plus whatever the real VFS needs behind it.
    shim_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + real_vfs->szOsFile;
    shim_vfs.mxPathname = real_vfs->mxPathname;
    shim_vfs.zName = "faulty";
    shim_vfs.xOpen = shim_open;
    shim_vfs.xDelete = shim_delete;
    shim_vfs.xAccess = shim_access;
    shim_vfs.xFullPathname = shim_full_pathname;
    shim_vfs.xDlOpen = shim_dl_open;
    shim_vfs.xDlError = shim_dl_error;
    shim_vfs.xDlSym = shim_dl_sym;
    shim_vfs.xDlClose = shim_dl_close;
    shim_vfs.xRandomness = shim_randomness;
    shim_vfs.xSleep = shim_sleep;
    shim_vfs.xCurrentTime = shim_current_time;
    shim_vfs.xGetLastError = shim_last_error;
    shim_vfs.xCurrentTimeInt64 = shim_current_time64;
    // The 1 makes it the default, used by connections that name no VFS.
    sqlite3_vfs_register(&shim_vfs, 1);
  }
  static void TearDownTestSuite() {
    sqlite3_vfs_unregister(&shim_vfs);
    sqlite3_vfs_register(real_vfs, 1);
  }
  void SetUp() override {
    StoreTest::SetUp();
    // An empty error code lets the operation go ahead.
    files::set_fault_hook([](files::Op op) {
      if (!fail_now()) return std::error_code{};
      // Remembered because a temporary whose removal was refused may rightly remain, so the
      // leftovers check is skipped for that run.
      if (op == files::Op::Remove) failed_remove = true;
      return std::make_error_code(std::errc::io_error);
    });
  }

  // The defaulted comparison covers every field, including the order of hashes.
  struct State {
    std::string id;
    std::uint64_t revision;
    std::string json;
    std::vector<std::string> hashes;
    bool operator==(const State&) const = default;
  };

  // Failure to open or verify is recorded as a test failure and yields an empty State with
  // revision 0.
  State state_of(const fs::path& file) {
    auto store = Store::open(file);
    EXPECT_TRUE(store) << store.error().display();
    if (!store) return {};
    auto snapshot = store->verify();
    EXPECT_TRUE(snapshot) << snapshot.error().display();
    if (!snapshot) return {};
    State state{snapshot->document_id, snapshot->revision, snapshot->json, {}};
    for (const auto& a : snapshot->assets) state.hashes.push_back(a.id + ":" + a.hash);
    return state;
  }

  // Runs `save` with the Nth fallible call failing, for N = 1, 2, ... until
  // it succeeds; `reset` restores the starting files before each run.
  template <typename Reset, typename Save, typename Check>
  void fail_each_call(Reset reset, Save save, Check check) {
    for (int n = 1; n < 500; ++n) {
      reset();
      for (const auto& name : leftovers()) fs::remove(dir_ / name);
      failed_remove = false;
      // Armed only after the files are reset, so the count starts with the save's own first call.
      countdown = n;
      auto result = save();
      // If a save makes 40 fallible calls, n = 40 ends at 0 and the fault fired, while n = 41 ends
      // at 1 and nothing failed.
      const bool fault_fired = countdown.load() == 0;
      countdown = 0;
      if (result) {
        EXPECT_FALSE(fault_fired) << "call " << n << " failed but the save reported success";
        // Writing pages, journals and syncs takes many calls; a handful
        // would mean the faults never reached the store.
        EXPECT_GT(n, 10);
        std::printf("save succeeded after %d injected failures\n", n - 1);
        check(n, true);
        return;
      }
      // An error with the countdown still above zero is a genuine failure, so the loop stops.
      ASSERT_TRUE(fault_fired) << "failed without a fault: " << result.error().display();
      const auto kind = result.error().kind();
      EXPECT_TRUE(kind == native::ErrorKind::Sqlite || kind == native::ErrorKind::Io)
          << "call " << n << ": " << result.error().display();
      if (kind == native::ErrorKind::Sqlite) {
        EXPECT_TRUE(result.error().display().starts_with("SQLite: ")) << result.error().display();
      }
      check(n, false);
      if (!failed_remove) {
        const auto left = leftovers();
        EXPECT_TRUE(left.empty()) << "call " << n << " left " << (left.empty() ? "" : left.front());
      }
    }
    FAIL() << "the save never succeeded";
  }
};

TEST_F(FaultTest, CommitIsAllOrNothing) {
  const auto file = path("deck.tessarine"), pristine = path("pristine");
  auto v1 = create(file, R"({"v":1})", {memory_asset("a", bytes(5000, 1))});
  fs::copy_file(file, pristine);
  const State before = state_of(file);
  fail_each_call(
      [&] { fs::copy_file(pristine, file, fs::copy_options::overwrite_existing); },
      [&]() -> native::Result<DocumentVersion> {
        // Opening is part of the save, so its fallible calls are failed in turn too.
        auto store = Store::open(file);
        if (!store) return std::unexpected(store.error());
        return store->commit(v1.document_id, 1, EditorData{R"({"v":2})", nullptr},
                             std::vector{memory_asset("b", bytes(9000, 2))});
      },
      [&](int n, bool succeeded) {
        State now = state_of(file);
        if (succeeded) {
          EXPECT_EQ(now.revision, 2u);
          EXPECT_EQ(now.hashes.size(), 2u);
        } else {
          // An error does not prove the commit was undone, since the fault may come after it took
          // effect. Either whole state passes; revision 2 with one asset does not.
          EXPECT_TRUE(now == before || (now.revision == 2 && now.hashes.size() == 2))
              << "call " << n << " left revision " << now.revision << " with " << now.hashes.size()
              << " assets";
        }
      });
}

using Result = native::Result<DocumentVersion>;

TEST_F(FaultTest, NewFilesAndCopiesNeverDamageTheDestination) {
  const auto file = path("deck.tessarine"), pristine = path("pristine");
  auto v1 = create(file, R"({"v":1})", {memory_asset("a", bytes(200000, 3))});
  fs::copy_file(file, pristine);
  const State old_state = state_of(file);
  const auto target = path("target.tessarine");
  // The target starts each run as an existing document, so both ways of saving have something to
  // replace.
  const auto reset = [&] { fs::copy_file(pristine, target, fs::copy_options::overwrite_existing); };
  const auto check = [&](int n, bool) {
    State now = state_of(target);
    // The new content is recognised by its JSON, and state_of has already verified the file.
    EXPECT_TRUE(now == old_state || now.json == R"({"v":9})") << "call " << n;
  };
  fail_each_call(
      reset,
      [&]() -> Result {
        return Store::save_new_replacing(target, EditorData{R"({"v":9})", nullptr},
                                         std::vector{memory_asset("c", bytes(7000, 4))});
      },
      check);
  fail_each_call(
      reset,
      [&]() -> Result {
        // The source is a separate file from the target, so resetting the target is enough between
        // runs.
        auto source = Store::open_read_only(file);
        if (!source) return std::unexpected(source.error());
        return source->save_copy(target, v1.document_id, 1, EditorData{R"({"v":9})", nullptr}, {},
                                 native::Replace::Yes);
      },
      check);
}

}  // namespace
}  // namespace tsr_storage::testing
