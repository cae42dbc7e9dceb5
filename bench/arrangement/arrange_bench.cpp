// Arranging one slide as the editor does on every keystroke: a typical
// slide (a headline, three paragraphs and a quote), an overflowing one (the
// full arrangement, then the autoscale search), and an overflowing one
// whose long paragraph auto-fits its box (the text-scale search). The time
// per iteration is the time of one conversion's arrangement.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "deck_text/fonts.hpp"
#include "tsr_deck/arrange.hpp"
#include "tsr_deck/autoscale.hpp"

#include "../common/text_slide.hpp"

namespace {

using namespace tsr_deck::layout;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

using bench_fixture::words;
using Deck = bench_fixture::TextSlide;

Deck typical() {
  Deck d;
  d.add(ElementKind::headline(1), "Quarterly review");
  for (int i = 0; i < 3; ++i) d.add(ElementKind::Paragraph, words(24));
  d.add(ElementKind::Quote, words(14));
  return d;
}

Deck overflowing(bool auto_fit) {
  Deck d;
  d.add(ElementKind::headline(1), "Everything we learned");
  for (int i = 0; i < 6; ++i) {
    const auto id = d.add(ElementKind::Paragraph, words(60));
    if (auto_fit && i == 0) {
      d.props.set(Target::element(id), "height", PropValue::number(120));
      d.props.set(Target::element(id), "auto-fit", PropValue::boolean(true));
    }
  }
  d.props.set(Target::slide(0), "autoscale", PropValue::boolean(true));
  return d;
}

void run(benchmark::State& state, const Deck& deck) {
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  ConvertContext context{fonts, {}, false, false};
  const auto look = tsr_deck::look::for_slide(deck.props, deck.slide);
  Frame frame;
  frame.pad_left = frame.pad_right = 120;
  frame.pad_top = frame.pad_bottom = 80;
  const bool enabled = autoscale_enabled(deck.props, deck.slide.key);
  for (auto _ : state) {
    auto result = autoscale(1.0F, enabled, [&](float scale) {
      return arrange(deck.slide, deck.blocks, deck.props, look, frame, context, scale);
    });
    benchmark::DoNotOptimize(result.overflow);
  }
}

void BM_TypicalSlide(benchmark::State& state) { run(state, typical()); }
void BM_OverflowingSlide(benchmark::State& state) { run(state, overflowing(false)); }
void BM_OverflowingAutoFit(benchmark::State& state) { run(state, overflowing(true)); }

BENCHMARK(BM_TypicalSlide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverflowingSlide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverflowingAutoFit)->Unit(benchmark::kMillisecond);

}  // namespace
