// Background asset tasks: one job on the engine's I/O task pool whose single
// result comes back through a channel of capacity 1 that a system polls once
// per frame without blocking. When the job has delivered (or tried to) it
// wakes the event loop, so a reactive loop that sleeps runs one more frame
// and the polling system finds the result.
//
//   AssetTask<Result> task = AssetTask<Result>::spawn_waking([r] { return work(r); }, AssetWake::new_(proxy));
//   auto p = task.poll();   // Ready (once), Pending, or Stopped
//
// Dropping the handle cancels the job: a job not started never runs, a job
// waiting at an await is dropped there, and a job running right now runs on
// to its end; its result is discarded by the failed send and its wake-up
// still happens. Errors of the work travel inside the result type; the task
// itself adds only `Stopped` (the job ended without delivering, or its
// result was already taken).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "ecs/event_loop.hpp"
#include "ecs/task.hpp"

namespace deck_runtime::assets {

// The wake-up of the event loop, callable from any thread. Empty (calls do
// nothing) when made without a proxy: headless runs, render-only apps.
// Copies share one callback.
class AssetWake {
 public:
  static constexpr const char* ecs_type_name = "deck_runtime::assets::AssetWake";

  AssetWake() = default;
  // With a proxy: posts the loop's wake-up event through its own copy of it.
  static AssetWake new_(const ecs::EventLoopProxy* proxy) {
    AssetWake wake;
    if (proxy && *proxy) wake.proxy_ = std::make_shared<const ecs::EventLoopProxy>(*proxy);
    return wake;
  }

  bool empty() const { return proxy_ == nullptr; }
  // A loop that has ended refuses the post; that is not an error here.
  void operator()() const {
    if (proxy_) (void)proxy_->wake();
  }

 private:
  std::shared_ptr<const ecs::EventLoopProxy> proxy_;
};

enum class AssetPollState { Ready, Pending, Stopped };

template <class T>
struct AssetPoll {
  AssetPollState state = AssetPollState::Pending;
  std::optional<T> value;  // with Ready

  bool ready() const { return state == AssetPollState::Ready; }
  bool pending() const { return state == AssetPollState::Pending; }
  bool stopped() const { return state == AssetPollState::Stopped; }
};

namespace detail {

// The pool task: await the job, try to send without waiting, wake, then let
// go of the wake and the sender. A job that throws leaves the frame through
// the exception; the sender goes with it, so the handle sees `Stopped`.
template <class T>
ecs::Async<void> deliver(ecs::Async<T> job, ecs::Sender<T> tx, AssetWake wake) {
  ecs::Sender<T> sender = std::move(tx);
  AssetWake callback = std::move(wake);
  T value = co_await std::move(job);
  (void)sender.try_send(std::move(value));
  if (!callback.empty()) callback();
  callback = AssetWake{};
  { ecs::Sender<T> done = std::move(sender); }
}

template <class F>
auto as_async(F fn) -> ecs::Async<std::invoke_result_t<F&>> {
  co_return fn();
}

template <class J>
struct IsAsync : std::false_type {};
template <class T>
struct IsAsync<ecs::Async<T>> : std::true_type {};

}  // namespace detail

template <class T>
class [[nodiscard]] AssetTask {
 public:
  // `job` is an `ecs::Async<T>`, or a function returning T that runs to its
  // end on a pool thread (blocking file and decode work).
  template <class Job>
  static AssetTask spawn_waking(Job job, AssetWake wake) {
    auto [tx, rx] = ecs::channel<T>(1);
    ecs::Async<T> async = [&] {
      if constexpr (detail::IsAsync<Job>::value)
        return std::move(job);
      else
        return detail::as_async(std::move(job));
    }();
    ecs::Task<void> task =
        ecs::io_task_pool().spawn(detail::deliver<T>(std::move(async), std::move(tx), std::move(wake)));
    return AssetTask(std::move(rx), std::move(task));
  }
  // The same, with the wake-up made from the optional event-loop proxy.
  template <class Job>
  static AssetTask spawn(Job job, const ecs::EventLoopProxy* proxy) {
    return spawn_waking(std::move(job), AssetWake::new_(proxy));
  }

  AssetTask(AssetTask&&) noexcept = default;
  AssetTask& operator=(AssetTask&&) noexcept = default;
  AssetTask(const AssetTask&) = delete;
  AssetTask& operator=(const AssetTask&) = delete;
  ~AssetTask() = default;  // cancels the job, then closes the channel

  // Never blocks: a value waiting gives Ready (once), an empty channel whose
  // sender still exists Pending, an empty closed one Stopped.
  AssetPoll<T> poll() {
    auto got = rx_.try_recv();
    switch (got.state) {
      case ecs::RecvState::Value:
        return {AssetPollState::Ready, std::move(got.value)};
      case ecs::RecvState::Empty:
        return {AssetPollState::Pending, std::nullopt};
      case ecs::RecvState::Closed:
        break;
    }
    return {AssetPollState::Stopped, std::nullopt};
  }

 private:
  AssetTask(ecs::Receiver<T> rx, ecs::Task<void> task) : rx_(std::move(rx)), task_(std::move(task)) {}

  // Declared first, destroyed last: the job is cancelled before the
  // receiving end goes.
  ecs::Receiver<T> rx_;
  ecs::Task<void> task_;
};

}  // namespace deck_runtime::assets
