// The code overlay over the live preview slide: the marks' handles, the
// arrow being aimed, the feedback of a code drag and the bar of mark
// buttons beside the selected code. Rebuilt as a whole, only when what it
// shows changes.
#include <algorithm>
#include <cmath>

#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage/code.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/window.hpp"

namespace tessarine::stage::code {

namespace cm = tsr_deck::code_motion;
namespace wt = tsr_model::walkthrough;
namespace tokens = tsr_design::tokens;
using Kind = CodeCommand::Kind;
using tsr_app_commands::command::Command;
using tsr_design::popover::MenuItem;

namespace {

bool dark(ecs::World& world) {
  const auto* theme = world.get_resource<tokens::Theme>();
  return theme != nullptr && theme->is_dark();
}

// Border and radius are screen pixels and do not grow with the slide scale. The other two are
// colour token numbers.
struct Look {
  float border = 1;
  float radius = 0;
  std::uint8_t bg = 63;
  std::uint8_t edge = 19;
};

// One absolutely placed overlay node over the slide rect.
ecs::Entity box(ecs::World& world, ecs::Entity parent, const Rect& r, float s, Look look) {
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  // Only the rect is scaled from slide units to pixels. Callers wanting a fixed size on screen
  // divide by the scale first, as dot and grown do.
  node.left = ui::Val::px(r[0] * s);
  node.top = ui::Val::px(r[1] * s);
  node.width = ui::Val::px(r[2] * s);
  node.height = ui::Val::px(r[3] * s);
  node.border = ui::UiRect::all(ui::Val::px(look.border));
  // Ignoring picking lets presses through to the stage, where the pointer code does its own hit
  // tests. The CodeOverlay tag is how the next rebuild finds the node to remove it.
  const ecs::Entity e = world.spawn(std::move(node), ui::BorderRadius::px(look.radius), tokens::Bg{look.bg},
                                    tokens::BorderTok{look.edge}, ui::Pickable::ignore(), CodeOverlay{});
  world.set_parent(e, parent);
  return e;
}

// A square of d screen pixels centred on p, in slide units, so that box's scaling restores its
// size. With p (100, 50), d 10 and scale 2 it is {97.5, 47.5, 5, 5}, drawn 10 px wide at (195,
// 95).
Rect dot(Vec2 p, float d, float s) { return {p.x - d / 2 / s, p.y - d / 2 / s, d / s, d / s}; }

// Widens a slide rect by dx and dy screen pixels on each side, whatever the scale.
Rect grown(const Rect& r, float dx, float dy, float s) {
  return {r[0] - dx / s, r[1] - dy / s, r[2] + 2 * dx / s, r[3] + 2 * dy / s};
}

// The upright rect around four corners in any order, so it also holds for a turned element.
Rect bounding(const code_steps::Corners& c) {
  float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
  for (const Vec2& v : c) {
    x0 = std::min(x0, v.x);
    y0 = std::min(y0, v.y);
    x1 = std::max(x1, v.x);
    y1 = std::max(y1, v.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Vec2 middle(const Rect& r) { return {r[0] + r[2] / 2, r[1] + r[3] / 2}; }

// Draws a line as a flat 2 px bar centred on the midpoint and then turned about its centre. From
// (0, 0) to (30, 40) at scale 2 the length is 100, left is 60 / 2 * 2 / 2 * 2 - 50 = 10 - 0.
void band(ecs::World& world, ecs::Entity parent, Vec2 from, Vec2 to, float s) {
  const float dx = (to.x - from.x) * s, dy = (to.y - from.y) * s;
  const float length = std::hypot(dx, dy);
  // Points no more than 2 px apart get no line. The negated test also rejects a NaN length.
  if (!(length > 2)) return;
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(s * (from.x + to.x) / 2 - length / 2);
  node.top = ui::Val::px(s * (from.y + to.y) / 2 - 1);
  node.width = ui::Val::px(length);
  node.height = ui::Val::px(2);
  ui::UiTransform turn;
  turn.rotation = std::atan2(dy, dx);
  const ecs::Entity e = world.spawn(std::move(node), turn, tokens::Bg{19}, ui::Pickable::ignore(), CodeOverlay{},
                                    CodeConnectBand{});
  world.set_parent(e, parent);
}

// Frames what the aimed arrow would attach to and works out where its line ends. The line is drawn
// only when both the origin and an end are known.
void aim(ecs::World& world, ecs::Entity parent, const code_steps::Aiming& aiming, float s) {
  const auto& [origin, target] = aiming;
  std::optional<Vec2> end;
  if (const auto* t = std::get_if<code_steps::Aim::Token>(&target.target)) {
    // A token can have several boxes. Each gets its own frame, while the line runs to the middle
    // of the rect around them all. With no boxes there is no end and so no line.
    std::optional<Rect> all;
    for (const auto& corners : t->boxes) {
      const Rect b = bounding(corners);
      (void)box(world, parent, grown(b, 2, 1, s), s, {1.5F, 3, 63, 19});
      if (!all) {
        all = b;
      } else {
        // Union of two rects stored as position and size: {0, 0, 10, 10} with {20, 0, 10, 10}
        // gives {0, 0, 30, 10}, whose middle is (15, 5).
        const float x0 = std::min((*all)[0], b[0]), y0 = std::min((*all)[1], b[1]);
        const float x1 = std::max((*all)[0] + (*all)[2], b[0] + b[2]);
        const float y1 = std::max((*all)[1] + (*all)[3], b[1] + b[3]);
        all = Rect{x0, y0, x1 - x0, y1 - y0};
      }
    }
    if (all) end = middle(*all);
  } else if (const auto* l = std::get_if<code_steps::Aim::MarkLabel>(&target.target)) {
    const Rect b = bounding(l->box);
    (void)box(world, parent, grown(b, 4, 3, s), s, {2, 5, 63, 19});
    end = middle(b);
  } else if (const auto* f = std::get_if<code_steps::Aim::Free>(&target.target)) {
    (void)box(world, parent, dot(f->point, 10, s), s, {2, 5, 60, 19});
    end = f->point;
  }
  if (origin && end) band(world, parent, *origin, *end, s);
}

// Stops the click from bubbling to the nodes below, then sends the command that hud_button stored
// on the clicked entity.
void send(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  if (const auto* hud = world.get<HudCommand>(t.target())) world.write_message(Command::Walkthrough(hud->command));
}

// Opens the items stored by hud_menu, 2 units below the button's lower left corner. The click is
// stopped first, so it is consumed even when a component is missing and nothing opens.
void open_menu(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  const auto* menu = world.get<HudMenu>(t.target());
  const auto* node = world.get<ui::ComputedNode>(t.target());
  const auto* transform = world.get<ui::UiGlobalTransform>(t.target());
  if (menu == nullptr || node == nullptr || transform == nullptr) return;
  const ui::Rect r = logical_rect(*node, *transform);
  tsr_design::popover::OpenMenuAt open;
  open.items = menu->items;
  open.position = {r.min.x, r.max.y + 2};
  open.anchor = t.target();
  world.write_message(std::move(open));
}

// The shell shared by plain buttons and menu buttons. Unlike box it stays pickable, since it has
// to receive clicks.
ecs::Entity hud_node(ecs::World& world, ecs::Entity bar, float padding, std::string_view tooltip) {
  ui::Node node;
  node.height = ui::Val::px(24);
  node.flex_shrink = 0;
  node.padding = ui::UiRect{ui::Val::px(padding), ui::Val::px(padding), ui::Val::zero(), ui::Val::zero()};
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::Center;
  const ecs::Entity b = world.spawn(std::move(node), ui::BorderRadius::px(5), tokens::Bg{63}, tokens::HoverBg{6},
                                    tsr_design::tooltip::Tooltip::parse(tooltip), CodeOverlay{});
  world.set_parent(b, bar);
  return b;
}

// The text ignores picking so that a click lands on the button, the entity carrying the HudCommand
// or HudMenu that the click handlers look up.
void label_text(ecs::World& world, ecs::Entity parent, std::string_view label) {
  const ecs::Entity text = world.spawn();
  world.set_parent(text, parent);
  // Inserted before the line break is set, because the next line needs TextLayout to exist.
  tokens::text(std::string(label), tokens::ty::small(), tokens::tok(14, dark(world))).insert_into(world, text);
  (*world.get_mut<ui::TextLayout>(text))->linebreak = ui::LineBreak::NoWrap;
  world.insert(text, tokens::Fg{14});
  world.insert(text, ui::Pickable::ignore());
  world.insert(text, CodeOverlay{});
}

// A style is sent as its position in the wt::styles list, counted from 0, so the menu must keep
// that list's order and leave no entry out.
std::vector<MenuItem> style_items() {
  std::vector<MenuItem> out;
  std::uint8_t i = 0;
  for (const auto& [key, label] : wt::styles(wt::MarkKind::Highlight))
    out.push_back(command_item(std::string(label), CodeCommand::MarkStyled(wt::MarkKind::Highlight, i++)));
  return out;
}

}  // namespace

MenuItem command_item(std::string label, const CodeCommand& command) {
  return MenuItem::new_(Command::Walkthrough(command), std::move(label), "");
}

// Each entry is a bare Kind turned into a CodeCommand. "Arrow To Here" sends the same Connect
// command as the bar's Arrow button.
std::vector<MenuItem> more_items() {
  return {command_item("Appears on This Step", Kind::Introduce),
          command_item("Appears on a New Step", Kind::IntroduceNew),
          command_item("Replaces a Placeholder Before", Kind::ReplaceEarlier),
          command_item("Replace Earlier With\u2026", Kind::ReplaceEarlierWith),
          command_item("Expand Selection", Kind::ExpandSelection),
          command_item("Arrow To Here", Kind::Connect),
          command_item("Clear Spotlight", Kind::ClearFocus)};
}

// The command is stored on the entity rather than captured, so one handler, send, serves every
// button made here.
ecs::Entity hud_button(ecs::World& world, ecs::Entity bar, std::string_view label, std::string_view tooltip,
                       const CodeCommand& command) {
  const ecs::Entity b = hud_node(world, bar, 7, tooltip);
  label_text(world, b, label);
  world.insert(b, HudCommand{command});
  world.observe(b, send);
  return b;
}

ecs::Entity hud_menu(ecs::World& world, ecs::Entity bar, std::string_view label, std::string_view tooltip,
                     std::vector<MenuItem> items) {
  const ecs::Entity b = hud_node(world, bar, 6, tooltip);
  std::optional<tsr_design::icons::Icon> icon;
  // Cuts the five characters of "icon:", so "icon:chev-down" looks up "chev-down". A name that
  // gives no icon falls back to drawing the whole label as text, prefix included.
  if (label.starts_with("icon:")) icon = tsr_design::icons::Icon::from_name(label.substr(5));
  if (icon) {
    const ecs::Entity drawn = tsr_design::icons::spawn_icon(world, b, *icon, tokens::Tok(15), 12);
    // The icon needs the tag too, as overlay collects its nodes by CodeOverlay.
    world.insert(drawn, CodeOverlay{});
  } else {
    label_text(world, b, label);
  }
  world.insert(b, HudMenu{std::move(items)});
  world.observe(b, open_menu);
  return b;
}

// Builds the button bar for a selection rect in slide units. on_step changes only the bar's
// tooltip; the buttons are the same either way.
ecs::Entity spawn_hud(ecs::World& world, ecs::Entity parent, const Rect& r, bool on_step, float s) {
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(std::max(s * r[0], 4.0F));
  // The bar sits above the selection when more than 40 px are free there: its 30 px height plus a
  // 4 px gap make 34. Otherwise it goes 6 px below. At scale 2 a top of 30 gives 60 - 34 = 26,
  // while a top of 10 with height 20 gives 60 + 6 = 66.
  node.top = ui::Val::px(s * r[1] > 40 ? s * r[1] - 34 : s * (r[1] + r[3]) + 6);
  node.height = ui::Val::px(30);
  node.padding = ui::UiRect::all(ui::Val::px(3));
  node.border = ui::UiRect::all(ui::Val::px(1));
  node.flex_direction = ui::FlexDirection::Row;
  node.align_items = ui::Align::Center;
  const ecs::Entity bar = world.spawn(
      std::move(node), ui::BorderRadius::px(8), tokens::Bg{2}, tokens::BorderTok{11}, tokens::ShadowTok{5},
      ui::ZIndex{10}, CodeOverlay{}, CodeHud{},
      tsr_design::tooltip::Tooltip::new_(on_step ? "Marks for the selected code on this step"
                                                 : "The selected code is not on this step yet"));
  world.set_parent(bar, parent);
  using wt::MarkKind;
  hud_button(world, bar, "Highlight", "Highlight the selection|h", CodeCommand::Mark(MarkKind::Highlight));
  hud_menu(world, bar, "icon:chev-down", "Highlight styles", style_items());
  hud_button(world, bar, "Spotlight", "Spotlight the selection on this step|s", Kind::Focus);
  hud_button(world, bar, "Label", "A label on the selection|l", CodeCommand::Mark(MarkKind::Label));
  hud_button(world, bar, "Arrow", "An arrow from the selection; select where it points, then Arrow again|a",
             Kind::Connect);
  hud_button(world, bar, "Bracket", "A bracket beside the selected lines|b", CodeCommand::Mark(MarkKind::Bracket));
  hud_button(world, bar, "Badge", "A numbered badge", CodeCommand::Mark(MarkKind::Badge));
  hud_button(world, bar, "Inline", "A note after the line", CodeCommand::Mark(MarkKind::Inline));
  hud_button(world, bar, "Strike", "Strike the selection through", CodeCommand::Mark(MarkKind::Strike));
  hud_menu(world, bar, "\u22ef", "More", more_items());
  return bar;
}

// Each run gathers what should be shown into a Snapshot and compares it with the last one drawn.
// Only a difference, or nodes that went missing, leads to removing and rebuilding the overlay.
void overlay(ecs::World& world, ecs::Local<OverlayMemory> memory) {
  std::optional<ecs::Entity> preview;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<engine::PreviewSlide>>()) {
    // With more than one preview slide there is no single parent, so the run ends and leaves
    // existing nodes as they are.
    if (preview) return;
    preview = e;
  }
  if (!preview) return;
  const auto* engine = world.get_resource<engine::Engine>();
  const auto* playback = world.get_resource<preview::Playback>();
  const auto* view = world.get_resource<preview3d::View3d>();
  const auto* stage = world.get_resource<Stage>();
  const auto entity = tsr_document_session::document::active_document_entity(world);
  const state::Studio* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  const auto* document =
      entity ? world.get<tsr_document_session::document::EditorDocument>(*entity) : nullptr;
  // Filled only while the code is drawn still: a converted slide, no playback and no 3D view. When
  // it is empty the old overlay is removed and nothing replaces it.
  std::optional<Shown> on;
  if (engine != nullptr && engine->current_slide && playback != nullptr && !playback->playing &&
      !(view != nullptr && view->shown) && studio != nullptr && stage != nullptr)
    on = shown(*studio, *playback, engine->current_slide->second);

  // The comparison sees only what is stored here. Anything new that the drawing below depends on
  // needs a field in Snapshot, or a change to it will not cause a rebuild.
  Snapshot now;
  now.target = on.has_value();
  if (stage != nullptr) {
    now.drag = stage->code_drag;
    now.scale = stage->scale;
    now.aim = stage->code_aim;
  }
  now.animating = playback != nullptr && playback->animating();
  if (on) {
    // Handles are left out during an animation, so the overlay need not be rebuilt for each moving
    // frame. They return once it ends.
    if (!now.animating) now.handles = cm::handles_at(*on->layers, on->state);
    const auto& session = studio->session();
    // The selection brings up the button bar, so it is left empty while the stage lacks focus, a
    // label or replace field is requested, or an arrow is being aimed.
    if (stage->focused && !session.code_label && !session.code_replace && !stage->code_aim && document != nullptr)
      now.selection = selection_bounds(*studio, document->editor, *on->layers, on->state);
  }
  std::vector<ecs::Entity> drawn;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<CodeOverlay>>()) drawn.push_back(e);
  // An equal snapshot is not enough to skip the work: if there is a target but no overlay node is
  // left, as after the slide was respawned, the drawing is done again.
  if (memory->last && *memory->last == now && !(on && drawn.empty())) return;
  // The list holds the bar as well as its buttons and their texts. Despawning a parent takes its
  // children along, so later entries may already be gone.
  for (ecs::Entity e : drawn)
    if (world.is_alive(e)) world.despawn(e);
  // Stored before the return for a missing target, so an emptied overlay is remembered too and not
  // cleared again on each run.
  memory->last = now;
  if (!on) return;
  const float s = std::max(now.scale, 0.001F);
  const ecs::Entity parent = *preview;
  for (const auto& handle : now.handles) {
    // Labels get a frame 4 by 3 px larger than their box. Arrows get a dot on each end, points 0
    // and 1, and a squarer knob at point 2, the one whose press changes the arrow's style.
    if (const auto* label = std::get_if<cm::BoxHandle>(&handle.kind)) {
      (void)box(world, parent, grown(label->current, 4, 3, s), s, {1, 4, 63, 26});
    } else if (const auto* arrow = std::get_if<cm::PointHandle>(&handle.kind)) {
      (void)box(world, parent, dot(arrow->points[0], 9, s), s, {1.5F, 5, 60, 19});
      (void)box(world, parent, dot(arrow->points[1], 9, s), s, {1.5F, 5, 60, 19});
      (void)box(world, parent, dot(arrow->points[2], 11, s), s, {1.5F, 2, 19, 60});
    }
  }
  if (now.aim) aim(world, parent, *now.aim, s);
  if (now.drag) {
    if (const auto* label = std::get_if<CodeDrag::Label>(&now.drag->kind)) {
      // While a label is dragged its possible slots are all outlined, and the one it has snapped
      // to, matched by name, is filled. The label's own frame is drawn after them, so it lies on
      // top.
      for (const auto& [name, rect] : label->slots) {
        const bool chosen = label->slot && *label->slot == name;
        (void)box(world, parent, rect, s, chosen ? Look{2, 4, 24, 19} : Look{1, 4, 63, 26});
      }
      (void)box(world, parent, label->current, s, {1.5F, 4, 63, 19});
    } else if (const auto* arrow = std::get_if<CodeDrag::Arrow>(&now.drag->kind)) {
      (void)box(world, parent, dot(arrow->current, 12, s), s, {2, 6, 24, 19});
    }
  }
  // The bar is hidden during a drag, when it would cover the places to drop on.
  if (now.selection && !now.drag) spawn_hud(world, parent, now.selection->first, now.selection->second, s);
  if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::stage::code
