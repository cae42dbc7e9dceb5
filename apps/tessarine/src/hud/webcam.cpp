// The webcam bubble while presenting: `configure` decides whether the
// camera is needed and keeps the shared feed configured from the webcam
// preferences, `update` places and cuts the bubble in the slide area and
// shows the camera's error line. Every write is skipped when the value is
// unchanged, so a steady bubble marks nothing as changed.
#include "tessarine/hud/webcam.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_runtime/webcam.hpp"
#include "deck_sources/capture.hpp"
#include "render3d/assets.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/hud.hpp"
#include "tessarine/settings.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::hud::webcam {

namespace {

using settings::webcam::Background;
using settings::webcam::WebcamCorner;
using settings::webcam::WebcamPreferences;
using settings::webcam::WebcamShape;
using settings::webcam::WebcamSize;
using Kind = deck_runtime::webcam::WebcamStatus::Kind;

// Larger than any bubble side, so a circle needs no radius derived from its size.
constexpr float kFullRadius = std::numeric_limits<float>::max();
constexpr ui::Color kLineText = ui::Color::srgb(0.949F, 0.949F, 0.957F);

template <class C>
std::vector<ecs::Entity> marked(const ecs::World& world) {
  const auto* storage = world.storage_if<C>();
  return storage ? storage->entities : std::vector<ecs::Entity>{};
}

// The share of the slide area's width and height that the bubble's box may take. The return after
// the switch treats a value outside the enum as Medium.
float size_factor(WebcamSize size) {
  switch (size) {
    case WebcamSize::Small: return 0.16F;
    case WebcamSize::Medium: return 0.24F;
    case WebcamSize::Large: return 0.32F;
  }
  return 0.24F;
}

// The blur strength and the colour are read only for the background that uses them. A value
// outside the enum falls back to the original picture.
deck_sources::CameraBackground background_of(const WebcamPreferences& p) {
  switch (p.background) {
    case Background::Original: return deck_sources::CameraBackground::off();
    case Background::Remove: return deck_sources::CameraBackground::remove();
    case Background::Blur: return deck_sources::CameraBackground::blur(p.blur_strength);
    case Background::Color: return deck_sources::CameraBackground::color(p.color[0], p.color[1], p.color[2]);
  }
  return deck_sources::CameraBackground::off();
}

// Called on each `configure` run while the camera is needed, not just on a change, so an edited
// background reaches a feed that is already running. Does nothing unless both the feed and the
// image assets exist.
void configure_feed(ecs::World& world, const WebcamPreferences& prefs) {
  auto* feed = world.get_resource<deck_runtime::webcam::WebcamFeed>();
  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (feed == nullptr || images == nullptr) return;
  // Configuring the same camera only hands over the background; the feed
  // is written through so a steady feed raises no change.
  const bool same = feed->request && feed->request->camera_id == prefs.camera_id;
  auto live = world.resource_mut<deck_runtime::webcam::WebcamFeed>();
  // A first request or another camera id goes through `get` and counts as a change. With no
  // request yet, `same` is false.
  deck_runtime::webcam::WebcamFeed& target = same ? live->bypass_change_detection() : live->get();
  target.configure(*images, prefs.camera_id, background_of(prefs));
}

// A feed without an image is left alone, so calling this on every run while no camera is needed
// does not mark the feed as changed again and again.
void stop_feed(ecs::World& world) {
  const auto* feed = world.get_resource<deck_runtime::webcam::WebcamFeed>();
  if (feed == nullptr || !feed->image()) return;
  world.resource_mut<deck_runtime::webcam::WebcamFeed>()->get().stop();
}

bool settings_preview(const ecs::World& world) {
  const auto* s = world.get_resource<settings::Settings>();
  return s != nullptr && s->webcam_preview();
}

// Returns a reference, either into the `Settings` resource or to a static default that outlives
// the call. Copy it before writing to the world, as `configure` does.
const WebcamPreferences& prefs_of(const ecs::World& world) {
  static const WebcamPreferences kDefaults{};
  const auto* s = world.get_resource<settings::Settings>();
  return s != nullptr ? s->webcam() : kDefaults;
}

// The slide of the running presentation's current cue, when it runs.
const deck_model::Slide* current_slide(const ecs::World& world) {
  if (world.get_resource<engine::Presenting>() == nullptr) return nullptr;
  const auto* p = world.get_resource<deck_runtime::present::Presentation>();
  if (p == nullptr || !p->player) return nullptr;
  const std::size_t cue = p->player->current();
  // Covers an empty deck as well as a cue past the end.
  if (cue >= p->deck.cues.size()) return nullptr;
  // A cue names its slide by id, not by position, hence the search. The returned pointer points
  // into the presentation's own deck, so use it before anything changes that deck.
  const auto id = p->deck.cues[cue].slide;
  for (const auto& slide : p->deck.slides)
    if (slide.id == id) return &slide;
  return nullptr;
}

bool slide_shows_camera(ecs::World& world) {
  for (const auto& [surface, playback, marker] :
       world.query<const deck_runtime::slides::SlideSurface, const deck_runtime::slides::SourcePlaybackOf,
                   const deck_runtime::present::PresentSurface>()) {
    (void)marker;
    // Both must hold on the same presented surface: it plays live with the camera, and its slide
    // has a webcam that is visible.
    if (playback.value == deck_runtime::slides::SourcePlayback::LiveWithCamera && surface.slide.has_visible_webcam())
      return true;
  }
  return false;
}

// Reads before it writes, so a display that is already right causes no change. An entity without a
// `Node` is skipped.
void set_display(ecs::World& world, ecs::Entity e, bool shown) {
  const auto want = shown ? ui::Display::Flex : ui::Display::None;
  if (const auto* n = world.get<ui::Node>(e); n && n->display != want) world.get_mut<ui::Node>(e)->get().display = want;
}

// Swaps in an empty image node only when there is a texture or a crop to drop, or no image node at
// all, so repeated calls on an empty bubble write nothing.
void reset_image(ecs::World& world, ecs::Entity e) {
  if (const auto* n = world.get<ui::ImageNode>(e); n == nullptr || n->texture.impl || n->rect)
    world.insert(e, image_node());
}

// The slide area in logical px: the presentation camera's viewport.
std::optional<ui::Rect> slide_area(ecs::World& world) {
  const auto* primaries = world.storage_if<window::PrimaryWindow>();
  if (primaries == nullptr || primaries->entities.empty()) return std::nullopt;
  const auto* w = world.get<window::Window>(primaries->entities.front());
  if (w == nullptr) return std::nullopt;
  for (const auto& [camera, marker] : world.query<const window::Camera, const deck_runtime::present::PresentCamera>()) {
    (void)marker;
    // The first presentation camera decides: if it has no viewport there is no slide area, and no
    // other camera is tried.
    if (!camera.viewport) return std::nullopt;
    const float scale = w->resolution.scale();
    const auto& v = *camera.viewport;
    // The viewport is in physical pixels and UI nodes are in logical ones. At scale 2, a viewport
    // at 0,60 of 2560x1440 becomes the rectangle from 0,30 to 1280,750.
    const float x0 = static_cast<float>(v.x) / scale, y0 = static_cast<float>(v.y) / scale;
    return ui::Rect{{x0, y0}, {x0 + static_cast<float>(v.width) / scale, y0 + static_cast<float>(v.height) / scale}};
  }
  return std::nullopt;
}

}  // namespace

// The one definition of an empty picture, shared by `spawn_bubble`, `reset_image` and
// `show_image`, so that all three start from the same node.
ui::ImageNode image_node() { return ui::ImageNode{}; }

// The bubble starts hidden with no size or position; `update` fills those in once there is a live
// picture. `update` finds it by `Overlay` and does nothing unless exactly one exists. It ignores
// picking, so clicks go to what lies beneath.
ecs::Entity spawn_bubble(ecs::World& world, ecs::Entity camera) {
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.display = ui::Display::None;
  return world.spawn(std::move(node), image_node(), ui::BorderRadius::px(0), ui::UiTargetCamera{camera},
                     ui::GlobalZIndex{3}, PresentUi{}, Overlay{}, ui::Pickable::ignore());
}

// Builds the line hidden and with empty text; `update` finds it by `CameraError`, then writes the
// message and shows it. A bottom of 115% lifts its lower edge above the parent's top by 15% of the
// parent's height, and left and right at zero stretch it across the parent's width.
ecs::Entity error_message(ecs::World& world, ecs::Entity parent) {
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::zero();
  node.right = ui::Val::zero();
  node.bottom = ui::Val::percent(115);
  node.padding = ui::UiRect::all(ui::Val::px(8));
  node.display = ui::Display::None;
  const ecs::Entity line = world.spawn(std::move(node));
  world.set_parent(line, parent);
  world.insert(line, ui::BorderRadius::px(6));
  world.insert(line, ui::BackgroundColor{ui::Color::srgba(0.086F, 0.086F, 0.094F, 0.9F)});
  world.insert(line, CameraError{});
  // A click on the line retries the camera and does not advance the slide.
  world.insert(line, HudHitArea{});
  tsr_design::tokens::text("", tsr_design::tokens::font(13), kLineText).insert_into(world, line);
  world.observe(line, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    retry(w);
  });
  return line;
}

// Ignored while the bar is at 0.3 visibility or less, so a click on a line that has nearly faded
// out does nothing. It only stops the feed: the next `configure` run configures it again if a
// placement or the settings preview still needs the camera.
void retry(ecs::World& world) {
  const auto* hud = world.get_resource<Hud>();
  if (hud == nullptr || hud->visibility <= 0.3F) return;
  // A click on the line is the presenter's own request for the camera.
  (void)deck_sources::capture::request_permission(deck_sources::capture::ConsentKind::Camera);
  if (world.get_resource<deck_runtime::webcam::WebcamFeed>() != nullptr)
    world.resource_mut<deck_runtime::webcam::WebcamFeed>()->get().stop();
}

// Shows the entity and gives it a size and radius. Without a position, left and top keep their
// present values, so a caller can leave the placing to layout. An entity without a `Node` is left
// untouched, radius included.
void place_picture(ecs::World& world, ecs::Entity e, std::optional<ui::Vec2> position, float width, float height,
                   float radius) {
  const auto* n = world.get<ui::Node>(e);
  if (n == nullptr) return;
  ui::Node want = *n;
  want.display = ui::Display::Flex;
  want.width = ui::Val::px(width);
  want.height = ui::Val::px(height);
  if (position) {
    want.left = ui::Val::px(position->x);
    want.top = ui::Val::px(position->y);
  }
  // The wanted node starts as a copy of the present one, so this single comparison covers every
  // field and the fields not set here survive.
  if (!(want == *n)) world.get_mut<ui::Node>(e)->get() = want;
  const ui::BorderRadius r = ui::BorderRadius::px(radius);
  if (const auto* have = world.get<ui::BorderRadius>(e); have == nullptr || !(*have == r)) world.insert(e, r);
}

// Compares the texture's identity, not its pixels, so new frames drawn into the same texture need
// no write. On a change the whole image node is replaced, not patched.
void show_image(ecs::World& world, ecs::Entity e, const gpu::Texture& texture, std::optional<ui::Rect> crop) {
  const auto* n = world.get<ui::ImageNode>(e);
  if (n != nullptr && n->texture.impl == texture.impl && n->rect == crop) return;
  ui::ImageNode image = image_node();
  image.texture = texture;
  image.rect = crop;
  world.insert(e, std::move(image));
}

// Pure geometry with no access to the world. `width` and `height` are the camera's frame size and
// must not be zero, since both are divisors; `update` checks that first. Example: a 1600x900 area
// at the origin, Medium, Rounded, bottom right, with a 1280x720 camera gives a 384x216 box and a
// bubble of that size. The margin is 22.5, the position 1193.5,661.5 and the radius 64.8.
Bubble place(const WebcamPreferences& prefs, ui::Rect area, std::uint32_t width, std::uint32_t height) {
  Bubble out;
  const float W = area.width(), H = area.height();
  const float f = size_factor(prefs.size);
  const ui::Vec2 box{W * f, H * f};
  if (prefs.shape == WebcamShape::Circle) {
    const float side = std::min(box.x, box.y);
    out.size = {side, side};
  } else {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The smaller ratio fits the whole frame in the box without distortion. A 640x480 camera in a
    // 384x216 box gets min(0.6, 0.45), so 288x216.
    const float scale = std::min(box.x / w, box.y / h);
    out.size = {w * scale, h * scale};
  }
  // The margin comes from the shorter side of the area, so it is the same horizontally and
  // vertically.
  const float m = 0.025F * std::min(W, H);
  const bool left = prefs.corner == WebcamCorner::TopLeft || prefs.corner == WebcamCorner::BottomLeft;
  const bool top = prefs.corner == WebcamCorner::TopLeft || prefs.corner == WebcamCorner::TopRight;
  out.position.x = left ? area.min.x + m : area.max.x - m - out.size.x;
  out.position.y = top ? area.min.y + m : area.max.y - m - out.size.y;
  switch (prefs.shape) {
    case WebcamShape::Circle: out.radius = kFullRadius; break;
    case WebcamShape::Rounded: out.radius = 0.3F * std::min(out.size.x, out.size.y); break;
    case WebcamShape::Rectangle: out.radius = 0; break;
  }
  if (prefs.shape == WebcamShape::Circle) {
    // A round bubble shows the largest centred square of the camera frame. The crop is in pixels
    // of the feed's image, which is taken to hold the whole frame scaled to `kImageWidth` by
    // `kImageHeight`, so each axis is converted by its own ratio. For 1280x720, `s` is 720 and the
    // crop is 0.5625 of the image's width by its full height. The other shapes leave the crop
    // empty and show the whole image.
    const float s = static_cast<float>(std::min(width, height));
    const float cw = static_cast<float>(deck_runtime::webcam::kImageWidth) * s / static_cast<float>(width);
    const float ch = static_cast<float>(deck_runtime::webcam::kImageHeight) * s / static_cast<float>(height);
    out.crop = ui::Rect::from_center_size(ui::Vec2{320, 240}, ui::Vec2{cw, ch});
  }
  return out;
}

// Settles the placement that `update` reads later in the same chain: 0 for no picture, 1 when the
// slide itself shows the camera, 2 for the bubble. The preferences are copied because the world is
// written to further down.
void configure(ecs::World& world) {
  const WebcamPreferences prefs = prefs_of(world);
  const bool preview = settings_preview(world);
  std::uint8_t placement = 0;
  const deck_model::Slide* slide = current_slide(world);
  if (slide != nullptr) {
    // Needs no null check: `current_slide` returns a slide only when `Presenting` exists.
    const auto* presenting = world.get_resource<engine::Presenting>();
    // A slide with its own camera picture gets no bubble as well, and the open overview always
    // gives 0.
    if (slide_shows_camera(world) || presenting->overview) {
      placement = presenting->overview ? 0 : 1;
    } else {
      // The bubble needs the presenter's webcam switch on and a slide that does not hide the
      // overlay.
      placement = presenting->webcam && !slide->hide_webcam_overlay ? 2 : 0;
    }
  }
  if (const auto* have = world.get_resource<Placement>(); have == nullptr || have->value != placement) {
    if (have == nullptr) {
      world.insert_resource(Placement{placement});
    } else {
      world.resource_mut<Placement>()->get().value = placement;
    }
  }
  // The settings preview keeps the feed running even at placement 0. Without it, opening the
  // overview stops the camera, and closing it configures the feed again if the slide calls for it.
  if (placement != 0 || preview) {
    configure_feed(world, prefs);
  } else {
    stop_feed(world);
  }
}

// Handles the error line first and the bubble second, so an error is shown even when the bubble
// stays hidden. Without exactly one bubble neither is touched.
void update(ecs::World& world) {
  const auto bubbles = marked<Overlay>(world);
  if (bubbles.size() != 1) return;
  const ecs::Entity bubble = bubbles.front();
  const auto* feed = world.get_resource<deck_runtime::webcam::WebcamFeed>();
  const deck_runtime::webcam::WebcamStatus status = feed ? feed->status() : deck_runtime::webcam::WebcamStatus::off();

  // The error line: the error's own text, without its kind.
  std::optional<std::string> error;
  // An error without details still sets an empty string, which differs from no error: the line
  // then appears with only the retry text. Off, starting and running leave `error` unset and hide
  // the line.
  if (status.kind == Kind::Errored) error = status.error ? status.error->message : std::string();
  if (status.kind == Kind::BackgroundError) error = status.text;
  for (const ecs::Entity line : marked<CameraError>(world)) {
    const auto* node = world.get<ui::Node>(line);
    const auto* text = world.get<ui::Text>(line);
    if (node == nullptr || text == nullptr) continue;
    if (!error) {
      set_display(world, line, false);
      continue;
    }
    const std::string wanted = *error + " · Retry camera";
    // Entered only for a new message or a line that was hidden, so the activity time is stamped
    // once per appearance. A standing error does not renew it on every run.
    if (text->text != wanted || node->display == ui::Display::None) {
      if (world.get_resource<Hud>() != nullptr) {
        const auto* time = world.get_resource<ecs::Time>();
        world.resource_mut<Hud>()->get().last_activity = time ? time->elapsed_secs() : 0.0;
      }
      if (text->text != wanted) world.get_mut<ui::Text>(line)->get().text = wanted;
      set_display(world, line, true);
    }
  }

  const auto* placement = world.get_resource<Placement>();
  const auto handle = feed ? feed->image() : std::nullopt;
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  const render3d::Image* image = handle && images ? images->get(*handle) : nullptr;
  const auto area = slide_area(world);
  const bool live = status.kind == Kind::Running && status.width > 0 && status.height > 0;
  // All of these must hold before the bubble shows. The size test also protects the divisions in
  // `place`, as a running feed may report a zero width or height.
  if (placement == nullptr || placement->value != 2 || !live || image == nullptr || !area) {
    set_display(world, bubble, false);
    // The texture is dropped only once the feed has no image. If the bubble is hidden for another
    // reason, such as a slide that hides the overlay, it keeps its picture and needs no new image
    // node when it returns.
    if (!handle) reset_image(world, bubble);
    return;
  }
  const Bubble b = place(prefs_of(world), *area, status.width, status.height);
  place_picture(world, bubble, b.position, b.size.x, b.size.y, b.radius);
  show_image(world, bubble, image->texture, b.crop);
}

// Reports what is stored and changes nothing. The bubble's size and position are the values
// `place_picture` last set on the node, in logical pixels rounded to whole numbers, not the
// computed layout. They are printed only while the bubble is displayed.
std::string describe(const ecs::World& world) {
  const auto* placement = world.get_resource<Placement>();
  std::string out = "webcam placement " + std::to_string(placement ? placement->value : 0) + " · feed ";
  const auto* feed = world.get_resource<deck_runtime::webcam::WebcamFeed>();
  const auto status = feed ? feed->status() : deck_runtime::webcam::WebcamStatus::off();
  switch (status.kind) {
    case Kind::Off: out += "idle"; break;
    case Kind::Starting: out += "starting"; break;
    case Kind::Running: out += "live " + std::to_string(status.width) + "x" + std::to_string(status.height); break;
    case Kind::BackgroundError: out += "message \"" + status.text + "\""; break;
    case Kind::Errored: out += "failed \"" + (status.error ? status.error->display() : std::string()) + "\""; break;
  }
  const auto* bubbles = world.storage_if<Overlay>();
  // Uses the same rule as `update`: any number of bubbles other than one counts as no bubble.
  const auto* node = bubbles && bubbles->entities.size() == 1 ? world.get<ui::Node>(bubbles->entities.front()) : nullptr;
  if (node == nullptr) return out + " · no bubble";
  if (node->display == ui::Display::None) return out + " · bubble hidden";
  const auto whole = [](float v) { return std::to_string(static_cast<long>(std::lround(v))); };
  return out + " · bubble " + whole(node->width.value) + "x" + whole(node->height.value) + " at " +
         whole(node->left.value) + "," + whole(node->top.value);
}

}  // namespace tessarine::hud::webcam
