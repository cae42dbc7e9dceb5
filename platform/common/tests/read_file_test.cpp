/*
 * Writes files into the temporary directory and checks that read_file returns their exact bytes,
 * keeping an empty file distinct from a failed read.
 */
#include "common/read_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

fs::path written(const std::string& name, const std::string& bytes) {
  const auto path = fs::temp_directory_path() / name;
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a caller reads the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(ReadFile, ReturnsEveryByteOfTheFile) {
  std::string bytes("a\0b\xff\r\n", 6);
  // 7 is odd, so the low byte of i * 7 runs through all 256 values.
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i * 7));
  const auto got = common::read_file(written("bytes.bin", bytes));
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(got->begin(), got->end()), bytes);
}

TEST(ReadFile, AnEmptyFileIsEmptyAndWhatCannotBeReadIsNone) {
  const auto empty = common::read_file(written("empty.bin", ""));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(common::read_file(fs::temp_directory_path() / "missing.bin"));
  const auto folder = fs::temp_directory_path() / "folder";
  fs::create_directories(folder);
  EXPECT_FALSE(common::read_file(folder));
}

}  // namespace
