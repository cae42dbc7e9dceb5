// The shell's building blocks: a fixed gap, a flexible spacer, a thin
// divider line, a label the chrome keeps up to date, an icon button that
// sends a command, a small pill button and the header row of a pane. The
// toolbar, the status bar, the stage's pills and the side panels all build
// from them, so the chrome has one look. Each builder spawns under the
// given parent at once.
#pragma once

#include <string_view>

#include "ecs/ecs.hpp"
#include "tessarine/layout.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/text.hpp"

namespace tessarine::layout {

// An empty node of this width that does not shrink and ignores the pointer.
void gap(ecs::World& world, ecs::Entity parent, float width);
// An empty node that takes up the free room of a row.
void spacer(ecs::World& world, ecs::Entity parent);
// A vertical line 1 wide and `height` high with `margin` on both sides,
// token 11.
void separator(ecs::World& world, ecs::Entity parent, float height, float margin);
// An empty one-line text in the font and colour, tagged with its kind; the
// chrome update writes its text.
ecs::Entity label(ecs::World& world, ecs::Entity parent, Lbl kind, ui::TextFont font,
                  tsr_design::tokens::Tok fg);
// A square icon button of `width` labelled "icon:{icon} {caption}" that
// sends the command unless disabled.
ecs::Entity icon_btn(ecs::World& world, ecs::Entity parent, const Command& command,
                     std::string_view icon, std::string_view caption, float width);
// A 20-px rounded text button that carries a button role and sends the
// command on click unless disabled; the click never reaches its parent.
ecs::Entity pill_button(ecs::World& world, ecs::Entity parent, Btn role, const Command& command,
                        std::string_view caption, std::string_view tooltip);

// The header row of a pane or sheet: 40 high, the paddings left and right,
// a bottom border (token 11), the background given.
struct PaneHeader {
  tsr_design::tokens::Bg bg;
  float left = 0, right = 0;
  void insert_into(ecs::World& world, ecs::Entity e) const;
};
PaneHeader pane_header(tsr_design::tokens::Bg bg, float left, float right);

}  // namespace tessarine::layout
