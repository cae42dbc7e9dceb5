// Framing: how a picture or live media element shows its source inside its
// frame (fit mode, focus point, crop insets and the geometry of a crop drag),
// and how any element is clipped by a mask, possibly one that uses another
// element as its matte. Pure functions over the property store; only
// `write_crop` writes, and it leaves undo grouping to its caller.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::framing {

enum class Fit : std::uint8_t { Fill, Fit, Stretch };

std::string_view id(Fit fit);     // "fill", "fit", "stretch"
std::string_view title(Fit fit);  // "Fill", "Fit", "Stretch"
// Trimmed of surrounding white space, then an id exactly (lower case).
std::optional<Fit> parse_fit(std::string_view text);

// Pictures and live media other than 3D models can be fitted and cropped.
bool frames(const deck::ElementKind& kind);
std::optional<Fit> default_fit(const deck::ElementKind& kind);
std::optional<Fit> fit_of(const props::Props& store, std::uint64_t element, const deck::ElementKind& kind);
// The focus point in 0..1 per axis; the centre by default.
std::pair<float, float> focus_of(const props::Props& store, std::uint64_t element);
// The element's own value, else the deck's "element." default for the key.
std::optional<props::PropValue> value(const props::Props& store, std::uint64_t element, std::string_view key);

// Left, top, right, bottom, as fractions of the source.
using Insets = std::array<float, 4>;

Insets crop_of(const props::Props& store, std::uint64_t element);
bool has_crop(const props::Props& store, std::uint64_t element);
// Stores the insets as percentages with two decimals; an uncropped edge
// leaves no key behind. True when the store changed.
bool write_crop(props::Props& store, std::uint64_t element, const Insets& insets);

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle by its minimum and maximum corners (y grows downwards).
struct Box {
  Point min, max;
  friend bool operator==(const Box&, const Box&) = default;
};

// One crop drag in stage coordinates: where the whole source lies and the
// part of it that the element's frame shows.
struct CropEdit {
  Box image;
  Box visible;

  static CropEdit whole(const Box& rect);
  // `uv` is the shown part of the source in normalised coordinates.
  static CropEdit start(const Box& frame, const Box& uv);

  Point size() const;
  Point centre() const;
  Insets insets() const;
  // `hx`, `hy`: -1 the minimum edge, 0 none, +1 the maximum edge.
  CropEdit drag_handle(std::int8_t hx, std::int8_t hy, float dx, float dy, float minimum) const;
  CropEdit drag_handle_proportionally(std::int8_t hx, std::int8_t hy, float dx, float dy, float minimum) const;
  CropEdit pan(float dx, float dy) const;

  friend bool operator==(const CropEdit&, const CropEdit&) = default;
};

struct MaskShape {
  enum Kind : std::uint8_t { Rectangle, Rounded, Ellipse, Shape, Path, Gradient, Element };
  Kind kind = Rectangle;
  std::string text;         // Shape: the name; Path: the path; Gradient: the gradient
  std::uint64_t element = 0;  // Element: the matte's id

  friend bool operator==(const MaskShape&, const MaskShape&) = default;
};

// The named shapes a mask may take, "rectangle" through "arrow-right".
std::span<const std::string_view> named_shapes();

struct Mask {
  MaskShape shape;
  std::array<float, 4> edges{};  // fractions moved in from left, top, right, bottom
  float radius = 48;
  float inset = 0;
  float feather = 0;
  bool invert = false;
  bool luminance = false;

  friend bool operator==(const Mask&, const Mask&) = default;
};

// Where a mask key's value comes from: stored values, or the converter's
// effective style values.
using MaskReader = std::function<std::optional<props::PropValue>(std::string_view key)>;

std::optional<Mask> mask_from(std::uint64_t element, const MaskReader& reader);
// The element's own stored mask, without deck or theme fallback.
std::optional<Mask> mask_of(const props::Props& store, std::uint64_t element);

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where the mask shape lies inside an element of the size; never empty.
Rect mask_rect(const Mask& mask, float width, float height);
// The "mask.left", "mask.top", "mask.right", "mask.bottom" percentages that
// make `mask_rect` give the rectangle.
std::array<double, 4> mask_edges(const Mask& mask, const Rect& rect, float width, float height);

// The ids followed by their enclosing groups, each once.
std::vector<std::uint64_t> mask_targets(const props::Props& store, std::span<const std::uint64_t> ids);
// The given elements that some element or group of the set uses as matte.
std::vector<std::uint64_t> mattes(const props::Props& store, std::span<const std::uint64_t> ids);
std::vector<std::uint64_t> matte_users(const props::Props& store, std::span<const std::uint64_t> ids,
                                       std::uint64_t matte);
// Whether the element may use the candidate as matte without a mask cycle.
bool valid_matte(const props::Props& store, std::uint64_t element, std::uint64_t candidate);

}  // namespace tsr_model::framing
