// Unpacking a downloaded agent. Archives come from outside: libarchive
// only reads them, and every path, type, count and size is checked here
// before anything is written; files are created new, never through a link.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "tsr_agent/registry_install.hpp"

namespace tsr_agent::registry {
namespace {

namespace fs = std::filesystem;
using Status = std::expected<void, std::string>;

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }
std::unexpected<std::string> fail_errno(int error) { return std::unexpected(std::generic_category().message(error)); }

// unique_ptr skips the deleter on null, so a failed archive_read_new never gets here.
struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Sole owner of one descriptor. Copying is deleted because two owners would close the same number
// twice, the second time perhaps hitting an unrelated file opened since.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    // Runs on the early error returns, where the result of close has nowhere to go. Code that
    // cares about it calls close() first.
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting a failed close.
  Status close() {
    // The member becomes -1 before the real close, so the destructor does nothing afterwards even
    // when that close fails. A second call finds -1 and returns success.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return fail_errno(errno);
    return {};
  }

 private:
  int fd_;
};

// Copies the message into a string while the handle is still alive: callers return this result
// just before their ArchivePtr frees the archive and its text. libarchive may have no message,
// hence the fallback.
std::unexpected<std::string> reader_error(archive* a) {
  const char* text = archive_error_string(a);
  return std::unexpected(std::string(text ? text : "The archive could not be read"));
}

Status make_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // Only the error code tells failure. create_directories also returns false when the folder was
  // there already, which is normal here, since many entries share a parent.
  if (ec) return std::unexpected(ec.message());
  return {};
}

// Loops because write may take fewer bytes than asked: if 4 of 10 are taken, data moves on by 4
// and the next call offers the other 6. A call interrupted by a signal is repeated with nothing
// advanced.
Status write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// A new file at `path` (its parents made), never one that exists already
// and never through a link.
std::expected<std::unique_ptr<Fd>, std::string> create_file(const fs::path& path) {
  // open creates the file but not its folders, so the parents have to come first.
  if (auto made = make_folders(path.parent_path()); !made) return std::unexpected(made.error());
  // O_EXCL fails if anything has this name, so a second entry with the same path ends the
  // unpacking instead of overwriting the first. O_NOFOLLOW covers only the last component; the
  // folders above it rely on no link ever being unpacked.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail_errno(errno);
  return std::make_unique<Fd>(fd);
}

// Copies the current entry's data into a new file, at most the remaining
// budget; more fails.
Status copy_entry(archive* a, const fs::path& path, std::uint64_t& budget, bool executable) {
  auto file = create_file(path);
  if (!file) return std::unexpected(file.error());
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t copied = 0;
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n < 0) return reader_error(a);
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    // Tested before the write, so bytes over the budget never reach the disk. With 100,000 left, a
    // first chunk of 65,536 is written; a second of 40,000 makes 105,536 and fails.
    if (copied > budget) return fail(kUnpackedTooLarge);
    if (auto wrote = write_all((*file)->get(), buffer.data(), static_cast<std::size_t>(n)); !wrote) return wrote;
  }
  // The budget is shared by all entries of an archive through the reference. The test above keeps
  // copied at or below it, so the unsigned subtraction cannot wrap.
  budget -= copied;
  // Set through the open descriptor, so the path is not looked up again, and unlike the mode given
  // to open it is not reduced by the umask.
  if (executable && ::fchmod((*file)->get(), 0755) != 0) return fail_errno(errno);
  // Closed by hand because some write errors only show at close, and the destructor would drop
  // them.
  return (*file)->close();
}

// Tar through the chosen decompressor: regular files and folders only.
Status unpack_tar(const fs::path& download, bool bzip2, const fs::path& destination, const Limits& limits) {
  ArchivePtr a(archive_read_new());
  if (!a) return fail("Could not start the archive reader");
  if (bzip2)
    archive_read_support_filter_bzip2(a.get());
  else
    archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_gnutar(a.get());
  if (archive_read_open_filename(a.get(), download.c_str(), 64 * 1024) != ARCHIVE_OK) return reader_error(a.get());
  // The decompressed stream ends at the cap, as a truncated one would.
  const auto over_cap = [&] { return archive_filter_bytes(a.get(), 0) > static_cast<la_int64_t>(limits.tar_stream); };
  std::uint64_t budget = limits.unpacked;
  std::uint64_t entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int got = archive_read_next_header(a.get(), &entry);
    if (got == ARCHIVE_EOF) break;
    // Comes before the error test, so a stream past the cap gets this message whatever the reader
    // made of it.
    if (over_cap()) return fail("Truncated tar archive");
    // Warnings are let through; only results below ARCHIVE_WARN, failed or fatal, stop the loop.
    if (got < ARCHIVE_WARN) return reader_error(a.get());
    if (++entries > limits.entries) return fail(kTooManyFiles);
    const auto type = archive_entry_filetype(entry);
    // The type alone is not enough: a hard link can be reported as a regular file, so the link
    // fields are tested as well.
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) != nullptr ||
        archive_entry_symlink(entry) != nullptr || archive_entry_sparse_count(entry) > 0)
      return fail(kLinkOrSpecial);
    const char* name = archive_entry_pathname(entry);
    // A missing name is treated as empty. Empty is a valid result of safe_relative: for a folder
    // it means the destination itself, and for a file it is refused further down.
    auto safe = safe_relative(name ? name : "");
    if (!safe) return std::unexpected(safe.error());
    const auto mode = archive_entry_perm(entry);
    if (type == AE_IFDIR) {
      if (auto made = make_folders(destination / *safe); !made) return made;
      continue;
    }
    if (safe->empty()) return fail(kEmptyFilename);
    // Any one execute bit counts: 0640 & 0111 is 0 and leaves the file plain, while 0750 & 0111 is
    // 0110 and makes it 0755. No other bits of the archived mode are used.
    if (auto copied = copy_entry(a.get(), destination / *safe, budget, (mode & 0111) != 0); !copied) return copied;
    // Tested again after the data, because the end-of-archive break at the top of the loop comes
    // before the other test and would let a last entry run past the cap.
    if (over_cap()) return fail("Truncated tar archive");
  }
  return {};
}

ArchivePtr open_zip() {
  ArchivePtr a(archive_read_new());
  if (!a) return a;
  archive_read_support_format_zip_seekable(a.get());
  return a;
}

// Zip, read through its central directory: counted before anything is
// written, symbolic links refused.
Status unpack_zip(const fs::path& download, const fs::path& destination, const Limits& limits) {
  {
    // The counting reader lives in its own block, so it is freed before the second one opens. A
    // reader only moves forward, so the writing pass needs a new one.
    ArchivePtr counting = open_zip();
    if (!counting) return fail("Could not start the archive reader");
    if (archive_read_open_filename(counting.get(), download.c_str(), 64 * 1024) != ARCHIVE_OK)
      return reader_error(counting.get());
    std::uint64_t entries = 0;
    for (;;) {
      archive_entry* entry = nullptr;
      const int got = archive_read_next_header(counting.get(), &entry);
      if (got == ARCHIVE_EOF) break;
      if (got < ARCHIVE_WARN) return reader_error(counting.get());
      if (++entries > limits.entries) return fail(kTooManyFiles);
    }
  }
  ArchivePtr a = open_zip();
  if (!a) return fail("Could not start the archive reader");
  if (archive_read_open_filename(a.get(), download.c_str(), 64 * 1024) != ARCHIVE_OK) return reader_error(a.get());
  std::uint64_t budget = limits.unpacked;
  for (;;) {
    archive_entry* entry = nullptr;
    const int got = archive_read_next_header(a.get(), &entry);
    if (got == ARCHIVE_EOF) break;
    if (got < ARCHIVE_WARN) return reader_error(a.get());
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    auto safe = safe_relative(name);
    if (!safe) return std::unexpected(safe.error());
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) return fail(kSymbolicLink);
    // The slash is looked for in the raw name because safe_relative drops it: "docs/" comes back
    // as "docs", which would look like a file.
    if (name.ends_with('/') || type == AE_IFDIR) {
      if (auto made = make_folders(destination / *safe); !made) return made;
      continue;
    }
    if (safe->empty()) return fail(kEmptyFilename);
    const bool executable = (archive_entry_perm(entry) & 0111) != 0;
    if (auto copied = copy_entry(a.get(), destination / *safe, budget, executable); !copied) return copied;
  }
  return {};
}

// The download copied to the executable's place.
Status copy_bare(const fs::path& download, const fs::path& executable, const Limits& limits) {
  const int in = ::open(download.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return fail_errno(errno);
  Fd source(in);
  auto file = create_file(executable);
  if (!file) return std::unexpected(file.error());
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t copied = 0;
  for (;;) {
    const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    // The limit covers the single file here, with the same check before writing as in copy_entry.
    if (copied > limits.unpacked) return fail(kUnpackedTooLarge);
    if (auto wrote = write_all((*file)->get(), buffer.data(), static_cast<std::size_t>(n)); !wrote) return wrote;
  }
  return (*file)->close();
}

}  // namespace

// Works on the text alone and never looks at the disk. Empty and "." parts are dropped, so
// "./bin//tool" gives "bin/tool", but ".." is refused even where it would stay inside, as in
// "a/../b". The result may be empty, and callers must handle that.
std::expected<fs::path, std::string> safe_relative(const fs::path& path) {
  fs::path out;
  for (const auto& part : path) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    // Backslash and colon are ordinary characters in POSIX names but separators and drive marks on
    // Windows, so "dir\tool" and "C:tool" are refused everywhere.
    if (text == "/" || text == ".." || text.find('\\') != std::string::npos || text.find(':') != std::string::npos)
      return fail(kUnsafePath);
    out /= part;
  }
  // A path that is absolute shows its root as a first component above, but
  // be plain about it.
  if (path.has_root_path()) return fail(kUnsafePath);
  return out;
}

std::expected<void, std::string> unpack_archive(const fs::path& download, std::string_view url_path,
                                                const fs::path& executable, const fs::path& destination,
                                                const Limits& limits) {
  if (executable.empty()) return fail(kNoExecutable);
  // mkdir makes one level and fails if the name exists, so the parent must be there and the
  // destination starts empty. Nothing in this function removes it after a later failure.
  if (::mkdir(destination.c_str(), 0755) != 0) return fail_errno(errno);

  std::array<unsigned char, 4> magic{};
  std::size_t have = 0;
  {
    const int fd = ::open(download.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return fail_errno(errno);
    Fd file(fd);
    const ssize_t n = ::read(file.get(), magic.data(), magic.size());
    if (n < 0) return fail_errno(errno);
    have = static_cast<std::size_t>(n);
  }
  const auto begins = [&](std::string_view bytes) {
    // The length is compared first because a short download leaves zeros in the buffer: a 2-byte
    // file can match the gzip mark but never the 4-byte zip one.
    return have >= bytes.size() && std::memcmp(magic.data(), bytes.data(), bytes.size()) == 0;
  };

  Status unpacked;
  const fs::path target = destination / executable;
  // The first matching branch wins, and each takes either the URL's ending or the first bytes. A
  // URL such as "tool.zip?raw=1" has no known ending and is decided by content, and a ".tar.gz"
  // URL whose data starts with the zip mark is read as zip.
  if (url_path.ends_with(".zip") || begins("PK\x03\x04")) {
    unpacked = unpack_zip(download, destination, limits);
  } else if (url_path.ends_with(".tar.gz") || url_path.ends_with(".tgz") || begins("\x1f\x8b")) {
    unpacked = unpack_tar(download, false, destination, limits);
  } else if (url_path.ends_with(".tar.bz2") || url_path.ends_with(".tbz2") || begins("BZh")) {
    unpacked = unpack_tar(download, true, destination, limits);
  } else {
    unpacked = copy_bare(download, target, limits);
  }
  if (!unpacked) return unpacked;

  struct stat st{};
  // lstat does not follow a link, so the executable must itself be a regular file. This also
  // catches an archive that unpacked well but lacks the expected name.
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(kMissingRegistryExecutable);
  // Done whatever the archive said, and needed for a bare download, which copy_bare leaves at
  // 0644.
  if (::chmod(target.c_str(), 0755) != 0) return fail_errno(errno);
  return {};
}

}  // namespace tsr_agent::registry
