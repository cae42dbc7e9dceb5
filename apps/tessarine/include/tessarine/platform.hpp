// The application's one place for what depends on the host: how flags are
// read, which document the process was asked to open at start, where the
// preferences file and the folders beside it lie, presentation links and
// small facts about the platform.
//
// On Linux the preferences file is `$TESSARINE_SETTINGS` when that is set
// and not empty, else `$XDG_CONFIG_HOME/tessarine/settings.json` when that is
// set and not empty, else `$HOME/.config/tessarine/settings.json`.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"

namespace window {
struct Window;
}

namespace tessarine::platform {

// True when "--" + name is among the process arguments.
bool flag(std::string_view name);
bool flag(std::span<const std::string> args, std::string_view name);

// A link a presentation may open: http or https with a host, or mailto with
// a non-empty path. The text is trimmed first.
struct PresentationLink {
  std::string url;
  friend bool operator==(const PresentationLink&, const PresentationLink&) = default;
};
std::optional<PresentationLink> presentation_link(std::string_view text);

}  // namespace tessarine::platform

namespace tessarine::platform::native {

// The start document: the value of "--file"; else the first plain argument
// after the program path (not empty, not an option, no "://", not the value
// of an option that takes one); else TESSARINE_FILE. Made absolute against the
// current folder when that works.
std::optional<std::filesystem::path> env_document();
std::optional<std::filesystem::path> env_document(std::span<const std::string> args,
                                                  std::optional<std::string_view> env_file);

// The path made absolute against the current folder; unchanged when that fails.
std::filesystem::path absolute(const std::filesystem::path& path);

// The preferences file (see the top of this file); none without any of the
// three variables.
std::optional<std::filesystem::path> settings_path();
// The whole preferences file; none without a path or when it cannot be read.
std::optional<std::string> load_settings();
// Replaces the preferences file through "<name>.json.<pid>.tmp" beside it,
// so a reader sees the old file or the new one; answers the written path.
std::expected<std::string, std::string> save_settings(std::string_view text);
// The same with the path and process id given (tests).
std::expected<std::string, std::string> save_settings(const std::optional<std::filesystem::path>& path,
                                                      std::string_view text, std::uint32_t pid);
// TESSARINE_SETTINGS is set, even to the empty text.
bool settings_override();
// "acp-agents" and "Shared Documents" beside the preferences file.
std::expected<std::filesystem::path, std::string> acp_agents_dir();
std::expected<std::filesystem::path, std::string> shared_documents_directory();

inline constexpr std::string_view kNoSettingsFolder = "no folder for the settings (HOME is not set)";
inline constexpr std::string_view kNoSettingsParent = "Could not locate Tessarine’s settings folder.";
inline constexpr std::string_view kNoApplicationFolder = "Could not locate the Tessarine application folder.";
inline constexpr std::string_view kInvalidApplicationFolder = "Invalid Tessarine application folder.";

// The asset folder as text (invalid UTF-8 replaced).
std::string asset_root();
// The bytes of the named file below the asset root, else below the current
// folder; a name that is absolute or climbs out of its folder reads nothing.
std::optional<std::vector<std::uint8_t>> image_bytes(std::string_view name);

// The folder after the first "--shots", created with its missing parents;
// none when absent, empty or when it cannot be created.
std::optional<std::filesystem::path> tour();
std::optional<std::filesystem::path> tour(std::span<const std::string> args);
// Ends the application successfully (a finished screenshot tour).
void tour_finished(ecs::MessageWriter<ecs::AppExit>& exit);
// Asks for a screenshot of the primary window; the captured picture is
// written to the path as PNG when it arrives (failures are logged).
ecs::Entity save_shot(ecs::Commands& commands, const std::filesystem::path& path);

// True unless "--settings-modal" is given: the settings open in a window.
bool settings_window();
// Dresses the primary window's title bar on macOS; nothing to do here.
void configure_window(window::Window& window);

// Whether the window is in any mode but windowed.
bool is_fullscreen(const window::Window& window);
// Borderless full screen on the window's current monitor, or windowed. Asking
// for the state the window is already in changes nothing (the window is not
// marked changed).
void set_fullscreen(ecs::Mut<window::Window>& window, bool fullscreen);

// The desktop's reduce-animations setting (GSettings); false without it.
bool reduce_motion();

// Opens the link with xdg-open (its arguments passed as they are, no shell)
// without waiting; the child is reaped in the background. A failure is
// logged as "Could not open the presentation link: {}".
void open_presentation_link(const PresentationLink& link);
// What `open_presentation_link` runs.
std::vector<std::string> presentation_link_command(const PresentationLink& link);

// False: this build runs on Linux, where Control stands in for Command in
// chords and shortcut labels.
constexpr bool is_mac() { return false; }

}  // namespace tessarine::platform::native
