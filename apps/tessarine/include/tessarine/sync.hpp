// Collaboration in the editor: every open document's collaboration state
// (`Sync`), which binds its block editor and property store to a CRDT
// mirror and, for a shared document, to its relay session; the systems that
// keep them in step each frame; the snapshot the document file stores; and
// undo and redo through the mirror's scopes, so that undoing never takes
// back a collaborator's edit.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/types.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/sync/local.hpp"
#include "tessarine/sync/local_edits.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_storage/store.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/presence.hpp"
#include "tsr_sync_ui/binding.hpp"
#include "tsr_sync_ui/online.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}
namespace tsr_sync_ui::chat {
class SharedChat;
}

namespace tessarine::sync {

// The cloud document and replica whose relay connection expired.
struct ExpiredReplica {
  common::Uuid document;
  common::Uuid replica;
  friend bool operator==(const ExpiredReplica&, const ExpiredReplica&) = default;
};

// What identifies a binding, compared before and after a save.
struct BindingStamp {
  std::string document;
  std::string role;
  common::Uuid replica;
  std::uint32_t lane = 0;
  std::optional<common::Uuid> account;
  friend bool operator==(const BindingStamp&, const BindingStamp&) = default;
};

enum class HistoryScope : std::uint8_t { Project, Comment };

struct HistoryState {
  bool undo = false;
  bool redo = false;
  bool agent = false;
  friend bool operator==(const HistoryState&, const HistoryState&) = default;
};

// The signed-in collaboration account and what goes with it, filled by the
// agent session. Absent: signed out, so shared documents are not polled.
struct Credentials {
  static constexpr const char* ecs_type_name = "tessarine::sync::Credentials";
  std::optional<common::Uuid> account;
  std::optional<tsr_cloud_client::cloud::Cloud> cloud;
  std::optional<std::pair<common::Uuid, std::string>> review_author;
  bool refreshing = false;  // an account refresh is under way
  // Sessions whose agent conversation is working in the shared document.
  std::set<tsr_document_session::SessionId> agent_active;

  bool collaboration_agent_active(tsr_document_session::SessionId session) const {
    return agent_active.contains(session);
  }
};

// The mirror's poisoning on record: absent when healthy; present without a
// version when poisoned and no rebuild failed yet; with the version vector
// at which the last rebuild failed otherwise.
struct Recovery {
  std::optional<crdt::VersionVector> failed_at;
};

class Sync {
 public:
  Sync(tsr_sync::Mirror mirror, tsr_sync_ui::online::Binding binding);
  Sync(Sync&&) noexcept;
  Sync& operator=(Sync&&) noexcept;
  ~Sync();

  tsr_sync::Mirror mirror;
  std::optional<Recovery> recovery;
  std::optional<tsr_sync_ui::online::Online> online;
  tsr_sync_ui::online::Binding binding;
  std::optional<std::string> last_error;
  std::optional<local::Room> room;
  // The shared chat (tessarine/sync/chat.hpp); none while unshared or
  // signed out.
  std::unique_ptr<tsr_sync_ui::chat::SharedChat> chat;
  std::uint64_t commits = 0;
  std::optional<ExpiredReplica> expired_replica_record;

  // --- Queries
  bool is_shared() const { return !binding.document.empty(); }
  std::optional<std::string> cloud_document() const;
  std::optional<std::string> link_label() const;
  BindingStamp binding_stamp() const;
  // "owner" or "editor", and no session or one that is not denied.
  bool may_edit() const;
  bool is_commenter() const { return binding.role == "commenter"; }
  bool can_edit_content() const { return may_edit(); }
  HistoryState history_state(HistoryScope scope);
  std::pair<bool, bool> project_history_state(std::uint64_t mark) const;
  std::optional<common::Uuid> replica_account() const;
  void load_replica_account(const common::Uuid& account);
  std::optional<ExpiredReplica> expired_replica() const { return expired_replica_record; }
  void restore_expired_replica(std::optional<ExpiredReplica> expired);
  std::optional<tsr_sync_ui::online::Checkpoint> clean_checkpoint();
  void confirm_checkpoint(tsr_sync_ui::online::Checkpoint checkpoint);
  bool needs_checkpoint_save();
  std::optional<std::string> participant_name(const common::Uuid& account) const;
  std::string author_label(const tsr_sync::ChangeAuthor& author);
  std::vector<tsr_sync::presence::Peer> peers();
  std::string dump();

  // --- Changes
  // Drains the editor's and the store's journals into the mirror, with the
  // poisoned mirror's rebuild first.
  tsr_sync::Result<void> flush(tsr_blocks::Editor& editor, tsr_model::props::Props& store);
  // Continues as a local document under a new replica, content and history
  // kept.
  std::expected<void, std::string> detach(std::string_view replica, tsr_blocks::Editor& editor,
                                          tsr_model::props::Props& store);
  // Editor read-only and no property writes.
  static void make_read_only(tsr_blocks::Editor& editor, tsr_model::props::Props& store);
  // The recovery marker set (if absent) and the document read-only.
  void mark_poisoned(tsr_blocks::Editor& editor, tsr_model::props::Props& store);
};

// The event loop's wake-up, as background work calls it from any thread.
using Wake = std::shared_ptr<const std::function<void()>>;
// A callback posting the event loop's wake-up event; none without one.
Wake wake_for(ecs::World& world);

// Builds the document's Sync (a fresh local replica), replacing any.
tsr_sync::Result<void> initialize_studio(tsr_blocks::Editor& editor, state::Studio& studio);

// `LocalEdits` and `local_edits`: tessarine/sync/local_edits.hpp.

// --- Storage
std::expected<tsr_storage::SyncState, std::string> storage_snapshot(tsr_blocks::Editor& editor,
                                                                    state::Studio& studio);
struct Restored {
  Sync sync;
  bool repaired = false;  // the editor was rebuilt from the snapshot
};
std::expected<Restored, std::string> restore_storage(const tsr_storage::SyncState& row,
                                                     tsr_blocks::Editor& editor,
                                                     tsr_model::props::Props& store);
inline constexpr std::string_view kInvalidLane = "Invalid document replica lane";

// --- Undo and redo. Absent: the document has no Sync, so the caller uses
// the editor's and the store's own histories.
namespace requests {
struct Plain {};
struct Agent {
  std::uint8_t selector = 0;
};
struct Project {
  std::uint64_t mark = 0;
};
}  // namespace requests
using HistoryRequest = std::variant<requests::Plain, requests::Agent, requests::Project>;
using UndoResult = std::optional<tsr_sync::Result<bool>>;

// What Undo and Redo offer for the document: the comment scope for a
// commenter, else the project scope; none without a Sync.
std::optional<HistoryState> history_available(const state::Studio& studio);

UndoResult apply_history(state::Studio& studio, tsr_blocks::Editor& editor, bool redo,
                         HistoryRequest request);
UndoResult undo(state::Studio& studio, tsr_blocks::Editor& editor, bool redo);
UndoResult undo_agent(state::Studio& studio, tsr_blocks::Editor& editor, bool redo,
                      std::uint8_t selector);
UndoResult undo_project(state::Studio& studio, tsr_blocks::Editor& editor, bool redo,
                        std::uint64_t mark);
std::optional<tsr_sync::Result<void>> cancel_project_history(state::Studio& studio,
                                                             tsr_blocks::Editor& editor,
                                                             std::uint64_t mark);
std::optional<crdt::VersionVector> version(state::Studio& studio);
std::optional<tsr_sync::Result<std::optional<tsr_sync::ChangeSummary>>> changes_since(
    state::Studio& studio, tsr_blocks::Editor& editor, const std::optional<crdt::VersionVector>& since);

namespace overlay {
// The local pointer in slide units (1920 x 1080, origin top left) while it
// is over the shown slide; none while presenting, off the slide or without
// a stage.
struct Pointer {
  ecs::World& world;
  std::optional<std::array<float, 2>> position(tsr_document_session::SessionId session) const;
};
}  // namespace overlay

// --- Systems
void initialize(ecs::World& world);
void protect_replica_account(ecs::World& world);
void synchronize(ecs::World& world);
namespace selection {
void observe(ecs::World& world);
}

// PreUpdate: `initialize`, `protect_replica_account`, `selection::observe`;
// Sync phase: `synchronize`; between Inspector and Shell: `chat::tick`.
class SyncPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::sync::SyncPlugin"; }
};

}  // namespace tessarine::sync
