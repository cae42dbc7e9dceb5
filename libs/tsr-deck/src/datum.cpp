// The datum ornament: a technical drawing's dimension line, centre rule and
// title block (deck name, section, sheet number).
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "ornaments.hpp"
#include "text.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/lookups.hpp"
#include "whole_document.hpp"

namespace tsr_deck::theme_art {

namespace {

constexpr std::string_view kNs = "datum";

// ICU upper-cases by Unicode rules rather than byte by byte, so accented letters change too and
// the result can be longer than the input: "ß" becomes "SS". Text has to be measured after this
// step, not before.
std::string upper(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toUpper()
      .toUTF8String(out);
  return out;
}

// The title on a title master, else the first heading; "" counts as none.
std::optional<std::string> heading_of(const tsr_model::deck::Slide& slide, std::string_view master) {
  // The work goes in two steps: choose an element id, then read that element's text. The choice is
  // final. If the chosen title or first headline is empty, the slide has no heading, even when a
  // later headline has text.
  std::optional<std::uint64_t> id;
  if (title_master(master)) {
    id = primary_title(slide, master);
  } else {
    for (const auto& element : slide.elements) {
      if (element.kind.tag == tsr_model::deck::ElementKind::Headline) {
        id = element.id;
        break;
      }
    }
  }
  if (!id) return std::nullopt;
  for (const auto& element : slide.elements) {
    if (element.id != *id) continue;
    auto text = one_line(element);
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

// Index just past the second separator, or the end.
std::size_t first_slide_end(std::span<const tsr_blocks::Block> blocks) {
  // The count moves only on separators, because the test before it short-circuits. With separators
  // at blocks 0 and 6 the result is 6, so taking that many blocks keeps the first separator and
  // leaves out the second.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (tsr_model::deck::is_separator(blocks[i]) && ++seen == 2) return i;
  }
  return blocks.size();
}

// Sources are tried from cheapest to dearest: the property, this slide when it is the first, the
// slides of a running document pass, and last a fresh derive. A property that is blank after
// trimming counts as unset and falls through.
std::optional<std::string> deck_name(const Art& art) {
  const auto value = tsr_model::resolve::deck_value(art.props, "theme.title-block.name");
  if (value) {
    const auto shown = value->display();
    const auto trimmed = text::trim(shown);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (art.slide.index == 0) return heading_of(art.slide, art.master());
  if (const auto* whole = whole_document::pass_slides(art.blocks)) {
    if (whole->slides.empty()) return std::nullopt;
    const auto& slide = whole->slides.front();
    // The first slide's own master is looked up here, since heading_of uses it to choose between
    // the title and the first headline. The master of the slide being drawn could pick the wrong
    // one.
    return heading_of(slide, tsr_model::themes::slide_master(art.props, slide));
  }
  // Only the blocks of the first slide are derived, which spares working through the whole deck
  // for one heading.
  const auto first = tsr_model::deck::derive(art.blocks.first(first_slide_end(art.blocks)));
  if (first.slides.empty()) return std::nullopt;
  const auto& slide = first.slides.front();
  return heading_of(slide, tsr_model::themes::slide_master(art.props, slide));
}

// A "title2" slide names its own section. Other slides, and a "title2" slide without a heading,
// take the name from the nearest "title2" slide before them.
std::optional<std::string> section(const Art& art) {
  if (art.master() == "title2") {
    if (auto own = heading_of(art.slide, art.master())) return own;
  }
  if (art.slide.index == 0) return std::nullopt;
  // The clamp keeps the prefix taken below within the blocks, even if the separator index lies
  // past their end.
  const auto before = std::min(art.slide.separator, art.blocks.size());
  // The slides before this one: those of the whole document's that end by
  // its separator, when a pass over the document has them.
  std::span<const tsr_model::deck::Slide> earlier_slides;
  // This must live outside the branch: earlier_slides only views its slides, and the loop below
  // still reads them.
  std::optional<tsr_model::deck::Deck> derived;
  if (const auto* whole = whole_document::pass_slides(art.blocks)) {
    // The binary search needs the slides in order of their block ends. With ends 3, 7 and 12 and a
    // separator at 7, the first two slides are kept.
    const auto end = std::ranges::partition_point(
        whole->slides, [&](const tsr_model::deck::Slide& s) { return s.blocks.end <= before; });
    earlier_slides = std::span(whole->slides.begin(), end);
  } else {
    derived = tsr_model::deck::derive(art.blocks.first(before));
    earlier_slides = derived->slides;
  }
  for (auto it = earlier_slides.rbegin(); it != earlier_slides.rend(); ++it) {
    const auto master = tsr_model::themes::slide_master(art.props, *it);
    if (master != "title2") continue;
    // The nearest "title2" slide settles the matter. If it has no heading there is no section, and
    // the search does not go on to an older one.
    return heading_of(*it, master);
  }
  return std::nullopt;
}

}  // namespace

std::vector<deck_model::Layer> datum(const Art& art) {
  std::vector<deck_model::Layer> out;
  const auto& master = art.master();
  // A plain slide loses only the drawn rules; the title block and sheet number below do not depend
  // on this flag.
  if (!art.plain) {
    const auto rule = art.rule_color(0.4F);
    if (master == "regular1") {
      const auto heading = art.first_heading();
      const auto lines = heading ? art.lines(*heading) : std::nullopt;
      if (lines) {
        out.push_back(art.solid(kNs, "Dimension line", rule, rounded(lines->left),
                                rounded(lines->last_baseline + 24.0F), 64.0F, 1.0F));
      }
    } else if (master == "regular2") {
      if (auto centre = art.gutter_rule(kNs, "Centre rule", rule, 960.0F)) {
        // The position is read before the layer is moved into the list, as the moved-from layer
        // can no longer be relied on.
        const float x = left_of(*centre);
        out.push_back(std::move(*centre));
        out.push_back(art.solid(kNs, "Centre rule tick", rule, x, 961.0F, 1.0F, 16.0F));
      }
    }
  }
  // Both the drawn text and the measuring in fitted take their style from here, so a change of
  // font, size or letter spacing reaches both and the width limit stays true.
  auto entry = [&](std::string text) {
    auto r = run(std::move(text), "IBM Plex Mono", "", art.secondary(), 16.0F, art.weight(400.0F));
    r.style.letter_spacing = 1.0F;
    return r;
  };
  const auto fitted = [&](const std::string& text) {
    // Upper-casing comes first because capitals take a different width; fitting the original text
    // to 560 could let the drawn text run over.
    return art.fit(upper(text), entry("").style, 560.0F);
  };
  if (art.running("theme.title-block")) {
    // Only the deck name is left out on "title1"; the section and the sheet number are still
    // considered there.
    if (master != "title1") {
      if (const auto name = deck_name(art)) {
        out.push_back(art.text(kNs, "Title block name", {entry(fitted(*name))}, 0, 96.0F, 1010.0F));
      }
    }
    if (const auto shown = section(art)) {
      out.push_back(art.text(kNs, "Title block section", {entry(fitted(*shown))}, 1, 960.0F, 1010.0F));
    }
  }
  if (art.running("theme.page-numbers")) {
    const auto sheet = "SHEET " + padded(slide_number(art.slide), 2) + " / " + padded(slide_count(art.blocks), 2);
    out.push_back(art.text(kNs, "Title block sheet", {entry(sheet)}, 2, 1824.0F, 1010.0F));
  }
  return out;
}

}  // namespace tsr_deck::theme_art
