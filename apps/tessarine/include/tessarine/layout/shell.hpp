// The shell: the node tree that fills a document window (toolbar row, the
// navigator column, the editor workspace with stage and text editor, the
// inspector dock, the keyframe dock slot and the status bar), built once at
// start-up. Columns are empty skeletons that their owners fill from mount
// systems reacting to the column's marker; the per-frame systems reshape
// the same nodes. `ShellPlugin` installs the chrome record, the divider
// state and every shell system; `apply_appearance` turns the chosen
// appearance into the design system's theme and
// `hide_shell_while_presenting` hides the shell while a presentation runs.
#pragma once

#include <optional>

#include "ecs/ecs.hpp"
#include "ui/node.hpp"

namespace tessarine::layout {

// Start-up: the UI camera and the shell tree.
void spawn_shell(ecs::World& world);
ecs::Entity spawn_navigator(ecs::World& world, ecs::Entity parent);
ecs::Entity spawn_editor_workspace(ecs::World& world, ecs::Entity parent);
ecs::Entity spawn_inspector_dock(ecs::World& world, ecs::Entity parent);

// Shell phase. The desktop's colour scheme is read on the first run; the
// theme follows the chrome record whenever it changed.
struct AppearanceMemory {
  bool started = false;
};
void apply_appearance(ecs::World& world, ecs::Local<AppearanceMemory> memory);

// PostUpdate, before visibility propagates.
struct PresentingMemory {
  std::optional<ui::Visibility> remembered;
};
void hide_shell_while_presenting(ecs::World& world, ecs::Local<PresentingMemory> memory);

class ShellPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::layout::ShellPlugin"; }
};

}  // namespace tessarine::layout
