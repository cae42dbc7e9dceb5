// The layers pane in a world without a window system: its width, the rows
// it derives and spawns, the highlight that moves without a rebuild, folds
// that open for a selection, what row clicks, right clicks and keys do,
// the context menu's states, drops that restack and regroup, and the
// details popover that follows its row.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tessarine/arrange.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/import.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "laid_out_node.hpp"
#include "ui/picking.hpp"
#include "ui_base.hpp"

namespace {

namespace layers = tessarine::inspector::layers;
namespace lop = tessarine::inspector::layers::op;
namespace ldoc = tsr_document_session::document;
namespace lgroups = tsr_model::groups;
using LayersCommand = tsr_app_commands::command::Command;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// A slide of a heading and three paragraphs, then an empty slide.
constexpr const char* kLayersDeck = "# First\n\nOne\n\nTwo\n\nThree\n\n---\n\n---\n\n# Last\n";

// Runs the real session and inspector plugins in an app without a window system. Tests act through
// messages, triggered pointer events or direct session edits, run an update, then read the
// outline, the session or the spawned nodes.
class LayersWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_base::add_ui(app);
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(tessarine::inspector::InspectorPlugin{});
    tessarine::layout::Chrome chrome;
    // Without this flag the pane's width is 0, as the width table below shows, and the tests would
    // look at a hidden pane.
    chrome.layers = true;
    app.world().insert_resource(chrome);
    // Inserted only when no plugin has done so, which keeps an existing focus resource in place.
    if (!app.world().contains_resource<ui::InputFocus>()) app.world().insert_resource(ui::InputFocus{});
    // At 1600 px the window leaves 1600 - 780 = 820 px, more than the pane's cap of 420, so the
    // window never limits the width in the fixture's tests.
    window = ui_base::spawn_primary(app, 1600);
    auto imported = tsr_model::import::tessarine_markdown(kLayersDeck);
    auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    // Has to come before the next line, which moves the editor out of `imported` and into the
    // document entity.
    studio.rederive(imported.editor);
    document = app.world().spawn(ldoc::EditorDocument{std::move(imported.editor)});
    app.world().insert(document, std::move(studio));
    ASSERT_TRUE(ldoc::activate_document(app.world(), document));
    shell = app.world().spawn(ui::Node{});
    layers::mount(app.world(), shell);
    // The first update derives the outline and spawns the rows; tests may look rows up from here
    // on.
    app.update();
    // Ids are in slide order, back to front: ids[0] is the heading and ids[3] the last paragraph.
    // The pane lists them the other way round, ids[3] on top.
    ids = session().slide_elements();
    ASSERT_EQ(ids.size(), 4U);
  }
  ecs::World& world() { return app.world(); }
  tessarine::state::Studio& studio() {
    // Hands out the studio without marking it changed. A test that edits through it calls touch()
    // before the update when the pane has to notice the edit.
    return world().get_mut<tessarine::state::Studio>(document)->bypass_change_detection();
  }
  tsr_document_session::SessionState& session() { return studio().session(); }
  tsr_blocks::Editor& editor() {
    return world().get_mut<ldoc::EditorDocument>(document)->bypass_change_detection().editor;
  }
  void touch() { world().get_mut<tessarine::state::Studio>(document)->set_changed(); }
  const layers::Outline& outline() { return *world().get_resource<layers::Outline>(); }
  // A row is identified by session, slide key and node id together, so the result holds for the
  // slide that is current at the time of the call.
  layers::Row row(std::uint64_t id) { return layers::Row{session().id, session().current_slide()->key, id}; }
  // Sends the operation as the message the pane itself uses, then runs one update so its effect
  // can be read on return.
  void send(std::uint64_t id, layers::Op op) {
    world().write_message(layers::event(row(id), std::move(op)));
    app.update();
  }
  void select(std::vector<std::uint64_t> nodes) {
    ASSERT_TRUE(studio().select_layer_rows(editor(), nodes));
    touch();
    app.update();
  }
  std::uint64_t group(std::vector<std::uint64_t> nodes) {
    // The result is doubly wrapped: the call may fail, or succeed without making a group. Both are
    // recorded as a test failure and return 0, otherwise the new group's id comes back.
    auto made = lgroups::group(session().props, session().layer_members(), nodes);
    EXPECT_TRUE(made && *made);
    touch();
    app.update();
    return made && *made ? **made : 0;
  }
  // Gives entities rather than ids, so comparing two results tells whether the rows were kept or
  // spawned again.
  std::vector<ecs::Entity> rows() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<layers::Row>>()) out.push_back(e);
    return out;
  }
  ecs::Entity row_node(std::uint64_t id) {
    for (ecs::Entity e : rows())
      if (world().get<layers::Row>(e)->id == id) return e;
    // Null means the node has no row at present, for example because its folder is folded; tests
    // use that to check folding.
    return ecs::Entity::null();
  }
  bool highlighted(std::uint64_t id) {
    const auto* s = world().get<tsr_design::tokens::Selected>(row_node(id));
    return s && s->value;
  }
  // Every text under the entity, depth first.
  std::vector<std::string> texts(ecs::Entity e) {
    std::vector<std::string> out;
    if (const auto* t = world().get<ui::Text>(e)) out.push_back(t->text);
    for (ecs::Entity c : world().children(e))
      for (auto& s : texts(c)) out.push_back(std::move(s));
    return out;
  }
  ecs::Entity list() { return ui_base::marked<layers::List>(world()).front(); }
  std::vector<tsr_design::popover::MenuItem> opened_menu() {
    std::vector<tsr_design::popover::MenuItem> items;
    // The cursor is a member, so a call sees only menus opened since the previous call, and the
    // last of them wins. Calling it just to discard the result clears earlier menus before a step
    // under test.
    if (auto* q = world().messages<tsr_design::popover::OpenMenuAt>())
      menus.read(*q, [&](const tsr_design::popover::OpenMenuAt& m) { items = m.items; });
    return items;
  }
  void tap(window::KeyCode code) {
    ui_base::tap_key(world(), window, code, window::Key{});
    app.update();
  }
  // Lays the node out `height` px tall from `top`, across the pane's 248 px
  // at the window's right edge.
  void place(ecs::Entity e, float top, float height, float width = 248) {
    // The last argument is the centre, not the corner. With the default width the node is centred
    // at x = 1476 and spans 1352 to 1600; top 100 and height 30 give a centre at y = 115.
    ui_test::lay_out(world(), e, {width, height}, {1600 - 124, top + height / 2});
  }
  // The pointer dragging `dragged` over `target` at height y, then over.
  void hover(ecs::Entity target, ecs::Entity dragged, float y) {
    // No update follows: the drop line is checked straight after the event, so its handler must
    // have moved it already. release() does run an update, since the drop's result is read from
    // the outline and the session.
    ui::Pointer<ui::DragOver> over{{}, {target, {1500, y}}, target, ui::DragOver{ui::PointerButton::Primary, dragged}};
    (void)world().trigger_targets(over, target);
  }
  void release(ecs::Entity target, ecs::Entity dragged, float y) {
    ui::Pointer<ui::DragDrop> drop{{}, {target, {1500, y}}, target, ui::DragDrop{ui::PointerButton::Primary, dragged}};
    (void)world().trigger_targets(drop, target);
    app.update();
  }

  ecs::App app;
  ecs::Entity document{}, shell{}, window{};
  std::vector<std::uint64_t> ids;
  ecs::MessageCursor<tsr_design::popover::OpenMenuAt> menus;
};

// Searches depth first, so an item in a submenu is found by its label alone. The pointer leads
// into the caller's vector and is valid only as long as that vector is.
const tsr_design::popover::MenuItem* layers_item(const std::vector<tsr_design::popover::MenuItem>& items,
                                                 std::string_view label) {
  for (const auto& i : items) {
    if (i.label == label) return &i;
    if (const auto* inner = layers_item(i.children, label)) return inner;
  }
  return nullptr;
}

// The stored width is capped at 420 and at the window's width less 780, then raised to at least
// 170. The minimum wins over the window: 900 leaves 120 but gives 170, while 1100 leaves 320 and
// cuts 400 to that.
TEST(LayersPaneWidth, FollowsTheFlagsAndTheWindow) {
  struct Case {
    bool inspector, layers;
    float stored, window, want;
  };
  const Case cases[] = {
      {false, true, 248, 1600, 0},   // the inspector hidden
      {true, false, 248, 1600, 0},   // the pane off
      {true, true, 248, 900, 170},   // 900 - 780 = 120, raised to 170
      {true, true, 500, 1600, 420},  // the stored width capped
      {true, true, 248, 1600, 248},
      {true, true, 100, 1600, 170},
      {true, true, 400, 1100, 320},  // limited by the window
  };
  for (const Case& c : cases) {
    tessarine::layout::Chrome chrome;
    chrome.inspector = c.inspector;
    chrome.layers = c.layers;
    chrome.layers_width = c.stored;
    EXPECT_EQ(layers::width(chrome, c.window), c.want) << c.stored << " in " << c.window;
  }
}

TEST(LayersPaneRows, FrontRowsListFrontMostFirstWithMembersBelowTheirGroup) {
  tsr_model::props::Props store;
  // The bit keeps group ids apart from element ids in the one number space that tree and rows
  // share.
  const std::uint64_t g = lgroups::kGroupBit | 1;
  (void)lgroups::set_parent(store, 2, g);
  (void)lgroups::set_parent(store, 3, g);
  // Listed back to front. Elements 2 and 3 have the group as parent, so at the top level the order
  // is 1, the group, 4.
  const std::uint64_t slide[] = {1, 2, 3, 4};
  const lgroups::Tree tree(store, slide);
  // Reversing each level gives 4, g, 1, with the members 3 and 2 put in right after g. Starting
  // from g instead lists its members without the group itself.
  EXPECT_EQ(tessarine::arrange::front_rows(tree, std::nullopt), (std::vector<std::uint64_t>{4, g, 3, 2, 1}));
  EXPECT_EQ(tessarine::arrange::front_rows(tree, g), (std::vector<std::uint64_t>{3, 2}));
  using Tag = tsr_model::deck::ElementKind::Tag;
  struct Case {
    Tag tag;
    std::string_view icon;
  };
  for (const Case c : {Case{Tag::Headline, "heading"}, Case{Tag::Paragraph, "text"}, Case{Tag::Media, "play"},
                       Case{Tag::Shape, "shape"}, Case{Tag::Chart, "chart"}})
    EXPECT_EQ(tessarine::arrange::kind_icon(c.tag), c.icon) << c.icon;
}

TEST_F(LayersWorld, ListsTheSlideFrontMostFirstWithARootZone) {
  ASSERT_EQ(rows().size(), 4U);
  EXPECT_EQ(outline().rows, (std::vector<std::uint64_t>{ids[3], ids[2], ids[1], ids[0]}));
  const auto* tip = world().get<tsr_design::tooltip::Tooltip>(row_node(ids[0]));
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->label, "Layer \u00b7 First");
  EXPECT_EQ(ui_base::marked<layers::RootZone>(world()).size(), 1U);
  const ecs::Entity sidebar = ui_base::marked<layers::Sidebar>(world()).front();
  EXPECT_NE(world().get<ui::Node>(sidebar)->display, ui::Display::None);
  // The fixture sets no width, so 248 is the default of the Chrome resource passed through
  // unchanged.
  EXPECT_EQ(world().get<ui::Node>(sidebar)->width, ui::Val::px(248));
  // Hiding the inspector hides the pane, whatever its own flag says.
  world().resource_mut<tessarine::layout::Chrome>()->get().inspector = false;
  app.update();
  EXPECT_EQ(world().get<ui::Node>(sidebar)->display, ui::Display::None);
}

TEST_F(LayersWorld, TheGripWidensThePaneLeftwardsWithinItsBounds) {
  const ecs::Entity grip = ui_base::single<layers::Grip>(world());
  // Each call drags from the width the last one left, so the order of the checks matters.
  const auto drag = [&](float dx) {
    (void)world().trigger_targets(ui::Pointer<ui::Drag>{{}, {}, grip, ui::Drag{ui::PointerButton::Primary, {}, {dx, 0}}},
                                  grip);
    app.update();
    return world().get_resource<tessarine::layout::Chrome>()->layers_width;
  };
  // The pane sits at the right edge, so a negative dx makes it wider: 248 + 50 = 298, then 298 -
  // 30 = 268. The next drags would give 668 and 20 and stop at 420 and 170.
  EXPECT_EQ(drag(-50), 298) << "dragging left widens";
  EXPECT_EQ(drag(30), 268);
  EXPECT_EQ(drag(-400), 420);
  EXPECT_EQ(drag(400), 170);
  const ecs::Entity sidebar = ui_base::single<layers::Sidebar>(world());
  EXPECT_EQ(world().get<ui::Node>(sidebar)->width, ui::Val::px(170));
}

TEST_F(LayersWorld, AnEmptySlideSaysSoWithoutARootZone) {
  // Index 1 is the slide between the two separators of the deck, the one without content.
  ASSERT_TRUE(studio().select_slide(editor(), 1));
  ASSERT_TRUE(session().slide_elements().empty());
  touch();
  app.update();
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(ui_base::marked<layers::RootZone>(world()).empty());
  EXPECT_EQ(texts(list()), (std::vector<std::string>{"No elements on this slide"}));
}

TEST_F(LayersWorld, DeepNestingIndentsLikeSixLevels) {
  struct Case {
    std::uint32_t depth;
    float left;
  };
  // The indent is 4 px plus 10 px a level and stops growing at level 6: 4 + 6 × 10 = 64, and level
  // 8 gives the same 64.
  for (const Case c : {Case{0, 4}, Case{1, 14}, Case{6, 64}, Case{8, 64}}) {
    layers::Item item;
    item.name = "Deep";
    item.icon = "text";
    item.row = row(ids[1]);
    item.depth = c.depth;
    // Spawned directly with a made-up depth, which saves building eight nested groups.
    const ecs::Entity e = layers::spawn_row(world(), list(), item, false);
    EXPECT_EQ(world().get<ui::Node>(e)->padding.left, ui::Val::px(c.left)) << c.depth;
  }
}

TEST_F(LayersWorld, ASelectionMovesTheHighlightAndARenameRespawns) {
  const auto before = rows();
  select({ids[1]});
  // The very same entities: a selection only changes the highlight. The rename further down must
  // give new entities, and the highlight has to be set again on them.
  EXPECT_EQ(rows(), before);
  EXPECT_TRUE(highlighted(ids[1]));
  EXPECT_FALSE(highlighted(ids[0]));
  (void)session().props.set(Target::element(ids[1]), "layer-name", PropValue::text("Renamed"));
  touch();
  app.update();
  EXPECT_NE(rows(), before);
  EXPECT_EQ(world().get<tsr_design::tooltip::Tooltip>(row_node(ids[1]))->label, "Layer \u00b7 Renamed");
  EXPECT_TRUE(highlighted(ids[1]));
}

TEST_F(LayersWorld, AStageSelectionInsideAFoldedGroupUnfoldsIt) {
  const std::uint64_t g = group({ids[1], ids[2]});
  // Folds the new group, so its members lose their rows.
  send(g, lop::Disclosure{});
  EXPECT_TRUE(row_node(ids[1]).is_null());
  // A selection made elsewhere (the stage, inside the entered group) opens
  // the folder.
  const std::uint64_t only[] = {ids[2]};
  // Selects through the session and not through a pane message, so the pane learns of it only from
  // the changed studio.
  studio().select_nodes(only, false, std::nullopt);
  touch();
  app.update();
  ASSERT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[2]}));
  EXPECT_TRUE(outline().collapsed.empty());
  EXPECT_FALSE(row_node(ids[2]).is_null());
  // Once laid out below the list's bottom, the row is scrolled into view.
  ASSERT_EQ(outline().reveal, ids[2]);
  // The row was spawned anew by the unfolding, and the request to reveal it waits until the row
  // has a layout. The list is placed at 30 to 230 and the row at 400 to 430, below its lower edge.
  place(list(), 30, 200);
  place(row_node(ids[2]), 400, 30);
  app.update();
  EXPECT_FALSE(outline().reveal);
  // Just far enough to bring the row's bottom edge level with the list's.
  EXPECT_EQ(world().get<ui::ScrollPosition>(list())->offset.y, 200) << "430 - 230";
}

TEST_F(LayersWorld, ClicksSelectRangesAndToggles) {
  // A plain click selects the row alone and makes it the anchor for the Shift click that follows.
  send(ids[3], lop::Click{});
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[3]}));
  EXPECT_TRUE(outline().focused);
  // Shift: the rows between the anchor and the row, in display order.
  send(ids[1], lop::Click{true, false});
  // From ids[3] down to ids[1] in the list, both ends included.
  EXPECT_EQ(session().selected_nodes().size(), 3U);
  // Ctrl: a selected row leaves, an unselected one comes first.
  send(ids[2], lop::Click{false, true});
  EXPECT_EQ(session().selected_nodes().size(), 2U);
  send(ids[0], lop::Click{false, true});
  EXPECT_EQ(session().selected_nodes().front(), ids[0]);
}

TEST_F(LayersWorld, RowPointerEventsBecomeClicksAndMenus) {
  const auto click = [&](std::uint64_t id, ui::PointerButton button, std::vector<window::KeyCode> held) {
    auto* keys = world().get_resource<window::KeyCodeInput>();
    // Pressed before the event and released before the update, so the row's handler has to read
    // the modifiers while the click is being delivered.
    for (const auto k : held) keys->press(k);
    const ecs::Entity e = row_node(id);
    (void)world().trigger_targets(ui::Pointer<ui::Click>{{}, {e, {1500, 100}}, e, ui::Click{button}}, e);
    keys->release_all();
    app.update();
  };
  click(ids[1], ui::PointerButton::Primary, {});
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[1]}));
  // Control is the command key: it adds the row in front.
  click(ids[2], ui::PointerButton::Primary, {window::KeyCode::ControlLeft});
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[2], ids[1]}));
  // Shift: the rows from the anchor (ids[2]) to this one.
  click(ids[0], ui::PointerButton::Primary, {window::KeyCode::ShiftRight});
  EXPECT_EQ(session().selected_nodes().size(), 3U);
  // A secondary click selects nothing by itself; its press opens the menu.
  (void)opened_menu();
  click(ids[3], ui::PointerButton::Secondary, {});
  EXPECT_EQ(session().selected_nodes().size(), 3U);
  const ecs::Entity e = row_node(ids[3]);
  (void)world().trigger_targets(
      ui::Pointer<ui::Press>{{}, {e, {1500, 100}}, e, ui::Press{ui::PointerButton::Secondary}}, e);
  app.update();
  // The press selects the row first because it was outside the selection; the menu then refers to
  // this row alone.
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[3]}));
  EXPECT_TRUE(layers_item(opened_menu(), "Rename Layer\u2026"));
  // A primary press, also with Control held, opens no menu.
  world().get_resource<window::KeyCodeInput>()->press(window::KeyCode::ControlLeft);
  (void)world().trigger_targets(
      ui::Pointer<ui::Press>{{}, {e, {1500, 100}}, e, ui::Press{ui::PointerButton::Primary}}, e);
  world().get_resource<window::KeyCodeInput>()->release_all();
  app.update();
  EXPECT_TRUE(opened_menu().empty());
}

TEST_F(LayersWorld, AShiftClickWithTheAnchorFoldedAwaySelectsTheRowAlone) {
  const std::uint64_t g = group({ids[1], ids[2]});
  send(ids[1], lop::Click{});
  send(g, lop::Disclosure{});
  // Folding hides the anchor's row but does not clear the anchor. With no visible row to start a
  // range from, the Shift click selects only its own row and leaves the anchor at ids[1].
  ASSERT_TRUE(outline().anchor);
  send(ids[3], lop::Click{true, false});
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[3]}));
  EXPECT_EQ(outline().anchor->id, ids[1]);
}

TEST_F(LayersWorld, ARightClickSelectsOutsideTheSelectionAndKeepsItInside) {
  select({ids[1], ids[2]});
  send(ids[2], lop::Context{});
  EXPECT_EQ(session().selected_nodes().size(), 2U);
  auto items = opened_menu();
  ASSERT_TRUE(layers_item(items, "Rename Layer\u2026"));
  // Two rows are selected and a rename takes one, while grouping is possible. After the right
  // click on ids[0] the selection is a single row and renaming is enabled.
  EXPECT_TRUE(layers_item(items, "Rename Layer\u2026")->disabled);
  EXPECT_FALSE(layers_item(items, "Group Selection")->disabled);
  send(ids[0], lop::Context{});
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[0]}));
  items = opened_menu();
  ASSERT_TRUE(layers_item(items, "Rename Layer\u2026"));
  EXPECT_FALSE(layers_item(items, "Rename Layer\u2026")->disabled);
  EXPECT_TRUE(layers_item(items, "Add Mask\u2026"));
  EXPECT_TRUE(layers_item(items, "Arrange"));
}

TEST_F(LayersWorld, TheMenuDisablesWhatMixedFoldersAndLockedFoldersForbid) {
  const std::uint64_t a = group({ids[0], ids[1]});
  const std::uint64_t b = group({ids[2], ids[3]});
  select({ids[0], ids[2]});
  // ids[0] and ids[2] sit in different folders, so the selection has no common parent to group in,
  // move out of or restack within. The menu is built directly from the studio, without a message
  // or an update.
  auto items = layers::menu(studio(), row(ids[0]), false);
  for (const char* label :
       {"Group Selection", "Move Out of Folder", "Bring to Front", "Bring Forward", "Send Backward", "Send to Back"})
    EXPECT_TRUE(layers_item(items, label) && layers_item(items, label)->disabled) << label;
  const std::uint64_t outer = group({a, b});
  // A folder row right-clicked is the selection itself: it can be renamed
  // and ungrouped.
  send(a, lop::Context{});
  // selected_rows() gives the folder's own row, which lets the menu offer what applies to a
  // folder.
  EXPECT_EQ(layers::selected_rows(session()), (std::vector<std::uint64_t>{a}));
  items = opened_menu();
  for (const char* label : {"Rename Layer\u2026", "Ungroup"})
    EXPECT_TRUE(layers_item(items, label) && !layers_item(items, label)->disabled) << label;
  // The folder entered on the stage is the selection too: "Ungroup" offers
  // itself until the folder around it is locked.
  select({ids[0]});
  // Set straight on the session; no touch() or update is needed since menu() reads the session
  // when called. With a entered and its member selected, selected_nodes() gives the folder.
  session().entered_group = a;
  ASSERT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{a}));
  items = layers::menu(studio(), row(a), false);
  ASSERT_TRUE(layers_item(items, "Ungroup"));
  EXPECT_FALSE(layers_item(items, "Ungroup")->disabled);
  (void)session().props.set(Target::element(outer), "locked", PropValue::boolean(true));
  // The items are a snapshot, so the menu has to be built again to show the effect of the lock.
  items = layers::menu(studio(), row(a), false);
  EXPECT_TRUE(layers_item(items, "Ungroup")->disabled);
}

TEST_F(LayersWorld, ArrowKeysFoldAndWalkTheOutline) {
  const std::uint64_t g = group({ids[1], ids[2]});
  send(g, lop::Click{});
  tap(window::KeyCode::ArrowLeft);  // folds the open group
  // A fold is stored as a pair of slide key and group id, so it belongs to one slide.
  EXPECT_TRUE(outline().collapsed.contains({session().current_slide()->key, g}));
  tap(window::KeyCode::ArrowRight);  // unfolds it
  EXPECT_TRUE(outline().collapsed.empty());
  tap(window::KeyCode::ArrowRight);  // the row right below it
  // The list reads ids[3], g, ids[2], ids[1], ids[0]; the row below g is its front-most member.
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[2]}));
  tap(window::KeyCode::ArrowLeft);  // an element: its parent
  EXPECT_EQ(layers::selected_rows(session()), (std::vector<std::uint64_t>{g}));
  EXPECT_TRUE(highlighted(g));
  EXPECT_FALSE(highlighted(ids[2])) << "the folder's row, not its members";
  send(ids[3], lop::Click{});
  tap(window::KeyCode::ArrowUp);  // the top row stays
  // The walk stops at the end of the list and does not wrap round to the bottom row.
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[3]}));
}

TEST_F(LayersWorld, DeleteActsOnlyWhileThePaneHasTheKeyboard) {
  ecs::MessageCursor<LayersCommand> commands;
  // Counts the delete commands sent since the last call and skips commands of other kinds. The
  // call after the first click discards what came before the checks.
  const auto deletes = [&] {
    int n = 0;
    commands.read(*world().messages<LayersCommand>(),
                  [&](const LayersCommand& c) { n += c.kind() == LayersCommand::Kind::DeleteElement ? 1 : 0; });
    return n;
  };
  send(ids[1], lop::Click{});
  (void)deletes();
  // Focus on another node keeps Delete from the pane. The editor having the focus is then tried
  // separately, with input focus cleared, so each condition is shown to be enough by itself.
  world().resource_mut<ui::InputFocus>()->get().set(shell);
  tap(window::KeyCode::Delete);
  EXPECT_EQ(deletes(), 0);
  world().resource_mut<ui::InputFocus>()->get().clear();
  session().editor_focus = true;
  tap(window::KeyCode::Delete);
  EXPECT_EQ(deletes(), 0);
  session().editor_focus = false;
  tap(window::KeyCode::Delete);
  // The click at the start still gives the pane the keyboard once both obstacles are gone, and one
  // key press sends exactly one command.
  EXPECT_EQ(deletes(), 1);
}

TEST_F(LayersWorld, DropsRestackAndMoveIntoFolders) {
  const std::uint64_t g = group({ids[1], ids[2]});
  send(g, lop::Disclosure{});
  // The front-most element into the folder: unfolded, the moved node selected.
  send(g, lop::Drop{row(ids[3]), g, std::nullopt});
  // The parent given in the drop is g, and the missing `before` places the node in front of its
  // new siblings.
  EXPECT_EQ(lgroups::group_of(session().props, ids[3]), g);
  EXPECT_TRUE(outline().collapsed.empty());
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[3]}));
  // A folder into itself changes nothing.
  const auto revision = session().props.revision();
  // The unchanged revision shows that nothing was written at all, not merely that the tree looks
  // the same.
  send(g, lop::Drop{row(g), g, std::nullopt});
  EXPECT_EQ(session().props.revision(), revision);
  // The root zone: to the back of the top level, the list's last row.
  const lgroups::Tree tree(session().props, session().layer_members());
  // Children are ordered back to front, so the first top-level child is the back-most node.
  // Placing ids[3] before it puts ids[3] behind everything, which is the bottom row of the list.
  send(ids[0], lop::Drop{row(ids[3]), std::nullopt, tree.children(std::nullopt).front()});
  EXPECT_EQ(lgroups::group_of(session().props, ids[3]), std::nullopt);
  ASSERT_FALSE(outline().rows.empty());
  EXPECT_EQ(outline().rows.back(), ids[3]);
}

TEST_F(LayersWorld, TheDestinationSplitsRowsByHalvesAndFoldersByQuarters) {
  const std::uint64_t g = group({ids[1], ids[2]});
  const lgroups::Tree tree(session().props, session().layer_members());
  // The row covers y 100 to 130. An element's halves meet at 115; a folder's quarters end at 107.5
  // and 122.5, so 102, 115 and 128 fall in its upper, middle and lower zones.
  const ui::Rect rect{{0, 100}, {200, 130}};
  struct Case {
    std::uint64_t target;
    float y;
    // `before` names the sibling that the dropped node goes just behind, in back-to-front order;
    // none means the front of the parent. For the upper part of a row that is the next node in
    // front, for the lower part the row itself.
    std::optional<std::uint64_t> parent, before;
    float line;
  };
  const std::optional<std::uint64_t> none;
  const Case cases[] = {
      {ids[3], 105, none, none, 100},    // the front-most element's upper half
      {ids[3], 125, none, ids[3], 130},  // its lower half
      {ids[0], 105, none, g, 100},       // the back-most: before the one in front of it
      {g, 115, g, none, 115},            // a folder's middle half drops into it
      {g, 102, none, ids[3], 100},       // its upper quarter above it
      {g, 128, none, g, 130},            // its lower quarter below it
  };
  for (const Case& c : cases) {
    const auto d = layers::destination(studio(), tree, row(c.target), false, rect, c.y);
    EXPECT_EQ(d.parent, c.parent) << c.target << " at " << c.y;
    EXPECT_EQ(d.before, c.before) << c.target << " at " << c.y;
    EXPECT_EQ(d.line, c.line) << c.target << " at " << c.y;
  }
  const auto root = layers::destination(studio(), tree, row(ids[0]), true, rect, 140);
  // With the root flag set neither the row nor y decides: the result is the back of the top level.
  EXPECT_EQ(root.before, tree.children(std::nullopt).front());
  EXPECT_EQ(root.parent, none);
}

TEST_F(LayersWorld, TheDetailsPopoverFollowsItsRow) {
  const std::uint64_t g = group({ids[1], ids[2]});
  send(g, lop::Details{layers::Detail::Name});
  const ecs::Entity popover = ui_base::marked<layers::Details>(world()).front();
  EXPECT_NE(world().get<ui::Node>(popover)->display, ui::Display::None);
  const auto* form = world().get<tsr_design::form::spec::Form>(ui_base::marked<layers::DetailForm>(world()).front());
  ASSERT_TRUE(form && form->sections.size() == 1U);
  EXPECT_EQ(form->sections.front().title, "Rename Layer");
  ASSERT_EQ(form->sections.front().rows.size(), 1U);
  EXPECT_EQ(form->sections.front().rows.front().label, "Name");
  // The form addresses a group, so the key starts with gr. and not with an element's el.
  EXPECT_EQ(form->sections.front().rows.front().key.as_str(), "gr.layer-name");
  // Its node gone (the group lost its members elsewhere): hidden, then closed.
  (void)lgroups::ungroup(session().props, session().layer_members(), g);
  touch();
  app.update();
  // Closing takes more than one update after the node has gone, so the hidden node and the cleared
  // outline entry are both read after the second.
  app.update();
  EXPECT_EQ(world().get<ui::Node>(popover)->display, ui::Display::None);
  EXPECT_FALSE(outline().details);
}

TEST_F(LayersWorld, TheDropLineFollowsTheDragAndHidesWhenItLeaves) {
  const std::uint64_t g = group({ids[1], ids[2]});
  ASSERT_EQ(outline().rows, (std::vector<std::uint64_t>{ids[3], g, ids[2], ids[1], ids[0]}));
  const ecs::Entity line = ui_base::single<layers::DropLine>(world());
  // With the pane's top at 0, window and pane coordinates agree and the expected `top` values can
  // be read as pointer positions.
  place(ui_base::single<layers::Sidebar>(world()), 0, 800);
  const ecs::Entity element = row_node(ids[3]), folder = row_node(g), dragged = row_node(ids[0]);
  place(element, 100, 30);
  // Directly below the element: it covers 100 to 130 and the folder 130 to 160, whose middle half
  // runs from 137.5 to 152.5.
  place(folder, 130, 30);
  const auto shown = [&] { return world().get<ui::Node>(line)->display != ui::Display::None; };
  struct Case {
    ecs::Entity target;
    float y, top, height, border;
    const char* what;
  };
  const Case cases[] = {
      {element, 105, 100, 2, 1, "an element's upper half: its top edge"},
      {element, 125, 130, 2, 1, "its lower half: its bottom edge"},
      {folder, 145, 130, 30, 2, "a folder's middle half: a frame around it"},
      {folder, 132, 130, 2, 1, "its upper quarter: above it"},
      {folder, 158, 160, 2, 1, "its lower quarter: below it"},
  };
  // The line is not reset between cases, so each hover must set all three values again; the case
  // after the folder's frame checks that height and border return from 30 and 2 to 2 and 1.
  for (const Case& c : cases) {
    hover(c.target, dragged, c.y);
    const auto* n = world().get<ui::Node>(line);
    EXPECT_TRUE(shown()) << c.what;
    EXPECT_EQ(n->top, ui::Val::px(c.top)) << c.what;
    EXPECT_EQ(n->height, ui::Val::px(c.height)) << c.what;
    EXPECT_EQ(n->border, ui::UiRect::all(ui::Val::px(c.border))) << c.what;
  }
  // Leaving a row, or the drag ending over it, hides the line.
  (void)world().trigger_targets(
      ui::Pointer<ui::DragLeave>{{}, {}, folder, ui::DragLeave{ui::PointerButton::Primary, dragged}}, folder);
  EXPECT_FALSE(shown()) << "left the list";
  hover(element, dragged, 105);
  // Shown again first, otherwise the check after the drag's end would pass on a line that was
  // hidden already.
  ASSERT_TRUE(shown());
  (void)world().trigger_targets(ui::Pointer<ui::DragEnd>{{}, {}, element, ui::DragEnd{}}, element);
  EXPECT_FALSE(shown()) << "the drag ended";
  // A folder over its own middle, or over one of its members: no line, and
  // dropping there anyway changes nothing.
  hover(folder, folder, 145);
  EXPECT_FALSE(shown()) << "a folder into itself";
  // Placed right under the folder so that y 170 hits the member's upper half, a spot that would be
  // a valid drop for another row.
  place(row_node(ids[2]), 160, 30);
  hover(row_node(ids[2]), folder, 170);
  EXPECT_FALSE(shown()) << "a folder among its own members";
  const auto revision = session().props.revision();
  // The drop has to refuse the folder by itself, without relying on the line being hidden.
  release(folder, folder, 145);
  EXPECT_EQ(session().props.revision(), revision);
  // Something that is not a row (a picture dragged in) shows nothing.
  const ecs::Entity stranger = world().spawn(ui::Node{});
  hover(element, stranger, 105);
  EXPECT_FALSE(shown());
}

TEST_F(LayersWorld, AnUnselectedRowMovesAloneAndASelectedOneTakesTheSelection) {
  select({ids[3], ids[2]});
  // The unselected back-most row dropped on the front row's upper half.
  place(row_node(ids[3]), 100, 30);
  // y 105 is in the upper half of a row at 100 to 130, so the node goes to the front. ids[2] and
  // ids[3] are selected but stay put, because the dragged row is not one of them.
  release(row_node(ids[3]), row_node(ids[0]), 105);
  EXPECT_EQ(outline().rows, (std::vector<std::uint64_t>{ids[0], ids[3], ids[2], ids[1]}));
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[0]})) << "the moved row is selected";
  // A selected row dragged to the zone below the rows: the whole selection
  // goes to the back of the top level, the list's last rows.
  select({ids[3], ids[2]});
  const ecs::Entity zone = ui_base::single<layers::RootZone>(world());
  place(zone, 220, 300);
  // The dragged row belongs to the selection, so ids[3] moves along with ids[2].
  release(zone, row_node(ids[2]), 300);
  // Guards the iterator arithmetic below, which needs at least two rows.
  ASSERT_EQ(outline().rows.size(), 4U);
  EXPECT_EQ(std::vector<std::uint64_t>(outline().rows.begin(), outline().rows.begin() + 2),
            (std::vector<std::uint64_t>{ids[0], ids[1]}));
  // Compared as a set: the two moved rows must be last, but their order between themselves is left
  // open.
  const std::set<std::uint64_t> back(outline().rows.begin() + 2, outline().rows.end());
  EXPECT_EQ(back, (std::set<std::uint64_t>{ids[2], ids[3]}));
  EXPECT_EQ(session().selected_nodes().size(), 2U);
}

TEST_F(LayersWorld, TheDetailsPopoverStartsAtItsRowAndStaysInsideThePane) {
  place(ui_base::single<layers::Sidebar>(world()), 0, 800);
  const ecs::Entity popover = ui_base::single<layers::Details>(world());
  // 300 px tall in a pane of 800, which makes 500 the lowest top at which it still fits.
  place(popover, 0, 300, 290);
  place(row_node(ids[3]), 40, 30);   // the first row, below the header
  place(row_node(ids[0]), 700, 30);  // the last one, near the bottom
  send(ids[3], lop::Details{layers::Detail::Name});
  EXPECT_EQ(world().get<ui::Node>(popover)->top, ui::Val::px(40)) << "level with its row";
  send(ids[0], lop::Details{layers::Detail::Name});
  // The row's 700 would put the bottom at 1000, so the popover stops at 500 and is no longer level
  // with its row.
  EXPECT_EQ(world().get<ui::Node>(popover)->top, ui::Val::px(500)) << "its bottom at the pane's: 800 - 300";
  // Scrolled above the list, the row pulls the popover to the pane's top.
  place(row_node(ids[0]), -60, 30);
  // No new Details message is sent. An update alone must move the popover, and the row's -60 is
  // raised to 0.
  app.update();
  EXPECT_EQ(world().get<ui::Node>(popover)->top, ui::Val::px(0));
}

TEST_F(LayersWorld, WhileThePopoverIsOpenOnlyEscapeActsAndClosesIt) {
  send(ids[2], lop::Click{});
  send(ids[2], lop::Details{layers::Detail::Name});
  ASSERT_TRUE(outline().details);
  tap(window::KeyCode::ArrowDown);
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[2]})) << "the arrows wait";
  EXPECT_TRUE(outline().details);
  tap(window::KeyCode::Escape);
  EXPECT_FALSE(outline().details);
  // The key clears the outline's entry; the node's display is checked after one more update.
  app.update();
  EXPECT_EQ(world().get<ui::Node>(ui_base::single<layers::Details>(world()))->display, ui::Display::None);
  tap(window::KeyCode::ArrowDown);
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[1]})) << "closed, they walk again";
}

TEST_F(LayersWorld, TheMaskPopoversButtonsActOnItsNode) {
  (void)session().props.set(Target::element(ids[2]), "mask", PropValue::text("circle"));
  touch();
  select({ids[0]});
  // The masked row shows its mask button, which opens the popover.
  bool button = false;
  // Looks only at the row's direct children and knows the button by its tooltip.
  for (ecs::Entity c : world().children(row_node(ids[2])))
    if (const auto* tip = world().get<tsr_design::tooltip::Tooltip>(c)) button = button || tip->label == "Edit layer mask";
  EXPECT_TRUE(button);
  send(ids[2], lop::Details{layers::Detail::Mask});
  const auto* form = world().get<tsr_design::form::spec::Form>(ui_base::single<layers::DetailForm>(world()));
  ASSERT_TRUE(form && form->sections.size() == 1U);
  const tsr_design::action::Action* edit_mask = nullptr;
  // Finds the button by its label among the form's button rows. The pointer leads into the form
  // held by the node, so the action is sent before the next update can rebuild that form.
  for (const auto& r : form->sections.front().rows)
    if (const auto* list = std::get_if<tsr_design::form::spec::Control::Buttons>(&r.control.v))
      for (const auto& [action, label] : list->buttons)
        if (label == "Edit Mask") edit_mask = &action;
  ASSERT_TRUE(edit_mask) << "the section's Edit Mask button";
  const auto* routed = edit_mask->get<layers::Edit>();
  ASSERT_TRUE(routed) << "the button goes through the pane: " << edit_mask->debug();
  const auto* run = std::get_if<lop::Run>(&routed->op);
  ASSERT_TRUE(run);
  // The action carries the node's id itself, so it does not depend on what is selected when the
  // button is pressed.
  EXPECT_EQ(run->ids, (std::vector<std::uint64_t>{ids[2]}));
  // Pressed while another node is selected: the popover's node becomes the
  // selection, then the command runs.
  ecs::MessageCursor<LayersCommand> commands;
  (void)commands.read(*world().messages<LayersCommand>(), [](const LayersCommand&) {});
  // Sends the action's message as a press would, without needing a laid out button or a pointer
  // event.
  edit_mask->payload()->send(world());
  app.update();
  EXPECT_EQ(session().selected_nodes(), (std::vector<std::uint64_t>{ids[2]}));
  int sent = 0;
  commands.read(*world().messages<LayersCommand>(),
                [&](const LayersCommand& c) { sent += c.kind() == LayersCommand::Kind::EditMask ? 1 : 0; });
  // Exactly one command, counted from after the earlier messages were read off, so selecting the
  // node must not send it a second time.
  EXPECT_EQ(sent, 1);
}

}  // namespace
