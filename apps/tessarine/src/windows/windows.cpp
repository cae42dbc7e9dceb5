#include "tessarine/windows.hpp"

#include <algorithm>

#include "tsr_document_session/document.hpp"
#include "window/window.hpp"

namespace tessarine::windows {

void adopt_startup_window(ecs::World& world) {
  const auto document = tsr_document_session::document::active_document_entity(world);
  if (!document || !world.is_alive(*document)) return;
  const auto* primaries = world.storage_if<window::PrimaryWindow>();
  if (!primaries || primaries->entities.empty()) return;
  const ecs::Entity primary = primaries->entities.front();
  if (!world.has<window::Window>(primary) || world.has<DocumentWindow>(primary)) return;
  std::uint32_t last = 0;
  if (const auto* windows = world.storage_if<DocumentWindow>())
    for (const DocumentWindow& w : windows->values) last = std::max(last, w.number);
  world.insert(primary, DocumentWindow{*document, last + 1});
}

}  // namespace tessarine::windows
