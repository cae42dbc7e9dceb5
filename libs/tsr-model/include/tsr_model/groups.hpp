// Group links: a group is an id with bit 62 set that lives only in the
// property store, addressed as an element target. An element or group names
// its parent in its "group" property as decimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tsr_model/props.hpp"

namespace tsr_model::groups {

inline constexpr std::uint64_t kGroupBit = 1ull << 62;

inline bool is_group(std::uint64_t id) { return (id & kGroupBit) != 0; }
// The parent group; none for a missing or malformed link.
std::optional<std::uint64_t> group_of(const props::Props& store, std::uint64_t id);
// One property write; true when the store changed.
bool set_parent(props::Props& store, std::uint64_t id, std::optional<std::uint64_t> group);
// Enclosing groups, innermost first; a cycle ends the list.
std::vector<std::uint64_t> ancestors(const props::Props& store, std::uint64_t id);

}  // namespace tsr_model::groups

#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tsr_model::deck {
struct Slide;
}

namespace tsr_model::groups {

inline constexpr std::string_view kGroupLaneExhausted = "group ID lane exhausted";

// A group id no target of the store uses, from the replica's lane (wrapping
// inside it); lane 0 counts up from 2^62 + 1 and stops below 2^63, where ids
// would lose the group bit. Advances the store's group watermark.
std::expected<std::uint64_t, std::string> fresh_id(props::Props& store);

// How a group arranges its members.
enum class Layout : std::uint8_t { Column, Row, Grid };
std::string_view id(Layout layout);

// The layer tree of one slide: each parent (none: the top level) with its
// children back to front. Built from the elements upward, so a group without
// members on the slide does not appear.
class Tree {
 public:
  using Node = std::optional<std::uint64_t>;
  Tree() = default;
  // From the slide's element ids in document order; each group sits where its
  // backmost member first appears.
  Tree(const props::Props& store, std::span<const std::uint64_t> slide_ids);

  std::vector<std::uint64_t> children(Node node) const;
  // Pre-order below the node: groups before their members.
  std::vector<std::uint64_t> nodes(Node node) const;
  // The element ids of `nodes`; of the top level, the slide's stacking order.
  std::vector<std::uint64_t> leaves(Node node) const;
  // The outermost of the given ids, in tree order; ids not in the tree dropped.
  std::vector<std::uint64_t> normalize(const props::Props& store,
                                       std::span<const std::uint64_t> ids) const;
  void set_order(Node node, std::vector<std::uint64_t> children);
  bool contains(std::uint64_t id) const;
  // The node's parent in the tree; none for the top level or an unknown id.
  Node parent_of(std::uint64_t id) const;

 private:
  std::map<Node, std::vector<std::uint64_t>> children_;
};

// One entry of a slide's reading flow: an element, or a laid-out group with
// its entries.
struct Flow {
  enum Kind : std::uint8_t { Element, Group };
  Kind kind = Element;
  std::uint64_t id = 0;
  std::vector<Flow> items;  // Group only
  friend bool operator==(const Flow&, const Flow&) = default;
};

// The ids under the group at any depth, in the given order.
std::vector<std::uint64_t> members(std::span<const std::uint64_t> ids, const props::Props& store,
                                   std::uint64_t group);
// Each id widened to every slide element of its outermost group.
std::vector<std::uint64_t> expand(const props::Props& store,
                                  std::span<const std::uint64_t> slide_ids,
                                  std::span<const std::uint64_t> ids);
std::optional<Layout> layout_of(const props::Props& store, std::uint64_t id);
// The innermost enclosing group that has a layout.
std::optional<std::uint64_t> container_of(const props::Props& store, std::uint64_t id);
// "layer-name" as stored, unless blank.
std::optional<std::string> label(const props::Props& store, std::uint64_t id);
bool scene_enabled(const props::Props& store, std::uint64_t id);
// Groups without a layout are transparent.
std::vector<Flow> flow(const props::Props& store, std::span<const std::uint64_t> ids);
// What a drag or nudge moves: a fully selected laid-out group as one.
std::vector<std::uint64_t> move_targets(const props::Props& store,
                                        std::span<const std::uint64_t> slide_ids,
                                        std::span<const std::uint64_t> selected);
// (node, parent) links a text edit stretched across two slides, by node id.
std::vector<std::pair<std::uint64_t, std::uint64_t>> cross_slide_edges(
    const props::Props& store, std::span<const deck::Slide> before,
    std::span<const deck::Slide> after);

struct ResolvedMove {
  std::vector<std::uint64_t> moving;    // in tree order
  std::optional<std::uint64_t> anchor;  // insert before; none: at the end
  friend bool operator==(const ResolvedMove&, const ResolvedMove&) = default;
};

// A layers-panel move checked; none when refused.
std::optional<ResolvedMove> resolve_move(const props::Props& store, const Tree& tree,
                                         std::span<const std::uint64_t> nodes,
                                         std::optional<std::uint64_t> parent,
                                         std::optional<std::uint64_t> before);
std::optional<std::vector<std::uint64_t>> move_selection(const props::Props& store,
                                                         const Tree& tree,
                                                         std::span<const std::uint64_t> nodes,
                                                         std::optional<std::uint64_t> parent,
                                                         std::optional<std::uint64_t> before);
// One undo group; groups left without leaves lose their properties.
bool move_nodes(props::Props& store, std::span<const std::uint64_t> slide_ids,
                std::span<const std::uint64_t> nodes, std::optional<std::uint64_t> parent,
                std::optional<std::uint64_t> before);
// The new group's id; none when refused (fewer than two outermost nodes,
// mixed parents, a locked node); the error of an exhausted lane.
std::expected<std::optional<std::uint64_t>, std::string> group(
    props::Props& store, std::span<const std::uint64_t> slide_ids,
    std::span<const std::uint64_t> selected);
// The released children; empty when nothing was done.
std::vector<std::uint64_t> ungroup(props::Props& store, std::span<const std::uint64_t> slide_ids,
                                   std::uint64_t group);

}  // namespace tsr_model::groups
