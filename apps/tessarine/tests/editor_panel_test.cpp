// The editor panel in the shell's editor column, as world tests: the tree
// the column gets, the notes form, the width the inline toolbar needs and
// the fit rule moving it between the header and its own row, first with
// widths given by hand and then laid out by the UI layer.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/editor/link.hpp"
#include "tessarine/editor/panel.hpp"
#include "tessarine/quick_layout/quick_layout.hpp"
#include "tessarine/sync/comments_ui.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_editor_ui/find.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "ui/ui.hpp"

namespace {

namespace panel = tessarine::editor::panel;
namespace layout = tessarine::layout;
namespace tokens = tsr_design::tokens;
using shell_test::ShellApp;

// Test app with the block editor plugin on top of the shell world, with no layout pass of its own:
// header and item widths exist only once a test writes them through widths(), and the fit rule
// acts on them at the next step(). The entity handles are looked up once in the constructor and
// stay the same while the toolbar moves between its two parents.
class PanelApp : public ShellApp {
 public:
  explicit PanelApp(float width = 1600) : ShellApp(width) {
    app.add_plugins(tessarine::editor::BlockEditorPlugin{});
    step();
    // Past the overlay scrollbar's first showing, which asks for frames
    // until it has faded.
    step(std::chrono::seconds(2));
    // These lookups must follow the steps above, because the panel's entities are built by the
    // plugin during a frame and not when it is added.
    column = single<layout::EditorColumn>();
    header = single<panel::ToolbarHeader>();
    toolbar = single<panel::InlineToolbar>();
    // A copy of the component, taken before the toolbar ever moves. The tests use its row,
    // header_slot and separator as fixed points to compare parents and display values with.
    places = *world().get<panel::InlineToolbar>(toolbar);
  }
  // Returns a snapshot in child order, so a list taken before a step does not follow later moves.
  // Tests index into it, which makes the order of children part of what they check.
  std::vector<ecs::Entity> kids(ecs::Entity e) {
    const auto c = world().children(e);
    return {c.begin(), c.end()};
  }
  // An entity without a parent gives the null entity, so a lost toolbar shows up as a failed
  // comparison instead of an empty optional being read.
  ecs::Entity parent(ecs::Entity e) { return world().parent(e).value_or(ecs::Entity::null()); }
  ui::Display display(ecs::Entity e) { return node(e).display; }
  // Joins label and shortcut with a bar, so "Comments|" means a tooltip with no shortcut, while an
  // empty string means there is no tooltip at all.
  std::string tip(ecs::Entity e) {
    const auto* t = world().get<tsr_design::tooltip::Tooltip>(e);
    return t ? t->label + "|" + t->shortcut : std::string();
  }
  // Redraw requests since the last call.
  std::size_t redraws() {
    // The cursor member remembers how far it has read, so each call counts only newer messages.
    // Tests call this once and drop the result to clear requests left from setup before they
    // count.
    std::size_t n = 0;
    redraw_cursor.read(*world().messages<ecs::RequestRedraw>(),
                       [&](const ecs::RequestRedraw&) { ++n; });
    return n;
  }
  // Widths as a layout pass would leave them: the header, its two groups
  // and every item of the inline toolbar.
  void widths(float header_width, float left, float right, float item) {
    // Call step() afterwards for the fit rule to see these widths. A failed ASSERT in this helper
    // returns from the helper only, and the calling test goes on.
    lay_out(header, header_width, 40);
    std::vector<ecs::Entity> groups;
    for (ecs::Entity e : kids(header))
      if (world().has<panel::ToolbarGroup>(e)) groups.push_back(e);
    // Child order puts the left group first and the right one second. The indexing below depends
    // on there being exactly these two.
    ASSERT_EQ(groups.size(), 2u);
    lay_out(groups[0], left, 28);
    lay_out(groups[1], right, 24);
    for (ecs::Entity e : kids(toolbar)) lay_out(e, item, 24);
  }

  ecs::Entity column{}, header{}, toolbar{};
  panel::InlineToolbar places;
  ecs::MessageCursor<ecs::RequestRedraw> redraw_cursor;
};

TEST(EditorPanel, TheColumnHoldsHeaderRowBarsAreaAndNotesInOrder) {
  PanelApp a;
  ecs::World& w = a.world();
  const auto column = a.kids(a.column);
  ASSERT_EQ(column.size(), 6u);
  EXPECT_TRUE(w.has<panel::ToolbarHeader>(column[0]));
  EXPECT_EQ(column[1], a.places.row);
  EXPECT_TRUE(w.has<tessarine::editor::link::LinkBar>(column[2]));
  const auto* find = w.get<tsr_editor_ui::find::FindBar>(column[3]);
  // Fatal because find is dereferenced further down to compare its area.
  ASSERT_NE(find, nullptr);
  const auto main = a.kids(column[4]);
  ASSERT_EQ(main.size(), 2u);
  EXPECT_TRUE(w.has<layout::EditorArea>(main[0]));
  // The comments sidebar beside it, hidden until comments are shown.
  EXPECT_TRUE(w.has<tessarine::sync::comments::ui::Sidebar>(main[1]));
  EXPECT_EQ(a.display(main[1]), ui::Display::None);
  EXPECT_EQ(find->area, main[0]) << "the find bar serves the editor area";
  EXPECT_EQ(a.node(column[4]).flex_grow, 1);
  EXPECT_EQ(a.node(main[0]).flex_grow, 1);
  // A flex item does not shrink below its content's width by default. The zero minimum lets the
  // editor area give way when the column is narrow.
  EXPECT_TRUE(a.node(main[0]).min_width == ui::Val::zero());
  EXPECT_TRUE(w.has<layout::NotesBar>(column[5]));
  const auto notes = a.kids(column[5]);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(w.has<layout::NotesForm>(notes[0]));
  const auto* form = w.get<tsr_design::form::spec::Form>(notes[0]);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(*form, panel::notes_form());

  // The second row holds the inline toolbar, which starts there; the
  // link and find bars start hidden.
  EXPECT_EQ(a.kids(a.places.row), std::vector<ecs::Entity>{a.toolbar});
  EXPECT_EQ(a.display(a.places.row), ui::Display::Flex);
  EXPECT_EQ(a.display(column[2]), ui::Display::None);
  EXPECT_EQ(a.display(column[3]), ui::Display::None);
  // The fit tests below build on this count: eleven items mean ten gaps of 5, so 50 px of gaps.
  // Adding or removing an item changes their threshold of 579.
  EXPECT_EQ(a.kids(a.toolbar).size(), 11u)
      << "four style chips, the colour and size controls and four inline buttons";
  EXPECT_EQ(a.node(a.toolbar).flex_wrap, ui::FlexWrap::Wrap);

  // A later frame builds nothing more.
  a.step();
  EXPECT_EQ(a.kids(a.column).size(), 6u);
  EXPECT_EQ(a.marked<panel::ToolbarHeader>().size(), 1u);
}

TEST(EditorPanel, ALaterColumnGetsItsOwnPanelAndEachFitsAlone) {
  PanelApp a;
  ecs::World& w = a.world();
  // Spawned after the plugin has built the first panel, so this covers columns that appear while
  // the program runs, not just those there at startup.
  const ecs::Entity second = w.spawn(ui::Node{});
  w.insert(second, layout::EditorColumn{});
  a.step();
  EXPECT_EQ(a.kids(second).size(), 6u);
  EXPECT_EQ(a.kids(a.column).size(), 6u) << "the first column is not rebuilt";
  const auto toolbars = a.marked<panel::InlineToolbar>();
  ASSERT_EQ(toolbars.size(), 2u);
  // Picks the toolbar that is not the first panel's, without relying on the order in which the
  // query returns them.
  const ecs::Entity other = toolbars[0] == a.toolbar ? toolbars[1] : toolbars[0];
  const auto other_places = *w.get<panel::InlineToolbar>(other);

  // Only the first header is wide enough.
  a.widths(600, 150, 50, 26);
  a.step();
  // The first header has 600 px and needs 579, so its toolbar moves. The second header was given
  // no width, so its toolbar must stay, which shows that one panel's widths do not decide for
  // another.
  EXPECT_EQ(a.parent(a.toolbar), a.places.header_slot);
  EXPECT_EQ(a.parent(other), other_places.row);
}

TEST(EditorPanel, TheHeaderHoldsBadgeBlockStyleSlotAndToggles) {
  PanelApp a;
  ecs::World& w = a.world();
  const ui::Node& header = a.node(a.header);
  EXPECT_TRUE(header.height == ui::Val::px(40));
  EXPECT_TRUE(header.padding.left == ui::Val::px(16));
  EXPECT_TRUE(header.padding.right == ui::Val::px(8));
  EXPECT_EQ(w.get<tokens::Bg>(a.header)->tok, tokens::Tok(3));
  EXPECT_EQ(w.get<tokens::BorderTok>(a.header)->tok, tokens::Tok(11));

  const auto kids = a.kids(a.header);
  ASSERT_EQ(kids.size(), 5u);
  EXPECT_TRUE(w.has<panel::ToolbarGroup>(kids[0]));
  EXPECT_EQ(kids[1], a.places.separator);
  EXPECT_EQ(a.display(kids[1]), ui::Display::None) << "the separator shows only with the toolbar";
  // The single child is the line itself; the window test samples its colour on screen.
  EXPECT_EQ(a.kids(kids[1]).size(), 1u);
  EXPECT_EQ(kids[2], a.places.header_slot);
  // The slot is empty because the toolbar starts in the second row and enters the header only
  // after a width is known to fit.
  EXPECT_TRUE(a.kids(kids[2]).empty());
  // Growing to take the free width, it pushes the right group to the header's far end.
  EXPECT_EQ(a.node(kids[3]).flex_grow, 1) << "the spacer";
  EXPECT_TRUE(w.has<panel::ToolbarGroup>(kids[4]));

  // Left: the badge with its empty slide-number label, the quick-layout
  // button between two gaps, the block style button.
  const auto left = a.kids(kids[0]);
  ASSERT_EQ(left.size(), 5u);
  const ui::Node& badge = a.node(left[0]);
  EXPECT_TRUE(badge.height == ui::Val::px(18));
  EXPECT_TRUE(badge.min_width == ui::Val::px(22));
  EXPECT_EQ(w.get<tokens::Bg>(left[0])->tok, tokens::Tok(5));
  const auto badge_label = a.kids(left[0]);
  ASSERT_EQ(badge_label.size(), 1u);
  EXPECT_EQ(w.get<layout::Lbl>(badge_label[0])->kind, layout::LblKind::SlideNumber);
  EXPECT_TRUE(a.node(left[1]).width == ui::Val::px(8));
  EXPECT_TRUE(w.has<tessarine::quick_layout::LayoutButton>(left[2]));
  EXPECT_EQ(a.tip(left[2]), "Quick layouts|");
  EXPECT_TRUE(a.node(left[3]).width == ui::Val::px(4));
  EXPECT_EQ(a.tip(left[4]), "Block style|");

  // Right: Find with the platform's shortcut, the connections toggle and
  // the comments toggle, hidden until comments are shown.
  const auto right = a.kids(kids[4]);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(a.tip(right[2]), "Comments|");
  EXPECT_EQ(a.display(right[2]), ui::Display::None);
  EXPECT_TRUE(w.has<tessarine::sync::comments::ui::ReviewButton>(right[2]));
  EXPECT_EQ(a.tip(right[0]), "Find|Ctrl+F");
  EXPECT_EQ(a.tip(right[1]), "Show or hide editor-to-preview connections|");
  EXPECT_EQ(*w.get<layout::Btn>(right[1]), layout::Btn::of(layout::BtnKind::Cables));
}

TEST(EditorPanel, TheConnectionsToggleFollowsTheChrome) {
  PanelApp a;
  // The second group is the right one, and its second child is the connections toggle, after Find
  // and before Comments.
  const ecs::Entity cables = a.kids(a.marked<panel::ToolbarGroup>()[1])[1];
  struct Case {
    bool cables, preview, selected, disabled;
  };
  // Selected needs both the cables choice and the preview, while disabled depends on the preview
  // alone. In the last case the choice is still on, yet the button shows unselected because there
  // is no preview to connect to.
  const Case cases[] = {
      {false, true, false, false},
      {true, true, true, false},
      {true, false, false, true},
  };
  for (const Case& c : cases) {
    a.chrome().editor_cables = c.cables;
    a.chrome().preview = c.preview;
    a.step();
    // The message prints the two inputs side by side, so "10" names the case with cables on and
    // the preview off.
    EXPECT_EQ(a.world().get<tokens::Selected>(cables)->value, c.selected) << c.cables << c.preview;
    EXPECT_EQ(a.world().get<tokens::Disabled>(cables)->value, c.disabled) << c.cables << c.preview;
  }
}

TEST(EditorPanel, TheNotesFormEditsTheSlidesNotes) {
  const auto form = panel::notes_form();
  ASSERT_EQ(form.sections.size(), 1u);
  const auto& section = form.sections[0];
  EXPECT_EQ(section.key, "notes");
  EXPECT_EQ(section.title, "Speaker Notes");
  ASSERT_EQ(section.rows.size(), 1u);
  EXPECT_EQ(section.rows[0].key.as_str(), "sl.notes");
  // Building the binding from the field and decoding it from its text must agree, otherwise the
  // form's row would point at something other than the slide's notes.
  EXPECT_EQ(tsr_inspector_ui::bindings::Binding::from_field(section.rows[0].key),
            tsr_inspector_ui::bindings::Binding::decode("sl.notes"));
  // if_ gives a null pointer when the control holds another kind, so this checks that the row is a
  // text control.
  EXPECT_NE(section.rows[0].control.if_<tsr_design::form::spec::Control::Text>(), nullptr);
  EXPECT_EQ(section.rows[0].help, "Notes for the presenter of this slide");
}

TEST(EditorPanel, TheNeededWidthAddsGroupsItemsGapsAndTheFixedPart) {
  // The count is passed apart from the item widths, so gaps can be counted while the widths are
  // still missing. The result is 43 plus all group and item widths plus 5 for each gap, with one
  // gap fewer than items.
  struct Case {
    std::vector<float> groups, items;
    std::size_t count;
    float want;
  };
  // The last row adds up as 43 + 200 for the groups + 208 for eight items of 26 + 35 for seven
  // gaps = 486. A count of zero must give no gaps, not a count below zero.
  const Case cases[] = {
      {{}, {}, 0, 43},                                      // nothing at all
      {{}, {}, 8, 43 + 35},                                 // before layout: the gaps still count
      {{}, std::vector<float>(12, 30), 12, 43 + 360 + 55},  // 12 items, 11 gaps of 5
      {{}, {30}, 1, 43 + 30},                               // one item, no gap
      {{150, 50}, std::vector<float>(8, 26), 8, 486},       // the panel's own parts
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(panel::needed_width(c.groups, c.items, c.count), c.want)
        << c.groups.size() << " groups, " << c.count << " items";
}

TEST(EditorPanel, EqualWidthsFitAndUnknownWidthsDoNot) {
  struct Case {
    float available, needed;
    bool fit;
  };
  // The limit is inclusive, so 465 fits 465 while 464.9 does not. Every ordered comparison with
  // NAN is false, so the rule has to be phrased so that false means "does not fit"; a negated
  // "less than" would let NAN through.
  const Case cases[] = {
      {465, 465, true}, {466, 465, true}, {464.9f, 465, false}, {NAN, 43, false}, {0, 43, false},
  };
  for (const Case& c : cases) EXPECT_EQ(panel::fits(c.available, c.needed), c.fit) << c.available;
}

TEST(EditorPanel, WithoutAWidthTheToolbarStaysInItsRow) {
  PanelApp a;
  (void)a.redraws();
  // No width has been written at this point, so this frame runs the rule on a header that was
  // never laid out. It must neither move the toolbar nor ask for a redraw, or an idle window would
  // keep drawing.
  a.step();
  EXPECT_EQ(a.parent(a.toolbar), a.places.row);
  EXPECT_EQ(a.display(a.places.row), ui::Display::Flex);
  EXPECT_EQ(a.display(a.places.separator), ui::Display::None);
  EXPECT_EQ(a.redraws(), 0u);
}

TEST(EditorPanel, TheToolbarMovesIntoTheHeaderWhenItFitsAndBack) {
  PanelApp a;
  // Groups 150 and 50, eleven items of 26: 579 px needed.
  a.widths(480, 150, 50, 26);
  (void)a.redraws();
  a.step();
  EXPECT_EQ(a.parent(a.toolbar), a.places.row) << "a narrow header keeps the row";
  EXPECT_EQ(a.display(a.places.separator), ui::Display::None);
  EXPECT_EQ(a.redraws(), 0u);

  // Exactly the needed width: 43 + 200 + 286 for eleven items + 50 for ten gaps = 579.
  a.widths(579, 150, 50, 26);
  a.step();
  EXPECT_EQ(a.parent(a.toolbar), a.places.header_slot) << "equal widths fit";
  EXPECT_EQ(a.display(a.places.row), ui::Display::None);
  EXPECT_EQ(a.display(a.places.separator), ui::Display::Flex);
  // One request for the move itself, since the new parent and display values call for another
  // layout and paint.
  EXPECT_EQ(a.redraws(), 1u);

  // A steady header changes nothing and asks for no redraw.
  const auto ticks = *a.world().component_ticks<ui::Node>(a.places.row);
  a.step();
  EXPECT_EQ(a.parent(a.toolbar), a.places.header_slot);
  EXPECT_EQ(a.redraws(), 0u);
  // Comparing change ticks catches a needless write to the row's node, which comparing display
  // values would miss because the value stays the same.
  EXPECT_EQ(a.world().component_ticks<ui::Node>(a.places.row)->changed, ticks.changed);

  // One pixel less sends the toolbar back, so there is no slack between the width for moving in
  // and the width for moving out.
  a.widths(578, 150, 50, 26);
  a.step();
  EXPECT_EQ(a.parent(a.toolbar), a.places.row);
  EXPECT_EQ(a.display(a.places.row), ui::Display::Flex);
  EXPECT_EQ(a.display(a.places.separator), ui::Display::None);
  EXPECT_EQ(a.redraws(), 1u);
  // The toolbar is moved, not duplicated, so nothing may be left behind in the slot.
  EXPECT_TRUE(a.kids(a.places.header_slot).empty());
}

TEST(EditorPanel, WidthsAreCountedInLogicalPixels) {
  PanelApp a;
  // At scale 2 every laid-out width is doubled; the rule halves them back.
  const auto lay = [&](ecs::Entity e, float w) {
    // The size is in physical pixels, and multiplying by the inverse scale factor of 0.5 gives
    // back the logical width passed in.
    ui::ComputedNode c;
    c.size = {w * 2, 48};
    c.inverse_scale_factor = 0.5f;
    a.world().insert(e, c);
  };
  // 580 is one above the 579 needed. If only the header were halved and the rest left doubled, 580
  // would be held against 400 + 572 + 50 + 43 = 1065 and the toolbar would stay in its row.
  lay(a.header, 580);
  const auto groups = a.marked<panel::ToolbarGroup>();
  lay(groups[0], 150);
  lay(groups[1], 50);
  for (ecs::Entity e : a.kids(a.toolbar)) lay(e, 26);
  a.step();
  EXPECT_EQ(a.parent(a.toolbar), a.places.header_slot);
}

// The shell with its panel in a window of a chosen width, without a window
// system, laid out by the UI layer.
class LaidOutPanel {
 public:
  explicit LaidOutPanel(float width) {
    // Goes in ahead of the design plugin and reports no system font family, so the measured text
    // widths do not hang on the font settings of the machine running the test.
    app.world().insert_resource(tsr_design::tokens::SystemUiLookup{
        [] { return std::optional<tsr_design::tokens::SystemUiFamily>(); }});
    app.add_plugins(ecs::TimePlugin{});
    window::Window desc;
    desc.resolution = window::WindowResolution::logical(width, 800);
    window::WindowPlugin windows;
    windows.primary_window = desc;
    app.add_plugins(windows);
    app.add_plugins(ui::UiPlugin{});
    tsr_app_commands::command::add_messages(app);
    app.add_plugins(tsr_design::TsrDesignPlugin{});
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    auto deck = tessarine::document::new_deck();
    auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
    // The document and its studio sit on one entity, which is made active before the shell and
    // editor plugins are added, so the shell has a deck to show from the first frame.
    const ecs::Entity document =
        app.world().spawn(tsr_document_session::document::EditorDocument{std::move(deck.document)});
    app.world().insert(document, std::move(studio));
    (void)tsr_document_session::document::activate_document(app.world(), document);
    app.add_plugins(layout::ShellPlugin{});
    app.add_plugins(tessarine::editor::BlockEditorPlugin{});
    // The panel has to be built before the loops below look for its entities; without these frames
    // the handles would stay null and the read of places would fail.
    settle();
    for (ecs::Entity e : app.world().query<ecs::Entity, ecs::With<window::PrimaryWindow>>())
      primary = e;
    for (ecs::Entity e : app.world().query<ecs::Entity, ecs::With<panel::ToolbarHeader>>())
      header = e;
    for (ecs::Entity e : app.world().query<ecs::Entity, ecs::With<panel::InlineToolbar>>())
      toolbar = e;
    places = *app.world().get<panel::InlineToolbar>(toolbar);
  }
  // One update is not enough: the fit rule works from widths that a layout pass left behind, and a
  // move changes the layout again. Call this after every change of width or chrome before reading
  // sizes or parents.
  void settle() {
    for (int i = 0; i < 3; ++i) app.update();
  }
  // Changes only the window's resolution; the panel reacts during the updates that follow.
  void set_width(float width) {
    (*app.world().get_mut<window::Window>(primary))->resolution.set(width, 800);
  }
  layout::Chrome& chrome() { return app.world().resource_mut<layout::Chrome>()->get(); }
  // An entity that was never laid out gives -1, which no real width can be, so the check for a
  // width above 0 tells the two apart.
  float width_of(ecs::Entity e) {
    const auto* c = app.world().get<ui::ComputedNode>(e);
    return c ? c->logical_size().x : -1;
  }
  ecs::Entity parent(ecs::Entity e) { return app.world().parent(e).value_or(ecs::Entity::null()); }
  ui::Display display(ecs::Entity e) { return app.world().get<ui::Node>(e)->display; }
  // What the header needs, from this pass's widths.
  float needed() {
    // Collects the groups and items over the whole world, which is right only while there is a
    // single panel. Their order does not matter, since the widths are summed.
    std::vector<float> groups, items;
    for (ecs::Entity e : app.world().query<ecs::Entity, ecs::With<panel::ToolbarGroup>>())
      groups.push_back(width_of(e));
    for (ecs::Entity e : app.world().children(toolbar)) items.push_back(width_of(e));
    return panel::needed_width(groups, items, items.size());
  }

  ecs::App app;
  ecs::Entity primary{}, header{}, toolbar{};
  panel::InlineToolbar places;
};

TEST(EditorPanel, NarrowingTheWindowMovesTheToolbarToItsRowAndWideningBack) {
  LaidOutPanel a(1920);
  ASSERT_GT(a.width_of(a.header), 0) << "the header was laid out";
  // Checked next to the parent so that the widths and the place of the toolbar are seen to agree,
  // not just that it happens to sit in the header.
  EXPECT_GE(a.width_of(a.header), a.needed());
  EXPECT_EQ(a.parent(a.toolbar), a.places.header_slot) << "header " << a.width_of(a.header);
  EXPECT_EQ(a.display(a.places.row), ui::Display::None);

  // With the slide list kept open, a window at its minimum width leaves the
  // editor column too narrow for the toolbar.
  a.chrome().navigator_choice = true;
  a.set_width(960);
  a.settle();
  // Proves that the narrow case really is too narrow. Without it, a toolbar that sits in the row
  // for some other reason would pass the next check.
  EXPECT_LT(a.width_of(a.header), a.needed());
  EXPECT_EQ(a.parent(a.toolbar), a.places.row) << "header " << a.width_of(a.header);
  EXPECT_EQ(a.display(a.places.row), ui::Display::Flex);
  EXPECT_EQ(a.display(a.places.separator), ui::Display::None);

  // The slide list is still held open here, so the way back is made by the window's width alone.
  a.set_width(1920);
  a.settle();
  EXPECT_EQ(a.parent(a.toolbar), a.places.header_slot) << "header " << a.width_of(a.header);
  EXPECT_EQ(a.display(a.places.separator), ui::Display::Flex);
}

// Wherever the toolbar sits, it keeps to one line in the header: at every
// window width it either fits there whole or moves to its own row.
TEST(EditorPanel, InTheHeaderTheToolbarNeverWrapsToASecondLine) {
  LaidOutPanel a(1920);
  a.chrome().navigator_choice = true;
  // Steps of 16 are exact in float, so the sweep reaches 1920 itself and tries 61 widths, which
  // brings it close to the threshold from both sides.
  for (float width = 960; width <= 1920; width += 16) {
    a.set_width(width);
    a.settle();
    // In its own row the toolbar is allowed to wrap, so those widths have nothing to check.
    if (a.parent(a.toolbar) != a.places.header_slot) continue;
    const auto* node = a.app.world().get<ui::ComputedNode>(a.toolbar);
    ASSERT_NE(node, nullptr);
    // The toolbar may wrap by its own style, so a fit rule that underestimates the needed width
    // would show here as a taller toolbar in the header.
    EXPECT_LE(node->logical_size().y, 28.0f) << "window " << width << ", header " << a.width_of(a.header);
  }
}

}  // namespace
