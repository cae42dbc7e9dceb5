// Line flow: a paragraph of about 400 characters laid out with automatic
// English hyphenation and balancing, and the same text in three columns with
// a dropped initial letter.
#include <benchmark/benchmark.h>

#include <string>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"

namespace {

deck_model::TextBlock paragraph() {
  std::string text;
  while (text.size() < 400)
    text += "Presentation software lays out paragraphs, hyphenates long words "
            "automatically and balances the lengths of their lines. ";
  text.resize(400);
  deck_model::TextStyle style;
  style.size = 32.0F;
  style.typography.language = "en-US";
  style.typography.balance = true;
  deck_model::TextBlock block = deck_model::TextBlock::plain(std::move(text), style);
  block.flow.hyphens = deck_model::Hyphens::Auto;
  return block;
}

void BM_HyphenatedBalancedParagraph(benchmark::State& state) {
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  const auto block = paragraph();
  for (auto _ : state) benchmark::DoNotOptimize(fonts.layout(block, 700.0F));
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_HyphenatedBalancedParagraph);

void BM_ThreeColumnsWithInitialLetter(benchmark::State& state) {
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  auto block = paragraph();
  block.flow.columns = 3;
  block.flow.initial_letter = 3;
  for (auto _ : state) benchmark::DoNotOptimize(fonts.layout(block, 1200.0F));
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_ThreeColumnsWithInitialLetter);

}  // namespace
