// Command-line options as the player and the application read them. An
// option's value is the argument after the first "--name", searched over all
// process arguments (the program path included). Reading never fails.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace deck_runtime::platform {

// The process arguments, program path first. Read once from the operating
// system, so callers need not thread argv through the program.
const std::vector<std::string>& process_arguments();

// The value after the first "--" + name: empty when "--name" is the last
// argument, none when it is absent.
std::optional<std::string> option(std::string_view name);
std::optional<std::string> option(std::span<const std::string> args, std::string_view name);

// The text and a line feed on standard output in one write, so lines of
// several writers never interleave within a line.
void log_line(std::string_view text);

}  // namespace deck_runtime::platform
