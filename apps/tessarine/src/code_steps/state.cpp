// The step state of the selected code block: target, state shown, offsets
// between block text and code, the editor's selection as code, field
// defaults, step removal, the waiting arrow and the per-frame view sync.
#include <algorithm>
#include <cctype>
#include <string>

#include "common/utf8.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/walkthrough/chunks.hpp"
#include "tsr_model/walkthrough/marks.hpp"
#include "tsr_model/walkthrough/read.hpp"

namespace tessarine::code_steps {

namespace wt = tsr_model::walkthrough;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;

namespace {
// Present in a block's text but not in the code, so an offset that crosses between the two shifts
// by these three bytes for each one passed.
constexpr std::string_view kPlaceholder = "\xEF\xBF\xBC";  // U+FFFC

// Finds how many steps of the code block playback has reached. It walks the playback steps taken
// so far, turns each cue of this element into its 1-based step number through index, and keeps the
// highest: cues that map to 1 and 3 give 3, in whatever order they come. Cues whose step index no
// longer knows are passed over. Each path returns a value, which is why callers dereference the
// result unchecked.
std::optional<std::uint64_t> cued_state(const preview::Playback& playback,
                                        const std::function<std::optional<std::uint64_t>(std::uint64_t)>& index,
                                        std::uint64_t element, std::uint64_t steps) {
  // With builds off or playback at rest the block stands in its final state, so the step count
  // itself is the answer.
  if (!playback.builds_enabled || playback.at_rest) return steps;
  // The clock may stand past the last playback step; the cap keeps the loop inside the list.
  const std::size_t taken = std::min<std::size_t>(playback.clock.step, playback.steps.size());
  std::uint64_t best = 0;
  for (std::size_t i = 0; i < taken; ++i)
    for (const auto& cue : playback.steps[i].cues)
      if (cue.element == element)
        if (const auto at = index(cue.step)) best = std::max(best, *at);
  // Still 0 when no cue of the element has played, which is the state before step 1.
  return best;
}

// Empty text counts as blank too. The cast matters: std::isspace is undefined for the negative
// values a plain char can hold for non-ASCII bytes.
bool blank(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// True where a cut would not split a UTF-8 character; the end of the text counts. In "é" (C3 A9)
// offsets 0 and 2 pass, while offset 1 lands on A9, a continuation byte, and fails.
bool boundary(std::string_view text, std::size_t at) {
  return at <= text.size() && (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}
}  // namespace

// Gives nothing unless the selected element is a code block. The code is read whole, line breaks
// included, from the element's first entry in lines; an element with no entries gives empty code
// rather than no target.
std::optional<CodeTarget> current(const Session& session) {
  const auto* element = session.current_element();
  if (!element || element->kind.tag != tsr_model::deck::ElementKind::Code) return std::nullopt;
  CodeTarget out;
  out.text = element->lines.empty() ? std::string() : element->lines.front();
  out.language = wt::text(session.props, tsr_model::props::Target::element(element->id), "language");
  out.element = element->id;
  out.block = element->blocks.start;
  return out;
}

// Stricter than current(): the block must also be the one the session is editing, so selecting
// another code block gives nothing even while code_editing is still set.
std::optional<CodeTarget> editing(const Session& session) {
  auto target = current(session);
  if (!target || session.code_editing != target->element) return std::nullopt;
  return target;
}

std::uint64_t state(const preview::Playback& playback, const wt::Walkthrough& walkthrough) {
  return *cued_state(playback, [&](std::uint64_t step) { return walkthrough.step_index(step); },
                     walkthrough.element, walkthrough.steps.size());
}

// Reads the step ids straight from the props rather than from a built walkthrough, and shares
// cued_state with state() so both count steps by the same rule.
std::optional<menu::CodeState> menu_state(const Session& session, const preview::Playback& playback) {
  const auto target = current(session);
  if (!target) return std::nullopt;
  const auto items = session.props.items(Owner::element(target->element), Collection::Walkthrough);
  const auto index = [&](std::uint64_t step) -> std::optional<std::uint64_t> {
    // The position plus one is the step number: with ids 7, 4, 9, step 4 is number 2. An id that
    // is not in the list gives no number, so its cue does not count.
    const auto it = std::ranges::find(items, step);
    if (it == items.end()) return std::nullopt;
    return static_cast<std::uint64_t>(it - items.begin()) + 1;
  };
  menu::CodeState out;
  out.step_count = items.size();
  out.reached = *cued_state(playback, index, target->element, items.size());
  out.connecting = connecting(session).first;
  out.editing = session.code_editing == target->element;
  return out;
}

namespace {
std::string state_label(std::uint64_t state) {
  return state == 0 ? std::string("before step 1") : "step " + std::to_string(state);
}
}  // namespace

// An until beyond last means the end and is tested first, so it wins even when from equals until.
// With last 3: (0, 4) reads "from the start to the end", (2, 4) "from step 2 to the end", (2, 2)
// "on step 2" and (1, 3) "from step 1 to step 3".
std::string states_line(std::uint64_t from, std::uint64_t until, std::uint64_t last) {
  if (until > last) return from == 0 ? std::string("from the start to the end") : "from " + state_label(from) + " to the end";
  if (from == until) return "on " + state_label(from);
  return "from " + state_label(from) + " to " + state_label(until);
}

// The version list is indexed by state, with entry 0 for the time before step 1. A state past its
// end takes the name given for no version instead of reading out of range.
std::string step_line(const wt::Walkthrough& walkthrough, std::uint64_t state) {
  const auto versions = walkthrough.state_versions();
  const std::string name =
      state < versions.size() ? walkthrough.version_name(versions[state]) : walkthrough.version_name(std::nullopt);
  if (state == 0) return "Before step 1 \u00b7 " + name;
  return "Step " + std::to_string(state) + " of " + std::to_string(walkthrough.steps.size()) + " \u00b7 " + name;
}

// Turns an offset in the block's text into one in the code by taking off each placeholder that
// ends at or before it. With "a", a placeholder and "b", offset 4 becomes 1 and offset 5 becomes
// 2. Offsets past the end are first pulled back to it.
std::size_t to_final(std::string_view text, std::size_t offset) {
  const std::size_t m = std::min(offset, text.size());
  std::size_t out = m;
  for (std::size_t at = text.find(kPlaceholder); at != std::string_view::npos && at + kPlaceholder.size() <= m;
       at = text.find(kPlaceholder, at + kPlaceholder.size()))
    out -= kPlaceholder.size();
  return out;
}

// The way back from to_final. Where a placeholder sits at the wanted spot, the result lies in
// front of it: with "a", a placeholder and "b", code offset 1 gives 1, not 4, and code offset 2
// gives 5. An offset past the code gives the end of the text.
std::size_t block_offset(std::string_view text, std::size_t offset) {
  std::size_t code = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (code >= offset) return i;
    // At least one byte, so that a sequence length of 0 cannot stall the loop.
    const std::size_t n = std::max<std::size_t>(1, common::utf8_sequence_length(text, i));
    if (text.substr(i, n) != kPlaceholder) code += n;
    i += n;
  }
  return text.size();
}

// The flag tells the two results apart: true for a range the user selected, false for the caret's
// line taken in its place. Nothing comes back when the caret is in another block or its line is
// blank.
std::optional<std::pair<Range, bool>> selection(const tsr_blocks::Editor& editor, const CodeTarget& target) {
  const auto& blocks = editor.blocks();
  if (target.block >= blocks.size()) return std::nullopt;
  const std::string& text = blocks[target.block].text;
  if (const auto sel = editor.selection(); sel && sel->first.block == target.block && sel->second.block == target.block) {
    const std::size_t a = to_final(text, sel->first.offset), b = to_final(text, sel->second.offset);
    // A selection that covers only placeholders shrinks to a == b, and one that would split a
    // character is refused; both fall through to the caret's line.
    if (a < b && boundary(target.text, a) && boundary(target.text, b)) return std::pair{Range{a, b}, true};
  }
  const auto caret = editor.cursor();
  if (caret.block != target.block) return std::nullopt;
  const std::size_t at = std::min(to_final(text, caret.offset), target.text.size());
  // Searching from at - 1 makes a line break right at the caret the end of its line, not the start
  // of the next. In "ab\ncd" offset 2 gives 0 to 2 and offset 4 gives 3 to 5. At 0 the subtraction
  // would wrap round and search the whole text.
  const std::size_t before = at == 0 ? std::string::npos : target.text.rfind('\n', at - 1);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  const std::size_t next = target.text.find('\n', at);
  const std::size_t end = next == std::string::npos ? target.text.size() : next;
  if (blank(std::string_view(target.text).substr(start, end - start))) return std::nullopt;
  return std::pair{Range{start, end}, false};
}

// Grows the selection by one wt::grow step, working in code offsets and turning the result back
// into block offsets for the editor. It returns no message only when the target's block index lies
// beyond the editor's blocks.
std::optional<Said> expand_selection(const Session& session, tsr_blocks::Editor& editor) {
  const auto target = current(session);
  if (!target) return Said{"Select a code block first.", true};
  const auto& blocks = editor.blocks();
  if (target->block >= blocks.size()) return std::nullopt;
  // A copy, so both block_offset calls below read the same text whatever the first cursor move
  // does to the editor.
  const std::string text = blocks[target->block].text;
  std::optional<Range> range;
  if (const auto sel = editor.selection();
      sel && sel->first.block == target->block && sel->second.block == target->block)
    range = Range{to_final(text, sel->first.offset), to_final(text, sel->second.offset)};
  if (!range) {
    const auto caret = editor.cursor();
    if (caret.block != target->block) return Said{"Put the caret in the code first.", true};
    const std::size_t at = to_final(text, caret.offset);
    // Without a selection, growth begins from an empty range at the caret.
    range = Range{at, at};
  }
  const auto grown = wt::grow(target->text, range->start, range->end);
  if (!grown) return Said{"The selection is all of the code", false};
  // The order counts: the first move sets the start of the selection, the second extends it to the
  // end and leaves the caret there.
  editor.move_cursor(target->block, block_offset(text, grown->start), false);
  editor.move_cursor(target->block, block_offset(text, grown->end), true);
  return Said{"Selected \u201c" + wt::excerpt(std::string_view(target->text).substr(grown->start, grown->end - grown->start)) +
                  "\u201d",
              false};
}

// The value a field has when nothing is stored for it; an empty result means that no default is
// known here. The collection has to be checked first because keys repeat with other values: "exit"
// is "theme" for a step but "fade" for a mark.
std::optional<PropValue> default_value(const tsr_model::props::Props& props, Collection collection,
                                       std::uint64_t owner, std::uint64_t item, std::string_view key) {
  if (collection == Collection::Walkthrough) {
    if (key == "trigger") return PropValue::text("click");
    if (key == "duration" || key == "delay" || key == "blur") return PropValue::number(0);
    if (key == "morph") return PropValue::text("slide");
    if (key == "removal") return PropValue::text("fade");
    if (key == "camera") return PropValue::text("auto");
    if (key == "zoom") return PropValue::number(1);
    if (key == "dim") return PropValue::number(0.6);
    if (key == "desaturate" || key == "lens" || key == "keep-space" || key == "dashed") return PropValue::boolean(false);
    if (key == "enter" || key == "exit") return PropValue::text("theme");
    if (key == "head") return PropValue::text("arrow");
    if (key == "version") return PropValue::text("");
    return std::nullopt;
  }
  if (collection != Collection::CodeMarks) return std::nullopt;
  if (key == "from") return PropValue::text("start");
  if (key == "until") return PropValue::text("same");
  if (key == "delay" || key == "duration") return PropValue::number(0);
  if (key == "exit") return PropValue::text("fade");
  if (key == "gap") return PropValue::number(1.5);
  if (key == "side") return PropValue::text("right");
  if (key == "placement") return PropValue::text("auto");
  // Only these three keys depend on the mark's kind, so other unknown keys leave before the props
  // are read. A kind that is missing or does not parse gives no default.
  if (key != "enter" && key != "style" && key != "connector") return std::nullopt;
  const auto kind = wt::parse_mark_kind(wt::text(props, wt::mark_target(owner, item), "kind"));
  if (!kind) return std::nullopt;
  if (key == "enter") return PropValue::text(std::string(wt::id(wt::default_enter(*kind))));
  if (key == "connector") return PropValue::text(*kind == wt::MarkKind::Label ? "line" : "none");
  // The first style listed for the kind is its default; a kind without styles has none.
  const auto styles = wt::styles(*kind);
  if (styles.empty()) return std::nullopt;
  return PropValue::text(std::string(styles.front().first));
}

// Moves marks off the step before removing it, so that none is left pointing at an id that is
// gone. With steps 4, 7, 9, removing 7 turns a mark's "7" into "4"; removing 4, which has none
// before it, sets from to "start" and clears until, whose default is "same". An unknown step
// changes nothing.
void remove_step(tsr_model::props::Props& props, const wt::Walkthrough& walkthrough, std::uint64_t step) {
  const auto found = std::ranges::find(walkthrough.steps, step, &wt::CodeStep::id);
  if (found == walkthrough.steps.end()) return;
  const std::optional<std::uint64_t> previous =
      found == walkthrough.steps.begin() ? std::nullopt : std::optional(std::prev(found)->id);
  for (const auto& mark : walkthrough.marks) {
    const auto target = wt::mark_target(walkthrough.element, mark.id);
    // Two separate tests, since a mark can both start and end on the removed step and then needs
    // both fields moved.
    if (mark.from == step)
      (void)props.set(target, "from", PropValue::text(previous ? std::to_string(*previous) : std::string("start")));
    if (mark.until.kind == wt::Until::Step && mark.until.step == step)
      (void)props.set(target, "until",
                      previous ? std::optional(PropValue::text(std::to_string(*previous))) : std::nullopt);
  }
  props.remove_item(Owner::element(walkthrough.element), Collection::Walkthrough, step);
}

// The waiting arrow counts only while its own block is selected and its mark is still in the
// document. The id in the pair has meaning only when the flag is true.
std::pair<bool, std::uint64_t> connecting(const Session& session) {
  if (!session.code_connect) return {false, 0};
  const auto target = current(session);
  if (!target || target->element != session.code_connect->first) return {false, 0};
  const auto marks = session.props.items(Owner::element(target->element), Collection::CodeMarks);
  if (std::ranges::find(marks, session.code_connect->second) == marks.end()) return {false, 0};
  return {true, session.code_connect->second};
}

// Drops the waiting arrow whichever block is selected, unlike connecting(), and returns no message
// when none was waiting.
std::optional<Said> cancel_connect(Session& session) {
  const bool was = session.code_connect.has_value();
  session.code_connect.reset();
  if (!was) return std::nullopt;
  return Said{"The arrow keeps its destination.", false};
}

void sync_view(Session& session, const preview::Playback& playback, bool sheet_open) {
  const auto shown = menu_state(session, playback);
  const auto target = current(session);
  std::optional<std::pair<std::uint64_t, std::uint64_t>> wanted;
  // A view is stored only while steps remain: 2 of 5 stores the element with 2, while 5 of 5, or a
  // block with no steps, clears it.
  if (shown && target && shown->reached < shown->step_count) wanted = std::pair{target->element, shown->reached};
  if (session.code_view != wanted) session.code_view = wanted;
  // An open sheet holds editing as it is. Otherwise it lasts only while the edited block stays
  // selected, builds are on and playback has steps; the label is dropped together with it.
  if (session.code_editing && !sheet_open) {
    const bool keep = target && target->element == *session.code_editing && playback.builds_enabled &&
                      !playback.steps.empty();
    if (!keep) {
      session.code_editing.reset();
      session.code_label.reset();
    }
  }
}

void sync_view_system(ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity) return;
  const auto* playback = world.get_resource<preview::Playback>();
  if (!playback) return;
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool sheet_open = chrome && chrome->code_animations.has_value();
  // Only a real change reaches change detection.
  auto mut = world.get_mut<state::Studio>(*entity);
  if (!mut) return;
  Session& session = mut->bypass_change_detection().session();
  // These are the three fields sync_view can write. The bypass above hides its writes, so they are
  // compared afterwards; a further field written there must be saved and compared here as well, or
  // its change goes unnoticed.
  const auto before_view = session.code_view;
  const auto before_editing = session.code_editing;
  const auto before_label = session.code_label;
  sync_view(session, *playback, sheet_open);
  if (session.code_view != before_view || session.code_editing != before_editing ||
      session.code_label != before_label)
    mut->set_changed();
}

}  // namespace tessarine::code_steps
