// Row accessories: merging over several objects, the diamond's looks and
// visibility, and what clicks send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_test_app.hpp"
#include "tsr_design/form/accessory.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"

namespace {

using namespace tsr_design::form;
using namespace tsr_design::form::spec;
using accessory::Accessory;
using G = accessory::AccessoryGlyph;
using tsr_design::tokens::Tok;
namespace tokens = tsr_design::tokens;

// The rules behind the table: items without an accessory are skipped, unavailable ones count only
// when there is nothing else, filled with empty gives partial, and outlined wins over empty. The
// "differ" suffix is added for a partial result or for differing texts, unless an item brings its
// own text for that case.
TEST(Accessories, Merge) {
  const auto a = [](G g, const char* text) { return std::optional<Accessory>(Accessory::new_(g, text)); };
  struct Case {
    const char* name;
    std::vector<std::optional<Accessory>> items;
    std::optional<Accessory> want;
  } cases[] = {
      {"filled and empty", {a(G::Filled, "Key"), a(G::Empty, "Key")}, Accessory::new_(G::Partial, "Key (selected elements differ)")},
      {"two empty, texts differ", {a(G::Empty, "Add key"), a(G::Empty, "Add keys")},
       Accessory::new_(G::Empty, "Add key (selected elements differ)")},
      {"a differ text wins", {a(G::Empty, "One"), Accessory::new_(G::Empty, "Two").when_differ("Several")},
       Accessory::new_(G::Empty, "Several")},
      {"empty and outlined", {a(G::Empty, "K"), a(G::Outlined, "K")}, Accessory::new_(G::Outlined, "K")},
      {"unavailable and filled", {a(G::Unavailable, "No"), a(G::Filled, "Yes")}, Accessory::new_(G::Filled, "Yes")},
      {"only unavailable", {a(G::Unavailable, "First"), a(G::Unavailable, "Second")}, Accessory::new_(G::Unavailable, "First")},
      {"partial and empty", {a(G::Partial, "K"), a(G::Empty, "K")}, Accessory::new_(G::Partial, "K (selected elements differ)")},
      {"all filled", {a(G::Filled, "K"), std::nullopt, a(G::Filled, "K")}, Accessory::new_(G::Filled, "K")},
      {"none", {std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Accessory::shared(c.items), c.want) << c.name;
  // Shown::shared carries the merge, mixed or not.
  const Shown one = Shown::own(Value::Num(1)).with_accessory(Accessory::new_(G::Filled, "K"));
  const Shown two = Shown::own(Value::Num(2)).with_accessory(Accessory::new_(G::Empty, "K"));
  const std::vector<Shown> both{one, two};
  const Shown merged = Shown::shared(both);
  EXPECT_TRUE(merged.mixed);
  ASSERT_TRUE(merged.accessory);
  EXPECT_EQ(merged.accessory->glyph, G::Partial);
}

class AccessoryButtons : public ::testing::Test {
 protected:
  ecs::World& w() { return app.world(); }
  // Holds the world and the host entity whose values the button reads. Each test gets a new one,
  // so no values or messages carry over.
  design_test::ControlApp app;
};

// Takes one button through its life: hidden without an accessory, restyled for each glyph,
// clicked, and hidden again when the accessory goes.
TEST_F(AccessoryButtons, SyncAndClicks) {
  const ecs::Entity cell = w().spawn(ui::Node{}, ecs::ChildOf{app.host});
  const ecs::Entity button = accessory::spawn_accessory(w(), cell, "opacity");
  app.frame();
  EXPECT_EQ(w().get<ui::Node>(button)->display, ui::Display::None) << "no accessory: hidden";
  // The looks are spread over nested nodes: the button carries visibility and tooltip, its first
  // child the diamond's colours, and the diamond's first child the dot. A change in that nesting
  // breaks these lookups.
  const ecs::Entity diamond = w().children(button)[0];
  const ecs::Entity dot = w().children(diamond)[0];
  struct Case {
    G glyph;
    Tok bg, border;
    bool dot;
  } cases[] = {{G::Empty, 63, 16, false}, {G::Outlined, 63, 19, false}, {G::Filled, 19, 19, false},
               {G::Partial, 24, 19, true}, {G::Unavailable, 63, 17, false}};
  // Only the partial glyph shows the dot. The unavailable case has to stay last, because the click
  // after the loop relies on the state it leaves behind.
  for (const Case& c : cases) {
    app.set("opacity", Shown::own(Value::Num(1)).with_accessory(Accessory::new_(c.glyph, "Add keyframe")));
    app.frame();
    const int g = static_cast<int>(c.glyph);
    EXPECT_EQ(w().get<ui::Node>(button)->display, ui::Display::Flex) << g;
    EXPECT_EQ(w().get<tsr_design::tooltip::Tooltip>(button)->label, "Add keyframe") << g;
    EXPECT_EQ(w().get<tokens::Bg>(diamond)->tok, c.bg) << g;
    EXPECT_EQ(w().get<tokens::BorderTok>(diamond)->tok, c.border) << g;
    EXPECT_EQ(w().get<ui::Node>(dot)->display == ui::Display::Flex, c.dot) << g;
  }
  // Discards what is already queued, so the next check sees only what the following click sends.
  app.drain<accessory::AccessoryClick>();
  app.click(button);
  EXPECT_TRUE(app.drain<accessory::AccessoryClick>().empty()) << "an unavailable accessory sends nothing";
  app.set("opacity", Shown::own(Value::Num(1)).with_accessory(Accessory::new_(G::Filled, "Remove keyframe")));
  app.click(button, ui::PointerButton::Middle);
  EXPECT_TRUE(app.drain<accessory::AccessoryClick>().empty()) << "the middle button does nothing";
  app.click(button, ui::PointerButton::Secondary);
  app.click(button);
  // Both clicks are read in one go, in sending order: the secondary one first. It is reported with
  // a flag and not ignored, unlike the middle button.
  const auto clicks = app.drain<accessory::AccessoryClick>();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_TRUE(clicks[0].secondary);
  EXPECT_FALSE(clicks[1].secondary);
  EXPECT_EQ(clicks[1].key.as_str(), "opacity");
  EXPECT_EQ(clicks[1].entity, button);
  // The message carries the shown value along, so a receiver can tell whether to add or remove
  // without looking the value up again.
  EXPECT_EQ(clicks[1].shown.accessory->glyph, G::Filled);
  app.set("opacity", Shown::own(Value::Num(1)));
  app.frame();
  EXPECT_EQ(w().get<ui::Node>(button)->display, ui::Display::None) << "the accessory went";
  EXPECT_EQ(w().get<tsr_design::tooltip::Tooltip>(button)->label, "");
}

// Accessories belong to field keys, not to rows: the number pair yields one for `x` and one for
// `y`, and none for the row's own key `position`. The expected list also fixes their order in the
// tree.
TEST_F(AccessoryButtons, RowsPlaceOnePerKey) {
  Form f;
  control::NumberPair pair;
  pair.first = {"X", "x"};
  pair.second = {"Y", "y"};
  pair.max = 100;
  pair.step = 1;
  f.sections.push_back(SectionSpec::new_("s", "S")
                           .row(RowSpec::new_("Position", "position", Control{pair}))
                           .row(RowSpec::new_("Visible", "visible", Control::Switch{})));
  const ecs::Entity form = w().spawn(std::move(f));
  app.frame();
  std::vector<std::string> keys;
  for (ecs::Entity e : app.under<accessory::RowAccessory>(form))
    keys.emplace_back(w().get<accessory::RowAccessory>(e)->key.as_str());
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "y", "visible"}));
  (*w().get_mut<InstanceValues>(form))->values.set("y", Shown::own(Value::Num(1)).with_accessory(Accessory::new_(G::Empty, "Add key")));
  app.frame();
  for (ecs::Entity e : app.under<accessory::RowAccessory>(form))
    EXPECT_EQ(w().get<ui::Node>(e)->display == ui::Display::Flex, w().get<accessory::RowAccessory>(e)->key.as_str() == "y");
}

}  // namespace
