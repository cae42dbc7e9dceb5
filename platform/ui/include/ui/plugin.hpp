// The UI plugin: node components and their requirements, the PostUpdate
// systems (visibility, layout with read-back, clips, stack) and, in an app
// with a render world and a GPU device (`window::RenderDevice`), painting
// every camera's nodes into its target in the render world.
#pragma once

#include "ecs/ecs.hpp"

namespace ui {

class UiPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "ui::UiPlugin"; }
};

}  // namespace ui
