// Importing and exporting a 500-slide deck Markdown text: every slide has a
// heading, styled text with element options, a list, a table and notes, and
// every tenth a code block and a toggle.
#include <benchmark/benchmark.h>

#include <string>

#include "tsr_model/deck.hpp"
#include "tsr_model/export.hpp"
#include "tsr_model/import.hpp"

namespace {

std::string deck_text(int slides) {
  std::string text = ";; deck defaults and theme (spike keys): theme-name: clear\n\n";
  for (int i = 0; i < slides; ++i) {
    const std::string n = std::to_string(i + 1);
    if (i) text += "\n--- :: transition: \"(0.60;push;left)\"\n\n";
    text += "# Slide " + n + "\n\n";
    text += ":: animate-in: \"(0.40;fade)\", opacity: 0.9\nSome **bold** and *italic* text on slide " + n + ".\n\n";
    text += "- one\n- two\n- three\n\n";
    text += "| a | b |\n| --- | --- |\n| 1 | 2 |\n\n";
    if (i % 10 == 0) {
      text += "```rust\nfn main() {}\n```\n\n";
      text += "<details>\n<summary>More</summary>\n\nHidden text.\n\n</details>\n\n";
    }
    text += ";; Notes for slide " + n + ".\n";
  }
  return text;
}

void BM_Import500(benchmark::State& state) {
  const std::string text = deck_text(500);
  for (auto _ : state) {
    auto imported = tsr_model::import::tessarine_markdown(text);
    benchmark::DoNotOptimize(imported);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Import500)->Unit(benchmark::kMillisecond);

void BM_Export500(benchmark::State& state) {
  const auto imported = tsr_model::import::tessarine_markdown(deck_text(500));
  const auto& blocks = imported.editor.blocks();
  for (auto _ : state) {
    const auto deck = tsr_model::deck::derive(blocks);
    auto text = tsr_model::export_::tessarine_markdown_with_notes(deck, blocks, imported.props,
                                                                  tsr_model::export_::Notes::Yes);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Export500)->Unit(benchmark::kMillisecond);

}  // namespace
