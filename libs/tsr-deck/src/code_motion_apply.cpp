// Rewriting a code panel's freshly emitted layers to show the walkthrough
// between two states at one moment of a step.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "deck_model/hash.hpp"
#include "deck_text/vector_shape.hpp"
#include "geometry/path.hpp"
#include "tsr_deck/code_motion.hpp"

namespace tsr_deck::code_motion {
namespace {

using deck_model::Layer;
using deck_model::LayerId;

// Error tolerance for the arc length measurements and their inverses in dash_path and ride.
constexpr double kAccuracy = 0.05;

geometry::Point gp(deck_model::Vec2 v) { return {v.x, v.y}; }
deck_model::Vec2 dp(geometry::Point p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// Paths are converted so that the geometry library can measure and cut them; from_bez brings the
// result back, narrowing coordinates to float.
geometry::BezPath to_bez(const std::vector<deck_model::PathEl>& path) {
  geometry::BezPath out;
  for (const auto& element : path) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, deck_model::PathEl::MoveTo>) {
            out.move_to(gp(e.p));
          } else if constexpr (std::is_same_v<E, deck_model::PathEl::LineTo>) {
            out.line_to(gp(e.p));
          } else if constexpr (std::is_same_v<E, deck_model::PathEl::QuadTo>) {
            out.quad_to(gp(e.c), gp(e.p));
          } else if constexpr (std::is_same_v<E, deck_model::PathEl::CubicTo>) {
            out.curve_to(gp(e.c1), gp(e.c2), gp(e.p));
          } else {
            out.close_path();
          }
        },
        element.value);
  }
  return out;
}

std::vector<deck_model::PathEl> from_bez(const geometry::BezPath& path) {
  using Op = geometry::PathEl::Op;
  std::vector<deck_model::PathEl> out;
  for (const auto& e : path.elements) {
    switch (e.op) {
      case Op::MoveTo:
        out.push_back(deck_model::PathEl::move_to(dp(e.p[0])));
        break;
      case Op::LineTo:
        out.push_back(deck_model::PathEl::line_to(dp(e.p[0])));
        break;
      case Op::QuadTo:
        out.push_back(deck_model::PathEl::quad_to(dp(e.p[0]), dp(e.p[1])));
        break;
      case Op::CurveTo:
        out.push_back(deck_model::PathEl::cubic_to(dp(e.p[0]), dp(e.p[1]), dp(e.p[2])));
        break;
      case Op::ClosePath:
        out.push_back(deck_model::PathEl::close());
        break;
    }
  }
  return out;
}

// Adds no move, so the pen must already stand at the segment's start. dash_path sees to that
// before calling.
void append_segment(geometry::BezPath& out, const geometry::PathSeg& seg) {
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, geometry::Line>) {
          out.line_to(s.p1);
        } else if constexpr (std::is_same_v<S, geometry::QuadBez>) {
          out.quad_to(s.p1, s.p2);
        } else {
          out.curve_to(s.p1, s.p2, s.p3);
        }
      },
      seg);
}

// The direction of travel at parameter t.
geometry::Point tangent(const geometry::PathSeg& seg, double t) {
  // A small difference around t, one-sided at the ends: at t = 1 it spans 0.9999 to 1. The length
  // of the result carries no meaning, but a zero vector tells ride that there is no direction.
  const double h = 1e-4;
  const double a = std::max(t - h, 0.0), b = std::min(t + h, 1.0);
  return geometry::eval(seg, b) - geometry::eval(seg, a);
}

// Returns a pointer into the layer, so callers edit the path in place. Null means the layer is not
// a shape or its geometry is not a path.
std::vector<deck_model::PathEl>* path_of(Layer& layer) {
  auto* shape = std::get_if<deck_model::LayerKind::Shape>(&layer.kind.value);
  if (!shape) return nullptr;
  auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&shape->shape.geometry.value);
  return path ? &path->elements : nullptr;
}

// NaN is handled first because std::clamp would pass it through.
float clamp01(float v) { return std::isnan(v) ? 0.0F : std::clamp(v, 0.0F, 1.0F); }
// Eases in and out with zero slope at both ends; 0.25 gives 0.15625. Input is clamped, so callers
// can write a time window as (raw - start) / length.
float smooth(float v) {
  const float c = clamp01(v);
  return c * c * (3.0F - 2.0F * c);
}
float lerp(float a, float b, float t) { return a + (b - a) * t; }
Rect lerp(const Rect& a, const Rect& b, float t) {
  return {lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t), lerp(a[3], b[3], t)};
}

// The frame's camera: scale and translation interpolated between states.
struct FrameCam {
  float scale = 1.0F;
  Vec2 shift{};
  Rect map(const Rect& r) const {
    return {r[0] * scale + shift.x, r[1] * scale + shift.y, r[2] * scale, r[3] * scale};
  }
};

// Two cameras may have different pivots, so each is first rewritten as a scale plus a shift from
// the origin, which can be blended directly. Pivot 100 at scale 2 without offset gives a shift of
// -100, which keeps 100 at 100.
FrameCam frame_cam(const Cam& a, const Cam& b, float t) {
  const auto shift = [](const Cam& c) {
    return Vec2{c.pivot.x * (1.0F - c.scale) + c.offset.x,
                c.pivot.y * (1.0F - c.scale) + c.offset.y};
  };
  const auto sa = shift(a), sb = shift(b);
  return {lerp(a.scale, b.scale, t), {lerp(sa.x, sb.x, t), lerp(sa.y, sb.y, t)}};
}

// Enlarges a rectangle about the band's centre when its own vertical centre lies in the band,
// edges included. With a band centre x of 50 and factor 1.5, x 30 and width 20 become 20 and 30.
// The whole rectangle is scaled or left alone, so text is not split at the band's edge.
Rect through_lens(const Rect& r, const StateLook& look) {
  if (!look.lens) return r;
  const auto& band = look.lens->band;
  const float cy = r[1] + r[3] / 2.0F;
  if (cy < band[1] || cy > band[1] + band[3]) return r;
  const float f = look.lens->factor;
  const float bx = band[0] + band[2] / 2.0F, by = band[1] + band[3] / 2.0F;
  return {bx + (r[0] - bx) * f, by + (r[1] - by) * f, r[2] * f, r[3] * f};
}

// Working state of one apply_moment call. It refers to the record and holds pointers into it, so
// the record must outlive it. Run layers write the caret and the strike progress, which other
// layers read later.
struct Frame {
  explicit Frame(const WalkthroughLayers& r) : record(r) {}
  const WalkthroughLayers& record;
  std::size_t from = 0, to = 0;
  // Both start at 1, so without a running transition everything shows the destination state.
  float raw = 1.0F, eased = 1.0F;
  std::uint8_t removal = 0, morph = 0;
  const StepTiming* step = nullptr;
  float t = std::numeric_limits<float>::infinity();
  FrameCam cam;
  std::map<LayerId, std::pair<float, float>> windows;  // typing windows
  std::optional<Rect> caret;
  std::map<LayerId, float> strikes;  // strike layer: progress
  std::map<LayerId, const CodeLayer*> roles;

  // Moves the layer laid out at `own` to the animated rectangle `r`.
  void place(Layer& layer, const Rect& own, const Rect& r, float opacity) const {
    const auto mapped = cam.map(r);
    // The shift is measured between centres in content units, then turned and scaled by the
    // placement, because the emitted layer position already includes the placement.
    const float dx = (mapped[0] + mapped[2] / 2.0F) - (own[0] + own[2] / 2.0F);
    const float dy = (mapped[1] + mapped[3] / 2.0F) - (own[1] + own[3] / 2.0F);
    const float s = record.place.scale, a = record.place.angle;
    layer.transform.position.x += (dx * std::cos(a) - dy * std::sin(a)) * s;
    layer.transform.position.y += (dx * std::sin(a) + dy * std::cos(a)) * s;
    // The floor protects against an empty laid-out box. Ratios within 0.0001 of 1 are skipped,
    // leaving the emitted scale untouched.
    const float rx = mapped[2] / std::max(own[2], 0.001F),
                ry = mapped[3] / std::max(own[3], 0.001F);
    if (std::abs(rx - 1.0F) > 0.0001F || std::abs(ry - 1.0F) > 0.0001F) {
      layer.transform.scale.x *= rx;
      layer.transform.scale.y *= ry;
    }
    show(layer, opacity);
  }
  // Opacity multiplies what the layer was emitted with, but visibility is overwritten. Code that
  // wants to hide a layer regardless of opacity must therefore do so after this call.
  static void show(Layer& layer, float opacity) {
    const float o = clamp01(opacity);
    layer.opacity *= o;
    layer.visible = o > 0.001F;
  }
};

// A state past the end of the list counts as one where the item is absent.
std::optional<Rect> box_at(const std::vector<std::optional<Rect>>& boxes, std::size_t s) {
  return s < boxes.size() ? boxes[s] : std::nullopt;
}

// The rectangle a run or number layer was emitted at: its last box.
std::optional<Rect> laid_out(const std::vector<std::optional<Rect>>& boxes) {
  // Tests before decrementing, so the unsigned index stops at 0 and an empty list is skipped.
  for (std::size_t s = boxes.size(); s-- > 0;) {
    if (boxes[s]) return boxes[s];
  }
  return std::nullopt;
}

// Opacity from focus: 1 when focused, otherwise 1 minus the state's dim. With a dim of 0.6, going
// from unfocused to focused passes 0.7 halfway.
float focus_factor(const Frame& f, const std::vector<bool>& focused, bool in_from, bool in_to) {
  const auto F = [&](std::size_t s) {
    const bool on = s < focused.size() && focused[s];
    return on ? 1.0F : 1.0F - f.record.looks[s].dim;
  };
  float a = F(f.from), b = F(f.to);
  // An item absent from one state takes the other state's factor for both ends, so its focus level
  // holds steady while it appears or disappears.
  if (!in_from) a = b;
  if (!in_to) b = a;
  return lerp(a, b, f.eased);
}

// The id is derived from the kind and the layer id, so it is the same on every frame and differs
// between the blur and the desaturation of one layer.
deck_model::EffectInstance focus_effect(std::string_view kind, LayerId id, std::string_view effect,
                                        std::string_view param, float value) {
  deck_model::EffectInstance e(effect, {{param, deck_model::ParamValue::number(value)}});
  e.id = deck_model::EffectId::from_u128(
      deck_model::hash::stable_id("tsr-code-focus:" + std::string(kind) + ":" + id.debug()));
  return e;
}

// Chooses between staying, entering and leaving by whether the run has a box in each state. Each
// branch moves the layer from its laid-out box, which is also why a run without any box is hidden.
void run_layer(Frame& f, Layer& layer, LayerId id, const Run& run) {
  const auto own = laid_out(run.boxes);
  const auto a = box_at(run.boxes, f.from), b = box_at(run.boxes, f.to);
  if (!own || (!a && !b)) {
    layer.visible = false;
    return;
  }
  const auto ra = a ? std::optional(through_lens(*a, f.record.looks[f.from])) : std::nullopt;
  const auto rb = b ? std::optional(through_lens(*b, f.record.looks[f.to])) : std::nullopt;
  const float focus = focus_factor(f, run.focused, a.has_value(), b.has_value());
  const bool moving = f.from != f.to;
  if (ra && rb) {
    recolor(layer, run.colours, f.from, f.to, f.eased);
    // Fades out at the old place and in at the new one. The jump happens at 0.5, where the opacity
    // factor is 0, so it is not seen.
    if (f.morph == 3 && *ra != *rb) {
      f.place(layer, *own, f.raw < 0.5F ? *ra : *rb, std::abs(1.0F - 2.0F * f.raw) * focus);
    } else {
      f.place(layer, *own, lerp(*ra, *rb, f.eased), focus);
    }
  } else if (rb) {
    // With equal states and a fraction of 1 this sets the destination's colours outright; there is
    // no earlier colour to blend from.
    recolor(layer, run.colours, f.to, f.to, 1.0F);
    if (moving && f.morph == 1) {
      const auto found = f.windows.find(id);
      // The window is this run's share of the typing time, set in apply_moment. With a window of
      // 0.25 to 0.5, a raw progress of 0.375 is half typed.
      const auto [s, e] = found == f.windows.end() ? std::pair{0.0F, 1.0F} : found->second;
      const float local = clamp01((f.raw - s) / std::max(e - s, 0.0001F));
      type_text(layer, local);
      // Windows follow one another, so the caret belongs to the run that is partly typed. At
      // exactly 0 or 1 no caret is placed.
      if (local > 0.0F && local < 1.0F) {
        const auto& r = *rb;
        // The caret sits at the typed share of the run's width, takes the middle 80% of its height
        // and is at least 2 units wide before the camera.
        f.caret = Rect{r[0] + r[2] * local, r[1] + 0.1F * r[3], std::max(0.08F * r[3], 2.0F),
                       0.8F * r[3]};
      }
      f.place(layer, *own, *rb, focus);
    } else if (moving && f.morph == 2) {
      // Entry waits until 0.3, then the run fades in while a y offset of 0.6 of its height shrinks
      // to zero.
      const float k = smooth((f.raw - 0.3F) / 0.7F);
      auto r = *rb;
      r[1] += 0.6F * r[3] * (1.0F - k);
      f.place(layer, *own, r, k * focus);
    } else {
      // Starts at 0.35, while plainly removed runs are gone by 0.6, so old and new text overlap
      // briefly.
      f.place(layer, *own, *rb, smooth((f.raw - 0.35F) / 0.65F) * focus);
    }
  } else {
    recolor(layer, run.colours, f.from, f.from, 1.0F);
    float opacity = 0.0F;
    if (moving && f.removal == 2) {
      // Hands the progress to the strike layer, which apply_moment draws in its second pass. The
      // text fades from 0.55 on, on the same curve as that line.
      if (run.strike) f.strikes[*run.strike] = f.raw;
      opacity = 1.0F - smooth((f.raw - 0.55F) / 0.45F);
    } else if (moving && f.removal == 1) {
      // Shrinks until 0.7, with a floor that keeps the scale above zero. The later place call
      // multiplies its own ratio on top, so the two combine. The fade runs from 0.3 to 0.8.
      const float k = std::max(1.0F - smooth(f.raw / 0.7F), 0.001F);
      layer.transform.scale.x *= k;
      layer.transform.scale.y *= k;
      opacity = 1.0F - smooth((f.raw - 0.3F) * 2.0F);
    } else if (moving) {
      opacity = 1.0F - smooth(f.raw / 0.6F);
    }
    f.place(layer, *own, *ra, opacity * focus);
  }
  // Focus in the destination state decides: a run focused there gets no blur or desaturation, even
  // during the transition. A state past the end of the list counts as unfocused.
  const bool focused_to = f.to < run.focused.size() && run.focused[f.to];
  if (!focused_to) {
    const auto& la = f.record.looks[f.from];
    const auto& lb = f.record.looks[f.to];
    const float blur = lerp(la.blur, lb.blur, f.eased);
    const float desaturate = lerp(la.desaturate, lb.desaturate, f.eased);
    // Amounts too small to notice add no effect, which spares the layer needless work.
    if (blur > 0.05F)
      layer.effects.push_back(focus_effect("blur", id, "gaussian_blur", "sigma", blur));
    if (desaturate > 0.01F) {
      // The effect takes a percentage where negative removes colour, so a desaturate of 0.5
      // becomes -50.
      layer.effects.push_back(
          focus_effect("desaturate", id, "hue_saturation", "saturation", -100.0F * desaturate));
    }
  }
}

// Uses the same fade windows as plainly entering and leaving runs, so a number changes together
// with its text. The lens is not applied here.
void number_layer(Frame& f, Layer& layer, const Number& number) {
  const auto own = laid_out(number.boxes);
  const auto a = box_at(number.boxes, f.from), b = box_at(number.boxes, f.to);
  if (!own || (!a && !b)) {
    layer.visible = false;
    return;
  }
  const float focus = focus_factor(f, number.focused, a.has_value(), b.has_value());
  if (a && b) {
    f.place(layer, *own, lerp(*a, *b, f.eased), focus);
  } else if (a) {
    f.place(layer, *own, *a, (f.from != f.to ? 1.0F - smooth(f.raw / 0.6F) : 0.0F) * focus);
  } else {
    f.place(layer, *own, *b, smooth((f.raw - 0.35F) / 0.65F) * focus);
  }
}

void mark_layer(Frame& f, Layer& layer, const Mark& mark) {
  // The mark's own duration wins, then the step's, then 0.36 when no step is running.
  const float duration = mark.duration > 0.0F ? mark.duration
                         : f.step             ? f.step->mark_duration
                                              : 0.36F;
  const float delay = f.step ? f.step->delay : 0.0F;
  const auto in = [&](std::size_t s) { return mark.shown.first <= s && s <= mark.shown.second; };
  const bool in_from = in(f.from), in_to = in(f.to);
  const Rect own{mark.at.x, mark.at.y, mark.size.x, mark.size.y};
  // A mark has one laid-out box for its whole range, so only a lens difference between the two
  // states moves it here.
  Rect r = lerp(through_lens(own, f.record.looks[f.from]), through_lens(own, f.record.looks[f.to]),
                f.eased);
  if (!in_from && !in_to) {
    layer.visible = false;
    return;
  }
  // Opacity, reveal, scale and sweep, in the order that effect returns them. All ones means fully
  // shown, which is what a mark present in both states keeps.
  std::array<float, 4> look{1.0F, 1.0F, 1.0F, 1.0F};
  if (f.from == f.to || (in_from && in_to)) {
    // unchanged
  } else if (in_to) {
    // With an offset the mark slides in on the step's eased progress, and its enter kind, delay
    // and duration are not used.
    if (mark.enter_offset) {
      r[0] += mark.enter_offset->x * (1.0F - f.eased);
      r[1] += mark.enter_offset->y * (1.0F - f.eased);
      look[0] = f.eased;
    } else {
      // The mark's own delay comes on top of the step's. An infinite time is a finished step and
      // gives the full look.
      const float local =
          std::isfinite(f.t) ? clamp01((f.t - delay - mark.delay) / duration) : 1.0F;
      look = effect(mark.enter, mark.part, local);
    }
  } else {
    if (mark.exit_offset) {
      r[0] += mark.exit_offset->x * f.eased;
      r[1] += mark.exit_offset->y * f.eased;
      look[0] = 1.0F - f.eased;
    } else {
      // Leaving plays the exit effect backward, from 1 down to 0. The mark's own delay is not
      // added here, so marks start to leave together once the step's delay has passed.
      const float local = std::isfinite(f.t) ? clamp01((f.t - delay) / duration) : 1.0F;
      look = effect(mark.exit, mark.part, 1.0F - local);
    }
  }
  auto [o, reveal, scale, sweep] = look;
  // Narrows the width while x stays put, so the mark grows from its x edge. The floor keeps the
  // width from reaching zero.
  if (sweep < 1.0F) r[2] *= std::max(sweep, 0.001F);
  // Scales position and size about the pin: with pin x 100 and scale 0.6, an x of 80 moves to 88.
  if (scale != 1.0F) {
    r = {mark.pin.x + (r[0] - mark.pin.x) * scale, mark.pin.y + (r[1] - mark.pin.y) * scale,
         r[2] * scale, r[3] * scale};
  }
  if (auto* path = path_of(layer)) {
    if (reveal < 1.0F) {
      // Part 2 is not trimmed with the others. It travels along the shaft when a ride path is
      // given; otherwise it fades in over the last 18% of the reveal.
      if (mark.part != 2) {
        *path = trim_path(*path, reveal);
      } else if (mark.ride) {
        ride(layer, *mark.ride, reveal);
      } else {
        o *= smooth((reveal - 0.82F) / 0.18F);
      }
    }
    // Dashes are measured from the path's start, so cutting them after the trim keeps them in
    // place while the line grows.
    if (mark.dashed) *path = dash_path(*path, mark.dash[0], mark.dash[1]);
  }
  if (mark.part == 3 && reveal < 1.0F) type_text(layer, reveal);
  // Sweep and scale go through move_sized, which resizes a shape's geometry instead of its
  // transform scale. It leaves opacity alone, so show is called separately.
  if (sweep < 1.0F || scale != 1.0F) {
    move_sized(layer, own, f.cam.map(r), f.record.place.scale, f.record.place.angle);
    Frame::show(layer, o);
  } else {
    f.place(layer, own, r, o);
  }
  // Must come after show, which sets visibility from opacity alone. Some effects are fully opaque
  // as soon as they start, when there is still nothing of the path to draw.
  if ((mark.part == 0 || mark.part == 1) && reveal <= 0.001F) layer.visible = false;
}

// Visits a layer before its children and passes the same visitor down, so state captured by the
// visitor is shared across the whole tree.
template <class Visit>
void walk(std::vector<Layer>& layers, Visit&& visit) {
  for (auto& layer : layers) {
    visit(layer);
    if (auto* kids = layer.kind.children()) walk(*kids, visit);
  }
}

}  // namespace

// Returns opacity, reveal, scale and sweep for progress t. Kind selects the effect and part
// selects how a piece of the mark takes part in it; an unlisted kind simply switches on.
std::array<float, 4> effect(std::uint8_t kind, std::uint8_t part, float t) {
  const float c = clamp01(t);
  const float g = c * c * (3.0F - 2.0F * c);
  // Stays 0 at exactly t = 0, so a mark that has not begun is hidden even in effects that do not
  // fade.
  const float on = t > 0.0F ? 1.0F : 0.0F;
  switch (kind) {
    case 1:
      return {g, 1, 1, 1};
    case 2:
      if (part == 0) return {g, 1, 1, std::max(g, 0.001F)};
      // This part waits until halfway and then fades in, when the sweep of part 0 is already half
      // done.
      if (part == 3) return {smooth(2.0F * t - 1.0F), 1, 1, 1};
      return {on, g, 1, 1};
    case 3:
      if (part == 0) return {on, 1, 1, std::max(g, 0.001F)};
      if (part == 1) return {on, g, 1, 1};
      return {g, 1, 1, 1};
    case 4: {
      const float d = c - 1.0F;
      // Overshoots before settling: the scale is 0.6 at the start, about 1.035 halfway and 1 at
      // the end.
      const float back = 1.0F + 2.70158F * d * d * d + 1.70158F * d * d;
      return {smooth(t / 0.6F), 1, 0.6F + 0.4F * back, 1};
    }
    case 5:
      // Reveal is linear here, so mark_layer types the text at an even pace.
      if (part == 3) return {on, c, 1, 1};
      return {smooth(t / 0.3F), 1, 1, 1};
    default:
      return {on, 1, 1, 1};
  }
}

// Keeps the leading share of the text and turns the rest into spaces, so the character count is
// unchanged and, in a fixed-width font, so is the line's width. "abcd" at 0.5 becomes "ab" and two
// spaces.
void type_text(Layer& layer, float fraction) {
  auto* text = std::get_if<deck_model::LayerKind::Text>(&layer.kind.value);
  if (!text) return;
  const auto scalars = [](std::string_view s) {
    // Counts UTF-8 characters by skipping continuation bytes, which have 10 as their top bits.
    return static_cast<std::size_t>(
        std::ranges::count_if(s, [](char c) { return (c & 0xC0) != 0x80; }));
  };
  std::size_t total = 0;
  for (const auto& run : text->text.runs) total += scalars(run.text);
  // One budget is shared by the runs in order, so a later run stays blank until the earlier ones
  // are complete.
  auto left = static_cast<std::size_t>(
      std::max(std::lround(clamp01(fraction) * static_cast<float>(total)), 0L));
  for (auto& run : text->text.runs) {
    std::size_t i = 0;
    while (i < run.text.size() && left > 0) {
      // Steps over the lead byte, then its continuation bytes, so the cut does not fall inside a
      // character.
      ++i;
      while (i < run.text.size() && (run.text[i] & 0xC0) == 0x80) ++i;
      --left;
    }
    const auto rest = scalars(std::string_view(run.text).substr(i));
    run.text = run.text.substr(0, i) + std::string(rest, ' ');
  }
}

std::vector<deck_model::PathEl> trim_path(const std::vector<deck_model::PathEl>& path,
                                          float fraction) {
  return from_bez(deck_text::path_prefix(to_bez(path), fraction));
}

// Cuts an open path into dashes by arc length. A 10 unit line with 4 on and 2 off gives 0 to 4 and
// 6 to 10. A path containing a close comes back unchanged.
std::vector<deck_model::PathEl> dash_path(const std::vector<deck_model::PathEl>& path,
                                          float on_length, float off_length) {
  const auto closes = [](const deck_model::PathEl& e) {
    return std::holds_alternative<deck_model::PathEl::Close>(e.value);
  };
  if (std::ranges::any_of(path, closes)) return path;
  // The 0.5 floor guarantees progress: with both lengths at zero the inner loop would not advance.
  const double on = std::max(on_length, 0.5F), off = std::max(off_length, 0.5F);
  geometry::BezPath out;
  std::optional<geometry::Point> last;
  bool drawn = true;
  // Kept outside the segment loop, so a dash or gap that is unfinished at a corner continues on
  // the next segment.
  double left = on;
  geometry::SegmentWalker walker;
  for (const auto& element : to_bez(path).elements) {
    const auto seg = walker.step(element);
    if (!seg) continue;
    const double length = geometry::arclen(*seg, kAccuracy);
    if (length <= 0.0) continue;
    double at = 0.0;
    while (length - at > 1e-9) {
      const double step = std::min(left, length - at);
      if (drawn) {
        // Curve parameters do not run evenly with distance, so both ends of the dash are converted
        // from arc length.
        const double t0 = geometry::inv_arclen(*seg, at, kAccuracy);
        const double t1 = geometry::inv_arclen(*seg, at + step, kAccuracy);
        const auto piece = geometry::subsegment(*seg, t0, t1);
        const auto begin = geometry::start(piece);
        // Starts a new subpath only when the piece does not begin where the last one ended, so a
        // dash that bends around a corner stays one connected line.
        if (!last || geometry::distance(*last, begin) > 0.001) out.move_to(begin);
        append_segment(out, piece);
        last = geometry::end(piece);
      }
      at += step;
      left -= step;
      // Tolerates rounding in the repeated subtraction, which could otherwise leave a sliver of a
      // dash.
      if (left <= 1e-6) {
        drawn = !drawn;
        left = drawn ? on : off;
      }
    }
  }
  return out.empty() ? path : from_bez(out);
}

// Takes a layer drawn at the end of the shaft back to the given fraction of it, turned to the
// direction of travel there. At fraction 1 it stays where it was laid out.
void ride(Layer& layer, const std::vector<deck_model::PathEl>& shaft, float fraction) {
  const auto segs = geometry::segments(to_bez(shaft));
  if (segs.empty()) return;
  std::vector<double> lengths;
  double total = 0.0;
  for (const auto& seg : segs) total += lengths.emplace_back(geometry::arclen(seg, kAccuracy));
  // The loop below uses up whole segments until the goal falls inside one. With lengths 30 and 70
  // and a fraction of 0.5, the goal of 50 becomes 20 into the second.
  double goal = static_cast<double>(clamp01(fraction)) * total;
  std::size_t k = 0;
  while (k + 1 < segs.size() && goal > lengths[k]) goal -= lengths[k++];
  const double t = geometry::inv_arclen(segs[k], goal, kAccuracy);
  const auto target = geometry::eval(segs[k], t);
  const auto end = geometry::end(segs.back());
  const auto from = tangent(segs.back(), 1.0);
  const auto to = tangent(segs[k], t);
  // Without a direction at either point the turn is undefined, so the layer is left as it is.
  if ((from.x == 0.0 && from.y == 0.0) || (to.x == 0.0 && to.y == 0.0)) return;
  const double angle = std::atan2(to.y, to.x) - std::atan2(from.y, from.x);
  // The layer's own coordinates start at its box's top-left.
  auto& tr = layer.transform;
  const double ox = tr.position.x - tr.anchor.x * tr.size.x;
  const double oy = tr.position.y - tr.anchor.y * tr.size.y;
  // The shaft's end in the layer's parent coordinates, used as the centre of the turn.
  const double ex = ox + end.x, ey = oy + end.y;
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = tr.position.x - ex, dy = tr.position.y - ey;
  // Rotates the position about the shaft's end, then adds the distance from there to the target.
  // The rotation below turns the layer itself by the same angle.
  tr.position.x = static_cast<float>(ex + dx * c - dy * s + (target.x - end.x));
  tr.position.y = static_cast<float>(ey + dx * s + dy * c + (target.y - end.y));
  tr.rotation += static_cast<float>(angle);
}

// Blends colours run by run. If either state is past the end or has no colours, the emitted ones
// stay, and so do those of runs beyond the shorter list.
void recolor(Layer& layer,
             const std::vector<std::optional<std::vector<deck_model::Color>>>& colours,
             std::size_t from, std::size_t to, float fraction) {
  auto* text = std::get_if<deck_model::LayerKind::Text>(&layer.kind.value);
  if (!text || from >= colours.size() || to >= colours.size() || !colours[from] || !colours[to])
    return;
  const auto& a = *colours[from];
  const auto& b = *colours[to];
  for (std::size_t i = 0; i < text->text.runs.size() && i < a.size() && i < b.size(); ++i) {
    auto& c = text->text.runs[i].style.color;
    c = {lerp(a[i].r, b[i].r, fraction), lerp(a[i].g, b[i].g, fraction),
         lerp(a[i].b, b[i].b, fraction), lerp(a[i].a, b[i].a, fraction)};
  }
}

// Moves like Frame::place, but a shape has its size and path points changed instead of its
// transform scale, so its stroke width is not touched. Other layers are scaled through the
// transform.
void move_sized(Layer& layer, const Rect& own, const Rect& target, float place_scale,
                float place_angle) {
  const float dx = (target[0] + target[2] / 2.0F) - (own[0] + own[2] / 2.0F);
  const float dy = (target[1] + target[3] / 2.0F) - (own[1] + own[3] / 2.0F);
  layer.transform.position.x +=
      (dx * std::cos(place_angle) - dy * std::sin(place_angle)) * place_scale;
  layer.transform.position.y +=
      (dx * std::sin(place_angle) + dy * std::cos(place_angle)) * place_scale;
  const float rx = target[2] / std::max(own[2], 0.001F), ry = target[3] / std::max(own[3], 0.001F);
  if (auto* shape = std::get_if<deck_model::LayerKind::Shape>(&layer.kind.value)) {
    layer.transform.size.x *= rx;
    layer.transform.size.y *= ry;
    if (auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&shape->shape.geometry.value)) {
      // Path points are relative to the box's top-left, so multiplying them keeps that corner as
      // the origin.
      const auto scale = [&](deck_model::Vec2& p) {
        p.x *= rx;
        p.y *= ry;
      };
      for (auto& element : path->elements) {
        std::visit(
            [&](auto& e) {
              using E = std::decay_t<decltype(e)>;
              if constexpr (std::is_same_v<E, deck_model::PathEl::MoveTo> ||
                            std::is_same_v<E, deck_model::PathEl::LineTo>) {
                scale(e.p);
              } else if constexpr (std::is_same_v<E, deck_model::PathEl::QuadTo>) {
                scale(e.c);
                scale(e.p);
              } else if constexpr (std::is_same_v<E, deck_model::PathEl::CubicTo>) {
                scale(e.c1);
                scale(e.c2);
                scale(e.p);
              }
            },
            element.value);
      }
    }
  } else {
    layer.transform.scale.x *= rx;
    layer.transform.scale.y *= ry;
  }
}

// Expects freshly emitted layers: positions are added to and opacities multiplied, so a second
// call on the same layers would compound. Progress and camera come first, then typing windows,
// panel, text, and finally the layers that depend on text.
void apply_moment(std::vector<Layer>& layers, const WalkthroughLayers& record,
                  const Moment& moment) {
  const std::size_t n = record.looks.size();
  // Returning here keeps n - 1 from wrapping. The clamping below then makes both states valid
  // indexes, which the helpers rely on when they read looks without a check.
  if (n == 0) return;
  Frame f(record);
  f.from = std::min(moment.from, n - 1);
  f.to = std::min(moment.to, n - 1);
  f.t = moment.t;
  if (moment.active && moment.step < record.steps.size()) {
    f.step = &record.steps[moment.step];
    // At rest or with an infinite time, progress keeps its default of 1. With a delay of 0.2 and
    // duration of 0.5, a time of 0.45 gives a raw progress of 0.5.
    if (f.from != f.to && std::isfinite(moment.t)) {
      f.raw = clamp01((moment.t - f.step->delay) / std::max(f.step->duration, 0.001F));
      f.eased = tsr_model::anim::Easing::eval(f.step->easing, f.raw);
    }
    f.removal = f.step->removal;
    f.morph = f.step->morph;
  }
  // Needs the eased progress, so it must come after the step has been read.
  f.cam = frame_cam(record.looks[f.from].cam, record.looks[f.to].cam, f.eased);
  for (const auto& layer : record.layers) f.roles.emplace(layer.id, &layer);

  // Typing gives each newly appearing run a slice of the step in proportion to its character
  // count.
  if (f.from != f.to && f.morph == 1) {
    struct Typed {
      LayerId id;
      Rect rect;
      std::size_t chars;
    };
    std::vector<Typed> typed;
    for (const auto& layer : record.layers) {
      const auto* run = std::get_if<Run>(&layer.role);
      if (!run) continue;
      const auto a = box_at(run->boxes, f.from), b = box_at(run->boxes, f.to);
      if (!a && b) typed.push_back({layer.id, *b, run->chars});
    }
    // Reading order: by y, then by x. Both are cut to whole units, so runs whose tops share a unit
    // sort as one row, and ties keep the record's order.
    std::ranges::stable_sort(typed, [](const Typed& x, const Typed& y) {
      const auto key = [](const Typed& t) {
        return std::pair{static_cast<long>(t.rect[1]), static_cast<long>(t.rect[0])};
      };
      return key(x) < key(y);
    });
    float total = 0.0F;
    for (const auto& t : typed) total += static_cast<float>(std::max<std::size_t>(t.chars, 1));
    total = std::max(total, 1.0F);
    float before = 0.0F;
    for (const auto& t : typed) {
      // An empty run counts as one character, as in the total above. Runs of 3 and 1 characters
      // get 0 to 0.75 and 0.75 to 1.
      const auto w = static_cast<float>(std::max<std::size_t>(t.chars, 1));
      f.windows[t.id] = {before / total, (before + w) / total};
      before += w;
    }
  }

  std::map<LayerId, Rect> stretched;
  if (!record.panel_heights.empty() && !record.panel_layers.empty()) {
    const auto height = [&](std::size_t s) {
      return s < record.panel_heights.size() ? record.panel_heights[s] : 0.0F;
    };
    // The state heights are amounts added to each panel layer's laid-out height, not full heights.
    // A state without an entry adds nothing.
    const float h = lerp(height(f.from), height(f.to), f.eased);
    for (const auto& [id, rect] : record.panel_layers) stretched[id] = rect;
    walk(layers, [&](Layer& layer) {
      const auto found = stretched.find(layer.id);
      if (found == stretched.end()) return;
      auto target = found->second;
      target[3] = std::max(target[3] + h, 1.0F);
      // The camera is left out, so the panel stretches but does not zoom with the code inside it.
      move_sized(layer, found->second, target, record.place.scale, record.place.angle);
    });
  }

  // This pass must finish before the next one, since it fills in the strike progress and caret
  // that the next one reads. Strike and caret layers could otherwise be visited too early.
  walk(layers, [&](Layer& layer) {
    const auto found = f.roles.find(layer.id);
    if (found == f.roles.end()) return;
    if (const auto* run = std::get_if<Run>(&found->second->role))
      run_layer(f, layer, layer.id, *run);
    if (const auto* number = std::get_if<Number>(&found->second->role))
      number_layer(f, layer, *number);
  });
  walk(layers, [&](Layer& layer) {
    const auto found = f.roles.find(layer.id);
    if (found == f.roles.end()) return;
    const auto& role = found->second->role;
    if (const auto* strike = std::get_if<Strike>(&role)) {
      const auto progress = f.strikes.find(layer.id);
      // No progress means that the run is not being struck out at this moment, so its line is
      // hidden.
      if (progress == f.strikes.end()) {
        layer.visible = false;
        return;
      }
      const float p = progress->second;
      auto target = strike->line;
      // The line grows from its x edge and is complete at half progress, just before it and the
      // text begin to fade at 0.55.
      target[2] *= std::max(smooth(2.0F * p), 0.001F);
      move_sized(layer, strike->line, f.cam.map(target), record.place.scale, record.place.angle);
      Frame::show(layer, 1.0F - smooth((p - 0.55F) / 0.45F));
    } else if (const auto* mark = std::get_if<Mark>(&role)) {
      mark_layer(f, layer, *mark);
    } else if (const auto* caret = std::get_if<Caret>(&role)) {
      if (!f.caret) {
        layer.visible = false;
        return;
      }
      // The caret rectangle was taken from a run's box before the camera, so the camera is applied
      // here.
      move_sized(layer, caret->rect, f.cam.map(*f.caret), record.place.scale, record.place.angle);
      layer.visible = true;
    }
  });
}

}  // namespace tsr_deck::code_motion
