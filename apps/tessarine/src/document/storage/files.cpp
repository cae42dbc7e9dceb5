// The private folder of import copies and staged videos, and the reads of
// picture bytes. Copies are made exclusively (never through a link, never
// over another file), readable by this user only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "common/utf8.hpp"
#include "errno_text.hpp"
#include "files/files.hpp"
#include "tessarine/document/storage/native.hpp"

namespace tessarine::document::storage::native {

namespace fs = std::filesystem;

namespace {

using storage::detail::errno_text;

// A path may contain bytes that are not UTF-8, so it is converted before it goes into a message.
// The converted text is for display and need not name the same file.
std::string shown(const fs::path& path) { return common::to_valid_utf8(path.string()); }

// Owns one descriptor and closes it on destruction; -1 means it holds none. It can be moved but
// not copied, so a descriptor is not closed twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  // Leaving -1 behind keeps the moved-from object's destructor from closing the descriptor that
  // now belongs here.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // The descriptor held before passes to the other object, which closes it when it is destroyed.
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A folder of ours: made 0700 when missing; refused when it is a link, not
// a folder or another user's; loosened permissions are tightened.
std::expected<fs::path, std::string> own_folder(const fs::path& folder) {
  // A folder that already exists is accepted here, and the checks below decide whether it may be
  // used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(shown(folder) + ": " + errno_text(errno));
  }
  struct stat info {};
  // Unlike stat, lstat describes a link itself and not its target, so a link to a folder fails the
  // S_ISDIR test.
  if (::lstat(folder.c_str(), &info) != 0)
    return std::unexpected(shown(folder) + ": " + errno_text(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return std::unexpected(shown(folder) + " is not a private folder of this user");
  }
  // 077 covers every group and other permission bit. A folder of mode 0755 gives 055 and is set to
  // 0700; one of mode 0700 gives 0 and is left alone.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(shown(folder) + ": " + errno_text(errno));
  }
  return folder;
}

// A newly made file and its open descriptor. Destroying this closes the descriptor but leaves the
// file on disk, so callers hand the path to an object that owns it.
struct Created {
  fs::path path;
  Fd fd;
};

// A new file of our own in the folder, named prefix, six random letters or
// digits and the suffix.
std::expected<Created, std::string> create_exclusive(const fs::path& folder,
                                                     std::string_view prefix,
                                                     std::string_view suffix) {
  // Only a name already taken is tried again, with new random characters. Any other error is
  // returned at once, and after 64 taken names the search gives up with EEXIST.
  for (int attempt = 0; attempt < 64; ++attempt) {
    fs::path path = folder / (std::string(prefix) + files::random_alnum(6) + std::string(suffix));
    // O_CREAT with O_EXCL fails if the name exists in any form, a link included, so nothing
    // already there is opened or cut short. Mode 0600 applies from the moment the file exists.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return Created{std::move(path), Fd(fd)};
    if (errno != EEXIST) return std::unexpected(shown(path) + ": " + errno_text(errno));
  }
  return std::unexpected(shown(folder) + ": " + errno_text(EEXIST));
}

// A single write may accept fewer bytes than it was given, so the rest is offered again: with 10
// bytes and 4 accepted, the next call gets the last 6. An empty span succeeds without a call.
std::expected<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted call that reports an error wrote nothing, so the same bytes are offered
      // again.
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// Lets a store copy an asset straight into a descriptor. The descriptor is borrowed, so its owner
// must outlive the writer and does the closing.
class FdWriter final : public tsr_storage::native::ByteWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes) override {
    return write_all(fd_, bytes);
  }

 private:
  int fd_;
};

// The parent is made first because mkdir creates a single level. Both levels pass the checks of
// own_folder.
std::expected<fs::path, std::string> imports_folder() {
  auto base = private_folder();
  if (!base) return base;
  return own_folder(*base / "Tessarine Imports");
}

// The staging registry: content hash to the slot of its staged copy.
struct Slot {
  // Lets one caller at a time stage this content, while other content can be staged in parallel
  // through other slots.
  std::mutex mutex;
  // Weak, so the registry does not keep a staged copy alive after its last user lets go. An
  // expired pointer means the content has to be staged again.
  std::weak_ptr<const TemporaryMedia> media;
};
// The mutex guards the map only and is released before any copying, so a long copy does not hold
// up callers with other content.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<Slot>> slots;
};
Registry& staged() {
  static Registry registry;
  return registry;
}

}  // namespace

// Prefers the session's runtime folder and otherwise uses the temporary folder, where the user id
// in the name, as in "tessarine-1000", keeps users apart. An unset, empty or relative runtime path
// falls through to the second choice.
std::expected<fs::path, std::string> private_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && fs::path(runtime).is_absolute())
    return own_folder(fs::path(runtime) / "tessarine");
  std::error_code error;
  const auto temp = fs::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  return own_folder(temp / ("tessarine-" + std::to_string(::geteuid())));
}

// Returns the extension with its dot, or nothing unless it is 1 to 10 ASCII letters or digits; the
// sizes 2 and 11 count the dot. "clip.MP4" gives ".MP4" and "a.b-c" gives "". The result becomes
// part of a new file's name, so other characters are kept out.
std::string media_suffix(const fs::path& name) {
  const auto ext = name.extension().string();
  if (ext.size() < 2 || ext.size() > 11) return {};
  for (std::size_t i = 1; i < ext.size(); ++i) {
    const char c = ext[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return {};
  }
  return ext;
}

// Copies the picked file into the imports folder and returns a Source that shares ownership of the
// copy, so the original may later change or vanish without effect.
std::expected<Source, std::string> import_copy(const fs::path& path) {
  // The picked file is opened once and everything is asked of that open
  // file, so it cannot be swapped between the checks and the copy.
  Fd source(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (source.get() < 0)
    return std::unexpected("Could not read " + shown(path) + ": " + errno_text(errno));
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) {
    return std::unexpected("Could not read " + shown(path) + ": " + errno_text(errno));
  }
  // The open above is non-blocking, so a pipe with no writer does not hang there but reaches this
  // test and is refused, as folders and devices are.
  if (!S_ISREG(info.st_mode)) return std::unexpected(shown(path) + " is not a file");
  auto folder = imports_folder();
  if (!folder) return std::unexpected(folder.error());
  auto created = create_exclusive(*folder, "import-", media_suffix(path));
  if (!created) return std::unexpected(created.error());
  // Takes ownership before the first byte is copied, so every failed return below also deletes the
  // partial copy.
  auto copy = std::make_shared<const TemporaryFile>(created->path);
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t copied = 0;
  for (;;) {
    const auto n = ::read(source.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected("Could not copy " + shown(path) + ": " + errno_text(errno));
    }
    if (n == 0) break;
    if (auto w =
            write_all(created->fd.get(), std::span(buffer.data(), static_cast<std::size_t>(n)));
        !w) {
      return std::unexpected("Could not copy " + shown(path) + ": " + w.error().message());
    }
    copied += static_cast<std::uint64_t>(n);
  }
  // The size was taken before reading. If it was 1000 and only 900 bytes were read, the file
  // changed on the way and the copy is dropped.
  if (copied != static_cast<std::uint64_t>(info.st_size)) {
    return std::unexpected(shown(path) + " changed while it was being added. Try again.");
  }
  return Source{Source::Temporary{std::move(copy)}};
}

// Gives every caller asking for the same content hash one shared file on disk. The registry lock
// is held just long enough to find or make the slot, and the slot's own lock covers the copying.
std::expected<std::shared_ptr<const TemporaryMedia>, std::string> stage(const fs::path& document,
                                                                        const AssetInfo& asset) {
  std::shared_ptr<Slot> slot;
  {
    auto& registry = staged();
    std::lock_guard lock(registry.mutex);
    // Dead entries are cleared on each call, so the map does not grow with every video ever
    // staged.
    std::erase_if(registry.slots, [](const auto& entry) { return entry.second.expired(); });
    if (auto it = registry.slots.find(asset.hash); it != registry.slots.end())
      slot = it->second.lock();
    // Also reached when the entry was found but its last holder let go before lock, which then
    // gives null. The new slot replaces that entry.
    if (!slot) {
      slot = std::make_shared<Slot>();
      registry.slots.insert_or_assign(asset.hash, slot);
    }
  }
  // Held across the copy: a second player of the same content waits and
  // then shares the first one's file.
  std::lock_guard lock(slot->mutex);
  if (auto live = slot->media.lock()) return live;
  auto folder = private_folder();
  if (!folder) return std::unexpected(folder.error());
  auto created = create_exclusive(*folder, "tessarine-media-", media_suffix(asset.filename));
  if (!created) return std::unexpected(created.error());
  auto media = std::make_shared<const TemporaryMedia>(created->path, slot);
  auto store = tsr_storage::native::Store::open_read_only(document);
  if (!store) return std::unexpected(store.error().display());
  FdWriter writer(created->fd.get());
  auto copied = store->copy_asset(asset.id, writer);
  if (!copied) return std::unexpected(copied.error().display());
  // The document may have been saved again since the caller got this record, so the bytes must
  // match both the recorded hash and size before they are used.
  if (copied->hash != asset.hash || copied->size != asset.size)
    return std::unexpected(std::string(kVideoChanged));
  // Set only after the check, so a caller that waited on the slot never receives a partial or
  // mismatched file. After a failure the next caller starts afresh.
  slot->media = media;
  return media;
}

std::expected<std::vector<std::uint8_t>, std::string> read_picture(const fs::path& document,
                                                                   std::string_view id) {
  auto store = tsr_storage::native::Store::open_read_only(document);
  if (!store) return std::unexpected(store.error().display());
  auto bytes = store->read_asset(id, kPictureLimit);
  if (!bytes) return std::unexpected(bytes.error().display());
  return std::move(*bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> read_picture_file(const fs::path& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(errno_text(errno));
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(1 << 20);
  // One byte over the limit is read, so a larger file is told apart from
  // one of exactly the limit without reading it all.
  while (out.size() <= kPictureLimit) {
    // With a limit of 10 and 8 bytes held, at most 3 more are requested. Getting all 3 makes 11,
    // which ends the loop and is refused below, while 2 make exactly 10 and the next read finds
    // the end.
    const auto want = std::min<std::size_t>(buffer.size(), kPictureLimit + 1 - out.size());
    const auto n = ::read(file.get(), buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  if (out.size() > kPictureLimit) return std::unexpected(std::string(kPictureTooLarge));
  return out;
}

}  // namespace tessarine::document::storage::native

namespace tessarine::document::storage {

// Turns any kind of source into a path a player can open. Bytes in memory are first written to a
// private temporary file; the other two kinds already have a file on disk.
std::expected<deck_sources::MediaLocation, std::string> picked_video_location(
    const Input& input, std::string_view version) {
  deck_sources::MediaLocation location;
  if (const auto* bytes = std::get_if<Source::Bytes>(&input.source.value)) {
    auto folder = native::private_folder();
    if (!folder) return std::unexpected(folder.error());
    auto created =
        native::create_exclusive(*folder, "tessarine-video-", native::media_suffix(input.filename));
    if (!created) return std::unexpected(created.error());
    auto file = std::make_shared<const TemporaryFile>(created->path);
    // A null pointer writes nothing and leaves an empty file.
    if (bytes->bytes) {
      auto written = native::write_all(created->fd.get(), *bytes->bytes);
      if (!written) return std::unexpected(written.error().message());
    }
    location.path = common::to_valid_utf8(file->path().string());
    // Shares ownership of the temporary file, which is deleted once its last owner is gone. The
    // path is good only while some owner remains.
    location.keep_alive = file;
  } else if (const auto* temporary = std::get_if<Source::Temporary>(&input.source.value)) {
    if (!temporary->file) return std::unexpected(std::string("no file"));
    location.path = common::to_valid_utf8(temporary->file->path().string());
    location.keep_alive = temporary->file;
  } else {
    // This is a file the source merely names, so nothing is kept alive and nothing is deleted
    // afterwards.
    location.path = common::to_valid_utf8(std::get<Source::File>(input.source.value).path.string());
  }
  return location.with_poster_identity(input.id, std::string(version));
}

}  // namespace tessarine::document::storage
