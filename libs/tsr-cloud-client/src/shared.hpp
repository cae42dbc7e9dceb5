// What clones of one `Cloud` share, and the awaiting of keyring calls on
// the runtime's blocking pool.
#pragma once

#include <functional>
#include <optional>

#include "net/asio.hpp"
#include "net/mutex.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace tsr_cloud_client::cloud {

struct Cloud::Shared {
  std::shared_ptr<net::http::Client> http;
  std::string publishable_key;
  std::optional<SigningKey> signing_key;
  std::shared_ptr<credentials::Store> store;
  std::shared_ptr<const common::WallClock> clock;
  Timeouts timeouts;

  // The session slot: `tokens` is touched only while `slot` is held.
  net::AsyncMutex slot;
  std::optional<Tokens> tokens;
};

// The origin joined with a relative path (which may carry a query), or
// "Invalid Cloud endpoint".
std::expected<std::string, std::string> join(std::string_view origin_text, std::string_view path);

// The request `Cloud::send` makes: headers in order, signed afresh.
std::expected<net::http::Request, std::string> cloud_request(
    const Cloud::Shared& shared, Method method, std::string url, std::string body,
    const std::optional<std::string>& idempotency_key, bool stream,
    const std::string& access_token);
// The request of the auth server's endpoints: no session, no signature.
net::http::Request auth_request(const Cloud::Shared& shared, std::string url, std::string body);

// Waits for the slot however long another task holds it.
inline net::Awaitable<net::AsyncMutex::Guard> lock_slot(Cloud::Shared& shared) {
  for (;;) {
    auto guard = co_await shared.slot.lock(net::Clock::now() + std::chrono::hours(1));
    if (guard) co_return std::move(*guard);
  }
}

// Waits for the one result of rx; if_lost when its sender vanished unsent.
template <class T>
net::Awaitable<T> await_result(net::Receiver<T> rx, T if_lost) {
  for (;;) {
    auto got = co_await net::recv(rx, net::Clock::now() + std::chrono::hours(1));
    if (got.status == net::Received<T>::Status::Value) co_return std::move(*got.value);
    if (got.status == net::Received<T>::Status::Closed) co_return if_lost;
  }
}

// Runs a blocking call (the keyring's D-Bus round trips) on the runtime's
// blocking pool; the awaitable waits for it without holding a worker. Not a
// coroutine itself: g++ 12 frees a coroutine parameter twice when a lambda
// in the coroutine's body init-captures it by move.
template <class T>
net::Awaitable<T> on_blocking_pool(std::function<T()> work, T if_lost) {
  auto ends = net::oneshot<T>();
  runtime::spawn_blocking([tx = std::move(ends.first), work = std::move(work)]() mutable {
    std::move(tx).send(work());
  });
  return await_result<T>(std::move(ends.second), std::move(if_lost));
}

}  // namespace tsr_cloud_client::cloud
