#include "tsr_cloud_client/runtime.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <boost/url/parse.hpp>

#include "net/runtime.hpp"

extern char** environ;

namespace tsr_cloud_client::runtime {

namespace {

constexpr std::string_view kSigningSeed = "TESSARINE_CLOUD_SIGNING_SEED";
constexpr std::string_view kCannotOpen = "Could not open your browser";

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
  if (argv.empty()) return std::unexpected(std::string("no program"));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with(kSigningSeed) && entry.size() > kSigningSeed.size() && entry[kSigningSeed.size()] == '=')
      continue;
    env.push_back(*e);
  }
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::unexpected(std::string(std::strerror(spawned)));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (done < 0 && errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    if (std::chrono::steady_clock::now() >= deadline) {
      // Still running (some openers wait for the browser): reap it later.
      std::thread([pid] {
        int ignored = 0;
        while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
      }).detach();
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::expected<void, std::string> open_url(std::string_view url) {
  if (!is_web_url(url)) return std::unexpected(std::string(kCannotOpen));
  const std::string argv[] = {"xdg-open", std::string(url)};
  auto status = run_program(argv);
  if (!status || *status != 0) return std::unexpected(std::string(kCannotOpen));
  return {};
}

}  // namespace tsr_cloud_client::runtime
