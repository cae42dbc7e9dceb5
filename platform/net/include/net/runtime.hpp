// An asynchronous runtime: one I/O and timer context served by a fixed
// number of named worker threads, plus a blocking pool (threads of the same
// name, started on first use) for work that must not hold a worker. Every
// job runs on a strand of its own, so a job's parts never run in parallel.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "net/task.hpp"

namespace net {

struct RuntimeOptions {
  std::size_t workers = 2;
  std::size_t blocking_threads = 2;
  std::string thread_name;  // at most 15 bytes, the kernel's limit
};

class Runtime {
 public:
  // Fails with the system's error text when a thread cannot be started.
  static std::expected<std::unique_ptr<Runtime>, std::string> create(RuntimeOptions options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts job on a fresh strand and detaches it. A job that throws ends
  // alone; the exception stops nowhere else.
  void spawn(Job job);
  // Runs work on the blocking pool; it reports back itself (a channel).
  void run_blocking(std::function<void()> work);

  struct Impl;

 private:
  explicit Runtime(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The calling thread's name as the kernel reports it.
std::string current_thread_name();

}  // namespace net
