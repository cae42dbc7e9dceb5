// A Markdown deck with hand-placed frames and line metrics, and a measure
// that makes every code point 10 pixels wide, so theme art positions and
// fitted texts are exact.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/layer.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/theme_art.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::ornament_test {

using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx, so a character of
// several bytes adds one. The three-byte "…" counts once, which keeps widths exact after a text
// has been shortened.
inline std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

inline std::string joined(const deck_model::TextBlock& block) {
  std::string out;
  for (const auto& run : block.runs) out += run.text;
  return out;
}

// Tests fill `frames` and `lines`, keyed by element id, and set properties before they call art().
// The slides are derived once, in the constructor, so later property changes reach the art through
// `props` and not through `derived`. `imported` has to stay declared above `derived`, whose
// initializer reads its blocks.
struct Deck {
  tsr_model::import::Imported imported;
  tsr_model::deck::Deck derived;
  std::map<std::uint64_t, theme_art::Rect> frames;
  std::map<std::uint64_t, theme_art::TextLines> lines;
  std::vector<std::string> measured;  // every text measured, in order
  bool still = false;

  explicit Deck(std::string_view text)
      : imported(tsr_model::import::tessarine_markdown(text)),
        derived(tsr_model::deck::derive(imported.editor.blocks())) {}

  tsr_model::props::Props& props() { return imported.props; }
  const tsr_model::deck::Slide& slide(std::size_t i) const { return derived.slides.at(i); }
  std::uint64_t element(std::size_t slide_index, std::size_t i) const { return slide(slide_index).elements.at(i).id; }
  void on_slide(std::size_t i, std::string_view key, PropValue value) {
    props().set(Target::slide(slide(i).key), key, std::move(value));
  }
  void theme(std::string_view key, PropValue value) { props().set(Target::deck(), key, std::move(value)); }

  // Builds a new record from the current frames, lines, properties and `still` on each call, so a
  // test can change one of them and call again on the same deck. An index past the last slide
  // throws from at().
  std::vector<deck_model::Layer> art(std::size_t i, std::string_view ornament, bool plain = false) {
    const auto& s = slide(i);
    const auto look = look::for_slide(props(), s);
    theme_art::Art record{.frames = {frames.begin(), frames.end()},
                          .text_lines = {lines.begin(), lines.end()},
                          .image_info = {},
                          .blocks = imported.editor.blocks(),
                          .measure =
                              [this](const deck_model::TextBlock& block) {
                                const auto text = joined(block);
                                measured.push_back(text);
                                // The width follows from the text alone, so "abc" is 30 wide; the
                                // other two metrics are the same for any text.
                                return std::array<float, 3>{10.0F * static_cast<float>(code_points(text)), 20.0F,
                                                            16.0F};
                              },
                          .slide = s,
                          .props = props(),
                          .look = look,
                          .still = still,
                          .plain = plain};
    return theme_art::Art::layers(record, ornament);
  }
};

inline std::vector<std::string> names(const std::vector<deck_model::Layer>& layers) {
  std::vector<std::string> out;
  for (const auto& layer : layers) out.push_back(layer.name);
  return out;
}

// Gives the first layer with that name, or null. The pointer leads into the caller's vector, so
// keep that vector in a variable for as long as the pointer is used.
inline const deck_model::Layer* named(const std::vector<deck_model::Layer>& layers, std::string_view name) {
  for (const auto& layer : layers) {
    if (layer.name == name) return &layer;
  }
  return nullptr;
}

// The text of a named text layer, "" when there is none.
inline std::string text_of(const std::vector<deck_model::Layer>& layers, std::string_view name) {
  const auto* layer = named(layers, name);
  if (layer == nullptr) return "";
  // A layer of another kind also gives "", so an empty result does not prove that the layer is
  // absent; check named() for that.
  const auto* text = std::get_if<deck_model::LayerKind::Text>(&layer->kind.value);
  return text != nullptr ? joined(text->text) : "";
}

// (x, y, w, h) of a layer's box.
inline std::array<float, 4> box(const deck_model::Layer& layer) {
  // A transform is placed by its centre, so half the size is taken off to reach the top left
  // corner. A 64 by 1 layer centred on (232, 214.5) gives {200, 214, 64, 1}.
  const auto& t = layer.transform;
  return {t.position.x - t.size.x / 2, t.position.y - t.size.y / 2, t.size.x, t.size.y};
}

// The slides' texts with separators between them.
inline std::string deck_text(const std::vector<std::string>& slides) {
  std::string out;
  // The separator goes in once `out` holds something, so {"A", "B"} gives "A", a line of dashes,
  // then "B". An empty first text would leave no separator behind it and so no slide of its own.
  for (const auto& s : slides) out += (out.empty() ? "" : "\n\n---\n\n") + s;
  return out + "\n";
}

}  // namespace tsr_deck::ornament_test
