// Node styles in flexgrid's terms, lengths resolved for a target.
#include <algorithm>

#include "surface.hpp"

namespace ui {

std::vector<GridTrack> repeat(int count, std::initializer_list<GridTrack> tracks) {
  std::vector<GridTrack> out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), tracks.begin(), tracks.end());
  return out;
}

namespace detail {

flexgrid::Length length(Val v, const Context& c) {
  using L = flexgrid::Length;
  switch (v.unit) {
    case Val::Unit::Auto: return L::auto_();
    case Val::Unit::Px: return L::px(v.value * c.scale);
    case Val::Unit::Percent: return L::percent(v.value / 100.0f);
    case Val::Unit::Vw: return L::px(v.value / 100.0f * c.viewport.x);
    case Val::Unit::Vh: return L::px(v.value / 100.0f * c.viewport.y);
    case Val::Unit::VMin: return L::px(v.value / 100.0f * std::min(c.viewport.x, c.viewport.y));
    case Val::Unit::VMax: return L::px(v.value / 100.0f * std::max(c.viewport.x, c.viewport.y));
    case Val::Unit::Rem: return L::px(v.value * c.rem * c.scale);
  }
  return L::auto_();
}

float resolve(Val v, float base, const Context& c) {
  const flexgrid::Length l = length(v, c);
  switch (l.unit) {
    case flexgrid::Length::Unit::Px: return l.value;
    case flexgrid::Length::Unit::Percent: return l.value * base;
    default: return 0;
  }
}

namespace {

flexgrid::Rect<flexgrid::Length> rect(const UiRect& r, const Context& c) {
  return {length(r.left, c), length(r.right, c), length(r.top, c), length(r.bottom, c)};
}

std::optional<flexgrid::Alignment> align(std::optional<Align> a) {
  if (!a) return std::nullopt;
  return flexgrid::Alignment{*a, false};
}

flexgrid::TrackBreadth breadth(const TrackBreadth& b, const Context& c) {
  using B = flexgrid::TrackBreadth;
  switch (b.kind) {
    case TrackBreadth::Kind::Length: {
      const flexgrid::Length l = length(b.length, c);
      if (l.unit == flexgrid::Length::Unit::Percent) return B::percent(l.value);
      if (l.unit == flexgrid::Length::Unit::Px) return B::px(l.value);
      return B::auto_();
    }
    case TrackBreadth::Kind::Fr: return B::fr(b.fr);
    case TrackBreadth::Kind::Auto: return B::auto_();
    case TrackBreadth::Kind::MinContent: return B::min_content();
    case TrackBreadth::Kind::MaxContent: return B::max_content();
    case TrackBreadth::Kind::FitContent: {
      const flexgrid::Length l = length(b.length, c);
      const bool percent = l.unit == flexgrid::Length::Unit::Percent;
      return {B::Kind::FitContent, l.unit == flexgrid::Length::Unit::Auto ? 0.0f : l.value, percent};
    }
  }
  return B::auto_();
}

std::vector<flexgrid::TrackSize> tracks(const std::vector<GridTrack>& in, const Context& c) {
  std::vector<flexgrid::TrackSize> out;
  out.reserve(in.size());
  for (const GridTrack& t : in) out.push_back({breadth(t.min, c), breadth(t.max, c)});
  return out;
}

}  // namespace

flexgrid::Style style_of(const Node& n, const Context& c) {
  flexgrid::Style s;
  s.display = n.display;
  s.position = n.position_type;
  s.box_sizing = n.box_sizing;
  s.overflow = {n.overflow.x, n.overflow.y};
  s.scrollbar_width = n.scrollbar_width * c.scale;
  s.inset = {length(n.left, c), length(n.right, c), length(n.top, c), length(n.bottom, c)};
  s.size = {length(n.width, c), length(n.height, c)};
  s.min_size = {length(n.min_width, c), length(n.min_height, c)};
  s.max_size = {length(n.max_width, c), length(n.max_height, c)};
  s.aspect_ratio = n.aspect_ratio;
  s.margin = rect(n.margin, c);
  s.padding = rect(n.padding, c);
  s.border = rect(n.border, c);
  s.gap = {length(n.column_gap, c), length(n.row_gap, c)};
  s.align_items = align(n.align_items);
  s.align_self = align(n.align_self);
  s.justify_items = align(n.justify_items);
  s.justify_self = align(n.justify_self);
  s.align_content = align(n.align_content);
  s.justify_content = align(n.justify_content);
  s.flex_direction = n.flex_direction;
  s.flex_wrap = n.flex_wrap;
  s.flex_basis = length(n.flex_basis, c);
  s.flex_grow = n.flex_grow;
  s.flex_shrink = n.flex_shrink;
  s.grid_template_rows = tracks(n.grid_template_rows, c);
  s.grid_template_columns = tracks(n.grid_template_columns, c);
  s.grid_auto_rows = tracks(n.grid_auto_rows, c);
  s.grid_auto_columns = tracks(n.grid_auto_columns, c);
  s.grid_auto_flow = n.grid_auto_flow;
  s.grid_row = n.grid_row;
  s.grid_column = n.grid_column;
  return s;
}

bool uses_viewport(const Node& n) {
  auto v = [](const Val& x) {
    return x.unit == Val::Unit::Vw || x.unit == Val::Unit::Vh || x.unit == Val::Unit::VMin || x.unit == Val::Unit::VMax;
  };
  auto r = [&](const UiRect& x) { return v(x.left) || v(x.right) || v(x.top) || v(x.bottom); };
  auto t = [&](const std::vector<GridTrack>& tracks) {
    return std::any_of(tracks.begin(), tracks.end(), [&](const GridTrack& g) { return v(g.min.length) || v(g.max.length); });
  };
  return v(n.left) || v(n.right) || v(n.top) || v(n.bottom) || v(n.width) || v(n.height) || v(n.min_width) ||
         v(n.min_height) || v(n.max_width) || v(n.max_height) || v(n.flex_basis) || v(n.row_gap) || v(n.column_gap) ||
         r(n.margin) || r(n.padding) || r(n.border) || t(n.grid_template_rows) || t(n.grid_template_columns) ||
         t(n.grid_auto_rows) || t(n.grid_auto_columns);
}

UiSurface::UiSurface() {
  tree.set_measure([](const flexgrid::MeasureInput& in) -> flexgrid::Size<float> {
    const auto* m = std::any_cast<std::shared_ptr<const MeasureFn>>(&in.payload);
    if (!m || !*m || !**m) return {0, 0};
    return (**m)(in.known_dimensions, in.available_space);
  });
}

flexgrid::NodeId UiSurface::acquire() {
  if (free.empty()) return tree.new_leaf({});
  const flexgrid::NodeId id = free.back();
  free.pop_back();
  return id;
}

void UiSurface::release(flexgrid::NodeId id) {
  tree.set_children(id, {});
  tree.set_payload(id, {});
  tree.set_style(id, {});
  free.push_back(id);
}

}  // namespace detail
}  // namespace ui
