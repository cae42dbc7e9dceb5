// The media table of a document, its private import copies, staged videos
// and the reads of picture bytes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "document_test_support.hpp"
#include "tessarine/document/storage.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/platform/dialogs.hpp"

namespace tessarine::testing {
namespace {

namespace storage = document::storage;
namespace native = document::storage::native;
using storage::DocumentMedia;

// The type follows from what comes after the last dot, in upper or lower case. "archive.tar.gz" is
// judged by "gz", which has no entry, and so gets the same general type as a name with no dot.
TEST(DocumentMediaTypes, ExtensionsNameTheirTypes) {
  struct Case {
    std::string_view name, type;
  };
  const Case cases[] = {
      {"photo.JPG", "image/jpeg"},
      {"photo.jpeg", "image/jpeg"},
      {"a.png", "image/png"},
      {"v.svg", "image/svg+xml"},
      {"sky.HDR", "image/vnd.radiance"},
      {"clip.M4V", "video/mp4"},
      {"clip.mov", "video/quicktime"},
      {"clip.mkv", "video/x-matroska"},
      {"clip.webm", "video/webm"},
      {"m.glb", "model/gltf-binary"},
      {"s.mp3", "audio/mpeg"},
      {"s.m4a", "audio/mp4"},
      {"s.wav", "audio/wav"},
      {"d.pdf", "application/pdf"},
      {"t.csv", "text/csv"},
      {"t.json", "application/json"},
      {"f.ttf", "font/ttf"},
      {"f.otf", "font/otf"},
      {"f.woff", "font/woff"},
      {"font.woff2", "font/woff2"},
      {"nodot", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(storage::media_type(c.name), c.type) << c.name;
}

TEST(DocumentMediaTable, InsertsDownloadsAndAcknowledgements) {
  DocumentMedia media;
  const auto a = media.insert_bytes("a.png", {1});
  const auto b = media.insert_bytes("a.png", {2});
  // Each insert makes a new id, even for an equal file name, so two pictures called a.png can live
  // side by side.
  EXPECT_NE(a, b);
  // An id is "asset:" with 6 characters followed by 36 more, which makes 42.
  EXPECT_EQ(a.size(), 42u);
  EXPECT_TRUE(a.starts_with("asset:"));
  EXPECT_EQ(media.pending.size(), 2u);
  // insert_bytes() adds to pending without counting a change, whereas an accepted download below
  // does raise the counter.
  EXPECT_EQ(media.changes, 0u);
  EXPECT_EQ(media.pending.at(a).mime_type, "image/png");

  const storage::AssetInfo stored{"asset:stored", "clip.mp4", "video/mp4", std::string(64, 'a'),
                                  10};
  // Tells the table what the file now holds. Each listed asset becomes a stored one and leaves
  // pending; b isn't listed, so it has to stay pending for a later save.
  media.acknowledge("/x/Talk.tessarine", "doc", 3,
                    std::vector{stored, storage::AssetInfo{a, "a.png", "image/png", "h", 1}}, 0);
  EXPECT_FALSE(media.pending.contains(a)) << "written by the save";
  EXPECT_TRUE(media.pending.contains(b)) << "not written: still pending";
  EXPECT_EQ(media.revision, 3u);

  media.failed_pictures.insert("pic:1");
  // A download whose id is already stored is ignored. The next one is new, so it becomes pending,
  // raises changes to 1 and clears the mark that the picture had failed.
  media.insert_download(storage::Input{"asset:stored", "other.mp4", "video/mp4", {}});
  EXPECT_EQ(media.changes, 0u) << "already stored: nothing changes";
  media.insert_download(storage::Input{"pic:1", "p.png", "image/png", {}});
  EXPECT_EQ(media.changes, 1u);
  EXPECT_FALSE(media.failed_pictures.contains("pic:1"));
  EXPECT_TRUE(media.unsaved_media());

  // The first remembered name wins over a later one. The name of a stored asset wins over a
  // remembered one, and an id that is not known at all stands for itself.
  media.remember_picture("mem:1", "first.png");
  media.remember_picture("mem:1", "second.png");
  media.remember_picture("asset:stored", "poster.png");
  EXPECT_EQ(media.name("mem:1"), "first.png");
  EXPECT_EQ(media.name("asset:stored"), "clip.mp4");
  EXPECT_EQ(media.name("nobody"), "nobody");
  // Remembering a name doesn't make the document own the picture. Pending bytes do.
  EXPECT_FALSE(media.owns("mem:1"));
  EXPECT_TRUE(media.owns(b));
  const auto ids = media.asset_ids();
  // asset_ids() doesn't remove duplicates, so an id that is both stored and remembered comes out
  // twice.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "asset:stored"), 2) << "stored and remembered";
  // By now a is stored, while b and pic:1 are pending. The stored clip is missing from the list
  // because it is a video.
  EXPECT_EQ(media.stored_pictures(), (std::vector<std::string>{a, b, "pic:1"}));

  const tsr_document_session::SessionId session{7};
  // A pending asset has no stored hash yet, so its version is made of the session and the id. A
  // stored one uses its hash, and an unknown id has no version.
  EXPECT_EQ(media.poster_version(b, session), "SessionId(7):" + b);
  EXPECT_EQ(media.poster_version("asset:stored", session), std::string(64, 'a'));
  EXPECT_EQ(media.poster_version("nobody", session), std::nullopt);
}

// A fixture that writes real documents to disk and lists the video files staged from them in the
// private folder.
class DocumentMediaFiles : public DocumentFilesTest {
 protected:
  // A document holding one video of `size` bytes.
  storage::AssetInfo video_document(const fs::path& file, std::size_t size = 3 * 1024 * 1024 + 5) {
    // The bytes run 0, 7, 14 and so on, cut to 8 bits, so the content varies. The default size
    // gives the video more than one chunk, which the test that alters chunk 1 needs.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(size);
    for (std::size_t i = 0; i < size; ++i) (*bytes)[i] = static_cast<std::uint8_t>(i * 7);
    tsr_storage::native::AssetInput input{
        "asset:clip", "clip.MP4", "video/mp4",
        tsr_storage::native::AssetSource{tsr_storage::native::AssetSource::Bytes{bytes}}};
    auto made = tsr_storage::native::Store::save_new(
        file, tsr_storage::EditorData{R"({"blocks":[]})", nullptr}, std::span(&input, 1));
    EXPECT_TRUE(made) << made.error().display();
    // The record is read back from the saved file rather than built by hand, because stage()
    // checks the record it is given against what the file holds.
    auto store = tsr_storage::native::Store::open_read_only(file);
    auto snapshot = store->load();
    EXPECT_TRUE(snapshot);
    return snapshot->assets.at(0);
  }
  std::vector<std::string> staged() const {
    std::vector<std::string> out;
    for (const auto& name : names_in(private_dir())) {
      // The private folder holds the import copies too, so only names with the prefix of staged
      // videos count.
      if (name.starts_with("tessarine-media-")) out.push_back(name);
    }
    return out;
  }
};

TEST_F(DocumentMediaFiles, PicturesAreReadUpToTheLimit) {
  const auto exact = path("exact.png");
  // An empty file is grown to the wanted size, which avoids building 128 MiB of content in the
  // test.
  write_text(exact, "");
  fs::resize_file(exact, storage::kPictureLimit);
  auto read = native::read_picture_file(exact);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), storage::kPictureLimit);
  // Gives the large buffer back before the second half. clear() alone would keep the capacity.
  read->clear();
  read->shrink_to_fit();

  const auto over = path("over.png");
  write_text(over, "");
  // A single byte over the limit is refused, while the exact limit was accepted above: the limit
  // itself is still allowed.
  fs::resize_file(over, storage::kPictureLimit + 1);
  auto refused = native::read_picture_file(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Picture exceeds the 128 MiB limit");
}

TEST_F(DocumentMediaFiles, ImportCopiesArePrivateAndKeepOnlyPlainSuffixes) {
  struct Case {
    std::string name;
    std::string suffix;
  };
  // A suffix is kept as written, capitals included, if it is plain letters and digits and at most
  // ten long. "abcdefghij" has ten and stays, "abcdefghijk" has eleven and is dropped, and so is
  // "mp-4" because of its dash.
  const Case cases[] = {
      {"a.mp4", ".mp4"},     {"Movie.MP4", ".MP4"}, {"x.abcdefghij", ".abcdefghij"},
      {"x.abcdefghijk", ""}, {"x.mp-4", ""},        {"noext", ""},
  };
  for (const auto& c : cases) {
    write_text(path(c.name), "bytes of " + c.name);
    auto source = native::import_copy(path(c.name));
    ASSERT_TRUE(source) << c.name << ": " << source.error();
    const auto* copy = std::get_if<storage::Source::Temporary>(&source->value);
    ASSERT_TRUE(copy && copy->file) << c.name;
    const auto copied = copy->file->path();
    EXPECT_EQ(copied.parent_path(), private_dir() / "Tessarine Imports") << c.name;
    const auto name = copied.filename().string();
    EXPECT_TRUE(name.starts_with("import-")) << name;
    // The name is "import-" with 7 characters, 6 that vary, and the suffix: for a.mp4 that makes 7
    // + 6 + 4 = 17.
    EXPECT_EQ(name.size(), 7 + 6 + c.suffix.size()) << name;
    EXPECT_TRUE(name.ends_with(c.suffix)) << name;
    EXPECT_EQ(read_text(copied), "bytes of " + c.name) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(copied.c_str(), &info), 0);
    // Only the owner may read or write the copy, and the folder's mode 0700 below keeps other
    // users from listing or entering it.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;
    ASSERT_EQ(::stat(private_dir().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Overwriting the result destroys the last holder of the temporary file, and the file goes
    // with it. The pointer named copy is invalid from here on, which is why the path was taken as
    // a value earlier.
    source = std::unexpected(std::string("dropped"));
    EXPECT_FALSE(fs::exists(copied)) << c.name << ": removed with its last holder";
  }
}

TEST_F(DocumentMediaFiles, ImportCopiesRefuseFoldersAndMissingFiles) {
  fs::create_directories(path("folder"));
  auto folder = native::import_copy(path("folder"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), path("folder").string() + " is not a file");
  auto missing = native::import_copy(path("missing.png"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Could not read " + path("missing.png").string() + ": No such file or directory");
  DocumentMedia media;
  // A pick with a name but neither a path nor any content gives nothing to read. The failure must
  // not leave a half-made entry in pending.
  auto none =
      media.insert_file(platform::Picked{"given.png", std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Could not read given.png");
  EXPECT_TRUE(media.pending.empty());
}

TEST_F(DocumentMediaFiles, APrivateFolderOfAnotherKindIsRefused) {
  fs::create_directories(path("elsewhere"));
  // A symbolic link sits where the private folder should be. It has to be refused rather than
  // followed, and the last check shows that nothing was written to the folder it points to.
  fs::create_symlink(path("elsewhere"), private_dir());
  write_text(path("a.png"), "x");
  auto source = native::import_copy(path("a.png"));
  ASSERT_FALSE(source);
  EXPECT_EQ(source.error(), private_dir().string() + " is not a private folder of this user");
  EXPECT_TRUE(names_in(path("elsewhere")).empty());
}

TEST_F(DocumentMediaFiles, TwoPlayersShareOneStagedVideo) {
  const auto file = path("Talk.tessarine");
  const auto info = video_document(file);
  auto first = native::stage(file, info);
  ASSERT_TRUE(first) << first.error();
  auto second = native::stage(file, info);
  ASSERT_TRUE(second) << second.error();
  // Staging the same video again hands out the same holder, so two players use one file on disk.
  EXPECT_EQ(first->get(), second->get());
  // The path is copied out, because both holders are released below.
  const auto staged_path = (*first)->path();
  EXPECT_TRUE(staged_path.filename().string().ends_with(".MP4")) << staged_path;
  EXPECT_EQ(fs::file_size(staged_path), info.size);
  first->reset();
  EXPECT_TRUE(fs::exists(staged_path)) << "still played by the second";
  second->reset();
  EXPECT_FALSE(fs::exists(staged_path));
  // Once the last holder is gone, staging has to write the file again instead of handing out a
  // path that no longer exists.
  auto third = native::stage(file, info);
  ASSERT_TRUE(third);
  EXPECT_TRUE(fs::exists((*third)->path()));
}

TEST_F(DocumentMediaFiles, AlteredChunksOrAStaleRecordLeaveNoStagedFile) {
  const auto file = path("Talk.tessarine");
  const auto info = video_document(file);
  // The record no longer matches what the file holds.
  auto stale = info;
  // One byte more than the file holds makes the record disagree with the document, as it would if
  // the video had been replaced after the record was read.
  stale.size += 1;
  auto changed = native::stage(file, stale);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), native::kVideoChanged);
  EXPECT_TRUE(staged().empty());

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // The chunk is overwritten with zeros of the same length. Sizes and chunk count still agree, so
  // only a check of the content can notice the change.
  ASSERT_EQ(sqlite3_exec(
                db, "UPDATE asset_chunks SET bytes = zeroblob(length(bytes)) WHERE chunk_index = 1",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto altered = native::stage(file, info);
  ASSERT_FALSE(altered);
  EXPECT_EQ(altered.error(), "asset \"asset:clip\" has invalid metadata or bytes");
  // A failed stage has to remove whatever it had already written, otherwise partial videos would
  // pile up in the private folder.
  EXPECT_TRUE(staged().empty());
}

TEST_F(DocumentMediaFiles, PendingVideosBecomePlayableFiles) {
  storage::Input bytes{
      "asset:v", "clip.webm", "video/webm",
      storage::Source{storage::Source::Bytes{
          std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3})}}};
  // The video exists only in memory, but a player needs a path, so the bytes are written to a file
  // that belongs to the returned location.
  auto location = storage::picked_video_location(bytes, "v1");
  ASSERT_TRUE(location) << location.error();
  const fs::path written = location->path;
  EXPECT_TRUE(written.string().ends_with(".webm")) << written;
  EXPECT_EQ(read_text(written), std::string("\1\2\3"));
  // The poster is identified by the asset's id and the version passed in.
  EXPECT_EQ(location->poster_identity, (std::pair<std::string, std::string>{"asset:v", "v1"}));
  location = std::unexpected(std::string("dropped"));
  EXPECT_FALSE(fs::exists(written)) << "the location owned its file";

  // This input already is a file, so its own path is returned. Nothing was written and nothing has
  // to be deleted later, hence no keep_alive.
  storage::Input plain{"asset:f", "f.mp4", "video/mp4",
                       storage::Source{storage::Source::File{path("f.mp4")}}};
  auto at_path = storage::picked_video_location(plain, "v2");
  ASSERT_TRUE(at_path);
  EXPECT_EQ(at_path->path, path("f.mp4").string());
  EXPECT_EQ(at_path->keep_alive, nullptr);
}

TEST_F(DocumentMediaFiles, PictureReadsComeFromWhereTheInputIs) {
  write_file(path("p.png"), tiny_png());
  DocumentMedia media;
  auto id = media.insert_file(platform::Picked::file(path("p.png")));
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(media.pending.at(*id).filename, "p.png");
  // The pending input is passed along, so the bytes come from its import copy and the document
  // path can be empty. With no pending input, as in the last read, the document at the path is
  // asked, and here there is none.
  auto from_copy = storage::read_picture(*id, "", media.pending_asset(*id)).run();
  ASSERT_TRUE(from_copy) << from_copy.error();
  EXPECT_EQ(*from_copy, tiny_png());
  const auto in_memory = media.insert_bytes("m.png", {9, 9});
  auto from_memory = storage::read_picture(in_memory, "", media.pending_asset(in_memory)).run();
  ASSERT_TRUE(from_memory);
  EXPECT_EQ(*from_memory, (std::vector<std::uint8_t>{9, 9}));
  auto missing =
      storage::read_picture("asset:none", path("none.tessarine").string(), std::nullopt).run();
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace tessarine::testing
