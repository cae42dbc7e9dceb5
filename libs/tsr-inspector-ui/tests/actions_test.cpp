// The inspector's action message, form undo, the plain value conversion,
// tab offsets and the reveal of rows in a world of laid-out nodes.
#include <gtest/gtest.h>

#include "tsr_app_commands/command.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/install.hpp"
#include "tsr_inspector_ui/scroll.hpp"
#include "ui/node.hpp"

namespace {

using tsr_app_commands::command::Command;
using tsr_document_session::SessionState;
using tsr_inspector_ui::InspectorAction;
using tsr_inspector_ui::scroll::InspectorReveal;
using tsr_inspector_ui::scroll::InspectorView;
using tsr_model::props::Owner;

// The action must come back out of the design system's general message with its type and fields
// intact. Equality looks at the payload too: the two messages differ only in their choice, "glow"
// against "blur".
TEST(InspectorActions, RideInActionsAndCompareByValue) {
  const auto session = tsr_document_session::SessionId{3};
  const InspectorAction add{InspectorAction::AddEffect{session, Owner::slide(2), "glow"}};
  const auto action = tsr_design::action::Action::message(add);
  ASSERT_NE(action.get<InspectorAction>(), nullptr);
  EXPECT_EQ(*action.get<InspectorAction>(), add);
  EXPECT_NE(action, tsr_design::action::Action::message(InspectorAction{
                        InspectorAction::AddEffect{session, Owner::slide(2), "blur"}}));
  EXPECT_EQ(add.debug(), "AddEffect { session: SessionId(3), owner: Slide(2), choice: \"glow\" }");
  // An alternative without fields prints its bare name, with no braces.
  EXPECT_EQ(InspectorAction{InspectorAction::AddBuildIn{}}.debug(), "AddBuildIn");
}

// The flag of FormUndo means redo when true, and the order of the messages is kept: true then
// false gives Redo, then Undo.
TEST(InspectorActions, FormUndoBecomesTheApplicationsUndoOrRedo) {
  ecs::App app;
  app.add_message<tsr_design::form::spec::FormUndo>();
  app.add_message<Command>();
  app.add_systems(ecs::Update, ecs::system("field_undo", &tsr_inspector_ui::field_undo));
  app.world().write_message(tsr_design::form::spec::FormUndo{true});
  app.world().write_message(tsr_design::form::spec::FormUndo{false});
  // Both messages are written before this one update, so a single run of the system has to forward
  // them both.
  app.update();
  std::vector<Command::Kind> sent;
  ecs::MessageCursor<Command> cursor;
  cursor.read(*app.world().messages<Command>(),
              [&](const Command& c) { sent.push_back(c.kind()); });
  EXPECT_EQ(sent, (std::vector<Command::Kind>{Command::Kind::Redo, Command::Kind::Undo}));
}

// The kind comes from the stored value and not from how its text looks: the text "12" must not
// turn into the number 12.
TEST(InspectorActions, StoredValuesKeepTheirKindInForms) {
  using tsr_design::form::spec::Value;
  using tsr_model::props::PropValue;
  EXPECT_EQ(tsr_inspector_ui::to_form(PropValue::boolean(true)), Value::Bool(true));
  EXPECT_EQ(tsr_inspector_ui::to_form(PropValue::number(2.5)), Value::Num(2.5));
  EXPECT_EQ(tsr_inspector_ui::to_form(PropValue::text("12")), Value::Text("12"));
}

// `switch_tab` takes the live scroll position, remembers it for the tab being left and overwrites
// it with the offset kept for the tab being entered, or 0 for a tab not seen yet.
TEST(InspectorView, TabsKeepTheirOffsetsWithinASession) {
  InspectorView view;
  ui::ScrollPosition scroll;
  const tsr_document_session::SessionId one{1}, two{2};
  view.switch_tab(one, "style", scroll);
  scroll.offset.y = 120;
  view.switch_tab(one, "arrange", scroll);
  EXPECT_EQ(scroll.offset.y, 0);
  scroll.offset.y = 40;
  view.switch_tab(one, "arrange", scroll);
  EXPECT_EQ(scroll.offset.y, 40) << "the same tab again leaves the scroll alone";
  view.switch_tab(one, "style", scroll);
  EXPECT_EQ(scroll.offset.y, 120);
  // The offset is 120 on entry and the first session left "arrange" at 40, so 0 shows that neither
  // of them leaks into the second session.
  view.switch_tab(two, "arrange", scroll);
  EXPECT_EQ(scroll.offset.y, 0) << "another document's form starts at the top";
  view.switch_tab(two, "style", scroll);
  EXPECT_EQ(scroll.offset.y, 0) << "its offsets were forgotten";
}

// A form in a 400 × 300 container at the window's top left, with rows of
// 20 px; row i's top is at `top(i)` in the window.
class Reveal : public ::testing::Test {
 protected:
  Reveal() : state(SessionState::create(tsr_model::props::Props()).value()) {
    // The transform holds a node's centre, so (200, 150) with a size of 400 × 300 covers 0 to 400
    // across and 0 to 300 down.
    container = world.spawn(ui::Node{}, ui::ComputedNode{.size = {400, 300}},
                            ui::UiGlobalTransform{ui::Affine2::from_translation({200, 150})},
                            ui::ScrollPosition{});
    form = world.spawn(ui::Node{}, ecs::ChildOf{container}, InspectorView{});
  }
  // Adds half the row's height to get its centre: a top of 100 gives a centre of 110. No layout
  // runs in these tests, so a row keeps this place even after the container's offset changes.
  ecs::Entity row(std::string key, float top) {
    return world.spawn(ui::Node{}, ecs::ChildOf{form},
                       tsr_design::form::spec::FormAnchor{std::move(key)},
                       ui::ComputedNode{.size = {400, 20}},
                       ui::UiGlobalTransform{ui::Affine2::from_translation({200, top + 10})});
  }
  // Replaces whatever request was still pending on the form.
  void request(InspectorReveal r) { (*world.get_mut<InspectorView>(form))->reveal = std::move(r); }
  // One call stands for one frame. The callback only records the rows to flash, so the tests need
  // no marker component here.
  void run() {
    tsr_inspector_ui::scroll::reveal_in(
        world, {form}, {}, &state, [this](ecs::World&, ecs::Entity e) { flashed.push_back(e); });
  }
  float scrolled() const { return world.get<ui::ScrollPosition>(container)->offset.y; }
  std::optional<InspectorReveal> pending() const { return world.get<InspectorView>(form)->reveal; }

  ecs::World world;
  SessionState state;
  ecs::Entity container, form;
  std::vector<ecs::Entity> flashed;
};

// The row covers 100 to 120, wholly inside the view's 0 to 300, so the request is finished without
// moving anything.
TEST_F(Reveal, AVisibleRowWithoutFlashDoesNotScroll) {
  row("dk.a", 100);
  request(InspectorReveal::new_(state, Owner::deck(), "dk.a", std::nullopt));
  run();
  EXPECT_EQ(scrolled(), 0);
  EXPECT_TRUE(flashed.empty());
  EXPECT_EQ(pending(), std::nullopt);
}

// The row ends at 420 and the view at 300, so 120 is the smallest scroll that shows all of it.
TEST_F(Reveal, ARowBelowTheViewScrollsUpToItsBottom) {
  row("dk.a", 400);
  request(InspectorReveal::new_(state, Owner::deck(), "dk.a", std::nullopt));
  run();
  EXPECT_EQ(scrolled(), 120);
}

TEST_F(Reveal, AFlashedRowIsCentredAndFlashed) {
  const ecs::Entity found = row("dk.a", 100);
  request(InspectorReveal::row(state, Owner::deck(), "dk.a", 0, "style"));
  run();
  // The row's centre 110 moves to the view's centre 150: a change of -40, held at 0.
  EXPECT_EQ(scrolled(), 0);
  EXPECT_EQ(flashed, std::vector<ecs::Entity>{found});
  // Starting from 100 leaves room for the change of -40, which gives 60 instead of being held at
  // 0.
  world.insert(container, ui::ScrollPosition{{0, 100}});
  request(InspectorReveal::row(state, Owner::deck(), "dk.a", 0, "style"));
  run();
  EXPECT_EQ(scrolled(), 60);
}

// The block runs from the first row's top, 250, to the last row's bottom, 400, which is 100 past
// the view. The first row alone ends at 270 and would need no scroll.
TEST_F(Reveal, AnEndKeyShowsTheWholeBlock) {
  row("dk.a", 250);
  row("dk.b", 380);
  request(InspectorReveal::new_(state, Owner::deck(), "dk.a", std::string("dk.b")));
  run();
  EXPECT_EQ(scrolled(), 100);
}

// No row carries the key "dk.none", so the request can't be served. A plain request is given up on
// its third run, one that flashes on its eighth.
TEST_F(Reveal, AnUnlaidRowIsRetriedThenDropped) {
  const struct {
    InspectorReveal request;
    int frames;
  } cases[] = {{InspectorReveal::new_(state, Owner::deck(), "dk.none", std::nullopt), 3},
               {InspectorReveal::row(state, Owner::deck(), "dk.none", 0, "style"), 8}};
  for (const auto& c : cases) {
    request(c.request);
    int tried = 0;
    // The cap of 20 turns a request that is never dropped into a failed test rather than an
    // endless loop.
    while (pending() && tried < 20) {
      // Cleared before each run, so the 1 read below was set by this run: as long as the request
      // waits, it must ask for another frame.
      world.init_resource<tsr_design::wake::Wake>().frames_left = 0;
      run();
      ++tried;
      if (pending()) {
        EXPECT_EQ(world.get_resource<tsr_design::wake::Wake>()->frames_left, 1U);
      }
    }
    EXPECT_EQ(tried, c.frames);
  }
}

// The row exists and lies below the view, so serving either request would scroll: the first to
// 120, the second to 260 with a flash. The fixture's view accepts "style" in the other tests, so
// "arrange" is a tab that isn't showing.
TEST_F(Reveal, ARequestForAnotherSessionOrTabIsDropped) {
  row("dk.a", 400);
  InspectorReveal other = InspectorReveal::new_(state, Owner::deck(), "dk.a", std::nullopt);
  other.session = tsr_document_session::SessionId{state.id.value + 100};
  request(other);
  run();
  EXPECT_EQ(pending(), std::nullopt);
  request(InspectorReveal::row(state, Owner::deck(), "dk.a", 0, "arrange"));
  run();
  EXPECT_EQ(scrolled(), 0);
  EXPECT_TRUE(flashed.empty());
}

// The application's pieces `install` is generic over.
struct Host {
  static constexpr std::string_view ecs_type_name = "test::Host";
  SessionState state;
  const SessionState& operator*() const { return state; }
};
// Put on a form to have it served; the first call below runs without it.
struct Form {
  static constexpr std::string_view ecs_type_name = "test::Form";
};
// Only fills its place among the template arguments; no entity here carries it.
struct CodeForm {
  static constexpr std::string_view ecs_type_name = "test::CodeForm";
};
// Takes over from the fixture's recorder: the installed system puts it on the row it reveals.
struct Flash {
  static constexpr std::string_view ecs_type_name = "test::Flash";
  float time = 0;
};

// The installed system reads the front document's session, serves marked
// forms only and flashes with the application's marker.
TEST_F(Reveal, TheInstalledSystemServesMarkedFormsOfTheFrontDocument) {
  const ecs::Entity found = row("dk.a", 400);
  request(InspectorReveal::row(state, Owner::deck(), "dk.a", 0, "style"));
  using System = void (*)(ecs::World&);
  // Spelling out the pointer type pins the signature as well: the system takes the world and
  // nothing else.
  const System reveal = &tsr_inspector_ui::reveal_item<Host, Form, CodeForm, Flash>;
  reveal(world);
  EXPECT_TRUE(pending().has_value()) << "an unmarked form is not served";
  // From here on the form is served, so the next run uses up the request even though it finds no
  // document, and a new one must be made further down.
  world.insert(form, Form{});
  reveal(world);
  EXPECT_EQ(pending(), std::nullopt) << "no front document: dropped";
  EXPECT_FALSE(world.has<Flash>(found));

  const ecs::Entity doc =
      world.spawn(tsr_document_session::document::EditorDocument{tsr_blocks::Editor::create({})});
  // The copy keeps the session id, and that is what the request is matched against.
  world.insert(doc, Host{state});
  ASSERT_TRUE(tsr_document_session::document::activate_document(world, doc));
  request(InspectorReveal::row(state, Owner::deck(), "dk.a", 0, "style"));
  reveal(world);
  EXPECT_TRUE(world.has<Flash>(found));
  EXPECT_EQ(scrolled(), 260) << "centred: 410 to 150";

  ecs::App app;
  // Checks only that `install` can be instantiated with these four types and runs on an empty app.
  tsr_inspector_ui::install<Host, Form, CodeForm, Flash>(app);
}

}  // namespace
