#include "sqlite.hpp"

namespace tsr_storage::native::detail {

namespace {
constexpr int kLengthLimit = 16 * 1024 * 1024 + 1024;
constexpr int kBusyTimeoutMs = 2000;
}  // namespace

Error sqlite_error(sqlite3* db) { return Error::sqlite(db ? sqlite3_errmsg(db) : "out of memory"); }

Error sqlite_error(sqlite3* db, int rc) {
  if (db && sqlite3_errcode(db) == rc) return sqlite_error(db);
  return Error::sqlite(sqlite3_errstr(rc));
}

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(sqlite_error(db, rc));
  }
  return Statement(stmt);
}

Result<void> Statement::bind(int index, std::string_view text) {
  int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(sqlite3_db_handle(stmt_), rc));
  return {};
}

Result<void> Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(sqlite3_db_handle(stmt_), rc));
  return {};
}

Result<void> Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob is still a blob, not NULL.
  static const std::uint8_t empty = 0;
  const void* data = bytes.empty() ? &empty : bytes.data();
  int rc = sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(sqlite3_db_handle(stmt_), rc));
  return {};
}

Result<void> Statement::bind_null(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(sqlite3_db_handle(stmt_), rc));
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(sqlite_error(sqlite3_db_handle(stmt_), rc));
}

Result<void> Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  return {};
}

std::string Statement::column_text(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::span<const std::uint8_t> Statement::column_blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (!data) return {};
  return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
}

Result<void> exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db, rc));
  return {};
}

Result<Transaction> Transaction::begin(sqlite3* db, Kind kind) {
  auto begun = exec(db, kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  if (!begun) return std::unexpected(begun.error());
  return Transaction(db);
}

Transaction::~Transaction() {
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Result<void> Transaction::commit() {
  auto done = exec(db_, "COMMIT");
  if (!done) return done;
  db_ = nullptr;
  return {};
}

Result<sqlite3*> connect(const std::filesystem::path& path, Access access) {
  const std::string name = path.string();
  if (name.find('\0') != std::string::npos) {
    return std::unexpected(Error::sqlite("the path cannot be handed to SQLite"));
  }
  int flags = SQLITE_OPEN_NOMUTEX |
              (access == Access::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error error = sqlite_error(db, rc);
    sqlite3_close(db);
    return std::unexpected(error);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kLengthLimit);
  auto configured = exec(db, "PRAGMA foreign_keys = true");
  if (configured && access == Access::ReadWrite) configured = exec(db, "PRAGMA synchronous = EXTRA");
  if (!configured) {
    sqlite3_close(db);
    return std::unexpected(configured.error());
  }
  return db;
}

Result<std::int64_t> pragma_int(sqlite3* db, const char* sql) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(Error::sqlite("no result"));
  return stmt->column_int(0);
}

}  // namespace tsr_storage::native::detail
