// Comment threads in a headless world: the scripted step, anchors and their
// underlines under a peer's edits, the review's actions, the composer's
// keys and small services, the sidebar, thread panel and pins, and placing
// a comment on the stage with its on-stage draft.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "laid_out_node.hpp"
#include "sync_world.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/sync/comments.hpp"
#include "tessarine/sync/comments_ui.hpp"
#include "tsr_app_commands/command.hpp"
#include "common/clock.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/hover.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"

namespace {

namespace cm = tessarine::sync::comments;
namespace targets = tessarine::sync::comments::targets;
using sync_test::SyncWorld;
using tsr_app_commands::payloads::CommentAction;
using tsr_model::props::Owner;
using tsr_model::props::WriteAccess;

::ui::EditableText editable(std::string text) {
  ::ui::EditableText field;
  // Only the text is filled in; the other fields of the editable keep their defaults.
  field.text = std::move(text);
  return field;
}

// A sync test world with the comments plugin added. Tests drive it in two ways: `comment` runs a
// scripted step directly and hands back its error, while `act` sends an action message and runs a
// frame, so that failures appear in the studio's status instead. Both write threads into the
// studio's props, which the tests then read back with `tsr_model::comments`.
class CommentWorld : public SyncWorld {
 public:
  // Serving is what makes the document a shared one. Passing false leaves it unshared, which the
  // comment steps refuse. The closing step lets the plugin's systems run once before a test looks
  // at the review.
  explicit CommentWorld(bool serve = true) {
    app.add_plugins(cm::CommentsPlugin{});
    if (serve) {
      EXPECT_TRUE(run(tessarine::sync::local::steps::Serve{}));
    }
    step();
  }
  // Calls the step's code without a frame, so a test that looks at something a system updates has
  // to call `step` afterwards.
  std::expected<void, std::string> comment(cm::Step s) { return cm::run(s, world(), std::nullopt); }
  cm::Step on(cm::On target, std::string text) { return {targets::OnTarget{target}, std::move(text)}; }
  std::string dumped() {
    std::string out;
    cm::dump(studio(), out);
    return out;
  }
  // Dereferences the resource unchecked, so the plugin must have been added, as the constructor
  // does.
  cm::Review& review() { return *world().get_resource<cm::Review>(); }
  // The message is written before the frame, so the frame's systems handle it and the caller can
  // assert on the outcome at once.
  void act(CommentAction action) {
    world().write_message(action);
    step();
  }
  // Expects exactly one thread in the whole document. A wrong count is a non-fatal failure, and
  // with no thread at all the result is 0, so the caller keeps running with an id that finds
  // nothing.
  std::uint64_t only_thread() {
    const auto all = tsr_model::comments::all(studio()->props);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? 0 : all.front().id;
  }
  // A composer for the review as it stands, holding the text.
  ecs::Entity composer(std::string text) {
    // The field copies the review's selection, scope and reply generation, which tie the composer
    // to the thread and moment it was made for. Both optionals are dereferenced, so a thread must
    // be open or a new comment started before this is called.
    const auto& r = review();
    return world().spawn(cm::ui::ReplyField{*r.selection, *r.scope, r.reply_generation},
                         editable(std::move(text)));
  }
};

// Walks one thread through its life by scripted steps, then checks that steps which fail leave the
// document as it was.
TEST(CommentStep, PostsResolvesAndRepliesAndTheDumpShowsThem) {
  CommentWorld w;
  ASSERT_TRUE(w.comment(w.on(cm::On::Slide, "Check the title")));
  const auto id = w.only_thread();
  const std::string slide = std::to_string(w.studio()->current_slide()->key);
  // The dump counts the opening text as a reply and does not adapt the noun, hence "1 replies" for
  // a thread nobody has answered yet. The ids are read from the document, as they are not fixed in
  // advance.
  EXPECT_EQ(w.dumped(), "comments 1 \u00B7 open 1\n  comment " + std::to_string(id) + " on slide " + slide +
                            " \u00B7 slide \u00B7 open \u00B7 1 replies \u00B7 \"Check the title\" \u00B7 by "
                            "\"Local reviewer\"\n");
  // The CRLF gives the reply a second line. It must still count as a single reply, as the total of
  // 2 below shows.
  ASSERT_TRUE(w.comment({targets::Reply{id}, "Done\r\nsecond line"}));
  ASSERT_TRUE(w.comment({targets::Resolve{id}, std::nullopt}));
  // Resolving again is no failure.
  ASSERT_TRUE(w.comment({targets::Resolve{id}, std::nullopt}));
  // The newline in the searched text pins the end of the summary line, so "open 0" cannot match as
  // the start of a longer line.
  EXPECT_NE(w.dumped().find("comments 1 \u00B7 open 0\n"), std::string::npos) << w.dumped();
  // Two replies are the opening text and "Done"; neither of the two resolves adds one.
  EXPECT_NE(w.dumped().find("resolved \u00B7 2 replies"), std::string::npos) << w.dumped();

  struct Case {
    cm::Step step;
    std::string error;
  };
  // Unknown ids, an empty text and a text target without a selection each have their own message.
  // The id 42 must not be the id of the thread made above.
  const Case cases[] = {
      {{targets::Reply{42}, "x"}, "Comment 42 is missing"},
      {{targets::Resolve{42}, std::nullopt}, "Comment 42 is missing"},
      {w.on(cm::On::Slide, ""), "Enter a comment"},
      {w.on(cm::On::Text, "x"), "Select text for this comment"},
  };
  // The assert stops at the first step that unexpectedly succeeds, because `error()` may not be
  // read from an expected that holds a value.
  for (const auto& c : cases) {
    const auto ran = w.comment(c.step);
    ASSERT_FALSE(ran) << c.error;
    EXPECT_EQ(ran.error(), c.error);
  }
  // Still the one thread from the start: the empty comment and the one without a selection created
  // nothing.
  EXPECT_EQ(tsr_model::comments::all(w.studio()->props).size(), 1u);
  // The quote inside the text is escaped in the debug form, so the text's end stays recognisable.
  EXPECT_EQ(cm::debug_text(w.on(cm::On::Slide, "a\"b")), "Step { at: Slide, text: \"a\\\"b\" }");
}

// Sharing is checked before the target is looked up: resolving thread 1, which does not exist,
// reports the unshared document and not a missing comment.
TEST(CommentStep, AnUnsharedDocumentRefusesEveryStep) {
  CommentWorld w(false);
  ASSERT_FALSE(cm::shared(w.studio()));
  for (const cm::Step& s : {w.on(cm::On::Slide, "x"), cm::Step{targets::Resolve{1}, std::nullopt}}) {
    const auto ran = w.comment(s);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "Comments are available on shared documents");
  }
  // The dump still works on an unshared document and shows an empty summary without thread lines.
  EXPECT_EQ(w.dumped(), "comments 0 \u00B7 open 0\n");
}

// Goes through the order in which an automatic target is chosen: a focused, non-empty text
// selection first, then the selected element, then the current slide. The explicit targets follow,
// which report an error where the automatic one would fall back.
TEST(CommentAnchor, TheEditorStateDecidesTheTarget) {
  CommentWorld w;
  const std::size_t block = w.block("Two columns");
  // The anchor is built against the current slide, so the slide that holds the block has to be
  // selected first.
  ASSERT_TRUE(w.studio().select_slide(w.editor(), w.studio()->deck.locate(block).slide));
  const auto located = w.studio()->deck.locate(block);
  ASSERT_TRUE(located.element);
  // `locate` gives positions in the deck, but an owner is named by the element's id, so the
  // position is translated here.
  const std::uint64_t element = w.studio()->deck.slides[located.slide].elements[*located.element].id;
  const std::uint64_t slide = w.studio()->current_slide()->key;

  // A focused selection: the text, held as collaboration cursors.
  (void)w.editor().move_cursor(block, 0, false);
  (void)w.editor().move_cursor(block, 3, true);
  // The selection alone is not enough for the automatic target; the editor must also have the
  // focus.
  w.studio()->editor_focus = true;
  auto text = cm::anchor(w.studio(), w.editor(), cm::at::Automatic{});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->first, Owner::element(element));
  const auto* range = std::get_if<tsr_model::comments::Anchor::Text>(&text->second.value);
  ASSERT_NE(range, nullptr);
  // The document is shared, so the range is kept as cursors that move with edits. The unshared
  // case further down gets plain offsets instead.
  EXPECT_TRUE(std::holds_alternative<tsr_model::comments::TextRange::Cursors>(range->range.value));

  // A collapsed caret: the selected element, else the slide.
  (void)w.editor().move_cursor(block, 2, false);
  // The focus flag is still set here, so it is the empty selection that makes the choice pass on
  // to the element.
  w.studio()->element = element;
  auto on_element = cm::anchor(w.studio(), w.editor(), cm::at::Automatic{});
  ASSERT_TRUE(on_element);
  EXPECT_EQ(on_element->first, Owner::element(element));
  EXPECT_EQ(on_element->second, tsr_model::comments::Anchor{tsr_model::comments::Anchor::Element{}});
  // With neither a text selection nor an element left, the slide itself becomes the owner.
  w.studio()->element.reset();
  auto on_slide = cm::anchor(w.studio(), w.editor(), cm::at::Automatic{});
  ASSERT_TRUE(on_slide);
  EXPECT_EQ(on_slide->first, Owner::slide(slide));

  // A selection from the end of one block into the next spans two.
  (void)w.editor().move_cursor(block, w.text(block).size(), false);
  (void)w.editor().move_cursor(block + 1, 1, true);
  // The selection runs from the end of `block` to offset 1 of the next block. Although it covers
  // no character of the first block, it still touches two and is refused.
  const auto two = cm::anchor(w.studio(), w.editor(), cm::at::Text{});
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error(), "Select text within one block for this comment");
  // An explicit point is kept exactly as given, even outside the slide. Clamping belongs to the
  // press on the stage, not to the anchor.
  const auto point = cm::anchor(w.studio(), w.editor(), cm::at::Point{-10, 5000});
  ASSERT_TRUE(point);
  EXPECT_EQ(point->second, (tsr_model::comments::Anchor{tsr_model::comments::Anchor::Point{-10, 5000}}));
  // The studio's element was reset above, and an explicit element target does not fall back to the
  // slide.
  const auto none = cm::anchor(w.studio(), w.editor(), cm::at::Element{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Choose an element");
}

// Follows one underline through an insertion in front of it and the deletion of the text under it.
TEST(CommentAnchor, UnderlinesFollowAPeersEditAndVanishWithTheirText) {
  CommentWorld w;
  ASSERT_TRUE(w.run(tessarine::sync::local::steps::Peer{"ana"}));
  const std::size_t block = w.block("Two columns");
  ASSERT_TRUE(w.studio().select_slide(w.editor(), w.studio()->deck.locate(block).slide));
  (void)w.editor().move_cursor(block, 4, false);
  (void)w.editor().move_cursor(block, 11, true);  // "columns"
  w.studio()->editor_focus = true;
  // `Here` takes its target from the editor's state, which is why the selection and the focus are
  // set up first.
  ASSERT_TRUE(w.comment({targets::Here{}, "Which columns?"}));
  w.step();
  auto ranges = cm::text_ranges(w.studio(), w.editor(), block);
  ASSERT_EQ(ranges.size(), 1u);
  // "Two " is four characters long and "columns" seven, so the underline covers 4 up to, but not
  // including, 11.
  EXPECT_EQ(ranges[0].start, 4u);
  EXPECT_EQ(ranges[0].end, 11u);

  // The peer inserts four characters at offset 0, in front of the commented word. The comment
  // itself is not touched, so any shift of the underline has to come from its cursors.
  ASSERT_TRUE(w.run(tessarine::sync::local::steps::PeerInsert{"ana", "Two columns", "Our ", 0}));
  w.step();
  w.step();
  ASSERT_TRUE(w.text(w.block("Our Two columns")).starts_with("Our Two columns"));
  // The block is looked up again by its new text, because the text that found it before no longer
  // starts it.
  ranges = cm::text_ranges(w.studio(), w.editor(), w.block("Our Two columns"));
  ASSERT_EQ(ranges.size(), 1u);
  // Both ends move by the length of "Our ": 4 + 4 = 8 and 11 + 4 = 15, so the same word stays
  // underlined.
  EXPECT_EQ(ranges[0].start, 8u);
  EXPECT_EQ(ranges[0].end, 15u);

  // The commented word deleted: no underline, the thread stays.
  const std::size_t at = w.block("Our Two columns");
  // Deletes exactly the underlined range, 8 to 15. The editor is changed directly, so the studio
  // must be derived from it again before the ranges are asked for.
  w.editor().replace_range({at, 8}, {at, 15}, "");
  w.studio().rederive(w.editor());
  w.step();
  EXPECT_TRUE(cm::text_ranges(w.studio(), w.editor(), at).empty());
  // A thread outlives the text it was attached to; it has to be removed explicitly.
  EXPECT_EQ(tsr_model::comments::all(w.studio()->props).size(), 1u);
}

// Builds the editor and the studio by hand from the demo document, without a world or a sharing
// session, so that no cursors exist to hold the range.
TEST(CommentAnchor, WithoutACollaborationStateTheRangeIsOffsets) {
  auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
  studio.rederive(editor);
  // The search has no end check: it relies on the demo document having a block that starts with
  // "Two columns".
  std::size_t block = 0;
  while (!editor.blocks()[block].text.starts_with("Two columns")) ++block;
  ASSERT_TRUE(studio.select_slide(editor, studio->deck.locate(block).slide));
  (void)editor.move_cursor(block, 0, false);
  (void)editor.move_cursor(block, 3, true);
  // The explicit text target needs no focus flag; a selection within one block is enough.
  const auto placed = cm::anchor(studio, editor, cm::at::Text{});
  ASSERT_TRUE(placed) << placed.error();
  const auto& range = std::get<tsr_model::comments::Anchor::Text>(placed->second.value).range;
  // Offsets count from the start of the block, so the first three characters are 0 to 3.
  EXPECT_EQ(range.value, (decltype(range.value){tsr_model::comments::TextRange::Offsets{0, 3}}));
  // Unshared: no underline is drawn.
  EXPECT_TRUE(cm::text_ranges(studio, editor, block).empty());
  // Without an identity the author falls back to the all-zero id and the name "Local reviewer",
  // which is also the name the dump shows in the first test.
  EXPECT_EQ(cm::author(studio, std::nullopt),
            (tsr_model::comments::Author{"00000000-0000-0000-0000-000000000000", "Local reviewer"}));
}

// Takes one thread through three access settings: comments may be resolved, answered and removed
// under `CommentsOnly`, and nothing may be changed or started under `None`.
TEST(CommentActions, WriteAccessDecidesWhatMayChange) {
  CommentWorld w;
  ASSERT_TRUE(w.comment(w.on(cm::On::Slide, "First")));
  const auto id = w.only_thread();

  w.studio()->props.set_write_access(WriteAccess::CommentsOnly);
  w.act(CommentAction::Resolve(id));
  EXPECT_TRUE(tsr_model::comments::get(w.studio()->props, id)->resolved);
  w.act(CommentAction::Open(id));
  // Submit posts to the thread the review has open, so this must hold before a composer is made
  // from the review.
  ASSERT_EQ(w.review().thread(), id);
  w.composer("Second");
  w.act(CommentAction(CommentAction::Kind::Submit));
  // The opening text and "Second" make two.
  EXPECT_EQ(tsr_model::comments::get(w.studio()->props, id)->replies.size(), 2u);
  // Posting moves the generation on. The composer used here was made at 0 and no longer matches,
  // so it cannot post the same text twice.
  EXPECT_EQ(w.review().reply_generation, 1u);

  w.studio()->props.set_write_access(WriteAccess::None);
  for (const CommentAction a : {CommentAction::Remove(id), CommentAction(CommentAction::Kind::Add),
                                CommentAction(CommentAction::Kind::PlaceOnPreview)}) {
    // The status is cleared before each action; otherwise the message left by the previous one
    // would satisfy the check.
    w.studio()->set_status("", false);
    w.act(a);
    EXPECT_EQ(w.studio()->status, "This document is read-only") << a.debug();
    EXPECT_TRUE(w.studio()->status_error);
  }
  // Removing needs write access again, as the same action was refused just above.
  w.studio()->props.set_write_access(WriteAccess::CommentsOnly);
  w.act(CommentAction::Remove(id));
  EXPECT_TRUE(tsr_model::comments::all(w.studio()->props).empty());
  // The removed thread was the open one, so the selection has to go with it and not point at a
  // missing id.
  EXPECT_FALSE(w.review().selection);
}

// Actions have no return value, so their errors are checked in the studio's status. The second
// half covers a successful Submit and a stale one.
TEST(CommentActions, FailuresReachTheStatusLine) {
  CommentWorld w;
  struct Case {
    CommentAction action;
    std::string status;
  };
  // Submit is tried while nothing is selected, so it fails before any composer matters.
  const Case cases[] = {
      {CommentAction::Open(42), "Comment 42 is missing"},
      {CommentAction::Resolve(42), "Comment 42 is missing"},
      {CommentAction(CommentAction::Kind::Submit), "Open a comment first"},
  };
  for (const auto& c : cases) {
    w.studio()->set_status("", false);
    w.act(c.action);
    EXPECT_EQ(w.studio()->status, c.status) << c.action.debug();
  }
  // Add starts a new comment on the slide; Submit posts it and opens it.
  w.act(CommentAction(CommentAction::Kind::Add));
  // Add selects a new comment that does not exist in the document yet; the thread is created by
  // Submit.
  ASSERT_TRUE(w.review().selection);
  EXPECT_TRUE(w.review().open);
  const auto field = w.composer("Fresh");
  w.act(CommentAction(CommentAction::Kind::Submit));
  // After posting, the selection moves from the unsaved comment to the thread just created.
  EXPECT_EQ(w.review().thread(), w.only_thread());
  // The old composer's generation is stale: a second Submit does nothing.
  w.world().despawn(field);
  // This field carries the current selection and scope, and differs from a valid composer by its
  // generation 0 alone. That isolates the generation check: if it were missing, "x" would be
  // posted as a second reply.
  w.world().spawn(cm::ui::ReplyField{*w.review().selection, *w.review().scope, 0}, editable("x"));
  w.act(CommentAction(CommentAction::Kind::Submit));
  EXPECT_EQ(tsr_model::comments::get(w.studio()->props, w.only_thread())->replies.size(), 1u);
}

// Covers two situations in which an action must not take effect: while presenting, and when it
// belongs to another document's scope.
TEST(CommentActions, PresentingDropsActionsAndAnotherScopeRebinds) {
  CommentWorld w;
  // Switched on early so that it can be seen to survive the change of scope further down.
  w.act(CommentAction(CommentAction::Kind::ShowResolved));
  w.act(CommentAction(CommentAction::Kind::Add));
  ASSERT_TRUE(w.review().selection);
  w.world().insert_resource(tessarine::engine::Presenting{});
  w.act(CommentAction(CommentAction::Kind::ToggleSidebar));
  // Presenting also drops the comment that Add had started, not just the new action.
  EXPECT_FALSE(w.review().selection);
  EXPECT_TRUE(w.review().open);  // the toggle was dropped
  w.world().remove_resource<tessarine::engine::Presenting>();

  // Another document's scope: the sidebar closes, the filters stay.
  cm::Scope other = *w.review().scope;
  other.session.value += 1000;
  w.review().bind(other);
  // The review is now bound to a scope that is not the studio's. The next frame notices this,
  // binds it to the current scope again and resets what belonged to the old one.
  w.step();
  EXPECT_FALSE(w.review().open);
  EXPECT_TRUE(w.review().show_resolved);
  EXPECT_EQ(*w.review().scope, cm::Scope::current(w.studio(), w.world()));
  // A click built for the other scope is dropped by the routing.
  w.world().write_message(cm::Scoped{other, CommentAction(CommentAction::Kind::ToggleSidebar)});
  w.step();
  EXPECT_FALSE(w.review().open);
}

// A picked point belongs to the slide it was picked on. Saving is tried from another slide first
// and then, with the same placement, from the right one.
TEST(CommentActions, APointSavedAfterASlideSwitchIsRefused) {
  CommentWorld w;
  ASSERT_TRUE(w.studio().select_slide(w.editor(), 0));
  w.act(CommentAction(CommentAction::Kind::PlaceOnPreview));
  ASSERT_TRUE(w.review().placing(w.studio()));
  // Picking uses up the pending placement and returns it together with the point, so a second
  // press cannot pick again.
  const auto placement = w.review().pick_point(100, 200);
  ASSERT_TRUE(placement);
  EXPECT_FALSE(w.review().placement);
  ASSERT_TRUE(w.studio().select_slide(w.editor(), 1));
  // Slide 1 is current while the placement was made for slide 0, so the save is refused.
  const auto saved = cm::save_point_comment(w.studio(), w.review(), w.world(), *placement, "Here");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "The comment\u2019s slide is no longer available");
  ASSERT_TRUE(w.studio().select_slide(w.editor(), 0));
  // The refusal did not spoil the placement: back on its slide the same value saves. The blanks
  // around the text are trimmed.
  ASSERT_TRUE(cm::save_point_comment(w.studio(), w.review(), w.world(), *placement, "  Here  "));
  const auto thread = tsr_model::comments::get(w.studio()->props, w.only_thread());
  EXPECT_EQ(thread->replies.front().text, "Here");
  EXPECT_EQ(thread->anchor, (tsr_model::comments::Anchor{tsr_model::comments::Anchor::Point{100, 200}}));
  EXPECT_EQ(w.review().thread(), thread->id);
}

// Form edits arrive as a field id and a value. An id of the form "cm.<thread>.resolved" sets the
// resolved state, and "cm.reply" fills the composer and posts.
TEST(CommentComposer, FormEditsBecomeActions) {
  CommentWorld w;
  ASSERT_TRUE(w.comment(w.on(cm::On::Slide, "First")));
  const auto id = w.only_thread();
  const std::string key = "cm." + std::to_string(id) + ".resolved";
  using tsr_design::form::field::FieldId;
  using tsr_model::props::PropValue;
  struct Case {
    std::string field;
    PropValue value;
    bool resolved;
  };
  // The cases run in order on the same thread, and `resolved` is the state after each one. The two
  // ignored edits come while the thread is resolved and would reopen it if they were accepted, so
  // the expected true shows that they had no effect.
  const Case cases[] = {
      {key, PropValue::boolean(true), true},
      {key, PropValue::boolean(false), false},
      {"cm.+" + std::to_string(id) + ".resolved", PropValue::boolean(true), true},
      {"cm..resolved", PropValue::boolean(false), true},  // ignored
      {key, PropValue::text("false"), true},              // not a boolean: ignored
  };
  for (const auto& c : cases) {
    w.world().write_message(tsr_design::form::spec::FormEdit{FieldId::from(c.field), c.value, std::nullopt});
    w.step();
    EXPECT_EQ(tsr_model::comments::get(w.studio()->props, id)->resolved, c.resolved) << c.field;
  }

  // "cm.reply" fills the one composer and posts it.
  w.act(CommentAction::Open(id));
  // The edit needs an existing composer to fill, so an empty one is made for the open thread
  // first.
  w.composer("");
  w.world().write_message(
      tsr_design::form::spec::FormEdit{FieldId::from("cm.reply"), PropValue::text("Typed"), std::nullopt});
  w.step();
  EXPECT_EQ(tsr_model::comments::get(w.studio()->props, id)->replies.back().text, "Typed");
}

// Checks the small text functions on their own, without a world.
TEST(CommentComposer, FieldIdsMentionsAndTimes) {
  struct Field {
    std::string_view id;
    std::optional<std::uint64_t> thread;
  };
  // The part between the dots must be a number as a whole: "4x" is refused and not read as 4, a
  // leading plus is accepted, and a value of twenty nines does not fit in 64 bits and gives no id
  // instead of a wrapped one.
  for (const auto& c : std::initializer_list<Field>{{"cm.42.resolved", 42},
                                                    {"cm.+42.resolved", 42},
                                                    {"cm..resolved", std::nullopt},
                                                    {"cm.4x.resolved", std::nullopt},
                                                    {"cm.99999999999999999999.resolved", std::nullopt},
                                                    {"cm.reply", std::nullopt}})
    EXPECT_EQ(cm::ui::resolved_field(c.id), c.thread) << c.id;

  struct Mention {
    std::string_view text;
    bool found;
  };
  // A mention matches in any letter case but must stand alone: a letter before it, or a letter or
  // underscore after it, rules it out, and "é" counts as a letter too. In the last case the first
  // hit, inside "@anabel", fails, and the search has to go on to find "@ana!".
  for (const auto& c : std::initializer_list<Mention>{{"ask @ana", true},
                                                      {"@ANA, look", true},
                                                      {"@ana.", true},
                                                      {"hi @anabel", false},
                                                      {"x@ana", false},
                                                      {"@ana_b", false},
                                                      {"@anaé", false},
                                                      {"@anabel and @ana!", true}})
    EXPECT_EQ(cm::ui::mentions(c.text, "@ana"), c.found) << c.text;

  struct Time {
    std::uint64_t ms;
    std::string_view text;
  };
  // Times are cut to the minute and not rounded: 86'399'999 ms is one millisecond short of a full
  // day and still reads 23:59. The third value falls on the leap day of 2000, a century year that
  // does have one.
  for (const auto& c : std::initializer_list<Time>{{0, "1970-01-01 00:00 UTC"},
                                                   {86'399'999, "1970-01-01 23:59 UTC"},
                                                   {951'782'400'000, "2000-02-29 00:00 UTC"},
                                                   {1'700'000'000'000, "2023-11-14 22:13 UTC"}})
    EXPECT_EQ(cm::ui::timestamp(c.ms), c.text) << c.ms;
}

// The comments sidebar mounted under a plain node of the primary window.
class SidebarWorld : public CommentWorld {
 public:
  // The sidebar and its button share one parent node of fixed size. The settings resource is added
  // before the step, so it is present in the first frame that runs with the sidebar mounted.
  SidebarWorld() {
    ::ui::Node root;
    root.width = ::ui::Val::px(800);
    root.height = ::ui::Val::px(600);
    holder = world().spawn(root);
    cm::ui::mount_sidebar(world(), holder);
    cm::ui::sidebar_button(world(), holder);
    world().insert_resource(tessarine::settings::Settings{});
    step();
  }
  // Every text under the node, depth first.
  std::vector<std::string> texts(ecs::Entity e) {
    // A parent's text comes before its children's and empty texts are left out, so the first entry
    // of a panel is its title and whole lists can be compared directly.
    std::vector<std::string> out;
    if (const auto* t = world().get<::ui::Text>(e); t && !t->text.empty()) out.push_back(t->text);
    for (const ecs::Entity c : world().children(e)) {
      auto more = texts(c);
      out.insert(out.end(), more.begin(), more.end());
    }
    return out;
  }
  // Finds the one entity that carries the marker's component type; the value passed in serves to
  // name the type and is not compared. If there is none, the failure is recorded and `holder`
  // returned, so that the caller has an entity to go on with.
  ecs::Entity marked(auto marker) {
    std::vector<ecs::Entity> found;
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<decltype(marker)>>()) found.push_back(e);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? holder : found.front();
  }
  // Writes a thread by "ana" straight into the props, past the review and its actions, as if it
  // came from someone else. The manual clock fixes the creation time, which decides the order in
  // the list. No frame runs here, so callers step or act before they read the sidebar.
  std::uint64_t add_on_slide(std::size_t slide, std::int64_t at, std::string text) {
    const common::ManualClock clock(at);
    auto id = tsr_model::comments::add(
        studio()->props, Owner::slide(studio()->deck.slides[slide].key),
        tsr_model::comments::Anchor{tsr_model::comments::Anchor::Slide{}},
        tsr_model::comments::Author{"ana-id", "ana"}, std::move(text), clock);
    EXPECT_TRUE(id);
    return id.value_or(0);
  }
  ecs::Entity holder;
};

// The message depends on the filters: "No matching comments" when the mention filter is on,
// otherwise "No open comments". A hidden resolved thread counts as no open comment.
TEST(CommentSidebar, AnEmptyListSaysWhyItIsEmpty) {
  SidebarWorld w;
  const auto list = w.marked(cm::ui::List{});
  w.act(CommentAction(CommentAction::Kind::ToggleSidebar));
  // The exact list also shows that both filters start switched off, without a check mark.
  EXPECT_EQ(w.texts(list), (std::vector<std::string>{"Resolved", "@me", "No open comments"}));
  w.act(CommentAction(CommentAction::Kind::Mentions));
  EXPECT_EQ(w.texts(list), (std::vector<std::string>{"Resolved", "\u2713 @me", "No matching comments"}));
  const auto id = w.add_on_slide(0, 5, "done");
  // Resolved at once, so the thread exists but stays out of the list until resolved threads are
  // shown.
  ASSERT_TRUE(tsr_model::comments::resolve(w.studio()->props, Owner::slide(w.studio()->deck.slides[0].key), id, true));
  // A second Mentions action switches the filter off again.
  w.act(CommentAction(CommentAction::Kind::Mentions));
  EXPECT_EQ(w.texts(list), (std::vector<std::string>{"Resolved", "@me", "No open comments"}));
  w.act(CommentAction(CommentAction::Kind::ShowResolved));
  const auto texts = w.texts(list);
  EXPECT_EQ(texts[0], "\u2713 Resolved");
  EXPECT_NE(std::ranges::find(texts, "done"), texts.end()) << ::testing::PrintToString(texts);
}

// The threads are added in an order that is neither that of the slides nor that of the times, so
// the list cannot come out right by accident.
TEST(CommentSidebar, ListsBySlideThenTimeAndOpeningClearsTheUnreadBadge) {
  SidebarWorld w;
  const auto list = w.marked(cm::ui::List{});
  const auto badge = w.marked(cm::ui::Unread{});
  // Two new threads while it is closed: the badge says 2.
  w.add_on_slide(2, 5, "third a");
  w.add_on_slide(0, 9, "first");
  w.step();
  EXPECT_EQ(w.world().get<::ui::Text>(badge)->text, "2");
  w.add_on_slide(2, 2, "third b");
  w.act(CommentAction(CommentAction::Kind::ToggleSidebar));
  const auto shown = w.texts(list);
  // Slide index 0 is titled "Slide 1" and index 2 "Slide 3". Within the third slide, "third b"
  // from time 2 precedes "third a" from time 5, although it was added last.
  const std::vector<std::string> want_order = {"Slide 1", "first", "Slide 3", "third b", "third a"};
  std::vector<std::string> order;
  // Other texts of the cards are skipped; what is kept stays in the order shown, so the comparison
  // tests the order and the presence of all five.
  for (const auto& t : shown)
    if (std::ranges::find(want_order, t) != want_order.end()) order.push_back(t);
  EXPECT_EQ(order, want_order) << ::testing::PrintToString(shown);
  // Opening the sidebar marks the threads as read, including the one added just before it, and the
  // badge goes blank and does not show 0.
  EXPECT_EQ(w.world().get<::ui::Text>(badge)->text, "");
}

// How many panel titles the texts hold: a rebuilt panel keeps exactly one.
std::size_t titles(const std::vector<std::string>& texts) {
  return static_cast<std::size_t>(std::ranges::count_if(texts, [](const std::string& t) {
    return t == "New comment" || t == "Comment thread" || t == "Resolved thread";
  }));
}

// Keeps one panel through a new comment, a long thread, its resolving and the loss of write
// access. `titles` is checked along the way, since a rebuild that left old content behind would
// show two titles.
TEST(CommentPanel, ShowsTheNewestTwentyAndTheActionsWriteAccessAllows) {
  SidebarWorld w;
  const auto panel = w.marked(cm::ui::ThreadPanel{});
  w.act(CommentAction(CommentAction::Kind::Add));
  auto texts = w.texts(panel);
  EXPECT_EQ(texts.front(), "New comment");
  EXPECT_EQ(titles(texts), 1u);
  EXPECT_NE(std::ranges::find(texts, "Post comment"), texts.end());

  const auto id = w.add_on_slide(0, 1000, "c0");
  // Together with the opening "c0" this makes 20 entries, the largest number that is shown in
  // full.
  for (int i = 1; i < 20; ++i)
    ASSERT_TRUE(tsr_model::comments::reply(w.studio()->props, Owner::slide(w.studio()->deck.slides[0].key), id,
                                           {"bo-id", "bo"}, "c" + std::to_string(i)));
  w.act(CommentAction::Open(id));
  texts = w.texts(panel);
  EXPECT_EQ(titles(texts), 1u) << ::testing::PrintToString(texts);
  EXPECT_EQ(std::ranges::find(texts, "Show earlier"), texts.end());
  EXPECT_NE(std::ranges::find(texts, "c0"), texts.end());
  // The 21st entry pushes "c0" out of view and brings in "Show earlier".
  ASSERT_TRUE(tsr_model::comments::reply(w.studio()->props, Owner::slide(w.studio()->deck.slides[0].key), id,
                                         {"bo-id", "bo"}, "c20"));
  w.step();
  texts = w.texts(panel);
  EXPECT_NE(std::ranges::find(texts, "Show earlier"), texts.end());
  EXPECT_EQ(std::ranges::find(texts, "c0"), texts.end()) << "the oldest is hidden";
  EXPECT_EQ(texts.front(), "Comment thread");
  EXPECT_EQ(titles(texts), 1u) << ::testing::PrintToString(texts);

  w.act(CommentAction::Resolve(id));
  texts = w.texts(panel);
  EXPECT_EQ(texts.front(), "Resolved thread") << ::testing::PrintToString(texts);
  EXPECT_EQ(titles(texts), 1u) << ::testing::PrintToString(texts);
  EXPECT_NE(std::ranges::find(texts, "Reopen"), texts.end());

  // A viewer: no field and no buttons but Close (an icon button, no text).
  w.studio()->props.set_write_access(WriteAccess::None);
  // The access changed directly in the props, without an action, so a frame has to run for the
  // panel to follow.
  w.step();
  texts = w.texts(panel);
  EXPECT_EQ(std::ranges::find(texts, "Reply"), texts.end());
  EXPECT_EQ(std::ranges::find(texts, "Reopen"), texts.end());
  std::size_t fields = 0;
  for (ecs::Entity e : w.world().query<ecs::Entity, ecs::With<cm::ui::ReplyField>>()) {
    (void)e;
    // Counted over the whole world, which shows that the composer's entity itself is gone and not
    // just its label.
    ++fields;
  }
  EXPECT_EQ(fields, 0u);
}

// Cards in the list show the first line of the opening text and the number of answers to it.
TEST(CommentPanel, CardsCountRepliesAndShowTheFirstLine) {
  SidebarWorld w;
  const auto id = w.add_on_slide(0, 1000, "First line\r\nsecond");
  const auto list = w.marked(cm::ui::List{});
  w.act(CommentAction(CommentAction::Kind::ToggleSidebar));
  auto texts = w.texts(list);
  EXPECT_NE(std::ranges::find(texts, "First line"), texts.end()) << ::testing::PrintToString(texts);
  // The passes build on each other, each adding one reply. The opening text is not counted here,
  // unlike in the dump, and the noun follows the number: "1 reply", then "2 replies".
  for (const auto& [replies, label] : {std::pair{1, "1 reply"}, std::pair{2, "2 replies"}}) {
    ASSERT_TRUE(tsr_model::comments::reply(w.studio()->props, Owner::slide(w.studio()->deck.slides[0].key), id,
                                           {"bo-id", "bo"}, "more"));
    w.step();
    texts = w.texts(list);
    EXPECT_NE(std::ranges::find(texts, label), texts.end()) << replies << ::testing::PrintToString(texts);
  }
}

// Threads on the slide itself have no place of their own, so their pins are set side by side from
// the left, while a point thread's pin sits on its point.
TEST(CommentPins, SlideThreadsRowAlongTheTopAndLettersAreFullUpperCase) {
  CommentWorld w;
  ASSERT_TRUE(w.studio().select_slide(w.editor(), 0));
  for (const char* text : {"a", "b", "c"}) ASSERT_TRUE(w.comment(w.on(cm::On::Slide, text)));
  ASSERT_TRUE(w.comment({targets::At{300, 400}, "point"}));
  // No element map is needed, because none of these threads belongs to an element.
  const auto placed = cm::ui::pin_positions(w.studio(), nullptr);
  std::vector<std::array<float, 2>> at;
  for (const auto& p : placed) at.push_back(p.second);
  // The slide pins start at x 28 and advance by 28, all at y 24. The point thread does not take a
  // slot in that row.
  EXPECT_EQ(at, (std::vector<std::array<float, 2>>{{28, 24}, {56, 24}, {84, 24}, {300, 400}}));
  struct Case {
    std::string_view name, letter;
  };
  // Upper case may be longer than the letter it comes from: "ß" becomes "SS". A letter of several
  // bytes must be taken whole, as "é" shows, and an empty name gives a question mark.
  for (const auto& c : std::initializer_list<Case>{{"\u00DFen", "SS"}, {"", "?"}, {"ana", "A"}, {"\u00E9mile", "\u00C9"}})
    EXPECT_EQ(cm::ui::initial(c.name), c.letter) << c.name;
}


// Uses a hand-made map with known frames in place of a converted slide, so the expected positions
// can be worked out from the numbers.
TEST(CommentPins, ElementThreadsStackFromTheTopRightCornerAndTheSelectedElementsComeLast) {
  CommentWorld w;
  const std::size_t block = w.block("Two columns");
  ASSERT_TRUE(w.studio().select_slide(w.editor(), w.studio()->deck.locate(block).slide));
  const auto ids = w.studio()->slide_elements();
  ASSERT_GE(ids.size(), 2u);
  tsr_deck::SlideMap map;
  // The top-right corners follow from left plus width: 100 + 400 = 500 at y 100 for the first
  // frame, and 800 + 300 = 1100 at y 500 for the second.
  for (const auto& [id, frame] : {std::pair{ids[0], deck_model::Transform2d::rect(100, 100, 400, 200)},
                                  std::pair{ids[1], deck_model::Transform2d::rect(800, 500, 300, 300)}}) {
    auto& entry = map.elements.emplace_back();
    entry.id = id;
    entry.frame = frame;
  }
  const tsr_model::comments::Author ana{"ana-id", "ana"};
  const auto add = [&](Owner owner, tsr_model::comments::Anchor anchor) {
    const auto id = tsr_model::comments::add(w.studio()->props, owner, anchor, ana, "x");
    EXPECT_TRUE(id);
    return id.value_or(0);
  };
  const tsr_model::comments::Anchor on_element{tsr_model::comments::Anchor::Element{}};
  const auto first = add(Owner::element(ids[0]), on_element);
  const auto second = add(Owner::element(ids[0]), on_element);
  const auto other = add(Owner::element(ids[1]), on_element);
  // Added last, yet expected first below: the order of the pins comes from what owns the thread
  // before the order of creation.
  const auto slide = add(Owner::slide(w.studio()->current_slide()->key),
                         tsr_model::comments::Anchor{tsr_model::comments::Anchor::Slide{}});
  using Placed = std::vector<std::pair<std::uint64_t, std::array<float, 2>>>;
  // The slide's own pins, then each element's from its top-right corner.
  w.studio()->element.reset();
  // The second thread of the same element stands 24 to the right of the first: 500 + 24 = 524.
  EXPECT_EQ(cm::ui::pin_positions(w.studio(), &map),
            (Placed{{slide, {28, 24}}, {first, {500, 100}}, {second, {524, 100}}, {other, {1100, 500}}}));
  // The selected element's pins are drawn last, where they were.
  w.studio()->element = ids[0];
  // Selecting an element changes the order alone. Its two pins move behind the other element's and
  // keep their order between themselves and their positions.
  EXPECT_EQ(cm::ui::pin_positions(w.studio(), &map),
            (Placed{{slide, {28, 24}}, {other, {1100, 500}}, {first, {500, 100}}, {second, {524, 100}}}));
  // Without the element map, element threads get no pin.
  EXPECT_EQ(cm::ui::pin_positions(w.studio(), nullptr), (Placed{{slide, {28, 24}}}));
}

// A shared document whose current slide the preview shows: one
// `PreviewSlide` node and the engine's map of that slide.
class PreviewedWorld : public CommentWorld {
 public:
  // Inserts a plain stage and engine, and one preview node for the pins to hang from. `convert`
  // comes last because it needs the engine resource.
  PreviewedWorld() {
    world().insert_resource(tessarine::stage::Stage{});
    world().insert_resource(tessarine::engine::Engine());
    preview = world().spawn(::ui::Node{}, tessarine::engine::PreviewSlide{});
    convert();
  }
  // The engine's map counts as converted from the slide shown now.
  void convert() {
    auto* engine = world().get_resource<tessarine::engine::Engine>();
    // The map is empty, so pins for threads on the slide can be placed, but none for threads on
    // elements.
    engine->current_slide.emplace(deck_model::Slide::new_("s"), tsr_deck::SlideMap{});
    // Stores the key the engine would compute for the studio's present state, which makes the map
    // count as up to date. After a change of slide `convert` has to be called again, or the map
    // still stands for the earlier one.
    engine->converted = tessarine::engine::candidate_key(*engine, studio());
  }
  ecs::Entity preview;
};

// At a fixed zoom, opening a thread pans the stage until its pin is in the middle. At automatic
// fit the pan is left alone.
TEST(CommentPins, OpeningAThreadAtAManualZoomCentresItsPin) {
  PreviewedWorld w;
  ASSERT_TRUE(w.studio().select_slide(w.editor(), 0));
  w.convert();
  ASSERT_TRUE(w.comment(w.on(cm::On::Slide, "a")));
  ASSERT_TRUE(w.comment(w.on(cm::On::Slide, "b")));
  const auto all = tsr_model::comments::all(w.studio()->props);
  ASSERT_EQ(all.size(), 2u);
  w.step();
  std::size_t pins = 0;
  for (ecs::Entity e : w.world().query<ecs::Entity, ecs::With<cm::ui::Pin>>()) {
    // The pins are children of the preview slide, so they are laid out relative to it.
    EXPECT_EQ(w.world().parent(e), w.preview);
    ++pins;
  }
  EXPECT_EQ(pins, 2u);

  struct Case {
    std::optional<float> zoom;
    std::uint64_t thread;
    ::ui::Vec2 pan;
  };
  // The pan is the distance from the pin to the slide's centre at (960, 540), times the zoom. The
  // second thread's pin is at (56, 24), so zoom 2 gives (904 * 2, 516 * 2) = (1808, 1032); the
  // first, at (28, 24), gives (466, 258) at zoom 0.5.
  const Case cases[] = {
      {2.0f, all[1].id, {(960 - 56) * 2.0f, (540 - 24) * 2.0f}},
      {0.5f, all[0].id, {(960 - 28) * 0.5f, (540 - 24) * 0.5f}},
      {std::nullopt, all[1].id, {7, 9}},  // fit to the window: nothing moves
  };
  for (const auto& c : cases) {
    auto& stage = *w.world().get_resource<tessarine::stage::Stage>();
    stage.zoom = c.zoom;
    // A start value that neither computed pan equals, so a pan that was not updated is noticed,
    // and one that should stay is recognised.
    stage.pan = {7, 9};
    w.act(CommentAction::Open(c.thread));
    EXPECT_EQ(w.world().get_resource<tessarine::stage::Stage>()->pan, c.pan) << c.thread;
    // The request to reveal the pin is used up even when nothing moves; left standing, it could
    // pan the stage in a later frame.
    EXPECT_FALSE(w.review().reveal);
  }
}

// Both actions that start a comment need a slide to attach it to, and refuse with the same message
// when there is none.
TEST(CommentActions, WithoutACurrentSlideNothingIsStarted) {
  CommentWorld w;
  for (const CommentAction a : {CommentAction(CommentAction::Kind::Add),
                                CommentAction(CommentAction::Kind::PlaceOnPreview)}) {
    // One past the last slide is an index without a slide, which `current_slide` reports as null.
    w.studio()->current = w.studio()->deck.slides.size();
    ASSERT_EQ(w.studio()->current_slide(), nullptr);
    w.studio()->set_status("", false);
    w.act(a);
    EXPECT_EQ(w.studio()->status, "Choose a slide") << a.debug();
    EXPECT_FALSE(w.review().selection);
    EXPECT_FALSE(w.review().placement);
  }
}

// Keys as the window reports them: `held` go down first and up after.
void composer_keys(SidebarWorld& w, std::vector<window::KeyCode> held, window::KeyCode tapped) {
  // The default state stands for a key going down, which is why it is not set for the first
  // messages.
  window::KeyboardInput input;
  for (const auto k : held) {
    input.key_code = k;
    w.world().write_message(input);
  }
  input.key_code = tapped;
  w.world().write_message(input);
  // The same input object is reused, so this state also applies to the held keys in the loop
  // below, which turns those messages into releases.
  input.state = window::ButtonState::Released;
  w.world().write_message(input);
  // A frame runs while the held keys are still down. Releasing them before it would hide the
  // modifiers from the composer.
  w.step();
  for (const auto k : held) {
    input.key_code = k;
    w.world().write_message(input);
  }
  w.step();
}

// Runs the composer the panel builds itself, with real key messages and input focus, unlike the
// tests that spawn a `ReplyField` by hand.
TEST(CommentComposer, EnterWithAnyModifiersPostsAndEscapeCloses) {
  SidebarWorld w;
  w.world().init_resource<::ui::InputFocus>();
  const auto id = w.add_on_slide(0, 1000, "first");
  w.act(CommentAction::Open(id));
  using K = window::KeyCode;
  const std::vector<std::vector<K>> modifiers = {{}, {K::ShiftLeft}, {K::ControlLeft}, {K::AltRight, K::ShiftRight}};
  std::size_t replies = 1;
  for (const auto& held : modifiers) {
    // Looked up again in each pass, since the composer belongs to one reply generation and posting
    // moves that on.
    const auto field = w.marked(cm::ui::ReplyField{});
    ASSERT_EQ(w.world().get_resource<::ui::InputFocus>()->get(), field) << "the composer has the keys";
    w.world().get_mut<::ui::EditableText>(field)->get().text = "reply " + std::to_string(replies);
    composer_keys(w, held, K::Enter);
    const auto thread = tsr_model::comments::get(w.studio()->props, id);
    // Raises the expected count before comparing. In the first pass 1 becomes 2, and the text
    // written above as "reply 1" is checked through `replies - 1`.
    ASSERT_EQ(thread->replies.size(), ++replies) << ::testing::PrintToString(held.size());
    EXPECT_EQ(thread->replies.back().text, "reply " + std::to_string(replies - 1));
  }
  ASSERT_EQ(w.review().thread(), id);
  composer_keys(w, {}, K::Escape);
  // Escape leaves the thread but not the sidebar.
  EXPECT_FALSE(w.review().selection);
  EXPECT_TRUE(w.review().open);

  // The Enter that opens a composer (as saving an on-stage comment does)
  // is not the composer's: it posts nothing.
  w.studio()->set_status("", false);
  // Open and Enter are written before the same frame, so the composer appears while that key press
  // is still among the frame's messages.
  w.world().write_message(CommentAction::Open(id));
  composer_keys(w, {}, K::Enter);
  ASSERT_EQ(w.review().thread(), id);
  EXPECT_EQ(tsr_model::comments::get(w.studio()->props, id)->replies.size(), replies);
  // An empty status shows that no post was even tried; an attempt with the new, empty field would
  // have left an error there.
  EXPECT_EQ(w.studio()->status, "");
}

// The stage of a shared document's window: the preview area and slide
// laid out as in the stage tests (the slide 960 px wide at (20, 130)), and
// the stage pointer and on-stage drafts run by hand.
class PlacementWorld : public CommentWorld {
 public:
  // The slide's top-left corner in the window: centred at (500, 400) and 960 by 540 large, it
  // starts at (500 - 480, 400 - 270). With scale 0.5, slide point (300, 400) is window point (20 +
  // 150, 130 + 200) = (170, 330).
  static constexpr ::ui::Vec2 kCorner{20, 130};
  PlacementWorld() {
    tessarine::stage::Stage stage;
    // Halves the 1920 by 1080 slide to the 960 by 540 that `frame` lays out. Corner, scale and
    // layout have to be changed together.
    stage.scale = 0.5f;
    world().insert_resource(stage);
    area = world().spawn(::ui::Node{}, tessarine::layout::PreviewArea{});
    slide = world().spawn(::ui::Node{}, tessarine::engine::PreviewSlide{});
    world().set_parent(slide, area);
    EXPECT_TRUE(studio().select_slide(editor(), 0));
    step();
  }
  tessarine::stage::Stage& stage() { return *world().get_resource<tessarine::stage::Stage>(); }
  ::ui::Vec2 window_point(float x, float y) { return {kCorner.x + x * 0.5f, kCorner.y + y * 0.5f}; }
  // One pointer frame at a window point.
  void frame(::ui::Vec2 at, bool pressed) {
    // The area covers x 0 to 1000 and y 50 to 750, so it leaves room around the slide for presses
    // that miss it. Layout is set before the pointer runs, which works from it.
    ui_test::lay_out(world(), area, {1000, 700}, {500, 400});
    ui_test::lay_out(world(), slide, {960, 540}, {500, 400});
    stage().scripted_pointer = tessarine::stage::ScriptedPointer{at, pressed, false, false};
    // The pointer's state lives in the fixture and carries over from call to call, so it can tell
    // a new press from a button still held.
    tessarine::stage::pointer(world(), ecs::Local<tessarine::stage::PointerState>(pointer_state));
  }
  void press(::ui::Vec2 at) {
    // A press takes two frames, down and up. Without the second, the next press would look like
    // the same button still being held.
    frame(at, true);
    frame(at, false);
  }
  // The on-stage drafts' finishing, once.
  void finish_drafts() {
    // Tests call this by hand after `request` or after moving the scripted pointer. Its state is
    // kept in the fixture between calls, as the pointer's is.
    tessarine::editor::stage_text::finish_input(world(),
                                                ecs::Local<tessarine::editor::stage_text::FinishState>(finish_state));
  }
  std::vector<ecs::Entity> drafts() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<tessarine::editor::stage_text::Draft>>()) out.push_back(e);
    return out;
  }
  tessarine::editor::stage_text::Draft& draft(ecs::Entity view) {
    return world().get_mut<tessarine::editor::stage_text::Draft>(view)->get();
  }
  void request(ecs::Entity view, tessarine::editor::stage_text::Finish finish) {
    // Only notes how the draft should end; the next `finish_drafts` carries it out.
    world().get_mut<tessarine::editor::View>(view)->get().finish = finish;
  }
  // Returns the cursor shape that the named owner holds, or nothing if it holds none or the
  // resource does not exist, so holds by other owners do not disturb the check.
  std::optional<std::string> cursor(std::string_view owner) {
    if (const auto* holds = world().get_resource<tsr_design::tooltip::CursorOverride>())
      for (const auto& [by, shape] : holds->holds)
        if (by == owner) return shape;
    return std::nullopt;
  }
  ecs::Entity area, slide;
  tessarine::stage::PointerState pointer_state;
  tessarine::editor::stage_text::FinishState finish_state;
};

// The full way of a point comment: start placing, press on the slide, write in the draft, save.
// Along the way come the inputs that must not move it forward.
TEST(CommentPlacement, APressOnTheSlidePicksThePointAndTheDraftSavesIt) {
  namespace st = tessarine::editor::stage_text;
  PlacementWorld w;
  w.act(CommentAction(CommentAction::Kind::PlaceOnPreview));
  ASSERT_TRUE(w.review().placement);

  // A press on a pin is the pin's.
  const ecs::Entity pin = w.world().spawn(::ui::Node{}, cm::ui::BlockStage{});
  // The pin lies right under the coming press and is marked to block the stage, so the placement
  // must stay pending and no draft may open.
  ui_test::lay_out(w.world(), pin, {24, 24}, w.window_point(300, 400));
  w.press(w.window_point(300, 400));
  EXPECT_TRUE(w.review().placement);
  EXPECT_FALSE(w.stage().text_view);
  EXPECT_TRUE(w.drafts().empty());
  // Removed so that the same point is free for the press that does count.
  w.world().despawn(pin);

  // Hovering the slide shows the placement cursor; a press picks the point.
  w.frame(w.window_point(300, 400), false);
  EXPECT_EQ(w.cursor("comment-placement"), "cell");
  w.press(w.window_point(300, 400));
  EXPECT_FALSE(w.review().placement);
  EXPECT_EQ(w.cursor("comment-placement"), std::nullopt);
  auto open = w.drafts();
  ASSERT_EQ(open.size(), 1u);
  const ecs::Entity view = open.front();
  EXPECT_EQ(w.stage().text_view, view);
  // The draft is the stage's text view without the stage being focused; the focus is recorded as
  // the editor's.
  EXPECT_FALSE(w.stage().focused);
  EXPECT_TRUE(w.studio()->editor_focus);
  ASSERT_TRUE(w.draft(view).comment);
  // The window point is turned back into slide units: (170 - 20) / 0.5 = 300 and (330 - 130) / 0.5
  // = 400.
  EXPECT_EQ(w.draft(view).comment->point, (std::array<float, 2>{300, 400}));
  // The panel opens 8 px below and right of the press, titled for a comment.
  const auto* panel = w.world().get<::ui::Node>(w.draft(view).panel);
  const auto at = w.window_point(300, 400);
  EXPECT_EQ(panel->left, ::ui::Val::px(at.x + 8));
  EXPECT_EQ(panel->top, ::ui::Val::px(at.y + 8));
  std::vector<std::string> texts;
  // Walks the panel's tree with a stack. The order differs from that of `texts` in the sidebar
  // world, which does not matter as the checks just ask whether a text is there.
  std::vector<ecs::Entity> todo{w.draft(view).panel};
  while (!todo.empty()) {
    const ecs::Entity e = todo.back();
    todo.pop_back();
    if (const auto* t = w.world().get<::ui::Text>(e); t && !t->text.empty()) texts.push_back(t->text);
    for (const ecs::Entity c : w.world().children(e)) todo.push_back(c);
  }
  for (const char* want : {"Add comment", "Cancel", "Save"})
    EXPECT_NE(std::ranges::find(texts, want), texts.end()) << want << ::testing::PrintToString(texts);
  EXPECT_EQ(std::ranges::find(texts, "B"), texts.end());

  // A blank comment is refused and stays open; a press outside is ignored.
  w.request(view, st::Finish::Apply);
  w.finish_drafts();
  EXPECT_EQ(w.studio()->status, "Enter a comment");
  EXPECT_TRUE(w.studio()->status_error);
  ASSERT_EQ(w.drafts().size(), 1u);
  // The point (5, 5) is far from the panel, and a press there must neither save nor close the
  // draft.
  w.stage().scripted_pointer = tessarine::stage::ScriptedPointer{{5, 5}, true, false, false};
  w.finish_drafts();
  EXPECT_EQ(w.drafts().size(), 1u);

  // Taken before the typing, to show afterwards that the draft has its own editor and writes
  // nothing into the document's text.
  const auto revision = w.editor().revision();
  w.draft(view).editor.insert_text("  Look here ");
  w.request(view, st::Finish::Apply);
  w.finish_drafts();
  EXPECT_TRUE(w.drafts().empty());
  EXPECT_FALSE(w.stage().text_view);
  EXPECT_EQ(w.editor().revision(), revision) << "the document's text is untouched";
  const auto id = w.only_thread();
  const auto thread = tsr_model::comments::get(w.studio()->props, id);
  // The blanks typed around the text are trimmed on saving.
  EXPECT_EQ(thread->replies.front().text, "Look here");
  EXPECT_EQ(thread->owner, Owner::slide(w.studio()->current_slide()->key));
  EXPECT_EQ(thread->anchor, (tsr_model::comments::Anchor{tsr_model::comments::Anchor::Point{300, 400}}));
  EXPECT_TRUE(w.review().open);
  // Saving opens the sidebar with the new thread selected.
  EXPECT_EQ(w.review().thread(), id);
}

// The first half ends a placement before a point is picked, the second half ends a draft after
// one. Neither may leave a comment behind.
TEST(CommentPlacement, PointsAreClampedAndDraftsEndWithoutAComment) {
  namespace st = tessarine::editor::stage_text;
  PlacementWorld w;
  // Escape, a hidden preview and a presentation end placement before any
  // press.
  const std::pair<const char*, std::function<void(bool)>> ends[] = {
      {"escape",
       [&](bool on) {
         auto* keys = w.world().get_resource<window::KeyCodeInput>();
         if (on) {
           keys->press(window::KeyCode::Escape);
         } else {
           // Releasing alone could leave traces of the key for the next frame, so the state is
           // cleared as well before the next case starts placing.
           keys->release_all();
           keys->clear();
         }
       }},
      {"hidden preview",
       [&](bool on) {
         tessarine::layout::Chrome chrome;
         chrome.preview = !on;
         w.world().insert_resource(chrome);
       }},
      {"presenting",
       [&](bool on) {
         if (on) {
           w.world().insert_resource(tessarine::engine::Presenting{});
         } else {
           w.world().remove_resource<tessarine::engine::Presenting>();
         }
       }},
  };
  for (const auto& [what, set] : ends) {
    w.act(CommentAction(CommentAction::Kind::PlaceOnPreview));
    ASSERT_TRUE(w.review().placement) << what;
    set(true);
    // A frame without a press is enough: the pointer system itself ends the placement when it sees
    // the condition.
    w.frame(w.window_point(300, 400), false);
    set(false);
    EXPECT_FALSE(w.review().placement) << what;
    // The placement cursor must be released together with the placement, or it would stay on
    // screen.
    EXPECT_EQ(w.cursor("comment-placement"), std::nullopt) << what;
  }

  struct Case {
    ::ui::Vec2 press;
    std::array<float, 2> point;
    const char* ends;  // how the draft ends
  };
  // All three presses lie in the area. (10, 200) maps to x -20, clamped to 0, and y 140; (990,
  // 700) maps to (1940, 1140), clamped to the slide's far corner; (500, 400) is the exact centre.
  const Case cases[] = {
      {{10, 200}, {0, 140}, "cancel"},              // left of the slide, in the area
      {{990, 700}, {1920, 1080}, "slide switch"},   // below and right of it
      {{500, 400}, {960, 540}, "flush"},            // a finish that writes nothing
  };
  for (const auto& c : cases) {
    w.act(CommentAction(CommentAction::Kind::PlaceOnPreview));
    ASSERT_TRUE(w.review().placement) << c.ends;
    w.press(c.press);
    const auto open = w.drafts();
    ASSERT_EQ(open.size(), 1u) << c.ends;
    const ecs::Entity view = open.front();
    EXPECT_EQ(w.draft(view).comment->point, c.point) << c.ends;
    // The draft holds text that could be saved, so a missing comment at the end is due to the way
    // it ended and not to a blank text.
    w.draft(view).editor.insert_text("kept out");
    const auto revision = w.editor().revision();
    const std::string_view ends = c.ends;
    if (ends == "cancel") {
      w.request(view, st::Finish::Cancel);
      w.finish_drafts();
    } else if (ends == "slide switch") {
      ASSERT_TRUE(w.studio().select_slide(w.editor(), 1));
      // Applying on another slide cannot save the point, and unlike a blank comment this closes
      // the draft. The first slide is selected again for the next case.
      w.request(view, st::Finish::Apply);
      w.finish_drafts();
      ASSERT_TRUE(w.studio().select_slide(w.editor(), 0));
    } else {
      // Finishes the draft directly, without a request; the false argument keeps it from writing.
      st::finish(w.world(), view, false);
    }
    EXPECT_TRUE(w.drafts().empty()) << c.ends;
    EXPECT_FALSE(w.stage().text_view) << c.ends;
    EXPECT_EQ(w.editor().revision(), revision) << c.ends;
    EXPECT_TRUE(tsr_model::comments::all(w.studio()->props).empty()) << c.ends;
    w.step();
  }
}

// Checks the rectangle calculation alone. The panel is 340 by 170 where there is room, starts 8
// right of and below the point, and keeps a margin of 8 to the area's edges.
TEST(CommentPlacement, TheDraftPanelKeepsInsideThePreviewArea) {
  namespace st = tessarine::editor::stage_text;
  struct Case {
    st::Rect area;
    st::Point at;
    std::optional<std::array<float, 4>> rect;
  };
  // At (990, 690) the panel is pushed back to end at 992 and 692, and at (0, 0) it is moved to the
  // margin at 58 and 68. An area of 228 by 106 leaves 212 by 90 inside the margins, the smallest
  // size allowed; one unit less either way gives no panel.
  const Case cases[] = {
      {{0, 0, 1000, 700}, {100, 100}, std::array<float, 4>{108, 108, 448, 278}},
      {{0, 0, 1000, 700}, {990, 690}, std::array<float, 4>{652, 522, 992, 692}},
      {{50, 60, 1000, 700}, {0, 0}, std::array<float, 4>{58, 68, 398, 238}},
      {{0, 0, 228, 106}, {10, 10}, std::array<float, 4>{8, 8, 220, 98}},  // the smallest that fits
      {{0, 0, 227, 700}, {10, 10}, std::nullopt},
      {{0, 0, 1000, 105}, {10, 10}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto rect = st::comment_rect(c.area, c.at);
    // An assert, so that an unexpected result ends the test before the expected rectangle is
    // dereferenced below.
    ASSERT_EQ(rect.has_value(), c.rect.has_value()) << c.at.x;
    if (rect) {
      EXPECT_EQ((std::array<float, 4>{rect->x0, rect->y0, rect->x1, rect->y1}), *c.rect) << c.at.x;
    }
  }
}

}  // namespace
