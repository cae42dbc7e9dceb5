// The slide overview: a full-window grid of the presentation's slides,
// four columns, built once per opening and despawned when it closes; the
// focused slide wears the accent outline, a hovered one a faint one.
#include <cmath>

#include "deck_runtime/slides.hpp"
#include "render3d/assets.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/hud.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::hud {

namespace {

namespace tokens = tsr_design::tokens;

constexpr ui::Color kMuted = ui::Color::srgb(0.604F, 0.604F, 0.639F);
constexpr ui::Color kBackground = ui::Color::srgb(0.055F, 0.055F, 0.063F);
constexpr tokens::Tok kAccent{19};

// Returns a copy of the entity list, so a caller may despawn or change entities while walking it.
// A marker type that has no storage yet gives an empty list.
template <class C>
std::vector<ecs::Entity> marked(const ecs::World& world) {
  const auto* storage = world.storage_if<C>();
  return storage ? storage->entities : std::vector<ecs::Entity>{};
}

ecs::Entity child(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn(std::move(node));
  world.set_parent(e, parent);
  return e;
}

// Sizes are worked out in logical pixels, while `render_scale` counts physical ones, so the
// pictures are drawn at the screen's density. For 3840 physical pixels at scale 2 the logical
// width is 1920, a cell is 438 wide and 246 high (246.375 rounded), and `render_scale` is 2 * 438
// / 1920, about 0.456.
void build(ecs::World& world, const engine::Presenting& presenting, ecs::Entity camera, const window::Window& window,
           ui::Color accent) {
  const float scale = window.resolution.scale();
  const float logical_width = static_cast<float>(window.resolution.physical_width) / scale;
  const float width = overview_cell_width(logical_width);
  const float height = std::round(width * 1080.0F / 1920.0F);
  const float render_scale = scale * width / 1920.0F;

  ui::Node root_node;
  root_node.position_type = ui::PositionType::Absolute;
  root_node.left = ui::Val::zero();
  root_node.top = ui::Val::zero();
  root_node.width = ui::Val::vw(100);
  root_node.height = ui::Val::vh(100);
  root_node.overflow = ui::Overflow::scroll_y();
  // The `Overview` marker on this root is how `overview` knows on later runs that the grid is
  // built, and what it despawns on closing. Its z-index of 5 puts it above the webcam bubble,
  // which uses 3.
  const ecs::Entity root = world.spawn(root_node, ui::BackgroundColor{kBackground}, ui::GlobalZIndex{5},
                                       ui::UiTargetCamera{camera}, tsr_design::popover::Scrollable{}, Overview{},
                                       PresentUi{});
  // Nothing under the overview sees its clicks.
  world.observe(root, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World&) { t.propagate(false); });

  ui::Node grid_node;
  grid_node.width = ui::Val::percent(100);
  grid_node.padding = ui::UiRect::all(ui::Val::px(48));
  grid_node.row_gap = ui::Val::px(24);
  grid_node.column_gap = ui::Val::px(24);
  grid_node.flex_wrap = ui::FlexWrap::Wrap;
  grid_node.align_content = ui::Align::FlexStart;
  grid_node.align_items = ui::Align::FlexStart;
  const ecs::Entity grid = child(world, root, grid_node);

  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  const auto slides = presenting.overview_slides();
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const bool focused = i == presenting.overview_cursor;
    ui::Node cell_node;
    cell_node.flex_direction = ui::FlexDirection::Column;
    cell_node.row_gap = ui::Val::px(8);
    cell_node.align_items = ui::Align::Center;
    const ecs::Entity cell = child(world, grid, cell_node);

    ui::Node picture_node;
    picture_node.width = ui::Val::px(width);
    picture_node.height = ui::Val::px(height);
    picture_node.flex_shrink = 0;
    const ecs::Entity picture = child(world, cell, picture_node);
    // Without image assets the handle stays at its default, and the cell is still built with its
    // outline and click.
    render3d::Handle<render3d::Image> image{};
    if (images != nullptr) image = images->add(deck_runtime::slides::slide_image(slides[i], render_scale));
    world.insert(picture, ui::BorderRadius::px(4));
    world.insert(picture, ui::ImageNode{});
    world.insert(picture, deck_runtime::slides::SlideSurface{slides[i], image, render_scale});
    // The outline is inserted on unfocused cells too, with no colour, because `overview` only
    // recolours an outline that exists and skips a cell without one.
    world.insert(picture, ui::Outline{ui::Val::px(3), ui::Val::px(3), focused ? accent : ui::Color::none()});
    world.insert(picture, ui::Interaction{});
    world.insert(picture, ui::Hovered{});
    world.insert(picture, OverviewCell{i});
    // The index is captured by value and `Presenting` is looked up again at the click, since the
    // presentation may have ended by then. The click only records the jump as pending.
    world.observe(picture, [i](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
      t.propagate(false);
      if (auto* p = w.get_resource<engine::Presenting>()) p->pending_jump = i;
    });

    const ecs::Entity label = child(world, cell, ui::Node{});
    ui::TextFont font = tokens::tabular(tokens::pixel_font(13));
    if (focused) font.weight = 700;
    tokens::text(std::to_string(presenting.slide_number(i)), std::move(font), kMuted).insert_into(world, label);
    world.insert(label, ui::Pickable::ignore());
  }
}

}  // namespace

// Takes the grid's 48 px padding on both sides (96) and the three 24 px gaps between four columns
// (72) off the width, then quarters the rest. Rounding down keeps four cells within one row: 1366
// gives 299.5, so 299, and the row needs 1364. Below 488 the floor of 80 applies and the cells
// wrap to fewer columns. The constants must change together with the padding and gaps in `build`.
float overview_cell_width(float window_width) {
  return std::max(std::floor((window_width - 96.0F - 72.0F) * 0.25F), 80.0F);
}

// Runs as a small state machine whose state is the presence of an `Overview` entity: closed
// despawns it, open with one recolours the outlines, open without one builds the grid.
void overview(ecs::World& world) {
  const auto* presenting = world.get_resource<engine::Presenting>();
  if (presenting == nullptr || !presenting->overview) {
    for (const ecs::Entity e : marked<Overview>(world))
      if (world.is_alive(e)) world.despawn(e);
    return;
  }
  const auto* theme = world.get_resource<tokens::Theme>();
  const ui::Color accent = tokens::tok(kAccent, theme != nullptr && theme->is_dark());

  // While the grid stands only the outlines follow the cursor and the pointer. Cell sizes and
  // pictures stay as built until the overview is closed and opened again.
  if (!marked<Overview>(world).empty()) {
    for (const ecs::Entity e : marked<OverviewCell>(world)) {
      const auto* hovered = world.get<ui::Hovered>(e);
      // Focus is tested before hover, so the focused cell keeps the accent under the pointer.
      const ui::Color wanted = world.get<OverviewCell>(e)->index == presenting->overview_cursor ? accent
                               : hovered != nullptr && hovered->value                         ? ui::Color::white(0.35F)
                                                                                              : ui::Color::none();
      // The colour is compared through `read` first, so that `get` is reached only for a real
      // change.
      if (auto outline = world.get_mut<ui::Outline>(e); outline && !(outline->read().color == wanted))
        outline->get().color = wanted;
    }
    return;
  }

  const auto cameras = marked<HudCamera>(world);
  std::optional<ecs::Entity> window;
  if (const auto* primaries = world.storage_if<window::PrimaryWindow>(); primaries && !primaries->entities.empty())
    window = primaries->entities.front();
  const auto* w = window ? world.get<window::Window>(*window) : nullptr;
  // Without exactly one HUD camera and a primary window nothing is spawned, so the next run tries
  // again.
  if (cameras.size() != 1 || w == nullptr) return;
  // `build` spawns entities while it reads the window, so it gets a copy and not a pointer into
  // the world's storage.
  const window::Window copy = *w;
  build(world, *presenting, cameras.front(), copy, accent);
}

}  // namespace tessarine::hud
