// Where the file commands hand a quit to the review of unsaved documents.
// `handle_files` takes the quit asked this frame (`Files::quit_for_the_system`)
// here, before it visits the documents, and carries out the turn returned.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ecs/world.hpp"

namespace tessarine::document {

enum class QuitTurn : std::uint8_t {
  Nothing,   // no quit was asked, or it cannot go on yet
  Exit,      // nothing is unsaved: the run ends in this frame
  AskFront,  // the document in front is asked (or saved first) before the run ends
};

// Takes the waiting quit. Until the review visits every window's documents,
// a quit goes on only when at most the document in front needs saving.
QuitTurn take_quit(ecs::World& world, std::span<const ecs::Entity> documents, std::optional<ecs::Entity> active);

// Whether the document has unsaved changes or a save under way.
bool needs_saving(const ecs::World& world, ecs::Entity document);

}  // namespace tessarine::document
