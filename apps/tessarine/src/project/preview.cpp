// The sheet's live slide preview: the current slide as the engine converted
// it with the deck's present properties, posed at the preview's clock
// (builds, the running transition, scene entrances, the animated
// background) and composited into a render target of its own in the
// preview frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "deck_runtime/slides.hpp"
#include "render3d/assets.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/project.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tessarine::project {

namespace {

namespace slides = deck_runtime::slides;
using layout::nodes::marked;

// Below this slot width the picture keeps its last state.
constexpr float kMinSlot = 20;
// Floor for the picture's width, in fitted and again after the 70 % step in preview_size.
constexpr float kMinWidth = 80;

// Factor from logical to physical pixels of the primary window, or 1 if there is none.
float window_scale(ecs::World& world) {
  for (const auto& [e, window] : world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    return window.resolution.scale();
  }
  return 1.0F;
}

// Takes off the same margins as sample_width, where 50 + 28 + 16 makes the 94 used here. The
// hovered sample and the live slide thus get equal widths for a slot, unless preview_size narrows
// the slide for Overrides.
float fitted(float width, float height) {
  return std::round(std::max(std::min(width - 50, (height - 94) * 1920 / 1080), kMinWidth));
}

render3d::Handle<render3d::Image> new_image(ecs::World& world, const deck_model::Slide& slide, float density) {
  return world.init_resource<render3d::Assets<render3d::Image>>().add(slides::slide_image(slide, density));
}

// The laid-out logical size of the one node carrying `M`; none unless
// exactly one is laid out.
template <class M>
std::optional<ui::Vec2> laid_out(ecs::World& world) {
  std::optional<ui::Vec2> size;
  int count = 0;
  for (const ecs::Entity e : marked<M>(world))
    if (const auto* c = world.get<ui::ComputedNode>(e)) {
      size = c->size * c->inverse_scale_factor;
      ++count;
    }
  // With several candidates the size would be ambiguous, so the result is empty, as it is with
  // none.
  return count == 1 ? size : std::nullopt;
}

void despawn_all(ecs::World& world) {
  for (const ecs::Entity e : marked<PreviewSlide>(world))
    if (world.is_alive(e)) world.despawn(e);
}

}  // namespace

deck_model::SlideId preview_slide_id() {
  // Five zero bytes, then "tsr-project": no hashed document id has that
  // form.
  constexpr std::string_view text = "tsr-project";
  // 5 zero bytes plus the 11 characters fill the 16 exactly; a longer text would make the memcpy
  // overrun the array.
  std::array<std::uint8_t, 16> bytes{};
  std::memcpy(bytes.data() + 5, text.data(), text.size());
  deck_model::u128 n = 0;
  // Earlier bytes end up in the higher places, so the five zeros are the top bytes of the number.
  for (const std::uint8_t b : bytes) n = (n << 8) | b;
  return deck_model::SlideId::from_u128(n);
}

// Outside Overrides this is just fitted. Example for Overrides with slot 800 x 900 and column 600:
// the total is 1400, the Theme column is capped at 400, and fitted(1000, 900) is 950. 70 % of that
// is 665, less than the slot's own 750, so the result is 665 x 374.
PreviewSize preview_size(float slot_width, float slot_height, Tab tab, std::optional<float> column) {
  float width = fitted(slot_width, slot_height);
  if (tab == Tab::Overrides && column) {
    // As wide as it may be beside a Theme-tab column at most, then 70 % of
    // that: the wider Overrides column keeps its room.
    const float total = slot_width + *column;
    // 43 % of the total, held between 270 and 400.
    const float theme_column = std::min(std::max(total * 0.43F, 270.0F), 400.0F);
    const float fit = fitted(total - theme_column, slot_height);
    width = std::min(width, std::max(std::round(fit * 0.7F), kMinWidth));
  }
  return {width, std::round(width * 1080 / 1920)};
}

// Checks that there is something to show, updates the remembered slides, poses a copy of the
// current one, then spawns the surface or updates the existing one where it differs.
void preview(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (chrome == nullptr) return;
  bool closing = false;
  for (const auto& [e, sheet] : world.query<ecs::Entity, const Sheet>()) {
    (void)e;
    // While a sheet's progress is above 0 the picture stays, although project_settings may already
    // be off.
    closing = closing || sheet.progress > 0;
  }
  const bool active = has_preview(chrome->project_tab) && (chrome->project_settings || closing);
  const Tab tab = chrome->project_tab;
  const bool scene = chrome->project_scene();

  const auto* engine = world.get_resource<engine::Engine>();
  const auto entity = tsr_document_session::document::active_document_entity(world);
  const auto* studio = entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  const auto* playback = world.get_resource<preview::Playback>();
  const deck_model::Slide* slide = nullptr;
  const tsr_deck::SlideMap* map = nullptr;
  if (active && engine != nullptr && studio != nullptr && playback != nullptr && engine->current_slide) {
    const auto& session = studio->session();
    // The index is checked before it is used. The keys must match too, because the engine may
    // still hold the conversion of a slide that is no longer current.
    const bool current = session.current < session.deck.slides.size() &&
                         engine->current_slide->second.slide == session.deck.slides[session.current].key;
    if (current) {
      slide = &engine->current_slide->first;
      map = &engine->current_slide->second;
    }
  }
  const auto slot = laid_out<PreviewSlot>(world);
  const auto frames = marked<PreviewFrame>(world);
  if (slide == nullptr || !slot || frames.size() != 1) {
    despawn_all(world);
    return;
  }
  if (slot->x < kMinSlot) return;

  const auto& session = studio->session();
  auto& content = world.init_resource<PreviewContent>();
  // Another document's slide must not serve as the start of a transition in this one.
  if (content.session != session.id) content = PreviewContent{session.id, std::nullopt, std::nullopt};
  // Has to come before the next line, which overwrites current. An edit keeps the id and so leaves
  // previous alone.
  if (content.current && content.current->id != slide->id) content.previous = std::move(content.current);
  if (!content.current || !(*content.current == *slide)) content.current = *slide;
  // previous is needed just while a transition runs.
  if (!playback->transition) content.previous.reset();

  deck_model::Slide posed = tsr_deck::pose::pose_builds(*slide, *map, playback->state(), false);
  const auto [moving, time] = playback->background();
  // An empty time stands for a background that is not moving.
  const std::optional<float> background = moving ? std::optional<float>(time) : std::nullopt;
  posed.set_procedural_time(background);
  if (content.previous) {
    deck_model::Slide from = *content.previous;
    // Both ends of the transition get the same background time, so the two do not drift apart
    // while they blend.
    from.set_procedural_time(background);
    posed = preview::transition_frame(*playback, std::move(from), std::move(posed));
  } else if (playback->content_transition && playback->content_transition->first == posed.id) {
    posed.apply_scene_entrances(playback->content_transition->second);
  }
  // Set after the entrances check above, which compares the slide's real id. From here on the
  // surface keeps one id, whichever slide it shows.
  posed.id = preview_slide_id();
  // The final effects are left out just when the arrangement is spatial and the scene is chosen as
  // well.
  if (!(tsr_deck::spatial::arrangement(session.props).is_spatial() && scene))
    posed = engine::with_final_effects(std::move(posed), engine->final_effects(session.render_props()));

  const auto column = tab == Tab::Overrides ? laid_out<SettingsColumn>(world) : std::nullopt;
  const PreviewSize size = preview_size(slot->x, slot->y, tab, column ? std::optional(column->x) : std::nullopt);
  // Physical pixels per slide unit on a 1920 wide slide, at most 4: 800 logical pixels at window
  // scale 2 give 1600 / 1920 = 0.83.
  const float density = std::min(size.width * window_scale(world) / 1920, 4.0F);

  const auto existing = marked<PreviewSlide>(world);
  if (existing.empty()) {
    // Made before posed is moved into the surface below.
    const auto image = new_image(world, posed, density);
    const ecs::Entity e = world.spawn(preview_image_node(size.width, size.height), ui::ImageNode{},
                                      slides::SlideSurface{std::move(posed), image, density}, ui::Pickable::ignore(),
                                      PreviewSlide{});
    world.set_parent(e, frames.front());
    return;
  }
  const ecs::Entity e = existing.front();
  if (const auto* node = world.get<ui::Node>(e); node != nullptr && node->width != ui::Val::px(size.width))
    layout::nodes::edit_node(world, e, [&](ui::Node& n) {
      n.width = ui::Val::px(size.width);
      n.height = ui::Val::px(size.height);
    });
  const auto* surface = world.get<slides::SlideSurface>(e);
  if (surface == nullptr) return;
  // Small rounding differences do not cost a new render target; a real change of size or window
  // scale does.
  if (std::abs(surface->scale - density) > 0.0001F) {
    const auto replaced = surface->image;
    const auto image = new_image(world, posed, density);
    {
      // The inner block ends this mutable access before retire_image is handed the world.
      auto now = world.get_mut<slides::SlideSurface>(e);
      now->get().scale = density;
      now->get().image = image;
    }
    // Retired after the surface has switched to its replacement, so it does not refer to a retired
    // image.
    slides::retire_image(world, replaced);
  }
  // Compared through read first, so an unchanged pose does not touch the surface.
  if (auto now = world.get_mut<slides::SlideSurface>(e); !(now->read().slide == posed))
    now->get().slide = std::move(posed);
}

}  // namespace tessarine::project
