// Document windows: a window entity that shows a document carries
// `DocumentWindow`, with the document's entity and the window's number (1
// for the first document window of the process, one more for each window
// opened after it, never reused).
//
// This build has one document window, the primary window of the start-up,
// which `adopt_startup_window` makes document window 1. Opening further
// windows and switching between them are not part of it (docs/gaps.md).
#pragma once

#include <cstdint>
#include <string_view>

#include "ecs/ecs.hpp"

namespace tessarine::windows {

struct DocumentWindow {
  static constexpr std::string_view ecs_type_name = "tessarine::windows::DocumentWindow";
  ecs::Entity document{};
  std::uint32_t number = 0;
  friend bool operator==(const DocumentWindow&, const DocumentWindow&) = default;
};

// Gives the primary window, when it and an active document exist and it is
// no document window yet, `DocumentWindow` for the active document with the
// next number. Runs once, at start-up.
void adopt_startup_window(ecs::World& world);

}  // namespace tessarine::windows
