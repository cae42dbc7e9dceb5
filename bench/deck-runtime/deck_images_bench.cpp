// A viewer deck of 100 full-HD pictures: the deck picture loader (two
// decodes in flight on the I/O pool) against reading and decoding the same
// files one after the other on one thread. The "ratio" counter is the
// loader's throughput over the plain loop's, measured in the same run.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_runtime/assets.hpp"
#include "ecs/ecs.hpp"

namespace {

using namespace deck_runtime::assets;
using Clock = std::chrono::steady_clock;

constexpr int kPictures = 100;
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// Smooth gradients with a little grain, so the files compress and decode
// like photographs more than like flat colour.
std::vector<std::uint8_t> picture(int seed) {
  std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
  std::uint32_t state = 0x9e3779b9U * static_cast<std::uint32_t>(seed + 1);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      state = state * 1664525U + 1013904223U;
      const std::uint8_t grain = static_cast<std::uint8_t>(state >> 29);
      std::uint8_t* p = &pixels[(std::size_t{y} * kWidth + x) * 4];
      p[0] = static_cast<std::uint8_t>((x * 255 / kWidth + seed) + grain);
      p[1] = static_cast<std::uint8_t>(y * 255 / kHeight + grain);
      p[2] = static_cast<std::uint8_t>(((x + y) / 8 + seed * 7) & 0xff);
      p[3] = 255;
    }
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + size);
      },
      nullptr);
  // Fast to make; reading back costs about the same at any level.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < kHeight; ++y) png_write_row(png, &pixels[std::size_t{y} * kWidth * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Fixture {
  std::filesystem::path root;
  deck_model::Deck deck = deck_model::Deck::new_("bench");
  Fixture() {
    std::string name = (std::filesystem::temp_directory_path() / "deck-images-bench-XXXXXX").string();
    root = mkdtemp(name.data());
    for (int i = 0; i < kPictures; ++i) {
      const std::string file = "p" + std::to_string(i) + ".png";
      const auto bytes = picture(i);
      std::ofstream(root / file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      const auto id = deck_model::AssetId::new_();
      deck.assets.push_back({id, deck_model::AssetKind::Image, file});
      auto slide = deck_model::Slide::new_("slide");
      slide.layers.push_back(deck_model::Layer::new_("picture", deck_model::LayerKind::image(id), {}));
      deck.slides.push_back(std::move(slide));
    }
  }
  ~Fixture() { std::filesystem::remove_all(root); }
};

// Seconds for the viewer host to have every picture decoded.
double through_loader(const Fixture& f) {
  ecs::App app;
  app.add_plugins(DeckAssetsPlugin{});
  const auto start = Clock::now();
  app.world().insert_resource(DeckAssets{deck_assets::AssetResolver::create(f.deck, f.root, 1U << 28)});
  for (;;) {
    app.update();
    const auto& loader = *app.world().get_resource<DeckImageLoader>();
    if (loader.generation && loader.tasks.empty() && loader.queue.empty()) break;
    std::this_thread::yield();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (app.world().get_resource<ResolvedSlideImages>()->images.size() != kPictures) std::abort();
  return seconds;
}

// The same work on one thread; like the loader it keeps every picture.
double plain_loop(const Fixture& f) {
  std::map<deck_model::AssetId, ImageData> kept;
  const auto start = Clock::now();
  for (const auto& a : f.deck.assets) {
    std::ifstream in(f.root / a.path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto decoded = decode_image(a.id, bytes);
    if (!decoded) std::abort();
    kept.insert_or_assign(a.id, std::move(*decoded));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  benchmark::DoNotOptimize(kept);
  return seconds;
}

void BM_DeckPicturesThroughLoader(benchmark::State& state) {
  static const Fixture fixture;
  double loader_seconds = 0;
  double plain_seconds = 0;
  for (auto _ : state) {
    const double loader = through_loader(fixture);
    plain_seconds += plain_loop(fixture);
    loader_seconds += loader;
    state.SetIterationTime(loader);
  }
  const double n = static_cast<double>(state.iterations()) * kPictures;
  state.counters["loader_pictures_per_s"] = n / loader_seconds;
  state.counters["plain_pictures_per_s"] = n / plain_seconds;
  state.counters["ratio"] = plain_seconds / loader_seconds;
}
BENCHMARK(BM_DeckPicturesThroughLoader)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
