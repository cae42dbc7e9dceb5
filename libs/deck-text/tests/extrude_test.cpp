/*
 * Checks the way from glyph outlines to a solid: paths are flattened to contours, each edge gets a
 * normal pointing from ink to empty space, and caps, bevels and walls follow from these. Some
 * tests start from real text; the geometric ones hand simple contours to append_contours through
 * the solid helper, where positions and normals can be worked out by hand. Vertices are sorted
 * into front cap, back cap and wall by their front flag and the z of their normal.
 */
#include "deck_text/extrude.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"

namespace deck_text::extrude {
namespace {

using deck_model::TextBlock;
using deck_model::TextStyle;

// Contours leave out the closing edge: the last point joins the first without repeating it.
Contour square(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The outline turns by 360 / n degrees at each point, which is what the smoothing test varies
// against the square's 90.
Contour circle(float r, int n) {
  Contour c;
  for (int i = 0; i < n; ++i) {
    const float a =
        2.0F * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    c.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return c;
}

// Extrudes bare contours without fonts or text layout, so the mesh keeps the coordinates of the
// contours in x and y and is centred only in depth.
TextMesh solid(const std::vector<Contour>& contours, float depth, float bevel, bool curved = true) {
  Text3dParams p;
  p.depth = depth;
  p.bevel = bevel;
  p.curved = curved;
  TextMesh mesh;
  auto tess = geometry::fill_tessellator();
  append_contours(mesh, *tess, contours, p);
  return mesh;
}

TEST(GlyphExtrusion, EmptyTextGivesAnEmptyMesh) {
  Fonts fonts(SystemFonts::Disabled);
  const auto mesh =
      extrude_text(fonts, TextBlock::plain("", TextStyle{}), Text3dParams::default_());
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.indices.empty());
  // The bounds of an empty mesh are zero, not the extreme start values of a minimum and maximum
  // search.
  EXPECT_EQ(mesh.min, (std::array<float, 3>{}));
  EXPECT_EQ(mesh.max, (std::array<float, 3>{}));
}

TEST(GlyphExtrusion, TheMeshIsCentredOnTheOrigin) {
  Fonts fonts(SystemFonts::Disabled);
  const auto mesh =
      extrude_text(fonts, TextBlock::plain("Tessa", TextStyle{}), Text3dParams::default_());
  ASSERT_FALSE(mesh.positions.empty());
  for (int a = 0; a < 3; ++a) {
    // Centred means that each axis reaches equally far both ways.
    EXPECT_NEAR(mesh.min[a], -mesh.max[a], 1e-4) << "axis " << a;
    EXPECT_GT(mesh.max[a], 0.0F) << "axis " << a;
  }
  EXPECT_NEAR(mesh.max[2], 0.2F, 1e-5);  // half the default depth
  // Normals and front flags run parallel to the positions, one entry per vertex, and the indices
  // come in threes, one triangle each.
  EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
  EXPECT_EQ(mesh.front.size(), mesh.positions.size());
  EXPECT_EQ(mesh.indices.size() % 3, 0U);
}

TEST(GlyphExtrusion, TheHoleOfAnOFacesInwards) {
  Fonts fonts(SystemFonts::Disabled);
  const auto glyphs =
      glyph_contours(fonts, TextBlock::plain("o", TextStyle{}), std::nullopt, 0.005F);
  ASSERT_EQ(glyphs.size(), 1U);
  const auto& contours = glyphs[0];
  ASSERT_EQ(contours.size(), 2U);
  // The hole is the contour with the smaller area. The sign is dropped because it depends on the
  // winding, which differs between fonts.
  const std::size_t inner =
      std::fabs(signed_area(contours[0])) < std::fabs(signed_area(contours[1])) ? 0 : 1;
  for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
    const auto& c = contours[k];
    Point2 centre{0, 0};
    for (const auto& p : c) centre = {centre[0] + p[0] / c.size(), centre[1] + p[1] / c.size()};
    // The side of the ink depends on all contours of the glyph together: taken alone, the inner
    // outline of an "o" would look like a filled shape.
    const auto normals = edge_normals(c, fill_side(contours, k));
    int towards = 0;
    // Edge i runs from point i to the next, wrapping at the end, and normals[i] belongs to it. A
    // positive dot product with the way to the centre means that the normal points inwards.
    for (std::size_t i = 0; i < c.size(); ++i) {
      const Point2 mid{(c[i][0] + c[(i + 1) % c.size()][0]) / 2,
                       (c[i][1] + c[(i + 1) % c.size()][1]) / 2};
      const Point2 to_centre{centre[0] - mid[0], centre[1] - mid[1]};
      if (normals[i][0] * to_centre[0] + normals[i][1] * to_centre[1] > 0) ++towards;
    }
    // Normals point from ink to empty: into the hole on the inner contour,
    // away from the middle on the outer one.
    if (k == inner)
      EXPECT_GT(towards, static_cast<int>(c.size() * 9 / 10)) << "inner";
    else
      EXPECT_LT(towards, static_cast<int>(c.size() / 10)) << "outer";
  }
}

TEST(GlyphExtrusion, BevelProfiles) {
  const std::vector<Contour> box{square(0, 0, 10, 10)};
  struct Case {
    const char* name;
    float depth, bevel;
    bool curved;
    float cap_inset;                   // of the front cap from the outline
    std::vector<float> wall_normal_z;  // every |z| a wall normal may have
  };
  // The z of a unit normal tilted by 45 degrees, the square root of 1/2.
  const float d45 = 0.70710677F;
  // The box starts at x = 0, so the cap's lowest x is its inset. Depth 1 allows at most 0.5 of the
  // requested 10. An empty list of wall normals turns that check off, as a curved bevel passes
  // through many angles.
  const Case cases[] = {
      {"no bevel: straight walls, caps at the outline", 2.0F, 0.0F, true, 0.0F, {0.0F}},
      {"a bevel over half the depth is clamped", 1.0F, 10.0F, true, 0.5F, {}},
      {"a chamfer: one 45 degree band a face", 2.0F, 0.5F, false, 0.5F, {0.0F, d45}},
  };
  for (const auto& c : cases) {
    const auto mesh = solid(box, c.depth, c.bevel, c.curved);
    ASSERT_FALSE(mesh.positions.empty()) << c.name;
    float lo = 1e9F, hi = -1e9F;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
      const auto& p = mesh.positions[i];
      EXPECT_LE(std::fabs(p[2]), c.depth / 2 + 1e-5F) << c.name;
      // The flag is set on the front cap only. The back cap is recognised below by a normal along
      // z and left out of the wall check.
      if (mesh.front[i] != 0) {
        lo = std::min(lo, p[0]);
        hi = std::max(hi, p[0]);
        EXPECT_NEAR(p[2], c.depth / 2, 1e-5F) << c.name;
      } else if (std::fabs(mesh.normals[i][2]) < 0.999F && !c.wall_normal_z.empty()) {
        bool known = false;
        for (const float z : c.wall_normal_z)
          known = known || std::fabs(std::fabs(mesh.normals[i][2]) - z) < 1e-4F;
        EXPECT_TRUE(known) << c.name << ": wall normal z " << mesh.normals[i][2];
      }
    }
    EXPECT_NEAR(lo, c.cap_inset, 1e-4F) << c.name;
    EXPECT_NEAR(hi, 10.0F - c.cap_inset, 1e-4F) << c.name;
  }
}

TEST(GlyphExtrusion, SharpTurnsAreHardAndGentleOnesSmooth) {
  struct Case {
    const char* name;
    Contour contour;
    bool smooth;
  };
  const Case cases[] = {{"square: 90 degree corners", square(0, 0, 10, 10), false},
                        {"36-gon: 10 degree turns", circle(10, 36), true}};
  for (const auto& c : cases) {
    // With no bevel the walls stand exactly on the outline, so wall vertices can be found by the
    // corner's x and y.
    const auto mesh = solid({c.contour}, 2.0F, 0.0F);
    // At a contour corner, a hard edge keeps each wall's own normal, so the
    // corner's vertices carry two different normals.
    const auto& corner = c.contour[1];
    std::vector<std::array<float, 3>> seen;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
      const auto& p = mesh.positions[i];
      // Skips both caps: their vertices share the corner's position but face along z.
      if (mesh.front[i] != 0 || std::fabs(mesh.normals[i][2]) > 0.5F) continue;
      if (std::fabs(p[0] - corner[0]) > 1e-4F || std::fabs(p[1] - corner[1]) > 1e-4F) continue;
      bool known = false;
      for (const auto& n : seen)
        known = known ||
                std::fabs(n[0] - mesh.normals[i][0]) + std::fabs(n[1] - mesh.normals[i][1]) < 1e-4F;
      if (!known) seen.push_back(mesh.normals[i]);
    }
    // The square's corner at 10, 0 joins the bottom wall, facing 0, -1, and the right wall, facing
    // 1, 0: two normals. On the 36-gon both walls share one averaged normal.
    EXPECT_EQ(seen.size(), c.smooth ? 1U : 2U) << c.name;
  }
}

TEST(GlyphExtrusion, MitersStopAtTwiceTheBevel) {
  // A tip this sharp would need a miter of about 100 times the bevel, since the outline rises only
  // 1 in 100 on each side. Unlimited, the cap would shrink by about 40 units instead of 0.8.
  const std::vector<Contour> spike{{{0, 0}, {100, 1}, {0, 2}}};
  const float bevel = 0.4F;
  const auto mesh = solid(spike, 10.0F, bevel);
  const auto m = miters(edge_normals(spike[0], fill_side(spike, 0)));
  // Miters are measured in bevels, so 2 here means twice the bevel, whatever its size.
  for (const auto& v : m) EXPECT_LE(std::hypot(v[0], v[1]), 2.0F + 1e-5F);
  float tip = 0.0F;
  for (std::size_t i = 0; i < mesh.positions.size(); ++i)
    if (mesh.front[i] != 0) tip = std::max(tip, mesh.positions[i][0]);
  const float far = 100.0F - tip;  // how far the cap's tip lies inside the outline
  // The tip lies at x = 100. The limit puts the cap's tip 2 x 0.4 = 0.8 inside it, and the lower
  // bound of 0.76 shows that the limit was really reached.
  EXPECT_LE(far, 2.0F * bevel + 1e-4F);
  EXPECT_GT(far, 1.9F * bevel);
}

TEST(GlyphExtrusion, ADepthBelowZeroOrNotANumberGivesNothing) {
  // NaN compares false with everything, so a plain test for depth below zero would let it through.
  for (const float depth : {-1.0F, std::nanf("")}) {
    const auto mesh = solid({square(0, 0, 10, 10)}, depth, 0.1F);
    EXPECT_TRUE(mesh.positions.empty()) << depth;
    EXPECT_TRUE(mesh.indices.empty()) << depth;
  }
}

// Three subpaths go in and one contour comes out. The second has five points; without the repeated
// one and the return to the start, three remain.
TEST(GlyphExtrusion, FlatteningDropsDegenerateContours) {
  geometry::BezPath path;
  path.move_to({0, 0});  // a sliver of three points on one line
  path.line_to({1, 0});
  path.line_to({2, 0});
  path.close_path();
  path.move_to({0, 0});
  path.line_to({1, 0});
  path.line_to({1, 1});
  path.line_to({1, 1});  // repeated
  path.line_to({0, 0});  // back to the start
  path.close_path();
  path.move_to({5, 5});  // never ended
  path.line_to({6, 5});
  path.line_to({6, 6});
  const auto contours = flatten(path, 0.01F);
  ASSERT_EQ(contours.size(), 1U);
  EXPECT_EQ(contours[0].size(), 3U);
}

}  // namespace
}  // namespace deck_text::extrude
