// A presented three-slide deck with builds, signed in to a loopback Vandrel
// Cloud whose live-room endpoints the test answers, and a host socket on a
// test relay behind the same origin: the world the live room's tests drive.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud_fixture.hpp"
#include "net/testing/ws_server.hpp"
#include "origin.hpp"
#include "presenting_world.hpp"
#include "tessarine/agent/live.hpp"
#include "tessarine/agent/session.hpp"

namespace live_test {

using namespace std::chrono_literals;
namespace live = tessarine::agent::live;
namespace cloud = tsr_cloud_client::cloud;
using net::testing::HttpReply;
using net::testing::HttpRequest;
using tsr_sync_protocol::live::LiveHostMsg;
using tsr_sync_protocol::live::LiveServerMsg;

// Three slides: two list builds, none, three list builds.
inline constexpr const char* kDeck = R"md(# One

:: animate-in: "(0.50;fade)", type: one
- First
- Second

--- :: background: "#203040"

## Two

Plain

--- :: background: "#40a040"

## Three

:: animate-in: "(0.50;fade)", type: one
- A
- B
- C
)md";

inline constexpr const char* kRoomId = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";

// The relay's side of the host sockets: every message it received, and
// what it answers to each (an empty optional closes the connection).
struct Relay {
  using Answer = std::function<std::vector<std::optional<LiveServerMsg>>(const LiveHostMsg&)>;
  // serve(), messages() and set_answer() each hold this lock while they touch the fields below. A
  // test that reads connections directly should take it too.
  mutable std::mutex mutex;
  std::vector<LiveHostMsg> received;
  std::size_t connections = 0;
  Answer answer;

  // Returns a copy, so a test can go through the list while the sockets keep adding to it.
  std::vector<LiveHostMsg> messages() const {
    std::lock_guard lock(mutex);
    return received;
  }
  // The answer is later called with the mutex held, so it must not call messages() or set_answer()
  // itself: std::mutex is not recursive and the relay would deadlock.
  void set_answer(Answer a) {
    std::lock_guard lock(mutex);
    answer = std::move(a);
  }
  // Welcome for every Hello, nothing else.
  static Answer welcome(std::uint32_t guests = 0, std::vector<std::uint64_t> pictures = {}) {
    return [guests, pictures](const LiveHostMsg& m) -> std::vector<std::optional<LiveServerMsg>> {
      // Every other message gets an empty list, which sends nothing and keeps the connection open.
      // That differs from a list holding an empty optional, which closes it.
      if (std::holds_alternative<LiveHostMsg::Hello>(m.msg))
        return {LiveServerMsg{LiveServerMsg::Welcome{0, guests, pictures}}};
      return {};
    };
  }
};

// The predicate runs before the deadline is looked at, so it is tried at least once even with a
// zero bound, and a slow predicate can overrun the bound.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds bound = 20s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The fake drawing: eight bytes of the key's own picture.
inline live::pictures::MakeDraw fake_draw() {
  return [](const std::vector<deck_comp::ImageData>&) -> std::expected<live::pictures::Draw, std::string> {
    return live::pictures::Draw([](const deck_model::Slide& slide) -> live::pictures::Rendered {
      const std::uint64_t key = live::pictures::key(slide);
      live::pictures::Bytes out(8);
      // Lowest byte first: a key of 0x0102 gives 02 01 00 00 00 00 00 00. A test can thus tell
      // from the bytes which slide was drawn.
      for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(key >> (8 * i));
      return out;
    });
  };
}

struct LiveWorld : present_test::DeckWorld {
  // Lives as long as the world and is lent to live::drive each frame, so what it holds carries
  // over from one frame to the next.
  tessarine::editor::clipboard::Clipboard clipboard;

  LiveWorld() : DeckWorld(kDeck) {
    world.insert_resource(ecs::Time{});
    world.insert_resource(tessarine::agent::session::State{});
    world.insert_resource(live::pictures::Drawing{fake_draw()});
    world.insert(document, live::LiveRemote{});
  }
  deck_runtime::present::PresentInput& input() { return world.init_resource<deck_runtime::present::PresentInput>(); }
  // A failed ASSERT leaves only this function, not the test that called it.
  void present() {
    ASSERT_TRUE(tessarine::engine::start_presentation(world, 0, nullptr));
    run_player();
  }
  // The presentation's driver (unless told not to), then the live room's.
  void frame(bool presentation = true) {
    if (presentation && presenting()) {
      auto& keys = *world.get_resource<window::KeyCodeInput>();
      // Keys are let go before the presentation's driver runs, so one that a test presses on this
      // resource ahead of frame() is not held when present_drive looks.
      keys.clear();
      keys.release_all();
      tessarine::engine::present_drive(world);
    }
    live::drive(world, ecs::Local<tessarine::editor::clipboard::Clipboard>(clipboard));
  }
  // Frames do not move the world's clock, so anything timed by it waits for this call.
  void advance(double seconds) {
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(seconds)));
  }
  double now() { return world.get_resource<ecs::Time>()->elapsed_secs(); }
  // Bypasses change detection, so a test that looks at the component does not mark it as changed.
  live::LiveRemote& remote() { return world.get_mut<live::LiveRemote>(document)->bypass_change_detection(); }
  std::string label() { return presenting() ? presenting()->remote.status : std::string("(not presenting)"); }
  // Only sets the request; a later frame() has to act on it. It needs a running presentation, as
  // presenting() is dereferenced without a check.
  void press() { presenting()->remote.request = true; }
  void sign_in(cloud::Cloud client) {
    auto& state = *world.get_resource<tessarine::agent::session::State>();
    cloud::Account account;
    account.account = cloud::AccountIdentity{*common::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"), "Ann"};
    state.account = account;
    state.cloud = std::move(client);
  }
  // Frames until pred holds (real time passes; the world's clock does not).
  bool until(const std::function<bool()>& pred, bool presentation = true) {
    // A frame comes before each check, so the predicate sees that frame's result. One that needs
    // the world's clock to move must call advance() itself, or it fails after 20 s.
    return eventually([&] {
      frame(presentation);
      return pred();
    });
  }
};

// The fake cloud's live-room endpoints, the relay, and one origin in front.
class LiveRoomTest : public tsr_cloud_client::cloud::testing::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    net::testing::ServerOptions options;
    options.lifetime = std::chrono::seconds(300);
    // The order of the starts matters: the origin needs the relay's port and the fake cloud's
    // address, and the variable set below needs the origin's. The handler holds its own share of
    // the relay.
    auto server = net::testing::WsServer::start(
        options, [relay = relay_](net::testing::Connection& c) { return serve(relay, c); });
    ASSERT_TRUE(server.has_value()) << server.error();
    server_ = std::move(*server);
    auto origin = tsr_sync_ui::testing::Origin::start(tsr_sync_ui::testing::port_of(fake_->cloud_url()),
                                                      server_->port());
    ASSERT_TRUE(origin.has_value()) << origin.error();
    origin_ = std::move(*origin);
    setenv("TESSARINE_CLOUD_URL", origin_->url().c_str(), 1);
    fake_->route([this](const HttpRequest& r) { return answer(r); });
  }
  // The fake cloud answers on its own thread through this fixture's
  // members, so it stops before they go.
  void TearDown() override {
    fake_.reset();
    // The origin goes before the relay server it forwards to, the reverse of the order in SetUp.
    origin_.reset();
    server_.reset();
    CloudTest::TearDown();
  }

  // A coroutine, so it takes the shared pointer by value: its frame then owns a share for as long
  // as the connection runs.
  static net::Task serve(std::shared_ptr<Relay> relay, net::testing::Connection& c) {
    {
      // The block ends the lock before the first co_await; a std::mutex must not stay held while
      // the coroutine is suspended.
      std::lock_guard lock(relay->mutex);
      relay->connections += 1;
    }
    for (;;) {
      // The 60 s are counted afresh for each frame, so they limit silence, not the whole
      // connection.
      auto f = co_await c.read_frame(net::Clock::now() + 60s);
      if (!f || f->opcode == net::testing::Close) co_return;
      if (f->opcode != net::testing::Binary) continue;
      auto decoded = tsr_sync_protocol::decode<LiveHostMsg>(f->payload);
      if (!decoded) co_return;
      std::vector<std::optional<LiveServerMsg>> replies;
      {
        // Recording and choosing the replies happen under one lock. Once a test sees a message in
        // messages(), its replies are settled, and a new answer counts from the next message on.
        std::lock_guard lock(relay->mutex);
        relay->received.push_back(*decoded);
        if (relay->answer) replies = relay->answer(*decoded);
      }
      for (const auto& reply : replies) {
        // Replies after an empty optional are not sent: Welcome, empty, Welcome sends one Welcome
        // and then the close.
        if (!reply) {
          co_await c.send(net::testing::Close, {});
          co_return;
        }
        const auto bytes = *reply->encode();
        co_await c.send(net::testing::Binary, bytes);
      }
    }
  }

  std::optional<HttpReply> answer(const HttpRequest& r) {
    std::lock_guard lock(mutex_);
    const std::string room = "/shared/tessarine/live/" + room_id_;
    const auto json = [](unsigned status, std::string body) {
      HttpReply reply;
      reply.status = status;
      reply.headers = {{"content-type", "application/json"}};
      reply.body = std::move(body);
      return reply;
    };
    if (r.method == "POST" && r.target == "/shared/tessarine/live") {
      room_bodies_.push_back(r.body);
      auto reply = json(200, room_reply_);
      // The wait is handed over with the reply instead of slept here, where the lock would block
      // the counters too.
      reply.delay = room_delay_;
      return reply;
    }
    if (r.method == "POST" && r.target == room + "/tickets") {
      ++tickets_;
      return json(ticket_status_, ticket_reply_);
    }
    if (r.method == "DELETE" && r.target == room + "/host") {
      ++deletes_;
      return json(200, "{}");
    }
    return std::nullopt;
  }

  cloud::Cloud client() { return signed_in(fake_->issue()); }

  // Presenting, signed in, a room created and the host welcomed.
  void open_room(LiveWorld& w, Relay::Answer answer = Relay::welcome()) {
    // Set before anything connects, so that the first Hello already meets this answer.
    relay_->set_answer(std::move(answer));
    w.present();
    w.sign_in(client());
    w.frame();
    w.press();
    ASSERT_TRUE(w.until([&] {
      const auto* connected = std::get_if<live::Link::Connected>(&w.remote().link.state);
      return connected != nullptr && connected->open;
    })) << w.label();
  }

  // Counts requests as they arrive, so a room whose reply is still delayed by room_delay_ is
  // included.
  std::size_t room_posts() {
    std::lock_guard lock(mutex_);
    return room_bodies_.size();
  }
  std::size_t deletes() {
    std::lock_guard lock(mutex_);
    return deletes_;
  }
  std::size_t tickets() {
    std::lock_guard lock(mutex_);
    return tickets_;
  }

  std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
  std::unique_ptr<net::testing::WsServer> server_;
  std::unique_ptr<tsr_sync_ui::testing::Origin> origin_;
  // answer() reads and writes the fields below under this lock; hold it to change one while
  // requests may be arriving.
  std::mutex mutex_;
  std::string room_id_ = kRoomId;
  // Built from kRoomId, not from room_id_: a test that wants another room has to change both, or
  // the paths matched in answer() no longer fit the id the client was given.
  std::string room_reply_ = std::string(R"({"code":"482913","id":")") + kRoomId + R"(","supports_socket":true})";
  std::chrono::milliseconds room_delay_{0};
  unsigned ticket_status_ = 200;
  std::string ticket_reply_ = R"({"ticket":"t-1"})";
  std::vector<std::string> room_bodies_;
  std::size_t tickets_ = 0;
  std::size_t deletes_ = 0;
};

}  // namespace live_test
