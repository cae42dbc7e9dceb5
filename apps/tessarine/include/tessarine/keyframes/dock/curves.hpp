// The Curves tab: which lanes are plotted, their shared value range, the plot
// with its curves, Bézier handles and key points, the presses and the
// context menu of the plot background, the hover readout, and the curve
// toolbar's visibility and toggles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/lanes.hpp"
#include "tsr_design/context.hpp"
#include "tsr_model/keyframes/track.hpp"

namespace tsr_model::keyframes::sample {
class Compiled;
}

namespace tessarine::keyframes::dock::curves {

struct Range {
  double low = 0, high = 1;
  friend bool operator==(const Range&, const Range&) = default;
};

// A handle knob; outgoing leaves its key towards the next one.
struct CurveHandle {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::curves::CurveHandle";
  bool outgoing = true;
};

// The plot background: the active numeric lane (if any) with the mapping
// that turns a pointer position into a key position.
struct PlotBackground {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::curves::PlotBackground";
  std::optional<Lane> owner;
  Range range;
  float inset = 0, plot_height = 1;
  float zoom = 6, scroll = 0;
  // The key position under a logical pixel, given the plot's left and top.
  std::optional<KeySel> key_at(float px, float left) const;
  double value_at(float py, float top) const;
};

// The plot node, with the hover target's compiled track.
struct CurvePlot {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::curves::CurvePlot";
  std::optional<std::pair<Lane, tsr_model::keyframes::Track>> target;
};
struct CurveHoverLine {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::curves::CurveHoverLine";
};
struct CurveHoverTooltip {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::curves::CurveHoverTooltip";
};
struct CurveHoverValue {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::curves::CurveHoverValue";
};

// Lane palette tokens, by plotted position modulo 6.
std::uint32_t lane_token(std::size_t index);

// At most six lanes: the focused lane and lanes with selected keys (no
// colour tracks), else every number lane.
std::vector<lanes::Lane> shown_lanes(const state::Studio& studio, const KeyframeView& view);
// The track's value range over frames first..last, with and without
// modifiers, padded only when flat.
Range range(const tsr_model::keyframes::sample::Compiled& track, double first, double last);
// The last visible frame of a plot w px wide.
double last_frame(const KeyframeView& view, float width);
// inset = min(h / 3, 12).
float inset(float height);
// The frame an Alt-click at a plot-local x inserts at: 0..18000.
std::uint32_t insert_frame(const KeyframeView& view, float local_x);
// "straight", "Bézier", "free", "aligned", "automatic", "clamped".
std::string mode_label(const tsr_model::keyframes::Track& track, std::uint32_t frame, bool bezier);

// One handle to draw: the key, outgoing, Bézier segment, offset and points.
struct HandleSpec {
  std::uint32_t frame = 0;
  bool outgoing = true;
  bool bezier = false;
  std::pair<double, double> offset{};
  std::pair<float, float> anchor{}, point{};
};
// The handles of a lane plotted against `range` in a plot `height` high.
std::vector<HandleSpec> handles(const KeyframeView& view, const Lane& lane, const tsr_model::keyframes::Track& track,
                                Range range, float height);

// Fills `container` with the lane list and the plot for a w x h plot area.
void spawn(ecs::World& world, ecs::Entity container, const std::vector<lanes::Lane>& lanes, const KeyframeView& view,
           const state::Studio& studio, float width, float height);

// Systems.
void plot_menu(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_design::context::ContextClick>> cursor);
void update_hover(ecs::World& world);
void sync_toolbar(ecs::World& world);
// Sizes a toolbar button: height 24, padding 6 left and right.
void toolbar_button(ecs::World& world, ecs::Entity button);

}  // namespace tessarine::keyframes::dock::curves
