// Start-up decisions, the primary window's description and the motion
// setting's reads.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "ecs/ecs.hpp"
#include "tessarine/motion.hpp"
#include "tessarine/run.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;

TEST(WindowSize, ParsesWidthByHeightOrFallsBack) {
  struct Case {
    std::optional<std::string_view> value;
    tessarine::WindowSize want;
  };
  const tessarine::WindowSize fallback{1600, 960};
  const Case cases[] = {
      {"1280x800", {1280, 800}},
      {" 1280 x 800 ", {1280, 800}},
      {"+1280x800", {1280, 800}},
      {"1280x+800", {1280, 800}},
      {"x800", fallback},
      {"1280x", fallback},
      {"-1280x800", fallback},
      {"1280×800", fallback},
      {"1280x800x2", fallback},
      {"1280", fallback},
      {"", fallback},
      {"++1280x800", fallback},
      {"4294967296x800", fallback},
      {"4294967295x1", {4294967295u, 1}},
      {std::nullopt, fallback},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tessarine::window_size(c.value), c.want) << "'" << c.value.value_or("(absent)") << "'";
  }
}

TEST(PrimaryWindow, DescribesTheTessarineWindow) {
  const std::vector<std::string> args = {"tessarine", "--window-size", "1280x800"};
  const window::Window w = tessarine::window(false, args);
  EXPECT_EQ(w.title, "Tessarine");
  EXPECT_EQ(w.resolution.physical_width, 1280u);
  EXPECT_EQ(w.resolution.physical_height, 800u);
  EXPECT_FLOAT_EQ(w.resolution.scale(), 1.0f);
  EXPECT_FALSE(w.resolution.scale_factor_override);
  EXPECT_FLOAT_EQ(w.resize_constraints.min_width, 960);
  EXPECT_FLOAT_EQ(w.resize_constraints.min_height, 600);
  EXPECT_TRUE(std::isinf(w.resize_constraints.max_width));
  EXPECT_TRUE(w.ime_enabled);
  EXPECT_EQ(w.present_mode, gpu::PresentMode::Fifo);
  const std::vector<std::string> none = {"tessarine"};
  const window::Window steady = tessarine::window(true, none);
  EXPECT_EQ(steady.resolution.physical_width, 1600u);
  EXPECT_EQ(steady.present_mode, gpu::PresentMode::AutoNoVsync) << "steady frames do not wait for the refresh";
}

TEST(StartUp, ModesFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool automated, fixed_step, smoke, new_deck;
  };
  const Case cases[] = {
      {{"t"}, false, false, false, false},
      {{"t", "--new"}, false, false, false, true},
      {{"t", "--fast"}, false, true, false, false},
      {{"t", "--smoke", "--new"}, true, false, true, false},
      {{"t", "--make-3d"}, true, false, false, false},
      {{"t", "--halfspace", "--new"}, true, false, false, false},  // a sample: "--new" is ignored
      {{"t", "--shots", "/tmp/shots"}, true, false, false, false},
      {{"t", "--script", "[]"}, true, true, false, false},
      {{"t", "--script", "[]", "--realtime"}, true, false, false, false},
  };
  for (const auto& c : cases) {
    const auto s = tessarine::start_up(c.args);
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    EXPECT_EQ(s.automated, c.automated) << name;
    EXPECT_EQ(s.fixed_step, c.fixed_step) << name;
    EXPECT_EQ(s.smoke, c.smoke) << name;
    EXPECT_EQ(s.new_deck_flag, c.new_deck) << name;
  }
  const std::vector<std::string> named = {"t", "--window-size", "1280x800", "deck.tessarine"};
  const auto s = tessarine::start_up(named);
  ASSERT_TRUE(s.start_document);
  EXPECT_EQ(s.start_document->filename(), "deck.tessarine");
}

class MotionSync : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    app.insert_resource(tessarine::motion::SystemSetting{[this] {
      ++reads;
      return system_value;
    }});
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
  }
  const tsr_design::motion::Motion& motion() { return *app.world().get_resource<tsr_design::motion::Motion>(); }

  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock;
  int reads = 0;
  bool system_value = false;
};

TEST_F(MotionSync, ReadsTheSystemAtMostOnceASecond) {
  app.add_plugins(tessarine::motion::MotionPlugin(true));
  app.update();
  EXPECT_EQ(reads, 1);
  system_value = true;
  clock->advance(500ms);
  app.update();
  EXPECT_EQ(reads, 1) << "half a second later: not read again";
  EXPECT_FALSE(motion().system_reduced);
  clock->advance(500ms);
  const ecs::Tick before = app.world().resource_ticks(ecs::type_id<tsr_design::motion::Motion>())->changed;
  app.update();
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(motion().system_reduced);
  EXPECT_TRUE(motion().reduced());
  EXPECT_NE(app.world().resource_ticks(ecs::type_id<tsr_design::motion::Motion>())->changed, before);
  // An unchanged reading leaves the resource unchanged.
  clock->advance(2s);
  const ecs::Tick after = app.world().resource_ticks(ecs::type_id<tsr_design::motion::Motion>())->changed;
  app.update();
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(app.world().resource_ticks(ecs::type_id<tsr_design::motion::Motion>())->changed, after);
}

TEST_F(MotionSync, NotReadWhenThePreferenceDecidesOrTheRunIsAutomated) {
  app.add_plugins(tessarine::motion::MotionPlugin(true));
  app.world().get_resource<tsr_design::motion::Motion>()->preference = tsr_design::motion::ReduceMotion::On;
  system_value = false;
  app.update();
  EXPECT_EQ(reads, 0) << "always reduce: the system is not asked";
  EXPECT_TRUE(motion().reduced());

  ecs::App automated;
  int automated_reads = 0;
  automated.insert_resource(tessarine::motion::SystemSetting{[&] { return ++automated_reads, true; }});
  automated.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
  automated.add_plugins(tessarine::motion::MotionPlugin(false));
  automated.update();
  EXPECT_EQ(automated_reads, 0);
  EXPECT_FALSE(automated.world().get_resource<tsr_design::motion::Motion>()->reduced());
}

}  // namespace
