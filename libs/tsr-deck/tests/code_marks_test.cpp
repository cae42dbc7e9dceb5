/*
 * Tests the marks drawn on code panels, from the grid router that leads arrows around the code up
 * to finished layers. Panel builds a small layout by hand, and its geo() turns one mark into a
 * Geo: primitives, a pin, handles and, where there is one, a label box. The router and the stroke,
 * label and highlight helpers are also called directly with plain numbers. The last tests follow
 * the pass over whole walkthroughs, where marks are taken in an order that lets arrows aim at
 * marks placed before them, and equal geometry in adjoining states is joined into spans. Expected
 * positions are written in multiples of the unit kU.
 */
#include "tsr_deck/code_marks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "deck_text/fonts.hpp"
#include "tsr_deck/runs.hpp"

namespace tsr_deck::layout::code {
namespace {

namespace wt = tsr_model::walkthrough;
using deck_model::Color;
using deck_model::PathEl;
using deck_model::Vec2;
using marks::Geo;
using marks::Prim;
using route::Port;
using route::Router;

// The layout unit in slide units. A row is 1.2 units high, so 48.
constexpr float kU = 40.0F;

// Path elements of a primitive, or a shared empty list if it is not a path, so that callers can
// check the size first. The reference points into the primitive, which must outlive it.
const std::vector<PathEl>& elements(const Prim& p) {
  static const std::vector<PathEl> none;
  const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&p.kind.value);
  if (!shape) return none;
  const auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&shape->shape.geometry.value);
  return path ? path->elements : none;
}

// The end point of an element, in slide units.
Vec2 end_of(const Prim& p, const PathEl& el) {
  // Path points are stored relative to the frame's corner, so the corner is added back. An element
  // without an end point, such as a close, gives the corner itself.
  Vec2 out{};
  std::visit(
      [&](const auto& e) {
        if constexpr (requires { e.p; }) out = e.p;
      },
      el.value);
  return {out.x + p.frame[0], out.y + p.frame[1]};
}

// The first primitive of that name, or null. The pointer is into the vector passed in, so callers
// keep the vector in a variable.
const Prim* named(const std::vector<Prim>& prims, std::string_view name) {
  for (const auto& p : prims)
    if (p.name == name) return &p;
  return nullptr;
}

std::string text_of(const Prim& p) {
  const auto* t = std::get_if<deck_model::LayerKind::Text>(&p.kind.value);
  return t ? t->text.text() : std::string{};
}

// A code panel laid out by hand: one row per line, 1.2u high, starting at
// the panel's top-left.
struct Panel {
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  Layout layout;
  std::vector<StateAt> states;
  // Holds pointers to layout and states of the same Panel, so changes a test makes to layout
  // later, such as another label size, are seen by geo().
  marks::MarkCx cx;
  wt::Walkthrough walk;

  explicit Panel(const std::vector<std::string>& lines, Rect panel = {300, 200, 1000, 400},
                 float gutter = 0.0F) {
    layout.unit = kU;
    layout.line_height = 1.2F;
    layout.gutter = gutter;
    layout.margin = 1.7F * kU;
    layout.ink = Color::hex(0x2266AA);
    layout.tint = Color::hex(0xFFCC00);
    layout.readable_ink = Color::hex(0xFFFFFF);
    layout.mark_metrics = {0.08F, 0.3F, 0.5F, 0.0F};
    layout.theme = syntax::code_theme("");
    deck_model::TextStyle code;
    code.family = "monospace";
    code.size = kU;
    layout.label_style = code;
    layout.label_style.size = 1.05F * kU;
    VersionRows version;
    StateAt state;
    // Byte offset of the row in the joined text. The newline counts as one: "let total = price *
    // count;" is 0 to 26, so the next row starts at 27.
    std::size_t start = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) version.text += '\n';
      version.text += lines[i];
      auto block = plain(lines[i], code, deck_model::TextAlign::Start);
      version.rows.push_back({block, 0, start, start + lines[i].size()});
      RowAt row;
      row.rect = {panel[0], panel[1] + static_cast<float>(i) * 1.2F * kU, panel[2], 1.2F * kU};
      row.start = start;
      row.end = start + lines[i].size();
      row.row = i;
      state.rows.push_back(row);
      start += lines[i].size() + 1;
    }
    // The versions are stored before the rows are measured below, because text_boxes is a method
    // of the layout.
    layout.versions = {version};
    layout.state_versions = {0};
    for (auto& row : state.rows) {
      // Measured in a state that holds this row alone, so that the first box returned is the row's
      // own.
      StateAt one;
      one.rows = {row};
      // An empty row yields no box and keeps its ink unset. Otherwise the ink is the box less 0.16
      // units, or 6.4, at either end.
      const auto boxes = layout.text_boxes(fonts, one, row.start, row.end);
      if (!boxes.empty())
        row.ink = std::pair{boxes.front()[0] + 0.16F * kU,
                            boxes.front()[0] + boxes.front()[2] - 0.16F * kU};
    }
    states = {state};
    cx.layout = &layout;
    cx.states = &states;
    cx.panel = panel;
    // One obstacle list per state, and there is a single state. An obstacle spans the row's ink
    // and the middle 80 percent of its height: 38.4 of 48, from 4.8 below the top, which leaves a
    // lane between rows.
    cx.obstacles.emplace_back();
    for (const auto& row : state.rows) {
      if (row.ink)
        cx.obstacles[0].push_back({row.ink->first, row.rect[1] + 0.1F * row.rect[3],
                                   row.ink->second - row.ink->first, 0.8F * row.rect[3]});
    }
    // The same text as in the version, so anchor offsets and row offsets agree.
    walk.text = version.text;
  }
  // A copy's cx would still point to the layout and states of the Panel it was copied from.
  Panel(const Panel&) = delete;

  // Anchors the first occurrence of the needle. "total" is the one on the first line, while
  // "total;" is the one on the second, as the first is followed by a space.
  wt::Anchor anchor(std::string_view needle, wt::AnchorKind kind = wt::AnchorKind::Text) const {
    const auto at = walk.text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    return wt::Anchor::make(std::nullopt, walk.text, at, at + needle.size(), kind);
  }
  const RowAt& row(std::size_t i) const { return states[0].rows[i]; }
  // Geometry of the mark in state 0; empty when there is nothing to draw. placed holds boxes
  // already taken, attach the boxes of marks that an arrow may aim at, by id, and badge the number
  // shown in a badge without a text.
  std::optional<Geo> geo(const wt::Mark& mark, const std::vector<Rect>& placed = {},
                         const std::map<std::uint64_t, Rect>& attach = {}, std::size_t badge = 0) {
    auto resolver = walk.resolver();
    return cx.geometry(mark, 0, badge, resolver, fonts, placed, attach);
  }
};

// The fixed id 40 matters: it is part of the layer names checked further down, and it seeds the
// wobble of sketched strokes. Tests that need several marks overwrite it.
wt::Mark mark(wt::MarkKind kind, std::optional<wt::Anchor> at, std::string text = {},
              std::string style = {}) {
  wt::Mark m;
  m.kind = kind;
  m.at = std::move(at);
  m.text = std::move(text);
  m.style = std::move(style);
  m.id = 40;
  return m;
}

// ---------------------------------------------------------------- router

TEST(CodeRouter, GridSizeAndEmptyPortLists) {
  const std::vector<Rect> none;
  // Half a unit of width is less than one cell, yet the grid keeps one column and one row.
  const Router tiny({10, 10, 0.5F, 0.5F}, none, 1.0F);
  EXPECT_EQ(tiny.cell, 2.0F) << "a requested cell of 1 becomes 2";
  EXPECT_EQ(tiny.cols, 1);
  EXPECT_EQ(tiny.rows, 1);
  // 5000 units in cells of 2 would be 2500 a side; the count stops at 600, which bounds the
  // search.
  const Router huge({0, 0, 5000, 5000}, none, 2.0F);
  EXPECT_EQ(huge.cols, 600);
  EXPECT_EQ(huge.rows, 600);

  const Router r({0, 0, 100, 100}, none, 4.0F);
  const std::vector<Port> one{{{10, 10}, {1, 0}, 0}};
  const std::vector<Port> empty;
  for (const auto& [name, s, t] :
       {std::tuple{"no sources", empty, one}, std::tuple{"no targets", one, empty}}) {
    EXPECT_FALSE(r.route(s, t).has_value()) << name;
    // A count of zero shows that the router returns before it starts to search.
    EXPECT_EQ(r.stats().taken, 0U) << name << ": nothing searched";
  }
}

TEST(CodeRouter, BlockedCellsAndNearFlags) {
  // The wall covers 10.5 to 11.5 both ways, which lies inside cell (5, 5), spanning 10 to 12.
  const std::vector<Rect> wall{{10.5F, 10.5F, 1.0F, 1.0F}};
  const Router r({0, 0, 20, 20}, wall, 2.0F);
  EXPECT_TRUE(r.blocked(5, 5));
  EXPECT_FALSE(r.blocked(4, 5));
  EXPECT_TRUE(r.near(4, 5)) << "touches the blocked cell";
  EXPECT_TRUE(r.near(0, 3)) << "touches the border";
  // Cell (2, 2) has another cell between itself and the border, and the wall is further off.
  EXPECT_FALSE(r.near(2, 2));
  EXPECT_FALSE(r.near(5, 5)) << "blocked cells are never near";
  // Rounds down and not towards zero: -1 / 2 gives -1, while cutting off the fraction would give 0
  // and move a point outside the grid into it.
  EXPECT_EQ(r.cell_of({-1.0F, 3.0F}), (std::pair<std::int32_t, std::int32_t>{-1, 1}))
      << "not clamped";
}

TEST(CodeRouter, TheStepIntoABlockedGoalCostsOne) {
  const std::vector<Rect> wall{{10.5F, 10.5F, 1.0F, 1.0F}};
  const Router r({0, 0, 20, 20}, wall, 2.0F);
  // Source cell (4, 5) heading right; the target's goal cell is the
  // blocked (5, 5), reached travelling right.
  const std::vector<Port> s{{{7.0F, 11.0F}, {1, 0}, 0}};
  const std::vector<Port> t{{{11.5F, 11.0F}, {-1, 0}, 0}};
  const auto path = r.route(s, t);
  ASSERT_TRUE(path);
  // Crossing a blocked cell normally costs extra. The goal cell is exempt, so a port close to the
  // code it points at is not penalised for its place.
  EXPECT_FLOAT_EQ(r.stats().total, 1.0F) << "1, not 26";
  EXPECT_EQ(path->front(), s[0].at);
  EXPECT_EQ(path->back(), t[0].at);
}

TEST(CodeRouter, ShapesOfRoutes) {
  const std::vector<Rect> none;
  const Router r({0, 0, 200, 200}, none, 4.0F);
  struct Case {
    const char* name;
    Port s, t;
    // The most points the path may have. Two is a single leg, three is one bend, so needless
    // corners fail the case.
    std::size_t most;
  };
  const std::vector<Case> cases{
      {"straight", {{20, 50}, {1, 0}, 0}, {{150, 50}, {-1, 0}, 0}, 2},
      {"one cell", {{101, 101}, {1, 0}, 0}, {{105, 103.5F}, {0, -1}, 0}, 3},
      {"around a corner", {{20, 20}, {1, 0}, 0}, {{150, 150}, {0, -1}, 0}, 3},
  };
  for (const auto& c : cases) {
    const auto path = r.route(std::span(&c.s, 1), std::span(&c.t, 1));
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(path->front(), c.s.at) << c.name;
    EXPECT_EQ(path->back(), c.t.at) << c.name;
    EXPECT_LE(path->size(), c.most) << c.name;
    EXPECT_GE(path->size(), 2U) << c.name;
    // Ports need not lie on the grid: with cells of 4, neither 101 nor 103.5 is a cell edge or
    // centre. The path must still end exactly on the ports and keep its legs axis-parallel, so its
    // bends have to line up with the ports.
    for (std::size_t i = 1; i < path->size(); ++i) {
      const auto a = (*path)[i - 1], b = (*path)[i];
      EXPECT_TRUE(std::abs(a.x - b.x) < 0.02F || std::abs(a.y - b.y) < 0.02F)
          << c.name << ": leg " << i << " is axis-parallel";
    }
  }
  const Case straight = cases[0];
  EXPECT_EQ(r.route(std::span(&straight.s, 1), std::span(&straight.t, 1))->size(), 2U)
      << "exactly source and target";
}

TEST(CodeRouter, OfEqualGoalsTheFirstReachedWins) {
  const std::vector<Rect> none;
  const Router r({0, 0, 200, 200}, none, 4.0F);
  const std::vector<Port> s{{{20, 50}, {1, 0}, 0}};
  // Both targets lie in one goal cell with equal costs.
  const std::vector<Port> t{{{150, 50}, {-1, 0}, 0}, {{150, 51}, {-1, 0}, 0}};
  EXPECT_EQ(r.route(s, t)->back(), t[0].at);
  const std::vector<Port> swapped{t[1], t[0]};
  EXPECT_EQ(r.route(s, swapped)->back(), t[1].at);
  // A cheaper port wins over the first.
  std::vector<Port> cheaper = t;
  // The port's cost is added to the route's, so the first target now loses to the second in spite
  // of its place in the list.
  cheaper[0].cost = 5.0F;
  EXPECT_EQ(r.route(s, cheaper)->back(), t[1].at);
}

TEST(CodeRouter, BlockedCellsArePassable) {
  // The rectangle covers the whole grid. Blocked cells are dear but not closed, so the search
  // still reaches its goal and callers get a path even in dense code.
  const std::vector<Rect> all{{-10, -10, 500, 500}};
  const Router r({0, 0, 100, 100}, all, 4.0F);
  const std::vector<Port> s{{{10, 10}, {1, 0}, 0}};
  const std::vector<Port> t{{{90, 90}, {0, -1}, 0}};
  const auto path = r.route(s, t);
  ASSERT_TRUE(path) << "a route always exists";
  EXPECT_GT(r.stats().total, 26.0F);
  // A wall between the ports is walked around.
  const std::vector<Rect> wall{{48, 0, 4, 80}};
  const Router w({0, 0, 100, 100}, wall, 4.0F);
  const std::vector<Port> a{{{20, 40}, {1, 0}, 0}};
  const std::vector<Port> b{{{80, 40}, {-1, 0}, 0}};
  const auto around = w.route(a, b);
  ASSERT_TRUE(around);
  float lowest = 0.0F;
  for (const auto& p : *around) lowest = std::max(lowest, p.y);
  EXPECT_GT(lowest, 80.0F) << "the route passes below the wall";
}

// ---------------------------------------------------------------- strokes

TEST(CodeStrokes, ShaftShapes) {
  Panel panel({"x"});
  auto m = mark(wt::MarkKind::Arrow, std::nullopt);
  // Without a head the shaft is the only primitive and is not shortened, so its end points can be
  // read off directly.
  m.head = wt::Head::None;
  const auto& L = panel.layout;
  {
    const std::vector<Vec2> two{{100, 100}, {300, 100}};
    const auto prims = marks::MarkCx::connector(L, two, m, L.ink, true, "elbow");
    ASSERT_EQ(prims.size(), 1U);
    const auto& els = elements(prims[0]);
    ASSERT_EQ(els.size(), 2U) << "a two-point elbow is one straight line";
    EXPECT_TRUE(std::holds_alternative<PathEl::LineTo>(els[1].value));
  }
  {
    // The legs are 4 and 200 long. Half the shorter one is 2, so the corner starts at (102, 100)
    // and ends at (104, 102) and never uses up more than its share of a leg.
    const std::vector<Vec2> corner{{100, 100}, {104, 100}, {104, 300}};
    const auto prims = marks::MarkCx::connector(L, corner, m, L.ink, true, "elbow");
    const auto& els = elements(prims[0]);
    // A move, the first leg, the rounded corner and the second leg.
    ASSERT_EQ(els.size(), 4U);
    const Vec2 in = end_of(prims[0], els[1]), out = end_of(prims[0], els[2]);
    EXPECT_NEAR(in.x, 102.0F, 0.01F) << "rounded by half the shorter segment";
    EXPECT_NEAR(out.y, 102.0F, 0.01F);
  }
  {
    const std::vector<Vec2> two{{100, 100}, {300, 200}};
    const auto prims = marks::MarkCx::connector(L, two, m, L.ink, true, "curve");
    const auto& els = elements(prims[0]);
    ASSERT_EQ(els.size(), 2U);
    const auto& cubic = std::get<PathEl::CubicTo>(els[1].value);
    for (const Vec2 c : {cubic.c1, cubic.c2}) {
      // Taken relative to the start of the line, whose direction is (200, 100). The cross product
      // below is zero for a point on that line, so a nonzero one means that the stroke really
      // bends.
      const Vec2 p{c.x + prims[0].frame[0] - 100.0F, c.y + prims[0].frame[1] - 100.0F};
      EXPECT_NEAR(p.x * 100.0F - p.y * 200.0F, 0.0F, 1.0F) << "a control off the line";
    }
  }
}

TEST(CodeStrokes, HeadsAndTails) {
  Panel panel({"x"});
  const auto& L = panel.layout;
  const std::vector<Vec2> line{{100, 100}, {300, 100}};
  struct Case {
    const char* name;
    wt::Head head;
    // Switches heads off whatever the mark asks for: the second case wants both and gets a bare
    // shaft.
    bool heads;
    std::vector<std::string> prims;
  };
  const std::vector<Case> cases{
      {"none", wt::Head::None, true, {"shaft"}},
      {"heads off", wt::Head::Both, false, {"shaft"}},
      {"arrow", wt::Head::Arrow, true, {"shaft", "head"}},
      {"dot", wt::Head::Dot, true, {"shaft", "head"}},
      {"both", wt::Head::Both, true, {"shaft", "tail", "head"}},
  };
  for (const auto& c : cases) {
    auto m = mark(wt::MarkKind::Arrow, std::nullopt);
    m.head = c.head;
    const auto prims = marks::MarkCx::connector(L, line, m, L.ink, c.heads, "elbow");
    std::vector<std::string> names;
    for (const auto& p : prims) names.push_back(p.name);
    EXPECT_EQ(names, c.prims) << c.name;
    for (const auto& p : prims) {
      // Part 1 is the shaft, part 2 a head or a tail.
      EXPECT_EQ(p.part, p.name == "shaft" ? 1 : 2) << c.name << " " << p.name;
      if (p.name == "head") {
        // With one frame for both, points of the head and of the shaft are relative to the same
        // corner.
        EXPECT_EQ(p.frame, prims[0].frame) << c.name << ": rebased on the shaft";
      }
      if (p.name != "shaft") {
        EXPECT_TRUE(p.ride.has_value()) << c.name << " " << p.name;
      }
    }
  }
  auto both = mark(wt::MarkKind::Arrow, std::nullopt);
  both.head = wt::Head::Both;
  const auto prims = marks::MarkCx::connector(L, line, both, L.ink, true, "elbow");
  // The head is half a unit long, here 20, unless 0.9 of the segment, here 180, is less. The shaft
  // is cut by 0.7 of that at either end and runs from 114 to 286, so it ends inside the heads and
  // not at their tips.
  const float g = std::min(kU * 0.5F, 0.9F * 200.0F);
  const auto& els = elements(prims[0]);
  EXPECT_NEAR(end_of(prims[0], els.front()).x, 100.0F + 0.7F * g, 0.01F)
      << "0.7g inside the tail tip";
  EXPECT_NEAR(end_of(prims[0], els.back()).x, 300.0F - 0.7F * g, 0.01F)
      << "0.7g inside the head tip";

  // A last segment under 0.5u: the head is 0.9 × 0.5u long.
  Panel big({"x"});
  // Asks for a head 5 units long, or 200, so that the limit set by the last segment applies.
  big.layout.mark_metrics[2] = 5.0F;
  auto arrow = mark(wt::MarkKind::Arrow, std::nullopt);
  // The last segment is only 5 long. Taking 0.9 of that would give a head of 4.5, so the segment
  // counts as at least half a unit: 0.9 × 20 = 18.
  const std::vector<Vec2> short_end{{100, 100}, {300, 100}, {300, 105}};
  const auto head_prims =
      marks::MarkCx::connector(big.layout, short_end, arrow, L.ink, true, "elbow");
  const auto* head = named(head_prims, "head");
  ASSERT_TRUE(head);
  const auto& tri = elements(*head);
  ASSERT_EQ(tri.size(), 4U);
  // The arrow points down, so its length is the difference in y between the tip, which comes
  // first, and the next corner.
  EXPECT_NEAR(end_of(*head, tri[0]).y - end_of(*head, tri[1]).y, 0.45F * kU, 0.01F);
}

TEST(CodeStrokes, SketchAndDashes) {
  Panel panel({"x"});
  const auto& L = panel.layout;
  const std::vector<Vec2> line{{100, 100}, {500, 100}, {500, 400}};
  auto m = mark(wt::MarkKind::Arrow, std::nullopt);
  // The wobble is derived from the mark's id and not from a random source. A layout made again
  // must give the same path, or the stroke would jitter between redraws.
  const auto a = marks::MarkCx::connector(L, line, m, L.ink, true, "sketch");
  const auto b = marks::MarkCx::connector(L, line, m, L.ink, true, "sketch");
  EXPECT_EQ(elements(a[0]), elements(b[0])) << "the same wobble on every redraw";
  m.id = 41;
  const auto other = marks::MarkCx::connector(L, line, m, L.ink, true, "sketch");
  EXPECT_NE(elements(a[0]), elements(other[0])) << "another mark wobbles otherwise";
  EXPECT_GT(elements(a[0]).size(), 3U);
  // Values stay within -1 and 1, so the size of a wobble is set by what it is multiplied with.
  for (std::uint64_t k = 1; k < 50; ++k) {
    const float r = marks::wobble(7, k);
    EXPECT_GE(r, -1.0F);
    EXPECT_LE(r, 1.0F);
  }
  EXPECT_FALSE(a[0].dashed);
  m.dashed = true;
  const auto dashed = marks::MarkCx::connector(L, line, m, L.ink, true, "elbow");
  // The stroke width is 0.08 units, 3.2 here, but at least 1.5. The dash pattern scales with it:
  // 10.24 and 8.32.
  const float W = std::max(kU * 0.08F, 1.5F);
  EXPECT_TRUE(dashed[0].dashed);
  EXPECT_FLOAT_EQ(dashed[0].dash[0], 3.2F * W);
  EXPECT_FLOAT_EQ(dashed[0].dash[1], 2.6F * W);
  // A single point has no segment, so neither a shaft nor a head is made.
  EXPECT_TRUE(
      marks::MarkCx::connector(L, std::vector<Vec2>{{1, 1}}, m, L.ink, true, "elbow").empty());
}

// ---------------------------------------------------------------- records

TEST(CodeMarkRecords, PathFramesIncludeThePadding) {
  // The points span 10 to 30 by 20 to 20. A padding of 2 on every side gives a frame at (8, 18)
  // that is 24 by 4, which leaves room for the stroke's width.
  const auto p = marks::path_prim("p", {PathEl::move_to({10, 20}), PathEl::line_to({30, 20})},
                                  std::nullopt, std::nullopt, 1, 2.0F);
  EXPECT_EQ(p.frame, (Rect{8, 18, 24, 4}));
  // The stored points were shifted by the frame's corner; adding it back gives the original ones.
  EXPECT_EQ(end_of(p, elements(p)[0]), (Vec2{10, 20}));
  const auto dot =
      marks::path_prim("d", {PathEl::move_to({5, 5})}, std::nullopt, std::nullopt, 0, 0.0F);
  EXPECT_EQ(dot.frame, (Rect{5, 5, 1, 1})) << "at least 1 × 1";
  // A close has no point, so the bounds fall back to the origin and only the padding of 3 remains.
  const auto empty = marks::path_prim("e", {PathEl::close()}, std::nullopt, std::nullopt, 0, 3.0F);
  EXPECT_EQ(empty.frame, (Rect{-3, -3, 6, 6}));
  EXPECT_FALSE(marks::bounds(std::vector<Rect>{}).has_value());
  EXPECT_EQ(marks::bounds(std::vector<Rect>{{0, 0, 1, 1}, {4, 5, 1, 1}}), (Rect{0, 0, 5, 6}));
  EXPECT_FLOAT_EQ(marks::overlap_area({0, 0, 4, 4}, {2, 2, 4, 4}), 4.0F);
  // Boxes that merely touch do not overlap.
  EXPECT_FLOAT_EQ(marks::overlap_area({0, 0, 4, 4}, {4, 0, 4, 4}), 0.0F);
  // Ports sit in the middle of the left, right, top and bottom edges, in this order, moved out by
  // the gap of 2 and facing away from the box. The last argument is the extra cost of the top and
  // bottom ones, which makes routes prefer the sides.
  const auto ps = marks::ports({10, 20, 40, 10}, 2.0F, 1.5F);
  ASSERT_EQ(ps.size(), 4U);
  EXPECT_EQ(ps[0], (Port{{8, 25}, {-1, 0}, 0}));
  EXPECT_EQ(ps[1], (Port{{52, 25}, {1, 0}, 0}));
  EXPECT_EQ(ps[2], (Port{{30, 18}, {0, -1}, 1.5F}));
  EXPECT_EQ(ps[3], (Port{{30, 32}, {0, 1}, 1.5F}));
  // Halfway along the path's length, not between its ends: the length is 20, so 10 along is the
  // corner. A path of no length gives its first point instead of dividing by zero.
  EXPECT_EQ(marks::midpoint(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}), (Vec2{10, 0}));
  EXPECT_EQ(marks::midpoint(std::vector<Vec2>{{3, 4}}), (Vec2{3, 4}));
  EXPECT_EQ(marks::midpoint(std::vector<Vec2>{{3, 4}, {3, 4}}), (Vec2{3, 4}));
}

// Every primitive of every kind carries its flags.
TEST(CodeMarkRecords, FlagsOfEveryPrimitive) {
  Panel panel({"let total = price * count;", "return total;"}, {300, 200, 1000, 400}, 60.0F);
  using Flags = std::tuple<bool, bool, bool, int>;  // behind, labelled, code layer, part
  struct Case {
    const char* name;
    wt::Mark mark;
    std::vector<std::pair<std::string, Flags>> prims;
  };
  // Changes a copy of the mark and returns it, so that a case can be written as one expression.
  const auto with = [](wt::Mark m, auto f) {
    f(m);
    return m;
  };
  const auto price = panel.anchor("price");
  // Primitives are listed in drawing order, so a backing comes before its text. In these cases
  // only highlights lie behind the code's text, and text has part 3. Where a label has a backing,
  // the backing carries the labelled flag and the text does not. Brackets on the left belong to
  // the code layer, those on the right do not; right is the side used when a case sets none.
  const std::vector<Case> cases{
      {"highlight", mark(wt::MarkKind::Highlight, price, "", "glow"), {{"glow0", {1, 0, 1, 0}}}},
      {"squiggle",
       mark(wt::MarkKind::Highlight, price, "", "squiggle"),
       {{"squiggle0", {1, 0, 1, 0}}}},
      {"strike line", mark(wt::MarkKind::Strike, price), {{"line0", {0, 0, 1, 0}}}},
      {"strike cross", mark(wt::MarkKind::Strike, price, "", "cross"), {{"cross0", {0, 0, 1, 1}}}},
      {"brace left",
       with(mark(wt::MarkKind::Bracket, price, "why"), [](auto& m) { m.side = wt::Side::Left; }),
       {{"bracket", {0, 0, 1, 1}}, {"text", {0, 1, 0, 3}}}},
      {"square right",
       mark(wt::MarkKind::Bracket, price, "", "square"),
       {{"bracket", {0, 0, 0, 1}}}},
      {"bar left",
       with(mark(wt::MarkKind::Bracket, price, "", "bar"),
            [](auto& m) { m.side = wt::Side::Left; }),
       {{"bracket", {0, 0, 1, 0}}}},
      {"bar right", mark(wt::MarkKind::Bracket, price, "", "bar"), {{"bracket", {0, 0, 0, 0}}}},
      {"badge", mark(wt::MarkKind::Badge, price), {{"disc", {0, 0, 1, 0}}, {"text", {0, 0, 1, 3}}}},
      {"inline ghost",
       mark(wt::MarkKind::Inline, price, "note"),
       {{"bg", {0, 0, 1, 0}}, {"text", {0, 0, 1, 3}}}},
      {"inline comment",
       mark(wt::MarkKind::Inline, price, "note", "comment"),
       {{"text", {0, 0, 1, 3}}}},
      {"label ink", mark(wt::MarkKind::Label, price, "the price"), {{"label", {0, 1, 0, 3}}}},
      {"label bubble",
       mark(wt::MarkKind::Label, price, "the price", "bubble"),
       {{"label-bg", {0, 1, 0, 0}}, {"label-tail", {0, 0, 0, 0}}, {"label", {0, 0, 0, 3}}}},
      {"label pill connector",
       with(mark(wt::MarkKind::Label, price, "the price", "pill"),
            [](auto& m) {
              m.connector = wt::Connector::Arrow;
              m.placement = wt::Placement::Free;
              // Moves the label well away from its anchor, as a connector is left out when the
              // label is close.
              m.dy = 6.0F;
            }),
       {{"label-bg", {0, 1, 0, 0}},
        {"label", {0, 0, 0, 3}},
        {"shaft", {0, 0, 0, 1}},
        {"head", {0, 0, 0, 2}}}},
      {"arrow both",
       with(mark(wt::MarkKind::Arrow, price),
            [&](auto& m) {
              m.to = panel.anchor("return");
              m.head = wt::Head::Both;
            }),
       {{"shaft", {0, 0, 0, 1}}, {"tail", {0, 0, 0, 2}}, {"head", {0, 0, 0, 2}}}},
  };
  for (const auto& c : cases) {
    const auto geo = panel.geo(c.mark);
    ASSERT_TRUE(geo) << c.name;
    std::vector<std::pair<std::string, Flags>> got;
    for (const auto& p : geo->prims)
      got.push_back({p.name, Flags{p.behind_text, p.labelled, p.code_layer, p.part}});
    EXPECT_EQ(got, c.prims) << c.name;
    for (const auto& p : geo->prims) {
      // Even thin strokes get a frame of at least 1 by 1, so none of them has an empty layer.
      EXPECT_GE(p.frame[2], 1.0F) << c.name << " " << p.name;
      EXPECT_GE(p.frame[3], 1.0F) << c.name << " " << p.name;
    }
  }
}

// ---------------------------------------------------------------- labels

TEST(CodeMarkLabels, PlacementAndColours) {
  Panel panel({"let total = price * count;", "return total;"});
  const auto price = panel.anchor("price");
  // Labels on the right start after the ink of the whole row, not after the anchored word, or they
  // would cover the rest of the line.
  const float N = panel.row(0).ink->second;
  struct Case {
    const char* name;
    wt::Placement placement;
    float gap;
    float x;  // expected box x; NaN: not checked
    bool readable;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The gap counts in units and is limited: 0 gives 0.2, so 8, and 3 gives 1.5, so 60. A label
  // left of the panel does not stand on the panel's background and takes readable_ink.
  const std::vector<Case> cases{
      {"right, gap 1", wt::Placement::Right, 1.0F, N + 1.0F * kU, false},
      {"right, gap 3 stops at 1.5u", wt::Placement::Right, 3.0F, N + 1.5F * kU, false},
      {"right, gap 0 is 0.2", wt::Placement::Right, 0.0F, N + 0.2F * kU, false},
      {"left of the panel", wt::Placement::Left, 1.5F, nan, true},
  };
  for (const auto& c : cases) {
    auto m = mark(wt::MarkKind::Label, price, "why");
    m.placement = c.placement;
    m.gap = c.gap;
    const auto geo = panel.geo(m);
    ASSERT_TRUE(geo) << c.name;
    ASSERT_TRUE(geo->label_box) << c.name;
    if (!std::isnan(c.x)) {
      EXPECT_NEAR((*geo->label_box)[0], c.x, 0.01F) << c.name;
    }
    const auto* label = named(geo->prims, "label");
    ASSERT_TRUE(label) << c.name;
    const auto& block = std::get<deck_model::LayerKind::Text>(label->kind.value).text;
    for (const auto& run : block.runs)
      EXPECT_EQ(run.style.color, c.readable ? panel.layout.readable_ink : panel.layout.ink)
          << c.name;
  }
}

TEST(CodeMarkLabels, LooksOfTheStyles) {
  Panel panel({"let total = price * count;", "return total;"});
  const auto& L = panel.layout;
  struct Case {
    const char* style;
    std::optional<Color> backing;
    Color text;
    float rotation;
    float pad_x;
  };
  // An unknown style falls back to the look of "ink". The styles with a backing also have a side
  // padding, 22 for the pill, 24 for the bubble and 28 for the note.
  const std::vector<Case> cases{
      {"ink", std::nullopt, L.ink, 0.0F, 0.0F},
      {"unknown", std::nullopt, L.ink, 0.0F, 0.0F},
      {"pill", L.ink, L.theme.background, 0.0F, 0.55F * kU},
      {"bubble", L.ink, L.theme.background, 0.0F, 0.6F * kU},
      {"note", Color::hex(0xFFE98A), Color::hex(0x3A3000), -0.035F, 0.7F * kU},
      {"hand", std::nullopt, L.ink, -0.02F, 0.0F},
  };
  for (const auto& c : cases) {
    auto m = mark(wt::MarkKind::Label, panel.anchor("count;"), "why", c.style);
    m.placement = wt::Placement::Right;
    const auto geo = panel.geo(m);
    ASSERT_TRUE(geo) << c.style;
    const auto* bg = named(geo->prims, "label-bg");
    EXPECT_EQ(bg != nullptr, c.backing.has_value()) << c.style;
    if (bg && c.backing) {
      EXPECT_EQ(std::get<deck_model::LayerKind::Shape>(bg->kind.value).shape.fill, c.backing)
          << c.style;
      EXPECT_FLOAT_EQ(bg->rotation, c.rotation) << c.style;
      // Backing and text turn by the same angle. The backing fills the label box, and the text
      // starts further in by the padding, as checked below.
      EXPECT_EQ(bg->frame, *geo->label_box) << c.style << ": the backing fills the box";
    }
    const auto* label = named(geo->prims, "label");
    ASSERT_TRUE(label) << c.style;
    EXPECT_FLOAT_EQ(label->rotation, c.rotation) << c.style;
    EXPECT_FLOAT_EQ(label->frame[0], (*geo->label_box)[0] + c.pad_x) << c.style;
    const auto& block = std::get<deck_model::LayerKind::Text>(label->kind.value).text;
    EXPECT_EQ(block.runs.at(0).style.color, c.text) << c.style;
    EXPECT_EQ(block.runs.at(0).style.family.find("cursive") != std::string::npos,
              std::string_view(c.style) == "hand")
        << c.style;
  }

  // Below, with a band label the slide layout placed: that box is taken.
  auto below = mark(wt::MarkKind::Label, panel.anchor("price"), "why");
  below.placement = wt::Placement::Below;
  below.id = 77;
  // A band entry gives the box for the mark with that id, and it is used as it is. Id 78 has no
  // entry, so that label is placed from its anchor: at its left edge, 0.2 units or 8 below it.
  panel.cx.band.push_back({77, {320, 500, 200, 50}, {}});
  EXPECT_EQ(panel.geo(below)->label_box, (Rect{320, 500, 200, 50}));
  below.id = 78;
  const auto own = panel.geo(below);
  // Bytes 12 to 17 of the text are "price".
  const auto price = panel.layout.text_boxes(panel.fonts, panel.states[0], 12, 17).front();
  EXPECT_NEAR((*own->label_box)[1], price[1] + price[3] + 0.2F * kU, 0.01F) << "below its anchor";
  EXPECT_NEAR((*own->label_box)[0], price[0], 0.01F);
}

TEST(CodeMarkLabels, OffTheSlideStillPlacedAndWrapping) {
  // The code sits in the slide's bottom-right corner: every candidate
  // leaves the slide, and the best of them still wins.
  Panel corner({"x"}, {1905, 1070, 40, 48});
  auto m = mark(wt::MarkKind::Label, corner.anchor("x"), "a label");
  const auto geo = corner.geo(m);
  ASSERT_TRUE(geo);
  // The handle keeps the candidates considered and the one taken. With all of them leaving the
  // slide, the first is still chosen, so a label is never dropped for lack of room.
  const auto& handle = std::get<code_motion::BoxHandle>(geo->handles.at(0));
  EXPECT_EQ(handle.current, handle.candidates.at(0).second)
      << "the right-hand candidate, penalty 0";
  EXPECT_GT(handle.current[0] + handle.current[2], 1910.5F);

  // Near the right margin a long label wraps, never narrower than 6u.
  Panel right({"x"}, {1700, 300, 40, 48});
  auto wide = mark(wt::MarkKind::Label, right.anchor("x"),
                   "a label far too long to stay on one line at this place");
  wide.placement = wt::Placement::Right;
  const auto wrapped = right.geo(wide);
  ASSERT_TRUE(wrapped);
  // The room left at the margin is less than 6 units, so the text is wrapped to 240 and overruns
  // the margin rather than becoming a column of single words.
  EXPECT_NEAR((*wrapped->label_box)[2], 6.0F * kU, 0.01F);
  EXPECT_GT((*wrapped->label_box)[3], 2.0F * kU) << "several lines";
}

TEST(CodeMarkLabels, BubbleTails) {
  for (const bool narrow : {false, true}) {
    Panel panel({"let total = price * count;", "return total;"}, {300, 400, 1000, 400});
    // A tiny font makes the box of "ok" narrower than four times the tail size: 4 × 14 = 56, or
    // 1.4 units.
    if (narrow) panel.layout.label_style.size = 3.0F;
    auto m =
        mark(wt::MarkKind::Label, panel.anchor("return"), narrow ? "ok" : "this returns", "bubble");
    m.placement = wt::Placement::Above;
    const auto geo = panel.geo(m);
    ASSERT_TRUE(geo) << narrow;
    const auto* tail = named(geo->prims, "label-tail");
    ASSERT_TRUE(tail) << narrow;
    const auto box = *geo->label_box;
    if (narrow) {
      ASSERT_LT(box[2], 1.4F * kU);
    }
    const auto& els = elements(*tail);
    ASSERT_EQ(els.size(), 4U);
    // The second point of the triangle is its tip, 1.3 × 14 = 18.2 below the bottom edge.
    const Vec2 tip = end_of(*tail, els[1]);
    const float t = 0.35F * kU;
    EXPECT_NEAR(tip.y, box[1] + box[3] + 1.3F * t, 0.01F)
        << narrow << ": on the bottom edge, pointing down";
    const auto anchor = panel.layout.text_boxes(panel.fonts, panel.states[0], 27, 33).front();
    // The tail points at the middle of the anchor but keeps 28 away from either end of the box. In
    // a box narrower than 56 these limits cross, and std::clamp requires them in order, so the
    // tail goes to the middle of the box instead.
    const float want =
        narrow ? box[0] + box[2] / 2.0F
               : std::clamp(anchor[0] + anchor[2] / 2.0F, box[0] + 2 * t, box[0] + box[2] - 2 * t);
    EXPECT_NEAR(tip.x, want, 0.01F) << narrow;
  }
}

TEST(CodeMarkLabels, HighlightLooks) {
  const marks::Colours c{Color::hex(0x112233), Color::hex(0xFFCC00)};
  const Rect box{100, 200, 80, 40};
  // The number after the box is the index of the box within the mark. It goes into the name, so a
  // range over several rows gets distinct primitives.
  const auto glow = marks::highlight("glow", box, 2, c, 3.2F, 12.0F, kU);
  EXPECT_EQ(glow.name, "glow2");
  ASSERT_EQ(glow.effects.size(), 1U);
  EXPECT_EQ(glow.effects[0].effect, "gaussian_blur");
  EXPECT_FLOAT_EQ(glow.effects[0].f("sigma").value_or(0.0F), 0.3F * kU);
  // The same input must give the same id, or a redraw would look like a different effect.
  EXPECT_EQ(glow.effects[0].id, marks::highlight("glow", box, 2, c, 3.2F, 12.0F, kU).effects[0].id)
      << "a stable effect id";
  const auto fill_of = [](const Prim& p) {
    return std::get<deck_model::LayerKind::Shape>(p.kind.value).shape.fill;
  };
  // An unknown style becomes a plain box that covers the range exactly, at an opacity of 0.24 so
  // the code stays readable.
  const auto plain_box = marks::highlight("nonsense", box, 0, c, 3.2F, 12.0F, kU);
  EXPECT_EQ(plain_box.name, "box0");
  EXPECT_FLOAT_EQ(fill_of(plain_box)->a, 0.24F);
  EXPECT_EQ(plain_box.frame, box);
  const auto marker = marks::highlight("marker", box, 0, c, 3.2F, 12.0F, kU);
  // The marker is 2 wider than the range at either end, starts a tenth of the height down and is
  // 0.82 of it high: (98, 204), 84 by 32.8.
  EXPECT_EQ(marker.frame, (Rect{100 - 0.05F * kU, 204, 80 + 0.1F * kU, 0.82F * 40}));
  const auto under = marks::highlight("underline", box, 0, c, 3.2F, 12.0F, kU);
  // The underline's top lies 1.2 stroke widths, or 3.84, above the bottom of the box, at 236.16.
  EXPECT_NEAR(under.frame[1], 240 - 1.2F * 3.2F, 0.001F);
  const auto squiggle = marks::highlight("squiggle", box, 0, c, 3.2F, 12.0F, kU);
  // An arc is 10 wide, so 80 units take 8 of them after the opening move.
  EXPECT_EQ(elements(squiggle).size(), 1U + 8U) << "arcs of 0.25u over 80 units";
}

// ---------------------------------------------------------------- geometry

TEST(CodeMarkGeometry, Badges) {
  Panel panel({"let total = price * count;", "return total;"}, {300, 200, 1000, 400}, 60.0F);
  wt::Walkthrough w;
  for (const auto kind :
       {wt::MarkKind::Highlight, wt::MarkKind::Badge, wt::MarkKind::Label, wt::MarkKind::Badge}) {
    auto m = mark(kind, std::nullopt);
    m.id = w.marks.size() + 1;
    w.marks.push_back(m);
  }
  // Maps mark id to number. Only badges are counted, in list order, so the highlight and the label
  // between them leave no holes.
  EXPECT_EQ(marks::badge_numbers(w), (std::map<std::uint64_t, std::size_t>{{2, 1}, {4, 2}}));

  const float s = 1.15F * kU;
  const auto line_start = panel.geo(mark(wt::MarkKind::Badge, panel.anchor("let")), {}, {}, 2);
  ASSERT_TRUE(line_start);
  EXPECT_EQ(text_of(*named(line_start->prims, "text")), "2") << "the number among the badges";
  // A badge on the start of a line goes left of the gutter: 300 - 60 - 46 - 10 = 184, where 46 is
  // its size. Further in there is code on its left, so it is set against the anchored range
  // instead, as below.
  EXPECT_NEAR(line_start->prims[0].frame[0], 300.0F - 60.0F - s - 0.25F * kU, 0.01F)
      << "in the gutter";
  // The mark's own text, trimmed, replaces the number 1 that is passed in.
  const auto inside = panel.geo(mark(wt::MarkKind::Badge, panel.anchor("price"), " 7 "), {}, {}, 1);
  ASSERT_TRUE(inside);
  EXPECT_EQ(text_of(*named(inside->prims, "text")), "7");
  const auto box = panel.layout.text_boxes(panel.fonts, panel.states[0], 12, 17).front();
  EXPECT_NEAR(inside->prims[0].frame[0], box[0] - s - 0.15F * kU, 0.01F)
      << "just left of the range";
}

TEST(CodeMarkGeometry, Brackets) {
  for (const float x : {100.0F, 700.0F}) {
    Panel panel({"let total = price * count;", "return total;"}, {x, 200, 1000, 400});
    // The anchor runs across the newline, so the bracket covers both rows.
    auto m = mark(wt::MarkKind::Bracket, panel.anchor("let total = price * count;\nreturn"),
                  "both lines");
    m.side = wt::Side::Left;
    const auto geo = panel.geo(m);
    ASSERT_TRUE(geo) << x;
    const auto* text = named(geo->prims, "text");
    ASSERT_TRUE(text) << x;
    // The brace's outer edge. At x 100 it is at 68, which leaves too little room for the text on
    // its left, so the text moves past the longest row. At x 700 it is at 668, and the text fits
    // and ends at 654.
    const float outer = x - 0.8F * kU;
    const float ink = std::max(panel.row(0).ink->second, panel.row(1).ink->second);
    if (x < 200.0F) {
      EXPECT_NEAR(text->frame[0], ink + kU, 0.01F) << "right of the longest ink";
    } else {
      EXPECT_NEAR(text->frame[0] + text->frame[2], outer - 0.35F * kU, 0.01F)
          << "left of the brace";
    }
    EXPECT_EQ(geo->label_box, text->frame);
    EXPECT_FLOAT_EQ(geo->pin.x, outer + 0.25F * kU);
  }
}

TEST(CodeMarkGeometry, LabelConnectorsOnlyWhenFar) {
  Panel panel({"let total = price * count;", "return total;"});
  struct Case {
    const char* name;
    wt::Placement placement;
    float dy;
    bool connector;
  };
  // Each case asks for a connector; whether one is drawn depends on the distance between label and
  // anchor.
  for (const auto& c : {Case{"right beside", wt::Placement::Right, 0, false},
                        Case{"just below", wt::Placement::Below, 0, false},
                        Case{"far below", wt::Placement::Free, 6, true}}) {
    auto m = mark(wt::MarkKind::Label, panel.anchor("count;"), "why");
    m.connector = wt::Connector::Line;
    m.placement = c.placement;
    m.dy = c.dy;
    const auto geo = panel.geo(m);
    ASSERT_TRUE(geo) << c.name;
    EXPECT_EQ(named(geo->prims, "shaft") != nullptr, c.connector) << c.name;
    EXPECT_FALSE(named(geo->prims, "head")) << c.name << ": a line has no head";
  }
  // The limits are 2.4 units or 96 sideways and 0.3 units or 12 up or down. A distance exactly at
  // both is still near, and going past either one is enough to be far.
  EXPECT_FALSE(panel.cx.far({0, 0, 10, 10}, {10 + 2.4F * kU, 10 + 0.3F * kU, 5, 5}));
  EXPECT_TRUE(panel.cx.far({0, 0, 10, 10}, {10.5F + 2.4F * kU, 0, 5, 5}));
  EXPECT_TRUE(panel.cx.far({0, 0, 10, 10}, {0, 10.5F + 0.3F * kU, 5, 5}));
}

TEST(CodeMarkGeometry, Arrows) {
  Panel panel({"let total = price * count;", "return total;"}, {300, 200, 1000, 400}, 60.0F);
  // One anchor, no text: out of the gutter, pointing right.
  const auto gutter = panel.geo(mark(wt::MarkKind::Arrow, panel.anchor("price")));
  ASSERT_TRUE(gutter);
  const auto& row = panel.row(0);
  const auto& handle = std::get<code_motion::PointHandle>(gutter->handles.at(0));
  // Starts in the margin left of the gutter, at three quarters of its 68 units: 300 - 60 - 51 =
  // 189, halfway down the row.
  EXPECT_NEAR(handle.points[0].x, row.rect[0] - 60.0F - 0.75F * 1.7F * kU, 0.01F);
  EXPECT_NEAR(handle.points[0].y, row.rect[1] + row.rect[3] / 2.0F, 0.01F);
  // The handle's points are the start, the end and the middle of the arrow.
  EXPECT_EQ(gutter->pin, handle.points[2]) << "an arrow attaches at its midpoint";
  const auto* shaft = named(gutter->prims, "shaft");
  ASSERT_TRUE(shaft);
  const auto& els = elements(*shaft);
  EXPECT_GT(end_of(*shaft, els[1]).x, handle.points[0].x) << "leaves pointing right";

  // A to-mark shown earlier: its attach box is the target.
  auto to_mark = mark(wt::MarkKind::Arrow, panel.anchor("return"));
  to_mark.to_mark = 9;
  const Rect box{900, 500, 2, 2};
  const auto aimed = panel.geo(to_mark, {}, {{9, box}});
  ASSERT_TRUE(aimed);
  const auto end = std::get<code_motion::PointHandle>(aimed->handles.at(0)).points[1];
  const auto targets = marks::ports(box, 0.12F * kU, 1.2F);
  // Compared exactly, since the target ports come from the same function with the same gap and
  // cost.
  EXPECT_TRUE(std::ranges::any_of(targets, [&](const Port& p) { return p.at == end; }))
      << "ends on a port of the mark's box";
  // The map knows mark 8 but not mark 9. The arrow is then still drawn, only with another end.
  const auto unknown = panel.geo(to_mark, {}, {{8, box}});
  ASSERT_TRUE(unknown);
  EXPECT_NE(std::get<code_motion::PointHandle>(unknown->handles.at(0)).points[1], end);

  // With text and a second anchor: the label handle, then the arrow's.
  auto labelled = mark(wt::MarkKind::Arrow, panel.anchor("price"), "cost");
  labelled.to = panel.anchor("return");
  const auto both = panel.geo(labelled);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->handles.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<code_motion::BoxHandle>(both->handles[0]));
  EXPECT_TRUE(both->label_box);

  // Order: arrows that name a mark come after all the others.
  wt::Walkthrough w;
  for (std::uint64_t id = 1; id <= 4; ++id) {
    auto m = mark(wt::MarkKind::Arrow, std::nullopt);
    m.id = id;
    // Arrows 1 and 3 name a mark. They go last because the box of the mark they aim at has to be
    // known first. Within both groups the list order is kept.
    if (id % 2 == 1) m.to_mark = 99;
    w.marks.push_back(m);
  }
  std::vector<std::uint64_t> order;
  for (const auto* m : marks::mark_order(w)) order.push_back(m->id);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 4, 1, 3}));
}

TEST(CodeMarkGeometry, InlineNotesAndStrikes) {
  Panel panel({"let total = price * count;", "return total;"}, {300, 200, 900, 400});
  const auto fits = panel.geo(mark(wt::MarkKind::Inline, panel.anchor("return"), "short"));
  ASSERT_TRUE(fits);
  const auto* text = named(fits->prims, "text");
  // A note that fits stands on its own row, 0.9 units or 36 after the ink.
  EXPECT_NEAR(text->frame[0], panel.row(1).ink->second + 0.9F * kU, 0.01F);
  EXPECT_FLOAT_EQ(text->frame[1], panel.row(1).rect[1]);

  // Too long for the room after the first line, so the note starts below that line and wraps
  // before the panel's right edge at 1200, less half a unit. The 2 allows for rounding in the
  // text's measured width.
  const auto moved = panel.geo(mark(wt::MarkKind::Inline, panel.anchor("price"),
                                    "a note much too long to stay after its own line of code"));
  ASSERT_TRUE(moved);
  const auto* note = named(moved->prims, "text");
  EXPECT_NEAR(note->frame[0], panel.row(0).ink->first, 0.01F) << "to the next line's start";
  EXPECT_FLOAT_EQ(note->frame[1], panel.row(0).rect[1] + panel.row(0).rect[3]);
  EXPECT_LE(note->frame[0] + note->frame[2], 300.0F + 900.0F - 0.5F * kU + 2.0F) << "wrapped";

  Panel narrow({"let total = price * count;"}, {300, 200, 100, 400});
  const auto tight = narrow.geo(
      mark(wt::MarkKind::Inline, narrow.anchor("price"), "a long note that has to wrap"));
  ASSERT_TRUE(tight);
  const auto* wrapped = named(tight->prims, "text");
  // The panel ends at 400, which leaves less than 6 units beside the text. The wrapping width does
  // not go below 240, so the note is wider than the room and runs out of the panel.
  EXPECT_GT(wrapped->frame[2], 400.0F - 0.5F * kU - wrapped->frame[0] + 2.0F)
      << "wrapped at 6u, not at the room left";
  EXPECT_LE(wrapped->frame[2], 6.0F * kU + 2.0F);
  // One line is 48 high, so more than 72 means at least two.
  EXPECT_GT(wrapped->frame[3], 1.5F * 1.2F * kU) << "on several lines";

  const Color ink = Color::hex(0x000000);
  const auto line = marks::strike("line", {100, 100, 5, 40}, 0, ink, 3.2F, kU);
  EXPECT_FLOAT_EQ(line.frame[2], 1.0F) << "a strike over a narrow box is 1 wide";
  EXPECT_EQ(line.name, "line0");
  const auto cross = marks::strike("cross", {100, 100, 50, 40}, 3, ink, 3.2F, kU);
  EXPECT_EQ(cross.name, "cross3");
  EXPECT_EQ(elements(cross).size(), 4U);
  // A strike without an anchor has no range to cross out, and a note of blanks has nothing to
  // show, so neither has a geometry.
  EXPECT_FALSE(panel.geo(mark(wt::MarkKind::Strike, std::nullopt)));
  EXPECT_FALSE(panel.geo(mark(wt::MarkKind::Inline, panel.anchor("price"), "  ")));
}

// ---------------------------------------------------------------- drawing

// Layouts compare by every mark field the marks are drawn from.
TEST(CodeMarkPass, LayoutsDifferWhenAMarkDoes) {
  Panel panel({"x"});
  Layout a = panel.layout;
  a.walkthrough.marks = {mark(wt::MarkKind::Label, panel.anchor("x"), "one")};
  Layout b = a;
  // Shows that a plain copy is equal. The copy is renewed before each further change, so every
  // inequality below comes from one field.
  EXPECT_EQ(a, b);
  b.walkthrough.marks[0].text = "two";
  EXPECT_FALSE(a == b) << "the text";
  b = a;
  b.walkthrough.marks[0].placement = wt::Placement::Left;
  EXPECT_FALSE(a == b) << "the placement";
  b = a;
  b.walkthrough.marks[0].at.reset();
  EXPECT_FALSE(a == b) << "the anchor";
}

// Arrows naming a mark shown earlier in the state aim at its label box, or
// at a 2 × 2 box about its pin; the pass takes them after the others.
TEST(CodeMarkPass, ArrowsAimAtEarlierMarks) {
  Panel panel({"let total = price * count;", "return total;"});
  auto& w = panel.layout.walkthrough;
  // The anchors were made from this text, and the resolver comes from the layout's walkthrough, so
  // both must hold the same text.
  w.text = panel.walk.text;
  const auto add = [&](wt::Mark m, std::uint64_t id) {
    m.id = id;
    w.marks.push_back(std::move(m));
  };
  // Added first although it aims at mark 2, so the pass has to reorder the marks to know its
  // target.
  auto to_highlight = mark(wt::MarkKind::Arrow, panel.anchor("return"));
  to_highlight.to_mark = 2;
  add(to_highlight, 1);
  add(mark(wt::MarkKind::Highlight, panel.anchor("price")), 2);
  auto label = mark(wt::MarkKind::Label, panel.anchor("count"), "why");
  label.placement = wt::Placement::Below;
  add(label, 3);
  auto to_label = mark(wt::MarkKind::Arrow, panel.anchor("total;"));
  to_label.to_mark = 3;
  add(to_label, 4);

  auto resolver = w.resolver();
  std::vector<code_motion::MarkHandle> handles;
  const auto layers =
      panel.layout.mark_pass(panel.states, panel.cx.panel, {}, resolver, panel.fonts, handles);
  std::map<std::uint64_t, Rect> highlight_box, label_box;
  std::map<std::uint64_t, Vec2> ends;
  for (const auto& h : handles) {
    // The second point of an arrow's handle is where it ends.
    if (const auto* p = std::get_if<code_motion::PointHandle>(&h.kind)) ends[h.mark] = p->points[1];
    if (const auto* b = std::get_if<code_motion::BoxHandle>(&h.kind))
      label_box[h.mark] = b->current;
  }
  std::vector<std::uint64_t> order;
  for (const auto& l : layers) {
    // A mark can give several layers in a row; the run is reduced to one entry, so the list shows
    // the order of marks.
    if (order.empty() || order.back() != l.role.mark) order.push_back(l.role.mark);
    if (l.role.mark == 2) highlight_box[2] = l.prim.frame;
  }
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 3, 1, 4}));
  // Checked with contains, as operator[] on a map would add empty entries and the comparisons
  // below would run on zeros.
  ASSERT_TRUE(highlight_box.contains(2) && label_box.contains(3) && ends.contains(1) &&
              ends.contains(4));
  const auto& hb = highlight_box[2];
  // A highlight has no label box, so arrows aim at a box of 2 by 2 about its pin, the middle of
  // its frame.
  const Rect pin_box{hb[0] + hb[2] / 2.0F - 1.0F, hb[1] + hb[3] / 2.0F - 1.0F, 2.0F, 2.0F};
  const auto on_port = [](const Rect& box, Vec2 p) {
    return std::ranges::any_of(marks::ports(box, 0.12F * kU, 1.2F), [&](const Port& port) {
      return std::abs(port.at.x - p.x) < 0.01F && std::abs(port.at.y - p.y) < 0.01F;
    });
  };
  EXPECT_TRUE(on_port(pin_box, ends[1])) << "a 2 × 2 box about the highlight's pin";
  EXPECT_TRUE(on_port(label_box[3], ends[4])) << "the label's box";
}

TEST(CodeMarkSpans, JoinSplitOffsetsAndHandles) {
  // One state's geometry. The pin moves along with the frame, so the offsets between spans can be
  // read off as differences in x.
  const auto geo_at = [](float x, std::string name = "box0", float rotation = 0.0F) {
    Geo g;
    auto p = marks::prim(std::move(name), marks::rect_shape({}, Color::hex(0xFF0000), 1.0F),
                         {x, 10, 20, 20}, 0);
    p.rotation = rotation;
    g.prims.push_back(p);
    g.pin = {x, 0};
    g.handles.push_back(code_motion::PointHandle{});
    return g;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, Geo>> states;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
  };
  Geo two = geo_at(0);
  two.prims.push_back(two.prims[0]);
  Geo recoloured = geo_at(0);
  recoloured.prims[0].kind = marks::rect_shape({}, Color::hex(0x00FF00), 1.0F);
  // Expected spans are first and last state, both included. A state is compared with the first one
  // of its span, not with the one before: at 0, 0.2 and 0.4 the third is only 0.2 from the second
  // but 0.4 from the first, and starts a new span. So slow drift cannot build up unseen. A shift
  // of 0.2 joins and 0.25 splits, and so does any change of name, turn, fill or number of
  // primitives.
  const std::vector<Case> cases{
      {"unchanged", {{0, geo_at(0)}, {1, geo_at(0.2F)}, {2, geo_at(-0.2F)}}, {{0, 2}}},
      {"drifting from the first",
       {{0, geo_at(0)}, {1, geo_at(0.2F)}, {2, geo_at(0.4F)}},
       {{0, 1}, {2, 2}}},
      {"moved 0.25", {{0, geo_at(0)}, {1, geo_at(0.25F)}}, {{0, 0}, {1, 1}}},
      {"a gap", {{0, geo_at(0)}, {2, geo_at(0)}}, {{0, 0}, {2, 2}}},
      {"renamed", {{0, geo_at(0)}, {1, geo_at(0, "box1")}}, {{0, 0}, {1, 1}}},
      {"turned", {{0, geo_at(0)}, {1, geo_at(0, "box0", 0.1F)}}, {{0, 0}, {1, 1}}},
      {"another count", {{0, geo_at(0)}, {1, two}}, {{0, 0}, {1, 1}}},
      {"another kind", {{0, geo_at(0)}, {1, recoloured}}, {{0, 0}, {1, 1}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const auto& s : marks::spans(c.states)) got.emplace_back(s.first, s.last);
    EXPECT_EQ(got, c.spans) << c.name;
  }

  // Offsets between adjoining spans only; handles carry their span.
  auto m = mark(wt::MarkKind::Highlight, std::nullopt);
  m.enter = wt::Effect::Pop;
  // States 0 and 1 join, 2 has moved and 4 stands alone after a gap, which makes three spans.
  const auto list =
      marks::spans({{0, geo_at(0)}, {1, geo_at(0)}, {2, geo_at(100)}, {4, geo_at(300)}});
  ASSERT_EQ(list.size(), 3U);
  std::vector<marks::MarkLayer> layers;
  std::vector<code_motion::MarkHandle> handles;
  marks::mark_layers(m, list, layers, handles);
  ASSERT_EQ(layers.size(), 3U);
  EXPECT_EQ(layers[0].name, "code-mark-40-0-box0-0");
  // The number after the mark's id is the span's place in the list, 2 here, and not its first
  // state, which is 4.
  EXPECT_EQ(layers[2].name, "code-mark-40-2-box0-0");
  EXPECT_FALSE(layers[0].role.enter_offset);
  // An exit offset leads to the next span's pin and an enter offset back to the previous one's,
  // hence 100 and -100. They are set only if the spans adjoin, so a mark that was gone for a state
  // does not slide in from its old place.
  EXPECT_EQ(layers[0].role.exit_offset, (Vec2{100, 0}));
  EXPECT_EQ(layers[1].role.enter_offset, (Vec2{-100, 0}));
  EXPECT_FALSE(layers[1].role.exit_offset) << "state 3 has no geometry";
  EXPECT_FALSE(layers[2].role.enter_offset);
  EXPECT_EQ(layers[1].role.shown, (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ(layers[0].role.enter, static_cast<std::uint8_t>(wt::Effect::Pop));
  ASSERT_EQ(handles.size(), 3U);
  // The handle is repeated for every span with the states it is valid in, so the handle in force
  // can be found for a given state.
  EXPECT_EQ(handles[0].shown, (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_EQ(handles[2].shown, (std::pair<std::size_t, std::size_t>{4, 4}));
  EXPECT_EQ(handles[2].mark, 40U);
}

}  // namespace
}  // namespace tsr_deck::layout::code
