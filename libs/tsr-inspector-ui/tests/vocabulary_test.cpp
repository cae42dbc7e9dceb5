// The definition vocabulary: the controls every form row is made with.
#include <gtest/gtest.h>

#include <cmath>

#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/project_tab.hpp"

namespace {

namespace d = tsr_inspector_ui::definitions;
namespace spec = tsr_design::form::spec;

TEST(Vocabulary, NumberDecimalsFollowTheStep) {
  const struct {
    double step;
    int decimals;
  } cases[] = {{1, 0}, {0.999, 2}, {1.0, 0}, {0.5, 2}, {0.05, 2}, {5, 0}, {std::nan(""), 0}};
  for (const auto& c : cases) {
    const auto control = d::num("pt", 0, 200, c.step);
    const auto* number = control.if_<spec::Control::Number>();
    // A control of another kind gives null here, so the assertion must end the test before the
    // pointer is read.
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->decimals, c.decimals) << c.step;
    EXPECT_EQ(number->unit, "pt");
  }
}

// The snap values run from 0 to 6 even for the range 1 to 2, so they are not clipped to the
// limits; only min follows the arguments.
TEST(Vocabulary, SecondsOfferFifteenSnapsWhateverTheRange) {
  for (const auto& [min, max] : {std::pair{0.0, 10.0}, std::pair{1.0, 2.0}}) {
    const auto control = d::seconds(min, max, 0.1);
    const auto* snapped = control.if_<spec::Control::Presets>();
    ASSERT_NE(snapped, nullptr);
    EXPECT_EQ(snapped->presets.size(), 15U);
    EXPECT_EQ(snapped->presets.back(), 6);
    EXPECT_EQ(snapped->presets.front(), 0);
    EXPECT_EQ(snapped->unit, " s");
    // Exact equality needs the step kept as a double; 0.1 passed through a float would no longer
    // match.
    EXPECT_EQ(snapped->step, 0.1);
    EXPECT_TRUE(snapped->stepper);
    EXPECT_EQ(snapped->min, min);
  }
}

TEST(Vocabulary, SegmentsPickersAndGroups) {
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"a", "A"}, {"b", "B"}, {"c", "C"}};
  // Kept in a named variable because `choices` refers into it.
  const auto autos = d::seg_auto(pairs);
  const auto& choices = autos.if_<spec::Control::Segmented>()->choices;
  // Three pairs plus the leading "Auto" make four, which moves "c" from index 2 to 3.
  ASSERT_EQ(choices.size(), 4U);
  EXPECT_EQ(choices[0].value, "");
  EXPECT_EQ(choices[0].label, "Auto");
  EXPECT_EQ(choices[3].value, "c");
  EXPECT_EQ(d::seg(pairs).if_<spec::Control::Segmented>()->choices.size(), 3U);

  // An unknown list name is not an error: the group keeps its title and has no choices.
  const auto unknown = d::enum_group("Kinds", "no-such-enumeration");
  EXPECT_EQ(unknown.title, "Kinds");
  EXPECT_TRUE(unknown.choices.empty());
  EXPECT_FALSE(d::enum_group("Shapes", "shapes").choices.empty());

  const auto blend = d::blend_picker();
  const auto* picker = blend.if_<spec::Control::Picker>();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->groups.size(), 1U);
  EXPECT_EQ(picker->groups[0].choices.size(), 17U);
  EXPECT_EQ(picker->groups[0].choices[5].value, "soft-light");
  EXPECT_EQ(picker->groups[0].choices[16].label, "Luminosity");
  EXPECT_EQ(picker->placeholder, "Normal");

  const auto r = d::row("Size", "el.font-size", d::slider("pt", 6, 200, 1));
  EXPECT_EQ(r.label, "Size");
  EXPECT_EQ(r.key.as_str(), "el.font-size");
  EXPECT_NE(r.control.if_<spec::Control::Slider>(), nullptr);
}

TEST(Vocabulary, ProjectTabs) {
  using tsr_inspector_ui::project_tab::Tab;
  const struct {
    Tab tab;
    const char* title;
    bool preview;
  } cases[] = {{Tab::Theme, "Theme", true},
               {Tab::Overrides, "Overrides", true},
               {Tab::Presets, "Presets", false},
               {Tab::Scripts, "Scripts", false},
               {Tab::Stats, "Stats", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(tsr_inspector_ui::project_tab::title(c.tab), c.title);
    EXPECT_EQ(tsr_inspector_ui::project_tab::has_preview(c.tab), c.preview) << c.title;
  }
}

}  // namespace
