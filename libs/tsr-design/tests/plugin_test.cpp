// The design plugin: its resources, the order of its systems and the wake
// sources it keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "design_app.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"

namespace {

// Returns -1 for a system that is not in the schedule. Tests use that both ways: at least 0 means
// present, below 0 means absent.
std::ptrdiff_t position(const std::vector<std::string>& order, std::string_view name) {
  const auto it = std::find(order.begin(), order.end(), name);
  return it == order.end() ? -1 : it - order.begin();
}

TEST(DesignPlugin, CreatesItsResourcesOnlyWhenAbsent) {
  ecs::App app;
  // Both resources go in before the plugin is added, so building it has to find them and leave
  // them alone. The theme is dark so that the kept value can be recognised afterwards.
  app.world().insert_resource(tsr_design::tokens::Theme::dark());
  app.world().insert_resource(
      tsr_design::tokens::SystemUiLookup{[] { return std::optional<tsr_design::tokens::SystemUiFamily>(); }});
  app.add_plugins(tsr_design::TsrDesignPlugin{});
  ecs::World& w = app.world();
  EXPECT_TRUE(w.get_resource<tsr_design::tokens::Theme>()->is_dark()) << "an application's own value is kept";
  const auto* motion = w.get_resource<tsr_design::motion::Motion>();
  ASSERT_TRUE(motion);
  EXPECT_FALSE(motion->system_reduced);
  EXPECT_EQ(motion->preference, tsr_design::motion::ReduceMotion::System);
  EXPECT_TRUE(w.get_resource<tsr_design::tooltip::TooltipState>());
  EXPECT_TRUE(w.get_resource<tsr_design::tooltip::CursorOverride>());
  EXPECT_EQ(w.get_resource<tsr_design::wake::Wake>()->frames_left, 0u);
  EXPECT_FALSE(w.get_resource<tsr_design::tokens::DesignFonts>()) << "fonts load at start-up";
  // The first update runs the start-up schedule, whose only system is load_fonts. That is why the
  // fonts are absent just before this call and present right after it.
  app.update();
  EXPECT_TRUE(w.get_resource<tsr_design::tokens::DesignFonts>());
}

TEST(DesignPlugin, SystemOrder) {
  design_test::DesignApp d;
  ecs::World& w = d.world();
  const auto post = w.schedule(ecs::PostUpdate).system_order();
  const auto tints = position(post, "tsr_design::tooltip::apply_icon_tints");
  // Without this check a missing tint system would sit at -1, and every greater-than comparison
  // below would hold without proving anything.
  ASSERT_GE(tints, 0);
  // The token systems form one group after the tints, before the UI prepares.
  for (const char* name : {"tsr_design::tokens::apply_backgrounds", "tsr_design::tokens::apply_text_colors",
                           "tsr_design::tokens::apply_borders", "tsr_design::tokens::apply_shadows",
                           "tsr_design::tokens::apply_outlines"})
    EXPECT_GT(position(post, name), tints) << name;
  const auto update = w.schedule(ecs::Update).system_order();
  EXPECT_LT(position(update, "tsr_design::tooltip::tooltips"), position(update, "tsr_design::tooltip::hover_cursor"));
  const auto rebuild = position(update, "tsr_design::form::rebuild_forms");
  ASSERT_GE(rebuild, 0);
  // An exact neighbour is required here, not just a later place. A system inserted between the two
  // breaks this check and the rebuild + 2 check for context menus as well.
  EXPECT_EQ(position(update, "tsr_design::form::spec::open_picker_for"), rebuild + 1)
      << "picker requests look for controls the same frame's rebuild spawned";
  // Context menus are asked for before popovers open; typed text and slider
  // drags are sent before synchronisation shows them.
  const auto popovers = position(update, "tsr_design::popover::open_popovers");
  EXPECT_EQ(position(update, "tsr_design::context::open_context_menus"), rebuild + 2);
  EXPECT_GT(popovers, rebuild + 2);
  const auto commit = position(update, "tsr_design::form::commit_fields");
  // The popover handles its input first and the fields commit afterwards. The slider follows
  // directly and the synchronisation comes later, so a value changed in this frame is also shown
  // in this frame.
  EXPECT_GT(commit, position(update, "tsr_design::popover::popover_input"));
  EXPECT_EQ(position(update, "tsr_design::form::track_slider"), commit + 1);
  EXPECT_LT(position(update, "tsr_design::form::track_slider"), position(update, "tsr_design::form::sync::sync_fields"));
  EXPECT_LT(position(update, "tsr_design::reorder::track"), position(update, "tsr_design::tooltip::tooltips"));
  EXPECT_GE(position(w.schedule(ecs::PostUpdate).system_order(), "tsr_design::tab::reveal_tab_field"), 0);
  EXPECT_GE(position(w.schedule(ecs::PreUpdate).system_order(), "tsr_design::context::context_presses"), 0);
  for (const char* name : {"tsr_design::tooltip::reveal_on_hover", "tsr_design::tooltip::animate_slides",
                           "tsr_design::tooltip::animate_rotations"})
    EXPECT_GE(position(update, name), 0) << name;
  const auto end = w.schedule(ecs::Last).system_order();
  // The wake sources must all come before keep_awake, which spends a frame from the counter. A
  // source running after it would leave 6 frames instead of the 5 expected in the next test.
  const auto keep = position(end, "tsr_design::wake::keep_awake");
  ASSERT_GE(keep, 0);
  int sources = 0;
  // The sources are instances of one template, so they are found by the prefix of their names and
  // the message type is left open.
  for (std::size_t i = 0; i < end.size(); ++i)
    if (end[i].starts_with("tsr_design::wake::wake_on<")) {
      ++sources;
      EXPECT_LT(static_cast<std::ptrdiff_t>(i), keep) << end[i];
    }
  // Six engine messages plus the twelve named below make 18. A new wake source needs this count
  // raised, and its name added below if it is one of the design library's own messages.
  EXPECT_EQ(sources, 18) << "the engine's pointer, wheel, cursor, pointer-input, file-drop and resize messages, "
                            "context clicks, reorders, form edits, steps and picker requests, and the popover requests";
  for (const char* m : {"tsr_design::context::ContextClick", "tsr_design::reorder::Reordered",
                        "tsr_design::form::spec::FormEdit", "tsr_design::form::spec::FormStep",
                        "tsr_design::form::spec::OpenPickerFor", "tsr_design::popover::OpenMenuAt",
                        "tsr_design::popover::OpenPicker", "tsr_design::popover::ChoiceHighlighted",
                        "tsr_design::popover::OpenColor", "tsr_design::popover::OpenMenu",
                        "tsr_design::popover::OpenList", "tsr_design::popover::OpenForm"})
    EXPECT_GE(position(end, std::string("tsr_design::wake::wake_on<") + m + ">"), 0) << m;
  // These two messages report something already done, and the check is for absence: a position of
  // -1.
  EXPECT_LT(position(end, "tsr_design::wake::wake_on<tsr_design::form::spec::FormUndo>"), 0) << "undo keeps no frames";
  EXPECT_LT(position(end, "tsr_design::wake::wake_on<tsr_design::popover::ChoicePicked>"), 0)
      << "a picked choice keeps no frames";
  EXPECT_EQ(w.schedule(ecs::Startup).system_order(), (std::vector<std::string>{"tsr_design::tokens::load_fonts"}));
}

TEST(DesignPlugin, PopoverRequestsKeepFramesAPickedChoiceDoesNot) {
  design_test::DesignApp d;
  ecs::World& w = d.world();
  // The counter is cleared first because the previous call leaves frames behind. After OpenMenuAt
  // 5 remain, so without the reset ChoicePicked would read 4 instead of 0.
  const auto frames_after = [&](auto message) {
    w.get_resource<tsr_design::wake::Wake>()->frames_left = 0;
    w.write_message(std::move(message));
    // One step is enough: the message is written before it, the wake source sees it in the last
    // schedule, and keep_awake takes its share in the same frame.
    d.step(std::chrono::milliseconds(16));
    return w.get_resource<tsr_design::wake::Wake>()->frames_left;
  };
  // keep_awake has already spent one of the six in the frame itself.
  EXPECT_EQ(frames_after(tsr_design::popover::OpenForm{}), 5u);
  EXPECT_EQ(frames_after(tsr_design::popover::OpenMenuAt{}), 5u);
  EXPECT_EQ(frames_after(tsr_design::popover::ChoicePicked{}), 0u);
  EXPECT_EQ(frames_after(tsr_design::form::spec::FormUndo{}), 0u);
}

TEST(DesignPlugin, AddedTwiceIsBuiltOnce) {
  design_test::DesignApp d;
  // The test app already contains the plugin. A second build would register load_fonts again and
  // give two start-up systems.
  d.app.add_plugins(tsr_design::TsrDesignPlugin{});
  EXPECT_EQ(d.world().schedule(ecs::Startup).system_order().size(), 1u);
}

}  // namespace
