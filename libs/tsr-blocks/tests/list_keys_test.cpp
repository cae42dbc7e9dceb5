#include "tsr_blocks/list_keys.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tsr_blocks;
using stable_keys::IdPair;

Block item(std::uint64_t id) { return Block(id, BlockKind::ListItem, "i"); }
Block para(std::uint64_t id) { return Block(id, BlockKind::Paragraph, "p"); }

std::vector<std::uint64_t> ids(const std::vector<Block>& blocks) {
  std::vector<std::uint64_t> out;
  for (const Block& b : blocks) out.push_back(b.id);
  return out;
}

TEST(StableKeys, ListsKeepTheirHeadsIds) {
  constexpr std::uint64_t A = 1, B = 2, C = 3, D = 4, X = 9;
  struct Case {
    const char* name;
    std::vector<Block> old_blocks, new_blocks;
    std::vector<IdPair> want_pairs;
    std::vector<std::uint64_t> want_ids;
  };
  const Case cases[] = {
      {"first item becomes a paragraph",
       {item(A), item(B), item(C)},
       {para(A), item(B), item(C)},
       {{A, B}, {B, A}},
       {B, A, C}},
      {"paragraph inserted inside the list",
       {item(A), item(B), item(C), item(D)},
       {item(A), item(B), para(X), item(C), item(D)},
       {},
       {A, B, X, C, D}},
      {"lists joined",
       {item(A), item(B), para(X), item(C), item(D)},
       {item(A), item(B), item(C), item(D)},
       {},
       {A, B, C, D}},
      {"entirely new items", {item(A), item(B)}, {item(7), item(8)}, {}, {7, 8}},
      {"no list in the new blocks", {item(A)}, {para(A)}, {}, {A}},
  };
  for (const auto& c : cases) {
    auto blocks = c.new_blocks;
    EXPECT_EQ(stable_keys::preserve_list_heads(c.old_blocks, blocks), c.want_pairs) << c.name;
    EXPECT_EQ(ids(blocks), c.want_ids) << c.name;
  }
}

TEST(StableKeys, ChainsCloseIntoAPermutation) {
  // Two lists whose heads moved inside them: each head takes back its list's
  // key, and the displaced key goes to the block that carried the old one.
  const std::vector<Block> old_blocks = {item(1), item(2), para(5), item(3), item(4)};
  // New run 0: [2, 1] (found via old stretch [1,2]); run 1: [4] (found via [3,4]).
  std::vector<Block> new_blocks = {item(2), item(1), para(5), item(4), para(3)};
  auto pairs = stable_keys::preserve_list_heads(old_blocks, new_blocks);
  EXPECT_EQ(ids(new_blocks), (std::vector<std::uint64_t>{1, 2, 5, 3, 4}));
  EXPECT_EQ(pairs, (std::vector<IdPair>{{2, 1}, {1, 2}, {4, 3}, {3, 4}}));
}

}  // namespace
