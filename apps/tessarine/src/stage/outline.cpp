// Selection and hover outlines over the live preview slide.
#include "tessarine/stage/outline.hpp"
#include "tessarine/stage/rulers.hpp"

#include <cmath>

#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/select.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/history/browsing.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "ui/paint.hpp"
#include "window/window.hpp"

namespace tessarine::engine {

namespace {

namespace tokens = tsr_design::tokens;

// The selected element, a locked one and the group box of several.
constexpr std::uint8_t kAccent = 19;
// Selected outlines take one of these two tokens: kLocked when is_locked reports the element
// locked, kAccent otherwise. The box around several elements uses kGroupBox.
constexpr std::uint8_t kLocked = 16;
constexpr std::uint8_t kGroupBox = 26;
constexpr float kHoverAlpha = 0.45F;

// Copies the matches into a vector before anything else happens, so callers can spawn, despawn or
// insert while walking the result without changing the world under a running query.
template <class M>
std::vector<ecs::Entity> marked(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
  return out;
}

// Gives nothing when the marker is on no entity or on more than one, so the callers draw no
// outline rather than choose between slides.
std::optional<ecs::Entity> preview_slide(ecs::World& world) {
  const auto found = marked<PreviewSlide>(world);
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

template <class M>
void despawn_marked(ecs::World& world) {
  // An entity on the list may already be gone when its turn comes, for instance taken down along
  // with a parent, hence the check before each despawn.
  for (ecs::Entity e : marked<M>(world))
    if (world.is_alive(e)) world.despawn(e);
}

// Null covers three cases: no active document, a document entity that is no longer alive, and one
// without a Studio. Both outline systems treat them alike, as nothing selected or hovered.
const state::Studio* active_studio(ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return nullptr;
  return world.get<state::Studio>(*entity);
}

bool spatial_shown(ecs::World& world) {
  const auto* view = world.get_resource<preview3d::View3d>();
  return view != nullptr && view->shown;
}

// A sheet over the stage, or a saved version on it: the live deck's
// outlines are not there to be seen.
bool covered(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return (chrome != nullptr && sheet_open(*chrome)) || sync::history::browsing_active(world);
}

float stage_scale(ecs::World& world) {
  const auto* stage = world.get_resource<stage::Stage>();
  // Without the resource, the scale a default-constructed Stage starts with is used.
  return stage != nullptr ? stage->scale : stage::Stage{}.scale;
}

bool dark(ecs::World& world) {
  const auto* theme = world.get_resource<tokens::Theme>();
  return theme != nullptr && theme->is_dark();
}

// The box must already be in scaled slide pixels, as element_box returns it. The outline becomes a
// child of the slide, so its absolute left and top count from that parent.
ecs::Entity spawn_outline(ecs::World& world, ecs::Entity parent, const ElementBox& box,
                          ui::Color colour) {
  auto [node, transform, pickable] =
      outline_node(box.x, box.y, box.width, box.height, box.rotation);
  const ecs::Entity e =
      world.spawn(node, transform, pickable, ui::Outline{ui::Val::px(1), ui::Val::px(3), colour});
  world.set_parent(e, parent);
  return e;
}

// The on-stage states in which the selection steps aside.
bool hides_selection(const stage::Stage* stage) {
  return stage != nullptr && (stage->crop || stage->mask || stage->key_picker || stage->text_view);
}

std::optional<ui::Rect> single_rect(ecs::World& world, std::optional<ecs::Entity> e) {
  // An entity that has no computed node or transform yet gives no rectangle, and the hover code
  // then treats the slide or the area as not ready.
  if (!e) return std::nullopt;
  const auto* node = world.get<ui::ComputedNode>(*e);
  const auto* transform = world.get<ui::UiGlobalTransform>(*e);
  if (node == nullptr || transform == nullptr) return std::nullopt;
  return stage::logical_rect(*node, *transform);
}

template <class M>
bool over_any(ecs::World& world, ui::Vec2 point) {
  for (const auto& [node, transform] :
       world.query<const ui::ComputedNode, const ui::UiGlobalTransform, ecs::With<M>>()) {
    const ui::Rect r = stage::logical_rect(node, transform);
    // Empty rectangles are skipped, so controls that take up no space cannot block hovering.
    if (r.width() <= 0 || r.height() <= 0) continue;
    if (r.contains(point)) return true;
  }
  return false;
}


}  // namespace

OutlineNode outline_node(float x, float y, float width, float height, float rotation) {
  OutlineNode out;
  out.node.position_type = ui::PositionType::Absolute;
  out.node.left = ui::Val::px(x);
  out.node.top = ui::Val::px(y);
  out.node.width = ui::Val::px(width);
  out.node.height = ui::Val::px(height);
  out.transform.rotation = rotation;
  // The outline lies over the element it marks, so it must let the pointer through to what is
  // below.
  out.pickable = ui::Pickable::ignore();
  return out;
}

// The frame's position is its centre, while a UI node is placed by its top left corner. The
// absolute scale keeps a mirrored element's box positive. For example, position (960, 540), size
// 400 by 200, scale (-1, 1) and a stage scale of 0.5 give left 380, top 220, width 200 and height
// 100.
ElementBox element_box(const deck_model::Transform2d& frame, float scale) {
  const float w = frame.size.x * std::abs(frame.scale.x);
  const float h = frame.size.y * std::abs(frame.scale.y);
  return {(frame.position.x - w / 2) * scale, (frame.position.y - h / 2) * scale, w * scale,
          h * scale, frame.rotation};
}

// Works out which outlines should exist, describes them as rows and compares these with the rows
// of the last drawing. Entities are respawned only on a difference, so an unchanged selection
// costs no spawning.
void update_outline(ecs::World& world, ecs::Local<OutlineCache> cache) {
  const auto preview = preview_slide(world);
  if (!preview) return;
  if (spatial_shown(world) || covered(world)) {
    despawn_marked<SelectionOutline>(world);
    // The rows must go together with the outlines. Once the stage is visible again, a non-empty
    // selection then differs from the cache and is drawn anew.
    cache->rows.clear();
    return;
  }
  const float scale = stage_scale(world);
  const auto* studio = active_studio(world);
  const auto* stage = world.get_resource<stage::Stage>();
  const auto* engine = world.get_resource<Engine>();
  const auto* playback = world.get_resource<preview::Playback>();

  // Stays empty without a studio and is emptied below without a converted slide. A non-empty list
  // therefore implies that studio, engine and current_slide are all present, which the block that
  // builds the outlines relies on when it dereferences them.
  std::vector<std::uint64_t> selected;
  if (studio != nullptr) {
    const auto& session = studio->session();
    // A non-empty picked set takes precedence; the single element counts only when nothing is
    // picked.
    if (!session.picked.empty())
      selected = session.selected();
    else if (session.element)
      selected.push_back(*session.element);
  }
  const bool converted = engine != nullptr && engine->current_slide.has_value();
  if (hides_selection(stage) || !converted || (playback != nullptr && playback->transition))
    selected.clear();

  struct Outlined {
    std::uint64_t id;
    deck_model::Transform2d frame;
    bool locked;
  };
  std::vector<Outlined> outlined;
  std::optional<stage::SelectionBox> box;
  if (!selected.empty()) {
    const auto& session = studio->session();
    const auto& map = engine->current_slide->second;
    // Ids that the slide's map does not contain are dropped, so outlined can be shorter than
    // selected and its indexes do not match those of selected.
    for (const std::uint64_t id : selected)
      if (const auto* entry = map.element(id))
        outlined.push_back({id, entry->frame, tsr_model::arrange::is_locked(session.props, id)});
    box = stage::selection_box(session, map, selected);
  }
  // One covered element that is outlined carries the handles itself; any
  // other box is drawn on its own with them.
  std::optional<std::size_t> handles_on;
  // Looks up the position in outlined, not the id, because the spawning loop compares it with its
  // own index.
  if (box && box->ids.size() == 1)
    for (std::size_t i = 0; i < outlined.size(); ++i)
      if (outlined[i].id == box->ids.front()) handles_on = i;
  // A box with three ids leaves handles_on empty, so the elements get plain outlines and a
  // separate box carries the handles. The same happens for a single id that was not outlined.
  const bool group_box = box && !handles_on;

  std::vector<OutlineRow> rows;
  // The sizes keep their sign here, unlike in element_box: a width of 400 mirrored by a scale of
  // -1 is stored as -400. A flip thus counts as a change and redraws the outline and its handles,
  // although the box itself is the same. The stage scale is part of the row for the same reason,
  // since zooming moves the boxes.
  const auto row = [&](std::uint64_t id, const deck_model::Transform2d& frame, bool locked) {
    const deck_model::Vec2 size{frame.size.x * frame.scale.x, frame.size.y * frame.scale.y};
    return OutlineRow{
        id, frame.position.x, frame.position.y, size.x, size.y, frame.rotation, scale, locked};
  };
  for (const auto& o : outlined) rows.push_back(row(o.id, o.frame, o.locked));
  // The group row borrows the first id of the box, so ids must not be empty here.
  if (group_box) rows.push_back(row(box->ids.front(), box->frame, false));

  // Equal rows are not enough to skip the work: the entities may have disappeared in the meantime,
  // for example with the slide they were children of. With rows wanted but nothing drawn, the
  // outlines are spawned again.
  const bool drawn = !marked<SelectionOutline>(world).empty();
  if (rows == cache->rows && (rows.empty() || drawn)) return;
  cache->rows = rows;
  despawn_marked<SelectionOutline>(world);
  const auto spawn = [&](const deck_model::Transform2d& frame, std::uint8_t token, bool handles) {
    const ElementBox b = element_box(frame, scale);
    // Starts without a colour because the token inserted next names it. The theme therefore does
    // not have to be part of the cached rows.
    const ecs::Entity e = spawn_outline(world, *preview, b, ui::Color::none());
    world.insert(e, tokens::OutlineTok{tokens::Tok(token)});
    world.insert(e, SelectionOutline{});
    if (handles) spawn_handles(world, e, b.width, b.height);
  };
  // An empty handles_on equals no index, so in the group case none of these outlines gets handles.
  for (std::size_t i = 0; i < outlined.size(); ++i)
    spawn(outlined[i].frame, outlined[i].locked ? kLocked : kAccent, handles_on == i);
  if (group_box) spawn(box->frame, kGroupBox, true);
}

// Keeps at most one faint outline, for the element under the pointer. The tests run from cheap
// presence checks to the hit test, and whichever fails leaves hovered null, which removes the
// outline.
void update_hover_outline(ecs::World& world, ecs::Local<HoverCache> cache) {
  const auto* stage = world.get_resource<stage::Stage>();
  const auto clear = [&] {
    despawn_marked<HoverOutline>(world);
    cache->drawn.reset();
  };
  if (spatial_shown(world) || (stage != nullptr && stage->text_view)) return clear();
  const auto preview = preview_slide(world);
  const auto area = marked<layout::PreviewArea>(world);
  const auto slide = single_rect(world, preview);
  const auto area_rect =
      single_rect(world, area.size() == 1 ? std::optional(area.front()) : std::nullopt);
  const auto point = primary_pointer(world);
  const auto* playback = world.get_resource<preview::Playback>();
  const auto* engine = world.get_resource<Engine>();
  const auto* studio = active_studio(world);
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const float scale = stage_scale(world);
  const bool is_dark = dark(world);

  const tsr_deck::ElementMap* hovered = nullptr;
  // Everything dereferenced in the block below is tested here, so a new pointer or optional used
  // there has to be added to this condition.
  const bool ready = preview && slide && area_rect && point && playback != nullptr &&
                     engine != nullptr && engine->current_slide && studio != nullptr;
  if (ready) {
    // When overflow is shown, elements reaching past the slide's edge can be hovered too, so the
    // pointer then has to be inside the preview area but not inside the slide.
    const bool overflow = stage::shows_overflow(*playback, world.get_resource<layout::Chrome>(),
                                                spatial_shown(world));
    const bool busy = stage != nullptr && (stage->drag || stage->mask || stage->key_picker);
    // The rulers' nodes join the stage controls here once the rulers exist.
    const bool usable = (overflow || slide->contains(*point)) && slide->width() > 1 &&
                        area_rect->contains(*point) && !playback->transition &&
                        !(popovers != nullptr && popovers->is_open()) && !busy &&
                        !over_any<layout::StageControls>(world, *point) &&
                        !over_any<layout::Timeline>(world, *point) &&
                        !over_any<stage::rulers::Ruler>(world, *point);
    if (usable) {
      // Converts window distances to slide coordinates, 1920 units across. With the slide drawn
      // 960 wide, k is 2, and a pointer 100 to the right of its left edge becomes x = 200. The
      // width test in usable keeps this division away from zero.
      const float k = 1920.0F / slide->width();
      const ui::Vec2 at = (*point - slide->min) * k;
      const auto& session = studio->session();
      hovered = stage::hit(engine->current_slide->second, session, at.x, at.y);
      // The element held in session.element gets no second outline on top of its selection, and
      // hovering is suppressed altogether while a guide is dragged.
      const bool guide_dragged = stage != nullptr && stage->guide_drag;
      if (hovered != nullptr && (session.element == hovered->id || guide_dragged))
        hovered = nullptr;
    }
  }
  if (hovered == nullptr) {
    // Skips the despawn query on the frequent passes where nothing is hovered and nothing was
    // drawn.
    if (cache->drawn) clear();
    return;
  }
  // The theme belongs in the key because the colour is resolved to a fixed value below, unlike the
  // token on selection outlines. Without it, a switch between light and dark would leave the old
  // colour in place.
  const auto wanted = std::make_tuple(hovered->id, scale, is_dark);
  if (cache->drawn == wanted) return;
  despawn_marked<HoverOutline>(world);
  cache->drawn = wanted;
  const ui::Color colour = tokens::tok(tokens::Tok(kAccent), is_dark).with_alpha(kHoverAlpha);
  // Dereferencing preview relies on hovered being set only inside the ready block.
  const ecs::Entity e = spawn_outline(world, *preview, element_box(hovered->frame, scale), colour);
  world.insert(e, HoverOutline{});
}

// Returns the pointer in logical pixels, or nothing if it is outside the window or there is not
// exactly one primary window.
std::optional<ui::Vec2> primary_pointer(ecs::World& world) {
  std::optional<ui::Vec2> found;
  int windows = 0;
  for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
    ++windows;
    if (!w.cursor_position) continue;
    const auto [px, py] = *w.cursor_position;
    // The cursor is in physical pixels, so it is checked against the physical size before scaling.
    // The far edges are exclusive: in a window 800 wide, 799 counts as inside and 800 does not.
    if (px < 0 || py < 0 || px >= static_cast<float>(w.resolution.physical_width) ||
        py >= static_cast<float>(w.resolution.physical_height))
      continue;
    // At a scale of 1.5, the physical point (300, 150) becomes (200, 100), the units in which the
    // node rectangles are compared.
    found = ui::Vec2{px / w.resolution.scale(), py / w.resolution.scale()};
  }
  return windows == 1 ? found : std::nullopt;
}

}  // namespace tessarine::engine
