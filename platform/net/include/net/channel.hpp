// Bounded channels between threads and tasks. Neither end ever blocks: the
// `try_` operations answer at once, and a task waits for readiness with
// `net::wait_any` (or `net::recv` / `net::send`, "net/asio.hpp").
//
// Dropping every `Sender` closes the channel for the receiver once the
// queue is drained; dropping the `Receiver` closes it for the senders and
// discards what is queued.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "net/wait.hpp"

namespace net {

enum class SendStatus : std::uint8_t { Sent, Full, Closed };

template <class T>
struct Received {
  enum class Status : std::uint8_t { Value, Empty, Closed };
  Status status = Status::Empty;
  std::optional<T> value;
};

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t cap) : capacity(cap) {}

  std::mutex mutex;
  std::deque<T> items;
  std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;
  Waiters readers;  // wait for an item or the last sender's drop
  Waiters writers;  // wait for room or the receiver's drop

  SendStatus try_send(T& value) {
    std::vector<std::function<void()>> wakes;
    {
      std::lock_guard lock(mutex);
      if (!receiver_alive) return SendStatus::Closed;
      if (items.size() >= capacity) return SendStatus::Full;
      items.push_back(std::move(value));
      wakes = readers.take();
    }
    run_all(std::move(wakes));
    return SendStatus::Sent;
  }

  Received<T> try_recv() {
    Received<T> out;
    std::vector<std::function<void()>> wakes;
    {
      std::lock_guard lock(mutex);
      if (!items.empty()) {
        out.status = Received<T>::Status::Value;
        out.value.emplace(std::move(items.front()));
        items.pop_front();
        wakes = writers.take();
      } else {
        out.status = senders == 0 ? Received<T>::Status::Closed : Received<T>::Status::Empty;
      }
    }
    run_all(std::move(wakes));
    return out;
  }

  void drop_sender() {
    std::vector<std::function<void()>> wakes;
    {
      std::lock_guard lock(mutex);
      if (--senders == 0) wakes = readers.take();
    }
    run_all(std::move(wakes));
  }

  void drop_receiver() {
    std::vector<std::function<void()>> wakes;
    std::deque<T> discarded;
    {
      std::lock_guard lock(mutex);
      receiver_alive = false;
      discarded.swap(items);
      wakes = writers.take();
    }
    run_all(std::move(wakes));
  }
};

}  // namespace detail

template <class T>
class Receiver;

// One of possibly many producers; copies count as further producers.
template <class T>
class Sender final : public Waitable {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() override { reset(); }

  void reset() {
    if (state_) state_->drop_sender();
    state_.reset();
  }
  explicit operator bool() const { return state_ != nullptr; }

  // On Full or Closed the value is left in place, moved from only on Sent.
  SendStatus try_send(T& value) {
    if (!state_) return SendStatus::Closed;
    return state_->try_send(value);
  }
  SendStatus try_send(T&& value) { return try_send(value); }
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

  // Ready when there is room or the receiver is gone.
  std::uint64_t subscribe(std::function<void()> wake) override {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive || state_->items.size() < state_->capacity) return 0;
    return state_->writers.add(std::move(wake));
  }
  void unsubscribe(std::uint64_t id) override {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->writers.remove(id);
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver final : public Waitable {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      reset();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() override { reset(); }

  void reset() {
    if (state_) state_->drop_receiver();
    state_.reset();
  }
  explicit operator bool() const { return state_ != nullptr; }

  Received<T> try_recv() {
    if (!state_) return {Received<T>::Status::Closed, std::nullopt};
    return state_->try_recv();
  }

  // Ready when an item is queued or every sender is gone.
  std::uint64_t subscribe(std::function<void()> wake) override {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    if (!state_->items.empty() || state_->senders == 0) return 0;
    return state_->readers.add(std::move(wake));
  }
  void unsubscribe(std::uint64_t id) override {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->readers.remove(id);
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

// A channel that carries nothing: its closing is the message.
struct Unit {};

// A one-result channel: the job sends its outcome once; the owner polls.
template <class T>
class OneshotSender {
 public:
  explicit OneshotSender(Sender<T> inner) : inner_(std::move(inner)) {}
  // False when the receiver is gone; the job carries on regardless.
  bool send(T value) && {
    const bool sent = inner_.try_send(value) == SendStatus::Sent;
    inner_.reset();
    return sent;
  }
  // The receiver is gone (or the value was sent).
  bool is_closed() const { return inner_.is_closed(); }

 private:
  Sender<T> inner_;
};

template <class T>
std::pair<OneshotSender<T>, Receiver<T>> oneshot() {
  auto [tx, rx] = channel<T>(1);
  return {OneshotSender<T>(std::move(tx)), std::move(rx)};
}

}  // namespace net
