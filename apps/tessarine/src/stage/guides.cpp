// Guides, the dragged guide, the marquee and snap lines over the live
// preview slide.
#include "tessarine/stage/guides.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <variant>

#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/select.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/history/browsing.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::engine {

namespace {

namespace tokens = tsr_design::tokens;

constexpr std::uint8_t kAccent = 19;
constexpr std::uint8_t kSnap = 34;
constexpr float kGuideAlpha = 0.55F;
constexpr float kDropAlpha = 0.3F;
constexpr float kMarqueeFill = 0.12F;
// A deck guide this close to where the dragged guide started is the one
// being moved.
constexpr float kSameGuide = 0.5F;

// Entities are copied out first so that despawning does not alter the world while the query is
// being walked.
std::vector<ecs::Entity> drawn(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<GuideLine>>()) out.push_back(e);
  return out;
}

void despawn_drawn(ecs::World& world) {
  for (ecs::Entity e : drawn(world))
    if (world.is_alive(e)) world.despawn(e);
}

// The GuideLine tag is how drawn() finds these nodes again, so anything spawned without it would
// survive the next redraw. Ignoring picking keeps the overlay from taking pointer hits meant for
// the slide beneath.
ecs::Entity spawn_node(ecs::World& world, ecs::Entity parent, const ui::Node& node,
                       ui::Color fill) {
  const ecs::Entity e =
      world.spawn(node, ui::BackgroundColor{fill}, ui::Pickable::ignore(), GuideLine{});
  world.set_parent(e, parent);
  return e;
}

// A 1 px line through the whole slide, centred on the nearest whole pixel.
void spawn_line(ecs::World& world, ecs::Entity parent, bool vertical, float position, float scale,
                ui::Color colour) {
  // Position 960 at scale 0.5 rounds to pixel 480, and the line then starts at 479.5 and ends at
  // 480.5.
  const float at = layout::round_half_away(position * scale) - 0.5F;
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(vertical ? at : 0);
  node.top = ui::Val::px(vertical ? 0 : at);
  node.width = vertical ? ui::Val::px(1) : ui::Val::percent(100);
  node.height = vertical ? ui::Val::percent(100) : ui::Val::px(1);
  (void)spawn_node(world, parent, node, colour);
}

}  // namespace

// Gathers everything the overlay depends on into one DrawnGuides value, compares it with what was
// drawn last, and on a difference rebuilds all the nodes instead of patching single ones. Any new
// input that affects the drawing has to be part of that value, or a change to it would not trigger
// a redraw.
void update_guides(ecs::World& world, ecs::Local<DrawnGuides> cache) {
  std::vector<ecs::Entity> previews;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<PreviewSlide>>()) previews.push_back(e);
  // The lines need a single parent. With no preview slide, or several, both the nodes and the
  // cache are left as they are.
  if (previews.size() != 1) return;
  const ecs::Entity preview = previews.front();
  const auto* view = world.get_resource<preview3d::View3d>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  // A saved version on the stage has no guides of the live deck.
  if ((view != nullptr && view->shown) || (chrome != nullptr && sheet_open(*chrome)) ||
      sync::history::browsing_active(world)) {
    // The cache is emptied together with the nodes, so it keeps describing what is really on the
    // slide.
    despawn_drawn(world);
    *cache = DrawnGuides{};
    return;
  }

  const auto* stage = world.get_resource<stage::Stage>();
  const auto* theme = world.get_resource<tokens::Theme>();
  DrawnGuides now;
  now.stage_scale = stage != nullptr ? stage->scale : stage::Stage{}.scale;
  now.dark = theme != nullptr && theme->is_dark();
  if (stage != nullptr) {
    now.snap = stage->guides;
    if (stage->marquee) now.marquee = std::pair{stage->marquee->start, stage->marquee->current};
    if (const auto& d = stage->guide_drag)
      now.drag = DrawnGuides::Drag{d->grabbed_at, d->position,
                                   d->axis == tsr_model::arrange::Axis::Vertical, d->droppable};
  }
  // Without an active document both lists stay empty, and a missing Chrome counts as guides
  // switched on.
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (entity && world.is_alive(*entity))
    if (const auto* studio = world.get<state::Studio>(*entity))
      std::tie(now.vertical, now.horizontal) =
          stage::guide_lines(studio->session(), chrome == nullptr || chrome->guides);

  const bool nothing = !now.marquee && now.snap.empty() && now.vertical.empty() &&
                       now.horizontal.empty() && !now.drag;
  // An equal cache is not enough when there is something to show: if the nodes have gone in the
  // meantime, they must be spawned again. When there is nothing to show, having no nodes is the
  // expected state, and skipping the check on them avoids a rebuild on every run.
  if (now == *cache && (nothing || !drawn(world).empty())) return;
  despawn_drawn(world);
  const float w = now.stage_scale;
  const ui::Color accent = tokens::tok(tokens::Tok(kAccent), now.dark);
  // The deck still lists a dragged guide at its old place, so that line is hidden while the drag
  // line stands in for it. Grabbed at 400, a guide at 400.3 is skipped and one at 401 stays. A
  // drag without grabbed_at hides nothing.
  const auto moved_here = [&](bool vertical, float position) {
    return now.drag && now.drag->grabbed_at && now.drag->vertical == vertical &&
           std::abs(position - *now.drag->grabbed_at) < kSameGuide;
  };
  for (const bool vertical : {true, false}) {
    for (const float p : vertical ? now.vertical : now.horizontal) {
      if (moved_here(vertical, p)) continue;
      spawn_line(world, preview, vertical, p, w, accent.with_alpha(kGuideAlpha));
    }
  }
  if (now.drag)
    spawn_line(world, preview, now.drag->vertical, now.drag->position, w,
               accent.with_alpha(now.drag->droppable ? 1.0F : kDropAlpha));
  if (now.marquee) {
    const auto [a, b] = *now.marquee;
    // The marquee may be dragged in any direction, so its corners are sorted: x from 300 back to
    // 100 at scale 0.5 gives left 50 and width 100.
    const float left = std::min(a.x, b.x) * w, top = std::min(a.y, b.y) * w;
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.left = ui::Val::px(left);
    node.top = ui::Val::px(top);
    node.width = ui::Val::px(std::max(a.x, b.x) * w - left);
    node.height = ui::Val::px(std::max(a.y, b.y) * w - top);
    node.border = ui::UiRect::all(ui::Val::px(1));
    const ecs::Entity e = spawn_node(world, preview, node, accent.with_alpha(kMarqueeFill));
    world.insert(e, ui::BorderColor::all(accent));
  }
  const ui::Color snap = tokens::tok(tokens::Tok(kSnap), now.dark);
  // This loop still reads from now, so the move into the cache has to come after it.
  for (const auto& guide : now.snap) {
    if (const auto* v = std::get_if<deck_interact::snap::Guide::Vertical>(&guide.value))
      spawn_line(world, preview, true, v->x, w, snap);
    else if (const auto* h = std::get_if<deck_interact::snap::Guide::Horizontal>(&guide.value))
      spawn_line(world, preview, false, h->y, w, snap);
  }
  *cache = std::move(now);
}

}  // namespace tessarine::engine
