// The workspace's entry, its guards, argument readers and agent history.
#include "tessarine/agent/workspace.hpp"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "tessarine/agent/workspace/keyframes.hpp"
#include "tessarine/agent/workspace/view.hpp"
#include "tessarine/agent/workspace/walkthrough.hpp"
#include "tessarine/inspector/design.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tools.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace tessarine::agent::workspace {

using nlohmann::json;

namespace {

// Lives as long as the program, so member can return a reference to it when there is nothing to
// point at.
const json kNull;

// The string test has to come first, because get_ref throws when the value has another type.
bool is_undo_or_redo(const json& action) {
  return action.is_string() && (action.get_ref<const std::string&>() == "undo" ||
                                action.get_ref<const std::string&>() == "redo");
}

// Gives an empty string when the action is missing or isn't text, which then equals no known
// action.
std::string action_text(const json& arguments) {
  const json& action = member(arguments, "action");
  return action.is_string() ? action.get<std::string>() : std::string();
}

}  // namespace

// Looks up a key without throwing. Arguments that aren't an object, a missing key and an explicit
// null all give null. The reference points into arguments, so it must not outlive them.
const json& member(const json& arguments, std::string_view key) {
  if (!arguments.is_object()) return kNull;
  const auto found = arguments.find(key);
  return found == arguments.end() ? kNull : *found;
}

// Pairs the text revision with the property revision. A change to either makes two values differ,
// which is how check_edit and the history notice edits made in between.
Rev rev(const state::Studio& studio, const tsr_blocks::Editor& editor) {
  return {editor.revision(), studio->props.revision()};
}

void close_typing_step(tsr_blocks::Editor& editor) { editor.end_undo_group(); }

// The gate before a document change. It tests access, then whether the deck is still the one the
// agent read, then whether a gesture is in progress. Nothing is altered until all three pass.
std::expected<void, std::string> check_edit(state::Studio& studio, tsr_blocks::Editor& editor,
                                            Rev expected) {
  // A document without sync has no access rule to check.
  if (studio.sync && !studio.sync->may_edit()) {
    return std::unexpected("You need editing access to change this shared document.");
  }
  if (rev(studio, editor) != expected) {
    return std::unexpected(
        "The deck changed while the agent was working. Read the new state before editing.");
  }
  // An open group belongs to a gesture that is still running. An edit made now would become part
  // of that gesture's undo step.
  if (studio->props.group_is_open()) {
    return std::unexpected("Finish the current editing gesture before applying a tool edit");
  }
  // Ends the user's current typing step, so that the tool's edit gets an undo step of its own.
  // Done last, so a refused edit doesn't split the typing.
  close_typing_step(editor);
  return {};
}

// Decides whether a call goes through check_edit and is recorded afterwards. A changing action
// left out here would run without the access and revision checks and would be missing from the
// undo history.
bool mutates(std::string_view name, const json& arguments) {
  if (name == "edit_text" || name == "set_text_link" || name == "write_slide" ||
      name == "write_svg" || name == "edit_design") {
    return true;
  }
  const json& action = member(arguments, "action");
  const std::string text = action.is_string() ? action.get<std::string>() : std::string();
  // Counts as a change unless the action is one of the three that only read or copy. A missing or
  // unknown action is therefore checked as an edit, and so are "undo" and "redo".
  if (name == "edit_content") {
    return !(action.is_string() &&
             (text == "read_assets" || text == "copy" || text == "copy_style"));
  }
  // Of the view actions only the guide ones write to the document's properties. Selecting and
  // previewing need no edit check.
  if (name == "control_view") return text == "set_guides" || text == "clear_guides";
  // As with edit_content, anything but a clear "read" is treated as a change.
  if (name == "edit_keyframes") return !(action.is_string() && text == "read");
  if (name == "code_walkthrough") return walkthrough_edits(arguments);
  return false;
}

// --- Readers

std::expected<std::string, std::string> required_text(const json& arguments, std::string_view key) {
  // Tests only that the value is a string. An empty one is accepted, so callers that need content
  // must check it themselves.
  const json& value = member(arguments, key);
  if (!value.is_string()) return std::unexpected("Missing " + std::string(key));
  return value.get<std::string>();
}

// Accepts an ID as a JSON number or as decimal text, since both forms occur: status writes layer
// IDs as text and slide IDs as numbers.
std::optional<std::uint64_t> parse_id(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Reached for signed values only. A negative one is refused, because the cast would turn -1 into
  // the largest ID.
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  // One leading plus is allowed, so "+7" reads as 7. A lone "+" leaves an empty text and is
  // refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Spaces, signs, decimal points and exponents are all refused. "7.0" is not an ID.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Catches values too large for 64 bits: 18446744073709551615 is read, and one more is an error
  // instead of wrapping to 0.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::expected<std::uint64_t, std::string> id(const json& arguments, std::string_view key) {
  const auto read = parse_id(member(arguments, key));
  if (!read) return std::unexpected("Supply a valid " + std::string(key));
  return *read;
}

// Separates not given from given but wrong. A missing or null key is a success with an empty
// optional, while a malformed value is an error and isn't quietly ignored.
std::expected<std::optional<std::uint64_t>, std::string> optional_id(const json& arguments,
                                                                     std::string_view key) {
  if (member(arguments, key).is_null()) return std::optional<std::uint64_t>();
  auto read = id(arguments, key);
  if (!read) return std::unexpected(read.error());
  return std::optional<std::uint64_t>(*read);
}

// Resolves the slide through Target, so the deck ID and the slide key are judged together against
// the current session.
std::expected<tsr_model::deck::Slide, std::string> slide_id(const json& arguments,
                                                            std::string_view key,
                                                            std::uint64_t deck,
                                                            const state::Studio& studio,
                                                            const tsr_blocks::Editor& editor) {
  const auto read = id(arguments, key);
  if (!read) return std::unexpected(read.error());
  return Target{deck, *read}.slide_in(studio.session(), editor);
}

// Accepts one line of plain text. The trimmed copy is used only for the tests, and the text is
// returned with its outer spaces. Exactly 4096 bytes pass. Blank text, a lone "---", line breaks
// and the object replacement character are refused.
std::expected<std::string, std::string> line(std::string_view text) {
  const std::string_view trimmed = trim(text);
  const bool refused = text.size() > 4096 || trimmed.empty() || trimmed == "---" ||
                       text.find('\n') != std::string_view::npos ||
                       text.find('\r') != std::string_view::npos ||
                       text.find(kObjectReplacement) != std::string_view::npos;
  if (refused) return std::unexpected("Use plain text between 1 and 4096 bytes");
  return std::string(text);
}

std::string clip_receipt_text(std::string_view text) { return clip_bytes(text, 512); }

// Finds the first image embed in the block whose path ends in ".svg", matched in lower case only.
// An unknown block and a block without such an image give the same error.
std::expected<std::string, std::string> svg_path(const tsr_blocks::Editor& editor,
                                                 std::uint64_t block) {
  for (const auto& b : editor.blocks()) {
    if (b.id != block) continue;
    for (const auto& embed : b.embeds) {
      const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value);
      // get_if gives null for embeds of another kind, so these are passed over.
      if (image && image->path.ends_with(".svg")) return image->path;
    }
    break;
  }
  return std::unexpected("That block has no embedded SVG");
}

// --- History

namespace history {

// Takes the three readings that tell an edit's extent: the editor's top undo entry, both revisions
// and the number of undoable property steps. One mark before and one after an edit are enough for
// record to describe it.
Mark Mark::capture(const state::Studio& studio, const tsr_blocks::Editor& editor) {
  Mark mark;
  mark.undo_top = editor.undo_top();
  mark.revision = rev(studio, editor);
  mark.props_history = studio->props.history_len().first;
  return mark;
}

// Turns the marks around an edit into one undo step. If the property history went from 5 to 7 and
// the editor has a new top entry, the step covers that entry and both property steps.
void History::record(const Mark& before, const Mark& after) {
  if (before.revision == after.revision) return;
  // A gap between the last known revision and this edit's start means something else changed the
  // document. The older tool steps no longer sit on top of the history, so they are dropped.
  if (!last || *last != before.revision) undo.clear();
  // A new edit ends the chance to redo what was undone before it.
  redo.clear();
  last = after.revision;
  // A new top entry shows that the edit changed text. The step keeps that entry, so apply can
  // later make sure it undoes this one and no other.
  if (after.undo_top && (!before.undo_top || *before.undo_top != *after.undo_top)) {
    undo.push_back(Step{true, *after.undo_top, before.props_history, after.props_history});
  } else if (before.props_history < after.props_history) {
    undo.push_back(Step{false, 0, before.props_history, after.props_history});
  } else {
    // The document changed, but neither history grew. There is no step to go back by, and older
    // ones can't be reached past this change, so the list is emptied.
    undo.clear();
  }
}

// Undoes or redoes one tool edit across both histories. It acts only if the document is exactly as
// the last tool step left it, then moves the step to the opposite list. When refused, it changes
// nothing.
std::expected<std::string, std::string> History::apply(state::Studio& studio,
                                                       tsr_blocks::Editor& editor, bool undo_step) {
  auto& source = undo_step ? undo : redo;
  auto& target = undo_step ? redo : undo;
  if (source.empty()) {
    return std::unexpected(undo_step ? "There is no tool edit to undo"
                                     : "There is no tool edit to redo");
  }
  // Copied, because the entry is removed from its list before it is added to the other.
  const Step step = source.back();
  auto& props = studio->props;
  const auto [props_len, props_redo] = props.history_len();
  const auto top = undo_step ? editor.undo_top() : editor.redo_top();
  // All conditions must hold: same revisions, same editor entry on top, and the property history
  // at the expected length. For a step from 5 to 7, undo needs length 7, while redo needs length 5
  // and at least 2 steps left to redo. Otherwise the user's own edits could be undone instead.
  const bool allowed = last == rev(studio, editor) &&
                       (!step.editor_step || (top && *top == step.editor_top)) &&
                       props_len == (undo_step ? step.props_after : step.props_before) &&
                       (undo_step || props_redo >= step.props_after - step.props_before);
  if (!allowed) return std::unexpected(kHistoryChanged);
  if (undo_step) {
    if (step.editor_step) editor.undo();
    while (props.history_len().first > step.props_before) {
      // Leaves the loop if the store can't go back further, as the length would then stop
      // shrinking and the loop would never end.
      if (!props.undo()) break;
    }
  } else {
    if (step.editor_step) editor.redo();
    while (props.history_len().first < step.props_after) {
      if (!props.redo()) break;
    }
  }
  // A text change makes the derived deck stale, so it is rebuilt before the session is told.
  if (step.editor_step) {
    studio.rederive(editor);
    studio->text_edited();
  }
  if (step.props_before != step.props_after) {
    studio->props_edited();
    studio->clear_preview();
  }
  // Undoing changes the revisions as well. Storing the new ones lets the next undo or redo pass
  // the test above.
  last = rev(studio, editor);
  source.pop_back();
  target.push_back(step);
  return std::string(undo_step ? "Undid the last tool edit" : "Redid the tool edit");
}

}  // namespace history

// --- Entry

void Tools::record_edit(const history::Mark& before, state::Studio& studio,
                        tsr_blocks::Editor& editor) {
  history.record(before, history::Mark::capture(studio, editor));
}

// Runs one tool call from raw arguments to result: parse, check the deck, check the edit, resolve
// the slide, execute, then record. Undo and redo leave this path early, as they must not be
// recorded as new edits.
Outcome Tools::run(const tsr_cloud_client::cloud::ToolCall& call, Target target, Rev expected,
                   state::Studio& studio, tsr_blocks::Editor& editor, Context& context) {
  const std::string& name = call.function.name;
  // Exceptions are turned off, so malformed JSON arrives as a discarded value and becomes an
  // ordinary error.
  const json arguments = json::parse(call.function.arguments, nullptr, false);
  if (arguments.is_discarded()) return std::unexpected("Invalid tool arguments");
  const bool changes = mutates(name, arguments);
  // The target was taken for a particular session. If another deck is open by now, the call must
  // not touch it.
  if (target.session != studio->id.value)
    return std::unexpected(std::string(tsr_agent::tools::kOtherDeck));

  const bool history_call = name == "edit_content" && is_undo_or_redo(member(arguments, "action"));
  const bool redo = history_call && action_text(arguments) == "redo";
  // In a synced document undo goes through the sync layer instead of the local history, which
  // isn't filled there. The current revision is passed as the expected one, so check_edit tests
  // only access and open gestures.
  if (history_call && studio.sync) {
    if (auto checked = check_edit(studio, editor, rev(studio, editor)); !checked) {
      return std::unexpected(checked.error());
    }
    const auto applied = sync::undo_agent(studio, editor, redo, 1);
    if (applied && !*applied) return std::unexpected(applied->error().display());
    // An empty result and a false one both mean that there was nothing to undo or redo.
    const bool done = applied && **applied;
    const char* sentence =
        redo ? (done ? "Redid the last agent change" : "There is no agent change to redo")
             : (done ? "Undid the last agent change" : "There is no agent change to undo");
    return ToolResult{Text{sentence}};
  }
  if (changes) {
    if (auto checked = check_edit(studio, editor, expected); !checked)
      return std::unexpected(checked.error());
  }
  // Tools read the derived deck, so it is rebuilt first if the text has moved on since it was last
  // derived.
  if (studio->derived_revision != editor.revision()) studio.rederive(editor);
  // A slide_id in the arguments takes precedence over the slide the target was captured on.
  std::uint64_t slide = target.slide;
  if (!member(arguments, "slide_id").is_null()) {
    const auto read = id(arguments, "slide_id");
    if (!read) return std::unexpected("Supply a valid slide_id");
    slide = *read;
  }
  if (history_call) {
    auto applied = history.apply(studio, editor, !redo);
    if (!applied) return std::unexpected(applied.error());
    return ToolResult{Text{std::move(*applied)}};
  }
  // Taken after check_edit has closed the typing step, so the user's typing isn't counted as part
  // of the tool's edit.
  const auto before = history::Mark::capture(studio, editor);
  Outcome out = execute(name, arguments, target.session, slide, studio, editor, context);
  // Only a successful change is followed up. The deck is derived again before the mark is taken,
  // and text_edited is called only if the text revision moved, as property edits are reported by
  // the tools themselves.
  if (changes && out) {
    if (studio->derived_revision != editor.revision()) studio.rederive(editor);
    if (editor.revision() != before.editor_revision()) studio->text_edited();
    // Local history is kept only without sync, to match the undo route chosen above.
    if (!studio.sync) record_edit(before, studio, editor);
  }
  return out;
}

// Runs a single call with a Tools of its own and no picked files. Its history and clipboard end
// with the call, so a later call can't undo or paste what this one did.
Outcome run(const tsr_cloud_client::cloud::ToolCall& call, Target target, Rev expected,
            state::Studio& studio, tsr_blocks::Editor& editor, engine::Engine* engine) {
  Tools tools;
  PickedFiles picked;
  Context context{&picked, engine};
  return tools.run(call, target, expected, studio, editor, context);
}

// Chooses the tool by name. The slide passed in is already resolved, and the edit checks are
// already done, so callers should come through run.
Outcome Tools::execute(std::string_view name, const json& arguments, std::uint64_t deck,
                       std::uint64_t slide, state::Studio& studio, tsr_blocks::Editor& editor,
                       Context& context) {
  // Adapts the many tools that answer with plain text or an error to the common Outcome type.
  const auto text = [](std::expected<std::string, std::string> out) -> Outcome {
    if (!out) return std::unexpected(out.error());
    return ToolResult{Text{std::move(*out)}};
  };
  if (name == "read_slides") {
    // Tests the argument itself, not the resolved slide, which always has a value. Without
    // slide_id the caller gets the outline of the deck.
    if (member(arguments, "slide_id").is_null()) return ToolResult{Text{outline(studio, editor)}};
    return text(read_slide(deck, slide, studio, editor));
  }
  if (name == "edit_text") return text(edit_text(arguments, studio, editor));
  if (name == "set_text_link") return text(set_text_link(arguments, studio, editor));
  if (name == "write_slide") return text(write_slide(arguments, deck, slide, studio, editor));
  if (name == "read_svg") return text(read_svg(arguments, studio, editor));
  if (name == "write_svg") return text(write_svg(arguments, deck, slide, studio, editor));
  // Returns only a request that names the deck and slide. No picture is made here.
  if (name == "render_slide") return ToolResult{Render{deck, slide}};
  if (name == "generate_art") return generate_art(arguments, deck, slide, studio, editor);
  if (name == "edit_content") {
    // Static, so the reference bound to it stays valid when the context holds no picked files.
    static const PickedFiles kNone;
    auto answer = content::run(arguments, Target{deck, slide}, studio, editor, clipboard,
                               context.picked ? *context.picked : kNone);
    if (!answer) return std::unexpected(answer.error());
    // The content tool may need files from the user first. It then returns a question, which is
    // passed on as a Pick instead of a text answer.
    if (const auto* ask = std::get_if<platform::Ask>(&answer->value))
      return ToolResult{Pick{0, *ask}};
    return ToolResult{Text{std::get<std::string>(std::move(answer->value))}};
  }
  if (name == "control_view") {
    if (!context.view) return std::unexpected("The live view is unavailable");
    return text(context.view->run(arguments, studio, editor));
  }
  if (name == "inspect_design" || name == "edit_design") {
    auto answer = inspector::design::run(name, arguments, studio, editor, context.engine, context.picked);
    if (!answer) return std::unexpected(answer.error());
    // As above, but the design tool supplies its own index for the pick.
    if (const auto* pick = std::get_if<inspector::design::PickRequest>(&*answer))
      return ToolResult{Pick{pick->index, pick->ask}};
    return ToolResult{Text{std::get<std::string>(std::move(*answer))}};
  }
  if (name == "edit_keyframes") return text(keyframes::run(arguments, Target{deck, slide}, studio, editor));
  // The view may be null here. Reading and editing a walkthrough still work then, and only the
  // preview commands are refused.
  if (name == "code_walkthrough") return text(walkthrough::run(arguments, studio, editor, context.view));
  return std::unexpected("That tool is unavailable");
}

}  // namespace tessarine::agent::workspace
