// Shared media of a shared document: the pictures, videos and other files
// its blocks name travel through the cloud service, never through the
// relay. The mirror's manifest says, per media name, which bytes belong to
// it (file name, MIME type, SHA-256, size); `sync_assets` uploads what this
// copy holds and the manifest lacks, downloads what the manifest describes
// and this copy lacks, and checks every download by size and digest.
//
// `transfer` holds the requests (prepare, put, verify; signed download
// address, verified fetch), `transfer::native` the file side (staging
// files, hashing, the byte upload).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/types.hpp"
#include "deck_runtime/asset_task.hpp"
#include "ecs/ecs.hpp"
#include "net/task.hpp"
#include "tessarine/document/storage.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_sync/assets.hpp"

namespace net::http {
class Response;
}
namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::sync::assets {

using tsr_sync::assets::AssetEntry;
namespace storage = tessarine::document::storage;

// "asset:" and a UUID, or 32 hexadecimal digits (after an optional "N-"
// with N of 2 or more) and an extension of 1 to 8 ASCII letters or digits.
bool document_asset_id(std::string_view name);
// The document media or the asset table holds the name, or the document is
// shared and the name is a document media name or a manifest key: only the
// document answers for it, never a file of that name.
bool manages_media(const state::Studio& studio, std::string_view name);
// Every document-owned medium the document references is in the manifest.
bool ready_to_pin(const tsr_blocks::Editor& editor, const state::Studio& studio);

namespace transfer {

inline constexpr std::uint64_t kMaxMediaSize = tsr_sync::assets::kMaxAssetSize;  // 512 MiB
// Downloaded pictures up to this size stay in memory.
inline constexpr std::uint64_t kMemoryLimit = 134'217'728;

inline constexpr std::string_view kTooLarge = "Collaboration media exceeds 512 MiB";
inline constexpr std::string_view kNotHttps = "The signed media address is not HTTPS";
inline constexpr std::string_view kMissingUpload = "Missing signed media upload URL";
inline constexpr std::string_view kUploadInterrupted = "Media upload was interrupted";
inline constexpr std::string_view kDownloadTimedOut = "Media download timed out";
inline constexpr std::string_view kDownloadFailed = "Could not download collaboration media";
inline constexpr std::string_view kDownloadInterrupted = "Media download was interrupted";
inline constexpr std::string_view kSizeDiffers = "Shared media size differs from its manifest";
inline constexpr std::string_view kExceedsSize = "Shared media exceeds its manifest size";
inline constexpr std::string_view kFailedCheck = "Shared media failed SHA-256 or size verification";
inline constexpr std::string_view kUnreadable = "Could not read the Vandrel response";

// 60 s and one more for every started 256 KiB.
std::chrono::seconds transfer_timeout(std::uint64_t size);
// One of the three texts of bytes that do not match their manifest entry.
bool failed_verification(std::string_view error);

// A medium this copy holds: waiting to be saved, or stored in the file.
struct Local {
  struct Pending {
    storage::Input input;
  };
  struct Stored {
    std::filesystem::path document;
    storage::AssetInfo asset;
  };
  std::variant<Pending, Stored> value;

  // File name and MIME type.
  std::pair<std::string, std::string> metadata() const;
};

namespace native {

// One staging file of a download in the private folder, created
// exclusively as "tessarine-sync-", six random characters and the suffix.
// Dropped unfinished, it deletes its file.
class Sink {
 public:
  static std::expected<Sink, std::string> create(std::string_view filename);
  Sink(Sink&&) noexcept;
  Sink& operator=(Sink&&) noexcept;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink();

  std::expected<void, std::string> write(std::string_view bytes);
  // Closes the file; it is deleted when the last holder lets go.
  storage::Source finish() &&;
  const std::filesystem::path& path() const { return path_; }

 private:
  Sink(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void discard();
  std::filesystem::path path_;
  int fd_ = -1;
};
// "." and the file name's last extension when it is 1 to 10 ASCII letters
// or digits, else "".
std::string sink_suffix(std::string_view filename);

// The upload body: bytes in memory, or an open file read from its start.
struct Body {
  std::string bytes;
  std::shared_ptr<std::FILE> file;
};
struct Prepared {
  Body body;
  std::uint64_t size = 0;
  std::string digest;  // lower-case hexadecimal SHA-256
};
// The blocking half of `prepare`; `read` (when given) counts the bytes read
// from a file.
std::expected<Prepared, std::string> prepare_blocking(const Local& local,
                                                      std::uint64_t* read = nullptr);
// On the cloud runtime's blocking pool.
net::Awaitable<std::expected<Prepared, std::string>> prepare(Local local);
// PUT of the body to the signed address, unsigned.
net::Awaitable<std::expected<void, std::string>> put(std::string url, Body body, AssetEntry entry,
                                                     std::string cloud_origin);

}  // namespace native

// A signed address may be used: https, or http to a loopback host while
// the cloud origin is loopback itself.
std::expected<void, std::string> check_signed(std::string_view url, std::string_view cloud_origin);

// A medium downloaded: its storage input and, when it stays in memory, the
// same shared bytes.
using Downloaded = std::pair<storage::Input, std::optional<storage::SharedBytes>>;

// Set once nobody waits for the job any more; the job stops sending at its
// next step. None: never.
using Abandoned = std::shared_ptr<const std::atomic<bool>>;

net::Awaitable<std::expected<AssetEntry, std::string>> upload(tsr_cloud_client::cloud::Cloud cloud,
                                                              common::Uuid document,
                                                              std::string name, Local local,
                                                              Abandoned abandoned = nullptr);
net::Awaitable<std::expected<Downloaded, std::string>> download(
    tsr_cloud_client::cloud::Cloud cloud, common::Uuid document, std::string name,
    AssetEntry entry);
net::Awaitable<std::expected<Downloaded, std::string>> download_signed(
    std::string url, std::string name, AssetEntry entry, std::chrono::milliseconds timeout,
    std::string cloud_origin);

namespace detail {
// Tests: the limit of the byte transfers instead of `transfer_timeout`.
void set_timeout_override(std::optional<std::chrono::milliseconds> timeout);
std::chrono::milliseconds timeout_for(std::uint64_t size);
}  // namespace detail

}  // namespace transfer

// Downloaded media, ready for a document. Dropped unapplied, its staged
// files go.
struct Hydrated {
  std::vector<transfer::Downloaded> media;
  // Bytes into the asset table (kept when present), inputs to the document
  // media as downloads.
  void apply(state::Studio& studio) const;
};

// The entries one after the other; the first failure ends all.
net::Awaitable<std::expected<Hydrated, std::string>> hydrate(
    tsr_cloud_client::cloud::Cloud cloud, common::Uuid document,
    std::vector<std::pair<std::string, AssetEntry>> entries,
    transfer::Abandoned abandoned = nullptr);

struct Job {
  struct Upload {
    transfer::Local local;
  };
  struct Download {
    AssetEntry entry;
  };
  std::variant<Upload, Download> value;
};
struct Complete {
  struct Uploaded {
    AssetEntry entry;
  };
  std::variant<Uploaded, Hydrated> value;
};
using Outcome = std::expected<Complete, std::string>;

inline constexpr std::string_view kTaskEnded = "Media task ended unexpectedly.";
inline constexpr std::string_view kTransferInterrupted = "Media transfer was interrupted";

// One job on the cloud runtime, its outcome forwarded by a task on the I/O
// pool that wakes the loop when it delivers.
deck_runtime::assets::AssetTask<Outcome> start(tsr_cloud_client::cloud::Cloud cloud, Job job,
                                               std::string name, common::Uuid document,
                                               deck_runtime::assets::AssetWake wake);

// The media transfer state of one document for one user.
struct MediaWork {
  struct Running {
    std::string name;
    deck_runtime::assets::AssetTask<Outcome> task;
  };
  struct Attempts {
    std::uint32_t failures = 0;
    std::uint32_t verification = 0;
  };
  std::optional<common::Uuid> document;
  std::optional<Running> task;
  std::unordered_map<std::string, ecs::Instant> retry_at;
  std::unordered_map<std::string, Attempts> attempts;
  std::set<std::string> abandoned;
  std::optional<std::array<std::uint64_t, 3>> referenced_stamp;
  std::set<std::string> referenced;
  std::optional<crdt::VersionVector> manifest_version;
  std::map<std::string, AssetEntry> manifest;
  std::set<std::string> invalid;
};

// The work registry's key: editor session and signed-in user.
using WorkKey = std::pair<tsr_document_session::SessionId, common::Uuid>;
struct WorkRegistry {
  static constexpr const char* ecs_type_name = "tessarine::sync::assets::WorkRegistry";
  std::map<WorkKey, MediaWork> entries;
};

// Sync phase, after `synchronize`.
void sync_assets(ecs::World& world);

class AssetsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::sync::assets::AssetsPlugin"; }
};

}  // namespace tessarine::sync::assets
