// The ACP Registry catalogue: the public index of agents that speak the
// Agent Client Protocol, fetched over HTTPS within a size and time limit
// (`catalog`, on the bounded `response`), read into entries with the
// untrustworthy ones dropped (`parse_catalog`), and the questions the
// registry browser asks of one entry (which distribution fits this computer,
// what it needs, where it comes from, which links may be opened). It installs
// nothing; see "tsr_agent/registry_install.hpp".
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_text/reader.hpp"
#include "net/http.hpp"
#include "net/task.hpp"
#include "tsr_agent/registry.hpp"

namespace tsr_agent::registry {

// The public registry's index.
inline constexpr std::string_view kIndexUrl = "https://cdn.agentclientprotocol.com/registry/v1/latest/registry.json";
// This computer's key in a distribution's "binary" map.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
inline constexpr std::uint64_t kIndexLimit = 4'194'304;

inline constexpr std::string_view kHttpsOnly = "ACP Registry downloads must use HTTPS";
inline constexpr std::string_view kOverLimit = "The ACP Registry response exceeds the download limit.";
inline constexpr std::string_view kIndexTooLarge = "The ACP Registry index is too large.";
inline constexpr std::string_view kUnreadableIndex = "Could not read the ACP Registry: ";
inline constexpr std::string_view kUnsupportedFormat =
    "This version of Tessarine does not support the ACP Registry format.";
inline constexpr std::string_view kNoAgents = "The ACP Registry did not list any agents.";
inline constexpr std::string_view kRunsLocally = "Runs locally on this computer.";
inline constexpr std::string_view kUsesNpx = "Uses the installed Node.js and npx.";
inline constexpr std::string_view kUsesUvx = "Uses the installed uvx.";

// Where the catalogue comes from and which roots HTTPS peers are checked
// against. The defaults are the public registry and the public roots;
// only tests pass a loopback index and the root they made.
struct Network {
  std::string index_url = std::string(kIndexUrl);
  std::shared_ptr<const net::tls::ClientConfig> trust;
};

// One native build of an agent.
struct Binary {
  std::string archive;                // URL of the archive or the bare executable
  std::optional<std::string> sha256;  // hexadecimal, any letter case
  std::string cmd;                    // the executable, relative to the unpacked download
  std::vector<std::string> args;
  Env env;
  friend bool operator==(const Binary&, const Binary&) = default;
};

struct Distribution {
  std::map<std::string, Binary, std::less<>> binary;  // by platform key
  std::optional<Package> npx;
  std::optional<Package> uvx;
  friend bool operator==(const Distribution&, const Distribution&) = default;
};

// An absolute https URL with a host and no user name or password.
struct WebUrl {
  std::string text;  // as parsed
  std::string host;
  std::string path;  // without the query
  friend bool operator==(const WebUrl&, const WebUrl&) = default;
};

// The distribution chosen for this computer; it points into its entry and
// lives no longer than it.
struct DistributionKind {
  enum class Form : std::uint8_t { Binary, Npx, Uvx };
  Form form = Form::Binary;
  const Binary* binary = nullptr;    // Form::Binary
  const Package* package = nullptr;  // Form::Npx and Form::Uvx

  // A note on what the distribution relies on, or what to install first.
  std::expected<std::string, std::string> prerequisite() const;
  // "Native download · {host}", "npm · {package}" or "PyPI · {package}".
  std::string source() const;
};

struct Entry {
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::optional<std::string> website;
  std::optional<std::string> repository;
  std::optional<std::string> license_url;
  Distribution distribution;

  // This computer's build, else npx when it is installed, else uvx, else
  // npx anyway; nothing when the entry has none of them.
  std::optional<DistributionKind> distribution_kind() const;
  // The first usable web link of "website" and "repository".
  std::optional<WebUrl> documentation() const;
  std::optional<WebUrl> license() const;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Index {
  std::string version;
  std::vector<Entry> agents;
};

json_text::Result<Binary> read_json(const json_text::Reader& r, const json_text::Value& v, std::type_identity<Binary>);
// The registry's form: "args" and "env" may be left out.
json_text::Result<Package> read_json(const json_text::Reader& r, const json_text::Value& v,
                                     std::type_identity<Package>);
json_text::Result<Distribution> read_json(const json_text::Reader& r, const json_text::Value& v,
                                          std::type_identity<Distribution>);
json_text::Result<Entry> read_json(const json_text::Reader& r, const json_text::Value& v, std::type_identity<Entry>);
json_text::Result<Index> read_json(const json_text::Reader& r, const json_text::Value& v, std::type_identity<Index>);

// 1 to 100 bytes of ASCII digits, lowercase letters and "-".
bool valid_id(std::string_view id);
std::optional<WebUrl> web_url(std::string_view text);

// The entries to list: valid ids, versions and names, sorted by lowercase
// name, one per id; else the sentence that says why there are none.
std::expected<std::vector<Entry>, std::string> parse_catalog(std::string_view bytes);

// An HTTP client for registry requests: 10 s to connect, `timeout` for the
// whole exchange.
std::expected<std::shared_ptr<net::http::Client>, std::string> client(std::chrono::milliseconds timeout,
                                                                      const Network& network = {});

// A GET of `url` that follows at most four redirects, each to an https URL,
// and ends with a success status and no declared length above `limit`. The
// caller reads the body and holds it to the limit.
net::Awaitable<std::expected<net::http::Response, std::string>> response(std::string url, std::uint64_t limit,
                                                                         std::chrono::milliseconds timeout,
                                                                         Network network = {});

// Fetches and reads the index: 4 MiB and 25 s at most.
net::Awaitable<std::expected<std::vector<Entry>, std::string>> catalog(Network network = {});

}  // namespace tsr_agent::registry
