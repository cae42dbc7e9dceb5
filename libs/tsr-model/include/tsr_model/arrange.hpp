// Arrangement over the property store: free placement, alignment and
// distribution of measured rectangles, stacking order, guides, lock and
// visibility through enclosing groups, and style copy. Nothing here touches
// the block document; writes of several keys are one undo group, which a
// group the caller opened absorbs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/props.hpp"

namespace tsr_model::arrange {

using props::PropValue;

// Slide coordinates: left, top, right, bottom; y grows downward.
using Rect = std::array<float, 4>;
// (dx, dy), one per input rectangle.
using Offset = std::pair<float, float>;

enum class Align : std::uint8_t { Left, Center, Right, Top, Middle, Bottom };
enum class Axis : std::uint8_t { Horizontal, Vertical };
enum class ZMove : std::uint8_t { Forward, Backward, Front, Back };

std::string_view id(Align align);
std::string_view title(Align align);
std::string_view id(Axis axis);
std::string_view title(Axis axis);
std::string_view id(ZMove move);
std::string_view title(ZMove move);
// Exact ids only: no trimming, case-sensitive.
std::optional<Align> align_from_id(std::string_view id);
std::optional<Axis> axis_from_id(std::string_view id);
std::optional<ZMove> zmove_from_id(std::string_view id);

// Geometry on rectangles the caller measured.
std::vector<Offset> align(std::span<const Rect> rects, Align align, const Rect& target);
// The bounding rectangle; a NaN coordinate is ignored when another is present.
std::optional<Rect> union_(std::span<const Rect> rects);
// Even gaps between the first and last rectangle by centre; they stay put.
std::vector<Offset> distribute(std::span<const Rect> rects, Axis axis);

// Stacking: lists of ids run from back to front; "z" departs from document
// order only where the author moved something.
std::int64_t z_of(const props::Props& store, std::uint64_t id);
float depth_of(const props::Props& store, const props::Target& target);
std::vector<std::uint64_t> stack_order(const props::Props& store,
                                       std::span<const std::uint64_t> ids);
std::vector<std::uint64_t> restack(std::span<const std::uint64_t> order,
                                   std::span<const std::uint64_t> selected, ZMove move);
// The values under which a stable sort of the document order gives the new
// order; the largest set of ids keeps 0.
std::vector<std::pair<std::uint64_t, std::int64_t>> z_values(
    std::span<const std::uint64_t> document_order, std::span<const std::uint64_t> new_order);
bool write_order(props::Props& store, std::span<const std::uint64_t> document_order,
                 std::span<const std::uint64_t> new_order);

// The deck's ruler guides, stored as ascending integers ("120,480,960").
std::vector<float> guides(const props::Props& store, Axis axis);
bool set_guides(props::Props& store, Axis axis, std::span<const float> positions);

// Lock and visibility take every enclosing group into account.
bool is_locked(const props::Props& store, std::uint64_t id);
// "visible", "hidden" or "removed".
std::string visibility(const props::Props& store, std::uint64_t id);
bool is_visible(const props::Props& store, std::uint64_t id);

// "placement" = "free", or the legacy "visibility" = "free" when
// "placement" holds no text.
bool is_free(const props::Props& store, std::uint64_t id);
bool set_free(props::Props& store, std::uint64_t id, bool free);
// Turns every legacy "visibility" = "free" into "placement", outside undo.
bool migrate_placement(props::Props& store);

struct StyleItem {
  std::vector<std::pair<std::string, PropValue>> props;  // ascending keys
  std::uint64_t id = 0;
  props::Collection collection = props::Collection::Effects;
  friend bool operator==(const StyleItem&, const StyleItem&) = default;
};

struct Style {
  std::vector<std::pair<std::string, PropValue>> props;  // ascending keys
  std::vector<StyleItem> items;
  friend bool operator==(const Style&, const Style&) = default;
};

bool is_style_key(std::string_view key);
Style copy_style(const props::Props& store, std::uint64_t id);
// Replaces the style, effects and emphasis of every element; one undo group.
void paste_style(props::Props& store, const Style& style, std::span<const std::uint64_t> ids);

}  // namespace tsr_model::arrange
