#include "files/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The byte a temporary's owner locks. SQLite locks bytes at 1 GiB and
// above only, so the lock never meets the database's own locks when the
// temporary is a database.
constexpr off_t kLockByte = 0;

enum class Locked { Yes, Busy, Unsupported };

// Open-file-description locks belong to the open file, not the process, so
// SQLite closing its own descriptors of the same file never drops them.
Locked try_lock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockByte;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return Locked::Yes;
  return errno == EAGAIN || errno == EACCES ? Locked::Busy : Locked::Unsupported;
}

// True when `path` still names the file open as `fd`.
bool still_named(int fd, const std::filesystem::path& path) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd, &open_file) == 0 && open_file.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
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
      // A cleaner may have found the new file before it was locked and
      // removed it; a busy lock means it is about to. Either way another
      // name is tried.
      const Locked locked = try_lock(fd);
      if (locked == Locked::Unsupported) return TempFile(std::move(path), fd);
      if (locked == Locked::Yes && still_named(fd, path)) return TempFile(std::move(path), fd);
      ::close(fd);
      continue;
    }
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), lock_fd_(other.lock_fd_) {
  other.path_.clear();
  other.lock_fd_ = -1;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    lock_fd_ = other.lock_fd_;
    other.path_.clear();
    other.lock_fd_ = -1;
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::release_lock() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

void TempFile::discard() {
  if (!path_.empty()) {
    (void)remove_file(path_);
    path_.clear();
  }
  release_lock();
}

std::filesystem::path TempFile::keep() {
  auto path = std::move(path_);
  path_.clear();
  release_lock();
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
  release_lock();
  return {};
}

bool TempPattern::matches(std::string_view name) const {
  const auto middle = static_cast<std::size_t>(std::max(random_len, 0));
  if (name.size() != prefix.size() + middle + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  const auto random = name.substr(prefix.size(), middle);
  return std::all_of(random.begin(), random.end(), is_alnum);
}

std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& folder,
                                                  const TempPattern& pattern) {
  std::vector<std::string> removed;
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  const auto unlink = [&](const std::string& name) {
    if (::unlink((folder / name).c_str()) == 0) removed.push_back(name);
  };
  for (const auto& name : names) {
    if (!pattern.matches(name)) continue;
    const auto path = folder / name;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // Removed only while this lock is held, and only the file locked, so
    // an owner that locks after us sees its file gone and picks another.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && try_lock(fd) == Locked::Yes &&
        still_named(fd, path)) {
      for (const auto companion : pattern.companions) unlink(name + std::string(companion));
      unlink(name);
    }
    ::close(fd);
  }
  // A companion outlives its temporary only when its owner died between
  // removing one and the other.
  for (const auto& name : names) {
    for (const auto companion : pattern.companions) {
      if (companion.empty() || !std::string_view(name).ends_with(companion)) continue;
      const std::string owner = name.substr(0, name.size() - companion.size());
      if (!pattern.matches(owner)) continue;
      struct stat info {};
      if (::lstat((folder / owner).c_str(), &info) != 0 && errno == ENOENT &&
          ::lstat((folder / name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
        unlink(name);
    }
  }
  return removed;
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

std::expected<void, WriteError> write_atomically(const std::filesystem::path& destination,
                                                 std::span<const std::uint8_t> bytes,
                                                 const std::optional<std::filesystem::path>& working) {
  const auto folder = parent_folder(destination);
  std::optional<TempFile> temp;
  std::filesystem::path part;
  int fd = -1;
  if (working) {
    part = *working;
    if (auto e = injected(Op::Create)) return std::unexpected(WriteError{part, e});
    fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(WriteError{part, last_error()});
    // An older working file keeps its mode through O_TRUNC.
    (void)::fchmod(fd, 0600);
  } else {
    auto made = TempFile::create_in(folder, "." + destination.filename().string() + ".", ".tmp");
    if (!made) return std::unexpected(WriteError{destination, made.error()});
    temp.emplace(std::move(*made));
    part = temp->path();
    fd = ::open(part.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(WriteError{destination, last_error()});
  }
  // A fresh temporary's name means nothing to the user: its errors name the
  // destination.
  const std::filesystem::path shown = working ? part : destination;
  const auto fail = [&](std::error_code code, const std::filesystem::path& where) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    // A temporary of our own goes with `temp`; a named working file here.
    if (!temp) (void)::unlink(part.c_str());
    return std::unexpected(WriteError{where, code});
  };
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(last_error(), shown);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  // A full disk may only show at the flush or the close.
  if (auto e = injected(Op::SyncFile)) return fail(e, shown);
  if (::fsync(fd) != 0) return fail(last_error(), shown);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(last_error(), shown);
  if (temp) {
    if (auto moved = temp->persist(destination, Replace::Yes); !moved)
      return std::unexpected(WriteError{destination, moved.error()});
  } else if (auto moved = move_into_place(part, destination, Replace::Yes); !moved) {
    return fail(moved.error(), destination);
  }
  // The file is in place; a folder that cannot be flushed only makes the
  // rename less durable, which is no reason to call the write failed.
  (void)sync_folder(folder);
  return {};
}

}  // namespace files
