// The toolbar's icon atlas: the built-in picture's grid, the hover frames
// stepped by hand-moved time in the shell, the disabled and dark looks, the
// press scale, and a picture that does not decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <webp/encode.h>

#include "ecs/log.hpp"
#include "shell_app.hpp"
#include "tessarine/layout/toolbar.hpp"
#include "tessarine/layout/toolbar_icons.hpp"
#include "tessarine/settings.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace {

namespace icons = tessarine::layout::toolbar::icons;
using tessarine::layout::Btn;
using tessarine::layout::BtnKind;

// Alpha of an atlas cell: how many of its pixels show and the mean colour of those.
struct Ink {
  std::size_t shown = 0;
  // These hold running sums while ink_of scans the cell and become means only at its end. They are
  // on the 0 to 255 scale and unweighted by alpha.
  double r = 0, g = 0, b = 0;
};
// Scans one grid cell of the row-major RGBA buffer. Frame 30 of row 5, for example, covers x 3240
// to 3347 and y 500 to 599. The frame and row must lie inside the grid, since the index into the
// pixels is not checked.
Ink ink_of(const icons::AtlasPixels& a, std::uint32_t frame, std::uint32_t row) {
  Ink out;
  const auto& px = *a.rgba;
  for (std::uint32_t y = row * icons::kCellHeight; y < (row + 1) * icons::kCellHeight; ++y)
    for (std::uint32_t x = frame * icons::kCellWidth; x < (frame + 1) * icons::kCellWidth; ++x) {
      const std::size_t i = (std::size_t{y} * a.width + x) * 4;
      // Counts a pixel only when it is at least half opaque, so soft edges and the transparent
      // ground don't pull the mean colour away from the ink.
      if (px[i + 3] < 128) continue;
      ++out.shown;
      out.r += px[i];
      out.g += px[i + 1];
      out.b += px[i + 2];
    }
  // An empty cell would divide by zero here. It keeps zero means instead, and the caller sees it
  // through shown being 0.
  if (out.shown) {
    out.r /= static_cast<double>(out.shown);
    out.g /= static_cast<double>(out.shown);
    out.b /= static_cast<double>(out.shown);
  }
  return out;
}

TEST(ToolbarAtlas, TheBuiltInPictureIsTheFullGridOfIcons) {
  const auto atlas = icons::decode_atlas(icons::builtin_atlas());
  // The atlas is dereferenced from here on, so a failed decode has to end the test at once.
  ASSERT_TRUE(atlas) << atlas.error();
  // 31 frames of 108 pixels make 3348, and 16 rows of 100 make 1600.
  EXPECT_EQ(atlas->width, 3348u);
  EXPECT_EQ(atlas->height, 1600u);
  const auto webp = icons::builtin_atlas();
  ASSERT_GT(webp.size(), 20u);
  // A WebP file begins with a 12-byte RIFF header, and the name of the first chunk follows in
  // bytes 12 to 15. VP8L names the lossless bitstream. The size check above keeps this read inside
  // the buffer.
  EXPECT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8L") << "lossless";
  for (std::uint32_t row = 0; row < icons::kRows; ++row) {
    std::vector<std::size_t> counts;
    for (std::uint32_t frame = 0; frame < icons::kFrames; ++frame) {
      const Ink ink = ink_of(*atlas, frame, row);
      // The lower bound catches a blank cell. The upper one, a third of 108 x 100 or 3600 pixels,
      // catches a cell with a filled background.
      EXPECT_GT(ink.shown, 80u) << "row " << row << " frame " << frame << " shows an icon";
      EXPECT_LT(ink.shown, icons::kCellWidth * icons::kCellHeight / 3)
          << "row " << row << " frame " << frame;
    }
    // The hovered frame is the strong text colour, the resting one muted;
    // dark rows are light ink and light rows dark ink.
    const Ink rest = ink_of(*atlas, 0, row), hot = ink_of(*atlas, 30, row);
    // Rows 0 to 7 are the light look and rows 8 to 15 the same icons in the dark look. Hovering
    // strengthens the ink, so red rises in the dark rows and falls in the light ones.
    const bool dark = row >= 8;
    if (dark) {
      EXPECT_GT(rest.r, 180) << "row " << row;
      EXPECT_GT(hot.r, rest.r) << "row " << row;
    } else {
      EXPECT_LT(rest.r, 90) << "row " << row;
      EXPECT_LT(hot.r, rest.r) << "row " << row;
    }
  }
}

TEST(ToolbarAtlas, FramesRowsAndScales) {
  struct Case {
    float hover;
    std::uint32_t frame;
  };
  // The frame is hover times 30, rounded to nearest and held within 0 to 30. So 1/60 gives 0.5 and
  // goes up to frame 1, 0.49/30 stays at 0, and the out-of-range -1 and 2 land on the end frames.
  for (const Case c : {Case{0, 0}, Case{1, 30}, Case{0.5f, 15}, Case{1.0f / 60, 1},
                       Case{0.49f / 30, 0}, Case{-1, 0}, Case{2, 30}})
    EXPECT_EQ(icons::frame_of(c.hover), c.frame) << "hover " << c.hover;
  EXPECT_EQ(icons::cell(0, 0, false), (ui::Rect{{0, 0}, {108, 100}}));
  EXPECT_EQ(icons::cell(30, 5, false), (ui::Rect{{3240, 500}, {3348, 600}}));
  // The dark flag adds 8 to the row: icon 2 moves to row 10, so y runs from 1000 to 1100, while
  // frame 7 puts x at 7 * 108 = 756.
  EXPECT_EQ(icons::cell(7, 2, true), (ui::Rect{{756, 1000}, {864, 1100}}));
  EXPECT_EQ(icons::cell(0, 7, true), (ui::Rect{{0, 1500}, {108, 1600}}));
  EXPECT_FLOAT_EQ(icons::press_scale(0), 0.85f);
  // Full press multiplies the resting 0.85 by 0.82, which gives 0.697.
  EXPECT_NEAR(icons::press_scale(1), 0.697f, 1e-5);
  // A new icon must start at the resting scale rather than at 1, or it would be drawn too large
  // until its scale is first updated.
  const auto [press, transform] = icons::IconPress::on(ecs::Entity::null());
  EXPECT_EQ(press.press, 0);
  EXPECT_EQ(transform.scale, (ui::Vec2{0.85f, 0.85f}));
}

class ToolbarIcons : public ::testing::Test {
 protected:
  shell_test::ShellApp app;

  // Gives the first button of that kind, or the null entity when there is none, so callers should
  // check before using the result.
  ecs::Entity button(BtnKind kind) {
    for (auto [e, btn] : app.world().query<ecs::Entity, const Btn>())
      if (btn == Btn::of(kind)) return e;
    return ecs::Entity::null();
  }
  // The icon node inside a button.
  ecs::Entity icon_of(ecs::Entity b) {
    for (auto [e, icon] : app.world().query<ecs::Entity, const icons::ToolbarIcon>())
      if (icon.button == b) return e;
    return ecs::Entity::null();
  }
  // Finds an icon by its number, which is also its row in the light half of the atlas. Useful
  // where a test starts from the picture and reaches the button through the icon's button field.
  ecs::Entity numbered(std::uint8_t n) {
    for (auto [e, icon] : app.world().query<ecs::Entity, const icons::ToolbarIcon>())
      if (icon.icon == n) return e;
    return ecs::Entity::null();
  }
  // Recovers the frame from the left edge of the source rectangle: 756 / 108 is 7. An icon without
  // an image or rectangle gives 999, which no real frame can equal, so comparisons fail instead of
  // crashing.
  std::uint32_t frame(ecs::Entity icon) {
    const auto* image = app.world().get<ui::ImageNode>(icon);
    if (!image || !image->rect) return 999;
    return static_cast<std::uint32_t>(image->rect->min.x) / icons::kCellWidth;
  }
  // Unlike frame, this dereferences the image and its rectangle unchecked, so it may be called
  // only for an icon whose picture is already filled in. The result counts all 16 rows, dark ones
  // from 8.
  std::uint32_t row(ecs::Entity icon) {
    return static_cast<std::uint32_t>(app.world().get<ui::ImageNode>(icon)->rect->min.y) /
           icons::kCellHeight;
  }
  // Writes the hover flag directly instead of moving a pointer. The icon reacts only on the next
  // tick, and the entity must already have a Hovered component.
  void hover(ecs::Entity b, bool on) { app.world().get_mut<ui::Hovered>(b)->get().value = on; }
  // One frame of 1/50 s, below the 1/30 s cap.
  void tick() { app.step(std::chrono::milliseconds(20)); }
};

TEST_F(ToolbarIcons, EveryAtlasButtonShowsItsIcon) {
  const auto* atlas = app.world().get_resource<icons::Atlas>();
  ASSERT_TRUE(atlas && atlas->colour) << "decoded at start-up";
  std::vector<std::uint8_t> numbers;
  for (auto [e, icon] : app.world().query<ecs::Entity, const icons::ToolbarIcon>()) {
    numbers.push_back(icon.icon);
    EXPECT_EQ(frame(e), 0u) << "icon " << int(icon.icon) << " at rest";
    EXPECT_EQ(row(e), icon.icon) << "icon " << int(icon.icon) << " in the light rows";
    const auto* node = app.world().get<ui::Node>(e);
    // 48.6 x 45 is the 108 x 100 cell at 0.45, so the icon keeps its proportions.
    EXPECT_EQ(node->width, ui::Val::px(48.6f));
    EXPECT_EQ(node->height, ui::Val::px(45));
    EXPECT_EQ(app.world().get<ui::UiTransform>(e)->scale, (ui::Vec2{0.85f, 0.85f}));
    // An icon that took the hover itself could keep it from the button beneath, whose flag drives
    // the animation.
    EXPECT_FALSE(app.world().get<ui::Pickable>(e)->is_hoverable);
  }
  // Query order is not part of what is tested, so the numbers are sorted first. Comparing the
  // whole list then catches a missing icon as well as a duplicate.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ToolbarIcons, HoveringRunsTheFramesInSixTenthsOfASecond) {
  const ecs::Entity b = button(BtnKind::LightTable);
  const ecs::Entity icon = icon_of(b);
  ASSERT_FALSE(icon.is_null());
  hover(b, true);
  std::vector<std::uint32_t> frames;
  for (int i = 0; i < 30; ++i) {
    tick();
    frames.push_back(frame(icon));
  }
  // 20 ms is a thirtieth of 0.6 s: one frame a tick.
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], i + 1) << "tick " << i + 1;
  // One tick beyond the 0.6 s checks that progress stops at the end instead of running past frame
  // 30.
  tick();
  EXPECT_EQ(frame(icon), 30u) << "stays fully hovered";
  hover(b, false);
  // 15 ticks are 0.3 s, half the run, so the way back from 30 stands at 15.
  for (int i = 0; i < 15; ++i) tick();
  EXPECT_EQ(frame(icon), 15u) << "leaving runs the frames back";
  for (int i = 0; i < 15; ++i) tick();
  EXPECT_EQ(frame(icon), 0u);
  // A stall counts as a thirtieth of a second.
  hover(b, true);
  // Without the cap, two seconds would carry the icon straight to frame 30.
  app.step(std::chrono::seconds(2));
  EXPECT_EQ(frame(icon), 2u) << "1/30 s of 0.6 s is 1/18 of the way: frame round(30/18)";
}

TEST_F(ToolbarIcons, WithReducedMotionTheIconJumpsAtOnce) {
  // The preference is set before the hover, so the first tick already sees it and no frame between
  // 0 and 30 appears.
  app.world().resource_mut<tsr_design::motion::Motion>()->get().preference =
      tsr_design::motion::ReduceMotion::On;
  const ecs::Entity b = button(BtnKind::Navigator);
  const ecs::Entity icon = icon_of(b);
  hover(b, true);
  tick();
  EXPECT_EQ(frame(icon), 30u);
  hover(b, false);
  tick();
  EXPECT_EQ(frame(icon), 0u);
}

TEST_F(ToolbarIcons, ADisabledButtonFadesItsIconAndNeverAnimates) {
  // The play button: no chrome state keeps its disabled flag.
  const ecs::Entity icon = numbered(5);
  ASSERT_FALSE(icon.is_null());
  const ecs::Entity b = app.world().get<icons::ToolbarIcon>(icon)->button;
  EXPECT_EQ(app.world().get<ui::ImageNode>(icon)->color.a, 1.0f);
  app.world().get_mut<tsr_design::tokens::Disabled>(b)->get().value = true;
  hover(b, true);
  app.world().get_mut<ui::Interaction>(b)->get().state = ui::Interaction::State::Pressed;
  // Collaborate is hovered over the same ticks as a control: its movement shows that time and
  // hover reach the icons, so frame 0 on the play button comes from its being disabled.
  hover(app.world().get<icons::ToolbarIcon>(numbered(2))->button, true);
  // 20 ticks are 0.4 s, enough to bring an enabled icon to frame 20 and to complete a press.
  for (int i = 0; i < 20; ++i) tick();
  EXPECT_EQ(frame(icon), 0u);
  EXPECT_FLOAT_EQ(app.world().get<ui::ImageNode>(icon)->color.a, 0.35f);
  EXPECT_EQ(app.world().get<ui::UiTransform>(icon)->scale, (ui::Vec2{0.85f, 0.85f})) << "no press";
  // Collaborate, enabled and hovered all along, animates at full colour.
  const ecs::Entity collaborate = numbered(2);
  EXPECT_EQ(app.world().get<ui::ImageNode>(collaborate)->color.a, 1.0f);
  EXPECT_GT(frame(collaborate), 0u);
  // Enabled again while still hovered, it animates.
  app.world().get_mut<tsr_design::tokens::Disabled>(b)->get().value = false;
  tick();
  // Frame 1, not 21, shows that hover progress stood at zero while the button was disabled and did
  // not build up unseen.
  EXPECT_EQ(frame(icon), 1u);
  EXPECT_EQ(app.world().get<ui::ImageNode>(icon)->color.a, 1.0f);
}

TEST_F(ToolbarIcons, DarkUsesTheLowerRowsWithoutDecodingAgain) {
  // Takes a copy of the texture handle, because a pointer into the resource would later be
  // compared with itself. An unchanged impl at the end means the same texture is still in use.
  const gpu::Texture before = *app.world().get_resource<icons::Atlas>()->colour;
  const ecs::Entity b = button(BtnKind::Inspector);
  const ecs::Entity icon = icon_of(b);
  hover(b, true);
  // Six ticks bring the hover to frame 6. The switch to dark and one more tick must then give
  // frame 7, not a restart from 0.
  for (int i = 0; i < 6; ++i) tick();
  app.chrome().appearance = tessarine::layout::Appearance::Dark;
  tick();
  EXPECT_EQ(row(icon), 14u) << "icon 6 in the dark half";
  EXPECT_EQ(frame(icon), 7u) << "the hover carries on";
  for (auto [e, i] : app.world().query<ecs::Entity, const icons::ToolbarIcon>())
    EXPECT_EQ(row(e), i.icon + 8u) << "icon " << int(i.icon);
  EXPECT_EQ(app.world().get_resource<icons::Atlas>()->colour->impl, before.impl);
  app.chrome().appearance = tessarine::layout::Appearance::Light;
  tick();
  EXPECT_EQ(row(icon), 6u);
}

// The grey atlas: luminance pulled 10 % toward (80, 130, 220), halves
// rounded away from zero, alpha kept.
TEST(ToolbarAtlas, TheGreyVersionFollowsTheLuminanceWithABlueCast) {
  struct Case {
    std::array<std::uint8_t, 4> in, want;
  };
  // Each result is 0.9 * L plus a tenth of the tint, which is 8, 13 and 22. L weighs red by 0.2126
  // and green by 0.7152, so pure red gives 0.2126 * 255 = 54.213. The first case shows that a
  // fully transparent pixel is tinted too.
  const Case cases[] = {
      {{0, 0, 0, 0}, {8, 13, 22, 0}},
      // L = 255: 229.5 + 8, 13, 22 all end in .5 and round up.
      {{255, 255, 255, 200}, {238, 243, 252, 200}},
      // L = 54.213: 48.79 + 8, 13, 22.
      {{255, 0, 0, 255}, {57, 62, 71, 255}},
      // L = 182.376: 164.14 + 8, 13, 22.
      {{0, 255, 0, 17}, {172, 177, 186, 17}},
  };
  std::vector<std::uint8_t> rgba;
  for (const auto& c : cases) rgba.insert(rgba.end(), c.in.begin(), c.in.end());
  const icons::AtlasPixels colour{static_cast<std::uint32_t>(std::size(cases)), 1,
                                  std::make_shared<const std::vector<std::uint8_t>>(rgba)};
  const auto grey = icons::grey_atlas(colour);
  ASSERT_TRUE(grey) << grey.error();
  ASSERT_EQ(grey->rgba->size(), rgba.size());
  // The bytes are compared as int so that a failure prints numbers instead of characters.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (std::size_t c = 0; c < 4; ++c)
      EXPECT_EQ(int((*grey->rgba)[i * 4 + c]), int(cases[i].want[c])) << "pixel " << i << " channel " << c;
  // rgba was copied into the shared buffer, so it still holds the input and would reveal a
  // conversion done in place.
  EXPECT_EQ(rgba, *colour.rgba) << "the colour pixels stay as they were";
  // Three bytes per pixel is not RGBA.
  const icons::AtlasPixels rgb{1, 1, std::make_shared<const std::vector<std::uint8_t>>(3, 0)};
  EXPECT_FALSE(icons::grey_atlas(rgb));
}

TEST_F(ToolbarIcons, TheGreyPreferenceFillsTheGreySlotOnceAndKeepsBoth) {
  // The gray lambda dereferences the Settings resource, so it has to be in the world before the
  // first call.
  app.world().insert_resource(tessarine::settings::Settings{});
  const auto* atlas = app.world().get_resource<icons::Atlas>();
  ASSERT_TRUE(atlas->colour);
  EXPECT_FALSE(atlas->grey) << "nothing asked for it yet";
  const auto gray = [&](bool on) { app.world().resource_mut<tessarine::settings::Settings>()->get().prefs.gray_toolbar_icons = on; };
  gray(true);
  tick();
  // The resource is looked up again after the ticks instead of relying on a pointer obtained
  // before the world was updated.
  atlas = app.world().get_resource<icons::Atlas>();
  ASSERT_TRUE(atlas->grey);
  ASSERT_TRUE(atlas->colour) << "the colour slot stays";
  const ecs::Entity icon = icon_of(button(BtnKind::Inspector));
  EXPECT_EQ(row(icon), 6u) << "the grey atlas has the same grid";
  gray(false);
  tick();
  gray(true);
  tick();
  atlas = app.world().get_resource<icons::Atlas>();
  EXPECT_TRUE(atlas->grey && atlas->colour);
  EXPECT_FALSE(atlas->failed);
}

TEST_F(ToolbarIcons, AFullPressScalesTheIconTo0697) {
  const ecs::Entity b = button(BtnKind::LightTable);
  const ecs::Entity icon = icon_of(b);
  const auto scale = [&] { return app.world().get<ui::UiTransform>(icon)->scale.x; };
  auto press = [&](bool on) {
    app.world().get_mut<ui::Interaction>(b)->get().state =
        on ? ui::Interaction::State::Pressed : ui::Interaction::State::None;
  };
  press(true);
  tick();
  // After 20 ms the scale must lie strictly between rest and full press, which shows that it eases
  // instead of jumping.
  const float first = scale();
  EXPECT_LT(first, 0.85f);
  EXPECT_GT(first, 0.697f);
  for (int i = 0; i < 5; ++i) tick();  // 0.12 s
  EXPECT_NEAR(scale(), 0.697f, 1e-4);
  press(false);
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_FLOAT_EQ(scale(), 0.85f) << "back within 0.11 s";
  // The in-window menu's vector icon shrinks the same way.
  const ecs::Entity menu = app.single<tessarine::menu::MenuButton>();
  // icon_of searches ToolbarIcon only, so this icon is found through IconPress, which also records
  // the button whose press it follows.
  ecs::Entity vector_icon = ecs::Entity::null();
  for (auto [e, p] : app.world().query<ecs::Entity, const icons::IconPress>())
    if (p.button == menu) vector_icon = e;
  ASSERT_FALSE(vector_icon.is_null());
  app.world().get_mut<ui::Interaction>(menu)->get().state = ui::Interaction::State::Pressed;
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_NEAR(app.world().get<ui::UiTransform>(vector_icon)->scale.x, 0.697f, 1e-4);
}

// An app with the icons alone: one button and its icon, and the picture
// the test gives.
struct IconsOnly {
  ecs::App app;
  ecs::Entity button, icon;
  // Takes a view of the picture, not a copy. The cases below are declared outside their loop, so
  // their bytes outlive the app that reads them.
  explicit IconsOnly(std::span<const std::uint8_t> webp) {
    app.add_plugins(ecs::TimePlugin{});
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    icons::Atlas atlas;
    atlas.source = webp;
    // The atlas goes in before add_to, so the test's bytes are in place when the icon code is set
    // up and before the first update.
    app.world().insert_resource(std::move(atlas));
    icons::add_to(app);
    button = app.world().spawn(ui::Node{});
    icon = icons::spawn(app.world(), button, 3);
  }
  // Sets a fixed 20 ms for the coming update, so the result does not depend on how fast the test
  // runs.
  void step() {
    app.world().insert_resource(
        ecs::TimeUpdateStrategy::manual_duration(std::chrono::milliseconds(20)));
    app.update();
  }
};

TEST(ToolbarAtlasFailure, APictureThatDoesNotDecodeIsAnErrorAndLeavesNoIcons) {
  std::vector<std::string> errors;
  std::mutex m;
  const auto previous = ecs::log::set_sink([&](const ecs::log::Record& r) {
    const std::lock_guard lock(m);
    // Keeps errors only, so that messages of other levels don't upset the count of exactly one
    // below.
    if (r.level == ecs::log::Level::Error) errors.emplace_back(r.message);
  });
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // The first 4000 bytes keep the file header whole, so the decoder gets past the signature and
  // runs out of data later.
  std::vector<std::uint8_t> truncated(icons::builtin_atlas().begin(),
                                      icons::builtin_atlas().begin() + 4000);
  std::vector<std::uint8_t> corrupt(icons::builtin_atlas().begin(), icons::builtin_atlas().end());
  // Damage starts at byte 40, beyond the RIFF and chunk headers and the picture's size, so the
  // file still looks like a WebP of the right dimensions. XOR with a nonzero value changes each
  // byte it touches.
  for (std::size_t i = 40; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
  const std::vector<Case> cases = {
      {"not a picture", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
      {"truncated", truncated},
      {"corrupt", corrupt},
  };
  for (const Case& c : cases) {
    errors.clear();
    IconsOnly w(c.bytes);
    // More than one step is needed here: if a failed decode were tried again on each update, the
    // second and third would log further errors.
    for (int i = 0; i < 3; ++i) w.step();
    const auto* atlas = w.app.world().get_resource<icons::Atlas>();
    EXPECT_TRUE(atlas->failed) << c.name;
    EXPECT_FALSE(atlas->colour) << c.name;
    const auto* image = w.app.world().get<ui::ImageNode>(w.icon);
    EXPECT_FALSE(image->texture.impl) << c.name;
    EXPECT_FALSE(image->rect) << c.name << ": the icon shows nothing";
    ASSERT_EQ(errors.size(), 1u) << c.name << ": logged once, not every frame";
    EXPECT_NE(errors[0].find("toolbar icon atlas"), std::string::npos) << errors[0];
  }
  // The right picture in the same app shape fills the icon.
  errors.clear();
  // The counterpart to the failures: with good bytes the same setup fills the icon in a single
  // step, so the empty icons above are due to the picture and not to the reduced app.
  IconsOnly good(icons::builtin_atlas());
  good.step();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(good.app.world().get<ui::ImageNode>(good.icon)->rect);
  // The sink captures errors and m by reference, so the previous one goes back before those locals
  // are destroyed.
  ecs::log::set_sink(previous);
}

TEST(ToolbarAtlasFailure, APictureOfAnotherSizeOrKindIsRefused) {
  std::vector<std::uint8_t> pixels(8 * 6 * 4, 200);
  std::uint8_t* out = nullptr;
  // Encodes a valid lossless picture, so only its size can be the reason for refusal. The stride
  // is 8 * 4 = 32 bytes a row, and a return of 0 means that encoding failed.
  const std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), 8, 6, 8 * 4, &out);
  ASSERT_GT(size, 0u);
  // The encoder allocated out, so the bytes are copied to a vector before WebPFree releases them.
  const std::vector<std::uint8_t> small(out, out + size);
  WebPFree(out);
  const auto refused = icons::decode_atlas(small);
  ASSERT_FALSE(refused);
  // The message must give the size that was found, so that whoever replaces the picture can see
  // what is wrong with it.
  EXPECT_NE(refused.error().find("8 x 6"), std::string::npos) << refused.error();
  // Empty input must come back as an error too, without a read from the null data pointer.
  EXPECT_FALSE(icons::decode_atlas(std::span<const std::uint8_t>()));
  // A PNG signature is a picture, but not the atlas's kind.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0};
  EXPECT_FALSE(icons::decode_atlas(png));
}

}  // namespace
