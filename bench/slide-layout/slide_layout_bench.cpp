// Converting one slide into render layers as the editor does after every
// edit: arrangement, backdrop, element layers, maps and furniture. A
// typical text slide with a footer, a slide of decorated boxes, and two
// named list layouts: a 12-step process and a 30-word cloud.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "deck_text/fonts.hpp"
#include "tsr_deck/slide_layout.hpp"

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
  d.props.set(Target::slide(0), "footer-right", PropValue::text("{position} / {total}"));
  return d;
}

Deck boxes() {
  Deck d;
  for (int i = 0; i < 6; ++i) {
    const auto id = d.add(ElementKind::Paragraph, words(12));
    d.props.set(Target::element(id), "fill.kind", PropValue::text("color"));
    d.props.set(Target::element(id), "fill.color", PropValue::text("#223344"));
    d.props.set(Target::element(id), "border-width", PropValue::number(4));
    d.props.set(Target::element(id), "outline-width", PropValue::number(3));
    d.props.set(Target::element(id), "rotation", PropValue::number(3.0 * i));
  }
  return d;
}

// A headline and one list element of `count` entries in the named layout.
Deck named_list(const char* layout, std::size_t count, std::size_t words_each) {
  Deck d;
  d.add(ElementKind::headline(1), "How we work");
  const auto id = 100 + d.blocks.size();
  tsr_model::deck::Element e;
  e.id = id;
  e.kind = ElementKind::List;
  e.blocks = {d.blocks.size(), d.blocks.size() + count};
  for (std::size_t i = 0; i < count; ++i) {
    auto text = words(words_each + i % 3);
    d.blocks.emplace_back(id + i, tsr_blocks::BlockKind::ListItem, text);
    e.lines.push_back(std::move(text));
  }
  d.slide.elements.push_back(std::move(e));
  d.props.set(Target::element(id), "layout", PropValue::text(layout));
  return d;
}

void run(benchmark::State& state, const Deck& deck) {
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  ConvertContext context{fonts, {}, false, false};
  for (auto _ : state) {
    auto result = slide(deck.slide, deck.blocks, deck.props, context);
    benchmark::DoNotOptimize(result.slide.layers.data());
  }
}

void BM_TypicalSlide(benchmark::State& state) { run(state, typical()); }
void BM_DecoratedBoxes(benchmark::State& state) { run(state, boxes()); }

void BM_ProcessList12(benchmark::State& state) { run(state, named_list("process", 12, 3)); }
void BM_WordCloud30(benchmark::State& state) { run(state, named_list("cloud", 30, 1)); }

BENCHMARK(BM_TypicalSlide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoratedBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessList12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordCloud30)->Unit(benchmark::kMillisecond);

}  // namespace
