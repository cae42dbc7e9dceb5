// The engine in the window: the plugin that makes the engine resource and
// orders the bridge's frame work, and the current-slide conversion that
// keeps the engine's converted slide equal to the active session's current
// slide, converting it again exactly when one word of its key changes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/preview/playback.hpp"
#include "ui/paint.hpp"

namespace tessarine::layout {
struct Chrome;
}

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
// slide or theme changed under, and takes the slide's build steps. A quick
// layout's preview store, when given, draws in place of the session's.
bool convert_current(Engine& engine, state::Studio& studio,
                     std::span<const tsr_blocks::Block> blocks, SlideImages& list,
                     preview::Playback* playback = nullptr,
                     const tsr_model::props::Props* layout_props = nullptr);

// The systems.
void convert_current(ecs::World& world);
// Forgets the picture tables of sessions whose document is closed.
void forget_closed_images(ecs::World& world);
// The window's pictures (`Engine::show_pictures`): those of the current
// slide first (held even beyond the budget), then the preview's shown
// slide's and every visible slide surface's (thumbnails among them), as
// far as the budget goes; asks for frames while decoding.
void show_window_pictures(ecs::World& world);
// True while a window picture is being decoded.
bool decoding_pictures(const ecs::World& world);
// At most twice a second of real time: the live sources' warnings of the
// active document from the shared slide diagnostics, into
// `Engine::source_issues` when they changed.
void runtime_issues(ecs::World& world, ecs::Local<std::optional<ecs::Instant>> last_check);

namespace theme_loader {
// One frame of theme loading for the active document; before the
// conversion, so installed files convert in the same frame.
void sync(ecs::World& world);
// When the font picker's visible families changed: starts reading the
// shipped font files of those families, each once; `sync` installs them.
void sample_fonts(ecs::World& world, ecs::Local<std::vector<std::string>> seen);
}  // namespace theme_loader

// The live preview. Every shown slide carries one fixed id (five zero
// bytes, then "tsr-preview"), so successive frames are one slide to the
// compositor whichever document slide they show.
deck_model::SlideId preview_slide_id();
// The overflow view's id: four zero bytes, then "tsr-overflow".
deck_model::SlideId overflow_slide_id();
// The preview surface's render density: slide pixels per logical pixel
// times the window scale, never above 4.
float preview_density(float width, float window_scale);
// The overflow view's density: the preview's, kept within 8192 pixels a
// side and 16 million pixels.
float overflow_density(float preview, float width, float height);

// Where the preview draws the slide, in logical px: the height it may use,
// the height kept free below it for the build timeline, the width that
// fits and the drawn size (the zoom's, while the stage is zoomed).
struct FrameLayout {
  float available = 0, reserve = 0, fitted = 0, width = 0, height = 0;
};
FrameLayout frame_layout(float area_width, float area_height, float inset, bool sheet,
                         bool build_controls, float timeline_height, std::optional<float> zoom);
// Whether one of the window's sheets (Project Settings, the light table,
// export) is open.
bool sheet_open(const layout::Chrome& chrome);

// The preview slide's entity under the slide frame.
struct PreviewSlide {
  static constexpr const char* ecs_type_name = "tessarine::engine::PreviewSlide";
};

// The overflow view's entity under the slide frame, behind the slide.
struct PreviewOverflow {
  static constexpr const char* ecs_type_name = "tessarine::engine::PreviewOverflow";
};

// The current slide posed at the preview's build step with its background
// time and the running transition (from `outgoing_slide`, or into
// `incoming_slide`), remembered as the engine's `last_frame` while no
// transition runs and given the preview id; none before the slide is
// converted. Ends finished scene entrances.
std::optional<deck_model::Slide> shown_slide(Engine& engine, preview::Playback& playback);
// The transition's other slide, converted once per transition: the slide
// left (the last frame of another slide, else the previous slide; after a
// move while a transition ran, the slide that one was bringing in) or the
// next slide at its first build step.
void prepare_transition_slides(ecs::World& world, Engine& engine,
                               const preview::Playback& playback);

// One frame of the live preview: advances the preview clock, and while the
// preview area is at least 20 logical px wide poses the shown slide and
// hands it to the preview slide's surface.
void update_preview(ecs::World& world);

// The background colour behind a picture of the slide: the deck's flat-slide
// backdrop when it places flat slides in a spatial arrangement with one,
// else transparent.
ui::Color flat_backdrop_colour(const tsr_model::props::Props& props, const deck_model::Slide& slide);

// The flat-slide backdrop of a spatial deck behind the live preview slide:
// its node's background colour, transparent when the deck has none. Only
// nodes that had a colour, or get a visible one, carry a background colour.
void flat_backdrops(ecs::World& world);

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
