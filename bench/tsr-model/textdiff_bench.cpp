// The text diff on code of presentation size and past it: two 2,000-line
// versions with scattered edits (the line table is at its 4,000,000-cell
// limit), and a changed stretch of more tokens than the token table takes,
// wholly rewritten, where the greedy search runs until its history budget
// and the stretch is then replaced whole. Both stay within the budget.
#include <benchmark/benchmark.h>

#include <string>

#include "tsr_model/textdiff.hpp"

namespace {

std::string code(std::size_t lines, std::size_t every, std::string_view edit) {
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    if (every != 0 && i % every == every / 2) {
      out += std::string(edit) + std::to_string(i) + ");\n";
    } else {
      out += "    let value_" + std::to_string(i) + " = compute(" + std::to_string(i % 17) + ", state);\n";
    }
  }
  return out;
}

void BM_DiffTwoThousandLines(benchmark::State& state) {
  const std::string old_text = code(2000, 0, "");
  const std::string new_text = code(2000, 40, "    log(");
  for (auto _ : state) {
    auto d = tsr_model::textdiff::diff(old_text, new_text);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_DiffTwoThousandLines)->Unit(benchmark::kMillisecond);

void BM_DiffRewrittenStretchPastTheTable(benchmark::State& state) {
  // One line each of 2,500 words and spaces: 5,000 tokens a side, so the
  // token comparison is far past the 4,000,000-cell table.
  std::string old_text;
  std::string new_text;
  for (int i = 0; i < 2500; ++i) {
    old_text += "alpha" + std::to_string(i) + " ";
    new_text += "omega" + std::to_string(i * 7) + " ";
  }
  for (auto _ : state) {
    auto d = tsr_model::textdiff::diff(old_text, new_text);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_DiffRewrittenStretchPastTheTable)->Unit(benchmark::kMillisecond);

void BM_CharacterEdits(benchmark::State& state) {
  const std::string old_text = code(2000, 0, "");
  std::string new_text = old_text;
  new_text.insert(new_text.size() / 2, "inserted text ");
  for (auto _ : state) {
    auto e = tsr_model::textdiff::character_edits(old_text, new_text);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_CharacterEdits)->Unit(benchmark::kMicrosecond);

}  // namespace
