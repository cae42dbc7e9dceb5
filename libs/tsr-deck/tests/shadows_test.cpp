#include <gtest/gtest.h>

#include <cmath>

#include "deck_model/hash.hpp"
#include "tsr_deck/effects.hpp"

namespace tsr_deck::effects {
namespace {

using V = PropValue;

const auto kBlack = deck_model::Color::rgba(0, 0, 0, 1);

TEST(ShadowText, Table) {
  struct Row {
    std::string text;
    bool spread;
    std::optional<std::array<float, 4>> want;  // x, y, blur, spread
  };
  const std::vector<Row> rows = {
      {"2px 4px", false, {{2, 4, 0, 0}}},
      {"2 4 8 red", false, {{2, 4, 8, 0}}},
      {"red 2 4 8", false, {{2, 4, 8, 0}}},
      {"2 4 8 6", false, std::nullopt},
      {"2 4 8 6", true, {{2, 4, 8, 6}}},
      {"2 4 -1", false, std::nullopt},
      {"2", false, std::nullopt},
      {"1 2 3 4 5", true, std::nullopt},
      {"2 4 red blue", false, std::nullopt},
      {"5000 0", false, {{2000, 0, 0, 0}}},
      {"0 0 900", false, {{0, 0, 500, 0}}},
      {"0 0 0 -700", true, {{0, 0, 0, -500}}},
      {"4ptpx 2", false, {{4, 2, 0, 0}}},
      {"4pxpt 2", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("'" + row.text + "' spread " + std::to_string(row.spread));
    const auto got = authored_shadow(row.text, kBlack, row.spread);
    ASSERT_EQ(got.has_value(), row.want.has_value());
    EXPECT_EQ(valid_shadow(row.text, row.spread), row.want.has_value());
    if (!got) continue;
    EXPECT_FLOAT_EQ(got->x, (*row.want)[0]);
    EXPECT_FLOAT_EQ(got->y, (*row.want)[1]);
    EXPECT_FLOAT_EQ(got->blur, (*row.want)[2]);
    EXPECT_FLOAT_EQ(got->spread, (*row.want)[3]);
  }
  EXPECT_EQ(authored_shadow("2 4 8 red", kBlack, false),
            authored_shadow("red 2 4 8", kBlack, false));
  EXPECT_EQ(authored_shadow("2px 4px", deck_model::Color::rgba(0, 0, 1, 1), false)->color,
            deck_model::Color::rgba(0, 0, 1, 1));
}

TEST(ShadowText, BoxShadowValidity) {
  for (const auto& [text, valid] :
       {std::pair{"none", true}, std::pair{"None", false}, std::pair{" none", false},
        std::pair{"1 2 3 4", true}, std::pair{"1", false}}) {
    EXPECT_EQ(valid_box_shadow(text), valid) << text;
  }
}

TEST(ShadowText, BoxShadowGroup) {
  const auto layer = deck_model::LayerId::from_u128(99);
  const auto shadow = box_shadow("0 0 10", {50, 60, 100, 50}, std::nullopt, layer, 8);
  ASSERT_TRUE(shadow.has_value());
  EXPECT_FLOAT_EQ(shadow->origin[0], 50 - 16);
  EXPECT_FLOAT_EQ(shadow->origin[1], 60 - 16);
  EXPECT_FLOAT_EQ(shadow->size[0], 132);
  EXPECT_FLOAT_EQ(shadow->size[1], 82);
  const auto* group = std::get_if<deck_model::LayerKind::Group>(&shadow->kind.value);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->layers.size(), 2U);
  const auto& shade = group->layers[0];
  const auto& cutout = group->layers[1];
  EXPECT_EQ(shade.name, "shade");
  ASSERT_EQ(shade.effects.size(), 1U);
  EXPECT_EQ(shade.effects[0].effect, "gaussian_blur");
  EXPECT_EQ(shade.effects[0].params.at("sigma").as_f32(), 5.0F);
  EXPECT_EQ(shade.effects[0].id, deck_model::EffectId::from_u128(
                                     deck_model::hash::stable_id(layer.display() + ":blur")));
  EXPECT_EQ(shade.id, deck_model::LayerId::from_u128(
                          deck_model::hash::stable_id(layer.display() + ":shade")));
  EXPECT_FLOAT_EQ(shade.transform.position.x, 16 + 50);  // centre of the shade at 16 + 100 / 2
  ASSERT_TRUE(cutout.matte.has_value());
  EXPECT_TRUE(cutout.matte->invert);
  EXPECT_EQ(cutout.name, "cutout");
  // A spread that leaves no shade, and a transparent colour, give none.
  EXPECT_FALSE(box_shadow("0 0 0 -700", {0, 0, 900, 900}, std::nullopt, layer, 0).has_value());
  EXPECT_FALSE(box_shadow("0 0 4 transparent", {0, 0, 10, 10}, std::nullopt, layer, 0).has_value());
}

TEST(ShadowText, TextShadowInstance) {
  const auto layer = deck_model::LayerId::from_u128(3);
  const auto fx = text_shadow("1 2 3 #FF000080", kBlack, layer);
  ASSERT_TRUE(fx.has_value());
  EXPECT_EQ(fx->effect, "drop_shadow");
  EXPECT_EQ(fx->params.size(), 7U) << "no spread";
  EXPECT_NEAR(*fx->params.at("opacity").as_f32(), 128.0F / 255.0F, 1e-4);
  EXPECT_EQ(fx->id, deck_model::EffectId::from_u128(
                        deck_model::hash::stable_id(layer.display() + ":text-shadow")));
  EXPECT_FALSE(text_shadow("1 2 3 4", kBlack, layer).has_value());
}

TEST(LegacyShadow, Table) {
  struct Row {
    std::string name;
    std::map<std::string, V> values;
    std::optional<std::array<float, 6>> want;  // x, y, blur, opacity, red, spread
  };
  const std::vector<Row> rows = {
      {"only x", {{"shadow.x", V::number(3)}}, {{3, 4, 12, 0.5F, 0, 0}}},
      {"transparent", {{"shadow.color", V::text("transparent")}}, std::nullopt},
      {"opacity 0", {{"shadow.opacity", V::number(0)}}, std::nullopt},
      {"semi-transparent colour keeps its alpha",
       {{"shadow.color", V::text("#FF000080")}},
       {{0, 4, 12, 128.0F / 255.0F, 1, 0}}},
      {"negative blur is 0",
       {{"shadow.blur", V::number(-4)}, {"shadow.spread", V::number(2)}},
       {{0, 4, 0, 0.5F, 0, 2}}},
      {"unparsable colour is black",
       {{"shadow.color", V::text("nonsense")}, {"shadow.opacity", V::number(80)}},
       {{0, 4, 12, 0.8F, 0, 0}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ValueReader read = [&](std::string_view key) -> std::optional<V> {
      const auto found = row.values.find(std::string(key));
      if (found == row.values.end()) return std::nullopt;
      return found->second;
    };
    const auto got = builtin_shadow(read);
    ASSERT_EQ(got.has_value(), row.want.has_value());
    if (!got) continue;
    const auto at = [&](const char* k) { return *got->at(k).as_f32(); };
    EXPECT_FLOAT_EQ(at("offsetX"), (*row.want)[0]);
    EXPECT_FLOAT_EQ(at("offsetY"), (*row.want)[1]);
    EXPECT_FLOAT_EQ(at("blur"), (*row.want)[2]);
    EXPECT_NEAR(at("opacity"), (*row.want)[3], 1e-5);
    EXPECT_FLOAT_EQ(at("red"), (*row.want)[4]);
    EXPECT_FLOAT_EQ(at("spread"), (*row.want)[5]);
    EXPECT_EQ(got->size(), 8U);
  }
}

TEST(LegacyShadow, ValuesAndRounding) {
  Props props;
  const auto element = tsr_model::props::Target::element(5);
  props.set(element, "shadow.color", V::text("#00000080"));
  EXPECT_EQ(shadow_value(props, 5, "shadow.opacity"), V::number(100));
  EXPECT_EQ(shadow_value(props, 5, "shadow.y"), V::number(4));
  EXPECT_EQ(shadow_value(props, 5, "shadow.color"), V::text("#00000080"));
  EXPECT_EQ(shadow_value(props, 6, "shadow.opacity"), V::number(50));
  EXPECT_EQ(shadow_value(props, 5, "blur"), std::nullopt);

  const auto round = round_corners(10000);
  EXPECT_EQ(round.key, "round");
  EXPECT_EQ(round.effect, "round_corners");
  EXPECT_EQ(round.params.at("radius").as_f32(), 4000.0F);
  EXPECT_EQ(round.params.at("shape").as_f32(), 0.0F);
  EXPECT_FALSE(round.shadow);
  EXPECT_EQ(round_corners(NAN).params.at("radius").as_f32(), 24.0F);
  EXPECT_TRUE(is_none_color(V::text(" NONE ")));
  EXPECT_TRUE(is_none_color(V::text("Transparent")));
  EXPECT_FALSE(is_none_color(V::text("#000")));
}

}  // namespace
}  // namespace tsr_deck::effects

namespace tsr_deck::effects {
namespace {

TEST(ShadowParams, ClampsAndKeepsDefaultsForNonNumbers) {
  const auto p =
      shadow_params(deck_model::Color::rgba(1, 0.5F, 0, 0.8F), 0.5F, 3000, NAN, 900, -600);
  const auto at = [&](const char* k) { return *p.at(k).as_f32(); };
  EXPECT_FLOAT_EQ(at("offsetX"), 2000);
  EXPECT_FLOAT_EQ(at("offsetY"), 8) << "the catalogue default";
  EXPECT_FLOAT_EQ(at("blur"), 500);
  EXPECT_FLOAT_EQ(at("spread"), -500);
  EXPECT_FLOAT_EQ(at("opacity"), 0.4F);
  EXPECT_FLOAT_EQ(at("green"), 0.5F);
  EXPECT_FLOAT_EQ(*shadow_params(kBlack, NAN, 0, 0, 0, 0).at("opacity").as_f32(), 0.5F);
}

}  // namespace
}  // namespace tsr_deck::effects
