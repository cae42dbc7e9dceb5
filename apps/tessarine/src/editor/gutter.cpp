// The gutter left of the text column: a bar beside the blocks of the
// caret's slide, and for the block under the pointer an add button (a new
// paragraph after it) and a grip (drag the block elsewhere). The nodes are
// made once per view and then moved and recoloured in place.
#include <algorithm>
#include <array>

#include "tessarine/editor/input.hpp"
#include "tessarine/editor/view.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tessarine::editor::render {

namespace {

namespace doc = tsr_document_session::document;

constexpr float kButtonRadius = 4;
constexpr float kBarWidth = 3;
constexpr float kBarRadius = 2;
constexpr float kBarInset = 6;  // from the gutter's left edge
constexpr std::int32_t kGutterZ = 2;

// Position, size and corner radius of one piece, relative to its button's top left corner.
struct Glyph {
  float left, top, width, height, radius;
};
// Both strokes share the centre (9, 10): the flat one from 4.5 + 9 / 2 and 9.25 + 1.5 / 2, the
// upright one from 8.25 + 1.5 / 2 and 5.5 + 9 / 2.
constexpr std::array<Glyph, 2> kPlus{
    {{4.5f, 9.25f, 9, 1.5f, 0.75f}, {8.25f, 5.5f, 1.5f, 9, 0.75f}}};
// Two columns of three dots, made column by column.
constexpr std::array<Glyph, 6> kGrip{{{5.75f, 4.75f, 2, 2, 1},
                                      {5.75f, 8.75f, 2, 2, 1},
                                      {5.75f, 12.75f, 2, 2, 1},
                                      {10.25f, 4.75f, 2, 2, 1},
                                      {10.25f, 8.75f, 2, 2, 1},
                                      {10.25f, 12.75f, 2, 2, 1}}};

ui::Node absolute(float left, float top, float width, float height, bool shown) {
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.display = shown ? ui::Display::Flex : ui::Display::None;
  node.left = ui::Val::px(left);
  node.top = ui::Val::px(top);
  node.width = ui::Val::px(width);
  node.height = ui::Val::px(height);
  return node;
}

ecs::Entity spawn_part(ecs::World& world, GutterPart part, ui::Node node, float radius,
                       ui::Color color, bool top_level) {
  // The parts ignore picking, so they do not take the pointer from what lies under them; hovering
  // is worked out from coordinates in gutter instead. Pieces inside a button get no z-index of
  // their own.
  const ecs::Entity e = world.spawn(GutterNode{part}, std::move(node), ui::BackgroundColor{color},
                                    ui::BorderRadius::px(radius), ui::Pickable::ignore());
  if (top_level) world.insert(e, ui::ZIndex{kGutterZ});
  return e;
}

// The bar and both buttons start hidden and clear, and the redraw request brings another frame in
// which gutter places them.
void create(ecs::World& world, ecs::Entity root, const tsr_editor_ui::style::EditorStyle& style) {
  const ui::Color clear = ui::Color::srgba(0, 0, 0, 0);
  const ecs::Entity bar =
      spawn_part(world, GutterPart::SlideMark, absolute(0, 0, 0, 0, false), 0, clear, true);
  const auto button = [&](GutterPart part, std::span<const Glyph> glyphs, GutterPart piece) {
    const ecs::Entity b =
        spawn_part(world, part, absolute(0, 0, kGutterButtonSize.x, kGutterButtonSize.y, false),
                   kButtonRadius, clear, true);
    for (const Glyph& g : glyphs) {
      const ecs::Entity p =
          spawn_part(world, piece, absolute(g.left, g.top, g.width, g.height, true), g.radius,
                     style.faint, false);
      world.set_parent(p, b);
    }
    return b;
  };
  const ecs::Entity add = button(GutterPart::AddButton, kPlus, GutterPart::AddStroke);
  const ecs::Entity grip = button(GutterPart::GripButton, kGrip, GutterPart::GripDot);
  for (ecs::Entity e : {bar, add, grip}) world.set_parent(e, root);
  world.write_message(ecs::RequestRedraw{});
}

// Writes the five geometry fields only when one differs.
void place(ecs::World& world, ecs::Entity e, const ui::Node& target) {
  const auto* now = world.get<ui::Node>(e);
  if (now && now->display == target.display && now->left == target.left && now->top == target.top &&
      now->width == target.width && now->height == target.height)
    return;
  // Starting from the current node keeps its other layout settings, which a fresh node from
  // absolute would reset to defaults.
  ui::Node next = now ? *now : target;
  next.position_type = ui::PositionType::Absolute;
  next.display = target.display;
  next.left = target.left;
  next.top = target.top;
  next.width = target.width;
  next.height = target.height;
  world.insert(e, std::move(next));
}

void paint(ecs::World& world, ecs::Entity e, ui::Color color) {
  const ui::BackgroundColor background{color};
  if (const auto* now = world.get<ui::BackgroundColor>(e); !now || !(*now == background))
    world.insert(e, background);
}

}  // namespace

GutterButtons gutter_buttons(const View& view, const tsr_editor_ui::style::EditorStyle& style,
                             const tsr_blocks::Block& block, std::size_t index,
                             std::size_t block_count) {
  // An index outside the cached levels or heights falls back to level 0 and top 0, so a block
  // added since they were measured still gets a position.
  const std::uint8_t level = index < view.list_levels.size() ? view.list_levels[index] : 0;
  const float top = index < view.heights.len() ? view.heights.top(index) : 0.0f;
  const auto box = tsr_editor_ui::render::block_box(block, level, top == 0,
                                                    index + 1 == block_count, style, view.width);
  const float x = style.column(view.width).first;
  const float y = top - view.scroll + box.first_line();
  // Both corners hang off the text column: with the column at x 100 they lie at 58 and 78. With
  // top 200, scroll 50 and a first line at 14, y is 164 and the corner 154, so the plus, centred
  // 10 down in its button, meets the first line.
  return {{x - 42, y - 10}, {x - 22, y - 10}};
}

// Works out, for each view, the block whose buttons show and the extent of the slide bar, then
// moves and colours that view's nodes to match. Without exactly the window state cursor_of reports
// as one_window, nothing is touched.
void gutter(ecs::World& world) {
  bool one_window = false;
  const auto cursor = input::cursor_of(world, one_window);
  if (!one_window) return;
  const auto* style_res = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  const tsr_editor_ui::style::EditorStyle style =
      style_res ? *style_res : tsr_editor_ui::style::EditorStyle{};

  std::vector<std::pair<ecs::Entity, GutterPart>> parts;
  for (auto [e, part] : world.query<ecs::Entity, const GutterNode>())
    parts.emplace_back(e, part.part);

  std::vector<ecs::Entity> views;
  // Views that hold a draft get no gutter.
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>())
    if (!world.has<stage_text::Draft>(e)) views.push_back(e);
  for (ecs::Entity v : views) {
    const auto* of = world.get<ViewDocument>(v);
    const auto* document =
        of && world.is_alive(of->document) ? world.get<doc::EditorDocument>(of->document) : nullptr;
    if (!document) continue;
    const tsr_blocks::Editor& editor = document->editor;
    const ecs::Entity root = world.get<View>(v)->root;
    std::vector<std::pair<ecs::Entity, GutterPart>> mine;
    for (const auto& [e, part] : parts)
      if (input::under(world, e, root)) mine.emplace_back(e, part);
    if (mine.empty()) {
      create(world, root, style);
      // The parts list was taken before these nodes existed, so they are filled in on the next
      // run.
      continue;
    }
    const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
    if (!host) continue;
    const ui::Rect rect{{host->min_x, host->min_y}, {host->max_x, host->max_y}};
    const auto* menu = world.get<tsr_editor_ui::slash::SlashMenu>(v);
    View& view = world.get_mut<View>(v)->get();

    // The block whose buttons show.
    const bool over = cursor && rect.contains(cursor->at) &&
                      !(menu && menu->is_active() && menu->contains(cursor->at.x, cursor->at.y));
    // A block being dragged by its grip keeps the buttons wherever the pointer goes. Otherwise the
    // hovered block is used, except while selecting text or dragging the scrollbar.
    std::optional<std::size_t> block = view.grip_block;
    if (over && !block && !view.pointer_selecting && !view.scrollbar.dragging() &&
        view.heights.len() > 0) {
      // The pointer is turned into a document position: at y 180 in a view starting at 100 and
      // scrolled by 300, it is 380. A miss leaves no block.
      const auto [hit, index] = view.heights.block_at(cursor->at.y - rect.min.y + view.scroll);
      if (hit) block = index;
    }
    if (block != view.gutter_block) {
      view.gutter_block = block;
      world.write_message(ecs::RequestRedraw{});
    }

    // The buttons beside it.
    const std::size_t count = editor.blocks().size();
    std::optional<GutterButtons> buttons;
    // The index is checked against the current block count, because a grip block remembered from
    // earlier may lie past the end after a deletion.
    if (block && !view.one_block && *block < count)
      buttons = gutter_buttons(view, style, editor.blocks()[*block], *block, count);
    const auto hovered = [&](ui::Vec2 corner) {
      if (!over) return false;
      const ui::Vec2 p = cursor->at - rect.min;
      return p.x >= corner.x && p.y >= corner.y && p.x <= corner.x + kGutterButtonSize.x &&
             p.y <= corner.y + kGutterButtonSize.y;
    };
    const bool add_active = buttons && hovered(buttons->add);
    // The grip stays lit during a drag even when the pointer has left it.
    const bool grip_active = buttons && (hovered(buttons->grip) || view.grip_block);

    // The current slide's bar.
    std::optional<std::pair<float, float>> bar;
    const auto* decor = world.get<tsr_editor_ui::EditorDecor>(v);
    if (decor && decor->slide) {
      // The slide's range may be older than the document, so both ends are cut to the block count,
      // and an empty range gives no bar.
      const std::size_t start = std::min(decor->slide->start, count);
      const std::size_t end = std::min(decor->slide->end, count);
      if (start < end && end <= view.heights.len()) {
        // The bar is cut to the visible part: a slide from 40 to 900, scrolled by 100 in a view
        // 600 high, runs from 0 to 600. A slide wholly out of sight ends with bottom at or above
        // top and gets none.
        const float top = std::max(view.heights.top(start) - view.scroll, 0.0f);
        const float bottom = std::min(view.heights.top(end) - view.scroll, rect.height());
        if (bottom > top) bar = {top, bottom};
      }
    }
    // The column's left edge minus the left margin is the gutter's edge, from which the inset is
    // counted.
    const float bar_left = style.column(view.width).first - style.margin_left + kBarInset;
    const ui::Color clear = ui::Color::srgba(0, 0, 0, 0);
    for (const auto& [e, part] : mine) {
      switch (part) {
        case GutterPart::SlideMark: {
          place(world, e,
                bar ? absolute(bar_left, bar->first, kBarWidth, bar->second - bar->first, true)
                    : absolute(0, 0, 0, 0, false));
          const ui::BorderRadius corners = ui::BorderRadius::px(bar ? kBarRadius : 0);
          if (const auto* now = world.get<ui::BorderRadius>(e); !now || !(*now == corners))
            world.insert(e, corners);
          paint(world, e, bar ? style.accent : clear);
          break;
        }
        case GutterPart::AddButton:
        case GutterPart::GripButton: {
          const bool add = part == GutterPart::AddButton;
          // Without buttons the corner is a placeholder, as the node is hidden by the last
          // argument below.
          const ui::Vec2 at = buttons ? (add ? buttons->add : buttons->grip) : ui::Vec2{};
          place(
              world, e,
              absolute(at.x, at.y, kGutterButtonSize.x, kGutterButtonSize.y, buttons.has_value()));
          paint(world, e, (add ? add_active : grip_active) ? style.tone_6 : clear);
          break;
        }
        case GutterPart::AddStroke:
          // The strokes follow the state of the button around them, so background and glyph change
          // together.
          paint(world, e, add_active ? style.text : style.faint);
          break;
        case GutterPart::GripDot:
          paint(world, e, grip_active ? style.text : style.faint);
          break;
      }
    }
  }
}

}  // namespace tessarine::editor::render
