// What the cloud tests share: the four variables set for a fake cloud, a
// client with short limits over an in-memory store, and running a job on
// the cloud runtime until its result arrives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>

#include "net/asio.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_cloud_client/testing/fake_cloud.hpp"

namespace tsr_cloud_client::cloud::testing {

using namespace std::chrono_literals;
using tsr_cloud_client::testing::FakeCloud;
using tsr_cloud_client::testing::MemoryStore;
using tsr_cloud_client::testing::Side;

inline constexpr const char* kVariables[] = {"TESSARINE_CLOUD_URL", "TESSARINE_SUPABASE_URL",
                                             "TESSARINE_SUPABASE_PUBLISHABLE_KEY",
                                             "TESSARINE_CLOUD_SIGNING_SEED"};

inline std::vector<std::uint8_t> test_seed() {
  std::vector<std::uint8_t> seed(32);
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(7 * i + 3);
  return seed;
}

template <class T>
T run_job(std::function<net::Awaitable<T>()> make) {
  std::promise<T> promise;
  auto result = promise.get_future();
  runtime::spawn([&]() -> net::Task { promise.set_value(co_await make()); });
  if (result.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "the job did not finish";
    std::abort();
  }
  return result.get();
}

class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) unsetenv(v);
    auto fake = FakeCloud::start({test_seed()});
    ASSERT_TRUE(fake.has_value()) << fake.error();
    fake_ = std::move(*fake);
    setenv("TESSARINE_CLOUD_URL", fake_->cloud_url().c_str(), 1);
    setenv("TESSARINE_SUPABASE_URL", fake_->auth_url().c_str(), 1);
    setenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY", fake_->publishable_key().c_str(), 1);
    setenv("TESSARINE_CLOUD_SIGNING_SEED",
           tsr_cloud_client::testing::seed_text(test_seed()).c_str(), 1);
    store_ = std::make_shared<MemoryStore>();
  }
  void TearDown() override {
    for (const char* v : kVariables) unsetenv(v);
  }

  Options options() {
    Options o;
    o.deployment = {};
    o.store = store_;
    // Shorter than the real limits, long enough for a loaded machine; the
    // time-out tests set their own. A stream may carry a 64 MiB result,
    // which takes a sanitized build under load well over 20 seconds.
    o.timeouts.request = 10s;
    o.timeouts.verify = 10s;
    o.timeouts.auth = 10s;
    o.timeouts.overall = 120s;
    o.timeouts.connect = 10s;
    return o;
  }
  Cloud make(std::optional<Options> with = std::nullopt) {
    auto cloud = Cloud::create(with ? *with : options());
    EXPECT_TRUE(cloud.has_value()) << cloud.error();
    return std::move(*cloud);
  }
  // A client whose session is tokens, put there the way a start finds it.
  Cloud signed_in(const Tokens& tokens, std::optional<Options> with = std::nullopt) {
    Cloud cloud = make(std::move(with));
    EXPECT_TRUE(store_->save(cloud.credential_id(), tokens.to_json()).has_value());
    auto restored = run_job<std::expected<bool, std::string>>([&] { return cloud.restore(); });
    EXPECT_EQ(restored, true);
    return cloud;
  }
  // Every cloud request the fake saw had a signature that verified.
  void expect_all_signed() {
    for (const auto& s : fake_->requests(Side::Cloud))
      EXPECT_TRUE(s.signature_ok) << s.request.method << " " << s.request.target << ": " << s.why;
    for (const auto& s : fake_->requests(Side::Auth)) EXPECT_EQ(s.why, "") << s.request.target;
  }

  std::unique_ptr<FakeCloud> fake_;
  std::shared_ptr<MemoryStore> store_;
};

// The body of a response as a text, or the error.
inline net::Awaitable<std::expected<std::string, std::string>> read_reply(
    net::Awaitable<std::expected<Response, std::string>> pending) {
  auto response = co_await std::move(pending);
  if (!response) co_return std::unexpected(response.error());
  co_return co_await body(*response, kMaxJsonBytes);
}

}  // namespace tsr_cloud_client::cloud::testing
