// The offscreen export renderer: a headless GPU device, a compositor and a
// text rasteriser of its own that turn render slides into 8-bit sRGB RGBA
// pictures, and `run`, which writes a whole export job (a folder of PNG or
// JPEG pictures, or one PDF) on the calling thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_comp/gpu.hpp"
#include "deck_model/deck.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_export_render/progress.hpp"
#include "tsr_export_render/text.hpp"

namespace tsr_export_render::render {

using Picture = deck_comp::offscreen::RgbaImage;

// Pictures decoded when a page draws them, not all before the first page:
// `decode` gives the pixels of one of `assets` (called on the rendering
// thread, so it must carry what it reads), and the pictures decoded this way
// stay within `budget` bytes on the device, the least recently drawn let go
// first; a page's own pictures are held together even beyond it.
struct PictureSource {
  std::vector<deck_model::AssetId> assets;
  std::function<std::expected<deck_comp::ImageData, std::string>(deck_model::AssetId)> decode;
  std::uint64_t budget = std::uint64_t{256} << 20;
};

class Renderer {
 public:
  // Error: "no graphics device to render with ({})". Pictures that the
  // device cannot hold are left out without a message.
  static std::expected<Renderer, std::string> create(std::span<const deck_comp::ImageData> images);
  Renderer(Renderer&&) noexcept;
  Renderer& operator=(Renderer&&) noexcept;
  ~Renderer();

  // The slide under a fresh render id ("tsr-export" plus `index`) with the
  // listed layers hidden; every per-slide cache is dropped afterwards.
  std::expected<Picture, std::string> render_without(const deck_model::Slide& slide, std::uint64_t index,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::span<const deck_model::LayerId> hidden);
  std::expected<Picture, std::string> render(const deck_model::Slide& slide, std::uint64_t index, std::uint32_t width,
                                             std::uint32_t height) {
    return render_without(slide, index, width, height, {});
  }
  std::expected<std::vector<std::uint8_t>, std::string> jpeg(const deck_model::Slide& slide, std::uint32_t width,
                                                             std::uint32_t height, std::uint8_t quality);

  // The fonts text is laid out with, the rasteriser's own.
  deck_text::Fonts& fonts();

  // Pictures decoded page by page from now on (see `PictureSource`).
  void set_pictures(PictureSource source);
  // Bytes of the source's pictures on the device now, and the most there
  // ever were at once.
  std::uint64_t source_bytes() const;
  std::uint64_t peak_source_bytes() const;

 private:
  struct State;
  explicit Renderer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The render id of page `index` of a job.
deck_model::SlideId render_id(std::uint64_t index);

// Encodes without the alpha channel. Errors are the codec's own messages.
std::expected<std::vector<std::uint8_t>, std::string> jpeg(const Picture& picture, std::uint8_t quality);
std::expected<std::vector<std::uint8_t>, std::string> png(const Picture& picture);
std::expected<std::vector<std::uint8_t>, std::string> render_png(const deck_model::Slide& slide,
                                                                 std::span<const deck_comp::ImageData> images,
                                                                 std::uint32_t width, std::uint32_t height);
std::expected<std::vector<Picture>, std::string> render_many(std::span<const deck_model::Slide> slides,
                                                            std::span<const deck_comp::ImageData> images,
                                                            std::uint32_t width, std::uint32_t height);

struct Page {
  deck_model::Slide slide;
  std::optional<tsr_deck::SlideMap> map;  // only on pages whose text elements are counted
  std::string name;                       // file name inside an image folder
};

struct Images {
  std::filesystem::path folder;
  bool as_jpeg = false;
};
struct Pdf {
  std::filesystem::path path;
  std::string title;
  float page_width = 960.0F;
  float page_height = 540.0F;
  PdfText text = PdfText::Auto;
  std::uint8_t quality = 88;
};
using Target = std::variant<Images, Pdf>;

struct RenderJob {
  std::vector<Page> pages;
  std::vector<deck_comp::ImageData> images;  // uploaded before the first page
  PictureSource pictures;                     // decoded as pages draw them
  Target target;
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
};

struct Outcome {
  enum class Kind : std::uint8_t { Success, Failure, Cancelled };
  Kind kind = Kind::Success;
  std::string message;  // empty when cancelled
  static Outcome success(std::string m) { return {Kind::Success, std::move(m)}; }
  static Outcome failure(std::string m) { return {Kind::Failure, std::move(m)}; }
  static Outcome cancelled() { return {Kind::Cancelled, {}}; }
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome run(RenderJob job, Progress& progress);

// The PDF of the pages in memory: bytes, a failure message, or cancelled
// (an outcome of kind Cancelled or Failure).
std::expected<std::vector<std::uint8_t>, Outcome> pdf_bytes(std::span<const Page> pages, std::uint32_t width,
                                                            std::uint32_t height, Renderer& renderer,
                                                            Progress& progress, const std::string& title,
                                                            float page_width, float page_height, PdfText mode,
                                                            std::uint8_t quality, text::TextCount& count);

// The working file of a PDF destination: its extension replaced by "pdf.part".
std::filesystem::path working_file(const std::filesystem::path& destination);

}  // namespace tsr_export_render::render
