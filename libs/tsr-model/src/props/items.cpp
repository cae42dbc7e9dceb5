// Collection items: order lists on the owner, and item ids from the lane.
#include <algorithm>
#include <charconv>
#include <set>

#include "order.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::props {

namespace {

constexpr std::uint64_t kFirstItemId = 16;
constexpr int kLaneBits = 44;
constexpr std::uint64_t kGroupOffset = std::uint64_t{1} << 62;

std::pair<std::uint64_t, std::uint64_t> lane_range(std::uint32_t lane) {
  return {std::uint64_t{lane} << kLaneBits, (std::uint64_t{lane} + 1) << kLaneBits};
}

// Digits with an optional leading plus; nothing else, no overflow.
std::optional<std::uint64_t> read_id(std::string_view piece) {
  piece = trim_unicode_space(piece);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t id = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return id;
}

}  // namespace

std::vector<std::uint64_t> Props::items(const Owner& owner, Collection collection) const {
  auto value = get(Target::from(owner), order_key(collection));
  if (!value) return {};
  const std::string text = value->display();
  std::vector<std::uint64_t> ids;
  std::set<std::uint64_t> seen;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (auto id = read_id(std::string_view(text).substr(start, comma - start)); id && seen.insert(*id).second) {
      ids.push_back(*id);
    }
    start = comma + 1;
  }
  return ids;
}

bool Props::set_items(const Owner& owner, Collection collection, const std::vector<std::uint64_t>& ids) {
  const Target target = Target::from(owner);
  if (ids.empty()) return set(target, order_key(collection), std::nullopt);
  return set(target, order_key(collection), PropValue::text(detail::order_text(ids)));
}

bool Props::lane_mode(Collection collection) const { return collection == Collection::Comments || lane_ != 0; }

std::expected<std::uint64_t, std::string> Props::next_item_id(const Owner& owner, Collection collection) const {
  const auto listed = items(owner, collection);
  if (lane_mode(collection)) {
    const auto [lo, hi] = lane_range(lane_);
    const std::uint64_t base = std::max(lo, kFirstItemId);
    std::optional<std::uint64_t> largest;
    const auto consider = [&](std::uint64_t id) {
      if (id >= lo && id < hi && (!largest || id > *largest)) largest = id;
    };
    for (const auto& [target, map] : values_) {
      if (target.is_item()) consider(target.item);
    }
    for (auto id : listed) consider(id);
    std::uint64_t candidate = largest ? *largest + 1 : base;
    candidate = std::max({candidate, item_watermark_, base});
    if (candidate >= lo && candidate < hi) return candidate;
    // The top of the lane is used up: the lowest free id from the base.
    std::set<std::uint64_t> used(listed.begin(), listed.end());
    for (const auto& [target, map] : values_) {
      if (target.is_item() && target.item >= lo && target.item < hi) used.insert(target.item);
    }
    std::uint64_t free = base;
    for (auto id : used) {
      if (id < free) continue;
      if (id != free) break;
      ++free;
    }
    if (free < hi) return free;
    return std::unexpected(std::string(kLaneExhausted));
  }
  std::set<std::uint64_t> ids(listed.begin(), listed.end());
  for (const auto& [target, map] : values_) {
    if (target.is_item() && target.owner == owner && target.collection == collection) ids.insert(target.item);
  }
  if (ids.empty()) return kFirstItemId;
  const std::uint64_t largest = *ids.rbegin();
  if (largest == ~std::uint64_t{0}) {
    std::uint64_t free = kFirstItemId;
    for (auto id : ids) {
      if (id < free) continue;
      if (id != free) break;
      ++free;
    }
    return free;
  }
  return std::max<std::uint64_t>(largest, kFirstItemId - 1) + 1;
}

std::expected<std::uint64_t, std::string> Props::insert_item(
    const Owner& owner, Collection collection, std::size_t index,
    const std::vector<std::pair<std::string, PropValue>>& values) {
  auto id = next_item_id(owner, collection);
  if (!id) return id;  // nothing is written
  insert_item_with_id(owner, collection, *id, index, values);
  return id;
}

void Props::insert_item_with_id(const Owner& owner, Collection collection, std::uint64_t id, std::size_t index,
                                const std::vector<std::pair<std::string, PropValue>>& values) {
  if (lane_mode(collection)) {
    const auto [lo, hi] = lane_range(lane_);
    // A received id is never handed out again.
    if (id >= lo && id < hi) item_watermark_ = std::max(item_watermark_, id + 1);
  }
  grouped([&](Props& store) {
    auto order = store.items(owner, collection);
    std::erase(order, id);
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(index, order.size())), id);
    const Target item = Target::item_of(owner, collection, id);
    for (const auto& [key, value] : values) store.set(item, key, value);
    store.set_items(owner, collection, order);
  });
}

void Props::remove_item(const Owner& owner, Collection collection, std::uint64_t id) {
  grouped([&](Props& store) {
    const Target item = Target::item_of(owner, collection, id);
    for (const auto& key : store.keys(item)) store.set(item, key, std::nullopt);
    auto order = store.items(owner, collection);
    std::erase(order, id);
    store.set_items(owner, collection, order);
  });
}

bool Props::move_item(const Owner& owner, Collection collection, std::size_t from, std::size_t to) {
  auto order = items(owner, collection);
  if (from == to || from >= order.size()) return false;
  const std::uint64_t id = order[from];
  order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(to, order.size())), id);
  grouped([&](Props& store) { store.set_items(owner, collection, order); });
  return true;
}

void Props::set_id_lane(std::uint32_t lane) {
  if (lane >= tsr_blocks::journal::IdLane::kLaneCount) return;  // no such lane
  lane_ = lane;
  const auto [lo, hi] = lane_range(lane);
  if (!(group_watermark_ >= lo + kGroupOffset && group_watermark_ < hi + kGroupOffset)) group_watermark_ = 0;
  if (!(item_watermark_ >= lo && item_watermark_ <= hi)) item_watermark_ = 0;
}

void Props::restore_allocation_watermarks(std::uint64_t group, std::uint64_t item) {
  group_watermark_ = group >= kGroupOffset ? group : 0;
  item_watermark_ = item <= kGroupOffset ? item : 0;
}

}  // namespace tsr_model::props
