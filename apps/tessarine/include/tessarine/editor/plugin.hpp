#pragma once
// The editor host's plugin: the messages the editor's bars send and the
// places of the host's systems in the UI phases of a frame. The editor
// panel's builder opens the input chain; its fitting runs after the UI
// layout, once widths are known.

#include <string>

#include "ecs/ecs.hpp"

namespace tessarine::editor {

class BlockEditorPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::editor::BlockEditorPlugin"; }
};

}  // namespace tessarine::editor
