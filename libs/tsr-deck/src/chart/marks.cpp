#include <algorithm>
#include <cmath>

#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::chart {
namespace {

using deck_model::PathEl;
using deck_model::Shape;
using deck_model::ShapeGeometry;
using deck_model::Vec2;

// One minus the circle constant: where a rounded corner's controls sit.
constexpr float kCorner = 0.44771522F;

std::string indexed(std::string_view head, std::size_t s, std::size_t j) {
  return std::string(head) + "-s" + std::to_string(s) + "-c" + std::to_string(j);
}

// A w × h bar rounded by r at the flagged corners only.
std::vector<PathEl> bar_path(float w, float h, float r, bool tl, bool tr, bool br, bool bl) {
  const float k = kCorner * r;
  std::vector<PathEl> p;
  p.push_back(PathEl::move_to({tl ? r : 0.0F, 0.0F}));
  p.push_back(PathEl::line_to({w - (tr ? r : 0.0F), 0.0F}));
  if (tr) p.push_back(PathEl::cubic_to({w - k, 0.0F}, {w, k}, {w, r}));
  p.push_back(PathEl::line_to({w, h - (br ? r : 0.0F)}));
  if (br) p.push_back(PathEl::cubic_to({w, h - k}, {w - k, h}, {w - r, h}));
  p.push_back(PathEl::line_to({bl ? r : 0.0F, h}));
  if (bl) p.push_back(PathEl::cubic_to({k, h}, {0.0F, h - k}, {0.0F, h - r}));
  p.push_back(PathEl::line_to({0.0F, tl ? r : 0.0F}));
  if (tl) p.push_back(PathEl::cubic_to({0.0F, k}, {k, 0.0F}, {r, 0.0F}));
  p.push_back(PathEl::close());
  return p;
}

}  // namespace

void curve(std::span<const Vec2> points, bool smooth, bool move, std::vector<PathEl>& path) {
  if (points.empty()) return;
  path.push_back(move ? PathEl::move_to(points[0]) : PathEl::line_to(points[0]));
  const std::size_t n = points.size();
  if (!smooth || n <= 2) {
    for (std::size_t j = 1; j < n; ++j) path.push_back(PathEl::line_to(points[j]));
    return;
  }
  for (std::size_t j = 0; j + 1 < n; ++j) {
    const Vec2 p = points[j], q = points[j + 1];
    const Vec2 a = points[j == 0 ? 0 : j - 1];
    const Vec2 b = points[std::min(j + 2, n - 1)];
    const float lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
    const Vec2 c1{p.x + (q.x - a.x) / 6.0F, std::clamp(p.y + (q.y - a.y) / 6.0F, lo, hi)};
    const Vec2 c2{q.x - (b.x - p.x) / 6.0F, std::clamp(q.y - (b.y - p.y) / 6.0F, lo, hi)};
    path.push_back(PathEl::cubic_to(c1, c2, q));
  }
}

std::vector<Run> Spec::marks_of(std::size_t series, const std::vector<double>& base, bool stacking) const {
  std::vector<Run> runs(1);
  const auto& values = data.series[series].values;
  for (std::size_t j = 0; j < data.categories.size(); ++j) {
    const auto v = j < values.size() ? values[j] : std::nullopt;
    const double b = j < base.size() ? base[j] : 0.0;
    if (v) {
      runs.back().emplace_back(j, stacking ? b + *v : *v);
    } else if (stacking) {
      runs.back().emplace_back(j, b);
    } else {
      runs.emplace_back();
    }
  }
  std::erase_if(runs, [](const Run& r) { return r.empty(); });
  return runs;
}

void Spec::marks(Pen& pen, const PlotFrame& f) const {
  const Color value_colour = look::with_alpha(ink, 0.86F);
  const auto& plot = f.plot;
  const std::size_t n = data.categories.size();
  // Bars and points build by series or by category; lines and areas by
  // series only.
  const auto point_part = [&](std::size_t s, std::size_t j) -> Part {
    if (split == BuildSplit::BySeries) return static_cast<std::uint32_t>(s);
    if (split == BuildSplit::ByCategory) return static_cast<std::uint32_t>(j);
    return 0U;
  };
  const auto series_part = [&](std::size_t s) -> Part {
    return split == BuildSplit::BySeries ? static_cast<std::uint32_t>(s) : 0U;
  };

  if (kind == Kind::Bar || kind == Kind::Hbar) {
    const bool hbar = kind == Kind::Hbar;
    const std::size_t g = stacked ? 1 : data.series.size();
    const float bw = 0.72F * f.slot / static_cast<float>(std::max<std::size_t>(g, 1));
    const float gap = g > 1 ? std::min(0.12F * bw, 6.0F) : 0.0F;
    const float t = std::clamp(bw - gap, 1.0F, std::max(scale, 0.5F) * 150.0F);
    const float lead = (f.slot - 0.72F * f.slot) / 2.0F;
    const float start = hbar ? plot[1] : plot[0];
    for (std::size_t j = 0; j < n; ++j) {
      double up = 0.0, down = 0.0;
      for (std::size_t s = 0; s < data.series.size(); ++s) {
        const auto& values = data.series[s].values;
        if (j >= values.size() || !values[j]) continue;
        const double v = *values[j];
        float p0 = f.baseline, p1 = f.value_pixel(v);
        if (stacked) {
          double& sum = v >= 0.0 ? up : down;
          p0 = f.value_pixel(sum);
          sum += v;
          p1 = f.value_pixel(sum);
        }
        const float along = start + f.slot * static_cast<float>(j) + lead +
                            (stacked ? 0.0F : static_cast<float>(s) * bw) + (bw - t) / 2.0F;
        const float extent = std::abs(p1 - p0);
        const Rect bar = hbar ? Rect{std::min(p0, p1), along, extent, t} : Rect{along, std::min(p0, p1), t, extent};
        const float w = bar[2], h = bar[3];
        const Color colour = color(s, data.series[s].name, data.categories[j]);
        ShapeGeometry geometry = ShapeGeometry::rect(0.0F);
        if (stacked) {
          geometry = ShapeGeometry::rect(std::min({corner_radius, extent / 2.0F, t / 2.0F}));
        } else if (const float radius = std::min({corner_radius, w / 2.0F, h / 2.0F}); radius > 0.5F) {
          // Only the value end is rounded.
          const bool up_end = v >= 0.0;
          geometry = hbar ? ShapeGeometry::path(bar_path(w, h, radius, !up_end, up_end, up_end, !up_end))
                          : ShapeGeometry::path(bar_path(w, h, radius, up_end, up_end, !up_end, !up_end));
        }
        const Part part = point_part(s, j);
        pen.shape(indexed("bar", s, j), Shape{std::move(geometry), colour, std::nullopt},
                  {bar[0], bar[1], std::max(w, 1.0F), std::max(h, 1.0F)}, part);
        if (!show_values) continue;
        auto label = block(format_value(v), stacked ? shape_paths::ink_on(colour) : value_colour, value_size, 600.0F);
        const std::string name = indexed("value", s, j);
        if (stacked) {
          const auto [tw, th] = pen.measure(label);
          const bool fits = hbar ? (w >= tw + 8.0F && h >= th) : (h >= th + 2.0F && w >= tw + 4.0F);
          if (fits) pen.text(name, std::move(label), part, bar[0] + w / 2.0F, bar[1] + h / 2.0F, 0.5F, 0.5F);
        } else if (hbar) {
          if (v >= 0.0) {
            pen.text(name, std::move(label), part, p1 + 8.0F, along + t / 2.0F, 0.0F, 0.5F);
          } else {
            pen.text(name, std::move(label), part, p1 - 8.0F, along + t / 2.0F, 1.0F, 0.5F);
          }
        } else if (v >= 0.0) {
          pen.text(name, std::move(label), part, along + t / 2.0F, p1 - 4.0F, 0.5F, 1.0F);
        } else {
          pen.text(name, std::move(label), part, along + t / 2.0F, p1 + 4.0F, 0.5F, 0.0F);
        }
      }
    }
    return;
  }

  if (kind == Kind::Line || kind == Kind::Area) {
    const float lw = std::max(5.0F * scale, 2.0F);
    const bool stacking = kind == Kind::Area && stacked;
    std::vector<double> base(n, 0.0);
    const Rect box{plot[0], plot[1], std::max(plot[2], 1.0F), std::max(plot[3], 1.0F)};
    const auto point = [&](std::size_t j, double y) { return Vec2{f.category_pixel(j), f.value_pixel(y)}; };
    const auto local = [&](Vec2 p) { return Vec2{p.x - plot[0], p.y - plot[1]}; };
    const auto add_to_base = [&](std::size_t i) {
      if (!stacking) return;
      const auto& values = data.series[i].values;
      for (std::size_t j = 0; j < n; ++j) base[j] += j < values.size() && values[j] ? *values[j] : 0.0;
    };
    if (kind == Kind::Area) {
      for (std::size_t i = 0; i < data.series.size(); ++i) {
        const Color colour = color(i, data.series[i].name, data.series[i].name);
        std::vector<deck_model::PathEl> path;
        for (const auto& run : marks_of(i, base, stacking)) {
          std::vector<Vec2> top, bottom;
          for (const auto& [j, y] : run) top.push_back(local(point(j, y)));
          for (auto it = run.rbegin(); it != run.rend(); ++it) {
            const float y = stacking ? f.value_pixel(base[it->first]) : f.baseline;
            bottom.push_back(local({f.category_pixel(it->first), y}));
          }
          curve(top, smooth, true, path);
          curve(bottom, smooth && stacking, false, path);
          path.push_back(PathEl::close());
        }
        pen.shape("area-s" + std::to_string(i),
                  Shape{ShapeGeometry::path(std::move(path)), look::with_alpha(colour, stacking ? 0.82F : 0.3F),
                        std::nullopt},
                  box, series_part(i));
        add_to_base(i);
      }
      std::ranges::fill(base, 0.0);
    }
    for (std::size_t i = 0; i < data.series.size(); ++i) {
      const auto& series = data.series[i];
      const Color colour = color(i, series.name, series.name);
      const auto runs = marks_of(i, base, stacking);
      std::vector<deck_model::PathEl> path;
      for (const auto& run : runs) {
        if (run.size() == 1) {
          const Vec2 p = local(point(run[0].first, run[0].second));
          path.push_back(PathEl::move_to({p.x - 0.5F, p.y}));
          path.push_back(PathEl::line_to({p.x + 0.5F, p.y}));
          continue;
        }
        std::vector<Vec2> pts;
        for (const auto& [j, y] : run) pts.push_back(local(point(j, y)));
        curve(pts, smooth, true, path);
      }
      const Part part = series_part(i);
      pen.shape("line-s" + std::to_string(i),
                Shape{ShapeGeometry::path(std::move(path)), std::nullopt, deck_model::Stroke{lw, colour}}, box, part);
      for (const auto& run : runs) {
        for (const auto& [j, y] : run) {
          const auto v = j < series.values.size() ? series.values[j] : std::nullopt;
          if (!v) continue;
          const Vec2 p = point(j, y);
          if (points) {
            const float d = std::max(3.2F * lw, 1.0F);
            pen.shape(indexed("point", i, j),
                      Shape{ShapeGeometry::ellipse(), colour, deck_model::Stroke{lw / 2.0F, panel}},
                      {p.x - 1.6F * lw, p.y - 1.6F * lw, d, d}, part);
          }
          if (show_values) {
            pen.text(indexed("value", i, j), block(format_value(*v), value_colour, value_size, 600.0F), part, p.x,
                     p.y - 2.2F * lw, 0.5F, 1.0F);
          }
        }
      }
      add_to_base(i);
    }
    return;
  }

  // Scatter.
  const float d = std::max(20.0F * scale, 6.0F);
  for (std::size_t s = 0; s < data.series.size(); ++s) {
    const auto& values = data.series[s].values;
    for (std::size_t j = 0; j < n; ++j) {
      if (j >= values.size() || !values[j]) continue;
      const double v = *values[j];
      const float x = f.category_pixel(j), y = f.value_pixel(v);
      const Color colour = color(s, data.series[s].name, data.categories[j]);
      const Part part = point_part(s, j);
      pen.shape(indexed("point", s, j),
                Shape{ShapeGeometry::ellipse(), look::with_alpha(colour, 0.9F), deck_model::Stroke{f.line_width, panel}},
                {x - d / 2.0F, y - d / 2.0F, d, d}, part);
      if (show_values) {
        pen.text(indexed("value", s, j), block(format_value(v), value_colour, value_size, 600.0F), part, x,
                 y - 0.7F * d, 0.5F, 1.0F);
      }
    }
  }
}

}  // namespace tsr_deck::chart
