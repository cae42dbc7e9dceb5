/*
 * Checks how still pictures are taken from videos and cached, and how each kind of source opens in
 * poster, snapshot and live mode. An extraction finds a frame, fits it to a maximum edge and keeps
 * it in memory and as a .png with a .time file on disk, named by a hash of the input's revision
 * and that edge. Tests that write posters first point the disk cache at the fixture folder.
 * Finished posters also enter a queue shared by the process, which tests empty before counting.
 * The live-mode tests rely on Screen and Camera consent not having been given in this process.
 */
#include "deck_sources/poster.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <chrono>
#include <thread>

#include "blake3/blake3.hpp"
#include "deck_sources/open.hpp"
#include "deck_sources/pattern.hpp"
#include "deck_sources/software.hpp"
#include "video_fixtures.hpp"

namespace deck_sources {
namespace {

using namespace deck_sources_test;
using deck_model::SourceRef;
using software::Input;

// Poster tests keep their disk cache in the fixture folder.
void use_fixture_cache() { ::setenv("XDG_CACHE_HOME", (fixture_folder() / "cache").c_str(), 1); }

TEST(Posters, KeysClampTheEdge) {
  const auto path = h264_aac(0.5, 10);
  DECK_SOURCES_REQUIRE_VIDEO(path);
  const auto input = Input::path_of(path);
  const auto revision = input.revision();
  ASSERT_TRUE(revision) << revision.error().display();
  // The revision of a file on disk holds a time written the way Rust prints a SystemTime. It is
  // hashed into the cache key, so changing this text would orphan posters already on disk.
  EXPECT_NE(revision->find(":SystemTime { tv_sec: "), std::string::npos) << *revision;
  // Builds the key independently of the code under test: BLAKE3 over "poster-v2:", the revision, a
  // colon and the edge in decimal.
  const auto expected_key = [&](std::uint32_t edge) {
    blake3::Hasher h;
    h.update("poster-v2:" + *revision + ":" + std::to_string(edge));
    std::string out;
    for (auto b : h.finalize()) {
      static constexpr char d[] = "0123456789abcdef";
      // Lowercase hex with the high half first, so byte 0x3f becomes "3f".
      out += d[b >> 4];
      out += d[b & 15];
    }
    return out;
  };
  EXPECT_EQ(*poster::key(input, 1024), expected_key(1024));
  use_fixture_cache();
  struct Case {
    std::uint32_t edge, used;
  };
  // Edges are held within 1 to 4096 before the key is formed, so requests for 5000 and 4096 share
  // one cache entry. The files are therefore looked up under the edge used, not the one asked for.
  for (const Case c : {Case{0, 1}, Case{5000, 4096}}) {
    auto picture = poster::extract(input, c.edge);
    ASSERT_TRUE(picture) << picture.error().display();
    EXPECT_LE(std::max((*picture)->picture.width, (*picture)->picture.height), c.used) << c.edge;
    const auto folder = *poster::directory();
    EXPECT_TRUE(std::filesystem::exists(folder / (expected_key(c.used) + ".png"))) << c.edge;
    EXPECT_TRUE(std::filesystem::exists(folder / (expected_key(c.used) + ".time"))) << c.edge;
  }
  // The cache folder is open to its owner only, as it holds pictures from the user's videos.
  EXPECT_EQ((std::filesystem::status(*poster::directory()).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_all);
}

TEST(Posters, TwoThreadsShareOneExtractionAndDiskCacheIsReadBack) {
  const auto path = h264_aac(10.0, 10);
  DECK_SOURCES_REQUIRE_VIDEO(path);
  use_fixture_cache();
  const auto input = Input::path_of(path);
  // A picture kept for this edge would answer both threads at once, and nothing would be left to
  // share.
  poster::invalidate(input, 256);
  // Both start as errors, so a thread that stores nothing fails the check below. Each thread
  // writes only its own result, and both are read after the joins.
  SourceResult<poster::SharedPicture> a = std::unexpected(SourceError{}), b = std::unexpected(SourceError{});
  std::thread first([&] { a = poster::extract(input, 256); });
  std::thread second([&] { b = poster::extract(input, 256); });
  first.join();
  second.join();
  ASSERT_TRUE(a && b);
  // Compares addresses, not contents: two extractions of the same frame would give equal pixels in
  // different objects.
  EXPECT_EQ(a->get(), b->get());  // one extraction, one picture
  // The first frame at or after 1 s of a 10 s video.
  EXPECT_DOUBLE_EQ((*a)->time, 1.0);
  const auto folder = *poster::directory();
  const auto k = *poster::key(input, 256);
  ASSERT_TRUE(std::filesystem::exists(folder / (k + ".png")));
  std::ifstream time(folder / (k + ".time"));
  std::string text;
  time >> text;
  // The time is written in its shortest form, without trailing zeros.
  EXPECT_EQ(text, "1");
  // A fresh memory cache reads the disk cache.
  poster::invalidate(input, 128);
  auto fresh = poster::extract(input, 128);
  ASSERT_TRUE(fresh);
  EXPECT_DOUBLE_EQ((*fresh)->time, 1.0);
}

// Puts a file in place as if something other than the cache code had written it, replacing old
// content and creating the folder when it is the first entry.
void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(Posters, TheDiskCacheIsTrustedOnlyWithinTheEdge) {
  const auto path = h264_aac(0.5, 10);
  DECK_SOURCES_REQUIRE_VIDEO(path);
  use_fixture_cache();
  const auto input = Input::path_of(path);
  const auto folder = *poster::directory();
  // Another process left a poster: it is served without decoding.
  const auto small_key = *poster::key(input, 300);
  // 3 x 2 pixels of four bytes make the 24. The video itself is 64x48, so a width of 3 can only
  // come from this file.
  const auto small = *poster::png(software::Picture{3, 2, std::vector<std::uint8_t>(24, 7)});
  write_bytes(folder / (small_key + ".png"), small);
  const std::string half = "0.5";
  // Exactly the three characters "0.5", with no line end, matching what the cache writes.
  write_bytes(folder / (small_key + ".time"), std::span(reinterpret_cast<const std::uint8_t*>(half.data()), 3));
  auto cached = poster::extract(input, 300);
  ASSERT_TRUE(cached) << cached.error().display();
  EXPECT_EQ((*cached)->picture.width, 3u);
  EXPECT_DOUBLE_EQ((*cached)->time, 0.5);
  // One larger than the edge (replaced by hand) is extracted again.
  const auto big_key = *poster::key(input, 32);
  // 40 pixels wide against an edge of 32, though stored under the key for 32. Had it been served,
  // the size below would be 40x2 instead of 64x48 halved to 32x24.
  const auto big = *poster::png(software::Picture{40, 2, std::vector<std::uint8_t>(320, 7)});
  write_bytes(folder / (big_key + ".png"), big);
  auto fresh = poster::extract(input, 32);
  ASSERT_TRUE(fresh) << fresh.error().display();
  EXPECT_EQ((*fresh)->picture.width, 32u);
  EXPECT_EQ((*fresh)->picture.height, 24u);
  EXPECT_LT(std::filesystem::file_size(folder / (big_key + ".png")), big.size() + 4096);
  std::ifstream time(folder / (big_key + ".time"));
  std::string text;
  time >> text;
  // The target of 0.05 s falls between the frames at 0 and 0.1 s of this 10 fps video.
  EXPECT_EQ(text, "0.1");  // the first frame at or after 10 % of 0.5 s
}

// Each kind of input has its own revision: bytes in memory use the hash of their content alone,
// without the name; a location with a poster identity uses the revision it was given, word for
// word; a path depends on the file, so a missing one is an error.
TEST(Posters, RevisionsAndDurations) {
  const auto path = h264_aac(0.5, 10);
  DECK_SOURCES_REQUIRE_VIDEO(path);
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'a', 'b', 'c'});
  blake3::Hasher h;
  h.update("abc");
  std::string want;
  for (auto b : h.finalize()) {
    static constexpr char d[] = "0123456789abcdef";
    want += d[b >> 4];
    want += d[b & 15];
  }
  EXPECT_EQ(*Input::memory("x.mp4", bytes).revision(), want);
  EXPECT_EQ(*Input::location(MediaLocation::plain(path).with_poster_identity("asset", "rev-7")).revision(), "rev-7");
  EXPECT_FALSE(Input::path_of("/nonexistent/x.mp4").revision());
  ASSERT_TRUE(software::duration(Input::path_of(path)));
  EXPECT_NEAR(*software::duration(Input::path_of(path)), 0.5, 0.05);
  EXPECT_FALSE(software::duration(Input::path_of("/nonexistent/x.mp4")));
  // The same video read from memory.
  std::ifstream in(path, std::ios::binary);
  auto video = std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                                 std::istreambuf_iterator<char>());
  ASSERT_TRUE(software::duration(Input::memory("clip.mp4", video)));
}

TEST(Posters, FourKBecomes1024By576) {
  const auto path =
      make_video("uhd.mp4", "-f lavfi -i color=c=red:size=3840x2160:rate=1:duration=10 -c:v libx264 "
                            "-preset ultrafast -pix_fmt yuv420p");
  DECK_SOURCES_REQUIRE_VIDEO(path);
  use_fixture_cache();
  // Empties the queue of posters finished by earlier tests, so the count of one below belongs to
  // this video.
  take_completed_posters();
  auto source = poster::PosterSource::open(Input::path_of(path), 1024);
  ASSERT_TRUE(source) << source.error().display();
  // The long side shrinks from 3840 to 1024, and 2160 x 1024 / 3840 gives 576. With one frame a
  // second, the frame at 1 s is the second one.
  EXPECT_EQ((*source)->label(), "video poster 1024x576 @ 1.000s");
  const auto& pixels = (*source)->picture()->picture.pixels;
  // Limits rather than exact values, because the trip through yuv420p and H.264 shifts the colour
  // a little.
  EXPECT_GT(pixels[0], 200);  // red survives the scaling
  EXPECT_LT(pixels[1], 60);
  const auto completed = take_completed_posters();
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0].id, path);
  // The version is the file's revision, so whoever takes the poster can tell whether it still
  // matches the file.
  EXPECT_EQ(completed[0].version, *Input::path_of(path).revision());
  ASSERT_GT(completed[0].png.size(), 8u);
  // A PNG opens with an eight-byte signature whose second byte is 'P'.
  EXPECT_EQ(completed[0].png[1], 'P');
}

// The 65th id pushes out the oldest, id0. The second id64 takes the place of the first instead of
// adding an entry; otherwise id1 would be pushed out as well and the front would be id2. Taking
// the queue also empties it.
TEST(Posters, TheCompletionQueueKeepsSixtyFourDistinctIds) {
  take_completed_posters();
  for (int i = 0; i < 65; ++i) completed_poster({"id" + std::to_string(i), "v", {}});
  completed_poster({"id64", "v2", {}});  // replaces its older entry
  auto queued = take_completed_posters();
  ASSERT_EQ(queued.size(), 64u);
  EXPECT_EQ(queued.front().id, "id1");
  EXPECT_EQ(queued.back().id, "id64");
  EXPECT_EQ(queued.back().version, "v2");
  EXPECT_TRUE(take_completed_posters().empty());
}

TEST(Posters, FitKeepsTheAspectRatio) {
  // A uniform picture must stay at 100 under any averaging, so a wrong weight or a misread row
  // would show up.
  software::Picture p{3840, 2160, std::vector<std::uint8_t>(3840u * 2160 * 4, 100)};
  const auto small = poster::fit(p, 1024);
  EXPECT_EQ(small.width, 1024u);
  EXPECT_EQ(small.height, 576u);
  EXPECT_EQ(small.pixels[4 * 500], 100);
}

TEST(OpenSources, PosterModeOpensPlaceholdersAndPatterns) {
  // A resolver that knows no asset, so a video reference cannot lead to a file.
  const auto no_assets = [](const deck_model::AssetId&) -> std::optional<std::string> { return std::nullopt; };
  const SourceRef placeholders[] = {{SourceRef::Window{"@a#1 t"}}, {SourceRef::Screen{0}}, {SourceRef::Camera{0}},
                                    {SourceRef::Model{deck_model::AssetId::new_(), {}}}};
  // In poster mode these open as the idle preview and need neither consent nor an asset; the
  // Window and Screen cases further down are refused in the other modes.
  for (const auto& source : placeholders) {
    auto opened = open_for_surface(source, no_assets, MediaMode::Poster);
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_EQ((*opened)->label(), "live capture preview");
  }
  auto pattern = open_for_surface({SourceRef::TestPattern{64, 32, 30.0F}}, no_assets, MediaMode::Poster);
  ASSERT_TRUE(pattern);
  EXPECT_EQ((*pattern)->label(), "test pattern 64x32 @ 30 fps (CPU upload)");
  const auto asset = deck_model::AssetId::new_();
  // The error names the asset by its id, since there is no path to show.
  auto missing = open_for_surface(SourceRef::video(asset), no_assets, MediaMode::Live);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "not found: video asset " + asset.debug());
  auto website = open_for_surface({SourceRef::Website{"https://x"}}, no_assets, MediaMode::Poster);
  ASSERT_FALSE(website);
  EXPECT_EQ(website.error().display(), "unsupported: website capture requires the macOS website feature");
  auto window = open_for_surface({SourceRef::Window{"@a#1 t"}}, no_assets, MediaMode::Live);
  ASSERT_FALSE(window);
  // A document never opens the screen by itself: no consent was given here.
  EXPECT_EQ(window.error().display(), "denied: Screen Recording permission: not allowed for this session");
  auto screen = open_for_surface({SourceRef::Screen{0}}, no_assets, MediaMode::Snapshot);
  ASSERT_FALSE(screen);
  EXPECT_EQ(screen.error().display(), "denied: Screen Recording permission: not allowed for this session");
  // Unlike a window or a screen, a camera reference opens as the idle preview even in live mode
  // and gives no consent error.
  auto camera = open_for_surface({SourceRef::Camera{0}}, no_assets, MediaMode::Live);
  ASSERT_TRUE(camera);
  EXPECT_EQ((*camera)->label(), "live capture preview");
}

TEST(OpenSources, CamerasAndTemporaryExtensions) {
  // An empty identifier is an error at once, while no identifier at all, as below, is a valid
  // request.
  auto empty = open_camera_device(std::string());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(), "not found: The selected webcam has no device identifier");
  // Opening returns at once; without the user's consent the camera stays closed.
  auto any = open_camera_device(std::nullopt);
  ASSERT_TRUE(any) << any.error().display();
  // The refusal arrives from the background after opening has succeeded. The loop ends as soon as
  // the error is there and gives up after 6000 rounds of 5 ms, about 30 s.
  for (int i = 0; i < 6000 && !(*any)->error(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE((*any)->error());
  EXPECT_EQ((*any)->error()->display(), "denied: Camera access has not been allowed for this session");
  struct Case {
    const char* name;
    std::optional<std::string> mime;
    const char* want;
  };
  // The name's own extension wins, with its case kept, even over a different MIME type. One with a
  // character such as '-' or with eleven letters is not used; then the MIME type decides, and
  // "video" is the last resort.
  const Case cases[] = {
      {"talk.MOV", std::nullopt, "MOV"},        {"talk", std::string("video/webm"), "webm"},
      {"talk.a-b", std::string("video/webm"), "webm"}, {"", std::nullopt, "video"},
      {"clip.mp4", std::string("video/webm"), "mp4"},  {"x", std::string("video/quicktime"), "mov"},
      {"x.abcdefghijk", std::nullopt, "video"},
  };
  for (const auto& c : cases) EXPECT_EQ(temporary_extension(c.name, c.mime), c.want) << c.name;
}

TEST(OpenSources, VideosOpenWithTheSoundWrapper) {
  use_fixture_cache();
  const auto path = h264_aac(0.5, 10);
  const auto avi = make_video("clip.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 -c:v mpeg4");
  DECK_SOURCES_REQUIRE_VIDEO(path);
  DECK_SOURCES_REQUIRE_VIDEO(avi);
  auto opened = open_media_location_with_range(MediaLocation::plain(path), MediaMode::Live,
                                               deck_model::VideoPlayback::Loop, {});
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_EQ((*opened)->label(), "video " + std::filesystem::path(path).filename().string() + " 64x48 (FFmpeg)");
  ASSERT_TRUE((*opened)->audio_clip());
  auto avi_opened = open_media_location_with_range(MediaLocation::plain(avi), MediaMode::Live,
                                                   deck_model::VideoPlayback::Loop, {});
  ASSERT_TRUE(avi_opened) << avi_opened.error().display();
  // Bytes held in memory go through a private temporary file.
  std::ifstream in(path, std::ios::binary);
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                                 std::istreambuf_iterator<char>());
  auto from_bytes = open_video_bytes_with_range("talk.mp4", std::nullopt, bytes, MediaMode::Live,
                                                deck_model::VideoPlayback::Loop, {});
  ASSERT_TRUE(from_bytes) << from_bytes.error().display();
  // The label shows the name of the file actually played, which here is the temporary one rather
  // than talk.mp4.
  EXPECT_NE((*from_bytes)->label().find("deck-video-"), std::string::npos) << (*from_bytes)->label();
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR counts only when it is an absolute path. The user id in the folder name keeps users of
  // one machine apart.
  const auto folder = std::filesystem::path(tmp && *tmp == '/' ? tmp : "/tmp") / ("tessarine-" + std::to_string(::getuid()));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  int temporaries = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    // Looks for the prefix at position 0 only, so other files in the folder are passed over.
    if (e.path().filename().string().rfind("deck-video-", 0) != 0) continue;
    ++temporaries;
    EXPECT_EQ(e.status().permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // The opened source is still alive here, so its file must exist. There may be more, because the
  // folder is shared by all processes of this user.
  EXPECT_GE(temporaries, 1);
  from_bytes->reset();
  auto poster = open_video_bytes_with_range("talk.mp4", std::nullopt, bytes, MediaMode::Poster,
                                            deck_model::VideoPlayback::Loop, {});
  ASSERT_TRUE(poster) << poster.error().display();
  // Only the start is compared, since the label goes on with the time of the chosen frame.
  EXPECT_EQ((*poster)->label().rfind("video poster 64x48 @ ", 0), 0u) << (*poster)->label();
}

TEST(OpenSources, AnUnmutedReferenceStartsItsSoundAtOnce) {
  const auto path = make_video("tone-short.mp4",
                               "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -f lavfi -i "
                               "sine=frequency=440:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                               "-c:a aac -shortest");
  DECK_SOURCES_REQUIRE_VIDEO(path);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", (fixture_folder() / "open-output.raw").c_str(), 1);
  const auto resolver = [&](const deck_model::AssetId&) -> std::optional<std::string> { return path; };
  for (const bool muted : {true, false}) {
    auto reference = SourceRef::video(deck_model::AssetId::new_());
    std::get<SourceRef::Video>(reference.value).muted = muted;
    auto opened = open_for_surface(reference, resolver, MediaMode::Live);
    ASSERT_TRUE(opened) << opened.error().display();
    // The muted case has to wait out its full 200 ms, as it shows that nothing starts. The unmuted
    // case may take 2 s but stops waiting once the thread appears.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(muted ? 200 : 2000);
    while (threads_named("deck-video-audi") == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Threads the sound thread starts carry its name until they rename
    // themselves; let them settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The name is cut to 15 characters, the longest thread name Linux keeps.
    EXPECT_EQ(threads_named("deck-video-audi"), muted ? 0 : 1) << (muted ? "muted" : "unmuted");
  }
}

}  // namespace
}  // namespace deck_sources
