/*
 * Spawns the status bar as one row of labels, pills and buttons, and decides whether anything in
 * it calls for attention. The row is built once; its parts carry Lbl and Vis components that name
 * what they show and when, and clicks leave as commands. The attention side is separate: raised()
 * collects the session, issue count, export state and fresh input from the world and passes them
 * to Alert::raises, which remembers the current error and whether the user has acted since. That
 * call updates the memory, so asking is not a pure read.
 */
#include "tessarine/layout/status.hpp"

#include "tessarine/engine.hpp"
#include "tessarine/export/cancel_button.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/overlay.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/session.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"

namespace tessarine::layout::status {

namespace tokens = tsr_design::tokens;
namespace icons = tsr_design::icons;
using tokens::Tok;

namespace {

// The parent is set without a null check, so callers must pass an existing entity.
ecs::Entity child(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn();
  world.set_parent(e, parent);
  world.insert(e, std::move(node));
  return e;
}

ui::Node row_centred() {
  ui::Node n;
  n.align_items = ui::Align::Center;
  return n;
}

// A node with display None takes no part in layout, so it leaves neither a hole nor an extra
// column gap in the bar.
ui::Node hidden(ui::Node n) {
  n.display = ui::Display::None;
  return n;
}

// A name that is not in the icon set spawns nothing, and the rest of the part is still built.
void icon(ecs::World& world, ecs::Entity parent, std::string_view name, Tok color) {
  if (const auto i = icons::Icon::from_name(name)) icons::spawn_icon(world, parent, *i, color, 12);
}

}  // namespace

// Children are spawned in their order from left to right; the numbered steps follow the bar.
ecs::Entity spawn_status_bar(ecs::World& world, ecs::Entity parent) {
  const ui::TextFont small = tokens::ty::small();
  // Tabular figures share one width, so a counter going from 11 to 48 does not shift its
  // neighbours.
  const ui::TextFont small_tabular = tokens::tabular(tokens::ty::small());

  ui::Node bar = row_centred();
  bar.height = ui::Val::px(24);
  bar.padding = ui::UiRect::horizontal(ui::Val::px(12));
  bar.border = ui::UiRect::top_(ui::Val::px(1));
  bar.column_gap = ui::Val::px(12);
  bar.flex_shrink = 0;
  bar.overflow = ui::Overflow::clip();
  const ecs::Entity root = child(world, parent, bar);
  world.insert(root, tokens::Bg{Tok(2)});
  world.insert(root, tokens::BorderTok{Tok(11)});
  world.insert(root, StatusBar{});

  // 1. The vim pill.
  ui::Node pill = row_centred();
  pill.height = ui::Val::px(16);
  pill.padding = ui::UiRect::horizontal(ui::Val::px(6));
  pill.flex_shrink = 0;
  const ecs::Entity vim = child(world, root, pill);
  world.insert(vim, ui::BorderRadius::px(4));
  world.insert(vim, tokens::Bg{Tok(5)});
  world.insert(vim, VimPill{});
  world.insert(vim, Vis{VisKind::Vim, false});
  (void)label(world, vim, Lbl{LblKind::VimMode, false}, tokens::font_bold(10), Tok(14));

  // 2-4. Caret and slide positions.
  (void)label(world, root, Lbl{LblKind::Cursor, false}, small_tabular, Tok(15));
  separator(world, root, 12, 0);
  (void)label(world, root, Lbl{LblKind::Position, false}, small_tabular, Tok(15));

  // 5. The status message in the middle of the free room.
  ui::Node centre = row_centred();
  // The middle is the one part that grows, so it takes the free width and pushes the later parts
  // to the right end. The zero minimum and the clipping make a long message get cut instead of
  // squeezing those parts out.
  centre.min_width = ui::Val::zero();
  centre.column_gap = ui::Val::px(6);
  centre.flex_grow = 1;
  centre.overflow = ui::Overflow::clip();
  centre.justify_content = ui::Align::Center;
  const ecs::Entity middle = child(world, root, centre);
  // The icon has a wrapper of its own so that it can be hidden while the message text beside it
  // stays.
  const ecs::Entity error = child(world, middle, hidden(row_centred()));
  world.insert(error, Vis{VisKind::StatusError, false});
  icon(world, error, "alert", Tok(34));
  (void)label(world, middle, Lbl{LblKind::Status, false}, small, Tok(15));
  namespace buttons = tsr_design::form::controls::buttons;
  const ecs::Entity cancel = buttons::spawn_button(
      world, middle, tsr_design::action::Action::from(Command(Command::Kind::ExportCancel)),
      "Cancel", buttons::ButtonStyle::Outlined());
  world.insert(cancel, tsr_design::tooltip::Tooltip::new_("Stop the export"));
  world.insert(cancel, export_::CancelButton{});
  // The button comes with its own Node, so two fields are edited in place; inserting a new Node
  // would throw away the layout its style gave it.
  if (auto n = world.get_mut<ui::Node>(cancel)) {
    (*n)->height = ui::Val::px(18);
    (*n)->display = ui::Display::None;
  }

  // 6. The issues button.
  ui::Node issues_node = hidden(row_centred());
  issues_node.height = ui::Val::px(18);
  issues_node.padding = ui::UiRect::horizontal(ui::Val::px(6));
  issues_node.column_gap = ui::Val::px(4);
  issues_node.flex_shrink = 0;
  const ecs::Entity issues = child(world, root, issues_node);
  world.insert(issues, ui::BorderRadius::px(4));
  world.insert(issues, tokens::Bg{Tok(63)});
  world.insert(issues, tokens::HoverBg{Tok(6)});
  world.insert(issues, tokens::SelectedBg{Tok(40)});
  world.insert(issues, tokens::Selected{false});
  world.insert(issues,
               tsr_design::tooltip::Tooltip::new_("What the renderer could not draw as authored"));
  world.insert(issues, IssuesButton{});
  world.insert(issues, Vis{VisKind::HasIssues, false});
  icon(world, issues, "alert", Tok(39));
  (void)label(world, issues, Lbl{LblKind::Issues, false}, small_tabular, Tok(39));
  // The click ends here and does not bubble on to the bar; its effect is the Issues command.
  world.observe(issues, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    (void)w.write_message(Command(Command::Kind::Issues));
  });

  // 7. The collaboration link state: `sync::overlay::link_status` keeps its
  // text and whether it shows.
  ui::Node link = hidden(ui::Node{});
  link.flex_shrink = 0;
  const ecs::Entity link_state = child(world, root, link);
  tokens::text(std::string(), small, tokens::tok(Tok(15), false)).insert_into(world, link_state);
  world.insert(link_state, tokens::Fg{Tok(15)});
  world.insert(link_state, tsr_design::tooltip::Tooltip::new_("Collaboration connection"));
  world.insert(link_state, sync::overlay::LinkStatus{});

  // 8-10. Builds, a rule and the save state.
  (void)label(world, root, Lbl{LblKind::Builds, false}, small_tabular, Tok(15));
  ui::Node rule;
  rule.width = ui::Val::px(1);
  rule.height = ui::Val::px(12);
  rule.flex_shrink = 0;
  const ecs::Entity line = child(world, root, rule);
  world.insert(line, tokens::Bg{Tok(11)});
  world.insert(line, Vis{VisKind::Always, false});
  ui::Node save = row_centred();
  // The gap separates the mark from the text. Dot and check are siblings that stand for opposite
  // states, and a hidden one adds no gap.
  save.column_gap = ui::Val::px(6);
  save.flex_shrink = 0;
  const ecs::Entity save_group = child(world, root, save);
  ui::Node dot_node;
  dot_node.width = ui::Val::px(6);
  dot_node.height = ui::Val::px(6);
  const ecs::Entity dot = child(world, save_group, dot_node);
  // The largest radius turns the 6 by 6 px square into a circle.
  world.insert(dot, ui::BorderRadius::max());
  world.insert(dot, tokens::Bg{Tok(41)});
  world.insert(dot, Vis{VisKind::Unsaved, false});
  const ecs::Entity saved = child(world, save_group, hidden(row_centred()));
  world.insert(saved, Vis{VisKind::Saved, false});
  icon(world, saved, "check", Tok(42));
  (void)label(world, save_group, Lbl{LblKind::SaveState, false}, small, Tok(15));
  return root;
}

// An error raises the alert until the user presses something. Say "Disk full" appears at time 1:
// it is stored and the result is true. A key press on a later frame marks it seen, and the result
// is false unless issues or an export hold it up. The same text at time 5 differs in its time, so
// it counts as new and raises again.
bool Alert::raises(const tsr_document_session::SessionState* session, const Frame& frame) {
  std::optional<Shown> error;
  // An error flag without text counts as no error.
  if (session && session->status_error && !session->status.empty())
    error = Shown{session->status, session->status_at};
  // A change of error is handled before input, so the press that caused an error does not also
  // mark it as seen. An error that goes away takes this branch too and clears the memory.
  if (error != error_) {
    error_ = std::move(error);
    seen_ = false;
  } else if (error_ && frame.user_acted) {
    seen_ = true;
  }
  // Only the error can be acknowledged. Issues and a standing export keep the alert up for as long
  // as they last, whatever the user presses.
  return (error_ && !seen_) || frame.issues != 0 || frame.exporting;
}

// Without an active document or its Studio the session is null: issues and export stay at their
// defaults, and raises() forgets any stored error. Each call can change the stored Alert.
bool raised(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  const state::Studio* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  const tsr_document_session::SessionState* session = studio ? &studio->session() : nullptr;
  Alert::Frame frame;
  if (const auto* engine = world.get_resource<engine::Engine>(); engine && session) {
    const auto* slide = session->current_slide();
    // Counts for the current slide's key, or passes no key when there is no current slide.
    frame.issues = engine->issue_count(slide ? std::optional(slide->key) : std::nullopt);
  }
  if (const auto* slot = entity ? world.get<export_::DocumentExport>(*entity) : nullptr; slot && session) {
    // The outcome stands until the status line moves on or it expires.
    frame.exporting = slot->running() || slot->outcome_stands(session->status);
  }
  // Only presses that are new count, not keys held down; keyboard and mouse each can set the flag
  // and neither clears it.
  if (const auto* keys = world.get_resource<window::KeyCodeInput>()) frame.user_acted |= keys->any_just_pressed();
  if (const auto* buttons = world.get_resource<window::MouseButtons>())
    frame.user_acted |= buttons->any_just_pressed();
  auto alert = world.resource_mut<Alert>();
  // A temporary Alert has no memory, so a standing error is new to it on every call and input
  // cannot quiet it.
  if (!alert) return Alert{}.raises(session, frame);
  return (*alert)->raises(session, frame);
}

}  // namespace tessarine::layout::status
