#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "deck_model/layer.hpp"
#include "ecs/log.hpp"
#include "tsr_svg/svg.hpp"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

std::string svg(const std::string& attributes, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes + ">" + body + "</svg>";
}

struct Rgba {
  int r, g, b, a;
};

Rgba at(const tsr_svg::Picture& p, std::uint32_t x, std::uint32_t y) {
  const auto* px = p.bytes.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
  return {px[0], px[1], px[2], px[3]};
}

// Pixels with red above 128 and green and blue below 64.
std::size_t red_pixels(const tsr_svg::Picture& p) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < p.bytes.size(); k += 4)
    if (p.bytes[k + 3] > 128 && p.bytes[k] > 128 && p.bytes[k + 1] < 64 && p.bytes[k + 2] < 64) ++n;
  return n;
}

TEST(SvgTrees, VisibleArtworkIsRequiredOfStillPictures) {
  EXPECT_EQ(tsr_svg::parse(svg("width='10' height='10'", "<g/>")).error(), "The SVG has no visible artwork");
  const auto hidden = tsr_svg::parse(svg("width='10' height='10'", "<g display='none'><rect width='5' height='5'/></g>"));
  ASSERT_FALSE(hidden.has_value());
  EXPECT_EQ(hidden.error(), "The SVG has no visible artwork");
  EXPECT_TRUE(tsr_svg::parse(svg("width='10' height='10'", "<rect width='5' height='5'/>")).has_value());
  const auto animated = svg("width='10' height='10'",
                            "<g><animate attributeName='opacity' from='0' to='1' dur='1s'/></g>");
  EXPECT_TRUE(tsr_svg::parse(animated).has_value());
  EXPECT_FALSE(tsr_svg::size(svg("width='10' height='10'", "<g/>")).has_value());
}

TEST(SvgTrees, SizesComeFromTheIntrinsicSizeThenTheViewBox) {
  const std::string dot = "<rect width='1' height='1'/>";
  struct Case {
    const char* name;
    std::string source;
    float w, h;
  } cases[] = {
      {"pixels", svg("width='100' height='50'", dot), 100, 50},
      {"lengths", svg("width='10mm' height='10mm' viewBox='0 0 5 5'", dot), 0, 0},
      {"viewBox", svg("viewBox='0 0 30 20'", dot), 30, 20},
      {"percent with viewBox", svg("width='50%' height='50%' viewBox='0 0 30 20'", dot), 30, 20},
      {"nothing", svg("", dot), 100, 100},
  };
  for (const auto& c : cases) {
    const auto got = tsr_svg::size(c.source);
    ASSERT_TRUE(got.has_value()) << c.name;
    if (c.w == 0) {
      // Absolute lengths resolve at librsvg's own resolution, not the viewBox.
      EXPECT_GT(got->first, 30.0F) << c.name;
      EXPECT_FLOAT_EQ(got->first, got->second) << c.name;
      continue;
    }
    EXPECT_FLOAT_EQ(got->first, c.w) << c.name;
    EXPECT_FLOAT_EQ(got->second, c.h) << c.name;
  }
}

TEST(SvgSizes, RasterScalesMoveInQuarterOctaves) {
  struct Case {
    const char* name;
    deck_model::Vec2 own, shown;
    float budget, want;
  } cases[] = {
      {"own size", {100, 50}, {100, 50}, kInf, 2.0F},
      {"wider", {100, 50}, {120, 50}, kInf, std::exp2(1.5F)},
      {"just above", {100, 50}, {101, 50}, kInf, std::exp2(1.25F)},
      {"zero width", {0, 50}, {100, 50}, kInf, 1.0F},
      {"infinite shown", {100, 50}, {kInf, 50}, kInf, 1.0F},
      {"side cap", {3000, 3000}, {3000, 3000}, kInf, 4096.0F / 3000.0F},
      {"budget", {100, 100}, {400, 400}, 40000.0F, 2.0F},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(tsr_svg::raster_scale(c.own, c.shown, c.budget), c.want, 1e-5F) << c.name;
}

TEST(SvgSizes, ShownSizeUndoesCropsAndTiles) {
  deck_model::Layer layer;
  layer.transform.size = {200, 100};
  layer.transform.scale = {2, 1};
  auto shown = tsr_svg::shown_size(layer, {1, -3}, {100, 50});
  EXPECT_FLOAT_EQ(shown.x, 400);
  EXPECT_FLOAT_EQ(shown.y, 300);
  layer.image_tiles = std::pair{4.0F, 2.0F};
  shown = tsr_svg::shown_size(layer, {1, 1}, {100, 50});
  EXPECT_FLOAT_EQ(shown.x, 100);
  EXPECT_FLOAT_EQ(shown.y, 50);
  layer.image_tiles.reset();
  layer.transform.scale = {1, 1};
  deck_model::Framing framing;
  framing.crop = {0.25F, 0.0F, 0.25F, 0.0F};  // the middle half of the width
  framing.fit = deck_model::FitMode::Stretch;
  layer.framing = framing;
  shown = tsr_svg::shown_size(layer, {1, 1}, {100, 50});
  EXPECT_NEAR(shown.x, 400, 0.01);
  EXPECT_NEAR(shown.y, 100, 0.01);
}

// Ten uses of ten uses of ... a one-pixel square, seven levels deep: ten
// million squares from a few hundred bytes, beside a plain red half.
std::string use_bomb(int levels) {
  std::string defs = "<rect id='l0' width='1' height='1' x='75' y='50' fill='blue'/>";
  for (int level = 1; level <= levels; ++level) {
    defs += "<g id='l" + std::to_string(level) + "'>";
    for (int i = 0; i < 10; ++i) defs += "<use href='#l" + std::to_string(level - 1) + "'/>";
    defs += "</g>";
  }
  return svg("width='100' height='100'", "<rect width='50' height='100' fill='red'/><defs>" + defs + "</defs><use href='#l" +
                                             std::to_string(levels) + "'/>");
}

// Pixels with blue above 128 and red and green below 64.
std::size_t blue_pixels(const tsr_svg::Picture& p) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < p.bytes.size(); k += 4)
    if (p.bytes[k + 3] > 128 && p.bytes[k + 2] > 128 && p.bytes[k] < 64 && p.bytes[k + 1] < 64) ++n;
  return n;
}

// References that expand beyond the bound are left out with a warning: the
// picture's own shapes still draw. Within the bound they draw as written.
TEST(SvgUses, ExpansionBeyondTheBoundIsLeftOutWithAWarning) {
  std::vector<std::string> warnings;
  const auto previous = ecs::log::set_sink([&](const ecs::log::Record& r) {
    if (r.level == ecs::log::Level::Warn) warnings.emplace_back(r.message);
  });
  struct Case {
    int levels;
    bool bounded;
  };
  for (const Case c : {Case{2, false}, Case{7, true}}) {
    warnings.clear();
    const std::string source = use_bomb(c.levels);
    const auto document = tsr_svg::checked_xml(source);
    ASSERT_TRUE(document.has_value()) << document.error();
    const std::size_t expanded = tsr_svg::expanded_elements(*document);
    const auto picture = tsr_svg::rasterize(source);
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_NEAR(static_cast<double>(red_pixels(*picture)), 5000.0, 100.0) << c.levels;
    if (c.bounded) {
      EXPECT_EQ(expanded, tsr_svg::kMaxUseExpansion + 1) << "counting stops past the bound";
      EXPECT_EQ(blue_pixels(*picture), 0U) << "no reference is expanded";
      ASSERT_EQ(warnings.size(), 1U);
      EXPECT_NE(warnings[0].find("expand to more than 100000 elements"), std::string::npos) << warnings[0];
    } else {
      // The root, the red half, defs and the square; the first group draws
      // itself and ten uses of the square (21), the second itself and ten
      // of the first (221), the outer use itself and the second (222).
      EXPECT_EQ(expanded, 4U + 21 + 221 + 222);
      EXPECT_EQ(blue_pixels(*picture), 1U) << "the square, a hundred times over";
      EXPECT_TRUE(warnings.empty());
    }
  }
  // A reference cycle adds nothing to the count.
  const std::string cycle = svg("", "<g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g>");
  const auto document = tsr_svg::checked_xml(cycle);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(tsr_svg::expanded_elements(*document), 7U) << "five elements and the second group once more";
  ecs::log::set_sink(previous);
}

TEST(SvgPixels, PixelSizesFollowTheScale) {
  const std::string dot = "<rect width='100%' height='100%' fill='red'/>";
  const auto preview = tsr_svg::rasterize_preview(svg("width='100' height='50'", dot));
  ASSERT_TRUE(preview.has_value()) << preview.error();
  EXPECT_EQ(preview->width, 512U);
  EXPECT_EQ(preview->height, 256U);
  const auto large = tsr_svg::rasterize_preview(svg("width='2000' height='1000'", dot));
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large->width, 2000U);
  EXPECT_EQ(large->height, 1000U);
  const auto tiny = tsr_svg::rasterize(svg("width='0.3' height='0.3'", dot));
  ASSERT_TRUE(tiny.has_value()) << tiny.error();
  EXPECT_EQ(tiny->width, 1U);
  EXPECT_EQ(tiny->height, 1U);
  EXPECT_EQ(tiny->bytes.size(), 4U);
  const auto capped = tsr_svg::rasterize_scaled(svg("width='1000' height='500'", dot), 10);
  ASSERT_TRUE(capped.has_value());
  EXPECT_EQ(capped->width, 4096U);
  EXPECT_EQ(capped->height, 2048U);
  EXPECT_EQ(tsr_svg::rasterize("<svg><g/></svg>").error(), "The SVG has no visible artwork");
}

TEST(SvgPixels, AlphaIsStraightAndColourBleedsIntoTransparentPixels) {
  const auto picture = tsr_svg::rasterize(
      svg("width='4' height='1' shape-rendering='crispEdges'",
          "<rect x='0' width='1' height='1' fill='red'/>"
          "<rect x='3' width='1' height='1' fill='#0000ff' fill-opacity='0.5'/>"));
  ASSERT_TRUE(picture.has_value()) << picture.error();
  const Rgba red = at(*picture, 0, 0);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.a, 255);
  const Rgba beside = at(*picture, 1, 0);
  EXPECT_EQ(beside.r, 255);
  EXPECT_EQ(beside.g, 0);
  EXPECT_EQ(beside.b, 0);
  EXPECT_EQ(beside.a, 0);
  const Rgba half = at(*picture, 3, 0);
  EXPECT_NEAR(half.a, 128, 1);
  EXPECT_EQ(half.b, 255);  // not premultiplied
  EXPECT_EQ(half.r, 0);
  const Rgba bled = at(*picture, 2, 0);
  EXPECT_EQ(bled.b, 255);
  EXPECT_EQ(bled.a, 0);
}

TEST(SvgPixels, MixedNeighboursBleedByAlphaWeight) {
  // Opaque red on the left and half-opaque blue on the right of a gap.
  const auto picture = tsr_svg::rasterize(
      svg("width='3' height='1' shape-rendering='crispEdges'",
          "<rect x='0' width='1' height='1' fill='#ff0000'/>"
          "<rect x='2' width='1' height='1' fill='#0000ff' fill-opacity='0.5'/>"));
  ASSERT_TRUE(picture.has_value());
  const Rgba mid = at(*picture, 1, 0);
  const int a = at(*picture, 2, 0).a;
  EXPECT_EQ(mid.r, (255 * 255 + (255 + a) / 2) / (255 + a));
  EXPECT_EQ(mid.b, (255 * a + (255 + a) / 2) / (255 + a));
  EXPECT_EQ(mid.a, 0);
}

class SvgIsolation : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("tsr-svg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    write("ext.svg", svg("", "<linearGradient id='red'><stop offset='0' stop-color='red'/></linearGradient>"));
    write("red.css", "rect { fill: red; }");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name) << text;
  }
  std::filesystem::path folder_;
};

TEST_F(SvgIsolation, ReferencesOutsideTheTextDrawNothing) {
  // Run from the folder so that a relative reference would find the files.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  const std::string cases[] = {
      svg("width='20' height='20'", "<rect width='20' height='20' fill='url(ext.svg#red)' stroke='black'/>"),
      svg("width='20' height='20'", "<style>@import url(red.css);</style><rect width='20' height='20' fill='blue'/>"),
  };
  for (const auto& source : cases) {
    const auto picture = tsr_svg::rasterize(source);
    ASSERT_TRUE(picture.has_value()) << source << ": " << picture.error();
    EXPECT_EQ(red_pixels(*picture), 0U) << source;
  }
  std::filesystem::current_path(before);
}

TEST(SvgFonts, EveryFamilyIsSetInInter) {
  const auto text_in = [](const std::string& family) {
    return svg("width='200' height='40'",
               "<text x='4' y='30' font-size='24' font-family='" + family + "'>Typeface 123</text>");
  };
  const auto serif = tsr_svg::rasterize(text_in("serif"));
  ASSERT_TRUE(serif.has_value()) << serif.error();
  std::size_t inked = 0;
  for (std::size_t k = 3; k < serif->bytes.size(); k += 4) inked += serif->bytes[k] > 0 ? 1 : 0;
  EXPECT_GT(inked, 200U) << "the text draws";
  for (const std::string family : {"sans-serif", "DejaVu Sans", "Inter", "monospace"}) {
    const auto other = tsr_svg::rasterize(text_in(family));
    ASSERT_TRUE(other.has_value()) << family;
    EXPECT_TRUE(other->bytes == serif->bytes) << family;
  }
}

TEST(SvgThreads, FourThreadsRasteriseTheSameBytes) {
  std::string body;
  for (int k = 0; k < 40; ++k)
    body += "<circle cx='" + std::to_string(10 + k * 4) + "' cy='50' r='9' fill='#" +
            (k % 2 ? std::string("3366cc") : std::string("cc6633")) + "' opacity='0.7'/>";
  body += "<text x='10' y='90' font-size='14'>Threads</text>";
  const std::string source = svg("width='180' height='100'", body);
  std::vector<std::vector<std::uint8_t>> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        if (auto p = tsr_svg::rasterize_scaled(source, 2)) results[static_cast<std::size_t>(t)] = p->bytes;
    });
  for (auto& t : threads) t.join();
  ASSERT_FALSE(results[0].empty());
  for (int t = 1; t < 4; ++t) EXPECT_TRUE(results[static_cast<std::size_t>(t)] == results[0]) << "thread " << t;
}

}  // namespace
