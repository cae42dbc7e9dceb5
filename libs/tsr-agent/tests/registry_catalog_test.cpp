// The ACP Registry catalogue: reading the index, the entry queries, web
// links, and fetching over HTTPS from a loopback registry of ours whose
// certificate is made at test time.
// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/asio.hpp"
#include "net/testing/http_server.hpp"
#include "net/tls.hpp"
#include "run_job.hpp"
#include "tsr_agent/registry_catalog.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tsr_agent::registry;
using nlohmann::json;
using net::testing::HttpReply;
using net::testing::HttpRequest;
using net::testing::HttpServer;
using net::testing::TestCa;

using tsr_agent_test::run_job;

json agent(std::string id, std::string name, std::string version = "1.0.0") {
  return {{"id", id},
          {"name", name},
          {"version", version},
          {"description", "An agent"},
          {"distribution", {{"npx", {{"package", "pkg"}}}}}};
}

std::string index_text(const json& agents, std::string version = "1.0.0") {
  return json{{"version", version}, {"agents", agents}}.dump();
}

std::vector<std::string> ids(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

TEST(RegistryCatalog, FormatVersions) {
  struct Case {
    std::string version;
    bool read;
  };
  const Case cases[] = {{"1.0.0", true}, {"1.9", true}, {"2.0.0", false}, {"1", false}, {"v1.0", false}};
  for (const auto& c : cases) {
    auto got = parse_catalog(index_text(json::array({agent("a", "A")}), c.version));
    if (c.read) {
      ASSERT_TRUE(got.has_value()) << c.version << ": " << got.error();
      EXPECT_EQ(ids(*got), std::vector<std::string>{"a"});
    } else {
      EXPECT_EQ(got.error(), kUnsupportedFormat) << c.version;
    }
  }
}

TEST(RegistryCatalog, UntrustedEntriesVanish) {
  const json dropped = json::array({agent("Upper", "x"), agent("", "x"), agent(std::string(101, 'a'), "x"),
                                    agent("two", "x", "1.2"), agent("beta", "x", "1.2.3-beta"),
                                    agent("blank", " \t\u3000 ")});
  EXPECT_EQ(parse_catalog(index_text(dropped)).error(), kNoAgents);
  EXPECT_EQ(parse_catalog(index_text(json::array())).error(), kNoAgents);

  json mixed = dropped;
  mixed.push_back(agent(std::string(100, 'a'), "Longest"));
  mixed.push_back(agent("ok-1", "Fine", "01.002.0"));
  auto got = parse_catalog(index_text(mixed));
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(ids(*got), (std::vector<std::string>{"ok-1", std::string(100, 'a')}));
}

TEST(RegistryCatalog, SortsByLowercaseNameAndKeepsOneEntryPerId) {
  const json agents = json::array({agent("zeta", "Zeta"), agent("dup", "beta"), agent("alpha", "alpha"),
                                   agent("dup", "Aardvark"), agent("case-a", "Gamma"), agent("case-b", "gamma"),
                                   agent("tie", "Same"), agent("tie", "same")});
  auto got = parse_catalog(index_text(agents));
  ASSERT_TRUE(got.has_value()) << got.error();
  // "Aardvark" sorts before "beta", so that one "dup" stays; of the two
  // "tie" names equal in lowercase the earlier stays.
  EXPECT_EQ(ids(*got), (std::vector<std::string>{"dup", "alpha", "case-a", "case-b", "tie", "zeta"}));
  EXPECT_EQ((*got)[0].name, "Aardvark");
  EXPECT_EQ((*got)[4].name, "Same");
}

TEST(RegistryCatalog, UnreadableDocuments) {
  json no_distribution = agent("a", "A");
  no_distribution.erase("distribution");
  const std::string cases[] = {
      index_text(json::array({no_distribution})),
      "{\"version\": \"1.0.0\", \"agents\": [",
      R"({"version": "1.0.0", "version": "1.0.0", "agents": []})",
      R"({"version": "1.0.0", "agents": [{"id": "a", "name": "A", "version": "1.0.0", "description": "d",
          "distribution": {"binary": {"linux-x86_64": {"archive": "https://x/a", "cmd": null}}}}]})",
  };
  for (const auto& text : cases) {
    auto got = parse_catalog(text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_TRUE(got.error().starts_with(kUnreadableIndex)) << got.error();
    EXPECT_NE(got.error().find(" at line "), std::string::npos) << got.error();
    EXPECT_NE(got.error().find(" column "), std::string::npos) << got.error();
  }
}

TEST(RegistryCatalog, ReadsDistributions) {
  const std::string text = R"({"version": "1.0.0", "extra": 1, "agents": [
    {"id": "native", "name": "Native", "version": "2.0.0", "description": "d", "website": null,
     "distribution": {"binary": {
        "linux-x86_64": {"archive": "https://old.example/a.tgz", "cmd": "old"},
        "linux-x86_64": {"archive": "https://dl.example.com/a.tar.gz", "sha256": "AB", "cmd": "./bin/agent",
                         "args": ["--acp"], "env": {"B": "2", "A": "1", "B": "3"}},
        "darwin-aarch64": {"archive": "https://dl.example.com/m.zip", "cmd": "agent"}}}},
    {"id": "empty", "name": "Empty", "version": "1.0.0", "description": "d", "distribution": {}},
    {"id": "mac", "name": "Mac only", "version": "1.0.0", "description": "d",
     "distribution": {"binary": {"darwin-aarch64": {"archive": "https://x/m", "cmd": "m"}}}}]})";
  auto got = parse_catalog(text);
  ASSERT_TRUE(got.has_value()) << got.error();
  ASSERT_EQ(got->size(), 3u);
  const Entry& native = (*got)[2];
  ASSERT_EQ(native.id, "native");
  const Binary& b = native.distribution.binary.at("linux-x86_64");
  EXPECT_EQ(b.archive, "https://dl.example.com/a.tar.gz");
  EXPECT_EQ(b.sha256, "AB");
  EXPECT_EQ(b.args, std::vector<std::string>{"--acp"});
  EXPECT_EQ(b.env, (Env{{"A", "1"}, {"B", "3"}}));
  auto kind = native.distribution_kind();
  ASSERT_TRUE(kind.has_value());
  EXPECT_EQ(kind->form, DistributionKind::Form::Binary);
  EXPECT_EQ(kind->prerequisite(), std::string(kRunsLocally));
  EXPECT_EQ(kind->source(), "Native download · dl.example.com");

  EXPECT_EQ((*got)[0].id, "empty");
  EXPECT_FALSE((*got)[0].distribution_kind().has_value());
  EXPECT_FALSE((*got)[1].distribution_kind().has_value()) << "no build for this computer";
}

TEST(RegistryCatalog, PackageDistributionsFollowTheRunners) {
  Entry both;
  both.distribution.npx = Package{"@scope/agent", {}, {}};
  both.distribution.uvx = Package{"agent-py", {}, {}};
  Entry npx_only;
  npx_only.distribution.npx = Package{"agent", {}, {}};
  const bool have_npx = runner("npx").has_value();
  auto kind = both.distribution_kind();
  ASSERT_TRUE(kind.has_value());
  EXPECT_EQ(kind->form, have_npx ? DistributionKind::Form::Npx : DistributionKind::Form::Uvx);
  if (have_npx) {
    EXPECT_EQ(kind->prerequisite(), std::string(kUsesNpx));
    EXPECT_EQ(kind->source(), "npm · @scope/agent");
  } else {
    EXPECT_EQ(kind->source(), "PyPI · agent-py");
  }
  auto only = npx_only.distribution_kind();
  ASSERT_TRUE(only.has_value());
  EXPECT_EQ(only->form, DistributionKind::Form::Npx);
  if (!have_npx) {
    EXPECT_EQ(only->prerequisite().error(), kNeedsNpx);
  }
}

TEST(RegistryCatalog, WebLinks) {
  struct Case {
    std::string_view text;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"https://example.com/docs?x=1", "example.com"},
      {"https://example.com", "example.com"},
      {"http://example.com/docs", std::nullopt},
      {"https://user@example.com/", std::nullopt},
      {"https://user:secret@example.com/", std::nullopt},
      {"https:///path", std::nullopt},
      {"https:path", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto url = web_url(c.text);
    EXPECT_EQ(url.has_value(), c.host.has_value()) << c.text;
    if (url && c.host) {
      EXPECT_EQ(url->host, *c.host) << c.text;
    }
  }
  EXPECT_EQ(web_url("https://example.com/a/b?q=1")->path, "/a/b");

  Entry e;
  e.website = "http://insecure.example.com";
  e.repository = "https://github.com/acme/agent";
  e.license_url = "https://github.com/acme/agent/LICENSE";
  ASSERT_TRUE(e.documentation().has_value());
  EXPECT_EQ(e.documentation()->text, "https://github.com/acme/agent");
  EXPECT_EQ(e.license()->host, "github.com");
  e.license_url = "ftp://x";
  EXPECT_FALSE(e.license().has_value());
}

// A loopback HTTPS registry with a root made for this test.
class RegistryServer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ca = TestCa::create();
    ASSERT_TRUE(ca.has_value()) << ca.error();
    ca_ = std::make_unique<TestCa>(std::move(*ca));
    auto trust = net::tls::ClientConfig::with_test_root(ca_->ca_pem);
    ASSERT_TRUE(trust.has_value()) << trust.error();
    trust_ = *trust;
  }
  void serve(net::testing::HttpHandler handler) {
    auto server = HttpServer::start({.tls = ca_.get()}, std::move(handler));
    ASSERT_TRUE(server.has_value()) << server.error();
    server_ = std::move(*server);
  }
  Network network(std::string path = "registry/v1/latest/registry.json") const {
    return Network{server_->url() + path, trust_};
  }
  std::expected<std::vector<Entry>, std::string> fetch() {
    const Network n = network();
    return run_job<std::expected<std::vector<Entry>, std::string>>([n] { return catalog(n); });
  }

  std::unique_ptr<TestCa> ca_;
  std::shared_ptr<const net::tls::ClientConfig> trust_;
  std::unique_ptr<HttpServer> server_;
};

// A readable index of exactly `size` bytes (white space fills it up).
std::string index_of_size(std::size_t size) {
  std::string text = index_text(json::array({agent("padded", "Padded")}));
  text.append(size - text.size(), ' ');
  return text;
}

TEST_F(RegistryServer, FetchesTheIndexWithinItsLimit) {
  struct Case {
    std::size_t size;
    bool declared;
    std::optional<std::string_view> error;
  };
  const Case cases[] = {
      {kIndexLimit, true, std::nullopt},
      {kIndexLimit, false, std::nullopt},
      {kIndexLimit + 1, true, kOverLimit},
      {kIndexLimit + 1, false, kIndexTooLarge},
  };
  for (const auto& c : cases) {
    serve([&](const HttpRequest&) {
      HttpReply r;
      std::string body = index_of_size(c.size);
      if (c.declared) {
        r.body = std::move(body);
      } else {
        for (std::size_t at = 0; at < body.size(); at += 1 << 20) r.chunks.push_back(body.substr(at, 1 << 20));
      }
      return r;
    });
    auto got = fetch();
    if (!c.error) {
      ASSERT_TRUE(got.has_value()) << c.size << ": " << got.error();
      EXPECT_EQ(ids(*got), std::vector<std::string>{"padded"});
    } else {
      EXPECT_EQ(got.error(), *c.error) << c.size << " declared " << c.declared;
    }
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/registry/v1/latest/registry.json");
    EXPECT_FALSE(requests[0].header("User-Agent").has_value()) << "no extra request headers";
  }
}

TEST_F(RegistryServer, FollowsAtMostFourHttpsRedirects) {
  // /hop/N redirects to /hop/N-1 until /hop/0, which is the index; the
  // first hop is an absolute URL, the others relative ones.
  serve([this](const HttpRequest& r) {
    HttpReply reply;
    if (r.target == "/insecure") {
      reply.status = 302;
      reply.headers = {{"Location", "http://127.0.0.1:" + std::to_string(server_->port()) + "/hop/0"}};
    } else if (r.target == "/hop/0") {
      reply.body = index_text(json::array({agent("moved", "Moved")}));
    } else if (r.target.starts_with("/hop/")) {
      const int n = std::stoi(r.target.substr(5));
      reply.status = n % 2 ? 301 : 307;
      reply.headers = {{"Location", "/hop/" + std::to_string(n - 1)}};
    } else if (r.target == "/missing") {
      reply.status = 404;
    }
    return reply;
  });
  const auto fetch_at = [this](std::string path) {
    const Network n = network(path);
    return run_job<std::expected<std::vector<Entry>, std::string>>([n] { return catalog(n); });
  };
  auto four = fetch_at("hop/4");
  ASSERT_TRUE(four.has_value()) << four.error();
  EXPECT_EQ(ids(*four), std::vector<std::string>{"moved"});

  auto five = fetch_at("hop/5");
  ASSERT_FALSE(five.has_value());
  EXPECT_NE(five.error().find(kHttpsOnly), std::string::npos) << five.error();

  auto insecure = fetch_at("insecure");
  ASSERT_FALSE(insecure.has_value());
  EXPECT_NE(insecure.error().find(kHttpsOnly), std::string::npos) << insecure.error();
  std::size_t reached = 0;
  for (const auto& request : server_->requests()) reached += request.target == "/hop/0" ? 1 : 0;
  EXPECT_EQ(reached, 1u) << "only the four-hop fetch reached the index";

  auto missing = fetch_at("missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("HTTP 404"), std::string::npos) << missing.error();
}

TEST_F(RegistryServer, AnUntrustedCertificateIsRefused) {
  serve([](const HttpRequest&) { return HttpReply::json(200, index_text(json::array({agent("a", "A")}))); });
  Network n = network();
  n.trust = nullptr;  // the public roots only
  auto got = run_job<std::expected<std::vector<Entry>, std::string>>([n] { return catalog(n); });
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(server_->requests().size(), 0u);
}

TEST(RegistryCatalog, TheIndexIsThePublicRegistry) {
  const auto url = web_url(kIndexUrl);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->path, "/registry/v1/latest/registry.json");
  EXPECT_EQ(Network{}.index_url, kIndexUrl);
  EXPECT_EQ(Network{}.trust, nullptr);
}

}  // namespace
