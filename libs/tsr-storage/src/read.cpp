// Opening a document file and reading from it, every value checked.
#include <stdlib.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "blake3/blake3.hpp"
#include "store_impl.hpp"

namespace tsr_storage::native {

using detail::Statement;
using detail::Transaction;

namespace detail {

namespace {

// Only the kind of the top-level value matters; the SAX interface answers
// that without building the tree.
struct TopLevelKind : nlohmann::json::json_sax_t {
  // The parser calls one handler per JSON event, and those that begin a value report to note().
  // The first report is the top-level value; later ones are nested and must not change the answer.
  int depth = 0;
  bool object = false;
  bool first = true;
  // Returning true keeps the parser going, so the whole text is checked for syntax even after the
  // kind is known. For {"a":1} the first event sets object to true and the number that follows
  // leaves it alone; for [{}] the array comes first and object stays false.
  bool note(bool is_object) {
    if (first) object = is_object;
    first = false;
    return true;
  }
  bool null() override { return note(false); }
  bool boolean(bool) override { return note(false); }
  bool number_integer(number_integer_t) override { return note(false); }
  bool number_unsigned(number_unsigned_t) override { return note(false); }
  bool number_float(number_float_t, const string_t&) override { return note(false); }
  bool string(string_t&) override { return note(false); }
  bool binary(binary_t&) override { return note(false); }
  bool start_object(std::size_t) override { return note(true); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return note(false); }
  bool end_array() override { return true; }
  // Returning false stops the parse and makes sax_parse report failure, which validate_editor_json
  // turns into an error result.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

bool lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

Result<void> validate_editor_json(std::string_view json) {
  // The size is tested before parsing, so oversized text costs no parsing work. A text of exactly
  // kMaxJsonBytes is accepted.
  if (json.size() > kMaxJsonBytes) return std::unexpected(Error::invalid("editor data exceeds the size limit"));
  TopLevelKind kind;
  bool parsed = false;
  // Failures leave this module as Result values, so an exception thrown during parsing counts as
  // text that did not parse.
  try {
    parsed = nlohmann::json::sax_parse(json, &kind);
  } catch (...) {
    parsed = false;
  }
  if (!parsed || !kind.object) return std::unexpected(Error::invalid("editor data must be a JSON object"));
  return {};
}

bool valid_hash_text(std::string_view hash) {
  // 64 digits are the 32 bytes of a BLAKE3 hash. Upper case is refused because hashes are compared
  // as text, both in the SQL joins and in stream_chunks, where two spellings of one hash would not
  // match.
  if (hash.size() != 64) return false;
  for (char c : hash) {
    if (!lower_hex(c)) return false;
  }
  return true;
}

// The limits count bytes, not characters, so a name in a multi-byte encoding reaches them with
// fewer characters. Both the directory listing and the single-asset lookup use this check.
bool valid_asset_row(std::string_view id, std::string_view filename, std::string_view mime_type) {
  return !id.empty() && id.size() <= 1024 && !filename.empty() && filename.size() <= 4096 &&
         !mime_type.empty() && mime_type.size() <= 255;
}

bool valid_sync_state(const SyncState& sync) {
  if (!valid_document_id(sync.replica_id) || sync.snapshot.empty()) return false;
  // Lane 0 is the replica that was never shared: it has no cloud id and no server version vector,
  // and its role must be owner. Every other lane below kLaneCount needs a valid cloud id and one
  // of the four roles. A replica id and a non-empty snapshot are required in both cases.
  if (sync.lane == 0) {
    return sync.cloud_document_id.empty() && !sync.server_vv && sync.role == "owner";
  }
  if (sync.lane >= kLaneCount) return false;
  return valid_document_id(sync.cloud_document_id) &&
         (sync.role == "owner" || sync.role == "editor" || sync.role == "commenter" ||
          sync.role == "viewer");
}

// Also serves as the first real read on a fresh connection: the open functions below call it to
// make SQLite touch the file. A failure can therefore mean either that the read failed or that the
// version is neither 1 nor 2.
Result<std::int64_t> user_version(sqlite3* db) {
  auto version = pragma_int(db, "PRAGMA user_version");
  if (!version) return version;
  if (*version != 1 && *version != 2) {
    return std::unexpected(Error::unsupported_version(static_cast<std::int32_t>(*version)));
  }
  return version;
}

namespace {

// The LEFT JOIN keeps an asset whose blob row is missing and gives it a NULL size. directory_row
// then rejects it, where an inner join would silently drop it from the list.
constexpr std::string_view kDirectoryQuery =
    "SELECT assets.id, assets.filename, assets.mime_type, assets.hash, asset_blobs.size "
    "FROM assets LEFT JOIN asset_blobs ON asset_blobs.hash = assets.hash";

Result<AssetInfo> directory_row(const Statement& row) {
  AssetInfo info{row.column_text(0), row.column_text(1), row.column_text(2), row.column_text(3), 0};
  // SQLite columns can hold values of other types than declared, so the type is checked as well as
  // the sign. A negative size would turn into a huge number in the unsigned cast below.
  const bool has_size = row.column_type(4) == SQLITE_INTEGER && row.column_int(4) >= 0;
  if (!has_size || !valid_asset_row(info.id, info.filename, info.mime_type) ||
      !valid_hash_text(info.hash)) {
    return std::unexpected(Error::invalid_asset(info.id));
  }
  info.size = static_cast<std::uint64_t>(row.column_int(4));
  return info;
}

}  // namespace

Result<std::vector<AssetInfo>> asset_directory(sqlite3* db) {
  // The ordering gives Snapshot::assets its ascending ids. The LIMIT bounds the work on an
  // oversized table, but it must stay above kMaxAssets: otherwise the list would be cut short
  // without the error below.
  auto stmt = Statement::prepare(db, std::string(kDirectoryQuery) + " ORDER BY assets.id LIMIT 65537");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<AssetInfo> assets;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // Tested before the row is added, so exactly kMaxAssets rows pass and the next one fails the
    // whole listing.
    if (static_cast<std::int64_t>(assets.size()) == kMaxAssets) {
      return std::unexpected(Error::invalid("too many assets"));
    }
    auto info = directory_row(*stmt);
    if (!info) return std::unexpected(info.error());
    assets.push_back(std::move(*info));
  }
  return assets;
}

Result<SyncState> read_sync_state(sqlite3* db) {
  LengthLimitRaised raised(db);
  auto stmt = Statement::prepare(db,
      "SELECT cloud_document_id, replica_id, lane, snapshot, server_vv, role "
      "FROM sync_state WHERE singleton = 1");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // Callers ask for the sync state just when the version is 2, and there the row is mandatory, so
  // its absence is an error and not an empty result.
  if (!*row) return std::unexpected(Error::invalid("missing sync state"));
  const auto invalid = [] { return std::unexpected(Error::invalid("invalid sync state")); };
  // Types are checked before the values are read, because SQLite would otherwise convert them
  // silently, for example an integer into text. Column 4 is left out here since it may be NULL and
  // is handled below.
  if (stmt->column_type(0) != SQLITE_TEXT || stmt->column_type(1) != SQLITE_TEXT ||
      stmt->column_type(2) != SQLITE_INTEGER || stmt->column_type(3) != SQLITE_BLOB ||
      stmt->column_type(5) != SQLITE_TEXT) {
    return invalid();
  }
  const std::int64_t lane = stmt->column_int(2);
  // The range is checked on the 64-bit value. After narrowing it would be too late: 4294967297
  // would become lane 1 and pass.
  if (lane < 0 || lane >= kLaneCount) return invalid();
  SyncState sync;
  sync.cloud_document_id = stmt->column_text(0);
  sync.replica_id = stmt->column_text(1);
  sync.lane = static_cast<std::uint32_t>(lane);
  auto snapshot = stmt->column_blob(3);
  sync.snapshot.assign(snapshot.begin(), snapshot.end());
  // NULL leaves server_vv unset, while a blob sets it, even an empty one. valid_sync_state tells
  // the two apart, because lane 0 must have none.
  if (stmt->column_type(4) == SQLITE_BLOB) {
    auto vv = stmt->column_blob(4);
    sync.server_vv = std::vector<std::uint8_t>(vv.begin(), vv.end());
  } else if (stmt->column_type(4) != SQLITE_NULL) {
    return invalid();
  }
  sync.role = stmt->column_text(5);
  // The columns have the right types by now; this checks that they fit together, such as the lane
  // with the cloud id and the role.
  if (!valid_sync_state(sync)) return invalid();
  return sync;
}

}  // namespace detail

namespace {

Result<void> validate_format(sqlite3* db) {
  auto app_id = detail::pragma_int(db, "PRAGMA application_id");
  if (!app_id) return std::unexpected(app_id.error());
  // The application id is compared before anything else, so an unrelated SQLite database is
  // reported as not being a document instead of as a damaged or unsupported one.
  if (*app_id != 0x54535244) return std::unexpected(Error::not_document());
  auto version = detail::user_version(db);
  if (!version) return std::unexpected(version.error());

  auto mode = Statement::prepare(db, "PRAGMA journal_mode");
  if (!mode) return std::unexpected(mode.error());
  auto mode_row = mode->step();
  if (!mode_row) return std::unexpected(mode_row.error());
  if (!*mode_row || mode->column_text(0) != "delete") {
    return std::unexpected(Error::invalid("expected a standalone database in DELETE journal mode"));
  }

  // The names must stay in alphabetical order, because the query sorts by name and the loop
  // compares row by row. sync_state sorts after document, so appending it for version 2 keeps the
  // order; a new table must be inserted at its sorted place.
  std::vector<std::string_view> expected = {"asset_blobs", "asset_chunks", "assets", "document"};
  if (*version == 2) expected.push_back("sync_state");
  // Names starting with sqlite_ belong to SQLite itself, such as the automatic indexes behind
  // unique columns, and are skipped. Indexes, triggers and views with names of their own are
  // returned and make the check fail.
  auto schema = Statement::prepare(db,
      "SELECT type, name, sql FROM sqlite_schema WHERE substr(name, 1, 7) != 'sqlite_' "
      "ORDER BY name");
  if (!schema) return std::unexpected(schema.error());
  for (auto name : expected) {
    auto row = schema->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(Error::invalid("missing database table"));
    // The SQL prefix matters as well as the type: a virtual table is also listed as "table", but
    // its statement starts with CREATE VIRTUAL TABLE and is refused.
    if (schema->column_text(0) != "table" || schema->column_text(1) != name ||
        !schema->column_text(2).starts_with("CREATE TABLE ")) {
      return std::unexpected(Error::invalid("unexpected database schema"));
    }
  }
  // All expected tables have matched, so one more row means an object that does not belong to the
  // format.
  auto extra = schema->step();
  if (!extra) return std::unexpected(extra.error());
  if (*extra) return std::unexpected(Error::invalid("unexpected database schema"));
  return {};
}

// The format checks and the tidying of a file that proved to be a document.
Result<void> check_opened(sqlite3* db, const std::filesystem::path& path) {
  // One transaction spans the format checks, so the version and the table list come from the same
  // state of the file even if another process saves meanwhile.
  auto tx = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!tx) return std::unexpected(tx.error());
  if (auto valid = validate_format(db); !valid) return std::unexpected(valid.error());
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  // Only beside a file that proved to be a document.
  detail::remove_stale_temporaries(path);
  return {};
}

// A save killed in the middle of its commit leaves a hot journal, which
// SQLite rolls back only with write access to the file, and reading must
// not change the document. So the file and its journal are copied into a
// private folder, the copy is rolled back there and opened read-only; its
// names are removed at once, and the open connection keeps the data.
Result<sqlite3*> open_rolled_back_copy(const std::filesystem::path& path) {
  std::error_code error;
  const auto base = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(Error::io(error));
  std::string folder_name = (base / "tessarine-recover-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, which is why the name is a mutable string, and
  // creates the folder with access for its owner alone.
  if (::mkdtemp(folder_name.data()) == nullptr)
    return std::unexpected(Error::io(std::error_code(errno, std::generic_category())));
  const std::filesystem::path folder(folder_name);
  const auto copy = folder / "document";
  // Each return from here on has to run this first, or the folder with a copy of the document
  // would stay behind. Errors of the removal itself are ignored, so that they do not hide the
  // result being returned.
  const auto cleanup = [&] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  };
  std::filesystem::copy_file(path, copy, error);
  // SQLite finds a journal by its name, the database name plus "-journal", so the copy needs a
  // matching pair: document and document-journal. Without the journal the half-written pages would
  // be taken as valid. If the first copy fails, the second is not tried.
  if (!error) std::filesystem::copy_file(path.string() + "-journal", copy.string() + "-journal", error);
  if (error) {
    cleanup();
    return std::unexpected(Error::io(error));
  }
  {
    auto writable = detail::connect(copy, detail::Access::ReadWrite);
    if (!writable) {
      cleanup();
      return std::unexpected(writable.error());
    }
    // The first read rolls the journal back.
    auto version = detail::user_version(*writable);
    // Closed before the version is examined, so both outcomes release the writable connection. The
    // read-only connection is opened after it, on a file already rolled back.
    sqlite3_close_v2(*writable);
    if (!version) {
      cleanup();
      return std::unexpected(version.error());
    }
  }
  auto db = detail::connect(copy, detail::Access::ReadOnly);
  if (db) {
    // Opening is lazy: a read makes SQLite hold the file before its name goes.
    if (auto version = detail::user_version(*db); !version) {
      sqlite3_close_v2(*db);
      cleanup();
      return std::unexpected(version.error());
    }
  }
  // Runs for a failed connect too, in which case db carries the error to the caller. On success
  // the connection already holds the file open, and its data stays readable after the name is
  // gone.
  cleanup();
  return db;
}

Result<Store> open_existing(const std::filesystem::path& path, detail::Access access,
                            std::unique_ptr<Store::Impl> impl) {
  auto db = detail::connect(path, access);
  if (!db) return std::unexpected(db.error());
  impl->db = *db;
  impl->path = path;
  impl->access = access;
  // The first read finds a hot journal; its code is gone once a failed
  // transaction has been rolled back, so it is looked at on its own.
  if (access == detail::Access::ReadOnly && !detail::user_version(impl->db) &&
      sqlite3_extended_errcode(impl->db) == SQLITE_READONLY_ROLLBACK) {
    sqlite3_close_v2(impl->db);
    // Cleared because the copy below can fail and return early, and impl must not be left holding
    // a handle that is already closed.
    impl->db = nullptr;
    auto copy = open_rolled_back_copy(path);
    if (!copy) return std::unexpected(copy.error());
    impl->db = *copy;
  }
  // The path is the original one even when the connection reads the copy. path() reports it too,
  // so callers don't see the temporary location.
  if (auto checked = check_opened(impl->db, path); !checked) return std::unexpected(checked.error());
  return Store::Impl::wrap(std::move(impl));
}

}  // namespace

Result<Store> Store::open(const std::filesystem::path& path) {
  return open_existing(path, detail::Access::ReadWrite, std::make_unique<Impl>());
}

Result<Store> Store::open_read_only(const std::filesystem::path& path) {
  return open_existing(path, detail::Access::ReadOnly, std::make_unique<Impl>());
}

// The members below are defaulted here and not in the header, because unique_ptr needs the
// complete Impl to destroy it and the header just declares that type. A moved-from Store has a
// null impl_, so it may be assigned to or destroyed but not used, not even for path().
Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

const std::filesystem::path& Store::path() const { return impl_->path; }

Result<Snapshot> Store::load() {
  sqlite3* db = impl_->db;
  // A deferred transaction takes its read lock at the first SELECT. The document row, the asset
  // list and the sync state then belong to one revision, even if another connection tries to save
  // in between.
  auto tx = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!tx) return std::unexpected(tx.error());
  auto stmt = Statement::prepare(db, "SELECT document_id, revision, json FROM document WHERE singleton = 1");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(Error::invalid("missing editor data"));
  Snapshot snapshot;
  snapshot.document_id = stmt->column_text(0);
  if (!valid_document_id(snapshot.document_id)) {
    return std::unexpected(Error::invalid("invalid document identity"));
  }
  snapshot.json = stmt->column_text(2);
  if (auto valid = detail::validate_editor_json(snapshot.json); !valid) {
    return std::unexpected(valid.error());
  }
  const std::int64_t revision = stmt->column_int(1);
  // Revisions start at 1. The test comes before the cast because -1 would otherwise become
  // 18446744073709551615.
  if (revision <= 0) return std::unexpected(Error::invalid("invalid revision"));
  snapshot.revision = static_cast<std::uint64_t>(revision);
  auto assets = detail::asset_directory(db);
  if (!assets) return std::unexpected(assets.error());
  snapshot.assets = std::move(*assets);
  auto version = detail::user_version(db);
  if (!version) return std::unexpected(version.error());
  // Version 1 files have no sync_state table, so reading it there would be an SQL error;
  // snapshot.sync stays empty instead.
  if (*version == 2) {
    auto sync = detail::read_sync_state(db);
    if (!sync) return std::unexpected(sync.error());
    snapshot.sync = std::move(*sync);
  }
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  return snapshot;
}

namespace {

// Applies the same row checks as directory_row, but tells an unknown id (missing asset) from a row
// with bad metadata or no blob (invalid asset). Errors name the id the caller asked for.
Result<AssetInfo> asset_info(sqlite3* db, std::string_view id) {
  auto stmt = Statement::prepare(db,
      "SELECT assets.id, assets.filename, assets.mime_type, assets.hash, asset_blobs.size "
      "FROM assets LEFT JOIN asset_blobs ON asset_blobs.hash = assets.hash WHERE assets.id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(1, id); !bound) return std::unexpected(bound.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(Error::missing_asset(std::string(id)));
  AssetInfo info{stmt->column_text(0), stmt->column_text(1), stmt->column_text(2),
                 stmt->column_text(3), 0};
  if (stmt->column_type(4) != SQLITE_INTEGER || stmt->column_int(4) < 0 ||
      !detail::valid_asset_row(info.id, info.filename, info.mime_type) ||
      !detail::valid_hash_text(info.hash)) {
    return std::unexpected(Error::invalid_asset(std::string(id)));
  }
  info.size = static_cast<std::uint64_t>(stmt->column_int(4));
  return info;
}

// Streams the chunks of one asset in order, checking each and the hash of
// the whole. At most one chunk is held at a time.
Result<void> stream_chunks(sqlite3* db, const AssetInfo& info, ByteWriter& out) {
  auto stmt = Statement::prepare(db, "SELECT bytes FROM asset_chunks WHERE hash = ?1 AND chunk_index = ?2");
  if (!stmt) return std::unexpected(stmt.error());
  blake3::Hasher hasher;
  // Rounds up. With a chunk size of C, 2C + 1 bytes need 3 chunks and 2C bytes need 2. Size 0
  // gives no chunks, so the loop is skipped and the final test compares against the hash of empty
  // input.
  const std::uint64_t chunks = (info.size + detail::kChunkSize - 1) / detail::kChunkSize;
  for (std::uint64_t index = 0; index < chunks; ++index) {
    (void)stmt->reset();
    if (auto b = stmt->bind(1, info.hash); !b) return std::unexpected(b.error());
    if (auto b = stmt->bind(2, static_cast<std::int64_t>(index)); !b) return std::unexpected(b.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // Each chunk must be full except the last, which holds the remainder: for 2C + 1 bytes the
    // wanted sizes are C, C and 1. The subtraction cannot go below zero, because index stays below
    // the rounded-up count.
    const std::uint64_t want = std::min(info.size - index * detail::kChunkSize, detail::kChunkSize);
    if (!*row || stmt->column_type(0) != SQLITE_BLOB || index >= (std::uint64_t{1} << 44)) {
      return std::unexpected(Error::invalid_asset(info.id));
    }
    auto bytes = stmt->column_blob(0);
    if (bytes.empty() || bytes.size() != want) return std::unexpected(Error::invalid_asset(info.id));
    hasher.update(bytes);
    // Chunks are passed on before the hash of the whole is known. A writer may thus have received
    // bytes when the result is an error, and its output counts just after success. A failing
    // writer ends the stream as an Io error.
    if (auto written = out.write(bytes); !written) return std::unexpected(Error::io(written.error()));
  }
  if (blake3::to_hex(hasher.finalize()) != info.hash) {
    return std::unexpected(Error::invalid_asset(info.id));
  }
  return {};
}

// Appends to a vector it refers to but does not own, so the vector must outlive the writer.
class MemoryWriter : public ByteWriter {
 public:
  explicit MemoryWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes) override {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return {};
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Lets verify() run the full chunk and hash checks through copy_asset without keeping the bytes.
class DiscardWriter : public ByteWriter {
 public:
  std::expected<void, std::error_code> write(std::span<const std::uint8_t>) override { return {}; }
};

}  // namespace

Result<std::vector<std::uint8_t>> Store::read_asset(std::string_view id, std::uint64_t limit) {
  auto tx = Transaction::begin(impl_->db, Transaction::Kind::Deferred);
  if (!tx) return std::unexpected(tx.error());
  auto info = asset_info(impl_->db, id);
  if (!info) return std::unexpected(info.error());
  // Compares the recorded size before memory is reserved or chunks are read, so a large asset
  // costs one row lookup. A size equal to the limit is allowed, and stream_chunks later holds the
  // data to that same size.
  if (info->size > limit) return std::unexpected(Error::asset_too_large(std::string(id)));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(info->size);
  MemoryWriter writer(bytes);
  if (auto streamed = stream_chunks(impl_->db, *info, writer); !streamed) {
    return std::unexpected(streamed.error());
  }
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  return bytes;
}

Result<AssetInfo> Store::copy_asset(std::string_view id, ByteWriter& out) {
  auto tx = Transaction::begin(impl_->db, Transaction::Kind::Deferred);
  if (!tx) return std::unexpected(tx.error());
  auto info = asset_info(impl_->db, id);
  if (!info) return std::unexpected(info.error());
  if (auto streamed = stream_chunks(impl_->db, *info, out); !streamed) {
    return std::unexpected(streamed.error());
  }
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  return info;
}

// load() and each copy_asset() run in transactions of their own, so the file can be saved by
// someone else in between.
Result<Snapshot> Store::verify() {
  auto snapshot = load();
  if (!snapshot) return snapshot;
  DiscardWriter discard;
  for (const auto& entry : snapshot->assets) {
    auto copied = copy_asset(entry.id, discard);
    if (!copied) return std::unexpected(copied.error());
    // copy_asset has already matched the bytes to the hash it read. This compares that hash and
    // size with the loaded snapshot, which catches an asset replaced after load() finished.
    if (copied->hash != entry.hash || copied->size != entry.size) {
      return std::unexpected(Error::invalid_asset(entry.id));
    }
  }
  return snapshot;
}

// One SELECT sees a consistent state by itself, so no explicit transaction is opened. The text is
// validated just as in load().
Result<std::string> Store::editor_json() {
  auto stmt = Statement::prepare(impl_->db, "SELECT json FROM document WHERE singleton = 1");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(Error::sqlite("query returned no rows"));
  std::string json = stmt->column_text(0);
  if (auto valid = detail::validate_editor_json(json); !valid) return std::unexpected(valid.error());
  return json;
}

// Gives the identity, revision and asset list without reading the editor JSON or the sync
// snapshot, which makes it lighter than load(). The transaction keeps these values on one
// revision.
Result<SaveReceipt> Store::save_receipt() {
  sqlite3* db = impl_->db;
  auto tx = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!tx) return std::unexpected(tx.error());
  auto stmt = Statement::prepare(db, "SELECT document_id, revision FROM document WHERE singleton = 1");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  const auto invalid = [] { return std::unexpected(Error::invalid("invalid document identity or revision")); };
  if (!*row) return invalid();
  SaveReceipt receipt;
  receipt.document_id = stmt->column_text(0);
  if (!valid_document_id(receipt.document_id) || stmt->column_int(1) <= 0) return invalid();
  receipt.revision = static_cast<std::uint64_t>(stmt->column_int(1));
  auto assets = detail::asset_directory(db);
  if (!assets) return std::unexpected(assets.error());
  receipt.assets = std::move(*assets);
  auto version = detail::user_version(db);
  if (!version) return std::unexpected(version.error());
  if (*version == 2) {
    auto replica = Statement::prepare(db, "SELECT replica_id FROM sync_state WHERE singleton = 1");
    if (!replica) return std::unexpected(replica.error());
    auto replica_row = replica->step();
    if (!replica_row) return std::unexpected(replica_row.error());
    // Without a sync row the replica id stays unset and the receipt still succeeds, whereas load()
    // treats the missing row as an error.
    if (*replica_row) receipt.replica_id = replica->column_text(0);
  }
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  return receipt;
}

Result<std::optional<std::pair<std::string, std::string>>> Store::marked_replica(
    std::string_view cloud_document_id, std::string_view replica_id) {
  using Marks = std::optional<std::pair<std::string, std::string>>;
  auto version = detail::user_version(impl_->db);
  if (!version) return std::unexpected(version.error());
  // Must come before the query: sync_state does not exist in version 1, so preparing the statement
  // would fail instead of giving an empty answer.
  if (*version == 1) return Marks{};
  // The json_type conditions require both marks to be JSON strings. A missing key gives NULL and a
  // number gives another type, so either one yields no row, and the texts read below are never
  // converted from something else.
  auto stmt = Statement::prepare(impl_->db,
      "SELECT json_extract(document.json, '$.replicaOrigin'), json_extract(document.json, '$.replicaFile')\n"
      "FROM document JOIN sync_state ON sync_state.singleton = document.singleton\n"
      "WHERE document.singleton = 1 AND sync_state.cloud_document_id = ?1 AND sync_state.replica_id = ?2\n"
      "AND json_type(document.json, '$.replicaOrigin') = 'text' AND json_type(document.json, '$.replicaFile') = 'text'");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, cloud_document_id); !b) return std::unexpected(b.error());
  if (auto b = stmt->bind(2, replica_id); !b) return std::unexpected(b.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // No row covers a different cloud document, a different replica and missing marks alike; the
  // caller gets an empty optional, not an error.
  if (!*row) return Marks{};
  return Marks{std::pair{stmt->column_text(0), stmt->column_text(1)}};
}

// Looks up the replica by cloud id alone and ignores the marks in the JSON. An empty optional
// means a version 1 file or a sync row for another cloud document; errors are kept for failed
// reads.
Result<std::optional<std::string>> Store::collaboration_replica(std::string_view cloud_document_id) {
  auto version = detail::user_version(impl_->db);
  if (!version) return std::unexpected(version.error());
  if (*version == 1) return std::optional<std::string>{};
  auto stmt = Statement::prepare(impl_->db,
      "SELECT replica_id FROM sync_state WHERE singleton = 1 AND cloud_document_id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, cloud_document_id); !b) return std::unexpected(b.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>{};
  return std::optional<std::string>{stmt->column_text(0)};
}

}  // namespace tsr_storage::native
