// Studios in a world: derivation after edits, the unsaved-changes test,
// the caret followed into the selection, linked undo and group moves.
#include <gtest/gtest.h>

#include "ecs/ecs.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/walkthrough/marks.hpp"
#include "tsr_model/walkthrough/model.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

using tessarine::state::Studio;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_document_session::document::EditorDocument;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Runs studios inside an app, where app.update() stands for one frame. Tests edit through editor()
// or studio(), then call update() to let the session systems derive the deck and follow the
// change; what they check before the update is what the call did by itself. The helpers look the
// components up again on each call, so no reference has to be kept across a frame.
class StudioWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    // Spawning an EditorDocument alone is then enough to get a Studio as well.
    app.register_required_components<EditorDocument, Studio>();
  }
  // The spawn already brings a required Studio; the insert replaces it with one that holds the
  // given properties. Nothing is derived until the next update.
  ecs::Entity open(tsr_blocks::Editor editor, tsr_model::props::Props props = tsr_model::props::Props()) {
    const ecs::Entity e = app.world().spawn(EditorDocument{std::move(editor)});
    app.world().insert(e, Studio::create(std::move(props)).value());
    return e;
  }
  tsr_blocks::Editor& editor(ecs::Entity e) { return app.world().get_mut<EditorDocument>(e)->get().editor; }
  Studio& studio(ecs::Entity e) { return app.world().get_mut<Studio>(e)->get(); }
  // The studio does not hold the editor, so the current revision is passed in.
  bool dirty(ecs::Entity e) { return studio(e).dirty(editor(e).revision()); }

  ecs::App app;
};

// Title / A / B on one slide, then C on a second slide.
tsr_blocks::Editor two_slides() {
  // The tests use these block ids as element ids. Block 13 is the separator and no element: slide
  // 0 has 10, 11 and 12, slide 1 has 14.
  return tsr_blocks::Editor::create({Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "A"),
                                     Block(12, BlockKind::Paragraph, "B"), Block(13, BlockKind::Paragraph, "---"),
                                     Block(14, BlockKind::Paragraph, "C")});
}

// The cursor is placed by block index, but tests name blocks by id. Typing a new line shifts the
// indices, so they are looked up at each use. An unknown id records a failure and answers 0, which
// lets the test run on.
std::size_t index_of(const tsr_blocks::Editor& editor, std::uint64_t id) {
  for (std::size_t i = 0; i < editor.blocks().size(); ++i)
    if (editor.blocks()[i].id == id) return i;
  ADD_FAILURE() << "no block " << id;
  return 0;
}

TEST_F(StudioWorld, NewDeckIsCleanAfterItsFirstDeriveDirtyAfterTypingCleanAfterUndo) {
  auto deck = tessarine::document::new_deck();
  ASSERT_EQ(deck.document.blocks().back().text, "Hello, world!");
  const ecs::Entity doc = open(std::move(deck.document), std::move(deck.props));
  EXPECT_FALSE(studio(doc)->saved) << "no saved marker before the first Derive";
  // The first derivation also sets the saved marker, which is why a new deck counts as having no
  // unsaved changes.
  app.update();
  EXPECT_FALSE(dirty(doc));
  EXPECT_EQ(studio(doc)->derived_revision, editor(doc).revision());
  ASSERT_FALSE(studio(doc)->deck.slides.empty());
  EXPECT_FALSE(studio(doc)->edited_at) << "the first derivation is no edit";

  editor(doc).insert_text("x");
  app.update();
  EXPECT_TRUE(dirty(doc));
  EXPECT_EQ(studio(doc)->derived_revision, editor(doc).revision()) << "re-derived in the same frame";
  EXPECT_TRUE(studio(doc)->edited_at);

  // Undo returns to the earlier revision instead of making a higher one, so the comparison with
  // the saved marker comes out equal again.
  ASSERT_TRUE(editor(doc).undo());
  app.update();
  EXPECT_FALSE(dirty(doc)) << "back at the saved revision";

  // Changed conversations make it dirty without any edit.
  studio(doc).media.conversations.revision += 1;
  // No update in between: the conversations' revision is read at the moment of asking.
  EXPECT_TRUE(dirty(doc));
}

TEST_F(StudioWorld, CaretOnAnotherSlideMakesItCurrentAndClearsTheSelection) {
  const ecs::Entity doc = open(two_slides());
  app.update();
  ASSERT_EQ(studio(doc)->deck.slides.size(), 2u);
  const std::uint64_t both[] = {11, 12};
  // The first id becomes the primary element and the rest are the picked ones, so the primary is
  // not repeated in picked.
  studio(doc).select(both);
  EXPECT_EQ(studio(doc)->element, 11u);
  EXPECT_EQ(studio(doc)->picked, std::vector<std::uint64_t>{12});

  // Within the slide's own blocks the selection stays put.
  editor(doc).move_cursor(index_of(editor(doc), 11), 1, false);
  app.update();
  EXPECT_EQ(studio(doc)->current, 0u);

  // Block 14 is at index 4, past the separator, and so belongs to slide 1. The studio notices this
  // in the next update, not in the cursor move.
  editor(doc).move_cursor(index_of(editor(doc), 14), 0, false);
  app.update();
  EXPECT_EQ(studio(doc)->current, 1u);
  EXPECT_TRUE(studio(doc)->picked.empty()) << "the old slide's selection is cleared";
  EXPECT_EQ(studio(doc)->element, 14u) << "the caret's element is selected";
}

TEST_F(StudioWorld, SelectSlidePastTheEndAnswersFalseAndChangesNothing) {
  const ecs::Entity doc = open(two_slides());
  app.update();
  const std::uint64_t one[] = {12};
  studio(doc).select(one);
  // Two slides have indices 0 and 1, so 2 is the first one out of range.
  EXPECT_FALSE(studio(doc).select_slide(editor(doc), 2));
  EXPECT_EQ(studio(doc)->current, 0u);
  EXPECT_EQ(studio(doc)->element, 12u);
  // Works at once, without an update. The caret goes to index 4, the block of the slide's first
  // element, and not to the separator at index 3.
  EXPECT_TRUE(studio(doc).select_slide(editor(doc), 1));
  EXPECT_EQ(studio(doc)->current, 1u);
  EXPECT_EQ(studio(doc)->element, 14u);
  EXPECT_EQ(editor(doc).cursor().block, index_of(editor(doc), 14));
}

TEST_F(StudioWorld, LinkedPropertyGroupUndoesAndRedoesOneFrameAfterItsTextStep) {
  const ecs::Entity doc = open(two_slides());
  app.update();
  editor(doc).move_cursor(index_of(editor(doc), 11), 1, false);
  editor(doc).insert_text("!");
  // The serial names the text step just typed; it has to be read before another edit takes its
  // place as the last one.
  const std::uint64_t step = *editor(doc).last_edit_serial();
  auto& props = studio(doc)->props;
  // The id returned here stands for whatever is set until end_group, so the link below can undo
  // and redo it as a whole.
  const std::uint64_t group = props.begin_group();
  ASSERT_TRUE(props.set(Target::element(11), "color", PropValue::text("red")));
  props.end_group();
  studio(doc).link_undo(editor(doc), step, group);
  app.update();

  // The editor's undo touches the text only. The linked property group follows in the next update,
  // when the studio sees that the text step is gone.
  ASSERT_TRUE(editor(doc).undo());
  EXPECT_TRUE(studio(doc)->props.get(Target::element(11), "color")) << "not before the frame";
  app.update();
  EXPECT_FALSE(studio(doc)->props.get(Target::element(11), "color"));
  EXPECT_EQ(editor(doc).blocks()[index_of(editor(doc), 11)].text, "A");

  ASSERT_TRUE(editor(doc).redo());
  app.update();
  EXPECT_EQ(studio(doc)->props.get(Target::element(11), "color"), PropValue::text("red"));
}

TEST_F(StudioWorld, GroupedElementMovedToAnotherSlideLosesItsGroupOutsideTheHistory) {
  tsr_model::props::Props props;
  const std::uint64_t g = tsr_model::groups::kGroupBit | 1;
  ASSERT_TRUE(tsr_model::groups::set_parent(props, 11, g));
  ASSERT_TRUE(tsr_model::groups::set_parent(props, 12, g));
  const ecs::Entity doc = open(two_slides(), std::move(props));
  app.update();
  ASSERT_EQ(tsr_model::groups::group_of(studio(doc)->props, 12), g);
  // Taken after the setup and the first frame, so whatever those recorded is part of the baseline,
  // and later checks show only what the move adds.
  const auto history = studio(doc)->props.history_len();

  // A separator typed before B puts B on a slide of its own.
  editor(doc).move_cursor(index_of(editor(doc), 12), 0, false);
  editor(doc).insert_text("---\n");
  app.update();
  // The slides are now Title and A, then B, then C. Elements 11 and 12 no longer share one, so 12
  // leaves the group while 11 stays in it.
  ASSERT_EQ(studio(doc)->deck.slides.size(), 3u);
  EXPECT_FALSE(tsr_model::groups::group_of(studio(doc)->props, 12)) << "the link across slides is gone";
  EXPECT_EQ(tsr_model::groups::group_of(studio(doc)->props, 11), g);
  EXPECT_EQ(studio(doc)->props.history_len(), history) << "outside the property history";
  // The lost membership is kept here, since the property history has no entry for it. The undo and
  // redo below bring it back and remove it again, each in the frame after the editor's own step.
  ASSERT_EQ(studio(doc).group_moves.size(), 1u);

  ASSERT_TRUE(editor(doc).undo());
  app.update();
  EXPECT_EQ(tsr_model::groups::group_of(studio(doc)->props, 12), g) << "undo brings the membership back";
  ASSERT_TRUE(editor(doc).redo());
  app.update();
  EXPECT_FALSE(tsr_model::groups::group_of(studio(doc)->props, 12)) << "redo removes it again";
  EXPECT_EQ(studio(doc)->props.history_len(), history);
}

TEST_F(StudioWorld, LayerRowsAndEditorSelectionsOfTheCurrentSlide) {
  tsr_model::props::Props props;
  const std::uint64_t g = tsr_model::groups::kGroupBit | 1;
  ASSERT_TRUE(tsr_model::groups::set_parent(props, 11, g));
  ASSERT_TRUE(tsr_model::groups::set_parent(props, 12, g));
  const ecs::Entity doc = open(two_slides(), std::move(props));
  app.update();
  // Set to true so that the check after the selection proves a change and not just a default.
  studio(doc)->editor_focus = true;

  // A group row: its members, the first as primary, the caret on it.
  const std::uint64_t group_row[] = {g};
  ASSERT_TRUE(studio(doc).select_layer_rows(editor(doc), group_row));
  EXPECT_EQ(studio(doc)->element, 11u);
  EXPECT_EQ(studio(doc)->picked, std::vector<std::uint64_t>{12});
  EXPECT_EQ(studio(doc)->selected_group, g);
  EXPECT_EQ(editor(doc).cursor().block, index_of(editor(doc), 11));
  EXPECT_FALSE(studio(doc)->editor_focus) << "the keyboard leaves the text";

  // A row of another slide changes nothing.
  const std::uint64_t elsewhere[] = {14};
  // Element 14 is on slide 1 while slide 0 is current. The call must refuse before it touches the
  // selection.
  EXPECT_FALSE(studio(doc).select_layer_rows(editor(doc), elsewhere));
  EXPECT_EQ(studio(doc)->element, 11u);
  EXPECT_EQ(studio(doc)->selected_group, g);

  // In the editor: the outermost group of the element is selected, the
  // element stays primary and the caret goes to its block.
  const std::uint64_t b[] = {12};
  // Unlike the group row above, where the first member leads, the element asked for stays primary:
  // 12 leads and 11 becomes the picked one.
  ASSERT_TRUE(studio(doc).select_elements_in_editor(editor(doc), b));
  EXPECT_EQ(studio(doc)->element, 12u);
  EXPECT_EQ(studio(doc)->picked, std::vector<std::uint64_t>{11});
  EXPECT_EQ(editor(doc).cursor().block, index_of(editor(doc), 12));
  EXPECT_FALSE(studio(doc).select_elements_in_editor(editor(doc), elsewhere));
  EXPECT_EQ(studio(doc)->element, 12u);

  // Following the editor again keeps only the primary.
  studio(doc).follow_editor_selection();
  EXPECT_FALSE(studio(doc).followed);
  EXPECT_EQ(studio(doc)->element, 12u);
}

TEST_F(StudioWorld, MediaSelectionFollowsTheCaretAndAOnePictureSelection) {
  // Three bytes in UTF-8. Offsets here count bytes, so in "ab" + placeholder + "cd" the picture
  // covers 2 to 5.
  const std::string placeholder = "\xEF\xBF\xBC";  // U+FFFC
  Block image(20, BlockKind::Image, placeholder);
  // Embed 5 sits at offset 0 of its block. The same id comes back in the media selection below.
  image.embeds.push_back({5, 0, tsr_blocks::EmbedKind::Image{"pic.png"}});
  Block text(21, BlockKind::Paragraph, "ab" + placeholder + "cd");
  text.embeds.push_back({6, 2, tsr_blocks::EmbedKind::InlineImage{"inline.png"}});
  const ecs::Entity doc = open(tsr_blocks::Editor::create(
      {Block(10, BlockKind::heading(1), "Title"), std::move(image), std::move(text)}));
  app.update();
  using tsr_document_session::MediaSelection;

  // In an image block the caret alone selects the picture, with no range needed.
  editor(doc).move_cursor(index_of(editor(doc), 20), 0, false);
  app.update();
  EXPECT_EQ(studio(doc)->media_selection, (MediaSelection{"pic.png", index_of(editor(doc), 20), 5, false}));

  const std::size_t b = index_of(editor(doc), 21);
  editor(doc).move_cursor(b, 2, false);
  // Extends from 2 to 5, exactly the placeholder's three bytes, so the selection holds the one
  // inline picture and no text.
  editor(doc).move_cursor(b, 5, true);
  app.update();
  EXPECT_EQ(studio(doc)->media_selection, (MediaSelection{"inline.png", b, 6, true}));

  editor(doc).move_cursor(index_of(editor(doc), 10), 1, false);
  app.update();
  EXPECT_FALSE(studio(doc)->media_selection) << "the caret elsewhere selects no picture";
}

TEST_F(StudioWorld, WalkthroughMarksFollowTheirCodeThroughAnEdit) {
  namespace wt = tsr_model::walkthrough;
  tsr_model::props::Props props;
  // In "let total = sum(xs);" the word sum starts at offset 12.
  const wt::Anchor at{std::nullopt, "sum", 12, wt::AnchorKind::Text};
  const auto mark = wt::add_mark(props, 30, wt::MarkKind::Highlight, at, std::nullopt, "");
  ASSERT_TRUE(mark);
  ASSERT_TRUE(wt::has_walkthrough(props, 30));
  const ecs::Entity doc = open(tsr_blocks::Editor::create({Block(10, BlockKind::heading(1), "Code"),
                                                           Block(30, BlockKind::Code, "let total = sum(xs);\nprint(total);")}),
                               std::move(props));
  // Derives once before the edit, so the new text arrives as a change and not as the document's
  // first state.
  app.update();
  editor(doc).move_cursor(index_of(editor(doc), 30), 0, false);
  // Ten bytes with the line break, all in front of the anchor, so its offset must go from 12 to
  // 22.
  editor(doc).insert_text("// header\n");
  app.update();
  ASSERT_EQ(editor(doc).blocks()[index_of(editor(doc), 30)].text, "// header\nlet total = sum(xs);\nprint(total);");
  EXPECT_EQ(wt::Anchor::read(studio(doc)->props, wt::mark_target(30, *mark), "at"),
            (wt::Anchor{std::nullopt, "sum", 22, wt::AnchorKind::Text}));
}

TEST_F(StudioWorld, EveryEditorDocumentGetsAStudio) {
  // Spawned without a Studio and without going through open(), so only the required component can
  // supply one.
  const ecs::Entity bare = app.world().spawn(EditorDocument{tsr_blocks::Editor::create({})});
  EXPECT_TRUE(app.world().has<Studio>(bare));
  app.update();
  // A document with no blocks gets its saved marker in the first frame as well.
  EXPECT_TRUE(app.world().get<Studio>(bare)->session().saved);
}

}  // namespace
