// The document file machinery in the application: the `Files` resource,
// the window's `WindowFiles`, a `DocumentFiles` beside every studio, and
// the per-frame system that turns the frame's file commands into file
// controller requests and collects every document's file jobs.
#pragma once

#include <filesystem>
#include <optional>

#include "ecs/app.hpp"
#include "ecs/system.hpp"
#include "ecs/world.hpp"
#include "tsr_app_commands/command.hpp"

namespace tessarine::document {

struct Files;

class DocumentPlugin final : public ecs::Plugin {
 public:
  // `scripted`: the run is automated (no dialogs, file jobs at once).
  explicit DocumentPlugin(bool scripted) : scripted_(scripted) {}
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::document::DocumentPlugin"; }

 private:
  bool scripted_ = false;
};

// The screenshot tour's answers to its Save, Markdown export and Open
// dialogs: beside its start document (none: "tessarine.tessarine" in the
// current folder), with the document and the "md" extension.
void answer_for_shots(Files& files, const std::optional<std::filesystem::path>& start);

// Whether a command is one the file controller carries out.
bool is_file_command(const tsr_app_commands::command::Command& command);

// One frame of file work for every open document.
void handle_files(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> cursor);

}  // namespace tessarine::document
