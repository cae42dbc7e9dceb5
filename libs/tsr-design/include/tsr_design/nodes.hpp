// The two node builders every panel, sheet and form assembles from: a child
// node under a parent, and a text node in a token colour that lets the
// pointer through.
#pragma once

#include <string>
#include <utility>

#include "ecs/ecs.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_design::nodes {

// A node made a child of `parent` (a root when `parent` is null).
inline ecs::Entity node(ecs::World& world, ecs::Entity parent, ui::Node n) {
  const ecs::Entity e = world.spawn(std::move(n));
  if (!parent.is_null()) world.set_parent(e, parent);
  return e;
}

enum class Wrap : bool { Yes, No };

// A text node in a token colour that neither blocks the pointer nor takes
// hover, so clicks reach the node beneath.
inline ecs::Entity text(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font,
                        tokens::Tok fg, Wrap wrap, ui::Node n = {}) {
  const ecs::Entity e = node(world, parent, std::move(n));
  tokens::text(std::move(content), std::move(font), tokens::tok(fg, false)).insert_into(world, e);
  if (wrap == Wrap::No) (*world.get_mut<ui::TextLayout>(e))->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{fg});
  world.insert(e, ui::Pickable::ignore());
  return e;
}

}  // namespace tsr_design::nodes
