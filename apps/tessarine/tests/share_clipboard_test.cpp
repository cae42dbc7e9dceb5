// Copying a shared document's app link through the X11 clipboard under
// Xvfb: the link reaches the clipboard and the sheet says so.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "sync_world.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/sync/share.hpp"
#include "sdl_display.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_sync_ui/share.hpp"
#include "window/clipboard.hpp"

namespace {

namespace ss = tsr_sync_ui::share;
using tsr_app_commands::command::Command;

TEST(ShareClipboard, CopyAppLinkPutsTheLinkOnTheClipboard) {
  program_test::SdlDisplay display;
  display.start();
  // Without a display there is no clipboard to test, and the test passes without checking
  // anything.
  if (!display.started()) return;
  {
    // The inner scope destroys the world and its clipboard while the display is still running.
    sync_test::SyncWorld w;
    w.world().insert_resource(window::Clipboard{});
    w.app.add_message<tessarine::settings::OpenAccount>();
    w.app.add_plugins(tessarine::sync::share::SharePlugin{});
    const std::string id = "5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e";
    w.state().binding.document = id;
    w.world().write_message(Command(Command::Kind::Collaborate));
    // Two steps let the command open the sheet before the copy is requested.
    w.step();
    w.step();
    w.world().write_message(ss::Action{ss::actions::Copy{ss::CopyLink::App}});
    // The copy finishes some frames after the request. The loop stops as soon as the status
    // appears and gives up after 100 steps.
    for (int i = 0; i < 100 && w.world().get_resource<ss::Sheet>()->status != "App link copied.";
         ++i)
      w.step();
    EXPECT_EQ(w.world().get_resource<ss::Sheet>()->status, "App link copied.");
    // Read back through SDL, not through the world's own clipboard. The string belongs to the
    // caller and is released with SDL_free.
    char* text = SDL_GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "tessarine://open?doc=" + id);
    SDL_free(text);
  }
}

}  // namespace
