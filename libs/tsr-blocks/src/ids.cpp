#include "tsr_blocks/ids.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

namespace tsr_blocks::journal {

std::optional<IdLane> IdLane::create(std::uint32_t index) {
  if (index >= kLaneCount) return std::nullopt;
  return IdLane(index);
}

std::pair<std::uint64_t, std::uint64_t> IdLane::range() const {
  const std::uint64_t lo = std::uint64_t{index_} << kLaneBits;
  return {lo, lo + (std::uint64_t{1} << kLaneBits)};
}

bool IdLane::contains(std::uint64_t id) const {
  auto [lo, hi] = range();
  return id >= lo && id < hi;
}

}  // namespace tsr_blocks::journal

namespace tsr_blocks {

std::uint64_t IdAllocator::allocate_id() {
  if (!lane_) {
    for (;;) {
      const std::uint64_t candidate = std::max<std::uint64_t>(next_id_, 1);
      next_id_ = candidate == std::numeric_limits<std::uint64_t>::max() ? 1 : candidate + 1;
      if (used_.insert(candidate).second) return candidate;
    }
  }
  auto [lo, hi] = lane_->range();
  lo = std::max<std::uint64_t>(lo, 1);
  if (next_id_ < lo || next_id_ >= hi) next_id_ = lo;
  // Bounded: more tries than used ids always find a free one unless the lane
  // is full, and a full lane must not loop 2^44 times.
  const std::uint64_t tries = std::min<std::uint64_t>(hi - lo - 1, used_.size()) + 1;
  for (std::uint64_t i = 0; i < tries; ++i) {
    const std::uint64_t candidate = next_id_;
    next_id_ = candidate + 1 >= hi ? lo : candidate + 1;
    if (used_.insert(candidate).second) return candidate;
  }
  std::uint64_t candidate = kOverflowStart;
  while (used_.contains(candidate)) ++candidate;
  used_.insert(candidate);
  return candidate;
}

void IdAllocator::reserve_id(std::uint64_t id) {
  used_.insert(id);
  if (lane_ && lane_->contains(id) && id + 1 < lane_->range().second) {
    next_id_ = std::max(next_id_, id + 1);
  }
}

void IdAllocator::note_id(std::uint64_t id) {
  used_.insert(id);
  raise_past(id);
}

void IdAllocator::raise_past(std::uint64_t id) {
  if (lane_) {
    if (lane_->contains(id) && id + 1 < lane_->range().second)
      next_id_ = std::max(next_id_, id + 1);
  } else if (id != std::numeric_limits<std::uint64_t>::max()) {
    next_id_ = std::max(next_id_, id + 1);
  }
}

void IdAllocator::set_id_lane(std::uint32_t index) {
  auto lane = journal::IdLane::create(index);
  if (!lane || lane_ == lane) return;
  auto [lo, hi] = lane->range();
  std::uint64_t counter = std::max<std::uint64_t>(lo, 1);
  auto it = used_.lower_bound(hi);
  if (it != used_.begin() && *std::prev(it) >= lo) counter = *std::prev(it) + 1;
  if (next_id_ >= lo && next_id_ < hi) counter = std::max(counter, next_id_);
  next_id_ = counter;
  lane_ = lane;
}

}  // namespace tsr_blocks
