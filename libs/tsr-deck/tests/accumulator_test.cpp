#include "tsr_deck/accumulator.hpp"

#include <gtest/gtest.h>

namespace tsr_deck::layout {
namespace {

using deck_model::LayerKind;

ElStyle keyed(std::optional<std::string> key) {
  ElStyle s;
  s.key = std::move(key);
  return s;
}

TEST(Acc, IdsComeFromTheKeyOrTheElement) {
  const auto a = Acc::open(keyed("logo"), 1), b = Acc::open(keyed("logo"), 2);
  const auto c = Acc::open(keyed(std::nullopt), 1), d = Acc::open(keyed(std::nullopt), 2);
  EXPECT_EQ(a.prefix, "tsr-el:key:logo");
  EXPECT_EQ(c.prefix, "tsr-el:1");
  EXPECT_EQ(a.id("bg"), b.id("bg")) << "same key on two slides";
  EXPECT_NE(c.id("bg"), d.id("bg"));
  EXPECT_NE(a.id("bg"), a.id("l0"));
  auto e = a;
  e.push("bg", LayerKind::solid({}), {0, 0, 10, 10}, true, 0);
  e.push("bg", LayerKind::solid({}), {0, 0, 10, 10}, true, 0);
  EXPECT_EQ(e.layers[0].id, a.id("bg"));
  EXPECT_EQ(e.layers[1].id, e.layers[0].id);
}

TEST(Acc, PushStampsTheElementAndFilesParts) {
  ElStyle style;
  style.opacity = 0.5F;
  std::get<Blend::Mode>(style.blend.value).mode = deck_model::BlendMode::Screen;
  style.parts = 3;
  auto acc = Acc::open(style, 7);
  acc.push("zero", LayerKind::solid({}), {5, 6, 0, 0}, true, 0);
  acc.push("far", LayerKind::solid({}), {100, 0, 10, 10}, true, 9);
  acc.push("also-last", LayerKind::solid({}), {0, 50, 10, 10}, true, 2);
  acc.push("loose", LayerKind::solid({}), {0, 0, 10, 10}, false, 1);
  EXPECT_EQ(acc.layers[0].transform, deck_model::Transform2d::rect(5, 6, 1, 1));
  EXPECT_FLOAT_EQ(acc.layers[0].opacity, 0.5F);
  EXPECT_EQ(acc.layers[0].blend, deck_model::BlendMode::Screen);
  ASSERT_EQ(acc.parts.size(), 2U);
  EXPECT_EQ(acc.parts.at(2).layers, (std::vector{acc.id("far"), acc.id("also-last")}));
  EXPECT_EQ(acc.parts.at(2).rect, (NodeRect{0, 0, 110, 60})) << "the union of both rectangles";
  EXPECT_EQ(acc.loose, (std::vector{acc.id("loose")}));

  ElStyle other;
  other.parts = 0;
  other.blend.value.emplace<Blend::Other>(Blend::Other{"sparkle"});
  auto none = Acc::open(other, 7);
  none.push("x", LayerKind::solid({}), {0, 0, 1, 1}, true, 4);
  EXPECT_EQ(none.parts.begin()->first, 0U);
  EXPECT_EQ(none.layers[0].blend, deck_model::BlendMode::Normal);
}

TEST(Acc, LinePartFollowsTheStagger) {
  Acc acc;
  acc.line_parts = {{0, 3}, {3, 5}};
  acc.next_part = 11;
  struct Case {
    const char* stagger;
    std::size_t line, part;
  } cases[] = {{"item", 4, 4},      {"line", 1, 1}, {"word", 1, 3}, {"character", 0, 0},
               {"word", 2, 11},     {"none", 3, 0}, {"bogus", 1, 0}};
  for (const auto& c : cases) {
    acc.stagger = c.stagger;
    EXPECT_EQ(acc.line_part(c.line), c.part) << c.stagger << " " << c.line;
  }
}

}  // namespace
}  // namespace tsr_deck::layout
