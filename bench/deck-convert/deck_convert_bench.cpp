// Assembling a render deck from laid-out slides: identifiers, notes, slide
// warnings, the camera and the cues with their transitions, for decks of 50
// and 300 slides imported from deck Markdown (transitions of every kind,
// unknown names, skipped slides, auto-advance, notes and code steps).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "tsr_deck/assemble.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

const char* const kTransitions[] = {"push", "move", "cube", "none", "smart-move", "sparkle", "fade", "prism"};

std::string deck_text(int slides) {
  std::string text;
  for (int i = 0; i < slides; ++i) {
    const std::string n = std::to_string(i + 1);
    if (i) {
      text += std::string("\n--- :: transition: \"(0.80;") + kTransitions[i % 8] + ";right)\"";
      if (i % 7 == 0) text += ", skip: true";
      if (i % 5 == 0) text += ", auto-advance: 4";
      text += "\n\n";
    }
    text += "# Slide " + n + "\n\nSome text on slide " + n + ".\n\n- one\n- two\n\n";
    if (i % 10 == 0) text += "```rust\nfn main() {}\n```\n\n";
    text += ";; Notes for slide " + n + ".\n";
  }
  return text;
}

void BM_Assemble(benchmark::State& state) {
  const auto imported = tsr_model::import::tessarine_markdown(deck_text(static_cast<int>(state.range(0))));
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  std::vector<deck_model::Slide> slides(deck.slides.size());
  for (auto _ : state) {
    auto out = tsr_deck::assemble(deck, imported.props, slides, false);
    benchmark::DoNotOptimize(out);
  }
  const auto once = tsr_deck::assemble(deck, imported.props, slides, false);
  state.counters["slides"] = static_cast<double>(deck.slides.size());
  state.counters["cues"] = static_cast<double>(once.deck.cues.size());
  state.counters["timers"] = static_cast<double>(std::ranges::count_if(once.deck.cues, [](const auto& cue) {
    return std::holds_alternative<deck_model::CueTrigger::Timer>(cue.trigger.value);
  }));
  state.counters["warnings"] = static_cast<double>(once.warnings.size());
}
BENCHMARK(BM_Assemble)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_AssembleReduced(benchmark::State& state) {
  const auto imported = tsr_model::import::tessarine_markdown(deck_text(300));
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  std::vector<deck_model::Slide> slides(deck.slides.size());
  for (auto _ : state) {
    auto out = tsr_deck::assemble(deck, imported.props, slides, true);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AssembleReduced)->Unit(benchmark::kMillisecond);

// One slide's own steps (notes and warnings) for a slide with a code block.
void BM_FinishSlide(benchmark::State& state) {
  const auto imported = tsr_model::import::tessarine_markdown(deck_text(12));
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  const auto& slide = deck.slides.at(10);
  for (auto _ : state) {
    deck_model::Slide render;
    std::vector<tsr_deck::Warning> warnings;
    tsr_deck::finish_slide(imported.props, slide, 10, render, warnings);
    benchmark::DoNotOptimize(render);
  }
}
BENCHMARK(BM_FinishSlide)->Unit(benchmark::kMicrosecond);

}  // namespace
