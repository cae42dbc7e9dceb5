// Window images, printing and Show in Folder against stand-in helpers on
// PATH: what each is handed, as separate arguments, and what it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ecs/ecs.hpp"
#include "tessarine/desktop/files.hpp"
#include "tessarine/platform/reveal.hpp"
#include "window/input.hpp"
#include "window/window.hpp"
#include "shell_app.hpp"
#include "tsr_app_commands/command.hpp"

namespace tessarine::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets an empty folder named after the process id, whose `bin` is the whole of PATH
// while the test runs. The code under test can therefore start only the scripts that helper() and
// env_helper() put there, not the desktop's real tools. A script leaves a file in `dir`, and the
// test reads it back to see what the script was given.
class Helpers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tsr-desktop-files-" + std::to_string(::getpid()));
    // A run that died earlier under the same process id may have left its folder, and old logs
    // would pass for new ones.
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const char* path = std::getenv("PATH");
    // Copied, because the pointer from getenv may not survive the setenv that follows.
    old_path = path ? path : "";
    ::setenv("PATH", (dir / "bin").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
  }
  // A stand-in that writes its arguments, one a line, to `log` and exits with `code`.
  void helper(const std::string& name, int code) {
    // The script writes to a `.part` file and renames it, so a log that exists is complete and
    // log() can't read half of one. `mv` needs its full path since PATH holds nothing but `bin`.
    const auto path = dir / "bin" / name;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir / (name + ".log")).string()
                        << ".part'\n/bin/mv '" << (dir / (name + ".log")).string() << ".part' '"
                        << (dir / (name + ".log")).string() << "'\nexit " << code << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  // A stand-in that copies its own environment (/proc/self/environ, one
  // entry a line) to `<name>.env` and exits with `code`.
  void env_helper(const std::string& name, int code) {
    const auto path = dir / "bin" / name;
    const std::string out = (dir / (name + ".env")).string();
    // `$$` stays the script's own process id even inside the redirection for `tr`, so this is the
    // environment the script was started with. Entries there end in NUL, which `tr` turns into
    // newlines.
    std::ofstream(path) << "#!/bin/sh\n/usr/bin/tr '\\000' '\\n' < /proc/$$/environ > '" << out << ".part'\n/bin/mv '"
                        << out << ".part' '" << out << "'\nexit " << code << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  // Polls for up to 5 seconds (500 times 10 ms), because a helper may still be running when the
  // call that started it returns. If the log never appears the result is an empty string.
  std::string log(const std::string& name) {
    const fs::path file = dir / (name + ".log");
    for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
  std::string old_path;
};

TEST_F(Helpers, PrintingHandsAPdfToTheViewerAndRefusesAnythingElse) {
  helper("xdg-open", 0);
  const fs::path pdf = dir / "My talk.pdf";
  std::ofstream(pdf) << "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  // The name ends in .pdf but the content has no PDF header, so the refusal has to come from
  // reading the file.
  const fs::path text = dir / "notes.pdf";
  std::ofstream(text) << "not a pdf";
  struct Case {
    fs::path path;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {text, "Could not open the presentation for printing"},
      {dir / "missing.pdf", "Could not open the presentation for printing"},
      {fs::path(std::string("/tmp/a\0b.pdf", 12)), "the path holds a NUL character"},
  };
  for (const auto& c : cases) {
    const auto printed = print_pdf(c.path);
    ASSERT_FALSE(printed) << c.path;
    EXPECT_EQ(printed.error(), *c.error) << c.path;
  }
  // Checked before the good file is printed, since that call creates the same log.
  EXPECT_FALSE(fs::exists(dir / "xdg-open.log")) << "nothing refused reaches the viewer";
  ASSERT_TRUE(print_pdf(pdf));
  EXPECT_EQ(log("xdg-open"), pdf.string() + "\n") << "the file is one argument";
}

// No helper is written here, so `bin` is empty and the launch fails. The file carries a PDF header
// to get past the content check first.
TEST_F(Helpers, WithoutAViewerPrintingSaysSo) {
  const fs::path pdf = dir / "a.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  const auto printed = print_pdf(pdf);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "Could not create the print panel");
}

TEST_F(Helpers, TheFileManagerIsAskedWithThePathAsOneArgument) {
  helper("gdbus", 0);
  // Spaces, both kinds of quote and brackets would all break an argument that was pasted into a
  // shell line or left unescaped in the list gdbus parses.
  const fs::path file = dir / "it's a \"deck\" [1].tessarine";
  const auto pid = platform::reveal::start_show_items(file);
  ASSERT_TRUE(pid) << pid.error();
  int status = 0;
  // start_show_items returns the id of a child process, and the caller has to reap it.
  ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
  const std::string uri = platform::reveal::file_uri(file);
  // The URI sits between single quotes inside gdbus's array text, so a bare quote would end the
  // string early.
  EXPECT_EQ(uri.find_first_of("'\" []"), std::string::npos) << uri;
  EXPECT_EQ(log("gdbus"),
            "call\n--session\n--dest\norg.freedesktop.FileManager1\n--object-path\n/org/freedesktop/FileManager1\n"
            "--method\norg.freedesktop.FileManager1.ShowItems\n['" + uri + "']\n\n");
  // Escaping goes byte by byte: the space becomes %20, the percent sign %25 and the two bytes of
  // the accented letter %C3%A9, while slashes stay.
  EXPECT_EQ(platform::reveal::file_uri("/a b/%x/\xc3\xa9.md"), "file:///a%20b/%25x/%C3%A9.md");
}

// The helpers Show in Folder starts never see the cloud credentials.
TEST_F(Helpers, ShowInFolderHandsNoCredentialToItsHelpers) {
  using tsr_app_commands::command::Command;
  env_helper("gdbus", 1);  // no file manager: the folder opens as well
  env_helper("xdg-open", 0);
  ::setenv("TESSARINE_CLOUD_SIGNING_SEED", "seed-5521", 1);
  ::setenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY", "key-7730", 1);
  ::setenv("TESSARINE_REVEAL_MARK", "kept", 1);
  {
    shell_test::ShellApp app;
    app.studio()->path = dir / "docs" / "talk.tessarine";
    app.world().write_message(Command(Command::Kind::RevealInFinder));
    // The app has to be stepped while waiting, so that it can handle the message and move on to
    // xdg-open once gdbus has failed.
    for (int i = 0; i < 500 && !fs::exists(dir / "xdg-open.env"); ++i) {
      app.step();
      std::this_thread::sleep_for(10ms);
    }
    for (int i = 0; i < 20; ++i) app.step();
  }
  ::unsetenv("TESSARINE_CLOUD_SIGNING_SEED");
  ::unsetenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY");
  ::unsetenv("TESSARINE_REVEAL_MARK");
  for (const std::string name : {"gdbus", "xdg-open"}) {
    std::ifstream in(dir / (name + ".env"));
    std::stringstream read;
    read << in.rdbuf();
    // The leading newline lets a search for a newline plus a name match the first entry too.
    const std::string env = "\n" + read.str();
    // The harmless mark must get through. Without this check, a missing or empty file would
    // satisfy the searches below.
    ASSERT_NE(env.find("\nTESSARINE_REVEAL_MARK=kept\n"), std::string::npos) << name << " got no environment:\n" << env;
    EXPECT_EQ(env.find("TESSARINE_CLOUD_SIGNING_SEED"), std::string::npos) << name;
    EXPECT_EQ(env.find("seed-5521"), std::string::npos) << name;
    EXPECT_EQ(env.find("TESSARINE_SUPABASE_PUBLISHABLE_KEY"), std::string::npos) << name;
  }
}

// Show in Folder from the File menu: the file manager is asked first, and
// only when it does not answer does the folder open.
TEST_F(Helpers, ShowInFolderOpensTheFolderOnlyWhenTheFileManagerDoesNotAnswer) {
  using tsr_app_commands::command::Command;
  // The value is the exit code of the gdbus script: 0 stands for a file manager that answers, 1
  // for none.
  for (const int bus : {0, 1}) {
    SCOPED_TRACE(bus == 0 ? "the file manager answers" : "no file manager on the bus");
    // Logs from the first pass would end the second pass's wait at once.
    fs::remove(dir / "gdbus.log");
    fs::remove(dir / "xdg-open.log");
    helper("gdbus", bus);
    helper("xdg-open", 0);
    shell_test::ShellApp app;
    app.studio()->path = dir / "docs" / "talk.tessarine";
    app.world().write_message(Command(Command::Kind::RevealInFinder));
    // The helper expected to run last in this pass; once its log exists the earlier one has run as
    // well.
    const fs::path last = dir / (bus == 0 ? "gdbus.log" : "xdg-open.log");
    for (int i = 0; i < 500 && !fs::exists(last); ++i) {
      app.step();
      std::this_thread::sleep_for(10ms);
    }
    // About 200 ms more of stepping gives an unwanted xdg-open time to show up before its absence
    // is checked.
    for (int i = 0; i < 20; ++i) {
      app.step();
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(log("gdbus").find(platform::reveal::file_uri(dir / "docs" / "talk.tessarine")), std::string::npos);
    EXPECT_EQ(fs::exists(dir / "xdg-open.log"), bus != 0);
    if (bus != 0) {
      // The folder opener gets the parent folder, not the document.
      EXPECT_EQ(log("xdg-open"), (dir / "docs").string() + "\n");
    }
    EXPECT_FALSE(app.studio()->status_error);
  }
}

TEST(Capture, RefusesPathsItCannotWriteAndWindowsItDoesNotKnow) {
  ecs::App app;
  app.add_plugins(window::InputPlugin{});
  // The entity has a Window component but no native window behind it, which is a different refusal
  // from an entity that doesn't exist.
  const ecs::Entity w = app.world().spawn(window::Window{});
  const fs::path ok = fs::temp_directory_path() / "tsr-capture.png";
  EXPECT_FALSE(capture(app.world(), 42, fs::path(std::string("/tmp/a\0b.png", 12))));
  EXPECT_FALSE(capture(app.world(), 42, fs::path("/tmp/\xff.png"))) << "not UTF-8";
  EXPECT_FALSE(capture(app.world(), 42, ok)) << "no window has that number";
  EXPECT_FALSE(capture_window_entity(app.world(), w, ok)) << "no window system window";
  EXPECT_FALSE(capture_window_entity(app.world(), ecs::Entity{999, 3}, ok)) << "no such entity";
}

}  // namespace
}  // namespace tessarine::desktop
