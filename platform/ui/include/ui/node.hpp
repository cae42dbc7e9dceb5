// UI nodes: entities in the `ecs::ChildOf` tree that carry a `Node`, the
// node's style in flexgrid's vocabulary. A node without a parent node is a
// root; each root is laid out in the target of its UI camera (its
// `UiTargetCamera`, else the default UI camera) and its subtree follows it.
//
// Defaults are flexgrid's: a flex row, grow 0, shrink 1, no gap, no padding.
// Lengths (`Val`) are logical pixels, percentages of the parent, viewport
// units of the camera's target, or rem units of `RootFontSize` (20 px unless
// set, so at the default text size a rem length equals its nominal pixels).
//
// Layout writes back, in physical pixels of the target: `ComputedNode`
// (sizes, border, padding, radii, stack index, inverse scale factor) and
// `UiGlobalTransform` (translation = the node's centre). The logical
// rectangle of a node is centre ± size / 2, times `inverse_scale_factor`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ecs/ecs.hpp"
#include "flexgrid/layout.hpp"
#include "ui/math.hpp"

namespace ui {

using Display = flexgrid::Display;
using PositionType = flexgrid::Position;
using BoxSizing = flexgrid::BoxSizing;
using OverflowAxis = flexgrid::Overflow;
using FlexDirection = flexgrid::FlexDirection;
using FlexWrap = flexgrid::FlexWrap;
using Align = flexgrid::Align;
using GridAutoFlow = flexgrid::GridAutoFlow;
using GridLine = flexgrid::GridLine;
using GridPlacement = flexgrid::GridPlacement;

struct Val {
  enum class Unit : std::uint8_t { Auto, Px, Percent, Vw, Vh, VMin, VMax, Rem };
  Unit unit = Unit::Auto;
  float value = 0;  // percentages and viewport units count 0..100

  static constexpr Val auto_() { return {}; }
  static constexpr Val zero() { return {Unit::Px, 0}; }
  static constexpr Val px(float v) { return {Unit::Px, v}; }
  static constexpr Val percent(float v) { return {Unit::Percent, v}; }
  static constexpr Val vw(float v) { return {Unit::Vw, v}; }
  static constexpr Val vh(float v) { return {Unit::Vh, v}; }
  static constexpr Val vmin(float v) { return {Unit::VMin, v}; }
  static constexpr Val vmax(float v) { return {Unit::VMax, v}; }
  static constexpr Val rem(float v) { return {Unit::Rem, v}; }
  constexpr bool is_auto() const { return unit == Unit::Auto; }
  friend bool operator==(const Val&, const Val&) = default;
};

struct Val2 {
  Val x = Val::zero(), y = Val::zero();
  static constexpr Val2 px(float x, float y) { return {Val::px(x), Val::px(y)}; }
  friend bool operator==(const Val2&, const Val2&) = default;
};

struct UiRect {
  Val left = Val::zero(), right = Val::zero(), top = Val::zero(), bottom = Val::zero();
  static constexpr UiRect all(Val v) { return {v, v, v, v}; }
  static constexpr UiRect axes(Val horizontal, Val vertical) { return {horizontal, horizontal, vertical, vertical}; }
  static constexpr UiRect horizontal(Val v) { return {v, v, Val::zero(), Val::zero()}; }
  static constexpr UiRect vertical(Val v) { return {Val::zero(), Val::zero(), v, v}; }
  static constexpr UiRect left_(Val v) { return {v, Val::zero(), Val::zero(), Val::zero()}; }
  static constexpr UiRect right_(Val v) { return {Val::zero(), v, Val::zero(), Val::zero()}; }
  static constexpr UiRect top_(Val v) { return {Val::zero(), Val::zero(), v, Val::zero()}; }
  static constexpr UiRect bottom_(Val v) { return {Val::zero(), Val::zero(), Val::zero(), v}; }
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

struct Overflow {
  OverflowAxis x = OverflowAxis::Visible, y = OverflowAxis::Visible;
  static constexpr Overflow visible() { return {}; }
  static constexpr Overflow clip() { return {OverflowAxis::Clip, OverflowAxis::Clip}; }
  static constexpr Overflow clip_x() { return {OverflowAxis::Clip, OverflowAxis::Visible}; }
  static constexpr Overflow clip_y() { return {OverflowAxis::Visible, OverflowAxis::Clip}; }
  static constexpr Overflow scroll() { return {OverflowAxis::Scroll, OverflowAxis::Scroll}; }
  static constexpr Overflow scroll_x() { return {OverflowAxis::Scroll, OverflowAxis::Visible}; }
  static constexpr Overflow scroll_y() { return {OverflowAxis::Visible, OverflowAxis::Scroll}; }
  bool clips_x() const { return x != OverflowAxis::Visible; }
  bool clips_y() const { return y != OverflowAxis::Visible; }
  friend bool operator==(const Overflow&, const Overflow&) = default;
};

// One grid track sizing function: a length (any `Val` but auto), `fr`,
// auto, min-content, max-content or fit-content(length).
struct TrackBreadth {
  enum class Kind : std::uint8_t { Length, Fr, Auto, MinContent, MaxContent, FitContent };
  Kind kind = Kind::Auto;
  Val length = Val::zero();
  float fr = 0;
  static constexpr TrackBreadth of(Val v) { return {Kind::Length, v, 0}; }
  static constexpr TrackBreadth px(float v) { return of(Val::px(v)); }
  static constexpr TrackBreadth percent(float v) { return of(Val::percent(v)); }
  static constexpr TrackBreadth fraction(float v) { return {Kind::Fr, Val::zero(), v}; }
  static constexpr TrackBreadth auto_() { return {}; }
  static constexpr TrackBreadth min_content() { return {Kind::MinContent, Val::zero(), 0}; }
  static constexpr TrackBreadth max_content() { return {Kind::MaxContent, Val::zero(), 0}; }
  static constexpr TrackBreadth fit_content(Val limit) { return {Kind::FitContent, limit, 0}; }
  friend bool operator==(const TrackBreadth&, const TrackBreadth&) = default;
};

// minmax(min, max); a single breadth is minmax(b, b) except `fr`, which is
// minmax(auto, fr), and fit-content, which is minmax(auto, fit-content).
struct GridTrack {
  TrackBreadth min, max;
  static constexpr GridTrack of(TrackBreadth b) {
    if (b.kind == TrackBreadth::Kind::Fr || b.kind == TrackBreadth::Kind::FitContent) return {TrackBreadth::auto_(), b};
    return {b, b};
  }
  static constexpr GridTrack minmax(TrackBreadth lo, TrackBreadth hi) { return {lo, hi}; }
  static constexpr GridTrack px(float v) { return of(TrackBreadth::px(v)); }
  static constexpr GridTrack percent(float v) { return of(TrackBreadth::percent(v)); }
  static constexpr GridTrack fr(float v) { return of(TrackBreadth::fraction(v)); }
  static constexpr GridTrack auto_() { return of(TrackBreadth::auto_()); }
  static constexpr GridTrack min_content() { return of(TrackBreadth::min_content()); }
  static constexpr GridTrack max_content() { return of(TrackBreadth::max_content()); }
  friend bool operator==(const GridTrack&, const GridTrack&) = default;
};

std::vector<GridTrack> repeat(int count, std::initializer_list<GridTrack> tracks);

// The style of a UI node.
struct Node {
  static constexpr const char* ecs_type_name = "ui::Node";
  Display display = Display::Flex;
  BoxSizing box_sizing = BoxSizing::BorderBox;
  PositionType position_type = PositionType::Relative;
  Overflow overflow{};
  float scrollbar_width = 0;  // logical px reserved by scrolling axes

  // Insets; for absolute nodes against the parent's padding box.
  Val left{}, right{}, top{}, bottom{};
  Val width{}, height{}, min_width{}, min_height{}, max_width{}, max_height{};
  std::optional<float> aspect_ratio{};  // width / height

  std::optional<Align> align_items{}, justify_items{}, align_self{}, justify_self{};
  std::optional<Align> align_content{}, justify_content{};

  UiRect margin{}, padding{}, border{};

  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  float flex_grow = 0;
  float flex_shrink = 1;
  Val flex_basis{};
  Val row_gap = Val::zero(), column_gap = Val::zero();

  GridAutoFlow grid_auto_flow = GridAutoFlow::Row;
  std::vector<GridTrack> grid_template_rows{}, grid_template_columns{};
  std::vector<GridTrack> grid_auto_rows{}, grid_auto_columns{};
  GridPlacement grid_row{}, grid_column{};

  friend bool operator==(const Node&, const Node&) = default;
};

// Draw order among siblings (higher on top).
struct ZIndex {
  static constexpr const char* ecs_type_name = "ui::ZIndex";
  std::int32_t value = 0;
  friend bool operator==(const ZIndex&, const ZIndex&) = default;
};

// Takes the node out of its parent's order into the order of roots: a root
// at 1001 draws over every node of a root at 0, whatever their ZIndex.
// Roots without one count as 0.
struct GlobalZIndex {
  static constexpr const char* ecs_type_name = "ui::GlobalZIndex";
  std::int32_t value = 0;
  friend bool operator==(const GlobalZIndex&, const GlobalZIndex&) = default;
};

// Inherited follows the parent; Hidden hides the node and the nodes that
// inherit from it; Visible shows the node even under a hidden parent. A
// hidden node keeps its box in the layout (display none removes it).
enum class Visibility : std::uint8_t { Inherited, Hidden, Visible };

struct InheritedVisibility {
  static constexpr const char* ecs_type_name = "ui::InheritedVisibility";
  bool visible = true;
  friend bool operator==(const InheritedVisibility&, const InheritedVisibility&) = default;
};

// The scroll offset of a node's content in logical px, on the axes whose
// overflow is scroll; layout keeps it between 0 and the content's overhang.
struct ScrollPosition {
  static constexpr const char* ecs_type_name = "ui::ScrollPosition";
  Vec2 offset{};
  friend bool operator==(const ScrollPosition&, const ScrollPosition&) = default;
};

// Moves, scales and turns the drawn node about its centre after layout;
// the layout itself does not see it. Percent translations are of the
// node's own size.
struct UiTransform {
  static constexpr const char* ecs_type_name = "ui::UiTransform";
  Val2 translation{};
  Vec2 scale{1, 1};
  float rotation = 0;  // radians, clockwise on screen
  friend bool operator==(const UiTransform&, const UiTransform&) = default;
};

// Whether the node's box is rounded to whole pixels. Turning it off on a
// node keeps fractional positions for it and its descendants (unless one
// of them turns it on again).
struct LayoutConfig {
  static constexpr const char* ecs_type_name = "ui::LayoutConfig";
  bool use_rounding = true;
  friend bool operator==(const LayoutConfig&, const LayoutConfig&) = default;
};

// Measures a leaf with content (an image, text): given the content-box
// sizes already fixed and the space available (physical px), returns the
// content-box size in physical px.
using MeasureFn = std::function<flexgrid::Size<float>(flexgrid::Size<std::optional<float>> known,
                                                       flexgrid::Size<flexgrid::AvailableSpace> available)>;

// A leaf's measure; replace the component when the content changes.
struct ContentSize {
  static constexpr const char* ecs_type_name = "ui::ContentSize";
  std::shared_ptr<const MeasureFn> measure{};
  static ContentSize fixed(float width, float height);  // physical px
};

struct BorderRect {
  float left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const BorderRect&, const BorderRect&) = default;
};

struct ResolvedBorderRadius {
  float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
  bool is_zero() const { return top_left == 0 && top_right == 0 && bottom_right == 0 && bottom_left == 0; }
  friend bool operator==(const ResolvedBorderRadius&, const ResolvedBorderRadius&) = default;
};

// Layout's results for a node, physical px.
struct ComputedNode {
  static constexpr const char* ecs_type_name = "ui::ComputedNode";
  std::uint32_t stack_index = 0;  // rises in draw order
  Vec2 size{};                    // border box
  Vec2 unrounded_size{};
  Vec2 content_size{};
  Vec2 scrollbar_size{};
  Vec2 scroll_position{};         // applied to the children
  BorderRect border{}, padding{};
  ResolvedBorderRadius border_radius{};
  float outline_width = 0, outline_offset = 0;
  float inverse_scale_factor = 1;

  Vec2 logical_size() const { return size * inverse_scale_factor; }
  bool is_empty() const { return !(size.x > 0) || !(size.y > 0); }
  // Inside the border box, rounded corners excluded, for a point in the
  // target's physical px.
  bool contains_point(const struct UiGlobalTransform& transform, Vec2 point) const;
  friend bool operator==(const ComputedNode&, const ComputedNode&) = default;
};

// From the node's own space (origin at its centre, physical px) to the
// target's physical px.
struct UiGlobalTransform {
  static constexpr const char* ecs_type_name = "ui::UiGlobalTransform";
  Affine2 affine{};
  Vec2 translation() const { return affine.translation(); }
  friend bool operator==(const UiGlobalTransform&, const UiGlobalTransform&) = default;
};

// A clipping ancestor's padding box in its own space, with the transform
// from target space into that space.
struct ClipRect {
  Affine2 from_target{};
  Rect rect{};
  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

// On nodes below a clipping ancestor: every clip rectangle that applies,
// outermost first, their intersection's bounds in target space, and
// whether the node lies wholly outside it (then it is not drawn).
struct CalculatedClip {
  static constexpr const char* ecs_type_name = "ui::CalculatedClip";
  bool clipped_out = false;
  std::vector<ClipRect> rects{};
  Rect bounds{};
  // Edges included; a target-space point in physical px.
  bool contains(Vec2 point) const;
  friend bool operator==(const CalculatedClip&, const CalculatedClip&) = default;
};

// On a root: the camera whose target it is laid out in and drawn into.
struct UiTargetCamera {
  static constexpr const char* ecs_type_name = "ui::UiTargetCamera";
  ecs::Entity camera{};
};

// On a camera: roots without a UiTargetCamera use it.
struct IsDefaultUiCamera {
  static constexpr const char* ecs_type_name = "ui::IsDefaultUiCamera";
};

// Written on every node by layout: its root's camera and that camera's target.
struct ComputedUiTargetCamera {
  static constexpr const char* ecs_type_name = "ui::ComputedUiTargetCamera";
  ecs::Entity camera{};
  friend bool operator==(const ComputedUiTargetCamera&, const ComputedUiTargetCamera&) = default;
};

struct ComputedUiRenderTargetInfo {
  static constexpr const char* ecs_type_name = "ui::ComputedUiRenderTargetInfo";
  Vec2 physical_size{};
  float scale_factor = 1;
  Vec2 logical_size() const { return physical_size / scale_factor; }
  friend bool operator==(const ComputedUiRenderTargetInfo&, const ComputedUiRenderTargetInfo&) = default;
};

// The size of one rem in logical px.
struct RootFontSize {
  static constexpr const char* ecs_type_name = "ui::RootFontSize";
  float px = 20;
};

// Every node in draw order, as last computed.
struct UiStack {
  static constexpr const char* ecs_type_name = "ui::UiStack";
  std::vector<ecs::Entity> entities;
};

struct UiSystems {
  // Every UI system of PostUpdate runs in or after this set.
  static ecs::SystemSet prepare() { return "ui::UiSystems::Prepare"; }
  // Visibility and camera targets propagate down the node tree.
  static ecs::SystemSet propagate() { return "ui::UiSystems::Propagate"; }
  // Content sizes (text, images) are brought up to date for layout.
  static ecs::SystemSet content() { return "ui::UiSystems::Content"; }
  // After it, ComputedNode and UiGlobalTransform are this frame's.
  static ecs::SystemSet layout() { return "ui::UiSystems::Layout"; }
  // Clips and stack indices; after it everything layout derives is done.
  static ecs::SystemSet post_layout() { return "ui::UiSystems::PostLayout"; }
};

// The systems, for callers that run them outside the plugin (benchmarks).
void propagate_visibility(ecs::World& world);
void layout_nodes(ecs::World& world);
void update_clipping(ecs::World& world);
void update_stack(ecs::World& world);

}  // namespace ui
