// Show in Folder: the file manager opens the folder that holds the front
// document's file, through `xdg-open` of that folder (the desktop's own
// choice of file manager). The opener runs as a child process that nobody
// waits for; the frames poll it, and an opener that cannot start or that
// fails puts "Could not reveal the document in the file manager" on the
// document's status line as an error. A document without a file reveals
// nothing.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"

namespace tessarine::platform::reveal {

inline constexpr const char* kFailed = "Could not reveal the document in the file manager";

// The folder the file manager shows for a document file: its parent, made
// absolute.
std::filesystem::path folder_of(const std::filesystem::path& file);

// Starts `xdg-open` on the folder; the child's process id, or why it could
// not start.
std::expected<int, std::string> start(const std::filesystem::path& folder);

// What the reveal system keeps between frames: its command cursor and the
// openers still running with the document each one reveals.
struct RevealState {
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
  struct Running {
    int pid = 0;
    ecs::Entity document{};
  };
  std::vector<Running> running;
};

// Commands phase: `RevealInFinder` for the front document unless the open
// sheet covers it; then every finished opener is collected.
void handle(ecs::World& world, ecs::Local<RevealState> state);

}  // namespace tessarine::platform::reveal
