// Shared machinery of the layout algorithms: optional-size arithmetic, the
// per-node cache and the entry points each formatting context implements.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "flexgrid/layout.hpp"

namespace flexgrid::detail {

using OptF = std::optional<float>;
using OSize = Size<OptF>;
using FSize = Size<float>;
using FRect = Rect<float>;
using ASize = Size<AvailableSpace>;

inline constexpr float kInf = std::numeric_limits<float>::infinity();

// --- optional arithmetic -------------------------------------------------
inline OptF omax(OptF a, OptF b) {
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}
inline OptF omin(OptF a, OptF b) {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}
inline float fmax(float a, OptF b) { return b ? std::max(a, *b) : a; }
inline float fmin(float a, OptF b) { return b ? std::min(a, *b) : a; }
// CSS clamping: the minimum wins over the maximum.
inline float fclamp(float v, OptF lo, OptF hi) { return fmax(fmin(v, hi), lo); }
inline OptF oclamp(OptF v, OptF lo, OptF hi) {
  if (!v) return v;
  return fclamp(*v, lo, hi);
}
inline OptF osub(OptF a, float b) { return a ? OptF(*a - b) : a; }
inline OptF oadd(OptF a, float b) { return a ? OptF(*a + b) : a; }
inline OptF omaxf(OptF a, float b) { return a ? OptF(std::max(*a, b)) : a; }
inline OptF ominf(OptF a, float b) { return a ? OptF(std::min(*a, b)) : a; }

inline OSize oor(OSize a, OSize b) { return {a.width ? a.width : b.width, a.height ? a.height : b.height}; }
inline OSize oclamp(OSize v, OSize lo, OSize hi) {
  return {oclamp(v.width, lo.width, hi.width), oclamp(v.height, lo.height, hi.height)};
}
inline OSize oadd(OSize a, FSize b) { return {oadd(a.width, b.width), oadd(a.height, b.height)}; }
inline OSize osub(OSize a, FSize b) { return {osub(a.width, b.width), osub(a.height, b.height)}; }
inline OSize omaxf(OSize a, FSize b) { return {omaxf(a.width, b.width), omaxf(a.height, b.height)}; }
inline FSize fclamp(FSize v, OSize lo, OSize hi) {
  return {fclamp(v.width, lo.width, hi.width), fclamp(v.height, lo.height, hi.height)};
}
inline FSize fmax(FSize a, FSize b) { return {std::max(a.width, b.width), std::max(a.height, b.height)}; }
inline FSize unwrap_or(OSize a, FSize b) { return {a.width.value_or(b.width), a.height.value_or(b.height)}; }
inline OSize to_opt(FSize s) { return {s.width, s.height}; }

inline FSize sum_axes(const FRect& r) { return {r.left + r.right, r.top + r.bottom}; }
inline FRect operator+(const FRect& a, const FRect& b) {
  return {a.left + b.left, a.right + b.right, a.top + b.top, a.bottom + b.bottom};
}
inline FSize operator+(FSize a, FSize b) { return {a.width + b.width, a.height + b.height}; }
inline FSize operator-(FSize a, FSize b) { return {a.width - b.width, a.height - b.height}; }

// --- length resolution ---------------------------------------------------
// A definite px or percentage value; intrinsic keywords and auto give none.
inline OptF resolve(const Length& l, OptF basis) {
  switch (l.unit) {
    case Length::Unit::Px:
      return l.value;
    case Length::Unit::Percent:
      return basis ? OptF(*basis * l.value) : std::nullopt;
    default:
      return std::nullopt;
  }
}
inline float resolve_or_zero(const Length& l, OptF basis) {
  if (l.unit == Length::Unit::Px) return l.value;
  return l.unit == Length::Unit::Percent && basis ? *basis * l.value : 0.0f;
}
inline OSize resolve(const Size<Length>& s, OSize basis) {
  return {resolve(s.width, basis.width), resolve(s.height, basis.height)};
}
// Margins, padding and border: percentages of the containing block's width.
inline FRect resolve_or_zero(const Rect<Length>& r, OptF width) {
  return {resolve_or_zero(r.left, width), resolve_or_zero(r.right, width),
          resolve_or_zero(r.top, width), resolve_or_zero(r.bottom, width)};
}
inline OSize apply_aspect_ratio(OSize s, std::optional<float> ratio) {
  if (!ratio) return s;
  if (s.width && !s.height) return {s.width, *s.width / *ratio};
  if (s.height && !s.width) return {*s.height * *ratio, s.height};
  return s;
}

// Margins of an absolutely positioned box, auto ones resolved. Between two
// insets auto margins share the free space, an overflow going to the end
// margin when both are auto, while a single auto margin takes all of it,
// negative too; with either inset auto they are zero.
inline void absolute_margins(OptF m_start, OptF m_end, bool both_insets, float free_space,
                             float& out_start, float& out_end) {
  out_start = m_start.value_or(0);
  out_end = m_end.value_or(0);
  if (!both_insets) return;
  if (!m_start && !m_end) {
    out_start = std::max(free_space, 0.0f) / 2;
    out_end = free_space - out_start;
  } else if (!m_start) {
    out_start = free_space;
  } else if (!m_end) {
    out_end = free_space;
  }
}

// --- available space -----------------------------------------------------
inline bool is_intrinsic_keyword(const Length& l) {
  return l.unit == Length::Unit::MinContent || l.unit == Length::Unit::MaxContent ||
         l.unit == Length::Unit::FitContent || l.unit == Length::Unit::Stretch;
}
// The sizes given by the content: min-content, max-content, fit-content.
inline bool is_content_keyword(const Length& l) {
  return l.unit == Length::Unit::MinContent || l.unit == Length::Unit::MaxContent ||
         l.unit == Length::Unit::FitContent;
}
inline OptF as_opt(AvailableSpace a) { return a.is_definite() ? OptF(a.value) : std::nullopt; }
inline AvailableSpace from_opt(OptF v) {
  return v ? AvailableSpace::definite(*v) : AvailableSpace::max_content();
}
inline AvailableSpace asub(AvailableSpace a, float v) {
  return a.is_definite() ? AvailableSpace::definite(a.value - v) : a;
}
inline AvailableSpace aset(AvailableSpace a, OptF v) { return v ? AvailableSpace::definite(*v) : a; }
inline AvailableSpace aclamp(AvailableSpace a, OptF lo, OptF hi) {
  return a.is_definite() ? AvailableSpace::definite(fclamp(a.value, lo, hi)) : a;
}
inline AvailableSpace amax(AvailableSpace a, float v) {
  return a.is_definite() ? AvailableSpace::definite(std::max(a.value, v)) : a;
}
inline float aunwrap(AvailableSpace a, float dflt) { return a.is_definite() ? a.value : dflt; }

// --- the compute interface -----------------------------------------------
enum class RunMode : std::uint8_t { PerformLayout, ComputeSize };
// ContentSize: the caller has applied the node's own size styles already.
enum class SizingMode : std::uint8_t { ContentSize, InherentSize };

// Which sizes a sizing run must produce; a layout run produces both.
enum class RequestedAxis : std::uint8_t { Both, Width, Height };

struct LayoutInput {
  RunMode run_mode = RunMode::PerformLayout;
  SizingMode sizing_mode = SizingMode::InherentSize;
  RequestedAxis axis = RequestedAxis::Both;
  // A known size that is still indefinite for the children's percentages:
  // a flex item's main size when neither the container's main size nor the
  // item's flex basis was definite.
  Size<bool> percent_indefinite{false, false};
  OSize known;
  OSize parent_size;
  ASize available{AvailableSpace::max_content(), AvailableSpace::max_content()};
  friend bool operator==(const LayoutInput&, const LayoutInput&) = default;
};

struct LayoutOutput {
  FSize size;
  FSize content_size;
};

struct CacheEntry {
  LayoutInput input;
  LayoutOutput output;
};

// Sizing results grow as a node is asked; past kSlots the oldest goes.
struct NodeCache {
  static constexpr std::size_t kSlots = 16;
  std::optional<CacheEntry> final_layout;
  std::vector<CacheEntry> measures;
  std::uint8_t next_slot = 0;
  void clear() {
    final_layout.reset();
    measures.clear();
    next_slot = 0;
  }
};

inline constexpr NodeId kNoNode = ~NodeId{0};

// What the algorithms read of a node; caches and results live in arrays of
// their own so that walking styles stays within few cache lines.
struct NodeData {
  Style style;
  std::vector<NodeId> children;
  NodeId parent = kNoNode;
  bool dirty = true;
  bool sizeless = true;  // no size, min, max or aspect ratio styles
  // Whether a min-content available height can change this node's size: only
  // wrapping flex containers and grids below it make it so.
  bool min_height_matters = true;
  std::any payload;
};

bool is_scroll_container(const Style& s);
FSize content_size_contribution(Point<float> location, FSize size, FSize content, Point<Overflow> overflow);
// The gutter a scroll container reserves: width for a vertical scrollbar.
inline FSize scrollbar_gutter(const Style& s) {
  return {s.overflow.y == Overflow::Scroll ? s.scrollbar_width : 0.0f,
          s.overflow.x == Overflow::Scroll ? s.scrollbar_width : 0.0f};
}
inline FSize box_sizing_adjustment(const Style& s, FSize padding_border) {
  return s.box_sizing == BoxSizing::ContentBox ? padding_border : FSize{};
}
// Sizes of a style as border-box optionals, percentages against basis.
OSize style_size(const Style& s, OSize basis, FSize pb);
OSize style_min_size(const Style& s, OSize basis, FSize pb);
OSize style_max_size(const Style& s, OSize basis, FSize pb);

}  // namespace flexgrid::detail

namespace flexgrid {

struct Tree::Impl {
  std::vector<detail::NodeData> nodes;
  std::vector<detail::NodeCache> caches;
  std::vector<Layout> unrounded, rounded;
  MeasureFunction measure;
  bool rounding = true;

  // Lays out or sizes a node; uses and fills its cache.
  detail::LayoutOutput compute(NodeId node, const detail::LayoutInput& input);
  // One axis of a node's size for the given input (a sizing run).
  float measure_axis(NodeId node, detail::OSize known, detail::OSize parent_size,
                     detail::ASize available, detail::SizingMode mode, bool width) {
    const detail::LayoutInput in{detail::RunMode::ComputeSize, mode,
                                 width ? detail::RequestedAxis::Width : detail::RequestedAxis::Height,
                                 {false, false}, known, parent_size, available};
    const auto out = compute(node, in);
    return width ? out.size.width : out.size.height;
  }
  detail::FSize measure_size(NodeId node, detail::OSize known, detail::OSize parent_size,
                             detail::ASize available, detail::SizingMode mode) {
    return compute(node, {detail::RunMode::ComputeSize, mode, detail::RequestedAxis::Both,
                          {false, false}, known, parent_size, available})
        .size;
  }
  detail::LayoutOutput perform(NodeId node, detail::OSize known, detail::OSize parent_size,
                               detail::ASize available, detail::SizingMode mode,
                               Size<bool> percent_indefinite = {false, false}) {
    return compute(node, {detail::RunMode::PerformLayout, mode, detail::RequestedAxis::Both,
                          percent_indefinite, known, parent_size, available});
  }
  void hide(NodeId node);
  // Whether a node's children resolve percentages against a width it gets
  // from its content only when that width is settled before its layout: a
  // flex container's (a grid resolves them against its sized tracks, a leaf
  // has none).
  bool settles_width_first(NodeId node) const {
    return nodes[node].style.display == Display::Flex && !nodes[node].children.empty();
  }
  // A min-content, max-content, fit-content or stretch width as a definite
  // border-box width; `space` is the width it may fill (margins taken off).
  detail::OptF keyword_width(NodeId node, const Length& width, detail::OptF space,
                             detail::OSize parent_size);
  void set_layout(NodeId node, const Layout& layout) { unrounded[node] = layout; }
};

namespace detail {
LayoutOutput compute_leaf(Tree::Impl& t, NodeId node, const LayoutInput& in);
LayoutOutput compute_flexbox(Tree::Impl& t, NodeId node, const LayoutInput& in);
LayoutOutput compute_grid(Tree::Impl& t, NodeId node, const LayoutInput& in);
}  // namespace detail

}  // namespace flexgrid
