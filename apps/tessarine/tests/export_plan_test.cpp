/*
 * Checks the settings of an export as plain values, without rendering a slide or writing a file.
 * Edits enter an Options through set, which either stores a normalised value or returns a sentence
 * for the user and changes nothing; value reads them back. The typed slide list is the exception:
 * it is stored unchecked, and its mistakes come out only when selection turns the range, the skip
 * flags and the current slide into zero-based indices. The remaining tests cover what follows from
 * the settings: pixel sizes, file names and which formats can be used.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tessarine/export/plan.hpp"
#include "tsr_inspector_ui/bindings.hpp"

namespace tessarine::export_::plan {
namespace {

using Indices = std::vector<std::size_t>;

// Typed numbers start at 1 and the results at 0. An open end runs to the edge of the deck, so "4-"
// of 6 slides gives 3, 4, 5, and repeated slides appear once. A range splits at its first dash:
// "1-2-3" becomes 1 and "2-3", and the second part is what the error quotes. A number too large to
// hold is reported as no number at all.
TEST(ExportPlan, TypedRangesSelectSlides) {
  struct Case {
    std::string text;
    std::size_t count;
    std::optional<Indices> want;
    std::string error;
  };
  const Case cases[] = {
      {"1 \u2013 3, 5", 6, Indices{0, 1, 2, 4}, ""},
      {"1\u20143", 4, Indices{0, 1, 2}, ""},
      {"-3", 5, Indices{0, 1, 2}, ""},
      {"4-", 6, Indices{3, 4, 5}, ""},
      {"-", 3, Indices{0, 1, 2}, ""},
      {"1,,1; 2", 4, Indices{0, 1}, ""},
      {"2  -   4", 5, Indices{1, 2, 3}, ""},
      {"+2", 3, Indices{1}, ""},
      {"3-1", 5, std::nullopt, "3-1 runs backwards"},
      {"1-2-3", 5, std::nullopt, "2-3 is not a slide number"},
      {"a", 5, std::nullopt, "a is not a slide number"},
      {"1, x-2", 5, std::nullopt, "x is not a slide number"},
      {"99999999999999999999999", 5, std::nullopt, "99999999999999999999999 is not a slide number"},
      {"0", 4, std::nullopt, "There is no slide 0: the deck has 4 slides"},
      {"2", 1, std::nullopt, "There is no slide 2: the deck has 1 slide"},
      {"", 4, std::nullopt, "Type the slides to export, for example 1-3, 5"},
      {" , ;", 4, std::nullopt, "Type the slides to export, for example 1-3, 5"},
  };
  for (const auto& c : cases) {
    const auto got = parse_ranges(c.text, c.count);
    if (c.want) {
      // The streamed message is evaluated only when the assertion fails, so error() is not read
      // from a successful result.
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
    }
  }
}

// Skipped slides drop out of All and Custom unless the skipped option is set. When that leaves
// nothing, the result is an error and not an empty list.
TEST(ExportPlan, SelectionHonoursSkippedSlidesAndTheCurrentSlide) {
  Options options;
  const std::vector<bool> skip = {false, true, true, false};
  EXPECT_EQ(options.selection(skip, 4, 0).value(), (Indices{0, 3}));

  options.range = Range::Custom;
  options.slides = "2-3";
  ASSERT_FALSE(options.selection(skip, 4, 0));
  EXPECT_EQ(options.selection(skip, 4, 0).error(), "Every slide in the range is skipped");
  options.skipped = true;
  EXPECT_EQ(options.selection(skip, 4, 0).value(), (Indices{1, 2}));

  // Cleared first, so that the option cannot be the reason the skipped current slide is exported
  // below.
  options.skipped = false;
  options.range = Range::Current;
  EXPECT_EQ(options.selection(skip, 4, 1).value(), (Indices{1})) << "the current slide exports even when skipped";
  // A current index past the end selects nothing and gives the same sentence as a fully skipped
  // range.
  EXPECT_EQ(options.selection(skip, 4, 9).error(), "Every slide in the range is skipped");

  for (const Range range : {Range::All, Range::Current}) {
    options.range = range;
    EXPECT_EQ(options.selection({}, 0, 0).error(), "The deck has no slides");
  }
  // A typed range is checked against the slide count first, so an empty deck gives the message
  // about the number instead.
  options.range = Range::Custom;
  options.slides = "1";
  EXPECT_EQ(options.selection({}, 0, 0).error(), "There is no slide 1: the deck has 0 slides");
}

TEST(ExportPlan, SetValidatesEachFieldAndChangesOnlyIt) {
  struct Case {
    Field field;
    Value value;
    std::optional<std::string> error;  // none: accepted
    // What value gives after the call, in its stored spelling: "jpg" reads back as "jpeg", the
    // number 60 as the text "60", and 900 s as the 600 s maximum. Negative seconds are refused,
    // not clamped. After a refusal this is the field's default, since each case starts from fresh
    // options.
    Value read_back;
  };
  const auto text = [](const char* t) { return Value::Text(t); };
  const Case cases[] = {
      {Field::Format, text("images"), std::nullopt, text("images")},
      {Field::Format, text("PDF"), "ex.format cannot be \"PDF\"", text("pdf")},
      {Field::Format, text("movie"), std::nullopt, text("movie")},
      {Field::Range, text("custom"), std::nullopt, text("custom")},
      {Field::Range, text("some"), "ex.range cannot be \"some\"", text("all")},
      {Field::Slides, text("not checked yet"), std::nullopt, text("not checked yet")},
      {Field::Skipped, Value::Bool(true), std::nullopt, Value::Bool(true)},
      {Field::Skipped, text("true"), std::nullopt, Value::Bool(true)},
      {Field::Skipped, Value::Num(2), std::nullopt, Value::Bool(true)},
      {Field::Skipped, text("yes"), "ex.skipped cannot be \"yes\"", Value::Bool(false)},
      {Field::PdfPages, text("build"), std::nullopt, text("build")},
      {Field::PdfQuality, text("draft"), std::nullopt, text("draft")},
      {Field::PdfQuality, text("best"), "ex.pdf-quality cannot be \"best\"", text("standard")},
      {Field::PdfText, text("flat"), std::nullopt, text("flat")},
      {Field::PdfText, text("ocr"), "ex.pdf-text cannot be \"ocr\"", text("auto")},
      {Field::ImageFormat, text("jpg"), std::nullopt, text("jpeg")},
      {Field::ImageFormat, text("gif"), "ex.image-format cannot be \"gif\"", text("png")},
      {Field::Scale, text("2\u00D7"), std::nullopt, text("2")},
      {Field::Scale, text("1x"), std::nullopt, text("1")},
      {Field::Scale, Value::Num(2), std::nullopt, text("2")},
      {Field::Scale, text("3"), "ex.scale cannot be \"3\"", text("1")},
      {Field::MovieSlideSeconds, text("7 s"), std::nullopt, Value::Num(7)},
      {Field::MovieSlideSeconds, Value::Num(900), std::nullopt, Value::Num(600)},
      {Field::MovieSlideSeconds, Value::Num(-0.0), std::nullopt, Value::Num(0)},
      {Field::MovieSlideSeconds, Value::Num(-1), "ex.movie-slide-seconds cannot be \"-1\"", Value::Num(5)},
      {Field::MovieBuildSeconds, text("soon"), "ex.movie-build-seconds cannot be \"soon\"", Value::Num(2)},
      {Field::MovieResolution, text(" 4K "), std::nullopt, text("4k")},
      {Field::MovieResolution, text("8k"), "ex.movie-resolution cannot be \"8k\"", text("1080p")},
      {Field::MovieFps, Value::Num(60), std::nullopt, text("60")},
      {Field::MovieFps, Value::Num(24), "ex.movie-fps cannot be \"24\"", text("30")},
      {Field::MarkdownFlavor, text("github"), std::nullopt, text("github")},
      {Field::MarkdownFlavor, text("gfm"), "ex.markdown-flavor cannot be \"gfm\"", text("tessarine")},
      {Field::MarkdownNotes, Value::Bool(false), std::nullopt, Value::Bool(false)},
      {Field::MarkdownDividers, Value::Bool(false), std::nullopt, Value::Bool(false)},
  };
  for (const auto& c : cases) {
    Options options;
    const auto result = options.set(c.field, c.value);
    const std::string label = std::string(alias(c.field)) + " = " + c.value.text();
    if (c.error) {
      ASSERT_FALSE(result) << label;
      EXPECT_EQ(result.error(), *c.error) << label;
      EXPECT_EQ(options, Options{}) << label << ": nothing changes on error";
    } else {
      ASSERT_TRUE(result) << label << ": " << result.error();
    }
    EXPECT_EQ(options.value(c.field), c.read_back) << label;
    // Going through fields() makes a newly listed field take part here, so a set that also touches
    // a neighbour is caught.
    for (const Field other : fields()) {
      if (other != c.field) {
        EXPECT_EQ(options.value(other), Options{}.value(other)) << label << " leaves " << alias(other);
      }
    }
  }
}

// No value counts as empty text: a choice field refuses it, while the slide list is simply
// cleared. Quotes, backslashes and line breaks are escaped in errors, which keeps the message on
// one line.
TEST(ExportPlan, SetWithoutAValueAndQuotedErrors) {
  Options options;
  EXPECT_EQ(options.set(Field::Format, std::nullopt).error(), "ex.format cannot be \"\"");
  EXPECT_EQ(options.set(Field::PdfQuality, Value::Text("a\"b\\c\n")).error(),
            "ex.pdf-quality cannot be \"a\\\"b\\\\c\\n\"");
  ASSERT_TRUE(options.set(Field::Slides, std::nullopt));
  EXPECT_EQ(options.slides, "");
}

TEST(ExportPlan, FieldsHaveTheirFormIds) {
  ASSERT_EQ(fields().size(), 16U);
  EXPECT_EQ(alias(fields().front()), "ex.format");
  EXPECT_EQ(alias(fields().back()), "ex.markdown-dividers");
  for (const Field f : fields()) {
    EXPECT_EQ(field_id(f).as_str(), alias(f));
    EXPECT_EQ(field_of(field_id(f)), f);
  }
  // Edits reach the plan by the field's binding, not its text.
  EXPECT_FALSE(field_of(tsr_design::form::field::FieldId("ex.format")));
  // A deck property that is also called "format" must not be taken for the export's format.
  EXPECT_FALSE(field_of(tsr_inspector_ui::bindings::property(tsr_inspector_ui::bindings::Scope::Deck, "format")));
}

// Each format takes its size from its own setting: PDF from the quality, images from the scale (2
// × 1920 = 3840), movies from the resolution.
TEST(ExportPlan, PixelsFollowTheFormat) {
  struct Case {
    const char* what;
    Options options;
    std::pair<std::uint32_t, std::uint32_t> want;
  };
  Options draft;
  draft.pdf_quality = Quality::Draft;
  Options high;
  high.pdf_quality = Quality::High;
  Options images2;
  images2.format = Format::Images;
  images2.scale = 2;
  Options images1;
  images1.format = Format::Images;
  Options movie720;
  movie720.format = Format::Movie;
  movie720.movie_resolution = Resolution::P720;
  const Case cases[] = {
      {"PDF draft", draft, {1280, 720}},       {"PDF standard", Options{}, {1920, 1080}},
      {"PDF high", high, {3840, 2160}},        {"images 2x", images2, {3840, 2160}},
      {"images 1x", images1, {1920, 1080}},    {"movie 720p", movie720, {1280, 720}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.options.pixels(), c.want) << c.what;
  EXPECT_EQ(raster(Quality::Draft), (Raster{1280, 72}));
  EXPECT_EQ(raster(Quality::High), (Raster{3840, 92}));
}

// Numbers are padded to the digits of the total, but to at least two, so names sort in slide
// order. Titles are lowercased beyond ASCII too, other characters collapse into single hyphens,
// and a title with nothing left becomes "slide". The slug stops at 48 characters: 47 letters plus
// " b" would be cut right after the hyphen, which is then dropped.
TEST(ExportPlan, FileNamesArePaddedSlugs) {
  struct Case {
    std::size_t number, total;
    std::string title, extension, want;
  };
  const Case cases[] = {
      {1, 12, "Hello, World!", "png", "01-hello-world.png"},
      {7, 120, "", "jpg", "007-slide.jpg"},
      {3, 1000, "!!!", "png", "0003-slide.png"},
      {1, 1, "Welcome", "png", "01-welcome.png"},
      {2, 9, "  Größe — Über  ", "png", "02-größe-über.png"},
      {5, 10, "Ελληνικά 2024", "jpg", "05-ελληνικά-2024.jpg"},
      {1, 2, std::string(60, 'a'), "png", "01-" + std::string(48, 'a') + ".png"},
      {1, 2, std::string(47, 'a') + " b", "png", "01-" + std::string(47, 'a') + ".png"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name(c.number, c.total, c.title, c.extension), c.want) << c.title;
}

// Any extension already there is kept, even one that does not match the format.
TEST(ExportPlan, ExtensionsAreAddedOnlyWhenMissing) {
  EXPECT_EQ(with_extension("/tmp/deck", "pdf"), std::filesystem::path("/tmp/deck.pdf"));
  EXPECT_EQ(with_extension("/tmp/deck.PDF", "pdf"), std::filesystem::path("/tmp/deck.PDF"));
  EXPECT_EQ(with_extension("/tmp/deck.txt", "pdf"), std::filesystem::path("/tmp/deck.txt"));
}

// The sentence from only_on comes back even though the movie format is available here, so it
// cannot serve as the availability check. The tab index pins Movie to third place.
TEST(ExportPlan, FormatsAndTheirNotes) {
  EXPECT_TRUE(available(Format::Pdf));
  EXPECT_TRUE(available(Format::Images));
  EXPECT_TRUE(available(Format::Markdown));
  EXPECT_TRUE(available(Format::Movie)) << "libx264 and the AAC encoder are here";
  EXPECT_EQ(only_on(Format::Movie), "Unavailable without H.264 and AAC encoders");
  EXPECT_FALSE(renders(Format::Markdown));
  EXPECT_TRUE(renders(Format::Images));
  EXPECT_EQ(title(kFormatTabs[2]), "Movie");
}

}  // namespace
}  // namespace tessarine::export_::plan
