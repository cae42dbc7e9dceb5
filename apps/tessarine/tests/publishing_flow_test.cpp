// Publishing against a loopback Vandrel Cloud and upload target: the
// request task's uploads, publish, revoke and recovery, and the frame
// system's texts.
#include "publishing_world.hpp"

namespace publishing_test {
namespace {

// The asset order shows in the calls: "fresh" is asked about, sent and verified, then "known" is
// asked about and found ready, and the publish comes last because the server must hold the media
// by then.
TEST_F(PublishingFlow, UploadsWhatTheServerLacksThenPublishes) {
  // The server's ready assets are keyed by the digest of their bytes, so the same content counts
  // as present whatever its asset id.
  ready_.insert(sha256("known"));
  auto outcome = run(request(publishing::Action::Publish, job({memory_upload(1, "fresh"), memory_upload(2, "known", "svg")})));
  ASSERT_TRUE(outcome) << outcome.error();
  const auto stored = binding();
  ASSERT_TRUE(stored);
  const std::string id = stored->id.to_string();
  // The outer layer is the expected and the inner one an optional link; stopping succeeds with the
  // inner one empty. The token follows the # sign, and a URL fragment is not sent to the server in
  // an HTTP request.
  EXPECT_EQ(**outcome, "https://viewer.test/?document=" + id + "#view=" + stored->token);
  EXPECT_EQ(stored->token.size(), 64U);
  EXPECT_TRUE(stored->active);
  EXPECT_EQ(stored->revision, 1);
  EXPECT_FALSE(stored->pending);
  EXPECT_EQ(cloud_calls(), (std::vector<std::string>{"POST " + id + "/assets", "POST " + id + "/verify",
                                                      "POST " + id + "/assets", "POST publish"}))
      << "the ready asset is neither uploaded nor verified";
  expect_all_signed();

  const auto puts = target_->requests();
  ASSERT_EQ(puts.size(), 1U);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].body, "fresh");
  EXPECT_EQ(puts[0].header("x-upsert"), "false");
  EXPECT_EQ(puts[0].header("content-type"), "image/png");
  EXPECT_EQ(puts[0].header("content-length"), "5");
  // The upload goes to a target other than the cloud, so the headers that identify and sign cloud
  // calls must stay off it.
  for (const auto& name : puts[0].header_names())
    EXPECT_FALSE(name.starts_with("x-vandrel") || name == "authorization" || name == "idempotency-key") << name;

  ASSERT_EQ(publish_bodies_.size(), 1U);
  const auto body = nlohmann::json::parse(publish_bodies_[0]);
  EXPECT_EQ(body["view_digest"], sha256(stored->token));
  EXPECT_EQ(publish_bodies_[0].find(stored->token), std::string::npos) << "only the token's digest goes out";
  // The base is the revision this publish builds on. A new binding starts at 0 and the stored one
  // stands at 1 once the publish succeeds.
  EXPECT_EQ(body["base"], 0);
  EXPECT_EQ(body["id"], id);
  EXPECT_EQ(body["manifest"]["version"], 1);
  const auto& assets = body["manifest"]["assets"];
  ASSERT_EQ(assets.size(), 2U);
  EXPECT_EQ(assets[0]["digest"], sha256("fresh"));
  EXPECT_EQ(assets[0]["kind"], "image");
  EXPECT_EQ(assets[1]["digest"], sha256("known"));
  EXPECT_EQ(assets[1]["kind"], "svg");
  EXPECT_FALSE(body.contains("source"));
}

// Verification decides whether an upload counts, and the PUT status only supplies wording for the
// error: 500 followed by a verify of 200 publishes, while 403 followed by 404 fails and names the
// 403.
TEST_F(PublishingFlow, TheUploadOutcomes) {
  struct Case {
    std::string name;
    unsigned put;
    unsigned verify;
    std::string upload_reply;  // empty: a good address
    std::string want;          // empty: published
  };
  const std::string refused = "The upload is missing";
  // This is plain http on the loopback host, and the case using it gets as far as a connection
  // error, while plain http to another host is turned down as no usable address. The PUT status in
  // that row never comes into play.
  const auto closed = "http://127.0.0.1:" + std::to_string(net::testing::closed_port()) + "/x";
  const Case cases[] = {
      {"a failed PUT that verifies", 500, 200, "", ""},
      {"a PUT refused and not verified", 403, 404, "", "Media upload could not be verified (403 Forbidden): " + refused},
      {"a redirect is not followed", 307, 404, "", "Media upload could not be verified (307 Temporary Redirect): " + refused},
      {"no PUT reply", 200, 404, nlohmann::json{{"ready", false}, {"upload", closed}}.dump(),
       "Media upload could not be verified (connection interrupted): " + refused},
      {"no address", 200, 200, R"({"ready":false})", std::string(publishing::kMissingUpload)},
      {"plain http elsewhere", 200, 200, R"({"ready":false,"upload":"http://example.com/x"})", std::string(publishing::kMissingUpload)},
      {"not a web address", 200, 200, R"({"ready":false,"upload":"file:///etc/passwd"})", std::string(publishing::kMissingUpload)},
  };
  for (const auto& c : cases) {
    {
      // The block ends before the request runs, so the lock is not held while the loopback server
      // answers it.
      std::lock_guard lock(mutex_);
      put_status_ = c.put;
      verify_status_ = c.verify;
      upload_reply_ = c.upload_reply;
    }
    (void)store_->clear("share-test");
    // The target keeps its requests from one case to the next, so the limit below is counted from
    // here.
    const auto puts = target_->requests().size();
    auto outcome = run(request(publishing::Action::Publish, job({memory_upload(1, "bytes")})));
    // The bound is not an equality because the cases without a usable address send no PUT at all.
    // A followed redirect or a retry at the target would exceed it.
    EXPECT_LE(target_->requests().size(), puts + 1) << c.name << ": one PUT at most";
    if (c.want.empty()) {
      EXPECT_TRUE(outcome) << c.name << ": " << outcome.error();
    } else {
      ASSERT_FALSE(outcome) << c.name;
      EXPECT_EQ(outcome.error(), c.want) << c.name;
      // A binding is already stored when the upload fails, and it must stay inactive so that no
      // link to an unpublished document is handed out.
      EXPECT_FALSE(binding()->active) << c.name;
    }
  }
}

TEST_F(PublishingFlow, PublishStopAndPublishAgain) {
  for (auto action : {publishing::Action::CopyShareLink, publishing::Action::StopSharing}) {
    auto outcome = run(request(action));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), publishing::kNeverPublished);
  }
  EXPECT_FALSE(binding()) << "nothing stored for a publication that never was";
  auto first = run(request(publishing::Action::Publish, job({})));
  ASSERT_TRUE(first) << first.error();
  auto copied = run(request(publishing::Action::CopyShareLink));
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, *first);
  auto stopped = run(request(publishing::Action::StopSharing));
  ASSERT_TRUE(stopped) << stopped.error();
  // The request succeeded but there is no link to return, so the expected holds an empty optional.
  EXPECT_FALSE(*stopped);
  EXPECT_FALSE(binding()->active);
  // Stopping is a revision of its own: the publish made 1 and the stop makes 2. The next publish
  // has to name 2 as its base, which the body further down confirms.
  EXPECT_EQ(binding()->revision, 2);
  for (auto action : {publishing::Action::CopyShareLink, publishing::Action::StopSharing}) {
    auto outcome = run(request(action));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), publishing::kNotShared);
  }
  // The binding keeps its token after a stop, so the old value can be read here and compared with
  // the one the next publish creates.
  const std::string old_token = binding()->token;
  auto again = run(request(publishing::Action::Publish, job({})));
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(*again, *first) << "a new link";
  EXPECT_NE(binding()->token, old_token);
  ASSERT_EQ(publish_bodies_.size(), 2U);
  const auto body = nlohmann::json::parse(publish_bodies_[1]);
  EXPECT_EQ(body["base"], 2);
  EXPECT_NE(body["view_digest"], sha256(old_token)) << "the old link no longer matches";
  // An update of a live publication keeps its link.
  auto update = run(request(publishing::Action::Publish, job({})));
  ASSERT_TRUE(update) << update.error();
  EXPECT_EQ(*update, *again);
}

// A binding with a pending commit is settled before anything else: the status call tells whether
// the server took the commit, never saw it, or has moved on to a revision this binding does not
// know.
TEST_F(PublishingFlow, ALostReplyIsResolvedByStatusAndAForeignRevisionRefuses) {
  // The server still records the publish here and only the answer is lost, which is why the later
  // status reports revision 1 as live.
  lose_reply_ = true;
  auto lost = run(request(publishing::Action::Publish, job({})));
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), "Try later");
  // The pending commit id must survive the failure, since it is what the next request uses to
  // learn whether the publish took effect.
  ASSERT_TRUE(binding()->pending);
  EXPECT_FALSE(binding()->active);
  lose_reply_ = false;
  auto copied = run(request(publishing::Action::CopyShareLink));
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_FALSE(binding()->pending);
  EXPECT_TRUE(binding()->active) << "the server's state";
  EXPECT_EQ(binding()->revision, 1);
  const std::string id = binding()->id.to_string();
  EXPECT_EQ(cloud_calls().back(), "GET " + id + "/status");

  // A request that never reached the server: the revision is the binding's.
  auto stored = *binding();
  stored.pending = common::Uuid::new_v4();
  // The server has never seen this commit id, yet its revision 1 equals the binding's own. The
  // pending mark is dropped, nothing else changes and the link is still given.
  ASSERT_TRUE(stored.save(*store_, "share-test"));
  auto resolved = run(request(publishing::Action::CopyShareLink));
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_FALSE(binding()->pending);
  EXPECT_EQ(binding()->revision, 1);

  // Another copy of the file published meanwhile.
  {
    std::lock_guard lock(mutex_);
    // Revision 7 is ahead of the binding's 1 and its commit is not the pending one, so the change
    // cannot be this binding's.
    publications_[id].revision = 7;
    publications_[id].commit = common::Uuid::new_v4().to_string();
  }
  // The binding is read again because the previous request cleared its pending mark; saving the
  // older copy would put back stale fields.
  stored = *binding();
  stored.pending = common::Uuid::new_v4();
  ASSERT_TRUE(stored.save(*store_, "share-test"));
  // Both passes use the same stored binding, so the second refusal also shows that the first one
  // did not quietly adopt revision 7.
  for (auto action : {publishing::Action::CopyShareLink, publishing::Action::Publish}) {
    auto refused = run(request(action, job({})));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), publishing::kForeignRevision);
  }
  // An unreadable record.
  ASSERT_TRUE(store_->save("share-test", "{\"id\":1}"));
  // A record that cannot be read gives its own error instead of counting as never published, which
  // would invite a fresh binding over the old one.
  auto unreadable = run(request(publishing::Action::CopyShareLink));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), publishing::kUnreadableBinding);
}

// A shared document goes to "publish-shared", pinned at its frontier.
TEST_F(PublishingFlow, ASharedDocumentPublishesItsSource) {
  auto r = request(publishing::Action::Publish, job({}));
  r.source = publishing::Source{"cloud-doc", "frontier-token"};
  auto outcome = run(std::move(r));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(cloud_calls(), std::vector<std::string>{"POST publish-shared"});
  ASSERT_EQ(publish_bodies_.size(), 1U);
  const auto body = nlohmann::json::parse(publish_bodies_[0]);
  EXPECT_EQ(body["source"], (nlohmann::json{{"document", "cloud-doc"}, {"frontiers", "frontier-token"}}));
  // The check is on the raw text because nlohmann::json sorts the keys of the objects it parses,
  // so the parsed body could not show the order that was sent.
  EXPECT_TRUE(publish_bodies_[0].starts_with(R"({"base":0,"commit":")")) << "keys in ascending order";
}

TEST(PublishingBinding, TheRecordAndTheLink) {
  EXPECT_EQ(publishing::view_digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto binding = publishing::Binding::fresh();
  EXPECT_EQ(binding.token.size(), 64U);
  EXPECT_EQ(binding.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // rfind with position 0 tests for a prefix. The token's value lies between this check and the
  // next, as it differs from run to run.
  EXPECT_EQ(binding.to_json().rfind("{\"id\":\"" + binding.id.to_string() + "\",\"revision\":0,\"token\":\"", 0), 0U);
  EXPECT_NE(binding.to_json().find("\"active\":false,\"pending\":null}"), std::string::npos);
  EXPECT_EQ(publishing::Binding::from_json(binding.to_json()), binding);
  binding.pending = common::Uuid::new_v4();
  // A negative revision must survive the round trip, so the number is written and read as signed.
  binding.revision = -3;
  EXPECT_EQ(publishing::Binding::from_json(binding.to_json()), binding);
  struct Case {
    std::string text;
    bool readable;
  };
  const std::string id = "\"id\":\"" + binding.id.to_string() + "\"";
  // An unknown key is ignored and an absent pending means none. A missing active, a fractional
  // revision, a pending that is no UUID and a top level that is no object each make the record
  // unreadable.
  const Case cases[] = {
      {"{" + id + ",\"revision\":2,\"token\":\"t\",\"active\":true,\"extra\":1}", true},
      {"{" + id + ",\"revision\":2,\"token\":\"t\"}", false},
      {"{" + id + ",\"revision\":2.5,\"token\":\"t\",\"active\":true}", false},
      {"{" + id + ",\"revision\":2,\"token\":\"t\",\"active\":true,\"pending\":\"x\"}", false},
      {"[]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(publishing::Binding::from_json(c.text).has_value(), c.readable) << c.text;
  binding.id = *common::Uuid::parse("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b");
  binding.token = "abc";
  // Every trailing slash of the origin is dropped before the path is added, so three slashes still
  // give one before the question mark.
  EXPECT_EQ(publishing::viewer_link("https://v.test///", binding),
            "https://v.test/?document=6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b#view=abc");
  // The first number is the largest 64-bit unsigned value, which would print as -1 if it passed
  // through a signed type.
  EXPECT_EQ(publishing::file_identity(18446744073709551615ULL, 42), "18446744073709551615:42");
}

// Commands return at once and the request runs on, so the test reads the immediate status directly
// and waits through until() for whatever the reply brings.
TEST_F(PublishingCommand, PublishShowsTheLinkAndTheMenuFollows) {
  World w;
  publish_delay_ = 400ms;  // the second command comes while the first runs
  sign_in(w);
  w.save_as(folder_ / "deck.tsr");
  w.frame();
  ASSERT_TRUE(w.until([&] { return !w.menu().busy; }));
  EXPECT_FALSE(w.menu().published);
  w.send(Kind::Publish);
  EXPECT_EQ(w.status(), "Contacting Vandrel Cloud\u2026");
  EXPECT_TRUE(w.menu().busy);
  // A second command meanwhile, even another kind, is refused.
  w.send(Kind::StopSharing);
  // The refusal replaces only the status text. The publish goes on and puts its own result there
  // when it finishes, as the next wait shows.
  EXPECT_EQ(w.status(), publishing::kBusy);
  ASSERT_TRUE(w.until([&] { return w.status().starts_with("Viewer link"); })) << w.status();
  // No clipboard in a world without a window: the link itself is shown.
  const auto key = publishing::publication_key(*client_, *common::Uuid::parse(kAccount), w.studio());
  ASSERT_TRUE(key) << key.error();
  const auto stored = binding(key->key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(w.status(), "Viewer link: https://viewer.test/?document=" + stored->id.to_string() + "#view=" +
                            stored->token + " (error)");
  ASSERT_TRUE(w.until([&] { return w.menu().published && !w.menu().busy; }));
  // A single call shows that the refused stop sent nothing to the server.
  EXPECT_EQ(cloud_calls(), std::vector<std::string>{"POST publish"});

  w.send(Kind::StopSharing);
  ASSERT_TRUE(w.until([&] { return w.status() == publishing::kStopped; })) << w.status();
  ASSERT_TRUE(w.until([&] { return !w.menu().published && !w.menu().busy; }));

  // A copy saved elsewhere is a publication of its own.
  w.save_as(folder_ / "copy.tsr");
  const auto copy = publishing::publication_key(*client_, *common::Uuid::parse(kAccount), w.studio());
  ASSERT_TRUE(copy);
  // Bindings are stored under this key, so a copy with a different key finds no binding and counts
  // as never published, although the original file has one.
  EXPECT_NE(copy->key, key->key);
  w.send(Kind::CopyShareLink);
  ASSERT_TRUE(w.until([&] { return w.status() == std::string(publishing::kNeverPublished) + " (error)"; }))
      << w.status();
}

// The document closes while its request runs: the result goes nowhere.
TEST_F(PublishingCommand, AResultForAClosedDocumentIsDropped) {
  World w;
  publish_delay_ = 300ms;
  sign_in(w);
  w.save_as(folder_ / "deck.tsr");
  w.send(Kind::Publish);
  // The test is only meaningful if the document goes away during the request, so this stops it
  // early when no request is running.
  ASSERT_TRUE(w.state.pending);
  w.world.despawn(w.document);
  // The finished request must still be collected with no document left to report to; otherwise it
  // would stay pending.
  ASSERT_TRUE(w.until([&] { return !w.state.pending; }));
  w.frame();
  EXPECT_FALSE(w.menu().busy);
  // Closing the document does not cancel the request: the server received the publish even though
  // its result was dropped.
  EXPECT_EQ(publish_bodies_.size(), 1U);
}

TEST_F(PublishingCommand, ThePreconditions) {
  struct Case {
    std::string name;
    std::function<void(World&)> setup;
    std::string want;
  };
  const auto file = folder_ / "deck.tsr";
  // The rows go down the chain of conditions, and each meets the ones before its own, such as
  // being signed in before the file is looked at. A saved document without a native id gets the
  // same answer as an untitled one.
  const Case cases[] = {
      {"no cloud", [](World&) {}, std::string(publishing::kNoCloud)},
      {"not signed in",
       [&](World& w) {
         sign_in(w);
         w.agent().account.reset();
       },
       std::string(publishing::kSignIn)},
      {"untitled", [&](World& w) { sign_in(w); }, std::string(publishing::kUnsaved)},
      {"no native id",
       [&](World& w) {
         sign_in(w);
         w.save_as(file);
         w.studio().media.document_id.reset();
       },
       std::string(publishing::kUnsaved)},
      {"file deleted",
       [&](World& w) {
         sign_in(w);
         w.save_as(file);
         std::filesystem::remove(file);
       },
       std::string(publishing::kFileGone)},
      {"no viewer",
       [&](World& w) {
         sign_in(w);
         w.save_as(file);
         w.world.insert_resource(publishing::ViewerOrigin{});
       },
       std::string(publishing::kNoViewer)},
  };
  for (const auto& c : cases) {
    World w;
    c.setup(w);
    w.send(Kind::Publish);
    // The status is read straight after the command, without waiting, because these checks answer
    // before a task is started.
    EXPECT_EQ(w.status(), c.want + " (error)") << c.name;
    EXPECT_FALSE(w.state.pending) << c.name;
  }
  EXPECT_TRUE(cloud_calls().empty()) << "nothing was sent";
}

}  // namespace
}  // namespace publishing_test
