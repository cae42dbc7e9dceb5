#pragma once
// The active document as the editor host reaches it: access to its session
// and editor document, activation, the per-frame repair that keeps one
// usable document in front, and moving editor views between documents.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::editor {

// The document an editor view shows.
struct ViewDocument {
  static constexpr const char* ecs_type_name = "tessarine::editor::ViewDocument";
  ecs::Entity document{};
  friend bool operator==(const ViewDocument&, const ViewDocument&) = default;
};

// Keyboard and input-method events reach the editor unless the welcome
// screen covers the window (no chrome at all accepts them).
bool editor_accepts_input(const ecs::World& world);

namespace document {

inline constexpr const char* kNoActiveDocument = "active document";
inline constexpr const char* kNoActiveStudio = "active session has studio state";
inline constexpr const char* kNoStudio = "document owns studio state";

// The world's document operations.
class DocumentWorld {
 public:
  explicit DocumentWorld(ecs::World& world) : world_(world) {}

  std::expected<const state::Studio*, std::string> studio() const;
  // Writing through the result marks the session changed.
  std::expected<ecs::Mut<state::Studio>, std::string> studio_mut();
  const tsr_document_session::document::EditorDocument* editor_document() const;
  tsr_document_session::document::EditorDocument* editor_document_mut();
  std::optional<ecs::Entity> active_document_entity() const;
  // Makes the document active; the previous one's session and this one's
  // are marked changed, so watchers see the switch in this frame.
  std::expected<void, std::string> activate_document(ecs::Entity document);

 private:
  ecs::World& world_;
};

// Before every frame: an active document that is gone, or lost its document
// or marker, is replaced by the first document left, else by a new empty
// one. Nothing happens before a document was first activated.
void maintain_active_document(ecs::World& world);

// The editor views (not the on-stage draft) that show the document.
std::vector<ecs::Entity> views_of(ecs::World& world, ecs::Entity document);

// Moves every view of `from` (but the on-stage draft) to `to`.
void retarget_views(ecs::World& world, ecs::Entity from, ecs::Entity to);

// The document the attended view names when it is not the one in front:
// the document to activate at the next command flush.
std::optional<ecs::Entity> pending_activation(ecs::World& world,
                                              std::optional<ecs::Entity> active_view);

}  // namespace document
}  // namespace tessarine::editor
