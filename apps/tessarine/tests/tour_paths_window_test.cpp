// The program on the tour as `make run` opens it, from the top of the tree
// with "examples/tour.md", under Xvfb: neither standard output nor standard
// error names a folder of the machine (the checkout, the build folder, the
// home, the temporary or the runtime folders). Once ended by SIGTERM when
// its window shows (its unsaved import answered "Don't Save"), and once
// scripted through every slide of a presentation, which opens the tour's
// pictures and its video.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_display.hpp"
#include "test_support/display.hpp"
#include "test_support/paths.hpp"
#include "test_support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == '+' || c == '~';
}

// The first absolute path in `text`, with a little of what surrounds it: a
// slash that starts a word and is followed by a folder name and another
// slash, or one of `folders` standing as a word of its own. A relative
// path ("../tmp/x", "examples/tour.md") and a fraction ("slide 1/6") are
// no absolute paths.
std::optional<std::string> machine_path(std::string_view text,
                                        const std::vector<std::string>& folders) {
  const auto excerpt = [&](std::size_t at) { return std::string(text.substr(at, 60)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/' || (i > 0 && (name_char(text[i - 1]) || text[i - 1] == '/'))) continue;
    std::size_t j = i + 1;
    while (j < text.size() && name_char(text[j])) ++j;
    if (j > i + 1 && j < text.size() && text[j] == '/') return excerpt(i);
  }
  for (const auto& folder : folders) {
    if (folder.empty() || folder == "/") continue;
    for (auto at = text.find(folder); at != std::string_view::npos;
         at = text.find(folder, at + 1)) {
      const bool starts = at == 0 || !(name_char(text[at - 1]));
      const std::size_t end = at + folder.size();
      const bool ends = end == text.size() || !name_char(text[end]);
      if (starts && ends) return excerpt(at);
    }
  }
  return std::nullopt;
}

TEST(MachinePaths, FindsAbsolutePathsAndPassesRelativeOnes) {
  const std::vector<std::string> folders = {"/work/tree", "/tmp", "/root"};
  struct Case {
    const char* text;
    bool found;
  };
  const Case cases[] = {
      {"TSR_SCRIPT 2 ok dump ../../tmp/out/step-02.txt\n", false},
      {"source opened: video import-W6YUbj.mp4 480x270 (FFmpeg)\n", false},
      {"WARN apps/tessarine/src/run.cpp:364: tessarine: not handed\n", false},
      {"slide 1/6 \"A tour of deck Markdown\" · 2/3 done\n", false},
      {"source opened: video /work/tree/examples/clip.mp4\n", true},
      {"picture 'examples/a.png' not found in /tmp\n", true},
      {"open file:///root/deck.md\n", true},
      {"asset root=/usr/share/tessarine/x\n", true},
      {"(/home/someone/deck.md)", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(machine_path(c.text, folders).has_value(), c.found) << c.text;
}

class TessarineCli : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    if (!test_support::require_tool("xdotool")) return;
    // Short: the instance socket's path must fit a Unix socket address.
    dir_ = fs::path(::testing::TempDir()) / "tsr-tour-paths";
    fs::remove_all(dir_);
    for (const char* sub : {"bin", "run", "config", "data"}) fs::create_directories(dir_ / sub);
    ::chmod((dir_ / "run").c_str(), 0700);
    // The question about the unsaved import answers "Don't Save".
    std::ofstream(dir_ / "bin" / "zenity")
        << "#!/bin/sh\n"
           "case \"$1\" in\n"
           "  --question) printf '%s\\n' 'Don\xe2\x80\x99t Save'; exit 1 ;;\n"
           "esac\n"
           "exit 1\n";
    ::chmod((dir_ / "bin" / "zenity").c_str(), 0755);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // From the top of the tree, with a runtime, settings and helpers of the
  // test's own.
  std::string start() const {
    return "cd '" + std::string(TSR_SOURCE_DIR) + "' && XDG_RUNTIME_DIR='" +
           (dir_ / "run").string() + "' TESSARINE_SETTINGS='" +
           (dir_ / "config" / "settings.json").string() + "' XDG_CONFIG_HOME='" +
           (dir_ / "config").string() + "' XDG_DATA_HOME='" + (dir_ / "data").string() +
           "' PATH='" + (dir_ / "bin").string() + ":'\"$PATH\" " + TSR_TESSARINE_EXE;
  }
  std::string x(const std::string& command) {
    return test_support::run_with_display(xvfb->display(), command);
  }
  std::string streams() const {
    return " >'" + (dir_ / "stdout.txt").string() + "' 2>'" + (dir_ / "stderr.txt").string() + "'";
  }

  // The folders of this machine that no line may name.
  std::vector<std::string> folders() const {
    const fs::path exe(TSR_TESSARINE_EXE);
    std::vector<std::string> out = {TSR_SOURCE_DIR,
                                    exe.parent_path().parent_path().parent_path().string(),
                                    fs::path(::testing::TempDir()).lexically_normal().string(),
                                    dir_.string(),
                                    "/home",
                                    "/root",
                                    "/tmp"};
    if (const char* home = std::getenv("HOME")) out.emplace_back(home);
    for (auto& folder : out)
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return out;
  }

  void expect_no_machine_paths(const char* run) {
    const std::string out = program_test::read_file(dir_ / "stdout.txt"), err = program_test::read_file(dir_ / "stderr.txt");
    const auto all = folders();
    const auto on_out = machine_path(out, all), on_err = machine_path(err, all);
    EXPECT_FALSE(on_out) << run << ": an absolute path on stdout: \"" << on_out.value_or("")
                         << "\"\n"
                         << out;
    EXPECT_FALSE(on_err) << run << ": an absolute path on stderr: \"" << on_err.value_or("")
                         << "\"\n"
                         << err;
  }

  fs::path dir_;
};

TEST_F(TessarineCli, ExampleDeckNamesNoMachinePaths) {
  // As `make run` opens it: once the window shows the tour, SIGTERM ends
  // the run.
  const std::string opened = x(
      start() + " examples/tour.md" + streams() +
      " & first=$!; "
      "for i in $(seq 300); do [ -n \"$(xdotool search --onlyvisible --pid $first --name Tessarine "
      "2>/dev/null)\" ] && break; sleep 0.05; done; sleep 0.5; "
      "kill -TERM $first; "
      "for i in $(seq 200); do kill -0 $first 2>/dev/null || break; sleep 0.1; done; "
      "if kill -0 $first 2>/dev/null; then echo 'still running'; kill -9 $first; fi; "
      "wait $first; echo \"exit $?\"");
  EXPECT_NE(opened.find("exit 0"), std::string::npos) << opened << program_test::read_file(dir_ / "stderr.txt");
  expect_no_machine_paths("the window");

  // Presented slide by slide, with the script's output named relative to
  // the working folder as a developer would name it.
  std::string script = R"([{"wait":30},"dump",{"key":"F5"},{"wait":40})";
  for (int i = 0; i < 12; ++i) script += R"(,{"key":"Right"},{"wait":40})";
  script += R"(,{"expect_dump":"presented slide"},{"key":"Escape"},{"wait":30}])";
  const std::string out = fs::path(dir_ / "out").lexically_relative(TSR_SOURCE_DIR).string();
  const std::string scripted =
      x(start() + " --window-size 1280x800 --out '" + out + "' --script '" + script +
        "' examples/tour.md" + streams() + "; echo \"exit $?\"");
  EXPECT_NE(scripted.find("exit 0"), std::string::npos)
      << scripted << program_test::read_file(dir_ / "stdout.txt");
  EXPECT_NE(program_test::read_file(dir_ / "stdout.txt").find("TSR_SCRIPT_RESULT pass"), std::string::npos)
      << program_test::read_file(dir_ / "stdout.txt");
  EXPECT_NE(program_test::read_file(dir_ / "stdout.txt").find("source opened: video"), std::string::npos)
      << "the tour's video played: " << program_test::read_file(dir_ / "stdout.txt");
  expect_no_machine_paths("the scripted presentation");
}

}  // namespace
