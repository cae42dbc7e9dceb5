#include "common/read_file.hpp"

#include <fstream>

namespace common {

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  // A folder opens as a stream whose end lies at the largest offset, which
  // no buffer can hold.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const auto size = in.tellg();
  if (size < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

}  // namespace common
