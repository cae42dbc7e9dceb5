// The editor's clipboard against the X11 clipboard under Xvfb.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tessarine/editor/clipboard.hpp"
#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"
#include "window/clipboard.hpp"
#include "window/render.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"
#include "window_app.hpp"

namespace {

using namespace std::chrono_literals;
namespace clipboard = tessarine::editor::clipboard;

// Starts a virtual display and an app with a real SDL window for each test, so that clipboard
// requests pass through an X server.
class EditorClipboardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb.start(800, 600)) {
      // A missing tool must not go unnoticed under CI, so it fails there and skips elsewhere. Both
      // macros return from SetUp.
      if (test_support::under_ci()) FAIL() << "Xvfb could not be started";
      GTEST_SKIP() << "Xvfb is not available";
    }
    if (!test_support::require_tool("xclip")) return;
    test_support::use_lavapipe();
    // The environment has to point at the virtual display before the window plugins are added,
    // since SDL picks its video driver and display from it.
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    app.emplace();
    app->add_plugins(ecs::RenderPlugin{});
    window::Window desc;
    desc.title = "editor clipboard";
    desc.resolution = window::WindowResolution::logical(320, 200);
    window::WindowPlugin wp;
    wp.primary_window = desc;
    app->add_plugins(wp);
    app->add_plugins(window::SdlWindowPlugin{});
    if (!app->world().get_resource<window::Clipboard>()) {
      if (test_support::under_ci()) FAIL() << "no system clipboard";
      GTEST_SKIP() << "no system clipboard";
    }
    frames(3);
  }
  // Googletest also calls this after SetUp has failed or skipped, when the app may not have been
  // created.
  void TearDown() override { ui_test::close_app(app); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      // The pause gives the X server and other programs time to send events before the next update
      // handles them.
      std::this_thread::sleep_for(15ms);
      app->update();
    }
  }

  // Declared before the app so that it is destroyed after it; the display outlives the window that
  // uses it.
  test_support::Xvfb xvfb;
  std::optional<ecs::App> app;
};

TEST_F(EditorClipboardWindow, CopiedBlocksReachOtherProgramsAsTheirTextsAndComeBackAsBlocks) {
  auto editor = tsr_blocks::Editor::create(
      {tsr_blocks::Block(0, tsr_blocks::BlockKind::heading(1), "First & <one>"),
       tsr_blocks::Block(0, tsr_blocks::BlockKind::Paragraph, "second")});
  const std::size_t first = editor.first_editable_block();
  editor.move_cursor(first, 0, false);
  // Extends the selection from the start of the heading to offset 6, the end of "second", so both
  // blocks are selected whole.
  editor.move_cursor(first + 1, 6, true);
  clipboard::Clipboard board;
  auto& world = app->world();
  auto written = board.write(world, clipboard::Contents::selection(editor, nullptr));
  const auto done = written.poll();
  ASSERT_TRUE(done && *done) << (done ? done->error() : "pending");
  frames(3);
  // Another program reads it while we answer its request.
  auto out = std::async(std::launch::async, [&] {
    // Under X11 the owner of a selection answers each request itself, so xclip runs on another
    // thread while this one keeps updating the app. The timeout ends xclip if no answer comes.
    return test_support::run_with_display(xvfb.display(),
                                          "timeout 10 xclip -o -selection clipboard");
  });
  while (out.wait_for(10ms) != std::future_status::ready) frames(1);
  EXPECT_EQ(out.get(), "First & <one>\nsecond");

  // Read back: the fragment gives the blocks with their kinds.
  auto read = board.read(world, true);
  std::optional<clipboard::Transfer::Result> got;
  // A read may need several frames to complete; the bound of 50 turns an answer that never comes
  // into a failure instead of a hang.
  for (int i = 0; i < 50 && !got; ++i) {
    got = read.poll();
    if (!got) frames(1);
  }
  ASSERT_TRUE(got && *got) << (got ? got->error() : "still pending");
  const auto blocks = (*got)->blocks(nullptr);
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ((*blocks)[0].kind, tsr_blocks::BlockKind::heading(1));
  EXPECT_EQ((*blocks)[1].text, "second");
  // A plain read brings the text alone.
  auto plain = board.read(world, false);
  std::optional<clipboard::Transfer::Result> text;
  for (int i = 0; i < 50 && !text; ++i) {
    text = plain.poll();
    if (!text) frames(1);
  }
  ASSERT_TRUE(text && *text);
  // The clipboard still offers the HTML at this point; it is absent because the read did not ask
  // for it.
  EXPECT_FALSE((*text)->html);
}

}  // namespace
