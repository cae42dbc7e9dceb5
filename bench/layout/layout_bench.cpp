// Layout of generated trees: nested flex trees of 1,000 and 10,000 nodes
// with mixed content-sized containers, a flat list of 1,000 nodes and a
// 31 x 31 grid, each laid out from scratch, and a relayout after one leaf
// changed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "flexgrid/layout.hpp"

namespace {

using namespace flexgrid;

constexpr Size<AvailableSpace> kViewport{AvailableSpace::definite(1200), AvailableSpace::definite(800)};

// Deterministic variety: fixed, percentage, auto and growing sizes, rows and
// columns, some wrapping.
struct Generator {
  std::uint32_t state = 12345;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  Style container() {
    Style s;
    s.flex_direction = next() % 2 ? FlexDirection::Row : FlexDirection::Column;
    if (next() % 4 == 0) s.flex_wrap = FlexWrap::Wrap;
    // Like a real interface, most containers get a length or a share of
    // their parent in at least one axis; a third are sized by content.
    switch (next() % 3) {
      case 0:
        s.size.width = Length::percent(0.5f + static_cast<float>(next() % 50) / 100);
        break;
      case 1:
        s.size.height = Length::px(static_cast<float>(40 + next() % 200));
        break;
      default:
        break;
    }
    s.padding = {Length::px(2), Length::px(2), Length::px(2), Length::px(2)};
    s.gap = {Length::px(4), Length::px(4)};
    s.flex_grow = static_cast<float>(next() % 2);
    if (next() % 5 == 0) s.align_items = Alignment{Align::Center, false};
    return s;
  }
  Style leaf() {
    Style s;
    switch (next() % 4) {
      case 0:
        s.size = {Length::px(static_cast<float>(10 + next() % 90)), Length::px(static_cast<float>(10 + next() % 40))};
        break;
      case 1:
        s.flex_grow = 1;
        s.min_size.width = Length::px(20);
        break;
      case 2:
        s.flex_basis = Length::percent(0.25f);
        s.size.height = Length::px(20);
        break;
      default:
        break;  // sized by its measured content
    }
    return s;
  }
};

Size<float> measure_words(const MeasureInput& in) {
  const auto words = static_cast<float>(std::any_cast<int>(in.payload));
  const float max_w = words * 30;
  float w = max_w;
  if (in.known_dimensions.width) {
    w = *in.known_dimensions.width;
  } else if (in.available_space.width.kind == AvailableSpace::Kind::MinContent) {
    w = 30;
  } else if (in.available_space.width.is_definite()) {
    w = std::max(30.0f, std::min(in.available_space.width.value, max_w));
  }
  const float per_line = std::max(1.0f, static_cast<float>(static_cast<int>(w / 30)));
  return {w, in.known_dimensions.height.value_or(10 * std::ceil(words / per_line))};
}

// A tree of about `count` nodes, fanning out by up to 8 a level.
NodeId build_flex(Tree& tree, int count, NodeId& some_leaf) {
  Generator gen;
  std::vector<NodeId> level;
  int made = 0;
  // Build bottom-up: leaves first, then group them into containers.
  const int leaves = count * 7 / 8;
  for (int i = 0; i < leaves; ++i) {
    level.push_back(tree.new_leaf(gen.leaf(), static_cast<int>(1 + gen.next() % 6)));
    ++made;
  }
  some_leaf = level[level.size() / 2];
  while (level.size() > 1) {
    std::vector<NodeId> up;
    std::size_t i = 0;
    while (i < level.size()) {
      const std::size_t n = std::min<std::size_t>(level.size() - i, 2 + gen.next() % 7);
      up.push_back(tree.new_node(gen.container(), std::span<const NodeId>(level.data() + i, n)));
      ++made;
      i += n;
    }
    level = std::move(up);
  }
  Style root;
  root.size = {Length::percent(1), Length::percent(1)};
  Tree& t = tree;
  const NodeId r = t.new_node(root, {level[0]});
  return r;
}

// A list of 100 rows of 9 text leaves each: the shape of a typical panel.
NodeId build_rows(Tree& tree, NodeId& some_leaf) {
  std::vector<NodeId> rows;
  for (int r = 0; r < 100; ++r) {
    std::vector<NodeId> cells;
    for (int c = 0; c < 9; ++c) {
      Style cell;
      cell.flex_grow = c == 0 ? 1.0f : 0.0f;
      cell.padding = {Length::px(4), Length::px(4), Length::px(2), Length::px(2)};
      cells.push_back(tree.new_leaf(cell, 1 + (r + c) % 4));
    }
    Style row;
    row.gap.width = Length::px(8);
    row.align_items = Alignment{Align::Center, false};
    rows.push_back(tree.new_node(row, cells));
  }
  some_leaf = tree.children(rows[50])[3];
  Style list;
  list.flex_direction = FlexDirection::Column;
  list.size.width = Length::percent(1);
  return tree.new_node(list, rows);
}

NodeId build_grid(Tree& tree, NodeId& some_leaf) {
  Style grid;
  grid.display = Display::Grid;
  grid.gap = {Length::px(2), Length::px(2)};
  for (int i = 0; i < 31; ++i) {
    const TrackSize t = i % 3 == 0   ? TrackSize::of(TrackBreadth::fr(1))
                        : i % 3 == 1 ? TrackSize::of(TrackBreadth::auto_())
                                     : TrackSize::minmax(TrackBreadth::px(10), TrackBreadth::max_content());
    grid.grid_template_columns.push_back(t);
    grid.grid_template_rows.push_back(t);
  }
  std::vector<NodeId> cells;
  for (int i = 0; i < 31 * 31; ++i) cells.push_back(tree.new_leaf(Style{}, 1 + i % 4));
  some_leaf = cells[cells.size() / 2];
  return tree.new_node(grid, cells);
}

template <class Build>
void from_scratch(benchmark::State& state, Build build) {
  for (auto _ : state) {
    state.PauseTiming();
    Tree tree;
    tree.set_measure(measure_words);
    NodeId leaf;
    const NodeId root = build(tree, leaf);
    state.ResumeTiming();
    tree.compute_layout(root, kViewport);
    benchmark::DoNotOptimize(tree.layout(root).size.height);
    state.PauseTiming();
    state.counters["nodes"] = static_cast<double>(tree.node_count());
    tree = Tree{};
    state.ResumeTiming();
  }
}

template <class Build>
void one_leaf_changed(benchmark::State& state, Build build) {
  Tree tree;
  tree.set_measure(measure_words);
  NodeId leaf;
  const NodeId root = build(tree, leaf);
  tree.compute_layout(root, kViewport);
  int words = 1;
  for (auto _ : state) {
    tree.set_payload(leaf, words = words % 6 + 1);
    tree.compute_layout(root, kViewport);
    benchmark::DoNotOptimize(tree.layout(root).size.height);
  }
  state.counters["nodes"] = static_cast<double>(tree.node_count());
}

void BM_Flex1000(benchmark::State& s) {
  from_scratch(s, [](Tree& t, NodeId& l) { return build_flex(t, 1000, l); });
}
void BM_Flex10000(benchmark::State& s) {
  from_scratch(s, [](Tree& t, NodeId& l) { return build_flex(t, 10000, l); });
}
void BM_Rows1000(benchmark::State& s) { from_scratch(s, build_rows); }
void BM_Grid31x31(benchmark::State& s) { from_scratch(s, build_grid); }
void BM_Flex10000_OneLeafChanged(benchmark::State& s) {
  one_leaf_changed(s, [](Tree& t, NodeId& l) { return build_flex(t, 10000, l); });
}

BENCHMARK(BM_Flex1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Flex10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rows1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grid31x31)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Flex10000_OneLeafChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
