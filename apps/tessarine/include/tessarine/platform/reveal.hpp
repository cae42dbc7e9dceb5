// Show in Folder: the file manager selects the front document's file,
// asked over D-Bus (`org.freedesktop.FileManager1.ShowItems` through
// `gdbus`); without a file manager that answers, `xdg-open` opens the
// folder that holds the file (the desktop's own choice of file manager).
// Each helper runs as a child process that nobody waits for; the frames
// poll it, and when neither could do it "Could not reveal the document in
// the file manager" goes on the document's status line as an error. A
// document without a file reveals nothing.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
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

// "file:///a/My%20deck.tessarine": the absolute path with every byte but
// the unreserved ones and "/" percent-encoded, so the text needs no quoting
// inside a D-Bus string.
std::string file_uri(const std::filesystem::path& file);
// The `gdbus` call that asks the file manager to select the file; the file
// is one argument, the D-Bus array of its URI.
std::vector<std::string> show_items_arguments(const std::filesystem::path& file);
// Starts that call; the child's process id, or why it could not start.
std::expected<int, std::string> start_show_items(const std::filesystem::path& file);

// What the reveal system keeps between frames: its command cursor and the
// openers still running with the document each one reveals.
struct RevealState {
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
  struct Running {
    int pid = 0;
    ecs::Entity document{};
    // While the file manager is asked over D-Bus: the folder to open when it
    // does not answer.
    std::optional<std::filesystem::path> fallback;
  };
  std::vector<Running> running;
};

// Commands phase: `RevealInFinder` for the front document unless the open
// sheet covers it; then every finished opener is collected.
void handle(ecs::World& world, ecs::Local<RevealState> state);

}  // namespace tessarine::platform::reveal
