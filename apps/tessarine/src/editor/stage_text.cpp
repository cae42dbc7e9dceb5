#include "tessarine/editor/stage_text.hpp"

#include <algorithm>
#include <limits>
#include <ostream>

#include "tessarine/editor/inline_format.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "window/window.hpp"

namespace tessarine::editor::stage_text {

std::ostream& operator<<(std::ostream& os, Finish finish) {
  return os << (finish == Finish::Apply ? "Apply" : "Cancel");
}

namespace {

const char* style_name(tsr_blocks::Style::Tag tag) {
  switch (tag) {
    case tsr_blocks::Style::Bold:
      return "Bold";
    case tsr_blocks::Style::Italic:
      return "Italic";
    case tsr_blocks::Style::Underline:
      return "Underline";
    case tsr_blocks::Style::Link:
      return "Link";
    default:
      return "Style";
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Edit& edit) {
  if (const auto* style = std::get_if<tsr_blocks::Style>(&edit.value))
    return os << "Style(" << style_name(style->tag) << ")";
  return os << "Finish(" << std::get<Finish>(edit.value) << ")";
}

std::string tooltip(const StyleButton& button, bool macos) {
  return std::string(button.name) + " selection|" + (macos ? "\u2318" : "Ctrl+") + button.label;
}

bool covers_selection(const tsr_blocks::Editor& draft, const tsr_blocks::Style& style) {
  const auto selection = draft.selection();
  if (!selection) return false;
  const auto [start, end] = *selection;
  if (start.block != end.block || start.block >= draft.blocks().size()) return false;
  for (const auto& span : draft.blocks()[start.block].spans) {
    if (span.style == style && span.range.start <= start.offset && span.range.end >= end.offset)
      return true;
  }
  return false;
}

bool pressed_outside(std::optional<std::pair<float, float>> press, std::optional<Rect> panel) {
  if (!press || !panel) return false;
  const auto [x, y] = *press;
  return x < panel->x0 || y < panel->y0 || x > panel->x1 || y > panel->y1;
}

ecs::Entity spawn_header(ecs::World& world, ecs::Entity panel, std::uint8_t kind, bool macos) {
  namespace tokens = tsr_design::tokens;
  namespace buttons = tsr_design::form::controls::buttons;
  using tsr_design::form::spec::ButtonStyle;
  const bool text_draft = kind == kTextDraft;
  const ecs::Entity bar = world.spawn();
  world.set_parent(bar, panel);
  ui::Node node;
  node.min_height = ui::Val::px(39);
  node.padding = ui::UiRect{ui::Val::px(7), ui::Val::px(7), ui::Val::px(5), ui::Val::px(5)};
  node.border = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::zero(), ui::Val::px(1)};
  node.row_gap = ui::Val::px(3);
  node.column_gap = ui::Val::px(5);
  node.flex_wrap = ui::FlexWrap::Wrap;
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::SpaceBetween;
  node.flex_shrink = 0;
  world.insert(bar, std::move(node));
  world.insert(bar, tokens::BorderTok{11});

  const ecs::Entity lead = world.spawn();
  world.set_parent(lead, bar);
  if (text_draft) {
    ui::Node group;
    group.column_gap = ui::Val::px(2);
    group.flex_shrink = 0;
    group.align_items = ui::Align::Center;
    world.insert(lead, std::move(group));
    for (const StyleButton& style : kStyleButtons) {
      const tsr_blocks::Style value{style.style};
      const ecs::Entity b = buttons::spawn_message_button(world, lead, Edit::style(value),
                                                          style.label, ButtonStyle::Plain());
      world.insert(b, FormatButton{value});
      world.insert(b, tokens::Disabled{true});
      world.insert(b, tsr_design::tooltip::Tooltip::parse(tooltip(style, macos)));
    }
    inline_format::spawn_controls(world, lead, true);
  } else {
    tokens::text("Add comment", tokens::ty::strong(), tokens::tok(14, false))
        .insert_into(world, lead);
    world.insert(lead, tokens::Fg{14});
  }

  const ecs::Entity finish = world.spawn();
  world.set_parent(finish, bar);
  ui::Node group;
  group.margin.left = ui::Val::auto_();
  group.column_gap = ui::Val::px(3);
  group.flex_shrink = 0;
  group.align_items = ui::Align::Center;
  world.insert(finish, std::move(group));
  buttons::spawn_message_button(world, finish, Edit::finish(Finish::Cancel), "Cancel",
                                ButtonStyle::Plain());
  buttons::spawn_message_button(world, finish, Edit::finish(Finish::Apply),
                                text_draft ? "Apply" : "Save", ButtonStyle::Filled());
  return bar;
}

bool opens_draft(const tsr_blocks::Block& block) {
  const auto tag = block.kind.tag;
  return (tag == tsr_blocks::BlockKind::Paragraph || tag == tsr_blocks::BlockKind::Heading) &&
         block.embeds.empty();
}

std::optional<Rect> panel_rect(std::span<const Point, 4> corners, Rect area, Rect slide) {
  constexpr float kMargin = 8;
  const float scale = (slide.x1 - slide.x0) / 1920.0f;
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
  float x1 = -x0, y1 = -x0;
  for (const Point& c : corners) {
    const float x = slide.x0 + c.x * scale, y = slide.y0 + c.y * scale;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  const float w = std::min(std::clamp(x1 - x0, 290.0f, 560.0f), area.x1 - area.x0 - 2 * kMargin);
  const float h =
      std::min(std::clamp(y1 - y0 + 48.0f, 145.0f, 310.0f), area.y1 - area.y0 - 2 * kMargin);
  if (!(w >= 212.0f) || !(h >= 90.0f)) return std::nullopt;
  // Raised into the area first, then lowered, so a panel wider than the
  // room left of it keeps the area's right margin.
  const float left = std::min(std::max(x0, area.x0 + kMargin), area.x1 - w - kMargin);
  const float top = std::min(std::max(y0, area.y0 + kMargin), area.y1 - h - kMargin);
  return Rect{left, top, left + w, top + h};
}

std::optional<Rect> panel_rect(const ecs::World& world, ecs::Entity panel) {
  const auto* node = world.get<ui::ComputedNode>(panel);
  const auto* at = world.get<ui::UiGlobalTransform>(panel);
  if (!node || !at || node->size.x <= 0 || node->size.y <= 0) return std::nullopt;
  const float k = node->inverse_scale_factor;
  const ui::Vec2 centre = at->translation();
  return Rect{(centre.x - node->size.x / 2) * k, (centre.y - node->size.y / 2) * k,
              (centre.x + node->size.x / 2) * k, (centre.y + node->size.y / 2) * k};
}

std::optional<std::pair<float, float>> frame_press(
    ecs::World& world, ecs::MessageCursor<window::MouseButtonInput>& cursor) {
  auto* presses = world.messages<window::MouseButtonInput>();
  if (!presses) return std::nullopt;
  std::optional<ecs::Entity> pressed;
  cursor.read(*presses, [&](const window::MouseButtonInput& e) {
    if (e.state != window::ButtonState::Pressed) return;
    if (e.button == window::MouseButton::Left || e.button == window::MouseButton::Right)
      pressed = e.window;
  });
  if (!pressed) return std::nullopt;
  const auto* win = world.get<window::Window>(*pressed);
  return win ? win->logical_cursor_position() : std::nullopt;
}

std::string comment_text(std::span<const tsr_blocks::Block> blocks) {
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out += '\n';
    out += blocks[i].text;
  }
  return out;
}

WriteBack write_back(tsr_blocks::Editor& document, const tsr_blocks::Block& copy,
                     const tsr_blocks::Block& edited) {
  const auto& blocks = document.blocks();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].id != copy.id || !(blocks[i] == copy)) continue;
    if (edited == copy) return WriteBack::Unchanged;
    if (document.undo_group_is_open()) document.end_undo_group();
    document.replace_block(i, edited, std::nullopt);
    return WriteBack::Written;
  }
  return WriteBack::SourceChanged;
}

}  // namespace tessarine::editor::stage_text
