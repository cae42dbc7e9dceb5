// The saved envelope at document scale: a 1,000-block demo document with
// 20,000 properties and 300 keyframe tracks, written and read back; and a
// deck of 300 slides read beside nlohmann's parse of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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
    auto back =
        file::read_metadata(*file::write_metadata(deck.document, deck.store, file::Assets{}));
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_WriteThenRead)->Unit(benchmark::kMillisecond);

// 300 slides of nine demo blocks each (headings, styled text, embeds, a
// table, a picture, scripts), with a layout, a transition and a background
// per slide, a position and a fill per block, and a fade on every third
// slide's first block.
std::string three_hundred_slides() {
  const tsr_blocks::Editor demo = tsr_blocks::Editor::demo(2700);
  std::vector<tsr_blocks::Block> blocks;
  for (std::size_t i = 1; i < demo.blocks().size(); ++i) {
    if (i > 1 && (i - 1) % 9 == 0) blocks.emplace_back(0, tsr_blocks::BlockKind::Paragraph, "---");
    blocks.push_back(demo.blocks()[i]);
  }
  const tsr_blocks::Editor document = tsr_blocks::Editor::create(std::move(blocks));
  props::Props store;
  std::size_t slide = 0;
  for (const tsr_blocks::Block& b : document.blocks()) {
    if (b.is_separator()) {
      const auto target = props::Target::slide(b.id);
      store.set(target, "layout",
                props::PropValue::text(slide % 2 == 0 ? "title-content" : "two-columns"));
      store.set(target, "transition", props::PropValue::text("fade"));
      store.set(target, "background", props::PropValue::text("#1e1e2e"));
      ++slide;
      continue;
    }
    const auto target = props::Target::element(b.id);
    store.set(target, "x", props::PropValue::number(static_cast<double>(b.id % 97) * 12.5));
    store.set(target, "fill", props::PropValue::text("#ff3b30"));
    if (slide % 3 == 0 && b.id % 9 == 0) {
      keyframes::NumKey key;
      key.value = 1;
      keyframes::Track track{keyframes::Body{keyframes::NumberTrack{{}, {key}, {}}},
                             keyframes::Address::property("opacity"), keyframes::Repeat::Hold};
      (void)keyframes::put(store, props::Owner::element(b.id), track);
    }
  }
  return *file::write_metadata(document, store, file::Assets{});
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Turn by turn, each going first every other time, so a busy moment of the
// machine or a warm cache favours neither. The results are freed outside the
// timing: freeing nlohmann's tree is not part of its parse, nor freeing the
// document part of reading it (the envelope's own parsed tree is).
void BM_Read300SlidesBesideNlohmann(benchmark::State& state) {
  const std::string text = three_hundred_slides();
  std::vector<double> ours, theirs;
  using Clock = std::chrono::steady_clock;
  bool ours_first = false;
  for (auto _ : state) {
    std::optional<nlohmann::json> parsed;
    std::optional<std::expected<file::Document, std::string>> read;
    auto parse = [&] {
      const auto start = Clock::now();
      parsed = nlohmann::json::parse(text, nullptr, false);
      theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    auto our_read = [&] {
      const auto start = Clock::now();
      read = file::read_metadata(text);
      ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    if (ours_first) {
      our_read();
      parse();
    } else {
      parse();
      our_read();
    }
    ours_first = !ours_first;
    if (parsed->is_discarded() || !*read) state.SkipWithError("the envelope does not read");
    benchmark::DoNotOptimize(parsed);
    benchmark::DoNotOptimize(read);
  }
  state.counters["read_ms"] = median(ours);
  state.counters["nlohmann_parse_ms"] = median(theirs);
  state.counters["ratio_read_to_parse"] = median(ours) / median(theirs);
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Read300SlidesBesideNlohmann)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
