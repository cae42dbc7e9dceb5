// The property half of the mirror: the property store's targets and keys as
// the root map "props" (target key -> mergeable child map of key -> value)
// and the item orders as the root map "orders" (order key -> mergeable
// movable list of item ids), written from journal entries and read back as
// one complete property map. Comment data is singled out, since comments
// have an undo of their own and are the only changes a commenter may send.
// No state: every function takes the document.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crdt/doc.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync/error.hpp"

namespace tsr_sync::props {

using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
// Target -> key -> value; a target only with at least one entry.
using Projection = tsr_model::props::State;

Projection from_store(const tsr_model::props::Props& store);

// "deck", "slide:" + id, "element:" + id.
std::string owner_key(const Owner& owner);
// An owner's key, or "item:" + owner key + ":" + collection + ":" + item id.
std::string target_key(const Target& target);
// Owner key + ":" + collection name.
std::string order_key(const Owner& owner, Collection collection);

Result<Owner> read_owner(std::string_view text);
Result<std::pair<Owner, Collection>> read_collection(std::string_view text);
Result<Target> read_target(std::string_view text);

bool is_comment(const Target& target, std::string_view key);

// An item-order key on an owner becomes an order write; none removes.
Result<void> apply(crdt::Doc& doc, const Target& target, std::string_view key,
                   const std::optional<PropValue>& value);
// Creates, when missing, the child map or order list that `apply` with the
// same arguments would write into; true when it made one.
Result<bool> ensure_container(crdt::Doc& doc, const Target& target, std::string_view key,
                              const std::optional<PropValue>& value);
// Reaches the ids with deletes, moves and inserts; ids come without repeats.
Result<void> apply_order(crdt::Doc& doc, const Owner& owner, Collection collection,
                         std::span<const std::uint64_t> ids);
Projection project(crdt::Doc& doc);

struct Comments {
  std::map<std::string, std::map<std::string, crdt::Value>> entries;
  std::map<std::string, std::vector<std::uint64_t>> orders;
  friend bool operator==(const Comments&, const Comments&) = default;
};
Comments comments(crdt::Doc& doc);
Result<void> restore_comments(crdt::Doc& doc, const Comments& saved);

// One operation of the library's JSON change form.
struct ChangeOp {
  std::string container;           // the container's text form
  std::string kind;                // "map_set", "insert", ...
  std::optional<std::string> key;  // map operations
};
// The operations of a JSON change list, with each change's peer; none when
// the text does not read.
std::optional<std::vector<std::pair<crdt::PeerId, ChangeOp>>> change_ops(std::string_view json);
// The operation touches comment data only (canonical keys, ids not 0).
bool targets_comments(const ChangeOp& op);

}  // namespace tsr_sync::props
