// What the session tests share: a fake cloud with a ticket route and the
// test relay behind one loopback origin, a signed-in cloud client on it,
// and waiting on the network runtime without a clock in the assertions.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "net/asio.hpp"
#include "origin.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_cloud_client/testing/fake_cloud.hpp"
#include "tsr_sync_transport/socket.hpp"
#include "tsr_sync_transport/testing/relay.hpp"

namespace tsr_sync_ui::testing {

using namespace std::chrono_literals;
using tsr_cloud_client::cloud::Cloud;
using tsr_cloud_client::testing::FakeCloud;
using tsr_cloud_client::testing::MemoryStore;
using tsr_sync_protocol::Member;
using tsr_sync_protocol::Role;
using tsr_sync_transport::testing::Relay;
using tsr_sync_transport::testing::RelayAccount;

inline constexpr const char* kVariables[] = {"TESSARINE_CLOUD_URL", "TESSARINE_SUPABASE_URL",
                                             "TESSARINE_SUPABASE_PUBLISHABLE_KEY",
                                             "TESSARINE_CLOUD_SIGNING_SEED"};

inline std::vector<std::uint8_t> test_seed() {
  std::vector<std::uint8_t> seed(32);
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(5 * i + 1);
  return seed;
}

inline common::Uuid uuid(std::string_view text) { return *common::Uuid::parse(text); }

// Polls until pred holds; false when it never did within the bound (a hang
// guard, not a speed check).
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds bound = 20s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

template <class T>
T run_job(std::function<net::Awaitable<T>()> make) {
  std::promise<T> promise;
  auto result = promise.get_future();
  tsr_cloud_client::runtime::spawn([&]() -> net::Task { promise.set_value(co_await make()); });
  if (result.wait_for(60s) != std::future_status::ready) std::abort();
  return result.get();
}

// The reply of the ticket route: the ticket is the account's relay ticket.
struct TicketRoute {
  std::mutex mutex;
  unsigned status = 200;
  std::string body;
  std::vector<std::string> targets;
  // Per access token, the ticket of that account's relay connection
  // (overrides `body` with a plain ticket reply).
  std::map<std::string, std::string> tickets;
  bool checkpoints = false;
};

class SessionTest : public ::testing::Test {
 protected:
  // Accounts the relay knows, by ticket.
  virtual std::vector<RelayAccount> accounts() { return {}; }
  virtual bool hold_acks() { return false; }

  void SetUp() override {
    for (const char* v : kVariables) unsetenv(v);
    auto fake = FakeCloud::start({test_seed()});
    ASSERT_TRUE(fake) << fake.error();
    fake_ = std::move(*fake);
    tsr_sync_transport::testing::RelayOptions options;
    options.accounts = accounts();
    options.hold_acks = hold_acks();
    auto relay = Relay::start(std::move(options));
    ASSERT_TRUE(relay) << relay.error();
    relay_ = std::move(*relay);
    auto origin = Origin::start(port_of(fake_->cloud_url()), relay_->server().port());
    ASSERT_TRUE(origin) << origin.error();
    origin_ = std::move(*origin);
    route_ = std::make_shared<TicketRoute>();
    auto route = route_;
    fake_->route(
        [route](const net::testing::HttpRequest& r) -> std::optional<net::testing::HttpReply> {
          if (r.method != "POST" || r.target.find("/tickets?kind=") == std::string::npos)
            return std::nullopt;
          std::lock_guard lock(route->mutex);
          route->targets.push_back(r.target);
          const std::string bearer(r.header("authorization").value_or(""));
          for (const auto& [token, ticket] : route->tickets)
            if (bearer == "Bearer " + token)
              return net::testing::HttpReply::json(
                  200, "{\"ticket\":\"" + ticket + "\"" +
                           (route->checkpoints ? ",\"checkpoints\":true" : "") + "}");
          return net::testing::HttpReply::json(route->status, route->body);
        });
    setenv("TESSARINE_CLOUD_URL", origin_->url().c_str(), 1);
    setenv("TESSARINE_SUPABASE_URL", fake_->auth_url().c_str(), 1);
    setenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY", fake_->publishable_key().c_str(), 1);
    setenv("TESSARINE_CLOUD_SIGNING_SEED",
           tsr_cloud_client::testing::seed_text(test_seed()).c_str(), 1);
    store_ = std::make_shared<MemoryStore>();
  }
  // A fixture's own routes answer on the fake cloud's thread through the
  // fixture's members, which go before this base's: the cloud stops first.
  void TearDown() override {
    fake_.reset();
    for (const char* v : kVariables) unsetenv(v);
  }

  void answer(unsigned status, std::string body) {
    std::lock_guard lock(route_->mutex);
    route_->status = status;
    route_->body = std::move(body);
  }
  void answer_ticket(std::string_view ticket, bool checkpoints = false) {
    answer(200, std::string("{\"ticket\":\"") + std::string(ticket) + "\"" +
                    (checkpoints ? ",\"checkpoints\":true" : "") + "}");
  }

  tsr_cloud_client::cloud::Options options() {
    tsr_cloud_client::cloud::Options o;
    o.deployment = {};
    o.store = store_;
    o.timeouts.request = 10s;
    o.timeouts.connect = 10s;
    o.timeouts.auth = 10s;
    return o;
  }
  Cloud signed_out() {
    auto cloud = Cloud::create(options());
    EXPECT_TRUE(cloud) << cloud.error();
    return std::move(*cloud);
  }
  // Signed in; with a ticket, the ticket route answers this session with it.
  Cloud signed_in(std::optional<std::string> ticket = std::nullopt) {
    Cloud cloud = signed_out();
    const auto tokens = fake_->issue();
    if (ticket) {
      std::lock_guard lock(route_->mutex);
      route_->tickets[tokens.access_token] = *ticket;
    }
    EXPECT_TRUE(store_->save(cloud.credential_id(), tokens.to_json()));
    auto restored = run_job<std::expected<bool, std::string>>([&] { return cloud.restore(); });
    EXPECT_EQ(restored, true);
    return cloud;
  }

  std::unique_ptr<FakeCloud> fake_;
  std::unique_ptr<Relay> relay_;
  std::unique_ptr<Origin> origin_;
  std::shared_ptr<TicketRoute> route_;
  std::shared_ptr<MemoryStore> store_;
};

// A wake callback that counts its calls.
struct WakeCounter {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  tsr_sync_transport::Wake wake() const {
    auto c = calls;
    return std::make_shared<const std::function<void()>>([c] { ++*c; });
  }
  int count() const { return calls->load(); }
};

}  // namespace tsr_sync_ui::testing
