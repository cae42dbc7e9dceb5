// The process's one network runtime, made on the first `spawn`: 2 workers
// and a blocking pool, every thread named "vandrel-cloud". Frame systems
// hand jobs to `spawn` and never wait for them; a job reports its outcome
// itself (a channel the owner polls, plus a wake-up).
//
// Also here: opening a web page in the user's browser, through the one
// argv-only program launcher of the application.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "net/task.hpp"

namespace tsr_cloud_client::runtime {

inline constexpr std::string_view kThreadName = "vandrel-cloud";

// Submits job as a detached task; builds the runtime first if needed.
// Safe from any thread; blocks only while the runtime is being built. A
// runtime that cannot be built stops the process ("the Vandrel Cloud
// runtime: ...").
void spawn(net::Job job);
// Runs blocking work (file reads, hashing) on the runtime's blocking pool.
void spawn_blocking(std::function<void()> work);

// Runs argv[0] (looked up on PATH) with exactly argv, no shell, standard
// streams on /dev/null and an environment without the cloud signing seed;
// waits for it (at most 30 s, after which it is left to finish alone and
// counts as started). Gives the exit status.
std::expected<int, std::string> run_program(std::span<const std::string> argv);

// Opens an absolute http or https URL with `xdg-open`; anything else, a
// program that cannot be started or one that fails gives "Could not open
// your browser".
std::expected<void, std::string> open_url(std::string_view url);

}  // namespace tsr_cloud_client::runtime
