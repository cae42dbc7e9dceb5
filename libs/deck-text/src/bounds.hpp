// The running box of points added one by one; empty until the first point.
#pragma once

#include <algorithm>
#include <limits>
#include <utility>

namespace deck_text::detail {

struct Bounds {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
  void add(std::pair<double, double> p) {
    x0 = std::min(x0, p.first);
    y0 = std::min(y0, p.second);
    x1 = std::max(x1, p.first);
    y1 = std::max(y1, p.second);
  }
  bool empty() const { return !(x0 <= x1); }
};

}  // namespace deck_text::detail
