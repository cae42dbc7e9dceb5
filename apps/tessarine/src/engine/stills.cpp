// Completed stills, window captures in the editor, live slide thumbnails,
// outline handles, whole-frame effects and the settled test of visible
// slide surfaces.
#include "tessarine/engine/stills.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>

#include "deck_model/hash.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "tessarine/engine.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tessarine::engine {

namespace {

// Walks the layer tree depth first and edits it in place. A group is only passed through to its
// children, so it gets no effect of its own. A window layer is switched to its snapshot and
// desaturated, unless its element is set to stay live.
void grey_windows(std::vector<deck_model::Layer>& layers, const tsr_deck::SlideMap& map,
                  const tsr_model::props::Props& store) {
  for (auto& layer : layers) {
    if (auto* group = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value)) {
      grey_windows(group->layers, map, store);
      continue;
    }
    auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value);
    if (source == nullptr) continue;
    auto* window = std::get_if<deck_model::SourceRef::Window>(&source->source.value);
    if (window == nullptr) continue;
    bool live = false;
    // A layer the map can't tie to an element skips the lookup and stays not live, so it is greyed
    // like the rest.
    if (const auto* element = map.element_of(layer.id)) {
      const auto value =
          tsr_model::resolve::effective(store, tsr_model::props::Target::element(element->id),
                                        "live-in-editor", "appWindow")
              .value;
      // A missing value, or one that doesn't read as true, counts as not live.
      live = value && value->as_bool() == true;
    }
    if (live) continue;
    window->snapshot = true;
    deck_model::EffectInstance grey("hue_saturation",
                                    {{"saturation", deck_model::ParamValue::number(-45.0F)}});
    // The effect id is hashed from the layer's id plus a suffix, so the same layer gets the same
    // effect id every time the preview is built.
    grey.id = deck_model::EffectId::from_u128(
        deck_model::hash::stable_id(layer.id.display() + ":window-preview"));
    // Added at the end, so the layer's own effects keep their places ahead of it.
    layer.effects.push_back(std::move(grey));
  }
}

// A node at (left, top) of that size, drawn in the design system's tokens.
ecs::Entity handle_node(ecs::World& world, ecs::Entity parent, float left, float top, float width,
                        float height, float border) {
  ui::Node node;
  // Absolute placement takes the node out of the parent's flow, so left and top can be negative
  // and put it outside the parent's box.
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(left);
  node.top = ui::Val::px(top);
  node.width = ui::Val::px(width);
  node.height = ui::Val::px(height);
  node.border = ui::UiRect::all(ui::Val::px(border));
  const ecs::Entity e = world.spawn(node);
  world.set_parent(e, parent);
  return e;
}

// The surface background and the border every control of the window is
// outlined with.
constexpr std::uint8_t kHandleFill = 4;
// The rotation stem uses this token as its background too, which keeps the line and the outlines
// in one colour.
constexpr std::uint8_t kHandleBorder = 11;

}  // namespace

// Works on a copy, so the caller's slide stays as it was. The walkthrough steps are posed through
// the map first, then the procedural time is cleared so the still carries no fixed time.
deck_model::Slide completed_still(const deck_model::Slide& slide, const tsr_deck::SlideMap& map,
                                  std::span<const tsr_model::anim::Step> steps) {
  deck_model::Slide still = slide;
  tsr_deck::pose::apply_walkthroughs(still, map, steps);
  still.set_procedural_time(std::nullopt);
  return still;
}

// Places eight 7-pixel squares around a box of the given size, then a stem and a knob above it.
// Positions are relative to the parent, so the parent must have the outline's own origin.
void spawn_handles(ecs::World& world, ecs::Entity parent, float width, float height) {
  namespace tokens = tsr_design::tokens;
  const float w = width, h = height;
  // Squares at -7 end where the box begins, and those at w or h start where it ends, so none
  // covers the content. Middle ones are moved back by half their size: for a width of 200 the top
  // one starts at 96.5 and ends at 103.5, centred on 100.
  const std::array<std::array<float, 2>, 8> corners{{{-7, -7},
                                                     {w / 2 - 3.5F, -7},
                                                     {w, -7},
                                                     {-7, h / 2 - 3.5F},
                                                     {w, h / 2 - 3.5F},
                                                     {-7, h},
                                                     {w / 2 - 3.5F, h},
                                                     {w, h}}};
  for (const auto& [left, top] : corners) {
    const ecs::Entity e = handle_node(world, parent, left, top, 7, 7, 1);
    world.insert(e, ui::BorderRadius::px(1.5F));
    world.insert(e, tokens::Bg{tokens::Tok(kHandleFill)});
    world.insert(e, tokens::BorderTok{tokens::Tok(kHandleBorder)});
    world.insert(e, ui::Pickable{});
  }
  // The rotation stem is a line in the border's colour; the knob sits on it.
  const ecs::Entity stem = handle_node(world, parent, w / 2 - 0.5F, -25, 1, 19, 0);
  world.insert(stem, tokens::Bg{tokens::Tok(kHandleBorder)});
  // The knob spans -30 to -21 and the stem -25 to -6, so they overlap by four pixels. The stem's
  // lower end also reaches one pixel into the top middle handle, which leaves no gap in the line.
  const ecs::Entity knob = handle_node(world, parent, w / 2 - 4.5F, -30, 9, 9, 1);
  // The largest radius turns the 9 by 9 square into a circle.
  world.insert(knob, ui::BorderRadius::max());
  world.insert(knob, tokens::Bg{tokens::Tok(kHandleFill)});
  world.insert(knob, tokens::BorderTok{tokens::Tok(kHandleBorder)});
}

// The effects are built for the 1920 by 1080 frame, the same size thumbnail densities are measured
// against.
deck_runtime::final_fx::FinalEffects final_camera_effects(const Engine& engine,
                                                          const tsr_model::props::Props& props) {
  return deck_runtime::final_fx::FinalEffects::new_(engine.final_effects(props), 1920.0F, 1080.0F);
}

deck_model::Slide with_final_effects(deck_model::Slide slide,
                                     std::span<const deck_model::EffectInstance> effects) {
  // The whole-frame effects go after the slide's own, so the slide's list keeps its order. An
  // empty span leaves the slide unchanged.
  slide.effects.insert(slide.effects.end(), effects.begin(), effects.end());
  return slide;
}

// Changes the layers it is given and appends an effect on each call, so run it once on a copy made
// for the preview, not on the stored slide.
void preview_windows(std::vector<deck_model::Layer>& layers, const tsr_deck::SlideMap& map,
                     const tsr_model::props::Props& store) {
  grey_windows(layers, map, store);
}

// Spawns a 16:9 node under the parent and gives it a surface for the slide. The image is looked up
// by slide id in ThumbnailImages, so rebuilding a thumbnail at the same size keeps its handle.
ecs::Entity thumbnail(ecs::World& world, ecs::Entity parent, const deck_model::Slide& given,
                      float width, float scale) {
  // Large pictures are drawn from their reduced copies: a thumbnail never
  // holds a full-size picture.
  auto* engine = world.get_resource<Engine>();
  const deck_model::Slide slide = engine != nullptr ? engine->thumbnail_slide(given) : given;
  // Image pixels per slide unit: a width of 320 at a window scale of 2 gives 640 / 1920, a density
  // of one third.
  const float density = width * scale / 1920.0F;
  auto target = deck_runtime::slides::slide_image(slide, density);
  render3d::Handle<render3d::Image> handle{};
  // Made before the images are looked up: adding a resource may move others.
  world.init_resource<ThumbnailImages>();
  if (auto* images = world.get_resource<render3d::Assets<render3d::Image>>()) {
    auto& known = world.get_resource<ThumbnailImages>()->images;
    const auto found = known.find(slide.id);
    // Null covers both a slide not seen before and a remembered handle whose image is gone; either
    // way a new image is added below.
    const render3d::Image* existing = found == known.end() ? nullptr : images->get(found->second);
    if (existing != nullptr && existing->width == target.width &&
        existing->height == target.height) {
      handle = found->second;
    } else {
      handle = images->add(std::move(target));
      // The table holds one handle per slide, so a new size replaces the earlier entry.
      known.insert_or_assign(slide.id, handle);
    }
  }
  ui::Node node;
  node.width = ui::Val::px(width);
  node.height = ui::Val::px(width * 1080.0F / 1920.0F);
  // The image node starts empty; the handle travels in the surface component.
  const ecs::Entity e =
      world.spawn(node, ui::ImageNode{}, deck_runtime::slides::SlideSurface{slide, handle, density},
                  ui::Pickable{});
  world.set_parent(e, parent);
  return e;
}

// Run this after the new thumbnails are spawned. Between despawning the old ones and spawning the
// new, no surface holds their handles and the images would be dropped. Surfaces of other kinds
// count as shown too.
void drop_unshown_thumbnails(ecs::World& world) {
  auto* table = world.get_resource<ThumbnailImages>();
  if (table == nullptr || table->images.empty()) return;
  std::unordered_set<std::uint64_t> shown;
  for (const auto& surface : world.query<const deck_runtime::slides::SlideSurface>()) shown.insert(surface.image.id);
  // With fewer shown ids than entries, say 3 against 5, at least one entry must be unshown, so the
  // check is skipped and the sweep starts at once.
  if (shown.size() >= table->images.size()) {
    // Every entry may still be shown: nothing to look at one by one.
    bool all = true;
    for (const auto& [slide, handle] : table->images) all = all && shown.contains(handle.id);
    if (all) return;
  }
  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  std::erase_if(table->images, [&](const auto& entry) {
    if (shown.contains(entry.second.id)) return false;
    // The asset is removed while the entry still holds its handle; the entry itself goes when true
    // is returned.
    if (images != nullptr) images->remove(entry.second);
    return true;
  });
}

// True only when every listed surface has its image composited, on display and at the right size.
// Entities without a surface are skipped, so an empty list is settled.
bool surfaces_settled(ecs::World& world, std::span<const ecs::Entity> visible) {
  namespace slides = deck_runtime::slides;
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  const auto* shared = world.get_resource<slides::SharedCompStats>();
  for (const ecs::Entity e : visible) {
    const auto* surface = world.get<slides::SlideSurface>(e);
    if (surface == nullptr) continue;
    const render3d::Image* image = images == nullptr ? nullptr : images->get(surface->image);
    if (image == nullptr || shared == nullptr) return false;
    {
      // The lock covers just this lookup and is released before the other checks.
      std::lock_guard lock(shared->composited_images->mutex);
      if (!shared->composited_images->value.contains(surface->image.id)) return false;
    }
    // An image node still showing an older image has not switched yet.
    if (world.has<ui::ImageNode>(e)) {
      const auto* shown = world.get<slides::ShownImage>(e);
      if (shown == nullptr || shown->image != surface->image) return false;
    }
    // The wanted size is worked out again from the surface's present slide and scale, so an image
    // made for an earlier scale counts as unsettled.
    const auto wanted = slides::slide_image(surface->slide, surface->scale);
    if (wanted.width != image->width || wanted.height != image->height) return false;
    // A pending density change would alter the size once more, so the surface isn't settled yet
    // even if the sizes agree now.
    if (const auto* density = world.get<slides::AutoDensity>(e);
        density != nullptr && slides::density_pending(*surface, *density))
      return false;
  }
  return true;
}

std::vector<ecs::Entity> visible_present_surfaces(ecs::World& world) {
  std::vector<ecs::Entity> out;
  const auto* p = world.get_resource<deck_runtime::present::Presentation>();
  // Unset means no filter: without a presentation or a player, every present surface is returned.
  // A set that is present but empty returns none.
  std::optional<std::unordered_set<deck_model::SlideId>> visible;
  if (p && p->player) visible = p->visible_slides(p->player->current());
  for (const auto& [e, surface] : world.query<ecs::Entity, const deck_runtime::present::PresentSurface>())
    if (!visible || visible->contains(surface.slide)) out.push_back(e);
  return out;
}

// Counts entities that hold both the window camera and the present camera component.
std::size_t present_cameras(ecs::World& world) {
  std::size_t n = 0;
  for (const auto& [e, c, m] :
       world.query<ecs::Entity, const window::Camera, const deck_runtime::present::PresentCamera>()) {
    (void)e;
    (void)c;
    (void)m;
    ++n;
  }
  return n;
}

CaptureOverlay spawn_capture_overlay(ecs::World& world, ui::ImageNode image) {
  ui::Node root;
  root.position_type = ui::PositionType::Absolute;
  root.left = ui::Val::px(0);
  root.top = ui::Val::px(0);
  root.width = ui::Val::vw(100);
  root.height = ui::Val::vh(100);
  root.flex_direction = ui::FlexDirection::Column;
  root.row_gap = ui::Val::px(16);
  root.align_items = ui::Align::Center;
  root.justify_content = ui::Align::Center;
  CaptureOverlay out;
  // The high global z-index puts the overlay above nodes with a lower one, whatever their place in
  // the tree.
  out.root = world.spawn(root, ui::GlobalZIndex{10000}, tsr_design::tokens::Bg{tsr_design::tokens::Tok(0)});
  ui::Node picture;
  picture.width = ui::Val::px(640);
  picture.height = ui::Val::px(360);
  out.picture = world.spawn(picture, std::move(image));
  world.set_parent(out.picture, out.root);
  return out;
}

}  // namespace tessarine::engine
