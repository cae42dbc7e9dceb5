// One text edited by a seeded typing model (typing runs, backspaces, jumps,
// range deletes, pastes): applying the trace to a CRDT text beside splicing
// the same edits into a std::string, the heap the document holds after it,
// its full snapshot's size and the cost of loading that snapshot.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "../common/heap_counter.hpp"
#include "crdt/doc.hpp"

namespace {

struct Edit {
  std::size_t pos;     // in Unicode scalars (the trace is ASCII, so bytes too)
  std::size_t remove;  // scalars removed at pos first
  std::string insert;  // then inserted at pos
};

constexpr std::size_t kOperations = 260000;

std::vector<Edit> typing_trace(std::size_t operations) {
  std::uint64_t state = 20261219;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  std::vector<Edit> trace;
  std::size_t len = 0, caret = 0;
  while (trace.size() < operations) {
    auto what = next() % 100;
    if (what < 80 || len == 0) {  // a typing run
      for (std::size_t k = 1 + next() % 12; k > 0 && trace.size() < operations; --k) {
        trace.push_back({caret, 0, std::string(1, static_cast<char>('a' + next() % 26))});
        ++caret;
        ++len;
      }
    } else if (what < 90) {  // backspaces
      for (std::size_t k = 1 + next() % 4; k > 0 && caret > 0 && trace.size() < operations; --k) {
        trace.push_back({caret - 1, 1, {}});
        --caret;
        --len;
      }
    } else if (what < 96) {  // a jump
      caret = next() % (len + 1);
    } else if (what < 98) {  // a range delete
      std::size_t at = next() % len, n = 1 + next() % std::min<std::size_t>(40, len - at);
      trace.push_back({at, n, {}});
      len -= n;
      caret = at;
    } else {  // a paste
      std::string text(20 + next() % 200, 'p');
      trace.push_back({caret, 0, text});
      caret += text.size();
      len += text.size();
    }
  }
  return trace;
}

// The full trace, and a short prefix-sized one for quick comparisons.
const std::vector<Edit>& trace(std::size_t operations) {
  static const std::vector<Edit> full = typing_trace(kOperations);
  static const std::vector<Edit> short_one = typing_trace(kOperations / 13);
  return operations == kOperations ? full : short_one;
}

// Each measurement keeps the best of a few rounds, so that other load on the
// machine does not decide the ratios.
constexpr int kRounds = 3;

// `reset` runs before each round, outside the timing.
template <class R, class F>
double best_seconds(R&& reset, F&& f) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    reset();
    auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The bare baseline: the same edits spliced into a std::string.
double splice_seconds(std::size_t operations) {
  const auto& edits = trace(operations);
  std::string text;
  return best_seconds([&] { std::string().swap(text); }, [&] {
    for (auto& e : edits) {
      text.erase(e.pos, e.remove);
      text.insert(e.pos, e.insert);
    }
    benchmark::DoNotOptimize(text.data());
  });
}

void BM_TraceStringSplice(benchmark::State& state) {
  (void)trace(static_cast<std::size_t>(state.range(0)));  // built outside the timing
  for (auto _ : state) state.SetIterationTime(splice_seconds(static_cast<std::size_t>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TraceStringSplice)
    ->Arg(kOperations / 13)
    ->Arg(kOperations)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void apply(crdt::Doc& doc, std::size_t operations) {
  auto text = doc.text("t");
  for (auto& e : trace(operations)) {
    if (e.remove) (void)text.remove(e.pos, e.remove);
    if (!e.insert.empty()) (void)text.insert(e.pos, e.insert);
  }
  doc.commit();
}

// Also reports, as counters, the apply time over the splice time measured
// beside it, heap bytes per operation after the trace, full snapshot bytes
// per operation and the snapshot load time over the apply time.
void BM_TraceCrdtApply(benchmark::State& state) {
  const auto operations = static_cast<std::size_t>(state.range(0));
  double apply_seconds = 0, load_seconds = 0, splice = 0, heap = 0, snapshot = 0;
  (void)trace(operations);
  for (auto _ : state) {
    splice = splice_seconds(operations);
    crdt::Bytes bytes;
    std::optional<crdt::Doc> doc;
    apply_seconds = best_seconds([&] { doc.reset(); }, [&] {
      auto before = g_live.load();
      doc.emplace();
      (void)doc->set_peer_id(1);
      apply(*doc, operations);
      heap = static_cast<double>(g_live.load() - before);
    });
    bytes = doc->export_snapshot().value_or(crdt::Bytes{});
    doc.reset();
    snapshot = static_cast<double>(bytes.size());
    std::optional<crdt::Doc> loaded;
    load_seconds = best_seconds([&] { loaded.reset(); }, [&] {
      if (auto d = crdt::Doc::from_snapshot(bytes)) loaded.emplace(std::move(*d));
    });
    state.SetIterationTime(apply_seconds);
  }
  auto ops = static_cast<double>(operations);
  state.counters["apply_over_splice"] = apply_seconds / splice;
  state.counters["heap_bytes_per_op"] = heap / ops;
  state.counters["snapshot_bytes_per_op"] = snapshot / ops;
  state.counters["load_over_apply"] = load_seconds / apply_seconds;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TraceCrdtApply)
    ->Arg(kOperations / 13)
    ->Arg(kOperations)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
