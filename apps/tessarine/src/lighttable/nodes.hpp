// The light table's sheet and cells build their labels alike.
#pragma once

#include <string>
#include <utility>

#include "ecs/ecs.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::lighttable::nodes {

// One line of text in the token colour `fg`, not wrapped, taking no pointer.
inline ecs::Entity text_node(ecs::World& world, ecs::Entity parent, ui::TextFont font,
                             tsr_design::tokens::Tok fg, std::string text = {}) {
  namespace tokens = tsr_design::tokens;
  const ecs::Entity e = layout::nodes::child(world, parent, ui::Node{});
  tokens::text(std::move(text), std::move(font), tokens::tok(fg, false)).insert_into(world, e);
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{fg});
  world.insert(e, ui::Pickable::ignore());
  return e;
}

}  // namespace tessarine::lighttable::nodes
