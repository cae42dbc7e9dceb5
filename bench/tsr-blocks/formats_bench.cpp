// The document's text formats at scale: JSON write and read, and Markdown
// write, of the 10,000-block demo document, in MB/s of JSON or Markdown.
#include <benchmark/benchmark.h>

#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/json.hpp"

namespace {

const tsr_blocks::Editor& demo() {
  static const tsr_blocks::Editor editor = tsr_blocks::Editor::demo(10000);
  return editor;
}

void BM_JsonWrite(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = demo().to_json();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

void BM_JsonRead(benchmark::State& state) {
  const std::string text = demo().to_json();
  for (auto _ : state) {
    auto editor = tsr_blocks::Editor::from_json(text);
    if (!editor) state.SkipWithError(editor.error().c_str());
    benchmark::DoNotOptimize(editor);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

void BM_MarkdownWrite(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = demo().to_markdown();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MarkdownWrite)->Unit(benchmark::kMillisecond);

}  // namespace
