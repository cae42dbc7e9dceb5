// Picture memory within the budget: conversion reads headers only, and
// rendering decodes each slide's pictures when it is shown, letting go of
// the least recently shown ones. The large cases run in child processes
// whose peak resident memory is measured.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_text/fonts.hpp"
#include "offscreen_fixture.hpp"
#include "tessarine/open_deck.hpp"
#include "tessarine/pictures.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tessarine::pictures;
using Bytes = std::vector<std::uint8_t>;
using deck_comp_test::Rgba;

constexpr std::uint32_t kLargeSide = 8000;
constexpr int kLargeCount = 10;

void append_chunk(Bytes& out, const char* type, const Bytes& data) {
  const auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  be32(static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(static_cast<std::uint32_t>(
      ::crc32(0, out.data() + type_at, static_cast<uInt>(out.size() - type_at))));
}

// A picture of one colour as a one-bit palette PNG: every row is zeros, so a
// picture of 8000 x 8000 is a few kilobytes on disk and 256 MB decoded.
Bytes palette_png(std::uint32_t side, Rgba colour) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  for (int i = 0; i < 2; ++i)
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<std::uint8_t>(side >> s));
  header.insert(header.end(), {1, 3, 0, 0, 0});  // one bit a pixel, palette
  append_chunk(out, "IHDR", header);
  append_chunk(out, "PLTE",
               {static_cast<std::uint8_t>(colour[0]), static_cast<std::uint8_t>(colour[1]),
                static_cast<std::uint8_t>(colour[2])});
  const Bytes rows(std::size_t{side} * (1 + (side + 7) / 8), 0);  // filter byte 0, index 0
  uLongf size = ::compressBound(static_cast<uLong>(rows.size()));
  Bytes data(size);
  EXPECT_EQ(::compress2(data.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 9), Z_OK);
  data.resize(size);
  append_chunk(out, "IDAT", data);
  append_chunk(out, "IEND", {});
  return out;
}

Rgba colour_of(int i) { return {20 + 20 * i, 200 - 15 * i, (70 * i) % 256, 255}; }

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One picture a slide, "p0.png" to "p9.png".
std::string deck_text_of(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += "---\n\n";
    text += "![Picture " + std::to_string(i) + "](p" + std::to_string(i) + ".png)\n\n";
  }
  return text;
}

// A folder holding the deck of large pictures.
class LargeDeck : public ::testing::Test {
 protected:
  void SetUp() override {
    top = fs::temp_directory_path() / ("tsr-budget-" + std::to_string(::getpid()));
    fs::remove_all(top);
    fs::create_directories(top);
    for (int i = 0; i < kLargeCount; ++i)
      write_file(top / ("p" + std::to_string(i) + ".png"), palette_png(kLargeSide, colour_of(i)));
    std::ofstream(top / "deck.md") << deck_text_of(kLargeCount);
  }
  void TearDown() override { fs::remove_all(top); }

  struct Run {
    int status = -1;
    std::uint64_t peak_bytes = 0;  // the child's peak resident memory
    std::string output;
  };
  // Runs the program with its output in a file and waits for it. The peak
  // counts the pages the child shared with this process when it was
  // forked, so it errs on the high side.
  Run run(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    const fs::path log = top / "child.log";
    std::vector<char*> argv;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      if (!std::freopen(log.c_str(), "w", stdout) || ::dup2(::fileno(stdout), 2) < 0) _exit(126);
      ::execv(program.c_str(), argv.data());
      _exit(127);
    }
    Run result;
    struct rusage usage {};
    int status = 0;
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      result.peak_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    }
    result.output = read_text(log);
    return result;
  }

  fs::path top;
};

constexpr std::uint64_t kMiB = 1 << 20;

// The whole conversion needs only each picture's size: the deck opened and
// converted as `tessarine::open` does, in a child process of this binary
// (the disabled test below).
TEST_F(LargeDeck, HeadlessConversionStaysSmall) {
  const auto run_ = run("/proc/self/exe",
                        {"--gtest_filter=LargeDeckChild.DISABLED_OpensAndConverts", "--gtest_also_run_disabled_tests"},
                        {{"TSR_LARGE_DECK", top.string()}});
  ASSERT_EQ(run_.status, 0) << run_.output;
  EXPECT_NE(run_.output.find("[  PASSED  ] 1 test"), std::string::npos) << run_.output;
  EXPECT_NE(run_.output.find("Converted: 10 slides"), std::string::npos) << run_.output;
  EXPECT_EQ(run_.output.find("not in the asset table"), std::string::npos) << run_.output;
  EXPECT_LT(run_.peak_bytes, 300 * kMiB) << "peak " << run_.peak_bytes / kMiB << " MiB";
  std::printf("headless conversion peaked at %llu MiB\n",
              static_cast<unsigned long long>(run_.peak_bytes / kMiB));
}

// The ten slides rendered one after another, each drawing its own picture,
// in a child process of this test binary (the disabled test below, which
// runs only there).
TEST_F(LargeDeck, RenderingSlideAfterSlideStaysUnderAGigabyte) {
  const auto run_ = run("/proc/self/exe",
                        {"--gtest_filter=LargeDeckChild.DISABLED_RendersEverySlide", "--gtest_also_run_disabled_tests"},
                        {{"TSR_LARGE_DECK", top.string()}});
  ASSERT_EQ(run_.status, 0) << run_.output;
  if (run_.output.find("[  SKIPPED ] 1 test") != std::string::npos && std::getenv("CI") == nullptr)
    GTEST_SKIP() << "the child found no Vulkan device";
  EXPECT_NE(run_.output.find("[  PASSED  ] 1 test"), std::string::npos) << run_.output;
  EXPECT_LT(run_.peak_bytes, 1024 * kMiB) << "peak " << run_.peak_bytes / kMiB << " MiB";
  std::printf("rendering peaked at %llu MiB\n", static_cast<unsigned long long>(run_.peak_bytes / kMiB));
}

struct Converted {
  tsr_model::import::Imported imported;
  tsr_model::deck::Deck deck;
  tsr_deck::Converted converted;
  // Each slide's picture element id.
  std::vector<std::uint64_t> pictures;
};

Converted convert_deck(const std::string& text, PictureTable& table, const PictureFolders& folders,
                       deck_text::Fonts& fonts) {
  Converted out{tsr_model::import::tessarine_markdown(text), {}, {}, {}};
  out.deck = tsr_model::deck::derive(out.imported.editor.blocks());
  for (const auto& slide : out.deck.slides)
    for (const auto& element : slide.elements)
      if (element.path) {
        EXPECT_TRUE(table.load(folders, *element.path)) << *element.path;
        out.pictures.push_back(element.id);
      }
  tsr_deck::layout::ConvertContext context{fonts, table.lookup_function(), false, false};
  out.converted = tsr_deck::convert(out.deck, out.imported.editor.blocks(), out.imported.props, context);
  return out;
}

// Renders each slide of the converted deck after uploading its pictures and
// checks the middle of its picture against the colour it should have.
void render_slides(Converted& deck, PictureTable& table, deck_comp_test::OffscreenDevice& device,
                   const std::vector<int>& order, std::uint64_t largest_held) {
  const std::uint32_t width = 320;
  for (const int i : order) {
    const auto& slide = deck.converted.deck.slides[static_cast<std::size_t>(i)];
    for (const auto& line : table.upload_slide(slide, *device.comp, device.gpu->device(), device.gpu->queue()))
      ADD_FAILURE() << "slide " << i << ": " << line;
    EXPECT_LE(table.held_bytes(), largest_held) << "slide " << i;
    EXPECT_EQ(table.pending_bytes(), 0U) << "slide " << i << ": uploaded pixels stay in the table";
    const auto height = static_cast<std::uint32_t>(std::lround(slide.size.y * width / slide.size.x));
    const auto image = device.gpu->render(*device.comp, slide, width, height);
    ASSERT_TRUE(image) << image.error();
    const auto* element = deck.converted.maps[static_cast<std::size_t>(i)].element(deck.pictures[static_cast<std::size_t>(i)]);
    ASSERT_NE(element, nullptr) << "slide " << i;
    const auto corners = element->corners();
    const float density = deck_comp::offscreen::render_density(width, slide.size.x);
    const auto x = static_cast<std::uint32_t>((corners[0].x + corners[2].x) / 2 * density);
    const auto y = static_cast<std::uint32_t>((corners[0].y + corners[2].y) / 2 * density);
    const auto got = deck_comp_test::pixel(*image, x, y);
    const auto want = colour_of(i);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << "slide " << i << " channel " << c;
  }
}

TEST(LargeDeckChild, DISABLED_OpensAndConverts) {
  const char* folder = std::getenv("TSR_LARGE_DECK");
  ASSERT_NE(folder, nullptr) << "run by LargeDeck.HeadlessConversionStaysSmall";
  const fs::path deck = fs::path(folder) / "deck.md";
  const auto imported = tessarine::open::markdown_deck(deck);
  ASSERT_TRUE(imported) << imported.error();
  std::fputs(tessarine::open::convert(*imported, deck).c_str(), stdout);
}

TEST(LargeDeckChild, DISABLED_RendersEverySlide) {
  const char* folder = std::getenv("TSR_LARGE_DECK");
  ASSERT_NE(folder, nullptr) << "run by LargeDeck.RenderingSlideAfterSlideStaysUnderAGigabyte";
  const fs::path top(folder);
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  PictureTable table;
  auto deck = convert_deck(read_text(top / "deck.md"), table, {std::nullopt, top}, fonts);
  ASSERT_EQ(deck.converted.deck.slides.size(), std::size_t{kLargeCount});
  ASSERT_EQ(deck.pictures.size(), std::size_t{kLargeCount});
  EXPECT_EQ(table.held_bytes(), 0U);
  deck_comp_test::OffscreenDevice device;
  device.open();
  if (!device.gpu) return;
  std::vector<int> order;
  for (int i = 0; i < kLargeCount; ++i) order.push_back(i);
  render_slides(deck, table, device, order, kPictureBudgetBytes);
  device.close();
}

// Small pictures and a small budget: the least recently shown go first,
// from the table and the compositor, and come back decoded again when their
// slide is shown; a slide whose pictures together exceed the budget still
// gets them all.
TEST(PictureBudget, LeastRecentlyShownPicturesGoFirst) {
  const fs::path top = fs::temp_directory_path() / ("tsr-budget-small-" + std::to_string(::getpid()));
  fs::remove_all(top);
  fs::create_directories(top);
  const std::uint64_t picture_bytes = 64 * 64 * 4;
  for (int i = 0; i < 4; ++i)
    write_file(top / ("p" + std::to_string(i) + ".png"), deck_comp_test::flat_png(64, 64, colour_of(i)));
  std::string text = deck_text_of(4);
  text += "---\n\n![All](p0.png)\n\n![All](p1.png)\n\n![All](p2.png)\n";
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  PictureTable table(std::nullopt, 2 * picture_bytes);
  auto deck = convert_deck(text, table, {std::nullopt, top}, fonts);
  ASSERT_EQ(deck.converted.deck.slides.size(), 5U);
  deck_comp_test::OffscreenDevice device;
  device.open();
  if (!device.gpu) {
    fs::remove_all(top);
    return;
  }
  const auto id = [&](int i) { return table.image_id("p" + std::to_string(i) + ".png"); };
  const auto uploaded = [&] {
    std::vector<int> out;
    for (int i = 0; i < 4; ++i)
      if (device.comp->image_frame(id(i))) out.push_back(i);
    return out;
  };
  render_slides(deck, table, device, {0, 1}, 2 * picture_bytes);
  EXPECT_EQ(uploaded(), (std::vector<int>{0, 1}));
  render_slides(deck, table, device, {0, 2}, 2 * picture_bytes);
  EXPECT_EQ(uploaded(), (std::vector<int>{0, 2})) << "picture 1 was the least recently shown";
  render_slides(deck, table, device, {3, 1}, 2 * picture_bytes);
  EXPECT_EQ(uploaded(), (std::vector<int>{1, 3}));

  // The last slide shows three pictures at once.
  const auto& all = deck.converted.deck.slides[4];
  for (const auto& line : table.upload_slide(all, *device.comp, device.gpu->device(), device.gpu->queue()))
    ADD_FAILURE() << line;
  EXPECT_EQ(uploaded(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(table.held_bytes(), 3 * picture_bytes);
  render_slides(deck, table, device, {3}, 2 * picture_bytes);
  EXPECT_EQ(uploaded(), (std::vector<int>{2, 3})) << "the budget holds again at the next slide";

  // A picture whose file went bad since its header was read is not drawn,
  // and says so.
  write_file(top / "p0.png", {'x'});
  const auto lines = table.upload_slide(deck.converted.deck.slides[0], *device.comp, device.gpu->device(),
                                        device.gpu->queue());
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(lines[0].starts_with("image 'p0.png' is not drawn: ")) << lines[0];
  EXPECT_EQ(table.lookup("p0.png"), std::nullopt);
  device.close();
  fs::remove_all(top);
}

}  // namespace
