// The application's one place for what depends on the host: how flags are
// read and which document the process was asked to open at start.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessarine::platform {

// True when "--" + name is among the process arguments.
bool flag(std::string_view name);
bool flag(std::span<const std::string> args, std::string_view name);

}  // namespace tessarine::platform

namespace tessarine::platform::native {

// The start document: the value of "--file"; else the first plain argument
// after the program path (not empty, not an option, no "://", not the value
// of an option that takes one); else TESSARINE_FILE. Made absolute against the
// current folder when that works.
std::optional<std::filesystem::path> env_document();
std::optional<std::filesystem::path> env_document(std::span<const std::string> args,
                                                  std::optional<std::string_view> env_file);

// The path made absolute against the current folder; unchanged when that fails.
std::filesystem::path absolute(const std::filesystem::path& path);

// False: this build runs on Linux, where Control stands in for Command in
// chords and shortcut labels.
constexpr bool is_mac() { return false; }

}  // namespace tessarine::platform::native
