// The layer tree of a slide and the edits of the layers panel, built on the
// parent links of groups.hpp and the stacking order of arrange.hpp.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "tsr_model/arrange.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_model::groups {

using props::Owner;
using props::Props;
using props::Target;

namespace {

// A lane number sits above the low 44 bits of an id, which leaves each lane 2^44 ids.
constexpr int kLaneBits = 44;
constexpr std::uint64_t kTopBit = 1ull << 63;

bool contains(std::span<const std::uint64_t> ids, std::uint64_t id) {
  return std::ranges::find(ids, id) != ids.end();
}

// Keeps the order of first appearance, which the callers' results depend on.
void append_unique(std::vector<std::uint64_t>& out, std::uint64_t id) {
  if (!contains(out, id)) out.push_back(id);
}

}  // namespace

// Picks an id that no element, group or parent link uses, searching onward from the watermark.
// Fails with the exhausted message when the range holds no free id.
std::expected<std::uint64_t, std::string> fresh_id(Props& store) {
  std::unordered_set<std::uint64_t> used;
  for (const auto& target : store.targets()) {
    std::optional<std::uint64_t> id;
    if (target.kind == Target::Element) id = target.id;
    // An element may show up just as the owner of items, and its id is taken all the same.
    if (target.is_item() && target.owner.kind == Owner::Element) id = target.owner.id;
    if (!id) continue;
    used.insert(*id);
    // A group can be known through nothing but the parent link of a child, so the link's target
    // counts as used too.
    if (auto parent = group_of(store, *id)) used.insert(*parent);
  }
  const auto free = [&](std::uint64_t id) { return !used.contains(id); };
  const std::uint64_t watermark = store.allocation_watermarks().first;
  std::optional<std::uint64_t> chosen;
  if (const std::uint64_t lane = store.lane(); lane != 0) {
    // Lane 2 covers the ids from 2 * 2^44 up to, but not including, 3 * 2^44, each with the group
    // bit added.
    const std::uint64_t lo = (lane << kLaneBits) | kGroupBit;
    const std::uint64_t hi = ((lane + 1) << kLaneBits) + kGroupBit;
    // For a very large lane the shift can wrap around and leave no range; the search is then
    // skipped and the call ends in the exhausted error.
    if (lo < hi) {
      // Starting behind the watermark keeps ids of deleted groups from being handed out again
      // while higher ones are left. A watermark outside this lane is ignored.
      const std::uint64_t start = (watermark >= lo && watermark < hi) ? watermark + 1 : lo;
      for (std::uint64_t id = start; id < hi && !chosen; ++id) {
        if (free(id)) chosen = id;
      }
      // Second pass over the part below the start, reached once everything above it is taken.
      for (std::uint64_t id = lo; id < start && !chosen; ++id) {
        if (free(id)) chosen = id;
      }
    }
  } else {
    // Ids from 2^63 on would no longer carry the group bit alone.
    for (std::uint64_t id = std::max(watermark, kGroupBit) + 1; id < kTopBit && !chosen; ++id) {
      if (free(id)) chosen = id;
    }
  }
  if (!chosen) return std::unexpected(std::string(kGroupLaneExhausted));
  // Recorded at once, before the caller has put anything under the id, so callers should finish
  // their own checks first.
  store.set_group_watermark(*chosen);
  return *chosen;
}

// These words are what layout_of compares stored values with; changing one makes layouts already
// stored under it unrecognised.
std::string_view id(Layout layout) {
  switch (layout) {
    case Layout::Column:
      return "column";
    case Layout::Row:
      return "row";
    case Layout::Grid:
      return "grid";
  }
  return "column";
}

// Walks the elements in stacking order and hangs each one, with its groups, below its parent. A
// group takes the place of its first member: for the order a, b, c with a and c in group G, the
// top list is G, b and G holds a, c. A group without a member among slide_ids does not appear.
Tree::Tree(const Props& store, std::span<const std::uint64_t> slide_ids) {
  std::unordered_set<std::uint64_t> seen;
  for (auto element : arrange::stack_order(store, slide_ids)) {
    auto chain = ancestors(store, element);
    std::ranges::reverse(chain);  // outermost first
    chain.push_back(element);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      // One set for the whole walk gives each node a single place, even when many elements share a
      // group.
      if (!seen.insert(chain[i]).second) continue;
      // The empty Node is the key of the top level.
      const Node parent = i == 0 ? Node{} : Node{chain[i - 1]};
      children_[parent].push_back(chain[i]);
    }
  }
}

// Returns a copy, so a caller can edit the list and hand it back through set_order. An unknown
// node has an empty list.
std::vector<std::uint64_t> Tree::children(Node node) const {
  auto found = children_.find(node);
  return found == children_.end() ? std::vector<std::uint64_t>{} : found->second;
}

// Lists everything below the node depth first, each group ahead of its children. The node itself
// is left out.
std::vector<std::uint64_t> Tree::nodes(Node node) const {
  std::vector<std::uint64_t> out;
  std::unordered_set<std::uint64_t> visited;
  // Explicit stack; a visited set guards against a malformed hand-set order.
  std::vector<std::pair<Node, std::size_t>> stack{{node, 0}};
  while (!stack.empty()) {
    auto& [current, index] = stack.back();
    auto found = children_.find(current);
    if (found == children_.end() || index >= found->second.size()) {
      stack.pop_back();
      continue;
    }
    // The index must advance before emplace_back below, which may move the stack and leave current
    // and index dangling.
    const std::uint64_t child = found->second[index++];
    if (!visited.insert(child).second) continue;
    out.push_back(child);
    stack.emplace_back(Node{child}, 0);
  }
  return out;
}

// Groups are told by their id, not by having no children, so an emptied group is not mistaken for
// an element.
std::vector<std::uint64_t> Tree::leaves(Node node) const {
  auto out = nodes(node);
  std::erase_if(out, [](std::uint64_t id) { return is_group(id); });
  return out;
}

// Reduces a selection to its outermost nodes, in tree order rather than in the order of ids.
// Selecting group G, its child a and a separate b gives G and b. Ids outside the tree and repeats
// fall away.
std::vector<std::uint64_t> Tree::normalize(const Props& store,
                                           std::span<const std::uint64_t> ids) const {
  std::vector<std::uint64_t> out;
  for (auto node : nodes(std::nullopt)) {
    // The qualified name is needed because Tree::contains hides the free function.
    if (!groups::contains(ids, node)) continue;
    const auto chain = ancestors(store, node);
    if (std::ranges::none_of(chain, [&](std::uint64_t a) { return groups::contains(ids, a); }))
      out.push_back(node);
  }
  return out;
}

// Changes this tree alone; the store learns of it when a caller writes the new order.
void Tree::set_order(Node node, std::vector<std::uint64_t> children) {
  children_[node] = std::move(children);
}

bool Tree::contains(std::uint64_t id) const {
  return std::ranges::any_of(children_,
                             [&](const auto& entry) { return groups::contains(entry.second, id); });
}

// An empty result means either the top level or an id that is not in the tree; contains tells the
// two apart.
Tree::Node Tree::parent_of(std::uint64_t id) const {
  for (const auto& [parent, list] : children_) {
    if (groups::contains(list, id)) return parent;
  }
  return std::nullopt;
}

// Finds members at any depth, since the whole chain of ancestors is searched, and keeps the order
// of ids.
std::vector<std::uint64_t> members(std::span<const std::uint64_t> ids, const Props& store,
                                   std::uint64_t group) {
  std::vector<std::uint64_t> out;
  for (auto id : ids) {
    if (groups::contains(ancestors(store, id), group)) out.push_back(id);
  }
  return out;
}

// Widens each id to all slide elements of its outermost group; an id outside any group stands for
// itself. If a and b are in G, expanding a gives a and b.
std::vector<std::uint64_t> expand(const Props& store, std::span<const std::uint64_t> slide_ids,
                                  std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> out;
  for (auto id : ids) {
    const auto chain = ancestors(store, id);
    std::optional<std::uint64_t> outermost;
    if (!chain.empty()) {
      // Ancestors run from the nearest group outward, so the last one is the outermost.
      outermost = chain.back();
    } else if (is_group(id)) {
      outermost = id;
    }
    if (!outermost) {
      append_unique(out, id);
      continue;
    }
    for (auto member : members(slide_ids, store, *outermost)) append_unique(out, member);
  }
  return out;
}

// A group without a layout value, or with a word that is not one of the three, has no layout, and
// an element has none whatever is stored on it.
std::optional<Layout> layout_of(const Props& store, std::uint64_t id) {
  if (!is_group(id)) return std::nullopt;
  auto value = store.get(Target::element(id), "layout");
  auto text = value ? value->as_str() : std::nullopt;
  if (!text) return std::nullopt;
  for (auto layout : {Layout::Column, Layout::Row, Layout::Grid}) {
    if (*text == groups::id(layout)) return layout;
  }
  return std::nullopt;
}

// The nearest group with a layout wins, because the ancestors are tried from the inside out.
std::optional<std::uint64_t> container_of(const Props& store, std::uint64_t id) {
  for (auto group : ancestors(store, id)) {
    if (layout_of(store, group)) return group;
  }
  return std::nullopt;
}

// A name of nothing but space counts as no name. Trimming is for that test alone; the name is
// returned as stored.
std::optional<std::string> label(const Props& store, std::uint64_t id) {
  auto value = store.get(Target::element(id), "layer-name");
  auto text = value ? value->as_str() : std::nullopt;
  if (!text || props::trim_unicode_space(*text).empty()) return std::nullopt;
  return std::string(*text);
}

bool scene_enabled(const Props& store, std::uint64_t id) {
  auto value = store.get(Target::element(id), "scene-3d.enabled");
  return value && value->as_bool().value_or(false);
}

// Nests the ids in their layout groups and looks straight through groups without a layout. An
// element a in plain group P inside row group R comes out as R holding a.
std::vector<Flow> flow(const Props& store, std::span<const std::uint64_t> ids) {
  std::vector<Flow> top;
  for (auto id : ids) {
    auto chain = ancestors(store, id);
    std::ranges::reverse(chain);
    // Points at the list being filled. Going down a level leaves the lists above untouched, so the
    // pointer stays valid for the rest of the chain.
    std::vector<Flow>* level = &top;
    for (auto group : chain) {
      if (!layout_of(store, group)) continue;
      auto found = std::ranges::find_if(
          *level, [&](const Flow& f) { return f.kind == Flow::Group && f.id == group; });
      if (found == level->end()) {
        level->push_back(Flow{Flow::Group, group, {}});
        // push_back may have moved the list, so the iterator is taken again from its end.
        found = level->end() - 1;
      }
      level = &found->items;
    }
    level->push_back(Flow{Flow::Element, id, {}});
  }
  return top;
}

// Replaces a selected element by its outermost layout group when all of that group's members are
// selected, so the group moves as one. If row R holds a and b, selecting both gives R once, while
// selecting a alone gives a.
std::vector<std::uint64_t> move_targets(const Props& store,
                                        std::span<const std::uint64_t> slide_ids,
                                        std::span<const std::uint64_t> selected) {
  std::vector<std::uint64_t> out;
  for (auto id : selected) {
    auto chain = ancestors(store, id);
    std::ranges::reverse(chain);
    std::uint64_t target = id;
    for (auto group : chain) {
      if (!layout_of(store, group)) continue;
      const auto inside = members(slide_ids, store, group);
      if (std::ranges::all_of(inside, [&](std::uint64_t m) { return contains(selected, m); })) {
        target = group;
        break;
      }
    }
    append_unique(out, target);
  }
  return out;
}

// Finds the parent links that join nodes on different slides after an edit, as pairs of child and
// parent. Each group is first assigned to one slide, and a child assigned to another slide then
// makes an edge.
std::vector<std::pair<std::uint64_t, std::uint64_t>> cross_slide_edges(
    const Props& store, std::span<const deck::Slide> before, std::span<const deck::Slide> after) {
  if (after.size() <= 1) return {};
  // If the slides have the same keys and members in the same order, nothing has moved and there
  // are no edges to report.
  if (before.size() == after.size()) {
    bool same = true;
    for (std::size_t i = 0; i < after.size() && same; ++i) {
      same = before[i].key == after[i].key &&
             before[i].group_member_ids(store) == after[i].group_member_ids(store);
    }
    if (same) return {};
  }
  // Slides are told apart by position in their list; `key` says whether a
  // slide after the edit is the one a member was on before.
  std::unordered_map<std::uint64_t, std::uint64_t> slide_before;
  for (const auto& slide : before) {
    for (auto m : slide.group_member_ids(store)) slide_before.emplace(m, slide.key);
  }
  std::map<std::uint64_t, std::size_t> slide_of;
  for (std::size_t index = 0; index < after.size(); ++index) {
    for (auto m : after[index].group_member_ids(store)) {
      const auto chain = ancestors(store, m);
      if (chain.empty()) continue;
      slide_of[m] = index;
      auto was = slide_before.find(m);
      const bool stayed = was != slide_before.end() && was->second == after[index].key;
      for (auto r : chain) {
        // A member that stayed on its slide claims its groups even over an earlier claim, while a
        // newcomer claims just groups that have no slide yet. If b of group G moves to the first
        // slide and a stays on the second, b claims G first, a takes it back, and the edge
        // reported is b to G.
        if (stayed) {
          slide_of[r] = index;
        } else {
          slide_of.emplace(r, index);
        }
      }
    }
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  // The map is ordered, so edges come out by ascending child id.
  for (const auto& [node, index] : slide_of) {
    auto parent = group_of(store, node);
    if (!parent) continue;
    auto found = slide_of.find(*parent);
    if (found == slide_of.end() || found->second != index) out.emplace_back(node, *parent);
  }
  return out;
}

// Makes all the checks for a move without changing anything, and gives no result if the move is
// refused. Unknown nodes, a locked or unknown target group, and locked moving nodes all refuse it.
std::optional<ResolvedMove> resolve_move(const Props& store, const Tree& tree,
                                         std::span<const std::uint64_t> nodes,
                                         std::optional<std::uint64_t> parent,
                                         std::optional<std::uint64_t> before) {
  if (!std::ranges::all_of(nodes, [&](std::uint64_t n) { return tree.contains(n); }))
    return std::nullopt;
  if (parent &&
      (!is_group(*parent) || !tree.contains(*parent) || arrange::is_locked(store, *parent))) {
    return std::nullopt;
  }
  ResolvedMove move{tree.normalize(store, nodes), std::nullopt};
  if (move.moving.empty()) return std::nullopt;
  const auto above = parent ? ancestors(store, *parent) : std::vector<std::uint64_t>{};
  for (auto n : move.moving) {
    if (arrange::is_locked(store, n)) return std::nullopt;
    // A group cannot go into itself or into one of its own descendants, as the parent links would
    // then form a loop.
    if (parent && (n == *parent || contains(above, n))) return std::nullopt;
  }
  if (before) {
    const auto siblings = tree.children(parent);
    auto at = std::ranges::find(siblings, *before);
    if (at == siblings.end()) return std::nullopt;
    // The moving nodes leave the list before insertion, so the anchor must be a sibling that
    // stays. For siblings a, b, c, d with b and c moving before b, the anchor is d. Without one
    // the nodes go to the end.
    for (; at != siblings.end(); ++at) {
      if (!contains(move.moving, *at)) {
        move.anchor = *at;
        break;
      }
    }
  }
  return move;
}

// Tells what a move would take along, by the same rules as move_nodes, while the store stays as it
// is.
std::optional<std::vector<std::uint64_t>> move_selection(const Props& store, const Tree& tree,
                                                         std::span<const std::uint64_t> nodes,
                                                         std::optional<std::uint64_t> parent,
                                                         std::optional<std::uint64_t> before) {
  auto move = resolve_move(store, tree, nodes, parent, before);
  if (!move) return std::nullopt;
  return std::move(move->moving);
}

// Works out the result in the tree first, then writes parent links, emptied groups and stacking
// order to the store as one group of changes.
bool move_nodes(Props& store, std::span<const std::uint64_t> slide_ids,
                std::span<const std::uint64_t> nodes, std::optional<std::uint64_t> parent,
                std::optional<std::uint64_t> before) {
  Tree tree(store, slide_ids);
  auto move = resolve_move(store, tree, nodes, parent, before);
  if (!move) return false;
  // The old ancestors must be gathered now, because they are read from parent links that are about
  // to be rewritten.
  std::vector<std::uint64_t> former;
  for (auto n : move->moving) {
    for (auto a : ancestors(store, n)) append_unique(former, a);
  }
  // The nodes are listed before any list is edited, and the top level is added by hand because
  // nodes leaves out its starting point.
  std::vector<Tree::Node> lists;
  for (auto n : tree.nodes(std::nullopt)) lists.emplace_back(n);
  lists.emplace_back(std::nullopt);
  for (const auto& node : lists) {
    auto list = tree.children(node);
    if (std::erase_if(list, [&](std::uint64_t id) { return contains(move->moving, id); }) > 0) {
      tree.set_order(node, std::move(list));
    }
  }
  // Read after the removal above, so a move within the same parent does not insert a node twice.
  // The anchor is not a moving node and is therefore still in the list.
  auto target = tree.children(parent);
  auto at = move->anchor ? std::ranges::find(target, *move->anchor) : target.end();
  target.insert(at, move->moving.begin(), move->moving.end());
  tree.set_order(parent, std::move(target));

  const std::uint64_t revision = store.revision();
  store.grouped([&](Props& s) {
    for (auto n : move->moving) set_parent(s, n, parent);
    for (auto g : former) {
      // Asks the edited tree, not the store. Leaves skip groups, so a group left with nothing but
      // empty groups is removed as well.
      if (tree.leaves(Tree::Node{g}).empty()) s.remove_owner(Owner::element(g));
    }
    const auto order = tree.leaves(std::nullopt);
    arrange::write_order(s, slide_ids, order);
  });
  return store.revision() != revision;
}

// Has three outcomes: the new group's id, an empty value when the selection cannot be grouped, and
// an error when no id is left.
std::expected<std::optional<std::uint64_t>, std::string> group(
    Props& store, std::span<const std::uint64_t> slide_ids,
    std::span<const std::uint64_t> selected) {
  const Tree tree(store, slide_ids);
  const auto outermost = tree.normalize(store, selected);
  // Counted after normalizing, so a group selected together with its own child is one node and not
  // enough.
  if (outermost.size() < 2) return std::nullopt;
  const auto parent = group_of(store, outermost.front());
  for (auto n : outermost) {
    // All nodes must share one direct parent, which then becomes the parent of the new group.
    if (group_of(store, n) != parent || arrange::is_locked(store, n)) return std::nullopt;
  }
  // Comes after the checks because it moves the watermark in the store.
  auto id = fresh_id(store);
  if (!id) return std::unexpected(std::move(id.error()));
  store.grouped([&](Props& s) {
    set_parent(s, *id, parent);
    for (auto n : outermost) set_parent(s, n, *id);
    // A new tree is built from the changed links, as the one above still shows the old grouping.
    // Grouping a and c in the order a, b, c brings them together as a, c, b.
    const auto order = Tree(s, slide_ids).leaves(std::nullopt);
    arrange::write_order(s, slide_ids, order);
  });
  return std::optional<std::uint64_t>(*id);
}

// Puts the direct children in the group's own parent and returns them; nested groups stay whole.
// An unknown, empty or locked group returns nothing and changes nothing.
std::vector<std::uint64_t> ungroup(Props& store, std::span<const std::uint64_t> slide_ids,
                                   std::uint64_t group) {
  const Tree tree(store, slide_ids);
  auto released = tree.children(group);
  if (released.empty() || arrange::is_locked(store, group)) return {};
  const auto parent = group_of(store, group);
  // Taken from the tree before the links change, so the released nodes keep the place the group
  // had.
  const auto order = tree.leaves(std::nullopt);
  store.grouped([&](Props& s) {
    // The children are relinked before the group is removed, so none of them is left pointing at a
    // group that is gone.
    for (auto child : released) set_parent(s, child, parent);
    s.remove_owner(Owner::element(group));
    arrange::write_order(s, slide_ids, order);
  });
  return released;
}

}  // namespace tsr_model::groups
