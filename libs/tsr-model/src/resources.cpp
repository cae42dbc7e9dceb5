#include "tsr_model/resources.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

namespace tsr_model::resources {

namespace {

std::optional<std::filesystem::path> executable_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

std::filesystem::path asset_root() {
  if (const char* env = std::getenv("TESSARINE_ASSETS")) return std::filesystem::path(env);
  if (auto folder = executable_folder()) {
    std::error_code ec;
    const std::filesystem::path candidates[] = {*folder / ".." / "share" / "tessarine" / "assets",
                                                *folder / "assets"};
    for (const auto& candidate : candidates) {
      if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
  }
  return std::filesystem::path(detail::source_assets_dir());
}

std::filesystem::path build_assets() { return std::filesystem::path(detail::build_assets_dir()); }

namespace detail {

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(error)));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

void report(const std::string& line) { std::cerr << line << '\n'; }

}  // namespace detail

}  // namespace tsr_model::resources
