// The glyph atlas under a stream of glyphs beyond its capacity: least
// recently used pages are emptied and packed again, a glyph keeps the
// texels a fresh atlas gives it, glyphs of the current frame are never
// taken, and what the atlas remembers stays bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "glyph_atlas.hpp"
#include "richtext/collection.hpp"
#include "test_support/xvfb.hpp"

namespace {

using ui::detail::AtlasGlyph;
using ui::detail::GlyphAtlas;

const std::string kAtlasFira = std::string(TSR_FONT_CACHE) + "/fira/FiraSans-Regular.ttf";

class GlyphAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(kAtlasFira, std::ios::binary);
    if (!in) {
      if (test_support::under_ci()) FAIL() << "Fira Sans is missing";
      GTEST_SKIP() << "Fira Sans is missing";
    }
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                                   std::istreambuf_iterator<char>());
    const auto got = fonts.register_fonts(bytes);
    ASSERT_FALSE(got.empty());
    font = got.front().faces.front();
  }
  std::optional<AtlasGlyph> get(GlyphAtlas& a, std::uint32_t id, float size) { return a.glyph(font, id, size, {}); }

  richtext::FontCollection fonts{richtext::SystemFonts::Disabled};
  richtext::FontRef font;
};

std::vector<std::uint8_t> texels(const GlyphAtlas& a, const AtlasGlyph& g) {
  std::vector<std::uint8_t> out;
  const auto px = a.pixels();
  for (std::uint32_t y = g.y; y < g.y + g.height; ++y) {
    const auto* row = px.data() + (std::size_t{y} * a.size() + g.x) * 4;
    out.insert(out.end(), row, row + std::size_t{g.width} * 4);
  }
  return out;
}

// The same glyph as a fresh atlas has it: its bitmap and its placement.
void expect_same(const GlyphAtlas& a, const AtlasGlyph& g, const GlyphAtlas& ref, const AtlasGlyph& r,
                 const std::string& what) {
  EXPECT_EQ(g.width, r.width) << what;
  EXPECT_EQ(g.height, r.height) << what;
  EXPECT_EQ(g.left, r.left) << what;
  EXPECT_EQ(g.top, r.top) << what;
  EXPECT_TRUE(texels(a, g) == texels(ref, r)) << what << ": its texels differ";
}

TEST_F(GlyphAtlasTest, AStreamBeyondItsCapacityEvictsTheLeastRecentlyUsedPages) {
  GlyphAtlas small(256, 128);  // four pages of 12 to 30 glyphs each
  GlyphAtlas ref;              // large enough never to evict here
  struct Want {
    std::uint32_t id;
    float size;
  };
  auto want = [](int frame, int k) {
    return Want{1 + static_cast<std::uint32_t>((frame * 3 + k) % 600), 36.0f + static_cast<float>(frame % 5) * 4};
  };
  std::size_t drawn = 0;
  std::set<std::pair<std::uint32_t, float>> empties;
  for (int frame = 0; frame < 300; ++frame) {
    small.begin_frame();
    ref.begin_frame();
    std::vector<std::pair<Want, AtlasGlyph>> shown;
    for (int k = 0; k < 3; ++k) {
      const Want w = want(frame, k);
      const std::string what = "frame " + std::to_string(frame) + " glyph " + std::to_string(w.id);
      const auto g = get(small, w.id, w.size);
      const auto r = ref.glyph(font, w.id, w.size, {});
      ASSERT_EQ(g.has_value(), r.has_value()) << what;
      if (g && g->empty) empties.insert({w.id, w.size});
      if (!g || g->empty) continue;
      expect_same(small, *g, ref, *r, what);
      shown.emplace_back(w, *g);
      ++drawn;
    }
    // What the frame drew is still where it was drawn from.
    for (const auto& [w, g] : shown) {
      const auto again = get(small, w.id, w.size);
      ASSERT_TRUE(again);
      EXPECT_EQ(again->x, g.x) << "frame " << frame;
      EXPECT_EQ(again->y, g.y) << "frame " << frame;
    }
    EXPECT_LE(small.cached(), 120U + empties.size()) << "frame " << frame << ": what four pages hold, and the empty glyphs";
  }
  EXPECT_GT(drawn, 700U);
  EXPECT_GT(small.evictions(), 40U);
  // The first frame's glyphs come back, rasterised again.
  small.begin_frame();
  for (int k = 0; k < 3; ++k) {
    const Want w = want(0, k);
    const auto g = get(small, w.id, w.size);
    const auto r = ref.glyph(font, w.id, w.size, {});
    ASSERT_TRUE(g && r);
    if (!g->empty) expect_same(small, *g, ref, *r, "again: glyph " + std::to_string(w.id));
  }
}

TEST_F(GlyphAtlasTest, AFrameNeedingMoreThanTheAtlasDrawsTheRestInALaterFrame) {
  GlyphAtlas small(128, 64);
  GlyphAtlas ref;
  small.begin_frame();
  std::vector<std::pair<std::uint32_t, AtlasGlyph>> kept;
  std::optional<std::uint32_t> refused;
  for (std::uint32_t id = 1; id < 200 && !refused; ++id) {
    const auto g = get(small, id, 40);
    if (!g) refused = id;
    else if (!g->empty) kept.emplace_back(id, *g);
  }
  ASSERT_TRUE(refused) << "a 128 x 128 atlas holds fewer than 200 glyphs at 40 px";
  ASSERT_GT(kept.size(), 4U);
  // Nothing this frame drew was taken for the glyphs that did not fit.
  for (const auto& [id, g] : kept)
    expect_same(small, g, ref, *ref.glyph(font, id, 40, {}), "kept glyph " + std::to_string(id));
  // The refusal is not remembered: the next frame has room for it.
  small.begin_frame();
  const auto later = get(small, *refused, 40);
  ASSERT_TRUE(later);
  expect_same(small, *later, ref, *ref.glyph(font, *refused, 40, {}), "the refused glyph");
  // Only the page a new glyph went to is uploaded again.
  small.clear_dirty();
  small.begin_frame();
  std::uint32_t id = *refused + 1;
  for (; id < 400; ++id) {
    const auto g = get(small, id, 40);
    if (g && !g->empty) break;
  }
  const auto dirty = small.dirty_regions();
  ASSERT_EQ(dirty.size(), 1U);
  EXPECT_EQ(dirty.front().width, 64U);
}

TEST_F(GlyphAtlasTest, EmptyGlyphsAreForgottenPastABound) {
  GlyphAtlas atlas(256, 128);
  const auto space = font.glyph(U' ');
  ASSERT_TRUE(space);
  std::size_t most = 0;
  for (int i = 0; i < 6000; ++i) {
    const auto g = get(atlas, *space, 10.0f + static_cast<float>(i) * 0.25f);
    ASSERT_TRUE(g && g->empty);
    most = std::max(most, atlas.cached());
  }
  EXPECT_LE(most, 4096U);
  EXPECT_GT(most, 1000U);
}

}  // namespace
