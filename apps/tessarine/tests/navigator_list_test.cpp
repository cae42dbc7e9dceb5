// The slide navigator as world tests, without a window: the demo deck in one
// document, the shell's column with the navigator's panel in it, a manual
// clock for the rebuild's 250 ms wait. The engine's overview counter counts
// the rebuilds.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui_base.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/stills.hpp"
#include "render3d/assets.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/shell.hpp"
#include "tessarine/navigator/list.hpp"
#include "tessarine/navigator/panel.hpp"
#include "tessarine/navigator/presence.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/edit_selection.hpp"
#include "tsr_model/props.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/plugin.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace doc = tsr_document_session::document;
namespace nav = tessarine::navigator;
using std::chrono::milliseconds;

// Runs the navigator in a real app without a window. The constructor builds the document and runs
// one frame; after that, tests change the studio, chrome or search text directly and call step()
// to let the systems react. Time moves only through step(), so every wait is exact. The row
// helpers search the list afresh on each call, because a rebuild replaces the row entities and a
// kept one would no longer be in the list.
class NavWorld {
 public:
  // `setup` changes the demo deck's properties before the first frame.
  // `blocks` replace the demo deck's (with empty properties).
  explicit NavWorld(void (*setup)(tsr_model::props::Props&) = nullptr,
                    std::optional<std::vector<tsr_blocks::Block>> blocks = std::nullopt) {
    // The app and the test share this clock, so advancing it in step() moves the time that the app
    // reads.
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    ui_base::add_ui(app);
    primary = ui_base::spawn_primary(app, 1600);
    app.world().insert_resource(tessarine::engine::Engine{});
    auto editor = tsr_blocks::Editor::create(blocks ? std::move(*blocks) : tessarine::demo::blocks());
    // Testing blocks after the move above is sound: moving out of the contained vector leaves the
    // optional engaged, so replaced blocks still get empty properties here.
    auto props = blocks ? tsr_model::props::Props{} : tessarine::demo::props(editor.blocks());
    // This has to run before Studio::create, which takes the properties by move. Changes made here
    // are in place when the slides are first derived.
    if (setup != nullptr) setup(props);
    auto studio = tessarine::state::Studio::create(std::move(props)).value();
    document = app.world().spawn(doc::EditorDocument{std::move(editor)});
    app.world().insert(document, std::move(studio));
    // The slides are derived from the editor's blocks, so this needs both components on the
    // document entity and comes after the insert.
    studio_mut().rederive(app.world().get<doc::EditorDocument>(document)->editor);
    (void)doc::activate_document(app.world(), document);
    app.add_plugins(tessarine::layout::ShellPlugin{});
    app.add_plugins(nav::NavigatorPlugin{});
    // This frame builds the list for the first time, which is why tests start with rebuilds() at 1
    // and expect 2 after their first change.
    step();
  }

  // Runs one frame that lasts d. The clock and the frame's own duration get the same amount before
  // the update, so systems that read either of them agree on how much time has passed.
  void step(milliseconds d = milliseconds(16)) {
    clock->advance(d);
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(d));
    app.update();
  }
  ecs::World& world() { return app.world(); }
  tessarine::state::Studio& studio_mut() {
    return world().get_mut<tessarine::state::Studio>(document)->get();
  }
  tessarine::layout::Chrome& chrome() { return world().resource_mut<tessarine::layout::Chrome>()->get(); }
  // Reads the engine's revision counter: 1 after the constructor, and one more for each rebuild of
  // the list.
  std::uint64_t rebuilds() { return world().get_resource<tessarine::engine::Engine>()->deck_revision; }

  template <class M>
  std::vector<ecs::Entity> marked() {
    return ui_base::marked<M>(world());
  }
  template <class M>
  ecs::Entity single() {
    return ui_base::single<M>(world());
  }
  // Row indices in list order.
  std::vector<std::size_t> listed() {
    // Children without a Thumb are passed over, so the texts of an empty list don't count. In a
    // long deck this gives the mounted rows, not every listed slide.
    std::vector<std::size_t> out;
    for (ecs::Entity e : world().children(single<tessarine::layout::NavigatorList>()))
      if (const auto* t = world().get<nav::Thumb>(e)) out.push_back(t->index);
    return out;
  }
  ecs::Entity row(std::size_t index) {
    // Matches the slide index stored in the row, not the row's position, so it also works in a
    // filtered list. The result is null when the slide is filtered out or its row is not mounted.
    for (ecs::Entity e : world().children(single<tessarine::layout::NavigatorList>()))
      if (const auto* t = world().get<nav::Thumb>(e); t && t->index == index) return e;
    return ecs::Entity::null();
  }
  ecs::Entity frame_of(ecs::Entity row_entity) {
    for (ecs::Entity e : world().children(row_entity))
      if (world().has<nav::ThumbFrame>(e)) return e;
    return ecs::Entity::null();
  }
  // The texts under a node, depth first.
  std::vector<std::string> texts(ecs::Entity e) {
    std::vector<std::string> out;
    if (const auto* t = world().get<ui::Text>(e); t && !t->text.empty()) out.push_back(t->text);
    for (ecs::Entity c : world().children(e))
      for (auto& s : texts(c)) out.push_back(std::move(s));
    return out;
  }
  // Replaces the field's whole text without sending key events. The navigator sees the new value
  // in the next step(), so a test that types several keys passes the growing text each time.
  void type(const std::string& text) { world().get_mut<ui::EditableText>(search())->get().text = text; }
  ecs::Entity search() { return single<nav::panel::NavSearch>(); }
  void focus(std::optional<ecs::Entity> e) {
    auto& f = world().init_resource<ui::InputFocus>();
    if (e) f.set(*e); else f.clear();
  }
  void press_escape() {
    // The key is only queued as a message here. It takes a step() before the field or the search
    // changes.
    window::KeyboardInput key;
    key.key_code = window::KeyCode::Escape;
    key.logical_key = window::Key::named("Escape");
    key.window = primary;
    world().write_message(key);
  }
  void click(ecs::Entity target, ui::PointerButton button = ui::PointerButton::Primary) {
    // Triggers the event on the target directly, with no pointer position or picking involved. A
    // row's handler has run when this returns, so the current slide can be read without a step().
    ui::Pointer<ui::Click> event;
    event.hit = target;
    event.event.button = button;
    world().trigger_targets(event, target);
  }
  bool visible(ecs::Entity e) {
    // A node without the component counts as visible. Only the node's own value is read, so a
    // hidden parent does not show up here.
    const auto* v = world().get<ui::Visibility>(e);
    return v == nullptr || *v != ui::Visibility::Hidden;
  }

  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock;
  ecs::Entity primary;
  ecs::Entity document;
};

TEST(NavigatorList, TheFirstFrameListsEverySlideAndFillsTheEngineLists) {
  NavWorld w;
  EXPECT_EQ(w.listed(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  const auto& engine = *w.world().get_resource<tessarine::engine::Engine>();
  EXPECT_EQ(engine.deck_revision, 1U);
  EXPECT_EQ(engine.deck_slides.size(), 7U);
  EXPECT_EQ(engine.deck_maps.size(), 7U);
  // Rows carry the slide's id and the tooltip with number and title.
  const auto* thumb = w.world().get<nav::Thumb>(w.row(3));
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->target.key, w.studio_mut()->deck.slides[3].key);
  const auto* tip = w.world().get<tsr_design::tooltip::Tooltip>(w.frame_of(w.row(3)));
  ASSERT_NE(tip, nullptr);
  // Index 3 is labelled 4 because labels count from one. The two escaped bytes are the UTF-8 form
  // of the middle dot.
  EXPECT_EQ(tip->label, "4 \xC2\xB7 Two columns");
  // Nothing changed: nothing is built again.
  for (int i = 0; i < 30; ++i) w.step(milliseconds(20));
  // The loop above lasts 30 × 20 = 600 ms, more than twice the 250 ms wait, so a rebuild left
  // pending by the first frame would have been counted by now.
  EXPECT_EQ(w.rebuilds(), 1U);
}

// Thumbnails of a spatial deck's flat slides sit on the deck's flat
// backdrop, as the light table's cells do; a flat deck's stay transparent.
TEST(NavigatorList, SpatialDeckThumbnailsShowTheFlatBackdrop) {
  const auto colours = [](NavWorld& w) {
    std::vector<ui::Color> out;
    for (std::size_t i : w.listed()) {
      for (ecs::Entity e : w.world().children(w.frame_of(w.row(i)))) {
        if (!w.world().has<nav::ThumbImage>(e)) continue;
        const auto* bg = w.world().get<ui::BackgroundColor>(e);
        // Opaque magenta stands for a missing background component. It matches neither the
        // transparent colour nor the expected backdrop, so an image without the component fails
        // the comparison instead of passing as transparent.
        out.push_back(bg != nullptr ? bg->color : ui::Color::srgba(1, 0, 1, 1));
      }
    }
    return out;
  };
  NavWorld flat;
  const auto plain = colours(flat);
  ASSERT_EQ(plain.size(), 7U);
  for (const auto& c : plain) EXPECT_EQ(c, ui::Color::none()) << "a flat deck has no backdrop";

  NavWorld spatial([](tsr_model::props::Props& props) {
    using tsr_model::props::PropValue;
    using tsr_model::props::Target;
    props.set(Target::deck(), "theme.arrangement", PropValue::text("ribbon"));
    props.set(Target::deck(), "look.space.flat-slide-color", PropValue::boolean(true));
    // The theme's slide colour, fully transparent: such slides sit on
    // their own colour made opaque.
    props.set(Target::deck(), "theme.background", PropValue::text("#33669900"));
  });
  const auto shown = colours(spatial);
  const auto& engine = *spatial.world().get_resource<tessarine::engine::Engine>();
  ASSERT_EQ(shown.size(), engine.deck_slides.size());
  // Counts the slides that have a backdrop. Without it the loop would also pass if flat_backdrop
  // returned nothing for every slide.
  std::size_t backed = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto& slide = engine.deck_slides[i];
    const auto want = tsr_deck::spatial::flat_backdrop(spatial.studio_mut()->props, slide);
    if (!want) {
      EXPECT_EQ(shown[i], ui::Color::none()) << "slide " << i;
      continue;
    }
    ++backed;
    // Compares the row with what the deck's own rule gives, while the next check uses fixed
    // numbers, so a wrong rule shared by both sides is still caught. The numbers come from
    // #336699: 51/255 = 0.2, 102/255 = 0.4 and 153/255 = 0.6, with the alpha of 00 raised to 1.
    EXPECT_EQ(shown[i], ui::Color::srgba(want->r, want->g, want->b, want->a)) << "slide " << i;
    EXPECT_EQ(shown[i], ui::Color::srgba(0.2F, 0.4F, 0.6F, 1.0F)) << "slide " << i;
  }
  EXPECT_GT(backed, 0U) << "the demo's slides show the backdrop";
}

TEST(NavigatorList, QuickSearchTypingRebuildsOnce250MsAfterTheLastKey) {
  NavWorld w;
  // Each key is seen in the frame after it (60 ms apart).
  for (const char* text : {"T", "Th", "Tha", "Than", "Thank"}) {
    w.type(text);
    w.step(milliseconds(60));
  }
  EXPECT_EQ(w.chrome().navigator_search, "Thank");
  // The last frame of the loop is the one that sees "Thank", so the wait counts from there: 180,
  // then 240, then 260 ms. At 240 ms the first key is already 480 ms old, so a count still at 1
  // shows that each key starts the wait again.
  w.step(milliseconds(180));
  w.step(milliseconds(60));
  EXPECT_EQ(w.rebuilds(), 1U) << "240 ms after the last key";
  EXPECT_EQ(w.listed().size(), 7U);
  w.step(milliseconds(20));
  EXPECT_EQ(w.rebuilds(), 2U) << "260 ms after the last key";
  EXPECT_EQ(w.listed(), (std::vector<std::size_t>{6}));
  // Another 1000 ms pass to show that the five keys led to one rebuild and left no later one
  // waiting.
  for (int i = 0; i < 20; ++i) w.step(milliseconds(50));
  EXPECT_EQ(w.rebuilds(), 2U);
}

TEST(NavigatorList, ANewCurrentSlideRebuildsLaterAndTheOldRowKeepsItsRingUntilThen) {
  NavWorld w;
  w.studio_mut()->current = 3;
  // This frame notices the new current slide and starts the wait. The steps below then reach 200
  // ms, inside the wait, and 260 ms, past it.
  w.step();
  // Looks the row up on every call, since the rebuild in the middle of this test replaces the rows
  // and their frames.
  const auto frame_current = [&](std::size_t i) { return w.world().get<nav::ThumbFrame>(w.frame_of(w.row(i)))->current; };
  EXPECT_TRUE(frame_current(0));
  EXPECT_FALSE(frame_current(3));
  w.step(milliseconds(200));
  EXPECT_TRUE(frame_current(0)) << "200 ms later";
  w.step(milliseconds(60));
  EXPECT_FALSE(frame_current(0));
  EXPECT_TRUE(frame_current(3));
  EXPECT_EQ(w.rebuilds(), 2U);
}

TEST(NavigatorList, RemovingOrMovingSlidesRebuildsInTheSameFrame) {
  NavWorld w;
  // A move, as the slides derived again after it read.
  auto& slides = w.studio_mut()->deck.slides;
  std::swap(slides[1], slides[2]);
  const std::uint64_t moved = slides[1].key;
  // The swap leaves the number of slides unchanged, and this raised revision goes with it as it
  // would after a real derivation. The removal below leaves the revision alone and is still
  // noticed.
  ++w.studio_mut()->derived_revision;
  // One step is 16 ms, far short of the 250 ms wait, so a rebuild counted right after it was not
  // delayed.
  w.step();
  EXPECT_EQ(w.rebuilds(), 2U) << "a move";
  EXPECT_EQ(w.world().get<nav::Thumb>(w.row(1))->target.key, moved);
  w.studio_mut()->deck.slides.pop_back();
  w.step();
  EXPECT_EQ(w.rebuilds(), 3U) << "a removal";
  EXPECT_EQ(w.listed().size(), 6U);
}

TEST(NavigatorList, RingsMarkTheCurrentAndTheHoveredFrame) {
  NavWorld w;
  // Both frames are kept across the steps below, so the test relies on hovering to restyle the
  // existing frames without a rebuild.
  const ecs::Entity current = w.frame_of(w.row(0));
  const ecs::Entity other = w.frame_of(w.row(2));
  const auto ring = [&](ecs::Entity e) {
    return std::pair{w.world().get<ui::Outline>(e)->width, w.world().get<tsr_design::tokens::OutlineTok>(e)->tok};
  };
  using tsr_design::tokens::Tok;
  EXPECT_EQ(ring(current), std::pair(ui::Val::px(2), Tok(19)));
  EXPECT_EQ(ring(other), std::pair(ui::Val::px(1), Tok(63)));
  // No pointer moves in this world, so the hover state is written by hand. Hovering changes the
  // ring's colour token from 63 to 13 and leaves its width at 1 px; the current frame keeps 2 px
  // and token 19.
  w.world().insert(other, ui::Hovered{true});
  w.world().insert(current, ui::Hovered{true});
  w.step();
  EXPECT_EQ(ring(other), std::pair(ui::Val::px(1), Tok(13)));
  EXPECT_EQ(ring(current), std::pair(ui::Val::px(2), Tok(19))) << "the current ring wins over hover";
  w.world().insert(other, ui::Hovered{false});
  w.step();
  EXPECT_EQ(ring(other), std::pair(ui::Val::px(1), Tok(63)));
}

TEST(NavigatorList, AColumnResizeResizesThumbnailsInTheSameFrame) {
  NavWorld w;
  const auto widths = [&] {
    std::vector<ui::Val> out;
    for (ecs::Entity e : w.marked<nav::ThumbImage>()) out.push_back(w.world().get<ui::Node>(e)->width);
    return out;
  };
  // The size is checked first because the loop below would pass without testing anything if no
  // images were found.
  ASSERT_EQ(widths().size(), 7U);
  for (const auto& v : widths()) EXPECT_EQ(v, ui::Val::px(176 - 50));
  w.chrome().navigator_preferred_width = 276;
  w.step();
  ASSERT_EQ(widths().size(), 7U);
  for (const auto& v : widths()) EXPECT_EQ(v, ui::Val::px(276 - 50));
  EXPECT_EQ(w.rebuilds(), 2U) << "a width change rebuilds at once";
  // A column of 276 leaves a picture 226 px wide, which at 16:9 is 127.125 px high. The 18 px
  // added for the border and the gap make it 145.125 px from one row to the next.
  EXPECT_FLOAT_EQ(nav::aligned_thumb_height(w.chrome(), 1600), 226.0F * 1080.0F / 1920.0F + 18.0F);
}

TEST(NavigatorList, NothingIsRebuiltDuringASlideDrag) {
  NavWorld w;
  // A drag held by the pointer, as the design system keeps it while the
  // button stays down.
  auto held = std::make_shared<bool>(true);
  const ecs::Entity dragged = w.row(1);
  const ecs::Entity list = w.single<tessarine::layout::NavigatorList>();
  // Sets the drag again in every frame, and runs before the rebuild system so that the drag is in
  // place when that system decides. The flag is shared through a pointer because the system owns
  // its copy of the captures, and the test must still be able to end the drag from outside.
  w.app.add_systems(ecs::Update, ecs::system("test::hold_drag", [held, dragged, list](ecs::World& world) {
                                   auto& reorder = world.init_resource<tsr_design::reorder::Reorder>();
                                   if (!*held) return;
                                   reorder.drag.emplace();
                                   reorder.drag->source.list = 1;
                                   reorder.drag->item = dragged;
                                   reorder.drag->container = list;
                                 }).before("tessarine::navigator::rebuild_navigator"));
  w.studio_mut()->deck.slides.pop_back();
  w.step();
  // With the 16 ms step before it this passes the 250 ms wait as well, so neither the immediate
  // nor the delayed path rebuilds during the drag.
  w.step(milliseconds(300));
  EXPECT_EQ(w.rebuilds(), 1U);
  EXPECT_EQ(w.listed().size(), 7U);
  *held = false;
  // The test system stops setting the drag once the flag is false but does not clear the last one,
  // so the drag has to be removed here for the rebuild to go ahead.
  w.world().resource_mut<tsr_design::reorder::Reorder>()->get().drag.reset();
  w.step();
  EXPECT_EQ(w.rebuilds(), 2U) << "the held-back change, at once";
  EXPECT_EQ(w.listed().size(), 6U);
}

TEST(NavigatorList, EmptyStatesAndDragOffers) {
  // One state of the list: texts are those found in its children that are not rows, and draggable
  // says whether the rows that are present can be reordered. An active search turns reordering off
  // even when it finds a slide.
  struct Case {
    const char* search;
    bool empty_deck;
    std::vector<std::string> texts;
    bool draggable;
  };
  for (const Case& c : {Case{"", false, {}, true}, Case{"Thank", false, {}, false},
                        Case{"nothing like this", false, {"No slides match"}, false},
                        Case{"", true, {"No slides yet", "New slide"}, true}}) {
    SCOPED_TRACE(std::string(c.search) + (c.empty_deck ? " empty deck" : ""));
    NavWorld w;
    if (c.empty_deck) w.studio_mut()->deck.slides.clear();
    w.type(c.search);
    // The first step lets the navigator see the typed text, and the 300 ms after it carry the
    // rebuild past its wait.
    w.step();
    w.step(milliseconds(300));
    const ecs::Entity list = w.single<tessarine::layout::NavigatorList>();
    std::vector<std::string> extra;
    for (ecs::Entity e : w.world().children(list))
      if (!w.world().has<nav::Thumb>(e))
        for (auto& t : w.texts(e)) extra.push_back(t);
    EXPECT_EQ(extra, c.texts);
    for (ecs::Entity e : w.world().children(list)) {
      if (!w.world().has<nav::Thumb>(e)) continue;
      const auto* r = w.world().get<tsr_design::reorder::Reorderable>(e);
      EXPECT_EQ(r != nullptr, c.draggable);
      if (r) {
        EXPECT_EQ(r->list, 1U);
        // A drop edits only the document whose rows were dragged.
        const auto* scope = w.world().get<tsr_design::reorder::ReorderScope>(e);
        ASSERT_NE(scope, nullptr);
        // The scope on the row carries the selection of the document it came from. Comparing its
        // session with the studio's id ties the drop to that document.
        const auto* edit = scope->scope.get<tsr_document_session::EditSelection>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->session, w.studio_mut()->id);
      }
    }
  }
}

TEST(NavigatorList, ASkippedSlideShowsItsBadgeAndStaysListedWhileCurrent) {
  NavWorld w;
  auto& studio = w.studio_mut();
  (void)studio->set_prop(tsr_model::props::Target::slide(studio->deck.slides[0].key), "skip",
                         tsr_model::props::PropValue::boolean(true));
  w.chrome().hide_skipped = true;
  w.step();
  w.step(milliseconds(300));
  // Slide 0 is both skipped and current. With hide_skipped on, being current is the only thing
  // that keeps it in the list.
  EXPECT_EQ(w.listed(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6})) << "the current slide stays";
  const auto frame_texts = w.texts(w.frame_of(w.row(0)));
  EXPECT_EQ(frame_texts, (std::vector<std::string>{"Skipped"}));
  EXPECT_TRUE(w.texts(w.frame_of(w.row(1))).empty());
}

TEST(NavigatorList, APrimaryClickOnARowSelectsItsSlide) {
  NavWorld w;
  // The secondary click comes first, while slide 0 is current. After the primary click the current
  // slide would be 4 anyway, and a wrong selection would not show.
  w.click(w.row(4), ui::PointerButton::Secondary);
  EXPECT_EQ(w.studio_mut()->current, 0U);
  w.click(w.row(4));
  EXPECT_EQ(w.studio_mut()->current, 4U);
}

TEST(NavigatorPanel, EscapeInTheFocusedFieldEmptiesItAndDropsTheFocus) {
  NavWorld w;
  const ecs::Entity field = w.search();
  w.focus(field);
  w.type("abc");
  w.step();
  EXPECT_EQ(w.chrome().navigator_search, "abc");
  // Elsewhere, Escape leaves the search alone.
  const ecs::Entity other = w.world().spawn(ui::EditableText{});
  w.focus(other);
  w.press_escape();
  w.step();
  EXPECT_EQ(w.chrome().navigator_search, "abc");
  w.focus(field);
  w.press_escape();
  // A single frame handles the key, empties the field, copies the empty text into the chrome's
  // search and drops the focus; the checks below allow no second step.
  w.step();
  EXPECT_EQ(w.world().get<ui::EditableText>(field)->text, "");
  EXPECT_EQ(w.chrome().navigator_search, "");
  EXPECT_FALSE(w.world().get_resource<ui::InputFocus>()->get().has_value());
}

TEST(NavigatorPanel, HintClearButtonAndFocusRingFollowTheField) {
  NavWorld w;
  const ecs::Entity field = w.search();
  const ecs::Entity hint = w.single<nav::panel::NavSearchHint>();
  const ecs::Entity clear = w.single<nav::panel::NavSearchClear>();
  // The focus ring belongs to the field's parent, whose Selected value turns it on and off, so the
  // test reads it there and not on the field.
  const ecs::Entity frame = *w.world().parent(field);
  const auto ring = [&] { return w.world().get<tsr_design::tokens::Selected>(frame)->value; };
  EXPECT_TRUE(w.visible(hint));
  EXPECT_FALSE(w.visible(clear));
  EXPECT_FALSE(ring());
  w.focus(field);
  w.step();
  EXPECT_FALSE(w.visible(hint)) << "focused, still empty";
  EXPECT_FALSE(w.visible(clear));
  EXPECT_TRUE(ring());
  w.type("x");
  w.step();
  EXPECT_TRUE(w.visible(clear));
  // The clear button empties the field and leaves the focus.
  w.click(clear);
  w.step();
  EXPECT_EQ(w.world().get<ui::EditableText>(field)->text, "");
  EXPECT_EQ(w.chrome().navigator_search, "");
  EXPECT_EQ(w.world().get_resource<ui::InputFocus>()->get(), std::optional<ecs::Entity>(field));
  EXPECT_FALSE(w.visible(clear));
  // A value of spaces is kept as typed and filters nothing.
  w.type("   ");
  w.step();
  EXPECT_EQ(w.chrome().navigator_search, "   ");
  w.step(milliseconds(300));
  // The wait is over and all seven slides are still listed, although the stored search is three
  // spaces and not an empty text.
  EXPECT_EQ(w.listed().size(), 7U);
}

TEST(NavigatorPanel, TheHeaderHoldsTitleCountAndTheNewSlideButton) {
  NavWorld w;
  const ecs::Entity column = w.single<tessarine::layout::NavColumn>();
  const auto kids = w.world().children(column);
  ASSERT_EQ(kids.size(), 3U);
  EXPECT_EQ(w.texts(kids[0]).front(), "Slides");
  bool button = false;
  // Looks through all tooltips in the world, the rows' included, and takes only one with both this
  // label and this shortcut as the button.
  for (ecs::Entity e : w.marked<tsr_design::tooltip::Tooltip>()) {
    const auto* tip = w.world().get<tsr_design::tooltip::Tooltip>(e);
    if (tip->label == "New slide" && tip->shortcut == "Ctrl+Shift+N") button = true;
  }
  EXPECT_TRUE(button);
  EXPECT_TRUE(w.world().has<nav::panel::NavigatorBody>(kids[1]));
}

}  // namespace

namespace {

// HSL (degrees, 0..1, 0..1) as sRGB, independently of the design tokens.
std::array<float, 3> hsl(double h, double s, double l) {
  // c is the spread between the strongest and weakest channel, x the middle channel, and m lifts
  // all three to the lightness. For 215, 0.64, 0.42: c = 0.5376, x = 0.224 and m = 0.1512; the hue
  // lies between 180 and 240, so the result is about 0.151, 0.375, 0.689. The hue must be in 0 to
  // 360, as the last branch takes everything from 300 up.
  const double c = (1 - std::abs(2 * l - 1)) * s;
  const double x = c * (1 - std::abs(std::fmod(h / 60.0, 2.0) - 1));
  const double m = l - c / 2;
  double r = 0, g = 0, b = 0;
  if (h < 60) { r = c; g = x; } else if (h < 120) { r = x; g = c; } else if (h < 180) { g = c; b = x; }
  else if (h < 240) { g = x; b = c; } else if (h < 300) { r = x; b = c; } else { r = c; b = x; }
  return {static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m)};
}

// The dots of a row: their colours, in order.
std::vector<ui::Color> dots_of(NavWorld& w, ecs::Entity row) {
  std::vector<ui::Color> out;
  for (ecs::Entity c : w.world().children(row)) {
    // The dots sit in a container beside the frame, recognised as the child that has a ZIndex and
    // is not the frame itself. Each child of that container is one dot.
    if (w.world().has<nav::ThumbFrame>(c) || !w.world().has<ui::ZIndex>(c)) continue;
    for (ecs::Entity dot : w.world().children(c)) out.push_back(w.world().get<ui::BackgroundColor>(dot)->color);
  }
  return out;
}

TEST(NavigatorPresence, FourPeersOnASlideShowTheFirstThreeInTheirColours) {
  NavWorld w;
  const std::uint64_t third = w.studio_mut()->deck.slides[2].key;
  // Four peers are on the third slide and one is on no slide at all. The dots take the first three
  // in list order, colours 0, 1 and 5, and leave out the peer with colour 7.
  const std::vector<nav::PeerPresence> peers{{third, 0}, {std::nullopt, 9}, {third, 1}, {third, 5}, {third, 7}};
  nav::PeerDotMap dots;
  nav::sync_peer_dots(w.world(), peers, dots);
  // The first pass checks the light colours and ends by switching the theme and syncing, so the
  // second pass checks the dark ones.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const auto shown = dots_of(w, w.row(2));
    ASSERT_EQ(shown.size(), 3U);
    const std::array<std::uint8_t, 3> colours{0, 1, 5};
    for (std::size_t i = 0; i < 3; ++i) {
      // Each colour number turns the hue by 137.508 degrees from 215, wrapped at 360: 0 gives 215,
      // 1 gives 352.508 and 5 gives 182.54. Only the lightness depends on the theme.
      const auto want = hsl(std::fmod(colours[i] * 137.508 + 215, 360), 0.64, dark ? 0.65 : 0.42);
      // The tolerance is a little less than one step of an 8-bit channel, 1/255 or about 0.0039.
      EXPECT_NEAR(shown[i].r, want[0], 0.003) << i;
      EXPECT_NEAR(shown[i].g, want[1], 0.003) << i;
      EXPECT_NEAR(shown[i].b, want[2], 0.003) << i;
      EXPECT_EQ(shown[i].a, 1.0F);
    }
    for (const std::size_t other : {0U, 1U, 3U, 6U}) EXPECT_TRUE(dots_of(w, w.row(other)).empty()) << other;
    // Switching the theme recolours them.
    w.world().insert_resource(tsr_design::tokens::Theme::dark());
    // The peers are the same as before, so the theme alone must be enough for the sync to change
    // the dots.
    nav::sync_peer_dots(w.world(), peers, dots);
  }
  // Unchanged presence spawns nothing new.
  const ecs::Entity container = dots.at(w.row(2)).container;
  nav::sync_peer_dots(w.world(), peers, dots);
  // The map is keyed by row entity. Finding the same container under the same row shows that the
  // dots were kept and not spawned again.
  EXPECT_EQ(dots.at(w.row(2)).container, container);
  // Without peers the dots go.
  nav::sync_peer_dots(w.world(), {}, dots);
  EXPECT_TRUE(dots_of(w, w.row(2)).empty());
  EXPECT_TRUE(dots.empty());
}

TEST(NavigatorPresence, RebuiltRowsGetFreshDotsAndAnUnsharedDocumentShowsNone) {
  NavWorld w;
  // Peers name a slide by its key, which survives a rebuild, while the dot map is keyed by row
  // entities, which do not. The same peer list can therefore be used before and after the rows are
  // replaced.
  const std::uint64_t first = w.studio_mut()->deck.slides[0].key;
  const std::vector<nav::PeerPresence> peers{{first, 3}};
  nav::PeerDotMap dots;
  nav::sync_peer_dots(w.world(), peers, dots);
  ASSERT_EQ(dots_of(w, w.row(0)).size(), 1U);
  const ecs::Entity old_row = w.row(0);
  // Removing the last slide forces a rebuild in the next frame and leaves the slide with the peer
  // untouched.
  w.studio_mut()->deck.slides.pop_back();
  w.step();
  ASSERT_NE(w.row(0), old_row) << "rebuilt";
  nav::sync_peer_dots(w.world(), peers, dots);
  EXPECT_EQ(dots_of(w, w.row(0)).size(), 1U);
  EXPECT_EQ(dots.size(), 1U) << "the old row's entry is dropped";
  // The system itself: a document that is not shared shows no dots.
  NavWorld plain;
  plain.step();
  EXPECT_TRUE(nav::front_peers(plain.world()).empty());
  for (ecs::Entity e : plain.marked<nav::Thumb>()) EXPECT_TRUE(dots_of(plain, e).empty());
}

// A deck of `slides` slides of two paragraphs each.
std::vector<tsr_blocks::Block> long_deck(std::size_t slides) {
  std::vector<tsr_blocks::Block> blocks = tsr_blocks::Editor::demo(slides * 3 - 1).blocks();
  // Turns every third block into a separator and keeps its id. For n slides the line above asks
  // for 3n - 1 blocks, two per slide and n - 1 between them: for 2 slides that is 5 blocks, with
  // index 2 as the separator between 0-1 and 3-4.
  for (std::size_t i = 2; i < blocks.size(); i += 3)
    blocks[i] = tsr_blocks::Block(blocks[i].id, tsr_blocks::BlockKind::Paragraph, "---");
  return blocks;
}

// A long deck's list in a 1600 × 800 window: its rows' places, its extent
// and what it mounts.
class LongList {
 public:
  static constexpr std::size_t kSlides = 240;  // and the demo text's own
  // Laid out as a window lays it out: the toolkit's layout on a camera.
  LongList() : w(nullptr, long_deck(kSlides)) {
    w.app.add_plugins(window::WindowPlugin::without_primary_window());
    w.app.add_plugins(ui::UiPlugin{});
    w.world().spawn(window::Camera{});
    // The constructor of NavWorld ran its frame before the layout plugins were added, so these are
    // the first frames in which the list and its rows get measured sizes.
    w.step();
    w.step();
  }

  ecs::Entity list() { return w.single<tessarine::layout::NavigatorList>(); }
  std::size_t slides() { return w.studio_mut()->deck.slides.size(); }
  // One row and the gap below it: the picture, its border and 16.
  float pitch() { return nav::aligned_thumb_height(w.chrome(), 1600); }
  // Mounted rows by slide index with their tops in list content pixels.
  std::map<std::size_t, float> mounted() {
    std::map<std::size_t, float> out;
    const auto* list_cn = w.world().get<ui::ComputedNode>(list());
    const auto* list_gt = w.world().get<ui::UiGlobalTransform>(list());
    const auto* scroll = w.world().get<ui::ScrollPosition>(list());
    // Gives an empty map while the list has not been laid out, so callers check for rows before
    // they use the first or last one.
    if (list_cn == nullptr || list_gt == nullptr) return out;
    const float top = tsr_design::reorder::rect(*list_cn, *list_gt).min.y;
    for (ecs::Entity e : w.world().children(list())) {
      const auto* thumb = w.world().get<nav::Thumb>(e);
      const auto* cn = w.world().get<ui::ComputedNode>(e);
      const auto* gt = w.world().get<ui::UiGlobalTransform>(e);
      if (thumb == nullptr || cn == nullptr || gt == nullptr) continue;
      // Turns a place on screen into one in the list's content. A row 100 px below the list's top
      // at a scroll of 4900 is at 5000, the same at any scroll, so maps taken at different offsets
      // can be compared.
      out[thumb->index] = tsr_design::reorder::rect(*cn, *gt).min.y - top + (scroll ? scroll->offset.y : 0);
    }
    return out;
  }
  void scroll_to(float y) {
    // The offset is written as asked, even past the end; the layout then holds the view at the
    // last possible place.
    w.world().insert(list(), ui::ScrollPosition{{0, y}});
    w.step();
  }
  float view() { return w.world().get<ui::ComputedNode>(list())->logical_size().y; }
  float extent() {
    const auto* cn = w.world().get<ui::ComputedNode>(list());
    // The content size is in physical pixels. The inverse scale factor brings it to logical ones,
    // the unit that view() returns.
    return cn->content_size.y * cn->inverse_scale_factor;
  }

  NavWorld w;
};

TEST(NavigatorRows, ALongDeckMountsTheRowsAroundTheViewInTheirPlaces) {
  LongList l;
  const std::size_t n = l.slides();
  ASSERT_GE(n, LongList::kSlides);
  const auto* listed = l.w.world().get<nav::ListedRows>(l.list());
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->indices.size(), n) << "every slide is listed";
  const float view = l.view();
  ASSERT_GT(view, 300);
  // As far as the whole list scrolls: 12 above, 16 below, every row and
  // the gaps between them.
  const float whole = 12 + 16 + static_cast<float>(n) * l.pitch() - 16;
  EXPECT_NEAR(l.extent(), whole, 1);
  const float end = whole - view;
  struct Case {
    const char* name;
    float scroll;  // asked
    float shown;   // where the layout holds it
  };
  // The offset 5040 falls inside a row: at a pitch of 88.875, row 56 starts at 12 + 4977 = 4989,
  // so the view's edge cuts it 51 px down. The last case returns to the top to show that the
  // mounted rows follow the view in both directions.
  for (const Case& c : {Case{"top", 0, 0}, Case{"half-way", whole / 2, whole / 2}, Case{"a row's middle", 5000 + 40, 5040},
                        Case{"end", end, end}, Case{"past the end", whole * 3, end}, Case{"back to the top", 0, 0}}) {
    SCOPED_TRACE(c.name);
    l.scroll_to(c.scroll);
    l.w.step();
    const auto rows = l.mounted();
    ASSERT_FALSE(rows.empty());
    // Half a view on either side makes two views of rows, and the 3 leaves room for rows cut by
    // the edges.
    EXPECT_LE(rows.size(), 2 * view / l.pitch() + 3) << "a view and half a view above and below";
    // Every row that meets the view is mounted, each at its own place, and
    // the mounted ones follow one another.
    for (std::size_t i = 0; i < n; ++i) {
      const float top = 12 + static_cast<float>(i) * l.pitch();
      // A row's own bottom is its top plus the pitch without the 16 px gap. Rows that end above
      // the view or start below it are skipped, as they may or may not be mounted as margin.
      if (top + l.pitch() - 16 < c.shown || top > c.shown + view) continue;
      EXPECT_TRUE(rows.contains(i)) << i;
    }
    for (const auto& [i, top] : rows) EXPECT_NEAR(top, 12 + static_cast<float>(i) * l.pitch(), 1) << i;
    // The keys are sorted and unique, so first and last span exactly as many indices as there are
    // rows only when none is missing between them.
    EXPECT_EQ(rows.rbegin()->first - rows.begin()->first + 1, rows.size());
    EXPECT_NEAR(l.extent(), whole, 1) << "the extent stays";
  }
  EXPECT_EQ(l.w.rebuilds(), 1U) << "scrolling converts nothing";
}

TEST(NavigatorRows, ARebuildWhileScrolledMountsTheRowsAtTheScrollAndDragsKeepTheirRow) {
  LongList l;
  l.scroll_to(9000);
  l.w.step();
  const auto before = l.mounted();
  ASSERT_FALSE(before.empty());
  // Removing the last slide rebuilds at once: the rows under the view are
  // mounted again, new entities in the same places.
  const ecs::Entity old = l.w.row(before.begin()->first + 2);
  l.w.studio_mut()->deck.slides.pop_back();
  l.w.step();
  l.w.step();
  EXPECT_EQ(l.w.rebuilds(), 2U);
  // Compares both the indices and the tops, with no tolerance: the new rows must stand exactly
  // where the old ones stood.
  EXPECT_EQ(l.mounted(), before);
  EXPECT_NE(l.w.row(before.begin()->first + 2), old);

  // A drag holds a row: it stays mounted (and its place) while the list
  // scrolls far away, and goes once the drag ends.
  const std::size_t held_index = before.begin()->first + 1;
  const ecs::Entity held = l.w.row(held_index);
  // Held by the pointer, as the design system keeps a drag while the
  // button stays down.
  auto holding = std::make_shared<bool>(true);
  const ecs::Entity list = l.list();
  // This time the drag is set ahead of the system that mounts rows, since that is where a dragged
  // row far outside the view would otherwise be dropped.
  l.w.app.add_systems(ecs::Update, ecs::system("test::hold_drag", [holding, held, list](ecs::World& world) {
                                     auto& reorder = world.init_resource<tsr_design::reorder::Reorder>();
                                     if (!*holding) return;
                                     reorder.drag.emplace();
                                     reorder.drag->source.list = 1;
                                     reorder.drag->item = held;
                                     reorder.drag->container = list;
                                   }).before("tessarine::navigator::mount_rows"));
  l.scroll_to(100);
  l.w.step();
  const auto far = l.mounted();
  ASSERT_TRUE(far.contains(0));
  ASSERT_TRUE(far.contains(held_index));
  EXPECT_EQ(l.w.row(held_index), held);
  EXPECT_NEAR(far.at(held_index), before.at(held_index), 1);
  *holding = false;
  l.w.world().resource_mut<tsr_design::reorder::Reorder>()->get().drag.reset();
  l.w.step();
  EXPECT_FALSE(l.mounted().contains(held_index));
}

TEST(NavigatorRows, ThumbnailImagesAreThoseOfTheMountedRowsAfterScrollingTheWholeDeck) {
  LongList l;
  auto& images = l.w.world().init_resource<render3d::Assets<render3d::Image>>();
  // Counts the images that exist already, so the loop below can attribute the rest to the mounted
  // rows.
  const std::size_t others = images.size();
  // Rebuilt once the images exist, so every mounted row draws into one.
  l.w.studio_mut()->deck.slides.pop_back();
  l.w.step();
  // Fetches the table anew on each call and returns it by reference, so the checks see its present
  // state and not a copy.
  const auto table = [&]() -> const auto& {
    return l.w.world().get_resource<tessarine::engine::ThumbnailImages>()->images;
  };
  ASSERT_FALSE(table().empty());
  const float whole = static_cast<float>(l.slides()) * l.pitch();
  std::set<std::size_t> seen;
  // Moves by half a view at a time, so neighbouring views overlap and no row can be passed over.
  for (float y = 0; y < whole; y += l.view() / 2) {
    l.scroll_to(y);
    const auto rows = l.mounted();
    for (const auto& [i, top] : rows) seen.insert(i);
    EXPECT_EQ(table().size(), rows.size()) << "at " << y;
    // The images of rows gone are removed as well, not only forgotten.
    EXPECT_EQ(l.w.world().get_resource<render3d::Assets<render3d::Image>>()->size(), others + rows.size())
        << "at " << y;
  }
  EXPECT_EQ(seen.size(), l.slides()) << "every row was mounted on the way";
  // A rebuild keeps the images of the rows it mounts again.
  const auto before = table();
  // The line above copies the table, so the old handles can still be compared after the rebuild
  // has changed the live one.
  l.w.studio_mut()->deck.slides.pop_back();
  l.w.step();
  for (const auto& [slide, handle] : table()) {
    const auto old = before.find(slide);
    // A slide that had no image before, such as one that moves into the mounted range as the list
    // gets shorter, has nothing to be compared with.
    if (old != before.end()) {
      EXPECT_EQ(old->second.id, handle.id);
    }
  }
  EXPECT_FALSE(table().empty());
}

TEST(NavigatorRows, APeerOnASlideFarDownShowsItsDotOnceItsRowIsMounted) {
  LongList l;
  const std::uint64_t far = l.w.studio_mut()->deck.slides[200].key;
  const std::vector<nav::PeerPresence> peers{{far, 2}};
  nav::PeerDotMap dots;
  nav::sync_peer_dots(l.w.world(), peers, dots);
  EXPECT_EQ(l.w.row(200), ecs::Entity::null());
  // A peer whose row is not mounted gets no entry in the map, so a later sync can still add the
  // dot once the row exists.
  EXPECT_TRUE(dots.empty());
  // Brings the top of row 200 to the view's upper edge: 12 px of padding and 200 pitches.
  l.scroll_to(12 + 200 * l.pitch());
  nav::sync_peer_dots(l.w.world(), peers, dots);
  ASSERT_NE(l.w.row(200), ecs::Entity::null());
  EXPECT_EQ(dots_of(l.w, l.w.row(200)).size(), 1U);
}

TEST(NavigatorRows, RowsInViewAreThoseThatMeetTheBand) {
  // Rows of 10, 20, 30, 40 with gaps of 5 below 2 of padding: tops 2, 17,
  // 42, 77; bottoms 12, 37, 72, 117.
  const std::vector<float> heights{10, 20, 30, 40};
  // The wanted span runs from the first row that meets the band to one past the last, so {1, 1} is
  // an empty span at row 1.
  struct Case {
    float from, to;
    nav::RowSpan want;
  };
  // Touching counts as meeting: 0..2 reaches row 0 at its top, and 12..17 takes in row 0 by its
  // bottom and row 1 by its top. A band inside a gap, such as 13..16, gives an empty span at the
  // next row. In the reversed band 50..20, row 2 is the first to end at or after 50, and the span
  // stays empty there instead of running backwards.
  for (const Case& c : {Case{0, 1, {0, 0}}, Case{0, 2, {0, 1}}, Case{12, 17, {0, 2}}, Case{13, 16, {1, 1}},
                        Case{38, 41, {2, 2}}, Case{40, 80, {2, 4}}, Case{-100, 1000, {0, 4}}, Case{118, 200, {4, 4}},
                        Case{50, 20, {2, 2}}}) {
    SCOPED_TRACE(::testing::Message() << c.from << ".." << c.to);
    EXPECT_EQ(nav::rows_in_view(heights, 5, 2, c.from, c.to), c.want);
  }
  EXPECT_EQ(nav::rows_in_view({}, 5, 2, 0, 100), (nav::RowSpan{0, 0}));
}

}  // namespace
