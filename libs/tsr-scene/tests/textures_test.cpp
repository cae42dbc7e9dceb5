// Material textures: one load per file and use, copies for other uses and
// repeating samplers, mip chains, failures and paths outside the assets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "ecs/time.hpp"
#include "render3d/plugin.hpp"
#include "tsr_scene/textures.hpp"
#include "window/screenshot.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tsr_scene::textures;
using render3d::Image;
using render3d::ImageFormat;

// Requests textures from the store, waits for the asset server's loads and then lets the store
// make its derived images. A first plain request loads the file; a later request for another use,
// or one that repeats, becomes a copy that stays pending until fill_copies() runs with the source
// in. settle() performs these steps in that order. `loads` counts decoder calls, which tells a
// real load from a copy.
class SceneTextures : public ::testing::Test {
 public:
  void SetUp() override {
    // Clears what an earlier run may have left. The parent is the test's own folder, so this also
    // removes the file "x" beside the assets.
    fs::remove_all(root.parent_path());
    fs::create_directories(root / "maps");
    window::Image picture{4, 4, {}};
    for (int i = 0; i < 16; ++i) picture.rgba.insert(picture.rgba.end(), {200, 100, 50, 255});
    ASSERT_TRUE(window::save_png(picture, root / "maps" / "wood.png"));
    // A real PNG just outside the assets root, so "../x" names a file that exists and could be
    // decoded if the path were let through.
    ASSERT_TRUE(window::save_png(picture, root.parent_path() / "x"));
    server.register_image_loader({"png"}, [this](auto bytes, const auto& settings) {
      ++loads;
      return load_picture(bytes, settings);
    });
    // Takes files without an extension such as "x". Without this loader the test of outside paths
    // would pass merely because nothing could decode them.
    server.register_image_loader({""}, [this](auto bytes, const auto& settings) {
      ++loads;
      return load_picture(bytes, settings);
    });
  }
  void TearDown() override { fs::remove_all(root.parent_path()); }
  // Every load finished and polled, then the copies made.
  void settle() {
    // Bounded at 30000 waits of at least 1 ms, so a load that never ends fails the test after some
    // 30 seconds and does not hang it.
    for (int i = 0; i < 30000 && server.in_flight() > 0; ++i) {
      (void)server.poll(images);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    (void)server.poll(images);
    // Has to follow the last poll, because a copy can be made only from a source that is already
    // in `images`.
    store.fill_copies(images);
  }

  // The assets folder inside a folder of the test's own, beside a file "x".
  fs::path root = fs::path(::testing::TempDir()) / ("scene_textures_" + std::to_string(::getpid())) / "assets";
  render3d::AssetServer server{root};
  render3d::Assets<Image> images;
  // Built from `server` and `images`, so it must be declared after both: members are initialised
  // in the order of declaration.
  Textures store{server, images.handle_provider()};
  std::atomic<int> loads{0};
};

TEST_F(SceneTextures, EqualPlainRequestsShareOneHandleAndOneLoad) {
  const auto a = store.get("maps/wood.png", true, false);
  const auto b = store.get("maps/wood.png", true, false);
  EXPECT_EQ(a, b);
  settle();
  EXPECT_EQ(loads.load(), 1);
  ASSERT_NE(images.get(a), nullptr);
  EXPECT_EQ(images.get(a)->format, ImageFormat::Rgba8UnormSrgb);
  EXPECT_EQ(store.get("maps/wood.png", true, false), a) << "still the same once loaded";
  settle();
  EXPECT_EQ(loads.load(), 1);
}

TEST_F(SceneTextures, DataAfterColourIsACopyWithoutSrgb) {
  const auto colour = store.get("maps/wood.png", true, false);
  const auto data = store.get("maps/wood.png", false, false);
  EXPECT_NE(colour, data);
  EXPECT_EQ(images.get(data), nullptr) << "nothing until the source is in";
  settle();
  EXPECT_EQ(loads.load(), 1) << "the copy reads no file";
  ASSERT_NE(images.get(data), nullptr);
  EXPECT_EQ(images.get(data)->format, ImageFormat::Rgba8Unorm);
  // The bytes are identical; the format alone changes, so the values are reinterpreted and not
  // converted.
  EXPECT_EQ(images.get(data)->data, images.get(colour)->data);
  EXPECT_EQ(store.get("maps/wood.png", false, false), data) << "one copy per use";
}

TEST_F(SceneTextures, RepeatingRequestsResolveAfterTheNextFillWithMips) {
  // Even as the first request for its file, a repeating one is a copy, because its sampler and mip
  // chain differ from the plain image's.
  const auto repeating = store.get("maps/wood.png", true, true);
  EXPECT_EQ(store.get("maps/wood.png", true, true), repeating);
  // Polls by hand, since settle() would also fill the copies and hide the state checked next.
  for (int i = 0; i < 30000 && server.in_flight() > 0; ++i) {
    (void)server.poll(images);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(images.get(repeating), nullptr) << "the source is in, the copy waits for the fill";
  store.fill_copies(images);
  const Image* image = images.get(repeating);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mip_level_count, 3U) << "4 x 4, 2 x 2, 1 x 1";
  // Sixteen, four and one pixels of four bytes each make 84 bytes, stored one level after the
  // other.
  EXPECT_EQ(image->data.size(), (16U + 4U + 1U) * 4U);
  EXPECT_EQ(image->sampler.address_mode_u, gpu::AddressMode::Repeat);
  EXPECT_EQ(image->sampler.address_mode_v, gpu::AddressMode::Repeat);
  EXPECT_EQ(store.pending(), 0U);
}

TEST_F(SceneTextures, AMissingFilePrintsOneLinePerCopy) {
  ::testing::internal::CaptureStderr();
  const auto source = store.get("maps/missing.png", true, false);
  const auto data = store.get("maps/missing.png", false, false);
  const auto tiled = store.get("maps/missing.png", true, true);
  settle();
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (std::size_t at = err.find("texture \"maps/missing.png\": "); at != std::string::npos;
       at = err.find("texture \"maps/missing.png\": ", at + 1))
    ++lines;
  // Three requests but two lines: the data and tiled copies each report the failure, while the
  // plain request adds no such line.
  EXPECT_EQ(lines, 2U) << err;
  EXPECT_EQ(images.get(source), nullptr);
  EXPECT_EQ(images.get(data), nullptr);
  EXPECT_EQ(images.get(tiled), nullptr);
  EXPECT_EQ(store.pending(), 0U) << "failed copies are dropped";
}

TEST_F(SceneTextures, PathsOutsideTheAssetsReadNothing) {
  // One absolute path and one that climbs out of the root. Each is requested plain and as a
  // repeating data copy, so both routes through the store are covered.
  for (const char* path : {"/etc/x", "../x"}) {
    const auto h = store.get(path, true, false);
    const auto copy = store.get(path, false, true);
    ::testing::internal::CaptureStderr();
    settle();
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(images.get(h), nullptr) << path;
    EXPECT_EQ(images.get(copy), nullptr) << path;
    EXPECT_EQ(server.load_state(h), render3d::LoadState::Failed) << path;
  }
  // Failing is not enough: the count shows that neither decoder was ever handed the bytes.
  EXPECT_EQ(loads.load(), 0) << "no file was decoded";
}

TEST(SceneMips, WithMipsAveragesAndLeavesOtherImagesAlone) {
  auto two = Image::from_rgba8(2, 1, {10, 0, 0, 255, 13, 0, 0, 255});
  with_mips(two);
  ASSERT_EQ(two.mip_level_count, 2U);
  ASSERT_EQ(two.data.size(), 12U);
  // The two pixels take 8 bytes, so level 1 starts at index 8. The image has a single row, which
  // is used twice: 48 / 4 = 12, the added 2 rounding to nearest.
  EXPECT_EQ(two.data[8], 12) << "(10 + 13 + 10 + 13 + 2) / 4";
  EXPECT_EQ(two.data[11], 255);
  auto three = Image::from_rgba8(3, 1, {0, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0}, false);
  with_mips(three);
  // Level 1 starts at byte 12 and is one pixel wide, made from columns 0 and 1: (0 + 100 + 0 + 100
  // + 2) / 4 = 50 in whole numbers. The 200 is left out.
  EXPECT_EQ(three.data[12], 50) << "the odd last column takes no part";
  struct Case {
    const char* name;
    Image image;
  };
  // Twenty bytes are 16 for the 2 x 2 level and 4 for the 1 x 1 level, a complete chain that must
  // not be extended again.
  Image mipped = Image::from_rgba8(2, 2, std::vector<std::uint8_t>(20, 1));
  mipped.mip_level_count = 2;
  Image wide;
  wide.width = 1;
  wide.height = 1;
  wide.format = ImageFormat::Rgba16Float;
  // One pixel of four 16-bit channels takes 8 bytes, so the size is right and the format is what
  // sets this case apart.
  wide.data.assign(8, 0);
  const std::vector<Case> cases = {
      {"already mipped", mipped},
      {"16-bit", wide},
      {"mis-sized", Image::from_rgba8(2, 2, std::vector<std::uint8_t>(12, 1))},
      {"no data", Image::from_rgba8(2, 2, {})},
  };
  // Taken by value because with_mips() changes its argument in place and the cases are const.
  for (auto c : cases) {
    const Image before = c.image;
    with_mips(c.image);
    EXPECT_EQ(c.image.data, before.data) << c.name;
    EXPECT_EQ(c.image.mip_level_count, before.mip_level_count) << c.name;
  }
  auto one = Image::from_rgba8(1, 1, {1, 2, 3, 4});
  with_mips(one);
  // A single pixel is already the end of the chain, so nothing is added.
  EXPECT_EQ(one.mip_level_count, 1U);
  EXPECT_EQ(one.data.size(), 4U);
}

TEST(ScenePlugins, TheTexturesPluginInsertsTheStoreWithAnAssetServer) {
  ecs::App with;
  // Added before the textures plugin, which inserts its store only when an asset server is there.
  with.add_plugins(render3d::AssetServerPlugin(fs::path(::testing::TempDir())));
  with.add_plugins(TexturesPlugin{});
  with.update();
  EXPECT_TRUE(with.world().contains_resource<Textures>());
  ecs::App without;
  without.add_plugins(TexturesPlugin{});
  without.update();
  EXPECT_FALSE(without.world().contains_resource<Textures>()) << "materials then get no textures";
}

}  // namespace
