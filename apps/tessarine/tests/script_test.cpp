#include "tessarine/script/script.hpp"

#include <gtest/gtest.h>

#include "json_text/parse.hpp"

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using tessarine::script::Script;

// A fresh folder as the working directory for the test's duration, so the
// default output folder lands inside it.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tsr-script-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "steps");
    previous_ = fs::current_path();
    fs::current_path(root_);
    std::ofstream(root_ / "steps" / "demo.json") << R"([{"wait": 1}, "shot"])";
    std::ofstream(root_ / "steps" / "shot.json") << R"("shot")";
    std::ofstream(root_ / "steps" / "number.json") << "42";
    std::ofstream(root_ / "steps" / "latin1.json") << "[\"caf\xE9\"]";
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  fs::path root_, previous_;
};

TEST_F(InTempDir, LoadsScripts) {
  struct Case {
    std::vector<std::string> args;
    std::size_t steps;
    std::string out;
    bool reactive;
  };
  const std::string exact = (root_ / "x").string();
  const Case cases[] = {
      {{"t", "--script", R"([{"wait":1}])"}, 1, "target/tsr-script/inline", false},
      {{"t", "--script", R"(  {"steps":[{"wait":1}]})"}, 1, "target/tsr-script/inline", false},
      {{"t", "--script", "steps/demo.json"}, 2, "target/tsr-script/demo", false},
      {{"t", "--script", "steps/demo.json", "--out", exact}, 2, exact, false},
      {{"t", "--script", "[]"}, 0, "target/tsr-script/inline", false},
      {{"t", "--reactive", "--script", "[]"}, 0, "target/tsr-script/inline", true},
      {{"t", "--script", "[]", "--reactive"}, 0, "target/tsr-script/inline", true},
  };
  for (const auto& c : cases) {
    const std::string name = c.args[2];
    auto got = Script::from_args(c.args);
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error();
    ASSERT_TRUE(got->has_value()) << name;
    EXPECT_EQ((*got)->steps.size(), c.steps) << name;
    EXPECT_EQ((*got)->out, fs::path(c.out)) << name;
    EXPECT_EQ((*got)->reactive, c.reactive) << name;
    EXPECT_TRUE(fs::is_directory((*got)->out)) << name;
    EXPECT_EQ((*got)->settle, 10u) << name;
  }
}

TEST_F(InTempDir, KeepsEachStepWithItsCompactSortedText) {
  auto got = Script::from_args(std::vector<std::string>{
      "t", "--script",
      R"([ {"click": {"shift": true, "at": "Save"}}, {"wait": 2}, "shot", {"window": [2.5, 800]} ])"});
  ASSERT_TRUE(got && *got);
  const auto& steps = (*got)->steps;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].first, R"({"click":{"at":"Save","shift":true}})");
  EXPECT_EQ(steps[1].first, R"({"wait":2})");
  EXPECT_EQ(steps[2].first, R"("shot")");
  EXPECT_EQ(steps[3].first, R"({"window":[2.5,800]})");
  EXPECT_TRUE(std::holds_alternative<tessarine::script::steps::Shot>(steps[2].second));
}

TEST_F(InTempDir, RefusesScriptsWithOneSentence) {
  struct Case {
    std::vector<std::string> args;
    std::string want;  // the whole error, or its start when it ends in "…"
  };
  const Case cases[] = {
      {{"t", "--script"}, "reading : …"},
      {{"t", "--script", "missing.json"}, "reading missing.json: No such file or directory"},
      {{"t", "--script", "[1,"}, "the script is not JSON: …"},
      {{"t", "--script", R"({"steps":{}})"}, R"(an object script needs "steps": [...])"},
      {{"t", "--script", R"({"stepz":[]})"}, R"(an object script needs "steps": [...])"},
      {{"t", "--script", "steps/shot.json"}, "the script must be a JSON array of steps"},
      {{"t", "--script", "steps/number.json"}, "the script must be a JSON array of steps"},
      {{"t", "--script", "steps/latin1.json"}, "reading steps/latin1.json: …"},
      {{"t", "--script", R"("shot")"}, R"(reading "shot": No such file or directory)"},
      {{"t", "--script", "steps"}, "reading steps: Is a directory"},
      {{"t", "--script", R"([{"wait":1},"shot",{"wait":2.5}])"},
       R"(step 3 ({"wait":2.5}): wait takes a whole number)"},
      {{"t", "--script", R"([{"wait":-1}])"}, R"(step 1 ({"wait":-1}): wait takes a whole number)"},
  };
  for (const auto& c : cases) {
    const std::string name = c.args.size() > 2 ? c.args[2] : "(last)";
    auto got = Script::from_args(c.args);
    ASSERT_FALSE(got.has_value()) << name;
    if (c.want.ends_with("…")) {
      const std::string start = c.want.substr(0, c.want.size() - std::string("…").size());
      EXPECT_TRUE(got.error().starts_with(start)) << name << ": " << got.error();
      EXPECT_GT(got.error().size(), start.size()) << name;
    } else {
      EXPECT_EQ(got.error(), c.want) << name;
    }
    EXPECT_FALSE(fs::exists(root_ / "target")) << name << " created the output folder";
  }
}

TEST_F(InTempDir, ABadStepCreatesNoFolderEvenWithOut) {
  const fs::path out = root_ / "never";
  auto got = Script::from_args(std::vector<std::string>{"t", "--out", out.string(), "--script",
                                                        R"(["shot", {"wait":2.5}])"});
  ASSERT_FALSE(got.has_value());
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(InTempDir, ReportsAnOutputFolderThatCannotBeMade) {
  std::ofstream(root_ / "file") << "x";
  const std::string out = (root_ / "file" / "inside").string();
  auto got = Script::from_args(std::vector<std::string>{"t", "--script", "[]", "--out", out});
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().starts_with("creating " + out + ": ")) << got.error();
}

TEST(Script, NoScriptOptionIsNoScript) {
  auto got = Script::from_args(std::vector<std::string>{"t", "--reactive", "--out", "/tmp/x"});
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
}

TEST(Script, LogWritesOneLineToStandardOutput) {
  ::testing::internal::CaptureStdout();
  tessarine::script::log("TSR_SCRIPT 1 ok");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TSR_SCRIPT 1 ok\n");
}

TEST(Canonical, SortsMembersAndKeepsTheLastRepeat) {
  auto parsed =
      json_text::parse(R"({"b":1,"a":{"z":2.5,"y":[{"k":1,"k":2.0}]},"b":-3, "c": "\u00e9"})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(tessarine::script::compact(tessarine::script::canonical(*parsed)),
            R"({"a":{"y":[{"k":2.0}],"z":2.5},"b":-3,"c":"é"})");
}

}  // namespace
