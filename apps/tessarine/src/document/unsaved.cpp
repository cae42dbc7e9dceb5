/*
 * Asks the user what to do with unsaved changes while a file request is pending, and sends the
 * answer on as a command. Each run of show_confirm compares the request in WindowFiles with the
 * prompt kept beside it: a request without a prompt opens one, a prompt without a request is
 * removed, and with both present it looks for an answer. The prompt is a native alert over a bare
 * scrim or a sheet drawn in the window. Nothing here clears the request, so the prompt stays up
 * until the command's handling has done so.
 */
#include "tessarine/document/unsaved.hpp"

#include <utility>
#include <vector>

#include "tessarine/document/controller.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace tessarine::document {

namespace {

using tsr_app_commands::command::Command;
namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using tsr_design::form::spec::ButtonStyle;
namespace session = tsr_document_session::document;

// The message is written only when the world has a queue for it, so a world set up without one
// skips this quietly.
void redraw(ecs::World& world) {
  if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
}

void send(ecs::World& world, Command::Kind kind) {
  if (world.messages<Command>()) world.write_message(Command(kind));
}

using layout::nodes::child;

// The prompt keeps its root's id across frames, so the entity may be gone by the time it is
// removed; that case does nothing.
void despawn_root(ecs::World& world, ecs::Entity root) {
  if (world.is_alive(root)) (void)world.despawn(root);
}

// The display name of the document in front.
std::string front_name(const ecs::World& world) {
  // Without an active document, or one that has a studio, the name is empty and the prompt is
  // still shown.
  const auto active = session::active_document_entity(world);
  if (!active) return {};
  const auto* studio = world.get<state::Studio>(*active);
  return studio ? (*studio)->name() : std::string();
}

// The one primary window's native id: the alert is attached to it.
std::optional<std::uint64_t> primary_handle(ecs::World& world) {
  std::vector<ecs::Entity> primaries;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>())
    primaries.push_back(e);
  // With no primary window, or with several, there is no single window to attach to; the empty
  // result makes show_confirm fall back to the sheet.
  if (primaries.size() != 1) return std::nullopt;
  return window::native_id(world, primaries.front());
}

// The scrim is the root of the whole sheet and is what the prompt remembers for removal. The tint
// is added here and not in confirm_scrim, because the native alert uses the same scrim without
// one.
Prompt sheet(ecs::World& world, std::string_view name) {
  const ecs::Entity scrim = confirm_scrim(world);
  world.insert(scrim, tokens::Bg{58});
  spawn_confirm(world, scrim, name);
  return Prompt{Prompt::Kind::Sheet, scrim, std::nullopt};
}

}  // namespace

std::string_view save_warning() { return "Your changes will be lost if you don’t save them."; }

// Covers the full viewport and centres whatever is put in it. The caller owns the returned entity:
// it has to be kept as the prompt's root, or nothing will despawn it.
ecs::Entity confirm_scrim(ecs::World& world) {
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(0);
  node.top = ui::Val::px(0);
  node.width = ui::Val::vw(100);
  node.height = ui::Val::vh(100);
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::Center;
  const ecs::Entity scrim =
      world.spawn(UnsavedDialog{}, std::move(node), ui::GlobalZIndex{kConfirmZIndex});
  // The scrim takes every click: nothing beneath it is reached.
  world.observe(scrim,
                [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World&) { t.propagate(false); });
  return scrim;
}

// The three buttons carry the same commands that show_confirm sends for keys and for the native
// alert, so an answer takes the same path however it is given.
void spawn_confirm(ecs::World& world, ecs::Entity scrim, std::string_view name) {
  ui::Node card_node;
  card_node.width = ui::Val::px(kConfirmCardWidth);
  card_node.flex_direction = ui::FlexDirection::Column;
  card_node.row_gap = ui::Val::px(8);
  card_node.padding = ui::UiRect::all(ui::Val::px(20));
  card_node.border = ui::UiRect::all(ui::Val::px(1));
  const ecs::Entity card = child(world, scrim, std::move(card_node));
  world.insert(card, ui::BorderRadius::px(10));
  world.insert(card, tokens::Bg{2});
  world.insert(card, tokens::BorderTok{53});
  world.insert(card, tokens::ShadowTok{5});

  const ecs::Entity title = child(world, card, ui::Node{});
  tokens::text(platform::save_question(name), tokens::ty::title(), tokens::tok(14, false))
      .insert_into(world, title);
  world.insert(title, tokens::Fg{14});

  const ecs::Entity message = child(world, card, ui::Node{});
  tokens::text(std::string(save_warning()), tokens::ty::body(), tokens::tok(15, false))
      .insert_into(world, message);
  world.insert(message, tokens::Fg{15});

  ui::Node row_node;
  row_node.flex_direction = ui::FlexDirection::Row;
  row_node.align_items = ui::Align::Center;
  row_node.margin = ui::UiRect::top_(ui::Val::px(12));
  row_node.column_gap = ui::Val::px(8);
  const ecs::Entity row = child(world, card, std::move(row_node));
  using tsr_design::action::Action;
  buttons::spawn_button(world, row, Action::from(Command(Command::Kind::ConfirmDiscard)),
                        "Don’t Save", ButtonStyle::Outlined());
  // The spacer takes up the row's free width, which leaves Don’t Save at one end and Cancel with
  // Save at the other.
  ui::Node spacer;
  spacer.flex_grow = 1;
  (void)child(world, row, std::move(spacer));
  buttons::spawn_button(world, row, Action::from(Command(Command::Kind::ConfirmCancel)), "Cancel",
                        ButtonStyle::Outlined());
  buttons::spawn_button(world, row, Action::from(Command(Command::Kind::ConfirmSave)), "Save",
                        ButtonStyle::Filled());
}

void show_confirm(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> keys) {
  bool escape = false;
  bool enter = false;
  // The keys are read on every run, before the early return and even with no prompt up, so that
  // the cursor moves past them. Otherwise an old Enter could answer a sheet that opens later. Keys
  // read on the run that opens the prompt are dropped for the same reason.
  if (auto* queue = world.messages<window::KeyboardInput>()) {
    keys->read(*queue, [&](const window::KeyboardInput& key) {
      if (key.state != window::ButtonState::Pressed) return;
      escape = escape || key.logical_key.is_named("Escape");
      enter = enter || key.logical_key.is_named("Enter");
    });
  }
  const auto* files = world.get_resource<Files>();
  auto live = world.resource_mut<WindowFiles>();
  if (!files || !live) return;
  const bool scripted = files->scripted;
  // This runs every frame, and ordinary mutable access would mark WindowFiles as changed each
  // time. Change detection is bypassed, so each place that opens, replaces or removes the prompt
  // has to call set_changed itself.
  WindowFiles& wf = live->bypass_change_detection();

  if (!wf.pending_request) {
    if (wf.prompt) {
      despawn_root(world, wf.prompt->root);
      wf.prompt.reset();
      live->set_changed();
    }
  } else if (wf.prompt) {
    if (wf.prompt->kind == Prompt::Kind::Sheet) {
      // Escape wins over Enter pressed in the same frame.
      if (escape)
        send(world, Command::Kind::ConfirmCancel);
      else if (enter)
        send(world, Command::Kind::ConfirmSave);
    } else if (wf.prompt->alert) {
      // The alert is polled and does not call back, so while it waits another frame is requested
      // in which to poll again.
      const auto answer = wf.prompt->alert->poll();
      if (answer.state == platform::SavePrompt::State::Waiting) {
        redraw(world);
      } else if (answer.state == platform::SavePrompt::State::Answered && answer.choice) {
        switch (*answer.choice) {
          case platform::SaveChoice::Save:
            send(world, Command::Kind::ConfirmSave);
            break;
          case platform::SaveChoice::DontSave:
            send(world, Command::Kind::ConfirmDiscard);
            break;
          case platform::SaveChoice::Cancel:
            send(world, Command::Kind::ConfirmCancel);
            break;
        }
        // One answer per alert: what is left on screen is the scrim, removed
        // with the request.
        wf.prompt->alert.reset();
      } else {
        // The alert could not be shown or ended without an answer: the
        // user is asked in the window instead.
        despawn_root(world, wf.prompt->root);
        // The new prompt is of the Sheet kind, so from the next run on the answer comes from keys
        // and buttons and no alert is polled.
        wf.prompt = sheet(world, front_name(world));
        live->set_changed();
      }
    }
  } else {
    // An open popover is closed before the prompt appears; the hold set at the end of this
    // function then lasts as long as the request.
    if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>())
      popover->get().dismiss();
    const std::string name = front_name(world);
    const FileRequest kind = wf.pending_request->kind;
    std::optional<std::uint64_t> handle;
    // Only closing the window or quitting asks through the native alert. Other requests, scripted
    // runs and a window without a native id leave the handle empty and get the sheet.
    if ((kind == FileRequest::CloseWindow || kind == FileRequest::Quit) && !scripted)
      handle = primary_handle(world);
    if (handle) {
      const ecs::Entity scrim = confirm_scrim(world);
      wf.prompt = Prompt{Prompt::Kind::Native, scrim, platform::native::confirm_save(name, handle)};
      redraw(world);
    } else {
      wf.prompt = sheet(world, name);
    }
    live->set_changed();
  }

  const bool waiting = wf.pending_request.has_value();
  // The hold follows the request and not the prompt, so it also stays while a sheet is gone
  // between leaving and returning. It is compared first so that the popover state is written only
  // when the hold changes.
  if (auto popover = world.resource_mut<tsr_design::popover::PopoverState>()) {
    if (popover->read().held(kUnsavedHold) != waiting) popover->get().hold(kUnsavedHold, waiting);
  }
}

void close_sheet_on_leave(ecs::World& world) {
  auto live = world.resource_mut<WindowFiles>();
  if (!live) return;
  WindowFiles& wf = live->bypass_change_detection();
  // An alert stays with its window; a sheet is drawn again on return.
  if (!wf.prompt || wf.prompt->kind != Prompt::Kind::Sheet) return;
  // Only the prompt is dropped. The pending request stays, and finding it without a prompt is what
  // makes show_confirm draw a new sheet.
  despawn_root(world, wf.prompt->root);
  wf.prompt.reset();
  live->set_changed();
}

void add_unsaved_systems(ecs::App& app) {
  windows::state::on_leave(app, &close_sheet_on_leave);
  app.add_systems(ecs::Update, ecs::system("tessarine::document::show_confirm", &show_confirm)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell)));
}

}  // namespace tessarine::document
