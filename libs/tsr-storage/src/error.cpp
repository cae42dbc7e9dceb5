/*
 * Checks and creates document ids, and builds the error values that the storage code returns. Each
 * factory fills in just the fields its kind needs, and the rest keep the defaults from the class
 * definition. The message is put together in display() from those fields, so callers can branch on
 * the kind without parsing text.
 */
#include "common/quote.hpp"
#include "common/uuid.hpp"
#include "tsr_storage/store.hpp"

namespace tsr_storage {

bool valid_document_id(std::string_view text) {
  // Canonical form only: any other spelling of the same UUID is refused.
  if (!common::Uuid::is_canonical(text)) return false;
  const auto id = common::Uuid::parse(text);
  // Besides version 4, the top two bits of byte 8 must be 10, the standard UUID variant. A byte of
  // 0xa3 masks to 0x80 and passes, while 0xc3 masks to 0xc0 and is refused.
  return id && id->version() == 4 && (id->bytes[8] & 0xc0) == 0x80;
}

std::string new_document_id() { return common::Uuid::new_v4().to_string(); }

namespace native {

// The constructor is private, so outside code has to go through the factories, which keep the kind
// and its fields matched.
Error::Error(ErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

// The code is stored whole instead of as text, so io_code() can still return it for comparison.
Error Error::io(std::error_code code) {
  Error e(ErrorKind::Io);
  e.io_ = code;
  return e;
}

Error Error::sqlite(std::string message) { return Error(ErrorKind::Sqlite, std::move(message)); }
Error Error::not_document() { return Error(ErrorKind::NotDocument); }

Error Error::unsupported_version(std::int64_t version) {
  Error e(ErrorKind::UnsupportedVersion);
  e.version_ = version;
  return e;
}

Error Error::invalid(std::string reason) { return Error(ErrorKind::Invalid, std::move(reason)); }

Error Error::conflict(std::uint64_t expected, std::uint64_t found) {
  Error e(ErrorKind::Conflict);
  e.expected_ = expected;
  e.found_ = found;
  return e;
}

Error Error::replaced() { return Error(ErrorKind::Replaced); }
Error Error::busy() { return Error(ErrorKind::Busy); }
Error Error::missing_asset(std::string id) { return Error(ErrorKind::MissingAsset, std::move(id)); }
Error Error::invalid_asset(std::string id) { return Error(ErrorKind::InvalidAsset, std::move(id)); }
Error Error::asset_too_large(std::string id) { return Error(ErrorKind::AssetTooLarge, std::move(id)); }

std::string Error::display() const {
  switch (kind_) {
    case ErrorKind::Io: return io_.message();
    case ErrorKind::Sqlite: return "SQLite: " + detail_;
    case ErrorKind::NotDocument: return "this SQLite file is not a Tessarine document";
    case ErrorKind::UnsupportedVersion:
      return "unsupported Tessarine document version " + std::to_string(version_);
    case ErrorKind::Invalid: return "invalid Tessarine document: " + detail_;
    case ErrorKind::Conflict:
      return "the document changed on disk (expected revision " + std::to_string(expected_) +
             ", found " + std::to_string(found_) + ")";
    case ErrorKind::Replaced: return "the file at this path was replaced with another Tessarine document";
    case ErrorKind::Busy: return "the document is busy in another session";
    case ErrorKind::MissingAsset: return "asset " + common::debug_quoted(detail_) + " does not exist";
    case ErrorKind::InvalidAsset: return "asset " + common::debug_quoted(detail_) + " has invalid metadata or bytes";
    case ErrorKind::AssetTooLarge:
      return "asset " + common::debug_quoted(detail_) + " is too large to read into memory";
  }
  // Each listed kind returns above; this is reached just for a value outside the enumeration.
  return {};
}

}  // namespace native
}  // namespace tsr_storage
