// The first-render deck through the engine: pictures loaded into the
// engine's image table from the deck's folder, the deck converted with the
// engine's fonts and picture lookup, the slide image list uploaded and the
// slide read back on the offscreen device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <png.h>

#include "deck_comp/gpu.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_text/vector_raster.hpp"
#include "ecs/ecs.hpp"
#include "offscreen_fixture.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/import.hpp"
#include "ui/node.hpp"

namespace {

namespace fs = std::filesystem;
using deck_comp_test::pixel;

// Pixel rectangle, half-open: x1 and y1 lie just past the last column and row. Coordinates are
// unsigned, so a region with x1 below x0 wraps to a huge width instead of going negative; callers
// check the order before they use one.
struct Region {
  std::uint32_t x0, y0, x1, y1;
  // The difference is widened to 64 bits before the multiplication, so the product of two large
  // sides cannot overflow 32 bits.
  std::uint64_t area() const { return std::uint64_t{x1 - x0} * (y1 - y0); }
};

std::ostream& operator<<(std::ostream& out, const Region& r) {
  return out << "(" << r.x0 << ", " << r.y0 << ") to (" << r.x1 << ", " << r.y1 << ")";
}

// Counts the pixels of r that differ from want by more than tolerance in at least one channel,
// alpha included. Zero means the whole region matches, and a count equal to the area means no
// pixel does. An empty region also gives zero, so a test that expects zero must first know its
// region has pixels. Nothing is clamped here: r has to lie inside the image.
std::uint64_t off_colour(const deck_comp::offscreen::RgbaImage& image, Region r, std::array<int, 4> want,
                         int tolerance) {
  std::uint64_t count = 0;
  for (std::uint32_t y = r.y0; y < r.y1; ++y)
    for (std::uint32_t x = r.x0; x < r.x1; ++x) {
      const auto p = pixel(image, x, y);
      bool near = true;
      for (int c = 0; c < 4; ++c) near = near && std::abs(p[c] - want[c]) <= tolerance;
      count += near ? 0 : 1;
    }
  return count;
}

constexpr std::array<int, 4> kWhite{255, 255, 255, 255};

class EngineRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // within one process reuse the path, which TearDown removes between them.
    folder = fs::temp_directory_path() / ("tsr-engine-render-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    device.open();
  }
  void TearDown() override {
    device.close();
    // With an error code remove_all reports a failure instead of throwing, so a leftover folder
    // does not fail the test.
    std::error_code error;
    fs::remove_all(folder, error);
  }
  fs::path folder;
  deck_comp_test::OffscreenDevice device;
};

TEST_F(EngineRender, FirstRenderDeckReadsBackItsRegions) {
  // Without a device there is nothing to read back, so the test counts as skipped, not failed.
  if (!device.gpu) GTEST_SKIP();
  auto& gpu = *device.gpu;
  auto& comp = *device.comp;
  const auto png = deck_comp_test::flat_png(160, 90, {200, 30, 60, 255});
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the
  // picture is complete on disk before the engine looks for it.
  std::ofstream(folder / "flat.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  auto imported = tsr_model::import::tessarine_markdown(
      "*** :: autoscale: true\n\n"
      "# Quarterly results\n\n"
      "Some text on the first slide.\n\n"
      "- Revenue\n  - Up four percent\n- Costs\n\n"
      "| Region | Q1 | Q2 |\n| --- | --- | --- |\n| North | 12 | 19 |\n| South | 7 | 9 |\n\n"
      "```python\ndef total(a, b):\n    s = a + b\n    return s\n\nx = total(1, 2)\n"
      "print(x)\n```\n\n"
      "![Flat](flat.png)\n");
  ASSERT_TRUE(imported.warnings.empty());
  const auto& blocks = imported.editor.blocks();
  auto studio = tessarine::state::Studio::create(imported.props).value();
  // No deck file is written at this path. It only gives the folder against which "flat.png" is
  // looked up.
  studio->path = folder / "deck.tessarine";
  studio->deck = tsr_model::deck::derive(blocks);
  ASSERT_EQ(studio->deck.slides.size(), 1U);
  using Kind = tsr_model::deck::ElementKind;
  std::map<Kind::Tag, std::uint64_t> ids;
  // Keyed by kind, so a second element of the same kind would overwrite the first one's id. The
  // size check below therefore counts kinds, not elements.
  for (const auto& element : studio->deck.slides[0].elements) ids[element.kind.tag] = element.id;
  ASSERT_EQ(ids.size(), 6U) << "heading, paragraph, list, table, code and picture";

  tessarine::engine::Engine engine;
  tessarine::engine::SlideImages list;
  // Has to come before the conversion, which takes its pictures from the engine's table.
  engine.load_images(studio, blocks, list);
  ASSERT_TRUE(engine.picture("flat.png")) << "the picture beside the deck is in the table";
  const auto converted = engine.convert_deck_as(studio->deck, blocks, studio->props, false, false, false);
  for (const auto& warning : converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.display();
  ASSERT_EQ(converted.deck.slides.size(), 1U);
  ASSERT_EQ(converted.deck.assets.size(), 1U);
  const deck_model::Slide& slide = converted.deck.slides[0];

  // The compositor gets the pixels here, under the same ids the converted slide refers to, before
  // anything is drawn.
  for (const auto& [asset, image] : list.images) {
    auto uploaded = comp.upload(gpu.device(), gpu.queue(), image);
    ASSERT_TRUE(uploaded) << uploaded.error().message;
  }
  const std::uint32_t width = 960;
  // The height follows the slide's own aspect: a 16:9 slide at 960 pixels wide gives 540.
  const auto height = static_cast<std::uint32_t>(std::lround(slide.size.y * width / slide.size.x));
  const float density = deck_comp::offscreen::render_density(width, slide.size.x);
  {
    // The rasteriser works on the fonts inside the guard. Declared first, the guard is destroyed
    // last, and the block gives the fonts back before rendering.
    auto guard = engine.fonts();
    deck_text::VectorRasterizer rasterizer{guard.fonts};
    rasterizer.begin_frame();
    ASSERT_TRUE(deck_text::feed_slide(rasterizer, comp, slide, density));
    EXPECT_TRUE(rasterizer.warnings().empty());
  }
  const auto image = gpu.render(comp, slide, width, height);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(comp.warnings().empty());

  for (const auto& [x, y] : {std::pair{0U, 0U}, {width - 1, 0U}, {0U, height - 1}, {width - 1, height - 1}})
    EXPECT_EQ(pixel(*image, x, y), kWhite) << "corner (" << x << ", " << y << ")";

  // Finds where an element landed in the image: model id, then the first slide's map, then the
  // converted corners times the density. Corners 0 and 2 are used as top left and bottom right,
  // which fits an element that is not rotated. An element the map does not know gives no region.
  const auto frame_of = [&](Kind::Tag tag) -> std::optional<Region> {
    const auto* element = converted.maps[0].element(ids[tag]);
    if (element == nullptr) return std::nullopt;
    const auto corners = element->corners();
    const auto to_px = [&](float v, std::uint32_t limit) {
      // Clamped while still signed: a negative coordinate cast straight to unsigned would become a
      // huge one, and a frame past the edge would make off_colour read outside the image.
      return static_cast<std::uint32_t>(std::clamp(std::lround(v * density), 0L, static_cast<long>(limit)));
    };
    return Region{to_px(corners[0].x, width), to_px(corners[0].y, height), to_px(corners[2].x, width),
                  to_px(corners[2].y, height)};
  };
  const auto heading = frame_of(Kind::Headline);
  ASSERT_TRUE(heading);
  // The bound of 12 on y0 keeps the y0 - 10 below from wrapping under zero.
  ASSERT_TRUE(heading->x1 > heading->x0 && heading->y1 > heading->y0 && heading->y0 >= 12) << *heading;
  // More than a twentieth of the frame must be inked; multiplying by 20 keeps the comparison in
  // integers. A frame of 10000 pixels needs at least 501 that are not white.
  EXPECT_GT(off_colour(*image, *heading, kWhite, 8) * 20, heading->area()) << "ink in the heading " << *heading;
  // Covers the rows from y0 - 10 to y0 - 3, leaving the two rows next to the frame out of the
  // check.
  EXPECT_EQ(off_colour(*image, {heading->x0, heading->y0 - 10, heading->x1, heading->y0 - 2}, kWhite, 8), 0U)
      << "ink in the margin above the heading";
  for (const auto tag : {Kind::Paragraph, Kind::List, Kind::Table}) {
    const auto frame = frame_of(tag);
    ASSERT_TRUE(frame) << Kind(tag).title();
    // The threshold is lower than for the heading, more than one pixel in a hundred, as body text
    // and thin rules cover less of their frames.
    EXPECT_GT(off_colour(*image, *frame, kWhite, 8) * 100, frame->area()) << Kind(tag).title() << " " << *frame;
  }
  const auto picture = frame_of(Kind::Image);
  ASSERT_TRUE(picture);
  const std::uint32_t cx = (picture->x0 + picture->x1) / 2, cy = (picture->y0 + picture->y1) / 2;
  // Keeps the 6 by 6 square around the centre inside the image on all sides, and its unsigned
  // subtractions above zero.
  ASSERT_TRUE(cx >= 3 && cy >= 3 && cx + 3 < width && cy + 3 < height) << *picture;
  EXPECT_EQ(off_colour(*image, {cx - 3, cy - 3, cx + 3, cy + 3}, {200, 30, 60, 255}, 1), 0U)
      << "the picture's centre reads " << ::testing::PrintToString(pixel(*image, cx, cy));
  const auto code = frame_of(Kind::Code);
  ASSERT_TRUE(code);
  const std::uint32_t inset = 10;
  // The right third of the code frame, inset by 10 pixels. The code lines are short, so this part
  // should show plain background without glyphs. A frame less than about 30 pixels wide or 20 high
  // would turn the region inside out, which the next check catches.
  const Region panel{code->x1 - (code->x1 - code->x0) / 3, code->y0 + inset, code->x1 - inset, code->y1 - inset};
  ASSERT_TRUE(panel.x1 > panel.x0 && panel.y1 > panel.y0) << *code;
  EXPECT_EQ(off_colour(*image, panel, {28, 28, 36, 255}, 1), 0U) << "the code background " << panel;
  // Saved for a look by eye when asked.
  if (const char* out = std::getenv("TSR_ENGINE_RENDER_PNG")) {
    png_image written{};
    // libpng's simplified interface requires the version to be set in an otherwise zeroed
    // structure before it accepts the image.
    written.version = PNG_IMAGE_VERSION;
    written.width = image->width;
    written.height = image->height;
    written.format = PNG_FORMAT_RGBA;
    // A row stride of zero tells libpng that the rows are packed without padding.
    EXPECT_TRUE(png_image_write_to_file(&written, out, 0, image->bytes.data(), 0, nullptr));
  }
}

// The live preview's shown slide of a one-heading deck, composited (its
// text is not rasterised here): the deck's vignette darkens the corners of
// the white slide, its centre stays white.
TEST_F(EngineRender, ThePreviewSlideCarriesTheDecksWholeFrameEffects) {
  if (!device.gpu) GTEST_SKIP();
  namespace doc = tsr_document_session::document;
  // Builds a new world for each call, so the vignette of one case cannot reach the other. The
  // slide is returned by value because the world that holds it ends with the call. An empty result
  // means a setup step failed or no preview slide appeared.
  const auto shown = [&](bool vignette) -> std::optional<deck_model::Slide> {
    auto imported = tsr_model::import::tessarine_markdown("# Quarterly results\n");
    ecs::World world;
    world.insert_resource(tessarine::engine::Engine());
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(ecs::Time());
    auto studio = tessarine::state::Studio::create(imported.props).value();
    if (vignette &&
        !tsr_model::effects::add(studio->props, tsr_model::props::Owner::deck(), "vignette"))
      return std::nullopt;
    // Must come before the editor is moved into the document on the next line, after which this
    // one is spent.
    studio.rederive(imported.editor);
    const ecs::Entity e = world.spawn(doc::EditorDocument{std::move(imported.editor)});
    world.insert(e, std::move(studio));
    if (!doc::activate_document(world, e)) return std::nullopt;
    ui::ComputedNode area;
    area.size = {1000, 700};
    world.spawn(area, tessarine::layout::PreviewArea{});
    world.spawn(ui::Node{}, tessarine::layout::SlideFrame{});
    // The order matters: the deck is converted first, then the preview is updated, and the query
    // below reads the surface that leaves behind.
    tessarine::engine::convert_current(world);
    tessarine::engine::update_preview(world);
    for (auto [entity, surface] : world.query<ecs::Entity, const deck_runtime::slides::SlideSurface,
                                              ecs::With<tessarine::engine::PreviewSlide>>()) {
      (void)entity;
      return surface.slide;
    }
    return std::nullopt;
  };
  const std::uint32_t width = 480, height = 270;
  struct Case {
    const char* name;
    bool vignette;
  };
  for (const auto& c :
       std::vector<Case>{{"without final effects", false}, {"with a vignette", true}}) {
    const auto slide = shown(c.vignette);
    ASSERT_TRUE(slide) << c.name;
    EXPECT_EQ(slide->id, tessarine::engine::preview_slide_id()) << c.name;
    auto image = device.gpu->render(*device.comp, *slide, width, height);
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    deck_comp_test::keep(*image,
                         std::string("preview_final_effects_") + (c.vignette ? "on" : "off"));
    // The bottom left 20 by 20 pixels: columns 0 to 19, rows 250 to 269.
    const Region corner{0, height - 20, 20, height};
    const Region centre{width / 2 - 10, height / 2 + 20, width / 2 + 10, height / 2 + 40};
    EXPECT_EQ(off_colour(*image, centre, kWhite, 8), 0U) << c.name << ": the centre is white";
    // With the vignette the count must equal the area, so each of the 400 corner pixels has to be
    // more than 24 away from white in some channel. Without it the same corner may stray by 2 at
    // most.
    if (c.vignette)
      EXPECT_EQ(off_colour(*image, corner, kWhite, 24), corner.area())
          << c.name << ": a dark corner";
    else
      EXPECT_EQ(off_colour(*image, corner, kWhite, 2), 0U) << c.name << ": a white corner";
  }
}

}  // namespace
