// The deck picture loader in a viewer-host app: a folder of PNG files, a
// resolver over it stored in `DeckAssets`, and frames run one by one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "deck_model/deck.hpp"
#include "deck_runtime/assets.hpp"
#include "ecs/ecs.hpp"
#include "ecs/log.hpp"
#include "ecs/render.hpp"
#include "png_fixture.hpp"
#include "window/render.hpp"

namespace {

using namespace deck_runtime::assets;
using namespace std::chrono_literals;
using deck_model::AssetId;
using deck_model::AssetKind;
using deck_model::Layer;
using deck_model::LayerKind;

// Owns a fresh temporary directory for one test and deletes it with all its contents on
// destruction. The tests declare it before the Host, so the host and its loader are destroyed
// first, while the files still exist.
class Folder {
 public:
  Folder() {
    std::string name = (std::filesystem::temp_directory_path() / "deck-images-XXXXXX").string();
    // mkdtemp replaces the X characters in place and creates the directory, which is why the name
    // is built as a writable string first.
    path_ = mkdtemp(name.data());
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  // The red value is a marker: red_of reads it back, which tells a test which file, or which
  // version of a file, was decoded. Using the same name again stands for the file being replaced
  // on disk.
  void picture(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint8_t red) const {
    png_fixture::write_file(path_ / name, png_fixture::rgba(w, h, red, 0, 0));
  }

 private:
  std::filesystem::path path_;
};

Layer picture_layer(AssetId id) { return Layer::new_("picture", LayerKind::image(id), {}); }

deck_model::Asset asset(AssetId id, std::string path, AssetKind kind = AssetKind::Image) {
  return deck_model::Asset{id, kind, std::move(path)};
}

// The viewer host: render world, the loader's plugin and a resolver.
struct Host {
  ecs::App app;
  explicit Host() {
    app.add_plugins(ecs::RenderPlugin{});
    app.add_plugins(DeckAssetsPlugin{});
  }
  // Replaces any earlier DeckAssets resource, which is how a test swaps decks while the app runs.
  // The loader's state changes only in the next app.update().
  void show(const deck_model::Deck& deck, const Folder& folder) {
    app.world().insert_resource(DeckAssets{deck_assets::AssetResolver::create(deck, folder.path(), 1U << 28)});
  }
  // Returns a copy of the resolver, and the tests rely on copies sharing their state:
  // next_generation() on one copy is seen by the loader, and reads() on another counts the
  // loader's reads. Needs an earlier show(), since the pointer and the resolver inside are
  // dereferenced unchecked.
  deck_assets::AssetResolver resolver() { return *app.world().get_resource<DeckAssets>()->resolver; }
  DeckImageLoader& loader() { return *app.world().get_resource<DeckImageLoader>(); }
  const ResolvedSlideImages& images() { return *app.world().get_resource<ResolvedSlideImages>(); }
  const ResolvedSlideImages* render_images() {
    return ecs::render_app(app)->world().get_resource<ResolvedSlideImages>();
  }
  // Frames until nothing is queued or in flight; the most loads in flight
  // after any frame.
  std::size_t settle() {
    std::size_t most = 0;
    for (int frame = 0; frame < 4000; ++frame) {
      // The update comes before the check because the loader fills its queue during a frame.
      // Straight after show() or next_generation() both containers can still be empty, and
      // checking first would return before any load had started.
      app.update();
      most = std::max(most, loader().tasks.size());
      if (loader().tasks.empty() && loader().queue.empty()) return most;
      // Gives the loads in flight time to finish between frames. With up to 4000 frames of at
      // least 1 ms each, settling is given up after no less than about four seconds.
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the loader did not settle";
    return most;
  }
  // Takes the first byte of the decoded pixels, the red of the first RGBA pixel. The picture has
  // to be present already, so callers settle or check contains() first.
  std::uint8_t red_of(AssetId id) { return (*images().images.at(id).bytes)[0]; }
};

// The ten uses share one status entry and one load, so a single file read serves all ten slides,
// and each rebuild costs one more read.
TEST(DeckImages, OnePictureOnTenSlidesIsQueuedAndDecodedOncePerRebuild) {
  Folder folder;
  folder.picture("shared.png", 8, 8, 50);
  const AssetId id = AssetId::new_();
  auto deck = deck_model::Deck::new_("ten");
  deck.assets.push_back(asset(id, "shared.png"));
  for (int i = 0; i < 10; ++i) {
    auto slide = deck_model::Slide::new_("slide");
    slide.layers.push_back(picture_layer(id));
    deck.slides.push_back(std::move(slide));
  }
  Host host;
  host.show(deck, folder);
  host.app.update();
  ASSERT_EQ(host.loader().statuses.size(), 1U);
  EXPECT_EQ(host.loader().statuses.at(id).uses.size(), 10U);
  // After one frame the load may have started or may still be waiting, so the sum of both
  // containers is checked and not either one alone.
  EXPECT_EQ(host.loader().tasks.size() + host.loader().queue.size(), 1U) << "queued once";
  host.settle();
  EXPECT_TRUE(host.loader().statuses.at(id).readiness.ready());
  EXPECT_EQ(host.resolver().reads(), 1U);
  ASSERT_NE(host.render_images(), nullptr);
  EXPECT_EQ(host.render_images()->images.size(), 1U) << "the render world has its copy";

  // The deck and the file stay as they are; the new generation alone makes the loader rebuild
  // during settle(). The read counter carries on across generations, so it goes from 1 to 2.
  host.resolver().next_generation();
  host.settle();
  EXPECT_EQ(host.resolver().reads(), 2U) << "read and decoded again once after the rebuild";
  EXPECT_TRUE(host.loader().statuses.at(id).readiness.ready());
}

// The ids are placed in the two slides so that the expected load order is simply their index
// order. Picture i is also filled with red i, which ties the final pixels to the same index.
TEST(DeckImages, PicturesLoadInDepthFirstLayerOrderTwoAtATimeAndEveryKindOfUseIsCollected) {
  Folder folder;
  std::vector<AssetId> ids;
  auto deck = deck_model::Deck::new_("order");
  for (int i = 0; i < 8; ++i) {
    ids.push_back(AssetId::new_());
    const std::string name = "p" + std::to_string(i) + ".png";
    folder.picture(name, 4, 4, static_cast<std::uint8_t>(i));
    deck.assets.push_back(asset(ids.back(), name));
  }
  // Slide 1: a group holding a picture (0) and an extruded layer whose
  // finish has a normal (1) and a roughness map (2); then a picture (3).
  auto first = deck_model::Slide::new_("first");
  Layer extruded = Layer::new_("extruded", LayerKind::solid({}), {});
  extruded.extrusion.emplace();
  extruded.extrusion->material.finish.normal_map = ids[1];
  extruded.extrusion->material.finish.roughness_map = ids[2];
  first.layers.push_back(
      Layer::new_("group", LayerKind::group({picture_layer(ids[0]), extruded}), {}));
  first.layers.push_back(picture_layer(ids[3]));
  // Slide 2, in a surface studio with a panorama (5): a video with a poster
  // (4), an extruded layer that inherits the studio's panorama, a group
  // scene with a panorama of its own (6) and the first picture again.
  auto second = deck_model::Slide::new_("second");
  second.surface_studio.emplace();
  second.surface_studio->reflections.panorama = ids[5];
  deck_model::SourceRef::Video video{};
  // This id has no entry in the deck. The count of eight statuses further down shows that the
  // video's own asset is not collected as a picture, only its poster.
  video.asset = AssetId::new_();
  video.poster = ids[4];
  second.layers.push_back(Layer::new_("video", LayerKind::source(deck_model::SourceRef{video}), {}));
  // With no panorama of its own, this layer is what makes the studio panorama ids[5] count as
  // used. That is why ids[5] comes after the poster ids[4] in the expected order: the video layer
  // precedes this one.
  Layer plain_extruded = Layer::new_("extruded", LayerKind::solid({}), {});
  plain_extruded.extrusion.emplace();
  second.layers.push_back(plain_extruded);
  Layer scene = Layer::new_("scene", LayerKind::group({picture_layer(ids[7])}), {});
  scene.scene_3d.emplace();
  // The scene's own panorama is expected before the picture inside the group, so ids[6] precedes
  // ids[7].
  scene.scene_3d->reflections.panorama = ids[6];
  second.layers.push_back(scene);
  // A repeated picture adds a second use to the existing status but no second load.
  second.layers.push_back(picture_layer(ids[0]));
  deck.slides = {first, second};

  Host host;
  host.show(deck, folder);
  // Exactly one frame, so that the order can be read before the queue drains.
  host.app.update();
  const auto& loader = host.loader();
  const std::vector<AssetId> expected{ids[0], ids[1], ids[2], ids[3], ids[4], ids[5], ids[6], ids[7]};
  ASSERT_EQ(loader.tasks.size(), 2U) << "two loads start at once";
  std::vector<AssetId> order{loader.tasks[0].first, loader.tasks[1].first};
  // The started loads are the head of the order and the queue is the rest: 2 + 6 gives all eight
  // ids.
  order.insert(order.end(), loader.queue.begin(), loader.queue.end());
  EXPECT_EQ(order, expected) << "depth-first layer order, slide by slide";
  EXPECT_EQ(loader.statuses.size(), 8U) << "poster, studio and scene panoramas, normal and roughness maps";
  EXPECT_EQ(loader.statuses.at(ids[0]).uses.size(), 2U) << "used on both slides";
  EXPECT_EQ(loader.statuses.at(ids[5]).uses.size(), 1U) << "the studio panorama, for the extruded layer";

  EXPECT_LE(host.settle(), 2U) << "never more than two loads in flight";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    EXPECT_TRUE(host.loader().statuses.at(ids[i]).readiness.ready());
    EXPECT_EQ(host.red_of(ids[i]), i);
  }
}

TEST(DeckImages, FailuresAreRecordedInTheStatusAndTheOthersLoad) {
  Folder folder;
  folder.picture("fine.png", 2, 2, 9);
  folder.picture("font.png", 2, 2, 9);
  const AssetId fine = AssetId::new_(), missing = AssetId::new_(), font = AssetId::new_();
  auto deck = deck_model::Deck::new_("failures");
  // The id in missing gets no entry here at all. The font entry points to a valid PNG, so its
  // failure can come only from the declared kind and not from the file's contents.
  deck.assets = {asset(fine, "fine.png"), asset(font, "font.png", AssetKind::Font)};
  auto slide = deck_model::Slide::new_("slide");
  // The two failing layers stand before the good one, so the picture loads only if a failure does
  // not stop the queue.
  slide.layers = {picture_layer(missing), picture_layer(font), picture_layer(fine)};
  deck.slides.push_back(slide);
  Host host;
  host.show(deck, folder);
  host.settle();
  const auto& statuses = host.loader().statuses;

  struct Expect {
    const char* name;
    AssetId id;
    std::string error;  // empty: ready
  };
  const Expect expects[] = {
      {"an id the deck lacks", missing, "asset ID " + missing.display() + " is missing from the document"},
      {"a font used as a picture", font, "asset " + font.display() + " has kind font, expected image"},
      {"a picture", fine, ""},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.name);
    const ImageReadiness& r = statuses.at(e.id).readiness;
    if (e.error.empty()) {
      EXPECT_TRUE(r.ready());
      continue;
    }
    ASSERT_NE(r.failed(), nullptr);
    ASSERT_NE(r.failed()->error.as_resolve(), nullptr) << "a resolve error";
    EXPECT_EQ(r.failed()->error.display(), e.error);
    EXPECT_FALSE(host.images().images.contains(e.id));
  }
  // The source text comes from the deck's asset entry, so an id without an entry has none.
  EXPECT_FALSE(statuses.at(missing).source.has_value());
  EXPECT_EQ(statuses.at(fine).source, "fine.png");
}

TEST(DeckImages, APictureAboveTheTextureLimitEndsTooLargeAndIsNotDrawn) {
  const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
  // The last argument 0 keeps a driver choice already present in the environment. The variable has
  // to be set before the instance is created, because the Vulkan loader looks for drivers then.
  if (std::filesystem::exists(icd)) setenv("VK_DRIVER_FILES", icd, 0);
  auto instance = gpu::Instance::create();
  std::optional<gpu::Adapter> adapter;
  if (instance)
    if (auto a = instance->request_adapter()) adapter = *a;
  if (!adapter) {
    // Without an adapter the test is skipped on a developer's machine but fails where CI is set,
    // so it cannot drop out there unnoticed.
    if (std::getenv("CI")) FAIL() << "no GPU adapter";
    GTEST_SKIP() << "no GPU adapter";
  }
  gpu::DeviceDescriptor descriptor{"deck images"};
  // Fixes the limit at 4096 whatever the adapter could offer. The 5000-pixel width is over it,
  // while the 4096-pixel width meets it exactly and has to pass.
  descriptor.required_limits.max_texture_dimension_2d = 4096;
  auto device = adapter->request_device(descriptor);
  ASSERT_TRUE(device) << device.error().message;

  Folder folder;
  folder.picture("wide.png", 5000, 100, 1);
  folder.picture("small.png", 4096, 1, 2);
  const AssetId wide = AssetId::new_(), small = AssetId::new_();
  auto deck = deck_model::Deck::new_("limit");
  deck.assets = {asset(wide, "wide.png"), asset(small, "small.png")};
  auto slide = deck_model::Slide::new_("slide");
  slide.layers = {picture_layer(wide), picture_layer(small)};
  deck.slides.push_back(slide);

  Host host;
  // Inserted before the first frame, so the loader has the device's limit when it handles these
  // pictures.
  host.app.world().insert_resource(window::RenderDevice{*instance, *adapter, *device, device->queue()});
  host.show(deck, folder);
  host.settle();
  const auto* too_large = host.loader().statuses.at(wide).readiness.too_large();
  ASSERT_NE(too_large, nullptr);
  EXPECT_EQ(too_large->width, 5000U);
  EXPECT_EQ(too_large->height, 100U);
  EXPECT_EQ(too_large->limit, 4096U);
  EXPECT_FALSE(host.images().images.contains(wide));
  EXPECT_FALSE(host.render_images()->images.contains(wide)) << "nothing to draw";
  EXPECT_TRUE(host.loader().statuses.at(small).readiness.ready()) << "exactly at the limit";
}

// The steps share one host and must run in this order, since each starts from the pixels the
// previous one left: red 10, then 11, 12 and 20.
TEST(DeckImages, Generations) {
  Folder folder;
  folder.picture("a.png", 2, 2, 10);
  folder.picture("b.png", 2, 2, 20);
  const AssetId id = AssetId::new_();
  auto deck = deck_model::Deck::new_("generations");
  deck.assets = {asset(id, "a.png")};
  auto slide = deck_model::Slide::new_("slide");
  slide.layers = {picture_layer(id)};
  deck.slides.push_back(slide);
  Host host;
  host.show(deck, folder);
  host.settle();
  ASSERT_EQ(host.red_of(id), 10);

  {
    SCOPED_TRACE("the file replaced under the same id and source: old pixels until the new decode");
    folder.picture("a.png", 2, 2, 11);
    host.resolver().next_generation();
    // A single frame rebuilds the statuses. The status is queued again while the old pixels stay,
    // because neither the id nor the source text has changed.
    host.app.update();
    EXPECT_TRUE(host.loader().statuses.at(id).readiness.queued());
    ASSERT_TRUE(host.images().images.contains(id));
    EXPECT_EQ(host.red_of(id), 10);
    host.settle();
    EXPECT_EQ(host.red_of(id), 11);
  }
  {
    SCOPED_TRACE("a result that arrives after the generation changed is dropped");
    host.resolver().next_generation();
    host.app.update();  // rebuild, the load starts
    ASSERT_EQ(host.loader().tasks.size(), 1U);
    // No frame runs during the sleep, so a finished load is not collected before the generation
    // changes below.
    std::this_thread::sleep_for(100ms);  // its result waits in the channel
    folder.picture("a.png", 2, 2, 12);
    host.resolver().next_generation();
    host.app.update();
    EXPECT_EQ(host.red_of(id), 11) << "the stale result did not land";
    host.settle();
    EXPECT_EQ(host.red_of(id), 12);
  }
  {
    SCOPED_TRACE("a changed source text removes the pixels at once");
    // The copy keeps the deck's id and the asset's id, so the source text is the only difference.
    // The old pixels belong to another file and may not be shown while b.png loads.
    auto renamed = deck;
    renamed.assets = {asset(id, "b.png")};
    host.show(renamed, folder);
    host.app.update();
    EXPECT_FALSE(host.images().images.contains(id));
    EXPECT_FALSE(host.render_images()->images.contains(id)) << "the render world's copy too";
    host.settle();
    EXPECT_EQ(host.red_of(id), 20);
  }
  {
    SCOPED_TRACE("another deck empties the pictures at the next rebuild");
    auto other = deck_model::Deck::new_("other");
    // The assets are the same but there are no slides, so no layer uses the picture and nothing is
    // loaded again.
    other.assets = deck.assets;
    host.show(other, folder);
    host.app.update();
    EXPECT_TRUE(host.images().images.empty());
    EXPECT_TRUE(host.render_images()->images.empty());
    host.settle();
    EXPECT_EQ(host.images().images.size(), 0U) << "the other deck has no slides";
  }
  {
    SCOPED_TRACE("removing the resolver empties them at the next frame");
    host.show(deck, folder);
    host.settle();
    ASSERT_EQ(host.images().images.size(), 1U);
    // A DeckAssets without a resolver takes the place of the old one. From here on host.resolver()
    // must not be called, as it would dereference nothing.
    host.app.world().insert_resource(DeckAssets{});
    host.app.update();
    EXPECT_TRUE(host.images().images.empty());
    EXPECT_TRUE(host.loader().statuses.empty());
    EXPECT_TRUE(host.render_images()->images.empty());
  }
}

// show() is never called, so the loader has no resolver. Several frames are run to show that it
// stays idle and not just starts that way.
TEST(DeckImages, AnEmptyDeckAssetsLeavesTheLoaderIdle) {
  Host host;
  for (int i = 0; i < 3; ++i) host.app.update();
  EXPECT_FALSE(host.loader().resolver.has_value());
  EXPECT_TRUE(host.loader().statuses.empty());
  EXPECT_TRUE(host.images().images.empty());
}

}  // namespace
