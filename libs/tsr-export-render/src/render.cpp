/*
 * Draws slides on a graphics device and turns the results into JPEG, PNG or PDF bytes, or into
 * files on disk. A Renderer owns the device, the compositor and the text rasteriser, and loads
 * pictures for each page within a byte budget. The job entry point builds one Renderer, hands it
 * the picture source, and then writes either a folder of images or one PDF. PDF pages are a JPEG
 * background plus real text where the faces can be embedded, with a second pass that draws all
 * text as pixels if the first fails. Errors travel as expected values or outcomes, and
 * cancellation is checked between pages.
 */
#include "tsr_export_render/render.hpp"

#include <png.h>
#include <turbojpeg.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include "strformat.hpp"
#include <fstream>
#include <map>
#include <set>
#include <algorithm>
#include <system_error>

#include "deck_model/pictures.hpp"
#include "files/files.hpp"
#include "tsr_export_render/pdf.hpp"

namespace tsr_export_render::render {

namespace {

std::string system_error_text(const std::error_code& error) { return error.message(); }

std::string plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// Members are destroyed in reverse order, so the compositor goes before the device it was created
// on. Renderer::create fills the first four by position, so their order must match it.
struct Renderer::State {
  deck_comp::offscreen::Gpu gpu;
  deck_comp::compositor::Compositor compositor;
  deck_text::VectorRasterizer rasterizer;
  // A copy of the rasteriser's fonts (sharing their bytes) for layouts
  // outside the rasteriser: the text plan and the PDF text layer.
  deck_text::Fonts layout_fonts;

  // Pictures decoded as pages draw them.
  struct Decoded {
    // Size of the decoded pixels, as charged against the budget.
    std::uint64_t bytes = 0;
    // Value of `clock` when a page last wanted the picture; the smallest is evicted first.
    std::uint64_t last_use = 0;
  };
  PictureSource source{};
  // Pictures uploaded by prepare. Those given to Renderer::create are not listed here, so they
  // neither count against the budget nor get evicted.
  std::map<deck_model::AssetId, Decoded> decoded{};
  // Assets that could not be decoded or uploaded; they are skipped until set_pictures clears the
  // set.
  std::set<deck_model::AssetId> failed{};
  std::uint64_t clock = 0;
  // Sum of `bytes` over `decoded`; each insert and erase must adjust it.
  std::uint64_t held = 0;
  // Highest value `held` has reached. set_pictures does not reset it.
  std::uint64_t peak = 0;

  void prepare(const deck_model::Slide& slide);
};

// Puts the pictures a slide draws on the device, and must run before that slide is rendered.
// Without a decoder or assets it does nothing, and only the pictures uploaded at creation are
// available.
void Renderer::State::prepare(const deck_model::Slide& slide) {
  if (!source.decode || source.assets.empty()) return;
  std::vector<deck_model::AssetId> wanted;
  deck_model::drawn_pictures(slide.layers, wanted);
  // Effects can take pictures as inputs too. The search keeps an asset that a layer already draws
  // from being listed twice.
  for (const auto& effect : slide.effects)
    for (const auto& [name, asset] : effect.inputs)
      if (std::find(wanted.begin(), wanted.end(), asset) == wanted.end()) wanted.push_back(asset);
  // What remains is what the source offers and has not failed before, so the decoder is not asked
  // for anything else.
  std::erase_if(wanted, [&](deck_model::AssetId asset) {
    return failed.contains(asset) || std::find(source.assets.begin(), source.assets.end(), asset) == source.assets.end();
  });
  const std::uint32_t max_side = gpu.device().limits().max_texture_dimension_2d;
  for (const auto asset : wanted) {
    if (const auto it = decoded.find(asset); it != decoded.end()) {
      // Already on the device: only its age is refreshed.
      it->second.last_use = ++clock;
      continue;
    }
    auto image = source.decode(asset);
    if (!image || !image->valid(max_side)) {
      // Drawn as a missing picture from now on, not decoded again page
      // after page.
      failed.insert(asset);
      continue;
    }
    const std::uint64_t bytes = image->bytes ? image->bytes->size() : 0;
    // Room is made before the upload: the least recently drawn pictures
    // of other pages go first.
    while (held + bytes > source.budget) {
      // With a budget of 100, 90 held and 30 arriving, evicting a picture of 40 leaves 50, and 50
      // + 30 fits.
      auto victim = decoded.end();
      for (auto it = decoded.begin(); it != decoded.end(); ++it) {
        // A picture this slide needs is not a candidate, or loading one could remove another just
        // before drawing.
        if (std::find(wanted.begin(), wanted.end(), it->first) != wanted.end()) continue;
        if (victim == decoded.end() || it->second.last_use < victim->second.last_use) victim = it;
      }
      // Nothing left to evict, so the upload goes ahead over the budget. The budget therefore
      // bends when a single page needs more than it allows.
      if (victim == decoded.end()) break;
      compositor.remove_image(victim->first);
      // Both uses of the entry come before the erase, which invalidates the iterator.
      held -= victim->second.bytes;
      decoded.erase(victim);
    }
    if (!compositor.upload(gpu.device(), gpu.queue(), *image)) {
      failed.insert(asset);
      continue;
    }
    // Recorded only after a successful upload, so `held` does not count a picture the device
    // refused.
    decoded.emplace(asset, Decoded{bytes, ++clock});
    held += bytes;
    peak = std::max(peak, held);
  }
}

// Swaps the source and forgets all that came from the old one. Its pictures leave the compositor
// first, while `decoded` still lists them, and failed assets get a fresh try.
void Renderer::set_pictures(PictureSource source) {
  auto& s = *state_;
  for (const auto& [asset, decoded] : s.decoded) s.compositor.remove_image(asset);
  s.decoded.clear();
  s.failed.clear();
  s.held = 0;
  s.source = std::move(source);
}

std::uint64_t Renderer::source_bytes() const { return state_->held; }
std::uint64_t Renderer::peak_source_bytes() const { return state_->peak; }

Renderer::Renderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;
// Defaulted here, where State is a complete type, because unique_ptr needs that to delete it.
Renderer::~Renderer() = default;

// Fails when there is no device or no compositor. Pictures that are invalid or too large for the
// device are skipped without an error.
std::expected<Renderer, std::string> Renderer::create(std::span<const deck_comp::ImageData> images) {
  auto gpu = deck_comp::offscreen::Gpu::try_new();
  if (!gpu) return std::unexpected(detail::fmt("no graphics device to render with ({})", gpu.error()));
  auto compositor = deck_comp::compositor::Compositor::create(gpu->device(), gpu->queue(),
                                                              gpu::TextureFormat::Rgba8UnormSrgb);
  if (!compositor) return std::unexpected(compositor.error().message);
  deck_text::Fonts fonts;
  // Copied before `fonts` is moved into the rasteriser below.
  deck_text::Fonts layout_fonts{fonts};
  auto state = std::unique_ptr<State>(new State{std::move(*gpu), std::move(*compositor),
                                                deck_text::VectorRasterizer{std::move(fonts)},
                                                std::move(layout_fonts)});
  const std::uint32_t max_side = state->gpu.device().limits().max_texture_dimension_2d;
  for (const auto& image : images) {
    if (!image.valid(max_side)) continue;
    // A picture the device refuses is left out like an oversized one.
    (void)state->compositor.upload(state->gpu.device(), state->gpu.queue(), image);
  }
  return Renderer(std::move(state));
}

// Gives the layout copy, not the fonts held by the rasteriser.
deck_text::Fonts& Renderer::fonts() { return state_->layout_fonts; }

// Builds an id from the ten tag characters in the high bytes and six zero bytes below them, then
// adds the index. Index 5 thus gives the tag followed by 00 00 00 00 00 05, and different indices
// give different ids.
deck_model::SlideId render_id(std::uint64_t index) {
  constexpr std::string_view tag = "tsr-export";
  deck_model::u128 base = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    base <<= 8;
    if (i < tag.size()) base |= static_cast<unsigned char>(tag[i]);
  }
  return deck_model::SlideId::from_u128(base + index);
}

// Works on a copy, so hiding layers and changing the id leave the caller's slide alone. Ids in
// `hidden` that match no layer are ignored.
std::expected<Picture, std::string> Renderer::render_without(const deck_model::Slide& slide, std::uint64_t index,
                                                             std::uint32_t width, std::uint32_t height,
                                                             std::span<const deck_model::LayerId> hidden) {
  deck_model::Slide copy = slide;
  copy.id = render_id(index);
  for (const auto& id : hidden) {
    if (auto* layer = copy.find_layer_mut(id)) layer->visible = false;
  }
  auto& s = *state_;
  // Pictures and text must both reach the compositor before the render call below.
  s.prepare(copy);
  s.rasterizer.begin_frame();
  // Pixels per slide unit: 1920 pixels for a slide 960 wide gives 2. A slide without width falls
  // back to 1 instead of dividing by zero.
  const float scale = copy.size.x > 0.0F ? static_cast<float>(width) / copy.size.x : 1.0F;
  (void)deck_text::feed_slide(s.rasterizer, s.compositor, copy, scale);
  auto picture = s.gpu.render(s.compositor, copy, width, height);
  // Every call starts from empty caches and leaves none behind.
  s.compositor.retain_slides([](deck_model::SlideId) { return false; });
  // The clean-up runs whether or not the render succeeded. It matters for Renderer::jpeg, which
  // passes index 0 each time and so reuses one id for different slides.
  s.compositor.release_held(copy.id);
  s.rasterizer.retain([](deck_model::SlideId) { return false; });
  return picture;
}

std::expected<std::vector<std::uint8_t>, std::string> Renderer::jpeg(const deck_model::Slide& slide,
                                                                     std::uint32_t width, std::uint32_t height,
                                                                     std::uint8_t quality) {
  auto picture = render(slide, 0, width, height);
  if (!picture) return std::unexpected(picture.error());
  // Qualified because a plain `jpeg` would find the member function here.
  return render::jpeg(*picture, quality);
}

// Expects tightly packed rows of four bytes a pixel, which is what the pitch of 0 tells the
// library. Chroma is kept at full resolution.
std::expected<std::vector<std::uint8_t>, std::string> jpeg(const Picture& picture, std::uint8_t quality) {
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  // Left null so that the library allocates the buffer, which must then go back through tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Brings the quality into the library's range: 0 becomes 1 and 200 becomes 100.
  const int q = std::clamp<int>(quality, 1, 100);
  // Four bytes a pixel with the fourth ignored: the alpha channel is dropped,
  // not composited over a colour.
  const int rc = tjCompress2(handle, picture.bytes.data(), static_cast<int>(picture.width), 0,
                             static_cast<int>(picture.height), TJPF_RGBX, &out, &size, TJSAMP_444, q,
                             TJFLAG_ACCURATEDCT);
  if (rc != 0) {
    // Copied before tjDestroy, since the text belongs to the handle.
    std::string message = tjGetErrorStr2(handle);
    if (out != nullptr) tjFree(out);
    tjDestroy(handle);
    return std::unexpected(message);
  }
  std::vector<std::uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

namespace {

// Carries the codec's message across the jump from png_fail to encode_png.
struct PngError {
  std::string message;
};

// libpng requires that an error handler does not return, so this stores the message and jumps to
// the setjmp in encode_png.
void png_fail(png_structp png, png_const_charp message) {
  static_cast<PngError*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
// Replaces the default handler, which would print warnings to stderr.
void png_warn(png_structp, png_const_charp) {}

// Encodes an 8-bit RGBA PNG (fast compression, adaptive filters) through
// `write`; the codec's message on failure.
template <class Write>
std::expected<void, std::string> encode_png(const Picture& picture, Write& write, void (*flush)(png_structp)) {
  PngError error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, png_fail, png_warn);
  if (png == nullptr) return std::unexpected(std::string("png_create_write_struct failed"));
  png_infop info = png_create_info_struct(png);
  // Built before setjmp, so a jump does not skip its construction or its destruction. Row y starts
  // at y * width * 4: for a width of 100, row 2 begins at byte 800.
  std::vector<png_bytep> rows(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    rows[y] = const_cast<png_bytep>(picture.bytes.data() + std::size_t{y} * picture.width * 4);
  // Reached normally with setjmp returning 0, and a second time with 1 after any libpng error
  // below. If the info struct could not be made there is no message yet, hence the fixed text.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(error.message.empty() ? std::string("png_create_info_struct failed") : error.message);
  }
  png_set_write_fn(
      png, &write,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto& w = *static_cast<Write*>(png_get_io_ptr(p));
        // A false result from `write` becomes a libpng error, which ends at the setjmp above.
        if (!w(data, length)) png_error(p, "write failed");
      },
      flush);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return {};
}

}  // namespace

// Encodes into memory, so `append` does not report failure and the flush has nothing to do.
std::expected<std::vector<std::uint8_t>, std::string> png(const Picture& picture) {
  std::vector<std::uint8_t> out;
  auto append = [&out](const std::uint8_t* data, std::size_t length) {
    out.insert(out.end(), data, data + length);
    return true;
  };
  auto done = encode_png(picture, append, [](png_structp) {});
  if (!done) return std::unexpected(done.error());
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> render_png(const deck_model::Slide& slide,
                                                                 std::span<const deck_comp::ImageData> images,
                                                                 std::uint32_t width, std::uint32_t height) {
  // Declared outside the block so the picture outlives the renderer. The device and its resources
  // are released before encoding starts, and the empty error is replaced or bypassed in each path.
  std::expected<Picture, std::string> picture = std::unexpected(std::string());
  {
    auto renderer = Renderer::create(images);
    if (!renderer) return std::unexpected(renderer.error());
    picture = renderer->render(slide, 0, width, height);
  }
  if (!picture) return std::unexpected(picture.error());
  return png(*picture);
}

// Uses one renderer for all slides, with the position as index so each gets its own id. The first
// failure drops the pictures already made.
std::expected<std::vector<Picture>, std::string> render_many(std::span<const deck_model::Slide> slides,
                                                            std::span<const deck_comp::ImageData> images,
                                                            std::uint32_t width, std::uint32_t height) {
  auto renderer = Renderer::create(images);
  if (!renderer) return std::unexpected(renderer.error());
  std::vector<Picture> out;
  out.reserve(slides.size());
  for (std::size_t i = 0; i < slides.size(); ++i) {
    auto picture = renderer->render(slides[i], i, width, height);
    if (!picture) return std::unexpected(picture.error());
    out.push_back(std::move(*picture));
  }
  return out;
}

// Swaps the last extension, so "deck.pdf" gives "deck.pdf.part" in the same folder.
std::filesystem::path working_file(const std::filesystem::path& destination) {
  auto path = destination;
  path.replace_extension("pdf.part");
  return path;
}

namespace {

// Writes one file per page. Pages finished before a cancellation or failure stay on disk. A folder
// that already exists is not an error.
Outcome run_images(const RenderJob& job, const Images& target, Renderer& renderer, Progress& progress) {
  std::error_code error;
  std::filesystem::create_directories(target.folder, error);
  if (error) return Outcome::failure(detail::fmt("{}: {}", target.folder.string(), system_error_text(error)));
  for (std::size_t i = 0; i < job.pages.size(); ++i) {
    if (progress.cancelled()) return Outcome::cancelled();
    const auto& page = job.pages[i];
    auto picture = renderer.render(page.slide, i, job.width, job.height);
    if (!picture) return Outcome::failure(picture.error());
    const auto path = target.folder / page.name;
    std::vector<std::uint8_t> bytes;
    if (target.as_jpeg) {
      // Picture folders are always written at quality 92.
      auto encoded = jpeg(*picture, 92);
      if (!encoded) return Outcome::failure(encoded.error());
      bytes = std::move(*encoded);
    } else {
      auto write = [&bytes](const std::uint8_t* data, std::size_t length) {
        bytes.insert(bytes.end(), data, data + length);
        return true;
      };
      auto done = encode_png(*picture, write, [](png_structp) {});
      if (!done) return Outcome::failure(detail::fmt("{}: {}", path.string(), done.error()));
    }
    // Each page by a temporary beside it: a full disk leaves an older
    // picture of the same name whole.
    if (auto written = files::write_atomically(path, bytes); !written)
      return Outcome::failure(
          detail::fmt("{}: {}", written.error().path.string(), system_error_text(written.error().code)));
    // Counted only once the file is written.
    progress.set_done(i + 1);
  }
  return Outcome::success(
      detail::fmt("Exported {} image{} to {}", job.pages.size(), plural(job.pages.size()), target.folder.string()));
}

// Builds the whole PDF in memory and writes it through the working file, so the destination is
// touched only when all pages succeeded.
Outcome run_pdf(const RenderJob& job, const Pdf& target, Renderer& renderer, Progress& progress) {
  const auto part = working_file(target.path);
  text::TextCount count;
  auto bytes = pdf_bytes(job.pages, job.width, job.height, renderer, progress, target.title, target.page_width,
                         target.page_height, target.text, target.quality, count);
  std::optional<std::string> fallback;
  // A failure with real text gets one more try with all text drawn into the pictures. A
  // cancellation is not retried, nor is a job that was flat already. The second pass starts again
  // at page one, and so does the progress.
  if (!bytes && bytes.error().kind == Outcome::Kind::Failure && target.text != PdfText::Flat) {
    fallback = bytes.error().message;
    // The failed pass may have counted some pages already.
    count = {};
    bytes = pdf_bytes(job.pages, job.width, job.height, renderer, progress, target.title, target.page_width,
                      target.page_height, PdfText::Flat, target.quality, count);
  }
  std::error_code ignored;
  if (!bytes) {
    // The working file may not exist, so the result is ignored.
    std::filesystem::remove(part, ignored);
    return bytes.error();
  }
  if (auto written = files::write_atomically(target.path, *bytes, part); !written)
    return Outcome::failure(
        detail::fmt("{}: {}", written.error().path.string(), system_error_text(written.error().code)));
  std::string suffix;
  // The export still counts as a success, and the reason for losing the text is told in its
  // message.
  if (fallback) {
    suffix = detail::fmt(" · text as pictures: {}", *fallback);
  } else if (count.elements > 0) {
    suffix = detail::fmt(" · {}", count.status());
  }
  return Outcome::success(detail::fmt("Exported {} page{} to {}{}", job.pages.size(), plural(job.pages.size()),
                                      target.path.string(), suffix));
}

}  // namespace

// Takes the job by value so that it can empty the pictures and move the source out of it.
Outcome run(RenderJob job, Progress& progress) {
  progress.set_total(job.pages.size());
  auto renderer = Renderer::create(job.images);
  if (!renderer) return Outcome::failure(renderer.error());
  // The pictures live on the device now.
  job.images.clear();
  // Clearing alone keeps the vector's storage; this asks for it to be given back before the pages
  // are drawn.
  job.images.shrink_to_fit();
  renderer->set_pictures(std::move(job.pictures));
  if (const auto* images = std::get_if<Images>(&job.target)) return run_images(job, *images, *renderer, progress);
  return run_pdf(job, std::get<Pdf>(job.target), *renderer, progress);
}

// Renders each page, encodes it as a JPEG and hands it to the writer together with its text plans.
// The result is the finished file, or an outcome that says whether it failed or was cancelled.
std::expected<std::vector<std::uint8_t>, Outcome> pdf_bytes(std::span<const Page> pages, std::uint32_t width,
                                                            std::uint32_t height, Renderer& renderer,
                                                            Progress& progress, const std::string& title,
                                                            float page_width, float page_height, PdfText mode,
                                                            std::uint8_t quality, text::TextCount& count) {
  pdf::PdfWriter writer(title, page_width, page_height);
  float scale = 1.0F;
  // Page units per slide unit, taken from the first slide and used for all pages: a page 960 wide
  // and a slide 1920 wide give 0.5.
  if (!pages.empty() && pages.front().slide.size.x > 0.0F) scale = page_width / pages.front().slide.size.x;
  // Counts from one so that `h` is also the number of pages done; the index is h - 1.
  for (std::size_t h = 1; h <= pages.size(); ++h) {
    if (progress.cancelled()) return std::unexpected(Outcome::cancelled());
    const auto& page = pages[h - 1];
    std::vector<text::TextPlan> plans;
    // In flat mode `plans` stays empty, so nothing is hidden and the picture holds the whole page.
    if (mode != PdfText::Flat) {
      // The callback asks the writer's own cache, so the faces tested here are the ones it already
      // holds when the page is added.
      auto& fonts = writer.fonts();
      plans = text::classify(page.slide, renderer.fonts(),
                             [&fonts](const deck_text::flow::TextLayout& layout) { return fonts.usable(layout); });
    }
    if (page.map) count.add(plans, *page.map);
    std::vector<deck_model::LayerId> hidden;
    // Layers that become real text are left out of the picture, or they would show twice.
    for (const auto& plan : plans)
      if (std::holds_alternative<text::Text>(plan.plan)) hidden.push_back(plan.layer);
    auto picture = renderer.render_without(page.slide, h - 1, width, height, hidden);
    if (!picture) return std::unexpected(Outcome::failure(picture.error()));
    auto encoded = jpeg(*picture, quality);
    if (!encoded) return std::unexpected(Outcome::failure(encoded.error()));
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*encoded));
    auto added = writer.page(std::move(shared), plans, page.slide, renderer.fonts(), scale);
    if (!added) return std::unexpected(Outcome::failure(added.error()));
    progress.set_done(h);
  }
  // Catches a cancellation made during the last page, before the file is put together.
  if (progress.cancelled()) return std::unexpected(Outcome::cancelled());
  auto bytes = writer.finish();
  if (!bytes) return std::unexpected(Outcome::failure(bytes.error()));
  return std::move(*bytes);
}

}  // namespace tsr_export_render::render
