// The typing model of the CRDT benchmark widened to a block document: typing
// runs, backspaces (merging blocks at a block's start), Enter, bold over a
// stretch, kind changes, property writes and jumps, drawn from one seed.
// The editor alone runs the model beside the editor with its mirror flushed
// every 4 operations; reported are the time of the second over the first,
// the heap the mirror holds per operation and its full snapshot's bytes per
// operation.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "../common/heap_counter.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync/mirror.hpp"

namespace {

using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

constexpr std::size_t kOperations = 260000;
constexpr std::size_t kFlushEvery = 4;

class Model {
 public:
  explicit Model(std::uint64_t seed) : state_(seed) {}

  // One operation on the document.
  void step(Editor& editor, Props& store) {
    const auto what = next() % 100;
    const auto caret = editor.cursor();
    const auto& block = editor.blocks()[caret.block];
    if (what < 78) {
      const char ch = next() % 7 == 0 ? ' ' : static_cast<char>('a' + next() % 26);
      editor.as_typing([&](Editor& e) { e.insert_text(std::string_view(&ch, 1)); });
    } else if (what < 86) {
      editor.as_typing([](Editor& e) { e.backspace(); });
    } else if (what < 90) {
      editor.split();
    } else if (what < 92 && block.text.size() > 2) {
      const std::size_t start = next() % (block.text.size() - 1);
      const std::size_t end = start + 1 + next() % (block.text.size() - start - 1);
      editor.move_cursor(caret.block, start, false);
      editor.move_cursor(caret.block, end, true);
      editor.toggle_style(tsr_blocks::Style(tsr_blocks::Style::Bold));
      editor.move_cursor(caret.block, end, false);
    } else if (what < 94) {
      static const BlockKind kinds[] = {BlockKind::Paragraph, BlockKind::heading(2), BlockKind::Quote,
                                        BlockKind::ListItem};
      editor.set_kind(kinds[next() % 4]);
    } else if (what < 97) {
      store.set(Target::slide(1 + next() % 40), keys_[next() % 4], PropValue::number(static_cast<double>(next() % 100)));
    } else {
      const std::size_t b = 1 + next() % (editor.blocks().size() - 1);
      editor.move_cursor(b, next() % (editor.blocks()[b].text.size() + 1), false);
    }
  }

 private:
  std::size_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state_ >> 33);
  }
  std::uint64_t state_;
  const char* keys_[4] = {"layout", "transition", "fill", "padding"};
};

constexpr std::uint64_t kSeed = 20261219;

// Each measurement keeps the best of a few rounds, so that other load on the
// machine does not decide the ratio.
constexpr int kRounds = 3;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double editor_alone(std::size_t operations) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    Editor editor;
    Props store;
    Model model(kSeed);
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < operations; ++i) model.step(editor, store);
    best = std::min(best, seconds_since(start));
    benchmark::DoNotOptimize(editor.revision());
  }
  return best;
}

struct Mirrored {
  double seconds = 1e300;
  double heap = 0;
  double snapshot = 0;
  bool consistent = true;
};

Mirrored with_mirror(std::size_t operations) {
  Mirrored out;
  for (int round = 0; round < kRounds; ++round) {
    Editor editor;
    Props store;
    Model model(kSeed);
    auto before = g_live.load();
    auto mirror = tsr_sync::Mirror::from_stores(editor, store, 1);
    if (!mirror) return out;
    editor.set_journal_enabled(true);
    store.set_journal_enabled(true);
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < operations; ++i) {
      model.step(editor, store);
      if ((i + 1) % kFlushEvery == 0 && !mirror->flush(editor, store)) out.consistent = false;
    }
    if (!mirror->flush(editor, store)) out.consistent = false;
    out.seconds = std::min(out.seconds, seconds_since(start));
    // The editor's own growth is the same in both runs; what the journals
    // held is drained. The rest is the mirror's.
    out.heap = static_cast<double>(g_live.load() - before);
    if (round == 0) {
      out.consistent = out.consistent && mirror->check(editor, store).has_value();
      out.snapshot = static_cast<double>(mirror->snapshot().value_or(crdt::Bytes{}).size());
    }
  }
  return out;
}

// Heap the editor itself gains over the model, to subtract from the
// mirrored run's growth.
double editor_heap(std::size_t operations) {
  auto before = g_live.load();
  Editor editor;
  Props store;
  Model model(kSeed);
  for (std::size_t i = 0; i < operations; ++i) model.step(editor, store);
  return static_cast<double>(g_live.load() - before);
}

void BM_BlockTypingWithMirror(benchmark::State& state) {
  const auto operations = static_cast<std::size_t>(state.range(0));
  double alone = 0;
  Mirrored mirrored;
  double editor_bytes = 0;
  for (auto _ : state) {
    alone = editor_alone(operations);
    mirrored = with_mirror(operations);
    editor_bytes = editor_heap(operations);
    state.SetIterationTime(mirrored.seconds);
  }
  const auto ops = static_cast<double>(operations);
  state.counters["flush_over_editor"] = mirrored.seconds / alone;
  state.counters["mirror_heap_bytes_per_op"] = (mirrored.heap - editor_bytes) / ops;
  state.counters["snapshot_bytes_per_op"] = mirrored.snapshot / ops;
  state.counters["consistent"] = mirrored.consistent ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlockTypingWithMirror)
    ->Arg(kOperations / 13)
    ->Arg(kOperations)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
