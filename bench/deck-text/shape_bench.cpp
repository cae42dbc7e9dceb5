// Shaping throughput: a paragraph of about 400 characters and a text of
// 90,000, both in several styled runs, reported in characters per second.
#include <benchmark/benchmark.h>

#include <string>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"

namespace {

const std::string kSentence =
    "The quick brown fox jumps over the lazy dog, and office staff find fifty "
    "affine figures (1234567890) in their flow. ";

deck_model::TextBlock block_of(std::size_t characters) {
  deck_model::TextBlock block;
  std::size_t n = 0;
  int i = 0;
  while (n < characters) {
    deck_model::TextStyle style;
    style.size = 32.0F;
    style.weight = (i % 3 == 1) ? 700.0F : 400.0F;
    style.italic = i % 4 == 2;
    std::string text = kSentence.substr(0, std::min(kSentence.size(), characters - n));
    n += text.size();
    block.runs.push_back({std::move(text), style});
    ++i;
  }
  return block;
}

void shape(benchmark::State& state) {
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  const auto block = block_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto shaped = fonts.shape(block);
    benchmark::DoNotOptimize(shaped);
  }
  state.counters["chars/s"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(shape)->Arg(400)->Arg(90000)->Unit(benchmark::kMicrosecond);

}  // namespace
