// The block height tree of an editor view: the height of every block plus
// extra gaps between blocks, kept as a Fenwick (binary indexed) tree so that
// the top of any block, the total height and the block under a y position
// cost O(log n). Rows are mounted only for the blocks near the viewport; the
// tree places them and sizes the scroll range. Sums are 64-bit so long
// documents do not drift; every comparison against a y is made in 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace tsr_editor_ui::heights {

// The value when finite and >= 0, else 0.
float valid_height(float height);
// The lowest set bit of the index.
constexpr std::size_t low_bit(std::size_t index) { return index & (~index + 1); }

class Heights {
 public:
  Heights() = default;
  explicit Heights(std::span<const float> heights);

  std::size_t len() const { return heights_.size(); }
  // The index is below len().
  float height(std::size_t index) const { return heights_[index]; }
  void set(std::size_t index, float height);
  // Extra space directly above block `index` (index 0: above everything);
  // amounts <= 0 are ignored.
  void add_gap(std::size_t index, float amount);
  void clear_gaps();

  // y of the top of the block; top(len()) is the bottom of the last block.
  float top(std::size_t index) const;
  float total() const { return top(len()); }
  // The block whose span (its gap included) holds y.
  std::size_t index_at(float y) const;
  // (hit, index): hit only inside the block's own height.
  std::pair<bool, std::size_t> block_at(float y) const;
  // The half-open range of blocks to mount for a viewport.
  std::pair<std::size_t, std::size_t> visible(float scroll, float viewport, float overscan) const;

  float lead() const { return lead_; }
  const std::map<std::size_t, float>& gaps() const { return gaps_; }

 private:
  void add_from(std::size_t position, double delta);
  double prefix(std::size_t count) const;
  // The number of blocks whose bottom (with gap) lies at or below y, or
  // strictly below y.
  std::size_t count_below(float y, bool inclusive) const;

  std::vector<float> heights_;
  std::vector<double> tree_{0.0};
  std::map<std::size_t, float> gaps_;
  float lead_ = 0;
};

}  // namespace tsr_editor_ui::heights
