// A document's media bookkeeping as its studio carries it: the file the
// stored media belong to, media added since the last save (in memory, at a
// path, or in a private temporary copy), the names in-memory pictures came
// with, the two change counters and the saved agent conversations. Nothing
// here touches the disk; `storage/native.hpp` does the file work.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tessarine/agent/session/conversations.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_storage/store.hpp"

namespace deck_runtime::live_sources {
class MediaRequest;
}
namespace tessarine::platform {
struct Picked;
}

namespace tessarine::document::storage {

// An asset row of the document file.
using AssetInfo = tsr_storage::AssetInfo;
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Pictures read into memory, stored or picked, stay within this size.
inline constexpr std::uint64_t kPictureLimit = std::uint64_t{128} << 20;

// The MIME type of a file name's extension (ASCII case ignored);
// "application/octet-stream" for anything the table does not know.
std::string_view media_type(std::string_view name);
// A picture is an asset whose MIME type begins with "image/".
bool is_picture_type(std::string_view mime_type);

// A temporary file of ours, removed when the last handle lets go of it.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Where a waiting input's bytes are.
struct Source {
  struct Bytes {
    SharedBytes bytes;
    friend bool operator==(const Bytes&, const Bytes&) = default;
  };
  struct File {
    std::filesystem::path path;
    friend bool operator==(const File&, const File&) = default;
  };
  struct Temporary {
    std::shared_ptr<const TemporaryFile> file;
    friend bool operator==(const Temporary&, const Temporary&) = default;
  };
  std::variant<Bytes, File, Temporary> value;
  friend bool operator==(const Source&, const Source&) = default;
};

// A media item waiting to be stored with the next save. Copies share the
// bytes or the temporary file.
struct Input {
  std::string id;
  std::string filename;
  std::string mime_type;
  Source source;
  friend bool operator==(const Input&, const Input&) = default;
};

// The deck's private agent conversations ("agentConversations"); their
// revision is the change counter the unsaved state compares.
using Conversations = agent::session::conversations::Conversations;

// The path's last component, invalid UTF-8 replaced; empty when it ends in
// "." or ".." or is a root.
std::string file_name(const std::filesystem::path& path);

// A new media id: "asset:" and a fresh lower-case UUID (42 characters).
std::string new_media_id();

struct DocumentMedia {
  std::optional<std::string> path;
  std::optional<std::string> document_id;
  std::uint64_t revision = 0;
  std::map<std::string, AssetInfo> stored;
  std::map<std::string, Input> pending;
  std::map<std::string, std::string> picture_names;
  std::uint64_t changes = 0;
  std::uint64_t saved_changes = 0;
  std::set<std::string> posters_to_refresh;
  std::set<std::string> failed_pictures;
  Conversations conversations;
  friend bool operator==(const DocumentMedia&, const DocumentMedia&) = default;

  // Adds a pending input under a new id, typed by the name; `changes` is
  // not raised.
  std::string insert(std::string_view filename, Source source);
  std::string insert_bytes(std::string_view filename, std::vector<std::uint8_t> bytes);
  // A picked file through a private import copy, else its delivered bytes;
  // "Could not read {}" with its name when it has neither.
  std::expected<std::string, std::string> insert_file(const platform::Picked& picked);
  // A download: ignored when the id is stored or pending already.
  void insert_download(Input input);
  // Takes over a file an older document named by path, under the old id,
  // through an import copy; nothing changes when the copy fails.
  std::expected<void, std::string> remember_linked(const std::string& id,
                                                   const std::filesystem::path& file);
  // The first name of a picture wins.
  void remember_picture(const std::string& id, std::string filename);
  // A completed save: the file's identity and its stored media as read
  // back; pending inputs the save wrote leave `pending`.
  void acknowledge(std::string file, std::string document_id, std::uint64_t revision,
                   std::span<const AssetInfo> assets, std::uint64_t saved);

  // The stored name, the pending name, the remembered picture name, else
  // the id itself.
  std::string name(std::string_view id) const;
  bool owns(std::string_view id) const;
  std::optional<std::string> asset_type(std::string_view id) const;
  std::optional<Input> pending_asset(std::string_view id) const;
  // Stored pictures, then pending ones, each in id order.
  std::vector<std::string> stored_pictures() const;
  // Stored, then pending, then remembered ids; an id may repeat.
  std::vector<std::string> asset_ids() const;
  // Pending: the session key of the id; stored: its content hash.
  std::optional<std::string> poster_version(std::string_view id,
                                            tsr_document_session::SessionId session) const;
  // A stored or pending video (or model) as a request the slide runtime
  // locates on its I/O pool: a staged copy of a stored one, the file of a
  // pending one; it carries the poster version and asks for posters. None
  // for anything else.
  std::optional<deck_runtime::live_sources::MediaRequest> video(std::string_view id,
                                                                tsr_document_session::SessionId session) const;
  void refresh_poster(const std::string& id);
  void poster_refreshed(const std::string& id);
  void posters_changed() { ++changes; }
  bool unsaved_media() const { return changes != saved_changes; }
};

// "SessionId(7):text".
std::string session_key(tsr_document_session::SessionId session, std::string_view text);

// The stored map of an asset list, keyed by id.
std::map<std::string, AssetInfo> index(std::span<const AssetInfo> assets);

}  // namespace tessarine::document::storage
