// Placement and compositing of layers, slides, cameras, objects and lights:
// the 2D transform of a layer's box with its affine map, the 3D pose, blend
// modes and their names, the fitting of a picture into a box, mattes and the
// steady drift of a layer. 2D rotations and skews are radians; positive
// rotation turns clockwise on a y-down screen.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "deck_model/math.hpp"

namespace deck_model {

class JsonWriter;

struct Transform2d {
  Vec2 position;            // where the anchor point lands in the parent
  Vec2 size;                // the box, in the parent's units
  Vec2 anchor{0.5F, 0.5F};  // pivot as a fraction of `size`
  float rotation = 0.0F;    // radians about the anchor
  Vec2 scale{1.0F, 1.0F};   // about the anchor
  Vec2 skew;                // shear angles (radians); left out when zero

  // The unrotated box with top-left corner (x, y) and that size.
  static Transform2d rect(float x, float y, float width, float height);
  // Local box (0, 0)-(size) to the parent's space: M = R * K * S.
  Affine2 affine() const;
  // Top-left, top-right, bottom-right, bottom-left of the box, mapped.
  std::array<Vec2, 4> corners() const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Transform2d&, const Transform2d&) = default;
};

struct Transform3d {
  Vec3 translation;
  Quat rotation;
  Vec3 scale{1.0F, 1.0F, 1.0F};

  static Transform3d default_() { return {}; }
  static Transform3d from_translation(Vec3 t) { return {t, Quat::identity(), {1.0F, 1.0F, 1.0F}}; }
  Transform3d with_rotation(Quat q) const {
    Transform3d out = *this;
    out.rotation = q;
    return out;
  }

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Transform3d&, const Transform3d&) = default;
};

enum class BlendMode {
  Normal,
  Multiply,
  Screen,
  Add,
  Overlay,
  SoftLight,
  HardLight,
  Difference,
  Exclusion,
  ColorDodge,
  ColorBurn,
  Darken,
  Lighten,
  Hue,
  Saturation,
  Color,
  Luminosity,
};
inline constexpr std::size_t blend_mode_count = 17;

std::string_view json_name(BlendMode mode);  // "softLight"
// The CSS-style display name: "soft-light".
std::string_view name(BlendMode mode);
// Trims white space; empty gives Normal; exact display names and
// "plus-lighter" (Add); anything else none.
std::optional<BlendMode> blend_mode_from_name(std::string_view text);
// The compositor must read what lies beneath the layer.
bool needs_backdrop(BlendMode mode);

enum class FitMode { Fill, Fit, Stretch };
std::string_view json_name(FitMode mode);

// Where a picture is drawn in a box: the destination rectangle (box units)
// and the source UV rectangle drawn into it (v downwards).
struct FramePlacement {
  Vec2 dest_min, dest_max;
  Vec2 uv_min, uv_max;
  friend bool operator==(const FramePlacement&, const FramePlacement&) = default;
};

struct Framing {
  FitMode fit = FitMode::Fill;
  Vec2 align{0.5F, 0.5F};       // 0 left/top, 1 right/bottom
  std::array<float, 4> crop{};  // left, top, right, bottom fractions

  static Framing default_() { return {}; }
  // umin, vmin, umax, vmax: never narrower than 0.01; non-finite crops are 0.
  std::array<float, 4> crop_uv() const;
  FramePlacement place(Vec2 source_size, Vec2 frame_size) const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Framing&, const Framing&) = default;
};

enum class MatteSource { Luma, Alpha };
std::string_view json_name(MatteSource source);

struct Matte {
  MatteSource source = MatteSource::Luma;
  bool invert = false;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Matte&, const Matte&) = default;
};

// A steady motion that wraps per axis after `period` (0 or less: no wrap).
struct Drift {
  Vec2 origin;
  Vec2 velocity;  // units per second
  Vec2 period;
  float time = 0.0F;

  Vec2 position(float t) const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Drift&, const Drift&) = default;
};

}  // namespace deck_model
