#include "tsr_deck/borders.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tsr_deck::decoration {
namespace {

using deck_model::Color;
using deck_model::LayerId;
using deck_model::Transform2d;
using tsr_model::props::PropValue;

using Values = std::map<std::string, PropValue, std::less<>>;

ValueSource source_of(const Values& values) {
  return [&values](std::string_view key) -> std::optional<PropValue> {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

const Color kRed = Color::hex(0xFF0000);

TEST(Border, Reading) {
  struct Case {
    std::string_view name;
    Values values;
    std::optional<float> width;  // none: no border
    Color color = kRed;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt},
      {"style alone", {{"border-style", t("solid")}}, 2.0F},
      {"style none wins", {{"border-style", t("none")}, {"border-width", n(4)}, {"border-color", t("#00F")}},
       std::nullopt},
      {"switched off", {{"border.enabled", PropValue::boolean(false)}, {"border-style", t("solid")}}, std::nullopt},
      {"too wide", {{"border-width", n(500)}}, 200.0F},
      {"zero width with a colour", {{"border-width", n(0)}, {"border-color", t("#0000FF")}}, std::nullopt},
      {"width with a unit", {{"border-width", t("3px")}, {"border-color", t("#0000FF")}}, 2.0F, Color::hex(0xFF)},
      {"blank colour", {{"border-color", t("   ")}}, std::nullopt},
      {"unreadable colour", {{"border-color", t("nope")}, {"border-width", n(3)}}, 3.0F},
  };
  for (const auto& c : cases) {
    const auto b = border(source_of(c.values), kRed, 2.0F);
    ASSERT_EQ(b.has_value(), c.width.has_value()) << c.name;
    if (!b) continue;
    EXPECT_EQ(b->width, *c.width) << c.name;
    EXPECT_EQ(b->color, c.color) << c.name;
  }
}

TEST(Border, GradientsAndDashes) {
  const Values gradient_off{{"border-gradient", t("linear-gradient(#000, #fff)")},
                            {"border-gradient.enabled", PropValue::boolean(false)},
                            {"border-color", t("#00FF00")}};
  const auto plain = border(source_of(gradient_off), kRed, 2.0F);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->gradient);
  const Values gradient_on{{"border-gradient", t("linear-gradient(#000, #fff)")}};
  const auto painted = border(source_of(gradient_on), kRed, 2.0F);
  ASSERT_TRUE(painted);
  EXPECT_TRUE(painted->gradient);

  const Values dotted{{"border-style", t("dotted")}, {"border-width", n(4)}};
  EXPECT_EQ(border(source_of(dotted), kRed, 2.0F)->style.style.dash, (std::vector<float>{0.25F, 8.0F}));
  const Values explicit_dashes{
      {"border-style", t("dotted")}, {"border-width", n(4)}, {"stroke-dasharray", t("5 5")}};
  const auto b = border(source_of(explicit_dashes), kRed, 2.0F);
  EXPECT_EQ(b->style.resolve(100, 100).dash, (std::vector<float>{5.0F, 5.0F}));
}

deck_model::Shape shape_of(const deck_model::Layer& layer) {
  return std::get<deck_model::LayerKind::Shape>(layer.kind.value).shape;
}

TEST(Border, Layer) {
  const Border wide{{}, std::nullopt, kRed, 200.0F};
  const auto layer = wide.rect(Transform2d::rect(10, 20, 100, 60), std::nullopt, "frame", LayerId{}, 0.0F);
  EXPECT_EQ(layer.name, "frame");
  EXPECT_EQ(shape_of(layer).stroke->width, 30.0F) << "half the smaller side";
  EXPECT_EQ(layer.transform, Transform2d::rect(25, 35, 70, 30)) << "inset by half the drawn width";

  const Border thin{{}, std::nullopt, kRed, 4.0F};
  const auto rounded = thin.rect(Transform2d::rect(0, 0, 100, 60), Radii{10, 0, 10, 0}, "frame", LayerId{}, 0.0F);
  EXPECT_EQ(shape_of(rounded).geometry, deck_model::ShapeGeometry::rounded_rect({8, 0, 8, 0}));

  const Border painted{{}, deck_model::Gradient{}, kRed, 4.0F};
  const auto stencil = painted.rect(Transform2d::rect(0, 0, 100, 60), std::nullopt, "frame", LayerId{}, 0.0F);
  EXPECT_TRUE(stencil.kind.is_group());
  EXPECT_EQ(stencil.transform, Transform2d::rect(0, 0, 100, 60));
}

TEST(Outline, ReadingAndLayer) {
  struct Case {
    std::string_view name;
    Values values;
    std::optional<float> width, offset;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt, std::nullopt},
      {"style alone", {{"outline-style", t("solid")}}, 2.0F, 0.0F},
      {"style none", {{"outline-style", t("none")}, {"outline-width", n(3)}}, std::nullopt, std::nullopt},
      {"far offset", {{"outline-width", n(3)}, {"outline-offset", n(800)}}, 3.0F, 500.0F},
      {"blank colour reads as no colour", {{"outline-color", t("  ")}}, std::nullopt, std::nullopt},
      {"wide", {{"outline-width", n(300)}}, 200.0F, 0.0F},
  };
  for (const auto& c : cases) {
    const auto o = outline(source_of(c.values), kRed);
    ASSERT_EQ(o.has_value(), c.width.has_value()) << c.name;
    if (!o) continue;
    EXPECT_EQ(o->width, *c.width) << c.name;
    EXPECT_EQ(o->offset, *c.offset) << c.name;
  }

  const Outline inside{{}, kRed, 2.0F, -40.0F};
  EXPECT_FALSE(inside.rect(Transform2d::rect(0, 0, 50, 50), std::nullopt, LayerId{}, 0.0F));
  const Outline around{{}, kRed, 2.0F, 9.0F};
  const auto layer = around.rect(Transform2d::rect(0, 0, 50, 50), std::nullopt, LayerId{}, 5.0F);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->name, "outline");
  EXPECT_EQ(layer->transform, Transform2d::rect(-10, -10, 70, 70)) << "grown about the box's centre";
  EXPECT_EQ(shape_of(*layer).geometry, deck_model::ShapeGeometry::rect(15.0F));
}

TEST(StrokeEnabled, Kinds) {
  const Values both{{"border-style", t("solid")}, {"outline-style", t("dashed")}};
  EXPECT_TRUE(stroke_enabled("border", source_of(both)));
  EXPECT_TRUE(stroke_enabled("outline", source_of(both)));
  EXPECT_FALSE(stroke_enabled("shadow", source_of(both)));
  EXPECT_FALSE(stroke_enabled("border", source_of({})));
}

}  // namespace
}  // namespace tsr_deck::decoration
