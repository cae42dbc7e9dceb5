// The agent's tool workspace on the demo deck and small decks: the entry
// and its guards, the argument readers, agent undo, the reading, text,
// slide, SVG, artwork and content tools, the view tool over a window's
// chrome, preview and presentation, the tool list and the transcript rows.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "json_text/write.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tessarine/agent/workspace/view.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/stream.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"

namespace {

namespace ws = tessarine::agent::workspace;
using nlohmann::json;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

// The refusal a changing call gets when its revision pair is older than the document. It is
// compared word for word, so a change of the tool's text has to be made here too.
constexpr const char* kStale =
    "The deck changed while the agent was working. Read the new state before editing.";

// A document in a studio without a collaboration state, so the tools keep
// their own agent history.
struct Doc {
  // Members are initialised in the order they are declared, and the studio's initialiser reads the
  // editor's blocks, so the editor has to stay above the studio.
  tsr_blocks::Editor editor;
  tessarine::state::Studio studio;
  // One set of tools serves the whole test, so undo history, cut elements and copied styles last
  // from one call to the next.
  ws::Tools tools;
  ws::PickedFiles picked;
  // Null means control_view answers that the live view is unavailable. Tests point this at a view
  // they own, which must outlive the calls made through it.
  ws::view::View* view = nullptr;

  // The demo props are built from the editor's blocks, so they fit only a document made of the
  // demo blocks; other documents start with empty props. The rederive at the end fills the deck
  // from the blocks, which the slide helpers below depend on.
  explicit Doc(std::vector<Block> blocks, bool demo_props = false)
      : editor(tsr_blocks::Editor::create(std::move(blocks))),
        studio(tessarine::state::Studio::create(demo_props ? tessarine::demo::props(editor.blocks())
                                                           : tsr_model::props::Props())
                   .value()) {
    studio.rederive(editor);
  }
  static Doc demo() { return Doc(tessarine::demo::blocks(), true); }

  std::uint64_t deck() const { return studio->id.value; }
  const std::vector<tsr_model::deck::Slide>& slides() const { return studio->deck.slides; }
  // Takes a position counted from 0 and gives the slide's key, so slide(2) is the slide the tools
  // call number 3. A position past the end throws instead of reading outside the list.
  std::uint64_t slide(std::size_t n) const { return slides().at(n).key; }
  // The first block whose text starts with the prefix.
  std::size_t at(std::string_view prefix) const {
    // The first match wins, so a prefix shared by several blocks finds the earliest one. Without a
    // match the test is marked as failed and position 0 is returned, which lets the test run on to
    // its end.
    const auto& blocks = editor.blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (blocks[i].text.starts_with(prefix)) return i;
    ADD_FAILURE() << "no block starts with " << prefix;
    return 0;
  }
  // Looks the id up anew from the current text, so after an edit the prefix has to be the new text
  // of the block.
  std::uint64_t id_of(std::string_view prefix) const { return editor.blocks()[at(prefix)].id; }

  // The one way into the tools that takes the argument text unparsed, which lets tests send broken
  // JSON. Left out, the revision pair is that of the document right now and the deck is this one,
  // so neither guard refuses the call. The target slide is the first one, and a call without a
  // slide_id therefore works there.
  ws::Outcome raw(std::string_view name, const std::string& arguments,
                  std::optional<ws::Rev> expected = {},
                  std::optional<std::uint64_t> target_deck = {}) {
    const auto call =
        tsr_cloud_client::cloud::ToolCall::replay("call", std::string(name), arguments);
    ws::Context context{&picked, nullptr, view};
    return tools.run(call, ws::Target{target_deck.value_or(deck()), slide(0)},
                     expected.value_or(ws::rev(studio, editor)), studio, editor, context);
  }
  ws::Outcome call(std::string_view name, const json& arguments) {
    return raw(name, arguments.dump());
  }
  // The text answer parsed, failing the test on an error.
  json ok(std::string_view name, const json& arguments) {
    // Fits calls whose text answer is JSON. An undo answers a plain sentence, read_svg the bare
    // source and generate_art a request, so tests of those use raw or call instead. A refused call
    // or one without text marks the test as failed and gives a null value.
    const auto out = call(name, arguments);
    if (!out) {
      ADD_FAILURE() << name << " " << arguments.dump() << ": " << out.error();
      return nullptr;
    }
    const auto* text = out->text();
    if (!text) {
      ADD_FAILURE() << name << " answered no text";
      return nullptr;
    }
    return json::parse(text->text);
  }
  // A call that succeeds against expectation gives an empty string, so the comparison with the
  // expected message fails as well and shows what was wanted.
  std::string error(std::string_view name, const json& arguments) {
    const auto out = call(name, arguments);
    EXPECT_FALSE(out) << name << " " << arguments.dump() << " succeeded";
    return out ? std::string() : out.error();
  }
  // A snapshot of the texts in document order, used to show that a call wrote nothing or that an
  // undo came all the way back. It leaves out ids, kinds and spans, so tests that care about those
  // check them separately.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& b : editor.blocks()) out.push_back(b.text);
    return out;
  }
};

// Slides are parted by a paragraph holding three dashes, placed between slides and not before the
// first: a count of 3 gives 5 blocks, three headings and two separators. The blocks carry id 0
// here, and tests read the ids to use back from the editor.
std::vector<Block> slides_of(std::size_t count) {
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) blocks.emplace_back(0, BlockKind::Paragraph, "---");
    blocks.emplace_back(0, BlockKind::heading(1), "Slide " + std::to_string(i + 1));
  }
  return blocks;
}

// Makes an SVG of exactly the given number of bytes by filling a comment with x. The fixed parts
// take 64 and 39 bytes, so 196608 leaves 196505 bytes of filling. The size must be at least 103,
// because the subtraction is unsigned and would wrap below that.
std::string svg_of_size(std::size_t size) {
  const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><!--";
  const std::string tail = "--><rect width=\"10\" height=\"10\"/></svg>";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// --- Entry and guards

TEST(AgentWorkspaceRun, ArgumentsAreParsedBeforeAnyOtherCheck) {
  // The calls here break several rules at once, and the answer tells which check comes first:
  // unreadable arguments, then a target in another deck, then an unknown tool name.
  auto doc = Doc::demo();
  for (const std::string text : {"", "{"}) {
    const auto out = doc.raw("no_such_tool", text, std::nullopt, doc.deck() + 1000);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "Invalid tool arguments") << "[" << text << "]";
  }
  const auto outline = doc.raw("read_slides", "null");
  ASSERT_TRUE(outline) << outline.error();
  EXPECT_EQ(json::parse(outline->text()->text)["slides"].size(), doc.slides().size())
      << "null reads as no slide_id";
  EXPECT_EQ(doc.error("no_such_tool", json::object()), "That tool is unavailable");
  // The same call as in the loop with readable arguments: now the deck mismatch is reported, still
  // ahead of the unknown name.
  const auto other = doc.raw("no_such_tool", "{}", std::nullopt, doc.deck() + 1000);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "The target belongs to another deck");
}

TEST(AgentWorkspaceRun, SlideIdsReadAsIdsEverywhere) {
  auto doc = Doc::demo();
  // The key as a number, as decimal text and as text with a leading plus must give the same
  // answer. Models may send ids in either form, so the readers take both.
  const std::uint64_t key = doc.slide(2);
  const auto want = doc.ok("read_slides", {{"slide_id", key}});
  ASSERT_EQ(want["slide_id"], key);
  EXPECT_EQ(doc.ok("read_slides", {{"slide_id", std::to_string(key)}}), want);
  EXPECT_EQ(doc.ok("read_slides", {{"slide_id", "+" + std::to_string(key)}}), want);
  // A sign without digits, a fraction, a negative value, an empty text and a trailing space are
  // refused both as text and, where it applies, as a number.
  for (const json& bad :
       {json("-1"), json("1.5"), json("+"), json(""), json(-1), json(1.5), json("1 ")}) {
    EXPECT_EQ(doc.error("read_slides", {{"slide_id", bad}}), "Supply a valid slide_id")
        << bad.dump();
    // The block id is sent along so that the slide id is what stops the call: it is read before
    // the block is looked up.
    EXPECT_EQ(doc.error("read_svg", {{"slide_id", bad}, {"block_id", 1}}),
              "Supply a valid slide_id")
        << bad.dump();
  }
}

TEST(AgentWorkspaceRun, ChangingCallsNeedTheLatestRevisionAndNoOpenGesture) {
  auto doc = Doc::demo();
  // Taken before the user types, so this pair is out of date once the text below is in.
  const ws::Rev old = ws::rev(doc.studio, doc.editor);
  doc.editor.move_cursor(doc.at("What this spike"), 0, false);
  doc.editor.insert_text("So ");
  // Blocks changed directly through the editor do not reach the deck until it is derived again, so
  // tests do this after each direct change and before the next tool call.
  doc.studio.rederive(doc.editor);
  const auto before = doc.texts();
  // The typed text turns the block into "So What this spike shows", and the edit names that new
  // text. It would succeed on its own merits, so the refusal below can come from nothing but the
  // old pair.
  const json edit = {{"block_id", doc.id_of("So What")}, {"old_text", "So"}, {"new_text", "Now"}};
  const auto refused = doc.raw("edit_text", edit.dump(), old);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kStale);
  EXPECT_EQ(doc.texts(), before);
  EXPECT_TRUE(doc.raw("read_slides", "{}", old)) << "reading passes with an old pair";

  (void)doc.studio->props.begin_group();
  // An open props group stands for a drag or similar gesture still under way. A text edit and a
  // new slide are both turned away, so an agent step cannot end up inside the user's group.
  EXPECT_EQ(doc.error("edit_text", edit),
            "Finish the current editing gesture before applying a tool edit");
  EXPECT_EQ(doc.error("write_slide", {{"title", "T"}, {"paragraphs", json::array()}}),
            "Finish the current editing gesture before applying a tool edit");
  doc.studio->props.end_group();
  // The arguments refused twice above now go through, which shows that neither refusal left
  // anything behind.
  EXPECT_TRUE(doc.raw("edit_text", edit.dump()));
}

TEST(AgentWorkspaceRun, AgentUndoWalksItsOwnSteps) {
  auto doc = Doc::demo();
  const std::uint64_t block = doc.id_of("What this spike");
  // Three snapshots mark the path: the original, after What became Which, and after spike became
  // demo. Two undos go back to the original, and the two redos must stop at the first and then the
  // second snapshot.
  const auto original = doc.texts();
  doc.ok("edit_text", {{"block_id", block},
                       {
                           "old_text",
                           "What",
                       },
                       {"new_text", "Which"}});
  const auto first = doc.texts();
  doc.ok("edit_text", {{"block_id", block}, {"old_text", "spike"}, {"new_text", "demo"}});
  const auto second = doc.texts();
  // Undo and redo go through raw because their answer is a plain sentence and not JSON.
  const auto undo = [&] { return doc.raw("edit_content", R"({"action":"undo"})"); };
  const auto redo = [&] { return doc.raw("edit_content", R"({"action":"redo"})"); };
  ASSERT_TRUE(undo());
  ASSERT_TRUE(undo());
  EXPECT_EQ(doc.texts(), original);
  const auto redone = redo();
  ASSERT_TRUE(redone) << redone.error();
  EXPECT_EQ(redone->text()->text, "Redid the tool edit");
  EXPECT_EQ(doc.texts(), first);
  ASSERT_TRUE(redo());
  EXPECT_EQ(doc.texts(), second);
  const auto none = redo();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "There is no tool edit to redo");

  // A user edit in between: the history is the document's again.
  doc.editor.move_cursor(doc.at("Which this demo"), 0, false);
  // The user's typing changes the document after the last agent step. Ending the undo group closes
  // it as a finished edit, so the refusal below comes from the changed history and not from an
  // open gesture.
  doc.editor.insert_text("!");
  doc.editor.end_undo_group();
  doc.studio.rederive(doc.editor);
  const auto refused = undo();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ws::history::kHistoryChanged);
}

TEST(AgentWorkspaceRun, AnAlreadySatisfiedEditRecordsNoStep) {
  auto doc = Doc::demo();
  const std::uint64_t block = doc.id_of("What this spike");
  const auto original = doc.texts();
  // The first edit is a real one. The second asks for the text that is already there, so it
  // answers already_satisfied and leaves the history at one step; had it added an empty step, the
  // single undo at the end would not bring back the original.
  doc.ok("edit_text", {{"block_id", block}, {"old_text", "What"}, {"new_text", "Which"}});
  const auto same =
      doc.ok("edit_text", {{"block_id", block}, {"old_text", "Which"}, {"new_text", "Which"}});
  EXPECT_EQ(same["outcome"], "already_satisfied");
  EXPECT_EQ(same["summary"], "Block " + std::to_string(block) + " already has the requested text");
  EXPECT_EQ(doc.tools.history.undo.size(), 1u);
  ASSERT_TRUE(doc.raw("edit_content", R"({"action":"undo"})"));
  EXPECT_EQ(doc.texts(), original);
}

TEST(AgentWorkspaceRun, WhichCallsChangeTheDeck) {
  // A row pairs a tool and its arguments with whether the call counts as changing the deck, which
  // decides if the revision and gesture guards apply to it.
  struct Case {
    std::string_view name;
    json arguments;
    bool want;
  };
  // The rows show which way a doubtful call falls. For edit_content and edit_keyframes a missing
  // or unreadable action counts as changing, so the guards stay on; for code_walkthrough an
  // unknown action, and an unknown tool altogether, count as not changing.
  const Case cases[] = {
      {"edit_text", nullptr, true},
      {"edit_design", nullptr, true},
      {"read_slides", nullptr, false},
      {"generate_art", nullptr, false},
      {"edit_content", {{"action", "copy"}}, false},
      {"edit_content", {{"action", "read_assets"}}, false},
      {"edit_content", {{"action", "paste"}}, true},
      {"edit_content", {{"action", 5}}, true},
      {"edit_content", nullptr, true},
      {"control_view", {{"action", "set_guides"}}, true},
      {"control_view", {{"action", "select"}}, false},
      {"edit_keyframes", {{"action", "read"}}, false},
      {"edit_keyframes", json::object(), true},
      {"code_walkthrough", {{"action", "set_label"}}, true},
      {"code_walkthrough", {{"action", "bogus"}}, false},
      {"whatever", nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ws::mutates(c.name, c.arguments), c.want) << c.name << " " << c.arguments.dump();
}

TEST(AgentWorkspaceRun, TheScriptingRunnersEntryUsesAFreshWorkspace) {
  auto doc = Doc::demo();
  const auto call = tsr_cloud_client::cloud::ToolCall::replay("c", "read_slides", "{}");
  // This entry takes no tools object, so no history is passed in, and the null last argument means
  // there is no view. Reading works without one, while the view tool has to refuse.
  const auto out = ws::run(call, ws::Target{doc.deck(), doc.slide(0)},
                           ws::rev(doc.studio, doc.editor), doc.studio, doc.editor, nullptr);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(json::parse(out->text()->text)["slides"].size(), doc.slides().size());
  const auto view =
      tsr_cloud_client::cloud::ToolCall::replay("c", "control_view", R"({"action":"status"})");
  const auto none = ws::run(view, ws::Target{doc.deck(), doc.slide(0)},
                            ws::rev(doc.studio, doc.editor), doc.studio, doc.editor, nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "The live view is unavailable");
}

// --- Readers

TEST(AgentWorkspaceReaders, LinesAndClippedTexts) {
  // Spaces around a text are kept as they came; they matter only for deciding whether anything is
  // left.
  EXPECT_EQ(ws::line(" a "), " a ");
  // Refused are texts that are empty once trimmed, a slide separator even with spaces around it,
  // line breaks of either sort, the object replacement character that stands in for an embed, and
  // one byte more than 4096.
  for (const std::string& bad : std::vector<std::string>{"", "   ", " --- ", "a\nb", "a\rb",
                                                         "a\xEF\xBF\xBC", std::string(4097, 'a')}) {
    const auto read = ws::line(bad);
    EXPECT_EQ(read ? std::string() : read.error(), "Use plain text between 1 and 4096 bytes")
        << bad.size();
  }
  EXPECT_TRUE(ws::line(std::string(4096, 'a')));
  EXPECT_EQ(ws::clip_receipt_text(std::string(512, 'a')), std::string(512, 'a'));
  // The text is 511 letters, a two-byte letter and 87 more, 600 bytes in all. A cut at 512 would
  // split the two-byte letter, so it is dropped whole and the ellipsis follows byte 511. The
  // ellipsis comes on top of the 512.
  const std::string text = std::string(511, 'a') + "\xC3\xA9" + std::string(87, 'b');
  EXPECT_EQ(ws::clip_receipt_text(text), std::string(511, 'a') + "\xE2\x80\xA6");
  struct Case {
    json value;
    std::optional<std::uint64_t> want;
  };
  // The largest 64-bit value still reads, and one more is refused instead of wrapping round to 0.
  // A number written as 1.0 is refused although it is whole, since the reader wants an integer.
  const Case cases[] = {{12, 12},
                        {"12", 12},
                        {"+12", 12},
                        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
                        {"18446744073709551616", std::nullopt},
                        {"+", std::nullopt},
                        {"-1", std::nullopt},
                        {" 1", std::nullopt},
                        {1.0, std::nullopt},
                        {nullptr, std::nullopt},
                        {true, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ws::parse_id(c.value), c.want) << c.value.dump();
  EXPECT_EQ(ws::required_text(json::object(), "old_text").error(), "Missing old_text");
  // Arguments that are no object at all are treated like an object without the member and get the
  // same message.
  EXPECT_EQ(ws::id(json::array(), "block_id").error(), "Supply a valid block_id");
}

// --- Reading

TEST(AgentWorkspaceReading, TheOutlineListsTwoHundredSlides) {
  // With 250 slides the outline stops at 200 without an error. Index 199 carries number 200, since
  // positions count from 0 and slide numbers from 1.
  Doc doc(slides_of(250));
  const auto outline = doc.ok("read_slides", json::object());
  ASSERT_EQ(outline["slides"].size(), 200u);
  EXPECT_EQ(outline["slides"][199]["number"], 200);
  EXPECT_EQ(outline["slides"][199]["title"], "Slide 200");
  EXPECT_EQ(outline["current_slide_id"], doc.slide(0));
}

TEST(AgentWorkspaceReading, LinksAreCappedPerBlockAndPerSlide) {
  // Five blocks with 30 links each run into two limits. A block lists 16 at most and the slide 64,
  // so four blocks use up 4 times 16 and the fifth lists none.
  std::vector<Block> blocks;
  for (int b = 0; b < 5; ++b) {
    Block block(0, BlockKind::Paragraph, "");
    for (int i = 0; i < 30; ++i) {
      const std::size_t start = block.text.size();
      block.text += "link" + std::to_string(i) + " ";
      // The span is five bytes long, which is the whole of link0, the link whose text is compared
      // below. The space between the words keeps neighbouring spans apart.
      block.spans.push_back({{start, start + 5},
                             tsr_blocks::Style::link("https://example.com/" + std::to_string(i))});
    }
    blocks.push_back(std::move(block));
  }
  // A sixth block with no spans shows the two ways of saying nothing: the spans key is left out,
  // while links and images are there as empty arrays.
  blocks.emplace_back(0, BlockKind::Paragraph, "plain");
  Doc doc(std::move(blocks));
  const auto slide = doc.ok("read_slides", {{"slide_id", doc.slide(0)}});
  ASSERT_EQ(slide["blocks"].size(), 6u);
  const std::size_t want[] = {16, 16, 16, 16, 0};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(slide["blocks"][i]["links"].size(), want[i]) << i;
  EXPECT_EQ(slide["blocks"][0]["links"][0],
            json({{"text", "link0"}, {"url", "https://example.com/0"}}));
  EXPECT_FALSE(slide["blocks"][5].contains("spans")) << "a block without spans has no spans key";
  EXPECT_EQ(slide["blocks"][5]["links"], json::array());
  EXPECT_EQ(slide["blocks"][5]["images"], json::array());
  EXPECT_EQ(slide["blocks"][5]["kind"], "Paragraph");
}

TEST(AgentWorkspaceReading, TheDemoSlidesReadWithElementsAndKinds) {
  auto doc = Doc::demo();
  const auto slide = doc.ok("read_slides", {{"slide_id", doc.slide(1)}});
  ASSERT_FALSE(slide["blocks"].empty());
  // A heading's kind is an object holding its level, while a paragraph's kind is a bare string.
  // The element list uses a readable label for the same block instead.
  EXPECT_EQ(slide["blocks"][0]["kind"], json({{"Heading", 2}}));
  EXPECT_EQ(slide["blocks"][0]["text"], "What this spike shows");
  ASSERT_FALSE(slide["elements"].empty());
  EXPECT_EQ(slide["elements"][0]["kind"], "Headline 2");
  EXPECT_EQ(slide["elements"][0]["group"], nullptr);
  EXPECT_EQ(slide["slide_id"], doc.slide(1));
  // An id that matches no slide gets the answer for a removed slide, as the tool cannot tell one
  // that went from one that never was.
  EXPECT_EQ(doc.error("read_slides", {{"slide_id", 999999}}), "The target slide was removed");
}

TEST(AgentWorkspaceReading, GroupsAndTheSelectionContext) {
  Doc doc({Block(0, BlockKind::Paragraph, "one"), Block(0, BlockKind::Paragraph, "two"),
           Block(0, BlockKind::Paragraph, "three")});
  const std::uint64_t one = doc.id_of("one");
  const std::uint64_t two = doc.id_of("two");
  const std::uint64_t three = doc.id_of("three");
  const std::vector<std::uint64_t> ids = {one, two, three};
  const std::vector<std::uint64_t> pair = {one, two};
  // The answer is a result around an optional id, so both layers are checked before the id is
  // taken out with two stars.
  const auto group = tsr_model::groups::group(doc.studio->props, ids, pair);
  ASSERT_TRUE(group && *group);
  const auto slide = doc.ok("read_slides", {{"slide_id", doc.slide(0)}});
  ASSERT_EQ(slide["folders"].size(), 1u);
  // Folder ids are written as text while slide ids are numbers, hence the conversion on this side
  // of the comparison.
  EXPECT_EQ(slide["folders"][0], json({{"id", std::to_string(**group)},
                                       {"layout", nullptr},
                                       {"name", "Group"},
                                       {"parent", nullptr}}));
  EXPECT_EQ(slide["elements"][0]["group"], std::to_string(**group));
  EXPECT_EQ(slide["elements"][2]["group"], nullptr);

  const auto nothing = ws::selected_context(doc.studio, doc.editor);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(json::parse(*nothing)["slide_id"], doc.slide(0))
      << "nothing selected: the current slide";
  // Selection without the group, so the selection is exactly the picked ones.
  Doc plain({Block(0, BlockKind::Paragraph, "one"), Block(0, BlockKind::Paragraph, "two"),
             Block(0, BlockKind::Paragraph, "three")});
  // The ids are given in reverse on purpose: the context must list the blocks by their place in
  // the document and not by the order they were picked in.
  const std::vector<std::uint64_t> chosen = {plain.id_of("three"), plain.id_of("one")};
  plain.studio.select(chosen);
  const auto context = json::parse(ws::selected_context(plain.studio, plain.editor).value());
  ASSERT_EQ(context["selected_blocks"].size(), 2u);
  EXPECT_EQ(context["selected_blocks"][0]["text"], "one") << "in document order";
  EXPECT_EQ(context["selected_blocks"][1]["text"], "three");
  EXPECT_EQ(context["current_slide_id"], plain.slide(0));
}

// --- Text and slides

TEST(AgentWorkspaceText, EditTextChecksAndReceipts) {
  Doc doc({Block(0, BlockKind::Paragraph, "a"), Block(0, BlockKind::Paragraph, "two words")});
  const std::uint64_t a = doc.id_of("a");
  const std::uint64_t two = doc.id_of("two");
  // Replacing the whole text of the block with three dashes would cut the slide in two, since a
  // block is a separator by its text. Spaces around the dashes make no difference.
  for (const std::string replacement : {"---", " --- "}) {
    EXPECT_EQ(
        doc.error("edit_text", {{"block_id", a}, {"old_text", "a"}, {"new_text", replacement}}),
        "A text edit cannot create a slide separator");
  }
  // Exactly the limit for a replacement. The block ends up at 32004 bytes, "two " and the new
  // text, so the limit is on what is sent and not on what the block holds.
  const std::string fits(32000, 'x');
  const auto changed =
      doc.ok("edit_text", {{"block_id", two}, {"old_text", "words"}, {"new_text", fits}});
  EXPECT_EQ(changed["outcome"], "changed");
  EXPECT_EQ(changed["previous"], "two words");
  EXPECT_EQ(changed["target"], "block:" + std::to_string(two));
  EXPECT_EQ(changed["summary"], "Edited block " + std::to_string(two));
  // The receipt holds 512 bytes of the new text and the three bytes of the ellipsis, so a long
  // edit does not send the whole block back.
  EXPECT_EQ(changed["current"].get<std::string>().size(), 512u + 3u) << "clipped with an ellipsis";
  EXPECT_EQ(
      doc.error("edit_text",
                {{"block_id", a}, {"old_text", "a"}, {"new_text", std::string(32001, 'y')}}),
      "Use up to 32000 bytes of replacement text without an embedded object or carriage return");
  EXPECT_EQ(doc.error("edit_text", {{"block_id", a}, {"old_text", "zz"}, {"new_text", "b"}}),
            "The exact text was not found");
  // The block now holds 32000 of this letter, so a single one fits in many places. The tool
  // refuses instead of taking the first.
  EXPECT_EQ(doc.error("edit_text", {{"block_id", two}, {"old_text", "x"}, {"new_text", "b"}}),
            "The match is ambiguous. Include more surrounding text.");
  EXPECT_EQ(doc.error("edit_text", {{"block_id", a}, {"new_text", "b"}}), "Missing old_text");
  // A slide's key is a number like a block id but names no block, so mixing up the two is refused
  // and does not hit some other block.
  EXPECT_EQ(
      doc.error("edit_text", {{"block_id", doc.slide(0)}, {"old_text", "a"}, {"new_text", "b"}}),
      "Unknown content block");
}

TEST(AgentWorkspaceText, SetTextLinkReadsOnlyWebAndMailLinks) {
  Doc doc({Block(0, BlockKind::Paragraph, "read the docs")});
  const std::uint64_t block = doc.id_of("read");
  const json base = {{"block_id", block}, {"text", "docs"}};
  // Completes the base arguments with a link of any JSON type, which lets null and a number be
  // tried the same way as text.
  auto with = [&](json url) {
    json out = base;
    out["url"] = std::move(url);
    return out;
  };
  // Null asks for the link to be removed. The words have none, so the call is already satisfied.
  const auto none = doc.ok("set_text_link", with(nullptr));
  EXPECT_EQ(none["outcome"], "already_satisfied");
  EXPECT_EQ(none["current"], nullptr);
  EXPECT_EQ(doc.error("set_text_link", with("ftp://example.com/")),
            "Use an HTTP, HTTPS, or mailto URL");
  EXPECT_EQ(doc.error("set_text_link", with(5)),
            "Supply a link URL of up to 8192 bytes, or null to remove it");
  // Leaving the url out is not the same as null: a forgotten argument must not remove a link.
  EXPECT_EQ(doc.error("set_text_link", base),
            "Supply a link URL of up to 8192 bytes, or null to remove it");
  const auto set = doc.ok("set_text_link", with("https://example.com/docs"));
  EXPECT_EQ(set["outcome"], "changed");
  EXPECT_EQ(set["summary"], "Updated the link in block " + std::to_string(block));
  // The receipt is compared with the link stored in the block, so the agent is told what was
  // really written.
  ASSERT_EQ(doc.editor.blocks()[doc.at("read")].spans.size(), 1u);
  EXPECT_EQ(doc.editor.blocks()[doc.at("read")].spans[0].style.url,
            set["current"].get<std::string>());
}

TEST(AgentWorkspaceText, WriteSlideInsertsOneUndoableSlide) {
  auto doc = Doc::demo();
  const auto original = doc.texts();
  // Forty paragraphs are the most a slide takes and are used for the successful call; one more is
  // refused.
  json forty = json::array();
  for (int i = 0; i < 40; ++i) forty.push_back("Point " + std::to_string(i));
  json too_many = forty;
  too_many.push_back("One more");
  EXPECT_EQ(doc.error("write_slide", {{"title", "T"}, {"paragraphs", too_many}}),
            "Supply up to 40 paragraphs");
  EXPECT_EQ(doc.error("write_slide", {{"title", "T"}}), "Supply up to 40 paragraphs");
  // The first paragraph is good and the second is not. The whole list has to be read before the
  // slide is inserted, or a half-written slide would stay behind.
  EXPECT_EQ(doc.error("write_slide", {{"title", "T"}, {"paragraphs", {"ok", 5}}}),
            "Paragraphs must be plain text");
  EXPECT_EQ(doc.error("write_slide", {{"title", "T"}, {"paragraphs", {"ok", "a\nb"}}}),
            "Use plain text between 1 and 4096 bytes");
  EXPECT_EQ(doc.texts(), original) << "nothing is written when a member fails";

  // The count and the last slide are read before the call, since the new slide goes after that one
  // and becomes number count + 1.
  const std::size_t count = doc.slides().size();
  const auto last = doc.slide(count - 1);
  const auto out =
      doc.ok("write_slide", {{"slide_id", last}, {"title", "Summary"}, {"paragraphs", forty}});
  EXPECT_EQ(out["after_slide_id"], last);
  EXPECT_EQ(out["current"], json({{"number", count + 1}, {"title", "Summary"}}));
  EXPECT_EQ(out["outcome"], "changed");
  EXPECT_EQ(out["summary"], "Inserted slide after slide ID " + std::to_string(last));
  EXPECT_EQ(doc.slides().size(), count + 1);
  // The paragraphs count from 0, so the fortieth is "Point 39", and it must be the last block of
  // the deck.
  EXPECT_EQ(doc.editor.blocks().back().text, "Point 39");
  ASSERT_TRUE(doc.raw("edit_content", R"({"action":"undo"})"));
  EXPECT_EQ(doc.texts(), original) << "one agent undo removes the whole slide";
}

// --- SVG and artwork

TEST(AgentWorkspaceSvg, ReadSvgRefusesLargeSources) {
  Doc doc({Block(0, BlockKind::Paragraph, "Art")});
  // Stores the bytes under the name first and then adds an image block that refers to the name.
  // The block is looked up again through the editor after it went in, because it is built with id
  // 0 and its id has to come from there.
  auto add = [&](std::string name, const std::string& source) {
    doc.studio->assets.insert_named(name, tsr_model::file::Bytes(source.begin(), source.end()));
    Block block(0, BlockKind::Image, "\xEF\xBF\xBC");
    block.embeds.push_back({0, 0, tsr_blocks::EmbedKind::Image{name}});
    const std::size_t end = doc.editor.blocks().size();
    doc.editor.insert_block(end, std::move(block));
    doc.studio.rederive(doc.editor);
    return doc.editor.blocks().back().id;
  };
  // The largest source that is sent and the smallest that is not lie one byte apart, so an
  // off-by-one in the comparison shows up.
  const auto fits = add("fits.svg", svg_of_size(196608));
  const auto large = add("large.svg", svg_of_size(196609));
  // A picture of another type and a block that does not exist get the same answer. Its bytes are
  // no real picture, which does not matter here.
  const auto png = add("picture.png", "not read");
  // Goes through call because the answer is the SVG source itself, which would not parse as JSON.
  const auto read = doc.call("read_svg", json({{"block_id", fits}}));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->text()->text.size(), 196608u);
  EXPECT_EQ(doc.error("read_svg", {{"block_id", large}}),
            "This SVG is too large to send in a chat tool result");
  EXPECT_EQ(doc.error("read_svg", {{"block_id", png}}), "That block has no embedded SVG");
  EXPECT_EQ(doc.error("read_svg", {{"block_id", 987654}}), "That block has no embedded SVG");
}

TEST(AgentWorkspaceSvg, WriteSvgInsertsAndReplacesKeepingTheEmbed) {
  auto doc = Doc::demo();
  const std::string first =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" "
      "height=\"2\"/></svg>";
  const auto added = doc.ok("write_svg", {{"source", first}, {"slide_id", doc.slide(1)}});
  EXPECT_EQ(added["outcome"], "changed");
  EXPECT_EQ(added["animated"], false);
  EXPECT_EQ(added["target_label"], "New SVG");
  EXPECT_EQ(added["slide_id"], doc.slide(1));
  const std::uint64_t block = added["block_id"];
  // The end of a slide's block range is one past its last block, so the new picture is found one
  // before it.
  EXPECT_EQ(doc.editor.blocks()[doc.slides()[1].blocks.end - 1].id, block)
      << "at the end of the slide";
  const auto read = doc.call("read_svg", json({{"block_id", block}}));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->text()->text, first);

  // Writing the same source over itself changes nothing, and the count of undo steps is taken
  // right after it to measure the real replacement below.
  const auto same = doc.ok("write_svg", {{"source", first}, {"replace_block_id", block}});
  EXPECT_EQ(same["outcome"], "already_satisfied");
  EXPECT_EQ(same["previous"], same["current"]);
  const std::size_t steps = doc.tools.history.undo.size();
  const std::string moving =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" "
      "height=\"2\">"
      "<animate attributeName=\"width\" from=\"1\" to=\"4\" dur=\"1s\"/></rect></svg>";
  // The animate element makes the receipt say animated. The target has to match that of the first
  // insertion, so that anything tied to the embed's id still applies to the new drawing.
  const auto replaced = doc.ok("write_svg", {{"source", moving}, {"replace_block_id", block}});
  EXPECT_EQ(replaced["outcome"], "changed");
  EXPECT_EQ(replaced["animated"], true);
  EXPECT_EQ(replaced["target"], added["target"]) << "the embed keeps its id";
  EXPECT_NE(replaced["current"], replaced["previous"]);
  EXPECT_EQ(doc.tools.history.undo.size(), steps + 1);

  const std::size_t before = doc.editor.blocks().size();
  // Here, unlike for slide ids, the id counts only as a number. Given as text it is passed over,
  // and the call adds a picture instead of replacing one.
  const auto as_text =
      doc.ok("write_svg", {{"source", first}, {"replace_block_id", std::to_string(block)}});
  EXPECT_EQ(as_text["target_label"], "New SVG") << "a string id inserts a new picture";
  EXPECT_EQ(doc.editor.blocks().size(), before + 1);
  // The message is left open, and the block count checked after it shows that the refused source
  // added nothing.
  EXPECT_EQ(doc.error("write_svg", {{"source", "<svg"}}).empty(), false)
      << "a source that is no SVG is refused";
  EXPECT_EQ(doc.editor.blocks().size(), before + 1);
}

TEST(AgentWorkspaceArt, RequestsAndInsertion) {
  auto doc = Doc::demo();
  // Both arguments are bad in this call, and the output is the one reported, so it is checked
  // before the prompt. Names of outputs are matched with their case.
  EXPECT_EQ(doc.error("generate_art", {{"output", "Image"}, {"prompt", "a\nb"}}),
            "Choose image, video, vector, or animated vector output");
  EXPECT_EQ(doc.error("generate_art", {{"output", "image"}, {"prompt", "a\nb"}}),
            "Use plain text between 1 and 4096 bytes");
  // The tool makes no picture itself. It answers with a request that carries the prompt and the
  // deck and slide it is meant for, so the values are compared and no text is parsed.
  const auto art =
      doc.raw("generate_art", json({{"output", "animated_vector"}, {"prompt", "A fox"}}).dump());
  ASSERT_TRUE(art) << art.error();
  EXPECT_EQ(art->value, (ws::ToolResult{ws::Artwork{"A fox", doc.deck(), doc.slide(0), 4}}.value));
  // The slide id is passed on as it was given and is not looked up here.
  const auto render = doc.raw("render_slide", R"({"slide_id":99})");
  ASSERT_TRUE(render);
  EXPECT_EQ(render->value, (ws::ToolResult{ws::Render{doc.deck(), 99}}.value));

  // A copy of the slide, not a reference into the deck, because the insertion changes the blocks.
  // The old end of its range is the place where the new block lands.
  const auto slide = doc.slides()[2];
  ASSERT_TRUE(
      ws::insert_art(doc.deck(), slide.key, doc.studio, doc.editor, ws::Art{{1, 2, 3}, "mp4"}));
  const auto& video = doc.editor.blocks()[slide.blocks.end];
  EXPECT_EQ(video.kind, BlockKind::Paragraph);
  ASSERT_EQ(video.embeds.size(), 1u);
  // A video sits in a paragraph as a media embed, while the picture further down gets a block of
  // the image kind. The extension of the generated art decides between the two.
  const auto* media = std::get_if<tsr_blocks::EmbedKind::Media>(&video.embeds[0].kind.value);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->kind, tsr_blocks::MediaKind::Video);
  EXPECT_NE(video.embeds[0].id, 0u) << "the editor gives the embed an id";
  EXPECT_EQ(doc.studio.media.name(media->target), "AI Video.mp4");
  // The deck is derived again and the slide fetched anew, so that the second insertion and the
  // lookup after it use a range that includes the video.
  doc.studio.rederive(doc.editor);
  const auto again = doc.slides()[2];
  ASSERT_TRUE(ws::insert_art(doc.deck(), again.key, doc.studio, doc.editor,
                             ws::Art{tessarine::demo::make_3d_picture(), "png"}));
  const auto& picture = doc.editor.blocks()[again.blocks.end];
  EXPECT_EQ(picture.kind, BlockKind::Image);
  ASSERT_EQ(picture.embeds.size(), 1u);
  EXPECT_TRUE(picture.embeds[0].kind.is<tsr_blocks::EmbedKind::Image>());
}

TEST(AgentWorkspaceArt, GenerationEffortFallsBackToTheLowestOffered) {
  using tsr_cloud_client::Effort;
  tsr_agent::Preferences prefs;
  // The preference is High, which the first list does not offer. The lowest effort in it is
  // Medium, although Max stands first, so the order of the list must not matter. The second list
  // offers High and it is taken; an empty list gives no effort at all.
  prefs.image_effort = Effort::High;
  const std::vector<Effort> medium_max = {Effort::Max, Effort::Medium};
  const std::vector<Effort> high = {Effort::High};
  EXPECT_EQ(ws::generation_effort(prefs, tsr_agent::Mode::GenerateImage, medium_max),
            Effort(Effort::Medium));
  EXPECT_EQ(ws::generation_effort(prefs, tsr_agent::Mode::GenerateImage, high),
            Effort(Effort::High));
  EXPECT_EQ(ws::generation_effort(prefs, tsr_agent::Mode::GenerateImage, {}), std::nullopt);
}

// --- Content

TEST(AgentWorkspaceContent, BlockFormsDeleteSubtreesAndRefuseSeparators) {
  auto doc = Doc::demo();
  // The second item is indented one step under the first and so belongs to its subtree. Actions
  // that name the head by its block id have to take the child along.
  Block head(0, BlockKind::ListItem, "Head");
  Block child(0, BlockKind::ListItem, "Child");
  child.indent = 1;
  const std::size_t end = doc.slides()[1].blocks.end;
  doc.editor.replace_blocks(end, end, {head, child});
  doc.studio.rederive(doc.editor);
  const auto before = doc.editor.blocks().size();
  const auto dup =
      doc.ok("edit_content", {{"action", "duplicate"}, {"block_id", doc.id_of("Head")}});
  EXPECT_EQ(dup["block_ids"].size(), 2u) << "as many ids as the subtree had blocks";
  EXPECT_EQ(doc.editor.blocks().size(), before + 2);
  // After the duplication two blocks start with Head and the lookup takes the earlier one. Two
  // blocks were added and two go, so the count is back where it began.
  const auto deleted =
      doc.ok("edit_content", {{"action", "delete"}, {"block_id", doc.id_of("Head")}});
  EXPECT_EQ(deleted["action"], "delete");
  EXPECT_EQ(doc.editor.blocks().size(), before) << "the head and its child went";
  // A slide key stands in for an unknown block. The kind is sent with each action so that
  // format_block has what it needs and fails on the block as the others do.
  for (const char* action :
       {"delete", "copy", "duplicate", "move_block", "format_block", "indent_block"}) {
    EXPECT_EQ(doc.error("edit_content",
                        {{"action", action}, {"block_id", doc.slide(1)}, {"kind", "quote"}}),
              "Unknown content block")
        << action;
  }
  EXPECT_EQ(doc.error("edit_content", {{"action", "explode"}}), "Unknown content action");
  EXPECT_EQ(doc.error("edit_content", json::object()), "Missing action");
}

TEST(AgentWorkspaceContent, InsertingCharts) {
  auto doc = Doc::demo();
  const auto original = doc.texts();
  const auto out = doc.ok(
      "edit_content", {{"action", "insert"}, {"kind", "chart:pie"}, {"slide_id", doc.slide(1)}});
  // Kept from the answer, because after the undo the block is gone and its id is still needed to
  // look for leftover props.
  const std::uint64_t block = out["block_ids"][0];
  EXPECT_EQ(out["slide_id"], doc.slide(1));
  // A chart is written in two places, a block in the editor and its type among the props. Agent
  // undo has to take back both as one step.
  const auto type = doc.studio->props.get(tsr_model::props::Target::element(block), "type");
  ASSERT_TRUE(type);
  EXPECT_EQ(type->as_str(), "pie");
  ASSERT_TRUE(doc.raw("edit_content", R"({"action":"undo"})"));
  EXPECT_EQ(doc.texts(), original);
  EXPECT_FALSE(doc.studio->props.get(tsr_model::props::Target::element(block), "type"))
      << "one undo removes both";
  EXPECT_EQ(doc.error("edit_content", {{"action", "insert"}}), "Missing kind");
  EXPECT_EQ(doc.error("edit_content", {{"action", "insert"}, {"kind", "hologram"}}),
            "Unknown element kind");
}

TEST(AgentWorkspaceContent, ArgumentChecks) {
  auto doc = Doc::demo();
  const std::uint64_t block = doc.id_of("What this spike");
  // The change of indent must be the integer 1 or -1: a fraction type, a larger step and a text
  // are refused in the same words.
  for (const json& delta : {json(1.0), json(2), json("1")}) {
    EXPECT_EQ(doc.error("edit_content",
                        {{"action", "indent_block"}, {"block_id", block}, {"delta", delta}}),
              "Set delta to 1 or -1");
  }
  // A list that is too long, here 129 ids, and an empty list share one message.
  json many = json::array();
  for (int i = 0; i < 129; ++i) many.push_back(i + 1);
  EXPECT_EQ(doc.error("edit_content", {{"action", "delete"}, {"element_ids", many}}),
            "Choose one or more element_ids");
  EXPECT_EQ(doc.error("edit_content", {{"action", "delete"}, {"element_ids", json::array()}}),
            "Choose one or more element_ids");
  // A block_id of null counts as not given. The call goes on to the element ids and fails on the
  // one that is no number.
  EXPECT_EQ(doc.error("edit_content",
                      {{"action", "delete"}, {"block_id", nullptr}, {"element_ids", {"x"}}}),
            "Invalid element ID");
  // With no picked file at hand, inserting an image answers a request for the file dialog. The
  // number in it is the key under which the picked file is later handed over.
  const auto picked = doc.raw("edit_content", R"({"action":"insert","kind":"image"})");
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(picked->value, (ws::ToolResult{ws::Pick{0, tessarine::platform::Ask::Image}}.value));
  const auto read = doc.ok("edit_content", {{"action", "read_assets"}});
  EXPECT_TRUE(read["assets"].is_array());
}

TEST(AgentWorkspaceContent, InsertingTextPicturesAndVideos) {
  auto doc = Doc::demo();
  const std::uint64_t slide = doc.slide(1);
  const std::uint64_t heading = doc.id_of("What this spike");
  // The after_block_id places the paragraph right behind the heading, in front of what followed
  // it.
  const auto text = doc.ok("edit_content", {{"action", "insert"},
                                            {"kind", "paragraph"},
                                            {"slide_id", slide},
                                            {"after_block_id", heading},
                                            {"text", "Hello"}});
  EXPECT_EQ(doc.editor.blocks()[doc.at("What this spike") + 1].text, "Hello");
  EXPECT_EQ(doc.editor.blocks()[doc.at("What this spike") + 1].id, text["block_ids"][0]);
  EXPECT_EQ(
      doc.error("edit_content",
                {{"action", "insert"}, {"kind", "quote"}, {"slide_id", slide}, {"text", " --- "}}),
      "Use up to 32000 bytes of text without an object placeholder, carriage return or slide "
      "separator");
  EXPECT_EQ(
      doc.error("edit_content", {{"action", "insert"}, {"kind", "image"}, {"text", "caption"}}),
      "Text applies to a text block");
  EXPECT_EQ(doc.error("edit_content",
                      {{"action", "insert"}, {"kind", "image"}, {"asset_id", "nope.png"}}),
            "Choose a matching asset ID from this deck");
  EXPECT_EQ(doc.error("edit_content", {{"action", "insert"},
                                       {"kind", "paragraph"},
                                       {"before_block_id", 1},
                                       {"after_block_id", 2}}),
            "Choose either before_block_id or after_block_id");
  // The heading is on the second slide and the call names the third. The slide and the neighbour
  // block have to agree, otherwise the call is refused instead of following one of them.
  EXPECT_EQ(doc.error("edit_content", {{"action", "insert"},
                                       {"kind", "paragraph"},
                                       {"slide_id", doc.slide(2)},
                                       {"after_block_id", heading}}),
            "The destination block is on another slide");

  // Stands for the user's answer to the dialog. It sits under 0, the number the pick request
  // carried in the argument checks, so the same insert call now finds a file and completes.
  doc.picked[0] = tessarine::platform::Picked{
      "photo.png", std::nullopt, tessarine::demo::make_3d_picture(), {}};
  const auto picture =
      doc.ok("edit_content", {{"action", "insert"}, {"kind", "image"}, {"slide_id", slide}});
  const std::uint64_t block = picture["block_ids"][0];
  // The embed's kind is copied out of the block. The pointer taken from it is used after further
  // insertions, and those may move the blocks in memory.
  const auto path = std::ranges::find(doc.editor.blocks(), block, &Block::id)->embeds.at(0).kind;
  const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&path.value);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(doc.studio->assets.contains(image->path)) << "the picked picture is stored";
  // The path stored in the embed serves as the asset id, so a file already in the deck can be
  // placed again without asking the user.
  const auto again =
      doc.ok("edit_content", {{"action", "insert"}, {"kind", "image"}, {"asset_id", image->path}});
  EXPECT_EQ(again["block_ids"].size(), 1u) << "an asset of the deck is taken by id";

  // The bytes and the name are those of no video. The insertion is refused even though a file was
  // picked.
  doc.picked[0] =
      tessarine::platform::Picked{"clip.txt", std::nullopt, std::vector<std::uint8_t>{1, 2}, {}};
  EXPECT_EQ(doc.error("edit_content", {{"action", "insert"}, {"kind", "video"}}),
            "Choose a supported video file");
  const auto assets = doc.ok("edit_content", {{"action", "read_assets"}});
  ASSERT_FALSE(assets["assets"].empty());
  // The asset is found by its id, and its name is still the one the file had when it was picked.
  const auto listed = std::ranges::find_if(
      assets["assets"], [&](const json& a) { return a["asset_id"] == image->path; });
  ASSERT_NE(listed, assets["assets"].end());
  EXPECT_EQ((*listed)["name"], "photo.png");
}

TEST(AgentWorkspaceContent, MovingSlidesAndElements) {
  auto doc = Doc::demo();
  const std::uint64_t second = doc.slide(1);
  EXPECT_EQ(
      doc.error("edit_content",
                {{"action", "move_slide"}, {"slide_id", second}, {"destination_slide_id", second}}),
      "The slide is already at that position");
  EXPECT_EQ(
      doc.error("edit_content",
                {{"action", "move_slide"}, {"slide_id", second}, {"destination_slide_id", 424242}}),
      "The target slide was removed");
  // Moving the second slide to the place of the fourth turns the order 1, 2, 3, 4 into 1, 3, 4, 2.
  // The receipt's number counts from 1, hence the subtraction when it is used as an index.
  const auto moved = doc.ok(
      "edit_content",
      {{"action", "move_slide"}, {"slide_id", second}, {"destination_slide_id", doc.slide(3)}});
  EXPECT_EQ(moved["slide_id"], doc.slides()[moved["number"].get<std::size_t>() - 1].key);
  EXPECT_EQ(doc.slide(3), second) << "the slide now stands where the destination stood";

  // Copied before the move, since the ids of the last element and the first block are needed from
  // the old order.
  const auto slide = doc.slides()[0];
  ASSERT_GE(slide.elements.size(), 2u);
  const std::uint64_t last = slide.elements.back().id;
  const std::uint64_t first_block = doc.editor.blocks()[slide.blocks.start].id;
  doc.ok("edit_content", {{"action", "move_element"},
                          {"slide_id", slide.key},
                          {"element_id", last},
                          {"before_block_id", first_block}});
  // The element's id is also the id of its block here, so the move can be checked in the block
  // list.
  EXPECT_EQ(doc.editor.blocks()[doc.slides()[0].blocks.start].id, last);
  EXPECT_EQ(
      doc.error("edit_content",
                {{"action", "move_element"}, {"slide_id", slide.key}, {"element_id", 424242}}),
      "Unknown element on this slide");
  // The block exists but stands on the second slide while the call names the first, so the message
  // differs from that for an unknown element.
  EXPECT_EQ(doc.error("edit_content", {{"action", "move_block"},
                                       {"slide_id", slide.key},
                                       {"block_id", doc.id_of("What this spike")}}),
            "The block is on another slide");
}

TEST(AgentWorkspaceContent, TheOnlySlideStays) {
  Doc doc({Block(0, BlockKind::Paragraph, "Alone")});
  const auto before = doc.texts();
  // No slide_id is given, so the call means the target slide, which is the one slide there is.
  EXPECT_EQ(doc.error("edit_content", {{"action", "delete_slide"}}),
            "A deck keeps at least one slide");
  EXPECT_EQ(doc.texts(), before);
  const auto dup = doc.ok("edit_content", {{"action", "duplicate_slide"}});
  // The receipt counts slides from 1 and the studio's current slide counts from 0, so 2 here and 1
  // below are the same slide.
  EXPECT_EQ(dup["number"], 2);
  EXPECT_EQ(dup["slide_id"], doc.slide(1));
  EXPECT_EQ(doc.studio->current, 1u) << "the reported slide is selected";
}

TEST(AgentWorkspaceContent, FormattingTogglesAndMoves) {
  Doc doc({Block(0, BlockKind::Paragraph, "first bold here"),
           Block(0, BlockKind::Paragraph, "second"), Block(0, BlockKind::Paragraph, "third")});
  const std::uint64_t first = doc.id_of("first");
  // Sent twice unchanged: the first call makes the word bold and the second, finding it bold,
  // takes the format off again.
  const json bold = {
      {"action", "format_inline"}, {"block_id", first}, {"text", "bold"}, {"kind", "bold"}};
  const auto once = doc.ok("edit_content", bold);
  EXPECT_EQ(once["spans"].size(), 1u);
  const auto twice = doc.ok("edit_content", bold);
  EXPECT_EQ(twice["spans"], json::array());
  const auto heading = doc.ok(
      "edit_content", {{"action", "format_block"}, {"block_id", first}, {"kind", "heading3"}});
  EXPECT_EQ(heading["kind"], json({{"Heading", 3}}));
  // Headings go from 1 to 6. A level outside that range is refused and not brought down to the
  // nearest one.
  EXPECT_EQ(doc.error("edit_content",
                      {{"action", "format_block"}, {"block_id", first}, {"kind", "heading7"}}),
            "Choose paragraph, heading1 through heading6, list, quote or code");
  const std::uint64_t second = doc.id_of("second");
  // A block placed after itself has nowhere to go, so it is an error and not an already satisfied
  // call.
  EXPECT_EQ(doc.error("edit_content",
                      {{"action", "move_block"}, {"block_id", second}, {"after_block_id", second}}),
            "The content is already at that position or overlaps the destination");
  doc.ok("edit_content", {{"action", "move_block"}, {"block_id", second}});
  EXPECT_EQ(doc.editor.blocks().back().text, "second") << "no boundary moves to the slide's end";
  EXPECT_EQ(doc.editor.blocks().back().id, second) << "ids do not change";
}

TEST(AgentWorkspaceContent, StylesAndDuplicatesOfElements) {
  auto doc = Doc::demo();
  // A copy, because the later calls change the deck and the two element ids must stay those of the
  // start.
  const auto slide = doc.slides()[1];
  ASSERT_GE(slide.elements.size(), 2u);
  const std::uint64_t source = slide.elements[0].id;
  const std::uint64_t target = slide.elements[1].id;
  const tsr_model::props::Target element = tsr_model::props::Target::element(source);
  // Written straight into the props, so no agent step stands behind it. The colour gives the
  // copied style something that can be recognised on the target.
  doc.studio->props.set(element, "color", tsr_model::props::PropValue::text("#FF0000"));
  // The order matters: this paste has to come before the copy below, as the copied style stays in
  // the tools afterwards.
  EXPECT_EQ(doc.error("edit_content",
                      {{"action", "paste_style"}, {"slide_id", slide.key}, {"element_id", target}}),
            "Copy a style before pasting");
  EXPECT_EQ(doc.error("edit_content", {{"action", "copy_style"},
                                       {"slide_id", slide.key},
                                       {"element_ids", {source, target}}}),
            "Choose one element or group to copy its style");
  const auto copied = doc.ok(
      "edit_content", {{"action", "copy_style"}, {"slide_id", slide.key}, {"element_id", source}});
  EXPECT_EQ(copied, json({{"copied_style_from", std::to_string(source)}}));
  const auto pasted = doc.ok(
      "edit_content", {{"action", "paste_style"}, {"slide_id", slide.key}, {"element_id", target}});
  EXPECT_EQ(pasted, json({{"styled", 1}}));
  const auto color = doc.studio->props.get(tsr_model::props::Target::element(target), "color");
  ASSERT_TRUE(color);
  EXPECT_EQ(color->as_str(), "#FF0000");
  const std::size_t count = doc.slides()[1].elements.size();
  // The heading: a copy of it stands apart, while a list's copy would join the list.
  const auto dup = doc.ok(
      "edit_content", {{"action", "duplicate"}, {"slide_id", slide.key}, {"element_id", source}});
  ASSERT_EQ(dup["element_ids"].size(), 1u);
  ASSERT_EQ(dup["layer_ids"].size(), 1u);
  EXPECT_TRUE(dup["layer_ids"][0].is_string());
  EXPECT_EQ(doc.slides()[1].elements.size(), count + 1);
}

// --- View

struct Window {
  // What a window lends to the view tool. The view works on these members in place, so a Window
  // must stay where it is while its view is in use.
  tessarine::layout::Chrome chrome;
  tessarine::preview::Playback playback = tessarine::preview::Playback::fresh();
  // Empty until a presentation runs. The view gets a null pointer for it then, and refuses the
  // actions that drive a presentation.
  std::optional<tessarine::engine::Presenting> presenting;
  // Requests that the tool cannot carry out during the call, such as starting a presentation, are
  // collected here for the test to look at.
  ws::view::Commands commands;
  std::optional<ws::view::View> view;
  std::optional<tessarine::keyframes::KeyframeView> keyframes;
  // Builds the view of an active window from the state at this moment. It has to be called again
  // after presenting or keyframes is filled, because the earlier view still holds null for them.
  void live() {
    view.emplace(chrome, playback, presenting ? &*presenting : nullptr, keyframes ? &*keyframes : nullptr,
                 &commands);
  }
  // The view for a document whose window is not the active one. It gets neither a presentation nor
  // a place for commands.
  void kept() { view.emplace(ws::view::kept(chrome, playback, keyframes ? &*keyframes : nullptr)); }
};

TEST(AgentWorkspaceView, WithoutAViewTheToolIsUnavailable) {
  auto doc = Doc::demo();
  EXPECT_EQ(doc.error("control_view", {{"action", "status"}}), "The live view is unavailable");
}

TEST(AgentWorkspaceView, AKeptWindowRunsOnlyWhatNeedsNoLiveWindow) {
  auto doc = Doc::demo();
  Window w;
  w.kept();
  doc.view = &*w.view;
  const auto status = doc.ok("control_view", {{"action", "status"}});
  EXPECT_EQ(status["presentation"], nullptr);
  EXPECT_EQ(status["keyframes"], nullptr);
  EXPECT_EQ(status["slide_id"], doc.slide(0));
  // An unknown action gets the same answer as the real ones, so the test for an active window
  // comes before the action's name is looked at.
  for (const char* action : {"preview_play", "keyframe_view", "present", "bogus"}) {
    EXPECT_EQ(doc.error("control_view", {{"action", action}}),
              "The live view is unavailable: the document's window is not the active one")
        << action;
  }
  // One flag is given as a boolean and one as text. The first is set in the window's own chrome,
  // the second is passed over without an error.
  const auto set =
      doc.ok("control_view", {{"action", "set_view"}, {"rulers", true}, {"snap", "no"}});
  EXPECT_EQ(set["rulers"], true);
  EXPECT_TRUE(w.chrome.rulers);
  EXPECT_TRUE(w.chrome.snap) << "a value that is not a boolean leaves the flag";
  const auto selected = doc.ok("control_view", {{"action", "select"}, {"slide_id", doc.slide(2)}});
  EXPECT_EQ(selected["slide_id"], doc.slide(2));
}

TEST(AgentWorkspaceView, GuidesAreCheckedBeforeAnythingIsWritten) {
  auto doc = Doc::demo();
  Window w;
  w.live();
  doc.view = &*w.view;
  namespace arrange = tsr_model::arrange;
  // Both ends of the range are allowed, so guides may lie on the very edge of the slide.
  const auto set = doc.ok(
      "control_view", {{"action", "set_guides"}, {"vertical", {0, 1920}}, {"horizontal", {540}}});
  EXPECT_EQ(set["vertical"], json({0, 1920}));
  EXPECT_EQ(set["horizontal"], json({540}));
  struct Case {
    json arguments;
    std::string want;
  };
  // The positions just outside either edge, by half a pixel or by one, are refused, and so is a
  // number given as text. In the last row the vertical list is good and the horizontal one is not:
  // neither may be written.
  const Case cases[] = {
      {{{"vertical", {1920.5}}},
       "vertical guide positions must be between 0 and 1920 slide pixels"},
      {{{"vertical", {-1}}}, "vertical guide positions must be between 0 and 1920 slide pixels"},
      {{{"horizontal", {1081}}},
       "horizontal guide positions must be between 0 and 1080 slide pixels"},
      {{{"horizontal", {"5"}}},
       "horizontal guide positions must be between 0 and 1080 slide pixels"},
      {{{"vertical", {10}}, {"horizontal", 5}}, "Supply an array for horizontal"},
  };
  for (const auto& c : cases) {
    json arguments = c.arguments;
    arguments["action"] = "set_guides";
    EXPECT_EQ(doc.error("control_view", arguments), c.want) << arguments.dump();
  }
  // Still the guides from the first call. Had the last row been written one axis at a time, this
  // would read 10.
  EXPECT_EQ(arrange::guides(doc.studio->props, arrange::Axis::Vertical),
            (std::vector<float>{0, 1920}));
  const auto cleared = doc.ok("control_view", {{"action", "clear_guides"}});
  EXPECT_EQ(cleared["vertical"], json::array());
  ASSERT_TRUE(doc.raw("edit_content", R"({"action":"undo"})"));
  EXPECT_EQ(arrange::guides(doc.studio->props, arrange::Axis::Vertical),
            (std::vector<float>{0, 1920}))
      << "clearing the guides is one agent step";
}

TEST(AgentWorkspaceView, PreviewStepsStopAtTheLastBuild) {
  auto doc = Doc::demo();
  Window w;
  w.live();
  doc.view = &*w.view;
  // The step asked for lies far past the last build, and the preview stops there instead of
  // refusing. The number of builds is read from the answer, so the test does not depend on how
  // many the demo has.
  const auto status = doc.ok("control_view", {{"action", "preview_step"}, {"step", 99}});
  ASSERT_GT(status["preview"]["steps"].get<std::size_t>(), 0u) << "the first demo slide has builds";
  EXPECT_EQ(status["preview"]["step"], status["preview"]["steps"]);
  EXPECT_EQ(status["preview"]["show_builds"], true);
  const auto back = doc.ok("control_view", {{"action", "preview_stop"}});
  EXPECT_EQ(back["preview"]["playing"], false);
  // The phase in this call is good and the element is not on the slide shown, so the message is
  // about the slide.
  EXPECT_EQ(doc.error("control_view",
                      {{"action", "preview_build"}, {"element_id", 424242}, {"phase", "in"}}),
            "Select the element's slide first");
  // The element is real now, which leaves the phase as the mistake: it is matched with its case.
  const std::uint64_t element = doc.slides()[0].elements[0].id;
  EXPECT_EQ(doc.error("control_view",
                      {{"action", "preview_build"}, {"element_id", element}, {"phase", "IN"}}),
            "Use in, emphasis or out for the build phase");
  // The window has no keyframe view, so even an active window refuses this action.
  EXPECT_EQ(doc.error("control_view", {{"action", "keyframe_view"}}),
            "The keyframe view is unavailable");
  EXPECT_EQ(doc.error("control_view", {{"action", "bogus"}}), "Unknown view action");
  // An action that is no text is reported as missing, not as unknown.
  EXPECT_EQ(doc.error("control_view", {{"action", 3}}), "Missing action");
}

TEST(AgentWorkspaceView, LayerSelectionsAreCapped) {
  std::vector<Block> blocks;
  // There is no separator among these paragraphs, so they share one slide, which then has enough
  // elements to go past the limit.
  for (int i = 0; i < 130; ++i)
    blocks.emplace_back(0, BlockKind::Paragraph, "Item " + std::to_string(i));
  Doc doc(std::move(blocks));
  Window w;
  w.live();
  doc.view = &*w.view;
  json layers = json::array();
  for (const auto& element : doc.slides()[0].elements) layers.push_back(element.id);
  ASSERT_GE(layers.size(), 129u);
  // These take the first 128 and the first 129 ids of the same list, the largest selection allowed
  // and the smallest refused.
  json allowed(layers.begin(), layers.begin() + 128);
  json refused(layers.begin(), layers.begin() + 129);
  const auto ok = doc.ok(
      "control_view", {{"action", "select"}, {"slide_id", doc.slide(0)}, {"layer_ids", allowed}});
  EXPECT_EQ(ok["layer_ids"].size(), 128u);
  EXPECT_EQ(doc.error("control_view",
                      {{"action", "select"}, {"slide_id", doc.slide(0)}, {"layer_ids", refused}}),
            "Choose up to 128 layer IDs on the slide");
  EXPECT_EQ(doc.error("control_view",
                      {{"action", "select"}, {"slide_id", doc.slide(0)}, {"layer_ids", {"x"}}}),
            "Invalid layer ID");
  EXPECT_EQ(doc.error("control_view", {{"action", "select"}, {"slide_id", 424242}}),
            "Unknown slide ID");
  // The prefix also fits Item 30 to Item 39, but Item 3 stands before them and the first match is
  // taken.
  const std::uint64_t block = doc.editor.blocks()[doc.at("Item 3")].id;
  doc.ok("control_view", {{"action", "select"}, {"slide_id", doc.slide(0)}, {"block_id", block}});
  EXPECT_EQ(doc.editor.cursor(), (tsr_blocks::Position{doc.at("Item 3"), 0}))
      << "a caret at the block's start";
}

TEST(AgentWorkspaceView, PresentationsAreDrivenByRequests) {
  auto doc = Doc::demo();
  Window w;
  w.live();
  doc.view = &*w.view;
  EXPECT_EQ(doc.error("control_view",
                      {{"action", "present"}, {"from_start", true}, {"slide_id", doc.slide(1)}}),
            "Choose slide_id or from_start");
  EXPECT_EQ(doc.error("control_view", {{"action", "present_next"}}),
            "There is no live presentation");
  const auto start = doc.ok("control_view", {{"action", "present"}, {"slide_id", doc.slide(1)}});
  // The answer says the start was requested, not that it happened. The call leaves a command for
  // the window, naming the deck and the slide to begin with.
  EXPECT_EQ(start, json({{"presentation_start_requested", true}, {"slide_id", doc.slide(1)}}));
  ASSERT_EQ(w.commands.size(), 1u);
  EXPECT_EQ(w.commands[0],
            tsr_app_commands::command::Command::PlayWindowed(doc.studio->id, doc.slide(1)));

  // Plays the part of the program that would have started the presentation. The count of pending
  // steps is set one below its largest value.
  w.presenting.emplace();
  w.presenting->forward_pending = std::numeric_limits<std::uint32_t>::max() - 1;
  // The view above was built without a presentation, so it is built again to see the new one.
  w.live();
  doc.view = &*w.view;
  // While presenting, editor preview actions and unknown names are turned away with the same
  // answer.
  EXPECT_EQ(doc.error("control_view", {{"action", "bogus"}}),
            "End the presentation before using the editor preview");
  EXPECT_EQ(doc.error("control_view", {{"action", "preview_play"}}),
            "End the presentation before using the editor preview");
  // The first of the three steps brings the count to its largest value and the other two leave it
  // there. Without that stop it would wrap to 0 and the waiting steps would be lost.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(doc.ok("control_view", {{"action", "present_next"}}),
              json({{"requested", "present_next"}}));
  }
  EXPECT_EQ(w.presenting->forward_pending, std::numeric_limits<std::uint32_t>::max());
  // The presentation was made without being given slides, so a slide that is in the deck is still
  // outside it.
  EXPECT_EQ(doc.error("control_view", {{"action", "present_jump"}, {"slide_id", doc.slide(1)}}),
            "This slide is outside the presentation");
  EXPECT_FALSE(doc.ok("control_view", {{"action", "status"}})["presentation"].is_null());
  EXPECT_EQ(doc.error("control_view", {{"action", "present"}}),
            "A presentation is already running");
  // Stopping marks the presentation as ended for the window to act on; the object itself stays in
  // place.
  doc.ok("control_view", {{"action", "present_stop"}});
  EXPECT_TRUE(w.presenting->ended);
  // Once it has ended and a recording is set, the presentation no longer counts as live, and a
  // second stop is refused although the object is still there.
  w.presenting->recording = 0;
  EXPECT_EQ(doc.error("control_view", {{"action", "present_stop"}}),
            "There is no live presentation");
}

TEST(AgentWorkspaceView, TheLiveViewWorksOnTheWorldsResources) {
  auto doc = Doc::demo();
  ecs::World world;
  // The error names the resource that was missing. Chrome is asked for before playback, so adding
  // them one at a time shows both messages.
  EXPECT_EQ(ws::view::LiveView::fetch(world).error(), "chrome");
  world.insert_resource(tessarine::layout::Chrome{});
  EXPECT_EQ(ws::view::LiveView::fetch(world).error(), "playback");
  world.insert_resource(tessarine::preview::Playback::fresh());
  // The message type has to be registered in the world before commands can be sent to it and read
  // back.
  world.add_message<tsr_app_commands::command::Command>();
  auto live = ws::view::LiveView::fetch(world);
  ASSERT_TRUE(live) << live.error();
  // Commands gather here while the tool runs and go out afterwards with send, which also empties
  // the buffer for the next call.
  ws::view::Commands buffer;
  auto view = live->view(buffer);
  doc.view = &view;
  doc.ok("control_view", {{"action", "set_view"}, {"guides", false}});
  EXPECT_FALSE(world.get_resource<tessarine::layout::Chrome>()->guides)
      << "the view acts on the resource";
  doc.ok("control_view", {{"action", "present"}, {"from_start", true}});
  ASSERT_EQ(buffer.size(), 1u);
  EXPECT_EQ(world.messages<tsr_app_commands::command::Command>()->size(), 0u)
      << "nothing is sent during the call";
  live->send(buffer);
  EXPECT_TRUE(buffer.empty());
  // A fresh cursor reads from the start of the queue, so it sees the one command that send put
  // there.
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
  std::vector<tsr_app_commands::command::Command> sent;
  cursor.read(*world.messages<tsr_app_commands::command::Command>(),
              [&](const tsr_app_commands::command::Command& c) { sent.push_back(c); });
  EXPECT_EQ(sent, (std::vector{tsr_app_commands::command::Command::PlayWindowed(doc.studio->id,
                                                                                doc.slide(0))}));

  // The presentation is added after the fetch, and the next view made from the same live view has
  // to find it. A view made earlier is not updated, which is why the document is pointed at the
  // new one.
  world.insert_resource(tessarine::engine::Presenting{});
  auto presenting = live->view(buffer);
  doc.view = &presenting;
  EXPECT_FALSE(doc.ok("control_view", {{"action", "status"}})["presentation"].is_null());
  EXPECT_EQ(doc.error("control_view", {{"action", "select"}, {"slide_id", doc.slide(0)}}),
            "End the presentation before using the editor preview");
}

TEST(AgentWorkspaceContent, CutElementsPasteTwiceWithNewIds) {
  Doc doc({Block(0, BlockKind::Paragraph, "one"), Block(0, BlockKind::Paragraph, "two"),
           Block(0, BlockKind::Paragraph, "three")});
  const std::uint64_t one = doc.id_of("one");
  const std::uint64_t two = doc.id_of("two");
  // One id is given as a number and the other as text, and both are taken.
  const auto cut =
      doc.ok("edit_content", {{"action", "cut"}, {"element_ids", {one, std::to_string(two)}}});
  EXPECT_EQ(cut, json({{"action", "cut"}, {"elements", 2}}));
  EXPECT_EQ(doc.texts(), (std::vector<std::string>{"---", "three"}));
  // Pasting does not use up what was cut. The first paste puts both blocks at the end and the
  // second puts them there again, with ids that differ from each other and from the first
  // original's.
  const auto first = doc.ok("edit_content", {{"action", "paste"}});
  const auto second = doc.ok("edit_content", {{"action", "paste"}});
  EXPECT_EQ(doc.texts(), (std::vector<std::string>{"---", "three", "one", "two", "one", "two"}));
  ASSERT_EQ(first["block_ids"].size(), 2u);
  ASSERT_EQ(second["block_ids"].size(), 2u);
  EXPECT_NE(first["block_ids"], second["block_ids"]);
  EXPECT_NE(first["block_ids"][0], one);
  EXPECT_EQ(doc.error("edit_content", {{"action", "delete"}, {"element_id", 424242}}),
            "Choose element or group IDs from this slide");
  const std::uint64_t three = doc.id_of("three");
  // The range is given in bytes instead of by its text: 0 to 5 covers the whole word. The variants
  // below change one member each.
  const json link = {{"action", "format_inline"},
                     {"block_id", three},
                     {"start_byte", 0},
                     {"end_byte", 5},
                     {"kind", "link"}};
  json with_url = link;
  with_url["url"] = "https://example.com";
  EXPECT_EQ(doc.ok("edit_content", with_url)["spans"].size(), 1u);
  json blank = link;
  blank["url"] = "   ";
  EXPECT_EQ(doc.ok("edit_content", blank)["spans"], json::array())
      << "a blank url removes the link";
  json past = link;
  // The word ends at byte 5, so a range up to 9 is refused and not cut to fit.
  past["end_byte"] = 9;
  EXPECT_EQ(doc.error("edit_content", past), "The selection extends past the block");
}

// --- Tool list and transcript

TEST(AgentWorkspaceDescribe, TitlesAndDetails) {
  auto doc = Doc::demo();
  // The second slide is passed as the one to fall back on, so a call that names no slide it can
  // read is described as Slide 2. The number shown counts from 1.
  const auto describe = [&](std::string name, std::string arguments) {
    const auto call =
        tsr_cloud_client::cloud::ToolCall::replay("c", std::move(name), std::move(arguments));
    return ws::describe(call, doc.deck(), doc.slide(1), doc.studio, doc.editor);
  };
  EXPECT_EQ(describe("read_slides", "{}"), (ws::ToolDescription{"Read slides", "Outline", false}));
  EXPECT_EQ(describe("read_slides", json({{"slide_id", doc.slide(2)}}).dump()),
            (ws::ToolDescription{"Read slides", "Slide 3", false}));
  EXPECT_EQ(describe("edit_text", json({{"slide_id", std::to_string(doc.slide(2))}}).dump()),
            (ws::ToolDescription{"Edit text", "Slide 2", true}))
      << "a string slide id is not taken";
  EXPECT_FALSE(describe("edit_keyframes", R"({"action":"read"})").mutating);
  EXPECT_TRUE(describe("edit_keyframes", "{}").mutating);
  EXPECT_FALSE(describe("edit_content", R"({"action":"copy"})").mutating);
  // A tool without a title of its own is shown by its name with the underscore turned into a
  // space.
  EXPECT_EQ(describe("use_scripting", "{}"), (ws::ToolDescription{"use scripting", "", false}));
  // Describing must work for a call whose arguments cannot be parsed, since its row is shown even
  // though the call itself will be refused.
  EXPECT_EQ(describe("write_svg", "not json"), (ws::ToolDescription{"Write SVG", "Slide 2", true}));
}

TEST(AgentWorkspaceDescribe, TheToolListCarriesTheDesignDefinitions) {
  const auto list = ws::definitions();
  ASSERT_EQ(list.size(), 15u);
  std::vector<std::string> names;
  // Stays null if the tool is not in the list, and the checks after the loop then fail on the
  // missing members.
  json inspect;
  for (const auto& one : list) {
    // Each definition is written to text and parsed back, so the checks see the JSON form and not
    // the program's own type.
    const json tool = json::parse(json_text::write(one));
    names.push_back(tool["function"]["name"]);
    if (names.back() == "inspect_design") inspect = tool;
  }
  EXPECT_NE(std::ranges::find(names, "edit_design"), names.end());
  EXPECT_EQ(inspect["function"]["strict"], true);
  EXPECT_EQ(inspect["function"]["parameters"]["required"], json({"target", "query", "page"}));
  EXPECT_EQ(inspect["function"]["parameters"]["additionalProperties"], false);
  EXPECT_EQ(inspect["type"], "function");
}

TEST(AgentWorkspaceDescribe, DesignToolsAreHandedToTheDesignEntry) {
  auto doc = Doc::demo();
  // The answer comes from the design tools' own argument check. Were the names not handed on, it
  // would say that the tool is unavailable.
  for (const char* name : {"inspect_design", "edit_design"})
    EXPECT_EQ(doc.error(name, json::object()), "Missing target") << name;
  const auto sections = doc.ok("inspect_design", {{"target", "deck"}, {"query", ""}, {"page", 0}});
  EXPECT_FALSE(sections["sections"].empty());
}

}  // namespace
