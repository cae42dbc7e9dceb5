/*
 * Stores named extras, replacing the value of a known name, and condenses frame times in
 * milliseconds into a summary.
 */
#include "deck_runtime/measure.hpp"

#include <algorithm>
#include <cmath>

namespace deck_runtime::measure {

void FrameStats::set_extra(std::string name, std::string value) {
  for (auto& [n, v] : extras)
    if (n == name) {
      v = std::move(value);
      return;
    }
  extras.emplace_back(std::move(name), std::move(value));
}

FrameSummary summarize(std::span<const double> samples) {
  FrameSummary s;
  // No samples leave the default summary and keep front and back off an empty vector.
  if (samples.empty()) return s;
  std::vector<double> sorted(samples.begin(), samples.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  auto at = [&](double q) {
    // Nearest rank: 200 samples at 0.99 give rank 198, index 197.
    const auto r = static_cast<std::size_t>(std::ceil(static_cast<double>(n) * q));
    if (r == 0) return sorted.front();
    return sorted[std::min(r, n) - 1];
  };
  double sum = 0;
  for (const double v : sorted) {
    sum += v;
    if (v > 20.0) ++s.over_20;
    if (v > 33.4) ++s.over_33;
  }
  s.frames = n;
  s.fps = sum > 0 ? static_cast<double>(n) * 1000.0 / sum : 0.0;
  s.p50 = at(0.5);
  s.p99 = at(0.99);
  s.max = sorted.back();
  return s;
}

}  // namespace deck_runtime::measure
