// The agent's motion tools through the workspace: edit_keyframes on a small
// deck, code_walkthrough on a code element, and control_view driving a
// keyframe timeline.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/agent/workspace.hpp"
#include "tessarine/agent/workspace/view.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/stream.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace {

namespace ws = tessarine::agent::workspace;
using nlohmann::json;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

// A deck in a studio without a collaboration state, with the workspace's
// own agent history.
struct MotionDeck {
  // Built from the blocks first, since the constructor body then derives the studio's slides from
  // it.
  tsr_blocks::Editor editor;
  tessarine::state::Studio studio;
  ws::Tools tools;
  ws::PickedFiles picked;
  // Null by default, which makes actions that need the stage answer that it is unavailable. A test
  // points it at a view it owns and keeps alive, and may swap it between calls because call()
  // reads it afresh each time.
  ws::view::View* view = nullptr;

  explicit MotionDeck(std::vector<Block> blocks)
      : editor(tsr_blocks::Editor::create(std::move(blocks))),
        studio(tessarine::state::Studio::create(tsr_model::props::Props()).value()) {
    // The slides come from the editor's blocks here. call() takes its target key from
    // slides().at(0), which throws on an empty deck, so this has to run before the first tool
    // call.
    studio.rederive(editor);
  }
  const std::vector<tsr_model::deck::Slide>& slides() const { return studio->deck.slides; }

  // Replays one tool call with its arguments as JSON text. The target is the first slide in every
  // call, and the revision is taken anew each time, so a call that follows an edit refers to the
  // state that edit left.
  ws::Outcome call(std::string_view name, const json& arguments) {
    const auto call = tsr_cloud_client::cloud::ToolCall::replay("call", std::string(name), arguments.dump());
    ws::Context context{&picked, nullptr, view};
    return tools.run(call, ws::Target{studio->id.value, slides().at(0).key}, ws::rev(studio, editor), studio,
                     editor, context);
  }
  // For calls that should succeed. A refusal is recorded as a non-fatal failure with the tool's
  // message and gives JSON null, so the test runs on.
  json ok(std::string_view name, const json& arguments) {
    const auto out = call(name, arguments);
    if (!out) {
      ADD_FAILURE() << name << " " << arguments.dump() << ": " << out.error();
      return nullptr;
    }
    if (!out->text()) {
      ADD_FAILURE() << name << " answered no text";
      return nullptr;
    }
    // With exceptions off, text that isn't JSON parses to a discarded value. It is then returned
    // as a JSON string, which lets a plain sentence such as the undo reply be compared with a
    // literal.
    const json parsed = json::parse(out->text()->text, nullptr, false);
    return parsed.is_discarded() ? json(out->text()->text) : parsed;
  }
  // The mirror of ok(): an unexpected success fails the test and gives an empty string, so the
  // caller's comparison with a message fails as well.
  std::string error(std::string_view name, const json& arguments) {
    const auto out = call(name, arguments);
    EXPECT_FALSE(out) << name << " " << arguments.dump() << " succeeded";
    return out ? std::string() : out.error();
  }
};

// Two slides: a title and a paragraph, then a title.
std::vector<Block> two_slides() {
  // The "---" paragraph divides the blocks into slides, so "Second" lands on slides()[1]. The
  // tests read element ids from the derived slides, not from the zeros given here.
  return {Block(0, BlockKind::heading(1), "First"), Block(0, BlockKind::Paragraph, "Body text"),
          Block(0, BlockKind::Paragraph, "---"), Block(0, BlockKind::heading(1), "Second")};
}

// The owner form the tool accepts for an element, for example "element-70" for id 70.
std::string element_owner(std::uint64_t id) { return "element-" + std::to_string(id); }

// --- edit_keyframes

TEST(AgentKeyframes, ReadsAndOwnersAreCheckedAgainstTheTargetSlide) {
  MotionDeck d(two_slides());
  EXPECT_EQ(d.ok("edit_keyframes", {{"action", "read"}}), json::parse(R"({"fps":30,"tracks":[]})"));
  const std::uint64_t here = d.slides()[0].elements.at(0).id;
  // This element exists in the deck but not on slide 0, which call() targets, so the refusal below
  // is about the slide and not about an unknown id.
  const std::uint64_t there = d.slides()[1].elements.at(0).id;
  EXPECT_EQ(d.error("edit_keyframes", {{"action", "read"}, {"owner", element_owner(there)}}),
            "The owner is not on the target slide");
  EXPECT_EQ(d.error("edit_keyframes", {{"action", "read"}, {"owner", "layer-3"}}),
            "Use slide-ID or element-ID for the keyframe owner");
  EXPECT_EQ(d.error("edit_keyframes", {}), "Missing action");
  EXPECT_EQ(d.ok("edit_keyframes", {{"action", "read"}, {"owner", element_owner(here)}})["tracks"], json::array());
  // The address is checked even for a valid owner that has no tracks. Without an address the same
  // read succeeds with an empty list.
  EXPECT_EQ(d.error("edit_keyframes", {{"action", "read"}, {"owner", element_owner(here)}, {"address", "x:y"}}),
            "`x:y` is not a track address");
}

TEST(AgentKeyframes, FramesAndKeyValuesAreRead) {
  MotionDeck d(two_slides());
  const std::string owner = element_owner(d.slides()[0].elements.at(0).id);
  const json lane{{"action", "set_key"}, {"owner", owner}, {"address", "opacity"}};
  // Each value breaks the frame rule in its own way: negative, fractional, 2^32 (one more than 32
  // unsigned bits hold), and a number written as a string. All of them get the same message.
  for (const json& frame : {json(-1), json(1.5), json(4294967296ULL), json("3")}) {
    json args = lane;
    args["frame"] = frame;
    args["value"] = 0.5;
    EXPECT_EQ(d.error("edit_keyframes", args), "Supply a non-negative integer frame at 30 fps") << frame;
  }
  json args = lane;
  args["frame"] = 0;
  // A missing value is not the same as null: missing is refused here, while null is stored further
  // down as a key that inherits.
  EXPECT_EQ(d.error("edit_keyframes", args), "Set a key value or use null for inheritance");
  args["value"] = json::array({1});
  EXPECT_EQ(d.error("edit_keyframes", args), "Use a number, color string, switch, text or null for a key value");
  // A string is an acceptable kind of key value, unlike the array above, so this gets past that
  // check and fails on the type of the opacity lane.
  args["value"] = "red";
  EXPECT_EQ(d.error("edit_keyframes", args), "The value does not match the lane's type");
  EXPECT_FALSE(tsr_model::keyframes::has_any(d.studio->props)) << "refusals store nothing";

  // A first key on a bare lane makes the track, a null key inherits.
  args["value"] = 0.25;
  // The short address "opacity" comes back as "p:opacity". Later reads use either form for the
  // same lane.
  const json made = d.ok("edit_keyframes", args);
  EXPECT_EQ(made["address"], "p:opacity");
  EXPECT_EQ(made["owner"], owner);
  ASSERT_TRUE(made["track"].is_object());
  // Frame 30 is one second at 30 fps. The second key joins the existing track, so the reply's
  // track must differ from the one with a single key.
  args["frame"] = 30;
  args["value"] = nullptr;
  const json inherited = d.ok("edit_keyframes", args);
  EXPECT_NE(inherited["track"], made["track"]);
  const json read = d.ok("edit_keyframes", {{"action", "read"}, {"owner", owner}, {"address", "p:opacity"}});
  EXPECT_EQ(read, inherited);
  const json all = d.ok("edit_keyframes", {{"action", "read"}});
  // Two keys on one lane are still one track, and its entry in the full list has the same shape as
  // the reply to set_key.
  ASSERT_EQ(all["tracks"].size(), 1u);
  EXPECT_EQ(all["tracks"][0], inherited);
}

TEST(AgentKeyframes, ActionsNeedATrackThenAKeyAndTheLastKeyTakesTheTrack) {
  MotionDeck d(two_slides());
  const std::string owner = element_owner(d.slides()[0].elements.at(0).id);
  // Shared by the calls below, which copy it and add an action. Frame 12 is where the only key
  // will be.
  const json lane{{"owner", owner}, {"address", "opacity"}, {"frame", 12}};
  json bogus = lane;
  bogus["action"] = "bogus";
  // An unknown action shows the order of the checks, because the first one to fail supplies the
  // message: the lane needs a track, then a key at the frame, and only then is the action's name
  // looked at.
  EXPECT_EQ(d.error("edit_keyframes", bogus), "Create a key before editing this lane");
  EXPECT_EQ(d.error("edit_keyframes", {{"action", "delete_track"}, {"owner", owner}, {"address", "opacity"}}),
            "This lane has no track");
  json key = lane;
  key["action"] = "set_key";
  key["value"] = 0.5;
  (void)d.ok("edit_keyframes", key);
  // The track now exists with its key at 12, so 13 fails on the missing key, and going back to 12
  // reaches the check of the name.
  bogus["frame"] = 13;
  EXPECT_EQ(d.error("edit_keyframes", bogus), "There is no key at this frame");
  bogus["frame"] = 12;
  EXPECT_EQ(d.error("edit_keyframes", bogus), "Unknown keyframe action");
  json sampled = lane;
  sampled["action"] = "add_sampled_key";
  // The opposite condition to the edits above: a sampled key needs a free frame.
  EXPECT_EQ(d.error("edit_keyframes", sampled), "A key already occupies this frame");

  json remove = lane;
  remove["action"] = "delete_key";
  // The key at 12 was the only one, so its track goes too and the reply names the deleted track
  // instead of returning it.
  EXPECT_EQ(d.ok("edit_keyframes", remove), json::parse(R"({"deleted_track":"p:opacity"})"));
  EXPECT_EQ(d.error("edit_keyframes", {{"action", "read"}, {"owner", owner}, {"address", "opacity"}}),
            "This lane has no track");

  // Each edit is one agent step: undo brings the deleted track back.
  const json undone = d.ok("edit_content", {{"action", "undo"}});
  // The undo goes through edit_content, so keyframe edits share the agent history with content
  // edits.
  EXPECT_EQ(undone, "Undid the last tool edit");
  EXPECT_TRUE(d.ok("edit_keyframes", {{"action", "read"}, {"owner", owner}, {"address", "opacity"}}).is_object());
}

// --- code_walkthrough

constexpr std::uint64_t kCodeBlock = 70;

std::vector<Block> code_slide() {
  // The code block has a fixed id because the tests pass it as element_id. In its text "y = x"
  // occurs once but "x" three times, which gives both a unique and an ambiguous match.
  return {Block(10, BlockKind::heading(2), "Code"), Block(kCodeBlock, BlockKind::Code, "x = 1\ny = x\nz = x"),
          Block(0, BlockKind::Paragraph, "---"), Block(20, BlockKind::Paragraph, "Words")};
}

TEST(AgentWalkthrough, ReadEditStatesAndRefusals) {
  MotionDeck d(code_slide());
  std::uint64_t paragraph = 0;
  for (const auto& element : d.slides()[1].elements) paragraph = element.id;
  // An existing element that isn't code and an id that doesn't exist get the same answer.
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", paragraph}, {"action", "read"}}), "Choose a code element ID");
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", 999999}, {"action", "read"}}), "Choose a code element ID");
  const json empty = d.ok("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "read"}});
  EXPECT_EQ(empty["steps"], json::array());
  EXPECT_EQ(empty["marks"], json::array());
  EXPECT_EQ(empty["text"], "x = 1\ny = x\nz = x");

  // Two steps; "state" as the step count edits the final state.
  for (int i = 0; i < 2; ++i) (void)d.ok("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-step:add"}});
  const json two = d.ok("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "read"}});
  ASSERT_EQ(two["steps"].size(), 2u) << two.dump();
  (void)d.ok("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-step:add"}, {"state", 2}});
  // Adding at state 2 was allowed with two steps and made a third. The highest state now is 3, so
  // 4 is the first one refused.
  EXPECT_EQ(d.ok("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "read"}})["steps"].size(), 3u);
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-step:add"}, {"state", 4}}),
            "This state is outside the walkthrough");

  // With neither text nor byte offsets there is no range to mark, so the tool asks for the first
  // offset.
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-mark:highlight"}}),
            "Supply a valid start_byte");
  // A step's id is real but does not name a mark, so code-point has to refuse it.
  const std::uint64_t step = two["steps"][0]["item_id"];
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", kCodeBlock},
                                         {"action", "code-point:" + std::to_string(step)},
                                         {"text", "y"}}),
            "Unknown walkthrough mark");
  // Taken before the refused connect. "y" matches once but the destination "x" matches three
  // times, and the unchanged revision shows that nothing was stored for the half that did match.
  const auto before = d.studio->props.revision();
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", kCodeBlock},
                                         {"action", "code-connect"},
                                         {"text", "y"},
                                         {"destination_text", "x"}}),
            "The match is ambiguous. Include more surrounding text.");
  EXPECT_EQ(d.studio->props.revision(), before) << "nothing changed";
  for (const char* refused : {"code-done", "code-edit"}) {
    EXPECT_EQ(d.error("code_walkthrough", {{"element_id", kCodeBlock}, {"action", refused}}),
              "Use a walkthrough edit or preview action")
        << refused;
  }
  // Step 1 is within the three steps, so the call gets as far as needing a stage, and this deck
  // has no view. Step 9 below is refused for its range even without a view, so the range is
  // checked first.
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-step:1"}}),
            "The live stage is unavailable");
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-step:9"}}),
            "This state is outside the walkthrough");

  // A highlight of exact text, then its mark in the read.
  (void)d.ok("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-mark:highlight"}, {"text", "y = x"}});
  const json marked = d.ok("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "read"}});
  ASSERT_EQ(marked["marks"].size(), 1u) << marked.dump();
  EXPECT_EQ(marked["marks"][0]["kind"], "highlight");
  // The id is that of the highlight just read back, so the mark is found but is not one that takes
  // a label.
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", kCodeBlock},
                                         {"action", "set_label"},
                                         {"item_id", marked["marks"][0]["item_id"]},
                                         {"text", "hi"}}),
            "Unknown text mark");
}

// --- control_view's keyframe timeline

struct TimelineWindow {
  tessarine::layout::Chrome chrome;
  tessarine::preview::Playback playback = tessarine::preview::Playback::fresh();
  tessarine::keyframes::KeyframeView keyframes;
  ws::view::Commands commands;
  // Built from the members above, two of them by pointer, so the struct must not move while the
  // view is in use. Declared last, it is destroyed before them.
  std::optional<ws::view::View> view;
};

TEST(AgentKeyframeView, TheTimelineIsDrivenAndReported) {
  MotionDeck d(two_slides());
  TimelineWindow w;
  w.view.emplace(w.chrome, w.playback, nullptr, &w.keyframes, &w.commands);
  d.view = &*w.view;
  EXPECT_EQ(d.ok("control_view", {{"action", "status"}})["keyframes"],
            json::parse(R"({"enabled":false,"frame":0,"playing":false})"));
  // One call both opens the timeline and moves it to frame 30.
  const json on = d.ok("control_view", {{"action", "keyframe_view"}, {"enabled", true}, {"frame", 30}});
  EXPECT_EQ(on["keyframes"], json::parse(R"({"enabled":true,"frame":30,"playing":false})")) << on.dump();
  // The window's own state has changed by the time the call returns, not just the reply.
  EXPECT_TRUE(w.keyframes.open);
  // The two bad frames get different messages here: 2^32 is too large, while -1 is not a valid
  // frame at all.
  EXPECT_EQ(d.error("control_view", {{"action", "keyframe_view"}, {"frame", 4294967296ULL}}), "Frame is too large");
  EXPECT_EQ(d.error("control_view", {{"action", "keyframe_view"}, {"frame", -1}}), "Supply a valid frame");

  // A window behind reports its timeline but cannot drive it.
  std::optional<ws::view::View> kept;
  kept.emplace(ws::view::kept(w.chrome, w.playback, &w.keyframes));
  d.view = &*kept;
  // The kept view is made from the same keyframe state, so it still reports frame 30. The refused
  // calls before it did not move the frame.
  EXPECT_EQ(d.ok("control_view", {{"action", "status"}})["keyframes"]["frame"], 30);
  EXPECT_EQ(d.error("control_view", {{"action", "keyframe_view"}, {"frame", 3}}),
            "The live view is unavailable: the document's window is not the active one");
}

TEST(AgentWalkthrough, APreviewStepsTheLiveStage) {
  MotionDeck d(code_slide());
  (void)d.ok("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-step:add"}});
  TimelineWindow w;
  w.view.emplace(w.chrome, w.playback, nullptr, &w.keyframes, &w.commands);
  d.view = &*w.view;
  // One step was added, so state 1 is in range and the call goes through to the stage. Only a
  // non-empty text is required of the reply, so this uses call() and not ok().
  const auto shown = d.call("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-step:1"}});
  ASSERT_TRUE(shown) << shown.error();
  ASSERT_TRUE(shown->text());
  EXPECT_FALSE(shown->text()->text.empty());
  // With nothing selected the expression gives 0, which differs from the block's id 70 and fails
  // the check.
  EXPECT_EQ(d.studio->current_element() ? d.studio->current_element()->id : 0, kCodeBlock)
      << "the code element is selected on the stage";
  // A window behind cannot preview.
  std::optional<ws::view::View> kept;
  kept.emplace(ws::view::kept(w.chrome, w.playback, nullptr));
  d.view = &*kept;
  EXPECT_EQ(d.error("code_walkthrough", {{"element_id", kCodeBlock}, {"action", "code-step:1"}}),
            "The live view is unavailable: the document's window is not the active one");
}

}  // namespace
