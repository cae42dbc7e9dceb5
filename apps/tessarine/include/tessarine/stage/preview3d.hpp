// The editor's 3D preview: the current slide as a plane at its spatial
// placement, one slide of every other plane around it and the theme's scene
// dressing, seen by a camera of its own that draws into an offscreen image
// laid under the stage's overlays. Everything it spawns carries
// `Preview3dPart` and renders on layer 7 only. `update` shows, builds, keeps
// and tears it down each frame and fills `View3d`; `overlays` projects the
// selection, hover, crop, snap lines and marquee through that view.
//
// It lives on the stage's preview node, or while the project settings sheet
// is open on its live preview (`project::PreviewSlide`), when the sheet's 3D
// switch is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/math.hpp"
#include "deck_model/transform.hpp"
#include "deck_runtime/camera_fx.hpp"
#include "deck_runtime/player.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/camera.hpp"
#include "tessarine/engine/framerate.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_deck/space.hpp"

namespace tsr_model::props {
class Props;
struct Target;
}  // namespace tsr_model::props
namespace tsr_document_session {
struct SessionState;
}
namespace deck_runtime::present {
struct PostProcessing;
}

namespace tessarine::preview3d {

// Render layer of everything the preview spawns.
inline constexpr unsigned kLayer = 7;

struct Preview3dPart {
  static constexpr const char* ecs_type_name = "tessarine::preview3d::Preview3dPart";
};
// The UI image node that shows the render target.
struct Preview3dImage {
  static constexpr const char* ecs_type_name = "tessarine::preview3d::Preview3dImage";
};
// Every overlay node `overlays` draws.
struct Overlay3d {
  static constexpr const char* ecs_type_name = "tessarine::preview3d::Overlay3d";
};

// A camera flight the preview plays from the camera of slide `start` to
// that of the next slide; seconds of preview time.
struct CameraMove {
  std::uint64_t start = 0;
  float elapsed = 0.0F;
  float duration = 0.0F;
  deck_model::EasingName easing{};
  // The bend: `first` weights the cameras' common up direction, `second`
  // their common forward direction.
  float first = 0.0F;
  float second = 0.0F;
};

// The inputs of one flight pose and the pose made from them.
struct FlightInputs {
  deck_runtime::player::CameraPose start, end;
  float first = 0.0F, second = 0.0F;
  float eased = 0.0F;
  friend bool operator==(const FlightInputs&, const FlightInputs&) = default;
};
struct Flight {
  FlightInputs inputs;
  deck_runtime::player::CameraPose pose;
};

struct EdgeState {
  std::optional<deck_model::SlideEdge> settings;
  std::optional<ecs::Entity> entity;
};

struct NeighbourKey {
  std::uint64_t deck_revision = 0;
  std::uint64_t current = 0;
  bool crossing = false;
  std::uint64_t move_start = 0;
  friend bool operator==(const NeighbourKey&, const NeighbourKey&) = default;
};

struct State {
  static constexpr const char* ecs_type_name = "tessarine::preview3d::State";

  std::optional<NeighbourKey> neighbour_key;
  std::optional<std::pair<std::string, std::uint64_t>> space_key;
  std::optional<tsr_deck::Space> space;
  std::optional<render3d::Handle<render3d::Image>> target;
  std::pair<std::uint32_t, std::uint32_t> target_size{0, 0};
  std::optional<std::pair<ecs::Entity, render3d::Handle<render3d::StandardMaterial>>> current_plane;
  engine::framerate::FrameQuality frame_quality{};
  std::optional<Flight> flight;
  std::optional<std::pair<ecs::Entity, ecs::Entity>> split;  // plane, preview node
  std::vector<std::pair<std::uint64_t, ecs::Entity>> neighbours;
  EdgeState edge;
  std::optional<ecs::Entity> target_node;
  std::optional<ecs::Entity> camera;
  std::optional<ecs::Entity> image_node;
  std::uint32_t settle_frames = 0;
  bool split_depth = false;

  // The preview's slide surfaces for scripts: the current plane under
  // `index`, then every neighbour of another index.
  std::vector<std::pair<std::uint64_t, ecs::Entity>> script_surfaces(std::uint64_t index) const;
};

// What decides whether the preview is wanted and shown this frame.
struct ShowInputs {
  bool spatial = false;           // the arrangement places slides in 3D
  bool sheet_open = false;        // the project settings sheet
  bool project_scene = false;     // the open sheet previews its 3D scene
  bool spatial_view = false;      // the preview's 3D switch
  bool wait_for_scripts = false;  // a solo build or script preview
  bool node = false;              // the stage's preview node exists
  bool browsing = false;          // a saved version of this document is shown
  bool theme_ready = false;
  bool presenting = false;
  bool converted = false;  // the engine holds the converted current slide
  float node_width = 0.0F;  // physical px
};
struct Shown {
  bool wanted = false;
  bool shown = false;
  friend bool operator==(const Shown&, const Shown&) = default;
};
Shown shows(const ShowInputs& in);

// The slide shown for every plane other than the current slide's: the last
// slide of that plane before `current`, else its first after it; flat
// slides never. With no valid `current` every plane shows its last slide.
std::vector<std::uint64_t> shown_neighbours(std::span<const std::size_t> planes, const std::vector<bool>& flats,
                                            std::uint64_t current);

// The target's properties outside "element.", as sorted (key, value) pairs.
std::string space_key(const tsr_model::props::Props& props, const tsr_model::props::Target& target);
// The deck's and every slide's `space_key`, then each slide's id and master.
std::string scene_key(const tsr_document_session::SessionState& session);

// The space of a deck that is not spatial: every slide where the shown slide
// stands, framed alone at 30 degrees, no edges, fades or dressing.
tsr_deck::Space fallback_space(std::size_t slides, const deck_model::Slide& shown);

// The session's current slide index clamped to the space's last camera.
std::size_t current_index(const tsr_deck::Space& space, std::size_t current);

// The camera pose for the current slide, flown along the move while one
// runs; `cache` keeps the last flight and is reused on equal inputs.
deck_runtime::player::CameraPose camera_pose(const tsr_deck::Space& space, std::size_t current,
                                             const std::optional<CameraMove>& move,
                                             std::optional<std::uint64_t> next_slide, std::optional<Flight>& cache);

// Bloom at the live render quality (none at `Low`).
std::optional<render3d::Bloom> preview_bloom(deck_runtime::camera_fx::RenderQuality quality,
                                             const deck_runtime::present::PostProcessing& post);
// Depth of field at a focus distance and aperture: none at `Low` or for a
// focus that is not a positive finite number; the aperture at least 0.01.
std::optional<render3d::DepthOfField> preview_depth_of_field(std::optional<tsr_deck::post::Dof> focus,
                                                             deck_runtime::camera_fx::RenderQuality quality,
                                                             const deck_runtime::present::PostProcessing& post);

// The render target's pixel size for a node of that physical size.
std::pair<std::uint32_t, std::uint32_t> target_size(float width, float height);

// Shows, builds, keeps and tears down the preview (exclusive system).
void update(ecs::World& world);

// The overlays' key: everything they were drawn from.
struct OverlayKey {
  std::string text;
};
void overlays(ecs::World& world, ecs::Local<OverlayKey> key);

}  // namespace tessarine::preview3d

namespace tessarine::stage {

// Where the handle at `position` (each axis −1, 0 or 1) of an element frame
// sits, in slide points: 3.5 screen px outside the frame at that view scale.
deck_model::Vec2 handle_point(const deck_model::Transform2d& frame, deck_model::Vec2 position, float view_scale);
// The rotation knob: 22 screen px above the top-middle handle.
deck_model::Vec2 rotate_point(const deck_model::Transform2d& frame, float view_scale);

}  // namespace tessarine::stage
