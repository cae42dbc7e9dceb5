// The keyframe dock's frame: the systems it registers, the fixed tree it
// mounts into the chrome's slot, the frame layout, the header's mirrors of
// the view, the two fields, the wheel and the dock's keyboard.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "parts.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/keyframes/dock/curves.hpp"
#include "tessarine/keyframes/dock/gesture.hpp"
#include "tessarine/keyframes/dock/modifiers.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::keyframes::dock {

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;
using C = commands::KeyframeCommand;
using buttons::ButtonStyle;
using layout::nodes::child;
using tsr_design::tooltip::Tooltip;

using tessarine::keyframes::dock::parts::text_node;

using tessarine::keyframes::dock::parts::icon;

// Compares through read() and takes the mutable get() only when the text differs, so calling it
// each frame with the same text writes nothing. An entity without ui::Text is skipped.
void set_text(ecs::World& world, ecs::Entity e, const std::string& text) {
  if (auto t = world.get_mut<ui::Text>(e); t && t->read().text != text) t->get().text = text;
}

// Inserts the component only if it is missing or unequal, so the sync systems can call it each
// frame. T needs an equality operator.
template <class T>
void set_if(ecs::World& world, ecs::Entity e, const T& value) {
  const T* now = world.get<T>(e);
  if (now == nullptr || !(*now == value)) world.insert(e, value);
}

void set_selected(ecs::World& world, ecs::Entity e, bool on) { set_if(world, e, tokens::Selected{on}); }

void set_display(ecs::World& world, ecs::Entity e, ui::Display display) {
  layout::nodes::edit_node(world, e, [&](ui::Node& n) { n.display = display; });
}

using tessarine::keyframes::dock::parts::front;

template <class M>
std::vector<ecs::Entity> marked(ecs::World& world) {
  return layout::nodes::marked<M>(world);
}

ecs::Entity text_button(ecs::World& world, ecs::Entity parent, C command, std::string_view label) {
  const ecs::Entity b = buttons::spawn_message_button(world, parent, std::move(command), label, ButtonStyle::Plain());
  layout::nodes::edit_node(world, b, [](ui::Node& n) { n.height = ui::Val::px(26); });
  return b;
}

ecs::Entity icon_button(ecs::World& world, ecs::Entity parent, C command, std::string_view label) {
  return buttons::spawn_message_button(world, parent, std::move(command), label, ButtonStyle::Icon(24));
}

void group_gap(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.width = ui::Val::px(8);
  n.flex_shrink = 0;
  (void)child(world, parent, n);
}

// An empty node that swallows the spare width and pushes what follows to the right. The zero
// minimum lets it vanish when the row is tight.
void spacer_flex(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.flex_grow = 1;
  n.min_width = ui::Val::zero();
  (void)child(world, parent, n);
}

// Builds a framed text field and returns the inner input, not the box. The Marker sits on the
// input, where frame_field and search_field look for it, while the colours, ring and Selected flag
// sit on the box around it. Code that wants to light the ring therefore has to go from the input
// to its parent.
template <class Marker>
ecs::Entity spawn_field_box(ecs::World& world, ecs::Entity parent, float width, std::string_view label,
                            std::string_view tooltip, std::optional<std::string_view> icon_name) {
  ui::Node n;
  n.width = ui::Val::px(width);
  n.height = ui::Val::px(24);
  n.flex_shrink = 0;
  n.padding = ui::UiRect{ui::Val::px(6), ui::Val::px(4), ui::Val::zero(), ui::Val::zero()};
  n.border = ui::UiRect::all(ui::Val::px(1));
  n.column_gap = ui::Val::px(5);
  n.align_items = ui::Align::Center;
  n.overflow = ui::Overflow::clip();
  const ecs::Entity box = child(world, parent, n);
  world.insert(box, ui::BorderRadius::px(6));
  world.insert(box, ui::Outline{ui::Val::px(2), ui::Val::px(1), ui::Color::none()});
  world.insert(box, Tooltip::new_(tooltip));
  world.insert(box, tokens::Bg{Tok(5)});
  world.insert(box, tokens::HoverBg{Tok(6)});
  world.insert(box, tokens::SelectedBg{Tok(3)});
  world.insert(box, tokens::BorderTok{Tok(5)});
  world.insert(box, tokens::SelectedBorder{Tok(19)});
  world.insert(box, tokens::OutlineTok{Tok(63)});
  world.insert(box, tokens::Selected{false});
  world.insert(box, tsr_design::form::RingWhenSelected{});
  if (icon_name) icon(world, box, *icon_name, Tok(16), 12);
  ui::Node input_node;
  input_node.flex_grow = 1;
  input_node.min_width = ui::Val::zero();
  const ecs::Entity input = text_node(world, box, "", tokens::ty::small(), Tok(14), input_node);
  world.insert(input, ui::EditableText{});
  (void)label;
  world.insert(input, Marker{});
  // A press anywhere on the box types into the field.
  world.observe(box, [input](ecs::Trigger<ui::AcquireFocus>& t, ecs::World& w) {
    // The focus request ends at the box; let through, it would climb on to the ancestors.
    t.propagate(false);
    // init_resource creates the focus resource if it isn't there yet, so the press works whichever
    // system runs first.
    w.init_resource<ui::InputFocus>().set(input);
  });
  return input;
}

// Children are laid out in the order they are spawned, so moving a block here moves it on screen.
// The markers placed along the way are what the sync systems use to mirror the view; the buttons
// themselves only send commands.
void spawn_header(ecs::World& world, ecs::Entity column) {
  ui::Node n;
  n.height = ui::Val::px(36);
  n.padding = ui::UiRect::horizontal(ui::Val::px(8));
  n.border = ui::UiRect::bottom_(ui::Val::px(1));
  n.column_gap = ui::Val::px(2);
  n.align_items = ui::Align::Center;
  n.flex_shrink = 0;
  n.overflow = ui::Overflow::clip();
  const ecs::Entity header = child(world, column, n);
  world.insert(header, tokens::Bg{Tok(2)});
  world.insert(header, tokens::BorderTok{Tok(11)});
  world.insert(header, tsr_design::tab::TabScope{});

  // Spawned without a label because the chevron is added by hand below. That gives the glyph an
  // entity of its own, which sync_layout can turn without touching the button.
  const ecs::Entity collapse = icon_button(world, header, C::ToggleCollapse{}, "");
  world.insert(collapse, CollapseButton{});
  world.insert(collapse, Tooltip::new_("Collapse the timeline"));
  // If the icon name isn't found, the button stays without a glyph but still works.
  if (const auto chev = tsr_design::icons::Icon::from_name("chev-down")) {
    const ecs::Entity glyph =
        tsr_design::tooltip::spawn_tinted_icon(world, collapse, *chev, tsr_design::tooltip::IconTint::ghost(collapse), 14);
    world.insert(glyph, CollapseGlyph{});
    world.insert(glyph, ui::UiTransform{});
  }
  for (const Tab tab : {Tab::Keyframes, Tab::Curves, Tab::Clips}) {
    const ecs::Entity b = text_button(world, header, C::Tab{tab}, label(tab));
    // The marker carries its tab, so sync_header can compare it with the view's and light the
    // right button.
    world.insert(b, TabButton{tab});
    world.insert(b, Tooltip::new_("Show " + std::string(label(tab))));
  }
  // A text button dressed as a switch: an oval track, a knob inside it and a caption. The click
  // belongs to the button as a whole, and sync_build_preview only moves the knob and recolours the
  // track.
  const ecs::Entity preview = text_button(world, header, C::ToggleRehearse{}, "");
  layout::nodes::edit_node(world, preview, [](ui::Node& p) {
    p.padding.left = ui::Val::px(8);
    p.padding.right = ui::Val::px(8);
  });
  world.insert(preview, Tooltip::new_("Scrub the timeline to preview builds at the click times in Clips. Videos can "
                                      "play. Turn off Build Preview to edit on the slide."));
  ui::Node track_node;
  track_node.width = ui::Val::px(26);
  track_node.height = ui::Val::px(14);
  track_node.flex_shrink = 0;
  const ecs::Entity track = child(world, preview, track_node);
  world.insert(track, ui::BorderRadius::max());
  world.insert(track, tokens::Bg{Tok(10)});
  world.insert(track, BuildPreviewTrack{});
  // The track, knob and caption ignore the pointer, so presses and hovers land on the button
  // beneath them.
  world.insert(track, ui::Pickable::ignore());
  ui::Node knob_node;
  knob_node.position_type = ui::PositionType::Absolute;
  // The off position. The track is 26 px wide and the knob 10, so a 2 px margin puts the knob at 2
  // when off and at 14 when on, the value sync_build_preview uses.
  knob_node.left = ui::Val::px(2);
  knob_node.top = ui::Val::px(2);
  knob_node.width = ui::Val::px(10);
  knob_node.height = ui::Val::px(10);
  const ecs::Entity knob = child(world, track, knob_node);
  world.insert(knob, ui::BorderRadius::max());
  world.insert(knob, tokens::Bg{Tok(60)});
  world.insert(knob, BuildPreviewKnob{});
  world.insert(knob, ui::Pickable::ignore());
  const ecs::Entity preview_text = text_node(world, preview, "Build Preview", tokens::ty::body(), Tok(14));
  world.insert(preview_text, ui::Pickable::ignore());

  group_gap(world, header);
  (void)icon_button(world, header, C::Start{}, "icon:prev Go to the start|Home");
  (void)icon_button(world, header, C::Step{-1}, "icon:left Back one frame (Alt+Left while keys are selected)|Left");
  const ecs::Entity play = icon_button(world, header, C::TogglePlay{}, "icon:play Play|Space");
  world.insert(play, PlayButton{});
  (void)icon_button(world, header, C::Step{1}, "icon:right Forward one frame (Alt+Right while keys are selected)|Right");
  (void)icon_button(world, header, C::End{}, "icon:next Go to the last key|End");
  group_gap(world, header);
  (void)spawn_field_box<FrameField>(world, header, 64, "Frame", "Frame (30 per second): type a frame and press Return",
                                    std::nullopt);
  ui::Node f_node;
  f_node.margin = ui::UiRect::left_(ui::Val::px(4));
  (void)text_node(world, header, "f", tokens::ty::small(), Tok(16), f_node);
  ui::Node tc_node;
  tc_node.margin = ui::UiRect::left_(ui::Val::px(6));
  // Starts at "00:00:00:00"; frame_field keeps it in step with the playhead from then on.
  const ecs::Entity tc = text_node(world, header, timecode(0), tokens::ty::small(), Tok(14), tc_node);
  world.insert(tc, TimecodeReadout{});
  world.insert(tc, Tooltip::new_("Playhead timecode (hours:minutes:seconds:frames)"));
  group_gap(world, header);
  (void)icon_button(world, header, C::PrevKey{}, "icon:chev-left Previous key|[");
  (void)icon_button(world, header, C::NextKey{}, "icon:chev-right Next key|]");
  // The command given here is only a start: sync_header replaces it with the opposite of the
  // current flag, which is what makes the button toggle.
  const ecs::Entity auto_key = text_button(world, header, C::AutoKey{true}, "icon:diamond Auto-key");
  world.insert(auto_key, AutoKeyButton{});
  world.insert(auto_key, Tooltip::new_("Auto-key: a value edit adds a key at the playhead"));
  spacer_flex(world, header);
  const ecs::Entity selected = text_button(world, header, C::SelectedLayersOnly{}, "Selected");
  world.insert(selected, FilterButton{Filter::SelectedOnly});
  world.insert(selected, Tooltip::new_("Show only the lanes of the selected layers"));
  const ecs::Entity snap = text_button(world, header, C::SnapKeys{}, "Snap");
  world.insert(snap, FilterButton{Filter::Snap});
  world.insert(snap, Tooltip::new_("Snap a dragged key to the visible keys (whole frames always)"));
  (void)icon_button(world, header, C::ZoomBy{2.0F / 3.0F}, "icon:minus Zoom out");
  (void)icon_button(world, header, C::ZoomBy{1.5F}, "icon:plus Zoom in");
  (void)icon_button(world, header, C::Fit{}, "icon:expand Fit the timeline");
  group_gap(world, header);
  (void)spawn_field_box<SearchField>(world, header, 150, "Search the lanes", "Search the lanes", "search");
}

// Builds the bar that asks what to do with an edit that has no key to go to. It starts hidden,
// sync_header shows it and fills its label while an ask is pending, and each of the three buttons
// sends its choice as a command.
void spawn_ask_bar(ecs::World& world, ecs::Entity column) {
  ui::Node n;
  n.height = ui::Val::px(30);
  n.flex_shrink = 0;
  n.padding = ui::UiRect::horizontal(ui::Val::px(12));
  n.column_gap = ui::Val::px(8);
  n.align_items = ui::Align::Center;
  n.display = ui::Display::None;
  const ecs::Entity bar = child(world, column, n);
  world.insert(bar, tokens::Bg{Tok(40)});
  world.insert(bar, AskBar{});
  icon(world, bar, "alert", Tok(39), 12);
  const ecs::Entity label_node = text_node(world, bar, "", tokens::ty::small(), Tok(14));
  world.insert(label_node, AskLabel{});
  spacer_flex(world, bar);
  using commands::AskChoice;
  (void)buttons::spawn_message_button(world, bar, C{C::Ask{AskChoice::AddKey}}, "Add Key", ButtonStyle::Filled());
  (void)buttons::spawn_message_button(world, bar, C{C::Ask{AskChoice::EditBase}}, "Edit Base Value",
                                      ButtonStyle::Filled());
  (void)buttons::spawn_message_button(world, bar, C{C::Ask{AskChoice::Cancel}}, "Cancel", ButtonStyle::Plain());
}

// A caption followed by an info icon. The tooltip hangs on the icon's box alone, so hovering the
// caption doesn't bring it up. The outer box is returned so that a caller can adjust it, as the
// Handles label does with its margin.
ecs::Entity info_label(ecs::World& world, ecs::Entity parent, std::string_view label, std::string_view tip) {
  ui::Node n;
  n.align_items = ui::Align::Center;
  n.column_gap = ui::Val::px(3);
  n.padding = ui::UiRect::horizontal(ui::Val::px(4));
  const ecs::Entity box = child(world, parent, n);
  (void)text_node(world, box, std::string(label), tokens::ty::small(), Tok(16));
  ui::Node i;
  i.align_items = ui::Align::Center;
  const ecs::Entity tip_box = child(world, box, i);
  world.insert(tip_box, Tooltip::new_(tip));
  icon(world, tip_box, "info", Tok(16), 12);
  return box;
}

// Builds the toolbar above the curves: a group with interpolation and handle buttons on the left,
// and the Normalised and Modifiers buttons at the right end of the row. Row and group both start
// hidden and share the CurveEditControls marker, so code that looks for the marker finds the two
// of them.
void spawn_curve_toolbar(ecs::World& world, ecs::Entity body) {
  ui::Node n;
  n.height = ui::Val::px(30);
  n.padding = ui::UiRect::horizontal(ui::Val::px(8));
  n.border = ui::UiRect::bottom_(ui::Val::px(1));
  n.column_gap = ui::Val::px(2);
  n.align_items = ui::Align::Center;
  n.flex_shrink = 0;
  n.overflow = ui::Overflow::clip();
  n.display = ui::Display::None;
  const ecs::Entity row = child(world, body, n);
  world.insert(row, tokens::BorderTok{Tok(11)});
  ui::Node g;
  g.overflow = ui::Overflow::clip();
  g.align_items = ui::Align::Center;
  g.display = ui::Display::None;
  const ecs::Entity group = child(world, row, g);
  world.insert(group, curves::CurveEditControls{});
  // The row folds away with the group off the Curves tab.
  world.insert(row, curves::CurveEditControls{});
  using deck_anim::types::EasingFunction;
  using deck_anim::types::EasingMode;
  using deck_anim::types::KeyframeInterpolation;
  using Mode = deck_anim::handles::CurveHandleMode;
  // The toolbar's buttons go through this helper so that each is also passed to
  // curves::toolbar_button. The Bézier and Auto buttons send the same command, the automatic
  // handle mode.
  const auto button = [&](ecs::Entity parent, C command, std::string_view label) {
    const ecs::Entity b = buttons::spawn_message_button(world, parent, std::move(command), label, ButtonStyle::Plain());
    curves::toolbar_button(world, b);
    return b;
  };
  (void)info_label(world, group, "Interpolation",
                   "Shapes the curve after each selected key. Hold jumps, Linear is steady, Ease changes speed, and "
                   "B\u00e9zier uses handles.");
  (void)button(group, C::Interpolation{KeyframeInterpolation::hold()}, "Hold");
  (void)button(group, C::Interpolation{KeyframeInterpolation::linear()}, "Linear");
  (void)button(group, C::Interpolation{KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseIn)}, "Ease In");
  (void)button(group, C::Interpolation{KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseOut)},
               "Ease Out");
  (void)button(group, C::Interpolation{KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseInOut)},
               "Ease In Out");
  (void)button(group, C::HandleMode{Mode::Automatic}, "B\u00e9zier");
  const ecs::Entity handles =
      info_label(world, group, "Handles",
                 "Shapes B\u00e9zier tangents. Free edits each handle, Aligned links their direction, Auto smooths, and "
                 "Clamped limits overshoot.");
  layout::nodes::edit_node(world, handles, [](ui::Node& h) { h.margin = ui::UiRect::left_(ui::Val::px(10)); });
  (void)button(group, C::HandleMode{Mode::Free}, "Free");
  (void)button(group, C::HandleMode{Mode::Aligned}, "Aligned");
  (void)button(group, C::HandleMode{Mode::Automatic}, "Auto");
  (void)button(group, C::HandleMode{Mode::ClampedAutomatic}, "Clamped");
  // Added to the row and not to the group, so the two buttons after it sit at the far right.
  spacer_flex(world, row);
  const ecs::Entity normalised = button(row, C::ToggleNormalized{}, "Normalised");
  // Tags the button with its kind, which tells it apart from the Modifiers button tagged the same
  // way below.
  world.insert(normalised, curves::CurveToolbarButton{curves::CurveToolbarButton::Normalised});
  world.insert(normalised, Tooltip::new_("Scales each curve to its own visible range so you can compare different "
                                         "units. Hover still shows the original value."));
  const ecs::Entity modifiers = button(row, C::ToggleModifiers{}, "Modifiers");
  world.insert(modifiers, curves::CurveToolbarButton{curves::CurveToolbarButton::Modifiers});
  world.insert(modifiers, Tooltip::new_("Show or hide the curve modifiers sidebar"));
}

// Lays out what lies below the header: the curve toolbar on top, then a row with the timeline and
// the modifiers sidebar. DockBody covers the whole block, so a collapse hides it in one step.
// TimelineBody covers only the left part, so wheel movement over the sidebar isn't taken for the
// timeline.
void spawn_body(ecs::World& world, ecs::Entity column) {
  ui::Node n;
  n.flex_grow = 1;
  // A zero basis with growth makes the body's height come from the space left in the column and
  // not from its content.
  n.flex_basis = ui::Val::zero();
  n.min_height = ui::Val::zero();
  n.flex_direction = ui::FlexDirection::Column;
  n.overflow = ui::Overflow::clip();
  const ecs::Entity body = child(world, column, n);
  world.insert(body, DockBody{});
  spawn_curve_toolbar(world, body);
  ui::Node r;
  r.flex_grow = 1;
  r.min_height = ui::Val::zero();
  const ecs::Entity row = child(world, body, r);
  ui::Node t;
  t.flex_grow = 1;
  // Lets the timeline become narrower than its content. The sidebar beside it doesn't shrink, so
  // the timeline is the one that gives way.
  t.min_width = ui::Val::zero();
  t.flex_direction = ui::FlexDirection::Column;
  t.overflow = ui::Overflow::clip();
  const ecs::Entity timeline = child(world, row, t);
  world.insert(timeline, TimelineBody{});
  modifiers::spawn(world, row);
}

// A 5 px strip along the dock's top edge. Dragging it changes the view's height and a double click
// restores 260; sync_layout then turns the height into the slot's real size.
void spawn_resize_edge(ecs::World& world, ecs::Entity column) {
  ui::Node n;
  n.height = ui::Val::px(5);
  n.flex_shrink = 0;
  const ecs::Entity edge = child(world, column, n);
  world.insert(edge, tokens::Bg{Tok(11)});
  world.insert(edge, tokens::HoverBg{Tok(13)});
  world.insert(edge, tsr_design::tooltip::HoverCursor{"ns-resize"});
  world.insert(edge, Tooltip::new_("Resize the timeline"));
  world.insert(edge, ResizeEdge{});
  world.observe(edge, [](ecs::Trigger<ui::Pointer<ui::Drag>>& t, ecs::World& w) {
    t.propagate(false);
    if (auto view = w.resource_mut<KeyframeView>()) {
      KeyframeView& v = view->get();
      // Each drag event adds its own step to the height. Moving up gives a negative y, so the dock
      // grows: 260 with a step of -10 becomes 270.
      v.height = dragged_height(v.height, t->event.delta.y);
    }
  });
  world.observe(edge, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    // A single click, such as one that ends a short drag, leaves the height alone.
    if (t->event.count < 2) return;
    if (auto view = w.resource_mut<KeyframeView>()) view->get().height = 260;
  });
}

// Either Control or Meta counts, on both sides of the keyboard, so shortcuts work the same on each
// platform. With no keyboard resource the answer is false.
bool command_held(const window::KeyCodeInput* keys) {
  return keys && keys->any_pressed({window::KeyCode::ControlLeft, window::KeyCode::ControlRight,
                                    window::KeyCode::MetaLeft, window::KeyCode::MetaRight});
}
bool alt_held(const window::KeyCodeInput* keys) {
  return keys && keys->any_pressed({window::KeyCode::AltLeft, window::KeyCode::AltRight});
}

// Returns this frame's key presses in order and skips the releases. Each system passes its own
// cursor, so frame_field, search_field and keys each see the same presses without taking them from
// one another.
std::vector<window::KeyboardInput> presses(ecs::World& world, ecs::MessageCursor<window::KeyboardInput>& cursor) {
  std::vector<window::KeyboardInput> out;
  if (auto* queue = world.messages<window::KeyboardInput>())
    cursor.read(*queue, [&](const window::KeyboardInput& k) {
      if (k.state == window::ButtonState::Pressed) out.push_back(k);
    });
  return out;
}

// Nothing is returned both when no entity has the focus and when the focus resource doesn't exist
// yet.
std::optional<ecs::Entity> focused(const ecs::World& world) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  return focus ? focus->get() : std::nullopt;
}

using tessarine::keyframes::dock::parts::write;

// The field's text with the edits queued for it this frame applied: keys
// typed in the frame of the Return (a fast typist, a script) reach the text
// only after this system, so they are taken out of the queue and read here.
std::string entered_text(ecs::World& world, ecs::Entity e, const ui::EditableText& field) {
  auto edits = world.resource_mut<ui::TextEdits>();
  if (!edits) return field.text;
  // The queued edits are played into a copy, in queue order, since each one acts on the text and
  // cursor the last one left. The entity's own field isn't changed here.
  ui::EditableText typed = field;
  auto& queue = edits->get().queue;
  for (const auto& [target, edit] : queue)
    if (target == e) (void)ui::apply_edit(typed, edit, nullptr);
  // Edits left in the queue would be applied again later, on top of the text frame_field is about
  // to write. Edits for other fields stay in place.
  std::erase_if(queue, [e](const auto& item) { return item.first == e; });
  return typed.text;
}

// Formats the playhead as a whole frame number: 12.5 gives "13". The clamp keeps the value well
// inside the 64-bit integer range, and at most sixteen digits and a sign fit the buffer. Going
// through an integer also avoids a "-0" for values such as -0.4.
std::string whole(double playhead) {
  const double r = std::round(std::clamp(playhead, -1e15, 1e15));
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(r)).ptr;
  return std::string(buffer, end);
}

}  // namespace

// Pure parts.

float slot_height(const KeyframeView& view, float window_height) {
  // A closed dock takes no height, and a collapsed one keeps 41 px, enough for the 36 px header.
  if (!view.open) return 0;
  if (view.collapsed) return 41;
  // Caps the height at a third of the window, though never below 120. In a 960 px window the cap
  // is 320, so a height of 400 shows as 320; a 300 px window gives a cap of 120. The cap isn't
  // written back to the view, so the chosen height returns when the window grows.
  return std::min(view.height, std::max(window_height / 3.0F, 120.0F));
}

// Subtracts the step because y grows downwards and the dock is sized from its top edge. The limits
// of 120 and 640 apply to the stored height; slot_height may still show less.
float dragged_height(float height, float dy) { return std::clamp(height - dy, 120.0F, 640.0F); }

// Turns a position in the timeline into a whole frame. Scroll is in frames, zoom is pixels per
// frame, and frame zero sits 10 px in. With scroll 20 and zoom 4, x = 50 gives 20 + 40 / 4 = 30.
// Positions left of frame zero give 0, and so does a result that isn't finite.
double frame_at(const KeyframeView& view, float x) {
  const double f = std::max(static_cast<double>(view.scroll) +
                                (static_cast<double>(x) - 10.0) / static_cast<double>(view.zoom),
                            0.0);
  return std::isfinite(f) ? std::round(f) : 0.0;
}

// The inverse of frame_at, with the same 10 px inset: frame 30 at scroll 20 and zoom 4 lands on
// 50. It neither rounds nor clamps, so a frame scrolled off to the left comes out below 10. Change
// the inset in both functions or clicks will miss the keys.
float frame_x(const KeyframeView& view, double frame) {
  return view.zoom * static_cast<float>(frame - static_cast<double>(view.scroll)) + 10.0F;
}

// Turns a window position into one measured from the node's left edge. The transform gives the
// node's centre in physical pixels, so half the width is taken off before scaling to logical ones.
// With the centre at 400, a width of 600 and a factor of 0.5, the edge is at 50, and x = 80
// becomes 30.
float local_x(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform, float x) {
  return x - (transform.translation().x - node.size.x / 2.0F) * node.inverse_scale_factor;
}

// Writes the playhead as hours, minutes, seconds and frames at 30 frames a second, so a minute is
// 1800 frames and an hour 108000. Frame 1845 gives "00:01:01:15". Negative values show as zero,
// and hours past 99 simply take more digits.
std::string timecode(double playhead) {
  double r = std::round(std::clamp(playhead, 0.0, 1e15));
  // The clamp has already dealt with the infinities, so this catches NaN, which passes through it
  // and must not be cast to an integer.
  if (!std::isfinite(r)) r = 0;
  const auto f = static_cast<std::uint64_t>(r);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02llu:%02llu:%02llu:%02llu",
                static_cast<unsigned long long>(f / 108000), static_cast<unsigned long long>((f / 1800) % 60),
                static_cast<unsigned long long>((f / 30) % 60), static_cast<unsigned long long>(f % 30));
  return buffer;
}

// Reads what was typed into the frame field. Nothing is returned for text that isn't a number,
// which leaves the playhead where it is; otherwise the result is rounded and never negative. "
// 12.5 " gives 13, "-4" gives 0, and "12f" gives nothing.
std::optional<double> typed_frame(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  double value = 0;
  const auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string word = lower(body);
  // The special words are matched whole and in any case, after the sign is removed. "inf" comes
  // back as infinity, while "-inf" and "nan" both end up as 0.
  if (word == "inf" || word == "infinity") {
    value = std::numeric_limits<double>::infinity();
  } else if (word == "nan") {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    // One sign has been taken off already. from_chars would accept a further minus by itself, so
    // "--5" has to be turned away here, along with a lone sign.
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), value);
    // The number must use up the whole text; stopping early, as in "12f", counts as a failure.
    if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return std::nullopt;
  }
  if (negative) value = -value;
  // Tested before the clamp below, since std::max would hand a NaN in its first argument straight
  // back.
  if (std::isnan(value)) return 0.0;
  return std::round(std::max(value, 0.0));
}

// Applies one wheel movement to the view: zoom with the command key held, otherwise a sideways
// scroll. It touches only the view, and scroll_timeline calls it for each event that the clips
// rows don't take.
void wheel(KeyframeView& view, float dx, float dy, bool line_units, bool command) {
  if (command) {
    // Each unit changes the zoom by 5 percent, so 10 px per frame becomes 10.5. The limits also
    // keep zoom above zero, which matters because frame_at and the scroll below divide by it.
    view.zoom = std::clamp(view.zoom * (1.0F + 0.05F * dy), 0.5F, 48.0F);
    return;
  }
  // A wheel that reports lines gets 24 px per line; one that reports pixels is used as it is.
  const float step = line_units ? 24.0F : 1.0F;
  // The stronger axis wins, and a tie goes to the vertical one. The vertical amount is negated so
  // that turning the wheel up moves back towards frame zero.
  const float amount = std::fabs(dx) > std::fabs(dy) ? dx : -dy;
  // Dividing by the zoom turns pixels into frames: one line down at zoom 4 scrolls 24 / 4 = 6
  // frames. Scroll can't go below zero.
  view.scroll = std::max(view.scroll + step * amount / view.zoom, 0.0F);
}

bool shift(const ecs::World& world) {
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  return keys && keys->any_pressed({window::KeyCode::ShiftLeft, window::KeyCode::ShiftRight});
}

// Systems.

void mount(ecs::World& world) {
  // The new slots are gathered before anything is spawned, so the world isn't changed while the
  // query over it is still running. Only slots added since the last run match, so each dock is
  // built once.
  std::vector<ecs::Entity> added;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<layout::KeyframeDockSlot>>()) added.push_back(e);
  for (const ecs::Entity slot : added) {
    ui::Node n;
    n.width = ui::Val::percent(100);
    n.height = ui::Val::percent(100);
    n.min_height = ui::Val::zero();
    n.flex_direction = ui::FlexDirection::Column;
    const ecs::Entity column = child(world, slot, n);
    world.insert(column, tokens::Bg{Tok(2)});
    world.insert(column, DockColumn{});
    // The column stacks its children in this order from top to bottom: resize edge, header, ask
    // bar, body.
    spawn_resize_edge(world, column);
    spawn_header(world, column);
    spawn_ask_bar(world, column);
    spawn_body(world, column);
  }
}

// Turns the open, collapsed and height values of the view into node sizes and visibility. It runs
// each frame, right after mount in the chain, so a new dock gets its proper height in the frame it
// appears.
void sync_layout(ecs::World& world) {
  const auto* view = world.get_resource<KeyframeView>();
  if (!view) return;
  float window_height = 960;
  std::size_t windows = 0;
  for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
    ++windows;
    window_height = w.resolution.height();
  }
  // With no primary window, or more than one, there is no single height to use, so 960 stands in,
  // which caps the dock at 320.
  if (windows != 1) window_height = 960;
  const float height = slot_height(*view, window_height);
  const bool open = view->open, collapsed = view->collapsed;
  for (const ecs::Entity slot : marked<layout::KeyframeDockSlot>(world))
    layout::nodes::edit_node(world, slot, [&](ui::Node& n) {
      n.display = open ? ui::Display::Flex : ui::Display::None;
      n.height = ui::Val::px(height);
    });
  for (const ecs::Entity e : marked<DockBody>(world))
    set_display(world, e, collapsed ? ui::Display::None : ui::Display::Flex);
  // A collapsed dock has no height to drag, so the edge goes away together with the body. The
  // header remains, and with it the button that expands the dock again.
  for (const ecs::Entity e : marked<ResizeEdge>(world))
    set_display(world, e, collapsed ? ui::Display::None : ui::Display::Flex);
  for (const ecs::Entity e : marked<CollapseButton>(world))
    set_if(world, e, Tooltip::new_(collapsed ? "Expand the timeline" : "Collapse the timeline"));
  for (const ecs::Entity e : marked<CollapseGlyph>(world)) {
    ui::UiTransform t;
    // Starts from the current transform so that only the rotation changes. Half a turn makes the
    // chevron point the other way.
    if (const auto* now = world.get<ui::UiTransform>(e)) t = *now;
    t.rotation = collapsed ? std::numbers::pi_v<float> : 0.0F;
    set_if(world, e, t);
  }
}

// Mirrors the view into the header's buttons and the document's pending ask into the ask bar. The
// view is copied first because the components written below change the world that holds it.
void sync_header(ecs::World& world) {
  const auto* view_ptr = world.get_resource<KeyframeView>();
  if (!view_ptr) return;
  const KeyframeView view = *view_ptr;
  for (auto [e, tab] : world.query<ecs::Entity, const TabButton>()) {
    const bool on = tab.tab == view.tab;
    set_selected(world, e, on);
  }
  // One marker type serves two buttons: its flag picks between snap and the filter for selected
  // layers.
  for (auto [e, f] : world.query<ecs::Entity, const FilterButton>())
    set_selected(world, e, f.flag == Filter::Snap ? view.snap : view.selected_only);
  for (const ecs::Entity e : marked<AutoKeyButton>(world)) {
    set_selected(world, e, view.auto_key);
    set_if(world, e,
           Tooltip::new_(view.auto_key ? "Auto-key is on: a value edit adds a key at the playhead"
                                       : "Auto-key is off: an edit between keys asks first"));
    // The button flips the flag, like its neighbours.
    const C wanted = C::AutoKey{!view.auto_key};
    // The button's message has to be the opposite of the present flag: with auto-key on it must
    // send AutoKey{false}. It is replaced only when it is missing, of another kind or out of date,
    // so a header at rest isn't written to.
    if (auto fb = world.get_mut<buttons::FormButton>(e); fb && !(fb->read().action.get<C>() &&
                                                              *fb->read().action.get<C>() == wanted))
      fb->get().action = tsr_design::action::Action::message(wanted);
  }
  const auto* studio = front(world);
  const auto* ask = studio ? &(*studio)->keyframes.ask : nullptr;
  // A closed dock hides the question without dropping it; the ask stays in the document and shows
  // again once the dock opens. Without an active document there is no ask, and the label is
  // emptied.
  const bool pending = ask && ask->has_value() && view.open;
  for (const ecs::Entity e : marked<AskBar>(world)) set_display(world, e, pending ? ui::Display::Flex : ui::Display::None);
  const std::string text =
      ask && ask->has_value() ? (*ask)->message + ": add a key here, or change the base value?" : std::string();
  for (const ecs::Entity e : marked<AskLabel>(world)) set_text(world, e, text);
}

// Mirrors the rehearse flag into the switch in the header: a track colour for each state, and the
// knob at 2 px for off or 14 px for on.
void sync_build_preview(ecs::World& world) {
  const auto* view = world.get_resource<KeyframeView>();
  if (!view) return;
  const bool on = view->rehearse;
  for (const ecs::Entity e : marked<BuildPreviewTrack>(world)) set_if(world, e, tokens::Bg{Tok(on ? 19 : 10)});
  for (const ecs::Entity e : marked<BuildPreviewKnob>(world))
    layout::nodes::edit_node(world, e, [&](ui::Node& n) { n.left = ui::Val::px(on ? 14 : 2); });
}

// Swaps the play button's icon and tooltip when playback starts or stops. The last state is
// remembered because a swap removes and respawns entities, which would be wasteful each frame. It
// begins empty, so the first run always sets the icon.
void sync_play_icon(ecs::World& world, ecs::Local<std::optional<bool>> last) {
  const auto* view = world.get_resource<KeyframeView>();
  if (!view) return;
  const bool playing = view->playing;
  if (*last && **last == playing) return;
  *last = playing;
  for (const ecs::Entity b : marked<PlayButton>(world)) {
    // The child list is copied because despawning a child changes the list being walked.
    std::vector<ecs::Entity> children(world.children(b).begin(), world.children(b).end());
    for (const ecs::Entity c : children) world.despawn(c);
    if (const auto i = tsr_design::icons::Icon::from_name(playing ? "pause" : "play"))
      (void)tsr_design::tooltip::spawn_tinted_icon(world, b, *i, tsr_design::tooltip::IconTint::ghost(b), 14);
    world.insert(b, Tooltip::parse(playing ? "Pause|Space" : "Play|Space"));
  }
}

// Keeps the frame field and the timecode in step with the playhead, except while someone is
// typing. With the field focused, Return sends the typed frame as a GoTo command and Escape gives
// up; both release the focus and let the text be rewritten below.
void frame_field(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> cursor) {
  // Read before the early return so the cursor keeps up, and an old Return can't act on the field
  // later.
  const auto keys = presses(world, *cursor);
  const auto* view = world.get_resource<KeyframeView>();
  if (!view) return;
  const double playhead = view->playhead;
  bool enter = false, escape = false;
  for (const auto& k : keys) {
    enter = enter || k.logical_key.is_named("Enter");
    escape = escape || k.logical_key.is_named("Escape");
  }
  const auto focus = focused(world);
  for (const ecs::Entity e : marked<FrameField>(world)) {
    const auto* field = world.get<ui::EditableText>(e);
    if (!field) continue;
    if (focus == e) {
      if (enter) {
        // Text that isn't a number sends no command. The focus is released all the same, and the
        // field goes back to showing the playhead.
        if (const auto frame = typed_frame(entered_text(world, e, *field))) write(world, C::GoTo{*frame});
        world.init_resource<ui::InputFocus>().clear();
      } else if (escape) {
        world.init_resource<ui::InputFocus>().clear();
      } else {
        // Focused with neither key pressed means the user is still typing, so the text must not be
        // overwritten by a moving playhead.
        continue;
      }
    }
    // Shows the playhead as the command will leave it a frame later.
    const std::string text = whole(playhead);
    if (field->text != text) {
      // Copies the field so its other settings survive, then puts cursor and anchor together at
      // the end, which leaves nothing selected. The text is plain ASCII digits, so its size is
      // also its length in characters.
      ui::EditableText fresh = *field;
      fresh.text = text;
      fresh.cursor = fresh.anchor = static_cast<std::uint32_t>(text.size());
      world.insert(e, std::move(fresh));
    }
  }
  const std::string tc = timecode(playhead);
  for (const ecs::Entity e : marked<TimecodeReadout>(world)) set_text(world, e, tc);
}

// Copies the search text into the view whenever it differs, so the lanes follow each change
// without waiting for Return. Escape empties the field and gives up the focus, and the empty text
// reaches the view in the same pass.
void search_field(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> cursor) {
  bool escape = false;
  for (const auto& k : presses(world, *cursor)) escape = escape || k.logical_key.is_named("Escape");
  const auto focus = focused(world);
  for (const ecs::Entity e : marked<SearchField>(world)) {
    const bool has_focus = focus == e;
    if (has_focus && escape) {
      // Replacing the whole component clears the cursor and selection along with the text, so
      // neither can point past the end.
      if (auto field = world.get_mut<ui::EditableText>(e)) field->get() = ui::EditableText{};
      world.init_resource<ui::InputFocus>().clear();
    }
    if (const auto* field = world.get<ui::EditableText>(e)) {
      const auto* view = world.get_resource<KeyframeView>();
      if (view && view->search != field->text) {
        // Copied before the view is opened for writing, so nothing read from the world is still in
        // use during the change.
        const std::string text = field->text;
        world.resource_mut<KeyframeView>()->get().search = text;
      }
    }
    // The input's parent is the box from spawn_field_box, and that is where the ring is drawn. The
    // focus was read before Escape cleared it, so Escape is checked again here to turn the ring
    // off at once.
    if (const auto* parent = world.get<ecs::ChildOf>(e))
      if (world.get<tsr_design::form::RingWhenSelected>(parent->parent))
        set_selected(world, parent->parent, has_focus && !escape);
  }
}

// Records the timeline's laid-out width in the view, in logical pixels. With no timeline cell, or
// more than one, there is no single answer and the last width is kept.
void measure(ecs::World& world) {
  std::vector<float> widths;
  for (const auto& node : world.query<const ui::ComputedNode, ecs::With<TimelineCell>>())
    widths.push_back(node.size.x * node.inverse_scale_factor);
  if (widths.size() != 1) return;
  const auto* view = world.get_resource<KeyframeView>();
  if (!view) return;
  // Widths of a pixel or less are ignored as no real layout, and changes of half a pixel or less
  // are left out so that rounding doesn't keep rewriting the view.
  if (widths.front() > 1 && std::fabs(widths.front() - view->width) > 0.5F)
    world.resource_mut<KeyframeView>()->get().width = widths.front();
}

// Sends wheel movement to the clips rows or to the timeline, and only while the pointer is over
// the timeline's body. The events are read before that test, so movement made elsewhere is
// consumed and doesn't arrive in a lump once the pointer enters.
void scroll_timeline(ecs::World& world, ecs::Local<ecs::MessageCursor<window::MouseWheel>> cursor) {
  std::vector<window::MouseWheel> events;
  if (auto* queue = world.messages<window::MouseWheel>())
    cursor->read(*queue, [&](const window::MouseWheel& m) { events.push_back(m); });
  if (events.empty()) return;
  // The wheel belongs to the timeline while the pointer is over its body.
  bool over = false;
  if (const auto* hover = world.get_resource<ui::HoverMap>())
    for (const auto& [id, nodes] : hover->hovered)
      for (ecs::Entity n : nodes) {
        // The pointer usually rests on some inner node, so this climbs through the parents until
        // it meets the body or runs out of ancestors.
        for (ecs::Entity e = n; !e.is_null();) {
          if (world.get<TimelineBody>(e)) {
            over = true;
            break;
          }
          const auto* parent = world.get<ecs::ChildOf>(e);
          e = parent ? parent->parent : ecs::Entity{};
        }
        if (over) break;
      }
  if (!over || !world.get_resource<KeyframeView>()) return;
  const auto* codes = world.get_resource<window::KeyCodeInput>();
  const bool command = command_held(codes);
  const bool shifted = codes && codes->any_pressed({window::KeyCode::ShiftLeft, window::KeyCode::ShiftRight});
  // The clips rows scroll vertically on their own; everything else goes to
  // the timeline.
  const auto rows = marked<clips::ClipRows>(world);
  std::optional<std::pair<ecs::Entity, float>> clip_rows;
  // The second value is how far the rows can scroll: content height less visible height, in
  // logical pixels. Content of 900 in a box of 600 at a factor of 0.5 gives 150, and content that
  // fits gives 0.
  if (rows.size() == 1 && world.get<ui::Hovered>(rows.front()) && world.get<ui::Hovered>(rows.front())->value)
    if (const auto* node = world.get<ui::ComputedNode>(rows.front()))
      clip_rows = std::pair{rows.front(), std::max((node->content_size.y - node->size.y) * node->inverse_scale_factor, 0.0F)};
  for (const auto& m : events) {
    const bool lines = m.unit == window::MouseScrollUnit::Line;
    float y = 0;
    // When scroll_rows answers true it has dealt with the event and y holds the new offset;
    // otherwise the event goes on to wheel(). Command or Shift is passed along as one flag.
    if (clip_rows && clips::scroll_rows(world.resource_mut<KeyframeView>()->get(), m.x, m.y, lines,
                                        command || shifted, clip_rows->second, y)) {
      set_if(world, clip_rows->first, ui::ScrollPosition{ui::Vec2{0, y}});
      continue;
    }
    wheel(world.resource_mut<KeyframeView>()->get(), m.x, m.y, lines, command);
  }
}

// Turns key presses into commands. Escape is looked at first, then the tests that silence the
// other shortcuts, then the keys one by one. The modifiers are read once and used for each press
// of the frame.
void keys(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> cursor) {
  const auto events = presses(world, *cursor);
  if (events.empty() || !world.get_resource<KeyframeView>()) return;
  const auto* codes = world.get_resource<window::KeyCodeInput>();
  const bool command = command_held(codes);
  const bool option = alt_held(codes);
  const bool shifted = shift(world);
  const bool field_focus = ui::text_field_focused(world);
  const auto* studio = front(world);
  const auto* stage = world.get_resource<stage::Stage>();
  const auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  for (const auto& e : events) {
    // Looked up again for each press, because the Escape branch changes the view inside this loop.
    const auto& view = *world.get_resource<KeyframeView>();
    // Comes before the test for a focused field, so a drag can be cancelled even while a text
    // field has the focus. Without a preview or a drag in progress, Escape does nothing here.
    if (e.logical_key.is_named("Escape")) {
      if (view.preview || view.drag_delta) {
        world.resource_mut<KeyframeView>()->get().drag_delta.reset();
        write(world, C::DragCancel{});
      }
      continue;
    }
    // Typing in a field must not play, move or delete anything.
    if (field_focus) continue;
    // The shortcuts also rest while the keys aren't shown, while the slide editor or the stage has
    // the focus, and while a popover is open, since the same keys have other uses there.
    if (!view.shows_keys() || (studio && (*studio)->editor_focus) || (stage && stage->focused) ||
        (popover && popover->is_open()))
      continue;
    const bool selected = !view.selection.empty();
    // Matched by the physical key with exactly the command modifier held. With Shift or Alt added,
    // it falls through to the character tests below, where an "a" matches nothing.
    if (e.key_code == window::KeyCode::KeyA && command && !option && !shifted) {
      write(world, C::SelectVisible{});
      continue;
    }
    const auto& key = e.logical_key;
    if (key.is_named("Space")) {
      // Repeats are ignored, or holding Space down would flip playback on and off.
      if (!command && !e.repeat) write(world, C::TogglePlay{});
    } else if (key.is_named("Home")) {
      if (!command) write(world, C::Start{});
    } else if (key.is_named("End")) {
      if (!command) write(world, C::End{});
    } else if (key.is_named("ArrowLeft") || key.is_named("ArrowRight")) {
      if (command) continue;
      const int by = key.is_named("ArrowLeft") ? -1 : 1;
      // With keys selected, the arrows move those keys by one frame; Alt turns them back into
      // steps of the playhead, as the button tooltips say. With nothing selected they step the
      // playhead either way.
      if (!selected || option)
        write(world, C::Step{by});
      else
        write(world, C::MoveSelected{by, false});
    } else if (key.is_named("Backspace") || key.is_named("Delete")) {
      if (selected) write(world, C::DeleteSelected{});
    } else if (key.kind == window::Key::Kind::Character) {
      // Letters are compared as typed, so a capital from Shift doesn't match the clipboard
      // shortcuts. The brackets also go by the character produced and work wherever the keyboard
      // layout puts them.
      const std::string& c = key.value;
      if (command && c == "c") {
        if (selected) write(world, C::Copy{});
      } else if (command && c == "v") {
        // Paste needs something copied earlier; with no clip the press is dropped.
        if (view.clip) write(world, C::Paste{false});
      } else if (command && c == "x") {
        if (selected) {
          // Cut is two commands, and Copy has to be first: after DeleteSelected the keys would be
          // gone.
          write(world, C::Copy{});
          write(world, C::DeleteSelected{});
        }
      } else if (c == "[") {
        write(world, C::PrevKey{});
      } else if (c == "]") {
        write(world, C::NextKey{});
      }
    }
  }
}

// Registers the messages the dock reads and the order its systems run in. Names given as strings
// are what later .after() calls refer to, so renaming a system means changing them there and in
// modifiers::build too.
void build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  app.add_message<commands::KeyframeCommand>();
  app.add_message<window::KeyboardInput>();
  app.add_message<window::MouseWheel>();
  // The chain fixes the order within a frame. mount is first so the others find its nodes,
  // search_field and measure come before rebuild_body so it sees the current search and width, and
  // the playhead and value updates follow the rebuild because they work on what it leaves.
  app.add_systems(
      ecs::Update,
      ecs::chain(ecs::system("tessarine::keyframes::dock::mount", &mount),
                 ecs::system("tessarine::keyframes::dock::sync_layout", &sync_layout),
                 ecs::system("tessarine::keyframes::dock::sync_header", &sync_header),
                 ecs::system("tessarine::keyframes::dock::sync_build_preview", &sync_build_preview),
                 ecs::system("tessarine::keyframes::dock::sync_play_icon", &sync_play_icon),
                 ecs::system("tessarine::keyframes::dock::frame_field", &frame_field),
                 ecs::system("tessarine::keyframes::dock::search_field", &search_field),
                 ecs::system("tessarine::keyframes::dock::measure", &measure),
                 ecs::system("tessarine::keyframes::dock::gesture::track", &gesture::track),
                 ecs::system("tessarine::keyframes::dock::rebuild_body", &rebuild_body),
                 ecs::system("tessarine::keyframes::dock::update_playhead", &update_playhead),
                 ecs::system("tessarine::keyframes::dock::update_values", &update_values),
                 ecs::system("tessarine::keyframes::dock::scroll_timeline", &scroll_timeline),
                 ecs::system("tessarine::keyframes::dock::clips::sync_bars", &clips::sync_bars),
                 ecs::system("tessarine::keyframes::dock::keys", &keys))
          .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
  app.add_systems(ecs::Update, ecs::system("tessarine::keyframes::dock::curves::plot_menu", &curves::plot_menu)
                                   .after("tessarine::keyframes::dock::mount")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
  app.add_systems(ecs::Update, ecs::system("tessarine::keyframes::dock::curves::sync_toolbar", &curves::sync_toolbar)
                                   .after("tessarine::keyframes::dock::mount")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
  // Waits for rebuild_body and not just for mount, so the hover is worked out against this frame's
  // body.
  app.add_systems(ecs::Update, ecs::system("tessarine::keyframes::dock::curves::update_hover", &curves::update_hover)
                                   .after("tessarine::keyframes::dock::rebuild_body")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
  // The sidebar registers its own messages and systems; its sync runs after the mount registered
  // above.
  modifiers::build(app);
}

}  // namespace tessarine::keyframes::dock
