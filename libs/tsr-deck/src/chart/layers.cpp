#include <algorithm>
#include <cmath>
#include <numbers>

#include "text.hpp"
#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::chart {
namespace {

using deck_model::PathEl;
using deck_model::Shape;
using deck_model::ShapeGeometry;
using deck_model::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr const char* kEllipsis = "\u2026";

// White space runs collapsed to one space, none at either end.
std::string collapsed(std::string_view cell) {
  std::string out;
  for (const auto word : tsr_deck::text::split_whitespace(cell)) {
    if (!out.empty()) out += ' ';
    out.append(word);
  }
  return out;
}

std::string& text_of(deck_model::TextBlock& block) { return block.runs.front().text; }

// The stored rows under the chart; shrinks the chart rectangle above them.
void source_table(const Spec& spec, Pen& pen, const SourceTable& table, float pad, float inner_w, float inner_h,
                  Rect& chart, Part part) {
  const float fs = std::clamp(0.72F * spec.x_axis_size, 12.0F, 20.0F);
  std::size_t c = 0;
  for (const auto& row : table.rows) c = std::max(c, row.size());
  if (c == 0) return;
  const float rh = 1.45F * fs;
  const auto max_rows = static_cast<std::size_t>(std::max(std::floor(0.42F * inner_h / rh), 0.0F));
  if (max_rows == 0) return;
  const std::size_t r_count = table.rows.size();
  const bool more = r_count > max_rows;
  const std::size_t shown = std::min(max_rows - (more ? 1 : 0), r_count);
  const std::size_t lines = shown + (more ? 1 : 0);
  const auto max_cols = std::max<std::size_t>(static_cast<std::size_t>(std::floor(inner_w / (3.0F * fs))), 1);
  const std::size_t vc = std::min(max_cols, c);
  const float cw = inner_w / static_cast<float>(vc);
  const float y0 = pad + inner_h - rh * static_cast<float>(lines);
  const Color rule = look::with_alpha(spec.ink, 0.22F);

  for (std::size_t r = 0; r < shown; ++r) {
    const float yr = y0 + rh * static_cast<float>(r);
    const bool header = r == 0 && table.header;
    const std::string row_name = std::to_string(r);
    if (header) {
      pen.solid("source-row-" + row_name, look::with_alpha(spec.ink, 0.12F), {pad, yr, inner_w, rh}, part);
    } else if (r % 2 == 1 && !table.borders) {
      pen.solid("source-row-" + row_name, look::with_alpha(spec.ink, 0.05F), {pad, yr, inner_w, rh}, part);
    }
    if (table.borders) pen.solid("source-rule-" + row_name, rule, {pad, yr, inner_w, 1.0F}, part);
    const auto& row = table.rows[r];
    for (std::size_t k = 0; k < vc; ++k) {
      std::string cell = c > max_cols && k == vc - 1 ? std::string(kEllipsis)
                         : k < row.size()            ? collapsed(row[k])
                                                     : std::string();
      auto b = spec.fit_cell(pen, spec.block(std::move(cell), spec.ink, fs, header ? 650.0F : 400.0F), cw - 10.0F);
      pen.text("source-cell-" + row_name + "-" + std::to_string(k), std::move(b), part,
               pad + cw * static_cast<float>(k) + 5.0F, yr + rh / 2.0F, 0.0F, 0.5F);
    }
  }
  if (table.borders && shown > 0) {
    pen.solid("source-last-rule", rule, {pad, y0 + rh * static_cast<float>(shown) - 1.0F, inner_w, 1.0F}, part);
    for (std::size_t k = 0; k <= vc; ++k) {
      const float x = std::min(pad + cw * static_cast<float>(k), pad + inner_w - 1.0F);
      pen.solid("source-column-" + std::to_string(k), rule, {x, y0, 1.0F, rh * static_cast<float>(shown)}, part);
    }
  }
  if (more) {
    pen.text("source-more-rows",
             spec.block("+" + std::to_string(r_count - shown) + " more rows", look::with_alpha(spec.ink, 0.74F), fs,
                        400.0F),
             part, pad + 5.0F, y0 + rh * (static_cast<float>(shown) + 0.5F), 0.0F, 0.5F);
  }
  chart[3] = std::max(y0 - pad - fs, 1.0F);
}

void pie(const Spec& spec, Pen& pen, const Rect& chart) {
  const auto angles = pie_angles(spec.data);
  const float d = std::min(chart[2], chart[3]);
  const float left = chart[0] + (chart[2] - d) / 2.0F;
  const float top = chart[1] + (chart[3] - d) / 2.0F;
  const float cx = left + d / 2.0F, cy = top + d / 2.0F;
  const auto n_pos = std::ranges::count_if(angles, [](const auto& a) { return a.second > 0.0; });
  const float gw = n_pos >= 2 ? std::max(3.0F * spec.scale, 1.5F) : 0.0F;
  const float r = d / 2.0F - gw / 2.0F;
  const float hole = 0.58F * r;
  const float label_r = (spec.kind == Kind::Donut ? 0.79F : 0.64F) * r;
  const float c = d / 2.0F;  // the centre in the square's own coordinates
  const auto at = [&](float radius, float a) { return Vec2{c + radius * std::cos(a), c + radius * std::sin(a)}; };
  const auto& values = spec.data.series.front().values;
  for (std::size_t i = 0; i < angles.size() && i < spec.data.categories.size(); ++i) {
    const auto [start, sweep] = angles[i];
    if (sweep <= 0.0) continue;
    const float a0 = static_cast<float>(start) * kPi / 180.0F;
    const float a1 = static_cast<float>(start + sweep) * kPi / 180.0F;
    const auto& label = spec.data.categories[i];
    const Color colour = spec.color(i, label, label);
    const bool full = sweep >= 359.99;
    std::vector<PathEl> path;
    if (spec.kind == Kind::Pie) {
      if (!full) {
        path.push_back(PathEl::move_to({c, c}));
        path.push_back(PathEl::line_to(at(r, a0)));
      } else {
        path.push_back(PathEl::move_to(at(r, a0)));
      }
      arc_to(path, c, c, r, a0, a1);
      path.push_back(PathEl::close());
    } else {
      path.push_back(PathEl::move_to(at(r, a0)));
      arc_to(path, c, c, r, a0, a1);
      if (full) {
        path.push_back(PathEl::close());
        path.push_back(PathEl::move_to(at(hole, a1)));
      } else {
        path.push_back(PathEl::line_to(at(hole, a1)));
      }
      // The inner arc runs backwards, so the hole stays open.
      arc_to(path, c, c, hole, a1, a0);
      path.push_back(PathEl::close());
    }
    const Part part = spec.split == BuildSplit::ByCategory ? Part(static_cast<std::uint32_t>(i)) : Part(0);
    std::optional<deck_model::Stroke> stroke;
    if (n_pos >= 2) stroke = deck_model::Stroke{gw, spec.panel};
    pen.shape("slice-" + std::to_string(i), Shape{ShapeGeometry::path(std::move(path)), colour, stroke},
              {left, top, std::max(d, 1.0F), std::max(d, 1.0F)}, part);
    // Slices narrower than 16° have no room for their value (the margin
    // absorbs the rounding of the angle sums).
    if (spec.show_values && sweep >= 16.0 - 1e-9 && i < values.size() && values[i]) {
      const float m = (a0 + a1) / 2.0F;
      pen.text("value-" + std::to_string(i),
               spec.block(format_value(*values[i]), shape_paths::ink_on(colour), spec.value_size, 600.0F), part,
               cx + label_r * std::cos(m), cy + label_r * std::sin(m), 0.5F, 0.5F);
    }
  }
}

}  // namespace

std::vector<std::pair<double, double>> pie_angles(const Data& data) {
  std::vector<std::pair<double, double>> out;
  if (data.series.empty()) return out;
  const auto& values = data.series.front().values;
  double total = 0.0;
  for (const auto& v : values) total += v ? std::max(*v, 0.0) : 0.0;
  double start = -90.0;
  for (const auto& v : values) {
    const double sweep = total > 0.0 && v ? std::max(*v, 0.0) / total * 360.0 : 0.0;
    out.emplace_back(start, sweep);
    start += sweep;
  }
  return out;
}

void arc_to(std::vector<PathEl>& path, float cx, float cy, float radius, float a0, float a1) {
  const auto n = std::max(static_cast<int>(std::ceil(std::abs(a1 - a0) / (kPi / 2.0F) - 1e-6F)), 1);
  const float step = (a1 - a0) / static_cast<float>(n);
  const float h = radius * 4.0F / 3.0F * std::tan(step / 4.0F);
  const auto p = [&](float t) { return Vec2{cx + radius * std::cos(t), cy + radius * std::sin(t)}; };
  for (int k = 0; k < n; ++k) {
    const float t0 = a0 + static_cast<float>(k) * step;
    const float t1 = t0 + step;
    const Vec2 p0 = p(t0), p1 = p(t1);
    path.push_back(PathEl::cubic_to({p0.x - h * std::sin(t0), p0.y + h * std::cos(t0)},
                                    {p1.x + h * std::sin(t1), p1.y - h * std::cos(t1)}, p1));
  }
}

deck_model::TextBlock Spec::fit_cell(Pen& pen, deck_model::TextBlock b, float limit) const {
  if (b.runs.empty() || pen.measure(b)[0] <= limit) return b;
  const std::string full = text_of(b);
  std::vector<std::size_t> ends{0};  // character boundaries
  for (std::size_t at = 0; at < full.size();) {
    at += tsr_deck::text::decode(full, at).len;
    ends.push_back(at);
  }
  const auto fits = [&](std::size_t chars) {
    text_of(b) = full.substr(0, ends[chars]) + kEllipsis;
    return pen.measure(b)[0] <= limit;
  };
  if (!fits(0)) {
    text_of(b).clear();
    return b;
  }
  std::size_t lo = 0, hi = ends.size() - 1;  // lo fits; find the longest that does
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  text_of(b) = full.substr(0, ends[lo]) + kEllipsis;
  return b;
}

std::vector<LegendEntry> Spec::legend_entries() const {
  std::vector<LegendEntry> out;
  if (kind == Kind::Pie || kind == Kind::Donut) {
    for (std::size_t i = 0; i < data.categories.size(); ++i) {
      out.push_back({data.categories[i], color(i, data.categories[i], data.categories[i])});
    }
  } else {
    for (std::size_t i = 0; i < data.series.size(); ++i) {
      out.push_back({data.series[i].name, color(i, data.series[i].name, data.series[i].name)});
    }
  }
  return out;
}

void Spec::draw_legend(Pen& pen, Rect& chart, float pad, Part part) const {
  const auto entries = legend_entries();
  if (legend == LegendPosition::Off || entries.size() < (chart::cartesian(kind) ? 2U : 1U)) return;
  const float fs = legend_size;
  const float sw = 0.62F * fs, gap = 0.36F * fs;
  std::vector<deck_model::TextBlock> blocks;
  std::vector<float> widths;
  float lh = 1.15F * fs;
  for (const auto& e : entries) {
    blocks.push_back(block(e.name, label_color(), fs, 400.0F));
    const auto [w, h] = pen.measure(blocks.back());
    lh = std::max(lh, h);
    widths.push_back(std::ceil(w) + sw + gap + 2.0F);
  }
  const auto entry = [&](std::size_t i, float x, float y) {
    pen.shape("legend-swatch-" + std::to_string(i),
              Shape{ShapeGeometry::rect(0.28F * sw), entries[i].color, std::nullopt},
              {x, y + (lh - sw) / 2.0F, std::max(sw, 1.0F), std::max(sw, 1.0F)}, part);
    pen.text("legend-" + std::to_string(i), blocks[i], part, x + sw + gap, y + lh / 2.0F, 0.0F, 0.5F);
  };
  if (legend == LegendPosition::Bottom || legend == LegendPosition::Top) {
    std::vector<std::vector<std::size_t>> rows(1);
    std::vector<float> row_widths(1, 0.0F);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!rows.back().empty() && row_widths.back() + 1.1F * fs + widths[i] > chart[2]) {
        rows.emplace_back();
        row_widths.push_back(0.0F);
      }
      row_widths.back() += rows.back().empty() ? widths[i] : 1.1F * fs + widths[i];
      rows.back().push_back(i);
    }
    const auto n = static_cast<float>(rows.size());
    const float b = lh * n + 0.3F * fs * (n - 1.0F);
    const float top = legend == LegendPosition::Top ? pad : pad + chart[3] - b;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      float x = pad + std::max((chart[2] - row_widths[r]) / 2.0F, 0.0F);
      const float y = top + (lh + 0.3F * fs) * static_cast<float>(r);
      for (const auto i : rows[r]) {
        entry(i, x, y);
        x += widths[i] + 1.1F * fs;
      }
    }
    chart[3] = std::max(chart[3] - b - 0.7F * fs, 1.0F);
    if (legend == LegendPosition::Top) chart[1] = pad + b + 0.7F * fs;
    return;
  }
  const float column = std::min(*std::ranges::max_element(widths), 0.4F * chart[2]);
  const float x = legend == LegendPosition::Leading ? pad : pad + chart[2] - column;
  const auto n = static_cast<float>(entries.size());
  const float b = lh * n + 0.35F * fs * (n - 1.0F);
  const float y0 = pad + std::max((chart[3] - b) / 2.0F, 0.0F);
  for (std::size_t i = 0; i < entries.size(); ++i) entry(i, x, y0 + (lh + 0.35F * fs) * static_cast<float>(i));
  chart[2] = std::max(chart[2] - column - 0.9F * fs, 1.0F);
  if (legend == LegendPosition::Leading) chart[0] = pad + column + 0.9F * fs;
}

std::vector<Drawn> Spec::layers(deck_text::Fonts& fonts, float width, float height) const {
  Pen pen(fonts);
  const Part frame = split == BuildSplit::Whole ? Part(0) : std::nullopt;
  if (background) {
    pen.shape("background", Shape{ShapeGeometry::rect(14.0F), *background, std::nullopt}, {0, 0, width, height},
              frame);
  }
  if (border) {
    pen.shape("border", Shape{ShapeGeometry::rect(13.0F), std::nullopt, deck_model::Stroke{2.0F, *border}},
              {1.0F, 1.0F, width - 2.0F, height - 2.0F}, frame);
  }
  const float pad = std::min(padding, 0.3F * std::min(width, height));
  const float inner_w = std::max(width - 2.0F * pad, 1.0F);
  const float inner_h = std::max(height - 2.0F * pad, 1.0F);
  Rect chart{pad, pad, inner_w, inner_h};
  if (table) source_table(*this, pen, *table, pad, inner_w, inner_h, chart, frame);

  if (data.series.empty() || data.categories.empty()) {
    pen.shape("placeholder", Shape{ShapeGeometry::rect(14.0F), look::with_alpha(ink, 0.07F), std::nullopt},
              {pad, pad, inner_w, std::max(chart[3], 1.0F)}, 0U);
    pen.text("placeholder-label", block("No chart data", look::with_alpha(ink, 0.74F), x_axis_size, 400.0F), 0U,
             pad + inner_w / 2.0F, pad + chart[3] / 2.0F, 0.5F, 0.5F);
    return std::move(pen.drawn);
  }
  draw_legend(pen, chart, pad, frame);
  if (chart::cartesian(kind)) {
    this->cartesian(pen, chart);
  } else {
    pie(*this, pen, chart);
  }
  return std::move(pen.drawn);
}

}  // namespace tsr_deck::chart
