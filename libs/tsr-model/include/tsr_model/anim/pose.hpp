// Sampling a build or emphasis animation: the pose an element (or one part
// of it: a list entry, a line, a word, a character) has at a local time.
// Every effect is a closed formula of the time; nothing is kept between
// calls, and sampling allocates nothing, since it runs for every animated
// part on every presented frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tsr_model/anim/build.hpp"

namespace tsr_model::anim {

using Vec2 = std::array<float, 2>;

// A letter effect in progress; the deck converter applies it per letter.
struct LetterFrame {
  Letters letters = Letters::Rotate;
  std::uint8_t letter_style = 0;  // Rotate: axis 0 x, 1 y, 2 z; Jump: 0 sine, 1 smooth, 2 arc
  float letter_amount = 0;        // turns or jump height
  float time = 0;                 // seconds into the current pass
  float duration = 0;
  float letter_offset = 0;        // seconds between successive letters
  friend bool operator==(const LetterFrame&, const LetterFrame&) = default;
};

// A visual look laid over the pose; the converter turns it into an effect.
struct Look {
  enum class Kind : std::uint8_t {
    None, Blur, ZoomBlur, Smoke, Chroma, Scatter, Transporter, LiquidMetal,
    Wipe, RadialWipe, Iris, Glow, Fire, ColorShift,
  };
  Kind kind = Kind::None;
  float amount = 0;
  float second = 0;
  float third = 0;
  std::uint8_t variant = 0;  // Scatter: 0 "pixel-scatter", 1 "dust-assemble"

  // The look, or None when it would show nothing.
  static Look or_none(const Look& look);
  friend bool operator==(const Look&, const Look&) = default;
};

struct Pose {
  std::optional<LetterFrame> letter_frame;
  Look look;
  float opacity = 1;
  float offset_x = 0, offset_y = 0;  // positive y is downwards
  float scale = 1;
  float scale_x = 1, scale_y = 1;    // negative mirrors
  float rotation = 0;                // degrees
  float highlight = 0;
  Vec2 origin{0, 0};                 // half extents from the centre
  std::uint32_t scramble_frame = 0;  // "scramble": changes 24 times a second
  bool typewriter_lead = false;      // "text-typewriter": the first character interval

  static Pose rest() { return Pose{}; }
  static Pose hidden() {
    Pose pose;
    pose.opacity = 0;
    return pose;
  }
  friend bool operator==(const Pose&, const Pose&) = default;
};

// The pose at local time `t`: seconds since this animation (or this part of
// it) starts, after its delay and stagger offset; negative before the start.
Pose sample(const Anim& anim, float t);
// The pose of a non-letter emphasis at progress `x` (0 to 1) within one run.
void emphasis(Pose& out, const Anim& anim, float x);

// Half extents from the centre; positive y is downwards.
Vec2 origin_vec(std::string_view origin);
// Named directions, else a vector text; anything unreadable is "left".
Vec2 direction_vector(std::string_view direction);
// "x,y" normalised; nothing without a comma or for a zero or infinite length.
std::optional<Vec2> parse_direction_vector(std::string_view text);
// Progress 0 to 1 within the current run of a non-letter emphasis at local
// time t; nothing when at rest (not started, all runs done, or no duration).
std::optional<float> emphasis_progress(const Anim& anim, float t);
// Ease-out bounce.
float bounce(float x);

}  // namespace tsr_model::anim
