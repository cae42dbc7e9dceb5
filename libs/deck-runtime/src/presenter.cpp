/*
 * Opens a presenter window and keeps its contents current. spawn builds the window, camera and
 * node tree once, marking the nodes with tag components; update finds them again by those tags and
 * writes images, notes, clock and status from the Presentation resource. Images pass through
 * PresenterImage, which holds both the wanted image and the one on show, so a node changes over
 * only when the new image can be displayed. The next-step preview has its own slide surface, and
 * PreviewCopy remembers what was last copied there.
 */
#include "deck_runtime/presenter.hpp"

#include <cmath>
#include <algorithm>
#include <mutex>
#include <string_view>
#include <tuple>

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

// The ratio is 16:9, so a node 640 wide is 360 high. The zero minimum width lets it shrink with
// its column.
ui::Node image_node() {
  ui::Node n;
  n.aspect_ratio = 1.7777778F;
  n.width = ui::Val::percent(100);
  n.min_width = ui::Val::zero();
  n.max_width = ui::Val::percent(100);
  return n;
}

// With a zero basis, widths follow the grow factors alone, whatever the content. Factors 62 and 38
// over 1220 free pixels give about 756 and 464; a column on its own takes the full width.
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
    // The lock guards the set of composited ids and is held just for the lookup. Without the stats
    // resource this check is skipped.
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
    // An empty texture blanks the node, unlike the early return below, which leaves the old
    // picture up.
    texture = gpu::Texture{};
  } else {
    texture = composited_texture(world, image);
    if (!texture) return;
  }
  if (node->texture.impl != texture->impl) world.get_mut<ui::ImageNode>(e)->get().texture = *texture;
  // Recorded after the texture has been switched, because update_preview relies on it to tell when
  // an old image can be removed.
  if (want->showing != image) world.get_mut<PresenterImage>(e)->get().showing = image;
}

// What `update` keeps between frames: the preview content last copied (node,
// source, slide id, generation) and the preview's replaced images, removed
// once no node shows them.
struct PreviewCopy {
  static constexpr const char* ecs_type_name = "deck_runtime::present::presenter::PreviewCopy";
  // Overrides and previews carry separate generation numbers that may coincide, so the source is
  // part of the key.
  enum class Source : std::uint8_t { Override, Previews };
  std::optional<std::tuple<ecs::Entity, Source, deck_model::SlideId, std::uint64_t>> last;
  std::vector<render3d::Handle<render3d::Image>> retired;
};

// Borrows a slide stored in Presentation, so it must not outlive the update call that fills it.
struct NextContent {
  const deck_model::Slide* slide = nullptr;
  PreviewCopy::Source source = PreviewCopy::Source::Override;
  std::uint64_t generation = 0;
};

// Gives the entity only if exactly one carries M; none or several both yield nothing, and the
// caller then skips that node.
template <class M>
std::optional<ecs::Entity> only(ecs::World& world) {
  std::optional<ecs::Entity> found;
  for (auto [e, m] : world.query<ecs::Entity, const M>()) {
    (void)m;
    if (found) return std::nullopt;
    found = e;
  }
  return found;
}

void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  const auto* node = world.get<ui::Node>(e);
  const ui::Display want = shown ? ui::Display::Flex : ui::Display::None;
  if (node && node->display != want) world.get_mut<ui::Node>(e)->get().display = want;
}

// The preview node: shown with next-step content, which is copied into its
// surface when it changes, at a density following the node's width.
void update_preview(ecs::World& world, ecs::Entity e, const std::optional<NextContent>& content) {
  set_display(world, e, content.has_value());
  const auto* surface = world.get<slides::SlideSurface>(e);
  if (!surface) return;
  auto& copy = world.init_resource<PreviewCopy>();
  const auto* computed = world.get<ui::ComputedNode>(e);
  // Before layout has run the width counts as 0, which makes preview_density keep the current
  // density.
  const float width = computed ? computed->size.x : 0.0F;
  std::optional<deck_model::Slide> slide;
  // When content goes away the last key stays, so the same content coming back needs no new copy.
  if (content) {
    const auto key = std::tuple{e, content->source, content->slide->id, content->generation};
    if (copy.last != key) {
      slide = *content->slide;
      // The copy must not carry the id of the deck slide it came from; the surface keeps its own
      // fixed id.
      slide->id = preview_slide_id();
      copy.last = key;
    }
  }
  // Read before the surface is overwritten, so that a change of size can still be detected.
  const deck_model::Vec2 old_size = surface->slide.size;
  const float size_x = slide ? slide->size.x : old_size.x;
  const float density = preview_density(width, size_x, surface->scale);
  const bool resized = slide && !(slide->size.x == old_size.x && slide->size.y == old_size.y);
  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (slide || density != surface->scale) {
    auto open = world.get_mut<slides::SlideSurface>(e);
    slides::SlideSurface& s = open->get();
    if (slide) s.slide = std::move(*slide);
    // New content of the same size and density keeps the existing image. Only a change in either
    // needs a new one.
    if (images && (resized || density != s.scale)) {
      // Retired instead of removed, since the node goes on showing it until the replacement has
      // been composited.
      copy.retired.push_back(s.image);
      s.image = images->add(slides::slide_image(s.slide, density));
    }
    s.scale = density;
  }
  const render3d::Handle<render3d::Image> image = world.get<slides::SlideSurface>(e)->image;
  if (const auto* have = world.get<PresenterImage>(e); !have)
    world.insert(e, PresenterImage{image});
  else if (have->image != image)
    world.get_mut<PresenterImage>(e)->get().image = image;
  // Must come before the clean-up below, which tests the value of showing that this call may
  // update.
  show_image(world, e);
  // A replaced image goes once the node has moved on to a newer one.
  if (copy.retired.empty() || !images) return;
  const auto* shows = world.get<PresenterImage>(e);
  auto* shared = world.get_resource<slides::SharedCompStats>();
  std::erase_if(copy.retired, [&](render3d::Handle<render3d::Image> old) {
    if (old == image || (shows && shows->showing == old)) return false;
    images->remove(old);
    if (shared) {
      std::lock_guard lock(shared->composited_images->mutex);
      // Drops the id along with the image, so the composited set does not keep entries for removed
      // images.
      shared->composited_images->value.erase(old.id);
    }
    return true;
  });
}

}  // namespace

// Packs the characters into the number one byte at a time, as "ab" would become 0x6162. The 14
// characters fit the 16 bytes available; beyond 16 the leading ones would be shifted out. The
// result is the same on each call, so spawn and update_preview agree on it.
deck_model::SlideId preview_slide_id() {
  constexpr std::string_view text = "presenter-next";
  deck_model::u128 n = 0;
  for (const char c : text) n = (n << 8) | static_cast<unsigned char>(c);
  return deck_model::SlideId::from_u128(n);
}

// Changes density only when the wanted one is more than 25 percent off, because each change costs
// a new image. For a slide 1920 wide at density 0.5, a node 840 wide wants 0.4375 and stays at
// 0.5, while one 480 wide wants 0.25 and switches. Widths of 1 or less, or NaN, keep the current
// value.
float preview_density(float node_width, float slide_width, float current) {
  if (!(node_width > 1.0F)) return current;
  const float wanted = std::clamp(node_width / std::max(slide_width, 1.0F), 0.1F, 2.0F);
  if (!(current > 0.0F)) return wanted;
  return std::abs(wanted / current - 1.0F) > 0.25F ? wanted : current;
}

// Goes from slide id to surface to material to its base colour image. A miss at any step gives a
// null handle, which show_image turns into a blank node.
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
  // Safe to call repeatedly: it does nothing until the frame count reaches 3, and the flag set
  // next stops a second window.
  if (!p || !p->presenter || p->presenter_spawned || !frames || frames->value < 3) return;
  p->presenter_spawned = true;
  const double planned = p->planned_duration.count();
  const PresenterLayout layout = world.get_resource<PresenterLayout>() ? *world.get_resource<PresenterLayout>()
                                                                       : PresenterLayout{};
  // The next-step preview has a surface of its own; an override set before
  // the window opens needs it as much as previews do.
  std::optional<slides::SlideSurface> preview;
  if (auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
      images && layout.next && (!p->previews.empty() || p->next_override)) {
    deck_model::Slide slide = deck_model::Slide::new_("presenter next");
    slide.id = preview_slide_id();
    // The image is made before the slide is moved into the surface. Density 0.5 is a starting
    // value that update_preview adjusts once the node has a width.
    const auto image = images->add(slides::slide_image(slide, 0.5F));
    preview = slides::SlideSurface{std::move(slide), image, 0.5F};
  }
  window::Window w;
  w.title = "deck — presenter";
  w.resolution = window::WindowResolution{};
  w.resolution.physical_width = 1280;
  w.resolution.physical_height = 720;
  // On the chosen monitor, else on a second one, else where the system puts it.
  const auto* monitors = world.get_resource<window::Monitors>();
  if (p->presenter_monitor)
    w.position = window::WindowPosition::centered(*p->presenter_monitor);
  else if (monitors && monitors->list.size() >= 2)
    w.position = window::WindowPosition::centered(1);
  const ecs::Entity win = world.spawn(w, PresenterUi{});
  const ecs::Entity camera =
      world.spawn(window::Camera{window::RenderTarget::window(window::WindowRef::of(win))}, PresenterUi{});
  ui::Node root_node;
  root_node.flex_direction = ui::FlexDirection::Row;
  root_node.width = ui::Val::percent(100);
  root_node.height = ui::Val::percent(100);
  root_node.padding = ui::UiRect::all(ui::Val::px(20));
  root_node.column_gap = ui::Val::px(20);
  // The root names the camera and the camera targets the new window; this link is what places the
  // tree there.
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
      // Reserves the line's height even while the text is empty, so the clock beneath does not
      // jump when a status appears.
      holder.min_height = ui::Val::px(30);
      holder.flex_shrink = 0;
      child(world, left,
            world.spawn(holder, ui::Text{}, font(ui::Val::px(24)), ui::TextColor{kText},
                        PresenterText{Status{layout.show_builds_left, layout.ready_to_advance}}));
    }
    if (layout.clock) {
      const bool remaining = layout.timer_mode == PresenterTimerMode::Remaining;
      // A countdown starts from the planned seconds with the fraction cut off, a count-up from
      // zero.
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
      if (preview) {
        ui::Node hidden = image_node();
        hidden.display = ui::Display::None;
        // Copied out first because the surface is moved in the same call that needs its image.
        const auto image = preview->image;
        child(world, right,
              world.spawn(hidden, ui::ImageNode{}, PresenterImage{image}, PresenterNextPreview{}, std::move(*preview)));
      }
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
  // Past the last cue there is no slide, so at the final cue the next image becomes null.
  const auto slide_of = [&](std::size_t i) -> std::optional<deck_model::SlideId> {
    if (i < p->deck.cues.size()) return p->deck.cues[i].slide;
    return std::nullopt;
  };
  const auto current = slide_of(c);
  const auto next = slide_of(c + 1);
  const auto current_image = shown(world, current.has_value(), current.value_or(deck_model::SlideId{}));
  const auto next_image = shown(world, next.has_value(), next.value_or(deck_model::SlideId{}));
  const auto set_image = [&](ecs::Entity e, render3d::Handle<render3d::Image> image) {
    const auto* have = world.get<PresenterImage>(e);
    if (!have)
      world.insert(e, PresenterImage{image});
    else if (have->image != image)
      world.get_mut<PresenterImage>(e)->get().image = image;
    show_image(world, e);
  };
  if (const auto e = only<PresenterCurrent>(world)) set_image(*e, current_image);

  std::optional<NextContent> content;
  if (p->next_override) {
    // An override wins over a stored preview, and its own first member serves as the generation.
    content = NextContent{&p->next_override->second, PreviewCopy::Source::Override, p->next_override->first};
  } else if (next) {
    if (const auto it = p->previews.find(*next); it != p->previews.end())
      content = NextContent{&it->second, PreviewCopy::Source::Previews, p->preview_generation};
  }
  const auto preview = only<PresenterNextPreview>(world);
  if (const auto e = only<PresenterNext>(world)) {
    // Updated even when the preview is about to hide it, so the node is current when it reappears.
    set_image(*e, next_image);
    // The next step replaces the next slide only where a preview node shows it.
    set_display(world, *e, !(content && preview));
  }
  if (preview) update_preview(world, *preview, content);

  std::string notes;
  if (current) {
    for (const auto& s : p->deck.slides) {
      if (s.id == *current) notes = s.notes;
    }
  }
  // Extra notes follow the slide's own after a blank line, or stand alone when the slide has none.
  if (p->extra_notes) notes = notes.empty() ? *p->extra_notes : notes + "\n\n" + *p->extra_notes;
  // Stays at zero until a start time has been set.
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
      // Reached for whatever is neither Clock nor Notes. std::get throws on another alternative,
      // so a new kind of text needs its own branch above.
      const auto& status = std::get<Status>(tag.value);
      const auto line = status_line(*p, status.builds_left, status.ready, now);
      want = line.text;
      want_colour = ui::Color::srgb(line.color[0], line.color[1], line.color[2]);
    }
    // Text and colour are compared first and written only when they differ.
    if (text.read().text != want) text->text = want;
    if (want_colour && !(colour.read().color == *want_colour)) colour->color = *want_colour;
  }
}

}  // namespace deck_runtime::present::presenter
