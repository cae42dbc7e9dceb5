#include "net/runtime.hpp"

#include <pthread.h>

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "net/asio.hpp"

namespace net {

struct Runtime::Impl {
  RuntimeOptions options;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::vector<std::thread> workers;

  asio::io_context blocking_io;
  asio::executor_work_guard<asio::io_context::executor_type> blocking_work{blocking_io.get_executor()};
  std::once_flag blocking_started;
  std::vector<std::thread> blocking;

  ~Impl() {
    work.reset();
    blocking_work.reset();
    io.stop();
    blocking_io.stop();
    for (auto& t : workers) t.join();
    for (auto& t : blocking) t.join();
  }
};

namespace {

// Named by its creator, so the name holds as soon as the thread exists (a
// thread naming itself could still be nameless when someone looks).
void name_thread(std::thread& thread, const std::string& name) {
  if (!name.empty()) pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}

void serve(asio::io_context& io) {
  // A handler that throws must not end the thread; jobs catch their own
  // exceptions, so this is the last line only.
  for (;;) {
    try {
      io.run();
      return;
    } catch (...) {
    }
  }
}

}  // namespace

Runtime::Runtime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Runtime::~Runtime() = default;

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::create(RuntimeOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  try {
    for (std::size_t i = 0; i < impl->options.workers; ++i) {
      Impl* raw = impl.get();
      name_thread(impl->workers.emplace_back([raw] { serve(raw->io); }), impl->options.thread_name);
    }
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return std::unique_ptr<Runtime>(new Runtime(std::move(impl)));
}

void Runtime::spawn(Job job) {
  auto strand = asio::make_strand(impl_->io);
  asio::co_spawn(
      strand,
      [job = std::move(job)]() -> Task {
        // Building the coroutine may throw too; that job ends here.
        co_await job();
      },
      [](std::exception_ptr) {});
}

void Runtime::run_blocking(std::function<void()> work) {
  Impl* impl = impl_.get();
  std::call_once(impl->blocking_started, [impl] {
    for (std::size_t i = 0; i < impl->options.blocking_threads; ++i) {
      try {
        name_thread(impl->blocking.emplace_back([impl] { serve(impl->blocking_io); }), impl->options.thread_name);
      } catch (const std::system_error&) {
        break;  // fewer threads; a pool without any runs work on the workers below
      }
    }
  });
  if (impl->blocking.empty()) {
    asio::post(impl->io, [work = std::move(work)] {
      try {
        work();
      } catch (...) {
      }
    });
    return;
  }
  asio::post(impl->blocking_io, [work = std::move(work)] {
    try {
      work();
    } catch (...) {
    }
  });
}

std::string current_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

}  // namespace net
