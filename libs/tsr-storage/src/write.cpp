// Writing document files: in-place saves in one transaction, new files and
// copies built beside their destination and moved into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "blake3/blake3.hpp"
#include "files/files.hpp"
#include "json_text/nlohmann.hpp"
#include "store_impl.hpp"

namespace tsr_storage::native {

using detail::Statement;
using detail::Transaction;

namespace {

std::error_code errno_code() { return std::error_code(errno, std::generic_category()); }

Result<void> validate_save(const EditorData& data, std::size_t asset_count) {
  if (auto valid = detail::validate_editor_json(data.json); !valid) return valid;
  if (data.sync && !detail::valid_sync_state(*data.sync)) {
    return std::unexpected(Error::invalid("invalid sync state"));
  }
  if (asset_count > static_cast<std::size_t>(detail::kMaxAssets)) {
    return std::unexpected(Error::invalid("too many assets"));
  }
  return {};
}

Result<DocumentVersion> check_version(sqlite3* db, std::string_view expected_id,
                                      std::uint64_t expected_revision) {
  auto stmt = Statement::prepare(db, "SELECT document_id, revision FROM document WHERE singleton = 1");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(Error::invalid("missing editor data"));
  DocumentVersion found{stmt->column_text(0), 0};
  const std::int64_t revision = stmt->column_int(1);
  if (!valid_document_id(found.document_id) || revision <= 0) {
    return std::unexpected(Error::invalid("invalid document identity or revision"));
  }
  found.revision = static_cast<std::uint64_t>(revision);
  if (found.document_id != expected_id) return std::unexpected(Error::replaced());
  if (found.revision != expected_revision) {
    return std::unexpected(Error::conflict(expected_revision, found.revision));
  }
  return found;
}

Result<DocumentVersion> next_version(std::string document_id, std::uint64_t revision) {
  if (revision >= detail::kMaxRevision) return std::unexpected(Error::invalid("revision limit reached"));
  return DocumentVersion{std::move(document_id), revision + 1};
}

// A working copy whose file is not the one it was bound to has been copied
// byte for byte; saving into it would fork the replica.
Result<void> check_replica_file(sqlite3* db, const std::filesystem::path& path) {
  auto version = detail::user_version(db);
  if (!version) return std::unexpected(version.error());
  if (*version != 2) return {};
  auto stmt = Statement::prepare(db,
      "SELECT json_extract(json, '$.replicaOrigin'), json_extract(json, '$.replicaFile') FROM document\n"
      "WHERE singleton = 1 AND json_type(json, '$.replicaOrigin') = 'text' AND json_type(json, '$.replicaFile') = 'text'\n"
      "AND EXISTS (SELECT 1 FROM sync_state WHERE singleton = 1 AND cloud_document_id != '')");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return {};
  auto stamp = replica_file_stamp(path, stmt->column_text(0));
  if (!stamp) return std::unexpected(stamp.error());
  if (*stamp != stmt->column_text(1)) return std::unexpected(Error::replaced());
  return {};
}

// Reads exactly `buffer.size()` bytes unless the file ends first; answers
// how many were read.
std::expected<std::size_t, std::error_code> read_full(int fd, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_code());
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Where payload bytes come from: memory, or an open file read in pieces.
struct PayloadReader {
  const std::vector<std::uint8_t>* bytes = nullptr;
  int fd = -1;
  std::size_t offset = 0;

  std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> buffer) {
    if (bytes) {
      std::size_t take = std::min(buffer.size(), bytes->size() - offset);
      std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(offset), take, buffer.begin());
      offset += take;
      return take;
    }
    return read_full(fd, buffer);
  }
};

Result<void> store_payload(sqlite3* db, const AssetInput& input) {
  static const std::vector<std::uint8_t> kEmpty;
  blake3::Digest first{};
  std::uint64_t size = 0;
  std::optional<Fd> file;
  PayloadReader reader;
  if (const auto* in_memory = std::get_if<AssetSource::Bytes>(&input.source.value)) {
    reader.bytes = in_memory->bytes ? in_memory->bytes.get() : &kEmpty;
    first = blake3::hash(*reader.bytes);
    size = reader.bytes->size();
  } else {
    const auto& path = std::get<AssetSource::Path>(input.source.value).path;
    file.emplace(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file->get() < 0) return std::unexpected(Error::io(errno_code()));
    struct stat info {};
    if (::fstat(file->get(), &info) != 0) return std::unexpected(Error::io(errno_code()));
    if (!S_ISREG(info.st_mode)) return std::unexpected(Error::invalid_asset(input.id));
    reader.fd = file->get();
    blake3::Hasher hasher;
    std::vector<std::uint8_t> buffer(detail::kChunkSize);
    while (true) {
      auto got = read_full(reader.fd, buffer);
      if (!got) return std::unexpected(Error::io(got.error()));
      if (*got == 0) break;
      hasher.update(std::span(buffer).first(*got));
      size += *got;
    }
    first = hasher.finalize();
    if (::lseek(reader.fd, 0, SEEK_SET) != 0) return std::unexpected(Error::io(errno_code()));
  }
  const std::string hex = blake3::to_hex(first);

  auto blob = Statement::prepare(db, "INSERT INTO asset_blobs (hash, size) VALUES (?1, ?2) ON CONFLICT(hash) DO NOTHING");
  if (!blob) return std::unexpected(blob.error());
  if (auto b = blob->bind(1, hex); !b) return std::unexpected(b.error());
  if (auto b = blob->bind(2, static_cast<std::int64_t>(size)); !b) return std::unexpected(b.error());
  if (auto done = blob->step(); !done) return std::unexpected(done.error());

  if (sqlite3_changes64(db) > 0) {
    auto chunk = Statement::prepare(db, "INSERT INTO asset_chunks (hash, chunk_index, bytes) VALUES (?1, ?2, ?3)");
    if (!chunk) return std::unexpected(chunk.error());
    blake3::Hasher second;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(size, detail::kChunkSize)));
    std::uint64_t remaining = size;
    for (std::int64_t index = 0; remaining > 0; ++index) {
      auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min(remaining, detail::kChunkSize)));
      auto got = reader.read(piece);
      if (!got) return std::unexpected(Error::io(got.error()));
      if (*got != piece.size()) {
        return std::unexpected(Error::io(std::make_error_code(std::errc::io_error)));
      }
      second.update(piece);
      (void)chunk->reset();
      if (auto b = chunk->bind(1, hex); !b) return std::unexpected(b.error());
      if (auto b = chunk->bind(2, index); !b) return std::unexpected(b.error());
      if (auto b = chunk->bind_blob(3, piece); !b) return std::unexpected(b.error());
      if (auto done = chunk->step(); !done) return std::unexpected(done.error());
      remaining -= piece.size();
    }
    // The source must end where its size said and hash the same again: a
    // file that grew or changed during the save is refused.
    std::uint8_t extra = 0;
    auto more = reader.read(std::span(&extra, 1));
    if (!more) return std::unexpected(Error::io(more.error()));
    if (*more != 0 || second.finalize() != first) return std::unexpected(Error::invalid_asset(input.id));
  } else {
    auto stored = Statement::prepare(db, "SELECT size FROM asset_blobs WHERE hash = ?1");
    if (!stored) return std::unexpected(stored.error());
    if (auto b = stored->bind(1, hex); !b) return std::unexpected(b.error());
    auto row = stored->step();
    if (!row) return std::unexpected(row.error());
    if (!*row || stored->column_int(0) != static_cast<std::int64_t>(size)) {
      return std::unexpected(Error::invalid_asset(input.id));
    }
  }

  auto asset = Statement::prepare(db, "INSERT INTO assets (id, filename, mime_type, hash) VALUES (?1, ?2, ?3, ?4)");
  if (!asset) return std::unexpected(asset.error());
  if (auto b = asset->bind(1, input.id); !b) return std::unexpected(b.error());
  if (auto b = asset->bind(2, input.filename); !b) return std::unexpected(b.error());
  if (auto b = asset->bind(3, input.mime_type); !b) return std::unexpected(b.error());
  if (auto b = asset->bind(4, hex); !b) return std::unexpected(b.error());
  if (auto done = asset->step(); !done) return std::unexpected(done.error());
  return {};
}

Result<void> write_assets(sqlite3* db, std::span<const AssetInput> assets) {
  if (assets.empty()) return {};
  auto count = detail::pragma_int(db, "SELECT count(*) FROM assets");
  if (!count) return std::unexpected(count.error());
  std::int64_t stored = *count;
  const std::int64_t limit = std::max(detail::kMaxAssets, stored);
  auto exists = Statement::prepare(db, "SELECT 1 FROM assets WHERE id = ?1");
  if (!exists) return std::unexpected(exists.error());
  for (const auto& input : assets) {
    (void)exists->reset();
    if (auto b = exists->bind(1, input.id); !b) return std::unexpected(b.error());
    auto found = exists->step();
    if (!found) return std::unexpected(found.error());
    if (*found) continue;  // an asset id once stored is never rewritten
    if (stored >= limit) return std::unexpected(Error::invalid("too many assets"));
    if (!detail::valid_asset_row(input.id, input.filename, input.mime_type)) {
      return std::unexpected(Error::invalid_asset(input.id));
    }
    if (auto payload = store_payload(db, input); !payload) return payload;
    ++stored;
  }
  return {};
}

Result<void> write_sync_state(sqlite3* db, const SyncState& sync) {
  detail::LengthLimitRaised raised(db);
  auto stmt = Statement::prepare(db,
      "INSERT OR REPLACE INTO sync_state (singleton, cloud_document_id, replica_id, lane, snapshot, "
      "server_vv, role) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6)");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, sync.cloud_document_id); !b) return b;
  if (auto b = stmt->bind(2, sync.replica_id); !b) return b;
  if (auto b = stmt->bind(3, static_cast<std::int64_t>(sync.lane)); !b) return b;
  if (auto b = stmt->bind_blob(4, sync.snapshot); !b) return b;
  if (sync.server_vv) {
    if (auto b = stmt->bind_blob(5, *sync.server_vv); !b) return b;
  } else if (auto b = stmt->bind_null(5); !b) {
    return b;
  }
  if (auto b = stmt->bind(6, sync.role); !b) return b;
  if (auto done = stmt->step(); !done) return std::unexpected(done.error());
  return {};
}

enum class Detach { No, Yes };

// The editor JSON as stored: the working-copy keys removed from a detached
// copy, or "replicaFile" bound to this file for a working copy.
Result<std::string> stored_json(sqlite3* db, const EditorData& data, Detach detach) {
  const bool shared = data.sync && !data.sync->cloud_document_id.empty();
  if (detach == Detach::No && !shared) return data.json;
  nlohmann::json object;
  try {
    object = nlohmann::json::parse(data.json);
  } catch (...) {
    return std::unexpected(Error::invalid("invalid editor metadata"));
  }
  if (!object.is_object()) return std::unexpected(Error::invalid("invalid editor metadata"));
  if (detach == Detach::Yes) {
    std::size_t removed = 0;
    for (const char* key : {"replicaOrigin", "replicaFile", "replicaAccount"}) removed += object.erase(key);
    if (removed == 0) return data.json;
  } else {
    auto origin = object.find("replicaOrigin");
    if (origin == object.end() || !origin->is_string()) return data.json;
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return std::unexpected(Error::invalid("missing SQLite file path"));
    auto stamp = replica_file_stamp(name, origin->get<std::string>());
    if (!stamp) return std::unexpected(stamp.error());
    object["replicaFile"] = *stamp;
  }
  // Compact with sorted keys, numbers in the shared form.
  std::string text = json_text::dump(object);
  if (auto valid = detail::validate_editor_json(text); !valid) return std::unexpected(valid.error());
  return text;
}

Result<void> write_document(sqlite3* db, const DocumentVersion& version, const EditorData& data,
                            std::span<const AssetInput> assets, Detach detach) {
  auto schema_version = detail::user_version(db);
  if (!schema_version) return std::unexpected(schema_version.error());
  if (data.sync) {
    if (*schema_version == 1) {
      if (auto up = detail::exec(db, std::string(detail::schema_v2()).c_str()); !up) return up;
    }
    SyncState row = *data.sync;
    if (detach == Detach::Yes) {
      row.cloud_document_id.clear();
      row.replica_id = new_document_id();
      row.lane = 0;
      row.server_vv.reset();
      row.role = "owner";
    }
    if (auto written = write_sync_state(db, row); !written) return written;
  } else if (*schema_version == 2) {
    return std::unexpected(Error::invalid("saving a mirrored document requires its current sync state"));
  }
  if (auto written = write_assets(db, assets); !written) return written;
  auto json = stored_json(db, data, detach);
  if (!json) return std::unexpected(json.error());
  auto stmt = Statement::prepare(db,
      "INSERT INTO document (singleton, document_id, revision, json) VALUES (1, ?1, ?2, ?3)\n"
      "ON CONFLICT(singleton) DO UPDATE SET document_id = excluded.document_id, "
      "revision = excluded.revision, json = excluded.json");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, version.document_id); !b) return b;
  if (auto b = stmt->bind(2, static_cast<std::int64_t>(version.revision)); !b) return b;
  if (auto b = stmt->bind(3, *json); !b) return b;
  if (auto done = stmt->step(); !done) return std::unexpected(done.error());
  return {};
}

constexpr std::string_view kTempPrefix = ".tessarine-";
constexpr std::string_view kTempSuffix = ".tmp";

bool path_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Error already_exists() { return Error::io(std::make_error_code(std::errc::file_exists)); }

// Builds a complete file under a temporary name beside the destination,
// flushes it and moves it into place, then flushes the folder.
template <typename Content>
Result<void> write_snapshot(const std::filesystem::path& destination, Replace replace,
                            Content&& content) {
  if (replace == Replace::No && path_exists(destination)) return std::unexpected(already_exists());
  const auto folder = files::parent_folder(destination);
  detail::remove_stale_temporaries(destination);
  auto temp = files::TempFile::create_in(folder, kTempPrefix, kTempSuffix);
  if (!temp) return std::unexpected(Error::io(temp.error()));
  {
    auto db = detail::connect(temp->path(), detail::Access::ReadWrite);
    if (!db) return std::unexpected(db.error());
    auto written = content(*db);
    if (!written && !sqlite3_get_autocommit(*db)) sqlite3_exec(*db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(*db);
    if (!written) {
      // A journal whose deletion failed would outlive the file it belongs to.
      (void)files::remove_file(temp->path().string() + "-journal");
      return written;
    }
  }
  if (auto synced = files::sync_file(temp->path()); !synced) return std::unexpected(Error::io(synced.error()));
  auto moved = temp->persist(destination, replace == Replace::Yes ? files::Replace::Yes : files::Replace::No);
  if (!moved) return std::unexpected(Error::io(moved.error()));
  if (auto synced = files::sync_folder(folder); !synced) return std::unexpected(Error::io(synced.error()));
  return {};
}

}  // namespace

Result<DocumentVersion> Store::save_initial(const std::filesystem::path& destination, const EditorData& data,
                                            std::span<const AssetInput> assets, Replace replace) {
  if (auto valid = validate_save(data, assets.size()); !valid) return std::unexpected(valid.error());
  DocumentVersion version{new_document_id(), 1};
  auto written = write_snapshot(destination, replace, [&](sqlite3* db) -> Result<void> {
    auto tx = Transaction::begin(db, Transaction::Kind::Immediate);
    if (!tx) return std::unexpected(tx.error());
    if (auto created = detail::exec(db, std::string(detail::schema_v1()).c_str()); !created) return created;
    if (auto doc = write_document(db, version, data, assets, Detach::No); !doc) return doc;
    return tx->commit();
  });
  if (!written) return std::unexpected(written.error());
  return version;
}

namespace {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b, Result<void>& error) {
  if (a == b) return true;
  if (!path_exists(b)) return false;
  std::error_code ec;
  auto ca = std::filesystem::canonical(a, ec);
  if (ec) {
    error = std::unexpected(Error::io(ec));
    return false;
  }
  auto cb = std::filesystem::canonical(b, ec);
  if (ec) {
    error = std::unexpected(Error::io(ec));
    return false;
  }
  return ca == cb;
}

}  // namespace

Result<DocumentVersion> Store::commit(std::string_view expected_id, std::uint64_t expected_revision,
                                      const EditorData& data, std::span<const AssetInput> assets) {
  if (auto valid = validate_save(data, assets.size()); !valid) return std::unexpected(valid.error());
  sqlite3* db = impl_->db;
  detail::remove_stale_temporaries(impl_->path);
  auto tx = Transaction::begin(db, Transaction::Kind::Immediate);
  if (!tx) return std::unexpected(tx.error());
  auto current = check_version(db, expected_id, expected_revision);
  if (!current) return std::unexpected(current.error());
  if (auto bound = check_replica_file(db, impl_->path); !bound) return std::unexpected(bound.error());
  auto version = next_version(current->document_id, current->revision);
  if (!version) return version;
  if (auto written = write_document(db, *version, data, assets, Detach::No); !written) {
    return std::unexpected(written.error());
  }
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  return version;
}

Result<DocumentVersion> Store::save_new(const std::filesystem::path& destination, const EditorData& data,
                                        std::span<const AssetInput> assets) {
  return save_initial(destination, data, assets, Replace::No);
}

Result<DocumentVersion> Store::save_new_replacing(const std::filesystem::path& destination,
                                                  const EditorData& data,
                                                  std::span<const AssetInput> assets) {
  return save_initial(destination, data, assets, Replace::Yes);
}

namespace {

Result<DocumentVersion> copy_document(Store::Impl& source, const std::filesystem::path& destination,
                                      std::string_view expected_id, std::uint64_t expected_revision,
                                      const EditorData& data, std::span<const AssetInput> assets,
                                      Replace replace, Detach detach) {
  Result<void> path_error;
  if (same_file(source.path, destination, path_error)) {
    return std::unexpected(Error::invalid("Save As destination is the open file"));
  }
  if (!path_error) return std::unexpected(path_error.error());
  if (auto valid = validate_save(data, assets.size()); !valid) return std::unexpected(valid.error());
  auto version = next_version(new_document_id(), expected_revision);
  if (!version) return version;
  auto written = write_snapshot(destination, replace, [&](sqlite3* db) -> Result<void> {
    auto read = Transaction::begin(source.db, Transaction::Kind::Deferred);
    if (!read) return std::unexpected(read.error());
    if (auto checked = check_version(source.db, expected_id, expected_revision); !checked) {
      return std::unexpected(checked.error());
    }
    sqlite3_backup* backup = sqlite3_backup_init(db, "main", source.db, "main");
    if (!backup) return std::unexpected(detail::sqlite_error(db));
    int rc = SQLITE_OK;
    do {
      rc = sqlite3_backup_step(backup, 256);
    } while (rc == SQLITE_OK);
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return std::unexpected(Error::busy());
    if (rc != SQLITE_DONE) return std::unexpected(detail::sqlite_error(db, rc));
    if (auto done = read->commit(); !done) return done;
    auto tx = Transaction::begin(db, Transaction::Kind::Immediate);
    if (!tx) return std::unexpected(tx.error());
    if (auto doc = write_document(db, *version, data, assets, detach); !doc) return doc;
    return tx->commit();
  });
  if (!written) return std::unexpected(written.error());
  return version;
}

}  // namespace

Result<DocumentVersion> Store::save_copy(const std::filesystem::path& destination,
                                         std::string_view expected_id, std::uint64_t expected_revision,
                                         const EditorData& data, std::span<const AssetInput> assets,
                                         Replace replace) {
  return copy_document(*impl_, destination, expected_id, expected_revision, data, assets, replace,
                       Detach::Yes);
}

Result<DocumentVersion> Store::save_copy_keeping_replica(const std::filesystem::path& destination,
                                                         std::string_view expected_id,
                                                         std::uint64_t expected_revision,
                                                         const EditorData& data,
                                                         std::span<const AssetInput> assets,
                                                         Replace replace) {
  if (data.sync && !data.sync->cloud_document_id.empty()) {
    return std::unexpected(Error::invalid("a shared working copy is copied as a new replica"));
  }
  return copy_document(*impl_, destination, expected_id, expected_revision, data, assets, replace,
                       Detach::No);
}

namespace detail {

void remove_stale_temporaries(const std::filesystem::path& document) {
  static constexpr std::string_view kCompanions[] = {"-journal"};
  const files::TempPattern pattern{kTempPrefix, kTempSuffix, 6, kCompanions};
  (void)files::remove_stale_temporaries(files::parent_folder(document), pattern);
}

}  // namespace detail

Result<void> publish_file(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                          Replace replace) {
  const auto files_replace = replace == Replace::Yes ? files::Replace::Yes : files::Replace::No;
  if (replace == Replace::No && path_exists(destination)) return std::unexpected(already_exists());
  auto moved = files::move_into_place(temporary, destination, files_replace);
  if (moved) {
    (void)files::sync_folder(files::parent_folder(destination));
    return {};
  }
  if (moved.error() != std::errc::cross_device_link) return std::unexpected(Error::io(moved.error()));
  // Across file systems: copy into a temporary file beside the destination,
  // flush it and rename it, so the destination is never seen half written.
  const auto folder = files::parent_folder(destination);
  auto staged = files::TempFile::create_in(folder, kTempPrefix, kTempSuffix);
  if (!staged) return std::unexpected(Error::io(staged.error()));
  std::error_code ec;
  std::filesystem::copy_file(temporary, staged->path(), std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(Error::io(ec));
  if (auto synced = files::sync_file(staged->path()); !synced) return std::unexpected(Error::io(synced.error()));
  if (auto placed = staged->persist(destination, files_replace); !placed) {
    return std::unexpected(Error::io(placed.error()));
  }
  (void)files::remove_file(temporary);
  (void)files::sync_folder(folder);
  return {};
}

Result<std::string> replica_file_stamp(const std::filesystem::path& path, std::string_view origin) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(Error::io(errno_code()));
  const auto le64 = [](std::uint64_t v) {
    std::array<std::uint8_t, 8> out{};
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
  };
  blake3::Hasher hasher;
  hasher.update(origin);
  hasher.update(std::string_view("unix"));
  hasher.update(le64(static_cast<std::uint64_t>(info.st_dev)));
  hasher.update(le64(static_cast<std::uint64_t>(info.st_ino)));
  return blake3::to_hex(hasher.finalize());
}

}  // namespace tsr_storage::native
