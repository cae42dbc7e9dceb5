#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "deck_model/hash.hpp"
#include "deck_model/text.hpp"

// Every composited slide is keyed by the content hash of its JSON, so hashing
// a text-heavy slide must stay far below a frame's budget.
namespace {

std::vector<deck_model::TextBlock> text_blocks(std::size_t count) {
  std::vector<deck_model::TextBlock> blocks;
  for (std::size_t i = 0; i < count; ++i) {
    deck_model::TextStyle style;
    style.size = 24.0F + static_cast<float>(i % 7);
    style.color = deck_model::Color::hex(static_cast<std::uint32_t>(0x102030 * (i + 1)));
    if (i % 3 == 0) style.link = "https://example.com/" + std::to_string(i);
    auto block = deck_model::TextBlock::plain(
        "Paragraph " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog.", style);
    deck_model::TextStyle bold = style;
    bold.weight = 700.0F;
    block.runs.push_back({" And a bold \"quoted\" tail.", bold});
    if (i % 4 == 0) block.flow.columns = 2;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

void BM_ContentHashTextBlocks(benchmark::State& state) {
  const auto blocks = text_blocks(static_cast<std::size_t>(state.range(0)));
  const auto bytes = deck_model::to_json_text(blocks).size();
  for (auto _ : state) benchmark::DoNotOptimize(deck_model::hash::content_hash(blocks));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ContentHashTextBlocks)->Arg(100)->Arg(5000);

void BM_JsonTextTextBlocks(benchmark::State& state) {
  const auto blocks = text_blocks(static_cast<std::size_t>(state.range(0)));
  const auto bytes = deck_model::to_json_text(blocks).size();
  for (auto _ : state) benchmark::DoNotOptimize(deck_model::to_json_text(blocks));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_JsonTextTextBlocks)->Arg(5000);

void BM_SipHashRaw(benchmark::State& state) {
  const std::string text(1 << 20, 'x');
  for (auto _ : state) {
    deck_model::hash::SipHasher13 h;
    h.write(text);
    benchmark::DoNotOptimize(h.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SipHashRaw);

}  // namespace
