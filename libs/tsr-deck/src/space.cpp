#include "tsr_deck/space.hpp"

#include <algorithm>

#include "quat.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/themes/lookups.hpp"

namespace tsr_deck {

using tsr_model::props::Props;

// Framing and focus work on a copy of the slide that carries the lifted placement; the caller's
// slide is left untouched and has to take the returned placement itself.
std::pair<deck_model::Transform3d, deck_model::CameraSpec> place(const Props& props, spatial::Arrangement arrangement,
                                                                 const deck_model::Slide& slide, std::uint64_t id,
                                                                 std::size_t plane, std::string_view master) {
  auto placement = spatial::placement_with_props(arrangement, plane, &props, spatial::spacing(props), slide.size.x,
                                                 slide.size.y);
  // The lift runs along the plane's own z axis, so a lift of 2 moves an unrotated plane by 2 in z.
  // It is applied before framing so that the camera follows the raised plane.
  const float lift = spatial::plane_elevation(props, master);
  placement.translation = placement.translation + placement.rotation.rotate({0.0F, 0.0F, 1.0F}) * lift;
  deck_model::Slide placed = slide;
  placed.placement = placement;
  const auto [framing, yaw] = spatial::framing(props);
  auto camera = spatial::camera_framed_with_fov(placed, id, plane, framing, yaw, spatial::fov(props, id));
  post::focus(camera, placed, post::post_look(props).dof);
  // The tilt turns the plane in its own frame, about an axis near its
  // normal, after the camera has framed the untilted plane.
  const auto tilt = spatial::plane_tilt(props, plane);
  if (!quat::is_identity(tilt)) placement = placement.with_rotation(quat::mul(placement.rotation, tilt));
  return {placement, camera};
}

void place_flat(const Props& props, std::span<const tsr_model::deck::Slide> deck, const std::vector<bool>& flats,
                std::vector<deck_model::Slide>& slides, std::vector<deck_model::CameraSpec>& cameras) {
  // The shortest input bounds the loop, so lists of unequal length are cut short instead of read
  // past the end.
  const std::size_t count = std::min({deck.size(), flats.size(), slides.size(), cameras.size()});
  for (std::size_t i = 0; i < count; ++i) {
    if (!flats[i]) continue;
    std::optional<deck_model::CameraSpec> held;
    // The anchor may come after this slide, so the cameras of the placed slides must all be ready
    // before this loop runs. Without an anchor, held stays empty and screen_camera keeps a camera
    // of its own.
    if (const auto at = spatial::anchor(props, deck, i); at && *at < cameras.size()) held = cameras[*at];
    cameras[i] = spatial::screen_camera(slides[i], deck[i].key, held);
    slides[i] = spatial::on_screen(props, std::move(slides[i]), cameras[i]);
  }
}

scene::Dressing dress(const Props& props, std::span<const tsr_model::deck::Slide> deck, const std::vector<bool>& flats,
                      std::span<const deck_model::Slide> slides, std::span<const std::size_t> planes,
                      std::span<const deck_model::CameraSpec> cameras) {
  const std::size_t count = std::min({deck.size(), slides.size(), planes.size(), cameras.size()});
  // With no flat slide the input spans are handed on as they are; otherwise filtered copies are
  // built. Masters are gathered either way, so their count matches the slides passed on. With
  // flats {no, yes, no}, entries 0 and 2 go through.
  const bool any_flat = std::ranges::any_of(flats, [](bool f) { return f; });
  std::vector<deck_model::Slide> shown;
  std::vector<std::size_t> stops;
  std::vector<deck_model::CameraSpec> shown_cameras;
  std::vector<std::string> masters;
  for (std::size_t i = 0; i < count; ++i) {
    const bool flat = i < flats.size() && flats[i];
    if (flat) continue;
    masters.push_back(tsr_model::themes::slide_master(props, deck[i]));
    if (!any_flat) continue;
    shown.push_back(slides[i]);
    stops.push_back(planes[i]);
    shown_cameras.push_back(cameras[i]);
  }
  auto dressing = any_flat ? scene::dressing_with_masters(props, shown, stops, shown_cameras, masters)
                           : scene::dressing_with_masters(props, slides.first(count), planes.first(count),
                                                          cameras.first(count), masters);
  // A deck that animates screen-space reflections needs them on its models.
  if (!dressing.reflections && !dressing.models.empty()) {
    // One slide with a look.ssr track is enough to turn reflections on for the whole dressing, so
    // the search ends there.
    for (const auto& slide : deck) {
      const auto tracks = tsr_model::keyframes::tracks(props, tsr_model::props::Owner::slide(slide.key));
      if (std::ranges::any_of(tracks, [](const auto& t) { return t.track.address.name() == "look.ssr"; })) {
        dressing.reflections = true;
        break;
      }
    }
  }
  return dressing;
}

std::optional<Space> space(const tsr_model::deck::Deck& deck, const Props& props) {
  const auto arrangement = spatial::arrangement(props);
  if (!arrangement.is_spatial()) return std::nullopt;
  Space out;
  out.planes = spatial::planes(props, deck.slides);
  std::vector<deck_model::Slide> slides;
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    const auto& authored = deck.slides[i];
    auto placeholder = deck_model::Slide::new_(authored.title());
    placeholder.id = slide_id(authored.key);
    placeholder.size = {1920.0F, 1080.0F};
    placeholder.background = look::for_slide(props, authored).background;
    auto [placement, camera] = place(props, arrangement, placeholder, authored.key, out.planes[i],
                                     tsr_model::themes::slide_master(props, authored));
    placeholder.placement = placement;
    slides.push_back(std::move(placeholder));
    out.cameras.push_back(std::move(camera));
  }
  out.flats = spatial::flats(props, deck.slides);
  place_flat(props, deck.slides, out.flats, slides, out.cameras);
  out.dressing = dress(props, deck.slides, out.flats, slides, out.planes, out.cameras);
  for (std::size_t i = 0; i < slides.size(); ++i) {
    std::optional<deck_model::SlideFade> fade;
    // A flat slide gets an empty entry rather than none, which keeps fades aligned with slides.
    // For the others the fade is measured from the position of the slide's own camera.
    if (!out.flats[i]) fade = spatial::slide_fade(props, out.cameras[i].transform.translation);
    out.fades.push_back(fade);
    out.transforms.push_back(slides[i].placement);
  }
  out.edges = spatial::slide_edges(props, deck.slides);
  out.plane_shadows = spatial::plane_shadows(props);
  return out;
}

}  // namespace tsr_deck
