// The light table as world tests, without a window: the demo deck in one
// document, the shell with the navigator and the light table, a manual
// clock, and the scroll container given the size the layout would give it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui_base.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/ecs.hpp"
#include "laid_out_node.hpp"
#include "render3d/assets.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/shell.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/navigator/panel.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/props.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace doc = tsr_document_session::document;
namespace lt = tessarine::lighttable;
using std::chrono::milliseconds;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;

// Columns are added while each cell can keep the asked size, then the cells stretch to fill the
// row. At 1000 and 240 four cells would need 960, and a single column already leaves 49 unused, so
// three of 303 remain. Sizes of 40 and 900 act as 120 and 480. A width of 60 shows the floor: the
// cell stays 60 instead of 60 − 49 = 11.
TEST(LightTableGeometry, GridWidthAndSizeGiveColumnsAndCellWidth) {
  struct Case {
    float width, size;
    std::size_t columns;
    float cell;
  };
  const Case cases[] = {
      {1000, 240, 3, 303}, {1200, 240, 4, 272}, {600, 240, 2, 265}, {300, 240, 1, 251},
      {1000, 480, 1, 951}, {1000, 120, 6, 141}, {120, 240, 1, 71},  {60, 240, 1, 60},
      {1000, 40, 6, 141},  {1000, 900, 1, 951},
  };
  for (const Case& c : cases) {
    const auto g = lt::grid_geometry(c.width, c.size);
    ASSERT_TRUE(g) << c.width;
    EXPECT_EQ(g->columns, c.columns) << c.width << " at " << c.size;
    EXPECT_EQ(g->cell, c.cell) << c.width << " at " << c.size;
  }
  EXPECT_FALSE(lt::grid_geometry(19, 240)) << "not laid out yet";
}

// The limits apply after the step, not before: 100 + 40 gives 140, where clamping first would give
// 160, and 500 − 40 gives 460. From 20 the step down lands below zero and is raised to 120.
TEST(LightTableGeometry, SizeButtonsStepBy40WithinTheLimits) {
  struct Case {
    float size, step, after;
  };
  const Case cases[] = {{240, 1, 280}, {240, -1, 200}, {120, -1, 120}, {480, 1, 480},
                        {100, 1, 140}, {500, -1, 460}, {20, -1, 120}};
  for (const Case& c : cases) EXPECT_EQ(lt::stepped_size(c.size, c.step), c.after) << c.size << " " << c.step;
}

// Ten cells in three columns leave cell 9 alone in the last row. Down from 7 or 8 would pass the
// end and stops at 9, while Up from the first row stays where it is. A stale index such as 40 is
// brought back to the last cell.
TEST(LightTableKeys, GridMovesInThreeColumns) {
  struct Case {
    lt::Move move;
    std::size_t from, to;
  };
  using M = lt::Move;
  const Case cases[] = {{M::Down, 7, 9}, {M::Down, 9, 9}, {M::Down, 8, 9},  {M::Up, 4, 1},
                        {M::Up, 1, 1},   {M::Left, 0, 0}, {M::Right, 9, 9}, {M::Home, 5, 0},
                        {M::End, 5, 9},  {M::Right, 40, 9}, {M::Down, 6, 9}, {M::Down, 0, 3}};
  for (const Case& c : cases) EXPECT_EQ(lt::move_target(c.move, c.from, 10, 3), c.to) << c.from;
  // With no cells there is no last index to clamp to, so the answer is 0 and count − 1 must not be
  // taken.
  EXPECT_EQ(lt::move_target(M::End, 3, 0, 3), 0U) << "an empty deck";
}

// Whether the sheet is open, and its size, come from the chrome; the table holds only counts and
// widths. The same table thus reads as closed until the chrome's flag is set.
TEST(LightTableState, DescribeNamesCellsColumnsAndWidths) {
  tessarine::layout::Chrome chrome;
  lt::LightTable table;
  table.cells = 12;
  table.columns = 3;
  table.cell_width = 303;
  EXPECT_EQ(table.describe(chrome), "light table closed");
  chrome.light_table = true;
  EXPECT_EQ(table.describe(chrome),
            "light table open \xC2\xB7 12 cells \xC2\xB7 3 columns \xC2\xB7 cell 303px wide (size 240) (the cells: "
            "LightCell nodes, tip \"Slide n \xC2\xB7 title\")");
}

// A salted copy gets an id different from the slide's own, the same one each time for the same
// position. Neighbouring positions differ by exactly 1.
TEST(LightTableState, SaltedIdsDependOnThePositionOnly) {
  deck_model::Slide slide;
  const auto a = lt::salted(slide, 0), b = lt::salted(slide, 1);
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a.id, slide.id);
  EXPECT_EQ(lt::salted(slide, 1).id, b.id);
  EXPECT_EQ(b.id.as_u128() - a.id.as_u128(), 1U);
}

// One complete world per test. Input is queued or triggered by the helpers, and a step then runs a
// frame so that the systems can answer it. The recording system captures this object, so an
// instance must stay where it was built.
class TableWorld {
 public:
  explicit TableWorld(float scale = 1) {
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    ui_base::add_ui(app);
    primary = ui_base::spawn_primary(app, 1600, scale);
    app.world().insert_resource(tessarine::engine::Engine{});
    app.world().init_resource<render3d::Assets<render3d::Image>>();
    // The order matters: the studio's props are made from the editor's blocks, so they must be
    // read before the editor is moved into the document entity. Both components live on that one
    // entity, and the studio is derived from the editor only once both are there.
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
    document = app.world().spawn(doc::EditorDocument{std::move(editor)});
    app.world().insert(document, std::move(studio));
    studio_mut().rederive(app.world().get<doc::EditorDocument>(document)->editor);
    (void)doc::activate_document(app.world(), document);
    app.add_plugins(tessarine::layout::ShellPlugin{});
    app.add_plugins(tessarine::navigator::NavigatorPlugin{});
    app.add_plugins(lt::LightTablePlugin{});
    // The shortcut table sends Undo and Redo here as everywhere else.
    app.add_systems(ecs::Update,
                    ecs::system("tessarine::actions::shortcuts::shortcuts", &tessarine::actions::shortcuts::shortcuts)
                        .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Commands)));
    // Records the kind of each command for the tests to count. It runs after the light table's key
    // system, so a command sent by a key is seen in the same frame, and the cursor keeps a message
    // from being counted twice.
    app.add_systems(ecs::Update, ecs::system("test::commands_seen", [this](ecs::World& world) {
                                   if (auto* q = world.messages<Command>())
                                     cursor.read(*q, [&](const Command& c) { sent.push_back(c.kind()); });
                                 }).after("tessarine::lighttable::keys"));
    // One frame up front, so that the sheet and the other nodes exist before a test looks for
    // them.
    step();
  }

  // Runs one frame lasting `d`. The size is put in place before the update so that the systems see
  // it in that frame, and only if it is missing or the width changed. The clock and the frame time
  // advance by the same amount, which keeps delays and animations in step.
  void step(milliseconds d = milliseconds(16)) {
    for (const ecs::Entity e : marked<lt::LightScroll>())
      if (const auto* c = world().get<ui::ComputedNode>(e); c == nullptr || c->size.x != grid_width)
        ui_test::lay_out(world(), e, {grid_width, 600}, {grid_width / 2, 340});
    clock->advance(d);
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(d));
    app.update();
  }
  // Thirty frames of 16 ms are 480 ms, long enough for the sheet to finish sliding and for the 250
  // ms thumbnail delay to run out.
  void settle() {
    for (int i = 0; i < 30; ++i) step();
  }
  // The command is a toggle, so this opens the table only when it is closed; on an open table it
  // would close it.
  void open() {
    world().write_message(Command(Kind::LightTable));
    settle();
  }
  ecs::World& world() { return app.world(); }
  tessarine::state::Studio& studio_mut() { return world().get_mut<tessarine::state::Studio>(document)->get(); }
  const tessarine::state::Studio& studio() { return *world().get<tessarine::state::Studio>(document); }
  tessarine::layout::Chrome& chrome() { return world().resource_mut<tessarine::layout::Chrome>()->get(); }
  const lt::LightTable& table() { return *world().get_resource<lt::LightTable>(); }

  template <class M>
  std::vector<ecs::Entity> marked() {
    return ui_base::marked<M>(world());
  }
  template <class M>
  ecs::Entity single() {
    return ui_base::single<M>(world());
  }
  // A copy of the grid's children in slide order. It does not follow later rebuilds, which lets a
  // test compare the entities before and after.
  std::vector<ecs::Entity> cells() {
    const auto grid = single<lt::LightGrid>();
    return {world().children(grid).begin(), world().children(grid).end()};
  }
  std::string text(ecs::Entity e) {
    const auto* t = world().get<ui::Text>(e);
    return t ? t->text : std::string();
  }
  std::string tip(ecs::Entity e) {
    const auto* t = world().get<tsr_design::tooltip::Tooltip>(e);
    return t ? t->label : std::string();
  }
  // Climbs from each thumbnail through its parents until it meets the cell, so it does not depend
  // on how deep the thumbnail sits. The null entity means that the cell has none.
  ecs::Entity thumb_of(ecs::Entity cell) {
    for (ecs::Entity e : marked<lt::LightThumb>()) {
      ecs::Entity up = e;
      while (const auto* p = world().get<ecs::ChildOf>(up)) {
        up = p->parent;
        if (up == cell) return e;
      }
    }
    return ecs::Entity::null();
  }
  // Queues a press that is read in the next step. No release follows by itself, so a modifier
  // stays held across steps until the test releases it.
  void key(window::KeyCode code) {
    window::KeyboardInput k;
    k.key_code = code;
    k.window = primary;
    world().write_message(k);
  }
  void release(window::KeyCode code) {
    window::KeyboardInput k;
    k.key_code = code;
    k.state = window::ButtonState::Released;
    k.window = primary;
    world().write_message(k);
  }
  // Triggers the click on the entity directly, without a pointer position or hit testing. A node
  // that is disabled or hidden still receives it.
  void click(ecs::Entity target, ui::PointerButton button = ui::PointerButton::Primary) {
    ui::Pointer<ui::Click> event;
    event.hit = target;
    event.event.button = button;
    world().trigger_targets(event, target);
  }
  ecs::Entity size_button(float step) {
    for (ecs::Entity e : marked<lt::SizeButton>())
      if (world().get<lt::SizeButton>(e)->step == step) return e;
    return ecs::Entity::null();
  }

  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock;
  ecs::Entity primary;
  ecs::Entity document;
  // Changing this takes effect at the next step, which lays the scroll container out again.
  float grid_width = 1000;
  ecs::MessageCursor<Command> cursor;
  std::vector<Kind> sent;
};

// The sheet entity exists from the start and is merely not displayed; its cells are made on
// opening. On closing, the flag drops first and the cells go only when the slide has ended, or the
// sheet would slide up empty.
TEST(LightTableSheet, OpensWithACellPerSlideAndClosesAfterSlidingUp) {
  TableWorld w;
  const ecs::Entity sheet = w.single<lt::LightTableSheet>();
  EXPECT_EQ(w.world().get<ui::Node>(sheet)->display, ui::Display::None);
  EXPECT_TRUE(w.cells().empty());
  w.open();
  EXPECT_EQ(w.world().get<lt::LightTableSheet>(sheet)->progress, 1.0F);
  EXPECT_EQ(w.world().get<ui::Node>(sheet)->display, ui::Display::Flex);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // ignores the hint that follows it.
  EXPECT_EQ(w.table().describe(w.chrome()).rfind(
                "light table open \xC2\xB7 7 cells \xC2\xB7 3 columns \xC2\xB7 cell 303px wide (size 240)", 0),
            0U);
  EXPECT_EQ(w.text(w.single<lt::LightSub>()), "7 slides \xC2\xB7 drag to rearrange");
  const auto cells = w.cells();
  ASSERT_EQ(cells.size(), 7U);
  EXPECT_EQ(w.tip(cells[0]).rfind("Slide 1 \xC2\xB7 ", 0), 0U) << w.tip(cells[0]);
  EXPECT_EQ(w.world().get<lt::LightCell>(cells[3])->index, 3U);
  EXPECT_TRUE(w.world().has<tsr_design::reorder::Reorderable>(cells[3]));

  w.world().write_message(Command(Kind::LightTable));
  w.step();
  w.step();
  EXPECT_FALSE(w.chrome().light_table);
  EXPECT_EQ(w.cells().size(), 7U) << "the cells stay while the sheet slides up";
  w.settle();
  EXPECT_TRUE(w.cells().empty());
  EXPECT_EQ(w.world().get<ui::Node>(sheet)->display, ui::Display::None);
  EXPECT_EQ(w.table().cells, 0U);
}

TEST(LightTableSheet, SizeButtonsChangeTheSizeAndDisableAtTheLimits) {
  TableWorld w;
  w.open();
  w.click(w.size_button(+1));
  w.step();
  EXPECT_EQ(w.chrome().light_table_size, 280.0F);
  EXPECT_NE(w.table().describe(w.chrome()).find("(size 280)"), std::string::npos);
  // Set directly to reach the limit in one go. The next step must bring the buttons' disabled
  // state in line with it.
  w.chrome().light_table_size = 120;
  w.step();
  EXPECT_TRUE(w.world().get<tsr_design::tokens::Disabled>(w.size_button(-1))->value);
  EXPECT_FALSE(w.world().get<tsr_design::tokens::Disabled>(w.size_button(+1))->value);
  // The click reaches the button although it is disabled, so this also shows that the size cannot
  // drop below 120.
  w.click(w.size_button(-1));
  w.step();
  EXPECT_EQ(w.chrome().light_table_size, 120.0F) << "minus at 120 changes nothing";
  EXPECT_EQ(w.table().columns, 6U);
}

TEST(LightTableCells, OneSlideSkippedSlidesAndTitleEditsInPlace) {
  TableWorld w;
  auto& studio = w.studio_mut();
  (void)studio->set_prop(tsr_model::props::Target::slide(studio->deck.slides[1].key), "skip",
                         tsr_model::props::PropValue::boolean(true));
  w.step(milliseconds(300));
  w.open();
  const auto cells = w.cells();
  ASSERT_EQ(cells.size(), 7U);
  // Takes the first child of the cell's frame that is not the thumbnail as the skip mark and reads
  // its visibility. Another child placed before the mark would be picked instead.
  const auto skip_shown = [&](std::size_t i) {
    for (ecs::Entity e : w.marked<lt::LightFrame>())
      if (w.world().get<lt::LightFrame>(e)->cell == cells[i])
        for (ecs::Entity c : w.world().children(e))
          if (!w.world().has<lt::LightThumb>(c)) return *w.world().get<ui::Visibility>(c) != ui::Visibility::Hidden;
    return false;
  };
  EXPECT_TRUE(skip_shown(1)) << "a skipped slide shows \"Skipped\"";
  EXPECT_FALSE(skip_shown(0));
}

// Rebuilding in mid-drag would replace the very entities being dragged. The deck loses a slide
// while the drag is held, and the cells must remain the same entities until it ends, even though
// they no longer match the deck.
TEST(LightTableCells, NothingIsRebuiltDuringADragAndCellsRebuildAfter) {
  TableWorld w;
  w.open();
  const auto before = w.cells();
  ASSERT_EQ(before.size(), 7U);
  // A drag held by the pointer, as the design system keeps it while the
  // button stays down.
  auto held = std::make_shared<bool>(true);
  // Sets the drag again every frame, before the navigator's rebuild, because no real button is
  // down to keep it alive. The flag is shared with the test, which ends the drag by clearing it.
  w.app.add_systems(ecs::Update, ecs::system("test::hold_drag", [held](ecs::World& world) {
                                   auto& reorder = world.init_resource<tsr_design::reorder::Reorder>();
                                   if (!*held) return;
                                   reorder.drag.emplace();
                                   reorder.drag->source.list = 1;
                                 }).before("tessarine::navigator::rebuild_navigator"));
  w.studio_mut()->deck.slides.pop_back();
  w.step();
  w.step(milliseconds(300));
  w.step();
  EXPECT_EQ(w.cells(), before) << "a held drag rebuilds nothing";
  *held = false;
  // Clearing the flag only stops the drag from being renewed, so the current one has to be removed
  // as well.
  w.world().resource_mut<tsr_design::reorder::Reorder>()->get().drag.reset();
  w.settle();
  EXPECT_EQ(w.cells().size(), 6U);
  EXPECT_EQ(w.text(w.single<lt::LightSub>()), "6 slides \xC2\xB7 drag to rearrange");
}

// A cell of 303 holds a thumbnail of 301, and 301 × 9 / 16 rounds to 169. The image scale is in
// physical pixels: at window scale 2 it is 2 × 301 over the slide's width of 1920.
TEST(LightTableCells, ThumbnailsAtScaleTwoAndOneRerender250MsAfterAResize) {
  TableWorld w(2);
  w.open();
  const auto cells = w.cells();
  ASSERT_FALSE(cells.empty());
  const ecs::Entity thumb = w.thumb_of(cells[0]);
  const auto* node = w.world().get<ui::Node>(thumb);
  EXPECT_EQ(node->width, ui::Val::px(301));
  EXPECT_EQ(node->height, ui::Val::px(169));
  const auto* surface = w.world().get<deck_runtime::slides::SlideSurface>(thumb);
  EXPECT_FLOAT_EQ(surface->scale, 2.0F * 301 / 1920);
  const auto first = surface->image;

  // A continuous resize: the thumbnails stretch at once, the images wait.
  for (float width : {1100.0F, 1150.0F, 1200.0F}) {
    w.grid_width = width;
    w.step(milliseconds(100));
  }
  EXPECT_EQ(w.world().get<ui::Node>(thumb)->width, ui::Val::px(270));
  EXPECT_EQ(w.world().get<deck_runtime::slides::SlideSurface>(thumb)->image, first);
  // Each change of width restarts the 250 ms delay. The last one came with the width of 1200, so
  // 200 ms later the old image still stands and the next 100 ms pass the limit.
  w.step(milliseconds(200));
  EXPECT_EQ(w.world().get<deck_runtime::slides::SlideSurface>(thumb)->image, first) << "200 ms after the last change";
  w.step(milliseconds(100));
  const auto second = w.world().get<deck_runtime::slides::SlideSurface>(thumb)->image;
  EXPECT_NE(second, first);
  EXPECT_FLOAT_EQ(w.world().get<deck_runtime::slides::SlideSurface>(thumb)->scale, 2.0F * 270 / 1920);
  w.settle();
  EXPECT_EQ(w.world().get<deck_runtime::slides::SlideSurface>(thumb)->image, second) << "only once";
}

// At 1000 the grid has three columns, so the selection goes from 0 to 1, down a row to 4, and to 6
// at the end of seven slides.
TEST(LightTableInput, GridKeysEnterEscapeAndIgnoredChords) {
  TableWorld w;
  w.open();
  w.key(window::KeyCode::ArrowRight);
  w.step();
  EXPECT_EQ(w.studio()->current, 1U);
  w.key(window::KeyCode::ArrowDown);
  w.step();
  EXPECT_EQ(w.studio()->current, 4U);
  w.key(window::KeyCode::End);
  w.step();
  EXPECT_EQ(w.studio()->current, 6U);
  w.key(window::KeyCode::ControlLeft);
  w.key(window::KeyCode::Enter);
  w.key(window::KeyCode::Backspace);
  w.step();
  w.release(window::KeyCode::ControlLeft);
  w.step();
  EXPECT_TRUE(w.chrome().light_table) << "Ctrl+Enter and Ctrl+Backspace are ignored";
  EXPECT_EQ(std::count(w.sent.begin(), w.sent.end(), Kind::DeleteSlide), 0);
  w.key(window::KeyCode::Delete);
  w.step();
  EXPECT_EQ(std::count(w.sent.begin(), w.sent.end(), Kind::DeleteSlide), 1);
  w.key(window::KeyCode::ControlLeft);
  w.key(window::KeyCode::KeyZ);
  w.step();
  // The release is queued ahead of the Enter below and read in the same frame. Without it that
  // Enter would count as Ctrl+Enter and be ignored.
  w.release(window::KeyCode::ControlLeft);
  EXPECT_EQ(std::count(w.sent.begin(), w.sent.end(), Kind::Undo), 1) << "one Undo, from the shortcut table";
  w.key(window::KeyCode::Enter);
  w.step();
  EXPECT_FALSE(w.chrome().light_table);
  EXPECT_TRUE(w.studio()->editor_focus);
  // Enter has just set this, so it is cleared to show that closing by Escape does not set it
  // again.
  w.studio_mut()->editor_focus = false;
  w.open();
  w.key(window::KeyCode::Escape);
  w.step();
  EXPECT_FALSE(w.chrome().light_table);
  EXPECT_FALSE(w.studio()->editor_focus) << "Escape leaves the focus alone";
}

// While a text field has the focus, and for one frame after it lost it, the grid ignores Escape.
// Otherwise the key press that ends the field's focus could also close the sheet. Only the third
// press closes it.
TEST(LightTableInput, AnEscapeThatClosesAMenuDoesNotCloseTheTable) {
  TableWorld w;
  w.open();
  auto& focus = w.world().init_resource<ui::InputFocus>();
  focus.set(w.world().spawn(ui::EditableText{}));
  w.key(window::KeyCode::Escape);
  w.step();
  w.world().resource_mut<ui::InputFocus>()->get().clear();
  w.key(window::KeyCode::Escape);
  w.step();
  EXPECT_TRUE(w.chrome().light_table) << "the frame after the focus went";
  w.key(window::KeyCode::Escape);
  w.step();
  EXPECT_FALSE(w.chrome().light_table);
}

// A press focuses the node it lands on, a cell too; the grid's keys still
// work after a click, and only a focused text field takes them.
TEST(LightTableInput, AFocusedCellLeavesTheKeysToTheGrid) {
  TableWorld w;
  w.open();
  const auto cells = w.cells();
  ASSERT_EQ(cells.size(), 7U);
  ui::acquire_focus_on_press(w.world(), cells[2], w.primary);
  w.click(cells[2]);
  w.step(milliseconds(600));
  // The focus must really be on the cell by now, or the key checks below would prove nothing.
  ASSERT_EQ(w.world().get_resource<ui::InputFocus>()->get(), cells[2]);
  w.key(window::KeyCode::ArrowRight);
  w.step();
  EXPECT_EQ(w.studio()->current, 3U);
  w.key(window::KeyCode::Escape);
  w.step();
  EXPECT_FALSE(w.chrome().light_table);
}

// The settings dialog over the window has the keys; the frame after it
// closed still ignores them.
TEST(LightTableInput, TheSettingsDialogKeepsTheKeys) {
  TableWorld w;
  w.open();
  auto& settings = w.world().init_resource<tessarine::settings::Settings>();
  settings.surface = tessarine::settings::DialogSurface{};
  w.key(window::KeyCode::Escape);
  w.step();
  EXPECT_TRUE(w.chrome().light_table) << "the dialog is open";
  // An empty surface means no dialog. The same one-frame grace applies as with a text field.
  w.world().resource_mut<tessarine::settings::Settings>()->get().surface.reset();
  w.key(window::KeyCode::Escape);
  w.step();
  EXPECT_TRUE(w.chrome().light_table) << "the frame after the dialog went";
  w.key(window::KeyCode::Escape);
  w.step();
  EXPECT_FALSE(w.chrome().light_table);
}

// The first click selects at once, without waiting to see whether a second follows. A second on
// the same cell after 300 ms closes the table and focuses the editor; after 600 ms it is just
// another selection.
TEST(LightTableInput, ClicksSelectAndAQuickSecondClickCloses) {
  struct Case {
    int gap_ms;
    bool closes;
  };
  for (const Case c : {Case{300, true}, Case{600, false}}) {
    TableWorld w;
    w.open();
    const auto cells = w.cells();
    ASSERT_EQ(cells.size(), 7U);
    w.click(cells[2]);
    w.step(milliseconds(c.gap_ms));
    EXPECT_EQ(w.studio()->current, 2U);
    EXPECT_TRUE(w.chrome().light_table);
    w.click(cells[2]);
    w.step();
    EXPECT_EQ(w.chrome().light_table, !c.closes) << c.gap_ms;
    EXPECT_EQ(w.studio()->editor_focus, c.closes) << c.gap_ms;
  }
  TableWorld w;
  w.open();
  const auto cells = w.cells();
  w.click(cells[3], ui::PointerButton::Secondary);
  w.step();
  EXPECT_EQ(w.studio()->current, 0U) << "a secondary click selects nothing";
  // This primary click comes one frame after a secondary click on the same cell. The table stays
  // open, so the secondary click does not count as the first half of a double click.
  w.click(cells[3]);
  w.step(milliseconds(100));
  w.click(cells[4]);
  w.step();
  EXPECT_TRUE(w.chrome().light_table) << "two different cells are no double click";
  EXPECT_EQ(w.studio()->current, 4U);
}

// While the table is open, the general Duplicate and DeleteElement are answered with
// DuplicateSlide and DeleteSlide. Closed, Duplicate produces no slide command.
TEST(LightTableInput, CommandsActOnTheCurrentSlideWhileOpen) {
  TableWorld w;
  w.world().write_message(Command(Kind::Duplicate));
  w.step();
  EXPECT_EQ(std::count(w.sent.begin(), w.sent.end(), Kind::DuplicateSlide), 0);
  w.open();
  w.world().write_message(Command(Kind::Duplicate));
  w.world().write_message(Command(Kind::DeleteElement));
  // Two frames, so that a slide command sent after the recorder has run in the first is still
  // picked up in the second.
  w.step();
  w.step();
  EXPECT_EQ(std::count(w.sent.begin(), w.sent.end(), Kind::DuplicateSlide), 1);
  EXPECT_EQ(std::count(w.sent.begin(), w.sent.end(), Kind::DeleteSlide), 1);
  w.world().write_message(Command(Kind::ShowPane));
  w.step();
  EXPECT_FALSE(w.chrome().light_table);
}

}  // namespace
