// The one way the program starts another program (a browser through
// xdg-open, a link handler, a file dialog, a file manager, another window of
// its own): argv only, never a shell, and never the cloud credentials unless
// the caller says so.
#pragma once

#include <chrono>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Cloud credentials of this process that no helper program needs.
inline constexpr std::string_view kCredentialVariables[] = {"TESSARINE_CLOUD_SIGNING_SEED",
                                                            "TESSARINE_SUPABASE_PUBLISHABLE_KEY"};

// Runs argv[0] (looked up on PATH) with exactly argv: no shell, standard
// streams on /dev/null, and the environment without the cloud signing seed
// and publishable key (TESSARINE_CLOUD_SIGNING_SEED,
// TESSARINE_SUPABASE_PUBLISHABLE_KEY), which no child needs. Waits up to `wait`
// for it to end and gives its exit status (128 + the signal when killed);
// a program still running by then is reaped in the background and counts
// as started (status 0). A program that cannot be started gives the reason.
std::expected<int, std::string> run_program(std::span<const std::string> argv, std::chrono::milliseconds wait);

// Where a child's standard output and error go.
enum class Stream { Null, Inherit };
// How argv[0] is found.
enum class Lookup { Path, Exact };

struct SpawnOptions {
  Lookup lookup = Lookup::Path;
  // A descriptor that becomes the child's standard input; -1 for /dev/null.
  int input_fd = -1;
  // A descriptor that becomes the child's standard output; -1 for `output`.
  int output_fd = -1;
  Stream output = Stream::Null;
  Stream errors = Stream::Null;
  // Entries left out of the child's environment.
  std::span<const std::string_view> withheld = kCredentialVariables;
  // "NAME=value" entries set in the child's environment, replacing the
  // inherited ones; `withheld` names are left out even when set here.
  std::span<const std::string> set_env = {};
  // The child's working directory; empty for ours.
  std::string directory;
  // The child gets SIGKILL when this process ends (PR_SET_PDEATHSIG).
  bool die_with_parent = false;
};

// Starts argv (standard input /dev/null unless `input_fd`) and gives its process id,
// which the caller waits for; or why it could not start.
std::expected<int, std::string> spawn(std::span<const std::string> argv, const SpawnOptions& options = {});

}  // namespace common
