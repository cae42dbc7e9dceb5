// Publishing's viewer link through the X11 clipboard under Xvfb.
#include <SDL2/SDL.h>

#include "publishing_world.hpp"
#include "sdl_display.hpp"
#include "window/clipboard.hpp"

namespace publishing_test {
namespace {

// Publishes a saved deck from a signed-in world on an SDL display, waits for the status to reach
// copied, and compares the system clipboard with a link built from the stored binding's id and
// token.
TEST_F(PublishingCommand, TheViewerLinkIsCopied) {
  program_test::SdlDisplay display;
  display.start();
  if (!display.started()) return;
  {
    // This inner scope ends the world, with its clipboard resource, before the display.
    World w;
    w.world.insert_resource(window::Clipboard{});
    sign_in(w);
    w.save_as(folder_ / "deck.tsr");
    w.send(Kind::Publish);
    EXPECT_EQ(w.status(), publishing::kContacting);
    ASSERT_TRUE(w.until([&] { return w.status() == publishing::kCopied; })) << w.status();
    const auto key = publishing::publication_key(*client_, *common::Uuid::parse(kAccount), w.studio());
    ASSERT_TRUE(key) << key.error();
    const auto stored = binding(key->key);
    ASSERT_TRUE(stored);
    char* text = SDL_GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "https://viewer.test/?document=" + stored->id.to_string() + "#view=" + stored->token);
    SDL_free(text);
  }
}

}  // namespace
}  // namespace publishing_test
