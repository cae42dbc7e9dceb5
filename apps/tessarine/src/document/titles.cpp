// Window titles and the active window's document. A title is written only
// when it differs, so the window system is not asked to retitle every frame.
#include <string>
#include <utility>
#include <vector>

#include "tessarine/document/windows.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/run_status.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "window/window.hpp"

namespace tessarine::document {

namespace session = tsr_document_session::document;

std::string window_title(std::string_view name) { return std::string(name) + " - Tessarine"; }

WindowDocument WindowDocument::of(const state::Studio& studio, const tsr_blocks::Editor& editor) {
  return WindowDocument{window_title(studio->name()), studio->path, studio.dirty(editor.revision())};
}

void sync_window(ecs::World& world) {
  // Background windows: their document's name and what its jobs are doing.
  // The document browser's title comes with its owner.
  const auto* statuses = world.get_resource<windows::run_status::RunStatuses>();
  std::vector<std::pair<ecs::Entity, std::string>> titles;
  std::vector<ecs::Entity> primaries;
  for (const auto& [w, shown] : world.query<ecs::Entity, const windows::DocumentWindow>()) {
    if (world.has<window::PrimaryWindow>(w)) continue;
    if (const auto* studio = world.get<state::Studio>(shown.document)) {
      std::string name = (*studio)->name();
      if (const auto mark = statuses ? statuses->of(w).title_mark() : std::nullopt)
        name += " \xe2\x80\x94 " + *mark;
      titles.emplace_back(w, window_title(name));
    }
  }
  for (ecs::Entity w : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primaries.push_back(w);

  std::optional<WindowDocument> front;
  if (const auto active = session::active_document_entity(world)) {
    const auto* studio = world.get<state::Studio>(*active);
    const auto* doc = world.get<session::EditorDocument>(*active);
    if (studio && doc) front = WindowDocument::of(*studio, doc->editor);
  }
  if (front && primaries.size() == 1) titles.emplace_back(primaries.front(), front->title);
  for (auto& [w, title] : titles) {
    const auto* current = world.get<window::Window>(w);
    if (!current || current->title == title) continue;
    if (auto writable = world.get_mut<window::Window>(w)) writable->get().title = std::move(title);
  }
  if (!front) return;
  const auto* kept = world.get_resource<WindowDocument>();
  if (!kept || *kept != *front) world.insert_resource(std::move(*front));
}

}  // namespace tessarine::document
