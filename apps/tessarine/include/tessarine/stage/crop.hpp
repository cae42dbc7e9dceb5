// Crop mode: the author changes which part of a picture or live source an
// element shows, on the stage. While it runs the preview shows the whole
// picture as a faint ghost around the kept window; handles move the
// window's edges, a drag inside it pans the picture, arrows pan (Alt
// sizes). Applying writes the four crop insets and resizes and moves the
// element so the kept part stays where it was seen, as one undo step.
// The mode record itself (`CropMode`) lives in tessarine/stage.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "deck_model/transform.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/stage.hpp"

namespace deck_model {
struct Layer;
struct Slide;
}  // namespace deck_model
namespace deck_runtime::live_sources {
struct SlideDiagnostics;
}
namespace tsr_deck {
struct ElementMap;
struct SlideMap;
}  // namespace tsr_deck
namespace tsr_design::tooltip {
struct CursorOverride;
}
namespace tsr_document_session {
struct SessionState;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::engine {
class Engine;
}

namespace tessarine::stage::crop {

// The grab radius of the window's handles, in logical pixels.
inline constexpr float kHandlePixels = 8.0f;
// The crop window never gets narrower or lower than this (slide units).
inline constexpr float kMinimum = 16.0f;

// The element's own properties that decide where and how it is drawn, in
// key order: "width", "height", "x", "y", "scale", "rotation", "placement",
// "visibility", "fit", "fit.x", "fit.y" and every "crop." key.
std::vector<std::pair<std::string, tsr_model::props::PropValue>> geometry(
    const tsr_document_session::SessionState& session, std::uint64_t element);

// The layer with that id, searched depth-first through groups, and the
// summed offset of the groups around it (each adds its position minus half
// its size) on top of `offset`.
std::optional<std::pair<const deck_model::Layer*, deck_model::Vec2>> local_layer(
    std::span<const deck_model::Layer> layers, deck_model::LayerId id, deck_model::Vec2 offset);

// The first layer made for the element that the drawn slide holds and that
// is a picture or a live source.
std::optional<deck_model::LayerId> picture_layer(const tsr_deck::ElementMap& entry,
                                                 const deck_model::Slide& slide);

// A crop of the element, or the sentence that says why none can start.
std::expected<CropMode, std::string> begin(const state::Studio& studio,
                                           const engine::Engine& engine,
                                           const deck_runtime::live_sources::SlideDiagnostics* sources,
                                           std::uint64_t element);

// The element's placement properties or, given a map holding it, its frame
// changed under the crop.
bool stale(const CropMode& mode, const tsr_document_session::SessionState& session,
           const tsr_deck::SlideMap* map);

// Writes the edit: insets, size and position in one undo step. False when
// nothing was written (the element is gone from the map, the edit is the
// starting one, or the crop is stale).
bool commit(state::Studio& studio, const tsr_deck::SlideMap& map, const CropMode& mode,
            const tsr_model::framing::CropEdit& edit);

// Leaves crop mode, applying it or not, with its status sentence; nothing
// when no crop is under way.
void end(Stage& stage, state::Studio& studio, const tsr_deck::SlideMap* map, bool apply,
         tsr_design::tooltip::CursorOverride& cursor);

// The stage pointer's turn while a crop is under way: handles, panning,
// a press outside the window applying it, and the cursor shapes. `point`
// is in slide units, `scale` logical pixels per slide unit.
void pointer(Stage& stage, bool held, bool press, bool over, bool shift,
             tsr_design::tooltip::CursorOverride& cursor, deck_model::Vec2 point, float scale);

// Rewrites the preview slide while cropping: the picture at the window with
// its new insets, unmasked, over a faint ghost of the whole picture that no
// mask clips.
void preview(deck_model::Slide& slide, const CropMode& mode);

// The state dump's lines: "crop mode off" or the crop under way; the
// element's framing and mask lines; its short flags.
std::string describe(const std::optional<CropMode>& mode);
std::vector<std::string> describe_element(const state::Studio& studio, std::uint64_t element);
std::vector<std::string> flags(const state::Studio& studio, std::uint64_t element);

// Marks every node of the crop overlay.
struct CropOutline {
  static constexpr const char* ecs_type_name = "tessarine::stage::crop::CropOutline";
};

// The handler's commands waiting for the slide to be drawn, and the
// overlay's last drawn key.
struct Retry {
  tsr_app_commands::command::Command command;
  std::uint8_t tries = 0;
  std::uint64_t session = 0;
};
struct HandleState {
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
  std::vector<Retry> pending;
};
struct OverlayKey {
  std::array<float, 4> image{}, window{};
  deck_model::Vec2 position{};
  float rotation = 0, scale = 0;
  friend bool operator==(const OverlayKey&, const OverlayKey&) = default;
};
struct OverlayState {
  std::optional<OverlayKey> drawn;
};

// Crop, CropApply, CropCancel, ResetCrop and RemoveMask, the crop's Return
// and Escape, the stage's double-click request and the automatic ends.
void handle(ecs::World& world, ecs::Local<HandleState> state);
// The picture and window outlines with the window's handles.
void overlay(ecs::World& world, ecs::Local<OverlayState> state);

}  // namespace tessarine::stage::crop
