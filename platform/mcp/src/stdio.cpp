/*
 * Carries JSON-RPC messages as one line each over a pair of file descriptors, for the server and
 * the client side. The server answers initialize in order and runs other requests as detached
 * coroutines that write their own answers, so those may come back in a different order. The client
 * files a one-shot sender under the request id before writing, and one background reader hands
 * each response to the sender with its id. Both sides share the line reader and a locked line
 * writer.
 */
#include "mcp/stdio.hpp"
// g++ 12 pairs the coroutine frame's own operator delete with the global new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include <boost/asio/posix/stream_descriptor.hpp>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "net/asio.hpp"

namespace mcp::stdio {

namespace {

using json_text::Value;
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

// Pending holds bytes read but not yet returned, and scanned is how many of them are known to
// contain no line feed. While discarding is set, everything up to the next line feed belongs to a
// line already given up.
struct LineReader::Impl {
  int fd;
  std::size_t limit;
  std::string pending;
  std::size_t scanned = 0;
  bool discarding = false;
  bool ended = false;
  std::optional<net::asio::posix::stream_descriptor> stream;
  bool blocking = false;  // a regular file cannot be waited on
};

// Only stores its arguments; the descriptor is joined to an executor on the first call of next.
LineReader::LineReader(int fd, std::size_t limit) : impl_(std::make_unique<Impl>()) {
  impl_->fd = fd;
  impl_->limit = limit;
}

LineReader::~LineReader() {
  // The descriptor belongs to the caller: release, never close.
  if (impl_->stream) (void)impl_->stream->release();
}

// Returns a line without its ending, or nothing at the end of input. The state is not locked, so
// one call has to finish before the next begins.
net::Awaitable<std::optional<std::string>> LineReader::next() {
  Impl& r = *impl_;
  if (!r.stream && !r.blocking) {
    r.stream.emplace(co_await net::asio::this_coro::executor);
    boost::system::error_code ec;
    r.stream->assign(r.fd, ec);
    // A descriptor that cannot be registered for waiting, such as a regular file, is read with
    // blocking calls instead, which hold up the executor's thread meanwhile.
    if (ec) {
      r.stream.reset();
      r.blocking = true;
    }
  }
  for (;;) {
    // The search resumes where the last one stopped, so a long line arriving in many pieces is not
    // scanned from its start each time.
    const std::size_t nl = r.pending.find('\n', r.scanned);
    if (nl != std::string::npos) {
      std::string line = r.pending.substr(0, nl);
      r.pending.erase(0, nl + 1);
      r.scanned = 0;
      // This line feed ends a line that was too long. What precedes it is only the remainder, so
      // it is dropped and normal reading starts again.
      if (r.discarding) {
        r.discarding = false;
        continue;
      }
      if (line.ends_with('\r')) line.pop_back();
      co_return line;
    }
    r.scanned = r.pending.size();
    // Reached only when no line feed is pending, so the limit bounds what is stored rather than
    // the exact line length. With a limit of 10, a line of 20 bytes that arrives with its line
    // feed in one read is still returned.
    if (r.pending.size() > r.limit) {
      // Too long: the rest of this line goes unread.
      r.discarding = true;
      r.pending.clear();
      r.scanned = 0;
    }
    if (r.ended) {
      // Input that ends without a line feed still yields its last line, unless that is the
      // remainder of a discarded one.
      if (r.pending.empty() || r.discarding) co_return std::nullopt;
      std::string line = std::move(r.pending);
      r.pending.clear();
      if (line.ends_with('\r')) line.pop_back();
      co_return line;
    }
    // Held across the await below, so it takes up 64 KiB of the coroutine frame rather than of the
    // stack.
    char buf[kChunk];
    std::size_t got = 0;
    if (r.blocking) {
      ssize_t n;
      do n = ::read(r.fd, buf, sizeof buf);
      while (n < 0 && errno == EINTR);
      got = n > 0 ? static_cast<std::size_t>(n) : 0;
    } else {
      auto [ec, n] = co_await r.stream->async_read_some(net::asio::buffer(buf, sizeof buf), net::ec_token);
      // An error on the stream is treated as the end of input, as a failed blocking read is above.
      got = ec ? 0 : n;
    }
    // The loop goes round once more after this, to hand out what is still pending.
    if (got == 0) r.ended = true;
    r.pending.append(buf, got);
  }
}

// The lock is shared by all descriptors and held until the whole line is out, so concurrent
// answers cannot mix even when a write takes only part of the data.
void write_line(int fd, std::string_view line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::string out(line);
  out += '\n';
  std::size_t at = 0;
  while (at < out.size()) {
    const ssize_t n = ::write(fd, out.data() + at, out.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // Callers are not told of a failed write; they notice a lost peer when its input ends.
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

namespace {

// Owns its session, so the call can finish after serve has returned. The output descriptor must
// stay open until then.
net::Task answer(std::shared_ptr<ServerSession> session, jsonrpc::Message message, int out_fd) {
  if (auto text = co_await session->receive(std::move(message))) write_line(out_fd, *text);
}

}  // namespace

net::Awaitable<std::expected<void, std::string>> serve(std::shared_ptr<Handler> handler, int in_fd, int out_fd) {
  auto session = std::make_shared<ServerSession>(std::move(handler));
  auto executor = co_await net::asio::this_coro::executor;
  LineReader reader(in_fd);
  for (;;) {
    std::optional<std::string> line = co_await reader.next();
    if (!line) break;
    // Blank lines are skipped rather than answered with a parse error.
    if (line->find_first_not_of(" \t") == std::string::npos) continue;
    auto read = jsonrpc::read(*line);
    if (auto* bad = std::get_if<jsonrpc::ReadError>(&read)) {
      write_line(out_fd, jsonrpc::write_error(bad->id, bad->error));
      continue;
    }
    jsonrpc::Message message = std::get<jsonrpc::Message>(std::move(read));
    const auto* request = std::get_if<jsonrpc::Request>(&message);
    // The handshake is answered in order, so a peer that hangs up right
    // after it still counts as initialised; other requests run side by side.
    if (request != nullptr && request->method != "initialize") {
      net::asio::co_spawn(executor, answer(session, std::move(message), out_fd), net::asio::detached);
    } else if (auto text = co_await session->receive(std::move(message))) {
      write_line(out_fd, *text);
    }
  }
  // Signals the calls still running but does not wait for them to finish.
  session->cancel_all();
  // Input that ends before any initialize was handled is a failure; after one, the end of input is
  // the normal way to stop.
  if (!session->initialized()) co_return std::unexpected(std::string("connection closed: initialize request"));
  co_return std::expected<void, std::string>{};
}

namespace {

using Answer = std::expected<std::optional<Value>, ClientError>;

// Shared by the transport and its reader, so it remains valid whichever of them ends first. Once
// ended is set, no new sender is filed.
struct Pending {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<net::OneshotSender<Answer>>> waiting;
  bool started = false;
  bool ended = false;
};

net::Task read_answers(std::shared_ptr<Pending> pending, int from_server) {
  LineReader reader(from_server);
  for (;;) {
    auto line = co_await reader.next();
    if (!line) break;
    auto read = jsonrpc::read(*line);
    auto* message = std::get_if<jsonrpc::Message>(&read);
    auto* response = message ? std::get_if<jsonrpc::Response>(message) : nullptr;
    // Unreadable lines are skipped along with requests and notifications from the server; only
    // responses have someone waiting.
    if (response == nullptr) continue;
    std::shared_ptr<net::OneshotSender<Answer>> to;
    {
      std::lock_guard lock(pending->mutex);
      auto it = pending->waiting.find(jsonrpc::id_key(response->id));
      if (it == pending->waiting.end()) continue;
      // The sender is taken out under the lock and used after it, so a second response with the
      // same id finds nobody.
      to = it->second;
      pending->waiting.erase(it);
    }
    auto value = json_text::parse(*line);
    if (value) (void)std::move(*to).send(Answer(std::move(*value)));
  }
  // Setting the flag and dropping the senders under one lock leaves no gap in which a request
  // could be filed and then wait forever. A dropped sender shows up as closed at its receiver.
  std::lock_guard lock(pending->mutex);
  pending->ended = true;
  pending->waiting.clear();
}

class StdioTransport final : public ClientTransport {
 public:
  StdioTransport(int to, int from) : to_(to), from_(from) {}

  net::Awaitable<Answer> exchange(Value message, const Value* id) override {
    if (id == nullptr) {
      if (pending_->ended) co_return std::unexpected(ClientError{ClientError::Kind::TransportClosed, {}, {}, {}});
      write_line(to_, json_text::write(message));
      co_return std::nullopt;
    }
    auto [tx, rx] = net::oneshot<Answer>();
    auto executor = co_await net::asio::this_coro::executor;
    {
      std::lock_guard lock(pending_->mutex);
      if (pending_->ended) co_return std::unexpected(ClientError{ClientError::Kind::TransportClosed, {}, {}, {}});
      // Filed before the line is written, because the answer may arrive as soon as the server sees
      // the request.
      pending_->waiting[jsonrpc::id_key(*id)] = std::make_shared<net::OneshotSender<Answer>>(std::move(tx));
      // The reader starts with the first request, where an executor is at hand, and only once,
      // since two readers would split the input between them.
      if (!pending_->started) {
        pending_->started = true;
        net::asio::co_spawn(executor, read_answers(pending_, from_), net::asio::detached);
      }
    }
    write_line(to_, json_text::write(message));
    for (;;) {
      // The hour bounds a single wait, not the request: when it passes without an answer the loop
      // waits again.
      auto got = co_await net::recv(rx, net::Clock::now() + std::chrono::hours(1));
      if (got.status == net::Received<Answer>::Status::Value) co_return std::move(*got.value);
      if (got.status == net::Received<Answer>::Status::Closed)
        co_return std::unexpected(ClientError{ClientError::Kind::TransportClosed, {}, {}, {}});
    }
  }

  // The descriptors belong to whoever passed them in, so nothing is closed here.
  net::Awaitable<void> close() override { co_return; }

 private:
  int to_, from_;
  std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace

std::shared_ptr<ClientTransport> transport(int to_server, int from_server) {
  return std::make_shared<StdioTransport>(to_server, from_server);
}

}  // namespace mcp::stdio
