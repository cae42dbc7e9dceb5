/*
 * Checks the moving test pattern and the idle preview that stands in for live sources. The render
 * tests call a static function that fills a byte vector for a given frame index, so they need no
 * GPU. The fixture tests poll a real source with a device and queue, where the wall clock picks
 * the frame index and polls between two frames give nothing.
 */
#include "deck_sources/pattern.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_support/gpu.hpp"

namespace deck_sources {
namespace {

using pattern::TestPattern;

// Each bit takes a cell of 10 pixels here, lowest bit at the right edge. Frame 5 is binary 101, so
// bit 2 lights 130 to 139 and bit 0 lights 150 to 159. Rows are tightly packed, four bytes a
// pixel.
TEST(PatternRender, CounterStripShowsTheFrameIndexInBinary) {
  std::vector<std::uint8_t> pixels;
  TestPattern::render(160, 16, 5, pixels);
  const std::uint32_t y = 15;  // below 7/8 of the height
  for (std::uint32_t x = 0; x < 160; ++x) {
    const bool lit = (x >= 130 && x < 140) || (x >= 150 && x < 160);
    const std::uint8_t* p = pixels.data() + (std::size_t{y} * 160 + x) * 4;
    EXPECT_EQ(p[0], lit ? 255 : 20) << "x " << x;
    EXPECT_EQ(p[3], 255) << "x " << x;
  }
}

// Seven bars of 10 pixels fill the width of 70. Pixel x of frame 1 shows what x + 8 showed in
// frame 0: 2 shows the second bar from 10, and 62 wraps around to the first.
TEST(PatternRender, BarsMoveEightPixelsAFrame) {
  std::vector<std::uint8_t> f0, f1;
  TestPattern::render(70, 8, 0, f0);
  TestPattern::render(70, 8, 1, f1);
  struct Case {
    std::uint32_t x;
    const std::vector<std::uint8_t>* frame;
    std::uint8_t r, g, b;
  };
  const Case cases[] = {
      {0, &f0, 235, 235, 235}, {9, &f0, 235, 235, 235}, {10, &f0, 235, 235, 16}, {69, &f0, 16, 16, 235},
      {1, &f1, 235, 235, 235}, {2, &f1, 235, 235, 16},  {61, &f1, 16, 16, 235},  {62, &f1, 235, 235, 235},
  };
  for (const auto& c : cases) {
    const std::uint8_t* p = c.frame->data() + std::size_t{c.x} * 4;
    EXPECT_EQ(p[0], c.r) << "x " << c.x;
    EXPECT_EQ(p[1], c.g) << "x " << c.x;
    EXPECT_EQ(p[2], c.b) << "x " << c.x;
  }
}

TEST(PatternRender, DegenerateSettingsAndLabels) {
  // Zero sizes are raised to 1 and the rate to 0.1, which keeps later divisions by them defined.
  TestPattern p(0, 0, 0.0F);
  EXPECT_EQ(p.width(), 1u);
  EXPECT_EQ(p.height(), 1u);
  EXPECT_FLOAT_EQ(p.fps(), 0.1F);
  EXPECT_EQ(p.label(), "test pattern 1x1 @ 0.1 fps (CPU upload)");
  EXPECT_EQ(TestPattern(64, 32, 30.0F).label(), "test pattern 64x32 @ 30 fps (CPU upload)");
  IdlePreview idle;
  EXPECT_EQ(idle.label(), "live capture preview");
  EXPECT_FALSE(idle.error());
  EXPECT_FALSE(idle.step_to(1.0));
  EXPECT_EQ(idle.stats(), SourceStats{});
}

class PatternSource : public test_support::GpuTest {
 protected:
  PatternSource() : GpuTest("deck-sources pattern") {}
};

TEST_F(PatternSource, PacesFramesByTheWallClock) {
  // Taken before the pattern exists, so times measured from it are never shorter than the
  // pattern's own.
  const auto created = std::chrono::steady_clock::now();
  TestPattern p(64, 32, 30.0F);
  auto first = p.poll(device(), queue());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->generation, 1u);
  EXPECT_TRUE(first->premultiplied);
  EXPECT_EQ(first->width, 64u);
  int more = 0;
  for (int i = 0; i < 9; ++i) more += p.poll(device(), queue()).has_value();
  // A frame lasts 33.3 ms at 30 fps. A slower run may rightly get another frame, so zero is
  // demanded only within 33 ms.
  if (std::chrono::steady_clock::now() - created < std::chrono::milliseconds(33)) {
    EXPECT_EQ(more, 0);
  }
  // 1.01 s at 30 fps is 30.3, which is frame index 30 and generation 31.
  std::this_thread::sleep_until(created + std::chrono::milliseconds(1010));
  const auto before = std::chrono::steady_clock::now();
  auto later = p.poll(device(), queue());
  const auto after = std::chrono::steady_clock::now();
  ASSERT_TRUE(later);
  const auto frame_at = [&](auto t) {
    return static_cast<std::uint64_t>(std::chrono::duration<double>(t - created).count() * 30.0);
  };
  // 31 unless the machine stalled around the poll.
  EXPECT_GE(later->generation, 31u);
  EXPECT_LE(later->generation, frame_at(after) + 1);
  // One lower than the upper bound's formula, because the pattern's clock starts a little after
  // created.
  EXPECT_GE(later->generation, frame_at(before) + 1 - 1);
  // Produced follows the clock and includes frames no poll fetched; imported counts only the polls
  // that returned a frame.
  EXPECT_EQ(p.stats().produced, later->generation);
  EXPECT_EQ(p.stats().imported, 2u + static_cast<std::uint64_t>(more));
  device().poll(gpu::Maintain::Wait);
}

TEST_F(PatternSource, APatternBeyondTheDeviceLimitReportsIt) {
  // 27 million pixels, so the width alone is what exceeds the device here.
  TestPattern p(9000, 3000, 30.0F);
  ASSERT_LT(device().limits().max_texture_dimension_2d, 9000u);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(p.poll(device(), queue()));
  ASSERT_TRUE(p.error());
  EXPECT_EQ(p.error()->display(), "failed: test pattern dimensions 9000 × 3000 exceed texture limits");
  IdlePreview idle;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(idle.poll(device(), queue()));
}

}  // namespace
}  // namespace deck_sources
