// The stage selection (slide, selected elements, layer nodes, entered group)
// that each undo step carries, and the short history of observed selections
// stamped with the global edit sequence, so that a commit can carry the
// selection that was current just before its first change.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "crdt/types.hpp"

namespace tsr_sync::stage_history {

struct StageSelection {
  std::uint64_t slide = 0;
  std::vector<std::uint64_t> elements;
  std::vector<std::uint64_t> nodes;
  std::optional<std::uint64_t> group;

  // [slide, [elements], [nodes], group or null]; integers carry the u64 bits.
  crdt::Value encode() const;
  static std::optional<StageSelection> decode(const crdt::Value& value);
  friend bool operator==(const StageSelection&, const StageSelection&) = default;
};

class StageHistory {
 public:
  // Appends unless it equals the newest observation; draws a sequence number.
  void observe(StageSelection selection);
  // The newest observation numbered at or below the sequence, encoded.
  std::optional<crdt::Value> at(std::uint64_t sequence) const;
  // Keeps only the newest observation.
  void finish_flush();

  std::optional<StageSelection> restored;
  const std::vector<std::pair<std::uint64_t, StageSelection>>& observations() const { return observations_; }

 private:
  std::vector<std::pair<std::uint64_t, StageSelection>> observations_;
};

}  // namespace tsr_sync::stage_history
