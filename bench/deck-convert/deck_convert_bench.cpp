// Converting decks imported from deck Markdown through the slide layout:
// 50 and 300 slides with headings, text, lists, tables and code, transitions
// of every kind, unknown names, skipped slides, auto-advance and notes; the
// deck's own steps alone (identifiers, camera, cues); and one slide of each
// element kind on its own, as the editor converts the slide being edited.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "deck_text/fonts.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"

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
    text += "# Slide " + n + "\n\nSome **bold** text on slide " + n + ".\n\n- one\n- two\n\n";
    if (i % 4 == 0) text += "| a | b |\n| --- | --- |\n| 1 | 2 |\n\n";
    if (i % 10 == 0) text += "```rust\nfn main() {}\n```\n\n";
    text += ";; Notes for slide " + n + ".\n";
  }
  return text;
}

struct Doc {
  tsr_model::import::Imported imported;
  tsr_model::deck::Deck deck;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>(); },
                                           false, false};
  explicit Doc(const std::string& text)
      : imported(tsr_model::import::tessarine_markdown(text)), deck(tsr_model::deck::derive(imported.editor.blocks())) {}
};

void BM_Convert(benchmark::State& state) {
  Doc doc(deck_text(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto out = tsr_deck::convert(doc.deck, doc.imported.editor.blocks(), doc.imported.props, doc.context);
    benchmark::DoNotOptimize(out);
  }
  const auto once = tsr_deck::convert(doc.deck, doc.imported.editor.blocks(), doc.imported.props, doc.context);
  state.counters["slides"] = static_cast<double>(once.deck.slides.size());
  state.counters["cues"] = static_cast<double>(once.deck.cues.size());
  state.counters["timers"] = static_cast<double>(std::ranges::count_if(once.deck.cues, [](const auto& cue) {
    return std::holds_alternative<deck_model::CueTrigger::Timer>(cue.trigger.value);
  }));
  state.counters["warnings"] = static_cast<double>(once.warnings.size());
}
BENCHMARK(BM_Convert)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond);

// Only the deck's steps over already laid-out slides.
void BM_Assemble(benchmark::State& state) {
  Doc doc(deck_text(static_cast<int>(state.range(0))));
  const std::vector<tsr_deck::ConvertedSlide> slides(doc.deck.slides.size());
  for (auto _ : state) {
    auto out = tsr_deck::assemble(doc.deck, doc.imported.props, slides, false);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Assemble)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond);

const char* const kKinds[] = {
    "# A heading on its own\n",
    "A paragraph with **bold**, *italic* and `code` that runs long enough to wrap across a line or two.\n",
    "- one\n- two\n  - nested\n- three\n",
    "> A quote from someone.\n",
    "| a | b | c |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n",
    "```rust\nfn main() {\n    println!(\"hi\");\n}\n```\n",
};

void BM_ConvertSlide(benchmark::State& state) {
  Doc doc(kKinds[state.range(0)]);
  const auto& slide = doc.deck.slides.at(0);
  for (auto _ : state) {
    auto out = tsr_deck::convert_slide(slide, doc.imported.editor.blocks(), doc.imported.props, doc.context);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ConvertSlide)->ArgName("kind")->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace

// A long deck in a theme whose slides read the rest of the document (the
// title block's section and sheet count, a footer's total, numbered lists
// that count on across slides): `ratio` is the time per slide at 1,000
// slides over the time per slide at 100, converted in the same run; about 1
// when a slide's conversion does not grow with the deck.
std::string long_deck(int slides) {
  std::string text;
  for (int i = 0; i < slides; ++i) {
    if (i) text += "\n---\n\n";
    text += "# Slide " + std::to_string(i + 1) + "\n\n1. first\n2. second\n\nText.\n";
  }
  return text;
}

double seconds_per_slide(int slides, int rounds) {
  Doc doc(long_deck(slides));
  auto& props = doc.imported.props;
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  props.set(Target::deck(), "theme.ornament", PropValue::text("datum"));
  props.set(Target::deck(), "theme.page-numbers", PropValue::boolean(true));
  props.set(Target::deck(), "theme.title-block", PropValue::boolean(true));
  for (const auto& slide : doc.deck.slides)
    props.set(Target::slide(slide.key), "footer-right", PropValue::text("{position} / {total}"));
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    auto out = tsr_deck::convert(doc.deck, doc.imported.editor.blocks(), props, doc.context);
    benchmark::DoNotOptimize(out);
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / rounds / slides;
}

void BM_LongDeck(benchmark::State& state) {
  double small = 0, large = 0;
  for (auto _ : state) {
    small = seconds_per_slide(100, 5);
    large = seconds_per_slide(1000, 1);
  }
  state.counters["ratio"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_LongDeck)->Iterations(1)->Unit(benchmark::kMillisecond);
