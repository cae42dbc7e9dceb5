/*
 * Starts child processes from an argument list and, for callers that want an exit status, waits a
 * bounded time for it. Starting builds the argument and environment arrays, then takes one of two
 * routes: posix_spawn in the plain case, or fork and exec when a working folder or a parent-death
 * signal is asked for. Both routes apply the same stream choices and give the pid or an error
 * text. The caller of a plain start owns the pid and has to collect it; the waiting call collects
 * its own child, handing it to a detached thread if time runs out.
 */
#include "common/launch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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
bool names(std::string_view entry, std::string_view name) {
  // The '=' right after the name is required, so withholding "KEY" leaves "KEY_NOTE=x" in place.
  return entry.starts_with(name) && entry.size() > name.size() && entry[name.size()] == '=';
}

// Inherited entries that set_env names again are left out, so a name is not passed twice from both
// sources. The withheld list wins over set_env too. The result also points into the strings of
// set_env, which must outlive its use.
std::vector<char*> environment_without(std::span<const std::string_view> withheld,
                                       std::span<const std::string> set_env = {}) {
  std::vector<char*> env;
  const auto dropped = [&](std::string_view entry) {
    for (std::string_view name : withheld)
      if (names(entry, name)) return true;
    return false;
  };
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const auto& set : set_env) {
      const std::string_view name = std::string_view(set).substr(0, set.find('='));
      replaced = replaced || names(entry, name);
    }
    if (!replaced && !dropped(entry)) env.push_back(*e);
  }
  for (const auto& set : set_env)
    if (set.find('=') != std::string::npos && !dropped(set)) env.push_back(const_cast<char*>(set.c_str()));
  env.push_back(nullptr);
  return env;
}

// fork and exec for what posix_spawn cannot do (the parent-death signal).
// Between fork and exec the child only makes async-signal-safe calls; an
// exec failure comes back as its errno through a close-on-exec pipe.
std::expected<int, std::string> fork_exec(std::vector<char*>& args, std::vector<char*>& env,
                                          const SpawnOptions& options) {
  // A successful exec closes the child's write end, so the parent's read sees end of file; a
  // failure before or at exec sends four bytes of errno on common platforms.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  const pid_t parent = ::getpid();
  const char* directory = options.directory.empty() ? nullptr : options.directory.c_str();
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Saved first, because the close calls may overwrite errno.
    const int failed = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(std::string(std::strerror(failed)));
  }
  if (pid == 0) {
    const auto fail = [&](int err) {
      (void)!::write(report[1], &err, sizeof err);
      ::_exit(127);
    };
    if (options.die_with_parent) {
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
      // The parent may have died before prctl took effect, and then no signal would ever come. A
      // changed parent pid reveals that, and the child leaves at once.
      if (::getppid() != parent) ::_exit(127);
    }
    const auto open_onto = [&](int target, int flags) {
      const int fd = ::open("/dev/null", flags);
      if (fd < 0 || ::dup2(fd, target) < 0) fail(errno);
      // open takes the lowest free descriptor, so it can land on the target itself when that was
      // closed; closing it then would undo the redirection.
      if (fd != target) ::close(fd);
    };
    if (options.input_fd >= 0) {
      // The duplicate on descriptor 0 does not inherit close-on-exec, so it survives exec even
      // when input_fd itself is marked to close.
      if (::dup2(options.input_fd, 0) < 0) fail(errno);
    } else {
      open_onto(0, O_RDONLY);
    }
    if (options.output_fd >= 0) {
      if (::dup2(options.output_fd, 1) < 0) fail(errno);
    } else if (options.output == Stream::Null) {
      open_onto(1, O_WRONLY);
    }
    if (options.errors == Stream::Null) open_onto(2, O_WRONLY);
    // The folder changes before exec, so a relative program path is resolved from the new folder.
    if (directory && ::chdir(directory) != 0) fail(errno);
    if (options.lookup == Lookup::Path)
      ::execvpe(args[0], args.data(), env.data());
    else
      ::execve(args[0], args.data(), env.data());
    // Reached only when exec has returned, which it does only on failure.
    fail(errno);
  }
  ::close(report[1]);
  int err = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // A full errno means the program never ran. The child is collected here because the caller gets
  // no pid to wait for.
  if (got == static_cast<ssize_t>(sizeof err)) {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(std::string(std::strerror(err)));
  }
  return static_cast<int>(pid);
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
  // The exec interfaces take char* without const. The pointers belong to argv's strings, which
  // stay alive through this call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env = environment_without(options.withheld, options.set_env);
  if (options.die_with_parent || !options.directory.empty()) return fork_exec(args, env, options);

  posix_spawn_file_actions_t actions;
  // The posix_spawn family returns its error number instead of setting errno.
  if (const int failed = posix_spawn_file_actions_init(&actions); failed != 0)
    return std::unexpected(std::string(std::strerror(failed)));
  if (options.input_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, options.input_fd, 0);
  else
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
    // WNOHANG makes this a poll, and it comes before the deadline test, so even a wait of zero
    // looks at the child once.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // Death by a signal is reported the way shells do it: SIGTERM, 15, gives 143.
      return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (done < 0 && errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    if (std::chrono::steady_clock::now() >= deadline) {
      // A program that outlasts the wait counts as started and reports 0; its real status is
      // discarded by the collecting thread.
      reap_later(pid);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace common
