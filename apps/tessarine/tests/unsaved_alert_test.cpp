// The program itself under Xvfb, closed by the window manager with unsaved
// changes: the question goes to a fake zenity on PATH, whose answer decides
// whether the run ends, keeps its window or saves first.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_display.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

// Closes the running program from outside and checks what becomes of it, through its log of dialog
// calls, exit status, saved file and pixels. Program owns the child process and its exit code,
// while UnsavedAlert gives each test a directory with the deck, the fake zenity, its answer and
// its log. A test writes the answer, starts the program, finds its window and only then sends the
// close, because the fake reads the answer at the moment it is called. Two tests cover the sheet
// drawn by the program itself: one through a script, one through real key and mouse input.
bool send_wm_delete(const std::string& display, unsigned long window);

// POSIX leaves this declaration to the program. It stands outside the unnamed namespace so that it
// names the C library's variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program in a child process with extra environment, killed if a test
// leaves it running.
class Program {
 public:
  // The entries of `env` take precedence over inherited ones of the same name. Both pointer arrays
  // point into strings held by `args` and `vars`, so each vector has to be complete before its
  // pointers are taken: a later insertion could move the strings.
  Program(std::vector<std::string> args, const std::vector<std::string>& env) {
    args.insert(args.begin(), TSR_TESSARINE_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars(env.begin(), env.end());
    for (char** e = environ; *e; ++e) {
      const std::string_view var(*e);
      // The name keeps its "=", so an override of "PATH=" does not also drop "PATH_X=". An entry
      // without "=" gives an empty name (npos + 1 is 0), which every override starts with, so it
      // is dropped whenever `env` has entries.
      const auto name = var.substr(0, var.find('=') + 1);
      bool replaced = false;
      for (const auto& v : env) replaced = replaced || v.starts_with(name);
      if (!replaced) vars.emplace_back(var);
    }
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] has to be a usable path. It reports failure by
    // its return value and may leave the pid unspecified, hence the reset to -1 that the tests
    // check for.
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Program() {
    // Once `status_` is set the child has been reaped and its pid may belong to another process,
    // so it must not be signalled any more.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int ignored = 0;
      ::waitpid(pid_, &ignored, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Polls until the child ends or `limit` passes; an empty result means it still runs. The status
  // is looked at before the deadline, so a limit of 0ms still makes one check. Needs a pid above
  // 0, as waitpid reads -1 as any child.
  std::optional<int> wait_for(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // A death by signal is told apart from a normal exit the way shells do it: SIGKILL, signal
        // 9, gives 137. Keeping the value lets later calls return at once, since a child can be
        // reaped only once.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(20ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Fixture whose `dir_` stays empty when SetUp stops early, which TearDown relies on to know that
// there is nothing to remove.
class UnsavedAlert : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    if (!test_support::require_tool("xdotool")) return;
    // One directory per test name keeps the tests' logs and answers apart; whatever an earlier run
    // left there is removed first.
    dir_ = fs::path(::testing::TempDir()) / "tsr-unsaved-alert" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    // Each call appends its arguments, one a line, and a "--" line; the
    // question answers from the file "answer", the save dialog names
    // FAKE_ZENITY_SAVE_TO.
    std::ofstream(dir_ / "bin" / "zenity")
        << "#!/bin/sh\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$FAKE_ZENITY_LOG\"\n"
           "echo -- >> \"$FAKE_ZENITY_LOG\"\n"
           "answer=$(cat \"$FAKE_ZENITY_ANSWER\")\n"
           "case \"$1\" in\n"
           "  --question)\n"
           "    case \"$answer\" in\n"
           "      save) exit 0 ;;\n"
           "      dontsave) printf '%s\\n' 'Don\xe2\x80\x99t Save'; exit 1 ;;\n"
           "      *) exit 1 ;;\n"
           "    esac ;;\n"
           "  --file-selection) printf '%s\\n' \"$FAKE_ZENITY_SAVE_TO\"; exit 0 ;;\n"
           "esac\n"
           "exit 1\n";
    ::chmod((dir_ / "bin" / "zenity").c_str(), 0755);
    // No test edits the document: opening this deck is expected to be enough for the close to
    // raise the question.
    std::ofstream(dir_ / "deck.md") << "# Opening words\n\n---\n\n# Second thoughts\n";
  }
  // The test body's Program is destroyed before this runs, so the child is gone when its directory
  // is removed.
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string x(const std::string& command) {
    return test_support::run_with_display(xvfb->display(), command);
  }
  // Replaces the previous answer. The temporary stream closes at the end of the statement, so the
  // text is on file before the next close is sent. "cancel" and "dontsave" both exit with 1, and
  // only the printed label separates them.
  void answer(const std::string& a) { std::ofstream(dir_ / "answer", std::ios::trunc) << a; }
  std::string log() { return program_test::read_file(dir_ / "log"); }

  // The fake's directory goes first on PATH so that it is found before a real zenity; the rest
  // stays because the script needs `cat`. The result is built directly in the caller's variable. A
  // named local here could be copied, and its destructor would kill the child.
  Program start() {
    const char* path = std::getenv("PATH");
    return Program({"--window-size", "1280x800", (dir_ / "deck.md").string()},
                   {"DISPLAY=" + xvfb->display(),
                    "PATH=" + (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"),
                    "FAKE_ZENITY_LOG=" + (dir_ / "log").string(),
                    "FAKE_ZENITY_ANSWER=" + (dir_ / "answer").string(),
                    "FAKE_ZENITY_SAVE_TO=" + (dir_ / "Saved.tessarine").string()});
  }
  // The program's window, once shown.
  std::string find_window(Program& program) {
    // Up to 300 rounds of 50 ms, at least 15 s in all. The wait for the program serves as the
    // pause and also ends the search early when the program has exited. Of several matches the
    // first is taken.
    for (int i = 0; i < 300; ++i) {
      std::string id = x("xdotool search --pid " + std::to_string(program.pid()) +
                         " --name Tessarine 2>/dev/null");
      if (!id.empty()) return id.substr(0, id.find('\n'));
      if (program.wait_for(50ms)) return {};
    }
    return {};
  }
  // Waits until the fake zenity was asked `count` questions. A call's
  // arguments are written one line at a time, so only calls whose closing
  // "--" line is there count: a half-written call is read again later.
  bool asked(std::size_t count) {
    // Gives up after about 10 s. The log is never cleared within a test, so `count` is a running
    // total: the second close waits for 2.
    for (int i = 0; i < 500; ++i) {
      const std::string text = log();
      std::size_t n = 0;
      for (std::size_t at = text.find("--question\n"); at != std::string::npos;
           at = text.find("--question\n", at + 1))
        if (text.find("\n--\n", at) != std::string::npos) ++n;
      if (n >= count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  fs::path dir_;
};

TEST_F(UnsavedAlert, CancelKeepsTheWindowAndDontSaveEndsTheRunWithZero) {
  answer("cancel");
  Program program = start();
  ASSERT_GT(program.pid(), 0);
  const std::string id = find_window(program);
  ASSERT_FALSE(id.empty()) << "no window; the program ended with "
                           << program.wait_for(0ms).value_or(-1);
  // The window shows its first frames before the close arrives.
  std::this_thread::sleep_for(500ms);

  ASSERT_TRUE(send_wm_delete(xvfb->display(), std::stoul(id)));
  ASSERT_TRUE(asked(1)) << "the fake zenity was not asked; its log: " << log();
  const std::string first = log();
  EXPECT_NE(
      first.find(
          "--text=Do you want to save the changes made to \xe2\x80\x9cUntitled\xe2\x80\x9d?\n\n"
          "Your changes will be lost if you don\xe2\x80\x99t save them.\n"),
      std::string::npos)
      << first;
  // xdotool prints window ids in decimal, so this expects the decimal form in the argument; the
  // newline keeps a longer id from matching.
  EXPECT_NE(first.find("--attach=" + id + "\n"), std::string::npos)
      << "attached to the window: " << first;
  EXPECT_NE(first.find("--extra-button=Don\xe2\x80\x99t Save\n"), std::string::npos) << first;
  // The log is written before the fake exits, so the program may not have the answer yet. This
  // wait gives it time to act on it, and an empty result is the pass.
  EXPECT_FALSE(program.wait_for(1500ms)) << "Cancel keeps the window";
  EXPECT_FALSE(
      x("xdotool search --pid " + std::to_string(program.pid()) + " --name Tessarine 2>/dev/null")
          .empty());

  answer("dontsave");
  ASSERT_TRUE(send_wm_delete(xvfb->display(), std::stoul(id)));
  ASSERT_TRUE(asked(2)) << log();
  // Comparing with an optional fails both on a timeout, which is empty, and on a nonzero exit
  // code.
  EXPECT_EQ(program.wait_for(15s), std::optional<int>(0))
      << "Don't Save ends the run; zenity log: " << log();
  EXPECT_FALSE(fs::exists(dir_ / "Saved.tessarine"));
}

TEST_F(UnsavedAlert, SaveWritesTheChosenFileAndThenEndsTheRun) {
  answer("save");
  Program program = start();
  ASSERT_GT(program.pid(), 0);
  const std::string id = find_window(program);
  ASSERT_FALSE(id.empty()) << "no window; the program ended with "
                           << program.wait_for(0ms).value_or(-1);
  std::this_thread::sleep_for(500ms);

  ASSERT_TRUE(send_wm_delete(xvfb->display(), std::stoul(id)));
  // No wait for the question is needed here: the exit comes after both dialogs, so the log is read
  // once the run is over.
  EXPECT_EQ(program.wait_for(20s), std::optional<int>(0)) << "zenity log: " << log();
  const std::string calls = log();
  EXPECT_NE(calls.find("--question\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("--file-selection\n"), std::string::npos)
      << "the save asks where: " << calls;
  ASSERT_TRUE(fs::exists(dir_ / "Saved.tessarine")) << calls;
  EXPECT_GT(fs::file_size(dir_ / "Saved.tessarine"), 0u);
}

// A scripted run asks in the window: the sheet is drawn over the window,
// Escape keeps the document and Don't Save lets the run end.
TEST_F(UnsavedAlert, AScriptedRunAsksWithTheSheet) {
  answer("save");
  // Ten steps, six in the first line and four in the second. Output files are numbered by step, so
  // "dump" as the third gives step-03.txt and "shot" as the fourth step-04.png; a step added ahead
  // of them shifts both names and the total checked below.
  const std::string script =
      R"js([{"close_window":"main"},{"wait":5},"dump","shot",{"key":"Escape"},{"wait":5},)js"
      R"js({"close_window":"main"},{"wait":5},{"action":"confirm-discard"},"expect_quit"])js";
  const char* path = std::getenv("PATH");
  // The script sits in single quotes for the shell, so it must not contain an apostrophe. The echo
  // passes the program's exit status on in the output.
  const std::string command =
      "PATH='" + (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin") +
      "' FAKE_ZENITY_LOG='" + (dir_ / "log").string() + "' FAKE_ZENITY_ANSWER='" +
      (dir_ / "answer").string() + "' " + TSR_TESSARINE_EXE + " --window-size 1280x800 --out '" +
      (dir_ / "out").string() + "' --script '" + script + "' '" + (dir_ / "deck.md").string() +
      "' 2>/dev/null; echo \"exit $?\"";
  const std::string output = x(command);
  EXPECT_NE(output.find("TSR_SCRIPT_RESULT pass (10 steps, 0 failed"), std::string::npos) << output;
  EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
  EXPECT_EQ(log(), "") << "a scripted run never asks zenity";

  // The dump shows the card, 420 px wide, on the scrim that covers the window.
  const std::string dump = program_test::read_file(dir_ / "out" / "step-03.txt");
  const auto at = dump.find("\nUnsavedDialog [0,0 1280x800]");
  ASSERT_NE(at, std::string::npos) << dump.substr(0, 2000);
  int x0 = 0, y0 = 0, w = 0, h = 0;
  const auto card = dump.find("Node [", at + 1);
  ASSERT_NE(card, std::string::npos);
  // All four numbers have to be read, since the picture regions below are placed relative to this
  // box.
  ASSERT_EQ(std::sscanf(dump.c_str() + card, "Node [%d,%d %dx%d]", &x0, &y0, &w, &h), 4)
      << dump.substr(at, 400);
  EXPECT_EQ(w, 420);
  // The opening quote keeps this from matching inside "Don't Save". A missing label gives npos,
  // the largest value: that breaks the chain for the first two, but would satisfy `cancel < save`,
  // hence the separate check on `save`.
  const auto save = dump.find("\"Save\"", at);
  const auto cancel = dump.find("\"Cancel\"", at);
  const auto dont = dump.find("\"Don\u2019t Save\"", at);
  EXPECT_TRUE(dont < cancel && cancel < save && save != std::string::npos) << dump.substr(at, 1200);

  // In the shot: dark title ink at the top of the card, the blue Save
  // button at its bottom right.
  const auto image = window::load_png(dir_ / "out" / "step-04.png");
  ASSERT_TRUE(image) << image.error();
  const test_support::Picture picture{image->width, image->height, image->rgba};
  const auto title = test_support::region(picture, x0 + 20, y0 + 20, x0 + w - 20, y0 + 52);
  EXPECT_LT(title.min[0], 80) << title.describe();
  const auto button =
      test_support::region(picture, x0 + w - 50, y0 + h - 38, x0 + w - 38, y0 + h - 26);
  // Both bounds are needed: a white patch also has a high blue value, and only the low red one
  // rules it out.
  EXPECT_GT(button.mean[2], 180) << "the Save button is blue: " << button.describe();
  EXPECT_LT(button.mean[0], 120) << button.describe();
}

// Without zenity the question is asked in the window: the sheet shows,
// Escape closes it, and a click on its Don't Save ends the run.
TEST_F(UnsavedAlert, WithoutZenityTheSheetAsksAndItsButtonsAnswer) {
  // An empty directory as the whole PATH hides the fake and any installed zenity. The program
  // still starts, as it is spawned by its path.
  fs::create_directories(dir_ / "nothing");
  Program program({"--window-size", "1280x800", (dir_ / "deck.md").string()},
                  {"DISPLAY=" + xvfb->display(), "PATH=" + (dir_ / "nothing").string()});
  ASSERT_GT(program.pid(), 0);
  const std::string id = find_window(program);
  ASSERT_FALSE(id.empty()) << "no window; the program ended with "
                           << program.wait_for(0ms).value_or(-1);
  std::this_thread::sleep_for(500ms);
  std::string name = x("xdotool getwindowname " + id);
  if (name.ends_with('\n')) name.pop_back();
  // The card is centred in the 1280 x 800 window: the Save button at its
  // bottom right, Don't Save at its bottom left.
  const auto save_is_blue = [&] {
    const auto shown = test_support::grab_window(xvfb->display(), name);
    if (shown.width != 1280) return std::optional<bool>();
    const test_support::Picture picture{shown.width, shown.height, shown.rgba};
    const auto r = test_support::region(picture, 790, 432, 810, 444);
    return std::optional<bool>(r.mean[2] > 180 && r.mean[0] < 120);
  };
  // Polls for about 5 s, then returns one last look, so the caller must compare the result with
  // what it wanted. An unreadable window is returned at once without a retry.
  const auto wait_for_blue = [&](bool want) {
    for (int i = 0; i < 50; ++i) {
      const auto blue = save_is_blue();
      if (!blue) return blue;
      if (*blue == want) return blue;
      std::this_thread::sleep_for(100ms);
    }
    return save_is_blue();
  };
  const auto before = wait_for_blue(false);
  // An empty result means that the window could not be read, which says nothing about the program:
  // a failure under CI, a skip elsewhere.
  if (!before) {
    if (test_support::under_ci()) FAIL() << "xwd could not read the window";
    GTEST_SKIP() << "xwd could not read the window";
  }
  EXPECT_FALSE(*before) << "no question before the close";

  ASSERT_TRUE(send_wm_delete(xvfb->display(), std::stoul(id)));
  EXPECT_EQ(wait_for_blue(true), std::optional<bool>(true)) << "the sheet shows in the window";
  (void)x("xdotool windowfocus --sync " + id + " key --window " + id + " Escape");
  EXPECT_EQ(wait_for_blue(false), std::optional<bool>(false)) << "Escape cancels";
  EXPECT_FALSE(program.wait_for(500ms));

  ASSERT_TRUE(send_wm_delete(xvfb->display(), std::stoul(id)));
  // Asserted, because the click below lands on Don't Save only while the sheet is showing.
  ASSERT_EQ(wait_for_blue(true), std::optional<bool>(true));
  (void)x("xdotool mousemove --window " + id + " 497 437 click 1");
  EXPECT_EQ(program.wait_for(15s), std::optional<int>(0)) << "Don't Save ends the run";
}

}  // namespace
