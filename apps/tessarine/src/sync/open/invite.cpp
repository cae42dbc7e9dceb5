/*
 * Checks that a stored snapshot belongs to the invited document and account, then updates the role
 * and account it records. An access starts out tied to a cloud document; for_working_copy returns
 * a copy of it tied to one local file as well. The apply method edits the snapshot in place: true
 * means it changed something, false that nothing had to change, and an error carries the refusal
 * text.
 */
#include "tessarine/sync/open/invite.hpp"

#include "tessarine/document/storage/loaded.hpp"
#include "tsr_storage/store.hpp"

namespace tessarine::sync::open {

InviteAccess::InviteAccess(common::Uuid document_, common::Uuid account_,
                           std::optional<tsr_sync_protocol::Role> role_)
    : role(role_), document(document_), account(account_) {}

InviteAccess InviteAccess::for_working_copy(common::Uuid copy) const {
  InviteAccess out = *this;
  out.working_copy = true;
  out.copy_document = copy;
  return out;
}

std::expected<bool, std::string> InviteAccess::apply(tsr_storage::Snapshot& snapshot) const {
  const auto refuse = [](std::string_view text) {
    return std::expected<bool, std::string>(std::unexpected(std::string(text)));
  };
  // Compared first, so a different file now at the same place is refused before its binding is
  // read.
  if (working_copy && snapshot.document_id != copy_document.to_string()) return refuse(kReplaced);
  if (!snapshot.sync) return refuse(kMissingBinding);
  tsr_storage::SyncState& state = *snapshot.sync;
  // With the collaboration ended, a snapshot bound to no cloud document is left alone instead of
  // failing the comparison below.
  if (!role && state.cloud_document_id.empty()) return false;
  if (state.cloud_document_id != document.to_string()) return refuse(kOtherBinding);
  auto bound = document::storage::replica_account(snapshot.json);
  if (!bound) return std::unexpected(bound.error());
  if (*bound && **bound != account) return refuse(kOtherAccount);
  // An ended collaboration keeps the copy's role and account as they are.
  if (!role) return false;
  const std::string wire(role->as_str());
  if (state.role != wire) {
    // A new role is already a change, so true is returned even when the account was bound before.
    // The binding below runs for a snapshot that names no account yet.
    state.role = wire;
    if (*bound) return true;
  } else if (*bound) {
    return false;
  }
  auto json = document::storage::bind_replica_account(snapshot.json, account);
  if (!json) return std::unexpected(json.error());
  snapshot.json = std::move(*json);
  return true;
}

}  // namespace tessarine::sync::open
