// The webcam bubble while presenting, in a world without a window system
// or GPU: the feed's status is set by hand, the presentation camera's
// viewport is the slide area, and `configure` and `update` run as the
// presenting chain runs them.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "deck_model/deck.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_runtime/webcam.hpp"
#include "ecs/ecs.hpp"
#include "presenting_world.hpp"
#include "render3d/assets.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/hud.hpp"
#include "tessarine/hud/webcam.hpp"
#include "tessarine/settings.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace {

namespace engine = tessarine::engine;
namespace hud = tessarine::hud;
namespace cam = tessarine::hud::webcam;
namespace settings = tessarine::settings;
using deck_runtime::webcam::WebcamFeed;
using deck_runtime::webcam::WebcamStatus;

// A running show with the webcam option on and a slide area of 1920 × 1080. No real camera is
// opened by the tests: `configure` makes a request on the feed, and `set_status` answers it in the
// camera's place.
struct BubbleWorld : present_test::DeckWorld {
  ecs::Entity camera{};

  BubbleWorld() : DeckWorld("# One\n\n---\n\n# Two\n\n---\n\n# Three\n") {
    world.insert_resource(ecs::Time{});
    world.init_resource<deck_runtime::present::PresentInput>();
    world.init_resource<render3d::Assets<render3d::Image>>();
    world.insert_resource(WebcamFeed{});
    world.insert_resource(cam::Placement{});
    world.insert_resource(settings::Settings{});
    EXPECT_TRUE(engine::start_presentation(world, 0, nullptr));
    run_player();
    presenting()->webcam = true;
    // The slide area: the presentation camera's viewport, 1920 × 1080 at
    // scale 1.
    auto w = world.get_mut<window::Window>(window);
    w->get().resolution = window::WindowResolution::logical(1920, 1080);
    window::Camera c;
    c.viewport = window::Viewport{0, 0, 1920, 1080};
    camera = world.spawn(c, deck_runtime::present::PresentCamera{});
  }
  WebcamFeed& feed() { return *world.get_resource<WebcamFeed>(); }
  // Writes to the feedback of the current request, under the mutex that guards it. A request must
  // exist, so a `frame()` that wants the camera has to come first.
  void set_status(WebcamStatus status) {
    ASSERT_TRUE(feed().request);
    std::lock_guard lock(feed().request->feedback->mutex);
    feed().request->feedback->value.status = std::move(status);
  }
  void frame() {
    // `configure` settles the placement and the feed first, and `update` then lays out the bubble
    // and the error line from them within the same frame.
    cam::configure(world);
    cam::update(world);
  }
  // Configured and live at that size.
  void live(std::uint32_t w, std::uint32_t h) {
    // The first frame makes the request that `set_status` needs. The second lets the bubble react
    // to the running camera.
    frame();
    set_status(WebcamStatus::running(w, h));
    frame();
  }
  std::uint8_t placement() { return world.get_resource<cam::Placement>()->value; }
  ecs::Entity bubble() { return world.storage_if<cam::Overlay>()->entities.front(); }
  ecs::Entity line() { return world.storage_if<cam::CameraError>()->entities.front(); }
  const ui::Node& node(ecs::Entity e) { return *world.get<ui::Node>(e); }
  settings::webcam::WebcamPreferences& prefs() {
    return world.resource_mut<settings::Settings>()->get().prefs.webcam;
  }
};

TEST(WebcamBubble, SitsInItsCornerAtItsSizeAndShape) {
  struct Case {
    const char* name;
    settings::webcam::WebcamShape shape;
    settings::webcam::WebcamCorner corner;
    float left, top, width, height, radius;
    bool crop;
  };
  using Sh = settings::webcam::WebcamShape;
  using C = settings::webcam::WebcamCorner;
  constexpr float kMax = std::numeric_limits<float>::max();
  // The bubble is 0.24 of the area's width, 460.8, and 720 / 1280 of that high, 259.2. With a
  // margin of 27 the bottom right corner gives left 1920 − 460.8 − 27 = 1432.2 and top 1080 −
  // 259.2 − 27 = 793.8. The circle takes the height as its side, so its left is 1920 − 259.2 − 27
  // = 1633.8.
  const Case cases[] = {
      {"rectangle, bottom right", Sh::Rectangle, C::BottomRight, 1432.2F, 793.8F, 460.8F, 259.2F, 0, false},
      {"circle, bottom right", Sh::Circle, C::BottomRight, 1633.8F, 793.8F, 259.2F, 259.2F, kMax, true},
      {"rounded, top left", Sh::Rounded, C::TopLeft, 27, 27, 460.8F, 259.2F, 0.3F * 259.2F, false},
  };
  for (const Case& c : cases) {
    BubbleWorld w;
    w.prefs().shape = c.shape;
    w.prefs().corner = c.corner;
    w.live(1280, 720);
    // The placement is 2 when the bubble shows, 1 when the camera runs only for a slide's own
    // layer, and 0 when presenting has no use for it.
    EXPECT_EQ(w.placement(), 2) << c.name;
    const ui::Node& n = w.node(w.bubble());
    EXPECT_EQ(n.display, ui::Display::Flex) << c.name;
    EXPECT_NEAR(n.left.value, c.left, 1e-3) << c.name;
    EXPECT_NEAR(n.top.value, c.top, 1e-3) << c.name;
    EXPECT_NEAR(n.width.value, c.width, 1e-3) << c.name;
    EXPECT_NEAR(n.height.value, c.height, 1e-3) << c.name;
    EXPECT_NEAR(w.world.get<ui::BorderRadius>(w.bubble())->top_left.value, c.radius, 1e-2) << c.name;
    const auto* image = w.world.get<ui::ImageNode>(w.bubble());
    ASSERT_EQ(image->rect.has_value(), c.crop) << c.name;
    if (c.crop) {
      // Not square in the image's pixels: 360 is 720 / 1280 of a width of 640, at the full height
      // of 480. Stretched to the camera's 16:9 shape, that part is square, so the circle is not
      // distorted.
      EXPECT_FLOAT_EQ(image->rect->width(), 360.0F);
      EXPECT_FLOAT_EQ(image->rect->height(), 480.0F);
      EXPECT_EQ(image->rect->min + image->rect->size() / 2, (ui::Vec2{320, 240}));
    }
  }
}

TEST(WebcamBubble, HiddenWhereNothingNeedsItOrASlideShowsTheCamera) {
  {
    // The slide's own flag: hidden and stopped.
    BubbleWorld w;
    w.live(1280, 720);
    // Every slide gets the flag, so the result does not depend on which one is current.
    for (auto& slide : w.runtime()->deck.slides) slide.hide_webcam_overlay = true;
    w.frame();
    EXPECT_EQ(w.placement(), 0);
    // An empty image handle is how the feed shows that the camera is stopped.
    EXPECT_FALSE(w.feed().image());
    EXPECT_EQ(w.node(w.bubble()).display, ui::Display::None);
  }
  {
    // A slide with its own visible webcam layer: running, bubble hidden.
    BubbleWorld w;
    w.live(1280, 720);
    deck_model::Slide slide = deck_model::Slide::new_("camera");
    slide.layers.push_back(deck_model::Layer::new_(
        "webcam", deck_model::LayerKind::source(deck_model::SourceRef{deck_model::SourceRef::Camera{0}}),
        deck_model::Transform2d::rect(10, 10, 200, 100)));
    // Spawned by hand as the surface on show, with live camera playback. The slide is not part of
    // the deck.
    w.world.spawn(deck_runtime::slides::SlideSurface{slide},
                  deck_runtime::slides::SourcePlaybackOf{deck_runtime::slides::SourcePlayback::LiveWithCamera},
                  deck_runtime::present::PresentSurface{slide.id});
    w.frame();
    EXPECT_EQ(w.placement(), 1);
    EXPECT_TRUE(w.feed().image());
    EXPECT_EQ(w.node(w.bubble()).display, ui::Display::None);
  }
  {
    // The overview: hidden and stopped, unless the settings preview runs.
    BubbleWorld w;
    w.live(1280, 720);
    w.presenting()->overview = true;
    w.frame();
    EXPECT_EQ(w.placement(), 0);
    EXPECT_FALSE(w.feed().image());
    auto& s = w.world.resource_mut<settings::Settings>()->get();
    s.requested = true;
    s.tab = settings::Tab::Webcam;
    s.camera_preview = true;
    // The preview needs the camera but not the bubble, so the feed starts again while the
    // placement stays 0.
    w.frame();
    EXPECT_EQ(w.placement(), 0);
    EXPECT_TRUE(w.feed().image());
  }
  {
    // The webcam option off.
    BubbleWorld w;
    w.presenting()->webcam = false;
    // The option is off before the first frame, so the camera is never asked for. That differs
    // from the cases above, where a running one is stopped.
    w.frame();
    EXPECT_EQ(w.placement(), 0);
    EXPECT_FALSE(w.feed().image());
  }
}

TEST(WebcamBubble, AFailureShowsItsTextWithRetryAndWakesTheBar) {
  BubbleWorld w;
  w.frame();
  // Low enough that the retry further down counts as a press on a faded bar.
  w.world.get_resource<hud::Hud>()->visibility = 0.2F;
  w.world.get_resource<ecs::Time>()->update_with_duration(std::chrono::seconds(7));
  w.set_status(WebcamStatus::errored(deck_sources::SourceError::failed("The camera was unplugged")));
  w.frame();
  EXPECT_EQ(w.world.get<ui::Text>(w.line())->text, "The camera was unplugged · Retry camera");
  EXPECT_EQ(w.node(w.line()).display, ui::Display::Flex);
  // The failure counts as activity at the current clock time, 7 s, which is what brings the bar
  // back without any pointer movement.
  EXPECT_DOUBLE_EQ(w.world.get_resource<hud::Hud>()->last_activity, 7.0);
  EXPECT_EQ(w.node(w.bubble()).display, ui::Display::None);
  // Retry while the bar is faded does nothing; once it shows, the camera
  // stops and the next frame opens it again.
  const auto image = w.feed().image();
  // The handle from before is compared afterwards: the same one means that the camera was neither
  // stopped nor reopened.
  cam::retry(w.world);
  EXPECT_EQ(w.feed().image(), image);
  w.world.get_resource<hud::Hud>()->visibility = 0.8F;
  cam::retry(w.world);
  EXPECT_FALSE(w.feed().image());
  // `retry` only stops the camera. The show still wants it, so `configure` opens it again here,
  // with a new status that clears the error line.
  w.frame();
  EXPECT_TRUE(w.feed().image());
  EXPECT_EQ(w.feed().status(), WebcamStatus::starting());
  EXPECT_EQ(w.node(w.line()).display, ui::Display::None);
  // A background the system cannot do: its message, on the same line.
  w.set_status(WebcamStatus::background_error(
      "Camera background failed: person segmentation is not available on this system"));
  w.frame();
  EXPECT_EQ(w.world.get<ui::Text>(w.line())->text,
            "Camera background failed: person segmentation is not available on this system · Retry camera");
}

TEST(WebcamBubble, TheEndOfTheShowLeavesAnIdleFeedUnlessThePreviewRuns) {
  for (const bool preview : {false, true}) {
    BubbleWorld w;
    w.live(1280, 720);
    // The preview is switched on while the show still runs, so that at the end the camera passes
    // from one user to the other without a stop.
    if (preview) {
      auto& s = w.world.resource_mut<settings::Settings>()->get();
      s.requested = true;
      s.tab = settings::Tab::Webcam;
      s.camera_preview = true;
    }
    w.presenting()->ended = true;
    // The driver takes the show down in this call and has to settle the feed as well, since the
    // checks come before any further `configure`.
    engine::present_drive(w.world);
    EXPECT_EQ(w.world.get_resource<engine::Presenting>(), nullptr);
    EXPECT_EQ(w.placement(), 0) << preview;
    EXPECT_EQ(w.feed().image().has_value(), preview) << preview;
    const auto* bubbles = w.world.storage_if<cam::Overlay>();
    EXPECT_TRUE(bubbles == nullptr || bubbles->entities.empty());
    // Without a show, `configure` must keep that state: it neither starts an idle camera again nor
    // stops the one that the preview uses.
    cam::configure(w.world);
    EXPECT_EQ(w.placement(), 0) << preview;
    EXPECT_EQ(w.feed().image().has_value(), preview) << preview;
  }
}

}  // namespace
