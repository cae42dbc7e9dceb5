/*
 * Places the small texts in a slide's four corners, including a default page number, and collects
 * warnings about things the deck asks for but will not get. furniture_layers fills the
 * placeholders first, then measures the finished text, because right and bottom positions depend
 * on its size. The two checks at the end add no layers; they append to the caller's warning list.
 */
#include "tsr_deck/furniture.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "slide_values.hpp"
#include "tsr_deck/css.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_deck/theme_art.hpp"
#include "whole_document.hpp"

namespace tsr_deck::layout {

namespace {

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, or the loop would never end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// One corner: the property key that fills it, and which edges the text is set against.
struct Slot {
  std::string_view key;
  bool right, bottom;
};

constexpr std::array<Slot, 4> kSlots{{{"header-left", false, false},
                                      {"header-right", true, false},
                                      {"footer-left", false, true},
                                      {"footer-right", true, true}}};

}  // namespace

std::string fill_placeholders(std::string_view text, std::size_t position,
                              const std::function<std::size_t()>& total) {
  std::string out(text);
  replace_all(out, "{position}", std::to_string(position));
  // The count comes from a callback that runs just when the text asks for it, since the caller's
  // version goes through the whole document.
  if (out.find("{total}") != std::string::npos)
    replace_all(out, "{total}", std::to_string(total()));
  return out;
}

std::vector<deck_model::Layer> furniture_layers(const tsr_model::props::Props& props,
                                                const tsr_model::deck::Slide& slide,
                                                std::span<const tsr_blocks::Block> blocks,
                                                const look::Look& look, deck_text::Fonts& fonts,
                                                std::vector<LayoutWarning>& warnings) {
  namespace sv = slide_values;
  const auto id = slide.key;
  const bool hide_footers = sv::flag(sv::value(props, id, "number")).value_or(false);
  // Ornaments that number their pages themselves take the place of ours.
  const bool default_number = tsr_model::resolve::deck_bool(props, "theme.slide-numbers") &&
                              !theme_art::numbers_pages(theme_art::ornament(props));
  auto style = deck_model::TextStyle::default_();
  if (!look.font.empty()) style.family = look.font;
  style.color = look::with_alpha(look.text, 0.6F);
  style.size = 24.0F;
  const auto total = [&] { return whole_document::slides(blocks)->slides.size(); };

  std::vector<deck_model::Layer> out;
  for (const auto& slot : kSlots) {
    if (slot.bottom && hide_footers) continue;
    auto text = sv::text(sv::value(props, id, slot.key)).value_or("");
    std::string name(slot.key);
    // An empty corner is skipped, except that the bottom right one falls back to the page number.
    // The changed name also gives that number a layer id different from an authored footer's.
    if (text.empty()) {
      if (slot.key != "footer-right" || !default_number) continue;
      text = "{position}";
      name = "slide-number";
    }
    // The index counts from zero, so the first slide shows 1.
    text = fill_placeholders(text, slide.index + 1, total);
    // Matching without the closing brace also catches longer forms that begin with {date. The text
    // is still drawn, placeholder included.
    if (text.find("{date") != std::string::npos) {
      warnings.emplace_back(std::nullopt, "the date placeholder in '" + std::string(slot.key) +
                                              "' is not filled in yet");
    }
    auto block = plain(std::move(text), style, deck_model::TextAlign::Start);
    const auto [w, h] = fonts.measure(block, std::nullopt);
    // Right-hand texts end at 1880: one measured 100 wide starts at 1780. Bottom texts end at 1052
    // in the same way.
    const float x = slot.right ? 1880.0F - w : 40.0F;
    const float y = slot.bottom ? 1052.0F - h : 28.0F;
    // Built from the slide key and the name, so the id survives changes to the text or the slide's
    // position.
    const auto layer_id = deck_model::LayerId::from_u128(
        deck_model::hash::stable_id("tsr-slide:" + std::to_string(id) + ":" + name));
    out.push_back(deck_model::Layer::new_(name, deck_model::LayerKind::text(std::move(block)),
                                          deck_model::Transform2d::rect(x, y, w + 2.0F, h))
                      .with_id(layer_id));
  }
  return out;
}

// Warns, without changing the slide, when a look meant for code is used on a slide that has no
// code element.
void code_master_check(const tsr_model::deck::Slide& slide, const look::Look& look,
                       std::vector<LayoutWarning>& warnings) {
  using tsr_model::deck::ElementKind;
  const bool has_code = std::ranges::any_of(
      slide.elements, [](const auto& e) { return e.kind.tag == ElementKind::Code; });
  if (look.code_master && !has_code)
    warnings.emplace_back(std::nullopt, "the code master has no code block");
}

void css_warnings(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide,
                  std::vector<LayoutWarning>& warnings) {
  for (const auto& element : slide.elements) {
    // Reads the element's own style property; a value that is not a string is passed over.
    const auto style = props.get(tsr_model::props::Target::element(element.id), "style");
    const auto text = style ? style->as_str() : std::nullopt;
    if (!text) continue;
    for (const auto& name : css::unsupported(*text)) {
      warnings.emplace_back(element.id, "CSS property '" + name + "' is not rendered");
    }
  }
}

}  // namespace tsr_deck::layout
