/*
 * Decides how to answer a pending system quit from which of the given documents still need saving.
 * take_quit asks needs_saving about each one and returns Exit when none does, AskFront when just
 * the active one does, and Nothing when another does or no request is pending.
 */
#include "tessarine/document/quit.hpp"

#include "ecs/log.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::document {

bool needs_saving(const ecs::World& world, ecs::Entity document) {
  const auto* studio = world.get<state::Studio>(document);
  const auto* doc = world.get<tsr_document_session::document::EditorDocument>(document);
  const auto* jobs = world.get<DocumentFiles>(document);
  // A save that is still running counts as unsaved work, whatever the revision says.
  if (jobs && jobs->save) return true;
  return studio && doc && studio->dirty(doc->editor.revision());
}

QuitTurn take_quit(ecs::World& world, std::span<const ecs::Entity> documents, std::optional<ecs::Entity> active) {
  auto* files = world.get_resource<Files>();
  if (!files || !files->quit_for_the_system) return QuitTurn::Nothing;
  // Cleared before the documents are looked at, so one request gets one answer.
  files->quit_for_the_system.reset();
  bool front = false;
  bool others = false;
  for (ecs::Entity e : documents) {
    if (!needs_saving(world, e)) continue;
    if (active && e == *active) front = true;
    else others = true;
  }
  if (others) {
    // Visiting the other windows' documents comes with the quit review.
    ecs::log::warn("Quit: documents in other windows have unsaved changes; the run goes on");
    return QuitTurn::Nothing;
  }
  return front ? QuitTurn::AskFront : QuitTurn::Exit;
}

}  // namespace tessarine::document
