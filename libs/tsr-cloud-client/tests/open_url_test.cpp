#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tsr_cloud_client/runtime.hpp"

namespace tsr_cloud_client::runtime {
namespace {

namespace fs = std::filesystem;

// A fake xdg-open on PATH that records its arguments, its environment and
// its standard input, then exits with the status in "status" (0 if none).
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tsr-open-url-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "bin");
    std::ofstream script(dir_ / "bin" / "xdg-open");
    script << "#!/bin/sh\n"
           << "out='" << dir_.string() << "'\n"
           << "printf '%s\\n' \"$0\" \"$@\" > \"$out/argv\"\n"
           << "env > \"$out/env\"\n"
           << "readlink /proc/self/fd/0 > \"$out/stdin\"\n"
           << "echo noise\n"
           << "[ -f \"$out/status\" ] && exit $(cat \"$out/status\")\n"
           << "exit 0\n";
    script.close();
    fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
    const char* old = std::getenv("PATH");
    old_path_ = old ? old : "";
    setenv("PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("TESSARINE_CLOUD_SIGNING_SEED", "seed-that-must-not-leak", 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("TESSARINE_CLOUD_SIGNING_SEED");
    fs::remove_all(dir_);
  }
  std::string read(const char* name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  std::string old_path_;
};

TEST_F(FakeOpener, RunsTheOpenerWithTheUrlAloneAndNoSeed) {
  const std::string url = "https://example.com/desktop-auth?state=a b;$(rm -rf x)";
  auto opened = open_url("https://example.com/desktop-auth?state=abc&x='1'");
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(read("argv"), (dir_ / "bin" / "xdg-open").string() + "\nhttps://example.com/desktop-auth?state=abc&x='1'\n");
  const std::string env = read("env");
  EXPECT_EQ(env.find("TESSARINE_CLOUD_SIGNING_SEED"), std::string::npos);
  EXPECT_NE(env.find("PATH="), std::string::npos);
  EXPECT_EQ(read("stdin"), "/dev/null\n");
  // Text that a shell would act on is refused as a URL before anything runs.
  fs::remove(dir_ / "argv");
  EXPECT_FALSE(open_url(url).has_value());
  EXPECT_FALSE(fs::exists(dir_ / "argv"));
}

TEST_F(FakeOpener, FailuresAndOtherSchemesCannotOpen) {
  std::ofstream(dir_ / "status") << "1";
  EXPECT_EQ(open_url("http://example.com/").error(), "Could not open your browser");
  fs::remove(dir_ / "status");

  struct Case {
    std::string_view url;
  };
  const Case refused[] = {{"javascript:x"}, {"ftp://example.com/f"}, {"file:///etc/passwd"},
                          {"relative/path"}, {"http://"},           {"-h"}};
  for (const auto& c : refused) {
    fs::remove(dir_ / "argv");
    EXPECT_EQ(open_url(c.url).error(), "Could not open your browser") << c.url;
    EXPECT_FALSE(fs::exists(dir_ / "argv")) << c.url;
  }

  setenv("PATH", (dir_ / "empty").string().c_str(), 1);
  EXPECT_EQ(open_url("https://example.com/").error(), "Could not open your browser");
}

}  // namespace
}  // namespace tsr_cloud_client::runtime
