// Durable file operations: named temporary files created beside their
// destination and moved into place (optionally without replacing what is
// there), and fsync of files and folders. Errors are the system's own.
//
// Every operation passes a fault check first, so tests can make the Nth
// operation fail and prove that callers leave nothing half written.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace files {

enum class Replace { No, Yes };

// The operations a fault hook can fail.
enum class Op { Create, SyncFile, Rename, SyncFolder, Remove };
std::string_view op_name(Op op);

// A test hook for this thread: called before each operation; returning an
// error code makes the operation fail with it. Pass an empty function to
// remove it.
using FaultHook = std::function<std::error_code(Op)>;
void set_fault_hook(FaultHook hook);

// A file with a fresh name in `folder`: prefix, `random_len` random letters
// or digits, suffix. The file exists (empty, mode 0600). It is removed when
// the object dies unless it was moved into place or kept.
//
// While the object owns the file it holds an advisory lock on it (an
// open-file-description lock on its first byte, a byte SQLite never locks),
// which tells it from a temporary left behind by a process that died: see
// `remove_stale_temporaries`.
class TempFile {
 public:
  static std::expected<TempFile, std::error_code> create_in(const std::filesystem::path& folder,
                                                            std::string_view prefix,
                                                            std::string_view suffix,
                                                            int random_len = 6);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::filesystem::path& path() const { return path_; }

  // Moves the file to `destination` (see `move_into_place`); on success the
  // object no longer owns a file. On failure the file is removed.
  std::expected<void, std::error_code> persist(const std::filesystem::path& destination,
                                               Replace replace);
  // Gives up ownership and the lock: the file stays where it is.
  std::filesystem::path keep();

 private:
  TempFile(std::filesystem::path path, int lock_fd) : path_(std::move(path)), lock_fd_(lock_fd) {}
  void discard();
  void release_lock();
  std::filesystem::path path_;
  int lock_fd_ = -1;
};

// The names of one kind of temporary file: prefix, `random_len` letters or
// digits, suffix; and the companions a file of that name may have (its name
// followed by one of them, such as SQLite's "-journal").
struct TempPattern {
  std::string_view prefix;
  std::string_view suffix;
  int random_len = 6;
  std::span<const std::string_view> companions;

  // True for a name made by `TempFile::create_in` with this pattern.
  bool matches(std::string_view name) const;
};

// Removes from `folder` the temporaries of the pattern whose lock can be
// taken (no live `TempFile` owns them), with their companions, and
// companions whose temporary is gone. Nothing that does not match the
// pattern is touched; a file that cannot be opened, locked or removed is
// left as it is. Returns the names removed.
std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& folder,
                                                  const TempPattern& pattern);

// Renames `from` to `to`. Without replacing, an existing `to` (even one
// created a moment ago by someone else) makes it fail with file_exists.
std::expected<void, std::error_code> move_into_place(const std::filesystem::path& from,
                                                     const std::filesystem::path& to,
                                                     Replace replace);

// Flushes a file's data and metadata to disk.
std::expected<void, std::error_code> sync_file(const std::filesystem::path& path);
// Flushes a folder, making renames and creations inside it durable.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);
// The folder a path lies in, "." when it has no parent part.
std::filesystem::path parent_folder(const std::filesystem::path& path);
// Removes a file; a missing file is not an error.
std::expected<void, std::error_code> remove_file(const std::filesystem::path& path);

// Where a write stopped: the named working file or the destination, and the
// system's error.
struct WriteError {
  std::filesystem::path path;
  std::error_code code;
};

// Writes `bytes` as `destination` without ever leaving it half written: into
// a temporary file beside it (`working` when given, else a fresh hidden
// name), flushed to disk, renamed over the destination and the folder
// flushed. On failure whatever was at `destination` is untouched and the
// temporary is gone. The new file has mode 0600, like a document.
std::expected<void, WriteError> write_atomically(const std::filesystem::path& destination,
                                                 std::span<const std::uint8_t> bytes,
                                                 const std::optional<std::filesystem::path>& working = std::nullopt);

// `count` random letters and digits from the system's random source.
std::string random_alnum(int count);

}  // namespace files
