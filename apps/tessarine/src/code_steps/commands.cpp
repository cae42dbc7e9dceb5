// The walkthrough commands: one edit of a code block's steps or marks inside
// one property undo group, the follow-up modes in the session, the preview
// moved to the state that shows the result, and one status sentence.
#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

#include "common/number.hpp"
#include "common/utf8.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/playback.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/walkthrough/editing.hpp"
#include "tsr_model/walkthrough/legacy.hpp"
#include "tsr_model/walkthrough/marks.hpp"
#include "tsr_model/walkthrough/read.hpp"
#include "tsr_model/walkthrough/repair.hpp"

namespace tessarine::code_steps {

namespace wt = tsr_model::walkthrough;
using tsr_app_commands::walkthrough::CodeCommand;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using Kind = CodeCommand::Kind;

namespace {

// The first three messages go out with Said's second field true, as the failures of the edits do;
// kNoSteps goes out with false.
constexpr std::string_view kNoCode = "Select a code block first.";
constexpr std::string_view kNoRange = "Select some code in the editor (or put the caret on a line) first.";
constexpr std::string_view kNoSpotlight = "Go to a step first: before the first step nothing is spotlit.";
constexpr std::string_view kNoSteps = "This code has no steps yet.";

std::string curly(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

// The case change works byte by byte. The cast to unsigned char is required because std::tolower
// is undefined for a negative char, which a byte past ASCII can be.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// White space 0, word characters 1 (letters, digits, "_", anything past
// ASCII), other 2.
int char_class(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (std::isspace(c) != 0) return 0;
  // A byte from 0x80 up starts or continues a multi-byte UTF-8 character, so counting it as a word
  // character keeps an accented or non-Latin identifier in one run.
  if (std::isalnum(c) != 0 || c == '_' || c >= 0x80) return 1;
  return 2;
}

// Character starts of [start, end).
std::vector<std::size_t> starts(std::string_view text, std::size_t start, std::size_t end) {
  std::vector<std::size_t> out;
  for (std::size_t i = start; i < end;) {
    out.push_back(i);
    // The step is at least 1 so that the loop still ends if the sequence length comes back as 0.
    i += std::max<std::size_t>(1, common::utf8_sequence_length(text, i));
  }
  return out;
}

// The run of like characters around the caret within its line.
Range word_at(std::string_view code, Range line, std::size_t caret) {
  const auto chars = starts(code, line.start, line.end);
  // An empty line has no character to stand on, so its own empty range is the answer.
  if (chars.empty()) return line;
  // k becomes the last character that starts at or before the caret, so a caret between two
  // characters belongs to the one on its right.
  std::size_t k = 0;
  while (k + 1 < chars.size() && chars[k + 1] <= caret) ++k;
  if (caret >= line.end) k = chars.size() - 1;
  // On white space the character just left of the caret wins if it is not blank. In "foo bar" with
  // the caret at 3, character 3 is the space, so k steps back to 2 and the result is "foo".
  if (char_class(code, chars[k]) == 0) {
    if (k > 0 && chars[k - 1] < caret && char_class(code, chars[k - 1]) != 0) {
      --k;
    } else {
      // With blanks on both sides the search goes right first, then left. In "a  b" with the caret
      // at 2, characters 1 and 2 are blank, so the pick is 3 and the result is "b". A line of
      // nothing but white space is returned whole.
      std::optional<std::size_t> pick;
      for (std::size_t j = k + 1; j < chars.size() && !pick; ++j)
        if (char_class(code, chars[j]) != 0) pick = j;
      for (std::size_t j = k; j-- > 0 && !pick;)
        if (char_class(code, chars[j]) != 0) pick = j;
      if (!pick) return line;
      k = *pick;
    }
  }
  // The run grows both ways while the class stays the same. In "foo(bar)" with the caret at 5, the
  // run covers characters 4 to 6 and the result is [4, 7), which is "bar"; the parentheses have
  // class 2 and stop it.
  const int cls = char_class(code, chars[k]);
  std::size_t first = k, last = k;
  while (first > 0 && char_class(code, chars[first - 1]) == cls) --first;
  while (last + 1 < chars.size() && char_class(code, chars[last + 1]) == cls) ++last;
  // The end is the start of the following character, not last plus one byte, so a multi-byte last
  // character is kept whole.
  const std::size_t end = last + 1 < chars.size() ? chars[last + 1] : line.end;
  return Range{chars[first], end};
}

// Decides which commands narrow a bare caret from its line to the word under it. A styled inline
// mark, a plain arrow mark and the focus and introduce commands keep the range that selection()
// gave.
bool takes_word(const CodeCommand& c) {
  using MK = wt::MarkKind;
  if (c.kind == Kind::Mark) return c.mark == MK::Highlight || c.mark == MK::Label || c.mark == MK::Inline;
  if (c.kind == Kind::MarkStyled) return c.mark == MK::Highlight || c.mark == MK::Label;
  return c.kind == Kind::Connect || c.kind == Kind::PointTo;
}

// Where the preview goes after the command.
struct Move {
  // Stay leaves the preview alone, Jump lands on the finished state, and Play lands just before
  // the state's build and then advances, so that the change is seen happening.
  enum Mode : std::uint8_t { Stay, Jump, Play } mode = Stay;
  // State 0 is the code before its first step and state k is the code after step k. A number past
  // the last step sends the preview to the end of the builds.
  std::uint64_t state = 0;
};
Move jump(std::uint64_t state) { return {Move::Jump, state}; }
Move play(std::uint64_t state) { return {Move::Play, state}; }

// A slide's builds can carry cues of other elements, so a step's number says nothing certain about
// its build's index. The index is found by matching both element and step, and the first match
// counts.
std::optional<std::size_t> cue_build(const preview::Playback& playback, std::uint64_t element, std::uint64_t step) {
  for (std::size_t i = 0; i < playback.steps.size(); ++i)
    for (const auto& cue : playback.steps[i].cues)
      if (cue.element == element && cue.step == step) return i;
  return std::nullopt;
}

// Runs after the edit and after the session fields are updated. It turns the state number into a
// position in the playback's builds, where position i means that builds 0 to i - 1 have been
// played.
void move_preview(Session& session, preview::Playback& playback, const CodeTarget& target, Move move) {
  if (move.mode == Move::Stay) return;
  const auto* slide = session.current_slide();
  // The playback is rebuilt from the current slide, so a block that is not on that slide has no
  // build to move to.
  if (!slide || std::ranges::none_of(slide->elements, [&](const auto& e) { return e.id == target.element; })) return;
  // The walkthrough is read again because the command may just have added, removed or copied
  // steps; the caller's copy predates the edit.
  const auto walkthrough = wt::of(session.props, target.element, target.text);
  const bool was_on = playback.builds_enabled;
  // Builds must be on and refreshed before cue_build looks through them, or a step inserted by
  // this command would not be found. The reset is needed just when builds were off, so that
  // playback begins from a clean position.
  playback.builds_enabled = true;
  playback.refresh_builds(session.id, *slide, session.props);
  if (!was_on) playback.reset();
  if (playback.steps.empty()) return;
  const auto end = static_cast<std::uint32_t>(playback.steps.size());
  const std::uint64_t k = move.state;
  // State 0 stops in front of the first step's build, leaving earlier builds of the slide played.
  // If build 0 brings in a title and build 1 is step 1, state 0 jumps to position 1, and state 1
  // jumps to position 2.
  if (k == 0) {
    const auto first = walkthrough.steps.empty() ? std::nullopt
                                                 : cue_build(playback, target.element, walkthrough.steps.front().id);
    preview::jump_to_step(playback, first ? static_cast<std::uint32_t>(*first) : 0);
    return;
  }
  if (k > walkthrough.steps.size()) {
    preview::jump_to_step(playback, end);
    return;
  }
  // Steps are numbered from 1 while the vector starts at 0, hence k - 1; k is at least 1 here
  // because 0 has returned above.
  const auto build = cue_build(playback, target.element, walkthrough.steps[k - 1].id);
  if (!build) {
    preview::jump_to_step(playback, end);
  } else if (move.mode == Move::Play) {
    // Jumping to the build's own index leaves it unplayed, and advance() then starts it. Jumping
    // to index + 1 instead would show the result without the motion.
    preview::jump_to_step(playback, static_cast<std::uint32_t>(*build));
    preview::advance(playback);
  } else {
    preview::jump_to_step(playback, static_cast<std::uint32_t>(*build + 1));
  }
}

// The pointer leads into w.marks, so it must not outlive the walkthrough it was found in. It is
// null for an unknown id, which the callers treat as nothing to do, apart from PointTo, which
// starts a new arrow.
const wt::Mark* find_mark(const wt::Walkthrough& w, std::uint64_t id) {
  const auto it = std::ranges::find(w.marks, id, &wt::Mark::id);
  return it == w.marks.end() ? nullptr : &*it;
}

// Setting one form of an arrow's destination clears the other two.
void clear_stale(tsr_model::props::Props& props, std::uint64_t element, std::uint64_t mark,
                 std::initializer_list<std::string_view> keys) {
  // Setting a key to nullopt takes the stored value away instead of writing an empty one.
  const auto target = wt::mark_target(element, mark);
  for (const auto key : keys) (void)props.set(target, key, std::nullopt);
}

void point_to_anchor(tsr_model::props::Props& props, std::uint64_t element, std::uint64_t mark,
                     const wt::Anchor& anchor) {
  // The keys of a target mark and of a free offset go first, so that the anchor stored under "to"
  // is the one destination left.
  clear_stale(props, element, mark, {"to-mark", "to-dx", "to-dy"});
  wt::set_mark_anchor(props, element, mark, "to", anchor);
}

}  // namespace

// Returns the status sentence, or nullopt when there is nothing to say, as for a step or mark id
// that no longer exists. The playback may be null; the edit is then made without moving a preview.
// Edits go straight to the properties, while session changes are collected in locals and applied
// after the switch.
std::optional<Said> apply(Session& session, tsr_blocks::Editor& editor, preview::Playback* playback,
                          const CodeCommand& command) {
  // 1–3. The block and its walkthrough.
  const auto target = current(session);
  if (!target) return Said{std::string(kNoCode), true};
  // Leaves before anything is read or changed, but after the block check, so that this command too
  // reports a missing code block.
  if (command.kind == Kind::ExpandSelection) return std::nullopt;
  const std::uint64_t element = target->element;
  auto& props = session.props;
  // Older data is converted before the walkthrough is read, so that w and its ids describe the
  // form the edits below work on. The session is told here because the revision compared at the
  // end is taken after this step. Commands that do not edit leave the data as it is.
  if (command.edits() && wt::migrate(props, element, target->text)) session.props_edited();
  // w is a snapshot: edits below change props but not w. Cases that report on the result read the
  // walkthrough again.
  auto w = wt::of(props, element, target->text);
  const std::uint64_t n = w.steps.size();
  // 4. The state on screen.
  std::uint64_t s = n;
  if (playback) {
    // The preview's position has priority. Without a preview the state remembered for this block
    // is used, and failing that the last state, n.
    s = state(*playback, w);
  } else if (session.code_view && session.code_view->first == element) {
    // The remembered state can be larger than n after steps were removed, so it is cut to n.
    s = std::min(session.code_view->second, n);
  }
  // 5–6. The code range.
  auto picked = selection(editor, *target);
  std::optional<Range> r;
  if (picked) {
    r = picked->first;
    if (!picked->second && takes_word(command)) {
      const auto& blocks = editor.blocks();
      // The cursor's offset counts in the editor's block text, while the range counts in the final
      // code. to_final translates it, and the clamp keeps it inside the text that word_at reads.
      const std::size_t caret = std::min(to_final(blocks[target->block].text, editor.cursor().offset), target->text.size());
      r = word_at(target->text, *r, caret);
    }
  }
  // 7–8.
  if (command.needs_selection() && !r) return Said{std::string(kNoRange), true};
  const std::string e = r ? wt::excerpt(std::string_view(target->text).substr(r->start, r->end - r->start)) : std::string();
  // Dereferences r, so it may be called just for commands that have a range by now;
  // needs_selection() is what guarantees it. The nullopt version goes with target->text, the final
  // code.
  const auto anchor = [&] { return wt::Anchor::for_selection(std::nullopt, target->text, r->start, r->end); };
  // 9.
  std::optional<std::string> replacement;
  // The typed replacement counts if it belongs to this block and is not empty. It is dropped in
  // either case, so that text typed for one command cannot leak into a later one.
  if (command.kind == Kind::ReplaceEarlier) {
    if (session.code_replace && session.code_replace->first == element && session.code_replace->second &&
        !session.code_replace->second->empty())
      replacement = *session.code_replace->second;
    session.code_replace.reset();
  }
  // 10.
  const bool was_open = props.group_is_open();
  // Comparing this with the revision after the edit tells whether any property really changed.
  const std::uint64_t revision = props.revision();
  (void)props.begin_group();

  std::optional<Said> said;
  Move move;
  // Session updates, applied in their fixed order after the edit.
  std::optional<std::optional<std::pair<std::uint64_t, std::uint64_t>>> connect;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> label;
  // The outer optional says whether to touch the session field, the inner one what to put there.
  // An empty inner value clears the field; assigning plain std::nullopt would leave it as it was.
  // The same holds for connect.
  std::optional<std::optional<std::uint64_t>> edit_mode;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> selected_mark;
  bool replace_wanted = false, done = false;

  const auto step_id = [&](std::uint64_t id) { return w.step_index(id); };
  // Creates an arrow that has a start but no destination yet, and records it as waiting, so that
  // the next Connect command or a click on the stage can complete it.
  const auto add_arrow = [&] {
    const auto made = wt::add_mark(props, element, wt::MarkKind::Arrow, anchor(), wt::from_for_state(w, s), "");
    if (!made) return Said{made.error(), true};
    connect = std::pair{element, *made};
    move = jump(s);
    return Said{"Arrow from " + curly(e) + ". Select where it points, then choose Arrow To Here (Ctrl+Alt+A).", false};
  };
  // The typed empty optional ends the waiting state. The arrow's own start is not touched.
  const auto point_to = [&](std::uint64_t mark) {
    point_to_anchor(props, element, mark, anchor());
    connect = std::optional<std::pair<std::uint64_t, std::uint64_t>>{};
    move = jump(s);
    return Said{"The arrow points to " + curly(e), false};
  };
  // Makes the selected code first appear at step `at`. With a placeholder, that text stands for it
  // in the steps before; without one nothing is passed. The preview plays the step so that the
  // arrival is visible.
  const auto introduce_at = [&](std::uint64_t at, std::optional<std::string_view> placeholder) {
    const auto made = wt::introduce(props, element, target->text, r->start, r->end, at, placeholder);
    if (!made) return Said{made.error(), true};
    move = play(at);
    return Said{*made + " \u00b7 " + e, false};
  };

  switch (command.kind) {
    case Kind::AddStep: {
      // The step goes in after the state on screen and inherits its code. With three steps and s =
      // 2, the new one becomes step 3 and the old step 3 becomes step 4, so the message names 3
      // and 2.
      const auto made = wt::insert_step(props, element, s, wt::VersionRef::inherit());
      if (!made) {
        said = Said{made.error(), true};
        break;
      }
      said = Said{"Added step " + std::to_string(s + 1) + " \u00b7 it shows the code of step " + std::to_string(s), false};
      move = jump(s + 1);
      break;
    }
    case Kind::Snapshot: {
      const auto made = wt::snapshot(props, element, target->text);
      if (!made) {
        said = Said{made.error(), true};
        break;
      }
      // Counted after the snapshot, so the new version is included and the count serves as its
      // number.
      const auto versions = props.items(Owner::element(element), Collection::CodeVersions).size();
      said = Said{"Saved the code as Version " + std::to_string(versions) +
                      ". Keep writing; Snapshot again for the next step.",
                  false};
      if (made->second) {
        // The step made by the snapshot is missing from w, so its number has to come from a fresh
        // read. Without a new step the preview stays where it is.
        const auto fresh = wt::of(props, element, target->text);
        if (const auto at = fresh.step_index(*made->second)) move = jump(*at);
      }
      break;
    }
    // State 0 has no step to introduce anything in, so it is raised to step 1.
    case Kind::Introduce: said = introduce_at(std::max<std::uint64_t>(s, 1), std::nullopt); break;
    case Kind::IntroduceNew: {
      // The step must exist before the code can be introduced in it; s + 1 is its number because
      // it was inserted after s.
      const auto made = wt::insert_step(props, element, s, wt::VersionRef::inherit());
      if (!made) {
        said = Said{made.error(), true};
        break;
      }
      said = introduce_at(s + 1, std::nullopt);
      break;
    }
    case Kind::ReplaceEarlier: {
      // Kept in a named string because introduce_at receives a view of it, which has to stay valid
      // during the call.
      const std::string placeholder = replacement ? *replacement : std::string(wt::placeholder(target->language));
      said = introduce_at(std::max<std::uint64_t>(s, 1), std::string_view(placeholder));
      break;
    }
    case Kind::ReplaceEarlierWith:
      // Nothing is edited yet. The session gets a pending replacement without text, and a later
      // ReplaceEarlier uses the text typed into it.
      replace_wanted = true;
      said = Said{"Type what " + curly(e) + " was before \u00b7 Enter replaces it in the earlier steps, Escape cancels",
                  false};
      break;
    case Kind::Generate: {
      const auto made = wt::generate(props, element, target->text, command.split);
      if (made == 0) {
        said = Said{"The code has nothing to split into steps that way.", true};
        break;
      }
      said = Said{"Made " + std::to_string(made) + " steps; the code builds up over " + std::to_string(made) + " clicks",
                  false};
      // Starts at state 0 so that the generated steps can be clicked through from the beginning.
      move = jump(0);
      break;
    }
    case Kind::Mark:
    case Kind::MarkStyled: {
      // A plain arrow takes the shared path. A styled one goes on below, because its style has to
      // be set on the mark just made.
      if (command.mark == wt::MarkKind::Arrow && command.kind == Kind::Mark) {
        said = add_arrow();
        break;
      }
      const std::string text =
          command.mark == wt::MarkKind::Label ? "Label" : command.mark == wt::MarkKind::Inline ? "note" : "";
      const auto made = wt::add_mark(props, element, command.mark, anchor(), wt::from_for_state(w, s), text);
      if (!made) {
        said = Said{made.error(), true};
        break;
      }
      const auto styles = wt::styles(command.mark);
      // Style 0 is the kind's default and is left unstored, and an index past the table is
      // ignored. With three styles, indexes 1 and 2 are written by name.
      if (command.kind == Kind::MarkStyled && command.style >= 1 && command.style < styles.size())
        (void)props.set(wt::mark_target(element, *made), "style",
                        PropValue::text(std::string(styles[command.style].first)));
      if (command.mark == wt::MarkKind::Arrow) {
        connect = std::pair{element, *made};
        said = Said{"Arrow from " + curly(e) + ". Select where it points, then choose Arrow To Here (Ctrl+Alt+A).",
                    false};
      } else {
        // The label opens for typing just when this block is in step-editing mode.
        if (command.mark == wt::MarkKind::Label && session.code_editing == element) label = std::pair{element, *made};
        said = Said{std::string(wt::title(command.mark)) + " on " + curly(e) + " from step " + std::to_string(s), false};
      }
      move = jump(s);
      break;
    }
    case Kind::Connect: {
      // The same command serves both ends: with no arrow waiting it starts one at the selection,
      // otherwise it points the waiting one there.
      const auto [waiting, mark] = connecting(session);
      said = waiting ? point_to(mark) : add_arrow();
      break;
    }
    case Kind::PointTo: {
      const auto* mark = find_mark(w, command.id);
      // An id that is not among the marks falls back to starting a new arrow from the selection.
      said = mark ? point_to(command.id) : add_arrow();
      break;
    }
    case Kind::Focus:
    case Kind::ClearFocus: {
      // The focus belongs to a step, so state 0 and a state past the last step have nothing to
      // hold it. The check also keeps the index s - 1 below in range.
      if (s == 0 || s > n) {
        said = Said{std::string(kNoSpotlight), true};
        break;
      }
      const std::uint64_t step = w.steps[s - 1].id;
      if (command.kind == Kind::Focus) {
        wt::set_focus(props, element, step, anchor());
        said = Said{"Step " + std::to_string(s) + " spotlights " + curly(e), false};
      } else {
        wt::set_focus(props, element, step, std::nullopt);
        said = Said{"Step " + std::to_string(s) + " spotlights nothing", false};
      }
      break;
    }
    case Kind::GoToState: {
      const std::uint64_t to = std::min<std::uint64_t>(command.index, n);
      said = Said{step_line(w, to), false};
      move = jump(to);
      break;
    }
    case Kind::NextState:
    case Kind::PrevState: {
      if (n == 0) {
        said = Said{std::string(kNoSteps), false};
        break;
      }
      std::uint64_t to = 0;
      if (command.kind == Kind::NextState) {
        // Next wraps from the last state to 0 and Previous from 0 to the last. With three steps,
        // Next at s = 2 plays step 3, while Next at s = 3 gives 0 and jumps, as there is no build
        // to play for state 0.
        to = s >= n ? 0 : s + 1;
        move = to == s + 1 ? play(to) : jump(0);
      } else {
        to = s == 0 ? n : s - 1;
        move = jump(to);
      }
      said = Said{step_line(w, to), false};
      break;
    }
    case Kind::RemoveStep: {
      const auto p = step_id(command.id);
      // An unknown id leaves said empty, and with that the preview is not moved either.
      if (!p) break;
      remove_step(props, w, command.id);
      said = Said{"Removed step " + std::to_string(*p), false};
      // Shows the state before the removed step; for step 1 that is state 0.
      move = jump(*p - 1);
      break;
    }
    case Kind::InsertStepAfter:
    case Kind::DuplicateStep: {
      const auto p = step_id(command.id);
      if (!p) break;
      // Inserting after p leaves the numbers up to p unchanged, so p + 1 is the new step's number
      // even though w is now out of date.
      const auto made = wt::insert_step(props, element, *p, wt::VersionRef::inherit());
      if (!made) {
        said = Said{made.error(), true};
        break;
      }
      if (command.kind == Kind::DuplicateStep) {
        // Copies the properties of the original step onto the new one, which until then just
        // inherits its code.
        props.copy_target(wt::target(element, command.id), wt::target(element, *made));
        said = Said{"Step " + std::to_string(*p + 1) + " is a copy of step " + std::to_string(*p), false};
      } else {
        said = Said{"Added step " + std::to_string(*p + 1), false};
      }
      move = jump(*p + 1);
      break;
    }
    case Kind::PreviewStep: {
      const auto p = step_id(command.id);
      if (!p) break;
      said = Said{step_line(w, *p), false};
      move = play(*p);
      break;
    }
    case Kind::StepTrigger: {
      const auto p = step_id(command.id);
      if (!p) break;
      const auto at = wt::target(element, command.id);
      std::string how = "on a click";
      // A click is the default and is stored as no value; the other triggers are stored by their
      // id.
      if (command.trigger == wt::Trigger::Click) {
        (void)props.set(at, "trigger", std::nullopt);
      } else {
        (void)props.set(at, "trigger", PropValue::text(std::string(wt::id(command.trigger))));
        how = command.trigger == wt::Trigger::WithPrevious ? "with the build before" : "after the build before";
      }
      said = Said{"Step " + std::to_string(*p) + " plays " + how, false};
      break;
    }
    case Kind::StepDuration: {
      const auto p = step_id(command.id);
      if (!p) break;
      const auto at = wt::target(element, command.id);
      // Zero means no duration of its own, so the key is removed rather than set to 0.
      if (command.duration_ms == 0) {
        (void)props.set(at, "duration", std::nullopt);
        said = Said{"Step " + std::to_string(*p) + " takes the motion\u2019s own time", false};
      } else {
        // The command carries milliseconds and the property seconds: 1500 is stored as 1.5.
        const double seconds = command.duration_ms / 1000.0;
        (void)props.set(at, "duration", PropValue::number(seconds));
        said = Said{"Step " + std::to_string(*p) + " takes " + common::format_f64(seconds) + " s", false};
      }
      break;
    }
    case Kind::Edit: {
      // The largest size_t stands for "the state on screen"; any other index is cut to the number
      // of steps.
      const std::uint64_t to =
          command.index == std::numeric_limits<std::size_t>::max() ? s : std::min<std::uint64_t>(command.index, n);
      edit_mode = element;
      said = Said{"Editing " + step_line(w, to) + " \u00b7 Done or esc to leave", false};
      // State 0 has no build that could play, so it is jumped to.
      move = to > 0 ? play(to) : jump(0);
      break;
    }
    case Kind::Done:
      edit_mode = std::optional<std::uint64_t>{};
      done = true;
      said = Said{"Step editing done", false};
      break;
    case Kind::RemoveMark: {
      const auto* mark = find_mark(w, command.id);
      if (!mark) break;
      const std::string kind = lower(wt::title(mark->kind));
      props.remove_item(Owner::element(element), Collection::CodeMarks, command.id);
      said = Said{"Removed the " + kind, false};
      break;
    }
    case Kind::Reanchor: {
      const auto* mark = find_mark(w, command.id);
      if (!mark) break;
      // Replaces the mark's own place; an arrow's destination under "to" stays as it is.
      wt::set_mark_anchor(props, element, command.id, "at", anchor());
      said = Said{"The " + lower(wt::title(mark->kind)) + " is on " + curly(e), false};
      break;
    }
    case Kind::Lifetime: {
      const auto* mark = find_mark(w, command.id);
      if (!mark) break;
      const std::string kind = lower(wt::title(mark->kind));
      wt::set_mark_states(props, w, command.id, command.index, command.second);
      // The message reports the lifetime as it reads back after the edit, not the numbers that
      // were asked for, so the mark is looked up again.
      const auto fresh = wt::of(props, element, target->text);
      const auto* now = find_mark(fresh, command.id);
      auto [from, until] = now ? fresh.mark_states(*now) : std::pair<std::uint64_t, std::uint64_t>{1, 0};
      // For a mark that lasts to the end, states_line receives n + 1, which sets it apart from one
      // that merely stops at step n.
      if (now && now->until.kind == wt::Until::End) until = n + 1;
      said = Said{"The " + kind + " shows " + states_line(from, until, n), false};
      move = jump(s);
      break;
    }
    case Kind::ArrowStyle: {
      const auto* mark = find_mark(w, command.id);
      if (!mark || mark->kind != wt::MarkKind::Arrow) break;
      // The cycle runs elbow, curve, straight, elbow. An empty style counts as elbow, and for that
      // reason elbow is written by removing the key.
      const std::string next = mark->style == "elbow" || mark->style.empty() ? "curve"
                               : mark->style == "curve"                      ? "straight"
                                                                             : "elbow";
      (void)props.set(wt::mark_target(element, command.id), "style",
                      next == "elbow" ? std::nullopt : std::optional(PropValue::text(next)));
      said = Said{"The arrow is " + next, false};
      move = jump(s);
      break;
    }
    case Kind::SelectMark: {
      const auto* mark = find_mark(w, command.id);
      if (!mark) break;
      selected_mark = std::pair{element, command.id};
      std::string on;
      if (mark->at) on = " on " + curly(mark->at->short_excerpt());
      said = Said{"Selected the " + lower(wt::title(mark->kind)) + on, false};
      break;
    }
    case Kind::Repair: {
      const auto* mark = find_mark(w, command.id);
      if (!mark) break;
      std::vector<std::string> found;
      // Both ends of an arrow are tried separately. If the start is lost while the destination
      // still resolves, the start alone is replaced.
      for (const auto& [prefix, held] : {std::pair<std::string_view, const std::optional<wt::Anchor>*>{"at", &mark->at},
                                         std::pair<std::string_view, const std::optional<wt::Anchor>*>{"to", &mark->to}}) {
        if (!*held) continue;
        const auto version = w.anchor_version(**held);
        if (w.resolve(**held, version)) continue;
        // The search runs in the text of the version the anchor was made for, not in the code on
        // screen.
        if (const auto fixed = wt::repair(w.text_of(version), **held)) {
          wt::set_mark_anchor(props, element, command.id, prefix, *fixed);
          found.push_back(fixed->short_excerpt());
        }
      }
      if (found.empty()) {
        said = Said{"Nothing in the code is close to " + curly(mark->at ? mark->at->short_excerpt() : std::string()) +
                        ": select its code and choose Move to Selection",
                    true};
        break;
      }
      std::string joined;
      for (std::size_t i = 0; i < found.size(); ++i) joined += (i > 0 ? "\u201d and \u201c" : "") + found[i];
      said = Said{"The " + lower(wt::title(mark->kind)) + " is on " + curly(joined) + " again", false};
      break;
    }
    case Kind::EditLabel: {
      const auto* mark = find_mark(w, command.id);
      if (!mark || mark->kind != wt::MarkKind::Label) break;
      label = std::pair{element, command.id};
      said = Said{"Type the label\u2019s text \u00b7 Enter keeps it, Escape leaves it as it was", false};
      break;
    }
    case Kind::ExpandSelection: break;
  }

  if (!was_open) props.end_group();
  // Commands that merely move, select or change a mode leave the revision alone, so the session is
  // not told of an edit.
  if (props.revision() != revision) session.props_edited();

  if (connect) session.code_connect = *connect;
  if (label) session.code_label = label;
  // Comes after the assignment above so that leaving step editing also closes an open label.
  if (done) session.code_label.reset();
  if (replace_wanted) session.code_replace = std::pair{element, std::optional<std::string>{}};
  if (selected_mark) {
    session.code_selected_mark = selected_mark;
    session.code_mark_reveal = true;
  }
  if (edit_mode) session.code_editing = *edit_mode;
  if (playback) {
    // Done turns the builds off and resets the playback. Otherwise the preview moves if there is a
    // sentence; after a failed edit move is still Stay, so the preview keeps its place.
    if (done) {
      playback->builds_enabled = false;
      playback->reset();
    } else if (said) {
      move_preview(session, *playback, *target, move);
    }
  }
  return said;
}

}  // namespace tessarine::code_steps
