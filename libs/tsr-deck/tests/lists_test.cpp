#include "tsr_deck/lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <variant>

#include "deck_text/fonts.hpp"
#include "tsr_deck/arrange.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/slide_layout.hpp"

namespace tsr_deck::layout::lists {
namespace {

using deck_model::Color;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Target;

constexpr std::uint64_t kId = 100;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

TextBlock block_of(std::string text, Color color, float size = 40.0F) {
  deck_model::TextStyle style;
  style.color = color;
  style.size = size;
  return TextBlock::plain(std::move(text), style);
}

// The name of a piece, and its node.
std::pair<std::string, NodeId> named(const Piece& piece) {
  if (const auto* line = std::get_if<Piece::Line>(&piece.value)) return {line->id, line->node};
  if (const auto* box = std::get_if<Piece::ListBox>(&piece.value)) return {box->name, box->node};
  return {"?", 0};
}

std::vector<std::string> names(const std::vector<Piece>& pieces) {
  std::vector<std::string> out;
  for (const auto& piece : pieces) out.push_back(named(piece).first);
  return out;
}

const Piece::ListBox* box_named(const std::vector<Piece>& pieces, std::string_view name) {
  for (const auto& piece : pieces) {
    const auto* box = std::get_if<Piece::ListBox>(&piece.value);
    if (box && box->name == name) return box;
  }
  return nullptr;
}

const Piece::Line* line_named(const std::vector<Piece>& pieces, std::string_view name) {
  for (const auto& piece : pieces) {
    const auto* line = std::get_if<Piece::Line>(&piece.value);
    if (line && line->id == name) return line;
  }
  return nullptr;
}

Color fill_of(const Piece::ListBox& box) {
  const auto* rect = std::get_if<Mark::Rect>(&box.mark.value);
  return rect && rect->fill ? *rect->fill : Color{};
}

bool near_color(Color a, Color b) {
  return std::abs(a.r - b.r) < 1e-4F && std::abs(a.g - b.g) < 1e-4F && std::abs(a.b - b.b) < 1e-4F &&
         std::abs(a.a - b.a) < 1e-4F;
}

// A slide with one list element over `texts` at the given levels.
struct Lists : ::testing::Test {
  Props props;
  std::vector<Block> blocks;
  tsr_model::deck::Slide slide;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  ConvertContext context{fonts, {}, false, false};
  look::Look look = look::resolved_look(props, 0, "regular1");
  FittedBoxes fitted;
  Arranged arranged;

  void set(std::string_view key, PropValue value) { props.set(Target::element(kId), key, std::move(value)); }

  void list(std::string_view layout, std::size_t count, std::vector<std::uint8_t> levels = {}) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) texts.push_back("entry " + std::to_string(i + 1));
    list(layout, texts, std::move(levels));
  }
  void list(std::string_view layout, const std::vector<std::string>& texts, std::vector<std::uint8_t> levels = {}) {
    blocks.clear();
    slide = {};
    Element e;
    e.id = kId;
    e.kind = ElementKind{ElementKind::List};
    e.blocks = {0, texts.size()};
    for (const auto& text : texts) {
      blocks.emplace_back(kId + 1 + blocks.size(), BlockKind::ListItem, text);
      e.lines.push_back(text);
    }
    e.levels = std::move(levels);
    slide.elements.push_back(std::move(e));
    set("layout", t(layout));
  }
  const Built& run() {
    look = look::for_slide(props, slide);
    arranged = arrange(slide, blocks, props, look, Frame{}, context, 1.0F);
    EXPECT_EQ(arranged.built.size(), 1U);
    return arranged.built.at(0);
  }
  NodeRect rect(NodeId node) const { return arranged.rects.at(node); }
  NodeRect rect(std::string_view name) const {
    for (const auto& piece : arranged.built.at(0).pieces) {
      const auto [piece_name, node] = named(piece);
      if (piece_name == name) return rect(node);
    }
    ADD_FAILURE() << "no piece " << name;
    return {};
  }
  NodeRect element_rect() const { return rect(arranged.built.at(0).node); }
  float em() const { return arranged.built.at(0).style.text.size; }
};

// The context's operations on a builder of its own.
struct Context : Lists {
  std::optional<Builder> builder;
  ElStyle style;
  std::vector<Piece> pieces;

  Cx make(const Options& options = {}) {
    builder.emplace(props, blocks, look, fitted, context, 0, 1.0F);
    style.text.size = 40.0F;
    style.text.color = Color::rgba(0.1F, 0.1F, 0.1F, 1.0F);
    pieces.clear();
    return Cx(*builder, style, pieces, options);
  }
};

TEST_F(Context, EntriesWithAndWithoutNestedItems) {
  const Color own = Color::rgba(0.1F, 0.1F, 0.1F, 1.0F);
  const Color red = Color::rgba(1.0F, 0.0F, 0.0F, 1.0F);
  const Color blue = Color::rgba(0.0F, 0.0F, 1.0F, 0.5F);
  struct Case {
    const char* name;
    Color parent;
    bool nested;
    Color want;  // the nested run's colour
  };
  const Case cases[] = {
      {"no nested items", own, false, {}},
      {"the element's colour keeps the nested colour", own, true, Color::rgba(0, 0, 1, 0.5F * 0.78F)},
      {"another colour passes to the nested items", red, true, Color::rgba(1, 0, 0, 0.78F)},
  };
  for (const auto& c : cases) {
    auto cx = make();
    if (c.nested) cx.nested[3].push_back(Item{block_of("child", blue, 40.0F), 4});
    auto parent = block_of("parent", c.parent);
    parent.align = deck_model::TextAlign::Center;
    const auto node = cx.entry(parent, 3, Cx::text_style());
    if (!c.nested) {
      EXPECT_EQ(names(pieces), std::vector<std::string>{"l3"}) << c.name;
      EXPECT_EQ(std::get<Piece::Line>(pieces.at(0).value).node, node) << c.name;
      continue;
    }
    ASSERT_EQ(names(pieces), (std::vector<std::string>{"l3", "l4"})) << c.name;
    const auto& child = std::get<Piece::Line>(pieces[1].value).block;
    EXPECT_FLOAT_EQ(child.runs.at(0).style.size, 0.72F * 40.0F) << c.name;
    EXPECT_TRUE(near_color(child.runs[0].style.color, c.want)) << c.name;
    EXPECT_EQ(child.align, deck_model::TextAlign::Center) << c.name;
    EXPECT_EQ(builder->tree.children(node).size(), 2U) << c.name;
    EXPECT_FALSE(cx.nested.contains(3)) << "the nested items are used once: " << c.name;
    EXPECT_FLOAT_EQ(builder->tree.style(node).gap.height.value, 0.14F * 40.0F) << c.name;
  }
}

TEST_F(Context, RowsCutNodesAndFillTheLastRow) {
  struct Case {
    std::size_t per_row;
    bool fill;
    std::vector<std::size_t> want;  // children per row
  };
  const Case cases[] = {{3, true, {3, 3, 3}}, {3, false, {3, 3, 1}}, {0, true, {1, 1, 1, 1, 1, 1, 1}}};
  for (const auto& c : cases) {
    auto cx = make();
    std::vector<NodeId> nodes;
    for (int i = 0; i < 7; ++i) nodes.push_back(cx.leaf({}));
    const auto container = cx.rows(nodes, c.per_row, {}, c.fill, 5.0F);
    std::vector<std::size_t> got;
    for (const auto row : builder->tree.children(container)) got.push_back(builder->tree.children(row).size());
    EXPECT_EQ(got, c.want) << c.per_row << (c.fill ? " filled" : "");
    if (c.per_row == 3 && c.fill) {
      const auto last = builder->tree.children(builder->tree.children(container)[2]);
      EXPECT_EQ(last[0], nodes[6]);
      EXPECT_EQ(builder->tree.style(last[1]).flex_grow, 1.0F) << "a filler";
    }
    EXPECT_TRUE(pieces.empty());
  }
  auto cx = make();
  EXPECT_TRUE(builder->tree.children(cx.rows({}, 3, {}, true, 5.0F)).empty());
}

TEST_F(Context, FillAndContrast) {
  look.background = Color::rgba(0.05F, 0.05F, 0.08F, 1.0F);
  Options options;
  options.item_opacity = 0.2F;
  auto faint = make(options);
  const Color light = Color::rgba(0.95F, 0.95F, 0.95F, 1.0F);
  const Color fill = faint.item_fill(light);
  EXPECT_FLOAT_EQ(fill.a, 0.2F);
  EXPECT_EQ(faint.item_contrast(fill), Color::rgba(1, 1, 1, 1)) << "light at 0.2 over dark shows dark";
  auto plain = make();
  EXPECT_EQ(plain.item_contrast(light), Color::rgba(0.07F, 0.07F, 0.09F, 1.0F));
  EXPECT_EQ(on(light), Color::rgba(0.07F, 0.07F, 0.09F, 1.0F));
  EXPECT_EQ(on(look.background), Color::rgba(1, 1, 1, 1));
  options = {};
  options.item_background = Color::rgba(0, 0.5F, 0, 1);
  EXPECT_EQ(make(options).item_fill(light), Color::rgba(0, 0.5F, 0, 1));
}

TEST_F(Context, LabelsAndBoxes) {
  auto cx = make();
  style.text.italic = true;
  style.text.background = Color::rgba(1, 1, 0, 1);
  const auto label = cx.label("07", Color::rgba(1, 0, 0, 1), 12.0F);
  ASSERT_EQ(label.runs.size(), 1U);
  EXPECT_EQ(label.runs[0].text, "07");
  EXPECT_EQ(label.runs[0].style.weight, 700.0F);
  EXPECT_FALSE(label.runs[0].style.italic);
  EXPECT_FALSE(label.runs[0].style.background);
  EXPECT_EQ(label.runs[0].style.size, 12.0F);

  pieces.push_back({Piece::Line{block_of("before", {}), "x", 0, 0}});
  const auto box = cx.boxed(Mark{Mark::Dot{}}, 2, "s", cell(3.0F, 4.0F), [&] {
    return std::vector<NodeId>{cx.text(block_of("a", {}), 2), cx.text(block_of("b", {}), 5)};
  });
  EXPECT_EQ(names(pieces), (std::vector<std::string>{"x", "s2", "l2", "l5"}));
  EXPECT_EQ(box_named(pieces, "s2")->node, box);
  EXPECT_EQ(builder->tree.children(box).size(), 2U);
  EXPECT_FLOAT_EQ(builder->tree.style(box).padding.top.value, 3.0F);
}

TEST(Marks, Shapes) {
  const auto rect = Mark{Mark::Rect{Color::rgba(1, 0, 0, 1), std::nullopt, 10000.0F}}.shape(40.0F, 120.0F);
  const auto* geometry = std::get_if<deck_model::ShapeGeometry::Rect>(&rect.geometry.value);
  ASSERT_NE(geometry, nullptr);
  EXPECT_FLOAT_EQ(geometry->corner_radius, 20.0F);
  EXPECT_EQ(rect.fill, Color::rgba(1, 0, 0, 1));
  EXPECT_FALSE(rect.stroke);

  const auto stroked =
      Mark{Mark::Rect{std::nullopt, std::pair{1.5F, Color::rgba(0, 0, 1, 1)}, 4.0F}}.shape(40.0F, 120.0F);
  EXPECT_FALSE(stroked.fill);
  ASSERT_TRUE(stroked.stroke);
  EXPECT_EQ(stroked.stroke->width, 1.5F);

  const auto dot = Mark{Mark::Dot{Color::rgba(0, 1, 0, 1)}}.shape(10.0F, 10.0F);
  EXPECT_TRUE(std::holds_alternative<deck_model::ShapeGeometry::Ellipse>(dot.geometry.value));
  EXPECT_EQ(dot.fill, Color::rgba(0, 1, 0, 1));

  const auto chevron = Mark{Mark::Chevron{Color::rgba(0, 0, 0, 1), 3.0F}}.shape(10.0F, 10.0F);
  const auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&chevron.geometry.value);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->elements.size(), 3U);
  const auto point = [&](std::size_t i) {
    return std::visit([](const auto& el) -> deck_model::Vec2 {
      if constexpr (requires { el.p; }) return el.p; else return {};
    }, path->elements[i].value);
  };
  const deck_model::Vec2 want[] = {{3.0F, 1.5F}, {7.0F, 5.0F}, {3.0F, 8.5F}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(point(i).x, want[i].x, 1e-5) << i;
    EXPECT_NEAR(point(i).y, want[i].y, 1e-5) << i;
  }
  EXPECT_FALSE(chevron.fill);
  EXPECT_EQ(chevron.stroke->width, 3.0F);
}

TEST_F(Lists, Options) {
  struct Case {
    const char* key;
    PropValue value;
    Options want;
  };
  Options two;
  two.columns = 2;
  Options nine;
  nine.active = 9;
  Options full;
  full.item_opacity = 1.0F;
  Options none;
  none.item_opacity = 0.0F;
  Options red;
  red.item_background = Color::rgba(1, 0, 0, 1);
  const Case cases[] = {
      {"columns", n(0), {}},        {"columns", n(-3), {}},          {"columns", n(2.7), two},
      {"active", n(9), nine},       {"active", n(0), {}},            {"active", t("many"), {}},
      {"item-background-opacity", n(150), full}, {"item-background-opacity", n(-20), none},
      {"item-background", t("#ff0000"), red},    {"item-background", t("nope"), {}},
  };
  list("cards", 1);
  for (const auto& c : cases) {
    props = Props{};
    set(c.key, c.value);
    EXPECT_EQ(read_options(props, slide.elements[0]), c.want) << c.key << " " << c.value.display();
  }
}

TEST_F(Lists, SpotlightHighlightsTheActiveEntry) {
  struct Case {
    std::optional<double> active;
    const char* want;
  };
  const Case cases[] = {{9, "s3"}, {0, "s0"}, {std::nullopt, "s0"}, {2, "s1"}};
  for (const auto& c : cases) {
    props = Props{};
    list("spotlight", 4);
    if (c.active) set("active", n(*c.active));
    const auto& built = run();
    std::vector<std::string> boxes;
    for (const auto& piece : built.pieces)
      if (std::holds_alternative<Piece::ListBox>(piece.value)) boxes.push_back(named(piece).first);
    EXPECT_EQ(boxes, std::vector<std::string>{c.want}) << c.want;
    const auto index = static_cast<std::size_t>(c.want[1] - '0');
    const auto* active = line_named(built.pieces, "l" + std::to_string(index));
    ASSERT_NE(active, nullptr);
    EXPECT_FLOAT_EQ(active->block.runs[0].style.size, 1.5F * em());
    EXPECT_GE(active->block.runs[0].style.weight, 700.0F);
  }
}

TEST_F(Lists, NoEntriesGiveNoNodeAndNoPiece) {
  list("cards", 1);
  Builder builder(props, blocks, look, fitted, context, 0, 1.0F);
  ElStyle style;
  std::vector<Piece> pieces;
  EXPECT_TRUE(build(builder, slide.elements[0], style, "cards", {}, pieces).empty());
  EXPECT_TRUE(pieces.empty());
  EXPECT_EQ(builder.tree.node_count(), 0U);
}

TEST_F(Lists, OtherNamesBuildStairsForDirectCallers) {
  list("zigzag", 2);
  Builder builder(props, blocks, look, fitted, context, 0, 1.0F);
  ElStyle style;
  style.text.size = 40.0F;
  std::vector<Piece> pieces;
  std::vector<Item> items{{block_of("one", {}), 0}, {block_of("two", {}), 1}};
  ASSERT_EQ(build(builder, slide.elements[0], style, "zigzag", items, pieces).size(), 1U);
  EXPECT_EQ(names(pieces), (std::vector<std::string>{"s0", "l0", "s1", "l1"}));
  const auto& step = builder.tree.style(box_named(pieces, "s1")->node);
  EXPECT_FLOAT_EQ(step.size.width.value, 0.52F);
  EXPECT_FLOAT_EQ(step.margin.left.value, 0.48F);
}

// The second of a seven-step process's rows: chevrons before steps 6 and 7
// only, then one spacer and one filler in place of the missing step.
TEST_F(Lists, ProcessShortRowGetsOneSpacerAndOneFiller) {
  list("process", 7);
  Builder builder(props, blocks, look, fitted, context, 0, 1.0F);
  ElStyle style;
  style.text.size = 40.0F;
  std::vector<Piece> pieces;
  std::vector<Item> items;
  for (std::size_t i = 0; i < 7; ++i) items.push_back({block_of("step", {}), i});
  const auto root = build(builder, slide.elements[0], style, "process", items, pieces).at(0);
  const auto rows = builder.tree.children(root);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(builder.tree.children(rows[0]).size(), 7U) << "four steps and three chevrons";
  const auto second = builder.tree.children(rows[1]);
  ASSERT_EQ(second.size(), 7U) << "three steps, two chevrons, a spacer and a filler";
  EXPECT_EQ(second[0], box_named(pieces, "s4")->node) << "no chevron first";
  EXPECT_EQ(builder.tree.style(second[5]).size.width.value, 0.8F * 40.0F) << "the spacer";
  EXPECT_EQ(builder.tree.style(second[6]).flex_grow, 1.0F) << "the filler";
  for (const auto node : {second[5], second[6]}) {
    for (const auto& piece : pieces) EXPECT_NE(named(piece).second, node) << "stand-ins have no piece";
  }
}

TEST_F(Lists, NamedLayoutsDrawNoBulletsAndWarnNothing) {
  for (const char* name : {"flow", "cards", "agenda", "spotlight", "bento", "process", "timeline", "stairs", "cloud"}) {
    props = Props{};
    list(name, 3);
    const auto& built = run();
    EXPECT_TRUE(arranged.warnings.empty()) << name;
    for (const auto& piece : built.pieces) {
      EXPECT_TRUE(std::holds_alternative<Piece::Line>(piece.value) ||
                  std::holds_alternative<Piece::ListBox>(piece.value))
          << name;
    }
    EXPECT_NE(line_named(built.pieces, "l2"), nullptr) << name;
  }
}

TEST_F(Lists, FiveCardsThreePerRowOfOneWidth) {
  list("cards", 5);
  const auto& built = run();
  EXPECT_EQ(names(built.pieces),
            (std::vector<std::string>{"s0", "a0", "l0", "s1", "a1", "l1", "s2", "a2", "l2", "s3", "a3", "l3", "s4",
                                      "a4", "l4"}));
  const auto first = rect("s0");
  for (int i = 1; i < 5; ++i) {
    const auto card = rect("s" + std::to_string(i));
    EXPECT_NEAR(card[2], first[2], 0.5) << "card " << i;
    EXPECT_NEAR(card[1], i < 3 ? first[1] : rect("s3")[1], 0.5) << "card " << i;
  }
  EXPECT_GT(rect("s3")[1], first[1] + first[3] - 0.5F);
  EXPECT_FLOAT_EQ(em(), 40.0F);
  const auto bar = rect("a0");
  EXPECT_NEAR(bar[2], 52.0F, 0.5);
  EXPECT_NEAR(bar[3], 6.0F, 0.5);
  EXPECT_TRUE(near_color(fill_of(*box_named(built.pieces, "a0")), look.accent));
  EXPECT_TRUE(near_color(fill_of(*box_named(built.pieces, "s0")), look::mix(look.background, look.text, 0.07F)));
}

TEST_F(Lists, CardBarsDoNotShrinkInNarrowCards) {
  list("cards", 8);
  set("columns", n(8));
  set("width", n(400));
  run();
  EXPECT_LT(rect("s0")[2], 60.0F) << "the cards are narrower than their bars";
  EXPECT_NEAR(rect("a0")[2], 52.0F, 0.5);
}

TEST_F(Lists, AgendaColumnsAndRules) {
  struct Case {
    double columns;
    std::vector<std::string> rules;
  };
  const Case cases[] = {{2, {"r0", "r1", "r3"}}, {4, {"r0", "r2"}}};
  for (const auto& c : cases) {
    props = Props{};
    list("agenda", 5);
    set("columns", n(c.columns));
    const auto& built = run();
    std::vector<std::string> rules;
    for (const auto& name : names(built.pieces))
      if (name.starts_with('r')) rules.push_back(name);
    EXPECT_EQ(rules, c.rules) << c.columns;
    EXPECT_EQ(line_named(built.pieces, "k0")->block.text(), "01");
    EXPECT_EQ(line_named(built.pieces, "k4")->block.text(), "05");
    const float width = element_rect()[2];
    const float gap = 1.4F * em();
    const float column = (width - static_cast<float>(c.columns - 1) * gap) / static_cast<float>(c.columns);
    const std::size_t rows = c.columns == 2 ? 3 : 2;
    // Each column starts one column width and gap after the one before,
    // an empty last column included.
    for (std::size_t i = rows; i < 5; i += rows) {
      EXPECT_NEAR(rect("k" + std::to_string(i))[0] - rect("k" + std::to_string(i - rows))[0], column + gap, 0.5)
          << c.columns << " item " << i;
      EXPECT_NEAR(rect("k" + std::to_string(i))[1], rect("k0")[1], 0.5) << c.columns << " item " << i;
    }
  }
}

TEST_F(Lists, BentoTilesAndHero) {
  list("bento", 8);
  const auto& built = run();
  const Color card = look::mix(look.background, look.text, 0.07F);
  const Color tinted = look::mix(card, look.accent, 0.3F);
  for (const auto& [name, want] : std::vector<std::pair<std::string, Color>>{
           {"s0", look.accent}, {"s1", card}, {"s3", tinted}, {"s4", card}, {"s6", card}, {"s7", tinted}}) {
    EXPECT_TRUE(near_color(fill_of(*box_named(built.pieces, name)), want)) << name;
  }
  // Seven items: tile 6 fills the last row alone.
  props = Props{};
  list("bento", 7);
  run();
  EXPECT_NEAR(rect("s6")[2], element_rect()[2], 0.5);
  EXPECT_NEAR(rect("s3")[1], rect("s5")[1], 0.5);
  const float tile = rect("s3")[2];
  EXPECT_NEAR(rect("s1")[2], tile, 0.5) << "a side tile is as wide as a grid tile";
  // Boxes are whole pixels: a sum of three may be one off.
  EXPECT_NEAR(rect("s0")[2], 2.0F * tile + 0.5F * em(), 1.0) << "the hero spans two tiles and their gap";
  // "columns" 1 acts as 2: hero and side column share the row.
  props = Props{};
  list("bento", 3);
  set("columns", n(1));
  run();
  EXPECT_NEAR(rect("s0")[2], rect("s1")[2], 0.5);
}

TEST_F(Lists, ProcessRowsChevronsAndBadges) {
  list("process", 7);
  const auto& built = run();
  const auto all = names(built.pieces);
  const std::vector<std::string> first_step{"s0", "d0", "k0", "l0", "a1", "s1", "d1", "k1", "l1"};
  EXPECT_TRUE(std::equal(first_step.begin(), first_step.end(), all.begin())) << "box, dot, number, text";
  std::vector<std::string> chevrons;
  for (const auto& name : all)
    if (name.starts_with('a')) chevrons.push_back(name);
  EXPECT_EQ(chevrons, (std::vector<std::string>{"a1", "a2", "a3", "a5", "a6"}));
  for (int i = 0; i < 7; ++i) {
    const auto name = std::to_string(i);
    EXPECT_EQ(line_named(built.pieces, "k" + name)->block.text(), std::to_string(i + 1));
    EXPECT_NEAR(rect("s" + name)[2], rect("s0")[2], 0.5) << "step " << i;
    EXPECT_NEAR(rect("s" + name)[1], rect(i < 4 ? "s0" : "s4")[1], 0.5) << "step " << i;
  }
  EXPECT_GT(rect("s4")[1], rect("s0")[1] + 1.0F);
  EXPECT_NEAR(rect("s4")[0], rect("s0")[0], 0.5) << "no chevron before a row's first step";
  const auto dot = rect("d0");
  EXPECT_NEAR(dot[2], 1.3F * em(), 0.5);
  EXPECT_NEAR(dot[3], 1.3F * em(), 0.5);
  // A list whose entries bring their own numbers still counts from 1.
  props = Props{};
  list("process", std::vector<std::string>{"3 three", "1 one"});
  EXPECT_EQ(line_named(run().pieces, "k1")->block.text(), "2");
}

TEST_F(Lists, TimelinePointsAndSegments) {
  list("timeline", 9);
  const auto& built = run();
  std::vector<std::string> lefts, rights;
  for (const auto& name : names(built.pieces)) {
    if (name.starts_with('a')) lefts.push_back(name);
    if (name.starts_with('b')) rights.push_back(name);
  }
  EXPECT_EQ(lefts, (std::vector<std::string>{"a1", "a2", "a3", "a4", "a6", "a7", "a8"}));
  EXPECT_EQ(rights, (std::vector<std::string>{"b0", "b1", "b2", "b3", "b5", "b6", "b7"}));
  const float step = rect("d1")[0] - rect("d0")[0];
  for (int i = 0; i < 9; ++i) {
    const auto dot = rect("d" + std::to_string(i));
    EXPECT_NEAR(dot[1], rect(i < 5 ? "d0" : "d5")[1], 0.5) << "point " << i;
    EXPECT_NEAR(dot[0], rect("d0")[0] + static_cast<float>(i % 5) * step, 0.5) << "evenly spaced: " << i;
  }
  EXPECT_GT(rect("d5")[1], rect("d0")[1] + 1.0F);
  // The visible segments join at the dots' centres.
  EXPECT_NEAR(rect("b0")[0], rect("d0")[0] + rect("d0")[2], 0.5);
  EXPECT_NEAR(rect("a1")[0] + rect("a1")[2], rect("d1")[0], 0.5);
  EXPECT_NEAR(rect("a1")[3], std::max(0.12F * em(), 3.0F), 1.0) << "whole pixels";
  // A tiny font still gets a 3 px track.
  props = Props{};
  list("timeline", 2);
  set("size", n(10));
  run();
  EXPECT_LT(em(), 20.0F);
  EXPECT_NEAR(rect("a1")[3], 3.0F, 0.5);
}

TEST_F(Lists, StairsShiftAndDarken) {
  list("stairs", 3);
  const auto& built = run();
  const auto box = element_rect();
  const float left = rect("s0")[0];
  const float margins[] = {0.0F, 0.24F, 0.48F};
  for (int i = 0; i < 3; ++i) {
    const auto step = rect("s" + std::to_string(i));
    EXPECT_NEAR(step[2], 0.52F * box[2], 0.5) << i;
    EXPECT_NEAR(step[0] - left, margins[i] * box[2], 0.5) << i;
  }
  const Color c0 = look::mix(look.background, look.accent, 0.25F);
  EXPECT_TRUE(near_color(fill_of(*box_named(built.pieces, "s0")), c0));
  EXPECT_TRUE(near_color(fill_of(*box_named(built.pieces, "s1")), look::mix(c0, look.accent, 0.5F)));
  EXPECT_TRUE(near_color(fill_of(*box_named(built.pieces, "s2")), look.accent));
  EXPECT_EQ(line_named(built.pieces, "l2")->block.runs[0].style.color,
            on(look.accent)) << "the text reads on its fill";
  props = Props{};
  list("stairs", 1);
  run();
  EXPECT_NEAR(rect("s0")[2], element_rect()[2], 0.5) << "one step takes the whole width";
}

TEST_F(Lists, CloudSizesWeightsAndColours) {
  list("cloud", 9, {0, 1, 0, 0, 0, 0, 0, 0, 0});
  const auto& built = run();
  const float size = em();
  const Color text = built.style.text.color;
  struct Case {
    std::size_t i;
    float factor;
    bool bold;
    Color color;
  };
  const Case cases[] = {
      {0, 1.9F, true, look.accent},
      {1, 1.0F, false, text},
      {2, 1.45F, true, look::with_alpha(text, 0.6F)},
      {3, 0.8F, false, look.accent},
      {8, 1.9F, true, look::with_alpha(text, 0.6F)},
  };
  for (const auto& c : cases) {
    const auto* word = line_named(built.pieces, "l" + std::to_string(c.i));
    ASSERT_NE(word, nullptr) << "every entry is a word, the indented one too: " << c.i;
    const auto& style = word->block.runs.at(0).style;
    EXPECT_FLOAT_EQ(style.size, c.factor * size) << c.i;
    EXPECT_EQ(style.weight >= 700.0F, c.bold) << c.i;
    EXPECT_TRUE(near_color(style.color, c.color)) << c.i;
  }
  EXPECT_EQ(built.pieces.size(), 9U) << "words have no marks";
}

TEST_F(Lists, NestedEntriesStayInTheirParentsBox) {
  list("cards", 3, {0, 1, 0});
  const auto& built = run();
  EXPECT_EQ(names(built.pieces), (std::vector<std::string>{"s0", "a0", "l0", "l1", "s2", "a2", "l2"}));
  const auto card = rect("s0");
  const auto nested = rect("l1");
  EXPECT_GE(nested[1], card[1]);
  EXPECT_LE(nested[1] + nested[3], card[1] + card[3] + 0.5F);
  props = Props{};
  list("flow", 3, {0, 1, 0});
  EXPECT_NE(box_named(run().pieces, "s1"), nullptr) << "in flow a nested entry is a pill of its own";
}

// The slide layout draws every mark as a shape layer named by its piece,
// under the texts that follow it; centred step texts sit centred.
TEST_F(Lists, MarksBecomeShapeLayers) {
  list("process", 3);
  const auto laid = layout::slide(this->slide, blocks, props, context);
  EXPECT_TRUE(laid.warnings.empty());
  std::map<std::string, std::size_t> order;
  std::map<std::string, const deck_model::Layer*> layers;
  for (std::size_t i = 0; i < laid.slide.layers.size(); ++i) {
    order[laid.slide.layers[i].name] = i;
    layers[laid.slide.layers[i].name] = &laid.slide.layers[i];
  }
  for (const char* name : {"s0", "d0", "a1", "s2"}) {
    ASSERT_TRUE(layers.contains(name)) << name;
    EXPECT_TRUE(std::holds_alternative<deck_model::LayerKind::Shape>(layers[name]->kind.value)) << name;
  }
  const auto& dot = std::get<deck_model::LayerKind::Shape>(layers["d0"]->kind.value).shape;
  EXPECT_TRUE(std::holds_alternative<deck_model::ShapeGeometry::Ellipse>(dot.geometry.value));
  EXPECT_LT(order["s0"], order["d0"]);
  EXPECT_LT(order["d0"], order["k0"]);
  EXPECT_LT(order["k0"], order["l0"]);
  const auto centre_x = [](const deck_model::Layer& layer) {
    const auto corners = layer.transform.corners();
    return (corners[0].x + corners[2].x) / 2.0F;
  };
  EXPECT_NEAR(centre_x(*layers["l0"]), centre_x(*layers["s0"]), 1.0) << "the step text is centred";
  EXPECT_NEAR(centre_x(*layers["k0"]), centre_x(*layers["d0"]), 1.0) << "the number sits on its disc";
}

}  // namespace
}  // namespace tsr_deck::layout::lists
