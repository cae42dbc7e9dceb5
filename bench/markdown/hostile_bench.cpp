// Hostile Markdown against the import's guards: a crafted table of 1,000
// columns over 20,000 rows, a table row of 50,000 pipes, deep quotes, lists,
// emphasis and toggles, tables above the cell limit, a 5 MB line and 20,000
// separators. Each input is read beside a peer of the same size in the same
// iteration: plain paragraphs of short words, the cheapest text there is.
// The counter `over_plain` is the input's time over the peer's; a guard that
// stops working shows as a ratio that grows with the input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tsr_model/import.hpp"
#include "tsr_model/import/markdown.hpp"
#include "tsr_model/props.hpp"

namespace {

using tsr_model::import::markdown::Blocks;

struct Input {
  const char* name;
  std::string text;
  bool whole_deck;  // through the deck import, else the block reader alone
};

std::string row(std::size_t cells, std::string_view cell) {
  std::string out = "|";
  for (std::size_t i = 0; i < cells; ++i) out += std::string(cell) + "|";
  return out;
}

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = [] {
    std::vector<Input> v;
    std::string crafted = row(1000, "") + "\n" + row(1000, "-") + "\n";
    for (int i = 0; i < 20000; ++i) crafted += "|\n";
    v.push_back({"crafted wide table", crafted, false});
    v.push_back({"a row of pipes", "|a|\n|-|\n" + std::string(50000, '|') + "\n", false});
    v.push_back({"deep quotes", std::string(50000, '>') + " x\n", true});
    std::string lists;
    for (int i = 0; i < 2000; ++i)
      lists += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
    v.push_back({"deep lists", lists, true});
    v.push_back({"deep emphasis", std::string(20000, '*') + "x" + std::string(20000, '*'), true});
    std::string toggles;
    for (int i = 0; i < 2000; ++i) toggles += "<details>\n<summary>s</summary>\n\n";
    for (int i = 0; i < 2000; ++i) toggles += "</details>\n\n";
    v.push_back({"deep toggles", toggles, true});
    std::string long_table = "| a | b |\n| --- | --- |\n";
    for (int i = 0; i < 60000; ++i) long_table += "| x | y |\n";
    v.push_back({"a long table", long_table, true});
    v.push_back({"a 5 MB line", std::string(5 << 20, 'a'), true});
    std::string separators;
    for (int i = 0; i < 20000; ++i) separators += "---\n";
    v.push_back({"many separators", separators, true});
    return v;
  }();
  return all;
}

// Plain paragraphs of the same byte count.
std::string plain_like(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 16);
  while (out.size() < bytes) out += "a few plain words\n\n";
  out.resize(bytes);
  return out;
}

double seconds_to_read(const Input& input, const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  if (input.whole_deck) {
    benchmark::DoNotOptimize(tsr_model::import::tessarine_markdown(text));
  } else {
    Blocks blocks;
    tsr_model::props::Props store;
    blocks.parse_plain(text, store);
    benchmark::DoNotOptimize(blocks);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HostileOverPlain(benchmark::State& state) {
  const Input& input = inputs()[static_cast<std::size_t>(state.range(0))];
  const std::string plain = plain_like(input.text.size());
  double hostile = 0, peer = 0;
  for (auto _ : state) {
    hostile = seconds_to_read(input, input.text);
    peer = seconds_to_read(input, plain);
    state.SetIterationTime(hostile);
  }
  state.SetLabel(input.name);
  state.counters["kb"] = static_cast<double>(input.text.size()) / 1024.0;
  state.counters["over_plain"] = hostile / std::max(peer, 1e-9);
}
BENCHMARK(BM_HostileOverPlain)->DenseRange(0, 8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
