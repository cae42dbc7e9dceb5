// The mirror's undo: two scopes (project, agent), each a CRDT undo manager
// with a shadow list of its steps, the comment and project-settings filters
// over them, the metadata of each step (number, deck-level mark, stage
// selection, caret cursors) and the author texts of commit messages.
#include <algorithm>
#include <limits>
#include <utility>

#include "tsr_blocks/editor.hpp"
#include "tsr_sync/blocks.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/props.hpp"

namespace tsr_sync {

namespace {

// The highest possible stage sequence, which apply_history passes because it has no particular
// sequence to look up.
constexpr std::uint64_t kLatest = std::numeric_limits<std::uint64_t>::max();

const crdt::ValueList* as_list(const crdt::Value& value) {
  const auto* list = std::get_if<std::shared_ptr<crdt::ValueList>>(&value.data);
  return list && *list ? list->get() : nullptr;
}

crdt::StepMeta null_meta() { return crdt::StepMeta{crdt::Value(crdt::Null{}), {}}; }

// A step without a number counts as 0, below the numbers given out by
// remember_selection_with_scope, so it ranks as the oldest.
std::uint64_t step_number(const Step& step) { return history_step(step.meta.value).value_or(0); }

}  // namespace

// Uses the shortest form that holds the data: a bare number, then [step, mark], then [step, mark,
// stage]. Without a mark, a null fills the second place, so that the stage stays third: step 7
// with a stage gives [7, null, stage].
crdt::Value history_value(std::uint64_t step, bool deck_level, std::uint64_t mark, std::optional<crdt::Value> stage) {
  const crdt::Value n(static_cast<std::int64_t>(step));
  if (!deck_level && !stage) return n;
  crdt::ValueList list{n, deck_level ? crdt::Value(static_cast<std::int64_t>(mark)) : crdt::Value(crdt::Null{})};
  if (stage) list.push_back(std::move(*stage));
  return crdt::Value(std::move(list));
}

// Follows the first element through nested lists, so 7, [7, 3] and [[7, 3], null] all give 7. The
// depth limit bounds the walk on deeply nested values.
std::optional<std::uint64_t> history_step(const crdt::Value& value) {
  const crdt::Value* at = &value;
  for (int depth = 0; depth < 64; ++depth) {
    if (const auto* i = std::get_if<std::int64_t>(&at->data)) return static_cast<std::uint64_t>(*i);
    const auto* list = as_list(*at);
    if (!list || list->empty()) return std::nullopt;
    at = &list->front();
  }
  return std::nullopt;
}

// A bare number or a null in second place gives none, so having a mark is what tells deck-level
// steps from the rest.
std::optional<std::uint64_t> history_mark(const crdt::Value& value) {
  const auto* list = as_list(value);
  if (!list || list->size() < 2) return std::nullopt;
  const auto* i = std::get_if<std::int64_t>(&(*list)[1].data);
  if (!i) return std::nullopt;
  return static_cast<std::uint64_t>(*i);
}

// When a step is undone or redone locally, its counterpart takes number, stage and cursors from
// the current selection but the mark from the popped step. With current 9 and popped [7, 3] the
// result is [9, 3], so a deck-level step stays deck-level on the other side.
crdt::StepMeta UndoSelection::push_meta(bool local) const {
  crdt::StepMeta meta = current;
  if (local && popped) {
    const auto mark = history_mark(popped->value);
    const std::uint64_t step = history_step(current.value).value_or(0);
    std::optional<crdt::Value> stage;
    if (const auto* list = as_list(current.value); list && list->size() >= 3) stage = (*list)[2];
    meta.value = history_value(step, mark.has_value(), mark.value_or(0), std::move(stage));
  }
  return meta;
}

// Copies the manager's top step into the shadow list. An unchanged peer and start mean that the
// manager has extended its last step, so just the end moves: 40 to 45 becomes 40 to 52 and stays
// one step. Anything else is a new step, which makes the recorded redo steps obsolete.
void History::record() {
  if (!manager || manager->undo_count() == 0) return;
  auto span = manager->top_undo_span();
  if (!span) return;
  if (!undo.empty() && undo.back().peer == span->peer && undo.back().start == span->start) {
    undo.back().end = span->end;
    return;
  }
  undo.push_back(Step{manager->top_undo_meta().value_or(null_meta()), span->peer, span->start, span->end});
  if (undo.size() > kMaxSteps) undo.pop_front();
  redo.clear();
}

// Shadow lists and manager are emptied together, because apply_history uses the manager only while
// the tops of both agree.
void History::clear() {
  undo.clear();
  redo.clear();
  if (manager) manager->clear();
}

void History::clear_redo() {
  redo.clear();
  if (manager) manager->clear_redo();
}

// Reads the forms author_message writes, split at the first colon. "user" has no account part, and
// "agent:self" sets the agent flag without an account because "self" is not a UUID. Any other
// message leaves just the peer.
ChangeAuthor ChangeAuthor::from_message(crdt::PeerId peer, std::string_view message) {
  ChangeAuthor author;
  author.peer = peer;
  const auto colon = message.find(':');
  const std::string_view kind = message.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view() : message.substr(colon + 1);
  if (kind == "user" || kind == "agent") author.account = common::Uuid::parse(rest);
  author.agent = kind == "agent";
  return author;
}

std::string Mirror::author_message(bool agent) const {
  if (agent) return author_account_ ? "agent:" + author_account_->to_string() : "agent:self";
  return author_account_ ? "user:" + author_account_->to_string() : "user";
}

// The offset is in UTF-8 bytes. A block without a map or text container gives none, and the
// selection is then remembered without that cursor.
std::optional<crdt::Cursor> Mirror::capture_cursor(std::size_t block, std::size_t offset, crdt::Side side) {
  const std::size_t position = shadow_index(block);
  if (position >= shadow_.size() || !shadow_[position].map()) return std::nullopt;
  auto text = blocks::block_text(*doc_, *shadow_[position].map());
  if (!text) return std::nullopt;
  return text->capture_cursor(offset, side, crdt::PosKind::Utf8);
}

// A cursor names a text container, not a block, so the shown blocks are searched for the one that
// owns it. The result's index counts shown blocks; a cursor into a block that is not shown gives
// none.
std::optional<Position> Mirror::resolve_cursor(const crdt::Cursor& cursor) {
  auto resolved = doc_->resolve_cursor(cursor);
  if (!resolved) return std::nullopt;
  const auto shown = shown_blocks();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!shown[i]->map()) continue;
    auto text = blocks::block_text(*doc_, *shown[i]->map());
    if (text && text->id() == cursor.container) return Position{i, resolved->utf8};
  }
  return std::nullopt;
}

// Gives the selection a fresh, higher number and makes it the one push_meta starts from. The
// anchor is captured only after the caret succeeded, so the first cursor is the caret, as
// apply_history expects when it restores them.
void Mirror::remember_selection_with_scope(Position caret, std::optional<Position> anchor, bool deck_level,
                                           std::uint64_t mark, std::uint64_t stage_sequence) {
  const std::uint64_t step = ++selection_counter_;
  crdt::StepMeta meta;
  meta.value = history_value(step, deck_level, mark, stage_history_.at(stage_sequence));
  if (auto c = capture_cursor(caret.block, caret.offset, crdt::Side::Middle)) {
    meta.cursors.push_back(std::move(*c));
    if (anchor) {
      if (auto a = capture_cursor(anchor->block, anchor->offset, crdt::Side::Middle))
        meta.cursors.push_back(std::move(*a));
    }
  }
  std::lock_guard guard(undo_selection_->lock);
  undo_selection_->selection.current = std::move(meta);
}

// Decides which scope is next by comparing the top step numbers: project 12 against agent 15 gives
// the agent, and a tie gives the project. A step that perform_history moves across carries the
// number current at that moment, so the step undone last is redone first.
bool Mirror::history_author(bool redo) const {
  const auto& agent = redo ? agent_history_.redo : agent_history_.undo;
  const auto& project = redo ? project_history_.redo : project_history_.undo;
  if (agent.empty()) return false;
  return project.empty() || step_number(project.back()) < step_number(agent.back());
}

std::pair<std::size_t, std::size_t> Mirror::undo_counts() const {
  return {project_history_.undo.size() + agent_history_.undo.size(),
          project_history_.redo.size() + agent_history_.redo.size()};
}

void Mirror::clear_undo() {
  end_groups();
  project_history_.clear();
  agent_history_.clear();
}

// The mark has to be strictly above the boundary: mark 5 with boundary 5 is refused. A top step
// without a mark is refused as well.
bool Mirror::can_apply_project_history(bool redo, std::uint64_t boundary) const {
  const auto& side = redo ? project_history_.redo : project_history_.undo;
  if (side.empty()) return false;
  auto mark = history_mark(side.back().meta.value);
  return mark && *mark > boundary;
}

void Mirror::take_history(Mirror& from) {
  if (&from == this) return;
  from.end_groups();
  end_groups();
  for (auto [to, source] : {std::pair{&project_history_, &from.project_history_},
                            std::pair{&agent_history_, &from.agent_history_}}) {
    // The shadow lists, the remap used by undo_span and the manager's steps move together; moving
    // one alone would leave steps that no longer match.
    to->undo = std::exchange(source->undo, {});
    to->redo = std::exchange(source->redo, {});
    to->remap = std::exchange(source->remap, {});
    to->manager->take_steps(*source->manager);
  }
  // Step numbers order the two scopes against each other: later steps
  // must number above the ones taken over.
  selection_counter_ = std::max(selection_counter_, from.selection_counter_);
  stage_history_ = std::exchange(from.stage_history_, {});
  // A restored stage selection belongs to the undo that set it, not to this transfer.
  stage_history_.restored.reset();
}

void Mirror::discard_project_redo(std::uint64_t boundary) {
  // The top redo step alone decides, but the whole project redo side is dropped.
  if (can_apply_project_history(true, boundary)) project_history_.clear_redo();
}

// Looks at the step that undo or redo would take next and accepts it only if all its operations
// touch comments and come from the step's peer. Operations older than the document's shallow start
// can no longer be inspected, so such a step is refused.
bool Mirror::can_apply_comment_history(bool redo) {
  const History& history = history_author(redo) ? agent_history_ : project_history_;
  const auto& side = redo ? history.redo : history.undo;
  if (side.empty()) return false;
  const crdt::Counter start = side.back().start, end = side.back().end;
  const crdt::PeerId peer = side.back().peer;
  if (start >= end || start < doc_->shallow_since_version().get(peer)) return false;
  std::lock_guard guard(*comment_lock_);
  auto& cached = comment_check_cache_[redo ? 1 : 0];
  // The span identifies the operations, so an answer holds until another step is on top. Undo and
  // redo each have their own slot.
  if (cached && cached->peer == peer && cached->start == start && cached->end == end) return cached->result;
  auto ops = props::change_ops(doc_->changes_json(crdt::IdSpan{peer, start, end}));
  // The empty check is needed because all_of is true for an empty list.
  const bool result = ops && !ops->empty() && std::all_of(ops->begin(), ops->end(), [&](const auto& op) {
    return op.first == peer && props::targets_comments(op.second);
  });
  cached = CommentCheck{peer, start, end, result};
  return result;
}

// Applies a step from the shadow list alone, without the manager. The undo is itself a new set of
// operations, and their span becomes the step on the opposite side. The manager is cleared first
// because its stacks would no longer match; while it stays empty, further steps come through here
// as well.
Result<bool> Mirror::perform_history(History& history, bool redo, const std::string& message) {
  auto& from = redo ? history.redo : history.undo;
  auto& to = redo ? history.undo : history.redo;
  history.manager->clear();
  const crdt::PeerId peer = doc_->peer_id();
  while (!from.empty()) {
    Step step = std::move(from.back());
    from.pop_back();
    {
      std::lock_guard guard(undo_selection_->lock);
      // push_meta needs the popped step for its mark, and apply_history later restores the
      // selection from it.
      undo_selection_->selection.popped = step.meta;
    }
    const crdt::Counter before = doc_->version().get(peer);
    doc_->set_next_commit_options("undo:history", message);
    auto done = doc_->undo_span(crdt::IdSpan{step.peer, step.start, step.end}, history.remap);
    doc_->commit("undo:history", message);
    doc_->clear_next_commit_options();
    // A step that cannot be undone is dropped and the next older one is tried. Clearing popped
    // keeps its selection from being restored.
    if (!done) {
      std::lock_guard guard(undo_selection_->lock);
      undo_selection_->selection.popped.reset();
      continue;
    }
    const crdt::Counter after = doc_->version().get(peer);
    // The counters before and after bound the new operations: 120 and 123 give the step 120 to
    // 123, end excluded. Without new operations the step is used up and nothing goes to the other
    // side.
    if (after <= before) return false;
    crdt::StepMeta meta;
    {
      std::lock_guard guard(undo_selection_->lock);
      meta = undo_selection_->selection.push_meta(true);
    }
    to.push_back(Step{std::move(meta), peer, before, after});
    return true;
  }
  return false;
}

// Flushes pending edits, remembers the selection for the opposite step, picks the scope, applies
// one step and then rebuilds the editor. The flush has to come first because it may put a new step
// on top, which affects the comment check and the choice of scope. False means that nothing was
// applied.
Result<bool> Mirror::apply_history(bool redo, Scope scope, bool agent_author, bool comment, tsr_blocks::Editor& editor,
                                   tsr_model::props::Props& store) {
  if (auto r = flush(editor, store); !r) return std::unexpected(r.error());
  end_groups();
  if (comment && !can_apply_comment_history(redo)) return false;
  editor.break_undo_run();
  remember_selection_with_scope(editor.cursor(), editor.anchor(), false, 0, kLatest);
  {
    std::lock_guard guard(undo_selection_->lock);
    // Leftovers of an earlier call must not be restored by this one.
    undo_selection_->selection.popped.reset();
  }
  stage_history_.restored.reset();
  if (scope == Scope::Automatic) scope = history_author(redo) ? Scope::Agent : Scope::Project;
  History& history = scope == Scope::Agent ? agent_history_ : project_history_;
  const std::string message = author_message(agent_author);
  auto& side = redo ? history.redo : history.undo;
  auto& opposite = redo ? history.undo : history.redo;
  crdt::UndoManager& manager = *history.manager;
  if (side.empty()) {
    // The shadow list decides what can be undone, so steps left in the manager alone are dropped.
    if (manager.undo_count() + manager.redo_count() > 0) manager.clear();
    return false;
  }

  std::optional<bool> result;
  const std::size_t count = redo ? manager.redo_count() : manager.undo_count();
  const auto top = redo ? manager.top_redo_span() : manager.top_undo_span();
  // The manager is used only if its top step covers the same span as the shadow's and it holds no
  // more steps than the shadow. Otherwise perform_history takes over.
  if (count != 0 && count <= side.size() && top && side.back().same_span(*top)) {
    const std::size_t opposite_before = redo ? manager.undo_count() : manager.redo_count();
    doc_->set_next_commit_options("undo", message);
    {
      std::lock_guard guard(undo_selection_->lock);
      // The lock is released again before the manager call, so code running inside that call can
      // take it and see the flag.
      undo_selection_->selection.applying = true;
    }
    auto done = redo ? manager.redo() : manager.undo();
    {
      std::lock_guard guard(undo_selection_->lock);
      undo_selection_->selection.applying = false;
    }
    doc_->clear_next_commit_options();
    // An error leaves result unset and leads to the fallback below; a plain false counts as an
    // answer and does not.
    if (done) {
      result = *done;
      side.pop_back();
      const std::size_t opposite_after = redo ? manager.undo_count() : manager.redo_count();
      // The opposite list grows only if the manager really gained a step there, which keeps both
      // in line.
      if (opposite_after > opposite_before) {
        auto span = redo ? manager.top_undo_span() : manager.top_redo_span();
        auto meta = redo ? manager.top_undo_meta() : manager.top_redo_meta();
        if (span) opposite.push_back(Step{meta.value_or(null_meta()), span->peer, span->start, span->end});
      }
    }
  }
  if (!result) {
    auto done = perform_history(history, redo, message);
    if (!done) return std::unexpected(done.error());
    result = *done;
  }

  if (*result) {
    // The rebuild comes before the cursors are resolved, because the positions are clamped against
    // the editor's new content.
    if (auto r = rebuild_into(editor, store); !r) return std::unexpected(r.error());
    std::optional<crdt::StepMeta> popped;
    {
      std::lock_guard guard(undo_selection_->lock);
      popped = std::exchange(undo_selection_->selection.popped, std::nullopt);
    }
    if (popped) {
      if (const auto* list = as_list(popped->value); list && list->size() >= 3)
        stage_history_.restored = stage_history::StageSelection::decode((*list)[2]);
      if (!popped->cursors.empty()) {
        // If the caret's block is gone, the selection stays as the rebuild left it. If only the
        // anchor is lost, the caret is restored without a selected range.
        if (auto caret = resolve_cursor(popped->cursors[0])) {
          std::optional<Position> anchor;
          if (popped->cursors.size() > 1) anchor = resolve_cursor(popped->cursors[1]);
          const Position c = editor.clamp_position(caret->block, caret->offset);
          if (anchor) anchor = editor.clamp_position(anchor->block, anchor->offset);
          editor.restore_selection(tsr_blocks::SelectionState{anchor, c, false});
        }
      }
    }
  }
  return *result;
}

Result<bool> Mirror::undo_or_redo(bool redo, tsr_blocks::Editor& editor, tsr_model::props::Props& store) {
  return apply_history(redo, Scope::Automatic, false, false, editor, store);
}

Result<bool> Mirror::undo_or_redo_agent(bool redo, bool agent_author, tsr_blocks::Editor& editor,
                                        tsr_model::props::Props& store) {
  return apply_history(redo, Scope::Agent, agent_author, false, editor, store);
}

// The automatic scope matters here: can_apply_comment_history checks the top step of the scope
// that history_author picks, and apply_history then applies that same one.
Result<bool> Mirror::undo_or_redo_comment(bool redo, tsr_blocks::Editor& editor, tsr_model::props::Props& store) {
  return apply_history(redo, Scope::Automatic, false, true, editor, store);
}

Result<bool> Mirror::apply_project_history(bool redo, std::uint64_t boundary, tsr_blocks::Editor& editor,
                                           tsr_model::props::Props& store) {
  // The flush may add a step, so the boundary is tested against the top step after it.
  if (auto r = flush(editor, store); !r) return std::unexpected(r.error());
  if (!can_apply_project_history(redo, boundary)) return false;
  return apply_history(redo, Scope::Project, false, false, editor, store);
}

}  // namespace tsr_sync
