// The layers of one element while the slide layout emits them: each layer
// gets a stable id from the element's prefix and the layer's name, the
// element's opacity and blend mode, and is filed under a build part (so a
// build can reveal the element part by part) or among the always-shown
// layers. When the element is done its layers move to the slide and its
// part map is read from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/layer.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/style.hpp"

namespace tsr_deck::layout {

struct AccPart {
  std::vector<deck_model::LayerId> layers;
  NodeRect rect{};  // the union of the layers' rectangles
  friend bool operator==(const AccPart&, const AccPart&) = default;
};

struct Acc {
  std::string prefix;                      // "tsr-el:{id}" or "tsr-el:key:{key}"
  std::vector<deck_model::Layer> layers;   // emission order
  std::vector<deck_model::LayerId> loose;  // layers of no build part
  std::vector<effects::Fx> effects;        // the element's, stamped on its layers
  std::string stagger = "none";
  // Half-open ranges of build parts, one per list entry.
  std::vector<std::pair<std::size_t, std::size_t>> line_parts;
  std::map<std::size_t, AccPart> parts;
  std::size_t part_count = 1;
  std::size_t next_part = 0;
  float opacity = 1.0F;
  bool fill_box = false;
  deck_model::BlendMode blend = deck_model::BlendMode::Normal;

  // Opened for an element with its resolved style: prefix, opacity, blend
  // (a mode no blend has draws normally), stagger, part count and whether
  // it paints a box.
  static Acc open(const ElStyle& style, std::uint64_t element_id);
  static std::string prefix_of(const ElStyle& style, std::uint64_t element_id);

  // The id `push` gives a layer of that name.
  deck_model::LayerId id(std::string_view name) const;
  // Appends the layer at the rectangle (at least 1 x 1), filed under part
  // min(part, part_count - 1) when `in_part`, else among the loose layers.
  // The layer gets the element's effects; a shadow only where the
  // element's shadow belongs: on "bg" when the element paints a box, else
  // on every layer but its bars, labels, frames and rules.
  void push(std::string name, deck_model::LayerKind kind, NodeRect rect, bool in_part,
            std::size_t part);
  // Rounds the last layer's corners first of its effects, for a radius
  // above 0.
  void round(std::string_view name, float radius);
  // The build part of a line: the line itself when building by item or
  // line, the first part of its entry when by word or character (the
  // running counter past the entries), else 0.
  std::size_t line_part(std::size_t line) const;
  // Moves the layers from `start` on into one extruded group named
  // "extruded-chart" or "extruded-shape" at the rectangle: each part made
  // relative to it, opaque and normal, with a depth and lift by its name so
  // that labels stand in front and backgrounds behind. The group's id.
  deck_model::LayerId extrude_parts(std::size_t start, NodeRect rect,
                                    const deck_model::Extrusion& extrusion,
                                    std::string_view group_name);
};

}  // namespace tsr_deck::layout
