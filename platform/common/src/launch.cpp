#include "common/launch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace common {
namespace {

// This process's environment for posix_spawn, null-terminated, without the
// variables named in `withheld` (only an exact NAME= entry is dropped). The
// pointers are environ's own: use them before the environment changes.
std::vector<char*> environment_without(std::span<const std::string_view> withheld) {
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    bool drop = false;
    for (std::string_view name : withheld)
      drop = drop || (entry.starts_with(name) && entry.size() > name.size() && entry[name.size()] == '=');
    if (!drop) env.push_back(*e);
  }
  env.push_back(nullptr);
  return env;
}

// Collects the child's status so that no zombie is left behind; nobody
// waits for the answer.
void reap_later(pid_t pid) {
  std::thread([pid] {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

std::expected<int, std::string> spawn(std::span<const std::string> argv, const SpawnOptions& options) {
  if (argv.empty()) return std::unexpected(std::string("no program"));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env = environment_without(options.withheld);

  posix_spawn_file_actions_t actions;
  if (const int failed = posix_spawn_file_actions_init(&actions); failed != 0)
    return std::unexpected(std::string(std::strerror(failed)));
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.output_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.output_fd, 1);
  } else if (options.output == Stream::Null) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (options.errors == Stream::Null) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = options.lookup == Lookup::Path
                          ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data())
                          : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::unexpected(std::string(std::strerror(spawned)));
  return static_cast<int>(pid);
}

std::expected<int, std::string> run_program(std::span<const std::string> argv, std::chrono::milliseconds wait) {
  auto started = spawn(argv);
  if (!started) return std::unexpected(started.error());
  const pid_t pid = *started;

  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (done < 0 && errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    if (std::chrono::steady_clock::now() >= deadline) {
      reap_later(pid);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace common
