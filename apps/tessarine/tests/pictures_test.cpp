// The headless picture table: where bytes come from, asset ids, decoding
// limits and the entries a load leaves behind.
#include "tessarine/pictures.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "deck_comp/gpu.hpp"
#include "offscreen_fixture.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tessarine::pictures;
using Bytes = std::vector<std::uint8_t>;

// Rows are packed tightly, four bytes a pixel, so 16 x 8 gives 512 bytes. The colour is the same
// one `png_of` paints, which the pixel checks further down expect to read back.
Bytes flat_rgba(std::uint32_t w, std::uint32_t h) {
  Bytes rgba;
  rgba.reserve(std::size_t{w} * h * 4);
  for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {200, 30, 60, 255});
  return rgba;
}

// A real, decodable PNG in the colour the render tests look for. For a file whose header alone
// matters, `png_header_only` avoids having to encode the pixels.
Bytes png_of(std::uint32_t w, std::uint32_t h) { return deck_comp_test::flat_png(w, h, {200, 30, 60, 255}); }

// Starting with a null buffer and size 0 lets TurboJPEG allocate the output, which is why it goes
// back through `tjFree` and is copied into `out` first. The pitch of 0 means rows follow each
// other without padding. JPEG is lossy, so the tests compare these pictures by size and not by
// colour.
Bytes jpeg_of(int w, int h) {
  const Bytes rgba = flat_rgba(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  tjhandle handle = tjInitCompress();
  unsigned char* data = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(handle, rgba.data(), w, 0, h, TJPF_RGBA, &data, &size, TJSAMP_444, 95, 0),
            0);
  Bytes out(data, data + size);
  tjFree(data);
  tjDestroy(handle);
  return out;
}

// The checksum PNG puts at the end of each chunk, worked out bit by bit without a table. It starts
// from all ones and is inverted at the end; a decoder that checks it would reject the header
// before it ever judged the size.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffU;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // `0U - (crc & 1U)` is a mask without a branch: a low bit of 1 wraps to all ones and the
    // polynomial is mixed in, while a low bit of 0 gives 0 and the value is only shifted.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

// A PNG with a valid header chunk claiming w x h and an empty data chunk:
// only a decoder that checks the header before the data refuses it for
// its size.
Bytes png_header_only(std::uint32_t w, std::uint32_t h) {
  // The last four bytes are the length of the header chunk's data: 4 for the width, 4 for the
  // height and 5 for the format, 13 in all. The length counts neither the chunk type nor the
  // checksum.
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  const auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  // The checksum covers the type and the data but not the length, so the start is marked after the
  // length has been written.
  const std::size_t type_at = out.size();
  out.insert(out.end(), {'I', 'H', 'D', 'R'});
  be32(w);
  be32(h);
  out.insert(out.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  be32(crc32(out.data() + type_at, out.size() - type_at));
  // Both chunks have length 0, so their checksum covers the four type bytes alone. The argument is
  // computed before `be32` appends anything, so the last four bytes of `out` are still the type at
  // that point.
  for (const char* type : {"IDAT", "IEND"}) {  // empty: no pixel data at all
    be32(0);
    out.insert(out.end(), type, type + 4);
    be32(crc32(out.data() + out.size() - 4, 4));
  }
  return out;
}

// Gives each test its own tree with an asset root, a deck folder that has an `assets` folder, and
// a place that belongs to neither. Tests write their files with `write` and pass `folders()` to
// the code under test.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart, and the test name does
    // so for tests within one process.
    top = fs::temp_directory_path() /
          ("tsr-pictures-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached `TearDown`, and a later process can get the same id, so
    // leftovers are cleared before the tree is built.
    fs::remove_all(top);
    for (const char* dir : {"root", "deck/assets/sub", "outside"})
      fs::create_directories(top / dir);
  }
  void TearDown() override { fs::remove_all(top); }

  // The path is relative to `top`, and its parent folder must be one that `SetUp` made, since
  // opening a stream creates a file but no folders.
  void write(const fs::path& relative, const Bytes& bytes) const {
    std::ofstream out(top / relative, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // The asset root comes first and the deck's folder second; either may be `nullopt`, as the last
  // checks of the next test show.
  PictureFolders folders() const { return {top / "root", top / "deck"}; }

  fs::path top;
};

TEST_F(Folders, BytesComeFromTheRootTheDeckAndItsAssetsAndNowhereElse) {
  // Each file holds a different letter, so the byte that comes back tells which of the files was
  // read, for instance 'r' and not 'd' for the name that exists in both folders.
  write("root/shared.png", {'r'});
  write("deck/shared.png", {'d'});
  write("deck/mine.png", {'m'});
  write("deck/assets/sub/kept.png", {'a'});
  write("outside/secret.png", {'s'});
  // Both links have harmless names inside allowed folders, so only a check of where the link leads
  // can refuse them. The second leads from `assets` up into the deck's folder, which is itself
  // readable by another path.
  fs::create_symlink(top / "outside" / "secret.png", top / "deck" / "link.png");
  fs::create_symlink(top / "deck" / "mine.png", top / "deck" / "assets" / "inner.png");
  struct Case {
    std::string path;
    // The single byte the file should hold, or `nullopt` when the path must give nothing, be it
    // refused or not found.
    std::optional<char> want;
  };
  const Case cases[] = {
      {"shared.png", 'r'},  // the asset root first
      {"mine.png", 'm'},
      {"./mine.png", 'm'},
      {"sub/kept.png", 'a'},
      {"assets/sub/kept.png", 'a'},
      {"../outside/secret.png", std::nullopt},
      {"sub/../../mine.png", std::nullopt},  // no ".." at all, even one that stays inside
      {"link.png", std::nullopt},            // a link out of the folder
      {"inner.png", std::nullopt},           // out of "assets", even into the deck's folder
      {(top / "outside" / "secret.png").string(), std::nullopt},
      {"https://example.com/a.png", std::nullopt},
      {"missing.png", std::nullopt},
      {"sub", std::nullopt},  // a folder
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto bytes = image_file(folders(), c.path);
    // This has to be an assertion that stops the test: the comparison below reads `*c.want`, which
    // is only there when both sides agree that there is a file.
    ASSERT_EQ(bytes.has_value(), c.want.has_value()) << c.path;
    if (bytes) {
      EXPECT_EQ(*bytes, Bytes{static_cast<std::uint8_t>(*c.want)}) << c.path;
    }
  }
  // Without a deck file only the asset root counts.
  EXPECT_FALSE(image_file({top / "root", std::nullopt}, "mine.png"));
  // With no asset root the same name falls through to the deck's own copy.
  EXPECT_TRUE(image_file({std::nullopt, top / "deck"}, "shared.png"));
}

// An id depends on the optional number and the path together. Having no number is different from
// having the number 0, and the table has to derive its ids just as the free function does.
TEST(PictureIds, OnePathOneIdPerSession) {
  EXPECT_EQ(image_id(std::nullopt, "a.png"), image_id(std::nullopt, "a.png"));
  EXPECT_NE(image_id(std::nullopt, "a.png"), image_id(std::nullopt, "b.png"));
  EXPECT_NE(image_id(7, "a.png"), image_id(8, "a.png"));
  EXPECT_NE(image_id(std::nullopt, "a.png"), image_id(0, "a.png"));
  // Pins the exact text that is hashed, so a change to the scheme fails here even if the ids stay
  // distinct.
  EXPECT_EQ(image_id(7, "pics/a.png"),
            deck_model::AssetId::from_u128(deck_model::hash::stable_id("tsr-image:7:pics/a.png")));
  EXPECT_EQ(PictureTable(7).image_id("x.png"), image_id(7, "x.png"));
}

// Writes one file for each way a load can go, loads them all, then asks for pixels and loads
// again. `held_bytes` is the witness throughout: it is 0 after the loads, grows with each first
// call to `pixels` and stays put on repeats.
TEST_F(Folders, LoadReadsOnceAndRefusedPicturesLeaveAnEmptyEntry) {
  const Bytes png = png_of(40, 30);
  write("deck/flat.png", png);
  write("deck/photo.jpg", jpeg_of(16, 8));
  write("deck/cut.png",
        Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)));
  const Bytes jpeg = jpeg_of(16, 8);
  // Twenty bytes cannot hold the two-byte start marker and a complete frame header for three
  // components, which takes 19, so the picture's size cannot be read from what is left.
  write("deck/cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 20));
  // Only 90000 pixels in all, so it is the side of 9000, above the limit of 8192, that gets it
  // refused. The next file is the reverse case.
  write("deck/wide.png", png_of(9000, 10));
  write("deck/huge.png", png_header_only(8192, 8000));  // 65.5M pixels, each side allowed
  write("deck/notes.png", {'h', 'e', 'l', 'l', 'o'});
  const auto text = [](std::string_view t) { return Bytes(t.begin(), t.end()); };
  // The width is fractional on purpose: 30.5 rounds up to 31 columns while the rect covers 30,
  // which leaves a last column that the pixel checks below look at.
  write("deck/drawing.svg", text("<svg xmlns='http://www.w3.org/2000/svg' width='30.5' height='12'>"
                                 "<rect width='30' height='12' fill='#1e90ff'/></svg>"));
  write("deck/empty.svg", text("<svg xmlns='http://www.w3.org/2000/svg' width='30' height='12'><g/></svg>"));
  write("deck/script.svg", text("<svg xmlns='http://www.w3.org/2000/svg'><script/><rect width='1' height='1'/></svg>"));
  // An oversized SVG is scaled down where an oversized PNG is refused: 10000 x 5000 times 0.4096
  // gives 4096 x 2048.
  write("deck/huge.svg", text("<svg xmlns='http://www.w3.org/2000/svg' width='10000' height='5000'>"
                              "<rect width='10' height='10'/></svg>"));
  struct Case {
    std::string path;
    // Width and height the load should report, or `nullopt` when it must refuse the picture.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  const Case cases[] = {
      {"flat.png", std::pair{40U, 30U}}, {"photo.jpg", std::pair{16U, 8U}},
      {"cut.png", std::nullopt},         {"cut.jpg", std::nullopt},
      {"wide.png", std::nullopt},        {"huge.png", std::nullopt},
      {"notes.png", std::nullopt},       {"absent.png", std::nullopt},
      // An SVG's size is the one it rasterises to: rounded up, the longer
      // side at most 4096 pixels.
      {"drawing.svg", std::pair{31U, 12U}}, {"huge.svg", std::pair{4096U, 2048U}},
      {"empty.svg", std::nullopt},          {"script.svg", std::nullopt},
  };
  PictureTable table(3);
  for (const auto& c : cases) {
    const auto info = table.load(folders(), c.path);
    ASSERT_EQ(info.has_value(), c.size.has_value()) << c.path;
    // A refused path must leave an entry too, because that entry is what keeps the second round of
    // loads below from trying the file again.
    ASSERT_TRUE(table.images().contains(c.path)) << c.path << ": every path tried has an entry";
    if (!info) {
      EXPECT_EQ(placeholder_warning(c.path),
                "image '" + c.path + "' is not in the asset table: placeholder");
      continue;
    }
    EXPECT_EQ(info->asset, table.image_id(c.path)) << c.path;
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma inside them would split the macro's arguments.
    EXPECT_EQ((std::pair{info->width, info->height}), *c.size) << c.path;
    EXPECT_EQ(table.image_size(info->asset), c.size) << c.path;
    EXPECT_EQ(table.lookup(c.path), info) << c.path;
  }
  // The converter reaches the table through this function object, so it has to agree with `lookup`
  // for loaded and for refused paths alike.
  const auto lookup = table.lookup_function();
  EXPECT_EQ(lookup("photo.jpg"), table.lookup("photo.jpg"));
  EXPECT_EQ(lookup("cut.png"), std::nullopt);
  EXPECT_EQ(table.held_bytes(), 0U) << "loading reads the headers only";
  // The first request for pixels is what decodes the file, taking `held_bytes` from 0 to 40 * 30 *
  // 4 = 4800.
  const auto flat = table.pixels(table.image_id("flat.png"));
  ASSERT_TRUE(flat) << flat.error();
  EXPECT_EQ(flat->asset, table.image_id("flat.png"));
  EXPECT_EQ((*flat->bytes)[0], 200);
  EXPECT_EQ((*flat->bytes)[2], 60);
  EXPECT_EQ(table.held_bytes(), 40U * 30U * 4U);
  EXPECT_FALSE(table.pixels(table.image_id("cut.png"))) << "a refused path has no pixels";
  const auto drawing = table.pixels(table.image_id("drawing.svg"));
  ASSERT_TRUE(drawing) << drawing.error();
  EXPECT_EQ(drawing->width, 31U);
  EXPECT_EQ(drawing->height, 12U);
  EXPECT_EQ(std::vector<std::uint8_t>(drawing->bytes->begin(), drawing->bytes->begin() + 4),
            (std::vector<std::uint8_t>{0x1e, 0x90, 0xff, 255}));
  // Column 30 of the first row starts at byte 120, so byte 123 is its alpha and byte 122 its blue.
  // A transparent pixel still needs a fitting colour, since a sampler that blends neighbours would
  // otherwise draw a dark fringe along the edge.
  EXPECT_EQ((*drawing->bytes)[30 * 4 + 3], 0) << "the last column is outside the rect";
  EXPECT_EQ((*drawing->bytes)[30 * 4 + 2], 0xff) << "and takes the rect's colour";
  // The drawing adds 31 * 12 * 4 = 1488 bytes to the 4800 of the first picture, 6288 in all.
  EXPECT_EQ(table.held_bytes(), 40U * 30U * 4U + 31U * 12U * 4U);
  // Asking again for decoded pixels must not count them twice; the total is compared again after
  // the second round of loads.
  ASSERT_TRUE(table.pixels(table.image_id("drawing.svg")));

  // A second load reads nothing: a new file under a failed path stays
  // unseen, and the decoded ones are not decoded again.
  write("deck/absent.png", png);
  // The expected sizes are unchanged, including `nullopt` for "absent.png", although that file now
  // exists and is a valid picture.
  for (const auto& c : cases)
    EXPECT_EQ(table.load(folders(), c.path).has_value(), c.size.has_value()) << c.path;
  // Compares where the pixels are and not what they are: a fresh decode would have equal contents
  // at another address.
  EXPECT_EQ(table.pixels(table.image_id("flat.png"))->bytes, flat->bytes) << "same pixels, not a new decode";
  EXPECT_EQ(table.held_bytes(), 40U * 30U * 4U + 31U * 12U * 4U);
  EXPECT_EQ(table.lookup("never tried"), std::nullopt);
}

// Calls the decoder directly because `load` only says whether it worked, while the limits are told
// apart by the error text. The header-only file has no pixel data, so getting the size message for
// it proves the size was judged first.
TEST(DecodeImage, SizeLimitsAreJudgedFromTheHeader) {
  const auto id = image_id(std::nullopt, "p.png");
  struct Case {
    std::string name;
    Bytes bytes;
    std::string error;
  };
  const std::vector<Case> cases{
      {"too many pixels", png_header_only(8192, 8000),
       "PNG: the picture is 8192 x 8000 pixels, more than 64000000 in all"},
      {"too wide", png_of(9000, 10),
       "PNG: the picture is 9000 x 10 pixels, larger than 8192 on a side"},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_image(id, c.bytes);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error(), c.error) << c.name;
  }
  // Within the limits the same header-only file fails later, for its data.
  const auto allowed = decode_image(id, png_header_only(8192, 10));
  // 8192 x 10 also shows that a side of exactly 8192 is allowed, the limit being for sides larger
  // than that.
  ASSERT_FALSE(allowed);
  EXPECT_FALSE(allowed.error().starts_with("PNG: the picture is")) << allowed.error();
}

// Stores decoded pictures without any file or folder. The second one has to take over the size,
// the pixels and the byte count of the first, so the table holds 8 bytes and not 4 + 8 = 12.
TEST(PictureTable, StoreImageReplacesTheEntry) {
  PictureTable table;
  const auto id = table.image_id("a.png");
  table.store_image("a.png", deck_comp::ImageData::srgb(id, 1, 1, {1, 2, 3, 4}));
  table.store_image("a.png", deck_comp::ImageData::srgb(id, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(table.lookup("a.png"), (tsr_deck::ImageInfo{id, 2, 1}));
  ASSERT_TRUE(table.pixels(id));
  EXPECT_EQ(table.pixels(id)->width, 2U);
  EXPECT_EQ(table.held_bytes(), 8U) << "the first pixels are let go";
  // Storing `nullopt` keeps the path but drops its picture: `images()` still contains it, while
  // the lookups by path and by id find nothing, the same state a refused load leaves.
  table.store_image("a.png", std::nullopt);
  EXPECT_EQ(table.lookup("a.png"), std::nullopt);
  EXPECT_TRUE(table.images().contains("a.png"));
  EXPECT_EQ(table.image_size(id), std::nullopt);
}

// A folder tree with an offscreen GPU (lavapipe, validation layer on) and a
// compositor for it; any validation message fails the test.
class OffscreenFolders : public Folders {
 protected:
  // The folders come first and the device second, and `TearDown` undoes them in the reverse order.
  void SetUp() override {
    Folders::SetUp();
    device.open();
    // The pointers are borrowed from `device` and are good until `close()` in `TearDown`. They
    // stay null when opening gave no device.
    gpu = device.gpu ? &*device.gpu : nullptr;
    comp = device.comp ? &*device.comp : nullptr;
  }
  void TearDown() override {
    device.close();
    Folders::TearDown();
  }
  // Has to run before the slide is rendered, because loading a picture sends nothing to the
  // compositor. Each line returned names a problem with a picture and becomes a failure of its own
  // without ending the test.
  void upload(PictureTable& table, const deck_model::Slide& slide) {
    for (const auto& line : table.upload_slide(slide, *comp, gpu->device(), gpu->queue()))
      ADD_FAILURE() << line;
  }

  // Owns the GPU and the compositor that the two pointers below refer to.
  deck_comp_test::OffscreenDevice device;
  deck_comp::offscreen::Gpu* gpu = nullptr;
  deck_comp::compositor::Compositor* comp = nullptr;
};

using deck_comp_test::pixel;

// The table's pixels reach the screen: uploaded under the table's id, an
// image layer naming that id draws the picture.
TEST_F(OffscreenFolders, StoredPicturesUploadAndDraw) {
  // Written under `assets` but loaded by its bare name, so the test also goes through the search
  // of that folder.
  write("deck/assets/flat.png", png_of(8, 6));
  PictureTable table;
  const auto info = table.load(folders(), "flat.png");
  ASSERT_TRUE(info);
  deck_model::Slide slide = deck_model::Slide::new_("pictures");
  // The slide is as large as the target rendered below, 64 x 36, so one slide unit is one pixel
  // and the coordinates can be compared directly.
  slide.size = {64, 36};
  slide.background = deck_model::Color::rgba(1, 1, 1, 1);
  // The rectangle starts at (16, 8) and is 32 x 20, so it ends at (48, 28). Its centre is (32,
  // 18), the pixel read below, and (4, 4) lies outside it.
  slide.layers = {deck_model::Layer::new_("picture", deck_model::LayerKind::image(info->asset),
                                          deck_model::Transform2d::rect(16, 8, 32, 20))};
  EXPECT_FALSE(comp->image_frame(info->asset)) << "nothing is uploaded before a slide needs it";
  upload(table, slide);
  EXPECT_TRUE(comp->image_frame(info->asset));
  EXPECT_EQ(table.pending_bytes(), 0U) << "uploaded pixels are not kept in the table";
  // The 192 bytes still count as held although none are pending: the total goes on including a
  // picture after its pixels have moved to the compositor.
  EXPECT_EQ(table.held_bytes(), 8U * 6U * 4U);
  const auto image = gpu->render(*comp, slide, 64, 36);
  ASSERT_TRUE(image) << image.error();
  const auto centre = pixel(*image, 32, 18);
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(centre[c], (std::array{200, 30, 60, 255})[c], 1) << "channel " << c;
  EXPECT_EQ(pixel(*image, 4, 4), (std::array{255, 255, 255, 255})) << "outside the picture";
}

// Pixel rectangle [x0, x1) x [y0, y1) of a read-back image.
struct Region {
  // The right and bottom edges are not part of the region. `area` needs x1 >= x0 and y1 >= y0, as
  // the subtractions are unsigned, and it widens before multiplying so that the product is not cut
  // to 32 bits.
  std::uint32_t x0, y0, x1, y1;
  std::uint64_t area() const { return std::uint64_t{x1 - x0} * (y1 - y0); }
};

// Lets the failure messages below print a region with its coordinates.
std::ostream& operator<<(std::ostream& out, const Region& r) {
  return out << "(" << r.x0 << ", " << r.y0 << ") to (" << r.x1 << ", " << r.y1 << ")";
}

// Pixels of the region further than the tolerance from the colour in some
// channel.
std::uint64_t off_colour(const deck_comp::offscreen::RgbaImage& image, Region r,
                         std::array<int, 4> want, int tolerance) {
  // An empty region gives 0, the same answer as a perfect match. Callers that expect 0 therefore
  // need to know that their region holds pixels, which is why several of them assert its bounds
  // first.
  std::uint64_t count = 0;
  for (std::uint32_t y = r.y0; y < r.y1; ++y)
    for (std::uint32_t x = r.x0; x < r.x1; ++x) {
      const auto p = pixel(image, x, y);
      bool near = true;
      // All four channels, alpha included, must be within the tolerance. A pixel counts once,
      // however many of its channels are off.
      for (int c = 0; c < 4; ++c) near = near && std::abs(p[c] - want[c]) <= tolerance;
      count += near ? 0 : 1;
    }
  return count;
}

constexpr std::array<int, 4> kWhite{255, 255, 255, 255};

// A Markdown deck with one element of each drawn kind, all the way to
// pixels: the picture it names loaded from the deck's folder, converted
// with the table's picture lookup, its text rasterized and the slide read
// back.
TEST_F(OffscreenFolders, MarkdownDeckRendersToPixels) {
  write("deck/flat.png", png_of(160, 90));
  auto imported = tsr_model::import::tessarine_markdown(
      // Six elements overflow the slide at full size.
      "*** :: autoscale: true\n\n"
      "# Quarterly results\n\n"
      "Some text on the first slide.\n\n"
      "- Revenue\n  - Up four percent\n- Costs\n\n"
      "| Region | Q1 | Q2 |\n| --- | --- | --- |\n| North | 12 | 19 |\n| South | 7 | 9 |\n\n"
      "```python\ndef total(a, b):\n    s = a + b\n    return s\n\nx = total(1, 2)\n"
      "print(x)\n```\n\n"
      "![Flat](flat.png)\n");
  EXPECT_TRUE(imported.warnings.empty());
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  ASSERT_EQ(deck.slides.size(), 1U);
  using Kind = tsr_model::deck::ElementKind;
  // Keyed by kind, so two elements of one kind would share an entry. The check for six entries
  // therefore proves that six different kinds were found, and the frame lookups below can rely on
  // finding an id for each.
  std::map<Kind::Tag, std::uint64_t> ids;
  PictureTable table;
  for (const auto& element : deck.slides[0].elements) {
    ids[element.kind.tag] = element.id;
    if (element.path) {
      EXPECT_TRUE(table.load(folders(), *element.path)) << *element.path;
    }
  }
  ASSERT_EQ(ids.size(), 6U) << "heading, paragraph, list, table, code and picture";

  // Leaves the system's fonts out, so that the layout does not vary with what is installed on the
  // machine.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  // The pictures have to be loaded by now: the converter gets their ids and sizes through this
  // lookup, and a path without a picture ends in a warning and a placeholder.
  tsr_deck::layout::ConvertContext context{fonts, table.lookup_function(), false, false};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  for (const auto& warning : converted.warnings)
    ADD_FAILURE() << "conversion warning: " << warning.display();
  ASSERT_EQ(converted.deck.slides.size(), 1U);
  ASSERT_EQ(converted.maps.size(), 1U);
  const deck_model::Slide& slide = converted.deck.slides[0];

  const std::uint32_t width = 960;
  // Follows the slide's proportions, so nothing is stretched: a 16:9 slide gives 540 rows for 960
  // columns.
  const auto height = static_cast<std::uint32_t>(std::lround(slide.size.y * width / slide.size.x));
  // Target pixels for each slide unit. The text is rasterised at this density, and `frame_of` uses
  // it to turn slide coordinates into pixels.
  const float density = deck_comp::offscreen::render_density(width, slide.size.x);
  // The compositor needs both inputs before it renders: the pictures from the table here, then the
  // text that `feed_slide` rasterises into it.
  upload(table, slide);
  deck_text::VectorRasterizer rasterizer{fonts};
  rasterizer.begin_frame();
  ASSERT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, density));
  EXPECT_TRUE(rasterizer.warnings().empty());
  const auto first = gpu->render(*comp, slide, width, height);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(comp->warnings().empty());
  // Nothing is uploaded or fed in between, so the second render has to work from what the
  // compositor already holds and give the same bytes.
  const auto second = gpu->render(*comp, slide, width, height);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(first->bytes == second->bytes)
      << "a second render of the same slide read other bytes";

  for (const auto& [x, y] :
       {std::pair{0U, 0U}, {width - 1, 0U}, {0U, height - 1}, {width - 1, height - 1}})
    EXPECT_EQ(pixel(*first, x, y), kWhite) << "corner (" << x << ", " << y << ")";

  // An element's frame in target pixels, from the slide map.
  const auto frame_of = [&](Kind::Tag tag) -> std::optional<Region> {
    const auto* element = converted.maps[0].element(ids[tag]);
    if (element == nullptr) return std::nullopt;
    const auto corners = element->corners();
    // Rounds to the nearest pixel and clamps to the image, so a frame reaching past the slide
    // still gives a region that can be read. The limit itself is allowed because the right and
    // bottom edges are exclusive.
    const auto to_px = [&](float v, std::uint32_t limit) {
      return static_cast<std::uint32_t>(
          std::clamp(std::lround(v * density), 0L, static_cast<long>(limit)));
    };
    return Region{to_px(corners[0].x, width), to_px(corners[0].y, height),
                  to_px(corners[2].x, width), to_px(corners[2].y, height)};
  };

  const auto heading = frame_of(Kind::Headline);
  ASSERT_TRUE(heading);
  // The frame must hold pixels, and the 12 rows above it make room for the margin check, which
  // starts 10 rows higher; with fewer than 10 the unsigned subtraction would wrap.
  ASSERT_TRUE(heading->x1 > heading->x0 && heading->y1 > heading->y0 && heading->y0 >= 12)
      << "heading frame " << *heading;
  const std::uint64_t inked = off_colour(*first, *heading, kWhite, 8);
  // More than a twentieth of the frame must be inked: in a frame of 10000 pixels, at least 501.
  // Multiplying the count avoids the rounding of a division.
  EXPECT_GT(inked * 20, heading->area()) << inked << " ink pixels in the heading's frame";
  EXPECT_EQ(off_colour(*first, {heading->x0, heading->y0 - 10, heading->x1, heading->y0 - 2},
                       kWhite, 8),
            0U)
      << "ink in the margin above the heading";

  // Each text-bearing element draws something inside its own frame.
  for (const auto tag : {Kind::Paragraph, Kind::List, Kind::Table}) {
    const auto frame = frame_of(tag);
    ASSERT_TRUE(frame) << Kind(tag).title();
    const std::uint64_t drawn = off_colour(*first, *frame, kWhite, 8);
    // A looser bound than the heading's, more than one pixel in a hundred, enough to tell drawn
    // text from an empty frame.
    EXPECT_GT(drawn * 100, frame->area())
        << Kind(tag).title() << ": " << drawn << " ink pixels in " << *frame;
  }

  const auto picture = frame_of(Kind::Image);
  ASSERT_TRUE(picture);
  const std::uint32_t cx = (picture->x0 + picture->x1) / 2, cy = (picture->y0 + picture->y1) / 2;
  // Keeps the 6 x 6 square around the centre inside the image on all four sides.
  ASSERT_TRUE(cx >= 3 && cy >= 3 && cx + 3 < width && cy + 3 < height) << *picture;
  EXPECT_EQ(off_colour(*first, {cx - 3, cy - 3, cx + 3, cy + 3}, {200, 30, 60, 255}, 1), 0U)
      << "the picture's centre reads " << ::testing::PrintToString(pixel(*first, cx, cy));

  // The code lines are short: the right third of the block is its panel,
  // away from the rounded corners too.
  const auto code = frame_of(Kind::Code);
  ASSERT_TRUE(code);
  const std::uint32_t inset = 10;
  // For a block from x = 100 to 700 this reads 500 to 690: the last third, less the inset of 10 at
  // the right edge.
  const Region panel{code->x1 - (code->x1 - code->x0) / 3, code->y0 + inset, code->x1 - inset,
                     code->y1 - inset};
  // Without this a block too small for the inset could give an empty panel, and the colour check
  // would pass without reading a pixel.
  ASSERT_TRUE(panel.x1 > panel.x0 && panel.y1 > panel.y0) << "code frame " << *code;
  EXPECT_EQ(off_colour(*first, panel, {28, 28, 36, 255}, 1), 0U)
      << "the code background " << panel << " reads "
      << ::testing::PrintToString(
             pixel(*first, (panel.x0 + panel.x1) / 2, (panel.y0 + panel.y1) / 2));
}

// A picture masked by an ellipse: the compositor shows it only inside the
// ellipse, the frame's corners keep the slide's white.
TEST_F(OffscreenFolders, MarkdownPictureMaskedByAnEllipse) {
  write("deck/flat.png", png_of(160, 90));
  auto imported = tsr_model::import::tessarine_markdown(":: mask: ellipse\n![Flat](flat.png)\n");
  EXPECT_TRUE(imported.warnings.empty());
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  ASSERT_EQ(deck.slides.size(), 1U);
  // The mask line belongs to the picture and does not make an element of its own.
  ASSERT_EQ(deck.slides[0].elements.size(), 1U);
  const auto& element = deck.slides[0].elements[0];
  ASSERT_TRUE(element.path);
  PictureTable table;
  ASSERT_TRUE(table.load(folders(), *element.path));
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{fonts, table.lookup_function(), false, false};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  for (const auto& warning : converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.display();
  const deck_model::Slide& slide = converted.deck.slides.at(0);
  // Checks the converter's part separately, so a mask that never became a layer is told apart from
  // one the compositor drew wrongly.
  ASSERT_TRUE(std::ranges::any_of(slide.layers, [](const auto& l) { return l.name == "masked"; }));
  const auto* entry = converted.maps.at(0).element(element.id);
  ASSERT_NE(entry, nullptr);

  const std::uint32_t width = 960, height = 540;
  const float density = deck_comp::offscreen::render_density(width, slide.size.x);
  upload(table, slide);
  deck_text::VectorRasterizer rasterizer{fonts};
  rasterizer.begin_frame();
  ASSERT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, density));
  const auto image = gpu->render(*comp, slide, width, height);
  ASSERT_TRUE(image) << image.error();
  deck_comp_test::keep(*image, "masked-picture");
  EXPECT_TRUE(comp->warnings().empty());
  const auto corners = entry->corners();
  const float x0 = corners[0].x, y0 = corners[0].y, x1 = corners[2].x, y1 = corners[2].y;
  // Turns a position given as fractions of the picture's frame into a target pixel: (0, 0) is its
  // top left corner, (1, 1) its bottom right and (0.5, 0.5) its centre.
  const auto at = [&](float fx, float fy) {
    return std::pair{static_cast<std::uint32_t>(std::lround((x0 + fx * (x1 - x0)) * density)),
                     static_cast<std::uint32_t>(std::lround((y0 + fy * (y1 - y0)) * density))};
  };
  const auto [cx, cy] = at(0.5F, 0.5F);
  EXPECT_EQ(off_colour(*image, {cx - 2, cy - 2, cx + 3, cy + 3}, {200, 30, 60, 255}, 1), 0U)
      << "the centre reads " << ::testing::PrintToString(pixel(*image, cx, cy));
  // Inside the frame's corner, outside the ellipse.
  const auto [kx, ky] = at(0.06F, 0.06F);
  // At 0.06 the point is 0.44 from the centre on both axes, 0.88 of the half-width and
  // half-height. For an ellipse filling the frame, 0.88² + 0.88² is about 1.55, above 1 and so
  // outside, while an unmasked picture would cover it.
  EXPECT_EQ(off_colour(*image, {kx - 1, ky - 1, kx + 2, ky + 2}, kWhite, 1), 0U)
      << "the corner reads " << ::testing::PrintToString(pixel(*image, kx, ky));
}

// An SVG picture of a Markdown deck converts like any other and draws its
// artwork.
TEST_F(OffscreenFolders, MarkdownSvgPicturesDraw) {
  // The viewBox is scaled by ten on both axes, so the circle sits in the middle of the 160 x 90
  // picture with a radius of 30 pixels.
  const std::string source =
      "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='90' viewBox='0 0 16 9'>"
      "<rect width='16' height='9' fill='#1e90ff'/><circle cx='8' cy='4.5' r='3' fill='#ffd700'/></svg>";
  write("deck/assets/drawing.svg", Bytes(source.begin(), source.end()));
  auto imported = tsr_model::import::tessarine_markdown("# Drawing\n\n![Drawing](drawing.svg)\n");
  EXPECT_TRUE(imported.warnings.empty());
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  ASSERT_EQ(deck.slides.size(), 1U);
  PictureTable table;
  std::optional<std::uint64_t> picture_id;
  for (const auto& element : deck.slides[0].elements)
    if (element.path) {
      // Kept so that the picture's frame can be found in the slide map after the conversion.
      picture_id = element.id;
      const auto info = table.load(folders(), *element.path);
      ASSERT_TRUE(info) << *element.path;
      EXPECT_EQ(info->width, 160U);
      EXPECT_EQ(info->height, 90U);
    }
  ASSERT_TRUE(picture_id);
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{fonts, table.lookup_function(), false, false};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  for (const auto& warning : converted.warnings) {
    // Any warning fails the test on the next line; this check adds a separate failure when the
    // picture was replaced by a placeholder.
    EXPECT_EQ(warning.display().find("placeholder"), std::string::npos) << warning.display();
    ADD_FAILURE() << "conversion warning: " << warning.display();
  }
  ASSERT_EQ(converted.deck.slides.size(), 1U);
  const deck_model::Slide& slide = converted.deck.slides[0];
  const std::uint32_t width = 960;
  const auto height = static_cast<std::uint32_t>(std::lround(slide.size.y * width / slide.size.x));
  const float density = deck_comp::offscreen::render_density(width, slide.size.x);
  upload(table, slide);
  deck_text::VectorRasterizer rasterizer{fonts};
  rasterizer.begin_frame();
  ASSERT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, density));
  const auto image = gpu->render(*comp, slide, width, height);
  ASSERT_TRUE(image) << image.error();

  const auto* element = converted.maps[0].element(*picture_id);
  ASSERT_NE(element, nullptr);
  const auto corners = element->corners();
  const auto px = [&](float v) { return static_cast<std::uint32_t>(std::lround(v * density)); };
  const Region box{px(corners[0].x), px(corners[0].y), px(corners[2].x), px(corners[2].y)};
  // `px` does not clamp, so the bounds are checked here. The minimum size keeps the sampled strips
  // from being empty: at 41 x 25 the left one is still 3 columns by 9 rows.
  ASSERT_TRUE(box.x1 > box.x0 + 40 && box.y1 > box.y0 + 24 && box.x1 <= width && box.y1 <= height) << box;
  const std::uint32_t w = box.x1 - box.x0, h = box.y1 - box.y0;
  // The fill near the box's left and right edges, the circle in its middle.
  const std::array<int, 4> blue{0x1e, 0x90, 0xff, 255};
  const std::array<int, 4> gold{0xff, 0xd7, 0x00, 255};
  // The strip runs from a twentieth to an eighth of the width, and the circle only begins at 5/16.
  // In a box 160 wide that is columns 8 to 20, with the circle starting at 50.
  EXPECT_EQ(off_colour(*image, {box.x0 + w / 20, box.y0 + h / 3, box.x0 + w / 8, box.y1 - h / 3}, blue, 2), 0U)
      << "the left of " << box << " reads " << ::testing::PrintToString(pixel(*image, box.x0 + w / 10, box.y0 + h / 2));
  // The mirror image of the left strip. Checking both sides shows that the artwork fills the whole
  // box and is not shifted or cut off.
  EXPECT_EQ(off_colour(*image, {box.x1 - w / 8, box.y0 + h / 3, box.x1 - w / 20, box.y1 - h / 3}, blue, 2), 0U)
      << "the right of " << box;
  EXPECT_EQ(off_colour(*image, {box.x0 + w / 2 - 3, box.y0 + h / 2 - 3, box.x0 + w / 2 + 3, box.y0 + h / 2 + 3},
                       gold, 2),
            0U)
      << "the centre reads " << ::testing::PrintToString(pixel(*image, box.x0 + w / 2, box.y0 + h / 2));
}

// Slide background pictures reach the converter through the table's lookup
// and the compositor through its pixels; refused ones leave the slide
// without them and with the converter's warning.
TEST_F(OffscreenFolders, MarkdownBackgroundPicturesComeFromTheTable) {
  // The same 16:9 shape as the 480 x 270 target below.
  const Bytes png = png_of(64, 36);
  write("deck/flat.png", png);
  write("deck/cut.png",
        Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)));
  write("deck/assets/wide.png", png_of(9000, 10));
  PictureTable table;
  // The results are not looked at here: the two refused pictures show up later as the converter's
  // warnings.
  for (const char* path : {"flat.png", "cut.png", "wide.png"}) table.load(folders(), path);
  auto imported = tsr_model::import::tessarine_markdown(
      "*** :: background_image: flat.png\n\n# Quarterly results\n\n"
      "--- :: background_image: cut.png\n\n# Cut short\n\n"
      "--- :: background_image: wide.png\n\n# Too wide\n");
  EXPECT_TRUE(imported.warnings.empty());
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{fonts, table.lookup_function(), false, false};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  std::vector<std::string> warnings;
  for (const auto& warning : converted.warnings) warnings.push_back(warning.display());
  // Compares the whole list, so an additional warning fails as well, and the slides are numbered
  // from 1.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "slide 2: background image 'cut.png' is not in the asset table",
                          "slide 3: background image 'wide.png' is not in the asset table"}));
  ASSERT_EQ(converted.deck.slides.size(), 3U);

  deck_text::VectorRasterizer rasterizer{fonts};
  const std::array<int, 4> picture{200, 30, 60, 255};
  const std::array<int, 4> white{255, 255, 255, 255};
  // What shows behind each slide's text: the picture for the first, plain white for the two whose
  // pictures were refused.
  const std::array<int, 4> wants[] = {picture, white, white};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& slide = converted.deck.slides[i];
    // `upload` fails on any line it gets back, so this also shows that the slides with refused
    // backgrounds no longer ask the table for them.
    upload(table, slide);
    // The one rasterizer serves all three slides, and each of them starts a new frame before its
    // text is fed.
    rasterizer.begin_frame();
    // A density of 0.25 matches the target below: 480 pixels across stand for 1920 slide units.
    ASSERT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, 0.25F)) << i;
    const auto image = gpu->render(*comp, slide, 480, 270);
    ASSERT_TRUE(image) << image.error();
    // Three points in the lower part of the 270 rows, away from the heading, so that they read the
    // background: near the left edge, near the right edge and in the middle.
    for (const auto& [x, y] : {std::pair{8U, 260U}, {470U, 260U}, {240U, 200U}}) {
      const auto got = pixel(*image, x, y);
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], wants[i][c], 1)
            << "slide " << i + 1 << " (" << x << ", " << y << ") channel " << c;
    }
  }
}

}  // namespace
