// The settings systems and their per-system memories, for the plugin and
// the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <optional>

#include "ecs/ecs.hpp"
#include "tessarine/settings.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"
#include "window/input.hpp"

namespace tessarine::settings {

// The Toolbar checkbox's checked state, set only from the preference.
struct CheckboxChecked {
  static constexpr const char* ecs_type_name = "tessarine::settings::CheckboxChecked";
};

struct RequestsMemory {
  ecs::MessageCursor<OpenAccount> accounts;
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
};
struct FocusMemory {
  ecs::MessageCursor<window::WindowFocused> focus;
};
struct StoreMemory {
  std::optional<std::uint64_t> session;
};
struct EditsMemory {
  ecs::MessageCursor<tsr_design::form::spec::FormEdit> edits;
};
struct ShowMemory {
  bool blocked = false;
  ecs::MessageCursor<window::KeyboardInput> keys;
};

void load(ecs::World& world);
void apply_loaded(ecs::World& world);
void requests(ecs::World& world, ecs::Local<RequestsMemory> memory);
void follow_stored_recents(ecs::World& world, ecs::Local<FocusMemory> memory);
void store(ecs::World& world, ecs::Local<StoreMemory> memory);
void apply_edits(ecs::World& world, ecs::Local<EditsMemory> memory);
void sync_interface_text(ecs::World& world);
void show(ecs::World& world, ecs::Local<ShowMemory> memory);
void fill(ecs::World& world);
void sync_gray_toolbar_checkbox(ecs::World& world);
void animate(ecs::World& world);
void sync_presenter(ecs::World& world);

// One label-control-help row of a settings page.
void setting(ecs::World& world, ecs::Entity parent, std::string label, std::string help,
             const std::function<void(ecs::World&, ecs::Entity)>& control);

// What `store` compares: `prefs` with the live values of the resources
// that own them.
Prefs current_prefs(const ecs::World& world, const Prefs& prefs);

// One edit of the presenter layout ("settings.presenter." + suffix); true
// when it carried a value.
bool edit_presenter_layout(deck_runtime::present::PresenterLayout& layout, std::string_view suffix,
                           const tsr_design::form::spec::FormEdit& edit);

}  // namespace tessarine::settings
