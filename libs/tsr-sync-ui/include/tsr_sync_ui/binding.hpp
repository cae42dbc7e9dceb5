// The tie between one local copy (its mirror, editor and property store)
// and a shared document on the relay: which document, which replica, which
// id lane, which role, the relay's version as last known and the version a
// saved copy was confirmed to hold. Saved with the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/uuid.hpp"
#include "crdt/types.hpp"
#include "tsr_model/props.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tsr_sync {
class Mirror;
}

namespace tsr_sync_ui::online {

// Proof, from a save to its confirmation, that the saved copy equals the
// relay's version.
struct Checkpoint {
  std::string document;
  crdt::VersionVector version;
  common::Uuid replica;
  std::uint32_t lane = 0;
  friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};

// What a role text means for editing: "owner" and "editor" write
// everything, "commenter" only comments, anything else (also in another
// letter case or with spaces) nothing.
struct RoleAccess {
  bool read_only = true;
  tsr_model::props::WriteAccess access = tsr_model::props::WriteAccess::None;
  friend bool operator==(const RoleAccess&, const RoleAccess&) = default;
};
RoleAccess role_access(std::string_view role);
// The same applied to an editor and a property store.
void apply_role_access(std::string_view role, tsr_blocks::Editor& editor,
                       tsr_model::props::Props& store);

struct Binding {
  std::string document;  // empty: never shared
  std::string role = "owner";
  std::optional<crdt::Bytes> server_version;  // encoded
  common::Uuid replica;
  std::optional<crdt::VersionVector> checkpoint;
  std::uint32_t lane = 0;

  static Binding local(common::Uuid replica);
  static Binding from_saved(common::Uuid replica, std::string document, std::uint32_t lane,
                            std::optional<crdt::Bytes> server_version, std::string role);

  void apply_role(tsr_blocks::Editor& editor, tsr_model::props::Props& store) const;
  // Shared mode: ids from the lane, local undo off, journals on, the role.
  void enable_journals(tsr_blocks::Editor& editor, tsr_model::props::Props& store) const;
  // A checkpoint when the mirror equals the relay version and that version
  // is not confirmed yet.
  std::optional<Checkpoint> clean_checkpoint(tsr_sync::Mirror& mirror) const;
  // Records a checkpoint of this binding unless it would move backwards.
  void confirm_checkpoint(Checkpoint checkpoint);
};

}  // namespace tsr_sync_ui::online
