// The node tree, the layout cache, leaves, the root and rounding.
#include <cassert>
#include <cmath>

#include "engine.hpp"

namespace flexgrid {

using namespace detail;

std::vector<TrackSize> repeat(int count, std::span<const TrackSize> tracks) {
  std::vector<TrackSize> out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), tracks.begin(), tracks.end());
  return out;
}

namespace detail {

bool is_scroll_container(const Style& s) {
  auto scrolls = [](Overflow o) { return o == Overflow::Hidden || o == Overflow::Scroll; };
  return scrolls(s.overflow.x) || scrolls(s.overflow.y);
}

FSize content_size_contribution(Point<float> location, FSize size, FSize content,
                                Point<Overflow> overflow) {
  const FSize contribution{
      overflow.x == Overflow::Visible ? std::max(size.width, content.width) : size.width,
      overflow.y == Overflow::Visible ? std::max(size.height, content.height) : size.height};
  if (contribution.width > 0 && contribution.height > 0) {
    return {location.x + contribution.width, location.y + contribution.height};
  }
  return {};
}

namespace {
OSize sized(const Style& s, const Size<Length>& value, OSize basis, FSize pb) {
  const OSize resolved = apply_aspect_ratio(resolve(value, basis), s.aspect_ratio);
  return oadd(resolved, box_sizing_adjustment(s, pb));
}
}  // namespace

// Min and max sizes pass through the aspect ratio only into an axis whose
// preferred size is not definite: two fixed sizes ignore the ratio.
OSize transferred(const Style& s, const Size<Length>& value, OSize basis, FSize pb) {
  if (!s.aspect_ratio) return oadd(resolve(value, basis), box_sizing_adjustment(s, pb));
  OSize out = sized(s, value, basis, pb);
  const OSize preferred = resolve(s.size, basis);
  const OSize own = oadd(resolve(value, basis), box_sizing_adjustment(s, pb));
  if (preferred.width) out.width = own.width;
  if (preferred.height) out.height = own.height;
  return out;
}

OSize style_size(const Style& s, OSize basis, FSize pb) { return sized(s, s.size, basis, pb); }
OSize style_min_size(const Style& s, OSize basis, FSize pb) {
  return transferred(s, s.min_size, basis, pb);
}
OSize style_max_size(const Style& s, OSize basis, FSize pb) {
  return transferred(s, s.max_size, basis, pb);
}

LayoutOutput compute_leaf(Tree::Impl& t, NodeId node, const LayoutInput& in) {
  const Style& s = t.nodes[node].style;
  const FRect margin = resolve_or_zero(s.margin, in.parent_size.width);
  const FRect padding = resolve_or_zero(s.padding, in.parent_size.width);
  const FRect border = resolve_or_zero(s.border, in.parent_size.width);
  const FSize pb = sum_axes(padding + border);
  const FSize inset = pb + scrollbar_gutter(s);

  OSize node_size = in.known, node_min, node_max;
  if (in.sizing_mode == SizingMode::InherentSize && !t.nodes[node].sizeless) {
    node_size = oor(in.known, style_size(s, in.parent_size, pb));
    node_min = style_min_size(s, in.parent_size, pb);
    node_max = style_max_size(s, in.parent_size, pb);
  }

  if (node_size.width && node_size.height) {
    FSize size = fclamp(FSize{*node_size.width, *node_size.height}, node_min, node_max);
    return {fmax(size, pb), {}};
  }

  auto axis_space = [&](OptF known, AvailableSpace avail, float margin_sum, OptF size, OptF lo,
                        OptF hi, float inset_sum) {
    AvailableSpace a = known ? AvailableSpace::definite(*known) : asub(avail, margin_sum);
    a = aset(a, known);
    a = aset(a, size);
    if (a.is_definite()) a = AvailableSpace::definite(fclamp(a.value, lo, hi) - inset_sum);
    return a;
  };
  const ASize available{
      axis_space(in.known.width, in.available.width, margin.left + margin.right, node_size.width,
                 node_min.width, node_max.width, inset.width),
      axis_space(in.known.height, in.available.height, margin.top + margin.bottom,
                 node_size.height, node_min.height, node_max.height, inset.height)};

  FSize measured{};
  if (t.measure) {
    const OSize known = oor(in.known, node_size);
    const OSize content_known{osub(known.width, inset.width), osub(known.height, inset.height)};
    measured = t.measure(MeasureInput{node, t.nodes[node].payload, s,
                                      {omaxf(content_known.width, 0.0f),
                                       omaxf(content_known.height, 0.0f)},
                                      available});
  }
  FSize clamped = fclamp(unwrap_or(oor(in.known, node_size), measured + inset), node_min, node_max);
  const OSize fixed = oor(in.known, node_size);
  if (s.aspect_ratio && !fixed.height) {
    clamped.height = std::max(clamped.height, clamped.width / *s.aspect_ratio);
  } else if (s.aspect_ratio && !fixed.width) {
    // A fixed height alone (a stretched cross size, say) gives the width.
    clamped.width = fclamp(*fixed.height * *s.aspect_ratio, node_min.width, node_max.width);
  }
  return {fmax(clamped, pb), measured + sum_axes(padding)};
}

}  // namespace detail

OptF Tree::Impl::keyword_width(NodeId node, const Length& width, OptF space, OSize parent_size) {
  auto content = [&](AvailableSpace a) {
    return measure_axis(node, {}, parent_size, {a, AvailableSpace::max_content()},
                        SizingMode::ContentSize, true);
  };
  switch (width.unit) {
    case Length::Unit::MinContent:
      return content(AvailableSpace::min_content());
    case Length::Unit::MaxContent:
      return content(AvailableSpace::max_content());
    case Length::Unit::FitContent: {
      const float max = content(AvailableSpace::max_content());
      if (!space) return max;
      return std::min(max, std::max(content(AvailableSpace::min_content()), *space));
    }
    case Length::Unit::Stretch:
      return space;
    default:
      return std::nullopt;
  }
}

void Tree::Impl::hide(NodeId node) {
  unrounded[node] = Layout{};
  caches[node].clear();
  for (NodeId c : nodes[node].children) hide(c);
}

namespace {

// A cached result answers a query when, in each axis, the query fixes the
// size the entry was computed with or produced, or leaves it free in the
// same available space. Percentages resolve against the parent's size,
// which is the same within a pass; a new pass starts from a dirty root.
// An entry that produced one axis only answers queries for that axis.
bool answers(const CacheEntry& e, const LayoutInput& q) {
  if (e.input.sizing_mode != q.sizing_mode || e.input.percent_indefinite != q.percent_indefinite) {
    return false;
  }
  if (e.input.axis != RequestedAxis::Both && e.input.axis != q.axis) return false;
  const bool has_w = e.input.axis != RequestedAxis::Height;
  const bool has_h = e.input.axis != RequestedAxis::Width;
  auto axis = [](OptF ek, OptF qk, bool produced_known, float produced, AvailableSpace ea,
                 AvailableSpace qa) {
    if (qk) return ek ? *ek == *qk : (produced_known && *qk == produced);
    return !ek && ea == qa;
  };
  return axis(e.input.known.width, q.known.width, has_w, e.output.size.width,
              e.input.available.width, q.available.width) &&
         axis(e.input.known.height, q.known.height, has_h, e.output.size.height,
              e.input.available.height, q.available.height);
}

}  // namespace

LayoutOutput Tree::Impl::compute(NodeId node, const LayoutInput& query) {
  NodeData& n = nodes[node];
  // Without size styles of its own a node sizes the same in either mode;
  // one mode for both lets the cache answer twice as often.
  LayoutInput in = query;
  if (in.sizing_mode == SizingMode::InherentSize && n.sizeless) in.sizing_mode = SizingMode::ContentSize;
  // Heights follow from widths except in wrapping flex containers and grids:
  // without those below it a node gets no min-content height constraint.
  if (!n.min_height_matters && in.available.height.kind == AvailableSpace::Kind::MinContent) {
    in.available.height = AvailableSpace::max_content();
  }
  // Intrinsic widths do not depend on the space available in height.
  if (in.run_mode == RunMode::ComputeSize && in.axis == RequestedAxis::Width && !in.known.width &&
      !in.known.height && !in.available.width.is_definite()) {
    in.available.height = AvailableSpace::max_content();
  }
  NodeCache& cache = caches[node];
  if (cache.final_layout && cache.final_layout->input.parent_size == in.parent_size) {
    if (cache.final_layout->input == in) return cache.final_layout->output;
    if (in.run_mode == RunMode::ComputeSize && answers(*cache.final_layout, in)) {
      return cache.final_layout->output;
    }
  }
  if (in.run_mode == RunMode::ComputeSize) {
    for (const CacheEntry& e : cache.measures) {
      if (answers(e, in)) return e.output;
    }
  }

  LayoutOutput out;
  const Style& s = n.style;
  if (s.display == Display::None) {
    for (NodeId c : n.children) hide(c);
    out = {};
  } else if (n.children.empty()) {
    out = compute_leaf(*this, node, in);
  } else if (s.display == Display::Grid) {
    out = compute_grid(*this, node, in);
  } else {
    out = compute_flexbox(*this, node, in);
  }

  NodeCache& c = caches[node];
  if (in.run_mode == RunMode::PerformLayout) {
    c.final_layout = CacheEntry{in, out};
  } else {
    // Only flex containers stop early when one axis is asked for.
    LayoutInput key = in;
    if (n.children.empty() || s.display != Display::Flex) key.axis = RequestedAxis::Both;
    if (c.measures.size() < NodeCache::kSlots) {
      c.measures.push_back(CacheEntry{key, out});
    } else {
      c.measures[c.next_slot] = CacheEntry{key, out};
      c.next_slot = static_cast<std::uint8_t>((c.next_slot + 1) % NodeCache::kSlots);
    }
  }
  nodes[node].dirty = false;
  return out;
}

namespace {

// JavaScript's Math.round: halves go towards +infinity.
float round_half_up(float v) { return std::floor(v + 0.5f); }

void round_layout(Tree::Impl& t, NodeId node, float cum_x, float cum_y) {
  const NodeData& n = t.nodes[node];
  const Layout& u = t.unrounded[node];
  Layout& r = t.rounded[node];
  r = u;
  cum_x += u.location.x;
  cum_y += u.location.y;
  r.location = {round_half_up(u.location.x), round_half_up(u.location.y)};
  auto span = [](float start, float length) {
    return round_half_up(start + length) - round_half_up(start);
  };
  r.size = {span(cum_x, u.size.width), span(cum_y, u.size.height)};
  r.content_size = {span(cum_x, u.content_size.width), span(cum_y, u.content_size.height)};
  r.scrollbar_size = {round_half_up(u.scrollbar_size.width),
                      round_half_up(u.scrollbar_size.height)};
  auto edges = [&](const FRect& e) {
    return FRect{span(cum_x, e.left), span(cum_x + u.size.width - e.right, e.right),
                 span(cum_y, e.top), span(cum_y + u.size.height - e.bottom, e.bottom)};
  };
  r.border = edges(u.border);
  r.padding = edges(u.padding);
  for (NodeId c : n.children) round_layout(t, c, cum_x, cum_y);
}

}  // namespace

Tree::Tree() : impl_(std::make_unique<Impl>()) {}
Tree::~Tree() = default;
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;

namespace {
bool has_no_size_styles(const Style& s) {
  auto is_auto = [](const Size<Length>& v) { return v.width.is_auto() && v.height.is_auto(); };
  return is_auto(s.size) && is_auto(s.min_size) && is_auto(s.max_size) && !s.aspect_ratio;
}
}  // namespace

NodeId Tree::new_leaf(Style style, std::any payload) {
  const auto id = static_cast<NodeId>(impl_->nodes.size());
  impl_->nodes.emplace_back();
  impl_->caches.emplace_back();
  impl_->unrounded.emplace_back();
  impl_->rounded.emplace_back();
  impl_->nodes.back().sizeless = has_no_size_styles(style);
  impl_->nodes.back().style = std::move(style);
  impl_->nodes.back().payload = std::move(payload);
  return id;
}

NodeId Tree::new_node(Style style, std::span<const NodeId> children) {
  const NodeId id = new_leaf(std::move(style));
  set_children(id, children);
  return id;
}

void Tree::add_child(NodeId parent, NodeId child) {
  assert(impl_->nodes[child].parent == kNoNode);
  impl_->nodes[parent].children.push_back(child);
  impl_->nodes[child].parent = parent;
  mark_dirty(parent);
}

void Tree::set_children(NodeId parent, std::span<const NodeId> children) {
  for (NodeId old : impl_->nodes[parent].children) impl_->nodes[old].parent = kNoNode;
  impl_->nodes[parent].children.assign(children.begin(), children.end());
  for (NodeId c : children) impl_->nodes[c].parent = parent;
  mark_dirty(parent);
}

std::span<const NodeId> Tree::children(NodeId node) const { return impl_->nodes[node].children; }

std::optional<NodeId> Tree::parent(NodeId node) const {
  const NodeId p = impl_->nodes[node].parent;
  return p == kNoNode ? std::nullopt : std::optional<NodeId>(p);
}

std::size_t Tree::node_count() const { return impl_->nodes.size(); }

const Style& Tree::style(NodeId node) const { return impl_->nodes[node].style; }

void Tree::set_style(NodeId node, Style style) {
  impl_->nodes[node].sizeless = has_no_size_styles(style);
  impl_->nodes[node].style = std::move(style);
  mark_dirty(node);
}

const std::any& Tree::payload(NodeId node) const { return impl_->nodes[node].payload; }

void Tree::set_payload(NodeId node, std::any payload) {
  impl_->nodes[node].payload = std::move(payload);
  mark_dirty(node);
}

void Tree::mark_dirty(NodeId node) {
  for (NodeId n = node; n != kNoNode; n = impl_->nodes[n].parent) {
    impl_->caches[n].clear();
    impl_->nodes[n].dirty = true;
  }
}

bool Tree::dirty(NodeId node) const { return impl_->nodes[node].dirty; }

void Tree::set_measure(MeasureFunction measure) {
  impl_->measure = std::move(measure);
  for (auto& c : impl_->caches) c.clear();
  for (auto& n : impl_->nodes) n.dirty = true;
}

void Tree::set_rounding(bool on) { impl_->rounding = on; }

namespace {
bool mark_min_height_matters(Tree::Impl& t, NodeId node) {
  NodeData& n = t.nodes[node];
  bool matters = !n.children.empty() && n.style.display != Display::None &&
                 (n.style.display == Display::Grid || n.style.flex_wrap == FlexWrap::Wrap);
  for (NodeId c : n.children) matters = mark_min_height_matters(t, c) || matters;
  n.min_height_matters = matters;
  return matters;
}
}  // namespace

void Tree::compute_layout(NodeId root, Size<AvailableSpace> available) {
  Impl& t = *impl_;
  mark_min_height_matters(t, root);
  const OSize parent_size{as_opt(available.width), as_opt(available.height)};
  // The root is sized like an absolutely positioned box: its width is
  // settled first, so that its children's percentages resolve against it.
  OSize known{};
  if (t.settles_width_first(root) && !resolve(t.nodes[root].style.size.width, parent_size.width)) {
    known.width = t.measure_axis(root, {}, parent_size, available, SizingMode::InherentSize, true);
  }
  const LayoutOutput out = t.perform(root, known, parent_size, available, SizingMode::InherentSize);
  const Style& s = t.nodes[root].style;
  Layout& l = t.unrounded[root];
  l = Layout{};
  l.size = out.size;
  l.content_size = out.content_size;
  l.padding = resolve_or_zero(s.padding, parent_size.width);
  l.border = resolve_or_zero(s.border, parent_size.width);
  l.margin = resolve_or_zero(s.margin, parent_size.width);
  l.scrollbar_size = scrollbar_gutter(s);
  if (t.rounding) round_layout(t, root, 0, 0);
}

const Layout& Tree::layout(NodeId node) const {
  return impl_->rounding ? impl_->rounded[node] : impl_->unrounded[node];
}

const Layout& Tree::unrounded_layout(NodeId node) const { return impl_->unrounded[node]; }

}  // namespace flexgrid
