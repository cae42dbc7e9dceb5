// The connector router: A* over grid cells and travel directions that
// charges for length, turns, covered cells and hugging, then a clean-up into
// a short orthogonal polyline ending exactly at the chosen ports.
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "tsr_deck/code_marks.hpp"

namespace tsr_deck::layout::code::route {
namespace {

// Right, left, down, up. Opposite directions differ only in the lowest bit, which is how route
// finds the way back with d ^ 1, and the port direction codes there use the same order.
constexpr std::array<std::array<std::int32_t, 2>, 4> kOffsets{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};

// The negated test also sends NaN to 1. At most 600 cells a side keeps the grid to 360,000 cells
// and 1,440,000 search states, well within 32 bits.
std::int32_t clamp_count(float v) {
  if (!(v >= 1.0F)) return 1;
  return static_cast<std::int32_t>(std::min(v, 600.0F));
}

// Converting a value that is not finite to an integer is undefined, so positive infinity becomes a
// large index and negative infinity or NaN becomes -1; callers then clamp to the grid.
std::int32_t floor_i(float v) {
  if (!std::isfinite(v)) return v > 0 ? std::numeric_limits<std::int32_t>::max() / 2 : -1;
  return static_cast<std::int32_t>(std::floor(v));
}

bool differ(float a, float b) { return std::abs(a - b) > 0.01F; }

}  // namespace

// Rounds the grid up to cover the area: 100 by 40 with a cell of 8 gives 13 columns and 5 rows.
// Cells under 2 are raised to 2.
Router::Router(const Rect& area, std::span<const Rect> obstacles, float requested) {
  cell = std::max(requested, 2.0F);
  cols = clamp_count(std::ceil(area[2] / cell));
  rows = clamp_count(std::ceil(area[3] / cell));
  origin = {area[0], area[1]};
  const auto count = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  blocked_.assign(count, 0);
  near_.assign(count, 0);
  for (const auto& o : obstacles) {
    const auto r0 = std::max(0, floor_i((o[1] - origin.y) / cell));
    const auto r1 = std::min(rows - 1, floor_i((o[1] + o[3] - origin.y) / cell));
    const auto c0 = std::max(0, floor_i((o[0] - origin.x) / cell));
    // Both ends are inclusive, so a cell that is only touched is blocked as well: with cell 8, an
    // obstacle from 8 to 16 covers columns 1 and 2. An obstacle outside the grid gives a reversed
    // range and is skipped.
    const auto c1 = std::min(cols - 1, floor_i((o[0] + o[2] - origin.x) / cell));
    if (r0 > r1 || c0 > c1) continue;
    for (auto r = r0; r <= r1; ++r)
      for (auto c = c0; c <= c1; ++c) blocked_[static_cast<std::size_t>(c + cols * r)] = 1;
  }
  // Marks free cells that have a blocked cell or the grid's edge beside them. This needs a second
  // pass, because all obstacles must be entered first.
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < cols; ++c) {
      if (blocked(c, r)) continue;
      bool n = false;
      for (const auto& [dx, dy] : kOffsets) {
        const auto x = c + dx, y = r + dy;
        n = n || x < 0 || y < 0 || x >= cols || y >= rows || blocked(x, y);
      }
      near_[static_cast<std::size_t>(c + cols * r)] = n ? 1 : 0;
    }
  }
}

// The result may lie outside the grid; route clamps it before use.
std::pair<std::int32_t, std::int32_t> Router::cell_of(Vec2 p) const {
  return {floor_i((p.x - origin.x) / cell), floor_i((p.y - origin.y) / cell)};
}

// Searches from all sources at once and picks the pair of ports with the lowest total of port
// costs, path and turns. A state is a cell plus the direction of travel into it, so turns can be
// charged. The stats are reset here and describe the latest call only.
std::optional<std::vector<Vec2>> Router::route(std::span<const Port> sources,
                                               std::span<const Port> targets) const {
  stats_ = {};
  if (sources.empty() || targets.empty()) return std::nullopt;
  const auto clamp_cell = [&](std::pair<std::int32_t, std::int32_t> c) {
    return std::pair{std::clamp(c.first, 0, cols - 1), std::clamp(c.second, 0, rows - 1)};
  };
  struct Goal {
    std::int32_t col, row;
    std::uint32_t arrival;
    float cost;
  };
  std::vector<Goal> goals;
  for (const auto& t : targets) {
    const auto [c, r] = clamp_cell(cell_of(t.at + t.dir * (cell * 0.75F)));
    // Port directions point outwards, so the arrival is the opposite one: a port facing left is
    // entered while travelling right, which is 0.
    const std::uint32_t arrival = t.dir.x < -0.5F   ? 0
                                  : t.dir.x > 0.5F  ? 1
                                  : t.dir.y < -0.5F ? 2
                                                    : 3;
    goals.push_back({c, r, arrival, t.cost});
  }
  const auto is_goal_cell = [&](std::int32_t c, std::int32_t r) {
    return std::ranges::any_of(goals, [&](const Goal& g) { return g.col == c && g.row == r; });
  };
  const auto h = [&](std::int32_t c, std::int32_t r) {
    // Counts cells to the nearest goal. A step costs at least 1, so this never exceeds the step
    // cost still to come.
    float best = std::numeric_limits<float>::infinity();
    for (const auto& g : goals)
      best = std::min(best, static_cast<float>(std::abs(g.col - c) + std::abs(g.row - r)));
    return best;
  };

  const auto cells = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  std::vector<float> cost(cells * 4, std::numeric_limits<float>::infinity());
  std::vector<std::uint32_t> pred(cells * 4, std::numeric_limits<std::uint32_t>::max());
  const auto n = static_cast<std::uint32_t>(sources.size());
  // Source i is stored as 0 - (i + 2), at the very top of the 32-bit range; the maximum itself
  // means unset. State numbers stay far below, so a predecessor at or above this bound marks the
  // start of a path.
  const std::uint32_t start_marks = 0U - (n + 2U);
  using Entry = std::pair<std::uint64_t, std::uint32_t>;
  // Smallest priority first; on equal priorities the larger state.
  const auto later = [](const Entry& a, const Entry& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  };
  std::priority_queue<Entry, std::vector<Entry>, decltype(later)> open(later);
  // Costs become whole thousandths, 2.5 turning into 2500, so ordering is an exact integer
  // comparison. NaN and huge values go last.
  const auto priority = [](float f) -> std::uint64_t {
    const double v = std::max(static_cast<double>(f), 0.0) * 1000.0;
    if (!(v < 1.8e19)) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
  };
  const auto state_of = [&](std::int32_t c, std::int32_t r, std::uint32_t d) {
    return static_cast<std::uint32_t>((c + cols * r) * 4) + d;
  };

  for (std::uint32_t i = 0; i < n; ++i) {
    const auto& s = sources[i];
    const Vec2 p = s.at + s.dir * (cell * 0.75F) - origin;
    const auto [c, r] = clamp_cell({floor_i(p.x / cell), floor_i(p.y / cell)});
    const std::uint32_t d = s.dir.x > 0.5F ? 0 : s.dir.x < -0.5F ? 1 : s.dir.y > 0.5F ? 2 : 3;
    const auto st = state_of(c, r, d);
    // If several sources fall on the same state, the cheapest is kept, and on a tie the first.
    if (s.cost < cost[st]) {
      cost[st] = s.cost;
      pred[st] = 0U - (i + 2U);
      open.push({priority(s.cost + h(c, r)), st});
    }
  }

  std::optional<std::uint32_t> best_state;
  std::size_t best_goal = 0;
  float best_total = 0.0F;
  while (!open.empty()) {
    const auto [_, st] = open.top();
    open.pop();
    ++stats_.taken;
    // A state can be queued more than once. The cost read here is the current best, so a repeat
    // finds no cheaper neighbour and adds nothing.
    const float g = cost[st];
    // Reaching a goal does not end the search, since another port may be cheaper. It ends once a
    // popped cost reaches the best total; with goal costs of zero or more, later entries cannot
    // beat it.
    if (best_state && g >= best_total) break;
    const std::uint32_t d = st % 4;
    const auto index = static_cast<std::int32_t>(st / 4);
    const std::int32_t c = index % cols, r = index / cols;
    for (std::size_t k = 0; k < goals.size(); ++k) {
      const auto& goal = goals[k];
      if (goal.col != c || goal.row != r) continue;
      // Arriving in any direction but the port's own adds 3, the price of one more turn.
      const float total = goal.cost + g + (d == goal.arrival ? 0.0F : 3.0F);
      if (!best_state || total < best_total) {
        best_state = st;
        best_total = total;
        best_goal = k;
      }
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
      if (i == (d ^ 1U)) continue;
      const auto nc = c + kOffsets[i][0], nr = r + kOffsets[i][1];
      if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
      // Covered cells are dear but passable, so a route can cross an obstacle when going round
      // costs more. A goal cell under an obstacle is charged as free. Turning into a free cell
      // beside an obstacle costs 1 + 3 + 0.6 = 4.6.
      float step = blocked(nc, nr) && !is_goal_cell(nc, nr) ? 26.0F : 1.0F;
      if (i != d) step += 3.0F;
      if (near(nc, nr)) step += 0.6F;
      const auto ns = state_of(nc, nr, i);
      if (g + step < cost[ns]) {
        cost[ns] = g + step;
        pred[ns] = st;
        open.push({priority(g + step + h(nc, nr)), ns});
      }
    }
  }
  if (!best_state) return std::nullopt;
  stats_.total = best_total;

  std::vector<Vec2> centres;
  std::uint32_t at = *best_state;
  std::uint32_t marker = 0;
  for (;;) {
    const auto index = static_cast<std::int32_t>(at / 4);
    centres.push_back({origin.x + (static_cast<float>(index % cols) + 0.5F) * cell,
                       origin.y + (static_cast<float>(index / cols) + 0.5F) * cell});
    const auto p = pred[at];
    if (p >= start_marks) {
      marker = p;
      break;
    }
    at = p;
  }
  std::ranges::reverse(centres);
  // Undoes the marker: 0 - (0 - (i + 2)) - 2 is i again.
  const auto source = std::min<std::uint32_t>(0U - marker - 2U, n - 1U);
  return orthogonal(sources[source], centres, targets[best_goal]);
}

// Snaps the path to the ports, adds corners where a step would be diagonal, then removes points
// that are too close or in line.
std::vector<Vec2> orthogonal(const Port& source, std::span<const Vec2> input, const Port& target) {
  std::vector<Vec2> centres;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (i > 0 && i + 1 < input.size()) {
      const auto &a = input[i - 1], &p = input[i], &b = input[i + 1];
      const bool same_x = !differ(p.x, a.x) && !differ(p.x, b.x);
      const bool same_y = !differ(p.y, a.y) && !differ(p.y, b.y);
      // Only inner points in line with both neighbours go; the first and last stay because they
      // are snapped next.
      if (same_x || same_y) continue;
    }
    centres.push_back(input[i]);
  }
  if (!centres.empty()) {
    if (std::abs(source.dir.x) > 0.5F) {
      // Moving the first centre onto the port's axis makes the line leave straight. The last
      // centre is treated likewise; with a single centre the target is applied second and wins on
      // a shared axis.
      centres.front().y = source.at.y;
    } else {
      centres.front().x = source.at.x;
    }
    if (std::abs(target.dir.x) > 0.5F) {
      centres.back().y = target.at.y;
    } else {
      centres.back().x = target.at.x;
    }
  }
  std::vector<Vec2> out{source.at};
  for (const auto& p : centres) {
    const auto& last = out.back();
    // The corner goes horizontally first: (0,0) to (10,5) gains (10,0). The push may move the
    // storage, so last must not be read after it.
    if (differ(p.x, last.x) && differ(p.y, last.y)) out.push_back({p.x, last.y});
    out.push_back(p);
  }
  const auto last = out.back();
  if (differ(last.x, target.at.x) && differ(last.y, target.at.y)) {
    // The corner is chosen so that the final leg runs along the target port's own axis.
    out.push_back(std::abs(target.dir.x) > 0.5F ? Vec2{last.x, target.at.y}
                                                : Vec2{target.at.x, last.y});
  }
  out.push_back(target.at);

  std::vector<Vec2> kept;
  for (const auto& p : out) {
    if (!kept.empty()) {
      const Vec2 d = p - kept.back();
      // Compares squares: points less than 0.5 from the last kept one are dropped.
      if (d.x * d.x + d.y * d.y < 0.25F) continue;
    }
    kept.push_back(p);
  }
  // Each removal gives its neighbours a new partner, so the scan starts again until nothing
  // changes. Both ends stay. A point where the line doubles back goes too: (0,0), (10,0), (5,0)
  // loses the middle one.
  for (bool removed = true; removed;) {
    removed = false;
    for (std::size_t i = 1; i + 1 < kept.size(); ++i) {
      const auto &a = kept[i - 1], &p = kept[i], &b = kept[i + 1];
      if ((!differ(p.x, a.x) && !differ(p.x, b.x)) || (!differ(p.y, a.y) && !differ(p.y, b.y))) {
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        break;
      }
    }
  }
  return kept;
}

}  // namespace tsr_deck::layout::code::route
