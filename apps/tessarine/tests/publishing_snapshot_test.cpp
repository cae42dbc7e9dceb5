// The published snapshot of real decks: a slide per build position, what
// the audience does not see removed, the upload list, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "deck_runtime/assets.hpp"
#include "presenting_world.hpp"
#include "tessarine/agent/publishing.hpp"
#include "tessarine/engine.hpp"
#include "tsr_deck/convert.hpp"
#include "tessarine/keyframes.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_storage/store.hpp"

namespace {

namespace publishing = tessarine::agent::publishing;
namespace doc = tsr_document_session::document;
using deck_model::AssetId;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::SourceRef;

// Two list builds on the first slide, none on the second.
constexpr const char* kDeck = R"md(# One

:: animate-in: "(0.50;fade)", type: one
- First
- Second

--- :: background: "#203040"

## Two

Plain
)md";

// The images resource is created here because images() dereferences it without a check, and both
// the export and the snapshot take it.
struct SnapshotWorld : present_test::DeckWorld {
  SnapshotWorld() : DeckWorld(kDeck) { world.init_resource<deck_runtime::assets::ResolvedSlideImages>(); }
  // Change detection is bypassed so that reaching the editor from a test does not mark the
  // document as edited.
  tsr_blocks::Editor& editor() { return world.get_mut<doc::EditorDocument>(document)->bypass_change_detection().editor; }
  tessarine::engine::Engine& engine() { return *world.get_resource<tessarine::engine::Engine>(); }
  deck_runtime::assets::ResolvedSlideImages& images() {
    return *world.get_resource<deck_runtime::assets::ResolvedSlideImages>();
  }
  // This is the conversion before anything is prepared for publishing. Tests compare a snapshot
  // with it, or alter it and hand it to from_export to reach states that the document itself would
  // not produce.
  tsr_deck::Converted exported() {
    const auto& blocks = editor().blocks();
    return engine().export_deck(studio(), std::span(blocks.data(), blocks.size()), images(), false);
  }
  std::expected<publishing::Job, std::string> snapshot() {
    return publishing::snapshot(studio(), editor(), engine(), images());
  }
};

// Fully transparent layers at any depth.
std::size_t hidden(const std::vector<Layer>& layers) {
  // Opacity is not carried down: a transparent group with two opaque children counts as 1, and a
  // transparent child in an opaque group also counts as 1.
  std::size_t n = 0;
  for (const auto& layer : layers) {
    if (layer.opacity <= 0.0F) ++n;
    if (const auto* group = std::get_if<LayerKind::Group>(&layer.kind.value)) n += hidden(group->layers);
  }
  return n;
}

bool names_empty(const std::vector<Layer>& layers) {
  for (const auto& layer : layers) {
    if (!layer.name.empty()) return false;
    if (const auto* group = std::get_if<LayerKind::Group>(&layer.kind.value); group && !names_empty(group->layers))
      return false;
  }
  return true;
}

Layer named(std::string name, LayerKind kind) { return Layer::new_(std::move(name), std::move(kind), {}); }

// The first slide has two list builds and so three positions: no item, one item, both items. With
// the plain second slide that makes four slides and four cues from two.
TEST(PublishingSnapshot, EveryBuildPositionBecomesASlide) {
  SnapshotWorld w;
  const auto plain = w.exported();
  ASSERT_EQ(plain.deck.cues.size(), 2U);
  auto job = w.snapshot();
  ASSERT_TRUE(job) << job.error();
  const auto& deck = job->manifest.deck;
  EXPECT_EQ(job->manifest.version, 1U);
  ASSERT_EQ(deck.slides.size(), 4U) << "3 build positions and one plain slide";
  ASSERT_EQ(deck.cues.size(), 4U);

  const auto& first = plain.deck.cues[0];
  EXPECT_EQ(deck.cues[0], first) << "the first position keeps the cue as it was";
  EXPECT_EQ(deck.slides[0].id, first.slide);
  // Positions 1 and 2 are new slides with ids of their own. A click advances to them, and a cut of
  // zero length with the same camera leaves the build itself as the only visible change.
  for (std::size_t j : {1U, 2U}) {
    const auto& cue = deck.cues[j];
    EXPECT_NE(cue.id, first.id) << j;
    EXPECT_NE(cue.slide, first.slide) << j;
    EXPECT_EQ(cue.slide, deck.slides[j].id) << j;
    EXPECT_EQ(cue.trigger, deck_model::CueTrigger::click()) << j;
    EXPECT_EQ(cue.transition.kind, deck_model::TransitionKind::Cut) << j;
    EXPECT_EQ(cue.transition.duration, 0.0F) << j;
    EXPECT_EQ(cue.camera, first.camera) << j;
  }
  EXPECT_NE(deck.cues[1].id, deck.cues[2].id);
  // The second slide's cue moves from index 1 to 3 because two positions were inserted before it,
  // and is otherwise unchanged.
  EXPECT_EQ(deck.cues[3], plain.deck.cues[1]);
  // The items fade in: hidden before their builds, all shown at the end.
  EXPECT_GE(hidden(deck.slides[0].layers), 2U);
  EXPECT_GT(hidden(deck.slides[1].layers), 0U);
  // The middle position must hide something, but less than the first one, which shows that a
  // single build has been applied there.
  EXPECT_LT(hidden(deck.slides[1].layers), hidden(deck.slides[0].layers));
  EXPECT_EQ(hidden(deck.slides[2].layers), 0U);
  for (const auto& slide : deck.slides) EXPECT_TRUE(names_empty(slide.layers));
  EXPECT_TRUE(deck.assets.empty());
  EXPECT_TRUE(job->manifest.assets.empty());
}

// Of five top-level layers three remain: the group with only its visible child, the video shown as
// its poster, and the playing video. The hidden group goes with its contents, so pictures 1 and 2
// are left out of the publication.
TEST(PublishingSnapshot, WhatTheAudienceDoesNotSeeGoes) {
  const AssetId poster = AssetId::from_u128(9);
  auto hidden_child = named("secret", LayerKind{LayerKind::Image{AssetId::from_u128(1)}});
  hidden_child.visible = false;
  auto hidden_group = named("hidden group", LayerKind{LayerKind::Group{{named("inside", LayerKind{LayerKind::Image{AssetId::from_u128(2)}})}}});
  hidden_group.visible = false;
  auto waiting = SourceRef::video(AssetId::from_u128(3));
  // A video limited to its poster has nothing to show while no poster is set, so that layer is
  // removed. The copy made below gets poster 9 and becomes a picture of it.
  std::get<SourceRef::Video>(waiting.value).poster_only = true;
  auto posted = waiting;
  std::get<SourceRef::Video>(posted.value).poster = poster;
  auto playing = SourceRef::video(AssetId::from_u128(4));
  std::vector<Layer> layers{
      named("group", LayerKind{LayerKind::Group{{hidden_child, named("shown", LayerKind{LayerKind::Image{AssetId::from_u128(5)}})}}}),
      hidden_group,
      named("waiting", LayerKind{LayerKind::Source{waiting}}),
      named("posted", LayerKind{LayerKind::Source{posted}}),
      named("playing", LayerKind{LayerKind::Source{playing}}),
  };
  // The ids are taken first because audience_layers changes the vector in place. Indexes 0, 3 and
  // 4 are the layers expected to remain, and the poster's picture must keep the id of its video
  // layer.
  const auto ids = std::vector{layers[0].id, layers[3].id, layers[4].id};
  publishing::audience_layers(layers);
  ASSERT_EQ(layers.size(), 3U);
  EXPECT_EQ((std::vector{layers[0].id, layers[1].id, layers[2].id}), ids) << "order kept";
  EXPECT_TRUE(names_empty(layers));
  const auto& group = std::get<LayerKind::Group>(layers[0].kind.value);
  ASSERT_EQ(group.layers.size(), 1U);
  EXPECT_EQ(std::get<LayerKind::Image>(group.layers[0].kind.value).asset, AssetId::from_u128(5));
  // This stops the test before the std::get below, which would throw if the layer were still a
  // source.
  ASSERT_TRUE(std::holds_alternative<LayerKind::Image>(layers[1].kind.value));
  EXPECT_EQ(std::get<LayerKind::Image>(layers[1].kind.value).asset, poster);
  EXPECT_TRUE(std::holds_alternative<LayerKind::Source>(layers[2].kind.value)) << "a playing video stays";
}

// The export with pictures added to both slides, an unused camera, and
// the pictures in the document's asset table.
TEST(PublishingSnapshot, UploadsOncePerAssetInIdOrderAndCamerasInUse) {
  SnapshotWorld w;
  auto converted = w.exported();
  auto& deck = converted.deck;
  struct Picture {
    std::uint64_t id;
    std::string name;
    std::string kind;
  };
  // The table calls all five an image, so the upload kind has to come from the name. Upper case in
  // .HDR and .Cube makes no difference, and a name without an extension counts as an image.
  const Picture pictures[] = {{30, "light.HDR", "hdr"}, {10, "grade.Cube", "cube"}, {20, "photo.jpg", "image"},
                              {40, "logo.svg", "svg"}, {50, "plain", "image"}};
  for (const auto& p : pictures) {
    // The bytes are the letters of the picture's own name, which gives the five pictures different
    // contents.
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(p.name.begin(), p.name.end());
    (void)w.studio()->assets.insert_shared(p.name, bytes);
    deck.assets.push_back(deck_model::Asset{AssetId::from_u128(p.id), deck_model::AssetKind::Image, p.name});
  }
  // 30 on both slides; the others spread over them.
  deck.slides[0].layers.push_back(named("a", LayerKind{LayerKind::Image{AssetId::from_u128(30)}}));
  deck.slides[1].layers.push_back(named("b", LayerKind{LayerKind::Image{AssetId::from_u128(30)}}));
  // Ids divisible by 20 go on the second slide, so 20 and 40 land there and 10, 30 and 50 on the
  // first. Picture 30 is then used three times over both slides and must still be uploaded once.
  for (const auto& p : pictures)
    deck.slides[p.id % 20 == 0 ? 1 : 0].layers.push_back(named("p", LayerKind{LayerKind::Image{AssetId::from_u128(p.id)}}));
  auto unused = deck_model::CameraSpec::framing(deck.slides[0], 40.0F);
  deck.cameras.push_back(unused);
  // The count includes the camera just added, which no cue refers to. Expecting one fewer
  // afterwards relies on the export's own cameras being in use.
  const auto cameras = deck.cameras.size();

  auto job = publishing::from_export(std::move(converted), w.studio());
  ASSERT_TRUE(job) << job.error();
  ASSERT_EQ(job->uploads.size(), 5U);
  // Ascending ids differ from the table's order of 30, 10, 20, 40, 50, so the list cannot pass by
  // keeping the order in which the assets were added.
  const std::vector<std::pair<std::uint64_t, std::string>> want{
      {10, "cube"}, {20, "image"}, {30, "hdr"}, {40, "svg"}, {50, "image"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(job->uploads[i].id, AssetId::from_u128(want[i].first)) << i;
    EXPECT_EQ(job->uploads[i].kind, want[i].second) << i;
    EXPECT_TRUE(std::holds_alternative<publishing::Bytes::Memory>(job->uploads[i].bytes.value)) << i;
  }
  EXPECT_EQ(job->uploads[3].media_type, "image/svg+xml");
  EXPECT_TRUE(job->manifest.deck.assets.empty());
  const auto& published = job->manifest.deck;
  EXPECT_EQ(published.cameras.size(), cameras - 1) << "the unused camera is gone";
  for (const auto& camera : published.cameras)
    EXPECT_TRUE(std::ranges::any_of(published.cues, [&](const auto& cue) { return cue.camera == camera.id; }));
  EXPECT_EQ(published.camera(unused.id), nullptr);
}

// Each row breaks one thing in an export that is otherwise fit to publish, so the message can be
// traced to that change alone.
TEST(PublishingSnapshot, TheRefusals) {
  struct Case {
    std::string name;
    std::function<void(tsr_deck::Converted&)> change;
    std::string want;
  };
  const std::string video = "/nowhere/clip.mp4";
  const Case cases[] = {
      {"cues on missing slides",
       [](tsr_deck::Converted& c) {
         // The fresh ids match no slide, so the cues exist but lead nowhere. That is reported
         // differently from a deck without cues, which the next row covers.
         for (auto& cue : c.deck.cues) cue.slide = deck_model::SlideId::new_();
       },
       std::string(publishing::kMissingCue)},
      {"no cues", [](tsr_deck::Converted& c) { c.deck.cues.clear(); }, std::string(publishing::kNoSlides)},
      {"a window capture",
       [](tsr_deck::Converted& c) {
         c.deck.slides[1].layers.push_back(named("w", LayerKind{LayerKind::Source{SourceRef{SourceRef::Window{"Notes", false}}}}));
       },
       std::string(tessarine::publication::kLiveSourceRefusal)},
      {"a video nowhere",
       [&](tsr_deck::Converted& c) {
         // The id is derived from the path and the asset's name is the path itself, which is how
         // the refusal can tell the user which video to relink.
         const auto id = tsr_deck::media::video_asset(video);
         c.deck.assets.push_back(deck_model::Asset{id, deck_model::AssetKind::Video, video});
         c.deck.slides[0].layers.push_back(named("v", LayerKind{LayerKind::Source{SourceRef::video(id)}}));
       },
       "Embed or relink the video " + video + " before publishing."},
      {"a picture nowhere",
       [](tsr_deck::Converted& c) {
         c.deck.assets.push_back(deck_model::Asset{AssetId::from_u128(7), deck_model::AssetKind::Image, "gone.png"});
         c.deck.slides[0].layers.push_back(named("p", LayerKind{LayerKind::Image{AssetId::from_u128(7)}}));
       },
       "Missing picture gone.png"},
      {"an asset without an entry",
       [](tsr_deck::Converted& c) {
         // Id 8 has no entry in the asset table, so there is no name to put in the message and the
         // general one is expected.
         c.deck.slides[0].layers.push_back(named("p", LayerKind{LayerKind::Image{AssetId::from_u128(8)}}));
       },
       std::string(publishing::kMissingMedia)},
  };
  for (const auto& c : cases) {
    // A fresh world for each row keeps the change made for one case out of the next.
    SnapshotWorld w;
    auto converted = w.exported();
    c.change(converted);
    auto job = publishing::from_export(std::move(converted), w.studio());
    ASSERT_FALSE(job) << c.name;
    EXPECT_EQ(job.error(), c.want) << c.name;
  }
}

// The two halves use separate worlds because a refusal from one cause would hide the other. In
// each, a single addition to the first element of the first slide is enough to block the snapshot.
TEST(PublishingSnapshot, ScriptsAndKeyframesRefuseFirst) {
  {
    SnapshotWorld w;
    const auto slide = tsr_model::props::Owner::element(w.studio()->deck.slides.at(0).elements.at(0).id);
    ASSERT_TRUE(tsr_model::scripts::add(w.studio()->props, slide, tsr_model::scripts::NewScript{{}, "", "1", {}}));
    auto job = w.snapshot();
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error(), publishing::kScripts);
    // The script's id is looked up among the attached ones, since disabling it needs both its
    // owner and its id.
    const auto id = tsr_model::scripts::all_attached(w.studio()->props).at(0).id;
    ASSERT_TRUE(tsr_model::scripts::set_enabled(w.studio()->props, slide, id, false));
    EXPECT_TRUE(w.snapshot()) << "a disabled script does not count";
  }
  {
    SnapshotWorld w;
    namespace kf = tsr_model::keyframes;
    const auto owner = tsr_model::props::Owner::element(w.studio()->deck.slides.at(0).elements.at(0).id);
    kf::NumberTrack body;
    // Two keys, value 0 at frame 0 and 30 at frame 30, so the property really changes over time.
    for (std::uint32_t f : {0U, 30U}) {
      kf::NumKey k;
      k.frame = f;
      k.value = f;
      body.keys.push_back(k);
    }
    ASSERT_TRUE(kf::put(w.studio()->props, owner, kf::Track{kf::Body{std::move(body)}, kf::Address::property("x"), kf::Repeat::Hold}));
    // The expected text is asked of the keyframes module itself, so the snapshot must pass its
    // reason on unchanged. The check that follows also guards the dereference at the end.
    const auto blocked = tessarine::keyframes::sharing_blocked(w.studio());
    ASSERT_TRUE(blocked);
    auto job = w.snapshot();
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error(), *blocked);
  }
}

// Where a video's bytes come from: a waiting input (in memory or a file),
// the stored asset of the saved document, else the file it names.
TEST(PublishingSnapshot, VideoBytesByWhereTheyAre) {
  namespace storage = tessarine::document::storage;
  const auto folder = std::filesystem::path(::testing::TempDir()) / "tsr-publishing-videos";
  std::filesystem::create_directories(folder);
  const auto loose = folder / "loose.mp4";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a case refers to it.
  std::ofstream(loose, std::ios::binary) << "video";
  struct Case {
    std::string name;
    std::function<std::string(tessarine::state::Studio&)> source;  // gives the source name
    // This is the position of the alternative inside publishing::Bytes: 0 for memory, 1 for a file
    // and 3 for an asset inside the saved document. Reordering that variant changes these numbers.
    std::size_t variant;
    std::string media_type;
  };
  const Case cases[] = {
      {"waiting in memory",
       [](auto& studio) {
         return studio.media.insert("clip.mp4", storage::Source{storage::Source::Bytes{
                                                    std::make_shared<const std::vector<std::uint8_t>>(3, 1)}});
       },
       0, "video/mp4"},
      {"waiting in a file",
       [&](auto& studio) { return studio.media.insert("clip.webm", storage::Source{storage::Source::File{loose}}); },
       1, "video/webm"},
      {"stored in the document",
       [&](auto& studio) {
         // The test writes no document at this path, so the row also shows that building the job
         // only records where the bytes are. They are read later, when the upload is prepared.
         studio.media.path = (folder / "deck.tsr").string();
         studio.media.document_id = "doc";
         studio.media.stored["asset:stored"] = storage::AssetInfo{"asset:stored", "talk.mov", "video/quicktime", "", 5};
         return std::string("asset:stored");
       },
       3, "video/quicktime"},
      {"a file of its own", [&](auto&) { return loose.string(); }, 1, "video/mp4"},
  };
  for (const auto& c : cases) {
    SnapshotWorld w;
    auto converted = w.exported();
    // The source must be registered with the studio before from_export runs, because the asset
    // entry carries only the name returned here and the bytes are found through it.
    const std::string source = c.source(w.studio());
    const auto id = AssetId::from_u128(77);
    converted.deck.assets.push_back(deck_model::Asset{id, deck_model::AssetKind::Video, source});
    converted.deck.slides[1].layers.push_back(named("v", LayerKind{LayerKind::Source{SourceRef::video(id)}}));
    auto job = publishing::from_export(std::move(converted), w.studio());
    ASSERT_TRUE(job) << c.name << ": " << job.error();
    ASSERT_EQ(job->uploads.size(), 1U) << c.name;
    EXPECT_EQ(job->uploads[0].kind, "video") << c.name;
    EXPECT_EQ(job->uploads[0].media_type, c.media_type) << c.name;
    EXPECT_EQ(job->uploads[0].bytes.value.index(), c.variant) << c.name;
  }
}

TEST(PublishingBytes, DigestsAndSizesOfEverySource) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "tsr-publishing-bytes";
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& text) {
    // The temporary stream closes the file within this statement, so the returned path already
    // names complete contents.
    std::ofstream(folder / name, std::ios::binary) << text;
    return folder / name;
  };
  // SHA-256 of "", "abc".
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  struct Case {
    std::string name;
    publishing::Bytes bytes;
    std::string digest;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"memory", {publishing::Bytes::Memory{std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'a', 'b', 'c'})}}, abc, 3},
      {"empty memory", {publishing::Bytes::Memory{std::make_shared<const std::vector<std::uint8_t>>()}}, empty, 0},
      {"file", {publishing::Bytes::File{write("abc.bin", "abc")}}, abc, 3},
      {"empty file", {publishing::Bytes::File{write("empty.bin", "")}}, empty, 0},
  };
  for (const auto& c : cases) {
    auto transfer = publishing::Bytes::prepare(c.bytes);
    ASSERT_TRUE(transfer) << c.name << ": " << transfer.error();
    EXPECT_EQ(transfer->digest, c.digest) << c.name;
    EXPECT_EQ(transfer->size, c.size) << c.name;
    // Only sources read from a file carry a stream; the memory rows skip this part.
    if (transfer->body.file) {
      std::string read(16, '\0');
      // The buffer of 16 is larger than either file, so one read takes everything and the resize
      // leaves 3 or 0 bytes. Computing the digest has already read the file, so a stream that was
      // not taken back to the start would give fewer.
      read.resize(std::fread(read.data(), 1, read.size(), transfer->body.file.get()));
      EXPECT_EQ(read.size(), c.size) << c.name << ": the stream starts at the first byte";
    }
  }
  const auto staged = write("tmp.bin", "abc");
  {
    // The shared handle is passed as a temporary, so once prepare returns, the transfer is what
    // keeps the file alive. Leaving the block destroys the transfer and the file with it.
    auto transfer = publishing::Bytes::prepare(
        {publishing::Bytes::Temporary{std::make_shared<const tessarine::document::storage::TemporaryFile>(staged)}});
    ASSERT_TRUE(transfer) << transfer.error();
    EXPECT_EQ(transfer->digest, abc);
    EXPECT_TRUE(std::filesystem::exists(staged)) << "held while the body may be read";
  }
  EXPECT_FALSE(std::filesystem::exists(staged)) << "the temporary file goes with its last handle";
  // Stored inside a saved document: staged out of it, then read.
  const auto document = folder / "Talk.tessarine";
  // The path is the same on every run, so a document left by an earlier one is removed before
  // save_new creates it.
  std::filesystem::remove(document);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(300'000);
  // The cast keeps the low eight bits: index 36 gives 252, and index 37 gives 259, which is stored
  // as 3.
  for (std::size_t i = 0; i < bytes->size(); ++i) (*bytes)[i] = static_cast<std::uint8_t>(i * 7);
  tsr_storage::native::AssetInput input{"asset:clip", "clip.mp4", "video/mp4",
                                        tsr_storage::native::AssetSource{tsr_storage::native::AssetSource::Bytes{bytes}}};
  ASSERT_TRUE(tsr_storage::native::Store::save_new(document, tsr_storage::EditorData{R"({"blocks":[]})", nullptr},
                                                   std::span(&input, 1)));
  auto store = tsr_storage::native::Store::open_read_only(document);
  ASSERT_TRUE(store);
  auto snapshot = store->load();
  ASSERT_TRUE(snapshot);
  // The asset is named by the document's path and the entry loaded from it, so prepare has to
  // fetch the bytes from the document by itself.
  auto stored = publishing::Bytes::prepare({publishing::Bytes::InDocument{document, snapshot->assets.at(0)}});
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->size, bytes->size());
  // view_digest serves here as a plain SHA-256 over the original bytes. The string is built from a
  // range, so zero bytes in it do not cut it short.
  EXPECT_EQ(stored->digest, publishing::view_digest(std::string(bytes->begin(), bytes->end())));

  auto missing = publishing::Bytes::prepare({publishing::Bytes::File{folder / "missing.bin"}});
  ASSERT_FALSE(missing);
  // A file that cannot be opened fails in prepare with the system's own text, before there is
  // anything to send.
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
