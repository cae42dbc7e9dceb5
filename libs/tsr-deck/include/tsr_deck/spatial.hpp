// Spatial arrangements: whether a deck's slides stand one after the other
// (the flat "Stack") or each in its own place in 3D. The shipped layouts are
// listed in one asset file; the deck names its choice in
// "theme.arrangement". For a spatial deck this module numbers the planes,
// places each one through its layout script, frames it with a camera, times
// and bends the camera flights between slides, shows flat slides on screen
// and finishes the planes (edges, shadows, distance fade). All pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"

namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Slide;
}

namespace tsr_deck::spatial {

// Relative to the asset root.
inline constexpr std::string_view LAYOUTS = "themes/spatial/layouts.json";

// One adjustable number of a layout, shown as a slider and handed to its
// script under `name`.
struct Parameter {
  std::string key;  // the deck property that stores the value
  std::string name;
  std::string label;
  double min = 0, max = 0, step = 0, default_ = 0;
  std::string unit;

  // The deck's finite number for `key`, else the default; raised to `min`,
  // then lowered to `max` (a NaN bound leaves the value alone).
  double value(const tsr_model::props::Props* props) const;
  friend bool operator==(const Parameter&, const Parameter&) = default;
};

struct Layout {
  std::string id;  // what "theme.arrangement" stores
  std::string title;
  std::optional<std::string> script;  // none: the layout is the flat arrangement
  std::vector<Parameter> parameters;
  friend bool operator==(const Layout&, const Layout&) = default;
};

// The layouts file: a JSON array of layouts. A missing required member or
// one of the wrong type makes the whole file unreadable.
std::expected<std::vector<Layout>, std::string> parse_layouts(std::string_view text);
// The shipped layouts, read once per process; empty when the file cannot be
// read (one line on standard error says why).
std::span<const Layout> layouts();

// The deck's choice: no index is the flat "Stack"; an index is a layout
// with a script in the catalogue it was made from.
class Arrangement {
 public:
  Arrangement() = default;
  explicit Arrangement(std::size_t index) : index_(index) {}

  std::optional<std::size_t> index() const { return index_; }
  bool is_spatial() const { return index_.has_value(); }
  // Against the catalogue the arrangement came from (the shipped one unless
  // given).
  std::string title(std::span<const Layout> catalogue = layouts()) const;
  std::optional<std::string> script(std::span<const Layout> catalogue = layouts()) const;
  std::vector<Parameter> parameters(std::span<const Layout> catalogue = layouts()) const;
  // "Arrangement(Some(3))", "Arrangement(None)".
  std::string debug() const;
  friend bool operator==(const Arrangement&, const Arrangement&) = default;

 private:
  std::optional<std::size_t> index_;
};

// The first layout whose id equals the trimmed theme text of
// "theme.arrangement"; flat when there is none or it has no script. The
// shipped catalogue is read only once a deck names an arrangement.
Arrangement arrangement(const tsr_model::props::Props& props);
Arrangement arrangement(const tsr_model::props::Props& props, std::span<const Layout> catalogue);
// One entry per layout in file order: arrangement, id, title.
std::vector<std::tuple<Arrangement, std::string, std::string>> arrangements(
    std::span<const Layout> catalogue = layouts());

// A slide of a spatial deck that stays flat ("flat" on); never in a flat
// deck.
bool is_flat(const tsr_model::props::Props& props, std::uint64_t slide);
// The deck is spatial and the slide is not flat.
bool shows_depth(const tsr_model::props::Props& props, std::uint64_t slide);

using Slides = std::span<const tsr_model::deck::Slide>;

// ---- Planes and cameras

// The slide's effective "skip", in any arrangement.
bool skipped(const tsr_model::props::Props& props, std::uint64_t slide);
std::vector<bool> flats(const tsr_model::props::Props& props, Slides slides);
// One plane index per slide. A flat slide takes the current plane; another
// slide opens the next one, unless "theme.planes" is "master" and it shares
// the previous spatial slide's master.
std::vector<std::size_t> planes(const tsr_model::props::Props& props, Slides slides);
// "theme.spacing" / 100 limited to 0..4, 0.25 when unset: the gap between
// neighbours as a fraction of a plane's width.
float spacing(const tsr_model::props::Props& props);
// How much of the view's height a resting slide fills (0.2..1) and the
// camera's sideways angle in degrees (-45..45).
std::pair<float, float> framing(const tsr_model::props::Props& props);
// The slide's "camera-fov", else the deck's "theme.camera.fov", limited to
// 5..120 degrees; 30 when neither is set.
float fov(const tsr_model::props::Props& props, std::uint64_t slide);
// "plane-elevation" of the master or the deck, limited to -400..400 slide
// pixels, in world units.
float plane_elevation(const tsr_model::props::Props& props, std::string_view master);
// A small seeded turn about an axis near the plane's normal, of
// "theme.plane-tilt" degrees (0..15) give or take; exactly the identity
// when the setting is 0.
deck_model::Quat plane_tilt(const tsr_model::props::Props& props, std::uint64_t plane);

// The camera of slide `slide` keeps its id across conversions.
deck_model::CameraId camera_id(std::uint64_t slide);  // of "tsr-camera:{slide}"
// Looking squarely at the placed slide from where its height fills the view.
deck_model::CameraSpec camera_with_fov(const deck_model::Slide& placed, std::uint64_t slide, float fov);
// The square camera turned by `yaw` degrees about the slide's up axis (the
// other way on odd planes) and moved back by 1 / `framing`.
deck_model::CameraSpec camera_framed_with_fov(const deck_model::Slide& placed, std::uint64_t slide,
                                              std::uint64_t plane, float framing, float yaw, float fov);

// Where the layout's script puts one plane: the identity for the flat
// arrangement or a layout without script, and when the script fails (one
// line "Could not place plane {plane}: {error}" on standard error then).
// Without properties every parameter is at its default.
deck_model::Transform3d placement_with_props(Arrangement arrangement, std::uint64_t plane,
                                             const tsr_model::props::Props* props, float spacing, float width,
                                             float height, std::span<const Layout> catalogue = layouts());

// ---- Camera flights between slides

struct Resolved {
  deck_model::Transition transition;    // the arrival as the renderer plays it
  std::optional<std::string> effect;    // the slide's own transition name, if any
  friend bool operator==(const Resolved&, const Resolved&) = default;
};
// The flight into the slide: "none" cuts, everything else moves the camera.
Resolved transition(const tsr_model::props::Props& props, std::uint64_t slide);
// "theme.flight.arc" and "theme.flight.lift" in % of the flight, as
// fractions 0..0.5.
float flight_arc(const tsr_model::props::Props& props);
float flight_lift(const tsr_model::props::Props& props);
// Against the nearest earlier slide that is not skipped: both flat, or both
// spatial on one plane.
bool shares_plane(const tsr_model::props::Props& props, Slides slides, std::span<const std::size_t> planes,
                  std::size_t index);
// Exactly one of the slide and the nearest earlier one not skipped is flat.
bool crosses_screen(const tsr_model::props::Props& props, Slides slides, std::size_t index);
// The slide plays its own transition instead of a flight.
bool own_transition(const tsr_model::props::Props& props, Slides slides, std::span<const std::size_t> planes,
                    std::size_t index);
// Where a flight must be played flat: the direction the content moves,
// "left", "right", "top" or "bottom"; none when no flight comes in.
std::optional<std::string> stand_in(const tsr_model::props::Props& props, Slides slides, std::size_t index);
std::string fallback_message(std::string_view effect, Arrangement arrangement,
                             std::span<const Layout> catalogue = layouts());

// ---- Flat slides and the finish of planes

// The nearest earlier slide neither skipped nor flat, else the nearest later
// one.
std::optional<std::size_t> anchor(const tsr_model::props::Props& props, Slides slides, std::size_t index);
// A flat slide's camera rests where its anchor's does.
deck_model::CameraSpec screen_camera(const deck_model::Slide& slide, std::uint64_t id,
                                     const std::optional<deck_model::CameraSpec>& anchor);
// The slide shown in front of the camera, filling its view.
deck_model::Slide on_screen(const tsr_model::props::Props& props, deck_model::Slide slide,
                            const deck_model::CameraSpec& camera);
// A translucent background put over the space colour (black without one).
void on_space(const tsr_model::props::Props& props, deck_model::Slide& slide);
// The colour behind a translucent slide of a spatial deck drawn flat.
std::optional<deck_model::Color> flat_backdrop(const tsr_model::props::Props& props, const deck_model::Slide& slide);
deck_model::Slide with_flat_backdrop(const tsr_model::props::Props& props, deck_model::Slide slide);
// The slab of a master's planes: "plane-depth" (0..160) with "plane-color"
// and "plane-radius"; none without depth.
std::optional<deck_model::SlideEdge> slide_edge(const tsr_model::props::Props& props, std::string_view master);
std::vector<std::optional<deck_model::SlideEdge>> slide_edges(const tsr_model::props::Props& props, Slides slides);
float plane_shadows(const tsr_model::props::Props& props);
// With "theme.fade" on: opaque to "theme.fade.near", gone from
// "theme.fade.far" (slide pixels), seen from `eye`.
std::optional<deck_model::SlideFade> slide_fade(const tsr_model::props::Props& props, deck_model::Vec3 eye);

}  // namespace tsr_deck::spatial
