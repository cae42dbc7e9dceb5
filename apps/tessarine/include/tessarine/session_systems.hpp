// The per-frame systems that keep every open document's studio in step with
// its block editor: in the Derive phase the deck is derived again after an
// edit and the caret is followed into the selection; in BeforePanels linked
// property undo groups follow the editor's undo and redo.
#pragma once

#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::state {

// The picture the editor's caret or one-embed text selection holds.
std::optional<tsr_document_session::MediaSelection> media_selection(const tsr_blocks::Editor& editor);

// One document's Derive step (every document, not only the active one).
void derive_document(const tsr_blocks::Editor& editor, ecs::Mut<Studio>& studio);
// One document's linked-undo step.
void sync_document_undo(const tsr_blocks::Editor& editor, ecs::Mut<Studio>& studio);

void derive_deck(ecs::Query<const tsr_document_session::document::EditorDocument, Studio> documents);
void sync_linked_undo(ecs::Query<const tsr_document_session::document::EditorDocument, Studio> documents);

// What an effect picker attaches to its choices so that highlighting one
// previews it on the owner.
struct EffectPreview {
  tsr_document_session::SessionId session;
  tsr_model::props::Owner owner;
  std::string choice;
  // "EffectPreview { session: …, owner: …, choice: … }".
  std::string debug() const;
  friend bool operator==(const EffectPreview&, const EffectPreview&) = default;
};

// Turns the popovers' highlighted choices into the active session's live
// preview, and remakes a shown preview after the document changed.
struct FxPreviewMemo {
  ecs::MessageCursor<tsr_design::popover::ChoiceHighlighted> highlights;
};
void fx_preview(ecs::World& world, ecs::Local<FxPreviewMemo> memo);

// Watches which session the primary window shows: when the same window
// shows another document, the preview playback and the stage are reset.
struct ActiveSessionMemo {
  static constexpr const char* ecs_type_name = "tessarine::state::ActiveSessionMemo";
  std::optional<std::pair<std::optional<tsr_document_session::SessionId>, std::optional<ecs::Entity>>> last;
};
void sync_active_session(ecs::World& world);

// PreUpdate: `tessarine::editor::document::maintain_active_document`;
// Derive: `sync_active_session` then `derive_deck`; BeforePanels:
// `sync_linked_undo` then `fx_preview`.
class DocumentSessionPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::state::DocumentSessionPlugin"; }
};

// The set `derive_deck` is in, the ordering point of drivers.
struct DeriveDeck {
  static ecs::SystemSet set() { return "tessarine::state::derive_deck"; }
};

}  // namespace tessarine::state
