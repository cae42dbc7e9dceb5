// The unsaved-changes question of a window: a file request that would drop
// unsaved changes waits in `WindowFiles::pending_request` while the user is
// asked, by the system's alert (zenity, for closing and quitting in runs
// that are not scripted) or by an in-window sheet. The answer is one of the
// commands `ConfirmSave`, `ConfirmDiscard` and `ConfirmCancel`, carried out
// by the file commands in the next frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ecs/app.hpp"
#include "ecs/system.hpp"
#include "ecs/world.hpp"
#include "tessarine/platform/dialogs.hpp"

namespace window {
struct KeyboardInput;
}

namespace tessarine::document {

// The root node of the question: the scrim, under the alert or holding the
// sheet's card.
struct UnsavedDialog {
  static constexpr const char* ecs_type_name = "tessarine::document::UnsavedDialog";
};

// The question on screen.
struct Prompt {
  enum class Kind : std::uint8_t { Sheet, Native };
  Kind kind = Kind::Sheet;
  ecs::Entity root{};
  // The system alert, for `Native`.
  std::optional<platform::SavePrompt> alert;
};

// The popover hold set while the active window waits for the answer.
inline constexpr std::string_view kUnsavedHold = "unsaved-changes";
// The scrim's global z-index and the card's width.
inline constexpr std::int32_t kConfirmZIndex = 945;
inline constexpr float kConfirmCardWidth = 420;

// "Your changes will be lost if you don’t save them."
std::string_view save_warning();

// The scrim over the whole window, swallowing clicks; its entity.
ecs::Entity confirm_scrim(ecs::World& world);
// Fills the scrim with the question's card for the document `name`.
void spawn_confirm(ecs::World& world, ecs::Entity scrim, std::string_view name);

// Shell phase: shows, answers and removes the live window's question.
void show_confirm(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> keys);

// Leave hook of the window files: an in-window sheet closes when its window
// stops being live and is shown again from the pending request on return.
void close_sheet_on_leave(ecs::World& world);

// The question's systems and the leave hook.
void add_unsaved_systems(ecs::App& app);

}  // namespace tessarine::document
