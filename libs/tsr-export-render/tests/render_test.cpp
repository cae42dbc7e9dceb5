// The offscreen renderer and picture folders: sizes, hidden layers, file
// names and messages, JPEG quality, cancel, and a missing device.
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <thread>

#include "fixture.hpp"

namespace {

using namespace export_test;
namespace render = tsr_export_render::render;
using render::Outcome;

// The red covers 960 of the slide's 1920 units. In a picture 320 wide the edge is at x = 160, so
// samples at 40 and 280 stay well clear of blended pixels.
deck_model::Slide red_left() {
  auto slide = white_slide();
  slide.layers.push_back(solid(0, 0, 960, 1080, deck_model::Color::hex(0xFF0000)));
  return slide;
}

using ExportRender = RendererTest;
using ExportFolders = RendererTest;

// Renders the same slide three times, whole, without its red layer, and whole again, to show that
// hiding a layer affects one call only.
TEST_F(ExportRender, RendersAtTheAskedSizeAndHidesLayers) {
  const auto slide = red_left();
  auto plain = renderer->render(slide, 0, 320, 180);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->width, 320U);
  EXPECT_EQ(plain->height, 180U);
  // Four bytes a pixel with no padding between rows: 320 x 180 x 4 is 230400.
  ASSERT_EQ(plain->bytes.size(), 320U * 180U * 4U);
  EXPECT_EQ(pixel(*plain, 40, 90), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*plain, 280, 90), (std::array<int, 4>{255, 255, 255, 255}));

  const std::vector<deck_model::LayerId> hide{slide.layers[0].id};
  auto hidden = renderer->render_without(slide, 1, 320, 180, hide);
  ASSERT_TRUE(hidden) << hidden.error();
  // The sample that was red is now the white background, so the layer was really left out and not
  // merely made darker.
  EXPECT_EQ(pixel(*hidden, 40, 90), (std::array<int, 4>{255, 255, 255, 255}));

  // An id the slide does not hold changes nothing; the caches were emptied,
  // so the layer is back.
  const std::vector<deck_model::LayerId> unknown{deck_model::LayerId::new_()};
  auto same = renderer->render_without(slide, 2, 320, 180, unknown);
  ASSERT_TRUE(same) << same.error();
  // Compares the whole buffer, so a leftover from the previous render would show anywhere in the
  // picture.
  EXPECT_EQ(same->bytes, plain->bytes);
}

// The id is a fixed readable prefix with the page number added to its 128-bit value; pages of a
// job therefore get different ids and keep the prefix.
TEST_F(ExportRender, RenderIdsSpellTheJobAndCountPages) {
  const auto id = render::render_id(0);
  // The prefix is ten ASCII characters long, hence the first ten bytes.
  EXPECT_EQ(std::string(id.bytes().begin(), id.bytes().begin() + 10), "tsr-export");
  EXPECT_EQ(render::render_id(5).as_u128() - id.as_u128(), 5U);
}

// Checks the one-shot helpers as well as the fixture's renderer, reading the PNG back with libpng.
TEST_F(ExportRender, StillsComeBackAsPngAndJpeg) {
  const auto slide = red_left();
  auto bytes = render::render_png(slide, {}, 96, 54);
  ASSERT_TRUE(bytes) << bytes.error();
  png_image image{};
  // libpng requires the version to be set before the read begins and refuses the image otherwise.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&image, bytes->data(), bytes->size()), 0);
  EXPECT_EQ(image.width, 96U);
  EXPECT_EQ(image.height, 54U);
  // The format is a set of flags, so the alpha bit is masked out instead of comparing the whole
  // value.
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA);
  // Only the header was read. Since the read is never finished, the reader's state has to be
  // released by hand.
  png_image_free(&image);

  auto jpeg = renderer->jpeg(slide, 320, 180, 88);
  ASSERT_TRUE(jpeg) << jpeg.error();
  ASSERT_GE(jpeg->size(), 4U);
  // Every JPEG file opens with the start-of-image marker, the bytes FF D8.
  EXPECT_EQ((*jpeg)[0], 0xFF);
  EXPECT_EQ((*jpeg)[1], 0xD8);

  const std::vector<deck_model::Slide> slides{slide, white_slide()};
  auto many = render::render_many(slides, {}, 64, 36);
  ASSERT_TRUE(many) << many.error();
  ASSERT_EQ(many->size(), 2U);
  // Green tells the slides apart: it is 0 in red and 255 in white, while the red channel is 255 in
  // both. At a width of 64 the red ends at x = 32, so x = 5 lies inside it.
  EXPECT_EQ(pixel((*many)[0], 5, 18)[1], 0);
  EXPECT_EQ(pixel((*many)[1], 5, 18)[1], 255);
}

// One page and three pages cover "image" and "images"; the two cases also cover both file formats.
TEST_F(ExportFolders, CountsImagesInTheMessage) {
  struct Case {
    std::size_t pages;
    bool jpeg;
    std::string message;
  };
  for (const Case& c : {Case{1, false, "Exported 1 image to "}, Case{3, true, "Exported 3 images to "}}) {
    // The two inner folders do not exist yet, so the export has to create the whole path itself.
    const auto folder = scratch("folder-" + std::to_string(c.pages)) / "made" / "here";
    render::RenderJob job;
    for (std::size_t i = 0; i < c.pages; ++i)
      job.pages.push_back({red_left(), std::nullopt, "page-" + std::to_string(i + 1) + (c.jpeg ? ".jpg" : ".png")});
    job.target = render::Images{folder, c.jpeg};
    job.width = 320;
    job.height = 180;
    tsr_export_render::Progress progress;
    const auto outcome = render::run(job, progress);
    EXPECT_EQ(outcome, Outcome::success(c.message + folder.string())) << c.pages;
    // The pair is pages done and pages in total; after a success both equal the page count.
    EXPECT_EQ(progress.progress(), (std::pair<std::uint64_t, std::uint64_t>{c.pages, c.pages}));
    for (std::size_t i = 0; i < c.pages; ++i) {
      const auto bytes = read_all(folder / job.pages[i].name);
      ASSERT_GE(bytes.size(), 8U) << job.pages[i].name;
      if (c.jpeg) {
        // Folders are always quality 92: the file is exactly that encoding.
        auto picture = renderer->render(job.pages[i].slide, i, 320, 180);
        ASSERT_TRUE(picture);
        EXPECT_EQ(bytes, render::jpeg(*picture, 92).value()) << job.pages[i].name;
      } else {
        // The PNG signature has a non-text byte first and then the letters, so the check begins at
        // index 1.
        EXPECT_EQ(bytes[1], 'P');
        EXPECT_EQ(bytes[2], 'N');
      }
    }
  }
}

// One picture that cannot be uploaded must not fail the export: the page is still written and the
// outcome is a success.
TEST_F(ExportFolders, APictureTooLargeForTheDeviceIsLeftOut) {
  const auto folder = scratch("too-large");
  const auto huge = deck_model::AssetId::new_();
  const std::uint32_t width = 70000;  // wider than any device's textures
  render::RenderJob job;
  // A height of one row keeps this cheap: 70000 x 4 is 280000 bytes, yet the width is still over
  // the limit.
  job.images.push_back(deck_comp::ImageData::srgb(huge, width, 1, std::vector<std::uint8_t>(std::size_t{width} * 4, 200)));
  auto slide = white_slide();
  slide.layers.push_back(deck_model::Layer::new_("photo", deck_model::LayerKind::image(huge),
                                                 deck_model::Transform2d::rect(0, 0, 1920, 540)));
  job.pages.push_back({slide, std::nullopt, "only.png"});
  job.target = render::Images{folder, false};
  job.width = 320;
  job.height = 180;
  tsr_export_render::Progress progress;
  EXPECT_EQ(render::run(job, progress), Outcome::success("Exported 1 image to " + folder.string()));
  EXPECT_TRUE(std::filesystem::exists(folder / "only.png"));
}

// Walks through a sequence of pages to pin down which pictures are kept, which are dropped, and
// that a failed decode is remembered.
TEST_F(ExportRender, PicturesFromASourceAreDecodedPageByPageWithinTheBudget) {
  // Five pages, each drawing its own 64 x 64 picture; room for two.
  constexpr std::uint64_t kPicture = 64 * 64 * 4;
  std::vector<deck_model::AssetId> assets;
  for (int i = 0; i < 5; ++i) assets.push_back(deck_model::AssetId::new_());
  // Gives the pages the red values 20, 60, 100, 140 and 180, far enough apart for one pixel to
  // tell which picture was drawn.
  const auto colour = [](std::size_t i) { return static_cast<std::uint8_t>(40 * i + 20); };
  std::vector<deck_model::AssetId> asked;
  render::PictureSource source;
  source.assets = assets;
  // A picture is 16384 bytes and the budget 40960. Two take 32768 and fit; a third would make
  // 49152.
  source.budget = 2 * kPicture + kPicture / 2;
  // The callback records each request and works on this test's local variables, so it may be
  // called only while the test runs.
  source.decode = [&](deck_model::AssetId asset) -> std::expected<deck_comp::ImageData, std::string> {
    asked.push_back(asset);
    const auto i = static_cast<std::size_t>(std::find(assets.begin(), assets.end(), asset) - assets.begin());
    // The picture of page 3 cannot be decoded, which must leave the page rendered without it
    // instead of failing the render.
    if (i == 3) return std::unexpected(std::string("gone"));
    std::vector<std::uint8_t> px(kPicture, 255);
    // Only the red byte of each pixel changes; green, blue and alpha stay at 255, so the picture
    // is opaque.
    for (std::size_t p = 0; p < px.size(); p += 4) px[p] = colour(i);
    return deck_comp::ImageData::srgb(asset, 64, 64, std::move(px));
  };
  renderer->set_pictures(source);
  const auto page = [&](std::size_t i) {
    auto slide = white_slide();
    slide.layers.push_back(deck_model::Layer::new_("photo", deck_model::LayerKind::image(assets[i]),
                                                   deck_model::Transform2d::rect(0, 0, 1920, 1080)));
    return slide;
  };
  struct Case {
    std::size_t page;
    bool decodes;  // asked of the source on this page
    bool drawn;    // the page shows its own picture
  };
  // Using page 0 again makes picture 1 the one unused for longest, so page 2 pushes out 1 and the
  // next page 1 decodes again. Had the first one loaded been dropped, 1 would still be held. Page
  // 3 is asked for once and its failure remembered.
  const Case cases[] = {{0, true, true},  {1, true, true},  {0, false, true}, {2, true, true},
                        {1, true, true},  {3, true, false}, {3, false, false}, {4, true, true}};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE("step " + std::to_string(k) + ", page " + std::to_string(c.page));
    // Cleared at each step, so the size below counts the requests of this page alone.
    asked.clear();
    auto picture = renderer->render(page(c.page), k, 64, 36);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(asked.size(), c.decodes ? 1U : 0U);
    const auto got = pixel(*picture, 32, 18);
    if (c.drawn) {
      // Red may be off by 2 to allow for rounding when the picture is scaled and drawn.
      EXPECT_NEAR(got[0], colour(c.page), 2);
      EXPECT_EQ(got[1], 255);
    } else {
      EXPECT_NE(got, (std::array<int, 4>{colour(c.page), 255, 255, 255})) << "the missing picture";
    }
    EXPECT_LE(renderer->source_bytes(), source.budget);
  }
  EXPECT_LE(renderer->peak_source_bytes(), source.budget);
  // Exactly two pictures at the peak means room is made before the new one is held; dropping the
  // old one afterwards would peak at three.
  EXPECT_EQ(renderer->peak_source_bytes(), 2 * kPicture);
}

// A cancel stops the job between pages: finished files stay and the rest are never written.
TEST_F(ExportFolders, ACancelKeepsEarlierPictures) {
  const auto folder = scratch("cancel");
  render::RenderJob job;
  for (int i = 0; i < 8; ++i) job.pages.push_back({red_left(), std::nullopt, "p" + std::to_string(i) + ".png"});
  job.target = render::Images{folder, false};
  job.width = 640;
  job.height = 360;
  tsr_export_render::Progress progress;
  // Waits until one page is reported done before cancelling, so at least one file exists whatever
  // the speed of the machine.
  std::thread canceller([&] {
    while (progress.progress().first < 1) std::this_thread::yield();
    progress.cancel();
  });
  const auto outcome = render::run(job, progress);
  // Joined before the checks, because the thread uses the local progress object.
  canceller.join();
  EXPECT_EQ(outcome, Outcome::cancelled());
  std::size_t files = 0;
  for (int i = 0; i < 8; ++i) files += std::filesystem::exists(folder / ("p" + std::to_string(i) + ".png")) ? 1 : 0;
  EXPECT_GE(files, 1U);
  // Eight pages give the cancel time to arrive before the last one is written.
  EXPECT_LT(files, 8U);
  // Pages are written in order, so the first one must be among the files kept.
  EXPECT_TRUE(std::filesystem::exists(folder / "p0.png"));
}

// Uses no fixture, since a RendererTest comes with a working renderer and this test needs the
// creation of one to fail.
TEST(ExportNoDevice, FailsAndWritesNothing) {
  // Both names of the loader's driver list: the newer one wins.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES"}) {
    const char* old = std::getenv(name);
    // An empty optional means the variable was not set at all, which must be restored by unsetting
    // it and not by an empty value.
    saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, "/nonexistent/no-driver.json", 1);
  }
  const auto folder = scratch("nodevice");
  render::RenderJob job;
  job.pages.push_back({white_slide(), std::nullopt, "a.png"});
  job.target = render::Pdf{folder / "deck.pdf", "Deck"};
  tsr_export_render::Progress progress;
  const auto outcome = render::run(job, progress);
  // The environment is put back before any check, so later tests in the same process find their
  // driver even if this one fails.
  for (const auto& [name, value] : saved) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  EXPECT_EQ(outcome.kind, Outcome::Kind::Failure);
  // The text in brackets is the cause and differs between machines, so only the fixed start and
  // the closing bracket are compared.
  EXPECT_TRUE(outcome.message.starts_with("no graphics device to render with (")) << outcome.message;
  EXPECT_TRUE(outcome.message.ends_with(")")) << outcome.message;
  // An empty folder rules out the working file as well as the PDF.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
