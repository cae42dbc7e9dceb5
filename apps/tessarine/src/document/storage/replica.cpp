// The installation identity and the marks that bind a working copy of a
// shared document to this installation, to one file and to an account.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "errno_text.hpp"
#include "files/files.hpp"
#include "json_object.hpp"
#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/platform.hpp"

namespace tessarine::document::storage {

namespace fs = std::filesystem;

namespace detail {

// Ties a document to this installation by a hash. The installation has a random UUID, kept in a
// file that is created when first needed; SHA-256 over that UUID and the replica id gives the
// replicaOrigin mark. Saving writes the mark into the document's JSON, and opening computes it
// again and compares. A second mark, replicaFile, is compared with a stamp of the file itself. The
// identity must therefore stay the same, since a new one would make earlier origin marks stop
// matching.
std::expected<nlohmann::json, std::string> parse_object(std::string_view json) {
  auto parsed = json_text::parse(json);
  if (!parsed) return std::unexpected(parsed.error().display());
  // Callers go on to look up and assign keys, which an array or a plain number would not support.
  if (!parsed->is_object())
    return std::unexpected(std::string("invalid type: expected a JSON object"));
  nlohmann::json object = json_text::to_nlohmann(*parsed);
  return object;
}

std::string write_object(const nlohmann::json& object) { return json_text::dump(object); }

// Answers false for a mismatch and keeps errors for checks that could not be made. The origin is
// compared first, because the file stamp is computed from it.
std::expected<bool, std::string> replica_matches(const fs::path& path, std::string_view replica_id,
                                                 const nlohmann::json& object) {
  const auto origin = object.find("replicaOrigin");
  // An unmarked document counts as matching, so copies whose marks were removed open normally.
  if (origin == object.end()) return true;
  // May create the identity file if there is none yet, so even this check can write to disk.
  auto installation = native::installation_id();
  if (!installation) return std::unexpected(installation.error());
  const auto expected = native::replica_origin(*installation, replica_id);
  if (!origin->is_string() || origin->get<std::string>() != expected) return false;
  const auto file = object.find("replicaFile");
  // With an origin but no file mark, the document is accepted at any path on this installation.
  if (file == object.end()) return true;
  auto stamp = tsr_storage::native::replica_file_stamp(path, expected);
  if (!stamp) return std::unexpected(stamp.error().display());
  return file->is_string() && file->get<std::string>() == *stamp;
}

}  // namespace detail

// An absent or null account means unbound and gives nullopt. A value that isn't text, or isn't a
// UUID, is an error, so a damaged binding isn't mistaken for none.
std::expected<std::optional<common::Uuid>, std::string> replica_account(std::string_view json) {
  auto object = detail::parse_object(json);
  if (!object) return std::unexpected(object.error());
  const auto account = object->find("replicaAccount");
  if (account == object->end() || account->is_null()) return std::nullopt;
  if (!account->is_string())
    return std::unexpected(std::string("invalid type: expected a UUID text for `replicaAccount`"));
  auto uuid = common::Uuid::parse(account->get<std::string>());
  if (!uuid)
    return std::unexpected("invalid UUID `" + account->get<std::string>() +
                           "` for `replicaAccount`");
  return uuid;
}

// Returns new JSON text and leaves the input alone. An earlier account is overwritten and the
// other keys are kept.
std::expected<std::string, std::string> bind_replica_account(std::string_view json,
                                                             const common::Uuid& account) {
  auto object = detail::parse_object(json);
  if (!object) return std::unexpected(object.error());
  (*object)["replicaAccount"] = account.to_string();
  return detail::write_object(*object);
}

}  // namespace tessarine::document::storage

namespace tessarine::document::storage::native {

namespace fs = std::filesystem;

namespace {

using storage::detail::errno_text;

// Missing stands for ENOENT alone. It is the one failure after which installation_id_in may create
// a new identity.
enum class ReadFailure { Missing, Other };
struct ReadError {
  ReadFailure failure;
  std::string text;
};

std::expected<std::string, ReadError> read_text(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(
        ReadError{errno == ENOENT ? ReadFailure::Missing : ReadFailure::Other, errno_text(errno)});
  std::string out;
  char buffer[4096];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may change errno.
      const int code = errno;
      ::close(fd);
      return std::unexpected(ReadError{ReadFailure::Other, errno_text(code)});
    }
    if (n == 0) break;
    // A file of exactly 4096 bytes doesn't pass the limit, so one more read follows; the text can
    // thus reach 8192 bytes before the loop stops. It is still returned as a success, and
    // parse_identity decides on it.
    out.append(buffer, static_cast<std::size_t>(n));
    // An identity is one line; anything far longer is not one.
    if (out.size() > 4096) break;
  }
  ::close(fd);
  return out;
}

// Trims surrounding whitespace, since the file is written with a newline. For a 36-character UUID
// and '\n', first is 0 and last is 35, so 36 characters are parsed. A blank file is an error and
// is not replaced.
std::expected<common::Uuid, std::string> parse_identity(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return std::unexpected(std::string(kInvalidInstallation));
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  auto uuid = common::Uuid::parse(text.substr(first, last - first + 1));
  if (!uuid) return std::unexpected(std::string(kInvalidInstallation));
  return *uuid;
}

}  // namespace

std::expected<common::Uuid, std::string> installation_id() {
  auto folder = platform::native::shared_documents_directory();
  if (!folder) return std::unexpected(folder.error());
  return installation_id_in(*folder);
}

// Returns the stored identity, or creates it once. Processes that start together end up with the
// same one, because the file is published without replacing and the loser reads the winner's.
std::expected<common::Uuid, std::string> installation_id_in(const fs::path& folder) {
  const auto path = folder / "installation-id";
  auto text = read_text(path);
  if (text) return parse_identity(*text);
  // A file that exists but can't be read must not lead to a new identity, or working copies marked
  // earlier would no longer match.
  if (text.error().failure != ReadFailure::Missing) return std::unexpected(text.error().text);

  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  // Created in the same folder so that it can be moved into place within one file system.
  auto temp = files::TempFile::create_in(folder, ".installation-id-", ".tmp");
  if (!temp) return std::unexpected(temp.error().message());
  const auto id = common::Uuid::new_v4();
  {
    std::ofstream out(temp->path(), std::ios::binary | std::ios::trunc);
    out << id.to_string() << '\n';
    // Buffered output may fail only when flushed, so the stream is tested after this.
    out.flush();
    if (!out) return std::unexpected(std::string("could not write ") + temp->path().string());
  }
  // The contents are synced before the final name appears, so a crash should not leave an empty or
  // partial identity under that name.
  if (auto synced = files::sync_file(temp->path()); !synced)
    return std::unexpected(synced.error().message());
  auto moved = temp->persist(path, files::Replace::No);
  // The folder sync is best effort: the file is already in place, so its result is ignored.
  if (moved) {
    (void)files::sync_folder(folder);
    return id;
  }
  if (moved.error() != std::errc::file_exists) return std::unexpected(moved.error().message());
  // Another process was faster: its identity wins.
  auto again = read_text(path);
  if (!again) return std::unexpected(again.error().text);
  return parse_identity(*again);
}

// Hashes the raw UUID bytes followed by the replica id. The UUID part has a fixed length, so two
// different pairs can't run together into the same input. The 32-byte digest becomes 64 lowercase
// hex digits.
std::string replica_origin(const common::Uuid& installation, std::string_view replica_id) {
  std::string input(reinterpret_cast<const char*>(installation.bytes.data()),
                    installation.bytes.size());
  input.append(replica_id);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: 0xa7 gives 10, written 'a', then 7, written '7'.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

// Sets replicaOrigin for this installation, replacing any earlier value. It does not touch
// replicaFile.
std::expected<std::string, std::string> shared_metadata(std::string_view json,
                                                        const tsr_storage::SyncState& sync) {
  auto object = storage::detail::parse_object(json);
  if (!object) return std::unexpected(object.error());
  auto installation = installation_id();
  if (!installation) return std::unexpected(installation.error());
  (*object)["replicaOrigin"] = replica_origin(*installation, sync.replica_id);
  return storage::detail::write_object(*object);
}

std::expected<bool, std::string> replica_matches_installation(const fs::path& path,
                                                              std::string_view replica_id,
                                                              std::string_view object_json) {
  auto object = storage::detail::parse_object(object_json);
  if (!object) return std::unexpected(object.error());
  return storage::detail::replica_matches(path, replica_id, *object);
}

std::expected<bool, std::string> is_local_working_copy(const fs::path& path,
                                                       std::string_view replica_id,
                                                       std::string_view json) {
  return replica_matches_installation(path, replica_id, json);
}

// Stricter than replica_matches: a file for which the store returns no marks gives false here, not
// true. It asks the store for the two marks directly instead of loading the document.
std::expected<bool, std::string> is_marked_working_copy(const fs::path& path,
                                                        std::string_view cloud_document_id,
                                                        std::string_view replica_id) {
  auto store = tsr_storage::native::Store::open_read_only(path);
  if (!store) return std::unexpected(store.error().display());
  auto marked = store->marked_replica(cloud_document_id, replica_id);
  if (!marked) return std::unexpected(marked.error().display());
  if (!*marked) return false;
  auto installation = installation_id();
  if (!installation) return std::unexpected(installation.error());
  // The first dereference opens the expected, the second the optional; both were checked above.
  const auto& [origin, file] = **marked;
  if (origin != replica_origin(*installation, replica_id)) return false;
  auto stamp = tsr_storage::native::replica_file_stamp(path, origin);
  if (!stamp) return std::unexpected(stamp.error().display());
  return *stamp == file;
}

// Gives the notice just when a managed edition opened a managed file in place of an unmanaged one.
// Opening a document that is already managed gives nullopt.
std::optional<std::string> imported_copy(const std::optional<fs::path>& requested,
                                         const std::optional<fs::path>& opened) {
  if (!requested || !opened || !edition::managed_documents()) return std::nullopt;
  if (*requested == *opened) return std::nullopt;
  if (!edition::is_managed(*opened) || edition::is_managed(*requested)) return std::nullopt;
  return "Imported a copy of " + file_name(*requested) +
         " into Tessarine. The original is unchanged; use File ▸ Export Tessarine Copy to share "
         "it.";
}

}  // namespace tessarine::document::storage::native
