#include <gtest/gtest.h>

#include "cloud_fixture.hpp"
#include "common/base64.hpp"

namespace tsr_cloud_client::cloud::testing {
namespace {

constexpr std::string_view kRule =
    "Vandrel service URLs must be HTTPS origins or local loopback origins";
constexpr std::string_view kBadSeed = "Invalid Tessarine Cloud signing configuration";

class CloudConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) unsetenv(v);
    setenv("TESSARINE_CLOUD_SIGNING_SEED",
           tsr_cloud_client::testing::seed_text(test_seed()).c_str(), 1);
  }
  void TearDown() override {
    for (const char* v : kVariables) unsetenv(v);
  }
  // A deployment as one would be built in.
  static Options deployed() {
    Options o;
    o.deployment = {"https://cloud.example.com", "https://auth.example.com/",
                    "sb_publishable_example"};
    o.store = std::make_shared<MemoryStore>();
    return o;
  }
};

TEST_F(CloudConfig, ThisBuildHasNoDeploymentValues) {
  const Deployment d = build_deployment();
  EXPECT_EQ(d.cloud_url, "");
  EXPECT_EQ(d.auth_url, "");
  EXPECT_EQ(d.publishable_key, "");
  EXPECT_EQ(Cloud::create().error(),
            "Set TESSARINE_CLOUD_URL: this build has no default Vandrel Cloud server");
  // An empty variable is no variable.
  setenv("TESSARINE_CLOUD_URL", "", 1);
  EXPECT_EQ(Cloud::create().error(),
            "Set TESSARINE_CLOUD_URL: this build has no default Vandrel Cloud server");
}

TEST_F(CloudConfig, TheOriginRule) {
  struct Case {
    std::string_view url;
    std::expected<std::string, std::string> want;
  };
  const auto rule = std::unexpected(std::string(kRule));
  const Case cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
      {"http://localhost", "http://localhost/"},
      {"http://localhost:3000/", "http://localhost:3000/"},
      {"http://[::1]:9000", "http://[::1]:9000/"},
      {"http://[::1]", "http://[::1]/"},
      {"HTTPS://Cloud.Example.COM:443", "https://cloud.example.com/"},
      {"https://cloud.example.com:8443/", "https://cloud.example.com:8443/"},
      {"http://192.168.1.2", rule},
      {"http://192.168.1.2:8080/", rule},
      {"http://example.com", rule},
      {"https://cloud.example.com/v1", rule},
      {"https://cloud.example.com/?q=1", rule},
      {"https://cloud.example.com/#top", rule},
      {"https://user@cloud.example.com/", rule},
      {"https://user:secret@cloud.example.com/", rule},
      {"ftp://cloud.example.com/", rule},
      {"not a url", std::unexpected(std::string("Invalid Vandrel service URL"))},
      {"https://", std::unexpected(std::string("Invalid Vandrel service URL"))},
  };
  for (const auto& c : cases) EXPECT_EQ(origin(c.url), c.want) << c.url;
}

TEST_F(CloudConfig, DefaultsApplyOnlyToTheirOwnDeployment) {
  {
    auto cloud = Cloud::create(deployed());
    ASSERT_TRUE(cloud.has_value()) << cloud.error();
    EXPECT_EQ(cloud->cloud_origin(), "https://cloud.example.com/");
    EXPECT_EQ(cloud->auth_origin(), "https://auth.example.com/");
    EXPECT_EQ(cloud->credential_id(), "https://auth.example.com/|https://cloud.example.com/");
    EXPECT_EQ(cloud->pending_id(), "https://auth.example.com/|https://cloud.example.com/|pkce");
  }
  // Empty variables count as unset.
  setenv("TESSARINE_CLOUD_URL", "", 1);
  setenv("TESSARINE_SUPABASE_URL", "", 1);
  setenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY", "", 1);
  EXPECT_TRUE(Cloud::create(deployed()).has_value());
  // A form that normalises to the default is the default.
  setenv("TESSARINE_CLOUD_URL", "HTTPS://cloud.example.com:443/", 1);
  EXPECT_TRUE(Cloud::create(deployed()).has_value());

  setenv("TESSARINE_CLOUD_URL", "http://127.0.0.1:8080", 1);
  EXPECT_EQ(Cloud::create(deployed()).error(),
            "Set TESSARINE_SUPABASE_URL for this custom Vandrel Cloud server");
  unsetenv("TESSARINE_CLOUD_URL");
  setenv("TESSARINE_SUPABASE_URL", "http://127.0.0.1:54321", 1);
  EXPECT_EQ(Cloud::create(deployed()).error(),
            "Set TESSARINE_SUPABASE_PUBLISHABLE_KEY for this custom Supabase project");
  setenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY", "sb_publishable_local", 1);
  auto local = Cloud::create(deployed());
  ASSERT_TRUE(local.has_value()) << local.error();
  EXPECT_EQ(local->auth_origin(), "http://127.0.0.1:54321/");
  // A URL that breaks the rule fails the whole configuration.
  setenv("TESSARINE_CLOUD_URL", "http://192.168.1.2", 1);
  EXPECT_EQ(Cloud::create(deployed()).error(), kRule);
}

TEST_F(CloudConfig, TheSigningSeedMustBe32Bytes) {
  struct Case {
    std::optional<std::string> seed;
    bool ok;
  };
  const auto bytes = [](std::size_t n) { return common::base64_encode(std::string(n, '\x5a')); };
  const Case cases[] = {
      {std::nullopt, false}, {"", false},        {"not base64 at all!", false},
      {bytes(31), false},    {bytes(33), false}, {bytes(32), true},
  };
  for (const auto& c : cases) {
    if (c.seed) {
      setenv("TESSARINE_CLOUD_SIGNING_SEED", c.seed->c_str(), 1);
    } else {
      unsetenv("TESSARINE_CLOUD_SIGNING_SEED");
    }
    auto cloud = Cloud::create(deployed());
    EXPECT_EQ(cloud.has_value(), c.ok) << c.seed.value_or("(unset)");
    if (!c.ok && !cloud) {
      EXPECT_EQ(cloud.error(), kBadSeed) << c.seed.value_or("(unset)");
    }
  }
}

TEST_F(CloudConfig, LongTimeLimitsForVerifyPathsOnly) {
  struct Case {
    std::string_view path;
    bool stream;
    TimeLimit want;
  };
  const Case cases[] = {
      {"/v1/tessarine/publications/x/verify", false, TimeLimit::Verify},
      {"/shared/tessarine/sync/doc/verify", false, TimeLimit::Verify},
      {"/v1/tessarine/publications/x/verify", true, TimeLimit::Overall},
      {"/v1/tessarine/publications/x", false, TimeLimit::Request},
      {"/v1/other/verify", false, TimeLimit::Request},
      {"/shared/tessarine/live/verify", false, TimeLimit::Request},
      {"/v1/tessarine/verify/more", false, TimeLimit::Request},
      {"/v1/me", false, TimeLimit::Request},
      {"/v1/agent/runs/1/messages", true, TimeLimit::Overall},
  };
  for (const auto& c : cases)
    EXPECT_EQ(time_limit(c.path, c.stream), c.want) << c.path << " " << c.stream;
}

TEST_F(CloudConfig, RelayUrlsAndRoomLinks) {
  auto https = Cloud::create(deployed());
  ASSERT_TRUE(https.has_value());
  EXPECT_EQ(https->socket_url("shared/tessarine/live/1/host/ws", "t k+/", "host"),
            "wss://cloud.example.com/shared/tessarine/live/1/host/ws?ticket=t+k%2B%2F&kind=host");
  EXPECT_EQ(https->socket_url("relay?doc=a", "abc", "chat"),
            "wss://cloud.example.com/relay?doc=a&ticket=abc&kind=chat");
  const auto room = *common::Uuid::parse("67E55044-10B1-426F-9247-BB680E5FE0C8");
  EXPECT_EQ(https->remote_link(room),
            "https://cloud.example.com/shared/tessarine/live/67e55044-10b1-426f-9247-bb680e5fe0c8");

  setenv("TESSARINE_CLOUD_URL", "http://127.0.0.1:8080", 1);
  setenv("TESSARINE_SUPABASE_URL", "http://127.0.0.1:54321", 1);
  setenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY", "k", 1);
  auto loopback = Cloud::create(deployed());
  ASSERT_TRUE(loopback.has_value());
  EXPECT_EQ(loopback->socket_url("v1/sync/ws", "x", "document"),
            "ws://127.0.0.1:8080/v1/sync/ws?ticket=x&kind=document");
}

}  // namespace
}  // namespace tsr_cloud_client::cloud::testing
