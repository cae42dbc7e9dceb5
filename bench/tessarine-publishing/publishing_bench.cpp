// Publishing a 100 MiB video: the file is hashed in one pass and streamed
// to a loopback upload target that hashes what it receives, while a
// sampler watches the resident memory. The counters give the largest
// growth over the start (the goal is under 16 MiB) and whether the bytes
// received hash to the digest the service was told.
// GCC 12 mistakes Asio's coroutine frame allocator for a mismatched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "../../apps/tessarine/src/sha256.hpp"
#include "net/asio.hpp"
#include "tessarine/agent/publishing.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_cloud_client/testing/fake_cloud.hpp"

namespace {

namespace publishing = tessarine::agent::publishing;
namespace cloud = tsr_cloud_client::cloud;
// 100 shifted left by 20 is 104857600 bytes. The same constant sizes the clip on disk and the
// bytes reported per iteration, so the two stay in step.
constexpr std::uint64_t kSize = std::uint64_t{100} << 20;

// Scans the process status text for the line starting with "VmRSS:" and parses what follows those
// 6 characters. strtoull skips the padding and stops at the unit, so the result is in KiB. Gives 0
// when the line is not found.
std::uint64_t resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  return 0;
}

// One PUT at a time on a loopback port: the body hashed as it comes, never kept.
class Target {
 public:
  // The port is left at 0, so the kernel picks a free one and getsockname reads it back for url().
  // The thread starts last, once the socket listens and port_ is set, because serve() uses fd_ at
  // once.
  Target() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listening socket down makes the blocked accept fail, which is how serve() learns
  // to return. Joining before that would wait forever.
  ~Target() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  // Hex digest of the last body received, empty before the first one. The lock is needed because
  // serve() writes it on the other thread.
  std::string digest() {
    std::lock_guard lock(mutex_);
    return digest_;
  }

 private:
  // Handles connections one after another until accept fails. A client that goes away before the
  // blank line ending the headers is dropped and leaves digest_ as it was.
  void serve() {
    for (;;) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string head;
      std::array<char, 65536> buffer{};
      std::string body_start;
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(client, buffer.data(), buffer.size());
        if (n <= 0) break;
        head.append(buffer.data(), static_cast<std::size_t>(n));
      }
      const auto end = head.find("\r\n\r\n");
      if (end == std::string::npos) {
        ::close(client);
        continue;
      }
      // The reads that collect the headers may already hold the first body bytes. They begin 4
      // bytes past the start of the blank line, and must be hashed and counted before more is
      // read.
      body_start = head.substr(end + 4);
      head.resize(end);
      // "Content-Length: " is 16 characters, so parsing starts right behind it. Without that
      // header the length stays 0 and only the bytes already read are hashed.
      std::uint64_t length = 0;
      if (const auto at = head.find("Content-Length: "); at != std::string::npos)
        length = std::strtoull(head.c_str() + at + 16, nullptr, 10);
      tessarine::Sha256 digest;
      digest.update(body_start.data(), body_start.size());
      std::uint64_t got = body_start.size();
      // Each read overwrites the same 64 KiB buffer, so the target, which shares the measured
      // process, adds no memory that grows with the upload.
      while (got < length) {
        const ssize_t n = ::read(client, buffer.data(), buffer.size());
        if (n <= 0) break;
        digest.update(buffer.data(), static_cast<std::size_t>(n));
        got += static_cast<std::uint64_t>(n);
      }
      {
        // The digest is stored before the reply is sent, so a client that has seen the 200 finds
        // its own upload's digest here.
        std::lock_guard lock(mutex_);
        digest_ = digest.hex();
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)::write(client, reply.data(), reply.size());
      ::close(client);
    }
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string digest_;
};

// Bridges a coroutine to blocking code: the spawned task awaits make() and fulfils the promise
// while the caller waits on the future. That wait also keeps the locals captured by reference
// alive until the value is set.
template <class T>
T run_job(std::function<net::Awaitable<T>()> make) {
  std::promise<T> promise;
  auto result = promise.get_future();
  tsr_cloud_client::runtime::spawn([&]() -> net::Task { promise.set_value(co_await make()); });
  return result.get();
}

void PublishA100MiBVideo(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "tsr-publishing-bench";
  std::filesystem::create_directories(folder);
  const auto video = folder / "clip.mp4";
  {
    // The inner scope closes the stream, so the whole clip is flushed before it is published.
    std::ofstream out(video, std::ios::binary);
    std::string block(std::size_t{1} << 20, '\0');
    for (std::uint64_t i = 0; i < kSize >> 20; ++i) {
      // j is a multiple of 4096, so its low byte is 0 and the stored char is just i. Block 5 holds
      // a 5 at every 4096th byte, which makes each MiB differ and lets the digest notice blocks
      // lost or swapped.
      for (std::size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<char>(i + j);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  std::vector<std::uint8_t> seed(32, 7);
  auto fake = tsr_cloud_client::testing::FakeCloud::start({seed});
  if (!fake) {
    state.SkipWithError(fake.error().c_str());
    return;
  }
  Target target;
  std::string announced;
  // Guards announced, which the route handler writes and the measuring loop reads.
  std::mutex mutex;
  (*fake)->route([&](const net::testing::HttpRequest& r) -> std::optional<net::testing::HttpReply> {
    if (r.target.ends_with("/assets")) {
      std::lock_guard lock(mutex);
      const auto at = r.body.find("\"digest\":\"");
      // The searched key with its quotes and colon is 10 characters long, and a SHA-256 digest in
      // hex is 64.
      if (at != std::string::npos) announced = r.body.substr(at + 10, 64);
      return net::testing::HttpReply::json(200, "{\"ready\":false,\"upload\":\"" + target.url() + "\"}");
    }
    if (r.target.ends_with("/verify")) return net::testing::HttpReply::json(200, "{}");
    if (r.target.ends_with("/publish")) return net::testing::HttpReply::json(200, "{\"revision\":1}");
    return std::nullopt;
  });
  // The last argument of 1 replaces any value already in the environment, so the run uses the fake
  // service's addresses.
  setenv("TESSARINE_CLOUD_URL", (*fake)->cloud_url().c_str(), 1);
  setenv("TESSARINE_SUPABASE_URL", (*fake)->auth_url().c_str(), 1);
  setenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY", (*fake)->publishable_key().c_str(), 1);
  setenv("TESSARINE_CLOUD_SIGNING_SEED", tsr_cloud_client::testing::seed_text(seed).c_str(), 1);
  auto store = std::make_shared<tsr_cloud_client::testing::MemoryStore>();
  cloud::Options options;
  options.deployment = {};
  options.store = store;
  auto client = cloud::Cloud::create(options);
  if (!client) {
    state.SkipWithError(client.error().c_str());
    return;
  }
  (void)store->save(client->credential_id(), (*fake)->issue().to_json());
  (void)run_job<std::expected<bool, std::string>>([&] { return client->restore(); });

  double growth_mib = 0;
  bool matches = false;
  for (auto _ : state) {
    (void)store->clear("share-bench");
    publishing::Job job;
    job.manifest.version = 1;
    job.uploads.push_back(publishing::Upload{deck_model::AssetId::from_u128(1), "video", "video/mp4",
                                             publishing::Bytes{publishing::Bytes::File{video}}});
    publishing::Request request{*client, store, publishing::Action::Publish, "share-bench",
                                "https://viewer.test", std::nullopt, std::move(job)};
    // Read after the job is built, so only growth during the share itself counts.
    const std::uint64_t before = resident_kib();
    std::atomic<bool> done{false};
    // Starting at the first reading and only ever rising keeps the later unsigned subtraction from
    // going below zero.
    std::atomic<std::uint64_t> peak{before};
    std::thread sampler([&] {
      while (!done.load()) {
        // Load, max and store are separate steps, which is enough because the sampler is the only
        // writer.
        peak.store(std::max(peak.load(), resident_kib()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    auto outcome = run_job<publishing::Outcome>([&] { return publishing::share(request); });
    // The flag must be set before the join, since it is the sampler's only way out of its loop.
    done.store(true);
    sampler.join();
    if (!outcome) state.SkipWithError(outcome.error().c_str());
    // Keeps the largest growth over all iterations, turned from KiB to MiB: 8192 KiB gives 8.0.
    // The digest match below is that of the latest iteration.
    growth_mib = std::max(growth_mib, static_cast<double>(peak.load() - before) / 1024.0);
    std::lock_guard lock(mutex);
    matches = !announced.empty() && announced == target.digest();
  }
  state.counters["rss_growth_mib"] = growth_mib;
  state.counters["digest_matches"] = matches ? 1 : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  std::filesystem::remove_all(folder);
}
// Real time is used because the work runs largely on other threads while this one blocks, so its
// own CPU time would say little.
BENCHMARK(PublishA100MiBVideo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
