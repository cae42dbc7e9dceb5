/*
 * Tracks which document entity is active, through a resource that names the entity and a marker
 * component on it. Activation updates both. The lookups start from the resource and yield nothing
 * until it is set; the two that return a document also yield null once the entity is dead.
 */
#include "tsr_document_session/document.hpp"

#include "ecs/log.hpp"

namespace tsr_document_session::document {

bool activate_document(ecs::World& world, ecs::Entity entity) {
  if (!world.is_alive(entity) || !world.has<EditorDocument>(entity)) {
    ecs::log::error("document session must contain a document");
    return false;
  }
  // The old holder loses its marker first, so activating another document does not leave both
  // marked. A dead one is skipped.
  if (const auto* active = world.get_resource<ActiveDocumentEntity>();
      active && active->entity != entity && world.is_alive(active->entity)) {
    (void)world.remove<ActiveDocumentSession>(active->entity);
  }
  if (!world.has<ActiveDocumentSession>(entity)) world.insert(entity, ActiveDocumentSession{});
  world.insert_resource(ActiveDocumentEntity{entity});
  return true;
}

// Can return an entity that has since died; the lookups below check that themselves.
std::optional<ecs::Entity> active_document_entity(const ecs::World& world) {
  const auto* active = world.get_resource<ActiveDocumentEntity>();
  if (!active) return std::nullopt;
  return active->entity;
}

const EditorDocument* editor_document(const ecs::World& world) {
  const auto entity = active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return nullptr;
  return world.get<EditorDocument>(*entity);
}

EditorDocument* editor_document_mut(ecs::World& world) {
  const auto entity = active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return nullptr;
  auto doc = world.get_mut<EditorDocument>(*entity);
  if (!doc) return nullptr;
  return &doc->get();
}

}  // namespace tsr_document_session::document
