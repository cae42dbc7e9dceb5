// The engine in the window: the plugin that makes the engine resource and
// orders the bridge's frame work, and the current-slide conversion that
// keeps the engine's converted slide equal to the active session's current
// slide, converting it again exactly when one word of its key changes.
#pragma once

#include <span>
#include <string>

#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/preview/playback.hpp"

namespace tsr_blocks {
class Block;
}

namespace tessarine::engine {

// The key the session's current state gives its current slide; none
// without a current slide.
std::optional<ConversionKey> candidate_key(const Engine& engine, const state::Studio& studio);

// One frame of the conversion: true when the slide was converted. Without
// a current slide nothing changes and the old conversion stays. The
// playback, when given, stops a transition into the next slide that the
// slide or theme changed under, and takes the slide's build steps.
bool convert_current(Engine& engine, state::Studio& studio,
                     std::span<const tsr_blocks::Block> blocks, SlideImages& list,
                     preview::Playback* playback = nullptr);

// The systems.
void convert_current(ecs::World& world);
// Forgets the picture tables of sessions whose document is closed.
void forget_closed_images(ecs::World& world);

namespace theme_loader {
// One frame of theme loading for the active document; before the
// conversion, so installed files convert in the same frame.
void sync(ecs::World& world);
}  // namespace theme_loader

// The run condition of the editor's preview: no presentation, or the frame
// in which one starts (so the editor preview is drawn one last time).
bool editor_stage_shown(ecs::OptRes<Presenting> presenting);

// Redraw requests while something in the preview moves; the end of a
// presentation redraws once and wakes six more frames.
struct KeepDrawingMemo {
  bool presented = false;  // a presentation ran last frame
};
void keep_drawing(ecs::World& world, ecs::Local<KeepDrawingMemo> memory);

// The engine resource and the bridge's systems, in the RenderPreview phase
// of the UI schedule; `keep_drawing` in the last schedule.
class EngineUiPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::engine::EngineUiPlugin"; }
};

}  // namespace tessarine::engine
