// The theme preview pictures' names and encoders, and the theme stills'
// steps as world tests without a GPU: byte counts and row pitch, stale
// readbacks, a presentation that vanished, and the end of the mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "deck_comp/decode.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/app.hpp"
#include "tessarine/theme_previews.hpp"
#include "tessarine/theme_stills.hpp"
#include "window/screenshot.hpp"

namespace {

namespace fs = std::filesystem;
namespace tp = tessarine::theme_previews;
namespace ts = tessarine::theme_stills;

// Checks how preview pictures are named, shrunk and encoded, then drives the stills' steps by
// hand. Flat-coloured pictures go through the scaler and the two writers and come back through
// decoders. The still tests put the stills resource into a chosen stage, call capture or load
// directly, and read the stage, the failures, the captured output and the exit messages. The frame
// counter moves when a test sets it and not when a step is called, so waits counted in calls and
// waits measured in frame numbers can be told apart.
fs::path temp_folder(const std::string& name) {
  // The process id keeps two test processes out of one folder. Clearing it before use means a file
  // found later was written by this run.
  const fs::path dir = fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Reads raw bytes with no whitespace skipping. A file that cannot be opened gives an empty vector,
// so callers check the size before indexing.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Four bytes a pixel with no row padding, so i % 4 is the channel. The width is widened before the
// multiplication to keep the product out of 32-bit arithmetic.
tp::Picture flat(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  tp::Picture p{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < p.bytes.size(); ++i) p.bytes[i] = rgba[i % 4];
  return p;
}

TEST(ThemePreviews, FolderComesAfterTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::optional<fs::path> want;
  };
  // The word after the first occurrence is taken as it stands, even when it looks like an option
  // itself. An option at the end has no word after it and gives nothing.
  const Case cases[] = {
      {{"tessarine", "--theme-previews", "out"}, fs::path("out")},
      {{"tessarine", "--theme-previews", "--new"}, fs::path("--new")},
      {{"tessarine", "--theme-previews", "a", "--theme-previews", "b"}, fs::path("a")},
      {{"tessarine", "--new", "--theme-previews"}, std::nullopt},
      {{"tessarine", "--themes-previews", "x"}, std::nullopt},
      {{"tessarine"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tp::from_args(c.args), c.want) << ::testing::PrintToString(c.args);
}

// An empty key is written as "default" in both helpers. The paths are joined to the output folder,
// while image_path gives the relative asset path, its flag choosing the large picture: ("", 2,
// true) is default-2-large.webp.
TEST(ThemePreviews, NamesOfAKey) {
  const auto [thumb, large] = tp::paths("dir", "nebula", 2);
  EXPECT_EQ(thumb, fs::path("dir") / "nebula-2.png");
  EXPECT_EQ(large, fs::path("dir") / "nebula-2-large.webp");
  const auto [plain, plain_large] = tp::paths("dir", "", 0);
  EXPECT_EQ(plain, fs::path("dir") / "default-0.png");
  EXPECT_EQ(plain_large, fs::path("dir") / "default-0-large.webp");
  EXPECT_EQ(tp::image_path("", 0, false), "themes/previews/default-0.png");
  EXPECT_EQ(tp::image_path("", 2, true), "themes/previews/default-2-large.webp");
  EXPECT_EQ(tp::image_path("clear", 2, false), "themes/previews/clear-2.png");
}

TEST(ThemePreviews, LanczosKeepsAFlatColourAndAveragesStripes) {
  // Both sides shrink by twelve (1920 / 160 and 1080 / 90). A flat colour survives only if the
  // filter's weights add up to one, at the borders too, where part of the kernel lies outside the
  // picture.
  const auto small = tp::lanczos3(flat(1920, 1080, {10, 200, 90, 255}), 160, 90);
  ASSERT_EQ(small.bytes.size(), 160U * 90U * 4U);
  for (std::size_t i = 0; i < small.bytes.size(); ++i)
    ASSERT_NEAR(small.bytes[i], (std::array<int, 4>{10, 200, 90, 255})[i % 4], 1) << i;

  // One-pixel black and white columns fold into grey at a twelfth of the size.
  tp::Picture stripes = flat(192, 12, {0, 0, 0, 255});
  // Odd columns turn white. 192 / 16 gives twelve source columns for an output pixel, six black
  // and six white, so the mean is 127.5. The tolerance of 6 is there because the filter does not
  // weigh its columns equally.
  for (std::uint32_t y = 0; y < 12; ++y)
    for (std::uint32_t x = 1; x < 192; x += 2)
      for (int c = 0; c < 3; ++c) stripes.bytes[(std::size_t{y} * 192 + x) * 4 + c] = 255;
  const auto grey = tp::lanczos3(stripes, 16, 1);
  for (std::uint32_t x = 0; x < 16; ++x) EXPECT_NEAR(grey.bytes[x * 4], 128, 6) << x;

  // A left half dark and a right half light stay apart.
  tp::Picture halves = flat(320, 10, {0, 0, 0, 255});
  // Only red is raised, from column 160 on. At ten source columns to an output pixel the kernel
  // reaches about thirty columns, so output pixels 0 and 31 lie far from the edge and must stay
  // near 0 and 255.
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 160; x < 320; ++x) halves.bytes[(std::size_t{y} * 320 + x) * 4] = 255;
  const auto two = tp::lanczos3(halves, 32, 1);
  EXPECT_LT(two.bytes[0], 5);
  EXPECT_GT(two.bytes[31 * 4], 250);
}

TEST(ThemePreviews, WritesPngAndLosslessWebp) {
  const fs::path dir = temp_folder("tp-encode");
  tp::Picture p = flat(8, 4, {255, 0, 0, 255});
  // Byte 46 is the blue of column 3, row 1. A single odd pixel off the diagonal shows up swapped
  // axes or swapped channels when it is read back.
  p.bytes[(1 * 8 + 3) * 4 + 2] = 200;
  ASSERT_TRUE(tp::write_webp(dir / "a.webp", p));
  ASSERT_TRUE(tp::write_png(dir / "a.png", p));
  const auto webp = read_bytes(dir / "a.webp");
  ASSERT_GT(webp.size(), 20U);
  // A WebP file starts with twelve bytes of RIFF header, then the four-letter name of its first
  // chunk. VP8L is the lossless form. The size check above keeps these iterators in range.
  EXPECT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8L") << "lossless";
  auto decoded = deck_comp::decode_picture(deck_model::AssetId{}, webp, 4096);
  ASSERT_TRUE(decoded) << decoded.error();
  auto png = window::load_png(dir / "a.png");
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->width, 8U);
  EXPECT_EQ(png->pixel(3, 1), (std::array<std::uint8_t, 4>{255, 0, 200, 255}));
  EXPECT_EQ(png->pixel(0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

  // The writer does not make missing parent folders: it fails and says why.
  const auto missing = tp::write_png(dir / "no" / "such" / "a.png", p);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  // A picture of no size is refused even though the path itself can be written.
  EXPECT_FALSE(tp::write_webp(dir / "a.webp", tp::Picture{}));
  fs::remove_all(dir);
}

// ---- the stills --------------------------------------------------------

constexpr std::size_t kFull = 1920U * 1080U * 4U;

// A run of a single still. The other fields keep their defaults, so a test sets the stage and
// counters it needs.
ts::Stills one_still(const fs::path& folder, std::string theme = "nebula", std::size_t slide = 2) {
  ts::Stills s;
  s.folder = folder;
  s.stills = {{std::move(theme), slide}};
  return s;
}

TEST(ThemeStills, TooFewBytesFailTheStill) {
  const fs::path dir = temp_folder("ts-bytes");
  const ts::Stills s = one_still(dir, "nebula", 2);
  // One byte short of 1920 x 1080 x 4 = 8294400. The save must stop before either writer runs, and
  // its message names the theme and the slide.
  const auto saved = s.save(std::vector<std::uint8_t>(kFull - 1, 0));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "nebula, slide 2: 8294399 bytes came back for 1920 \u00D7 1080 pixels");
  EXPECT_FALSE(fs::exists(dir / "nebula-2-large.webp"));
  EXPECT_FALSE(ts::picture_from({}));
  fs::remove_all(dir);
}

TEST(ThemeStills, PaddedRowsAreReadWithTheWiderPitch) {
  // 7680 bytes of pixels and 256 of padding make a row of 7936. The reader is handed the bytes
  // alone, so it has to find the pitch from their number: 8570880 / 1080 = 7936.
  const std::size_t pitch = 1920U * 4U + 256U;
  // The filler 77 differs from the alpha of 255, so a padding byte read as a pixel is noticed.
  std::vector<std::uint8_t> bytes(pitch * 1080U, 77);
  for (std::size_t y = 0; y < 1080; ++y)
    for (std::size_t x = 0; x < 1920; ++x) {
      std::uint8_t* p = bytes.data() + y * pitch + x * 4;
      // Red and green hold the position modulo 256: column 1500, row 700 reads 220 and 188. Blue
      // splits the picture in halves for the thumbnail check below.
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x < 960 ? 20 : 230);
      p[3] = 255;
    }
  const auto picture = ts::picture_from(bytes);
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_EQ(picture->bytes.size(), kFull);
  // The bottom row matters most: reading with the unpadded pitch would be 1079 x 256 bytes off by
  // then.
  for (const auto& [x, y] : {std::pair{0U, 0U}, {1919U, 0U}, {5U, 1079U}, {1500U, 700U}}) {
    const std::uint8_t* got = picture->bytes.data() + (std::size_t{y} * 1920 + x) * 4;
    EXPECT_EQ(got[0], static_cast<std::uint8_t>(x)) << x << "," << y;
    EXPECT_EQ(got[1], static_cast<std::uint8_t>(y)) << x << "," << y;
    EXPECT_EQ(got[3], 255) << "no padding byte leaks in at " << x << "," << y;
  }

  // Saved: the large picture at full size, the thumbnail dark left, light right.
  const fs::path dir = temp_folder("ts-pitch");
  const ts::Stills s = one_still(dir, "helix", 0);
  // The padded bytes go in again, so saving has to deal with the pitch as well.
  ASSERT_TRUE(s.save(bytes));
  auto large = deck_comp::decode_picture(deck_model::AssetId{}, read_bytes(dir / "helix-0-large.webp"), 4096);
  ASSERT_TRUE(large) << large.error();
  auto thumb = window::load_png(dir / "helix-0.png");
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ(thumb->width, 160U);
  EXPECT_EQ(thumb->height, 90U);
  // Thumbnail columns 20 and 140 are well away from the seam at column 80, where the filter mixes
  // the halves.
  EXPECT_NEAR(thumb->pixel(20, 45)[2], 20, 3);
  EXPECT_NEAR(thumb->pixel(140, 45)[2], 230, 3);
  fs::remove_all(dir);
}

// The least a step needs: the exit messages, a frame counter and the stills. The compositor's
// record is left out, and a test that wants one inserts it.
struct World {
  ecs::App app;
  ecs::MessageCursor<ecs::AppExit> exits_seen;
  World(ts::Stills stills) {
    app.world().add_message<ecs::AppExit>();
    app.world().insert_resource(ecs::FrameCount{});
    app.world().insert_resource(std::move(stills));
  }
  ecs::World& world() { return app.world(); }
  ts::Stills& stills() { return *world().get_resource<ts::Stills>(); }
  void frame(std::uint32_t n) { world().get_resource<ecs::FrameCount>()->value = n; }
  // The cursor keeps its place between calls, so a call returns just the exits sent since the one
  // before.
  std::vector<ecs::AppExit> exits() {
    std::vector<ecs::AppExit> out;
    exits_seen.read(*world().messages<ecs::AppExit>(), [&](const ecs::AppExit& e) { out.push_back(e); });
    return out;
  }
};

TEST(ThemeStills, AReadbackAfterARetryIsIgnored) {
  World w(one_still("unused"));
  auto& s = w.stills();
  s.stage = ts::Stage::Readback;
  s.requested = true;
  s.request_frame = 5;
  s.settle_frames = 40;
  s.settled_frames = 8;
  deck_runtime::slides::SharedCompStats shared;
  // The record is for frame 5, the frame of the request, and its first count is not zero. That
  // alone causes the retry, since frame 6 is far inside the fifteen-frame wait.
  shared.push_waiting(5, {1, 0});
  w.world().insert_resource(shared);
  w.frame(6);
  ts::capture(w.world());
  EXPECT_EQ(w.stills().stage, ts::Stage::Settling) << "slide composites still pending: retry";
  EXPECT_FALSE(w.stills().requested);
  EXPECT_EQ(w.stills().settled_frames, 0U);
  EXPECT_EQ(w.stills().settle_frames, 40U) << "keeps counting";

  w.stills().arrived(5, std::vector<std::uint8_t>(kFull, 1));
  EXPECT_FALSE(w.stills().pixels) << "nothing is requested";

  // A new request at frame 9: the old frame's bytes stay out, the new ones count.
  w.stills().requested = true;
  w.stills().request_frame = 9;
  // Bytes are kept if a request is open and their frame number matches it. The fill values 1 and 2
  // tell which readback was stored.
  w.stills().arrived(5, std::vector<std::uint8_t>(kFull, 1));
  EXPECT_FALSE(w.stills().pixels);
  w.stills().arrived(9, std::vector<std::uint8_t>(kFull, 2));
  ASSERT_TRUE(w.stills().pixels);
  EXPECT_EQ(w.stills().pixels->front(), 2);
}

TEST(ThemeStills, NoCompositorRecordRetriesAfterFifteenFrames) {
  World w(one_still("unused"));
  auto& s = w.stills();
  s.stage = ts::Stage::Readback;
  s.requested = true;
  s.request_frame = 100;
  // The wait is the difference of frame numbers: 115 - 100 = 15 still waits, 116 - 100 = 16 goes
  // back to settling.
  w.frame(115);
  ts::capture(w.world());
  EXPECT_EQ(w.stills().stage, ts::Stage::Readback) << "15 frames still wait";
  w.frame(116);
  ts::capture(w.world());
  EXPECT_EQ(w.stills().stage, ts::Stage::Settling);
}

TEST(ThemeStills, PixelsAreAwaitedSixHundredFrames) {
  World w(one_still("unused", "nebula", 0));
  auto& s = w.stills();
  s.stage = ts::Stage::Readback;
  s.requested = true;
  s.request_frame = 3;
  deck_runtime::slides::SharedCompStats shared;
  // Both counts are zero, so nothing is pending and the step waits for pixels instead of retrying.
  shared.push_waiting(3, {0, 0});
  w.world().insert_resource(shared);
  w.frame(4);
  ::testing::internal::CaptureStderr();
  // The frame stays at 4 throughout, so this limit counts calls. The 600th still waits and the
  // 601st gives up.
  for (int i = 0; i < 600; ++i) ts::capture(w.world());
  EXPECT_EQ(w.stills().stage, ts::Stage::Readback);
  ts::capture(w.world());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(w.stills().stage, ts::Stage::Advance);
  EXPECT_EQ(err, "theme previews: nebula, slide 0: the image did not come back from the GPU\n");
}

TEST(ThemeStills, AVanishedPresentationFailsAfterThirtySettleFrames) {
  World w(one_still("unused", "helix", 2));
  w.stills().stage = ts::Stage::Settling;
  ::testing::internal::CaptureStderr();
  // The world holds no presentation at all. Thirty calls are tolerated and the next one records
  // the failure, without the prefix that the printed line carries.
  for (int i = 0; i < 30; ++i) ts::capture(w.world());
  EXPECT_EQ(w.stills().stage, ts::Stage::Settling);
  EXPECT_TRUE(w.stills().failures.empty());
  ts::capture(w.world());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(w.stills().stage, ts::Stage::Advance);
  ASSERT_EQ(w.stills().failures.size(), 1U);
  EXPECT_EQ(w.stills().failures[0], "helix, slide 2: the presentation ended before its image");
  EXPECT_EQ(err, "theme previews: helix, slide 2: the presentation ended before its image\n");
}

TEST(ThemeStills, TheLastStillEndsTheRunWithItsCount) {
  struct Case {
    bool failed;
    std::uint8_t code;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    ts::Stills stills;
    stills.folder = "out/tp";
    stills.stills = {{"helix", 0}, {"helix", 2}};
    // The printed count comes from this field and not from the length of the list, while the exit
    // code follows from whether any failure was recorded.
    stills.written = c.failed ? 1 : 2;
    if (c.failed) stills.failures = {"helix, slide 2: the image did not come back from the GPU"};
    World w(std::move(stills));
    // Advance at index 0 moves on to index 1. Set again below, with no still left, it prints the
    // count, sends the exit and finishes.
    w.stills().stage = ts::Stage::Advance;
    ts::load(w.world());
    EXPECT_EQ(w.stills().stage, ts::Stage::Load) << "the next still";
    EXPECT_EQ(w.stills().index, 1U);
    EXPECT_TRUE(w.exits().empty());
    w.stills().stage = ts::Stage::Advance;
    ::testing::internal::CaptureStdout();
    ts::load(w.world());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.stills().stage, ts::Stage::Finished);
    EXPECT_EQ(out, std::string("wrote ") + (c.failed ? "1" : "2") + " spatial theme previews to out/tp\n");
    const auto exits = w.exits();
    ASSERT_EQ(exits.size(), 1U);
    EXPECT_EQ(exits[0].code, c.code);
    // The first exit was already consumed above, so an empty answer here means that no second one
    // was sent.
    ts::load(w.world());
    EXPECT_EQ(w.exits().size(), 0U) << "finished: nothing more";
  }
}

TEST(ThemeStills, FlatThemesGiveNoWork) {
  // An empty list and an unknown id both give no stills, so there is nothing to start.
  EXPECT_FALSE(ts::Stills::create("out", std::vector<std::string>{}));
  EXPECT_FALSE(ts::Stills::create("out", std::vector<std::string>{"no-such-theme"}));
}

TEST(ThemeStills, TheDocumentIsTheSampleInTheFirstTheme) {
  const auto s = one_still("out", "clear", 0);
  const auto doc = s.document();
  ASSERT_FALSE(doc.document.blocks().empty());
  EXPECT_EQ(doc.assets.len(), 0U);
  // The theme is stored as a property of the deck as a whole. The lookup and the text conversion
  // can both come back empty, so both are checked before use.
  const auto name = doc.props.get(tsr_model::props::Target::deck(), "theme.name");
  ASSERT_TRUE(name && name->as_str());
  EXPECT_EQ(*name->as_str(), "clear");
}

}  // namespace
