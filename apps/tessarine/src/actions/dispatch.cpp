/*
 * Turns queued commands and drag reorders into changes to the front document, the preview, the
 * window chrome and the running presentation. handle_actions takes the reorders first, then stamps
 * a journal context for each command, passes the command to perform, and writes the returned
 * Status to the front studio's session. perform runs its guards in a fixed order and then switches
 * to a helper for the command's family. Several helpers that edit text rederive the deck at once
 * and tie their property changes to the text step, so that local undo takes both back together.
 * CommandPlugin registers the systems in one chain.
 */
#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "tessarine/actions.hpp"
#include "tessarine/sync/history/browsing.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/menu/context.hpp"
#include "tessarine/actions/app.hpp"
#include "tessarine/actions/edit.hpp"
#include "tessarine/actions/menus.hpp"
#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/code_animations.hpp"
#include "tessarine/editor/empty_slide.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/presentation_options.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/menu/keys.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "ecs/log.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/journal.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/table.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck_edits.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/window.hpp"

namespace tessarine::actions {

namespace {

using Kind = Command::Kind;

// Wraps a message as the Status a helper returns. Returning nullopt instead means the status line
// stays as it is, because handle_actions skips such results.
std::optional<Status> say(std::string text, bool error = false) { return Status{std::move(text), error}; }

// The chrome flag a plain toggle flips; none for other commands.
bool* toggled_flag(layout::Chrome& c, Kind k) {
  // is_chrome_arm asks this same switch which kinds are toggles, so a case added here also reaches
  // chrome_arm, unless the switch in perform takes that kind first.
  switch (k) {
    case Kind::ToggleEditorCables: return &c.editor_cables;
    case Kind::ToggleAutocomplete: return &c.autocomplete;
    case Kind::ToggleNav: return &c.navigator;
    case Kind::ToggleNavigatorAlignment: return &c.navigator_aligned;
    case Kind::ToggleInspector: return &c.inspector;
    case Kind::ToggleStatusBar: return &c.status_bar;
    case Kind::ToggleNotesBar: return &c.notes_bar;
    case Kind::TogglePreview: return &c.preview;
    case Kind::ToggleProject3d: return &c.project_3d;
    case Kind::ToggleProjectBackground: return &c.project_animate_background;
    case Kind::ToggleRulers: return &c.rulers;
    case Kind::ToggleGuides: return &c.guides;
    case Kind::ToggleSnap: return &c.snap;
    default: return nullptr;
  }
}

// Flips a plain flag when the kind has one, and otherwise handles the two toggles that do more
// than flip. A new kind in the second switch must be added to is_chrome_arm as well, or perform
// never sends it here.
std::optional<Status> chrome_arm(layout::Chrome& c, Kind k) {
  if (bool* flag = toggled_flag(c, k)) {
    *flag = !*flag;
    // The flag has already been flipped, so navigator_choice records the new state: after hiding
    // the navigator both are false.
    if (k == Kind::ToggleNav) c.navigator_choice = c.navigator;
    return std::nullopt;
  }
  switch (k) {
    case Kind::ToggleLayers:
      // With the inspector hidden the layers cannot be on view, so the command means show them,
      // whatever the flag says: inspector false and layers true gives layers true with the
      // inspector opened, not layers false. With the inspector open it is an ordinary toggle.
      c.layers = c.inspector ? !c.layers : true;
      if (c.layers) c.show_inspector();
      return std::nullopt;
    case Kind::ToggleHideSkipped:
      c.hide_skipped = !c.hide_skipped;
      return say(c.hide_skipped ? "Skipped slides hidden" : "Skipped slides shown");
    default: return std::nullopt;
  }
}

// Works on a throwaway Chrome: only whether toggled_flag finds a member matters, and nothing is
// written through the pointer.
bool is_chrome_arm(Kind k) {
  layout::Chrome probe;
  return toggled_flag(probe, k) != nullptr || k == Kind::ToggleLayers || k == Kind::ToggleHideSkipped;
}

// perform sends just the four zoom kinds here, so the default case stands for Zoom100. Without a
// stage the command does nothing.
void zoom_arm(ecs::World& world, Kind k) {
  auto stage = world.resource_mut<stage::Stage>();
  if (!stage) return;
  const stage::Instant now = stage::ZoomClock::now(world);
  switch (k) {
    case Kind::ZoomIn: (void)(*stage)->step(1, now); break;
    case Kind::ZoomOut: (void)(*stage)->step(-1, now); break;
    case Kind::ZoomFit: (*stage)->fit(now); break;
    default: (*stage)->zoom_100(now); break;
  }
}

// The front document's block editor and session, when there is one.
struct Front {
  // The handles take part in change detection. Helpers look through read() and change through the
  // arrow, so a mere look is not taken for an edit; keep to that when adding code.
  ecs::Mut<tsr_document_session::document::EditorDocument> document;
  ecs::Mut<state::Studio> studio;
};
// Gives a value only when the active document has both components, so a helper that receives a
// Front need not test either of them again.
std::optional<Front> front(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity) return std::nullopt;
  auto document = world.get_mut<doc::EditorDocument>(*entity);
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!document || !studio) return std::nullopt;
  return Front{std::move(*document), std::move(*studio)};
}

// A separator and an empty level-2 heading at the end of the current
// slide (never past the last block), as one undo step; the caret goes to
// the heading and the keyboard to the editor.
void new_slide(Front& f) {
  tsr_blocks::Editor& editor = f.document->editor;
  const auto* slide = f.studio.read()->current_slide();
  const std::size_t count = editor.blocks().size();
  // The slide's range comes from the derived deck, which can trail the editor, hence the clamp. A
  // slide ending at 7 in a document of 5 blocks gives 5: the separator goes in at 5 and the
  // heading at 6. Without a current slide the pair is appended.
  const std::size_t at = slide ? std::min(slide->blocks.end, count) : count;
  tsr_blocks::Block separator;
  separator.text = "---";
  tsr_blocks::Block heading;
  heading.kind = tsr_blocks::BlockKind::heading(2);
  editor.begin_undo_group();
  editor.insert_block(at, std::move(separator));
  editor.insert_block(at + 1, std::move(heading));
  (void)editor.move_cursor(at + 1, 0, false);
  editor.end_undo_group();
  f.studio->session().editor_focus = true;
}

// Asks for this exact pair of text step and property group, which decides whether the group
// follows that step in undo_redo.
bool linked(const tsr_document_session::SessionState& session, std::uint64_t step, std::uint64_t group) {
  return std::find(session.undo_links.begin(), session.undo_links.end(),
                   tsr_document_session::UndoLink{step, group}) != session.undo_links.end();
}

// Asks whether the group is tied to a text step at all, whichever one it is. undo_redo uses this
// to hold back a property group that must not go alone.
bool group_linked(const tsr_document_session::SessionState& session, std::uint64_t group) {
  return std::any_of(session.undo_links.begin(), session.undo_links.end(),
                     [&](const auto& link) { return link.group == group; });
}

// The document's history: the collaboration mirror's scopes when the
// document has them, with the project sheet's own while it is open.
std::optional<Status> shared_undo_redo(Front& f, bool redo, std::optional<std::uint64_t> project_mark,
                                       bool& handled) {
  tsr_blocks::Editor& editor = f.document->editor;
  // The mark is present only for Project Settings and limits the call to that sheet's scope;
  // without it the whole document's history is meant.
  auto result = project_mark ? sync::undo_project(f.studio.get(), editor, redo, *project_mark)
                             : sync::undo(f.studio.get(), editor, redo);
  // The result has three layers. No value means the shared history does not serve this document,
  // and perform goes on to the local ones. An error becomes a message. A plain false returns
  // silently but still counts as handled, so the local histories are not tried after it.
  handled = result.has_value();
  if (!result) return std::nullopt;
  if (!*result) {
    return Status{std::string(project_mark ? "Project history could not apply the change: "
                                           : "Document history could not apply the change: ") +
                      result->error().display(),
                  true};
  }
  if (!**result) return std::nullopt;
  f.studio->session().text_edited();
  // The project sheet's steps are property changes and say so; the
  // document's own undo is silent.
  if (project_mark) return Status{redo ? "Redid property change" : "Undid property change", false};
  return std::nullopt;
}

// The local histories: the newer of the two first. A property group linked
// to a text step never goes on its own; it follows its step at once.
std::optional<Status> undo_redo(Front& f, bool redo) {
  tsr_blocks::Editor& editor = f.document->editor;
  auto& session = f.studio->session();
  auto& props = session.props;
  // Everything the choice rests on is read before either history moves, since an undo or redo
  // changes the tops of both stacks.
  const bool text_first = session.text_history_first();
  const auto group = redo ? props.last_redo_group() : props.last_undo_group();
  const bool props_alone =
      (redo ? props.can_redo() : props.can_undo()) && !(group && group_linked(session, *group));
  // Suppose the newest edit is an unlinked property change: text_first is false, props_alone is
  // true, and it is taken back here. If the top group is linked to a text step, props_alone is
  // false and the text history is tried first, whatever text_first says.
  if (!text_first && props_alone) {
    (void)(redo ? props.redo() : props.undo());
    session.props_edited();
    return say(redo ? "Redid property change" : "Undid property change");
  }
  if (redo ? editor.redo() : editor.undo()) {
    // The text step has just changed sides, so after an undo its serial is on top of the redo
    // stack, and after a redo on top of the undo stack. The property group has not moved yet and
    // is still read from its own side. Only if the two form a recorded link does the group follow.
    const auto step = redo ? editor.undo_top() : editor.redo_top();
    const auto follows = redo ? props.last_redo_group() : props.last_undo_group();
    if (step && follows && linked(session, *step, *follows)) (void)(redo ? props.redo() : props.undo());
    // Comes after the linked property group has moved too, so the deck is derived with text and
    // properties in step.
    f.studio->rederive(editor);
    session.text_edited();
    return std::nullopt;
  }
  // Text was to go first but the editor had no step to give, so the property history gets its
  // turn.
  if (text_first && props_alone) {
    (void)(redo ? props.redo() : props.undo());
    session.props_edited();
  }
  return std::nullopt;
}

// Project Settings' own history without a collaboration one: the property
// store's, never back past the sheet's opening.
std::optional<Status> project_undo_redo(Front& f, const layout::Chrome& chrome, bool redo) {
  // The chrome's limits are asked before the store is touched, because the store's own stack can
  // hold changes made before the sheet was opened and would go on into them.
  const auto [can_undo, can_redo] = chrome.project_history_state(f.studio.read());
  if (!(redo ? can_redo : can_undo)) return std::nullopt;
  auto& session = f.studio->session();
  if (!(redo ? session.props.redo() : session.props.undo())) return std::nullopt;
  session.props_edited();
  return say(redo ? "Redid property change" : "Undid property change");
}

// After a slide operation: its property group follows its text step, the
// deck is derived again and the edit's slide becomes current.
void slide_edited(Front& f, const tsr_model::deck::SlideEdit& edit) {
  tsr_blocks::Editor& editor = f.document->editor;
  // An operation that changed no properties has no group, and then there is nothing to link.
  if (edit.props) {
    f.studio->link_undo(editor, edit.text, *edit.props);
    f.studio->session().props_edited();
  }
  // The order matters: edit.slide is an index into the slides as they are after the operation, so
  // the deck has to be derived again before select_slide uses it.
  f.studio->rederive(editor);
  f.studio->session().text_edited();
  (void)f.studio->select_slide(editor, edit.slide);
}

std::optional<Status> slide_arm(Front& f, const Command& command) {
  const auto* given = command.get<tsr_app_commands::command::payload::SlideIndex>();
  // An index in the command wins over the current slide. Indexes count from zero and messages from
  // one, so index 2 is reported as slide 3.
  const std::size_t index = given && given->index ? *given->index : f.studio.read()->current;
  tsr_blocks::Editor& editor = f.document->editor;
  const std::string position = std::to_string(index + 1);
  if (command.kind() == Kind::DeleteSlide) {
    const auto edit = tsr_model::deck::delete_slide(editor, index);
    // perform recognises this refusal by its exact words, so a change of wording has to be made in
    // both places.
    if (!edit) return say("A deck keeps at least one slide");
    slide_edited(f, *edit);
    return say("Deleted slide " + position);
  }
  const auto edit = tsr_model::deck::duplicate_slide(editor, f.studio->session().props, index);
  if (!edit) return std::nullopt;
  slide_edited(f, *edit);
  return say("Duplicated slide " + position);
}

std::optional<Status> appearance_arm(layout::Chrome& c, const Command& command) {
  using tsr_app_commands::payloads::Appearance;
  // Only SetAppearance with a value sets one directly. Otherwise the setting goes round: Light to
  // Dark, Dark to Auto, Auto to Light.
  if (const auto* given = command.get<Appearance>(); given && command.kind() == Kind::SetAppearance) {
    c.appearance = *given;
  } else {
    c.appearance = c.appearance == Appearance::Light  ? Appearance::Dark
                   : c.appearance == Appearance::Dark ? Appearance::Auto
                                                      : Appearance::Light;
  }
  return say("Appearance: " + std::string(tsr_app_commands::payloads::title(c.appearance)));
}

// The preview timeline's commands and slide stepping.
void preview_arm(ecs::World& world, const Command& command) {
  auto playback = world.resource_mut<preview::Playback>();
  // No command in this family can do anything without a playback, so the test is made once for
  // them all.
  if (!playback) return;
  preview::Playback& p = **playback;
  switch (command.kind()) {
    case Kind::PresentStep: preview::advance(p); return;
    case Kind::BuildPrev: preview::step_back(p); return;
    case Kind::ToggleBuilds: p.toggle_builds(); return;
    case Kind::Reset: p.reset(); return;
    case Kind::ToggleBackgroundAnimation: p.animate_background = !p.animate_background; return;
    case Kind::BuildStep:
      // A command that arrives without its payload is dropped; the timeline stays where it is.
      if (const auto* step = command.get<tsr_app_commands::command::payload::Index>())
        preview::jump_to_step(p, static_cast<std::uint32_t>(step->index));
      return;
    case Kind::Preview:
      if (const auto* solo = command.get<tsr_app_commands::command::payload::Preview>())
        p.preview_build(solo->element, solo->phase);
      return;
    case Kind::PrevSlide:
    case Kind::NextSlide: {
      auto f = front(world);
      if (!f) return;
      const bool forward = command.kind() == Kind::NextSlide;
      const std::int64_t step = forward ? 1 : -1;
      const auto* chrome = world.get_resource<layout::Chrome>();
      // The Project Settings preview steps through its own slides.
      if (chrome && chrome->project_settings && tsr_inspector_ui::project_tab::has_preview(chrome->project_tab)) {
        preview::step_project_slide(f->studio.get(), p, f->document->editor, step);
        return;
      }
      // With chrome present, step_slide works out the target from the session, the blocks and the
      // chrome's state. Without it the neighbour is taken, in signed arithmetic: stepping back
      // from slide 0 gives -1, not a huge unsigned index, and goto_slide receives that value as it
      // is.
      const auto target = chrome ? step_slide(f->studio.read().session(), f->document.read().editor.blocks(), *chrome, step)
                                 : static_cast<std::int64_t>(f->studio.read()->current) + step;
      preview::goto_slide(f->studio.get(), p, f->document->editor, target, forward);
      return;
    }
    case Kind::Play:
    case Kind::PlaySlide:
      // One call serves both kinds; the last argument is true for Play and false for PlaySlide.
      if (auto f = front(world)) preview::play_slide(f->studio.get(), p, command.kind() == Kind::Play);
      return;
    case Kind::PreviewTransition:
      // The preview has no 3D presentation view yet, so the move is the
      // flat one.
      if (auto f = front(world)) preview::start_transition_at(f->studio.read(), p, f->studio.read()->current, false);
      return;
    case Kind::PreviewNextTransition:
      if (auto f = front(world)) preview::preview_next_transition(f->studio.read(), p);
      return;
    default: return;
  }
}

// Has to name the same kinds as the switch in preview_arm. A kind handled there but left out here
// never arrives, and one listed only here is swallowed without effect.
bool is_preview_arm(Kind k) {
  switch (k) {
    case Kind::PresentStep:
    case Kind::BuildPrev:
    case Kind::ToggleBuilds:
    case Kind::Reset:
    case Kind::ToggleBackgroundAnimation:
    case Kind::BuildStep:
    case Kind::Preview:
    case Kind::PrevSlide:
    case Kind::NextSlide:
    case Kind::Play:
    case Kind::PlaySlide:
    case Kind::PreviewTransition:
    case Kind::PreviewNextTransition: return true;
    default: return false;
  }
}

std::optional<Status> group_arm(Front& f) {
  auto& session = f.studio->session();
  // The element and node lists are taken as copies before grouping, because the call changes the
  // property store and the new selection replaces the old one. The node count is needed again for
  // the message.
  const std::vector<std::uint64_t> elements = session.slide_elements();
  const std::vector<std::uint64_t> nodes = session.selected_nodes();
  const auto made = tsr_model::groups::group(session.props, elements, nodes);
  // Two layers of result: an error carries its own message, while an empty value means there was
  // too little to group and yields a hint that is not marked as an error.
  if (!made) return say(made.error(), true);
  if (!*made) return say("Select two or more elements to group them (Shift-click or drag around them)");
  const std::uint64_t id = **made;
  // The new group becomes the whole selection, so a following command such as Ungroup acts on it.
  f.studio->select_nodes(std::span<const std::uint64_t>(&id, 1), false, std::nullopt);
  session.props_edited();
  return say("Grouped " + std::to_string(nodes.size()) + " elements");
}

namespace cmd = tsr_app_commands::command;

// The heading, paragraph, list, quote and code commands' block kinds.
std::optional<tsr_blocks::BlockKind> block_kind_of(Kind k) {
  using tsr_blocks::BlockKind;
  // perform dereferences the result for H1 to H6, Text, List, Quote and Code without testing it,
  // so each of those kinds needs a value here.
  switch (k) {
    case Kind::H1: return BlockKind::heading(1);
    case Kind::H2: return BlockKind::heading(2);
    case Kind::H3: return BlockKind::heading(3);
    case Kind::H4: return BlockKind::heading(4);
    case Kind::H5: return BlockKind::heading(5);
    case Kind::H6: return BlockKind::heading(6);
    case Kind::Text: return BlockKind(BlockKind::Paragraph);
    case Kind::List: return BlockKind(BlockKind::ListItem);
    case Kind::Quote: return BlockKind(BlockKind::Quote);
    case Kind::Code: return BlockKind(BlockKind::Code);
    default: return std::nullopt;
  }
}

// After a text edit made here: the deck follows at once.
void text_changed(Front& f) {
  f.studio->rederive(f.document->editor);
  f.studio->session().text_edited();
}

std::optional<Status> insert_arm(Front& f, const cmd::InsertKind& kind) {
  using IK = cmd::InsertKind;
  // Pictures, videos and models come from a file the file handling picks.
  if (kind.kind == IK::Image || kind.kind == IK::Video || kind.kind == IK::Model) return std::nullopt;
  tsr_blocks::Editor& editor = f.document->editor;
  auto& session = f.studio->session();
  // No label means that nothing was inserted, and then neither the focus nor the inspector
  // changes.
  const auto label = insert_block(session, editor, kind, std::nullopt);
  if (!label) return std::nullopt;
  text_changed(f);
  // A bar chart is left without a type property; other chart names are written as the element's
  // "type". For "line", say, the insertion is one text step and the type one property group, and
  // the two are linked so that undo removes them together.
  if (kind.kind == IK::Chart && kind.name_text() != "bar") {
    const auto step = editor.last_edit_serial();
    // The caret is taken to stand in the new block after the insertion, which is how its id is
    // found. The bound check covers a caret that lies past the last block.
    const std::size_t block = editor.cursor().block;
    if (step && block < editor.blocks().size()) {
      const std::uint64_t id = editor.blocks()[block].id;
      // An explicit group is opened even for this single write, because link_undo needs a group id
      // to tie to the text step.
      const std::uint64_t group = session.props.begin_group();
      (void)session.props.set(tsr_model::props::Target::element(id), "type",
                              tsr_model::props::PropValue::text(std::string(kind.name_text())));
      session.props.end_group();
      f.studio->link_undo(editor, *step, group);
      session.props_edited();
    }
  }
  // Typing goes on in the editor and the inspector turns from the slide to the element just
  // inserted.
  session.editor_focus = true;
  session.inspector_slide = false;
  return say("Inserted " + *label);
}

// The current element's block and its first table or chart embed.
std::optional<std::pair<std::size_t, std::uint64_t>> current_grid(Front& f) {
  const auto* element = f.studio.read()->current_element();
  if (!element) return std::nullopt;
  const auto& blocks = f.document.read().editor.blocks();
  // The element's range comes from the derived deck, so its end is clamped to the blocks the
  // editor has now. An embed whose kind has rows counts as a grid, and the first one found wins.
  for (std::size_t b = element->blocks.start; b < std::min(element->blocks.end, blocks.size()); ++b) {
    for (const auto& embed : blocks[b].embeds) {
      if (embed.kind.rows()) return std::pair{b, embed.id};
    }
  }
  return std::nullopt;
}

// Ids stay with a block while positions shift, so a stored id is turned into an index just before
// use. The index holds only until the next insertion or removal.
std::optional<std::size_t> block_by_id(const tsr_blocks::Editor& editor, std::uint64_t id) {
  const auto& blocks = editor.blocks();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].id == id) return i;
  }
  return std::nullopt;
}

std::optional<Status> grid_arm(Front& f, const Command& command) {
  tsr_blocks::Editor& editor = f.document->editor;
  std::optional<Status> status;
  if (const auto* edit = command.get<cmd::GridEdit>(); edit && command.kind() == Kind::Grid) {
    // The plain Grid command names no target, so it acts on the current element's grid. It passes
    // false and 0 to resize_grid where the aimed form below passes true and its own index.
    const auto grid = current_grid(f);
    if (!grid) return std::nullopt;
    status = resize_grid(editor, grid->first, grid->second, *edit, false, 0);
  } else if (const auto* at = command.get<cmd::payload::GridAt>()) {
    // Aimed at this document as the editor knew it; anything else is stale.
    if (at->session != f.studio.read()->id || at->revision != editor.revision()) return std::nullopt;
    const auto block = block_by_id(editor, at->block);
    if (!block) return std::nullopt;
    status = resize_grid(editor, *block, at->embed, at->edit, true, at->index);
  } else if (const auto* merge = command.get<cmd::payload::TableMergeAt>()) {
    // A merge names cells by row and column, so it is bound to the same document and revision as
    // an aimed resize.
    if (merge->session != f.studio.read()->id || merge->revision != editor.revision()) return std::nullopt;
    tsr_editor_ui::table::TableCell cell;
    cell.block_id = merge->cell.block_id;
    cell.embed_id = merge->cell.embed_id;
    cell.row = merge->cell.row;
    cell.col = merge->cell.col;
    const auto done = tsr_editor_ui::table::edit_merge(editor, cell, merge->edit);
    f.studio->session().editor_focus = true;
    text_changed(f);
    if (!done) return say(done.error(), true);
    return say(merge->edit == tsr_app_commands::payloads::MergeEdit::Unmerge ? "Unmerged cells" : "Merged cells");
  }
  // Both resize forms meet here. No status or an error status leaves the deck as it was; the merge
  // form has already returned above.
  if (status && !status->error) text_changed(f);
  return status;
}

std::optional<Status> clear_arm(ecs::World& world, Front& f, const Command& command) {
  // Starts from the pane the inspector shows. A pane named by ClearPaneOverrides takes precedence
  // over that and over an open Project Settings sheet, which otherwise directs the command at the
  // deck's overrides.
  OverridePane pane = f.studio.read()->inspector_slide ? OverridePane::Slide : OverridePane::Element;
  if (const auto* given = command.get<tsr_document_session::Pane>(); given && command.kind() == Kind::ClearPaneOverrides) {
    pane = *given == tsr_document_session::Pane::Slide ? OverridePane::Slide : OverridePane::Element;
  } else if (const auto* chrome = world.get_resource<layout::Chrome>(); chrome && chrome->project_settings) {
    pane = OverridePane::Deck;
  }
  const auto cleared = clear_overrides(f.studio->session(), pane);
  // No value and zero differ: no value ends silently, while zero tells the user that there was
  // nothing to clear. One reads "1 override", three "3 overrides".
  if (!cleared) return std::nullopt;
  if (*cleared == 0) return say("No overrides to clear");
  return say("Cleared " + std::to_string(*cleared) + " override" + (*cleared == 1 ? "" : "s"));
}

std::optional<Status> ungroup_arm(Front& f) {
  auto& session = f.studio->session();
  const auto group = session.current_group();
  if (!group) return std::nullopt;
  // The members have to be read while the group still exists, since ungroup works from this list.
  const std::vector<std::uint64_t> members = session.layer_members();
  const std::vector<std::uint64_t> released = tsr_model::groups::ungroup(session.props, members, *group);
  if (released.empty()) return std::nullopt;
  std::vector<std::uint64_t> kept;
  // Only ids that are groups themselves or that the session finds as slide elements can be
  // selected. The message counts all released ids, so it can name more than end up selected.
  for (std::uint64_t id : released) {
    if (tsr_model::groups::is_group(id) || session.slide_element(id)) kept.push_back(id);
  }
  f.studio->select_nodes(kept, false, std::nullopt);
  session.props_edited();
  return say("Ungrouped " + std::to_string(released.size()) + " elements");
}

std::optional<Status> duplicate_arm(Front& f) {
  tsr_blocks::Editor& editor = f.document->editor;
  auto& session = f.studio->session();
  const std::vector<std::uint64_t> selected = session.selected();
  const auto made = tsr_model::deck::duplicate_selection(editor, session.props, selected, session.selected_nodes(),
                                                         40.0, 40.0);
  if (!made) return std::nullopt;
  // Links the properties of the copies to the text step that created them, so that undoing the
  // duplication leaves no properties behind for elements that are gone.
  f.studio->link_undo(editor, made->text, made->props);
  session.props_edited();
  text_changed(f);
  // Relies on text_changed having derived the deck again; before that the slide does not know the
  // copies and member_blocks finds no range. The caret goes to the first copy that has one.
  if (const auto* slide = session.current_slide()) {
    for (std::uint64_t id : made->ids) {
      if (const auto range = slide->member_blocks(id)) {
        (void)editor.move_cursor(range->start, 0, false);
        break;
      }
    }
  }
  // When nodes are given they stand for the selection in place of the single elements. Nodes {9}
  // with ids {5, 6, 7} selects 9 and reports one element, not three.
  const auto& nodes = made->nodes.empty() ? made->ids : made->nodes;
  f.studio->select_nodes(nodes, false, std::nullopt);
  const std::size_t copies = made->nodes.empty() ? made->ids.size() : made->nodes.size();
  if (copies == 1) return say("Duplicated the element");
  return say("Duplicated " + std::to_string(copies) + " elements");
}

std::optional<Status> delete_elements_arm(Front& f, const std::vector<std::uint64_t>& ids) {
  tsr_blocks::Editor& editor = f.document->editor;
  auto& session = f.studio->session();
  if (ids.empty()) return std::nullopt;
  // The groups around the elements are noted before the deletion, while ancestors can still be
  // asked for ids that are about to go. Repeats are allowed here and filtered out further down.
  std::vector<std::uint64_t> enclosing;
  for (std::uint64_t id : ids) {
    for (std::uint64_t group : tsr_model::groups::ancestors(session.props, id)) enclosing.push_back(group);
  }
  // The result's first part is the text step the property clean-up is linked to, its second the
  // block where the caret should go.
  const auto deleted = tsr_model::deck::delete_elements(editor, session.props, ids);
  if (!deleted) return std::nullopt;
  // Has to come before the scan below, which reads session.deck and must see only the elements
  // that are left.
  text_changed(f);
  // A group whose every member went goes with them, and a mask made of a
  // deleted element is dropped, in a property group that undoes with the
  // text.
  std::vector<std::uint64_t> alive;
  std::vector<std::uint64_t> masked;
  // The scan covers the whole deck, not just the current slide. A group lands in alive if a member
  // is left at any depth, because all the ancestors of each member are added.
  for (const auto& slide : session.deck.slides) {
    for (std::uint64_t member : slide.group_member_ids(session.props)) {
      for (std::uint64_t group : tsr_model::groups::ancestors(session.props, member)) alive.push_back(group);
    }
    for (const auto& element : slide.elements) {
      const auto mask = tsr_model::framing::mask_of(session.props, element.id);
      if (mask && mask->shape.kind == tsr_model::framing::MaskShape::Element &&
          std::find(ids.begin(), ids.end(), mask->shape.element) != ids.end()) {
        masked.push_back(element.id);
      }
    }
  }
  // Groups can carry masks as well. The list holds a group once for each remaining member, so
  // masked is searched before adding. Emptied groups are not looked at here, as their properties
  // are removed entirely.
  for (std::uint64_t group : alive) {
    const auto mask = tsr_model::framing::mask_of(session.props, group);
    if (mask && mask->shape.kind == tsr_model::framing::MaskShape::Element &&
        std::find(ids.begin(), ids.end(), mask->shape.element) != ids.end() &&
        std::find(masked.begin(), masked.end(), group) == masked.end()) {
      masked.push_back(group);
    }
  }
  // Say group 7 sits in group 4, both members of 7 are deleted and another element of 4 remains.
  // Then enclosing is 7, 4, 7, 4, alive holds 4, and emptied ends up as just 7.
  std::vector<std::uint64_t> emptied;
  for (std::uint64_t group : enclosing) {
    if (std::find(alive.begin(), alive.end(), group) == alive.end() &&
        std::find(emptied.begin(), emptied.end(), group) == emptied.end()) {
      emptied.push_back(group);
    }
  }
  // A property group is opened only when there is something to clean up, so an ordinary deletion
  // adds no empty step to the property history.
  if (!emptied.empty() || !masked.empty()) {
    const std::uint64_t group = session.props.begin_group();
    for (std::uint64_t id : emptied) session.props.remove_owner(tsr_model::props::Owner::element(id));
    // Clearing by the prefix "mask" takes all the mask's properties with it and leaves the
    // element's others alone.
    for (std::uint64_t id : masked) session.props.clear_prefix(tsr_model::props::Target::element(id), "mask");
    session.props.end_group();
    f.studio->link_undo(editor, deleted->first, group);
    session.props_edited();
  }
  // The test that the range is not empty protects the subtraction below. An empty slide goes to
  // the other branch, where the slide itself is selected.
  if (const auto* slide = session.current_slide(); slide && slide->blocks.end > slide->blocks.start) {
    // If the last block of a slide covering blocks 4 to 7 is deleted, the suggested block may be 7
    // while the range now ends at 7, so the caret goes to 6 and stays on this slide.
    const std::size_t block = std::min(deleted->second, slide->blocks.end - 1);
    (void)editor.move_cursor(block, 0, false);
    const auto located = session.locate_caret(block, false);
    std::vector<std::uint64_t> under;
    // What lies under the caret becomes the selection. If the caret is on no element, the empty
    // list clears it, so no deleted id stays selected.
    if (located.element && *located.element < slide->elements.size()) under.push_back(slide->elements[*located.element].id);
    f.studio->select(under);
  } else {
    (void)f.studio->select_slide(editor, session.current);
  }
  if (ids.size() == 1) return say("Deleted the element");
  return say("Deleted " + std::to_string(ids.size()) + " elements");
}

std::optional<Status> skip_arm(Front& f, const Command& command) {
  auto& session = f.studio->session();
  const auto* given = command.get<cmd::payload::SlideIndex>();
  const std::size_t index = given && given->index ? *given->index : session.current;
  if (index >= session.deck.slides.size()) return std::nullopt;
  // The property is stored under the slide's key, not its index, so it stays with the slide when
  // slides are moved.
  const std::uint64_t key = session.deck.slides[index].key;
  // Read before the change, since both the new value and the message depend on it. Presenting a
  // slide again removes the property instead of storing false.
  const bool skipped = navigator::filter::is_skipped(session, index);
  (void)session.set_prop(tsr_model::props::Target::slide(key), "skip",
                         skipped ? std::nullopt : std::optional(tsr_model::props::PropValue::boolean(true)));
  const std::string position = std::to_string(index + 1);
  return say(skipped ? "Slide " + position + " is presented again" : "Slide " + position + " is skipped when presenting");
}

std::optional<Status> move_slide_arm(ecs::World& world, Front& f, const Command& command) {
  const auto* move = command.get<cmd::payload::MoveSlide>();
  if (!move) return std::nullopt;
  // Gives no value when the move is not carried out, and then neither the preview nor the status
  // line changes.
  const auto edit = tsr_model::deck::move_slide(f.document->editor, move->from, move->to);
  if (!edit) return std::nullopt;
  slide_edited(f, *edit);
  // The preview's timeline was running against the old slide order, so it starts afresh.
  if (auto playback = world.resource_mut<preview::Playback>()) (*playback)->reset();
  return say("Moved slide " + std::to_string(move->from + 1) + " to " + std::to_string(move->to + 1));
}

// GoTo: the target slide in the preview and the inspector; an element that
// still exists takes the caret and the element pane.
void goto_arm(ecs::World& world, const Command& command) {
  const auto* go = command.get<cmd::payload::GoTo>();
  if (!go) return;
  if (auto chrome = world.resource_mut<layout::Chrome>()) {
    (*chrome)->set_project_settings(false, 0);
    (*chrome)->show_inspector();
  }
  auto f = front(world);
  if (!f) return;
  tsr_blocks::Editor& editor = f->document->editor;
  // With a preview, goto_slide moves it and the studio together. Without one the studio alone is
  // moved, and a negative slide is ignored because the index is converted to an unsigned type.
  if (auto playback = world.resource_mut<preview::Playback>()) {
    preview::goto_slide(f->studio.get(), **playback, editor, go->slide, true);
  } else if (go->slide >= 0) {
    (void)f->studio->select_slide(editor, static_cast<std::size_t>(go->slide));
  }
  auto& session = f->studio->session();
  // Looked up in the deck as it is now, because the element may have gone since the command was
  // made. In that case the slide pane is shown instead.
  const auto found = go->element ? session.deck.element(*go->element) : std::nullopt;
  if (found) {
    const std::uint64_t id = *go->element;
    (void)f->studio->select_elements_in_editor(editor, std::span<const std::uint64_t>(&id, 1));
    session.inspector_slide = false;
  } else {
    session.inspector_slide = true;
  }
  session.editor_focus = true;
}

// The presentation view shows a spatial deck's slides in their places.
std::optional<Status> presentation_view_arm(ecs::World& world) {
  auto f = front(world);
  if (!f) return std::nullopt;
  // The deck's own arrangement decides, so the refusal is the same with or without a preview. A
  // refused command changes no state.
  if (!tsr_deck::spatial::arrangement(f->studio.read()->props).is_spatial()) {
    return say("The presentation view needs a spatial theme (File \u203A Project Settings \u203A Overrides)");
  }
  // A transition in progress is stopped as the view changes, so that it does not carry on in the
  // other one.
  if (auto playback = world.resource_mut<preview::Playback>()) {
    (*playback)->spatial_view = !(*playback)->spatial_view;
    (*playback)->stop_transition();
  }
  return std::nullopt;
}

// The presenter window, explicitly the other way round from what the
// displays would choose now.
std::optional<Status> presenter_arm(ecs::World& world, Front& f) {
  auto& session = f.studio->session();
  const auto* monitors = world.get_resource<window::Monitors>();
  const std::size_t displays = monitors ? monitors->list.size() : 0;
  // presenter_on settles the stored choice together with the number of displays, and its opposite
  // is stored as an explicit On or Off. If it answers true for two displays, Off is stored. A
  // missing monitor list counts as no displays.
  const bool on = !session.presenter_on(displays);
  session.presenter = on ? tsr_document_session::Presenter::On : tsr_document_session::Presenter::Off;
  return say(on ? "Presenting opens the presenter window (current and next slide, notes, timer)"
                : "Presenting without the presenter window");
}

// The webcam overlay of the next presentations, and of the running one.
std::optional<Status> presentation_camera_arm(ecs::World& world) {
  const auto document = tsr_document_session::document::active_document_entity(world);
  if (!document) return std::nullopt;
  const bool on = !presentation_options::presentation_camera(world, *document);
  world.insert(*document, presentation_options::PresentationCamera{on});
  if (auto* presenting = world.get_resource<engine::Presenting>()) presenting->webcam = on;
  return std::nullopt;
}

// The effect stack commands of an owner's entry, and deleting presets.
std::optional<Status> effect_command(tsr_document_session::SessionState& session, const Command& command) {
  namespace effects = tsr_model::effects;
  // Works on a session alone, which lets apply_effect_command share it with perform. Each form of
  // command is recognised by its payload or kind in turn, and one that fits none gives nullopt.
  auto& props = session.props;
  if (const auto* remove = command.get<cmd::payload::RemoveEmphasis>()) {
    // Drops a command made for another document or for an element that has since been removed.
    if (remove->session != session.id || !session.deck.element(remove->element)) return std::nullopt;
    // The history length shows whether the removal really changed something; if it did not grow or
    // shrink, the session is not marked as edited.
    const auto before = props.history_len();
    tsr_model::anim::remove_emphasis(props, remove->element, remove->item);
    if (props.history_len() != before) session.props_edited();
    return std::nullopt;
  }
  if (command.kind() == Kind::DeletePreset) {
    const auto* id = command.get<cmd::payload::Id>();
    const auto preset = id ? effects::preset(props, id->id) : std::nullopt;
    if (!preset) return std::nullopt;
    effects::delete_preset(props, preset->id);
    session.props_edited();
    return say("Deleted preset \u201C" + preset->name + "\u201D");
  }
  if (const auto* target = command.get<cmd::EffectTarget>(); target && command.kind() == Kind::SaveEffectStack) {
    const auto owner = target->resolve(session);
    if (!owner) return std::nullopt;
    // Builds the preset's name from the entries in stack order: entries named Blur and Glow give
    // "Blur + Glow". unique_preset_name then settles the name that is stored and shown.
    std::string wanted;
    for (const auto& entry : effects::stack(props, *owner)) {
      if (!wanted.empty()) wanted += " + ";
      wanted += tsr_deck::effects::name_in(props, entry.kind);
    }
    const std::string preset = unique_preset_name(props, wanted);
    if (!effects::save_stack_as_preset(props, *owner, preset, tsr_deck::effects::entry_values)) return std::nullopt;
    session.props_edited();
    return say("Saved the stack as the preset \u201C" + preset + "\u201D (rename it in Project Settings)");
  }
  const auto* effect = command.get<cmd::payload::Effect>();
  if (!effect) return std::nullopt;
  // The scope is resolved against the session at this moment; if it no longer leads to an owner,
  // nothing is changed.
  const auto owner = effect->scope.resolve(session);
  if (!owner) return std::nullopt;
  std::string name;
  // The name is fetched before the operation runs, because after Remove the entry is no longer
  // there to ask. An item that is not in the stack leaves it empty.
  for (const auto& entry : effects::stack(props, *owner)) {
    if (entry.id == effect->item) name = tsr_deck::effects::name_in(props, entry.kind);
  }
  std::string status;
  switch (effect->operation) {
    case cmd::EffectOperation::Duplicate:
      if (!effects::duplicate(props, *owner, effect->item, tsr_deck::effects::entry_values)) return std::nullopt;
      status = "Duplicated " + name;
      break;
    case cmd::EffectOperation::ReplaceNtsc: {
      const auto item = tsr_model::props::Target::item_of(*owner, tsr_model::props::Collection::Effects, effect->item);
      // Only an entry of type "signal" is replaced; for another type the command ends before a
      // group is opened.
      if (props.get(item, "type") != std::optional(tsr_model::props::PropValue::text("signal"))) return std::nullopt;
      // Joins a property group that is already open and otherwise opens its own, closing only what
      // it opened. Either way the steps of the replacement are undone as one.
      const bool opened = !props.group_is_open();
      if (opened) (void)props.begin_group();
      // The old values and keyframe tracks are cleared before the new type is written, so nothing
      // set for the former effect is read as a setting of the new one.
      effects::reset(props, *owner, effect->item);
      tsr_model::keyframes::remove_effect_tracks(props, *owner, effect->item);
      (void)props.set(item, "type", tsr_model::props::PropValue::text("ntsc"));
      (void)props.set(item, "preset", tsr_model::props::PropValue::text("warm VHS"));
      if (opened) props.end_group();
      status = "Replaced " + name;
      break;
    }
    case cmd::EffectOperation::Reset:
      effects::reset(props, *owner, effect->item);
      status = "Reset " + name;
      break;
    case cmd::EffectOperation::Remove:
      effects::remove(props, *owner, effect->item);
      status = "Removed " + name;
      break;
    case cmd::EffectOperation::SavePreset: {
      const std::string preset = unique_preset_name(props, name);
      if (!effects::save_entry_as_preset(props, *owner, effect->item, preset, tsr_deck::effects::entry_values))
        return std::nullopt;
      status = "Saved " + name + " as the preset \u201C" + preset + "\u201D (rename it in Project Settings)";
      break;
    }
  }
  // The refused cases have returned already, so the session is not marked as edited for a failed
  // duplicate, replacement or preset.
  session.props_edited();
  return say(std::move(status));
}

std::optional<Status> effect_arm(Front& f, const Command& command) {
  return effect_command(f.studio->session(), command);
}

// The typed text of the focused field goes to the document before a
// command or drag that would otherwise act on the old value; once a run.
void commit_pending_field(ecs::World& world, Run& run) {
  // The flag is set before the field is looked at, so a run that finds nothing pending does not
  // look again either. handle_actions shares one Run between its reorders and commands.
  if (run.field_committed) return;
  run.field_committed = true;
  const auto edit = tsr_design::form::PendingField{world}.edit();
  if (!edit) return;
  if (auto f = front(world)) inspector::apply_value_edit(f->studio.get(), *edit);
}

// Drag reordering of the lists the dispatcher owns.
void reorder(ecs::World& world, const tsr_design::reorder::Reordered& moved, Run& run) {
  using tsr_app_commands::reorder::ReorderTarget;
  // An unknown list id or a missing front document ends the drag without effect.
  const auto target = ReorderTarget::from_id(moved.list);
  auto f = front(world);
  if (!target || !f) return;
  auto& session = f->studio->session();
  auto& props = session.props;
  // A list built in a form edits what that form showed; a form of another
  // document, or of objects now gone, edits nothing.
  const auto selection = tsr_inspector_ui::selection_in(session, moved.scope);
  if (!selection) return;
  const std::size_t to = moved.index();
  std::optional<Status> status;
  switch (target->kind) {
    case ReorderTarget::Slides: {
      const auto* chrome = world.get_resource<layout::Chrome>();
      // While Project Settings is open the slide list is not the thing being worked on, so the
      // drag is dropped before a pending field is committed.
      if (chrome && chrome->project_settings) return;
      commit_pending_field(world, run);
      const auto edit = tsr_model::deck::move_slide(f->document->editor, moved.from, to);
      if (!edit) return;
      slide_edited(*f, *edit);
      // As with the MoveSlide command, the preview starts over because its position belonged to
      // the old order.
      if (auto playback = world.resource_mut<preview::Playback>()) (*playback)->reset();
      status = Status{"Moved slide " + std::to_string(moved.from + 1) + " to " + std::to_string(to + 1), false};
      break;
    }
    case ReorderTarget::Effects: {
      const auto owner = cmd::resolve_in(target->scope, session, *selection);
      if (!owner) return;
      const auto stack = tsr_model::effects::stack(props, *owner);
      // The drag carries a position while move_entry wants an id. The bound check covers a stack
      // that became shorter after the list was drawn.
      if (moved.from >= stack.size()) return;
      if (tsr_model::effects::move_entry(props, *owner, stack[moved.from].id, to)) session.props_edited();
      break;
    }
    case ReorderTarget::Presets:
      if (tsr_model::effects::move_preset(props, moved.from, to)) session.props_edited();
      break;
    case ReorderTarget::Emphasis:
      commit_pending_field(world, run);
      // The drag counts as an edit only if move_emphasis says so; without an element in the
      // selection nothing is tried.
      if (selection->element && tsr_model::anim::move_emphasis(props, *selection->element, moved.from, to)) {
        session.props_edited();
      }
      break;
    case ReorderTarget::CodeSteps:
      commit_pending_field(world, run);
      if (selection->element && props.move_item(tsr_model::props::Owner::element(*selection->element),
                                                tsr_model::props::Collection::Walkthrough, moved.from, to)) {
        session.props_edited();
      }
      break;
    case ReorderTarget::Builds:
      // The slide form's build order: its scope names the slide it showed.
      inspector::move_build_in(f->studio.get(), selection->slide.has_value(), selection->slide.value_or(0),
                               moved.from, to);
      break;
    // The layers list moves its own rows.
    case ReorderTarget::Layers: break;
  }
  // Set directly on the session, because handle_actions passes on statuses for commands only.
  // Among the lists here just the slide move reports one.
  if (status) session.set_status(status->text, status->error);
}

// The editor view keys go to: the one entity hosting the block editor.
std::optional<ecs::Entity> editor_view(ecs::World& world) {
  std::optional<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<tsr_editor_ui::EditorHost>>()) {
    // With two hosts there is no telling which one the command means, so neither is returned and
    // the command has no effect.
    if (found) return std::nullopt;
    found = e;
  }
  return found;
}

std::optional<Status> vim_arm(ecs::World& world) {
  const auto view = editor_view(world);
  auto f = front(world);
  if (!view || !f) return std::nullopt;
  auto vim = world.get_mut<tsr_editor_ui::EditorVim>(*view);
  if (!vim) return std::nullopt;
  // Switching goes through the adapter with the document's editor, not just a flag, so both are
  // needed before anything changes.
  const bool on = !(*vim)->adapter.enabled();
  (*vim)->adapter.set_enabled(f->document->editor, on);
  // Turning Vim on brings up the status bar; turning it off leaves the bar as it is, since the
  // user may have wanted it anyway.
  if (on) {
    if (auto chrome = world.resource_mut<layout::Chrome>()) (*chrome)->status_bar = true;
  }
  f->studio->session().editor_focus = true;
  return say(on ? "Vim on: Esc for normal mode" : "Vim off");
}

void find_arm(ecs::World& world, Kind k) {
  const auto view = editor_view(world);
  if (!view) return;
  // The search itself does not run here. The wish is noted on the view's request, and without
  // exactly one editor view there is nowhere to note it.
  auto request = world.get_mut<tsr_editor_ui::EditorRequest>(*view);
  if (!request) return;
  switch (k) {
    case Kind::Find: (*request)->find = true; break;
    case Kind::FindReplace: (*request)->replace = true; break;
    // step is false for the next match and true for the previous one; FindPrevious is the only
    // kind perform sends to the default case.
    case Kind::FindNext: (*request)->step = false; break;
    default: (*request)->step = true; break;
  }
  if (auto f = front(world)) {
    auto& session = f->studio->session();
    session.editor_focus = true;
    // The old message is removed together with its time stamp, so it does not stand beside the
    // search.
    session.status.clear();
    session.status_at.reset();
  }
}

// Starts a presentation, or asks the running one to end.
std::optional<Status> present_arm(ecs::World& world, const Command& command) {
  const Kind k = command.kind();
  const auto* frames = world.get_resource<ecs::FrameCount>();
  const std::uint64_t frame = frames ? frames->value : 0;
  // With a presentation running this function never starts another: it refuses during an export,
  // asks the show to end, or does nothing. PlayWindowed and PlayConfigured do not end a show.
  if (auto* presenting = world.get_resource<engine::Presenting>()) {
    if (presenting->recording) return say("A movie is being exported: cancel it to present", true);
    // The same command ends it, but not in the frame it started.
    if (presenting->started_frame != frame && (k == Kind::Present || k == Kind::PlayCurrent || k == Kind::PlayStart))
      presenting->ended = true;
    return std::nullopt;
  }
  auto f = front(world);
  if (!f) return std::nullopt;
  // The engine is given the command itself and may put the start off; if so, nothing further
  // happens here. Bypassing change detection keeps this question from counting as an edit of the
  // document.
  if (auto* engine = world.get_resource<engine::Engine>();
      engine && engine->defer_presentation(f->studio.bypass_change_detection(), f->document.read().editor.blocks(),
                                           command))
    return say("Loading theme assets…");
  if (auto playback = world.resource_mut<preview::Playback>()) (*playback)->reset();
  std::size_t start = f->studio.read()->current;
  if (k == Kind::PlayStart) start = 0;
  // The slide is named by key because its index can change between the command and the start. A
  // key found at the third place gives start 2; a key no longer in the deck is reported instead of
  // presenting some other slide.
  if (const auto* p = command.get<cmd::payload::PlayWindowed>()) {
    const auto& slides = f->studio.read()->deck.slides;
    const auto it = std::ranges::find(slides, p->slide, &tsr_model::deck::Slide::key);
    if (it == slides.end()) return say("The requested presentation slide was removed", true);
    start = static_cast<std::size_t>(it - slides.begin());
  }
  // A windowed start from a full-screen window presents with the windowed
  // options, so the show leaves full screen.
  std::optional<tsr_app_commands::presentation::PresentationOptions> options;
  if (command.get<cmd::payload::PlayWindowed>()) {
    std::optional<ecs::Entity> primary;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
      primary = e;
      break;
    }
    const auto* w = primary ? world.get<window::Window>(*primary) : nullptr;
    // Options are made up only when the primary window is in full screen. In other cases they stay
    // empty and start_presentation receives a null pointer.
    if (w != nullptr && platform::native::is_fullscreen(*w)) {
      const auto* settings = world.get_resource<settings::Settings>();
      const auto* monitors = world.get_resource<window::Monitors>();
      const bool presenter = f->studio.read()->presenter_on(monitors ? monitors->list.size() : 0);
      if (const auto document = tsr_document_session::document::active_document_entity(world))
        options = presentation_options::windowed(
            world, *document,
            settings ? settings->presentation_framerate() : tsr_app_commands::presentation::FrameRateLimit::Off,
            presenter);
    }
  }
  // A configured start brings its own options; keep_connected then adjusts them in place before
  // they are used.
  if (const auto* p = command.get<cmd::payload::PlayConfigured>()) {
    options = p->options;
    presentation_options::keep_connected(world, *options);
  }
  if (!engine::start_presentation(world, start, options ? &*options : nullptr))
    return say("There are no slides to present", true);
  // Presenting was absent further up, so it is looked up again after the start. The frame number
  // keeps a second start command in the same frame from ending the show at once.
  if (auto* presenting = world.get_resource<engine::Presenting>()) presenting->started_frame = frame;
  return say("Presenting: Space or click for the next build, Esc to end, F for full screen");
}

// The running presentation's controls; without one they are dropped, and a
// movie recording takes no stepping from the user.
void present_control_arm(ecs::World& world, const Command& command) {
  auto* presenting = world.get_resource<engine::Presenting>();
  if (presenting == nullptr) return;
  // Handled before the recording test, so the frame rate limit can be changed during an export as
  // well.
  if (const auto* limit = command.get<tsr_app_commands::presentation::FrameRateLimit>()) {
    // 255 follows the preference, which the menu's choice does not override.
    if (presenting->frame_rate != 255) presenting->frame_rate = tsr_app_commands::presentation::fps(*limit);
    return;
  }
  if (presenting->recording) return;
  switch (command.kind()) {
    // Steps are counted, not flagged: two PresentNext commands in one frame leave 2 pending, so
    // neither is lost. A jump keeps only its latest target.
    case Kind::PresentNext: presenting->forward_pending += 1; break;
    case Kind::PresentPrevious: presenting->back_pending += 1; break;
    case Kind::PresentOverview: presenting->toggle_overview(); break;
    case Kind::PresentHud: presenting->hud_pinned = !presenting->hud_pinned; break;
    case Kind::PresentJump:
      if (const auto* jump = command.get<cmd::payload::Index>()) presenting->pending_jump = jump->index;
      break;
    default: break;
  }
}

}  // namespace

// Lets callers delete elements they name themselves instead of the selection. The ids are copied,
// so the helper does not depend on the caller's storage while it edits the document and the
// selection.
std::optional<Status> delete_elements(ecs::World& world, std::span<const std::uint64_t> ids) {
  auto f = front(world);
  if (!f) return std::nullopt;
  return delete_elements_arm(*f, std::vector<std::uint64_t>(ids.begin(), ids.end()));
}

// The code steps editor carries out walkthrough commands; growing the
// selection is its own operation.
std::optional<Status> walkthrough_arm(ecs::World& world, const tsr_app_commands::walkthrough::CodeCommand& code) {
  auto f = front(world);
  if (!f) return std::nullopt;
  auto& session = f->studio.get().session();
  tsr_blocks::Editor& editor = f->document->editor;
  std::optional<code_steps::Said> said;
  if (code.kind == tsr_app_commands::walkthrough::CodeCommand::Kind::ExpandSelection) {
    said = code_steps::expand_selection(session, editor);
  } else {
    // The preview is optional here: code_steps::apply is called with a null pointer when there is
    // none.
    auto playback = world.resource_mut<preview::Playback>();
    said = code_steps::apply(session, editor, playback ? &playback->get() : nullptr, code);
  }
  if (!said) return std::nullopt;
  // Said is a pair of the message and whether it is an error, and it goes into the status
  // unchanged.
  return say(said->first, said->second);
}

namespace {

// The Code Animations sheet for the current code block; nothing while a
// presentation runs.
bool code_animations_arm(ecs::World& world) {
  if (world.get_resource<engine::Presenting>() != nullptr) return false;
  auto f = front(world);
  auto chrome = world.resource_mut<layout::Chrome>();
  auto playback = world.resource_mut<preview::Playback>();
  // The sheet needs the document, the chrome and the preview together. False tells
  // sheet_walkthrough that nothing was opened, which makes it drop the command.
  if (!f || !chrome || !playback) return false;
  return code_animations::open(chrome->get(), f->studio.get(), f->document->editor, playback->get());
}

// What the sheet makes of a walkthrough command before it runs: Edit opens
// the sheet first (a refused opening drops it), Done closes an open sheet
// instead of running. False when the command is not to run.
bool sheet_walkthrough(ecs::World& world, const tsr_app_commands::walkthrough::CodeCommand& code) {
  using CodeKind = tsr_app_commands::walkthrough::CodeCommand::Kind;
  // Only Edit and Done concern the sheet; other walkthrough commands run whether it is open or
  // not.
  if (code.kind != CodeKind::Edit && code.kind != CodeKind::Done) return true;
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool open = chrome != nullptr && chrome->code_animations.has_value();
  // Done has two meanings. With the sheet open it takes the sheet down and goes no further;
  // without it the command runs as usual.
  if (code.kind == CodeKind::Done) {
    if (!open) return true;
    // Dereferenced without a test because open can only be true if the same resource was found
    // just above.
    world.resource_mut<layout::Chrome>()->get().code_animations.reset();
    return false;
  }
  // Edit runs directly if the sheet is already up, and also during a presentation, when
  // code_animations_arm would refuse and the command would be lost.
  if (open || world.get_resource<engine::Presenting>() != nullptr) return true;
  return code_animations_arm(world);
}

// Stamps everything the front document's editor and store journal from
// now on with one origin and group; none clears the context.
void set_journal_context(ecs::World& world, ecs::Entity entity, std::optional<std::uint64_t> group) {
  namespace doc = tsr_document_session::document;
  auto document = world.get_mut<doc::EditorDocument>(entity);
  auto studio = world.get_mut<state::Studio>(entity);
  if (!document || !studio) return;
  // The context is how the next edits are recorded, not something a reader
  // sees, so it marks nothing changed.
  auto& editor = document->bypass_change_detection().editor;
  auto& props = studio->bypass_change_detection().session().props;
  // Origin and group go together: group 12 is stamped with the command origin and 12, while no
  // group is stamped with no origin and 0. Editor and store get the same pair, which is what joins
  // their entries.
  const std::optional<std::uint64_t> origin =
      group ? std::optional<std::uint64_t>(tsr_blocks::journal::kOriginCommand) : std::nullopt;
  editor.set_journal_context(0, origin, group.value_or(0));
  props.set_journal_context(0, origin, group.value_or(0));
}

// The preamble's bookkeeping before a command: the stage selection the
// step will bring back, and one journal group for every text and property
// edit of the command, so the document's history takes them back as one
// step. A document without a mirror journals nothing, so it gets none.
// The front document's entity when it has a studio.
std::optional<ecs::Entity> begin_command(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity) return std::nullopt;
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!studio) return std::nullopt;
  // The sync pointer tells whether the document has a mirror; only then is there a stage selection
  // to remember and a group to hand out.
  const bool mirrored = studio->read().sync != nullptr;
  if (mirrored) studio->bypass_change_detection().remember_stage_selection();
  // Each command draws a new sequence number, so two commands in one run remain two undo steps. A
  // document without a mirror has its context cleared, not left at an earlier value.
  set_journal_context(world, *entity,
                      mirrored ? std::optional<std::uint64_t>(tsr_blocks::journal::next_sequence()) : std::nullopt);
  return entity;
}

}  // namespace

// For callers outside a run. The fresh Run means that a pending field can be committed once for
// this command alone.
std::optional<Status> perform(ecs::World& world, const Command& command) {
  Run run;
  return perform(world, command, run);
}

std::optional<Status> perform(ecs::World& world, const Command& command, Run& run) {
  const Kind k = command.kind();
  // An on-stage text draft takes the commands that edit its own text.
  if (const auto* active = world.get_resource<editor::host::ActiveEditor>(); active && active->view)
    if (auto draft = world.get_mut<editor::stage_text::Draft>(*active->view))
      if (draft->get().handle_command(command)) return std::nullopt;
  // Windowed and configured starts name their document; another one's is
  // stale.
  std::optional<tsr_document_session::SessionId> aimed;
  // For other commands aimed stays empty and the check below is skipped, so they act on whichever
  // document is in front.
  if (const auto* p = command.get<cmd::payload::PlayWindowed>()) aimed = p->session;
  if (const auto* p = command.get<cmd::payload::PlayConfigured>()) aimed = p->session;
  if (aimed) {
    const auto f = front(world);
    if (!f || f->studio.read()->id != *aimed) return std::nullopt;
  }
  // A sheet, the welcome screen, the light table or the code animations
  // sheet swallows what it covers.
  if (const auto* chrome = world.get_resource<layout::Chrome>(); chrome && chrome->covers(command))
    return std::nullopt;
  // Comes after the checks above, so a command that is stale or covered does not write the
  // half-typed field to the document. It comes before the switch, so the helpers read the new
  // value.
  if (command.needs_flush()) commit_pending_field(world, run);
  switch (k) {
    case Kind::ZoomIn:
    case Kind::ZoomOut:
    case Kind::ZoomFit:
    case Kind::Zoom100: zoom_arm(world, k); return std::nullopt;
    case Kind::Present:
    case Kind::PlayCurrent:
    case Kind::PlayStart:
    case Kind::PlayWindowed:
    case Kind::PlayConfigured: return present_arm(world, command);
    case Kind::SetPresentationFramerate:
    case Kind::PresentNext:
    case Kind::PresentPrevious:
    case Kind::PresentOverview:
    case Kind::PresentHud:
    case Kind::PresentJump: present_control_arm(world, command); return std::nullopt;
    case Kind::InsertSlide:
    case Kind::NewSlide: {
      auto f = front(world);
      if (!f) return std::nullopt;
      // Vim types the new heading in insert mode.
      const auto view = editor_view(world);
      auto vim = view ? world.get_mut<tsr_editor_ui::EditorVim>(*view) : std::nullopt;
      const bool vim_on = vim && vim->read().adapter.enabled();
      // Esc first leaves whatever mode Vim was in, so that the blocks are inserted from normal
      // mode; "i" afterwards starts insert mode at the caret that new_slide has put in the
      // heading.
      if (vim_on) (void)(*vim)->adapter.handle(f->document->editor, "Esc");
      new_slide(*f);
      if (vim_on) (void)(*vim)->adapter.handle(f->document->editor, "i");
      return std::nullopt;
    }
    case Kind::Undo:
    case Kind::Redo: {
      // A liquify brush ends, and a crop, mask edit or colour pick under way
      // is cancelled instead; none has anything to undo.
      const auto* chrome = world.get_resource<layout::Chrome>();
      // While Project Settings is open these stage edits are passed over, since undo then belongs
      // to the sheet's own history.
      if (auto stage = world.resource_mut<stage::Stage>();
          stage && (stage->read().liquify || stage->read().crop || stage->read().mask || stage->read().key_picker) &&
          !(chrome != nullptr && chrome->project_settings)) {
        // Only one edit is ended for each command, in this order. Liquify is ended by dropping its
        // state; the others are merely marked for cancelling, so their state is still there when
        // this returns.
        if (stage->read().liquify) {
          (*stage)->liquify.reset();
        } else if (stage->read().crop) {
          (*stage)->crop->cancel_requested = true;
        } else if (stage->read().mask) {
          (*stage)->mask->cancel_requested = true;
        } else {
          (*stage)->key_picker->cancel = true;
        }
        return std::nullopt;
      }
      if (auto f = front(world)) {
        std::optional<std::uint64_t> mark;
        // The mark is passed on only while the sheet is open; without it undo ranges over the
        // document.
        if (chrome != nullptr && chrome->project_settings) mark = chrome->project_journal_mark;
        bool handled = false;
        auto status = shared_undo_redo(*f, k == Kind::Redo, mark, handled);
        // The shared history has the first word, and even a handled call without a message stops
        // here. Otherwise the mark sends the command to the sheet's local history, and with no
        // mark undo_redo chooses between text and properties.
        if (handled) return status;
        if (mark) return project_undo_redo(*f, *chrome, k == Kind::Redo);
        return undo_redo(*f, k == Kind::Redo);
      }
      return std::nullopt;
    }
    case Kind::UndoAgent: {
      auto f = front(world);
      if (!f) return std::nullopt;
      auto result = sync::undo_agent(f->studio.get(), f->document->editor, false, 0);
      // Read in layers as in shared_undo_redo: no value and a plain false are both silent, an
      // error is shown, and only true marks the text as edited.
      if (result && !*result)
        return Status{"Document history could not undo the agent’s change: " + result->error().display(), true};
      if (result && **result) f->studio->session().text_edited();
      return std::nullopt;
    }
    case Kind::DeleteSlide:
    case Kind::DuplicateSlide: {
      auto f = front(world);
      if (!f) return std::nullopt;
      auto status = slide_arm(*f, command);
      // A slide edit starts the preview's timeline afresh.
      if (status && !(k == Kind::DeleteSlide && status->text == "A deck keeps at least one slide")) {
        if (auto playback = world.resource_mut<preview::Playback>()) (*playback)->reset();
      }
      return status;
    }
    case Kind::Group:
      if (auto f = front(world)) return group_arm(*f);
      return std::nullopt;
    case Kind::Insert: {
      const auto* kind = command.get<cmd::InsertKind>();
      // Both the document and the payload have to be there; the same holds for the other cases
      // that test two things in one condition.
      if (auto f = front(world); f && kind) return insert_arm(*f, *kind);
      return std::nullopt;
    }
    case Kind::Bold:
    case Kind::Italic:
    case Kind::Underline:
    case Kind::Strikethrough:
    case Kind::InlineCode: {
      const auto style = command.inline_style();
      auto f = front(world);
      if (!style || !f) return std::nullopt;
      f->document->editor.toggle_style(*style);
      f->studio->session().editor_focus = true;
      return std::nullopt;
    }
    case Kind::LineBreak:
      if (auto f = front(world)) {
        editor::empty_slide::edit(f->document->editor, [](tsr_blocks::Editor& e) { e.insert_soft_break(); });
        f->studio->session().editor_focus = true;
      }
      return std::nullopt;
    case Kind::H1:
    case Kind::H2:
    case Kind::H3:
    case Kind::H4:
    case Kind::H5:
    case Kind::H6:
    case Kind::Text:
    case Kind::List:
    case Kind::Quote:
    case Kind::Code:
      if (auto f = front(world)) set_block_kind(f->document->editor, *block_kind_of(k));
      return std::nullopt;
    case Kind::Grid:
    case Kind::GridAt:
    case Kind::TableMergeAt:
      if (auto f = front(world)) return grid_arm(*f, command);
      return std::nullopt;
    case Kind::ClearOverrides:
    case Kind::ClearPaneOverrides:
      if (auto f = front(world)) return clear_arm(world, *f, command);
      return std::nullopt;
    case Kind::Ungroup:
      if (auto f = front(world)) return ungroup_arm(*f);
      return std::nullopt;
    case Kind::Duplicate:
      if (auto f = front(world)) return duplicate_arm(*f);
      return std::nullopt;
    case Kind::DeleteElement:
      if (auto f = front(world)) return delete_elements_arm(*f, f->studio->session().selected());
      return std::nullopt;
    case Kind::SkipSlide:
      if (auto f = front(world)) return skip_arm(*f, command);
      return std::nullopt;
    case Kind::MoveSlide:
      if (auto f = front(world)) return move_slide_arm(world, *f, command);
      return std::nullopt;
    case Kind::GoTo: goto_arm(world, command); return std::nullopt;
    case Kind::ReorderBuild:
      if (auto f = front(world))
        if (const auto* r = command.get<tsr_app_commands::command::payload::ReorderBuild>())
          inspector::reorder_builds(f->studio.get(), r->element, r->delta);
      return std::nullopt;
    case Kind::ProjectSettings:
      // The typed value is written before the sheet opens or closes over the field. If the general
      // check above has already done it, the flag in the Run makes this a no-op.
      commit_pending_field(world, run);
      if (auto chrome = world.resource_mut<layout::Chrome>()) {
        if ((*chrome)->project_settings) {
          (*chrome)->set_project_settings(false, 0);
        } else if (auto f = front(world)) {
          (*chrome)->open_project_settings(f->studio.get());
        }
      }
      return std::nullopt;
    case Kind::CodeAnimations:
      (void)code_animations_arm(world);
      return std::nullopt;
    case Kind::CloseCodeAnimations:
      // The saved view stays: taking the sheet down restores it.
      if (auto chrome = world.resource_mut<layout::Chrome>(); chrome && chrome->read().code_animations)
        (*chrome)->code_animations.reset();
      return std::nullopt;
    case Kind::Walkthrough:
      if (const auto* code = command.get<tsr_app_commands::walkthrough::CodeCommand>()) {
        // The sheet is asked first because it may open itself, or use the command up. Only a
        // command it lets through reaches the code steps editor.
        if (!sheet_walkthrough(world, *code)) return std::nullopt;
        return walkthrough_arm(world, *code);
      }
      return std::nullopt;
    case Kind::Unknown: ecs::log::warn("unknown action " + command.debug()); return std::nullopt;
    case Kind::TogglePresentationView: return presentation_view_arm(world);
    case Kind::TogglePresenter:
      if (auto f = front(world)) return presenter_arm(world, *f);
      return std::nullopt;
    case Kind::TogglePresentationCamera:
      return presentation_camera_arm(world);
    case Kind::PreviewVideo:
      if (auto playback = world.resource_mut<preview::Playback>()) (*playback)->video = true;
      return std::nullopt;
    case Kind::Effect:
    case Kind::SaveEffectStack:
    case Kind::RemoveEmphasis:
    case Kind::DeletePreset:
      if (auto f = front(world)) return effect_arm(*f, command);
      return std::nullopt;
    case Kind::Vim: return vim_arm(world);
    case Kind::Find:
    case Kind::FindReplace:
    case Kind::FindNext:
    case Kind::FindPrevious: find_arm(world, k); return std::nullopt;
    case Kind::Theme:
    case Kind::SetAppearance:
      if (auto chrome = world.resource_mut<layout::Chrome>()) return appearance_arm(**chrome, command);
      return std::nullopt;
    default: break;
  }
  // Kinds not named in the switch are sorted into two families here. Their order does not matter
  // as long as no kind belongs to both.
  if (is_preview_arm(k)) {
    preview_arm(world, command);
    return std::nullopt;
  }
  if (is_chrome_arm(k)) {
    auto chrome = world.resource_mut<layout::Chrome>();
    if (!chrome) return std::nullopt;
    return chrome_arm(**chrome, k);
  }
  // What is left includes commands that handle_app_commands carries out, such as Cut or Align. It
  // reads the same queue with its own cursor, so returning nothing here does not lose them.
  return std::nullopt;
}

void handle_actions(ecs::World& world, ecs::Local<HandleState> state) {
  // Messages are copied out before any is acted on, since acting on them changes the world. The
  // cursors live in the system's local state, which is how the next run knows where to go on.
  std::vector<tsr_design::reorder::Reordered> moves;
  if (auto* queue = world.messages<tsr_design::reorder::Reordered>()) {
    state->reorders.read(*queue, [&](const auto& m) { moves.push_back(m); });
  }
  Run run;
  // Reorders run before the first begin_command, so they are not recorded in the journal group of
  // a command from the same frame.
  for (const auto& moved : moves) reorder(world, moved, run);
  auto* cursor = &state->commands;
  std::vector<Command> commands;
  if (auto* queue = world.messages<Command>()) cursor->read(*queue, [&](const Command& c) { commands.push_back(c); });
  namespace doc = tsr_document_session::document;
  // A command may bring another document to the front, so every stamped document is remembered. If
  // the first command ran on A and the second on B, both contexts are cleared at the end.
  std::vector<ecs::Entity> stamped;
  for (const Command& c : commands) {
    // Stamped before the read-only check, so even a command that is then skipped leaves its
    // document in the list to be cleared.
    if (const auto entity = begin_command(world)) {
      if (std::ranges::find(stamped, *entity) == stamped.end()) stamped.push_back(*entity);
    }
    // A browsed saved version is read-only, and so is the live document
    // under it.
    if (c.edits_content() && sync::history::browsing_active(world)) continue;
    const auto status = perform(world, c, run);
    if (!status) continue;
    // Asked for again after the command, so the message appears in the document that is in front
    // now, which need not be the one the command began on.
    const auto entity = doc::active_document_entity(world);
    if (!entity) continue;
    if (auto studio = world.get_mut<state::Studio>(*entity)) (*studio)->session().set_status(status->text, status->error);
  }
  // Edits after the run (typing, later systems) are steps of their own.
  for (ecs::Entity e : stamped) set_journal_context(world, e, std::nullopt);
}

void CommandPlugin::build(ecs::App& app) {
  tsr_app_commands::command::add_messages(app);
  // A command's effect shows in the frames after it, which a reactive loop
  // would not otherwise draw.
  tsr_design::wake::wake_on<Command>(app);
  // send runs in First, ahead of Update, so a chord that edit_chord records during Update waits
  // for the following frame.
  app.init_resource<menu::keys::KeyPresses>();
  app.add_systems(ecs::First, ecs::system("tessarine::menu::keys::send", &menu::keys::send));
  app.init_resource<menus::RecentCommands>();
  app.add_plugins(menu::MenuPlugin{});
  app.add_message<tsr_design::popover::ChoicePicked>();
  // The chain fixes the order within a frame: commands written by the shortcut or context menu
  // systems are there for handle_actions in the same frame. handle_app_commands comes last and
  // sees the state the document commands have left.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::actions::shortcuts::shortcuts", &shortcuts::shortcuts),
                             ecs::system("tessarine::menu::context::resolve", &menu::context::resolve),
                             ecs::system("tessarine::actions::handle_actions", &handle_actions),
                             ecs::system("tessarine::actions::menus::remember_commands", &menus::remember_commands),
                             ecs::system("tessarine::actions::menus::open_anchored", &menus::open_anchored),
                             ecs::system("tessarine::menu::open_popup", &menu::open_popup),
                             ecs::system("tessarine::actions::app::handle_app_commands", &app::handle_app_commands))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands)));
  // The code view follows the preview once the frame's commands ran.
  app.add_systems(ecs::Update, ecs::system("tessarine::code_steps::sync_view", &code_steps::sync_view_system)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels)));
}

// Entry for callers that hold a session but no world. It applies the same staleness checks as
// perform's effect cases, and showing the returned status is left to the caller.
std::optional<Status> apply_effect_command(tsr_document_session::SessionState& session,
                                           const tsr_app_commands::command::Command& command) {
  return effect_command(session, command);
}

}  // namespace tessarine::actions
