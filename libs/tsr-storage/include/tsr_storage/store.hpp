// The .tessarine document file: one SQLite database holding the editor JSON,
// the deck's media as content-addressed chunked blobs and, for shared decks,
// the collaboration replica. `native::Store` is the only code that opens such
// a file. Every read checks the file's integrity; every write is atomic (an
// in-place save is one transaction, new files are built beside the
// destination and moved into place).
//
// The CRDT snapshot and server version vector are opaque bytes here.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace tsr_storage {

struct AssetInfo {
  std::string id;
  std::string filename;
  std::string mime_type;
  std::string hash;  // BLAKE3, 64 lower-case hex digits
  std::uint64_t size = 0;
  friend bool operator==(const AssetInfo&, const AssetInfo&) = default;
};

struct SyncState {
  std::string cloud_document_id;  // empty for a replica that was never shared
  std::string replica_id;
  std::uint32_t lane = 0;
  std::vector<std::uint8_t> snapshot;
  std::optional<std::vector<std::uint8_t>> server_vv;
  std::string role;
  friend bool operator==(const SyncState&, const SyncState&) = default;
};

struct Snapshot {
  std::string document_id;
  std::uint64_t revision = 0;
  std::string json;
  std::vector<AssetInfo> assets;  // ascending id order
  std::optional<SyncState> sync;  // present exactly for schema version 2
};

struct SaveReceipt {
  std::string document_id;
  std::uint64_t revision = 0;
  std::vector<AssetInfo> assets;
  std::optional<std::string> replica_id;
};

// What a save stores: the editor JSON and, for a mirrored document, its
// sync state (borrowed for the call).
struct EditorData {
  std::string json;
  const SyncState* sync = nullptr;
};

struct DocumentVersion {
  std::string document_id;
  std::uint64_t revision = 0;
  friend bool operator==(const DocumentVersion&, const DocumentVersion&) = default;
};

// Document and replica ids: version-4 UUIDs in canonical lower-case
// hyphenated form, nothing else.
bool valid_document_id(std::string_view text);
std::string new_document_id();

namespace native {

enum class ErrorKind {
  Io,
  Sqlite,
  NotDocument,
  UnsupportedVersion,
  Invalid,
  Conflict,
  Replaced,
  Busy,
  MissingAsset,
  InvalidAsset,
  AssetTooLarge,
};

class Error {
 public:
  static Error io(std::error_code code);
  static Error sqlite(std::string message);
  static Error not_document();
  static Error unsupported_version(std::int64_t version);
  static Error invalid(std::string reason);
  static Error conflict(std::uint64_t expected, std::uint64_t found);
  static Error replaced();
  static Error busy();
  static Error missing_asset(std::string id);
  static Error invalid_asset(std::string id);
  static Error asset_too_large(std::string id);

  ErrorKind kind() const { return kind_; }
  // The invalid-document reason, the asset id or the SQLite message.
  const std::string& detail() const { return detail_; }
  std::error_code io_code() const { return io_; }
  // The text shown to the user.
  std::string display() const;

 private:
  explicit Error(ErrorKind kind, std::string detail = {});
  ErrorKind kind_ = ErrorKind::Io;
  std::string detail_;
  std::error_code io_;
  std::int64_t version_ = 0;
  std::uint64_t expected_ = 0, found_ = 0;
};

template <typename T>
using Result = std::expected<T, Error>;

// Bytes in memory (shared, immutable) or a file read when the save runs.
struct AssetSource {
  struct Bytes {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  };
  struct Path {
    std::filesystem::path path;
  };
  std::variant<Bytes, Path> value;
};

struct AssetInput {
  std::string id;
  std::string filename;
  std::string mime_type;
  AssetSource source;
};

// Where `copy_asset` writes: a file, or a writer that discards.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes) = 0;
};

enum class Replace { No, Yes };

class Store {
 public:
  static Result<Store> open(const std::filesystem::path& path);
  static Result<Store> open_read_only(const std::filesystem::path& path);

  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  const std::filesystem::path& path() const;

  Result<Snapshot> load();
  // Loads, then re-reads and checks every asset's bytes.
  Result<Snapshot> verify();
  Result<std::string> editor_json();
  // Refuses an asset above `limit` bytes before reading anything.
  Result<std::vector<std::uint8_t>> read_asset(std::string_view id, std::uint64_t limit);
  Result<AssetInfo> copy_asset(std::string_view id, ByteWriter& out);
  Result<SaveReceipt> save_receipt();
  // ("replicaOrigin", "replicaFile") of a working copy of that cloud
  // document and replica.
  Result<std::optional<std::pair<std::string, std::string>>> marked_replica(
      std::string_view cloud_document_id, std::string_view replica_id);
  Result<std::optional<std::string>> collaboration_replica(std::string_view cloud_document_id);

  // Saves in place when the file still holds the expected id and revision.
  Result<DocumentVersion> commit(std::string_view expected_id, std::uint64_t expected_revision,
                                 const EditorData& data, std::span<const AssetInput> assets);

  // A new file with a fresh identity at revision 1, its collaboration row
  // when the data has one; `replace` allows an existing destination.
  static Result<DocumentVersion> save_initial(const std::filesystem::path& destination,
                                              const EditorData& data,
                                              std::span<const AssetInput> assets, Replace replace);
  // `save_initial` without and with replacing.
  static Result<DocumentVersion> save_new(const std::filesystem::path& destination,
                                          const EditorData& data,
                                          std::span<const AssetInput> assets);
  static Result<DocumentVersion> save_new_replacing(const std::filesystem::path& destination,
                                                    const EditorData& data,
                                                    std::span<const AssetInput> assets);

  // A copy of this document under a fresh identity, its collaboration
  // replica detached (or kept, for a document that is not shared).
  Result<DocumentVersion> save_copy(const std::filesystem::path& destination,
                                    std::string_view expected_id, std::uint64_t expected_revision,
                                    const EditorData& data, std::span<const AssetInput> assets,
                                    Replace replace);
  Result<DocumentVersion> save_copy_keeping_replica(const std::filesystem::path& destination,
                                                    std::string_view expected_id,
                                                    std::uint64_t expected_revision,
                                                    const EditorData& data,
                                                    std::span<const AssetInput> assets,
                                                    Replace replace);

  struct Impl;

 private:
  explicit Store(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Moves a finished temporary file to its destination; across file systems
// it copies through a temporary file beside the destination, so an existing
// destination is never left truncated.
Result<void> publish_file(const std::filesystem::path& temporary,
                          const std::filesystem::path& destination, Replace replace);

// The stamp binding a working copy to the file it lives in: BLAKE3 of the
// origin, "unix", the device and the inode.
Result<std::string> replica_file_stamp(const std::filesystem::path& path, std::string_view origin);

}  // namespace native
}  // namespace tsr_storage
