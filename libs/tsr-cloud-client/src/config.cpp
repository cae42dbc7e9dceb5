// Configuration: the environment over the build's deployment values, the
// origin rule, and the URLs built from the origins.
#include <cstdlib>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "common/base64.hpp"
#include "common/utf8.hpp"
#include "shared.hpp"
#include "text.hpp"

#ifndef TSR_VANDREL_CLOUD_URL
#define TSR_VANDREL_CLOUD_URL ""
#endif
#ifndef TSR_VANDREL_AUTH_URL
#define TSR_VANDREL_AUTH_URL ""
#endif
#ifndef TSR_VANDREL_PUBLISHABLE_KEY
#define TSR_VANDREL_PUBLISHABLE_KEY ""
#endif

namespace tsr_cloud_client::cloud {

namespace {

constexpr std::string_view kInvalidServiceUrl = "Invalid Vandrel service URL";
constexpr std::string_view kOriginRule =
    "Vandrel service URLs must be HTTPS origins or local loopback origins";
constexpr std::string_view kNoDefaultCloud =
    "Set TESSARINE_CLOUD_URL: this build has no default Vandrel Cloud server";
constexpr std::string_view kNeedAuthUrl =
    "Set TESSARINE_SUPABASE_URL for this custom Vandrel Cloud server";
constexpr std::string_view kNeedKey =
    "Set TESSARINE_SUPABASE_PUBLISHABLE_KEY for this custom Supabase project";
constexpr std::string_view kNoClient = "Could not initialize the Cloud connection";
constexpr std::string_view kBadSeed = "Invalid Tessarine Cloud signing configuration";
constexpr std::string_view kInvalidEndpoint = "Invalid Cloud endpoint";

using text::fail;

// Unset, empty and not valid UTF-8 all count as unset.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value || !common::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// An empty field means the build has no default for it; Cloud::create then needs the matching
// environment variable.
Deployment build_deployment() {
  return Deployment{TSR_VANDREL_CLOUD_URL, TSR_VANDREL_AUTH_URL, TSR_VANDREL_PUBLISHABLE_KEY};
}

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Put:
      return "PUT";
    case Method::Patch:
      return "PATCH";
    case Method::Delete:
      return "DELETE";
  }
  // Reached only by a value outside the cases above.
  return "GET";
}

std::expected<std::string, std::string> origin(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return fail(kInvalidServiceUrl);
  const std::string scheme = lower(parsed->scheme());
  const bool web = scheme == "http" || scheme == "https";
  // Only web schemes get the invalid-URL message for a missing host; other schemes fall through to
  // the origin rule and are refused there.
  if (web && (!parsed->has_authority() || parsed->encoded_host().empty()))
    return fail(kInvalidServiceUrl);
  const std::string host = lower(parsed->encoded_host());
  std::string port;
  if (parsed->has_port() && !parsed->port().empty()) {
    const std::string_view text = parsed->port();
    // The length test comes first, so std::stoul sees at most five digits and cannot overflow.
    // Converting back to text drops leading zeros: "08080" becomes "8080".
    if (text.size() > 5 || std::stoul(std::string(text)) > 65535) return fail(kInvalidServiceUrl);
    port = std::to_string(std::stoul(std::string(text)));
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port.clear();
  }
  // Exact names only; the host keeps its brackets for IPv6. Plain http is allowed for these three
  // and for no other host.
  const bool loopback = host == "localhost" || host == "127.0.0.1" || host == "[::1]";
  const std::string_view path = parsed->encoded_path();
  const bool allowed = (scheme == "https" || (scheme == "http" && loopback)) &&
                       !parsed->has_userinfo() && (path.empty() || path == "/") &&
                       !parsed->has_query() && !parsed->has_fragment();
  if (!allowed) return fail(kOriginRule);
  return scheme + "://" + host + (port.empty() ? "" : ":" + port) + "/";
}

// Streaming wins over the path. Otherwise "/v1/tessarine/x/verify" gets Verify, while
// "/v1/other/verify" lacks a listed prefix and gets Request.
TimeLimit time_limit(std::string_view url_path, bool stream) {
  if (stream) return TimeLimit::Overall;
  const bool long_path =
      url_path.starts_with("/v1/tessarine/") || url_path.starts_with("/shared/tessarine/sync/");
  return long_path && url_path.ends_with("/verify") ? TimeLimit::Verify : TimeLimit::Request;
}

// Settings are resolved in dependency order: cloud origin, then auth origin, then publishable key.
// Each environment value wins over the build's, and a build default is used only while the origin
// it belongs with is unchanged. The signing seed has no build default and is checked last, so its
// failure shows only once the other settings hold.
std::expected<Cloud, std::string> Cloud::create(Options options) {
  const auto cloud_url = variable("TESSARINE_CLOUD_URL");
  const auto auth_url = variable("TESSARINE_SUPABASE_URL");
  const auto key = variable("TESSARINE_SUPABASE_PUBLISHABLE_KEY");
  const auto seed = variable("TESSARINE_CLOUD_SIGNING_SEED");
  const Deployment& d = options.deployment;

  if (!cloud_url && d.cloud_url.empty()) return fail(kNoDefaultCloud);
  auto cloud = origin(cloud_url ? *cloud_url : d.cloud_url);
  if (!cloud) return std::unexpected(cloud.error());
  // A build URL that is empty or breaks the origin rule only means that nothing matches the
  // default; it does not fail the call when the environment names a server.
  const auto default_cloud = d.cloud_url.empty()
                                 ? std::expected<std::string, std::string>(std::unexpected(""))
                                 : origin(d.cloud_url);
  // Both sides are canonical, so an environment value that merely respells the build's URL still
  // counts as the default server.
  const bool is_default_cloud = default_cloud && *default_cloud == *cloud;

  std::string auth_text;
  if (auth_url) {
    auth_text = *auth_url;
  } else if (is_default_cloud && !d.auth_url.empty()) {
    auth_text = d.auth_url;
  } else {
    return fail(kNeedAuthUrl);
  }
  auto auth = origin(auth_text);
  if (!auth) return std::unexpected(auth.error());
  const auto default_auth = d.auth_url.empty()
                                ? std::expected<std::string, std::string>(std::unexpected(""))
                                : origin(d.auth_url);
  std::string publishable;
  if (key) {
    // An explicit key is taken for whichever auth origin was chosen; the build's key is used only
    // with the build's own auth origin.
    publishable = *key;
  } else if (default_auth && *default_auth == *auth && !d.publishable_key.empty()) {
    publishable = d.publishable_key;
  } else {
    return fail(kNeedKey);
  }

  net::http::ClientOptions http;
  http.user_agent = std::string(kUserAgent);
  http.connect_timeout = options.timeouts.connect;
  http.overall_timeout = options.timeouts.overall;
  http.trust = options.trust;
  auto client = net::http::Client::create(std::move(http));
  if (!client) return fail(kNoClient);

  if (!seed) return fail(kBadSeed);
  auto bytes = common::base64_decode(*seed);
  // The seed must decode to exactly 32 bytes; a missing seed, bad base64 and a wrong length all
  // give the same message.
  if (!bytes || bytes->size() != 32) return fail(kBadSeed);
  auto signing = SigningKey::from_seed(*bytes);
  if (!signing) return fail(kBadSeed);

  Cloud out;
  out.shared_ = std::make_shared<Shared>();
  out.shared_->http = std::move(*client);
  out.shared_->publishable_key = std::move(publishable);
  out.shared_->signing_key = std::move(*signing);
  out.shared_->store = options.store ? options.store : credentials::secret_service();
  // The system clock is held by reference, so its pointer gets a deleter that does nothing; the
  // default one would delete an object that this pointer does not own.
  out.shared_->clock = options.clock
                           ? options.clock
                           : std::shared_ptr<const common::WallClock>(
                                 &common::system_clock(), [](const common::WallClock*) {});
  out.shared_->timeouts = options.timeouts;
  out.cloud_origin_ = std::move(*cloud);
  out.auth_origin_ = std::move(*auth);
  return out;
}

// Built from both origins, so changing either server gives a different id. Changing the canonical
// form in origin would change these ids too.
std::string Cloud::credential_id() const { return auth_origin_ + "|" + cloud_origin_; }
// The suffix keeps a pending attempt apart from the credentials of the same pair of servers.
std::string Cloud::pending_id() const { return credential_id() + "|pkce"; }

std::expected<std::string, std::string> join(std::string_view origin_text, std::string_view path) {
  auto base = boost::urls::parse_uri(origin_text);
  auto ref = boost::urls::parse_uri_reference(path);
  if (!base || !ref) return fail(kInvalidEndpoint);
  boost::urls::url out;
  if (!boost::urls::resolve(*base, *ref, out)) return fail(kInvalidEndpoint);
  return std::string(out.buffer());
}

std::expected<std::string, std::string> Cloud::socket_url(std::string_view path,
                                                          std::string_view ticket,
                                                          std::string_view kind) const {
  auto joined = join(cloud_origin_, path);
  if (!joined) return joined;
  auto parsed = boost::urls::parse_uri(*joined);
  if (!parsed) return fail(kInvalidEndpoint);
  // An owning copy, since parsed is a read-only view into the text of joined.
  boost::urls::url url(*parsed);
  const std::string scheme = lower(url.scheme());
  if (scheme == "https") {
    url.set_scheme("wss");
  } else if (scheme == "http") {
    url.set_scheme("ws");
  } else {
    return fail("Invalid Cloud protocol");
  }
  // Copied out first, because encoded_query points into the buffer that set_encoded_query
  // rewrites.
  std::string query = url.has_query() ? std::string(url.encoded_query()) : std::string();
  if (!query.empty()) query += "&";
  query += form_pair("ticket", ticket) + "&" + form_pair("kind", kind);
  // form_pair has already escaped both pairs; the unencoded setter would escape their percent
  // signs again.
  url.set_encoded_query(query);
  return std::string(url.buffer());
}

// No slash is added before "shared", because the origin already ends in one.
std::string Cloud::remote_link(const common::Uuid& room) const {
  return cloud_origin_ + "shared/tessarine/live/" + room.to_string();
}

}  // namespace tsr_cloud_client::cloud
