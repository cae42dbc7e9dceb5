// g++ 12 pairs Asio's coroutine-frame allocator with the wrong operator
// new in some frames (a false positive, as in the cloud client's pipeline).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The catalogue's labels, the app link reader (Boost.URL), the reply
// records and the jobs that fetch a shared document's first state.
#include "tsr_sync_ui/open.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "crdt/types.hpp"
#include "json_text/parse.hpp"
#include "json_text/reader.hpp"
#include "net/asio.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_sync_protocol/role_json.hpp"
#include "tsr_sync_transport/next.hpp"
#include "tsr_sync_ui/connection.hpp"

namespace tsr_sync_ui::open {

namespace urls = boost::urls;
using json_text::Reader;
using json_text::Result;
using json_text::Value;
using tsr_sync_protocol::ClientMsg;
using tsr_sync_protocol::ServerMsg;

// A copy is labelled with its title alone when that title is known and no other copy belongs to
// the same document. Otherwise the first eight hex digits of the copy's id are added: two copies
// of "Plan" become "Plan" plus a dot and digits such as 1234abcd. An untitled document uses
// "Shared document" and gets digits even when it has one copy.
std::vector<std::pair<common::Uuid, std::string>> Catalog::offline_copies() const {
  std::vector<std::pair<common::Uuid, std::string>> out;
  out.reserve(copies.size());
  for (const auto& [document, copy] : copies) {
    const auto known = title(document);
    std::size_t count = 0;
    // The count includes the copy itself, so a value below 2 means it is the only one.
    for (const auto& other : copies) count += other.first == document ? 1 : 0;
    if (known && count < 2) {
      out.emplace_back(copy, *known);
      continue;
    }
    std::string digits;
    for (const char c : copy.to_string()) {
      if (c == '-') continue;
      digits.push_back(c);
      if (digits.size() == 8) break;
    }
    out.emplace_back(copy, known.value_or("Shared document") + " \u00b7 " + digits);
  }
  return out;
}

// The first entry wins if an id is listed twice.
std::optional<std::string> Catalog::title(const common::Uuid& document) const {
  for (const auto& [id, name] : documents)
    if (id == document) return name;
  return std::nullopt;
}

// Accepts one exact shape: the app's scheme, the host "open", an empty path or a single slash, and
// a doc id in the query. A port, user info or fragment makes the link invalid, so nothing in it is
// silently ignored.
std::optional<common::Uuid> native_link(std::string_view text) {
  auto parsed = urls::parse_absolute_uri(text);
  if (!parsed) return std::nullopt;
  const urls::url_view& url = *parsed;
  std::string scheme(url.scheme());
  // URI schemes are case-insensitive, so the scheme is lowered before comparing. The unsigned char
  // cast matters because tolower is undefined for negative values.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "tessarine" || !url.has_authority() || url.encoded_host() != "open") return std::nullopt;
  const auto path = url.encoded_path();
  if (!path.empty() && path != "/") return std::nullopt;
  if (url.has_port() || url.has_userinfo() || url.has_fragment()) return std::nullopt;
  return query_id(url, "doc");
}

// Returns an id only when the parameter appears exactly once with a value that parses as a UUID.
// Other parameters are skipped.
std::optional<common::Uuid> query_id(const urls::url_view_base& url, std::string_view name) {
  urls::encoding_opts form;
  form.space_as_plus = true;
  std::optional<common::Uuid> found;
  bool seen = false;
  if (!url.has_query()) return std::nullopt;
  for (const auto& param : url.params(form)) {
    if (param.key != name) continue;
    // Two of them make the link ambiguous, even when they agree.
    if (seen) return std::nullopt;
    // Set even when the value is missing or doesn't parse, so a bad first entry followed by a good
    // one is still refused.
    seen = true;
    found = param.has_value ? common::Uuid::parse(param.value) : std::nullopt;
  }
  return found;
}

namespace {

// The returned function holds references to the reader and the target, so both must outlive it;
// the callers below use it within a single expression. The target is written only after the text
// has parsed.
std::function<Result<void>(const Value&)> uuid_into(const Reader& r, common::Uuid& out) {
  return [&r, &out](const Value& v) -> Result<void> {
    auto text = r.read<std::string>(v);
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = common::Uuid::parse(*text);
    if (!parsed) return std::unexpected(r.invalid_value(v, "UUID parsing failed"));
    out = *parsed;
    return {};
  };
}

// Flattens both kinds of failure, broken JSON and JSON of the wrong shape, into display text, so
// callers need no JSON error types.
template <class T>
std::expected<T, std::string> read_body(std::string_view body) {
  auto parsed = json_text::parse(body);
  if (!parsed) return std::unexpected(parsed.error().display());
  const Reader reader;
  auto got = reader.read<T>(*parsed);
  if (!got) return std::unexpected(got.error().display());
  return std::move(*got);
}

}  // namespace

// The last argument carries no data; its type selects the overload for the record wanted.
Result<Named> read_json(const Reader& r, const Value& v, std::type_identity<Named>) {
  Named out;
  auto done = json_text::Record(r, v, "struct Named")
                  .required_with("id", uuid_into(r, out.id))
                  .required("title", out.title)
                  .finish();
  return json_text::finished(std::move(done), std::move(out));
}

Result<List> read_json(const Reader& r, const Value& v, std::type_identity<List>) {
  List out;
  auto done = json_text::Record(r, v, "struct List").required("documents", out.documents).finish();
  return json_text::finished(std::move(done), std::move(out));
}

// The title is the one optional field; a missing user or role fails the whole record.
Result<Membership> read_json(const Reader& r, const Value& v, std::type_identity<Membership>) {
  Membership out;
  auto done = json_text::Record(r, v, "struct Membership")
                  .required_with("user", uuid_into(r, out.user))
                  .required("role", out.role)
                  .optional("title", out.title)
                  .finish();
  return json_text::finished(std::move(done), std::move(out));
}

std::expected<List, std::string> read_list(std::string_view body) { return read_body<List>(body); }
std::expected<Membership, std::string> read_membership(std::string_view body) {
  return read_body<Membership>(body);
}

namespace {

// Expects a strict order: connected, one welcome, then snapshot parts until the transfer is whole.
// Anything else ends the attempt with a text, since a half-received state is of no use to the
// caller.
net::Awaitable<Outcome<Initial>> handshake(tsr_sync_transport::Socket<>& socket,
                                           const common::Uuid& document,
                                           const common::Uuid& account) {
  const auto fail = [](std::string_view text) { return Outcome<Initial>(std::unexpected(std::string(text))); };
  // A new id for each attempt. It is sent in the hello and returned with the result, so the copy
  // made from it goes on under the id the relay gave the lane to.
  const common::Uuid replica = common::Uuid::new_v4();
  std::optional<ServerMsg::Welcome> welcome;
  tsr_sync_protocol::SnapshotTransfer transfer;
  for (;;) {
    // No limit of its own: the open flow keeps the deadline.
    auto got = co_await socket.next(net::Deadline::max());
    if (got.status == net::Received<tsr_sync_transport::Event<ServerMsg>>::Status::Closed || !got.value)
      co_return fail(kSocketClosed);
    auto& event = got.value->value;
    if (std::holds_alternative<tsr_sync_transport::Event<ServerMsg>::Connected>(event)) {
      ClientMsg::Hello hello;
      hello.version = 2;
      hello.replica = replica;
      hello.document = document;
      hello.kind = tsr_sync_protocol::DocKind::Document;
      hello.lane = std::nullopt;
      // An empty version together with the snapshot flag says that nothing is held locally, so the
      // whole state is needed.
      hello.versions = crdt::VersionVector().encode();
      hello.snapshot = true;
      auto sent = socket.try_send(ClientMsg{std::move(hello)});
      if (!sent) co_return fail(sent.error());
      // A full socket ends the attempt here, whereas the running session would keep the message
      // and try again.
      if (!*sent) co_return fail(kHandshakeBusy);
      continue;
    }
    if (auto* closed = std::get_if<tsr_sync_transport::Event<ServerMsg>::Closed>(&event))
      co_return fail(closed->reason);
    auto& message = std::get<tsr_sync_transport::Event<ServerMsg>::Message>(event).message.msg;
    if (auto* w = std::get_if<ServerMsg::Welcome>(&message)) {
      // A second welcome breaks the order, a bootstrap means the relay has no state to give yet,
      // and lane 0 is no usable lane.
      if (welcome || w->bootstrap || w->lane == 0) co_return fail(kIncompleteSnapshot);
      // Stops a document fetched under one account from being stored as another's.
      if (w->member.user != account) co_return fail(kAccountChanged);
      welcome = std::move(*w);
      continue;
    }
    // A part that comes before the welcome doesn't match here and falls through to the failure at
    // the end of the loop.
    if (auto* part = std::get_if<ServerMsg::Snapshot>(&message); part && welcome) {
      auto accepted = transfer.accept(part->offset, part->total, std::move(part->bytes));
      if (!accepted) co_return fail(accepted.error().display());
      auto* whole = std::get_if<tsr_sync_protocol::Bytes>(&*accepted);
      if (!whole) continue;
      Initial out;
      out.document = document.to_string();
      out.replica = replica.to_string();
      out.role = std::string(welcome->role.as_str());
      out.lane = welcome->lane;
      // Pairs the snapshot with the version the relay named in its welcome. Moving out of the
      // welcome is fine because the function returns right after.
      out.version = std::move(welcome->versions);
      out.snapshot = std::move(*whole);
      co_return out;
    }
    if (auto* rejected = std::get_if<ServerMsg::Rejected>(&message)) co_return fail(rejected->message);
    co_return fail(kIncompleteSnapshot);
  }
}

}  // namespace

// The socket sits in a shared holder, so copies of the job refer to the same one. The first run to
// finish empties it, and a later run reports a closed socket.
Job<Initial> initial_document(tsr_sync_transport::Socket<> socket, common::Uuid document,
                              common::Uuid account) {
  auto held = std::make_shared<std::optional<tsr_sync_transport::Socket<>>>(std::move(socket));
  return [held, document, account]() -> net::Awaitable<Outcome<Initial>> {
    if (!*held) co_return std::unexpected(std::string(kSocketClosed));
    auto out = co_await handshake(**held, document, account);
    // Dropping the socket closes the connection, whatever the outcome.
    held->reset();
    co_return out;
  };
}

// Nothing is requested until the job runs, so the cloud client is copied and the caller's
// reference need not last that long.
Job<Initial> snapshot(const tsr_cloud_client::cloud::Cloud& cloud, common::Uuid document,
                      common::Uuid account) {
  auto client = std::make_shared<tsr_cloud_client::cloud::Cloud>(cloud);
  return [client, document, account]() -> net::Awaitable<Outcome<Initial>> {
    // No wake is passed because this coroutine waits on the channel itself; the socket below needs
    // none for the same reason.
    auto tickets = connection::request_ticket(*client, document, false, nullptr);
    auto got = co_await net::recv(tickets, net::Deadline::max());
    // A channel that closes without a value means the request ended early, which is reported apart
    // from a refused ticket.
    if (got.status != net::Received<connection::TicketResult>::Status::Value || !got.value)
      co_return std::unexpected(std::string(kTicketInterrupted));
    if (!*got.value) co_return std::unexpected(got.value->error().message);
    auto socket = connection::connect((*got.value)->url, nullptr);
    // The inner job is a temporary that lives until this whole expression ends. Its coroutine
    // reads the captured socket and ids from it, so calling it and awaiting the result must stay
    // in one statement.
    co_return co_await initial_document(std::move(socket), document, account)();
  };
}

}  // namespace tsr_sync_ui::open
