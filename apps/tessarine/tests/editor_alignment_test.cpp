// The editor column lined up with the slide navigator: the band, the gaps
// and sections, the anchor rules and the list's looks as tables; then the
// demo deck in a world with the shell, the navigator and the editor, where
// nodes get their computed sizes by hand (nothing is laid out).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui_base.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/editor/alignment.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/shell.hpp"
#include "tessarine/navigator/list.hpp"
#include "tessarine/navigator/panel.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/heights.hpp"
#include "tsr_editor_ui/style.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace align = tessarine::editor::alignment;
namespace doc = tsr_document_session::document;
namespace nav = tessarine::navigator;
using tsr_editor_ui::heights::Heights;

// ---- Pure rules

TEST(EditorAlignmentRules, TheBandIsTheHostClippedToTheNavigatorBody) {
  struct Case {
    const char* name;
    ui::Rect host, body;
    std::optional<std::pair<float, float>> want;
  };
  const Case cases[] = {
      {"host inside the body",
       {{200, 100}, {700, 400}},
       {{0, 40}, {176, 760}},
       std::pair{100.0f, 400.0f}},
      {"host taller than the body",
       {{200, 0}, {700, 800}},
       {{0, 40}, {176, 760}},
       std::pair{40.0f, 760.0f}},
      {"exactly one pixel",
       {{200, 100}, {700, 101}},
       {{0, 40}, {176, 760}},
       std::pair{100.0f, 101.0f}},
      {"under a pixel", {{200, 100}, {700, 100.5f}}, {{0, 40}, {176, 760}}, std::nullopt},
      {"host below the body", {{200, 770}, {700, 900}}, {{0, 40}, {176, 760}}, std::nullopt},
      {"a body under a pixel wide", {{200, 100}, {700, 400}}, {{0, 40}, {0.5f, 760}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(align::band(c.host, c.body), c.want) << c.name;
}

TEST(EditorAlignmentRules, EverySlideGetsAtLeastOnePitchAndStartsLevelWithItsThumbnail) {
  // Blocks: 0 leading separator (hidden, 0 high), 1 text 40, 2 separator 30,
  // 3 text 200, 4 separator 30, 5 text 20.
  struct Case {
    const char* name;
    std::vector<float> heights;
    std::vector<std::size_t> separators;
    std::vector<align::Section> want;
  };
  const float pitch = 100;
  const Case cases[] = {
      {"short, tall and short slides",
       {0, 40, 30, 200, 30, 20},
       {2, 4},
       // Slide 1 ends 28 below the top of block 2, after a gap of 32: 100.
       // Slide 2 ends 28 below block 4's top (72 + 30 + 200 = 302): 330,
       // taller than a pitch, so no gap. Slide 3 ends at the bottom, 352,
       // 22 past 330: a gap of 78 at the end.
       {{0, 100}, {100, 330}, {330, 430}}},
      {"one slide", {0, 40}, {}, {{0, 100}}},
      {"a slide that starts at the very top takes the top padding too",
       // Block 0 at the top: a header of 28 + 12 and a leading gap of 60;
       // the last slide (110 past 0 with the gap, 10 past 100) gets 90.
       {0, 0, 30, 20},
       {0},
       {{0, 100}, {100, 200}}},
  };
  for (const Case& c : cases) {
    Heights h(c.heights);
    const auto sections = align::line_up(h, c.separators, pitch, 12);
    EXPECT_EQ(sections, c.want) << c.name;
    ASSERT_FALSE(sections.empty()) << c.name;
    EXPECT_FLOAT_EQ(h.total(), sections.back().bottom) << c.name;
    for (const auto& s : sections) EXPECT_GE(s.bottom - s.top, pitch) << c.name;
    // Without a pitch every gap goes and no sections are made.
    EXPECT_TRUE(align::line_up(h, c.separators, std::nullopt, 12).empty()) << c.name;
    float plain = 0;
    for (float v : c.heights) plain += v;
    EXPECT_FLOAT_EQ(h.total(), plain) << c.name;
    EXPECT_TRUE(h.gaps().empty()) << c.name;
    EXPECT_FLOAT_EQ(h.lead(), 0) << c.name;
  }
}

TEST(EditorAlignmentRules, AnchorsAreTakenOnTransitionsRebuildsAndRequests) {
  const std::vector<float> values{10, 20, 30, 40};
  const Heights h(values);
  const std::vector<std::uint64_t> ids{7, 8, 9, 10};
  const align::Anchor asked{9, 30};
  struct Case {
    const char* name;
    bool aligned, was, rebuild, pitch;
    bool request;
    bool recompute;
    std::optional<align::Anchor> anchor;
  };
  // The block at scroll 35 is block 2 (id 9, top 30).
  const Case cases[] = {
      {"free and staying free", false, false, true, false, false, false, std::nullopt},
      {"alignment ends", false, true, false, false, false, true, align::Anchor{9, 30}},
      {"alignment ends with a request", false, true, false, false, true, true, asked},
      {"alignment starts", true, false, false, false, false, true, align::Anchor{9, 30}},
      {"aligned and rebuilt", true, true, true, false, false, true, align::Anchor{9, 30}},
      {"aligned, the pitch changed", true, true, false, true, false, true, align::Anchor{9, 30}},
      {"aligned with a request", true, true, false, false, true, true, asked},
      {"aligned and nothing changed", true, true, false, false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto p = align::plan(c.aligned, c.was, c.rebuild, c.pitch,
                               c.request ? std::optional(asked) : std::nullopt, h, ids, 35);
    EXPECT_EQ(p.recompute, c.recompute) << c.name;
    EXPECT_EQ(p.anchor, c.anchor) << c.name;
  }
  EXPECT_FALSE(align::anchor_at(h, std::vector<std::uint64_t>{7, 8}, 35))
      << "an index past the ids";
}

TEST(EditorAlignmentRules, TheAnchoredBlockKeepsItsPlaceUnderTheTopEdge) {
  const std::vector<float> values{10, 20, 30, 40};
  Heights h(values);
  const std::vector<std::uint64_t> ids{7, 8, 9, 10};
  h.add_gap(1, 50);  // block 9 moved from 30 to 80
  const align::Anchor a{9, 30};
  EXPECT_FLOAT_EQ(align::apply_anchor(35, a, h, ids), 85);
  EXPECT_FLOAT_EQ(align::apply_anchor(30, a, h, ids), 80) << "at the anchor's old top";
  EXPECT_FLOAT_EQ(align::apply_anchor(20, a, h, ids), 20) << "above the anchor stays";
  EXPECT_FLOAT_EQ(align::apply_anchor(0, align::Anchor{7, 0}, h, ids), 0)
      << "at the very top stays";
  EXPECT_FLOAT_EQ(align::apply_anchor(35, align::Anchor{99, 30}, h, ids), 35)
      << "a block that is gone";
}

TEST(EditorAlignmentRules, TheListLooksAlignedOrFree) {
  using ui::Val;
  align::AlignedArea area;
  area.inset_top = 60;
  area.inset_bottom = 360;
  const auto aligned = align::list_look(&area);
  EXPECT_EQ(aligned.margin, (ui::UiRect{Val::zero(), Val::zero(), Val::px(60), Val::px(360)}));
  EXPECT_EQ(aligned.padding, (ui::UiRect{Val::px(8), Val::px(12), Val::zero(), Val::zero()}));
  EXPECT_EQ(aligned.row_gap, Val::zero());
  EXPECT_EQ(aligned.thumb_padding_top, Val::px(8));
  const auto free = align::list_look(nullptr);
  EXPECT_EQ(free.margin, ui::UiRect::all(Val::zero()));
  EXPECT_EQ(free.padding, (ui::UiRect{Val::px(8), Val::px(12), Val::px(12), Val::px(16)}));
  EXPECT_EQ(free.row_gap, Val::px(16));
  EXPECT_EQ(free.thumb_padding_top, Val::zero());
  const std::vector<align::Section> sections{{0, 100}, {100, 358}};
  EXPECT_EQ(align::thumb_height(true, 1, sections), Val::px(258));
  EXPECT_EQ(align::thumb_height(true, 2, sections), Val::auto_()) << "a slide without a section";
  EXPECT_EQ(align::thumb_height(false, 0, sections), Val::auto_());
}

// ---- The demo deck in a world

class AlignWorld {
 public:
  AlignWorld() {
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    ui_base::add_ui(app);
    (void)ui_base::spawn_primary(app, 1600);
    app.world().insert_resource(tessarine::engine::Engine{});
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
    document = app.world().spawn(doc::EditorDocument{std::move(editor)});
    app.world().insert(document, std::move(studio));
    app.world().get_mut<tessarine::state::Studio>(document)->get().rederive(
        app.world().get<doc::EditorDocument>(document)->editor);
    (void)doc::activate_document(app.world(), document);
    app.add_plugins(tessarine::layout::ShellPlugin{});
    app.add_plugins(tessarine::stage::StagePlugin{});
    app.add_plugins(tessarine::actions::CommandPlugin{});
    app.add_plugins(nav::NavigatorPlugin{});
    app.add_plugins(tessarine::editor::BlockEditorPlugin{});
    step();
    // The editor area at (400, 100) 500 × 300; the navigator body from 40
    // to 760, 176 wide.
    lay_out(single<tessarine::layout::EditorArea>(), 500, 300, 650, 250);
    lay_out(single<nav::panel::NavigatorBody>(), 176, 720, 88, 400);
    chrome().preview = false;
    step();
    step();
  }

  void step(std::chrono::milliseconds d = std::chrono::milliseconds(16)) {
    clock->advance(d);
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(d));
    app.update();
  }
  ecs::World& world() { return app.world(); }
  tessarine::layout::Chrome& chrome() {
    return world().resource_mut<tessarine::layout::Chrome>()->get();
  }
  template <class M>
  ecs::Entity single() {
    std::vector<ecs::Entity> all;
    for (ecs::Entity e : world().template query<ecs::Entity, ecs::With<M>>()) all.push_back(e);
    EXPECT_EQ(all.size(), 1U);
    return all.empty() ? ecs::Entity::null() : all.front();
  }
  void lay_out(ecs::Entity e, float w, float h, float cx, float cy) {
    ui::ComputedNode c;
    c.size = {w, h};
    c.inverse_scale_factor = 1;
    world().insert(e, c);
    ui::UiGlobalTransform t;
    t.affine = ui::Affine2::from_translation({cx, cy});
    world().insert(e, t);
  }
  ecs::Entity view() { return single<tessarine::editor::View>(); }
  tessarine::editor::View& state() {
    return world().get_mut<tessarine::editor::View>(view())->get();
  }
  const align::ViewAlignment& lined() { return *world().get<align::ViewAlignment>(view()); }
  ecs::Entity list() { return single<tessarine::layout::NavigatorList>(); }
  float list_scroll() { return world().get<ui::ScrollPosition>(list())->offset.y; }
  void scroll_list(float y) {
    world().insert(list(), ui::ScrollPosition{{0, y}});
    step();
  }
  // A deck of `slides` slides of one short paragraph each, installed as a
  // new document text.
  void use_short_slides(std::size_t slides) {
    std::vector<tsr_blocks::Block> blocks;
    std::uint64_t id = 500;
    for (std::size_t i = 0; i < slides; ++i) {
      if (i > 0) blocks.emplace_back(id++, tsr_blocks::BlockKind{}, "---");
      blocks.emplace_back(id++, tsr_blocks::BlockKind{}, "Slide " + std::to_string(i + 1));
    }
    auto& current = world().get_mut<doc::EditorDocument>(document)->get();
    auto next = tsr_blocks::Editor::create(std::move(blocks));
    (void)next.ensure_leading_separator();
    next.raise_revision(current.editor.revision() + 1);
    current.editor = std::move(next);
    world().get_mut<tessarine::state::Studio>(document)->get().rederive(current.editor);
    step();
    step();
  }
  // The thumbnails' node heights by slide index.
  std::vector<std::pair<std::size_t, ui::Node>> thumbs() {
    std::vector<std::pair<std::size_t, ui::Node>> out;
    for (ecs::Entity e : world().children(list()))
      if (const auto* t = world().get<nav::Thumb>(e))
        out.emplace_back(t->index, *world().get<ui::Node>(e));
    return out;
  }
  // The block at the top edge and how far it sits above it.
  std::pair<std::size_t, float> at_top() {
    const auto& v = state();
    const std::size_t i = v.heights.index_at(v.scroll);
    return {i, v.scroll - v.heights.top(i)};
  }

  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock;
  ecs::Entity document;
};

constexpr float kPitch = (176.0f - 50) * 1080 / 1920 + 18;

TEST(EditorAlignmentWorld, TheSwitchLinesEachThumbnailUpWithItsSlidesSection) {
  AlignWorld t;
  ASSERT_FALSE(t.lined().area) << "off by default";
  EXPECT_TRUE(t.state().heights.gaps().empty());
  t.chrome().navigator_aligned = true;
  t.step();
  const auto& lined = t.lined();
  ASSERT_TRUE(lined.area);
  EXPECT_FLOAT_EQ(lined.area->pitch, kPitch);
  EXPECT_FLOAT_EQ(lined.area->top, 100);
  EXPECT_FLOAT_EQ(lined.area->bottom, 400);
  EXPECT_FLOAT_EQ(lined.area->inset_top, 60);
  EXPECT_FLOAT_EQ(lined.area->inset_bottom, 360);
  // One section per slide, each at least a pitch, one after the other,
  // together as tall as the column.
  ASSERT_EQ(lined.sections.size(), 7U);
  EXPECT_FLOAT_EQ(lined.sections.front().top, 0);
  for (std::size_t i = 0; i < lined.sections.size(); ++i) {
    EXPECT_GE(lined.sections[i].bottom - lined.sections[i].top, kPitch - 0.01f) << i;
    if (i > 0) {
      EXPECT_FLOAT_EQ(lined.sections[i].top, lined.sections[i - 1].bottom) << i;
    }
  }
  EXPECT_FLOAT_EQ(lined.sections.back().bottom, t.state().heights.total());
  // Each slide's text begins 28 px (its header) above its section's end.
  const auto& v = t.state();
  for (std::size_t k = 0; k + 1 < lined.sections.size(); ++k)
    EXPECT_FLOAT_EQ(v.heights.top(v.separators[k]) + 28, lined.sections[k].bottom) << k;
  // Every thumbnail is as tall as its section, 8 px down inside it.
  const auto rows = t.thumbs();
  ASSERT_EQ(rows.size(), 7U);
  for (const auto& [index, node] : rows) {
    EXPECT_EQ(node.height, ui::Val::px(lined.sections[index].bottom - lined.sections[index].top))
        << index;
    EXPECT_EQ(node.padding.top, ui::Val::px(8)) << index;
  }
  // The list sits on the band with no gaps of its own.
  const auto& list = *t.world().get<ui::Node>(t.list());
  EXPECT_EQ(list.margin.top, ui::Val::px(60));
  EXPECT_EQ(list.margin.bottom, ui::Val::px(360));
  EXPECT_EQ(list.row_gap, ui::Val::zero());
  EXPECT_EQ(list.padding.top, ui::Val::zero());
  // The view stands on the band: its viewport is the band's height.
  EXPECT_FLOAT_EQ(t.state().viewport_height, 300);
}

TEST(EditorAlignmentWorld, ScrollingTheListScrollsTheEditorInTheSameFrame) {
  AlignWorld t;
  t.scroll_list(40);  // the list's own place before it follows
  t.chrome().navigator_aligned = true;
  t.step();
  EXPECT_FLOAT_EQ(t.list_scroll(), t.state().scroll) << "the list takes the editor's offset";
  const float before = t.state().scroll;
  ASSERT_GT(t.state().heights.total() - 300, before + 120) << "room to scroll";
  t.scroll_list(t.list_scroll() + 120);
  EXPECT_FLOAT_EQ(t.state().scroll, before + 120);
  EXPECT_FALSE(t.state().reveal_pending) << "the caret does not pull it back";
  EXPECT_FLOAT_EQ(t.list_scroll(), before + 120);
  EXPECT_FLOAT_EQ(t.world().get<align::NavigatorScroll>(t.list())->written, before + 120);
  // The next frame leaves both where they are.
  t.step();
  EXPECT_FLOAT_EQ(t.state().scroll, before + 120);
  // Switching off gives the list its own scroll, padding and gaps back.
  t.chrome().navigator_aligned = false;
  t.step();
  EXPECT_FALSE(t.lined().area);
  EXPECT_FLOAT_EQ(t.list_scroll(), 40);
  EXPECT_FALSE(t.world().get<align::NavigatorScroll>(t.list())->view);
  const auto& list = *t.world().get<ui::Node>(t.list());
  EXPECT_EQ(list.row_gap, ui::Val::px(16));
  EXPECT_EQ(list.padding.top, ui::Val::px(12));
  EXPECT_EQ(list.padding.bottom, ui::Val::px(16));
  EXPECT_EQ(list.margin, ui::UiRect::all(ui::Val::zero()));
  for (const auto& [index, node] : t.thumbs()) {
    EXPECT_EQ(node.height, ui::Val::auto_()) << index;
    EXPECT_EQ(node.padding.top, ui::Val::zero()) << index;
  }
  EXPECT_TRUE(t.state().heights.gaps().empty());
  EXPECT_FLOAT_EQ(t.state().heights.lead(), 0);
}

TEST(EditorAlignmentWorld, ShortSlidesGetOnePitchEachAndTheirThumbnailsToo) {
  AlignWorld t;
  t.use_short_slides(12);
  t.chrome().navigator_aligned = true;
  t.step();
  const auto& lined = t.lined();
  ASSERT_EQ(lined.sections.size(), 12U);
  for (const auto& s : lined.sections) EXPECT_NEAR(s.bottom - s.top, kPitch, 0.01f);
  EXPECT_FALSE(t.state().heights.gaps().empty() && t.state().heights.lead() == 0)
      << "gaps were put in";
  for (const auto& [index, node] : t.thumbs()) EXPECT_EQ(node.height, ui::Val::px(kPitch)) << index;
  EXPECT_NEAR(t.state().heights.total(), 12 * kPitch, 0.05f);
}

TEST(EditorAlignmentWorld, TheListFollowsTheEditorsOwnScrolling) {
  AlignWorld t;
  t.chrome().navigator_aligned = true;
  t.step();
  // As the editor's wheel would: the view's own offset moves.
  t.state().scroll = 210;
  t.state().reveal_pending = false;
  t.step();
  EXPECT_FLOAT_EQ(t.state().scroll, 210);
  EXPECT_FLOAT_EQ(t.list_scroll(), 210);
  const auto& follows = *t.world().get<align::NavigatorScroll>(t.list());
  EXPECT_EQ(follows.view, t.view());
  EXPECT_FLOAT_EQ(follows.written, 210);
  // Nothing moves the next frame: the list's offset is not read as a scroll.
  t.step();
  EXPECT_FLOAT_EQ(t.state().scroll, 210);
  EXPECT_FLOAT_EQ(t.lined().area->delta, 0);
}

TEST(EditorAlignmentWorld, SwitchingOffKeepsTheBlockAtTheTopEdgeInPlace) {
  AlignWorld t;
  t.use_short_slides(12);
  t.chrome().navigator_aligned = true;
  t.step();
  // Into the fourth slide, below gaps of the slides above.
  const float total = t.state().heights.total();
  t.scroll_list(std::min(t.lined().sections[3].top + 5, total - 300));
  const auto [block, above] = t.at_top();
  const float top_before = t.state().heights.top(block);
  ASSERT_GT(t.state().scroll, 0);

  t.chrome().navigator_aligned = false;
  t.step();
  const auto& v = t.state();
  EXPECT_LT(v.heights.top(block), top_before) << "the gaps above it went";
  EXPECT_FLOAT_EQ(v.scroll - v.heights.top(block), above);
}

TEST(EditorAlignmentWorld, NoAlignmentWhileTheNavigatorFiltersThePreviewShowsOrASheetIsOpen) {
  struct Case {
    const char* name;
    void (*set)(tessarine::layout::Chrome&);
  };
  const Case cases[] = {
      {"a search", nullptr},
      {"hidden skipped slides", [](tessarine::layout::Chrome& c) { c.hide_skipped = true; }},
      {"the preview", [](tessarine::layout::Chrome& c) { c.preview = true; }},
      {"the light table", [](tessarine::layout::Chrome& c) { c.light_table = true; }},
      {"the export sheet", [](tessarine::layout::Chrome& c) { c.export_sheet = true; }},
      {"no navigator", [](tessarine::layout::Chrome& c) { c.navigator = false; }},
  };
  for (const Case& c : cases) {
    AlignWorld t;
    t.chrome().navigator_aligned = true;
    if (c.set) {
      c.set(t.chrome());
    } else {
      // Typed into the search field, which the window's search follows.
      t.world().get_mut<ui::EditableText>(t.single<nav::panel::NavSearch>())->get().text = "Thank";
    }
    t.step();
    ASSERT_TRUE(c.set ||
                t.world().get_resource<tessarine::layout::Chrome>()->navigator_search == "Thank");
    EXPECT_FALSE(t.lined().area) << c.name;
    EXPECT_TRUE(t.lined().sections.empty()) << c.name;
    EXPECT_TRUE(t.state().heights.gaps().empty()) << c.name;
    const auto& list = *t.world().get<ui::Node>(t.list());
    EXPECT_EQ(list.row_gap, ui::Val::px(16)) << c.name;
    for (const auto& [index, node] : t.thumbs())
      EXPECT_EQ(node.height, ui::Val::auto_()) << c.name << index;
  }
}

TEST(EditorAlignmentWorld, AMeasuredHeightAboveTheTopEdgeLeavesTheVisibleTextStill) {
  AlignWorld t;
  t.use_short_slides(12);
  t.chrome().navigator_aligned = true;
  t.step();
  t.scroll_list(300);
  const auto [block, above] = t.at_top();
  ASSERT_GT(block, 2U);
  // Block 1 grew by 200 px as the layout measured it (more than its slide's
  // gap takes up); the anchor is asked
  // for as the measuring path does, and the next frame keeps the place.
  auto& v = t.state();
  auto& lined = t.world().get_mut<align::ViewAlignment>(t.view())->get();
  lined.anchor = align::anchor_at(v.heights, v.block_ids, v.scroll);
  const float top_before = v.heights.top(block);
  v.heights.set(1, v.heights.height(1) + 200);
  t.step();
  const auto& after = t.state();
  EXPECT_GT(after.heights.top(block), top_before + 50) << "the text below moved down";
  EXPECT_FLOAT_EQ(after.scroll - after.heights.top(block), above);
  EXPECT_FALSE(t.lined().anchor) << "the request is taken";
  EXPECT_FLOAT_EQ(t.list_scroll(), after.scroll) << "the list follows the anchored scroll";
}

}  // namespace
