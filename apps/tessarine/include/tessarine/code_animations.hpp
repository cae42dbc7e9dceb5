// The Code Animations sheet: a large dialog in which the author works on one
// code block's walkthrough. It builds no editor or preview of its own: while
// it is open it moves the window's block editor area (limited to the code
// block), the slide preview and the preview's timeline (which then shows the
// code step strip) into itself, beside an inspector form with the block's
// code sections, and puts them back when it closes. Whether it is open is
// the chrome's `code_animations`; what it moved is `Mount`. Every change the
// author makes goes through the walkthrough commands and the inspector.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tessarine/inspector.hpp"
#include "ui/node.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::layout {
struct Chrome;
}
namespace tessarine::preview {
struct Playback;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::code_animations {

// The popover hold that keeps the keyboard with the sheet while it is up.
inline constexpr std::string_view kHold = "code-animations";

// What the mounted sheet moved, and from where.
struct Mount {
  static constexpr const char* ecs_type_name = "tessarine::code_animations::Mount";
  std::optional<ecs::Entity> root;  // the backdrop; none while nothing is mounted
  ecs::Entity editor{};
  ecs::Entity editor_parent{};
  ecs::Entity preview{};
  ecs::Entity preview_parent{};
  ecs::Entity timeline{};  // before the move a child of the preview area
  std::size_t editor_index = 0;
};

// Markers of the sheet's nodes (`CodeAnimationsForm`, the inspector form
// node, is the inspector's).
struct CodeAnimationsDialog {
  static constexpr const char* ecs_type_name = "tessarine::code_animations::CodeAnimationsDialog";
};
struct Feedback {
  static constexpr const char* ecs_type_name = "tessarine::code_animations::Feedback";
};
struct PlaybackButton {
  static constexpr const char* ecs_type_name = "tessarine::code_animations::PlaybackButton";
};

// Registers `Mount`, the window-leave hook and the three systems.
class CodeAnimationsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::code_animations::CodeAnimationsPlugin"; }
};

// Asks for the sheet for the current code block; false when refused (a
// sheet is already open, another sheet covers the window, or no code block
// is current). Turns step-editing mode on for the block.
bool open(layout::Chrome& chrome, state::Studio& studio, tsr_blocks::Editor& editor, preview::Playback& playback);

// Whether the chrome's open sheet is still wanted for the front document.
bool wanted(const layout::Chrome& chrome, const state::Studio& studio);

// Remembers whether input was blocked in the previous frame, so the Escape
// that closes a menu does not also close the sheet.
struct EscapeMemory {
  bool blocked = false;
};

// EditorInput: Escape closes the sheet.
void escape(ecs::World& world, ecs::Local<EscapeMemory> memory);
// BeforePanels: mounts and unmounts the sheet to match the chrome.
void sync(ecs::World& world);
// Chrome: the status text and the enabled state of the preview buttons.
void update_controls(ecs::World& world);
// Takes the mounted sheet down when another window becomes the live one;
// the chrome keeps its fields, so the sheet is mounted again on return.
void leave(ecs::World& world);

// The sheet's nodes: a header bar of the given height (title, a flexible
// spacer, then what `content` adds), a flex column that may shrink to
// nothing, and the whole sheet under a new backdrop. `spawn` reports the
// two sections that receive the moved parts.
template <class F>
ecs::Entity header(ecs::World& world, ecs::Entity parent, std::string_view title, float height, F&& content);
ui::Node column();
struct Spawned {
  ecs::Entity root{};
  ecs::Entity source{};   // the Source Code section
  ecs::Entity preview{};  // the Preview section
};
Spawned spawn(ecs::World& world);

namespace detail {
ecs::Entity header_bar(ecs::World& world, ecs::Entity parent, std::string_view title, float height);
}

template <class F>
ecs::Entity header(ecs::World& world, ecs::Entity parent, std::string_view title, float height, F&& content) {
  const ecs::Entity bar = detail::header_bar(world, parent, title, height);
  content(world, bar);
  return bar;
}

}  // namespace tessarine::code_animations
