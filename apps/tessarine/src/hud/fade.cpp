// The bar's colours at its visibility: each node's own colours are kept in
// `FadeBase` the first frame it is seen and scaled from there, so a bar
// that faded out comes back with its exact colours.
#include "tessarine/hud.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::hud {

namespace {

ui::Color scaled(ui::Color c, float v) { return c.with_alpha(c.a * v); }

template <class C>
void write_if_changed(ecs::World& world, ecs::Entity e, const C& wanted) {
  if (const auto* current = world.get<C>(e); current != nullptr && *current == wanted) return;
  world.insert(e, wanted);
}

void fade_node(ecs::World& world, ecs::Entity e, float v) {
  const auto* base = world.get<FadeBase>(e);
  if (base == nullptr) {
    FadeBase recorded;
    if (const auto* bg = world.get<ui::BackgroundColor>(e)) recorded.background = bg->color;
    if (const auto* border = world.get<ui::BorderColor>(e)) recorded.border = *border;
    if (const auto* text = world.get<ui::TextColor>(e)) recorded.text = text->color;
    if (const auto* shadow = world.get<ui::BoxShadow>(e)) recorded.shadows = shadow->layers;
    world.insert(e, std::move(recorded));
    return;
  }
  const FadeBase b = *base;
  if (world.has<HudButton>(e)) {
    // Only buttons that have a background show the hover highlight.
    if (world.has<ui::BackgroundColor>(e)) {
      const auto* hovered = world.get<ui::Hovered>(e);
      const float alpha = (hovered != nullptr && hovered->value ? 0.12F : 0.0F) * v;
      write_if_changed(world, e, ui::BackgroundColor{ui::Color::white(alpha)});
    }
  } else if (b.background) {
    write_if_changed(world, e, ui::BackgroundColor{scaled(*b.background, v)});
  }
  if (b.border)
    write_if_changed(world, e,
                     ui::BorderColor{scaled(b.border->top, v), scaled(b.border->right, v),
                                     scaled(b.border->bottom, v), scaled(b.border->left, v)});
  if (b.text) write_if_changed(world, e, ui::TextColor{scaled(*b.text, v)});
  if (b.shadows) {
    ui::BoxShadow shadow{*b.shadows};
    for (auto& layer : shadow.layers) layer.color = scaled(layer.color, v);
    write_if_changed(world, e, shadow);
  }
}

void visit(ecs::World& world, ecs::Entity e, float v) {
  fade_node(world, e, v);
  const std::vector<ecs::Entity> children(world.children(e).begin(), world.children(e).end());
  for (const ecs::Entity c : children) visit(world, c, v);
}

}  // namespace

void fade(ecs::World& world) {
  const auto* hud = world.get_resource<Hud>();
  const auto* bars = world.storage_if<HudBar>();
  if (hud == nullptr || bars == nullptr || bars->entities.size() != 1) return;
  visit(world, bars->entities.front(), hud->visibility);
}

}  // namespace tessarine::hud
