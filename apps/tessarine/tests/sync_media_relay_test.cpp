// Shared media between worlds on the test relay and the loopback cloud: an
// owner's picture reaches an editor's copy verified, a corrupted download
// is refused and given up after its third verification failure, failing
// uploads wait with a doubling delay and a wake-up, invalid manifest
// entries are reported once, viewers only download, a demoted member's
// upload is dropped, uploads go one at a time in name order, signing out
// clears the work, and the queries follow the manifest.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document_test_support.hpp"
#include "media_service.hpp"
#include "relay_worlds.hpp"
#include "tessarine/actions/edit.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/sync/assets.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace sync = tessarine::sync;
namespace assets = tessarine::sync::assets;
namespace transfer = tessarine::sync::assets::transfer;
using media_test::MediaService;
using media_test::MediaState;
using sync_test::kEditor;
using sync_test::kOwner;
using sync_test::SyncWorld;
using tsr_sync_ui::testing::Member;
using tsr_sync_ui::testing::RelayAccount;
using tsr_sync_ui::testing::Role;
using tsr_sync_ui::testing::uuid;
using namespace std::chrono_literals;

const common::Uuid kDocument = uuid("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");
const Member kViewer{uuid("cccccccc-0000-4000-8000-00000000000c"), "Cy", 7, Role::Viewer};
// The complete status text, prefix included, because shown() compares whole messages.
constexpr std::string_view kFailed =
    "Collaboration media: Shared media failed SHA-256 or size verification";

// Fixture for several worlds that share one relay and one media service. Tests steer the service
// through media(), run frames, and then check three places: the service's request counters, the
// work registry of a world, and the status messages collected in seen.
class SyncMedia : public sync_test::RelayWorlds {
 protected:
  // Each token signs in one member. The third account is added here for the tests in which someone
  // may only download.
  std::vector<RelayAccount> accounts() override {
    return {{"t-owner", kOwner}, {"t-editor", kEditor}, {"t-viewer", kViewer}};
  }
  void SetUp() override {
    SessionTest::SetUp();
    // The media service attaches to the fake cloud, so it can only be made once the base set-up
    // has created that.
    service_ = std::make_unique<MediaService>(*fake_);
  }

  // Every frame moves the status into seen and clears it. A message raised again later is thereby
  // counted again, while one that merely stays on display is not counted twice.
  void frame(SyncWorld& w) override {
    w.step();
    const std::string status = w.studio()->status;
    if (!status.empty()) {
      seen[&w].emplace_back(status, w.studio()->status_error);
      w.studio()->set_status("", false);
    }
  }
  int shown(SyncWorld& w, std::string_view message) {
    int n = 0;
    // Counts exact texts that were flagged as errors; the same words shown as a plain status do
    // not count.
    for (const auto& [text, error] : seen[&w]) n += text == message && error;
    return n;
  }
  void go_live(SyncWorld& a) { RelayWorlds::go_live(a, kDocument, "t-owner"); }
  // A picture put in the asset table and shown in a new image block; its name.
  std::string insert_picture(SyncWorld& w, const std::vector<std::uint8_t>& bytes,
                             std::string file = "dot.png") {
    auto stored = tessarine::document::store_image(w.studio(), file, bytes);
    EXPECT_TRUE(stored) << stored.error();
    if (!stored) return {};
    EXPECT_TRUE(tessarine::actions::insert_block(
        *w.studio(), w.editor(), tsr_app_commands::command::InsertKind::Image, stored->id));
    // Brings the derived deck up to date with the new block, so that the picture counts as
    // referenced by the document.
    w.studio().rederive(w.editor());
    return stored->id;
  }
  bool in_manifest(SyncWorld& w, const std::string& name) {
    return w.state().mirror.asset_manifest().contains(name);
  }
  assets::WorkRegistry& registry(SyncWorld& w) {
    return w.world().init_resource<assets::WorkRegistry>();
  }
  template <class F>
  auto media(F f) {
    return service_->with(f);
  }
  // A manual clock for the retry instants; returns it.
  std::shared_ptr<ecs::ManualClock> manual_clock(SyncWorld& w) {
    // The world and the test share the clock. Time stands still until the test advances it, so
    // delays of minutes pass at once and retry instants can be compared exactly.
    auto clock = std::make_shared<ecs::ManualClock>();
    w.world().insert_resource(tsr_ui_schedule::DeadlineClock{clock});
    return clock;
  }

  std::unique_ptr<MediaService> service_;
  // Keyed by the world's address. Worlds live as locals in a test and the fixture is made anew for
  // each test, so messages of different tests do not mix.
  std::map<SyncWorld*, std::vector<std::pair<std::string, bool>>> seen;
};

TEST_F(SyncMedia, AnOwnersPictureAppearsVerifiedInTheEditorsCopy) {
  SyncWorld a;
  go_live(a);
  SyncWorld b;
  join_live(a, b, kEditor, "t-editor", "editor");

  // The upload is held: the picture is not in the manifest yet.
  media([](MediaState& s) { s.hold_put = true; });
  const auto bytes = tessarine::testing::tiny_png();
  const std::string name = insert_picture(a, bytes);
  ASSERT_TRUE(assets::document_asset_id(name)) << name;
  ASSERT_TRUE(until({&a}, [&] { return media([](MediaState& s) { return s.put_waiting; }); }));
  // Pinning a version waits for referenced media to reach the manifest. The name counts as managed
  // already, before there is an entry for it.
  EXPECT_FALSE(assets::ready_to_pin(a.editor(), a.studio())) << "the picture is still uploading";
  EXPECT_TRUE(assets::manages_media(a.studio(), name));
  // The flag is cleared first and the waiting upload woken after; in the other order it could
  // wake, find the flag still set and go on waiting.
  media([](MediaState& s) {
    s.hold_put = false;
    s.changed.notify_all();
  });
  ASSERT_TRUE(until({&a}, [&] { return in_manifest(a, name); }));
  EXPECT_TRUE(assets::ready_to_pin(a.editor(), a.studio()));
  const auto entry = a.state().mirror.asset_manifest().at(name);
  // The entry carries what the other side needs to check and show the file: size, original name
  // and type.
  EXPECT_EQ(entry.size, bytes.size());
  EXPECT_EQ(entry.filename, "dot.png");
  EXPECT_EQ(entry.mime, "image/png");

  // The editor's copy downloads it once the blocks and the entry arrive.
  ASSERT_TRUE(until({&a, &b}, [&] { return b.studio()->assets.contains(name); }))
      << b.studio()->status;
  const auto got = b.studio()->assets.get(name);
  EXPECT_EQ(*got, bytes);
  EXPECT_TRUE(b.studio().media.owns(name)) << "kept with the document from now on";
  // B's slides draw the picture from its own table.
  EXPECT_EQ(tessarine::engine::image_file(b.studio(), name), bytes);
  // The counter is read once the picture has arrived, and ten more frames must not raise it. A
  // copy that is present is not fetched again.
  const int gets = media([](MediaState& s) { return s.gets; });
  for (int i = 0; i < 10; ++i) frame(b);
  EXPECT_EQ(media([](MediaState& s) { return s.gets; }), gets) << "nothing more is transferred";
  EXPECT_EQ(media([](MediaState& s) { return s.puts; }), 1)
      << "the editor does not upload what it downloaded";
  for (const auto& [text, error] : seen[&b])
    EXPECT_FALSE(text.starts_with("Collaboration media")) << text;
}

TEST_F(SyncMedia, ACorruptedDownloadIsRefusedAndGivenUpAfterThreeVerificationFailures) {
  SyncWorld a;
  go_live(a);
  SyncWorld b;
  join_live(a, b, kEditor, "t-editor", "editor");
  // Only the editor's world gets the manual clock, since its downloads are the ones to be retried;
  // the owner's upload runs as usual.
  const auto clock = manual_clock(b);
  media([](MediaState& s) {
    s.get = [](const media_test::HttpRequest&) -> std::optional<media_test::HttpReply> {
      // The length is right and only the content is wrong, so a check of the size alone would
      // accept it. The digest has to catch it.
      std::string bad(67, 'x');  // the picture's length, other bytes
      return media_test::reply(200, bad);
    };
  });
  const auto bytes = tessarine::testing::tiny_png();
  // Ties the picture to the length used in the reply above. With another size the download would
  // fail for the wrong reason.
  ASSERT_EQ(bytes.size(), 67u);
  const std::string name = insert_picture(a, bytes);
  // A refused download leaves no trace in the asset table or among the document's own media, so
  // the bad bytes cannot be drawn or saved.
  ASSERT_TRUE(until({&a, &b}, [&] { return shown(b, kFailed) == 1; })) << b.studio()->status;
  EXPECT_FALSE(b.studio()->assets.contains(name));
  EXPECT_FALSE(b.studio().media.owns(name));
  EXPECT_FALSE(tessarine::engine::image_file(b.studio(), name))
      << "a managed name is never read as a file";
  // The second failure after 30 s, the third after 60 more.
  clock->advance(30s);
  ASSERT_TRUE(until({&a, &b}, [&] { return shown(b, kFailed) == 2; }));
  clock->advance(60s);
  // The third failure is reported with this text in place of the usual one, and it names the
  // picture.
  const std::string given_up =
      "Collaboration media: " + name +
      " failed verification 3 times and will not be downloaded again until the deck is "
      "reopened";
  ASSERT_TRUE(until({&a, &b}, [&] { return shown(b, given_up) == 1; }));
  const int gets = media([](MediaState& s) { return s.gets; });
  // An hour is far beyond the earlier delays of 30 and 60 seconds. If a retry were still planned,
  // it would come due within these frames.
  clock->advance(3600s);
  for (int i = 0; i < 20; ++i) frame(b);
  EXPECT_EQ(media([](MediaState& s) { return s.gets; }), gets);
  EXPECT_FALSE(b.studio()->assets.contains(name));
}

TEST_F(SyncMedia, AFailingUploadRetriesWithADoublingDelayAndAWakeUpEach) {
  SyncWorld a;
  go_live(a);
  const auto clock = manual_clock(a);
  media([](MediaState& s) {
    // The upload fails at its first request, before any bytes are sent. The message inside the
    // reply is what the user gets to see.
    s.prepare = media_test::reply(500, "{\"error\":{\"message\":\"Storage is down\"}}");
  });
  const std::string name = insert_picture(a, tessarine::testing::tiny_png());
  // Seconds between attempts: each doubles the one before, up to 960. The next would be 1920 and
  // is held at 1800, and the last value shows that it stays there.
  const std::int64_t delays[] = {30, 60, 120, 240, 480, 960, 1800, 1800};
  int prepares = 0;
  for (const std::int64_t delay : delays) {
    ++prepares;
    ASSERT_TRUE(
        until({&a}, [&] { return media([](MediaState& s) { return s.prepares; }) == prepares; }));
    // The service counts a request before the world has dealt with the reply. This second wait
    // lasts until the task has ended and the retry instant is set.
    ASSERT_TRUE(until({&a}, [&] {
      const auto& entries = registry(a).entries;
      return !entries.empty() && !entries.begin()->second.task &&
             entries.begin()->second.retry_at.contains(name);
    }));
    const auto at = registry(a).entries.begin()->second.retry_at.at(name);
    // The clock has not moved since the failure, so the difference is the exact delay.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(at - clock->now()).count(), delay);
    frame(a);
    const auto& deadlines = *a.world().get_resource<tsr_ui_schedule::Deadlines>();
    ASSERT_TRUE(deadlines.armed) << "a wake-up for the retry";
    // At most, not equal: another part of the world may have asked for an earlier wake-up. What
    // matters is that the world does not sleep past the retry.
    EXPECT_LE(*deadlines.armed, at);
    EXPECT_EQ(shown(a, "Collaboration media: Storage is down"), prepares);
    // Nothing is tried before the instant.
    clock->advance(std::chrono::seconds(delay) - 1s);
    for (int i = 0; i < 3; ++i) frame(a);
    EXPECT_EQ(media([](MediaState& s) { return s.prepares; }), prepares);
    clock->advance(1s);
  }
}

TEST_F(SyncMedia, AnInvalidManifestEntryIsReportedOnceAndNeverTransferred) {
  SyncWorld a;
  go_live(a);
  // No frame runs before the entry below is written, so the upload of this picture has not started
  // yet.
  const std::string name = insert_picture(a, tessarine::testing::tiny_png());
  // A manifest entry with an upper-case digest, as a faulty peer might write.
  auto& doc = a.state().mirror.document();
  auto child = doc.map("assets").child(name, crdt::ContainerKind::Map);
  ASSERT_TRUE(child);
  auto map = doc.map_at(*child);
  ASSERT_TRUE(map.set("filename", crdt::Value(std::string("dot.png"))));
  ASSERT_TRUE(map.set("mime", crdt::Value(std::string("image/png"))));
  // The right length for a digest but in capitals. The other fields are plausible, with 67 as the
  // picture's true size, so the digest is what makes the entry invalid.
  ASSERT_TRUE(map.set("hash", crdt::Value(std::string(64, 'A'))));
  ASSERT_TRUE(map.set("size", crdt::Value(std::int64_t{67})));
  doc.commit("asset:manifest");
  for (int i = 0; i < 20; ++i) frame(a);
  // The entry stays in the manifest during all twenty frames, yet it is reported once and not once
  // per frame.
  EXPECT_EQ(shown(a, "Collaboration media: ignored 1 invalid manifest entries (" + name + ")"), 1);
  // All four kinds of request stay at zero: the faulty entry is not downloaded, and the owner's
  // own picture is not uploaded in its place either.
  EXPECT_EQ(media([](MediaState& s) { return s.prepares + s.addresses + s.puts + s.gets; }), 0);
  EXPECT_TRUE(assets::manages_media(a.studio(), "not-a-digest.png") == false);
}

TEST_F(SyncMedia, AViewerDownloadsButNeverUploads) {
  SyncWorld a;
  go_live(a);
  SyncWorld c;
  join_live(a, c, kViewer, "t-viewer", "viewer");
  const std::string owner_picture = insert_picture(a, tessarine::testing::tiny_png());
  ASSERT_TRUE(until({&a, &c}, [&] { return c.studio()->assets.contains(owner_picture); }))
      << c.studio()->status;
  EXPECT_EQ(media([](MediaState& s) { return s.prepares; }), 1);

  // The deck names a picture that only the viewer's table holds.
  const std::string only_there = "0123456789abcdef0123456789abcdef.png";
  ASSERT_TRUE(tessarine::actions::insert_block(
      *a.studio(), a.editor(), tsr_app_commands::command::InsertKind::Image, only_there));
  a.studio().rederive(a.editor());
  auto other = tessarine::testing::tiny_png();
  other.push_back(0);
  (void)c.studio()->assets.insert_named(only_there, other);
  // Waits until the viewer's world knows that the picture is referenced. Without this the missing
  // upload could simply mean that the block had not arrived.
  ASSERT_TRUE(until({&a, &c}, [&] {
    return registry(c).entries.begin()->second.referenced.contains(only_there);
  }));
  for (int i = 0; i < 20; ++i) {
    frame(a);
    frame(c);
  }
  EXPECT_EQ(media([](MediaState& s) { return s.prepares; }), 1) << "nothing from the viewer";
  EXPECT_FALSE(in_manifest(a, only_there));

  // An editor holding the same bytes uploads them.
  SyncWorld b;
  join_live(a, b, kEditor, "t-editor", "editor");
  (void)b.studio()->assets.insert_named(only_there, other);
  ASSERT_TRUE(until({&a, &b, &c}, [&] { return in_manifest(a, only_there); }));
  EXPECT_EQ(media([](MediaState& s) { return s.prepares; }), 2);
}

TEST_F(SyncMedia, AnUploadFinishingAfterADemotionIsDiscarded) {
  SyncWorld a;
  go_live(a);
  media([](MediaState& s) { s.hold_put = true; });
  const std::string name = insert_picture(a, tessarine::testing::tiny_png());
  ASSERT_TRUE(until({&a}, [&] { return media([](MediaState& s) { return s.put_waiting; }); }));
  // The role changes while the bytes are on their way, so the check when the upload started has
  // already passed. A second one is needed before the manifest is written.
  a.state().binding.role = "viewer";
  media([](MediaState& s) {
    s.hold_put = false;
    s.changed.notify_all();
  });
  ASSERT_TRUE(until({&a}, [&] { return !registry(a).entries.begin()->second.task; }));
  EXPECT_FALSE(in_manifest(a, name));
  // The upload was dropped, not failed: it counts as no attempt and leaves no retry behind that
  // could start again later.
  EXPECT_TRUE(registry(a).entries.begin()->second.attempts.empty());
  EXPECT_TRUE(registry(a).entries.begin()->second.retry_at.empty());
  for (int i = 0; i < 10; ++i) frame(a);
  EXPECT_EQ(media([](MediaState& s) { return s.prepares; }), 1) << "a viewer starts no upload";
}

TEST_F(SyncMedia, TwoMissingNamesUploadOneAtATimeInByteOrder) {
  SyncWorld a;
  go_live(a);
  media([](MediaState& s) { s.hold_put = true; });
  auto first_bytes = tessarine::testing::tiny_png();
  auto second_bytes = first_bytes;
  // One more byte gives other content and with it another name, so there are two separate uploads.
  second_bytes.push_back(1);
  const std::string one = insert_picture(a, first_bytes, "one.png");
  const std::string two = insert_picture(a, second_bytes, "two.png");
  // Names come from the store, so which picture sorts first is not known beforehand. std::string
  // compares byte by byte, the order in which uploads are expected. Both pictures are inserted
  // before any frame runs, so both are candidates when the first is chosen.
  const std::string& early = std::min(one, two);
  const std::string& late = std::max(one, two);
  ASSERT_TRUE(until({&a}, [&] { return media([](MediaState& s) { return s.put_waiting; }); }));
  for (int i = 0; i < 10; ++i) frame(a);
  EXPECT_EQ(media([](MediaState& s) { return s.puts; }), 1) << "one transfer at a time";
  EXPECT_EQ(registry(a).entries.begin()->second.task->name, early);
  media([](MediaState& s) {
    s.hold_put = false;
    s.changed.notify_all();
  });
  ASSERT_TRUE(until({&a}, [&] { return in_manifest(a, early) && in_manifest(a, late); }));
  EXPECT_EQ(media([](MediaState& s) { return s.puts; }), 2);
}

TEST_F(SyncMedia, SigningOutClearsAllWork) {
  SyncWorld a;
  go_live(a);
  media([](MediaState& s) { s.hold_put = true; });
  (void)insert_picture(a, tessarine::testing::tiny_png());
  ASSERT_TRUE(until({&a}, [&] { return media([](MediaState& s) { return s.put_waiting; }); }));
  ASSERT_FALSE(registry(a).entries.empty());
  (void)a.world().remove_resource<sync::Credentials>();
  // A single frame has to be enough to clear the registry, although the upload is still held at
  // the service.
  frame(a);
  EXPECT_TRUE(registry(a).entries.empty());
  media([](MediaState& s) {
    s.hold_put = false;
    s.changed.notify_all();
  });
  // The held request is let go and ends on the service's side. Only then could the job go on to
  // its next request.
  ASSERT_TRUE(until({&a}, [&] { return !media([](MediaState& s) { return s.put_waiting; }); }));
  // Something that must not happen cannot be waited for, so the test allows half a second of real
  // time in which a job still running would ask for verification.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(media([](MediaState& s) { return s.verifies; }), 0)
      << "the cancelled job asks nothing more";
}

TEST_F(SyncMedia, ManagedNamesOfASharedDocument) {
  SyncWorld a;
  // The form of the name is not enough. Before the document is shared nothing is managed, and
  // pinning has nothing to wait for.
  EXPECT_FALSE(assets::manages_media(a.studio(), "0123456789abcdef0123456789abcdef.png"))
      << "not shared";
  EXPECT_TRUE(assets::ready_to_pin(a.editor(), a.studio()));
  go_live(a);
  EXPECT_TRUE(assets::manages_media(a.studio(), "0123456789abcdef0123456789abcdef.png"));
  // A path with a folder lacks the managed form, so it is left alone even in a shared document.
  EXPECT_FALSE(assets::manages_media(a.studio(), "photos/holiday.png"));
  // An outside address referenced by the deck does not block pinning.
  ASSERT_TRUE(tessarine::actions::insert_block(*a.studio(), a.editor(),
                                               tsr_app_commands::command::InsertKind::Image,
                                               std::string("https://example.com/a.png")));
  a.studio().rederive(a.editor());
  EXPECT_TRUE(assets::ready_to_pin(a.editor(), a.studio()));
  EXPECT_FALSE(assets::manages_media(a.studio(), "https://example.com/a.png"));
}

}  // namespace
