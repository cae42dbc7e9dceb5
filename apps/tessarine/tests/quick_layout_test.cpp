// Quick layouts without a window: the layouts offered for a slide, the
// property writes that apply one, the live preview's lifetime, the panel's
// geometry and the region editor's starting draft; then the gallery's
// systems in a world with one document, its Layout button laid out by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui_base.hpp"
#include "ecs/ecs.hpp"
#include "laid_out_node.hpp"
#include "render3d/assets.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/quick_layout/quick_layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace doc = tsr_document_session::document;
namespace ql = tessarine::quick_layout;
using ql::Region;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;
using std::chrono::milliseconds;

// Checks quick layouts in two layers. The model functions come first: items filters a slide's
// elements, choices turns them into labelled plans, and write_plan stores a plan as properties,
// with small helpers building the blocks they start from. GalleryWorld then runs the gallery's
// systems in an app with a manual clock, where tests write messages or keys, step frames and look
// at the gallery, the preview and the document. An Edit message carries the context it was made
// for, so a test that changes the selection, text or properties must take a new one before
// sending.
Block block(std::uint64_t id, BlockKind kind, std::string text) { return Block(id, kind, std::move(text)); }
Block heading(std::uint64_t id, std::uint8_t level, std::string text) {
  return block(id, BlockKind::heading(level), std::move(text));
}
Block paragraph(std::uint64_t id, std::string text) { return block(id, BlockKind::Paragraph, std::move(text)); }
// The text is just the placeholder the embed stands on. Embed ids are a hundred times the block
// id, so block 13 has embed 1300 and two blocks don't share one.
Block embedded(std::uint64_t id, BlockKind kind, tsr_blocks::EmbedKind embed) {
  Block b = block(id, kind, std::string(tsr_blocks::kPlaceholder));
  b.embeds.push_back(tsr_blocks::Embed{id * 100, 0, std::move(embed)});
  return b;
}
Block image(std::uint64_t id) { return embedded(id, BlockKind::Image, tsr_blocks::embeds::Image{"pic.png"}); }
Block table(std::uint64_t id) {
  tsr_blocks::embeds::Table t;
  t.rows = {{"a", "b"}, {"1", "2"}};
  return embedded(id, BlockKind::Table, std::move(t));
}

ql::Item item(std::uint64_t id, ElementKind kind) { return ql::Item{id, kind}; }

std::vector<std::string> labels(const std::vector<ql::Choice>& choices) {
  std::vector<std::string> out;
  for (const auto& c : choices) out.push_back(c.label);
  return out;
}

// Short names keep the plan tables readable: {3, L} puts item 3 in the left column.
constexpr auto A = Region::Above, L = Region::Left, R = Region::Right, B = Region::Below;

// These numbers go into an element's column property when a plan is written, and an existing
// two-column slide is read back through them. Columns count from 0; the full-width bands above and
// below are negative.
TEST(QuickLayoutModel, RegionsStandForTheirColumnValues) {
  EXPECT_EQ(ql::column(A), -1);
  EXPECT_EQ(ql::column(L), 0);
  EXPECT_EQ(ql::column(R), 1);
  EXPECT_EQ(ql::column(B), -2);
}

// With nothing selected the image is the subject. A side layout puts it in one column and the rest
// in the other; Title above lifts the headline out and keeps the subject left; the wide one sends
// the subject below. The two-column body splits what is under the headline, here 2 left and 3
// right. The order matters, since the region editor starts from the first choice.
TEST(QuickLayoutModel, AHeadlineAParagraphAndAnImageOfferFiveLayouts) {
  const std::vector<ql::Item> items = {item(1, ElementKind::headline(1)), item(2, ElementKind::Paragraph),
                                       item(3, ElementKind::Image)};
  const auto got = ql::choices(items, {});
  const std::vector<ql::Choice> want = {
      {"Image left", {{1, R}, {2, R}, {3, L}}},
      {"Image right", {{1, L}, {2, L}, {3, R}}},
      {"Title above", {{1, A}, {2, R}, {3, L}}},
      {"Wide Image", {{1, A}, {2, A}, {3, B}}},
      {"Two-column body", {{1, A}, {2, L}, {3, R}}},
  };
  EXPECT_EQ(got, want);
}

// A single selected item names the layouts by its kind, and two become "Selection". Without a
// selection the subject in these cases is an image or table before a paragraph, and a paragraph
// before a headline. The expected lists also fix what is left out: with a headline and just one
// other item, neither Title above nor Two-column body is offered.
TEST(QuickLayoutModel, LabelsFollowTheSubjectAndDropRepeatedPlans) {
  const auto h1 = item(1, ElementKind::headline(1));
  const auto h2 = item(2, ElementKind::headline(2));
  const auto p = item(3, ElementKind::Paragraph);
  const auto i1 = item(4, ElementKind::Image);
  const auto i2 = item(5, ElementKind::Image);
  const auto t = item(6, ElementKind::Table);
  struct Case {
    const char* name;
    std::vector<ql::Item> items;
    std::vector<std::uint64_t> selected;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"two selected", {h1, p, i1, t}, {4, 3}, {"Selection left", "Selection right", "Title above", "Wide Selection", "Two-column body"}},
      {"one item", {p}, {}, {}},
      {"no items", {}, {}, {}},
      {"every item selected", {h1, p, i1}, {1, 3, 4}, {"Two-column body"}},
      {"a headline and one other", {h1, p}, {}, {"Paragraph left", "Paragraph right", "Wide Paragraph"}},
      {"two images: the first is the subject", {p, i1, i2}, {}, {"Image left", "Image right", "Wide Image"}},
      {"a selected headline is passed over", {h1, h2, p}, {1}, {"Headline 1 left", "Headline 1 right", "Title above", "Wide Headline 1", "Two-column body"}},
      {"a selection off the items falls back", {h1, p, t}, {99}, {"Table left", "Table right", "Title above", "Wide Table", "Two-column body"}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(ql::choices(c.items, c.selected)), c.want) << c.name;

  // "Title above" with a selected headline uses the first one outside it.
  const auto got = ql::choices({h1, h2, p}, {1});
  ASSERT_EQ(got.size(), 5U);
  EXPECT_EQ(got[2].plan, (ql::Plan{{1, L}, {2, A}, {3, R}}));
  // Two selected: the subject keeps item order, not selection order.
  const auto two = ql::choices({h1, p, i1, t}, {6, 4});
  EXPECT_EQ(two[0].plan, (ql::Plan{{1, R}, {3, R}, {4, L}, {6, L}}));
  EXPECT_LE(two.size(), 5U);
}

TEST(QuickLayoutModel, ItemsLeaveOutLockedFreeHiddenAndRemovedElements) {
  const std::vector<Block> blocks = {paragraph(1, "Intro"), paragraph(10, "---"), heading(11, 2, "Title"),
                                     paragraph(12, "Locked"), paragraph(13, "Free"), paragraph(14, "Hidden"),
                                     paragraph(15, "Removed"), paragraph(16, "Visible"), paragraph(17, "Numbered")};
  // The "---" paragraph starts a new slide and its id, 10, becomes that slide's key; the Intro
  // before it fills slide 0.
  const auto deck = tsr_model::deck::derive(blocks);
  ASSERT_EQ(deck.slides.size(), 2U);
  Props store;
  store.set(Target::element(12), "locked", PropValue::boolean(true));
  store.set(Target::element(13), "placement", PropValue::text("free"));
  store.set(Target::element(14), "visibility", PropValue::text("hidden"));
  store.set(Target::element(15), "visibility", PropValue::text("removed"));
  store.set(Target::element(16), "visibility", PropValue::text("visible"));
  // A visibility that is a number, not the text hidden or removed, does not hide the element, so
  // 17 stays.
  store.set(Target::element(17), "visibility", PropValue::number(3));
  std::vector<std::uint64_t> ids;
  for (const auto& i : ql::items(deck.slides[1], store)) ids.push_back(i.id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{11, 16, 17}));
}

TEST(QuickLayoutModel, WritePlanSetsAlignmentColumnsPlacesAndTableExpansionInOneUndo) {
  const std::vector<Block> blocks = {paragraph(1, "Intro"), paragraph(10, "---"), heading(11, 2, "Title"),
                                     paragraph(12, "Body"), table(13), image(14)};
  const auto deck = tsr_model::deck::derive(blocks);
  ASSERT_EQ(deck.slides.size(), 2U);
  const auto& slide = deck.slides[1];
  ASSERT_EQ(slide.key, 10U);
  const ql::Plan plan = {{11, A}, {12, L}, {13, R}, {14, B}};

  // Runs with and without deck-wide defaults for x and y. Without them the plan removes an
  // element's own x and y; with them it stores 0, because a removed value would let the deck's 40
  // and 30 apply again.
  for (const bool deck_default : {false, true}) {
    Props store;
    if (deck_default) {
      store.set(Target::deck(), "element.x", PropValue::number(40));
      store.set(Target::deck(), "element.y", PropValue::number(30));
    }
    for (std::uint64_t id = 11; id <= 14; ++id) {
      store.set(Target::element(id), "x", PropValue::number(100));
      store.set(Target::element(id), "y", PropValue::number(200));
    }
    store.set(Target::element(12), "expand", PropValue::boolean(false));
    // A copy from before the plan, so the undo check compares against the real starting values: x
    // 100, y 200 and the paragraph's expand.
    const Props before = store.scratch();

    ql::write_plan(store, slide, plan);
    EXPECT_EQ(store.get(Target::slide(10), "alignment"), PropValue::text("two_column"));
    // Indexed by id - 11, in the plan's order: 13 gives columns[2], which is 1 for the right.
    const double columns[] = {-1, 0, 1, -2};
    for (std::uint64_t id = 11; id <= 14; ++id) {
      const auto e = Target::element(id);
      EXPECT_EQ(store.get(e, "column"), PropValue::number(columns[id - 11])) << id;
      const auto placed = deck_default ? std::optional(PropValue::number(0)) : std::nullopt;
      EXPECT_EQ(store.get(e, "x"), placed) << id << " deck default " << deck_default;
      EXPECT_EQ(store.get(e, "y"), placed) << id << " deck default " << deck_default;
    }
    EXPECT_EQ(store.get(Target::element(13), "expand"), PropValue::boolean(true)) << "the table expands";
    EXPECT_EQ(store.get(Target::element(12), "expand"), PropValue::boolean(false)) << "a paragraph keeps its own";
    EXPECT_FALSE(store.get(Target::element(14), "expand")) << "an image gets none";

    (void)store.undo();
    // A single undo has to bring back the columns, the positions, the expansion and the slide's
    // alignment. If write_plan stored them in separate steps, some would still hold the plan's
    // values here.
    for (std::uint64_t id = 11; id <= 14; ++id)
      for (const char* key : {"column", "x", "y", "expand"})
        EXPECT_EQ(store.get(Target::element(id), key), before.get(Target::element(id), key)) << id << " " << key;
    EXPECT_FALSE(store.get(Target::slide(10), "alignment"));
  }

  // Inside an open group the plan joins it and leaves it open.
  Props store;
  (void)store.begin_group();
  ql::write_plan(store, slide, plan);
  // If write_plan closed the caller's group, the caller's later writes would become another undo
  // step.
  EXPECT_TRUE(store.group_is_open());
  store.end_group();
}

class QuickLayoutStudio : public ::testing::Test {
 protected:
  void SetUp() override {
    editor = tsr_blocks::Editor::create({paragraph(1, "Intro"), paragraph(10, "---"), heading(11, 1, "Title"),
                                         paragraph(12, "Body"), image(13)});
    auto made = tessarine::state::Studio::create(Props{});
    ASSERT_TRUE(made);
    studio.emplace(std::move(*made));
    // Slides come from the derived deck, so rederive has to run before select_slide can find slide
    // 1.
    studio->rederive(editor);
    ASSERT_TRUE(studio->select_slide(editor, 1));
  }
  tsr_blocks::Editor editor = tsr_blocks::Editor::create({});
  std::optional<tessarine::state::Studio> studio;
};

// props(s) hands out the scratch copy while the preview matches the studio and null afterwards, so
// the test asks again after each change instead of keeping the pointer. preview_version goes from
// v to v + 1 when the preview is shown and to v + 2 when it is cleared; neither the selection
// change nor the property edit in between moves it.
TEST_F(QuickLayoutStudio, APreviewShowsUntilAnyPropertyEditButNotPastASelectionChange) {
  auto& s = *studio;
  const auto context = ql::Context::current(s);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->slide, 10U);
  // The context's doc is the derived revision, which is how a text edit makes an older context
  // stale.
  EXPECT_EQ(context->doc, s->derived_revision);
  const auto items = ql::items(s);
  ASSERT_EQ(items.size(), 3U);
  const auto offered = ql::choices(items, context->selected);
  ASSERT_FALSE(offered.empty());

  ql::LayoutPreview shown;
  EXPECT_EQ(shown.props(s), nullptr) << "empty at first";
  const auto version = s->preview_version;
  ql::preview(s, shown, *context, offered.front().plan);
  EXPECT_EQ(s->preview_version, version + 1);
  const auto* scratch = shown.props(s);
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(scratch->get(Target::slide(10), "alignment"), PropValue::text("two_column"));
  EXPECT_FALSE(s->props.get(Target::slide(10), "alignment")) << "the document is untouched";

  const std::uint64_t pick[] = {13};
  s.select(pick);
  EXPECT_NE(ql::Context::current(s), context) << "the selection is part of the context";
  EXPECT_NE(shown.props(s), nullptr) << "but the preview does not compare it";

  s->props.set(Target::element(12), "opacity", PropValue::number(0.5));
  EXPECT_EQ(shown.props(s), nullptr) << "a property edit ends it, though nobody cleared it";

  // nullopt clears. The preview had already stopped showing, yet shown is reset and the version
  // still moves on.
  ql::preview(s, shown, *ql::Context::current(s), std::nullopt);
  EXPECT_FALSE(shown.shown);
  EXPECT_EQ(s->preview_version, version + 2);
}

TEST_F(QuickLayoutStudio, TheRegionEditorStartsFromTheFirstChoiceOrFromTheSlidesColumns) {
  auto& s = *studio;
  const auto items = ql::items(s);
  const auto* slide = s->current_slide();
  ASSERT_NE(slide, nullptr);
  // draft puts the items in the left column; start uses it when there is neither a choice nor a
  // two-column slide to begin from.
  EXPECT_EQ(ql::custom::draft(items), (ql::Plan{{11, L}, {12, L}, {13, L}}));
  EXPECT_EQ(ql::custom::start({}, items, *slide, s->props), ql::custom::draft(items)) << "no choices: all left";
  const auto offered = ql::choices(items, {});
  EXPECT_EQ(ql::custom::start(offered, items, *slide, s->props), offered.front().plan);
}

// A stored column picks the region directly: -1 above, -2 below, 1 right, 0 left. The title has
// none and goes above. Other blocks without one alternate by position, even left and odd right, so
// 17 at 3 goes right, 18 at 4 left and 19 at 5 right. 16, whose column is text, ends up left,
// where its position 2 would also put it.
TEST(QuickLayoutRegions, ATwoColumnSlideStartsTheDraftFromItsArrangement) {
  const std::vector<Block> blocks = {paragraph(1, "Intro"), paragraph(10, "---"), heading(11, 2, "Title"),
                                     paragraph(12, "Above"),  paragraph(13, "Below"), paragraph(14, "One"),
                                     paragraph(15, "Zero"),   paragraph(16, "Half"),  paragraph(17, "First"),
                                     paragraph(18, "Second"), paragraph(19, "Third")};
  const auto deck = tsr_model::deck::derive(blocks);
  const auto& slide = deck.slides[1];
  Props store;
  store.set(Target::slide(10), "alignment", PropValue::text("two_column"));
  store.set(Target::element(12), "column", PropValue::number(-1));
  store.set(Target::element(13), "column", PropValue::number(-2));
  store.set(Target::element(14), "column", PropValue::number(1));
  store.set(Target::element(15), "column", PropValue::number(0));
  store.set(Target::element(16), "column", PropValue::text("0.5"));
  const auto items = ql::items(slide, store);
  // The body list is 14..19; 17, 18, 19 sit at positions 3, 4, 5 in it.
  const ql::Plan want = {{11, A}, {12, A}, {13, B}, {14, R}, {15, L}, {16, L}, {17, R}, {18, L}, {19, R}};
  EXPECT_EQ(ql::custom::start(ql::choices(items, {}), items, slide, store), want);
  EXPECT_EQ(ql::custom::start({}, items, slide, store), want) << "the choices do not matter then";

  store.set(Target::slide(10), "alignment", PropValue::text("left"));
  // The column values are still stored, but with another alignment they are not used and the draft
  // is all left.
  EXPECT_EQ(ql::custom::start({}, items, slide, store), ql::custom::draft(items));
}

// n cards take 144 n + 12 px, with n held between 1 and 3: 156, 300, 444. The top is 4 px under
// the button, 479 + 4 = 483, and the height runs to 8 px above the window's bottom, 800 - 483 - 8
// = 309.
TEST(QuickLayoutGeometry, ThePanelSitsUnderTheButtonWithinTheWindow) {
  struct Case {
    const char* name;
    float w, h, left, bottom;
    std::size_t n;
    ql::PanelGeometry want;
  };
  // The last four rows test the clamps. Near the right edge, left becomes 1280 - 8 - 444 = 828;
  // left of the margin it becomes 8. A 300 px wide window leaves 300 - 16 = 284 for the width. In
  // the short one 300 - 254 - 8 = 38 would remain, so the height is held at 80.
  const Case cases[] = {
      {"no choices", 1280, 800, 222, 479, 0, {222, 483, 156, 309}},
      {"one", 1280, 800, 222, 479, 1, {222, 483, 156, 309}},
      {"two", 1280, 800, 222, 479, 2, {222, 483, 300, 309}},
      {"three", 1280, 800, 222, 479, 3, {222, 483, 444, 309}},
      {"five wrap", 1280, 800, 222, 479, 5, {222, 483, 444, 309}},
      {"near the right edge", 1280, 800, 1200, 40, 3, {828, 44, 444, 748}},
      {"left of the margin", 1280, 800, 2, 40, 1, {8, 44, 156, 748}},
      {"narrow", 300, 800, 100, 40, 3, {8, 44, 284, 748}},
      {"short", 1280, 300, 222, 250, 3, {222, 254, 444, 80}},
  };
  for (const Case& c : cases) EXPECT_EQ(ql::panel_geometry(c.w, c.h, c.left, c.bottom, c.n), c.want) << c.name;
}

// Two Edits are equal when both context and action are, so the same plan made for another
// selection is a different message. Wrapped in an Action it can still be printed, with region
// names in full: (1, Left).
TEST(QuickLayoutModel, EditMessagesCompareContextAndActionAndPrintThem) {
  ql::Context c;
  c.slide = 4;
  const ql::Edit a{c, ql::actions::Apply{{{1, L}}}};
  EXPECT_EQ(a, (ql::Edit{c, ql::actions::Apply{{{1, L}}}}));
  EXPECT_NE(a, (ql::Edit{c, ql::actions::Apply{{{1, R}}}}));
  EXPECT_NE(a, (ql::Edit{c, ql::actions::Hover{0}}));
  ql::Context other = c;
  other.selected = {1};
  EXPECT_NE(a, (ql::Edit{other, ql::actions::Apply{{{1, L}}}}));
  const auto action = tsr_design::action::Action::message(a);
  EXPECT_TRUE(action.debug().starts_with("Edit(")) << action.debug();
  EXPECT_NE(action.debug().find("Apply([(1, Left)])"), std::string::npos) << action.debug();
  EXPECT_EQ(tsr_design::action::Action::message(ql::ToggleGallery{}).debug(), "ToggleGallery");
}

// The gallery's systems over one document: a title, a paragraph and an
// image on the second slide; the Layout button under a plain root node.
class GalleryWorld {
 public:
  // Empty slide_blocks means the default title, paragraph and image. Whatever is passed lands on
  // the second slide, behind the divider with id 10, so tests can name Target::slide(10).
  // Resources and the active document are in place before the layout plugin is added, and the
  // closing step runs one frame so the button is ready for checks.
  explicit GalleryWorld(std::vector<Block> slide_blocks = {}) {
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    ui_base::add_ui(app);
    primary = ui_base::spawn_primary(app, 1280);
    app.world().insert_resource(tessarine::engine::Engine{});
    app.world().init_resource<render3d::Assets<render3d::Image>>();
    std::vector<Block> blocks = {paragraph(1, "Intro"), paragraph(10, "---")};
    if (slide_blocks.empty()) slide_blocks = {heading(11, 1, "Title"), paragraph(12, "Body"), image(13)};
    for (auto& b : slide_blocks) blocks.push_back(std::move(b));
    auto editor = tsr_blocks::Editor::create(std::move(blocks));
    auto studio = tessarine::state::Studio::create(Props{}).value();
    document = app.world().spawn(doc::EditorDocument{std::move(editor)});
    app.world().insert(document, std::move(studio));
    // The editor was moved into the world, so rederive and select_slide must work on that one; the
    // local variable has given it up.
    auto& ed = app.world().get_mut<doc::EditorDocument>(document)->get().editor;
    studio_mut().rederive(ed);
    (void)studio_mut().select_slide(ed, 1);
    // Nothing selected: the subject is the lowest-ranked item.
    studio_mut().select(std::span<const std::uint64_t>{});
    (void)doc::activate_document(app.world(), document);
    app.add_plugins(ql::LayoutPlugin{});
    root = app.world().spawn(ui::Node{});
    button = ql::mount(app.world(), root);
    step();
  }

  // The button's layout is set by hand before the update: 83 x 28 around 263.5, 465 gives left 222
  // and bottom 479, the same button as in the geometry cases. The clock and the time strategy get
  // the same d, so timing depends on the steps taken and not on real time.
  void step(milliseconds d = milliseconds(16)) {
    ui_test::lay_out(world(), button, {83, 28}, {263.5F, 465});
    clock->advance(d);
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(d));
    app.update();
  }
  void settle() {
    // One frame may not be enough, since a message read in one can lead to nodes built in the
    // next.
    for (int i = 0; i < 4; ++i) step();
  }
  void key(window::KeyCode code) {
    // Press and release get a frame each, so two calls with the same key count as two presses.
    for (const auto state : {window::ButtonState::Pressed, window::ButtonState::Released}) {
      window::KeyboardInput k;
      k.key_code = code;
      k.state = state;
      k.window = primary;
      world().write_message(k);
      step();
    }
    step();
  }
  void toggle() {
    world().write_message(ql::ToggleGallery{});
    settle();
  }
  void send(ql::Action action) {
    // Takes the context at the moment of sending, so the message is current. A test for a stale
    // message writes the Edit itself. There must be a current slide, or the dereference has
    // nothing to read.
    world().write_message(ql::Edit{*ql::Context::current(studio()), std::move(action)});
    settle();
  }
  ecs::World& world() { return app.world(); }
  tessarine::state::Studio& studio_mut() { return world().get_mut<tessarine::state::Studio>(document)->get(); }
  const tessarine::state::Studio& studio() { return *world().get<tessarine::state::Studio>(document); }
  tsr_blocks::Editor& editor() { return world().get_mut<doc::EditorDocument>(document)->get().editor; }
  const ql::Gallery& gallery() { return *world().get_resource<ql::Gallery>(); }
  const ql::LayoutPreview& preview() { return *world().get_resource<ql::LayoutPreview>(); }
  template <class M>
  std::vector<ecs::Entity> marked() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().template query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
    return out;
  }
  // Reads the width from the backdrop's first child, the panel. nullopt means closed, more than
  // one backdrop, or an empty one, so a comparison with a number fails in those cases.
  std::optional<float> panel_width() {
    const auto backdrops = marked<ql::GalleryBackdrop>();
    if (backdrops.size() != 1 || world().children(backdrops.front()).empty()) return std::nullopt;
    const auto* n = world().get<ui::Node>(world().children(backdrops.front()).front());
    return n ? std::optional(n->width.value) : std::nullopt;
  }
  // Reads the document's own properties, not the preview's scratch copy, so it stays empty while a
  // layout is only previewed.
  std::optional<PropValue> column(std::uint64_t id) { return studio()->props.get(Target::element(id), "column"); }

  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock;
  ecs::Entity primary, document, root, button;
};

TEST(QuickLayoutGallery, TheButtonOpensTheCardsAndKeysStepPreviewAndApply) {
  GalleryWorld t;
  EXPECT_EQ(t.world().get<tsr_design::tooltip::Tooltip>(t.button)->label, "Quick layouts");
  EXPECT_FALSE(t.world().get<tsr_design::tokens::Disabled>(t.button)->value);
  t.toggle();
  ASSERT_TRUE(t.gallery().context);
  EXPECT_EQ(labels(t.gallery().choices),
            (std::vector<std::string>{"Image left", "Image right", "Title above", "Wide Image", "Two-column body"}));
  EXPECT_TRUE(t.world().get<tsr_design::tokens::Selected>(t.button)->value);
  EXPECT_EQ(t.marked<ql::Card>().size(), 5U);
  EXPECT_EQ(t.panel_width(), 444.0F);
  // The gallery holds a named popover while it is open and has to let it go on closing, which is
  // checked again after Enter.
  EXPECT_TRUE(t.world().get_resource<tsr_design::popover::PopoverState>()->held("slide-layout"));

  t.key(window::KeyCode::ArrowLeft);
  EXPECT_EQ(t.gallery().hovered, 4U) << "Left with nothing highlighted picks the last";
  t.key(window::KeyCode::Tab);
  EXPECT_EQ(t.gallery().hovered, 0U) << "Tab wraps to the first";
  t.key(window::KeyCode::ArrowLeft);
  EXPECT_EQ(t.gallery().hovered, 4U) << "Left wraps to the last";
  t.key(window::KeyCode::ArrowRight);
  EXPECT_EQ(t.gallery().hovered, 0U);
  for (ecs::Entity card : t.marked<ql::Card>())
    EXPECT_EQ(t.world().get<tsr_design::tokens::Selected>(card)->value, t.world().get<ql::Card>(card)->index == 0);
  const auto* shown = t.preview().props(t.studio());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->get(Target::element(13), "column"), PropValue::number(0)) << "the image previews left";
  EXPECT_FALSE(t.column(13)) << "the document is untouched";

  // Previews write to the scratch copy, so this revision still belongs to the untouched document
  // and a change after Enter proves the write.
  const auto revision = t.studio()->props.revision();
  t.key(window::KeyCode::Enter);
  EXPECT_FALSE(t.gallery().context) << "applying closes";
  EXPECT_FALSE(t.preview().shown);
  EXPECT_FALSE(t.world().get_resource<tsr_design::popover::PopoverState>()->held("slide-layout"));
  EXPECT_TRUE(t.marked<ql::GalleryBackdrop>().empty());
  EXPECT_NE(t.studio()->props.revision(), revision);
  EXPECT_TRUE(t.studio()->props_edited_at);
  EXPECT_EQ(t.column(13), PropValue::number(0));
  EXPECT_EQ(t.column(11), PropValue::number(1));
  (void)t.studio_mut()->props.undo();
  EXPECT_FALSE(t.column(13)) << "one undo restores the slide";
  EXPECT_FALSE(t.column(11));
  EXPECT_FALSE(t.studio()->props.get(Target::slide(10), "alignment"));
}

TEST(QuickLayoutGallery, HoverLeaveEscapeAndStaleMessages) {
  GalleryWorld t;
  t.key(window::KeyCode::Tab);
  EXPECT_FALSE(t.gallery().hovered) << "keys are read only while open";
  t.toggle();
  const auto context = *t.gallery().context;
  t.send(ql::actions::Hover{1});
  EXPECT_EQ(t.gallery().hovered, 1U);
  // The pointer can enter card 2 before the leave of card 1 arrives. A leave counts when it names
  // the highlighted card, so this order keeps 2.
  t.send(ql::actions::Hover{2});
  t.send(ql::actions::Leave{1});
  EXPECT_EQ(t.gallery().hovered, 2U) << "a late leave of another card is ignored";
  EXPECT_TRUE(t.preview().shown);
  t.send(ql::actions::Leave{2});
  EXPECT_FALSE(t.gallery().hovered);
  EXPECT_FALSE(t.preview().shown);
  t.key(window::KeyCode::Enter);
  EXPECT_TRUE(t.gallery().context) << "Enter with nothing highlighted does nothing";
  EXPECT_FALSE(t.column(11));

  // A message made for an older context is dropped.
  ql::Context old = context;
  // Being one property revision off is enough to make the context stale; otherwise this Close
  // would shut the gallery.
  old.props -= 1;
  t.world().write_message(ql::Edit{old, ql::actions::Close{}});
  t.settle();
  EXPECT_TRUE(t.gallery().context);

  t.key(window::KeyCode::Escape);
  EXPECT_FALSE(t.gallery().context);

  // Several toggles in one frame count once.
  t.world().write_message(ql::ToggleGallery{});
  t.world().write_message(ql::ToggleGallery{});
  t.settle();
  EXPECT_TRUE(t.gallery().context);
  t.toggle();
  EXPECT_FALSE(t.gallery().context);

  // Apply works while closed, as long as its context is current.
  t.send(ql::actions::Apply{{{11, Region::Above}, {12, Region::Left}, {13, Region::Right}}});
  EXPECT_EQ(t.column(13), PropValue::number(1));
}

TEST(QuickLayoutGallery, EditingSwitchingAndSelectingCloseTheGallery) {
  GalleryWorld t;
  t.toggle();
  t.send(ql::actions::Hover{0});
  ASSERT_TRUE(t.preview().shown);
  // Typing moves the text revision on.
  t.editor().insert_text("x");
  // rederive updates the revision the context holds as doc. Without this call the inserted text
  // would not reach the studio, and the gallery's context would still match.
  t.studio_mut().rederive(t.editor());
  t.settle();
  EXPECT_FALSE(t.gallery().context) << "typing closes";
  EXPECT_FALSE(t.preview().shown) << "and drops the preview";
  EXPECT_TRUE(t.marked<ql::GalleryBackdrop>().empty());

  t.toggle();
  ASSERT_TRUE(t.gallery().context);
  const std::uint64_t pick[] = {12};
  t.studio_mut().select(pick);
  t.settle();
  EXPECT_FALSE(t.gallery().context) << "another selection closes";
  t.toggle();
  EXPECT_EQ(labels(t.gallery().choices)[0], "Paragraph left") << "and the next opening offers for it";
}

TEST(QuickLayoutGallery, PanelWidthFollowsTheNumberOfChoicesAndOneItemDisablesTheButton) {
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    bool select_all;
    std::size_t choices;
    float width;
  };
  // Everything selected offers only the two-column body; a title and one
  // paragraph offer three; title, paragraph and image five.
  std::vector<Case> cases;
  cases.push_back({"one", {}, true, 1, 156});
  cases.push_back({"three", {heading(11, 1, "Title"), paragraph(12, "Body")}, false, 3, 444});
  cases.push_back({"five", {}, false, 5, 444});
  for (Case& c : cases) {
    GalleryWorld t(std::move(c.blocks));
    if (c.select_all) {
      const auto all = t.studio()->slide_elements();
      // Selected before opening, since a selection change closes an open gallery.
      t.studio_mut().select(all);
      t.settle();
    }
    t.toggle();
    EXPECT_EQ(t.gallery().choices.size(), c.choices) << c.name;
    EXPECT_EQ(t.panel_width(), c.width) << c.name;
  }
  GalleryWorld one({paragraph(11, "Alone")});
  EXPECT_TRUE(one.world().get<tsr_design::tokens::Disabled>(one.button)->value) << "one item offers nothing";
}

TEST(QuickLayoutGallery, SchematicBlocksFollowTheirKindsWithIcons) {
  GalleryWorld t;
  t.toggle();
  // The first card, "Image left": the title and the paragraph on the right,
  // the image on the left; no band above or below.
  ecs::Entity frame = ecs::Entity::null();
  // The query's order isn't tied to card order, so the first card's sample is found by its index.
  for (ecs::Entity e : t.marked<ql::Sample>())
    if (t.world().get<ql::Sample>(e)->index == 0) frame = e;
  ASSERT_FALSE(frame.is_null());
  EXPECT_EQ(t.world().get<ql::Sample>(frame)->plan, t.gallery().choices[0].plan);
  // Samples replace the schematic once drawn; build it again to look at it.
  const ecs::Entity probe = t.world().spawn(ui::Node{});
  // Builds a card under a bare node. From here down the tree is card, sample, bands, columns,
  // blocks, and the checks follow it level by level.
  const ecs::Entity card = ql::thumbnail(t.world(), probe, ql::items(t.studio()), t.gallery().choices[0],
                                         *t.gallery().context, 0);
  const ecs::Entity sample = t.world().children(card).front();
  const auto bands = std::vector<ecs::Entity>(t.world().children(sample).begin(), t.world().children(sample).end());
  // Empty bands are not built: with nothing above or below, the row of columns is the sample's one
  // child.
  ASSERT_EQ(bands.size(), 1U) << "only the two columns";
  const auto columns = std::vector<ecs::Entity>(t.world().children(bands[0]).begin(), t.world().children(bands[0]).end());
  ASSERT_EQ(columns.size(), 2U);
  const auto left = t.world().children(columns[0]);
  const auto right = t.world().children(columns[1]);
  ASSERT_EQ(left.size(), 1U);
  ASSERT_EQ(right.size(), 2U);
  const auto* image = t.world().get<ui::Node>(left[0]);
  EXPECT_TRUE(image->width == ui::Val::percent(100));
  EXPECT_EQ(image->flex_grow, 3);
  EXPECT_EQ(t.world().get<tsr_design::tokens::Bg>(left[0])->tok, tsr_design::tokens::Tok(26));
  // The image block carries its kind's icon, 10 px in token 14; text blocks none.
  const auto marks = t.world().children(left[0]);
  ASSERT_EQ(marks.size(), 1U) << "the image's kind icon";
  EXPECT_TRUE(t.world().get<ui::Node>(marks[0])->width == ui::Val::px(10));
  EXPECT_TRUE(t.world().get<ui::Node>(marks[0])->height == ui::Val::px(10));
  bool inked = false;
  // Walks the icon's nodes depth first. An icon may be drawn with fills or borders, so both are
  // checked, and inked makes sure the walk found at least one and did not pass on an empty icon.
  std::vector<ecs::Entity> pending(t.world().children(marks[0]).begin(), t.world().children(marks[0]).end());
  while (!pending.empty()) {
    const ecs::Entity piece = pending.back();
    pending.pop_back();
    if (const auto* bg = t.world().get<tsr_design::tokens::Bg>(piece)) {
      EXPECT_EQ(bg->tok, tsr_design::tokens::Tok(14));
      inked = true;
    }
    if (const auto* border = t.world().get<tsr_design::tokens::BorderTok>(piece)) {
      EXPECT_EQ(border->tok, tsr_design::tokens::Tok(14));
      inked = true;
    }
    for (ecs::Entity c : t.world().children(piece)) pending.push_back(c);
  }
  EXPECT_TRUE(inked) << "the icon draws in token 14";
  for (ecs::Entity text : right) {
    EXPECT_TRUE(t.world().get<ui::Node>(text)->width == ui::Val::percent(76));
    EXPECT_EQ(t.world().get<tsr_design::tokens::Bg>(text)->tok, tsr_design::tokens::Tok(16));
    EXPECT_TRUE(t.world().children(text).empty()) << "text blocks have no icon";
  }
  EXPECT_EQ(t.world().get<tsr_design::tooltip::Tooltip>(card)->label, "Image left");
}

TEST(QuickLayoutGallery, HoverKeepsThePanelAndAnotherPopoverClosesIt) {
  GalleryWorld t;
  t.toggle();
  // The entities are kept for comparison: a rebuilt panel would have a new backdrop entity even if
  // it looked the same.
  const auto before = t.marked<ql::GalleryBackdrop>();
  ASSERT_EQ(before.size(), 1U);
  t.send(ql::actions::Hover{2});
  EXPECT_EQ(t.marked<ql::GalleryBackdrop>(), before) << "a highlight alone rebuilds nothing";
  using tsr_design::popover::MenuItem;
  const std::vector<MenuItem> items = {MenuItem::new_(tsr_design::action::Action{}, "Cut", "Ctrl+X")};
  t.world().write_message(tsr_design::popover::OpenMenuAt{items, {600, 100}, std::nullopt});
  t.settle();
  ASSERT_TRUE(t.world().get_resource<tsr_design::popover::PopoverState>()->has_popover());
  EXPECT_FALSE(t.gallery().context) << "a menu opening closes the gallery";
  EXPECT_FALSE(t.preview().shown);
  EXPECT_TRUE(t.marked<ql::GalleryBackdrop>().empty());
}

TEST(QuickLayoutRegions, CustomPickPlaceApplyAndCancel) {
  GalleryWorld t;
  t.toggle();
  const auto before = t.studio()->props.revision();
  t.send(ql::actions::Custom{});
  ASSERT_TRUE(t.gallery().draft);
  // The first choice is Image left, so the draft starts as 11 right, 12 right, 13 left, in item
  // order. That order stays, which is why [1] below is the paragraph and [2] the image.
  EXPECT_EQ(*t.gallery().draft, t.gallery().choices.front().plan);
  EXPECT_TRUE(t.preview().shown) << "the draft shows at once";
  std::vector<std::uint64_t> blocks;
  for (ecs::Entity b : t.marked<ql::custom::Block>()) blocks.push_back(t.world().get<ql::custom::Block>(b)->id);
  std::ranges::sort(blocks);
  EXPECT_EQ(blocks, (std::vector<std::uint64_t>{11, 12, 13}));
  EXPECT_TRUE(t.marked<ql::Card>().empty()) << "the region editor replaces the cards";

  t.key(window::KeyCode::Tab);
  EXPECT_FALSE(t.gallery().hovered) << "keys do not step while drafting";
  t.send(ql::actions::Pick{12});
  EXPECT_EQ(t.gallery().picked, 12U);
  for (ecs::Entity b : t.marked<ql::custom::Block>())
    EXPECT_EQ(t.world().get<tsr_design::tokens::Selected>(b)->value, t.world().get<ql::custom::Block>(b)->id == 12);
  t.send(ql::actions::Place{99, Region::Below});
  EXPECT_EQ(t.gallery().picked, 12U) << "an id outside the draft changes nothing";
  t.send(ql::actions::Place{12, Region::Below});
  EXPECT_FALSE(t.gallery().picked);
  EXPECT_EQ((*t.gallery().draft)[1], (std::pair<std::uint64_t, Region>{12, Region::Below}));
  // Placing redoes the preview as well: Below is -2 in the scratch copy, while the document is
  // still unchanged.
  EXPECT_EQ(t.preview().props(t.studio())->get(Target::element(12), "column"), PropValue::number(-2));

  // Drops: only a block (or a node inside one) counts; the box's region wins.
  const auto block_of = [&](std::uint64_t id) {
    // Looks the block up anew on each call, because a successful change rebuilds the editor and
    // older entities no longer stand for its blocks.
    for (ecs::Entity b : t.marked<ql::custom::Block>())
      if (t.world().get<ql::custom::Block>(b)->id == id) return b;
    return ecs::Entity::null();
  };
  const auto drop = [&](ecs::Entity onto, ecs::Entity dragged) {
    ui::Pointer<ui::DragDrop> event;
    event.hit = onto;
    event.event.dropped = dragged;
    t.world().trigger_targets(event, onto);
    t.settle();
  };
  // A block's parent is its region's box. 11 is still on the right, so this gives the right
  // column's box.
  const ecs::Entity right_box = t.world().get<ecs::ChildOf>(block_of(11))->parent;
  drop(right_box, t.world().spawn(ui::Node{}));
  EXPECT_EQ((*t.gallery().draft)[2].second, Region::Left) << "a drop of anything else changes nothing";
  const ecs::Entity image_block = block_of(13);
  ASSERT_FALSE(image_block.is_null());
  const ecs::Entity inner = t.world().spawn(ui::Node{});
  // The dropped node is a child of the block, so the handler has to go up through the parents to
  // find the block with id 13.
  t.world().set_parent(inner, image_block);
  drop(right_box, inner);
  EXPECT_EQ((*t.gallery().draft)[2].second, Region::Right) << "the image's block dropped on the right column";

  // A second pick replaces the first and moves nothing; a drop on the
  // block's own box still places it: the pick ends, the preview is redone.
  const auto draft_before = *t.gallery().draft;
  t.send(ql::actions::Pick{11});
  t.send(ql::actions::Pick{13});
  EXPECT_EQ(t.gallery().picked, 13U);
  EXPECT_EQ(*t.gallery().draft, draft_before);
  // Read after the two picks, so the one step counted below comes from the drop alone. The draft
  // stays 11 right, 12 below, 13 right.
  const auto version = t.studio()->preview_version;
  const ecs::Entity title_block = block_of(11);  // the editor was built again
  drop(t.world().get<ecs::ChildOf>(title_block)->parent, title_block);
  EXPECT_FALSE(t.gallery().picked);
  EXPECT_EQ(*t.gallery().draft, draft_before);
  EXPECT_EQ(t.studio()->preview_version, version + 1);

  // Cancel: closes and leaves the document untouched.
  t.send(ql::actions::Close{});
  EXPECT_FALSE(t.gallery().context);
  EXPECT_FALSE(t.gallery().draft);
  EXPECT_FALSE(t.preview().shown);
  EXPECT_EQ(t.studio()->props.revision(), before);

  // Apply layout writes the draft.
  t.toggle();
  t.send(ql::actions::Custom{});
  t.send(ql::actions::Place{13, Region::Above});
  // Copied out of the gallery because an Apply message carries the plan itself.
  const auto draft = *t.gallery().draft;
  t.send(ql::actions::Apply{draft});
  EXPECT_FALSE(t.gallery().context);
  EXPECT_EQ(t.column(13), PropValue::number(-1));
}

}  // namespace
