// control_view: the status of the window, selection, stage aids, guides,
// the editor preview and a running presentation.
#include "tessarine/agent/workspace/view.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "ecs/ecs.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tessarine/agent/workspace/content.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tools.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"

namespace tessarine::agent::workspace::view {

using nlohmann::json;
using tsr_app_commands::command::Command;
namespace arrange = tsr_model::arrange;
namespace groups = tsr_model::groups;

namespace {

// The refusal given when commands_ is null: by run for anything beyond the five actions it lists,
// and by walkthrough for every command.
constexpr const char* kNotActive =
    "The live view is unavailable: the document's window is not the active one";

// Names run accepts once its earlier guards have passed. Apart from the presentation actions,
// which present handles, a name added here also needs its own branch in run. Without one it passes
// the check, changes nothing and gets the plain status as its answer, just as "status" does.
constexpr std::string_view kActions[] = {"status",
                                         "select",
                                         "set_view",
                                         "set_guides",
                                         "clear_guides",
                                         "preview_play",
                                         "preview_stop",
                                         "preview_next",
                                         "preview_previous",
                                         "preview_step",
                                         "preview_build",
                                         "preview_video",
                                         "preview_transition",
                                         "preview_next_transition",
                                         "keyframe_view",
                                         "present",
                                         "present_stop",
                                         "present_next",
                                         "present_previous",
                                         "present_jump"};

// A linear, case-sensitive match against a short literal list, with no allocation.
bool one_of(std::string_view action, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, action) != names.end();
}

// Gives nullopt for a missing key, a null and any value that isn't a JSON boolean, so the string
// "true" counts as not supplied. Callers use that to leave a setting alone, or supply a default
// through value_or.
std::optional<bool> boolean(const json& arguments, std::string_view key) {
  const json& value = member(arguments, key);
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

// A stored float written in its own shortest form (960, 0.5), not widened.
json number(float value) {
  // Room enough for the shortest form of any float, so the fallback below is not the normal path.
  char text[32];
  // Without a precision argument, to_chars writes the fewest digits that read back as the same
  // float: 0.1f becomes 0.1. Widening it to double first would give 0.10000000149011612.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return json(static_cast<double>(value));
  // Parsing the text back lets JSON choose the number type, so 960 becomes an integer and 0.5 a
  // floating value. The false argument turns parse exceptions off.
  return json::parse(std::string_view(text, static_cast<std::size_t>(end - text)), nullptr, false);
}

// Keeps the order in which arrange::guides yields the positions. An axis without guides gives an
// empty array, not null.
json positions(const tsr_model::props::Props& props, arrange::Axis axis) {
  json out = json::array();
  for (const float p : arrange::guides(props, axis)) out.push_back(number(p));
  return out;
}

// Stops at the largest 32-bit value. Plain unsigned addition would wrap to 0 there and lose every
// pending request.
void saturating_add(std::uint32_t& count) {
  if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
}

}  // namespace

// Brings the playback's build steps in line with the current slide. The preview actions call this
// before they advance, jump or count, since steps left from another slide or an older edit would
// give wrong positions. With no current slide the playback is left as it is.
void refresh_steps(preview::Playback& playback, const state::Studio& studio) {
  const auto& session = studio.session();
  if (const auto* slide = session.current_slide())
    playback.refresh_builds(session.id, *slide, session.render_props());
}

// Separates three good outcomes for one axis. An empty optional means the caller didn't mention
// the axis, so its guides stay. An engaged but empty vector removes every guide on it. A filled
// vector replaces them. The outer expected carries the error text.
std::expected<std::optional<std::vector<float>>, std::string> coordinates(const json& arguments,
                                                                          std::string_view key,
                                                                          bool clear, float limit) {
  // Clearing comes before the argument is looked at, so whatever the caller sent under this key is
  // ignored, even if it is malformed.
  if (clear) return std::optional<std::vector<float>>(std::vector<float>());
  const json& value = member(arguments, key);
  // A missing key and an explicit null look the same here, because member returns null for both.
  if (value.is_null()) return std::optional<std::vector<float>>();
  if (!value.is_array()) return std::unexpected("Supply an array for " + std::string(key));
  std::vector<float> out;
  for (const auto& entry : value) {
    // The type test must come first, since get<double> throws on a string or other non-number.
    // Both ends are allowed: with a limit of 1920, the values 0 and 1920 pass and 1920.5 is
    // refused. One bad entry rejects the whole array.
    const bool in_range =
        entry.is_number() && entry.get<double>() >= 0 && entry.get<double>() <= limit;
    if (!in_range) {
      // The limit itself is printed into the message, so the wording follows the axis: run passes
      // 1920 for vertical guides and 1080 for horizontal ones.
      char text[16];
      const auto end = std::to_chars(text, text + sizeof text, limit).ptr;
      return std::unexpected(std::string(key) + " guide positions must be between 0 and " +
                             std::string(text, end) + " slide pixels");
    }
    // Rounding to float can't carry a checked value past the limit, because the limit is itself a
    // float.
    out.push_back(static_cast<float>(entry.get<double>()));
  }
  return std::optional<std::vector<float>>(std::move(out));
}

// Builds one JSON object from the session, the chrome, the playback and the two optional live
// parts. It changes nothing, and run also uses it as the answer after an action, so a caller sees
// the state its own action left behind.
std::string View::status(const state::Studio& studio) const {
  const auto& session = studio.session();
  json layers = json::array();
  // Layer IDs go out as decimal text. select reads layer_ids through parse_id, which takes such
  // text, so this list can be sent back unchanged.
  for (const auto node : session.selected_nodes()) layers.push_back(std::to_string(node));
  // Stays null when no presentation is attached, which tells a caller apart from one that is
  // running at step 0.
  json presentation = nullptr;
  if (presenting_) {
    const auto [step, steps] = presenting_->builds();
    presentation = {{"recording", presenting_->recording.has_value()},
                    {"slide_number", presenting_->slide_number(presenting_->position)},
                    {"step", step},
                    {"steps", steps}};
  }
  // Null here means there is no keyframe view at all. A view that exists but is closed gives an
  // object with enabled set to false.
  json timeline = nullptr;
  if (keyframes_) {
    timeline = {{"enabled", keyframes_->open},
                {"frame", keyframes_->frame()},
                {"playing", keyframes_->playing}};
  }
  // May be null. The object below then reports slide_id 0.
  const auto* slide = session.current_slide();
  return write({{"guides", chrome_.guides},
                {"horizontal", positions(session.props, arrange::Axis::Horizontal)},
                {"keyframes", std::move(timeline)},
                {"layer_ids", std::move(layers)},
                {"presentation", std::move(presentation)},
                {"preview",
                 {{"playing", playback_.playing},
                  {"show_builds", playback_.builds_enabled},
                  {"step", playback_.clock.step},
                  {"steps", playback_.steps.size()}}},
                {"rulers", chrome_.rulers},
                {"slide_id", slide ? slide->key : 0},
                {"snap", chrome_.snap},
                {"vertical", positions(session.props, arrange::Axis::Vertical)}});
}

// Handles one control_view call. The guards run from broad to narrow: action present, live window
// needed, presentation running, action known. Then a single branch does the work. Presentation
// actions return their own short receipt, while the others fall through to a fresh status. A
// branch that fails returns its error at once.
std::expected<std::string, std::string> View::run(const json& arguments, state::Studio& studio,
                                                  tsr_blocks::Editor& editor) {
  const json& action_value = member(arguments, "action");
  if (!action_value.is_string()) return std::unexpected("Missing action");
  const std::string action = action_value.get<std::string>();
  // These five actions work on the document, selection and chrome, so they also run on a view
  // built by kept, which has no command buffer. The test comes before the lookup in kActions, so
  // on such a view a misspelt action gets this message too.
  if (!commands_ &&
      !one_of(action, {"status", "select", "set_view", "set_guides", "clear_guides"})) {
    return std::unexpected(kNotActive);
  }
  // Worked out once because it is used twice: to let these actions past the next guard, and to
  // route them to present.
  const bool presentation_action = one_of(
      action, {"present", "present_stop", "present_next", "present_previous", "present_jump"});
  // While a presentation is attached, only its own controls and "status" get through. This also
  // stops "select" and the guide actions, not just the preview ones.
  if (presenting_ && !presentation_action && action != "status") {
    return std::unexpected("End the presentation before using the editor preview");
  }
  if (std::ranges::find(kActions, std::string_view(action)) == std::end(kActions)) {
    return std::unexpected("Unknown view action");
  }
  // From here on the action is an editor action. present relies on commands_ being set, which the
  // first guard has already ensured for these names.
  if (presentation_action) return present(action, arguments, studio);
  auto& session = studio.session();
  if (action == "select") {
    // A successful select returns an empty string. It is dropped here, and the caller gets the
    // full status at the end instead.
    auto selected = select(arguments, studio, editor);
    if (!selected) return selected;
  } else if (action == "set_view") {
    // Each switch moves only if its key holds a boolean, so a call with just {"snap": false}
    // leaves rulers and guides as they were.
    if (const auto on = boolean(arguments, "rulers")) chrome_.rulers = *on;
    if (const auto on = boolean(arguments, "guides")) chrome_.guides = *on;
    if (const auto on = boolean(arguments, "snap")) chrome_.snap = *on;
  } else if (action == "set_guides" || action == "clear_guides") {
    const bool clear = action == "clear_guides";
    // Both axes are read and checked before either is written. A bad horizontal value therefore
    // can't leave the vertical guides already changed.
    const auto vertical = coordinates(arguments, "vertical", clear, 1920);
    if (!vertical) return std::unexpected(vertical.error());
    const auto horizontal = coordinates(arguments, "horizontal", clear, 1080);
    if (!horizontal) return std::unexpected(horizontal.error());
    auto& props = session.props;
    // Remembered so that the edit notice further down is sent only if the guides really changed.
    const std::uint64_t before = props.revision();
    (void)props.grouped([&](tsr_model::props::Props& store) {
      // The single star tests the inner optional, which is whether the axis was supplied. An empty
      // vector from clear_guides passes that test and removes the guides. Writing both axes inside
      // grouped keeps them together as one property edit.
      if (*vertical) (void)arrange::set_guides(store, arrange::Axis::Vertical, **vertical);
      if (*horizontal) (void)arrange::set_guides(store, arrange::Axis::Horizontal, **horizontal);
    });
    // Setting guides that leaves the revision alone doesn't count as an edit of the session.
    if (props.revision() != before) session.props_edited();
  } else if (action == "preview_play") {
    refresh_steps(playback_, studio);
    // The transition plays unless the caller sends with_transition as false. A missing or
    // non-boolean value counts as true.
    preview::play_slide(studio, playback_, boolean(arguments, "with_transition").value_or(true));
  } else if (action == "preview_stop") {
    // Stopping takes two calls, since resetting the playback and stopping a running transition are
    // separate operations.
    playback_.reset();
    playback_.stop_transition();
  } else if (action == "preview_next" || action == "preview_previous") {
    refresh_steps(playback_, studio);
    // Stepping needs the builds shown on the stage, so the switch is turned on even if the user
    // had it off. It stays on afterwards.
    playback_.builds_enabled = true;
    if (action == "preview_next") {
      preview::advance(playback_);
    } else {
      preview::step_back(playback_);
    }
  } else if (action == "preview_step") {
    const auto step = id(arguments, "step");
    if (!step) return std::unexpected(step.error());
    refresh_steps(playback_, studio);
    playback_.builds_enabled = true;
    // A step beyond the end is clamped, not refused: with 4 steps, a request for 9 lands on 4. The
    // comparison is made in 64 bits before the cast, as narrowing first would turn 4294967297 into
    // step 1.
    const auto last = static_cast<std::uint64_t>(playback_.steps.size());
    preview::jump_to_step(playback_, static_cast<std::uint32_t>(std::min(*step, last)));
  } else if (action == "preview_build") {
    const auto element = id(arguments, "element_id");
    if (!element) return std::unexpected(element.error());
    // The element has to be found by the session's slide lookup before its build can be previewed,
    // because the steps are refreshed for the current slide only.
    if (!session.slide_element(*element))
      return std::unexpected("Select the element's slide first");
    const auto phase = required_text(arguments, "phase");
    if (!phase) return std::unexpected(phase.error());
    using tsr_model::anim::Phase;
    // Stays empty for any word other than the three below, which is how an unknown phase is
    // caught. The match is case-sensitive.
    std::optional<Phase> chosen;
    if (*phase == "in") chosen = Phase::In;
    if (*phase == "emphasis") chosen = Phase::Emphasis;
    if (*phase == "out") chosen = Phase::Out;
    if (!chosen) return std::unexpected("Use in, emphasis or out for the build phase");
    refresh_steps(playback_, studio);
    playback_.preview_build(*element, *chosen);
  } else if (action == "preview_video") {
    refresh_steps(playback_, studio);
    // Only the flag is raised here, after the steps are brought up to date.
    playback_.video = true;
  } else if (action == "preview_transition") {
    refresh_steps(playback_, studio);
    // Starts the transition at the current slide and keeps the playback's present spatial_view
    // setting.
    preview::start_transition_at(studio, playback_, session.current, playback_.spatial_view);
  } else if (action == "preview_next_transition") {
    refresh_steps(playback_, studio);
    preview::preview_next_transition(studio, playback_);
  } else if (action == "keyframe_view") {
    if (!keyframes_) return std::unexpected("The keyframe view is unavailable");
    // The frame is read and range-checked before the view is bound or its mode changed, so a bad
    // number leaves the timeline untouched.
    const auto frame = optional_id(arguments, "frame");
    if (!frame) return std::unexpected(frame.error());
    // The ID reader accepts 64-bit values, but a frame must fit in 32 bits. 4294967295 is the
    // highest one accepted.
    if (*frame && **frame > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected("Frame is too large");
    namespace kc = tessarine::keyframes::commands;
    using Command = kc::KeyframeCommand;
    // Binding to the studio's slide comes before the commands, so that they act on that slide's
    // timeline. Within this branch Command means the keyframe command, not the application one
    // used by present.
    tessarine::keyframes::bind_slide(*keyframes_, studio);
    if (const auto on = boolean(arguments, "enabled"))
      kc::run(Command(Command::SetMode{*on}), *keyframes_, studio);
    // The order is mode, then frame, then play or pause. One call can therefore open the view,
    // jump to frame 30 and start playing from there. Playing first would start at the old frame.
    if (*frame)
      kc::run(Command(Command::GoTo{static_cast<double>(**frame)}), *keyframes_, studio);
    // Without a boolean under "playing", the timeline goes on playing or stays paused as before.
    if (const auto play = boolean(arguments, "playing")) {
      if (*play) {
        kc::run(Command(Command::Play{}), *keyframes_, studio);
      } else {
        kc::run(Command(Command::Pause{}), *keyframes_, studio);
      }
    }
  }
  return status(studio);
}

// Selects a slide, and on it either a block of text, a list of layers or nothing more. IDs and
// ranges are checked before the first visible change, so nearly all errors leave the selection as
// it was. The exception is a refusal by select_layer_rows, which comes after the slide has been
// selected. Success is an empty string.
std::expected<std::string, std::string> View::select(const json& arguments, state::Studio& studio,
                                                     tsr_blocks::Editor& editor) {
  auto& session = studio.session();
  const auto slide_key = id(arguments, "slide_id");
  if (!slide_key) return std::unexpected(slide_key.error());
  const auto* slide = session.deck.slide_by_key(*slide_key);
  if (!slide) return std::unexpected("Unknown slide ID");
  // slide points into the deck's slide vector, so the pointer difference is its index.
  const auto index = static_cast<std::size_t>(slide - session.deck.slides.data());
  // Empty means no layer list was given. An engaged but empty list is a real choice: the slide
  // with no layers selected.
  std::optional<std::vector<std::uint64_t>> layers;
  // Only an array counts as a list. Any other type under this key is treated as if it were
  // missing.
  if (const json& list = member(arguments, "layer_ids"); list.is_array()) {
    layers.emplace();
    for (const auto& entry : list) {
      const auto read = parse_id(entry);
      // One unreadable entry rejects the whole list, so a partial selection is never made.
      if (!read) return std::unexpected("Invalid layer ID");
      layers->push_back(*read);
    }
    // The group tree is built from the members of this slide, so a group that belongs to another
    // slide isn't among its nodes.
    const auto members = slide->group_member_ids(session.props);
    const groups::Tree tree(session.props, members);
    const auto nodes = tree.nodes(std::nullopt);
    // A node must appear in the slide's tree, and must also be either a group or an element that
    // is on the slide. The second test rejects a node that the tree lists but the slide no longer
    // holds as an element.
    const auto on_slide = [&](std::uint64_t node) {
      if (std::ranges::find(nodes, node) == nodes.end()) return false;
      return groups::is_group(node) ||
             std::ranges::any_of(slide->elements,
                                 [&](const tsr_model::deck::Element& e) { return e.id == node; });
    };
    // Exactly 128 layers are accepted. An empty list passes as well, since all_of is true for an
    // empty range.
    if (layers->size() > 128 || !std::ranges::all_of(*layers, on_slide)) {
      return std::unexpected("Choose up to 128 layer IDs on the slide");
    }
  }
  const auto block = optional_id(arguments, "block_id");
  if (!block) return std::unexpected(block.error());
  // The block route ends in its own return, because it places the text cursor and gives the
  // keyboard to the editor. The layer route below does neither.
  if (*block) {
    if (layers) return std::unexpected("Choose either block_id or layer_ids");
    const auto at = content::block_index(editor, **block);
    if (!at) return std::unexpected(at.error());
    // The slide's blocks form a range of indexes into the editor, so the block ID has to be turned
    // into an index before this test.
    if (!slide->blocks.contains(*at)) return std::unexpected("The block is on another slide");
    // With no text range given, both ends are the start of the block, which leaves a bare caret
    // there.
    content::Range range{{*at, 0}, {*at, 0}};
    // Any one of the three keys is enough to ask for a range. text_range then decides whether the
    // combination makes sense.
    const bool ranged = !member(arguments, "text").is_null() ||
                        !member(arguments, "start_byte").is_null() ||
                        !member(arguments, "end_byte").is_null();
    if (ranged) {
      auto read = content::text_range(arguments, editor, *at);
      if (!read) return std::unexpected(read.error());
      range = *read;
    }
    // The slide is selected before the cursor moves, so that the caret set below is the one that
    // remains. The first move places the anchor, and the second, with true, extends the selection
    // to the end of the range.
    preview::select_slide(studio, playback_, editor, static_cast<std::int64_t>(index), false);
    (void)editor.move_cursor(range.first.block, range.first.offset, false);
    (void)editor.move_cursor(range.second.block, range.second.offset, true);
    // Finds the element that holds the caret, so that the stage selection matches the text
    // selection. Both the slide and the element index are checked against the deck before use.
    const auto located = session.locate_caret(range.first.block, false);
    std::vector<std::uint64_t> ids;
    if (located.element && located.slide < session.deck.slides.size()) {
      const auto& elements = session.deck.slides[located.slide].elements;
      if (*located.element < elements.size()) ids.push_back(elements[*located.element].id);
    }
    // If no element was found, ids is empty and this selects no element.
    studio.select(ids);
    // The inspector turns from the slide to the selected element, and typing goes to the text
    // editor.
    session.inspector_slide = false;
    session.editor_focus = true;
    return std::string();
  }
  preview::select_slide(studio, playback_, editor, static_cast<std::int64_t>(index), false);
  if (!layers) {
    (void)studio.select_slide(editor, index);
    session.inspector_slide = true;
    return std::string();
  }
  if (!studio.select_layer_rows(editor, *layers))
    return std::unexpected("Could not select these layers");
  // An empty layer list leaves only the slide selected, so the inspector shows the slide, as it
  // does when no list is given.
  if (layers->empty()) session.inspector_slide = true;
  return std::string();
}

// Requests changes to a presentation without carrying them out. Starting puts a command in the
// buffer, and the other actions set fields on the running presentation. The receipts therefore say
// "requested", and a status read straight afterwards may still show the old position.
std::expected<std::string, std::string> View::present(std::string_view action,
                                                      const json& arguments,
                                                      state::Studio& studio) {
  auto& session = studio.session();
  if (action == "present") {
    // A recording is refused here too, since the test only asks whether a presentation is
    // attached.
    if (presenting_) return std::unexpected("A presentation is already running");
    const auto slide = optional_id(arguments, "slide_id");
    if (!slide) return std::unexpected(slide.error());
    std::uint64_t key = 0;
    // The two ways of naming the first slide exclude each other. Without either, the show starts
    // at the slide that Target::capture takes from the session.
    if (boolean(arguments, "from_start").value_or(false)) {
      if (*slide) return std::unexpected("Choose slide_id or from_start");
      if (session.deck.slides.empty()) return std::unexpected("No slides in the deck");
      key = session.deck.slides.front().key;
    } else {
      key = slide->value_or(Target::capture(session).slide);
    }
    // Checks the key from whichever source it came, so the captured slide is tested as well as one
    // sent by the caller.
    if (!session.deck.slide_by_key(key)) return std::unexpected("Unknown slide ID");
    commands_->push_back(Command::PlayWindowed(session.id, key));
    return write({{"presentation_start_requested", true}, {"slide_id", key}});
  }
  // A recording can't be stopped or moved from here, although status does report it.
  if (!presenting_ || presenting_->recording)
    return std::unexpected("There is no live presentation");
  if (action == "present_stop") {
    presenting_->ended = true;
  } else if (action == "present_next") {
    // Requests are counted, so two quick calls for the next step add up to two moves instead of
    // merging into one.
    saturating_add(presenting_->forward_pending);
  } else if (action == "present_previous") {
    saturating_add(presenting_->back_pending);
  } else {
    const auto key = id(arguments, "slide_id");
    if (!key) return std::unexpected(key.error());
    const auto* slide = session.deck.slide_by_key(*key);
    // The jump needs a cue of the presentation, not a slide index. An unknown slide and a slide
    // that has no cue both end up as nullopt and share one error.
    const auto cue = slide ? presenting_->cue_for_slide(
                                 static_cast<std::size_t>(slide - session.deck.slides.data()))
                           : std::nullopt;
    if (!cue) return std::unexpected("This slide is outside the presentation");
    presenting_->pending_jump = *cue;
  }
  return write({{"requested", action}});
}

// Runs a code walkthrough command on the live stage. walkthrough::run comes here only for commands
// that don't edit. The order matters: go to the slide, select the code element, refresh the steps
// for that slide, then apply the command to that selection.
std::expected<std::string, std::string> View::walkthrough(
    std::size_t slide, std::uint64_t element,
    const tsr_app_commands::walkthrough::CodeCommand& command, state::Studio& studio,
    tsr_blocks::Editor& editor) {
  if (!commands_) return std::unexpected(kNotActive);
  if (presenting_) return std::unexpected("End the presentation before previewing a walkthrough");
  auto& session = studio.session();
  // Skipped when the slide is already current, so a preview there isn't disturbed by selecting it
  // again.
  if (slide != session.current)
    preview::select_slide(studio, playback_, editor, static_cast<std::int64_t>(slide), false);
  const std::uint64_t ids[] = {element};
  (void)studio.select_elements_in_editor(editor, ids);
  refresh_steps(playback_, studio);
  // The playback is passed along, unlike in the scratch edits of walkthrough::run, because here
  // the command has to show on the stage.
  const auto said = code_steps::apply(session, editor, &playback_, command);
  if (!said) return std::unexpected("The walkthrough command has no matching step or mark");
  // The second member marks the text as a failure message, not as an answer.
  if (said->second) return std::unexpected(said->first);
  return said->first;
}

// Refuses a world without the chrome or the playback and names the missing one. view dereferences
// both without a test, so this check has to come first. The presentation and the keyframe view may
// be absent.
std::expected<LiveView, std::string> LiveView::fetch(ecs::World& world) {
  if (!world.get_resource<layout::Chrome>()) return std::unexpected("chrome");
  if (!world.get_resource<preview::Playback>()) return std::unexpected("playback");
  return LiveView(world);
}

View LiveView::view(Commands& buffer) {
  auto& chrome = world_->resource_mut<layout::Chrome>()->get();
  auto& playback = world_->resource_mut<preview::Playback>()->get();
  // Looked up on every call, since a presentation can start or end between calls. A null pointer
  // is what run and status read as "not presenting".
  engine::Presenting* presenting = nullptr;
  if (auto live = world_->resource_mut<engine::Presenting>()) presenting = &live->get();
  tessarine::keyframes::KeyframeView* timeline = nullptr;
  if (auto live = world_->resource_mut<tessarine::keyframes::KeyframeView>()) timeline = &live->get();
  // The view is handed the address of the buffer, so the buffer must outlive it. Commands gathered
  // there reach the world only through send.
  return View(chrome, playback, presenting, timeline, &buffer);
}

// Moves the gathered commands into the world as messages, in the order they were requested.
// Clearing afterwards lets the buffer be used again without sending anything twice.
void LiveView::send(Commands& buffer) {
  for (auto& command : buffer) (void)world_->write_message(std::move(command));
  buffer.clear();
}

// Builds a view for a document without the active window. The null buffer limits run to status,
// selection, view switches and guides. The null presentation means one running elsewhere doesn't
// block them.
View kept(layout::Chrome& chrome, preview::Playback& playback, tessarine::keyframes::KeyframeView* keyframes) {
  return View(chrome, playback, nullptr, keyframes, nullptr);
}

}  // namespace tessarine::agent::workspace::view
