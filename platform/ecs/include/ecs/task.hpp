// Task pools: background jobs whose results systems poll once per frame.
//
// A job is either a plain function (run to its end on a pool thread; use it
// for blocking file or decode work) or a coroutine returning `Async<T>`, which
// may `co_await` a timer (`sleep_until`, `sleep_for`), a channel receive, or
// another `Async`:
//
//   Async<int> job(Receiver<int> rx) { auto v = co_await rx.recv(); co_return v.value_or(0); }
//   Task<int> t = io_task_pool().spawn(job(std::move(rx)), wake);
//   switch (auto p = t.poll(); p.state) { case PollState::Ready: use(*p.value); ... }
//
// `poll` never blocks: Ready hands out the result once; Pending while the job
// has not delivered; Stopped when it ended without a result (cancelled,
// failed with an exception) or the result was already taken. Dropping the
// handle cancels: a job not started never runs, a job waiting at an await is
// dropped there, a job running right now runs on to its end (its result is
// discarded). The `on_complete` callback (typically a wake of the event loop)
// runs on the pool thread after the result is stored, whenever the job ran
// to its end.
#pragma once

#include <coroutine>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/time.hpp"

namespace ecs {

template <class T>
class Async;
class TaskPool;

namespace detail {

struct TaskCore : std::enable_shared_from_this<TaskCore> {
  enum class State { Scheduled, Running, Suspended, Done };
  ~TaskCore();
  // From awaiters, any thread: the awaited thing happened.
  void wake();
  // From the handle's owner.
  void cancel();

  std::mutex mutex;
  State state = State::Scheduled;
  bool cancelled = false;
  bool woken_while_running = false;
  std::coroutine_handle<> top;           // owned: the job's outermost frame
  std::coroutine_handle<> resume_point;  // the innermost frame to resume next
  TaskPool* pool = nullptr;
};

struct PromiseBase {
  TaskCore* core = nullptr;
  std::coroutine_handle<> continuation;
  std::exception_ptr error;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct Final {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto next = h.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  Final final_suspend() noexcept { return {}; }
  void unhandled_exception() { error = std::current_exception(); }
};

template <class T>
struct ValueHolder {
  std::optional<T> value;
  void return_value(T v) { value.emplace(std::move(v)); }
};
template <>
struct ValueHolder<void> {
  void return_void() {}
};

// Registers the current coroutine as the task's resume point.
template <class P>
TaskCore* enter_wait(std::coroutine_handle<P> h) {
  TaskCore* core = h.promise().core;
  core->resume_point = h;
  return core;
}

}  // namespace detail

template <class T>
class [[nodiscard]] Async {
 public:
  struct promise_type : detail::PromiseBase, detail::ValueHolder<T> {
    Async get_return_object() { return Async(std::coroutine_handle<promise_type>::from_promise(*this)); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Async(Async&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Async& operator=(Async&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  ~Async() {
    if (h_) h_.destroy();
  }

  struct Awaiter {
    Handle h;
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
      h.promise().core = parent.promise().core;
      h.promise().continuation = parent;
      return h;
    }
    T await_resume() {
      if (h.promise().error) std::rethrow_exception(h.promise().error);
      if constexpr (!std::is_void_v<T>) return std::move(*h.promise().value);
    }
  };
  Awaiter operator co_await() && { return Awaiter{h_}; }

  Handle release() { return std::exchange(h_, {}); }

 private:
  explicit Async(Handle h) : h_(h) {}
  Handle h_;
};

// Waits on the pool's timer (real time).
struct SleepUntil {
  Instant deadline;
  bool await_ready() const noexcept { return std::chrono::steady_clock::now() >= deadline; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    arm(detail::enter_wait(h));
  }
  void await_resume() const noexcept {}
  void arm(detail::TaskCore* core) const;
};
inline SleepUntil sleep_until(Instant deadline) { return {deadline}; }
inline SleepUntil sleep_for(Duration d) { return {std::chrono::steady_clock::now() + d}; }

// ---------------------------------------------------------------------------
// Channels: many senders, one receiver; bounded (capacity > 0) or not.

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t capacity = 0;
  std::size_t senders = 1;
  bool receiver_alive = true;
  std::shared_ptr<TaskCore> waiter;
};
}  // namespace detail

enum class RecvState { Value, Empty, Closed };

template <class T>
struct TryRecv {
  RecvState state;
  std::optional<T> value;
};

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Sender(const Sender& other) : s_(other.s_) {
    if (s_) {
      std::lock_guard lock(s_->mutex);
      ++s_->senders;
    }
  }
  Sender(Sender&& other) noexcept : s_(std::move(other.s_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(s_, other.s_);
    return *this;
  }
  ~Sender() { release(); }

  // The receiver is gone: a send would fail.
  bool closed() const {
    std::lock_guard lock(s_->mutex);
    return !s_->receiver_alive;
  }

  // False when the channel is full or the receiver is gone; never waits.
  bool try_send(T value) {
    std::shared_ptr<detail::TaskCore> waiter;
    {
      std::lock_guard lock(s_->mutex);
      if (!s_->receiver_alive) return false;
      if (s_->capacity > 0 && s_->queue.size() >= s_->capacity) return false;
      s_->queue.push_back(std::move(value));
      waiter = std::move(s_->waiter);
    }
    if (waiter) waiter->wake();
    return true;
  }

 private:
  void release() {
    if (!s_) return;
    std::shared_ptr<detail::TaskCore> waiter;
    {
      std::lock_guard lock(s_->mutex);
      if (--s_->senders == 0) waiter = std::move(s_->waiter);
    }
    if (waiter) waiter->wake();
    s_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  ~Receiver() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    s_->receiver_alive = false;
    s_->queue.clear();
  }

  TryRecv<T> try_recv() {
    std::lock_guard lock(s_->mutex);
    if (!s_->queue.empty()) {
      TryRecv<T> out{RecvState::Value, std::move(s_->queue.front())};
      s_->queue.pop_front();
      return out;
    }
    return {s_->senders == 0 ? RecvState::Closed : RecvState::Empty, std::nullopt};
  }

  struct RecvAwaiter {
    detail::ChannelState<T>* s;
    bool await_ready() {
      std::lock_guard lock(s->mutex);
      return !s->queue.empty() || s->senders == 0;
    }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
      std::lock_guard lock(s->mutex);
      if (!s->queue.empty() || s->senders == 0) return false;
      s->waiter = detail::enter_wait(h)->shared_from_this();
      return true;
    }
    std::optional<T> await_resume() {
      std::lock_guard lock(s->mutex);
      if (s->queue.empty()) return std::nullopt;
      std::optional<T> v(std::move(s->queue.front()));
      s->queue.pop_front();
      return v;
    }
  };
  // Awaits the next value; nothing once every sender is gone.
  RecvAwaiter recv() { return RecvAwaiter{s_.get()}; }

 private:
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity = 0) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

// ---------------------------------------------------------------------------
// Task handles.

enum class PollState { Ready, Pending, Stopped };

template <class V>
struct Poll {
  PollState state;
  std::optional<V> value;  // set when Ready
  bool ready() const { return state == PollState::Ready; }
  bool pending() const { return state == PollState::Pending; }
  bool stopped() const { return state == PollState::Stopped; }
};

namespace detail {

template <class V>
struct ResultSlot {
  std::mutex mutex;
  std::optional<V> value;
  bool closed = false;
  void put(V v) {
    std::lock_guard lock(mutex);
    value.emplace(std::move(v));
  }
  void close() {
    std::lock_guard lock(mutex);
    closed = true;
  }
};

template <class V>
struct SlotCloser {
  std::shared_ptr<ResultSlot<V>> slot;
  ~SlotCloser() { slot->close(); }
};

template <class T>
using ValueOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
Async<void> run_job(Async<T> job, std::shared_ptr<ResultSlot<ValueOf<T>>> slot,
                    std::function<void()> on_complete) {
  SlotCloser<ValueOf<T>> closer{slot};
  if constexpr (std::is_void_v<T>) {
    co_await std::move(job);
    slot->put(std::monostate{});
  } else {
    slot->put(co_await std::move(job));
  }
  if (on_complete) on_complete();
}

template <class F>
auto call_async(F fn) -> Async<std::invoke_result_t<F&>> {
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    fn();
    co_return;
  } else {
    co_return fn();
  }
}

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using Value = detail::ValueOf<T>;

  Task() = default;
  Task(std::shared_ptr<detail::TaskCore> core, std::shared_ptr<detail::ResultSlot<Value>> slot)
      : core_(std::move(core)), slot_(std::move(slot)) {}
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      cancel();
      core_ = std::move(other.core_);
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  ~Task() { cancel(); }

  Poll<Value> poll() {
    if (!slot_) return {PollState::Stopped, std::nullopt};
    std::lock_guard lock(slot_->mutex);
    if (slot_->value) {
      Poll<Value> out{PollState::Ready, std::move(slot_->value)};
      slot_->value.reset();
      slot_->closed = true;
      return out;
    }
    return {slot_->closed ? PollState::Stopped : PollState::Pending, std::nullopt};
  }
  void cancel() {
    if (core_) core_->cancel();
    core_.reset();
    slot_.reset();
  }
  // Lets the job run on without a handle; its result is dropped.
  void detach() {
    core_.reset();
    slot_.reset();
  }
  bool valid() const { return slot_ != nullptr; }

 private:
  std::shared_ptr<detail::TaskCore> core_;
  std::shared_ptr<detail::ResultSlot<Value>> slot_;
};

class TaskPool {
 public:
  // Threads are named after the pool (at most 15 bytes, the system's limit).
  TaskPool(std::string name, std::size_t threads);
  ~TaskPool();  // stops the threads; jobs not run are dropped
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  template <class T>
  Task<T> spawn(Async<T> job, std::function<void()> on_complete = {}) {
    using V = detail::ValueOf<T>;
    auto slot = std::make_shared<detail::ResultSlot<V>>();
    auto wrapper = detail::run_job<T>(std::move(job), slot, std::move(on_complete)).release();
    auto core = std::make_shared<detail::TaskCore>();
    core->pool = this;
    wrapper.promise().core = core.get();
    core->top = wrapper;
    core->resume_point = wrapper;
    schedule(core);
    return Task<T>(std::move(core), std::move(slot));
  }
  // A plain function, run to its end on a pool thread.
  template <class F>
    requires std::is_invocable_v<F&>
  auto spawn(F fn, std::function<void()> on_complete = {}) {
    return spawn(detail::call_async(std::move(fn)), std::move(on_complete));
  }

  void schedule(std::shared_ptr<detail::TaskCore> core);
  std::size_t thread_count() const { return threads_.size(); }
  const std::string& name() const { return name_; }

 private:
  void work();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<detail::TaskCore>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The engine's pools, created on first use. `configure_task_pools` sets
// their thread counts (0: the default) and the prefix of their thread names
// ("<prefix>-io", "<prefix>-compute"); it only has effect before first use.
TaskPool& io_task_pool();
TaskPool& compute_task_pool();
void configure_task_pools(std::size_t io_threads, std::size_t compute_threads, std::string thread_prefix = "ecs");

}  // namespace ecs
