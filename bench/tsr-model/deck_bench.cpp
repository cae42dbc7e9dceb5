// Deriving the slide and element view, which runs on every keystroke: a
// document of mixed headings, paragraphs, lists, toggles and embeds with a
// separator every ten blocks. The 1,000 / 3,000 / 10,000 / 30,000 block runs
// and the fitted complexity show that derivation stays linear in the block
// count. The per-block time still creeps up with size: at the larger sizes
// most of it is the allocator (freeing and refaulting the whole deck each
// iteration), not the derivation.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tsr_model/deck.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;

std::vector<Block> document(std::size_t n) {
  std::vector<Block> blocks;
  blocks.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t id = i + 1;
    switch (i % 10) {
      case 0:
        blocks.emplace_back(id, BlockKind::Paragraph, "---");
        break;
      case 1:
        blocks.emplace_back(id, BlockKind::heading(1), "Slide heading " + std::to_string(i));
        break;
      case 2:
        blocks.emplace_back(id, BlockKind::Paragraph,
                            "A paragraph of ordinary length for a slide body.");
        break;
      case 3:
      case 4:
        blocks.emplace_back(id, BlockKind::ListItem, "bullet point");
        break;
      case 5:
        blocks.emplace_back(id, BlockKind::task(true), "done");
        break;
      case 6:
        blocks.emplace_back(id, BlockKind::toggle(false), "details");
        break;
      case 7: {
        Block nested(id, BlockKind::Paragraph, "hidden under the toggle");
        nested.indent = 1;
        blocks.push_back(std::move(nested));
        break;
      }
      case 8: {
        Block chart(id, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
        chart.embeds.push_back({id, 0, tsr_blocks::EmbedKind::Chart{{{"a", "1"}, {"b", "2"}}}});
        blocks.push_back(std::move(chart));
        break;
      }
      default:
        blocks.emplace_back(id, BlockKind::Paragraph, "   ");
        break;
    }
  }
  return blocks;
}

void BM_Derive(benchmark::State& state) {
  const auto blocks = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto deck = tsr_model::deck::derive(blocks);
    benchmark::DoNotOptimize(deck);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Derive)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
