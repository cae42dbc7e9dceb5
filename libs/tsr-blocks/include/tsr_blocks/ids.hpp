// Block and embed ids. Every block and embed of one document has its own
// non-zero 64-bit id from one allocator. A replica of a shared document draws
// from its own lane, so two peers never create the same id; a full lane goes
// on in the overflow region from 2^63.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace tsr_blocks::journal {

class IdLane {
 public:
  static constexpr std::uint32_t kLaneCount = 1u << 18;
  static constexpr int kLaneBits = 44;

  // None for an index of 262,144 or more.
  static std::optional<IdLane> create(std::uint32_t index);

  std::uint32_t index() const { return index_; }
  // [index << 44, (index + 1) << 44).
  std::pair<std::uint64_t, std::uint64_t> range() const;
  bool contains(std::uint64_t id) const;

  friend bool operator==(const IdLane&, const IdLane&) = default;

 private:
  explicit IdLane(std::uint32_t index) : index_(index) {}
  std::uint32_t index_ = 0;
};

}  // namespace tsr_blocks::journal

namespace tsr_blocks {

// The id allocator the editor owns: next candidate, every id handed out or
// seen, and the replica's lane.
class IdAllocator {
 public:
  static constexpr std::uint64_t kOverflowStart = std::uint64_t{1} << 63;

  // A fresh id, never 0, recorded as used.
  std::uint64_t allocate_id();
  // Records an id used elsewhere; inside the lane the counter moves past it.
  void reserve_id(std::uint64_t id);
  // Records an id carried by incoming blocks and moves the counter past it
  // (inside the lane only, when there is one).
  void note_id(std::uint64_t id);
  // The counter's half of note_id, for an id already recorded as used.
  void raise_past(std::uint64_t id);
  // Switches to a lane; an index of 262,144 or more changes nothing.
  void set_id_lane(std::uint32_t index);

  bool is_used(std::uint64_t id) const { return used_.contains(id); }
  std::uint64_t next_id() const { return next_id_; }
  // Restores a stored counter; ids in use are still skipped.
  void set_next_id(std::uint64_t id) { next_id_ = id; }
  const std::set<std::uint64_t>& used_ids() const { return used_; }
  std::optional<journal::IdLane> lane() const { return lane_; }

 private:
  std::uint64_t next_id_ = 1;
  std::set<std::uint64_t> used_;
  std::optional<journal::IdLane> lane_;
};

}  // namespace tsr_blocks
