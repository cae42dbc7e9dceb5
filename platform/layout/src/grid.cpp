// Grid layout: CSS Grid Layout placement (section 8.5) and track sizing
// (section 11). Gutters are kept as fixed-size tracks between the real
// tracks (vector index 2k+1 is track k, even indices are grid lines' gutters),
// so spanning items account for gaps without special cases.
#include <numeric>
#include <unordered_map>

#include "engine.hpp"

namespace flexgrid::detail {

namespace {

using Kind = TrackBreadth::Kind;

struct Track {
  TrackBreadth min, max;
  bool gutter = false;
  bool collapsed = false;
  float base = 0, limit = 0;
  float offset = 0;
  float planned_base = 0, planned_limit = 0, incurred = 0;
  bool infinitely_growable = false;
  float alignment_adjustment = 0;

  bool is_flexible() const { return max.kind == Kind::Fr; }
  float flex_factor() const { return max.kind == Kind::Fr ? max.value : 0.0f; }
};

OptF definite(const TrackBreadth& b, OptF basis) {
  if (b.kind == Kind::Px) return b.value;
  if (b.kind == Kind::Percent) return basis ? OptF(*basis * b.value) : std::nullopt;
  return std::nullopt;
}
// A fixed size, or the fit-content() argument.
OptF definite_limit(const TrackBreadth& b, OptF basis) {
  if (b.kind == Kind::FitContent) {
    if (!b.limit_is_percent) return b.value;
    return basis ? OptF(*basis * b.value) : std::nullopt;
  }
  return definite(b, basis);
}
float fit_content_limit(const Track& t, OptF basis) {
  if (t.max.kind != Kind::FitContent) return kInf;
  return definite_limit(t.max, basis).value_or(kInf);
}
float fit_content_limited_growth(const Track& t, OptF basis) {
  return std::min(t.limit, fit_content_limit(t, basis));
}
bool max_is_intrinsic(const TrackBreadth& b) {
  return b.kind == Kind::Auto || b.kind == Kind::MinContent || b.kind == Kind::MaxContent ||
         b.kind == Kind::FitContent;
}
bool max_content_alike(const TrackBreadth& b) {
  return b.kind == Kind::Auto || b.kind == Kind::MaxContent || b.kind == Kind::FitContent;
}
bool uses_percentage(const Track& t) {
  return t.min.kind == Kind::Percent || t.max.kind == Kind::Percent ||
         (t.max.kind == Kind::FitContent && t.max.limit_is_percent);
}

// Origin-zero line span [start, end).
struct Span {
  int start = 0, end = 0;
  int size() const { return end - start; }
};

// A placement in one axis: definite lines, or an auto position with a span.
struct AxisPlacement {
  bool definite = false;
  Span lines;
  int span = 1;
};

AxisPlacement to_origin_zero(const GridPlacement& p, int explicit_count) {
  auto line_of = [&](const GridLine& l) -> std::optional<int> {
    if (l.kind != GridLine::Kind::Line || l.value == 0) return std::nullopt;
    return l.value > 0 ? l.value - 1 : explicit_count + 1 + l.value;
  };
  auto span_of = [](const GridLine& l) {
    return l.kind == GridLine::Kind::Span ? std::max(1, l.value) : 1;
  };
  const auto s = line_of(p.start);
  const auto e = line_of(p.end);
  AxisPlacement out;
  if (s && e) {
    out.definite = true;
    int a = *s, b = *e;
    if (a == b) b = a + 1;
    if (a > b) std::swap(a, b);
    out.lines = {a, b};
  } else if (s) {
    out.definite = true;
    out.lines = {*s, *s + span_of(p.end)};
  } else if (e) {
    out.definite = true;
    out.lines = {*e - span_of(p.start), *e};
  } else {
    out.span = p.start.kind == GridLine::Kind::Span ? span_of(p.start) : span_of(p.end);
  }
  out.span = out.definite ? out.lines.size() : out.span;
  return out;
}

// Which cells auto-placement has filled, over a region that grows as needed.
class Occupancy {
 public:
  Occupancy(Span cols, Span rows) : cols_(cols), rows_(rows) {
    cells_.assign(static_cast<std::size_t>(cols_.size()) * static_cast<std::size_t>(rows_.size()), 0);
  }
  Span cols() const { return cols_; }
  Span rows() const { return rows_; }

  bool free(Span c, Span r) const {
    for (int y = std::max(r.start, rows_.start); y < std::min(r.end, rows_.end); ++y) {
      for (int x = std::max(c.start, cols_.start); x < std::min(c.end, cols_.end); ++x) {
        if (cells_[index(x, y)]) return false;
      }
    }
    return true;
  }
  void mark(Span c, Span r) {
    grow(c, r);
    for (int y = r.start; y < r.end; ++y) {
      for (int x = c.start; x < c.end; ++x) cells_[index(x, y)] = 1;
    }
  }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y - rows_.start) * static_cast<std::size_t>(cols_.size()) +
           static_cast<std::size_t>(x - cols_.start);
  }
  void grow(Span c, Span r) {
    const Span nc{std::min(cols_.start, c.start), std::max(cols_.end, c.end)};
    const Span nr{std::min(rows_.start, r.start), std::max(rows_.end, r.end)};
    if (nc.start == cols_.start && nc.end == cols_.end && nr.start == rows_.start && nr.end == rows_.end) {
      return;
    }
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(nc.size()) * static_cast<std::size_t>(nr.size()), 0);
    for (int y = rows_.start; y < rows_.end; ++y) {
      for (int x = cols_.start; x < cols_.end; ++x) {
        cells[static_cast<std::size_t>(y - nr.start) * static_cast<std::size_t>(nc.size()) +
              static_cast<std::size_t>(x - nc.start)] = cells_[index(x, y)];
      }
    }
    cells_ = std::move(cells);
    cols_ = nc;
    rows_ = nr;
  }

  Span cols_, rows_;
  std::vector<std::uint8_t> cells_;
};

struct Item {
  NodeId node;
  std::size_t source_order;
  Span col, row;                  // origin-zero lines
  std::size_t col_start = 0, col_end = 0, row_start = 0, row_end = 0;  // track vector indexes of the lines
  Alignment align_self, justify_self;
  bool crosses_flex_col = false, crosses_flex_row = false;
  bool crosses_intrinsic_col = false, crosses_intrinsic_row = false;
  std::optional<float> min_content_cache[2];
  std::optional<float> max_content_cache[2];
  std::optional<float> minimum_cache[2];
  std::optional<OSize> available_cache;
  std::optional<OSize> known_cache;  // item_known of available_cache

  std::size_t first(bool columns) const { return (columns ? col_start : row_start) + 1; }
  std::size_t last(bool columns) const { return columns ? col_end : row_end; }  // exclusive
  int span(bool columns) const { return (columns ? col : row).size(); }
  bool crosses_flex(bool columns) const { return columns ? crosses_flex_col : crosses_flex_row; }
  bool crosses_intrinsic(bool columns) const {
    return columns ? crosses_intrinsic_col : crosses_intrinsic_row;
  }
  void clear_caches(bool columns) {
    const int a = columns ? 0 : 1;
    min_content_cache[a].reset();
    max_content_cache[a].reset();
    minimum_cache[a].reset();
    available_cache.reset();
    known_cache.reset();
  }
};

template <class T>
T& axis_of(Size<T>& s, bool columns) { return columns ? s.width : s.height; }
template <class T>
const T& axis_of(const Size<T>& s, bool columns) { return columns ? s.width : s.height; }

class GridLayout {
 public:
  GridLayout(Tree::Impl& t, NodeId node, const LayoutInput& in) : t_(t), node_(node), in_(in) {}
  LayoutOutput run();

 private:
  void place_items();
  void init_tracks(std::vector<Track>& tracks, Span lines, int explicit_count,
                   const std::vector<TrackSize>& templ, const std::vector<TrackSize>& autos, float gap);
  void size_tracks(bool columns, bool first_pass);
  void resolve_intrinsic(bool columns, AvailableSpace space);
  void expand_flexible(bool columns, AvailableSpace space);

  // Intrinsic contributions of an item in an axis (outer sizes).
  OSize item_available(Item& item, bool columns);
  // What an item's percentages resolve against while tracks are sized.
  OSize percent_basis(Item& item, bool columns);
  OptF fixed_span(const Item& item, bool columns) const;
  OSize item_known(const Item& item, OSize area);
  float contribution(Item& item, bool columns, bool min_content);
  float minimum_contribution(Item& item, bool columns);
  OptF spanned_fixed_limit(const Item& item, bool columns, bool with_fit_content) const;
  float margin_sum(Item& item, bool columns);

  FSize position_item(NodeId child, FRect area, bool absolute);

  Tree::Impl& t_;
  NodeId node_;
  LayoutInput in_;

  FRect padding_{}, border_{}, content_inset_{};
  FSize gutter_{};
  OSize min_size_, max_size_;
  OSize inner_;             // the content box, when known
  ASize available_grid_{};  // space for the tracks
  Alignment align_content_{}, justify_content_{};
  std::optional<Alignment> align_items_, justify_items_;
  Span col_lines_{}, row_lines_{};  // the implicit grid in origin-zero lines
  int explicit_cols_ = 0, explicit_rows_ = 0;
  std::vector<Item> items_;
  std::vector<Track> cols_, rows_;
  bool estimate_from_base_ = false;  // how the other axis' track sizes are estimated
};

void GridLayout::place_items() {
  const Style& s = t_.nodes[node_].style;
  explicit_cols_ = static_cast<int>(s.grid_template_columns.size());
  explicit_rows_ = static_cast<int>(s.grid_template_rows.size());
  const bool flow_columns =
      s.grid_auto_flow == GridAutoFlow::Column || s.grid_auto_flow == GridAutoFlow::ColumnDense;
  const bool dense =
      s.grid_auto_flow == GridAutoFlow::RowDense || s.grid_auto_flow == GridAutoFlow::ColumnDense;

  struct Pending {
    NodeId node;
    std::size_t order;
    AxisPlacement col, row;
  };
  std::vector<Pending> pending;
  const auto& children = t_.nodes[node_].children;
  // The implicit grid starts as the explicit grid grown to hold every
  // definite line and the largest auto span.
  Span cols{0, explicit_cols_}, rows{0, explicit_rows_};
  int max_auto_col_span = 1, max_auto_row_span = 1;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Style& cs = t_.nodes[children[i]].style;
    if (cs.display == Display::None || cs.position == Position::Absolute) continue;
    Pending p{children[i], i, to_origin_zero(cs.grid_column, explicit_cols_),
              to_origin_zero(cs.grid_row, explicit_rows_)};
    if (p.col.definite) {
      cols = {std::min(cols.start, p.col.lines.start), std::max(cols.end, p.col.lines.end)};
    } else {
      max_auto_col_span = std::max(max_auto_col_span, p.col.span);
    }
    if (p.row.definite) {
      rows = {std::min(rows.start, p.row.lines.start), std::max(rows.end, p.row.lines.end)};
    } else {
      max_auto_row_span = std::max(max_auto_row_span, p.row.span);
    }
    pending.push_back(p);
  }
  if (cols.size() < max_auto_col_span) cols.end = cols.start + max_auto_col_span;
  if (rows.size() < max_auto_row_span) rows.end = rows.start + max_auto_row_span;

  Occupancy occ(cols, rows);
  items_.reserve(pending.size());
  auto record = [&](const Pending& p, Span c, Span r) {
    occ.mark(c, r);
    Item it{};
    it.node = p.node;
    it.source_order = p.order;
    it.col = c;
    it.row = r;
    const Style& cs = t_.nodes[p.node].style;
    it.align_self = cs.align_self.value_or(align_items_.value_or(Alignment{Align::Stretch, false}));
    it.justify_self = cs.justify_self.value_or(justify_items_.value_or(Alignment{Align::Stretch, false}));
    items_.push_back(it);
  };
  // Primary axis: the one auto-placement walks along (columns for row flow).
  auto primary = [&](const Pending& p) -> const AxisPlacement& { return flow_columns ? p.row : p.col; };
  auto secondary = [&](const Pending& p) -> const AxisPlacement& { return flow_columns ? p.col : p.row; };
  auto place = [&](const Pending& p, Span prim, Span sec) {
    if (flow_columns) {
      record(p, sec, prim);
    } else {
      record(p, prim, sec);
    }
  };
  auto is_free = [&](Span prim, Span sec) { return flow_columns ? occ.free(sec, prim) : occ.free(prim, sec); };
  auto prim_lines = [&] { return flow_columns ? occ.rows() : occ.cols(); };
  auto sec_lines = [&] { return flow_columns ? occ.cols() : occ.rows(); };
  const Span prim_start_end = flow_columns ? rows : cols;

  // 1. Items with definite positions in both axes.
  for (const Pending& p : pending) {
    if (p.col.definite && p.row.definite) record(p, p.col.lines, p.row.lines);
  }
  // 2. Items locked to a given row (column, for column flow).
  std::unordered_map<int, int> last_in_sec;
  for (const Pending& p : pending) {
    if (!(secondary(p).definite && !primary(p).definite)) continue;
    const Span sec = secondary(p).lines;
    int pos = prim_start_end.start;
    if (!dense) {
      auto found = last_in_sec.find(sec.start);
      if (found != last_in_sec.end()) pos = found->second;
    }
    const int span = primary(p).span;
    while (!is_free({pos, pos + span}, sec)) ++pos;
    place(p, {pos, pos + span}, sec);
    last_in_sec[sec.start] = pos + span;
  }
  // 4. The remaining items.
  int cur_prim = prim_lines().start, cur_sec = sec_lines().start;
  for (const Pending& p : pending) {
    if (secondary(p).definite) continue;
    const int sec_span = secondary(p).span;
    const int prim_end_line = prim_lines().end;
    if (primary(p).definite) {
      const Span prim = primary(p).lines;
      int sec = dense ? sec_lines().start : (prim.start < cur_prim ? cur_sec + 1 : cur_sec);
      while (!is_free(prim, {sec, sec + sec_span})) ++sec;
      place(p, prim, {sec, sec + sec_span});
      // Dense packing searches from the start again; sparse from after the item.
      cur_prim = dense ? prim_lines().start : prim.end;
      cur_sec = dense ? sec_lines().start : sec;
    } else {
      const int span = primary(p).span;
      int pc = cur_prim, sc = cur_sec;
      for (;;) {
        if (pc + span > prim_end_line) {
          ++sc;
          pc = prim_lines().start;
          continue;
        }
        if (!is_free({pc, pc + span}, {sc, sc + sec_span})) {
          ++pc;
          continue;
        }
        break;
      }
      place(p, {pc, pc + span}, {sc, sc + sec_span});
      if (dense) {
        cur_prim = prim_lines().start;
        cur_sec = sec_lines().start;
      } else {
        cur_prim = pc + span;
        cur_sec = sc;
      }
    }
  }
  col_lines_ = occ.cols();
  row_lines_ = occ.rows();
}

void GridLayout::init_tracks(std::vector<Track>& tracks, Span lines, int explicit_count,
                             const std::vector<TrackSize>& templ, const std::vector<TrackSize>& autos,
                             float gap) {
  tracks.clear();
  const int count = lines.size();
  tracks.reserve(static_cast<std::size_t>(count) * 2 + 1);
  auto gutter = [&] {
    Track g;
    g.gutter = true;
    g.min = g.max = TrackBreadth::px(gap);
    tracks.push_back(g);
  };
  gutter();
  const int n_auto = static_cast<int>(autos.size());
  for (int line = lines.start; line < lines.end; ++line) {
    TrackSize ts = TrackSize::of(TrackBreadth::auto_());
    if (line >= 0 && line < explicit_count) {
      ts = templ[static_cast<std::size_t>(line)];
    } else if (n_auto > 0) {
      if (line < 0) {
        // Implicit tracks before the explicit grid repeat the auto list backwards.
        const int k = ((line % n_auto) + n_auto) % n_auto;
        ts = autos[static_cast<std::size_t>(k)];
      } else {
        ts = autos[static_cast<std::size_t>((line - explicit_count) % n_auto)];
      }
    }
    Track t;
    t.min = ts.min;
    t.max = ts.max;
    // A flexible minimum is invalid; it behaves as auto.
    if (t.min.kind == Kind::Fr) t.min = TrackBreadth::auto_();
    tracks.push_back(t);
    gutter();
  }
  tracks.front().collapsed = true;
  tracks.front().min = tracks.front().max = TrackBreadth::px(0);
  tracks.back().collapsed = true;
  tracks.back().min = tracks.back().max = TrackBreadth::px(0);
}

float GridLayout::margin_sum(Item& item, bool columns) {
  // Percentage margins resolve against the width of the item's area: none
  // while columns are sized, the columns' sizes while rows are.
  const Style& cs = t_.nodes[item.node].style;
  if (columns) return resolve_or_zero(cs.margin.left, 0.0f) + resolve_or_zero(cs.margin.right, 0.0f);
  const OptF width = item_available(item, false).width;
  return resolve_or_zero(cs.margin.top, width.value_or(0.0f)) +
         resolve_or_zero(cs.margin.bottom, width.value_or(0.0f));
}

// The space an item is sized in: the estimated size of its area in the other axis.
OSize GridLayout::item_available(Item& item, bool columns) {
  if (item.available_cache) return *item.available_cache;
  const std::vector<Track>& other = columns ? rows_ : cols_;
  const OptF other_inner = axis_of(inner_, !columns);
  OptF sum = 0.0f;
  for (std::size_t i = item.first(!columns); i < item.last(!columns); ++i) {
    const Track& t = other[i];
    const OptF est = estimate_from_base_ ? OptF(t.base) : definite(t.max, other_inner);
    if (!est) {
      sum.reset();
      break;
    }
    *sum += *est + t.alignment_adjustment;
  }
  OSize out{};
  axis_of(out, !columns) = sum;
  item.available_cache = out;
  item.known_cache.reset();
  return out;
}

// The size of the tracks an item spans when all of them have one fixed size.
OptF GridLayout::fixed_span(const Item& item, bool columns) const {
  const std::vector<Track>& tracks = columns ? cols_ : rows_;
  const OptF basis = axis_of(inner_, columns);
  float sum = 0;
  for (std::size_t i = item.first(columns); i < item.last(columns); ++i) {
    const OptF lo = definite(tracks[i].min, basis), hi = definite(tracks[i].max, basis);
    if (!lo || !hi || *lo != *hi) return std::nullopt;
    sum += *lo;
  }
  return sum;
}

// Percentages of a grid item resolve against its area. In the axis being
// sized the area is known only over fixed tracks (elsewhere they behave as
// auto); in the other axis it is the estimate the item is sized in.
OSize GridLayout::percent_basis(Item& item, bool columns) {
  OSize basis = item_available(item, columns);
  axis_of(basis, columns) = fixed_span(item, columns);
  return basis;
}

// Stretch alignment fixes an item's size to its area for percentages below it.
OSize GridLayout::item_known(const Item& item, OSize area) {
  const Style& cs = t_.nodes[item.node].style;
  const FRect padding = resolve_or_zero(cs.padding, area.width);
  const FRect border = resolve_or_zero(cs.border, area.width);
  const FSize pb = sum_axes(padding + border);
  const OSize inherent = style_size(cs, area, pb);
  const OSize lo = style_min_size(cs, area, pb);
  const OSize hi = style_max_size(cs, area, pb);
  // Percentage margins take their share of the area's width once it is known.
  const FSize margins = sum_axes(resolve_or_zero(cs.margin, area.width));
  const OSize area_inner = osub(area, margins);
  OSize k = inherent;
  if (is_intrinsic_keyword(cs.size.width)) {
    k.width = t_.keyword_width(item.node, cs.size.width, omaxf(area_inner.width, 0.0f), area);
  }
  // Only an auto size stretches; a content keyword is sized by the content.
  if (!k.width && !cs.margin.left.is_auto() && !cs.margin.right.is_auto() &&
      item.justify_self.value == Align::Stretch && !is_content_keyword(cs.size.width)) {
    k.width = area_inner.width;
  }
  k = apply_aspect_ratio(k, cs.aspect_ratio);
  if (!k.height && !cs.margin.top.is_auto() && !cs.margin.bottom.is_auto() &&
      (item.align_self.value == Align::Stretch || cs.size.height.unit == Length::Unit::Stretch) &&
      !is_content_keyword(cs.size.height)) {
    k.height = area_inner.height;
  }
  k = apply_aspect_ratio(k, cs.aspect_ratio);
  return oclamp(k, lo, hi);
}

float GridLayout::contribution(Item& item, bool columns, bool min_content) {
  auto& cache = (min_content ? item.min_content_cache : item.max_content_cache)[columns ? 0 : 1];
  if (cache) return *cache;
  const OSize avail = item_available(item, columns);
  if (!item.known_cache) item.known_cache = item_known(item, avail);
  const OSize known = *item.known_cache;
  const AvailableSpace intrinsic =
      min_content ? AvailableSpace::min_content() : AvailableSpace::max_content();
  const ASize space{avail.width ? AvailableSpace::definite(*avail.width) : intrinsic,
                    avail.height ? AvailableSpace::definite(*avail.height) : intrinsic};
  const float size = t_.measure_axis(item.node, known, percent_basis(item, columns), space,
                                     SizingMode::InherentSize, columns) +
                     margin_sum(item, columns);
  cache = size;
  return size;
}

OptF GridLayout::spanned_fixed_limit(const Item& item, bool columns, bool with_fit_content) const {
  const std::vector<Track>& tracks = columns ? cols_ : rows_;
  const OptF basis = axis_of(inner_, columns);
  float sum = 0;
  for (std::size_t i = item.first(columns); i < item.last(columns); ++i) {
    const OptF v = with_fit_content ? definite_limit(tracks[i].max, basis) : definite(tracks[i].max, basis);
    if (!v) return std::nullopt;
    sum += *v;
  }
  return sum;
}

// 6.6 the automatic minimum size of grid items.
float GridLayout::minimum_contribution(Item& item, bool columns) {
  auto& cache = item.minimum_cache[columns ? 0 : 1];
  if (cache) return *cache;
  const Style& cs = t_.nodes[item.node].style;
  const std::vector<Track>& tracks = columns ? cols_ : rows_;
  const OSize area = percent_basis(item, columns);
  const FRect padding = resolve_or_zero(cs.padding, area.width);
  const FRect border = resolve_or_zero(cs.border, area.width);
  const FSize pb = sum_axes(padding + border);
  OptF size = axis_of(style_size(cs, area, pb), columns);
  if (!size) size = axis_of(style_min_size(cs, area, pb), columns);
  if (!size) {
    const Overflow o = columns ? cs.overflow.x : cs.overflow.y;
    if (o != Overflow::Visible) size = 0.0f;
  }
  float result;
  if (size) {
    result = *size;
  } else {
    bool spans_auto_min = false, spans_flex = false;
    for (std::size_t i = item.first(columns); i < item.last(columns); ++i) {
      if (tracks[i].gutter) continue;
      spans_auto_min = spans_auto_min || tracks[i].min.kind == Kind::Auto;
      spans_flex = spans_flex || tracks[i].is_flexible();
    }
    const bool content_based = spans_auto_min && (item.span(columns) == 1 || !spans_flex);
    result = content_based ? contribution(item, columns, true) - margin_sum(item, columns) : 0.0f;
    // A content-based minimum stays within fixed maximum track sizes.
    result = fmin(result, spanned_fixed_limit(item, columns, false));
  }
  result += margin_sum(item, columns);
  cache = result;
  return result;
}

// Grows each affected track's incurred increase, in proportion, up to its limit.
template <class Affected, class Proportion, class Property, class Limit>
float distribute_up_to_limits(float space, std::vector<Track>& tracks, std::size_t a, std::size_t b,
                              Affected affected, Proportion proportion, Property property, Limit limit) {
  constexpr float kThreshold = 0.000001f;
  while (space > kThreshold) {
    float sum = 0;
    float per_unit = kInf;
    for (std::size_t i = a; i < b; ++i) {
      const Track& t = tracks[i];
      if (!affected(t) || property(t) + t.incurred >= limit(t)) continue;
      const float p = proportion(t);
      if (p <= 0) continue;
      sum += p;
      per_unit = std::min(per_unit, (limit(t) - property(t) - t.incurred) / p);
    }
    if (sum == 0) break;
    per_unit = std::min(per_unit, space / sum);
    for (std::size_t i = a; i < b; ++i) {
      Track& t = tracks[i];
      if (!affected(t) || property(t) + t.incurred >= limit(t)) continue;
      const float p = proportion(t);
      if (p <= 0) continue;
      t.incurred += per_unit * p;
      space -= per_unit * p;
    }
  }
  return space;
}

enum class Contribution { Minimum, Maximum };

template <class Affected, class Limit>
void distribute_to_base(bool is_flex, bool use_flex_factor, float space, std::vector<Track>& tracks,
                        std::size_t a, std::size_t b, Affected affected_in, Limit limit, Contribution type,
                        OptF basis) {
  auto affected = [&](const Track& t) { return affected_in(t) && (!is_flex || t.is_flexible()); };
  // Flexible tracks share by their flex factors, equally when those are all zero.
  bool any = false;
  float factors = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (!affected(tracks[i])) continue;
    any = true;
    factors += tracks[i].flex_factor();
  }
  const bool by_factor = is_flex && use_flex_factor && factors > 0;
  auto proportion = [&](const Track& t) { return by_factor ? t.flex_factor() : 1.0f; };
  if (space == 0 || !any) return;
  float sizes = 0;
  for (std::size_t i = a; i < b; ++i) sizes += tracks[i].base;
  float extra = std::max(0.0f, space - sizes);
  auto base = [](const Track& t) { return t.base; };
  extra = distribute_up_to_limits(extra, tracks, a, b, affected, proportion, base, limit);
  if (extra > 0.000001f) {
    auto beyond = [&](const Track& t) {
      return type == Contribution::Minimum ? max_is_intrinsic(t.max) : max_content_alike(t.max);
    };
    bool any_beyond = false;
    for (std::size_t i = a; i < b; ++i) any_beyond = any_beyond || (affected(tracks[i]) && beyond(tracks[i]));
    auto affected2 = [&](const Track& t) { return affected(t) && (!any_beyond || beyond(t)); };
    // Beyond their limits, fit-content() tracks still stop at their argument.
    distribute_up_to_limits(extra, tracks, a, b, affected2, proportion, base,
                            [&](const Track& t) { return fit_content_limit(t, basis); });
  }
  for (std::size_t i = a; i < b; ++i) {
    Track& t = tracks[i];
    t.planned_base = std::max(t.planned_base, t.incurred);
    t.incurred = 0;
  }
}

template <class Affected>
void distribute_to_limit(float space, std::vector<Track>& tracks, std::size_t a, std::size_t b,
                         Affected affected, OptF basis) {
  bool any = false;
  for (std::size_t i = a; i < b; ++i) any = any || affected(tracks[i]);
  if (space == 0 || !any) return;
  float sizes = 0;
  for (std::size_t i = a; i < b; ++i) sizes += tracks[i].limit == kInf ? tracks[i].base : tracks[i].limit;
  const float extra = std::max(0.0f, space - sizes);
  int growable = 0;
  for (std::size_t i = a; i < b; ++i) {
    const Track& t = tracks[i];
    if (affected(t) && (t.infinitely_growable || fit_content_limited_growth(t, basis) == kInf)) ++growable;
  }
  if (growable > 0) {
    for (std::size_t i = a; i < b; ++i) {
      Track& t = tracks[i];
      if (affected(t) && (t.infinitely_growable || fit_content_limited_growth(t, basis) == kInf)) {
        t.incurred = extra / static_cast<float>(growable);
      }
    }
  } else {
    distribute_up_to_limits(
        extra, tracks, a, b, affected, [](const Track&) { return 1.0f; },
        [](const Track& t) { return t.limit == kInf ? t.base : t.limit; },
        [&](const Track& t) { return fit_content_limit(t, basis); });
  }
  for (std::size_t i = a; i < b; ++i) {
    Track& t = tracks[i];
    t.planned_limit = std::max(t.planned_limit, t.incurred);
    t.incurred = 0;
  }
}

void flush_base(std::vector<Track>& tracks) {
  for (Track& t : tracks) {
    t.base += t.planned_base;
    t.planned_base = 0;
  }
}

void flush_limit(std::vector<Track>& tracks, bool set_growable) {
  for (Track& t : tracks) {
    if (t.planned_limit > 0) {
      t.limit = (t.limit == kInf ? t.base : t.limit) + t.planned_limit;
      t.infinitely_growable = set_growable;
    } else {
      t.infinitely_growable = false;
    }
    t.planned_limit = 0;
  }
}

// 11.5 resolve intrinsic track sizes.
void GridLayout::resolve_intrinsic(bool columns, AvailableSpace space) {
  std::vector<Track>& tracks = columns ? cols_ : rows_;
  const OptF basis = axis_of(inner_, columns);
  float flex_sum = 0;
  for (const Track& t : tracks) flex_sum += t.flex_factor();

  std::vector<Item*> order;
  order.reserve(items_.size());
  for (Item& it : items_) order.push_back(&it);
  std::stable_sort(order.begin(), order.end(), [&](const Item* x, const Item* y) {
    if (x->crosses_flex(columns) != y->crosses_flex(columns)) return !x->crosses_flex(columns);
    return x->span(columns) < y->span(columns);
  });

  // Only the inline axis is ever sized under a min- or max-content constraint.
  const bool intrinsic_space = !space.is_definite() && columns;
  auto is_scroll = [&](const Item& it) {
    const Style& cs = t_.nodes[it.node].style;
    const Overflow o = columns ? cs.overflow.x : cs.overflow.y;
    return o == Overflow::Hidden || o == Overflow::Scroll || o == Overflow::Clip;
  };

  std::size_t i = 0;
  while (i < order.size()) {
    const bool is_flex = order[i]->crosses_flex(columns);
    const int span = order[i]->span(columns);
    std::size_t j = i;
    while (j < order.size() && order[j]->crosses_flex(columns) == is_flex &&
           (is_flex || order[j]->span(columns) == span)) {
      ++j;
    }
    std::span<Item*> batch(order.data() + i, j - i);
    i = j;

    if (!is_flex && span == 1) {
      for (Item* it : batch) {
        Track& t = tracks[it->first(columns)];
        float base = t.base;
        switch (t.min.kind) {
          case Kind::MinContent:
            base = std::max(base, contribution(*it, columns, true));
            break;
          case Kind::Percent:
            if (!basis) base = std::max(base, contribution(*it, columns, true));
            break;
          case Kind::MaxContent:
            base = std::max(base, contribution(*it, columns, false));
            break;
          case Kind::Auto: {
            float v;
            if (intrinsic_space && !is_scroll(*it)) {
              const float minimum = minimum_contribution(*it, columns);
              const float min_content = contribution(*it, columns, true);
              v = std::max(fmin(min_content, definite_limit(t.max, basis)), minimum);
            } else {
              v = minimum_contribution(*it, columns);
            }
            base = std::max(base, v);
            break;
          }
          default:
            break;
        }
        t.base = base;
        if (t.max.kind == Kind::FitContent) {
          if (!is_scroll(*it)) t.planned_limit = std::max(t.planned_limit, contribution(*it, columns, true));
          const float limited = std::min(contribution(*it, columns, false), fit_content_limit(t, basis));
          t.planned_limit = std::max(t.planned_limit, limited);
        } else if (max_content_alike(t.max) || (t.max.kind == Kind::Percent && !basis)) {
          t.planned_limit = std::max(t.planned_limit, contribution(*it, columns, false));
        } else if (max_is_intrinsic(t.max)) {
          t.planned_limit = std::max(t.planned_limit, contribution(*it, columns, true));
        }
      }
      for (Track& t : tracks) {
        if (t.planned_limit > 0) t.limit = t.limit == kInf ? t.planned_limit : std::max(t.limit, t.planned_limit);
        t.infinitely_growable = false;
        t.planned_limit = 0;
        if (t.limit < t.base) t.limit = t.base;
      }
      continue;
    }

    const bool use_flex_factor = is_flex && flex_sum != 0;
    auto growth = [](const Track& t) { return t.limit; };
    auto fit_limited = [&](const Track& t) { return fit_content_limited_growth(t, basis); };

    // 1. intrinsic minimums
    auto intrinsic_min = [&](const Track& t) { return !definite(t.min, basis).has_value(); };
    for (Item* it : batch) {
      if (!it->crosses_intrinsic(columns)) continue;
      float v;
      if (intrinsic_space && !is_scroll(*it)) {
        const float minimum = minimum_contribution(*it, columns);
        const float min_content = contribution(*it, columns, true);
        v = std::max(fmin(min_content, spanned_fixed_limit(*it, columns, true)), minimum);
      } else {
        v = minimum_contribution(*it, columns);
      }
      if (v > 0) {
        if (is_scroll(*it)) {
          distribute_to_base(is_flex, use_flex_factor, v, tracks, it->first(columns), it->last(columns),
                             intrinsic_min, fit_limited, Contribution::Minimum, basis);
        } else {
          distribute_to_base(is_flex, use_flex_factor, v, tracks, it->first(columns), it->last(columns),
                             intrinsic_min, growth, Contribution::Minimum, basis);
        }
      }
    }
    flush_base(tracks);

    // 2. content-based minimums
    auto content_min = [](const Track& t) {
      return t.min.kind == Kind::MinContent || t.min.kind == Kind::MaxContent;
    };
    for (Item* it : batch) {
      const float v = contribution(*it, columns, true);
      if (v > 0) {
        if (is_scroll(*it)) {
          distribute_to_base(is_flex, use_flex_factor, v, tracks, it->first(columns), it->last(columns),
                             content_min, fit_limited, Contribution::Minimum, basis);
        } else {
          distribute_to_base(is_flex, use_flex_factor, v, tracks, it->first(columns), it->last(columns),
                             content_min, growth, Contribution::Minimum, basis);
        }
      }
    }
    flush_base(tracks);

    // 3. max-content minimums
    auto max_content_min = [](const Track& t) { return t.min.kind == Kind::MaxContent; };
    // Rows are never sized under a max-content constraint.
    if (space.kind == AvailableSpace::Kind::MaxContent && columns) {
      auto auto_min = [](const Track& t) { return t.min.kind == Kind::Auto && t.max.kind != Kind::MinContent; };
      for (Item* it : batch) {
        const float v = fmin(contribution(*it, columns, false), spanned_fixed_limit(*it, columns, true));
        if (v <= 0) continue;
        bool any_max = false;
        for (std::size_t k = it->first(columns); k < it->last(columns); ++k) any_max = any_max || max_content_min(tracks[k]);
        if (any_max) {
          distribute_to_base(is_flex, use_flex_factor, v, tracks, it->first(columns), it->last(columns),
                             max_content_min, [](const Track&) { return kInf; }, Contribution::Maximum, basis);
        } else {
          distribute_to_base(is_flex, use_flex_factor, v, tracks, it->first(columns), it->last(columns),
                             auto_min, fit_limited, Contribution::Maximum, basis);
        }
      }
      flush_base(tracks);
    }
    for (Item* it : batch) {
      const float v = contribution(*it, columns, false);
      if (v > 0) {
        distribute_to_base(is_flex, use_flex_factor, v, tracks, it->first(columns), it->last(columns),
                           max_content_min, growth, Contribution::Maximum, basis);
      }
    }
    flush_base(tracks);

    for (Track& t : tracks) {
      if (t.limit < t.base) t.limit = t.base;
    }

    if (!is_flex) {
      // 5. intrinsic maximums
      auto intrinsic_max = [&](const Track& t) { return !definite(t.max, basis).has_value() && !t.is_flexible(); };
      for (Item* it : batch) {
        const float v = contribution(*it, columns, true);
        if (v > 0) distribute_to_limit(v, tracks, it->first(columns), it->last(columns), intrinsic_max, basis);
      }
      flush_limit(tracks, true);
      // 6. max-content maximums
      auto max_content_max = [&](const Track& t) {
        return max_content_alike(t.max) || (t.max.kind == Kind::Percent && !basis);
      };
      for (Item* it : batch) {
        const float v = contribution(*it, columns, false);
        if (v > 0) distribute_to_limit(v, tracks, it->first(columns), it->last(columns), max_content_max, basis);
      }
      flush_limit(tracks, false);
    }
  }

  for (Track& t : tracks) {
    if (t.limit == kInf) t.limit = t.base;
  }
}

float find_fr_size(const std::vector<Track>& tracks, std::size_t a, std::size_t b, float space) {
  if (space == 0) return 0;
  float fr = kInf;
  for (;;) {
    float used = 0, flex_sum = 0;
    for (std::size_t i = a; i < b; ++i) {
      const Track& t = tracks[i];
      if (t.is_flexible() && t.flex_factor() * fr >= t.base) {
        flex_sum += t.flex_factor();
      } else {
        used += t.base;
      }
    }
    const float previous = fr;
    fr = (space - used) / std::max(flex_sum, 1.0f);
    bool valid = true;
    for (std::size_t i = a; i < b; ++i) {
      const Track& t = tracks[i];
      if (t.is_flexible() && t.flex_factor() * fr < t.base && t.flex_factor() * previous >= t.base) {
        valid = false;
      }
    }
    if (valid) return fr;
  }
}

// 11.7 expand flexible tracks.
void GridLayout::expand_flexible(bool columns, AvailableSpace space) {
  std::vector<Track>& tracks = columns ? cols_ : rows_;
  bool any_flex = false;
  for (const Track& t : tracks) any_flex = any_flex || t.is_flexible();
  if (!any_flex) return;
  float fr = 0;
  if (space.is_definite()) {
    float used = 0;
    for (const Track& t : tracks) used += t.base;
    fr = space.value - used <= 0 ? 0.0f : find_fr_size(tracks, 0, tracks.size(), space.value);
  } else if (space.kind == AvailableSpace::Kind::MaxContent) {
    for (const Track& t : tracks) {
      if (!t.is_flexible()) continue;
      fr = std::max(fr, t.flex_factor() > 1 ? t.base / t.flex_factor() : t.base);
    }
    for (Item& it : items_) {
      if (!it.crosses_flex(columns)) continue;
      const float c = contribution(it, columns, false);
      fr = std::max(fr, find_fr_size(tracks, it.first(columns), it.last(columns), c));
    }
    float grid = 0;
    for (const Track& t : tracks) grid += t.is_flexible() ? std::max(t.base, t.flex_factor() * fr) : t.base;
    const float inset = columns ? content_inset_.left + content_inset_.right
                                : content_inset_.top + content_inset_.bottom;
    const OptF lo = osub(axis_of(min_size_, columns), inset);
    const OptF hi = osub(axis_of(max_size_, columns), inset);
    if (lo && grid < *lo) {
      fr = find_fr_size(tracks, 0, tracks.size(), *lo);
    } else if (hi && grid > *hi) {
      fr = find_fr_size(tracks, 0, tracks.size(), *hi);
    }
  }
  for (Track& t : tracks) {
    if (t.is_flexible()) t.base = std::max(t.base, t.flex_factor() * fr);
  }
}

void GridLayout::size_tracks(bool columns, bool first_pass) {
  std::vector<Track>& tracks = columns ? cols_ : rows_;
  std::vector<Track>& other = columns ? rows_ : cols_;
  const OptF basis = axis_of(inner_, columns);
  estimate_from_base_ = !(columns && first_pass);

  // 11.4 initialise track sizes
  for (Track& t : tracks) {
    t.base = definite(t.min, basis).value_or(0.0f);
    t.limit = definite(t.max, basis).value_or(kInf);
    if (t.limit < t.base) t.limit = t.base;
    t.planned_base = t.planned_limit = t.incurred = 0;
    t.infinitely_growable = false;
  }
  for (Track& t : tracks) {
    if (t.gutter && t.collapsed) t.base = t.limit = 0;
  }
  bool all_fixed = true;
  for (const Track& t : tracks) {
    all_fixed = all_fixed && t.base == t.limit && (t.gutter || definite(t.min, basis).has_value());
  }
  if (all_fixed) return;

  // Gutters of the other axis grow with distributed alignment.
  const Alignment other_align = columns ? align_content_ : justify_content_;
  const OptF other_inner = axis_of(inner_, !columns);
  float adjustment = 0;
  int inner_weight = 0, outer_weight = 0;
  switch (other_align.value) {
    case Align::SpaceBetween:
      inner_weight = 1;
      break;
    case Align::SpaceAround:
      inner_weight = 2;
      outer_weight = 1;
      break;
    case Align::SpaceEvenly:
      inner_weight = 1;
      outer_weight = 1;
      break;
    default:
      break;
  }
  if (inner_weight > 0 && other_inner && other.size() > 3) {
    OptF sum = 0.0f;
    for (const Track& t : other) {
      const OptF est = estimate_from_base_ ? OptF(t.base) : definite(t.max, other_inner);
      if (!est) {
        sum.reset();
        break;
      }
      *sum += *est;
    }
    const float free_space = sum ? std::max(0.0f, *other_inner - *sum) : 0.0f;
    const auto weighted = static_cast<float>(((other.size() - 3) / 2) * static_cast<std::size_t>(inner_weight) +
                                             2 * static_cast<std::size_t>(outer_weight));
    adjustment = free_space / weighted * static_cast<float>(inner_weight);
  }
  for (std::size_t k = 2; k + 1 < other.size(); k += 2) other[k].alignment_adjustment = adjustment;

  const AvailableSpace space = axis_of(available_grid_, columns);
  resolve_intrinsic(columns, space);

  // 11.6 maximise tracks
  {
    float used = 0;
    for (const Track& t : tracks) used += t.base;
    const float free_space = space.is_definite() ? space.value - used
                             : space.kind == AvailableSpace::Kind::MaxContent ? kInf
                                                                              : 0.0f;
    if (free_space == kInf) {
      for (Track& t : tracks) t.base = t.limit;
    } else if (free_space > 0) {
      distribute_up_to_limits(
          free_space, tracks, 0, tracks.size(), [](const Track&) { return true; },
          [](const Track&) { return 1.0f; }, [](const Track& t) { return t.base; },
          [&](const Track& t) { return fit_content_limited_growth(t, basis); });
      for (Track& t : tracks) {
        t.base += t.incurred;
        t.incurred = 0;
      }
    }
  }

  // The last two steps only grow into space the container itself has.
  AvailableSpace expansion = AvailableSpace::max_content();
  if (basis) {
    expansion = AvailableSpace::definite(*basis);
  } else if (space.kind == AvailableSpace::Kind::MinContent) {
    expansion = AvailableSpace::min_content();
  }
  expand_flexible(columns, expansion);

  // 11.8 stretch auto tracks
  const Alignment align = columns ? justify_content_ : align_content_;
  if (align.value == Align::Stretch) {
    int autos = 0;
    float used = 0;
    for (const Track& t : tracks) {
      autos += (!t.gutter && t.max.kind == Kind::Auto) ? 1 : 0;
      used += t.base;
    }
    if (autos > 0) {
      const float inset = columns ? content_inset_.left + content_inset_.right
                                  : content_inset_.top + content_inset_.bottom;
      float free_space = 0;
      if (expansion.is_definite()) {
        free_space = expansion.value - used;
      } else if (OptF lo = axis_of(min_size_, columns)) {
        free_space = *lo - inset - used;
      }
      if (free_space > 0) {
        for (Track& t : tracks) {
          if (!t.gutter && t.max.kind == Kind::Auto) t.base += free_space / static_cast<float>(autos);
        }
      }
    }
  }
}

void align_tracks(std::vector<Track>& tracks, float content_box, float origin, Alignment align) {
  float used = 0;
  for (const Track& t : tracks) used += t.base;
  const float free_space = content_box - used;
  std::size_t n = 0;
  for (std::size_t i = 1; i < tracks.size(); i += 2) n += tracks[i].collapsed ? 0 : 1;
  Align mode = align.value;
  bool safe = align.safe;
  if (n <= 1 || free_space <= 0) {
    if (mode == Align::Stretch || mode == Align::SpaceBetween) {
      mode = Align::Start;
      safe = true;
    } else if (mode == Align::SpaceAround || mode == Align::SpaceEvenly) {
      mode = Align::Center;
      safe = true;
    }
  }
  if (free_space <= 0 && safe) mode = Align::Start;
  const auto count = static_cast<float>(n);
  float total = origin;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    float offset = 0;
    if (i % 2 == 1) {
      if (i == 1) {
        switch (mode) {
          case Align::End:
          case Align::FlexEnd:
            offset = free_space;
            break;
          case Align::Center:
            offset = free_space / 2;
            break;
          case Align::SpaceAround:
            offset = free_space >= 0 ? free_space / count / 2 : free_space / 2;
            break;
          case Align::SpaceEvenly:
            offset = free_space >= 0 ? free_space / (count + 1) : free_space / 2;
            break;
          default:
            break;
        }
      } else {
        const float fs = std::max(free_space, 0.0f);
        switch (mode) {
          case Align::SpaceBetween:
            offset = fs / (count - 1);
            break;
          case Align::SpaceAround:
            offset = fs / count;
            break;
          case Align::SpaceEvenly:
            offset = fs / (count + 1);
            break;
          default:
            break;
        }
      }
    }
    tracks[i].offset = total + offset;
    total += offset + tracks[i].base;
  }
}

// Places an item in its area; returns its content size contribution.
FSize GridLayout::position_item(NodeId child, FRect area, bool absolute) {
  const Style& cs = t_.nodes[child].style;
  const FSize area_size{area.right - area.left, area.bottom - area.top};
  const OSize area_opt = to_opt(area_size);
  const Rect<OptF> inset{resolve(cs.inset.left, area_size.width), resolve(cs.inset.right, area_size.width),
                         resolve(cs.inset.top, area_size.height), resolve(cs.inset.bottom, area_size.height)};
  const FRect padding = resolve_or_zero(cs.padding, area_size.width);
  const FRect border = resolve_or_zero(cs.border, area_size.width);
  const FSize pb = sum_axes(padding + border);
  const OSize inherent = style_size(cs, area_opt, pb);
  OSize lo = omaxf(oor(oadd(resolve(cs.min_size, area_opt), box_sizing_adjustment(cs, pb)), to_opt(pb)), pb);
  lo = apply_aspect_ratio(lo, cs.aspect_ratio);
  const OSize hi = style_max_size(cs, area_opt, pb);

  const Alignment justify = cs.justify_self.value_or(justify_items_.value_or(
      Alignment{inherent.width ? Align::Start : Align::Stretch, false}));
  // A height keyword is no auto height: such an item is not stretched.
  const bool content_height = is_content_keyword(cs.size.height);
  const bool fixed_height = inherent.height || cs.aspect_ratio || content_height;
  const Alignment align = cs.align_self.value_or(
      align_items_.value_or(Alignment{fixed_height ? Align::Start : Align::Stretch, false}));

  const Rect<OptF> margin{resolve(cs.margin.left, area_size.width), resolve(cs.margin.right, area_size.width),
                          resolve(cs.margin.top, area_size.width), resolve(cs.margin.bottom, area_size.width)};
  const FSize area_inner{area_size.width - margin.left.value_or(0) - margin.right.value_or(0),
                         area_size.height - margin.top.value_or(0) - margin.bottom.value_or(0)};

  OptF width = inherent.width;
  if (is_intrinsic_keyword(cs.size.width)) {
    const float space = area_inner.width - (absolute ? inset.left.value_or(0) + inset.right.value_or(0) : 0.0f);
    width = t_.keyword_width(child, cs.size.width, std::max(space, 0.0f), area_opt);
  }
  if (!width) {
    if (absolute && inset.left && inset.right) {
      width = std::max(area_inner.width - *inset.left - *inset.right, 0.0f);
    } else if (!absolute && margin.left && margin.right && justify.value == Align::Stretch) {
      width = area_inner.width;
    }
  }
  OSize s = apply_aspect_ratio(OSize{width, inherent.height}, cs.aspect_ratio);
  if (!s.height) {
    if (absolute && inset.top && inset.bottom) {
      s.height = std::max(area_inner.height - *inset.top - *inset.bottom, 0.0f);
    } else if (!absolute && margin.top && margin.bottom && align.value == Align::Stretch) {
      s.height = area_inner.height;
    }
  }
  s = apply_aspect_ratio(s, cs.aspect_ratio);
  s = oclamp(s, lo, hi);

  // The item takes its margins off the space it is given; an absolutely
  // positioned one also gets no more than lies between its insets.
  const FSize between_insets{
      absolute ? area_size.width - inset.left.value_or(0) - inset.right.value_or(0) : area_size.width,
      absolute ? area_size.height - inset.top.value_or(0) - inset.bottom.value_or(0) : area_size.height};
  const ASize available{AvailableSpace::definite(std::max(between_insets.width, 0.0f)),
                        AvailableSpace::definite(std::max(between_insets.height, 0.0f))};
  auto measured = [&](bool width) {
    return t_.measure_axis(child, s, area_opt, available, SizingMode::InherentSize, width);
  };
  // The width is settled before the item is laid out, so that its children's
  // percentages resolve against it.
  if (!s.width && t_.settles_width_first(child)) s.width = fclamp(measured(true), lo.width, hi.width);
  if (!s.height && cs.size.height.unit == Length::Unit::Stretch) {
    const float fill = between_insets.height - margin.top.value_or(0) - margin.bottom.value_or(0);
    s.height = fclamp(std::max(fill, 0.0f), lo.height, hi.height);
  } else if (!s.height && content_height) {
    // In the block axis min-content, max-content and fit-content are all
    // the height of the content at the item's width.
    s.height = fclamp(measured(false), lo.height, hi.height);
  }
  const LayoutOutput out = t_.perform(child, s, area_opt, available, SizingMode::InherentSize);
  const FSize size = fclamp(unwrap_or(s, out.size), lo, hi);

  auto place = [&](float start, float end, Alignment a, float sz, OptF in_start, OptF in_end,
                   OptF m_start, OptF m_end, float& out_ms, float& out_me) {
    const float area_len = std::max(end - start, 0.0f);
    const float fixed_ms = m_start.value_or(0), fixed_me = m_end.value_or(0);
    const float raw_free = area_len - sz - fixed_ms - fixed_me;
    const float free_space = std::max(raw_free, 0.0f);
    const int autos = (m_start ? 0 : 1) + (m_end ? 0 : 1);
    const float auto_size = autos > 0 ? free_space / static_cast<float>(autos) : 0.0f;
    out_ms = m_start.value_or(auto_size);
    out_me = m_end.value_or(auto_size);
    Align mode = a.value;
    if (a.safe && raw_free < 0) mode = Align::Start;
    float offset;
    switch (mode) {
      case Align::End:
      case Align::FlexEnd:
        offset = area_len - sz - out_me;
        break;
      case Align::Center:
        offset = (area_len - sz + out_ms - out_me) / 2;
        break;
      default:
        offset = out_ms;
    }
    if (absolute && (in_start || in_end)) {
      absolute_margins(m_start, m_end, in_start && in_end,
                       area_len - in_start.value_or(0) - in_end.value_or(0) - sz - fixed_ms - fixed_me, out_ms,
                       out_me);
      offset = in_start ? *in_start + out_ms : area_len - *in_end - sz - out_me;
    }
    float pos = start + offset;
    if (!absolute) pos += in_start ? *in_start : (in_end ? -*in_end : 0.0f);
    return pos;
  };
  Layout l{};
  l.location.x = place(area.left, area.right, justify, size.width, inset.left, inset.right, margin.left,
                       margin.right, l.margin.left, l.margin.right);
  l.location.y = place(area.top, area.bottom, align, size.height, inset.top, inset.bottom, margin.top,
                       margin.bottom, l.margin.top, l.margin.bottom);
  l.size = size;
  l.content_size = out.content_size;
  l.scrollbar_size = scrollbar_gutter(cs);
  l.padding = padding;
  l.border = border;
  t_.set_layout(child, l);
  return content_size_contribution(l.location, size, out.content_size, cs.overflow);
}

LayoutOutput GridLayout::run() {
  const Style& s = t_.nodes[node_].style;
  const OptF pw = in_.parent_size.width;
  padding_ = resolve_or_zero(s.padding, pw);
  border_ = resolve_or_zero(s.border, pw);
  const FSize pb = sum_axes(padding_ + border_);
  min_size_ = style_min_size(s, in_.parent_size, pb);
  max_size_ = style_max_size(s, in_.parent_size, pb);
  OSize preferred{};
  if (in_.sizing_mode == SizingMode::InherentSize) preferred = style_size(s, in_.parent_size, pb);
  gutter_ = scrollbar_gutter(s);
  content_inset_ = padding_ + border_;
  content_inset_.right += gutter_.width;
  content_inset_.bottom += gutter_.height;
  const FSize inset = sum_axes(content_inset_);

  align_content_ = s.align_content.value_or(Alignment{Align::Stretch, false});
  justify_content_ = s.justify_content.value_or(Alignment{Align::Stretch, false});
  align_items_ = s.align_items;
  justify_items_ = s.justify_items;

  const OSize styled = oor(in_.known, preferred);
  auto constrained = [&](OptF v, AvailableSpace a, OptF lo, OptF hi, float pbv) {
    AvailableSpace r = v ? AvailableSpace::definite(*v) : a;
    r = aclamp(r, lo, hi);
    return amax(r, pbv);
  };
  const ASize constrained_space{
      constrained(styled.width, in_.available.width, min_size_.width, max_size_.width, pb.width),
      constrained(styled.height, in_.available.height, min_size_.height, max_size_.height, pb.height)};
  available_grid_ = {asub(constrained_space.width, inset.width), asub(constrained_space.height, inset.height)};
  const OSize outer = omaxf(oclamp(styled, min_size_, max_size_), pb);
  inner_ = osub(outer, inset);

  place_items();

  const float col_gap = resolve_or_zero(s.gap.width, inner_.width.value_or(0.0f));
  const float row_gap = resolve_or_zero(s.gap.height, inner_.height.value_or(0.0f));
  init_tracks(cols_, col_lines_, explicit_cols_, s.grid_template_columns, s.grid_auto_columns, col_gap);
  init_tracks(rows_, row_lines_, explicit_rows_, s.grid_template_rows, s.grid_auto_rows, row_gap);

  for (Item& it : items_) {
    it.col_start = static_cast<std::size_t>(2 * (it.col.start - col_lines_.start));
    it.col_end = static_cast<std::size_t>(2 * (it.col.end - col_lines_.start));
    it.row_start = static_cast<std::size_t>(2 * (it.row.start - row_lines_.start));
    it.row_end = static_cast<std::size_t>(2 * (it.row.end - row_lines_.start));
    auto scan = [](const std::vector<Track>& tracks, std::size_t a, std::size_t b, bool& flex, bool& intrinsic) {
      for (std::size_t i = a; i < b; ++i) {
        const Track& t = tracks[i];
        flex = flex || t.is_flexible();
        intrinsic = intrinsic || !definite(t.min, std::nullopt) || !definite(t.max, std::nullopt);
      }
    };
    scan(cols_, it.col_start + 1, it.col_end, it.crosses_flex_col, it.crosses_intrinsic_col);
    scan(rows_, it.row_start + 1, it.row_end, it.crosses_flex_row, it.crosses_intrinsic_row);
  }

  auto sum_base = [](const std::vector<Track>& tracks) {
    float v = 0;
    for (const Track& t : tracks) v += t.base;
    return v;
  };

  size_tracks(true, true);
  const float initial_cols = sum_base(cols_);
  if (!inner_.width) inner_.width = initial_cols;
  for (Item& it : items_) it.available_cache.reset();
  size_tracks(false, false);
  const float initial_rows = sum_base(rows_);
  if (!inner_.height) inner_.height = initial_rows;

  const FSize container{
      std::max(fclamp(styled.width.value_or(initial_cols + inset.width), min_size_.width, max_size_.width), pb.width),
      std::max(fclamp(styled.height.value_or(initial_rows + inset.height), min_size_.height, max_size_.height),
               pb.height)};
  const FSize content_box{std::max(0.0f, container.width - inset.width),
                          std::max(0.0f, container.height - inset.height)};
  if (in_.run_mode == RunMode::ComputeSize) return {container, {}};

  // Percentage tracks of an intrinsically sized grid resolve against the
  // size the grid got.
  if (!available_grid_.width.is_definite()) {
    for (Track& t : cols_) t.base = fclamp(t.base, t.min.kind == Kind::Percent ? definite(t.min, content_box.width) : OptF{},
                                         t.max.kind == Kind::Percent ? definite(t.max, content_box.width) : OptF{});
  }
  if (!available_grid_.height.is_definite()) {
    for (Track& t : rows_) t.base = fclamp(t.base, t.min.kind == Kind::Percent ? definite(t.min, content_box.height) : OptF{},
                                         t.max.kind == Kind::Percent ? definite(t.max, content_box.height) : OptF{});
  }

  // Percentage gaps of an intrinsically sized grid resolve against the size
  // it got; the tracks are then sized again around them.
  auto regap = [](std::vector<Track>& tracks, const Length& gap, float basis) {
    if (gap.unit != Length::Unit::Percent) return false;
    for (Track& t : tracks) {
      if (t.gutter && !t.collapsed) t.min = t.max = TrackBreadth::px(gap.value * basis);
    }
    return true;
  };
  const bool regap_cols = !outer.width && regap(cols_, s.gap.width, content_box.width);
  const bool regap_rows = !outer.height && regap(rows_, s.gap.height, content_box.height);

  // Rerun column sizing once if percentages or item contributions changed.
  bool has_percent_col = regap_cols;
  for (const Track& t : cols_) has_percent_col = has_percent_col || uses_percentage(t);
  bool rerun_cols = regap_cols || (!in_.available.width.is_definite() && has_percent_col);
  if (!rerun_cols) {
    for (Item& it : items_) {
      if (!it.crosses_intrinsic_col) continue;
      auto before = it.min_content_cache[0];
      if (!before) {
        // Not needed by the first pass: measure it as that pass saw the rows.
        estimate_from_base_ = false;
        it.available_cache.reset();
        before = contribution(it, true, true);
      }
      estimate_from_base_ = true;
      it.available_cache.reset();
      it.min_content_cache[0].reset();
      const float now = contribution(it, true, true);
      it.max_content_cache[0].reset();
      it.minimum_cache[0].reset();
      it.available_cache.reset();
      if (!before || *before != now) rerun_cols = true;
    }
  } else {
    for (Item& it : items_) it.clear_caches(true);
  }
  if (rerun_cols || regap_rows) {
    for (Item& it : items_) it.clear_caches(true);
    size_tracks(true, false);
    bool has_percent_row = regap_rows;
    for (const Track& t : rows_) has_percent_row = has_percent_row || uses_percentage(t);
    bool rerun_rows = regap_rows || (!in_.available.height.is_definite() && has_percent_row);
    if (!rerun_rows) {
      for (Item& it : items_) {
        if (!it.crosses_intrinsic_row) continue;
        it.available_cache.reset();
        const auto before = it.min_content_cache[1];
        it.min_content_cache[1].reset();
        const float now = contribution(it, false, true);
        it.max_content_cache[1].reset();
        it.minimum_cache[1].reset();
        it.available_cache.reset();
        if (!before || *before != now) rerun_rows = true;
      }
    }
    if (rerun_rows) {
      for (Item& it : items_) it.clear_caches(false);
      size_tracks(false, false);
    }
  }

  align_tracks(cols_, content_box.width, padding_.left + border_.left, justify_content_);
  align_tracks(rows_, content_box.height, padding_.top + border_.top, align_content_);

  FSize content{};
  std::sort(items_.begin(), items_.end(),
            [](const Item& a, const Item& b) { return a.source_order < b.source_order; });
  for (const Item& it : items_) {
    const FRect area{cols_[it.col_start + 1].offset, cols_[it.col_end].offset, rows_[it.row_start + 1].offset,
                     rows_[it.row_end].offset};
    content = fmax(content, position_item(it.node, area, false));
  }

  for (NodeId child : t_.nodes[node_].children) {
    const Style& cs = t_.nodes[child].style;
    if (cs.display == Display::None) {
      t_.hide(child);
      continue;
    }
    if (cs.position != Position::Absolute) continue;
    // The containing block is the area between the given lines; a line
    // outside the grid or auto stands for the padding edge.
    auto abs_lines = [](const GridPlacement& p, int explicit_count) {
      auto line_of = [&](const GridLine& l) -> std::optional<int> {
        if (l.kind != GridLine::Kind::Line || l.value == 0) return std::nullopt;
        return l.value > 0 ? l.value - 1 : explicit_count + 1 + l.value;
      };
      std::optional<int> a = line_of(p.start), b = line_of(p.end);
      if (a && !b && p.end.kind == GridLine::Kind::Span) b = *a + std::max(1, p.end.value);
      if (b && !a && p.start.kind == GridLine::Kind::Span) a = *b - std::max(1, p.start.value);
      if (a && b && *a > *b) std::swap(a, b);
      return std::pair{a, b};
    };
    // A start line begins where the track after it begins (past the gap and
    // any alignment space); an end line where the track before it ends.
    auto offset_of = [](const std::vector<Track>& tracks, Span lines, std::optional<int> line,
                        bool start) -> OptF {
      if (!line || *line < lines.start || *line > lines.end) return std::nullopt;
      const auto k = static_cast<std::size_t>(2 * (*line - lines.start));
      if (start) return k + 1 < tracks.size() ? tracks[k + 1].offset : tracks[k].offset + tracks[k].base;
      return tracks[k].offset;
    };
    const auto [cs_, ce_] = abs_lines(cs.grid_column, explicit_cols_);
    const auto [rs_, re_] = abs_lines(cs.grid_row, explicit_rows_);
    const FRect area{offset_of(cols_, col_lines_, cs_, true).value_or(border_.left),
                     offset_of(cols_, col_lines_, ce_, false).value_or(container.width - border_.right - gutter_.width),
                     offset_of(rows_, row_lines_, rs_, true).value_or(border_.top),
                     offset_of(rows_, row_lines_, re_, false).value_or(container.height - border_.bottom - gutter_.height)};
    content = fmax(content, position_item(child, area, true));
  }
  return {container, content};
}

}  // namespace

LayoutOutput compute_grid(Tree::Impl& t, NodeId node, const LayoutInput& in) {
  return GridLayout(t, node, in).run();
}

}  // namespace flexgrid::detail
