// The store's private state and the helpers shared by reading and writing.
#pragma once

#include <string_view>

#include "sqlite.hpp"
#include "tsr_storage/store.hpp"

namespace tsr_storage::native {

struct Store::Impl {
  std::filesystem::path path;
  sqlite3* db = nullptr;
  detail::Access access = detail::Access::ReadOnly;
  ~Impl() { sqlite3_close_v2(db); }
  // Store's constructor is private; the implementation hands stores out.
  static Store wrap(std::unique_ptr<Impl> impl) { return Store(std::move(impl)); }
};

namespace detail {

inline constexpr std::uint64_t kChunkSize = 1048576;
inline constexpr std::size_t kMaxJsonBytes = 16777216;
inline constexpr std::int64_t kMaxAssets = 65536;
inline constexpr std::uint32_t kLaneCount = 262144;
inline constexpr std::uint64_t kMaxRevision = 9223372036854775807ull;

// The two parts of the schema text: a new file runs the first, the upgrade
// to version 2 runs the second.
std::string_view schema_v1();
std::string_view schema_v2();

Result<void> validate_editor_json(std::string_view json);
bool valid_sync_state(const SyncState& sync);
bool valid_asset_row(std::string_view id, std::string_view filename, std::string_view mime_type);
bool valid_hash_text(std::string_view hash);

// Removes the temporaries a save left beside `document` when its process
// died (".tessarine-XXXXXX.tmp" and its "-journal"), leaving those a live
// save holds and everything else alone.
void remove_stale_temporaries(const std::filesystem::path& document);

Result<std::int64_t> user_version(sqlite3* db);
Result<std::vector<AssetInfo>> asset_directory(sqlite3* db);
Result<SyncState> read_sync_state(sqlite3* db);

}  // namespace detail
}  // namespace tsr_storage::native
