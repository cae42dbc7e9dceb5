// Live sources and the media sampler, driven directly with a real slide
// compositor on lavapipe: inputs and provider keys, opening and re-opening,
// polling into the compositor, webcam frames, posters, publishing, the
// rendered frame of a video read back, and texel sampling.
#include "deck_runtime/live_sources.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "deck_runtime/media_sample.hpp"
#include "deck_runtime/webcam.hpp"
#include "deck_sources/capture.hpp"
#include "gpu/readback.hpp"
#include "test_support/gpu.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/screenshot.hpp"

namespace {

using namespace deck_runtime;
using deck_model::AssetId;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Slide;
using deck_model::SourceRef;
using deck_sources::MediaMode;
using live_sources::LiveSources;
using live_sources::SourceFrame;
using live_sources::SourceState;
using slides::SourcePlayback;

Layer source_layer(const std::string& name, SourceRef source, float x = 0, float y = 0, float w = 160,
                   float h = 90) {
  return Layer::new_(name, LayerKind::source(std::move(source)), deck_model::Transform2d::rect(x, y, w, h));
}

// Small fixed asset numbers let a test name the same asset again in its paths, revisions and
// expected keys.
SourceRef video(std::uint64_t asset, bool muted = true) {
  SourceRef s = SourceRef::video(AssetId::from_u128(asset));
  std::get<SourceRef::Video>(s.value).muted = muted;
  return s;
}

// The slide is const once shared, so a test that wants a change builds another slide and passes a
// new list. The opaque black background gives the readback test a known colour outside the layers.
slides::SharedSlide slide_with(const std::string& name, std::vector<Layer> layers) {
  Slide s = Slide::new_(name);
  s.size = {320, 180};
  s.background = deck_model::Color::rgba(0, 0, 0, 1);
  s.layers = std::move(layers);
  return std::make_shared<const Slide>(std::move(s));
}

using SlideList = std::shared_ptr<const std::vector<slides::SharedSlide>>;
SlideList list_of(std::vector<slides::SharedSlide> slides) {
  return std::make_shared<const std::vector<slides::SharedSlide>>(std::move(slides));
}

slides::SlideMap<SourcePlayback> playback_of(const std::vector<slides::SharedSlide>& slides, SourcePlayback value) {
  slides::SlideMap<SourcePlayback> map;
  // Assigning through the returned reference stores the value whether the slide was already in the
  // map or not.
  for (const auto& s : slides) map.upsert(s->id, value) = value;
  return map;
}

// A video made by ffmpeg at test time; empty when ffmpeg is missing.
std::string make_video(const std::string& name, const std::string& arguments) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("deck-runtime-live-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / name;
  // A file made earlier in this process is used again without looking at the arguments, so each
  // name must stand for one set of arguments.
  if (!std::filesystem::exists(path)) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" +
                                path.string() + "' > /dev/null 2>&1";
    // The exit status and the file are both checked; either one missing gives the empty path that
    // REQUIRE_VIDEO looks for.
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) return {};
  }
  return path.string();
}

// The colour 0xC81E3C is (200, 30, 60), which the readback test expects on screen. PNG frames are
// lossless, so the codec does not shift it. Ten frames a second for three seconds make 30 frames
// of 64 x 48.
std::string solid_video() {
  return make_video("solid.mov", "-f lavfi -i color=c=0xC81E3C:size=64x48:rate=10:duration=3 -c:v png");
}

// The path is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle once the caller has returned.
ecs::Async<live_sources::MediaRequest::Located> locate_at(std::string path) {
  co_return deck_sources::MediaLocation::plain(std::move(path));
}

// Locating succeeds here and only opening the result can fail, so a test that sees no error knows
// the file was never opened.
ecs::Async<live_sources::MediaRequest::Located> locate_nowhere() {
  co_return deck_sources::MediaLocation::plain("/nonexistent/video.mov");
}

// A macro for the same reason as any wrapper of FAIL and GTEST_SKIP: both return from the
// enclosing function, which has to be the test itself.
#define REQUIRE_VIDEO(path)                                                  \
  do {                                                                       \
    if ((path).empty()) {                                                    \
      if (std::getenv("CI")) FAIL() << "ffmpeg could not make a test video"; \
      GTEST_SKIP() << "ffmpeg is not available to make test videos";         \
    }                                                                        \
  } while (false)

TEST(LiveSourceKeys, ModesAndKeysFollowTheTables) {
  const SourceRef window{SourceRef::Window{"@app#1 Notes", false}};
  const SourceRef snapshot{SourceRef::Window{"@app#1 Notes", true}};
  const SourceRef camera{SourceRef::Camera{0}};
  // A video marked poster_only stays on its poster even under Live playback, where the plain video
  // of the same asset plays.
  SourceRef held = video(7);
  std::get<SourceRef::Video>(held.value).poster_only = true;
  struct Case {
    const char* name;
    SourcePlayback playback;
    SourceRef source;
    MediaMode want;
  };
  const Case cases[] = {
      {"camera live", SourcePlayback::Live, camera, MediaMode::Poster},
      {"camera with camera", SourcePlayback::LiveWithCamera, camera, MediaMode::Live},
      {"snapshot live", SourcePlayback::Live, snapshot, MediaMode::Snapshot},
      {"snapshot still videos", SourcePlayback::StillVideos, snapshot, MediaMode::Snapshot},
      {"snapshot live videos", SourcePlayback::LiveVideos, snapshot, MediaMode::Poster},
      {"held video live", SourcePlayback::Live, held, MediaMode::Poster},
      {"video live", SourcePlayback::Live, video(7), MediaMode::Live},
      {"video posters", SourcePlayback::Posters, video(7), MediaMode::Poster},
      {"video still videos", SourcePlayback::StillVideos, video(7), MediaMode::Poster},
      {"video live videos", SourcePlayback::LiveVideos, video(7), MediaMode::Live},
      {"window still videos", SourcePlayback::StillVideos, window, MediaMode::Live},
      {"window live videos", SourcePlayback::LiveVideos, window, MediaMode::Poster},
  };
  // The mode depends on both the slide's playback and the kind of source. Under StillVideos, for
  // example, a video drops to its poster while a window stays live, and LiveVideos turns the two
  // around.
  for (const auto& c : cases) EXPECT_EQ(slides::mode(c.playback, c.source), c.want) << c.name;

  const auto slide = deck_model::SlideId::from_u128(1);
  const auto layer = deck_model::LayerId::from_u128(2);
  const std::string asset = AssetId::from_u128(7).display();
  // A live video's key holds the slide and the layer, so each layer plays on its own. The poster
  // key holds neither, so layers showing the same poster can share a provider.
  EXPECT_EQ(live_sources::provider_key(video(7), MediaMode::Live, slide, layer),
            "Video:" + asset + ":" + slide.display() + ":" + layer.display() +
                ":Loop:VideoRange { start: 0.0, end: None }:live");
  // Snapshot is a mode for windows; a video asked for in that mode gets the key of its poster.
  EXPECT_EQ(live_sources::provider_key(video(7), MediaMode::Snapshot, slide, layer),
            "Video:" + asset + ":poster:None");
  // Window and pattern keys are made of the source's own values and the mode, with no slide or
  // layer in them. That is what lets several layers share one capture.
  EXPECT_EQ(live_sources::provider_key(window, MediaMode::Live, slide, layer),
            "Window { title: \"@app#1 Notes\", snapshot: false }:Live");
  EXPECT_EQ(live_sources::provider_key(SourceRef{SourceRef::TestPattern{64, 48, 30}}, MediaMode::Poster, slide, layer),
            "TestPattern { width: 64, height: 48, fps: 30.0 }:Poster");
}

// Holds a compositor and the host state that LiveSources works on, and drives them one frame at a
// time through frame(). The tests change assets, retry or deck_resolver between frames and then
// look at the providers, the published statuses and the frame generations in the compositor.
class LiveSourcesGpu : public test_support::GpuTest {
 protected:
  LiveSourcesGpu() : GpuTest("deck-runtime live sources") {}
  void SetUp() override {
    GpuTest::SetUp();
    // The compositor cannot be made without a device, so comp stays empty in that case.
    if (!gpu) return;
    auto made = deck_comp::compositor::Compositor::create(device(), queue(), gpu::TextureFormat::Rgba8UnormSrgb);
    ASSERT_TRUE(made) << made.error().message;
    comp.emplace(std::move(*made));
  }
  // The order matters: the sources and the compositor let go of their GPU objects first, then the
  // device finishes its work, and only then does the base class tear down what they were built on.
  void TearDown() override {
    sources = LiveSources{};
    comp.reset();
    if (gpu) (void)device().poll(gpu::Maintain::Wait);
    GpuTest::TearDown();
  }

  // One frame: sync, poll every slide, retain, end stepping, publish.
  struct Frame {
    // The keys of the providers polled in this frame. A provider shared by several layers appears
    // once.
    std::set<std::string> seen;
    std::uint64_t not_ready = 0;
    std::uint64_t pending_steps = 0;
  };
  Frame frame(const SlideList& list, const slides::SlideMap<SourcePlayback>& playback,
              const live_sources::SteppedMedia& stepped = {}, const webcam::WebcamFrame* webcam = nullptr) {
    // The steps depend on each other. sync works out the inputs and closes providers that no input
    // needs, polling opens providers and hands frames to the compositor, and publish comes last so
    // that the statuses describe what this frame ended with.
    sources.sync(list, playback, *comp, fonts);
    SourceFrame context(*comp, device(), queue(), assets, deck_resolver, retry, {});
    // A webcam that has not produced a picture yet is passed on as no webcam at all.
    context.webcam = webcam && webcam->frame ? webcam : nullptr;
    // Step time and sound log are set only while media is being stepped. The log belongs to the
    // caller's SteppedMedia, so its entries last from one frame to the next.
    if (stepped.active) {
      context.step_time = stepped.time;
      context.sound_log = &stepped.sounds;
    }
    for (const auto& s : *list) sources.poll_slide(s, context);
    // Must wait until every slide has been polled, because polling fills the set. Run any earlier,
    // it would close the providers of slides still to come.
    sources.retain_visible(context.seen);
    sources.end_stepping(stepped);
    sources.publish(diagnostics, *stats.source_stats, context.seen, *comp);
    return {context.seen, context.not_ready, context.pending_steps};
  }
  // Frames until `done` holds, at most ten seconds.
  template <class Done>
  bool frames_until(const SlideList& list, const slides::SlideMap<SourcePlayback>& playback, Done done) {
    // The frame runs before the predicate, so `done` may rely on providers having been opened. The
    // short sleep leaves time for work in the background, and the steady clock keeps the limit
    // independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      frame(list, playback);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The result points into the sources' own map and is null for an unknown key. Look it up again
  // after a frame, since that frame may have closed the provider.
  const live_sources::Provider* provider_of(const std::string& key) const {
    const auto found = sources.providers().find(key);
    return found == sources.providers().end() ? nullptr : &found->second;
  }
  // For tests with a single source, and only once a frame has opened its provider.
  const live_sources::Provider& only_provider() const {
    EXPECT_EQ(sources.providers().size(), 1U);
    return sources.providers().begin()->second;
  }
  std::vector<live_sources::SourceStatus> statuses() const { return diagnostics.snapshot().sources; }
  // Finds a key by a fragment, usually a layer id between colons as live video keys contain it.
  // The result is empty when nothing matches, and two matches fail the test because the fragment
  // was too loose.
  std::string only_key_with(const std::string& part) const {
    std::string found;
    for (const auto& [key, p] : sources.providers())
      if (key.find(part) != std::string::npos) {
        EXPECT_TRUE(found.empty()) << "two keys with " << part;
        found = key;
      }
    return found;
  }

  // Optional because it can only be built in SetUp, once a device is there.
  std::optional<deck_comp::compositor::Compositor> comp;
  // Without system fonts the tests do not depend on what the machine has installed.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  LiveSources sources;
  slides::SourceAssets assets;
  live_sources::SourceRetry retry;
  std::optional<deck_assets::AssetResolver> deck_resolver;
  live_sources::SlideDiagnostics diagnostics;
  slides::SharedCompStats stats;
};

TEST_F(LiveSourcesGpu, InputsShareProvidersByKeyAndCloseWhenHidden) {
  const SourceRef window{SourceRef::Window{"@nothing#1 none", false}};
  auto a = slide_with("a", {source_layer("w", window), source_layer("v1", video(7)), source_layer("v2", video(7))});
  auto b = slide_with("b", {source_layer("w", window)});
  const auto list = list_of({a, b});
  assets.paths[AssetId::from_u128(7)] = "/nonexistent/video.mp4";
  frame(list, playback_of(*list, SourcePlayback::Live));
  // One window provider for two slides, one provider per live video layer.
  EXPECT_EQ(sources.providers().size(), 3U);
  EXPECT_TRUE(provider_of("Window { title: \"@nothing#1 none\", snapshot: false }:Live"));

  // The same slides with the videos inside a hidden group and the window at
  // opacity 0: no inputs, and the providers close at the next sync.
  Layer group = Layer::new_("g", LayerKind::group({source_layer("v1", video(7)), source_layer("v2", video(7))}),
                            deck_model::Transform2d::rect(0, 0, 320, 180));
  // Only the group is hidden; the video layers inside it are still visible themselves, so this
  // checks that hiding passes down to the children.
  group.visible = false;
  Layer faded = source_layer("w", window);
  faded.opacity = 0;
  auto a2 = slide_with("a", {faded, group});
  auto b2 = slide_with("b", {faded});
  const auto list2 = list_of({a2, b2});
  // sync is called alone, without polling or retain_visible, to show that it closes unneeded
  // providers by itself.
  sources.sync(list2, playback_of(*list2, SourcePlayback::Live), *comp, fonts);
  EXPECT_TRUE(sources.providers().empty());
  EXPECT_FALSE(sources.has_inputs());

  // A slide missing from the playback map shows its videos as posters.
  auto c = slide_with("c", {source_layer("v", video(7))});
  const auto list3 = list_of({c});
  // The empty playback map is the point here. The key found below is the poster key, although
  // video(7) would play under Live.
  frame(list3, {});
  ASSERT_EQ(sources.providers().size(), 1U);
  EXPECT_EQ(sources.providers().begin()->first, "Video:" + AssetId::from_u128(7).display() + ":poster:None");
}

TEST_F(LiveSourcesGpu, OpeningFailuresAndIdlePosters) {
  // Nothing can locate asset 8: it has no path, and there is neither a host resolver nor a deck
  // resolver. The website is a kind of source that cannot be opened at all.
  auto s = slide_with("s", {source_layer("v", video(8)), source_layer("web", {SourceRef::Website{"https://x.test"}})});
  const auto list = list_of({s});
  // The capture encloses just this one frame, so the exact comparison below sees only what opening
  // the two sources printed.
  testing::internal::CaptureStdout();
  const auto f = frame(list, playback_of(*list, SourcePlayback::Live));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.not_ready, 0U) << "nothing runs in the background";
  const auto all = statuses();
  // Statuses come in layer order, the video first and the website second. The indices used
  // throughout these tests rely on that.
  ASSERT_EQ(all.size(), 2U);
  ASSERT_EQ(all[0].state.kind, SourceState::Kind::Errored);
  EXPECT_EQ(all[0].state.error->display(), "not found: no video locator supplied by the host");
  ASSERT_EQ(all[1].state.kind, SourceState::Kind::Errored);
  EXPECT_EQ(all[1].state.error->kind, deck_sources::SourceErrorKind::Unsupported);
  EXPECT_EQ(out, "source " + live_sources::debug(video(8)) +
                     " unavailable: not found: no video locator supplied by the host\n"
                     "source Website { url: \"https://x.test\" } unavailable: " +
                     all[1].state.error->display() + "\n");
  // Staying errored logs nothing more.
  testing::internal::CaptureStdout();
  frame(list, playback_of(*list, SourcePlayback::Live));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(statuses()[0].state.kind, SourceState::Kind::Errored);

  // A poster request that may not make posters stays idle, without error,
  // and survives a frame that does not poll it.
  assets.resolver = std::make_shared<const live_sources::MediaResolver>([](AssetId) {
    // Unlike the request for asset 20 further down, this one lacks with_poster_generation(), so in
    // poster mode its locator is not used. Opening the nonexistent path would have shown up as an
    // error.
    return std::optional<live_sources::MediaRequest>(live_sources::MediaRequest("rev", [] { return locate_nowhere(); }));
  });
  auto p = slide_with("p", {source_layer("v", video(9))});
  const auto posters = list_of({p});
  frame(posters, playback_of(*posters, SourcePlayback::Posters));
  EXPECT_TRUE(only_provider().idle());
  EXPECT_FALSE(only_provider().errored());
  // An empty set stands for a frame in which no provider was polled.
  sources.retain_visible({});
  EXPECT_EQ(sources.providers().size(), 1U) << "an idle provider outlives visibility";
}

TEST_F(LiveSourcesGpu, RetryAndRevisionsReopenAndTheOldFrameStays) {
  const auto path = solid_video();
  REQUIRE_VIDEO(path);
  auto s = slide_with("s", {source_layer("v", video(5))});
  const auto list = list_of({s});
  const auto live = playback_of(*list, SourcePlayback::Live);
  assets.paths[AssetId::from_u128(5)] = path;
  assets.revisions[AssetId::from_u128(5)] = "r1";
  // The predicate runs after a frame, so the provider that only_provider() asks for is already
  // there.
  ASSERT_TRUE(frames_until(list, live, [&] { return only_provider().has_frame; }));
  // Each opening gets a larger id than the one before, so comparing ids tells a re-opened source
  // from one that was left running.
  const std::uint64_t first = only_provider().open_id;
  const auto layer = s->layers[0].id;
  // The generation is read from the compositor and not from the provider: it tells which picture
  // the layer really shows while the source is being replaced.
  const auto shown = comp->source_frame_generation(s->id, layer);
  ASSERT_TRUE(shown);

  retry.retry();
  frame(list, live);
  EXPECT_GT(only_provider().open_id, first) << "a retry opens again";
  ASSERT_TRUE(comp->source_frame_generation(s->id, layer)) << "the layer keeps a frame";
  // Opening may or may not finish within that one frame, so both outcomes are allowed. Without a
  // new frame the layer must still show the old generation, and with one it must have moved on.
  if (!only_provider().has_frame)
    EXPECT_EQ(comp->source_frame_generation(s->id, layer), shown) << "the old frame stays until the new one";
  else
    EXPECT_GT(comp->source_frame_generation(s->id, layer), shown) << "the new source delivered at once";
  const std::uint64_t second = only_provider().open_id;
  frame(list, live);
  EXPECT_EQ(only_provider().open_id, second) << "nothing changed: no re-open";

  // The path is unchanged; the new revision string alone has to cause the opening, as when a file
  // is replaced under the same name.
  assets.revisions[AssetId::from_u128(5)] = "r2";
  frame(list, live);
  EXPECT_GT(only_provider().open_id, second) << "a new revision opens again";

  // An errored video opens again after a retry.
  assets.paths[AssetId::from_u128(5)] = "/nonexistent/video.mov";
  // The revision stays at r2, so it is the changed path that brings the new opening and, with it,
  // the error.
  ASSERT_TRUE(frames_until(list, live, [&] { return only_provider().errored() != nullptr; }));
  const std::uint64_t errored = only_provider().open_id;
  // A further frame leaves the errored source alone. It opens again only when something asks for
  // it, here the retry that follows.
  frame(list, live);
  EXPECT_EQ(only_provider().open_id, errored) << "no timed retry";
  retry.retry();
  frame(list, live);
  EXPECT_GT(only_provider().open_id, errored);
}

TEST_F(LiveSourcesGpu, HostRequestsAndTheDeckResolverOpenVideosInTheBackground) {
  const auto path = solid_video();
  REQUIRE_VIDEO(path);
  // The host's request for asset 20.
  assets.resolver = std::make_shared<const live_sources::MediaResolver>([path](AssetId id) {
    // An empty answer means the host does not know the asset, and the lookup goes on to the deck's
    // resolver. Assets 21 and 22 get there this way.
    if (id != AssetId::from_u128(20)) return std::optional<live_sources::MediaRequest>();
    return std::optional<live_sources::MediaRequest>(
        live_sources::MediaRequest("stored:1", [path] { return locate_at(path); }).with_poster_generation());
  });
  // The deck's resolver for assets 21 (a video) and 22 (a picture).
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  auto deck = deck_model::Deck::new_("videos");
  // Deck paths are relative to the resolver's folder, hence the bare file name. solid.png is never
  // created: asset 22 has to fail for its kind, as the message checked below says.
  deck.assets = {{AssetId::from_u128(21), deck_model::AssetKind::Video, std::filesystem::path(path).filename().string()},
                 {AssetId::from_u128(22), deck_model::AssetKind::Image, "solid.png"}};
  deck_resolver = deck_assets::AssetResolver::create(deck, folder, 1U << 28);
  auto s = slide_with("s", {source_layer("host", video(20)), source_layer("deck", video(21)),
                            source_layer("picture", video(22))});
  const auto list = list_of({s});
  const auto live = playback_of(*list, SourcePlayback::Live);
  const auto first = frame(list, live);
  // The picture counts as well, because its wrong kind is found only by the work in the background
  // and not when the source is polled.
  EXPECT_EQ(first.not_ready, 3U) << "all three open on the I/O pool";
  // Waits for the final state of all three together. The openings run independently, so they may
  // finish in any order and over several frames.
  ASSERT_TRUE(frames_until(list, live, [&] {
    const auto all = statuses();
    return all.size() == 3 && all[0].state.kind == SourceState::Kind::Showing &&
           all[1].state.kind == SourceState::Kind::Showing && all[2].state.kind == SourceState::Kind::Errored;
  })) << "statuses: " << statuses().size();
  const auto all = statuses();
  EXPECT_EQ(all[2].state.error->display(),
            "failed: asset " + AssetId::from_u128(22).display() + " is Image, expected video");
  for (const auto& [key, p] : sources.providers()) {
    // The errored picture also has a provider but no opened source, so it has no video label to
    // check.
    if (!p.ready()) continue;
    EXPECT_TRUE(p.label.starts_with("video ") && p.label.ends_with(" 64x48 (FFmpeg)")) << key << ": " << p.label;
  }
  // A new generation of the deck's assets opens the resolver's video again.
  const std::uint64_t before = provider_of(only_key_with(":" + s->layers[1].id.display() + ":"))->open_id;
  deck_resolver->next_generation();
  frame(list, live);
  EXPECT_GT(provider_of(only_key_with(":" + s->layers[1].id.display() + ":"))->open_id, before);
}

TEST_F(LiveSourcesGpu, ASharedProviderIsPolledOnceAndEveryLayerGetsItsFrame) {
  const SourceRef pattern{SourceRef::TestPattern{32, 24, 30}};
  auto a = slide_with("a", {source_layer("p1", pattern), source_layer("p2", pattern)});
  auto b = slide_with("b", {source_layer("p3", pattern)});
  const auto list = list_of({a, b});
  const auto f = frame(list, playback_of(*list, SourcePlayback::Live));
  // Three layers on two slides lead to one key, since a pattern's key names neither slide nor
  // layer.
  EXPECT_EQ(f.seen.size(), 1U);
  const auto& p = only_provider();
  ASSERT_TRUE(p.texture);
  EXPECT_EQ(p.texture->generation, 1U) << "one poll, one frame";
  // The one frame is handed to every layer that shows the source, on both slides, so all three
  // carry the provider's generation 1.
  for (const auto& [slide, layer] : {std::pair{a->id, a->layers[0].id}, std::pair{a->id, a->layers[1].id},
                                     std::pair{b->id, b->layers[0].id}})
    EXPECT_EQ(comp->source_frame_generation(slide, layer), 1U);
  const auto all = statuses();
  ASSERT_EQ(all.size(), 3U);
  for (const auto& s : all) {
    EXPECT_EQ(s.state.kind, SourceState::Kind::Showing);
    EXPECT_TRUE(s.shown);
    EXPECT_TRUE(s.redraw) << "a live pattern keeps frames coming";
    EXPECT_EQ(s.size, (std::pair<std::uint32_t, std::uint32_t>{32, 24}));
  }
  {
    // The block ends the lock before the next frame, which publishes into these same statistics.
    std::lock_guard lock(stats.source_stats->mutex);
    ASSERT_EQ(stats.source_stats->value.size(), 1U);
    EXPECT_EQ(stats.source_stats->value[0].key.rfind("1:TestPattern", 0), 0U) << stats.source_stats->value[0].key;
  }
  // A live provider that no slide polls closes at the end of the frame.
  frame(list_of({slide_with("empty", {})}), {});
  EXPECT_TRUE(sources.providers().empty());
}

TEST_F(LiveSourcesGpu, CameraLayersShowTheWebcamOnlyWithConsent) {
  auto s = slide_with("s", {source_layer("cam", {SourceRef::Camera{0}})});
  const auto list = list_of({s});
  const auto with_camera = playback_of(*list, SourcePlayback::LiveWithCamera);
  // A 4 x 4 picture with four bytes to a pixel, uploaded once and then passed off as the webcam's
  // current frame.
  const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
  auto uploaded = deck_comp::compositor::upload_external(device(), queue(), 4, 4, pixels, 1, std::nullopt);
  ASSERT_TRUE(uploaded);
  webcam::WebcamFrame cam;
  cam.generation = 3;
  cam.frame = deck_sources::SourceTexture{3, uploaded->texture, uploaded->view, 4, 4, false};
  const auto layer = s->layers[0].id;

  // The prompt is global to the process, so it is cleared first; otherwise one set elsewhere could
  // answer for this test.
  deck_sources::capture::set_permission_prompt({});
  // Consent may already have been granted when the test starts. The check without consent makes
  // sense only while it has not.
  if (deck_sources::capture::permission(deck_sources::capture::ConsentKind::Camera) !=
      deck_sources::capture::Permission::Granted) {
    frame(list, with_camera, {}, &cam);
    EXPECT_FALSE(comp->source_frame_generation(s->id, layer)) << "no consent, no frame";
    EXPECT_EQ(statuses()[0].state.kind, SourceState::Kind::Waiting);
  }
  deck_sources::capture::set_permission_prompt(
      [](deck_sources::capture::ConsentKind) { return deck_sources::capture::Permission::Granted; });
  ASSERT_EQ(deck_sources::capture::request_permission(deck_sources::capture::ConsentKind::Camera),
            deck_sources::capture::Permission::Granted);
  frame(list, with_camera, {}, &cam);
  // The webcam's generation 3 arrives with bit 62 set, which makes it 4611686018427387907.
  EXPECT_EQ(comp->source_frame_generation(s->id, layer), 3U | (std::uint64_t{1} << 62));
  EXPECT_TRUE(sources.providers().empty()) << "cameras never get providers";
  EXPECT_EQ(statuses()[0].state.kind, SourceState::Kind::Showing);
  // In poster mode the camera shows nothing and waits.
  frame(list, playback_of(*list, SourcePlayback::Live), {}, &cam);
  EXPECT_FALSE(comp->source_frame_generation(s->id, layer));
  EXPECT_EQ(statuses()[0].state.kind, SourceState::Kind::Waiting);
  EXPECT_FALSE(statuses()[0].shown);
  // Leaves no granting prompt behind for the tests that run later in the process.
  deck_sources::capture::set_permission_prompt({});
}

TEST_F(LiveSourcesGpu, ALoadedPosterShowsWithoutAProvider) {
  SourceRef v = video(11);
  // The poster is an image asset of its own, with an id different from the video's.
  std::get<SourceRef::Video>(v.value).poster = AssetId::from_u128(12);
  auto s = slide_with("s", {source_layer("v", v)});
  const std::vector<std::uint8_t> pixels(8 * 8 * 4, 90);
  // Uploaded before the first frame, so the compositor already has the picture when the layer asks
  // for it and nothing needs to be opened.
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), AssetId::from_u128(12), 8, 8, false, pixels));
  const auto list = list_of({s});
  frame(list, playback_of(*list, SourcePlayback::Posters));
  EXPECT_TRUE(sources.providers().empty());
  EXPECT_TRUE(comp->source_frame_generation(s->id, s->layers[0].id));
  const auto all = statuses();
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].state.kind, SourceState::Kind::Showing);
  EXPECT_TRUE(all[0].shown);
  // The layer counts as showing but not as live, because a still picture stands in for the video.
  EXPECT_FALSE(all[0].live);
}

TEST_F(LiveSourcesGpu, ADeckWithoutSourceLayersPublishesNothingOnceItsIssuesAreOut) {
  const auto list = list_of({slide_with("plain", {})});
  frame(list, {});
  {
    std::lock_guard lock(diagnostics.shared->mutex);
    // A status planted by hand acts as a marker. A publish that rewrote the snapshot would replace
    // it with the empty list of a deck that has no sources.
    diagnostics.shared->value.sources.push_back(live_sources::SourceStatus{.source = video(1)});
  }
  frame(list, {});
  EXPECT_EQ(statuses().size(), 1U) << "the snapshot was not rewritten";
}

TEST_F(LiveSourcesGpu, AVideoLayerShowsItsFramesAndLosesItsStatusWhenHidden) {
  const auto path = solid_video();
  REQUIRE_VIDEO(path);
  auto s = slide_with("s", {source_layer("v", video(5), 80, 45, 160, 90)});
  const auto list = list_of({s});
  const auto live = playback_of(*list, SourcePlayback::Live);
  assets.paths[AssetId::from_u128(5)] = path;
  ASSERT_TRUE(frames_until(list, live, [&] { return only_provider().has_frame; }));
  ASSERT_EQ(statuses().size(), 1U);
  EXPECT_EQ(statuses()[0].state.kind, SourceState::Kind::Showing);
  EXPECT_EQ(statuses()[0].size, (std::pair<std::uint32_t, std::uint32_t>{64, 48}));

  // The target is drawn to and then copied from, so it needs both RenderAttachment and CopySrc.
  // Its format is the one the compositor was created for in SetUp.
  gpu::TextureDescriptor d;
  d.label = "live sources test target";
  d.size = {320, 180, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc | gpu::TextureUsage::TextureBinding;
  auto target = device().create_texture(d);
  ASSERT_TRUE(target);
  auto view = target->create_view();
  ASSERT_TRUE(view);
  // The order matters: the compositor's frame is opened before the slide is recorded and finished
  // before the commands are submitted, and the texture is read only after that submit.
  comp->begin_frame_with_queue(queue());
  auto encoder = device().create_command_encoder({"live sources test"});
  comp->composite_slide(device(), encoder, *s, {*view, d.format, 320, 180}, 1.0F);
  comp->finish_frame(queue());
  auto buffer = encoder.finish();
  ASSERT_TRUE(buffer) << buffer.error().message;
  queue().submit({*buffer});
  auto bytes = gpu::read_texture(device(), queue(), *target);
  ASSERT_TRUE(bytes) << bytes.error().message;
  const window::Image image{320, 180, *bytes};
  (void)window::save_png(image, ::testing::TempDir() + "live_sources_video.png");
  const test_support::Picture pic{320, 180, *bytes};
  // The layer covers x 80 to 240 and y 45 to 135, and the region stays 10 pixels inside it to
  // avoid the edges. It also proves that the video fills the layer: 64 x 48 fitted into 160 x 90
  // would be 120 wide, from x 100 to 220, and leave black bars in the region.
  const auto inside = test_support::region(pic, 90, 55, 230, 125);
  EXPECT_TRUE(inside.all_near({200, 30, 60, 255}, 4)) << inside.describe();
  // The layer starts at y 45, so the top 40 rows must show nothing but the background.
  const auto outside = test_support::region(pic, 0, 0, 320, 40);
  EXPECT_TRUE(outside.all_near({0, 0, 0, 255}, 2)) << outside.describe();

  // The shared slide is const, so slide and layer are copied. The copies keep their ids, which
  // makes this the same layer now hidden and not a new one.
  Layer hidden = s->layers[0];
  hidden.visible = false;
  auto s2 = std::make_shared<Slide>(*s);
  s2->layers = {hidden};
  const auto list2 = list_of({s2});
  frame(list2, live);
  EXPECT_TRUE(statuses().empty()) << "a hidden layer has no status";
  EXPECT_TRUE(sources.providers().empty());
}

TEST_F(LiveSourcesGpu, SteppingLogsTheSoundOfUnmutedVideosOnceAndReopensAfterwards) {
  // The clip has a real sound track and both assets use the same file, so only the muted flag can
  // explain a missing sound. An ffmpeg without these encoders gives an empty path, and the test is
  // skipped.
  const auto path = make_video("sound.mp4",
                               "-f lavfi -i color=c=0x336699:size=64x48:rate=10:duration=2 -f lavfi -i "
                               "sine=frequency=440:sample_rate=44100:duration=2 -c:v libx264 -preset ultrafast "
                               "-pix_fmt yuv420p -c:a aac -shortest");
  REQUIRE_VIDEO(path);
  const SourceRef pattern{SourceRef::TestPattern{16, 16, 30}};
  auto s = slide_with("s", {source_layer("muted", video(5, true)), source_layer("loud", video(6, false)),
                            source_layer("pattern", pattern)});
  const auto list = list_of({s});
  const auto live = playback_of(*list, SourcePlayback::Live);
  assets.paths[AssetId::from_u128(5)] = path;
  assets.paths[AssetId::from_u128(6)] = path;
  live_sources::SteppedMedia stepped;
  stepped.active = true;
  // Works out a layer's key from the slide itself. The keys stay valid for the reduced slide made
  // later, since that one is a copy with the same slide and layer ids.
  const auto key_of = [&](std::size_t i) {
    return live_sources::provider_key(std::get<LayerKind::Source>(s->layers[i].kind.value).source, MediaMode::Live, s->id,
                                      s->layers[i].id);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool both_ready = false;
  // frames_until cannot be used here because it passes no stepped media. The time moves by 0.1 per
  // round, one frame of the 10 frames per second clip, while the videos may still be opening.
  while (std::chrono::steady_clock::now() < deadline && !both_ready) {
    frame(list, live, stepped);
    stepped.time += 0.1;
    both_ready = provider_of(key_of(0)) && provider_of(key_of(0))->ready() && provider_of(key_of(1)) &&
                 provider_of(key_of(1))->ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(both_ready);
  // Becoming ready does not mean that the sound is logged already, so a few more frames run. They
  // also give a sound that is wrongly logged per frame the chance to show up more than once.
  for (int i = 0; i < 3; ++i) frame(list, live, stepped);
  auto sounds = stepped.sounds.snapshot();
  ASSERT_EQ(sounds.size(), 1U) << "the muted video logs no sound, the other exactly one";
  // The sound is tied to the opening of the video and not to its layer or asset, so a video opened
  // again would count as another sound.
  EXPECT_EQ(sounds[0].id, provider_of(key_of(1))->open_id);
  EXPECT_FALSE(sounds[0].ended);
  EXPECT_TRUE(provider_of(key_of(0))->step_origin.has_value());

  // Closing the unmuted video's provider during the export ends its sound.
  auto without = std::make_shared<Slide>(*s);
  // The reduced slide keeps the muted video and the pattern. Stepping stays active in the frame
  // below, so the sound ends because its provider closes and not because the export does.
  without->layers = {s->layers[0], s->layers[2]};
  const auto list2 = list_of({without});
  frame(list2, playback_of(*list2, SourcePlayback::Live), stepped);
  sounds = stepped.sounds.snapshot();
  // The entry is marked as ended but stays in the log.
  ASSERT_EQ(sounds.size(), 1U);
  EXPECT_TRUE(sounds[0].ended);

  // After the export the stepped providers close and open again on their
  // next poll; the pattern keeps running.
  ASSERT_TRUE(provider_of(key_of(0)) && provider_of(key_of(2)));
  // Both ids are saved now, because end_stepping closes the video's provider and its old id could
  // not be read afterwards.
  const std::uint64_t stepped_id = provider_of(key_of(0))->open_id;
  const std::uint64_t pattern_id = provider_of(key_of(2))->open_id;
  // A default SteppedMedia is inactive, which is how the sources learn that stepping is over. Only
  // the stepped video has to close.
  sources.end_stepping({});
  EXPECT_FALSE(provider_of(key_of(0)));
  ASSERT_TRUE(provider_of(key_of(2)));
  EXPECT_EQ(provider_of(key_of(2))->open_id, pattern_id);
  frame(list2, playback_of(*list2, SourcePlayback::Live));
  ASSERT_TRUE(provider_of(key_of(0)));
  EXPECT_GT(provider_of(key_of(0))->open_id, stepped_id);
  // The new opening runs in real time again and has no step origin.
  EXPECT_FALSE(provider_of(key_of(0))->step_origin);
}

TEST_F(LiveSourcesGpu, WindowsThatHaveNotDeliveredCloseOffScreenSnapshotOrNot) {
  // Only a snapshot that delivered its frame is idle and outlives
  // visibility (idle providers are kept: see the poster request above).
  const SourceRef snap{SourceRef::Window{"@app#1 Snap", true}};
  const SourceRef live_window{SourceRef::Window{"@app#1 Live", false}};
  auto s = slide_with("s", {source_layer("snap", snap), source_layer("live", live_window)});
  const auto list = list_of({s});
  // Neither window can deliver a picture here, so after this frame both providers exist without
  // one.
  frame(list, playback_of(*list, SourcePlayback::Live));
  ASSERT_EQ(sources.providers().size(), 2U);
  EXPECT_TRUE(provider_of("Window { title: \"@app#1 Snap\", snapshot: true }:Snapshot"));
  EXPECT_TRUE(provider_of("Window { title: \"@app#1 Live\", snapshot: false }:Live"));
  sources.retain_visible({});
  EXPECT_TRUE(sources.providers().empty());
}

TEST_F(LiveSourcesGpu, ASnapshotCaptureKeepsItsProviderAndFrameOffScreen) {
  test_support::Xvfb xvfb;
  // Without a display server the test is skipped on a developer's machine but fails under CI,
  // where it is expected to run.
  if (!xvfb.start(640, 480)) {
    if (test_support::under_ci()) FAIL() << "Xvfb did not start";
    GTEST_SKIP() << "Xvfb is not available";
  }
  const char* previous_display = std::getenv("DISPLAY");
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::optional<std::string> previous = previous_display ? std::optional<std::string>(previous_display)
                                                               : std::nullopt;
  // Restores DISPLAY on every way out, including the early returns of the ASSERT and skip macros.
  // It is declared after the server object and so is destroyed before it. An unset variable is
  // unset again and not left empty.
  struct Restore {
    const std::optional<std::string>& value;
    ~Restore() {
      if (value)
        ::setenv("DISPLAY", value->c_str(), 1);
      else
        ::unsetenv("DISPLAY");
    }
  } restore{previous};
  ::setenv("DISPLAY", xvfb.display().c_str(), 1);
  pid_t logo = -1;
  char program[] = "xlogo";
  char* argv[] = {program, nullptr};
  // environ is passed after DISPLAY was changed, so xlogo opens on the virtual server.
  // posix_spawnp returns an error number, and zero means success.
  if (posix_spawnp(&logo, "xlogo", nullptr, nullptr, argv, environ) != 0) {
    if (test_support::under_ci()) FAIL() << "xlogo did not start";
    GTEST_SKIP() << "xlogo is not available";
  }
  // Waiting after the signal collects the child, which would otherwise remain as a zombie until
  // the test process ends.
  const auto stop_logo = [&] {
    ::kill(logo, SIGTERM);
    ::waitpid(logo, nullptr, 0);
  };
  deck_sources::capture::set_permission_prompt(
      [](deck_sources::capture::ConsentKind) { return deck_sources::capture::Permission::Granted; });
  ASSERT_EQ(deck_sources::capture::request_permission(deck_sources::capture::ConsentKind::Screen),
            deck_sources::capture::Permission::Granted);
  const auto shown_at = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool listed = false;
  // The window appears some time after the process was started, so the list is asked repeatedly. A
  // failed listing counts as not there yet.
  while (!listed && std::chrono::steady_clock::now() < shown_at) {
    if (auto windows = deck_sources::capture::list_windows())
      listed = std::ranges::any_of(*windows, [](const auto& w) {
        return w.title.find("xlogo") != std::string::npos || w.app.find("xlogo") != std::string::npos;
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!listed) {
    // FAIL returns at once, so the child has to be stopped before it.
    stop_logo();
    FAIL() << "the xlogo window never appeared";
  }
  // The same window is captured in two ways. Only the snapshot flag and the mode that follows from
  // it differ, which is enough for two keys and two providers.
  const SourceRef snap{SourceRef::Window{"xlogo", true}};
  const SourceRef live_window{SourceRef::Window{"xlogo", false}};
  auto s = slide_with("s", {source_layer("snap", snap), source_layer("live", live_window)});
  const auto list = list_of({s});
  const auto live = playback_of(*list, SourcePlayback::Live);
  const std::string snap_key = "Window { title: \"xlogo\", snapshot: true }:Snapshot";
  const std::string live_key = "Window { title: \"xlogo\", snapshot: false }:Live";
  // The snapshot becomes idle once it has delivered its single frame, whereas the live capture
  // just has to have one.
  const bool delivered = frames_until(list, live, [&] {
    return provider_of(snap_key) && provider_of(snap_key)->idle() && provider_of(live_key) &&
           provider_of(live_key)->has_frame;
  });
  // The clean-up comes before the assertion, which would leave the test at once on failure.
  stop_logo();
  deck_sources::capture::set_permission_prompt({});
  ASSERT_TRUE(delivered) << (provider_of(snap_key) && provider_of(snap_key)->errored()
                                 ? provider_of(snap_key)->errored()->display()
                                 : std::string("no frame"));
  const auto all = statuses();
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[0].state.kind, SourceState::Kind::Showing);
  EXPECT_FALSE(all[0].redraw) << "a snapshot needs no further frames";
  // Both captures show the same window, so their sizes must agree.
  EXPECT_EQ(all[0].size, all[1].size);
  // A frame that polls neither: the live capture closes, the snapshot stays
  // with its frame.
  sources.retain_visible({});
  EXPECT_TRUE(provider_of(snap_key));
  EXPECT_FALSE(provider_of(live_key));
  // The compositor still holds the snapshot's picture, so the layer can be shown again without a
  // new capture.
  EXPECT_TRUE(comp->source_frame_generation(s->id, s->layers[0].id));
}

// --- the media sampler

TEST(MediaSampleAnswers, EncodeAndDivideAsTheTransferFunctionSays) {
  using media_sample::answer_of;
  using A = std::array<std::uint8_t, 3>;
  // The texels are linear values. For 0.2 the sRGB curve gives 1.055 * 0.2^(1/2.4) - 0.055, about
  // 0.4845, and times 255 that rounds to 124. Premultiplied 0.1 at alpha 0.5 is divided back to
  // 0.2 first and so gives 124 too, while a value of 2 is cut off at 255.
  struct Case {
    const char* name;
    std::array<float, 4> texel;
    bool premultiplied;
    media_sample::Answer want;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"linear 0.2", {0.2F, 0.2F, 0.2F, 1}, false, A{124, 124, 124}},
      {"linear 1", {1, 1, 1, 1}, false, A{255, 255, 255}},
      {"linear 0", {0, 0, 0, 1}, false, A{0, 0, 0}},
      {"transparent", {0.5F, 0.5F, 0.5F, 0}, false, std::nullopt},
      {"not finite", {nan, 0, 0, 1}, false, std::nullopt},
      {"premultiplied half", {0.1F, 0.1F, 0.1F, 0.5F}, true, A{124, 124, 124}},
      {"straight half", {0.2F, 0.2F, 0.2F, 0.5F}, false, A{124, 124, 124}},
      {"above one", {2, 0, 0, 1}, false, A{255, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_of(c.texel, c.premultiplied), c.want) << c.name;
}

// Adds nothing to the fixture; it only gives the sampler tests a suite name of their own.
class MediaSampler : public LiveSourcesGpu {};

TEST_F(MediaSampler, TexelsComeFromTheFramesOnShow) {
  // A 4 x 1 picture: grey 124, white, black, transparent.
  const std::vector<std::uint8_t> pixels{124, 124, 124, 255, 255, 255, 255, 255, 0, 0, 0, 255, 9, 9, 9, 0};
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), AssetId::from_u128(30), 4, 1, false, pixels));
  // Four texels across 40 units are 10 units each, so x 5, 15, 25 and 35 fall on grey, white,
  // black and transparent, and x 50 lies outside the layer.
  Layer picture = Layer::new_("pic", LayerKind::image(AssetId::from_u128(30)), deck_model::Transform2d::rect(0, 0, 40, 10));
  // A premultiplied frame on a video layer: (64, 64, 64) at alpha 128.
  const std::vector<std::uint8_t> half(4 * 4 * 4, 64);
  std::vector<std::uint8_t> with_alpha = half;
  // Starting at 3 in steps of 4 changes only the alpha bytes; the colours stay at 64.
  for (std::size_t i = 3; i < with_alpha.size(); i += 4) with_alpha[i] = 128;
  auto frame = deck_comp::compositor::upload_external(device(), queue(), 4, 4, with_alpha, 1, std::nullopt);
  ASSERT_TRUE(frame);
  Layer vid = source_layer("v", video(31), 100, 100, 40, 40);
  auto s = slide_with("s", {picture, vid});
  slides::SlideFrame slide_frame;
  slide_frame.slides = list_of({s});

  media_sample::MediaSamples samples;
  media_sample::Sampler sampler;
  auto dropped = samples.request(s->id, picture.id, 5, 5);
  { auto gone = std::move(dropped); }
  // The receiver was destroyed just above. The pipeline is made only when a request needs it, so
  // its absence shows that the dropped request was sorted out beforehand.
  sampler.process(samples, *comp, slide_frame, device(), queue());
  EXPECT_FALSE(sampler.has_pipeline()) << "a dropped receiver never reaches the GPU";

  auto premultiplied_frame = *frame;
  // Only the flag differs from the uploaded frame; the unmarked one is put on the same layer at
  // the end for comparison.
  premultiplied_frame.premultiplied = true;
  comp->set_source_frame(s->id, vid.id, premultiplied_frame);
  struct Ask {
    const char* name;
    deck_model::LayerId layer;
    float x, y;
    media_sample::Answer want;
  };
  using A = std::array<std::uint8_t, 3>;
  // The premultiplied case works on linear values: 64 decodes to about 0.0513, divided by the
  // alpha 128/255 it is about 0.1021, and that encodes to 90. Dividing the encoded bytes would
  // give about 128 instead. The repeated points check that every request gets its own answer, even
  // when several hit the same texel.
  const std::vector<Ask> asks{
      {"grey", picture.id, 5, 5, A{124, 124, 124}},       {"white", picture.id, 15, 5, A{255, 255, 255}},
      {"black", picture.id, 25, 5, A{0, 0, 0}},           {"transparent", picture.id, 35, 5, std::nullopt},
      {"outside", picture.id, 50, 5, std::nullopt},       {"premultiplied", vid.id, 110, 110, A{90, 90, 90}},
      {"no layer", deck_model::LayerId::from_u128(99), 5, 5, std::nullopt},
      {"grey again", picture.id, 6, 6, A{124, 124, 124}}, {"white again", picture.id, 16, 6, A{255, 255, 255}},
      {"black again", picture.id, 26, 6, A{0, 0, 0}},
  };
  // All requests are made before the sampler runs, so one pass has to answer them all. The
  // receivers keep the order of the asks and are matched to them by index.
  std::vector<ecs::Receiver<media_sample::Answer>> receivers;
  for (const Ask& a : asks) receivers.push_back(samples.request(s->id, a.layer, a.x, a.y));
  // The texels come back from the GPU, so the device is polled until its work is done before the
  // receivers are read.
  sampler.process(samples, *comp, slide_frame, device(), queue());
  (void)device().poll(gpu::Maintain::Wait);
  ASSERT_EQ(receivers.size(), 10U);
  for (std::size_t i = 0; i < asks.size(); ++i) {
    auto got = receivers[i].try_recv();
    // A point without a colour still gets an answer, an empty one. The state tells that apart from
    // a request that was never answered.
    ASSERT_EQ(got.state, ecs::RecvState::Value) << asks[i].name;
    EXPECT_EQ(*got.value, asks[i].want) << asks[i].name;
  }
  // The same frame unmarked is encoded as read.
  comp->set_source_frame(s->id, vid.id, *frame);
  // Without the premultiplied mark nothing is divided, so 64 comes back as 64 even though alpha is
  // only 128.
  auto plain = samples.request(s->id, vid.id, 110, 110);
  sampler.process(samples, *comp, slide_frame, device(), queue());
  (void)device().poll(gpu::Maintain::Wait);
  auto got = plain.try_recv();
  ASSERT_EQ(got.state, ecs::RecvState::Value);
  EXPECT_EQ(*got.value, (A{64, 64, 64}));
}

}  // namespace
