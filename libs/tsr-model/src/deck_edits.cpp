/*
 * Edits whole slides and groups of elements in a deck whose content is a flat list of text blocks,
 * with properties kept apart in a store. An edit derives the slides from the current blocks, swaps
 * a block range inside one text undo step, then works out the ids and cursor from the new block
 * list. The duplicating calls plan group ids after the text change but before writing any
 * property, so a failure can be undone by dropping the text step. Property writes run last, as one
 * store group, and finish by pointing parents, masks and script targets at the copies.
 */
#include "tsr_model/deck_edits.hpp"
#include "decimal_id.hpp"

#include <algorithm>
#include <charconv>

#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_model::deck {

using props::Collection;
using props::Owner;
using props::Props;
using props::PropValue;
using props::Target;
using tsr_blocks::Block;
using tsr_blocks::Editor;
using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

namespace {

// Runs the change as one text undo step; its serial, or none when it
// recorded nothing.
template <typename Change>
std::optional<std::uint64_t> text_step(Editor& editor, Change&& change) {
  // Comparing serials around the group shows whether the change recorded an edit; an unchanged or
  // absent serial means the caller has nothing to undo and should stop there.
  const auto before = editor.last_edit_serial();
  editor.begin_undo_group();
  change();
  editor.end_undo_group();
  auto after = editor.last_edit_serial();
  if (!after || after == before) return std::nullopt;
  return after;
}

// A clone the editor gives fresh block and embed ids when inserting it.
Block fresh_copy(const Block& block) {
  Block copy = block;
  copy.id = 0;
  for (auto& embed : copy.embeds) embed.id = 0;
  return copy;
}

// Returns 0 for an empty block list, since size() - 1 would wrap to a huge index there.
std::size_t last_index(const Editor& editor) {
  return editor.blocks().empty() ? 0 : editor.blocks().size() - 1;
}

// Groups to copy with their new ids; planned before anything is written so
// an exhausted lane leaves the store untouched.
std::expected<Pairs, std::string> plan_groups(
    Props& store, std::span<const std::uint64_t> member_ids, const CopyMap& copied,
    std::optional<std::span<const std::uint64_t>> filter) {
  // The tree is built from all members passed in, including ones not being copied, so a partly
  // copied group can be told from a complete one.
  const groups::Tree tree(store, member_ids);
  Pairs planned;
  const auto in = [](std::span<const std::uint64_t> ids, std::uint64_t id) {
    return std::ranges::find(ids, id) != ids.end();
  };
  for (auto node : tree.nodes(std::nullopt)) {
    if (!groups::is_group(node)) continue;
    const auto leaves = tree.leaves(node);
    // A group is copied only when all its leaves are. With leaves 1 and 2 and only 1 copied, the
    // group is skipped, and apply_hierarchy leaves the copy of 1 in the original group.
    if (!std::ranges::all_of(leaves, [&](std::uint64_t leaf) { return copied.contains(leaf); }))
      continue;
    // With a filter, a group qualifies if it is listed itself or sits below a listed group, so
    // nested groups follow the outer one that was picked.
    if (filter) {
      const auto above = groups::ancestors(store, node);
      if (!in(*filter, node) &&
          std::ranges::none_of(above, [&](std::uint64_t a) { return in(*filter, a); })) {
        continue;
      }
    }
    auto id = groups::fresh_id(store);
    if (!id) return std::unexpected(std::move(id.error()));
    planned.emplace_back(node, *id);
  }
  return planned;
}

// Copies the planned groups' properties and links everything in two passes. The first completes
// the source-to-copy map, groups included; the second can then resolve a parent, mask or script
// target whatever the order of the entries. Returns that full map so callers can translate further
// ids.
CopyMap apply_hierarchy(Props& store,
                        std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs,
                        const Pairs& planned) {
  CopyMap map(pairs.begin(), pairs.end());
  for (const auto& [group, copy] : planned) {
    store.copy_target(Target::element(group), Target::element(copy));
    map.emplace(group, copy);
  }
  for (const auto& [source, copy] : map) {
    // A copied parent is replaced by its copy, otherwise the original parent is kept. If 1 became
    // 5 and its group 10 became 20, then 5 goes under 20; had 10 not been copied, 5 would join 10.
    if (auto parent = groups::group_of(store, source)) {
      auto mapped = map.find(*parent);
      groups::set_parent(store, copy, mapped != map.end() ? mapped->second : *parent);
    } else {
      groups::set_parent(store, copy, std::nullopt);
    }
    // The mask is stored as an element id in decimal text. It is rewritten only when the masking
    // element was copied too; otherwise the copy goes on using the original mask.
    if (auto mask = store.get(Target::element(source), "mask.element"); mask && mask->is_text()) {
      if (auto id = detail::decimal_id(*mask->as_str())) {
        if (auto mapped = map.find(*id); mapped != map.end()) {
          store.set(Target::element(copy), "mask.element",
                    PropValue::text(std::to_string(mapped->second)));
        }
      }
    }
    remap_script_targets(store, Owner::element(copy), map);
  }
  return map;
}

// The copied "group" value still names the source's parent, so it is cleared here. This has to run
// before apply_hierarchy, which sets the final parent; run afterwards it would wipe that link.
void copy_element(Props& store, std::uint64_t source, std::uint64_t copy) {
  store.copy_target(Target::element(source), Target::element(copy));
  store.set(Target::element(copy), "group", std::nullopt);
}

}  // namespace

// Rebuilds just the span between the two positions: each slide in it is cut out as a piece
// starting at its separator, the pieces are reordered, and the span is replaced in one edit.
// Blocks keep their ids, unlike in the duplicating calls.
std::optional<SlideEdit> move_slide(Editor& editor, std::size_t from, std::size_t to) {
  const Deck deck = derive(editor.blocks());
  const std::size_t count = deck.slides.size();
  if (from == to || from >= count || to >= count) return std::nullopt;
  const std::size_t lo = std::min(from, to);
  const std::size_t hi = std::max(from, to);
  const auto& blocks = editor.blocks();
  std::vector<std::vector<Block>> pieces;
  for (std::size_t i = lo; i <= hi; ++i) {
    const Slide& slide = deck.slides[i];
    pieces.emplace_back(blocks.begin() + static_cast<std::ptrdiff_t>(slide.separator),
                        blocks.begin() + static_cast<std::ptrdiff_t>(slide.blocks.end));
  }
  auto moved = std::move(pieces[from - lo]);
  pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(from - lo));
  // After the moved piece is taken out, to - lo is both its insertion index and the number of
  // pieces ahead of it.
  const std::size_t at = to - lo;
  std::size_t s = deck.slides[lo].separator;
  // Finds the block where the moved slide will start. With slides of 3, 2 and 4 blocks from block
  // 0, moving slide 0 to 2 gives 2 + 4 = 6, and the cursor goes to 7, just past the separator.
  for (std::size_t i = 0; i < at; ++i) s += pieces[i].size();
  const bool has_content = moved.size() > 1;
  pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
  std::vector<Block> replacement;
  for (auto& piece : pieces) std::ranges::move(piece, std::back_inserter(replacement));
  const std::size_t start = deck.slides[lo].separator;
  const std::size_t end = deck.slides[hi].blocks.end;
  auto serial =
      text_step(editor, [&] { editor.replace_blocks(start, end, std::move(replacement)); });
  if (!serial) return std::nullopt;
  return SlideEdit{std::nullopt, to, std::min(last_index(editor), has_content ? s + 1 : s),
                   *serial};
}

// Refuses to remove the only slide, so the deck derived afterwards still has one to make current.
std::optional<SlideEdit> delete_slide(Editor& editor, std::size_t index) {
  const Deck deck = derive(editor.blocks());
  if (deck.slides.size() <= 1 || index >= deck.slides.size()) return std::nullopt;
  const Slide& slide = deck.slides[index];
  auto serial =
      text_step(editor, [&] { editor.replace_blocks(slide.separator, slide.blocks.end, {}); });
  if (!serial) return std::nullopt;
  // Block positions after the cut have shifted, so the slides are derived again. Deleting index 2
  // of 3 leaves two slides and makes index 1 current; deleting index 0 keeps 0 current.
  const Deck after = derive(editor.blocks());
  const std::size_t current = std::min(index, after.slides.size() - 1);
  // An empty slide at the end may have a content start past the last block, hence the clamp.
  return SlideEdit{std::nullopt, current,
                   std::min(last_index(editor), after.slides[current].blocks.start), *serial};
}

std::optional<SlideEdit> duplicate_slide(Editor& editor, Props& store, std::size_t index) {
  const Deck deck = derive(editor.blocks());
  if (index >= deck.slides.size()) return std::nullopt;
  const Slide& source = deck.slides[index];
  const std::size_t e = source.blocks.end;
  const auto& blocks = editor.blocks();
  std::vector<Block> copy;
  // A first slide without a separator block gets a plain one in its copy.
  copy.push_back(source.separator < blocks.size() && is_separator(blocks[source.separator])
                     ? fresh_copy(blocks[source.separator])
                     : Block(0, tsr_blocks::BlockKind::Paragraph, "---"));
  for (std::size_t i = source.blocks.start; i < e; ++i) copy.push_back(fresh_copy(blocks[i]));
  // Members, key and content start are taken before the edit, as they describe the old block
  // layout.
  const auto members = source.group_members(store);
  const std::uint64_t source_key = source.key;
  const std::size_t content_start = source.blocks.start;

  auto serial = text_step(editor, [&] { editor.replace_blocks(e, e, std::move(copy)); });
  if (!serial) return std::nullopt;
  const auto& now = editor.blocks();
  // Failures after the text edit take that step back, so no copied text is left behind without its
  // properties.
  const auto give_up = [&] {
    editor.drop_last_step();
    return std::nullopt;
  };
  if (e >= now.size()) return give_up();
  // The copied separator landed at e, and its new id is the key under which the copied slide's
  // properties are stored.
  const std::uint64_t key = now[e].id;
  Pairs pairs;
  std::vector<std::uint64_t> member_ids;
  for (const auto& member : members) {
    // Maps a member's old start to its copy, the extra 1 being the new separator. With content
    // starting at 5 and e at 8, a member at 6 has its copy at 8 + 1 + 1 = 10.
    const std::size_t at = e + 1 + (member.blocks.start - content_start);
    if (at >= now.size()) return give_up();
    pairs.emplace_back(member.id, now[at].id);
    member_ids.push_back(member.id);
  }
  auto planned = plan_groups(store, member_ids, CopyMap(pairs.begin(), pairs.end()), std::nullopt);
  if (!planned) return give_up();

  const auto group = store.grouped([&](Props& s) {
    s.copy_target(Target::slide(source_key), Target::slide(key));
    for (const auto& [from, to] : pairs) copy_element(s, from, to);
    const CopyMap map = apply_hierarchy(s, pairs, *planned);
    // The slide's own scripts need the same remapping; apply_hierarchy covers only scripts on the
    // copied elements and groups.
    remap_script_targets(s, Owner::slide(key), map);
  });
  return SlideEdit{group, index + 1, std::min(last_index(editor), e + 1), *serial};
}

// Works on the first slide that holds a selected element; selected ids on later slides are
// ignored. Copies go in as one stretch after the last selected run, in member order rather than
// selection order.
std::optional<Duplicated> duplicate_selection(Editor& editor, Props& store,
                                              std::span<const std::uint64_t> selected,
                                              std::optional<std::vector<std::uint64_t>> nodes,
                                              double dx, double dy) {
  const Deck deck = derive(editor.blocks());
  const auto is_selected = [&](std::uint64_t id) {
    return std::ranges::find(selected, id) != selected.end();
  };
  std::vector<Member> runs;
  std::vector<std::uint64_t> member_ids;
  for (const auto& slide : deck.slides) {
    const auto members = slide.group_members(store);
    for (const auto& member : members) {
      if (is_selected(member.id)) runs.push_back(member);
    }
    if (!runs.empty()) {
      // Unselected members are collected too, so plan_groups can see that a group is only partly
      // selected.
      for (const auto& member : members) member_ids.push_back(member.id);
      break;
    }
  }
  if (runs.empty()) return std::nullopt;
  const auto& blocks = editor.blocks();
  std::vector<Block> copy;
  for (const auto& run : runs) {
    for (std::size_t i = run.blocks.start; i < run.blocks.end; ++i)
      copy.push_back(fresh_copy(blocks[i]));
  }
  const std::size_t insert_at = runs.back().blocks.end;
  auto serial =
      text_step(editor, [&] { editor.replace_blocks(insert_at, insert_at, std::move(copy)); });
  if (!serial) return std::nullopt;
  const auto give_up = [&] {
    editor.drop_last_step();
    return std::nullopt;
  };
  const auto& now = editor.blocks();
  Pairs pairs;
  // The copies lie back to back, so each start is found by adding up run lengths: runs of 2 and 1
  // blocks inserted at 10 start at 10 and 12.
  std::size_t p = insert_at;
  for (const auto& run : runs) {
    if (p >= now.size()) return give_up();
    pairs.emplace_back(run.id, now[p].id);
    p += run.blocks.end - run.blocks.start;
  }
  std::optional<std::span<const std::uint64_t>> filter;
  if (nodes) filter = std::span<const std::uint64_t>(*nodes);
  auto planned = plan_groups(store, member_ids, CopyMap(pairs.begin(), pairs.end()), filter);
  if (!planned) return give_up();

  auto [map, group] = store.grouped([&](Props& s) {
    for (const auto& [from, to] : pairs) {
      copy_element(s, from, to);
      for (const char* axis : {"x", "y"}) {
        auto value = s.get(Target::element(from), axis);
        auto number = value ? value->as_f64() : std::nullopt;
        const double offset = std::string_view(axis) == "x" ? dx : dy;
        // A missing or non-numeric coordinate counts as 0, so with dx 20 the copy gets x = 20.
        s.set(Target::element(to), axis, PropValue::number(number.value_or(0) + offset));
      }
    }
    return apply_hierarchy(s, pairs, *planned);
  });
  Duplicated out;
  for (const auto& [from, to] : pairs) out.ids.push_back(to);
  // Reports copies of the requested nodes, or of the selection if none were given; an id that was
  // not copied is left out.
  for (auto id : nodes ? std::span<const std::uint64_t>(*nodes) : selected) {
    if (auto found = map.find(id); found != map.end()) out.nodes.push_back(found->second);
  }
  out.text = *serial;
  out.props = group;
  return out;
}

std::optional<std::pair<std::uint64_t, std::size_t>> delete_elements(
    Editor& editor, Props& store, std::span<const std::uint64_t> ids) {
  const Deck deck = derive(editor.blocks());
  std::vector<BlockRange> ranges;
  for (const auto& slide : deck.slides) {
    for (const auto& member : slide.group_members(store)) {
      if (std::ranges::find(ids, member.id) != ids.end()) ranges.push_back(member.blocks);
    }
  }
  if (ranges.empty()) return std::nullopt;
  // Taken before the sort reverses the order, so the cursor lands where the first deleted element
  // in deck order stood.
  const std::size_t first = ranges.front().start;
  // Deleting from the back keeps the remaining ranges valid. With [3,5) and [8,9), removing 3 to 5
  // first would shift the second range to 6.
  std::ranges::sort(ranges,
                    [](const BlockRange& a, const BlockRange& b) { return a.start > b.start; });
  auto serial = text_step(editor, [&] {
    for (const auto& range : ranges) editor.replace_blocks(range.start, range.end, {});
  });
  if (!serial) return std::nullopt;
  return std::pair{*serial, std::min(last_index(editor), first)};
}

// Plans and applies the group copies for elements the caller has already paired. Properties of the
// paired elements themselves are not copied here, only their parent, mask and script links are
// set. No undo step or store group is opened, and a planning error returns before apply_hierarchy
// writes.
std::expected<CopyMap, std::string> copy_hierarchy(
    Props& store, std::span<const std::uint64_t> member_ids,
    std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs,
    std::optional<std::span<const std::uint64_t>> filter) {
  auto planned = plan_groups(store, member_ids, CopyMap(pairs.begin(), pairs.end()), filter);
  if (!planned) return std::unexpected(std::move(planned.error()));
  return apply_hierarchy(store, pairs, *planned);
}

void remap_script_targets(Props& store, const Owner& owner, const CopyMap& map) {
  for (auto item : store.items(owner, Collection::Scripts)) {
    const Target target = Target::item_of(owner, Collection::Scripts, item);
    auto value = store.get(target, "trigger.target");
    if (!value) continue;
    // Targets that do not read as a decimal id are left alone, as are ids absent from the map, so
    // a script aimed at something that was not copied still points to the original.
    auto id = detail::decimal_id(value->display());
    if (!id) continue;
    if (auto found = map.find(*id); found != map.end())
      store.set(target, "trigger.target", props::id_value(found->second));
  }
}

}  // namespace tsr_model::deck
