// The shadow of the "blocks" list: which list elements the editor sees and
// under which ids, the synthetic separator and paragraph a malformed list
// needs, the filler rules that merge what several replicas supplied at once,
// local splices as list operations and the list read back as blocks.
#include <algorithm>
#include <set>

#include "tsr_sync/blocks.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/props.hpp"

namespace tsr_sync {

namespace {

using Kind = BlockRef::Kind;
using Visibility = BlockRef::Visibility;

// Entries with no filler mark are recorded too, because they help decide which shown entry is
// first, but only marked ones can be reported as redundant.
struct FillerInfo {
  std::size_t position;
  blocks::Filler filler;
  blocks::Shape shape;
};

}  // namespace

// Returns, in ascending order, the positions of fillers that the other shown blocks make
// redundant. Nothing is changed here: refresh_shadow hides the reported entries, while
// settle_fillers clears their marks and so keeps the blocks.
std::vector<std::size_t> duplicate_fillers(crdt::Doc& doc, std::span<const BlockRef> shadow) {
  std::vector<FillerInfo> entries;
  for (std::size_t p = 0; p < shadow.size(); ++p) {
    const BlockRef& ref = shadow[p];
    if (!ref.shown()) continue;
    switch (ref.kind) {
      case Kind::Map:
        entries.push_back({p, blocks::filler(doc, *ref.map()), blocks::shape(doc, *ref.map())});
        break;
      case Kind::LeadingSeparator:
        entries.push_back({p, blocks::Filler::None, {true, false}});
        break;
      case Kind::TrailingParagraph:
        entries.push_back({p, blocks::Filler::None, {false, true}});
        break;
      case Kind::Stray:
        entries.push_back({p, blocks::Filler::None, {}});
        break;
    }
  }
  std::set<std::size_t> removed;
  // Dropping a paragraph can change which entry comes first, so both rules run again until a pass
  // adds nothing. The set only grows, so the loop ends.
  for (;;) {
    const std::size_t before = removed.size();
    bool first = true;
    for (const auto& e : entries) {
      if (removed.contains(e.position)) continue;
      if (first) {
        first = false;
        continue;
      }
      // A filler separator is redundant anywhere but in first place. Its shape is tested as well,
      // so one that has stopped being a separator stays.
      if (e.filler == blocks::Filler::Separator && e.shape.separator) removed.insert(e.position);
    }
    std::vector<const FillerInfo*> paragraphs;
    for (const auto& e : entries)
      if (e.filler == blocks::Filler::Paragraph && !removed.contains(e.position)) paragraphs.push_back(&e);
    // A filler paragraph with content makes the empty ones redundant; if all are empty, the first
    // stays. For empty, empty, "x" both empties go; for empty, empty only the second goes.
    bool flag = std::any_of(paragraphs.begin(), paragraphs.end(), [](const auto* e) { return !e->shape.empty; });
    for (const auto* e : paragraphs) {
      if (!e->shape.empty) continue;
      if (flag)
        removed.insert(e->position);
      else
        flag = true;
    }
    if (removed.size() == before) break;
  }
  return {removed.begin(), removed.end()};
}

// Claims the first id at or above next that is not taken. Because next is left on the id just
// claimed, a run of calls does not rescan from the start: with next at n and n, n+1 taken, the
// calls give n+2, then n+3.
std::uint64_t Mirror::lowest_free(std::set<std::uint64_t>& taken, std::uint64_t& next) const {
  std::uint64_t v = next;
  while (taken.contains(v)) ++v;
  taken.insert(v);
  next = v;
  return v;
}

// Rebuilds the shadow from the list in a fixed order: read the elements, hide redundant fillers,
// make the shown ids unique, then add the synthetic blocks. The document is only read; whatever
// differs from it sets needs_repair_, and repair_block_ids writes it back later.
void Mirror::refresh_shadow() {
  std::vector<BlockRef> shadow;
  auto list = doc_->movable_list("blocks");
  const std::size_t size = list.size();
  shadow.reserve(size + 2);
  for (std::size_t i = 0; i < size; ++i) {
    auto value = list.get(i);
    const crdt::ContainerId* c = value ? value->container() : nullptr;
    if (c && c->kind() == crdt::ContainerKind::Map) {
      auto [complete, id] = blocks::complete_id(*doc_, *c);
      shadow.push_back({Kind::Map, *c, complete ? id : 0, complete ? Visibility::Shown : Visibility::Incomplete});
    } else {
      // An element that is not a map is never shown, but it keeps an entry so that shadow
      // positions can still be converted to list positions.
      shadow.push_back({Kind::Stray, std::nullopt, 0, Visibility::Incomplete});
    }
  }

  needs_repair_ = false;
  has_fillers_ = std::any_of(shadow.begin(), shadow.end(), [&](const BlockRef& r) {
    return r.kind == Kind::Map && blocks::filler(*doc_, *r.map()) != blocks::Filler::None;
  });
  if (has_fillers_) {
    // Runs before ids are settled, so a hidden duplicate neither claims an id nor forces another
    // block to change its own.
    for (std::size_t p : duplicate_fillers(*doc_, shadow)) {
      shadow[p].visibility = Visibility::Duplicate;
      needs_repair_ = true;
    }
  }

  std::set<std::uint64_t> taken, seen;
  std::uint64_t next = kInventedIds;
  // All shown ids are gathered first, so that a replacement id cannot collide with a block further
  // down the list.
  for (const auto& r : shadow)
    if (r.shown()) taken.insert(r.id);
  for (auto& r : shadow) {
    if (!r.shown()) continue;
    // The first block with an id keeps it. With ids 5, 5 the second block takes its birth id if
    // that is free, otherwise an invented one.
    if (r.id == 0 || seen.contains(r.id)) {
      auto birth = r.map() ? blocks::birth_id(*doc_, *r.map()) : std::nullopt;
      if (birth && !taken.contains(*birth)) {
        r.id = *birth;
        taken.insert(*birth);
      } else {
        r.id = lowest_free(taken, next);
      }
      needs_repair_ = true;
    }
    seen.insert(r.id);
  }

  auto first = std::find_if(shadow.begin(), shadow.end(), [](const BlockRef& r) { return r.shown(); });
  // With nothing shown, first is the end and the separator is appended. Otherwise it goes directly
  // before the first shown entry, after any hidden ones.
  if (first == shadow.end() || !first->project(*doc_).is_separator()) {
    BlockRef separator{Kind::LeadingSeparator, std::nullopt, lowest_free(taken, next), Visibility::Shown};
    shadow.insert(first, separator);
    needs_repair_ = true;
  }
  // A separator is certain to be shown by now, so a count of one means that no block follows it.
  if (std::count_if(shadow.begin(), shadow.end(), [](const BlockRef& r) { return r.shown(); }) == 1) {
    shadow.push_back({Kind::TrailingParagraph, std::nullopt, lowest_free(taken, next), Visibility::Shown});
    needs_repair_ = true;
  }
  shadow_ = std::move(shadow);
  recount_shadow();
}

std::vector<const BlockRef*> Mirror::shown_blocks() const {
  std::vector<const BlockRef*> out;
  for (const auto& r : shadow_)
    if (r.shown()) out.push_back(&r);
  return out;
}

// Sets the flag that lets position lookups skip their scans: when each entry is a shown map,
// shown, shadow and list positions are the same number.
void Mirror::recount_shadow() {
  plain_shadow_ = std::all_of(shadow_.begin(), shadow_.end(),
                              [](const BlockRef& r) { return r.kind == Kind::Map && r.shown(); });
}

std::size_t Mirror::list_position(std::size_t position) const {
  if (plain_shadow_) return std::min(position, shadow_.size());
  return list_index(shadow_, position);
}

// Turns a count of shown blocks into a shadow position. For a hidden entry followed by A and B,
// index 1 gives position 2. An index equal to the number of shown blocks gives the end, after any
// trailing hidden entries.
std::size_t Mirror::shadow_index(std::size_t shown) const {
  if (plain_shadow_) return std::min(shown, shadow_.size());
  for (std::size_t p = 0; p < shadow_.size(); ++p) {
    if (!shadow_[p].shown()) continue;
    if (shown == 0) return p;
    --shown;
  }
  return shadow_.size();
}

std::size_t Mirror::list_index(std::span<const BlockRef> shadow, std::size_t position) {
  position = std::min(position, shadow.size());
  return static_cast<std::size_t>(
      std::count_if(shadow.begin(), shadow.begin() + static_cast<std::ptrdiff_t>(position),
                    [](const BlockRef& r) { return r.listed(); }));
}

// Turns redundant fillers into ordinary blocks by clearing their marks, so the filler rules no
// longer apply to them. Clearing a mark can alter the outcome of the rules, hence the repeated
// passes, limited to four.
Result<void> Mirror::settle_fillers() {
  if (!has_fillers_) return {};
  for (int pass = 0; pass < 4; ++pass) {
    auto redundant = duplicate_fillers(*doc_, shadow_);
    if (redundant.empty()) break;
    for (std::size_t p : redundant) {
      if (const auto* map = shadow_[p].map()) {
        if (auto r = blocks::clear_filler(*doc_, *map); !r) return r;
      }
    }
  }
  return {};
}

// Writes into the list what refresh_shadow and project_with_repairs only decided in memory, then
// commits it as one repair.
Result<void> Mirror::repair_block_ids() {
  if (!needs_repair_) return {};
  end_groups();
  // Taken before any edit, it holds one block per shown entry in shadow order. Removing duplicates
  // below does not disturb that pairing, since they are not shown.
  Projection projection = project_with_repairs();
  auto list = doc_->movable_list("blocks");
  // Going from back to front keeps the positions still to be visited valid after each erase.
  for (std::size_t p = shadow_.size(); p-- > 0;) {
    if (shadow_[p].visibility != Visibility::Duplicate) continue;
    if (auto r = list.remove(list_position(p)); !r) return crdt_error(r.error());
    shadow_.erase(shadow_.begin() + static_cast<std::ptrdiff_t>(p));
  }
  std::size_t k = 0;
  for (std::size_t p = 0; p < shadow_.size(); ++p) {
    BlockRef& ref = shadow_[p];
    if (!ref.shown()) continue;
    const Block& block = projection.blocks[k++];
    if (ref.kind == Kind::Map) {
      auto read = blocks::project(*doc_, *ref.map());
      // Usually only the id needs writing. The whole block is updated only when
      // project_with_repairs gave one of its embeds a new id.
      if (!read || read->embeds == block.embeds) {
        if (auto r = blocks::assign_id(*doc_, *ref.map(), ref.id); !r) return r;
      } else if (auto r = blocks::update(*doc_, *ref.map(), block); !r) {
        return r;
      }
    } else if (ref.kind == Kind::LeadingSeparator || ref.kind == Kind::TrailingParagraph) {
      auto map = list.insert_container(list_position(p), crdt::ContainerKind::Map);
      if (!map) return crdt_error(map.error());
      if (auto r = blocks::initialize(*doc_, *map, block, ref.id); !r) return r;
      const auto filler =
          ref.kind == Kind::LeadingSeparator ? blocks::Filler::Separator : blocks::Filler::Paragraph;
      // The mark lets duplicate_fillers recognise this block if another replica supplied the same
      // one at the same time.
      if (auto r = blocks::mark_filler(*doc_, *map, filler); !r) return r;
      // From here the entry stands for a real list element, which the list positions of the
      // entries after it must take into account.
      ref.kind = Kind::Map;
      ref.map_id = *map;
      has_fillers_ = true;
    }
  }
  doc_->commit("repair:block-ids");
  needs_repair_ = false;
  recount_shadow();
  return {};
}

// Replaces the shown blocks from start up to end with the inserted ones. An inserted block whose
// identity names a removed block reuses that block's map, so the map is moved and updated rather
// than recreated. All checks come before the first list operation, so a mismatch leaves list and
// shadow untouched.
Result<void> Mirror::apply_splice(const BlockChange& change) {
  const std::size_t shown =
      plain_shadow_ ? shadow_.size()
                    : static_cast<std::size_t>(
                          std::count_if(shadow_.begin(), shadow_.end(), [](const BlockRef& r) { return r.shown(); }));
  const std::size_t width = change.end >= change.start ? change.end - change.start : 0;
  if (width != change.removed.size() || change.identities.size() != change.inserted.size() ||
      change.start > change.end || change.end > shown)
    return std::unexpected(Error::mismatch("block journal range"));
  if (!plain_shadow_)
    for (const auto& r : shadow_)
      if (r.kind == Kind::LeadingSeparator || r.kind == Kind::TrailingParagraph ||
          r.visibility == Visibility::Duplicate)
        return std::unexpected(Error::mismatch("block structure (repair before splicing)"));
  std::set<std::uint64_t> reused;
  for (const auto& identity : change.identities)
    if (identity && !reused.insert(*identity).second)
      return std::unexpected(Error::mismatch("block journal identity"));
  {
    // The ids in the shadow must match the removed blocks one by one, with hidden entries skipped;
    // otherwise the change was recorded against a different state.
    std::size_t p = shadow_index(change.start);
    for (std::size_t i = 0; i < change.removed.size(); ++i) {
      while (p < shadow_.size() && !shadow_[p].shown()) ++p;
      if (p >= shadow_.size() || shadow_[p].id != change.removed[i].id)
        return std::unexpected(Error::mismatch("block journal identity"));
      ++p;
    }
  }

  auto list = doc_->movable_list("blocks");
  std::vector<std::optional<std::uint64_t>> old;
  for (const auto& b : change.removed) old.emplace_back(b.id);
  // Drops the old blocks that no inserted block reuses. Afterwards old[i] again describes the
  // shown block at start + i, and the loop below keeps it so.
  for (std::size_t i = old.size(); i-- > 0;) {
    if (reused.contains(*old[i])) continue;
    const std::size_t p = shadow_index(change.start + i);
    if (auto r = list.remove(list_position(p)); !r) return crdt_error(r.error());
    shadow_.erase(shadow_.begin() + static_cast<std::ptrdiff_t>(p));
    old.erase(old.begin() + static_cast<std::ptrdiff_t>(i));
  }

  for (std::size_t k = 0; k < change.inserted.size(); ++k) {
    const Block& block = change.inserted[k];
    const auto& identity = change.identities[k];
    // Slots before k are already final, so the search starts at k. With old ids 7, 8, 9 and
    // identities 9, 7, block 8 is already gone; 9 moves from slot 1 to slot 0, and 7 is then in
    // place at slot 1.
    auto found = identity ? std::find(old.begin() + static_cast<std::ptrdiff_t>(k), old.end(), identity) : old.end();
    if (found != old.end()) {
      const std::size_t j = static_cast<std::size_t>(found - old.begin());
      if (j != k) {
        const std::size_t from = shadow_index(change.start + j);
        const std::size_t to = shadow_index(change.start + k);
        if (auto r = list.move(list_position(from), list_position(to)); !r)
          return crdt_error(r.error());
        // The move always goes towards the front, since j is greater than k, so erasing at from
        // does not shift to.
        BlockRef moved = shadow_[from];
        shadow_.erase(shadow_.begin() + static_cast<std::ptrdiff_t>(from));
        shadow_.insert(shadow_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
        auto value = old[j];
        old.erase(old.begin() + static_cast<std::ptrdiff_t>(j));
        old.insert(old.begin() + static_cast<std::ptrdiff_t>(k), value);
      }
      BlockRef& ref = shadow_[shadow_index(change.start + k)];
      if (auto r = blocks::update(*doc_, *ref.map(), block); !r) return r;
      ref.id = block.id;
    } else {
      const std::size_t p = shadow_index(change.start + k);
      auto map = list.insert_container(list_position(p), crdt::ContainerKind::Map);
      if (!map) return crdt_error(map.error());
      if (auto r = blocks::initialize(*doc_, *map, block, identity.value_or(block.id)); !r) return r;
      shadow_.insert(shadow_.begin() + static_cast<std::ptrdiff_t>(p),
                     BlockRef{Kind::Map, *map, block.id, Visibility::Shown});
      // The empty value keeps the slots aligned and cannot match a later identity.
      old.insert(old.begin() + static_cast<std::ptrdiff_t>(k), std::nullopt);
    }
  }
  // plain_shadow_ needs no recount, because only shown map entries were added or removed.
  return {};
}

// Projects the shown blocks and gives new ids to embeds whose id is zero or already in use. Only
// the returned projection changes; the document keeps the old ids until repair_block_ids.
Projection Mirror::project_with_repairs() {
  Projection projection;
  for (const auto& r : shadow_)
    if (r.shown()) projection.blocks.push_back(r.project(*doc_));
  std::set<std::uint64_t> used, taken;
  for (const auto& b : projection.blocks) used.insert(b.id);
  taken = used;
  // Embed ids are reserved up front so that an invented id cannot equal that of a later embed.
  for (const auto& b : projection.blocks)
    for (const auto& e : b.embeds) taken.insert(e.id);
  std::uint64_t next = kInventedIds;
  for (auto& b : projection.blocks) {
    for (auto& e : b.embeds) {
      // Blocks and embeds share one id space. With blocks 1, 2 and embeds 2, 9, 9, the first and
      // last embeds get new ids and the middle one keeps 9.
      if (e.id == 0 || used.contains(e.id)) {
        e.id = lowest_free(taken, next);
        projection.repaired = true;
      } else {
        used.insert(e.id);
      }
    }
  }
  projection.props = props::project(*doc_);
  return projection;
}

}  // namespace tsr_sync
