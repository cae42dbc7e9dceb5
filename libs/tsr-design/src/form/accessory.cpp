/*
 * Builds the small diamond button of a form row, keeps it up to date and reports its clicks.
 * `spawn_accessory` nests a dot in a diamond in a button, and the inner two remember the button's
 * entity. `sync_accessories` looks up the value shown for each button's key, then passes the glyph
 * on to the diamond and dot through a map keyed by button. `Accessory::shared` merges the
 * accessories of several elements into one.
 */
#include "tsr_design/form/accessory.hpp"

#include <algorithm>
#include <unordered_map>

#include "form/build.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tsr_design::form::accessory {

using tokens::Tok;
using G = AccessoryGlyph;

// Absent and unavailable items are left out as long as a usable one remains. If all present items
// are unavailable the first of them is returned, and with none present the result is empty.
std::optional<Accessory> Accessory::shared(std::span<const std::optional<Accessory>> items) {
  std::vector<const Accessory*> usable;
  const Accessory* first_present = nullptr;
  for (const auto& a : items) {
    if (!a) continue;
    if (!first_present) first_present = &*a;
    if (a->glyph != G::Unavailable) usable.push_back(&*a);
  }
  if (usable.empty()) return first_present ? std::optional<Accessory>(*first_present) : std::nullopt;
  const auto all = [&](G g) { return std::ranges::all_of(usable, [g](const Accessory* a) { return a->glyph == g; }); };
  const auto some = [&](G g) { return std::ranges::any_of(usable, [g](const Accessory* a) { return a->glyph == g; }); };
  G glyph;
  // The order of the cases matters: Filled with Outlined gives Partial, Empty with Outlined gives
  // Outlined, and Empty throughout stays Empty.
  if (all(G::Filled)) glyph = G::Filled;
  else if (some(G::Filled) || some(G::Partial)) glyph = G::Partial;
  else if (all(usable.front()->glyph)) glyph = usable.front()->glyph;
  else glyph = G::Outlined;
  // A Partial glyph always takes the differing text, even when the texts themselves are equal.
  const bool same = glyph != G::Partial && std::ranges::all_of(usable, [&](const Accessory* a) {
                      return a->text == usable.front()->text;
                    });
  // The first usable item that brings its own text for this case supplies it; otherwise a suffix
  // is added, so "A" and "B" give "A (selected elements differ)".
  const auto differ = std::ranges::find_if(usable, [](const Accessory* a) { return a->differ_text.has_value(); });
  std::string text;
  if (differ != usable.end()) text = same ? usable.front()->text : *(*differ)->differ_text;
  else text = same ? usable.front()->text : usable.front()->text + " (selected elements differ)";
  Accessory out{std::move(text), usable.front()->differ_text, glyph};
  return out;
}

// The first token colours the diamond's background, the second its border.
std::pair<Tok, Tok> glyph_tokens(AccessoryGlyph glyph) {
  switch (glyph) {
    case G::Empty: return {Tok(63), Tok(16)};
    case G::Outlined: return {Tok(63), Tok(19)};
    case G::Filled: return {Tok(19), Tok(19)};
    case G::Partial: return {Tok(24), Tok(19)};
    case G::Unavailable: return {Tok(63), Tok(17)};
  }
  return {Tok(63), Tok(16)};
}

// The button starts hidden with a blank tooltip; `sync_accessories` shows it once the key's value
// has an accessory.
ecs::Entity spawn_accessory(ecs::World& world, ecs::Entity parent, const field::FieldId& key) {
  ui::Node b;
  b.width = ui::Val::px(18);
  b.height = ui::Val::px(18);
  b.display = ui::Display::None;
  b.flex_shrink = 0;
  b.align_items = ui::Align::Center;
  b.justify_content = ui::Align::Center;
  const ecs::Entity button = build::node(world, parent, b);
  world.insert(button, ui::BorderRadius::px(4));
  world.insert(button, tokens::Bg{63});
  world.insert(button, tokens::HoverBg{6});
  world.insert(button, tooltip::Tooltip::new_(""));
  world.insert(button, Bound{key});
  world.insert(button, RowAccessory{key});
  ui::Node d;
  d.width = ui::Val::px(8);
  d.height = ui::Val::px(8);
  d.border = ui::UiRect::all(ui::Val::px(1.5f));
  d.align_items = ui::Align::Center;
  d.justify_content = ui::Align::Center;
  const ecs::Entity diamond = build::node(world, button, d);
  // 0.785 radians are 45 degrees, which stand the square on its corner.
  world.insert(diamond, ui::UiTransform{{}, {1, 1}, 0.78539816f});
  world.insert(diamond, tokens::Bg{63});
  world.insert(diamond, tokens::BorderTok{16});
  // Diamond and dot are invisible to picking, so hover and clicks land on the button, which holds
  // the tooltip and the observer.
  world.insert(diamond, ui::Pickable::ignore());
  world.insert(diamond, AccessoryDiamond{button});
  ui::Node t;
  t.width = ui::Val::px(3);
  t.height = ui::Val::px(3);
  t.display = ui::Display::None;
  const ecs::Entity dot = build::node(world, diamond, t);
  world.insert(dot, tokens::Bg{19});
  world.insert(dot, ui::Pickable::ignore());
  world.insert(dot, AccessoryDot{button});
  world.observe(button, [key](ecs::Trigger<ui::Pointer<ui::Click>>& tr, ecs::World& w) {
    // Stops the click here, also when it is ignored below, so that no ancestor reacts to it.
    tr.propagate(false);
    if (tr->event.button == ui::PointerButton::Middle) return;
    const ecs::Entity self = tr.target();
    // Looked up at the time of the click, as the accessory may have changed since the button was
    // spawned.
    const spec::Shown shown = spec::ValueLookup{w}.for_entity(self).get(key.as_str());
    if (!shown.accessory || shown.accessory->glyph == G::Unavailable) return;
    w.write_message(AccessoryClick{key, context::ScopeLookup{w}.of(self), shown, self,
                                   tr->event.button == ui::PointerButton::Secondary});
  });
  return button;
}

void sync_accessories(ecs::World& world) {
  std::unordered_map<ecs::Entity, std::optional<G>, ecs::EntityHash> glyphs;
  std::vector<std::pair<ecs::Entity, field::FieldId>> buttons;
  for (auto [e, a] : world.query<ecs::Entity, const RowAccessory>()) buttons.emplace_back(e, a.key);
  for (auto& [e, key] : buttons) {
    const spec::Shown shown = spec::ValueLookup{world}.for_entity(e).get(key.as_str());
    const ui::Display d = shown.accessory ? ui::Display::Flex : ui::Display::None;
    // Compares through `read` and writes only on a difference, so that an unchanged node is not
    // marked as changed on each run.
    if (auto n = world.get_mut<ui::Node>(e); n && n->read().display != d) (*n)->display = d;
    const std::string text = shown.accessory ? shown.accessory->text : std::string();
    if (auto tip = world.get_mut<tooltip::Tooltip>(e); tip && tip->read().label != text) (*tip)->label = text;
    glyphs[e] = shown.accessory ? std::optional<G>(shown.accessory->glyph) : std::nullopt;
  }
  std::vector<std::pair<ecs::Entity, ecs::Entity>> diamonds, dots;
  for (auto [e, d] : world.query<ecs::Entity, const AccessoryDiamond>()) diamonds.emplace_back(e, d.button);
  for (auto [e, d] : world.query<ecs::Entity, const AccessoryDot>()) dots.emplace_back(e, d.button);
  for (auto [e, b] : diamonds) {
    const auto it = glyphs.find(b);
    // Without an accessory the diamond keeps its last colours, unseen because its button is
    // hidden.
    if (it == glyphs.end() || !it->second) continue;
    const auto [bg, border] = glyph_tokens(*it->second);
    if (auto m = world.get_mut<tokens::Bg>(e)) m->set_if_neq(tokens::Bg{bg});
    if (auto m = world.get_mut<tokens::BorderTok>(e)) m->set_if_neq(tokens::BorderTok{border});
  }
  for (auto [e, b] : dots) {
    const auto it = glyphs.find(b);
    // A button that is gone and one without an accessory both count as not partial, so the dot is
    // hidden.
    const bool partial = it != glyphs.end() && it->second == G::Partial;
    const ui::Display d = partial ? ui::Display::Flex : ui::Display::None;
    if (auto n = world.get_mut<ui::Node>(e); n && n->read().display != d) (*n)->display = d;
  }
}

}  // namespace tsr_design::form::accessory
