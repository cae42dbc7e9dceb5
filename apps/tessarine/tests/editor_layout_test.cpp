// The editor's rules over laid-out row text: range rectangles, the code
// gutter's nodes, caret steps, the line search, centring the caret and the
// pointer hit test. Text is laid out by the UI layer without a window.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tessarine/editor/render.hpp"
#include "tsr_design/fonts.hpp"
#include "ui/ui.hpp"
#include "window/window.hpp"

namespace {

namespace render = tessarine::editor::render;

// A windowless app whose text nodes the UI layer lays out.
class LaidOut {
 public:
  explicit LaidOut(float scale = 1) {
    window::Window desc;
    desc.resolution = window::WindowResolution::logical(800, 600);
    desc.resolution.set_scale_factor_override(scale);
    window::WindowPlugin wp;
    wp.primary_window = desc;
    app.add_plugins(wp);
    app.add_plugins(ui::UiPlugin{});
    tsr_design::tokens::load_fonts(app.world());
    app.world().spawn(window::Camera{});
  }
  // A mono text node, `width` logical px wide when given (wrapping there).
  ecs::Entity text(std::string s, std::optional<float> width = std::nullopt) {
    ui::Node n;
    if (width) n.width = ui::Val::px(*width);
    const ecs::Entity e = app.world().spawn(n);
    app.world().insert(e, ui::Text{std::move(s)});
    app.world().insert(e, tsr_design::tokens::font_mono(13));
    app.world().insert(e, ui::TextLayout{});
    return e;
  }
  const ui::TextLayoutInfo& info(ecs::Entity e) { return *app.world().get<ui::TextLayoutInfo>(e); }
  void update() { app.update(); }
  ecs::App app;
};

constexpr const char* kSevenLines = "one\ntwo\nthree\nfour\nfive\nsix\nseven";

TEST(EditorLayout, AnEmptyRangeIsACaretOnePixelWide) {
  for (const float scale : {1.0f, 2.0f}) {
    LaidOut ui(scale);
    const ecs::Entity e = ui.text(kSevenLines);
    ui.update();
    const auto& info = ui.info(e);
    ASSERT_EQ(info.lines.size(), 7u) << "scale " << scale;
    const ui::Vec2 origin{10, 20};
    const auto caret = render::range_rects(info, origin, 5, 5);
    ASSERT_EQ(caret.size(), 1u) << "scale " << scale;
    EXPECT_FLOAT_EQ(caret[0].x1 - caret[0].x0, 1) << "scale " << scale;
    // The caret of "two" after its first letter, on the second line.
    const float s = info.scale_factor;
    const ui::Rect at = info.caret(5);
    EXPECT_FLOAT_EQ(caret[0].x0, origin.x + at.min.x / s) << "scale " << scale;
    EXPECT_FLOAT_EQ(caret[0].y0, origin.y + info.lines[1].top / s) << "scale " << scale;
    EXPECT_FLOAT_EQ(caret[0].y1, origin.y + info.lines[1].bottom / s) << "scale " << scale;
    EXPECT_GT(caret[0].x0, origin.x) << "scale " << scale;
    // Past the end is clamped to it.
    const auto end = render::range_rects(info, origin, 999, 999);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NEAR(end[0].y1, origin.y + info.lines[6].bottom / s, 0.01f);
  }
}

TEST(EditorLayout, ARangeGivesABoxPerLineInLogicalPixels) {
  LaidOut ui(2);
  const ecs::Entity e = ui.text(kSevenLines);
  ui.update();
  const auto& info = ui.info(e);
  const auto all = render::range_rects(info, {0, 0}, 0, std::string(kSevenLines).size());
  ASSERT_EQ(all.size(), 7u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_NEAR(all[i].y0, info.lines[i].top / 2, 0.01f) << "line " << i;
    EXPECT_LT(all[i].x0, all[i].x1) << "line " << i;
    if (i > 0) {
      EXPECT_GE(all[i].y0, all[i - 1].y1 - 0.01f) << "line " << i;
    }
  }
  // "three" is wider than "two".
  EXPECT_GT(all[2].x1 - all[2].x0, all[1].x1 - all[1].x0);
}

TEST(EditorLayout, ALaterRangeOfSevenLinesDimsFiveAndItsNodesFollowTheDecor) {
  LaidOut ui;
  const ecs::Entity e = ui.text(kSevenLines);
  ui.update();
  const auto& info = ui.info(e);
  const auto rects = [&](std::size_t a, std::size_t b) { return render::range_rects(info, {40, 0}, a, b); };
  const std::size_t n = std::string(kSevenLines).size();
  render::GutterDecor decor;
  decor.stages.push_back({{0, n}, tsr_model::walkthrough::LineStage::Later});
  const ui::Color background = ui::Color::srgba(0.1f, 0.1f, 0.1f, 1);
  const auto later = render::code_gutter(decor, 40, rects, background, ui::Color::white());
  ASSERT_EQ(later.size(), 5u) << "seven lines, five dimmed";
  for (std::size_t k = 0; k < later.size(); ++k) {
    EXPECT_EQ(later[k].key, render::kGutterKeys + 1 + k);
    EXPECT_FLOAT_EQ(later[k].color.a, 0.68f);
  }

  ecs::World& w = ui.app.world();
  render::QuadMap quads;
  const ecs::Entity owner = w.spawn();
  render::place_gutter(w, quads, owner, later);
  std::size_t nodes = 0;
  for (auto [q, node] : w.query<ecs::Entity, const ui::Node, ecs::With<render::DecorationQuad>>()) {
    (void)q;
    EXPECT_EQ(node.position_type, ui::PositionType::Absolute);
    ++nodes;
  }
  EXPECT_EQ(nodes, 5u);
  const ecs::Entity first = quads.at({owner, render::kGutterKeys + 1});
  EXPECT_EQ(w.get<ui::Node>(first)->left, ui::Val::px(later[0].rect.x0));
  EXPECT_EQ(w.get<ui::Node>(first)->top, ui::Val::px(later[0].rect.y0));
  EXPECT_EQ(w.get<ui::BackgroundColor>(first)->color, later[0].color);

  // The same decor again reuses its nodes and writes nothing.
  ui.update();
  const ecs::Tick written = w.component_ticks<ui::Node>(first)->changed;
  render::place_gutter(w, quads, owner, later);
  EXPECT_EQ(quads.at({owner, render::kGutterKeys + 1}), first);
  EXPECT_EQ(w.component_ticks<ui::Node>(first)->changed, written) << "an unchanged quad is not written";

  // Shown as new: one bar, the dimming nodes are gone.
  decor.stages[0].second = tsr_model::walkthrough::LineStage::New;
  const auto fresh = render::code_gutter(decor, 40, rects, background, ui::Color::white());
  ASSERT_EQ(fresh.size(), 1u);
  render::place_gutter(w, quads, owner, fresh);
  EXPECT_FALSE(w.is_alive(first));
  EXPECT_EQ(quads.size(), 1u);
  const ecs::Entity bar = quads.at({owner, render::kGutterKeys});
  EXPECT_EQ(w.get<ui::Node>(bar)->width, ui::Val::px(3));
  EXPECT_EQ(w.get<ui::BorderRadius>(bar)->top_left, ui::Val::px(1.5f));
}

TEST(EditorLayout, AQuadIsAtLeastTwoPixelsWide) {
  ecs::World w;
  render::QuadMap quads;
  const ecs::Entity owner = w.spawn();
  const ecs::Entity q = render::quad(w, quads, owner, 7, {10, 10, 11, 30}, ui::Color::white(), 0);
  EXPECT_EQ(w.get<ui::Node>(q)->width, ui::Val::px(2));
  EXPECT_EQ(w.get<ui::Node>(q)->height, ui::Val::px(20));
  // A despawned node is spawned anew.
  w.despawn(q);
  const ecs::Entity again = render::quad(w, quads, owner, 7, {10, 10, 20, 30}, ui::Color::white(), 0);
  EXPECT_NE(again, q);
  EXPECT_EQ(w.get<ui::Node>(again)->width, ui::Val::px(10));
}

}  // namespace
