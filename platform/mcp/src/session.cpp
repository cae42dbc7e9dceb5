/*
 * Runs the server side of one session: it takes a message and gives back the text of the answer,
 * or nothing where none is due. It answers initialize and ping itself and passes other requests to
 * the handler once the session is initialized. Each handler call is filed under its request id
 * with a signal, through which a cancelled notification or cancel_all reaches it while it runs.
 * The mutex guards that map and the initialized flag, and is released before anything is awaited
 * or signalled.
 */
#include "mcp/server.hpp"
// g++ 12 pairs the coroutine frame's own operator delete with the global new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>

#include "net/asio.hpp"

namespace mcp {

namespace {

using json_text::Member;
using json_text::Value;

Value empty_object() { return Value::object(); }

}  // namespace

// The view returned points into the version table, not into the argument, so it outlives the text
// of the request. An unlisted version gets the last entry.
std::string_view negotiate(std::string_view requested) {
  for (std::string_view v : kProtocolVersions)
    if (v == requested) return v;
  return kProtocolVersions[std::size(kProtocolVersions) - 1];
}

// An empty object declares a capability; one that is not offered is left out altogether.
Value initialize_result(const ServerInfo& info, std::string_view version) {
  Value::Object capabilities;
  // Declared without list-changed notifications, which this server never sends.
  if (info.capabilities.logging) capabilities.push_back(Member{"logging", {}, {}, empty_object()});
  if (info.capabilities.prompts) capabilities.push_back(Member{"prompts", {}, {}, empty_object()});
  if (info.capabilities.resources) capabilities.push_back(Member{"resources", {}, {}, empty_object()});
  if (info.capabilities.tools) capabilities.push_back(Member{"tools", {}, {}, empty_object()});
  Value::Object members{
      Member{"protocolVersion", {}, {}, Value::string(std::string(version))},
      Member{"capabilities", {}, {}, Value::object(std::move(capabilities))},
      Member{"serverInfo", {}, {},
             Value::object({Member{"name", {}, {}, Value::string(info.name)},
                            Member{"version", {}, {}, Value::string(info.version)}})},
  };
  if (!info.instructions.empty()) members.push_back(Member{"instructions", {}, {}, Value::string(info.instructions)});
  return Value::object(std::move(members));
}

jsonrpc::Error method_not_found(std::string_view method) {
  return jsonrpc::Error{jsonrpc::kMethodNotFound, std::string(method), std::nullopt};
}

ServerSession::ServerSession(std::shared_ptr<Handler> handler) : handler_(std::move(handler)) {}

bool ServerSession::initialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

// The map is copied and the lock released before signalling, so a call woken here can lock the
// mutex to remove its entry. Entries are left in place for the calls themselves to erase.
void ServerSession::cancel_all() {
  std::map<std::string, std::shared_ptr<net::Notify>> flights;
  {
    std::lock_guard lock(mutex_);
    flights = in_flight_;
  }
  for (auto& [key, notify] : flights) notify->notify();
}

// Calls may overlap on one session: each waits in its own coroutine, and a cancelled notification
// must be able to come in while another is still waiting.
net::Awaitable<std::optional<std::string>> ServerSession::receive(jsonrpc::Message message) {
  if (auto* n = std::get_if<jsonrpc::Notification>(&message)) {
    if (n->method == "notifications/cancelled" && n->params.is_object()) {
      if (const Value* id = n->params.find("requestId")) {
        std::shared_ptr<net::Notify> notify;
        {
          std::lock_guard lock(mutex_);
          // The key is formed just as for the request, so the id must match in type too. An id
          // that is unknown or already finished is ignored.
          auto it = in_flight_.find(jsonrpc::id_key(*id));
          if (it != in_flight_.end()) notify = it->second;
        }
        if (notify) notify->notify();
      }
    }
    co_return std::nullopt;
  }
  // A response sent to the server is dropped without an answer.
  if (!std::holds_alternative<jsonrpc::Request>(message)) co_return std::nullopt;
  jsonrpc::Request request = std::get<jsonrpc::Request>(std::move(message));
  // Refers to the request in this coroutine's frame. Its id must stay in place until the end,
  // which is why only the params are moved out below.
  auto answer = [&](Outcome outcome) -> std::string {
    if (!outcome) return jsonrpc::write_error(request.id, outcome.error());
    return jsonrpc::write(jsonrpc::Message{jsonrpc::Response{request.id, std::move(*outcome)}});
  };

  if (request.method == "initialize") {
    // Stays empty if the version is missing or not a string; negotiate still picks one, so
    // initialize does not fail over it.
    std::string_view requested;
    if (request.params.is_object())
      if (const Value* v = request.params.find("protocolVersion"); v != nullptr && v->is_string())
        requested = v->as_string();
    Value result = initialize_result(handler_->info(), negotiate(requested));
    {
      std::lock_guard lock(mutex_);
      initialized_ = true;
    }
    co_return answer(std::move(result));
  }
  // Comes before the initialized check, so a peer may ping before the handshake.
  if (request.method == "ping") co_return answer(empty_object());
  if (!initialized())
    co_return answer(std::unexpected(jsonrpc::Error{jsonrpc::kInvalidRequest, "Server not initialized", std::nullopt}));

  const std::string key = jsonrpc::id_key(request.id);
  auto cancelled = std::make_shared<net::Notify>();
  {
    std::lock_guard lock(mutex_);
    // A repeated id cancels nothing of the earlier request; the later one
    // simply takes the key.
    in_flight_[key] = cancelled;
  }
  // Named, not braced in the call: g++ 12 destroys a braced temporary of a
  // co_await expression twice.
  RequestContext context;
  // The handler gets the same signal the map holds. Setting it only asks the handler to stop; the
  // answer is still whatever outcome it returns.
  context.cancelled = cancelled;
  context.method = request.method;
  Outcome outcome = co_await handler_->request(request.method, std::move(request.params), std::move(context));
  {
    std::lock_guard lock(mutex_);
    auto it = in_flight_.find(key);
    // The pointer is compared because the key may have been taken over. If two calls use id 7 and
    // the first finishes, the entry belongs to the second and has to stay.
    if (it != in_flight_.end() && it->second == cancelled) in_flight_.erase(it);
  }
  co_return answer(std::move(outcome));
}

}  // namespace mcp
