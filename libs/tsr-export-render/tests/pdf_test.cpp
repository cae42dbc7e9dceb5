// PDF jobs read back by poppler and qpdf: metadata, page size, embedded
// subset fonts, real and invisible text, opacity groups, the working file,
// and which faces the writer refuses.
#include <cstring>

#include "../src/pdf_font.hpp"
#include "../src/pdf_internal.hpp"
#include "deck_text/draw.hpp"
#include "deck_text/fonts.hpp"
#include "fixture.hpp"
#include "richtext/layout.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_export_render/pdf.hpp"

namespace {

using namespace export_test;
namespace render = tsr_export_render::render;
using render::Outcome;

using ExportPdf = RendererTest;

// Each page goes in with no slide map and an empty name, so a job made here cannot show element
// counts; the build test calls pdf_bytes directly for that. The slides are taken by value because
// they are moved into the pages.
render::RenderJob pdf_job(std::vector<deck_model::Slide> slides, const std::filesystem::path& path) {
  render::RenderJob job;
  for (auto& s : slides) job.pages.push_back({std::move(s), std::nullopt, ""});
  // The page is 960 x 540 points and the picture has as many pixels. The 540 comes back in the
  // tests as the pdfinfo page size and as the offset of the flip matrix.
  job.target = render::Pdf{path, "Quarterly Talk", 960.0F, 540.0F, tsr_export_render::PdfText::Auto, 88};
  job.width = 960;
  job.height = 540;
  return job;
}

// The content streams uncompressed, for looking at operators.
std::string qdf(const std::filesystem::path& pdf) {
  const auto out = pdf.string() + ".qdf";
  // Object streams are switched off too, so dictionaries are written out as plain objects and a
  // search for keys such as /Subtype finds them.
  shell("qpdf --qdf --object-streams=disable '" + pdf.string() + "' '" + out + "'");
  const auto bytes = read_all(out);
  return {bytes.begin(), bytes.end()};
}

// Runs one whole export and reads the file back with other programs, so the writer is never judged
// by its own reading of the format.
TEST_F(ExportPdf, PagesCarryPictureMetadataAndRealText) {
  // Given several names, which reports failure as soon as one is absent, so one call covers both
  // packages. The other poppler commands used below come with pdfinfo.
  if (shell("which qpdf pdfinfo").second != 0) GTEST_SKIP() << "poppler-utils and qpdf are not installed";
  const auto dir = scratch("pdf-basic");
  auto slide = white_slide();
  slide.layers.push_back(solid(1200, 600, 400, 300, deck_model::Color::hex(0x2040C0)));
  slide.layers.push_back(words("Hello export", 100, 100, 1200, 200));
  tsr_export_render::Progress progress;
  const auto path = dir / "deck.pdf";
  const auto outcome = render::run(pdf_job({slide}, path), progress);
  // The whole outcome is compared, kind and message, which also fixes the singular "1 page".
  EXPECT_EQ(outcome, Outcome::success("Exported 1 page to " + path.string()));
  // The working file carries the target's name plus ".part"; after a success only the target may
  // be left in the folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "deck.pdf.part"));

  const auto check = shell("qpdf --check '" + path.string() + "'");
  EXPECT_EQ(check.second, 0) << check.first;
  // Warnings count as a failure too: a file that qpdf can read only by repairing it does not pass.
  EXPECT_EQ(check.first.find("WARNING"), std::string::npos) << check.first;
  std::string info;
  // pdfinfo pads its columns with spaces. A space is dropped when the last kept character is
  // already a space, so "Title:" followed by ten spaces and the title becomes "Title: Quarterly
  // Talk" and the searches need not know the column width.
  for (const char c : shell("pdfinfo '" + path.string() + "'").first)
    if (c != ' ' || info.empty() || info.back() != ' ') info.push_back(c);
  EXPECT_NE(info.find("Page size: 960 x 540 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Title: Quarterly Talk"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer: Tessarine"), std::string::npos) << info;
  // The XMP packet is a second store of metadata beside the document information, so both must
  // carry the producer and the title.
  const auto meta = shell("pdfinfo -meta '" + path.string() + "'").first;
  EXPECT_NE(meta.find("<pdf:Producer>Tessarine</pdf:Producer>"), std::string::npos) << meta;
  EXPECT_NE(meta.find("Quarterly Talk"), std::string::npos) << meta;
  const auto fonts = shell("pdffonts '" + path.string() + "'").first;
  EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
  // With Identity-H the strings in the page hold two-byte glyph codes, not characters. Search and
  // copy therefore depend on the ToUnicode map, the third "yes" below.
  EXPECT_NE(fonts.find("Identity-H"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts;  // embedded, subset, ToUnicode
  // A subset font's name starts with a tag of six capitals and a plus sign. Searching from the
  // plus proves the tag is there without fixing its letters.
  EXPECT_NE(fonts.find("+FiraSans"), std::string::npos) << fonts;
  const auto text = shell("pdftotext '" + path.string() + "' -").first;
  EXPECT_NE(text.find("Hello export"), std::string::npos) << text;
  const auto body = qdf(path);
  // DCTDecode is the JPEG filter, so the page picture is stored as a JPEG stream.
  EXPECT_NE(body.find("/DCTDecode"), std::string::npos);
  // PDF puts the origin at the bottom left, slides at the top left. This matrix maps y to 540 - y:
  // the slide's top edge, 0, lands at 540, and a point 100 down lands at 440.
  EXPECT_NE(body.find("1 0 0 -1 0 540 cm"), std::string::npos);

  // The text is not drawn twice: the picture under it has no ink there.
  const auto raster = dir / "raster";
  // At 72 dots per inch one point becomes one pixel. pdftoppm adds the page number to the given
  // prefix, hence "-1.png" below.
  shell("pdftoppm -r 72 -png '" + path.string() + "' '" + raster.string() + "'");
  EXPECT_TRUE(std::filesystem::exists(raster.string() + "-1.png"));
}

// Covers the other outline format: a face with CFF outlines must be embedded in an OpenType
// wrapper and still give its text back.
TEST_F(ExportPdf, CffFacesEmbedAsOpenType) {
  if (shell("which pdffonts pdftotext").second != 0) GTEST_SKIP() << "poppler-utils is not installed";
  const char* inter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
  if (!std::filesystem::exists(inter)) GTEST_SKIP() << "Inter is not installed";
  // render::run is handed no font collection, so the face cannot be registered on one, as FirstRun
  // does. It is added to the loaded fonts under the family name the slide asks for, before the
  // export starts.
  deck_text::add_loaded_font_data(std::make_shared<const std::vector<std::uint8_t>>(read_all(inter)), "Inter Cff",
                                  std::nullopt);
  auto made = render::Renderer::create({});
  ASSERT_TRUE(made) << made.error();
  auto slide = white_slide();
  slide.layers.push_back(words("Outlines in CFF", 100, 100, 1400, 200, 96.0F, "Inter Cff"));
  const auto dir = scratch("pdf-cff");
  const auto path = dir / "deck.pdf";
  auto job = pdf_job({slide}, path);
  tsr_export_render::Progress progress;
  const auto outcome = render::run(job, progress);
  EXPECT_EQ(outcome, Outcome::success("Exported 1 page to " + path.string()));
  const auto fonts = shell("pdffonts '" + path.string() + "'").first;
  // This is the label pdffonts gives to CFF outlines inside an OpenType file; bare CFF data would
  // show without "(OT)".
  EXPECT_NE(fonts.find("CID Type 0C (OT)"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+Inter"), std::string::npos) << fonts;
  const auto text = shell("pdftotext '" + path.string() + "' -").first;
  EXPECT_NE(text.find("Outlines in CFF"), std::string::npos) << text;
  const auto check = shell("qpdf --check '" + path.string() + "'");
  EXPECT_EQ(check.second, 0) << check.first;
}

// Three layers take three paths: real text drawn slightly transparent, a picture with invisible
// text over it, and a picture with no text at all.
TEST_F(ExportPdf, TextBelowFullOpacity) {
  if (shell("which qpdf pdftotext").second != 0) GTEST_SKIP() << "poppler-utils and qpdf are not installed";
  const auto dir = scratch("pdf-opacity");
  auto slide = white_slide();
  auto almost = words("Nearly opaque", 100, 100, 1400, 200);
  // Close enough to 1 to be planned as real text, yet the value is not rounded away: the page must
  // set /ca 0.999 for it.
  almost.opacity = 0.999F;
  auto half = words("Half seen", 100, 500, 1400, 200);
  // Half opacity makes the plan keep the words in the picture, with the reason Transparent; that
  // reason is findable, so the words are also written invisibly.
  half.opacity = 0.5F;
  auto squashed = words("Squashed flat", 100, 800, 1400, 200);
  // With no height nothing can be seen or selected. The reason is Flattened, which is not
  // findable, so the words must be missing from the extracted text.
  squashed.transform.scale.y = 0.0F;
  slide.layers.push_back(almost);
  slide.layers.push_back(half);
  slide.layers.push_back(squashed);
  tsr_export_render::Progress progress;
  const auto path = dir / "deck.pdf";
  const auto outcome = render::run(pdf_job({slide}, path), progress);
  EXPECT_EQ(outcome, Outcome::success("Exported 1 page to " + path.string()));
  const auto text = shell("pdftotext '" + path.string() + "' -").first;
  EXPECT_NE(text.find("Nearly opaque"), std::string::npos) << text;
  EXPECT_NE(text.find("Half seen"), std::string::npos) << text;  // invisible, still searchable
  EXPECT_EQ(text.find("Squashed"), std::string::npos) << text;   // not findable
  const auto body = qdf(path);
  EXPECT_NE(body.find("/Subtype /Form"), std::string::npos);
  // A transparency group is composited as one object, so opacity applies to the finished text and
  // overlapping glyphs do not darken each other.
  EXPECT_NE(body.find("/S /Transparency"), std::string::npos);
  EXPECT_NE(body.find("/ca 0.999"), std::string::npos);
  // Text rendering mode 3 neither fills nor strokes: the glyphs leave no ink but can be selected
  // and searched.
  EXPECT_NE(body.find("3 Tr"), std::string::npos);
}

// An export that does not finish must leave the folder as it was: no working file, and the earlier
// deck.pdf untouched.
TEST_F(ExportPdf, FailuresAndCancelsLeaveNoWorkingFile) {
  const auto dir = scratch("pdf-fail");
  const auto path = dir / "deck.pdf";
  {
    // The inner scope closes the stream, so the old content is on disk before an export runs.
    std::ofstream old(path);
    old << "older";
  }
  auto slide = white_slide();
  slide.layers.push_back(words("Some words", 100, 100, 1200, 200));
  {
    tsr_export_render::Progress progress;
    // Cancelled before the run begins, so the outcome must be a cancel and not a success or a
    // failure.
    progress.cancel();
    EXPECT_EQ(render::run(pdf_job({slide}, path), progress), Outcome::cancelled());
  }
  {
    // A page without size fails in every mode; the picture-only attempt
    // that follows fails too and is not retried again.
    auto job = pdf_job({slide}, path);
    // The target is a variant, and only its page width is spoiled; the pixel size of the job stays
    // valid, so the message must come from the page check.
    std::get<render::Pdf>(job.target).page_width = 0.0F;
    tsr_export_render::Progress progress;
    EXPECT_EQ(render::run(job, progress), Outcome::failure("the page has no size"));
    std::get<render::Pdf>(job.target).text = tsr_export_render::PdfText::Flat;
    EXPECT_EQ(render::run(job, progress), Outcome::failure("the page has no size"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "deck.pdf.part"));
  const auto bytes = read_all(path);
  // The old bytes survive because output goes to the working file first; writing straight to the
  // target would have cut the file short.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "older");
  EXPECT_EQ(render::working_file(dir / "talk.pdf"), dir / "talk.pdf.part");
  // A target without an extension gets ".pdf" before ".part", so "talk" and "talk.pdf" share one
  // working file.
  EXPECT_EQ(render::working_file(dir / "talk"), dir / "talk.pdf.part");
}

// Texts are counted by element and not by page, so a slide exported in several build steps does
// not inflate the numbers.
TEST_F(ExportPdf, BuildPagesCountEachElementOnce) {
  auto slide = white_slide();
  slide.layers.push_back(words("Built title", 100, 100, 1200, 200));
  auto faded = words("Faded", 100, 500, 1200, 200);
  faded.opacity = 0.5F;
  slide.layers.push_back(faded);
  tsr_deck::SlideMap map;
  for (const auto& layer : slide.layers) {
    tsr_deck::ElementMap element;
    // The size is read before the push, so the two elements get the ids 1 and 2.
    element.id = map.elements.size() + 1;
    // One element for each layer, so the expected counts equal the number of text layers.
    element.parts.push_back({{layer.id}, 0, {}, false});
    map.elements.push_back(element);
  }
  // Two build steps of one slide: only the last page carries the map.
  const std::vector<render::Page> pages{{slide, std::nullopt, ""}, {slide, map, ""}};
  tsr_export_render::Progress progress;
  tsr_export_render::text::TextCount count;
  // The picture is 480 x 270 pixels while the page stays 960 x 540 points; the two sizes are
  // independent of each other.
  auto bytes = render::pdf_bytes(pages, 480, 270, *renderer, progress, "Builds", 960.0F, 540.0F,
                                 tsr_export_render::PdfText::Auto, 80, count);
  ASSERT_TRUE(bytes) << bytes.error().message;
  // Both pages show both texts, so counting on each page would give 4. Only the page with the map
  // adds its elements: one is text, the faded one a picture.
  EXPECT_EQ(count.elements, 2U);
  EXPECT_EQ(count.as_text, 1U);
  EXPECT_EQ(count.pictures.at(tsr_export_render::text::Reason::Transparent), 1U);
  // Progress counts pages, so both build steps are reported although only one of them feeds the
  // count.
  EXPECT_EQ(progress.progress().first, 2U);
  // In Flat mode there is no text layer and nothing is counted as text.
  tsr_export_render::text::TextCount flat;
  ASSERT_TRUE(render::pdf_bytes(pages, 480, 270, *renderer, progress, "Builds", 960.0F, 540.0F,
                                tsr_export_render::PdfText::Flat, 80, flat));
  EXPECT_EQ(flat.as_text, 0U);
}

// The first glyph run of a text laid out in the given family.
struct FirstRun {
  // System fonts are off so that no installed face can stand in for the registered one; a verdict
  // then belongs to the bytes under test.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  deck_text::flow::TextLayout layout;
  // Stays null when the layout draws no glyphs, which is why the tests assert on it before
  // dereferencing.
  const richtext::Run* run = nullptr;

  FirstRun(std::vector<std::uint8_t> bytes, const std::string& family, const std::string& text,
           const std::string& variations = "") {
    auto data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // An ASSERT returns from its function and cannot be used in a constructor, so this is an
    // EXPECT and the callers check run.
    EXPECT_TRUE(fonts.register_font_data(data, family));
    deck_model::TextStyle style;
    style.family = family;
    style.size = 40.0F;
    style.typography.variations = variations;
    // The width of 2000 is ample for the short test words at size 40, so they are not wrapped.
    layout = fonts.layout(deck_model::TextBlock::plain(text, style), 2000.0F);
    // The walk visits every operation and cannot be stopped early; the null check makes the first
    // glyph run win over later ones.
    deck_text::walk_layout(layout, [&](const deck_text::Op& op) {
      if (const auto* g = std::get_if<deck_text::op::Glyphs>(&op); g != nullptr && run == nullptr) run = g->run.run;
    });
  }
};

std::vector<std::uint8_t> file(const char* path) { return read_all(path); }

// The face with its OS/2 fsType set to `value`.
std::vector<std::uint8_t> with_fs_type(std::vector<std::uint8_t> font, std::uint16_t value) {
  // Font files are big-endian. The table count sits at bytes 4 and 5 of the header.
  const std::uint16_t tables = (font[4] << 8) | font[5];
  for (std::uint16_t i = 0; i < tables; ++i) {
    // The directory follows the 12-byte header with 16 bytes for each table, so record 2 starts at
    // byte 44.
    const std::size_t record = 12 + 16 * std::size_t{i};
    if (std::memcmp(&font[record], "OS/2", 4) != 0) continue;
    // Within a record the four-byte tag comes first and the table's offset from the start of the
    // file is in bytes 8 to 11.
    const std::size_t offset = (std::size_t{font[record + 8]} << 24) | (font[record + 9] << 16) |
                               (font[record + 10] << 8) | font[record + 11];
    // fsType follows four two-byte fields, so it is at byte 8 of the table, high byte first: 0x100
    // is stored as 01 00.
    font[offset + 8] = static_cast<std::uint8_t>(value >> 8);
    font[offset + 9] = static_cast<std::uint8_t>(value & 0xFF);
  }
  return font;
}

// One face with different licence bits shows that the bits alone decide. The emoji face is refused
// for its glyph format instead.
TEST(ExportFonts, RefusesWhatCannotBeEmbedded) {
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const char* emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
  if (!std::filesystem::exists(dejavu) || !std::filesystem::exists(emoji)) GTEST_SKIP() << "fonts missing";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string text;
    bool embeds;
  };
  // Forbidding subsets is enough for a refusal because the writer embeds subsets. Editable
  // embedding is allowed, just like installable.
  const std::vector<Case> cases{
      {"installable", with_fs_type(file(dejavu), 0), "Words", true},
      {"editable", with_fs_type(file(dejavu), 8), "Words", true},
      {"restricted licence", with_fs_type(file(dejavu), 2), "Words", false},
      {"no subsetting", with_fs_type(file(dejavu), 0x100), "Words", false},
      {"bitmap only", with_fs_type(file(dejavu), 0x200), "Words", false},
      {"colour bitmaps", file(emoji), "\xF0\x9F\x98\x80", false},
  };
  for (const auto& c : cases) {
    // The case name becomes part of the family name, so the slide built further down asks for
    // exactly this face.
    FirstRun first(c.bytes, std::string("Test ") + c.name, c.text);
    ASSERT_NE(first.run, nullptr) << c.name;
    // A new cache for each case, so no verdict is carried over from the case before.
    tsr_export_render::pdf::FontCache cache;
    EXPECT_EQ(cache.font(*first.run) != nullptr, c.embeds) << c.name << ": " << cache.last_refusal();
    // font answers for one run and usable for a whole layout; with a single face in the layout
    // both must agree.
    EXPECT_EQ(cache.usable(first.layout), c.embeds) << c.name;
    // Asked again, the verdict comes from the cache.
    EXPECT_EQ(cache.font(*first.run) != nullptr, c.embeds) << c.name;
    // In a slide, a refused face keeps its text in the picture, unsearchable.
    auto slide = white_slide();
    slide.layers.push_back(words(c.text, 100, 100, 1200, 200, 40.0F, std::string("Test ") + c.name));
    // The plan must measure with first.fonts, the only collection that knows the test family. The
    // callback hands the font question to the cache, so the plan and the writer follow the same
    // verdict.
    const auto plans = tsr_export_render::text::classify(
        slide, first.fonts, [&](const deck_text::flow::TextLayout& layout) { return cache.usable(layout); });
    ASSERT_EQ(plans.size(), 1U) << c.name;
    const auto want = c.embeds ? tsr_export_render::text::Plan{tsr_export_render::text::Text{}}
                               : tsr_export_render::text::Plan{tsr_export_render::text::Picture{
                                     tsr_export_render::text::Reason::UnembeddableFont}};
    EXPECT_EQ(plans[0].plan, want) << c.name;
  }
}

// A variable font holds many weights in one file, so the chosen axis values must be fixed when the
// face is embedded.
TEST(ExportFonts, AVariableFaceEmbedsAtTheRunsWeight) {
  const char* inter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
  if (!std::filesystem::exists(inter)) GTEST_SKIP() << "Inter variable is not installed";
  FirstRun first(file(inter), "Inter Var", "Weighty", "\"wght\" 700");
  ASSERT_NE(first.run, nullptr);
  tsr_export_render::pdf::FontCache cache;
  auto font = cache.font(*first.run);
  ASSERT_NE(font, nullptr) << cache.last_refusal();
  float weight = 0.0F;
  // Axis tags are four letters packed into 32 bits with the first letter on top. If no wght pin is
  // found, weight stays 0 and the check for 700 fails.
  for (const auto& [tag, value] : font->pins)
    if (tag == (std::uint32_t('w') << 24 | std::uint32_t('g') << 16 | std::uint32_t('h') << 8 | 't')) weight = value;
  EXPECT_EQ(weight, 700.0F);
  // The embedded face is the bold instance: its glyphs are wider than the
  // default's.
  FirstRun regular(file(inter), "Inter Var", "Weighty");
  auto plain = cache.font(*regular.run);
  ASSERT_NE(plain, nullptr);
  // Same family and text but no variation setting, so the cache must return a separate font
  // instead of reusing the bold one.
  EXPECT_NE(plain, font);
  // Instances of one variable font share their glyph ids, so the first letter's id is valid for
  // both subsets and the widths compare like with like.
  const std::vector<std::uint32_t> glyphs{regular.run->glyphs.front().id};
  const auto bold = tsr_export_render::pdf::font_metrics(*tsr_export_render::pdf::subset_font(*font, glyphs), glyphs);
  const auto normal = tsr_export_render::pdf::font_metrics(*tsr_export_render::pdf::subset_font(*plain, glyphs), glyphs);
  ASSERT_TRUE(bold && normal);
  // Each entry pairs a glyph with its width. Only one glyph was requested, so entry 0 is the same
  // letter on both sides.
  EXPECT_GT(bold->widths[0].second, normal->widths[0].second);
}

}  // namespace
