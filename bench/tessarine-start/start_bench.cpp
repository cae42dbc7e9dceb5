// Time to the first presented frame: the program on a three-slide deck
// against a bare SDL2 + Vulkan window (bench/tessarine-start/bare_window.cpp)
// on the same Xvfb display. Each is started as a process and timed until it
// writes its first-frame line (the program's window layer writes it at the
// debug level, which TSR_LOG=debug lets through), then stopped.
// `x_bare` is the program's time over the bare window's in this run; the
// goal is at most 10. `cold_ms` is the program's first start, before its
// cache of converted fonts exists; the timed starts find it filled.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "test_support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;

// Milliseconds from the start of `argv` until a line of its standard error
// holds `marker`; none when it exits or writes nothing of the kind.
std::optional<double> first_frame_ms(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                     const std::string& marker) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::dup2(pipe_fds[1], 2);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    for (const auto& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::optional<double> found;
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    if (pending.find(marker) != std::string::npos) {
      found = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    if (const auto cut = pending.rfind('\n'); cut != std::string::npos) pending.erase(0, cut + 1);
  }
  ::kill(pid, SIGKILL);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return found;
}

void BM_FirstFrameAgainstBareWindow(benchmark::State& state) {
  test_support::use_lavapipe();
  test_support::Xvfb xvfb;
  if (!xvfb.start(1920, 1080)) return state.SkipWithError("Xvfb could not be started");
  const fs::path home = fs::temp_directory_path() / ("tessarine-start-bench-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "runtime");
  ::chmod((home / "runtime").c_str(), 0700);
  const fs::path deck = home / "deck.md";
  std::ofstream(deck) << "# Opening words\n\nA first point\n\n---\n\n# Second thoughts\n\n---\n\n# Last light\n";

  // Everything the program keeps goes under the bench's own folder.
  const std::vector<std::string> env{"DISPLAY=" + xvfb.display(),
                                     "TSR_LOG=debug",
                                     "HOME=" + home.string(),
                                     "XDG_CACHE_HOME=" + (home / "cache").string(),
                                     "XDG_CONFIG_HOME=" + (home / "config").string(),
                                     "XDG_DATA_HOME=" + (home / "data").string(),
                                     "XDG_STATE_HOME=" + (home / "state").string(),
                                     "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                     "TESSARINE_SETTINGS=" + (home / "settings.json").string()};
  const std::vector<std::string> program{TSR_BENCH_TESSARINE, "--window-size", "1280x800", deck.string()};
  const std::vector<std::string> bare{TSR_BENCH_BARE_WINDOW};
  const std::string program_marker = "window: first frame presented";
  const std::string bare_marker = "bare: first frame presented";

  const auto cold = first_frame_ms(program, env, program_marker);
  if (!cold) return state.SkipWithError("the program showed no first frame");
  double program_ms = 0.0, bare_ms = 0.0;
  for (auto _ : state) {
    const auto a = first_frame_ms(bare, env, bare_marker);
    const auto b = first_frame_ms(program, env, program_marker);
    if (!a) return state.SkipWithError("the bare window showed no frame");
    if (!b) return state.SkipWithError("the program showed no first frame");
    bare_ms += *a;
    program_ms += *b;
  }
  fs::remove_all(home);
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bare_ms / n;
  state.counters["program_ms"] = program_ms / n;
  state.counters["cold_ms"] = *cold;
  state.counters["x_bare"] = bare_ms > 0 ? program_ms / bare_ms : 0.0;
}
BENCHMARK(BM_FirstFrameAgainstBareWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
