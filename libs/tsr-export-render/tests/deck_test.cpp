// A Markdown deck converted and exported to a PDF, read back by qpdf and
// poppler: page size, metadata, subset fonts, every text in reading order,
// and each page's raster against the renderer's picture of the slide.
#include <png.h>

#include "deck_model/effect.hpp"
#include "fixture.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

using namespace export_test;
namespace render = tsr_export_render::render;

using ExportDeck = RendererTest;

// Reads in two steps: the first call fills in the size, the second the pixels. The format has to
// be set in between, because PNG_IMAGE_SIZE depends on it and RGBA fixes the four bytes per pixel
// that the comparison steps by. A failure in either step gives an empty result.
std::optional<render::Picture> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  render::Picture out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr) == 0) return std::nullopt;
  return out;
}

// Searches depth first and returns the first text containing the needle. The pointer leads into
// the given vectors, so adding or removing layers can leave it dangling.
deck_model::Layer* first_text(std::vector<deck_model::Layer>& layers, const std::string& needle) {
  for (auto& l : layers) {
    if (const auto* t = std::get_if<deck_model::LayerKind::Text>(&l.kind.value); t && t->text.text().find(needle) != std::string::npos)
      return &l;
    if (auto* children = l.kind.children())
      if (auto* found = first_text(*children, needle)) return found;
  }
  return nullptr;
}

TEST_F(ExportDeck, AMarkdownDeckReadsBackWhole) {
  // which exits with a non-zero status if any one of the tools is missing, so the test is skipped
  // unless all four are there.
  if (shell("which qpdf pdftotext pdftoppm pdffonts").second != 0) GTEST_SKIP() << "poppler-utils and qpdf missing";
  const std::string markdown =
      "# Export heading\n\nIntro words here\n\n---\n\n# Lists and code\n\n- first point\n- second point\n\n"
      "```\nlet answer = 42;\n```\n\n![A photo](photo.png)\n\n---\n\n# A table\n\n| Name | Score |\n| --- | --- |\n| Ada | 10 |\n\n"
      "Glowing sentence\n\nFaded sentence\n";
  auto imported = tsr_model::import::tessarine_markdown(markdown);
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  deck_text::Fonts fonts;
  // The same id and the 64 by 48 size are used again for the pixels in job.images, which is how
  // the converted slide finds its photo.
  const auto photo = deck_model::AssetId::new_();
  tsr_deck::layout::ConvertContext context{
      fonts,
      [&](std::string_view name) -> std::optional<tsr_deck::ImageInfo> {
        if (name.find("photo.png") == std::string_view::npos) return std::nullopt;
        return tsr_deck::ImageInfo{photo, 64, 48};
      },
      false, true};
  auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  // The two "---" rules split the deck into three slides, and the index 2 used below relies on
  // that.
  ASSERT_EQ(converted.deck.slides.size(), 3U);
  // One text with an effect and one at half opacity: both stay in the
  // picture and are still found as text.
  auto& last = converted.deck.slides[2];
  auto* glowing = first_text(last.layers, "Glowing");
  auto* faded = first_text(last.layers, "Faded");
  ASSERT_NE(glowing, nullptr);
  ASSERT_NE(faded, nullptr);
  // An enabled effect makes the plan a picture for Effects, and the opacity of 0.5 below makes the
  // other one a picture for Transparent.
  glowing->effects.push_back(deck_model::EffectInstance("gaussian_blur", {{"sigma", deck_model::ParamValue::number(2.0F)}}));
  faded->opacity = 0.5F;

  const auto dir = scratch("deck");
  const auto path = dir / "deck.pdf";
  render::RenderJob job;
  for (std::size_t i = 0; i < converted.deck.slides.size(); ++i)
    job.pages.push_back({converted.deck.slides[i], converted.maps.size() > i ? std::optional(converted.maps[i]) : std::nullopt, ""});
  // The photo: a warm gradient.
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      pixels.insert(pixels.end(), {std::uint8_t(200 + x / 2), std::uint8_t(60 + y * 3), 40, 255});
  job.images.push_back(deck_comp::ImageData::srgb(photo, 64, 48, std::move(pixels)));
  job.target = render::Pdf{path, "Fixture deck", 960.0F, 540.0F, tsr_export_render::PdfText::Auto, 92};
  tsr_export_render::Progress progress;
  const auto outcome = render::run(job, progress);
  ASSERT_EQ(outcome.kind, render::Outcome::Kind::Success) << outcome.message;
  EXPECT_TRUE(outcome.message.starts_with("Exported 3 pages to " + path.string() + " · ")) << outcome.message;
  // This ending comes from TextCount::status, which uses the plural for any number of elements but
  // one.
  EXPECT_TRUE(outcome.message.ends_with("texts as text")) << outcome.message;

  const auto check = shell("qpdf --check '" + path.string() + "'");
  EXPECT_EQ(check.second, 0) << check.first;
  std::string info;
  // pdfinfo pads its columns with spaces, so runs of them are reduced to one before the text is
  // searched for "Page size: 960 x 540 pts".
  for (const char c : shell("pdfinfo '" + path.string() + "'").first)
    if (c != ' ' || info.empty() || info.back() != ' ') info.push_back(c);
  EXPECT_NE(info.find("Page size: 960 x 540 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Title: Fixture deck"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer: Tessarine"), std::string::npos) << info;
  // The three values are the columns for embedded, subset and with a Unicode map, the last of
  // which lets readers turn glyphs back into characters.
  EXPECT_NE(shell("pdffonts '" + path.string() + "'").first.find("yes yes yes"), std::string::npos);

  const auto text = shell("pdftotext '" + path.string() + "' -").first;
  std::size_t at = 0;
  for (const char* want : {"Export heading", "Intro words here", "Lists and code", "first point", "second point",
                           "let answer = 42;", "A table", "Name", "Score", "Ada", "10", "Glowing sentence",
                           "Faded sentence"}) {
    // Each search starts where the last hit began, so a text that comes too early fails. After a
    // miss the position stays put and the remaining texts are still checked.
    const auto found = text.find(want, at);
    EXPECT_NE(found, std::string::npos) << want << " in order in:\n" << text;
    if (found != std::string::npos) at = found;
  }
  // A second hit would mean that the heading was written into the page twice.
  EXPECT_EQ(text.find("Export heading", text.find("Export heading") + 1), std::string::npos) << "doubled:\n" << text;

  // At 72 dpi one point becomes one pixel, so the 960 by 540 point page can be compared directly
  // with a render of that size. With fewer than ten pages the file numbers have no leading zeros,
  // as the names read below expect.
  shell("pdftoppm -r 72 -png '" + path.string() + "' '" + (dir / "page").string() + "'");
  auto compare = render::Renderer::create(job.images);
  ASSERT_TRUE(compare) << compare.error();
  for (std::size_t i = 0; i < job.pages.size(); ++i) {
    const auto page = read_png(dir / ("page-" + std::to_string(i + 1) + ".png"));
    ASSERT_TRUE(page) << i;
    ASSERT_EQ(page->width, 960U);
    ASSERT_EQ(page->height, 540U);
    auto picture = compare->render(job.pages[i].slide, i, 960, 540);
    ASSERT_TRUE(picture) << picture.error();
    double sum = 0.0;
    // Only red, green and blue are compared. The sum is divided by 960 * 540 * 3 = 1,555,200
    // values, so the limit of 3.0 is an average difference out of 255, which leaves room for the
    // two rasterizers to smooth edges differently.
    for (std::size_t k = 0; k < page->bytes.size(); k += 4)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(page->bytes[k + c]) - int(picture->bytes[k + c]));
    const double mean = sum / (page->bytes.size() / 4 * 3);
    EXPECT_LE(mean, 3.0) << "page " << i + 1;
    if (i == 1) {
      // The photo is in the picture: warm pixels on the code slide.
      std::size_t warm = 0;
      for (std::size_t k = 0; k < page->bytes.size(); k += 4)
        warm += page->bytes[k] > 190 && page->bytes[k + 2] < 80 ? 1 : 0;
      EXPECT_GT(warm, 500U);
    }
  }
}

}  // namespace
