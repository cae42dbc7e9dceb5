// The application side of the document store that touches the disk:
// opening a document file (SQLite, or an older plain-JSON document with its
// media), saving one and proving the save by its receipt, the installation
// identity and the working-copy marks, the private folder of import copies
// and staged videos, and reading pictures. Every failure is one text the
// caller frames ("Open failed: {}: {}", "Save failed: {}").
//
// Runs on worker threads; nothing here touches shared application state
// except the process-wide registry of staged videos.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/uuid.hpp"
#include "tessarine/document/storage.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tsr_storage/store.hpp"

namespace tessarine::document::storage::native {

// Older documents are plain JSON of at most this many bytes.
inline constexpr std::uint64_t kLegacyLimit = std::uint64_t{512} << 20;

inline constexpr std::string_view kLegacyTooLarge = "Legacy JSON documents are limited to 512 MiB";
inline constexpr std::string_view kChangedDuringSave =
    "The presentation changed on disk during Save. Reopen it before editing further.";
inline constexpr std::string_view kCopyLostReplica = "The saved copy lost its replica identity";
inline constexpr std::string_view kInvalidInstallation = "Invalid Tessarine installation identity";
inline constexpr std::string_view kPictureTooLarge = "Picture exceeds the 128 MiB limit";
inline constexpr std::string_view kVideoChanged =
    "The saved video changed on disk. Reopen the presentation to load it.";

// A file path into a loaded document: a SQLite document (the header, or
// the extension "tessarine" in any case) or an older JSON one.
std::expected<Loaded, std::string> open(const std::filesystem::path& path);
// The SQLite half: read-write, else read-only; the working-copy check; an
// imported copy for a working copy that is not this installation's.
std::expected<Loaded, std::string> open_sqlite(const std::filesystem::path& path);
// A shared document's working copy opened for the open flow: never copied
// (another installation's or another file's copy is refused with
// `kNotOriginal`), and checked against the access when there is one.
std::expected<Loaded, std::string> open_invite(const std::filesystem::path& path,
                                               const std::optional<sync::open::InviteAccess>& access);
inline constexpr std::string_view kNotOriginal =
    "This invite does not point to the original shared working copy.";

// What a completed save wrote.
struct Saved {
  std::filesystem::path path;
  std::string document_id;
  std::vector<AssetInfo> assets;
  std::shared_ptr<const tsr_sync_ui::online::Checkpoint> checkpoint;  // none for a copy to another file
  std::optional<std::string> replica_id;  // a shared document copied elsewhere
  std::uint64_t revision = 0;
};

// The opened file of a document: its path and document id.
struct OpenedFile {
  std::filesystem::path path;
  std::string document_id;
};

enum class Replace { No, Yes };

tsr_storage::native::AssetInput asset_input(const Input& input);

namespace detail {
// A test hook for this thread: runs after a save wrote its file and before
// the receipt is read, as another writer might.
void set_save_written_hook(std::function<void(const std::filesystem::path&)> hook);
}  // namespace detail

// Writes the save data: a new file, a copy (Save As) or in place, then
// proves it by the file's save receipt.
std::expected<Saved, std::string> save(const std::filesystem::path& target,
                                       const std::optional<OpenedFile>& opened,
                                       std::uint64_t revision, const SaveData& data,
                                       Replace replace);

namespace detail {
// A test hook for this thread: runs after an export copy was written to its
// staging file and before that file is verified.
void set_export_written_hook(std::function<void(const std::filesystem::path&)> hook);
}  // namespace detail

// A complete copy of the document at `destination`: built from the save
// data in a staging file (the working-copy marks left out, a fresh identity
// for a saved document, no cloud document for one never saved), verified
// by reading every asset back, then moved into place (replacing only with
// `replace`). The staging file never outlives the call.
std::expected<void, std::string> export_copy(const std::optional<OpenedFile>& opened,
                                             std::uint64_t revision, const SaveData& data,
                                             const std::filesystem::path& destination,
                                             Replace replace);

// "installation-id" in the shared-documents folder, made once (a fresh
// UUID and a line feed, moved into place without replacing), read at every
// call.
std::expected<common::Uuid, std::string> installation_id();
std::expected<common::Uuid, std::string> installation_id_in(const std::filesystem::path& folder);
// SHA-256 of the UUID's 16 bytes and the replica id, in lower-case hex.
std::string replica_origin(const common::Uuid& installation, std::string_view replica_id);
// The editor JSON with "replicaOrigin" of this installation for the state's
// replica.
std::expected<std::string, std::string> shared_metadata(std::string_view json,
                                                        const tsr_storage::SyncState& sync);
// Whether the working copy in the file is this installation's and this
// file's; `object_json` is the editor JSON object.
std::expected<bool, std::string> replica_matches_installation(const std::filesystem::path& path,
                                                              std::string_view replica_id,
                                                              std::string_view object_json);
std::expected<bool, std::string> is_local_working_copy(const std::filesystem::path& path,
                                                       std::string_view replica_id,
                                                       std::string_view json);
std::expected<bool, std::string> is_marked_working_copy(const std::filesystem::path& path,
                                                        std::string_view cloud_document_id,
                                                        std::string_view replica_id);

// The managed-documents notice when an opened copy stands in for the file
// that was asked for.
std::optional<std::string> imported_copy(const std::optional<std::filesystem::path>& requested,
                                         const std::optional<std::filesystem::path>& opened);

// The per-user private folder of import copies and staged videos:
// "$XDG_RUNTIME_DIR/tessarine", else "tessarine-{uid}" in the temporary
// folder; made 0700, refused unless it is our own folder (not a link).
std::expected<std::filesystem::path, std::string> private_folder();
// "." and the extension when it is 1 to 10 ASCII letters or digits, else "".
std::string media_suffix(const std::filesystem::path& name);

// A private copy of a picked file in "Tessarine Imports".
std::expected<Source, std::string> import_copy(const std::filesystem::path& path);

// A staged copy of a stored video, shared by every player of its content.
// It holds its registry slot, so the slot lives exactly as long as the copy.
class TemporaryMedia {
 public:
  TemporaryMedia(std::filesystem::path path, std::shared_ptr<void> slot)
      : file_(std::move(path)), slot_(std::move(slot)) {}
  const std::filesystem::path& path() const { return file_.path(); }

 private:
  TemporaryFile file_;
  std::shared_ptr<void> slot_;
};
std::expected<std::shared_ptr<const TemporaryMedia>, std::string> stage(
    const std::filesystem::path& document, const AssetInfo& asset);

// A stored picture's bytes, within the picture limit.
std::expected<std::vector<std::uint8_t>, std::string> read_picture(
    const std::filesystem::path& document, std::string_view id);
// A whole file of at most 128 MiB.
std::expected<std::vector<std::uint8_t>, std::string> read_picture_file(
    const std::filesystem::path& path);

// The folder a document lies in; "." when its path names none.
std::filesystem::path document_folder(const std::filesystem::path& document);
// Where an older document's media named `name` may lie: the document's
// folder, its "assets" folder and the asset root, in that order. Only a
// regular file that stays inside its folder once links are resolved counts.
std::optional<std::filesystem::path> legacy_media_file(const std::filesystem::path& document,
                                                       std::string_view name);
// Takes over the pictures and videos an older document names beside it as
// pending media, with a warning for each one missing or refused.
void resolve_legacy_media(Loaded& loaded, const std::filesystem::path& document);

}  // namespace tessarine::document::storage::native
