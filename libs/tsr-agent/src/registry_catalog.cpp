// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "tsr_agent/registry_catalog.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <set>
#include <utility>

#include "net/asio.hpp"

namespace tsr_agent::registry {
namespace {

using json_text::Value;

// Set on every client that client() makes, whatever overall timeout its caller passes in.
constexpr std::chrono::milliseconds kConnectTimeout{10'000};
constexpr std::chrono::milliseconds kIndexTimeout{25'000};
// response() counts the hop it is about to take, starting at 1, so four redirects are followed and
// a fifth is refused. One call therefore sends at most five requests.
constexpr int kMaxRedirects = 4;

// Optional list and map fields where null means absent.
template <class T>
json_text::Result<void> read_or_default(const json_text::Reader& r, const Value& v, T& out) {
  // Reading through std::optional<T> is what admits null: it arrives as a successful read with no
  // value, and value_or() turns it into an empty T. A failed read returns its error and leaves out
  // as it was.
  auto got = r.read<std::optional<T>>(v);
  if (!got) return std::unexpected(std::move(got.error()));
  out = got->value_or(T{});
  return {};
}

// What the user reads when an exchange fails; the client's detail stays in
// its logs.
std::string request_error(const net::http::Error& error, std::string_view url) {
  // Io leaves the switch for the general sentence below it. There is no default case, so the
  // compiler can warn when a new error kind has no text of its own.
  switch (error.kind) {
    case net::http::ErrorKind::InvalidUrl: return "The address " + std::string(url) + " is not a valid web address.";
    case net::http::ErrorKind::Connect: return "Could not connect to " + std::string(url) + ".";
    case net::http::ErrorKind::Timeout: return "The request to " + std::string(url) + " timed out.";
    case net::http::ErrorKind::Protocol:
      return "The server at " + std::string(url) + " did not answer in HTTP.";
    case net::http::ErrorKind::Io: break;
  }
  return "The connection to " + std::string(url) + " failed.";
}

// A 404 reads "... with HTTP 404 Not Found.", while a status that has no reason phrase ends
// straight after its number.
std::string status_error(unsigned status, std::string_view url) {
  const std::string_view reason = net::http::reason_phrase(status);
  std::string text = "The server answered " + std::string(url) + " with HTTP " + std::to_string(status);
  if (!reason.empty()) text += " " + std::string(reason);
  return text + ".";
}

// Only the statuses that send a GET on to another address count. Others in the 3xx range, such as
// 300 and 304, are left for response() to report as errors.
bool redirect_status(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The next URL of a redirect, resolved against the current one, or the
// refusal.
std::expected<std::string, std::string> redirect_target(std::string_view from, std::string_view location,
                                                        int redirects) {
  // One text serves every refusal below. It names the address that sent the redirect, not the
  // place it pointed to.
  const auto refused = [&] {
    return std::unexpected("Could not follow the redirect from " + std::string(from) + ": " + std::string(kHttpsOnly));
  };
  // The count includes the redirect being asked about: 4 still passes and 5 is refused, which also
  // ends a loop of redirects.
  if (redirects > kMaxRedirects) return refused();
  // The current URL must be absolute, but Location may be relative to it. With a current path of
  // /x/y, a Location of ../z resolves to /z on the same host.
  auto base = boost::urls::parse_uri(from);
  auto ref = boost::urls::parse_uri_reference(location);
  if (!base || !ref) return refused();
  boost::urls::url out;
  if (!boost::urls::resolve(*base, *ref, out)) return refused();
  // The scheme is checked after resolving, so a relative Location passes by taking https from the
  // current URL, while a step down to http is refused at any hop.
  if (out.scheme() != "https") return refused();
  // A fragment has a meaning only on the client's side, so it is dropped before the URL becomes
  // the next request.
  out.remove_fragment();
  return std::string(out.buffer());
}

// Unicode lowercase, root locale, as UTF-8.
std::string lowercase(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// True when the text holds something other than Unicode white space.
bool has_content(std::string_view text) {
  int32_t i = 0;
  const auto n = static_cast<int32_t>(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  while (i < n) {
    UChar32 c = 0;
    // U8_NEXT moves i past a whole UTF-8 sequence and gives a negative c for malformed bytes.
    // Those count as content, so only empty text or pure white space returns false.
    U8_NEXT(s, i, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return true;
  }
  return false;
}

}  // namespace

// The std::type_identity argument carries no data. It picks the overload for the wanted type,
// since overloads cannot differ by return type alone. args and env go through read_or_default(),
// so null leaves them empty.
json_text::Result<Binary> read_json(const json_text::Reader& r, const Value& v, std::type_identity<Binary>) {
  Binary b;
  auto done = json_text::Record(r, v, "struct Binary")
                  .required("archive", b.archive)
                  .optional("sha256", b.sha256)
                  .required("cmd", b.cmd)
                  .optional_with("args", [&](const Value& x) { return read_or_default(r, x, b.args); })
                  .optional_with("env", [&](const Value& x) { return read_or_default(r, x, b.env); })
                  .object_only()
                  .finish();
  return json_text::finished(std::move(done), std::move(b));
}

// The same shape serves both npx and uvx; which runner applies is known only from the field of
// Distribution that holds it.
json_text::Result<Package> read_json(const json_text::Reader& r, const Value& v, std::type_identity<Package>) {
  Package p;
  auto done = json_text::Record(r, v, "struct Package")
                  .required("package", p.package)
                  .optional_with("args", [&](const Value& x) { return read_or_default(r, x, p.args); })
                  .optional_with("env", [&](const Value& x) { return read_or_default(r, x, p.env); })
                  .object_only()
                  .finish();
  return json_text::finished(std::move(done), std::move(p));
}

// The binary map is looked up by platform key in distribution_kind(), so builds for other
// platforms are read but never chosen here. All three forms are optional, and an entry with none
// of them is dealt with when a form is picked.
json_text::Result<Distribution> read_json(const json_text::Reader& r, const Value& v,
                                          std::type_identity<Distribution>) {
  Distribution d;
  auto done = json_text::Record(r, v, "struct Distribution")
                  .optional_with("binary", [&](const Value& x) { return read_or_default(r, x, d.binary); })
                  .optional("npx", d.npx)
                  .optional("uvx", d.uvx)
                  .object_only()
                  .finish();
  return json_text::finished(std::move(done), std::move(d));
}

// The links are kept as plain text and checked only when documentation() or license() is called,
// so an unusable link costs the entry its button and not its place in the list.
json_text::Result<Entry> read_json(const json_text::Reader& r, const Value& v, std::type_identity<Entry>) {
  Entry e;
  auto done = json_text::Record(r, v, "struct Entry")
                  .required("id", e.id)
                  .required("name", e.name)
                  .required("version", e.version)
                  .required("description", e.description)
                  .optional("website", e.website)
                  .optional("repository", e.repository)
                  .optional("license_url", e.license_url)
                  .required("distribution", e.distribution)
                  .object_only()
                  .finish();
  return json_text::finished(std::move(done), std::move(e));
}

// The version is only read here; parse_catalog() decides whether the format is one it accepts.
json_text::Result<Index> read_json(const json_text::Reader& r, const Value& v, std::type_identity<Index>) {
  Index index;
  auto done = json_text::Record(r, v, "struct Index")
                  .required("version", index.version)
                  .required("agents", index.agents)
                  .object_only()
                  .finish();
  return json_text::finished(std::move(done), std::move(index));
}

// The id becomes a folder name in download_binary(), so dots, slashes and capitals are kept out:
// "my-agent2" passes, ".." and "My_Agent" do not. The length must be from 1 to 100 bytes.
bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > 100) return false;
  return std::ranges::all_of(id, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-'; });
}

// Accepts only an absolute https address with a host and no login. Index links and archive
// addresses both go through here, and nullopt covers every kind of refusal.
std::optional<WebUrl> web_url(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  const auto& u = *parsed;
  if (u.scheme() != "https" || !u.has_authority() || u.encoded_host().empty()) return std::nullopt;
  // A user name or password ahead of the host is refused, so that text before an @ cannot be taken
  // for the host.
  if (!u.encoded_user().empty() || !u.encoded_password().empty()) return std::nullopt;
  // The parsed view points into the caller's text, so its parts are copied out. Host and path stay
  // percent-encoded.
  return WebUrl{std::string(u.buffer()), std::string(u.encoded_host()), std::string(u.encoded_path())};
}

// The order of the steps matters: entries are filtered, then sorted, then stripped of repeated
// ids. Filtering first keeps an invalid entry from taking the id of a valid one.
std::expected<std::vector<Entry>, std::string> parse_catalog(std::string_view bytes) {
  auto index = json_text::read_text<Index>(bytes);
  if (!index) return std::unexpected(std::string(kUnreadableIndex) + index.error().display());
  // The dot is part of the test: "1.0" and "1.12.3" pass, while "1", "10.0" and "2.0" are refused.
  if (!index->version.starts_with("1.")) return std::unexpected(std::string(kUnsupportedFormat));

  std::vector<std::pair<std::string, Entry>> kept;
  // std::move(entry) is only a cast until the pair is built, so lowercase() still reads the name
  // before the entry is emptied.
  for (auto& entry : index->agents)
    if (valid_id(entry.id) && valid_version(entry.version) && has_content(entry.name))
      kept.emplace_back(lowercase(entry.name), std::move(entry));
  // The lowercase key is made once per entry instead of in each comparison. Names that differ only
  // in case compare equal, and the stable sort leaves those in index order.
  std::ranges::stable_sort(kept, {}, &std::pair<std::string, Entry>::first);

  std::vector<Entry> out;
  // The first entry in sorted order wins, not the first in the index. If one id appears as "Zed"
  // and later as "Alpha", "Alpha" is kept.
  std::set<std::string, std::less<>> seen;
  for (auto& [key, entry] : kept)
    if (seen.insert(entry.id).second) out.push_back(std::move(entry));
  // An empty list is an error, so a caller that gets a list has at least one entry.
  if (out.empty()) return std::unexpected(std::string(kNoAgents));
  return out;
}

// The order of preference is a native build for this platform, npx if its runner is found, uvx,
// then npx without a runner. The result holds pointers into this entry, so the entry must outlive
// it and stay unchanged.
std::optional<DistributionKind> Entry::distribution_kind() const {
  using Form = DistributionKind::Form;
  if (auto it = distribution.binary.find(kPlatformKey); it != distribution.binary.end())
    return DistributionKind{Form::Binary, &it->second, nullptr};
  if (distribution.npx && runner("npx")) return DistributionKind{Form::Npx, nullptr, &*distribution.npx};
  // The uvx runner is not looked for at this point. If it is missing, prerequisite() reports that.
  if (distribution.uvx) return DistributionKind{Form::Uvx, nullptr, &*distribution.uvx};
  // Reached when npx is the only usable form and its runner is missing. Returning it anyway lets
  // prerequisite() say what is needed, where nullopt would claim there is no distribution.
  if (distribution.npx) return DistributionKind{Form::Npx, nullptr, &*distribution.npx};
  return std::nullopt;
}

// The website comes first. One that web_url() refuses counts as missing, so the repository still
// gets its turn.
std::optional<WebUrl> Entry::documentation() const {
  for (const auto* link : {&website, &repository})
    if (*link)
      if (auto url = web_url(**link)) return url;
  return std::nullopt;
}

std::optional<WebUrl> Entry::license() const {
  if (!license_url) return std::nullopt;
  return web_url(*license_url);
}

// The value and the error are both texts for the user: what the agent runs with, or why its runner
// cannot be used. spawn_review() shows either one and disables the install button on an error.
std::expected<std::string, std::string> DistributionKind::prerequisite() const {
  switch (form) {
    case Form::Binary: return std::string(kRunsLocally);
    case Form::Npx: {
      auto found = runner("npx");
      if (!found) return std::unexpected(std::move(found.error()));
      return std::string(kUsesNpx);
    }
    case Form::Uvx: break;
  }
  auto found = runner("uvx");
  if (!found) return std::unexpected(std::move(found.error()));
  return std::string(kUsesUvx);
}

// binary is set only for Form::Binary and package only for the other two, so the form must be
// checked before either pointer is followed.
std::string DistributionKind::source() const {
  switch (form) {
    case Form::Binary: {
      const auto url = web_url(binary->archive);
      return "Native download · " + (url ? url->host : std::string());
    }
    case Form::Npx: return "npm · " + package->package;
    case Form::Uvx: break;
  }
  return "PyPI · " + package->package;
}

// response() makes a new client on each call, so the trust settings and timeout of one request do
// not carry over to another.
std::expected<std::shared_ptr<net::http::Client>, std::string> client(std::chrono::milliseconds timeout,
                                                                      const Network& network) {
  net::http::ClientOptions options;
  options.connect_timeout = kConnectTimeout;
  options.overall_timeout = timeout;
  options.trust = network.trust;
  // One request and its redirects: nothing is kept for later.
  options.max_idle_per_origin = 1;
  return net::http::Client::create(std::move(options));
}

// Returns once the headers have been accepted, with the body still unread. The caller must read
// the chunks and count their bytes itself, since limit is compared here only with a declared
// length. The arguments are taken by value because the coroutine outlives the call expression.
net::Awaitable<std::expected<net::http::Response, std::string>> response(std::string url, std::uint64_t limit,
                                                                         std::chrono::milliseconds timeout,
                                                                         Network network) {
  auto made = client(timeout, network);
  if (!made) co_return std::unexpected(std::move(made.error()));
  std::shared_ptr<net::http::Client> http = std::move(*made);
  // Fixed before the first request. With a timeout of 25 seconds, a first hop that takes 10 leaves
  // 15 for the next one.
  const auto deadline = net::Clock::now() + timeout;
  for (int redirects = 0;; ++redirects) {
    net::http::Request request;
    request.method = "GET";
    request.url = url;
    // The whole chain of redirects shares the caller's limit.
    request.timeout = std::max(std::chrono::milliseconds{1},
                               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - net::Clock::now()));
    auto got = co_await http->send(std::move(request));
    // url is the current hop by now, so the message names the server that failed and not the
    // address first asked for.
    if (!got) co_return std::unexpected(request_error(got.error(), url));
    net::http::Response reply = std::move(*got);
    const unsigned status = reply.status();
    if (redirect_status(status)) {
      // A redirect without a Location falls through to the range check below and is reported as a
      // plain HTTP status.
      if (auto location = reply.header("Location")) {
        auto next = redirect_target(url, *location, redirects + 1);
        if (!next) co_return std::unexpected(std::move(next.error()));
        url = std::move(*next);
        continue;
      }
    }
    if (status < 200 || status > 299) co_return std::unexpected(status_error(status, url));
    // This only refuses early. A missing or malformed length is no error, because the callers also
    // count what arrives.
    if (auto length = reply.header("Content-Length")) {
      std::uint64_t declared = 0;
      bool number = !length->empty();
      for (char c : *length) {
        // The bound is tested before multiplying: a value of at most (UINT64_MAX - 9) / 10 can
        // take another digit, even a 9, without wrapping. A longer number counts as unreadable,
        // like one with a letter in it.
        if (c < '0' || c > '9' || declared > (UINT64_MAX - 9) / 10) {
          number = false;
          break;
        }
        declared = declared * 10 + static_cast<std::uint64_t>(c - '0');
      }
      // A declared length equal to the limit is accepted.
      if (number && declared > limit) co_return std::unexpected(std::string(kOverLimit));
    }
    co_return std::move(reply);
  }
}

// Fetches the index through response(), gathers the body in memory and hands it to
// parse_catalog(). Network and parsing failures both come back as text for the user.
net::Awaitable<std::expected<std::vector<Entry>, std::string>> catalog(Network network) {
  auto reply = co_await response(network.index_url, kIndexLimit, kIndexTimeout, network);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  std::string body;
  for (;;) {
    auto chunk = co_await reply->next_chunk();
    if (!chunk) co_return std::unexpected(request_error(chunk.error(), network.index_url));
    // A successful read without a chunk marks the end of the body.
    if (!*chunk) break;
    // Checked before appending, so body never grows past the limit even when the server declared
    // no length.
    if (body.size() + (*chunk)->size() > kIndexLimit) co_return std::unexpected(std::string(kIndexTooLarge));
    body += **chunk;
  }
  co_return parse_catalog(body);
}

}  // namespace tsr_agent::registry
