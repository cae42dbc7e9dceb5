#include "common/uuid.hpp"
#include "tsr_storage/store.hpp"

namespace tsr_storage {

namespace {

// The id quoted and escaped as a debug form would show it, so control
// characters in an asset id cannot garble the message.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static constexpr char kDigits[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 16) out.push_back(kDigits[c >> 4]);
          out.push_back(kDigits[c & 15]);
          out += "}";
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace

bool valid_document_id(std::string_view text) {
  // Canonical form only: any other spelling of the same UUID is refused.
  if (!common::Uuid::is_canonical(text)) return false;
  const auto id = common::Uuid::parse(text);
  return id && id->version() == 4 && (id->bytes[8] & 0xc0) == 0x80;
}

std::string new_document_id() { return common::Uuid::new_v4().to_string(); }

namespace native {

Error Error::io(std::error_code code) {
  Error e;
  e.kind_ = ErrorKind::Io;
  e.io_ = code;
  return e;
}

Error Error::sqlite(std::string message) {
  Error e;
  e.kind_ = ErrorKind::Sqlite;
  e.detail_ = std::move(message);
  return e;
}

Error Error::not_document() {
  Error e;
  e.kind_ = ErrorKind::NotDocument;
  return e;
}

Error Error::unsupported_version(std::int64_t version) {
  Error e;
  e.kind_ = ErrorKind::UnsupportedVersion;
  e.version_ = version;
  return e;
}

Error Error::invalid(std::string reason) {
  Error e;
  e.kind_ = ErrorKind::Invalid;
  e.detail_ = std::move(reason);
  return e;
}

Error Error::conflict(std::uint64_t expected, std::uint64_t found) {
  Error e;
  e.kind_ = ErrorKind::Conflict;
  e.expected_ = expected;
  e.found_ = found;
  return e;
}

Error Error::replaced() {
  Error e;
  e.kind_ = ErrorKind::Replaced;
  return e;
}

Error Error::busy() {
  Error e;
  e.kind_ = ErrorKind::Busy;
  return e;
}

Error Error::missing_asset(std::string id) {
  Error e;
  e.kind_ = ErrorKind::MissingAsset;
  e.detail_ = std::move(id);
  return e;
}

Error Error::invalid_asset(std::string id) {
  Error e;
  e.kind_ = ErrorKind::InvalidAsset;
  e.detail_ = std::move(id);
  return e;
}

Error Error::asset_too_large(std::string id) {
  Error e;
  e.kind_ = ErrorKind::AssetTooLarge;
  e.detail_ = std::move(id);
  return e;
}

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
    case ErrorKind::MissingAsset: return "asset " + debug_quoted(detail_) + " does not exist";
    case ErrorKind::InvalidAsset: return "asset " + debug_quoted(detail_) + " has invalid metadata or bytes";
    case ErrorKind::AssetTooLarge:
      return "asset " + debug_quoted(detail_) + " is too large to read into memory";
  }
  return {};
}

}  // namespace native
}  // namespace tsr_storage
