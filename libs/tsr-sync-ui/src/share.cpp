// g++ 12 pairs Asio's coroutine-frame allocator with the wrong operator
// new in some frames (a false positive, as in the cloud client's pipeline).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "tsr_sync_ui/share.hpp"

#include <sstream>

#include "json_text/parse.hpp"
#include "json_text/reader.hpp"
#include "json_text/write.hpp"
#include "net/asio.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_sync_protocol/role_json.hpp"

#ifndef TSR_VANDREL_WEB_EDITOR_URL
// The guard keeps a value the build has already defined; this definition applies when there is
// none. editor_origin() returns whichever one won.
#define TSR_VANDREL_WEB_EDITOR_URL ""
#endif

namespace tsr_sync_ui::share {

namespace cloud = tsr_cloud_client::cloud;
using json_text::Reader;
using json_text::Result;
using json_text::Value;

namespace {

// The returned callback holds references to both `r` and `out`, so it must run while both are
// alive. The read_json functions meet this by finishing their Record chain before they return.
// `out` is assigned after both the string read and the UUID parse succeed, so a failure leaves it
// as it was.
std::function<Result<void>(const Value&)> uuid_into(const Reader& r, common::Uuid& out) {
  return [&r, &out](const Value& v) -> Result<void> {
    auto text = r.read<std::string>(v);
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = common::Uuid::parse(*text);
    // The parse failure is rebuilt as a reader error tied to `v`, so a malformed UUID travels the
    // same path as a wrong JSON type.
    if (!parsed) return std::unexpected(r.invalid_value(v, "UUID parsing failed"));
    out = *parsed;
    return {};
  };
}

}  // namespace

Result<Person> read_json(const Reader& r, const Value& v, std::type_identity<Person>) {
  Person p;
  // The chain is handed references to the fields of `p`, and the outcome is known at finish(). A
  // failed record returns the error and drops `p`, so callers don't see a partly filled Person.
  auto done = json_text::Record(r, v, "struct Person")
                  .required_with("user_id", uuid_into(r, p.user_id))
                  .required("name", p.name)
                  .required("role", p.role)
                  .object_only()
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return p;
}

Result<Invite> read_json(const Reader& r, const Value& v, std::type_identity<Invite>) {
  Invite i;
  // expires_at is the one field here registered as optional; an invite lacking email or role is an
  // error.
  auto done = json_text::Record(r, v, "struct Invite")
                  .required("email", i.email)
                  .required("role", i.role)
                  .optional("expires_at", i.expires_at)
                  .object_only()
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return i;
}

Result<Roster> read_json(const Reader& r, const Value& v, std::type_identity<Roster>) {
  Roster out;
  auto done = json_text::Record(r, v, "struct Roster")
                  .required("members", out.members)
                  .required("invites", out.invites)
                  .object_only()
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

Result<Created> read_json(const Reader& r, const Value& v, std::type_identity<Created>) {
  Created c;
  // This checks shape only. Whether the ids, the role and the lane are the expected ones is
  // decided in perform(), which compares them with what it sent.
  auto done = json_text::Record(r, v, "struct Created")
                  .required_with("user", uuid_into(r, c.user))
                  .required_with("source", uuid_into(r, c.source))
                  .required_with("id", uuid_into(r, c.id))
                  .required_with("replica", uuid_into(r, c.replica))
                  .required("lane", c.lane)
                  .required("role", c.role)
                  .object_only()
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return c;
}

namespace {

// Bad JSON and JSON of the wrong shape both come back as the same kUnreadable text. The detailed
// parser or reader error is dropped here, so a caller can't tell the two cases apart.
template <class T>
std::expected<T, std::string> read_body(std::string_view body) {
  auto parsed = json_text::parse(body);
  if (!parsed) return std::unexpected(std::string(cloud::kUnreadable));
  const Reader reader;
  auto got = reader.read<T>(*parsed);
  if (!got) return std::unexpected(std::string(cloud::kUnreadable));
  return std::move(*got);
}

// Takes the pairs by value so that keys and values can be moved into the members. Order is kept as
// given and duplicate keys are not looked for, so callers list each key once.
Value object(std::vector<std::pair<std::string, Value>> members) {
  Value::Object out;
  for (auto& [key, value] : members) {
    json_text::Member m;
    m.key = std::move(key);
    m.value = std::move(value);
    out.push_back(std::move(m));
  }
  return Value::object(std::move(out));
}

Value role_value(Role role) { return Value::string(std::string(role.as_str())); }

// Builds the path of one document. perform() appends "/members" to it for roster work and uses it
// bare to end a collaboration.
std::string documents_path(const common::Uuid& document) {
  return std::string(kDocumentsPath) + "/" + document.to_string();
}

}  // namespace

std::expected<Roster, std::string> read_roster(std::string_view body) {
  return read_body<Roster>(body);
}
std::expected<Created, std::string> read_created(std::string_view body) {
  return read_body<Created>(body);
}

std::string_view debug_name(CopyLink link) { return link == CopyLink::Editor ? "Editor" : "App"; }
std::ostream& operator<<(std::ostream& os, CopyLink link) { return os << debug_name(link); }

std::string_view editor_origin() { return TSR_VANDREL_WEB_EDITOR_URL; }

// The app form ignores `origin`. The editor form strips all trailing slashes first, so that
// joining with "/?edit=" gives exactly one: origin "host//" and id "7" become "host/?edit=7". An
// `origin` of nothing but slashes is reduced to empty. The id is appended as given in both forms.
std::string url(CopyLink link, std::string_view id, std::string_view origin) {
  if (link == CopyLink::App) return "tessarine://open?doc=" + std::string(id);
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  return std::string(origin) + "/?edit=" + std::string(id);
}

std::string_view copied(CopyLink link) {
  return link == CopyLink::App ? "App link copied." : "Editor link copied.";
}

// The switch has no default label, which lets a compiler warn when an enumerator is left out. The
// return after it covers a value outside the listed ones. The words serve both the sheet's role
// text and the debug strings, so changing one changes both.
std::string_view role_label(Role role) {
  switch (role) {
    case Role::Owner:
      return "Owner";
    case Role::Editor:
      return "Editor";
    case Role::Commenter:
      return "Commenter";
    case Role::Viewer:
      return "Viewer";
  }
  return "Viewer";
}

namespace {

// Puts a backslash before quotes and backslashes so the end of the text stays unambiguous in debug
// output: a"b is written as "a\"b". Other characters, line breaks included, pass through
// unchanged.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Visitor behind Action::debug(). std::visit needs a match for every alternative, so an action
// added to the variant won't compile until it has an overload here.
struct Debug {
  std::string operator()(const actions::Open& a) const { return "Open(" + a.session.debug() + ")"; }
  std::string operator()(const actions::Close&) const { return "Close"; }
  std::string operator()(const actions::Save&) const { return "Save"; }
  std::string operator()(const actions::Account&) const { return "Account"; }
  std::string operator()(const actions::Start&) const { return "Start"; }
  std::string operator()(const actions::End&) const { return "End"; }
  std::string operator()(const actions::CancelEnd&) const { return "CancelEnd"; }
  std::string operator()(const actions::ConfirmEnd&) const { return "ConfirmEnd"; }
  std::string operator()(const actions::Refresh&) const { return "Refresh"; }
  std::string operator()(const actions::Copy& a) const {
    return "Copy(" + std::string(debug_name(a.link)) + ")";
  }
  std::string operator()(const actions::SetInviteRole& a) const {
    return "SetInviteRole(" + std::string(role_label(a.role)) + ")";
  }
  std::string operator()(const actions::Invite&) const { return "Invite"; }
  std::string operator()(const actions::Assign& a) const {
    return "Assign(" + a.user.to_string() + ", " + std::string(role_label(a.role)) + ")";
  }
  std::string operator()(const actions::Remove& a) const {
    return "Remove(" + a.user.to_string() + ")";
  }
  std::string operator()(const actions::RemoveFromMenu& a) const {
    return "RemoveFromMenu(" + a.session.debug() + ", " + a.user.to_string() + ")";
  }
  std::string operator()(const actions::Revoke& a) const {
    return "Revoke(" + quoted_text(a.email) + ")";
  }
};

}  // namespace

std::string Action::debug() const { return std::visit(Debug{}, v); }

// Only builds the request and sends nothing. perform() sends a Change to the members path with
// this method and body, then reads the roster again.
requests::Change assign(const common::Uuid& user, Role role) {
  return {cloud::Method::Post,
          json_text::write(
              object({{"role", role_value(role)}, {"user", Value::string(user.to_string())}}))};
}

// Shares its method and path with requests::Remove; the body tells them apart, with "email" here
// and "user" there. Being a Change, it is answered with a fresh roster, while Remove is answered
// with just the user.
requests::Change revoke(std::string_view email) {
  return {cloud::Method::Delete,
          json_text::write(object({{"email", Value::string(std::string(email))}}))};
}

// One pending entry for the session is enough to block it; entries of other sessions have no
// effect. The sheet uses the result to disable its request buttons and to choose the text of an
// empty roster.
bool Sheet::blocked(SessionId session) const {
  for (const Pending& p : pending)
    if (p.session == session) return true;
  return false;
}

// Caps the title at 200 as first_chars counts. perform() sends the title of a Create request as it
// stands, so a caller wanting the cap applies it beforehand.
std::string shared_title(std::string_view title) { return cloud::first_chars(title, 200); }

// Turns a timestamp into "date HH:MM zone" without converting the time: the hour stays as written
// and the offset is shown beside it. A time part of "T09:30:15.25+02:00" ends up as "09:30
// UTC+02:00". Digits are checked by position and not by range, and text that doesn't fit the
// pattern gives nullopt.
std::optional<std::string> expiry(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Sixteen characters reach exactly to the minutes. The fixed indexes up to 15 and the substr(16)
  // below depend on this check.
  if (text.size() < 16) return std::nullopt;
  for (std::size_t i = 0; i < 10; ++i) {
    // Positions 4 and 7 hold the dashes of a four-two-two digit date; the other eight must be
    // digits.
    const bool ok = (i == 4 || i == 7) ? text[i] == '-' : digit(text[i]);
    if (!ok) return std::nullopt;
  }
  if (text[10] != ' ' && text[10] != 'T' && text[10] != 't') return std::nullopt;
  if (!digit(text[11]) || !digit(text[12]) || text[13] != ':' || !digit(text[14]) ||
      !digit(text[15]))
    return std::nullopt;
  std::string_view rest = text.substr(16);
  // Drops seconds and fraction, stopping at the first character that is not a digit, colon or dot.
  // From ":15.25+02:00" this leaves "+02:00"; with no zone it leaves nothing, which the checks
  // below reject.
  while (!rest.empty() && (digit(rest.front()) || rest.front() == ':' || rest.front() == '.'))
    rest.remove_prefix(1);
  std::string zone;
  // Four spellings of zero offset collapse to plain "UTC". Another offset must be six characters
  // with its sign, so "+02:00" is accepted while "+0200", with five, gives nullopt.
  if (rest == "Z" || rest == "z" || rest == "+00:00" || rest == "-00:00")
    zone = "UTC";
  else if (rest.size() == 6 && (rest.front() == '+' || rest.front() == '-'))
    zone = "UTC" + std::string(rest);
  else
    return std::nullopt;
  return std::string(text.substr(0, 10)) + " " + std::string(text.substr(11, 5)) + " " + zone;
}

// Only wraps the action as a message; calling this changes no state by itself.
tsr_design::action::Action open_invites(SessionId session) {
  return tsr_design::action::Action::message(Action{actions::Open{session}});
}

tsr_design::action::Action remove_participant(SessionId session, common::Uuid user) {
  return tsr_design::action::Action::message(Action{actions::RemoveFromMenu{session, user}});
}

namespace {

using Outcome = open::Outcome<Reply>;

// A reply read by `run` itself: status checked, at most 2 MiB, parsed.
template <class T>
net::Awaitable<std::expected<T, std::string>> fetch(const cloud::Cloud& client,
                                                    cloud::Method method, std::string path,
                                                    std::optional<std::string> body) {
  // Errors from the request, from reading the body and from decoding all leave as the same string
  // type, so perform() can pass them on untouched.
  auto response =
      co_await client.request(method, std::move(path), std::move(body), std::nullopt, false);
  if (!response) co_return std::unexpected(std::move(response.error()));
  auto bytes = co_await cloud::body(*response, cloud::kMaxJsonBytes);
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  co_return read_body<T>(*bytes);
}

// For requests where success is all that matters: the JSON that client.json() returns is discarded
// and just the error text is kept.
net::Awaitable<std::expected<void, std::string>> call(const cloud::Cloud& client,
                                                      cloud::Method method, std::string path,
                                                      std::optional<std::string> body) {
  auto reply = co_await client.json(method, std::move(path), std::move(body), std::nullopt);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return std::expected<void, std::string>{};
}

// Runs one request and turns its result into a reply. The parameters are references, which a
// coroutine does not copy into its frame, so the objects must outlive the await; run() keeps them
// in its closure. The request kinds are tried in turn and each branch ends with co_return.
net::Awaitable<Outcome> perform(const cloud::Cloud& client, const common::Uuid& account,
                                const common::Uuid& document, const common::Uuid& replica,
                                const Request& request) {
  const std::string path = documents_path(document);
  const std::string members = path + "/members";
  if (auto* create = std::get_if<requests::Create>(&request)) {
    // Normally the document's own id is proposed. If `previous` already equals it, the replica's
    // id is proposed instead: with document A and replica R, previous A gives R and previous B
    // gives A.
    const common::Uuid proposed = create->previous == document ? replica : document;
    const std::string body =
        json_text::write(object({{"id", Value::string(proposed.to_string())},
                                 {"replica", Value::string(replica.to_string())},
                                 {"title", Value::string(create->title)}}));
    // Creation posts to the collection path, since the proposed id travels in the body and not in
    // the path.
    auto created =
        co_await fetch<Created>(client, cloud::Method::Post, std::string(kDocumentsPath), body);
    if (!created) co_return std::unexpected(std::move(created.error()));
    // The reply must echo the account, proposed id and replica, name the account as owner and
    // carry a nonzero lane. Otherwise the result is refused before a Started reply can tie the
    // document to it. `source` has nothing to be compared with and is passed on.
    if (created->user != account || created->id != proposed || created->replica != replica ||
        created->role != Role::Owner || created->lane == 0)
      co_return std::unexpected(std::string(kBadBinding));
    // A nonzero lane can still be refused by IdLane::create, which is reported with a different
    // text than a mismatched reply.
    auto lane = tsr_blocks::journal::IdLane::create(created->lane);
    if (!lane) co_return std::unexpected(std::string(kBadLane));
    co_return replies::Started{created->source, *lane};
  }
  if (std::holds_alternative<requests::End>(request)) {
    auto done = co_await call(client, cloud::Method::Delete, path, std::nullopt);
    if (!done) co_return std::unexpected(std::move(done.error()));
    co_return replies::Ended{};
  }
  if (std::holds_alternative<requests::Load>(request)) {
    auto roster = co_await fetch<Roster>(client, cloud::Method::Get, members, std::nullopt);
    if (!roster) co_return std::unexpected(std::move(roster.error()));
    co_return replies::Loaded{std::move(*roster)};
  }
  if (auto* change = std::get_if<requests::Change>(&request)) {
    auto done = co_await call(client, change->method, members, change->body);
    if (!done) co_return std::unexpected(std::move(done.error()));
    // The roster is read after the change succeeds, so the reply shows the result. If this read
    // fails the caller gets an error although the change itself went through.
    auto roster = co_await fetch<Roster>(client, cloud::Method::Get, members, std::nullopt);
    if (!roster) co_return std::unexpected(std::move(roster.error()));
    co_return replies::Loaded{std::move(*roster)};
  }
  if (auto* remove = std::get_if<requests::Remove>(&request)) {
    const std::string body =
        json_text::write(object({{"user", Value::string(remove->user.to_string())}}));
    auto done = co_await call(client, cloud::Method::Delete, members, body);
    if (!done) co_return std::unexpected(std::move(done.error()));
    co_return replies::Removed{remove->user};
  }
  // Invite is what remains after the checks above. std::get throws for another alternative, so a
  // new request kind needs its own branch before this line.
  const auto& invite = std::get<requests::Invite>(request);
  const std::string body = json_text::write(
      object({{"email", Value::string(invite.email)}, {"role", role_value(invite.role)}}));
  auto done = co_await call(client, cloud::Method::Post, members, body);
  if (!done) co_return std::unexpected(std::move(done.error()));
  auto roster = co_await fetch<Roster>(client, cloud::Method::Get, members, std::nullopt);
  if (!roster) co_return std::unexpected(std::move(roster.error()));
  co_return replies::Invited{invite.email, std::move(*roster)};
}

}  // namespace

// Everything is taken by value and moved or copied into the job, so the caller's objects may go
// away. Nothing is sent until the job is called and its awaitable runs.
open::Job<Reply> run(cloud::Cloud client, common::Uuid account, common::Uuid document,
                     common::Uuid replica, Request request) {
  // A coroutine lambda reads its captures through the closure object and does not copy them into
  // its frame. The job must therefore stay alive until the awaitable it returned has finished.
  return [client = std::move(client), account, document, replica,
          request = std::move(request)]() -> net::Awaitable<Outcome> {
    co_return co_await perform(client, account, document, replica, request);
  };
}

}  // namespace tsr_sync_ui::share
