// Code walkthrough motion: the record a drawn code panel leaves beside its
// layers (where every layer, token and mark is in each walkthrough state,
// the state cameras and the element's placement), the stage queries over it,
// and the per-frame rewrite of the freshly emitted layers between two
// states. Nothing is kept between frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/math.hpp"
#include "deck_model/shape.hpp"
#include "tsr_model/anim/easing.hpp"

namespace tsr_deck::code_motion {

using Rect = std::array<float, 4>;  // x, y, width, height
using deck_model::Vec2;

// Content space to code space of one state: a scale about `pivot`, then
// `offset`.
struct Cam {
  Vec2 pivot{};
  Vec2 offset{};
  float scale = 1.0F;

  Vec2 point(Vec2 p) const;
  Rect rect(const Rect& r) const;
  bool is_identity() const;
  friend bool operator==(const Cam&, const Cam&) = default;
};

// Code space onto the slide: scaled about `pivot`, rotated by `angle`
// (radians, x right, y down), then moved by `offset`.
struct Place {
  Vec2 pivot{};
  Vec2 offset{};
  float scale = 0.0F;
  float angle = 0.0F;

  static Place identity() { return {{}, {}, 1.0F, 0.0F}; }
  Vec2 point(Vec2 p) const;
  friend bool operator==(const Place&, const Place&) = default;
};

struct Lens {
  Rect band{};
  float factor = 1.0F;
  friend bool operator==(const Lens&, const Lens&) = default;
};

struct StateLook {
  std::optional<std::uint64_t> version;
  std::optional<Lens> lens;
  Cam cam;
  float dim = 0.0F;
  float blur = 0.0F;
  std::uint8_t desaturate = 0;
  friend bool operator==(const StateLook&, const StateLook&) = default;
};

struct StepTiming {
  std::uint64_t id = 0;
  tsr_model::anim::Easing easing;
  float delay = 0.0F;
  float duration = 0.7F;
  float mark_duration = 0.36F;
  std::uint8_t removal = 0;  // 0 fade, 1 shrink, 2 strike
  std::uint8_t morph = 0;    // 0 slide, 1 type, 2 rise, 3 fade
  friend bool operator==(const StepTiming&, const StepTiming&) = default;
};

struct Run {
  std::vector<std::optional<Rect>> boxes;  // per state; none when absent
  std::vector<bool> focused;               // per state
  // Per state, one colour per text run of the layer; empty when no state
  // recolours the run.
  std::vector<std::optional<std::vector<deck_model::Color>>> colours;
  std::size_t chars = 0;
  std::optional<deck_model::LayerId> strike;
  friend bool operator==(const Run&, const Run&) = default;
};

struct Strike {
  deck_model::LayerId run;
  Rect line{};
  std::size_t state = 0;  // the state whose step strikes the run out
  friend bool operator==(const Strike&, const Strike&) = default;
};

struct Number {
  std::vector<std::optional<Rect>> boxes;
  std::vector<bool> focused;
  friend bool operator==(const Number&, const Number&) = default;
};

struct Mark {
  std::pair<std::size_t, std::size_t> shown{1, 0};  // inclusive states
  std::uint64_t mark = 0;
  bool labelled = false;
  Vec2 at{}, size{};
  std::uint8_t part = 0;  // 0 backing, 1 stroke, 2 head or tail, 3 text
  std::uint8_t enter = 0, exit = 0;
  float delay = 0.0F, duration = 0.0F;
  std::optional<Vec2> enter_offset, exit_offset;
  Vec2 pin{};
  std::optional<std::vector<deck_model::PathEl>> ride;
  bool dashed = false;
  std::array<float, 2> dash{};
  friend bool operator==(const Mark&, const Mark&) = default;
};

struct Caret {
  Rect rect{};
  friend bool operator==(const Caret&, const Caret&) = default;
};

using Role = std::variant<Run, Strike, Number, Mark, Caret>;

struct CodeLayer {
  deck_model::LayerId id;
  Role role;
  friend bool operator==(const CodeLayer&, const CodeLayer&) = default;
};

struct TokenBox {
  std::pair<std::size_t, std::size_t> range;
  Rect rect{};
  std::size_t state = 0;
  friend bool operator==(const TokenBox&, const TokenBox&) = default;
};

struct PointHandle {
  std::array<Vec2, 3> points{};
  friend bool operator==(const PointHandle&, const PointHandle&) = default;
};
struct BoxHandle {
  std::vector<std::pair<std::string, Rect>> candidates;
  Rect current{};
  Rect second{};
  float size = 0.0F;
  friend bool operator==(const BoxHandle&, const BoxHandle&) = default;
};
using HandleKind = std::variant<PointHandle, BoxHandle>;

struct MarkHandle {
  HandleKind kind;
  std::pair<std::size_t, std::size_t> shown{1, 0};
  std::uint64_t mark = 0;
  friend bool operator==(const MarkHandle&, const MarkHandle&) = default;
};

struct WalkthroughLayers {
  std::vector<StateLook> looks;
  std::vector<StepTiming> steps;
  std::vector<CodeLayer> layers;
  std::vector<deck_model::LayerId> ids;
  std::vector<TokenBox> tokens;
  std::vector<MarkHandle> handles;
  std::vector<float> panel_heights;
  std::vector<std::pair<deck_model::LayerId, Rect>> panel_layers;
  Place place;
  Rect panel_rect{};
  std::optional<std::pair<deck_model::LayerId, Rect>> clip;
  float unit = 0.0F;
  friend bool operator==(const WalkthroughLayers&, const WalkthroughLayers&) = default;
};

using Corners = std::array<Vec2, 4>;  // top-left, top-right, bottom-right, bottom-left

// The camera of state s; the identity past the end of `looks`.
Cam camera(const WalkthroughLayers& record, std::size_t state);
Corners corners(const WalkthroughLayers& record, const Rect& rect);
std::vector<std::pair<std::pair<std::size_t, std::size_t>, Corners>> token_boxes(
    const WalkthroughLayers& record, std::size_t state);
std::vector<std::pair<std::uint64_t, Corners>> label_boxes(const WalkthroughLayers& record,
                                                           std::size_t state);
struct MarkBox {
  std::uint64_t mark = 0;
  Rect box{};
  std::optional<std::pair<Rect, std::string>> handle;  // handle box, placement name
  friend bool operator==(const MarkBox&, const MarkBox&) = default;
};
std::vector<MarkBox> mark_boxes_at(const WalkthroughLayers& record, std::size_t state);
std::vector<MarkHandle> handles_at(const WalkthroughLayers& record, std::size_t state);
// The content-space point under a slide point.
Vec2 to_content(const WalkthroughLayers& record, std::size_t state, Vec2 p);

// Where a slide's builds stand, as posing hands it in: each build's
// animation entries, how many builds have started, the time into the
// current one, how long before it each earlier build started, and after a
// step back the time since it.
struct BuildEntry {
  std::uint64_t element = 0;
  std::uint64_t step = 0;  // walkthrough step id
  float start = 0.0F;      // seconds into its build
};
struct BuildPosition {
  std::vector<std::vector<BuildEntry>> builds;
  std::size_t started = 0;
  float elapsed = 0.0F;
  std::vector<std::optional<float>> offsets;  // per earlier build
  bool backward = false;
  float backward_time = std::numeric_limits<float>::infinity();
};

struct Moment {
  bool active = false;
  std::size_t step = 0;
  std::size_t from = 0, to = 0;
  float t = std::numeric_limits<float>::infinity();
  friend bool operator==(const Moment&, const Moment&) = default;
};

Moment moment(const WalkthroughLayers& record, std::uint64_t element,
              const BuildPosition& position);
// Rewrites the layers (groups searched depth first) to show the walkthrough
// between the moment's states.
void apply_moment(std::vector<deck_model::Layer>& layers, const WalkthroughLayers& record,
                  const Moment& moment);

// Opacity, reveal, scale and sweep of a mark effect kind for a part.
std::array<float, 4> effect(std::uint8_t kind, std::uint8_t part, float t);
// The text layer's first `fraction` of characters kept, the rest spaces.
void type_text(deck_model::Layer& layer, float fraction);
void recolor(deck_model::Layer& layer,
             const std::vector<std::optional<std::vector<deck_model::Color>>>& colours,
             std::size_t from, std::size_t to, float fraction);
// The first `fraction` of a path by length.
std::vector<deck_model::PathEl> trim_path(const std::vector<deck_model::PathEl>& path,
                                          float fraction);
// The path cut into dashes that run on across segments; a closed path, or
// one with nothing drawn, stays as it is.
std::vector<deck_model::PathEl> dash_path(const std::vector<deck_model::PathEl>& path, float on,
                                          float off);
// Turns and moves an arrow head drawn at the end of `shaft` (both in the
// layer's own coordinates) to the point `fraction` of the way along it.
void ride(deck_model::Layer& layer, const std::vector<deck_model::PathEl>& shaft, float fraction);
// Moves and resizes a layer laid out at `own` onto `target`.
void move_sized(deck_model::Layer& layer, const Rect& own, const Rect& target, float place_scale,
                float place_angle);

}  // namespace tsr_deck::code_motion
