// The Markdown import's reading layers at deck scale: a generated deck of 500
// slides (about 150 KB) with headings, styled text, lists, tasks, tables,
// charts, code, images, media links, toggles and directive lines, read slide
// by slide into one block list. Budget: under 100 ms for the whole deck.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tsr_model/import/markdown.hpp"
#include "tsr_model/props.hpp"

namespace {

using tsr_model::import::markdown::Blocks;

std::string slide(int n) {
  const std::string i = std::to_string(n);
  std::string s = "# Slide " + i + " *numbers*\n\n";
  s += "Revenue grew **" + i + "%** per the [report](https://ex.org/" + i +
       ") with <u>steady</u> <span style=\"color: #ff3b30\">margins</span>.\n\n";
  s += "- `code` and ~~old~~\n  - detail " + i + "\n- [x] done task\n\n";
  switch (n % 5) {
    case 0:
      s += "| Region | Q1 | Q2 |\n|:--|--:|:-:|\n| North | " + i + " | 12 |\n| South | 7 | **9** |\n\n";
      break;
    case 1: s += "```rust ignore\nfn main() {\n    println!(\"" + i + "\");\n}\n```\n\n"; break;
    case 2: s += "[Chart]\n| Year | Sales |\n|---|---|\n| 2024 | " + i + " |\n| 2025 | 30 |\n\n"; break;
    case 3:
      s += "<details open>\n<summary>Speaker **details** " + i + "</summary>\n\n::color: blue\nHidden body text.\n\n"
           "1. step one\n2. step two\n\n</details>\n\n";
      break;
    default: s += "![Image](pictures/chart%20" + i + ".png)\n\n[Video](clips/demo.MP4?t=3)\n\n"; break;
  }
  s += "::align: center\n> A closing quote.\n";
  return s;
}

std::vector<std::string> make_deck() {
  std::vector<std::string> slides;
  for (int n = 0; n < 500; ++n) slides.push_back(slide(n));
  return slides;
}

void BM_ReadDeck(benchmark::State& state) {
  const std::vector<std::string> slides = make_deck();
  std::size_t bytes = 0;
  for (const auto& s : slides) bytes += s.size() + 4;  // and a "---" line each
  std::size_t count = 0;
  for (auto _ : state) {
    Blocks blocks;
    tsr_model::props::Props store;
    for (const auto& s : slides) blocks.parse(s, store);
    count = blocks.blocks.size();
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["deck_kb"] = static_cast<double>(bytes) / 1024.0;
  state.counters["blocks"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadDeck)->Unit(benchmark::kMillisecond);

}  // namespace
