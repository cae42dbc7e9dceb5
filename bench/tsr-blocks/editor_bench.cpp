// A typing session: 5,000 keystrokes, each one `replace_block` inside
// `as_typing` as the input rules send it, into a large document and into one
// large code block. Reports the time per keystroke and the memory the undo
// history holds afterwards, beside what it would hold with whole blocks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tsr_blocks/editor.hpp"

namespace {

using namespace tsr_blocks;

constexpr int kKeystrokes = 5000;
constexpr std::string_view kProse = "the quick brown fox jumps over the lazy dog ";

struct Session {
  Editor editor;
  std::size_t whole_bytes = 0;  // the history's size if every step kept whole blocks
};

Session document_of_blocks() {
  std::vector<Block> blocks;
  for (int i = 0; i < 1000; ++i) {
    blocks.emplace_back(0, i % 10 == 0 ? BlockKind::heading(2) : BlockKind::Paragraph,
                        "Paragraph " + std::to_string(i) + " holds a sentence or two of text.");
  }
  Session s{Editor::create(std::move(blocks))};
  s.editor.move_cursor(500, 10, false);
  return s;
}

Session one_code_block() {
  std::string code;
  while (code.size() < 50 * 1024) code += "    let value = compute(input, 42); // a line of code\n";
  Session s{Editor::create({Block(0, BlockKind::Code, code)})};
  s.editor.move_cursor(1, code.size() / 2, false);
  return s;
}

void type_session(Session& s) {
  for (int i = 0; i < kKeystrokes; ++i) {
    const char ch = kProse[static_cast<std::size_t>(i) % kProse.size()];
    s.editor.as_typing([&](Editor& e) {
      const Position c = e.cursor();
      Block b = e.blocks()[c.block];
      s.whole_bytes += b.text.size();
      b.text.insert(c.offset, 1, ch);
      e.replace_block(c.block, std::move(b), c.offset + 1);
    });
  }
}

void run(benchmark::State& state, Session (*make)()) {
  std::size_t undo_bytes = 0, whole_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Session s = make();
    state.ResumeTiming();
    type_session(s);
    state.PauseTiming();
    undo_bytes = s.editor.history_bytes();
    whole_bytes = s.whole_bytes;
    benchmark::DoNotOptimize(s.editor.revision());
    s = Session{};  // freeing the session is not part of typing
    state.ResumeTiming();
  }
  state.counters["keystroke"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kKeystrokes,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["undo_bytes"] = static_cast<double>(undo_bytes);
  state.counters["undo_bytes_whole"] = static_cast<double>(whole_bytes);
}

void BM_TypeIntoThousandBlocks(benchmark::State& state) { run(state, document_of_blocks); }
void BM_TypeInto50KCodeBlock(benchmark::State& state) { run(state, one_code_block); }

}  // namespace

BENCHMARK(BM_TypeIntoThousandBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TypeInto50KCodeBlock)->Unit(benchmark::kMillisecond)->Iterations(5);
