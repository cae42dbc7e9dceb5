// Flexgrid: a standalone flexbox and CSS-grid layout engine. A Tree holds
// nodes with CSS-like styles; leaves carry a payload (a text block, an image)
// that a measure callback sizes. compute_layout lays a root out in a given
// space; every node's box is then read back relative to its parent. It knows
// nothing of painting, fonts or documents, and nothing of the program using it.
//
// It follows the CSS Flexible Box Layout (section 9) and CSS Grid Layout
// (section 11 track sizing) algorithms. Not supported: block and inline flow,
// floats, baselines, reversed directions, right-to-left and vertical writing
// modes, named grid lines and auto-fill/auto-fit repeats.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace flexgrid {

using NodeId = std::uint32_t;

template <class T>
struct Size {
  T width{}, height{};
  friend bool operator==(const Size&, const Size&) = default;
};

template <class T>
struct Point {
  T x{}, y{};
  friend bool operator==(const Point&, const Point&) = default;
};

template <class T>
struct Rect {
  T left{}, right{}, top{}, bottom{};
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The space a node is laid out in along one axis: a definite length, or an
// intrinsic sizing constraint.
struct AvailableSpace {
  enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0;

  static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0}; }
  static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
  constexpr bool is_definite() const { return kind == Kind::Definite; }
  friend bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

// A CSS length. Which units a property accepts is said at the property;
// others behave as `auto` (or 0 for padding and border).
struct Length {
  enum class Unit : std::uint8_t { Auto, Px, Percent, MinContent, MaxContent, FitContent, Stretch };
  Unit unit = Unit::Auto;
  float value = 0;  // pixels, or a percentage as a fraction (50% is 0.5)

  static constexpr Length px(float v) { return {Unit::Px, v}; }
  static constexpr Length percent(float fraction) { return {Unit::Percent, fraction}; }
  static constexpr Length auto_() { return {Unit::Auto, 0}; }
  static constexpr Length zero() { return {Unit::Px, 0}; }
  static constexpr Length min_content() { return {Unit::MinContent, 0}; }
  static constexpr Length max_content() { return {Unit::MaxContent, 0}; }
  static constexpr Length fit_content() { return {Unit::FitContent, 0}; }
  static constexpr Length stretch() { return {Unit::Stretch, 0}; }
  constexpr bool is_auto() const { return unit == Unit::Auto; }
  friend bool operator==(const Length&, const Length&) = default;
};

enum class Display : std::uint8_t { Flex, Grid, None };
enum class Position : std::uint8_t { Relative, Absolute };
enum class BoxSizing : std::uint8_t { BorderBox, ContentBox };
enum class Overflow : std::uint8_t { Visible, Clip, Hidden, Scroll };
enum class FlexDirection : std::uint8_t { Row, Column };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap };

// One keyword set for every alignment property: align-items, align-self,
// justify-items and justify-self take Start..Stretch; align-content and
// justify-content take Start..Center, Stretch and the Space* values.
enum class Align : std::uint8_t {
  Start,
  End,
  FlexStart,
  FlexEnd,
  Center,
  Baseline,  // treated as Start: baselines are not computed
  Stretch,
  SpaceBetween,
  SpaceAround,
  SpaceEvenly,
};

struct Alignment {
  Align value = Align::Start;
  bool safe = false;  // an overflowing subject falls back to the start edge
  friend bool operator==(const Alignment&, const Alignment&) = default;
};

// A grid track's minimum or maximum sizing function.
struct TrackBreadth {
  enum class Kind : std::uint8_t { Px, Percent, Fr, Auto, MinContent, MaxContent, FitContent };
  Kind kind = Kind::Auto;
  float value = 0;  // pixels, fraction, fr, or the fit-content() limit (px or fraction)
  bool limit_is_percent = false;  // for FitContent: value is a percentage fraction

  static constexpr TrackBreadth px(float v) { return {Kind::Px, v, false}; }
  static constexpr TrackBreadth percent(float f) { return {Kind::Percent, f, false}; }
  static constexpr TrackBreadth fr(float v) { return {Kind::Fr, v, false}; }
  static constexpr TrackBreadth auto_() { return {Kind::Auto, 0, false}; }
  static constexpr TrackBreadth min_content() { return {Kind::MinContent, 0, false}; }
  static constexpr TrackBreadth max_content() { return {Kind::MaxContent, 0, false}; }
  friend bool operator==(const TrackBreadth&, const TrackBreadth&) = default;
};

// minmax(min, max). A single breadth b is minmax(b, b), except that `fr`
// is minmax(auto, fr) and fit-content(l) is minmax(auto, fit-content(l)).
struct TrackSize {
  TrackBreadth min, max;

  static constexpr TrackSize of(TrackBreadth b) {
    if (b.kind == TrackBreadth::Kind::Fr) return {TrackBreadth::auto_(), b};
    return {b, b};
  }
  static constexpr TrackSize minmax(TrackBreadth lo, TrackBreadth hi) { return {lo, hi}; }
  static constexpr TrackSize fit_content_px(float limit) {
    return {TrackBreadth::auto_(), {TrackBreadth::Kind::FitContent, limit, false}};
  }
  static constexpr TrackSize fit_content_percent(float fraction) {
    return {TrackBreadth::auto_(), {TrackBreadth::Kind::FitContent, fraction, true}};
  }
  friend bool operator==(const TrackSize&, const TrackSize&) = default;
};

// repeat(count, tracks...) written out as the tracks it stands for.
std::vector<TrackSize> repeat(int count, std::span<const TrackSize> tracks);

// A grid-row-start / -end (or column) value: auto, a line number (negative
// counts from the end of the explicit grid) or a span.
struct GridLine {
  enum class Kind : std::uint8_t { Auto, Line, Span };
  Kind kind = Kind::Auto;
  std::int32_t value = 0;

  static constexpr GridLine auto_() { return {Kind::Auto, 0}; }
  static constexpr GridLine line(std::int32_t n) { return {Kind::Line, n}; }
  static constexpr GridLine span(std::int32_t n) { return {Kind::Span, n}; }
  friend bool operator==(const GridLine&, const GridLine&) = default;
};

struct GridPlacement {
  GridLine start, end;
  friend bool operator==(const GridPlacement&, const GridPlacement&) = default;
};

enum class GridAutoFlow : std::uint8_t { Row, Column, RowDense, ColumnDense };

struct Style {
  Display display = Display::Flex;
  Position position = Position::Relative;
  BoxSizing box_sizing = BoxSizing::BorderBox;
  Point<Overflow> overflow{Overflow::Visible, Overflow::Visible};
  float scrollbar_width = 0;  // the gutter `overflow: scroll` reserves

  Rect<Length> inset{Length::auto_(), Length::auto_(), Length::auto_(), Length::auto_()};
  // Px, Percent, Auto; MinContent, MaxContent, FitContent and Stretch on
  // width and height.
  Size<Length> size{Length::auto_(), Length::auto_()};
  Size<Length> min_size{Length::auto_(), Length::auto_()};
  Size<Length> max_size{Length::auto_(), Length::auto_()};
  std::optional<float> aspect_ratio;  // width / height

  Rect<Length> margin{Length::zero(), Length::zero(), Length::zero(), Length::zero()};
  Rect<Length> padding{Length::zero(), Length::zero(), Length::zero(), Length::zero()};
  Rect<Length> border{Length::zero(), Length::zero(), Length::zero(), Length::zero()};
  Size<Length> gap{Length::zero(), Length::zero()};  // width: column gap, height: row gap

  std::optional<Alignment> align_items, align_self, justify_items, justify_self;
  std::optional<Alignment> align_content, justify_content;

  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  Length flex_basis = Length::auto_();
  float flex_grow = 0;
  float flex_shrink = 1;

  std::vector<TrackSize> grid_template_rows, grid_template_columns;
  std::vector<TrackSize> grid_auto_rows, grid_auto_columns;
  GridAutoFlow grid_auto_flow = GridAutoFlow::Row;
  GridPlacement grid_row, grid_column;
};

// A node's box after layout, relative to its parent's border box.
struct Layout {
  Point<float> location;
  Size<float> size;  // border box
  // The furthest extent of the children's margin boxes plus the end padding.
  Size<float> content_size;
  Size<float> scrollbar_size;
  Rect<float> border, padding, margin;
};

// What a measure callback is asked: the leaf's payload and style, the sizes
// already fixed (content box, when known), and the space it may take. The
// available height is never a min-content constraint (a leaf's height
// follows from its width).
struct MeasureInput {
  NodeId node;
  const std::any& payload;
  const Style& style;
  Size<std::optional<float>> known_dimensions;
  Size<AvailableSpace> available_space;
};

// Returns the content-box size of a leaf.
using MeasureFunction = std::function<Size<float>(const MeasureInput&)>;

class Tree {
 public:
  Tree();
  ~Tree();
  Tree(Tree&&) noexcept;
  Tree& operator=(Tree&&) noexcept;

  NodeId new_leaf(Style style, std::any payload = {});
  NodeId new_node(Style style, std::span<const NodeId> children);
  NodeId new_node(Style style, std::initializer_list<NodeId> children) {
    return new_node(std::move(style), std::span<const NodeId>(children.begin(), children.size()));
  }
  // Appends child (which must have no parent) to parent's children.
  void add_child(NodeId parent, NodeId child);
  void set_children(NodeId parent, std::span<const NodeId> children);
  std::span<const NodeId> children(NodeId node) const;
  std::optional<NodeId> parent(NodeId node) const;
  std::size_t node_count() const;

  const Style& style(NodeId node) const;
  // Replaces the style and marks the node dirty.
  void set_style(NodeId node, Style style);
  const std::any& payload(NodeId node) const;
  void set_payload(NodeId node, std::any payload);
  // Drops the cached layout of node and its ancestors; call it when a leaf's
  // payload changed in place.
  void mark_dirty(NodeId node);
  bool dirty(NodeId node) const;

  void set_measure(MeasureFunction measure);
  // Rounding of the read-back layout to whole units; on by default.
  void set_rounding(bool on);

  void compute_layout(NodeId root, Size<AvailableSpace> available_space);

  // The rounded layout when rounding is on, else the unrounded one.
  const Layout& layout(NodeId node) const;
  const Layout& unrounded_layout(NodeId node) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace flexgrid
