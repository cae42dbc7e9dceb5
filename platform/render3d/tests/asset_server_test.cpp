// The asset server: background loads under the asset root, their states and
// errors, per-load settings, weak ids and reserved handles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <unistd.h>

#include "render3d/asset_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace render3d;

// A file of "WH" then W x H grey bytes becomes an RGBA image of that grey.
std::expected<Image, std::string> grey_loader(std::span<const std::uint8_t> bytes, const ImageLoaderSettings& s) {
  if (bytes.size() < 2) return std::unexpected(std::string("too short"));
  const std::uint32_t w = bytes[0], h = bytes[1];
  if (bytes.size() != 2 + std::size_t{w} * h) return std::unexpected(std::string("wrong size"));
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 2; i < bytes.size(); ++i) rgba.insert(rgba.end(), {bytes[i], bytes[i], bytes[i], 255});
  Image image = Image::from_rgba8(w, h, std::move(rgba), s.is_srgb);
  if (s.sampler) image.sampler = *s.sampler;
  return image;
}

class AssetServerTest : public ::testing::Test {
 public:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("asset_server_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "pictures");
    outside = root.parent_path() / (root.filename().string() + "_outside");
    fs::create_directories(outside);
    write(root / "pictures" / "two.grey", {2, 1, 10, 200});
    write(outside / "secret.grey", {1, 1, 7});
    fs::create_symlink(outside, root / "away");
    fs::create_symlink(root / "pictures", root / "near");
  }
  void TearDown() override {
    fs::remove_all(root);
    fs::remove_all(outside);
  }
  static void write(const fs::path& file, std::vector<std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Polls until nothing is in flight (loads are tiny; the bound only keeps a
  // broken server from hanging the suite).
  void settle() {
    for (int i = 0; i < 2000 && server.in_flight() > 0; ++i) {
      (void)server.poll(images);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    (void)server.poll(images);
  }

  fs::path root, outside;
  AssetServer server{fs::path{}};
  Assets<Image> images;
  std::atomic<int> calls{0};
};

TEST_F(AssetServerTest, LoadsInTheBackgroundAndHandsTheImageOverWhenPolled) {
  server = AssetServer(root);
  server.register_image_loader({"GREY"}, grey_loader);
  ImageSampler repeat;
  repeat.address_mode_u = repeat.address_mode_v = gpu::AddressMode::Repeat;
  const auto colour = server.load_image(images, "pictures/two.grey");
  const auto data = server.load_image(images, "near/two.grey", {false, repeat});
  EXPECT_NE(colour, data) << "every load gets a handle of its own";
  EXPECT_EQ(images.get(colour), nullptr) << "nothing before the first poll";
  EXPECT_NE(server.load_state(colour), LoadState::NotLoaded);
  settle();
  ASSERT_EQ(server.load_state(colour), LoadState::Loaded) << server.load_error(colour).value_or("");
  ASSERT_EQ(server.load_state(data), LoadState::Loaded) << server.load_error(data).value_or("");
  const Image* a = images.get(colour);
  const Image* b = images.get(data);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->width, 2U);
  EXPECT_EQ(a->data[4], 200);
  EXPECT_EQ(a->format, ImageFormat::Rgba8UnormSrgb);
  EXPECT_EQ(b->format, ImageFormat::Rgba8Unorm) << "the load's own settings reach the loader";
  EXPECT_EQ(b->sampler, repeat);
  EXPECT_EQ(server.path(data), "near/two.grey");
  EXPECT_EQ(server.settings(data)->is_srgb, false);
  EXPECT_EQ(server.load_state(Handle<Image>{999}), LoadState::NotLoaded);
}

TEST_F(AssetServerTest, PathsOutsideTheRootFailWithoutReadingAByte) {
  server = AssetServer(root);
  server.register_image_loader({"grey"}, [this](auto bytes, const auto& s) {
    ++calls;
    return grey_loader(bytes, s);
  });
  struct Case {
    std::string path, error;
  };
  const std::vector<Case> cases = {
      {(outside / "secret.grey").string(), "absolute paths are not allowed"},
      {"/etc/x", "absolute paths are not allowed"},
      {"../x", "the path leaves the asset root"},
      {"pictures/../../" + outside.filename().string() + "/secret.grey", "the path leaves the asset root"},
      {"away/secret.grey", "the path leaves the asset root"},
      {"pictures/none.grey", "No such file or directory"},
      {"pictures", "no image loader for this kind of file"},
  };
  std::vector<Handle<Image>> handles;
  for (const auto& c : cases) handles.push_back(server.load_image(images, c.path));
  settle();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(server.load_state(handles[i]), LoadState::Failed) << cases[i].path;
    EXPECT_EQ(server.load_error(handles[i]), cases[i].error) << cases[i].path;
    EXPECT_EQ(images.get(handles[i]), nullptr) << cases[i].path;
  }
  EXPECT_EQ(calls.load(), 0) << "no loader saw any of these";
  const auto broken = root / "pictures" / "bad.grey";
  write(broken, {3, 3, 1});
  const auto bad = server.load_image(images, "pictures/bad.grey");
  settle();
  EXPECT_EQ(server.load_error(bad), "wrong size") << "the loader's own error text";
}

TEST_F(AssetServerTest, WeakIdsAnswerOnlyWhileTheirImageLives) {
  server = AssetServer(root);
  server.register_image_loader({"grey"}, grey_loader);
  const auto good = server.load_image(images, "pictures/two.grey");
  const auto missing = server.load_image(images, "pictures/none.grey");
  EXPECT_EQ(server.live_handle(images, good), good) << "a running load is live";
  settle();
  EXPECT_EQ(server.live_handle(images, good), good);
  EXPECT_EQ(server.live_handle(images, missing), std::nullopt) << "a failed load is not";
  EXPECT_EQ(server.live_handle(images, Handle<Image>{12345}), std::nullopt) << "an id never loaded";
  ASSERT_TRUE(images.remove(good));
  EXPECT_EQ(server.live_handle(images, good), std::nullopt) << "a removed image is gone";
}

TEST(ReservedHandles, ComeFromAnyThreadAndTakeTheirAssetLater) {
  Assets<Image> images;
  const auto provider = images.handle_provider();
  std::vector<std::vector<std::uint64_t>> ids(4);
  {
    std::vector<std::jthread> threads;
    for (auto& list : ids)
      threads.emplace_back([&list, provider] {
        for (int i = 0; i < 500; ++i) list.push_back(provider.reserve().id);
      });
  }
  std::set<std::uint64_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 2000U) << "no id handed out twice";
  const auto added = images.add(Image::from_rgba8(1, 1, {1, 2, 3, 4}));
  EXPECT_FALSE(all.contains(added.id)) << "adds and reservations share one counter";
  const Handle<Image> reserved{*all.begin()};
  EXPECT_EQ(images.get(reserved), nullptr);
  images.insert(reserved, Image::from_rgba8(1, 1, {9, 9, 9, 9}));
  ASSERT_NE(images.get(reserved), nullptr);
  EXPECT_EQ(images.get(reserved)->data[0], 9);
  const auto before = images.generation(reserved);
  images.insert(reserved, Image::from_rgba8(1, 1, {8, 8, 8, 8}));
  EXPECT_GT(images.generation(reserved), before) << "a replaced image is uploaded again";
}

TEST_F(AssetServerTest, ThePluginPollsEachFrame) {
  ecs::App app;
  app.add_plugins(AssetServerPlugin(root));
  app.world().get_resource<AssetServer>()->register_image_loader({"grey"}, grey_loader);
  auto& server_of_app = *app.world().get_resource<AssetServer>();
  const auto handle = server_of_app.load_image(*app.world().get_resource<Assets<Image>>(), "pictures/two.grey");
  for (int i = 0; i < 2000 && server_of_app.load_state(handle) == LoadState::Loading; ++i) {
    app.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(server_of_app.load_state(handle), LoadState::Loaded);
  EXPECT_NE(app.world().get_resource<Assets<Image>>()->get(handle), nullptr);
}

}  // namespace
