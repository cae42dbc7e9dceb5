// Colour tokens: the table, participant hues, the background precedence,
// shadow kinds, and the token systems in a running app.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tsr_design/fonts.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/text.hpp"

namespace {

using namespace tsr_design::tokens;
using ui::Color;

// Checks colour tokens first as plain functions, from an id and a dark flag to a colour, a chosen
// background or a list of shadow layers, and then as systems in a running app. There, nodes carry
// token components, and app.update() resolves them against the Theme resource and writes the ui
// colours. The app tests change a state component or the theme, update once more and read the
// written colours back. Colours are turned into RRGGBBAA text here so that they compare as bytes
// and not as floats.
std::string hex(Color c) {
  char buf[16];
  // Rounds instead of truncating: a byte n kept as the float n/255 may come back slightly under n,
  // and truncating would print n - 1.
  const auto b = [](float v) { return static_cast<int>(std::lround(v * 255)); };
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", b(c.r), b(c.g), b(c.b), b(c.a));
  return buf;
}

TEST(Tokens, TableValues) {
  struct Case { std::uint8_t id; const char* light; const char* dark; };
  // The last two digits are the alpha, so 00000014 is black at 20/255, about 8 per cent. Comparing
  // the dark column with Theme::dark() as well ties the theme resource to the same table.
  const Case cases[] = {
      {0, "E9E9ECFF", "0E0E10FF"},  {2, "F7F7F8FF", "1E1E21FF"},  {4, "FFFFFFFF", "2A2A2FFF"},
      {15, "484850FF", "C4C4CCFF"}, {24, "E3ECFDFF", "304A76FF"}, {27, "2563EB61", "4080FF8C"},
      {53, "00000014", "3A3A41FF"}, {54, "26262BFF", "3A3A40FF"}, {58, "F7F7F8A3", "1E1E21A8"},
      {62, "FFFFFF47", "FFFFFF47"}, {63, "00000000", "00000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(tok(c.id, false)), c.light) << "token " << int(c.id);
    EXPECT_EQ(hex(tok(c.id, true)), c.dark) << "token " << int(c.id);
    EXPECT_EQ(Theme::dark().color(c.id), tok(c.id, true)) << "token " << int(c.id);
  }
  EXPECT_EQ(tok(63, false), Color::none());
  EXPECT_EQ(tok(63, true), Color::none());
}

TEST(Tokens, ParticipantHues) {
  EXPECT_DOUBLE_EQ(participant_hue(0), 215);
  // Hues advance by 137.508 degrees and wrap at 360: 215 + 137.508 = 352.508 for participant 1,
  // and 215 + 3 * 137.508 - 360 = 267.524 for participant 3.
  EXPECT_NEAR(participant_hue(1), 352.508, 1e-9);
  EXPECT_NEAR(participant_hue(3), 267.524, 1e-9);
  // Hue 215 at saturation 0.64, lightness 0.42: a blue.
  const Color c = tok(Tok::participant(0), false);
  // At lightness 0.42 and saturation 0.64 the channels reach 0.2688 to either side of 0.42. Blue
  // is 0.6888, or 176 (B0), and red is 0.1512, or 39 (27).
  EXPECT_EQ(hex(c), "2760B0FF");
  EXPECT_EQ(hex(tok(Tok::participant(0), true)), "6D9CDFFF");
  // The flag picks the stronger alpha, 0.32 instead of 0.16. Only alpha sets a fill apart from the
  // participant's solid colour, as restoring it to 1 shows.
  EXPECT_FLOAT_EQ(tok(Tok::participant_fill(0, true), false).a, 0.32f);
  EXPECT_FLOAT_EQ(tok(Tok::participant_fill(0, false), false).a, 0.16f);
  EXPECT_EQ(tok(Tok::participant_fill(0, false), false).with_alpha(1), c);
  EXPECT_NE(Tok::participant(1), Tok::participant(2));
  EXPECT_EQ(Tok(5), Tok(5));
}

TEST(Tokens, BackgroundPrecedence) {
  const Bg bg{1};
  const HoverBg hover{2};
  const PressedBg pressed{3};
  const SelectedBg sel{4};
  const SelectedHoverBg sel_hover{5};
  const ui::Hovered yes{true}, no{false};
  const ui::Interaction press{ui::Interaction::State::Pressed};
  const Selected selected{true};
  const Disabled disabled{true};
  struct Case { const char* name; BgState state; std::uint8_t want; };
  // The states are positional: Bg, HoverBg, Hovered, PressedBg, Interaction, SelectedBg,
  // SelectedHoverBg, Selected, Disabled, with null for an absent component. Selected comes first
  // if it has a token, then pressed, then hovered, then the base. A state without its token falls
  // through, so selected without SelectedBg but hovered gives 2. Disabled switches hover and press
  // off but keeps the selection, hence 4 and not 5 in the long case.
  const Case cases[] = {
      {"base", {&bg}, 1},
      {"hovered", {&bg, &hover, &yes}, 2},
      {"not hovered", {&bg, &hover, &no}, 1},
      {"hovered without HoverBg", {&bg, nullptr, &yes}, 1},
      {"pressed over hovered", {&bg, &hover, &yes, &pressed, &press}, 3},
      {"selected and hovered without SelectedHoverBg", {&bg, &hover, &yes, nullptr, nullptr, &sel, nullptr, &selected}, 4},
      {"selected and hovered", {&bg, &hover, &yes, nullptr, nullptr, &sel, &sel_hover, &selected}, 5},
      {"selected over pressed", {&bg, nullptr, nullptr, &pressed, &press, &sel, nullptr, &selected}, 4},
      {"selected without SelectedBg", {&bg, &hover, &yes, nullptr, nullptr, nullptr, nullptr, &selected}, 2},
      {"disabled, selected and pressed",
       {&bg, &hover, &yes, &pressed, &press, &sel, &sel_hover, &selected, &disabled}, 4},
      {"disabled ignores hover and press", {&bg, &hover, &yes, &pressed, &press, nullptr, nullptr, nullptr, &disabled}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(bg_token(c.state).id, c.want) << c.name;
}

TEST(Tokens, ShadowKinds) {
  struct Case { std::uint8_t kind; bool dark; std::size_t layers; float first_y, first_blur, first_alpha; };
  const Case cases[] = {
      {0, false, 1, 1, 1, 0.07f}, {0, true, 1, 1, 1, 0.30f},  {1, false, 2, 1, 2, 0.14f},
      {2, true, 2, 1, 2, 0.25f},  {4, false, 2, 1, 2, 0.06f}, {4, true, 2, 2, 6, 0.35f},
      {5, false, 2, 4, 12, 0.08f}, {5, true, 2, 8, 24, 0.45f}, {6, true, 1, 4, 10, 0.18f},
  };
  for (const auto& c : cases) {
    const auto s = shadow(c.kind, c.dark);
    ASSERT_EQ(s.size(), c.layers) << "kind " << int(c.kind);
    EXPECT_EQ(s[0].y_offset, ui::Val::px(c.first_y)) << "kind " << int(c.kind);
    EXPECT_EQ(s[0].blur_radius, ui::Val::px(c.first_blur)) << "kind " << int(c.kind);
    EXPECT_FLOAT_EQ(s[0].color.a, c.first_alpha) << "kind " << int(c.kind);
  }
  // Both kinds draw a focus ring whose first layer has a 4 px spread in token 29. The colour is
  // compared with the token, so the ring has to follow the table in the dark theme too.
  for (std::uint8_t kind : {7, 9}) {
    const auto ring = shadow(kind, true);
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring[0].spread_radius, ui::Val::px(4));
    EXPECT_EQ(ring[0].color, tok(29, true));
  }
  EXPECT_EQ(shadow(1, false)[1].spread_radius, ui::Val::px(0.5f));
}

class TokenSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lookup reports no system font family, so the result doesn't depend on the machine the
    // tests run on. It goes in before the plugin, so that it is there when the plugin is set up.
    app.world().insert_resource(SystemUiLookup{[] { return std::optional<SystemUiFamily>(); }});
    app.add_plugins(tsr_design::TsrDesignPlugin{});
  }
  ecs::World& w() { return app.world(); }
  Color bg_of(ecs::Entity e) { return w().get<ui::BackgroundColor>(e)->color; }
  ecs::App app;
};

TEST_F(TokenSystems, ThemeSwitchRecoloursEveryNodeAndUnchangedFramesWriteNothing) {
  const ecs::Entity page = w().spawn(ui::Node{}, Bg{2});
  const ecs::Entity label = w().spawn(ui::Node{}, ui::Text{"x"}, Fg{14});
  const ecs::Entity panel = w().spawn(ui::Node{}, Bg{4}, BorderTok{53}, ShadowTok{5});
  // The widths are set by hand and the colour left empty. The systems fill in only the colour, and
  // the check after the theme switch confirms that the 2 px width survives.
  ecs::Entity ring = w().spawn(ui::Node{}, OutlineTok{29}, ui::Outline{ui::Val::px(2), ui::Val::px(1), Color::none()});
  app.update();
  EXPECT_EQ(hex(bg_of(page)), "F7F7F8FF");
  EXPECT_EQ(hex(w().get<ui::TextColor>(label)->color), "1A1A1EFF");
  EXPECT_EQ(hex(bg_of(panel)), "FFFFFFFF");
  EXPECT_EQ(hex(w().get<ui::BorderColor>(panel)->left), "00000014");
  EXPECT_EQ(w().get<ui::BoxShadow>(panel)->layers, shadow(5, false));
  EXPECT_EQ(w().get<ui::Outline>(ring)->color, tok(29, false));

  // The first update wrote the colours, so another one runs before the ticks are noted. A changed
  // tick moves on a mutable access even if the value stays equal; ticks that stand still through
  // the next update show that nothing was written, and so nothing downstream is marked as changed.
  app.update();
  const ecs::Tick page_tick = w().component_ticks<ui::BackgroundColor>(page)->changed;
  const ecs::Tick text_tick = w().component_ticks<ui::TextColor>(label)->changed;
  const ecs::Tick border_tick = w().component_ticks<ui::BorderColor>(panel)->changed;
  const ecs::Tick shadow_tick = w().component_ticks<ui::BoxShadow>(panel)->changed;
  app.update();
  EXPECT_EQ(w().component_ticks<ui::BackgroundColor>(page)->changed, page_tick);
  EXPECT_EQ(w().component_ticks<ui::TextColor>(label)->changed, text_tick);
  EXPECT_EQ(w().component_ticks<ui::BorderColor>(panel)->changed, border_tick);
  EXPECT_EQ(w().component_ticks<ui::BoxShadow>(panel)->changed, shadow_tick);

  // Only the resource is replaced. No token component changes, so nodes have to be recoloured
  // because of the theme alone.
  w().insert_resource(Theme::dark());
  app.update();
  EXPECT_EQ(hex(bg_of(page)), "1E1E21FF");
  EXPECT_EQ(hex(bg_of(panel)), "2A2A2FFF");
  EXPECT_EQ(hex(w().get<ui::TextColor>(label)->color), "ECECEFFF");
  EXPECT_EQ(hex(w().get<ui::BorderColor>(panel)->top), "3A3A41FF");
  EXPECT_EQ(w().get<ui::BoxShadow>(panel)->layers, shadow(5, true));
  EXPECT_EQ(w().get<ui::Outline>(ring)->color, tok(29, true));
  EXPECT_EQ(w().get<ui::Outline>(ring)->width, ui::Val::px(2));
}

TEST_F(TokenSystems, StateChangesApplyInTheSameFrame) {
  const ecs::Entity button = w().spawn(ui::Node{}, Bg{4}, HoverBg{24}, PressedBg{25});
  // Checked before the first update: spawning with HoverBg and PressedBg has to bring in the
  // components that hold the pointer state, or the writes below would have nothing to change.
  ASSERT_TRUE(w().has<ui::Hovered>(button));
  ASSERT_TRUE(w().has<ui::Interaction>(button));
  app.update();
  EXPECT_EQ(bg_of(button), tok(4, false));
  w().get_mut<ui::Hovered>(button)->get().value = true;
  app.update();
  EXPECT_EQ(hex(bg_of(button)), "E3ECFDFF");
  // The node is still hovered here, so token 25 also shows that pressing wins over HoverBg's 24.
  w().get_mut<ui::Interaction>(button)->get().state = ui::Interaction::State::Pressed;
  app.update();
  EXPECT_EQ(bg_of(button), tok(25, false));
  // Hovered and Pressed both stay set, and yet the colour returns to the base token 4.
  w().insert(button, Disabled{true});
  app.update();
  EXPECT_EQ(bg_of(button), tok(4, false));
}

TEST_F(TokenSystems, DisabledSourceGreysTextAndBorder) {
  const ecs::Entity button = w().spawn(ui::Node{}, Disabled{false}, ui::Hovered{});
  // DisabledFg and HoverFg name the button as their source, so the label takes on the state of
  // another node. Its Selected is its own.
  const ecs::Entity label = w().spawn(ui::Node{}, ui::Text{"OK"}, Fg{14}, SelectedFg{23}, Selected{true},
                                      DisabledFg{button}, HoverFg{15, button}, BorderTok{12}, SelectedBorder{19});
  app.update();
  EXPECT_EQ(w().get<ui::TextColor>(label)->color, tok(23, false));
  EXPECT_EQ(w().get<ui::BorderColor>(label)->left, tok(19, false));
  // The label is still selected. Token 17 replaces both the selected text colour 23 and the
  // selected border 19, so a disabled source outranks the label's own selection.
  w().get_mut<Disabled>(button)->get().value = true;
  app.update();
  EXPECT_EQ(w().get<ui::TextColor>(label)->color, tok(17, false));
  EXPECT_EQ(w().get<ui::BorderColor>(label)->right, tok(17, false));
  // A hovered source changes an unselected label's colour.
  w().get_mut<Disabled>(button)->get().value = false;
  w().get_mut<Selected>(label)->get().value = false;
  w().get_mut<ui::Hovered>(button)->get().value = true;
  // HoverFg's token 15 goes to the border as well as the text, in place of BorderTok 12 and Fg 14.
  app.update();
  EXPECT_EQ(w().get<ui::TextColor>(label)->color, tok(15, false));
  EXPECT_EQ(w().get<ui::BorderColor>(label)->bottom, tok(15, false));
}

TEST_F(TokenSystems, ShadowsFollowDisabledAndSelectedShadow) {
  const ecs::Entity focus = w().spawn(ui::Node{}, ShadowTok{7}, Disabled{true});
  const ecs::Entity card = w().spawn(ui::Node{}, ShadowTok{4}, Selected{false}, tsr_design::form::controls::SelectedShadow{});
  app.update();
  // The shadow is hidden by emptying its layers while the BoxShadow component stays on the node.
  // The ring goes because its node is disabled, the card's because SelectedShadow shows it only
  // while Selected is true.
  EXPECT_TRUE(w().get<ui::BoxShadow>(focus)->layers.empty());
  EXPECT_TRUE(w().get<ui::BoxShadow>(card)->layers.empty());
  w().get_mut<Disabled>(focus)->get().value = false;
  w().get_mut<Selected>(card)->get().value = true;
  app.update();
  EXPECT_EQ(w().get<ui::BoxShadow>(focus)->layers, shadow(7, false));
  EXPECT_EQ(w().get<ui::BoxShadow>(card)->layers, shadow(4, false));
}

}  // namespace
