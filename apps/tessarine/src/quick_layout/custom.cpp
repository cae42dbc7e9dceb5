// The region editor: the gallery's second face, where each element of the
// slide is a block the user drags, or clicks and then places, into one of
// the four regions of a two-column slide.
#include <algorithm>
#include <cmath>
#include <string>

#include "../lighttable/nodes.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/quick_layout/quick_layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_model/resolve.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tessarine::quick_layout::custom {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using layout::nodes::child;
using tokens::Tok;
using tsr_model::props::Target;

namespace {

// The return after the switch serves a value outside the enum and gives the left column, the same
// default draft() uses.
std::string_view title(Region region) {
  switch (region) {
    case Region::Above: return "Full width above";
    case Region::Left: return "Left column";
    case Region::Right: return "Right column";
    case Region::Below: return "Full width below";
  }
  return "Left column";
}

// The block the dragged node belongs to: the press lands on the block
// button's label as often as on the button itself.
const Block* dragged_block(const ecs::World& world, ecs::Entity dragged) {
  // Climbs from the dragged node through its parents and stops at the first Block. From a label it
  // takes one step up to the button; a node outside any block reaches the top and gives null.
  for (ecs::Entity e = dragged; world.is_alive(e);) {
    if (const auto* block = world.get<Block>(e)) return block;
    const auto* parent = world.get<ecs::ChildOf>(e);
    if (parent == nullptr) break;
    e = parent->parent;
  }
  return nullptr;
}

bool listed(const std::vector<const tsr_model::deck::Element*>& list, std::uint64_t id) {
  return std::ranges::any_of(list, [&](const auto* e) { return e->id == id; });
}

ecs::Entity row(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.column_gap = ui::Val::px(4);
  return child(world, parent, n);
}

}  // namespace

// Puts every item in the left column, in the order given, so the user starts with a complete plan
// and moves blocks from there.
Plan draft(const std::vector<Item>& items) {
  Plan plan;
  for (const Item& item : items) plan.emplace_back(item.id, Region::Left);
  return plan;
}

// Chooses the plan the editor opens with: the first choice's plan, or the all-left draft when
// there are no choices. On a slide already in two columns, the entries keep their order but take
// the regions the slide has now.
Plan start(const std::vector<Choice>& choices, const std::vector<Item>& items, const tsr_model::deck::Slide& slide,
           const tsr_model::props::Props& store) {
  Plan plan = choices.empty() ? draft(items) : choices.front().plan;
  const auto alignment = tsr_model::resolve::effective(store, Target::slide(slide.key), "alignment", "slide").value;
  const auto text = alignment ? alignment->as_str() : std::nullopt;
  if (!text || *text != "two_column") return plan;
  // The slide is laid out in two columns already: the draft starts from it.
  const auto regions = tsr_model::deck::column_regions(slide, store);
  // The order of the tests sets the precedence: a full-width region wins over a stored column, and
  // a stored column wins over the position in the list.
  for (auto& [id, region] : plan) {
    if (listed(regions.first, id)) {
      region = Region::Above;
    } else if (listed(regions.third, id)) {
      region = Region::Below;
    } else if (const auto stored = store.get(Target::element(id), "column"); stored && stored->as_f64()) {
      // Fractions are cut off and negatives raised to 0, so 0.9 and -2 mean left, while 1.7 and 3
      // mean right.
      const double column = std::max(std::trunc(*stored->as_f64()), 0.0);
      region = column != 0 ? Region::Right : Region::Left;
    } else {
      const auto at = std::ranges::find_if(regions.second, [&](const auto* e) { return e->id == id; });
      // Without a stored column the elements alternate: index 0 goes left, 1 right, 2 left. The
      // index counts the whole middle list, including elements with a column of their own. An id
      // not found there goes left.
      const bool odd = at != regions.second.end() && (at - regions.second.begin()) % 2 == 1;
      region = odd ? Region::Right : Region::Left;
    }
  }
  return plan;
}

// A press sends an Edit message with the context and the action; nothing in the plan is changed
// here.
ecs::Entity button(ecs::World& world, ecs::Entity parent, const Context& context, Action action,
                   std::string_view label) {
  return buttons::spawn_message_button(world, parent, Edit{context, std::move(action)}, label,
                                       buttons::ButtonStyle::Outlined());
}

// Builds one box that accepts blocks, titled and filled with those the draft puts there. Drops and
// clicks both end in the same Place action.
ecs::Entity region(ecs::World& world, ecs::Entity parent, Region region, const Context& context,
                   const state::Studio& studio, const Plan& draft, std::optional<std::uint64_t> picked) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.padding = ui::UiRect::all(ui::Val::px(4));
  n.border = ui::UiRect::all(ui::Val::px(1));
  // Lets the two boxes in the column row shrink below the width of a long block name.
  n.min_width = ui::Val::zero();
  n.flex_grow = 1;
  n.row_gap = ui::Val::px(2);
  const ecs::Entity box = child(world, parent, n);
  world.insert(box, tokens::Bg{Tok(5)});
  world.insert(box, tokens::BorderTok{Tok(12)});
  // The context and the region are captured by value, because the observer runs long after this
  // call has returned.
  world.observe(box, [context, region](ecs::Trigger<ui::Pointer<ui::DragDrop>>& t, ecs::World& w) {
    const auto* block = dragged_block(w, t->event.dropped);
    // Something dropped that isn't a block is left to travel on; propagation stops only once the
    // drop is accepted.
    if (block == nullptr) return;
    t.propagate(false);
    w.write_message(Edit{context, actions::Place{block->id, region}});
  });
  // The click observer exists only while a block is picked, so a click on a box without a pick
  // sends no Place.
  if (picked)
    world.observe(box, [context, region, id = *picked](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
      t.propagate(false);
      w.write_message(Edit{context, actions::Place{id, region}});
    });

  (void)lighttable::nodes::text_node(world, box, tsr_design::tokens::ty::small(), Tok(15), std::string(title(region)));
  for (const auto& [id, in] : draft) {
    if (in != region) continue;
    const auto* element = studio->slide_element(id);
    // The draft may still name an element that the slide no longer has; it gets no button.
    if (element == nullptr) continue;
    const ecs::Entity b = button(world, box, context, actions::Pick{id}, element->name(studio->props));
    // The marker dragged_block searches for, and the source of the id sent when the block is
    // dropped.
    world.insert(b, Block{id});
    world.insert(b, tokens::Selected{picked == id});
    world.insert(b, tokens::SelectedBg{Tok(24)});
  }
  return box;
}

// The boxes are laid out like the slide they describe: one across the top, the two columns in a
// row, one across the bottom, then the buttons.
void editor(ecs::World& world, ecs::Entity parent, const Context& context, const state::Studio& studio,
            const Plan& draft, std::optional<std::uint64_t> picked) {
  (void)lighttable::nodes::text_node(world, parent, tsr_design::tokens::ty::small(), Tok(15),
                                     "Drag blocks into regions, or click a block and its destination.");
  (void)region(world, parent, Region::Above, context, studio, draft, picked);
  const ecs::Entity columns = row(world, parent);
  (void)region(world, columns, Region::Left, context, studio, draft, picked);
  (void)region(world, columns, Region::Right, context, studio, draft, picked);
  (void)region(world, parent, Region::Below, context, studio, draft, picked);
  // Apply carries the draft that the boxes above were built from, so what is applied is the
  // arrangement on screen.
  const ecs::Entity actions_row = row(world, parent);
  (void)button(world, actions_row, context, actions::Apply{draft}, "Apply layout");
  (void)button(world, actions_row, context, actions::Close{}, "Cancel");
}

}  // namespace tessarine::quick_layout::custom
