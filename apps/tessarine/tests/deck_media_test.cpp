// Slide media: file locations, the runtime's media table kept in step with
// the document (driven by an injected clock, never by waiting), posters
// stored from finished frames, and the three layer-tree operations.
#include "tessarine/engine/media.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_sources/media.hpp"
#include "deck_sources/poster.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_storage/store.hpp"

namespace {

namespace fs = std::filesystem;
using deck_model::AssetId;
using deck_runtime::slides::SourceAssets;
using tessarine::engine::Engine;
using tessarine::engine::MediaSync;
using tessarine::state::Studio;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::MediaKind;
using Bytes = std::vector<std::uint8_t>;

// Builds a paragraph whose whole text is the placeholder and hangs one media embed on it. The
// embed's id is ten times the block's, so block 3 carries embed 30 and distinct blocks never share
// an embed id.
Block media_block(std::uint64_t id, MediaKind kind, std::string target) {
  Block block(id, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
  block.embeds.push_back(
      {id * 10, 0, tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{kind, std::move(target)}}});
  return block;
}

// A paragraph holding nothing but "---", which ends one slide and begins the next when the deck is
// derived.
Block separator(std::uint64_t id) { return Block(id, BlockKind::Paragraph, "---"); }

// Copies the characters without a closing zero, so "png" becomes exactly three bytes.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A document of blocks with a folder of its own for external files.
struct Doc {
  // Edits made here reach the deck only through derive(), so a test that changes the blocks has to
  // call it before the next sync.
  std::vector<Block> blocks;
  Studio studio = Studio::create(tsr_model::props::Props()).value();
  fs::path folder;
  Engine engine;
  SourceAssets assets;
  // Handed to sync_media by every call of sync(), along with the same engine and assets, so that
  // successive calls in a test behave like successive frames of one run.
  MediaSync state;

  // The process id keeps test programs running side by side apart, and the counter separates
  // several documents within one process: process 4242 gets tsr-media-4242-0, then
  // tsr-media-4242-1.
  explicit Doc(std::vector<Block> b) : blocks(std::move(b)) {
    static int counter = 0;
    folder = fs::temp_directory_path() /
             ("tsr-media-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(folder);
    derive();
  }
  ~Doc() {
    // The overload with an error code is used because a failed cleanup must not throw out of a
    // destructor.
    std::error_code error;
    fs::remove_all(folder, error);
  }
  // Replaces the deck alone and writes no property. A test that wants an edit noticed within the
  // second makes a property write as well.
  void derive() { studio->deck = tsr_model::deck::derive(blocks); }
  std::string file(const std::string& name) const { return (folder / name).string(); }
  void write(const std::string& name, std::string_view content) const {
    // The stream is a temporary and closes at the end of the statement, so the content is on disk
    // before the next line asks for the file's revision.
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << content;
  }
  // The time is in seconds and comes from the test, so an interval passes by giving a larger
  // number. The loose path stands for a video that is shown without belonging to the document.
  tessarine::engine::MediaOutcome sync(double now,
                                       const std::optional<std::string>& loose = std::nullopt) {
    return tessarine::engine::sync_media(engine, studio, assets, now, loose, state);
  }
};

// Reads the revision straight from the source layer, which gives the tests a value to compare with
// the table that did not come through the table.
std::string revision_of(const std::string& path) {
  return deck_sources::software::Input::path_of(path).revision().value();
}

// The cases pin down what counts as already placed: a leading slash, a drive letter even without a
// slash after it, and a URL. What remains is joined to the asset root once every leading "./" is
// gone, so "././clips/a.mp4" and "clips/a.mp4" end at the same file.
TEST(VideoLocation, KeepsAbsolutePathsDrivesAndUrlsElsePlacesUnderTheAssetRoot) {
  const std::string root = tessarine::platform::native::asset_root();
  struct Case {
    const char* source;
    std::string location;
  };
  const std::vector<Case> cases = {
      {"/v/a.mp4", "/v/a.mp4"},
      {"C:clip.mp4", "C:clip.mp4"},
      {"https://x/y.mp4", "https://x/y.mp4"},
      {"clips/a.mp4", root + "/clips/a.mp4"},
      {"./clips/a.mp4", root + "/clips/a.mp4"},
      {"././clips/a.mp4", root + "/clips/a.mp4"},
      {"x", root + "/x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tessarine::engine::video_location(c.source), c.location) << c.source;
}

// The first sync counts as a run even when the deck has no media, and a run that finds nothing
// must neither add table entries nor create a resolver.
TEST(SyncMedia, ADeckWithoutMediaLeavesEverythingEmpty) {
  Doc doc({Block(1, BlockKind::heading(1), "Title")});
  const auto outcome = doc.sync(0);
  EXPECT_TRUE(outcome.ran);
  EXPECT_TRUE(doc.assets.paths.empty());
  EXPECT_TRUE(doc.assets.revisions.empty());
  EXPECT_EQ(doc.assets.resolver, nullptr);
  EXPECT_TRUE(doc.engine.videos.empty());
}

// The asset id follows from the path, so blocks 1 and 3 fall on one id although they sit on
// different slides. Three media blocks therefore give two paths, two revisions and, as the model
// is not a video, a single name in the engine's list.
TEST(SyncMedia, OneVideoOnTwoElementsIsOneEntryEach) {
  Doc doc({});
  const auto video = doc.file("a.mp4");
  doc.write("a.mp4", "first");
  const auto model = doc.file("m.glb");
  // The blocks are set after construction because their paths lie in the folder that the
  // constructor creates.
  doc.blocks = {media_block(1, MediaKind::Video, video), separator(2),
                media_block(3, MediaKind::Video, video), media_block(4, MediaKind::Model, model)};
  doc.derive();
  doc.sync(0);
  const auto v = tsr_deck::media::video_asset(video);
  const auto m = tsr_deck::media::model_asset(model);
  EXPECT_EQ(doc.assets.paths, (std::map<AssetId, std::string>{{v, video}, {m, model}}));
  ASSERT_EQ(doc.assets.revisions.size(), 2U);
  EXPECT_EQ(doc.assets.revisions.at(v), revision_of(video));
  EXPECT_EQ(doc.assets.revisions.at(m), "missing") << "a model file that is not there";
  EXPECT_EQ(doc.engine.videos, std::vector<std::string>{video});
  EXPECT_EQ(doc.assets.resolver, nullptr) << "external files need no resolver";
}

TEST(SyncMedia, IdleFramesRecomputeOnceASecondWithoutChangingTheTable) {
  Doc doc({});
  const auto video = doc.file("a.mp4");
  doc.write("a.mp4", "content");
  doc.blocks = {media_block(1, MediaKind::Video, video)};
  doc.derive();
  EXPECT_TRUE(doc.sync(10.0).changed()) << "the first frame fills the table";
  struct Step {
    double now;
    bool ran;
  };
  for (const auto& step : {Step{10.2, false}, Step{10.99, false}, Step{11.0, true},
                           Step{11.5, false}, Step{12.0, true}, Step{13.7, true}}) {
    // Running and changing are reported apart: a frame may look at the files again and still has
    // to say that nothing changed when it finds the same paths and revisions.
    const auto outcome = doc.sync(step.now);
    EXPECT_EQ(outcome.ran, step.ran) << "at " << step.now;
    EXPECT_FALSE(outcome.changed()) << "nothing changed, at " << step.now;
  }
}

// The second sync comes a tenth of a second after the first, so the interval cannot be what makes
// it run. The changed key has to do that.
TEST(SyncMedia, ADocumentChangeIsHandledInTheSameFrame) {
  Doc doc({Block(1, BlockKind::Paragraph, "x")});
  doc.sync(0);
  const auto video = doc.file("a.mp4");
  doc.blocks.push_back(media_block(2, MediaKind::Video, video));
  doc.derive();
  // The name and value mean nothing to the media. The write is there to change the key, which
  // makes the sync look at the newly derived deck at once.
  doc.studio->props.set(tsr_model::props::Target::deck(), "x",
                        tsr_model::props::PropValue::number(1));
  const auto outcome = doc.sync(0.1);
  EXPECT_TRUE(outcome.ran) << "a property write changes the key";
  EXPECT_TRUE(outcome.paths);
  EXPECT_EQ(doc.engine.videos.size(), 1U);
}

// Follows one poster through its life: it matches the file at time 0, goes unnoticed as outdated
// at 0.5, is dropped at 1.0 and leaves nothing to drop at 1.1.
TEST(SyncMedia, ARewrittenFileChangesItsRevisionAndDropsItsPosterOnce) {
  Doc doc({});
  const auto video = doc.file("a.mp4");
  doc.write("a.mp4", "old");
  doc.blocks = {media_block(1, MediaKind::Video, video)};
  doc.derive();
  // Stored before the first sync and under the file's present revision, so that sync already has a
  // poster to judge and must keep it.
  doc.studio->assets.set_video_poster(video, revision_of(video), bytes_of("png"));
  doc.sync(0);
  const auto asset = tsr_deck::media::video_asset(video);
  const auto before = doc.assets.revisions.at(asset);
  EXPECT_TRUE(doc.studio->assets.video_poster(video)) << "a current poster stays";
  // Taken after the first sync, so the checks below measure only the step caused by dropping the
  // poster.
  const auto revision = doc.engine.asset_revision;

  // The new text differs in length as well, so the rewrite changes more than the file's
  // modification time.
  doc.write("a.mp4", "new content, longer");
  EXPECT_FALSE(doc.sync(0.5).ran) << "within the second nothing is looked at";
  const auto outcome = doc.sync(1.0);
  EXPECT_TRUE(outcome.revisions);
  EXPECT_NE(doc.assets.revisions.at(asset), before);
  EXPECT_EQ(outcome.stale_posters, 1U);
  EXPECT_FALSE(doc.studio->assets.video_poster(video));
  EXPECT_EQ(doc.engine.asset_revision, revision + 1);
  // The removal changed the document's media, so the next frame runs; it
  // finds nothing more to remove.
  EXPECT_TRUE(doc.sync(1.1).ran);
  EXPECT_EQ(doc.engine.asset_revision, revision + 1);
}

// A poster is stale when the file has a different revision, not when the file cannot be found. The
// entry stays in the table marked "missing", and the picture taken earlier remains available.
TEST(SyncMedia, ADeletedFileIsMissingAndKeepsItsPoster) {
  Doc doc({});
  const auto video = doc.file("a.mp4");
  doc.write("a.mp4", "old");
  doc.blocks = {media_block(1, MediaKind::Video, video)};
  doc.derive();
  doc.studio->assets.set_video_poster(video, revision_of(video), bytes_of("png"));
  doc.sync(0);
  fs::remove(video);
  // A full second after the first sync, because an earlier frame would not look at the disk and
  // the deletion would pass unseen.
  const auto outcome = doc.sync(1.0);
  EXPECT_TRUE(outcome.revisions);
  EXPECT_EQ(doc.assets.revisions.at(tsr_deck::media::video_asset(video)), "missing");
  EXPECT_EQ(outcome.stale_posters, 0U);
  EXPECT_TRUE(doc.studio->assets.video_poster(video));
}

// Only 0.2 seconds have passed and the document is the same, so the loose path alone causes the
// run. It enters the path table but not the engine's list of document videos.
TEST(SyncMedia, TheLooseVideoIsPlacedAtOnceWithoutANewResolver) {
  Doc doc({Block(1, BlockKind::Paragraph, "x")});
  doc.sync(0);
  const auto outcome = doc.sync(0.2, std::string("/elsewhere/loose.mov"));
  EXPECT_TRUE(outcome.ran);
  EXPECT_TRUE(outcome.paths);
  EXPECT_FALSE(outcome.resolver) << "the key did not change";
  EXPECT_EQ(doc.assets.paths.at(tsr_deck::media::video_asset("/elsewhere/loose.mov")),
            "/elsewhere/loose.mov");
  EXPECT_TRUE(doc.engine.videos.empty()) << "not a video of the document";
  // The same loose path as in the frame before is no news, so the sync waits for the interval
  // again.
  EXPECT_FALSE(doc.sync(0.3, std::string("/elsewhere/loose.mov")).ran);
}

// A video kept in the document has no file of its own to list, so the paths and revisions stay
// empty and the resolver answers for it. The engine's list names it by its id instead of a path.
TEST(SyncMedia, DocumentVideosAreResolvedNotPlaced) {
  Doc doc({});
  // The returned id, not the name "clip.mp4", is what a block has to refer to.
  const auto id = doc.studio.media.insert_bytes("clip.mp4", bytes_of("video bytes"));
  doc.blocks = {media_block(1, MediaKind::Video, id)};
  doc.derive();
  const auto outcome = doc.sync(0);
  EXPECT_TRUE(outcome.resolver);
  EXPECT_TRUE(doc.assets.paths.empty());
  EXPECT_TRUE(doc.assets.revisions.empty());
  ASSERT_NE(doc.assets.resolver, nullptr);
  const auto request = doc.assets.resolver->request(tsr_deck::media::video_asset(id));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->revision(), doc.studio.media.poster_version(id, doc.studio->id).value());
  EXPECT_TRUE(request->poster_generation());
  // An asset that belongs to no medium of the document gives no request, so the resolver does not
  // claim what it cannot supply.
  EXPECT_FALSE(doc.assets.resolver->request(tsr_deck::media::video_asset("other")));
  EXPECT_EQ(doc.engine.videos, std::vector<std::string>{id});
}

// The picture bytes are the same each time, so whether a poster is accepted depends only on the
// location and revision given here.
deck_sources::CompletedPoster completed(std::string location, std::string revision) {
  return {std::move(location), std::move(revision), bytes_of("poster png")};
}

// The systems in a world whose clock moves a quarter second a frame.
TEST(MediaSystems, RunOnTheActiveDocumentAndMarkTheTableOnlyWhenItChanges) {
  // Serves to prepare the blocks, the file and the studio. The engine and the asset table under
  // test are the world's own resources, not the ones in this object.
  Doc doc({});
  const auto video = doc.file("a.mp4");
  doc.write("a.mp4", "old");
  doc.blocks = {media_block(1, MediaKind::Video, video)};
  doc.derive();
  doc.studio->assets.set_video_poster(video, revision_of(video), bytes_of("png"));

  ecs::App app;
  app.add_systems(ecs::Update, tessarine::engine::media_systems());
  auto& world = app.world();
  world.insert_resource(ecs::Time{});
  // Each update advances the clock by 250 milliseconds, so four updates make the second after
  // which files are looked at again.
  world.insert_resource(ecs::TimeUpdateStrategy::manual_duration(std::chrono::milliseconds(250)));
  world.insert_resource(Engine{});
  world.insert_resource(SourceAssets{});
  // Compares the tick at which the table was last marked changed, not its contents. A system that
  // marked the table while writing back equal values would pass a comparison of contents but not
  // this one.
  const auto assets_changed = [&] {
    return world.resource_ticks(ecs::type_id<SourceAssets>())->changed;
  };

  app.update();
  EXPECT_TRUE(world.get_resource<SourceAssets>()->paths.empty())
      << "no active document: nothing happens";
  const ecs::Entity entity = world.spawn(
      tsr_document_session::document::EditorDocument{tsr_blocks::Editor::create(doc.blocks)});
  // The studio moves into the world here, so everything after this line reads it through the
  // entity and no longer through doc.
  world.insert(entity, std::move(doc.studio));
  ASSERT_TRUE(tsr_document_session::document::activate_document(world, entity));

  app.update();
  const auto asset = tsr_deck::media::video_asset(video);
  ASSERT_EQ(world.get_resource<SourceAssets>()->paths.size(), 1U);
  const auto filled = assets_changed();
  // Eight frames of a quarter second cover two seconds, so the files are looked at again along the
  // way and the tick still has to stand still.
  for (int frame = 0; frame < 8; ++frame) app.update();
  EXPECT_EQ(assets_changed(), filled) << "two idle seconds never mark the table";

  doc.write("a.mp4", "new content, longer");
  // Four frames make one full second, which is enough for a new look at the file wherever in the
  // interval the write fell.
  for (int frame = 0; frame < 4; ++frame) app.update();
  EXPECT_EQ(world.get_resource<SourceAssets>()->revisions.at(asset), revision_of(video))
      << "noticed within a second";
  EXPECT_NE(assets_changed(), filled);
  EXPECT_FALSE(world.get<Studio>(entity)->session().assets.video_poster(video))
      << "the stale poster went";
  // The world's engine started at zero, and dropping the one stale poster is the only step so far.
  EXPECT_EQ(world.get_resource<Engine>()->asset_revision, 1U);

  // Hands in a finished poster from outside the world, and the next update has to pick it up. The
  // revision is read anew because one taken before the rewrite would be refused.
  deck_sources::completed_poster(completed(video, revision_of(video)));
  app.update();
  EXPECT_TRUE(world.get<Studio>(entity)->session().assets.video_poster(video))
      << "the new poster is stored";
  EXPECT_EQ(world.get_resource<Engine>()->asset_revision, 2U);
}

// Runs a request's job on the I/O pool to its end.
deck_runtime::live_sources::MediaRequest::Located locate(
    const deck_runtime::live_sources::MediaRequest& request) {
  auto task = ecs::io_task_pool().spawn(request.locate());
  // At most 4000 polls with 5 milliseconds between them, about 20 seconds in all. A job that never
  // finishes then ends in an error instead of hanging the test program.
  for (int i = 0; i < 4000; ++i) {
    auto polled = task.poll();
    if (polled.state == ecs::PollState::Ready) return std::move(*polled.value);
    // A stopped task can no longer deliver a value, so further polling would only use up the time
    // limit.
    if (polled.state == ecs::PollState::Stopped) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::unexpected(deck_sources::SourceError::failed("the job ended without a location"));
}

// Saves a real document file, loads it again and asks for its video. This shows that the version
// comes from the stored hash and that the staged copy holds the same bytes.
TEST(DocumentVideo, AStoredVideoIsStagedWithItsContentHashAsVersion) {
  Doc doc({});
  const auto file = doc.folder / "Talk.tessarine";
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(bytes_of("stored video"));
  tsr_storage::native::AssetInput input{
      "asset:clip", "clip.mp4", "video/mp4",
      tsr_storage::native::AssetSource{tsr_storage::native::AssetSource::Bytes{bytes}}};
  ASSERT_TRUE(tsr_storage::native::Store::save_new(
      file, tsr_storage::EditorData{R"({"blocks":[]})", nullptr}, std::span(&input, 1)));
  auto snapshot = tsr_storage::native::Store::open_read_only(file)->load();
  ASSERT_TRUE(snapshot);
  const auto info = snapshot->assets.at(0);
  // The studio does not open the file itself here. These two fields give it what the request
  // needs: the document to read from and the record of the asset within it.
  doc.studio.media.path = file.string();
  doc.studio.media.stored.emplace("asset:clip", info);

  const auto request = doc.studio.media.video("asset:clip", doc.studio->id);
  ASSERT_TRUE(request);
  // The revision is known as soon as the request exists, before its job has run and written
  // anything.
  EXPECT_EQ(request->revision(), info.hash);
  EXPECT_TRUE(request->poster_generation());
  const auto located = locate(*request);
  ASSERT_TRUE(located) << located.error().display();
  std::ifstream in(located->path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "stored video");
  // The identity pairs the document's id for the video with its version, so a poster taken from
  // the staged copy can be filed under that id and not under the copy's path.
  ASSERT_TRUE(located->poster_identity);
  EXPECT_EQ(located->poster_identity->first, "asset:clip");
  EXPECT_EQ(located->poster_identity->second, info.hash);
}

// The video exists only as inserted bytes, with no saved document and no stored hash behind it.
// The identity is therefore checked against the request's own revision.
TEST(DocumentVideo, APendingVideoIsWrittenOutWithItsPosterIdentity) {
  Doc doc({});
  const auto id = doc.studio.media.insert_bytes("clip.mp4", bytes_of("video bytes"));
  EXPECT_FALSE(doc.studio.media.video("other.mp4", doc.studio->id))
      << "not a medium of the document";
  const auto request = doc.studio.media.video(id, doc.studio->id);
  ASSERT_TRUE(request);
  const auto located = locate(*request);
  ASSERT_TRUE(located) << located.error().display();
  const auto& location = *located;
  std::ifstream in(location.path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "video bytes");
  ASSERT_TRUE(location.poster_identity);
  EXPECT_EQ(location.poster_identity->first, id);
  EXPECT_EQ(location.poster_identity->second, request->revision());
}

// Posters.

TEST(SyncPosters, OnlyCurrentPostersOfTheDocumentsVideosAreStoredOnce) {
  Doc doc({});
  const auto video = doc.file("a.mp4");
  doc.write("a.mp4", "old");
  const auto id = doc.studio.media.insert_bytes("clip.mp4", bytes_of("video bytes"));
  doc.blocks = {media_block(1, MediaKind::Video, video), media_block(2, MediaKind::Video, id)};
  doc.derive();
  auto& engine = doc.engine;
  const auto old = revision_of(video);

  EXPECT_EQ(sync_posters(engine, doc.studio, {completed(doc.file("b.mp4"), old)}), 0U)
      << "no such video";
  EXPECT_EQ(sync_posters(engine, doc.studio, {completed(video, "other")}), 0U)
      << "not the file's revision";
  // Refused posters must leave no trace: neither the counter nor the stored posters move.
  EXPECT_EQ(engine.asset_revision, 0U);
  EXPECT_TRUE(doc.studio->assets.video_posters().empty());

  // Kept so that the check after the double delivery sees one step for the document's media, not
  // one for each poster handed in.
  const auto changes = doc.studio.media.changes;
  EXPECT_EQ(sync_posters(engine, doc.studio, {completed(video, old), completed(video, old)}), 1U)
      << "delivered twice, stored once";
  EXPECT_EQ(engine.asset_revision, 1U);
  EXPECT_EQ(doc.studio.media.changes, changes + 1);
  ASSERT_TRUE(doc.studio->assets.video_poster(video));
  EXPECT_EQ(doc.studio->assets.video_poster(video)->revision, old);

  // The same poster that was accepted a moment ago is refused now, because the file's revision has
  // moved on since the picture was taken.
  doc.write("a.mp4", "new content, longer");
  EXPECT_EQ(sync_posters(engine, doc.studio, {completed(video, old)}), 0U)
      << "taken from the old file";

  // For a document video the location has to be the id itself. The same id turned into a path
  // under the asset root is refused even with the right version.
  const auto version = doc.studio.media.poster_version(id, doc.studio->id).value();
  EXPECT_EQ(
      sync_posters(engine, doc.studio, {completed(tessarine::engine::video_location(id), version)}),
      0U)
      << "a document video is named by its id";
  EXPECT_EQ(sync_posters(engine, doc.studio, {completed(id, "stale")}), 0U);
  EXPECT_EQ(sync_posters(engine, doc.studio, {completed(id, version)}), 1U);
  // One step for the file's poster and one for the document video's; the refusals in between added
  // none.
  EXPECT_EQ(engine.asset_revision, 2U);
  EXPECT_TRUE(doc.studio->assets.video_poster(id));
}

// Layer trees.

deck_model::Layer source_layer(deck_model::SourceRef source) {
  deck_model::Layer layer;
  layer.kind.value = deck_model::LayerKind::Source{std::move(source)};
  return layer;
}

// Children may be groups themselves, which is how the tests below build trees two levels deep.
deck_model::Layer group_of(std::vector<deck_model::Layer> children, bool visible = true) {
  deck_model::Layer layer;
  layer.kind.value = deck_model::LayerKind::Group{std::move(children)};
  layer.visible = visible;
  return layer;
}

deck_model::Layer picture(AssetId asset) {
  deck_model::Layer layer;
  layer.kind.value = deck_model::LayerKind::Image{asset};
  return layer;
}

// Throws if the layer is not a source or the source is not a video, so a wrongly built tree fails
// the test instead of comparing the wrong thing.
const deck_model::SourceRef::Video& video_of(const deck_model::Layer& layer) {
  return std::get<deck_model::SourceRef::Video>(
      std::get<deck_model::LayerKind::Source>(layer.kind.value).source.value);
}

// Video a starts without a listed poster, and b lies two groups deep with the old poster 7. A
// table holding only a gives a poster 9 and clears b, so a missing entry means removal, not "leave
// as it is".
TEST(LayerTrees, BindPostersSetsAndClearsNestedVideos) {
  const auto a = AssetId::from_u128(1);
  const auto b = AssetId::from_u128(2);
  const auto poster = AssetId::from_u128(9);
  auto stale = deck_model::SourceRef::video(b);
  std::get<deck_model::SourceRef::Video>(stale.value).poster = AssetId::from_u128(7);
  std::vector<deck_model::Layer> layers = {source_layer(deck_model::SourceRef::video(a)),
                                           group_of({group_of({source_layer(stale)})})};
  tessarine::engine::PosterTable table{{a, tsr_deck::ImageInfo{poster, 4, 3}}};
  tessarine::engine::bind_posters(layers, table);
  // This reference into the tree is used again after the later calls, which works because the
  // layers are edited in place.
  const auto& nested = std::get<deck_model::LayerKind::Group>(
      std::get<deck_model::LayerKind::Group>(layers[1].kind.value).layers[0].kind.value);
  EXPECT_EQ(video_of(layers[0]).poster, poster);
  EXPECT_EQ(video_of(nested.layers[0]).poster, std::nullopt) << "no entry for b";

  tessarine::engine::bind_posters(layers, {{b, tsr_deck::ImageInfo{poster, 4, 3}}});
  EXPECT_EQ(video_of(nested.layers[0]).poster, poster) << "inside groups too";
  tessarine::engine::bind_posters(layers, {});
  EXPECT_EQ(video_of(layers[0]).poster, std::nullopt) << "an empty table clears every poster";
  EXPECT_EQ(video_of(nested.layers[0]).poster, std::nullopt) << "inside groups too";
}

// Puts six sources of other kinds and one video two groups deep, so the test covers both the
// descent into groups and the choice of kind.
TEST(LayerTrees, MutingReachesNestedVideosOnly) {
  std::vector<deck_model::SourceRef> others;
  others.push_back(deck_model::SourceRef{deck_model::SourceRef::Camera{}});
  others.push_back(deck_model::SourceRef{deck_model::SourceRef::Screen{}});
  others.push_back(deck_model::SourceRef{deck_model::SourceRef::Window{}});
  others.push_back(deck_model::SourceRef{deck_model::SourceRef::Website{}});
  others.push_back(deck_model::SourceRef{deck_model::SourceRef::Model{}});
  others.push_back(deck_model::SourceRef{deck_model::SourceRef::TestPattern{}});
  std::vector<deck_model::Layer> children;
  for (const auto& other : others) children.push_back(source_layer(other));
  auto loud = deck_model::SourceRef::video(AssetId::from_u128(1));
  // Set explicitly, so muting has to change something whatever a new video source starts with.
  std::get<deck_model::SourceRef::Video>(loud.value).muted = false;
  children.push_back(source_layer(loud));
  std::vector<deck_model::Layer> layers = {group_of({group_of(children)})};
  // A full copy of the tree, taken before the call so the other sources can be compared whole.
  const auto before = layers;
  tessarine::engine::set_video_muted(layers, true);
  const auto& inner = std::get<deck_model::LayerKind::Group>(
      std::get<deck_model::LayerKind::Group>(layers[0].kind.value).layers[0].kind.value);
  const auto& was = std::get<deck_model::LayerKind::Group>(
      std::get<deck_model::LayerKind::Group>(before[0].kind.value).layers[0].kind.value);
  EXPECT_TRUE(video_of(inner.layers.back()).muted);
  // Stops one short of the end because the last child is the video, which is meant to differ. With
  // seven children the loop compares indices 0 to 5.
  for (std::size_t i = 0; i + 1 < inner.layers.size(); ++i)
    EXPECT_EQ(inner.layers[i], was.layers[i]) << "source " << i << " is left alone";
  tessarine::engine::set_video_muted(layers, false);
  EXPECT_FALSE(
      video_of(
          std::get<deck_model::LayerKind::Group>(
              std::get<deck_model::LayerKind::Group>(layers[0].kind.value).layers[0].kind.value)
              .layers.back())
          .muted);
}

// Visibility counts along the whole path: a visible picture inside a hidden group is not shown. A
// picture that does not match must not end the search either, as the "after a miss" case finds its
// match in a later, nested layer.
TEST(LayerTrees, ShowsAssetSkipsHiddenLayersAndGroups) {
  const auto a = AssetId::from_u128(5);
  const std::set<AssetId> wanted{a};
  struct Case {
    const char* name;
    std::vector<deck_model::Layer> layers;
    bool shown;
  };
  auto hidden_picture = picture(a);
  hidden_picture.visible = false;
  const std::vector<Case> cases = {
      {"a visible group", {group_of({picture(a)})}, true},
      {"a hidden group", {group_of({picture(a)}, false)}, false},
      {"a hidden picture", {hidden_picture}, false},
      {"another picture", {picture(AssetId::from_u128(6))}, false},
      {"after a miss", {picture(AssetId::from_u128(6)), group_of({group_of({picture(a)})})}, true},
      {"nothing", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tessarine::engine::shows_asset(c.layers, wanted), c.shown) << c.name;
}

}  // namespace
