#include "ecs/task.hpp"

#include <pthread.h>

#include <algorithm>
#include <queue>

#include "ecs/log.hpp"

namespace ecs {
namespace detail {

TaskCore::~TaskCore() {
  if (top) top.destroy();
}

void TaskCore::wake() {
  std::unique_lock lock(mutex);
  if (state == State::Running) {
    woken_while_running = true;
  } else if (state == State::Suspended) {
    state = State::Scheduled;
    lock.unlock();
    pool->schedule(shared_from_this());
  }
}

void TaskCore::cancel() {
  std::coroutine_handle<> drop;
  {
    std::lock_guard lock(mutex);
    cancelled = true;
    if (state == State::Suspended) {
      state = State::Done;
      drop = std::exchange(top, {});
    }
  }
  // Waiting at an await: the job is dropped there.
  if (drop) drop.destroy();
}

namespace {

// One thread for every pool's timers.
class Timers {
 public:
  Timers() : thread_([this] { loop(); }) {}
  ~Timers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void add(Instant deadline, std::shared_ptr<TaskCore> core) {
    {
      std::lock_guard lock(mutex_);
      heap_.push({deadline, seq_++, std::move(core)});
    }
    cv_.notify_all();
  }

 private:
  struct Entry {
    Instant deadline;
    std::uint64_t seq;
    std::shared_ptr<TaskCore> core;
    bool operator>(const Entry& o) const { return deadline != o.deadline ? deadline > o.deadline : seq > o.seq; }
  };
  void loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (heap_.empty()) {
        cv_.wait(lock);
        continue;
      }
      const Instant next = heap_.top().deadline;
      if (std::chrono::steady_clock::now() < next) {
        cv_.wait_until(lock, next);
        continue;
      }
      auto core = heap_.top().core;
      heap_.pop();
      lock.unlock();
      core->wake();
      core.reset();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap_;
  std::uint64_t seq_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

Timers& timers() {
  static Timers t;
  return t;
}

}  // namespace
}  // namespace detail

void SleepUntil::arm(detail::TaskCore* core) const { detail::timers().add(deadline, core->shared_from_this()); }

TaskPool::TaskPool(std::string name, std::size_t threads) : name_(std::move(name)) {
  (void)detail::timers();  // constructed first, so destroyed after the pools
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    threads_.emplace_back([this] { work(); });
    const std::string thread_name = name_.substr(0, 15);
    pthread_setname_np(threads_.back().native_handle(), thread_name.c_str());
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
  // Jobs still queued are dropped with their cores.
  queue_.clear();
}

void TaskPool::schedule(std::shared_ptr<detail::TaskCore> core) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(core));
  }
  cv_.notify_one();
}

void TaskPool::work() {
  using State = detail::TaskCore::State;
  for (;;) {
    std::shared_ptr<detail::TaskCore> core;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      core = std::move(queue_.front());
      queue_.pop_front();
    }
    std::coroutine_handle<> resume;
    std::coroutine_handle<> dropped;
    {
      std::lock_guard lock(core->mutex);
      if (core->state == State::Done) continue;
      if (core->cancelled) {
        // Not started yet, or woken after a cancel: it never runs (again).
        core->state = State::Done;
        dropped = std::exchange(core->top, {});
      } else {
        core->state = State::Running;
        core->woken_while_running = false;
        resume = core->resume_point;
      }
    }
    if (dropped) {
      dropped.destroy();
      continue;
    }
    resume.resume();
    std::coroutine_handle<> drop;
    bool again = false;
    {
      std::lock_guard lock(core->mutex);
      if (core->top.done()) {
        core->state = State::Done;
        drop = std::exchange(core->top, {});
      } else if (core->cancelled) {
        core->state = State::Done;
        drop = std::exchange(core->top, {});
      } else if (core->woken_while_running) {
        core->state = State::Scheduled;
        again = true;
      } else {
        core->state = State::Suspended;
      }
    }
    if (drop) drop.destroy();
    if (again) schedule(core);
  }
}

namespace {

struct PoolConfig {
  std::mutex mutex;
  std::size_t io = 0;
  std::size_t compute = 0;
  std::string prefix = "ecs";
  bool created = false;
};

PoolConfig& pool_config() {
  static PoolConfig c;
  return c;
}

std::size_t threads_for(std::size_t asked, std::size_t fallback) { return asked > 0 ? asked : fallback; }

struct PoolArgs {
  std::string name;
  std::size_t threads;
};

}  // namespace

void configure_task_pools(std::size_t io_threads, std::size_t compute_threads, std::string thread_prefix) {
  auto& c = pool_config();
  std::lock_guard lock(c.mutex);
  if (c.created) {
    log::warn("task pools already exist; their thread counts stay as they are");
    return;
  }
  c.io = io_threads;
  c.compute = compute_threads;
  c.prefix = std::move(thread_prefix);
}

TaskPool& io_task_pool() {
  static const PoolArgs args = [] {
    auto& c = pool_config();
    std::lock_guard lock(c.mutex);
    c.created = true;
    return PoolArgs{c.prefix + "-io", threads_for(c.io, 2)};
  }();
  static TaskPool pool(args.name, args.threads);
  return pool;
}

TaskPool& compute_task_pool() {
  static const PoolArgs args = [] {
    auto& c = pool_config();
    std::lock_guard lock(c.mutex);
    c.created = true;
    const std::size_t hw = std::max(1u, std::thread::hardware_concurrency());
    return PoolArgs{c.prefix + "-compute", threads_for(c.compute, std::clamp<std::size_t>(hw / 2, 1, 4))};
  }();
  static TaskPool pool(args.name, args.threads);
  return pool;
}

}  // namespace ecs
