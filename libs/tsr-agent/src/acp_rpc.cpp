// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "tsr_agent/acp_rpc.hpp"

#include <signal.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "net/asio.hpp"

namespace tsr_agent::acp {

using json_text::Member;
using json_text::Value;

namespace asio = boost::asio;

// The number stands in when the message is empty, and data is appended as JSON: code 5 with no
// message and the string x as data reads 5: "x".
std::string Error::display() const {
  std::string out = message.empty() ? std::to_string(code) : message;
  if (data) out += ": " + json_text::write(*data, json_text::Layout::Indented);
  return out;
}

// Shared by the Connection and by the coroutines that read, write and answer, each of which holds
// a shared_ptr to it, so it outlives the Connection until they finish. There is no lock:
// everything that touches it has to run one at a time on the same executor.
struct Connection::State : std::enable_shared_from_this<State> {
  State(asio::any_io_executor ex, int to_agent, int from_agent)
      : executor(ex), output(ex, to_agent), input(ex, from_agent) {}

  asio::any_io_executor executor;
  asio::posix::stream_descriptor output;  // the agent's standard input
  asio::posix::stream_descriptor input;   // the agent's standard output
  std::map<std::string, RequestHandler, std::less<>> requests;
  std::map<std::string, NotificationHandler, std::less<>> notifications;
  // Requests still waiting for a reply, by the id they were sent with. An entry goes when its
  // reply arrives, its deadline passes or the connection fails.
  std::map<std::uint64_t, net::Sender<Result<Value>>> pending;
  std::uint64_t next_id = 0;
  std::deque<std::string> outbox;
  // True while a write_all coroutine is running, so that two of them do not interleave their bytes
  // on one pipe.
  bool writing = false;
  std::optional<Error> failure;
  net::Notify ended;

  // The one way a connection ends. The first error is kept and later calls do nothing, so a
  // close() after a broken read does not hide the cause. Closing the descriptors also cancels a
  // read or write in progress, which lets those coroutines wake and leave.
  void fail(Error error) {
    if (failure) return;
    failure = std::move(error);
    boost::system::error_code ignored;
    input.close(ignored);
    output.close(ignored);
    outbox.clear();
    // Taken out of the map before anyone is told, so the loop walks a local map that nothing else
    // can change.
    auto waiting = std::move(pending);
    pending.clear();
    for (auto& [id, tx] : waiting) {
      Result<Value> r = std::unexpected(*failure);
      tx.try_send(r);
    }
    ended.notify();
  }

  // Queues one message per line and returns without waiting. Messages leave in the order of the
  // calls; after a failure they are silently dropped, since waiting requests have already been
  // given the error.
  void send(const Value& message) {
    if (failure) return;
    std::string line = json_text::write(message);
    line.push_back('\n');
    outbox.push_back(std::move(line));
    if (writing) return;
    writing = true;
    asio::co_spawn(executor, write_all(shared_from_this()), [](std::exception_ptr) {});
  }

  static net::Task write_all(std::shared_ptr<State> self) {
    while (!self->outbox.empty() && !self->failure) {
      // The reference stays good during the write because push_back on a deque does not move
      // existing elements. The line is popped only once it is fully written.
      const std::string& front = self->outbox.front();
      auto [ec, n] = co_await asio::async_write(self->output, asio::buffer(front), net::ec_token);
      (void)n;
      // fail() may have emptied the outbox during the wait, so this comes before pop_front(),
      // which must not run on an empty deque.
      if (self->failure) break;
      if (ec) {
        self->fail({kInternalError, "Could not write to the ACP agent: " + ec.message(), std::nullopt});
        break;
      }
      self->outbox.pop_front();
    }
    // Nothing suspends between the last look at the outbox and this line, so a send() cannot slip
    // in between and leave its message unwritten.
    self->writing = false;
  }

  static Value error_object(const Error& e) {
    Value::Object members{Member{"code", {}, {}, Value::signed_integer(e.code)},
                          Member{"message", {}, {}, Value::string(e.message)}};
    if (e.data) members.push_back(Member{"data", {}, {}, *e.data});
    return Value::object(std::move(members));
  }

  void reply(Value id, Result<Value> outcome) {
    Value::Object members{Member{"jsonrpc", {}, {}, Value::string("2.0")}, Member{"id", {}, {}, std::move(id)}};
    if (outcome)
      members.push_back(Member{"result", {}, {}, std::move(*outcome)});
    else
      members.push_back(Member{"error", {}, {}, error_object(outcome.error())});
    send(Value::object(std::move(members)));
  }

  // Runs as its own coroutine so that a slow handler does not hold up reading; replies can
  // therefore leave in another order than the requests came. The arguments are taken by value
  // because the parsed message is gone by the time the handler resumes.
  static net::Task answer(std::shared_ptr<State> self, RequestHandler handler, Value id, Value params) {
    auto outcome = co_await handler(std::move(params));
    self->reply(std::move(id), std::move(outcome));
  }

  // Fields that are missing or of the wrong type keep the defaults of Error, so a malformed error
  // still reaches the caller as an error.
  static Error reply_error(const Value& error) {
    Error e;
    if (const Value* code = error.find("code"); code && code->is_number()) {
      if (code->number_kind() == json_text::NumberKind::Signed)
        e.code = code->as_signed();
      else if (code->number_kind() == json_text::NumberKind::Unsigned)
        e.code = static_cast<std::int64_t>(std::min<std::uint64_t>(code->as_unsigned(), INT64_MAX));
    }
    if (const Value* message = error.find("message"); message && message->is_string()) e.message = message->as_string();
    if (const Value* data = error.find("data")) e.data = *data;
    return e;
  }

  // A string method makes the message a request if it has an id and a notification if not; without
  // one it is taken as a reply. The view points into the read buffer and is only good during this
  // call.
  void handle(std::string_view line) {
    auto parsed = json_text::parse(line);
    if (!parsed || !parsed->is_object()) {
      // An answer the agent can log; the line itself is skipped.
      reply(Value(), std::unexpected(Error{kParseError, "Parse error",
                                           parsed ? std::nullopt : std::optional(Value::string(parsed.error().display()))}));
      return;
    }
    Value& message = *parsed;
    const Value* method = message.find("method");
    const Value* id = message.find("id");
    if (method && method->is_string()) {
      const Value* found = message.find("params");
      Value params = found ? *found : Value();
      if (id) {
        auto handler = requests.find(method->as_string());
        if (handler == requests.end()) {
          reply(*id, std::unexpected(Error{kMethodNotFound, "Method not found", Value::string(method->as_string())}));
          return;
        }
        asio::co_spawn(executor, answer(shared_from_this(), handler->second, *id, std::move(params)),
                       [](std::exception_ptr) {});
      } else if (auto handler = notifications.find(method->as_string()); handler != notifications.end()) {
        // Called in place, so notifications are handled in the order they arrive and the next line
        // waits for the handler to return.
        handler->second(params);
      }
      return;
    }
    // A reply: only ids we handed out are matched; anything else is dropped.
    if (!id || !id->is_number() || id->number_kind() != json_text::NumberKind::Unsigned) return;
    // An id that already timed out or was already answered is no longer here, so a late or
    // repeated reply is ignored.
    auto waiting = pending.find(id->as_unsigned());
    if (waiting == pending.end()) return;
    Result<Value> outcome;
    // An error object wins over a result in the same reply. An error that is not an object, such
    // as null, is passed over and the result is used.
    if (const Value* error = message.find("error"); error && error->is_object()) {
      outcome = std::unexpected(reply_error(*error));
    } else if (const Value* result = message.find("result")) {
      outcome = *result;
    } else {
      outcome = std::unexpected(Error{kInternalError, "The ACP agent sent a reply without a result", std::nullopt});
    }
    waiting->second.try_send(outcome);
    pending.erase(waiting);
  }

  // Cuts the byte stream into lines whatever the size of each read. With "{}\n{" in the buffer,
  // the line feed at 2 yields "{}", start becomes 3, and "{" stays with scanned at 1, so the next
  // search skips what was already looked at.
  static net::Task read_all(std::shared_ptr<State> self) {
    std::string buffer;
    std::size_t scanned = 0;
    std::vector<char> chunk(64 * 1024);
    while (!self->failure) {
      auto [ec, n] = co_await self->input.async_read_some(asio::buffer(chunk), net::ec_token);
      if (self->failure) break;
      if (ec) {
        self->fail({kInternalError,
                    ec == asio::error::eof ? std::string("The ACP agent closed its output")
                                           : "Could not read from the ACP agent: " + ec.message(),
                    std::nullopt});
        break;
      }
      buffer.append(chunk.data(), n);
      std::size_t start = 0;
      for (;;) {
        const std::size_t end = buffer.find('\n', scanned);
        if (end == std::string::npos) break;
        std::string_view line(buffer.data() + start, end - start);
        // Leaves the long line in the buffer, with start still before it, so that the size check
        // after the loop ends the connection.
        if (line.size() > kMaxLineBytes) break;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") != std::string_view::npos) self->handle(line);
        // A handler may have closed the connection, in which case the remaining lines are not
        // delivered.
        if (self->failure) co_return;
        start = end + 1;
        scanned = start;
      }
      buffer.erase(0, start);
      // What is left holds no line feed, unless a line was too long, which
      // the check below ends.
      scanned = buffer.size();
      if (buffer.size() > kMaxLineBytes) {
        self->fail({kInternalError, "The ACP agent sent a message longer than 16 MiB", std::nullopt});
        break;
      }
    }
  }
};

namespace {

// Built outside the coroutines: g++ 12 miscompiles braced lists inside them.
Value request_message(std::uint64_t id, std::string method, Value params) {
  return Value::object({Member{"jsonrpc", {}, {}, Value::string("2.0")},
                        Member{"id", {}, {}, Value::unsigned_integer(id)},
                        Member{"method", {}, {}, Value::string(std::move(method))},
                        Member{"params", {}, {}, std::move(params)}});
}

}  // namespace

Connection::Connection(std::shared_ptr<State> state) : state_(std::move(state)) {}

// Needed because the reading coroutine holds the state too: dropping the last Connection would not
// stop it by itself.
Connection::~Connection() { close(); }

// Both descriptors pass to the connection, which closes them when it fails or is closed.
net::Awaitable<std::shared_ptr<Connection>> Connection::open(int to_agent, int from_agent) {
  // Writing to an agent that has gone must fail the write (EPIPE), not
  // end the whole program.
  static std::once_flag ignore_broken_pipes;
  std::call_once(ignore_broken_pipes, [] { ::signal(SIGPIPE, SIG_IGN); });
  auto executor = co_await asio::this_coro::executor;
  auto state = std::make_shared<State>(executor, to_agent, from_agent);
  asio::co_spawn(executor, State::read_all(state), [](std::exception_ptr) {});
  co_return std::shared_ptr<Connection>(new Connection(std::move(state)));
}

// A second handler for the same method replaces the first; requests already being answered keep
// the copy they started with.
void Connection::on_request(std::string method, RequestHandler handler) {
  state_->requests.insert_or_assign(std::move(method), std::move(handler));
}

void Connection::on_notification(std::string method, NotificationHandler handler) {
  state_->notifications.insert_or_assign(std::move(method), std::move(handler));
}

// Gives the reply or an error, or nullopt if the deadline passes first. Giving up does not cancel
// the work on the agent's side.
net::Awaitable<std::optional<Result<Value>>> Connection::request(std::string method, Value params,
                                                                 std::chrono::steady_clock::time_point deadline) {
  // Keeps the state alive if the Connection is destroyed during the wait.
  auto state = state_;
  if (state->failure) co_return std::unexpected(*state->failure);
  const std::uint64_t id = ++state->next_id;
  auto [tx, rx] = net::channel<Result<Value>>(1);
  // Registered before sending, so that a reply or a failure finds the waiter.
  state->pending.emplace(id, std::move(tx));
  state->send(request_message(id, std::move(method), std::move(params)));
  auto got = co_await net::recv(rx, deadline);
  if (got.status == net::Received<Result<Value>>::Status::Value) co_return std::move(*got.value);
  // After a timeout this forgets the id; after a failure the map is already empty and it does
  // nothing.
  state->pending.erase(id);
  if (got.status == net::Received<Result<Value>>::Status::Empty) co_return std::nullopt;
  co_return std::unexpected(state->failure.value_or(Error{kInternalError, "The ACP connection was closed", std::nullopt}));
}

net::Awaitable<Result<Value>> Connection::request(std::string method, Value params) {
  // The largest time point stands for no deadline, so the wait ends with a reply or with the
  // connection.
  auto got = co_await request(std::move(method), std::move(params), std::chrono::steady_clock::time_point::max());
  if (!got) co_return std::unexpected(Error{kInternalError, "The ACP agent did not reply", std::nullopt});
  co_return std::move(*got);
}

void Connection::close() {
  if (state_) state_->fail({kInternalError, "The ACP connection was closed", std::nullopt});
}

net::Waitable& Connection::ended() { return state_->ended; }

std::optional<Error> Connection::failure() const { return state_->failure; }

}  // namespace tsr_agent::acp
