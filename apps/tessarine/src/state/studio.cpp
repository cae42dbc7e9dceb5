/*
 * Keeps the editing session in step with a text editor and holds the rules for what is selected.
 * The deck is derived from the editor's blocks, and after an edit, undo or redo the rederive
 * functions repair group memberships, walkthroughs and, in the synced variant, the selection. Most
 * selection paths end in select_nodes, which sets the primary element, the other picked elements,
 * the layer rows and the selected group as one consistent set and passes it to the shared mirror
 * if there is one. Paths that also move the caret check the deck's block positions against the
 * editor first.
 */
#include "tessarine/state.hpp"

#include <algorithm>
#include <utility>

#include "ecs/log.hpp"
#include "tessarine/sync.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/walkthrough/follow.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tessarine::state {

namespace groups = tsr_model::groups;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Takes the element out of the group, or puts it back, to match whether the editor step is in
// force. Both directions yield to later changes: leaving is written only if the element is still
// in this group, and returning only if it has no group now. The flag flips even when nothing is
// written.
void GroupMove::apply(tsr_model::props::Props& props, bool want_applied) {
  if (applied == want_applied) return;
  const auto now = groups::group_of(props, element);
  if (!want_applied) {
    if (!now) (void)props.set_untracked(Target::element(element), "group", PropValue::text(std::to_string(group)));
  } else if (now == group) {
    (void)props.set_untracked(Target::element(element), "group", std::nullopt);
  }
  applied = want_applied;
}

std::expected<Studio, std::string> Studio::create(tsr_model::props::Props props) {
  auto session = SessionState::create(std::move(props));
  if (!session) return std::unexpected(session.error());
  return Studio(std::move(*session));
}

namespace {

// The default constructor cannot report failure, so it logs the exhausted ids and goes on with a
// default id, where start_document returns false instead.
tsr_document_session::SessionId fresh_or_zero() {
  if (auto id = tsr_document_session::SessionId::fresh()) return *id;
  ecs::log::error(std::string(tsr_document_session::kSessionIdsExhausted));
  return {};
}

}  // namespace

Studio::Studio() : session_(tsr_model::props::Props{}, fresh_or_zero()) {}
Studio::Studio(SessionState session) : session_(std::move(session)) {}
Studio::Studio(Studio&&) noexcept = default;
Studio& Studio::operator=(Studio&&) noexcept = default;
Studio::~Studio() = default;

bool Studio::start_document(tsr_model::props::Props props) {
  // The id is drawn before anything is touched, so on failure the current document stays complete.
  auto id = tsr_document_session::SessionId::fresh();
  if (!id) return false;
  session_ = SessionState(std::move(props), *id);
  group_moves.clear();
  saved_text.reset();
  media = {};
  sync.reset();
  // Reset together with the media, because dirty compares this number with the conversation
  // revision held there.
  saved_conversations = 0;
  // The caret memo stays; the fresh session id makes it stale.
  return true;
}

// Text and properties count only once a save point exists. Without one, the conversation revision
// alone decides.
bool Studio::dirty(std::uint64_t editor_revision) const {
  if (const auto& saved = session_.saved;
      saved && (editor_revision != saved->editor_revision || session_.props.revision() != saved->props_revision)) {
    return true;
  }
  return media.conversations.revision != saved_conversations;
}

// Rebuilds the deck from the editor's blocks. Recorded group moves are first matched to the undo
// history, so the comparison of old and new slides that follows starts from the right memberships.
// These property writes are untracked, because they follow from text steps that have their own
// undo.
void Studio::rederive(const tsr_blocks::Editor& editor) {
  auto& s = session_;
  const auto context = s.props.journal_context();
  // Moves whose step left the editor's applied history are undone first,
  // newest first, so restored memberships nest as they were.
  for (auto it = group_moves.rbegin(); it != group_moves.rend(); ++it) {
    // The step is true when applied, false when undone and empty when gone from both histories.
    // Comparing with an engaged true catches the last two together.
    if (it->applied && editor.step_applied(it->step) != std::optional<bool>(true)) it->apply(s.props, false);
  }
  std::vector<GroupMove> kept;
  for (auto& move : group_moves) {
    const auto state = editor.step_applied(move.step);
    // The first pass has already put back the membership of such a move, so dropping it loses
    // nothing.
    if (!state) continue;  // in neither history: forgotten
    // Oldest first, this redoes moves whose step is applied again. Undone moves are already
    // reverted and stay in the list so that a redo can find them.
    move.apply(s.props, *state);
    kept.push_back(move);
  }
  group_moves = std::move(kept);

  tsr_model::deck::Deck fresh = tsr_model::deck::derive(editor.blocks());
  // Needs an earlier deck to compare with and an edit to attach the moves to, so a first
  // derivation records none.
  if (const auto step = editor.last_edit_serial(); !s.deck.slides.empty() && step) {
    for (const auto& [member, group] : groups::cross_slide_edges(s.props, s.deck.slides, fresh.slides)) {
      if (groups::group_of(s.props, member) == group) {
        (void)s.props.set_untracked(Target::element(member), "group", std::nullopt);
      }
      // Tied to the step that caused it, so undoing that step restores the membership through the
      // passes above.
      group_moves.push_back(GroupMove{*step, member, group, true});
    }
  }
  // The old deck must stay in place during this loop, since each code element is compared with its
  // former self. It is replaced only afterwards.
  if (fresh.slides != s.deck.slides) {
    for (const auto& slide : fresh.slides) {
      for (const auto& element : slide.elements) {
        if (element.kind.tag != tsr_model::deck::ElementKind::Code) continue;
        const auto old = s.deck.element(element.id);
        if (!old || old->second->kind.tag != tsr_model::deck::ElementKind::Code) continue;
        // Only the first entry of the lines is compared, and an element without lines counts as
        // empty text.
        const std::string before = old->second->lines.empty() ? std::string() : old->second->lines.front();
        const std::string after = element.lines.empty() ? std::string() : element.lines.front();
        if (before != after && tsr_model::walkthrough::has_walkthrough(s.props, element.id)) {
          (void)tsr_model::walkthrough::follow_text(s.props, element.id, before, after);
        }
      }
    }
    s.deck = std::move(fresh);
  }
  // Stored even if the slides came out equal, as the deck then matches this revision all the same.
  s.derived_revision = editor.revision();
  s.props.set_journal_context(context.flag, context.origin, context.group);
}

// Also repairs the selection after the deck may have shrunk: with the current index at 4 and three
// slides left, it becomes 2. Groups stay in the layer selection unchecked, while elements no
// longer found are dropped.
void Studio::rederive_synced(const tsr_blocks::Editor& editor) {
  rederive(editor);
  auto& s = session_;
  if (!s.deck.slides.empty() && s.current >= s.deck.slides.size()) s.current = s.deck.slides.size() - 1;
  if (s.element && !s.slide_element(*s.element)) s.element.reset();
  std::erase_if(s.picked, [&](std::uint64_t id) { return !s.slide_element(id); });
  std::erase_if(s.layer_selection, [&](std::uint64_t id) { return !groups::is_group(id) && !s.slide_element(id); });
}

void Studio::link_undo(const tsr_blocks::Editor&, std::uint64_t step, std::uint64_t group) {
  // Undo links are kept only for documents without sync.
  if (sync) return;
  session_.undo_links.push_back(tsr_document_session::UndoLink{step, group});
}

void Studio::remember_stage_selection() {
  if (!sync) return;
  const auto* slide = session_.current_slide();
  if (slide == nullptr) return;
  tsr_sync::stage_history::StageSelection selection;
  // The slide is named by its key and not its index, which shifts when slides are added or removed
  // before it.
  selection.slide = slide->key;
  selection.elements = session_.selected();
  selection.nodes = session_.layer_selection;
  selection.group = session_.active_group();
  sync->mirror.observe_stage_selection(std::move(selection));
}

// Normalizes the requested nodes, drops elements that are no longer found, expands the rest to
// leaves and picks a primary from those. An empty request, or one of which nothing survives,
// clears the selection.
void Studio::select_nodes(std::span<const std::uint64_t> nodes, bool keep_primary,
                          std::optional<std::uint64_t> primary) {
  auto& s = session_;
  const std::vector<std::uint64_t> members = s.layer_members();
  const groups::Tree tree(s.props, members);
  std::vector<std::uint64_t> normal;
  for (std::uint64_t id : tree.normalize(s.props, nodes)) {
    if (groups::is_group(id) || s.slide_element(id)) normal.push_back(id);
  }
  if (!nodes.empty()) {
    if (auto it = std::find(normal.begin(), normal.end(), nodes.front()); it != normal.end()) {
      // Brings the first requested node to the front, because the default primary is the first
      // leaf. With C requested first, A, B, C becomes C, B, A.
      std::iter_swap(normal.begin(), it);
    }
  }
  std::vector<std::uint64_t> leaves;
  for (std::uint64_t id : normal) {
    for (std::uint64_t leaf : tree.leaves(id)) leaves.push_back(leaf);
    // An element for which the tree lists no leaves stands for itself, while a group without
    // leaves adds nothing.
    if (!groups::is_group(id) && tree.leaves(id).empty()) leaves.push_back(id);
  }
  std::optional<std::uint64_t> chosen;
  if (keep_primary && primary && std::find(leaves.begin(), leaves.end(), *primary) != leaves.end()) {
    chosen = primary;
  } else if (!leaves.empty()) {
    chosen = leaves.front();
  }
  s.element = chosen;
  s.picked.clear();
  // Walking the members rather than the leaves gives the picked list layer member order without
  // duplicates, and the primary is left out of it.
  for (std::uint64_t id : members) {
    if (id != chosen && std::find(leaves.begin(), leaves.end(), id) != leaves.end()) s.picked.push_back(id);
  }
  s.selected_group = normal.size() == 1 && groups::is_group(normal.front()) ? std::optional(normal.front()) : std::nullopt;
  s.layer_selection = normal;
  remember_stage_selection();
}

// Replaces each id by its outermost group, once per group, so picking two elements of one group
// selects that group. The first id given still becomes the primary.
void Studio::select(std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> outer;
  for (std::uint64_t id : ids) {
    const auto chain = groups::ancestors(session_.props, id);
    const std::uint64_t top = chain.empty() ? id : chain.back();
    if (std::find(outer.begin(), outer.end(), top) == outer.end()) outer.push_back(top);
  }
  select_nodes(outer, !ids.empty(), ids.empty() ? std::nullopt : std::optional(ids.front()));
}

bool Studio::select_slide(tsr_blocks::Editor& editor, std::size_t index) {
  auto& s = session_;
  if (index >= s.deck.slides.size()) return false;
  const auto& slide = s.deck.slides[index];
  std::size_t block = slide.blocks.start, offset = 0;
  if (!slide.elements.empty()) {
    s.element = slide.elements.front().id;
    block = slide.elements.front().blocks.start;
  } else {
    s.element.reset();
    // An empty slide has no block of its own for the caret, so it goes to the end of the
    // separator's text. The first slide is excepted.
    if (index > 0 && slide.blocks.start == slide.blocks.end && slide.separator < editor.blocks().size()) {
      block = slide.separator;
      offset = editor.blocks()[slide.separator].text.size();
    }
  }
  if (block < editor.blocks().size()) (void)editor.move_cursor(block, offset, false);
  s.current = index;
  s.picked.clear();
  s.layer_selection.clear();
  s.selected_group.reset();
  s.media_selection.reset();
  remember_stage_selection();
  return true;
}

// All checks come before the first change, so a false result leaves caret and selection as they
// were.
bool Studio::select_layer_rows(tsr_blocks::Editor& editor, std::span<const std::uint64_t> rows) {
  auto& s = session_;
  if (rows.empty()) {
    select_nodes({}, false, std::nullopt);
    return true;
  }
  const auto* slide = s.current_slide();
  if (!slide) return false;
  const std::vector<std::uint64_t> members = s.layer_members();
  const groups::Tree tree(s.props, members);
  const std::vector<std::uint64_t> nodes = tree.nodes(std::nullopt);
  for (std::uint64_t row : rows) {
    if (std::find(nodes.begin(), nodes.end(), row) == nodes.end()) return false;
    if (!groups::is_group(row) && !s.slide_element(row)) return false;
  }
  const std::vector<std::uint64_t> leaves = tree.leaves(rows.front());
  std::uint64_t target = rows.front();
  // The caret needs an element with blocks. For a group with leaves 8 and 9 of which only 9 is
  // found on the slide, the target is 9.
  if (auto it = std::find_if(leaves.begin(), leaves.end(), [&](std::uint64_t id) { return s.slide_element(id); });
      it != leaves.end()) {
    target = *it;
  } else if (!leaves.empty()) {
    target = leaves.front();
  }
  const auto range = slide->member_blocks(target);
  // The position comes from the derived deck, so the block there must still carry the target's id.
  // After an edit that was not rederived it may not.
  if (!range || range->start >= editor.blocks().size() || editor.blocks()[range->start].id != target) return false;
  const tsr_blocks::Position caret = editor.cursor();
  // A caret already inside the target stays where it is, and only a text selection is given up by
  // moving to the caret's own position.
  if (!range->contains(caret.block)) {
    (void)editor.move_cursor(range->start, 0, false);
  } else if (editor.selection()) {
    (void)editor.move_cursor(caret.block, caret.offset, false);
  }
  s.media_selection.reset();
  select_nodes(rows, true, target);
  s.inspector_slide = false;
  s.editor_focus = false;
  return true;
}

bool Studio::select_elements_in_editor(tsr_blocks::Editor& editor, std::span<const std::uint64_t> ids) {
  auto& s = session_;
  if (ids.empty()) {
    select({});
    return true;
  }
  const auto* slide = s.current_slide();
  if (!slide) return false;
  const auto range = slide->member_blocks(ids.front());
  if (!range || range->start >= editor.blocks().size() || editor.blocks()[range->start].id != ids.front()) return false;
  const std::vector<std::uint64_t> members = slide->group_member_ids(s.props);
  for (std::uint64_t id : ids) {
    if (std::find(members.begin(), members.end(), id) == members.end()) return false;
  }
  // If the first id is already primary and holds the caret, neither the caret nor the media
  // selection is disturbed.
  if (!(s.element == ids.front() && range->contains(editor.cursor().block))) {
    (void)editor.move_cursor(range->start, 0, false);
    s.media_selection.reset();
  }
  select(ids);
  return true;
}

// Reduces the selection to the primary element. It calls select_nodes directly, because select
// would widen a grouped element to its outermost group.
void Studio::follow_editor_selection() {
  followed.reset();
  if (const auto primary = session_.element) {
    const std::uint64_t only[] = {*primary};
    select_nodes(only, true, primary);
  }
}

}  // namespace tessarine::state
