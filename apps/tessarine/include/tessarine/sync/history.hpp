// Version history of a shared document: the window's `History` (the list
// the cloud keeps, the request in flight, the one version previewed), the
// actions of the history panel and the two commands, the cloud requests,
// the read-only preview with its restore, the write guard that keeps a
// browsed document read-only, and the queries the rest of the window asks.
#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/types.hpp"
#include "deck_model/deck.hpp"
#include "ecs/ecs.hpp"
#include "net/asio.hpp"
#include "net/channel.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/assets.hpp"
#include "tessarine/sync/history/browsing.hpp"
#include "tessarine/sync/history/version.hpp"
#include "tessarine/sync/steps.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_sync/mirror.hpp"

namespace tessarine::sync {
class Sync;
}

namespace tessarine::sync::history {

using tsr_document_session::SessionId;

inline constexpr std::string_view kVersionsPath = "shared/tessarine/sync/documents";
inline constexpr std::size_t kMaxNameCharacters = 120;
inline constexpr std::size_t kMaxSnapshotBytes = 67'108'864;

inline constexpr std::string_view kUnshared = "Start collaboration to save and browse versions.";
inline constexpr std::string_view kDenied = "This account cannot browse versions of this document.";
inline constexpr std::string_view kSignIn = "Sign in to Vandrel Cloud to browse versions.";
inline constexpr std::string_view kContacting = "Contacting Vandrel Cloud\u2026";
inline constexpr std::string_view kInterrupted = "The version request was interrupted.";
inline constexpr std::string_view kNoName = "Enter a version name.";
inline constexpr std::string_view kNameTooLong = "A version name can have at most 120 characters.";
inline constexpr std::string_view kMediaSaving =
    "Media is still synchronizing. Save the version once its upload completes.";
inline constexpr std::string_view kMediaPublishing =
    "Media is still synchronizing. Publish once its upload completes.";
inline constexpr std::string_view kNeedsEditing = "Editing permission is required to save a shared version.";
inline constexpr std::string_view kNotAcknowledged =
    "Wait for the latest edits to sync before saving a shared version.";
inline constexpr std::string_view kSaved = "Version saved.";
inline constexpr std::string_view kRestored = "Version restored as a new edit.";
inline constexpr std::string_view kMatches = "This version matches the current deck.";
inline constexpr std::string_view kOtherFrontier = "The downloaded version has a different history frontier.";
inline constexpr std::string_view kNoHistory = "Document history is unavailable.";
inline constexpr std::string_view kRestoreNeedsEditing = "Editing permission is required to restore a version.";

// --- The preview of one downloaded version.
class Preview {
 public:
  tsr_blocks::Editor editor;  // read-only
  state::Studio studio;       // property writes none
  assets::Hydrated hydrated;
  Version version;
  crdt::Bytes snapshot;

  // The snapshot's mirror re-projected into a document of its own, with the
  // live document's path, asset table and media; the live one is untouched.
  static std::expected<Preview, std::string> create(Version version, std::span<const std::uint8_t> snapshot,
                                                    tsr_sync::Mirror mirror, assets::Hydrated hydrated,
                                                    const state::Studio& live);
  // Brings the live document to the version as a new edit: true when it
  // changed.
  std::expected<bool, std::string> restore(state::Studio& studio, tsr_blocks::Editor& editor) const;
};

// --- Actions of the panel and of the open commands.
namespace action {
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
struct Refresh {
  friend bool operator==(const Refresh&, const Refresh&) = default;
};
struct Name {
  friend bool operator==(const Name&, const Name&) = default;
};
struct Save {
  friend bool operator==(const Save&, const Save&) = default;
};
struct Select {
  common::Uuid id;
  friend bool operator==(const Select&, const Select&) = default;
};
struct Delete {
  common::Uuid id;
  friend bool operator==(const Delete&, const Delete&) = default;
};
struct ConfirmDelete {
  common::Uuid id;
  friend bool operator==(const ConfirmDelete&, const ConfirmDelete&) = default;
};
struct CancelDelete {
  friend bool operator==(const CancelDelete&, const CancelDelete&) = default;
};
struct Restore {
  friend bool operator==(const Restore&, const Restore&) = default;
};
struct Compare {
  friend bool operator==(const Compare&, const Compare&) = default;
};
struct Slide {
  std::size_t index = 0;
  friend bool operator==(const Slide&, const Slide&) = default;
};
struct Back {
  friend bool operator==(const Back&, const Back&) = default;
};
}  // namespace action

struct Action {
  static constexpr const char* ecs_type_name = "tessarine::sync::history::Action";
  std::variant<action::Close, action::Refresh, action::Name, action::Save, action::Select, action::Delete,
               action::ConfirmDelete, action::CancelDelete, action::Restore, action::Compare, action::Slide,
               action::Back>
      value;

  // "Select(<uuid>)", "Slide(2)", "Close".
  std::string debug() const;
  friend bool operator==(const Action&, const Action&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Action& a);
};

// --- Requests and replies.
namespace requests {
struct ListVersions {};
struct Save {
  std::string name;
  std::string frontiers;
};
struct Snapshot {
  Version version;
};
struct Delete {
  common::Uuid id;
};
}  // namespace requests
using Request = std::variant<requests::ListVersions, requests::Save, requests::Snapshot, requests::Delete>;

namespace replies {
struct Versions {
  std::vector<Version> versions;
  bool saved = false;
};
struct Snapshot {
  crdt::Bytes snapshot;
  assets::Hydrated hydrated;
  Version version;
  std::shared_ptr<tsr_sync::Mirror> mirror;  // shared: the channel's value is moved once
};
}  // namespace replies
using Reply = std::variant<replies::Versions, replies::Snapshot>;
using Outcome = std::expected<Reply, std::string>;

// The job running the request against the cloud document.
net::Awaitable<Outcome> execute(Request request, std::string document, tsr_cloud_client::cloud::Cloud cloud);

// --- The window's history.
class History {
 public:
  static constexpr const char* ecs_type_name = "tessarine::sync::history::History";

  std::optional<SessionId> target;
  std::optional<Preview> preview;
  std::optional<deck_model::Slide> stage;
  std::optional<net::Receiver<Outcome>> pending;
  std::string document;
  std::vector<Version> versions;
  std::string status;
  std::size_t slide = 0;
  std::uint64_t revision = 0;
  std::optional<common::Uuid> account;
  bool open = false;
  bool compare = false;
  bool naming = false;
  std::optional<common::Uuid> confirm_delete;

  History() = default;
  History(History&&) noexcept = default;
  History& operator=(History&&) noexcept = default;

  bool browsing(SessionId session) const;
  const tsr_blocks::Editor* preview_editor(SessionId session) const;
  struct Displayed {
    const state::Studio* studio = nullptr;
    const Preview* preview = nullptr;
    std::size_t slide = 0;
  };
  std::optional<Displayed> displayed(SessionId session) const;
  const deck_model::Slide* displayed_stage(SessionId session) const;
  void close();
  // "versions 2 · latest “Draft” by You 2025-03-04 10:20 UTC · browsing none".
  std::optional<std::string> dump(SessionId session) const;
};

// The sessions the guard made read-only in its last run.
struct PreviewWriteGuard {
  static constexpr const char* ecs_type_name = "tessarine::sync::history::PreviewWriteGuard";
  std::set<SessionId> sessions;
};

// The token of the state the relay has acknowledged, after a flush.
std::expected<std::string, std::string> acknowledged_frontier(Sync& sync, tsr_blocks::Editor& editor,
                                                              state::Studio& studio);
// What a publication pins: none for a local document, else the cloud
// document id and the token.
std::expected<std::optional<std::pair<std::string, std::string>>, std::string> publication_frontier(
    state::Studio& studio, tsr_blocks::Editor& editor);

bool can_delete(const state::Studio& studio, const std::optional<common::Uuid>& account, const Version& version);
void receive_into(History& history, const state::Studio& studio, const std::optional<common::Uuid>& account);

// --- Systems
void receive(ecs::World& world);
void actions(ecs::World& world);
void keep_preview_read_only(ecs::World& world);

class HistoryPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::sync::history::HistoryPlugin"; }
};

}  // namespace tessarine::sync::history
