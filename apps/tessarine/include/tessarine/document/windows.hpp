// Documents in windows of their own: the queue of new windows that the file
// controller fills (`Files::window_opens`) and `open_windows` completes in
// request order, the window titles and the active window's document, and the
// file-state texts of the state dump.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/world.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/platform/dialogs.hpp"

namespace tessarine::state {
class Studio;
}
namespace tsr_blocks {
class Editor;
}

namespace tessarine::document {

struct DocumentFiles;
struct WindowFiles;

// Every frame, after the file commands: starts the background loads of the
// new entries and opens their windows strictly in order; a load that has
// not finished holds back the entries behind it.
void open_windows(ecs::World& world);
// Installs a loaded document into a new document and window, or reports the
// failure ("Open failed: {}: {}") on the document in front.
void finish_window_open(ecs::World& world, const platform::Picked& picked, WindowLoad result);
// The message as an error on the status line of the active document; dropped
// without one.
void tell_active(ecs::World& world, std::string message);

// "{name} - Tessarine".
std::string window_title(std::string_view name);

// How the document of the active window is presented to the system.
struct WindowDocument {
  static constexpr const char* ecs_type_name = "tessarine::document::WindowDocument";
  std::string title;
  std::optional<std::filesystem::path> path;
  bool edited = false;

  static WindowDocument of(const state::Studio& studio, const tsr_blocks::Editor& editor);
  friend bool operator==(const WindowDocument&, const WindowDocument&) = default;
};

// Every frame: retitles the document windows whose document's name changed
// and keeps `WindowDocument` current (replaced only when it differs).
void sync_window(ecs::World& world);

// The state dump's texts: the active document and the file requests (none
// without an active document), and a window's kept question.
std::optional<std::string> describe(const ecs::World& world);
std::optional<std::string> describe_kept(const WindowFiles& kept);

}  // namespace tessarine::document
