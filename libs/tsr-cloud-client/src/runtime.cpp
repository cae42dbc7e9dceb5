#include "tsr_cloud_client/runtime.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <boost/url/parse.hpp>
#include <openssl/crypto.h>

#include "common/launch.hpp"
#include "net/runtime.hpp"

namespace tsr_cloud_client::runtime {

namespace {

constexpr std::string_view kCannotOpen = "Could not open your browser";

// The shared runtime is never destroyed (below), so its jobs may still be
// hashing or talking TLS while the process exits. OpenSSL's own exit
// handler would free its locks under them, a crash at exit; it is turned
// off here, before main runs and so before any first use of OpenSSL.
[[maybe_unused]] const bool kOpenSslOutlivesJobs = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

net::Runtime& shared_runtime() {
  // Thread-safe one-time creation; racing first callers wait for it. Never
  // destroyed: jobs still running at exit end with the process rather than
  // being torn down under static destructors.
  static net::Runtime* runtime = [] {
    auto made = net::Runtime::create({2, 2, std::string(kThreadName)});
    if (!made) {
      std::fprintf(stderr, "the Vandrel Cloud runtime: %s\n", made.error().c_str());
      std::abort();
    }
    return made->release();
  }();
  return *runtime;
}

bool is_web_url(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return false;
  std::string scheme(parsed->scheme());
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return false;
  return parsed->has_authority() && !parsed->encoded_host().empty();
}

}  // namespace

void spawn(net::Job job) { shared_runtime().spawn(std::move(job)); }

void spawn_blocking(std::function<void()> work) { shared_runtime().run_blocking(std::move(work)); }

std::expected<int, std::string> run_program(std::span<const std::string> argv) {
  return common::run_program(argv, std::chrono::seconds(30));
}

std::expected<void, std::string> open_url(std::string_view url) {
  if (!is_web_url(url)) return std::unexpected(std::string(kCannotOpen));
  const std::string argv[] = {"xdg-open", std::string(url)};
  auto status = run_program(argv);
  if (!status || *status != 0) return std::unexpected(std::string(kCannotOpen));
  return {};
}

}  // namespace tsr_cloud_client::runtime
