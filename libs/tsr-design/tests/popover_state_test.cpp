// The popover state's operations: holds, input blocking, navigation and
// the shared picker choices.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "tsr_design/popover.hpp"

namespace {

using namespace tsr_design::popover;

// Checks PopoverState and PickerChoices as plain values, with no world and no frames: a test calls
// an operation and reads the fields or queries after it. The state counts as open while it has a
// popover or any hold, and a hold is just a name in a list. open_of wraps a kind in an Open whose
// other members stay empty, enough for queries that look at the kind alone.
Open open_of(Kind kind) { return Open{std::nullopt, std::move(kind), {}, {}, {}, {}}; }

TEST(PopoverState, Holds) {
  PopoverState s;
  EXPECT_FALSE(s.is_open());
  s.hold("x", false);
  EXPECT_TRUE(s.holds.empty()) << "releasing a name not held adds nothing";
  s.hold("x", true);
  // Holding a name twice keeps one entry, so a single release is enough.
  s.hold("x", true);
  EXPECT_EQ(s.holds, std::vector<std::string_view>{"x"});
  s.hold("x", false);
  s.hold("x", false);
  EXPECT_EQ(s.holds, std::vector<std::string_view>{"popover-close"}) << "released twice, popover-close once";
  EXPECT_TRUE(s.is_open()) << "held around a popover that just closed";
  EXPECT_FALSE(s.has_popover());
  s.holds = {"a", "popover-key", "b", "popover-close"};
  const std::string_view frame[] = {"popover-key", "popover-close", "context-press"};
  // Removes just the listed names and keeps the order of the rest. A listed name that is not held
  // is ignored, and unlike hold(name, false) this adds no popover-close.
  s.release_frame_holds(frame);
  EXPECT_EQ(s.holds, (std::vector<std::string_view>{"a", "b"}));
}

TEST(PopoverState, BlocksInputAndNavigation) {
  struct Case {
    const char* name;
    std::optional<Kind> open;
    std::vector<std::string_view> holds;
    bool blocks_mine;
    bool navigates;
  };
  // A popover of any kind blocks, and so does a hold under another name; one's own holds do not,
  // even when listed twice. Up and Down belong to the popover when a picker or menu is open or
  // popover-key is held.
  const Case cases[] = {
      {"nothing", std::nullopt, {}, false, false},
      {"only my holds", std::nullopt, {"mine", "mine"}, false, false},
      {"my holds and a popover key", std::nullopt, {"mine", "mine", "popover-key"}, true, true},
      {"open list", Kind{Kind::List{}}, {}, true, false},
      {"open colour", Kind{Kind::Color{}}, {}, true, false},
      {"open colour with popover key", Kind{Kind::Color{}}, {"popover-key"}, true, true},
      {"open form", Kind{Kind::Form{}}, {}, true, false},
      {"open picker", Kind{Kind::Picker{}}, {}, true, true},
      {"open menu", Kind{Kind::Menu{}}, {}, true, true},
  };
  for (const Case& c : cases) {
    PopoverState s;
    if (c.open) s.open = open_of(*c.open);
    s.holds = c.holds;
    EXPECT_EQ(s.blocks_input_except("mine"), c.blocks_mine) << c.name;
    EXPECT_EQ(s.navigates_vertically(), c.navigates) << c.name;
  }
}

TEST(PopoverState, RequestsAndQueries) {
  PopoverState s;
  // Set by hand, to show that a leftover request does not survive to close a later popover.
  s.dismiss_pending = true;
  s.dismiss();
  EXPECT_FALSE(s.dismiss_pending) << "dismiss without a popover clears the request";
  // Overflow of a signed int is undefined in C++, so the addition has to wrap explicitly.
  s.moves = INT32_MAX;
  s.move_highlight(1);
  EXPECT_EQ(s.moves, INT32_MIN) << "wrapping addition";
  EXPECT_EQ(s.menu(), nullptr);
  EXPECT_FALSE(s.highlighted_choice());
  Kind::Picker picker;
  picker.highlighted_key = "b";
  s.open = open_of(Kind{picker});
  EXPECT_EQ(s.highlighted_choice(), "b");
  // With a popover open, dismiss only records the request; the popover is still there.
  s.dismiss();
  EXPECT_TRUE(s.dismiss_pending);
  Kind::Menu menu;
  menu.tree.levels.push_back({});
  menu.tree.levels[0].items = {MenuItem::new_(tsr_design::action::Action{}, "Cut", "⌘X")};
  s.open = open_of(Kind{std::move(menu)});
  // For an open menu, menu() gives the items of its level, while highlighted_choice() answers for
  // pickers only.
  ASSERT_NE(s.menu(), nullptr);
  EXPECT_EQ(s.menu()->at(0).label, "Cut");
  EXPECT_FALSE(s.highlighted_choice());
}

TEST(PickerChoices, SetAndGet) {
  PickerChoices choices;
  EXPECT_EQ(choices.get("font"), nullptr) << "empty map";
  choices.set("font", std::make_shared<const std::vector<ChoiceGroup>>(std::vector<ChoiceGroup>{{"A", {}}}));
  choices.set("font", std::make_shared<const std::vector<ChoiceGroup>>(std::vector<ChoiceGroup>{{"B", {}}}));
  ASSERT_NE(choices.get("font"), nullptr);
  EXPECT_EQ(choices.get("font")->at(0).title, "B") << "a later set replaces";
  EXPECT_EQ(choices.get("size"), nullptr);
  choices.set(std::vector<FieldId>{"stop.0", "stop.1"}, std::vector<ChoiceGroup>{{"C", {}}});
  ASSERT_NE(choices.get("stop.0"), nullptr);
  // Compares pointers, not contents: two equal copies would fail here.
  EXPECT_EQ(choices.get("stop.0"), choices.get("stop.1")) << "one shared list under both keys";
  EXPECT_EQ(choices.get("stop.1")->at(0).title, "C");
}

}  // namespace
