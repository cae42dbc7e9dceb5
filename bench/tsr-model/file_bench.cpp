// The saved envelope at document scale: a 1,000-block demo document with
// 20,000 properties and 300 keyframe tracks, written and read back.
#include <benchmark/benchmark.h>

#include "tsr_model/file.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace {

using namespace tsr_model;

struct Deck {
  tsr_blocks::Editor document = tsr_blocks::Editor::demo(1000);
  props::Props store;
};

Deck make_deck() {
  Deck deck;
  for (std::uint64_t i = 0; i < 20000; ++i) {
    deck.store.set(props::Target::element(2 + i / 20), "key" + std::to_string(i % 20),
                   i % 2 == 0 ? props::PropValue::number(static_cast<double>(i) / 4)
                              : props::PropValue::text("t" + std::to_string(i)));
  }
  for (std::uint64_t i = 0; i < 300; ++i) {
    keyframes::NumKey key;
    key.value = static_cast<double>(i) / 300;
    keyframes::Track track{keyframes::Body{keyframes::NumberTrack{{}, {key}, {}}},
                           keyframes::Address::property("opacity"), keyframes::Repeat::Hold};
    (void)keyframes::put(deck.store, props::Owner::element(2 + i), track);
  }
  return deck;
}

void BM_WriteEnvelope(benchmark::State& state) {
  const Deck deck = make_deck();
  const file::Assets assets;
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = file::write_metadata(deck.document, deck.store, assets);
    size = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteEnvelope)->Unit(benchmark::kMillisecond);

void BM_ReadEnvelope(benchmark::State& state) {
  const Deck deck = make_deck();
  const std::string text = *file::write_metadata(deck.document, deck.store, file::Assets{});
  for (auto _ : state) {
    auto back = file::read_metadata(text);
    if (!back) state.SkipWithError(back.error().c_str());
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadEnvelope)->Unit(benchmark::kMillisecond);

void BM_WriteThenRead(benchmark::State& state) {
  const Deck deck = make_deck();
  for (auto _ : state) {
    auto back = file::read_metadata(*file::write_metadata(deck.document, deck.store, file::Assets{}));
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_WriteThenRead)->Unit(benchmark::kMillisecond);

}  // namespace
