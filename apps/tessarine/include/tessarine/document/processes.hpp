// Child document processes: a document opened in a process of its own is
// the program's own executable started again with "--file" and the path, or
// "--new". A thread named "tessarine-document" waits for each child, so an
// exited child is reaped and never left as a zombie.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessarine::document::processes {

// What a new process is to open: a document, or none for a new deck.
struct Launch {
  std::optional<std::filesystem::path> document;
  // "a new deck", or the path as displayed.
  std::string describe() const;
  friend bool operator==(const Launch&, const Launch&) = default;
};

// Whether documents open in processes of their own: TESSARINE_PROCESS_PER_DOCUMENT
// is exactly "1" (read afresh on every call).
bool separate();

// The arguments after the program name.
std::vector<std::string> arguments(const std::optional<std::filesystem::path>& document);

// Starts this program for the document (none: a new one); "Tessarine's
// program was not found: {}" when its executable cannot be found.
std::expected<pid_t, std::string> spawn(const std::optional<std::filesystem::path>& document);
// The same with the executable given: TESSARINE_FILE is left out of the
// child's environment and its standard input is the null device.
std::expected<pid_t, std::string> spawn_program(
    const std::filesystem::path& program, const std::optional<std::filesystem::path>& document);

}  // namespace tessarine::document::processes
