// The one way the program starts another program (a browser through
// xdg-open, a link handler): argv only, never a shell.
#pragma once

#include <chrono>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Runs argv[0] (looked up on PATH) with exactly argv: no shell, standard
// streams on /dev/null, and the environment without the cloud signing seed
// and publishable key (TESSARINE_CLOUD_SIGNING_SEED,
// TESSARINE_SUPABASE_PUBLISHABLE_KEY), which no child needs. Waits up to `wait`
// for it to end and gives its exit status (128 + the signal when killed);
// a program still running by then is reaped in the background and counts
// as started (status 0). A program that cannot be started gives the reason.
std::expected<int, std::string> run_program(std::span<const std::string> argv, std::chrono::milliseconds wait);

// Cloud credentials of this process that no helper program needs.
inline constexpr std::string_view kCredentialVariables[] = {"TESSARINE_CLOUD_SIGNING_SEED",
                                                            "TESSARINE_SUPABASE_PUBLISHABLE_KEY"};

// This process's environment for posix_spawn, null-terminated, without the
// variables named in `withheld` (only an exact NAME= entry is dropped). The
// pointers are environ's own: use them before the environment changes.
std::vector<char*> environment_without(std::span<const std::string_view> withheld);

}  // namespace common
