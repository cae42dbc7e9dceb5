/*
 * Computes the value of an animation channel at a given time from its keys, which must be sorted
 * by time. value() is the main entry: times between two keys go to interpolated(), and times
 * beyond either end go to outside(), which holds, continues a slope or maps the time back into the
 * keyed span and reads it there through inside(). A segment is shaped by the interpolation stored
 * on its earlier key. Discrete channels skip interpolation and round the result. No state is kept
 * between calls.
 */
#include "deck_anim/evaluator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace deck_anim::evaluator {
namespace {

using types::Extrapolation;
using types::KeyframeInterpolation;
using types::ValueSemantics;
using I = KeyframeInterpolation;

// Only the ease-in shape is written out; easing() mirrors it for the other modes. It expects u
// above 0 and at most 1: past 1 Circ would take the root of a negative number, and at 0 Expo would
// give 2^-10 rather than 0.
double in_curve(EasingFunction function, double u) {
  switch (function) {
    case EasingFunction::Sine:
      return 1 - std::cos(u * std::numbers::pi / 2);
    case EasingFunction::Quad:
      return u * u;
    case EasingFunction::Cubic:
      return u * u * u;
    case EasingFunction::Quart:
      return u * u * u * u;
    case EasingFunction::Quint:
      return u * u * u * u * u;
    case EasingFunction::Expo:
      return std::pow(2.0, 10 * u - 10);
    case EasingFunction::Circ:
      return 1 - std::sqrt(1 - u * u);
    case EasingFunction::Back:
      return 2.70158 * u * u * u - 1.70158 * u * u;
    case EasingFunction::Bounce: {
      // b is the ease-out bounce, parabola arcs that meet at height 1: at x = 4/11 the first gives
      // 7.5625 × 16/121 = 1. The reflection below turns it into the ease-in form.
      const auto b = [](double x) {
        if (x < 0.36363636363636365) return 7.5625 * x * x;
        if (x < 0.7272727272727273) return 7.5625 * (x - 0.5454545454545454) * (x - 0.5454545454545454) + 0.75;
        if (x < 0.9090909090909091) return 7.5625 * (x - 0.8181818181818182) * (x - 0.8181818181818182) + 0.9375;
        return 7.5625 * (x - 0.9545454545454546) * (x - 0.9545454545454546) + 0.984375;
      };
      return 1 - b(1 - u);
    }
    case EasingFunction::Elastic:
      return std::pow(2.0, 10 * u - 10) * std::sin((10 * u - 10.75) * -2.0943951023931953);
  }
  return u;
}

// Slopes of the in curve at 0 and at 1.
double slope_at_start(EasingFunction function) { return function == EasingFunction::Bounce ? 0.6875 : 0; }

double slope_at_end(EasingFunction function) {
  switch (function) {
    case EasingFunction::Sine:
      return 1.5707963267948966;
    case EasingFunction::Quad:
      return 2;
    case EasingFunction::Cubic:
      return 3;
    case EasingFunction::Quart:
      return 4;
    case EasingFunction::Quint:
      return 5;
    case EasingFunction::Expo:
    case EasingFunction::Elastic:
      return 6.931471805599453;
    case EasingFunction::Circ:
      // The circle's slope u / sqrt(1 - u²) has no bound as u nears 1, so boundary_slope() tests
      // for a finite result and measures a secant instead.
      return INFINITY;
    case EasingFunction::Back:
      return 4.70158;
    case EasingFunction::Bounce:
      return 0;
  }
  return 0;
}

double cubic(double p0, double p1, double p2, double p3, double s) {
  const double r = 1 - s;
  return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

double css_bezier_progress(const I::CssBezier& c, double u) {
  // With both x controls in [0, 1], x_of never falls as s grows, which the bisection needs to find
  // the s whose x is u. The y controls stay free, so progress may leave [0, 1].
  const double x1 = std::clamp(c.x1, 0.0, 1.0), x2 = std::clamp(c.x2, 0.0, 1.0);
  const auto x_of = [&](double s) { return 3 * x1 * s * (1 - s) * (1 - s) + 3 * x2 * s * s * (1 - s) + s * s * s; };
  double lo = 0, hi = 1;
  for (int i = 0; i < 48; ++i) {
    const double mid = (lo + hi) / 2;
    if (u > x_of(mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double s = (lo + hi) / 2;
  return 3 * c.y1 * s * (1 - s) * (1 - s) + 3 * c.y2 * s * s * (1 - s) + s * s * s;
}

double spring_progress(const I::Spring& spring, double u) {
  // The floor keeps omega above zero, since zeta divides by it. A damping of 2 with stiffness 200
  // gives omega 14.14 and zeta 0.07, so the spring swings past its target.
  const double omega = std::sqrt(std::max(spring.stiffness, 1e-6));
  const double zeta = std::max(spring.damping, 0.0) / (2 * omega);
  const double tau = 1.2 * u;
  if (zeta < 1) {
    const double omega_d = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * tau) *
                   (std::cos(omega_d * tau) + (zeta * omega / omega_d) * std::sin(omega_d * tau));
  }
  // From a damping ratio of 1 upwards the critically damped form is used. zeta does not enter it,
  // so further damping does not slow the curve.
  return 1 - (1 + omega * tau) * std::exp(-omega * tau);
}

double bezier_value(const I::Bezier& bz, double ta, double va, double tb, double vb, double t) {
  const double span = tb - ta;
  double h1 = std::clamp(bz.handle_out.dt, 0.0, span);
  double h2 = std::clamp(bz.next_handle_in.dt, -span, 0.0);
  // Handles that reach past each other would make time run backwards.
  if (h1 - h2 > span) {
    // Time offsets 6 and -9 over a span of 10 give 10 / 15, hence 4 and -6. The control times are
    // then in order and x_of cannot fall, as both searches below require.
    const double scale = span / (h1 - h2);
    h1 *= scale;
    h2 *= scale;
  }
  if (t <= ta) return va;
  if (t >= tb) return vb;
  const double t0 = ta, t1 = ta + h1, t2 = tb + h2, t3 = tb;
  const double v0 = va, v1 = va + bz.handle_out.dv, v2 = vb + bz.next_handle_in.dv, v3 = vb;
  const auto x_of = [&](double s) { return cubic(t0, t1, t2, t3, s); };
  const auto v_of = [&](double s) { return cubic(v0, v1, v2, v3, s); };

  // Newton's method starts from the straight-line guess, and each miss also tightens lo and hi
  // around the answer, so the bisection can take over from a narrower range.
  double s = (t - ta) / span, lo = 0, hi = 1;
  for (int i = 0; i < 8; ++i) {
    const double x = x_of(s);
    if (std::abs(x - t) < 1e-12) return v_of(s);
    if (x < t) {
      lo = s;
    } else {
      hi = s;
    }
    const double r = 1 - s;
    const double dx = 3 * r * r * (t1 - t0) + 6 * s * r * (t2 - t1) + 3 * s * s * (t3 - t2);
    if (!std::isfinite(dx) || std::abs(dx) <= 1e-12) break;
    s -= (x - t) / dx;
    // Written as a negation so that a NaN s also leaves the loop.
    if (!(lo < s && s < hi)) break;
  }
  for (int i = 0; i < 48; ++i) {
    const double mid = (lo + hi) / 2;
    if (x_of(mid) < t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return v_of((lo + hi) / 2);
}

// The slope the boundary segment has at its outer end.
double boundary_slope(const Keyframe& a, const Keyframe& b, bool before) {
  const double dt = b.time - a.time, dv = b.value - a.value;
  const double straight = dv / dt;
  const auto& interpolation = a.interpolation;
  switch (interpolation.code()) {
    case I::LinearCode:
      return straight;
    case I::BezierCode: {
      const auto& bz = *interpolation.get_if<I::Bezier>();
      if (before) {
        const double h = std::clamp(bz.handle_out.dt, 0.0, dt);
        return h > 1e-12 ? bz.handle_out.dv / h : straight;
      }
      const double h = std::clamp(bz.next_handle_in.dt, -dt, 0.0);
      return h < -1e-12 ? bz.next_handle_in.dv / h : straight;
    }
    case I::EaseCode: {
      const auto& e = *interpolation.get_if<I::Ease>();
      // EaseInOut has the in curve's start slope at both ends, since its halves are shrunk equally
      // in time and value. EaseIn has it only at the start and EaseOut only at the end; otherwise
      // slope_at_end() applies. Quad EaseIn from 0 to 20 over 10 leaves with 20 × 2 / 10 = 4.
      const bool start_slope = e.mode == EasingMode::EaseInOut || (e.mode == EasingMode::EaseIn) == before;
      const double k = start_slope ? slope_at_start(e.function) : slope_at_end(e.function);
      if (std::isfinite(k)) return dv * k / dt;
      const double u1 = before ? 0 : 0.999999, u2 = before ? 1e-6 : 1;
      const double step = before ? 1e-6 : 1.0000000000287557e-6;
      return dv * (easing(e.function, e.mode, u2) - easing(e.function, e.mode, u1)) / (step * dt);
    }
    case I::CssBezierCode: {
      const auto& c = *interpolation.get_if<I::CssBezier>();
      // The tangent of a CSS curve is y1 / x1 at the start and (1 - y2) / (1 - x2) at the end. A
      // vertical tangent has no usable slope and counts as flat.
      if (before) return c.x1 > 1e-9 ? straight * c.y1 / c.x1 : 0;
      return c.x2 < 0.999999999 ? straight * (1 - c.y2) / (1 - c.x2) : 0;
    }
    case I::HoldCode:
    case I::SpringCode:
    case I::StepsCode:
      return 0;
  }
  return 0;
}

// The value at t inside [first, last] for the looping modes.
double inside(const std::vector<Keyframe>& keys, double t, bool discrete) {
  // Both ends are answered first, so the search below always finds a later key and has one before
  // it.
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                     [](double time, const Keyframe& k) { return time < k.time; });
  const Keyframe& a = *(next - 1);
  if (discrete) return a.value;
  return interpolated(a, next->time, next->value, t);
}

// Maps t onto the keyed span for a looping mode: the mapped time and the
// number of whole spans between them.
struct Mapped {
  double t;
  double cycles;
};

Mapped map_loop(Extrapolation mode, double first, double span, double t) {
  // floor rather than truncation, so times before the first key count down: with first 0 and span
  // 10, t = -5 is in span -1 and t = 25 in span 2.
  const double n = std::floor((t - first) / span);
  if (mode == Extrapolation::PingPong) {
    const double r = (t - first) / span - n;
    const bool odd = std::fmod(n, 2.0) != 0;
    return {first + span * (odd ? 1 - r : r), n};
  }
  if (mode == Extrapolation::LoopWithOffset) return {t - n * span, n};
  double offset = std::fmod(t - first, span);
  if (offset < 0) offset += span;
  return {first + offset, n};
}

double outside(const AnimationChannel& channel, bool before, double t, bool discrete) {
  const auto& keys = channel.keys();
  if (keys.empty()) return 0;
  const Keyframe& first = keys.front();
  const Keyframe& last = keys.back();
  const double end_value = before ? first.value : last.value;
  if (keys.size() == 1) return end_value;
  const double span = last.time - first.time;
  if (!(span > 0)) return end_value;
  const Extrapolation mode = before ? channel.before() : channel.after();
  switch (mode) {
    case Extrapolation::Hold:
      return end_value;
    case Extrapolation::Linear: {
      if (discrete) return end_value;
      const double slope = before ? boundary_slope(keys[0], keys[1], true)
                                  : boundary_slope(keys[keys.size() - 2], last, false);
      // A flat end stays flat even at an infinite time (where ∞ × 0 is NaN).
      if (slope == 0) return end_value;
      return end_value + (t - (before ? first.time : last.time)) * slope;
    }
    case Extrapolation::Loop:
    case Extrapolation::LoopWithOffset:
    case Extrapolation::PingPong: {
      // An infinite time has no place within a cycle.
      if (!std::isfinite(t)) return end_value;
      const Mapped m = map_loop(mode, first.time, span, t);
      double v = inside(keys, m.t, discrete);
      // A ramp from 0 to 4 over 10 at t = 25 maps to 5 with 2 cycles: 2 from inside(), plus 2 × 4,
      // gives 10.
      if (mode == Extrapolation::LoopWithOffset) v += m.cycles * (last.value - first.value);
      return v;
    }
  }
  return end_value;
}

}  // namespace

double easing(EasingFunction function, EasingMode mode, double u) {
  u = std::clamp(u, 0.0, 1.0);
  if (u == 0 || u == 1 || std::isnan(u)) return u;
  switch (mode) {
    case EasingMode::EaseIn:
      return in_curve(function, u);
    case EasingMode::EaseOut:
      return 1 - in_curve(function, 1 - u);
    case EasingMode::EaseInOut:
      return u < 0.5 ? in_curve(function, 2 * u) / 2 : 1 - in_curve(function, 2 - 2 * u) / 2;
  }
  return u;
}

double interpolated(const Keyframe& first, double next_time, double next_value, double t) {
  const double ta = first.time, va = first.value;
  const double span = next_time - ta, dv = next_value - va;
  if (!(span > 0)) return next_value;
  double u = (t - ta) / span;
  u = std::isnan(u) ? 0 : std::clamp(u, 0.0, 1.0);
  const auto& interpolation = first.interpolation;
  switch (interpolation.code()) {
    case I::HoldCode:
      return va;
    case I::LinearCode:
      return va + u * dv;
    case I::EaseCode: {
      const auto& e = *interpolation.get_if<I::Ease>();
      return va + dv * easing(e.function, e.mode, u);
    }
    case I::StepsCode: {
      const std::uint32_t count = interpolation.get_if<I::Steps>()->count;
      const double n = count == 0 ? 1.0 : static_cast<double>(count);
      // With 4 steps, u = 0.24 floors to 0 and u = 0.25 to a quarter of the way; the end value is
      // reached only at u = 1.
      return va + dv * std::min(std::floor(u * n) / n, 1.0);
    }
    case I::SpringCode:
      // The spring formula may still be moving at u = 1, so the end is set here to land on the
      // next key.
      if (u == 0 || u == 1) return va + dv * u;
      return va + dv * spring_progress(*interpolation.get_if<I::Spring>(), u);
    case I::CssBezierCode:
      if (u == 0 || u == 1) return va + dv * u;
      return va + dv * css_bezier_progress(*interpolation.get_if<I::CssBezier>(), u);
    case I::BezierCode:
      return bezier_value(*interpolation.get_if<I::Bezier>(), ta, va, next_time, next_value, t);
  }
  return va;
}

double extrapolated(const AnimationChannel& channel, bool before, double t) {
  return outside(channel, before, t, false);
}

double value(const AnimationChannel& channel, double t) {
  const auto& keys = channel.keys();
  if (keys.empty()) return 0;
  // NaN compares false with every key and would defeat the searches below, so it reads as the
  // first key's time.
  if (std::isnan(t)) t = keys.front().time;
  if (channel.semantics() == ValueSemantics::Discrete) {
    double v;
    if (t < keys.front().time) {
      v = outside(channel, true, t, true);
    } else if (t > keys.back().time) {
      v = outside(channel, false, t, true);
    } else {
      v = inside(keys, t, true);
    }
    // Rounding comes last, after any loop offset is added; halves go away from zero, so 0.5
    // becomes 1.
    return std::round(v);
  }
  const auto at = std::lower_bound(keys.begin(), keys.end(), t,
                                   [](const Keyframe& k, double time) { return k.time < time; });
  if (at != keys.end() && at->time == t) return at->value;
  if (at == keys.begin()) return extrapolated(channel, true, t);
  if (at == keys.end()) return extrapolated(channel, false, t);
  const Keyframe& a = *(at - 1);
  return interpolated(a, at->time, at->value, t);
}

}  // namespace deck_anim::evaluator
