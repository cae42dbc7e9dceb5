// Installing an agent from the ACP Registry: a package is pinned to the
// entry's version; a native build is downloaded over HTTPS into a fresh
// version folder, held to its size and SHA-256 checksum, and unpacked
// under strict path and size rules (`download_binary`, `unpack_archive`).
// Either way the agent must answer the ACP start-up probe before the
// install counts; a failed install leaves no version folder behind.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/task.hpp"
#include "tsr_agent/acp.hpp"
#include "tsr_agent/acp_session.hpp"
#include "tsr_agent/registry.hpp"
#include "tsr_agent/registry_catalog.hpp"

namespace tsr_agent::registry {

inline constexpr std::string_view kNoDistribution = "This agent has no distribution for this computer.";
inline constexpr std::string_view kNoChecksum = "The ACP Registry entry has no checksum for its download.";
inline constexpr std::string_view kInvalidDownloadUrl = "The ACP Registry entry has an invalid download URL.";
inline constexpr std::string_view kDownloadTooLarge = "The agent download is too large.";
inline constexpr std::string_view kChecksumMismatch = "The agent download failed its checksum check.";
inline constexpr std::string_view kUnpackFailed = "Could not unpack the ACP agent: ";
inline constexpr std::string_view kNoExecutable = "The registry did not specify an executable";
inline constexpr std::string_view kTooManyFiles = "The archive contains too many files";
inline constexpr std::string_view kLinkOrSpecial = "The archive contains a link or special file";
inline constexpr std::string_view kSymbolicLink = "The archive contains a symbolic link";
inline constexpr std::string_view kUnsafePath = "The archive contains an unsafe path";
inline constexpr std::string_view kEmptyFilename = "The archive contains an empty filename";
inline constexpr std::string_view kUnpackedTooLarge = "The unpacked agent is too large";
inline constexpr std::string_view kMissingRegistryExecutable = "The download does not contain the registry executable";

// The bounds of one install. Tests lower them to reach their edges cheaply.
struct Limits {
  std::uint64_t download = 268'435'456;    // bytes downloaded
  std::uint64_t tar_stream = 872'415'232;  // decompressed bytes of a tar stream
  std::uint64_t unpacked = 805'306'368;    // bytes written into the files of one archive
  std::uint64_t entries = 16'384;          // files and folders of one archive
};

struct InstallOptions {
  Network network;
  Limits limits;
  acp::Timeouts timeouts;
};

// The agents folder, or why it cannot be found.
using AgentsFolder = std::function<std::expected<std::filesystem::path, std::string>()>;

// A version folder of an install in progress: removed with everything in
// it when the last holder lets go, unless it was kept.
class VersionFolder {
 public:
  explicit VersionFolder(std::filesystem::path path);
  const std::filesystem::path& path() const;
  // The install succeeded: the folder stays for good.
  void keep();

  struct Guard;

 private:
  std::shared_ptr<Guard> guard_;
};

struct Downloaded {
  VersionFolder folder;
  acp::Launch launch;  // the unpacked executable with the build's args and env
};

// The path with "." components dropped; a root, "..", or a component with
// "\" or ":" is refused with kUnsafePath.
std::expected<std::filesystem::path, std::string> safe_relative(const std::filesystem::path& path);

// Downloads, checks and unpacks `binary` of `entry` into a new version
// folder under agents/{id}.
net::Awaitable<std::expected<Downloaded, std::string>> download_binary(Entry entry, Binary binary,
                                                                       std::filesystem::path agents,
                                                                       InstallOptions options = {});

// Unpacks `download` (zip, gzip or bzip2 tar, or a bare executable, told by
// the lowercased URL path and the first bytes) into `destination`, which
// must not exist yet, and makes `executable` (already safe) runnable.
std::expected<void, std::string> unpack_archive(const std::filesystem::path& download, std::string_view url_path,
                                                const std::filesystem::path& executable,
                                                const std::filesystem::path& destination, const Limits& limits = {});

// Installs the entry and proves it starts; `agents` is asked only for a
// native build.
net::Awaitable<std::expected<InstalledAgent, std::string>> install(Entry entry, AgentsFolder agents,
                                                                   InstallOptions options = {});

}  // namespace tsr_agent::registry
