#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "common/number.hpp"
#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "json_text/reader.hpp"
#include "json_text/write.hpp"

namespace {

// About 4 MB of document-like JSON: blocks with text, spans, colours and
// numbers, the mix the document formats produce.
const std::string& sample_text() {
  static const std::string text = [] {
    std::string out = "{\"blocks\":[";
    std::mt19937 engine(1);
    for (int i = 0; i < 20000; ++i) {
      if (i > 0) out += ',';
      out += "{\"id\":" + std::to_string(i + 1) + ",\"kind\":" +
             (i % 7 == 0 ? std::string("{\"Heading\":2}") : std::string("\"Paragraph\"")) +
             ",\"text\":\"Typography and inline widgets share the same document flow. "
             "\\\"Quoted\\\" \xE6\x9D\xB1\xE4\xBA\xAC " +
             std::to_string(engine()) +
             "\",\"spans\":[{\"range\":{\"start\":0,\"end\":3},\"style\":\"Bold\"},"
             "{\"range\":{\"start\":4,\"end\":9},\"style\":{\"Foreground\":[220,38,38,255]}}],"
             "\"embeds\":[],"
             "\"x\":" +
             common::format_f64(static_cast<double>(engine()) / 1000.0) + "}";
    }
    out += "],\"next_id\":20001}";
    return out;
  }();
  return text;
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto v = json_text::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_WriteCompact(benchmark::State& state) {
  const json_text::Value v = *json_text::parse(sample_text());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = json_text::write(v);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

void BM_WriteIndented(benchmark::State& state) {
  const json_text::Value v = *json_text::parse(sample_text());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = json_text::write(v, json_text::Layout::Indented);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteIndented)->Unit(benchmark::kMillisecond);

void BM_DumpOrderedJson(benchmark::State& state) {
  const nlohmann::ordered_json j = json_text::to_nlohmann(*json_text::parse(sample_text()));
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = json_text::dump(j);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_DumpOrderedJson)->Unit(benchmark::kMillisecond);

// Typed reading on top of the parse: the record and enum machinery.
struct Span {
  std::uint64_t start = 0, end = 0;
};
json_text::Result<Span> read_json(const json_text::Reader& r, const json_text::Value& v,
                                  std::type_identity<Span>) {
  Span s;
  const json_text::Value* range = v.find("range");
  if (!range) return std::unexpected(r.custom("missing field `range`", v));
  auto done = json_text::Record(r, *range, "struct Range")
                  .required("start", s.start)
                  .required("end", s.end)
                  .finish();
  if (!done) return std::unexpected(done.error());
  return s;
}
struct Block {
  std::uint64_t id = 0;
  std::string text;
  std::vector<Span> spans;
};
json_text::Result<Block> read_json(const json_text::Reader& r, const json_text::Value& v,
                                   std::type_identity<Block>) {
  Block b;
  auto done = json_text::Record(r, v, "struct Block")
                  .required("id", b.id)
                  .required("text", b.text)
                  .optional("spans", b.spans)
                  .finish();
  if (!done) return std::unexpected(done.error());
  return b;
}

void BM_ParseAndRead(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto v = json_text::parse(text);
    auto blocks = json_text::Reader().read<std::vector<Block>>(*v->find("blocks"));
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndRead)->Unit(benchmark::kMillisecond);

void BM_NumberWriter(benchmark::State& state) {
  std::mt19937_64 engine(3);
  std::vector<double> values(4096);
  for (auto& v : values) v = static_cast<double>(engine() >> 11) / 9007.0;
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (double v : values) common::append_f64(out, v);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_NumberWriter);

void BM_Base64(benchmark::State& state) {
  std::string bytes(1 << 20, '\0');
  std::mt19937 engine(5);
  for (auto& b : bytes) b = static_cast<char>(engine());
  for (auto _ : state) {
    auto decoded = common::base64_decode(common::base64_encode(bytes));
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64)->Unit(benchmark::kMillisecond);

}  // namespace
