// The cost of one vim key on a large document: motions (the projection is
// kept between keys) and edits (each edit rebuilds it), and the projection
// itself.
#include <benchmark/benchmark.h>

#include "tsr_blocks_vim/adapter.hpp"

namespace {

using tsr_blocks::Editor;
using tsr_blocks_vim::Projection;
using tsr_blocks_vim::VimAdapter;

void BM_Projection(benchmark::State& state) {
  const Editor editor = Editor::demo(10000);
  for (auto _ : state) {
    Projection p(editor);
    benchmark::DoNotOptimize(p.text().size());
  }
}
BENCHMARK(BM_Projection)->Unit(benchmark::kMillisecond);

void BM_MotionKey(benchmark::State& state) {
  Editor editor = Editor::demo(10000);
  editor.move_cursor(5000, 0, false);
  VimAdapter vim;
  vim.set_enabled(editor, true);
  bool down = true;
  for (auto _ : state) {
    vim.handle(editor, down ? "j" : "k");
    down = !down;
  }
}
BENCHMARK(BM_MotionKey)->Unit(benchmark::kMicrosecond);

// A paragraph near the middle with letters to change.
std::size_t middle_paragraph(const Editor& editor) {
  for (std::size_t i = editor.blocks().size() / 2; i < editor.blocks().size(); ++i) {
    const auto& b = editor.blocks()[i];
    if (b.kind.tag == tsr_blocks::BlockKind::Paragraph && b.text.size() > 8 && b.embeds.empty()) {
      return i;
    }
  }
  return editor.blocks().size() / 2;
}

void BM_EditKey(benchmark::State& state) {
  Editor editor = Editor::demo(10000);
  editor.set_history_enabled(false);
  editor.move_cursor(middle_paragraph(editor), 0, false);
  VimAdapter vim;
  vim.set_enabled(editor, true);
  const auto revision = editor.revision();
  for (auto _ : state) {
    vim.handle(editor, "~");  // toggles a letter: the document changes
    vim.handle(editor, "0");
  }
  if (editor.revision() == revision) state.SkipWithError("the key changed nothing");
}
BENCHMARK(BM_EditKey)->Unit(benchmark::kMicrosecond);

}  // namespace
