#include "files/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace files {

namespace {

thread_local FaultHook fault_hook;

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::error_code injected(Op op) {
  if (!fault_hook) return {};
  return fault_hook(op);
}

std::expected<void, std::error_code> sync_fd_path(const std::filesystem::path& path, int flags,
                                                  Op op) {
  if (auto e = injected(op)) return std::unexpected(e);
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  int rc = ::fsync(fd);
  auto error = last_error();
  ::close(fd);
  if (rc != 0) return std::unexpected(error);
  return {};
}

}  // namespace

std::string_view op_name(Op op) {
  switch (op) {
    case Op::Create: return "create";
    case Op::SyncFile: return "sync file";
    case Op::Rename: return "rename";
    case Op::SyncFolder: return "sync folder";
    case Op::Remove: return "remove";
  }
  return "?";
}

void set_fault_hook(FaultHook hook) { fault_hook = std::move(hook); }

std::string random_alnum(int count) {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  while (static_cast<int>(out.size()) < count) {
    unsigned char buffer[32];
    ssize_t got = ::getrandom(buffer, sizeof buffer, 0);
    if (got <= 0) continue;
    for (ssize_t i = 0; i < got && static_cast<int>(out.size()) < count; ++i) {
      // 62 * 4 = 248: rejecting the top values keeps the letters uniform.
      if (buffer[i] < 248) out.push_back(kAlphabet[buffer[i] % 62]);
    }
  }
  return out;
}

std::filesystem::path parent_folder(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

std::expected<TempFile, std::error_code> TempFile::create_in(const std::filesystem::path& folder,
                                                             std::string_view prefix,
                                                             std::string_view suffix,
                                                             int random_len) {
  if (auto e = injected(Op::Create)) return std::unexpected(e);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    name += random_alnum(random_len);
    name += suffix;
    auto path = folder / name;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return TempFile(std::move(path));
    }
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() {
  if (!path_.empty()) {
    (void)remove_file(path_);
    path_.clear();
  }
}

std::filesystem::path TempFile::keep() {
  auto path = std::move(path_);
  path_.clear();
  return path;
}

std::expected<void, std::error_code> TempFile::persist(const std::filesystem::path& destination,
                                                       Replace replace) {
  auto moved = move_into_place(path_, destination, replace);
  if (!moved) {
    discard();
    return moved;
  }
  path_.clear();
  return {};
}

std::expected<void, std::error_code> move_into_place(const std::filesystem::path& from,
                                                     const std::filesystem::path& to,
                                                     Replace replace) {
  if (auto e = injected(Op::Rename)) return std::unexpected(e);
  if (replace == Replace::Yes) {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    return {};
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
  // File systems without RENAME_NOREPLACE: a hard link fails when the
  // destination exists, and keeps the inode as a rename would.
  if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  ::unlink(from.c_str());
  return {};
}

std::expected<void, std::error_code> sync_file(const std::filesystem::path& path) {
  return sync_fd_path(path, O_RDONLY, Op::SyncFile);
}

std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
  return sync_fd_path(folder, O_RDONLY | O_DIRECTORY, Op::SyncFolder);
}

std::expected<void, std::error_code> remove_file(const std::filesystem::path& path) {
  if (auto e = injected(Op::Remove)) return std::unexpected(e);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  return {};
}

}  // namespace files
