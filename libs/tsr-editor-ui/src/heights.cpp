/*
 * Keeps the heights of a stack of blocks in a Fenwick tree, so that changing a height, summing the
 * blocks above one and finding the block at a y take logarithmic time. A gap is added to the tree
 * entry of the block before it, while the space ahead of the first block is kept in lead_. Bad
 * heights count as zero.
 */
#include "tsr_editor_ui/heights.hpp"

#include <algorithm>
#include <cmath>

namespace tsr_editor_ui::heights {

float valid_height(float height) {
  if (!std::isfinite(height) || height < 0) return 0;
  return height;
}

Heights::Heights(std::span<const float> heights) {
  const std::size_t n = heights.size();
  heights_.reserve(n);
  tree_.assign(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    heights_.push_back(valid_height(heights[i]));
    tree_[i + 1] = heights_.back();
  }
  // Each node passes its finished sum to its parent, which comes later, so the build is linear.
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t j = i + low_bit(i);
    if (j <= n) tree_[j] += tree_[i];
  }
}

void Heights::add_from(std::size_t position, double delta) {
  const std::size_t n = len();
  for (std::size_t p = position; p >= 1 && p <= n; p += low_bit(p)) tree_[p] += delta;
}

void Heights::set(std::size_t index, float height) {
  if (index >= len()) return;
  const float value = valid_height(height);
  const double delta = static_cast<double>(value) - static_cast<double>(heights_[index]);
  heights_[index] = value;
  add_from(index + 1, delta);
}

// The gap goes before block index: add_gap(2, 10) moves top(2) down by 10 but leaves top(1). The
// negated test also rejects NaN.
void Heights::add_gap(std::size_t index, float amount) {
  if (!(amount > 0)) return;
  if (index == 0) {
    lead_ += amount;
    return;
  }
  gaps_[index - 1] += amount;
  if (index <= len()) add_from(index, amount);
}

void Heights::clear_gaps() {
  lead_ = 0;
  std::map<std::size_t, float> removed;
  removed.swap(gaps_);
  for (const auto& [k, g] : removed)
    if (k + 1 <= len()) add_from(k + 1, -static_cast<double>(g));
}

double Heights::prefix(std::size_t count) const {
  double sum = 0;
  for (std::size_t i = std::min(count, len()); i > 0; i &= i - 1) sum += tree_[i];
  return sum;
}

float Heights::top(std::size_t index) const {
  return static_cast<float>(static_cast<double>(lead_) + prefix(index));
}

// Counts the leading blocks whose bottom y has passed, trying ever smaller powers of two. With
// heights 10, 20, 30 and y = 30 it gives 2 when inclusive and 1 when not.
std::size_t Heights::count_below(float y, bool inclusive) const {
  const std::size_t n = len();
  std::size_t step = 1;
  while (step < n) step <<= 1;
  std::size_t pos = 0;
  double acc = 0;
  for (; step >= 1; step >>= 1) {
    if (pos + step > n) continue;
    const float sum = static_cast<float>(acc + tree_[pos + step] + static_cast<double>(lead_));
    if (inclusive ? y >= sum : y > sum) {
      pos += step;
      acc += tree_[pos];
    }
  }
  return pos;
}

std::size_t Heights::index_at(float y) const {
  if (len() == 0) return 0;
  return std::min(count_below(y, true), len() - 1);
}

// The flag is false when y lies in a gap or outside the stack.
std::pair<bool, std::size_t> Heights::block_at(float y) const {
  const std::size_t index = index_at(y);
  if (len() == 0) return {false, index};
  const float t = top(index);
  return {y >= t && y < t + heights_[index], index};
}

// Returns a half-open range. Heights 10, 20, 30 with scroll 10, viewport 20 and no overscan give
// {1, 2}.
std::pair<std::size_t, std::size_t> Heights::visible(float scroll, float viewport, float overscan) const {
  const auto clean = [](float v) { return std::isnan(v) ? 0.0f : std::max(v, 0.0f); };
  scroll = clean(scroll);
  viewport = clean(viewport);
  overscan = clean(overscan);
  const float lo = std::max(scroll - overscan, 0.0f);
  const float hi = scroll + viewport + overscan;
  const std::size_t start = count_below(lo, true);
  if (hi <= lo || start == len()) return {start, start};
  // A bottom strictly below hi: y > sum.
  const std::size_t end = std::min(count_below(hi, false) + 1, len());
  return {start, end};
}

}  // namespace tsr_editor_ui::heights
