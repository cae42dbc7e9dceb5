// Saving and opening the 1,000-block demo deck with 20 MB of pictures, and the
// autosave path: an in-place commit of a one-character change.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "files/files.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_storage/store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tsr_storage;

// The editor JSON of the 1,000-block demo document, with a one-character
// change marked by `mark`.
std::string deck_json(char mark) {
  static const std::string json = tsr_blocks::Editor::demo(1000).to_json();
  std::string out = json;
  out.insert(out.size() - 1, std::string(",\"mark\":\"") + mark + "\"");
  return out;
}

std::vector<native::AssetInput> pictures() {
  std::vector<native::AssetInput> out;
  for (int i = 0; i < 20; ++i) {
    auto data = std::make_shared<std::vector<std::uint8_t>>(1000000);
    for (std::size_t j = 0; j < data->size(); ++j) (*data)[j] = static_cast<std::uint8_t>(j * 31 + i);
    out.push_back({"picture-" + std::to_string(i), "p.png", "image/png",
                   native::AssetSource{native::AssetSource::Bytes{data}}});
  }
  return out;
}

struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("storage-bench-" + files::random_alnum(8));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() { fs::remove_all(dir); }
};

void BM_SaveNew(benchmark::State& state) {
  Scratch scratch;
  const auto inputs = pictures();
  const auto json = deck_json('a');
  for (auto _ : state) {
    auto made = native::Store::save_new_replacing(scratch.dir / "deck.tessarine", EditorData{json, nullptr}, inputs);
    if (!made) state.SkipWithError(made.error().display().c_str());
  }
}
BENCHMARK(BM_SaveNew)->Unit(benchmark::kMillisecond);

void BM_OpenAndLoad(benchmark::State& state) {
  Scratch scratch;
  const auto file = scratch.dir / "deck.tessarine";
  (void)native::Store::save_new(file, EditorData{deck_json('a'), nullptr}, pictures());
  for (auto _ : state) {
    auto store = native::Store::open_read_only(file);
    auto snapshot = store ? store->load() : native::Result<Snapshot>(std::unexpected(store.error()));
    if (!snapshot) state.SkipWithError(snapshot.error().display().c_str());
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_OpenAndLoad)->Unit(benchmark::kMillisecond);

void BM_CommitOneCharacter(benchmark::State& state) {
  Scratch scratch;
  const auto file = scratch.dir / "deck.tessarine";
  const auto inputs = pictures();
  auto version = native::Store::save_new(file, EditorData{deck_json('a'), nullptr}, inputs);
  auto store = native::Store::open(file);
  if (!version || !store) {
    state.SkipWithError("setup failed");
    return;
  }
  char mark = 'b';
  for (auto _ : state) {
    // The autosave path: the pictures are passed again and recognised by id.
    auto saved = store->commit(version->document_id, version->revision, EditorData{deck_json(mark), nullptr}, inputs);
    if (!saved) {
      state.SkipWithError(saved.error().display().c_str());
      break;
    }
    version = *saved;
    mark = mark == 'z' ? 'a' : static_cast<char>(mark + 1);
  }
}
BENCHMARK(BM_CommitOneCharacter)->Unit(benchmark::kMillisecond);

}  // namespace
