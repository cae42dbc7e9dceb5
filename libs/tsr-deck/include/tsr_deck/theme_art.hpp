// Theme art: the generated decoration a theme's ornament adds to each slide
// (page numbers, gutter rules, title blocks, studio sets). The converter
// fills one `Art` record per slide after its layout and asks `Art::layers`
// for the ornament's layers; the designs share the record's operations
// (stable ids, solids, text with measured baselines, fitted text, colours,
// weights, running switches and the two-column gutter). All coordinates are
// slide pixels of the 1920 x 1080 canvas, y down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/layer.hpp"
#include "deck_model/text.hpp"
#include "tsr_deck/image_info.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/deck.hpp"

namespace tsr_blocks {
class Block;
}
namespace tsr_model::props {
class Props;
}
namespace deck_model {
struct Slide;
}
namespace tsr_deck {
struct SlideMap;
}

namespace tsr_deck::theme_art {

// Line metrics of one laid-out text element, in slide pixels.
struct TextLines {
  float left = 0.0F;            // left edge of the first line
  float right = 0.0F;           // right edge of the widest line
  float first_baseline = 0.0F;
  float last_baseline = 0.0F;
  float cap = 0.0F;             // cap height of the first glyph run
  friend bool operator==(const TextLines&, const TextLines&) = default;
};

using Rect = std::array<float, 4>;  // x, y, width, height
// (width, height, first baseline) of a block laid out without a width limit.
using Measure = std::function<std::array<float, 3>(const deck_model::TextBlock&)>;
using ImageLookup = std::function<std::optional<ImageInfo>(std::string_view path)>;

// Everything one slide's theme art reads; borrowed for one call.
struct Art {
  std::vector<std::pair<std::uint64_t, Rect>> frames;
  std::vector<std::pair<std::uint64_t, TextLines>> text_lines;
  ImageLookup image_info;
  std::span<const tsr_blocks::Block> blocks;
  Measure measure;
  const tsr_model::deck::Slide& slide;
  const tsr_model::props::Props& props;
  const look::Look& look;
  bool still = false;
  bool plain = false;

  // The ornament's layers for this slide; none for a name no design has.
  static std::vector<deck_model::Layer> layers(const Art& art, std::string_view ornament);

  deck_model::LayerId id(std::string_view ns, std::string_view name) const;
  deck_model::Layer solid(std::string_view ns, std::string_view name, deck_model::Color color, float x, float y,
                          float w, float h) const;
  // Alignment 0 keeps x as the left edge, 1 centres on it, anything else
  // ends there; the first baseline lands on `baseline`.
  deck_model::Layer text(std::string_view ns, std::string_view name, std::vector<deck_model::TextRun> runs,
                         int alignment, float x, float baseline) const;
  std::optional<Rect> frame(std::uint64_t element) const;
  std::optional<TextLines> lines(std::uint64_t element) const;
  deck_model::Color rule_color(float t) const;
  deck_model::Color secondary() const;
  float weight(float default_weight) const;
  // Whether a running element behind the deck switch `key` shows here.
  bool running(std::string_view key) const;
  std::optional<std::uint64_t> first_heading() const;
  // (gutter x, top, bottom) of a two-column slide.
  std::optional<std::array<float, 3>> comparison() const;
  std::optional<deck_model::Layer> gutter_rule(std::string_view ns, std::string_view name, deck_model::Color color,
                                               float limit) const;
  // The text cut from the end, with "…", until it fits; "" when not even
  // "…" does.
  std::string fit(std::string_view text, const deck_model::TextStyle& style, float max_width) const;
  // The slide's master name.
  const std::string& master() const { return look.master; }
};

// The deck's "theme.ornament" when it is a text, else "".
std::string ornament(const tsr_model::props::Props& props);
// The designs that draw their own page numbers.
bool numbers_pages(std::string_view ornament);
// The studio designs, whose art is the slide's backdrop (under the
// elements) and never drawn on plain slides.
bool stage_design(std::string_view ornament);
// "theme.ornament.stagger" (ms, at most 1000) on every layer with a 3D scene.
void stagger(const tsr_model::props::Props& props, std::vector<deck_model::Layer>& layers);
// Moves the slide's title layers onto a studio stage, when one exists and
// every title layer may go.
void mount_title(deck_model::Slide& render, const SlideMap& map, const tsr_model::deck::Slide& slide,
                 const tsr_model::props::Props& props);

// On the masters "title1" and "title2": the heading of level 1 or 2 with
// the smallest level, the first on ties. Nothing on any other master.
std::optional<std::uint64_t> primary_title(const tsr_model::deck::Slide& slide, std::string_view master);
std::size_t slide_number(const tsr_model::deck::Slide& slide);
// 1 + the separators, not counting one that opens the document.
std::size_t slide_count(std::span<const tsr_blocks::Block> blocks);
// Every word of the element's lines, single spaces between.
std::string one_line(const tsr_model::deck::Element& element);
// A run of the default style with those settings; `features` is CSS
// font-feature-settings text.
deck_model::TextRun run(std::string text, std::string_view family, std::string_view features,
                        deck_model::Color color, float size, float weight);
// n in decimal, zero-padded to at least `width` digits.
std::string padded(std::size_t n, std::size_t width);

}  // namespace tsr_deck::theme_art
