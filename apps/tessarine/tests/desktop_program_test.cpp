// The program under Xvfb as the desktop starts it: a second process with a
// document hands it to the running one and ends with 0, the running one
// opens it in a second window; SIGTERM ends a run with everything saved at
// once and reviews an unsaved one first, asking a fake zenity.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "tessarine/desktop/files.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/run.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window_app.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/state.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "tsr_blocks/editor.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

class DesktopProgram : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    if (!test_support::require_tool("xdotool")) return;
    // Short: the instance socket's path must fit a Unix socket address.
    dir_ = fs::path(::testing::TempDir()) / "desktop-program";
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    // The question answers "Don't Save" (exit 1 with the extra button's text).
    std::ofstream(dir_ / "bin" / "zenity") << "#!/bin/sh\n"
                                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$FAKE_ZENITY_LOG\"\n"
                                              "case \"$1\" in\n"
                                              "  --question) printf '%s\\n' 'Don\xe2\x80\x99t Save'; exit 1 ;;\n"
                                              "esac\n"
                                              "exit 1\n";
    ::chmod((dir_ / "bin" / "zenity").c_str(), 0755);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string x(const std::string& command) { return test_support::run_with_display(xvfb->display(), command); }

  // A saved document file with one heading.
  void save_deck(const fs::path& path) {
    auto studio = tessarine::state::Studio::create(tsr_model::props::Props{});
    ASSERT_TRUE(studio);
    tsr_blocks::Block heading;
    heading.id = 1;
    heading.kind = tsr_blocks::BlockKind{tsr_blocks::BlockKind::Heading};
    heading.text = path.stem().string();
    auto editor = tsr_blocks::Editor::create({heading});
    auto data = tessarine::document::storage::prepare(editor, *studio);
    ASSERT_TRUE(data) << data.error();
    namespace native = tessarine::document::storage::native;
    auto saved = native::save(path, std::nullopt, 0, *data, native::Replace::No);
    ASSERT_TRUE(saved) << saved.error();
  }

  // The environment of every process of a test: its own runtime, settings
  // and helpers.
  std::string env() const {
    return "XDG_RUNTIME_DIR='" + (dir_ / "run").string() + "' TESSARINE_SETTINGS='" +
           (dir_ / "config" / "settings.json").string() + "' XDG_CONFIG_HOME='" + (dir_ / "config").string() +
           "' XDG_DATA_HOME='" + (dir_ / "data").string() + "' FAKE_ZENITY_LOG='" + (dir_ / "zenity.log").string() +
           "' PATH='" + (dir_ / "bin").string() + ":'\"$PATH\" ";
  }
  // Starts the program in the background; the shell's `$first` is its pid.
  std::string start_first(const std::string& args) const {
    return env() + TSR_TESSARINE_EXE + " --window-size 1280x800 " + args + " >'" + (dir_ / "first.log").string() +
           "' 2>&1 & first=$!; "
           "for i in $(seq 300); do [ -n \"$(xdotool search --onlyvisible --pid $first --name Tessarine "
           "2>/dev/null)\" ] && break; sleep 0.05; done; sleep 0.5; ";
  }
  // Waits at most `tenths` tenths of a second for the first to end; prints
  // "first exit N" or "first still running".
  static std::string wait_first(int tenths) {
    return "for i in $(seq " + std::to_string(tenths) +
           "); do kill -0 $first 2>/dev/null || break; sleep 0.1; done; "
           "if kill -0 $first 2>/dev/null; then echo 'first still running'; kill -9 $first; fi; "
           "wait $first; echo \"first exit $?\"; ";
  }

  fs::path dir_;
};

TEST_F(DesktopProgram, ASecondProcessHandsItsDocumentToTheRunningOneAndEnds) {
  save_deck(dir_ / "a.tessarine");
  save_deck(dir_ / "b.tessarine");
  const std::string script =
      // The second as a file manager starts it: the document as a file URI.
      start_first("'" + (dir_ / "a.tessarine").string() + "'") + env() + TSR_TESSARINE_EXE + " 'file://" +
      (dir_ / "b.tessarine").string() + "' >'" + (dir_ / "second.log").string() +
      "' 2>&1; echo \"second exit $?\"; "
      "for i in $(seq 200); do [ \"$(xdotool search --onlyvisible --pid $first --name Tessarine 2>/dev/null | wc -l)\" "
      "-ge 2 ] && break; sleep 0.05; done; "
      "echo \"windows $(xdotool search --onlyvisible --pid $first --name Tessarine 2>/dev/null | wc -l)\"; "
      "for w in $(xdotool search --onlyvisible --pid $first --name Tessarine 2>/dev/null); do "
      "echo \"title $(xdotool getwindowname $w)\"; done; "
      // Everything is saved: SIGTERM ends the run at once.
      "kill -TERM $first; " +
      wait_first(100);
  const std::string out = x(script);
  const std::string logs = "\nfirst: " + program_test::read_file(dir_ / "first.log") + "\nsecond: " + program_test::read_file(dir_ / "second.log");
  EXPECT_NE(out.find("second exit 0\n"), std::string::npos) << out << logs;
  EXPECT_NE(out.find("windows 2\n"), std::string::npos) << out << logs;
  EXPECT_NE(out.find("title b"), std::string::npos) << "the second window shows b: " << out << logs;
  EXPECT_NE(out.find("first exit 0\n"), std::string::npos) << out << logs;
  EXPECT_EQ(program_test::read_file(dir_ / "zenity.log"), "") << "nothing to ask";
}

TEST_F(DesktopProgram, SigtermReviewsAnUnsavedDocumentAndDontSaveEndsTheRun) {
  std::ofstream(dir_ / "deck.md") << "# Opening words\n\n---\n\n# Second thoughts\n";
  const std::string script = start_first("'" + (dir_ / "deck.md").string() + "'") + "kill -TERM $first; " +
                             // The question comes first; a second SIGTERM meanwhile changes nothing.
                             "for i in $(seq 200); do grep -q -- --question '" + (dir_ / "zenity.log").string() +
                             "' 2>/dev/null && break; sleep 0.05; done; " + wait_first(200);
  const std::string out = x(script);
  const std::string zenity = program_test::read_file(dir_ / "zenity.log");
  EXPECT_NE(zenity.find("--question\n"), std::string::npos) << out << program_test::read_file(dir_ / "first.log");
  EXPECT_NE(out.find("first exit 0\n"), std::string::npos) << out << program_test::read_file(dir_ / "first.log");
}

TEST_F(DesktopProgram, ASocketFolderOpenToOthersIsNotUsed) {
  fs::create_directories(dir_ / "run" / "tessarine");
  ::chmod((dir_ / "run" / "tessarine").c_str(), 0755);
  save_deck(dir_ / "b.tessarine");
  // The program runs on its own (and is ended by SIGTERM once its window shows).
  const std::string script = start_first("'" + (dir_ / "b.tessarine").string() + "'") + "kill -TERM $first; " +
                             wait_first(100);
  const std::string out = x(script);
  const std::string log = program_test::read_file(dir_ / "first.log");
  EXPECT_NE(out.find("first exit 0\n"), std::string::npos) << out << log;
  EXPECT_NE(log.find("documents are not handed between instances"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir_ / "run" / "tessarine" / "instance")) << "no socket in a folder open to others";
}

// The assembled application in this process: `capture` of the primary
// window's X11 id writes the program's own frame at the window's size.
TEST_F(DesktopProgram, CaptureWritesAPictureOfTheWindowsSize) {
  // "--new": the editor on a deck in hand, not the welcome screen.
  std::vector<std::string> args = {"tessarine", "--new", "--window-size", "1000x640"};
  const tessarine::StartUp start = tessarine::start_up(args);
  auto deck = tessarine::document::new_deck();
  auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
  std::optional<ecs::App> app;
  app.emplace();
  tessarine::assemble(*app, start, args, std::move(deck.document), std::move(studio));
  if (!app->world().get_resource<window::RenderDevice>()) {
    if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
    GTEST_SKIP() << "no Vulkan device that presents";
  }
  const fs::path path = dir_ / "capture.png";
  std::optional<std::uint64_t> id;
  for (int i = 0; i < 20 && !id; ++i) {
    app->update();
    for (ecs::Entity w : app->world().query<ecs::Entity, ecs::With<window::PrimaryWindow>>())
      id = window::native_id(app->world(), w);
  }
  ASSERT_TRUE(id) << "the window was never created";
  EXPECT_FALSE(tessarine::desktop::capture(app->world(), static_cast<std::int64_t>(*id) + 1, path));
  ASSERT_TRUE(tessarine::desktop::capture(app->world(), static_cast<std::int64_t>(*id), path));
  for (int i = 0; i < 50 && !fs::exists(path); ++i) app->update();
  ui_test::close_app(app);
  const auto image = window::load_png(path);
  ASSERT_TRUE(image) << image.error();
  ASSERT_EQ(image->width, 1000u);
  ASSERT_EQ(image->height, 640u);
  // What the window draws: the page colour in the toolbar's empty stretch,
  // the darker title ink at its centre.
  const test_support::Picture pic{image->width, image->height, image->rgba};
  const auto toolbar = test_support::region(pic, 310, 0, 370, 50);
  EXPECT_TRUE(toolbar.all_near({247, 247, 248, 255}, 1)) << toolbar.describe();
  const auto title = test_support::region(pic, 440, 15, 560, 37);
  EXPECT_LT(title.min[0], 100) << title.describe();
}

}  // namespace
