// Points on the slide stage: where a stage step's point lies on the slide
// and in the window, and the scripted pointer the stage reads instead of the
// mouse.
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tessarine/stage/rulers.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage/select.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"

namespace tessarine::script {

namespace {

namespace doc = tsr_document_session::document;

// Null when no document is active, when its entity is no longer alive or when it carries no
// Studio; callers need not tell these apart.
const state::Studio* front_studio(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return nullptr;
  return world.get<state::Studio>(*entity);
}

// Null without an engine, and the engine's own answer may be null too, so callers check before
// use.
const tsr_deck::SlideMap* front_map(ecs::World& world, const state::Studio& studio) {
  const auto* engine = world.get_resource<engine::Engine>();
  return engine != nullptr ? engine->displayed_map(studio) : nullptr;
}

// Window pixels per slide unit. Without a Stage resource a default Stage's scale is used, so the
// result may still need the callers' check that it is above zero.
float stage_zoom(ecs::World& world) {
  const auto* stage = world.get_resource<stage::Stage>();
  return stage != nullptr ? stage->scale : stage::Stage{}.scale;
}

// The rectangle of the one laid-out node carrying the marker.
template <class M>
std::optional<ui::Rect> marked_rect(ecs::World& world) {
  std::optional<ui::Rect> found;
  int count = 0;
  for (const auto& [node, transform] :
       world.query<const ui::ComputedNode, const ui::UiGlobalTransform, ecs::With<M>>()) {
    found = stage::logical_rect(node, transform);
    ++count;
  }
  // Two nodes with the marker give nothing, just as none does, since a rectangle picked from
  // several would depend on query order.
  return count == 1 ? found : std::nullopt;
}

}  // namespace

// Gives the point in slide coordinates, or nothing when what it refers to is not there at the
// moment. A slide point passes through as written, a ruler point needs the laid-out bar and
// preview, and the other kinds need a front document with a displayed map.
std::optional<ui::Vec2> slide_point(ecs::World& world, const StagePoint& point) {
  if (const auto* slide = std::get_if<StagePoint::Slide>(&point.value))
    return ui::Vec2{slide->x, slide->y};
  if (const auto* ruler = std::get_if<StagePoint::Ruler>(&point.value)) {
    const auto axis = ruler->side == StagePoint::Side::Top ? tsr_model::arrange::Axis::Horizontal
                                                           : tsr_model::arrange::Axis::Vertical;
    std::optional<ui::Rect> bar;
    for (const auto& [node, transform, marker] :
         world.query<const ui::ComputedNode, const ui::UiGlobalTransform,
                     const stage::rulers::Ruler>()) {
      // A ruler's node counts only while the chrome shows rulers; otherwise bar stays empty and
      // the point cannot be resolved.
      const auto* shown = world.get_resource<layout::Chrome>();
      if (marker.axis == axis && shown != nullptr && shown->rulers)
        bar = stage::logical_rect(node, transform);
    }
    const auto view = marked_rect<engine::PreviewSlide>(world);
    const float zoom = stage_zoom(world);
    // Written as a negated comparison so that a NaN zoom is refused along with zero and negative
    // ones before the division below.
    if (!bar || !view || bar->width() < 1 || bar->height() < 1 || !(zoom > 0)) return std::nullopt;
    // The reverse of the flat mapping in to_window. With the view's corner at (100, 50), a zoom of
    // 2 and the bar's center at (300, 40), the point is (100, -5): a ruler may well lie outside
    // the slide, so negative results are valid.
    return (bar->center() - view->min) / zoom;
  }
  const state::Studio* studio = front_studio(world);
  if (studio == nullptr) return std::nullopt;
  const tsr_deck::SlideMap* map = front_map(world, *studio);
  if (map == nullptr) return std::nullopt;
  const auto& session = studio->session();
  if (std::holds_alternative<StagePoint::Element>(point.value)) {
    if (!session.element) return std::nullopt;
    // The session can name an element that the displayed map does not hold; then there is no
    // point.
    const auto* entry = map->element(*session.element);
    if (entry == nullptr) return std::nullopt;
    return ui::Vec2{entry->frame.position.x, entry->frame.position.y};
  }
  // Handles belong to the box around the whole selection, not to a single element, so an empty box
  // result means no point.
  const auto box = stage::selection_box(session, *map, session.selected());
  if (!box) return std::nullopt;
  const float zoom = stage_zoom(world);
  if (!(zoom > 0)) return std::nullopt;
  // Any kind not handled above and not a handle is taken as the rotate point, so a new kind of
  // StagePoint needs its own branch before this.
  const auto* handle = std::get_if<StagePoint::Handle>(&point.value);
  const deck_model::Vec2 at =
      handle != nullptr
          ? stage::handle_point(box->frame,
                                {static_cast<float>(handle->dx), static_cast<float>(handle->dy)}, zoom)
          : stage::rotate_point(box->frame, zoom);
  return ui::Vec2{at.x, at.y};
}

// Slide and ruler points lie at depth 0. The others take the depth of the session's element, and
// fall back to 0 when there is no 3D view, no front document or no element.
float point_depth(ecs::World& world, const StagePoint& point) {
  if (std::holds_alternative<StagePoint::Slide>(point.value) ||
      std::holds_alternative<StagePoint::Ruler>(point.value))
    return 0;
  const auto* view = world.get_resource<preview3d::View3d>();
  const state::Studio* studio = front_studio(world);
  if (view == nullptr || studio == nullptr || !studio->session().element) return 0;
  return view->depth_of(*studio->session().element);
}

// With the view's corner at (100, 50) and a zoom of 2, slide point (30, 10) lands at (160, 70) in
// the flat view, where depth plays no part.
std::optional<ui::Vec2> to_window(ecs::World& world, ui::Vec2 slide, float depth) {
  const auto view = marked_rect<engine::PreviewSlide>(world);
  if (!view) return std::nullopt;
  // A shown 3D view projects the point itself; when it has no answer for the point, the flat
  // mapping below is used instead.
  if (const auto* view3d = world.get_resource<preview3d::View3d>(); view3d && view3d->shown) {
    if (const auto at = view3d->to_screen_at(slide.x, slide.y, depth))
      return view->min + ui::Vec2{at->x, at->y};
  }
  return view->min + slide * stage_zoom(world);
}

void stage_pointer(ecs::World& world, ui::Vec2 position, StagePhase phase, Held held) {
  auto stage = world.resource_mut<stage::Stage>();
  if (!stage) return;
  std::optional<stage::ScriptedPointer> next;
  // End leaves next empty, which removes the scripted pointer. Down places it pressed, and the
  // remaining phases place it unpressed.
  if (phase != StagePhase::End)
    next = stage::ScriptedPointer{position, phase == StagePhase::Down, held.shift, held.alt};
  // Compared through the read access first, so a pointer that has not changed is not written
  // again.
  if (stage->read().scripted_pointer != next) (*stage)->scripted_pointer = next;
}

}  // namespace tessarine::script
