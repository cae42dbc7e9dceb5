// Open documents as entities of the one world, and which of them is in
// front. Every document entity carries an `EditorDocument` (its block
// editor); the active one also carries the `ActiveDocumentSession` marker,
// and `ActiveDocumentEntity` names it. The operations work on the world
// directly, so start-up code and exclusive systems can use them alike.
#pragma once

#include <optional>

#include "ecs/ecs.hpp"
#include "tsr_blocks/editor.hpp"

namespace tsr_document_session::document {

struct EditorDocument {
  static constexpr const char* ecs_type_name = "tsr_document_session::document::EditorDocument";
  tsr_blocks::Editor editor;
};

struct ActiveDocumentSession {
  static constexpr const char* ecs_type_name = "tsr_document_session::document::ActiveDocumentSession";
};

// Stays when its document closes, so it may name an entity that is gone.
struct ActiveDocumentEntity {
  static constexpr const char* ecs_type_name = "tsr_document_session::document::ActiveDocumentEntity";
  ecs::Entity entity{};
};

// Moves the marker to the entity. An entity that is gone or has no editor
// document is refused: logged as "document session must contain a
// document", and false.
bool activate_document(ecs::World& world, ecs::Entity entity);
// The entity the resource names; none before the first activation.
std::optional<ecs::Entity> active_document_entity(const ecs::World& world);
// The active entity's editor document; none without an active document or
// when it is gone.
const EditorDocument* editor_document(const ecs::World& world);
// The same, marked changed.
EditorDocument* editor_document_mut(ecs::World& world);

}  // namespace tsr_document_session::document
