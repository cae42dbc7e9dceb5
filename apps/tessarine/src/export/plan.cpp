/*
 * Decides what an export will contain: which slides, at how many pixels, under which file names
 * and as which Markdown. Options::set takes a form value for one field and either stores it or
 * returns a sentence for the user, while Options::value gives the stored field back as a form
 * value. A typed slide range is kept as plain text and goes through parse_ranges when selection()
 * is asked, so a bad range fails there and not in set. Slides count from 1 in typed text and file
 * names, and from 0 in the result of selection().
 */
#include "tessarine/export/plan.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/quote.hpp"
#include "deck_movie/movie.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/export.hpp"

namespace tessarine::export_::plan {

namespace {

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences pass through whole and the
// result does not depend on the locale.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is a view into the caller's text, so that text has to outlive it. The blank
// characters are listed by hand to keep the locale out of it.
std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// `from` must not be empty: an empty needle is found at every position, and the loop would go on
// inserting `to` for good.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Steps over the inserted text, so a `to` that contains `from` is not replaced again. It also
    // means that one call turns "1  -3" into "1 -3" and no further, which is why parse_ranges
    // repeats it.
    at += to.size();
  }
  return text;
}

// The message for a refused value, with the text quoted so that an empty or blank entry can be
// seen in the sentence.
std::string cannot_be(Field field, std::string_view text) {
  return std::string(alias(field)) + " cannot be " + common::debug_quoted(text);
}

// A decimal number as the whole text (no leading or trailing garbage).
std::optional<double> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars accepts a leading minus but no plus, so the plus is taken off first. A lone "+"
  // leaves empty text, which from_chars then refuses.
  if (text.front() == '+') text.remove_prefix(1);
  double out = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The end check refuses leftovers such as "5abc", where from_chars would stop happily after the
  // 5. It also reads "inf" and "nan" as numbers, so callers that need a finite one must check for
  // themselves.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// The value as a number, else its text without the trailing `strip`
// characters read as a decimal.
std::optional<double> number_stripping(const std::optional<Value>& value, std::string_view text,
                                       std::span<const std::string_view> strip) {
  // A value that already reads as a number wins; the text is a fallback for entries with a unit.
  if (value)
    if (const auto n = value->as_f64()) return n;
  std::string_view rest = text;
  // Goes round until a whole pass strips nothing, so the tails may come in either order and more
  // than once. With the tails "s" and " ", "5s " loses the space in the first pass and the "s" in
  // the second, leaving "5".
  for (bool again = true; again;) {
    again = false;
    for (const std::string_view tail : strip) {
      // An empty tail would match every text and keep `again` true for ever, hence the check.
      if (!tail.empty() && rest.ends_with(tail)) {
        rest.remove_suffix(tail.size());
        again = true;
      }
    }
  }
  return decimal(rest);
}

// Takes digits with an optional plus, so "-1" and "1.5" are refused. Zero gets through: the caller
// knows the size of the deck and checks the limits.
std::optional<std::size_t> slide_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::size_t out = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // A number too large for size_t comes back as an error code and is treated like any other
  // unreadable text.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// These ids are what Options::value puts in the form and what format_from_id looks for, so
// changing one changes both directions together.
std::string_view id(Format format) {
  switch (format) {
    case Format::Pdf: return "pdf";
    case Format::Images: return "images";
    case Format::Markdown: return "markdown";
    case Format::Movie: return "movie";
  }
  return "pdf";
}

std::string_view title(Format format) {
  switch (format) {
    case Format::Pdf: return "PDF";
    case Format::Images: return "Images";
    case Format::Markdown: return "Markdown";
    case Format::Movie: return "Movie";
  }
  return "PDF";
}

// Markdown is written from the deck's content without drawing slides. form_sections uses this to
// leave out the slide range for it.
bool renders(Format format) { return format != Format::Markdown; }

// Movies need the movie writer's H.264 and AAC encoders.
bool available(Format format) { return format != Format::Movie || deck_movie::available(); }

std::string_view only_on(Format format) {
  return format == Format::Movie ? "Unavailable without H.264 and AAC encoders" : "Desktop only";
}

// Lower case because Options::set places it in the middle of a sentence, after "export is".
std::string only_on_lower(Format format) { return lower_ascii(only_on(format)); }

// Compares with id() exactly, including case, so the two cannot disagree. A new format must also
// be added to this list, or its id will never be found.
std::optional<Format> format_from_id(std::string_view text) {
  for (const Format f : {Format::Pdf, Format::Images, Format::Markdown, Format::Movie})
    if (id(f) == text) return f;
  return std::nullopt;
}

std::string_view id(Resolution resolution) {
  switch (resolution) {
    case Resolution::P720: return "720p";
    case Resolution::P1080: return "1080p";
    case Resolution::K4: return "4k";
  }
  return "1080p";
}

// The 4K label is the one that differs from its id; the other two are shown as they are stored.
std::string_view title(Resolution resolution) {
  return resolution == Resolution::K4 ? "4K" : id(resolution);
}

std::string_view id(Quality quality) {
  switch (quality) {
    case Quality::Draft: return "draft";
    case Quality::Standard: return "standard";
    case Quality::High: return "high";
  }
  return "standard";
}

// The width is what pixels() reads for a PDF; the height follows from it, so Draft's 1280 becomes
// 1280 by 720.
Raster raster(Quality quality) {
  switch (quality) {
    case Quality::Draft: return {1280, 72};
    case Quality::Standard: return {1920, 88};
    case Quality::High: return {3840, 92};
  }
  return {1920, 88};
}

std::string_view id(MarkdownFlavor flavor) { return flavor == MarkdownFlavor::Github ? "github" : "tessarine"; }
std::string_view title(MarkdownFlavor flavor) { return flavor == MarkdownFlavor::Github ? "GitHub" : "Tessarine"; }

// `dividers` reaches the GitHub writer alone, which is why form_sections offers that switch just
// for the GitHub flavor.
std::string MarkdownOptions::render(const state::Studio& studio, std::span<const tsr_blocks::Block> blocks) const {
  namespace md = tsr_model::export_;
  const auto with_notes = notes ? md::Notes::Yes : md::Notes::No;
  if (flavor == MarkdownFlavor::Github)
    return md::github_markdown(studio->deck, blocks, studio->props, with_notes,
                               dividers ? md::Separators::Yes : md::Separators::No);
  return md::tessarine_markdown_with_notes(studio->deck, blocks, studio->props, with_notes);
}

std::span<const Field> fields() { return tsr_inspector_ui::export_field::all(); }

// Wraps the field in an export binding to get the key that form rows, values and edits share.
// field_of goes the other way.
tsr_design::form::field::FieldId field_id(Field field) {
  return tsr_inspector_ui::bindings::Binding(tsr_inspector_ui::bindings::Binding::Export{field}).field();
}

// Gives nothing both for an id that is no binding and for a binding that belongs to something
// other than the export, so a caller can pass the id of any form field.
std::optional<Field> field_of(const tsr_design::form::field::FieldId& field) {
  const auto binding = tsr_inspector_ui::bindings::Binding::from_field(field);
  if (!binding) return std::nullopt;
  if (const auto* ex = binding->if_<tsr_inspector_ui::bindings::Binding::Export>()) return ex->field;
  return std::nullopt;
}

// The texts must stay equal to the ids used for the choices in form_sections, or the form has no
// matching choice to mark.
Value Options::value(Field field) const {
  const auto text = [](std::string_view t) { return Value::Text(std::string(t)); };
  switch (field) {
    case Field::Format: return text(id(format));
    case Field::Range: return text(range == Range::All ? "all" : range == Range::Current ? "current" : "custom");
    case Field::Slides: return Value::Text(slides);
    case Field::Skipped: return Value::Bool(skipped);
    case Field::PdfPages: return text(pdf_pages == PdfPages::PerBuildStep ? "build" : "slide");
    case Field::PdfQuality: return text(id(pdf_quality));
    case Field::PdfText: return text(tsr_export_render::id(pdf_text));
    case Field::ImageFormat: return text(image_format == ImageFormat::Jpeg ? "jpeg" : "png");
    // Shown as text because the size is a segmented choice. A scale other than 2 is shown as "1",
    // and the frame rate below treats values other than 60 as "30" in the same way.
    case Field::Scale: return text(scale == 2 ? "2" : "1");
    case Field::MovieSlideSeconds: return Value::Num(static_cast<double>(movie_slide_seconds));
    case Field::MovieBuildSeconds: return Value::Num(static_cast<double>(movie_build_seconds));
    case Field::MovieResolution: return text(id(movie_resolution));
    case Field::MovieFps: return text(movie_fps == 60 ? "60" : "30");
    case Field::MarkdownFlavor: return text(id(markdown.flavor));
    case Field::MarkdownNotes: return Value::Bool(markdown.notes);
    case Field::MarkdownDividers: return Value::Bool(markdown.dividers);
  }
  return text("");
}

// Stores one field, or returns the reason as a sentence and leaves the options as they were. A
// missing value acts as empty text, which most fields refuse but Slides accepts as an empty range.
std::expected<void, std::string> Options::set(Field field, const std::optional<Value>& value) {
  const std::string text = value ? value->text() : std::string();
  const auto fail = [&] { return std::unexpected(cannot_be(field, text)); };
  const auto flag = [&](bool& target) -> std::expected<void, std::string> {
    const auto b = value ? value->as_bool() : std::nullopt;
    if (!b) return fail();
    target = *b;
    return {};
  };
  // Reads a hold time such as 2.5, "2.5s" or "2.5 s". Negative, infinite and NaN entries are
  // refused, while long ones are cut to ten minutes: 900 is stored as 600.
  const auto seconds = [&](float& target) -> std::expected<void, std::string> {
    static constexpr std::string_view strip[] = {"s", " "};
    const auto n = number_stripping(value, text, strip);
    if (!n || !std::isfinite(*n) || *n < 0) return fail();
    target = static_cast<float>(std::min(*n, 600.0));
    return {};
  };
  switch (field) {
    case Field::Format: {
      const auto f = format_from_id(text);
      if (!f) return fail();
      // A known format that cannot be written here gets its own sentence instead of "cannot be",
      // since the id itself was right.
      if (!available(*f))
        return std::unexpected(std::string(title(*f)) + " export is " + only_on_lower(*f));
      format = *f;
      return {};
    }
    case Field::Range:
      if (text == "all") range = Range::All;
      else if (text == "current") range = Range::Current;
      else if (text == "custom") range = Range::Custom;
      else return fail();
      return {};
    // Any text is taken, even a half-typed "1-", and judged by parse_ranges when the selection is
    // made.
    case Field::Slides: slides = text; return {};
    case Field::Skipped: return flag(skipped);
    case Field::MarkdownNotes: return flag(markdown.notes);
    case Field::MarkdownDividers: return flag(markdown.dividers);
    case Field::PdfPages:
      if (text == "slide") pdf_pages = PdfPages::PerSlide;
      else if (text == "build") pdf_pages = PdfPages::PerBuildStep;
      else return fail();
      return {};
    case Field::PdfQuality:
      for (const Quality q : {Quality::Draft, Quality::Standard, Quality::High}) {
        if (id(q) != text) continue;
        pdf_quality = q;
        return {};
      }
      return fail();
    case Field::PdfText: {
      const auto mode = tsr_export_render::pdf_text_from_id(text);
      if (!mode) return fail();
      pdf_text = *mode;
      return {};
    }
    case Field::ImageFormat:
      // "jpg" is accepted as a second spelling, but value() gives back "jpeg", the id the form's
      // choice has.
      if (text == "png") image_format = ImageFormat::Png;
      else if (text == "jpeg" || text == "jpg") image_format = ImageFormat::Jpeg;
      else return fail();
      return {};
    case Field::Scale: {
      static constexpr std::string_view strip[] = {"x", "\u00D7"};
      const auto n = number_stripping(value, text, strip);
      if (!n || (*n != 1.0 && *n != 2.0)) return fail();
      scale = static_cast<std::uint32_t>(*n);
      return {};
    }
    case Field::MovieSlideSeconds: return seconds(movie_slide_seconds);
    case Field::MovieBuildSeconds: return seconds(movie_build_seconds);
    case Field::MovieResolution: {
      // More lenient than the other choices: " 4K " is trimmed and lowered to "4k" before it is
      // compared.
      const std::string wanted = lower_ascii(trim(text));
      for (const Resolution r : {Resolution::P720, Resolution::P1080, Resolution::K4}) {
        if (id(r) != wanted) continue;
        movie_resolution = r;
        return {};
      }
      return fail();
    }
    case Field::MovieFps: {
      // No unit is stripped here, unlike the scale and the seconds, so the value itself has to
      // read as 30 or 60.
      const auto n = value ? value->as_f64() : std::nullopt;
      if (!n || (*n != 30.0 && *n != 60.0)) return fail();
      movie_fps = static_cast<std::uint32_t>(*n);
      return {};
    }
    case Field::MarkdownFlavor:
      if (text == "tessarine") markdown.flavor = MarkdownFlavor::Tessarine;
      else if (text == "github") markdown.flavor = MarkdownFlavor::Github;
      else return fail();
      return {};
  }
  return fail();
}

// Reads slide numbers as people type them and returns indices from 0, in deck order and without
// repeats. With 8 slides, "5, 1-3, 2" gives 0, 1, 2, 4. The first piece that cannot be used ends
// the call with a sentence about it.
std::expected<std::vector<std::size_t>, std::string> parse_ranges(std::string_view typed, std::size_t count) {
  // En and em dashes, which keyboards and pasted text often bring, become a plain hyphen so that
  // the rest looks for one character.
  std::string text = replace_all(replace_all(std::string(typed), "\u2013", "-"), "\u2014", "-");
  // A space also separates entries, so spaces beside a dash have to go first: "1 - 3" would
  // otherwise split into "1", "-" and "3", and a lone dash means the whole deck. Each round
  // shortens the text, so the loop ends.
  while (text.find(" -") != std::string::npos || text.find("- ") != std::string::npos) {
    text = replace_all(std::move(text), " -", "-");
    text = replace_all(std::move(text), "- ", "-");
  }
  const auto number = [&](std::string_view piece) -> std::expected<std::size_t, std::string> {
    const std::string_view trimmed = trim(piece);
    const auto n = slide_number(trimmed);
    if (!n) return std::unexpected(std::string(trimmed) + " is not a slide number");
    // The upper limit keeps every returned index inside the deck, and refusing 0 keeps the later
    // `- 1` from wrapping round.
    if (*n == 0 || *n > count)
      return std::unexpected("There is no slide " + std::to_string(*n) + ": the deck has " + std::to_string(count) +
                             " slide" + plural(count));
    return *n;
  };
  std::vector<std::size_t> out;
  std::size_t begin = 0;
  // Uses <= so that empty text and text ending in a separator still get a last, empty piece;
  // substr allows a start equal to the size. When no separator is left, `end` is the size and
  // `begin` moves past it, which ends the loop.
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(",; ", begin), text.size());
    const std::string_view piece = trim(std::string_view(text).substr(begin, end - begin));
    begin = end + 1;
    // ", " is two separators in a row, so "1, 3" yields an empty piece between its numbers.
    if (piece.empty()) continue;
    // Splits at the first dash, so "1-2-3" is read as 1 and "2-3", and the second part is refused
    // as not a slide number.
    const std::size_t dash = piece.find('-');
    if (dash == std::string_view::npos) {
      const auto n = number(piece);
      if (!n) return std::unexpected(n.error());
      out.push_back(*n - 1);
      continue;
    }
    const std::string_view left = piece.substr(0, dash);
    const std::string_view right = piece.substr(dash + 1);
    // A missing side is open: "-3" starts at slide 1, and "4-" in a deck of 6 runs through slide
    // 6.
    std::size_t start = 1;
    if (!trim(left).empty()) {
      const auto n = number(left);
      if (!n) return std::unexpected(n.error());
      start = *n;
    }
    std::size_t last = count;
    if (!right.empty()) {
      const auto n = number(right);
      if (!n) return std::unexpected(n.error());
      last = *n;
    }
    // Equal ends are allowed, so "2-2" is slide 2 alone.
    if (last < start) return std::unexpected(std::string(piece) + " runs backwards");
    for (std::size_t i = start; i <= last; ++i) out.push_back(i - 1);
  }
  // Reached with blank text or nothing but separators.
  if (out.empty()) return std::unexpected(std::string("Type the slides to export, for example 1-3, 5"));
  // unique drops equal neighbours and nothing else, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The slides to export as ascending indices from 0. An empty result is turned into an error, so a
// successful one has at least one slide.
std::expected<std::vector<std::size_t>, std::string> Options::selection(const std::vector<bool>& skip, std::size_t count,
                                                                        std::size_t current) const {
  // `skip` may be shorter than the deck; slides beyond its end count as not skipped.
  const auto passes = [&](std::size_t i) { return skipped || i >= skip.size() || !skip[i]; };
  std::vector<std::size_t> out;
  switch (range) {
    case Range::All:
      for (std::size_t i = 0; i < count; ++i)
        if (passes(i)) out.push_back(i);
      break;
    // The skip mark is not looked at here: the current slide is exported even when it is marked,
    // as it was asked for by itself.
    case Range::Current:
      if (current < count) out.push_back(current);
      break;
    case Range::Custom: {
      auto parsed = parse_ranges(slides, count);
      if (!parsed) return std::unexpected(parsed.error());
      for (const std::size_t i : *parsed)
        if (passes(i)) out.push_back(i);
      break;
    }
  }
  if (out.empty())
    return std::unexpected(std::string(count == 0 ? "The deck has no slides" : "Every slide in the range is skipped"));
  return out;
}

// The size of one exported picture or movie frame, on the 16:9 slide. Scale 2 gives 3840 by 2160
// for images.
std::pair<std::uint32_t, std::uint32_t> Options::pixels() const {
  std::uint32_t width = 0;
  switch (format) {
    case Format::Pdf: width = raster(pdf_quality).width; break;
    case Format::Movie:
      switch (movie_resolution) {
        case Resolution::P720: return {1280, 720};
        case Resolution::P1080: return {1920, 1080};
        case Resolution::K4: return {3840, 2160};
      }
      return {1920, 1080};
    case Format::Images:
    case Format::Markdown: width = 1920 * scale; break;
  }
  // Multiplies before dividing, because 1080 / 1920 is 0 in whole numbers: 1280 * 1080 / 1920 is
  // 720.
  return {width, width * 1080 / 1920};
}

// Builds names that sort in slide order: slide 3 of 12 titled "Q&A: Intro" becomes
// "03-q-a-intro.png". The slug holds letters, numbers and hyphens, so a slash in a title turns
// into a hyphen. `extension` comes without its dot.
std::string file_name(std::size_t number, std::size_t total, std::string_view title, std::string_view extension) {
  // At least two digits, and more when the total needs them: slide 7 of 120 is "007".
  const std::size_t width = std::max<std::size_t>(2, std::to_string(total).size());
  std::string slug;
  std::size_t chars = 0;
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(title.size());
  // Counts characters, hyphens included, and not bytes. The test runs before the next one is
  // added, so a slug stops at 48 characters and a multi-byte character is never cut in half.
  while (i < n && chars <= 47) {
    UChar32 c = 0;
    U8_NEXT(title.data(), i, n, c);
    // U8_NEXT gives a negative value for broken UTF-8. The replacement character is neither letter
    // nor number, so such bytes end up as a hyphen.
    if (c < 0) c = 0xFFFD;
    const auto type = u_charType(c);
    // Includes the letter-like and other numbers, so characters such as "½" and "²" stay in the
    // name.
    const bool numeric = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || numeric) {
      const UChar32 lower = u_tolower(c);
      char bytes[4];
      std::int32_t length = 0;
      UBool error = false;
      U8_APPEND(bytes, length, 4, lower, error);
      if (!error) slug.append(bytes, static_cast<std::size_t>(length));
      ++chars;
    } else if (!slug.empty() && slug.back() != '-') {
      // Added after a kept character and not after another hyphen, so ": " makes one hyphen and a
      // title never starts with one. One left at the end is removed after the loop.
      slug += '-';
      ++chars;
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  // An empty title, or one made of punctuation alone, gives "01-slide.png" instead of a name with
  // nothing after the number.
  if (slug.empty()) slug = "slide";
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits + "-" + slug + "." + std::string(extension);
}

}  // namespace tessarine::export_::plan

namespace tessarine::export_ {

// An extension the path already has is kept, even when it differs from the one given. "talk" with
// "pdf" becomes "talk.pdf".
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension) {
  if (path.has_extension()) return path;
  std::filesystem::path out = path;
  // += joins the text directly, where /= would start a new path component.
  out += ".";
  out += std::string(extension);
  return out;
}

// One flag per slide in deck order, which is the `skip` that Options::selection indexes by slide.
// The flags are looked up in the props by slide key, so they must be collected again after the
// slides or props change.
std::vector<bool> skipped(const state::Studio& studio) {
  std::vector<bool> out;
  out.reserve(studio->deck.slides.size());
  for (const auto& slide : studio->deck.slides) out.push_back(tsr_deck::spatial::skipped(studio->props, slide.key));
  return out;
}

}  // namespace tessarine::export_
