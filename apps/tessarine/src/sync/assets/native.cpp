// The file side of shared media: staging files of downloads in the private
// folder, the size limit and SHA-256 of an upload candidate (on the cloud
// runtime's blocking pool) and the byte upload to a signed address.
// GCC 12 mistakes Asio's coroutine frame allocator for a mismatched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "../../sha256.hpp"
#include "net/asio.hpp"
#include "net/http.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/sync/assets.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace tessarine::sync::assets::transfer {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int code) { return std::system_category().message(code); }

// Milliseconds, or -1 for none; read by network threads while a test sets it.
std::atomic<std::int64_t>& timeout_override() {
  static std::atomic<std::int64_t> value{-1};
  return value;
}

std::string random_part() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // The bounds are inclusive and the array ends in a null character: its size is 63, so the last
  // usable index is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) - 2);
  std::string out;
  for (int i = 0; i < 6; ++i) out.push_back(kChars[pick(engine)]);
  return out;
}

// Hashes and counts an open file, reading at most one byte past the limit.
std::expected<native::Prepared, std::string> prepare_file(std::shared_ptr<std::FILE> file,
                                                          std::uint64_t* read) {
  tessarine::Sha256 digest;
  std::vector<char> buffer(std::size_t{1} << 16);
  std::uint64_t total = 0;
  // One byte beyond the limit is enough to tell that a file is too large, without reading the rest
  // of it.
  const std::uint64_t bound = kMaxMediaSize + 1;
  while (total < bound) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bound - total));
    const std::size_t got = std::fread(buffer.data(), 1, want, file.get());
    if (got > 0) {
      digest.update(buffer.data(), got);
      total += got;
    }
    // A short read means either the end or an error, and only ferror tells them apart. An error
    // without an errno is reported as EIO.
    if (got < want) {
      if (std::ferror(file.get())) {
        if (read) *read = total;
        return std::unexpected(errno_text(errno ? errno : EIO));
      }
      break;
    }
  }
  if (read) *read = total;
  if (total > kMaxMediaSize) return std::unexpected(std::string(kTooLarge));
  // The same open file is later read for the upload, which has to begin at the first byte.
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return std::unexpected(errno_text(errno));
  native::Prepared out;
  out.size = total;
  out.digest = digest.hex();
  out.body.file = std::move(file);
  return out;
}

std::expected<std::shared_ptr<std::FILE>, std::string> open_file(const fs::path& path) {
  // The "e" opens the file close-on-exec, so child programs do not inherit it.
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return std::unexpected(errno_text(errno));
  // The file closes with its last shared owner, so an upload can keep reading after the preparing
  // code has let go.
  return std::shared_ptr<std::FILE>(file, [](std::FILE* f) { std::fclose(f); });
}

// The next piece of an open file, read on the blocking pool; empty at its end.
net::Awaitable<std::expected<std::string, std::string>> read_piece(
    std::shared_ptr<std::FILE> file) {
  using Piece = std::expected<std::string, std::string>;
  // The job on the blocking pool sends a single result, so one slot is enough for try_send. If the
  // job ends without sending, the receiver reports the ended task.
  auto [tx, rx] = net::channel<Piece>(1);
  auto sender = std::make_shared<net::Sender<Piece>>(std::move(tx));
  tsr_cloud_client::runtime::spawn_blocking([sender, file = std::move(file)] {
    std::string piece(std::size_t{1} << 20, '\0');
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
    Piece result = piece;
    // Short without an error means the file is ending: the piece is cut to what was read, which is
    // nothing once the end is reached.
    if (got < piece.size() && std::ferror(file.get()))
      result = std::unexpected(errno_text(errno ? errno : EIO));
    else
      result->resize(got);
    (void)sender->try_send(std::move(result));
    sender->reset();
  });
  auto got = co_await net::recv(rx, net::Deadline::max());
  if (got.status != net::Received<Piece>::Status::Value)
    co_return std::unexpected(std::string(kTaskEnded));
  co_return std::move(*got.value);
}

}  // namespace

namespace detail {
void set_timeout_override(std::optional<std::chrono::milliseconds> timeout) {
  timeout_override().store(timeout ? timeout->count() : -1);
}
// An override of zero is honoured, since only a negative value stands for none.
std::chrono::milliseconds timeout_for(std::uint64_t size) {
  if (const std::int64_t ms = timeout_override().load(); ms >= 0)
    return std::chrono::milliseconds(ms);
  return transfer_timeout(size);
}
}  // namespace detail

// One minute plus a second for each started 256 KiB: 0 bytes give 60 seconds, 1 byte gives 61 and
// 1 MiB gives 64.
std::chrono::seconds transfer_timeout(std::uint64_t size) {
  constexpr std::uint64_t kStep = 262'144;
  return std::chrono::seconds(60 + (size + kStep - 1) / kStep);
}

// Compares whole messages, so these three errors must reach the caller unaltered to be counted
// towards giving up a download.
bool failed_verification(std::string_view error) {
  return error == kSizeDiffers || error == kExceedsSize || error == kFailedCheck;
}

std::pair<std::string, std::string> Local::metadata() const {
  if (const auto* pending = std::get_if<Pending>(&value))
    return {pending->input.filename, pending->input.mime_type};
  const auto& stored = std::get<Stored>(value);
  return {stored.asset.filename, stored.asset.mime_type};
}

// Any https address with something after the scheme passes. Plain http needs both a cloud origin
// that is itself http and a loopback host in the address. Schemes are matched in lower case only.
std::expected<void, std::string> check_signed(std::string_view url, std::string_view cloud_origin) {
  if (url.starts_with("https://") && url.size() > 8) return {};
  const auto refuse = [] { return std::unexpected(std::string(kNotHttps)); };
  if (!url.starts_with("http://") || !cloud_origin.starts_with("http://")) return refuse();
  // Plain http only between loopback peers, as a local test service runs.
  std::string_view rest = url.substr(7);
  const auto end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  // With user information the cut at the colon would find the wrong host: "localhost:1@other"
  // would read as "localhost" although the connection goes to "other".
  if (authority.find('@') != std::string_view::npos) return refuse();
  std::string_view host = authority;
  // An IPv6 host contains colons itself, so it is cut after its bracket: "[::1]:8080" gives
  // "[::1]". Other hosts end at the first colon.
  if (host.starts_with("[")) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return refuse();
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return {};
  return refuse();
}

namespace native {

// Keeps the last extension only if it is one to ten ASCII letters or digits, so "clip.MP4" gives
// ".MP4". Anything else gives no suffix, and no path separator can enter the staging name.
std::string sink_suffix(std::string_view filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view ext = filename.substr(dot + 1);
  if (ext.empty() || ext.size() > 10) return {};
  for (char c : ext) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return {};
  }
  return "." + std::string(ext);
}

std::expected<Sink, std::string> Sink::create(std::string_view filename) {
  auto folder = storage::native::private_folder();
  if (!folder) return std::unexpected(folder.error());
  const std::string suffix = sink_suffix(filename);
  // Only a name that is already taken leads to another try with a new random part. Other errors
  // end the creation at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path path = *folder / ("tessarine-sync-" + random_part() + suffix);
    // O_EXCL guarantees a newly created file, never an existing one or a link, and mode 0600
    // limits it to the current user.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return Sink(std::move(path), fd);
    if (errno != EEXIST) return std::unexpected(errno_text(errno));
  }
  return std::unexpected(errno_text(EEXIST));
}

Sink::Sink(Sink&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
  // A moved string need not be empty, and the source's destructor would delete whatever path it
  // still held.
  other.path_.clear();
}
Sink& Sink::operator=(Sink&& other) noexcept {
  if (this != &other) {
    // The sink's own file is closed and deleted first, as nothing would refer to it afterwards.
    discard();
    path_ = std::move(other.path_);
    other.path_.clear();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}
Sink::~Sink() { discard(); }

// Gives up the download: closes the descriptor and deletes the file, ignoring a failed removal.
// Both fields are cleared, so calling it again does nothing.
void Sink::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  path_.clear();
}

// One call may take only part of the bytes, so it repeats until none are left, and an interrupted
// call is tried again. After an error the file may hold a part of the data.
std::expected<void, std::string> Sink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Hands the file over to a TemporaryFile. Clearing the path is what keeps this sink's destructor
// from deleting it.
storage::Source Sink::finish() && {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  auto file = std::make_shared<const storage::TemporaryFile>(std::move(path_));
  path_.clear();
  return storage::Source{storage::Source::Temporary{std::move(file)}};
}

// Brings each kind of local medium to one form with size, digest and body. In-memory bytes are
// copied into the body, while files stay open and are only hashed. The optional counter reports
// bytes read from a file and stays zero for in-memory media.
std::expected<Prepared, std::string> prepare_blocking(const Local& local, std::uint64_t* read) {
  if (read) *read = 0;
  if (const auto* pending = std::get_if<Local::Pending>(&local.value)) {
    const auto& source = pending->input.source.value;
    if (const auto* bytes = std::get_if<storage::Source::Bytes>(&source)) {
      // A null buffer counts as an empty medium, which still gets a digest.
      const std::size_t size = bytes->bytes ? bytes->bytes->size() : 0;
      if (size > kMaxMediaSize) return std::unexpected(std::string(kTooLarge));
      Prepared out;
      tessarine::Sha256 digest;
      if (size > 0) {
        digest.update(bytes->bytes->data(), size);
        out.body.bytes.assign(reinterpret_cast<const char*>(bytes->bytes->data()), size);
      }
      out.size = size;
      out.digest = digest.hex();
      return out;
    }
    const fs::path path = std::holds_alternative<storage::Source::File>(source)
                              ? std::get<storage::Source::File>(source).path
                              : std::get<storage::Source::Temporary>(source).file->path();
    auto file = open_file(path);
    if (!file) return std::unexpected(file.error());
    return prepare_file(std::move(*file), read);
  }
  const auto& stored = std::get<Local::Stored>(local.value);
  auto staged = storage::native::stage(stored.document, stored.asset);
  if (!staged) return std::unexpected(staged.error());
  // The open file stays readable after the staged copy goes.
  auto file = open_file((*staged)->path());
  // Released before the open is checked, so the staged copy goes on success and on failure alike.
  staged->reset();
  if (!file) return std::unexpected(file.error());
  return prepare_file(std::move(*file), read);
}

// Hashing a large file takes time, so it runs on the blocking pool while this coroutine waits for
// the one result.
net::Awaitable<std::expected<Prepared, std::string>> prepare(Local local) {
  using Result = std::expected<Prepared, std::string>;
  auto [tx, rx] = net::channel<Result>(1);
  auto sender = std::make_shared<net::Sender<Result>>(std::move(tx));
  tsr_cloud_client::runtime::spawn_blocking([sender, local = std::move(local)] {
    Result result = prepare_blocking(local);
    (void)sender->try_send(std::move(result));
    sender->reset();
  });
  auto got = co_await net::recv(rx, net::Deadline::max());
  if (got.status != net::Received<Result>::Status::Value)
    co_return std::unexpected(std::string(kTaskEnded));
  co_return std::move(*got.value);
}

net::Awaitable<std::expected<void, std::string>> put(std::string url, Body body, AssetEntry entry,
                                                     std::string cloud_origin) {
  // Checked before a client is made, so a refused address is never contacted.
  if (auto allowed = check_signed(url, cloud_origin); !allowed)
    co_return std::unexpected(allowed.error());
  net::http::Request request;
  request.method = "PUT";
  request.url = std::move(url);
  request.headers.push_back({"Content-Type", entry.mime});
  request.headers.push_back({"x-upsert", "false"});
  // The limit grows with the size stated in the entry, not with a measured body.
  request.timeout = detail::timeout_for(entry.size);
  if (!body.file) request.body = std::move(body.bytes);
  net::http::ClientOptions options;
  options.user_agent = std::string(tsr_cloud_client::cloud::kUserAgent);
  auto client = net::http::Client::create(std::move(options));
  if (!client) co_return std::unexpected(std::string(kUploadInterrupted));
  // A medium in a file streams from it, read on the blocking pool piece by
  // piece, so it is never in memory whole.
  std::expected<net::http::Response, net::http::Error> response =
      std::unexpected(net::http::Error{});
  if (body.file) {
    // The source closure shares the open file, and each call reads on from where the last one
    // stopped.
    std::shared_ptr<std::FILE> file = std::move(body.file);
    net::http::Client::BodySource source = [file] { return read_piece(file); };
    // The entry's size is announced as the body length, so it has to be the size measured for this
    // same file.
    response = co_await (*client)->send_streamed(std::move(request), std::move(source), entry.size);
  } else {
    response = co_await (*client)->send(std::move(request));
  }
  if (!response) co_return std::unexpected(std::string(kUploadInterrupted));
  const unsigned status = response->status();
  if (status < 200 || status > 299)
    co_return std::unexpected("Media upload failed (" + std::to_string(status) + ")");
  co_return std::expected<void, std::string>{};
}

}  // namespace native

}  // namespace tessarine::sync::assets::transfer
