/*
 * Renders sample slides of each catalog theme, plus the unnamed default, into image files, and
 * holds the file naming, encoding and resampling that go with them. generate first builds all the
 * slides, then renders the whole list once per size and matches each picture to its theme and
 * slide by position. Small pictures leave through write_png and large ones through write_webp, and
 * both end in write_bytes under a name from paths. lanczos3 stands apart: generate renders each
 * size directly and does not call it. Errors travel as text, and the first one ends the run.
 */
#include "tessarine/theme_previews.hpp"

#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <system_error>
#include <vector>

#include "deck_model/hash.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_export_render/render.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tessarine::theme_previews {

namespace {

// The two sample slides every theme is shown with.
constexpr std::array<std::size_t, 2> kSlides = {0, 2};

std::expected<void, std::string> write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing here flushes what is still buffered, so a write that only fails at that point is
  // caught by the check below. Left to the destructor, that failure would go unnoticed.
  if (file) file.close();
  // EIO stands in when the stream failed without setting errno, so the message does not describe
  // error number 0.
  if (!file) return std::unexpected(std::string(std::strerror(errno != 0 ? errno : EIO)));
  return {};
}

// A sinc windowed by a sinc three times as wide. It is 1 at the centre, 0 from a distance of 3 on,
// and negative in places: at 1.5 it is 3 * -1 * 1 / 22.2, about -0.135. Because of those negative
// weights, lanczos3 has to clamp its results.
double lanczos(double x) {
  constexpr double kLobes = 3.0;
  x = std::abs(x);
  // The formula below is 0/0 at the centre; its limit there is 1.
  if (x < 1e-9) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = std::numbers::pi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The weights of one output sample over a run of input samples.
struct Tap {
  std::size_t first = 0;
  std::vector<float> weights;
};

// Works out, for one axis, which input samples feed each output sample and how strongly. Going
// from 4 to 2, scale and stretch are 2 and support is 6; output 0 is centred at 1.0, so it would
// reach from -5 to 7 and is cut to samples 0 to 3. Both sizes must be above zero, which lanczos3
// checks first.
std::vector<Tap> taps(std::uint32_t from, std::uint32_t to) {
  std::vector<Tap> out(to);
  const double scale = static_cast<double>(from) / static_cast<double>(to);
  // Shrinking widens the kernel so every input sample counts.
  const double stretch = std::max(1.0, scale);
  const double support = 3.0 * stretch;
  for (std::uint32_t i = 0; i < to; ++i) {
    // Samples are taken at their middles, hence the half here and the one taken with j below.
    // Without them the picture would shift sideways when scaled.
    const double centre = (static_cast<double>(i) + 0.5) * scale;
    const auto lo = static_cast<std::int64_t>(std::floor(centre - support));
    const auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
    const std::int64_t first = std::max<std::int64_t>(lo, 0);
    const std::int64_t last = std::min<std::int64_t>(hi, static_cast<std::int64_t>(from) - 1);
    Tap& tap = out[i];
    tap.first = static_cast<std::size_t>(first);
    double sum = 0.0;
    for (std::int64_t j = first; j <= last; ++j) {
      const double w = lanczos((static_cast<double>(j) + 0.5 - centre) / stretch);
      tap.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Dividing by the sum makes the weights add up to 1, even where the kernel was cut off at an
    // edge, so a flat colour stays flat right up to the border.
    if (sum != 0.0)
      for (float& w : tap.weights) w = static_cast<float>(w / sum);
  }
  return out;
}

}  // namespace

// The first occurrence of the flag decides. The argument after it is taken as the folder whatever
// it looks like, and a flag in last place gives the same result as no flag.
std::optional<std::filesystem::path> from_args(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--theme-previews") continue;
    if (i + 1 < args.size()) return std::filesystem::path(args[i + 1]);
    return std::nullopt;
  }
  return std::nullopt;
}

// An empty theme name is spelled "default", so slide 2 of it becomes "default-2".
std::string file_stem(std::string_view theme, std::size_t slide) {
  return std::string(theme.empty() ? std::string_view("default") : theme) + "-" + std::to_string(slide);
}

std::pair<std::filesystem::path, std::filesystem::path> paths(const std::filesystem::path& folder,
                                                              std::string_view theme, std::size_t slide) {
  const std::string stem = file_stem(theme, slide);
  return {folder / (stem + ".png"), folder / (stem + "-large.webp")};
}

// The suffixes must match those in paths, or the names given here would not find the files written
// there.
std::string image_path(std::string_view theme, std::size_t slide, bool large) {
  return "themes/previews/" + file_stem(theme, slide) + (large ? "-large.webp" : ".png");
}

std::expected<void, std::string> write_png(const std::filesystem::path& path, const Picture& picture) {
  auto bytes = tsr_export_render::render::png(picture);
  if (!bytes) return std::unexpected(bytes.error());
  return write_bytes(path, *bytes);
}

std::expected<void, std::string> write_webp(const std::filesystem::path& path, const Picture& picture) {
  // The encoder reads through a bare pointer, so the buffer must hold all width * height * 4
  // bytes. The product is formed in std::size_t so that it does not wrap at 32 bits.
  if (picture.width == 0 || picture.height == 0 ||
      picture.bytes.size() < std::size_t{picture.width} * picture.height * 4)
    return std::unexpected(std::string("the picture has no pixels to encode"));
  std::uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGBA(picture.bytes.data(), static_cast<int>(picture.width), static_cast<int>(picture.height),
                             static_cast<int>(picture.width * 4), &out);
  if (size == 0 || out == nullptr) {
    WebPFree(out);
    return std::unexpected(std::string("the WebP encoder failed"));
  }
  // The bytes are copied so that the encoder's own buffer can be freed before the file is written,
  // whatever the outcome of the write.
  std::vector<std::uint8_t> bytes(out, out + size);
  WebPFree(out);
  return write_bytes(path, bytes);
}

// Resamples in two passes, one per axis, which costs far less than a full two-dimensional kernel.
// All four channels are treated alike, alpha included. A zero size on either side gives back a
// zeroed picture; otherwise the input must hold width * height * 4 bytes.
Picture lanczos3(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  Picture out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  if (picture.width == 0 || picture.height == 0 || width == 0 || height == 0) return out;
  const auto across = taps(picture.width, width);
  const auto down = taps(picture.height, height);
  // Rows first into a float buffer of the target width, then columns.
  std::vector<float> rows(std::size_t{width} * picture.height * 4, 0.0F);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* in = picture.bytes.data() + std::size_t{y} * picture.width * 4;
    float* row = rows.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Tap& tap = across[x];
      std::array<float, 4> sum{};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const std::uint8_t* p = in + (tap.first + k) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * static_cast<float>(p[c]);
      }
      std::copy(sum.begin(), sum.end(), row + std::size_t{x} * 4);
    }
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const Tap& tap = down[y];
    for (std::uint32_t x = 0; x < width; ++x) {
      std::array<float, 4> sum{};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const float* p = rows.data() + ((tap.first + k) * width + x) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * p[c];
      }
      std::uint8_t* o = out.bytes.data() + (std::size_t{y} * width + x) * 4;
      // Negative weights can push a sum below 0 or above 255 near sharp edges, and a bare cast to
      // a byte would then give a wrong value.
      for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
    }
  }
  return out;
}

// Returns the number of files, two for each theme and slide pair: three names with both slides
// make 6 pairs and 12 files. Files written before a failure stay in the folder.
std::expected<std::size_t, std::string> generate(const std::filesystem::path& folder) {
  engine::Engine engine;
  engine::SlideImages images;
  const auto editor = tsr_blocks::Editor::create(demo::theme_preview_blocks());
  const auto blocks = editor.blocks();
  const tsr_model::deck::Deck deck = tsr_model::deck::derive(blocks);

  std::vector<std::string> names{std::string()};
  for (const auto& theme : tsr_model::themes::catalog()) names.push_back(theme.id());

  std::vector<deck_model::Slide> slides;
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (const auto& name : names) {
    const auto props = demo::theme_preview_props(blocks, name);
    for (const std::size_t index : kSlides) {
      // Skipping here leaves out the slide and its key together, which keeps the two lists in step
      // for the pairing by index below.
      if (index >= deck.slides.size()) continue;
      deck_model::Slide slide = engine.theme_sample(deck.slides[index], blocks, props, images);
      // One deck slide enters the batch once per theme, so the theme name goes into the hashed
      // text along with the index to tell those copies apart.
      slide.id = deck_model::SlideId::from_u128(
          deck_model::hash::stable_id("tsr-theme-preview:" + name + ":" + std::to_string(index)));
      slide.set_procedural_time(0.0F);
      slides.push_back(std::move(slide));
      keys.emplace_back(name, index);
    }
  }

  // With an error code the call reports failure instead of throwing, and a folder that already
  // exists is not an error.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());

  std::vector<deck_comp::ImageData> pictures;
  for (const auto& [id, image] : images.images) pictures.push_back(image);

  struct Pass {
    std::uint32_t width, height;
    bool large;
  };
  for (const Pass pass : {Pass{kThumbWidth, kThumbHeight, false}, Pass{kLargeWidth, kLargeHeight, true}}) {
    auto rendered = tsr_export_render::render::render_many(slides, pictures, pass.width, pass.height);
    if (!rendered) return std::unexpected(rendered.error());
    for (std::size_t i = 0; i < keys.size() && i < rendered->size(); ++i) {
      const auto [thumb, large] = paths(folder, keys[i].first, keys[i].second);
      const auto& path = pass.large ? large : thumb;
      auto written = pass.large ? write_webp(path, (*rendered)[i]) : write_png(path, (*rendered)[i]);
      if (!written) return std::unexpected(path.string() + ": " + written.error());
    }
  }
  return keys.size() * 2;
}

}  // namespace tessarine::theme_previews
