/*
 * Starts another run of the program for a document, or for a new deck when none is given. spawn
 * locates the running binary and passes it to spawn_program, which builds the command line,
 * launches it and hands the child to a detached thread for reaping. separate reads an environment
 * switch and launches nothing itself.
 */
#include "tessarine/document/processes.hpp"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/launch.hpp"

namespace tessarine::document::processes {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileVariable = "TESSARINE_FILE";

// Owns the child until it exits; nobody joins it.
void wait_for(pid_t child) {
  // Without a waitpid the exited child would stay a zombie. Detaching keeps the caller from
  // blocking; EINTR repeats the wait, while another error ends the thread.
  std::thread([child] {
    pthread_setname_np(pthread_self(), "tessarine-document");
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

std::string Launch::describe() const { return document ? document->string() : std::string("a new deck"); }

bool separate() {
  const char* value = std::getenv("TESSARINE_PROCESS_PER_DOCUMENT");
  // Unset, empty or a value such as "true" counts as off; the text has to be exactly 1.
  return value && std::string_view(value) == "1";
}

std::vector<std::string> arguments(const std::optional<fs::path>& document) {
  if (document) return {"--file", document->string()};
  return {"--new"};
}

std::expected<pid_t, std::string> spawn(const std::optional<fs::path>& document) {
  std::error_code error;
  const auto program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("Tessarine's program was not found: " + error.message());
  return spawn_program(program, document);
}

std::expected<pid_t, std::string> spawn_program(const fs::path& program,
                                                const std::optional<fs::path>& document) {
  std::vector<std::string> argv{program.string()};
  // For a document /a/b the child gets the program path, --file and /a/b; without one it gets the
  // program path and --new.
  for (auto& a : arguments(document)) argv.push_back(std::move(a));
  // The new window is this program again: it keeps the credentials and
  // the terminal, and only the file it was started for is not handed on.
  const std::string_view withheld[] = {kFileVariable};
  common::SpawnOptions options;
  options.lookup = common::Lookup::Exact;
  options.output = common::Stream::Inherit;
  options.errors = common::Stream::Inherit;
  options.withheld = withheld;
  const auto spawned = common::spawn(argv, options);
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = *spawned;
  wait_for(pid);
  return pid;
}

}  // namespace tessarine::document::processes
