// Converting one slide into render layers as the editor does after every
// edit: arrangement, backdrop, element layers, maps and furniture. A
// typical text slide with a footer, and a slide of decorated boxes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "deck_text/fonts.hpp"
#include "tsr_deck/slide_layout.hpp"

namespace {

using namespace tsr_deck::layout;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

std::string words(std::size_t count) {
  static const char* kWords[] = {"slides", "carry", "ideas", "across", "a",
                                 "room",   "with",  "clear", "type"};
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[i % 9];
  }
  return out;
}

struct Deck {
  tsr_model::props::Props props;
  std::vector<tsr_blocks::Block> blocks;
  tsr_model::deck::Slide slide;

  std::uint64_t add(ElementKind kind, std::string text) {
    const auto id = 100 + blocks.size();
    blocks.emplace_back(id, tsr_blocks::BlockKind::Paragraph, text);
    Element e;
    e.id = id;
    e.kind = kind;
    e.blocks = {blocks.size() - 1, blocks.size()};
    e.lines = {std::move(text)};
    slide.elements.push_back(std::move(e));
    return id;
  }
};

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

BENCHMARK(BM_TypicalSlide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoratedBoxes)->Unit(benchmark::kMillisecond);

}  // namespace
