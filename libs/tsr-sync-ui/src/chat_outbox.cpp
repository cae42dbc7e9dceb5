// The chat outbox: one durable file per local update. A file reaches its
// final name only through a hard link from a fully written and flushed
// temporary file, and the folder is flushed after, so a crash leaves either
// no update file or a complete one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "crdt/doc.hpp"
#include "tsr_sync_ui/chat.hpp"

namespace tsr_sync_ui::chat::outbox {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::expected<void, std::string> make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // 0o777 before the mask
  if (ec) return std::unexpected(ec.message());
  return {};
}

// Flushing a file does not make its name durable; links, renames and removals need the folder
// itself flushed.
std::expected<void, std::string> sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  const int synced = ::fsync(fd);
  // Saved first because close() may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (synced != 0) return std::unexpected(errno_text(error));
  return {};
}

std::expected<crdt::Bytes, std::string> read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(errno_text(errno ? errno : EIO));
  crdt::Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(errno_text(EIO));
  return out;
}

// write() may take fewer bytes than asked: if 6 of 10 are taken, the next call starts at offset 6
// with 4 left. The flush at the end must succeed before write() links the file under its final
// name.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    at += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return std::unexpected(errno_text(errno));
  return {};
}

// Accepts one leading plus sign, which from_chars would refuse, and requires the whole stem to be
// a number within 32 bits. "+12" gives 12, while "++12", "12a" and "3000000000" give nullopt.
std::optional<std::int32_t> parse_counter(std::string_view stem) {
  if (!stem.empty() && stem.front() == '+') stem.remove_prefix(1);
  if (stem.empty() || stem.front() == '+') return std::nullopt;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), value);
  if (ec != std::errc{} || end != stem.data() + stem.size()) return std::nullopt;
  return value;
}

std::string file_name(std::int32_t counter) { return std::to_string(counter) + ".update"; }

}  // namespace

std::expected<Pending, std::string> Pending::from_bytes(std::span<const std::uint8_t> bytes,
                                                        crdt::PeerId peer) {
  auto versions = crdt::read_blob_versions(bytes, true);
  if (!versions) return std::unexpected(versions.error().display());
  // The counter is this peer's end in the blob, so a blob with no entry for the peer has no usable
  // counter.
  if (!versions->end.entries().contains(peer))
    return std::unexpected(std::string("Chat update does not belong to this replica"));
  return Pending{crdt::Bytes(bytes.begin(), bytes.end()), versions->end, versions->end.get(peer)};
}

std::expected<void, std::string> Outbox::write(const Pending& update) const {
  if (auto made = make_folder(path_); !made) return made;
  // The random name keeps writers apart, and pending() skips the extension, so a leftover after a
  // crash does no harm.
  const fs::path temp = path_ / (Uuid::new_v4().to_string() + ".tmp");
  const fs::path final_name = path_ / file_name(update.counter);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text(errno));
  auto result = [&]() -> std::expected<void, std::string> {
    auto written = write_all(fd, update.bytes);
    ::close(fd);
    if (!written) return written;
    // Unlike a rename, link() fails when the name exists, so a stored update is never overwritten.
    // Writing the same bytes again counts as success; different bytes under the same counter
    // return the "exists" error.
    if (::link(temp.c_str(), final_name.c_str()) != 0) {
      const int error = errno;
      if (error != EEXIST) return std::unexpected(errno_text(error));
      auto existing = read_all(final_name);
      if (!existing) return std::unexpected(existing.error());
      if (*existing != update.bytes) return std::unexpected(errno_text(error));
    }
    // Also done when the file was already there, since an earlier call may have stopped before its
    // flush.
    return sync_folder(path_);
  }();
  std::error_code ignored;
  // The lambda above brings every outcome here, so the temporary name goes on success and failure
  // alike.
  fs::remove(temp, ignored);
  return result;
}

// Loads the stored updates in counter order. One bad name or record fails the whole load, so no
// gap goes unnoticed.
std::expected<std::deque<Pending>, std::string> Outbox::pending(crdt::PeerId peer) const {
  std::deque<Pending> out;
  std::error_code ec;
  fs::directory_iterator it(path_, ec);
  if (ec) {
    // The folder is created by the first write, so a missing one means an empty outbox.
    if (ec == std::errc::no_such_file_or_directory) return out;
    return std::unexpected(ec.message());
  }
  std::vector<std::pair<std::int32_t, fs::path>> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(ec.message());
    const fs::path& file = it->path();
    // Passes over the run marker, temporary files and the "Unsent" folder.
    if (file.extension() != ".update") continue;
    auto counter = parse_counter(file.stem().string());
    if (!counter) return std::unexpected(std::string("Invalid chat outbox filename"));
    files.emplace_back(*counter, file);
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before the
  // check inside it can run.
  if (ec) return std::unexpected(ec.message());
  for (const auto& [counter, file] : files) {
    auto bytes = read_all(file);
    if (!bytes) return std::unexpected(bytes.error());
    auto update = Pending::from_bytes(*bytes, peer);
    if (!update) return std::unexpected(update.error());
    // Name and content must agree, because ack() and set_aside() find the file again from the
    // counter alone.
    if (update->counter != counter)
      return std::unexpected(
          std::string("Chat outbox record has an inconsistent operation counter"));
    out.push_back(std::move(*update));
  }
  // Directory order is unspecified, and sending needs ascending counters. Comparing numbers puts 9
  // before 10, which sorting by name would not.
  std::stable_sort(out.begin(), out.end(),
                   [](const Pending& a, const Pending& b) { return a.counter < b.counter; });
  return out;
}

// Removing a file that is already gone is no error, so a repeated call succeeds.
std::expected<void, std::string> Outbox::ack(std::int32_t counter) const {
  std::error_code ec;
  fs::remove(path_ / file_name(counter), ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::expected<void, std::string> Outbox::set_aside(const std::vector<Pending>& updates) const {
  // A folder named by the current time keeps batches apart. It lies inside the outbox, but
  // pending() does not descend into it, so these updates are not loaded again.
  const fs::path aside = path_ / "Unsent" / std::to_string(now_ms());
  if (auto made = make_folder(aside); !made) return made;
  for (const auto& update : updates) {
    const auto name = file_name(update.counter);
    std::error_code ec;
    fs::rename(path_ / name, aside / name, ec);
    // An update without a file is skipped so that the rest can still be moved. Any other error
    // stops midway and leaves the files already moved where they are.
    if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(ec.message());
  }
  return sync_folder(path_);
}

std::expected<bool, std::string> Outbox::has_run_marker() const {
  std::error_code ec;
  const bool there = fs::exists(path_ / "working", ec);
  if (ec) return std::unexpected(ec.message());
  return there;
}

std::expected<void, std::string> Outbox::set_run_marker(bool on) const {
  const fs::path marker = path_ / "working";
  if (on) {
    if (auto made = make_folder(path_); !made) return made;
    // Without O_EXCL, setting a marker that already exists succeeds. Only the file's presence
    // matters; nothing is written to it.
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno_text(errno));
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0) return std::unexpected(errno_text(error));
  } else {
    std::error_code ec;
    fs::remove(marker, ec);
    if (ec) return std::unexpected(ec.message());
    // With no outbox folder there is no marker to clear, and sync_folder() would fail to open it.
    if (!fs::exists(path_, ec)) return {};
  }
  return sync_folder(path_);
}

}  // namespace tsr_sync_ui::chat::outbox
