// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <random>
#include <utility>
#include <system_error>

#include "net/asio.hpp"
#include "tsr_agent/registry_install.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace tsr_agent::registry {

namespace fs = std::filesystem;

// Shared by all copies of a VersionFolder. When the last copy goes, the folder is deleted unless
// one of them called keep(). The flag is atomic because copies live both in the install coroutine
// and in the blocking job.
struct VersionFolder::Guard {
  fs::path path;
  std::atomic<bool> kept{false};
  ~Guard() {
    if (kept.load()) return;
    std::error_code ec;
    // The error_code form reports a failed removal through ec instead of throwing from a
    // destructor. The result is ignored, so a folder that cannot be removed stays behind.
    fs::remove_all(path, ec);
  }
};

// Takes ownership of a folder that already exists; it does not create one. From here on the folder
// is deleted by default.
VersionFolder::VersionFolder(fs::path path) : guard_(std::make_shared<Guard>()) { guard_->path = std::move(path); }
const fs::path& VersionFolder::path() const { return guard_->path; }
// Holds for every copy and cannot be undone. install() calls it as its last step.
void VersionFolder::keep() { guard_->kept.store(true); }

namespace {

constexpr std::chrono::milliseconds kDownloadTimeout{180'000};

std::string system_text(int error) { return std::generic_category().message(error); }

std::string random_suffix() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  // Both ends of the range are included, hence the - 1. With 62 characters in 6 places there are
  // about 57 billion suffixes.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string out;
  for (int i = 0; i < 6; ++i) out += kAlphabet[pick(device)];
  return out;
}

// A new folder "{version}-{six letters or digits}" inside the agent's folder.
std::expected<VersionFolder, std::string> create_version_folder(const fs::path& agent, std::string_view version) {
  for (int attempt = 0;; ++attempt) {
    const fs::path path = agent / (std::string(version) + "-" + random_suffix());
    // mkdir fails on a name that is taken, so success proves that the folder is new and belongs to
    // this install alone. The guard may delete it only because of that.
    if (::mkdir(path.c_str(), 0755) == 0) return VersionFolder(path);
    // Only a name clash is worth another try with a new suffix. Attempts run from 0 to 16, so the
    // seventeenth clash gives up; any other error ends at once.
    if (errno != EEXIST || attempt == 16) return std::unexpected(system_text(errno));
  }
}

// Lets a unique_ptr free the digest context on each early return of download_binary().
struct DigestFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Each byte gives two digits, the high half first, and leading zeros stay: 0x0a becomes "0a". A
// SHA-256 sum of 32 bytes is thus always 64 characters.
std::string lowercase_hex(const unsigned char* bytes, unsigned size) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// The computed sum is lowercase, but the index may write its own in capitals. Comparing lengths
// first makes a shortened checksum fail instead of matching as a prefix.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Used on the URL path before unpacking, so /Tool.ZIP is passed on as /tool.zip. Bytes outside A
// to Z stay as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Owns one descriptor, and -1 means there is nothing to close. Copying is deleted because two
// owners would close the same number twice.
struct Closer {
  explicit Closer(int f) : fd(f) {}
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// Built outside the coroutines: g++ 12 mishandles braced initialisers in them.
Downloaded downloaded(VersionFolder folder, const fs::path& executable, const Binary& binary) {
  acp::Launch launch;
  // The full path inside the version folder, while the arguments and environment come from the
  // index entry as they are.
  launch.executable = executable;
  launch.args = binary.args;
  launch.env = binary.env;
  return Downloaded{std::move(folder), std::move(launch)};
}

InstalledLaunch binary_form(acp::Launch launch) { return InstalledLaunch{InstalledLaunch::Binary{std::move(launch)}}; }

// Only the package name is replaced by its pinned form; the arguments and environment of the index
// entry are kept.
InstalledLaunch package_form(bool npx, std::string pinned, const Package& from) {
  Package package{std::move(pinned), from.args, from.env};
  if (npx) return InstalledLaunch{InstalledLaunch::Npx{std::move(package)}};
  return InstalledLaunch{InstalledLaunch::Uvx{std::move(package)}};
}

// The unpacking step's outcome as it comes back from the blocking pool.
using Unpacked = std::expected<void, std::string>;

}  // namespace

// Checks the entry, downloads and hashes the archive, then unpacks it on the blocking pool. The
// returned folder is not yet kept: the caller must hold on to it and call keep(), or the files
// vanish with its last copy.
net::Awaitable<std::expected<Downloaded, std::string>> download_binary(Entry entry, Binary binary, fs::path agents,
                                                                       InstallOptions options) {
  // cmd is joined to the destination at the end, and joining an absolute path would replace the
  // destination altogether, so it goes through safe_relative() first.
  auto cmd = safe_relative(binary.cmd);
  if (!cmd) co_return std::unexpected(std::move(cmd.error()));
  const auto url = web_url(binary.archive);
  if (!url) co_return std::unexpected(std::string(kInvalidDownloadUrl));
  // Downloaded code runs only when its bytes are known: an entry without a
  // checksum is refused before anything is created.
  if (!binary.sha256) co_return std::unexpected(std::string(kNoChecksum));

  std::error_code ec;
  // A folder that already exists is no error, so a new version goes in beside older ones.
  fs::create_directories(agents / entry.id, ec);
  if (ec) co_return std::unexpected(ec.message());
  // canonical() needs a path that exists, so it comes after the folder is made. It resolves links
  // and gives an absolute path, which the launch command later builds on.
  const fs::path agent = fs::canonical(agents / entry.id, ec);
  if (ec) co_return std::unexpected(ec.message());
  auto made = create_version_folder(agent, entry.version);
  if (!made) co_return std::unexpected(std::move(made.error()));
  // Every early return from here on drops this holder, and with it the folder and whatever was
  // written into it.
  VersionFolder folder = std::move(*made);
  const fs::path download = folder.path() / "download";

  // O_EXCL insists on creating the file, O_NOFOLLOW refuses a link under that name, and O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(download.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) co_return std::unexpected(system_text(errno));
  // Declared after folder and so destroyed before it: on an early return the file is closed first,
  // then the folder is removed.
  Closer file(fd);

  auto reply = co_await response(binary.archive, options.limits.download, kDownloadTimeout, options.network);
  if (!reply) co_return std::unexpected(std::move(reply.error()));

  std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
    co_return std::unexpected(std::string("Could not start the checksum of the agent download"));
  std::uint64_t total = 0;
  for (;;) {
    auto chunk = co_await reply->next_chunk();
    if (!chunk) co_return std::unexpected("Could not read the agent download from " + url->host + ".");
    if (!*chunk) break;
    const std::string& bytes = **chunk;
    total += bytes.size();
    // Counts the bytes that really arrive, since the declared length may be missing. The test
    // comes before the write, so the file never exceeds the limit.
    if (total > options.limits.download) co_return std::unexpected(std::string(kDownloadTooLarge));
    std::size_t done = 0;
    // write() may take only part of the data. If 5000 of 8192 bytes are written, the next round
    // starts at 5000 with 3192 left.
    while (done < bytes.size()) {
      const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        // A signal interrupted the call before anything was written, so the same piece is tried
        // again.
        if (errno == EINTR) continue;
        co_return std::unexpected(system_text(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    // The digest gets the same bytes in the same order as the file, so the archive need not be
    // read back to check it.
    EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size());
  }
  // Closed by hand because a delayed write error may show up only here. The exchange sets the
  // descriptor to -1 first, so Closer does not close it again.
  if (::close(std::exchange(file.fd, -1)) != 0) co_return std::unexpected(system_text(errno));
  std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
  unsigned sum_size = 0;
  EVP_DigestFinal_ex(digest.get(), sum.data(), &sum_size);
  // This must come before unpacking: on a mismatch the archive is never opened and its folder goes
  // away.
  if (!same_ignoring_ascii_case(lowercase_hex(sum.data(), sum_size), *binary.sha256))
    co_return std::unexpected(std::string(kChecksumMismatch));

  const std::string url_path = ascii_lower(url->path);
  const fs::path destination = folder.path() / "agent";
  auto [tx, rx] = net::oneshot<Unpacked>();
  // The step holds the folder too, so an abandoned install removes it only
  // once the step has finished with it. It lets go before it reports, so a
  // failure's folder is gone by the time the job ends.
  auto held = std::make_shared<std::optional<VersionFolder>>(folder);
  // Unpacking is blocking work, so it runs off the coroutine's thread. Paths, cmd and limits are
  // copied in because the job can outlive this coroutine.
  tsr_cloud_client::runtime::spawn_blocking(
      [tx = std::make_shared<net::OneshotSender<Unpacked>>(std::move(tx)), held, download, url_path, cmd = *cmd,
       destination, limits = options.limits]() mutable {
        // Takes the folder out of the shared holder, so step is the job's only claim on it and the
        // reset below really lets go.
        std::optional<VersionFolder> step = std::exchange(*held, std::nullopt);
        Unpacked outcome;
        try {
          outcome = unpack_archive(download, url_path, cmd, destination, limits);
          std::error_code removed;
          // The archive is no longer needed once it is unpacked. Failing to delete it fails the
          // whole step, with the same opening words as a failed unpacking.
          if (outcome && !fs::remove(download, removed)) outcome = std::unexpected(removed.message());
          if (!outcome) outcome = std::unexpected(std::string(kUnpackFailed) + outcome.error());
        } catch (const std::exception& e) {
          // Turned into an ordinary outcome so that the waiting coroutine still gets an answer.
          outcome = std::unexpected("The unpacking job failed: " + std::string(e.what()));
        }
        step.reset();
        std::move(*tx).send(std::move(outcome));
      });
  for (;;) {
    auto got = co_await net::recv(rx, net::Clock::now() + std::chrono::hours(1));
    // The hour is only the length of one wait. Empty means nothing has been sent yet, so the loop
    // waits again and unpacking has no time limit here.
    if (got.status == net::Received<Unpacked>::Status::Empty) continue;
    if (got.status == net::Received<Unpacked>::Status::Closed)
      co_return std::unexpected(std::string("The unpacking job ended before it reported"));
    if (!*got.value) co_return std::unexpected(std::move(got.value->error()));
    break;
  }

  co_return downloaded(std::move(folder), destination / *cmd, binary);
}

net::Awaitable<std::expected<InstalledAgent, std::string>> install(Entry entry, AgentsFolder agents,
                                                                   InstallOptions options) {
  // kind points into entry, so entry is copied into the download below and must not be moved from
  // while kind is in use.
  const auto kind = entry.distribution_kind();
  if (!kind) co_return std::unexpected(std::string(kNoDistribution));

  InstalledAgent installed;
  installed.name = entry.name;
  installed.version = entry.version;
  if (auto link = entry.documentation()) installed.website = link->text;
  std::optional<VersionFolder> folder;
  if (kind->form == DistributionKind::Form::Binary) {
    // Asked for only by the binary form. The package forms create no folder of their own here.
    auto where = agents();
    if (!where) co_return std::unexpected(std::move(where.error()));
    const Binary binary = *kind->binary;
    auto got = co_await download_binary(entry, binary, std::move(*where), options);
    if (!got) co_return std::unexpected(std::move(got.error()));
    // Moved out of the branch so that the folder stays alive through the probe.
    folder.emplace(std::move(got->folder));
    installed.launch = binary_form(std::move(got->launch));
  } else {
    const bool npx = kind->form == DistributionKind::Form::Npx;
    auto pinned = pinned_package(kind->package->package, entry.version, npx);
    if (!pinned) co_return std::unexpected(std::move(pinned.error()));
    installed.launch = package_form(npx, std::move(*pinned), *kind->package);
  }

  // From here both kinds take the same path: whatever launch was recorded must yield a command,
  // and that command must pass the probe.
  auto launch = installed.launch_command();
  if (!launch) co_return std::unexpected(std::move(launch.error()));
  auto probed = co_await acp::probe(std::move(*launch), options.timeouts);
  if (!probed) co_return std::unexpected(std::move(probed.error()));
  // Comes last on purpose: if the probe or any earlier step fails, the folder is still unkept and
  // is removed. For npx and uvx there is no folder to keep.
  if (folder) folder->keep();
  co_return installed;
}

}  // namespace tsr_agent::registry
