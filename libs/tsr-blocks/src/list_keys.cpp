#include "tsr_blocks/list_keys.hpp"

#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace tsr_blocks::stable_keys {

std::vector<IdPair> preserve_list_heads(std::span<const Block> old_blocks,
                                        std::span<Block> new_blocks) {
  // Runs of the new blocks: the run of every list block's id, and each head.
  std::unordered_map<std::uint64_t, std::size_t> run_of;
  std::vector<std::size_t> heads;
  for (std::size_t i = 0; i < new_blocks.size(); ++i) {
    if (!new_blocks[i].kind.is_list()) continue;
    if (i == 0 || !new_blocks[i - 1].kind.is_list()) heads.push_back(i);
    run_of.emplace(new_blocks[i].id, heads.size() - 1);
  }
  if (run_of.empty()) return {};

  std::vector<std::optional<std::uint64_t>> proposal(heads.size());
  for (std::size_t i = 0; i < old_blocks.size();) {
    if (!old_blocks[i].kind.is_list()) {
      ++i;
      continue;
    }
    const std::uint64_t head = old_blocks[i].id;
    std::optional<std::size_t> run;
    for (; i < old_blocks.size() && old_blocks[i].kind.is_list(); ++i) {
      if (run) continue;
      if (auto it = run_of.find(old_blocks[i].id); it != run_of.end()) run = it->second;
    }
    if (!run) continue;
    if (!proposal[*run] || new_blocks[heads[*run]].id == head) proposal[*run] = head;
  }

  std::map<std::uint64_t, std::uint64_t> renames;
  for (std::size_t r = 0; r < heads.size(); ++r) {
    const std::uint64_t current = new_blocks[heads[r]].id;
    if (proposal[r] && *proposal[r] != current) renames[current] = *proposal[r];
  }
  if (renames.empty()) return {};

  // Give every taken-over id back along its chain, so the renames permute.
  std::set<std::uint64_t> targets;
  for (const auto& [from, to] : renames) targets.insert(to);
  std::map<std::uint64_t, std::uint64_t> closing;
  for (const auto& [from, to] : renames) {
    if (targets.contains(from)) continue;
    std::uint64_t end = to;
    for (std::size_t steps = 0; steps <= renames.size(); ++steps) {
      auto next = renames.find(end);
      if (next == renames.end()) break;
      end = next->second;
    }
    if (!renames.contains(end)) closing.emplace(end, from);
  }
  renames.insert(closing.begin(), closing.end());

  std::vector<IdPair> pairs;
  for (Block& b : new_blocks) {
    if (auto it = renames.find(b.id); it != renames.end()) {
      pairs.emplace_back(b.id, it->second);
      b.id = it->second;
    }
  }
  return pairs;
}

}  // namespace tsr_blocks::stable_keys
