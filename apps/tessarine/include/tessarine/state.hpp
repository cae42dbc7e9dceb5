// The studio: the component beside every open document's editor document.
// It wraps the document's session (reached with `->` and `*`) and adds what
// only the application knows: group moves that undo with text edits, the
// document media and saved conversations, and the caret memo. It keeps the
// derived deck in step with the block editor, owns the selection rules and
// the unsaved-changes test, and links property undo groups to editor steps.
//
// The collaboration state (`sync`) joins it from the first pre-update pass
// or the restore from the file.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tessarine/document/storage.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/host.hpp"

namespace tsr_design::form::spec {
struct Form;
class FormValues;
struct SectionSpec;
}  // namespace tsr_design::form::spec

namespace tessarine::sync {
class Sync;
}

namespace tessarine::state {

// A group membership that a text edit removed.
struct GroupMove {
  std::uint64_t step = 0;  // the editor step that moved the element
  std::uint64_t element = 0;
  std::uint64_t group = 0;
  bool applied = true;  // the removal is in effect
  // Puts the move into the state asked for, leaving a membership the user
  // changed meanwhile alone. Never enters the property history.
  void apply(tsr_model::props::Props& props, bool applied);
  friend bool operator==(const GroupMove&, const GroupMove&) = default;
};

// The caret state the selection last followed.
struct CaretMemo {
  std::uint64_t revision = 0;
  std::uint64_t block = 0;
  bool before_first_break = false;
  tsr_document_session::SessionId session;
  friend bool operator==(const CaretMemo&, const CaretMemo&) = default;
};

// The inspector's host: the definitions read the document through it.
class Studio final : public tsr_inspector_ui::InspectorHost {
 public:
  static constexpr const char* ecs_type_name = "tessarine::state::Studio";
  using SessionState = tsr_document_session::SessionState;

  // A session over the store; an error only when session ids ran out.
  static std::expected<Studio, std::string> create(tsr_model::props::Props props);
  // Over an empty store. Aborts only if session ids ran out, which the
  // required-component hook cannot report otherwise.
  Studio();
  Studio(Studio&&) noexcept;
  Studio& operator=(Studio&&) noexcept;
  ~Studio() override;

  SessionState& session() { return session_; }
  const SessionState& session() const override { return session_; }
  SessionState* operator->() { return &session_; }
  const SessionState* operator->() const { return &session_; }
  SessionState& operator*() { return session_; }
  const SessionState& operator*() const { return session_; }

  std::vector<GroupMove> group_moves;
  document::storage::DocumentMedia media;
  // The document's collaboration state; none until the first pre-update
  // pass or the restore from the file gives it one.
  std::unique_ptr<sync::Sync> sync;
  std::uint64_t saved_conversations = 0;
  std::optional<CaretMemo> followed;
  // The blocks and the editor's newest undo step when the saved marker was
  // set. Editor revisions only grow, so undoing back to the saved text is
  // recognised by comparing the text itself (only while the undo history
  // stands where it stood).
  struct SavedText {
    std::optional<std::uint64_t> undo_top;
    std::vector<tsr_blocks::Block> blocks;
  };
  std::optional<SavedText> saved_text;

  // Makes the studio hold another document (a fresh session id, everything
  // derived or selected cleared); false when session ids ran out.
  bool start_document(tsr_model::props::Props props);

  // Changes not saved: the editor or property revision moved from the saved
  // marker, or the conversations changed since the last save.
  bool dirty(std::uint64_t editor_revision) const;
  // Some owner of the current slide (the slide, its elements and groups)
  // has keyframe tracks to play; false without a current slide.
  bool has_keyframes() const;

  // The inspector's calls into the application, in their slot order. The
  // form values are read as the dock fills them, in the light appearance;
  // the mask and media sections come from the framing builders.
  SessionState& deref_mut() { return session_; }
  tsr_design::form::spec::FormValues form_values(const tsr_design::form::spec::Form& form) const override;
  std::optional<tsr_design::form::spec::SectionSpec> mask_section(const tsr_model::deck::Element& element,
                                                                  bool is_group) const override;
  std::optional<tsr_design::form::spec::SectionSpec> media_section(
      const tsr_model::deck::Element& element, const tsr_model::deck::ElementKind& kind) const override;
  // "Scripts" for the deck ("dk"), a slide ("sl") or an element ("el").
  tsr_design::form::spec::SectionSpec script_section(const tsr_model::props::Owner& owner) const override;
  tsr_design::form::spec::SectionSpec script_library_section() const override;
  bool supports_effect_painting(const tsr_model::deck::ElementKind& kind) const override;
  std::string layer_name(std::uint64_t node) const override;

  // Brings the derived deck up to the editor's revision, reconciling group
  // moves with the editor's history and letting code walkthroughs follow
  // their code.
  void rederive(const tsr_blocks::Editor& editor);
  // The same after the mirror changed the blocks or properties: the
  // current slide and the selection kept where they still exist.
  void rederive_synced(const tsr_blocks::Editor& editor);
  // Links a property undo group to an editor step so both undo together;
  // nothing with a collaboration state, whose history groups them itself.
  void link_undo(const tsr_blocks::Editor& editor, std::uint64_t step, std::uint64_t group);

  // Selection.
  void select_nodes(std::span<const std::uint64_t> nodes, bool keep_primary, std::optional<std::uint64_t> primary);
  void select(std::span<const std::uint64_t> ids);
  // False (nothing changes) past the last slide.
  bool select_slide(tsr_blocks::Editor& editor, std::size_t index);
  // Layers-list rows (elements and groups) of the current slide; false
  // (nothing changes) when a row is not there. The caret moves to the
  // target's blocks and the keyboard leaves the text.
  bool select_layer_rows(tsr_blocks::Editor& editor, std::span<const std::uint64_t> rows);
  // Elements of the current slide, the caret moved to the first one's first
  // block; false (nothing changes) when they are not all on the slide.
  bool select_elements_in_editor(tsr_blocks::Editor& editor, std::span<const std::uint64_t> ids);
  void follow_editor_selection();
  // Records the stage selection for a collaboration undo; nothing to record
  // into without a collaboration state or a current slide.
  void remember_stage_selection();

 private:
  explicit Studio(SessionState session);
  SessionState session_;
};

}  // namespace tessarine::state
