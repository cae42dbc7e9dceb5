/*
 * Checks the background runtime behind spawn and spawn_blocking: how its workers start, what jobs
 * may do on them, and what happens when a job throws, outlives its listener or is still running at
 * exit. Apart from the death test, a job reports through a promise and the test waits up to 20
 * seconds on the future, so a lost job shows as a failure and not as a hang. The first test counts
 * threads by name before anything is spawned, so it needs a process in which no earlier test has
 * started the workers.
 */
#include "tsr_cloud_client/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <openssl/evp.h>

#include "net/asio.hpp"
#include "net/runtime.hpp"
#include "net/testing/ws_server.hpp"
#include "net/tls_asio.hpp"

namespace tsr_cloud_client::runtime {
namespace {

using namespace std::chrono_literals;

// Reads the kernel's name for each thread of this process from its comm file; getline drops the
// newline, so the comparison is exact. Linux keeps at most 15 bytes of a thread name, so a longer
// name would match nothing.
std::size_t threads_named(std::string_view name) {
  std::size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    n += line == name;
  }
  return n;
}

TEST(CloudRuntime, RacingFirstCallsBuildOneRuntimeOfTwoNamedWorkers) {
  ASSERT_EQ(threads_named(kThreadName), 0u);  // nothing before the first spawn
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::atomic<int> ran = 0;
  std::promise<void> all;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      // The latch holds the threads until the eighth arrives, so that the first calls to spawn
      // overlap.
      start.arrive_and_wait();
      spawn([&]() -> net::Task {
        // A job counts only if it runs on a thread with the runtime's name. Each ++ran gives a
        // different value, so one job alone sees 8 and set_value is called once; a second call
        // would throw.
        if (net::current_thread_name() == kThreadName && ++ran == kThreads) all.set_value();
        co_return;
      });
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(all.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(threads_named(kThreadName), 2u);
}

// A job still hashing when the process exits ends with it; the exit does
// not crash under it.
TEST(CloudRuntimeDeathTest, AnExitWhileAJobHashesEndsCleanly) {
  // This style runs the test binary afresh for the child, so the child does not start as a fork of
  // a process that already has worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> hashing = false;
        spawn_blocking([&hashing] {
          unsigned char digest[EVP_MAX_MD_SIZE];
          unsigned int size = 0;
          for (;;) {
            (void)EVP_Digest("tessarine", 9, digest, &size, EVP_sha256(), nullptr);
            // Set after a finished digest, so the exit below begins once the job is known to be
            // running, and the endless loop keeps it busy from then on.
            hashing = true;
          }
        });
        while (!hashing) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CloudRuntime, JobsSleepAndOpenTlsConnections) {
  auto ca = net::testing::TestCa::create();
  ASSERT_TRUE(ca.has_value());
  net::testing::ServerOptions options;
  options.tls = &*ca;
  auto server = net::testing::WsServer::start(options, [](net::testing::Connection&) -> net::Task { co_return; });
  ASSERT_TRUE(server.has_value());
  auto trust = net::tls::ClientConfig::with_test_root(ca->ca_pem);
  ASSERT_TRUE(trust.has_value());
  const auto port = (*server)->port();
  std::promise<bool> done;
  spawn([&, config = *trust]() -> net::Task {
    const auto before = net::Clock::now();
    co_await net::sleep_until(before + 30ms);
    // Measured on the clock that set the deadline, so a wake-up before the full 30 ms is caught.
    const bool slept = net::Clock::now() - before >= 30ms;
    auto ex = co_await net::asio::this_coro::executor;
    boost::asio::ip::tcp::socket socket(ex);
    auto [ec] = co_await socket.async_connect({boost::asio::ip::make_address("127.0.0.1"), port}, net::ec_token);
    // The stream only refers to the socket, which therefore has to be declared first and destroyed
    // last.
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> tls(socket, config->impl().context);
    // The expected server name is set before the handshake, which is when the certificate is
    // checked; a failed connect skips both.
    bool ok = !ec && net::tls::expect_server(tls.native_handle(), "localhost");
    if (ok) {
      auto [hs] = co_await tls.async_handshake(boost::asio::ssl::stream_base::client, net::ec_token);
      ok = !hs;
    }
    done.set_value(slept && ok);
  });
  auto f = done.get_future();
  ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(f.get());
}

TEST(CloudRuntime, AJobOutlivesItsDroppedReceiverAndAThrowingJobEndsAlone) {
  auto [tx, rx] = net::oneshot<int>();
  std::promise<bool> finished;
  // The unreachable co_return makes this lambda a coroutine. Without it the exception would leave
  // the call itself instead of being raised inside the job.
  spawn([]() -> net::Task { throw std::runtime_error("job failure"); co_return; });
  // Holding the sender through a shared_ptr keeps the closure copyable even though the sender is
  // moved in.
  spawn([tx = std::make_shared<net::OneshotSender<int>>(std::move(tx)), &finished]() -> net::Task {
    // The pause leaves time for the receiver to be reset before the send.
    co_await net::sleep_until(net::Clock::now() + 50ms);
    const bool delivered = std::move(*tx).send(5);
    finished.set_value(delivered);
  });
  rx.reset();  // the owner goes away before the job is done
  auto f = finished.get_future();
  ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(f.get());  // ran to its end; nobody was listening

  std::promise<std::string> blocking;
  spawn_blocking([&] { blocking.set_value(net::current_thread_name()); });
  auto b = blocking.get_future();
  ASSERT_EQ(b.wait_for(20s), std::future_status::ready);
  // Blocking jobs run on threads that carry the same name as the workers.
  EXPECT_EQ(b.get(), kThreadName);
}

}  // namespace
}  // namespace tsr_cloud_client::runtime
