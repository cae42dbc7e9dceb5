// An opened document on its way into a window (`Loaded`, installed on the
// main thread), the data a save captures on the main thread (`SaveData`,
// written on a worker by `native::save`), and the media questions both ask:
// which assets the deck references, which pictures it needs and how one is
// read.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/uuid.hpp"
#include "deck_sources/media.hpp"
#include "tessarine/document/storage.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/props.hpp"
#include "tessarine/sync/open/invite.hpp"
#include "tsr_storage/store.hpp"

namespace tsr_sync_ui::online {
struct Checkpoint;
}

namespace tsr_document_session::document {
struct EditorDocument;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::sync {
class Sync;
}

namespace tessarine::document::storage {

struct Loaded {
  tsr_blocks::Editor editor;
  tsr_model::props::Props props;
  // The collaboration state restored from the file's row, if it has one.
  std::unique_ptr<sync::Sync> sync;
  DocumentMedia media;
  std::vector<std::string> warnings;
  tsr_model::file::Assets assets;
  bool modified = false;

  Loaded(tsr_blocks::Editor editor, tsr_model::props::Props props, tsr_model::file::Assets assets);
  Loaded(Loaded&&) noexcept;
  Loaded& operator=(Loaded&&) noexcept;
  ~Loaded();

  // A stored document's snapshot: the envelope (no inline pictures), the
  // stored media, the conversations and the collaboration state restored
  // from its row (the editor rebuilt from it when they differ).
  static std::expected<Loaded, std::string> read_snapshot(const std::filesystem::path& path,
                                                          const tsr_storage::Snapshot& snapshot);
  // The same for a prepared working copy: the access is applied to a copy
  // of the snapshot first (its sentence refuses the open), and a snapshot
  // it changed opens as modified, so the role and account get saved.
  static std::expected<Loaded, std::string> from_invite_snapshot(const std::filesystem::path& path,
                                                                 const tsr_storage::Snapshot& snapshot,
                                                                 const sync::open::InviteAccess& access);
  // An older plain-JSON document (inline pictures allowed).
  static std::expected<Loaded, std::string> from_legacy(std::string_view text);

  // Moves the document into the window: both revisions pass the loaded and
  // the window's values, a fresh session, the saved mark set (or one
  // revision more when `modified`). Answers the warnings.
  std::vector<std::string> install(tsr_blocks::Editor& window_editor, state::Studio& studio) &&;
};

// What a save writes, captured on the main thread.
struct SaveData {
  std::string json;
  std::vector<Input> inputs;
  std::optional<tsr_storage::SyncState> sync;
  // The relay's confirmed version this save writes, when clean; shared so
  // the collaboration headers stay out of here.
  std::shared_ptr<const tsr_sync_ui::online::Checkpoint> checkpoint;
  bool shared() const { return sync && !sync->cloud_document_id.empty(); }
};

// Every asset id the saved file must hold, sorted.
std::set<std::string> referenced_media(const tsr_blocks::Editor& editor,
                                       const state::Studio& studio);
// Flushes the document into its collaboration state (made first when it
// has none) for the row it stores.
std::expected<SaveData, std::string> prepare(tsr_blocks::Editor& editor, state::Studio& studio);

// The picture ids the deck needs that the document stores (within the
// picture limit) or holds pending.
std::set<std::string> picture_ids(const tsr_blocks::Editor& editor, const state::Studio& studio);
// Some picture of `picture_ids` is neither read nor failed.
bool pictures_pending(const tsr_blocks::Editor& editor, const state::Studio& studio);

// One picture's read, built on the main thread and run on a worker.
struct PictureRead {
  std::string id;
  std::string document;
  std::optional<Input> pending;
  std::expected<std::vector<std::uint8_t>, std::string> run() const;
};
PictureRead read_picture(std::string id, std::string document, std::optional<Input> pending);

// The first reason the deck cannot be exported as a copy that holds all
// its media: a video, 3D object or picture it shows only by a local path
// outside the document. Reads the derived deck as it stands.
std::optional<std::string> portability(const tsr_blocks::Editor& editor, const state::Studio& studio);

// "replicaAccount" of the editor JSON: none when absent; the parser's text
// when it is not a UUID.
std::expected<std::optional<common::Uuid>, std::string> replica_account(std::string_view json);
std::expected<std::string, std::string> bind_replica_account(std::string_view json,
                                                             const common::Uuid& account);

// A pending video as a file a player can open: its path, its import copy,
// or its bytes written to a private temporary file the location keeps.
std::expected<deck_sources::MediaLocation, std::string> picked_video_location(
    const Input& input, std::string_view version);

}  // namespace tessarine::document::storage
