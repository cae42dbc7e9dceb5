// The one way the program starts another program (a browser through
// xdg-open, a link handler): argv only, never a shell.
#pragma once

#include <chrono>
#include <expected>
#include <span>
#include <string>

namespace common {

// Runs argv[0] (looked up on PATH) with exactly argv: no shell, standard
// streams on /dev/null, and the environment without the cloud signing seed
// and publishable key (TESSARINE_CLOUD_SIGNING_SEED,
// TESSARINE_SUPABASE_PUBLISHABLE_KEY), which no child needs. Waits up to `wait`
// for it to end and gives its exit status (128 + the signal when killed);
// a program still running by then is reaped in the background and counts
// as started (status 0). A program that cannot be started gives the reason.
std::expected<int, std::string> run_program(std::span<const std::string> argv, std::chrono::milliseconds wait);

}  // namespace common
