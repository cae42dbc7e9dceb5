// The live room where it needs a display or a graphics device: the
// invitation through the X11 clipboard under Xvfb, the pictures the export
// renderer draws, and a scripted remote in the program's own window.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <turbojpeg.h>

#include <fstream>

#include "live_world.hpp"
#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "sdl_display.hpp"
#include "window/clipboard.hpp"

namespace live_window_test {
namespace {

using namespace live_test;

class LiveRoomWindow : public LiveRoomTest {};

TEST_F(LiveRoomWindow, TheInvitationIsCopiedAndSaysSoForFourSeconds) {
  program_test::SdlDisplay display;
  display.start();
  if (!display.started()) return;
  {
    LiveWorld w;
    w.world.insert_resource(window::Clipboard{});
    ASSERT_NO_FATAL_FAILURE(open_room(w));
    ASSERT_TRUE(w.until([&] { return w.remote().notice.has_value(); }));
    EXPECT_EQ(w.label(), "Invitation copied \u00b7 Copy again");
    char* text = SDL_GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text),
              origin_->url() + "shared/tessarine/live/" + kRoomId + "\nAccess code: 482913");
    SDL_free(text);
    w.advance(3.9);
    w.frame();
    EXPECT_EQ(w.label(), "Invitation copied \u00b7 Copy again");
    w.advance(0.2);
    w.frame();
    EXPECT_EQ(w.label(), "Copy invitation");
    // A press with the open room copies the invitation again.
    w.press();
    w.frame();
    ASSERT_TRUE(w.until([&] { return w.remote().notice && w.remote().notice->second > w.now(); }));
    EXPECT_EQ(w.label(), "Invitation copied \u00b7 Copy again");
  }
}

TEST(LivePicturesWindow, TheExportRendererGivesSmallJpegsAt640By360) {
  LiveWorld w;
  (void)w.world.remove_resource<live::pictures::Drawing>();
  w.present();
  w.frame();
  ASSERT_TRUE(live::script_offline(w.world));
  ASSERT_TRUE(w.until([&] { return w.remote().pictures.ready.size() == 2 || w.remote().pictures.failed; }, true))
      << "the current and the next picture";
  ASSERT_FALSE(w.remote().pictures.failed) << *w.remote().pictures.failed;
  tjhandle decoder = tjInitDecompress();
  ASSERT_NE(decoder, nullptr);
  for (const auto& [key, bytes] : w.remote().pictures.ready) {
    EXPECT_LE(bytes.size(), 262'144U);
    int width = 0, height = 0, subsampling = 0, colours = 0;
    ASSERT_EQ(tjDecompressHeader3(decoder, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                                  &subsampling, &colours),
              0)
        << tjGetErrorStr2(decoder);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
  }
  tjDestroy(decoder);
  const auto line = w.remote().describe();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->ends_with(" \u00b7 pictures 2 rendered")) << *line;
  EXPECT_NE(line->find("current #"), std::string::npos) << *line;
}

class LiveScript : public program_test::ScriptedProgram {
 protected:
  std::string remote_line(const std::string& name) {
    std::ifstream file(folder / name);
    std::string line;
    while (std::getline(file, line))
      if (line.starts_with("remote ")) return line;
    return {};
  }
};

TEST_F(LiveScript, AScriptedRemoteStepsThePresentation) {
  const auto r = run_script(TSR_TESSARINE_EXE,
                            R"js([{"action":"present"},{"wait":10},{"remote":"offline"},{"wait":10},)js"
                            R"js({"dump":"before"},{"action":"present-hud"},{"expect":"Copy invitation"},)js"
                            R"js({"remote":{"press":"next"}},{"wait":30},{"dump":"after"}])js");
  expect_passed(r);
  ASSERT_GE(r.lines.size(), 10U) << ::testing::PrintToString(r.lines);
  EXPECT_EQ(r.lines[2], "TSR_SCRIPT 3 ok remote offline");
  EXPECT_EQ(r.lines[7], "TSR_SCRIPT 8 ok remote press next");
  const std::string before = remote_line("before.txt");
  const std::string after = remote_line("after.txt");
  EXPECT_TRUE(before.starts_with("remote session 00000000 \u00b7 offline (scripted) \u00b7 guests 0 \u00b7 revision 0"))
      << before;
  EXPECT_TRUE(after.starts_with("remote session 00000000 \u00b7 offline (scripted) \u00b7 guests 0 \u00b7 revision 1"))
      << after;
  // The position the room reports moved one step.
  const auto where = [](const std::string& line) {
    const auto from = line.find(" \u00b7 slide ");
    const auto to = line.find(" \u00b7 current ");
    return from == std::string::npos || to == std::string::npos ? std::string() : line.substr(from, to - from);
  };
  EXPECT_FALSE(where(before).empty()) << before;
  EXPECT_NE(where(before), where(after)) << before << "\n" << after;
}

TEST_F(LiveScript, APressWithoutARoomFails) {
  const auto r = run_script(TSR_TESSARINE_EXE, R"js([{"action":"present"},{"wait":5},{"remote":{"press":"next"}}])js");
  EXPECT_NE(r.code, 0);
  ASSERT_GE(r.lines.size(), 3U) << ::testing::PrintToString(r.lines);
  EXPECT_EQ(r.lines[2], R"(TSR_SCRIPT 3 FAIL {"remote":{"press":"next"}}: the document has no remote)");
}

}  // namespace
}  // namespace live_window_test
