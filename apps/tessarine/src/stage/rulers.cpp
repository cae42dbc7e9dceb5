// The rulers along the slide preview and the guides dragged out of them.
#include "tessarine/stage/rulers.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/stage/select.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"

namespace tessarine::stage::rulers {

namespace {

namespace tokens = tsr_design::tokens;
namespace doc = tsr_document_session::document;
using tsr_model::arrange::Axis;
using Tok = tokens::Tok;

// In slide units. Dropped guides land on whole positions, and two different whole positions are at
// least 1 apart, so this tolerance cannot confuse them.
constexpr float kSameGuide = 0.5f;
// Screen pixels, divided by the slide scale before use: at scale 0.5 a guide can be grabbed from
// 14 slide units away.
constexpr float kGrabPixels = 7.0f;

// The marker's value is unused and only its type selects the query. Both no match and several
// matches give an empty result, since neither names one rectangle to measure against.
std::optional<ui::Rect> single_rect(ecs::World& world, auto marker) {
  using M = decltype(marker);
  std::optional<ui::Rect> found;
  int count = 0;
  for (const auto& [node, transform] :
       world.query<const ui::ComputedNode, const ui::UiGlobalTransform, ecs::With<M>>()) {
    found = logical_rect(node, transform);
    ++count;
  }
  return count == 1 ? found : std::nullopt;
}

float whole(float v) { return std::round(v); }  // halves away from zero

// Both rulers start at the area's top left corner and overlap there; pointer() gives that corner
// to the top one.
ecs::Entity spawn_ruler(ecs::World& world, ecs::Entity area, Axis axis) {
  const bool top = axis == Axis::Horizontal;
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(0);
  n.top = ui::Val::px(0);
  n.width = top ? ui::Val::percent(100) : ui::Val::px(kThickness);
  n.height = top ? ui::Val::px(kThickness) : ui::Val::percent(100);
  n.border = top ? ui::UiRect::bottom_(ui::Val::px(1)) : ui::UiRect::right_(ui::Val::px(1));
  n.overflow = ui::Overflow::clip();
  // Starts hidden. When update() switches the display on, it also clears its cache, and that is
  // what gives a new ruler its first marks.
  n.display = ui::Display::None;
  const ecs::Entity e = world.spawn(n, Ruler{axis}, ui::ZIndex{5});
  world.insert(e, tokens::Bg{Tok(2)});
  world.insert(e, tokens::BorderTok{Tok(11)});
  world.set_parent(e, area);
  return e;
}

void spawn_mark(ecs::World& world, ecs::Entity ruler, float left, float top, float width,
                float height, Tok colour) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(left);
  n.top = ui::Val::px(top);
  n.width = ui::Val::px(width);
  n.height = ui::Val::px(height);
  const ecs::Entity e = world.spawn(n, Mark{}, ui::Pickable::ignore());
  world.insert(e, tokens::Bg{colour});
  world.set_parent(e, ruler);
}

// On the left ruler the 32 by 12 box has its centre at (6, pos - 18). After the quarter turn it
// covers x from 0 to 12 and y from pos - 34 to pos - 2, so the number reads upwards and ends just
// above its tick.
void spawn_label(ecs::World& world, ecs::Entity ruler, bool top, float pos, long value) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  if (top) {
    n.left = ui::Val::px(pos + 3);
    n.top = ui::Val::px(0);
  } else {
    n.left = ui::Val::px(-10);
    n.top = ui::Val::px(pos - 24);
    n.width = ui::Val::px(32);
    n.height = ui::Val::px(12);
  }
  const ecs::Entity box = world.spawn(n, Mark{}, ui::Pickable::ignore());
  if (!top) {
    ui::UiTransform turn;
    turn.rotation = -1.5707964f;
    world.insert(box, turn);
  }
  world.set_parent(box, ruler);
  ui::TextFont font = tokens::ty::small();
  font.size = tokens::text_px(9);
  const ecs::Entity text = world.spawn(ui::Node{}, ui::Pickable::ignore());
  tokens::text(std::to_string(value), font, tokens::tok(Tok(16), false)).insert_into(world, text);
  if (auto layout = world.get_mut<ui::TextLayout>(text)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(text, tokens::Fg{Tok(16)});
  world.set_parent(text, box);
}

// The origin is where slide position 0 falls along the ruler and the length is the ruler's extent,
// both in pixels. All old children are dropped and the marks are spawned afresh.
void rebuild(ecs::World& world, ecs::Entity ruler, bool top, float origin, float length,
             float scale) {
  if (const auto* children = world.get<ecs::Children>(ruler)) {
    // Works on a copy, because despawning a child alters the parent's list of children.
    const std::vector<ecs::Entity> old = children->entities;
    for (ecs::Entity c : old)
      if (world.is_alive(c)) world.despawn(c);
  }
  // At scale 0.5 the major step is 200 slide units, so minor ticks are 40 units or 20 px apart.
  const float minor = step_for(scale) / 5;
  // Tick numbers are relative to slide position 0 and go negative before the slide's edge.
  // Rounding outwards can give one tick too many at each end, which the range check in the loop
  // removes.
  const long first = static_cast<long>(std::floor((kThickness - origin) / scale / minor));
  const long last = static_cast<long>(std::ceil((length - origin) / scale / minor));
  for (long i = first; i <= last; ++i) {
    const float value = minor * static_cast<float>(i);
    const float pos = whole(origin + value * scale);
    if (pos < kThickness || pos > length) continue;
    // Also holds for negative numbers: -10 % 5 is 0.
    const bool major = i % 5 == 0;
    // Ticks end at 17 px on the ruler's inner side, so a major one covers 9 to 17 and a minor one
    // 13 to 17.
    const float tick = major ? 8.0f : 4.0f;
    const Tok colour = major ? Tok(16) : Tok(12);
    if (top) {
      spawn_mark(world, ruler, pos, 17 - tick, 1, tick, colour);
    } else {
      spawn_mark(world, ruler, 17 - tick, pos, tick, 1, colour);
    }
    // The cast loses nothing, because each major value is a multiple of a whole step.
    if (major) spawn_label(world, ruler, top, pos, static_cast<long>(value));
  }
}

// Whole values print without decimals, 540 as "540", while 12.5 prints as "12.500000". The size
// limit keeps the cast within long long and sends infinity to the second form.
std::string plain(float v) {
  const double d = v;
  if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
  return std::to_string(d);
}

// The hold is kept under the name "guide", so the release must use the same name. A vertical guide
// moves sideways and therefore gets the column cursor.
void set_guide_cursor(ecs::World& world, std::optional<Axis> axis) {
  auto& holds = world.init_resource<tsr_design::tooltip::CursorOverride>();
  if (!axis) {
    holds.release("guide");
    return;
  }
  holds.hold("guide", *axis == Axis::Vertical ? "col-resize" : "row-resize");
}

}  // namespace

// Picks the smallest step whose labels are at least 56 px apart: at scale 1 a step of 50 is too
// tight and 100 is taken. Below scale 0.056 even 1000 fails and 2000 is used.
float step_for(float scale) {
  for (const float step : {10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f})
    if (step * scale >= 56) return step;
  return 2000;
}

// A guide exactly at the tolerance still counts, and on a tie the earlier one in the list wins:
// for guides 100 and 110, position 105 and tolerance 7 the result is 100.
std::optional<float> guide_near(std::span<const float> guides, float position, float tolerance) {
  std::optional<float> best;
  float distance = 0;
  for (const float g : guides) {
    const float d = std::fabs(g - position);
    if (d > tolerance) continue;
    if (!best || d < distance) {
      best = g;
      distance = d;
    }
  }
  return best;
}

// Returns the complete new list for the axis, or nothing when the drop changes nothing. With
// guides 300 and 960, dragging the first to 420.4 gives 960 and 420; releasing it where it cannot
// be dropped gives 960 alone, which is how a guide is removed.
std::optional<std::vector<float>> dropped(std::span<const float> guides, const GuideDrag& drag) {
  const float at = whole(drag.position);
  if (!drag.grabbed_at) {
    if (!drag.droppable) return std::nullopt;
    std::vector<float> out(guides.begin(), guides.end());
    out.push_back(at);
    return out;
  }
  // A click on a guide without a real drag leaves the list alone.
  if (!drag.moved) return std::nullopt;
  const float from = *drag.grabbed_at;
  if (drag.droppable && std::fabs(at - from) <= kSameGuide) return std::nullopt;
  std::vector<float> out;
  for (const float g : guides)
    if (std::fabs(g - from) > kSameGuide) out.push_back(g);
  if (drag.droppable) out.push_back(at);
  return out;
}

// Can run repeatedly: an area that already has a ruler child is skipped. The areas are collected
// first because spawning would disturb the running query.
void mount(ecs::World& world) {
  std::vector<ecs::Entity> areas;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::PreviewArea>>()) areas.push_back(e);
  for (const ecs::Entity area : areas) {
    bool has = false;
    if (const auto* children = world.get<ecs::Children>(area))
      for (ecs::Entity c : children->entities) has = has || world.has<Ruler>(c);
    if (has) continue;
    (void)spawn_ruler(world, area, Axis::Horizontal);
    (void)spawn_ruler(world, area, Axis::Vertical);
  }
}

// Sets the visibility, then rebuilds the marks only if the slide's offset, its scale or the area's
// size differs from the last build.
void update(ecs::World& world, ecs::Local<UpdateState> state) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool visible = chrome != nullptr && chrome->rulers && !chrome->content_lock();
  const ui::Display wanted = visible ? ui::Display::Flex : ui::Display::None;
  std::vector<std::pair<ecs::Entity, Axis>> rulers;
  for (const auto& [e, ruler] : world.query<ecs::Entity, const Ruler>()) rulers.emplace_back(e, ruler.axis);
  for (const auto& [e, axis] : rulers) {
    const auto* node = world.get<ui::Node>(e);
    if (node == nullptr || node->display == wanted) continue;
    world.get_mut<ui::Node>(e)->get().display = wanted;
    // A ruler that changes visibility forces a rebuild, even if the geometry matches the last
    // build.
    state->built.reset();
  }
  if (!visible) return;
  const auto area = single_rect(world, layout::PreviewArea{});
  const auto slide = single_rect(world, engine::PreviewSlide{});
  if (!area || !slide || slide->width() < 1) return;
  // The slide is 1920 units wide, so a slide shown 960 px wide has scale 0.5.
  const float scale = slide->width() / 1920.0f;
  const Built now{slide->min - area->min, scale, {area->width(), area->height()}};
  if (state->built == now) return;
  state->built = now;
  for (const auto& [e, axis] : rulers) {
    const bool top = axis == Axis::Horizontal;
    rebuild(world, e, top, top ? now.origin.x : now.origin.y, top ? now.area.x : now.area.y, scale);
  }
}

// Serves a running guide drag first and returns. Otherwise a press may start one, from a ruler as
// a new guide or on the slide by grabbing an existing guide.
void pointer(ecs::World& world, ecs::Local<PointerState> state) {
  auto stage_mut = world.resource_mut<Stage>();
  if (!stage_mut) return;
  const Stage& stage = stage_mut->read();
  const Input in = read_input(world, stage, state->was_pressed);
  // Scripted input reports only whether the button is held, so the moment of pressing is derived
  // from the previous call.
  const bool press = stage.scripted_pointer ? in.pressed && !state->was_pressed : in.press;
  // Stored before any of the early returns below; otherwise a button held through them would later
  // look like a new press.
  state->was_pressed = in.pressed;
  if (stage.text_view || !in.cursor) return;
  const auto area = single_rect(world, layout::PreviewArea{});
  const auto slide = single_rect(world, engine::PreviewSlide{});
  if (!area || !slide || slide->width() < 1) return;
  // The conversion below assumes a flat slide, which does not hold while the 3D view is shown.
  if (const auto* view = world.get_resource<preview3d::View3d>(); view != nullptr && view->shown) return;
  const ui::Vec2 cursor = *in.cursor;
  const float scale = slide->width() / 1920.0f;
  const ui::Vec2 at = (cursor - slide->min) / scale;
  // The area test is needed as well, because a zoomed slide can reach beyond the visible area.
  const bool on_slide = at.x >= 0 && at.x <= 1920 && at.y >= 0 && at.y <= 1080 && area->contains(cursor);
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool rulers_on = chrome != nullptr && chrome->rulers;
  const bool in_area = area->contains(cursor);
  const bool over_top = rulers_on && in_area && cursor.y < area->min.y + kThickness;
  const bool over_left = rulers_on && in_area && !over_top && cursor.x < area->min.x + kThickness;
  const bool presenting = world.contains_resource<engine::Presenting>();

  const auto entity = doc::active_document_entity(world);

  if (stage.guide_drag) {
    // A copy, which stays usable after the stage's own drag is reset on release.
    GuideDrag drag = *stage.guide_drag;
    const auto* keys = world.get_resource<window::KeyCodeInput>();
    // Cancelling needs no undo, since the document's guides are edited only on release.
    if ((keys != nullptr && keys->just_pressed(window::KeyCode::Escape)) || presenting) {
      (*stage_mut)->guide_drag.reset();
      set_guide_cursor(world, std::nullopt);
      return;
    }
    const ui::Vec2 d = cursor - drag.press;
    // Once set, this stays set, even if the pointer returns to where it was pressed.
    if (std::hypot(d.x, d.y) > kDragThreshold) drag.moved = true;
    // A new guide follows the pointer at once; a grabbed one stays put until the threshold is
    // passed, so a click does not shift it.
    if (drag.moved || !drag.grabbed_at) {
      drag.position = whole(drag.axis == Axis::Vertical ? at.x : at.y);
      drag.droppable = on_slide && !over_top && !over_left;
    }
    if (in.pressed) {
      // The stage is written only when the drag has changed, so a resting pointer does not touch
      // it.
      if (drag != *stage.guide_drag) (*stage_mut)->guide_drag = drag;
      set_guide_cursor(world, drag.axis);
      return;
    }
    (*stage_mut)->guide_drag.reset();
    set_guide_cursor(world, std::nullopt);
    if (!entity) return;
    auto studio = world.get_mut<state::Studio>(*entity);
    if (!studio) return;
    auto& session = studio->get().session();
    const auto guides = tsr_model::arrange::guides(session.props, drag.axis);
    const auto next = dropped(guides, drag);
    // Nothing is marked as edited and no status is shown when the drop changes nothing or
    // set_guides() returns false.
    if (!next || !tsr_model::arrange::set_guides(session.props, drag.axis, *next)) return;
    session.props_edited();
    if (!drag.grabbed_at) {
      session.set_status("Added a " + std::string(tsr_model::arrange::id(drag.axis)) + " guide at " +
                             plain(whole(drag.position)),
                         false);
    } else if (drag.droppable) {
      session.set_status("Moved the guide to " + plain(whole(drag.position)), false);
    } else {
      session.set_status("Removed the guide", false);
    }
    return;
  }

  const auto* keys = world.get_resource<window::KeyCodeInput>();
  if (stage.zoomed() && keys != nullptr && keys->pressed(window::KeyCode::Space)) return;
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* playback = world.get_resource<preview::Playback>();
  if (!press || (popovers != nullptr && popovers->is_open()) || presenting || stage.drag ||
      stage.marquee || stage.crop || stage.mask || stage.key_picker ||
      playback == nullptr || !playback->is_editing())
    return;
  // The top ruler yields a horizontal guide, placed by y, and the left one a vertical guide,
  // placed by x. With grabbed_at left empty, the drag counts as a new guide. This comes before the
  // test for visible guides, so it works while they are hidden.
  if (over_top || over_left) {
    GuideDrag drag;
    drag.axis = over_top ? Axis::Horizontal : Axis::Vertical;
    drag.position = whole(over_top ? at.y : at.x);
    drag.press = cursor;
    (*stage_mut)->guide_drag = drag;
    return;
  }
  const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  // Without a Chrome resource guides count as visible, whereas the rulers count as hidden.
  if (!(chrome == nullptr || chrome->guides) || !on_slide || studio == nullptr) return;
  const auto& session = studio->session();
  const auto* engine = world.get_resource<engine::Engine>();
  const tsr_deck::SlideMap* map = engine != nullptr ? engine->fresh_map(*studio) : nullptr;
  if (map == nullptr) return;
  // Elements win over guides, and so do the grab points of the selection box tested next; a guide
  // crossing an element can be picked up only outside it.
  if (hit(*map, session, at.x, at.y) != nullptr) return;
  if (const auto box = selection_box(session, *map, session.selected()))
    if (grab_at(box->frame, {at.x, at.y}, scale)) return;
  const float tolerance = kGrabPixels / scale;
  // Vertical guides are tried first, so where two guides cross the vertical one is taken, even if
  // the horizontal one is nearer.
  for (const Axis axis : {Axis::Vertical, Axis::Horizontal}) {
    const auto guides = tsr_model::arrange::guides(session.props, axis);
    const auto near = guide_near(guides, axis == Axis::Vertical ? at.x : at.y, tolerance);
    if (!near) continue;
    GuideDrag drag;
    // Keeps the original position, by which dropped() finds the guide to replace or remove.
    drag.grabbed_at = *near;
    drag.position = *near;
    drag.press = cursor;
    drag.axis = axis;
    drag.droppable = true;
    (*stage_mut)->guide_drag = drag;
    return;
  }
}

}  // namespace tessarine::stage::rulers
