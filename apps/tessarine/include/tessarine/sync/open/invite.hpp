// What the open flow established about a prepared working copy, carried
// with the picked file to the document opener: which file it is, which
// shared document and account it belongs to and the member's current role.
// `apply` checks a loaded snapshot against it and writes the role and the
// account into it before the document is installed.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "common/uuid.hpp"
#include "tsr_sync_protocol/protocol.hpp"

namespace tsr_storage {
struct Snapshot;
}

namespace tessarine::sync::open {

inline constexpr std::string_view kReplaced = "The original shared working copy has been replaced.";
inline constexpr std::string_view kMissingBinding = "Missing shared document binding in local copy";
inline constexpr std::string_view kOtherBinding = "The local copy has a different collaboration binding.";
inline constexpr std::string_view kOtherAccount = "This saved copy belongs to another account.";

struct InviteAccess {
  bool working_copy = false;
  common::Uuid copy_document;  // meaningful only for a working copy
  // None once collaboration on the document has ended.
  std::optional<tsr_sync_protocol::Role> role;
  common::Uuid document;
  common::Uuid account;

  InviteAccess() = default;
  InviteAccess(common::Uuid document, common::Uuid account, std::optional<tsr_sync_protocol::Role> role);
  InviteAccess for_working_copy(common::Uuid copy) const;

  // Whether the snapshot now differs from the file (role or account
  // written), or the sentence that refuses the open. Touches memory only.
  std::expected<bool, std::string> apply(tsr_storage::Snapshot& snapshot) const;
  friend bool operator==(const InviteAccess&, const InviteAccess&) = default;
};

}  // namespace tessarine::sync::open
