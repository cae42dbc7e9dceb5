// The process: `run` decides from the command line and the environment
// which run mode this is, chooses the first document, assembles the one
// application with its primary window and runs the reactive event loop.
//
// A "--script" run is the application driven by its step script; a script
// that does not load ends the process with 2 before any window exists.
//
// "--tessarine-mcp-stdio" first is the MCP stdio bridge: the endpoint from
// the second argument or TESSARINE_MCP_ENDPOINT, exit 0 when its input
// ends, else its error line and 2 ("Missing Tessarine MCP endpoint"
// without one).
//
// Run modes of other subsystems are not part of this build; each answers in
// its own line format:
//   "--agent-run" first      "TSR_AGENT_RESULT fail: …" on standard error, 1
//   "--theme-previews"       "theme previews: …", 1
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/file.hpp"

namespace window {
struct Window;
}

namespace tessarine {

struct WindowSize {
  std::uint32_t width = 1600;
  std::uint32_t height = 960;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// A "--window-size" value "W x H": split at the first "x", each side
// trimmed, an unsigned 32-bit decimal with at most a leading "+". Anything
// else (or no value) is 1600 × 960.
WindowSize window_size(std::optional<std::string_view> value);

// The primary window: "Tessarine", the size above, at least 960 × 600, the
// input method on; without waiting for the display's refresh when
// `steady_frames`.
window::Window window(bool steady_frames, std::span<const std::string> args);

// What start-up decided, handed to the assembly.
struct StartUp {
  bool automated = false;
  bool fixed_step = false;
  bool smoke = false;
  bool new_deck_flag = false;
  std::string asset_root;
  std::optional<std::filesystem::path> start_document;
  // The start document is loaded into the first window: interactive runs,
  // and scripted runs that no sample, tour or demo switch gave a deck.
  bool loads_start_document = false;
};

// The start-up decisions of a command line (the first document aside).
StartUp start_up(std::span<const std::string> args);

// The first document: the 1000-block demo document for "--smoke", the
// feature demo deck for the other automated runs, else the new deck (the
// sample decks and the Make 3D deck are not part of this build).
tsr_model::file::Document first_document(const StartUp& start);

// Builds the application: the engine's plugins with the primary window, the
// clear colour, the first document entity (its editor and studio) and the
// program's plugins in their order; a scripted run adds its runner.
void assemble(ecs::App& app, const StartUp& start, std::span<const std::string> args, tsr_blocks::Editor editor,
              state::Studio studio, std::optional<script::Script> script = std::nullopt);

// The process entry's one call; answers the exit status.
std::uint8_t run();
std::uint8_t run(std::span<const std::string> args);

}  // namespace tessarine
