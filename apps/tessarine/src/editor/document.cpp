/*
 * Decides which document entity is active and finds the studio, editor document and views that
 * belong to it. DocumentWorld asks the document session on each call and keeps no entity of its
 * own, so a lookup after an activation sees the new document. `maintain_active_document` repairs
 * an active entity that has died or lost its parts, going through the same activation. Views point
 * at documents through ViewDocument, and `pending_activation` compares that link with the
 * session's marker to tell which document still has to be activated.
 */
#include "tessarine/editor/document.hpp"

#include "tessarine/layout.hpp"

namespace tessarine::editor {

namespace session = tsr_document_session::document;

// Only the welcome screen blocks input. Without a Chrome resource, input is accepted.
bool editor_accepts_input(const ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  return !chrome || !chrome->welcome;
}

namespace document {

// Tells two failures apart: no active entity gives kNoActiveDocument, while an entity that is dead
// or has no studio gives kNoActiveStudio.
std::expected<const state::Studio*, std::string> DocumentWorld::studio() const {
  const auto entity = session::active_document_entity(world_);
  if (!entity) return std::unexpected(std::string(kNoActiveDocument));
  if (!world_.is_alive(*entity)) return std::unexpected(std::string(kNoActiveStudio));
  const auto* studio = world_.get<state::Studio>(*entity);
  if (!studio) return std::unexpected(std::string(kNoActiveStudio));
  return studio;
}

std::expected<ecs::Mut<state::Studio>, std::string> DocumentWorld::studio_mut() {
  const auto entity = session::active_document_entity(world_);
  if (!entity) return std::unexpected(std::string(kNoActiveDocument));
  if (!world_.is_alive(*entity)) return std::unexpected(std::string(kNoActiveStudio));
  auto studio = world_.get_mut<state::Studio>(*entity);
  if (!studio) return std::unexpected(std::string(kNoActiveStudio));
  return *studio;
}

const session::EditorDocument* DocumentWorld::editor_document() const {
  return session::editor_document(world_);
}

session::EditorDocument* DocumentWorld::editor_document_mut() {
  return session::editor_document_mut(world_);
}

std::optional<ecs::Entity> DocumentWorld::active_document_entity() const {
  return session::active_document_entity(world_);
}

// The previous document is read first, because the activation replaces it. If the new document has
// no studio the error comes back after the session has already switched, so an error does not mean
// that nothing changed.
std::expected<void, std::string> DocumentWorld::activate_document(ecs::Entity document) {
  const auto previous = session::active_document_entity(world_);
  if (!session::activate_document(world_, document))
    return std::unexpected(std::string("document session must contain a document"));
  if (previous && *previous != document && world_.is_alive(*previous)) {
    // A highlighted choice of the window left behind previews nothing more.
    if (auto old = world_.get_mut<state::Studio>(*previous)) old->get()->clear_preview();
  }
  auto studio = world_.get_mut<state::Studio>(document);
  if (!studio) return std::unexpected(std::string(kNoStudio));
  // Nothing in the studio was written, but it is marked as changed so that code watching for
  // changes takes up the newly active document.
  studio->set_changed();
  return {};
}

// Does nothing when the session names no active document. When the named one is unusable, the
// first editor document in query order takes over, and a blank one is spawned if there is none.
void maintain_active_document(ecs::World& world) {
  const auto active = session::active_document_entity(world);
  if (!active) return;
  if (world.is_alive(*active) && world.has<session::EditorDocument>(*active) &&
      world.has<session::ActiveDocumentSession>(*active))
    return;
  std::optional<ecs::Entity> first;
  for (const auto& [entity, doc] : world.query<ecs::Entity, const session::EditorDocument>()) {
    (void)doc;
    first = entity;
    break;
  }
  if (!first) {
    first = world.spawn(session::EditorDocument{tsr_blocks::Editor()});
    // The studio is added only if the spawned entity does not have one already. If creating it
    // fails, the document stays without a studio and the activation error below is dropped.
    if (!world.has<state::Studio>(*first)) {
      if (auto studio = state::Studio::create(tsr_model::props::Props{}))
        world.insert(*first, std::move(*studio));
    }
  }
  (void)DocumentWorld(world).activate_document(*first);
}

// Views holding a stage text draft are left out, so `retarget_views` does not move them either.
std::vector<ecs::Entity> views_of(ecs::World& world, ecs::Entity document) {
  std::vector<ecs::Entity> out;
  for (const auto& [entity, view] :
       world.query<ecs::Entity, const ViewDocument, ecs::Without<stage_text::Draft>>()) {
    if (view.document == document) out.push_back(entity);
  }
  return out;
}

void retarget_views(ecs::World& world, ecs::Entity from, ecs::Entity to) {
  for (const ecs::Entity view : views_of(world, from)) world.insert(view, ViewDocument{to});
}

// Gives nothing only when exactly one document carries the active marker and it is the one the
// view shows. With no marker, or with several, the shown document is returned even if it is among
// those marked.
std::optional<ecs::Entity> pending_activation(ecs::World& world,
                                              std::optional<ecs::Entity> active_view) {
  if (!active_view || !world.is_alive(*active_view)) return std::nullopt;
  const auto* shown = world.get<ViewDocument>(*active_view);
  if (!shown) return std::nullopt;
  std::optional<ecs::Entity> marked;
  std::size_t count = 0;
  for (const ecs::Entity entity :
       world.query<ecs::Entity, ecs::With<session::ActiveDocumentSession>>()) {
    marked = entity;
    ++count;
  }
  if (count == 1 && *marked == shown->document) return std::nullopt;
  return shown->document;
}

}  // namespace document
}  // namespace tessarine::editor
