// The editor column lined up with the slide navigator: the decision whether
// a view is aligned, the gaps that put each slide level with its thumbnail,
// the anchor that keeps the content under the top edge still, and the
// navigator list fitted to the view it follows.
#include "tessarine/editor/alignment.hpp"

#include <algorithm>
#include <vector>

#include "tessarine/editor/view.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/panel.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tessarine/navigator/list.hpp"
#include "tessarine/navigator/panel.hpp"
#include "tessarine/stage.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::editor::alignment {

namespace {

// The room above a slide's text that its separator row takes.
constexpr float kSlideHeader = 28;

std::optional<ui::Rect> laid_out(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return std::nullopt;
  return stage::logical_rect(*node, *transform);
}

}  // namespace

// The vertical range that host and body share. Host 100 to 700 and body 140 to 900 give 140 to
// 700. Less than 1 of common height, or a body less than 1 wide, counts as no band.
std::optional<std::pair<float, float>> band(ui::Rect host, ui::Rect body) {
  const float top = std::max(host.min.y, body.min.y);
  const float bottom = std::min(host.max.y, body.max.y);
  if (bottom - top < 1 || body.width() < 1) return std::nullopt;
  return std::pair{top, bottom};
}

AlignmentInput AlignmentInput::read(ecs::World& world) {
  AlignmentInput in;
  if (const auto* chrome = world.get_resource<layout::Chrome>()) {
    in.chrome = true;
    const float window_width = layout::window_width(world);
    in.wanted = chrome->navigator_aligned && chrome->navigator_width(window_width) > 0;
    // On-stage text editing needs the preview; the column is aligned only
    // without it, and never under a sheet or a filtered navigator.
    in.blocked = chrome->preview || engine::sheet_open(*chrome) ||
                 navigator::filter::SlideFilter::of(*chrome).active();
    in.pitch = navigator::aligned_thumb_height(*chrome, window_width);
  }
  // Alignment needs exactly one body and one list. With two there is no telling which to follow,
  // so body then stays empty and list is cleared below.
  std::vector<ecs::Entity> bodies;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<navigator::panel::NavigatorBody>>())
    bodies.push_back(e);
  if (bodies.size() == 1) in.body = laid_out(world, bodies.front());
  std::size_t lists = 0;
  for (const auto& [e, position, state] :
       world.query<ecs::Entity, const ui::ScrollPosition, const NavigatorScroll,
                   ecs::With<layout::NavigatorList>>()) {
    in.list = List{e, position.offset.y, state};
    ++lists;
  }
  if (lists != 1) in.list.reset();
  in.active = tsr_document_session::document::active_document_entity(world);
  return in;
}

std::optional<AlignedArea> AlignmentInput::area(const ViewFacts& view) const {
  if (!view.viewport || view.version || !chrome || view.on_stage || view.one_block)
    return std::nullopt;
  if (!active || *active != view.document) return std::nullopt;
  if (!wanted || blocked || !body || !list) return std::nullopt;
  const auto b = band(view.host, *body);
  if (!b) return std::nullopt;
  AlignedArea a;
  a.list = list->entity;
  a.left = view.host.min.x;
  a.right = view.host.max.x;
  a.top = b->first;
  a.bottom = b->second;
  // How much of the body lies outside the band; list_look turns these into margins. Body 140 to
  // 900 with band 140 to 700 gives 0 and 200.
  a.inset_top = b->first - body->min.y;
  a.inset_bottom = body->max.y - b->second;
  a.pitch = pitch;
  // How far the list was scrolled since sync_sidebar recorded its position: written 450 and now
  // 480 give 30. This counts only if the list follows this same view and it was aligned; otherwise
  // an unrelated position would pass for a movement.
  if (list->state.view == view.root && view.was_aligned)
    a.delta = list->scroll - list->state.written;
  return a;
}

// Names the block at the given scroll and notes its top, for apply_anchor to compare once the
// heights have changed. ids runs parallel to heights, and an index past either gives no anchor.
std::optional<Anchor> anchor_at(const tsr_editor_ui::heights::Heights& heights,
                                std::span<const std::uint64_t> ids, float scroll) {
  if (heights.len() == 0) return std::nullopt;
  const std::size_t index = heights.index_at(scroll);
  if (index >= ids.size() || index >= heights.len()) return std::nullopt;
  return Anchor{ids[index], heights.top(index)};
}

// Decides whether to line up again and which block to hold still. Entering or leaving alignment,
// or a rebuild or new pitch while aligned, takes an anchor, with a request winning over the block
// at the scroll. A view that was and stays unaligned gets an empty plan, even with a request.
AnchorPlan plan(bool aligned, bool was_aligned, bool rebuild, bool pitch_changed,
                std::optional<Anchor> request, const tsr_editor_ui::heights::Heights& heights,
                std::span<const std::uint64_t> ids, float scroll) {
  AnchorPlan p;
  bool take = false;
  if (!aligned) {
    take = was_aligned;
  } else if (rebuild || pitch_changed || !was_aligned) {
    take = true;
  } else if (request) {
    p.recompute = true;
    p.anchor = request;
  }
  if (take) {
    p.recompute = true;
    p.anchor = request ? request : anchor_at(heights, ids, scroll);
  }
  return p;
}

// Widens the gap before a separator until the section above it is at least pitch high. With pitch
// 200, a separator whose top is 120 gets 200 - (28 + 120) = 52, so the first section runs from 0
// to 200. A section that is already taller gets 0 and keeps its height.
std::vector<Section> line_up(tsr_editor_ui::heights::Heights& heights,
                             std::span<const std::size_t> separators, std::optional<float> pitch,
                             float padding_top) {
  // Old gaps go first, or they would count as content in the tops read below. With no pitch, this
  // alone undoes the line-up.
  heights.clear_gaps();
  std::vector<Section> sections;
  if (!pitch) return sections;
  const std::size_t count = heights.len();
  std::vector<std::size_t> positions(separators.begin(), separators.end());
  std::sort(positions.begin(), positions.end());
  // The end of the rows closes the last section, so n separators within range give n + 1 sections.
  positions.push_back(count);
  float running = 0;
  for (const std::size_t s : positions) {
    if (s > count) continue;
    float header = 0;
    if (s < count) header = heights.top(s) == 0 ? kSlideHeader + padding_top : kSlideHeader;
    const float gap = std::max(*pitch - (header + heights.top(s) - running), 0.0f);
    heights.add_gap(s, gap);
    // The top is read again because the gap just added has moved it; the earlier value would start
    // the next section too high.
    const float bottom = header + heights.top(s);
    sections.push_back(Section{running, bottom});
    running = bottom;
  }
  return sections;
}

// Shifts the scroll by as much as the anchored block moved. If its top went from 300 to 352, a
// scroll of 340 becomes 392, still 40 into the block. If the block is gone, the scroll stays.
float apply_anchor(float scroll, const Anchor& anchor,
                   const tsr_editor_ui::heights::Heights& heights,
                   std::span<const std::uint64_t> ids) {
  // A view at the very top stays there, even if a gap has opened above the text. A scroll above
  // the anchor's top has other content at the edge.
  if (!(scroll > 0) || scroll < anchor.top) return scroll;
  const auto found = std::find(ids.begin(), ids.end(), anchor.block);
  if (found == ids.end()) return scroll;
  const auto index = static_cast<std::size_t>(found - ids.begin());
  if (index >= heights.len()) return scroll;
  return scroll + (heights.top(index) - anchor.top);
}

// Aligned, the margins cut the list down to the band, and the space between thumbnails moves
// inside them as top padding. A row gap would add to the section heights and push later thumbnails
// out of level.
ListLook list_look(const AlignedArea* area) {
  using ui::Val;
  ListLook look;
  if (area) {
    look.margin =
        ui::UiRect{Val::zero(), Val::zero(), Val::px(area->inset_top), Val::px(area->inset_bottom)};
    look.padding = ui::UiRect{Val::px(8), Val::px(12), Val::zero(), Val::zero()};
    look.row_gap = Val::zero();
    look.thumb_padding_top = Val::px(8);
  } else {
    look.margin = ui::UiRect::all(Val::zero());
    look.padding = ui::UiRect{Val::px(8), Val::px(12), Val::px(12), Val::px(16)};
    look.row_gap = Val::px(16);
    look.thumb_padding_top = Val::zero();
  }
  return look;
}

// The height of the slide's section, so that thumbnail and text end level; automatic if the slide
// has no section.
ui::Val thumb_height(bool aligned, std::size_t slide, std::span<const Section> sections) {
  if (!aligned || slide >= sections.size()) return ui::Val::auto_();
  return ui::Val::px(sections[slide].bottom - sections[slide].top);
}

// Works from the areas and sections already stored in ViewAlignment. A list takes the scroll of
// the first view whose area names it, and gets its own position back when no view does.
void sync_sidebar(ecs::World& world) {
  struct Followed {
    ecs::Entity root{};
    float scroll = 0;
    AlignedArea area;
    std::vector<Section> sections;
  };
  struct ListState {
    ecs::Entity entity{};
    float scroll = 0;
    NavigatorScroll state;
  };
  std::vector<ListState> lists;
  for (const auto& [e, state] :
       world.query<ecs::Entity, const NavigatorScroll, ecs::With<layout::NavigatorList>>()) {
    const auto* position = world.get<ui::ScrollPosition>(e);
    lists.push_back(ListState{e, position ? position->offset.y : 0, state});
  }
  bool redraw = false;
  for (ListState& list : lists) {
    std::optional<Followed> followed;
    for (const auto& [view, aligned] : world.query<const View, const ViewAlignment>()) {
      if (!aligned.area || aligned.area->list != list.entity) continue;
      followed = Followed{view.root, view.scroll, *aligned.area, aligned.sections};
      break;
    }
    NavigatorScroll next = list.state;
    std::optional<float> scroll;
    if (followed) {
      // The list's own position is saved on starting to follow. When it passes straight from one
      // view to another, view is already set and the saved value survives.
      if (!next.view) next.saved = list.scroll;
      if (list.scroll != followed->scroll) scroll = followed->scroll;
      next.view = followed->root;
      next.written = followed->scroll;
    } else if (next.view) {
      // With view cleared, the next run without a followed view takes neither branch, so the
      // position is restored once.
      next.view.reset();
      scroll = next.saved;
    }
    if (scroll) {
      ui::ScrollPosition p;
      if (const auto* now = world.get<ui::ScrollPosition>(list.entity)) p = *now;
      p.offset.y = *scroll;
      world.insert(list.entity, p);
      redraw = true;
    }
    if (!(next == list.state)) world.insert(list.entity, next);

    const ListLook look = list_look(followed ? &followed->area : nullptr);
    // Compared before the node is written, so a look that already fits causes no write and no
    // redraw.
    if (auto node = world.get_mut<ui::Node>(list.entity)) {
      const ui::Node& now = node->read();
      if (!(now.margin == look.margin) || !(now.padding == look.padding) ||
          !(now.row_gap == look.row_gap)) {
        ui::Node& n = node->get();
        n.margin = look.margin;
        n.padding = look.padding;
        n.row_gap = look.row_gap;
        redraw = true;
      }
    }
    std::vector<std::pair<ecs::Entity, std::size_t>> thumbs;
    for (const auto& [e, thumb] : world.query<ecs::Entity, const navigator::Thumb>())
      if (world.parent(e) == list.entity) thumbs.emplace_back(e, thumb.index);
    for (const auto& [e, slide] : thumbs) {
      const ui::Val height = thumb_height(
          followed.has_value(), slide,
          followed ? std::span<const Section>(followed->sections) : std::span<const Section>());
      auto node = world.get_mut<ui::Node>(e);
      if (!node) continue;
      const ui::Node& now = node->read();
      if (now.height == height && now.padding.top == look.thumb_padding_top) continue;
      ui::Node& n = node->get();
      n.height = height;
      n.padding.top = look.thumb_padding_top;
      redraw = true;
    }
  }
  if (redraw) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::editor::alignment
