/*
 * Turns an animation and a time into the pose an element has at that moment. The phase picks the
 * path: build animations (in and out) become a progress from 0 to 1 that one long chain of effect
 * names maps to offset, scale, rotation, opacity or a look, while emphasis animations go through
 * letter frames, fire, or a per-pass progress. Both paths lean on the easing evaluator, which
 * clamps its input but may overshoot in its output. Nothing is kept between calls, so the same
 * animation and time give the same pose.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tsr_model/anim/easing.hpp"
#include "tsr_model/anim/pose.hpp"

namespace tsr_model::anim {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float unit(float x) { return x > 0 ? (x < 1 ? x : 1.0F) : 0.0F; }  // NaN gives 0

float cube(float x) { return x * x * x; }

// One coordinate of a cubic Bezier whose end points are fixed at 0 and 1, with a and b as the
// inner control values.
float bezier(float a, float b, float u) {
  const float v = 1 - u;
  return 3 * a * u * v * v + 3 * b * u * u * v + u * u * u;
}

Look look_of(Look::Kind kind, float amount, float second = 0, float third = 0) {
  Look look;
  look.kind = kind;
  look.amount = amount;
  look.second = second;
  look.third = third;
  return look;
}

// An out animation reuses the entry formulas with progress reversed: s is eased presence, l the
// same without easing, and h what is still missing. With ease-out at p = 0.25 the eased value is
// 0.578, so an entry has h = 0.422 and an exit h = 0.578. Easings that overshoot push s above 1
// and h below 0, hence the clamps in many branches.
Pose sample_build(const Anim& a, float t) {
  const std::string_view effect = a.effect;
  const bool in = a.phase == Phase::In;
  if (in && effect == "appear") return t < 0 ? Pose::hidden() : Pose::rest();

  // Without a positive duration the animation is a step: nothing before t = 0, complete from then
  // on.
  const float p = a.duration > 0 ? unit(t / a.duration) : (t >= 0 ? 1.0F : 0.0F);
  const float eased = Easing::eval(a.easing, p);
  const float s = in ? eased : 1 - eased;
  const float l = in ? p : 1 - p;
  const float h = 1 - s;
  const float I = a.intensity;
  const float D = a.distance;
  const Vec2 dir = direction_vector(a.direction);
  const float dx = dir[0], dy = dir[1];
  // Opacity ramp that is full once l reaches 1/k: times(4) finishes in the first quarter of an
  // entry and, on an exit, starts falling only in the last quarter.
  const auto times = [l](float k) { return std::min(k * l, 1.0F); };

  Pose pose;
  if (effect == "move") {
    // h is left unclamped here, so an overshooting easing carries the element past its resting
    // place and back.
    pose.offset_x = 6 * D * h * I * dx;
    pose.offset_y = 6 * D * h * I * dy;
    pose.opacity = std::clamp(l, 0.2F, 1.0F);
  } else if (effect == "rise" || effect == "word-rise") {
    const float rx = a.direction == "left" ? 0.0F : dx;
    const float ry = a.direction == "left" ? 1.0F : dy;
    pose.offset_x = D * h * I * rx;
    pose.offset_y = D * h * I * ry;
    pose.opacity = l;
  } else if (effect == "fall") {
    // Entries start on the negative side and exits leave towards the positive side. Squaring h
    // keeps the offset on that side even when the easing overshoots.
    const float g = in ? -1.0F : 1.0F;
    pose.offset_y = 4 * D * g * h * h * I;
    pose.rotation = 16 * g * h * I;
    pose.opacity = times(3);
  } else if (effect == "drop") {
    // Driven by l, so the animation's own easing has no effect on this one.
    pose.offset_y = -3 * D * I * (1 - bounce(l));
    pose.opacity = times(6);
  } else if (effect == "iris") {
    pose.look = look_of(Look::Kind::Iris, unit(h));
  } else if (effect == "wipe") {
    pose.look = look_of(Look::Kind::Wipe, unit(h), std::atan2(dy, dx) * 180 / kPi);
  } else if (effect == "scale") {
    const float from = a.direction == "smaller" ? 1 + 0.6F * I : 1 - 0.9F * I;
    // Interpolates from the starting scale to 1. At intensity 1 the start is 1.6 for "smaller" and
    // 0.1 otherwise; from 0.1, s = 0.5 gives 0.55.
    pose.scale = from + s * (1 - from);
    pose.opacity = times(2);
  } else if (effect == "swing") {
    // A swing that dies out: at intensity 1 it starts at 55 degrees and is near -30 at l = 1/3.
    // The power needs a base that isn't negative, which l within 0 to 1 guarantees.
    pose.rotation = 55 * I * std::pow(1 - l, 1.5F) * std::cos(3 * kPi * l);
    pose.origin = a.origin == "center" ? Vec2{0, -1} : origin_vec(a.origin);
    pose.opacity = times(5);
  } else if (effect == "flip-x") {
    pose.scale_x = std::clamp(s, -1.5F, 1.5F);
    pose.opacity = times(4);
  } else if (effect == "flip-y") {
    pose.scale_y = std::clamp(s, -1.5F, 1.5F);
    pose.opacity = times(4);
  } else if (effect == "rotate") {
    pose.rotation = -90 * h * I;
    pose.origin = origin_vec(a.origin);
    pose.opacity = l;
  } else if (effect == "blur-in") {
    pose.look = look_of(Look::Kind::Blur, std::clamp(h * I, 0.0F, 2.0F));
    pose.opacity = times(1.5F);
  } else if (effect == "text-pop") {
    const float u = l - 1;
    // At intensity 1 the scale runs from 0 through 1.375 at l = 0.5 and settles at 1. Higher
    // intensities would start below zero, so the floor stops the element from being mirrored.
    pose.scale = std::max(1 + I * (4 * u * u + 5 * cube(u)), 0.0F);
    pose.opacity = times(5);
  } else if (effect == "scramble" || effect == "text-typewriter") {
    // Drawn letter by letter; see the counters below.
  } else if (effect == "zoom-blur") {
    pose.look = look_of(Look::Kind::ZoomBlur, std::clamp(h * I, 0.0F, 2.0F));
    pose.scale = 1 + 0.5F * h * I;
    pose.opacity = times(2);
  } else if (effect == "text-wave") {
    pose.offset_y = -45 * I * (1 - l) * std::sin(3 * kPi * l);
    pose.opacity = times(6);
  } else if (effect == "spring-pop") {
    pose.scale = (1 - 0.75F * I) + 0.75F * I * Easing::eval(Easing::spring(320, 11), l);
    pose.origin = origin_vec(a.origin);
    pose.opacity = times(5);
  } else if (effect == "text-focus") {
    pose.look = look_of(Look::Kind::Blur, std::clamp(h * I, 0.0F, 2.0F));
    pose.scale = 1 + 0.3F * h * I;
    pose.opacity = times(1.5F);
  } else if (effect == "smoke-blur") {
    pose.look = look_of(Look::Kind::Smoke, std::clamp(h * I, 0.0F, 2.0F));
    pose.offset_y = -70 * h * I;
    pose.scale = 1 + 0.12F * h * I;
    pose.opacity = unit(s);
  } else if (effect == "chart-grow") {
    pose.origin = origin_vec(a.origin);
    // Keeps the scale above zero when s is 0 or an easing dips below it.
    const float v = std::max(s, 0.001F);
    if (a.origin == "left" || a.origin == "right") {
      pose.scale_x = v;
    } else if (a.origin == "top" || a.origin == "bottom") {
      pose.scale_y = v;
    } else {
      pose.scale = v;
    }
    pose.opacity = times(8);
  } else if (effect == "text-fly-in") {
    pose.offset_x = 2 * D * h * I * dx;
    pose.offset_y = 2 * D * h * I * dy;
    pose.scale = 1 + 0.6F * h * I;
    pose.rotation = dx + dy < 0 ? -10 * h * I : 10 * h * I;
    pose.opacity = times(2);
  } else if (effect == "transporter") {
    pose.look = look_of(Look::Kind::Transporter, unit(h), a.duration * l * 14);
  } else if (effect == "chart-build") {
    pose.offset_y = 36 * h * I;
    pose.opacity = l;
  } else if (effect == "chart-sweep") {
    if (a.radial_sweep) {
      pose.look = look_of(Look::Kind::RadialWipe, unit(h));
      pose.opacity = times(4);
    } else {
      const float angle = a.origin == "top" ? 0.0F : a.origin == "right" ? 90.0F : a.origin == "left" ? -90.0F : 180.0F;
      pose.look = look_of(Look::Kind::Wipe, unit(h), angle);
    }
  } else if (effect == "chroma-split") {
    pose.look = look_of(Look::Kind::Chroma, std::clamp(h * I, -2.0F, 2.0F));
    pose.opacity = times(2.5F);
  } else if (effect == "liquid-metal") {
    const float hc = unit(h);
    // The first amount stays full until h drops below 0.25, while the second shrinks in step with
    // h from the start.
    pose.look = look_of(Look::Kind::LiquidMetal, std::min(4 * hc, 1.0F), I * hc, a.duration * l * 0.9F);
    pose.opacity = times(3);
  } else if (effect == "chart-reveal") {
    pose.scale = (1 - 0.6F * I) + 0.6F * I * Easing::eval(Easing::spring(300, 14), l);
    pose.origin = origin_vec(a.origin);
    pose.opacity = times(5);
  } else if (effect == "pixel-scatter" || effect == "dust-assemble") {
    pose.look = look_of(Look::Kind::Scatter, unit(h));
    pose.look.variant = effect == "dust-assemble" ? 1 : 0;
  } else if (effect == "letter-cascade") {
    pose.offset_y = -90 * h * I;
    pose.rotation = -35 * h * I;
    pose.opacity = times(2);
  } else if (effect == "highlight-sweep") {
    // A triangle: 0 at both ends, 1 at the midpoint, 0.5 at l = 0.25.
    pose.highlight = 1 - std::abs(2 * l - 1);
    pose.opacity = times(2);
  } else {
    // Fallback for names not matched above, which fade. An "appear" that is going out also lands
    // here, since only its entry returns early.
    pose.opacity = unit(s);
  }
  pose.look = Look::or_none(pose.look);
  if (effect == "scramble" && p < 1) {
    // Frames count from 1 at 24 per unit of t, so t = 0.5 gives 13. Negative times are raised to 0
    // before the cast to unsigned.
    pose.scramble_frame = static_cast<std::uint32_t>(std::max(t, 0.0F) * 24) + 1;
  }
  if (effect == "text-typewriter" && in) pose.typewriter_lead = t < std::max(a.stagger_delay, 0.03F);
  return pose;
}

Pose sample_emphasis(const Anim& a, float t) {
  // Written as a negation so that NaN also ends at the resting pose.
  if (!(t > 0) || !std::isfinite(t)) return Pose::rest();
  const float d = a.duration;
  const std::uint32_t n = a.repeat;
  if (letter_effect(a.effect)) {
    const float pass = d + a.letter_offset;
    const float cycle = pass + a.repeat_delay;
    if (!(cycle > 0)) return Pose::rest();
    const float c = std::fmod(t, cycle);
    // Rests in the delay between passes and after the last pass; a repeat of 0 goes on without
    // end. With a pass of 1.5, a cycle of 2 and two repeats, the last pass ends at 1 * 2 + 1.5 =
    // 3.5.
    if (c >= pass || (n > 0 && t >= static_cast<float>(n - 1) * cycle + pass)) return Pose::rest();
    Pose pose;
    pose.letter_frame = LetterFrame{a.letters, a.letter_style, a.letter_amount, c, d, a.letter_offset};
    return pose;
  }
  if (a.effect == "fire") {
    if (n > 0 && t >= d * static_cast<float>(n)) return Pose::rest();
    const float runs = t / d;
    // The fades belong to the whole run, not to each repeat: in over the first 0.18 of a duration,
    // out over the last 0.26. With two repeats, runs = 1.87 leaves 0.13, which is half strength.
    const float fade_in = Easing::eval(Easing::of(Easing::Kind::EaseInOut), runs / 0.18F);
    const float fade_out =
        n == 0 ? 1.0F : Easing::eval(Easing::of(Easing::Kind::EaseInOut), (static_cast<float>(n) - runs) / 0.26F);
    Pose pose;
    pose.look = look_of(Look::Kind::Fire, std::min(fade_in, fade_out) * std::clamp(a.intensity, 0.0F, 2.0F), t);
    return pose;
  }
  Pose pose;
  if (const auto x = emphasis_progress(a, t)) emphasis(pose, a, *x);
  return pose;
}

}  // namespace

// Progress is clamped first, so callers may pass values outside 0 to 1, as the fire fades do.
float Easing::eval(const Easing& e, float progress) {
  const float x = unit(progress);
  switch (e.kind) {
    case Kind::Linear: return x;
    case Kind::EaseIn: return cube(x);
    case Kind::EaseOut: return 1 - cube(1 - x);
    case Kind::EaseInOut: return x < 0.5F ? 4 * cube(x) : 1 - cube(2 - 2 * x) / 2;
    case Kind::CubicBezier: {
      // Bisects for the curve parameter whose x matches the progress, then reads y there. This
      // relies on x rising with u, which holds while x1 and x2 lie within 0 to 1.
      float lo = 0, hi = 1, u = x;
      for (int i = 0; i < 24; ++i) {
        const float at = bezier(e.x1, e.x2, u);
        if (std::abs(at - x) < 1e-5F) break;
        (at > x ? hi : lo) = u;
        u = (lo + hi) / 2;
      }
      return bezier(e.y1, e.y2, u);
    }
    case Kind::Back: {
      const float u = x - 1;
      return 1 + 2.70158F * cube(u) + 1.70158F * u * u;
    }
    case Kind::Elastic:
      // The formula doesn't land exactly on 1 at the end, so both ends are returned as they are.
      if (x == 0 || x == 1) return x;
      return std::exp2(-10 * x) * std::sin((10 * x - 0.75F) * 2.0943951F) + 1;
    case Kind::Bounce: return bounce(x);
    case Kind::Spring: {
      // The oscillation may not have died out by the end of its 1.2 time span, so the final value
      // is forced to 1.
      if (x >= 1) return 1;
      const float w = std::sqrt(std::max(e.stiffness, 1.0F));
      const float zeta = std::max(e.damping, 0.0F) / (2 * w);
      const float T = 1.2F * x;
      if (zeta < 1) {
        const float wd = w * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * w * T) * (std::cos(wd * T) + (zeta * w / wd) * std::sin(wd * T));
      }
      // Every damping ratio of 1 or more uses the critically damped curve, so further damping
      // changes nothing.
      return 1 - (1 + w * T) * std::exp(-w * T);
    }
    case Kind::Steps: {
      const float n = static_cast<float>(std::max<std::uint32_t>(e.steps, 1));
      // With 4 steps, progress 0.6 gives floor(2.4) / 4 = 0.5.
      return std::min(std::floor(x * n) / n, 1.0F);
    }
  }
  return x;
}

// Swaps a look with zero amount for a default one, so leftover parameters don't make it differ
// from no look.
Look Look::or_none(const Look& look) {
  const bool empty = look.kind == Kind::None || look.amount == 0 ||
                     (look.kind == Kind::LiquidMetal && std::max(look.amount, look.second) == 0);
  return empty ? Look{} : look;
}

Pose sample(const Anim& anim, float t) {
  return anim.phase == Phase::Emphasis ? sample_emphasis(anim, t) : sample_build(anim, t);
}

// Discards what the caller had in out, then applies one pass at progress x. The curves are chosen
// to meet the resting state at both ends, spin by completing a full turn, so repeats join without
// a jump.
void emphasis(Pose& out, const Anim& a, float x) {
  out = Pose::rest();
  out.origin = origin_vec(a.origin);
  const float I = a.intensity;
  const float b = std::sin(kPi * x);
  const float w = 2 * kPi * x;
  const std::string_view effect = a.effect;
  if (effect == "spin") {
    out.rotation = 360 * Easing::eval(Easing::of(Easing::Kind::EaseInOut), x);
  } else if (effect == "glow") {
    out.look = look_of(Look::Kind::Glow, b * I);
  } else if (effect == "pulse") {
    out.scale = 1 + 0.12F * I * b;
  } else if (effect == "shake") {
    out.offset_x = (1 - x) * std::sin(4 * w) * 18 * I;
  } else if (effect == "flash") {
    out.opacity = 1 - 0.8F * I * std::abs(std::sin(2 * w));
  } else if (effect == "wiggle") {
    out.rotation = (1 - x) * std::sin(3 * w) * 6 * I;
  } else if (effect == "bounce") {
    // Two hops, the second lower: at intensity 1 the offset is -45 at x = 0.25 and -15 at x =
    // 0.75.
    out.offset_y = -60 * I * (1 - x) * std::abs(std::sin(w));
  } else if (effect == "heartbeat") {
    // Cutting off the negative half of the sine leaves two separate beats with a pause after each.
    out.scale = 1 + 0.15F * I * std::max(std::sin(2 * w), 0.0F);
  } else if (effect == "rubber-band") {
    out.scale_x = 1 + 0.25F * I * (1 - x) * std::sin(w);
    out.scale_y = 1 - 0.15F * I * (1 - x) * std::sin(w);
  } else if (effect == "color-shift") {
    out.look = look_of(Look::Kind::ColorShift, std::clamp(b * I, 0.0F, 1.0F));
  } else {
    out.highlight = b * I;
  }
}

}  // namespace tsr_model::anim
