/*
 * Checks temporary files, atomic writes and the removal of stale temporaries against the real file
 * system. Tests built on the fixture work in a random folder of their own, so counting its entries
 * shows whether an operation left something behind. Failures are injected through a hook that
 * receives the operation and may answer with an error. The stale removal tests rest on ownership:
 * a temporary that a live process holds must stay, and one whose holder is gone must go.
 */
#include "files/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <fstream>
#include <optional>
#include <span>
#include <set>

namespace {

namespace fs = std::filesystem;

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("files-test-" + files::random_alnum(8));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early, so the hook is cleared here too; otherwise it would
    // still be set when the next test runs.
    files::set_fault_hook({});
    fs::remove_all(dir_);
  }
  static void write(const fs::path& path, std::string_view text) {
    // The stream is a temporary object, so it is flushed and closed at the end of this statement
    // and the next call sees the full text. An existing file is truncated in place and keeps its
    // inode.
    std::ofstream(path) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    // A file that cannot be opened reads as an empty string, just like an empty file.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(Folder, TempFileIsNamedAndRemovedUnlessPersisted) {
  // Declared outside the block so that the path can still be checked after the temporary's
  // destructor has run.
  fs::path seen;
  {
    auto temp = files::TempFile::create_in(dir_, ".tessarine-", ".tmp");
    ASSERT_TRUE(temp) << temp.error().message();
    seen = temp->path();
    const auto name = seen.filename().string();
    EXPECT_TRUE(name.starts_with(".tessarine-") && name.ends_with(".tmp")) << name;
    // The six X stand for the random part: 11 + 6 + 4 = 21 characters.
    EXPECT_EQ(name.size(), std::string_view(".tessarine-XXXXXX.tmp").size());
    EXPECT_TRUE(fs::exists(seen));
    EXPECT_EQ(fs::status(seen).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_FALSE(fs::exists(seen));
}

TEST_F(Folder, MoveWithoutReplacingKeepsAnExistingDestination) {
  const auto destination = dir_ / "deck.tessarine";
  write(destination, "old");
  auto temp = files::TempFile::create_in(dir_, ".t-", ".tmp");
  ASSERT_TRUE(temp);
  write(temp->path(), "new");
  auto moved = temp->persist(destination, files::Replace::No);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), std::errc::file_exists);
  EXPECT_EQ(read(destination), "old");
  // The one entry is the destination. `temp` is still in scope, so the removal was done by the
  // failed persist and not by the destructor.
  EXPECT_EQ(entries(), 1u) << "the temporary file is removed after a failed move";
}

TEST_F(Folder, MoveReplacingKeepsTheInode) {
  const auto destination = dir_ / "deck.tessarine";
  write(destination, "old");
  auto temp = files::TempFile::create_in(dir_, ".t-", ".tmp");
  ASSERT_TRUE(temp);
  write(temp->path(), "new");
  struct stat before {};
  ASSERT_EQ(::stat(temp->path().c_str(), &before), 0);
  ASSERT_TRUE(temp->persist(destination, files::Replace::Yes));
  struct stat after {};
  ASSERT_EQ(::stat(destination.c_str(), &after), 0);
  // Equal inodes show that the temporary itself became the destination, rather than its bytes
  // being copied into the old file.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(read(destination), "new");
  EXPECT_TRUE(files::sync_folder(dir_));
  EXPECT_TRUE(files::sync_file(destination));
}

TEST_F(Folder, FaultHookFailsTheChosenOperation) {
  files::set_fault_hook([](files::Op op) {
    // Only the rename fails, so creating the temporary below still succeeds and the error must
    // come from persist.
    return op == files::Op::Rename ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  auto temp = files::TempFile::create_in(dir_, ".t-", ".tmp");
  ASSERT_TRUE(temp);
  auto moved = temp->persist(dir_ / "x", files::Replace::Yes);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), std::errc::io_error);
  EXPECT_EQ(entries(), 0u);
}

constexpr std::string_view kCompanions[] = {"-journal"};
constexpr files::TempPattern kPattern{".tessarine-", ".tmp", 6, kCompanions};

// A write that fails at any step leaves the old file and no temporary; one
// that succeeds replaces it with a private file.
TEST_F(Folder, WriteAtomicallyNeverLeavesAHalfWrittenFile) {
  const auto target = dir_ / "talk.md";
  const std::string text = "# New words\n";
  // A view of the bytes of `text`, which therefore has to outlive the loop.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  struct Case {
    std::optional<files::Op> fails;
    bool named_working;  // a working file of a given name instead of a fresh one
  };
  const Case cases[] = {{files::Op::Create, false}, {files::Op::SyncFile, false}, {files::Op::Rename, false},
                        {files::Op::Create, true},  {files::Op::SyncFile, true},  {files::Op::Rename, true},
                        {std::nullopt, false},      {std::nullopt, true}};
  for (const auto& c : cases) {
    const std::string label = std::string(c.fails ? files::op_name(*c.fails) : "nothing") +
                              (c.named_working ? ", named working file" : "");
    // Every round starts from the old text again, because a successful round leaves the new one
    // behind.
    write(target, "old");
    files::set_fault_hook([&](files::Op op) {
      // An empty `fails` compares unequal to every operation, so the last two rounds run without a
      // fault.
      return op == c.fails ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    });
    const auto working = c.named_working ? std::optional(dir_ / "talk.md.part") : std::nullopt;
    const auto written = files::write_atomically(target, bytes, working);
    files::set_fault_hook({});
    // The target alone may remain, which covers both the fresh temporary and the named working
    // file, after failure and success alike.
    EXPECT_EQ(entries(), 1u) << label;
    if (c.fails) {
      ASSERT_FALSE(written) << label;
      EXPECT_EQ(written.error().code, std::errc::no_space_on_device) << label;
      // A named working file is reported when creating or syncing it fails. A failed rename, and
      // any failure with a fresh temporary, is reported against the target.
      EXPECT_EQ(written.error().path, c.named_working && *c.fails != files::Op::Rename ? *working : target) << label;
      EXPECT_EQ(read(target), "old") << label;
    } else {
      ASSERT_TRUE(written) << label;
      EXPECT_EQ(read(target), text) << label;
      EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
          << label;
    }
  }
}

TEST(TempPattern, MatchesOnlyTheNamesItMakes) {
  struct Case {
    std::string_view name;
    bool want;
  };
  // The -journal name does not match although stale removal deletes such files: companions are
  // listed in the pattern but are not temporaries themselves.
  const Case cases[] = {
      {".tessarine-aB3xY9.tmp", true},
      {".tessarine-aB3xY.tmp", false},    // five random characters
      {".tessarine-aB3xY9z.tmp", false},  // seven
      {".tessarine-aB3-Y9.tmp", false},   // not a letter or digit
      {".tessarine-aB3xY9.tmp-journal", false},
      {".tessarine-aB3xY9.tmp.bak", false},
      {"tessarine-aB3xY9.tmp", false},
      {"deck.tessarine", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kPattern.matches(c.name), c.want) << c.name;
}

// Only unowned temporaries of the pattern go, with their companions; a live
// temporary, a companion of one, and every other name stay.
TEST_F(Folder, StaleTemporariesGoAndEverythingElseStays) {
  // Has to stay in scope until the end of the test, since it is this object that marks the file as
  // owned.
  auto live = files::TempFile::create_in(dir_, ".tessarine-", ".tmp");
  ASSERT_TRUE(live);
  const std::string live_name = live->path().filename().string();
  write(dir_ / (live_name + "-journal"), "live journal");
  // The last name is a journal without its temporary; such an orphan has to go as well.
  const std::vector<std::string> stale = {".tessarine-old001.tmp", ".tessarine-old001.tmp-journal",
                                          ".tessarine-old002.tmp", ".tessarine-gone01.tmp-journal"};
  for (const auto& name : stale) write(dir_ / name, "left behind");
  // A temporary a process kept on purpose is no longer locked either.
  auto kept = files::TempFile::create_in(dir_, ".tessarine-", ".tmp");
  ASSERT_TRUE(kept);
  const std::string kept_name = kept->keep().filename().string();
  const std::vector<std::string> others = {"deck.tessarine", "deck.tessarine-journal", ".tessarine-short.tmp",
                                           ".tessarine-abcdef.tmp.bak", "notes.tmp", ".t-abcdef.tmp"};
  for (const auto& name : others) write(dir_ / name, "mine");
  // Both names fit the pattern, with six letters each in the random part, but a folder and a
  // symbolic link are not regular files and must stay.
  fs::create_directory(dir_ / ".tessarine-folder.tmp");
  fs::create_symlink(dir_ / "deck.tessarine", dir_ / ".tessarine-linked.tmp");

  auto removed = files::remove_stale_temporaries(dir_, kPattern);
  // Directory order is unspecified, so both lists are sorted before they are compared.
  std::ranges::sort(removed);
  std::vector<std::string> want = stale;
  want.push_back(kept_name);
  std::ranges::sort(want);
  EXPECT_EQ(removed, want);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename().string());
  std::set<std::string> want_left(others.begin(), others.end());
  want_left.insert({live_name, live_name + "-journal", ".tessarine-folder.tmp", ".tessarine-linked.tmp"});
  EXPECT_EQ(left, want_left);
  EXPECT_EQ(read(dir_ / "deck.tessarine"), "mine") << "the link's target is untouched";
}

// A temporary locked in another process survives; once that process is
// gone its temporary is removed.
TEST_F(Folder, ATemporaryHeldByAnotherProcessSurvives) {
  // The child reports through this pipe once its temporary exists; without the wait the parent
  // could scan an empty folder and prove nothing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto temp = files::TempFile::create_in(dir_, ".tessarine-", ".tmp");
    const char state = temp ? 'y' : 'n';
    if (::write(ready[1], &state, 1) != 1) _exit(1);
    ::pause();
    // Leaves without returning into the test framework, where the child would run TearDown and
    // delete the folder the parent is still using.
    _exit(0);
  }
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');
  ASSERT_EQ(entries(), 1u);
  EXPECT_TRUE(files::remove_stale_temporaries(dir_, kPattern).empty());
  EXPECT_EQ(entries(), 1u) << "the live temporary was removed";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // SIGKILL gives the child no chance to run destructors, so its file is still there. Waiting for
  // the child first ensures that it no longer holds the file when this scan starts.
  EXPECT_EQ(files::remove_stale_temporaries(dir_, kPattern).size(), 1u);
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
