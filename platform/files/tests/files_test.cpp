#include "files/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("files-test-" + files::random_alnum(8));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    files::set_fault_hook({});
    fs::remove_all(dir_);
  }
  static void write(const fs::path& path, std::string_view text) {
    std::ofstream(path) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(Folder, TempFileIsNamedAndRemovedUnlessPersisted) {
  fs::path seen;
  {
    auto temp = files::TempFile::create_in(dir_, ".tessarine-", ".tmp");
    ASSERT_TRUE(temp) << temp.error().message();
    seen = temp->path();
    const auto name = seen.filename().string();
    EXPECT_TRUE(name.starts_with(".tessarine-") && name.ends_with(".tmp")) << name;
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
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(read(destination), "new");
  EXPECT_TRUE(files::sync_folder(dir_));
  EXPECT_TRUE(files::sync_file(destination));
}

TEST_F(Folder, FaultHookFailsTheChosenOperation) {
  files::set_fault_hook([](files::Op op) {
    return op == files::Op::Rename ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  auto temp = files::TempFile::create_in(dir_, ".t-", ".tmp");
  ASSERT_TRUE(temp);
  auto moved = temp->persist(dir_ / "x", files::Replace::Yes);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), std::errc::io_error);
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
