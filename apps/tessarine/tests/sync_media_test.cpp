// Shared media below the frame loop: the transfer time-out, staging files
// and their names, preparing uploads (size limit, SHA-256), the upload job
// against the loopback cloud and store, the verified download, hydration
// and applying it, and the name queries.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "media_service.hpp"
#include "session_fixture.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/assets.hpp"

namespace {

namespace fs = std::filesystem;
namespace assets = tessarine::sync::assets;
namespace transfer = tessarine::sync::assets::transfer;
namespace native = tessarine::sync::assets::transfer::native;
namespace storage = tessarine::document::storage;
using assets::AssetEntry;
using media_test::HttpReply;
using media_test::MediaService;
using tsr_sync_ui::testing::eventually;
using tsr_sync_ui::testing::run_job;
using namespace std::chrono_literals;

// The same sentence is expected from uploads and downloads, since both check the manifest entry
// before they send a request.
constexpr std::string_view kInvalidEntry =
    "invalid collaboration document: invalid asset manifest entry";
const common::Uuid kDocument = *common::Uuid::parse("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");

// Computes the expected digest apart from the code under test. Each byte gives two lower-case
// digits, high half first, so 0x5e becomes "5e" and the 32 bytes become 64 characters. The case
// matters: an upper-case hash is refused as an entry.
std::string sha256(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out.push_back(kDigits[digest[i] >> 4]);
    out.push_back(kDigits[digest[i] & 15]);
  }
  return out;
}

// An empty text gives a buffer of size 0, not a null pointer, which the tests of empty media
// depend on.
storage::SharedBytes shared(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A local medium that has not been stored yet, with its bytes in memory. Tests that need a file
// build the same structure with a File source instead.
transfer::Local pending(std::string name, std::string filename, std::string mime,
                        std::string_view bytes) {
  return transfer::Local{transfer::Local::Pending{
      storage::Input{std::move(name), std::move(filename), std::move(mime),
                     storage::Source{storage::Source::Bytes{shared(bytes)}}}}};
}

// A private folder of this test's own, so staging files can be counted.
class PrivateFolder {
 public:
  // Staging files go below XDG_RUNTIME_DIR, so pointing it at a fresh folder isolates them. The
  // variable belongs to the whole process: an instance must exist before the first sink is
  // created, and two instances must be destroyed in reverse order to restore the right value.
  PrivateFolder() {
    root_ = fs::temp_directory_path() / ("tsr-media-" + common::Uuid::new_v4().to_string());
    fs::create_directories(root_);
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  // A variable that was unset before is unset again, not left empty. Removal takes an error code
  // because a destructor must not throw.
  ~PrivateFolder() {
    if (old_)
      setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Only the parent is created here; this folder appears when the staging code first needs it.
  fs::path folder() const { return root_ / "tessarine"; }
  // Counts by the name prefix, so other files in the folder do not disturb the result. With the
  // error code, a folder that does not exist yet gives an empty list instead of an exception.
  std::vector<std::string> staged() const {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder(), error))
      if (entry.path().filename().string().starts_with("tessarine-sync-"))
        out.push_back(entry.path().filename());
    return out;
  }

 private:
  fs::path root_;
  std::optional<std::string> old_;
};

// The limit is 60 seconds plus one for each quarter mebibyte begun. 262,144 bytes are exactly one,
// giving 61; a single byte more begins the second, giving 62; 536,870,912 bytes are 2,048 of them,
// giving 2,108.
TEST(SharedMediaStaging, TransferTimeoutGrowsBySecondPerStartedQuarterMebibyte) {
  const std::pair<std::uint64_t, std::int64_t> cases[] = {
      {0, 60}, {262'144, 61}, {262'145, 62}, {1'048'576, 64}, {536'870'912, 2'108}};
  for (const auto& [size, seconds] : cases)
    EXPECT_EQ(transfer::transfer_timeout(size).count(), seconds) << size;
}

TEST(SharedMediaStaging, SinkNamesKeepOnlyAShortPlainExtension) {
  PrivateFolder folder;
  // The suffix is what follows the last dot of the last path component, kept only when it is one
  // to ten letters or digits. Ten characters stay, eleven are dropped, and so is a suffix with a
  // hyphen. In "a.png/../../b" the last component is "b", which has none.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"clip.MOV", ".MOV"},
      {"a.tar.gz", ".gz"},
      {"README", ""},
      {"x.abcdefghijk", ""},
      {"x.tar-gz", ""},
      {"x.abcdefghij", ".abcdefghij"},
      {"trailing.", ""},
      // A peer's file name never leads out of the private folder.
      {"../../outside.png", ".png"},
      {"a.png/../../b", ""},
      {"/etc/passwd", ""}};
  for (const auto& [filename, suffix] : cases) {
    auto sink = native::Sink::create(filename);
    ASSERT_TRUE(sink) << sink.error();
    const std::string name = sink->path().filename();
    EXPECT_EQ(sink->path().parent_path(), folder.folder()) << filename;
    // 15 is the length of "tessarine-sync-" and 6 that of the part that makes the name unique, so
    // "clip.MOV" yields 15 + 6 + 4 = 25 characters. The exact length shows that nothing else of
    // the given name got in.
    ASSERT_EQ(name.size(), 15 + 6 + suffix.size()) << name;
    EXPECT_TRUE(name.starts_with("tessarine-sync-")) << name;
    EXPECT_TRUE(name.ends_with(suffix)) << name;
    struct stat info {};
    ASSERT_EQ(::stat(sink->path().c_str(), &info), 0);
    // The mask leaves out the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  // Each sink of the loop was destroyed at the end of its round without being finished, so none of
  // their files may remain.
  EXPECT_TRUE(folder.staged().empty()) << "dropped sinks delete their files";

  auto sink = native::Sink::create("v.mp4");
  ASSERT_TRUE(sink);
  ASSERT_TRUE(sink->write("abc"));
  const fs::path path = sink->path();
  // Finishing consumes the sink and hands its file to the returned source. From here on the file
  // lives as long as that source or a copy of it.
  auto source = std::move(*sink).finish();
  ASSERT_TRUE(fs::exists(path));
  {
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");
  }
  // Assigning an empty source drops the only holder, which deletes the file at once.
  source = storage::Source{};
  EXPECT_FALSE(fs::exists(path)) << "the last holder lets the staged file go";
}

TEST(SharedMediaStaging, PreparingHashesAndBoundsTheMedium) {
  PrivateFolder folder;
  // In memory: SHA-256 and size.
  auto small = native::prepare_blocking(pending("a", "a.png", "image/png", "hello"));
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->size, 5u);
  EXPECT_EQ(small->digest, sha256("hello"));
  EXPECT_EQ(small->body.bytes, "hello");
  // An empty medium prepares; validation refuses it later.
  auto empty = native::prepare_blocking(pending("a", "a.png", "image/png", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);

  // A sparse file of exactly the limit prepares; one byte more fails after
  // reading at most one byte past the limit.
  const fs::path file = folder.folder().parent_path() / "big.mov";
  for (const std::uint64_t size : {transfer::kMaxMediaSize, transfer::kMaxMediaSize + 1}) {
    { std::ofstream(file, std::ios::binary | std::ios::trunc); }
    // Extending an empty file leaves a hole that reads as zeros, so media of the full limit take
    // next to no disk space.
    fs::resize_file(file, size);
    transfer::Local local{transfer::Local::Pending{storage::Input{
        "b", "big.mov", "video/quicktime", storage::Source{storage::Source::File{file}}}}};
    // Receives the number of bytes read, the only way to see from outside that an oversized file
    // is given up early and not read to its end.
    std::uint64_t read = 0;
    auto prepared = native::prepare_blocking(local, &read);
    if (size == transfer::kMaxMediaSize) {
      ASSERT_TRUE(prepared) << prepared.error();
      EXPECT_EQ(prepared->size, size);
      EXPECT_EQ(prepared->digest.size(), 64u);
      ASSERT_TRUE(prepared->body.file);
      // Hashing has read this handle to its end. If it were not rewound, the put would start there
      // and send no bytes.
      EXPECT_EQ(std::ftell(prepared->body.file.get()), 0) << "the body reads from the start";
    } else {
      ASSERT_FALSE(prepared);
      EXPECT_EQ(prepared.error(), transfer::kTooLarge);
      EXPECT_LE(read, transfer::kMaxMediaSize + 1);
    }
  }
  // A missing file gives the system's sentence.
  transfer::Local missing{transfer::Local::Pending{
      storage::Input{"c", "gone.mov", "video/quicktime",
                     storage::Source{storage::Source::File{folder.folder() / "gone.mov"}}}}};
  auto gone = native::prepare_blocking(missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "No such file or directory");
}

TEST(SharedMediaStaging, InMemoryBytesOverTheLimitFailUnhashed) {
  // Unlike the sparse file above, this buffer is really allocated, one byte over the limit. The
  // sources share it by pointer, so it exists once.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(transfer::kMaxMediaSize + 1);
  transfer::Local local{transfer::Local::Pending{
      storage::Input{"a", "a.png", "image/png", storage::Source{storage::Source::Bytes{bytes}}}}};
  auto prepared = native::prepare_blocking(local);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error(), transfer::kTooLarge);
}

TEST(SharedMediaStaging, SignedAddressesMustBeHttpsOrLoopbackBesideALoopbackCloud) {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"https://store.example/x", "https://cloud.example/", true},
      {"http://127.0.0.1:9/x", "http://127.0.0.1:8/", true},
      {"http://localhost/x", "http://127.0.0.1:8/", true},
      {"http://[::1]:5/x", "http://[::1]:8/", true},
      {"http://127.0.0.1:9/x", "https://cloud.example/", false},
      {"http://192.0.2.1/x", "http://127.0.0.1:8/", false},
      {"http://127.0.0.1@192.0.2.1/x", "http://127.0.0.1:8/", false},
      {"http://127.0.0.1.example/x", "http://127.0.0.1:8/", false},
      {"ftp://127.0.0.1/x", "http://127.0.0.1:8/", false},
      {"https://", "https://cloud.example/", false},
  };
  for (const auto& [url, origin, ok] : cases) {
    auto checked = transfer::check_signed(url, origin);
    EXPECT_EQ(checked.has_value(), ok) << url;
    // The error may be read only when there is one; an address accepted by mistake has already
    // failed the line above.
    if (!ok && !checked) {
      EXPECT_EQ(checked.error(), transfer::kNotHttps);
    }
  }
}

TEST(SharedMediaQueries, DocumentAssetIdsByShape) {
  // Exactly 32 hexadecimal digits in mixed case, so both cases must be accepted.
  const std::string hex32 = "0123456789abcdefABCDEF0123456789";
  // Two shapes count: "asset:" with a UUID, or 32 hex digits with an extension of one to eight
  // letters or digits. The second may carry a number in front, from 2 up to 4294967295, the
  // largest 32-bit value, with an optional plus; one more overflows and is refused. The row built
  // with substr keeps 32 characters but makes the last a "g", so only the digit check can refuse
  // it.
  const std::pair<std::string, bool> cases[] = {
      {"asset:7d444840-9dc0-11d1-b245-5ffdce74fad2", true},
      {"asset:not-a-uuid", false},
      {hex32 + ".png", true},
      {"2-" + hex32 + ".png", true},
      {"+2-" + hex32 + ".png", true},
      {"4294967295-" + hex32 + ".png", true},
      {"4294967296-" + hex32 + ".png", false},
      {"1-" + hex32 + ".png", false},
      {"0-" + hex32 + ".png", false},
      {"+-" + hex32 + ".png", false},
      {hex32, false},
      {hex32 + ".abcdefghi", false},
      {hex32 + ".abcdefgh", true},
      {hex32 + ".", false},
      {hex32 + ".p-g", false},
      {hex32.substr(1) + "g.png", false},
      {"photos/holiday.png", false},
      {"https://example.com/a.png", false},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(assets::document_asset_id(name), expected) << name;
}

class SharedMediaCloud : public tsr_sync_ui::testing::SessionTest {
 protected:
  // The media service attaches itself to the loopback cloud, so the base must have set that up
  // first.
  void SetUp() override {
    SessionTest::SetUp();
    service_ = std::make_unique<MediaService>(*fake_);
    cloud_ = signed_in();
  }
  // The override is global to the process. Left in place, the 300 ms set by one test would cut
  // short the transfers of the next.
  void TearDown() override {
    transfer::detail::set_timeout_override(std::nullopt);
    SessionTest::TearDown();
  }
  // Runs the whole job to its result before returning, so the lambda may refer to the parameters.
  // The name is the asset's id for the job and is separate from the file name inside the medium.
  std::expected<AssetEntry, std::string> upload(transfer::Local local, std::string name = "a") {
    return run_job<std::expected<AssetEntry, std::string>>(
        [&] { return transfer::upload(*cloud_, kDocument, name, local); });
  }
  std::expected<assets::Hydrated, std::string> hydrate(
      std::vector<std::pair<std::string, AssetEntry>> entries) {
    return run_job<std::expected<assets::Hydrated, std::string>>(
        [&] { return assets::hydrate(*cloud_, kDocument, entries); });
  }
  // Bytes in the store under their digest, and their manifest entry.
  AssetEntry stored(std::string bytes, std::string filename, std::string mime) {
    AssetEntry entry{std::move(filename), std::move(mime), sha256(bytes), bytes.size()};
    service_->with([&](media_test::MediaState& s) { s.objects[entry.hash] = std::move(bytes); });
    return entry;
  }
  // Counts what reached the cloud, not the store. Zero therefore means that the job ended before
  // even asking for a signed address.
  std::size_t cloud_asset_requests() {
    return fake_->count(tsr_cloud_client::testing::Side::Cloud,
                        "/shared/tessarine/sync/documents/");
  }

  // Declared first so that it is destroyed last: the folder and the environment variable outlast
  // the service and the cloud client.
  PrivateFolder folder_;
  std::unique_ptr<MediaService> service_;
  std::optional<tsr_cloud_client::cloud::Cloud> cloud_;
};

TEST_F(SharedMediaCloud, AnUploadPutsTheBytesAndReturnsTheVerifiedEntry) {
  auto entry = upload(pending("asset:x", "photo.png", "image/png", "picture bytes"));
  ASSERT_TRUE(entry) << entry.error();
  // The entry describes what was sent: the type and file name come from the medium, the digest and
  // the size of 13 from its bytes. The name "asset:x" does not appear in it.
  EXPECT_EQ(*entry, (AssetEntry{"photo.png", "image/png", sha256("picture bytes"), 13}));
  const auto puts = service_->store().requests();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].body, "picture bytes");
  EXPECT_EQ(puts[0].header("content-type"), "image/png");
  EXPECT_EQ(puts[0].header("content-length"), "13");
  // Asks the store not to replace an object already present under this digest.
  EXPECT_EQ(puts[0].header("x-upsert"), "false");
  EXPECT_FALSE(puts[0].header("authorization")) << "no cloud header goes to the store";
  EXPECT_EQ(service_->with([](auto& s) { return s.verifies; }), 1);
  // The preparation's body: bytes then digest.
  for (const auto& seen : fake_->requests(tsr_cloud_client::testing::Side::Cloud)) {
    if (seen.request.target.ends_with("/assets")) {
      // Compared as text, so the order of the keys and the absence of spaces are part of the
      // expectation.
      EXPECT_EQ(seen.request.body, "{\"bytes\":13,\"digest\":\"" + sha256("picture bytes") + "\"}");
    }
  }
}

TEST_F(SharedMediaCloud, AMediumInAFileStreamsFromIt) {
  // Three pieces and a part of the reads the put makes.
  std::string bytes((3 << 20) + 17, '\0');
  // The pattern repeats every 251 bytes, which does not divide a mebibyte, so pieces that are
  // swapped or sent twice show up. Byte 0 is 0, while byte 1,048,576 is 101.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
  const fs::path file = folder_.folder().parent_path() / "clip.mp4";
  // The temporary stream is flushed and closed at the end of this statement, before the upload
  // opens the file.
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  transfer::Local local{transfer::Local::Pending{
      storage::Input{"v", "clip.mp4", "video/mp4", storage::Source{storage::Source::File{file}}}}};
  auto entry = upload(local, "v");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->size, bytes.size());
  EXPECT_EQ(entry->hash, sha256(bytes));
  const auto puts = service_->store().requests();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].header("content-length"), std::to_string(bytes.size()));
  // A plain comparison, because EXPECT_EQ would print both bodies of three mebibytes on a failure.
  EXPECT_TRUE(puts[0].body == bytes) << "the stored object is the file";
}

TEST_F(SharedMediaCloud, UploadOutcomesOfPreparePutAndVerify) {
  // An empty prepare, put_status or verify_status leaves that step to the service's normal
  // behaviour; a value replaces its answer. The last field is the number of puts that must reach
  // the store.
  struct Case {
    std::string name;
    std::optional<HttpReply> prepare;
    std::optional<unsigned> put_status;
    std::optional<unsigned> verify_status;
    std::optional<std::string> error;  // none: uploaded
    int puts;
  };
  const std::string ready = "{\"ready\":true,\"upload\":null}";
  // Verification has the last word on a put. A put answered 503 still counts when the verification
  // succeeds; when both fail, the put's own status is reported, here 500 and not 404; a good put
  // with a failing verification is an error. Where no usable address is given, no put is made at
  // all.
  const std::vector<Case> cases = {
      {"already stored", HttpReply::json(200, ready), std::nullopt, std::nullopt, std::nullopt, 0},
      {"no address", HttpReply::json(200, "{\"ready\":false}"), std::nullopt, std::nullopt,
       std::string(transfer::kMissingUpload), 0},
      {"a null address", HttpReply::json(200, "{\"ready\":false,\"upload\":null}"), std::nullopt,
       std::nullopt, std::string(transfer::kMissingUpload), 0},
      {"an unreadable reply", HttpReply::json(200, "[1]"), std::nullopt, std::nullopt,
       std::string(transfer::kUnreadable), 0},
      {"a failing put and verify", std::nullopt, 500u, 404u, "Media upload failed (500)", 1},
      {"a good put and a failing verify", std::nullopt, std::nullopt, 409u,
       "The media object is not stored", 1},
      {"a failing put that verifies", std::nullopt, 503u, 200u, std::nullopt, 1},
      {"a plain address elsewhere",
       HttpReply::json(200, "{\"ready\":false,\"upload\":\"http://192.0.2.1/x\"}"), std::nullopt,
       404u, std::string(transfer::kNotHttps), 0},
  };
  for (const auto& c : cases) {
    // Every case starts from an empty store and a zero count, otherwise objects and puts of the
    // case before would be seen.
    service_->with([&](media_test::MediaState& s) {
      s.objects.clear();
      s.prepare = c.prepare;
      s.verify_status = c.verify_status;
      s.puts = 0;
      const auto status = c.put_status;
      // The handler runs later, when this lambda's local is gone, so it keeps the status by value.
      // Returning nothing lets the service store the object as usual.
      s.put = [status](const media_test::HttpRequest&) -> std::optional<HttpReply> {
        if (status) return media_test::reply(*status, "no");
        return std::nullopt;
      };
    });
    // The case's name doubles as the medium's bytes, giving each case its own digest.
    auto entry = upload(pending("a", "a.png", "image/png", c.name));
    if (c.error) {
      ASSERT_FALSE(entry) << c.name;
      EXPECT_EQ(entry.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(entry) << c.name << ": " << entry.error();
      EXPECT_EQ(entry->hash, sha256(c.name));
    }
    EXPECT_EQ(service_->with([](auto& s) { return s.puts; }), c.puts) << c.name;
  }
}

TEST_F(SharedMediaCloud, AnEmptyMediumIsRefusedBeforeAnyRequest) {
  auto entry = upload(pending("a", "a.png", "image/png", ""));
  ASSERT_FALSE(entry);
  // Preparing accepts zero bytes, as shown above; it is the check of the resulting entry that
  // refuses them.
  EXPECT_EQ(entry.error(), kInvalidEntry);
  EXPECT_EQ(cloud_asset_requests(), 0u);
}

TEST_F(SharedMediaCloud, ATimedOutPutThatVerifiesCountsAsUploaded) {
  // The put is given up after 300 ms while its answer takes 3 s, so only the verification can tell
  // that the object arrived.
  transfer::detail::set_timeout_override(300ms);
  service_->with([](media_test::MediaState& s) {
    // The object is filed under the last part of the address, the digest, where the verification
    // looks for it. The state is captured by reference because it owns the handler and outlives
    // it.
    s.put = [&s](const media_test::HttpRequest& r) -> std::optional<HttpReply> {
      s.objects[media_test::last_part(r.target)] = r.body;  // stored, answered late
      HttpReply late = media_test::reply(200, "");
      late.delay = 3s;
      return late;
    };
  });
  auto entry = upload(pending("a", "a.png", "image/png", "late"));
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->hash, sha256("late"));
}

TEST_F(SharedMediaCloud, DroppingTheReceiverDuringThePutSendsNoVerify) {
  service_->with([](media_test::MediaState& s) { s.hold_put = true; });
  {
    assets::Job job{assets::Job::Upload{pending("a", "a.png", "image/png", "held")}};
    auto task = assets::start(*cloud_, std::move(job), "a", kDocument, {});
    // The put must be waiting inside the store before the task is dropped at the end of this
    // block; dropping it sooner would cancel an earlier step instead.
    ASSERT_TRUE(eventually([&] { return service_->with([](auto& s) { return s.put_waiting; }); }));
  }
  // The store's thread sleeps until it is notified, so changing the flag alone would leave the put
  // waiting.
  service_->with([](media_test::MediaState& s) {
    s.hold_put = false;
    s.changed.notify_all();
  });
  ASSERT_TRUE(eventually([&] { return !service_->with([](auto& s) { return s.put_waiting; }); }));
  // The absence of a request: a generous pause after the put was answered.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(service_->with([](auto& s) { return s.verifies; }), 0);
}

TEST_F(SharedMediaCloud, HydrationChecksEveryEntryAndLeavesNothingOnFailure) {
  const auto first = stored("first video", "one.mp4", "video/mp4");
  const auto second = stored("second video", "two.mp4", "video/mp4");
  const auto third = stored("third video", "three.mp4", "video/mp4");
  // The second's bytes are changed in the store.
  service_->with([&](media_test::MediaState& s) { s.objects[second.hash] = "second vidoe"; });
  auto failed = hydrate({{"1", first}, {"2", second}, {"3", third}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), transfer::kFailedCheck);
  EXPECT_TRUE(transfer::failed_verification(failed.error()));
  EXPECT_TRUE(folder_.staged().empty()) << "the first entry's staged file went with the failure";
  // Entries are fetched one after another in the order given, and the first failure ends the job.
  EXPECT_EQ(service_->with([](auto& s) { return s.gets; }), 2) << "the third is never asked for";

  service_->with([&](media_test::MediaState& s) { s.objects[second.hash] = "second video"; });
  auto all = hydrate({{"1", first}, {"2", second}, {"3", third}});
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->media.size(), 3u);
  EXPECT_EQ(folder_.staged().size(), 3u);
  // The inputs held the only references to the staged files. Had the result been applied, the
  // studio's media would hold them too.
  all->media.clear();
  EXPECT_TRUE(folder_.staged().empty()) << "an unapplied hydration deletes its files";
  // An empty list asks nothing.
  const auto before = cloud_asset_requests();
  auto none = hydrate({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->media.empty());
  EXPECT_EQ(cloud_asset_requests(), before);
}

TEST_F(SharedMediaCloud, DownloadFailuresByTheirText) {
  const auto entry = stored("0123456789", "clip.mp4", "video/mp4");
  struct Case {
    std::string name;
    std::function<std::optional<HttpReply>(const media_test::HttpRequest&)> get;
    std::string error;
  };
  // The entry promises 10 bytes. An announced length of 9 is refused as differing; in chunks no
  // length is announced, so 11 bytes fail when the running total passes 10, and 9 bytes are
  // noticed only at the end, by the final check. A body cut after 4 bytes is an interruption, not
  // a failed verification.
  const std::vector<Case> cases = {
      {"a wrong announced length", [](const auto&) { return media_test::reply(200, "012345678"); },
       std::string(transfer::kSizeDiffers)},
      {"one byte too many",
       [](const auto&) {
         HttpReply r = media_test::reply(200, "");
         r.chunks = {"01234", "56789", "!"};
         return r;
       },
       std::string(transfer::kExceedsSize)},
      {"one byte short",
       [](const auto&) {
         HttpReply r = media_test::reply(200, "");
         r.chunks = {"01234", "5678"};
         return r;
       },
       std::string(transfer::kFailedCheck)},
      {"a refusing store", [](const auto&) { return media_test::reply(403, "no"); },
       "Media download failed (403)"},
      {"a cut body",
       [](const auto&) {
         HttpReply r = media_test::reply(200, "0123456789");
         r.cut_after = 4;
         return r;
       },
       std::string(transfer::kDownloadInterrupted)},
  };
  for (const auto& c : cases) {
    service_->with([&](media_test::MediaState& s) { s.get = c.get; });
    auto got = hydrate({{"v", entry}});
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    // Some of these cases had already received bytes when they failed, so this also covers partly
    // written files.
    EXPECT_TRUE(folder_.staged().empty()) << c.name;
  }
  // The verification texts are the three the registry counts.
  EXPECT_TRUE(transfer::failed_verification(transfer::kSizeDiffers));
  EXPECT_TRUE(transfer::failed_verification(transfer::kExceedsSize));
  // A refusal by the store says nothing about the bytes, so it must not be counted with the
  // verification failures.
  EXPECT_FALSE(transfer::failed_verification("Media download failed (403)"));

  // A store that never answers within the limit.
  transfer::detail::set_timeout_override(300ms);
  // The bytes would be right, but they come after 3 s against a limit of 300 ms. The time-out has
  // its own text, apart from an interrupted body.
  service_->with([&](media_test::MediaState& s) {
    s.get = [](const auto&) {
      HttpReply r = media_test::reply(200, "0123456789");
      r.delay = 3s;
      return std::optional<HttpReply>(r);
    };
  });
  auto late = hydrate({{"v", entry}});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), transfer::kDownloadTimedOut);

  // An address elsewhere over plain http is never fetched.
  service_->with([&](media_test::MediaState& s) {
    // The failing handler is removed so that the address alone decides the outcome.
    s.get = nullptr;
    s.download_url = "http://192.0.2.1/x";
  });
  auto elsewhere = hydrate({{"v", entry}});
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error(), transfer::kNotHttps);
}

TEST_F(SharedMediaCloud, InvalidEntriesSendNothing) {
  const AssetEntry good{"a.png", "image/png", sha256("x"), 1};
  // Each of the two entries breaks a single rule and is otherwise valid: this one has no bytes,
  // the other has a hash of the right length in upper-case digits.
  AssetEntry empty = good;
  empty.size = 0;
  AssetEntry upper = good;
  upper.hash[0] = 'A';
  upper.hash = std::string(64, 'A');
  for (const auto& entry : {empty, upper}) {
    auto got = hydrate({{"a", entry}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), kInvalidEntry);
  }
  EXPECT_EQ(cloud_asset_requests(), 0u);
}

TEST_F(SharedMediaCloud, PicturesStayInMemoryAndLandInTheAssetTableVideosOnlyInTheMedia) {
  // Where bytes go, by type and size.
  const std::tuple<std::string_view, std::uint64_t, bool> placements[] = {
      {"image/png", transfer::kMemoryLimit, true},
      {"image/png", transfer::kMemoryLimit + 1, false},
      {"video/mp4", 1, false},
  };
  for (const auto& [mime, size, memory] : placements)
    EXPECT_EQ(storage::is_picture_type(mime) && size <= transfer::kMemoryLimit, memory)
        << mime << " " << size;

  const std::string picture(1 << 20, 'p');
  const auto png = stored(picture, "photo.png", "image/png");
  const auto mp4 = stored("moving", "clip.mp4", "video/mp4");
  auto hydrated = hydrate({{"p", png}, {"v", mp4}});
  ASSERT_TRUE(hydrated) << hydrated.error();
  ASSERT_EQ(hydrated->media.size(), 2u);
  // Results keep the order of the entries. The second half of each pair is filled only for media
  // kept in memory; a staged video leaves it empty.
  const auto& [image_input, image_bytes] = hydrated->media[0];
  ASSERT_TRUE(image_bytes);
  EXPECT_EQ((*image_bytes)->size(), picture.size());
  const auto* in_memory = std::get_if<storage::Source::Bytes>(&image_input.source.value);
  ASSERT_TRUE(in_memory);
  // Both sides are shared pointers, so this compares addresses: equal bytes in a second copy would
  // fail.
  EXPECT_EQ(in_memory->bytes, *image_bytes) << "one shared buffer";
  EXPECT_EQ(image_input.filename, "photo.png");
  EXPECT_EQ(image_input.mime_type, "image/png");
  const auto& [video_input, video_bytes] = hydrated->media[1];
  EXPECT_FALSE(video_bytes);
  const auto* staged = std::get_if<storage::Source::Temporary>(&video_input.source.value);
  ASSERT_TRUE(staged);
  EXPECT_TRUE(staged->file->path().filename().string().starts_with("tessarine-sync-"));
  EXPECT_EQ(staged->file->path().extension(), ".mp4");

  tessarine::state::Studio studio;
  // The picture goes to both the asset table and the media, the video to the media alone. The
  // result is applied a second time below, so applying must not use it up.
  hydrated->apply(studio);
  EXPECT_EQ(studio->assets.get("p"), *image_bytes);
  EXPECT_FALSE(studio->assets.contains("v"));
  EXPECT_TRUE(studio.media.owns("p"));
  EXPECT_TRUE(studio.media.owns("v"));
  // One change for each name that the media did not own before.
  EXPECT_EQ(studio.media.changes, 2u);

  // Applying again over names the media owns changes nothing.
  tessarine::state::Studio other;
  // Three bytes of value 7, clearly different from the downloaded picture, so an overwrite would
  // be noticed.
  auto kept = std::make_shared<const std::vector<std::uint8_t>>(3, 7);
  (void)other->assets.insert_shared("p", kept);
  // Makes the media own "p" before the download is applied. The entry in the asset table alone
  // would not record that.
  other.media.insert_download(
      storage::Input{"p", "mine.png", "image/png", storage::Source{storage::Source::Bytes{kept}}});
  // A copy, so that the state after applying can be compared with it.
  const auto before = other.media;
  hydrated->apply(other);
  EXPECT_EQ(other->assets.get("p"), kept);
  EXPECT_EQ(other.media.pending.at("p"), before.pending.at("p"));
  EXPECT_EQ(other.media.changes, before.changes + 1) << "only the video is new";
}

}  // namespace
