/*
 * Copies bytes held in memory to a file on disk and hands back a shared handle to it.
 * write_temp_video first gets a folder from user_temp_folder, which creates and checks it, then
 * makes the file there, writes it in full and syncs it before returning. Failures come back as
 * texts naming the stage.
 */
#include "temp_video.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace deck_sources {

namespace {
std::string os_error(int e) { return std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")"; }
}  // namespace

SourceResult<std::filesystem::path> user_temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty or relative TMPDIR falls back to /tmp, so the result does not depend on the working
  // directory.
  std::filesystem::path base = (tmp && *tmp == '/') ? tmp : "/tmp";
  const auto folder = base / ("tessarine-" + std::to_string(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(SourceError::failed(os_error(errno)));
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link fails the directory test below even if its
  // target is a private folder.
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(SourceError::failed(os_error(errno)));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return std::unexpected(SourceError::failed(folder.string() + " is not a private folder of this user"));
  return folder;
}

namespace detail {

SourceResult<std::shared_ptr<files::TempFile>> write_temp_video(const std::vector<std::uint8_t>& bytes,
                                                                const std::string& extension) {
  auto folder = user_temp_folder();
  if (!folder) return std::unexpected(SourceError::failed("create temporary video: " + folder.error().message));
  auto file = files::TempFile::create_in(*folder, "deck-video-", "." + extension, 6);
  if (!file) return std::unexpected(SourceError::failed("create temporary video: " + file.error().message()));
  auto shared = std::make_shared<files::TempFile>(std::move(*file));
  const int fd = ::open(shared->path().c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(SourceError::failed("write temporary video: " + os_error(errno)));
  std::size_t written = 0;
  // write may take fewer bytes than asked, so each pass resumes at the first unwritten byte.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the write's error is kept first.
      const int e = errno;
      ::close(fd);
      return std::unexpected(SourceError::failed("write temporary video: " + os_error(e)));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    return std::unexpected(SourceError::failed("write temporary video: " + os_error(errno)));
  return shared;
}

}  // namespace detail

}  // namespace deck_sources
