// The stage's context clicks: which element a right click meant, the
// selection and focus it leaves, and the menu it asks for.
#include "tessarine/stage/context.hpp"

#include <algorithm>

#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/menu/context.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/stage/select.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/comments.hpp"
#include "tessarine/sync/comments_ui.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"

namespace tessarine::stage::context {

namespace {

namespace doc = tsr_document_session::document;

// The click is the stage's when its node lies in the preview area and not
// in a stage control, the timeline or a comment pin there, which have
// menus or clicks of their own.
bool for_stage(ecs::World& world, ecs::Entity target) {
  for (std::optional<ecs::Entity> e = target; e && world.is_alive(*e); e = world.parent(*e)) {
    if (world.has<layout::StageControls>(*e) || world.has<layout::Timeline>(*e) ||
        world.has<sync::comments::ui::BlockStage>(*e))
      return false;
    if (world.has<layout::PreviewArea>(*e)) return true;
  }
  return false;
}

std::optional<ui::Rect> preview_slide(ecs::World& world) {
  std::optional<ui::Rect> found;
  int count = 0;
  for (const auto& [node, transform] :
       world.query<const ui::ComputedNode, const ui::UiGlobalTransform,
                   ecs::With<engine::PreviewSlide>>()) {
    found = logical_rect(node, transform);
    ++count;
  }
  return count == 1 ? found : std::nullopt;
}

}  // namespace

void context(ecs::World& world, ecs::Local<ContextState> state) {
  std::vector<tsr_design::context::ContextClick> clicks;
  if (auto* queue = world.messages<tsr_design::context::ContextClick>())
    state->cursor.read(*queue, [&](const tsr_design::context::ContextClick& c) { clicks.push_back(c); });
  if (clicks.empty() || world.contains_resource<engine::Presenting>()) return;
  for (const auto& click : clicks) {
    if (!world.is_alive(click.target) || !for_stage(world, click.target)) continue;
    const auto entity = doc::active_document_entity(world);
    if (!entity) return;
    auto document = world.get_mut<doc::EditorDocument>(*entity);
    auto studio = world.get_mut<state::Studio>(*entity);
    const auto* engine = world.get_resource<engine::Engine>();
    if (!document || !studio || engine == nullptr) return;
    tsr_blocks::Editor& editor = document->bypass_change_detection().editor;
    state::Studio& front = studio->bypass_change_detection();
    auto& session = front.session();
    // A stale map does nothing: the next click works once the deck is current.
    const tsr_deck::SlideMap* map = engine->displayed_map(front);
    if (map == nullptr || session.derived_revision != editor.revision()) continue;

    const auto* playback = world.get_resource<preview::Playback>();
    const auto* chrome = world.get_resource<layout::Chrome>();
    const auto* view3d = world.get_resource<preview3d::View3d>();
    const bool spatial = view3d != nullptr && view3d->shown;
    const bool overflow = playback != nullptr && shows_overflow(*playback, chrome, spatial);
    const ui::Vec2 at{click.position[0], click.position[1]};
    const tsr_deck::ElementMap* hit_entry = nullptr;
    const auto slide = preview_slide(world);
    if (slide && slide->width() >= 1 && (overflow || slide->contains(at))) {
      // The flat mapping, as the stage pointer's.
      const ui::Vec2 p = (at - slide->min) * (1920.0f / slide->width());
      const std::optional<deck_model::Vec2> point = deck_model::Vec2{p.x, p.y};
      const bool on_slide =
          point && point->x >= 0 && point->x <= 1920 && point->y >= 0 && point->y <= 1080;
      const bool previewing = playback != nullptr && playback->transition;
      // "Add Comment" of the menu comments at the point it was opened on.
      const auto* current = session.current_slide();
      if (auto* review = world.get_resource<sync::comments::Review>(); review && point && on_slide && current)
        review->context_point = sync::comments::ContextPoint{
            session.id, current->key, {static_cast<float>(point->x), static_cast<float>(point->y)}};
      if (point && (on_slide || overflow) && !previewing) {
        // Locked elements count here, so that one can be unlocked.
        hit_entry = map->hit_where([](const tsr_deck::ElementMap&) { return true; }, point->x,
                                   point->y);
        if (hit_entry == nullptr) hit_entry = hit(*map, session, point->x, point->y);
      }
    }
    std::optional<std::uint64_t> node;
    if (hit_entry != nullptr) node = session.stage_hit_member(hit_entry->id);

    // The stage takes the keyboard.
    if (auto stage = world.resource_mut<Stage>(); stage && !stage->read().focused)
      (*stage)->focused = true;
    session.editor_focus = false;
    if (auto focus = world.resource_mut<ui::InputFocus>(); focus && focus->read().get())
      (*focus)->clear();
    const auto anchor = editor.anchor();
    if (anchor && (anchor->block != editor.cursor().block || anchor->offset != editor.cursor().offset)) {
      (void)editor.move_cursor(editor.cursor().block, editor.cursor().offset, false);
      document->set_changed();
    }

    const auto selected = session.selected();
    if (node && std::find(selected.begin(), selected.end(), *node) == selected.end()) {
      const std::uint64_t only[] = {*node};
      select_ids(front, editor, only);
    }
    studio->set_changed();
    if (auto pending = world.resource_mut<menu::context::Pending>())
      menu::context::request_stage(pending->get(), node.has_value(), click.position);
  }
}

}  // namespace tessarine::stage::context
