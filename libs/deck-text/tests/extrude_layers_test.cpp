/*
 * Checks how slide layers turn into extruded meshes: which layers give no geometry, how the bevel
 * is limited, how letters are numbered and when a mesh is built again. The tests of build make a
 * layer at the origin with the two helpers and read the vertices directly, so the expected numbers
 * are plain layer coordinates with z = 0 in the middle of the depth. The profile and inset tests
 * need neither fonts nor layers. The last test drives feed_meshes against a recording sink, and
 * its steps depend on their order because the sink keeps its keys between calls.
 */
#include "deck_text/extrude_layers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "font_testing.hpp"

namespace deck_text::extrude {
namespace {

using deck_model::Color;
using deck_model::Extrusion;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::TextBlock;
using deck_model::TextStyle;

// Depth and bevel go in unchecked, so tests can pass the negative, infinite and NaN values that
// build has to handle.
Extrusion extrusion(float depth, float bevel) {
  Extrusion e;
  e.depth = depth;
  e.bevel = bevel;
  e.tint = Color{1, 1, 1, 1};
  return e;
}

// The rectangle starts at 0, 0, so a vertex's x is also its distance from the layer's left edge;
// front_inset relies on that.
Layer layer(LayerKind kind, float w, float h) {
  return Layer::new_("l", std::move(kind), deck_model::Transform2d::rect(0, 0, w, h));
}

// The smallest x of front-cap vertices: the bevel of a card at x = 0.
float front_inset(const MeshData& mesh) {
  // Without front vertices this start value is returned, which fails the comparison instead of
  // passing for an inset of 0.
  float lo = 1e9F;
  for (const auto& v : mesh.vertices)
    if (v.front > 0.5F) lo = std::min(lo, v.position[0]);
  return lo;
}

TEST(LayerMeshes, TheBevelIsLimitedByDepthAndSize) {
  struct Case {
    float depth, bevel, want;
  };
  // Half the depth is one limit: 10 / 2 = 5 wins over the requested 40. At depth 300 that limit
  // would be 150, so the 100 x 100 size decides and leaves 25, a quarter of a side. A negative
  // bevel counts as 0 and still gives a mesh.
  const Case cases[] = {{10, 40, 5}, {300, 40, 25}, {10, -3, 0}};
  Fonts fonts(SystemFonts::Disabled);
  for (const auto& c : cases) {
    const auto mesh = build(fonts, layer(LayerKind::solid(Color{1, 0, 0, 1}), 100, 100),
                            extrusion(c.depth, c.bevel));
    ASSERT_FALSE(mesh.indices.empty()) << c.depth;
    EXPECT_NEAR(front_inset(mesh), c.want, 1e-3) << "depth " << c.depth << " bevel " << c.bevel;
    // A fourth letter component of -1 means the vertex belongs to no letter; text counts its
    // letters from 0.
    for (const auto& v : mesh.vertices) EXPECT_EQ(v.letter[3], -1.0F);
  }
}

TEST(LayerMeshes, DegenerateLayersGiveNothing) {
  Fonts fonts(SystemFonts::Disabled);
  const auto solid = LayerKind::solid(Color{1, 0, 0, 1});
  struct Case {
    const char* name;
    float w, h, depth, bevel;
  };
  // Each row spoils one input and keeps the others valid, so an empty mesh can only come from that
  // input. An infinite bevel is refused outright, while a finite one that is too large is only
  // clamped.
  const Case cases[] = {{"zero width", 0, 10, 5, 1},
                        {"depth 0", 10, 10, 0, 1},
                        {"negative depth", 10, 10, -5, 1},
                        {"depth not a number", 10, 10, NAN, 1},
                        {"bevel infinite", 10, 10, 5, INFINITY}};
  for (const auto& c : cases)
    EXPECT_TRUE(build(fonts, layer(solid, c.w, c.h), extrusion(c.depth, c.bevel)).vertices.empty())
        << c.name;
  EXPECT_TRUE(build(fonts, layer(LayerKind::solid(Color{1, 0, 0, 0}), 10, 10), extrusion(5, 1))
                  .vertices.empty())
      << "transparent";
}

TEST(LayerMeshes, LettersAreNumberedByTheirText) {
  Fonts fonts(SystemFonts::Disabled);
  TextStyle s;
  s.size = 48;
  s.color = Color{0, 0, 0, 1};
  struct Case {
    const char* text;
    std::uint32_t letters;
  };
  // "e" with a combining acute is one letter; so is any glyph it shapes to.
  const Case cases[] = {{"Hello", 5}, {"e\xCC\x81x", 2}};
  for (const auto& c : cases) {
    const auto mesh = build(fonts, layer(LayerKind::text(TextBlock::plain(c.text, s)), 600, 100),
                            extrusion(10, 1));
    // The count follows letters, not bytes: the second string has 4 bytes (e, two for U+0301, x)
    // but 2 letters.
    EXPECT_EQ(mesh.letters, c.letters) << c.text;
    // Collects the letter numbers found on the vertices, in sorted order. For whole numbers, n
    // distinct keys from 0 to n - 1 leave no gap: "Hello" has to use 0, 1, 2, 3 and 4.
    std::map<float, int> indices;
    for (const auto& v : mesh.vertices) ++indices[v.letter[3]];
    EXPECT_EQ(indices.size(), c.letters) << c.text;
    EXPECT_EQ(indices.begin()->first, 0.0F) << c.text;
    EXPECT_EQ(indices.rbegin()->first, static_cast<float>(c.letters - 1)) << c.text;
    EXPECT_GT(mesh.letter_radius, 0.0F) << c.text;
  }
}

// One emoji empties the mesh of the whole block: the "Hi " before it gives no vertices either, so
// text is never extruded in part here.
TEST(LayerMeshes, AnEmojiGivesNoMesh) {
  Fonts fonts(SystemFonts::Disabled);
  // System fonts are off, so the emoji font has to be registered before build. If that fails the
  // test stops, as an empty mesh would then say nothing about emoji.
  ASSERT_TRUE(
      fonts.register_font_data(testing::webfont_data(testing::fallback_file(FallbackFont::Emoji)),
                               std::nullopt, FallbackFont::Emoji));
  TextStyle s;
  s.size = 48;
  s.color = Color{0, 0, 0, 1};
  const auto mesh =
      build(fonts, layer(LayerKind::text(TextBlock::plain("Hi \xF0\x9F\x98\x80", s)), 600, 100),
            extrusion(10, 1));
  EXPECT_TRUE(mesh.vertices.empty());
}

TEST(LayerMeshes, AStrokeSitsJustInFrontOfTheFill) {
  Fonts fonts(SystemFonts::Disabled);
  struct Case {
    const char* name;
    bool filled;
    float front, back;  // of the stroke slab
  };
  // At depth 10 the body reaches from z = -5 to 5. Over a fill the stroke is a slab 3 thick with
  // its front at 5 + 0.15, so the two front faces do not share a plane. Without a fill the stroke
  // takes the full depth itself.
  const Case cases[] = {{"filled", true, 5.15F, 2.15F}, {"stroke only", false, 5.0F, -5.0F}};
  for (const auto& c : cases) {
    deck_model::Shape shape{deck_model::ShapeGeometry::ellipse(),
                            c.filled ? std::optional<Color>(Color{0, 0, 1, 1}) : std::nullopt,
                            deck_model::Stroke{4.0F, Color{1, 0, 0, 1}}};
    const auto mesh = build(fonts, layer(LayerKind::shape(shape), 200, 100), extrusion(10, 1));
    float lo = 1e9F, hi = -1e9F;
    int fill = 0;
    for (const auto& v : mesh.vertices) {
      // The stroke is red and the fill blue, so the red component alone tells whose vertex this
      // is.
      if (v.color[0] > 0.5F) {
        lo = std::min(lo, v.position[2]);
        hi = std::max(hi, v.position[2]);
      } else {
        ++fill;
      }
    }
    EXPECT_NEAR(hi, c.front, 1e-4) << c.name;
    EXPECT_NEAR(lo, c.back, 1e-4) << c.name;
    EXPECT_EQ(fill > 0, c.filled) << c.name;
  }
}

TEST(LayerMeshes, RevolvedProfiles) {
  const Color white{1, 1, 1, 1};
  std::vector<deck_model::Vec2> two{{0, 0}, {1, 0}};
  std::vector<deck_model::Vec2> many(1025, deck_model::Vec2{0.5F, 0.5F});
  // Two points are too few and 1025 too many; one coordinate that is not a number rejects the
  // whole profile.
  EXPECT_TRUE(revolved(two, white, 100, 100, 10).vertices.empty());
  EXPECT_TRUE(revolved(many, white, 100, 100, 10).vertices.empty());
  std::vector<deck_model::Vec2> bad{{0, 0}, {NAN, 0}, {1, 1}};
  EXPECT_TRUE(revolved(bad, white, 100, 100, 10).vertices.empty());
  // Starts and ends on the axis, x = 0, with its rim at x = 1.
  const std::vector<deck_model::Vec2> cone{{0, 0.5F}, {1, -0.5F}, {0, -0.5F}};
  const auto mesh = revolved(cone, white, 100, 100, 10);
  ASSERT_FALSE(mesh.indices.empty());
  for (const auto& v : mesh.vertices) {
    // The axis runs through 50, 50, the middle of the 100 x 100 area. The slanted side has a
    // different normal in each direction around it, so a vertex there has to point straight along
    // z.
    if (std::fabs(v.position[0] - 50) < 1e-4F && std::fabs(v.position[1] - 50) < 1e-4F) {
      EXPECT_EQ(std::fabs(v.normal[2]), 1.0F);  // on the axis
    }
  }
  for (const auto i : mesh.indices) EXPECT_LT(i, mesh.vertices.size());
}

TEST(LayerMeshes, TheSafeBevelIsHalvedUntilTheInsetHolds) {
  struct Case {
    const char* name;
    std::vector<Contour> contours;
    float requested, want;
  };
  // The bar is 4 high and loses the bevel on both sides: 5 and 2.5 turn it inside out, 1.25 leaves
  // 4 - 2.5 = 1.5. The two squares are 0.5 apart, so moving each outline out by 1 makes them
  // overlap, and the expected answer is 0 instead of a smaller outset.
  const Case cases[] = {
      {"wide square keeps it", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, 5, 5},
      {"thin bar halves to fit", {{{0, 0}, {100, 0}, {100, 4}, {0, 4}}}, 5, 1.25F},
      {"two touching squares cross when inset outwards",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10.5F, 0}, {20, 0}, {20, 10}, {10.5F, 10}}},
       -1,
       0},
      {"nothing asked", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(safe_bevel(c.contours, c.requested), c.want) << c.name;
}

TEST(LayerMeshes, TheSafeBevelStopsAtCrossingInsets) {
  // Two squares joined by a neck 2 high: an inset of 1 or more pushes the
  // neck's walls through each other, though every edge keeps its direction.
  const Contour dumbbell{{0, 0},   {20, 0},  {20, 9},  {30, 9},  {30, 0},  {50, 0},
                         {50, 20}, {30, 20}, {30, 11}, {20, 11}, {20, 20}, {0, 20}};
  // 3 and 1.5 fail; 0.75 from each side leaves 2 - 1.5 = 0.5 of the neck.
  EXPECT_FLOAT_EQ(safe_bevel({dumbbell}, 3), 0.75F);
}

// Keeps one key per layer and runs the builder only when that key is new or has changed. The mesh
// itself is thrown away, since the test only counts builds and looks at which layers have a key.
// The slide id is ignored, so one sink serves one slide.
class FakeSink : public MeshSink {
 public:
  std::map<deck_model::LayerId, std::uint64_t> keys;
  int builds = 0;
  void prepare_mesh(deck_model::SlideId, deck_model::LayerId layer, std::uint64_t key,
                    const std::function<MeshData()>& build) override {
    if (auto it = keys.find(layer); it != keys.end() && it->second == key) return;
    build();
    ++builds;
    keys[layer] = key;
  }
  void retain_meshes(deck_model::SlideId,
                     const std::function<bool(deck_model::LayerId)>& keep) override {
    std::erase_if(keys, [&](const auto& entry) { return !keep(entry.first); });
  }
};

TEST(LayerMeshes, TheFeedBuildsOnceAndEvictsWhatIsNoLongerExtruded) {
  Fonts fonts(SystemFonts::Disabled);
  deck_model::Slide slide;
  auto card = layer(LayerKind::solid(Color{1, 0, 0, 1}), 100, 100);
  card.extrusion = extrusion(10, 1);
  auto child = layer(LayerKind::solid(Color{0, 1, 0, 1}), 50, 50);
  auto group = layer(LayerKind::group({child}), 200, 200);
  // The child has no extrusion of its own, so a key under its id proves that the group's was
  // passed on. The group itself gets no mesh.
  group.extrusion = extrusion(20, 2);  // handed down to the child
  slide.layers = {card, group};
  FakeSink sink;
  feed_meshes(slide, slide.layers, sink, fonts, 1);
  EXPECT_EQ(sink.keys.size(), 2U);
  EXPECT_TRUE(sink.keys.contains(child.id));
  EXPECT_FALSE(sink.keys.contains(group.id));
  feed_meshes(slide, slide.layers, sink, fonts, 1);
  // The count is a running total: 2 from the first feed, 0 from the second, then 2 more once the
  // last argument changes.
  EXPECT_EQ(sink.builds, 2);  // unchanged: nothing rebuilt
  feed_meshes(slide, slide.layers, sink, fonts, 2);
  EXPECT_EQ(sink.builds, 4);  // a new font generation rebuilds
  // Only the card loses its extrusion. Its key has to go through retain_meshes, while the child
  // stays because its group is still extruded.
  slide.layers[0].extrusion.reset();
  feed_meshes(slide, slide.layers, sink, fonts, 2);
  EXPECT_FALSE(sink.keys.contains(card.id));
  EXPECT_TRUE(sink.keys.contains(child.id));
}

}  // namespace
}  // namespace deck_text::extrude
