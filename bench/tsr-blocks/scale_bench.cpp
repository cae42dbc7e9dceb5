// What a keystroke costs as the document grows: 300 characters typed into one
// paragraph of demo documents of 1,000, 10,000 and 100,000 blocks, once as
// `replace_block` inside `as_typing` (the path of the input rules) and once
// as `insert_text` inside `as_typing`. Each size is typed in 15 sessions on
// a fresh copy of its document, the sizes taking turns; the counters give the
// median time per keystroke per size, the ratio 100k / 1k, and the undo
// history's bytes per merged keystroke per size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "tsr_blocks/editor.hpp"

namespace {

using namespace tsr_blocks;

constexpr int kKeystrokes = 300;
constexpr int kSessions = 15;
constexpr std::array<std::size_t, 3> kSizes = {1000, 10000, 100000};
constexpr std::string_view kProse = "the quick brown fox jumps over the lazy dog ";

enum class Path { ReplaceBlock, InsertText };

// The caret at the end of the same plain paragraph (the demo's line of
// scripts, whose text does not depend on its place) in the middle of every
// document; block 0 is the leading separator.
Editor document(std::size_t blocks) {
  Editor e = Editor::demo(blocks);
  const std::size_t at = 1 + (blocks / 2) / 24 * 24 + 7;
  e.move_cursor(at, e.blocks()[at].text.size(), false);
  return e;
}

void keystroke(Editor& editor, Path path, char ch) {
  editor.as_typing([&](Editor& e) {
    if (path == Path::InsertText) {
      e.insert_text(std::string_view(&ch, 1));
      return;
    }
    const Position c = e.cursor();
    Block b = e.blocks()[c.block];
    b.text.insert(c.offset, 1, ch);
    e.replace_block(c.block, std::move(b), c.offset + 1);
  });
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void run(benchmark::State& state, Path path) {
  std::vector<Editor> bases;
  for (std::size_t n : kSizes) bases.push_back(document(n));
  std::array<std::vector<double>, kSizes.size()> per_key;
  std::array<double, kSizes.size()> undo_per_key{};
  for (auto _ : state) {
    // Sizes take turns, so a busy moment of the machine falls on all of them.
    for (int s = 0; s < kSessions; ++s) {
      for (std::size_t i = 0; i < kSizes.size(); ++i) {
        state.PauseTiming();
        Editor e = bases[i];
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kKeystrokes; ++k) {
          keystroke(e, path, kProse[static_cast<std::size_t>(k) % kProse.size()]);
        }
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        per_key[i].push_back(took.count() / kKeystrokes);
        state.PauseTiming();
        undo_per_key[i] = static_cast<double>(e.history_bytes()) / kKeystrokes;
        benchmark::DoNotOptimize(e.revision());
        e = Editor::fragment({});  // freeing the copy is not part of typing
        state.ResumeTiming();
      }
    }
  }
  const std::array<std::string_view, kSizes.size()> names = {"1k", "10k", "100k"};
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    state.counters["key_us_" + std::string(names[i])] = median(per_key[i]);
    state.counters["undo_B_per_key_" + std::string(names[i])] = undo_per_key[i];
  }
  state.counters["ratio_100k_1k"] = median(per_key.back()) / median(per_key.front());
}

void BM_KeystrokeReplaceBlock(benchmark::State& state) { run(state, Path::ReplaceBlock); }
void BM_KeystrokeInsertText(benchmark::State& state) { run(state, Path::InsertText); }

}  // namespace

BENCHMARK(BM_KeystrokeReplaceBlock)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KeystrokeInsertText)->Unit(benchmark::kMillisecond)->Iterations(1);
