// Window descriptions, camera targets and screenshots without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ecs/ecs.hpp"
#include "window/input.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace window;

// A resolution stores physical pixels derived from the logical size and the scale. Changing the
// override recomputes the physical size and leaves the logical one alone, so the order of set and
// override calls matters for what a number means.
TEST(WindowResolution, LogicalAndPhysicalSizes) {
  struct Case {
    const char* name;
    float width, height;
    std::optional<float> scale;
    std::uint32_t physical_width, physical_height;
  };
  // Halves round up in the last row: 101 * 1.5 = 151.5 gives 152, and 33 * 1.5 = 49.5 gives 50.
  const Case cases[] = {
      {"scale 1", 1000, 640, std::nullopt, 1000, 640},
      {"override 2 keeps the logical size", 1000, 640, 2.0f, 2000, 1280},
      {"override 1.5 rounds", 101, 33, 1.5f, 152, 50},
  };
  for (const Case& c : cases) {
    WindowResolution r = WindowResolution::logical(c.width, c.height);
    r.set_scale_factor_override(c.scale);
    EXPECT_EQ(r.physical_width, c.physical_width) << c.name;
    EXPECT_EQ(r.physical_height, c.physical_height) << c.name;
    // Whole physical pixels can't always give back the exact logical size: 152 / 1.5 is about
    // 101.33, not 101. Half a unit of slack covers that.
    EXPECT_NEAR(r.width(), c.width, 0.5f) << c.name;
    EXPECT_FLOAT_EQ(r.scale(), c.scale.value_or(1.0f)) << c.name;
  }
  WindowResolution r = WindowResolution::logical(100, 100);
  r.set_scale_factor_override(2.0f);
  r.set(300, 200);  // logical, at the override
  EXPECT_EQ(r.physical_width, 600u);
  r.set_scale_factor_override(std::nullopt);
  EXPECT_EQ(r.physical_width, 300u) << "back to the display's scale, same logical size";
}

// One update resolves every camera's target into a CameraTargetInfo. The physical width shows
// which window was picked: 800 * 2 = 1600 for the primary, 300 for the second, which has no
// override.
TEST(CameraTargets, WindowsAndTexturesResolve) {
  ecs::App app;
  WindowPlugin wp;
  wp.primary_window->resolution = WindowResolution::logical(800, 600);
  wp.primary_window->resolution.set_scale_factor_override(2.0f);
  app.add_plugins(wp);
  auto& w = app.world();
  const ecs::Entity second = w.spawn(Window{"second", WindowResolution::logical(300, 200)});
  // A default camera targets the primary window, so it needs no entity reference.
  const ecs::Entity on_primary = w.spawn(Camera{});
  const ecs::Entity on_second = w.spawn(Camera{RenderTarget::window(WindowRef::of(second))});
  // This entity id was not spawned here, so the reference dangles on purpose.
  const ecs::Entity on_gone = w.spawn(Camera{RenderTarget::window(WindowRef::of(ecs::Entity{12345, 0}))});
  app.update();
  const auto* a = w.get<CameraTargetInfo>(on_primary);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->physical_width, 1600u);
  EXPECT_EQ(a->scale_factor, 2.0f);
  EXPECT_EQ(w.get<CameraTargetInfo>(on_second)->physical_width, 300u);
  EXPECT_EQ(w.get<CameraTargetInfo>(on_second)->window, second);
  // The component is still present for a dangling target, and only valid() turns false. Code
  // reading the info has to check valid() and not just the pointer.
  EXPECT_FALSE(w.get<CameraTargetInfo>(on_gone)->valid()) << "a window that does not exist";

  // Two primary windows: "primary" means none of them.
  w.insert(second, PrimaryWindow{});
  app.update();
  EXPECT_FALSE(w.get<CameraTargetInfo>(on_primary)->valid());
}

// A screenshot request is an entity. With no primary window to capture, one update must despawn
// it, or failed requests would pile up in the world.
TEST(Screenshots, OfAMissingWindowIsDroppedWithAnError) {
  ecs::App app;
  app.add_plugins(WindowPlugin::without_primary_window());
  const ecs::Entity s = app.world().spawn(Screenshot::primary_window());
  app.update();
  EXPECT_FALSE(app.world().is_alive(s));
}

TEST(Png, RoundTripAndErrors) {
  // 3 x 2 pixels at four bytes each need the 24 bytes pushed below. The largest value is 23 * 10 =
  // 230, so none wraps and every byte is distinct, which exposes swapped channels or rows.
  Image image{3, 2, {}};
  for (std::uint8_t i = 0; i < 24; ++i) image.rgba.push_back(static_cast<std::uint8_t>(i * 10));
  // Named by process, so copies of this binary run side by side.
  const std::string path = ::testing::TempDir() + "window_png_test_" + std::to_string(::getpid()) + ".png";
  ASSERT_TRUE(save_png(image, path));
  auto back = load_png(path);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->rgba, image.rgba);
  // The last pixel's alpha is byte (1 * 3 + 2) * 4 + 3 = 23, which holds 230.
  EXPECT_EQ(back->pixel(2, 1)[3], 230);
  // The path is writable, as the save above proved, so this failure comes from the empty image
  // itself.
  EXPECT_FALSE(save_png(Image{}, path));
  EXPECT_FALSE(save_png(image, "/nonexistent-folder/x.png"));
  EXPECT_FALSE(load_png("/nonexistent-folder/x.png"));
}

// Known CSS names without a cursor of their own fall back to a near one or to the default, as
// "cell" and "copy" do. An unknown name gives an empty result instead, so callers can tell the two
// apart.
TEST(Cursors, EveryCssNameMapsToACursor) {
  struct Case {
    const char* name;
    SystemCursor want;
  };
  const Case cases[] = {
      {"default", SystemCursor::Default},     {"pointer", SystemCursor::Pointer},
      {"text", SystemCursor::Text},           {"grab", SystemCursor::Grab},
      {"grabbing", SystemCursor::Grabbing},   {"move", SystemCursor::Move},
      {"crosshair", SystemCursor::Crosshair}, {"cell", SystemCursor::Crosshair},
      {"copy", SystemCursor::Default},        {"help", SystemCursor::Default},
      {"wait", SystemCursor::Wait},           {"progress", SystemCursor::Progress},
      {"not-allowed", SystemCursor::NotAllowed}, {"ew-resize", SystemCursor::EwResize},
      {"ns-resize", SystemCursor::NsResize},  {"col-resize", SystemCursor::EwResize},
      {"row-resize", SystemCursor::NsResize}, {"nwse-resize", SystemCursor::NwseResize},
      {"nesw-resize", SystemCursor::NeswResize}, {"none", SystemCursor::Hidden},
  };
  for (const Case& c : cases) {
    const auto got = cursor_for_css_name(c.name);
    // Must stop the test here, because the next check dereferences the result.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
  EXPECT_FALSE(cursor_for_css_name("hand")) << "not a CSS name";
}

TEST(Keys, CodeNamesRoundTrip) {
  // Count_ is the exclusive end, which relies on the key codes running from 0 without gaps.
  for (int i = 0; i < static_cast<int>(KeyCode::Count_); ++i) {
    const auto code = static_cast<KeyCode>(i);
    // Two codes sharing a name would fail here too, since a name can map back to only one of them.
    EXPECT_EQ(key_code_from_name(key_code_name(code)), code) << key_code_name(code);
  }
  // The round trip passes with any set of unique names, so a few spellings are pinned as well.
  EXPECT_EQ(key_code_name(KeyCode::ArrowLeft), "ArrowLeft");
  EXPECT_EQ(key_code_name(KeyCode::KeyA), "KeyA");
  EXPECT_EQ(key_code_name(KeyCode::Digit0), "Digit0");
  EXPECT_FALSE(key_code_from_name("Lefty"));
}

TEST(ButtonInputs, FollowMessagesAndForgetChangesEachFrame) {
  ecs::App app;
  app.add_plugins(WindowPlugin::without_primary_window());
  auto& w = app.world();
  w.write_message(KeyboardInput{KeyCode::ControlLeft, Key::named("Control"), ButtonState::Pressed, {}, false, {}});
  w.write_message(KeyboardInput{KeyCode::KeyA, Key::character("a"), ButtonState::Pressed, "a", false, {}});
  // Pressed and released within one frame: A ends up not held, yet the release is still reported.
  w.write_message(KeyboardInput{KeyCode::KeyA, Key::character("a"), ButtonState::Released, {}, false, {}});
  w.write_message(MouseButtonInput{MouseButton::Left, ButtonState::Pressed, {}});
  app.update();
  // This reference is read again after later updates, so the resource must be updated in place.
  const auto& codes = *w.get_resource<KeyCodeInput>();
  EXPECT_TRUE(codes.pressed(KeyCode::ControlLeft));
  EXPECT_TRUE(codes.just_pressed(KeyCode::ControlLeft));
  EXPECT_FALSE(codes.pressed(KeyCode::KeyA));
  EXPECT_TRUE(codes.just_released(KeyCode::KeyA));
  EXPECT_TRUE(w.get_resource<KeyInput>()->pressed(Key::named("Control")));
  EXPECT_TRUE(w.get_resource<MouseButtons>()->just_pressed(MouseButton::Left));
  EXPECT_FALSE(w.get_resource<KeyProfile>()->is_mac);
  app.update();
  EXPECT_TRUE(codes.pressed(KeyCode::ControlLeft));
  EXPECT_FALSE(codes.just_pressed(KeyCode::ControlLeft)) << "a change lasts one frame";
  EXPECT_TRUE(w.get_resource<MouseButtons>()->pressed(MouseButton::Left));
  // No release message for Control is sent, so the focus loss alone has to clear it. The release
  // still shows up as just_released, letting code that waits for it finish.
  w.write_message(WindowFocused{{}, false});
  app.update();
  EXPECT_FALSE(codes.pressed(KeyCode::ControlLeft)) << "losing the focus releases every key";
  EXPECT_TRUE(codes.just_released(KeyCode::ControlLeft));
}

// Closing takes steps: a request marks the window, the mark gets it despawned, and the exit
// follows once no window is left, if the exit condition asks for it.
TEST(Closing, RequestsMarkClosingUnlessTheAppDecides) {
  struct Case {
    const char* name;
    bool close_when_requested;
    WindowPlugin::ExitCondition exit;
    bool closed, exits;
  };
  const Case cases[] = {
      {"default: closes and exits", true, WindowPlugin::ExitCondition::OnAllClosed, true, true},
      {"the application decides", false, WindowPlugin::ExitCondition::DontExit, false, false},
      {"closes, never exits", true, WindowPlugin::ExitCondition::DontExit, true, false},
  };
  for (const Case& c : cases) {
    ecs::App app;
    WindowPlugin wp;
    wp.close_when_requested = c.close_when_requested;
    wp.exit_condition = c.exit;
    app.add_plugins(wp);
    auto& w = app.world();
    app.update();
    ecs::Entity primary{};
    for (ecs::Entity e : w.query<ecs::Entity, ecs::With<PrimaryWindow>>()) primary = e;
    w.write_message(WindowCloseRequested{primary});
    // Two updates leave room for the mark and the despawn, and the third, below, for the exit.
    app.update();
    app.update();
    EXPECT_EQ(!w.is_alive(primary), c.closed) << c.name;
    app.update();
    EXPECT_EQ(app.exit_requested().has_value(), c.exits) << c.name;
    if (!c.closed) {
      // The mark works without a request and regardless of close_when_requested, which is how an
      // application that decides for itself closes a window.
      w.insert(primary, WindowClosing{});
      app.update();
      EXPECT_FALSE(w.is_alive(primary)) << c.name << ": marked closing, it goes";
    }
  }
}

}  // namespace
