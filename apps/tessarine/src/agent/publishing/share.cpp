// The publication of one document file: its key, its record in the
// keyring, and the request task that talks to the service (recovering an
// interrupted request first, then uploads, publish or revoke). The media
// PUT goes to the address the service gives, unsigned and without any
// cloud header, and only over https (http to a loopback host for tests).
// GCC 12 mistakes Asio's coroutine frame allocator for a mismatched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <sys/stat.h>

#include <boost/url/parse.hpp>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "deck_model/json_tree_nlohmann.hpp"
#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "net/asio.hpp"
#include "net/http.hpp"
#include "tessarine/agent/publishing.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/assets.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace tessarine::agent::publishing {

namespace cloud = tsr_cloud_client::cloud;

namespace {

// Carries out one publish, stop-sharing or copy-link request against a Binding, the small record
// of document id, revision, token and pending commit that is kept as JSON in the keyring. share()
// ties the rest together: it loads the Binding, settles a commit left pending by an earlier run,
// uploads the media the service lacks, and writes the new commit to the keyring before posting it.
// That record is the state shared between runs, so the order of its saves is what makes an
// interrupted request recoverable. share() sends its keyring, hashing and file work through
// blocking(), off the network threads.
std::string plain(const common::Uuid& id) {
  std::string out = id.to_string();
  std::erase(out, '-');
  return out;
}

// A missing value, a non-number, a float and an unsigned number above the int64 maximum all give
// nullopt, so callers can treat them as one "no usable revision" case.
std::optional<std::int64_t> signed_integer(const json_text::Value* value) {
  if (!value || !value->is_number()) return std::nullopt;
  switch (value->number_kind()) {
    case json_text::NumberKind::Signed:
      return value->as_signed();
    case json_text::NumberKind::Unsigned:
      // Checked before the cast: 9223372036854775808 would otherwise wrap to a negative revision.
      if (value->as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
      return static_cast<std::int64_t>(value->as_unsigned());
    case json_text::NumberKind::Float:
      return std::nullopt;
  }
  return std::nullopt;
}

template <class T>
std::expected<T, std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

// Runs work on the cloud runtime's blocking pool and waits for it without
// holding a network thread.
template <class T>
net::Awaitable<std::expected<T, std::string>> blocking(std::function<std::expected<T, std::string>()> work) {
  using Result = std::expected<T, std::string>;
  // One slot is enough because the work sends exactly one result, so try_send finds room without
  // waiting. The sender sits behind a shared_ptr so that the lambda stays copyable.
  auto [tx, rx] = net::channel<Result>(1);
  auto sender = std::make_shared<net::Sender<Result>>(std::move(tx));
  tsr_cloud_client::runtime::spawn_blocking([sender, work] {
    Result result = work();
    (void)sender->try_send(std::move(result));
    // Closes the channel itself, even if a copy of the lambda still holds the pointer.
    sender->reset();
  });
  auto got = co_await net::recv(rx, net::Deadline::max());
  // A channel that ends without a value is reported as kTaskEnded rather than left to hang, since
  // the wait above has no time limit.
  if (got.status != net::Received<Result>::Status::Value) co_return std::unexpected(std::string(kTaskEnded));
  co_return std::move(*got.value);
}

using Stored = std::shared_ptr<tsr_cloud_client::credentials::Store>;

// Takes its arguments by value: the binding written is the one at the time of the call, and the
// coroutine frame owns it while the pool works.
net::Awaitable<std::expected<bool, std::string>> save(Stored store, std::string key, Binding binding) {
  // Named, not a temporary: GCC 12 destroys temporaries of a co_await
  // expression twice.
  std::function<std::expected<bool, std::string>()> work = [store, key, binding]() -> std::expected<bool, std::string> {
    if (auto saved = binding.save(*store, key); !saved) return std::unexpected(saved.error());
    return true;
  };
  co_return co_await blocking<bool>(std::move(work));
}

// {"bytes": N, "digest": H}, keys sorted as cloud bodies are.
std::string size_body(std::uint64_t size, std::string_view digest) {
  // The digest goes in unescaped, so it must be plain hex, as Sha256::hex() gives it. share()
  // sends the same text to the assets and the verify calls.
  return "{\"bytes\":" + std::to_string(size) + ",\"digest\":\"" + std::string(digest) + "\"}";
}

// The next piece of a body: from the shared buffer, or read from the open
// file on the blocking pool; empty at the end.
net::Awaitable<std::expected<std::string, std::string>> next_piece(std::shared_ptr<Transfer::Body> body,
                                                                   std::shared_ptr<std::uint64_t> offset) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  if (!body->file) {
    const std::size_t size = body->bytes ? body->bytes->size() : 0;
    // Clamping to the size makes a call past the end yield n = 0, the empty piece that ends the
    // body. A 2.5 MiB buffer gives pieces of 1, 1 and 0.5 MiB, then an empty one. A missing buffer
    // counts as size 0.
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(*offset, size));
    const std::size_t n = std::min(kPiece, size - at);
    *offset += n;
    co_return std::string(reinterpret_cast<const char*>(body->bytes ? body->bytes->data() + at : nullptr), n);
  }
  // The position here is that of the open FILE, not offset, so the file must stand at its start
  // when the upload begins; prepare_file rewinds it for this.
  std::function<std::expected<std::string, std::string>()> read = [body]() -> std::expected<std::string, std::string> {
    std::string piece(kPiece, '\0');
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), body->file.get());
    // A short read is normal at the end of the file, so ferror decides whether it was a failure.
    // EIO stands in when errno was left at 0.
    if (got < piece.size() && std::ferror(body->file.get()))
      return std::unexpected(std::system_category().message(errno ? errno : EIO));
    piece.resize(got);
    return piece;
  };
  co_return co_await blocking<std::string>(std::move(read));
}

}  // namespace

Binding Binding::fresh() {
  Binding out;
  out.id = common::Uuid::new_v4();
  // Two random UUIDs without their dashes make a token of 64 hex characters, which needs no
  // escaping in a link.
  out.token = plain(common::Uuid::new_v4()) + plain(common::Uuid::new_v4());
  return out;
}

std::string Binding::to_json() const {
  nlohmann::ordered_json out;
  out["id"] = id.to_string();
  out["revision"] = revision;
  out["token"] = token;
  out["active"] = active;
  // Pending is written as null when there is none; from_json takes null and a missing key alike.
  out["pending"] = pending ? nlohmann::ordered_json(pending->to_string()) : nlohmann::ordered_json(nullptr);
  return json_text::dump(out);
}

// Strict on purpose of the record: one missing or mistyped field rejects the whole text, so a
// half-read Binding never reaches share().
std::optional<Binding> Binding::from_json(std::string_view text) {
  auto parsed = json_text::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto* id = parsed->find("id");
  const auto* token = parsed->find("token");
  const auto* active = parsed->find("active");
  const auto* pending = parsed->find("pending");
  const auto revision = signed_integer(parsed->find("revision"));
  if (!id || !id->is_string() || !token || !token->is_string() || !active || !active->is_bool() || !revision)
    return std::nullopt;
  Binding out;
  const auto uuid = common::Uuid::parse(id->as_string());
  if (!uuid) return std::nullopt;
  out.id = *uuid;
  out.revision = *revision;
  out.token = token->as_string();
  out.active = active->as_bool();
  if (pending && !pending->is_null()) {
    if (!pending->is_string()) return std::nullopt;
    out.pending = common::Uuid::parse(pending->as_string());
    // A pending value that does not parse is an error, not "nothing pending"; otherwise the
    // recovery step in share() would be skipped for a request that may have taken effect.
    if (!out.pending) return std::nullopt;
  }
  return out;
}

std::expected<void, std::string> Binding::save(tsr_cloud_client::credentials::Store& store, std::string_view key) const {
  return store.save(key, to_json());
}

// Three outcomes are kept apart: an error, an empty optional when the keyring has no entry, and
// the Binding.
std::expected<std::optional<Binding>, std::string> Binding::load(tsr_cloud_client::credentials::Store& store,
                                                                 std::string_view key) {
  auto loaded = store.load(key);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return std::optional<Binding>();
  auto binding = from_json(**loaded);
  // An unreadable entry must not look like an absent one, or share() would make a fresh id and
  // overwrite the record of a live publication.
  if (!binding) return std::unexpected(std::string(kUnreadableBinding));
  return binding;
}

// The token goes after the '#', the part of an address that browsers do not send to the server,
// while the document id goes in the query. Trailing slashes are stripped first so that the path
// has a single one.
std::string viewer_link(std::string_view origin, const Binding& binding) {
  while (origin.ends_with('/')) origin.remove_suffix(1);
  return std::string(origin) + "/?document=" + binding.id.to_string() + "#view=" + binding.token;
}

std::string file_identity(std::uint64_t device, std::uint64_t inode) {
  // Device 2049 and inode 77 give "2049:77"; the colon keeps 20 and 49 apart from 204 and 9.
  return std::to_string(device) + ":" + std::to_string(inode);
}

// Needs a saved document with an id, and its file must exist now. The menu part names credential,
// account and document; the key also hashes in the file's device and inode. A rename within one
// file system therefore keeps the key, while a copy of the file with the same document id gets its
// own.
std::expected<Key, std::string> publication_key(const cloud::Cloud& client, const common::Uuid& account,
                                                const state::Studio& studio) {
  const auto& path = studio->path;
  if (!path || !studio.media.document_id) return fail<Key>(kUnsaved);
  struct stat info {};
  if (::stat(path->c_str(), &info) != 0) return fail<Key>(kFileGone);
  Key out;
  out.menu = client.credential_id() + "|" + account.to_string() + "|" + *studio.media.document_id;
  out.key = "share-" + view_digest(out.menu + "|" +
                                  file_identity(static_cast<std::uint64_t>(info.st_dev),
                                                static_cast<std::uint64_t>(info.st_ino)));
  out.path = *path;
  return out;
}

bool upload_allowed(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  // An address with a user name or password is refused even over https.
  if (!parsed || parsed->has_userinfo() || parsed->host().empty()) return false;
  const auto scheme = parsed->scheme_id();
  if (scheme == boost::urls::scheme::https) return true;
  if (scheme != boost::urls::scheme::http) return false;
  // host_address() gives an IPv6 host without its brackets, which is why the comparison is with
  // "::1" and not "[::1]".
  const std::string host = parsed->host_address();
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

// Gives the status line, such as "409 Conflict", for whatever response arrives, error statuses
// included. Nullopt means that no response was had: the address was refused, the client could not
// be made or the sending failed.
net::Awaitable<std::optional<std::string>> put(std::string url, std::string media_type, Transfer transfer) {
  if (!upload_allowed(url)) co_return std::nullopt;
  net::http::ClientOptions options;
  options.user_agent = std::string(cloud::kUserAgent);
  auto client = net::http::Client::create(std::move(options));
  if (!client) co_return std::nullopt;
  net::http::Request request;
  request.method = "PUT";
  request.url = std::move(url);
  request.headers.push_back({"Content-Type", std::move(media_type)});
  request.headers.push_back({"x-upsert", "false"});
  request.timeout = sync::assets::transfer::transfer_timeout(transfer.size);
  // The body and the offset are shared with the source lambda, which is called once per piece and
  // has to carry on where the last call stopped.
  auto body = std::make_shared<Transfer::Body>(std::move(transfer.body));
  auto offset = std::make_shared<std::uint64_t>(0);
  // Pieces of at most 1 MiB, so a large file is never in memory whole.
  net::http::Client::BodySource source = [body, offset] { return next_piece(body, offset); };
  auto response = co_await (*client)->send_streamed(std::move(request), std::move(source), transfer.size);
  if (!response) co_return std::nullopt;
  const unsigned status = response->status();
  std::string line = std::to_string(status);
  if (const auto reason = net::http::reason_phrase(status); !reason.empty()) line += " " + std::string(reason);
  co_return line;
}

// Runs in a fixed order: load, recover, check the action against the Binding, save, upload, save
// with the pending commit, post, save the result. A Publish request must carry a job, and that job
// is used up: its bytes are moved out and its manifest is filled and sent. The result is a link
// for publish and copy, and an empty optional for a stop.
net::Awaitable<Outcome> share(Request r, Put put_media) {
  if (!put_media) put_media = put;
  const Stored store = r.store ? r.store : tsr_cloud_client::credentials::secret_service();
  const std::string key = r.key;
  std::function<std::expected<std::optional<Binding>, std::string>()> load = [store, key] {
    return Binding::load(*store, key);
  };
  auto loaded = co_await blocking<std::optional<Binding>>(std::move(load));
  if (!loaded) co_return std::unexpected(std::move(loaded.error()));
  std::optional<Binding> binding = std::move(*loaded);

  if (binding && binding->pending) {
    // The last run saved a commit but never recorded its answer, so the service is asked what
    // became of it before anything new is sent.
    auto status = co_await r.cloud.json(cloud::Method::Get, "v1/tessarine/" + binding->id.to_string() + "/status",
                                        std::nullopt, std::nullopt);
    if (!status) co_return std::unexpected(std::move(status.error()));
    const auto* commit = status->is_object() ? status->find("commit") : nullptr;
    const auto revision = signed_integer(status->is_object() ? status->find("revision") : nullptr);
    // The service holds our commit, so the lost request did take effect and its revision and state
    // are adopted. With revision 4 stored and our commit reported at revision 5, the Binding moves
    // to 5.
    if (commit && commit->is_string() && commit->as_string() == binding->pending->to_string()) {
      const auto* active = status->find("active");
      if (!revision) co_return std::unexpected(std::string(kInvalidRevision));
      if (!active || !active->is_bool()) co_return std::unexpected(std::string(kInvalidState));
      binding->revision = *revision;
      binding->active = active->as_bool();
    } else if (!revision || *revision != binding->revision) {
      co_return std::unexpected(std::string(kForeignRevision));
    }
    binding->pending.reset();
    if (auto saved = co_await save(store, key, *binding); !saved) co_return std::unexpected(std::move(saved.error()));
  }

  if (!binding) {
    // Just a publish may create a Binding; the other actions have nothing to act on without one.
    if (r.action != Action::Publish) co_return std::unexpected(std::string(kNeverPublished));
    binding = Binding::fresh();
  }
  // Answered from the Binding alone, but after the recovery above, so a link is not refused or
  // given on a state that an interrupted request has changed.
  if (r.action == Action::CopyShareLink) {
    if (!binding->active) co_return std::unexpected(std::string(kNotShared));
    co_return viewer_link(r.viewer, *binding);
  }
  if (r.action == Action::StopSharing && !binding->active) co_return std::unexpected(std::string(kNotShared));

  const common::Uuid commit = common::Uuid::new_v4();
  // Saved before the first upload so that a failure further on leaves the id in the keyring, and a
  // retry uses that document id instead of a new one. No commit is pending yet, so a failed upload
  // needs no recovery.
  if (auto saved = co_await save(store, key, *binding); !saved) co_return std::unexpected(std::move(saved.error()));
  const std::string id = binding->id.to_string();

  nlohmann::json body;
  std::string path;
  if (r.action == Action::Publish) {
    Job& job = *r.job;
    for (Upload& upload : job.uploads) {
      Bytes bytes = std::move(upload.bytes);
      // The lambda copies bytes, which may live in shared memory or a temporary file; hashing
      // happens on the pool because it reads the media whole.
      std::function<std::expected<Transfer, std::string>()> prepare = [bytes] { return Bytes::prepare(bytes); };
      auto transfer = co_await blocking<Transfer>(std::move(prepare));
      if (!transfer) co_return std::unexpected(std::move(transfer.error()));
      const std::string sizes = size_body(transfer->size, transfer->digest);
      auto reply = co_await r.cloud.json(cloud::Method::Post, "v1/tessarine/" + id + "/assets", sizes, std::nullopt);
      if (!reply) co_return std::unexpected(std::move(reply.error()));
      const auto* ready = reply->is_object() ? reply->find("ready") : nullptr;
      // A reply with ready set to true means that the service already has these bytes, and the
      // upload is skipped. Anything else has to bring an upload address.
      if (!ready || !ready->is_bool() || !ready->as_bool()) {
        const auto* address = reply->is_object() ? reply->find("upload") : nullptr;
        // Checked here as well as in put(), since put_media may be another function supplied by
        // the caller.
        if (!address || !address->is_string() || !upload_allowed(address->as_string()))
          co_return std::unexpected(std::string(kMissingUpload));
        auto sent = co_await put_media(address->as_string(), upload.media_type, *transfer);
        // Verification, not the PUT's answer, decides success. The PUT's status is kept just for
        // the error text, so a refused or unanswered PUT still passes if the service finds the
        // right size and digest.
        auto verified =
            co_await r.cloud.json(cloud::Method::Post, "v1/tessarine/" + id + "/verify", sizes, std::nullopt);
        if (!verified)
          co_return std::unexpected("Media upload could not be verified (" +
                                    (sent ? *sent : std::string(kNoResponse)) + "): " + verified.error());
      }
      // Added after the media is known to be in place, so the manifest lists no asset that failed
      // to upload.
      job.manifest.assets.push_back(publication::Media{upload.id, transfer->digest, upload.kind});
    }
    // Publishing again after a stop gets a new token, so the link handed out before the stop no
    // longer matches. A document that is still active keeps its token, and with it the links
    // already shared.
    if (!binding->active) binding->token = Binding::fresh().token;
    body["id"] = id;
    body["manifest"] = deck_model::take_nlohmann(job.manifest.to_json());
    // The request carries the digest of the token; the token itself goes into the link.
    body["view_digest"] = view_digest(binding->token);
    path = "v1/tessarine/publish";
    if (r.source) {
      body["source"] = nlohmann::json{{"document", r.source->document}, {"frontiers", r.source->frontiers}};
      path = "v1/tessarine/publish-shared";
    }
  } else {
    path = "v1/tessarine/" + id + "/revoke";
  }
  // The base names the revision this request builds on, and the commit is the id that the recovery
  // step looks for in the status reply.
  body["base"] = binding->revision;
  body["commit"] = commit.to_string();

  // Must reach the keyring before the post. If the reply is lost or the process ends, the next run
  // finds this commit and asks the service about it. A token renewed above is saved along with it,
  // so a recovered publication still gives the right link.
  binding->pending = commit;
  if (auto saved = co_await save(store, key, *binding); !saved) co_return std::unexpected(std::move(saved.error()));
  auto reply = co_await r.cloud.json(cloud::Method::Post, path, json_text::dump(body), std::nullopt);
  // Returns with the commit still pending in the keyring, because a failed call does not prove
  // that the service did nothing. The same holds for a reply without a usable revision below.
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  const auto revision = signed_integer(reply->is_object() ? reply->find("revision") : nullptr);
  if (!revision) co_return std::unexpected(std::string(kInvalidRevision));
  binding->revision = *revision;
  binding->active = r.action == Action::Publish;
  binding->pending.reset();
  // If this save fails, the keyring keeps the earlier record with its pending commit, and the next
  // run recovers the result from the service.
  if (auto saved = co_await save(store, key, *binding); !saved) co_return std::unexpected(std::move(saved.error()));
  if (r.action == Action::Publish) co_return viewer_link(r.viewer, *binding);
  co_return std::optional<std::string>();
}

}  // namespace tessarine::agent::publishing
