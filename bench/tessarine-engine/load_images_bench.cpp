// A deck of 100 pictures held in the document's asset table: the first
// `load_images` of a fresh engine decodes every picture; a second one over
// the same document finds every path in the table and decodes nothing.
// The "ratio" counter is the second load's time over the first's, measured
// in the same run; "second_decodes" counts what the second load decoded.
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <string>
#include <vector>

#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_model/deck.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPictures = 100;
constexpr std::uint32_t kSide = 256;

std::vector<std::uint8_t> picture(int seed) {
  std::vector<std::uint8_t> pixels(std::size_t{kSide} * kSide * 4);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) {
      std::uint8_t* p = &pixels[(std::size_t{y} * kSide + x) * 4];
      p[0] = static_cast<std::uint8_t>(x + seed);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>((x ^ y) + seed * 7);
      p[3] = 255;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

void SecondLoadOfAHundredPictures(benchmark::State& state) {
  std::vector<tsr_blocks::Block> blocks;
  auto studio = tessarine::state::Studio::create(tsr_model::props::Props()).value();
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = "picture-" + std::to_string(i) + ".png";
    studio->assets.insert_named(name, picture(i));
    tsr_blocks::Block block(static_cast<std::uint64_t>(i + 1), tsr_blocks::BlockKind::Paragraph, " ");
    block.embeds.push_back({static_cast<std::uint64_t>(1000 + i), 0,
                            tsr_blocks::EmbedKind{tsr_blocks::embeds::Image{name}}});
    blocks.push_back(std::move(block));
  }
  studio->deck = tsr_model::deck::derive(blocks);
  double first = 0;
  double second = 0;
  std::uint64_t second_decodes = 0;
  for (auto _ : state) {
    tessarine::engine::Engine engine;
    tessarine::engine::SlideImages list;
    const auto t0 = Clock::now();
    engine.load_images(studio, blocks, list);
    const auto t1 = Clock::now();
    const auto decoded = engine.decoded_count();
    engine.load_images(studio, blocks, list);
    const auto t2 = Clock::now();
    second_decodes += engine.decoded_count() - decoded;
    benchmark::DoNotOptimize(list.images.size());
    first += std::chrono::duration<double>(t1 - t0).count();
    second += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = first > 0 ? second / first : 0;
  state.counters["second_decodes"] = static_cast<double>(second_decodes);
}
BENCHMARK(SecondLoadOfAHundredPictures)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
