/*
 * Builds the stage column once when it appears, then keeps it in step with the application state.
 * mount spawns the preview area with the slide frame, the timeline strip and four floating pills,
 * and below it the rehearsal banner. The spawned entities carry marker components, and the sync
 * functions find them again through these instead of stored handles. Layout's Chrome decides about
 * insets, visibility and the strip's scrolling, while Playback decides about the banner. Buttons
 * change nothing here themselves; they send commands.
 */
#include "tessarine/stage/panel.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "tessarine/layout.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/sync/comments_ui.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"

namespace tessarine::stage::panel {

namespace tokens = tsr_design::tokens;
using layout::Btn;
using layout::BtnKind;
using layout::Command;
using layout::Lbl;
using layout::LblKind;
using layout::Vis;
using layout::VisKind;
using tokens::Tok;
using Kind = Command::Kind;

namespace {

ecs::Entity child(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn();
  world.set_parent(e, parent);
  world.insert(e, std::move(node));
  return e;
}

// A missing value becomes auto, which sync_control_insets later reads as "this edge is not
// pinned".
ui::Val inset(std::optional<float> v) { return v ? ui::Val::px(*v) : ui::Val::auto_(); }

ecs::Entity button(ecs::World& world, ecs::Entity parent, Kind command, std::string_view icon,
                   std::string_view tip, std::optional<BtnKind> role) {
  const ecs::Entity b = layout::icon_btn(world, parent, Command(command), icon, tip, 20);
  // Without a role, the button keeps what icon_btn gave it; the two build step buttons are made
  // this way.
  if (role) world.insert(b, Btn::of(*role));
  return b;
}

void pill_separator(ecs::World& world, ecs::Entity parent) {
  layout::separator(world, parent, 14, 3);
}

// Children are spawned in layout order: the frame comes before the strip in the preview area, and
// the banner follows the area in the column. Parts that depend on state start with display None,
// so they do not flash up before their state is first applied.
void spawn_panel(ecs::World& world, ecs::Entity column) {
  const ui::TextFont figures = tokens::tabular(tokens::ty::small());

  // 1. The preview area.
  ui::Node area;
  area.flex_direction = ui::FlexDirection::Column;
  area.align_items = ui::Align::Center;
  area.justify_content = ui::Align::Start;
  // The top value of 48 is the one sync_control_insets computes with the rulers off, 12 + 36, so
  // the slide does not jump on the first sync.
  area.padding = ui::UiRect{ui::Val::px(20), ui::Val::px(20), ui::Val::px(48), ui::Val::px(20)};
  // Lets the area shrink below the height of its content; otherwise a tall slide could push the
  // banner out of the column. Whatever does not fit is clipped.
  area.min_height = ui::Val::zero();
  area.overflow = ui::Overflow::clip();
  area.flex_grow = 1;
  const ecs::Entity preview = child(world, column, area);
  // sync_rehearsal swaps this token for 1 while the banner is shown, and back to 63 afterwards.
  world.insert(preview, tokens::Bg{Tok(63)});
  world.insert(preview, layout::PreviewArea{});

  // 2. The slide frame; the preview layout sizes and places it.
  ui::Node frame;
  frame.border = ui::UiRect::all(ui::Val::px(1));
  const ecs::Entity slide = child(world, preview, frame);
  world.insert(slide, ui::BorderRadius::px(2));
  world.insert(slide, tokens::BorderTok{Tok(52)});
  world.insert(slide, tokens::ShadowTok{4});
  world.insert(slide, layout::SlideFrame{});

  // 3. The timeline strip.
  ui::Node strip;
  strip.margin = ui::UiRect::top_(ui::Val::px(14));
  strip.row_gap = ui::Val::px(6);
  strip.flex_wrap = ui::FlexWrap::Wrap;
  strip.align_items = ui::Align::Center;
  strip.justify_content = ui::Align::Center;
  // In a tight area the strip keeps its height instead of being squeezed by the other flex
  // children.
  strip.flex_shrink = 0;
  strip.display = ui::Display::None;
  const ecs::Entity timeline = child(world, preview, strip);
  world.insert(timeline, layout::Timeline{});
  world.insert(timeline, tsr_design::popover::Scrollable{});
  world.insert(timeline, Vis{VisKind::StageStrip, false});

  // 4. The pills.
  const auto pill = [&](std::optional<float> l, std::optional<float> r, std::optional<float> t,
                        std::optional<float> b) {
    // An omitted edge stays auto, so a pill is held by one corner and grows away from it as its
    // content widens.
    const ecs::Entity p = child(world, preview, control_pill(l, r, t, b));
    world.insert(p, ui::BorderRadius::px(7));
    world.insert(p, tokens::Bg{Tok(2)});
    world.insert(p, tokens::BorderTok{Tok(11)});
    world.insert(p, tokens::ShadowTok{0});
    // Lifts the pills above the slide frame and the strip, their siblings, which have no index of
    // their own.
    world.insert(p, ui::ZIndex{1});
    // This marker lets sync_control_insets move and hide the pills, and it also stops hover
    // outlines from appearing for elements beneath them.
    world.insert(p, layout::StageControls{});
    return p;
  };
  // A: slide navigation, and placing a comment while comments are shown.
  const ecs::Entity a = pill(12, std::nullopt, 12, std::nullopt);
  button(world, a, Kind::PrevSlide, "chev-left", "Previous slide", BtnKind::PrevSlide);
  (void)layout::label(world, a, Lbl{LblKind::Position, false}, figures, Tok(15));
  button(world, a, Kind::NextSlide, "chev-right", "Next slide", BtnKind::NextSlide);
  sync::comments::ui::stage_button(world, a);
  // B: preview options.
  const ecs::Entity b = pill(std::nullopt, 12, 12, std::nullopt);
  button(world, b, Kind::PreviewNextTransition, "transition", "Preview transition to next slide",
         BtnKind::TransitionPreview);
  pill_separator(world, b);
  button(world, b, Kind::ToggleBackgroundAnimation, "animated-background", "Animated background",
         BtnKind::AnimatedBackground);
  button(world, b, Kind::TogglePresentationView, "view-3d", "Presentation view (3D)",
         BtnKind::View3d);
  // C: builds.
  const ecs::Entity c = pill(12, std::nullopt, std::nullopt, 12);
  button(world, c, Kind::PlaySlide, "play", "Play builds", BtnKind::PlayBuilds);
  pill_separator(world, c);
  const ecs::Entity builds =
      layout::pill_button(world, c, Btn::of(BtnKind::BuildsPanel), Command(Kind::ToggleBuilds),
                          "Builds", "Show or hide build controls");
  ui::Node dot_node;
  dot_node.width = ui::Val::px(6);
  dot_node.height = ui::Val::px(6);
  dot_node.display = ui::Display::None;
  const ecs::Entity dot = child(world, builds, dot_node);
  world.insert(dot, ui::BorderRadius::max());
  world.insert(dot, tokens::Bg{Tok(19)});
  // The dot sits inside the Builds button, so it ignores the pointer and leaves hovering and
  // clicks to the button.
  world.insert(dot, ui::Pickable::ignore());
  world.insert(dot, Vis{VisKind::HasBuilds, false});
  ui::Node steps_node;
  steps_node.column_gap = ui::Val::px(2);
  steps_node.align_items = ui::Align::Center;
  steps_node.display = ui::Display::None;
  // Both step buttons share one container, so a single visibility rule shows or hides them
  // together and the pill shrinks when they are gone.
  const ecs::Entity steps = child(world, c, steps_node);
  world.insert(steps, Vis{VisKind::BuildControls, false});
  button(world, steps, Kind::BuildPrev, "chev-left", "Previous build", std::nullopt);
  button(world, steps, Kind::PresentStep, "chev-right", "Next build|Ctrl+Enter", std::nullopt);
  // D: zoom.
  const ecs::Entity d = pill(std::nullopt, 12, std::nullopt, 12);
  button(world, d, Kind::ZoomOut, "minus", "Zoom out|Ctrl+-", BtnKind::ZoomOut);
  ui::Node percent_node;
  percent_node.height = ui::Val::px(20);
  percent_node.min_width = ui::Val::px(44);
  percent_node.align_items = ui::Align::Center;
  percent_node.justify_content = ui::Align::Center;
  const ecs::Entity percent = child(world, d, percent_node);
  world.insert(percent, ui::BorderRadius::px(5));
  world.insert(percent, tokens::Bg{Tok(63)});
  world.insert(percent, tokens::HoverBg{Tok(6)});
  world.insert(percent, tokens::PressedBg{Tok(7)});
  world.insert(percent, tsr_design::tooltip::Tooltip::new_("Actual size (100 %)"));
  (void)layout::label(world, percent, Lbl{LblKind::Zoom, false}, figures, Tok(15));
  // This node is not made by a button helper, so it sends its command itself. Stopping propagation
  // keeps the click from also reaching the pill and the stage behind it.
  world.observe(percent, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    (void)w.write_message(Command(Kind::Zoom100));
  });
  button(world, d, Kind::ZoomIn, "plus", "Zoom in|Ctrl+=", BtnKind::ZoomIn);
  pill_separator(world, d);
  (void)layout::pill_button(world, d, Btn::of(BtnKind::Fit), Command(Kind::ZoomFit), "Fit",
                            "Fit the slide to the stage. Space-drag to pan when zoomed.|Ctrl+0");

  // 5. The rehearsal banner.
  ui::Node banner_node;
  banner_node.width = ui::Val::percent(100);
  banner_node.column_gap = ui::Val::px(4);
  banner_node.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(1), ui::Val::px(1)};
  banner_node.align_items = ui::Align::Center;
  banner_node.justify_content = ui::Align::Center;
  banner_node.display = ui::Display::None;
  // Attached to the column and not to the preview area, so the banner takes its own row and is not
  // clipped or padded with the slide.
  const ecs::Entity banner = child(world, column, banner_node);
  world.insert(banner, tokens::Bg{Tok(21)});
  world.insert(banner, ui::Pickable::ignore());
  world.insert(banner, RehearsalBanner{});
  const ecs::Entity text = world.spawn();
  world.set_parent(text, banner);
  world.insert(text, ui::Node{});
  // The text is created with the light theme's value of token 22; the Fg inserted afterwards names
  // the same token, so the colour can follow the theme.
  tokens::text("Build Preview: Editing disabled", tokens::ty::small(), tokens::tok(Tok(22), false))
      .insert_into(world, text);
  world.insert(text, tokens::Fg{Tok(22)});
  (void)tsr_design::tooltip::spawn_info(world, banner,
                                        "Scrub the timeline to preview builds at the click times "
                                        "in Clips. Videos can play. Turn off Build "
                                        "Preview to edit on the slide.",
                                        tsr_design::tooltip::on_accent_tint);
}

using layout::nodes::marked;
using layout::nodes::edit_node;

// Remembers how far the wheel messages have been read. It lives in the world as a resource because
// the cursor has to survive from one run to the next, or old messages would be counted again.
struct TimelineWheel {
  static constexpr const char* ecs_type_name = "tessarine::stage::panel::TimelineWheel";
  ecs::MessageCursor<window::MouseWheel> cursor;
};

bool content_lock(const ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  // Without a Chrome resource, the content counts as unlocked.
  return chrome && chrome->content_lock();
}

}  // namespace

ui::Node control_pill(std::optional<float> left, std::optional<float> right,
                      std::optional<float> top, std::optional<float> bottom) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = inset(left);
  n.right = inset(right);
  n.top = inset(top);
  n.bottom = inset(bottom);
  n.height = ui::Val::px(28);
  n.padding = ui::UiRect::horizontal(ui::Val::px(4));
  n.border = ui::UiRect::all(ui::Val::px(1));
  n.column_gap = ui::Val::px(2);
  n.align_items = ui::Align::Center;
  return n;
}

// The columns are gathered first because spawn_panel adds entities, which must not happen while
// the query is running. The Added filter keeps a column from being filled a second time on later
// runs.
void mount(ecs::World& world) {
  std::vector<ecs::Entity> added;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<layout::StageColumn>>())
    added.push_back(e);
  for (ecs::Entity column : added) spawn_panel(world, column);
}

void sync_control_insets(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (!chrome) return;
  const bool lock = chrome->content_lock();
  // With rulers shown, the pills move in by 8 more pixels, from 12 to 20.
  const float in = chrome->rulers ? 20 : 12;
  for (ecs::Entity pill : marked<layout::StageControls>(world)) {
    edit_node(world, pill, [&](ui::Node& n) {
      n.display = lock ? ui::Display::None : ui::Display::Flex;
      // Only edges that are already pinned are changed. Pill B is held by its top and right;
      // giving it a left inset as well would pin it on both sides. Right and bottom insets keep
      // the 12 they were spawned with.
      if (!n.top.is_auto()) n.top = ui::Val::px(in);
      if (!n.left.is_auto()) n.left = ui::Val::px(in);
    });
  }
  if (const auto areas = marked<layout::PreviewArea>(world); areas.size() == 1) {
    // The 36 is the pill's height of 28 plus a gap of 8, so the slide starts below the upper
    // pills: at 48 without rulers and at 56 with them. Under the lock the pills are hidden, and 20
    // is enough.
    edit_node(world, areas.front(),
              [&](ui::Node& n) { n.padding.top = ui::Val::px(lock ? 20 : in + 36); });
  }
  for (ecs::Entity strip : marked<layout::Timeline>(world)) {
    edit_node(world, strip, [&](ui::Node& n) {
      // Under the lock, the strip becomes one unwrapped row across the full width, at most 30
      // percent of the area's height, that can scroll. Both branches must set the same four
      // fields, since the node persists and a value left out of one would linger after switching.
      if (lock) {
        n.overflow = ui::Overflow::scroll();
        n.max_height = ui::Val::percent(30);
        n.align_self = ui::Align::Stretch;
        n.flex_wrap = ui::FlexWrap::NoWrap;
      } else {
        n.overflow = ui::Overflow::visible();
        n.max_height = ui::Val::auto_();
        n.align_self = std::nullopt;
        n.flex_wrap = ui::FlexWrap::Wrap;
      }
    });
  }
}

// Turns wheel movement into a horizontal scroll of the timeline strip under the pointer, and only
// while the content is locked.
void scroll_code_timeline(ecs::World& world) {
  auto& memory = world.init_resource<TimelineWheel>();
  float delta = 0;
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  const bool shift = keys && (keys->pressed(window::KeyCode::ShiftLeft) ||
                              keys->pressed(window::KeyCode::ShiftRight));
  // The queue is read before the lock is checked. Movement made while unlocked is thereby used up
  // and cannot make the strip jump once the lock comes on.
  if (auto* queue = world.messages<window::MouseWheel>()) {
    memory.cursor.read(*queue, [&](const window::MouseWheel& w) {
      // Wheels that report lines count 28 pixels a line; those reporting pixels are taken as they
      // are.
      const float k = w.unit == window::MouseScrollUnit::Line ? 28.0f : 1.0f;
      // Shift turns a purely vertical wheel into a horizontal one. Without Shift, vertical
      // movement adds nothing here, and a device that reports its own x keeps it either way.
      const float amount = shift && w.x == 0 ? w.y : w.x;
      delta += amount * k;
    });
  }
  if (delta == 0 || !content_lock(world)) return;
  for (ecs::Entity strip : marked<layout::Timeline>(world)) {
    const auto* hovered = world.get<ui::Hovered>(strip);
    const auto* computed = world.get<ui::ComputedNode>(strip);
    if (!hovered || !hovered->value || !computed) continue;
    // The node sizes are physical pixels and the scroll offset is logical, hence the inverse
    // factor. Content 3000 wide in a strip of 1000 at a factor of 0.5 gives a limit of 1000.
    // Content that fits gives 0, so it cannot be scrolled.
    const float limit = std::max(
        (computed->content_size.x - computed->size.x) * computed->inverse_scale_factor, 0.0f);
    const auto* scroll = world.get<ui::ScrollPosition>(strip);
    const ui::Vec2 at = scroll ? scroll->offset : ui::Vec2{};
    // A positive delta moves towards the start. From 50, two lines up make 50 - 56 = -6, which is
    // held at 0.
    const float x = std::min(std::max(at.x - delta, 0.0f), limit);
    // Writes only on a real change or when the component is missing, and passes the vertical
    // offset through untouched.
    if (x != at.x || !scroll) world.insert(strip, ui::ScrollPosition{{x, at.y}});
  }
}

void sync_rehearsal(ecs::World& world) {
  // The preview's rehearsal flag: the keyframe timeline's Build Preview
  // drives its build clock.
  const auto* playback = world.get_resource<preview::Playback>();
  const bool rehearsing = playback != nullptr && playback->paused;
  // The content lock wins over rehearsal: while it is on, neither the tinted background nor the
  // banner appears, even with playback paused.
  const bool on = rehearsing && !content_lock(world);
  for (ecs::Entity area : marked<layout::PreviewArea>(world)) {
    // Compares through a read first, so the background is accessed for writing only when the token
    // differs and is not marked as changed on every run.
    if (auto bg = world.get_mut<tokens::Bg>(area); bg && bg->read().tok != Tok(on ? 1 : 63))
      (*bg)->tok = Tok(on ? 1 : 63);
  }
  for (ecs::Entity banner : marked<RehearsalBanner>(world)) {
    edit_node(world, banner,
              [&](ui::Node& n) { n.display = on ? ui::Display::Flex : ui::Display::None; });
  }
}

}  // namespace tessarine::stage::panel
