#include "deck_runtime/presenter.hpp"

#include <cmath>
#include <mutex>

#include "deck_runtime/slides.hpp"
#include "ecs/log.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace deck_runtime::present::presenter {

namespace {

constexpr ui::Color kLabel = ui::Color::srgb(0.6F, 0.65F, 0.75F);
constexpr ui::Color kText = ui::Color::srgb(0.9F, 0.9F, 0.92F);

ui::TextFont font(ui::Val size) {
  ui::TextFont f;
  f.size = size;
  return f;
}

ui::Node image_node() {
  ui::Node n;
  n.aspect_ratio = 1.7777778F;
  n.width = ui::Val::percent(100);
  n.min_width = ui::Val::zero();
  n.max_width = ui::Val::percent(100);
  return n;
}

ui::Node column(float grow) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.flex_grow = grow;
  n.flex_basis = ui::Val::zero();
  n.min_width = ui::Val::zero();
  n.row_gap = ui::Val::px(10);
  return n;
}

ecs::Entity child(ecs::World& world, ecs::Entity parent, ecs::Entity e) {
  world.insert(e, PresenterUi{});
  world.set_parent(e, parent);
  return e;
}

ecs::Entity label(ecs::World& world, ecs::Entity parent, const char* text) {
  return child(world, parent,
               world.spawn(ui::Node{}, ui::Text{text}, font(ui::Val::px(18)), ui::TextColor{kLabel}));
}

// The texture of a slide image, once the render world has handed it over
// and, where it reports composites, completely composited it.
std::optional<gpu::Texture> composited_texture(ecs::World& world, render3d::Handle<render3d::Image> image) {
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (!images || image.is_null()) return std::nullopt;
  if (const auto* shared = world.get_resource<slides::SharedCompStats>()) {
    std::lock_guard lock(shared->composited_images->mutex);
    if (!shared->composited_images->value.contains(image.id)) return std::nullopt;
  }
  return render3d::render_target_texture(*images, image);
}

// Points the node's texture at its image once that image can be shown; until
// then the node keeps what it showed. No image shows nothing.
void show_image(ecs::World& world, ecs::Entity e) {
  const auto* want = world.get<PresenterImage>(e);
  const auto* node = world.get<ui::ImageNode>(e);
  if (!want || !node) return;
  const render3d::Handle<render3d::Image> image = want->image;
  std::optional<gpu::Texture> texture;
  if (image.is_null()) {
    texture = gpu::Texture{};
  } else {
    texture = composited_texture(world, image);
    if (!texture) return;
  }
  if (node->texture.impl != texture->impl) world.get_mut<ui::ImageNode>(e)->get().texture = *texture;
  if (want->showing != image) world.get_mut<PresenterImage>(e)->get().showing = image;
}

}  // namespace

render3d::Handle<render3d::Image> shown(ecs::World& world, bool found, deck_model::SlideId slide) {
  if (!found) return {};
  const auto* materials = world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  if (!materials) return {};
  for (auto [e, present, sm] : world.query<ecs::Entity, const PresentSurface, const slides::SlideMaterial>()) {
    (void)e;
    if (present.slide != slide) continue;
    const auto* m = materials->get(sm.material);
    return m ? m->base_color_texture : render3d::Handle<render3d::Image>{};
  }
  return {};
}

void spawn(ecs::World& world) {
  auto* p = world.get_resource<Presentation>();
  const auto* frames = world.get_resource<ecs::FrameCount>();
  if (!p || !p->presenter || p->presenter_spawned || !frames || frames->value < 3) return;
  p->presenter_spawned = true;
  const double planned = p->planned_duration.count();
  if (!p->previews.empty() || p->next_override) {
    ecs::log::warn("presenter: next-step previews are not shown yet");
  }
  const PresenterLayout layout = world.get_resource<PresenterLayout>() ? *world.get_resource<PresenterLayout>()
                                                                       : PresenterLayout{};
  window::Window w;
  w.title = "deck — presenter";
  w.resolution = window::WindowResolution{};
  w.resolution.physical_width = 1280;
  w.resolution.physical_height = 720;
  const ecs::Entity win = world.spawn(w, PresenterUi{});
  const ecs::Entity camera =
      world.spawn(window::Camera{window::RenderTarget::window(window::WindowRef::of(win))}, PresenterUi{});
  ui::Node root_node;
  root_node.flex_direction = ui::FlexDirection::Row;
  root_node.width = ui::Val::percent(100);
  root_node.height = ui::Val::percent(100);
  root_node.padding = ui::UiRect::all(ui::Val::px(20));
  root_node.column_gap = ui::Val::px(20);
  const ecs::Entity root = world.spawn(root_node, ui::UiTargetCamera{camera},
                                       ui::BackgroundColor{ui::Color::srgb(0.06F, 0.06F, 0.08F)}, PresenterUi{});
  if (layout.current || layout.clock || layout.show_builds_left || layout.ready_to_advance) {
    const ecs::Entity left = child(world, root, world.spawn(column(62)));
    if (layout.current) {
      label(world, left, "Current");
      child(world, left, world.spawn(image_node(), ui::ImageNode{}, PresenterImage{}, PresenterCurrent{}));
    }
    if (layout.show_builds_left || layout.ready_to_advance) {
      ui::Node holder;
      holder.min_height = ui::Val::px(30);
      holder.flex_shrink = 0;
      child(world, left,
            world.spawn(holder, ui::Text{}, font(ui::Val::px(24)), ui::TextColor{kText},
                        PresenterText{Status{layout.show_builds_left, layout.ready_to_advance}}));
    }
    if (layout.clock) {
      const bool remaining = layout.timer_mode == PresenterTimerMode::Remaining;
      const auto initial = clock_text(remaining ? static_cast<std::uint64_t>(planned) : 0);
      child(world, left,
            world.spawn(ui::Node{}, ui::Text{initial}, font(ui::Val::px(layout.clock_size)),
                        ui::TextColor{ui::Color::white()}, PresenterText{Clock{remaining}}));
    }
  }
  if (layout.next || layout.notes) {
    const ecs::Entity right = child(world, root, world.spawn(column(38)));
    if (layout.next) {
      label(world, right, "Next");
      child(world, right, world.spawn(image_node(), ui::ImageNode{}, PresenterImage{}, PresenterNext{}));
    }
    if (layout.notes) {
      label(world, right, "Notes");
      child(world, right,
            world.spawn(ui::Node{}, ui::Text{}, font(ui::Val::px(layout.notes_size)),
                        ui::TextColor{kText}, PresenterText{Notes{}}));
    }
  }
}

void update(ecs::World& world) {
  const auto* p = world.get_resource<Presentation>();
  if (!p || !p->player) return;
  const auto* time = world.get_resource<ecs::Time>();
  const double now = time ? time->elapsed_secs() : 0.0;
  const std::size_t c = p->player->current();
  const auto slide_of = [&](std::size_t i) -> std::optional<deck_model::SlideId> {
    if (i < p->deck.cues.size()) return p->deck.cues[i].slide;
    return std::nullopt;
  };
  const auto current = slide_of(c);
  const auto next = slide_of(c + 1);
  const auto current_image = shown(world, current.has_value(), current.value_or(deck_model::SlideId{}));
  const auto next_image = shown(world, next.has_value(), next.value_or(deck_model::SlideId{}));
  const auto set_image = [&](auto marker, render3d::Handle<render3d::Image> image) {
    using M = decltype(marker);
    std::vector<ecs::Entity> nodes;
    for (auto [e, m] : world.query<ecs::Entity, const M>()) {
      (void)m;
      nodes.push_back(e);
    }
    if (nodes.size() != 1) return;
    const auto* have = world.get<PresenterImage>(nodes[0]);
    if (!have)
      world.insert(nodes[0], PresenterImage{image});
    else if (have->image != image)
      world.get_mut<PresenterImage>(nodes[0])->get().image = image;
    show_image(world, nodes[0]);
  };
  set_image(PresenterCurrent{}, current_image);
  set_image(PresenterNext{}, next_image);

  std::string notes;
  if (current) {
    for (const auto& s : p->deck.slides) {
      if (s.id == *current) notes = s.notes;
    }
  }
  if (p->extra_notes) notes = notes.empty() ? *p->extra_notes : notes + "\n\n" + *p->extra_notes;
  const double elapsed = p->started_at ? now - *p->started_at : 0.0;
  for (auto [e, tag, text, colour] : world.query<ecs::Entity, const PresenterText, ui::Text, ui::TextColor>()) {
    (void)e;
    std::string want;
    std::optional<ui::Color> want_colour;
    if (const auto* clock = std::get_if<Clock>(&tag.value)) {
      want = clock_line(elapsed, clock->remaining, p->planned_duration.count(), c, p->deck.cues.size());
    } else if (std::holds_alternative<Notes>(tag.value)) {
      want = notes;
    } else {
      const auto& status = std::get<Status>(tag.value);
      const auto line = status_line(*p, status.builds_left, status.ready, now);
      want = line.text;
      want_colour = ui::Color::srgb(line.color[0], line.color[1], line.color[2]);
    }
    if (text.read().text != want) text->text = want;
    if (want_colour && !(colour.read().color == *want_colour)) colour->color = *want_colour;
  }
}

}  // namespace deck_runtime::present::presenter
