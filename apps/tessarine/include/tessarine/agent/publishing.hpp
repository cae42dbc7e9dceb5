// Publishing a deck to the Vandrel viewer: the audience-only snapshot of a
// deck (a slide per build position, hidden layers and names gone, an upload
// list instead of the deck's asset list), the media bytes prepared off the
// main thread, the publication remembered per document file in the
// keyring, the request task (status recovery, uploads, publish, revoke)
// and the frame system that takes File › Share's three commands.
//
// The viewer link carries a view token in its fragment; only the token's
// SHA-256 ever reaches the service, and the token is never logged.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "ecs/ecs.hpp"
#include "net/channel.hpp"
#include "net/task.hpp"
#include "tessarine/document/storage.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/publication.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_document_session/session.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::engine {
class Engine;
}
namespace tsr_deck {
struct Converted;
}
namespace deck_runtime::assets {
struct ResolvedSlideImages;
}

namespace tessarine::agent::publishing {

namespace storage = tessarine::document::storage;

// ---- Texts the user sees

inline constexpr std::string_view kBusy = "A sharing request is already in progress.";
inline constexpr std::string_view kNoCloud = "Vandrel Cloud is unavailable.";
inline constexpr std::string_view kSignIn = "Sign in under Settings \u2192 Account to share a presentation.";
inline constexpr std::string_view kNoViewer = "This build has no Vandrel viewer address.";
inline constexpr std::string_view kContacting = "Contacting Vandrel Cloud\u2026";
inline constexpr std::string_view kStopped = "Sharing stopped.";
inline constexpr std::string_view kCopied = "Viewer link copied.";
inline constexpr std::string_view kUnsaved = "Save the presentation as a Tessarine file before sharing.";
inline constexpr std::string_view kFileGone = "Save the file before sharing it.";
inline constexpr std::string_view kUnreadableBinding = "Could not read the document's sharing settings";
inline constexpr std::string_view kForeignRevision =
    "Another session changed the publication. Save a separate copy to publish a new link.";
inline constexpr std::string_view kInvalidRevision = "Invalid publication revision";
inline constexpr std::string_view kInvalidState = "Invalid publication state";
inline constexpr std::string_view kNeverPublished = "Publish this presentation first.";
inline constexpr std::string_view kNotShared = "This presentation is not shared.";
inline constexpr std::string_view kMissingUpload = "Missing media upload URL";
inline constexpr std::string_view kNoResponse = "connection interrupted";
inline constexpr std::string_view kScripts =
    "This deck uses active scripts. Shared playback currently supports scripted content exported as video.";
inline constexpr std::string_view kMissingCue = "Missing cue slide";
inline constexpr std::string_view kNoSlides = "There are no playable slides.";
inline constexpr std::string_view kMissingMedia = "A referenced media file is missing";
inline constexpr std::string_view kTaskEnded = "The sharing task ended unexpectedly.";

// ---- The snapshot

// Exactly the bytes that will be sent: in memory, or an open file read
// from its first byte (kept alive by whatever owns the file).
struct Transfer {
  std::string digest;  // lower-case hexadecimal SHA-256
  std::uint64_t size = 0;
  struct Body {
    storage::SharedBytes bytes;
    std::shared_ptr<std::FILE> file;
    std::shared_ptr<const void> keep;  // a staged copy the open file came from
  } body;
};

// Where an asset's bytes come from.
struct Bytes {
  struct Memory {
    storage::SharedBytes bytes;
  };
  struct File {
    std::filesystem::path path;
  };
  struct Temporary {
    std::shared_ptr<const storage::TemporaryFile> file;
  };
  struct InDocument {
    std::filesystem::path document;
    storage::AssetInfo asset;
  };
  std::variant<Memory, File, Temporary, InDocument> value;

  // Blocks (file reads, hashing): the cloud runtime's blocking pool only.
  static std::expected<Transfer, std::string> prepare(Bytes bytes);
};

struct Upload {
  deck_model::AssetId id;
  std::string kind;  // "video", "image", "svg", "hdr" or "cube"
  std::string media_type;
  Bytes bytes;
};

struct Job {
  publication::Manifest manifest;
  std::vector<Upload> uploads;  // ascending asset id
};

// The kind text of a picture's file name: "cube", "svg", "hdr", else "image".
std::string picture_kind(std::string_view filename);

// Invisible layers (with what they hold) and poster-only videos without a
// poster go; poster-only videos with one become their poster; every name
// is emptied, at every depth.
void audience_layers(std::vector<deck_model::Layer>& layers);

// Scripts and keyframes checked, then the export made into the job.
std::expected<Job, std::string> snapshot(state::Studio& studio, const tsr_blocks::Editor& editor,
                                         engine::Engine& engine, deck_runtime::assets::ResolvedSlideImages& images);
// The export's part: a slide per build position, the cameras the cues use,
// and the upload list of every asset the published slides reference.
std::expected<Job, std::string> from_export(tsr_deck::Converted converted, const state::Studio& studio);

// ---- The publication of one document file

struct Binding {
  common::Uuid id;
  std::int64_t revision = 0;
  std::string token;  // 64 lower-case hexadecimal digits
  bool active = false;
  std::optional<common::Uuid> pending;

  // A fresh, unsaved publication: new id and token, revision 0, inactive.
  static Binding fresh();
  // Compact JSON: "id", "revision", "token", "active", "pending".
  std::string to_json() const;
  static std::optional<Binding> from_json(std::string_view text);

  std::expected<void, std::string> save(tsr_cloud_client::credentials::Store& store, std::string_view key) const;
  // None when the store holds nothing under the key; `kUnreadableBinding`
  // for an entry that is not a binding.
  static std::expected<std::optional<Binding>, std::string> load(tsr_cloud_client::credentials::Store& store,
                                                                 std::string_view key);
  friend bool operator==(const Binding&, const Binding&) = default;
};

// 64 lower-case hexadecimal digits of the text's SHA-256 (the view token's
// digest; also the publication key's).
std::string view_digest(std::string_view token);
// The origin without trailing "/", "/?document=", the id, "#view=", the token.
std::string viewer_link(std::string_view origin, const Binding& binding);
// The file's device number as Linux gives it (unsigned 64-bit), ":", its
// inode number, both in decimal.
std::string file_identity(std::uint64_t device, std::uint64_t inode);

struct Key {
  std::string key;   // "share-" and the SHA-256 of the four parts
  std::string menu;  // the first three parts
  std::filesystem::path path;
};
std::expected<Key, std::string> publication_key(const tsr_cloud_client::cloud::Cloud& cloud,
                                                const common::Uuid& account, const state::Studio& studio);

// ---- The request task

enum class Action : std::uint8_t { Publish, CopyShareLink, StopSharing };

// The shared document's id and its frontier text.
struct Source {
  std::string document;
  std::string frontiers;
};

// Success carries the viewer link of a publish or a copy.
using Outcome = std::expected<std::optional<std::string>, std::string>;

struct Request {
  tsr_cloud_client::cloud::Cloud cloud;
  std::shared_ptr<tsr_cloud_client::credentials::Store> store;  // none: the Secret Service
  Action action = Action::Publish;
  std::string key;
  std::string viewer;
  std::optional<Source> source;
  std::optional<Job> job;
};

// PUT with no cloud header, no redirect followed, only to an https URL or
// http on a loopback host. Gives the status line ("403 Forbidden"), or none
// when no response came.
using Put = std::function<net::Awaitable<std::optional<std::string>>(std::string url, std::string media_type,
                                                                     Transfer transfer)>;
net::Awaitable<std::optional<std::string>> put(std::string url, std::string media_type, Transfer transfer);
// An upload address the PUT may use; anything else counts as missing.
bool upload_allowed(std::string_view url);

// `put_media` none: `put`.
net::Awaitable<Outcome> share(Request request, Put put_media = {});

// ---- The frame system

struct ViewerOrigin {
  static constexpr const char* ecs_type_name = "tessarine::agent::publishing::ViewerOrigin";
  std::string origin;  // empty: the build has none
  // The build setting TSR_VANDREL_VIEWER_URL.
  static ViewerOrigin built_in();
};

struct MenuPublication {
  std::optional<net::Receiver<bool>> check;
  std::optional<std::pair<std::filesystem::path, std::string>> identity;
};

struct Pending {
  tsr_document_session::SessionId session;
  net::Receiver<Outcome> result;
};

struct CommandState {
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
  std::optional<Pending> pending;
  MenuPublication menu;
  struct Copy;
  std::shared_ptr<Copy> copy;  // the clipboard and a write under way
};

void command(ecs::World& world, ecs::Local<CommandState> state);
void install(ecs::App& app);

}  // namespace tessarine::agent::publishing
