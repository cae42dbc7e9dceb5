// Thin RAII over the SQLite C interface, for the store's own use.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tsr_storage/store.hpp"

namespace tsr_storage::native::detail {

Error sqlite_error(sqlite3* db);
Error sqlite_error(sqlite3* db, int rc);

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept {
    std::swap(stmt_, other.stmt_);
    return *this;
  }
  ~Statement() { sqlite3_finalize(stmt_); }

  static Result<Statement> prepare(sqlite3* db, std::string_view sql);

  Result<void> bind(int index, std::string_view text);
  Result<void> bind(int index, std::int64_t value);
  Result<void> bind_blob(int index, std::span<const std::uint8_t> bytes);
  Result<void> bind_null(int index);
  // true while a row is available.
  Result<bool> step();
  Result<void> reset();

  int column_type(int column) const { return sqlite3_column_type(stmt_, column); }
  std::int64_t column_int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string column_text(int column) const;
  std::span<const std::uint8_t> column_blob(int column) const;

 private:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_ = nullptr;
};

Result<void> exec(sqlite3* db, const char* sql);

// Rolls back on destruction unless committed.
class Transaction {
 public:
  enum class Kind { Deferred, Immediate };
  static Result<Transaction> begin(sqlite3* db, Kind kind);
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<void> commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// Raises SQLITE_LIMIT_LENGTH for the statements that carry the snapshot,
// restoring the previous limit on every path.
class LengthLimitRaised {
 public:
  explicit LengthLimitRaised(sqlite3* db)
      : db_(db), previous_(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 2147483647)) {}
  ~LengthLimitRaised() { sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, previous_); }
  LengthLimitRaised(const LengthLimitRaised&) = delete;
  LengthLimitRaised& operator=(const LengthLimitRaised&) = delete;

 private:
  sqlite3* db_;
  int previous_;
};

enum class Access { ReadOnly, ReadWrite };

// Opens an existing file (never creates one) in multi-thread mode and
// configures the connection the same way for every document.
Result<sqlite3*> connect(const std::filesystem::path& path, Access access);

Result<std::int64_t> pragma_int(sqlite3* db, const char* sql);

}  // namespace tsr_storage::native::detail
