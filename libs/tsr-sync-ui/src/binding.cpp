/*
 * Maps a collaboration role to write rights and decides when the mirror's state counts as a
 * checkpoint shared with the relay. Enabling journals sets the id lanes first and applies the role
 * last. A checkpoint takes two calls: clean_checkpoint returns a candidate without storing it, and
 * confirm_checkpoint records its version later, if the binding still matches.
 */
#include "tsr_sync_ui/binding.hpp"

#include <mutex>

#include "tsr_blocks/editor.hpp"
#include "tsr_sync/mirror.hpp"

namespace tsr_sync_ui::online {

using tsr_model::props::WriteAccess;

// A role string not listed here, the empty one included, gets the least access. A commenter's
// editor is read-only, while the store still takes comments.
RoleAccess role_access(std::string_view role) {
  if (role == "owner" || role == "editor") return {false, WriteAccess::All};
  if (role == "commenter") return {true, WriteAccess::CommentsOnly};
  return {true, WriteAccess::None};
}

void apply_role_access(std::string_view role, tsr_blocks::Editor& editor,
                       tsr_model::props::Props& store) {
  const RoleAccess access = role_access(role);
  editor.set_read_only(access.read_only);
  store.set_write_access(access.access);
}

Binding Binding::local(common::Uuid replica) {
  Binding b;
  b.replica = replica;
  return b;
}

Binding Binding::from_saved(common::Uuid replica, std::string document, std::uint32_t lane,
                            std::optional<crdt::Bytes> server_version, std::string role) {
  Binding b;
  b.replica = replica;
  b.document = std::move(document);
  b.lane = lane;
  b.server_version = std::move(server_version);
  b.role = std::move(role);
  return b;
}

void Binding::apply_role(tsr_blocks::Editor& editor, tsr_model::props::Props& store) const {
  apply_role_access(role, editor, store);
}

void Binding::enable_journals(tsr_blocks::Editor& editor, tsr_model::props::Props& store) const {
  editor.set_id_lane(lane);
  store.set_id_lane(lane);
  // Undo comes from the mirror's scopes; the journals feed the mirror.
  editor.set_history_enabled(false);
  store.set_history_enabled(false);
  editor.set_journal_enabled(true);
  store.set_journal_enabled(true);
  apply_role(editor, store);
}

std::optional<Checkpoint> Binding::clean_checkpoint(tsr_sync::Mirror& mirror) const {
  if (document.empty() || lane == 0 || !server_version) return std::nullopt;
  auto relay = crdt::VersionVector::decode(*server_version);
  if (!relay) return std::nullopt;
  if (checkpoint && *checkpoint == *relay) return std::nullopt;
  // The versions must be equal: a local edit the relay lacks and a relay update not yet imported
  // both give none.
  if (mirror.document().version() != *relay) return std::nullopt;
  return Checkpoint{document, std::move(*relay), replica, lane};
}

void Binding::confirm_checkpoint(Checkpoint taken) {
  if (taken.document != document || taken.replica != replica || taken.lane != lane) return;
  // A late confirmation of an older version is ignored, so this step does not move the checkpoint
  // back.
  if (!checkpoint || taken.version.includes_all(*checkpoint)) checkpoint = std::move(taken.version);
}

}  // namespace tsr_sync_ui::online
