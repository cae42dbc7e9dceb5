// A UI frame of 2,000 nodes beside flexgrid alone on the same tree. Each
// iteration changes the window's width by one pixel, so the whole tree is
// laid out again; the UI frame then reads it back (ComputedNode,
// UiGlobalTransform), propagates visibility, computes clips and the stack,
// and extracts and prepares the paint instances. Flexgrid alone sets the
// root's width, lays out and reads every node's box. The counter
// "ui_over_flexgrid" is the ratio of the two, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "flexgrid/layout.hpp"
#include "render.hpp"
#include "ui/ui.hpp"
#include "window/window.hpp"

namespace {

using namespace ui;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 39, kCells = 50, kFooter = 10;  // 1 + 39 + 1,950 + 10 = 2,000 nodes

Node row_style() {
  Node n;
  n.column_gap = Val::px(2);
  n.padding = UiRect::all(Val::px(1));
  n.height = Val::px(20);
  return n;
}
Node cell_style(int i) {
  Node n;
  n.flex_grow = 1;
  n.min_width = Val::px(4);
  n.height = Val::percent(100);
  n.border = UiRect::all(Val::px(i % 3 == 0 ? 1.0f : 0.0f));
  return n;
}

struct UiFrame {
  ecs::App app;
  ecs::Entity window{};
  detail::ExtractedUi extracted;

  UiFrame() {
    window::WindowPlugin wp;
    wp.primary_window->resolution = window::WindowResolution::logical(1600, 960);
    app.add_plugins(wp);
    app.add_plugins(UiPlugin{});
    auto& w = app.world();
    w.spawn(window::Camera{});
    for (ecs::Entity e : w.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) window = e;
    Node root;
    root.width = Val::percent(100);
    root.flex_direction = FlexDirection::Column;
    root.row_gap = Val::px(1);
    root.overflow = Overflow::clip();
    const ecs::Entity r = w.spawn(root, BackgroundColor{Color::srgb_u8(247, 247, 248)});
    for (int i = 0; i < kRows; ++i) {
      const ecs::Entity row = w.spawn(row_style());
      w.set_parent(row, r);
      for (int j = 0; j < kCells; ++j) {
        const ecs::Entity cell = w.spawn(cell_style(j), BackgroundColor{Color::white()});
        if (j % 3 == 0) w.insert(cell, BorderColor::all(Color::srgb_u8(218, 218, 223)));
        if (j % 7 == 0) w.insert(cell, BorderRadius::px(3));
        w.set_parent(cell, row);
      }
    }
    for (int i = 0; i < kFooter; ++i) {
      const ecs::Entity leaf = w.spawn(cell_style(i));
      w.set_parent(leaf, r);
    }
  }
  void frame(std::uint32_t width) {
    app.world().get_mut<window::Window>(window)->get().resolution.set_physical(width, 960);
    app.update();
    detail::extract(app.world(), extracted);
    detail::prepare(extracted);
    benchmark::DoNotOptimize(extracted.views.front().instances.size());
  }
};

flexgrid::Style flex(const Node& n) {
  flexgrid::Style s;
  s.size = {n.width.is_auto() ? flexgrid::Length::auto_()
                              : (n.width.unit == Val::Unit::Percent ? flexgrid::Length::percent(n.width.value / 100)
                                                                    : flexgrid::Length::px(n.width.value)),
            n.height.is_auto() ? flexgrid::Length::auto_()
                               : (n.height.unit == Val::Unit::Percent ? flexgrid::Length::percent(n.height.value / 100)
                                                                      : flexgrid::Length::px(n.height.value))};
  s.min_size.width = n.min_width.is_auto() ? flexgrid::Length::auto_() : flexgrid::Length::px(n.min_width.value);
  s.flex_direction = n.flex_direction;
  s.flex_grow = n.flex_grow;
  s.gap = {flexgrid::Length::px(n.column_gap.value), flexgrid::Length::px(n.row_gap.value)};
  s.padding = {flexgrid::Length::px(n.padding.left.value), flexgrid::Length::px(n.padding.right.value),
               flexgrid::Length::px(n.padding.top.value), flexgrid::Length::px(n.padding.bottom.value)};
  s.border = {flexgrid::Length::px(n.border.left.value), flexgrid::Length::px(n.border.right.value),
              flexgrid::Length::px(n.border.top.value), flexgrid::Length::px(n.border.bottom.value)};
  s.overflow = {n.overflow.x, n.overflow.y};
  return s;
}

struct FlexgridAlone {
  flexgrid::Tree tree;
  flexgrid::NodeId viewport = 0, root = 0;
  std::vector<flexgrid::NodeId> all;

  FlexgridAlone() {
    Node r;
    r.width = Val::percent(100);
    r.flex_direction = FlexDirection::Column;
    r.row_gap = Val::px(1);
    r.overflow = Overflow::clip();
    std::vector<flexgrid::NodeId> rows;
    for (int i = 0; i < kRows; ++i) {
      std::vector<flexgrid::NodeId> cells;
      for (int j = 0; j < kCells; ++j) cells.push_back(tree.new_leaf(flex(cell_style(j))));
      all.insert(all.end(), cells.begin(), cells.end());
      rows.push_back(tree.new_node(flex(row_style()), cells));
      all.push_back(rows.back());
    }
    for (int i = 0; i < kFooter; ++i) {
      rows.push_back(tree.new_leaf(flex(cell_style(i))));
      all.push_back(rows.back());
    }
    root = tree.new_node(flex(r), rows);
    all.push_back(root);
    viewport = tree.new_node({}, {root});
  }
  void frame(float width) {
    flexgrid::Style vp;
    vp.size = {flexgrid::Length::px(width), flexgrid::Length::px(960)};
    vp.align_items = flexgrid::Alignment{flexgrid::Align::Start, false};  // as the UI's viewport
    tree.set_style(viewport, vp);
    tree.compute_layout(viewport, {flexgrid::AvailableSpace::definite(width), flexgrid::AvailableSpace::definite(960)});
    float sum = 0;
    for (flexgrid::NodeId n : all) sum += tree.layout(n).size.width + tree.layout(n).location.x;
    benchmark::DoNotOptimize(sum);
  }
};

void BM_UiFrameBesideFlexgrid(benchmark::State& state) {
  UiFrame ui;
  FlexgridAlone bare;
  ui.frame(1600);
  bare.frame(1600);
  Clock::duration ui_time{}, bare_time{};
  std::uint32_t width = 1600;
  for (auto _ : state) {
    width = width == 1600 ? 1601 : 1600;
    const auto t0 = Clock::now();
    ui.frame(width);
    const auto t1 = Clock::now();
    bare.frame(static_cast<float>(width));
    const auto t2 = Clock::now();
    ui_time += t1 - t0;
    bare_time += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ui_ms"] = std::chrono::duration<double, std::milli>(ui_time).count() / n;
  state.counters["flexgrid_ms"] = std::chrono::duration<double, std::milli>(bare_time).count() / n;
  state.counters["ui_over_flexgrid"] =
      std::chrono::duration<double>(ui_time).count() / std::chrono::duration<double>(bare_time).count();
  state.counters["instances"] = static_cast<double>(ui.extracted.views.front().instances.size());
}
BENCHMARK(BM_UiFrameBesideFlexgrid)->Unit(benchmark::kMillisecond);

}  // namespace
