/*
 * Generates wandering curves and cuts curves into runs where they enter or leave rotated
 * rectangles. wander walks forward in small substeps, easing its curvature towards a target that
 * comes from summed sines, from an occasional loop, or from the need to turn away from the bounds.
 * Its random numbers all come from one Rng, so the order of the draws is part of the result for a
 * seed. split_path labels points by the rectangle they lie in and bisects for the crossing
 * wherever the label changes.
 */
#include "tsr_deck/scene_paths.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tsr_deck::scene::paths {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// Draws an exponentially spaced distance with a mean near 1 / loops, so loops must be above 0. A
// draw of 0.5 with loops = 2 gives 0.693 / 2 = 0.347. The floor inside the logarithm caps the gap
// at about 13.8 / loops.
float gap(Rng& rng, float loops) { return -std::log(std::max(1.0F - rng.next(), 0.000001F)) / loops; }

// Turns the offset from the centre into the rectangle's own axes and compares it with the half
// sizes, edges included. Where rectangles overlap, the one earlier in the list wins.
std::optional<std::size_t> region(Vec2 p, std::span<const Rect> rects) {
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    const float sn = std::sin(r.angle), cs = std::cos(r.angle);
    const float dx = p.x - r.centre.x, dy = p.y - r.centre.y;
    if (std::abs(cs * dx + sn * dy) <= r.half.x && std::abs(cs * dy - sn * dx) <= r.half.y) return i;
  }
  return std::nullopt;
}

Vec3 mix(Vec3 p, Vec3 q, float t) { return p * (1.0F - t) + q * t; }

}  // namespace

float Rng::next() {
  state += kGolden;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  // Keeps the top 24 bits and divides by 2^24. A float holds such values exactly, so the result
  // can be 0 but never 1.
  return static_cast<float>(z >> 40) / 16777216.0F;
}

std::vector<Vec3> wander(std::uint64_t seed, const Wander& o) {
  Rng rng{(seed ^ 0x6A09E667F3BCC909ULL) + kGolden};
  const float step = std::clamp(o.step, 0.001F, 1.0F);
  const float ds = step / 4.0F;
  // Besides the limit of 1000, the length is held to 9000 steps, which bounds the work and the
  // number of points: a step of 0.01 allows a length of 90.
  const float total = std::min(std::clamp(o.length, 0.0F, 1000.0F), 9000.0F * step);
  // Curvature is one over the radius, so the smallest radius sets the largest curvature.
  const float kmax = 1.0F / std::max(o.min_radius, 0.001F);
  const float response = std::max(0.08F * o.wave, ds);

  struct Sine {
    float amplitude, rate, phase;
  };
  Sine meander[3];
  constexpr float bases[3][2] = {{0.6F, 1.0F}, {0.3F, 0.47F}, {0.15F, 0.23F}};
  for (int i = 0; i < 3; ++i) {
    const float r1 = rng.range(0.7F, 1.3F);
    const float r2 = rng.range(0.8F, 1.25F);
    const float phase = rng.range(0.0F, 2.0F * kPi);
    meander[i] = {bases[i][0] * o.bend * r1, 2.0F * kPi / std::max(bases[i][1] * o.wave * r2, 0.001F), phase};
  }
  const auto target_at = [&](float s) {
    float sum = 0.0F;
    for (const Sine& m : meander) sum += m.amplitude * std::sin(m.phase + m.rate * s);
    return sum;
  };
  float next_loop = o.loops > 0.0F ? gap(rng, o.loops) : kInfinity;

  std::vector<Vec3> out{{o.start.x, o.start.y, o.z}};
  // Written as a negation so that a NaN length also ends here, with just the start point.
  if (!(total > 0.0F)) return out;
  out.reserve(static_cast<std::size_t>(total / step) + 2);
  float x = o.start.x, y = o.start.y, h = o.heading, k = 0.0F, s = 0.0F;
  bool looping = false;
  float loop_sign = 1.0F, loop_angle = 0.0F, loop_radius = 0.0F, left = 0.0F;
  std::uint64_t c = 1;
  // The smallest distance to the four sides, with bounds given as low x, low y, high x, high y. It
  // is negative outside.
  const auto distance_in = [&](float px, float py) {
    const auto& b = *o.bounds;
    return std::min({px - b[0], b[2] - px, py - b[1], b[3] - py});
  };
  while (s < total) {
    float target = target_at(s);
    float d_now = kInfinity, d_ahead = kInfinity;
    if (o.bounds) {
      d_now = distance_in(x, y);
      d_ahead = distance_in(x + o.margin * std::cos(h), y + o.margin * std::sin(h));
    }
    float lag = response;
    if (looping && left > 0.0F) {
      // p runs from 0 to 1 over the loop, and the radius swells from half to one and a half times
      // loop_radius and back. With a loop_radius of 2 that is 1 at the ends and 3 in the middle.
      const float p = 1.0F - left / loop_angle;
      target = loop_sign / std::max(loop_radius * (std::sin(kPi * p) + 0.5F), o.min_radius);
      left -= ds * std::abs(k);
      lag = std::min(response, 0.35F * loop_radius);
    } else {
      looping = false;
      // A loop that falls due too near an edge is not dropped: next_loop stays as it is, and the
      // test repeats on each substep until there is room.
      if (s >= next_loop && !(o.bounds && d_now <= 1.5F * o.margin)) {
        if (std::abs(k) > 0.001F) loop_sign = k > 0.0F ? 1.0F : -1.0F;
        else loop_sign = rng.next() < 0.5F ? 1.0F : -1.0F;
        loop_angle = 2.0F * kPi * (0.82F + 0.15000004F * rng.next());
        loop_radius = o.loop_radius * (0.75F + 0.54999995F * rng.next());
        next_loop = o.loops > 0.0F ? s + std::max(gap(rng, o.loops), 24.0F * o.loop_radius) : kInfinity;
        left = loop_angle;
        looping = true;
        lag = std::min(response, 0.35F * loop_radius);
      }
    }
    float f = 0.0F;
    if (o.bounds) {
      if (d_now < 0.0F) return out;
      // f is 0 at half a margin or more from the edge and rises to 1 at the edge, judged by the
      // nearer of here and one margin ahead. With a margin of 2, a distance of 0.25 gives 0.75.
      f = std::clamp(1.0F - std::min(d_now, d_ahead) / (o.margin / 2.0F), 0.0F, 1.0F);
      if (std::isnan(f)) f = 0.0F;
      if (f > 0.0F) {
        const auto& b = *o.bounds;
        const float a = std::atan2((b[1] + b[3]) / 2.0F - y, (b[0] + b[2]) / 2.0F - x);
        // Wraps the angle to the centre of the bounds into -pi to pi, so that its sign tells the
        // shorter way to turn. A difference of 3/2 pi becomes -pi/2.
        float diff = std::fmod(a - h + kPi, 2.0F * kPi);
        if (diff < 0.0F) diff += 2.0F * kPi;
        diff -= kPi;
        target = target * (1.0F - f) + f * 0.8F * kmax * std::copysign(1.0F, diff);
        looping = false;
      }
    }
    // Moves k a fraction of the way to its target. The fraction is at most 1, so k does not
    // overshoot, and the lag shrinks by up to 85 percent near an edge for a quicker turn.
    k += (target - k) * std::min(ds / std::max(lag * (1.0F - 0.85F * f), ds), 1.0F);
    k = std::clamp(k, -kmax, kmax);
    h += ds * k;
    x += ds * std::cos(h);
    y += ds * std::sin(h);
    // Travel as substeps times their length: summing quarter steps would
    // drift short of the total and overshoot the point count.
    s = static_cast<float>(c) * ds;
    // Four substeps make one step, so a point is stored on every fourth, and also at the end of a
    // length that is not a whole number of steps.
    if (c % 4 == 0 || s >= total) out.push_back({x, y, o.z + o.rise * s});
    ++c;
  }
  return out;
}

std::vector<Run> split_path(std::span<const Vec3> points, std::span<const Rect> rects, float min_length) {
  std::vector<Run> runs;
  if (points.empty()) return runs;
  // Runs with fewer than two points or shorter than min_length are dropped, so neighbours in the
  // result need not touch. A path of a single point gives no run.
  const auto finish = [&](Run run, bool cut_end) {
    run.cut_end = cut_end;
    run.length = 0.0F;
    for (std::size_t i = 1; i < run.points.size(); ++i) run.length += (run.points[i] - run.points[i - 1]).length();
    if (run.points.size() >= 2 && run.length >= min_length) runs.push_back(std::move(run));
  };
  const auto region_of = [&](Vec3 p) { return region({p.x, p.y}, rects); };
  Run run;
  run.points.push_back(points[0]);
  run.inside = region_of(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec3 p = points[i - 1], q = points[i];
    const auto here = region_of(q);
    if (here == run.inside) {
      run.points.push_back(q);
      continue;
    }
    // lo stays on the side of the current run and hi beyond the change. Twenty halvings narrow the
    // crossing to about a millionth of the segment.
    float lo = 0.0F, hi = 1.0F;
    for (int step = 0; step < 20; ++step) {
      const float m = (lo + hi) / 2.0F;
      if (region_of(mix(p, q, m)) == run.inside) lo = m;
      else hi = m;
    }
    const Vec3 cut = mix(p, q, (lo + hi) / 2.0F);
    run.points.push_back(cut);
    finish(std::move(run), true);
    run = Run{};
    // The new run starts at the very point where the last one ended, so the two meet without a
    // gap.
    run.points = {cut, q};
    run.inside = here;
    run.cut_start = true;
  }
  finish(std::move(run), false);
  return runs;
}

}  // namespace tsr_deck::scene::paths
