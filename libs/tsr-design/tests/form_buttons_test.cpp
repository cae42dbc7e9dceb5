// Form buttons: label parsing, icon sizes and radii by style, and clicks
// that send the action, stop at the button and do nothing when disabled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace {

using namespace tsr_design::form::controls::buttons;
using tsr_design::icons::Icon;

// The click test counts queued messages and leaves `n` unread, so the 7 it passes is only a sample
// payload.
struct Ping {
  int n = 0;
  friend bool operator==(const Ping&, const Ping&) = default;
};

// Exactly one blank after the icon name is dropped: "icon:down  two" has two, so " two" keeps one.
// An unknown name such as "nosuchicon" yields no icon, yet its prefix is still removed and only
// "Go" remains.
TEST(SplitIcon, Cases) {
  struct Case {
    const char* label;
    std::optional<Icon> icon;
    const char* text;
  };
  const Case cases[] = {
      {"icon:down Choose a preset", Icon::from_name("down"), "Choose a preset"},
      {"icon:trash", Icon::from_name("trash"), ""},
      {"Save", std::nullopt, "Save"},
      {"icon:down  two", Icon::from_name("down"), " two"},
      {"icon:", std::nullopt, ""},
      {"icon:nosuchicon Go", std::nullopt, "Go"},
  };
  // The expected icons come from `from_name` too. If "down" or "trash" failed to resolve, both
  // sides would be nullopt and those rows would pass without testing anything.
  ASSERT_TRUE(Icon::from_name("down") && Icon::from_name("trash"));
  for (const Case& c : cases) {
    const auto [icon, text] = split_icon(c.label);
    EXPECT_EQ(icon, c.icon) << c.label;
    EXPECT_EQ(text, c.text) << c.label;
  }
}

TEST(ButtonStyle, IconSizesAndRadii) {
  const Icon play = *Icon::from_name("play"), trash = *Icon::from_name("trash");
  struct Case {
    const char* name;
    ButtonStyle style;
    Icon icon;
    float size, radius;
  };
  // In a 20 px button the size depends on the icon as well as the style: play gets 10 and trash
  // 12. The radius is 5 at 20 and 24 px and 6 at 28 px.
  const Case cases[] = {
      {"icon 24", ButtonStyle::Icon(24), trash, 14, 5}, {"icon 20 play", ButtonStyle::Icon(20), play, 10, 5},
      {"icon 20 trash", ButtonStyle::Icon(20), trash, 12, 5}, {"icon 28", ButtonStyle::Icon(28), trash, 16, 6},
      {"filled", ButtonStyle::Filled(), trash, 12, 6},      {"filled alt", ButtonStyle::FilledAlt(), trash, 12, 6},
      {"outlined", ButtonStyle::Outlined(), trash, 14, 6},  {"plain", ButtonStyle::Plain(), trash, 16, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(icon_size(c.style, c.icon), c.size) << c.name;
    EXPECT_EQ(corner_radius(c.style), c.radius) << c.name;
  }
}

TEST(SpawnButton, ClicksSendUnlessDisabledAndStopAtTheButton) {
  // Each pass builds its own world, so the message queued by the enabled button can't be counted
  // in the disabled pass.
  for (const bool disabled : {false, true}) {
    ecs::World world;
    world.add_message<Ping>();
    const ecs::Entity parent = world.spawn();
    int parent_clicks = 0;
    world.observe(parent, [&](ecs::Trigger<ui::Pointer<ui::Click>>&) { ++parent_clicks; });
    const ecs::Entity b = spawn_message_button(world, parent, Ping{7}, "icon:trash Remove Text", ButtonStyle::Icon(24));
    // `Disabled` is inserted after the button is built, so the state has to be read when the click
    // arrives, not when the button is spawned.
    if (disabled) world.insert(b, tsr_design::tokens::Disabled{true});
    // The event targets the button itself. The parent's observer would count it only if it
    // travelled upwards, which must not happen for a disabled button either.
    world.trigger_targets(ui::Pointer<ui::Click>{.hit = b}, b);
    const std::string name = disabled ? "disabled" : "enabled";
    EXPECT_EQ(parent_clicks, 0) << name << ": the click stops at the button";
    EXPECT_EQ(world.messages<Ping>()->size(), disabled ? 0u : 1u) << name;
    EXPECT_EQ(world.get<ui::BorderRadius>(b)->top_left, ui::Val::px(5)) << name;
    EXPECT_EQ(world.get<ui::Node>(b)->width, ui::Val::px(24)) << name;
  }
}

}  // namespace
