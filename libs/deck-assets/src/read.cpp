// Path rules and the blocking read of one asset file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "deck_assets/resolver.hpp"

namespace deck_assets {

// Works on bytes and does not check that the text is well-formed UTF-8.
bool valid_component(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, a signed char would make each byte of a non-ASCII character negative, and
    // the c < 32 test would refuse it.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '/' || c == ':' || c == '\\' || c < 32 || c == 127) return false;
    // U+0080 to U+009F in UTF-8: C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

// The limit counts bytes, not characters. Empty text, a leading or trailing slash and "a//b" all
// fail because they yield an empty piece.
bool valid_logical_path(std::string_view text) {
  if (text.size() > 1024) return false;
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = text.find('/', at);
    const std::string_view piece = text.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (!valid_component(piece)) return false;
    if (slash == std::string_view::npos) return true;
    // May equal the text's size after a trailing slash; substr then gives an empty piece, which is
    // refused.
    at = slash + 1;
  }
}

namespace {

// A root folder that does not exist also ends up here and is reported as the requested file
// missing.
ResolveError from_system(std::string_view path, std::error_code error) {
  if (error == std::errc::no_such_file_or_directory) return ResolveError::missing_file(std::string(path));
  return ResolveError::read(std::string(path), error);
}

// Call it right after the failing system call, before another call can overwrite errno.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

}  // namespace

Outcome read_local(const std::filesystem::path& root, std::string_view path, std::uint64_t limit,
                   const CancelSignal& signal, std::uint64_t generation) {
  std::error_code ec;
  const auto canonical_root = std::filesystem::canonical(root, ec);
  if (ec) return std::unexpected(from_system(path, ec));
  // Fails when the file does not exist, so a missing file is normally noticed here and not at
  // open.
  const auto canonical_file = std::filesystem::canonical(root / std::string(path), ec);
  if (ec) return std::unexpected(from_system(path, ec));
  // Symbolic links are resolved first, so a link that leads out of the
  // folder is refused like a path that does.
  auto [root_end, file_at] =
      std::mismatch(canonical_root.begin(), canonical_root.end(), canonical_file.begin(), canonical_file.end());
  // The comparison goes by whole path components, so a root /a/assets does not match /a/assets2/x.
  // The root itself is refused as well.
  if (root_end != canonical_root.end() || canonical_file == canonical_root) {
    return std::unexpected(ResolveError::invalid_path(std::string(path)));
  }
  const int fd = ::open(canonical_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(from_system(path, last_error()));
  // Closes the descriptor on every return below. The error is built before the destructor runs, so
  // close() cannot disturb errno first.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks the open descriptor, not the path, so type and size belong to the file that will be read.
  if (::fstat(fd, &info) != 0) return std::unexpected(from_system(path, last_error()));
  if (!S_ISREG(info.st_mode)) return std::unexpected(ResolveError::invalid_path(std::string(path)));
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::unexpected(ResolveError::too_large(std::string(path), limit));
  }
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  // Comes after the size check, so the reservation is never above the limit.
  bytes->reserve(static_cast<std::size_t>(info.st_size));
  std::vector<std::uint8_t> chunk(65536);
  while (true) {
    // Also runs before the first read, so a job whose generation has already ended reads no bytes.
    if (signal.is_closed()) return std::unexpected(ResolveError::cancelled(generation));
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      // An interrupted read is retried, passing the signal check again.
      if (errno == EINTR) continue;
      return std::unexpected(from_system(path, last_error()));
    }
    if (n == 0) break;
    // The file may have grown since its size was read.
    if (bytes->size() + static_cast<std::size_t>(n) > limit) {
      return std::unexpected(ResolveError::too_large(std::string(path), limit));
    }
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + n);
  }
  return AssetBytes(std::move(bytes));
}

}  // namespace deck_assets
