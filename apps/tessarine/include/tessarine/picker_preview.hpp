// Live previews inside pickers: which pickers get a preview pane, the small
// sample slide built for the choice under the pointer (or the field's own
// value), and playing it in the pane: builds and transitions once, animated
// backgrounds for a few seconds, everything else as a still. The effect
// pickers' samples (a photo with the effect) are `picker_preview::effects`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/shape.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/props.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::picker_preview {

// `BuildIn`, `Emphasis` and `BuildOut` are the animation phases' numbers.
enum class SampleKind : std::uint8_t {
  BuildIn = 0,
  Emphasis = 1,
  BuildOut = 2,
  Transition = 3,
  Master = 5,
  Alignment = 6,
  ListLayout = 7,
  Background = 8,
  Effect = 9,
};

// The sixteen pickers with a preview pane and what they preview.
std::span<const std::pair<std::string_view, SampleKind>> preview_fields();

// Field id to sample kind, for every picker with a pane.
struct PreviewKinds {
  static constexpr const char* ecs_type_name = "tessarine::picker_preview::PreviewKinds";
  std::map<std::string, SampleKind, std::less<>> kinds;
  std::optional<SampleKind> kind(std::string_view field) const;
};

// The value shown when nothing is highlighted and the field has none.
std::string_view default_value(SampleKind kind);

// What the pane plays.
struct Still {
  deck_model::Slide slide;
};
struct TransitionSample {
  deck_model::Transition transition;
  float duration = 0;
  deck_model::EasingName easing;
  bool inbetween = true;  // false: the from slide until the end frame
  std::shared_ptr<const deck_model::Slide> from;
  std::shared_ptr<const deck_model::Slide> to;
};
struct Animated {
  deck_model::Slide slide;
  tsr_deck::SlideMap map;
  std::vector<tsr_model::anim::Step> steps;
  tsr_model::anim::Phase phase = tsr_model::anim::Phase::In;
  float total = 0;  // seconds
};
struct Procedural {
  deck_model::Slide slide;
};
using Sample = std::variant<Still, TransitionSample, Animated, Procedural>;

// The pane's playback between frames; absent while no pane is open.
struct PreviewPlayback {
  Sample sample;
  std::optional<std::string> theme;
  ecs::Entity pane{};
  std::optional<float> clock;  // seconds since the start; none when finished
  std::string value;
  bool highlighted = false;
  bool reduced = false;
};

// The pause before a sample moves, and the length every build is shown at.
inline constexpr float kLead = 0.22F;
inline constexpr float kBuildSpan = 1.05F;
// The pane's picture scale: 538 x 302 for a 1920 x 1080 sample.
inline constexpr float kPaneScale = 0.28F;

// Builders.
tsr_model::props::Props sample_props();
deck_model::Slide sample_slide(std::string name, std::uint32_t rgb);
tsr_deck::ConvertedSlide converted_sample(engine::Engine& engine, std::span<const tsr_blocks::Block> blocks,
                                          const tsr_model::props::Props& props);
deck_model::Slide layout_sample(engine::Engine& engine, const state::Studio& studio, engine::SlideImages& images,
                                std::string_view value, bool alignment);
deck_model::Slide list_layout_sample(engine::Engine& engine, std::string_view value);
tsr_blocks::Block embed(std::uint64_t id, tsr_blocks::BlockKind kind, tsr_blocks::EmbedKind embed);
deck_model::Layer shape(std::uint64_t number, deck_model::ShapeGeometry geometry, std::uint32_t fill,
                        std::array<float, 4> rect);
std::vector<std::vector<std::string>> build_sample();

// The sample of an animation picker for `value` in `kind`'s phase.
Sample animation_sample(engine::Engine& engine, SampleKind kind, std::string_view value);
// The two slides and the engine of a transition picker's value; theme
// transitions resolve through `props`.
TransitionSample transition_sample(const tsr_model::props::Props& props, std::string_view value);
// Any kind's sample; the studio is the active document's.
Sample build(ecs::World& world, SampleKind kind, std::string_view value, const state::Studio* studio);

// The frame at `t` seconds and when the sample ends.
struct Frame {
  deck_model::Slide slide;
  float end = 0;
};
Frame frame_at(const Sample& sample, float t, bool reduced, bool highlighted);

// Post-update, before transforms: keeps the one pane's sample, builds a new
// one when its value, theme, highlight origin or reduced motion changes,
// shows the frame in the pane and advances the clock.
void show_preview(ecs::World& world);
// The playback `show_preview` keeps; none while no single pane is open.
const PreviewPlayback* playback(const ecs::World& world);

class PickerPreviewPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::picker_preview::PickerPreviewPlugin"; }
};

}  // namespace tessarine::picker_preview

namespace tessarine::picker_preview::effects {

// A parameter's value as a preset item gives it; the empty lookup answers
// nothing.
using Lookup = std::function<std::optional<tsr_model::props::PropValue>(std::string_view name)>;

// The reserved ids of the built-in photo and warm table.
deck_model::AssetId photo_id();
deck_model::AssetId warm_table_id();
// The photo's JPEG bytes, built into the program.
std::span<const std::uint8_t> photo_bytes();
// "Warm film": a 9-point ".cube" table, red fastest, six decimals.
std::string warm_table();

// The values the preview forces on an effect; empty for others.
std::vector<std::pair<std::string_view, float>> sample_params(std::string_view effect);

// One effect instance for a value (a registry id, "shadow", "blur" or a
// "theme:" name); none when it can't be built.
std::optional<deck_model::EffectInstance> instance(engine::Engine& engine, const state::Studio& studio,
                                                   engine::SlideImages& images, std::string_view effect,
                                                   const Lookup& lookup);
// The sample slide of an effect picker's value: the photo with the effect
// (or a saved preset's effects), inset when a drop shadow comes first.
deck_model::Slide sample(engine::Engine& engine, const state::Studio& studio, engine::SlideImages& images,
                         std::string_view value);

}  // namespace tessarine::picker_preview::effects
