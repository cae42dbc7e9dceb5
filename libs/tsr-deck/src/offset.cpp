// The offset ornament: a large three-digit folio top right and a plate line
// bottom left that repeats the number with the slide's heading.
#include <unicode/unistr.h>

#include "ornaments.hpp"
#include "text.hpp"

namespace tsr_deck::theme_art {

namespace {

// Case mapping runs over the whole string in UTF-16, so the result can be longer than the input:
// "ß" becomes "SS".
std::string upper(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toUpper()
      .toUTF8String(out);
  return out;
}

}  // namespace

std::vector<deck_model::Layer> offset(const Art& art) {
  std::vector<deck_model::Layer> out;
  const auto& master = art.master();
  if (master == "title1" || !art.running("theme.page-numbers")) return out;
  const auto n = slide_number(art.slide);
  const auto colour = art.secondary();
  const float weight = art.weight(600.0F);
  // A title2 slide gets no folio, and its plate carries the number without a heading.
  if (master != "title2") {
    out.push_back(
        art.text("offset", "Folio", {run(padded(n, 3), "Archivo", "\"tnum\"", colour, 30.0F, weight)}, 2, 1800.0F,
                 112.0F));
  }
  // Text in the left footer slot takes the plate's place, while a folio pushed above stays.
  if (!footer(art, "footer-left").empty()) return out;
  const float margin = art.look.padding ? art.look.padding->left : 120.0F;
  std::string plate = "PLATE " + padded(n, 2);
  if (master != "title2") {
    if (const auto heading = art.first_heading()) {
      for (const auto& element : art.slide.elements) {
        if (element.id != *heading) continue;
        const auto line = one_line(element);
        const auto trimmed = text::trim(line);
        if (!trimmed.empty()) plate += " — " + upper(trimmed);
      }
    }
  }
  auto r = run("", "Archivo", "\"tnum\"", colour, 18.0F, weight);
  r.style.letter_spacing = 1.4F;
  // The run is created empty so that its letter spacing is set before `fit` sees the style. The
  // room is what the left margin leaves of 1800: without padding, 1800 - 120 = 1680.
  r.text = art.fit(plate, r.style, 1800.0F - margin);
  out.push_back(art.text("offset", "Plate", {std::move(r)}, 0, margin, 1020.0F));
  return out;
}

}  // namespace tsr_deck::theme_art
