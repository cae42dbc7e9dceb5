#include "tessarine/editor/link.hpp"

#include <ostream>

#include "tsr_design/action.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"

namespace tessarine::editor::link {

std::ostream& operator<<(std::ostream& os, LinkEdit edit) {
  switch (edit) {
    case LinkEdit::Apply:
      return os << "Apply";
    case LinkEdit::Remove:
      return os << "Remove";
    case LinkEdit::Cancel:
      break;
  }
  return os << "Cancel";
}

std::optional<LinkEdit> field_key(std::string_view logical_key, bool pressed, bool composing) {
  if (!pressed || composing) return std::nullopt;
  if (logical_key == "Enter") return LinkEdit::Apply;
  if (logical_key == "Escape") return LinkEdit::Cancel;
  return std::nullopt;
}

namespace {

bool is_link(const tsr_blocks::Span& span) { return span.style.tag == tsr_blocks::Style::Link; }

}  // namespace

std::string covering_url(const tsr_blocks::Editor& editor) {
  const auto selection = editor.selection();
  if (!selection) return {};
  const auto [start, end] = *selection;
  if (start.block != end.block || start.block >= editor.blocks().size()) return {};
  for (const auto& span : editor.blocks()[start.block].spans) {
    if (is_link(span) && span.range.start <= start.offset && span.range.end >= end.offset)
      return span.style.url;
  }
  return {};
}

bool overlaps_link(const tsr_blocks::Editor& editor) {
  const auto selection = editor.selection();
  if (!selection) return false;
  const auto [start, end] = *selection;
  const auto& blocks = editor.blocks();
  for (std::size_t i = start.block; i <= end.block && i < blocks.size(); ++i) {
    const std::size_t from = i == start.block ? start.offset : 0;
    const std::size_t to = i == end.block ? end.offset : blocks[i].text.size();
    for (const auto& span : blocks[i].spans) {
      if (is_link(span) && span.range.start < to && from < span.range.end) return true;
    }
  }
  return false;
}

std::optional<std::string> applied_url(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using tsr_design::form::spec::ButtonStyle;

// Enter and Escape end the edit here, so the block editor never sees them.
void on_field_key(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& t, ecs::World& world) {
  const window::KeyboardInput& key = t->input;
  const auto* field = world.get<ui::EditableText>(t.target());
  const bool composing = field && !field->preedit.empty();
  const std::string_view name = key.logical_key.kind == window::Key::Kind::Named
                                    ? std::string_view(key.logical_key.value)
                                    : "";
  const auto edit = field_key(name, key.state == window::ButtonState::Pressed, composing);
  if (!edit) return;
  t.propagate(false);
  tsr_design::action::Action::message(*edit).payload()->send(world);
}

ecs::Entity child(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity e = world.spawn();
  world.set_parent(e, parent);
  return e;
}

}  // namespace

ecs::Entity mount(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity row = world.spawn();
  if (!parent.is_null()) world.set_parent(row, parent);
  ui::Node node;
  node.display = ui::Display::None;
  node.flex_direction = ui::FlexDirection::Row;
  node.align_items = ui::Align::Center;
  node.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(4), ui::Val::px(4)};
  node.column_gap = ui::Val::px(4);
  node.border = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::zero(), ui::Val::px(1)};
  world.insert(row, std::move(node));
  world.insert(row, tokens::Bg{3});
  world.insert(row, tokens::BorderTok{11});

  const ecs::Entity label = child(world, row);
  tokens::text("URL", tokens::ty::small(), tokens::tok(15, false)).insert_into(world, label);
  world.insert(label, tokens::Fg{15});

  const ecs::Entity box = child(world, row);
  ui::Node box_node;
  box_node.flex_grow = 1;
  box_node.height = ui::Val::px(24);
  box_node.min_width = ui::Val::px(12);
  box_node.padding = ui::UiRect{ui::Val::px(6), ui::Val::px(6), ui::Val::zero(), ui::Val::zero()};
  box_node.align_items = ui::Align::Center;
  box_node.overflow = ui::Overflow{ui::OverflowAxis::Clip, ui::OverflowAxis::Clip};
  world.insert(box, std::move(box_node));
  world.insert(box, ui::BorderRadius::px(6));
  world.insert(box, tokens::Bg{5});

  const ecs::Entity field = child(world, box);
  ui::Node field_node;
  field_node.flex_grow = 1;
  world.insert(field, std::move(field_node));
  tokens::text("", tokens::ty::body(), tokens::tok(14, false)).insert_into(world, field);
  (*world.get_mut<ui::TextLayout>(field))->linebreak = ui::LineBreak::NoWrap;
  world.insert(field, tokens::Fg{14});
  world.insert(field, ui::EditableText{});
  world.observe(field, on_field_key);
  // An empty field has no height of its own: a press anywhere on its box
  // focuses it.
  world.observe(box, [field](ecs::Trigger<ui::AcquireFocus>& t, ecs::World& w) {
    t.propagate(false);
    w.init_resource<ui::InputFocus>().set(field);
  });

  const ecs::Entity remove =
      buttons::spawn_message_button(world, row, LinkEdit::Remove, "Remove", ButtonStyle::Plain());
  buttons::spawn_message_button(world, row, LinkEdit::Cancel, "Cancel", ButtonStyle::Plain());
  buttons::spawn_message_button(world, row, LinkEdit::Apply, "Apply", ButtonStyle::Filled());
  world.insert(row, LinkBar{field, remove});
  return row;
}

}  // namespace tessarine::editor::link
