// Vector icons: names, pen scale, primitives, the gear, spawning, and the
// grid row rule of drop targets.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tsr_design/fonts.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/plugin.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"

namespace {

using namespace tsr_design::icons;
using tsr_design::tokens::Tok;

// Checks icons from name to drawn piece, and the drop position in a grid. A name gives an id, and
// the id yields pieces: bars, dots and outlines that a pen sized for the icon appends to a list,
// which the primitive tests clear between shapes. The spawning test turns such pieces into child
// nodes and follows their colours through a theme change. The grid test is separate pure geometry,
// working from item rectangles and a pointer position.
TEST(Icons, Names) {
  struct Case { const char* name; std::optional<std::uint8_t> id; };
  // Two names may share an id, as down and chev-down do. Matching is exact: a capital, a trailing
  // space or an empty string finds nothing.
  const Case cases[] = {
      {"down", 0}, {"chev-down", 0}, {"right", 3}, {"chev-right", 3}, {"check", 9}, {"search", 18},
      {"image", 44}, {"info", 46}, {"paperclip", 84}, {"Down", std::nullopt}, {"chev-down ", std::nullopt},
      {"", std::nullopt}, {"gear", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto icon = Icon::from_name(c.name);
    EXPECT_EQ(icon.has_value(), c.id.has_value()) << '"' << c.name << '"';
    if (icon && c.id) {
      EXPECT_EQ(icon->id, *c.id) << c.name;
    }
  }
  std::set<std::string_view> names;
  for (std::uint8_t id = 0; id < kIconCount; ++id) {
    const Icon icon{id};
    // Id 27 is the one icon without a name, so it cannot take part in the round trip through
    // from_name, though it still draws.
    if (id == 27) {
      EXPECT_TRUE(icon.name().empty());
      continue;
    }
    ASSERT_TRUE(Icon::from_name(icon.name())) << int(id);
    EXPECT_EQ(Icon::from_name(icon.name())->id, id);
    names.insert(icon.name());
    EXPECT_FALSE(pieces(icon, 16, Tok(15)).empty()) << icon.name() << " draws nothing";
  }
  // The round trip makes each name lead back to its own id, so no two ids share one: 84 names plus
  // the nameless icon. Adding an icon changes this number.
  EXPECT_EQ(names.size(), 84u);
  EXPECT_FALSE(pieces(Icon{27}, 16, Tok(15)).empty());
}

TEST(Icons, PenScale) {
  struct Case { float size, unit, stroke; };
  // The unit is the size over 16 and the stroke is 1.5 units, but at least 1.25 px: size 12 would
  // give 1.125 and is raised to 1.25, while 32 gives 3.
  const Case cases[] = {{16, 1, 1.5f}, {12, 0.75f, 1.25f}, {32, 2, 3}, {8, 0.5f, 1.25f}};
  std::vector<Piece> out;
  for (const auto& c : cases) {
    const Pen pen = Pen::for_size(c.size, Tok(15), out);
    EXPECT_FLOAT_EQ(pen.unit, c.unit) << c.size;
    EXPECT_FLOAT_EQ(pen.stroke, c.stroke) << c.size;
  }
}

TEST(Icons, ArcSegments) {
  struct Case { float sweep; std::size_t points; };
  // One segment covers up to 30 degrees, with at least two segments, and there is one more point
  // than segments. So 61 degrees takes three segments and four points, and 0 still gives three.
  // The sign of the sweep does not affect the count.
  const Case cases[] = {{45, 3}, {60, 3}, {61, 4}, {90, 4}, {180, 7}, {360, 13}, {-45, 3}, {-360, 13}, {0, 3}};
  for (const auto& c : cases) EXPECT_EQ(arc_points(8, 8, 5, 0, c.sweep).size(), c.points) << c.sweep;
  const auto full = arc_points(8, 8, 5, 30, 360);
  // A full turn ends where it began, so the outline closes without a gap.
  EXPECT_NEAR(full.front().x, full.back().x, 1e-4);
  EXPECT_NEAR(full.front().y, full.back().y, 1e-4);
  // Clockwise on screen: a positive sweep from 0 goes down first.
  EXPECT_GT(arc_points(8, 8, 5, 0, 90)[1].y, 8);
  EXPECT_LT(arc_points(8, 8, 5, 0, -90)[1].y, 8);
}

TEST(Icons, GearOutline) {
  const auto g = gear_outline();
  ASSERT_EQ(g.size(), 33u);
  // The first point is repeated at the end to close the outline, leaving 32 distinct points.
  EXPECT_EQ(g[0], g[32]);
  for (std::size_t i = 0; i < 32; ++i) {
    const float r = (g[i] - ui::Vec2{8, 8}).length();
    // Points come in pairs, two on the outer radius and two on the inner one, which makes eight
    // teeth.
    EXPECT_NEAR(r, (i % 4 < 2) ? 6.7f : 5.2f, 1e-4) << i;
  }
}

TEST(Icons, Primitives) {
  std::vector<Piece> out;
  const Pen pen = Pen::for_size(16, Tok(15), out);
  pen.line_w({{0, 0}, {10, 0}}, 2);
  ASSERT_EQ(out.size(), 1u);
  // The bar is longer than the line by half its width at each end: 10 + 2 = 12, starting at -1.
  EXPECT_FLOAT_EQ(out[0].width, 12);
  EXPECT_FLOAT_EQ(out[0].height, 2);
  EXPECT_FLOAT_EQ(out[0].left, -1);
  EXPECT_FLOAT_EQ(out[0].top, -1);
  EXPECT_TRUE(out[0].fill);
  out.clear();
  pen.line({{0, 0}, {3, 4}, {3, 4}});  // a single point draws nothing; two pairs give two bars
  // The second pair has the same point twice and still gives a bar, since the width alone makes it
  // visible.
  EXPECT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].rotation, std::atan2(4.0f, 3.0f), 1e-6);
  out.clear();
  pen.line({{1, 1}});
  EXPECT_TRUE(out.empty());
  pen.dot(8, 8, 0.5f);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].width, 1.8f) << "dots are at least 0.9 px in radius";
  // The radius of 0.5 is raised to 0.9, and the dot stays centred on 8, so its left edge is at
  // 7.1.
  EXPECT_FLOAT_EQ(out[0].left, 8 - 0.9f);
  out.clear();
  pen.rect(2, 3, 12, 10, 2);
  ASSERT_EQ(out.size(), 1u);
  // The stroke is centred on the given outline, so half of 1.5 lies outside: left is 2 - 0.75,
  // width is 12 + 1.5 and the corner radius is 2 + 0.75.
  EXPECT_FLOAT_EQ(out[0].left, 1.25f);
  EXPECT_FLOAT_EQ(out[0].width, 13.5f);
  EXPECT_FLOAT_EQ(out[0].border, 1.5f);
  EXPECT_FLOAT_EQ(out[0].radius, 2.75f);
  EXPECT_FALSE(out[0].fill);
  out.clear();
  pen.tri(5, 3, 13, 6, 8);  // 1 px wide
  // Triangles are built from upright slices, and even a very narrow one gets four.
  EXPECT_EQ(out.size(), 4u);
  out.clear();
  pen.tri(5, 3.2f, 12.8f, 12.6f, 8);  // play: 7.6 px, 16 slices
  ASSERT_EQ(out.size(), 16u);
  EXPECT_GT(out[0].height, out[15].height);
  // The last slice runs 0.35 px past the tip at 12.6.
  EXPECT_NEAR(out[15].left + out[15].width - 0.35f, 12.6f, 1e-4);
}

TEST(Icons, SpawnedIconsFollowTheTheme) {
  ecs::App app;
  // The lookup finds no system font, so the result does not depend on the machine running the
  // test.
  app.world().insert_resource(tsr_design::tokens::SystemUiLookup{[] { return std::optional<tsr_design::tokens::SystemUiFamily>(); }});
  app.add_plugins(tsr_design::TsrDesignPlugin{});
  ecs::World& w = app.world();
  const ecs::Entity parent = w.spawn(ui::Node{});
  const ecs::Entity root = spawn_icon(w, parent, *Icon::from_name("search"), Tok(15), 16);
  EXPECT_EQ(w.get<ui::Node>(root)->width, ui::Val::px(16));
  // Rounding is off so that pieces keep their fractional positions and sizes; snapping to whole
  // pixels would distort small icons.
  EXPECT_FALSE(w.get<ui::LayoutConfig>(root)->use_rounding);
  ASSERT_EQ(w.children(root).size(), 2u);
  const ecs::Entity ring = w.children(root)[0], handle = w.children(root)[1];
  EXPECT_TRUE(w.has<tsr_design::tokens::BorderTok>(ring));
  EXPECT_TRUE(w.has<tsr_design::tokens::Bg>(handle));
  // The pieces do not take the hover themselves.
  EXPECT_FALSE(w.get<ui::Pickable>(handle)->is_hoverable);
  app.update();
  EXPECT_EQ(w.get<ui::BorderColor>(ring)->top, tsr_design::tokens::tok(15, false));
  EXPECT_EQ(w.get<ui::BackgroundColor>(handle)->color, tsr_design::tokens::tok(15, false));
  w.insert_resource(tsr_design::tokens::Theme::dark());
  app.update();
  EXPECT_EQ(w.get<ui::BackgroundColor>(handle)->color, tsr_design::tokens::tok(15, true));
  EXPECT_EQ(w.children(root)[1], handle) << "recoloured, not respawned";
}

TEST(GridDrop, RowsUseTheirTallestItem) {
  using tsr_design::reorder::GridItem;
  // Row one: a short and a tall item (bottom 180); row two starts at 200.
  const std::vector<GridItem> items{{0, {{0, 0}, {100, 80}}},
                                    {1, {{110, 10}, {210, 180}}},
                                    {2, {{0, 200}, {100, 280}}},
                                    {3, {{110, 200}, {210, 280}}}};
  // The tall item decides: the bottoms are 80 and 180, so the row ends at 180.
  EXPECT_FLOAT_EQ(tsr_design::reorder::grid_row_bottom(std::span(items).subspan(0, 2)), 180);
  struct Case { ui::Vec2 p; std::optional<std::size_t> want; };
  // The line between the rows lies halfway between 180 and 200, at 190. Within a row the target is
  // the first item whose centre is right of the pointer: x 20 is before the centre at 50 and gives
  // 0, while x 180 is past 160 and gives 2. Past the last item of the last row the target is 4,
  // one beyond the final index.
  const Case cases[] = {
      {{20, 185}, 0},  // above the boundary 190 although below the short item
      {{20, 195}, 2},
      {{180, 50}, 2},  // right of every centre in row one: after its last item
      {{249, 250}, 4},
      {{250, 250}, std::nullopt},  // the 40 px margin is open: its edge is outside
      {{-39, 50}, 0},
      {{-41, 50}, std::nullopt},
      {{50, 341}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto drop = tsr_design::reorder::grid_drop(items, c.p.x, c.p.y);
    EXPECT_EQ(drop ? std::optional(drop->target) : std::nullopt, c.want) << c.p.x << ", " << c.p.y;
  }
}

}  // namespace
