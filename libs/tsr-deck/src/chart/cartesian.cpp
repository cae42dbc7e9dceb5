/*
 * Lays out and draws charts that have a value axis. scale_of turns the data and authored limits
 * into a range with ticks; cartesian() then takes title strips off the rectangle, measures the
 * labels and subtracts their margins to get the plot area. The resulting PlotFrame carries that
 * geometry to marks(), which runs between the grid and the axis lines. Labels are measured before
 * the plot exists and placed after it, since their size decides where it lies.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::chart {
namespace {

// Decimals that show every step of the ticks exactly.
int tick_decimals(const std::vector<double>& ticks) {
  // Takes the first step as standing for all, so ticks must be evenly spaced. A step of 0.25 fails
  // at 0.25 and 2.5 and passes at 25, giving 2 decimals; a single tick counts as step 1 and gives
  // 0.
  const double step = ticks.size() >= 2 ? ticks[1] - ticks[0] : 1.0;
  if (step >= 1.0 && std::floor(step) == step) return 0;
  for (int k = 0; k <= 5; ++k) {
    const double scaled = step * std::pow(10.0, k);
    if (std::abs(scaled - std::round(scaled)) < 1e-9) return k;
  }
  return 6;
}

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  // Counts UTF-8 code points by skipping continuation bytes, which have the form 10xxxxxx: a
  // two-byte letter counts once.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

struct Measured {
  deck_model::TextBlock block;
  float width = 0.0F, height = 0.0F;
};

float max_width(const std::vector<Measured>& list) {
  float w = 0.0F;
  // Rounded up with 2 to spare, so 40.3 reserves 43; an empty list reserves 0.
  for (const auto& m : list) w = std::max(w, std::ceil(m.width) + 2.0F);
  return w;
}

float max_height(const std::vector<Measured>& list) {
  float h = 0.0F;
  for (const auto& m : list) h = std::max(h, m.height);
  return h;
}

}  // namespace

// Finds the data's range, decides whether zero belongs in it, then lets y_min and y_max override
// either end.
ValueAxis Spec::scale_of() const {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  if (!stacked) {
    for (const auto& s : data.series) {
      for (const auto& v : s.values) {
        if (!v) continue;
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
      }
    }
  } else if (data.series.empty()) {
    lo = hi = 0.0;
  } else {
    // Positive and negative values stack away from zero separately: 3, -2 and 4 in one category
    // reach up to 7 and down to -2.
    for (std::size_t j = 0; j < data.categories.size(); ++j) {
      double up = 0.0, down = 0.0;
      for (const auto& s : data.series) {
        if (j >= s.values.size() || !s.values[j]) continue;
        (*s.values[j] >= 0.0 ? up : down) += *s.values[j];
      }
      hi = std::max(hi, up);
      lo = std::min(lo, down);
    }
  }
  // The bounds are still crossed infinities when no value was found; the axis then runs from 0 to
  // 1.
  if (lo > hi) lo = 0.0, hi = 1.0;
  // Bars and areas get zero in their range in any case. For the other kinds, 50 to 100 is
  // stretched to zero because 50 is at most 60% of 100, while 80 to 100 is not.
  if (kind == Kind::Bar || kind == Kind::Hbar || kind == Kind::Area) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  } else if ((lo >= 0.0 && lo <= 0.6 * hi) || (hi <= 0.0 && hi >= 0.6 * lo)) {
    // Lines and points hug their data unless zero is close enough to it.
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  // Flat data would give a range of zero length; 5 to 5 becomes 5 to 6.
  if (hi - lo < 1e-9) hi = lo + 1.0;
  const double lo2 = y_min.value_or(lo);
  double hi2 = y_max.value_or(hi);
  if (hi2 <= lo2) hi2 = lo2 + 1.0;
  const Ticks t = ticks(lo2, hi2, 5);
  ValueAxis out;
  // An end that is not authored snaps to the outermost tick; an authored one is kept exactly. If
  // the limits cross, say 10 and 5, the lower wins and the axis runs from 10 to 11.
  out.min = y_min.value_or(t.values.front());
  out.max = y_max.value_or(t.values.back());
  if (out.max <= out.min) out.max = out.min + 1.0;
  for (const double v : t.values) {
    // Ticks beyond an authored limit are dropped; the tolerance keeps those that miss the limit by
    // rounding alone.
    if (v >= out.min - 1e-9 && v <= out.max + 1e-9) out.ticks.push_back(v);
  }
  return out;
}

// The caller's rect is changed: it comes back without the strips taken by the axis titles.
void Spec::cartesian(Pen& pen, Rect& rect) const {
  const bool hbar = kind == Kind::Hbar;
  PlotFrame f;
  f.horizontal = hbar;
  f.frame_part = split == BuildSplit::Whole ? Part(0) : std::nullopt;
  const Part fp = f.frame_part;

  // Axis titles take their strips off the chart rectangle.
  if (!x_label.empty()) {
    auto b = block(x_label, ink, title_size, 600.0F);
    const float h = pen.measure(b)[1];
    // Has to come before rect shrinks, as the title hangs from the bottom edge of the full
    // rectangle.
    pen.text("x-title", std::move(b), fp, rect[0] + rect[2] / 2.0F, rect[1] + rect[3], 0.5F, 1.0F);
    rect[3] = std::max(rect[3] - h - 0.4F * title_size, 1.0F);
  }
  std::optional<deck_model::TextBlock> y_title;
  if (!y_label.empty()) {
    // Only measured here to reserve its strip; it is drawn later, when the plot it is centred on
    // is known.
    y_title = block(y_label, ink, title_size, 600.0F);
    const float h = pen.measure(*y_title)[1];
    const float s = h + 0.7F * title_size;
    rect[0] += s;
    rect[2] = std::max(rect[2] - s, 1.0F);
  }

  const ValueAxis axis = scale_of();
  f.value_min = axis.min;
  f.value_max = axis.max;
  f.value_ticks = axis.ticks;
  const int decimals = tick_decimals(f.value_ticks);

  // Scatter points whose categories are all numbers stand on a numeric x axis.
  std::vector<double> x_ticks;
  int x_decimals = 0;
  if (kind == Kind::Scatter && !data.categories.empty()) {
    std::vector<double> xs;
    for (const auto& c : data.categories) {
      const auto n = number(c);
      if (!n) break;
      xs.push_back(*n);
    }
    // A single category that is not a number stopped the loop early, so the counts differ and the
    // points fall back to evenly spaced slots. From here on, x_values being set is what marks a
    // numeric x axis.
    if (xs.size() == data.categories.size()) {
      double lo = *std::ranges::min_element(xs);
      double hi = *std::ranges::max_element(xs);
      if (hi <= lo) hi = lo + 1.0;
      x_ticks = ticks(lo, hi, 6).values;
      f.x_min = x_ticks.front();
      f.x_max = x_ticks.back();
      x_decimals = tick_decimals(x_ticks);
      f.x_values = std::move(xs);
    }
  }

  const Color label = label_color();
  std::vector<Measured> tick_labels, category_labels;
  for (const double t : f.value_ticks) {
    auto b = block(grouped(t, decimals), label, hbar ? x_axis_size : y_axis_size, 400.0F);
    const auto [w, h] = pen.measure(b);
    tick_labels.push_back({std::move(b), w, h});
  }
  const float category_size = hbar ? y_axis_size : x_axis_size;
  if (f.x_values) {
    for (const double t : x_ticks) {
      auto b = block(grouped(t, x_decimals), label, category_size, 400.0F);
      const auto [w, h] = pen.measure(b);
      category_labels.push_back({std::move(b), w, h});
    }
  } else {
    for (const auto& c : data.categories) {
      auto b = block(c, label, category_size, 400.0F);
      const auto [w, h] = pen.measure(b);
      category_labels.push_back({std::move(b), w, h});
    }
  }

  const float rw = rect[2], rh = rect[3];
  float left = 0, right = 8, top = 6, bottom = 0, cw = 0;
  if (hbar) {
    // Category names get at most 36% of the width, 180 of 500; longer ones wrap when drawn.
    cw = std::min(max_width(category_labels), 0.36F * rw);
    left = axis_y ? cw + 12.0F : 0.0F;
    bottom = axis_x ? max_height(tick_labels) + 10.0F : 0.0F;
    float v = 0.0F;
    if (!stacked && show_values) {
      std::size_t c = 0;
      for (const auto& s : data.series)
        for (const auto& value : s.values)
          if (value) c = std::max(c, characters(format_value(*value)));
      // Room for value texts at the right, estimated at 0.62 of the text size per character: five
      // characters at size 10 need 31 plus 12.
      v = 0.62F * value_size * static_cast<float>(std::max<std::size_t>(c, 1)) + 12.0F;
    }
    // The last tick label is centred on its tick, so half of it can stick out past the plot.
    const float e = axis_x && !tick_labels.empty() ? tick_labels.back().width / 2.0F : 0.0F;
    right = std::max({v, e, 8.0F});
  } else {
    left = axis_y ? max_width(tick_labels) + 12.0F : 0.0F;
    bottom = axis_x ? max_height(category_labels) + 10.0F : 0.0F;
    top = std::max({axis_y ? max_height(tick_labels) / 2.0F : 0.0F, show_values ? 1.5F * value_size : 0.0F, 6.0F});
    if (f.x_values && axis_x && !category_labels.empty()) right = category_labels.back().width / 2.0F + 2.0F;
  }
  // The floor of 20 keeps the plot from collapsing, though in a very small rectangle it may then
  // reach past the edges.
  f.plot = {rect[0] + left, rect[1] + top, std::max(rw - left - right, 20.0F), std::max(rh - top - bottom, 20.0F)};
  const auto& plot = f.plot;

  if (y_title) {
    // Lets the shift below be skipped if pen.text added nothing; otherwise it would move some
    // earlier drawing.
    const std::size_t before = pen.drawn.size();
    pen.text("y-title", std::move(*y_title), fp, rect[0] - 0.7F * title_size, plot[1] + plot[3] / 2.0F, 0.5F,
             0.5F, -std::numbers::pi_v<float> / 2.0F);
    // Turned about its centre, the title fills the strip reserved for it.
    if (pen.drawn.size() > before) pen.drawn.back().rect[0] -= pen.drawn.back().rect[3] / 2.0F;
  }

  const std::size_t n = data.categories.size();
  f.slot = (hbar ? plot[3] : plot[2]) / static_cast<float>(std::max<std::size_t>(n, 1));
  f.inset = std::min(14.0F * scale, 0.1F * plot[2]);
  // Zero, or the end of the range nearest to it: with an axis from 20 to 80 the baseline lies at
  // 20.
  f.baseline = f.value_pixel(std::clamp(0.0, f.value_min, f.value_max));
  f.line_width = std::max(2.0F * scale, 1.0F);
  const float lw = f.line_width;
  const Color grid = look::with_alpha(ink, look::luminance(panel) < 0.4F ? 0.08F : 0.12F);
  const Color axis_colour = look::with_alpha(ink, 0.5F);
  // Horizontal bars swap the axes, so the x settings then govern the value lines, and y those
  // between categories.
  const bool value_grid = hbar ? grid_x : grid_y;
  const bool category_grid = hbar ? grid_y : grid_x;

  if (value_grid) {
    for (std::size_t i = 0; i < f.value_ticks.size(); ++i) {
      const float p = f.value_pixel(f.value_ticks[i]);
      const Rect r = hbar ? Rect{p - lw / 2.0F, plot[1], lw, plot[3]} : Rect{plot[0], p - lw / 2.0F, plot[2], lw};
      pen.solid("grid-value-" + std::to_string(i), grid, r, fp);
    }
  }
  if (category_grid) {
    if (f.x_values) {
      for (std::size_t i = 0; i < x_ticks.size(); ++i) {
        const float x = f.x_pixel(x_ticks[i]);
        pen.solid("grid-category-" + std::to_string(i), grid, {x - lw / 2.0F, plot[1], lw, plot[3]}, fp);
      }
    } else {
      const float start = hbar ? plot[1] : plot[0];
      // One line more than there are slots, to close the last one: three slots of 100 give lines
      // at 0, 100, 200 and 300. With no categories a single line is drawn at the far end.
      for (std::size_t i = 0; i <= n; ++i) {
        float p = start + f.slot * static_cast<float>(std::min(i, n == 0 ? 0 : n - 1));
        if (i == n) p += f.slot;
        const Rect r = hbar ? Rect{plot[0], p - lw / 2.0F, plot[2], lw} : Rect{p - lw / 2.0F, plot[1], lw, plot[3]};
        pen.solid("grid-category-" + std::to_string(i), grid, r, fp);
      }
    }
  }

  marks(pen, f);

  if (axis_x) {
    // Unless bars are horizontal, this line lies on the baseline, so with negative values it can
    // cross the plot while the category labels stay below it.
    const float y0 = hbar ? plot[1] + plot[3] : f.baseline;
    pen.solid("axis-x", axis_colour, {plot[0], y0 - lw / 2.0F, plot[2], lw}, fp);
  }
  if (axis_y) {
    const float x0 = hbar ? f.baseline : plot[0];
    pen.solid("axis-y", axis_colour, {x0 - lw / 2.0F, plot[1], lw, plot[3]}, fp);
  }

  if (hbar ? axis_x : axis_y) {
    for (std::size_t i = 0; i < tick_labels.size(); ++i) {
      const float p = f.value_pixel(f.value_ticks[i]);
      if (hbar) {
        pen.text("tick-" + std::to_string(i), tick_labels[i].block, fp, p, plot[1] + plot[3] + 8.0F, 0.5F, 0.0F);
      } else {
        pen.text("tick-" + std::to_string(i), tick_labels[i].block, fp, plot[0] - 10.0F, p, 1.0F, 0.5F);
      }
    }
  }

  if (hbar ? axis_y : axis_x) {
    std::vector<float> at;
    for (std::size_t i = 0; i < category_labels.size(); ++i) {
      at.push_back(f.x_values ? f.x_pixel(x_ticks[i]) : f.category_pixel(i));
    }
    const float spacing = at.size() >= 2 ? std::abs(at[1] - at[0]) : f.slot;
    const float need = hbar ? max_height(category_labels) + 4.0F : max_width(category_labels) + x_axis_size / 2.0F;
    // Thins out labels that would collide: at a spacing of 30 and a need of 70, each third one is
    // drawn. Clamping the spacing to 1 avoids a division by zero.
    const auto k = static_cast<std::size_t>(std::max(std::ceil(need / std::max(spacing, 1.0F)), 1.0F));
    for (std::size_t i = 0; i < category_labels.size(); i += k) {
      auto b = category_labels[i].block;
      const std::string name = "category-" + std::to_string(i);
      if (hbar) {
        // Long labels wrap within their share of the chart, right-aligned
        // against the plot.
        const auto [w, h] = pen.measure(b, cw);
        const float width = std::min(w, cw) + 2.0F;
        b.align = deck_model::TextAlign::End;
        // Pushed directly with its own rectangle, which ends 10 short of the plot and is centred
        // on the slot by the wrapped height.
        pen.drawn.push_back(Drawn{fp, name, deck_model::LayerKind::text(std::move(b)),
                                  {plot[0] - 10.0F - width, at[i] - h / 2.0F, width, h}, 0.0F});
      } else {
        pen.text(name, std::move(b), fp, at[i], plot[1] + plot[3] + 8.0F, 0.5F, 0.0F);
      }
    }
  }
}

}  // namespace tsr_deck::chart
