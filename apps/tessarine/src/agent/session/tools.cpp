/*
 * Runs the tool calls of an agent against the open document and gets each answer back to whoever
 * asked. execute_tool checks what others changed since the agent last looked, then refuses the
 * call, runs it, or parks the session in a waiting phase for a file or an artwork approval;
 * complete_pick continues a call that waited for a file. Plain answers end in finish_tool_content,
 * which replies to a waiting MCP caller or adds to the history and sends the next turn. The run's
 * seen_revision and seen_version record how much of the deck the agent knows. Tool runs sit
 * between two set_context calls, so the journals can tell the agent's edits from the user's.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "tessarine/agent/scripting.hpp"
#include "tessarine/agent/session.hpp"
#include "internal.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/journal.hpp"
#include "tsr_model/deck.hpp"

namespace tessarine::agent::session {

namespace {

using nlohmann::json;
using tsr_cloud_client::cloud::ToolCall;

constexpr std::uint8_t kAgentFlag = 1;
constexpr std::string_view kBenchmarkPick = "The benchmark cancelled the file picker. No changes applied.";
constexpr std::string_view kBenchmarkArt = "The benchmark declined the artwork request. No artwork was generated.";
// Caps on one change report, so a large edit by others does not flood the agent's context. What
// lies beyond them is left out without a note.
constexpr std::size_t kFeedBlocks = 8, kFeedTargets = 16, kFeedAuthors = 8;
// A successful call to one of these brings the agent up to date, even if others had moved the deck
// before it.
constexpr std::array<std::string_view, 5> kReadingTools{"read_svg", "read_slides", "read_script", "list_scripts",
                                                        "inspect_design"};

// Quoting keeps document text on one line and apart from the report's own words: a line break
// comes out as \n inside the quotes. The text must be valid UTF-8, as dump throws otherwise.
std::string json_quoted(std::string_view text) { return json(std::string(text)).dump(); }

std::string contributors(sync::Sync* shared, const std::set<tsr_sync::ChangeAuthor>& authors) {
  std::string out;
  std::size_t taken = 0;
  for (const auto& author : authors) {
    if (taken == kFeedAuthors) break;
    // Counted before the label is looked up, so an author without a label uses up a place. If two
    // of the first eight have none, six names are listed even when more authors follow.
    ++taken;
    if (shared == nullptr) continue;
    const std::string label = shared->author_label(author);
    if (label.empty()) continue;
    if (!out.empty()) out += ", ";
    out += json_quoted(label);
  }
  return out;
}

// Turns a change summary into the text the agent reads: structure first, then blocks with their
// new text, then property keys. Names and document text are quoted as data.
std::string feed(const tsr_sync::ChangeSummary& summary, state::Studio& studio, const tsr_blocks::Editor& editor) {
  sync::Sync* shared = studio.sync.get();
  std::string out = "Meanwhile (document data):";
  if (summary.structure_changed)
    out += "\nThe block order or document structure changed. Contributors: " + contributors(shared, summary.authors);
  const tsr_model::deck::Deck deck = tsr_model::deck::derive(editor.blocks());
  std::size_t blocks = 0;
  for (const auto& [id, text] : summary.blocks) {
    // The counter is compared before it is raised, so exactly eight blocks get through and the
    // ninth ends the loop.
    if (blocks++ == kFeedBlocks) break;
    std::string slide;
    const auto& all = editor.blocks();
    const auto at = std::ranges::find_if(all, [&](const auto& b) { return b.id == id; });
    // A block that is no longer in the editor is still reported, without a slide. Slides count
    // from zero inside, so index 0 is written as slide 1.
    if (at != all.end()) {
      slide = " on slide " + std::to_string(deck.locate(static_cast<std::size_t>(at - all.begin())).slide + 1);
    }
    const auto authors = summary.block_authors.find(id);
    out += "\nBlock " + std::to_string(id) + slide + " (" +
           (authors == summary.block_authors.end() ? std::string() : contributors(shared, authors->second)) +
           "): " + json_quoted(text);
  }
  std::size_t targets = 0;
  for (const std::string& key : summary.keys) {
    if (targets++ == kFeedTargets) break;
    const auto authors = summary.key_authors.find(key);
    out += "\nProperties at " + json_quoted(key) + " changed (" +
           (authors == summary.key_authors.end() ? std::string() : contributors(shared, authors->second)) + ").";
  }
  return out;
}

// Accepts a block id as a number or as text, since a model may send either. 12, "12" and "+12" all
// give 12; -3, 1.5, "12a", an empty string and a number too large for 64 bits give nothing.
std::optional<std::uint64_t> block_argument(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    return v < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(v));
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  // from_chars does not accept a leading plus, so one is removed first.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t out = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be used up; without the end test, "12a" would pass as 12.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// Whether the call only touches what others did not change.
bool untouched(const ToolCall& call, const std::optional<tsr_sync::ChangeSummary>& summary) {
  // With exceptions turned off, malformed arguments give a discarded value, and the call then
  // counts as touching changed content.
  const json arguments = json::parse(call.function.arguments, nullptr, false);
  if (arguments.is_discarded() || !arguments.is_object()) return false;
  if (call.function.name == "edit_content") {
    const auto action = arguments.find("action");
    return action != arguments.end() && action->is_string() && (*action == "undo" || *action == "redo");
  }
  if (call.function.name != "edit_text") return false;
  if (summary && summary->structure_changed) return false;
  const auto block = arguments.find("block_id");
  if (block == arguments.end()) return false;
  const auto id = block_argument(*block);
  // Without a summary any readable block id passes. With one, the block must not be among those
  // that others changed.
  return id && (!summary || !summary->blocks.contains(*id));
}

// The edits of one call are the agent's, under one number.
void set_context(state::Studio& studio, tsr_blocks::Editor& editor, std::optional<std::uint64_t> sequence) {
  // With a number, the edits that follow are marked as the agent's; without one, the marking is
  // cleared. Text and property journals get the same values, so both halves of one call share a
  // sequence. Each call with a number needs one without it afterwards, or the user's next edits
  // would count as the agent's.
  const std::optional<std::uint64_t> origin =
      sequence ? std::optional<std::uint64_t>(tsr_blocks::journal::kOriginCommand) : std::nullopt;
  const std::uint8_t flag = sequence ? kAgentFlag : 0;
  editor.set_journal_context(flag, origin, sequence.value_or(0));
  studio.session().props.set_journal_context(flag, origin, sequence.value_or(0));
}

// A `generate_art` call waits in review for the user; only an approval
// sends anything to the cloud.
void request_art(const workspace::Artwork& art, ToolCall call, const workspace::ToolDescription& description,
                 State& state, Session& s, Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                 const tsr_agent::Preferences& preferences) {
  s.tool_row(tsr_agent::transcript::kTool, description.title, description.detail, description.mutating);
  static constexpr tsr_agent::Mode kKinds[] = {tsr_agent::Mode::GenerateImage, tsr_agent::Mode::GenerateVideo,
                                               tsr_agent::Mode::GenerateVector, tsr_agent::Mode::GenerateAnimatedVector};
  // Outputs 1 to 4 map to the four kinds in order, and the clamp keeps the index inside the array:
  // 0 becomes an image, 3 a vector, and 9 an animated vector.
  const tsr_agent::Mode mode = kKinds[std::clamp<std::uint8_t>(art.output, 1, 4) - 1];
  // A fresh selection is used so that the composer's own model, effort and output do not leak into
  // artwork the agent asked for.
  Selection wanted;
  wanted.mode = mode;
  const std::optional<Choice> choice = state.choose(preferences, wanted, mode);
  if (!choice || !cloud) return finish_tool_error(s, dispatch, cloud, call, kArtSignIn);
  // The call travels inside the request, so its id is still at hand when the review ends and the
  // agent must be answered.
  s.phase.value = Reviewing{generation(state, {art.deck, art.slide}, art.prompt, mode, *choice, std::nullopt, std::move(call))};
}

std::string unavailable(std::string_view tool) { return std::string(tool) + " is not available in this build"; }

void failed(Session& s, Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
            const ToolCall& call, const workspace::ToolDescription& description, std::string error,
            workspace::Rev current) {
  // Classified before the error text is moved into the row. The user sees the raw text, while the
  // agent gets the classified form as JSON.
  const recovery::Failure failure = recovery::Failure::classify(error);
  if (s.run) s.run->recovery.record(call, current, failure);
  s.tool_row(tsr_agent::transcript::kToolError, description.title, std::move(error), false);
  finish_tool_content(s, dispatch, cloud, tool_text(call.id, failure.json()), true);
}

}  // namespace

// Builds the message with nlohmann, which does the escaping, then reads it back as the value type
// the history stores. If that parse fails, the result is a default value.
json_text::Value tool_text(std::string_view call_id, std::string_view content) {
  json message = json::object();
  message["role"] = "tool";
  message["tool_call_id"] = std::string(call_id);
  message["content"] = std::string(content);
  auto parsed = json_text::parse(json_text::dump(message));
  return parsed ? std::move(*parsed) : json_text::Value{};
}

void finish_tool(Session& s, Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                 const ToolCall& call, std::string_view text) {
  finish_tool_content(s, dispatch, cloud, tool_text(call.id, text), false);
}

void finish_tool_error(Session& s, Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                       const ToolCall& call, std::string_view text) {
  finish_tool_content(s, dispatch, cloud, tool_text(call.id, text), true);
}

// Turns a chat message into MCP content. A string becomes one text item; an array gives its text
// parts and PNG images in order, and other parts are skipped. Without usable content the result is
// empty but keeps its error flag.
mcp::ToolResult mcp_result(const json_text::Value& message, bool is_error) {
  static constexpr std::string_view kPngData = "data:image/png;base64,";
  mcp::ToolResult out;
  out.is_error = is_error;
  const json_text::Value* content = message.is_object() ? message.find("content") : nullptr;
  if (content == nullptr) return out;
  if (content->is_string()) {
    out.content.push_back({mcp::Content::Kind::Text, content->as_string(), {}});
    return out;
  }
  if (!content->is_array()) return out;
  for (const json_text::Value& part : content->items()) {
    if (!part.is_object()) continue;
    if (const json_text::Value* text = part.find("text"); text != nullptr && text->is_string()) {
      out.content.push_back({mcp::Content::Kind::Text, text->as_string(), {}});
      continue;
    }
    const json_text::Value* image = part.find("image_url");
    const json_text::Value* url = image != nullptr && image->is_object() ? image->find("url") : nullptr;
    // Only inline PNG data passes. The prefix is cut off, so "data:image/png;base64,AAAA" is sent
    // on as "AAAA" with its type beside it.
    if (url != nullptr && url->is_string() && url->as_string().starts_with(kPngData))
      out.content.push_back({mcp::Content::Kind::Image, url->as_string().substr(kPngData.size()), "image/png"});
  }
  return out;
}

// The two ways out for an answer. An MCP caller gets it directly and no turn is sent; otherwise it
// joins the history, and the model is asked to go on. Either way the run may be gone or changed
// afterwards, so callers must not use a reference to it later.
void finish_tool_content(Session& s, Dispatch& dispatch, const std::optional<tsr_cloud_client::cloud::Cloud>& cloud,
                         json_text::Value message, bool is_error) {
  if (s.run && s.run->pending_mcp) {
    // Moved out before anything else, because the run that holds it may be destroyed a few lines
    // below.
    PendingMcp pending = std::move(*s.run->pending_mcp);
    s.run->pending_mcp.reset();
    // A caller that has gone is not waited for.
    (void)std::move(pending.reply).send(mcp_result(message, is_error));
    // A stored phase means the call interrupted other work, which now goes on. Without one the run
    // existed for this call alone, so it ends and the session turns idle.
    if (pending.resume) {
      s.phase.value = std::move(*pending.resume);
    } else {
      s.phase = Phase{};
      s.run.reset();
    }
    return;
  }
  // The answer has to be in the history before the turn is sent, or the model would see its call
  // unanswered.
  s.history.push_back(std::move(message));
  send_turn(s, dispatch, cloud);
}

// Runs one call and leaves the session either answered or waiting. The call is taken by value
// because a file pick or an artwork request keeps it beyond this function. Without a run, studio
// or editor it returns and sends no answer.
void execute_tool(ToolCall call, bool scripting, State& state, Session& s, Dispatch& dispatch,
                  const std::optional<tsr_cloud_client::cloud::Cloud>& cloud, const tsr_agent::Preferences& preferences,
                  Tooling& tooling) {
  if (!s.run || tooling.studio == nullptr || tooling.editor == nullptr) return;
  state::Studio& studio = *tooling.studio;
  tsr_blocks::Editor& editor = *tooling.editor;
  Run& run = *s.run;
  // Taken before the tool runs. If it differs from the run's seen_revision, the deck has moved
  // since the agent last looked.
  const workspace::Rev current = workspace::rev(studio, editor);
  if (scripting) {
    const workspace::ToolDescription description =
        agent::scripting::describe(call, run.target.session, run.target.slide, studio, editor);
    std::expected<agent::scripting::Answer, std::string> answer;
    // Set even for calls refused below, so that the single reset after the branches covers each of
    // them.
    set_context(studio, editor, tsr_blocks::journal::next_sequence());
    if (tooling.blocked) {
      answer = std::unexpected("Finish the open sheet before running tools");
    } else if (description.mutating && studio.sync && studio.sync->is_shared() && !studio.sync->can_edit_content()) {
      answer = std::unexpected("You need editing access to apply this tool to the shared document.");
    } else {
      workspace::PickedFiles picked;
      workspace::Context context{&picked, tooling.engine, tooling.view};
      const std::uint64_t current_slide = tsr_agent::tools::Target::capture(studio.session()).slide;
      answer = agent::scripting::run(call, run.target, run.seen_revision, current_slide, studio, editor,
                                     tooling.engine, s.tools, context);
    }
    set_context(studio, editor, std::nullopt);
    if (!answer) {
      failed(s, dispatch, cloud, call, description, std::move(answer.error()), current);
      return;
    }
    // What the agent changed or read it has seen; a deck that others moved
    // stays unseen until the agent reads it.
    const bool reading = std::ranges::find(kReadingTools, call.function.name) != kReadingTools.end();
    if (s.run && (s.run->seen_revision == current || reading)) s.run->seen_revision = workspace::rev(studio, editor);
    // A design result that is not text needs a further step before the agent can be answered: a
    // visual review or the user's approval.
    if (answer->design && !answer->design->text()) {
      if (const auto* render = std::get_if<workspace::Render>(&answer->design->value)) {
        s.tool_row(tsr_agent::transcript::kTool, description.title, description.detail, description.mutating);
        visual::review(*render, s, dispatch, cloud, call, tooling);
        return;
      }
      if (const auto* art = std::get_if<workspace::Artwork>(&answer->design->value)) {
        if (dispatch.trace) return finish_tool(s, dispatch, cloud, call, kBenchmarkArt);
        return request_art(*art, std::move(call), description, state, s, dispatch, cloud, preferences);
      }
      // A file pick ends up here, because scripting has a follow-up step only for renders and
      // artwork.
      failed(s, dispatch, cloud, call, description, unavailable(call.function.name), current);
      return;
    }
    s.tool_row(tsr_agent::transcript::kTool, description.title, description.detail, description.mutating);
    if (!answer->frames.empty()) {
      render_frames(std::move(answer->frames), s, dispatch, call, std::move(answer->text), tooling);
      return;
    }
    finish_tool(s, dispatch, cloud, call, answer->text);
    return;
  }
  const workspace::ToolDescription description =
      workspace::describe(call, run.target.session, run.target.slide, studio, editor);

  std::optional<tsr_sync::ChangeSummary> summary;
  // An empty outer value leaves the summary unset and the call goes on. An error inside ends the
  // call before any edit and before the journal context is set, so there is nothing to reset.
  if (auto checked = sync::changes_since(studio, editor, run.seen_version)) {
    if (!*checked) {
      finish_tool_error(s, dispatch, cloud, call,
                        "The current deck could not be checked before applying a tool: " + checked->error().display());
      return;
    }
    summary = std::move(**checked);
  }
  std::optional<std::string> change_feed;
  if (summary && !summary->is_empty()) change_feed = feed(*summary, studio, editor);
  const bool untouched_target = untouched(call, summary);
  // A call on untouched content is run as if the agent had seen the current deck. It then also
  // passes the seen == current test below, so the run catches up; the change report put before a
  // text answer tells the agent what it missed.
  const workspace::Rev seen = untouched_target ? current : run.seen_revision;
  const bool deck_changed = current != run.seen_revision;

  const auto started = std::chrono::steady_clock::now();
  set_context(studio, editor, tsr_blocks::journal::next_sequence());
  workspace::Outcome outcome;
  if (tooling.blocked) {
    outcome = std::unexpected("Finish the open sheet before running tools");
  } else if (description.mutating && studio.sync && studio.sync->is_shared() && !studio.sync->can_edit_content()) {
    outcome = std::unexpected("You need editing access to apply this tool to the shared document.");
  } else if (description.mutating && deck_changed && change_feed && !untouched_target) {
    // Refused only when the tool edits, the revision moved, there is a change to report and the
    // target is not known to be untouched. The report goes into the error, so the agent knows what
    // to read again. Reading tools pass and so clear the block.
    outcome = std::unexpected(
        "replan_required. The deck changed while the agent was working. Read the affected target before "
        "editing.\n" +
        *change_feed);
  } else {
    workspace::PickedFiles picked;
    workspace::Context context{&picked, tooling.engine, tooling.view};
    outcome = s.tools.run(call, run.target, seen, studio, editor, context);
  }
  set_context(studio, editor, std::nullopt);
  // Traced here because the error text is moved away further down.
  if (dispatch.trace)
    dispatch.trace->tool(call.id, call.function.name,
                         outcome ? std::nullopt : std::optional<std::string>(outcome.error()),
                         std::chrono::steady_clock::now() - started);

  if (s.run && outcome) {
    const bool reading = std::ranges::find(kReadingTools, call.function.name) != kReadingTools.end();
    // Say the agent saw revision A and the deck is still at A: an edit that leads to B makes B
    // seen. If others had moved the deck to B first, a tool that passes neither test leaves A in
    // place, and the next edit is checked against A again.
    if (seen == current || reading) {
      s.run->seen_revision = workspace::rev(studio, editor);
      const auto flushed = sync::changes_since(studio, editor, std::nullopt);
      // The version moves on only if the check above did not fail. Otherwise the old one stays,
      // and the next call compares from there.
      if (!flushed || *flushed) s.run->seen_version = sync::version(studio);
    }
  }

  if (!outcome) {
    failed(s, dispatch, cloud, call, description, std::move(outcome.error()), current);
    return;
  }
  std::visit(
      [&](auto& result) {
        using R = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<R, workspace::Text>) {
          s.tool_row(tsr_agent::transcript::kTool, description.title, description.detail, description.mutating);
          std::string answer = change_feed ? *change_feed + "\n\n" + result.text : result.text;
          const std::string& name = call.function.name;
          // These tools change how a slide looks, so their answer goes through the visual step
          // instead of straight back.
          if (name == "write_svg" || name == "edit_design" || name == "write_slide")
            visual::finish_mutation(s, dispatch, cloud, call, std::move(answer), tooling);
          else
            finish_tool(s, dispatch, cloud, call, answer);
        } else if constexpr (std::is_same_v<R, workspace::Pick>) {
          // A headless run has nobody to pick a file.
          if (dispatch.trace) return finish_tool(s, dispatch, cloud, call, kBenchmarkPick);
          Picking picking;
          picking.call = std::move(call);
          picking.request = result;
          // No answer is sent yet. The phase holds the call and the request until complete_pick is
          // given the chosen file.
          s.phase.value = std::move(picking);
        } else if constexpr (std::is_same_v<R, workspace::Render>) {
          s.tool_row(tsr_agent::transcript::kTool, description.title, description.detail, description.mutating);
          visual::review(result, s, dispatch, cloud, call, tooling);
        } else {
          // The last branch takes whatever is not text, a pick or a render, so a new kind of
          // result would land here as artwork.
          if (dispatch.trace) return finish_tool(s, dispatch, cloud, call, kBenchmarkArt);
          request_art(result, std::move(call), description, state, s, dispatch, cloud, preferences);
        }
      },
      outcome->value);
}

// Takes over the waiting call, including the files chosen so far. An empty picked means the user
// chose none.
void complete_pick(Picking waiting, std::optional<platform::Picked> picked, State& state, Session& s,
                   Dispatch& dispatch, Tooling& tooling) {
  const std::optional<tsr_cloud_client::cloud::Cloud> cloud = state.cloud;
  // Each of these cases is answered as a cancelled pick, so the agent gets a result and is not
  // left waiting.
  if (!picked || tooling.blocked || !s.run || tooling.studio == nullptr || tooling.editor == nullptr) {
    finish_tool_content(s, dispatch, cloud, tool_text(waiting.call.id, kPickCancelled), true);
    return;
  }
  state::Studio& studio = *tooling.studio;
  tsr_blocks::Editor& editor = *tooling.editor;
  // Files are kept by request index and the tool is run again with all of them. For a tool that
  // wants files 0 and 1, the first pass here has file 0 and asks for 1, and the second has both.
  // Picking the same index again replaces the file.
  waiting.picked.insert_or_assign(waiting.request.index, std::move(*picked));
  workspace::Context context{&waiting.picked, tooling.engine, tooling.view};
  set_context(studio, editor, tsr_blocks::journal::next_sequence());
  workspace::Outcome outcome = s.tools.run(waiting.call, s.run->target, s.run->seen_revision, studio, editor, context);
  set_context(studio, editor, std::nullopt);
  // Updated before the outcome is looked at, so it also holds after a failure or when another file
  // is wanted.
  s.run->seen_revision = workspace::rev(studio, editor);
  if (!outcome) {
    finish_tool_error(s, dispatch, cloud, waiting.call, outcome.error());
    return;
  }
  if (const auto* receipt = outcome->text()) {
    // Captured again, so later calls of this run act on the session and slide that are current
    // after the tool ran.
    s.run->target = tsr_agent::tools::Target::capture(studio.session());
    const auto description = workspace::describe(waiting.call, s.run->target.session, s.run->target.slide, studio, editor);
    s.tool_row(tsr_agent::transcript::kTool, description.title, description.detail, description.mutating);
    finish_tool(s, dispatch, cloud, waiting.call, receipt->text);
    return;
  }
  if (const auto* next = std::get_if<workspace::Pick>(&outcome->value)) {
    // The tool wants another file. The same waiting state goes back into the phase with its
    // earlier files, marked as having no dialog open.
    waiting.request = *next;
    waiting.dialog_open = false;
    s.phase.value = std::move(waiting);
    return;
  }
  // A render or artwork result has no follow-up here, so the agent is told with an error.
  finish_tool_error(s, dispatch, cloud, waiting.call, "Unexpected tool result after choosing a file");
}

}  // namespace tessarine::agent::session
