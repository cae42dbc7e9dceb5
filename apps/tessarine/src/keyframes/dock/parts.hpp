// The node builders and small readers the dock's tabs share.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "tessarine/keyframes/commands.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::keyframes::dock::parts {

// One line of token text.
inline ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string text, ui::TextFont font,
                             tsr_design::tokens::Tok fg, ui::Node node = {}) {
  namespace tokens = tsr_design::tokens;
  const ecs::Entity e = layout::nodes::child(world, parent, std::move(node));
  tokens::text(std::move(text), std::move(font), tokens::tok(fg, false)).insert_into(world, e);
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{fg});
  return e;
}

// A named icon that lets the pointer through; an unknown name draws nothing.
inline void icon(ecs::World& world, ecs::Entity parent, std::string_view name, tsr_design::tokens::Tok colour,
                 float size) {
  if (const auto i = tsr_design::icons::Icon::from_name(name)) {
    const ecs::Entity e = tsr_design::icons::spawn_icon(world, parent, *i, colour, size);
    world.insert(e, ui::Pickable::ignore());
  }
}

// A key on the Curves plot carries its value and the value per pixel, so a
// vertical drag edits the value; a chip on the Keys tab has none.
struct KeyValue {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::curves::KeyValue";
  double value = 0;
  float per_px = 0;
};

// A press on a key (a chip or a plotted point) starts its gesture.
void on_key_press(ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& world);

inline void write(ecs::World& world, commands::KeyframeCommand command) {
  if (auto* queue = world.messages<commands::KeyframeCommand>()) queue->write(std::move(command));
}

// The active document's studio, if any.
inline const state::Studio* front(const ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  return entity ? world.get<state::Studio>(*entity) : nullptr;
}

}  // namespace tessarine::keyframes::dock::parts
