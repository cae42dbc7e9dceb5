// code_walkthrough: read, label, edit on scratch copies, preview on the stage.
#include "tessarine/agent/workspace/walkthrough.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tessarine/agent/workspace.hpp"
#include "tessarine/agent/workspace/content.hpp"
#include "tessarine/agent/workspace/view.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/state.hpp"
#include "tools.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/walkthrough/model.hpp"
#include "tsr_model/walkthrough/read.hpp"

namespace tessarine::agent::workspace::walkthrough {

using nlohmann::json;
namespace wt = tsr_model::walkthrough;
using tsr_app_commands::walkthrough::CodeCommand;
using Kind = CodeCommand::Kind;

namespace {

// Shared by the preview command that goes to a state and the optional "state" argument of an edit.
// Both allow 0 up to the number of steps.
constexpr const char* kOutside = "This state is outside the walkthrough";
// Shared by selecting a mark and pointing to one.
constexpr const char* kUnknownMark = "Unknown walkthrough mark";

// The mark kinds whose text set_label may change. Other kinds are refused there, even when the
// mark exists.
bool carries_text(wt::MarkKind kind) {
  return kind == wt::MarkKind::Label || kind == wt::MarkKind::Badge || kind == wt::MarkKind::Inline;
}

// The result points into walk.marks, so it is valid only while that walkthrough lives and its
// marks aren't changed. Null means no mark has this ID.
const wt::Mark* find_mark(const wt::Walkthrough& walk, std::uint64_t id) {
  const auto at = std::ranges::find_if(walk.marks, [&](const wt::Mark& m) { return m.id == id; });
  return at == walk.marks.end() ? nullptr : &*at;
}

// States are numbered from 1 for the first step. Three steps give states 1 to 3, and 0 is left for
// the state ahead of the first step. The item_id values are what set_label and the mark commands
// expect back.
json read(std::uint64_t element, const wt::Walkthrough& walk) {
  json steps = json::array();
  for (std::size_t i = 0; i < walk.steps.size(); ++i)
    steps.push_back({{"item_id", walk.steps[i].id}, {"state", i + 1}});
  json marks = json::array();
  for (const auto& mark : walk.marks) {
    const auto [first, last] = walk.mark_states(mark);
    // A mark without an anchor reports null, which a caller can tell apart from an empty excerpt.
    marks.push_back({{"anchor", mark.at ? json(mark.at->excerpt) : json(nullptr)},
                     {"first_state", first},
                     {"item_id", mark.id},
                     {"kind", std::string(wt::id(mark.kind))},
                     {"last_state", last},
                     {"text", mark.text}});
  }
  return json{{"element_id", element}, {"marks", std::move(marks)}, {"steps", std::move(steps)},
              {"text", walk.text}};
}

}  // namespace

// Turns the result of code_steps::apply into an answer or an error. Nothing at all means no step
// or mark matched. A pair whose flag is true carries an error text, and otherwise the text is the
// answer.
std::expected<std::string, std::string> status(const std::optional<std::pair<std::string, bool>>& said) {
  if (!said) return std::unexpected("The walkthrough command has no matching step or mark");
  if (said->second) return std::unexpected(said->first);
  return said->first;
}

// Takes one of four routes: read answers straight away, set_label writes one property, preview
// commands go to the live view, and edits run on copies whose properties are committed at the end.
// A failure before that commit leaves the document as it was.
std::expected<std::string, std::string> run(const json& arguments, state::Studio& studio,
                                            tsr_blocks::Editor& editor, view::View* view) {
  auto& session = studio.session();
  const auto element_id = id(arguments, "element_id");
  if (!element_id) return std::unexpected(element_id.error());
  const auto found = session.deck.element(*element_id);
  if (!found || found->second->kind.tag != tsr_model::deck::ElementKind::Code)
    return std::unexpected("Choose a code element ID");
  const auto* element = found->second;
  // The range must hold at least one block, because its start is used below as the code block's
  // index in the editor.
  if (element->blocks.start >= element->blocks.end) return std::unexpected("The code block is empty");
  const auto slide_index = static_cast<std::size_t>(found->first - session.deck.slides.data());
  const std::size_t code_block = element->blocks.start;
  // The element's first lines entry is passed on as the code. An element without lines is read as
  // empty code.
  const std::string code = element->lines.empty() ? std::string() : element->lines.front();
  const wt::Walkthrough walk = wt::of(session.props, *element_id, code);
  // The number of steps is also the highest state, so the range checks below refuse only values
  // above it.
  const std::uint64_t steps = walk.steps.size();

  const auto action = required_text(arguments, "action");
  if (!action) return std::unexpected(action.error());
  if (*action == "read") return write(read(*element_id, walk));
  if (*action == "set_label") {
    const auto item = id(arguments, "item_id");
    if (!item) return std::unexpected(item.error());
    const auto* mark = find_mark(walk, *item);
    // An unknown ID and a mark that can't carry text give the same error.
    if (!mark || !carries_text(mark->kind)) return std::unexpected("Unknown text mark");
    const auto text = required_text(arguments, "text");
    if (!text) return std::unexpected(text.error());
    // required_text only makes sure that a string is there. Its content is judged here, before
    // anything is written.
    if (auto valid = content::validate_text(*text); !valid) return std::unexpected(valid.error());
    (void)session.props.grouped([&](tsr_model::props::Props& store) {
      (void)store.set(wt::mark_target(*element_id, *item), "text", tsr_model::props::PropValue::text(*text));
    });
    // The write above goes straight to the live properties, so the session has to be told about it
    // here.
    session.props_edited();
    return write(json{{"item_id", *item}, {"text", *text}});
  }
  // Only now is the action decoded as a walkthrough command. "read" and "set_label" are handled
  // above and never reach this point.
  const auto command = CodeCommand::decode(*action);
  if (!command) return std::unexpected("Unknown walkthrough action");

  if (!command->edits()) {
    // Checks the index or ID a preview command carries before the live stage is touched. Moving to
    // the next or previous state carries neither, so there is nothing to check.
    switch (command->kind) {
      case Kind::GoToState:
        if (command->index > steps) return std::unexpected(kOutside);
        break;
      case Kind::PreviewStep:
        if (!walk.step_index(command->id)) return std::unexpected("Unknown walkthrough step");
        break;
      case Kind::SelectMark:
        if (!find_mark(walk, command->id)) return std::unexpected(kUnknownMark);
        break;
      case Kind::NextState:
      case Kind::PrevState: break;
      default: return std::unexpected("Use a walkthrough edit or preview action");
    }
    // Tested after the arguments, so a wrong state or mark is reported as such even when there is
    // no live stage.
    if (!view) return std::unexpected("The live stage is unavailable");
    return view->walkthrough(slide_index, *element_id, *command, studio, editor);
  }

  if (command->kind == Kind::PointTo && !find_mark(walk, command->id))
    return std::unexpected(kUnknownMark);

  // The edit runs in a separate studio made from a copy of the properties. Whatever goes wrong
  // from here on, the user's properties, selection and current slide aren't affected.
  auto scratch = state::Studio::create(session.props.scratch());
  if (!scratch) return std::unexpected(scratch.error());
  // The copy needs its deck derived from the editor's text before a slide and an element can be
  // chosen in it.
  scratch->rederive(editor);
  (*scratch)->current = slide_index;
  const std::uint64_t selected[] = {*element_id};
  scratch->select(selected);

  const auto state = optional_id(arguments, "state");
  if (!state) return std::unexpected(state.error());
  // The command acts at the state the caller names. With 3 steps, 0 to 3 are accepted and 4 is
  // refused.
  if (*state) {
    if (**state > steps) return std::unexpected(kOutside);
    (*scratch)->code_view = std::pair{*element_id, **state};
  }

  // Cursor moves happen on a copy of the editor, so the user's caret stays where it is. The copy
  // is dropped at the end, as only properties are committed.
  auto blocks = editor.scratch();
  const auto select = [&](const content::Range& range) {
    (void)blocks.move_cursor(range.first.block, range.first.offset, false);
    (void)blocks.move_cursor(range.second.block, range.second.offset, true);
  };
  // Commands that need a selection must name a text range in the code block. For the others the
  // caret simply goes to the block's start.
  if (command->needs_selection()) {
    const auto range = content::text_range(arguments, blocks, code_block);
    if (!range) return std::unexpected(range.error());
    select(*range);
  } else {
    (void)blocks.move_cursor(code_block, 0, false);
  }
  // The replacement is optional. If it is missing or isn't a string, code_replace keeps the value
  // it has.
  if (command->kind == Kind::ReplaceEarlier) {
    if (const json& replacement = member(arguments, "replacement"); replacement.is_string()) {
      const std::string text = replacement.get<std::string>();
      if (auto valid = content::validate_text(text); !valid) return std::unexpected(valid.error());
      (*scratch)->code_replace = std::pair{*element_id, std::optional<std::string>(text)};
    }
  }

  std::expected<std::string, std::string> answer;
  if (command->kind == Kind::Connect) {
    const auto destination = required_text(arguments, "destination_text");
    if (!destination) return std::unexpected(destination.error());
    // The destination is looked up before the first apply, so text that can't be found ends the
    // call before any part of the connection is made.
    const auto target = content::exact_range(blocks, code_block, *destination);
    if (!target) return std::unexpected(target.error());
    // Connecting takes two rounds of the same command: the first with the source text selected,
    // the second with the destination. The second runs only if the first succeeded, and its answer
    // is the one returned.
    answer = status(code_steps::apply(scratch->session(), blocks, nullptr, *command));
    if (answer) {
      select(*target);
      answer = status(code_steps::apply(scratch->session(), blocks, nullptr, *command));
    }
  } else {
    answer = status(code_steps::apply(scratch->session(), blocks, nullptr, *command));
  }
  // Returning here drops both copies, so a half-made edit never reaches the document.
  if (!answer) return answer;
  // The revision is compared across the commit. If the edit changed no property, the session isn't
  // marked as edited and its preview stays.
  const std::uint64_t before = session.props.revision();
  (void)session.props.commit_scratch((*scratch)->props);
  if (session.props.revision() != before) {
    session.props_edited();
    session.clear_preview();
  }
  return answer;
}

}  // namespace tessarine::agent::workspace::walkthrough
