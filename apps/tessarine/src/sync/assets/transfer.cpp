// The cloud requests of shared media: an upload (prepare, put, verify) and
// a verified download (signed address, streamed fetch checked by size and
// SHA-256), the hydration of manifest entries, and the job that runs one
// transfer on the cloud runtime and hands its outcome to the frame loop.
// GCC 12 mistakes Asio's coroutine frame allocator for a mismatched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <charconv>

#include "../../sha256.hpp"
#include "net/asio.hpp"
#include "net/http.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/assets.hpp"
#include "tsr_sync_ui/kick.hpp"

namespace tessarine::sync::assets {

namespace cloud = tsr_cloud_client::cloud;

namespace transfer {

namespace {

// Base of the service's asset routes. Prepare posts here, verify adds "/verify", and a download
// adds "/" and the digest of the file it wants.
std::string assets_path(const common::Uuid& document) {
  return "shared/tessarine/sync/documents/" + document.to_string() + "/assets";
}

// {"bytes": S, "digest": H}: the keys in sorted order, as the cloud call wants.
std::string size_body(std::uint64_t size, std::string_view digest) {
  // The digest goes in unescaped, so it has to be text that needs no JSON escaping, such as hex
  // digits. A size of 12 and digest ab12 give {"bytes":12,"digest":"ab12"}.
  return "{\"bytes\":" + std::to_string(size) + ",\"digest\":\"" + std::string(digest) + "\"}";
}

// T appears just in the return type and cannot be deduced, so callers name it, as in
// fail<AssetEntry>(kUnreadable).
template <class T>
std::expected<T, std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

}  // namespace

// Prepares the local file, asks the service whether it wants the bytes, puts them at the address
// it names, then has the service verify them. The abandoned flag is looked at between these steps,
// so a step already running finishes first.
net::Awaitable<std::expected<AssetEntry, std::string>> upload(cloud::Cloud client,
                                                              common::Uuid document,
                                                              std::string name, Local local,
                                                              Abandoned abandoned) {
  // A null flag means the upload cannot be abandoned.
  const auto gone = [&] { return abandoned && abandoned->load(); };
  // Read before the next line moves local away.
  auto [filename, mime] = local.metadata();
  auto prepared = co_await native::prepare(std::move(local));
  if (!prepared) co_return std::unexpected(prepared.error());
  if (gone()) co_return fail<AssetEntry>(kTransferInterrupted);
  // Digest and size come from the prepared body, so the entry describes the bytes that will be
  // sent. Validation follows before the first request goes out.
  AssetEntry entry{std::move(filename), std::move(mime), prepared->digest, prepared->size};
  if (auto valid = entry.validate(name); !valid) co_return std::unexpected(valid.error().display());
  const std::string path = assets_path(document);
  const std::string body = size_body(entry.size, entry.hash);
  auto reply = co_await client.json(cloud::Method::Post, path, body, std::nullopt);
  if (!reply) co_return std::unexpected(reply.error());
  // The reply has to be an object with a boolean "ready". A missing or differently typed value is
  // unreadable, not a no.
  const json_text::Value* ready = reply->is_object() ? reply->find("ready") : nullptr;
  if (!ready || !ready->is_bool()) co_return fail<AssetEntry>(kUnreadable);
  // A true "ready" ends the upload here, with neither a put nor a verify.
  if (ready->as_bool()) co_return entry;
  // Three cases: a string is the address to put to, a missing or null value is a missing upload,
  // and another type makes the reply unreadable.
  const json_text::Value* address = reply->find("upload");
  if (address && !address->is_null() && !address->is_string())
    co_return fail<AssetEntry>(kUnreadable);
  if (!address || address->is_null()) co_return fail<AssetEntry>(kMissingUpload);
  if (gone()) co_return fail<AssetEntry>(kTransferInterrupted);
  // The result is kept but not acted on yet, because the verify call below decides. The entry is
  // still needed for the return value, so it must not be moved here.
  auto put = co_await native::put(address->as_string(), std::move(prepared->body), entry,
                                  client.cloud_origin());
  // A job nobody waits for asks nothing more of the service.
  if (gone()) co_return fail<AssetEntry>(kTransferInterrupted);
  // Repeats the body sent to prepare, so the service checks the same size and digest it was first
  // told about.
  auto verified = co_await client.json(cloud::Method::Post, path + "/verify", body, std::nullopt);
  // A successful verify outweighs a failed put: if the put reports an error but the service
  // confirms the file, the upload counts as done. When both fail, the put's error is returned, as
  // it came first.
  if (verified) co_return entry;
  if (!put) co_return std::unexpected(put.error());
  co_return std::unexpected(verified.error());
}

// Asks the cloud for a signed address by digest and leaves the transfer to download_signed. The
// entry is validated first because its hash becomes part of the request path.
net::Awaitable<std::expected<Downloaded, std::string>> download(cloud::Cloud client,
                                                                common::Uuid document,
                                                                std::string name,
                                                                AssetEntry entry) {
  if (auto valid = entry.validate(name); !valid) co_return std::unexpected(valid.error().display());
  auto reply = co_await client.json(cloud::Method::Get, assets_path(document) + "/" + entry.hash,
                                    std::nullopt, std::nullopt);
  if (!reply) co_return std::unexpected(reply.error());
  const json_text::Value* url = reply->is_object() ? reply->find("url") : nullptr;
  if (!url || !url->is_string()) co_return fail<Downloaded>(kUnreadable);
  // The time limit follows the size in the manifest and is taken before the call below moves the
  // entry.
  const auto timeout = detail::timeout_for(entry.size);
  co_return co_await download_signed(url->as_string(), std::move(name), std::move(entry), timeout,
                                     client.cloud_origin());
}

// Fetches the file and returns it once size and SHA-256 match the entry. The parameters are taken
// by value because the coroutine suspends, and references to a caller's temporaries could dangle
// by the time it resumes.
net::Awaitable<std::expected<Downloaded, std::string>> download_signed(
    std::string url, std::string name, AssetEntry entry, std::chrono::milliseconds timeout,
    std::string cloud_origin) {
  // The address came from a reply, so it is checked against the cloud origin before a request is
  // made.
  if (auto allowed = check_signed(url, cloud_origin); !allowed)
    co_return std::unexpected(allowed.error());
  // One clock covers the request and the whole stream. A steady clock keeps changes of the system
  // time from shifting the limit.
  const auto started = std::chrono::steady_clock::now();
  const auto expired = [&] { return std::chrono::steady_clock::now() - started >= timeout; };
  net::http::ClientOptions options;
  options.user_agent = std::string(cloud::kUserAgent);
  auto client = net::http::Client::create(std::move(options));
  if (!client) co_return fail<Downloaded>(kDownloadFailed);
  net::http::Request request;
  request.method = "GET";
  request.url = std::move(url);
  request.timeout = timeout;
  auto response = co_await (*client)->send(std::move(request));
  if (!response) {
    // An error of another kind that arrives after the limit has passed is also reported as a
    // timeout. The stream loop below sorts its errors the same way.
    co_return fail<Downloaded>(response.error().kind == net::http::ErrorKind::Timeout || expired()
                                   ? kDownloadTimedOut
                                   : kDownloadFailed);
  }
  const unsigned status = response->status();
  // Only the 2xx range goes on. A 404 gives "Media download failed (404)".
  if (status < 200 || status > 299)
    co_return std::unexpected("Media download failed (" + std::to_string(status) + ")");

  // What the reply announces must be what the manifest says.
  if (auto length = response->header("content-length")) {
    // The whole header must be one number equal to the entry's size: "12x", an empty value or an
    // overflowing number is refused like a wrong size. Without the header the fetch goes on, and
    // the byte count below does the checking.
    std::uint64_t announced = 0;
    const auto* end = length->data() + length->size();
    const auto parsed = std::from_chars(length->data(), end, announced);
    if (parsed.ec != std::errc{} || parsed.ptr != end || announced != entry.size)
      co_return fail<Downloaded>(kSizeDiffers);
  }
  auto sink = native::Sink::create(entry.filename);
  if (!sink) co_return std::unexpected(sink.error());
  // Pictures up to and including the limit are collected in memory; other types and larger
  // pictures are written to the sink. This also bounds the reserve below by kMemoryLimit.
  const bool in_memory = storage::is_picture_type(entry.mime) && entry.size <= kMemoryLimit;
  std::vector<std::uint8_t> buffer;
  if (in_memory) buffer.reserve(static_cast<std::size_t>(entry.size));
  Sha256 digest;
  std::uint64_t total = 0;
  for (;;) {
    auto chunk = co_await response->next_chunk();
    if (!chunk)
      co_return fail<Downloaded>(chunk.error().kind == net::http::ErrorKind::Timeout || expired()
                                     ? kDownloadTimedOut
                                     : kDownloadInterrupted);
    // An empty optional is the normal end of the stream, as opposed to the error handled above.
    if (!*chunk) break;
    const std::string& bytes = **chunk;
    total += bytes.size();
    // Checked before the chunk is hashed or stored, so no more than entry.size bytes are kept.
    // With a size of 10, chunks of 6 and 5 bytes stop here at 11.
    if (total > entry.size) co_return fail<Downloaded>(kExceedsSize);
    digest.update(bytes.data(), bytes.size());
    if (in_memory) {
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    } else if (auto written = sink->write(bytes); !written) {
      co_return std::unexpected(written.error());
    }
  }
  // Catches a stream that ended early, such as 6 of 10 bytes, and content of the right length that
  // differs. The hashes are compared as text, so their letter case must agree too.
  if (total != entry.size || digest.hex() != entry.hash)
    co_return fail<Downloaded>(kFailedCheck);

  storage::Input input{std::move(name), entry.filename, entry.mime, {}};
  if (in_memory) {
    // The input's source and the second member share this one buffer, so the source takes a copy
    // of the pointer before the pointer is moved into the result.
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(buffer));
    input.source = storage::Source{storage::Source::Bytes{shared}};
    co_return Downloaded{std::move(input), std::optional<storage::SharedBytes>(std::move(shared))};
  }
  // The sink is finished after the check above, so a file that failed it does not become a source.
  input.source = std::move(*sink).finish();
  co_return Downloaded{std::move(input), std::nullopt};
}

}  // namespace transfer

// Bytes are present just for files kept in memory, and they are inserted unless the store already
// holds that id. The media list gets the input in both cases.
void Hydrated::apply(state::Studio& studio) const {
  for (const auto& [input, bytes] : media) {
    if (bytes && !studio->assets.contains(input.id))
      (void)studio->assets.insert_shared(input.id, *bytes);
    studio.media.insert_download(input);
  }
}

// Downloads the entries one after another and returns all of them or an error: the first failure
// ends the run. An empty list gives an empty result. The flag is read between entries, so a
// download under way is not cut short by it.
net::Awaitable<std::expected<Hydrated, std::string>> hydrate(
    cloud::Cloud client, common::Uuid document,
    std::vector<std::pair<std::string, AssetEntry>> entries, transfer::Abandoned abandoned) {
  Hydrated out;
  for (auto& [name, entry] : entries) {
    if (abandoned && abandoned->load())
      co_return std::unexpected(std::string(kTransferInterrupted));
    auto got = co_await transfer::download(client, document, name, entry);
    // Dropping `out` on the way out deletes what was staged so far.
    if (!got) co_return std::unexpected(got.error());
    out.media.push_back(std::move(*got));
  }
  co_return out;
}

namespace {

// A download runs as a hydration of one entry, so it shares the abandon check and the result type.
// A job that is not a download is taken to be an upload, and std::get would throw for another
// alternative.
net::Awaitable<Outcome> run_job(cloud::Cloud client, Job job, std::string name,
                                common::Uuid document, transfer::Abandoned abandoned) {
  if (auto* download = std::get_if<Job::Download>(&job.value)) {
    std::vector<std::pair<std::string, AssetEntry>> entries;
    entries.emplace_back(name, std::move(download->entry));
    auto hydrated =
        co_await hydrate(std::move(client), document, std::move(entries), std::move(abandoned));
    if (!hydrated) co_return std::unexpected(hydrated.error());
    co_return Complete{std::move(*hydrated)};
  }
  auto uploaded = co_await transfer::upload(std::move(client), document, std::move(name),
                                            std::move(std::get<Job::Upload>(job.value).local),
                                            std::move(abandoned));
  if (!uploaded) co_return std::unexpected(uploaded.error());
  co_return Complete{Complete::Uploaded{std::move(*uploaded)}};
}

// Waits on the job's receiver from the I/O pool without holding a thread:
// the receiver's readiness is relayed into a channel the pool awaits.
// Raises the job's abandoned flag when the forwarding task ends, delivered
// or dropped: the job runner lets a job whose receiver went run on, so the
// job itself looks.
struct Abandon {
  explicit Abandon(std::shared_ptr<std::atomic<bool>> f) : flag(std::move(f)) {}
  std::shared_ptr<std::atomic<bool>> flag;
  Abandon(const Abandon&) = delete;
  Abandon& operator=(const Abandon&) = delete;
  ~Abandon() { flag->store(true); }
};

// Polls the receiver, and when nothing is there yet subscribes and sleeps until readiness is
// signalled. The guard lives in this coroutine's frame, so it goes with the task however the task
// ends.
ecs::Async<Outcome> forward(std::shared_ptr<tsr_sync_ui::open::JobReceiver<Complete>> rx,
                            std::shared_ptr<std::atomic<bool>> abandoned) {
  const Abandon guard(std::move(abandoned));
  // One slot is enough: the message carries no data, and a send that finds the slot full can be
  // ignored because a wake-up is already waiting.
  auto [ready_tx, ready_rx] = ecs::channel<int>(1);
  auto ready = std::make_shared<ecs::Sender<int>>(std::move(ready_tx));
  for (;;) {
    auto got = rx->try_recv();
    if (got.status == net::Received<Outcome>::Status::Value) co_return std::move(*got.value);
    // The sending side went away without a value, which the caller sees as an interrupted
    // transfer.
    if (got.status == net::Received<Outcome>::Status::Closed)
      co_return std::unexpected(std::string(kTransferInterrupted));
    const std::uint64_t id = rx->subscribe([ready] { (void)ready->try_send(0); });
    // An id of zero is treated as no subscription, so waiting could hang. The loop polls again
    // instead.
    if (id == 0) continue;
    (void)co_await ready_rx.recv();
    // Removed before the next poll, so rounds of the loop do not pile up subscriptions.
    rx->unsubscribe(id);
  }
}

}  // namespace

deck_runtime::assets::AssetTask<Outcome> start(cloud::Cloud client, Job job, std::string name,
                                               common::Uuid document,
                                               deck_runtime::assets::AssetWake wake) {
  // Shared by both sides: forward raises it, run_job passes it on to be read.
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  // Calling the closure copies the captured values into run_job's own parameters, so the coroutine
  // does not depend on the closure staying alive.
  tsr_sync_ui::open::Job<Complete> run = [client = std::move(client),
                                          job = std::make_shared<Job>(std::move(job)),
                                          name = std::move(name), document, abandoned]() {
    return run_job(client, *job, name, document, abandoned);
  };
  // The job gets an empty wake because the caller's wake belongs to the forwarding task spawned
  // below, which is what delivers the outcome.
  auto rx = std::make_shared<tsr_sync_ui::open::JobReceiver<Complete>>(
      tsr_sync_ui::open::kick<Complete>(std::move(run), tsr_sync_ui::open::Wake{}));
  return deck_runtime::assets::AssetTask<Outcome>::spawn_waking(
      forward(std::move(rx), std::move(abandoned)), std::move(wake));
}

}  // namespace tessarine::sync::assets
