// Flex layout: CSS Flexible Box Layout, section 9 (the flex layout
// algorithm), step numbers as there.
#include "engine.hpp"

namespace flexgrid::detail {

namespace {

// Axis access: the main axis is horizontal for rows.
template <class T>
T& main_of(Size<T>& s, bool row) { return row ? s.width : s.height; }
template <class T>
T& cross_of(Size<T>& s, bool row) { return row ? s.height : s.width; }
template <class T>
const T& main_of(const Size<T>& s, bool row) { return row ? s.width : s.height; }
template <class T>
const T& cross_of(const Size<T>& s, bool row) { return row ? s.height : s.width; }
inline float main_start(const FRect& r, bool row) { return row ? r.left : r.top; }
inline float main_end(const FRect& r, bool row) { return row ? r.right : r.bottom; }
inline float cross_start(const FRect& r, bool row) { return row ? r.top : r.left; }
inline float cross_end(const FRect& r, bool row) { return row ? r.bottom : r.right; }
inline float main_sum(const FRect& r, bool row) { return row ? r.left + r.right : r.top + r.bottom; }
inline float cross_sum(const FRect& r, bool row) { return row ? r.top + r.bottom : r.left + r.right; }
template <class T>
Size<T> with_main(Size<T> s, bool row, T v) {
  main_of(s, row) = v;
  return s;
}
template <class T>
Size<T> with_cross(Size<T> s, bool row, T v) {
  cross_of(s, row) = v;
  return s;
}
template <class T>
Size<T> from_main_cross(bool row, T m, T c) {
  return row ? Size<T>{m, c} : Size<T>{c, m};
}

float sum_gaps(float gap, std::size_t n) { return n <= 1 ? 0.0f : gap * static_cast<float>(n - 1); }

struct Item {
  NodeId node;
  OSize size, min_size, max_size;
  Rect<OptF> inset;
  FRect margin, padding, border;
  Rect<bool> margin_auto;
  Alignment align_self;
  Point<Overflow> overflow;
  float scrollbar_width;
  float flex_grow, flex_shrink;

  float flex_basis = 0, inner_flex_basis = 0, violation = 0;
  bool basis_definite = false;
  bool frozen = false;
  float resolved_min_main = 0;
  // The min-content size is measured only when needed: never above a
  // max-content flex basis, it matters only when items shrink.
  bool min_pending = false;
  OSize min_known, min_parent;
  AvailableSpace min_cross;
  FSize hypo_inner, hypo_outer, target, outer_target;
  float content_flex_fraction = 0;
  float offset_main = 0, offset_cross = 0;
};

struct Line {
  std::size_t begin, end;
  float cross_size = 0, offset_cross = 0;
  std::size_t count() const { return end - begin; }
};

struct Constants {
  bool row, wrap;
  OSize min_size, max_size;
  FRect margin, border, padding, content_inset;
  FSize gutter, gap;
  Alignment align_items, align_content;
  std::optional<Alignment> justify_content;
  OSize node_outer, node_inner;
  OSize percent_basis;  // node_inner as the children's percentages see it
  bool main_was_definite;
  FSize container, inner_container;
};

bool is_stretch(const Item& i) { return i.align_self.value == Align::Stretch; }

// CSS Box Alignment fallbacks for distributed values and for safe alignment.
Align alignment_fallback(float free_space, std::size_t n, Alignment a) {
  Align mode = a.value;
  bool safe = a.safe;
  if (n <= 1 || free_space <= 0) {
    switch (mode) {
      case Align::Stretch:
      case Align::SpaceBetween:
        mode = Align::FlexStart;
        safe = true;
        break;
      case Align::SpaceAround:
      case Align::SpaceEvenly:
        mode = Align::Center;
        safe = true;
        break;
      default:
        break;
    }
  }
  if (free_space <= 0 && safe) mode = Align::Start;
  return mode;
}

float alignment_offset(float free_space, std::size_t n, float gap, Align mode, bool first) {
  const float count = static_cast<float>(n);
  if (first) {
    switch (mode) {
      case Align::End:
      case Align::FlexEnd:
        return free_space;
      case Align::Center:
        return free_space / 2;
      case Align::SpaceAround:
        return free_space >= 0 ? free_space / count / 2 : free_space / 2;
      case Align::SpaceEvenly:
        return free_space >= 0 ? free_space / (count + 1) : free_space / 2;
      default:
        return 0;
    }
  }
  const float fs = std::max(free_space, 0.0f);
  switch (mode) {
    case Align::SpaceBetween:
      return gap + fs / (count - 1);
    case Align::SpaceAround:
      return gap + fs / count;
    case Align::SpaceEvenly:
      return gap + fs / (count + 1);
    default:
      return gap;
  }
}

class FlexLayout {
 public:
  FlexLayout(Tree::Impl& t, NodeId node, const LayoutInput& in) : t_(t), node_(node), in_(in) {}

  LayoutOutput run();

 private:
  void compute_constants(OSize known);
  void generate_items();
  ASize determine_available_space(OSize known) const;
  void determine_flex_base_sizes(ASize available);
  void collect_lines(ASize available);
  void ensure_min(Item& item);
  void determine_container_main_size(ASize available);
  void resolve_flexible_lengths(Line& line);
  void determine_hypothetical_cross_sizes(ASize available, OSize known);
  void calculate_line_cross_sizes(OSize known);
  void stretch_lines(OSize known);
  void determine_used_cross_sizes();
  void distribute_free_space();
  void align_cross();
  float determine_container_cross_size(OSize known);
  void align_lines(float total_cross);
  FSize final_pass();
  FSize layout_absolute_children();
  ASize cross_available_for(const Item& item, AvailableSpace cross) const;
  OSize known_for_measure(const Item& item, AvailableSpace cross) const;

  Tree::Impl& t_;
  NodeId node_;
  LayoutInput in_;
  Constants c_{};
  std::vector<Item> items_;
  std::vector<Line> lines_;
};

void FlexLayout::compute_constants(OSize known) {
  const Style& s = t_.nodes[node_].style;
  c_.row = s.flex_direction == FlexDirection::Row;
  c_.wrap = s.flex_wrap == FlexWrap::Wrap;
  const OptF pw = in_.parent_size.width;
  c_.margin = resolve_or_zero(s.margin, pw);
  c_.padding = resolve_or_zero(s.padding, pw);
  c_.border = resolve_or_zero(s.border, pw);
  const FSize pb = sum_axes(c_.padding + c_.border);
  c_.align_items = s.align_items.value_or(Alignment{Align::Stretch, false});
  c_.align_content = s.align_content.value_or(Alignment{Align::Stretch, false});
  c_.justify_content = s.justify_content;
  c_.gutter = scrollbar_gutter(s);
  c_.content_inset = c_.padding + c_.border;
  c_.content_inset.right += c_.gutter.width;
  c_.content_inset.bottom += c_.gutter.height;
  c_.node_outer = known;
  c_.node_inner = osub(known, sum_axes(c_.content_inset));
  c_.percent_basis = c_.node_inner;
  if (in_.percent_indefinite.width) c_.percent_basis.width.reset();
  if (in_.percent_indefinite.height) c_.percent_basis.height.reset();
  c_.main_was_definite = main_of(known, c_.row).has_value() && !main_of(in_.percent_indefinite, c_.row);
  c_.gap = {resolve_or_zero(s.gap.width, c_.node_inner.width.value_or(0.0f)),
            resolve_or_zero(s.gap.height, c_.node_inner.height.value_or(0.0f))};
  c_.min_size = style_min_size(s, in_.parent_size, pb);
  c_.max_size = style_max_size(s, in_.parent_size, pb);
}

void FlexLayout::generate_items() {
  const auto& children = t_.nodes[node_].children;
  items_.reserve(children.size());
  const OSize inner = c_.percent_basis;
  for (NodeId child : children) {
    const Style& cs = t_.nodes[child].style;
    if (cs.position == Position::Absolute || cs.display == Display::None) continue;
    Item it{};
    it.node = child;
    it.padding = resolve_or_zero(cs.padding, inner.width);
    it.border = resolve_or_zero(cs.border, inner.width);
    const FSize pb = sum_axes(it.padding + it.border);
    if (!t_.nodes[child].sizeless) {
      it.size = style_size(cs, inner, pb);
      it.min_size = style_min_size(cs, inner, pb);
      it.max_size = style_max_size(cs, inner, pb);
    }
    it.inset = {resolve(cs.inset.left, inner.width), resolve(cs.inset.right, inner.width),
                resolve(cs.inset.top, inner.height), resolve(cs.inset.bottom, inner.height)};
    it.margin = resolve_or_zero(cs.margin, inner.width);
    if (is_intrinsic_keyword(cs.size.width)) {
      const OptF space = osub(inner.width, it.margin.left + it.margin.right);
      // A stretch width in a row is a main size only with a definite container.
      it.size.width = t_.keyword_width(child, cs.size.width, space, inner);
    }
    it.margin_auto = {cs.margin.left.is_auto(), cs.margin.right.is_auto(), cs.margin.top.is_auto(),
                      cs.margin.bottom.is_auto()};
    it.align_self = cs.align_self.value_or(c_.align_items);
    if (it.align_self.value == Align::Baseline) it.align_self.value = Align::FlexStart;
    it.overflow = cs.overflow;
    it.scrollbar_width = cs.scrollbar_width;
    it.flex_grow = cs.flex_grow;
    it.flex_shrink = cs.flex_shrink;
    items_.push_back(it);
  }
}

ASize FlexLayout::determine_available_space(OSize known) const {
  auto axis = [&](OptF k, AvailableSpace outer, float margin_sum, float inset_sum) {
    if (k) return AvailableSpace::definite(*k - inset_sum);
    return asub(asub(outer, margin_sum), inset_sum);
  };
  return {axis(known.width, in_.available.width, c_.margin.left + c_.margin.right,
               c_.content_inset.left + c_.content_inset.right),
          axis(known.height, in_.available.height, c_.margin.top + c_.margin.bottom,
               c_.content_inset.top + c_.content_inset.bottom)};
}

// The cross-axis space an item is measured in, clamped by its min and max.
ASize FlexLayout::cross_available_for(const Item& item, AvailableSpace cross) const {
  const bool row = c_.row;
  const OptF cross_parent = cross_of(c_.node_inner, row);
  const float margin_sum = cross_sum(c_.margin, row);
  const OptF lo = oadd(cross_of(item.min_size, row), margin_sum);
  const OptF hi = oadd(cross_of(item.max_size, row), margin_sum);
  AvailableSpace a = cross;
  switch (cross.kind) {
    case AvailableSpace::Kind::Definite:
      a = AvailableSpace::definite(fclamp(cross_parent.value_or(cross.value), lo, hi));
      break;
    case AvailableSpace::Kind::MinContent:
      if (lo) a = AvailableSpace::definite(*lo);
      break;
    case AvailableSpace::Kind::MaxContent:
      if (hi) a = AvailableSpace::definite(*hi);
      break;
  }
  return from_main_cross(row, AvailableSpace::max_content(), a);
}

OSize FlexLayout::known_for_measure(const Item& item, AvailableSpace cross) const {
  OSize k = with_main(item.size, c_.row, OptF{});
  if (is_stretch(item) && !cross_of(k, c_.row)) {
    cross_of(k, c_.row) = osub(as_opt(cross), cross_sum(item.margin, c_.row));
  }
  return k;
}

void FlexLayout::determine_flex_base_sizes(ASize available) {
  const bool row = c_.row;
  for (Item& item : items_) {
    const Style& cs = t_.nodes[item.node].style;
    const OSize child_parent = from_main_cross(row, OptF{}, cross_of(c_.percent_basis, row));
    const AvailableSpace cross_space = cross_of(cross_available_for(item, cross_of(available, row)), row);
    const OSize child_known = known_for_measure(item, cross_space);

    const FSize pb = sum_axes(item.padding + item.border);
    OptF basis = resolve(cs.flex_basis, main_of(c_.percent_basis, row));
    if (basis) basis = *basis + main_of(box_sizing_adjustment(cs, pb), row);
    item.basis_definite = basis.has_value() || main_of(item.size, row).has_value();

    if (is_intrinsic_keyword(cs.flex_basis)) {
      // min-content, max-content (and content), fit-content or stretch.
      const OptF inner_main = main_of(c_.node_inner, row);
      const OptF space = osub(inner_main, main_sum(item.margin, row));
      auto content = [&](AvailableSpace a) {
        return t_.measure_axis(item.node, child_known, child_parent, from_main_cross(row, a, cross_space),
                               SizingMode::ContentSize, row);
      };
      switch (cs.flex_basis.unit) {
        case Length::Unit::MinContent:
          basis = content(AvailableSpace::min_content());
          break;
        case Length::Unit::MaxContent:
          basis = content(AvailableSpace::max_content());
          break;
        case Length::Unit::FitContent: {
          const float max = content(AvailableSpace::max_content());
          basis = space ? std::min(max, std::max(content(AvailableSpace::min_content()), *space)) : max;
          break;
        }
        default:
          basis = space;
          break;
      }
    }
    // A. a definite flex basis; B. (aspect ratio) is folded into item.size.
    bool content_basis = false, min_content_basis = false;
    if (OptF b = basis ? basis : main_of(item.size, row)) {
      item.flex_basis = *b;
    } else {
      content_basis = true;
      min_content_basis = main_of(available, row).kind == AvailableSpace::Kind::MinContent;
      // E. size the item in its flex basis as max-content (or under the
      // container's min-content constraint).
      const AvailableSpace main_space =
          main_of(available, row).kind == AvailableSpace::Kind::MinContent
              ? AvailableSpace::min_content()
              : AvailableSpace::max_content();
      const ASize child_available = from_main_cross(row, main_space, cross_space);
      item.flex_basis = t_.measure_axis(item.node, child_known, child_parent, child_available,
                                        SizingMode::ContentSize, row);
    }

    const float pb_main = main_of(pb, row);
    item.flex_basis = std::max(item.flex_basis, pb_main);
    item.inner_flex_basis = item.flex_basis - pb_main;

    // 4.5 automatic minimum size: the content-based minimum, for items
    // that are not scroll containers.
    OptF min_main = main_of(item.min_size, row);
    if (!min_main && is_scroll_container(cs)) {
      const Overflow o = row ? cs.overflow.x : cs.overflow.y;
      if (o != Overflow::Visible) min_main = 0.0f;
    }
    if (min_main) {
      item.resolved_min_main = *min_main;
    } else if (content_basis) {
      const float min_content = min_content_basis ? item.flex_basis : pb_main;
      item.resolved_min_main = std::max(
          fmin(fmin(min_content, main_of(item.size, row)), main_of(item.max_size, row)), pb_main);
      item.min_pending = !min_content_basis;
      item.min_known = child_known;
      item.min_parent = child_parent;
      item.min_cross = cross_space;
    } else {
      const ASize child_available =
          from_main_cross(row, AvailableSpace::min_content(), cross_space);
      float min_content = t_.measure_axis(item.node, child_known, child_parent, child_available,
                                          SizingMode::ContentSize, row);
      min_content = fmin(fmin(min_content, main_of(item.size, row)), main_of(item.max_size, row));
      item.resolved_min_main = std::max(min_content, pb_main);
    }

    const float hypo_min = std::max(item.resolved_min_main, pb_main);
    const float hypo_inner = fclamp(item.flex_basis, hypo_min, main_of(item.max_size, row));
    main_of(item.hypo_inner, row) = hypo_inner;
    main_of(item.hypo_outer, row) = hypo_inner + main_sum(item.margin, row);
  }
}

void FlexLayout::ensure_min(Item& item) {
  if (!item.min_pending) return;
  item.min_pending = false;
  const bool row = c_.row;
  const float min_content = t_.measure_axis(item.node, item.min_known, item.min_parent,
                                            from_main_cross(row, AvailableSpace::min_content(), item.min_cross),
                                            SizingMode::ContentSize, row);
  const float pb_main = main_sum(item.padding + item.border, row);
  item.resolved_min_main = std::max(
      fmin(fmin(min_content, main_of(item.size, row)), main_of(item.max_size, row)), pb_main);
}

void FlexLayout::collect_lines(ASize available) {
  const bool row = c_.row;
  lines_.clear();
  if (items_.empty()) return;
  if (!c_.wrap) {
    lines_.push_back({0, items_.size()});
    return;
  }
  AvailableSpace main_space = main_of(available, row);
  const float main_inset = main_sum(c_.content_inset, row);
  if (main_space.kind == AvailableSpace::Kind::MaxContent && main_of(c_.max_size, row)) {
    // An auto main size still breaks lines at the container's max size.
    main_space = AvailableSpace::definite(
        std::max(*main_of(c_.max_size, row) - main_inset, 0.0f));
  }
  if (main_space.is_definite()) {
    // The container's own main max and min bound where lines break.
    const float inset = main_sum(c_.content_inset, row);
    float v = fmin(main_space.value, osub(main_of(c_.max_size, row), inset));
    v = fmax(v, osub(main_of(c_.min_size, row), inset));
    main_space = AvailableSpace::definite(v);
  }
  if (main_space.kind == AvailableSpace::Kind::MaxContent) {
    lines_.push_back({0, items_.size()});
    return;
  }
  if (main_space.kind == AvailableSpace::Kind::MinContent) {
    for (std::size_t i = 0; i < items_.size(); ++i) lines_.push_back({i, i + 1});
    return;
  }
  const float gap = main_of(c_.gap, row);
  std::size_t begin = 0;
  while (begin < items_.size()) {
    float length = 0;
    std::size_t i = begin;
    for (; i < items_.size(); ++i) {
      length += main_of(items_[i].hypo_outer, row) + (i == begin ? 0.0f : gap);
      if (length > main_space.value && i != begin) break;
    }
    lines_.push_back({begin, i});
    begin = i;
  }
}

void FlexLayout::determine_container_main_size(ASize available) {
  const bool row = c_.row;
  const float inset = main_sum(c_.content_inset, row);
  const float gap = main_of(c_.gap, row);
  float outer;
  if (OptF known = main_of(c_.node_outer, row)) {
    outer = *known;
  } else {
    const AvailableSpace space = main_of(available, row);
    auto longest_line = [&] {
      float longest = 0;
      for (const Line& line : lines_) {
        float total = sum_gaps(gap, line.count());
        for (std::size_t i = line.begin; i < line.end; ++i) {
          const Item& it = items_[i];
          const float pb = main_sum(it.padding + it.border, row);
          total += std::max(fmax(it.flex_basis, main_of(it.min_size, row)) + main_sum(it.margin, row), pb);
        }
        longest = std::max(longest, total);
      }
      return longest;
    };
    if (space.is_definite()) {
      outer = longest_line() + inset;
      if (lines_.size() > 1) outer = std::max(outer, space.value);
    } else if (space.kind == AvailableSpace::Kind::MinContent && c_.wrap) {
      outer = longest_line() + inset;
    } else {
      // The intrinsic main size: each line's sum of the items' content
      // contributions clamped by their flexibility.
      float main_size = 0;
      for (const Line& line : lines_) {
        float line_sum = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
          Item& it = items_[i];
          ensure_min(it);
          const OptF style_min = main_of(it.min_size, row);
          const OptF style_pref = main_of(it.size, row);
          const OptF style_max = main_of(it.max_size, row);
          const OptF clamping_basis = omax(OptF(it.flex_basis), style_pref);
          const OptF basis_min = it.flex_shrink == 0 ? clamping_basis : OptF{};
          const OptF basis_max = it.flex_grow == 0 ? clamping_basis : OptF{};
          const float min_main =
              std::max(omax(style_min, basis_min).value_or(it.resolved_min_main), it.resolved_min_main);
          const float max_main = omin(style_max, basis_max).value_or(kInf);
          const float margin_sum = main_sum(it.margin, row);
          float contribution;
          if (style_pref && (max_main <= min_main || max_main <= *style_pref)) {
            contribution = std::max(std::min(*style_pref, max_main), min_main) + margin_sum;
          } else if (max_main <= min_main) {
            contribution = min_main + margin_sum;
          } else if (is_scroll_container(t_.nodes[it.node].style)) {
            contribution = it.flex_basis + margin_sum;
          } else {
            const ASize cross_avail = cross_available_for(it, cross_of(available, row));
            const AvailableSpace cross_space = cross_of(cross_avail, row);
            const ASize child_available = with_cross(available, row, cross_space);
            const OSize child_known = known_for_measure(it, cross_space);
            const float content = t_.measure_axis(it.node, child_known, c_.node_inner, child_available,
                                                  SizingMode::InherentSize, row) +
                                  margin_sum;
            // The container's own padding and border are added once, to
            // the container; they are no part of an item's contribution.
            contribution = row ? fclamp(content, style_min, style_max)
                               : fclamp(std::max(content, it.flex_basis), style_min, style_max);
          }
          const float diff = contribution - it.flex_basis;
          if (diff > 0) {
            it.content_flex_fraction = diff / std::max(1.0f, it.flex_grow);
          } else if (diff < 0) {
            it.content_flex_fraction = diff / std::max(1.0f, it.flex_shrink * it.inner_flex_basis);
          } else {
            it.content_flex_fraction = 0;
          }
          float flex_contribution = 0;
          if (it.content_flex_fraction > 0) {
            flex_contribution = std::max(1.0f, it.flex_grow) * it.content_flex_fraction;
          } else if (it.content_flex_fraction < 0) {
            flex_contribution = std::max(1.0f, it.flex_shrink) * it.inner_flex_basis * it.content_flex_fraction;
          }
          line_sum += it.flex_basis + flex_contribution;
        }
        main_size = std::max(main_size, line_sum + sum_gaps(gap, line.count()));
      }
      outer = main_size + inset;
    }
  }
  outer = fclamp(outer, main_of(c_.min_size, row), main_of(c_.max_size, row));
  outer = std::max(outer, inset - main_of(c_.gutter, row));
  const float inner = std::max(outer - inset, 0.0f);
  main_of(c_.container, row) = outer;
  main_of(c_.inner_container, row) = inner;
  main_of(c_.node_inner, row) = inner;
  if (!main_of(in_.percent_indefinite, row)) main_of(c_.percent_basis, row) = inner;
  main_of(c_.node_outer, row) = outer;
}

// 9.7 Resolving flexible lengths.
void FlexLayout::resolve_flexible_lengths(Line& line) {
  const bool row = c_.row;
  const float gap_total = sum_gaps(main_of(c_.gap, row), line.count());
  const float inner_main = main_of(c_.node_inner, row).value_or(0.0f);
  auto begin = items_.begin() + static_cast<std::ptrdiff_t>(line.begin);
  auto end = items_.begin() + static_cast<std::ptrdiff_t>(line.end);

  float hypo_sum = gap_total;
  for (auto it = begin; it != end; ++it) hypo_sum += main_of(it->hypo_outer, row);
  const bool growing = hypo_sum < inner_main;
  const bool shrinking = hypo_sum > inner_main;
  if (shrinking) {
    for (auto it = begin; it != end; ++it) ensure_min(*it);
  }

  for (auto it = begin; it != end; ++it) {
    const float hypo = main_of(it->hypo_inner, row);
    main_of(it->target, row) = hypo;
    it->frozen = false;
    if ((!growing && !shrinking) || (growing && it->flex_grow == 0) ||
        (shrinking && it->flex_shrink == 0) || (growing && it->flex_basis > hypo) ||
        (shrinking && it->flex_basis < hypo)) {
      it->frozen = true;
      main_of(it->outer_target, row) = hypo + main_sum(it->margin, row);
    }
  }
  if (!growing && !shrinking) return;

  auto used_space = [&] {
    float used = gap_total;
    for (auto it = begin; it != end; ++it) {
      used += it->frozen ? main_of(it->outer_target, row) : it->flex_basis + main_sum(it->margin, row);
    }
    return used;
  };
  const float initial_free = inner_main - used_space();

  for (;;) {
    bool all_frozen = true;
    float sum_grow = 0, sum_shrink = 0, sum_scaled = 0;
    for (auto it = begin; it != end; ++it) {
      if (it->frozen) continue;
      all_frozen = false;
      sum_grow += it->flex_grow;
      sum_shrink += it->flex_shrink;
      sum_scaled += it->inner_flex_basis * it->flex_shrink;
    }
    if (all_frozen) break;

    float free_space = inner_main - used_space();
    const float factor_sum = growing ? sum_grow : sum_shrink;
    if (factor_sum < 1) {
      const float scaled = initial_free * factor_sum;
      if (std::abs(scaled) < std::abs(free_space)) free_space = scaled;
    }

    if (std::isnormal(free_space)) {
      for (auto it = begin; it != end; ++it) {
        if (it->frozen) continue;
        if (growing && sum_grow > 0) {
          main_of(it->target, row) = it->flex_basis + free_space * (it->flex_grow / sum_grow);
        } else if (shrinking && sum_scaled > 0) {
          main_of(it->target, row) =
              it->flex_basis + free_space * (it->inner_flex_basis * it->flex_shrink / sum_scaled);
        }
      }
    }

    float total_violation = 0;
    for (auto it = begin; it != end; ++it) {
      if (it->frozen) continue;
      const float target = main_of(it->target, row);
      const float clamped =
          std::max(fclamp(target, it->resolved_min_main, main_of(it->max_size, row)), 0.0f);
      it->violation = clamped - target;
      main_of(it->target, row) = clamped;
      main_of(it->outer_target, row) = clamped + main_sum(it->margin, row);
      total_violation += it->violation;
    }
    for (auto it = begin; it != end; ++it) {
      if (it->frozen) continue;
      if (total_violation > 0) {
        it->frozen = it->violation > 0;
      } else if (total_violation < 0) {
        it->frozen = it->violation < 0;
      } else {
        it->frozen = true;
      }
    }
  }
}

void FlexLayout::determine_hypothetical_cross_sizes(ASize available, OSize known) {
  const bool row = c_.row;
  // In a single line of definite cross size a stretched item's own cross
  // size is never looked at: the line gives it.
  const bool line_is_fixed = !c_.wrap && cross_of(known, row).has_value();
  for (Item& it : items_) {
    const float pb = cross_sum(it.padding + it.border, row);
    const Style& cs = t_.nodes[it.node].style;
    if (line_is_fixed && is_stretch(it) && cross_of(cs.size, row).is_auto() &&
        !(row ? it.margin_auto.top || it.margin_auto.bottom : it.margin_auto.left || it.margin_auto.right)) {
      cross_of(it.hypo_inner, row) = pb;
      cross_of(it.hypo_outer, row) = pb + cross_sum(it.margin, row);
      continue;
    }
    const OptF lo = cross_of(it.min_size, row), hi = cross_of(it.max_size, row);
    const OptF cross = omaxf(oclamp(cross_of(it.size, row), lo, hi), pb);
    const AvailableSpace cross_avail = amax(aclamp(cross_of(available, row), lo, hi), pb);
    float inner;
    if (cross) {
      inner = *cross;
    } else {
      const OSize known = from_main_cross(row, OptF(main_of(it.target, row)), cross);
      const ASize avail = from_main_cross(
          row, AvailableSpace::definite(main_of(c_.inner_container, row)), cross_avail);
      inner = t_.measure_axis(it.node, known, c_.node_inner, avail, SizingMode::ContentSize, !row);
      inner = std::max(fclamp(inner, lo, hi), pb);
    }
    cross_of(it.hypo_inner, row) = inner;
    cross_of(it.hypo_outer, row) = inner + cross_sum(it.margin, row);
  }
}

void FlexLayout::calculate_line_cross_sizes(OSize known) {
  const bool row = c_.row;
  if (lines_.empty()) return;
  const float inset = cross_sum(c_.content_inset, row);
  const OptF lo = cross_of(c_.min_size, row), hi = cross_of(c_.max_size, row);
  if (!c_.wrap && cross_of(known, row)) {
    lines_[0].cross_size = std::max(fclamp(*cross_of(known, row), lo, hi) - inset, 0.0f);
    return;
  }
  for (Line& line : lines_) {
    float m = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) m = std::max(m, cross_of(items_[i].hypo_outer, row));
    line.cross_size = m;
  }
  if (!c_.wrap) {
    lines_[0].cross_size = fclamp(lines_[0].cross_size, osub(lo, inset), osub(hi, inset));
  }
}

void FlexLayout::stretch_lines(OSize known) {
  const bool row = c_.row;
  if (c_.align_content.value != Align::Stretch || lines_.empty()) return;
  const float inset = cross_sum(c_.content_inset, row);
  const OptF lo = cross_of(c_.min_size, row), hi = cross_of(c_.max_size, row);
  const OptF base = cross_of(known, row) ? cross_of(known, row) : lo;
  const float min_inner = base ? std::max(fclamp(*base, lo, hi) - inset, 0.0f) : 0.0f;
  float total = sum_gaps(cross_of(c_.gap, row), lines_.size());
  for (const Line& l : lines_) total += l.cross_size;
  if (total < min_inner) {
    const float add = (min_inner - total) / static_cast<float>(lines_.size());
    for (Line& l : lines_) l.cross_size += add;
  }
}

void FlexLayout::determine_used_cross_sizes() {
  const bool row = c_.row;
  for (const Line& line : lines_) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      Item& it = items_[i];
      const Style& cs = t_.nodes[it.node].style;
      const bool auto_start = row ? it.margin_auto.top : it.margin_auto.left;
      const bool auto_end = row ? it.margin_auto.bottom : it.margin_auto.right;
      float cross;
      // A stretch height fills the line (a stretch width was resolved with the items).
      const bool stretch_size = row && cs.size.height.unit == Length::Unit::Stretch;
      if (stretch_size || (is_stretch(it) && !auto_start && !auto_end && cross_of(cs.size, row).is_auto())) {
        // The max size here does not go through the aspect ratio.
        const FSize pb = sum_axes(it.padding + it.border);
        const OSize max_plain = oadd(resolve(cs.max_size, c_.node_inner), box_sizing_adjustment(cs, pb));
        cross = fclamp(line.cross_size - cross_sum(it.margin, row), cross_of(it.min_size, row),
                       cross_of(max_plain, row));
        cross = std::max(cross, cross_of(pb, row));
      } else {
        cross = cross_of(it.hypo_inner, row);
      }
      cross_of(it.target, row) = cross;
      cross_of(it.outer_target, row) = cross + cross_sum(it.margin, row);
    }
  }
}

void FlexLayout::distribute_free_space() {
  const bool row = c_.row;
  const float gap = main_of(c_.gap, row);
  for (const Line& line : lines_) {
    float used = sum_gaps(gap, line.count());
    int auto_margins = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const Item& it = items_[i];
      used += main_of(it.outer_target, row);
      auto_margins += (row ? it.margin_auto.left : it.margin_auto.top) ? 1 : 0;
      auto_margins += (row ? it.margin_auto.right : it.margin_auto.bottom) ? 1 : 0;
    }
    const float free_space = main_of(c_.inner_container, row) - used;
    if (free_space > 0 && auto_margins > 0) {
      const float m = free_space / static_cast<float>(auto_margins);
      for (std::size_t i = line.begin; i < line.end; ++i) {
        Item& it = items_[i];
        it.offset_main = i == line.begin ? 0.0f : gap;
        if (row ? it.margin_auto.left : it.margin_auto.top) (row ? it.margin.left : it.margin.top) = m;
        if (row ? it.margin_auto.right : it.margin_auto.bottom) (row ? it.margin.right : it.margin.bottom) = m;
      }
    } else {
      const Align mode = alignment_fallback(
          free_space, line.count(), c_.justify_content.value_or(Alignment{Align::FlexStart, false}));
      for (std::size_t i = line.begin; i < line.end; ++i) {
        items_[i].offset_main = alignment_offset(free_space, line.count(), gap, mode, i == line.begin);
      }
    }
  }
}

void FlexLayout::align_cross() {
  const bool row = c_.row;
  for (const Line& line : lines_) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      Item& it = items_[i];
      const float free_space = line.cross_size - cross_of(it.outer_target, row);
      float& m_start = row ? it.margin.top : it.margin.left;
      float& m_end = row ? it.margin.bottom : it.margin.right;
      const bool auto_start = row ? it.margin_auto.top : it.margin_auto.left;
      const bool auto_end = row ? it.margin_auto.bottom : it.margin_auto.right;
      if (auto_start || auto_end) {
        // 13: auto margins take the free space; never negative at the start.
        if (free_space > 0) {
          if (auto_start && auto_end) {
            m_start = free_space / 2;
            m_end = free_space / 2;
          } else if (auto_start) {
            m_start = free_space;
          } else {
            m_end = free_space;
          }
        } else {
          if (auto_start) m_start = 0;
          if (auto_end) m_end = free_space;
        }
        continue;
      }
      // 14: align-self.
      float offset = 0;
      switch (it.align_self.value) {
        case Align::End:
        case Align::FlexEnd:
          offset = free_space;
          break;
        case Align::Center:
          offset = free_space / 2;
          break;
        default:
          offset = 0;
      }
      if (it.align_self.safe && free_space < 0) offset = 0;
      it.offset_cross = offset;
    }
  }
}

float FlexLayout::determine_container_cross_size(OSize known) {
  const bool row = c_.row;
  float total = 0;
  for (const Line& l : lines_) total += l.cross_size;
  const float gaps = sum_gaps(cross_of(c_.gap, row), lines_.size());
  const float inset = cross_sum(c_.content_inset, row);
  float outer = cross_of(known, row).value_or(total + gaps + inset);
  outer = fclamp(outer, cross_of(c_.min_size, row), cross_of(c_.max_size, row));
  outer = std::max(outer, inset - cross_of(c_.gutter, row));
  cross_of(c_.container, row) = outer;
  cross_of(c_.inner_container, row) = std::max(outer - inset, 0.0f);
  return total;
}

void FlexLayout::align_lines(float total_cross) {
  const bool row = c_.row;
  const float gap = cross_of(c_.gap, row);
  const float free_space =
      cross_of(c_.inner_container, row) - total_cross - sum_gaps(gap, lines_.size());
  const Align mode = alignment_fallback(free_space, lines_.size(), c_.align_content);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    lines_[i].offset_cross = alignment_offset(free_space, lines_.size(), gap, mode, i == 0);
  }
}

FSize FlexLayout::final_pass() {
  const bool row = c_.row;
  FSize content{};
  float offset_cross_total = cross_start(c_.content_inset, row);
  const ASize avail{AvailableSpace::definite(c_.container.width),
                    AvailableSpace::definite(c_.container.height)};
  for (const Line& line : lines_) {
    float offset_main_total = main_start(c_.content_inset, row);
    for (std::size_t i = line.begin; i < line.end; ++i) {
      Item& it = items_[i];
      // Post-flexing main sizes are definite when the container's main size
      // or the item's flex basis was.
      Size<bool> indefinite{false, false};
      main_of(indefinite, row) = !c_.main_was_definite && !it.basis_definite;
      const LayoutOutput out = t_.perform(it.node, to_opt(it.target), c_.percent_basis, avail,
                                          SizingMode::ContentSize, indefinite);
      const OptF ms = row ? it.inset.left : it.inset.top;
      const OptF me = row ? it.inset.right : it.inset.bottom;
      const OptF cs = row ? it.inset.top : it.inset.left;
      const OptF ce = row ? it.inset.bottom : it.inset.right;
      const float rel_main = ms ? *ms : (me ? -*me : 0.0f);
      const float rel_cross = cs ? *cs : (ce ? -*ce : 0.0f);
      const float offset_main = offset_main_total + it.offset_main + main_start(it.margin, row) + rel_main;
      const float offset_cross = offset_cross_total + it.offset_cross + line.offset_cross +
                                 cross_start(it.margin, row) + rel_cross;
      Layout l{};
      l.location = row ? Point<float>{offset_main, offset_cross} : Point<float>{offset_cross, offset_main};
      l.size = out.size;
      l.content_size = out.content_size;
      l.scrollbar_size = {it.overflow.y == Overflow::Scroll ? it.scrollbar_width : 0.0f,
                          it.overflow.x == Overflow::Scroll ? it.scrollbar_width : 0.0f};
      l.padding = it.padding;
      l.border = it.border;
      l.margin = it.margin;
      t_.set_layout(it.node, l);
      offset_main_total += it.offset_main + main_sum(it.margin, row) + main_of(out.size, row);
      content = fmax(content, content_size_contribution(l.location, out.size, out.content_size, it.overflow));
    }
    offset_cross_total += line.offset_cross + line.cross_size;
  }
  content.width += c_.content_inset.right - c_.border.right - c_.gutter.width;
  content.height += c_.content_inset.bottom - c_.border.bottom - c_.gutter.height;
  return content;
}

FSize FlexLayout::layout_absolute_children() {
  const bool row = c_.row;
  const FSize container = c_.container;
  const FSize inset_basis = container - sum_axes(c_.border) - c_.gutter;
  FSize content{};
  for (NodeId child : t_.nodes[node_].children) {
    const Style& cs = t_.nodes[child].style;
    if (cs.display == Display::None || cs.position != Position::Absolute) continue;
    const Alignment align_self = cs.align_self.value_or(c_.align_items);
    const Rect<OptF> margin{resolve(cs.margin.left, inset_basis.width),
                            resolve(cs.margin.right, inset_basis.width),
                            resolve(cs.margin.top, inset_basis.width),
                            resolve(cs.margin.bottom, inset_basis.width)};
    const FRect padding = resolve_or_zero(cs.padding, inset_basis.width);
    const FRect border = resolve_or_zero(cs.border, inset_basis.width);
    const FSize pb = sum_axes(padding + border);
    const OptF left = resolve(cs.inset.left, inset_basis.width);
    const OptF right = resolve(cs.inset.right, inset_basis.width);
    const OptF top = resolve(cs.inset.top, inset_basis.height);
    const OptF bottom = resolve(cs.inset.bottom, inset_basis.height);
    const OSize basis = to_opt(inset_basis);
    const OSize ssize = style_size(cs, basis, pb);
    const OSize min_size = omaxf(oor(style_min_size(cs, basis, pb), to_opt(pb)), pb);
    const OSize max_size = style_max_size(cs, basis, pb);
    // The space a shrink-to-fit size fills: the containing block less the
    // insets and margins that are not auto. With both insets auto the
    // static position stands in for them: the content box, aligned as the
    // only item would be, is the area the child may not cross at its
    // aligned edge (at both edges, equally far out, when centred).
    const Align justify_mode = c_.justify_content.value_or(Alignment{Align::Start, false}).value;
    auto axis_space = [](float cb, OptF in_start, OptF in_end, float pad_start, float pad_end,
                         Align mode) {
      if (in_start || in_end) return cb - in_start.value_or(0) - in_end.value_or(0);
      switch (mode) {
        case Align::End:
        case Align::FlexEnd:
          return cb - pad_end;
        case Align::Center:
        case Align::SpaceAround:
        case Align::SpaceEvenly: {
          const float centre = pad_start + (cb - pad_start - pad_end) / 2;
          return 2 * std::min(centre, cb - centre);
        }
        default:
          return cb - pad_start;
      }
    };
    const FSize fit_space{
        std::max(axis_space(inset_basis.width, left, right, c_.padding.left, c_.padding.right,
                            row ? justify_mode : align_self.value) -
                     margin.left.value_or(0) - margin.right.value_or(0),
                 0.0f),
        std::max(axis_space(inset_basis.height, top, bottom, c_.padding.top, c_.padding.bottom,
                            row ? align_self.value : justify_mode) -
                     margin.top.value_or(0) - margin.bottom.value_or(0),
                 0.0f)};
    OSize known = ssize;
    if (is_intrinsic_keyword(cs.size.width)) {
      known.width = t_.keyword_width(child, cs.size.width, fit_space.width, basis);
    }
    known = oclamp(known, min_size, max_size);
    if (!known.width && left && right) {
      known.width = std::max(inset_basis.width - margin.left.value_or(0) - margin.right.value_or(0) -
                                 *left - *right,
                             0.0f);
      known = oclamp(apply_aspect_ratio(known, cs.aspect_ratio), min_size, max_size);
    }
    if (!known.height && top && bottom) {
      known.height = std::max(inset_basis.height - margin.top.value_or(0) -
                                  margin.bottom.value_or(0) - *top - *bottom,
                              0.0f);
      known = oclamp(apply_aspect_ratio(known, cs.aspect_ratio), min_size, max_size);
    }
    // The child takes its margins off the space it is given.
    const ASize avail{
        AvailableSpace::definite(fit_space.width + margin.left.value_or(0) + margin.right.value_or(0)),
        AvailableSpace::definite(fit_space.height + margin.top.value_or(0) + margin.bottom.value_or(0))};
    // The width is settled before the child is laid out, so that its
    // children's percentages resolve against it; an auto height stays
    // indefinite for them.
    if (!known.width && t_.settles_width_first(child)) {
      known.width = fclamp(t_.measure_axis(child, known, basis, avail, SizingMode::InherentSize, true),
                           min_size.width, max_size.width);
    }
    // Percentages of the child's own sizes, padding and margins resolve
    // against the containing block: the padding box.
    const LayoutOutput out = t_.perform(child, known, basis, avail, SizingMode::InherentSize);
    const FSize final_size = fclamp(unwrap_or(known, out.size), min_size, max_size);

    auto auto_margins = [](OptF m_start, OptF m_end, OptF in_start, OptF in_end, float basis, float size,
                           float& out_start, float& out_end) {
      const float free_space = basis - in_start.value_or(0) - in_end.value_or(0) - size -
                               m_start.value_or(0) - m_end.value_or(0);
      absolute_margins(m_start, m_end, in_start && in_end, free_space, out_start, out_end);
    };
    FRect rm{};
    auto_margins(margin.left, margin.right, left, right, inset_basis.width, final_size.width, rm.left, rm.right);
    auto_margins(margin.top, margin.bottom, top, bottom, inset_basis.height, final_size.height, rm.top, rm.bottom);

    const OptF start_main = row ? left : top, end_main = row ? right : bottom;
    const OptF start_cross = row ? top : left, end_cross = row ? bottom : right;
    // With both insets auto the child sits where it would as the only item;
    // safe alignment of a child that overflows the content box falls back
    // to the start edge.
    auto overflow_safe = [](Alignment a, float free_space) {
      return a.safe && free_space < 0 ? Align::Start : a.value;
    };
    const float main_free = main_of(container, row) - main_sum(c_.content_inset, row) -
                            main_of(final_size, row) - main_sum(rm, row);
    const float cross_free = cross_of(container, row) - cross_sum(c_.content_inset, row) -
                             cross_of(final_size, row) - cross_sum(rm, row);
    const Align justify =
        overflow_safe(c_.justify_content.value_or(Alignment{Align::Start, false}), main_free);
    const Align align = overflow_safe(align_self, cross_free);
    float offset_main;
    if (start_main) {
      offset_main = *start_main + main_start(c_.border, row) + main_start(rm, row);
    } else if (end_main) {
      offset_main = main_of(container, row) - main_end(c_.border, row) - main_of(c_.gutter, row) -
                    main_of(final_size, row) - *end_main - main_end(rm, row);
    } else {
      switch (justify) {
        case Align::End:
        case Align::FlexEnd:
          offset_main = main_of(container, row) - main_end(c_.content_inset, row) -
                        main_of(final_size, row) - main_end(rm, row);
          break;
        case Align::Center:
        case Align::SpaceAround:
        case Align::SpaceEvenly:
          offset_main = (main_of(container, row) + main_start(c_.content_inset, row) -
                         main_end(c_.content_inset, row) - main_of(final_size, row) +
                         main_start(rm, row) - main_end(rm, row)) /
                        2;
          break;
        default:
          offset_main = main_start(c_.content_inset, row) + main_start(rm, row);
      }
    }
    float offset_cross;
    if (start_cross) {
      offset_cross = *start_cross + cross_start(c_.border, row) + cross_start(rm, row);
    } else if (end_cross) {
      offset_cross = cross_of(container, row) - cross_end(c_.border, row) - cross_of(c_.gutter, row) -
                     cross_of(final_size, row) - *end_cross - cross_end(rm, row);
    } else {
      switch (align) {
        case Align::End:
        case Align::FlexEnd:
          offset_cross = cross_of(container, row) - cross_end(c_.content_inset, row) -
                         cross_of(final_size, row) - cross_end(rm, row);
          break;
        case Align::Center:
          offset_cross = (cross_of(container, row) + cross_start(c_.content_inset, row) -
                          cross_end(c_.content_inset, row) - cross_of(final_size, row) +
                          cross_start(rm, row) - cross_end(rm, row)) /
                         2;
          break;
        default:
          offset_cross = cross_start(c_.content_inset, row) + cross_start(rm, row);
      }
    }
    Layout l{};
    l.location = row ? Point<float>{offset_main, offset_cross} : Point<float>{offset_cross, offset_main};
    l.size = final_size;
    l.content_size = out.content_size;
    l.scrollbar_size = scrollbar_gutter(cs);
    l.padding = padding;
    l.border = border;
    l.margin = rm;
    t_.set_layout(child, l);
    content = fmax(content, content_size_contribution(l.location, final_size, out.content_size, cs.overflow));
  }
  return content;
}

LayoutOutput FlexLayout::run() {
  const Style& s = t_.nodes[node_].style;
  const OptF pw = in_.parent_size.width;
  const FSize pb = sum_axes(resolve_or_zero(s.padding, pw) + resolve_or_zero(s.border, pw));
  const OSize min_size = style_min_size(s, in_.parent_size, pb);
  const OSize max_size = style_max_size(s, in_.parent_size, pb);
  OSize clamped{};
  if (in_.sizing_mode == SizingMode::InherentSize) {
    clamped = oclamp(style_size(s, in_.parent_size, pb), min_size, max_size);
  }
  auto min_max = [](OptF lo, OptF hi) { return (lo && hi && *hi <= *lo) ? lo : OptF{}; };
  const OSize min_max_size{min_max(min_size.width, max_size.width), min_max(min_size.height, max_size.height)};
  const OSize known = oor(in_.known, omaxf(oor(min_max_size, clamped), pb));

  if (in_.run_mode == RunMode::ComputeSize && known.width && known.height) {
    return {{*known.width, *known.height}, {}};
  }

  compute_constants(known);
  generate_items();
  const ASize available = determine_available_space(known);
  determine_flex_base_sizes(available);
  collect_lines(available);

  const bool row = c_.row;
  if (OptF inner = main_of(c_.node_inner, row)) {
    main_of(c_.inner_container, row) = *inner;
    main_of(c_.container, row) = *inner + main_sum(c_.content_inset, row);
  } else {
    determine_container_main_size(available);
    const float inner_main = main_of(c_.inner_container, row);
    main_of(c_.gap, row) = resolve_or_zero(row ? s.gap.width : s.gap.height, inner_main);
  }

  // A sizing run that only needs the main size is done.
  if (in_.run_mode == RunMode::ComputeSize &&
      in_.axis == (row ? RequestedAxis::Width : RequestedAxis::Height)) {
    return {c_.container, {}};
  }

  for (Line& line : lines_) resolve_flexible_lengths(line);
  determine_hypothetical_cross_sizes(available, known);
  calculate_line_cross_sizes(known);
  stretch_lines(known);
  determine_used_cross_sizes();
  distribute_free_space();
  align_cross();
  const float total_cross = determine_container_cross_size(known);

  if (in_.run_mode == RunMode::ComputeSize) return {c_.container, {}};

  align_lines(total_cross);
  const FSize inflow = final_pass();
  const FSize absolute = layout_absolute_children();
  for (NodeId child : t_.nodes[node_].children) {
    if (t_.nodes[child].style.display == Display::None) t_.hide(child);
  }
  return {c_.container, fmax(inflow, absolute)};
}

}  // namespace

LayoutOutput compute_flexbox(Tree::Impl& t, NodeId node, const LayoutInput& in) {
  return FlexLayout(t, node, in).run();
}

}  // namespace flexgrid::detail
