// Version records, frontier tokens and the cloud requests of the version
// history.
// g++ 12 pairs Asio's coroutine-frame allocator with the wrong operator
// new in some frames (a false positive, as in the cloud client's pipeline).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <algorithm>
#include <utility>

#include "common/base64.hpp"
#include "json_text/parse.hpp"
#include "json_text/reader.hpp"
#include "json_text/write.hpp"
#include "tessarine/sync/history.hpp"
#include "tsr_cloud_client/account.hpp"

namespace tessarine::sync::history {

namespace cloud = tsr_cloud_client::cloud;
using json_text::Reader;
using json_text::Value;

// A given name wins. Without one, only the kind "publish" has its own label, and every other kind,
// known or not, reads as automatic.
std::string Version::title() const {
  if (!name.empty()) return name;
  return kind == "publish" ? "Published version" : "Automatic version";
}

// Works on the text alone, with no parsing and no zone conversion, so the label is right only when
// created_at is already in UTC. YYYY-MM-DDTHH:MM:SSZ keeps its first 16 characters and becomes
// "YYYY-MM-DD HH:MM UTC"; a shorter text is kept whole.
std::string Version::time() const {
  std::string out = created_at;
  std::ranges::replace(out, 'T', ' ');
  if (out.size() > 16) out.resize(16);
  return out + " UTC";
}

// The text brings its own leading separator so it can be appended straight to another label, and
// it is empty when nothing is missing. Three missing assets give " · 3 media missing".
std::string Version::missing() const {
  if (missing_assets.empty()) return {};
  return " \u00b7 " + std::to_string(missing_assets.size()) + " media missing";
}

json_text::Result<Version> read_json(const Reader& r, const Value& v, std::type_identity<Version>) {
  Version out;
  // Shared by id and created_by: null clears the target and counts as success, while text that is
  // no UUID is reported against the value it came from.
  const auto uuid = [&r](const Value& value, std::optional<common::Uuid>& into) -> json_text::Result<void> {
    if (value.is_null()) {
      into.reset();
      return {};
    }
    auto text = r.read<std::string>(value);
    if (!text) return std::unexpected(std::move(text.error()));
    into = common::Uuid::parse(*text);
    if (!into) return std::unexpected(r.invalid_value(value, "UUID parsing failed"));
    return {};
  };
  std::optional<common::Uuid> id;
  auto done = json_text::Record(r, v, "struct Version")
                  .required_with("id",
                                 [&](const Value& value) -> json_text::Result<void> {
                                   // The shared reader takes null as "no value", which is right
                                   // for created_by but would leave id empty and make the
                                   // dereference below undefined, so null is refused here first.
                                   if (value.is_null()) return std::unexpected(r.invalid_value(value, "a UUID"));
                                   return uuid(value, id);
                                 })
                  .required("name", out.name)
                  .required("kind", out.kind)
                  .optional_with("created_by", [&](const Value& value) { return uuid(value, out.created_by); })
                  .required("created_by_name", out.created_by_name)
                  .required("created_at", out.created_at)
                  .required("frontiers", out.frontiers)
                  .optional("missing_assets", out.missing_assets)
                  .object_only()
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  // The record only finishes without error once the required id has been read and was not null, so
  // the optional holds a value.
  out.id = *id;
  return out;
}

namespace {
// Mirrors the outer object of the listing response, whose "versions" member holds the records.
struct List {
  std::vector<Version> versions;
};
json_text::Result<List> read_json(const Reader& r, const Value& v, std::type_identity<List>) {
  List out;
  auto done = json_text::Record(r, v, "struct List").required("versions", out.versions).object_only().finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}
}  // namespace

// Broken JSON and well-formed JSON of the wrong shape both end in the same fixed message; the
// detail of the parse or field error is dropped.
std::expected<std::vector<Version>, std::string> read_versions(std::string_view body) {
  auto parsed = json_text::parse(body);
  if (!parsed) return std::unexpected(std::string(tsr_cloud_client::cloud::kUnreadable));
  const Reader reader;
  auto list = reader.read<List>(*parsed);
  if (!list) return std::unexpected(std::string(tsr_cloud_client::cloud::kUnreadable));
  return std::move(list->versions);
}

namespace {

// Writes seven bits per byte, lowest group first, with the high bit set on every byte but the
// last. 300 becomes AC 02, and zero still takes one byte.
void varint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

// Swaps the two symbols that have a meaning in URLs and drops the padding. The bytes FB FF encode
// as "+/8=" and come out as "-_8".
std::string base64url(std::span<const std::uint8_t> bytes) {
  std::string text = common::base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::string frontier_token(const crdt::Frontiers& frontiers) {
  auto ids = frontiers.ids;
  // Sorting a copy makes the token depend on the set of ids and not on the order they arrived in,
  // so equal frontiers give equal tokens.
  std::ranges::sort(ids);
  std::vector<std::uint8_t> bytes;
  varint(bytes, ids.size());
  for (const auto& id : ids) {
    varint(bytes, id.peer);
    const auto counter = static_cast<std::int64_t>(id.counter);
    // Zigzag keeps small negative counters short: 5 becomes 10 and -1 becomes 1. The counter is
    // widened to signed 64 bits first so that the shift by 63 yields all ones for a negative
    // value. A single id with peer 1 and counter 5 gives the bytes 01 01 0A, hence the token
    // "AQEK".
    varint(bytes, (static_cast<std::uint64_t>(counter) << 1) ^ static_cast<std::uint64_t>(counter >> 63));
  }
  return base64url(bytes);
}

// Undoes base64url by restoring the standard alphabet and the padding, then leaves validation of
// the characters to the ordinary decoder.
std::expected<std::vector<std::uint8_t>, std::string> token_bytes(std::string_view token) {
  std::string text;
  text.reserve(token.size() + 3);
  for (char c : token) {
    // The standard alphabet's own symbols are not base64url.
    if (c == '+' || c == '/' || c == '=') {
      // '!' belongs to neither alphabet, so the decoder sees a malformed character instead of
      // accepting a second spelling of the same token.
      text.push_back('!');
      continue;
    }
    text.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
  }
  // A lone trailing character carries six bits, less than one byte, so no padding can complete it.
  // This must come before the padding loop, which then adds two '=' for a remainder of 2 and one
  // for a remainder of 3.
  if (text.size() % 4 == 1) return std::unexpected(std::string("Invalid input length"));
  while (text.size() % 4 != 0) text.push_back('=');
  auto bytes = common::base64_decode(text);
  if (!bytes) return std::unexpected(bytes.error().display());
  return std::move(*bytes);
}

std::expected<crdt::Frontiers, std::string> decode_token(std::string_view token) {
  auto bytes = token_bytes(token);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The library's frontier encoding leads with its format version; the
  // token carries the list alone.
  crdt::Bytes framed = crdt::Frontiers{}.encode();
  framed.pop_back();  // the empty list's count
  // The token starts with its own count, which takes the place of the zero count just removed. The
  // result reads as one complete encoding, and the library checks the list itself.
  framed.insert(framed.end(), bytes->begin(), bytes->end());
  auto frontiers = crdt::Frontiers::decode(framed);
  if (!frontiers) return std::unexpected(frontiers.error().display());
  return std::move(*frontiers);
}

// --- The jobs.

namespace {

std::string base_path(const std::string& document) { return std::string(kVersionsPath) + "/" + document; }

// Going through a JSON value leaves quoting and escaping to the writer, so a version name may
// contain quotes or line breaks. Members are added in the order given.
std::string body_of(std::vector<std::pair<std::string, Value>> members) {
  Value::Object object;
  for (auto& [key, value] : members) {
    json_text::Member m;
    m.key = std::move(key);
    m.value = std::move(value);
    object.push_back(std::move(m));
  }
  return json_text::write(Value::object(std::move(object)));
}

// Built outside the coroutines: g++ 12 cannot keep an initializer list's
// array in a coroutine frame.
std::string save_body(const requests::Save& save) {
  return body_of({{"frontiers", Value::string(save.frontiers)}, {"name", Value::string(save.name)}});
}
std::string delete_body(const common::Uuid& id) { return body_of({{"id", Value::string(id.to_string())}}); }

// Both parameters are references held across suspensions, so the caller must keep them alive until
// the result arrives; execute does so by owning them in its frame.
net::Awaitable<std::expected<std::vector<Version>, std::string>> list(const std::string& document,
                                                                      const cloud::Cloud& client) {
  auto response = co_await client.request(cloud::Method::Get, base_path(document) + "/versions", std::nullopt,
                                          std::nullopt, false);
  if (!response) co_return std::unexpected(std::move(response.error()));
  auto body = co_await cloud::body(*response, cloud::kMaxJsonBytes);
  if (!body) co_return std::unexpected(std::move(body.error()));
  co_return read_versions(*body);
}

}  // namespace

// Parameters are taken by value because the coroutine outlives the call that starts it. Save and
// Delete send the change first and then list again, so the reply shows the server's state. An
// error from that second request does not mean the change was not made.
net::Awaitable<Outcome> execute(Request request, std::string document, cloud::Cloud client) {
  if (auto* save = std::get_if<requests::Save>(&request)) {
    auto sent = co_await client.json(cloud::Method::Post, base_path(document) + "/versions",
                                     save_body(*save), std::nullopt);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    auto versions = co_await list(document, client);
    if (!versions) co_return std::unexpected(std::move(versions.error()));
    // The flag is true only after a save; a deletion and a plain listing answer with false.
    co_return Reply{replies::Versions{std::move(*versions), true}};
  }
  if (auto* removed = std::get_if<requests::Delete>(&request)) {
    auto sent = co_await client.json(cloud::Method::Delete, base_path(document) + "/versions",
                                     delete_body(removed->id), std::nullopt);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    auto versions = co_await list(document, client);
    if (!versions) co_return std::unexpected(std::move(versions.error()));
    co_return Reply{replies::Versions{std::move(*versions), false}};
  }
  if (auto* wanted = std::get_if<requests::Snapshot>(&request)) {
    auto bytes = co_await client.binary(base_path(document) + "/snapshot?at=" + wanted->version.frontiers,
                                        kMaxSnapshotBytes);
    if (!bytes) co_return std::unexpected(std::move(bytes.error()));
    crdt::Bytes snapshot(bytes->begin(), bytes->end());
    // Built before any media is fetched, because the asset manifest is read from it and an
    // unreadable snapshot can then fail early.
    auto mirror = tsr_sync::Mirror::from_snapshot(snapshot, std::nullopt);
    if (!mirror) co_return std::unexpected(mirror.error().display());
    std::vector<std::pair<std::string, assets::AssetEntry>> entries;
    for (auto& [name, entry] : mirror->asset_manifest()) entries.emplace_back(name, entry);
    // Only hydration needs the document id as a UUID; the request paths use its text as it stands.
    const auto id = common::Uuid::parse(document);
    if (!id) co_return std::unexpected("invalid UUID `" + document + "`");
    auto hydrated = co_await assets::hydrate(client, *id, std::move(entries));
    if (!hydrated) co_return std::unexpected(std::move(hydrated.error()));
    co_return Reply{replies::Snapshot{std::move(snapshot), std::move(*hydrated), std::move(wanted->version),
                                      std::make_shared<tsr_sync::Mirror>(std::move(*mirror))}};
  }
  // Any request that is none of the three above is answered with a plain listing.
  auto versions = co_await list(document, client);
  if (!versions) co_return std::unexpected(std::move(versions.error()));
  co_return Reply{replies::Versions{std::move(*versions), false}};
}

}  // namespace tessarine::sync::history
