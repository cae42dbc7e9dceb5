// The world of publishing's flow tests: a loopback Vandrel Cloud that keeps
// publications like the service does, a loopback upload target, a client
// signed in over an in-memory keyring, and a document world that runs the
// command system frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <nlohmann/json.hpp>

#include "cloud_fixture.hpp"
#include "deck_runtime/assets.hpp"
#include "net/testing/http_server.hpp"
#include "presenting_world.hpp"
#include "tessarine/agent/publishing.hpp"
#include "tessarine/agent/session.hpp"
#include "tsr_app_commands/command.hpp"

namespace publishing_test {

namespace publishing = tessarine::agent::publishing;
namespace cloud = tsr_cloud_client::cloud;
namespace doc = tsr_document_session::document;
using net::testing::HttpReply;
using net::testing::HttpRequest;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using namespace std::chrono_literals;

// Lets publishing tests run against in-memory state instead of a service. PublishingFlow routes
// the fake cloud's requests to one handler that reads and changes a few maps and switches, and
// tests set those switches before they share. Uploads go to a second loopback server, whose
// address must be known before the handler can hand it out. PublishingCommand builds on it with a
// world whose frames are stepped by hand: sign in, save, send a command, then step until the
// status changes.
inline constexpr const char* kViewer = "https://viewer.test//";
inline constexpr const char* kAccount = "0f8fad5b-d9cb-469f-a165-70867728950e";

inline std::string sha256(std::string_view text) { return publishing::view_digest(text); }

inline publishing::Upload memory_upload(std::uint64_t id, const std::string& text, std::string kind = "image") {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  return publishing::Upload{deck_model::AssetId::from_u128(id), std::move(kind), "image/png",
                            publishing::Bytes{publishing::Bytes::Memory{std::move(bytes)}}};
}

class PublishingFlow : public cloud::testing::CloudTest {
 protected:
  struct Publication {
    std::int64_t revision = 0;
    std::string commit;
    bool active = false;
  };

  void SetUp() override {
    // The base comes first because fake_ is used below, and the route goes in last, once
    // upload_url_ holds the target's address.
    CloudTest::SetUp();
    auto target = net::testing::HttpServer::start({}, [this](const HttpRequest&) {
      std::lock_guard lock(mutex_);
      auto reply = HttpReply::json(put_status_, "{}");
      // A redirect back to the target itself: a client that followed it
      // would PUT twice.
      if (put_status_ / 100 == 3) reply.headers.emplace_back("Location", upload_url_ + "-again");
      return reply;
    });
    ASSERT_TRUE(target) << target.error();
    target_ = std::move(*target);
    upload_url_ = target_->url() + "bucket/object";
    fake_->route([this](const HttpRequest& r) { return answer(r); });
  }
  void TearDown() override {
    // Both servers' handlers capture this, so the servers go while the maps and the mutex still
    // exist.
    fake_.reset();
    target_.reset();
    CloudTest::TearDown();
  }

  // Splits the path after the prefix at the first slash: "abc/status" gives id "abc" and what
  // "status". Publish requests are matched before that split because they carry their id in the
  // body. A request that matches no route gives nullopt.
  std::optional<HttpReply> answer(const HttpRequest& r) {
    std::lock_guard lock(mutex_);
    const std::string prefix = "/v1/tessarine/";
    if (!r.target.starts_with(prefix)) return std::nullopt;
    const std::string rest = r.target.substr(prefix.size());
    const auto body = nlohmann::json::parse(r.body.empty() ? "{}" : r.body, nullptr, false);
    const auto apply = [&](const std::string& id, bool active) {
      auto& p = publications_[id];
      // The change is made before lose_reply_ is looked at, so a 503 leaves the publication
      // updated: a first publish answered BUSY still shows revision 1 on the next status request.
      p.revision += 1;
      p.commit = body.value("commit", "");
      p.active = active;
      if (lose_reply_) return HttpReply::json(503, R"({"error":{"code":"BUSY","message":"Try later"}})");
      auto reply = HttpReply::json(200, R"({"revision":)" + std::to_string(p.revision) + "}");
      reply.delay = publish_delay_;
      return reply;
    };
    if (r.method == "POST" && (rest == "publish" || rest == "publish-shared")) {
      publish_bodies_.push_back(r.body);
      return apply(body.value("id", ""), true);
    }
    const auto slash = rest.find('/');
    const std::string id = rest.substr(0, slash);
    const std::string what = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (r.method == "GET" && what == "status") {
      // operator[] adds an entry for an unknown id, so its status is revision 0, inactive and an
      // empty commit rather than an error.
      const auto& p = publications_[id];
      return HttpReply::json(200, nlohmann::json{{"commit", p.commit}, {"revision", p.revision}, {"active", p.active}}.dump());
    }
    if (r.method == "POST" && what == "revoke") return apply(id, false);
    if (r.method == "POST" && what == "assets") {
      const std::string digest = body.value("digest", "");
      // A digest in ready_ wins over upload_reply_. Neither an upload nor a verify adds to ready_,
      // so a test has to fill it itself.
      if (ready_.contains(digest)) return HttpReply::json(200, R"({"ready":true})");
      if (!upload_reply_.empty()) return HttpReply::json(200, upload_reply_);
      return HttpReply::json(200, nlohmann::json{{"ready", false}, {"upload", upload_url_}}.dump());
    }
    if (r.method == "POST" && what == "verify") {
      if (verify_status_ != 200)
        return HttpReply::json(verify_status_, R"({"error":{"code":"NOT_FOUND","message":"The upload is missing"}})");
      return HttpReply::json(200, "{}");
    }
    return std::nullopt;
  }

  publishing::Request request(publishing::Action action, std::optional<publishing::Job> job = std::nullopt) {
    if (!client_) client_ = signed_in(fake_->issue());
    return publishing::Request{*client_, store_, action, "share-test", kViewer, std::nullopt, std::move(job)};
  }
  publishing::Outcome run(publishing::Request r) {
    return cloud::testing::run_job<publishing::Outcome>([&] { return publishing::share(r); });
  }
  publishing::Job job(std::vector<publishing::Upload> uploads) {
    publishing::Job out;
    out.manifest.version = 1;
    out.manifest.deck = deck_model::Deck::new_("Published");
    out.uploads = std::move(uploads);
    return out;
  }
  std::optional<publishing::Binding> binding(const std::string& key = "share-test") {
    // load gives a result around an optional: a failed load is reported as a test failure, while a
    // binding that isn't there comes back as nullopt with no failure.
    auto loaded = publishing::Binding::load(*store_, key);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? *loaded : std::nullopt;
  }
  std::vector<std::string> cloud_calls() {
    std::vector<std::string> out;
    for (const auto& s : fake_->requests(tsr_cloud_client::testing::Side::Cloud))
      if (s.request.target.starts_with("/v1/tessarine/"))
        out.push_back(s.request.method + " " + s.request.target.substr(14));
    return out;
  }

  std::mutex mutex_;
  std::map<std::string, Publication> publications_;
  std::set<std::string> ready_;
  std::vector<std::string> publish_bodies_;
  std::string upload_reply_;
  unsigned put_status_ = 200;
  unsigned verify_status_ = 200;
  bool lose_reply_ = false;
  std::chrono::milliseconds publish_delay_{0};
  std::string upload_url_;
  std::unique_ptr<net::testing::HttpServer> target_;
  std::optional<cloud::Cloud> client_;
};

// ---- The frame system

inline constexpr const char* kPlainDeck = "# One\n\nHello\n";

class PublishingCommand : public PublishingFlow {
 protected:
  void SetUp() override {
    PublishingFlow::SetUp();
    folder_ = std::filesystem::path(::testing::TempDir()) / "tsr-publishing-command";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }

  struct World : present_test::DeckWorld {
    // Held outside the ECS world and passed to the command system in each frame, so work begun in
    // one frame can be picked up in a later one.
    publishing::CommandState state;
    World() : DeckWorld(kPlainDeck) {
      world.add_message<Command>();
      world.init_resource<deck_runtime::assets::ResolvedSlideImages>();
      world.init_resource<tessarine::menu::PublicationMenu>();
      // The origin ends in two slashes, while the window test expects a link with one before
      // "?document=", so the link code has to trim it.
      world.insert_resource(publishing::ViewerOrigin{kViewer});
      world.insert_resource(tessarine::agent::session::State{});
    }
    tessarine::agent::session::State& agent() { return *world.get_resource<tessarine::agent::session::State>(); }
    void frame() {
      // The system runs before update_messages, so a command written by send is read in the same
      // frame.
      publishing::command(world, ecs::Local<publishing::CommandState>(state));
      world.update_messages();
    }
    void send(Kind kind) {
      world.write_message(Command(kind));
      frame();
    }
    std::string status() { return studio()->status + (studio()->status_error ? " (error)" : ""); }
    const tessarine::menu::PublicationMenu& menu() { return *world.get_resource<tessarine::menu::PublicationMenu>(); }
    // Steps frames until done holds, checking before the first one, and gives up after 30 seconds.
    // The 2 ms sleep leaves time for work outside this thread.
    bool until(const std::function<bool()>& done) {
      const auto end = std::chrono::steady_clock::now() + 30s;
      while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        frame();
        std::this_thread::sleep_for(2ms);
      }
      return true;
    }
    // Saved as a native file with this document id.
    void save_as(const std::filesystem::path& path, std::string id = "doc-1") {
      std::ofstream(path) << "tessarine";
      studio()->path = path;
      studio().media.document_id = std::move(id);
    }
  };

  // Gives the agent the client, the keyring and an account whose id is kAccount, the id the window
  // test computes the publication key from.
  void sign_in(World& w) {
    if (!client_) client_ = signed_in(fake_->issue());
    w.agent().cloud = *client_;
    w.agent().store = store_;
    cloud::Account account;
    account.account = cloud::AccountIdentity{*common::Uuid::parse(kAccount), "Ann"};
    w.agent().account = account;
  }

  std::filesystem::path folder_;
};

}  // namespace publishing_test
