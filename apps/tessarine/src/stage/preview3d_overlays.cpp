// The stage's overlays drawn through the 3D preview's view: selection and
// hover outlines, handles, snap lines and the marquee, each projected from
// the slide at the depth plane of its element.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/outline.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "window/window.hpp"

namespace tessarine::stage {

namespace {

// Screen pixels, so each use divides by the view scale to get slide units: at scale 0.5 the 3.5 px
// become 7 slide units.
constexpr float kInflate = 3.5F;  // screen px outside the frame
constexpr float kKnob = 22.0F;    // screen px above the top-middle handle

// The floor keeps the divisions below finite when the view scale is zero; at the floor, 3.5 px
// become 3500 slide units.
float safe_scale(float view_scale) { return std::max(view_scale, 0.001F); }

// Turns the local offset (lx, ly) by the frame's rotation and adds the frame's position, which is
// therefore the centre of the frame. With a quarter turn, the offset (10, 0) becomes (0, 10).
deck_model::Vec2 frame_point(const deck_model::Transform2d& frame, float lx, float ly) {
  const float c = std::cos(frame.rotation), s = std::sin(frame.rotation);
  return {frame.position.x + lx * c - ly * s, frame.position.y + lx * s + ly * c};
}

}  // namespace

// The position holds -1, 0 or 1 on each axis and picks a corner or an edge middle. A 200 by 100
// frame at view scale 0.5 has half sizes 107 and 57 after inflation, so (1, -1) lands 107 right of
// and 57 above the centre before rotation. The absolute scale keeps a mirrored frame from swapping
// its handles.
deck_model::Vec2 handle_point(const deck_model::Transform2d& frame, deck_model::Vec2 position, float view_scale) {
  const float inflate = kInflate / safe_scale(view_scale);
  const float hw = frame.size.x * std::abs(frame.scale.x) / 2 + inflate;
  const float hh = frame.size.y * std::abs(frame.scale.y) / 2 + inflate;
  return frame_point(frame, position.x * hw, position.y * hh);
}

// Negative y is up on the slide, so the knob sits above the frame and turns with it. For a frame
// 100 high at view scale 0.5 the offset is -(57 + 44) = -101, which is 22 screen px beyond the
// top-middle handle at -57.
deck_model::Vec2 rotate_point(const deck_model::Transform2d& frame, float view_scale) {
  const float scale = safe_scale(view_scale);
  const float hh = frame.size.y * std::abs(frame.scale.y) / 2 + kInflate / scale;
  return frame_point(frame, 0.0F, -(hh + kKnob / scale));
}

}  // namespace tessarine::stage

namespace tessarine::preview3d {

namespace {

namespace tokens = tsr_design::tokens;
using deck_model::Vec2;

// Token numbers, turned into colours through tokens::Tok. The accent serves the outlines, the
// marquee, the knob's stem and the handle borders.
constexpr std::uint8_t kAccent = 19;
constexpr std::uint8_t kCropFrame = 16;
constexpr std::uint8_t kSnap = 34;
constexpr std::uint8_t kHandleFill = 4;
constexpr float kHoverAlpha = 0.45F;
// Has to equal the constant of the same name in tessarine::stage: that one places the handles and
// this one the outline, and the handles sit on the outline's corners only while both agree.
constexpr float kInflate = 3.5F;

// One straight line in screen pixels, measured from the top left of the slide node that it is
// later parented to.
struct Segment {
  Vec2 a, b;
  float width = 1.0F;
  ui::Color colour;
};
// The size is the full edge or diameter in screen pixels, and the handle is laid out around its
// centre, not from a corner.
struct Handle {
  Vec2 centre;
  float size = 7.0F;
  bool circle = false;
};

// Null when there is no active document, when its entity is dead or when it carries no Studio, so
// callers must check the result.
const state::Studio* active_studio(ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return nullptr;
  return world.get<state::Studio>(*entity);
}

// Gathers the entities first, because despawning inside the query would change the storage that
// the query is walking.
void despawn_overlays(ecs::World& world) {
  std::vector<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Overlay3d>>()) found.push_back(e);
  for (ecs::Entity e : found)
    if (world.is_alive(e)) world.despawn(e);
}

std::optional<Vec2> pointer(ecs::World& world) {
  const auto at = engine::primary_pointer(world);
  return at ? std::optional<Vec2>(Vec2{at->x, at->y}) : std::nullopt;
}

// Feeds the change key built in overlays(). The separators matter: without them the values 1, 23
// and 12, 3 would give the same text.
void write(std::ostream& out, const deck_model::Mat4& m) {
  for (const auto& col : m.cols)
    for (const float v : col) out << v << ',';
}

void write(std::ostream& out, const deck_model::Transform2d& t) {
  out << t.position.x << ',' << t.position.y << ',' << t.size.x << ',' << t.size.y << ',' << t.scale.x << ','
      << t.scale.y << ',' << t.rotation << ';';
}

// The four corners of a frame, inflated on each axis.
std::array<Vec2, 4> corners(const deck_model::Transform2d& frame, float inflate) {
  const float hw = frame.size.x * std::abs(frame.scale.x) / 2 + inflate;
  const float hh = frame.size.y * std::abs(frame.scale.y) / 2 + inflate;
  const float c = std::cos(frame.rotation), s = std::sin(frame.rotation);
  std::array<Vec2, 4> out{};
  // The corners run round the frame, top left, top right, bottom right, bottom left, because
  // polygon() joins neighbours in the list; any other order would draw diagonals.
  const std::array<Vec2, 4> unit{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
  for (std::size_t i = 0; i < 4; ++i) {
    const float x = unit[i].x * hw, y = unit[i].y * hh;
    out[i] = {frame.position.x + x * c - y * s, frame.position.y + x * s + y * c};
  }
  return out;
}

// Joins each mapped corner to the next wherever both ends reach the screen.
void polygon(const std::vector<std::optional<Vec2>>& mapped, float width, ui::Color colour,
             std::vector<Segment>& out) {
  // The modulo joins the last corner back to the first and closes the shape. A corner that did not
  // project removes the two edges meeting there, so a frame with one missing corner still shows
  // two edges.
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const auto& a = mapped[i];
    const auto& b = mapped[(i + 1) % mapped.size()];
    if (a && b) out.push_back({*a, *b, width, colour});
  }
}

// Goes from slide point to world through the plane at the given depth, then through the camera to
// the screen. Callers skip whatever comes back empty.
std::optional<Vec2> project(const View3d& view, Vec2 point, float depth) {
  const auto plane = view.plane_at(depth);
  if (!plane || !view.camera) return std::nullopt;
  const auto world = plane->to_world(point);
  return view.camera->project(world);
}

}  // namespace

// Writes everything that affects the drawing into one text and compares it with the text of the
// last build. Only a difference despawns the old nodes and spawns new ones, so any new input to
// the drawing must also go into that text, or the overlays will go stale.
void overlays(ecs::World& world, ecs::Local<OverlayKey> key) {
  const auto* view = world.get_resource<View3d>();
  // Clearing the key forces a rebuild when the view is shown again, even if nothing else changed:
  // the text built below always holds separators and so never equals an empty one.
  if (view == nullptr || !view->shown) {
    despawn_overlays(world);
    key->text.clear();
    return;
  }
  std::optional<ecs::Entity> node;
  ui::Rect rect{};
  for (const auto& [e, computed, transform] :
       world.query<ecs::Entity, const ui::ComputedNode, const ui::UiGlobalTransform, ecs::With<engine::PreviewSlide>>()) {
    // Skips the node that shows the 3D image and keeps the first other slide node. It becomes the
    // parent of the overlays, and its rectangle the origin for pointer positions.
    if (world.has<Preview3dImage>(e) || node) continue;
    node = e;
    rect = stage::logical_rect(computed, transform);
  }
  const auto* engine = world.get_resource<engine::Engine>();
  const auto* studio = active_studio(world);
  if (!node || engine == nullptr || !engine->current_slide || studio == nullptr) return;
  const auto& map = engine->current_slide->second;
  const auto& session = studio->session();
  const auto* playback = world.get_resource<preview::Playback>();
  const auto* stage = world.get_resource<stage::Stage>();
  const auto* theme = world.get_resource<tokens::Theme>();
  const bool dark = theme != nullptr && theme->is_dark();

  const bool playing = playback != nullptr && playback->transition.has_value();
  const bool modal = stage != nullptr && (stage->crop || stage->mask || stage->text_view || stage->key_picker);
  // Gates the selection and hover outlines only; snap lines and the marquee are drawn from the
  // stage whatever this says.
  const bool idle = !playing && !modal;

  std::vector<std::pair<std::uint64_t, deck_model::Transform2d>> selection;
  // Selected ids without an element on this slide's map are dropped, so the later test for a
  // single selection counts the elements found here, not the ids in the session.
  if (idle)
    for (const std::uint64_t id : session.selected())
      if (const auto* entry = map.element(id)) selection.emplace_back(id, entry->frame);

  std::optional<std::pair<std::uint64_t, deck_model::Transform2d>> hovered;
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const bool grab = stage != nullptr && (stage->drag || stage->guide_drag);
  if (const auto at = pointer(world); at && idle && !grab && !(popovers != nullptr && popovers->is_open()) &&
                                      at->x >= rect.min.x && at->x <= rect.max.x && at->y >= rect.min.y &&
                                      at->y <= rect.max.y) {
    // Hover takes two steps. The view first finds the depth and slide point under the pointer,
    // given relative to the slide node, with a filter that accepts every element; the map is then
    // hit-tested at that point among the unlocked elements at that depth.
    const auto located = view->locate(
        map, session.props, [](const tsr_deck::ElementMap&) { return true; }, std::nullopt, at->x - rect.min.x,
        at->y - rect.min.y);
    if (located) {
      const auto* hit = map.hit_where(
          [&](const tsr_deck::ElementMap& e) {
            // The depths are compared exactly, so both have to come from the same stored value to
            // match.
            return view->depth_of(e.id) == located->depth && !tsr_model::arrange::is_locked(session.props, e.id);
          },
          located->point.x, located->point.y);
      // The session's current element gets no hover outline, which would lie on top of its
      // selection outline.
      if (hit != nullptr && session.element != hit->id) hovered.emplace(hit->id, hit->frame);
    }
  }

  std::ostringstream text;
  // Nine significant digits tell any two floats apart. With the default six, 1234.561 and 1234.562
  // would both print as 1234.56 and a small move would not redraw.
  text.precision(9);
  for (const auto& [id, frame] : selection) {
    text << id << ':';
    write(text, frame);
  }
  text << '|';
  if (hovered) {
    text << hovered->first << ':';
    write(text, hovered->second);
  }
  text << '|';
  if (stage != nullptr) {
    for (const auto& guide : stage->guides) {
      // The letter keeps a vertical guide at 540 distinct from a horizontal one at 540.
      if (const auto* v = std::get_if<deck_interact::snap::Guide::Vertical>(&guide.value)) text << 'v' << v->x;
      if (const auto* h = std::get_if<deck_interact::snap::Guide::Horizontal>(&guide.value)) text << 'h' << h->y;
    }
    text << '|';
    if (stage->marquee)
      text << stage->marquee->start.x << ',' << stage->marquee->start.y << ',' << stage->marquee->current.x << ','
           << stage->marquee->current.y;
  }
  text << '|';
  if (view->camera) {
    write(text, view->camera->camera);
    write(text, view->camera->projection);
    text << view->camera->viewport.x << 'x' << view->camera->viewport.y;
  }
  text << '|';
  if (view->plane) write(text, view->plane->slide_to_world);
  for (const auto& [id, depth] : view->depths) text << id << '@' << depth << ';';
  // The theme belongs in the key because the line colours are resolved to fixed values when the
  // segments are built.
  text << '|' << rect.width() << 'x' << rect.height() << '|' << dark;
  if (text.str() == key->text) return;
  key->text = text.str();
  despawn_overlays(world);

  const float scale = std::max(view->scale, 0.001F);
  const float inflate = kInflate / scale;
  const ui::Color accent = tokens::tok(tokens::Tok(kAccent), dark);
  std::vector<Segment> segments;
  std::vector<Handle> handles;
  // Grows the frame in slide units but takes the line width in screen pixels. Each corner is
  // projected by itself, so the outline follows the perspective of the element's plane.
  const auto outline = [&](const deck_model::Transform2d& frame, float depth, float grow, float width,
                           ui::Color colour) {
    std::vector<std::optional<Vec2>> mapped;
    for (const Vec2 corner : corners(frame, grow)) mapped.push_back(view->to_screen_at(corner.x, corner.y, depth));
    polygon(mapped, width, colour, segments);
  };
  for (const auto& [id, frame] : selection) outline(frame, view->depth_of(id), inflate, 1.0F, accent);
  if (hovered) outline(hovered->second, view->depth_of(hovered->first), inflate, 1.0F, accent.with_alpha(kHoverAlpha));
  if (selection.size() == 1) {
    const auto& [id, frame] = selection.front();
    const float depth = view->depth_of(id);
    // Corners and edge middles in units of the half size; the centre is left out.
    const std::array<Vec2, 8> positions{{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
    for (const Vec2 p : positions)
      if (const auto at = project(*view, stage::handle_point(frame, p, scale), depth)) handles.push_back({*at, 7.0F});
    const auto knob = project(*view, stage::rotate_point(frame, scale), depth);
    const auto top = project(*view, stage::handle_point(frame, {0, -1}, scale), depth);
    // The knob and its stem appear together or not at all, as the stem needs both ends on the
    // screen.
    if (knob && top) {
      segments.push_back({*top, *knob, 1.0F, accent});
      handles.push_back({*knob, 9.0F, true});
    }
  }
  if (stage != nullptr) {
    const ui::Color guide_colour = tokens::tok(tokens::Tok(kSnap), dark);
    // Snap lines lie at depth zero and span the whole 1920 by 1080 slide, whatever the depth of
    // the element being moved.
    for (const auto& guide : stage->guides) {
      std::optional<Vec2> a, b;
      if (const auto* v = std::get_if<deck_interact::snap::Guide::Vertical>(&guide.value)) {
        a = view->to_screen_at(v->x, 0.0F, 0.0F);
        b = view->to_screen_at(v->x, 1080.0F, 0.0F);
      } else if (const auto* h = std::get_if<deck_interact::snap::Guide::Horizontal>(&guide.value)) {
        a = view->to_screen_at(0.0F, h->y, 0.0F);
        b = view->to_screen_at(1920.0F, h->y, 0.0F);
      }
      if (a && b) segments.push_back({*a, *b, 1.0F, guide_colour});
    }
    if (stage->marquee) {
      const auto& m = *stage->marquee;
      // Sorting the ends makes the drag direction irrelevant: (500, 400) to (200, 100) gives the
      // same corners as the reverse drag.
      const float x0 = std::min(m.start.x, m.current.x), x1 = std::max(m.start.x, m.current.x);
      const float y0 = std::min(m.start.y, m.current.y), y1 = std::max(m.start.y, m.current.y);
      polygon({view->to_screen(x0, y0), view->to_screen(x1, y0), view->to_screen(x1, y1), view->to_screen(x0, y1)},
              1.0F, accent, segments);
    }
  }
  (void)kCropFrame;

  for (const Segment& s : segments) {
    const float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    // The extra width extends the line by half its width at each end, which closes the notch where
    // two edges meet. From (10, 10) to (40, 50) with width 1 the length is 51, centred on (25,
    // 30).
    const float length = std::hypot(dx, dy) + s.width;
    const Vec2 mid{(s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2};
    auto [n, transform, pickable] =
        engine::outline_node(mid.x - length / 2, mid.y - s.width / 2, length, s.width, std::atan2(dy, dx));
    // The Overlay3d tag is how despawn_overlays() finds the node; a node spawned without it would
    // survive each rebuild.
    const ecs::Entity e = world.spawn(n, transform, pickable, ui::BackgroundColor{s.colour}, Overlay3d{});
    world.set_parent(e, *node);
  }
  for (const Handle& h : handles) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    // A handle of size 7 centred on x = 100 starts at 96.5.
    n.left = ui::Val::px(h.centre.x - h.size / 2);
    n.top = ui::Val::px(h.centre.y - h.size / 2);
    n.width = ui::Val::px(h.size);
    n.height = ui::Val::px(h.size);
    n.border = ui::UiRect::all(ui::Val::px(1));
    const ecs::Entity e = world.spawn(n, h.circle ? ui::BorderRadius::max() : ui::BorderRadius::px(1.5F),
                                      tokens::Bg{tokens::Tok(kHandleFill)}, tokens::BorderTok{tokens::Tok(kAccent)},
                                      ui::Pickable::ignore(), Overlay3d{});
    world.set_parent(e, *node);
  }
}

}  // namespace tessarine::preview3d
