/*
 * Shows animated toolbar icons cut from one atlas picture, whose columns are animation frames and
 * whose rows are icons, with the dark theme's rows below the light ones. Two systems share the
 * Atlas resource: the first decodes and uploads the colour or grey texture when it is first
 * wanted, the second moves hover and press progress and writes the matching cell, tint and scale.
 * An icon holds the entity of its button and follows that button's hover, interaction and disabled
 * components, so it stays still unless all three are present.
 */
#include "tessarine/layout/toolbar_icons.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "deck_comp/decode.hpp"
#include "ecs/log.hpp"
#include "ecs/time.hpp"
#include "tessarine/settings.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/render.hpp"

extern "C" {
extern const std::uint8_t tessarine_toolbar_atlas[], tessarine_toolbar_atlas_end[];
}

namespace tessarine::layout::toolbar::icons {

namespace tokens = tsr_design::tokens;

namespace {

// A frame longer than this counts as this long, so a stall never skips an
// animation.
constexpr float kMaxStep = 1.0f / 30.0f;

// Moves by at most step and never past the target: 0.2 toward 1 with a step of 0.25 gives 0.45,
// while 0.9 gives 1. The step must not be negative, because std::clamp needs ordered bounds.
float toward(float value, float target, float step) {
  return value + std::clamp(target - value, -step, step);
}

void wake(ecs::World& world) {
  if (auto* w = world.get_resource<tsr_design::wake::Wake>()) w->frames(2);
}

std::optional<gpu::Texture> upload(ecs::World& world, const AtlasPixels& pixels) {
  const auto* rd = world.get_resource<window::RenderDevice>();
  // Without a render device the result is an empty texture and not nullopt, so the slot counts as
  // filled and animate still runs. A nullopt means a failure that has already been logged.
  if (!rd) return gpu::Texture{};
  gpu::TextureDescriptor d;
  d.label = "toolbar icon atlas";
  d.size = {pixels.width, pixels.height, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  auto texture = rd->device.create_texture(d);
  if (!texture) {
    ecs::log::error("toolbar icon atlas: " + texture.error().message);
    return std::nullopt;
  }
  if (auto written =
          rd->queue.write_texture({*texture}, *pixels.rgba, {0, pixels.width * 4, pixels.height},
                                  {pixels.width, pixels.height, 1});
      !written) {
    ecs::log::error("toolbar icon atlas: " + written.error().message);
    return std::nullopt;
  }
  return *texture;
}

// The button keeps the hover and interaction state the icons follow, and a
// disabled flag even when nothing has set one yet.
void follow(ecs::World& world, ecs::Entity button) {
  // Only absent components are added, so a state the button already has is not reset.
  if (!world.has<ui::Hovered>(button)) world.insert(button, ui::Hovered{});
  if (!world.has<ui::Interaction>(button)) world.insert(button, ui::Interaction{});
  if (!world.has<tokens::Disabled>(button)) world.insert(button, tokens::Disabled{false});
}

}  // namespace

// The two symbols mark the start and the end of the linked data, so their difference is its
// length. The span owns nothing.
std::span<const std::uint8_t> builtin_atlas() {
  return {tessarine_toolbar_atlas,
          static_cast<std::size_t>(tessarine_toolbar_atlas_end - tessarine_toolbar_atlas)};
}

// The size must match exactly because cell works out its rectangles from constants; a picture of
// another size would be cut in the wrong places.
std::expected<AtlasPixels, std::string> decode_atlas(std::span<const std::uint8_t> webp) {
  if (deck_comp::sniff_picture(webp) != deck_comp::PictureFormat::Webp)
    return std::unexpected(std::string("the picture is not a WebP file"));
  auto image = deck_comp::decode_picture(deck_model::AssetId{}, webp, 4096);
  if (!image) return std::unexpected(image.error());
  if (image->width != kAtlasWidth || image->height != kAtlasHeight)
    return std::unexpected("the picture is " + std::to_string(image->width) + " x " +
                           std::to_string(image->height) + ", not " + std::to_string(kAtlasWidth) +
                           " x " + std::to_string(kAtlasHeight));
  return AtlasPixels{image->width, image->height, std::move(image->bytes)};
}

const std::expected<AtlasPixels, std::string>& builtin_pixels() {
  // Decoded on the first call and kept for the life of the program, a failure included, so both
  // colour variants start from one decoding.
  static const std::expected<AtlasPixels, std::string> decoded = decode_atlas(builtin_atlas());
  return decoded;
}

std::pair<IconPress, ui::UiTransform> IconPress::on(ecs::Entity button) {
  ui::UiTransform t;
  t.scale = {kRestScale, kRestScale};
  return {IconPress{button, 0}, t};
}

// Maps 0 to the first frame and 1 to frame kFrames - 1, rounding to the nearest in between. The
// clamp also keeps a negative value away from the unsigned conversion.
std::uint32_t frame_of(float hover) {
  const float f = std::round(std::clamp(hover, 0.0f, 1.0f) * static_cast<float>(kFrames - 1));
  return static_cast<std::uint32_t>(f);
}

// The remainder keeps a too large icon number within its theme's rows, and a frame past the end
// takes the last column.
ui::Rect cell(std::uint32_t frame, std::uint8_t icon, bool dark) {
  const auto row = static_cast<float>(icon % kIcons + (dark ? kIcons : 0));
  const float x = static_cast<float>(std::min(frame, kFrames - 1) * kCellWidth);
  const float y = row * static_cast<float>(kCellHeight);
  return {{x, y}, {x + static_cast<float>(kCellWidth), y + static_cast<float>(kCellHeight)}};
}

// The shrink is relative to the rest scale: a full press ends at kRestScale * (1 - kPressShrink).
float press_scale(float press) {
  const float eased = tsr_design::tooltip::cubic_bezier(0.3f, 0.0f, 0.5f, 1.0f, press);
  return kRestScale * (1 - kPressShrink * eased);
}

// The ImageNode starts empty, and animate fills in texture and cell once the atlas is ready. The
// margins work out as 48.6 - 2 × 6.3 = 36 and 45 - 2 × 7.5 = 30.
ecs::Entity spawn(ecs::World& world, ecs::Entity button, std::uint8_t icon) {
  // The cell is drawn at 0.45 of its size; the negative margins keep the
  // layout box at 36 × 30 so the picture may overflow it.
  ui::Node n;
  n.width = ui::Val::px(48.6f);
  n.height = ui::Val::px(45);
  n.flex_shrink = 0;
  n.margin =
      ui::UiRect{ui::Val::px(-6.3f), ui::Val::px(-6.3f), ui::Val::px(-7.5f), ui::Val::px(-7.5f)};
  auto [press, transform] = IconPress::on(button);
  const ecs::Entity e = world.spawn(std::move(n), ToolbarIcon{button, 0, icon}, ui::ImageNode{},
                                    press, transform, ui::Pickable::ignore());
  world.set_parent(e, button);
  follow(world, button);
  return e;
}

// Gives the press effect to a node that need not be a ToolbarIcon; animate handles the two in
// separate loops. Calling it again puts the progress back to 0.
void press_with(ecs::World& world, ecs::Entity icon_node, ecs::Entity button) {
  auto [press, transform] = IconPress::on(button);
  world.insert(icon_node, press);
  world.insert(icon_node, transform);
  follow(world, button);
}

// Mixes nine parts of a pixel's brightness with one part of a bluish tint and leaves alpha alone.
// White becomes 238, 243, 252 and black becomes 8, 13, 22.
std::expected<AtlasPixels, std::string> grey_atlas(const AtlasPixels& colour) {
  if (!colour.rgba || colour.rgba->size() != std::size_t{colour.width} * colour.height * 4)
    return std::unexpected(std::string("the decoded toolbar atlas has no RGBA pixels"));
  // Works on a copy, since the colour pixels may belong to the cached decoding and must stay as
  // they are.
  auto out = std::make_shared<std::vector<std::uint8_t>>(*colour.rgba);
  // In whole numbers (100000 × the value), so a half is exactly a half.
  constexpr std::array<std::uint32_t, 3> kTint{80, 130, 220};
  for (std::size_t i = 0; i + 3 < out->size(); i += 4) {
    std::uint8_t* px = out->data() + i;
    // Taken before the inner loop overwrites the channels it reads. The weights add up to 10000,
    // so l is at most 2550000 and nine times that still fits in 32 bits.
    const std::uint32_t l = 2126u * px[0] + 7152u * px[1] + 722u * px[2];
    for (std::size_t c = 0; c < 3; ++c)
      px[c] = static_cast<std::uint8_t>(std::min((9u * l + 10000u * kTint[c] + 50000u) / 100000u, 255u));
  }
  return AtlasPixels{colour.width, colour.height, std::move(out)};
}

// Returns early once the wanted variant is there, so the other one is made only if the setting
// changes to it.
void prepare_atlas(ecs::World& world) {
  auto* atlas = world.get_resource<Atlas>();
  if (!atlas || atlas->failed) return;
  const auto* settings = world.get_resource<tessarine::settings::Settings>();
  const bool grey = settings && settings->gray_toolbar_icons();
  if (grey ? atlas->grey.has_value() : atlas->colour.has_value()) return;
  const auto builtin = builtin_atlas();
  // Compares address and length, not contents, to tell whether the cached decoding applies.
  const bool is_builtin = atlas->source.data() == builtin.data() && atlas->source.size() == builtin.size();
  auto pixels = is_builtin ? builtin_pixels() : decode_atlas(atlas->source);
  if (pixels && grey) pixels = grey_atlas(*pixels);
  if (!pixels) {
    ecs::log::error("toolbar icon atlas: " + pixels.error() +
                    "; the toolbar buttons show no icons");
    // The flag covers both variants: after one failure neither is tried again, which also keeps
    // the error from being logged on every update.
    world.resource_mut<Atlas>()->get().failed = true;
    return;
  }
  auto texture = upload(world, *pixels);
  if (!texture) {
    world.resource_mut<Atlas>()->get().failed = true;
    return;
  }
  auto live = world.resource_mut<Atlas>();
  (grey ? (*live)->grey : (*live)->colour) = std::move(*texture);
  wake(world);
}

void animate(ecs::World& world) {
  const auto* atlas = world.get_resource<Atlas>();
  if (!atlas) return;
  const auto* settings = world.get_resource<tessarine::settings::Settings>();
  const auto& slot = settings && settings->gray_toolbar_icons() ? atlas->grey : atlas->colour;
  if (!slot) return;
  const gpu::Texture picture = *slot;
  const auto* time = world.get_resource<ecs::Time>();
  const float dt = std::min(time ? static_cast<float>(time->delta_secs()) : 0.0f, kMaxStep);
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  const tsr_design::motion::Motion still{};
  const auto& m = motion ? *motion : still;
  const auto* theme = world.get_resource<tokens::Theme>();
  const bool dark = theme && theme->is_dark();

  // A button's state, when it has all three parts the icons follow.
  struct State {
    bool hovered, disabled, pressed;
  };
  const auto state_of = [&](ecs::Entity button) -> std::optional<State> {
    const auto* hovered = world.get<ui::Hovered>(button);
    const auto* disabled = world.get<tokens::Disabled>(button);
    const auto* interaction = world.get<ui::Interaction>(button);
    if (!hovered || !disabled || !interaction) return std::nullopt;
    return State{hovered->value, disabled->value,
                 interaction->state == ui::Interaction::State::Pressed};
  };

  bool moved = false;
  const float hover_step = m.step(dt, kHoverSeconds);
  std::vector<ecs::Entity> icons;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<ToolbarIcon>, ecs::With<ui::ImageNode>>())
    icons.push_back(e);
  for (ecs::Entity e : icons) {
    const ToolbarIcon icon = *world.get<ToolbarIcon>(e);
    const auto s = state_of(icon.button);
    if (!s) continue;
    // A button that becomes disabled while hovered gets target 0, so its icon plays back to the
    // first frame and does not stop midway.
    const float target = s->hovered && !s->disabled ? 1.0f : 0.0f;
    const float hover = toward(icon.hover, target, hover_step);
    if (hover != icon.hover) {
      world.get_mut<ToolbarIcon>(e)->get().hover = hover;
      moved = true;
    }
    const ui::Rect rect = cell(frame_of(hover), icon.icon, dark);
    const ui::Color tint = ui::Color::white(s->disabled ? kDisabledAlpha : 1.0f);
    const auto* image = world.get<ui::ImageNode>(e);
    // The node is written only when something differs. A change of theme or of the grey setting
    // shows up here as another rectangle or texture, even when no icon is moving.
    if (image->texture.impl != picture.impl || image->rect != std::optional<ui::Rect>(rect) ||
        image->color != tint) {
      ui::ImageNode& node = world.get_mut<ui::ImageNode>(e)->get();
      node.texture = picture;
      node.rect = rect;
      node.color = tint;
    }
  }

  const float press_step = m.step(dt, kPressSeconds);
  std::vector<ecs::Entity> pressed;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<IconPress>, ecs::With<ui::UiTransform>>())
    pressed.push_back(e);
  for (ecs::Entity e : pressed) {
    const IconPress p = *world.get<IconPress>(e);
    const auto s = state_of(p.button);
    if (!s) continue;
    const float target = s->pressed && !s->disabled ? 1.0f : 0.0f;
    const float press = toward(p.press, target, press_step);
    if (press == p.press) continue;
    world.get_mut<IconPress>(e)->get().press = press;
    const float scale = press_scale(press);
    world.get_mut<ui::UiTransform>(e)->get().scale = {scale, scale};
    moved = true;
  }
  // More frames are requested only after a movement, so the requests stop once the icons have
  // reached their targets.
  if (moved) wake(world);
}

void add_to(ecs::App& app) {
  app.init_resource<Atlas>();
  // The chain runs prepare_atlas first, so a texture made in this update is there for animate in
  // the same one.
  app.add_systems(
      ecs::Update,
      ecs::chain(ecs::system("tessarine::layout::toolbar::icons::prepare_atlas", &prepare_atlas),
                 ecs::system("tessarine::layout::toolbar::icons::animate", &animate))
          .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Chrome)));
}

}  // namespace tessarine::layout::toolbar::icons
