// Sessions: ids, queries past the last slide, names, presenter view and the
// active document of a world.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "ecs/log.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/groups.hpp"

namespace {

using namespace tsr_document_session;

SessionState session() { return SessionState::create(tsr_model::props::Props{}).value(); }

// Ids come from one counter for the whole process, so this test moves it to the end of its range
// and must put it back before it finishes.
TEST(SessionId, FreshIdsIncreaseAndRunOutAsAnError) {
  const SessionId a = SessionId::fresh().value(), b = SessionId::fresh().value();
  EXPECT_LT(a, b);
  EXPECT_EQ(SessionId{7}.debug(), "SessionId(7)");
  // This is 2^64 - 2. It is handed out and the counter moves to 2^64 - 1, which is refused, so the
  // ids stop instead of wrapping round to 0.
  detail::set_next_session_id(18446744073709551614ull);
  EXPECT_EQ(SessionId::fresh().value().value, 18446744073709551614ull) << "the last id is handed out";
  EXPECT_EQ(SessionId::fresh().error(), "document session IDs exhausted");
  // Creating a session draws an id too, so it passes the same error on.
  EXPECT_EQ(SessionState::create(tsr_model::props::Props{}).error(), "document session IDs exhausted");
  // Without this every later create() in the process would fail, and the helpers here call value()
  // on its result. Continuing after b also keeps ids unique.
  detail::set_next_session_id(b.value + 1);
}

TEST(Session, QueriesPastTheLastSlideAnswerNothing) {
  SessionState s = session();
  const auto editor = tsr_blocks::Editor::create({});
  s.deck = tsr_model::deck::derive(editor.blocks());
  // An index equal to the slide count is one past the end. An element id is set as well, to show
  // that it is not looked up without a current slide.
  s.current = s.deck.slides.size();
  s.element = 1;
  EXPECT_EQ(s.current_slide(), nullptr);
  EXPECT_EQ(s.current_element(), nullptr);
  EXPECT_TRUE(s.slide_elements().empty());
  EXPECT_TRUE(s.selected().empty());
}

// The name is the last part of the path with its extension, the title is the same without it; both
// fall back to "Untitled".
TEST(Session, NamesAndTitles) {
  SessionState s = session();
  EXPECT_EQ(s.name(), "Untitled");
  EXPECT_EQ(s.title(), "Untitled") << "no slides yet";
  s.path = "/decks/Quarterly Review.tessarine";
  EXPECT_EQ(s.name(), "Quarterly Review.tessarine");
  EXPECT_EQ(s.title(), "Quarterly Review");
  EXPECT_EQ(s.slide_tab, 1) << "a new session shows the layout tab";
  EXPECT_EQ(s.presenter, Presenter::Auto);
}

// Follows preview_version through the life of a preview. It advances when a preview is made,
// replaced or dropped, and stands still for repeated or refused requests, so it changes only when
// the drawn result may have changed.
TEST(Session, ALivePreviewDrawsInsteadOfTheDocumentUntilDropped) {
  using tsr_model::props::Target;
  SessionState s = session();
  const auto editor = tsr_blocks::Editor::create(
      {tsr_blocks::Block(1, tsr_blocks::BlockKind::heading(1), "Title"),
       tsr_blocks::Block(2, tsr_blocks::BlockKind::Paragraph, "Body")});
  s.deck = tsr_model::deck::derive(editor.blocks());
  ASSERT_FALSE(s.deck.slides.empty());
  ASSERT_FALSE(s.deck.slides[0].elements.empty());
  const std::uint64_t slide = s.deck.slides[0].key;
  const std::uint64_t element = s.deck.slides[0].elements[0].id;
  // Addresses are compared because render_props returns a reference to one of two stores, the
  // document's or the preview's.
  EXPECT_EQ(&s.render_props(), &s.props) << "no preview: the document's store";
  s.clear_preview();
  EXPECT_EQ(s.preview_version, 0U) << "dropping nothing changes nothing";

  s.set_preview("effect", Target::slide(slide), "vignette");
  ASSERT_TRUE(s.fx_preview);
  EXPECT_EQ(s.preview_version, 1U);
  EXPECT_EQ(&s.render_props(), &s.fx_preview->store);
  EXPECT_NE(s.render_props().revision(), 0U) << "the choice is applied to the preview's store";
  EXPECT_EQ(s.props.revision(), 0U) << "the document is not touched";
  s.set_preview("effect", Target::slide(slide), "vignette");
  EXPECT_EQ(s.preview_version, 1U) << "the same preview twice advances once";
  // Changing the document makes the preview's store out of date, so the same request, which was
  // ignored just before, now builds it again and the version goes from 1 to 2.
  s.props.set(Target::deck(), "look.space", tsr_model::props::PropValue::text("#000000"));
  s.set_preview("effect", Target::slide(slide), "vignette");
  EXPECT_EQ(s.preview_version, 2U) << "made again once the document moved";
  s.set_preview("effect", Target::slide(slide), "grain");
  EXPECT_EQ(s.preview_version, 3U) << "another value";

  s.set_preview("make-3d", Target::element(element), "make-3d");
  EXPECT_EQ(s.preview_version, 4U);
  EXPECT_EQ(s.fx_preview->value, "make-3d");
  // The preview's store holds the switched-on property that choosing this would set; the
  // document's store is not asked.
  const auto on = s.render_props().get(Target::element(element), "make-3d.enabled");
  ASSERT_TRUE(on);
  EXPECT_EQ(*on, tsr_model::props::PropValue::boolean(true));
  // A refused request must not drop the preview already shown: the version stays at 4 and the
  // earlier store keeps being drawn.
  s.set_preview("make-3d", Target::element(9999), "make-3d");
  EXPECT_EQ(s.preview_version, 4U) << "no such element: the old preview stays";
  s.set_preview("make-3d", Target::slide(slide), "make-3d");
  EXPECT_EQ(s.preview_version, 4U) << "only elements are made 3D";

  s.clear_preview();
  EXPECT_FALSE(s.fx_preview);
  // Dropping a preview that exists counts as a change, unlike the clear at the start of this test,
  // which had nothing to drop.
  EXPECT_EQ(s.preview_version, 5U);
  EXPECT_EQ(&s.render_props(), &s.props);
}

TEST(Session, StatusLineKeepsTheLatestSentence) {
  SessionState s = session();
  s.set_status("Saved deck.tessarine", false);
  s.set_status("Save failed: disk full", true);
  EXPECT_EQ(s.status, "Save failed: disk full");
  EXPECT_TRUE(s.status_error);
  EXPECT_TRUE(s.status_at.has_value());
}

// Last in this file: the ignore-displays flag is never cleared.
TEST(SessionZ, PresenterOnCountsDisplaysUntilTheyAreIgnored) {
  // A new session is on Auto, which needs at least two displays: 1 gives false and 2 gives true.
  // On does not depend on the count.
  SessionState s = session();
  EXPECT_FALSE(s.presenter_on(1));
  EXPECT_TRUE(s.presenter_on(2));
  s.presenter = Presenter::On;
  EXPECT_TRUE(s.presenter_on(1));
  s.presenter = Presenter::Auto;
  ignore_displays();
  // Once displays are ignored, Auto answers false for two displays as well.
  EXPECT_FALSE(s.presenter_on(1));
  EXPECT_FALSE(s.presenter_on(2));
}

// The active document is recorded twice, as a resource naming the entity and as a marker component
// on it. Activation has to move both together, and a refused activation must move neither.
TEST(ActiveDocument, MarkerFollowsActivation) {
  ecs::World world;
  using namespace tsr_document_session::document;
  EXPECT_FALSE(active_document_entity(world)) << "nothing before the first activation";
  EXPECT_EQ(editor_document(world), nullptr);
  const ecs::Entity a = world.spawn(EditorDocument{tsr_blocks::Editor::create({})});
  const ecs::Entity b = world.spawn(EditorDocument{tsr_blocks::Editor::create({})});
  ASSERT_TRUE(activate_document(world, a));
  // Activating the active document again succeeds and must not lose its marker.
  ASSERT_TRUE(activate_document(world, a));
  EXPECT_TRUE(world.has<ActiveDocumentSession>(a));
  ASSERT_TRUE(activate_document(world, b));
  EXPECT_FALSE(world.has<ActiveDocumentSession>(a));
  EXPECT_TRUE(world.has<ActiveDocumentSession>(b));
  EXPECT_EQ(active_document_entity(world), b);
  EXPECT_EQ(editor_document(world), world.get<EditorDocument>(b));

  // An entity without a document is refused and logged; nothing moves.
  std::vector<std::string> logged;
  // The sink writes to the local vector by reference, so the previous sink has to be put back
  // before that vector goes away.
  auto old = ecs::log::set_sink([&](const ecs::log::Record& r) { logged.emplace_back(r.message); });
  const ecs::Entity bare = world.spawn();
  EXPECT_FALSE(activate_document(world, bare));
  ecs::log::set_sink(old);
  EXPECT_EQ(logged, std::vector<std::string>{"document session must contain a document"});
  EXPECT_EQ(active_document_entity(world), b);
  EXPECT_TRUE(world.has<ActiveDocumentSession>(b));

  // The resource outlives its document; the accessors then answer none.
  world.despawn(b);
  // The resource still names the despawned entity, so a caller that needs the document itself must
  // check the accessors for null and not rely on the entity alone.
  EXPECT_EQ(active_document_entity(world), b);
  EXPECT_EQ(editor_document(world), nullptr);
  EXPECT_EQ(editor_document_mut(world), nullptr);
}

}  // namespace

namespace {

using namespace tsr_document_session;
namespace groups = tsr_model::groups;

// The two lookups treat unknown text differently: a pane gives no value, a sub-tab falls back to
// Style. Matching is case-sensitive, so "Arrange" is unknown.
TEST(SessionIds, PaneAndSubTabTexts) {
  EXPECT_EQ(pane_from_id("slide"), Pane::Slide);
  EXPECT_EQ(pane_from_id("element"), Pane::Element);
  EXPECT_FALSE(pane_from_id("document"));
  EXPECT_EQ(subtab_from_id("arrange"), SubTab::Arrange);
  EXPECT_EQ(subtab_from_id("animate"), SubTab::Animate);
  EXPECT_EQ(subtab_from_id("style"), SubTab::Style);
  EXPECT_EQ(subtab_from_id("Arrange"), SubTab::Style) << "unknown texts are Style";
  EXPECT_EQ((Selection{1, std::nullopt, 3}.debug()), "Selection { slide: Some(1), element: None, group: Some(3) }");
}

// Title / A / B on one slide, C on a second; A and B grouped.
class Selecting : public ::testing::Test {
 protected:
  void SetUp() override {
    using tsr_blocks::Block;
    using tsr_blocks::BlockKind;
    editor = tsr_blocks::Editor::create({Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "A"),
                                         Block(12, BlockKind::Paragraph, "B"), Block(13, BlockKind::Paragraph, "---"),
                                         Block(14, BlockKind::Paragraph, "C")});
    tsr_model::props::Props props;
    // The groups are written to the store before the session takes it over, so they are not edits
    // made through the session.
    ASSERT_TRUE(groups::set_parent(props, 11, g));
    ASSERT_TRUE(groups::set_parent(props, 12, g));
    s.emplace(SessionState::create(std::move(props)).value());
    s->deck = tsr_model::deck::derive(editor.blocks());
    ASSERT_EQ(s->deck.slides.size(), 2u);
  }
  // The group bit keeps group ids apart from block ids, so both can share one 64-bit id type in
  // selections and hits.
  const std::uint64_t g = groups::kGroupBit | 1;
  tsr_blocks::Editor editor;
  std::optional<SessionState> s;
};

// Separates the current group, which is the one around the selected element, from the active
// group, which must also have been entered.
TEST_F(Selecting, ActiveAndCurrentGroups) {
  s->element = 11;
  EXPECT_FALSE(s->active_group()) << "not entered";
  EXPECT_EQ(s->current_group(), g);
  s->entered_group = g;
  EXPECT_EQ(s->active_group(), g);
  EXPECT_EQ(s->selected(), (std::vector<std::uint64_t>{11, 12})) << "the active group's members";
  // The same selection in two forms: selected() expands the group into its members, while
  // selected_nodes() keeps it as one entry.
  EXPECT_EQ(s->selected_nodes(), std::vector<std::uint64_t>{g});
  EXPECT_EQ(s->inspector_tab_id(false), "group");
  s->set_subtab(SubTab::Animate);
  EXPECT_EQ(s->inspector_tab_id(false), "group-animate");
  EXPECT_EQ(s->inspector_tab_id(true), "layout");
  // An entered group counts only while it contains the selected element. With a stale one the
  // inspector falls back from "group-animate" to the element's own "animate".
  s->entered_group = groups::kGroupBit | 9;  // not an ancestor
  EXPECT_FALSE(s->active_group());
  EXPECT_EQ(s->inspector_tab_id(false), "animate");
  // "gr" follows the current group, so it still finds g although no group is active at this point.
  EXPECT_EQ(s->fx_owner("gr"), tsr_model::props::Owner::element(g));
  EXPECT_EQ(s->fx_owner("el"), tsr_model::props::Owner::element(11));
  EXPECT_EQ(s->fx_owner("dk"), tsr_model::props::Owner::deck());
  // Only the exact short codes are known; other text gives no owner instead of a default.
  EXPECT_FALSE(s->fx_owner("xx"));
  EXPECT_FALSE(s->fx_owner("element"));
}

// The stored element id may point to another slide. The selection then keeps its slide but drops
// the element, and everything derived from the element comes out empty.
TEST_F(Selecting, AnElementOnAnotherSlideIsNoPartOfTheSelection) {
  s->element = 14;  // on slide 2 while slide 1 is current
  const Selection sel = s->selection();
  EXPECT_EQ(sel.slide, s->deck.slides[0].key);
  EXPECT_FALSE(sel.element);
  EXPECT_FALSE(sel.group);
  EXPECT_FALSE(s->current_group());
  EXPECT_FALSE(s->fx_owner("el"));
  EXPECT_TRUE(s->selected().empty());
}

TEST_F(Selecting, StageHitsAndLayerRows) {
  EXPECT_EQ(s->stage_hit_member(g), 11u) << "a group's first member";
  EXPECT_EQ(s->stage_hit_member(12), 12u);
  EXPECT_FALSE(s->stage_hit_member(14)) << "not on this slide";
  s->layer_selection = {g, 10};
  // Picked as g, then 10: selected() expands g and returns 10, 11, 12, while selected_nodes()
  // keeps the order of picking.
  EXPECT_EQ(s->selected(), (std::vector<std::uint64_t>{10, 11, 12}));
  EXPECT_EQ(s->selected_nodes(), (std::vector<std::uint64_t>{g, 10}));
  EXPECT_EQ(s->mask_id(11), "none");
  EXPECT_FALSE(s->fill_kind(11));
}

// mask() reads the document and shown_mask() reads what is drawn, so they differ only while a
// preview changes the mask.
TEST_F(Selecting, MasksInTheDocumentAndInWhatIsDrawn) {
  using tsr_model::framing::MaskShape;
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  EXPECT_FALSE(s->mask(11));
  EXPECT_FALSE(s->shown_mask(11));
  s->props.set(Target::element(11), "mask", PropValue::text("ellipse"));
  ASSERT_TRUE(s->mask(11));
  EXPECT_EQ(s->mask(11)->shape.kind, MaskShape::Ellipse);
  EXPECT_EQ(s->shown_mask(11), s->mask(11)) << "no preview: the document's mask is drawn";

  // A preview that changes the mask is what is drawn; the document keeps its own.
  auto previewed = s->props.scratch();
  previewed.set(Target::element(11), "mask", PropValue::text("rounded"));
  // The preview is filled in directly, without set_preview, because only its store matters to the
  // two mask lookups.
  s->fx_preview = tsr_document_session::FxPreview{std::move(previewed), Target::element(11), "k", "v", 0};
  EXPECT_EQ(s->mask(11)->shape.kind, MaskShape::Ellipse);
  ASSERT_TRUE(s->shown_mask(11));
  EXPECT_EQ(s->shown_mask(11)->shape.kind, MaskShape::Rounded);

  // The preview is still in place, yet both lookups answer none: each needs the element to be on
  // the current slide.
  s->current = 5;  // past the last slide: no current slide
  EXPECT_FALSE(s->mask(11));
  EXPECT_FALSE(s->shown_mask(11));
}

}  // namespace

namespace {

// Text and properties keep separate histories, and the later time stamp decides which is undone
// first. Text wins if it is strictly newer or if there is no property edit, so equal stamps go to
// properties and a session without edits goes to text.
TEST(Session, UndoTakesTheNewerHistoryFirst) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  // A fixed offset makes the order certain; two readings of the clock could be equal.
  const Clock::time_point t1 = t0 + std::chrono::milliseconds(5);
  struct Case {
    const char* name;
    std::optional<Clock::time_point> text, props;
    bool text_first;
  };
  const Case cases[] = {
      {"no edits", std::nullopt, std::nullopt, true},
      {"only text", t0, std::nullopt, true},
      {"only properties", std::nullopt, t0, false},
      {"text newer", t1, t0, true},
      {"properties newer", t0, t1, false},
      {"the same instant", t0, t0, false},
  };
  for (const auto& c : cases) {
    auto s = tsr_document_session::SessionState::create(tsr_model::props::Props{}).value();
    s.text_edited_at = c.text;
    s.props_edited_at = c.props;
    EXPECT_EQ(s.text_history_first(), c.text_first) << c.name;
  }
  auto s = tsr_document_session::SessionState::create(tsr_model::props::Props{}).value();
  s.props_edited();
  EXPECT_FALSE(s.text_history_first());
  EXPECT_EQ(s.edited_at, s.props_edited_at) << "any edit stamps the edit time";
  s.text_edited();
  // Which history comes first is not checked here: both stamps could fall on the same tick, and a
  // tie goes to properties.
  EXPECT_EQ(s.edited_at, s.text_edited_at);
}

}  // namespace
