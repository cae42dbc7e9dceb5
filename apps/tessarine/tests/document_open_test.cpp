// Opening, saving and installing document files, legacy documents with
// their media, and working copies of shared documents.
#include <gtest/gtest.h>
#include <unistd.h>

#include "document_test_support.hpp"
#include "sync_binding.hpp"
#include "ecs/log.hpp"
#include "json_text/parse.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/state.hpp"
#include "tsr_model/file.hpp"

namespace tessarine::testing {
namespace {

namespace storage = document::storage;
namespace native = document::storage::native;
using state::Studio;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The two halves of a document window. Preparing a save, installing a loaded file and binding a
// replica all take the editor and the studio together.
struct Window {
  tsr_blocks::Editor editor;
  Studio studio;
};

// Looks for the key at the top level of the JSON. Text that can't be parsed counts as not having
// the key.
bool has_key(const std::string& json, std::string_view key) {
  auto parsed = json_text::parse(json);
  return parsed && parsed->find(key) != nullptr;
}

// A replica tied to a cloud document: it has a cloud id, a lane and the editor role. local_state()
// uses the same replica id but has no cloud id, and that is what sets the two apart.
tsr_storage::SyncState shared_state() {
  tsr_storage::SyncState sync;
  sync.cloud_document_id = "6f1c2b44-5d6e-4f70-8a91-b2c3d4e5f607";
  sync.replica_id = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";
  sync.lane = 3;
  sync.snapshot = {1, 2, 3};
  sync.role = "editor";
  return sync;
}

tsr_storage::SyncState local_state() {
  tsr_storage::SyncState sync;
  sync.replica_id = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";
  sync.snapshot = {7};
  sync.role = "owner";
  return sync;
}

// Gives each test a small deck and a first save. first_ and second_ hold the picture ids of the
// latest two_pictures() call, so a test that calls it in a loop sees new ids on each pass.
class DocumentOpen : public DocumentFilesTest {
 protected:
  // A window holding a two-picture deck with one property set.
  Window two_pictures() {
    auto studio = Studio::create(tsr_model::props::Props{});
    EXPECT_TRUE(studio);
    Window window{tsr_blocks::Editor(), std::move(*studio)};
    first_ = window.studio.media.insert_bytes("a.png", tiny_png());
    auto second = tiny_png();
    second.push_back(0);  // other content
    second_ = window.studio.media.insert_bytes("b.png", second);
    // The blocks refer to the pictures by id, so the pictures have to be inserted before the
    // editor is built.
    window.editor = tsr_blocks::Editor::create(
        {heading(1, "Talk"), picture_block(2, first_), picture_block(3, second_)});
    (void)window.studio->props.set(Target::deck(), "transition", PropValue::text("fade"));
    return window;
  }

  // Does what a window does for its first save: prepare the data, write it as a new file with no
  // opened file and revision 0, then tell the media table what was stored.
  native::Saved save_new(Window& window, const fs::path& target) {
    auto data = storage::prepare(window.editor, window.studio);
    EXPECT_TRUE(data) << data.error();
    auto saved = native::save(target, std::nullopt, 0, *data, native::Replace::No);
    EXPECT_TRUE(saved) << saved.error();
    // Moves the written pictures from pending to stored. Without this, the next prepare() would
    // offer them for writing again.
    window.studio.media.acknowledge(saved->path.string(), saved->document_id, saved->revision,
                                    saved->assets, 0);
    return *saved;
  }

  std::string first_, second_;
};

TEST_F(DocumentOpen, RoundTripKeepsBlocksPropertiesAndPictures) {
  auto window = two_pictures();
  auto data = storage::prepare(window.editor, window.studio);
  ASSERT_TRUE(data) << data.error();
  ASSERT_EQ(data->inputs.size(), 2u);
  const auto target = path("Talk.tessarine");
  auto saved = native::save(target, std::nullopt, 0, *data, native::Replace::No);
  ASSERT_TRUE(saved) << saved.error();
  // A new file starts at revision 1, and later saves have to name the revision they build on.
  EXPECT_EQ(saved->revision, 1u);
  ASSERT_EQ(saved->assets.size(), 2u);

  auto loaded = native::open(target);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->editor.blocks(), window.editor.blocks());
  EXPECT_EQ(loaded->props.get(Target::deck(), "transition"), PropValue::text("fade"));
  EXPECT_EQ(loaded->media.path, target.string());
  EXPECT_EQ(loaded->media.document_id, saved->document_id);
  ASSERT_EQ(loaded->media.stored.size(), 2u);
  EXPECT_EQ(loaded->media.stored.at(first_).filename, "a.png");
  EXPECT_EQ(loaded->media.stored.at(second_).mime_type, "image/png");
  EXPECT_TRUE(loaded->warnings.empty());

  Window other{tsr_blocks::Editor(), Studio()};
  // install() consumes the loaded document, so everything the test wants to see in it is checked
  // before this line.
  auto warnings = std::move(*loaded).install(other.editor, other.studio);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(other.editor.blocks(), window.editor.blocks());
  EXPECT_EQ(other.studio->props.get(Target::deck(), "transition"), PropValue::text("fade"));
  EXPECT_EQ(other.studio.media.stored.size(), 2u);
  EXPECT_TRUE(other.studio.media.pending.empty());
  // The ids come from what the blocks show, and they are known although no picture bytes have been
  // read yet. That is also why pictures_pending() holds right after an install.
  EXPECT_EQ(storage::picture_ids(other.editor, other.studio),
            (std::set<std::string>{first_, second_}));
  EXPECT_TRUE(storage::pictures_pending(other.editor, other.studio));

  // No pending input is passed, so the bytes have to come out of the saved file.
  auto bytes = storage::read_picture(first_, target.string(), std::nullopt).run();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, tiny_png());
}

// A save in place names the revision it started from. Both windows start from revision 1. The
// other one saves first and makes it 2, so this window's save, still expecting 1, is refused
// instead of overwriting their work.
TEST_F(DocumentOpen, SavingInPlaceAfterAnotherWriterFailsAndKeepsTheirSave) {
  auto window = two_pictures();
  const auto target = path("Talk.tessarine");
  const auto first = save_new(window, target);

  // Another writer opens the same file and saves it first.
  auto theirs = native::open(target);
  ASSERT_TRUE(theirs) << theirs.error();
  Window other{tsr_blocks::Editor(), Studio()};
  (void)std::move(*theirs).install(other.editor, other.studio);
  (void)other.studio->props.set(Target::deck(), "transition", PropValue::text("push"));
  auto their_data = storage::prepare(other.editor, other.studio);
  ASSERT_TRUE(their_data) << their_data.error();
  // The opened file and its document id say which document is being replaced, and the 1 says which
  // revision of it.
  auto their_save = native::save(target, native::OpenedFile{target, first.document_id}, 1,
                                 *their_data, native::Replace::No);
  ASSERT_TRUE(their_save) << their_save.error();
  EXPECT_EQ(their_save->revision, 2u);

  auto mine = storage::prepare(window.editor, window.studio);
  ASSERT_TRUE(mine);
  auto refused = native::save(target, native::OpenedFile{target, first.document_id}, 1, *mine,
                              native::Replace::No);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the document changed on disk (expected revision 1, found 2)");

  // Reading the file again shows that the refused save left no trace: revision 2 and the other
  // writer's "push" are still there.
  auto reread = native::open(target);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->media.revision, 2u);
  EXPECT_EQ(reread->props.get(Target::deck(), "transition"), PropValue::text("push"));
}

TEST_F(DocumentOpen, ASaveWhoseReceiptShowsAnotherVersionFails) {
  auto window = two_pictures();
  const auto target = path("Talk.tessarine");
  const auto first = save_new(window, target);
  auto data = storage::prepare(window.editor, window.studio);
  ASSERT_TRUE(data);
  // Between the write and the receipt, another process saves the file.
  native::detail::set_save_written_hook([&](const fs::path& file) {
    auto store = tsr_storage::native::Store::open(file);
    ASSERT_TRUE(store);
    auto snapshot = store->load();
    ASSERT_TRUE(snapshot);
    // Commits the same content again. Only the revision moves on, and that has to be enough for
    // the save to notice.
    auto again = store->commit(snapshot->document_id, snapshot->revision,
                               tsr_storage::EditorData{snapshot->json, snapshot->sync ? &*snapshot->sync : nullptr},
                               {});
    ASSERT_TRUE(again) << again.error().display();
  });
  auto saved = native::save(target, native::OpenedFile{target, first.document_id}, 1, *data,
                            native::Replace::No);
  // The hook is not tied to this save, so it is removed before the ASSERT below can leave the
  // test. Otherwise it would also run in later saves.
  native::detail::set_save_written_hook({});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), native::kChangedDuringSave);
}

TEST_F(DocumentOpen, TheSaveTakesOnlyReferencedMediaTheFileLacks) {
  auto window = two_pictures();
  // Pending, but no longer shown: left out.
  const auto dropped = window.studio.media.insert_bytes("gone.png", tiny_png());
  // An in-memory picture of an older document, under its remembered name.
  auto inline_bytes = window.studio->assets.insert_named("pic-1", tiny_png());
  window.studio.media.remember_picture("pic-1", "photo.JPG");
  auto blocks = window.editor.blocks();
  blocks.push_back(picture_block(4, "pic-1"));
  // Rebuilds the editor without the first block, the heading. The three picture blocks remain and
  // decide what counts as referenced.
  window.editor =
      tsr_blocks::Editor::create(std::vector<tsr_blocks::Block>(blocks.begin() + 1, blocks.end()));
  // Already stored: left out.
  window.studio.media.stored[first_] =
      storage::AssetInfo{first_, "a.png", "image/png", std::string(64, '0'), 1};

  // Three pictures are shown: one is already stored, one is pending and one is held in memory. The
  // save takes the last two and leaves out the pending picture that no block shows.
  auto data = storage::prepare(window.editor, window.studio);
  ASSERT_TRUE(data) << data.error();
  std::vector<std::string> ids;
  for (const auto& input : data->inputs) ids.push_back(input.id);
  std::vector<std::string> want{"pic-1", second_};
  // The inputs come in order of id. second_ is made anew on each run, so the expected list is
  // sorted rather than written in a fixed order.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ids, want);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), dropped), 0);
  const auto& picture =
      *std::find_if(data->inputs.begin(), data->inputs.end(),
                    [](const storage::Input& input) { return input.id == "pic-1"; });
  EXPECT_EQ(picture.filename, "photo.JPG");
  // The type follows the remembered name photo.JPG, although the bytes are those of a PNG.
  EXPECT_EQ(picture.mime_type, "image/jpeg");
  const auto* bytes = std::get_if<storage::Source::Bytes>(&picture.source.value);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes, inline_bytes) << "shared, not copied";
}

TEST_F(DocumentOpen, PicturesOverTheLimitAreNotAmongTheDecksPictures) {
  auto window = two_pictures();
  window.studio.media.pending.clear();
  // The limit itself still counts: the first picture is one byte over and is left out, the second
  // is exactly at the limit and stays.
  window.studio.media.stored[first_] = storage::AssetInfo{
      first_, "a.png", "image/png", std::string(64, '0'), storage::kPictureLimit + 1};
  window.studio.media.stored[second_] = storage::AssetInfo{
      second_, "b.png", "image/png", std::string(64, '1'), storage::kPictureLimit};
  EXPECT_EQ(storage::picture_ids(window.editor, window.studio), std::set<std::string>{second_});
  EXPECT_TRUE(storage::pictures_pending(window.editor, window.studio));
  // A picture that failed to load is no longer waited for, so nothing is pending although its
  // bytes never arrived.
  window.studio.media.failed_pictures.insert(second_);
  EXPECT_FALSE(storage::pictures_pending(window.editor, window.studio));
  // A pending picture counts whatever its size.
  window.studio.media.stored.erase(first_);
  // This input names a file that was never written, so its size can't be what decides. Being
  // pending is enough to be listed.
  window.studio.media.pending.insert_or_assign(
      first_, storage::Input{first_, "a.png", "image/png",
                             storage::Source{storage::Source::File{path("huge.png")}}});
  EXPECT_EQ(storage::picture_ids(window.editor, window.studio),
            (std::set<std::string>{first_, second_}));
}

TEST_F(DocumentOpen, AnExistingTargetIsReplacedOnlyWhenAsked) {
  auto window = two_pictures();
  const auto target = path("Talk.tessarine");
  // The target isn't even a document, so the refusal protects any file already in that place.
  // Replace::Yes then overwrites it with a document that opens.
  write_text(target, "someone else's file");
  auto data = storage::prepare(window.editor, window.studio);
  ASSERT_TRUE(data);
  auto refused = native::save(target, std::nullopt, 0, *data, native::Replace::No);
  ASSERT_FALSE(refused);
  EXPECT_EQ(read_text(target), "someone else's file");
  auto replaced = native::save(target, std::nullopt, 0, *data, native::Replace::Yes);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_TRUE(native::open(target));
}

// The window is at revision 40 and the loaded editor at 7. install() goes one past the window, to
// 41, and records 41 as saved. A document modified while loading gets one more, 42, which differs
// from 41 and makes the window dirty.
TEST_F(DocumentOpen, InstallRaisesRevisionsPastTheWindowAndMarksSaved) {
  struct Case {
    bool modified;
    std::uint64_t editor_revision;
    bool dirty;
  };
  for (const auto& c : {Case{false, 41, false}, Case{true, 42, true}}) {
    Window window{tsr_blocks::Editor(), Studio()};
    window.editor.raise_revision(40);
    storage::Loaded loaded(tsr_blocks::Editor(), tsr_model::props::Props{}, {});
    loaded.editor.raise_revision(7);
    loaded.modified = c.modified;
    loaded.warnings = {"a notice"};
    // The session id is copied before the install, which has to give the window a new one:
    // commands aimed at the old document by its id then no longer match.
    const auto before = window.studio->id;
    auto warnings = std::move(loaded).install(window.editor, window.studio);
    EXPECT_EQ(warnings, std::vector<std::string>{"a notice"});
    EXPECT_EQ(window.editor.revision(), c.editor_revision) << "modified " << c.modified;
    ASSERT_TRUE(window.studio->saved);
    EXPECT_EQ(window.studio->saved->editor_revision, 41u);
    EXPECT_EQ(window.studio.dirty(window.editor.revision()), c.dirty) << "modified " << c.modified;
    EXPECT_NE(window.studio->id, before);
  }
}

TEST_F(DocumentOpen, ASharedCopySavedInPlaceGainsItsOriginAndElsewhereOpensAsAnImportedCopy) {
  auto window = two_pictures();
  bind_sync(window.editor, window.studio, shared_state());
  // The account is set before the save, so that it is written next to the replica marks and can be
  // checked in the JSON.
  window.studio.sync->load_replica_account(*common::Uuid::parse("3b7e8a52-7a1f-4c6e-9d2b-5f0e1c2d3a4b"));
  const auto target = path("Shared.tessarine");
  save_new(window, target);
  const auto json = stored_json(target);
  auto installation = native::installation_id();
  ASSERT_TRUE(installation) << installation.error();
  // The origin is worked out from this installation's id and the replica id, so the expected value
  // is computed here in the same way instead of being written out.
  const auto origin = native::replica_origin(*installation, shared_state().replica_id);
  EXPECT_NE(json.find("\"replicaOrigin\":\"" + origin + "\""), std::string::npos) << json;
  EXPECT_TRUE(has_key(json, "replicaFile"));
  EXPECT_NE(json.find("\"replicaAccount\":\"3b7e8a52-7a1f-4c6e-9d2b-5f0e1c2d3a4b\""),
            std::string::npos);

  // At its own place it opens in place, with its replica kept.
  auto in_place = native::open(target);
  ASSERT_TRUE(in_place) << in_place.error();
  EXPECT_EQ(in_place->media.path, target.string());
  ASSERT_TRUE(in_place->sync);
  EXPECT_EQ(in_place->sync->binding.document, shared_state().cloud_document_id);
  EXPECT_EQ(in_place->sync->binding.replica.to_string(), shared_state().replica_id);
  EXPECT_EQ(in_place->sync->binding.lane, shared_state().lane);
  EXPECT_EQ(in_place->sync->binding.role, shared_state().role);
  EXPECT_EQ(in_place->sync->replica_account(), common::Uuid::parse("3b7e8a52-7a1f-4c6e-9d2b-5f0e1c2d3a4b"));
  auto marked = native::is_marked_working_copy(target, shared_state().cloud_document_id,
                                               shared_state().replica_id);
  ASSERT_TRUE(marked) << marked.error();
  EXPECT_TRUE(*marked);

  // Copied elsewhere it is another file: an imported copy opens instead.
  const auto copied = path("elsewhere/Shared.tessarine");
  fs::create_directories(copied.parent_path());
  // The copied file has the same bytes, marks included, so its content alone can't tell the two
  // apart. It is recognised as another file, because two files writing as one replica would
  // conflict.
  fs::copy_file(target, copied);
  auto imported = native::open(copied);
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_TRUE(imported->media.path);
  const fs::path copy_path = *imported->media.path;
  EXPECT_EQ(copy_path.parent_path(), shared_documents() / "Imported Copies");
  const auto name = copy_path.filename().string();
  // "Imported " has 9 characters, the identifier 36 and ".tessarine" 10, which makes 55.
  EXPECT_TRUE(name.starts_with("Imported ") && name.ends_with(".tessarine") &&
              name.size() == 9 + 36 + 10)
      << name;
  // The imported copy is a document of its own, with a new id and without the two replica marks
  // checked below.
  EXPECT_NE(imported->media.document_id, in_place->media.document_id);
  const auto copy_json = stored_json(copy_path);
  EXPECT_FALSE(has_key(copy_json, "replicaOrigin"));
  EXPECT_FALSE(has_key(copy_json, "replicaFile"));
  EXPECT_EQ(imported->editor.blocks(), window.editor.blocks());
  // The copy is an ordinary file: opened again, it opens in place.
  auto again = native::open(copy_path);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->media.path, copy_path.string());
  // The file asked for is left as it was.
  EXPECT_EQ(stored_json(copied), json);
}

TEST_F(DocumentOpen, AWorkingCopyOfAnotherInstallationFailsWhileTheIdentityIsDamaged) {
  auto window = two_pictures();
  bind_sync(window.editor, window.studio, shared_state());
  const auto target = path("Shared.tessarine");
  save_new(window, target);
  // The identity is damaged after the save, so the file's origin can no longer be compared with
  // this installation. Opening reports that instead of treating the file as someone else's and
  // importing a copy.
  write_text(shared_documents() / "installation-id", "not an identity\n");
  auto opened = native::open(target);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), native::kInvalidInstallation);
}

TEST_F(DocumentOpen, ALegacyDocumentAboveTheLimitIsRefusedUnread) {
  const auto big = path("big.json");
  write_text(big, "");
  // One byte over the limit, and not valid JSON either. Getting the size message rather than a
  // parse error shows that the size is looked at first.
  fs::resize_file(big, native::kLegacyLimit + 1);
  auto opened = native::open(big);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), native::kLegacyTooLarge);
}

TEST_F(DocumentOpen, ALegacyDocumentTakesInThePicturesBesideItOnly) {
  const auto folder = path("talk");
  write_file(folder / "pic.png", tiny_png());
  write_text(folder / "bad.png", "not a picture");
  write_file(path("outside/clip.mp4"), {0, 0, 0, 24});
  const auto outside_clip = path("outside/clip.mp4").string();
  // One block for each outcome: a good picture, a file that isn't a picture, a missing file, and a
  // video that exists but lies outside the document's folder. Only the first may be taken in.
  auto editor = tsr_blocks::Editor::create(
      {heading(1, "Old talk"), picture_block(2, "pic.png"), picture_block(3, "bad.png"),
       picture_block(4, "nothere.png"), video_block(5, outside_clip)});
  auto text = tsr_model::file::write_metadata(editor, tsr_model::props::Props{}, {});
  ASSERT_TRUE(text) << text.error();
  write_text(folder / "talk.json", *text);

  auto loaded = native::open(folder / "talk.json");
  ASSERT_TRUE(loaded) << loaded.error();
  // The picture stays under the name the old document used, so its block finds it without being
  // rewritten.
  ASSERT_EQ(loaded->media.pending.size(), 1u);
  const auto& pic = loaded->media.pending.at("pic.png");
  EXPECT_EQ(pic.filename, "pic.png");
  EXPECT_EQ(pic.mime_type, "image/png");
  const auto* copy = std::get_if<storage::Source::Temporary>(&pic.source.value);
  ASSERT_TRUE(copy && copy->file);
  EXPECT_EQ(copy->file->path().parent_path(), private_dir() / "Tessarine Imports");

  // The warnings follow the order of the blocks. The first entry is just a beginning, because the
  // reason after it comes from the failed picture check; its ending is tested separately.
  const std::vector<std::string> want_prefixes = {
      "Could not embed picture bad.png: ",
      "Missing picture nothere.png. Use Replace Media to locate and embed it.",
      "Could not embed video " + outside_clip +
          ": it lies outside the presentation's folder and the asset folder. Use Replace Media to "
          "locate and embed it.",
  };
  ASSERT_EQ(loaded->warnings.size(), want_prefixes.size());
  for (std::size_t i = 0; i < want_prefixes.size(); ++i) {
    EXPECT_TRUE(loaded->warnings[i].starts_with(want_prefixes[i])) << loaded->warnings[i];
  }
  EXPECT_TRUE(loaded->warnings[0].ends_with(". Use Replace Media to locate and embed it."))
      << loaded->warnings[0];
  // Only the good picture was copied; the refused one left nothing behind.
  EXPECT_EQ(names_in(private_dir() / "Tessarine Imports").size(), 1u);

  // The first save stores the taken-in picture.
  Window window{tsr_blocks::Editor(), Studio()};
  (void)std::move(*loaded).install(window.editor, window.studio);
  // A pending picture is stored by the next save like one inserted by hand, again under the old
  // name.
  auto data = storage::prepare(window.editor, window.studio);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->inputs.size(), 1u);
  EXPECT_EQ(data->inputs[0].id, "pic.png");
  auto saved = native::save(path("talk.tessarine"), std::nullopt, 0, *data, native::Replace::No);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->assets.size(), 1u);
  EXPECT_EQ(saved->assets[0].id, "pic.png");
}

// The deck has a heading and no picture blocks, so a picture can be found only through the effect
// that names it.
TEST_F(DocumentOpen, ALegacyDocumentTakesInThePicturesItsEffectsName) {
  struct Case {
    const char* name;
    const char* table;       // the LUT's picture parameter
    std::size_t pending;     // pictures taken in
    std::size_t warnings;
  };
  const std::vector<Case> cases = {
      {"a picture beside the document", "grade.png", 1, 0},
      {"a missing picture", "gone.png", 0, 1},
      {"no picture named", "", 0, 0},
  };
  for (const auto& c : cases) {
    // The folder name is built from the table name and the count, as in "fx-grade.png-1" and
    // "fx-gone.png-0", so no case sees another's files.
    const auto folder = path(std::string("fx-") + c.table + "-" + std::to_string(c.pending));
    write_file(folder / "grade.png", tiny_png());
    tsr_model::props::Props props;
    const auto item = Target::item_of(tsr_model::props::Owner::deck(), tsr_model::props::Collection::Effects, 1);
    ASSERT_TRUE(props.set(item, "type", PropValue::text("lut")));
    // For the empty name the parameter is left unset. An effect without a picture must give
    // neither a pending entry nor a warning.
    if (*c.table) {
      ASSERT_TRUE(props.set(item, "table", PropValue::text(c.table)));
    }
    auto editor = tsr_blocks::Editor::create({heading(1, "Old talk")});
    auto text = tsr_model::file::write_metadata(editor, props, {});
    ASSERT_TRUE(text) << text.error();
    write_text(folder / "talk.json", *text);
    auto loaded = native::open(folder / "talk.json");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->media.pending.size(), c.pending) << c.name;
    if (c.pending) {
      // The key is the name given in the effect, so the effect still refers to the right picture.
      EXPECT_TRUE(loaded->media.pending.contains(c.table)) << c.name;
    }
    ASSERT_EQ(loaded->warnings.size(), c.warnings) << c.name;
    if (c.warnings) {
      EXPECT_TRUE(loaded->warnings[0].starts_with("Missing picture gone.png")) << loaded->warnings[0];
    }
  }
}

TEST_F(DocumentOpen, TheHeaderDecidesTheFormat) {
  auto window = two_pictures();
  const auto target = path("Talk.tessarine");
  save_new(window, target);
  const auto renamed = path("talk.data");
  fs::copy_file(target, renamed);
  // The name ends in .data, so what makes this open as a document is the content of the file.
  auto opened = native::open(renamed);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->media.stored.size(), 2u);

  // The other way round: JSON text under a .tessarine name, in capitals. It is read as a database
  // and fails with SQLite's own message, instead of being tried as a legacy document.
  const auto json_named = path("Plain.TESSARINE");
  write_text(json_named, "{\"format\":\"tessarine-deck/6\"}");
  auto refused = native::open(json_named);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "SQLite: file is not a database");
}

// Saving to another path makes a new document. A shared original can't have two files writing as
// one replica, so the copy gets a new replica that isn't shared. A local replica has no such
// conflict and is kept.
TEST_F(DocumentOpen, SaveAsWritesACopyAndKeepsOrDetachesTheReplica) {
  struct Case {
    bool shared;
  };
  for (const auto c : {Case{true}, Case{false}}) {
    auto window = two_pictures();
    const auto sync = c.shared ? shared_state() : local_state();
    bind_sync(window.editor, window.studio, sync);
    const auto first = path(c.shared ? "shared.tessarine" : "local.tessarine");
    const auto saved = save_new(window, first);
    auto data = storage::prepare(window.editor, window.studio);
    ASSERT_TRUE(data);
    // An empty checkpoint is put in by hand, so the test can tell whether the save passes it on.
    // The copy has to drop it, while the save in place below hands it back.
    data->checkpoint = std::make_shared<const tsr_sync_ui::online::Checkpoint>();
    const auto target = path(c.shared ? "shared copy.tessarine" : "local copy.tessarine");
    auto copy = native::save(target, native::OpenedFile{first, saved.document_id}, saved.revision,
                             *data, native::Replace::No);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_NE(copy->document_id, saved.document_id) << "shared " << c.shared;
    EXPECT_FALSE(copy->checkpoint) << "a copy confirms no checkpoint";
    // The result names a replica only when a new one had to be made, which is the shared case.
    EXPECT_EQ(copy->replica_id.has_value(), c.shared);
    EXPECT_FALSE(has_key(stored_json(target), "replicaOrigin")) << "shared " << c.shared;
    auto reopened = native::open(target);
    ASSERT_TRUE(reopened) << reopened.error();
    ASSERT_TRUE(reopened->sync);
    if (c.shared) {
      EXPECT_FALSE(reopened->sync->is_shared()) << "a detached replica";
      EXPECT_EQ(reopened->sync->binding.replica.to_string(), copy->replica_id);
    } else {
      EXPECT_EQ(reopened->sync->binding.replica.to_string(), sync.replica_id) << "kept";
    }
    // In place, the checkpoint travels with the result.
    auto again = storage::prepare(window.editor, window.studio);
    ASSERT_TRUE(again);
    again->checkpoint = std::make_shared<const tsr_sync_ui::online::Checkpoint>();
    // The copy went to another file, so the first file is still at saved.revision and this save in
    // place is accepted.
    auto in_place = native::save(first, native::OpenedFile{first, saved.document_id},
                                 saved.revision, *again, native::Replace::No);
    ASSERT_TRUE(in_place) << in_place.error();
    // Compares the pointers: the same checkpoint object comes back, not one with equal content.
    EXPECT_EQ(in_place->checkpoint, again->checkpoint);
    // The origin mark is written for a shared replica at its own place. A local one gets none.
    EXPECT_EQ(has_key(stored_json(first), "replicaOrigin"), c.shared);
  }
}

// A shared copy whose relay has confirmed its whole version: the save takes
// that clean checkpoint, a save in place hands it back and, once
// confirmed, the next save has none to take. A local document has none.
TEST_F(DocumentOpen, ASaveInPlaceCarriesTheCleanCheckpoint) {
  for (const bool shared : {true, false}) {
    auto window = two_pictures();
    bind_sync(window.editor, window.studio, shared ? shared_state() : local_state());
    auto& state = *window.studio.sync;
    // The edits have to be in the mirror before its version is taken as the relay's. Otherwise a
    // later flush would move the version on and the checkpoint would no longer be clean.
    ASSERT_TRUE(state.flush(window.editor, window.studio->props));
    // A relay version is what a shared copy keeps; a local one has none.
    if (shared) state.binding.server_version = state.mirror.document().version().encode();
    const auto target = path(shared ? "clean shared.tessarine" : "clean local.tessarine");
    const auto saved = save_new(window, target);
    auto data = storage::prepare(window.editor, window.studio);
    ASSERT_TRUE(data) << data.error();
    if (!shared) {
      EXPECT_FALSE(data->checkpoint) << "a local document has no relay version";
      continue;
    }
    ASSERT_TRUE(data->checkpoint);
    // The checkpoint covers the mirror's whole version and belongs to the lane of this replica.
    EXPECT_EQ(data->checkpoint->version, state.mirror.document().version());
    EXPECT_EQ(data->checkpoint->lane, shared_state().lane);
    auto in_place = native::save(target, native::OpenedFile{target, saved.document_id}, saved.revision, *data,
                                 native::Replace::No);
    ASSERT_TRUE(in_place) << in_place.error();
    ASSERT_TRUE(in_place->checkpoint);
    // Stores the saved version in the binding. The next prepare() finds that checkpoint equal to
    // the current version and has nothing new to offer.
    state.confirm_checkpoint(*in_place->checkpoint);
    EXPECT_EQ(state.binding.checkpoint, state.mirror.document().version());
    auto next = storage::prepare(window.editor, window.studio);
    ASSERT_TRUE(next) << next.error();
    EXPECT_FALSE(next->checkpoint) << "already confirmed";
  }
}

TEST_F(DocumentOpen, ConversationsAndTheCollaborationStateAreWrittenBack) {
  auto window = two_pictures();
  bind_sync(window.editor, window.studio, local_state());
  // The first id is that of the replica in local_state(). The pair has to survive the save next to
  // the live binding, which the checks after the load compare separately.
  const sync::ExpiredReplica expired{*common::Uuid::parse("0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3"),
                                     *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8")};
  window.studio.sync->restore_expired_replica(expired);
  {
    tessarine::agent::session::conversations::Conversation draft;
    draft.id = *common::Uuid::parse("11111111-2222-4333-8444-555555555555");
    draft.conversation = *common::Uuid::parse("66666666-7777-4888-9999-aaaaaaaaaaaa");
    draft.rows.push_back({1, "You", "Draft", "", false, 0});
    window.studio.media.conversations.threads.push_back(std::move(draft));
    // Selects by id, so the thread has to be in the list first.
    window.studio.media.conversations.select(window.studio.media.conversations.threads[0].id);
  }
  const auto target = path("Talk.tessarine");
  save_new(window, target);
  EXPECT_NE(stored_json(target).find(
                R"("expiredReplica":["0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3","67e55044-10b1-426f-9247-bb680e5fe0c8"])"),
            std::string::npos);
  auto loaded = native::open(target);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->media.conversations.threads, window.studio.media.conversations.threads);
  EXPECT_EQ(loaded->media.conversations.selected, window.studio.media.conversations.selected);
  // Reading conversations from a file is not a change to them, so their counter starts at 0
  // however many edits led to the save.
  EXPECT_EQ(loaded->media.conversations.revision, 0u);
  // The stored text is compared piece by piece, so the order of keys and the null provider are
  // part of what is checked. A change of the writer's format shows up here.
  EXPECT_NE(stored_json(target).find(
                R"("agentConversations":{"selected":"11111111-2222-4333-8444-555555555555","threads":[{)"
                R"("conversation":"66666666-7777-4888-9999-aaaaaaaaaaaa","history":[],)"
                R"("id":"11111111-2222-4333-8444-555555555555","provider":null,)"
                R"("rows":[{"detail":"","edit":false,"id":1,"label":"You","text":"Draft"}]}]})"),
            std::string::npos)
      << stored_json(target);
  ASSERT_TRUE(loaded->sync);
  EXPECT_EQ(loaded->sync->expired_replica(), expired);
  EXPECT_EQ(loaded->sync->binding.replica, window.studio.sync->binding.replica);
  EXPECT_EQ(loaded->sync->binding.role, "owner");
  EXPECT_EQ(loaded->editor.blocks(), window.editor.blocks());
  EXPECT_TRUE(loaded->warnings.empty()) << "the snapshot matches the blocks";

  // A key given twice fails the read.
  auto store = tsr_storage::native::Store::open(target);
  ASSERT_TRUE(store);
  auto snapshot = store->load();
  ASSERT_TRUE(snapshot);
  std::string twice = snapshot->json;
  // Inserted right behind the opening brace, so the key now appears twice in text that is
  // otherwise well formed. The read has to fail rather than pick one of the two.
  twice.insert(1, R"("agentConversations":{},)");
  // The altered JSON is passed in as a snapshot built by hand, so the file on disk stays as it
  // was.
  auto refused = storage::Loaded::read_snapshot(
      target, tsr_storage::Snapshot{snapshot->document_id, snapshot->revision, twice, {}, {}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("duplicate field `agentConversations`"))
      << refused.error();

  // A malformed list fails the read with the reader's message.
  std::string malformed = snapshot->json;
  const auto at = malformed.find(R"("conversation":"66666666)");
  ASSERT_NE(at, std::string::npos);
  // Replaces the first quote and letter, which turns the key into "xonversation". The thread then
  // lacks its required field, and the JSON around it stays valid.
  malformed.replace(at, 2, R"("x)");
  auto bad = storage::Loaded::read_snapshot(
      target, tsr_storage::Snapshot{snapshot->document_id, snapshot->revision, malformed, {}, {}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "missing field `conversation`");
}

// Runs only in a process started with TESSARINE_MANAGED_DOCUMENTS=1 (the
// mode is read once per process); CTest starts one for it.
TEST_F(DocumentOpen, ManagedModeCopiesDocumentsFromElsewhereIntoTheFolder) {
  // Setting the variable here would come too late, because the mode is read once per process. In
  // an ordinary run the test is skipped.
  if (!edition::managed_documents()) GTEST_SKIP() << "needs TESSARINE_MANAGED_DOCUMENTS=1 at start";
  // The folder is pointed into the test's own directory for as long as this object lives.
  ScopedEnv managed("TESSARINE_MANAGED_DOCUMENTS_DIR", path("managed").string());
  auto window = two_pictures();
  bind_sync(window.editor, window.studio, shared_state());
  const auto outside = path("elsewhere/Talk.tessarine");
  fs::create_directories(outside.parent_path());
  save_new(window, outside);
  const auto original = stored_json(outside);
  // The original must carry the mark, otherwise its absence from the copy below would prove
  // nothing.
  ASSERT_TRUE(has_key(original, "replicaOrigin"));

  auto opened = native::open(outside);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->media.path, path("managed/Talk.tessarine").string());
  EXPECT_EQ(opened->editor.blocks(), window.editor.blocks());
  EXPECT_EQ(opened->media.stored.size(), 2u);
  // The copy in the folder is a different file from the marked original, so the replica mark must
  // not travel with it.
  EXPECT_FALSE(has_key(stored_json(path("managed/Talk.tessarine")), "replicaOrigin"));
  EXPECT_EQ(stored_json(outside), original) << "the original is unchanged";
  EXPECT_EQ(native::imported_copy(outside, path("managed/Talk.tessarine")),
            "Imported a copy of Talk.tessarine into Tessarine. The original is unchanged; use File "
            "▸ Export "
            "Tessarine Copy to share it.");

  // A document inside the folder opens in place.
  auto inside = native::open(path("managed/Talk.tessarine"));
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ(inside->media.path, path("managed/Talk.tessarine").string());
  // A second import would need a new name beside the first, such as this one. Its absence shows
  // that opening from inside the folder made no copy.
  EXPECT_FALSE(fs::exists(path("managed/Talk 2.tessarine")));
}

}  // namespace
}  // namespace tessarine::testing
