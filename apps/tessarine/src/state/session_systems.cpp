/*
 * Keeps each document's Studio in step with its text editor, and the app's playback and stage in
 * step with the active document. derive_document compares revisions and a caret memo to decide
 * what to redo: the saved marker, the deck derived from the text, then the slide and element the
 * caret points at. sync_document_undo pairs text undo steps with property undo groups, so that one
 * undo covers both. sync_active_session runs ahead of the derivation and resets playback and stage
 * when the same window turns to another document.
 */
#include "tessarine/session_systems.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "tessarine/editor/document.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/window.hpp"

namespace tessarine::state {

namespace doc = tsr_document_session::document;
using tsr_document_session::MediaSelection;
using tsr_document_session::SavedMarker;

namespace {

// An Image or InlineImage embed at exactly this offset of the block.
std::optional<MediaSelection> picture_at(const tsr_blocks::Block& block, std::size_t index, std::size_t offset) {
  // Other embeds at the same offset are passed over, so the search goes on until a picture is
  // found. The final flag tells an inline picture from a block one.
  for (const auto& embed : block.embeds) {
    if (embed.offset != offset) continue;
    if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value)) {
      return MediaSelection{image->path, index, embed.id, false};
    }
    if (const auto* image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value)) {
      return MediaSelection{image->path, index, embed.id, true};
    }
  }
  return std::nullopt;
}

}  // namespace

// A selected placeholder is tried first: anchor 10 and focus 13 in one block look for a picture at
// offset 10. Failing that, a caret anywhere in an Image block picks that block's first Image
// embed.
std::optional<MediaSelection> media_selection(const tsr_blocks::Editor& editor) {
  const auto& blocks = editor.blocks();
  if (const auto selection = editor.selection()) {
    // The selection's anchor and focus: the anchor is where it started.
    const tsr_blocks::Position focus = editor.cursor();
    const tsr_blocks::Position anchor = editor.anchor().value_or(selection->first);
    // One placeholder (3 bytes of U+FFFC) selected within a block.
    if (anchor.block == focus.block && focus.offset == anchor.offset + 3 && anchor.block < blocks.size()) {
      if (auto picture = picture_at(blocks[anchor.block], anchor.block, anchor.offset)) return picture;
    }
  }
  const tsr_blocks::Position caret = editor.cursor();
  if (caret.block < blocks.size() && blocks[caret.block].kind.tag == tsr_blocks::BlockKind::Image) {
    for (const auto& embed : blocks[caret.block].embeds) {
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value)) {
        return MediaSelection{image->path, caret.block, embed.id, false};
      }
    }
  }
  return std::nullopt;
}

// The steps build on each other: the caret can be located only after the deck has been derived
// from the current text.
void derive_document(const tsr_blocks::Editor& editor, ecs::Mut<Studio>& studio) {
  const tsr_blocks::Position caret = editor.cursor();
  if (auto picked = media_selection(editor); picked != studio.read()->media_selection) {
    studio->session().media_selection = std::move(picked);
  }
  // A document without a marker counts as saved in its present state. The undo top and blocks are
  // kept alongside, so that a later undo can be recognised as a return to it.
  if (!studio.read()->saved) {
    studio->session().saved = SavedMarker{editor.revision(), studio.read()->props.revision()};
    studio->saved_text = Studio::SavedText{editor.undo_top(), editor.blocks()};
  } else if (const auto& text = studio.read().saved_text;
             text && studio.read()->saved->editor_revision != editor.revision() &&
             editor.undo_top() == text->undo_top && editor.blocks() == text->blocks) {
    // Undone back to the saved text: the saved state again.
    studio->session().saved->editor_revision = editor.revision();
  }
  if (studio.read()->derived_revision != editor.revision()) {
    Studio& s = studio.get();
    // The first derivation is no edit, so text_edited is left out then.
    if (s->derived_revision != tsr_document_session::kNeverDerived) s->text_edited();
    s.rederive(editor);
  }
  const bool first_break = studio.read()->before_first_break(caret.block, false);
  const CaretMemo memo{editor.revision(), caret.block, first_break, studio.read()->id};
  // With the text, caret block, break state and session unchanged, the selection is left alone.
  // Without this, an element picked on the stage would be replaced by the caret's on the next run.
  if (studio.read().followed == memo) return;
  Studio& s = studio.get();
  s.followed = memo;
  const auto located = s->locate_caret(caret.block, false);
  // Selected nodes belong to the old slide, so they are dropped before the new target is looked
  // up.
  if (located.slide != s->current) {
    s->current = located.slide;
    s.select_nodes({}, false, std::nullopt);
  }
  std::optional<std::uint64_t> target;
  if (located.element) {
    if (const auto* slide = s->current_slide(); slide && *located.element < slide->elements.size()) {
      target = slide->elements[*located.element].id;
    }
  } else if (caret.block < editor.blocks().size()) {
    // A block that maps to no element counts as a target only if its id is already selected.
    const std::uint64_t id = editor.blocks()[caret.block].id;
    const auto selected = s->selected();
    if (std::find(selected.begin(), selected.end(), id) != selected.end()) target = id;
  }
  const auto primary = s->element;
  if ((primary && target && *primary == *target) || (!primary && !target)) return;
  const auto selected = s->selected();
  // The target is already part of a multiple selection, so it trades places with the primary and
  // the selection survives. With primary 3, picked 5 and 8 and target 5, picked becomes 3 and 8
  // and the primary 5.
  if (primary && target && std::find(selected.begin(), selected.end(), *target) != selected.end()) {
    auto& picked = s->picked;
    picked.erase(std::remove(picked.begin(), picked.end(), *target), picked.end());
    picked.push_back(*primary);
    const auto order = s->slide_elements();
    // Restores slide order after the push; ids that are not on the slide go last.
    std::stable_sort(picked.begin(), picked.end(), [&](std::uint64_t a, std::uint64_t b) {
      return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
    });
  } else if (target) {
    const std::uint64_t only[] = {*target};
    s.select_nodes(only, true, target);
  } else {
    s.select_nodes({}, false, std::nullopt);
  }
  // Set after the branches, because the swap above leaves the primary untouched. Remembering comes
  // last, so it sees the finished selection.
  s->element = target;
  s.remember_stage_selection();
}

void derive_deck(ecs::Query<const doc::EditorDocument, Studio> documents) {
  for (auto [document, studio] : documents) derive_document(document.editor, studio);
}

void sync_document_undo(const tsr_blocks::Editor& editor, ecs::Mut<Studio>& studio) {
  const auto& links = studio.read()->undo_links;
  if (links.empty()) return;
  // A side with nothing to undo or redo never matches.
  const auto has = [&](std::optional<std::uint64_t> step, std::optional<std::uint64_t> group) {
    return step && group &&
           std::find(links.begin(), links.end(), tsr_document_session::UndoLink{*step, *group}) != links.end();
  };
  const auto& props = studio.read()->props;
  // Take a link of step 7 and group 3. Once the text undo has moved step 7 to the redo top while
  // group 3 is still the last property undo, the property side undoes as well; the next branch
  // mirrors this for redo. At most one group moves per call.
  if (has(editor.redo_top(), props.last_undo_group())) {
    (void)studio->session().props.undo();
  } else if (has(editor.undo_top(), props.last_redo_group())) {
    (void)studio->session().props.redo();
  }
  // Past 64 links the front one goes, one per call.
  if (studio.read()->undo_links.size() > 64) {
    auto& kept = studio->session().undo_links;
    kept.erase(kept.begin());
  }
}

void sync_linked_undo(ecs::Query<const doc::EditorDocument, Studio> documents) {
  for (auto [document, studio] : documents) sync_document_undo(document.editor, studio);
}

void sync_active_session(ecs::World& world) {
  auto& memo = world.init_resource<ActiveSessionMemo>();
  std::optional<tsr_document_session::SessionId> session;
  if (const auto entity = doc::active_document_entity(world); entity && world.is_alive(*entity)) {
    if (const auto* studio = world.get<Studio>(*entity)) session = (*studio)->id;
  }
  std::optional<ecs::Entity> primary;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primary = e;
  // The memo is renewed on every run, even when nothing is reset, so the next comparison is with
  // the latest state.
  const auto previous = std::exchange(memo.last, std::pair{session, primary});
  // The same window now shows another document: its timeline and stage
  // gestures start afresh. A window switch swaps them with the window.
  if (!previous || previous->first == session || previous->second != primary) return;
  if (auto playback = world.resource_mut<preview::Playback>()) {
    auto fresh = preview::Playback::fresh();
    // Settings that belong to the app and not to the document are carried over before the old
    // playback is overwritten.
    preview::Playback::carry_app_fields(playback->read(), fresh);
    (*playback).get() = std::move(fresh);
  }
  if (auto stage = world.resource_mut<stage::Stage>()) (*stage).get() = stage::Stage{};
}

void DocumentSessionPlugin::build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  app.init_resource<ActiveSessionMemo>();
  // Before every frame: a usable active document once one was activated.
  app.add_systems(ecs::PreUpdate, ecs::system("tessarine::editor::document::maintain_active_document",
                                              &editor::document::maintain_active_document));
  // The reset comes before the derivation, so a newly shown document is derived with playback and
  // stage already fresh.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::state::sync_active_session", &sync_active_session),
                             ecs::system("tessarine::state::derive_deck", &derive_deck).in_set(DeriveDeck::set()))
                      .in_set(tsr_ui_schedule::set(UiPhase::Derive)));
  app.add_message<tsr_design::popover::ChoiceHighlighted>();
  // The linked undo runs first, so fx_preview can notice a property revision it changed in the
  // same pass.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::state::sync_linked_undo", &sync_linked_undo),
                                          ecs::system("tessarine::state::fx_preview", &fx_preview))
                                   .in_set(tsr_ui_schedule::set(UiPhase::BeforePanels)));
}

}  // namespace tessarine::state
