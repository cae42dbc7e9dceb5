/*
 * Checks where assets are looked up and how a catalog loads, keeps or retries its file. The
 * fixture points TESSARINE_ASSETS at a fresh directory; the tests write files there and look at
 * both the catalog's result and what it prints to stderr. A file that cannot be opened is tried
 * again on the next get, while one that was read but did not parse stays failed for that catalog.
 */
#include "tsr_model/resources.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <charconv>
#include <fstream>

#include "files/files.hpp"

namespace tsr_model::resources {
namespace {

namespace fs = std::filesystem;

std::expected<int, std::string> parse_number(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use: for "4x" it succeeds with 4 and leaves
  // end at the x, so the end must be checked too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::unexpected(std::string("not a number at line 1 column 1"));
  return value;
}

class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("assets-test-" + files::random_alnum(8));
    fs::create_directories(root_ / "themes");
    ::setenv("TESSARINE_ASSETS", root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TESSARINE_ASSETS");
    fs::remove_all(root_);
  }
  // The temporary stream closes at the end of the statement, so the text is written out before a
  // catalog reads it.
  void write(const std::string& name, std::string_view text) { std::ofstream(root_ / name) << text; }
  fs::path root_;
};

TEST_F(AssetsTest, TheEnvironmentWinsEvenWhenEmpty) {
  EXPECT_EQ(asset_root(), root_);
  ::setenv("TESSARINE_ASSETS", "", 1);
  EXPECT_EQ(asset_root(), fs::path(""));
  ::unsetenv("TESSARINE_ASSETS");
  EXPECT_FALSE(asset_root().empty()) << "the development fallback";
}

TEST_F(AssetsTest, AMissingFileIsRetriedAndReportedEachTime) {
  Catalog<int> catalog("themes/number.json", parse_number);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(catalog.get(), nullptr);
  EXPECT_EQ(catalog.get(), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "Could not open " + (root_ / "themes/number.json").string() + ": No such file or directory\n";
  // Two failed calls give two lines, which shows that the failure was not remembered.
  EXPECT_EQ(err, line + line);
  write("themes/number.json", "42");
  ASSERT_NE(catalog.get(), nullptr) << "picked up once it can be read";
  EXPECT_EQ(*catalog.get(), 42);
}

TEST_F(AssetsTest, AFileThatDidNotParseStaysFailed) {
  write("themes/number.json", "4x");
  Catalog<int> catalog("themes/number.json", parse_number);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(catalog.get(), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Could not open " + (root_ / "themes/number.json").string() +
                     ": themes/number.json: not a number at line 1 column 1\n");
  // The file is valid from here on, so the null result below can only come from the earlier failed
  // parse.
  write("themes/number.json", "42");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(catalog.get(), nullptr) << "the first text read is kept";
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tsr_model::resources
