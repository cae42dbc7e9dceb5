/*
 * Keeps a short history of stage selections, each stamped with a sequence number from the block
 * journal, so that the selection in force at a given journal step can be looked up. Selections are
 * stored as observed and encoded into a CRDT value only when at finds a match; decode reverses
 * that encoding. After a flush just the latest observation remains.
 */
#include "tsr_sync/stage_history.hpp"

#include "tsr_blocks/journal.hpp"

namespace tsr_sync::stage_history {

namespace {

crdt::Value ids_value(const std::vector<std::uint64_t>& ids) {
  crdt::ValueList list;
  list.reserve(ids.size());
  for (auto id : ids) list.emplace_back(static_cast<std::int64_t>(id));
  return crdt::Value(std::move(list));
}

// One element that is not an integer rejects the whole list, while an empty list gives an empty
// vector.
std::optional<std::vector<std::uint64_t>> ids_of(const crdt::Value& value) {
  const auto* list = std::get_if<std::shared_ptr<crdt::ValueList>>(&value.data);
  if (!list || !*list) return std::nullopt;
  std::vector<std::uint64_t> out;
  for (const auto& v : **list) {
    const auto* i = std::get_if<std::int64_t>(&v.data);
    if (!i) return std::nullopt;
    out.push_back(static_cast<std::uint64_t>(*i));
  }
  return out;
}

}  // namespace

// The order slide, elements, nodes, group is the format that decode reads by index. A missing
// group is written as null so that the list still has four items.
crdt::Value StageSelection::encode() const {
  crdt::ValueList list;
  list.emplace_back(static_cast<std::int64_t>(slide));
  list.push_back(ids_value(elements));
  list.push_back(ids_value(nodes));
  if (group)
    list.emplace_back(static_cast<std::int64_t>(*group));
  else
    list.emplace_back(crdt::Null{});
  return crdt::Value(std::move(list));
}

std::optional<StageSelection> StageSelection::decode(const crdt::Value& value) {
  const auto* list = std::get_if<std::shared_ptr<crdt::ValueList>>(&value.data);
  if (!list || !*list || (*list)->size() < 4) return std::nullopt;
  const auto& items = **list;
  const auto* slide = std::get_if<std::int64_t>(&items[0].data);
  auto elements = ids_of(items[1]);
  auto nodes = ids_of(items[2]);
  if (!slide || !elements || !nodes) return std::nullopt;
  StageSelection out;
  out.slide = static_cast<std::uint64_t>(*slide);
  out.elements = std::move(*elements);
  out.nodes = std::move(*nodes);
  // Anything but an integer here means no group and does not make decoding fail.
  if (const auto* g = std::get_if<std::int64_t>(&items[3].data)) out.group = static_cast<std::uint64_t>(*g);
  return out;
}

void StageHistory::observe(StageSelection selection) {
  // A repeat of the latest selection is dropped before it uses up a sequence number.
  if (!observations_.empty() && observations_.back().second == selection) return;
  observations_.emplace_back(tsr_blocks::journal::next_sequence(), std::move(selection));
}

// Searches from the newest back. With observations at 3 and 8, sequence 7 gives the one at 3, and
// sequence 2 gives nothing.
std::optional<crdt::Value> StageHistory::at(std::uint64_t sequence) const {
  for (auto it = observations_.rbegin(); it != observations_.rend(); ++it)
    if (it->first <= sequence) return it->second.encode();
  return std::nullopt;
}

void StageHistory::finish_flush() {
  // The last observation stays because it still applies to steps recorded before the next one.
  if (observations_.size() > 1) observations_.erase(observations_.begin(), observations_.end() - 1);
}

}  // namespace tsr_sync::stage_history
