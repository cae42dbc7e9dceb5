// Reading a whole file into memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace common {

// The bytes of the regular file at `path` in one read of its size; none
// when it is not one or cannot be opened or read. A stream's character
// iterator costs about six nanoseconds a byte, and the program reads tens
// of megabytes of fonts before its first frame.
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

}  // namespace common
