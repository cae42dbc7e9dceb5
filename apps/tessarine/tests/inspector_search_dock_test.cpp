// The settings search in a mounted dock: the button, the field over the
// mode switcher, its keys, the results page and its rows, the palette's
// Settings group and the description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "laid_out_node.hpp"
#include "tessarine/actions/menus.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/inspector/search.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "ui_base.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace search = tessarine::inspector::search;
namespace panel = tessarine::inspector::panel;
using tessarine::state::Studio;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_document_session::SubTab;
using tsr_document_session::document::EditorDocument;
using Command = tsr_app_commands::command::Command;

// Each test gets its own app holding one active document and one mounted dock. Tests act by
// writing messages, setting input state or triggering clicks, then run frames through step() and
// read back entities, resources and the describe() line.
class SearchDock : public ::testing::Test {
 protected:
  // The order matters: plugins and the Chrome resource come first, then the document entity gets
  // its Studio before it is activated and rederived. The dock is spawned last, and the closing
  // step() runs the first frame, so tests start from a dock that is already built.
  void SetUp() override {
    ui_base::add_ui(app);
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(tessarine::inspector::InspectorPlugin{});
    app.world().insert_resource(tessarine::layout::Chrome{});
    doc = app.world().spawn(EditorDocument{tsr_blocks::Editor::create(
        {Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "A"),
         Block(20, BlockKind::Paragraph, "---"), Block(21, BlockKind::Paragraph, "Alone")})});
    app.world().insert(doc, Studio::create(tsr_model::props::Props()).value());
    ASSERT_TRUE(tsr_document_session::document::activate_document(app.world(), doc));
    studio().rederive(app.world().get<EditorDocument>(doc)->editor);
    // Block 11 is the paragraph "A". With it selected, a search for "locked" has an element to
    // list, which is why the trail expected later begins with "Element".
    studio()->element = 11;
    dock = app.world().spawn(ui::Node{}, tessarine::layout::InspectorDock{});
    step();
  }
  // One frame. The dock gets its layout by hand before the update, so systems running in that
  // update find a sized dock. Tests call this twice where a change needs a second frame to reach
  // everything they check.
  void step() {
    ui_test::lay_out(world(), dock, {700, 800}, {350, 400});
    app.update();
  }
  ecs::World& world() { return app.world(); }
  Studio& studio() { return world().get_mut<Studio>(doc)->get(); }
  // Copies the matches into a vector, so callers may change the world while walking the result.
  // The order is the query's, not the order on screen.
  template <class M>
  std::vector<ecs::Entity> marked() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
    return out;
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. With no match it
  // records a failure and returns the null entity; with several it records a failure and returns
  // the first.
  template <class M>
  ecs::Entity one() {
    const auto all = marked<M>();
    EXPECT_EQ(all.size(), 1U);
    return all.empty() ? ecs::Entity::null() : all.front();
  }
  // Reads only the node's own display value, so a node under an undisplayed parent still counts as
  // shown.
  bool shown(ecs::Entity e) { return world().get<ui::Node>(e)->display != ui::Display::None; }
  // Differs from shown(): a hidden entity keeps its place in the layout, while one with no display
  // takes no room. A missing Visibility component counts as visible, and so does any value other
  // than Hidden.
  bool visible(ecs::Entity e) {
    const auto* v = world().get<ui::Visibility>(e);
    return !v || *v != ui::Visibility::Hidden;
  }
  ecs::Entity field() { return one<search::SearchField>(); }
  bool focused() {
    const auto* focus = world().get_resource<ui::InputFocus>();
    return focus && focus->get() == field();
  }
  // Typing into the focused field.
  void type(std::string text) {
    // Focus is set directly and given a frame before the text changes. The text is replaced whole,
    // not appended to, so type("widt") after type("width") leaves "widt". Two more frames then let
    // the query and the rows follow.
    world().init_resource<ui::InputFocus>().set(field());
    step();
    world().get_mut<ui::EditableText>(field())->get().text = std::move(text);
    step();
    step();
  }
  // Sends a press with no release, then runs two frames so that both the key's effect and what
  // follows from it are in place.
  void key(const char* name) {
    window::KeyboardInput k;
    k.logical_key = window::Key::named(name);
    k.state = window::ButtonState::Pressed;
    world().write_message(k);
    step();
    step();
  }
  const search::InspectorSearch& state() { return *world().get_resource<search::InspectorSearch>(); }
  const search::SearchResults& results() { return *world().get_resource<search::SearchResults>(); }
  // Returns a copy, so a list taken before a change can be compared with one taken after it. A
  // list without a Children component gives an empty vector.
  std::vector<ecs::Entity> list_children() {
    const auto* kids = world().get<ecs::Children>(one<search::SearchList>());
    return kids ? kids->entities : std::vector<ecs::Entity>{};
  }
  // Searches depth first, taking the entity's own text before its children's, and returns the
  // first text that isn't empty, or an empty string if there is none.
  std::string text_below(ecs::Entity e) {
    if (const auto* t = world().get<ui::Text>(e); t && !t->text.empty()) return t->text;
    for (const ecs::Entity c : world().children(e))
      if (auto s = text_below(c); !s.empty()) return s;
    return {};
  }

  ecs::App app;
  ecs::Entity doc{}, dock{};
};

TEST_F(SearchDock, MountsTheButtonTheHiddenFieldAndThePage) {
  const ecs::Entity button = one<search::SearchButton>();
  const auto* tip = world().get<tsr_design::tooltip::Tooltip>(button);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->label, "Search Settings");
  EXPECT_FALSE(shown(one<search::SearchBox>()));
  EXPECT_FALSE(shown(one<search::SearchPage>()));
  EXPECT_TRUE(shown(one<panel::ModeSwitcher>()));
  // With an empty query the hint shows and the clear button is hidden. These two switch by
  // visibility, while the box and the page switch by display.
  EXPECT_TRUE(visible(one<search::SearchHint>()));
  EXPECT_FALSE(visible(one<search::SearchClear>()));
  EXPECT_EQ(one<search::SearchList>() != ecs::Entity::null(), true);
  EXPECT_EQ(search::describe(world()), "inspector search closed");
}

TEST_F(SearchDock, SummoningFocusesTheFieldOverTheSwitcherAndSelectsTheQuery) {
  world().write_message(Command(Command::Kind::InspectorSearch));
  step();
  EXPECT_TRUE(focused());
  EXPECT_TRUE(shown(one<search::SearchBox>()));
  EXPECT_TRUE(world().get<tsr_design::tokens::Selected>(one<search::SearchBox>())->value);
  EXPECT_FALSE(shown(one<panel::ModeSwitcher>()));
  EXPECT_FALSE(visible(one<search::SearchButton>()));
  EXPECT_EQ(search::describe(world()), "inspector search open \u00B7 empty");
  type("loc");
  // Dropping focus makes the next command a fresh summon with a query already present. The text
  // must survive and be selected whole: "loc" has three characters, so the range is 0 to 3.
  world().resource_mut<ui::InputFocus>()->get().clear();
  step();
  world().write_message(Command(Command::Kind::InspectorSearch));
  step();
  const auto& text = *world().get<ui::EditableText>(field());
  EXPECT_EQ(text.text, "loc");
  EXPECT_EQ(text.selection(), (std::pair<std::uint32_t, std::uint32_t>{0, 3}));
}

TEST_F(SearchDock, TypingListsLiveRowsGroupedUnderTheirPlace) {
  type("locked");
  EXPECT_EQ(state().query, "locked");
  EXPECT_EQ(state().highlighted, 0U);
  ASSERT_FALSE(results().shown.empty());
  EXPECT_EQ(results().shown.front().trail, "Element \u25B8 Arrange \u25B8 Order & Visibility");
  EXPECT_TRUE(shown(one<search::SearchPage>()));
  // Only page 0 is required to be hidden while results show; pages with other numbers pass
  // whatever their state.
  for (ecs::Entity p : marked<panel::DockPage>())
    EXPECT_TRUE(world().get<panel::DockPage>(p)->page != 0 || !shown(p));
  EXPECT_EQ(marked<search::SearchHeading>().size(), results().groups.size());
  EXPECT_EQ(marked<search::SearchForm>().size(), results().groups.size());
  EXPECT_FALSE(visible(one<search::SearchHint>()));
  EXPECT_TRUE(visible(one<search::SearchClear>()));
  // The rows the form builder made carry their index; the first is highlighted.
  const auto rows = marked<search::SearchResult>();
  ASSERT_EQ(rows.size(), results().shown.size());
  for (ecs::Entity r : rows) {
    // Comparing with the index checks both sides: row 0 must be selected and every other row must
    // not be.
    const bool first = world().get<search::SearchResult>(r)->index == 0;
    EXPECT_EQ(world().get<tsr_design::tokens::Selected>(r)->value, first);
  }
  // The form node holds the first entry's scope.
  const auto forms = marked<search::SearchForm>();
  EXPECT_FALSE(world().get<spec::Form>(forms.front())->scope.empty());
  const std::string line = search::describe(world());
  // rfind with position 0 matches only at the start, so this is a prefix check that leaves the
  // rest of the line free.
  EXPECT_EQ(line.rfind("inspector search \"locked\" \u00B7 ", 0), 0U) << line;
}

TEST_F(SearchDock, ArrowsStopAtTheFirstAndLastRows) {
  type("width");
  const std::size_t n = results().shown.size();
  // At least two rows are needed, since n - 2 below is unsigned and would wrap with a single row.
  ASSERT_GT(n, 1U);
  key("ArrowUp");
  EXPECT_EQ(state().highlighted, 0U);
  // Presses past the end on purpose. With n = 5 there are seven presses: four reach index 4 and
  // the other three must leave it there.
  for (std::size_t i = 0; i < n + 2; ++i) key("ArrowDown");
  EXPECT_EQ(state().highlighted, n - 1);
  key("ArrowUp");
  EXPECT_EQ(state().highlighted, n - 2);
  // Typing puts the highlight back on the first row.
  type("widt");
  EXPECT_EQ(state().highlighted, 0U);
}

TEST_F(SearchDock, ReturnRevealsTheHighlightedRowAndClosesTheSearch) {
  // Starting on Style means that ending on Arrange can only come from the reveal.
  studio()->set_subtab(SubTab::Style);
  type("locked");
  key("Enter");
  EXPECT_EQ(state().query, "");
  EXPECT_EQ(studio()->subtab, SubTab::Arrange);
  EXPECT_FALSE(focused());
  EXPECT_EQ(search::describe(world()), "inspector search closed");
  EXPECT_FALSE(shown(one<search::SearchBox>()));
  EXPECT_TRUE(shown(one<panel::ModeSwitcher>()));
  EXPECT_TRUE(list_children().empty());
}

TEST_F(SearchDock, NoMatchShowsTheNoteAndReturnDoesNothing) {
  type("zzz");
  ASSERT_EQ(marked<search::SearchEmpty>().size(), 1U);
  EXPECT_EQ(text_below(one<search::SearchEmpty>()), "No settings match \u201Czzz\u201D");
  // With no row to reveal, Return must keep both the query and the focus, unlike the case with a
  // match.
  key("Enter");
  EXPECT_EQ(state().query, "zzz");
  EXPECT_TRUE(focused());
}

TEST_F(SearchDock, EscapeClearsThenLeaves) {
  type("abc");
  // The first Escape empties the query and the field but keeps focus, and focus alone holds the
  // box open. The second finds nothing to clear, so it drops focus and the switcher returns.
  key("Escape");
  EXPECT_EQ(state().query, "");
  EXPECT_EQ(world().get<ui::EditableText>(field())->text, "");
  EXPECT_TRUE(focused());
  EXPECT_TRUE(shown(one<search::SearchBox>()));
  key("Escape");
  EXPECT_FALSE(focused());
  EXPECT_FALSE(shown(one<search::SearchBox>()));
  EXPECT_TRUE(shown(one<panel::ModeSwitcher>()));
  EXPECT_TRUE(visible(one<search::SearchButton>()));
}

TEST_F(SearchDock, FormEditsFillAndClearTheFieldWithoutFocus) {
  // The edit is addressed by field id and skips the keyboard path, so the text has to flow from
  // the query into the field. A query that isn't empty keeps the box open without focus.
  world().write_message(spec::FormEdit{tsr_design::form::field::FieldId::from("inspector.search"),
                                       tsr_model::props::PropValue::text("width"), std::nullopt});
  step();
  step();
  EXPECT_FALSE(focused());
  EXPECT_EQ(state().query, "width");
  EXPECT_EQ(world().get<ui::EditableText>(field())->text, "width");
  EXPECT_TRUE(shown(one<search::SearchBox>()));
  // The clear button's edit has no value.
  world().trigger_targets(ui::Pointer<ui::Click>{}, one<search::SearchClear>());
  step();
  step();
  EXPECT_EQ(state().query, "");
  EXPECT_EQ(world().get<ui::EditableText>(field())->text, "");
  EXPECT_FALSE(shown(one<search::SearchBox>()));
}

TEST_F(SearchDock, ATrailingSpaceAndAValueChangeKeepThePage) {
  type("locked");
  const auto before = list_children();
  ASSERT_FALSE(before.empty());
  type("locked ");
  // The vectors hold entities, so equality means the same rows were kept rather than despawned and
  // built again.
  EXPECT_EQ(list_children(), before);
  // A change of the inspector's inputs refreshes the rows in place.
  studio()->element = 11;
  studio().rederive(world().get<EditorDocument>(doc)->editor);
  step();
  step();
  EXPECT_EQ(list_children(), before);
  EXPECT_TRUE(focused());
}

TEST_F(SearchDock, ASecondaryClickOnAHeadingDoesNothing) {
  type("locked");
  const ecs::Entity heading = marked<search::SearchHeading>().front();
  ui::Pointer<ui::Click> click;
  click.event.button = ui::PointerButton::Secondary;
  world().trigger_targets(click, heading);
  step();
  EXPECT_EQ(state().query, "locked");
  // A default click on the same heading does act, which shows that the button alone made the first
  // click do nothing.
  world().trigger_targets(ui::Pointer<ui::Click>{}, heading);
  step();
  EXPECT_EQ(state().query, "");
  EXPECT_EQ(studio()->subtab, SubTab::Arrange);
}

TEST_F(SearchDock, EnteringAWindowShowsItsQueryInTheField) {
  type("abc");
  // The window switch puts the entering window's search into the world,
  // then runs the enter hooks.
  world().resource_mut<search::InspectorSearch>()->get() = search::InspectorSearch{"width", 0, false};
  // The field is checked before any frame runs, so the hooks themselves must write the text. The
  // step after that checks that the old "abc" doesn't flow back over the new query.
  for (const auto hook : tessarine::windows::state::registry(app).enter_hooks) hook(world());
  EXPECT_EQ(world().get<ui::EditableText>(field())->text, "width");
  step();
  EXPECT_EQ(state().query, "width");
}

TEST_F(SearchDock, ThePaletteEndsWithTheSettingsGroup) {
  const auto groups = tessarine::actions::menus::palette_groups(&studio(), tessarine::layout::Chrome{}, false);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.back().title, "Settings");
  EXPECT_EQ(groups.back().choices.size(), search::palette_choices(studio()).size());
  // Without a Studio the palette still has groups, but the last one must not be Settings.
  const auto none = tessarine::actions::menus::palette_groups(nullptr, tessarine::layout::Chrome{}, false);
  EXPECT_NE(none.back().title, "Settings");
}

}  // namespace
