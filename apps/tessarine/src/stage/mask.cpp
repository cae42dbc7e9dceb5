// Mask mode: the commands that start and end it, the pointer over the mask
// rectangle or the matte candidates, the preview of the dragged matte and
// the dashed overlay.
#include "tessarine/stage/mask.hpp"

#include <algorithm>
#include <cmath>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage/crop.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/keyframes/route.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"

namespace tessarine::stage {

namespace {

using deck_model::Transform2d;
using deck_model::Vec2;
using tsr_model::framing::Rect;

// The slide point in the box's own frame (0, 0)-(size); none for a
// degenerate box.
std::optional<Vec2> local_of(const Transform2d& t, Vec2 p) {
  const auto a = t.affine();
  const float det = a.x_axis.x * a.y_axis.y - a.y_axis.x * a.x_axis.y;
  if (!(std::fabs(det) > 1e-12f)) return std::nullopt;
  const Vec2 d = p - a.translation;
  // Undoes the linear part through the determinant. For a quarter turn with axes (0, 1) and (-1,
  // 0), the offset (0, 10) comes back as (10, 0).
  return Vec2{(d.x * a.y_axis.y - a.y_axis.x * d.y) / det, (a.x_axis.x * d.y - d.x * a.x_axis.y) / det};
}

// Corner and edge handles as signs per axis: -1 is the low side, 0 the middle, 1 the high side.
// The pair (0, 0) is absent because a grab uses it to mean moving the whole rectangle.
constexpr std::int8_t kHandles[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// Equal signs are the top-left and bottom-right corners, which share one diagonal; unequal signs
// are the other two.
std::string resize_cursor(std::int8_t hx, std::int8_t hy) {
  if (hx == 0) return "ns-resize";
  if (hy == 0) return "ew-resize";
  return hx == hy ? "nwse-resize" : "nesw-resize";
}

}  // namespace

// Slide position of a handle; none while picking a matte. The signs map to fractions 0, 0.5 and 1
// of the placed size, so on a mask 200 wide the handles sit at 0, 100 and 200 before the transform
// is applied.
std::optional<Vec2> mask::Mode::handle_point(std::int8_t hx, std::int8_t hy) const {
  const auto* shape = std::get_if<ShapeEdit>(&kind);
  if (shape == nullptr) return std::nullopt;
  const Transform2d p = placement(*shape);
  return p.affine().transform_point({(static_cast<float>(hx) * 0.5f + 0.5f) * p.size.x,
                                     (static_cast<float>(hy) * 0.5f + 0.5f) * p.size.y});
}

namespace mask {

namespace doc = tsr_document_session::document;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The mask rectangle as a transform on the slide. It keeps the owner's rotation and scale and
// replaces position, size and anchor: the rectangle (20, 10)-(120, 60) has centre (70, 35), which
// is carried through the frame, and size 100 by 50. The centre anchor makes that point the
// position.
Transform2d placement(const ShapeEdit& edit) {
  Transform2d out = edit.frame;
  const Vec2 c{(edit.rect.x0 + edit.rect.x1) / 2, (edit.rect.y0 + edit.rect.y1) / 2};
  out.position = edit.frame.affine().transform_point(c);
  out.size = {edit.rect.x1 - edit.rect.x0, edit.rect.y1 - edit.rect.y0};
  out.anchor = {0.5f, 0.5f};
  return out;
}

// Pointer handling for both kinds of mask mode. It edits the mode alone: to finish, it sets
// apply_requested, and handle() does the writing to the document.
void pointer(Mode& mode, bool held, bool press, bool over, const tsr_deck::SlideMap* map,
             tsr_design::tooltip::CursorOverride& cursor, Vec2 point, float scale) {
  if (auto* pick = std::get_if<MattePick>(&mode.kind)) {
    if (over) {
      cursor.hold("mask", "crosshair");
    } else {
      cursor.release("mask");
    }
    if (!over || map == nullptr) return;
    pick->hovered.reset();
    // Walks the list backwards, so where elements overlap the later one wins. The owner is
    // skipped, since it cannot be its own matte.
    for (auto it = map->elements.rbegin(); it != map->elements.rend(); ++it)
      if (it->id != mode.owner && it->contains(point.x, point.y)) {
        pick->hovered = it->id;
        break;
      }
    if (press && pick->hovered) {
      pick->picked = pick->hovered;
      mode.apply_requested = true;
    }
    return;
  }
  auto& edit = std::get<ShapeEdit>(mode.kind);
  const auto local = local_of(edit.frame, point);
  // A drag goes on until the button is released, whether or not the pointer is still over the
  // stage.
  if (edit.drag) {
    if (!held) {
      edit.drag.reset();
      return;
    }
    if (!local) return;
    const MaskDrag& d = *edit.drag;
    const Vec2 moved = *local - d.press;
    // Built from the rectangle at the press instead of the latest one, so steps do not add up and
    // a side held at its limit follows again when the pointer comes back.
    Rect r = d.rect;
    if (d.hx == 0 && d.hy == 0) {
      r = {r.x0 + moved.x, r.y0 + moved.y, r.x1 + moved.x, r.y1 + moved.y};
      cursor.hold("mask", "grabbing");
    } else {
      // Smallest size a resize may leave: the shorter side at the press, held between 1 and 16, so
      // a mask already thinner than 16 does not jump when grabbed. For 100 by 40, m is 16, and
      // pulling the left edge by 95 stops at min(95, 100 - 16) = 84.
      const float m = std::clamp(std::min(d.rect.x1 - d.rect.x0, d.rect.y1 - d.rect.y0), 1.0f, 16.0f);
      if (d.hx < 0) r.x0 = std::min(d.rect.x0 + moved.x, d.rect.x1 - m);
      if (d.hx > 0) r.x1 = std::max(d.rect.x1 + moved.x, d.rect.x0 + m);
      if (d.hy < 0) r.y0 = std::min(d.rect.y0 + moved.y, d.rect.y1 - m);
      if (d.hy > 0) r.y1 = std::max(d.rect.y1 + moved.y, d.rect.y0 + m);
      cursor.hold("mask", resize_cursor(d.hx, d.hy));
    }
    if (!(r == edit.rect)) edit.rect = r;
    return;
  }
  std::optional<std::pair<std::int8_t, std::int8_t>> grab;
  if (over) {
    // Dividing by the scale keeps the grab distance constant on screen: at scale 0.5 it covers
    // twice as many slide units. The floor prevents a division by zero.
    const float radius = kHandlePixels / std::max(scale, 0.001f);
    // Handles are tried before the interior, so a point near an edge resizes instead of moving.
    // The first handle within reach wins.
    for (const auto& [hx, hy] : kHandles) {
      const auto h = mode.handle_point(hx, hy);
      if (h && std::hypot(point.x - h->x, point.y - h->y) <= radius) {
        grab = std::pair{hx, hy};
        break;
      }
    }
    if (!grab && local && local->x >= edit.rect.x0 && local->x <= edit.rect.x1 && local->y >= edit.rect.y0 &&
        local->y <= edit.rect.y1)
      grab = std::pair<std::int8_t, std::int8_t>{0, 0};
  }
  if (!grab) {
    cursor.release("mask");
    // Pressing on the stage away from the mask applies the edit.
    if (press && over) mode.apply_requested = true;
    return;
  }
  if (press && local) {
    // Remembers the press point and the rectangle in the owner's frame; later updates measure from
    // these two.
    edit.drag = MaskDrag{*local, grab->first, grab->second, edit.rect};
    return;
  }
  const bool whole = grab->first == 0 && grab->second == 0;
  cursor.hold("mask", whole ? std::string("grab") : resize_cursor(grab->first, grab->second));
}

// The rectangle as four edge property edits, in the order mask_edges returns them. An edge of 0 is
// sent without a value, except while keyframing, when the number is needed to make a key. finish()
// and the MaskKey command share this.
std::vector<tsr_document_session::PropEdit> edge_edits(const state::Studio& studio, std::uint64_t owner,
                                                       const ShapeEdit& edit) {
  const auto& session = *studio.operator->();
  const auto edges = tsr_model::framing::mask_edges(edit.mask, edit.rect, edit.frame.size.x, edit.frame.size.y);
  static constexpr const char* kKeys[] = {"mask.left", "mask.top", "mask.right", "mask.bottom"};
  std::vector<tsr_document_session::PropEdit> out;
  for (std::size_t i = 0; i < 4; ++i) {
    std::optional<PropValue> value;
    if (edges[i] != 0 || session.keyframes.active) value = PropValue::number(edges[i]);
    out.push_back({Target::element(owner), kKeys[i], value});
  }
  return out;
}

void finish(std::optional<Mode>& slot, state::Studio& studio, tsr_design::tooltip::CursorOverride& cursor,
            bool apply) {
  if (!slot) return;
  // The mode is taken out of the slot first, so mask mode is over on return whichever branch is
  // taken. An empty slot makes the call a no-op.
  const Mode mode = std::move(*slot);
  slot.reset();
  cursor.release("mask");
  auto& session = studio.session();
  if (!apply) {
    session.set_status("Mask edit cancelled", false);
    return;
  }
  if (const auto* edit = std::get_if<ShapeEdit>(&mode.kind)) {
    // An untouched rectangle writes nothing. MaskKey moves initial up to the keyed rectangle, so
    // applying straight after it ends here as well.
    if (edit->rect == edit->initial) {
      session.set_status("Mask unchanged", false);
      return;
    }
    // The group joins the four edge edits into one change.
    session.props.begin_group();
    session.set_props(edge_edits(studio, mode.owner, *edit));
    session.props.end_group();
    session.props_edited();
    session.set_status("Updated the mask", false);
    return;
  }
  const auto& pick = std::get<MattePick>(mode.kind);
  if (!pick.picked) {
    session.set_status("Mask unchanged", false);
    return;
  }
  // Checked when the pick is applied; a matte that is not valid for the owner leaves the
  // properties as they are.
  if (!tsr_model::framing::valid_matte(session.props, mode.owner, *pick.picked)) return;
  session.props.begin_group();
  // Mask type and source id belong together and are written in one group. The id is stored as
  // text.
  session.set_props({{Target::element(mode.owner), "mask", PropValue::text("element")},
                     {Target::element(mode.owner), "mask.element", PropValue::text(std::to_string(*pick.picked))}});
  session.props.end_group();
  session.props_edited();
  session.set_status("Selected the matte source", false);
}

namespace {

// A layer inside the slide being previewed, and the slide position of its parent's origin. The
// pointer refers into the slide's own vectors and is valid while those are not resized.
struct FoundLayer {
  deck_model::Layer* layer = nullptr;
  Vec2 offset{};
};

// Depth-first search by id, carrying the parent's origin down; none if the id is nowhere in the
// tree.
std::optional<FoundLayer> find(std::vector<deck_model::Layer>& layers, deck_model::LayerId id, Vec2 offset) {
  for (auto& layer : layers) {
    if (layer.id == id) return FoundLayer{&layer, offset};
    if (auto* children = layer.kind.children()) {
      // Children are placed from their parent's top-left corner, while position is its centre. A
      // group at (300, 200) sized 200 by 100 adds the offset (200, 150).
      const Vec2 inner = offset + layer.transform.position - layer.transform.size * 0.5f;
      if (auto found = find(*children, id, inner)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

// Shows the dragged mask by moving the matte layer in the given slide; the document's properties
// are not touched. Matte picking and a slide without that layer leave everything as it was.
void preview(deck_model::Slide& slide, const Mode& mode) {
  const auto* edit = std::get_if<ShapeEdit>(&mode.kind);
  if (edit == nullptr) return;
  const auto found = find(slide.layers, tsr_deck::mask::matte_id(mode.owner), {0, 0});
  if (!found) return;
  auto* shape = std::get_if<deck_model::LayerKind::Shape>(&found->layer->kind.value);
  if (shape == nullptr) return;
  Transform2d placed = placement(*edit);
  // placement() works in slide coordinates and the layer in its parent's. With a parent origin of
  // (200, 150), a centre at (350, 220) becomes (150, 70).
  placed.position = placed.position - found->offset;
  found->layer->transform = placed;
  // The outline is rebuilt for the new size; if no geometry can be made, the layer keeps its old
  // one.
  if (auto geometry = tsr_deck::mask::geometry(edit->mask, placed.size.x, placed.size.y))
    shape->shape.geometry = std::move(*geometry);
}

namespace {

bool key_just(ecs::World& world, window::KeyCode key) {
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  return keys != nullptr && keys->just_pressed(key);
}

// The owner's frame: a group's members' box, else the element's placement.
std::optional<Transform2d> frame_of(const tsr_deck::SlideMap& map, const tsr_model::props::Props& props,
                                    std::uint64_t owner) {
  if (tsr_model::groups::is_group(owner)) return tsr_deck::mask::group_frame(map, props, owner);
  if (const auto* entry = map.element(owner)) return entry->frame;
  return std::nullopt;
}

// Whether the frame shifted enough to count: half a unit in position or visible size, or 0.0001 in
// rotation. A move of (0.3, 0.4) is exactly 0.5 and counts. Scale enters without its sign, so a
// flip is not a size change.
bool moved_beyond(const Transform2d& a, const Transform2d& b) {
  const Vec2 d = b.position - a.position;
  const Vec2 sa{a.size.x * std::fabs(a.scale.x), a.size.y * std::fabs(a.scale.y)};
  const Vec2 sb{b.size.x * std::fabs(b.scale.x), b.size.y * std::fabs(b.scale.y)};
  return std::hypot(d.x, d.y) >= 0.5f || std::hypot(sb.x - sa.x, sb.y - sa.y) >= 0.5f ||
         std::fabs(b.rotation - a.rotation) >= 0.0001f;
}

}  // namespace

// Drives mask mode: it first checks the running mode and ends it if needed, then carries out this
// run's mask commands. The queue is read before any return, so commands that arrive without a
// document are not replayed later.
void handle(ecs::World& world, ecs::Local<HandleState> state) {
  std::vector<Command> commands;
  if (auto* queue = world.messages<Command>())
    state->cursor.read(*queue, [&](const Command& c) {
      const Kind k = c.kind();
      if (k == Kind::EditMask || k == Kind::PickMatte || k == Kind::MaskApply || k == Kind::MaskKey ||
          k == Kind::MaskCancel)
        commands.push_back(c);
    });
  auto stage_mut = world.resource_mut<Stage>();
  const auto entity = doc::active_document_entity(world);
  if (!stage_mut || !entity) return;
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  if (!studio_mut) return;
  if (commands.empty() && !stage_mut->read().mask) return;
  // Both are edited without change marks; touched collects whether anything happened, and the end
  // of the function marks them once.
  Stage& stage = stage_mut->bypass_change_detection();
  state::Studio& studio = studio_mut->bypass_change_detection();
  auto& session = studio.session();
  auto& cursor = world.init_resource<tsr_design::tooltip::CursorOverride>();
  const auto* engine = world.get_resource<engine::Engine>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* focus = world.get_resource<ui::InputFocus>();
  const bool presenting = world.contains_resource<engine::Presenting>();
  const bool sheets = chrome != nullptr && engine::sheet_open(*chrome);
  const tsr_deck::SlideMap* map = engine != nullptr ? engine->fresh_map(studio) : nullptr;
  const auto* slide = session.current_slide();
  bool touched = false;

  if (stage.mask) {
    Mode& mode = *stage.mask;
    bool cancel = false;
    if (!mode.cancel_requested) {
      // The owner's geometry no longer matches what was recorded at the start, so the rectangle
      // being dragged refers to an outdated frame.
      if (std::holds_alternative<ShapeEdit>(mode.kind) && crop::geometry(session, mode.owner) != mode.geometry)
        cancel = true;
      // Skipped when there is no fresh map, as there is no frame to compare with.
      if (const auto* edit = std::get_if<ShapeEdit>(&mode.kind); edit && map != nullptr)
        if (const auto now = frame_of(*map, session.props, mode.owner); now && moved_beyond(edit->frame, *now))
          cancel = true;
    }
    const auto group = session.current_group();
    // The mode lives as long as its surroundings: same session, slide and selection, the same
    // current group for a group mask, an unchanged stored mask for a shape edit, and no
    // presentation, sheet, crop or editor focus.
    const bool valid =
        session.id.value == mode.session && slide != nullptr && slide->key == mode.slide &&
        session.element == mode.selected &&
        (!tsr_model::groups::is_group(mode.owner) || group == mode.owner) &&
        (!std::holds_alternative<ShapeEdit>(mode.kind) ||
         session.mask(mode.owner) == std::get<ShapeEdit>(mode.kind).mask) &&
        !presenting && !sheets && !stage.crop && !session.editor_focus;
    if (!valid) cancel = true;
    if (!cancel) {
      // With text focus or an open popover, Return and Escape belong there and are not read here.
      // An apply asked for by the pointer still goes through.
      const bool text = (focus != nullptr && focus->get().has_value()) ||
                        (popovers != nullptr && popovers->is_open());
      if (text) {
        if (mode.apply_requested) {
          finish(stage.mask, studio, cursor, true);
          touched = true;
        }
      } else if (key_just(world, window::KeyCode::Escape)) {
        // Tested ahead of apply, so Escape wins when both happen in one run.
        cancel = true;
      } else if (mode.apply_requested || key_just(world, window::KeyCode::Enter) ||
                 key_just(world, window::KeyCode::NumpadEnter)) {
        finish(stage.mask, studio, cursor, true);
        touched = true;
      }
    }
    // finish() above may have emptied the slot already; the test keeps a finished edit from being
    // cancelled too.
    if (stage.mask && (cancel || stage.mask->cancel_requested)) {
      finish(stage.mask, studio, cursor, false);
      touched = true;
    }
  }

  for (const auto& c : commands) {
    touched = true;
    switch (c.kind()) {
      case Kind::EditMask:
      case Kind::PickMatte: {
        if (presenting || sheets || stage.crop || !session.element || slide == nullptr) break;
        const auto* flag = c.get<tsr_app_commands::command::payload::GroupFlag>();
        // The target is the selected element, or its current group if the command carries the
        // group flag. With the flag set and no group, nothing starts.
        std::optional<std::uint64_t> target = session.element;
        if (flag != nullptr && flag->group) target = session.current_group();
        if (!target) break;
        Mode mode;
        if (c.kind() == Kind::PickMatte) {
          mode.kind = MattePick{};
          session.set_status("Click the element to use as a matte \u00b7 Esc cancels", false);
        } else {
          // The frame is read from the map, so the map must belong to this slide. Leaving here
          // keeps an earlier mode in place.
          if (map == nullptr || map->slide != slide->key) break;
          const auto mask = session.mask(*target);
          // An element matte has no rectangle to drag, so the shape editor does not open for it.
          if (!mask || mask->shape.kind == tsr_model::framing::MaskShape::Element) break;
          const auto frame = frame_of(*map, session.props, *target);
          if (!frame) break;
          ShapeEdit edit;
          edit.mask = *mask;
          edit.frame = *frame;
          // Both start equal; finish() compares them to tell an edit from a mere visit.
          edit.rect = edit.initial = tsr_model::framing::mask_rect(*mask, frame->size.x, frame->size.y);
          mode.kind = std::move(edit);
          session.set_status("Drag the mask or its handles \u00b7 Return applies \u00b7 Esc cancels", false);
        }
        mode.owner = *target;
        // The values recorded here are what the checks at the top of this function compare against
        // on later runs.
        mode.geometry = crop::geometry(session, *target);
        mode.selected = *session.element;
        mode.slide = slide->key;
        mode.session = session.id.value;
        stage.mask = std::move(mode);
        // Entering the mode cuts off a running stage drag. One that has already moved something
        // has a property group open, which must be closed before the drag is dropped.
        if (stage.drag && stage.drag->moved) session.props.end_group();
        stage.drag.reset();
        stage.marquee.reset();
        stage.guides.clear();
        stage.focused = true;
        session.editor_focus = false;
        // Text focus left in place would make the key handling above ignore Return and Escape.
        if (auto input = world.resource_mut<ui::InputFocus>(); input && input->read().get()) (*input)->clear();
        break;
      }
      case Kind::MaskApply:
        finish(stage.mask, studio, cursor, true);
        break;
      case Kind::MaskCancel:
        finish(stage.mask, studio, cursor, false);
        break;
      case Kind::MaskKey: {
        // Keys the current edges at the current frame and stays in the mode; it needs keyframing
        // active and a shape edit.
        if (!stage.mask || !session.keyframes.active) break;
        auto* edit = std::get_if<ShapeEdit>(&stage.mask->kind);
        if (edit == nullptr) break;
        namespace route = tsr_document_session::keyframes::route;
        std::size_t keyed = 0;
        // Keyframing is active at this point, so all four edits carry a number, zero edges
        // included.
        const auto edits = edge_edits(studio, stage.mask->owner, *edit);
        session.props.begin_group();
        for (const auto& e : edits) {
          const auto resolved = route::resolve(session, e.target, e.key);
          if (!resolved) continue;
          (void)route::write_key(session, *resolved, route::track_of(session, *resolved), e.value);
          ++keyed;
        }
        session.props.end_group();
        // Only when all four edges were keyed does the rectangle count as saved. With three of
        // four, initial stays behind and a later apply still writes the edges.
        if (keyed == edits.size()) {
          edit->initial = edit->rect;
          session.set_status("Keyed the mask at frame " + std::to_string(session.keyframes.frame), false);
        }
        break;
      }
      default:
        break;
    }
  }
  if (touched) {
    studio_mut->set_changed();
    stage_mut->set_changed();
  }
}

namespace {

// Draws the line from a to b as a thin box, laid flat around the midpoint and then turned. From
// (0, 0) to (30, 40) the length is 50 and the midpoint (15, 20), so left is -10, top 19.25 and the
// angle about 0.93 radians. Pieces ignore picking so they do not get in the pointer's way.
void spawn_piece(ecs::World& world, ecs::Entity parent, Vec2 a, Vec2 b) {
  namespace tokens = tsr_design::tokens;
  const Vec2 d = b - a;
  const float length = std::hypot(d.x, d.y);
  const Vec2 mid = (a + b) * 0.5f;
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(mid.x - length / 2);
  node.top = ui::Val::px(mid.y - 0.75f);
  node.width = ui::Val::px(length);
  node.height = ui::Val::px(1.5f);
  ui::UiTransform turn;
  turn.rotation = std::atan2(d.y, d.x);
  const ecs::Entity e =
      world.spawn(node, turn, ui::Pickable::ignore(), tokens::Bg{tokens::Tok(19)}, MaskOutline{});
  world.set_parent(e, parent);
}

}  // namespace

// Outlines the matte elements in play and the mask being edited. What should be visible is first
// gathered into a key, and nodes are rebuilt only when that key differs from the last one drawn.
void overlay(ecs::World& world, ecs::Local<OverlayState> state) {
  std::vector<ecs::Entity> previews;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<engine::PreviewSlide>>()) previews.push_back(e);
  // Exactly one preview node is needed as parent; with none or several, the drawing is left alone.
  if (previews.size() != 1) return;
  const auto* stage = world.get_resource<Stage>();
  const auto* engine = world.get_resource<engine::Engine>();
  const auto entity = doc::active_document_entity(world);
  const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  const auto* theme = world.get_resource<tsr_design::tokens::Theme>();
  OverlayKey key;
  key.node = previews.front();
  // Part of the key so that switching the theme redraws the outline.
  key.dark = theme != nullptr && theme->is_dark();
  const Mode* mode = stage != nullptr && stage->mask ? &*stage->mask : nullptr;
  const tsr_deck::SlideMap* map = engine != nullptr && engine->current_slide ? &engine->current_slide->second : nullptr;
  const float scale = stage != nullptr ? stage->scale : Stage{}.scale;
  if (map != nullptr && studio != nullptr) {
    const auto& session = *studio->operator->();
    std::vector<std::uint64_t> ids;
    std::vector<std::uint64_t> owners = session.selected();
    // A group can carry its own mask, so it is asked along with the selected elements.
    if (const auto group = session.current_group()) owners.push_back(*group);
    for (const std::uint64_t id : owners) {
      const auto mask = tsr_model::framing::mask_of(session.props, id);
      if (mask && mask->shape.kind == tsr_model::framing::MaskShape::Element) ids.push_back(mask->shape.element);
    }
    const auto on_slide = session.slide_elements();
    // The opposite direction: selected elements that serve as a matte for something on this slide
    // are outlined too.
    for (const std::uint64_t id : session.selected())
      if (!tsr_model::framing::matte_users(session.props, on_slide, id).empty()) ids.push_back(id);
    if (mode != nullptr)
      if (const auto* pick = std::get_if<MattePick>(&mode->kind); pick && pick->hovered) ids.push_back(*pick->hovered);
    // One element can be found by several of these routes; sorting and removing repeats outlines
    // it once and keeps the key stable.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const auto px = [&](Vec2 p) { return p * scale; };
    for (const std::uint64_t id : ids)
      if (const auto* entry = map->node(id)) {
        auto c = entry->corners();
        key.quads.push_back({px(c[0]), px(c[1]), px(c[2]), px(c[3])});
      }
    if (mode != nullptr)
      if (const auto* edit = std::get_if<ShapeEdit>(&mode->kind)) {
        // Must stay the last quad added, because the drawing below recognises the solid outline by
        // its place at the end.
        auto c = placement(*edit).corners();
        key.quads.push_back({px(c[0]), px(c[1]), px(c[2]), px(c[3])});
        key.shape = true;
        for (const auto& [hx, hy] : kHandles)
          if (const auto h = mode->handle_point(hx, hy)) key.handles.push_back(px(*h));
      }
  }
  if (state->drawn == key) return;
  state->drawn = key;
  // Collected first, so the query is not being walked while entities are despawned.
  std::vector<ecs::Entity> drawn;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<MaskOutline>>()) drawn.push_back(e);
  for (ecs::Entity e : drawn)
    if (world.is_alive(e)) world.despawn(e);
  const ecs::Entity parent = key.node;
  for (std::size_t q = 0; q < key.quads.size(); ++q) {
    const bool solid = key.shape && q + 1 == key.quads.size();
    const auto& quad = key.quads[q];
    for (std::size_t i = 0; i < 4; ++i) {
      const Vec2 a = quad[i], b = quad[(i + 1) % 4];
      const Vec2 d = b - a;
      const float length = std::hypot(d.x, d.y);
      // Skips sides with practically no length, which also keeps the division for the unit vector
      // away from zero.
      if (length < 0.1f) continue;
      if (solid) {
        spawn_piece(world, parent, a, b);
        continue;
      }
      const Vec2 unit = d * (1.0f / length);
      // A dash is 5 long and repeats after 9. A side of 20 takes ceil(20 / 9) = 3 dashes: 0 to 5,
      // 9 to 14, and 18 to 20, the last one cut at the corner.
      const int dashes = static_cast<int>(std::ceil(length / 9.0f));
      for (int k = 0; k < dashes; ++k) {
        const float from = 9.0f * static_cast<float>(k);
        const float to = std::min(from + 5.0f, length);
        spawn_piece(world, parent, a + unit * from, a + unit * to);
      }
    }
  }
  namespace tokens = tsr_design::tokens;
  // Handles are squares of 9 pixels, shifted by 4.5 to centre on their point. They carry
  // MaskOutline like the line pieces, so the next redraw removes them as well.
  for (const Vec2 h : key.handles) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::px(h.x - 4.5f);
    n.top = ui::Val::px(h.y - 4.5f);
    n.width = ui::Val::px(9);
    n.height = ui::Val::px(9);
    n.border = ui::UiRect::all(ui::Val::px(1.5f));
    const ecs::Entity e = world.spawn(n, ui::Pickable::ignore(), tokens::Bg{tokens::Tok(60)},
                                      tokens::BorderTok{tokens::Tok(19)}, MaskOutline{});
    world.set_parent(e, parent);
  }
}

}  // namespace mask

}  // namespace tessarine::stage
